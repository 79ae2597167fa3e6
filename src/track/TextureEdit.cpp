/*
 * Edits the terrain's tile map through TileMap, a non-owning view, so each write lands directly in
 * the grid. The rectangle tools clip to the world first and return the cells they cover, while
 * area moves read a full copy of their source before writing, because source and target can
 * overlap. TextureUndoRect has to be saved before an edit, with a rectangle that covers everything
 * the edit will write. Transitions pick tiles from corner heights. The last two functions work on
 * the whole track: one finds textures without references, the other removes textures and renumbers
 * what pointed at them or above them.
 */
#include "track/TextureEdit.h"

#include "track/GroundBox.h"
#include "track/TerrainGrid.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"

#include <algorithm>

TileRect TileMap::Clip(const TileRect& rect) const
{
    if (!rect.IsSet() || cells <= 0)
        return {};
    TileRect r{std::max(rect.x0, 0), std::max(rect.z0, 0), std::min(rect.x1, cells - 1),
               std::min(rect.z1, cells - 1)};
    // A rectangle wholly past the edge ends up inverted: in a world of 10 cells, x 12..14 clamps
    // to 12..9 and counts as nothing.
    if (r.x1 < r.x0 || r.z1 < r.z0)
        return {};
    return r;
}

TileMap TileMapOf(CTerrainGrid& grid)
{
    const int cells = grid.GetCells();
    uint16_t* tiles = grid.GetTileMap();
    if (!tiles || cells <= 0)
        return {};
    return {std::span<uint16_t>(tiles, std::size_t(cells) * std::size_t(cells)), cells};
}

uint16_t TurnTile(uint16_t tile)
{
    // The mask wraps the count: 0xC005 holds 3 turns, so it becomes 0x0005.
    const int turns = ((tile >> kTileTurnShift) + 1) & 3;
    return uint16_t((tile & ~kTileTurnMask) | (turns << kTileTurnShift));
}

uint16_t TurnTileWithArea(uint16_t tile)
{
    // Adding 3 modulo 4 is one turn back: mirrored tile 0x1007 goes from 0 turns to 3 and becomes
    // 0xD007.
    const int step = (tile & kTileMirrorFlag) ? 3 : 1;
    const int turns = ((tile >> kTileTurnShift) + step) & 3;
    return uint16_t((tile & ~kTileTurnMask) | (turns << kTileTurnShift));
}

uint16_t MirrorTile(uint16_t tile)
{
    return uint16_t(tile ^ kTileMirrorFlag);
}

void TextureUndoRect::Save(const TileMap& map, const TileRect& area)
{
    rect = map.Clip(area);
    roadUndo = false;
    tiles.clear();
    // Saving a rectangle outside the world still discards the previous step, leaving no undo.
    valid = rect.IsSet();
    if (!valid)
        return;
    tiles.reserve(std::size_t(rect.Width()) * std::size_t(rect.Depth()));
    for (int z = rect.z0; z <= rect.z1; ++z)
        for (int x = rect.x0; x <= rect.x1; ++x)
            tiles.push_back(map.At(x, z));
}

TileRect TextureUndoRect::Restore(const TileMap& map)
{
    if (!valid)
        return {};
    // Cleared before the size check, so a step that no longer fits is used up as well.
    valid = false;
    // A world resized since the save leaves nothing to put back safely.
    if (map.Clip(rect) != rect || tiles.size() != std::size_t(rect.Width()) * std::size_t(rect.Depth()))
        return {};
    std::size_t i = 0;
    for (int z = rect.z0; z <= rect.z1; ++z)
        for (int x = rect.x0; x <= rect.x1; ++x)
            map.At(x, z) = tiles[i++];
    return rect;
}

