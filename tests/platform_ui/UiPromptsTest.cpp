#include "platform/ui/UiPrompts.h"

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
