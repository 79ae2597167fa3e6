// The plain rules behind the light, fog, object and group property dialogs.

#include "atmosphere/LightFogDialogRules.h"
#include "atmosphere/LightPool.h"
#include "atmosphere/ObjectPropertiesRules.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Sets just the four values that decide about the cone; the others keep their defaults.
LightParams Cone(int source, float length, float rim, float base)
{
    LightParams light;
    light.visibleSource = source;
    light.coneLength = length;
    light.coneRim = rim;
    light.coneBase = base;
    return light;
}

} // namespace

TEST(PropertyDialogRules, ConeIsDrawnAndRimZeroWithBase)
{
    struct Case
    {
        LightParams light;
        bool drawn;
        bool rimZero;
    };
    // A cone needs a source of 2 or more, a length above 0 and a rim or base other than 0. The rim
    // warning is raised just where a cone would be drawn, so source 1 with rim 0 does not raise
    // it. A rim of -0.0 counts as 0.
    const Case cases[] = {
        {Cone(2, 125, 10, 3.5f), true, false}, {Cone(2, 125, 0, 3.5f), true, true},
        {Cone(2, 125, 10, 0), true, false},    {Cone(2, 125, 0, 0), false, false},
        {Cone(1, 125, 0, 3.5f), false, false}, {Cone(0, 125, 0, 3.5f), false, false},
        {Cone(2, 0, 0, 3.5f), false, false},   {Cone(2, -5, 10, 3.5f), false, false},
        {Cone(3, 1, 0, 0.01f), true, true},    {Cone(2, 125, -0.0f, 3.5f), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConeIsDrawn(c.light), c.drawn) << c.light.visibleSource << " " << c.light.coneLength;
        EXPECT_EQ(ConeRimZeroWithBase(c.light), c.rimZero) << c.light.coneRim << " " << c.light.coneBase;
    }
}

TEST(PropertyDialogRules, LightOpensWithARaisedRadiusAndTheStatusLineFollowsTheGuide)
{
    // Each value is out of range in its own way. Radius and brightness move to the nearest limit,
    // a source of 7 falls back to 0 instead of the highest choice, and a nonzero allWeathers
    // becomes 1.
    LightParams stored;
    stored.radius = 0.4f;
    stored.brightness = 9.0f;
    stored.visibleSource = 7;
    stored.allWeathers = 5;
    bool raised = false;
    const LightParams open = OpenLightBlock(stored, raised);
    EXPECT_TRUE(raised);
    EXPECT_EQ(open.radius, 1.0f);
    EXPECT_EQ(open.brightness, 3.75f);
    EXPECT_EQ(open.visibleSource, 0);
    EXPECT_EQ(open.allWeathers, 1);

    // The three inputs are the weather mask, the ambient and the coarse grid flag, in the order
    // LightPoolStatus takes them.
    const LightGuideInputs all{0x1FF, 0, 1};
    const LightParams plain;
    EXPECT_EQ(LightStatusLine(true, "1", 1.0f, all, plain), "Radius was under 1 in the file: raised to 1.");
    // The note about the raised radius goes away once the text no longer reads 1, even though the
    // flag is still set.
    EXPECT_EQ(LightStatusLine(true, "64", 1.0f, all, plain), "Radius = wide.  Height = free.");
    // The typed radius counts, not the stored 64: 20 ft is under the 32 ft limit.
    EXPECT_EQ(LightStatusLine(false, "20", 64.0f, all, plain), LightPoolStatusText(4));
    EXPECT_EQ(LightStatusLine(false, "20", 64.0f, {0x01C, 62000, 1}, plain), LightPoolStatusText(3));
    EXPECT_EQ(LightStatusLine(false, "20", 64.0f, {0x023, 0, 1}, plain), LightPoolStatusText(2));
    EXPECT_EQ(LightStatusLine(false, "", 20.0f, all, plain), LightPoolStatusText(4))
        << "empty text: stored radius";
    // 1e400 looks like a number but overflows, so it is treated like the other unusable texts and
    // the stored 64 counts.
    for (const char* junk : {"12abc", "abc", "1e400"})
        EXPECT_EQ(LightStatusLine(false, junk, 64.0f, all, plain), "Radius = wide.  Height = free.")
            << junk << ": text that is no number keeps the stored radius";
    const LightParams rimZero = Cone(2, 125, 0, 3.5f);
    EXPECT_EQ(LightStatusLine(false, "64", 64.0f, all, rimZero),
              "Cone rim 0 with a base: older games divide by zero.");
    EXPECT_EQ(LightStatusLine(false, "20", 64.0f, all, rimZero),
              "Cone rim 0 with a base: older games divide by zero.")
        << "the cone warning comes before the ground-vertex warning";
    // A radius under 1 outranks the cone warning, which in turn outranks the ground-vertex one.
    EXPECT_EQ(LightStatusLine(false, "0.5", 64.0f, all, rimZero), LightPoolStatusText(1));

    // A dialog can hand back negative sizes; closing turns each of them into 0 before they are
    // stored.
    LightParams edited = Cone(2, -1, -2, -3);
    edited.glowRadius = -4;
    const LightParams closed = ClosedLightBlock(edited);
    EXPECT_EQ(closed.coneLength, 0.0f);
    EXPECT_EQ(closed.coneRim, 0.0f);
    EXPECT_EQ(closed.coneBase, 0.0f);
    EXPECT_EQ(closed.glowRadius, 0.0f);
}

