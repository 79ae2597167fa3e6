/*
 * Raises, lowers or scales a whole terrain and carries its objects, main water and lakes along.
 * GetTerrainHeightRange measures the heights first; the preview and the command then settle the
 * change against that range with the same helpers, so both limit it alike. The range passed to the
 * command must describe the track as it stands, since it also decides which units the request is
 * read in. The command takes its buffers, saves the undo state, changes the heights, and only then
 * moves what rests on them, with the lakes solved last on the new ground.
 */
#include "track/TerrainAdjust.h"

#include "platform/NumberText.h"
#include "track/TerrainFollowers.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

int32_t ScaleHeight8(int32_t height, double factor)
{
    // The tiny addition rescues products that land just under a whole number: 100 * 0.29 computes
    // as 28.999999999999996 but must give 29.
    return static_cast<int32_t>(std::clamp(std::floor(height * factor + 1e-9), 0.0, 255.0));
}

int32_t ScaleHeight16(int32_t height, double factor, int32_t top)
{
    // Unlike ScaleHeight8 this rounds to nearest: 5 * 0.5 gives 3 here and 2 there.
    return static_cast<int32_t>(std::clamp(std::floor(height * factor + 0.5 + 1e-9), 0.0, double(top)));
}

int32_t AddClamp8(int32_t height, int32_t offset)
{
    return AddClampHeight(height, offset, 255);
}

int32_t AddClampHeight(int32_t height, int32_t offset, int32_t top)
{
    // The sum is formed in 64 bits so that extreme inputs clamp instead of overflowing.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(height) + offset, 0, top));
}

int32_t AvoidClipOffset8(int32_t offset, int32_t lowest, int32_t highest, bool avoid)
{
    return AvoidClipOffset16(offset, lowest, highest, 255, avoid);
}

int32_t AvoidClipOffset16(int32_t offset, int32_t lowest, int32_t highest, int32_t top, bool avoid)
{
    if (!avoid)
        return offset;
    // With heights 10..250 and top 255, an offset of 20 becomes 5 and one of -30 becomes -10, so
    // the whole terrain moves by one amount and keeps its shape.
    int64_t d = offset;
    if (lowest + d < 0)
        d = -int64_t(lowest);
    if (highest + d > top)
        d = int64_t(top) - highest;
    return static_cast<int32_t>(d);
}

double AvoidClipScale8(double factor, int32_t highest, bool avoid)
{
    // Uses the rounding of ScaleHeight8, so the factor is reduced only when the highest point
    // would really clip: 200 at factor 2 gives 255 / 200 = 1.275. A highest of 0 cannot clip and
    // must not become the divisor.
    if (avoid && highest > 0 && std::floor(highest * factor + 1e-9) > 255)
        return 255.0 / highest;
    return factor;
}

double AvoidClipScale16(double factor, int32_t highest, int32_t top, bool avoid)
{
    // The same test with the rounding of ScaleHeight16; the two must stay in step.
    if (avoid && highest > 0 && std::floor(highest * factor + 0.5 + 1e-9) > top)
        return double(top) / highest;
    return factor;
}

TerrainHeightRange GetTerrainHeightRange(const CTrackPOD& track)
{
    TerrainHeightRange range;
    const CTerrainGrid& grid = track.terrain;
    const std::size_t cells = std::size_t(grid.GetCells()) * grid.GetCells();
    const int32_t* heights = nullptr;
    std::size_t count = 0;
    // AdjustTerrainHeights picks its storage in this same order; if the two differed, the range
    // would describe other heights than those changed.
    if (grid.GetMode() == kTerrainFullMap && grid.GetFullMapHeights()) {
        heights = grid.GetFullMapHeights();
        // The Full Map holds 4 x 4 heights for each cell.
        count = cells * 16;
    } else if (grid.GetHeights16()) {
        heights = grid.GetHeights16();
        count = cells;
    }
    range.maxHeight = grid.GetMaxHeight();
    if (heights && count > 0) {
        const auto [low, high] = std::minmax_element(heights, heights + count);
        range.lowest16 = *low;
        range.highest16 = *high;
        // The lowest rounds down and the highest up, so the 8-bit range encloses the fine one:
        // heights 300..600 give 1..3.
        range.lowest8 = *low >> 8;
        range.highest8 = (*high + 255) >> 8;
        range.fineHeights = track.IsVersion6Track();
    } else {
        const uint8_t* bytes = grid.GetHeights8();
        const auto [low, high] = std::minmax_element(bytes, bytes + cells);
        range.lowest8 = *low;
        range.highest8 = *high;
        range.lowest16 = range.lowest8 * 256;
        range.highest16 = range.highest8 * 256;
    }
    return range;
}

