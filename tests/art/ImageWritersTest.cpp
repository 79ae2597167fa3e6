/*
 * Pins down the bytes and error texts produced by the PNG, TGA, 8-bit BMP and detail map writers.
 * Small known pictures go in, and the results are read back either through stb_image, as an
 * independent decoder, or field by field at fixed file offsets. MakeBgr builds the B,G,R input and
 * AsRgb the expected output of the round trips, so a wrong channel order, stride or row order
 * shows up as a mismatch. Refusals are checked through the false result and mostly also through
 * err, while folder listings show which files the calls left behind.
 */
#include "art/ImageWriters.h"

#include "ArtTestSupport.h"
#include "art/ImageDecode.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace arttest;

namespace {

// The caller must make sure that at + 3 is inside the buffer. The top byte is widened to uint32_t
// before its shift, because a byte of 128 or more, promoted to int, would be shifted into the sign
// bit.
uint32_t U32LE(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

uint16_t U16LE(const Bytes& b, std::size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// B,G,R rows with a stride, pad bytes filled with 0xEE (they must never show).
struct BgrPicture
{
    int width, height, stride;
    Bytes pixels;
};

// Stride is in bytes and must be at least width * channels, or the rows would overwrite each
// other. Neighbouring pixels and channels differ, so swaps are visible: x 1, y 1, c 2 gives 40 + 7
// + 180 = 227. Larger sums wrap at 256: x 4, y 2, c 2 gives 354, stored as 98.
BgrPicture MakeBgr(int width, int height, int stride, int channels = 3)
{
    BgrPicture p{width, height, stride, Bytes(static_cast<std::size_t>(stride) * height, 0xEE)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p.pixels[y * stride + x * channels + c] = static_cast<uint8_t>(x * 40 + y * 7 + c * 90);
    return p;
}

// Decodes with stb_image into tight pixels of the given channel count.
Bytes StbDecode(const Bytes& file, int channels, int& width, int& height)
{
    // Receives the channel count stored in the file and is not used further, since the requested
    // count decides the layout of the result.
    int inFile = 0;
    uint8_t* p =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &inFile, channels);
    // A failed decode becomes an empty vector, which can't equal a non-empty expected picture, so
    // the comparing test fails without a separate check.
    if (!p)
        return {};
    Bytes out(p, p + static_cast<std::size_t>(width) * height * channels);
    stbi_image_free(p);
    return out;
}

// The same picture as tight R,G,B(,A).
Bytes AsRgb(const BgrPicture& p, int channels = 3)
{
    Bytes out;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Rows are found through the stride, which leaves the 0xEE pad bytes out of the
            // result.
            const uint8_t* q = &p.pixels[y * p.stride + x * channels];
            out.insert(out.end(), {q[2], q[1], q[0]});
            if (channels == 4)
                out.push_back(q[3]);
        }
    return out;
}

} // namespace

// GoogleTest wants one fixture class per suite, so the tests that need no folder use the separate
// suite name ImageWritersMemory.
class ImageWriters : public TempFolderTest
{
};

TEST_F(ImageWriters, PngFilesHoldTheSwappedPixels)
{
    // Five pixels take 15 bytes, so each row of 20 ends in 5 pad bytes that the writer has to
    // skip.
    BgrPicture bgr = MakeBgr(5, 3, 20);
    std::string err;
    ASSERT_TRUE(WritePngFileBgr(Path("out.png"), bgr.pixels, 5, 3, 20, err)) << err;
    int width = 0, height = 0;
    EXPECT_EQ(StbDecode(ReadBytes(Path("out.png")), 3, width, height), AsRgb(bgr));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);

    BgrPicture bgra = MakeBgr(4, 2, 16, 4);
    ASSERT_TRUE(WritePngFileBgra(Path("alpha.png"), bgra.pixels, 4, 2, 16, err)) << err;
    Bytes file = ReadBytes(Path("alpha.png"));
    // Offset 25 follows the 8-byte signature, 8 bytes of chunk length and type, 4 of width, 4 of
    // height and 1 of bit depth.
    EXPECT_EQ(file[25], 6); // colour type R,G,B,A
    EXPECT_EQ(StbDecode(file, 4, width, height), AsRgb(bgra, 4));
    EXPECT_EQ(Names(), (std::vector<std::string>{"alpha.png", "out.png"}));
}

