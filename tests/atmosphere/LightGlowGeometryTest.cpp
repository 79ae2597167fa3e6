/*
 * Builds the glow sprite and cone of a light and checks what is drawn, how it fades and how a quad
 * is cut at the near plane. Light makes the record and Build places the eye, so a test varies just
 * the source, the distance and the weather. The return value, 0 or 1 here, adds up to a count of
 * drawn lights, while the details land in a LightGlowGeometry. The clipping test skips that step
 * and hands ClipGlowQuad corners of its own.
 */
#include "atmosphere/LightGlowGeometry.h"

#include "atmosphere/WeatherMask.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

LightGlowRecord Light(int glow, int allWeathers)
{
    LightGlowRecord r;
    r.glow = glow;
    r.allWeathers = allWeathers;
    r.glowRadius = 2.0f;
    r.height = 10.0f;
    r.red = 1.0f;
    r.green = 0.5f;
    r.blue = 0.0f;
    r.coneLength = 125.0f;
    r.coneRim = 10.0f;
    r.coneBase = 3.5f;
    return r;
}

// The eye d ft in front of the light's facing (+z), at the glow's height, looking back along -z.
int Build(const LightGlowRecord& light, double d, int weather, LightGlowGeometry& g, double eyeZ = 1.0)
{
    // eyeZ of -1 mirrors both the eye and its view direction, so the eye stands behind the light
    // but still looks at it.
    return BuildLightGlowGeometry(light, {0, 0, 0}, {0, 0, 0}, {0, 10, eyeZ * d}, {0, 0, -eyeZ}, weather, 150,
                                  1, g);
}

} // namespace

TEST(LightGlowGeometry, WeatherWithoutPoolsNeedsAllWeathers)
{
    LightGlowGeometry g;
    EXPECT_EQ(Build(Light(1, 0), 50, kWeatherClear, g), 0);
    EXPECT_FALSE(g.visible);
    EXPECT_EQ(Build(Light(1, 1), 50, kWeatherClear, g), 1);
    EXPECT_TRUE(g.sprite);
    EXPECT_FALSE(g.cone); // visible source 1: no cone
    EXPECT_EQ(Build(Light(0, 1), 50, kWeatherClear, g), 0);
    // The same light that drew above gives 0 once the argument before g is 0 instead of the 1 that
    // Build passes.
    EXPECT_EQ(
        BuildLightGlowGeometry(Light(1, 1), {0, 0, 0}, {0, 0, 0}, {0, 10, 50}, {0, 0, -1}, 0, 150, 0, g), 0);
}

TEST(LightGlowGeometry, SpriteFacesTheEyeAndSeenFromBehindOnlyTheConeStays)
{
    LightGlowGeometry g;
    ASSERT_EQ(Build(Light(2, 1), 50, kWeatherClear, g), 1);
    EXPECT_NEAR(g.facing, 1.0, 1e-6);
    EXPECT_TRUE(g.sprite);
    EXPECT_TRUE(g.cone);
    // 0.5 must come out as 128; cutting 0.5 * 255 down to a whole number would give 127.
    EXPECT_EQ(g.colour, (std::array<uint8_t, 3>{255, 128, 0}));
    // Local corners count from the object's origin, not from the glow's centre: x is the radius 2,
    // y is the height 10 plus 2.
    EXPECT_FLOAT_EQ(g.spriteQuad[0].local[0], 2.0f);
    EXPECT_FLOAT_EQ(g.spriteQuad[0].local[1], 12.0f);
    EXPECT_FLOAT_EQ(g.spriteQuad[1].s, 248.0f / 256.0f);
    ASSERT_EQ(Build(Light(2, 1), 50, kWeatherClear, g, -1.0), 1);
    EXPECT_LE(g.facing, 0.0f);
    EXPECT_FALSE(g.sprite);
    EXPECT_TRUE(g.cone);
}

TEST(LightGlowGeometry, RimZeroWithABaseDrawsNoCone)
{
    LightGlowRecord light = Light(2, 1);
    light.coneRim = 0.0f;
    LightGlowGeometry g;
    Build(light, 50, kWeatherClear, g);
    EXPECT_TRUE(g.rimZero);
    EXPECT_FALSE(g.cone);
}

