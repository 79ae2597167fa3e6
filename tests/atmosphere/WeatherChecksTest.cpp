/*
 * Converts a weather mask to one tick per weather and back, and checks the labels shown beside the
 * ticks.
 */
#include "atmosphere/WeatherMask.h"

#include <gtest/gtest.h>

TEST(WeatherChecks, UnpackShowsBitNAsCheckN)
{
    // 0x0024 is 4 + 32, so bits 2 and 5 are set.
    const WeatherChecks checks = UnpackWeatherChecks(0x0024);
    for (int n = 0; n < kWeatherCount; ++n)
        EXPECT_EQ(checks[std::size_t(n)], n == 2 || n == 5) << n;
    for (bool c : UnpackWeatherChecks(kAllowAllWeathers))
        EXPECT_TRUE(c);
}

TEST(WeatherChecks, PackSetsOnlyTheNineBitsAndKeepsClearWhenNoneIsTicked)
{
    struct Case
    {
        WeatherMask in;
        WeatherMask out;
    };
    // 0xFE00 holds only bits above the ninth. Unpacking drops them all, nothing is ticked, and
    // packing then falls back to bit 0.
    const Case cases[] = {
        {0xFFFF, 0x1FF}, {0x0001, 0x0001}, {0x0024, 0x0024}, {0x0100, 0x0100}, {0xFE00, 0x0001}};
    for (const Case& c : cases)
        EXPECT_EQ(PackWeatherChecks(UnpackWeatherChecks(c.in)), c.out) << std::hex << c.in;
    WeatherChecks none{};
    EXPECT_EQ(PackWeatherChecks(none), 1);
}

TEST(WeatherChecks, NamesAreTheDialogsLabels)
{
    EXPECT_STREQ(WeatherCheckName(0), "Clear");
    EXPECT_STREQ(WeatherCheckName(3), "Dense Fog");
    EXPECT_STREQ(WeatherCheckName(8), "Pitch Black");
    EXPECT_STREQ(WeatherCheckName(9), "");
}
