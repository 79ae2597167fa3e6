/*
 * Supplies the two functions behind a WaterfallSampler and fills the sampler from a track.
 * Positions are wrapped before a grid or map is indexed, so callers may pass points outside the
 * world. GetWaterfallSampler snapshots the mode, water level and height pointer into the context,
 * and the two functions later read that context, so it has to be filled again when any of these
 * change.
 */
#include "water/WaterfallSampler.h"

#include "track/TrackPOD.h"
#include "track/Units.h"
#include "water/LakeSet.h"
#include "water/WaterfallList.h"

#include <cmath>

namespace {

constexpr double kTileFeet = 32.0;
// Ground positions are taken in 1/256 ft: 8,192 to a 32-ft cell.
constexpr int64_t kSubPerCell = 8192;

// Corner height in feet of the 32-ft grid point (x, z), wrapped.
double CornerHeight(const WaterfallSamplerContext& context, const CTerrainGrid& grid, int x, int z)
{
    // The mask needs a power-of-two grid. It lets callers pass cx + 1 at the last cell, which
    // reads column 0.
    const int mask = grid.GetCells() - 1;
    x &= mask;
    z &= mask;
    if (context.mode == kTerrainFiner16)
        return grid.GetHeight16(x, z) / static_cast<double>(kHeightUnitsPerFoot);
    if (context.heights8 == nullptr)
        return 0.0;
    return context.heights8[(std::size_t(z) << grid.GetLog2Cells()) + std::size_t(x)] * 2.0;
}

} // namespace

double WrapWorldFeet(double feet, int cells)
{
    const double world = double(cells) * kTileFeet;
    if (!std::isfinite(feet) || !(world > 0.0))
        return 0.0;
    double r = std::fmod(feet, world);
    if (r < 0.0)
        r += world;
    // A tiny negative remainder plus world can round to world itself, which would index one cell
    // too far, so it becomes 0.
    if (!(r < world))
        r = 0.0;
    return r;
}

double WaterfallGroundHeight(const WaterfallSamplerContext& context, double x, double z)
{
    if (context.track == nullptr)
        return 0.0;
    CTerrainGrid& grid = context.track->terrain;
    const int cells = grid.GetCells();
    x = WrapWorldFeet(x, cells);
    z = WrapWorldFeet(z, cells);
    // These modes have their own surface reader; the other modes use the triangle code below.
    if (context.mode == kTerrainSpline16 || context.mode == kTerrainFullMap)
        return GetGroundHeightFeet(grid, x, z);

    // The 32-ft triangles: the diagonal runs from (x, z) to (x + 1, z + 1) in
    // cells of even parity, the other way in odd ones.
    const int64_t mask = int64_t(cells) * kSubPerCell - 1;
    // Example: x = 40.5 ft gives 10,368, so cell 1 and fx = 2,176 / 8,192 = 0.265625.
    const int64_t sx = static_cast<int64_t>(std::floor(x * 256.0)) & mask;
    const int64_t sz = static_cast<int64_t>(std::floor(z * 256.0)) & mask;
    const int cx = static_cast<int>(sx / kSubPerCell);
    const int cz = static_cast<int>(sz / kSubPerCell);
    const double fx = double(sx % kSubPerCell) / double(kSubPerCell);
    const double fz = double(sz % kSubPerCell) / double(kSubPerCell);
    const double h00 = CornerHeight(context, grid, cx, cz);
    const double h10 = CornerHeight(context, grid, cx + 1, cz);
    const double h01 = CornerHeight(context, grid, cx, cz + 1);
    const double h11 = CornerHeight(context, grid, cx + 1, cz + 1);
    // Each formula starts at a corner of its triangle and adds the slopes along two edges. Both
    // formulas of a cell agree on the diagonal, so the ground has no step there.
    if (((cx ^ cz) & 1) == 0) {
        if (fx >= fz)
            return h00 + fx * (h10 - h00) + fz * (h11 - h10);
        return h00 + fz * (h01 - h00) + fx * (h11 - h01);
    }
    if (fx + fz <= 1.0)
        return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0 - fx) * (h01 - h11) + (1.0 - fz) * (h10 - h11);
}

// A lake goes before the main water. Over no lake, or over the stream's own one, the main water
// level is still tried. height is left untouched when the result is false.
bool WaterfallWaterHeight(const WaterfallSamplerContext& context, double x, double z, int ownLake,
                          double& height)
{
    if (context.lakes != nullptr) {
        const int cells = context.worldCells;
        const std::span<const uint8_t> map = UsableLakeMap(*context.lakes, cells);
        if (!map.empty()) {
            const int tx = static_cast<int>(WrapWorldFeet(x, cells) / kTileFeet) & (cells - 1);
            const int tz = static_cast<int>(WrapWorldFeet(z, cells) / kTileFeet) & (cells - 1);
            const int lake = map[std::size_t(tz) * std::size_t(cells) + std::size_t(tx)];
            // Map values are lake numbers from 1 up, with 0 for no lake, hence the lake - 1 below.
            if (lake != 0 && lake != ownLake && WaterfallLakeExists(*context.lakes, lake)) {
                height = context.lakes->GetLake(lake - 1)->waterHeight * 0.5;
                return true;
            }
        }
    }
    if (context.waterLevel > 0) {
        height = context.waterLevel * 0.5;
        return true;
    }
    return false;
}

bool GetWaterfallSampler(CTrackPOD& track, const CLakeSet* lakes, WaterfallSampler& sampler,
                         WaterfallSamplerContext& context)
{
    CTerrainGrid& grid = track.terrain;
    const TerrainMode mode = grid.GetMode();
    // The sync has to come before heights are read, since WaterfallGroundHeight does not do it
    // itself.
    if (mode == kTerrainFiner16 || mode == kTerrainSpline16)
        grid.SyncHeights();
    context = WaterfallSamplerContext{};
    context.track = &track;
    context.worldCells = track.GetWorldCells();
    context.mode = mode;
    // In 0.5-ft units one waterLevel step is 2 ft: level 5 with remainder 3 gives 23, or 11.5 ft.
    context.waterLevel = track.waterLevel * 4 + track.waterLevelRemainder;
    context.heights8 = grid.GetHeights8();
    context.lakes = lakes;
    sampler = WaterfallSampler{};
    sampler.ground = WaterfallGroundHeight;
    sampler.water = WaterfallWaterHeight;
    sampler.context = &context;
    sampler.worldCells = track.GetWorldCells();
    return mode != kTerrainTraditional8 || context.heights8 != nullptr;
}
