/*
 * Checks the rules behind the tool bars with GoogleTest: how heights become field text and are
 * read back, how values are clamped and stepped, and which results commands, keys and sliders
 * give. Heights are whole units, 256 to a classic step and 128 to a version 6 foot, and a
 * HeightKind decides which of the two a text is read in. The larger tests run a local table of
 * cases through a loop, with a trace or a streamed message to name the failing row. The tests
 * share only the constants and the helper at the top, none of which change, so they can run in any
 * order.
 */
#include "app/BarRules.h"

#include "platform/WinCodes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>

namespace {

// The second value is the highest version 6 height in units; the classic kinds carry 0 there.
const HeightKind kEightBit{false, 0};
const HeightKind kSixteenBit{true, 0};
// At 128 units to the foot, 0xFFFF is 65535 / 128, shown as 511.99 ft, and 0x100000 is exactly
// 8192 ft.
const HeightKind kV6Standard{true, 0xFFFF};
const HeightKind kV6Tall{true, 0x100000};

// Turns a kind into readable text for the failure traces; no expected value depends on it.
std::string KindName(const HeightKind& kind)
{
    // Version 6 has to be asked first: both version 6 kinds above also have sixteenBit set, so the
    // other order would report them as "16-bit".
    if (kind.Version6())
        return "v6 highest " + std::to_string(kind.v6Highest);
    return kind.sixteenBit ? "16-bit" : "8-bit";
}

TEST(BarRulesTest, HeightKindOfTrack)
{
    // A false first argument gives the 8-bit kind even when the later arguments would otherwise
    // lead to version 6.
    EXPECT_EQ(HeightKindOf(false, 3, true, 0xFFFF), kEightBit);
    // With the first argument true, a 0 in second place still means 8-bit, and the highest height
    // is ignored while the third argument is false.
    EXPECT_EQ(HeightKindOf(true, 0, false, 0xFFFF), kEightBit);
    EXPECT_EQ(HeightKindOf(true, 2, false, 0xFFFF), kSixteenBit);
    EXPECT_EQ(HeightKindOf(true, 1, true, 0xFFFF), kV6Standard);
    EXPECT_EQ(HeightKindOf(true, 3, true, 0x100000), kV6Tall);
}

// The text the Altitude field shows for a height, and the height that text reads back as.
TEST(BarRulesTest, AltitudeTextRoundTripsInEveryKind)
{
    // The tool is part of a case because version 6 gives tool 6 a lower limit of 0. The height
    // read back can differ from the one shown, since the text keeps fewer digits than the units
    // hold.
    struct Case
    {
        HeightKind kind;
        int tool;
        int32_t height;
        const char* text;
        int32_t readBack;
    };
    // Worked rows: 8224 / 256 is 32.125, shown as "32.12", and 32.12 * 256 = 8222.72 reads back as
    // 8223. In feet, 70000 / 128 is 546.875, shown as "546.88", which reads back as 70000.64 and
    // so 70001. A change to either rounding rule shows up in these rows first.
    const Case cases[] = {
        // Whole steps: halves away from zero, the spin's +-255.
        {kEightBit, 0, 8192, "32", 8192},
        {kEightBit, 0, 8320, "33", 8448},
        {kEightBit, 0, -8320, "-33", -8448},
        {kEightBit, 0, 127, "0", 0},
        {kEightBit, 0, 128, "1", 256},
        {kEightBit, 0, -128, "-1", -256},
        {kEightBit, 0, 100000, "255", 65280},
        {kEightBit, 0, -100000, "-255", -65280},
        // Decimal steps: two decimals at most, trailing zeros dropped, no minus zero.
        {kSixteenBit, 0, 8192, "32", 8192},
        {kSixteenBit, 0, 8218, "32.1", 8218},
        {kSixteenBit, 0, 8224, "32.12", 8223},
        {kSixteenBit, 0, 8320, "32.5", 8320},
        {kSixteenBit, 0, -256, "-1", -256},
        {kSixteenBit, 0, -1, "0", 0},
        {kSixteenBit, 0, 1, "0", 0},
        {kSixteenBit, 6, -300, "-1.17", -300},
        {kSixteenBit, 0, 70000, "255", 65280},
        {kSixteenBit, 0, -70000, "-255", -65280},
        // Feet within the altitude limits; Plane never goes below 0.
        {kV6Standard, 0, 640, "5.00", 640},
        {kV6Standard, 0, -640, "-5.00", -640},
        {kV6Standard, 6, -640, "0.00", 0},
        {kV6Standard, 7, 70000, "511.99", 65535},
        {kV6Standard, 0, -70000, "-511.99", -65535},
        {kV6Standard, 0, 1, "0.01", 1},
        {kV6Tall, 0, 1048576, "8192.00", 1048576},
        {kV6Tall, 0, 2000000, "8192.00", 1048576},
        {kV6Tall, 0, -2000000, "-8192.00", -1048576},
        {kV6Tall, 6, -2000000, "0.00", 0},
        {kV6Tall, 0, 70000, "546.88", 70001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind) + " tool " + std::to_string(c.tool) + " height " +
                     std::to_string(c.height));
        // The text made here is fed straight into the parser below, so a case covers both
        // directions and a wrong text usually fails both checks.
        const std::string text = AltitudeText(c.height, c.kind, c.tool);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(ParseAltitude(text, c.kind), c.readBack);
    }
}

