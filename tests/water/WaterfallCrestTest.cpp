#include "water/WaterfallCrest.h"

#include "WaterfallTestSupport.h"
#include "water/LakeSet.h"
#include "water/WaterfallList.h"
#include "water/WaterfallSampler.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Lake 1 covers the tiles x < 10, z < 10 (0..320 ft); lake 2 the tiles x 20..29, z < 10.
int TwoBlocks(int x, int z)
{
    if (z >= 10)
        return 0;
    return x < 10 ? 1 : (x >= 20 && x < 30 ? 2 : 0);
}

// A crest through points given in feet.
WaterfallEntry Crest(int lake, std::initializer_list<CrestVector> feet)
{
    WaterfallEntry e;
    InitWaterfallEntry(e);
    e.lake = static_cast<uint8_t>(lake);
    e.crestHeight = lake == 0 ? 400 : 0;
    int i = 0;
    for (const auto& p : feet)
        e.points[std::size_t(i++)] = {static_cast<int32_t>(std::lround(p.x * 16)),
                                      static_cast<int32_t>(std::lround(p.z * 16))};
    e.pointCount = static_cast<uint8_t>(feet.size());
    return e;
}

TEST(WaterfallCrestTest, GeometryStaysContinuousAcrossTheWorldEdge)
{
    const CrestGeometry g = ComputeCrestGeometry(Crest(1, {{8180, 100}, {12, 100}}), 256);
    ASSERT_EQ(g.count, 2);
    EXPECT_DOUBLE_EQ(g.lengths[0], 24.0);
    EXPECT_DOUBLE_EQ(g.total, 24.0);
    EXPECT_DOUBLE_EQ(g.points[1].x, 8204.0);
    EXPECT_EQ(g.differences[0].x, 24 * 16);
    EXPECT_DOUBLE_EQ(g.normals[0].x, 0.0);
    EXPECT_DOUBLE_EQ(g.normals[0].z, -1.0);

    // Stored coordinates outside the world are wrapped in.
    WaterfallEntry outside = Crest(1, {{10, 10}, {20, 10}});
    outside.points[0].x -= 256 * 512;
    const CrestGeometry h = ComputeCrestGeometry(outside, 256);
    EXPECT_DOUBLE_EQ(h.points[0].x, 10.0);
    EXPECT_DOUBLE_EQ(h.total, 10.0);

    EXPECT_EQ(WrappedCrestDifference(0, 256 * 512 - 1, 256), 1);
    EXPECT_EQ(WrappedCrestDifference(256 * 256, 0, 256), -256 * 256);
    EXPECT_EQ(WrappedCrestDifference(256 * 256 - 1, 0, 256), 256 * 256 - 1);

    // Fewer than 2 points: nothing else is filled.
    const CrestGeometry one = ComputeCrestGeometry(Crest(1, {{10, 10}}), 256);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.total, 0.0);
    EXPECT_EQ(one.SegmentCount(), 0);
}

TEST(WaterfallCrestTest, PointNormalsAndEvaluation)
{
    // A right-angled bend: the water leaves the first leg towards +x and the second towards +z.
    const CrestGeometry g = ComputeCrestGeometry(Crest(1, {{100, 100}, {100, 110}, {90, 110}}), 256);
    const CrestPointNormals n = ComputePointNormals(g);
    EXPECT_DOUBLE_EQ(n[0].x, 1.0);
    EXPECT_NEAR(n[1].x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(n[1].z, std::sqrt(0.5), 1e-12);
    EXPECT_DOUBLE_EQ(n[2].z, 1.0);
    CrestVector p;
    CrestVector d;
    EvaluateCrest(g, n, 5.0, p, d);
    EXPECT_DOUBLE_EQ(p.x, 100.0);
    EXPECT_DOUBLE_EQ(p.z, 105.0);
    EXPECT_NEAR(std::hypot(d.x, d.z), 1.0, 1e-12);
    EXPECT_GT(d.z, 0.0);
    EvaluateCrest(g, n, 99.0, p, d); // past the end: the last point
    EXPECT_DOUBLE_EQ(p.x, 90.0);

    // A crest that turns straight back takes the next segment's normal; a
    // point without any segment of length keeps (1, 0).
    const CrestPointNormals back =
        ComputePointNormals(ComputeCrestGeometry(Crest(1, {{100, 100}, {100, 110}, {100, 100}}), 256));
    EXPECT_DOUBLE_EQ(back[1].x, -1.0);
    const CrestPointNormals still =
        ComputePointNormals(ComputeCrestGeometry(Crest(1, {{100, 100}, {100, 100}}), 256));
    EXPECT_DOUBLE_EQ(still[0].x, 1.0);
    EXPECT_DOUBLE_EQ(still[1].z, 0.0);

    // Reversing a crest flips every segment normal.
    WaterfallEntry e = Crest(1, {{100, 100}, {130, 140}, {170, 150}});
    const CrestGeometry before = ComputeCrestGeometry(e, 256);
    CWaterfallList::ReverseCrest(e);
    const CrestGeometry after = ComputeCrestGeometry(e, 256);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(after.normals[std::size_t(i)].x, -before.normals[std::size_t(1 - i)].x, 1e-12);
        EXPECT_NEAR(after.normals[std::size_t(i)].z, -before.normals[std::size_t(1 - i)].z, 1e-12);
    }
}

