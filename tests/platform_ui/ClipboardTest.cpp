#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>
#include <vector>

using namespace platform;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 4 x 2 8-bit block, bottom-up, grey palette, rows padded to 4 bytes.
std::vector<uint8_t> SmallGreyDib()
{
    std::vector<uint8_t> dib(40 + 1024 + 8, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, 4);
    Put32(dib, 8, 2);
    dib[12] = 1;
    dib[14] = 8;
    Put32(dib, 32, 256);
    for (int i = 0; i < 256; ++i)
        dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = static_cast<uint8_t>(i);
    const uint8_t pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::copy(pixels, pixels + 8, dib.begin() + 1064);
    return dib;
}

TEST(Clipboard, BitmapGoesOutExactlyAndAsAPicture)
{
    const std::vector<uint8_t> dib = SmallGreyDib();
    ASSERT_TRUE(Clipboard::SetDib(dib));
    EXPECT_TRUE(Clipboard::HasDib());

    // The bitmap file: "BM", its size, the pixels' offset, then the block unchanged.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QByteArray bmp = data->data("image/bmp");
    const std::vector<uint8_t> file(bmp.begin(), bmp.end());
    ASSERT_EQ(file.size(), 14 + dib.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), uint32_t(file.size()));
    EXPECT_EQ(U32(file, 6), 0u);
    EXPECT_EQ(U32(file, 10), 14u + 40 + 1024);
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));

    // Other programs get an ordinary picture, bottom row last.
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(qGray(image.pixel(0, 0)), 50);
    EXPECT_EQ(qGray(image.pixel(3, 1)), 40);

    const auto back = Clipboard::GetDib();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, dib);

    // A block whose header claims more than it holds is not put out.
    std::vector<uint8_t> broken = dib;
    Put32(broken, 0, 5000);
    EXPECT_FALSE(Clipboard::SetDib(broken));
    EXPECT_FALSE(Clipboard::SetDib(std::vector<uint8_t>(20, 0)));
}

TEST(Clipboard, PicturesOfOtherProgramsBecomeBlocks)
{
    // A grey picture: 8 bits, a grey table, rows bottom-up and padded.
    QImage grey(3, 2, QImage::Format_Grayscale8);
    const uint8_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y)
        std::copy(rows[y], rows[y] + 3, grey.scanLine(y));
    QGuiApplication::clipboard()->setImage(grey);
    auto dib = Clipboard::GetDib();
    ASSERT_TRUE(dib);
    ASSERT_GE(dib->size(), 40u + 1024 + 8);
    EXPECT_EQ(U32(*dib, 4), 3u);
    EXPECT_EQ(U32(*dib, 8), 2u);
    EXPECT_EQ((*dib)[14], 8);
    EXPECT_EQ((*dib)[40 + 4 * 200], 200);
    const std::size_t pixels = 40 + 1024;
    EXPECT_EQ((*dib)[pixels + 0], 4); // the bottom row first
    EXPECT_EQ((*dib)[pixels + 2], 6);
    EXPECT_EQ((*dib)[pixels + 4], 1);

    // A palette picture keeps its colours; a colour picture comes as 32 bits.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    QGuiApplication::clipboard()->setImage(indexed);
    dib = Clipboard::GetDib();
    ASSERT_TRUE(dib);
    EXPECT_EQ((*dib)[14], 8);
    EXPECT_EQ((*dib)[40 + 4], 255); // entry 1: blue, green, red
    EXPECT_EQ((*dib)[40 + 6], 0);
    EXPECT_EQ((*dib)[40 + 1024], 1);

    QImage colour(2, 2, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    QGuiApplication::clipboard()->setImage(colour);
    dib = Clipboard::GetDib();
    ASSERT_TRUE(dib);
    EXPECT_EQ((*dib)[14], 32);
    ASSERT_EQ(dib->size(), 40u + 16);
    EXPECT_EQ((*dib)[40], 30);
    EXPECT_EQ((*dib)[42], 10);

    QGuiApplication::clipboard()->setText("no picture");
    EXPECT_FALSE(Clipboard::HasDib());
    EXPECT_FALSE(Clipboard::GetDib());
}

} // namespace
