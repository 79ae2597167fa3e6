/*
 * Checks how waterfall streams become mist boxes and then fog volumes. The helpers supply terrain,
 * a crest entry and ready-made streams, so that sizes can be worked out by hand; the last test
 * runs the solver instead. ComputeWaterfallMists groups the landings and sizes the mists,
 * MakeWaterfallMistVolumes gives density and weather, and the list functions count mists per fall
 * and find those left without a fog slot. Crest heights and water levels are in half feet, crest
 * points in sixteenths of a foot, streams and mists in feet.
 */
#include "water/WaterfallMist.h"

#include "WaterfallTestSupport.h"
#include "track/Units.h"
#include "water/LakeSet.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Ground given as a function; water everywhere at mainWater x 0.5 ft when above 0.
struct Terrain
{
    // The sampler points at this member, so a copied Terrain would still read the first one's
    // context. Build it in place.
    TestContext context;
    WaterfallSampler sampler;

    explicit Terrain(std::function<double(double, double)> ground, int32_t mainWater = 0)
    {
        context.ground = std::move(ground);
        context.waterLevel = mainWater;
        sampler.ground = TestGroundHeight;
        sampler.water = WaterfallWaterHeight;
        sampler.context = &context;
        sampler.worldCells = 256;
    }
};

double Flat(double, double)
{
    return 0.0;
}

// A spring whose crest runs along -x at z = 0, flowing towards +z.
WaterfallEntry Spring(int32_t crestHeight = 200)
{
    WaterfallEntry e;
    InitWaterfallEntry(e);
    e.crestHeight = crestHeight;
    e.pointCount = 2;
    // From x = 100 ft to x = 90 ft. The 10-ft length matches Solution's default crestLength, and
    // the direction checks rely on this order.
    e.points[0] = {100 * 16, 0};
    e.points[1] = {90 * 16, 0};
    return e;
}

// A stream from the crest at x, falling to land at (x, landingY, 10) and, on
// dry ground, sliding on to z = 14.
WaterfallStream Stream(double x, uint8_t end, double landingY = 0.3)
{
    WaterfallStream s;
    s.points = {{float(x), 100.0f, 0.0f}, {float(x), 50.0f, 5.0f}, {float(x), float(landingY), 10.0f}};
    // In water the landing is the last point. On dry ground a fourth point follows, so
    // landingIndex must say that point 2 is where the stream came down.
    if (end != kStreamInWater) {
        s.points.push_back({float(x), float(landingY), 14.0f});
        s.landingIndex = 2;
    }
    s.pointCount = static_cast<int32_t>(s.points.size());
    s.end = end;
    return s;
}

WaterfallSolution Solution(std::vector<WaterfallStream> streams, float crestLength = 10.0f)
{
    WaterfallSolution solution;
    solution.streams = std::move(streams);
    // Counted from the member, since the parameter has been moved from.
    solution.streamCount = static_cast<int32_t>(solution.streams.size());
    solution.crestLength = crestLength;
    solution.spacing = 2.0f;
    return solution;
}

// Landings in groups separated by 10-ft walls: group sizes 1, 2, 1, 3, 2.
struct FiveGroups
{
    // Walls within half a foot of x = 5, 15, 25 and 38 split the landings into {0}, {10, 12},
    // {20}, {30, 32, 34} and {42, 44}.
    Terrain terrain{[](double x, double) {
        for (double wall : {5.0, 15.0, 25.0, 38.0})
            if (std::abs(x - wall) < 0.5)
                return 10.0;
        return 0.0;
    }};
    WaterfallSolution solution =
        Solution({Stream(0, kStreamAtRest), Stream(10, kStreamAtRest), Stream(12, kStreamAtRest),
                  Stream(20, kStreamAtRest), Stream(30, kStreamAtRest), Stream(32, kStreamAtRest),
                  Stream(34, kStreamAtRest), Stream(42, kStreamAtRest), Stream(44, kStreamAtRest)});
};

TEST(WaterfallMistTest, TheFourLargestGroupsRaiseMist)
{
    const FiveGroups five;
    std::array<WaterfallMist, kMaxWaterfallMists> mists;
    std::array<int, kMaxWaterfallMists> streams{};
    EXPECT_EQ(
        ComputeWaterfallMists(Spring(), 200, five.solution, five.terrain.sampler, mists, nullptr, &streams),
        4);
    // The two groups of one tie: the earlier stays. Crest order is kept.
    EXPECT_EQ(streams, (std::array<int, 4>{1, 2, 3, 2}));
    // The flow runs along +z, so the across axis is -x.
    EXPECT_FLOAT_EQ(mists[0].directionX, 0.0f);
    EXPECT_FLOAT_EQ(mists[0].directionZ, 1.0f);
    // Landings at 30, 32 and 34; sorted by size they would be at index 0.
    EXPECT_FLOAT_EQ(mists[2].centreX, 32.0f);
}

