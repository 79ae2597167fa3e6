#pragma once

// Small synthetic grounds for the lake tests.

#include "track/TerrainGrid.h"
#include "water/LakeSet.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace laketest {

// Traditional 8-bit heights (256 x 256 points, 2 ft a step; the water unit of
// a point is 4 x its height). A tile's ground is its lowest corner.
struct Ground8
{
    std::vector<uint8_t> heights;
    LakeGround ground;

    explicit Ground8(uint8_t base = 10) : heights(256 * 256, base)
    {
        ground.heights8 = heights.data();
        ground.log2Cells = 8;
    }
    void Point(int x, int z, uint8_t v) { heights[std::size_t(z & 255) * 256 + (x & 255)] = v; }
    // Points x0..x1, z0..z1 inclusive (x1 may pass 255 to wrap).
    void Points(int x0, int z0, int x1, int z1, uint8_t v)
    {
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                Point(x, z, v);
    }
    // A basin: floor points x0..x1, z0..z1 at floor, a wall two points thick
    // around it at wall. The lake covers tiles x0 - 1..x1, z0 - 1..z1; the
    // wall tiles are x0 - 2, x1 + 1, z0 - 2 and z1 + 1 (ground 4 x wall).
    void Basin(int x0, int z0, int x1, int z1, uint8_t floor = 5, uint8_t wall = 30)
    {
        Points(x0 - 2, z0 - 2, x1 + 2, z1 + 2, wall);
        Points(x0, z0, x1, z1, floor);
    }
};

// Ground given tile by tile: one level per tile in 1/64 ft, no grid points
// (the flood goes by tiles), and a tile meets a level exactly when its own
// level equals it.
struct TileGround
{
    int size;
    std::vector<int32_t> lowest;
    LakeGround ground;

    explicit TileGround(int log2 = 8, int32_t waterLevel = 40)
        : size(1 << log2), lowest(std::size_t(size) * size, waterLevel * 32)
    {
        ground.lowest = lowest.data();
        ground.heights = lowest.data();
        ground.levelTest = [](const int32_t* h, uint32_t cell, int32_t level) { return h[cell] == level; };
        ground.log2Cells = log2;
    }
    // Tiles x0..x1, z0..z1 inclusive at this water level (ground = 32 x level).
    void Tiles(int x0, int z0, int x1, int z1, int32_t waterLevel)
    {
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                lowest[std::size_t(z & (size - 1)) * size + (x & (size - 1))] = waterLevel * 32;
    }
    void Basin(int x0, int z0, int x1, int z1, int32_t floor, int32_t wall)
    {
        Tiles(x0 - 1, z0 - 1, x1 + 1, z1 + 1, wall);
        Tiles(x0, z0, x1, z1, floor);
    }
};

inline LakeEntry Lake(int32_t height, std::initializer_list<std::pair<int, int>> seeds,
                      uint16_t attributes = 1)
{
    LakeEntry lake;
    lake.waterHeight = height;
    lake.attributes = attributes;
    lake.seedCount = static_cast<int32_t>(seeds.size());
    int i = 0;
    for (const auto& [x, z] : seeds) {
        if (i < LakeEntry::kMaxSeeds)
            lake.seeds[i] = LakeSeed{static_cast<uint16_t>(x), static_cast<uint16_t>(z)};
        ++i;
    }
    return lake;
}

inline int TileIndex(int x, int z, int shift = 8)
{
    return x + (z << shift);
}

// The tiles of the set's tile map that hold this lake number.
inline int CountTiles(const CLakeSet& set, int number)
{
    int n = 0;
    for (uint8_t v : set.GetTileMap())
        n += v == number ? 1 : 0;
    return n;
}

// Every field a solve sets or keeps, with the tile and stored maps: two sets
// solved alike give equal strings.
inline std::string DescribeSolved(const CLakeSet& set)
{
    std::string out;
    auto put = [&out](const auto& value) { out.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    put(set.GetCount());
    for (int i = 0; i < std::clamp(set.GetCount(), 0, CLakeSet::kMaxLakes); ++i) {
        const LakeEntry& l = *set.GetLake(i);
        for (const int32_t v : {l.waterHeight, int32_t(l.attributes), l.seedCount, l.holdHeight, l.escapeTile,
                                l.spotCount, l.spotDivisor, l.tileCount, int32_t(l.firstX), int32_t(l.firstZ),
                                int32_t(l.lastX), int32_t(l.lastZ), l.errorFlags})
            put(v);
        for (int s = 0; s < LakeEntry::kMaxSeeds; ++s) {
            put(l.seeds[s].x);
            put(l.seeds[s].z);
        }
        for (int s = 0; s < LakeEntry::kMaxSpots; ++s) {
            put(l.spotX[s]);
            put(l.spotZ[s]);
        }
    }
    out.append(set.GetTileMap().begin(), set.GetTileMap().end());
    put(set.IsStoredMapInUse());
    out.append(set.GetStoredMap().begin(), set.GetStoredMap().end());
    return out;
}

} // namespace laketest
