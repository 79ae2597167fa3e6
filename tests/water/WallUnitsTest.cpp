// The wall dialog's number text and the wall tool's naming and reach.

#include "water/WallUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(WallUnits, FeetToUnitsRoundsHalfUpAndLimits)
{
    // At 256 units to the foot, -0.5 / 256 ft is exactly -0.5 units and goes up to 0, while -0.002
    // ft is -0.512 and goes to -1. The 2e6 cases stop at a million feet either way.
    const struct
    {
        double feet;
        int32_t units;
    } cases[] = {
        {0.0, 0},        {1.0, 256},   {-0.001, 0},      {-0.002, -1},       {0.5 / 256, 1},
        {-0.5 / 256, 0}, {12.3, 3149}, {2e6, 256000000}, {-2e6, -256000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walls::FeetToUnits(c.feet), c.units) << c.feet;
}

TEST(WallUnits, FormatUnitsNeverShowsMinusZero)
{
    EXPECT_EQ(walls::FormatUnits(0), "0.00");
    // -1 unit is about -0.004 ft, which rounds to zero at two decimals, so the sign must go too.
    EXPECT_EQ(walls::FormatUnits(-1), "0.00");
    EXPECT_EQ(walls::FormatUnits(256), "1.00");
    EXPECT_EQ(walls::FormatUnits(-384), "-1.50");
    EXPECT_EQ(walls::FormatUnits(25600), "100.00");
}

TEST(WallUnits, ParseNumberNeedsADigitAndAFiniteDecimal)
{
    // Spaces around a number are accepted, but trailing letters are not; 1e999 is refused because
    // it overflows a double.
    const struct
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"-", std::nullopt},   {"", std::nullopt},     {".", std::nullopt},     {"inf", std::nullopt},
        {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1e999", std::nullopt}, {"12a", std::nullopt},
        {"12.5", 12.5},        {" -3 ", -3.0},         {"-0.001", -0.001},      {"2e3", 2000.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walls::ParseNumber(c.text), c.value) << c.text;
}

TEST(WallUnits, NewWallNameTakesTheSmallestFreeNumberIgnoringCase)
{
    CWallList list;
    EXPECT_EQ(walls::NewWallName(list), "Wall 1");
    list.AddWall("WALL 1");
    list.AddWall("Wall 3");
    // Only 1 and 3 are taken, so the gap at 2 is filled before 4 is used.
    EXPECT_EQ(walls::NewWallName(list), "Wall 2");
    list.AddWall("wall 2");
    EXPECT_EQ(walls::NewWallName(list), "Wall 4");
}

TEST(WallUnits, TooFarIsMoreThanHalfTheWorld)
{
    CWallList list; // 256 cells: 8,192 ft
    const int32_t half = 4096 * 256;
    EXPECT_FALSE(walls::TooFarApart(list, 0, 0, half, 0));
    EXPECT_TRUE(walls::TooFarApart(list, 0, 0, half + 1, 0));
    // Each axis is under 4,096 ft, but the diagonal is about 4,243 ft, so straight-line distance
    // decides.
    EXPECT_TRUE(walls::TooFarApart(list, 0, 0, 3000 * 256, 3000 * 256));
}

} // namespace