TEST(LightGlowGeometry, FogAndDistanceFade)
{
    LightGlowGeometry g;
    Build(Light(2, 1), 200, kWeatherDenseFog, g);
    // Dense fog is full at 128 ft, so 200 ft saturates, and the zero brightness must reach the
    // sprite and the cone alike.
    EXPECT_EQ(g.fog, 65535);
    EXPECT_FLOAT_EQ(g.brightness, 0.0f);
    EXPECT_FLOAT_EQ(g.spriteQuad[0].alpha, 0.0f);
    EXPECT_FLOAT_EQ(g.coneAlpha, 0.0f);
    Build(Light(2, 1), 100, kWeatherDenseFog, g);
    // 100 ft of 128 gives about 51199 of 65535.
    EXPECT_NEAR(g.fog, 100 * 65535 / 128, 2);
    Build(Light(2, 1), 300, kWeatherFoggy, g);
    EXPECT_LT(g.fog, 65535); // Foggy reaches 320 ft
    Build(Light(1, 1), 2000, kWeatherClear, g);
    EXPECT_NEAR(g.brightness, 1.0 - 2000.0 / 3840.0, 1e-3);
    Build(Light(1, 1), 5000, kWeatherClear, g);
    // 1 - 5000 / 3840 would be negative; the fade stops at 0.2, so a far light stays faintly
    // visible in clear weather.
    EXPECT_NEAR(g.brightness, 0.2, 1e-6);
}

TEST(LightGlowGeometry, FrameTurnsLocalAxesIntoTheWorld)
{
    const LightFrame identity = MakeLightFrame(0, 0, 0);
    EXPECT_EQ(identity[0][0], 1.0);
    const double pi = std::acos(-1.0);
    const LightFrame turned = MakeLightFrame(0, 0, pi / 2);
    // Facing (local z) turned a quarter about the vertical: world x.
    EXPECT_NEAR(turned[0][2], 1.0, 1e-12);
    // The second index picks the local axis: column 2 is where the facing ends up, here (1, 0, 0).
    EXPECT_NEAR(turned[2][2], 0.0, 1e-12);
    EXPECT_NEAR(turned[1][1], 1.0, 1e-12);
}

TEST(LightGlowGeometry, AHundredAndTwentyEightLightsEachGetTheirOwnQuads)
{
    int drawn = 0;
    for (int i = 0; i < kMaxLightGlows; ++i) {
        LightGlowRecord light = Light(2, 1);
        LightGlowGeometry g;
        drawn += BuildLightGlowGeometry(light, {double(i) * 10, 0, 0}, {0, 0, 0}, {double(i) * 10, 10, 40},
                                        {0, 0, -1}, kWeatherNight, 150, 1, g);
        // With zero angles, corner 0 is the light's x plus its radius of 2: light 5 at x = 50
        // gives 52.
        EXPECT_NEAR(g.spriteQuad[0].world[0], i * 10 + 2.0, 1e-6);
    }
    EXPECT_EQ(drawn, kMaxLightGlows);
}

TEST(LightGlowGeometry, QuadsAreCutAtTheNearPlane)
{
    // C maps render (x, y, z) to clip (x, y, z, 1): z + w >= 0 keeps z >= -1.
    std::array<double, 16> c{};
    c[0] = c[5] = c[10] = 1.0;
    c[15] = 1.0;
    LightGlowRecord light;
    GlowQuad quad{};
    // The renderer's third axis is the height, 96 a foot: corners at -2 and +2 (world y -1/48 .. +1/48).
    const double zs[4] = {-2, -2, 2, 2};
    for (int i = 0; i < 4; ++i) {
        // Dividing by 96 undoes the renderer's height scale, so two corners end at -2, beyond the
        // plane at -1, and two at +2.
        quad[std::size_t(i)].world = {double(i % 2), zs[i] / 96.0, 0};
        quad[std::size_t(i)].alpha = float(i * 10);
    }
    const auto polygons = ClipGlowQuad(quad, light, c);
    // Without this check an empty result would pass the loop below unnoticed.
    ASSERT_FALSE(polygons.empty());
    for (const auto& polygon : polygons)
        for (const ClipVertex& v : polygon)
            EXPECT_GE(v.position[2] + v.position[3], -1e-9);
    // Wholly in front: two triangles of three corners.
    for (auto& v : quad)
        v.world[1] = 1.0;
    const auto whole = ClipGlowQuad(quad, light, c);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].size(), 3u);
    // Wholly behind: nothing.
    for (auto& v : quad)
        v.world[1] = -1.0;
    EXPECT_TRUE(ClipGlowQuad(quad, light, c).empty());
    // Along the ground (world z) is the renderer's second axis: clip y.
    for (auto& v : quad)
        v.world = {0, 1.0, 0.5};
    // Half a foot along the ground at 128 units a foot is 64, and one foot of height is 96.
    EXPECT_DOUBLE_EQ(ClipGlowQuad(quad, light, c)[0][0].position[1], 64.0);
    EXPECT_DOUBLE_EQ(ClipGlowQuad(quad, light, c)[0][0].position[2], 96.0);
}
