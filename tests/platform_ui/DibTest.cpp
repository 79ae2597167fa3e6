#include "platform/ui/Dib.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace platform;

TEST(Dib, PicturesDrawThroughTheSharedPalette)
{
    SharedPalette& palette = SharedPalette::Instance();
    palette.SetEntry(1, 255, 0, 0);
    palette.SetEntry(2, 0, 0, 255);
    // Three pixels a row: the image pads its rows, the picture does not.
    const Dib8 dib{3, 2, {0, 1, 2, 2, 1, 0}};
    const QImage image = ToImage(dib);
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.colorCount(), 256);
    EXPECT_EQ(image.pixelIndex(2, 0), 2);
    EXPECT_EQ(image.pixelIndex(0, 1), 2);
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_TRUE(ToImage(Dib8{3, 2, {0, 1, 2}}).isNull()); // too few indices

    // A palette change shows on the next draw of the same image.
    palette.SetEntry(1, 0, 255, 0);
    QImage target(3, 2, QImage::Format_RGB32);
    QPainter painter(&target);
    StretchDib(painter, target.rect(), image, image.rect(), StretchMode::ColorOnColor);
    painter.end();
    EXPECT_EQ(target.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(0, 1), qRgb(0, 0, 255));
    palette.SetEntry(1, 0, 0, 0);
    palette.SetEntry(2, 0, 0, 0);
}
