/*
 * Solves falls over simple grounds given as functions and checks the result against geometry that
 * can be worked out by hand. A crest in feet becomes an entry, a sampler answers ground and water
 * heights from a context, and SolveWaterfall fills a solution with streams, their lifted surfaces
 * and levels of fewer and fewer streams. Crest and water heights go in as half feet, crest points
 * and flow as sixteenths, and results come out in feet. The sampler keeps the address of its
 * context, so the context must outlive the solve.
 */
#include "water/WaterfallSolution.h"

#include "WaterfallTestSupport.h"
#include "water/LakeSet.h"
#include "water/WaterfallBudget.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A crest through points given in feet.
WaterfallEntry Crest(std::initializer_list<std::pair<double, double>> feet, int flow = 96)
{
    // Entry coordinates are whole sixteenths of a foot, so 99 ft is stored as 1584 and 24.5 ft as
    // exactly 392. A caller must pass no more points than the entry's array holds, since the index
    // runs on with the list.
    WaterfallEntry e;
    InitWaterfallEntry(e);
    int i = 0;
    for (const auto& [x, z] : feet)
        e.points[std::size_t(i++)] = {static_cast<int32_t>(std::lround(x * 16)),
                                      static_cast<int32_t>(std::lround(z * 16))};
    e.pointCount = static_cast<uint8_t>(feet.size());
    e.flowSpeed = flow;
    return e;
}

// A plateau at 100 ft up to z = 100 ft, then a floor at 20 ft; a crest at
// z = 99 along x from 60 to 60 - length, flowing towards +z over the edge.
struct Cliff
{
    TestContext context;
    // Holds the address of the context above, not a copy. A test may therefore change the context
    // after construction and the next solve sees it, but a copied Cliff would still sample the
    // original's context.
    WaterfallSampler sampler;

    explicit Cliff(int32_t mainWater = 0)
    {
        context.ground = [](double, double z) { return z < 100.0 ? 100.0 : 20.0; };
        context.waterLevel = mainWater;
        sampler = MakeSampler(context);
    }
};

WaterfallEntry CliffCrest(double length, int flow = 96)
{
    // The order of the points sets the flow: a crest running towards -x pours towards +z, so
    // swapping them would send the water back over the plateau.
    return Crest({{60.0, 99.0}, {60.0 - length, 99.0}}, flow);
}

WaterfallVector3d Position(const WaterfallLevel& level, int stream, int k)
{
    // A level's streams lie end to end in one array. For a stream that ends in water, k may equal
    // its recorded point count and then names the plunge point.
    return level.positions[std::size_t(level.starts[std::size_t(stream)]) + std::size_t(k)];
}

TEST(WaterfallSolutionTest, StreamsPerLevelFollowTheSpacing)
{
    const struct
    {
        double length;
        // Stream counts per level, finest first. They agree with ceil(length / spacing) + 1 for
        // spacings of 2, 3, 4, 6 and 8 ft: 10 ft gives 5 + 1 = 6 at 2 ft and 2 + 1 = 3 at 8 ft,
        // while 24.5 ft needs one stream more than 24 ft on each level.
        std::array<int, 5> streams;
    } cases[] = {
        {10.0, {6, 5, 4, 3, 3}},
        {1.0, {2, 2, 2, 2, 2}},
        {24.0, {13, 9, 7, 5, 4}},
        {24.5, {14, 10, 8, 6, 5}},
    };
    const Cliff cliff(60); // main water at 30 ft
    for (const auto& c : cases) {
        WaterfallSolution solution;
        SolveWaterfall(CliffCrest(c.length), 200, cliff.sampler, solution);
        EXPECT_FLOAT_EQ(solution.crestLength, float(c.length));
        EXPECT_EQ(solution.streamCount, c.streams[0]) << c.length;
        EXPECT_EQ(solution.streams.size(), std::size_t(c.streams[0]));
        for (int l = 0; l < kWaterfallLevelCount; ++l) {
            const WaterfallLevel& level = solution.levels[std::size_t(l)];
            EXPECT_EQ(level.streamCount, c.streams[std::size_t(l)]) << c.length << " level " << l;
            ASSERT_EQ(level.pointCounts.size(), std::size_t(level.streamCount));
            int64_t points = 0;
            for (int s = 0; s < level.streamCount; ++s) {
                EXPECT_EQ(level.starts[std::size_t(s)], points);
                points += level.pointCounts[std::size_t(s)];
            }
            EXPECT_EQ(level.TotalPoints(), points);
            EXPECT_EQ(level.airborne.size(), std::size_t(points));
        }
        // The last stream starts at the crest's end.
        const WaterfallStream& last = solution.streams.back();
        EXPECT_NEAR(last.points[0].x, 60.0 - c.length, 1e-4);
        EXPECT_NEAR(last.points[0].z, 99.0, 1e-4);
        EXPECT_FLOAT_EQ(last.points[0].y, 100.0f);
    }
}