TEST_F(ImageWriters, PngFileRefusals)
{
    BgrPicture bgr = MakeBgr(4, 4, 12);
    std::string err;
    // Four pixels of 3 bytes need 12, so a stride of 11 is one byte short.
    EXPECT_FALSE(WritePngFileBgr(Path("a.png"), bgr.pixels, 4, 4, 11, err));
    EXPECT_EQ(err, "Nothing to write.");
    EXPECT_FALSE(WritePngFileBgr("", bgr.pixels, 4, 4, 12, err));
    EXPECT_EQ(err, "Nothing to write.");
    EXPECT_FALSE(WritePngFileBgra(Path("a.png"), bgr.pixels, 4, 4, 12, err)); // rows too short for 4 bytes
    EXPECT_EQ(err, "Nothing to write.");

    // Messages are cut at 323 characters.
    for (std::size_t length : {260, 400}) {
        // With 400 the text is longer than 323 whatever the temp folder is, so the end of the
        // sentence is lost. With 260 the folder's own length decides, and substr gives the right
        // text in both cases.
        const std::string longPath = Path(std::string(length, 'p') + ".png");
        EXPECT_FALSE(WritePngFileBgr(longPath, bgr.pixels, 4, 4, 12, err));
        EXPECT_EQ(err, ("The path \"" + longPath + "\" is too long.").substr(0, 323));
    }

    const std::string noFolder = Path("missing/a.png");
    EXPECT_FALSE(WritePngFileBgr(noFolder, bgr.pixels, 4, 4, 12, err));
    EXPECT_EQ(err, "Could not write \"" + noFolder + "\" (error 0x00000004).");
    // The refused calls must not have created even an empty a.png.
    EXPECT_TRUE(Names().empty());
}

TEST_F(ImageWriters, AFailedWriteKeepsThePreviousFile)
{
    BgrPicture bgr = MakeBgr(4, 4, 12);
    WriteBytes(root_ / "keep.tga", {1, 2, 3});
    // A folder in the way of the rename: the write fails and nothing else changes.
    fs::create_directory(root_ / "busy.png");
    std::string err;
    EXPECT_FALSE(WritePngFileBgr(Path("busy.png"), bgr.pixels, 4, 4, 12, err));
    EXPECT_EQ(err, "Could not write \"" + Path("busy.png") + "\" (error 0x00000004).");
    EXPECT_EQ(Names(), (std::vector<std::string>{"busy.png", "keep.tga"}));
    ASSERT_TRUE(WriteTgaFileBgr(Path("keep.tga"), bgr.pixels, 4, 4, 12, err)) << err;
    // The 3 old bytes are replaced as a whole: 18 header bytes plus 4 * 4 * 3 = 48 pixel bytes.
    EXPECT_EQ(ReadBytes(Path("keep.tga")).size(), 18u + 48u);
}

TEST(ImageWritersMemory, PngInMemory)
{
    BgrPicture bgr = MakeBgr(3, 2, 12);
    std::string err;
    platform::Blob png = EncodePngToGlobal(bgr.pixels, 3, 2, 12, err);
    ASSERT_TRUE(png) << err;
    int width = 0, height = 0;
    EXPECT_EQ(StbDecode(*png, 3, width, height), AsRgb(bgr));
    // Bytes 24 and 25 of a PNG are the bit depth and the colour type; type 2 is R,G,B without
    // alpha, where the alpha writer above gives 6.
    EXPECT_EQ((*png)[24], 8);
    EXPECT_EQ((*png)[25], 2);

    // Three pixels need 9 bytes, so a stride of 8 is refused.
    EXPECT_FALSE(EncodePngToGlobal(bgr.pixels, 3, 2, 8, err));
    EXPECT_EQ(err, "Nothing to encode.");
    EXPECT_FALSE(EncodePngToGlobal({}, 3, 2, 12, err));
    EXPECT_FALSE(EncodePngToGlobal(bgr.pixels, 0, 2, 12, err));
}

