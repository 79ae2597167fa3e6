// Which waterfall lies under a ground point, and which clicked crest points are taken.

#include "water/WaterfallPick.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

WaterfallEntry FallCrest(std::initializer_list<WaterfallPoint> points)
{
    WaterfallEntry e;
    InitWaterfallEntry(e);
    for (const WaterfallPoint& p : points)
        e.points[e.pointCount++] = p;
    return e;
}

TEST(WaterfallPick, NearestToleranceFirstThenListOrder)
{
    CWaterfallList list;
    // Two crests along x at z = 100 ft and z = 104 ft, 100..200 ft.
    ASSERT_EQ(list.Add(FallCrest({{100 * 16, 100 * 16}, {200 * 16, 100 * 16}})), 0);
    ASSERT_EQ(list.Add(FallCrest({{100 * 16, 104 * 16}, {200 * 16, 104 * 16}})), 1);
    ASSERT_EQ(list.Add(FallCrest({{300 * 16, 300 * 16}})), 2); // one point: never picked
    const struct
    {
        double x, z;
        int expected;
    } cases[] = {
        {150, 100.5, 0}, {150, 103.5, 1}, {150, 102, 0}, {150, 111, 0},        {150, 109, 1},
        {150, 117, -1},  {300, 300, -1},  {95, 100, 0},  {150 + 8192, 100, 0}, // a whole world away
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickWaterfallAt(list, 256, c.x, c.z), c.expected) << c.x << ", " << c.z;
}

TEST(WaterfallPick, CrossingTheWorldEdge)
{
    CWaterfallList list;
    // From 8,190 ft across the edge to 6 ft.
    ASSERT_EQ(list.Add(FallCrest({{8190 * 16, 50 * 16}, {6 * 16, 50 * 16}})), 0);
    EXPECT_EQ(PickWaterfallAt(list, 256, 2, 50), 0);
    EXPECT_EQ(PickWaterfallAt(list, 256, 8191, 50.5), 0);
    EXPECT_EQ(PickWaterfallAt(list, 256, 4000, 50), -1);
}

TEST(WaterfallPick, PointsUnderTwoFeetAreRefusedAndEightIsTheMost)
{
    std::vector<WaterfallPoint> drawn;
    auto p = NextCrestPoint(drawn, 256, 10.0, 10.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (WaterfallPoint{160, 160}));
    drawn.push_back(*p);
    EXPECT_FALSE(NextCrestPoint(drawn, 256, 11.9, 10.0)) << "1.9 ft";
    EXPECT_TRUE(NextCrestPoint(drawn, 256, 12.0, 10.0));
    // Masked into the world, the distance wrapped.
    drawn = {{8191 * 16, 0}};
    EXPECT_FALSE(NextCrestPoint(drawn, 256, 8192.5, 0.0));
    p = NextCrestPoint(drawn, 256, 8193.5, 0.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 24);
    drawn.assign(8, WaterfallPoint{});
    EXPECT_FALSE(NextCrestPoint(drawn, 256, 100.0, 100.0));
}

} // namespace
