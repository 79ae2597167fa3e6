/*
 * Checks the arithmetic behind a light's pool on the ground: its whole-foot radius, the warning
 * status, the base level per weather and the rounding of brightness and height. Status 0 means
 * nothing to report; the others index the warning texts. Most cases sit on either side of a limit,
 * so a shifted comparison shows up here.
 */
#include "atmosphere/LightPool.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

TEST(LightPool, RadiusIsWholeFeetCappedAndOutOfRangeIsSmallest)
{
    // The fraction is cut towards zero, so -0.5 gives 0 and -3.7 gives -3. The 4095 cap applies to
    // 9000, but 3e9 does not fit an int and gives the smallest int, as NaN does.
    EXPECT_EQ(LightRadiusFt(64.9f), 64);
    EXPECT_EQ(LightRadiusFt(-0.5f), 0);
    EXPECT_EQ(LightRadiusFt(0.4f), 0);
    EXPECT_EQ(LightRadiusFt(-3.7f), -3);
    EXPECT_EQ(LightRadiusFt(9000.0f), 4095);
    EXPECT_EQ(LightRadiusFt(3e9f), std::numeric_limits<int>::min());
    EXPECT_EQ(LightRadiusFt(std::numeric_limits<float>::quiet_NaN()), std::numeric_limits<int>::min());
}

TEST(LightPool, StatusFollowsRadiusMaskAmbientAndGrid)
{
    struct Case
    {
        float radius;
        uint32_t mask;
        int32_t ambient;
        int coarse;
        int status;
    };
    // Lower status numbers win: 20 ft with mask 0x023 gives 2 and not 4, and with ambient 62000
    // gives 3. The ambient limit lies between 61439 and 61440, and mask 0x040 is not subject to
    // it. Exactly 32 ft raises no warning.
    const Case cases[] = {
        {20.0f, 0x1FF, 0, 1, 4},      {20.0f, 0x01C, 62000, 1, 3}, {20.0f, 0x023, 0, 1, 2},
        {0.4f, 0x1FF, 0, 1, 1},       {20.0f, 0x1FF, 0, 0, 0},     {32.0f, 0x1FF, 0, 1, 0},
        {64.0f, 0x040, 65535, 0, 0},  {64.0f, 0x01C, 61439, 0, 0}, {64.0f, 0x01C, 61440, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightPoolStatus(c.radius, c.mask, c.ambient, c.coarse), c.status)
            << c.radius << " " << c.mask << " " << c.ambient << " " << c.coarse;
    EXPECT_EQ(std::string(LightPoolStatusText(1)), "Radius under 1: no pool (older games divide by zero).");
    EXPECT_EQ(std::string(LightPoolStatusText(2)), "No pools: track weather has no fog/rain/dusk/night.");
    EXPECT_EQ(std::string(LightPoolStatusText(3)), "Track ambient too bright: rain/fog pools vanish.");
    EXPECT_EQ(std::string(LightPoolStatusText(4)), "Under 32 ft: can vanish between ground vertices.");
    EXPECT_EQ(std::string(LightPoolStatusText(0)), "");
    EXPECT_EQ(std::string(LightPoolStatusText(5)), "");
    EXPECT_TRUE(HasPoolWeather(0x004));
    EXPECT_FALSE(HasPoolWeather(0x223));
}

TEST(LightPool, BaseLevelsPerWeather)
{
    // For weathers 2 to 4 the level is ambient / 16 + 256: 65535 / 16 is 4095, which makes 4351.
    // -1 marks a weather without pools.
    const int expected[] = {-1, -1, 4351, 4351, 4351, -1, 2304, 1280, 256}; // ambient held to 65,535
    for (int w = 0; w < kWeatherCount; ++w)
        EXPECT_EQ(LightPoolBaseLevel(w, 65536), expected[w]) << "weather " << w;
    // A negative ambient is held to 0, which leaves the 256.
    EXPECT_EQ(LightPoolBaseLevel(kWeatherRain, -5), 256);
    EXPECT_EQ(LightPoolBaseLevel(kWeatherFoggy, 32000), 2256);
    EXPECT_EQ(LightPoolBaseLevel(9, 0), -1);
    EXPECT_EQ(std::string(WeatherName(3)), "Dense fog");
    EXPECT_EQ(std::string(WeatherName(8)), "Pitch black");
}

TEST(LightPool, BrightnessCoreHeightAndExtent)
{
    // Brightness goes to the nearest quarter from 0.25 to 3.75: 1.1 is 4.4 quarters, so 4; 1.13 is
    // 4.52, so 5.
    EXPECT_DOUBLE_EQ(QuantizeLightBrightness(1.1f), 1.0);
    EXPECT_DOUBLE_EQ(QuantizeLightBrightness(1.13f), 1.25);
    EXPECT_DOUBLE_EQ(QuantizeLightBrightness(0.1f), 0.25);
    EXPECT_DOUBLE_EQ(QuantizeLightBrightness(9.0f), 3.75);
    EXPECT_DOUBLE_EQ(QuantizeLightBrightness(std::numeric_limits<float>::quiet_NaN()), 0.25);
    // 3840 / 4095.9375 is about 0.9375, which leaves a sixteenth of 64 ft, or 4 ft.
    EXPECT_NEAR(LightPoolCoreRadius(64, 1.0, 256), 64.0 * (1.0 - 3840.0 / 4095.9375), 1e-12);
    EXPECT_NEAR(LightPoolCoreRadius(64, 1.0, 256), 4.0, 0.01);
    EXPECT_DOUBLE_EQ(LightPoolCoreRadius(64, 0.25, 256), 0.0);
    // A step is 4 ft, cut down: 5.9 gives 1. 1100 / 4 is 275 and is held to 255.
    EXPECT_EQ(LampHeightSteps(8.0), 2);
    EXPECT_EQ(LampHeightSteps(1100.0), 255);
    EXPECT_EQ(LampHeightSteps(-20.0), 0);
    EXPECT_EQ(LampHeightSteps(5.9), 1);
    EXPECT_EQ(LampHeightSteps(std::nan("")), 0);
    EXPECT_EQ(LightPoolExtent(64, 2), 64);
    EXPECT_EQ(LightPoolExtent(10, 2), 16);
}
