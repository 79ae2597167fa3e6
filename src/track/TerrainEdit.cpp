/*
 * Wraps brush stamps and area pastes into undoable edits and copies blocks of heights to the
 * clipboard. Both edits save the undo state, write the heights and then run the lake check, and
 * this order matters because the saved state must predate the change. Clipboard values are in
 * 1/128 ft whatever the grid, so blocks can move between the 8-bit and 16-bit 32-ft grids.
 */
#include "track/TerrainEdit.h"

#include "track/TrackPOD.h"

#include <algorithm>
#include <span>

TerrainEditResult ApplyTerrainBrushStep(CTrackPOD& track, TerrainUndo& undo, const TerrainBrush& brush, int x,
                                        int z)
{
    TerrainEditResult result;
    undo.Save(track);
    // Smooth averages the heights as they were before the stamp: the undo copy.
    const TerrainUndoSnapshot& saved = undo.Current();
    std::span<const int32_t> copy16;
    std::span<const uint8_t> copy8;
    // The spans only borrow the snapshot's arrays, so it must stay unchanged until the stamp is
    // done. Without a valid snapshot they stay empty and Smooth copies the grid itself.
    if (saved.valid) {
        copy8 = saved.heights8;
        copy16 = track.terrain.GetMode() == kTerrainFullMap ? std::span<const int32_t>(saved.fullMap)
                                                            : std::span<const int32_t>(saved.heights16);
    }
    result.applied = ApplyTerrainBrush(track.terrain, brush, x, z, copy16, copy8, &result.changed);
    // The check is run only after a stamp that took place; otherwise result.check keeps its
    // defaults.
    if (result.applied)
        result.check = undo.CheckLakesAfterEdit(track, "The terrain edit");
    return result;
}

bool CopyTerrainArea(const CTerrainGrid& grid, const TerrainBrush& brush, int x, int z,
                     TerrainClipboard& clipboard)
{
    // The cap keeps width * height within the clipboard's fixed array.
    const int width = std::min(brush.rotatedWidth, TerrainClipboard::kSide - 1);
    const int height = std::min(brush.rotatedHeight, TerrainClipboard::kSide - 1);
    if (width <= 0 || height <= 0)
        return false;
    const int cells = grid.GetCells();
    const std::size_t points = std::size_t(cells) * cells;
    // The block is packed at the front of values with rows of width entries, not kSide, so it can
    // only be read back with the same width.
    std::span<int32_t> patch(clipboard.values.data(), std::size_t(width) * height);
    if (grid.GetMode() == kTerrainFullMap) {
        const int32_t* fine = grid.GetFullMapHeights();
        if (!fine)
            return false;
        // Each cell holds 4 x 4 fine points, hence 16 times the points and 4 times the side.
        CopyHeightPatch(std::span<const int32_t>(fine, points * 16), cells * 4, patch, width, height, x, z,
                        true);
        clipboard.fine = true;
    } else if (grid.GetMode() != kTerrainTraditional8) {
        const int32_t* heights = grid.GetHeights16();
        if (!heights)
            return false;
        CopyHeightPatch(std::span<const int32_t>(heights, points), cells, patch, width, height, x, z, false);
        clipboard.fine = false;
    } else {
        const uint8_t* heights = grid.GetHeights8();
        for (int i = 0; i < height; ++i) {
            const int pz = z + i - ((height - 1) >> 1);
            for (int j = 0; j < width; ++j) {
                const int px = x + j - ((width - 1) >> 1);
                // 8-bit steps become 1/128 ft: a height of 100 is stored as 25600.
                if (px >= 0 && px < cells && pz >= 0 && pz < cells)
                    patch[std::size_t(i) * width + j] = heights[std::size_t(pz) * cells + px] * 256;
            }
        }
        clipboard.fine = false;
    }
    // Set last: the failing returns above come before any write to the clipboard, so an earlier
    // block stays usable.
    clipboard.width = width;
    clipboard.height = height;
    return true;
}

bool CanPasteTerrainArea(const TerrainClipboard& clipboard, const CTerrainGrid& grid)
{
    // Only the point spacing has to match; an 8-bit block may go into a 16-bit 32-ft grid and the
    // other way round.
    return !clipboard.IsEmpty() && clipboard.fine == (grid.GetMode() == kTerrainFullMap);
}

TerrainEditResult PasteTerrainArea(CTrackPOD& track, TerrainUndo& undo, const TerrainClipboard& clipboard,
                                   int x, int z)
{
    TerrainEditResult result;
    CTerrainGrid& grid = track.terrain;
    // Tested before undo.Save, so a refused paste leaves no undo step behind.
    if (!CanPasteTerrainArea(clipboard, grid))
        return result;
    const int width = clipboard.width;
    const int height = clipboard.height;
    const std::span<const int32_t> patch(clipboard.values.data(), std::size_t(width) * height);
    const int cells = grid.GetCells();
    const std::size_t points = std::size_t(cells) * cells;
    // Centred with the same (n - 1) >> 1 as the copy, so pasting at the point copied from covers
    // the same points; an even width reaches one point further right.
    const int left = x - ((width - 1) >> 1);
    const int top = z - ((height - 1) >> 1);

    undo.Save(track);
    if (grid.GetMode() == kTerrainFullMap) {
        int32_t* fine = grid.GetFullMapHeights();
        if (!fine)
            return result;
        PasteHeightPatch(std::span<int32_t>(fine, points * 16), cells * 4, patch, width, height, x, z, true,
                         grid.GetMaxHeight());
        grid.MarkHeightsChangedIn(left, top, width, height);
    } else if (grid.GetMode() != kTerrainTraditional8) {
        int32_t* heights = grid.GetHeights16();
        if (!heights)
            return result;
        PasteHeightPatch(std::span<int32_t>(heights, points), cells, patch, width, height, x, z, false,
                         grid.GetMaxHeight());
        grid.MarkHeightsChangedIn(left, top, width, height);
    } else {
        uint8_t* heights = grid.GetHeights8();
        for (int i = 0; i < height; ++i) {
            const int pz = top + i;
            for (int j = 0; j < width; ++j) {
                const int px = left + j;
                // Converts back to whole steps, rounded to the nearest: 300 gives 428 >> 8 = 1 and
                // 384 gives 2. The clamp comes before the cast, so 70000 ends as 255 instead of
                // wrapping. Points outside the world are skipped.
                if (px >= 0 && px < cells && pz >= 0 && pz < cells)
                    heights[std::size_t(pz) * cells + px] = static_cast<uint8_t>(
                        std::clamp((patch[std::size_t(i) * width + j] + 128) >> 8, 0, 255));
            }
        }
        grid.MarkHeightsChanged();
    }
    result.applied = true;
    result.changed = BrushWindow{left, top, width, height};
    // Runs after the heights are written, as it has to judge the pasted ground.
    result.check = undo.CheckLakesAfterEdit(track, "Paste Area");
    return result;
}
