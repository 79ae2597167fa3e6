/*
 * Checks how pictures are recognised, measured, decoded and refused, along with the texture size
 * rules and the file and path helpers around them. Inputs are mostly built in memory, by encoders
 * or by hand where a header has to disagree with its data. A wrong format, a bad header and a
 * wrong size are each expected to be named as such rather than as a failed decode, and many tests
 * compare the whole error text. The tests on real files share a fixture with a temporary folder.
 */
#include "art/ImageDecode.h"

#include "ArtTestSupport.h"
#include "PngDamage.h"
#include "art/ArtFiles.h"
#include "art/LegacyArt.h"

#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace arttest;
using namespace std::literals;

namespace {

// PNG stores its integers with the high byte first, so the shift runs 24, 16, 8, 0 and the cast
// keeps the lowest byte each time: 0x80000000 becomes 80 00 00 00.
void PutU32BE(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length field counts the data alone, while the CRC covers the type and the data; that is why
// the two are joined before the checksum is taken. A chunk without data, such as IEND, still gets
// a CRC over its four type letters.
void PutChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutU32BE(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutU32BE(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG made by hand: the IHDR declares any size, the IDAT holds the given
// uncompressed scanlines (zlib-compressed here).
Bytes HandPng(uint32_t width, uint32_t height, const Bytes& scanlines, int colourType = 2)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutU32BE(header, width);
    PutU32BE(header, height);
    // Eight bits per channel, then the colour type (2 is RGB, 0 is grey), then zeros for the
    // compression, filter and interlace methods.
    header.insert(header.end(), {8, static_cast<uint8_t>(colourType), 0, 0, 0});
    PutChunk(out, "IHDR", header);
    // compressBound gives an upper bound for the buffer, and compress2 then overwrites packedSize
    // with the length really used. The resize has to come after it, or the IDAT would carry unused
    // bytes at its end.
    uLongf packedSize = compressBound(static_cast<uLong>(scanlines.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, scanlines.data(), static_cast<uLong>(scanlines.size()), 9);
    packed.resize(packedSize);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

// Takes a view so that a literal with zero bytes inside, written with the sv suffix, keeps its
// full length; a plain literal would end at its first zero.
Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Only ever lengthens. The probe refuses very short input by its length alone, so a bare signature
// has to be filled up before its format can be the reason for the refusal.
Bytes Padded(Bytes bytes, std::size_t size = 64)
{
    bytes.resize(std::max(bytes.size(), size), 0);
    return bytes;
}

} // namespace

TEST(ImageSniff, RecognisesFormatsByTheirFirstBytes)
{
    struct Case
    {
        Bytes head;
        ImageKind kind;
    };
    // Signatures are paired with near misses: FF D8 FF is a JPEG but FF D8 is not yet one. WebP
    // needs twelve bytes, since its own mark follows "RIFF" and a four-byte length, and another
    // mark in that place, such as WAVE, must not match.
    const Case cases[] = {
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, kImagePng},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x00}, kImageUnknown}, // bad signature: no JPEG/GIF tests
        {{0xFF, 0xD8, 0xFF}, kImageJpeg},
        {{0xFF, 0xD8}, kImageUnknown},
        {Text("GIF89a"), kImageGif},
        {Text("GIF"), kImageUnknown},
        {Text("BM"), kImageBmp},
        {Text("B"), kImageUnknown},
        {Text("DDS |"), kImageDds},
        {Text("8BPS"), kImagePhotoshop},
        {Text("RIFF\x10\0\0\0WEBPVP8 "sv), kImageWebp},
        {Text("RIFF\x10\0\0\0WEB"sv), kImageUnknown}, // 11 bytes
        {Text("RIFF\x10\0\0\0WAVEfmt "sv), kImageUnknown},
        {{0, 0, 2, 0, 0, 0, 0, 0}, kImageUnknown}, // a TGA cannot be told by its start
        {{}, kImageUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SniffImageKind(c.head), c.kind) << "case of " << c.head.size() << " bytes";
}

TEST(ImageProbe, RefusesDisguisedFormatsWithTheFileNameQuoted)
{
    struct Case
    {
        Bytes head;
        const char* text;
    };
    const Case cases[] = {
        {Padded({0xFF, 0xD8, 0xFF, 0xE0}),
         "is actually a JPEG. Re-save it as a PNG - renaming the file does not "
         "convert it."},
        {Padded(Text("GIF89a")),
         "is actually a GIF. Re-save it as a PNG - renaming the file does not convert it."},
        {Padded(Text("BM")),
         "is actually a BMP. Re-save it as a PNG - renaming the file does not convert it."},
        {Padded(Text("RIFF\x10\0\0\0WEBP"sv)),
         "is actually a WebP. Re-save it as a PNG - renaming the file does not convert it."},
        {Padded(Text("DDS ")),
         "is actually a DDS. Re-save it as a PNG - renaming the file does not convert it."},
        {Padded(Text("8BPS")),
         "is actually a Photoshop document. Export it as a PNG - renaming the file does not convert it."},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a refusal sets both sizes to 0 rather than leaving the
        // caller's values alone.
        int width = -1, height = -1;
        std::string err;
        EXPECT_FALSE(ProbeImageHeader("C:\\Art\\rock.png", c.head, width, height, err));
        // Only the part after the last separator is quoted, here with Windows separators; the next
        // test does the same with forward slashes.
        EXPECT_EQ(err, std::string("\"rock.png\" ") + c.text);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST(ImageProbe, AJpegNamedPngIsRefusedBeforeDecoding)
{
    // 64x64 satisfies the texture size rules, so the format is the only ground left for refusing
    // it.
    Bytes jpeg = StbJpeg(Flat(64, 64, 10, 20, 30), 64, 64);
    // A failed encode would leave too little data and be refused for another reason, so the test
    // stops here in that case.
    ASSERT_GT(jpeg.size(), 100u);
    std::string err;
    EXPECT_FALSE(DecodeTextureRgb(jpeg, "/home/me/art/grass.png", err));
    EXPECT_EQ(
        err,
        "\"grass.png\" is actually a JPEG. Re-save it as a PNG - renaming the file does not convert it.");
    err.clear();
    EXPECT_FALSE(DecodeImageBgr(jpeg, "grass.png", err));
    EXPECT_NE(err.find("is actually a JPEG"), std::string::npos);
}

// JPEG allows fill bytes before its first marker, so the sniffer does not see
// it; no decoder takes such bytes as a picture.
TEST(ImageProbe, AJpegBehindFillBytesIsNotDecoded)
{
    const Bytes jpeg = StbJpeg(Flat(32, 32, 10, 20, 30), 32, 32);
    // Two more FF bytes push the real start to offset 2. The file then begins FF FF FF instead of
    // the FF D8 FF that marks a JPEG, and the error is the general one.
    Bytes hidden = {0xFF, 0xFF};
    hidden.insert(hidden.end(), jpeg.begin(), jpeg.end());
    // A damaged Huffman table behind fill bytes: its symbol counts add up to more than a table holds.
    const Bytes damaged = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xC4, 0xC4, 0x00, 0x00, 0x00, 0x00, 0xFA, 0x08, 0x7E, 0x00};
    for (const Bytes& bytes : {hidden, damaged}) {
        int width = 0, height = 0, count = 0;
        std::string err;
        EXPECT_FALSE(ProbeImageHeader("rock.png", bytes, width, height, err));
        EXPECT_EQ(err, "\"rock.png\" is not a readable PNG or TGA.");
        err.clear();
        EXPECT_FALSE(DecodeTextureRgb(bytes, "rock.png", err));
        EXPECT_FALSE(DecodeImageGrey(bytes));
        EXPECT_FALSE(CountNonGreyPixels(bytes, count, err));
    }
}

TEST(ImageProbe, ReadsThePngSizeFromItsHeader)
{
    Bytes png = StbPng(Flat(40, 24, 1, 2, 3), 40, 24, 3);
    int width = 0, height = 0;
    std::string err;
    ASSERT_TRUE(GetImageSize(png, "a.png", width, height, err)) << err;
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 24);

    // Only the header counts: a file cut after its first 128 bytes still tells its size.
    png.resize(30);
    // The width sits at offset 16 and the height at offset 20, after the signature (8 bytes), the
    // chunk length (4) and the type (4), so the 30 bytes that are left hold both.
    ASSERT_TRUE(GetImageSize(png, "a.png", width, height, err)) << err;
    EXPECT_EQ(width, 40);
}

TEST(ImageProbe, ADamagedIhdrIsReportedAsSuch)
{
    Bytes png = StbPng(Flat(8, 8, 1, 2, 3), 8, 8, 3);
    Bytes renamed = png;
    // Offset 12 is the chunk type, behind the 8-byte signature and the 4-byte length. The size
    // fields stay valid, so the name alone must cause the refusal.
    std::memcpy(renamed.data() + 12, "IHDX", 4);
    Bytes zeroWidth = HandPng(0, 8, Bytes(8, 0));
    // The top bit is set, which puts the width above the 2147483647 that PNG allows and would make
    // it negative in a signed 32-bit integer.
    Bytes negative = HandPng(0x80000000u, 8, Bytes(8, 0));
    for (const Bytes* bytes : {&renamed, &zeroWidth, &negative}) {
        int width = 0, height = 0;
        std::string err;
        EXPECT_FALSE(GetImageSize(*bytes, "dir\\bad.png", width, height, err));
        EXPECT_EQ(err, "\"bad.png\" has a damaged PNG header (no valid IHDR).");
        err.clear();
        EXPECT_FALSE(DecodeTextureRgb(*bytes, "bad.png", err));
        EXPECT_EQ(err, "\"bad.png\" has a damaged PNG header (no valid IHDR).");
    }
}

TEST(ImageProbe, ShortAndUnreadableInput)
{
    int width = 0, height = 0;
    std::string err;
    // The length is checked before the content: 24 bytes are refused for being too few, while 64
    // bytes of the same filler further down are refused as neither PNG nor TGA.
    EXPECT_FALSE(GetImageSize(Bytes(24, 0x11), "x.png", width, height, err));
    EXPECT_EQ(err, "Cannot read the image - only 24 bytes.");
    EXPECT_FALSE(GetImageSize({}, "x.png", width, height, err));
    EXPECT_EQ(err, "Cannot read the image - only 0 bytes.");
    EXPECT_FALSE(GetImageSize(Bytes(64, 0x11), "x.tga", width, height, err));
    EXPECT_EQ(err, "\"x.tga\" is not a readable PNG or TGA.");
    EXPECT_FALSE(DecodeImageRgb({}, "x.png", false, err));
    EXPECT_EQ(err, "No image data.");
}

TEST(ImageDecode, TgaRowsComeOutTopDown)
{
    // 2 x 2: red, green / blue, white; the file stores the bottom row first.
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    Bytes tga = MakeTga(rgb, 2, 2);
    std::string err;
    auto image = DecodeTextureRgb(tga, "t.tga", err);
    ASSERT_FALSE(image); // 2 x 2 breaks the texture rules
    EXPECT_EQ(err, "\"t.tga\" is 2x2 - the supported range is 32 to 2048.");

    // The same bytes pass here because this decoder doesn't apply the texture size rules. Its rows
    // are also unpadded: the stride is 2 * 3 = 6.
    image = DecodeImageRgb(tga, "t.tga", false, err);
    ASSERT_TRUE(image) << err;
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->stride, 6);
    EXPECT_EQ(image->pixels, rgb);
}

TEST(ImageDecode, BgrRowsArePaddedToFourBytesWithZeros)
{
    Bytes rgb;
    // Every pixel gets its own values, and the channels lie 100 apart, so a swapped channel or a
    // shifted row shows up at once. The highest value, 200 + 9, still fits in a byte.
    for (int i = 0; i < 5 * 2; ++i)
        rgb.insert(rgb.end(),
                   {static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), static_cast<uint8_t>(200 + i)});
    std::string err;
    auto image = DecodeImageBgr(StbPng(rgb, 5, 2, 3), "five.png", err);
    ASSERT_TRUE(image) << err;
    // Five pixels take 15 bytes, rounded up to 16, so two rows make 32.
    EXPECT_EQ(image->stride, 16);
    ASSERT_EQ(image->pixels.size(), 32u);
    for (int y = 0; y < 2; ++y) {
        const uint8_t* row = image->pixels.data() + y * 16;
        for (int x = 0; x < 5; ++x) {
            const int i = y * 5 + x;
            // Blue comes first in the output, so the value put in as the third channel is read
            // back at offset 0.
            EXPECT_EQ(row[x * 3], 200 + i);
            EXPECT_EQ(row[x * 3 + 1], 100 + i);
            EXPECT_EQ(row[x * 3 + 2], i);
        }
        // Byte 15 is the single padding byte of the row.
        EXPECT_EQ(row[15], 0);
    }
}