TEST(WaterfallCrestTest, SampleCounts)
{
    const struct
    {
        double length, spacing;
        int samples;
    } cases[] = {
        {10, 2, 6}, {1, 2, 2},  {0, 2, 2},  {2198, 2, 1100}, {2198.01, 2, 0},   {10, 3, 5},
        {10, 4, 4}, {10, 6, 3}, {10, 8, 3}, {4, 2, 3},       {4 + 1e-10, 2, 3}, // a hair over a whole step is
                                                                                // not a new sample
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleCount(c.length, c.spacing), c.samples) << c.length << " / " << c.spacing;
}

TEST(WaterfallCrestTest, WalkSamplesEvery2FtAndStepsOffCrestPoints)
{
    // Along z = 160 (a tile boundary) from x = 33 to 43 with a point at 37;
    // the water leaves towards -z, into the tile row 4.
    const WaterfallEntry e = Crest(1, {{33, 160}, {37, 160}, {43, 160}});
    std::vector<NotchItem> items;
    ASSERT_EQ(WalkNotches(e, items, 256), 6);
    const double along[] = {33.5, 35, 37.5, 39, 41, 42.5};
    for (int k = 0; k < 6; ++k) {
        const NotchItem& item = items[std::size_t(k)];
        EXPECT_DOUBLE_EQ(item.positionAlong, along[k]) << k;
        EXPECT_EQ(item.frontTile, 1 + (4 << 8));
        EXPECT_EQ(item.behindTile, 1 + (5 << 8));
        EXPECT_EQ(item.sideBits, kNotchSideHighZ);
        EXPECT_EQ(item.cornerBits, 0);
        EXPECT_EQ(item.singleEdge, 1);
        EXPECT_EQ(item.alongX, 1);
        EXPECT_EQ(item.edgeLine, 5);
        EXPECT_EQ(item.edgeColumn, 1);
        EXPECT_EQ(NotchEdgeId(item), 2 * (1 + (4 << 8)) + 1);
        EXPECT_EQ(NotchEdgeSide(item), 2);
    }
    // The edge ids of the four sides.
    const struct
    {
        CrestVector a, b;
        uint8_t side;
        int64_t id;
        int edge;
    } sides[] = {
        {{32, 100}, {32, 110}, kNotchSideLowX, 2 * (0 + (3 << 8)), 3},    // flow +x from tile 0 into 1
        {{32, 110}, {32, 100}, kNotchSideHighX, 2 * (0 + (3 << 8)), 1},   // flow -x from tile 1 into 0
        {{40, 96}, {50, 96}, kNotchSideHighZ, 2 * (1 + (2 << 8)) + 1, 2}, // flow -z
        {{50, 96}, {40, 96}, kNotchSideLowZ, 2 * (1 + (2 << 8)) + 1, 0},  // flow +z
    };
    for (const auto& s : sides) {
        ASSERT_GT(WalkNotches(Crest(1, {s.a, s.b}), items, 256), 0);
        EXPECT_EQ(items[1].sideBits, s.side);
        EXPECT_EQ(NotchEdgeId(items[1]), s.id);
        EXPECT_EQ(NotchEdgeSide(items[1]), s.edge);
    }
}

