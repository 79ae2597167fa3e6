/*
 * Turns plain numbers and strings into layout shifts, line counts, status texts and water levels,
 * keeping no state between calls. ComponentsGrowth splits the dialog's growth into shares, and
 * AnchorDelta turns a control's anchor code into a move and a growth from them. FitDescription
 * cuts the text into paragraphs, lets CountWrappedLines count each one's lines, and gives the
 * result that InfoStatusText and DescriptionTooLongQuestion word for the user. Water levels are
 * counted in half-foot steps, which SpinWaterSteps reads from the edit's text through
 * WaterStepsFromText.
 */
#include "app/ComponentsRules.h"

#include "platform/NumberText.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

const std::array<ComponentsLayoutEntry, kComponentsLayoutEntries>& ComponentsLayoutTable()
{
    // Each pair is a control id and its anchor code. Code 8 has no case in AnchorDelta, so those
    // controls keep their place and size.
    static constexpr std::array<ComponentsLayoutEntry, kComponentsLayoutEntries> kTable{{
        {1028, 0}, {1029, 0}, {1400, 0}, {1401, 9}, {1132, 1}, {1030, 1}, {1234, 1}, {1351, 1},
        {1071, 1}, {1145, 1}, {1352, 1}, {1353, 1}, {1354, 1}, {1128, 1}, {1129, 1}, {1355, 1},
        {1032, 1}, {1091, 1}, {1144, 1}, {1131, 2}, {1134, 2}, {1133, 3}, {1031, 3}, {1350, 3},
        {1033, 3}, {1034, 3}, {1035, 3}, {1312, 3}, {1600, 3}, {1601, 8}, {1654, 8}, {1602, 8},
        {1345, 4}, {1349, 5}, {1346, 6}, {1348, 7}, {1402, 7}, {1376, 8}, {1377, 0}, {1378, 9},
        {1379, 9}, {1380, 8}, {1381, 0}, {1382, 9}, {1383, 9}, {1543, 8}, {1544, 0}, {1545, 9},
        {1546, 9}, {1547, 8}, {1548, 0}, {1549, 9}, {1550, 9}, {1, 10},   {2, 10},
    }};
    return kTable;
}

ComponentsLayoutGrowth ComponentsGrowth(int initialClientWidth, int initialClientHeight,
                                        int initialWindowWidth, int cx, int cy)
{
    ComponentsLayoutGrowth g;
    // A client smaller than the initial one counts as no growth, so controls are never pushed
    // together.
    g.dx = std::max(0, cx - initialClientWidth);
    g.dy = std::max(0, cy - initialClientHeight);
    // The middle column's share is capped. With dx 300 and an initial window of 900, third is 100,
    // halfRest 100 and rest 200; with dx 1000, third stops at 150, halfRest is 425 and rest 575.
    g.third = std::min(g.dx / 3, initialWindowWidth / 6);
    g.halfRest = std::max(0, (g.dx - g.third) / 2);
    // Taken by subtraction so that the odd pixel falls between the columns: dx 100 gives third 33,
    // halfRest 33 and rest 67.
    g.rest = g.dx - g.halfRest;
    g.half = g.dx / 2;
    return g;
}

LayoutDelta AnchorDelta(int anchor, const ComponentsLayoutGrowth& g)
{
    switch (anchor) {
    case 0:
        return {0, 0, g.dx, 0};
    case 1:
        return {g.halfRest, 0, 0, 0};
    case 2:
        return {g.halfRest, 0, g.third, 0};
    case 3:
        return {g.rest, 0, 0, 0};
    case 4:
        return {0, 0, g.half, g.dy};
    case 5:
        return {g.half, 0, 0, 0};
    case 6:
        // The right half takes what integer division left over: for dx 5 the left part grows by 2,
        // and this one moves by 2 and grows by 3.
        return {g.half, 0, g.dx - g.half, g.dy};
    case 7:
        return {0, g.dy, g.dx, 0};
    case 9:
        return {g.dx, 0, 0, 0};
    case 10:
        return {g.dx, g.dy, 0, 0};
    default:
        return {};
    }
}

int CentredUnderCaption(int captionLeft, int textWidth, int boxWidth)
{
    // A box wider than its caption stays at the caption's left edge. For left 100 and text 60, a
    // box of 32 goes to 114, while one of 100 would land at 80 and is held at 100.
    return std::max(captionLeft, captionLeft + (textWidth - boxWidth) / 2);
}

int CountWrappedLines(std::string_view paragraph, double limit,
                      const std::function<double(std::string_view)>& width)
{
    int breaks = 0;
    std::string line;
    std::string word;
    auto endWord = [&] {
        if (word.empty())
            return;
        if (line.empty()) {
            // The first word of a line is never measured: a word wider than
            // the limit still takes one line.
            line = word;
        } else {
            // Words are rejoined with one space, so runs of blanks in the text add no width. A
            // line exactly at the limit does not wrap.
            const std::string joined = line + ' ' + word;
            if (width(joined) > limit) {
                ++breaks;
                line = word;
            } else {
                line = joined;
            }
        }
        word.clear();
    };
    for (char c : paragraph) {
        if (c == ' ' || c == '\t')
            endWord();
        else
            word += c;
    }
    // The last word has no blank after it to end it. A paragraph of blanks alone leaves the line
    // empty and counts as 0 lines.
    endWord();
    return breaks + (line.empty() ? 0 : 1);
}