TEST(ImageDecode, RgbaReportsAlphaOnlyWhenSomePixelIsNotOpaque)
{
    Bytes rgba(4 * 4 * 4, 255);
    std::string err;
    bool hasAlpha = false;
    auto image = DecodeImageRgba(StbPng(rgba, 4, 4, 4), "a.png", &hasAlpha, err);
    ASSERT_TRUE(image) << err;
    EXPECT_FALSE(hasAlpha);
    EXPECT_EQ(image->pixels, rgba);

    // Index 4 * 5 + 3 = 23 is the alpha of pixel 5. One pixel that is not fully opaque is enough
    // to set the flag, and its value must come through unchanged.
    rgba[4 * 5 + 3] = 200;
    image = DecodeImageRgba(StbPng(rgba, 4, 4, 4), "a.png", &hasAlpha, err);
    ASSERT_TRUE(image) << err;
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(image->pixels[23], 200);
}

TEST(ImageDecode, SizeLimitsAreCheckedBeforeDecoding)
{
    // Headers that declare huge pictures over a few bytes of data: refused
    // from the header, never handed to the decoder.
    Bytes hugeCut = HandPng(8193, 1, Bytes(8193 * 3 + 1, 0));
    Bytes hostile = HandPng(100000, 100000, Bytes(16, 0));
    std::string err;
    EXPECT_FALSE(DecodeImageRgb(hugeCut, "big.png", false, err));
    EXPECT_EQ(err, "\"big.png\" is 8193x1 - an image to cut textures from can be up to 8192 x 8192.");
    // This message repeats the name exactly as it was passed, folders included, unlike the probe's
    // messages, which keep only the file name.
    EXPECT_FALSE(DecodeImageBgr(hostile, "C:\\x\\evil.png", err));
    EXPECT_EQ(
        err,
        "\"C:\\x\\evil.png\" is 100000x100000 - an image to cut textures from can be up to 8192 x 8192.");
    // 100000 breaks both the power-of-two rule and the range, and the power-of-two rule is the one
    // reported.
    EXPECT_FALSE(DecodeTextureRgb(hostile, "evil.png", err));
    EXPECT_EQ(err,
              "\"evil.png\" is 100000x100000 - the size must be a power of two (32, 64, 128, 256, 512, 1024 "
              "or 2048).");
    bool hasAlpha = false;
    // The RGBA decoder has a lower limit than the RGB and BGR ones: a width of 4097 is too much
    // here, though they take up to 8192.
    EXPECT_FALSE(DecodeImageRgba(HandPng(4097, 2, Bytes(16, 0)), "wide.png", &hasAlpha, err));
    EXPECT_EQ(err, "\"wide.png\" is 4097x2 - too large to sample.");
    EXPECT_FALSE(DecodeImageGrey(HandPng(20000, 20000, Bytes(16, 0), 0)));
    // A value other than 0 shows that a failed count resets the caller's variable.
    int count = 5;
    EXPECT_FALSE(CountNonGreyPixels(hostile, count, err));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err, "could not be decoded");
}