// Covers what a user may type rather than what the program writes: a comma as decimal sign, a
// leading space, words, an empty field and huge numbers. Text that is not wholly a number gives 0,
// so "5 ft" is 0 and not 5 ft.
TEST(BarRulesTest, AltitudeFieldReadsAsTheTrackShowsHeights)
{
    struct Case
    {
        HeightKind kind;
        const char* text;
        int32_t height;
    };
    // Parsing does not apply the altitude limits, but it does cap the number itself at 100000
    // either way: "1e9" gives 100000 * 256 = 25600000 in steps and 100000 * 128 = 12800000 in
    // feet. The cap keeps the product within an int32. The 8-bit kind rounds to whole steps before
    // scaling, halves away from zero, so "-2.5" becomes -3 * 256 = -768.
    const Case cases[] = {
        {kSixteenBit, "12,5", 3200},
        {kSixteenBit, " 2.5", 640},
        {kSixteenBit, "abc", 0},
        {kSixteenBit, "nan", 0},
        {kSixteenBit, "1e9", 25600000},
        {kSixteenBit, "-1e9", -25600000},
        {kSixteenBit, "inf", 25600000},
        {kSixteenBit, "0.001", 0},
        {kSixteenBit, "0.002", 1}, // floor(0.512 + 0.5)
        {kEightBit, "2.5", 768},
        {kEightBit, "-2.5", -768},
        {kEightBit, "2.49", 512},
        {kEightBit, "12,5", 3328},
        {kEightBit, "", 0},
        {kV6Standard, "5", 640},
        {kV6Standard, "12,5", 1600},
        {kV6Standard, "abc", 0},
        {kV6Standard, "5 ft", 0},
        {kV6Standard, "1e9", 12800000},
        {kV6Tall, "-1e9", -12800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind) + " \"" + c.text + "\"");
        EXPECT_EQ(ParseAltitude(c.text, c.kind), c.height);
    }
}

TEST(BarRulesTest, AltitudeLimits)
{
    // The limits of version 6 lie symmetrically around 0 except for tool 6, whose lowest height is
    // 0.
    EXPECT_EQ(AltitudeLimitsFor(kV6Standard, 0).lowest, -0xFFFF);
    EXPECT_EQ(AltitudeLimitsFor(kV6Standard, 0).highest, 0xFFFF);
    EXPECT_EQ(AltitudeLimitsFor(kV6Standard, 6).lowest, 0);
    EXPECT_EQ(AltitudeLimitsFor(kV6Tall, 7).lowest, -0x100000);
    EXPECT_EQ(AltitudeLimitsFor(kV6Tall, 7).highest, 0x100000);
    // Classic kinds stop at 255 * 256 = 65280 both ways, and tool 6 gets no special lower limit
    // there, unlike in version 6.
    for (const HeightKind& kind : {kEightBit, kSixteenBit}) {
        EXPECT_EQ(AltitudeLimitsFor(kind, 6).lowest, -65280);
        EXPECT_EQ(AltitudeLimitsFor(kind, 6).highest, 65280);
    }
}

// A step starts from the text in the field, not from a stored height. It adds a tenth of a step
// for the 16-bit kind or a whole foot for version 6, then clamps to the limits of the kind and
// tool.
TEST(BarRulesTest, AltitudeStepsByATenthOfAStepOrAFoot)
{
    struct Case
    {
        HeightKind kind;
        int tool;
        const char* field;
        int delta;
        const char* after;
    };
    // Unreadable text counts as 0 before the step, so "x" goes up to "0.1" and "junk" goes down to
    // "-1.00". At a limit the value stays put: "255" plus a tenth is still "255".
    const Case cases[] = {
        {kSixteenBit, 0, "32", 1, "32.1"},       {kSixteenBit, 0, "32.1", 1, "32.2"},
        {kSixteenBit, 0, "32.10", -1, "32"},     {kSixteenBit, 0, "0.1", -1, "0"},
        {kSixteenBit, 0, "0", -1, "-0.1"},       {kSixteenBit, 0, "255", 1, "255"},
        {kSixteenBit, 0, "-255", -1, "-255"},    {kSixteenBit, 0, "x", 1, "0.1"},
        {kSixteenBit, 0, "12,5", 1, "12.6"},     {kV6Standard, 0, "5.00", 1, "6.00"},
        {kV6Standard, 0, "5.5", -1, "4.50"},     {kV6Standard, 6, "0.00", -1, "0.00"},
        {kV6Standard, 0, "511.99", 1, "511.99"}, {kV6Standard, 0, "junk", -1, "-1.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind) + " \"" + c.field + "\" " + std::to_string(c.delta));
        const int32_t height = StepAltitude(c.field, c.delta, c.kind, c.tool);
        // Compared as text because that is what the field shows next; the raw height is pinned
        // once after the loop.
        EXPECT_EQ(AltitudeText(height, c.kind, c.tool), c.after);
    }
    // 32.1 * 256 = 8217.6, which rounds to 8218, the same height that typing "32.1" gives.
    EXPECT_EQ(StepAltitude("32", 1, kSixteenBit, 0), 8218);
}

