#include "platform/ui/UiPrompts.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

TEST(UiPrompts, FiltersBecomeQtFiltersWithUpperCaseTwins)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Track Files (*.trk)|*.trk|All Files (*.*)|*.*||", "Track Files (*.trk *.TRK);;All Files (*)"},
        {"Bitmaps|*.bmp;*.dib|", "Bitmaps (*.bmp *.BMP *.dib *.DIB)"},
        {"Sounds (8-bit)|*.wav||", "Sounds (8-bit) (*.wav *.WAV)"},
        {"Patterns|*.OMP||", "Patterns (*.OMP *.omp)"},
        {"", ""},
    };
    for (const auto& [design, qt] : cases)
        EXPECT_EQ(ToQtFilter(design), qt) << design;
}

TEST(UiPrompts, WrapLinesBreaksAtSpacesWithinTheWidth)
{
    const struct
    {
        std::string text;
        std::size_t width;
        std::string expected;
    } cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"one two three", 7, "one two\nthree"},
        {"one two three", 13, "one two three"},
        {"a verylongword b", 4, "a\nverylongword\nb"},
        {"keep  two", 20, "keep  two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapLines(c.text, c.width), c.expected) << c.text;
    // A version-6 note: nothing lost, no line over the width.
    const std::string note = "Omit the legacy .RAW fallback  (This track is written as a version 6 track (.SI3). "
                             "Retail Monster Truck Madness 2 and Community Patch 3 won't list it; it needs "
                             "Community Patch 4.)";
    const std::string wrapped = WrapLines(note, 90);
    std::string joined = wrapped;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_EQ(joined, note);
    std::size_t start = 0;
    while (start <= wrapped.size()) {
        const std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
        EXPECT_LE(end - start, 90u);
        start = end + 1;
    }
    EXPECT_NE(wrapped.find('\n'), std::string::npos);
}
