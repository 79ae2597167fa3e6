#include "LakeTestSupport.h"
#include "water/LakeNotches.h"
#include "water/LakeSet.h"

#include <gtest/gtest.h>

using namespace laketest;

namespace {

// The basin of floor points 10..20 (lake tiles 9..20) with its west wall
// lowered to ground 100 at points (8..9, 15..16): gap tiles (8, 14..16).
Ground8 GapWorld()
{
    Ground8 g(10);
    g.Basin(10, 10, 20, 20);
    g.Points(8, 15, 9, 16, 25);
    return g;
}

std::vector<uint8_t> Map(std::initializer_list<std::pair<int, int>> tiles, uint8_t value)
{
    std::vector<uint8_t> map(256 * 256, 0);
    for (auto [x, z] : tiles)
        map[TileIndex(x, z)] = value;
    return map;
}

} // namespace

TEST(LakeNotchTest, KeptNotchData)
{
    CLakeSet set;
    // Items of lake 0 or edge 4 are dropped; none left, no list.
    const NotchEdgeItem bad[] = {{0, 5, 5, 1}, {3, 5, 5, 4}};
    set.SetNotchEdges(bad);
    EXPECT_TRUE(set.GetNotchEdges().empty());
    for (int lake = 0; lake < 255; ++lake)
        ASSERT_FALSE(set.HasNotches(lake));

    const NotchEdgeItem mixed[] = {{0, 5, 5, 1}, {2, 5, 5, 3}, {3, 5, 5, 4}};
    set.SetNotchEdges(mixed);
    ASSERT_EQ(set.GetNotchEdges().size(), 1u);
    EXPECT_EQ(set.GetNotchEdges()[0].lake, 2);
    EXPECT_TRUE(set.HasNotches(1));
    EXPECT_FALSE(set.HasNotches(0));
    EXPECT_FALSE(set.HasNotches(-1));
    EXPECT_FALSE(set.HasNotches(255));
    // Edge items count only in edge mode.
    set.SetNotchMode(LakeNotchMode::NotchTiles);
    EXPECT_FALSE(set.HasNotches(1));

    // Notch tiles: side bits give a lake notches in edge mode, any tile in tile mode.
    struct Case
    {
        uint8_t bits;
        bool edgeMode;
        bool tileMode;
    };
    for (const Case& c : {Case{2, true, true}, Case{16, false, true}, Case{0, false, true}}) {
        set.SetNotchEdges({});
        set.SetNotchTiles(Map({{7, 7}}, 4), Map({{7, 7}}, c.bits));
        set.SetNotchMode(LakeNotchMode::NotchEdges);
        EXPECT_EQ(set.HasNotches(3), c.edgeMode) << int(c.bits);
        set.SetNotchMode(LakeNotchMode::NotchTiles);
        EXPECT_EQ(set.HasNotches(3), c.tileMode) << int(c.bits);
        EXPECT_FALSE(set.HasNotches(2));
    }
    // Without a bits map the bits are zero.
    set.SetNotchTiles(Map({{7, 7}}, 4), {});
    ASSERT_EQ(set.GetNotchBitsMap().size(), 256u * 256u);
    EXPECT_EQ(set.GetNotchBitsMap()[TileIndex(7, 7)], 0);
    // An empty map, or one too small for the world, leaves no notch tiles.
    set.SetNotchTiles(Map({}, 0), {});
    EXPECT_TRUE(set.GetNotchTileMap().empty());
    EXPECT_TRUE(set.GetNotchBitsMap().empty());
    std::vector<uint8_t> small(100, 4);
    set.SetNotchTiles(small, small);
    EXPECT_TRUE(set.GetNotchTileMap().empty());
    EXPECT_FALSE(set.HasNotches(3));
    EXPECT_FALSE(set.HasNotchData());
}