namespace {

// Replaces each tile by fn of its old value. No copy is needed because a cell's result depends on
// that cell alone.
template <class Fn> TileRect ForEachTile(const TileMap& map, const TileRect& rect, Fn fn)
{
    const TileRect r = map.Clip(rect);
    if (!r.IsSet())
        return r;
    for (int z = r.z0; z <= r.z1; ++z)
        for (int x = r.x0; x <= r.x1; ++x)
            map.At(x, z) = fn(map.At(x, z));
    return r;
}

// The area's tiles row by row; cells outside the world are marked unknown so
// that nothing is written from them.
struct AreaCopy
{
    std::vector<uint16_t> tiles;
    std::vector<uint8_t> known;
};

AreaCopy CopyArea(const TileMap& map, int x0, int z0, int w, int h)
{
    AreaCopy copy;
    copy.tiles.assign(std::size_t(w) * std::size_t(h), 0);
    // Zero means unknown; only cells found inside the world are set to 1 below.
    copy.known.assign(copy.tiles.size(), 0);
    for (int dz = 0; dz < h; ++dz)
        for (int dx = 0; dx < w; ++dx)
            if (map.Inside(x0 + dx, z0 + dz)) {
                const std::size_t i = std::size_t(dz) * std::size_t(w) + std::size_t(dx);
                copy.tiles[i] = map.At(x0 + dx, z0 + dz);
                copy.known[i] = 1;
            }
    return copy;
}

} // namespace

TileRect FillTiles(const TileMap& map, const TileRect& rect, int slot)
{
    // A slot above 4095 would spill into the mirror and turn bits.
    if (slot < 0 || slot > kTileSlotMask)
        return {};
    return ForEachTile(map, rect, [slot](uint16_t) { return uint16_t(slot); });
}

TileRect TurnTiles(const TileMap& map, const TileRect& rect)
{
    return ForEachTile(map, rect, TurnTile);
}

TileRect MirrorTiles(const TileMap& map, const TileRect& rect)
{
    return ForEachTile(map, rect, MirrorTile);
}

TileRect TurnedAreaRect(const TileMap& map, const TileRect& area)
{
    if (!area.IsSet())
        return {};
    // Width and depth swap: an area from (2,3) to (4,4), 3 wide and 2 deep, gives (2,3) to (3,5).
    return map.Clip({area.x0, area.z0, area.x0 + area.Depth() - 1, area.z0 + area.Width() - 1});
}

TileRect TurnAreaUndoRect(const TileMap& map, const TileRect& area)
{
    if (!area.IsSet())
        return {};
    // For the area (2,3) to (4,4) this gives (2,3) to (4,5), which covers both shapes.
    return map.Clip({area.x0, area.z0, std::max(area.x1, area.x0 + area.Depth() - 1),
                     std::max(area.z1, area.z0 + area.Width() - 1)});
}

TileRect TurnArea(const TileMap& map, const TileRect& area)
{
    if (!area.IsSet() || !map.Clip(area).IsSet())
        return {};
    const int w = area.Width(), h = area.Depth();
    const AreaCopy old = CopyArea(map, area.x0, area.z0, w, h);
    // Walks the target, which is h wide and w deep. Cells of the old area that the turned
    // rectangle does not reach keep their tiles.
    for (int dx = 0; dx < h; ++dx) {
        for (int dz = 0; dz < w; ++dz) {
            const int x = area.x0 + dx, z = area.z0 + dz;
            // Target column dx reads source row dx, and target row dz reads source column w - 1 -
            // dz. With w = 3 and h = 2, the target's first cell takes index 2, the end of the
            // source's first row, and its last cell (dx 1, dz 2) takes index 3, the start of the
            // second row.
            const std::size_t from = std::size_t(dx) * std::size_t(w) + std::size_t(w - 1 - dz);
            if (!map.Inside(x, z) || !old.known[from])
                continue;
            map.At(x, z) = TurnTileWithArea(old.tiles[from]);
        }
    }
    return TurnedAreaRect(map, area);
}

TileRect MirrorArea(const TileMap& map, const TileRect& area)
{
    if (!area.IsSet() || !map.Clip(area).IsSet())
        return {};
    const int w = area.Width(), h = area.Depth();
    const AreaCopy old = CopyArea(map, area.x0, area.z0, w, h);
    for (int dz = 0; dz < h; ++dz) {
        for (int dx = 0; dx < w; ++dx) {
            const int x = area.x0 + dx, z = area.z0 + dz;
            // Only the row is reversed, the column stays: with h = 3, target row 0 reads source
            // row 2. A row whose counterpart lies outside the world is left unchanged by the known
            // test below.
            const std::size_t from = std::size_t(h - 1 - dz) * std::size_t(w) + std::size_t(dx);
            if (!map.Inside(x, z) || !old.known[from])
                continue;
            map.At(x, z) = MirrorTile(old.tiles[from]);
        }
    }
    return map.Clip(area);
}

