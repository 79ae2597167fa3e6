/*
 * Exercises the sums behind the sun pad, the typed sun and ambient values, their texts and the
 * previews. A SunVector gives the direction in which the light travels, with 65536 as full
 * strength, so a negative y means a sun above the horizon. The pad functions work on a bare
 * vector; LightingValues adds the held strength and the last azimuth, which Open sets and later
 * height changes rely on. The last tests cover plain layout and drawing arithmetic without that
 * state.
 */
#include "atmosphere/LightingMaths.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(SunPad, GeometryKeepsSixteenPixelsOrFallsToFour)
{
    const SunPadGeometry big = SunPadGeometryFor(200, 150);
    EXPECT_EQ(big.centreX, 100);
    EXPECT_EQ(big.centreY, 75);
    // The shorter side decides: half of 150 less 16 gives 59. Likewise a width of 40 gives 20 - 16
    // = 4 and 42 gives 5.
    EXPECT_EQ(big.radius, 75 - 16);
    EXPECT_EQ(SunPadGeometryFor(40, 100).radius, 4);
    EXPECT_EQ(SunPadGeometryFor(42, 100).radius, 5);
}

TEST(SunPad, EastIsRightAndSouthIsDownAndDrawingInvertsTheMapping)
{
    const SunPadGeometry pad = SunPadGeometryFor(216, 216); // centre 108, radius 92
    auto east = SunPadPointToVector(pad, 108 + 92, 108);
    // Light from the east travels towards negative x, hence the minus sign for a point on the
    // right.
    EXPECT_EQ(east[0], -65536);
    EXPECT_EQ(east[1], 0);
    auto south = SunPadPointToVector(pad, 108, 108 + 46);
    EXPECT_EQ(south[0], 0);
    EXPECT_EQ(south[1], 32768);
    // (20, 190) lies about 120 pixels from the centre, beyond the radius of 92, and still comes
    // back unchanged. So neither conversion pulls a point to the rim; SunPadSetPoint does that.
    for (auto point : {std::array<int, 2>{150, 60}, {20, 190}, {108, 108}}) {
        const auto v = SunPadPointToVector(pad, point[0], point[1]);
        EXPECT_EQ(SunPadVectorToPoint(pad, v[0], v[1]), point);
    }
}

TEST(SunPad, RimWithKeptFullStrengthLeavesTheSunOnTheHorizonAndBeyondStaysOnTheRim)
{
    SunVector sun{0, -65536, 0};
    // With the strength kept, y takes what x and z leave over. At the rim they use all of 65536,
    // so the former overhead y drops to 0.
    EXPECT_TRUE(SunPadSetPoint(sun, 65536, 0, true, 65536));
    EXPECT_EQ(sun, (SunVector{65536, 0, 0}));
    SunVector beyond{0, -65536, 0};
    // The point is 5 radii out and is scaled back by 5: 0.6 * 65536 rounds to 39322 and 0.8 *
    // 65536 to 52429.
    SunPadSetPoint(beyond, 3 * 65536.0, 4 * 65536.0, true, 65536);
    EXPECT_EQ(beyond.x, 39322);
    EXPECT_EQ(beyond.z, 52429);
    // Rounding x and z may leave a remainder of one unit, so an exact 0 is not demanded.
    EXPECT_LE(std::abs(beyond.y), 1);
}

TEST(SunPad, WithoutKeepStrengthOnlyXAndZChange)
{
    SunVector sun{-46333, -46333, 0};
    EXPECT_TRUE(SunPadSetPoint(sun, 1000, 2000, false, 65536));
    EXPECT_EQ(sun, (SunVector{1000, -46333, 2000}));
    // The return value reports a change, so setting the same point again gives false.
    EXPECT_FALSE(SunPadSetPoint(sun, 1000, 2000, false, 65536));
}

TEST(SunPad, ArrowsStepBy256Or4096AndSaturate)
{
    struct Case
    {
        SunPadKey key;
        bool shift;
        int32_t dx;
        int32_t dz;
    };
    // Shift makes the step 16 times larger. Left raises x because the pad's right side is negative
    // x.
    const Case cases[] = {{SunPadKey::Left, false, 256, 0},
                          {SunPadKey::Right, false, -256, 0},
                          {SunPadKey::Up, true, 0, -4096},
                          {SunPadKey::Down, true, 0, 4096}};
    for (const Case& c : cases) {
        SunVector sun{100, -5000, 200};
        EXPECT_TRUE(SunPadArrow(sun, c.key, c.shift, false, 65536));
        EXPECT_EQ(sun.x, 100 + c.dx);
        EXPECT_EQ(sun.z, 200 + c.dz);
        EXPECT_EQ(sun.y, -5000);
    }
    // The addition saturates; the circle then brings the point back to 100 %.
    SunVector far{std::numeric_limits<int32_t>::max(), 0, 0};
    SunPadArrow(far, SunPadKey::Left, false, false, 65536);
    EXPECT_EQ(far.x, 65536);
}