TEST(LakeNotchTest, EdgeContext)
{
    Ground8 g = GapWorld();
    CLakeSet set;
    set.AddLake(Lake(100, {{15, 15}}));
    set.AddLake(Lake(100, {{40, 40}}));
    const NotchEdgeItem items[] = {{1, 8, 15, 1}};
    set.SetNotchEdges(items);
    auto context = LakeNotchContext::Create(8);
    ASSERT_TRUE(context);

    set.BuildNotchContext(*context, g.ground, 0, 100);
    ASSERT_TRUE(context->IsActive());
    EXPECT_TRUE(context->IsEdgeMode());
    EXPECT_TRUE(context->IsNotchEdge(8, 15, 1));
    EXPECT_TRUE(context->IsNotchEdge(9, 15, 3)); // the same edge seen from across
    EXPECT_TRUE(context->IsNotchEdge(8 + 256, 15 - 256, 1));
    EXPECT_FALSE(context->IsNotchEdge(8, 15, 0));
    EXPECT_FALSE(context->IsNotchEdge(9, 16, 3));
    EXPECT_TRUE(context->IsNotchPoint(9, 15));
    EXPECT_TRUE(context->IsNotchPoint(9, 16));
    EXPECT_FALSE(context->IsNotchPoint(9, 17));
    EXPECT_FALSE(context->IsNotchPoint(8, 15));
    EXPECT_FALSE(context->IsNotchTile(8, 15));
    // Its points at the water count as just above it: the gap tile's corners
    // (8, 15) and (8, 16) stay at 100, the lip points rise to 101.
    EXPECT_EQ(context->TileGround(g.ground, 8, 15), 100);
    EXPECT_EQ(context->EdgeHeight(g.ground, 8, 15, 1), 101);
    EXPECT_EQ(context->EdgeHeight(g.ground, 8, 15, 3), 100);
    set.BuildNotchContext(*context, g.ground, 0, 96);
    EXPECT_EQ(context->EdgeHeight(g.ground, 8, 15, 1), 100);

    // Another lake's build clears what the last one set.
    set.BuildNotchContext(*context, g.ground, 1, 100);
    EXPECT_FALSE(context->IsActive());
    EXPECT_FALSE(context->IsNotchEdge(8, 15, 1));
    EXPECT_EQ(NotchAwareGround(g.ground, context.get(), 8, 15), 100);
}

TEST(LakeNotchTest, TileModeLiftsOnlyTheLakeFacingSideAtTheWater)
{
    // Notch tile (8, 15) faces the lake with its east side (bit 2). Its
    // north neighbour (8, 14) has corners (8, 14) and (9, 14) high, (8, 15)
    // on the notch tile's west (not facing) side and (9, 15) on its east side.
    struct Case
    {
        uint8_t nw;
        uint8_t ne;
        int32_t expected;
    };
    const Case cases[] = {
        {2, 25, 101},  // 8 lifted to W + 1; 100 exactly at W lifted
        {2, 20, 80},   // facing point below the water stays
        {2, 30, 101},  // non-facing point below the water lifted
        {40, 30, 120}, // points above W + 1 keep their height
    };
    for (const Case& c : cases) {
        Ground8 g(30);
        g.Point(8, 15, c.nw);
        g.Point(9, 15, c.ne);
        CLakeSet set;
        set.SetNotchMode(LakeNotchMode::NotchTiles);
        set.AddLake(Lake(100, {{15, 15}}));
        set.SetNotchTiles(Map({{8, 15}}, 1), Map({{8, 15}}, 2));
        auto context = LakeNotchContext::Create(8);
        ASSERT_TRUE(context);
        set.BuildNotchContext(*context, g.ground, 0, 100);
        ASSERT_TRUE(context->IsActive());
        EXPECT_FALSE(context->IsEdgeMode());
        EXPECT_TRUE(context->IsNotchTile(8, 15));
        EXPECT_FALSE(context->IsNotchTile(8, 14));
        EXPECT_TRUE(context->IsLipPoint(9, 15));
        EXPECT_TRUE(context->IsLipPoint(9, 16));
        EXPECT_FALSE(context->IsLipPoint(8, 15));
        EXPECT_EQ(context->TileGround(g.ground, 8, 14), c.expected) << int(c.nw) << "," << int(c.ne);
    }
}