TileRect PasteArea(const TileMap& map, const TileRect& area, int fromX, int fromZ)
{
    if (!area.IsSet() || !map.Clip(area).IsSet())
        return {};
    const int w = area.Width(), h = area.Depth();
    // The source may overlap the target: read it whole first.
    const AreaCopy block = CopyArea(map, fromX, fromZ, w, h);
    // The known flags are not consulted here, unlike in the area turn and mirror: a source cell
    // outside the world overwrites its target with tile 0.
    for (int dz = 0; dz < h; ++dz)
        for (int dx = 0; dx < w; ++dx)
            if (map.Inside(area.x0 + dx, area.z0 + dz))
                map.At(area.x0 + dx, area.z0 + dz) =
                    block.tiles[std::size_t(dz) * std::size_t(w) + std::size_t(dx)];
    return map.Clip(area);
}

int ReplaceSlot(const TileMap& map, int oldSlot, int newSlot)
{
    if (oldSlot < 0 || oldSlot > kTileSlotMask || newSlot < 0 || newSlot > kTileSlotMask)
        return 0;
    int changed = 0;
    // Compares the slot bits only, so turned and mirrored tiles match too and lose those flags.
    // With equal slots the matching tiles are still reset and counted.
    for (uint16_t& tile : map.tiles) {
        if ((tile & kTileSlotMask) == oldSlot) {
            tile = uint16_t(newSlot);
            ++changed;
        }
    }
    return changed;
}

std::pair<int, int> TransitionCornerTable(int mask)
{
    // Single corners (1, 2, 4, 8) pick a corner of the grid and two corners sharing a side (3, 5,
    // 10, 12) pick an edge. The diagonals 6 and 9 and the three-corner masks fall through to the
    // middle.
    switch (mask) {
    case 1:
        return {0, 2};
    case 2:
        return {0, 0};
    case 3:
        return {0, 1};
    case 4:
        return {2, 2};
    case 5:
        return {1, 2};
    case 8:
        return {2, 0};
    case 10:
        return {1, 0};
    case 12:
        return {2, 1};
    default:
        return {1, 1};
    }
}

int ApplyAutoTransitions(const TileMap& map, const CTerrainGrid& grid, bool version6, const TileRect& area,
                         const AutoTransitionSettings& s)
{
    const TileRect r = map.Clip(area);
    // The same x and z index both the tiles and the heights, so the two must have the same side
    // length.
    if (!r.IsSet() || grid.GetCells() != map.cells)
        return 0;
    auto height = [&](int x, int z) -> int32_t {
        return version6 ? grid.GetHeight16(x, z) : grid.GetCellHeight8(x, z);
    };
    int written = 0;
    for (int z = r.z0; z <= r.z1; ++z) {
        for (int x = r.x0; x <= r.x1; ++x) {
            // The corners wrap around the world (the height readers mask them).
            const std::array<int32_t, 4> corner{height(x, z), height(x + 1, z), height(x, z + 1),
                                                height(x + 1, z + 1)};
            // Bit i stands for corner[i]. With threshold 100 and heights 120, 90, 130, 80 the mask
            // is 5, which gives row 1, column 2 and so tiles[5]. A corner exactly at the threshold
            // counts in both modes, inverted or not.
            int mask = 0;
            for (int i = 0; i < 4; ++i)
                if (s.invert ? corner[std::size_t(i)] <= s.threshold : corner[std::size_t(i)] >= s.threshold)
                    mask |= 1 << i;
            const int32_t lowest = *std::min_element(corner.begin(), corner.end());
            const int32_t highest = *std::max_element(corner.begin(), corner.end());
            // The fill limits apply to the whole cell: filling down needs even the lowest corner
            // at or above its limit, filling up needs even the highest at or below its limit.
            const bool downOk = s.fillDown && lowest >= s.fillDownTo;
            const bool upOk = s.fillUp && highest <= s.fillUpTo;
            int tile = -1;
            // No corner passed, so the cell lies wholly below the threshold, or wholly above it
            // when inverted; that is why invert swaps the limit tested. Mask 15 is the opposite
            // case.
            if (mask == 0) {
                if (s.invert ? upOk : downOk)
                    tile = s.outer;
            } else if (mask == 15) {
                if (s.invert ? downOk : upOk)
                    tile = s.tiles[4];
            } else {
                const auto [row, column] = TransitionCornerTable(mask);
                tile = s.tiles[std::size_t(row * 3 + column)];
            }
            // A tile value is 16 bits; anything else is "none".
            if (tile < 0 || tile > 0xFFFF)
                continue;
            map.At(x, z) = uint16_t(tile);
            ++written;
        }
    }
    return written;
}

