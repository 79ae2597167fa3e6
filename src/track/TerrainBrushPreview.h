#pragma once

// What one stamp of the terrain brush would make of the ground around a grid
// point, as the view's preview grid draws it: the heights after the tool at
// the preview's rows and columns, in grid-relative units, without touching
// the terrain.

#include "track/TerrainBrush.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTerrainGrid;

struct TerrainBrushPreview
{
    bool fineGrid = false; // on the 8-ft points of the Full Map
    bool eightBit = false; // the 8-bit grid's heights and tables
    int width = 0;         // the brush's points across (n) and deep (m)
    int depth = 0;
    int centreX = 0; // the centre's grid point
    int centreZ = 0;
    // The drawn preview columns and rows, as brush indices 0..n-1 and 0..m-1.
    std::vector<int> columns;
    std::vector<int> rows;
    // Row by row (rows.size() x columns.size()): x, y and the height after the
    // tool, grid-relative (a 32-ft cell 4,096, heights in vertical units).
    std::vector<std::array<int32_t, 3>> points;
    // The centre now and after the tool: grid-relative, and in the grid's own
    // height units (2-ft steps on the 8-bit grid, else 1/128 ft).
    std::array<int32_t, 3> beforePoint{};
    std::array<int32_t, 3> afterPoint{};
    int32_t beforeHeight = 0;
    int32_t afterHeight = 0;
};

// The preview around grid point (x, z): an 8-ft point when fineGrid (Full Map
// only), else a 32-ft point. cameraCellX and cameraCellY place the grid-relative
// points. False when the grid has no heights for it.
bool BuildTerrainBrushPreview(CTerrainGrid& grid, const TerrainBrush& brush, int x, int z, bool fineGrid,
                              int cameraCellX, int cameraCellY, TerrainBrushPreview& preview);
// The preview's indices along one side of n points: every s-th, the centre
// and the last (s = 1 on the 32-ft grid; on the 8-ft grid 1 up to 40 points,
// 2 up to 80, else 4).
std::vector<int> BrushPreviewIndices(int n, int widest, bool fineGrid);
// A height as the preview writes it: "%.1f" of value / 256 on 16-bit grids,
// a whole number on the 8-bit grid.
std::string BrushPreviewHeightText(int32_t value, bool eightBit);
