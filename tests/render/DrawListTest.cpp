/*
 * Pins the numeric results of the draw-list geometry: window bounds, view heights, camera-relative
 * grid points, depth order, hulls, segment clipping and fog shapes. The tests build their own
 * small inputs, so no state passes from one to another. Expected values are often left as
 * products, such as 100 * 192, so that the scale can be read off: 64 grid units to a position unit
 * and 192 vertical units to a height step. Several helpers fill arrays owned by the caller and
 * return a flag or a count telling how much of them to use.
 */
#include "render/DrawList.h"

#include "track/GroundBox.h"
#include "track/TrackObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(DrawListTest, WindowRectangleAndItsBounds)
{
    const ViewRect r = ViewWindowRect(100, 50, 64); // h = 31
    EXPECT_EQ(r.x0, 69 * 64);
    EXPECT_EQ(r.x1, 131 * 64);
    EXPECT_EQ(r.y0, 19 * 64);
    EXPECT_EQ(r.y1, 81 * 64);
    // Both borders belong to the window: x0 and y1 are still inside, and one unit further is
    // outside.
    EXPECT_FALSE(PointOutsideRect(r, r.x0, r.y1));
    EXPECT_TRUE(PointOutsideRect(r, r.x0 - 1, r.y0));
    EXPECT_TRUE(PointOutsideRect(r, r.x1, r.y1 + 1));
}

TEST(DrawListTest, GroundBoxHeightsClassicDropTheFractionVersion6IsExact)
{
    // 25,700/128 ft: 100 whole 2-ft steps on a classic track.
    EXPECT_EQ(GroundBoxViewHeight(false, 25700), 100 * 192);
    // 25,700 * 3 / 4 = 19,275, where the classic path gives 19,200 because it first cuts 100.39
    // steps down to 100.
    EXPECT_EQ(GroundBoxViewHeight(true, 25700), 19275);
    // The product 6,000,000,000 does not fit in 32 bits although the result 1,500,000,000 does, so
    // the multiplication has to be done in 64 bits.
    EXPECT_EQ(GroundBoxViewHeight(true, 2000000000), int32_t(int64_t(2000000000) * 3 / 4));
}

TEST(DrawListTest, GridPointsAroundTheCameraCell)
{
    TrackObject object;
    object.x = 130 * 64 + 10;
    object.z = 120 * 64 - 3;
    object.y = 7;
    object.xFraction = 128;
    object.zFraction = -8;
    object.yFraction = 64;
    // Fractions count 1/256 of a position unit, so 128 adds 32 grid units and -8 takes away 2.
    // Height uses the same split and then a factor of 3: (448 + 16) * 3 = 1,392.
    const auto p = ObjectGridPoint(object, 128, 120);
    EXPECT_EQ(p[0], (2 * 64 + 10) * 64 + 32);
    EXPECT_EQ(p[1], -3 * 64 - 2);
    EXPECT_EQ(p[2], (7 * 64 + 16) * 3);

    GroundBox box;
    box.centreX = 129 * 64;
    box.centreZ = 121 * 64 + 32;
    box.midHeight = 25700;
    const auto b = GroundBoxGridPoint(box, false, 128, 120);
    EXPECT_EQ(b[0], 64 * 64);
    EXPECT_EQ(b[1], 96 * 64);
    EXPECT_EQ(b[2], 19200);
}

TEST(DrawListTest, SortsFarthestFirstAndLeavesOneEntryAlone)
{
    std::vector<ViewDrawEntry> list(4);
    const int32_t depths[4] = {300, 2000, 15, 900};
    for (int i = 0; i < 4; ++i) {
        list[std::size_t(i)].id = i;
        list[std::size_t(i)].projected = {0, 0, depths[i]};
    }
    SortDrawListFarFirst(list);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 3);
    EXPECT_EQ(list[2].id, 0);
    EXPECT_EQ(list[3].id, 2);
    ViewDrawEntry far, near;
    far.projected[2] = 2147483000;
    near.projected[2] = -2147483000;
    // The depths differ by 4,294,966,000. A comparison by 32-bit subtraction would wrap to 1,296
    // and turn the order round.
    EXPECT_LT(CompareDrawEntriesFarFirst(far, near), 0); // no wrap on far-apart depths
    ViewDrawEntry box;
    // The flag bit shares the id with the slot number, so Slot() has to mask it off to give 17.
    box.id = ViewDrawEntry::kGroundBoxBit | 17;
    EXPECT_TRUE(box.IsGroundBox());
    EXPECT_EQ(box.Slot(), 17);
}