TEST(ImageDecode, DataThatExpandsFarBeyondItsDeclaredSizeIsRefused)
{
    // 16 x 16 declared, 8 MiB of scanlines in the IDAT.
    Bytes bomb = HandPng(16, 16, Bytes(8u << 20, 0));
    // The file itself is small, so its length gives no hint of the 8388608 bytes inside. A 16 x 16
    // RGB picture needs only 16 * (1 + 16 * 3) = 784.
    ASSERT_LT(bomb.size(), 200000u);
    std::string err;
    EXPECT_FALSE(DecodeImageRgb(bomb, "bomb.png", false, err));
    EXPECT_EQ(err, "Could not decode \"bomb.png\": outofmem.");
    EXPECT_FALSE(DecodeImageGrey(bomb));

    // The same picture with its true data decodes.
    Bytes honest = HandPng(16, 16, Bytes(16 * (16 * 3 + 1), 0));
    EXPECT_TRUE(DecodeImageRgb(honest, "ok.png", false, err)) << err;
}

TEST(ImageDecode, CorruptDataGivesTheDecodersReason)
{
    Bytes png = StbPng(Flat(32, 32, 9, 9, 9), 32, 32, 3);
    // The cut takes the 12-byte IEND, the IDAT's 4-byte CRC and the last 4 bytes of its data. The
    // header is whole and 32x32 is an allowed size, so the checks made before decoding still pass.
    png.resize(png.size() - 20); // the IDAT's end is gone
    std::string err;
    EXPECT_FALSE(DecodeTextureRgb(png, "cut.png", err));
    // The reason itself is left open; only the start of the sentence and its closing full stop are
    // fixed.
    EXPECT_EQ(err.rfind("Could not decode \"cut.png\"", 0), 0u) << err;
    EXPECT_EQ(err.back(), '.');
}