TEST(HeldStrength, RoundsAndLimits)
{
    // A zero vector has no strength to hold, so full strength stands in for it.
    EXPECT_EQ(HeldStrengthOf({0, 0, 0}), 65536);
    EXPECT_EQ(HeldStrengthOf({3, 0, 4}), 5);
    // 46333 times the root of 2 is 65524.8, which rounds up.
    EXPECT_EQ(HeldStrengthOf({-46333, -46333, 0}), 65525);
    const int32_t big = std::numeric_limits<int32_t>::max();
    // The length, about 3.04e9, does not fit 32 bits and is held to the largest value.
    EXPECT_EQ(HeldStrengthOf({big, big, 0}), big);
}

TEST(LightingValues, OpeningWithNoAzimuthRemembersWest)
{
    LightingValues v;
    v.Open({0, -65536, 0}, 100);
    // An overhead sun has no horizontal direction. Open stores (-1, 0) so that a later height
    // change has a direction to tilt the sun along.
    EXPECT_EQ(v.lastAzimuthX, -1);
    EXPECT_EQ(v.lastAzimuthZ, 0);
    EXPECT_TRUE(v.keepStrength);
    EXPECT_EQ(v.heldStrength, 65536);
}

TEST(LightingValues, TypedHeightWithAndWithoutKeepStrength)
{
    LightingValues off;
    off.Open({0, -46333, 46333}, 0);
    off.SetKeepStrength(false);
    EXPECT_TRUE(off.SetHeight(70000));
    EXPECT_EQ(off.sun.y, 70000);
    // The slider stops at 65536 although the value itself keeps the typed 70000.
    EXPECT_EQ(HeightSliderPosition(off.sun.y), 65536);
    EXPECT_NE(LightingStatusText(off).find("  -  sun below horizon"), std::string::npos);

    LightingValues on;
    on.Open({0, -46333, 46333}, 0);
    on.SetKeepStrength(true);
    EXPECT_TRUE(on.SetHeight(70000));
    // With the strength held, the height cannot pass the horizon: 70000 ends at 0 instead of below
    // it.
    EXPECT_EQ(on.sun.y, 0);
}

TEST(LightingValues, OverheadSunKeepsItsEarlierAzimuth)
{
    LightingValues v;
    v.Open({30000, -30000, 0}, 0);
    v.SetKeepStrength(true);
    // Writing the field directly leaves the azimuth that Open took from x = 30000 in place.
    v.sun = {0, -65536, 0};
    v.heldStrength = 65536;
    v.RememberAzimuth(); // nothing: x and z are 0
    // Half of the held 65536 goes into y, which leaves about 56756 for the horizontal part, along
    // the remembered +x.
    EXPECT_TRUE(v.SetHeight(-32768));
    EXPECT_GT(v.sun.x, 0);
    EXPECT_EQ(v.sun.z, 0);
    EXPECT_EQ(v.sun.y, -32768);
}

TEST(LightingValues, PresetAsksOnlyWhenTheSunDiffers)
{
    LightingValues v;
    v.Open({-46333, -46333, 0}, 0);
    EXPECT_FALSE(v.ApplyPreset(1)); // already E
    EXPECT_TRUE(v.ApplyPreset(4));
    EXPECT_EQ(v.sun, (SunVector{0, -64000, 0}));
    // A preset replaces the held strength too; otherwise the next height change would bring back
    // the old one.
    EXPECT_EQ(v.heldStrength, 64000);
    EXPECT_EQ(
        SunPresetQuestion(0, {1, 2, 3}),
        "Reset the sun position to the N preset?\n\nX, Y, Z become 0, -46333, -46333 (currently 1, 2, 3). "
        "Ambient is not changed.");
}