TEST(DrawListTest, ConvexHullDropsInnerAndRepeatedPoints)
{
    // The hull starts at (0, 0) and goes on through (10, 0). Inner points and repeats must not
    // take up any of the eight places.
    const std::vector<ScreenPoint> points{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {10, 0}, {3, 7}, {0, 0}};
    std::array<ScreenPoint, 8> hull{};
    const int n = ConvexHullOfPoints(points, hull);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(hull[0], (ScreenPoint{0, 0}));
    EXPECT_EQ(hull[1], (ScreenPoint{10, 0}));
    EXPECT_EQ(hull[2], (ScreenPoint{10, 10}));
    EXPECT_EQ(hull[3], (ScreenPoint{0, 10}));
    const std::span<const ScreenPoint> h(hull.data(), std::size_t(n));
    EXPECT_TRUE(PointInsideHull(h, 5, 5));
    EXPECT_TRUE(PointInsideHull(h, 10, 10)); // the border is inside
    EXPECT_FALSE(PointInsideHull(h, 11, 5));
    EXPECT_FALSE(PointInsideHull(h, 5, -1));

    const std::vector<ScreenPoint> line{{0, 0}, {5, 5}, {10, 10}, {0, 0}};
    EXPECT_EQ(ConvexHullOfPoints(line, hull), 0); // collinear: no hull
    // Two distinct points remain after the repeat is dropped. They come back as a segment with the
    // smaller point first, unlike the longer collinear list above, which gives 0.
    const std::vector<ScreenPoint> two{{4, 4}, {1, 1}, {4, 4}};
    EXPECT_EQ(ConvexHullOfPoints(two, hull), 2);
    EXPECT_EQ(hull[0], (ScreenPoint{1, 1}));
}

// Where several faces cover the point, the least depth wins. Off the hull, "nearest" again means
// least depth, not closest on screen: (500, 500) is closest to the corner at (100, 100), yet the
// answer is 100.
TEST(DrawListTest, HullDepthInterpolatesTheNearestFace)
{
    // A box seen from above: the bottom face (0..3) far, the top face (4..7)
    // nearer, drawn on the same square.
    std::array<ScreenPoint, 8> corners{};
    const ScreenPoint square[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    for (int k = 0; k < 4; ++k) {
        corners[std::size_t(k)] = square[k];
        corners[std::size_t(k + 4)] = square[k];
    }
    std::array<int32_t, 8> depths{400, 400, 400, 400, 200, 200, 200, 200};
    EXPECT_EQ(HullDepthAtPoint(corners, depths, 50, 50), 200);
    // A sloping top: perspective-correct interpolation of 1/depth.
    depths = {400, 400, 400, 400, 100, 100, 300, 300};
    // Halfway between depths 100 and 300 the mean of 1/100 and 1/300 is 1/150, so about 150 is
    // expected. Plain linear interpolation would give 200 and fail.
    const int32_t d = HullDepthAtPoint(corners, depths, 50, 50);
    EXPECT_GE(d, 140);
    EXPECT_LE(d, 160);
    // Outside every face: the nearest corner.
    EXPECT_EQ(HullDepthAtPoint(corners, depths, 500, 500), 100);
}

TEST(DrawListTest, SegmentClippedToBothBordersOrRejected)
{
    // The left border cuts at 100 / 400 of the length, so the depth there is 20 + 40 / 4 = 30. The
    // right border is the last pixel, 199.
    ClippedEnd a{-100, 50, 20}, b{300, 50, 60};
    ASSERT_TRUE(ClipSegmentToScreen(a, b, 200, 100));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.depth, 30);
    EXPECT_EQ(b.x, 199);
    EXPECT_EQ(b.y, 50);

    // Clipping in x alone is not enough: at x = 0 the line is still near y = -17, so the same end
    // must be cut again at y = 0.
    ClippedEnd c{-50, -50, 10}, d{250, 150, 10}; // longer than the screen both ways
    ASSERT_TRUE(ClipSegmentToScreen(c, d, 200, 100));
    EXPECT_GE(c.x, 0);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(d.x, 199);
    EXPECT_LE(d.y, 99);

    ClippedEnd e{-5, 10, 10}, f{-1, 90, 10};
    EXPECT_FALSE(ClipSegmentToScreen(e, f, 200, 100));
    // The ends lie beyond different borders, so no single border rejects the pair. The miss shows
    // up during clipping, as the line meets x = 0 at y = -30.
    ClippedEnd g{-50, 20, 10}, h{20, -50, 10}; // passes the corner outside
    EXPECT_FALSE(ClipSegmentToScreen(g, h, 200, 100));
}