TEST(ImageDecode, GreyKeepsOneBytePerPixel)
{
    Bytes grey = {0, 50, 100, 150, 200, 250};
    auto image = DecodeImageGrey(StbPng(grey, 3, 2, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    // Six bytes for 3 x 2 pixels: the grey rows follow each other without padding, although a row
    // is 3 bytes long.
    EXPECT_EQ(image->pixels, grey);
    EXPECT_FALSE(DecodeImageGrey({}));
    EXPECT_FALSE(DecodeImageGrey(Bytes(40, 7)));
}

TEST(ImageDecode, CountsPixelsThatAreNotGrey)
{
    Bytes rgb = Flat(4, 4, 80, 80, 80);
    std::string err;
    int count = -1;
    EXPECT_TRUE(CountNonGreyPixels(StbPng(rgb, 4, 4, 3), count, err));
    EXPECT_EQ(count, 0);
    // The three changes hit red, blue and green in turn, two of them by a single step, so any
    // difference between the channels counts and there is no tolerance.
    rgb[0] = 81;          // pixel 0
    rgb[3 * 5 + 2] = 0;   // pixel 5
    rgb[3 * 15 + 1] = 79; // pixel 15
    EXPECT_FALSE(CountNonGreyPixels(StbPng(rgb, 4, 4, 3), count, err));
    EXPECT_EQ(count, 3);
    // A false result has two meanings. A count above 0 says that the picture was read and is not
    // grey; a count of 0 with a text in err says that it could not be read.
    EXPECT_FALSE(CountNonGreyPixels(Bytes(100, 3), count, err));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err, "could not be decoded");
}

TEST(TextureSizeRules, MessagesInOrderOfPrecedence)
{
    struct Case
    {
        int width, height;
        const char* message; // null: accepted
    };
    // The square rule comes first, then the power of two, then the range: 300x200 breaks the first
    // two and is told only about the square, while 16 and 4096 are powers of two and fail on the
    // range alone.
    const Case cases[] = {
        {300, 200,
         "\"rock.png\" is 300x200 - it must be SQUARE.\n\nOrmel will not resample it for you: crop or pad it "
         "in your "
         "paint program so you decide what gets lost."},
        {300, 300,
         "\"rock.png\" is 300x300 - the size must be a power of two (32, 64, 128, 256, 512, 1024 or 2048)."},
        {16, 16, "\"rock.png\" is 16x16 - the supported range is 32 to 2048."},
        {4096, 4096, "\"rock.png\" is 4096x4096 - the supported range is 32 to 2048."},
        {32, 32, nullptr},
        {2048, 2048, nullptr},
    };
    for (const Case& c : cases) {
        std::string err;
        bool ok = CheckTextureSize("rock.png", c.width, c.height, err);
        EXPECT_EQ(ok, c.message == nullptr) << c.width << "x" << c.height;
        if (c.message) {
            EXPECT_EQ(err, c.message);
        }
    }
    std::string err;
    EXPECT_FALSE(CheckTextureSize("", 64, 32, err));
    EXPECT_EQ(err.rfind("The texture is 64x32 - it must be SQUARE.", 0), 0u);

    // A long name is cut to 79 characters with its quotes.
    EXPECT_FALSE(CheckTextureSize(std::string(200, 'n'), 16, 16, err));
    // The opening quote and 78 letters make up the 79 characters, so the closing quote is cut off
    // along with the rest of the name.
    EXPECT_EQ(err, "\"" + std::string(78, 'n') + " is 16x16 - the supported range is 32 to 2048.");
}

TEST(TextureSizeRules, HdSizeClasses)
{
    // One side is too large and the other too small; too large wins. It also wins over a bad
    // shape, as 2049x2049 shows below.
    EXPECT_EQ(ClassifyHdTextureSize(4096, 16), kHdSizeTooLarge);
    EXPECT_EQ(ClassifyHdTextureSize(16, 16), kHdSizeTooSmall);
    EXPECT_EQ(ClassifyHdTextureSize(100, 100), kHdSizeBadShape);
    EXPECT_EQ(ClassifyHdTextureSize(512, 256), kHdSizeBadShape);
    EXPECT_EQ(ClassifyHdTextureSize(512, 512), kHdSizeUsable);
    EXPECT_EQ(ClassifyHdTextureSize(2048, 2048), kHdSizeUsable);
    EXPECT_EQ(ClassifyHdTextureSize(2049, 2049), kHdSizeTooLarge);
    for (int n : {1, 2, 1024, 1 << 30})
        EXPECT_TRUE(IsPowerOfTwo(n)) << n;
    // The smallest int has just one bit set, so a test on the bits alone would take it for a power
    // of two. It is written as a subtraction because 2147483648 does not fit in an int.
    for (int n : {0, -2, 3, 300, -2147483647 - 1})
        EXPECT_FALSE(IsPowerOfTwo(n)) << n;
}

TEST(TextureSizeRules, DetailMapBudgetText)
{
    // Four bytes a pixel give 1024 * 1024 * 4 = 4.0 MB, and a full chain of mips adds about a
    // third, which makes 5.3 MB.
    EXPECT_EQ(
        FormatDetailMapBudget(1024, 1024),
        "A 1024x1024 detail map takes about 4.0 MB of the engine's HD texture budget (hdTextureBudgetMB) and "
        "about 5.3 MB of video memory with mips.");
    EXPECT_EQ(FormatDetailMapBudget(512, 256).substr(0, 40), "A 512x256 detail map takes about 0.5 MB ");
}

// Adds nothing to TempFolderTest but a suite name of its own; the tests reach their temporary
// folder through the inherited root_.
class ImageFiles : public TempFolderTest
{
};

TEST_F(ImageFiles, FileSizeComesFromTheFirstBytes)
{
    Bytes png = StbPng(Flat(64, 32, 5, 5, 5), 64, 32, 3);
    WriteBytes(root_ / "a.png", png);
    // 25 bytes do hold the width and height, but the file version still treats so short a file as
    // unreadable, with the same message as for a missing one.
    WriteBytes(root_ / "short.png", Bytes(png.begin(), png.begin() + 25));
    int width = 0, height = 0;
    std::string err;
    ASSERT_TRUE(GetImageFileSize(Path("a.png"), width, height, err)) << err;
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_FALSE(GetImageFileSize(Path("short.png"), width, height, err));
    EXPECT_EQ(err, "Cannot read \"" + Path("short.png") + "\".");
    EXPECT_FALSE(GetImageFileSize(Path("missing.png"), width, height, err));
    EXPECT_EQ(err, "Cannot read \"" + Path("missing.png") + "\".");
}

TEST_F(ImageFiles, ReadingWholeFiles)
{
    WriteBytes(root_ / "empty.bin", {});
    WriteBytes(root_ / "ten.bin", Bytes(10, 1));
    // Empty and missing files give the same empty result, which is why the readers below say
    // "Cannot read" for both.
    EXPECT_FALSE(ReadWholeFile(Path("empty.bin")));
    EXPECT_FALSE(ReadWholeFile(Path("missing.bin")));
    // The limit is inclusive: ten bytes fail against 9 and pass with 10.
    EXPECT_FALSE(ReadWholeFile(Path("ten.bin"), 9));
    auto bytes = ReadWholeFile(Path("ten.bin"), 10);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 10u);

    std::string err;
    EXPECT_FALSE(ReadImageFileBgr(Path("missing.png"), err));
    EXPECT_EQ(err, "Cannot read \"" + Path("missing.png") + "\".");
    EXPECT_FALSE(ReadTextureFileRgb(Path("empty.bin"), err));
    EXPECT_EQ(err, "Cannot read \"" + Path("empty.bin") + "\".");

    WriteBytes(root_ / "t.png", StbPng(Flat(32, 32, 1, 2, 3), 32, 32, 3));
    auto texture = ReadTextureFileRgb(Path("t.png"), err);
    ASSERT_TRUE(texture) << err;
    // The first byte tells the channel order: red, 1, from the texture reader and blue, 3, from
    // the BGR reader.
    EXPECT_EQ(texture->pixels[0], 1);
    auto bgr = ReadImageFileBgr(Path("t.png"), err);
    ASSERT_TRUE(bgr) << err;
    EXPECT_EQ(bgr->pixels[0], 3);
}