// Notches at the water line: the lake at 100 stands exactly at the gap's
// ground. Whatever form the notches take, they hold the water and hide the
// lip points; without them the lake spills and shows ground at the water.
TEST(LakeNotchTest, NotchesAtTheWaterLine)
{
    const auto gapTiles = {std::pair{8, 14}, {8, 15}, {8, 16}};
    const NotchEdgeItem items[] = {{1, 8, 14, 1}, {1, 8, 15, 1}, {1, 8, 16, 1}};
    enum Form
    {
        kNone,
        kEdgeItems,
        kSideBitsInEdgeMode,
        kTilesInTileMode,
    };
    struct Case
    {
        const char* what;
        Form form;
        bool pointAlongTheLip;
        int32_t flags;
        int tiles;
    };
    const Case cases[] = {
        {"no notches", kNone, false, kLakeSpills | kLakeGroundAtWater, -1},
        {"edge items", kEdgeItems, false, 0, 144},
        {"side bits in edge mode", kSideBitsInEdgeMode, false, 0, 144},
        {"notch tiles", kTilesInTileMode, false, 0, 144},
        // A wall point at the water one tile further along the lip, on no
        // notch edge: the water reaches two wall tiles and meets it there.
        {"edge items, point further on", kEdgeItems, true, kLakeGroundAtWater, 146},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ground8 g = GapWorld();
        if (c.pointAlongTheLip)
            g.Point(9, 18, 25);
        CLakeSet set;
        set.AddLake(Lake(100, {{15, 15}}));
        switch (c.form) {
        case kEdgeItems:
            set.SetNotchEdges(items);
            break;
        case kSideBitsInEdgeMode:
            set.SetNotchTiles(Map(gapTiles, 1), Map(gapTiles, 2));
            break;
        case kTilesInTileMode:
            set.SetNotchMode(LakeNotchMode::NotchTiles);
            set.SetNotchTiles(Map(gapTiles, 1), Map(gapTiles, 2));
            break;
        default:
            break;
        }
        set.Solve(g.ground, 0);
        const LakeEntry& lake = *set.GetLake(0);
        EXPECT_EQ(lake.errorFlags, c.flags);
        if (c.tiles >= 0) {
            EXPECT_EQ(lake.tileCount, c.tiles);
        }
        if (c.form != kNone) {
            EXPECT_EQ(lake.holdHeight, 119);
        }
        if (c.pointAlongTheLip) {
            ASSERT_EQ(lake.spotCount, 1);
            EXPECT_EQ(lake.spotX[0], 9);
            EXPECT_EQ(lake.spotZ[0], 18);
        }
    }
}

TEST(LakeNotchTest, HoldHeightFollowsTheNotchesUpward)
{
    // One notch tile (8, 15) in the three-tile gap. Its neighbours (8, 14)
    // and (8, 16) share its lake-facing corners at ground 100: they are lifted
    // only while the water stands exactly at 100, so the basin holds 100
    // but neither 99 nor 101 is the edge: at 101 it spills at 99.
    Ground8 g = GapWorld();
    CLakeSet set;
    set.SetNotchMode(LakeNotchMode::NotchTiles);
    set.AddLake(Lake(50, {{15, 15}}));
    set.SetNotchTiles(Map({{8, 15}}, 1), Map({{8, 15}}, 2));
    set.Solve(g.ground, 0);
    EXPECT_EQ(set.GetLake(0)->errorFlags, 0);
    EXPECT_EQ(set.GetLake(0)->holdHeight, 99);
    EXPECT_EQ(set.ComputeHoldHeight(g.ground, 0, 0), 100);

    set.GetLake(0)->waterHeight = 100;
    set.Solve(g.ground, 0);
    EXPECT_EQ(set.GetLake(0)->errorFlags, 0);
    EXPECT_EQ(set.GetLake(0)->holdHeight, 100);
    set.GetLake(0)->waterHeight = 101;
    set.Solve(g.ground, 0);
    EXPECT_TRUE(set.GetLake(0)->errorFlags & kLakeSpills);
    EXPECT_EQ(set.ComputeHoldHeight(g.ground, 0, 0), 99);
}

TEST(LakeNotchTest, SearchesHonourNotches)
{
    // With notches the 8-bit searches test the fill: at 100 the lip points
    // are hidden, so 100 itself is valid.
    Ground8 g = GapWorld();
    CLakeSet set;
    set.AddLake(Lake(100, {{15, 15}}));
    const NotchEdgeItem items[] = {{1, 8, 14, 1}, {1, 8, 15, 1}, {1, 8, 16, 1}};
    set.SetNotchEdges(items);
    EXPECT_EQ(set.NearestValidHeight(g.ground, 0, 100, 0, 200), 100);
    EXPECT_EQ(set.HighestValidHeight(g.ground, 0, 100, 200), 100);
    // The floor (ground 20) is at the water at 20; 21 is the first clear height.
    EXPECT_EQ(set.LowestValidHeight(g.ground, 0, 0), 21);
    int32_t escape = 0;
    EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 15, 15, 0, escape), 119);
    set.SetNotchEdges({});
    EXPECT_EQ(set.NearestValidHeight(g.ground, 0, 100, 0, 200), 99);
}
