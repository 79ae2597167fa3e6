#pragma once

// The perf readout's figures without GL: one second of frame samples summed,
// their averages, and the text lines of the panel.

#include "gl/GLCallStats.h"

#include <array>
#include <string>
#include <vector>

namespace gl {

constexpr int kReadoutMaxLines = 18;
constexpr int kReadoutLineLength = 111;
constexpr int kReadoutCounters = 14;

// What the renderer reports once a second besides the frame samples.
struct ReadoutSecondState
{
    long terrainVertices = 0;
    int terrainBytesPerVertex = 20;
    int bufferState = 0; // 0 display lists, 1 buffer objects, 2 requested but not available
    int fastPaths = 0;
    long vegetationNear = 0, vegetationFar = 0, vegetationGrass = 0;
    int vegetationBytesPerVertex = 0;
    int vegetationBudgetTiles = 0;
    int lodTiles = 0;
};

struct RenderStatsAccumulator
{
    int frames = 0;
    double frameSum = 0, frameMax = 0, swapSum = 0;
    std::array<double, kStatCategories> time{}, binds{}, batches{}, listCalls{}, triangles{};
    // tiles drawn, tiles rebuilt, models, ground boxes, objects in track, objects
    // past culling, trees near, trees far, grass clumps, collider boxes, terrain
    // tiles culled, vegetation tile lists, vegetation tiles per plant, axis differs
    std::array<double, kReadoutCounters> counters{};
    int picks = 0;
    double pickSum = 0, pickMax = 0;
    int reportedPicks = 0;
    double reportedPickAverage = 0, reportedPickMax = 0;
    ReadoutSecondState second;
    double tiles8ft = 0, tiles32ft = 0, chunksDrawn = 0, chunksCulled = 0;
    std::array<double, kStatCategories> gpuWait{};
};

struct RenderStatsSummary
{
    int frames = 0;
    double frameAverage = 0, frameWorst = 0, swapAverage = 0;
    std::array<double, kStatCategories> time{}, binds{}, batches{}, listCalls{}, triangles{};
    std::array<double, kReadoutCounters> counters{};
    ReadoutSecondState second;
    double vegetationMB = 0;
    double tiles8ft = 0, tiles32ft = 0, chunksDrawn = 0, chunksCulled = 0;
    std::array<double, kStatCategories> gpuWait{};
    int picks = 0;
    double pickAverage = 0, pickWorst = 0;
    int pickEarlier = 0;
    double terrainMB = 0;
};

// Adds one frame's sample (its frame and swap times set) to the sums.
void AccumulateFrame(RenderStatsAccumulator& sums, const RenderFrameStats& frame);
void AddPickTime(RenderStatsAccumulator& sums, double ms);
// Averages the second's sums into the summary and resets them, keeping the
// reported pick figures; false (nothing changed) without a frame.
bool Summarise(RenderStatsAccumulator& sums, RenderStatsSummary& out);
// The panel's lines (at most 18, each cut at 111 characters).
std::vector<std::string> FormatReadoutLines(const RenderStatsSummary& s);
// "FPS 60.0" for a rate of frames per second.
std::string FormatFpsText(double rate);

} // namespace gl