TerrainAdjustPreview PreviewTerrainAdjust(const TerrainHeightRange& range, bool scale,
                                          std::string_view offsetText, std::string_view factorText,
                                          bool avoidClipping)
{
    TerrainAdjustPreview preview{"-", "-"};
    if (scale) {
        const std::optional<double> f = platform::ParseNumber(factorText);
        // Written as a negated range test so that NaN is refused too.
        if (!f || !(*f >= 0.0 && *f <= 100.0))
            return preview;
        if (range.fineHeights) {
            const double g = AvoidClipScale16(*f, range.highest16, range.maxHeight, avoidClipping);
            preview.lowest = FormatFeet(ScaleHeight16(range.lowest16, g, range.maxHeight));
            preview.highest = FormatFeet(ScaleHeight16(range.highest16, g, range.maxHeight));
        } else {
            const double g = AvoidClipScale8(*f, range.highest8, avoidClipping);
            preview.lowest = std::to_string(ScaleHeight8(range.lowest8, g));
            preview.highest = std::to_string(ScaleHeight8(range.highest8, g));
        }
        return preview;
    }
    if (range.fineHeights) {
        int32_t d = 0;
        if (!ParseFeet(offsetText, -range.maxHeight, range.maxHeight, d))
            return preview;
        d = AvoidClipOffset16(d, range.lowest16, range.highest16, range.maxHeight, avoidClipping);
        preview.lowest = FormatFeet(AddClampHeight(range.lowest16, d, range.maxHeight));
        preview.highest = FormatFeet(AddClampHeight(range.highest16, d, range.maxHeight));
        return preview;
    }
    const std::optional<double> n = platform::ParseNumber(offsetText);
    // Only whole steps are accepted, which also makes the cast below exact.
    if (!n || *n != std::floor(*n) || *n < -255 || *n > 255)
        return preview;
    const int32_t d =
        AvoidClipOffset8(static_cast<int32_t>(*n), range.lowest8, range.highest8, avoidClipping);
    preview.lowest = std::to_string(AddClamp8(range.lowest8, d));
    preview.highest = std::to_string(AddClamp8(range.highest8, d));
    return preview;
}

namespace {

// Moves a lake's water height without limiting it to the terrain's range; the caller does that.
// The bounds here only keep the result within int32_t.
int32_t MoveHeight(int32_t height, bool scale, double factor, int32_t offset)
{
    if (scale)
        return static_cast<int32_t>(std::clamp(std::floor(height * factor + 1e-9), -2e9, 2e9));
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(height) + offset, INT32_MIN, INT32_MAX));
}

} // namespace