TEST(WaterfallSolutionTest, SolvingIsDeterministic)
{
    const Cliff cliff(60);
    WaterfallSolution a;
    WaterfallSolution b;
    const WaterfallEntry crest = Crest({{60, 99}, {50, 99}, {40, 97}}, 160);
    SolveWaterfall(crest, 200, cliff.sampler, a);
    SolveWaterfall(crest, 200, cliff.sampler, b);
    ASSERT_GT(a.streamCount, 0);
    ASSERT_EQ(a.streamCount, b.streamCount);
    for (int s = 0; s < a.streamCount; ++s) {
        const WaterfallStream& sa = a.streams[std::size_t(s)];
        const WaterfallStream& sb = b.streams[std::size_t(s)];
        ASSERT_EQ(sa.pointCount, sb.pointCount);
        // Comparing bytes is stricter than comparing floats: even 0.0 against -0.0 would fail, so
        // two solves of the same input must agree to the last bit.
        EXPECT_EQ(
            std::memcmp(sa.points.data(), sb.points.data(), sa.points.size() * sizeof(WaterfallVector3f)), 0);
        EXPECT_EQ(
            std::memcmp(sa.surface.data(), sb.surface.data(), sa.surface.size() * sizeof(WaterfallVector3f)),
            0);
    }
    for (int l = 0; l < kWaterfallLevelCount; ++l) {
        const auto& pa = a.levels[std::size_t(l)].positions;
        const auto& pb = b.levels[std::size_t(l)].positions;
        ASSERT_EQ(pa.size(), pb.size());
        EXPECT_EQ(std::memcmp(pa.data(), pb.data(), pa.size() * sizeof(WaterfallVector3d)), 0);
    }
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    EXPECT_EQ(a.triangleCount, b.triangleCount);
}

TEST(WaterfallSolutionTest, WaterThatReachesWaterPlungesBelowIt)
{
    const Cliff cliff(60); // water at 30 ft over the 20-ft floor
    WaterfallSolution solution;
    SolveWaterfall(CliffCrest(10), 200, cliff.sampler, solution);
    ASSERT_EQ(solution.streamCount, 6);
    EXPECT_EQ(solution.flags & kWaterfallWarnDryLanding, 0u);
    const WaterfallLevel& level = solution.levels[0];
    for (int s = 0; s < solution.streamCount; ++s) {
        const WaterfallStream& stream = solution.streams[std::size_t(s)];
        EXPECT_EQ(stream.end, kStreamInWater);
        EXPECT_EQ(stream.landingIndex, -1);
        const WaterfallVector3f& last = stream.points.back();
        EXPECT_FLOAT_EQ(last.y, 30.0f);
        EXPECT_GT(last.z, 100.0f);
        // The plunge point follows the steep fall 4 ft on below the surface.
        ASSERT_EQ(level.pointCounts[std::size_t(s)], stream.pointCount + 1);
        ASSERT_EQ(stream.surface.size(), std::size_t(stream.pointCount) + 1);
        const WaterfallVector3d plunge = Position(level, s, stream.pointCount);
        // The point before the surface crossing gives the slope of the last stretch. If that
        // stretch fell 2 ft while moving 0.5 ft in z, the 4 ft plunge would carry on by -4 / -2 *
        // 0.5 = 1 ft.
        const WaterfallVector3d before = Position(level, s, stream.pointCount - 2);
        EXPECT_DOUBLE_EQ(plunge.y, 26.0);
        const double dy = double(last.y) - before.y;
        ASSERT_LT(dy, 0.0);
        EXPECT_NEAR(plunge.z - last.z, -4.0 / dy * (double(last.z) - before.z), 1e-3);
        EXPECT_EQ(level.ends[std::size_t(s)], kStreamInWater);
    }
    // The start takes the flag of the water right after it: sliding on the plateau.
    EXPECT_EQ(level.airborne[0], level.airborne[1]);
}

