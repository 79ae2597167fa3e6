#pragma once

// Small fixtures the waterfall tests share: lakes laid out by a tile rule,
// a waterfall through points in feet, and a sampler over a ground given as a
// function (the water is the real sampler's).

#include "water/LakeSet.h"
#include "water/WaterfallList.h"
#include "water/WaterfallSampler.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

// Lakes of the given water heights whose tiles the rule names (1-based lake
// number, 0 for none); without a rule the lakes have no tiles.
inline CLakeSet MakeLakes(int cells, std::vector<int32_t> heights, const std::function<int(int, int)>& lakeAt)
{
    CLakeSet lakes;
    lakes.SetWorldSize(cells);
    for (int32_t h : heights) {
        LakeEntry lake;
        lake.waterHeight = h;
        lake.seedCount = 1;
        lakes.AddLake(lake);
    }
    if (lakeAt) {
        std::vector<uint8_t> map(std::size_t(cells) * cells);
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x)
                map[std::size_t(z) * cells + x] = static_cast<uint8_t>(lakeAt(x, z));
        lakes.SetStoredMap(map);
        lakes.ApplyStoredMap();
    }
    return lakes;
}

inline CLakeSet MakeLakes(std::vector<int32_t> heights, const std::function<int(int, int)>& lakeAt)
{
    return MakeLakes(256, std::move(heights), lakeAt);
}

// Lake 1 covers the tiles x < 10, z < 10 (0..320 ft).
inline int Block(int x, int z)
{
    return x < 10 && z < 10 ? 1 : 0;
}

// A waterfall on a lake (0: a spring at 200 ft) through points in feet.
inline WaterfallEntry Fall(int lake, std::initializer_list<std::pair<double, double>> feet)
{
    WaterfallEntry e;
    InitWaterfallEntry(e);
    e.lake = static_cast<uint8_t>(lake);
    e.crestHeight = lake == 0 ? 400 : 0;
    int i = 0;
    for (const auto& [x, z] : feet)
        e.points[std::size_t(i++)] = {static_cast<int32_t>(std::lround(x * 16)),
                                      static_cast<int32_t>(std::lround(z * 16))};
    e.pointCount = static_cast<uint8_t>(feet.size());
    return e;
}

struct TestContext : WaterfallSamplerContext
{
    std::function<double(double, double)> ground;
};

inline double TestGroundHeight(const WaterfallSamplerContext& context, double x, double z)
{
    return static_cast<const TestContext&>(context).ground(x, z);
}

inline WaterfallSampler MakeSampler(const TestContext& context)
{
    WaterfallSampler sampler;
    sampler.ground = TestGroundHeight;
    sampler.water = WaterfallWaterHeight;
    sampler.context = &context;
    sampler.worldCells = 256;
    return sampler;
}
