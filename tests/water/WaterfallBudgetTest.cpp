#include "water/WaterfallBudget.h"

#include "WaterfallTestSupport.h"
#include "water/LakeSet.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A level from explicit streams.
WaterfallLevel MakeLevel(const std::vector<std::vector<WaterfallVector3d>>& streams,
                         const std::vector<uint8_t>& ends, bool airborne)
{
    WaterfallLevel level;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        level.starts.push_back(static_cast<int32_t>(level.positions.size()));
        level.pointCounts.push_back(static_cast<int32_t>(streams[s].size()));
        level.ends.push_back(ends[s]);
        for (const auto& p : streams[s]) {
            level.positions.push_back(p);
            level.airborne.push_back(airborne ? 1 : 0);
        }
        ++level.streamCount;
    }
    level.scratch.assign(level.positions.size(), 0);
    return level;
}

// n parallel streams `apart` ft apart in x, each of m points 1 ft apart in z.
WaterfallLevel Grid(int n, int m, bool airborne, std::vector<uint8_t> ends, double apart = 2.0)
{
    std::vector<std::vector<WaterfallVector3d>> streams(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s)
        for (int k = 0; k < m; ++k)
            streams[std::size_t(s)].push_back({s * apart, 1.0, double(k)});
    if (ends.size() == 1)
        ends.assign(std::size_t(n), ends[0]);
    return MakeLevel(streams, ends, airborne);
}

TEST(WaterfallBudgetTest, EstimateAndExactCountOfRegularSheets)
{
    const uint8_t water = kStreamInWater;
    const uint8_t rest = kStreamAtRest;
    const struct
    {
        const char* what;
        int streams;
        int points;
        uint32_t cap;
        bool airborne;
        std::vector<uint8_t> ends;
        int64_t vertices;
        int64_t triangles;
    } cases[] = {
        {"two streams: no back layer, one foam run", 2, 3, kNoPointCap, true, {water}, 6 + 6, 4 + 4},
        {"sheet on the ground", 3, 3, kNoPointCap, false, {rest}, 9, 8},
        {"sheet in the air has a back layer", 3, 3, kNoPointCap, true, {rest}, 18, 16},
        {"a run of one stream makes no foam", 3, 3, kNoPointCap, false, {rest, water, rest}, 9, 8},
        {"three streams in water", 3, 3, kNoPointCap, false, {water}, 9 + 9, 8 + 8},
        {"capped streams make no foam", 3, 5, 3, false, {water}, 9, 8},
        {"cap above the streams", 3, 5, 9, false, {water}, 15 + 9, 16 + 8},
        {"foam runs break at a dry stream",
         5,
         2,
         kNoPointCap,
         false,
         {water, water, rest, water, water},
         10 + 12,
         8 + 8},
    };
    TestContext flat;
    flat.ground = [](double, double) { return 0.0; };
    const WaterfallSampler sampler = MakeSampler(flat);
    for (const auto& c : cases) {
        const WaterfallLevel level = Grid(c.streams, c.points, c.airborne, c.ends);
        int64_t triangles = -1;
        EXPECT_EQ(EstimateWaterfallMesh(level, c.cap, &triangles), c.vertices) << c.what;
        EXPECT_EQ(triangles, c.triangles) << c.what;
        // No merges and no tears in a regular sheet: the exact count agrees.
        MeshCount exact;
        ASSERT_TRUE(CountWaterfallMesh(level, 2.0, c.cap, sampler, exact)) << c.what;
        EXPECT_EQ(exact.Vertices(), c.vertices) << c.what;
        EXPECT_EQ(exact.Triangles(), c.triangles) << c.what;
        EXPECT_EQ(exact.Indices(), 3 * c.triangles) << c.what;
        EXPECT_EQ(exact.merges, 0) << c.what;
        EXPECT_EQ(exact.tears, 0) << c.what;
        EXPECT_EQ(exact.ribbonVertices, 0) << c.what;
        EXPECT_TRUE(exact.consistent) << c.what;
    }
}

TEST(WaterfallBudgetTest, UnevenStreamsFanFromTheShorter)
{
    const WaterfallLevel level =
        MakeLevel({{{0, 1, 0}, {0, 1, 1}}, {{2, 1, 0}, {2, 1, 1}, {2, 1, 2}, {2, 1, 3}}}, {1, 1}, false);
    int64_t triangles = 0;
    EXPECT_EQ(EstimateWaterfallMesh(level, kNoPointCap, &triangles), 6);
    EXPECT_EQ(triangles, 4);
}

