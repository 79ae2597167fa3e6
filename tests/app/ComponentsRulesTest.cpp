// The Track Components dialog's rules apart from its widgets: layout growth,
// the info-description fit and status, the water level's text.

#include "app/ComponentsRules.h"

#include <gtest/gtest.h>

namespace {

// Every character 10 pixels wide in the later paragraphs' font, 14 in the first's.
double FixedMetric(std::string_view text, bool first)
{
    return static_cast<double>(text.size()) * (first ? 14.0 : 10.0);
}

// Joins the copies with single spaces and none at the end, so the length is easy to work out: 120
// copies of "word" make 120 x 4 + 119 = 599 characters. A count of zero gives an empty string.
std::string Words(int count, const std::string& word)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + word;
    return text;
}

} // namespace

TEST(ComponentsLayout, GrowthIsSharedBetweenTheColumns)
{
    // 90 pixels wider on a dialog whose window is 300 wide.
    EXPECT_EQ(ComponentsGrowth(300, 200, 300, 390, 200), (ComponentsLayoutGrowth{90, 0, 30, 30, 60, 45}));
    // Never below the initial size; the third is capped at a sixth of the window.
    EXPECT_EQ(ComponentsGrowth(300, 200, 300, 250, 150), (ComponentsLayoutGrowth{}));
    // Here the cap applies: a third of the 300 extra pixels would be 100, but 300 / 6 allows only
    // 50. The 250 left over are halved to 125, 50 + 125 gives 175, and 150 is half of the whole
    // growth.
    EXPECT_EQ(ComponentsGrowth(300, 200, 300, 600, 260),
              (ComponentsLayoutGrowth{300, 60, 50, 125, 175, 150}));
}

TEST(ComponentsLayout, AnchorCodesMoveAndGrowAsTheTableSays)
{
    const ComponentsLayoutGrowth g{90, 40, 30, 30, 60, 45};
    // Indexed by anchor code. Code 7, for example, takes the full height growth of 40 in its
    // second field and the full width growth of 90 in its third; code 8 is the one that ignores
    // growth altogether.
    const LayoutDelta expected[11] = {{0, 0, 90, 0},  {30, 0, 0, 0}, {30, 0, 30, 0},  {60, 0, 0, 0},
                                      {0, 0, 45, 40}, {45, 0, 0, 0}, {45, 0, 45, 40}, {0, 40, 90, 0},
                                      {0, 0, 0, 0},   {90, 0, 0, 0}, {90, 40, 0, 0}};
    for (int code = 0; code <= 10; ++code)
        EXPECT_EQ(AnchorDelta(code, g), expected[code]) << code;
    // A code past the end of the table gives a zero delta, so a control with an unknown anchor
    // keeps its place and size.
    EXPECT_EQ(AnchorDelta(11, g), LayoutDelta{});
}

TEST(ComponentsLayout, TableListsFiftyFiveControlsInOrder)
{
    // These are spot checks by position, so a row inserted or removed ahead of one of them shifts
    // it and fails the test.
    const auto& table = ComponentsLayoutTable();
    EXPECT_EQ(table.front().id, 1028);
    EXPECT_EQ(table[4].id, 1132);
    EXPECT_EQ(table[32].id, 1345);
    EXPECT_EQ(table[32].anchor, 4);
    EXPECT_EQ(table[53].id, 1);
    EXPECT_EQ(table[54].anchor, 10);
    // Half the spare width is added to the left edge: 100 + (140 - 64) / 2 = 138. When the caption
    // is narrower than the control, as in the next check, the result stays at 100 instead of
    // moving left of the caption.
    EXPECT_EQ(CentredUnderCaption(100, 140, 64), 138);
    EXPECT_EQ(CentredUnderCaption(100, 40, 64), 100);
}

TEST(InfoDescription, WrapsWordsAtTheLimit)
{
    auto width = [](std::string_view text) { return static_cast<double>(text.size()) * 10.0; };
    EXPECT_EQ(CountWrappedLines("", 100, width), 0);
    EXPECT_EQ(CountWrappedLines("aaaa bbbb", 100, width), 1);          // 90 px
    EXPECT_EQ(CountWrappedLines("aaaa bbbb c", 100, width), 2);        // 110 px
    // Lines break between words only: 500 pixels against a limit of 100 still count as one line,
    // not five.
    EXPECT_EQ(CountWrappedLines(std::string(50, 'w'), 100, width), 1); // one wide word
    EXPECT_EQ(CountWrappedLines("a  \t b", 100, width), 1);
}

TEST(InfoDescription, PanelHoldsTheLinesThatStartAboveItsBottom)
{
    // Later paragraphs: 19 px a line from 30 + 27 (the first paragraph's line).
    std::string text = "Title";
    // The title and 22 more paragraphs, each short enough for one line, make the 23 lines expected
    // below.
    for (int i = 0; i < 22; ++i)
        text += "\r\nline";
    const DescriptionFit fit = FitDescription(text, FixedMetric);
    EXPECT_EQ(fit.lines, 23);
    EXPECT_EQ(fit.capacity, 23);
    // y before the 23rd line is 30 + 27 + 21 x 19 = 456: it fits.
    EXPECT_EQ(fit.overflow, 0);
    // A lone \n and a lone \r each end a paragraph just as \r\n does, which brings the 23 lines to
    // 25. The overflow is counted from where lines start, not as lines minus capacity, which would
    // be 2 here.
    const DescriptionFit more = FitDescription(text + "\nx\rx", FixedMetric);
    EXPECT_EQ(more.lines, 25);
    EXPECT_EQ(more.overflow, 1); // 475 fits, 494 does not
    // Empty paragraphs add 9.5 and never make a later one the first.
    const DescriptionFit blanks = FitDescription("\r\n\r\n" + Words(120, "word"), FixedMetric);
    // 16 words take 79 characters or 1,106 pixels, and a 17th would need 1,176, so 120 words fill
    // 7.5 lines. At 10 pixels a character there would be only 6 lines, so 8 shows that the blank
    // paragraphs neither count as lines nor use up the first paragraph's font.
    EXPECT_EQ(blanks.lines, 8); // 14 px a character: 16 words a 1,120 px line
}

