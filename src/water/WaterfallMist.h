#pragma once

// Where a waterfall's water lands the game raises mist as fog volumes: the
// landing streams are grouped into at most four mists, each sized from the
// drop and placed a little downstream of the landing. The engine has 64 fog
// slots shared with the track's fog objects, which register first
// (ListDroppedMistVolumes tells which mists get none).

#include "water/WaterfallSolution.h"

#include <array>
#include <cstdint>

inline constexpr int kMaxWaterfallMists = 4;
// The weathers a mist shows in: all nine, or all but Snow for a fall that freezes.
inline constexpr uint32_t kMistAllWeathers = 0x1FF;
inline constexpr uint32_t kMistNoSnow = 0x1DF;

// One group of landing streams (feet, world coordinates).
struct WaterfallMist
{
    float centreX = 0.0f;
    float baseY = 0.0f;
    float centreZ = 0.0f;
    float width = 0.0f; // across the flow
    float depth = 0.0f; // along the flow
    float height = 0.0f;
    float directionX = 0.0f; // the flow, a unit vector
    float directionZ = 1.0f;
};

// The fog volume made from one mist; the fog fields mean what the fields of
// the same names of a fog object's FogParams mean.
struct WaterfallMistVolume
{
    int32_t mistIndex = 0; // 0..3
    int32_t mistCount = 0; // the waterfall's mists
    float centreX = 0.0f;
    float centreZ = 0.0f;
    float baseY = 0.0f;
    float width = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
    float acrossX = 0.0f;
    float acrossZ = 0.0f;
    float alongX = 0.0f;
    float alongZ = 0.0f;
    float density = 0.0f;
    float red = 0.75f;
    float green = 0.78f;
    float blue = 0.82f;
    float visibility = 0.0f;
    float halfHeight = 0.0f;
    float edge = 20.0f;
    float top = 5.0f;
    float opacityCap = 1.0f;
    float roundness = 1.0f;
    float wisps = 0.6f;
    float wispSize = 25.0f;
    float wispSpeed = 2.0f;
    float bottom = 0.0f;
    uint32_t weatherMask = kMistAllWeathers;
};

// The mists of one waterfall (crest height in 0.5-ft units); each mist's
// drop in feet and number of streams go to the optional outputs.
int ComputeWaterfallMists(const WaterfallEntry& entry, int32_t crestHeight, const WaterfallSolution& solution,
                          const WaterfallSampler& sampler,
                          std::array<WaterfallMist, kMaxWaterfallMists>& mists,
                          std::array<float, kMaxWaterfallMists>* drops = nullptr,
                          std::array<int, kMaxWaterfallMists>* streams = nullptr);

// The fog volumes of one waterfall at a strength scale in percent (the view
// uses 100); the number written.
int MakeWaterfallMistVolumes(const WaterfallEntry& entry, int32_t crestHeight,
                             const WaterfallSolution& solution, const WaterfallSampler& sampler,
                             int strengthScale, std::array<WaterfallMistVolume, kMaxWaterfallMists>& volumes);

// Whether a waterfall raises mist at all: not skipped (it has errors), mist
// above 0, at least two streams and not left out by the vertex budget.
bool WaterfallHasMist(const WaterfallEntry& entry, bool skip, const WaterfallSolution& solution);