TEST(WaterfallMistTest, RidgesBetweenDryLandingsSplitTheMist)
{
    const struct
    {
        double ridge;
        int mists;
    } cases[] = {{3.0, 2}, {1.0, 1}, {2.3, 1}};
    // Landings lie at 0.3 ft, so the ridges stand 2.7, 0.7 and 2.0 ft above them. About 2 ft still
    // leaves one mist.
    for (const auto& c : cases) {
        const double ridge = c.ridge;
        const Terrain terrain([ridge](double x, double) { return std::abs(x - 5.0) < 1.0 ? ridge : 0.0; });
        const WaterfallSolution solution = Solution({Stream(0, kStreamAtRest), Stream(10, kStreamAtRest)});
        std::array<WaterfallMist, kMaxWaterfallMists> mists;
        EXPECT_EQ(ComputeWaterfallMists(Spring(), 200, solution, terrain.sampler, mists), c.mists) << c.ridge;
    }
}

TEST(WaterfallMistTest, OnlyStreamsInWaterMakeMistWhenAnyReachIt)
{
    const Terrain terrain(Flat, 60); // water at 30 ft everywhere
    WaterfallSolution solution =
        Solution({Stream(0, kStreamInWater, 30), Stream(2, kStreamInWater, 30), Stream(4, kStreamInWater, 30),
                  Stream(6, kStreamAtRest), Stream(8, kStreamAtRest)});
    std::array<WaterfallMist, kMaxWaterfallMists> mists;
    std::array<float, kMaxWaterfallMists> drops{};
    std::array<int, kMaxWaterfallMists> streams{};
    ASSERT_EQ(ComputeWaterfallMists(Spring(), 200, solution, terrain.sampler, mists, &drops, &streams), 1);
    EXPECT_EQ(streams[0], 3);
    // The crest at 100 ft less the water at 30 ft. From this 70 ft come the depth, 0.6 x 70 = 42,
    // and the height, 0.7 x 70 = 49.
    EXPECT_FLOAT_EQ(drops[0], 70.0f);
    EXPECT_FLOAT_EQ(mists[0].centreX, 2.0f);
    EXPECT_FLOAT_EQ(mists[0].baseY, 28.0f);
    // Spread 4 ft + 2, padded by 2 + 0.05 x 70 = 5.5 on both sides.
    EXPECT_FLOAT_EQ(mists[0].width, 17.0f);
    EXPECT_FLOAT_EQ(mists[0].depth, 42.0f);
    EXPECT_FLOAT_EQ(mists[0].height, 49.0f);
    // The box moves downstream from the landing at z = 10 by 0.3 of its depth.
    EXPECT_FLOAT_EQ(mists[0].centreZ, 10.0f + 0.3f * 42.0f);

    // Merged streams take no part.
    solution.streams[1].merged = 1;
    ASSERT_EQ(ComputeWaterfallMists(Spring(), 200, solution, terrain.sampler, mists, nullptr, &streams), 1);
    EXPECT_EQ(streams[0], 2);
}

// A 1,000-ft drop runs into limits that 70 ft stays under. The pad would be 2 + 0.05 x 1,000 = 52
// ft but stops at 6, and the height 0.7 x 1,000 = 700 ft stops at 120. The mistHeight percentage
// comes after that: 120 x 2.5 = 300, cut to 240.
TEST(WaterfallMistTest, SizeFollowsTheDrop)
{
    const Terrain terrain(Flat);
    const struct
    {
        uint8_t mistDepth;
        uint8_t mistHeight;
        float streamWidth;
        float width;
        float depth;
        float height;
    } cases[] = {
        {100, 100, 0.0f, 14.0f, 600.0f, 120.0f}, // 2 ft + 2 x 6 of pad
        {0, 0, 0.0f, 14.0f, 600.0f, 120.0f},     // 0 reads as 100
        {50, 250, 0.0f, 14.0f, 300.0f, 240.0f},  // the height stops at 240
        {100, 100, 5.0f, 17.0f, 600.0f, 120.0f}, // one stream's ribbon width
    };
    for (const auto& c : cases) {
        WaterfallEntry e = Spring(2000); // 1,000 ft
        e.mistDepth = c.mistDepth;
        e.mistHeight = c.mistHeight;
        WaterfallSolution solution = Solution({Stream(0, kStreamAtRest, 0.0)});
        solution.streams[0].width = c.streamWidth;
        std::array<WaterfallMist, kMaxWaterfallMists> mists;
        std::array<float, kMaxWaterfallMists> drops{};
        ASSERT_EQ(ComputeWaterfallMists(e, 2000, solution, terrain.sampler, mists, &drops), 1);
        // Measured from the crest height of 2,000 half feet, not from the stream's first point,
        // which Stream leaves at 100 ft.
        EXPECT_FLOAT_EQ(drops[0], 1000.0f);
        EXPECT_FLOAT_EQ(mists[0].width, c.width);
        EXPECT_FLOAT_EQ(mists[0].depth, c.depth);
        EXPECT_FLOAT_EQ(mists[0].height, c.height);
        EXPECT_FLOAT_EQ(mists[0].baseY, -2.0f);
        EXPECT_FLOAT_EQ(mists[0].centreZ, 10.0f + 0.3f * c.depth);
    }
}