TEST(LightingNumbers, WholeNumbersWithTrailingBlanksOnly)
{
    EXPECT_EQ(ParseLightingNumber("123"), 123);
    EXPECT_EQ(ParseLightingNumber(" -45  "), -45);
    // Too many digits are held to the limits of 32 bits, whereas text that is not a whole number
    // gives no value.
    EXPECT_EQ(ParseLightingNumber("99999999999"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ParseLightingNumber("-99999999999"), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(ParseLightingNumber("12abc"));
    EXPECT_FALSE(ParseLightingNumber(""));
    EXPECT_FALSE(ParseLightingNumber("-"));
    EXPECT_FALSE(ParseLightingNumber("1.5"));
}

TEST(LightingTexts, StatusAmbientAndWarning)
{
    LightingValues v;
    v.Open({0, -65536, 0}, 0x8000);
    v.SetKeepStrength(false);
    EXPECT_EQ(LightingStatusText(v), "elev 90.0\u00b0  strength 100.0%");
    v.SetKeepStrength(true);
    EXPECT_EQ(LightingStatusText(v), "elev 90.0\u00b0  strength 100.0% (held)");
    v.SetKeepStrength(false);
    v.sun = {0, -70000, 0};
    v.ambient = 70000;
    // 70000 / 65536 is 106.8 %. Sun and ambient are set directly here to get both out of range,
    // and the notes follow in a fixed order.
    EXPECT_EQ(LightingStatusText(v),
              "elev 90.0\u00b0  strength 106.8%  -  strength over 100%  -  ambient out of range");
    EXPECT_EQ(AmbientPercentText(0x8000), "50%");
    EXPECT_EQ(AmbientPercentText(65535), "100%");
    EXPECT_EQ(AmbientSliderPosition(70000), 65535);
    EXPECT_EQ(LightingWarningText({-46333, -46333, 0}, 0x8000),
              "Warning: sun and ambient equal Ormel's defaults, not values from this track.");
    // One step of ambient away from the default is enough to silence the warning; sun and ambient
    // must both match.
    EXPECT_EQ(LightingWarningText({-46333, -46333, 0}, 0x8001), "");
}

TEST(CubePreview, ProjectionAndFit)
{
    // The view is tilted by 35 degrees: x runs to the side by 1 / sqrt(2), and height is shortened
    // to cos 35, about 0.82.
    const auto p = IsoProject(1, 0, 0);
    EXPECT_NEAR(p[0], 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(p[1], -std::sin(35 * std::acos(-1.0) / 180) / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(IsoProject(0, 1, 0)[1], std::cos(35 * std::acos(-1.0) / 180), 1e-12);
    const IsoFit fit = FitCubePreview(6, 6, 200, 100);
    // The ground's left and right corners touch the area's sides or its top and bottom.
    const auto left = fit.Place(-1.5, 0, 2.5);
    const auto right = fit.Place(2.5, 0, -1.5);
    EXPECT_GE(left[0], 6);
    EXPECT_LE(right[0], 206);
    EXPECT_GE(fit.scale, 1.0);
    // The middle of the area is 6 + 200 / 2 = 106.
    EXPECT_NEAR((left[0] + right[0]) / 2.0, 106, 1.0);
    EXPECT_EQ(FitCubePreview(0, 0, 0, 0).scale, 1.0);
}

TEST(CubePreview, FaceGreys)
{
    const Normal16 top{0, 65535, 0}, side{65535, 0, 0}, front{0, 0, -65535};
    // Full ambient hides the shading, so each of the three faces gets the same grey whatever the
    // sun.
    for (const Normal16& n : {top, side, front})
        EXPECT_EQ(CubeFaceGrey({12345, -30000, 999}, 65535, n), 254);
    // The sun shining from +x down onto the ground: the x = 1 face is behind it.
    EXPECT_EQ(CubeFaceGrey({65536, 0, 0}, 0, side), 0);
    EXPECT_GT(CubeFaceGrey({0, -65536, 0}, 0, top), CubeFaceGrey({0, -65536, 0}, 0, side));
}

TEST(TerrainPreview, SquareIsCentred)
{
    EXPECT_EQ(CentredSquare(100, 300), (std::array<int, 3>{0, 100, 100}));
    EXPECT_EQ(CentredSquare(300, 100), (std::array<int, 3>{100, 0, 100}));
}

TEST(LightingLayout, ResizeFollowsTheTable)
{
    const LightingRect c{10, 20, 110, 220};
    const int dx = 101, dy = 7; // 30 % = 30, 35 % = 35
    EXPECT_EQ(LightingControlRect(1551, c, dx, dy), (LightingRect{10, 20, 140, 227}));
    EXPECT_EQ(LightingControlRect(1552, c, dx, dy), (LightingRect{40, 20, 140, 227}));
    EXPECT_EQ(LightingControlRect(1553, c, dx, dy), (LightingRect{40, 20, 175, 227}));
    // The three columns share the 101 extra pixels as 30, 35 and the remaining 36, so rounding
    // leaves no gap at the right edge: 110 + 101 = 211.
    EXPECT_EQ(LightingControlRect(1554, c, dx, dy), (LightingRect{75, 20, 211, 227}));
    EXPECT_EQ(LightingControlRect(1561, c, dx, dy), (LightingRect{10, 27, 211, 227}));
    EXPECT_EQ(LightingControlRect(1, c, dx, dy), (LightingRect{111, 27, 211, 227}));
    EXPECT_EQ(LightingControlRect(1555, c, dx, dy), (LightingRect{10, 27, 110, 227}));
}
