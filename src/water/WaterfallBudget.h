#pragma once

// The game's waterfall engine meshes every fall under a fixed budget: at most
// 32,768 vertices for one fall and, for the whole track, 262,144 vertices and
// 1,572,864 indices. The editor predicts the engine's choices so that it can
// warn before a pod is written: which level of detail each fall is drawn at,
// whether it is cut short, and which falls are left out when the track's
// budget runs out (falls are served in list order).

#include "water/WaterfallSolution.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

inline constexpr int64_t kWaterfallVertexLimit = 32768;
inline constexpr int64_t kTrackWaterfallVertexLimit = 262144;
inline constexpr int64_t kTrackWaterfallIndexLimit = 1572864;
// A level whose streams hold more points than this is never used.
inline constexpr int64_t kWaterfallLevelPointLimit = 32768;
// The cap that caps nothing.
inline constexpr uint32_t kNoPointCap = std::numeric_limits<uint32_t>::max();

struct MeshCount
{
    int64_t sheetVertices = 0;
    int64_t ribbonVertices = 0;
    int64_t foamVertices = 0;
    int64_t backVertices = 0;
    int64_t sheetTriangles = 0;
    int64_t ribbonTriangles = 0;
    int64_t backTriangles = 0;
    int64_t foamTriangles = 0;
    int32_t merges = 0;
    int32_t tears = 0;
    // Every capped point became exactly one sheet vertex or one ribbon point.
    bool consistent = true;

    int64_t Vertices() const { return sheetVertices + ribbonVertices + foamVertices + backVertices; }
    int64_t Triangles() const { return sheetTriangles + ribbonTriangles + backTriangles + foamTriangles; }
    int64_t Indices() const { return 3 * Triangles(); }
};

// The quick estimate of a level's mesh with every stream capped at cap
// points: the vertex count, and the triangles in triangles when given.
int64_t EstimateWaterfallMesh(const WaterfallLevel& level, uint32_t cap, int64_t* triangles = nullptr);

// The mesh the engine builds for a level, counted exactly. merged and widths
// (one per stream, may be empty) receive each stream's merged flag and its
// ribbon width at its landing point (landing indices may be empty: the last
// point then). False when memory ran out.
bool CountWaterfallMesh(const WaterfallLevel& level, double spacing, uint32_t cap,
                        const WaterfallSampler& sampler, MeshCount& count, std::span<uint8_t> merged = {},
                        std::span<const int32_t> landingIndices = {}, std::span<float> widths = {});

struct WaterfallFit
{
    MeshCount count;
    int level = 0;
    double spacing = 2.0;
    uint32_t cap = kNoPointCap;
    bool cutShort = false;
};

// The finest level (and, failing that, the coarsest with the largest point
// cap) whose mesh fits vertices and indices. False when none does.
bool FitWaterfallLevel(const WaterfallSolution& solution, int64_t vertices, int64_t indices,
                       WaterfallFit& fit);

// Spends the track's budget on the solutions in list order: sets each one's
// spacing, counts and flags 2, 4, 8 and 16 (a solution with errors is left
// out and has those flags cleared). Returns the vertices used.
int64_t FitWaterfallsToBudget(std::span<WaterfallSolution> solutions);

// What the view and the pod checks do with a track's falls: solves each of
// the first min(count, 64) falls whose error bits (one per fall; missing ones
// count as 0) allow it, marks those with errors, and fits all of them to the
// budget. The sampler must stay valid as long as the solutions.
std::vector<WaterfallSolution> SolveWaterfallList(const CWaterfallList& list, const CLakeSet& lakes,
                                                  const WaterfallSampler& sampler,
                                                  std::span<const uint32_t> errorBits,
                                                  int64_t* totalVertices = nullptr);
