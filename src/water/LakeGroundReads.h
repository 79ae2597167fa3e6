#pragma once

// The ground reads of the floods' inner loops, in two forms with one interface.
// GeneralReads goes through the lake ground functions, the ground's callbacks
// and a notch context; the direct forms read the arrays of the grounds the
// terrain hands out (8-bit points, per-tile lowest heights, 32-ft or 8-ft
// points) inline and give the very same values without a notch context.

#include "water/LakeNotches.h"
#include "water/LakeSet.h"

#include <algorithm>
#include <cstdint>

namespace lakereads {

// Through the ground functions: any ground, any notch context.
struct GeneralReads
{
    const LakeGround& ground;
    const LakeNotchContext* context;

    // The tile's ground with its notches.
    int32_t Tile(int x, int z) const { return NotchAwareGround(ground, context, x, z); }
    // The tile's own ground, notches aside.
    int32_t PlainTile(int x, int z) const { return TileGroundHeight(ground, x, z); }
    int32_t Edge(int x, int z, int k) const { return NotchEdgeHeight(ground, context, x, z, k); }
    bool NotchTile(int x, int z) const { return IsNotchTileIn(context, x, z); }
    bool NotchEdge(int x, int z, int k) const { return IsNotchEdgeIn(context, x, z, k); }
};

// The 8-bit grid: 256 x 256 points, a tile's ground its lowest corner.
struct ByteReads
{
    const uint8_t* heights;

    int32_t Raw(int x, int z) const { return heights[((z & 255) << 8) + (x & 255)]; }
    int32_t Tile(int x, int z) const
    {
        return 4 * std::min(std::min(Raw(x, z), Raw(x + 1, z)), std::min(Raw(x + 1, z + 1), Raw(x, z + 1)));
    }
    int32_t PlainTile(int x, int z) const { return Tile(x, z); }
    // Side k of the tile: its two corners.
    int32_t Edge(int x, int z, int k) const
    {
        switch (k) {
        case 0:
            return 4 * std::min(Raw(x, z), Raw(x + 1, z));
        case 1:
            return 4 * std::min(Raw(x + 1, z), Raw(x + 1, z + 1));
        case 2:
            return 4 * std::min(Raw(x, z + 1), Raw(x + 1, z + 1));
        default:
            return 4 * std::min(Raw(x, z), Raw(x, z + 1));
        }
    }
    static constexpr bool NotchTile(int, int) { return false; }
    static constexpr bool NotchEdge(int, int, int) { return false; }
};

// The per-tile lowest heights, with kPoints grid points a tile side read from
// a points array of 1 << pointLog2 a side (kPoints 0: no points; the floods
// then go by tiles, and an edge is the tile's ground).
template <int kPoints> struct GridReads
{
    const int32_t* lowest;
    int log2;
    int mask;
    const int32_t* points;
    int pointLog2;
    int pointMask;

    int32_t Tile(int x, int z) const
    {
        return lowest[std::size_t(x & mask) + (std::size_t(z & mask) << log2)];
    }
    int32_t PlainTile(int x, int z) const { return Tile(x, z); }
    int32_t Point(int px, int pz) const
    {
        return points[(std::size_t(pz & pointMask) << pointLog2) + std::size_t(px & pointMask)] >> 1;
    }
    // The lowest of the kPoints + 1 points along side k of the tile.
    int32_t Edge(int x, int z, int k) const
    {
        if constexpr (kPoints == 0)
            return Tile(x, z);
        int px = x * kPoints;
        int pz = z * kPoints;
        int dx = 1;
        int dz = 0;
        switch (k) {
        case 1:
            px += kPoints;
            dx = 0;
            dz = 1;
            break;
        case 2:
            pz += kPoints;
            break;
        case 3:
            dx = 0;
            dz = 1;
            break;
        default:
            break;
        }
        int32_t low = Point(px, pz);
        for (int i = 1; i <= kPoints; ++i)
            low = std::min(low, Point(px + i * dx, pz + i * dz));
        return low;
    }
    static constexpr bool NotchTile(int, int) { return false; }
    static constexpr bool NotchEdge(int, int, int) { return false; }
};

// Calls f with the direct reads of a ground the terrain hands out; false,
// without calling f, for any other ground (its callbacks are then the only
// way to read it).
template <class F> bool WithDirectReads(const LakeGround& ground, F&& f)
{
    if (ground.heights8) {
        f(ByteReads{ground.heights8});
        return true;
    }
    if (!ground.lowest)
        return false;
    const int log2 = GroundLog2Cells(ground);
    if (log2 < 1 || log2 > 15)
        return false;
    const int mask = (1 << log2) - 1;
    if (GroundPointsPerCell(ground) == 0) {
        f(GridReads<0>{ground.lowest, log2, mask, nullptr, 0, 0});
        return true;
    }
    int pointLog2 = 0;
    if (ground.pointHeight == &PointHalfHeight<256>)
        pointLog2 = 8;
    else if (ground.pointHeight == &PointHalfHeight<512>)
        pointLog2 = 9;
    else if (ground.pointHeight == &PointHalfHeight<1024>)
        pointLog2 = 10;
    else if (ground.pointHeight == &PointHalfHeight<2048>)
        pointLog2 = 11;
    if (pointLog2 == 0 || !ground.heights)
        return false;
    const int pointMask = (1 << pointLog2) - 1;
    if (ground.pointsPerCell == 1) {
        f(GridReads<1>{ground.lowest, log2, mask, ground.heights, pointLog2, pointMask});
        return true;
    }
    if (ground.pointsPerCell == 4) {
        f(GridReads<4>{ground.lowest, log2, mask, ground.heights, pointLog2, pointMask});
        return true;
    }
    return false;
}

} // namespace lakereads
