/*
 * Pins the arithmetic for truck headings and heights and the table of enabled dialog commands.
 * Headings are radians shown as whole degrees; heights count 128 units to a foot and are stored in
 * steps of 256 units, or 2 ft. The functions get what they need as arguments, so the tests need no
 * track.
 */
#include "track/TruckProperties.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

TEST(TruckProperties, AngleIsBroughtIntoRangeButThreeSixtyStays)
{
    const float pi = float(std::numbers::pi);
    EXPECT_EQ(TruckAngleDegrees(-pi / 2), 270);
    EXPECT_EQ(TruckAngleDegrees(0.0f), 0);
    // About 360.06 degrees shows as 360 rather than wrapping to 0, while 900 degrees below loses
    // two full turns and shows 180.
    EXPECT_EQ(TruckAngleDegrees(2 * pi + 0.001f), 360);
    EXPECT_EQ(TruckAngleDegrees(5 * pi), 180);
    EXPECT_NEAR(TruckHeadingFromDegrees(90), pi / 2, 1e-6);
}

// A reversal adds pi and does not wrap: 0.5 becomes about 3.64, then 6.78.
TEST(TruckProperties, ReverseTwiceAddsTwoPiAndShowsTheSameAngle)
{
    const float start = 0.5f;
    const float twice = ReversedTruckHeading(ReversedTruckHeading(start));
    EXPECT_NEAR(twice, start + 2 * std::numbers::pi, 1e-5);
    EXPECT_EQ(TruckAngleDegrees(twice), TruckAngleDegrees(start));
}

TEST(TruckProperties, FeetTextBecomesTwoFootStepsWithinTheHighest)
{
    const int32_t highest = 200 * 128; // 200 ft
    // 24.5 ft is 3136 units; adding half a step and shifting gives 3264 >> 8 = 12 steps.
    EXPECT_EQ(TruckHeightFromFeetText("24.5", highest), (int32_t(24.5 * 128) + 128) >> 8);
    EXPECT_EQ(TruckHeightFromFeetText("10", highest), 5);
    EXPECT_EQ(TruckHeightFromFeetText("9999", highest), highest / 256);
    EXPECT_FALSE(TruckHeightFromFeetText("tall", highest));
}

TEST(TruckProperties, SpinStepsOneFootWithinZeroAndTheHighest)
{
    const int32_t highest = 3 * 128;
    // "1.00" is 128 units and one step adds 128, giving 256. The second argument, the last value,
    // matters only when the text does not parse.
    TruckHeightSpin s = StepTruckHeight("1.00", 0, 1, highest);
    EXPECT_EQ(s.value, 256);
    EXPECT_EQ(s.text, "2.00");
    s = StepTruckHeight("0.00", 0, -1, highest);
    EXPECT_EQ(s.value, 0);
    EXPECT_EQ(s.text, "0.00");
    s = StepTruckHeight("3.00", 0, 1, highest);
    EXPECT_EQ(s.text, "3.00");
    // Text that does not parse steps from the last value.
    s = StepTruckHeight("x", 128, 1, highest);
    EXPECT_EQ(s.value, 256);
}

TEST(DialogCommandRules, TheTableOfStates)
{
    struct Case
    {
        int command;
        DialogCommandState state;
        bool enabled;
    };
    // Rows that differ in one flag show what decides: 32899 is enabled by {false, true, false} and
    // loses that when the first or the third flag is set too. 12345 stays disabled with those same
    // flags.
    const Case cases[] = {
        {32828, {false, false, false}, true}, {32828, {true, true, false}, false},
        {32873, {false, true, false}, true},  {32873, {false, false, false}, false},
        {32873, {true, true, false}, false},  {32899, {false, true, true}, false},
        {32899, {false, true, false}, true},  {32899, {true, true, false}, false},
        {32943, {true, true, false}, false},  {32897, {false, false, false}, true},
        {32815, {true, false, false}, true},  {32814, {true, false, false}, true},
        {32805, {true, false, false}, true},  {33255, {true, false, false}, false},
        {12345, {false, true, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDialogCommandEnabled(c.command, c.state), c.enabled) << c.command;
}
