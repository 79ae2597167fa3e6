#pragma once

// The terrain brush: a rectangle of grid points, turned in 45-degree steps,
// shaped once per setting change into two tables of height changes (2-ft steps
// for the 8-bit grid, 1/128 ft for the 16-bit grid and the Full Map) and then
// stamped onto the grid the track's terrain mode uses. The shaping is the
// costly part; a stamp only adds table values or averages neighbours.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CTerrainGrid;

enum TerrainBrushTool : int
{
    kBrushToolRaise = 0,
    kBrushToolHill = 1,
    kBrushToolSlope = 2,
    kBrushToolMound = 3,
    kBrushToolBumps = 4,
    kBrushToolSmooth = 5,
    kBrushToolPlane = 6,
    kBrushToolSinglePoint = 7,
};
inline constexpr int kBrushToolCount = 8;

// The tool bar's short text and tool tip of a tool (empty outside 0..7).
const char* TerrainBrushToolText(int tool);
const char* TerrainBrushToolTip(int tool);
// The amount a tool starts with, in 1/128 ft.
int DefaultTerrainBrushAmount(int tool);
// A value in 1/128 ft to 2-ft steps, halves rounded away from zero.
int RoundDiv256(int value);

struct TerrainBrush
{
    static constexpr int kTableSide = 160;
    static constexpr int kProfileLength = 1600;
    static constexpr int kCoarseLimit = 25;
    static constexpr int kFineLimit = 100;

    int tool = kBrushToolRaise;
    int width = 5;
    int height = 5;
    int orientation = 0;
    int curvature = 2;
    int amount = 8192;
    int amountSteps = 32;
    int rotatedWidth = 0;
    int rotatedHeight = 0;
    bool fineGrid = false;
    bool strokeBlocked = false;
    // Row e (height index), column k (width index): element e * kTableSide + k.
    std::vector<int16_t> delta8 = std::vector<int16_t>(kTableSide * kTableSide);
    std::vector<int32_t> delta16 = std::vector<int32_t>(kTableSide * kTableSide);
    // Profiles in tenths of a grid step, kept between rebuilds as the tools that
    // do not use them leave them alone.
    std::array<float, kProfileLength> xp8{}, zp8{}, xp16{}, zp16{};

    int Delta8(int row, int column) const { return delta8[std::size_t(row) * kTableSide + column]; }
    int32_t Delta16(int row, int column) const { return delta16[std::size_t(row) * kTableSide + column]; }
};

// Curvature index 0..6 to its shaping exponent (index 3 is no shaping).
float BrushCurvatureExponent(int curvature);

// Reshapes the brush from its settings; fineGrid chooses the 8-ft limits.
// random gives a value 0..255 for each Bumps profile entry.
void RebuildTerrainBrush(TerrainBrush& brush, bool fineGrid, const std::function<int()>& random);

// One stamp centred on the grid point (x, z) of the current mode's grid (the
// 8-ft point in the Full Map mode). undoCopy is the same grid as it was before
// the stamp (the 8-bit heights in mode 0), which Smooth averages; when empty,
// Smooth takes its own copy. Returns the changed window (left, top, width,
// height in grid points, left and top possibly outside the world) or false
// when nothing was stamped.
struct BrushWindow
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
bool ApplyTerrainBrush(CTerrainGrid& grid, const TerrainBrush& brush, int x, int z,
                       std::span<const int32_t> undoCopy16, std::span<const uint8_t> undoCopy8,
                       BrushWindow* changed = nullptr);