TEST(WaterfallMistTest, FogVolumesOfTheMists)
{
    const FiveGroups five;
    WaterfallEntry e = Spring(); // 6 ft/s over a 10-ft crest: 60; drop 99.7 ft
    std::array<WaterfallMistVolume, kMaxWaterfallMists> volumes;
    ASSERT_EQ(MakeWaterfallMistVolumes(e, 200, five.solution, five.terrain.sampler, 100, volumes), 4);
    // About 0.831, shared over the 8 streams of the kept groups; the ninth, in the dropped group,
    // does not count.
    const double strength = 60.0 * 99.7 / 7200.0;
    const double shares[] = {1.0 / 8, 2.0 / 8, 3.0 / 8, 2.0 / 8};
    for (int g = 0; g < 4; ++g) {
        const WaterfallMistVolume& v = volumes[std::size_t(g)];
        // The products are about 0.104, 0.208, 0.312 and 0.208, so three mists sit on the floor of
        // 0.25. Their visibility is 120 / 0.25 = 480, the third's about 385.
        const double density = std::clamp(strength * shares[g], 0.25, 2.0);
        EXPECT_EQ(v.mistIndex, g);
        EXPECT_EQ(v.mistCount, 4);
        EXPECT_NEAR(v.density, density, 1e-5) << g;
        EXPECT_NEAR(v.visibility, std::clamp(120.0 / density, 20.0, 1000.0), 1e-3) << g;
        EXPECT_FLOAT_EQ(v.halfHeight, v.height / 2);
        EXPECT_FLOAT_EQ(v.acrossX, -1.0f);
        EXPECT_FLOAT_EQ(v.acrossZ, 0.0f);
        EXPECT_FLOAT_EQ(v.alongZ, 1.0f);
        EXPECT_FLOAT_EQ(v.red, 0.75f);
        EXPECT_FLOAT_EQ(v.edge, 20.0f);
        EXPECT_FLOAT_EQ(v.wisps, 0.6f);
        EXPECT_FLOAT_EQ(v.wispSize, 25.0f);
        EXPECT_EQ(v.weatherMask, 0x1DFu); // freezes in snow
    }
    // Replaces the whole flag set; the mask then gains bit 0x20, the one that 0x1DF lacks.
    e.flags = kWaterfallSplash;
    e.mist = 200;
    // 200 percent in the entry and 50 passed in cancel out. Volume 2 is the one to check, as the
    // floor would hide a smaller result in the others.
    ASSERT_EQ(MakeWaterfallMistVolumes(e, 200, five.solution, five.terrain.sampler, 50, volumes), 4);
    EXPECT_EQ(volumes[0].weatherMask, 0x1FFu);
    EXPECT_NEAR(volumes[2].density, std::clamp(strength * 3 / 8, 0.25, 2.0), 1e-5);
    EXPECT_EQ(MakeWaterfallMistVolumes(e, 200, five.solution, five.terrain.sampler, 0, volumes), 0);
    e.mist = 0;
    EXPECT_EQ(MakeWaterfallMistVolumes(e, 200, five.solution, five.terrain.sampler, 100, volumes), 0);
    std::array<WaterfallMist, kMaxWaterfallMists> mists;
    EXPECT_EQ(ComputeWaterfallMists(e, 200, five.solution, five.terrain.sampler, mists), 0);
}

