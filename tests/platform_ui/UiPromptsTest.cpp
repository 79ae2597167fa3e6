#include "platform/ui/UiPrompts.h"

#include "support/MessageBoxLines.h"

#include <QGuiApplication>
#include <QScreen>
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

// A box lists names and paths on lines of their own, indented: each stays on
// one line while the screen has room, however narrow the box would be for
// its other lines; a line the screen cannot hold is broken inside a box that
// fits the screen; the other lines wrap at the width Qt gives the box.
TEST(UiPrompts, AMessageBoxKeepsEachListLineOnOneLineAsFarAsTheScreenAllows)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::string words;
    while (words.size() < 300)
        words += "word ";
    const std::string path =
        "    /home/someone/tracks/models/a-folder-of-the-users-own/another/my.tree.srf  -  "
        "MODELS\\MY.SRF";
    const struct
    {
        std::string text;
        std::size_t listLinesBroken;
        std::size_t otherLinesBroken;
    } cases[] = {
        {"These files could NOT be packed:\n\n" + path + "\n    short.srf\n\nCheck them.", 0, 0},
        {"These files could NOT be packed:\r\n\r\n" + path + "\r\n\r\nCheck them.", 0, 0},
        {"A list too wide for the screen:\n\n    " + words + "\n\nCheck them.", 1, 0},
        {"A paragraph: " + words + "\n\n    short.srf", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto box =
            boxlines::ShownBox({nullptr, c.text, "Surface meshes dropped", MB_OK | MB_ICONWARNING});
        EXPECT_EQ(boxlines::BrokenLines(*box, true).size(), c.listLinesBroken);
        EXPECT_EQ(boxlines::BrokenLines(*box, false).size(), c.listLinesBroken + c.otherLinesBroken);
        EXPECT_LE(box->width(), screen.width());
        // Nothing of the text is cut: the label is as high as its wrapped text.
        QLabel* label = boxlines::TextLabel(*box);
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
}
