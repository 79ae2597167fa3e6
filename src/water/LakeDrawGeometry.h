#pragma once

// What the 3-D view draws of the water, as plain figures: which cells the
// main water plane and its grid cover, the lakes' colours, the rims around
// them (with the waterfalls' notch edges) and the marks of the solver's
// findings. Cells wrap at the world's edge; sides are 0 z - 1, 1 x + 1,
// 2 z + 1, 3 x - 1.

#include "water/LakeSet.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// 8-bit heights (256 x 256, wrapped), level in 0.5-ft steps: the plane covers
// a cell with any corner strictly below the water; the grid marks a cell with
// every corner below it.
bool WaterPlaneCovers8(const uint8_t* heights, int x, int z, int level);
bool WaterGridMarks8(const uint8_t* heights, int x, int z, int level);

struct LakeColour
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const LakeColour&) const = default;
};
// Lake index k's colour: magenta with any solver error, else entry k mod 6 of the table.
LakeColour LakeDrawColour(const LakeEntry& lake, int index);
constexpr LakeColour kNotchEdgeColour{0, 255, 255};
constexpr LakeColour kSpillMarkColour{255, 255, 0};
constexpr LakeColour kGroundAtWaterMarkColour{255, 128, 0};

// Opacity 0..100 (above counts as 100) as an alpha 0..255.
int WaterOpacityAlpha(int opacity);

// A byte per cell: bit (1 << side) set where a notch edge runs along that side.
// Items outside the world are skipped.
std::vector<uint8_t> BuildLakeNotchMap(std::span<const NotchEdgeItem> items, int cells);

// Edge mode: the sides of a cell of lake number `lake` whose neighbour is not
// of the lake (0 for a cell not of the lake, or a map of another size).
int LakeRimSides(std::span<const uint8_t> map, int cells, int x, int z, int lake);
// Tile mode: a cell of no lake that touches lake number `lake` on a side.
bool IsLakeRimCell(std::span<const uint8_t> map, int cells, int x, int z, int lake);

// The spill mark of a cell from its four corner heights (renderer units,
// corners (x, z), (x + 1, z), (x + 1, z + 1), (x, z + 1)) and the lake
// height in 0.5-ft steps: a post from the corners' mean to the top, and the
// two diagonals 96 above the corners.
struct SpillMark
{
    float base = 0;
    float top = 0;
    std::array<float, 4> corners{}; // each 96 above its corner
};
SpillMark MakeSpillMark(const std::array<float, 4>& cornerHeights, int lakeHeight);
// The top of a ground-at-water mark above ground g (renderer units).
float GroundAtWaterMarkTop(float ground, int lakeHeight);