std::vector<int> FindUnusedTerrainTextures(const CTrackPOD& track)
{
    std::vector<uint8_t> used(CTrackPOD::kTerrainTextureSlots, 0);
    // Slots beyond the texture table are ignored, which keeps the index into used in range.
    auto mark = [&](int slot) {
        if (slot >= 0 && slot < CTrackPOD::kTerrainTextureSlots)
            used[std::size_t(slot)] = 1;
    };
    const CTerrainGrid& grid = track.terrain;
    if (const uint16_t* tiles = grid.GetTileMap(); tiles && grid.GetCells() > 0) {
        const std::size_t n = std::size_t(grid.GetCells()) * std::size_t(grid.GetCells());
        for (std::size_t i = 0; i < n; ++i)
            mark(tiles[i] & kTileSlotMask);
    }
    for (long b = 0; b < CTrackPOD::kGroundBoxSlots; ++b)
        if (const GroundBox* box = track.groundBoxes.Get(b))
            for (uint16_t word : box->textures)
                mark(word & kTileSlotMask);
    for (int a = 0; a < track.textureAnimations.GetCount(); ++a) {
        const TextureAnimation* animation = track.textureAnimations.Get(a);
        // Frames past the count are padding; marking them would make slot 0 look used.
        const int frames = std::clamp(animation->frameCount, 0, TextureAnimation::kMaxFrames);
        for (int f = 0; f < frames; ++f)
            mark(animation->frames[f]);
    }
    std::vector<int> unused;
    for (int slot = 0; slot < CTrackPOD::kTerrainTextureSlots; ++slot)
        if (track.terrainTextures.Get(slot) && !used[std::size_t(slot)] &&
            !track.GroundPatternUsesTexture(slot))
            unused.push_back(slot);
    return unused;
}

int RemoveTerrainTextures(CTrackPOD& track, std::vector<int> slots,
                          const std::function<void(int slot)>& removed)
{
    // A view of the grid's own tiles, so the renumbering below changes the track directly. Without
    // a tile map it is empty and the loop over it does nothing.
    const TileMap map = TileMapOf(track.terrain);
    int count = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int g = slots[i];
        if (g < 0 || g >= CTrackPOD::kTerrainTextureSlots || !track.terrainTextures.Get(g))
            continue;
        // Tiles, box faces, animations and the ground pattern must all be renumbered in the same
        // pass that shifts the textures; one left out would show its neighbour's texture.
        for (uint16_t& tile : map.tiles)
            tile = RenumberCellAfterTextureDelete(tile, g);
        for (long b = 0; b < CTrackPOD::kGroundBoxSlots; ++b)
            if (GroundBox* box = track.groundBoxes.Get(b))
                for (uint16_t& word : box->textures)
                    word = RenumberCellAfterTextureDelete(word, g);
        track.textureAnimations.RemoveTexture(g);
        track.RemoveTextureFromGroundPattern(g);
        track.terrainTextures.Take(g);
        // Goes upwards so that each texture moves into the place the step before has just vacated.
        for (int s = g + 1; s < CTrackPOD::kTerrainTextureSlots; ++s)
            track.terrainTextures.Set(s - 1, track.terrainTextures.Take(s));
        ++count;
        if (removed)
            removed(g);
        // The remaining numbers date from before this removal: for slots 3 and 7, removing 3 moves
        // the second texture to 6. This holds only for a strictly ascending list. Skipped entries
        // shift nothing, so they never get here.
        for (std::size_t j = i + 1; j < slots.size(); ++j)
            --slots[j];
    }
    return count;
}