// An edit ends in one of three ways: Replace carries the clamped height when the typed one is out
// of limits, StoreSinglePoint carries a height within limits for tool 7, and Send carries it for
// the other tools tried here.
TEST(BarRulesTest, AltitudeFieldChanges)
{
    struct Case
    {
        HeightKind kind;
        int tool;
        const char* text;
        AltitudeEdit expected;
    };
    // The limits are checked before the tool, so "-600" with tool 7 gives Replace and not
    // StoreSinglePoint. The same "600" is 600 * 128 = 76800 units: above 65535 and replaced in the
    // standard kind, but sent as it is in the tall one. Unreadable text counts as height 0 and is
    // sent.
    const Case cases[] = {
        {kV6Standard, 6, "-5", {AltitudeEdit::Replace, 0}},
        {kV6Standard, 0, "-5", {AltitudeEdit::Send, -640}},
        {kV6Standard, 0, "600", {AltitudeEdit::Replace, 0xFFFF}},
        {kV6Standard, 0, "-600", {AltitudeEdit::Replace, -0xFFFF}},
        {kV6Standard, 7, "3", {AltitudeEdit::StoreSinglePoint, 384}},
        {kV6Standard, 7, "-600", {AltitudeEdit::Replace, -0xFFFF}},
        {kV6Tall, 0, "600", {AltitudeEdit::Send, 76800}},
        {kV6Standard, 0, "oops", {AltitudeEdit::Send, 0}},
        {kSixteenBit, 0, "300", {AltitudeEdit::Replace, 65280}},
        {kSixteenBit, 6, "-300", {AltitudeEdit::Replace, -65280}},
        {kSixteenBit, 0, "32.1", {AltitudeEdit::Send, 8218}},
        {kSixteenBit, 7, "2", {AltitudeEdit::StoreSinglePoint, 512}},
        {kEightBit, 7, "3", {AltitudeEdit::StoreSinglePoint, 768}},
        {kEightBit, 0, "-3", {AltitudeEdit::Send, -768}},
        {kEightBit, 0, "256", {AltitudeEdit::Replace, 65280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind) + " tool " + std::to_string(c.tool) + " \"" + c.text + "\"");
        EXPECT_EQ(AltitudeChanged(c.text, c.kind, c.tool), c.expected);
    }
}

TEST(BarRulesTest, KeptAltitudesByTool)
{
    KeptAltitudes kept;
    // A fresh KeptAltitudes holds 32, 100 and 1 classic steps in units, in the order common,
    // plane, singlePoint.
    EXPECT_EQ(kept, (KeptAltitudes{8192, 25600, 256}));
    // Addresses are compared, not values: the function must hand back the member itself, so that a
    // write through it lands in the right slot. Tools 0 to 5 share one slot.
    for (int tool = 0; tool < 6; ++tool)
        EXPECT_EQ(&KeptAltitudeOf(kept, tool), &kept.common);
    EXPECT_EQ(&KeptAltitudeOf(kept, 6), &kept.plane);
    EXPECT_EQ(&KeptAltitudeOf(kept, 7), &kept.singlePoint);
    // These initial texts are the default kept heights in classic steps: 25600 / 256 = 100, 256 /
    // 256 = 1 and 8192 / 256 = 32.
    EXPECT_EQ(InitialAltitudeText(6), "100");
    EXPECT_EQ(InitialAltitudeText(7), "1");
    EXPECT_EQ(InitialAltitudeText(3), "32");
    EXPECT_EQ(AltitudeLabel(kV6Tall), "Altitude in ft");
    EXPECT_EQ(AltitudeLabel(kSixteenBit), "Altitude in steps");
}

// When the kind changes, the kept heights are fitted to the new kind and the field's text is read
// in the old kind's unit. An empty result for the field means its text can stay as it is.
TEST(BarRulesTest, SyncTerrainAltitudeBetweenHeightKinds)
{
    struct Case
    {
        const char* name;
        // No value here stands for the first sync, when there is no earlier kind.
        std::optional<HeightKind> before;
        HeightKind now;
        KeptAltitudes kept;
        const char* field;
        int tool;
        KeptAltitudes keptAfter;
        std::optional<int32_t> fieldAfter;
    };
    const KeptAltitudes start;
    // On a first sync into version 6 the field is still read in classic steps, so "32" gives 32 *
    // 256 = 8192 and not 32 ft. Going from version 6 to 8-bit, "3.00" is 3 * 128 = 384 units, or
    // 1.5 steps, which rounds to 2 steps or 512. Kept heights follow the same path: 300 becomes
    // 256, -100 becomes 0 and 70000 is held at 65280.
    const Case cases[] = {
        {"first, classic 8-bit", std::nullopt, kEightBit, start, "32", 0, start, std::nullopt},
        {"first, classic 16-bit", std::nullopt, kSixteenBit, start, "32", 0, start, std::nullopt},
        {"first, version 6", std::nullopt, kV6Standard, start, "32", 0, start, 8192},
        {"first, version 6, plane", std::nullopt, kV6Standard, start, "100", 6, start, 25600},
        {"8-bit to 16-bit",
         kEightBit,
         kSixteenBit,
         {8192, 256, -256},
         "3",
         0,
         {8192, 256, -256},
         std::nullopt},
        {"16-bit to 8-bit, field in whole steps",
         kSixteenBit,
         kEightBit,
         {8218, 25600, 384},
         "32",
         0,
         {8192, 25600, 512},
         std::nullopt},
        {"16-bit to 8-bit, field rounded",
         kSixteenBit,
         kEightBit,
         {8218, 25600, 384},
         "32.5",
         0,
         {8192, 25600, 512},
         8448},
        {"16-bit to version 6",
         kSixteenBit,
         kV6Standard,
         {100000, -5000, -70000},
         "32.5",
         0,
         {0xFFFF, 0, -0xFFFF},
         8320},
        {"8-bit to version 6, plane below 0", kEightBit, kV6Standard, start, "-3", 6, start, 0},
        {"tall to standard",
         kV6Tall,
         kV6Standard,
         {500000, 500000, -500000},
         "5000.00",
         0,
         {0xFFFF, 0xFFFF, -0xFFFF},
         0xFFFF},
        {"standard to tall", kV6Standard, kV6Tall, {640, 0, -640}, "5.00", 7, {640, 0, -640}, 640},
        {"version 6 to 16-bit", kV6Tall, kSixteenBit, {70000, 300, -100}, "3.00", 0, {65280, 300, -100}, 384},
        {"version 6 to 8-bit", kV6Tall, kEightBit, {70000, 300, -100}, "3.00", 0, {65280, 256, 0}, 512},
        {"version 6 to 8-bit, field out of range", kV6Tall, kEightBit, start, "-8000", 0, start, -65280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AltitudeSync sync = SyncTerrainAltitude(c.before, c.now, c.kept, c.field, c.tool);
        EXPECT_EQ(sync.kept, c.keptAfter);
        EXPECT_EQ(sync.field, c.fieldAfter);
        // The label depends on the new kind alone, whatever kind came before.
        EXPECT_EQ(sync.label, AltitudeLabel(c.now));
    }
}

TEST(BarRulesTest, BrushLimitFollowsThePrecisionGrid)
{
    // The wide limit of 100 needs both the true flag and mode 3; either one alone leaves it at 25.
    EXPECT_EQ(BrushLimit(true, 3), 100);
    for (int mode : {0, 1, 2})
        EXPECT_EQ(BrushLimit(true, mode), 25);
    EXPECT_EQ(BrushLimit(false, 3), 25);

    // Precision 8 ft grid: a width of 100 is taken as it is.
    EXPECT_EQ(CorrectBrushSize(100, BrushLimit(true, 3)), 100);
    EXPECT_EQ(CorrectBrushSize(101, BrushLimit(true, 3)), 100);
    // Back to a 32 ft grid: a width of 60 comes down to 25.
    EXPECT_EQ(CorrectBrushSize(60, BrushLimit(true, 1)), 25);
    // The lower end is 1 whatever the limit, so zero and negative sizes still give a usable brush.
    EXPECT_EQ(CorrectBrushSize(0, 25), 1);
    EXPECT_EQ(CorrectBrushSize(-4, 32), 1);
    EXPECT_EQ(CorrectBrushSize(1, 25), 1);
    EXPECT_EQ(CorrectBrushSize(32, 32), 32);

    EXPECT_TRUE(TerrainToolUsesBrush(6));
    EXPECT_FALSE(TerrainToolUsesBrush(7));
    EXPECT_EQ(TerrainToolFromSetting(7), 7);
    // A stored tool number above 7 falls back to tool 0 rather than to the nearest valid tool.
    EXPECT_EQ(TerrainToolFromSetting(8), 0);
    EXPECT_EQ(TerrainToolFromSetting(255), 0);
}

// Reading is all or nothing: spaces around the number and a sign are accepted, but a decimal
// point, a trailing letter or a number too big for an int makes the whole text 0. A typed 0 and an
// unreadable text therefore look alike to the caller.
TEST(BarRulesTest, BarIntegersReadAsTheDialogManagerReadsThem)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const Case cases[] = {{"12", 12}, {" 7 ", 7}, {"-3", -3}, {"+4", 4},          {"1.5", 0},
                          {"", 0},    {"abc", 0}, {"-", 0},   {"99999999999", 0}, {"2147483647", 2147483647},
                          {"12a", 0}, {"0", 0}};
    // The text is streamed between quotes so that a failure on the empty or space-padded case can
    // be recognised.
    for (const Case& c : cases)
        EXPECT_EQ(ReadBarInt(c.text), c.value) << '"' << c.text << '"';
}