TEST(WaterfallCrestTest, WalkFindsCornersAndNothingInsideOneTile)
{
    // A diagonal crest through the tile corner (64, 64), the water leaving
    // towards +x +z: near the corner the two tiles meet only there.
    std::vector<NotchItem> items;
    ASSERT_EQ(WalkNotches(Crest(1, {{74, 54}, {54, 74}}), items, 256), 16);
    const NotchItem& corner = items[7];
    EXPECT_EQ(corner.cornerBits, kNotchCornerLowXLowZ);
    EXPECT_EQ(corner.sideBits, 0);
    EXPECT_EQ(corner.singleEdge, 0);
    EXPECT_EQ(NotchEdgeId(corner), -1);
    EXPECT_EQ(corner.frontTile, 2 + (2 << 8));
    EXPECT_EQ(corner.behindTile, 1 + (1 << 8));
    ASSERT_EQ(WalkNotches(Crest(1, {{54, 74}, {74, 54}}), items, 256), 16);
    EXPECT_EQ(items[7].cornerBits, kNotchCornerHighXHighZ);

    // Near a bend the walk uses the segment's own normal, not the one blended
    // towards the bend: 0.4 ft past a tile row the blended one would reach
    // back into the row before and meet the lake tile only at a corner.
    ASSERT_GT(WalkNotches(Crest(1, {{320, 100.4}, {320, 200}, {420, 200}}), items, 256), 46);
    EXPECT_EQ(items[46].sideBits, kNotchSideLowX);
    EXPECT_EQ(items[46].frontTile, 10 + (6 << 8));

    ASSERT_EQ(WalkNotches(Crest(1, {{40, 40}, {50, 50}}), items, 256), 9);
    for (const auto& item : items) {
        EXPECT_EQ(item.frontTile, item.behindTile);
        EXPECT_EQ(item.sideBits | item.cornerBits, 0);
    }
    // Across the world's edge the step wraps: tile 255 to tile 0 is one step.
    ASSERT_GT(WalkNotches(Crest(1, {{0, 100}, {0, 110}}), items, 256), 0);
    EXPECT_EQ(items[0].frontTile, 0 + (3 << 8));
    EXPECT_EQ(items[0].behindTile, 255 + (3 << 8));
    EXPECT_EQ(items[0].sideBits, kNotchSideLowX);

    // No walk for a spring, a point outside the world or a crest over 2,198 ft.
    EXPECT_EQ(WalkNotches(Crest(0, {{40, 100}, {40, 110}}), items, 256), 0);
    EXPECT_TRUE(items.empty());
    WaterfallEntry outside = Crest(1, {{40, 100}, {40, 110}});
    outside.points[1].z = 256 * 512;
    EXPECT_EQ(WalkNotches(outside, items, 256), 0);
    EXPECT_EQ(WalkNotches(Crest(1, {{10, 100}, {1110, 100}, {2210, 100}}), items, 256), 0);
    EXPECT_EQ(WalkNotches(Crest(1, {{10, 100}, {1110, 100}, {2208, 100}}), items, 256), 1100);
    EXPECT_EQ(WalkNotches(Crest(1, {{10, 100}, {10, 100}}), items, 256), 0);
}

TEST(WaterfallCrestTest, CrestPointsOffTheLake)
{
    const CLakeSet lakes = MakeLakes(256, {300, 310}, TwoBlocks);
    const auto map = UsableLakeMap(lakes, 256);
    ASSERT_FALSE(map.empty());
    // Along the east edge of lake 1 the flow must run +x: the crest must run +z.
    EXPECT_EQ(CrestPointsOffLake(Crest(1, {{320, 100}, {320, 200}}), 256, map, 1), 0u);
    EXPECT_EQ(CrestPointsOffLake(Crest(1, {{320, 200}, {320, 100}}), 256, map, 1), 3u);
    // The third point lies 10 ft past the lake's south-east corner.
    EXPECT_EQ(CrestPointsOffLake(Crest(1, {{320, 200}, {320, 300}, {320, 330}}), 256, map, 1), 4u);
    // A bend point passes when it is on the lake for either of its segments.
    EXPECT_EQ(CrestPointsOffLake(Crest(1, {{320, 200}, {320, 320}, {200, 320}}), 256, map, 1), 0u);
}