TEST_F(ImageFiles, HdSourceBesideALegacyName)
{
    // A single byte is enough because the lookup goes by the name and by being a file, not by the
    // content. ROCK exists in both formats to show that the PNG is preferred.
    WriteBytes(root_ / "ROCK.PNG", {1});
    WriteBytes(root_ / "ROCK.TGA", {1});
    WriteBytes(root_ / "sand.tga", {1});
    WriteBytes(root_ / "grass.png", {1});
    fs::create_directory(root_ / "DIR.PNG");

    EXPECT_EQ(FindHdSourceFile(Path("ROCK.RAW")), Path("ROCK.PNG"));
    // The result has the spelling found on disk, not the one derived from the upper-case legacy
    // name.
    EXPECT_EQ(FindHdSourceFile(Path("SAND.RAW")), Path("sand.tga"));
    EXPECT_EQ(FindHdSourceFile(Path("GRASS.RAW")), Path("grass.png"));
    EXPECT_FALSE(FindHdSourceFile(Path("DIR.RAW"))); // a folder is no picture
    EXPECT_FALSE(FindHdSourceFile(Path("NONE.RAW")));
    EXPECT_FALSE(FindHdSourceFile(""));
    EXPECT_TRUE(IsExistingFile(Path("ROCK.PNG")));
    EXPECT_FALSE(IsExistingFile(Path("DIR.PNG")));
    EXPECT_FALSE(IsExistingFile(""));
}

