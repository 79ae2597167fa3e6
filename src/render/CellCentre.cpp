/*
 * Turns a cell's indices into a point relative to the camera's cell, choosing among three height
 * sources that are all scaled to the same vertical unit.
 */
#include "render/CellCentre.h"

#include "track/TerrainGrid.h"

#include <algorithm>

std::array<int32_t, 3> CellCentreGridPoint(CTerrainGrid& grid, bool version6, int worldCells, int cellX, int cellY,
                                           int cameraCellX, int cameraCellY)
{
    // The far corners stop at the last cell instead of wrapping, so an edge cell averages its own
    // heights twice.
    const int x1 = std::min(cellX + 1, worldCells - 1);
    const int y1 = std::min(cellY + 1, worldCells - 1);
    // Cell 5 seen from camera cell 3 gives 2 * 4096 + 2048 = 10240.
    std::array<int32_t, 3> point{(cellX - cameraCellX) * 4096 + 2048, (cellY - cameraCellY) * 4096 + 2048, 0};
    if (grid.GetMode() == kTerrainFullMap) {
        // 8-ft terrain: the surface itself at the centre (1/512-ft positions).
        point[2] = (grid.SampleHeight(cellX * 16384 + 8192, cellY * 16384 + 8192) * 3) >> 2;
    } else if (version6) {
        // Here 256 height units make one 2-ft step: four corners at 256 sum to 196608, and
        // dividing by 1024 gives 192.
        const int64_t sum = int64_t(grid.GetHeight16(cellX, cellY)) * 192 + int64_t(grid.GetHeight16(x1, cellY)) * 192 +
                            int64_t(grid.GetHeight16(cellX, y1)) * 192 + int64_t(grid.GetHeight16(x1, y1)) * 192;
        point[2] = int32_t(sum / 1024);
    } else {
        const int sum = grid.GetCellHeight8(cellX, cellY) + grid.GetCellHeight8(x1, cellY) +
                        grid.GetCellHeight8(cellX, y1) + grid.GetCellHeight8(x1, y1);
        // Multiplying before dividing keeps quarter steps: a corner sum of 5 gives 240, not 192.
        point[2] = sum * 192 / 4;
    }
    return point;
}