TEST(PropertyDialogRules, FogRoundnessSliderKeepsAnUnmovedValue)
{
    struct Case
    {
        float stored;
        int slider;
        float after;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The slider has whole percents, so 0.333 opens at 33. Leaving it there must not turn the
    // value into 0.33, while moving it to 34 gives 0.34. A stored value outside 0 to 1 is not
    // kept: 1.7 opens at 100 and closes as 1.0, and NaN opens at 0.
    const Case cases[] = {
        {0.333f, 33, 0.333f}, {0.333f, 34, 0.34f}, {0.0f, 0, 0.0f}, {1.0f, 100, 1.0f},    {1.7f, 100, 1.0f},
        {-0.2f, 0, 0.0f},     {nan, 0, 0.0f},      {nan, 40, 0.4f}, {0.335f, 34, 0.335f}, {0.5f, 33, 0.33f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FogRoundnessAfterOk(c.stored, c.slider), c.after) << c.stored << " " << c.slider;
    EXPECT_EQ(FogRoundnessSliderPosition(0.333f), 33);
    // 33.5 rounds up, so the position is the nearest percent and not the value cut down.
    EXPECT_EQ(FogRoundnessSliderPosition(0.335f), 34);
    EXPECT_EQ(FogRoundnessSliderPosition(4.0f), 100);
    EXPECT_EQ(FogRoundnessSliderPosition(-1.0f), 0);
}

TEST(PropertyDialogRules, WeatherBoxesMapToMaskBits)
{
    // The masks cover no box, the first, the last, all nine and a mixed pattern, so a shifted or
    // reversed bit order cannot pass the round trip.
    for (uint32_t mask : {0u, 1u, 0x100u, 0x1FFu, 0x0A5u}) {
        const auto checks = WeatherChecksFromMask(mask);
        EXPECT_EQ(WeatherMaskFromChecks(checks), mask);
    }
    EXPECT_EQ(WeatherMaskFromChecks(WeatherChecksFromMask(0xFFFF)), 0x1FFu)
        << "nothing above the nine weathers";
    std::array<bool, 9> onlyNight{};
    // The box index is the bit number: box 7 gives 1 << 7 = 0x80.
    onlyNight[7] = true;
    EXPECT_EQ(WeatherMaskFromChecks(onlyNight), 0x80u);

    FogParams opened;
    opened.roundness = 0.333f;
    opened.width = 10;
    // 33 is the position at which 0.333 opens, so the closed block must carry the unrounded value.
    const FogParams closed = ClosedFogBlock(opened, OpenFogValues(opened), 33, std::array<bool, 9>{});
    EXPECT_EQ(closed.weatherMask, 0u) << "no box ticked: the volume never shows";
    EXPECT_FLOAT_EQ(closed.roundness, 0.333f);
    EXPECT_EQ(closed.width, 10.0f);
}

TEST(PropertyDialogRules, FogValuesOpenInPercentAndCloseClamped)
{
    FogParams stored;
    stored.opacityCap = 0.42f;
    stored.wisps = 3.0f;
    stored.wispSize = 0.2f;
    stored.drift = -4.0f;
    // Opening already limits the values: wisps of 3.0 would be 300 % and show as 100, a wisp size
    // of 0.2 rises to 1, and a negative drift becomes 0.
    const FogDialogValues open = OpenFogValues(stored);
    EXPECT_FLOAT_EQ(open.opacityPercent, 42.0f);
    EXPECT_FLOAT_EQ(open.wispsPercent, 100.0f);
    EXPECT_EQ(open.wispSize, 1.0f);
    EXPECT_EQ(open.drift, 0.0f);

    FogDialogValues edited = open;
    edited.halfHeight = -3;
    edited.softTop = -1;
    edited.opacityPercent = 25;
    // The fields may have been edited since opening, so closing limits them again and turns
    // percent back into a share: 25 becomes 0.25.
    const FogParams closed = ClosedFogBlock(stored, edited, 100, WeatherChecksFromMask(0x1FF));
    EXPECT_EQ(closed.halfHeight, 0.0f);
    EXPECT_EQ(closed.softTop, 0.0f);
    EXPECT_FLOAT_EQ(closed.opacityCap, 0.25f);
    EXPECT_EQ(closed.weatherMask, 0x1FFu);
}

TEST(PropertyDialogRules, FogFloorAndTopReadout)
{
    // The floor is the ground plus the offset, 100 - 2.5, and the top is the floor plus the height
    // of 20.
    EXPECT_EQ(FogFloorTopText(100.0, -2.5, 20.0), "Floor 97.5 ft, top 117.5 ft");
    // Numbers are rounded to one decimal and a trailing .0 is dropped: 97.98 becomes 98.0 and
    // reads 98.
    EXPECT_EQ(FogFloorTopText(97.98, 0.0, 20.0), "Floor 98 ft, top 118 ft");
    EXPECT_EQ(FogFloorTopText(0.0, -10.0, 4.0), "Floor -10 ft, top -6 ft");
    EXPECT_EQ(FogFloorTopText(10.0, 0.06, 0.0), "Floor 10.1 ft, top 10.1 ft");
}

TEST(PropertyDialogRules, UnitsAndAngleWrap)
{
    struct Case
    {
        double in;
        double out;
    };
    // 360 stays 360 and is not folded to 0, while -720 gives 0 and 360.5 gives 0.5. Code that
    // compares angles must expect both 0 and 360.
    for (const Case& c : {Case{-90, 270}, Case{725, 5}, Case{360, 360}, Case{0, 0}, Case{-720, 0},
                          Case{360.5, 0.5}, Case{-0.01, 359.99}})
        EXPECT_NEAR(WrapDegrees(c.in), c.out, 1e-9) << c.in;
    // Infinity has no remainder within a turn, so it gives 0 instead of passing NaN on.
    EXPECT_EQ(WrapDegrees(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_NEAR(DegreesFromRadians(3.1415926535898 / 2), 90.0, 1e-9);
    EXPECT_NEAR(RadiansFromDegrees(180.0), 3.1415926535898, 1e-12);
    // Positions are stored in half feet: 100 units show as 50 in feet mode and as 100 otherwise.
    EXPECT_EQ(PositionToDisplay(100.0, true), 50.0);
    EXPECT_EQ(PositionToDisplay(100.0, false), 100.0);
    EXPECT_EQ(PositionFromDisplay(50.0, true), 100.0);
    EXPECT_EQ(PositionFromDisplay(50.0, false), 50.0);
}

TEST(PropertyDialogRules, NudgeTable)
{
    struct Case
    {
        int key;
        bool shift, ctrl, alt, feet;
        NudgeField field;
        double step;
    };
    // Keys work in pairs, such as D and C for X up and down. Shift changes the step and Shift with
    // Ctrl makes it fine, but Shift does not enlarge it everywhere: for Pitch it goes from 1 to
    // 0.1. Ctrl without Shift, or Alt, gives no nudge, which leaves those combinations to other
    // commands.
    const Case cases[] = {
        {'C', false, false, false, false, NudgeField::X, -10},
        {'D', true, false, false, false, NudgeField::X, 100},
        {'D', true, true, false, false, NudgeField::X, 0.1},
        {'D', true, true, false, true, NudgeField::X, 0.2},
        {'V', false, false, false, false, NudgeField::Y, -10},
        {'F', true, true, false, false, NudgeField::Y, 0.1},
        {'X', false, false, false, false, NudgeField::AboveGround, -1},
        {'S', true, false, false, false, NudgeField::AboveGround, 5},
        {'S', true, true, false, false, NudgeField::AboveGround, 0.1},
        {'T', false, false, false, false, NudgeField::Orientation, -1},
        {'R', true, false, false, false, NudgeField::Orientation, 10},
        {'R', true, true, false, false, NudgeField::Orientation, 0.01},
        {'B', false, false, false, false, NudgeField::Pitch, -1},
        {'G', true, false, false, false, NudgeField::Pitch, 0.1},
        {'N', true, true, false, false, NudgeField::Tilt, -0.01},
        {'H', false, false, false, false, NudgeField::Tilt, 1},
        {'D', false, true, false, false, NudgeField::None, 0},
        {'D', false, false, true, false, NudgeField::None, 0},
        {'A', false, false, false, false, NudgeField::None, 0},
        {'1', false, false, false, false, NudgeField::None, 0},
    };
    for (const Case& c : cases) {
        const Nudge nudge = NudgeForKey(c.key, c.shift, c.ctrl, c.alt, c.feet);
        EXPECT_EQ(nudge.field, c.field) << char(c.key) << c.shift << c.ctrl << c.alt;
        EXPECT_DOUBLE_EQ(nudge.step, c.step) << char(c.key) << c.shift << c.ctrl << c.alt;
    }
    // Shift+Ctrl+D in feet mode moves by 0.1 ft, without it by 0.05 ft.
    EXPECT_DOUBLE_EQ(PositionToDisplay(NudgeForKey('D', true, true, false, true).step, true), 0.1);
    EXPECT_DOUBLE_EQ(PositionToDisplay(NudgeForKey('D', true, true, false, false).step, false) * 0.5, 0.05);
    // Each field has its own limit: X stops at 0, angles wrap round (355 + 10 = 5), and the height
    // above ground may go negative.
    EXPECT_EQ(ApplyNudge(NudgeField::X, 5, -10), 0.0);
    EXPECT_EQ(ApplyNudge(NudgeField::Orientation, 355, 10), 5.0);
    EXPECT_EQ(ApplyNudge(NudgeField::Pitch, 0.5, -1), 359.5);
    EXPECT_EQ(ApplyNudge(NudgeField::AboveGround, 0, -1), -1.0);
}

TEST(PropertyDialogRules, RowsFollowTheType)
{
    // The loop runs over all 17 type indices, so a row that appears for a wrong type fails as well
    // as one that is missing.
    for (int type = 0; type <= 16; ++type) {
        const ObjectTypeRows rows = RowsForTypeIndex(type);
        EXPECT_EQ(rows.sequence, type == 6) << type;
        EXPECT_EQ(rows.velocities, type == 10 || type == 13) << type;
        EXPECT_EQ(rows.light, type == 12) << type;
        EXPECT_EQ(rows.fog, type == 14) << type;
        EXPECT_EQ(rows.levelAndSounds, type < 15) << type;
        EXPECT_EQ(rows.topCrush, type == 16) << type;
    }
    const CheckpointRows none = CheckpointRowsFor(0, 6, true, 1);
    EXPECT_FALSE(none.splitShown || none.laneShown || none.roleShown || none.mainRouteShown);
    // Here the split, role and main-route rows go together, while the lane row stays hidden.
    const CheckpointRows race = CheckpointRowsFor(3, 6, true, 1);
    EXPECT_TRUE(race.splitShown && race.roleShown && race.mainRouteShown);
    EXPECT_FALSE(race.laneShown);
    EXPECT_FALSE(CheckpointRowsFor(1, 6, false, 1).mainRouteShown);
    // The last argument switches between two rows: at 2 the main-route row goes and the lane row
    // becomes usable, at 1 it is the other way round.
    EXPECT_FALSE(CheckpointRowsFor(1, 6, true, 2).mainRouteShown);
    EXPECT_TRUE(CheckpointRowsFor(1, 6, true, 2).laneEnabled);
    EXPECT_FALSE(CheckpointRowsFor(1, 6, true, 1).laneEnabled);
    // Shown and enabled are separate: split and lane appear here, yet can't be used.
    const CheckpointRows gate = CheckpointRowsFor(2, 0, false, 0);
    EXPECT_TRUE(gate.splitShown && gate.laneShown);
    EXPECT_FALSE(gate.splitEnabled || gate.roleEnabled || gate.laneEnabled);
}

TEST(PropertyDialogRules, CheckpointRoleReadout)
{
    // A number that occurs twice is one checkpoint: 1, 2, 2, 5 with 3 typed makes four places, and
    // the two lower numbers put 3 in third place.
    const std::vector<int32_t> others{1, 2, 2, 5};
    EXPECT_EQ(CheckpointRoleReadout(1, 6, "3", others, 0), "Launch (checkpoint 3 of 4)");
    const std::vector<int32_t> withCopy{1, 2, 3, 5};
    EXPECT_EQ(CheckpointRoleReadout(1, 6, "3", withCopy, 1), "Launch (checkpoint 3 of 4)");
    // The list already holds a 3. With a last argument of 0 it counts beside the typed one, which
    // makes 5; with 1, as above, the two are one place and the total is 4.
    EXPECT_EQ(CheckpointRoleReadout(1, 6, "3", withCopy, 0), "Launch (checkpoint 3 of 5)");
    // A number above all others takes the last place, and the last place is the finish. In the
    // same way 0 comes first and is the pre-stage.
    EXPECT_EQ(CheckpointRoleReadout(1, 6, "9", others, 0), "Finish (checkpoint 4 of 4)");
    EXPECT_EQ(CheckpointRoleReadout(1, 6, "0", others, 0), "Pre-stage (checkpoint 1 of 4)");
    EXPECT_EQ(CheckpointRoleReadout(3, 6, "0", others, 0), "Gate (checkpoint 1 of 4)");
    EXPECT_EQ(CheckpointRoleReadout(3, 6, " 2 ", others, 2), "Gate (checkpoint 2 of 3)");
    // Text that is not a whole number gives no readout at all, instead of one for the part that
    // could be read.
    EXPECT_EQ(CheckpointRoleReadout(1, 6, "3x", others, 0), "");
    EXPECT_EQ(CheckpointRoleReadout(1, 6, "", others, 0), "");
    EXPECT_EQ(CheckpointRoleReadout(1, 5, "3", others, 0), "");
    EXPECT_EQ(CheckpointRoleReadout(2, 6, "1", {}, 0), "Finish (checkpoint 1 of 1)");
}

TEST(PropertyDialogRules, ResizeArithmetic)
{
    // The members are x, y, width and height, so a control that stretches changes the third or
    // fourth number and one that moves changes the first two.
    const PropertiesRect r{10, 20, 30, 12};
    struct Case
    {
        int id;
        PropertiesRect out;
    };
    // w = 100, h = 40: c = 33, e = 50.
    const Case cases[] = {
        {1, {110, 60, 30, 12}},    {1650, {110, 60, 30, 12}}, {1156, {10, 20, 130, 12}},
        {1361, {110, 20, 30, 12}}, {1137, {110, 20, 30, 12}}, {1057, {10, 20, 80, 12}},
        {1058, {60, 20, 80, 12}},  {1368, {60, 20, 30, 12}},  {1063, {10, 60, 80, 12}},
        {1094, {60, 60, 30, 12}},  {1367, {60, 60, 80, 12}},  {1159, {10, 20, 63, 12}},
        {1162, {43, 20, 30, 12}},  {1161, {43, 20, 63, 12}},  {1163, {76, 20, 30, 12}},
        {1160, {76, 20, 64, 12}},  {1655, {10, 60, 30, 12}},  {1322, {10, 60, 30, 12}},
        {1157, {10, 20, 30, 12}},  {1363, {10, 20, 30, 12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutPropertiesControl(c.id, r, 100, 40), c.out) << c.id;
    EXPECT_EQ(LayoutPropertiesControl(1, r, -50, -5), r) << "smaller than at creation moves nothing";
    // One extra pixel has a third of 0, so the last column stays where it is and takes the whole
    // pixel as width.
    EXPECT_EQ(LayoutPropertiesControl(1160, r, 1, 0), (PropertiesRect{10, 20, 31, 12}));

    // The arguments are the remembered size, the size at creation and the screen. The remembered
    // size is used if neither side is below creation size or beyond the screen; otherwise both
    // sides are replaced, so the valid height of 600 is lost together with a width of 300.
    EXPECT_EQ(OpeningPropertiesSize({500, 600}, {400, 500}, {1366, 768}), (std::array<int, 2>{500, 600}));
    EXPECT_EQ(OpeningPropertiesSize({300, 600}, {400, 500}, {1366, 768}), (std::array<int, 2>{540, 500}));
    EXPECT_EQ(OpeningPropertiesSize({500, 400}, {400, 500}, {1366, 768}), (std::array<int, 2>{540, 500}));
    EXPECT_EQ(OpeningPropertiesSize({2000, 600}, {400, 500}, {1366, 768}), (std::array<int, 2>{540, 500}));
    EXPECT_EQ(OpeningPropertiesSize({0, 0}, {400, 500}, {1366, 768}), (std::array<int, 2>{540, 500}));
}

TEST(PropertyDialogRules, GroupFieldEdits)
{
    struct Case
    {
        int field;
        const char* text;
        const char* opened;
        bool edited;
    };
    // An edit needs text that is a valid number and differs from what was shown at opening. An
    // emptied field is therefore no edit, while a number typed into a blank one is. Blanks around
    // a number don't count as a difference. Field 5 takes whole numbers, so 12.5 is refused there
    // but accepted in field 3.
    const Case cases[] = {
        {0, "", "100", false},   {0, "100", "100", false}, {0, "200", "100", true},
        {0, "200", "", true},    {5, "12.5", "", false},   {3, "12.5", "", true},
        {2, "1e400", "", false}, {2, " 45 ", "", true},    {2, "45", " 45 ", false},
        {1, "3abc", "", false},  {6, "-4", "", true},      {7, "99999999999", "", false},
        {1, "nan", "", false},   {4, "inf", "", false},    {2, "0", "0", false},
        {0, "+7", "", true},     {5, "0x10", "", false},   {1, "-2.5", "0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGroupFieldEdited(c.field, c.text, c.opened), c.edited)
            << c.field << " '" << c.text << "'";
    // Reading accepts the same forms that count as an edit, blanks and a plus sign included.
    EXPECT_EQ(ReadGroupField(2, " 45 "), 45.0);
    EXPECT_EQ(ReadGroupField(0, "+7"), 7.0);
    // The refusal quotes the typed text and tells a fraction in a whole-number field apart from
    // text that is no usable number.
    EXPECT_EQ(GroupFieldRefusal(5, "12.5"), "Width: \"12.5\" is not a whole number.");
    EXPECT_EQ(GroupFieldRefusal(2, "1e400"), "Orientation: \"1e400\" is not a number.");
    EXPECT_STREQ(GroupPlacementLabel(2, false), "Orientation (deg)");
    EXPECT_STREQ(GroupPlacementLabel(2, true), "Turn by (deg)");
    EXPECT_STREQ(GroupPlacementLabel(1, true), "Raise by");
    // An empty label, not a null pointer, is the answer for a field without a wording for relative
    // changes.
    EXPECT_STREQ(GroupPlacementLabel(0, true), "");
}

TEST(PropertyDialogRules, SoundNamesAndFrameNames)
{
    // Just the last extension is cut off, so the inner dot stays. The name goes to capitals, but
    // the folder keeps its case, which matters on file systems that tell the two apart.
    const PickedSound engine = SoundFromWavPath("/home/u/sounds/engine.loop.wav");
    EXPECT_EQ(engine.name, "ENGINE.LOOP");
    EXPECT_EQ(engine.folder, "/home/u/sounds");
    EXPECT_TRUE(engine.refusal.empty());
    const PickedSound spaced = SoundFromWavPath("/home/u/my sounds/big bang.WAV");
    EXPECT_EQ(
        spaced.refusal,
        "\"big bang.WAV\": a sound file name may not contain a space. Rename the file and pick it again.");
    // A refused file leaves the name empty, so the refusal text must be looked at before the name
    // is used.
    EXPECT_TRUE(spaced.name.empty());
    EXPECT_TRUE(SoundFromWavPath("/home/u/my sounds/bang.wav").refusal.empty()) << "only the name counts";
    // Nothing is left in front of the extension, so there would be no name to store.
    EXPECT_FALSE(SoundFromWavPath("/x/.wav").refusal.empty());

    for (const char* bare : {"FRAME1.BIN", "cab_02.bin"})
        EXPECT_TRUE(IsBareFrameName(bare)) << bare;
    // Both kinds of slash are refused on any platform, and so are two dots in a row, even inside a
    // name such as x..bin.
    for (const char* bad : {"", "..\\X.BIN", "A/B.BIN", "A\\B.BIN", "..", "x..bin"})
        EXPECT_FALSE(IsBareFrameName(bad)) << bad;
}

TEST(PropertyDialogRules, TopCrushFrameNamesAreBareAndShort)
{
    using Names = std::vector<std::string>;
    // Names are put in capitals, and a repeat is dropped while the order of first appearance
    // stays.
    EXPECT_EQ(TopCrushFrameNames(Names{"CAB1.BIN", "cab2.bin", "CAB1.BIN"}), (Names{"CAB1.BIN", "CAB2.BIN"}));
    // A name with a path is left out entirely, not cut to its last part: /abs/X.BIN does not come
    // back as X.BIN.
    EXPECT_EQ(TopCrushFrameNames(Names{"..\\..\\ETC.BIN", "/abs/X.BIN", "SUB/Y.BIN", "OK.BIN", ""}),
              (Names{"OK.BIN"}));
    // The first name has 29 characters with its extension and is dropped rather than shortened;
    // the second has 24 and stays.
    EXPECT_EQ(TopCrushFrameNames(Names{"ABCDEFGHIJKLMNOPQRSTUVWXY.BIN", "ABCDEFGHIJKLMNOPQRST.BIN"}),
              (Names{"ABCDEFGHIJKLMNOPQRST.BIN"}));
    EXPECT_TRUE(TopCrushFrameNames(Names{}).empty());
}