TEST(WaterfallSolutionTest, OnlyOtherWaterStopsTheStream)
{
    // Lake 1 covers the tiles z >= 3 (from 96 ft) at 30 ft; lake 2 the same
    // tiles in another set. A fall on lake 1 does not stop in its own lake.
    const auto lakeSet = [](int number) {
        CLakeSet lakes;
        for (int i = 0; i < number; ++i) {
            LakeEntry lake;
            lake.waterHeight = 60;
            lake.seedCount = 1;
            lakes.AddLake(lake);
        }
        std::vector<uint8_t> map(256 * 256, 0);
        for (int z = 3; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                map[std::size_t(z) * 256 + x] = static_cast<uint8_t>(number);
        lakes.SetStoredMap(map);
        lakes.ApplyStoredMap();
        return lakes;
    };
    const CLakeSet ownLake = lakeSet(1);
    const CLakeSet otherLake = lakeSet(2);
    const struct
    {
        const CLakeSet* lakes;
        uint8_t fallLake;
        bool stopsInLake;
    } cases[] = {{&ownLake, 1, false}, {&otherLake, 1, true}, {&ownLake, 0, true}};
    for (const auto& c : cases) {
        Cliff cliff;
        cliff.context.lakes = c.lakes;
        WaterfallEntry crest = CliffCrest(4);
        // Lake 0 marks a spring, which has no lake of its own, so even lake 1 stops it. The fall
        // on lake 1 passes through that lake's surface at 30 ft and goes on to the floor at 20 ft.
        crest.lake = c.fallLake;
        WaterfallSolution solution;
        SolveWaterfall(crest, 200, cliff.sampler, solution);
        ASSERT_EQ(solution.streamCount, 3);
        for (const WaterfallStream& stream : solution.streams) {
            if (c.stopsInLake) {
                EXPECT_EQ(stream.end, kStreamInWater);
                EXPECT_FLOAT_EQ(stream.points.back().y, 30.0f);
            } else {
                EXPECT_NE(stream.end, kStreamInWater);
                EXPECT_LT(stream.points.back().y, 21.0f);
            }
        }
        EXPECT_EQ((solution.flags & kWaterfallWarnDryLanding) != 0, !c.stopsInLake);
    }
}

TEST(WaterfallSolutionTest, DryLandingsSettleAndAreCutShort)
{
    const Cliff cliff; // no water: every stream lands on the floor
    WaterfallSolution solution;
    SolveWaterfall(CliffCrest(6, 640), 200, cliff.sampler, solution); // 40 ft/s
    ASSERT_EQ(solution.streamCount, 4);
    EXPECT_NE(solution.flags & kWaterfallWarnDryLanding, 0u);
    for (const WaterfallStream& stream : solution.streams) {
        EXPECT_EQ(stream.end, kStreamAtRest);
        ASSERT_GE(stream.pointCount, 3);
        EXPECT_EQ(stream.surface.size(), std::size_t(stream.pointCount));
        // The water strikes the floor once, hard: that is its landing.
        ASSERT_GT(stream.landingIndex, 0);
        // A landing is recorded 0.3 ft above the ground, here at 20.3 ft over the 20 ft floor. The
        // point before it must still be more than 1 ft up, which shows a fall rather than a slide.
        EXPECT_NEAR(stream.points[std::size_t(stream.landingIndex)].y, 20.3f, 1e-3);
        EXPECT_GT(stream.points[std::size_t(stream.landingIndex) - 1].y, 21.0f);
        // Cut 8 ft (of recorded distance) past where it first came within 1 ft of its final height.
        const float finalHeight = stream.points.back().y;
        int rest = 0;
        while (std::abs(stream.points[std::size_t(rest)].y - finalHeight) > 1.0f)
            ++rest;
        double run = 0.0;
        double beforeLast = 0.0;
        for (int k = rest + 1; k < stream.pointCount; ++k) {
            const auto& a = stream.points[std::size_t(k) - 1];
            const auto& b = stream.points[std::size_t(k)];
            // After the loop this is the run up to the last point but one. Steps of 2.1 ft would
            // give 6.3 here and 8.4 in run: the point that first passes 8 ft is kept and nothing
            // after it.
            beforeLast = run;
            run += std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) +
                             double(b.z - a.z) * (b.z - a.z));
        }
        EXPECT_GT(run, 8.0 - 1e-3);
        EXPECT_LE(beforeLast, 8.0 + 1e-3);
        // The path travelled goes on past the cut.
        EXPECT_GT(stream.pathLength, run);
    }
}