// A top must lie in 1 to 255 and above the bottom, and a bottom in 0 to 254 and below the top. An
// accepted value comes back as a height in units, a refused one as the nearest value in steps that
// fits.
TEST(BarRulesTest, ClassicGroundBoxFieldsKeepBottomBelowTop)
{
    struct Case
    {
        bool top;
        int topValue;
        int bottomValue;
        ClassicGroundBoxEdit expected;
    };
    // A top of 64 over a bottom of 64 is refused with 64 + 1 = 65, and a bottom of 200 under a top
    // of 128 with 128 - 1 = 127. A top of 100 is accepted as 100 * 256 = 25600. The height is 0 in
    // refused rows, and the correction is 0 in accepted ones.
    const Case cases[] = {
        {true, 100, 64, {true, 25600, 0}},  {true, 64, 64, {false, 0, 65}},
        {true, 10, 64, {false, 0, 65}},     {true, 256, 64, {false, 0, 255}},
        {true, 0, 0, {false, 0, 1}},        {true, 255, 254, {true, 65280, 0}},
        {false, 128, 64, {true, 16384, 0}}, {false, 128, 0, {true, 0, 0}},
        {false, 128, 128, {false, 0, 127}}, // a bottom equal to the top is refused
        {false, 128, 200, {false, 0, 127}}, {false, 128, -1, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top ? "top" : "bottom") + " " + std::to_string(c.topValue) + "/" +
                     std::to_string(c.bottomValue));
        const ClassicGroundBoxEdit edit = c.top ? ClassicGroundBoxTopChanged(c.topValue, c.bottomValue)
                                                : ClassicGroundBoxBottomChanged(c.topValue, c.bottomValue);
        EXPECT_EQ(edit, c.expected);
    }
}