TEST(InfoDescription, StatusTexts)
{
    // The fields are overflow, lines and capacity, in that order. The values are made up rather
    // than measured, so the status text must take its numbers from the fit and not from the
    // description.
    const DescriptionFit fits{0, 5, 23};
    const DescriptionFit over{2, 25, 23};
    const DescriptionFit one{1, 24, 23};
    const std::string text = "Some words";
    struct Case
    {
        std::string description;
        bool named, photo;
        DescriptionFit fit;
        std::string expected;
    };
    // The order of precedence matters: a wrong bitmap name is reported even when description and
    // photo are both there, a description of white space counts as missing, and the byte limit
    // replaces the line count.
    const Case cases[] = {
        {text, false, true, fits,
         "No info pop-up possible: the browse bitmap's name must end in S (or T for MTM1)."},
        {text, true, true, fits,
         "Info pop-up ready - the button will appear. Description: about 5 of 23 lines."},
        {text, true, true, over,
         "Info pop-up ready - the button will appear. About 2 description lines will not fit in the panel."},
        {text, true, false, one,
         "Add a 640x480 photo too, or no button appears. About 1 description line will not fit in the "
         "panel."},
        {" \r\n ", true, true, fits, "Photo set. Add a description too, or no button appears."},
        {"", true, false, fits,
         "No info pop-up: right-click the photo box to load one, then add a description."},
        {std::string(4096, 'a'), true, true, fits,
         "Info pop-up ready - the button will appear. Description: 4096 bytes; the engine reads only 4095."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InfoStatusText(c.description, c.named, c.photo, c.fit), c.expected);
}

TEST(InfoDescription, OkAsksAboutTooLongOrOverflowingDescriptions)
{
    EXPECT_FALSE(DescriptionTooLongQuestion(std::string(4095, 'a'), {}));
    EXPECT_EQ(*DescriptionTooLongQuestion(std::string(4096, 'a'), {}),
              "The info description is 4096 bytes.\n\nThe engine reads only the first 4095, so everything "
              "past that "
              "is dropped when the track loads - it will never reach the pop-up at all.\n\nSave it anyway?");
    // Four bytes are far below the byte limit, so the overflow alone must raise the question. A
    // count of 1 also has to select the singular "line".
    EXPECT_EQ(
        *DescriptionTooLongQuestion("text", {1, 24, 23}),
        "About 1 line of the info description will not fit in the pop-up panel.\n\nThe panel holds about 23 "
        "lines; this description needs about 24. The end will simply not be shown in game.\n\nSave it "
        "anyway?");
    EXPECT_TRUE(IsBlankDescription("\r\n \t"));
    EXPECT_FALSE(IsBlankDescription(" . "));
}

TEST(WaterLevel, TextInStepsOrFeetAndTheSpin)
{
    // Without feet a step is a quarter, 37 / 4 = 9.25, with trailing zeros dropped. In feet a step
    // is half a foot, 25 / 2 = 12.50, with two decimals kept.
    EXPECT_EQ(WaterLevelText(37, false), "9.25");
    EXPECT_EQ(WaterLevelText(0, false), "0");
    EXPECT_EQ(WaterLevelText(25, true), "12.50");
    EXPECT_EQ(WaterStepsFromText("9.25", false), 37);
    EXPECT_EQ(WaterStepsFromText("junk", false), 0);
    // 12.3 feet are 24.6 half-foot steps, rounded to 25.
    EXPECT_EQ(WaterStepsFromText("12.3", true), 25);
    EXPECT_EQ(WaterStepsFromText("junk", true), 0);
    // One 0.5-ft step from the rounded value.
    EXPECT_EQ(SpinWaterSteps("12.3", true, 1, 1020), 26);
    // The spin stops at both ends: it does not go below 0, and 255 x 4 is already the highest
    // step, 1020.
    EXPECT_EQ(SpinWaterSteps("0", false, -1, 1020), 0);
    EXPECT_EQ(SpinWaterSteps("255", false, 1, 1020), 1020);
    EXPECT_EQ(*WaterLevelFromFeetText("12.3", 1020), 6.25);
    // Unreadable text gives no value here, whereas WaterStepsFromText reads it as 0.
    EXPECT_FALSE(WaterLevelFromFeetText("deep", 1020));
    EXPECT_EQ(*WaterLevelFromFeetText("9000", 100), 25.0); // clamped to the highest level
}

TEST(PictureSlots, OldSizesAndNames)
{
    EXPECT_EQ(OldPictureSize(kPictureBrowse, true), (PictureSize{257, 210}));
    EXPECT_EQ(OldPictureSize(kPictureIcon, true), (PictureSize{32, 24}));
    // The flag changes both the size and the name of the icon slot, so callers must pass the same
    // flag to both functions.
    EXPECT_EQ(OldPictureSize(kPictureIcon, false), (PictureSize{640, 480}));
    EXPECT_EQ(OldPictureSize(kPictureInfoPhoto, false), (PictureSize{640, 480}));
    EXPECT_STREQ(PictureSlotName(kPictureIcon, true), "icon");
    EXPECT_STREQ(PictureSlotName(kPictureIcon, false), "zoom picture");
    EXPECT_STREQ(DetailMapSuffix(kDetailWaterMask), "_WMSK");
}