TEST(WaterfallCrestTest, NotchEdgesAreCollectedOnceALakeWithinCapacity)
{
    const CLakeSet lakes = MakeLakes(256, {300, 310}, TwoBlocks);
    CWaterfallList list;
    list.Add(Crest(1, {{320, 100}, {320, 200}})); // lake 1's east edge, tiles z 3..6
    list.Add(Crest(1, {{320, 150}, {320, 250}})); // overlaps it: tiles 4..7
    list.Add(Crest(2, {{320, 150}, {320, 250}})); // the same edges for lake 2 (its lake is not behind)
    list.Add(Crest(0, {{320, 100}, {320, 200}})); // a spring has no notches
    std::vector<NotchEdgeItem> items;
    ASSERT_EQ(list.CollectNotchEdges(items, 70400, {}), 5 + 4);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[std::size_t(i)].lake, 1);
        EXPECT_EQ(items[std::size_t(i)].x, 10);
        EXPECT_EQ(items[std::size_t(i)].z, 3 + i);
        EXPECT_EQ(items[std::size_t(i)].edge, 3);
    }
    EXPECT_EQ(items[5].lake, 2);
    EXPECT_EQ(items[5].z, 4);

    // With the lake map only edges with the fall's own lake behind them count.
    EXPECT_EQ(list.CollectNotchEdges(items, 70400, lakes.GetTileMap()), 5);
    EXPECT_EQ(list.CollectNotchEdges(items, 3, {}), 3);
    EXPECT_EQ(list.CollectNotchEdges(items, 0, {}), 0);
    const std::vector<uint8_t> wrongSize(100, 1);
    EXPECT_EQ(list.CollectNotchEdges(items, 70400, wrongSize), 0);
}

TEST(WaterfallCrestTest, NotchTileMapsKeepTheFirstLake)
{
    CWaterfallList list;
    list.Add(Crest(1, {{320, 100}, {320, 200}}));
    list.Add(Crest(2, {{320, 150}, {320, 250}}));
    std::vector<uint8_t> lakeNumbers(256 * 256, 9);
    std::vector<uint8_t> bits(256 * 256, 9);
    std::vector<uint8_t> falls(256 * 256, 9);
    ASSERT_EQ(list.BuildNotchTileMaps(lakeNumbers, bits, falls), 5);
    for (int z = 3; z <= 7; ++z) {
        const std::size_t t = std::size_t(z) * 256 + 10;
        EXPECT_EQ(lakeNumbers[t], z <= 6 ? 1 : 2) << z;
        EXPECT_EQ(falls[t], z <= 6 ? 1 : 2) << z;
        EXPECT_EQ(bits[t], kNotchSideLowX) << z;
    }
    EXPECT_EQ(std::count(lakeNumbers.begin(), lakeNumbers.end(), 0), 256 * 256 - 5);
    EXPECT_EQ(std::count(bits.begin(), bits.end(), 0), 256 * 256 - 5);
    EXPECT_EQ(list.BuildNotchTileMaps(lakeNumbers, bits, {}), 5);
    EXPECT_EQ(list.BuildNotchTileMaps(std::span(lakeNumbers).first(100), bits, {}), 0);
}

// A ground that rises towards +x by the test's slope.
double g_slope = 0.0;
double SlopedGround(const WaterfallSamplerContext&, double x, double)
{
    return g_slope * x;
}

TEST(WaterfallCrestTest, SpringsTurnDownhill)
{
    WaterfallSamplerContext context;
    WaterfallSampler sampler;
    sampler.ground = SlopedGround;
    sampler.context = &context;
    // Two points with the flow towards +x: each adds slope x (-8) to the sum.
    const struct
    {
        double sum;
        bool reversed;
    } cases[] = {{-0.02, true}, {-0.005, false}, {0.5, false}};
    for (const auto& c : cases) {
        g_slope = -c.sum / 16.0;
        CWaterfallList list;
        list.Add(Crest(0, {{100, 100}, {100, 120}}));
        list.OrientCrest(0, CLakeSet(), &sampler);
        EXPECT_EQ(list.GetEntry(0)->points[0].z == 120 * 16, c.reversed) << c.sum;
    }
    // Without a ground a spring stays as it is.
    g_slope = 1.0;
    CWaterfallList list;
    list.Add(Crest(0, {{100, 100}, {100, 120}}));
    list.OrientCrest(0, CLakeSet(), nullptr);
    EXPECT_EQ(list.GetEntry(0)->points[0].z, 100 * 16);
}

