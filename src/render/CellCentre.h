#pragma once

// The grid-relative point of a terrain cell's centre (matrix-stack units:
// 4,096 per cell horizontally, 192 per 2-ft step vertically) at the mean
// height of the cell's four corners, for markers placed on cells.

#include <array>
#include <cstdint>

class CTerrainGrid;

std::array<int32_t, 3> CellCentreGridPoint(CTerrainGrid& grid, bool version6, int worldCells, int cellX, int cellY,
                                           int cameraCellX, int cameraCellY);