TEST(BarRulesTest, VersionSixGroundBoxFields)
{
    const int32_t highest = 0xFFFF;
    // While typing: taken only when readable and already within its limits.
    EXPECT_EQ(V6GroundBoxTopChanged("200", 16384, highest), 25600);
    EXPECT_EQ(V6GroundBoxTopChanged("200,5", 16384, highest), 25664);
    EXPECT_EQ(V6GroundBoxTopChanged("600", 16384, highest), std::nullopt);
    // 128 ft is exactly 16384 units, equal to the bottom; the two values must differ by at least
    // one unit, so nothing is taken.
    EXPECT_EQ(V6GroundBoxTopChanged("128", 16384, highest), std::nullopt);
    EXPECT_EQ(V6GroundBoxTopChanged("", 16384, highest), std::nullopt);
    EXPECT_EQ(V6GroundBoxTopChanged("1x", 16384, highest), std::nullopt);
    EXPECT_EQ(V6GroundBoxBottomChanged("100", 25600), 12800);
    EXPECT_EQ(V6GroundBoxBottomChanged("200", 25600), std::nullopt);
    EXPECT_EQ(V6GroundBoxBottomChanged("-1", 25600), std::nullopt);
    EXPECT_EQ(V6GroundBoxBottomChanged("0", 25600), 0);

    // On leaving the field: clamped, the old value when unreadable.
    EXPECT_EQ(V6GroundBoxTopLeft("600", 25600, 16384, highest), highest);
    EXPECT_EQ(V6GroundBoxTopLeft("junk", 25600, 16384, highest), 25600);
    // 100 ft is 12800 units, below the bottom of 16384, so the top stops one unit above it.
    EXPECT_EQ(V6GroundBoxTopLeft("100", 25600, 16384, highest), 16385);
    EXPECT_EQ(V6GroundBoxBottomLeft("300", 16384, 25600), 25599);
    EXPECT_EQ(V6GroundBoxBottomLeft("-5", 16384, 25600), 0);
    // An empty field counts as unreadable and gives back the old bottom, not 0.
    EXPECT_EQ(V6GroundBoxBottomLeft("", 16384, 25600), 16384);

    // One foot a step, never past the other value or the highest height.
    EXPECT_EQ(StepGroundBoxValue(true, 1, 25600, 16384, highest), 25728);
    EXPECT_EQ(StepGroundBoxValue(true, 1, highest, 16384, highest), highest);
    // A full foot down would give 16272, past the bottom, so the step is cut short at 16385.
    EXPECT_EQ(StepGroundBoxValue(true, -1, 16400, 16384, highest), 16385);
    EXPECT_EQ(StepGroundBoxValue(false, -1, 25600, 0, highest), 0);
    EXPECT_EQ(StepGroundBoxValue(false, 1, 25600, 25599, highest), 25599);
    EXPECT_EQ(StepGroundBoxValue(false, -1, 25600, 16384, highest), 16256);
}

// Key steps in classic units of one step. The ground box function is given only the value that
// moves, so it keeps the fixed ranges, 1 to 255 for the top and 0 to 254 for the bottom, and
// cannot compare the two.
TEST(BarRulesTest, ClassicGroundBoxKeys)
{
    EXPECT_EQ(ClassicGroundBoxKeyStep(true, 128, 1), 129);
    EXPECT_EQ(ClassicGroundBoxKeyStep(true, 255, 1), 255);
    EXPECT_EQ(ClassicGroundBoxKeyStep(true, 2, -1), 1);
    EXPECT_EQ(ClassicGroundBoxKeyStep(true, 1, -1), 1);
    EXPECT_EQ(ClassicGroundBoxKeyStep(false, 254, 1), 254);
    EXPECT_EQ(ClassicGroundBoxKeyStep(false, 253, 1), 254);
    EXPECT_EQ(ClassicGroundBoxKeyStep(false, 0, -1), 0);
    EXPECT_EQ(EightBitAltitudeKeyStep(254, 1), 255);
    EXPECT_EQ(EightBitAltitudeKeyStep(255, 1), 255);
    // The altitude field goes below zero, so its range runs to -255, where the ground box bottom
    // stops at 0.
    EXPECT_EQ(EightBitAltitudeKeyStep(-255, -1), -255);
    EXPECT_EQ(EightBitAltitudeKeyStep(0, -1), -1);
}