TEST(WaterfallSolutionTest, BaseThicknessOfTheSheet)
{
    const struct
    {
        int flow; // 1/16 ft/s
        // Base thickness in feet. The values fit v * v / 32 with a cap of 2: 96 is 6 ft/s and 36 /
        // 32 = 1.125, 128 is 8 ft/s and 64 / 32 = 2, and 20 ft/s stays at 2.
        double base;
    } cases[] = {{96, 1.125}, {112, 1.53125}, {128, 2.0}, {320, 2.0}};
    for (const auto& c : cases) {
        // A middle stream falling freely: its lift is the airborne thickness.
        const Cliff cliff(60);
        WaterfallSolution solution;
        SolveWaterfall(CliffCrest(8, c.flow), 200, cliff.sampler, solution);
        ASSERT_EQ(solution.streamCount, 5);
        const WaterfallLevel& level = solution.levels[0];
        const WaterfallStream& middle = solution.streams[2];
        int checked = 0;
        double distance = 0.0;
        for (int k = 1; k < middle.pointCount; ++k) {
            const WaterfallVector3d p = Position(level, 2, k);
            const WaterfallVector3d q = Position(level, 2, k - 1);
            distance +=
                std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
            // The distance is summed before this test so that skipped points still count. Points
            // on the ground, within 1 ft of the start or within 3 ft of the end of the path are
            // left out, because the plain formula below is checked just for the free fall between
            // them.
            if (!level.airborne[std::size_t(level.starts[2] + k)] || distance < 1.0 ||
                middle.pathLength - distance < 3.0)
                continue;
            const WaterfallVector3f& s = middle.surface[std::size_t(k)];
            const double lift =
                std::sqrt((s.x - p.x) * (s.x - p.x) + (s.y - p.y) * (s.y - p.y) + (s.z - p.z) * (s.z - p.z));
            // The sheet thickens as it drops from the crest at 100 ft: at y = 50 ft and a base of
            // 1.125 it is (1 + 50 / 25) * 1.125 = 3.375 ft. At the water, with a base of 2, it
            // comes to 3.8 * 2 = 7.6 ft, still under the cap of 8.
            const double expected = std::clamp((1.0 + std::max(100.0 - p.y, 0.0) / 25.0) * c.base, 0.05, 8.0);
            EXPECT_NEAR(lift, expected, 1e-3) << c.flow << " point " << k;
            ++checked;
        }
        EXPECT_GT(checked, 0) << c.flow;
        // The crest's end streams have no thickness at all.
        for (int s : {0, 4})
            for (int k = 0; k < solution.streams[std::size_t(s)].pointCount; ++k) {
                const WaterfallVector3d p = Position(level, s, k);
                EXPECT_FLOAT_EQ(solution.streams[std::size_t(s)].surface[std::size_t(k)].y, float(p.y));
            }
    }
}