DescriptionFit FitDescription(std::string_view text, const DescriptionMetric& metric)
{
    DescriptionFit fit;
    // Single precision, as the panel computes it.
    float y = 30.0f;
    bool firstSeen = false;
    auto paragraph = [&](std::string_view part) {
        if (part.empty()) {
            // An empty paragraph moves the text down but adds no line to the counts.
            y += 9.5f;
            return;
        }
        const bool first = !firstSeen;
        firstSeen = true;
        // Without a metric each width is 0, so nothing wraps and a paragraph with any word takes
        // one line.
        const int lines = CountWrappedLines(
            part, kInfoWrapWidth, [&](std::string_view s) { return metric ? metric(s, first) : 0.0; });
        for (int i = 0; i < lines; ++i) {
            // A line is judged by where it starts, before y advances: one starting at 475 fits,
            // one at 494 does not.
            if (y >= 481.0f)
                ++fit.overflow;
            y += first ? 27.0f : 19.0f;
        }
        fit.lines += lines;
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        paragraph(text.substr(start, i - start));
        // A CR LF pair is one break; otherwise it would add an empty paragraph after each line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    paragraph(text.substr(start));
    return fit;
}

bool IsBlankDescription(std::string_view text)
{
    // The cast keeps bytes above 127 from turning negative where char is signed, which would make
    // accented text look blank.
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
}

namespace {

std::string Format(const char* format, int a, int b = 0)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::string Format(const char* format, int a, const char* b)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

} // namespace

std::string InfoStatusText(std::string_view description, bool infoPhotoNamed, bool hasPhoto,
                           const DescriptionFit& fit)
{
    if (!infoPhotoNamed)
        return "No info pop-up possible: the browse bitmap's name must end in S (or T for MTM1).";
    const bool blank = IsBlankDescription(description);
    std::string status;
    if (!blank) {
        // The length counts bytes, not characters. Exceeding the byte limit is reported ahead of a
        // panel overflow.
        const int length = static_cast<int>(description.size());
        if (length > kDescriptionLimit)
            status = Format("Description: %d bytes; the engine reads only %d.", length, kDescriptionLimit);
        else if (fit.overflow <= 0)
            status = Format("Description: about %d of %d lines.", fit.lines, fit.capacity);
        else
            status = Format("About %d description line%s will not fit in the panel.", fit.overflow,
                            fit.overflow == 1 ? "" : "s");
    }
    if (hasPhoto)
        return blank ? "Photo set. Add a description too, or no button appears."
                     : "Info pop-up ready - the button will appear. " + status;
    return blank ? "No info pop-up: right-click the photo box to load one, then add a description."
                 : "Add a 640x480 photo too, or no button appears. " + status;
}

std::optional<std::string> DescriptionTooLongQuestion(std::string_view description, const DescriptionFit& fit)
{
    const int length = static_cast<int>(description.size());
    char buffer[512];
    // The byte limit is asked about first, as in the status line, so a text that breaks both
    // limits raises one question.
    if (length > kDescriptionLimit) {
        std::snprintf(
            buffer, sizeof buffer,
            "The info description is %d bytes.\n\nThe engine reads only the first %d, so everything "
            "past that is dropped when the track loads - it will never reach the pop-up at all.\n\n"
            "Save it anyway?",
            length, kDescriptionLimit);
        return std::string(buffer);
    }
    if (fit.overflow > 0) {
        std::snprintf(
            buffer, sizeof buffer,
            "About %d line%s of the info description will not fit in the pop-up panel.\n\nThe panel "
            "holds about %d lines; this description needs about %d. The end will simply not be shown "
            "in game.\n\nSave it anyway?",
            fit.overflow, fit.overflow == 1 ? "" : "s", fit.capacity, fit.lines);
        return std::string(buffer);
    }
    return std::nullopt;
}

std::string WaterLevelText(int steps, bool feet)
{
    // A step is half a foot, or 64 units of 1/128 ft. Three steps are 192 units, 1.5 ft, and as a
    // 2-ft level they read 0.75.
    if (feet)
        return FormatFeet(steps * 64);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", steps * 0.25);
    return buffer;
}

int WaterStepsFromText(std::string_view text, bool feet)
{
    if (feet) {
        int32_t value = 0;
        // 1/128 ft to 0.5-ft steps, rounded.
        if (!ParseFeet(text, -1000000000, 1000000000, value))
            return 0;
        // Adding half a step before the shift rounds to the nearest: 100 units become 132 >> 6 = 2
        // steps. The parse limits leave room for the 32.
        return (value + 32) >> 6;
    }
    const double number = platform::AtoF(text);
    if (!std::isfinite(number))
        return 0;
    // Clamped while still a double, because converting a value out of int's range is undefined. An
    // entry of 0.6 gives floor(2.9) = 2 steps.
    return static_cast<int>(std::clamp(std::floor(number * 4 + 0.5), -1.0e9, 1.0e9));
}

std::optional<double> WaterLevelFromFeetText(std::string_view text, int maxWaterLevel)
{
    int32_t value = 0;
    if (!ParseFeet(text, 0, maxWaterLevel * 64, value))
        return std::nullopt;
    // Rounds to whole half-foot steps, then converts to 2-ft units: 3 ft is 384 units, 6 steps,
    // level 1.5.
    return ((value + 32) >> 6) * 0.25;
}

int SpinWaterSteps(std::string_view text, bool feet, int delta, int maxWaterLevel)
{
    // The sum is made in 64 bits so that a large entry plus delta cannot overflow before it is
    // clamped.
    const int64_t steps = int64_t(WaterStepsFromText(text, feet)) + delta;
    // A negative maximum is treated as 0, since std::clamp needs its lower bound not to exceed the
    // upper.
    return static_cast<int>(std::clamp<int64_t>(steps, 0, std::max(0, maxWaterLevel)));
}
