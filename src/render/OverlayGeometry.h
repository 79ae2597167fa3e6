#pragma once

// Where the edit-mode overlays lie in the world: lines laid on the terrain in
// grid-relative units (a 32-ft cell 4,096 units from the camera cell, heights
// in vertical units, 96 a foot), for either renderer to project and draw.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CTerrainGrid;

using OverlayWorldPoint = std::array<int32_t, 3>;

struct OverlaySegment
{
    OverlayWorldPoint a;
    OverlayWorldPoint b;
};

// The outline of the cell rectangle [x0..x1] x [y0..y1] (bounds included) on
// the ground: its four straight edges between the corner points, or on the
// Full Map each edge point by point along the 8-ft grid. Corners beyond the
// last grid point take its height. Empty when the rectangle is not inside the world.
std::vector<OverlaySegment> CellRectOutlineSegments(CTerrainGrid& grid, bool version6, int x0, int y0, int x1,
                                                    int y1, int cameraCellX, int cameraCellY);

// The edges between painted road cells of different roads (or a road and no
// road, or the world's edge) within the window of n cells around the camera
// cell. roadIds holds a road id a cell (0 for none) on a grid of the
// terrain's side, row by row; another size draws nothing. On the Full Map
// each edge goes in its four 8-ft steps.
std::vector<OverlaySegment> PaintedAreaOutlineSegments(CTerrainGrid& grid, bool version6,
                                                       std::span<const uint16_t> roadIds, int cameraCellX,
                                                       int cameraCellY, int window);
