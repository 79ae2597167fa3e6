#pragma once

// Where the 3-D view draws a waterfall or a wall on a wrapping world: the copy
// of the world nearest the camera, anchored on the cell of its first point so
// that the vertices stay small numbers relative to that cell.

#include <cmath>

struct DrawAnchor
{
    int cellX = 0; // the anchor cell (32 ft)
    int cellZ = 0;
    double offsetX = 0.0; // feet added to every point before it is drawn relative to the cell
    double offsetZ = 0.0;
};

// x0, z0: the first point in feet; originX, originZ: the camera's cell.
inline DrawAnchor ComputeDrawAnchor(double x0, double z0, int worldCells, int originX, int originZ)
{
    DrawAnchor a;
    const double world = double(worldCells > 0 ? worldCells : 256) * 32.0;
    const double sx = std::floor((double(originX) * 32.0 - x0) / world + 0.5) * world;
    const double sz = std::floor((double(originZ) * 32.0 - z0) / world + 0.5) * world;
    a.cellX = int(std::floor((x0 + sx) / 32.0));
    a.cellZ = int(std::floor((z0 + sz) / 32.0));
    a.offsetX = sx - double(a.cellX) * 32.0;
    a.offsetZ = sz - double(a.cellZ) * 32.0;
    return a;
}
