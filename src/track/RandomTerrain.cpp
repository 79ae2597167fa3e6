/*
 * Converts between the dialog's 0..255 controls and grid heights, and carries a finished terrain
 * into the track grid. TerrainGenTargetFor picks the side and fineness for a grid mode,
 * TerrainGenParamsFor packs the choices for the generator, and TakeGeneratedTerrain stores a
 * result only where CanTakeGeneratedTerrain accepts that side and fineness. Apart from the feet
 * defaults, held in one static array, the functions keep no state of their own.
 */
#include "track/RandomTerrain.h"

#include "track/TerrainGrid.h"

#include <algorithm>
#include <cmath>

int HeightToSlider(int32_t height, int32_t maxHeight)
{
    if (maxHeight <= 0)
        return 0;
    // Rounds halves up, in double so that height * 255 cannot overflow 32 bits: 25600 of 65535
    // gives 99.61, which becomes 100.
    const double position = std::floor(double(height) * 255.0 / double(maxHeight) + 0.5);
    return static_cast<int>(std::clamp(position, 0.0, 255.0));
}

int32_t SliderToHeight(int position, int32_t maxHeight)
{
    if (position <= 0)
        return 0;
    // The top position returns maxHeight itself, and positions outside the slider are held to its
    // ends.
    if (position >= 255)
        return maxHeight;
    return static_cast<int32_t>(std::floor(double(position) * double(maxHeight) / 255.0 + 0.5));
}

int HeightClassIndex(int32_t maxHeight)
{
    return maxHeight > 65535 ? 1 : 0;
}

std::array<TerrainGenFeetValues, 2>& TerrainGenFeetDefaults()
{
    // Callers get a reference, so what they write here is what the next call returns.
    static std::array<TerrainGenFeetValues, 2> columns{};
    return columns;
}

TerrainGenTarget TerrainGenTargetFor(int mode, int cells)
{
    TerrainGenTarget target;
    const std::string across = std::to_string(cells);
    switch (mode) {
    case kTerrainFiner16:
        target = {cells, true, "For: 16-bit Classic (" + across + " \u00d7 32 ft)"};
        break;
    case kTerrainSpline16:
        target = {cells, true, "For: Finer Heights 16-bit Spline (" + across + " \u00d7 32 ft)"};
        break;
    case kTerrainFullMap:
        // Four 8 ft samples span each 32 ft cell, so 256 cells need a side of 1024.
        target = {4 * cells, true,
                  "For: Precision 8 ft grid and 16-bit Heights Full Map (" + std::to_string(4 * cells) +
                      " \u00d7 8 ft)"};
        break;
    default:
        target = {256, false, "For: Traditional 8-bit"};
        break;
    }
    return target;
}

TerrainGenParams TerrainGenParamsFor(const TerrainGenChoice& choice)
{
    TerrainGenParams params;
    params.mode = choice.kind;
    params.seed = choice.seed;
    params.smoothness = choice.sliders[3];
    if (choice.feetMode) {
        params.groundLevel = choice.ground;
        // For a fractal only the range becomes a height; the roughness stays a slider position
        // even though unit is 1.
        if (choice.kind == 1) {
            params.amountA = SliderToHeight(choice.range, choice.maxHeight);
            params.amountB = choice.roughness;
        } else {
            params.amountA = choice.hill;
            params.amountB = choice.valley;
        }
        params.unit = 1;
    } else {
        params.groundLevel = choice.sliders[0];
        params.amountA = choice.sliders[1];
        params.amountB = choice.sliders[2];
        params.unit = 0;
    }
    return params;
}

void FineResultPreview(std::span<const int32_t> result, int32_t maxHeight, bool feetMode, std::span<uint8_t> preview)
{
    const std::size_t n = std::min(result.size(), preview.size());
    const int64_t top = std::max<int32_t>(maxHeight, 1);
    for (std::size_t i = 0; i < n; ++i) {
        // Widened to 64 bits because a height above about 8.4 million times 255 would overflow 32.
        const int64_t value = feetMode ? int64_t{result[i]} * 255 / top : int64_t{result[i]} >> 8;
        preview[i] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
}

bool CanTakeGeneratedTerrain(const CTerrainGrid& grid, int side, bool fine)
{
    const int cells = grid.GetCells();
    switch (grid.GetMode()) {
    case kTerrainFullMap:
        return fine && side == 4 * cells && grid.GetFullMapHeights() != nullptr;
    case kTerrainFiner16:
    case kTerrainSpline16:
        return fine && side == cells && grid.GetHeights16() != nullptr;
    default:
        return !fine && cells == kTerrainGen8Side;
    }
}

bool TakeGeneratedTerrain(CTerrainGrid& grid, int side, bool fine, std::span<const int32_t> result,
                          std::span<const uint8_t> heights8)
{
    if (!CanTakeGeneratedTerrain(grid, side, fine))
        return false;
    const std::size_t count = std::size_t(side) * side;
    if (!fine) {
        // Sizes are checked before any copying, so a short result leaves the grid unchanged.
        if (heights8.size() < count)
            return false;
        std::copy_n(heights8.begin(), count, grid.GetHeights8());
        return true;
    }
    if (result.size() < count)
        return false;
    int32_t* heights = grid.GetMode() == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
    std::copy_n(result.begin(), count, heights);
    // Must follow the copy, so that the 8-bit grid is rebuilt from the new heights.
    grid.SyncBytesFromHeights();
    return true;
}