TEST(WaterfallBudgetTest, StitchesAcrossLongGapsTear)
{
    // Stream 0 ends after 2 points; stream 1 goes on for 12. The fan from
    // stream 0's end tears where it would reach more than 6 ft (3 x spacing),
    // unless the water reaches a lake in full.
    std::vector<std::vector<WaterfallVector3d>> streams(2);
    for (int k = 0; k < 2; ++k)
        streams[0].push_back({0, 1, double(k)});
    for (int k = 0; k < 12; ++k)
        streams[1].push_back({2, 1, double(k)});
    TestContext flat;
    flat.ground = [](double, double) { return 0.0; };
    const WaterfallSampler sampler = MakeSampler(flat);

    MeshCount dry;
    ASSERT_TRUE(CountWaterfallMesh(MakeLevel(streams, {kStreamAtRest, kStreamAtRest}, false), 2.0,
                                   kNoPointCap, sampler, dry));
    EXPECT_EQ(dry.tears, 5);
    EXPECT_EQ(dry.sheetTriangles, 7);
    EXPECT_EQ(dry.sheetVertices, 9);
    EXPECT_EQ(dry.ribbonVertices, 10); // the 5 points the sheet left out
    EXPECT_EQ(dry.ribbonTriangles, 8);
    EXPECT_EQ(dry.backVertices, 0);
    EXPECT_TRUE(dry.consistent);

    MeshCount wet;
    ASSERT_TRUE(CountWaterfallMesh(MakeLevel(streams, {kStreamInWater, kStreamInWater}, false), 2.0,
                                   kNoPointCap, sampler, wet));
    EXPECT_EQ(wet.tears, 0);
    EXPECT_EQ(wet.sheetTriangles, 12);
    EXPECT_EQ(wet.ribbonVertices, 0);

    // Streams 20 ft apart stitch over flat ground, but not across a ridge
    // more than 8 ft above them.
    const WaterfallLevel apart = Grid(2, 6, false, {kStreamAtRest}, 20.0);
    MeshCount open;
    ASSERT_TRUE(CountWaterfallMesh(apart, 2.0, kNoPointCap, sampler, open));
    EXPECT_EQ(open.tears, 0);
    EXPECT_EQ(open.sheetTriangles, 10);
    TestContext ridge;
    ridge.ground = [](double x, double) { return x > 8.0 && x < 12.0 ? 9.5 : 0.0; };
    MeshCount torn;
    ASSERT_TRUE(CountWaterfallMesh(apart, 2.0, kNoPointCap, MakeSampler(ridge), torn));
    EXPECT_EQ(torn.tears, 10);
    EXPECT_EQ(torn.sheetTriangles, 0);
    EXPECT_EQ(torn.sheetVertices, 0);
    EXPECT_EQ(torn.ribbonVertices, 24);
    EXPECT_EQ(torn.ribbonTriangles, 20); // 5 quads along each thread, too far apart to join
    TestContext low;
    low.ground = [](double x, double) { return x > 8.0 && x < 12.0 ? 8.5 : 0.0; };
    MeshCount lowRidge;
    ASSERT_TRUE(CountWaterfallMesh(apart, 2.0, kNoPointCap, MakeSampler(low), lowRidge));
    EXPECT_EQ(lowRidge.tears, 0);
}