TEST(ArtPaths, SetPathExtension)
{
    EXPECT_EQ(SetPathExtension("C:\\ART\\ROCK.PNG", "RAW"), "C:\\ART\\ROCK.RAW");
    // A dot in a folder name is no extension. The path has to be split at both kinds of separator
    // before the last dot is looked for, or "my.art" would be cut.
    EXPECT_EQ(SetPathExtension("/home/me/my.art/rock", "ACT"), "/home/me/my.art/rock.ACT");
    EXPECT_EQ(SetPathExtension("C:\\my.art\\rock", "ACT"), "C:\\my.art\\rock.ACT");
    EXPECT_EQ(SetPathExtension("a/b.tar.gz", "RAW"), "a/b.tar.RAW");
    EXPECT_FALSE(SetPathExtension("", "RAW"));
    // "abc.RAW" needs 8 bytes with its terminator.
    EXPECT_EQ(SetPathExtension("abc.png", "RAW", 8), "abc.RAW");
    EXPECT_FALSE(SetPathExtension("abc.png", "RAW", 7));
    EXPECT_FALSE(SetPathExtension(std::string(256, 'a'), "RAW"));
}

TEST(ArtPaths, PngOrTgaNames)
{
    for (const char* name : {"a.png", "A.PNG", "b.Tga", "dir.x/c.tga", "x.raw.png"})
        EXPECT_TRUE(IsPngOrTgaName(name)) << name;
    // The last extension decides and needs its dot: "a.png.raw" is refused, while "x.raw.png"
    // above is accepted.
    for (const char* name : {"a.raw", "png", "a.png.raw", "a.pngx", ""})
        EXPECT_FALSE(IsPngOrTgaName(name)) << name;
}