TEST_F(ImageWriters, TgaLayout)
{
    // 2 x 2 with a padded stride: 18 header bytes and 12 pixel bytes, the
    // bottom row first.
    BgrPicture bgr = MakeBgr(2, 2, 8);
    std::string err;
    ASSERT_TRUE(WriteTgaFileBgr(Path("t.tga"), bgr.pixels, 2, 2, 8, err)) << err;
    Bytes file = ReadBytes(Path("t.tga"));
    ASSERT_EQ(file.size(), 30u);
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
    // The second source row starts at byte 8 (the stride) and its two pixels end at 14. Bytes 6,
    // 7, 14 and 15 are padding and must not reach the file.
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 24),
              Bytes(bgr.pixels.begin() + 8, bgr.pixels.begin() + 14));
    EXPECT_EQ(Bytes(file.begin() + 24, file.end()), Bytes(bgr.pixels.begin(), bgr.pixels.begin() + 6));
    int width = 0, height = 0;
    EXPECT_EQ(StbDecode(file, 3, width, height), AsRgb(bgr));

    // 300 needs both bytes of the 16-bit width field: 44 + 1 * 256.
    BgrPicture wide = MakeBgr(300, 2, 900);
    ASSERT_TRUE(WriteTgaFileBgr(Path("w.tga"), wide.pixels, 300, 2, 900, err));
    file = ReadBytes(Path("w.tga"));
    EXPECT_EQ(U16LE(file, 12), 300);
    EXPECT_EQ(U16LE(file, 14), 2);

    EXPECT_FALSE(WriteTgaFileBgr(Path("x.tga"), bgr.pixels, 65536, 1, 8, err));
    EXPECT_EQ(err, "Nothing to write.");
    EXPECT_FALSE(WriteTgaFileBgr(Path("x.tga"), bgr.pixels, 2, 2, 5, err));
    EXPECT_FALSE(WriteTgaFileBgr("", bgr.pixels, 2, 2, 8, err));
    EXPECT_FALSE(WriteTgaFileBgr(Path("none/x.tga"), bgr.pixels, 2, 2, 8, err));
    EXPECT_EQ(err, "Could not write \"" + Path("none/x.tga") + "\".");
}

