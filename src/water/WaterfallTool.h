#pragma once

// The plain decisions of the waterfall tool once a crest is drawn: which lake
// the crest pours out of, the height a new spring starts at, and the entry a
// drawn or redrawn crest makes.

#include "water/WaterfallList.h"

#include <cstdint>
#include <span>

struct WaterfallSampler;

struct LakeNearCrest
{
    int lake = 0;       // 1-based; 0 for none
    int32_t height = 0; // its water height, 0.5-ft units
};

// The lake of the crest: for each point, the lake tiles among the 5 x 5 tiles
// around its tile whose square lies within 48 ft of it; the highest lake
// wins, and between lakes of one height the nearer. None without a lake tile
// map for the world or any lake near.
LakeNearCrest FindLakeNearCrest(const CLakeSet& lakes, int worldCells,
                                std::span<const WaterfallPoint> points);

// A new spring's crest height in 0.5-ft units: half a foot or more above the
// ground at its first point (ceil(2 x ground) + 1), at least 1 (also without
// ground to read) and at most the limit.
int32_t SpringCrestHeight(const WaterfallSampler* sampler, const WaterfallPoint& first, int32_t limit);

// A new waterfall from the default entry through the drawn points (at most
// 8), on the lake when there is one (its height kept as the entry's own), else
// a spring at SpringCrestHeight.
WaterfallEntry MakeDrawnWaterfall(std::span<const WaterfallPoint> points, const LakeNearCrest& lake,
                                  const WaterfallSampler* sampler, int32_t limit);

// The entry with its crest replaced by the drawn points (every point slot
// cleared first); everything else is kept.
WaterfallEntry WithRedrawnCrest(const WaterfallEntry& entry, std::span<const WaterfallPoint> points);
