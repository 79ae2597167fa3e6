/*
 * Turns terrain heights, lake maps and notch edges into cover tests, colours, side masks and mark
 * heights. The functions work from their arguments alone and keep no state, so they can be called
 * in any order. The height tests wrap at 256 points, the map functions at the caller's cell count.
 * Notch map and rim masks share one step table, so a bit means the same side in both.
 */
#include "water/LakeDrawGeometry.h"

#include <algorithm>

namespace {

int Height8(const uint8_t* heights, int x, int z)
{
    return 4 * heights[size_t(z & 255) * 256 + size_t(x & 255)];
}

constexpr std::array<LakeColour, 6> kLakeColours{{
    {30, 100, 200},
    {0, 160, 170},
    {40, 170, 120},
    {60, 130, 230},
    {0, 120, 140},
    {90, 190, 200},
}};

// Indexed by side number; opposite sides are two entries apart, which the notch map relies on.
constexpr std::array<std::array<int, 2>, 4> kSideStep{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};

int Wrap(int v, int cells)
{
    // C++ remainders keep the sign, so the second step is needed: -1 of 256 cells gives -1, then
    // 255. cells must not be 0.
    return ((v % cells) + cells) % cells;
}

uint8_t MapAt(std::span<const uint8_t> map, int cells, int x, int z)
{
    return map[size_t(Wrap(z, cells)) * size_t(cells) + size_t(Wrap(x, cells))];
}

bool MapFits(std::span<const uint8_t> map, int cells)
{
    return cells > 0 && map.size() == size_t(cells) * size_t(cells);
}

} // namespace

bool WaterPlaneCovers8(const uint8_t* heights, int x, int z, int level)
{
    if (!heights)
        return false;
    // A corner level with the water does not count: byte 25 gives 100, which is dry at level 100.
    return Height8(heights, x, z) < level || Height8(heights, x + 1, z) < level ||
           Height8(heights, x + 1, z + 1) < level || Height8(heights, x, z + 1) < level;
}

bool WaterGridMarks8(const uint8_t* heights, int x, int z, int level)
{
    if (!heights)
        return false;
    return Height8(heights, x, z) < level && Height8(heights, x + 1, z) < level &&
           Height8(heights, x + 1, z + 1) < level && Height8(heights, x, z + 1) < level;
}

LakeColour LakeDrawColour(const LakeEntry& lake, int index)
{
    if (lake.errorFlags != 0)
        return {255, 0, 255};
    return kLakeColours[size_t(std::max(index, 0) % 6)];
}

int WaterOpacityAlpha(int opacity)
{
    const int a = std::clamp(opacity, 0, 100);
    // Adding 50 rounds to nearest: opacity 50 gives 12800 / 100 = 128.
    return (a * 255 + 50) / 100;
}

std::vector<uint8_t> BuildLakeNotchMap(std::span<const NotchEdgeItem> items, int cells)
{
    std::vector<uint8_t> map(cells > 0 ? size_t(cells) * size_t(cells) : 0, 0);
    if (map.empty())
        return map;
    for (const NotchEdgeItem& item : items) {
        if (item.x >= cells || item.z >= cells || item.edge > 3)
            continue;
        const int side = item.edge;
        map[size_t(item.z) * size_t(cells) + item.x] |= uint8_t(1 << side);
        const int nx = Wrap(item.x + kSideStep[size_t(side)][0], cells);
        const int nz = Wrap(item.z + kSideStep[size_t(side)][1], cells);
        // The neighbour gets the opposite bit, so either cell shows the edge: side 1 of (5, 5)
        // sets bit 1 there and bit 3 in (6, 5).
        map[size_t(nz) * size_t(cells) + size_t(nx)] |= uint8_t(1 << ((side + 2) % 4));
    }
    return map;
}

int LakeRimSides(std::span<const uint8_t> map, int cells, int x, int z, int lake)
{
    // The size test must come first, as MapAt does not check its index.
    if (!MapFits(map, cells) || lake <= 0 || MapAt(map, cells, x, z) != lake)
        return 0;
    int sides = 0;
    for (int s = 0; s < 4; ++s)
        if (MapAt(map, cells, x + kSideStep[size_t(s)][0], z + kSideStep[size_t(s)][1]) != lake)
            sides |= 1 << s;
    return sides;
}

bool IsLakeRimCell(std::span<const uint8_t> map, int cells, int x, int z, int lake)
{
    if (!MapFits(map, cells) || lake <= 0 || MapAt(map, cells, x, z) != 0)
        return false;
    for (const auto& step : kSideStep)
        if (MapAt(map, cells, x + step[0], z + step[1]) == lake)
            return true;
    return false;
}

SpillMark MakeSpillMark(const std::array<float, 4>& cornerHeights, int lakeHeight)
{
    SpillMark m;
    float sum = 0;
    for (float h : cornerHeights)
        sum += h;
    m.base = sum / 4.0f;
    m.top = float(lakeHeight) * 48.0f + 3840.0f;
    // Keeps the post above high ground: lake height 10 gives top 4320, but a base of 5000 lifts it
    // to 8936.
    if (m.top < m.base + 96.0f)
        m.top = m.base + 96.0f + 3840.0f;
    for (size_t i = 0; i < 4; ++i)
        m.corners[i] = cornerHeights[i] + 96.0f;
    return m;
}

float GroundAtWaterMarkTop(float ground, int lakeHeight)
{
    const float top = float(lakeHeight) * 48.0f + 3840.0f;
    return ground > top ? ground + 3840.0f : top;
}
