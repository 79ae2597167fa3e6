#pragma once

// How the waterfall code reads the ground and the water under a point: one
// small record of two functions and a context, filled from the track once and
// copied by value into every waterfall solution. It owns nothing; it is valid
// only while the track's terrain, lakes and water level stay as they were.

#include "track/TerrainGrid.h"

#include <cstdint>

class CTrackPOD;
class CLakeSet;

struct WaterfallSamplerContext
{
    CTrackPOD* track = nullptr;
    int worldCells = 256;
    TerrainMode mode = kTerrainTraditional8;
    int32_t waterLevel = 0; // main water, 0.5-ft units; 0 or less = none
    const uint8_t* heights8 = nullptr;
    // The lakes whose water the streams can fall into; null for none.
    const CLakeSet* lakes = nullptr;
};

struct WaterfallSampler
{
    // Ground height in feet at (x, z) in feet.
    using GroundFunction = double (*)(const WaterfallSamplerContext& context, double x, double z);
    // True with the water height in feet when there is water at (x, z); the
    // waterfall's own lake (1-based, 0 for none) does not count.
    using WaterFunction = bool (*)(const WaterfallSamplerContext& context, double x, double z, int ownLake,
                                   double& height);

    GroundFunction ground = nullptr;
    WaterFunction water = nullptr;
    const WaterfallSamplerContext* context = nullptr;
    int worldCells = 256;

    bool HasGround() const { return ground != nullptr && context != nullptr; }
    bool HasWater() const { return water != nullptr && context != nullptr; }
    // 0 without a ground function.
    double Ground(double x, double z) const { return HasGround() ? ground(*context, x, z) : 0.0; }
    bool Water(double x, double z, int ownLake, double& height) const
    {
        return HasWater() && water(*context, x, z, ownLake, height);
    }
};

// A position in feet wrapped into a world of cells tiles: the remainder
// modulo cells x 32, never negative, 0 in place of a value that is not finite.
double WrapWorldFeet(double feet, int cells);

// The two functions the track's sampler uses.
double WaterfallGroundHeight(const WaterfallSamplerContext& context, double x, double z);
bool WaterfallWaterHeight(const WaterfallSamplerContext& context, double x, double z, int ownLake,
                          double& height);

// Fills the sampler and its context from the track (its 16-bit heights are
// brought up to date first); true when the ground can be read: the terrain
// is in a 16-bit mode or has its 8-bit grid. The sampler points at context,
// which the caller keeps alive as long as the sampler.
bool GetWaterfallSampler(CTrackPOD& track, const CLakeSet* lakes, WaterfallSampler& sampler,
                         WaterfallSamplerContext& context);