TEST(ImageWritersMemory, Bmp8Layout)
{
    // Four colours, 2 x 2, scaled to 3 x 2: rows of 4 bytes, file 1,086.
    const Bytes bgr = {0,   0, 255, 0,   255, 0,   0, 0, //
                       255, 0, 0,   255, 255, 255, 0, 0};
    // The file size adds up as 14 + 40 header bytes, 256 * 4 = 1024 bytes of colour table and 2
    // rows of 4 bytes. The pixels therefore start at 1078, and each row of 3 indices carries one
    // pad byte.
    platform::Blob bmp = BuildBmp8Global(bgr, 2, 2, 8, 3, 2);
    ASSERT_TRUE(bmp);
    const Bytes& b = *bmp;
    ASSERT_EQ(b.size(), 1086u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32LE(b, 2), 1086u);
    EXPECT_EQ(U32LE(b, 6), 0u);
    EXPECT_EQ(U32LE(b, 10), 1078u);
    EXPECT_EQ(U32LE(b, 14), 40u);
    EXPECT_EQ(U32LE(b, 18), 3u);
    EXPECT_EQ(U32LE(b, 22), 2u);
    EXPECT_EQ(U16LE(b, 26), 1);
    EXPECT_EQ(U16LE(b, 28), 8);
    EXPECT_EQ(U32LE(b, 30), 0u);
    EXPECT_EQ(U32LE(b, 34), 8u);
    EXPECT_EQ(U32LE(b, 38), 0u);
    EXPECT_EQ(U32LE(b, 42), 0u);
    EXPECT_EQ(U32LE(b, 46), 256u);
    EXPECT_EQ(U32LE(b, 50), 256u);
    // Table entries are B,G,R and a reserved byte, which has to stay zero.
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(b[54 + n * 4 + 3], 0);
    // Pad bytes of each row are zero.
    EXPECT_EQ(b[1078 + 3], 0);
    EXPECT_EQ(b[1082 + 3], 0);

    // Colour of file pixel (x, row) through the colour table: the top row is
    // stored last. Columns 0..2 of the 3-wide picture take source columns
    // 0, 0..1 (averaged) and 1.
    auto colour = [&](int x, int fileRow) {
        const int index = b[1078 + fileRow * 4 + x];
        return Bytes{b[54 + index * 4], b[54 + index * 4 + 1], b[54 + index * 4 + 2]};
    };
    EXPECT_EQ(colour(0, 1), (Bytes{0, 0, 255}));     // top left, red
    EXPECT_EQ(colour(2, 1), (Bytes{0, 255, 0}));     // top right, green
    EXPECT_EQ(colour(0, 0), (Bytes{255, 0, 0}));     // bottom left, blue
    EXPECT_EQ(colour(2, 0), (Bytes{255, 255, 255})); // bottom right, white

    int width = 0, height = 0;
    // stb_image turns the bottom-up rows round again, so the first decoded pixel is the top left
    // one, now red in R,G,B order.
    Bytes decoded = StbDecode(b, 3, width, height);
    ASSERT_EQ(width, 3);
    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 3), (Bytes{255, 0, 0}));
}

TEST(ImageWritersMemory, Bmp8Refusals)
{
    // Exactly one 2 x 2 picture with a stride of 6, so each call below breaks a single condition.
    const Bytes bgr(12, 1);
    EXPECT_FALSE(BuildBmp8Global({}, 2, 2, 6, 2, 2));
    EXPECT_FALSE(BuildBmp8Global(bgr, 0, 2, 6, 2, 2));
    EXPECT_FALSE(BuildBmp8Global(bgr, 2, 2, 5, 2, 2));
    EXPECT_FALSE(BuildBmp8Global(bgr, 2, 2, 6, 0, 2));
    EXPECT_FALSE(BuildBmp8Global(bgr, 2, 2, 6, 2, 0));
    EXPECT_FALSE(BuildBmp8Global(bgr, 2, 3, 6, 2, 2)); // rows past the pixels
}

TEST(ImageWritersMemory, DetailMapPng)
{
    std::string err;
    // The pixel data is empty here too, yet the message is about the size: the side is checked
    // before the image data.
    for (int side : {0, 4096, -1}) {
        EXPECT_FALSE(BuildDetailMapPng({}, "d.png", side, err));
        EXPECT_EQ(err, "Bad target size for the detail map.");
    }
    EXPECT_FALSE(BuildDetailMapPng({}, "d.png", 64, err));
    EXPECT_EQ(err, "No image data.");

    // 4 x 2 to 2 x 2: horizontal pairs averaged, vertical stretch.
    const Bytes rgb = {0,   0, 0, 100, 100, 100, 10, 20, 30,  30, 40, 50, //
                       200, 0, 0, 200, 0,   0,   0,  0,  200, 0,  0,  100};
    // Top row: (0 + 100) / 2 = 50, then 10,20,30 with 30,40,50 gives 20,30,40. Bottom row: two
    // equal reds stay 200, and blue (200 + 100) / 2 = 150.
    platform::Blob png = BuildDetailMapPng(StbPng(rgb, 4, 2, 3), "d.png", 2, err);
    ASSERT_TRUE(png) << err;
    int width = 0, height = 0;
    Bytes decoded = StbDecode(*png, 3, width, height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // Row 0 covers source rows 0 (1.0); row 1 covers source row 1.
    EXPECT_EQ(decoded, (Bytes{50, 50, 50, 20, 30, 40, 200, 0, 0, 0, 0, 150}));
}
