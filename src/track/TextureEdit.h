#pragma once

// Texture editing on the terrain's tile map: painting, turning, mirroring,
// area copies, replacing one texture everywhere, transitions laid by altitude,
// and removing terrain textures with every reference to them. Plain functions
// on the track, so the view's tools and the tests call the same code.
//
// A tile is one u16 per cell: bits 0..11 the texture slot, bit 12 the mirror
// flag, bit 13 kept as it is, bits 14..15 the quarter turns.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

class CTerrainGrid;
class CTrackPOD;

inline constexpr uint16_t kTileSlotMask = 0x0FFF;
inline constexpr uint16_t kTileMirrorFlag = 0x1000;
inline constexpr uint16_t kTileTurnMask = 0xC000;
inline constexpr int kTileTurnShift = 14;

// A rectangle of cells, bounds included; x0 = -1 for none.
struct TileRect
{
    int x0 = -1;
    int z0 = -1;
    int x1 = -1;
    int z1 = -1;

    bool IsSet() const { return x0 >= 0; }
    bool IsSingleCell() const { return x0 == x1 && z0 == z1; }
    int Width() const { return x1 - x0 + 1; }
    int Depth() const { return z1 - z0 + 1; }
    bool operator==(const TileRect&) const = default;
};

// The tile map of a square world, row-major with a stride of the world's side.
struct TileMap
{
    std::span<uint16_t> tiles;
    int cells = 0;

    bool Inside(int x, int z) const { return x >= 0 && z >= 0 && x < cells && z < cells; }
    uint16_t& At(int x, int z) const { return tiles[std::size_t(z) * std::size_t(cells) + std::size_t(x)]; }
    // The part of a rectangle inside the world; unset when nothing is left.
    TileRect Clip(const TileRect& rect) const;
};

TileMap TileMapOf(CTerrainGrid& grid);

// One quarter turn more (3 wraps to 0); the other bits stay.
uint16_t TurnTile(uint16_t tile);
// The turn a tile takes when its area turns: one quarter more, or one less
// when the tile is mirrored (a mirrored picture turns the other way).
uint16_t TurnTileWithArea(uint16_t tile);
uint16_t MirrorTile(uint16_t tile);

// The one-level undo of a rectangle of tiles.
struct TextureUndoRect
{
    bool valid = false;
    TileRect rect;
    std::vector<uint16_t> tiles;
    // Set by the road tools and the ground pattern, whose undo takes a
    // different way back: the rectangle then holds nothing to restore.
    bool roadUndo = false;

    // Keeps the tiles of the rectangle's part inside the world.
    void Save(const TileMap& map, const TileRect& rect);
    // Puts the tiles back and uses the undo up; the rectangle written, unset when not valid.
    TileRect Restore(const TileMap& map);
};

// Each of these returns the rectangle of cells it wrote (unset when none).

// The slot as the whole tile (turns and mirror cleared) in every cell of the rectangle.
TileRect FillTiles(const TileMap& map, const TileRect& rect, int slot);
// Every tile of the rectangle one quarter turn more.
TileRect TurnTiles(const TileMap& map, const TileRect& rect);
// Every tile of the rectangle with its mirror flag toggled.
TileRect MirrorTiles(const TileMap& map, const TileRect& rect);

// The rectangle an area turn writes: h wide and w deep at the area's
// top-left corner, clipped to the world.
TileRect TurnedAreaRect(const TileMap& map, const TileRect& area);
// What the undo of an area turn must hold: the rectangle that bounds the old
// and the turned area, clipped to the world, so a turn of a non-square area
// comes back whole.
TileRect TurnAreaUndoRect(const TileMap& map, const TileRect& area);
// The area turned a quarter as a whole; each moved tile turns with it.
TileRect TurnArea(const TileMap& map, const TileRect& area);
// The area's rows in reverse order, each tile with its mirror flag toggled.
TileRect MirrorArea(const TileMap& map, const TileRect& area);
// A block of the area's size read from (fromX, fromZ) and written into the
// area; source cells outside the world read as 0, target cells outside it are skipped.
TileRect PasteArea(const TileMap& map, const TileRect& area, int fromX, int fromZ);
// Every tile of the old slot becomes the new slot as a whole tile; the number of cells changed.
int ReplaceSlot(const TileMap& map, int oldSlot, int newSlot);

// What the Auto Texture Transitions window asks for.
struct AutoTransitionSettings
{
    // Heights in 1/128 ft on a version-6 track, else in 2-ft steps.
    int32_t threshold = 0;
    bool fillDown = false;
    int32_t fillDownTo = 0;
    bool fillUp = false;
    int32_t fillUpTo = 0;
    bool invert = false;
    // The 3 x 3 transition tiles row by row (the middle one is the inner
    // tile) and the outer tile; -1 for none.
    std::array<int, 9> tiles{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int outer = -1;
};

// The row and column of the 3 x 3 transition grid for a corner mask
// (bit 0 the cell's own corner, bit 1 the next in x, bit 2 the next in z,
// bit 3 the far one); masks 0 and 15 give the middle.
std::pair<int, int> TransitionCornerTable(int mask);
// Lays the transition tiles over the rectangle by the heights of each cell's
// four corners (wrapped around the world): 16-bit heights on a version-6
// track, else the 8-bit grid. The number of cells written.
int ApplyAutoTransitions(const TileMap& map, const CTerrainGrid& grid, bool version6, const TileRect& area,
                         const AutoTransitionSettings& settings);

// The terrain texture slots that hold a texture no tile, ground box, texture
// animation or ground pattern uses, in ascending order.
std::vector<int> FindUnusedTerrainTextures(const CTrackPOD& track);
// Removes the listed terrain texture slots (given in ascending order) with
// every reference to them: tiles and ground-box faces of a removed slot fall
// back to slot 0, higher slots move down by one. `removed` hears each slot as
// it is removed (its number at that moment); slots already empty are skipped.
// The number of textures removed.
int RemoveTerrainTextures(CTrackPOD& track, std::vector<int> slots,
                          const std::function<void(int slot)>& removed);