TEST(ImageDecode, EveryDecoderRefusesATgaWithoutItsPixels)
{
    // An 18-byte header of a 32 x 32 colour picture and nothing else, and the
    // same picture one byte short.
    Bytes header(18, 0);
    // Type 2 is uncompressed true colour. Bytes 12 and 14 are the low bytes of the width and
    // height, and byte 16 is the number of bits per pixel.
    header[2] = 2;
    header[12] = 32;
    header[14] = 32;
    header[16] = 24;
    // 32x32 meets the texture size rules and the colour is grey, so the whole file passes every
    // check at the end and the missing bytes alone explain the refusals in the loop.
    const Bytes whole = MakeTga(Flat(32, 32, 40, 40, 40), 32, 32);
    const Bytes oneShort(whole.begin(), whole.end() - 1);
    for (const Bytes& tga : {header, oneShort}) {
        SCOPED_TRACE(tga.size());
        std::string err;
        EXPECT_FALSE(DecodeTextureRgb(tga, "cut.tga", err));
        EXPECT_NE(err.find("may be damaged"), std::string::npos) << err;
        err.clear();
        EXPECT_FALSE(DecodeImageRgb(tga, "cut.tga", false, err));
        EXPECT_NE(err.find("may be damaged"), std::string::npos) << err;
        err.clear();
        EXPECT_FALSE(DecodeImageBgr(tga, "cut.tga", err));
        EXPECT_NE(err.find("may be damaged"), std::string::npos) << err;
        err.clear();
        // The alpha flag is optional: a null pointer is passed by callers that don't need the
        // answer.
        EXPECT_FALSE(DecodeImageRgba(tga, "cut.tga", nullptr, err));
        EXPECT_NE(err.find("may be damaged"), std::string::npos) << err;
        EXPECT_FALSE(DecodeImageGrey(tga));
        int count = -1;
        err.clear();
        EXPECT_FALSE(CountNonGreyPixels(tga, count, err));
        EXPECT_EQ(err, "could not be decoded (the file may be damaged)");
        err.clear();
        EXPECT_FALSE(BuildLegacyTextureFromImage(tga, "cut.tga", false, err));
        EXPECT_NE(err.find("may be damaged"), std::string::npos) << err;
    }
    // The whole picture still decodes everywhere.
    std::string err;
    EXPECT_TRUE(DecodeTextureRgb(whole, "whole.tga", err)) << err;
    EXPECT_TRUE(DecodeImageBgr(whole, "whole.tga", err)) << err;
    EXPECT_TRUE(DecodeImageRgba(whole, "whole.tga", nullptr, err)) << err;
    EXPECT_TRUE(DecodeImageGrey(whole));
    int count = -1;
    EXPECT_TRUE(CountNonGreyPixels(whole, count, err)) << err;
    EXPECT_TRUE(BuildLegacyTextureFromImage(whole, "whole.tga", false, err)) << err;
}