TEST(WaterfallMistTest, WhichFallsHaveMist)
{
    const WaterfallSolution two = Solution({Stream(0, kStreamAtRest), Stream(2, kStreamAtRest)});
    WaterfallSolution overBudget = two;
    overBudget.flags = kWaterfallWarnOverBudget;
    // One stream is refused by WaterfallHasMist, though ComputeWaterfallMists makes a mist of a
    // single stream in SizeFollowsTheDrop.
    const WaterfallSolution one = Solution({Stream(0, kStreamAtRest)});
    WaterfallEntry noMist = Spring();
    noMist.mist = 0;
    const struct
    {
        const char* what;
        WaterfallEntry entry;
        bool skip;
        const WaterfallSolution* solution;
        bool mist;
    } cases[] = {
        {"two streams", Spring(), false, &two, true},
        {"errors", Spring(), true, &two, false},
        {"mist 0", noMist, false, &two, false},
        {"one stream", Spring(), false, &one, false},
        {"over budget", Spring(), false, &overBudget, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaterfallHasMist(c.entry, c.skip, *c.solution), c.mist) << c.what;
}

TEST(WaterfallMistTest, MistSharesTheFogSlotsWithFogObjects)
{
    // 20 falls of four mists each; fall 3 has errors and fall 5 is over budget.
    const FiveGroups five;
    CWaterfallList list;
    std::vector<WaterfallSolution> solutions;
    std::vector<uint32_t> errors(20, 0);
    for (int i = 0; i < 20; ++i) {
        list.Add(Spring());
        solutions.push_back(five.solution);
    }
    errors[3] = kWaterfallErrorLakeEdge;
    solutions[5].flags = kWaterfallWarnOverBudget;
    const std::array<int, 64> counts =
        list.CountMistVolumes(CLakeSet(), 20, errors, solutions, five.terrain.sampler);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(counts[std::size_t(i)], i < 20 && i != 3 && i != 5 ? 4 : 0) << i;
    // Fewer falls asked for, or no ground: fewer counted.
    EXPECT_EQ(list.CountMistVolumes(CLakeSet(), 2, errors, solutions, five.terrain.sampler)[2], 0);
    EXPECT_EQ(list.CountMistVolumes(CLakeSet(), 20, errors, solutions, WaterfallSampler{})[0], 0);

    // Fog objects take their share of the 64 slots first, and mists get the rest in rounds, one
    // per fall. With no fog objects, three rounds of 18 falls use 54 slots and the last 10 go to
    // the fourth mists of falls 0 to 11 without 3 and 5, so fall 12 misses first. With 10 objects,
    // the 54 slots left run out right after the third round.
    const struct
    {
        int fogObjects;
        int dropped;
        DroppedMist first;
    } cases[] = {
        {0, 8, {12, 3}},  // the 11th counting fall's fourth mist is the first without a slot
        {10, 18, {0, 3}}, // every fourth mist
        {64, 72, {0, 0}},
        {70, 72, {0, 0}},
    };
    for (const auto& c : cases) {
        int total = 0;
        std::vector<DroppedMist> dropped;
        // The limit of 1 bounds the stored list, not the returned count.
        EXPECT_EQ(ListDroppedMistVolumes(c.fogObjects, std::span<const int>(counts.data(), 20), &total,
                                         &dropped, 1),
                  c.dropped)
            << c.fogObjects;
        EXPECT_EQ(total, 72);
        EXPECT_EQ(dropped.size(), 1u);
        if (!dropped.empty()) {
            EXPECT_EQ(dropped[0], c.first) << c.fogObjects;
        }
    }
}

TEST(WaterfallMistTest, MistOfASolvedFall)
{
    // A plateau at 100 ft dropping at z = 100 into water at 30 ft.
    const Terrain terrain([](double, double z) { return z < 100.0 ? 100.0 : 20.0; }, 60);
    WaterfallEntry e = Spring();
    // One foot behind the edge, so the streams start on the plateau.
    e.points[0] = {60 * 16, 99 * 16};
    e.points[1] = {50 * 16, 99 * 16};
    WaterfallSolution solution;
    SolveWaterfall(e, 200, terrain.sampler, solution);
    ASSERT_EQ(solution.streamCount, 6);
    std::array<WaterfallMist, kMaxWaterfallMists> mists;
    std::array<float, kMaxWaterfallMists> drops{};
    std::array<int, kMaxWaterfallMists> streams{};
    ASSERT_EQ(ComputeWaterfallMists(e, 200, solution, terrain.sampler, mists, &drops, &streams), 1);
    // Six in one mist means that no solved stream was merged, left on dry ground or put in another
    // group.
    EXPECT_EQ(streams[0], 6);
    EXPECT_FLOAT_EQ(drops[0], 70.0f);
    EXPECT_NEAR(mists[0].directionX, 0.0f, 1e-6);
    EXPECT_NEAR(mists[0].directionZ, 1.0f, 1e-6);
    EXPECT_NEAR(mists[0].centreX, 55.0f, 1e-3);
    // The solver decides the landing, so this is a bound: the water comes down beyond the edge at
    // z = 100.
    EXPECT_GT(mists[0].centreZ, 100.0f + 0.3f * mists[0].depth);
    std::array<WaterfallMistVolume, kMaxWaterfallMists> volumes;
    EXPECT_EQ(MakeWaterfallMistVolumes(e, 200, solution, terrain.sampler, 100, volumes), 1);
}

} // namespace
