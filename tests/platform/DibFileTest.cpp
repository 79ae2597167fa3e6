/*
 * Builds small bitmap blocks in memory and checks how they are wrapped into a BMP file, unwrapped
 * again, and measured. Block supplies a well-formed block, Put32 then changes single header
 * fields, and the functions under test must give the expected offset or refuse. Finding the pixel
 * offset and checking that the rows fit are separate steps: a header can be read successfully
 * while its rows do not fit.
 */
#include "platform/DibFile.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

using namespace platform;

namespace {

// Writes the lowest byte first whatever the host's byte order; the vector must already reach at +
// 3.
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A packed 8-bit block of 4 x 2 pixels with a colour table of the given length.
std::vector<uint8_t> Block(uint32_t colours, int bits = 8)
{
    // A zero count means a full table up to 8 bits, so 256 entries for 8 bits, but no table at all
    // for 32 bits.
    const std::size_t table = colours == 0 && bits <= 8 ? (1u << bits) : colours;
    std::vector<uint8_t> dib(40 + 4 * table + 8, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, 4);
    Put32(dib, 8, 2);
    dib[12] = 1;
    dib[14] = static_cast<uint8_t>(bits);
    Put32(dib, 32, colours);
    return dib;
}

TEST(DibFile, FileHeaderInFrontOfTheBlock)
{
    const std::vector<uint8_t> dib = Block(256);
    const std::vector<uint8_t> file = BmpFileFromDib(dib);
    ASSERT_EQ(file.size(), 14 + dib.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), file.size());
    EXPECT_EQ(U32(file, 6), 0u);
    // The offset counts from the start of the file, so it is the block's own offset of 1064 plus
    // the 14 bytes in front.
    EXPECT_EQ(U32(file, 10), 14u + 40 + 1024);
    const auto back = DibFromBmpFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, dib);
}

TEST(DibFile, PixelOffsetsAndRefusals)
{
    EXPECT_EQ(DibPixelOffset(Block(256)), 40u + 1024);
    EXPECT_EQ(DibPixelOffset(Block(2)), 40u + 8);
    EXPECT_EQ(DibPixelOffset(Block(0)), 40u + 1024); // 8 bits, no count: all 256
    EXPECT_EQ(DibPixelOffset(Block(0, 32)), 40u);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> bigHeader = Block(256);
    Put32(bigHeader, 0, 5000);
    std::vector<uint8_t> smallHeader = Block(256);
    Put32(smallHeader, 0, 12);
    std::vector<uint8_t> manyColours = Block(256);
    Put32(manyColours, 32, 257);
    std::vector<uint8_t> shortTable = Block(256);
    // Leaves 100 bytes of table, room for 25 of the 256 entries the header still announces.
    shortTable.resize(40 + 100);
    const Case cases[] = {{"short block", std::vector<uint8_t>(39, 0)},
                          {"header past the end", bigHeader},
                          {"header too small", smallHeader},
                          {"more than 256 colours", manyColours},
                          {"colour table past the end", shortTable}};
    for (const Case& c : cases) {
        EXPECT_FALSE(DibPixelOffset(c.bytes)) << c.what;
        EXPECT_FALSE(DibFromBmpFile(BmpFileFromDib(c.bytes))) << c.what;
    }
    std::vector<uint8_t> file = BmpFileFromDib(Block(256));
    file[1] = 'X';
    EXPECT_FALSE(DibFromBmpFile(file));
    EXPECT_FALSE(DibFromBmpFile(std::vector<uint8_t>(file.begin(), file.begin() + 53)));
}

TEST(DibFile, BitFieldMasksComeBeforeThePixels)
{
    std::vector<uint8_t> dib = Block(0, 32);
    Put32(dib, 16, kDibBitFields);
    // Room for three 4-byte masks and 4 x 2 pixels of 4 bytes each, which puts the pixels at 40 +
    // 12 = 52.
    dib.resize(40 + 12 + 32, 0);
    Put32(dib, 40, 0xFF0000);
    Put32(dib, 44, 0xFF00);
    Put32(dib, 48, 0xFF);
    const auto header = ReadDibHeader(dib);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->pixelOffset, 52u);
    EXPECT_EQ(DibPixelOffset(dib), 52u);
    EXPECT_EQ(header->masks[0], 0xFF0000u);
    EXPECT_EQ(header->masks[2], 0xFFu);
    EXPECT_EQ(DibRowBytes(*header), 16u);
    EXPECT_TRUE(DibRowsFit(dib, *header));
    // The masks cut off: refused.
    dib.resize(50);
    EXPECT_FALSE(DibPixelOffset(dib));
}

TEST(DibFile, RowsMustLieInsideTheBlock)
{
    struct Case
    {
        const char* what;
        int32_t width;
        int32_t height;
        int bits;
        uint32_t compression;
        std::size_t pixelBytes;
        bool fits;
    };
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 8 bits take 8 bytes, 3 pixels of 24
    // bits take 9 and become 12, so two rows need 16 and 24. INT32_MIN has no positive counterpart
    // in 32 bits, and 4 x 0x7FFFFFFF bytes exceeds a 32-bit size.
    const Case cases[] = {
        {"8-bit rows exactly", 4, 2, 8, 0, 8, true},
        {"8-bit rows padded to 4", 5, 2, 8, 0, 16, true},
        {"one byte short", 5, 2, 8, 0, 15, false},
        {"top-down", 4, -2, 8, 0, 8, true},
        {"no rows", 4, 0, 8, 0, 8, false},
        {"height of -2^31", 4, INT32_MIN, 8, 0, 8, false},
        {"negative width", -4, 2, 8, 0, 8, false},
        {"24 bits", 3, 2, 24, 0, 24, true},
        {"24 bits short", 3, 2, 24, 0, 23, false},
        {"7 bits", 4, 2, 7, 0, 64, false},
        {"run-length rows are not counted", 4, 2, 8, 1, 8, false},
        {"a height the block cannot hold", 4, 0x7FFFFFFF, 8, 0, 8, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib = Block(256, 8);
        // Drops the 8 pixel bytes that Block added, so that pixelBytes alone decides how much
        // follows the table.
        dib.resize(40 + 1024, 0);
        Put32(dib, 4, uint32_t(c.width));
        Put32(dib, 8, uint32_t(c.height));
        dib[14] = static_cast<uint8_t>(c.bits);
        Put32(dib, 16, c.compression);
        // Above 8 bits the case carries no colour table, so the count is cleared and the pixels
        // start right after the 40-byte header.
        if (c.bits > 8) {
            Put32(dib, 32, 0);
            dib.resize(40, 0);
        }
        dib.resize(dib.size() + c.pixelBytes, 0);
        const auto header = ReadDibHeader(dib);
        // Even the cases that do not fit must have a readable header; the refusal has to come from
        // DibRowsFit.
        EXPECT_TRUE(header) << c.what;
        if (header) {
            EXPECT_EQ(DibRowsFit(dib, *header), c.fits) << c.what;
        }
    }
}

} // namespace
