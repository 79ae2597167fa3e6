// What a drawn crest becomes: the lake it pours out of, the height a spring
// starts at, and the entries a new and a redrawn crest make.

#include "water/WaterfallTool.h"

#include "WaterfallTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<WaterfallPoint> Points(std::initializer_list<std::pair<double, double>> feet)
{
    std::vector<WaterfallPoint> out;
    for (const auto& [x, z] : feet)
        out.push_back({int32_t(std::lround(x * 16)), int32_t(std::lround(z * 16))});
    return out;
}

TEST(WaterfallTool, TheHigherLakeWinsAndBetweenEqualHeightsTheNearer)
{
    // Lake 1 west of x = 320 ft, lake 2 east of x = 352 ft; the crest runs
    // between them at x = 330 (10 ft from lake 1, 22 ft from lake 2).
    auto rule = [](int x, int z) { return z < 20 ? (x < 10 ? 1 : x >= 11 ? 2 : 0) : 0; };
    const auto crest = Points({{330, 100}, {330, 120}});
    struct Case
    {
        int32_t first, second;
        int lake;
    } cases[] = {
        {200, 201, 2}, // 100.5 ft beats 100.0 ft, though further
        {201, 200, 1},
        {200, 200, 1}, // the same height: the nearer
    };
    for (const Case& c : cases) {
        const CLakeSet lakes = MakeLakes({c.first, c.second}, rule);
        const LakeNearCrest found = FindLakeNearCrest(lakes, 256, crest);
        EXPECT_EQ(found.lake, c.lake) << c.first << " " << c.second;
        EXPECT_EQ(found.height, c.lake == 1 ? c.first : c.second);
    }
}

TEST(WaterfallTool, NoLakeBeyond48FeetOrWithoutATileMap)
{
    const CLakeSet lakes = MakeLakes({200}, Block); // tiles up to 320 ft
    EXPECT_EQ(FindLakeNearCrest(lakes, 256, Points({{368, 100}, {368, 120}})).lake, 1) << "48 ft away";
    EXPECT_EQ(FindLakeNearCrest(lakes, 256, Points({{369, 100}, {369, 120}})).lake, 0) << "49 ft away";
    const CLakeSet noMap = MakeLakes({200}, nullptr);
    EXPECT_EQ(FindLakeNearCrest(noMap, 256, Points({{310, 100}})).lake, 0);
    EXPECT_EQ(FindLakeNearCrest(lakes, 512, Points({{310, 100}})).lake, 0) << "a map of another world size";
}

TEST(WaterfallTool, LakeTilesAcrossTheWorldEdgeCount)
{
    // Lake tiles in the last column; a crest 10 ft inside the first.
    const CLakeSet lakes = MakeLakes({300}, [](int x, int) { return x == 255 ? 1 : 0; });
    EXPECT_EQ(FindLakeNearCrest(lakes, 256, Points({{10, 100}, {10, 120}})).lake, 1);
}

TEST(WaterfallTool, SpringHeightsStartHalfAFootAboveTheGround)
{
    TestContext context;
    double groundFeet = 50.2;
    context.ground = [&](double, double) { return groundFeet; };
    const WaterfallSampler sampler = MakeSampler(context);
    const WaterfallPoint first{1600, 1600};
    EXPECT_EQ(SpringCrestHeight(&sampler, first, 4096), 102) << "ceil(100.4) + 1";
    groundFeet = 3000.0;
    EXPECT_EQ(SpringCrestHeight(&sampler, first, 4096), 4096) << "at most the limit";
    groundFeet = -20.0;
    EXPECT_EQ(SpringCrestHeight(&sampler, first, 4096), 1);
    EXPECT_EQ(SpringCrestHeight(nullptr, first, 4096), 1) << "no ground to read";
}

TEST(WaterfallTool, DrawnAndRedrawnCrestsMakeTheirEntries)
{
    const auto crest = Points({{100, 100}, {110, 100}, {120, 104}});
    const WaterfallEntry onLake = MakeDrawnWaterfall(crest, {3, 401}, nullptr, 4096);
    EXPECT_EQ(onLake.lake, 3);
    EXPECT_EQ(onLake.crestHeight, 401);
    EXPECT_EQ(onLake.pointCount, 3);
    EXPECT_EQ(onLake.points[2], crest[2]);
    EXPECT_EQ(onLake.flowSpeed, 96) << "the defaults stay";
    EXPECT_EQ(onLake.flags, 7);

    const WaterfallEntry spring = MakeDrawnWaterfall(crest, {}, nullptr, 4096);
    EXPECT_EQ(spring.lake, 0);
    EXPECT_EQ(spring.crestHeight, 1);

    WaterfallEntry old = Fall(2, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    old.opacity = 40;
    SetWaterfallName(old.sound, "ROAR");
    const WaterfallEntry redrawn = WithRedrawnCrest(old, Points({{50, 50}, {60, 50}}));
    EXPECT_EQ(redrawn.pointCount, 2);
    EXPECT_EQ(redrawn.points[1], (WaterfallPoint{960, 800}));
    for (int i = 2; i < WaterfallEntry::kMaxPoints; ++i)
        EXPECT_EQ(redrawn.points[std::size_t(i)], WaterfallPoint{}) << i;
    EXPECT_EQ(redrawn.lake, 2);
    EXPECT_EQ(redrawn.opacity, 40);
    EXPECT_EQ(WaterfallNameText(redrawn.sound), "ROAR");
}

} // namespace
