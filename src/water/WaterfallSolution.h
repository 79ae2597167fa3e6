#pragma once

// Where a waterfall's water goes. The water is a row of streams, one per
// sample along the crest, each traced as a particle that leaves the crest
// with the flow speed, falls, slides over the ground and ends in water, at
// rest or out of time. The streams are traced at five crest spacings (the
// levels of detail the game's waterfall engine chooses from under its vertex
// budget); the finest level also keeps each stream's record with the surface
// of the water sheet, which the view draws.
//
// Positions are feet in world coordinates, not wrapped (a stream that leaves
// the world's edge goes on outside it); y is the height.

#include "water/WaterfallList.h"
#include "water/WaterfallSampler.h"

#include <array>
#include <cstdint>
#include <vector>

struct WaterfallVector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct WaterfallVector3d
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// How a stream ended.
enum WaterfallStreamEnd : uint8_t
{
    kStreamInWater = 0,
    kStreamAtRest = 1,
    kStreamOutOfTime = 2,
};

// One stream of the finest level.
struct WaterfallStream
{
    int32_t pointCount = 0;                // the plunge point not included
    std::vector<WaterfallVector3f> points; // pointCount of them
    uint8_t end = kStreamInWater;          // WaterfallStreamEnd
    float pathLength = 0.0f;               // feet travelled
    // The water sheet's upper surface: one per point, plus the plunge point
    // of a stream that ends in water.
    std::vector<WaterfallVector3f> surface;
    int32_t landingIndex = -1; // where the water strikes dry ground; -1 for none
    uint8_t merged = 0;        // merged into a neighbour (set by the mesh count)
    float width = 0.0f;        // ribbon width at the landing point (set by the mesh count)
};

// The streams of one level, flattened: stream s has pointCounts[s] points
// (its plunge point included) from starts[s] on.
struct WaterfallLevel
{
    int32_t streamCount = 0;
    std::vector<int32_t> pointCounts;
    std::vector<uint8_t> ends;
    std::vector<int32_t> starts;
    std::vector<uint8_t> airborne;
    std::vector<uint8_t> scratch; // per point, for the mesh count
    std::vector<WaterfallVector3d> positions;

    int64_t TotalPoints() const { return int64_t(positions.size()); }
};

inline constexpr int kWaterfallLevelCount = 5;
// Stream spacing along the crest of each level, feet.
inline constexpr std::array<double, kWaterfallLevelCount> kWaterfallLevelSpacing = {2.0, 3.0, 4.0, 6.0, 8.0};
// Error bits that leave a waterfall without a solution; the others (lake
// edge, names, notches, lip, rough from) still let the water be shown.
inline constexpr uint32_t kWaterfallUnsolvableErrors = 0x27F;

struct WaterfallSolution
{
    int32_t streamCount = 0; // streams of level 0; 0 when the crest has no solution
    std::vector<WaterfallStream> streams;
    float crestLength = 0.0f;
    // The chosen level's mesh (the vertex budget fills these).
    int32_t vertexCount = 0;
    int32_t backLayerVertices = 0;
    int32_t triangleCount = 0;
    int32_t ribbonVertices = 0;
    int32_t merges = 0;
    int32_t tears = 0;
    // The ground and water the streams were traced over. It refers to the
    // track's terrain and lakes, so the solution is valid only while they stay.
    WaterfallSampler sampler;
    float spacing = 0.0f;  // the chosen level's stream spacing, feet
    uint32_t flags = 0;    // WaterfallWarningFlags 2, 4, 8 and 16
    uint8_t hasErrors = 0; // the fall had error bits; the budget leaves it out
    std::array<WaterfallLevel, kWaterfallLevelCount> levels;
    // Not in the engine's record: the point cap of the chosen level (0 = none),
    // so that the view can draw what the engine will draw.
    int32_t pointCap = 0;
};

// Solves one waterfall from its crest height (0.5-ft units). When memory runs
// out the solution is left empty.
void SolveWaterfall(const WaterfallEntry& entry, int32_t crestHeight, const WaterfallSampler& sampler,
                    WaterfallSolution& solution);
// Frees every array and zeroes the solution; null is ignored.
void FreeWaterfallSolution(WaterfallSolution* solution);

// The level whose spacing this is, or -1.
int WaterfallLevelOfSpacing(double spacing);