TEST(WaterfallBudgetTest, ConvergingStreamsMergeIntoThreads)
{
    // Stream 1 closes in on stream 0 and then runs 1 ft beside it, within a
    // quarter of the 8-ft spacing: it merges (on a tie the higher index
    // gives way) and stream 0, now alone, is a thread that carries both.
    std::vector<std::vector<WaterfallVector3d>> streams(2);
    for (int k = 0; k < 20; ++k) {
        streams[0].push_back({0, 1, double(k)});
        streams[1].push_back({std::max(8.0 - k, 1.0), 1, double(k)});
    }
    const WaterfallLevel level = MakeLevel(streams, {kStreamAtRest, kStreamAtRest}, true);
    TestContext flat;
    flat.ground = [](double, double) { return 0.0; };
    MeshCount count;
    std::vector<uint8_t> merged(2, 9);
    std::vector<float> widths(2, -1.0f);
    ASSERT_TRUE(CountWaterfallMesh(level, 8.0, kNoPointCap, MakeSampler(flat), count, merged, {}, widths));
    EXPECT_EQ(count.merges, 1);
    EXPECT_EQ(merged, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(count.sheetTriangles, 0);
    EXPECT_EQ(count.sheetVertices, 0);
    // Stream 1 stops at row 6, where its path comes within 2 ft of stream 0's.
    EXPECT_EQ(count.ribbonVertices, 2 * (20 + 7));
    EXPECT_GE(count.ribbonTriangles, 2 * (19 + 6));
    EXPECT_EQ(count.backVertices, 0); // two streams: no back layer
    // Widths at the last points: min(w x 8, max(2, 0.35 x w x 8)).
    EXPECT_FLOAT_EQ(widths[0], 5.6f); // weight 2
    EXPECT_FLOAT_EQ(widths[1], 2.8f); // weight 1
    EXPECT_TRUE(count.consistent);
}

TEST(WaterfallBudgetTest, LevelsThatDoNotHoldTheirPointsAreNotRead)
{
    WaterfallLevel level = Grid(3, 3, false, {kStreamAtRest});
    level.pointCounts[2] = 4; // one point past the arrays
    MeshCount count;
    count.merges = 7;
    EXPECT_FALSE(CountWaterfallMesh(level, 2.0, kNoPointCap, WaterfallSampler{}, count));
    EXPECT_EQ(count.merges, 0);
    EXPECT_EQ(EstimateWaterfallMesh(level, kNoPointCap), 0);
    level = Grid(3, 3, false, {kStreamAtRest});
    level.streamCount = 4; // more streams than starts
    EXPECT_FALSE(CountWaterfallMesh(level, 2.0, kNoPointCap, WaterfallSampler{}, count));
    WaterfallFit fit;
    WaterfallSolution solution;
    solution.levels[0] = level;
    EXPECT_FALSE(FitWaterfallLevel(solution, kWaterfallVertexLimit, kTrackWaterfallIndexLimit, fit));
}

// A solution whose levels are given; the others stay empty.
WaterfallSolution Synthetic(std::initializer_list<std::pair<int, WaterfallLevel>> levels)
{
    WaterfallSolution solution;
    for (const auto& [l, level] : levels)
        solution.levels[std::size_t(l)] = level;
    solution.streamCount = solution.levels[0].streamCount;
    solution.spacing = 2.0f;
    return solution;
}

TEST(WaterfallBudgetTest, FallsAreServedInListOrder)
{
    // Each fall: 64 streams of 500 points (32,000 vertices, 62,874 triangles).
    const WaterfallLevel big = Grid(64, 500, false, {kStreamAtRest});
    std::vector<WaterfallSolution> solutions;
    for (int i = 0; i < 11; ++i)
        solutions.push_back(Synthetic({{0, big}}));
    solutions[10].hasErrors = 1;
    solutions[10].flags = 2 | 4 | 8 | 16;
    EXPECT_EQ(FitWaterfallsToBudget(solutions), 262144);
    const uint32_t dry = kWaterfallWarnDryLanding;
    const struct
    {
        uint32_t flags;
        int32_t vertices;
        int32_t cap;
    } expected[] = {
        {dry, 32000, 0},
        {dry, 32000, 0},
        {dry, 32000, 0},
        {dry, 32000, 0},
        {dry, 32000, 0},
        {dry, 32000, 0},
        {dry, 32000, 0},
        {dry, 32000, 0},
        {dry | kWaterfallWarnCutShort, 6144, 96}, // the last 6,144 vertices of the track
        {kWaterfallWarnOverBudget, 32000, 0},     // not drawn; counted as if alone
        {0, 0, 0},                                // errors: left out
    };
    for (std::size_t i = 0; i < solutions.size(); ++i) {
        EXPECT_EQ(solutions[i].flags, expected[i].flags) << i;
        EXPECT_EQ(solutions[i].vertexCount, expected[i].vertices) << i;
        EXPECT_EQ(solutions[i].pointCap, expected[i].cap) << i;
    }
    EXPECT_EQ(solutions[0].triangleCount, 62874);
}

TEST(WaterfallBudgetTest, LevelChoice)
{
    // Level 0 with 40,000 points is never used, even with budget to spare.
    std::vector<WaterfallSolution> coarser{Synthetic(
        {{0, Grid(80, 500, false, {kStreamInWater})}, {1, Grid(54, 300, false, {kStreamInWater})}})};
    EXPECT_EQ(FitWaterfallsToBudget(coarser), 54 * 300 + 54 * 3);
    EXPECT_EQ(coarser[0].flags, uint32_t(kWaterfallWarnCoarser));
    EXPECT_EQ(coarser[0].spacing, 3.0f);

    // Nowhere fits uncapped: the coarsest level, cut to 512 points a stream.
    std::vector<WaterfallSolution> capped{Synthetic({{4, Grid(64, 600, false, {kStreamAtRest}, 8.0)}})};
    EXPECT_EQ(FitWaterfallsToBudget(capped), 64 * 512);
    EXPECT_EQ(capped[0].flags,
              uint32_t(kWaterfallWarnCoarser | kWaterfallWarnCutShort | kWaterfallWarnDryLanding));
    EXPECT_EQ(capped[0].spacing, 8.0f);
    EXPECT_EQ(capped[0].pointCap, 512);

    // A fall with errors spends nothing; one without streams stays empty.
    std::vector<WaterfallSolution> mixed{Synthetic({{0, Grid(64, 500, false, {kStreamAtRest})}}),
                                         Synthetic({}),
                                         Synthetic({{0, Grid(3, 3, false, {kStreamInWater})}})};
    mixed[0].hasErrors = 1;
    mixed[1].flags = kWaterfallWarnOverBudget;
    EXPECT_EQ(FitWaterfallsToBudget(mixed), 18);
    EXPECT_EQ(mixed[0].flags, 0u);
    EXPECT_EQ(mixed[1].flags, 0u);
    EXPECT_EQ(mixed[1].vertexCount, 0);
    EXPECT_EQ(mixed[2].flags, 0u);
    EXPECT_EQ(mixed[2].vertexCount, 18);

    // The chosen level's own ends decide the dry-landing flag.
    std::vector<WaterfallSolution> dry{
        Synthetic({{0, Grid(80, 500, false, {kStreamInWater})}, {1, Grid(54, 300, false, {kStreamAtRest})}})};
    FitWaterfallsToBudget(dry);
    EXPECT_EQ(dry[0].flags, uint32_t(kWaterfallWarnCoarser | kWaterfallWarnDryLanding));
}

TEST(WaterfallBudgetTest, SolvingAListSkipsFallsWithErrors)
{
    TestContext cliff;
    cliff.ground = [](double, double z) { return z < 100.0 ? 100.0 : 20.0; };
    cliff.waterLevel = 60;
    const WaterfallSampler sampler = MakeSampler(cliff);
    CWaterfallList list;
    for (int i = 0; i < 3; ++i) {
        WaterfallEntry e;
        InitWaterfallEntry(e);
        e.crestHeight = 200;
        e.pointCount = 2;
        e.points[0] = {(60 + 20 * i) * 16, 99 * 16};
        e.points[1] = {(50 + 20 * i) * 16, 99 * 16};
        list.Add(e);
    }
    const std::vector<uint32_t> errors{0, kWaterfallErrorPoints, kWaterfallErrorLakeEdge};
    int64_t total = -1;
    const std::vector<WaterfallSolution> solutions =
        SolveWaterfallList(list, CLakeSet(), sampler, errors, &total);
    ASSERT_EQ(solutions.size(), 3u);
    EXPECT_EQ(solutions[0].streamCount, 6);
    EXPECT_EQ(solutions[0].hasErrors, 0);
    EXPECT_GT(solutions[0].vertexCount, 0);
    EXPECT_EQ(total, solutions[0].vertexCount);
    EXPECT_EQ(solutions[1].streamCount, 0); // not solved
    EXPECT_EQ(solutions[1].hasErrors, 1);
    EXPECT_EQ(solutions[2].streamCount, 6); // solved and shown, but outside the budget
    EXPECT_EQ(solutions[2].hasErrors, 1);
    EXPECT_EQ(solutions[2].flags, 0u);
}

} // namespace