TEST(ImageDecode, EveryDecoderRefusesADamagedPng)
{
    // The heights PNG the editor writes into a pod, and each kind of damage.
    const Bytes hill = pngdamage::ReadDataFile(pngdamage::kHillFile);
    std::string err;
    // The undamaged file has to decode first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(DecodeTextureRgb(hill, "hill.png", err)) << err;
    const struct
    {
        const char* what;
        pngdamage::Damage damage;
        const char* reason;
    } cases[] = {
        {"a byte of the IDAT data", pngdamage::Damage::IdatData, "a PNG chunk fails its CRC-32 check"},
        {"a byte of the IDAT CRC", pngdamage::Damage::IdatCrc, "a PNG chunk fails its CRC-32 check"},
        {"a byte of the IHDR CRC", pngdamage::Damage::IhdrCrc, "a PNG chunk fails its CRC-32 check"},
        {"a byte of the Adler-32", pngdamage::Damage::Adler32, "its pixel data fails its Adler-32 check"},
        {"a byte of the stream", pngdamage::Damage::StreamByte, "its pixel data fails its Adler-32 check"},
        {"the last byte missing", pngdamage::Damage::OneByteShort, "a PNG chunk is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes png = pngdamage::Damaged(hill, c.damage, pngdamage::kHillSilentStreamByte);
        const std::string expected =
            std::string("Could not decode \"hill.png\": the file may be damaged (") + c.reason + ").";
        err.clear();
        EXPECT_FALSE(DecodeTextureRgb(png, "hill.png", err));
        EXPECT_EQ(err, expected);
        err.clear();
        EXPECT_FALSE(DecodeImageRgb(png, "hill.png", false, err));
        EXPECT_EQ(err, expected);
        err.clear();
        EXPECT_FALSE(DecodeImageBgr(png, "hill.png", err));
        EXPECT_EQ(err, expected);
        err.clear();
        EXPECT_FALSE(DecodeImageRgba(png, "hill.png", nullptr, err));
        EXPECT_EQ(err, expected);
        EXPECT_FALSE(DecodeImageGrey(png));
        int count = -1;
        err.clear();
        EXPECT_FALSE(CountNonGreyPixels(png, count, err));
        EXPECT_EQ(err, "could not be decoded (the file may be damaged)");
        err.clear();
        EXPECT_FALSE(BuildLegacyTextureFromImage(png, "hill.png", false, err));
        // Only part of the text is compared here, because this function is not held to the
        // decoders' exact sentence.
        EXPECT_NE(err.find("may be damaged"), std::string::npos) << err;
        // The header probes see only the first bytes and answer as before.
        int width = 0, height = 0;
        err.clear();
        // The size is still given when the IHDR's CRC is wrong, so a successful probe says nothing
        // about whether the picture will decode.
        EXPECT_TRUE(GetImageSize(png, "hill.png", width, height, err)) << err;
        EXPECT_EQ(width, pngdamage::kHillSide);
        EXPECT_EQ(height, pngdamage::kHillSide);
    }
}
