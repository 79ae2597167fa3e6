/*
 * Checks the per-weather tables for fog, pools and sky dome, then colour packing and the clamping
 * of a fog block. Weather numbers outside the table must give neutral answers, and NaN must never
 * reach a packed colour or a clamped block.
 */
#include "atmosphere/WeatherMask.h"

#include "track/TrackObject.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(WeatherMask, FogFactorsAreTheTableRaisedToAFloor)
{
    const double expected[] = {1.0, 0.7, 1.0, 1.0, 0.3, 1.0, 0.375, 0.25, 0.05};
    for (int w = 0; w < kWeatherCount; ++w)
        EXPECT_DOUBLE_EQ(FogWeatherFactor(w), expected[w]) << "weather " << w;
    EXPECT_DOUBLE_EQ(FogWeatherFactor(9), 1.0);
    EXPECT_DOUBLE_EQ(FogWeatherFactor(-1), 1.0);
}

TEST(WeatherMask, PoolsAndSkyDomeFollowTheWeatherTable)
{
    const bool pools[] = {false, false, true, true, true, false, true, true, true};
    const bool dome[] = {true, true, false, false, true, false, true, true, false};
    for (int w = 0; w < kWeatherCount; ++w) {
        EXPECT_EQ(WeatherHasPools(w), pools[w]) << "weather " << w;
        EXPECT_EQ(WeatherHasSkyDome(w), dome[w]) << "weather " << w;
    }
    EXPECT_FALSE(WeatherHasPools(9));
    // A file mask of zero is read as every weather allowed; other values pass through.
    EXPECT_EQ(TrackWeatherMaskFromFile(0), 0xFFFF);
    EXPECT_EQ(TrackWeatherMaskFromFile(0x1FF), 0x1FF);
}

TEST(WeatherMask, ColoursPackWithRedInTheLowByte)
{
    EXPECT_EQ(PackColour(1.0f, 0.0f, 0.0f), 0x0000FFu);
    EXPECT_EQ(PackColour(0.0f, 0.0f, 1.0f), 0xFF0000u);
    // 0.5 x 255 is 127.5, which rounds up to 128, or 0x80.
    EXPECT_EQ(PackColour(0.5f, 0.5f, 0.5f), 0x808080u);
    // Out-of-range channels clamp to 0 and 255. NaN becomes 0, since converting it to an integer
    // is undefined.
    EXPECT_EQ(PackColour(-1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()), 0x00FF00u);
    float r = 0, g = 0, b = 0;
    UnpackColour(PackColour(1.0f, 1.0f, 1.0f), r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 1.0f);
}

TEST(WeatherMask, FogClampKeepsTheMaskAndRaisesSmallValues)
{
    FogParams fog;
    fog.visibility = 0.0f;
    fog.wispSize = 0.5f;
    // NaN fails every ordered comparison, so a plain lower-bound test would let it through.
    fog.green = std::numeric_limits<float>::quiet_NaN();
    fog.weatherMask = 0;
    ClampFogBlock(fog);
    EXPECT_EQ(fog.visibility, 1.0f);
    EXPECT_EQ(fog.wispSize, 1.0f);
    EXPECT_EQ(fog.green, 0.0f);
    EXPECT_EQ(fog.weatherMask, 0u);
}