TEST(WaterfallCrestTest, FallsTurnAwayFromTheirLake)
{
    const CLakeSet lakes = MakeLakes(256, {300, 310}, TwoBlocks);
    CWaterfallList list;
    list.Add(Crest(1, {{320, 200}, {320, 100}})); // the water would run into the lake
    list.Add(Crest(1, {{300, 200}, {300, 100}})); // inside the lake: both orders pass, the vote decides
    list.Add(Crest(1, {{320, 100}, {320, 200}})); // already right
    list.Add(Crest(3, {{320, 200}, {320, 100}})); // no lake 3
    for (int i = 0; i < 4; ++i)
        list.OrientCrest(i, lakes, nullptr);
    EXPECT_EQ(list.GetEntry(0)->points[0].z, 100 * 16);
    EXPECT_EQ(list.GetEntry(1)->points[0].z, 100 * 16);
    EXPECT_EQ(list.GetEntry(2)->points[0].z, 100 * 16);
    EXPECT_EQ(list.GetEntry(3)->points[0].z, 200 * 16);
}

TEST(WaterfallCrestTest, SnapMovesPointsOntoTheLip)
{
    const CLakeSet lakes = MakeLakes(256, {300, 310}, TwoBlocks);
    CWaterfallList list;
    list.Add(Crest(1, {{318, 100}, {318, 200}}));
    EXPECT_EQ(list.SnapCrestToLip(0, lakes, 48, nullptr), 2);
    EXPECT_EQ(list.GetEntry(0)->points[0], (WaterfallPoint{320 * 16, 100 * 16}));
    EXPECT_EQ(list.GetEntry(0)->points[1], (WaterfallPoint{320 * 16, 200 * 16}));
    EXPECT_EQ(list.SnapCrestToLip(0, lakes, 48, nullptr), 0); // already there

    // A sharp bend goes to the lake's corner, its ends to the nearest lip points.
    list.Add(Crest(1, {{318, 250}, {318, 318}, {250, 318}}));
    EXPECT_EQ(list.SnapCrestToLip(1, lakes, 48, nullptr), 3);
    EXPECT_EQ(list.GetEntry(1)->points[0], (WaterfallPoint{320 * 16, 250 * 16}));
    EXPECT_EQ(list.GetEntry(1)->points[1], (WaterfallPoint{320 * 16, 320 * 16}));
    EXPECT_EQ(list.GetEntry(1)->points[2], (WaterfallPoint{250 * 16, 320 * 16}));

    // Nothing within the radius: nothing moves.
    list.Add(Crest(1, {{200, 100}, {200, 200}}));
    EXPECT_EQ(list.SnapCrestToLip(2, lakes, 48, nullptr), 0);
    EXPECT_EQ(list.GetEntry(2)->points[0].x, 200 * 16);

    // Springs and falls on missing lakes are left alone.
    list.Add(Crest(0, {{318, 100}, {318, 200}}));
    EXPECT_EQ(list.SnapCrestToLip(3, lakes, 48, nullptr), 0);
    list.Add(Crest(3, {{318, 100}, {318, 200}}));
    EXPECT_EQ(list.SnapCrestToLip(4, lakes, 48, nullptr), 0);
    EXPECT_EQ(list.SnapCrestToLip(9, lakes, 48, nullptr), 0);
}

TEST(WaterfallCrestTest, SnapSkipsLipsBelowTheLake)
{
    const CLakeSet lakes = MakeLakes(256, {300, 310}, TwoBlocks);
    // 8-bit ground at 400 water units, but the grid column x = 10 (the east
    // lip of lake 1) lies at 0.
    std::vector<uint8_t> heights(256 * 256, 100);
    for (int z = 0; z < 256; ++z)
        heights[std::size_t(z) * 256 + 10] = 0;
    LakeGround ground;
    ground.heights8 = heights.data();
    ground.log2Cells = 8;
    CWaterfallList list;
    list.Add(Crest(1, {{318, 100}, {318, 200}}));
    EXPECT_EQ(list.SnapCrestToLip(0, lakes, 48, &ground), 0);
    EXPECT_EQ(list.GetEntry(0)->points[0].x, 318 * 16);
    // A lip above the water is a lip again.
    std::fill(heights.begin(), heights.end(), uint8_t(100));
    EXPECT_EQ(list.SnapCrestToLip(0, lakes, 48, &ground), 2);
}

} // namespace