// lastHighest tells what the bar showed before: -1 for nothing yet, 0 for classic, otherwise the
// highest version 6 height. Comparing it with the new highest decides whether the heights come
// from the classic fields or from the frame.
TEST(BarRulesTest, SyncGroundBoxBarBetweenClassicAndVersionSix)
{
    struct Case
    {
        const char* name;
        int32_t lastHighest, highest, frameTop, frameBottom;
        int classicTop, classicBottom;
        bool toVersion6, toClassic;
        int32_t top, bottom;
        int topSpin, bottomSpin;
    };
    // Entering version 6 from classic, or on the first sync, takes the classic fields times 256:
    // 100 and 20 give 25600 and 5120, and the frame's values are ignored. Between two version 6
    // kinds the frame's values are used and clamped. Going back to classic, heights become whole
    // steps with the bottom below the top: 32800 and 32700 end as steps 128 and 127, or 32768 and
    // 32512 units.
    const Case cases[] = {
        {"first, classic", -1, 0, 0x8000, 0x4000, 128, 64, false, false, 0x8000, 0x4000, 0, 0},
        {"first, version 6", -1, 0xFFFF, 0x8000, 0x4000, 100, 20, true, false, 25600, 5120, 0, 0},
        {"classic to version 6", 0, 0xFFFF, 0x8000, 0x4000, 255, 254, true, false, 65280, 65024, 0, 0},
        {"classic to version 6, top 0", 0, 0xFFFF, 0x8000, 0x4000, 0, 0, true, false, 1, 0, 0, 0},
        {"standard to tall keeps the frame's values", 0xFFFF, 0x100000, 40000, 39999, 1, 0, true, false,
         40000, 39999, 0, 0},
        {"tall to standard clamps", 0x100000, 0xFFFF, 900000, 800000, 1, 0, true, false, 0xFFFF, 0xFFFE, 0,
         0},
        {"version 6 to classic", 0xFFFF, 0, 32800, 32700, 9, 9, false, true, 32768, 32512, 128, 127},
        {"version 6 to classic, low", 0xFFFF, 0, 100, 0, 9, 9, false, true, 256, 0, 1, 0},
        {"tall to classic, high", 0x100000, 0, 1048576, 1000000, 9, 9, false, true, 65280, 65024, 255, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroundBoxSync sync = SyncGroundBoxBar(c.lastHighest, c.highest, c.frameTop, c.frameBottom,
                                                    c.classicTop, c.classicBottom);
        EXPECT_EQ(sync.toVersion6, c.toVersion6);
        EXPECT_EQ(sync.toClassic, c.toClassic);
        EXPECT_EQ(sync.top, c.top);
        EXPECT_EQ(sync.bottom, c.bottom);
        // The spin values, counted in steps, are only compared for a change to classic; the zeros
        // in the other rows are fillers.
        if (c.toClassic) {
            EXPECT_EQ(sync.topSpin, c.topSpin);
            EXPECT_EQ(sync.bottomSpin, c.bottomSpin);
        }
    }
}

// The second argument decides whether there is a paint tool at all; when it is false, known
// control ids give 0 as well.
TEST(BarRulesTest, GroundBoxPaintChecks)
{
    EXPECT_EQ(GroundBoxPaintTool(1175, true), 1);
    EXPECT_EQ(GroundBoxPaintTool(1238, true), 2);
    EXPECT_EQ(GroundBoxPaintTool(1239, true), 3);
    EXPECT_EQ(GroundBoxPaintTool(1240, true), 4);
    EXPECT_EQ(GroundBoxPaintTool(1240, false), 0);
    EXPECT_EQ(GroundBoxPaintTool(1175, false), 0);
}

// The five commands from 33224 to 33228 give 50 to 90 in tens; the neighbours on both sides give
// 0, which pins the ends of the range.
TEST(BarRulesTest, FovFromCommand)
{
    const std::pair<int, int> cases[] = {{33223, 0},  {33224, 50}, {33225, 60}, {33226, 70},
                                         {33227, 80}, {33228, 90}, {33229, 0},  {0, 0}};
    for (const auto& [command, fov] : cases)
        EXPECT_EQ(FovFromCommand(command), fov) << command;
}

TEST(BarRulesTest, PreviewWeatherFromCommand)
{
    // The result is the command minus 33233, from 1 at 33234 to 8 at 33241. Since 33233 itself and
    // commands outside the range all give 0, they cannot be told apart.
    const std::pair<int, int> cases[] = {{33232, 0}, {33233, 0}, {33234, 1},
                                         {33240, 7}, {33241, 8}, {33242, 0}};
    for (const auto& [command, weather] : cases)
        EXPECT_EQ(PreviewWeatherFromCommand(command), weather) << command;
}

// With OpenGL the mode picks the distance: the grid size, 256 cells or the whole world. Without it
// the mode makes no difference, and the grid size is used up to 128.
TEST(BarRulesTest, ViewDistanceForTheRadios)
{
    struct Case
    {
        bool openGL;
        int mode, gridSize, worldCells, distance;
    };
    // Without OpenGL a grid of 200 is cut to 128 while 64 and 32 pass unchanged; with it, 200
    // stays 200 in mode 0.
    const Case cases[] = {
        {true, 0, 64, 256, 64},  {true, 0, 200, 512, 200},  {true, 1, 64, 512, 256},
        {true, 1, 64, 256, 256}, {true, 2, 64, 512, 512},   {true, 2, 64, 256, 256},
        {false, 0, 64, 512, 64}, {false, 0, 200, 256, 128}, {false, 2, 200, 512, 128},
        {false, 1, 32, 512, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewDistance(c.openGL, c.mode, c.gridSize, c.worldCells), c.distance)
            << c.openGL << " mode " << c.mode << " grid " << c.gridSize << " world " << c.worldCells;

    EXPECT_EQ(ViewDistanceRadio(0, 256), 1668);
    EXPECT_EQ(ViewDistanceRadio(1, 512), 1669);
    EXPECT_EQ(ViewDistanceRadio(1, 256), 1670); // 256 x 256 on a 256-cell world is the whole world
    EXPECT_EQ(ViewDistanceRadio(2, 512), 1670);
    // On a 256-cell world the 256 choice would equal the whole world, so it is disabled there, in
    // line with the radio moving from 1669 to 1670 above.
    EXPECT_FALSE(ViewDistance256Enabled(256));
    EXPECT_TRUE(ViewDistance256Enabled(512));
}

TEST(BarRulesTest, SliderLabelsAndPositions)
{
    EXPECT_EQ(GammaLabel(10), "Gamma 1.0");
    EXPECT_EQ(GammaLabel(5), "Gamma 0.5");
    EXPECT_EQ(GammaLabel(13), "Gamma 1.3");
    EXPECT_EQ(GammaLabel(20), "Gamma 2.0");
    EXPECT_EQ(GridSizeLabel(128), "Grid size 128");
    EXPECT_EQ(GridSizeLabel(16), "Grid size 16");

    // Every slider position survives the trip through the stored float.
    for (int position = 5; position <= 20; ++position)
        EXPECT_EQ(GammaSliderPosition(GammaFromSlider(position)), position) << position;
    EXPECT_EQ(GammaSliderPosition(1.0f), 10);
    EXPECT_EQ(GammaSliderPosition(0.7f), 7);
    // The position is cut, not rounded: 13.9 becomes 13.
    EXPECT_EQ(GammaSliderPosition(1.39f), 13);
    EXPECT_EQ(GammaSliderPosition(0.1f), 5);
    EXPECT_EQ(GammaSliderPosition(9.0f), 20);
    // NaN and values whose tenfold does not fit an int end at the lowest position, even a large
    // positive one. A merely high value such as 9.0 still goes to the top position, 20.
    EXPECT_EQ(GammaSliderPosition(std::numeric_limits<float>::quiet_NaN()), 5);
    EXPECT_EQ(GammaSliderPosition(1e20f), 5);
    EXPECT_EQ(GammaSliderPosition(-1e20f), 5);

    EXPECT_EQ(GridSliderPosition(64), 8);
    // One position is 8 cells and the rest is dropped: 71 / 8 gives 8. Positions are held between
    // 2 and 32, that is grid sizes 16 to 256.
    EXPECT_EQ(GridSliderPosition(71), 8);
    EXPECT_EQ(GridSliderPosition(256), 32);
    EXPECT_EQ(GridSliderPosition(4000), 32);
    EXPECT_EQ(GridSliderPosition(0), 2);
}

TEST(BarRulesTest, WireFrameStates)
{
    EXPECT_EQ(WireFrameStyle(0), 0);
    EXPECT_EQ(WireFrameStyle(1), 1);
    EXPECT_EQ(WireFrameStyle(2), 2);
    // A state past 2 falls back to style 0 instead of being clamped to 2.
    EXPECT_EQ(WireFrameStyle(3), 0);
}

TEST(BarRulesTest, DisplaySizesOfProgramOptions)
{
    // Width and height are packed into one number, the width in the low 16 bits and the height
    // above them. An index outside 0 to 3 gives 0, which is no valid size.
    EXPECT_EQ(DisplaySizeValue(0), 640 + 480 * 65536);
    EXPECT_EQ(DisplaySizeValue(1), 800 + 600 * 65536);
    EXPECT_EQ(DisplaySizeValue(2), 1024 + 768 * 65536);
    EXPECT_EQ(DisplaySizeValue(3), 1920 + 1080 * 65536);
    EXPECT_EQ(DisplaySizeValue(4), 0);
    EXPECT_EQ(DisplaySizeValue(5), 0);
    EXPECT_EQ(DisplaySizeValue(-1), 0);
    EXPECT_EQ(DisplaySizeValue(0) & 0xFFFF, 640);
    EXPECT_EQ(DisplaySizeValue(3) >> 16, 1080);
}

TEST(BarRulesTest, EditModeTable)
{
    struct Case
    {
        int command, mode, bar;
    };
    // A bar of 0 means that the mode has no tool bar of its own, as with modes 3 and 5.
    const Case cases[] = {{32793, 0, 139}, {32794, 1, 164}, {32795, 2, 160}, {32796, 3, 0},
                          {32797, 4, 179}, {33246, 5, 0},   {33530, 6, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const EditModeCommand* entry = EditModeByCommand(c.command);
        // Stops the test here when the command is not found, as the lines below read through the
        // pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mode, c.mode);
        EXPECT_EQ(entry->bar, c.bar);
        EXPECT_EQ(EditModeBar(c.mode), c.bar);
        // Both lookups must return the same table entry, not merely equal ones.
        EXPECT_EQ(EditModeByMode(c.mode), entry);
        // Every bar of the list but its own is hidden.
        int hidden = 0;
        for (int bar : kEditToolBars)
            hidden += bar != c.bar;
        // A mode with a bar finds it exactly once among the five listed, leaving 4 hidden; a mode
        // without one hides all 5. Without this count, a bar missing from the list would go
        // unnoticed and stay visible in other modes.
        EXPECT_EQ(hidden, c.bar ? 4 : 5);
    }
    EXPECT_EQ(EditModeByCommand(32792), nullptr);
    EXPECT_EQ(EditModeByMode(7), nullptr);
    EXPECT_EQ(EditModeBar(-1), 0);
    EXPECT_STREQ(EditModeByMode(0)->prompt, "Edit the World Terrain\nEdit Terrain");

    EXPECT_FALSE(WallModeAllowed(0));
    EXPECT_TRUE(WallModeAllowed(1));
    EXPECT_TRUE(WallModeAllowed(2));
    EXPECT_FALSE(WallModeAllowed(3));
}

TEST(BarRulesTest, CourseToolLabels)
{
    // Lanes are shown for a 1 in the first place or a 2 in the second. The cases (0, 1) and (3, 3)
    // show that the two places are not interchangeable and that other values do not count.
    EXPECT_TRUE(CourseShowsLanes(1, 0));
    EXPECT_TRUE(CourseShowsLanes(0, 2));
    EXPECT_FALSE(CourseShowsLanes(0, 1));
    EXPECT_FALSE(CourseShowsLanes(3, 3));
    const CourseLabels lanes = CourseToolLabels(true);
    EXPECT_STREQ(lanes.first, "Lane 1");
    EXPECT_STREQ(lanes.second, "Lane 2");
    EXPECT_STREQ(lanes.always, "Always show lanes");
    const CourseLabels main = CourseToolLabels(false);
    EXPECT_STREQ(main.first, "Main (0)");
    EXPECT_STREQ(main.second, "1");
    EXPECT_STREQ(main.always, "Always show main");
}

TEST(BarRulesTest, StatusTexts)
{
    EXPECT_EQ(XStatusText(12), "X: 12");
    EXPECT_EQ(YStatusText(-3), "Y: -3");
    // The flag selects feet with two decimals, 640 / 128 = 5.00; without it the number is shown
    // unscaled.
    EXPECT_EQ(ZStatusText(640, true), "Z: 5.00 ft");
    EXPECT_EQ(ZStatusText(-64, true), "Z: -0.50 ft");
    EXPECT_EQ(ZStatusText(37, false), "Z: 37");

    struct Case
    {
        HeightKind kind;
        int32_t height;
        const char* text;
    };
    // Whole steps here round halves upwards, unlike in the Altitude field: -128 is -0.5 steps and
    // shows 0, where AltitudeText gives "-1". The last row sits just under the int32 maximum,
    // where adding half a step in 32 bits would overflow. The 16-bit kind keeps both decimals, so
    // 8218 shows "32.10" rather than "32.1".
    const Case cases[] = {
        {kV6Standard, kNoGroundHeight, ""},
        {kSixteenBit, kNoGroundHeight, ""},
        {kEightBit, kNoGroundHeight, ""},
        {kV6Standard, 640, "Ground 5.00 ft"},
        {kV6Tall, 1048576, "Ground 8192.00 ft"},
        {kSixteenBit, 8218, "Ground 32.10 steps"},
        {kSixteenBit, -128, "Ground -0.50 steps"},
        {kEightBit, 8320, "Ground 33 steps"},
        {kEightBit, 8319, "Ground 32 steps"},
        {kEightBit, -128, "Ground 0 steps"},
        {kEightBit, -129, "Ground -1 steps"},
        {kEightBit, std::numeric_limits<int32_t>::max() - 1, "Ground 8388608 steps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind) + " " + std::to_string(c.height));
        EXPECT_EQ(GroundStatusText(c.height, c.kind), c.text);
    }
}

TEST(BarRulesTest, ObjectKeySteps)
{
    struct Case
    {
        int vk;
        bool shift, ctrl, sitUnits;
        int code;
        int32_t value;
    };
    // The step size depends on the modifiers and differs by key pair. For D and C it is 10000
    // plain or with Ctrl, 100000 with Shift and 100 with both; sitUnits doubles only that last
    // one, so a plain D stays at 10000. H and N stay at 1 even with both modifiers and sitUnits.
    // Finer is not always the rule for both modifiers: key 2 then moves by 25, its largest step
    // here.
    const Case cases[] = {
        {'D', true, true, false, 41, 100},
        {'D', true, true, true, 41, 200}, // .SIT units double the finest move
        {'D', false, false, true, 41, 10000},
        {'C', true, false, false, 41, -100000},
        {'C', false, true, false, 41, -10000},
        {'F', false, false, false, 42, 10000},
        {'V', true, true, true, 42, -200},
        {'1', false, false, false, 45, 1},
        {'2', true, true, false, 45, -25},
        {'3', true, false, false, 46, 10},
        {'4', false, true, false, 46, -1},
        {'5', false, false, false, 47, 1},
        {'6', true, false, false, 47, -10},
        {'S', false, false, false, 38, 100},
        {platform::VK_OEM_6, true, false, false, 38, 500},
        {'X', true, true, false, 38, -10},
        {platform::VK_OEM_4, false, false, false, 38, -100},
        {'G', false, false, false, 43, 100},
        {'B', true, false, false, 43, -10},
        {'H', true, true, false, 44, 1},
        {'N', true, true, true, 44, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vk) + (c.shift ? " shift" : "") + (c.ctrl ? " ctrl" : "") +
                     (c.sitUnits ? " sit" : ""));
        const auto action = ObjectKey(c.vk, c.shift, c.ctrl, c.sitUnits);
        // Must hold before the action is read below; a key without an action returns no value.
        ASSERT_TRUE(action.has_value());
        EXPECT_EQ(*action, (ObjectKeyAction{c.code, c.value}));
    }
    EXPECT_EQ(ObjectKey('Q', false, false, false), std::nullopt);
    EXPECT_EQ(ObjectKey('7', false, false, false), std::nullopt);

    // S and X have the bracket keys as their doubles, and the direction agrees with the sign
    // ObjectKey gives for code 38. Other keys give 0.
    EXPECT_EQ(HeightKeyDirection('S'), 1);
    EXPECT_EQ(HeightKeyDirection(platform::VK_OEM_6), 1);
    EXPECT_EQ(HeightKeyDirection('X'), -1);
    EXPECT_EQ(HeightKeyDirection(platform::VK_OEM_4), -1);
    EXPECT_EQ(HeightKeyDirection('D'), 0);
}

TEST(BarRulesTest, SliderKeys)
{
    EXPECT_EQ(OrientationAfterKey(platform::VK_TAB, 3), 4);
    // Orientation wraps from 7 back to 0, while the curvature below stops at its ends, 0 and 6.
    EXPECT_EQ(OrientationAfterKey(platform::VK_TAB, 7), 0);
    // No value means the key is not handled, which differs from a handled key that leaves the
    // value as it was, such as plus at 6.
    EXPECT_EQ(OrientationAfterKey('A', 3), std::nullopt);
    EXPECT_EQ(CurvatureAfterKey(platform::VK_ADD, 2), 3);
    EXPECT_EQ(CurvatureAfterKey(platform::VK_OEM_PLUS, 6), 6);
    EXPECT_EQ(CurvatureAfterKey(platform::VK_SUBTRACT, 1), 0);
    EXPECT_EQ(CurvatureAfterKey(platform::VK_OEM_MINUS, 0), 0);
    EXPECT_EQ(CurvatureAfterKey(platform::VK_TAB, 3), std::nullopt);
}

TEST(BarRulesTest, ViewControlsShareOfTheDock)
{
    // View Controls 400 whole, 60 at least; an edit bar 420 whole, 80 at least.
    struct Case
    {
        const char* what;
        int room;
        int kept;
        int barWhole;
        int expected;
    };
    // The result is the larger of the kept share and the room the whole bar leaves, then capped so
    // that the bar keeps its least 80. With room 440 and a bar of 150, 440 - 150 = 290 beats the
    // kept 275; with room 300, 300 - 80 = 220 cuts the 275 down. A kept share of 0 means none was
    // stored and counts as the whole height.
    const Case cases[] = {
        {"a dock that holds both shows both whole", 1000, 275, 420, 400},
        {"room for both exactly", 820, 275, 420, 400},
        {"a short dock keeps the first share", 440, 275, 420, 275},
        {"the share is kept after the dock grew and shrank", 600, 275, 420, 275},
        {"a short bar leaves View Controls more", 440, 275, 150, 290},
        {"never more than leaves the bar its least", 300, 275, 420, 220},
        {"never less than its own least", 100, 275, 420, 60},
        {"no share kept: its whole height where there is room", 700, 0, 420, 400},
        {"a kept height above the whole is the whole", 1000, 500, 100, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ControlsHeightBesideBar(c.room, c.kept, 400, 60, c.barWhole, 80), c.expected);
    }
    // The room is the final cap and wins over the least height of 60.
    EXPECT_EQ(ControlsHeightBesideBar(40, 275, 400, 60, 420, 80), 40) << "never more than the room";
}

} // namespace