TEST(DrawListTest, FogCornersAndOutlines)
{
    TrackObject object;
    object.type = kObjectFog;
    object.x = 128 * 64;
    object.z = 128 * 64;
    object.y = 10;
    object.width = 2;
    object.length = 1;
    object.height = 3;
    FogParams fog;
    fog.floorOffset = 1.0f;
    std::array<std::array<float, 3>, 8> corners{};
    // Corners are relative to the camera cell: width 2 spans -128 to 128. The floor is the
    // object's height plus 1 ft, or 96 units, and corner 5 lies on the top face, 3 * 96 higher.
    ASSERT_TRUE(GetFogBoxCorners(object, fog, 128, 128, corners));
    EXPECT_FLOAT_EQ(corners[0][0], -128.0f);
    EXPECT_FLOAT_EQ(corners[0][1], -64.0f);
    EXPECT_FLOAT_EQ(corners[2][0], 128.0f);
    EXPECT_FLOAT_EQ(corners[2][1], 64.0f);
    EXPECT_FLOAT_EQ(corners[0][2], 10 * 192 + 96.0f);
    EXPECT_FLOAT_EQ(corners[5][2], 10 * 192 + 96.0f + 3 * 96.0f);

    std::array<std::array<float, 2>, 48> points{};
    float bottom = 0, top = 0;
    // A roundness this close to zero gives the plain four-corner outline instead of 48 curve
    // points.
    fog.roundness = 0.0005f;
    EXPECT_EQ(BuildFogOutline(object, fog, 128, 128, points, bottom, top), 4);
    EXPECT_FLOAT_EQ(points[3][0], -128.0f);
    EXPECT_FLOAT_EQ(points[3][1], 64.0f);
    fog.roundness = 1.0f; // exponent 2: an ellipse through the side midpoints
    EXPECT_EQ(BuildFogOutline(object, fog, 128, 128, points, bottom, top), 48);
    // t = 0 lies along U = (corner 1 - corner 0) / 2, a quarter turn along V.
    EXPECT_NEAR(points[0][0], 128.0f, 1e-3f);
    EXPECT_NEAR(points[0][1], 0.0f, 1e-3f);
    EXPECT_NEAR(points[12][0], 0.0f, 1e-3f);
    EXPECT_NEAR(points[12][1], 64.0f, 1e-3f);
    EXPECT_FLOAT_EQ(top - bottom, 3 * 96.0f);

    // An empty box is refused by both functions, as false and as a count of 0.
    object.width = 0;
    EXPECT_FALSE(GetFogBoxCorners(object, fog, 128, 128, corners));
    EXPECT_EQ(BuildFogOutline(object, fog, 128, 128, points, bottom, top), 0);
}