TerrainAdjustResult AdjustTerrainHeights(CTrackPOD& track, TerrainUndo& undo, const TerrainHeightRange& range,
                                         const TerrainAdjustRequest& request)
{
    TerrainAdjustResult result;
    // Settle the change so that, when asked, no height is clipped.
    double factor = 1.0;
    // offset is in 1/128 ft and waterOffset in half feet. Both branches below agree: 3 steps of 2
    // ft give 768 and 12, and a feet offset of 768 also gives 12.
    int32_t offset = 0;
    int32_t waterOffset = 0;
    if (range.fineHeights) {
        factor = AvoidClipScale16(request.factor, range.highest16, range.maxHeight, request.avoidClipping);
        offset = AvoidClipOffset16(request.offset, range.lowest16, range.highest16, range.maxHeight,
                                   request.avoidClipping);
        // Rounds to the nearest half foot, halves up: 96 gives 2 and -96 gives -1.
        waterOffset = static_cast<int32_t>(std::floor(offset / 64.0 + 0.5));
    } else {
        factor = AvoidClipScale8(request.factor, range.highest8, request.avoidClipping);
        const int32_t steps =
            AvoidClipOffset8(request.steps, range.lowest8, range.highest8, request.avoidClipping);
        offset = steps * 256;
        waterOffset = steps * 4;
    }

    // Every buffer first: a shortage leaves the track as it was.
    CTerrainGrid& grid = track.terrain;
    // The followers are collected while the old heights still stand and are moved once the new
    // ones are in place.
    std::vector<HeightFollower> followers;
    std::vector<int32_t> lowest;
    try {
        if (request.moveObjects)
            followers = CollectHeightFollowers(track);
        if (!track.lakes.IsEmpty())
            lowest.assign(std::size_t(track.GetWorldCells()) * track.GetWorldCells(), 0);
    } catch (const std::bad_alloc&) {
        result.memoryMessage =
            request.moveObjects && followers.empty()
                ? "Not enough memory to move the objects with the terrain, so nothing was changed."
                : "Not enough memory to move the lakes with the terrain, so nothing was changed.";
        return result;
    }
    // Saved before the first change, because a failed height change below is taken back through
    // it.
    undo.Save(track);
    if (!undo.Current().valid) {
        result.memoryMessage = "Not enough memory to make this undoable. The track is unchanged.";
        return result;
    }

    const bool scale = request.scale;
    bool changed = false;
    if (grid.GetMode() == kTerrainFullMap && grid.GetFullMapHeights())
        changed = grid.AdjustFullMapHeights(scale, offset, factor);
    else if (grid.GetHeights16())
        changed = grid.AdjustHeights16(scale, offset, factor);
    else {
        uint8_t* bytes = grid.GetHeights8();
        const std::size_t cells = std::size_t(grid.GetCells()) * grid.GetCells();
        // Exact, because this branch is reached only with 8-bit heights, where offset was built as
        // steps * 256.
        const int32_t steps = offset / 256;
        for (std::size_t i = 0; i < cells; ++i)
            bytes[i] = uint8_t(scale ? ScaleHeight8(bytes[i], factor) : AddClamp8(bytes[i], steps));
        // The bytes were written directly, so the grid has to be told.
        grid.MarkHeightsChanged();
        changed = true;
    }
    if (!changed) {
        undo.Undo(track);
        result.memoryMessage = "Not enough memory to change the heights. The track is unchanged.";
        return result;
    }
    result.applied = true;
    if (request.moveObjects) {
        MoveHeightFollowers(track, followers);
        undo.NoteObjectsMoved();
    }
    if (request.moveWater) {
        const int32_t level = track.GetWaterLevel();
        // The old level is noted before SetWaterLevel replaces it.
        undo.NoteWaterMoved(level);
        track.SetWaterLevel(scale ? static_cast<int32_t>(std::floor(level * factor + 1e-9))
                                  : level + waterOffset);
    }
    // The lakes follow the terrain even when moveWater is off; that option governs only the main
    // water. They come after it because solving them takes the new water level.
    CLakeSet& lakes = track.lakes;
    if (!lakes.IsEmpty()) {
        const int32_t top = track.GetMaxLakeHeight();
        for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i)
            if (LakeEntry* lake = lakes.GetLake(i))
                lake->waterHeight =
                    std::clamp(MoveHeight(lake->waterHeight, scale, factor, waterOffset), 0, top);
        LakeGround ground;
        // If the ground cannot be filled, the lakes keep their shifted, clamped heights without
        // the correction below.
        if (track.FillLakeGround(ground, lowest)) {
            const int32_t water = track.GetWaterLevel();
            track.RefreshLakeWaterfallData();
            // This first solve comes before the loop, which reads each lake's holdHeight and skips
            // those at -1.
            lakes.Solve(ground, water);
            for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i) {
                LakeEntry* lake = lakes.GetLake(i);
                if (!lake || lake->holdHeight == -1)
                    continue;
                const int32_t nearest = lakes.NearestValidHeight(ground, i, lake->waterHeight,
                                                                 lakes.LowestValidHeight(ground, water, i),
                                                                 lakes.ComputeHoldHeight(ground, water, i));
                // A negative answer means no height was found, so the lake stays where the shift
                // put it.
                if (nearest >= 0)
                    lake->waterHeight = nearest;
            }
            // The loop may have changed water heights, so the waterfall data and the solution are
            // brought up to date again.
            track.RefreshLakeWaterfallData();
            lakes.Solve(ground, water);
        }
    }
    // The lakes saved before the edit are passed for comparison. A cancelled check leaves applied
    // true but skips the clearance update.
    result.check = undo.CheckLakesAfterEdit(track, kAdjustHeightsTitle, &undo.Current().lakes);
    if (!result.check.cancelled)
        track.UpdateObjectClearances();
    return result;
}