TEST(WaterfallSolutionTest, TwoStreamsHaveNoThickness)
{
    const Cliff cliff(60);
    WaterfallSolution solution;
    SolveWaterfall(CliffCrest(2), 200, cliff.sampler, solution);
    // Both streams are ends of the crest and there is none between them to carry thickness, so the
    // surface must match the points exactly, not just nearly.
    ASSERT_EQ(solution.streamCount, 2);
    for (int s = 0; s < 2; ++s) {
        const WaterfallStream& stream = solution.streams[std::size_t(s)];
        for (int k = 0; k < stream.pointCount; ++k) {
            EXPECT_EQ(stream.surface[std::size_t(k)].x, stream.points[std::size_t(k)].x);
            EXPECT_EQ(stream.surface[std::size_t(k)].y, stream.points[std::size_t(k)].y);
            EXPECT_EQ(stream.surface[std::size_t(k)].z, stream.points[std::size_t(k)].z);
        }
    }
}

TEST(WaterfallSolutionTest, NothingToSolve)
{
    const Cliff cliff(60);
    WaterfallSolution solution;
    // A full solution goes in first, so the next solve has to clear the old streams, levels and
    // flags rather than just return early.
    SolveWaterfall(CliffCrest(10), 200, cliff.sampler, solution);
    ASSERT_GT(solution.streamCount, 0);

    // One point, a crest of no length, or no ground: an empty solution.
    WaterfallEntry one = CliffCrest(10);
    one.pointCount = 1;
    WaterfallEntry none = Crest({{60, 99}, {60, 99}});
    for (WaterfallEntry* e : {&one, &none}) {
        SolveWaterfall(*e, 200, cliff.sampler, solution);
        EXPECT_EQ(solution.streamCount, 0);
        EXPECT_TRUE(solution.streams.empty());
        for (const WaterfallLevel& level : solution.levels)
            EXPECT_EQ(level.streamCount, 0);
        EXPECT_EQ(solution.flags, 0u);
    }
    SolveWaterfall(CliffCrest(10), 200, WaterfallSampler{}, solution);
    EXPECT_EQ(solution.streamCount, 0);

    FreeWaterfallSolution(&solution);
    EXPECT_EQ(solution.spacing, 0.0f);
    FreeWaterfallSolution(nullptr);
}

TEST(WaterfallSolutionTest, StreamsOnTheGroundTakeEveryStepOfTheSlope)
{
    // A gentle ramp falling 1 ft in 10 towards +z: the water slides on it
    // (never airborne after the start) until it reaches the main water.
    TestContext context;
    // The max keeps the ground level behind the crest. The ramp itself falls to the water's 90 ft
    // at z = 199, where 100 * 0.1 = 10 ft have been lost.
    context.ground = [](double, double z) { return 100.0 - std::max(z - 99.0, 0.0) * 0.1; };
    context.waterLevel = 180; // 90 ft
    const WaterfallSampler sampler = MakeSampler(context);
    WaterfallSolution solution;
    SolveWaterfall(CliffCrest(4, 160), 200, sampler, solution);
    ASSERT_EQ(solution.streamCount, 3);
    const WaterfallLevel& level = solution.levels[0];
    for (int s = 0; s < 3; ++s) {
        const WaterfallStream& stream = solution.streams[std::size_t(s)];
        EXPECT_EQ(stream.end, kStreamInWater);
        for (int k = 1; k < stream.pointCount; ++k) {
            EXPECT_EQ(level.airborne[std::size_t(level.starts[std::size_t(s)] + k)], 0) << k;
            const auto& p = stream.points[std::size_t(k)];
            EXPECT_GE(p.y, context.ground(p.x, p.z) + 0.3 - 1e-3);
        }
        // Recorded every 2 ft of travel (the first step lifts the water onto the ground).
        for (int k = 2; k + 1 < stream.pointCount; ++k) {
            // The last stretch is left out too, since it ends at the water wherever that is met
            // and may be shorter than 2 ft.
            const auto& a = stream.points[std::size_t(k) - 1];
            const auto& b = stream.points[std::size_t(k)];
            const double d = std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) +
                                       double(b.z - a.z) * (b.z - a.z));
            EXPECT_GE(d, 2.0 - 1e-3);
            EXPECT_LT(d, 2.5);
        }
    }
}

} // namespace
