/*
 * Feeds whole, shortened and damaged TGA and PNG bytes to the stb-based decoder and checks what it
 * accepts, what it refuses and which reason it gives. TGAs are put together here byte by byte or
 * written by stb_image_write; PNGs are altered with the helpers of pngdamage. Decoding goes
 * through one small function, and the failure reason is read straight after a refused decode
 * because it describes the latest one. The reasons matter because some mark a file as damaged and
 * others do not.
 */
#include "art/StbCodec.h"

#include "ArtTestSupport.h"
#include "PngDamage.h"
#include "art/PngWriter.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace arttest;

namespace {

// Sizes are stored low byte first, so a width of 300 becomes 2C 01. The id bytes directly follow
// the 18-byte header, which means a colour map and pixels have to be appended after this returns.
Bytes TgaHeader(uint8_t type, uint8_t mapType, int width, int height, uint8_t depth, uint16_t mapLength = 0,
                uint8_t mapDepth = 0, uint8_t idLength = 0)
{
    Bytes out(18, 0);
    out[0] = idLength;
    out[1] = mapType;
    out[2] = type;
    out[5] = static_cast<uint8_t>(mapLength);
    out[6] = static_cast<uint8_t>(mapLength >> 8);
    out[7] = mapDepth;
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = depth;
    out.insert(out.end(), idLength, 'i');
    return out;
}

Bytes Filled(Bytes bytes, std::size_t count, uint8_t value)
{
    bytes.insert(bytes.end(), count, value);
    return bytes;
}

// A TGA written by stb_image_write, run-length packed.
Bytes StbTga(int width, int height, int channels)
{
    Bytes pixels;
    // The value changes after every seventh byte (0 seven times, then 13), giving the packer
    // repeats as well as changes.
    for (int i = 0; i < width * height * channels; ++i)
        pixels.push_back(static_cast<uint8_t>(i / 7 * 13));
    Bytes out;
    // This is a global switch of stb_image_write and stays on after the call.
    stbi_write_tga_with_rle = 1;
    stbi_write_tga_to_func(AppendTo, &out, width, height, channels, pixels.data());
    return out;
}

// Decodes with the allocation cap the image module uses.
bool Decodes(const Bytes& bytes, int channels = 3)
{
    // Only success or failure is reported; the size is required by the call and then dropped.
    int width = 0;
    int height = 0;
    return StbLoad(bytes, channels, StbAllocationCap(64, 64, bytes.size()), width, height) != nullptr;
}

struct TgaCase
{
    const char* what;
    Bytes bytes;
};

std::vector<TgaCase> CompleteTgas()
{
    // 4 x 2 is 8 pixels, covered by a packet of 3 and one of 5. In a packet's first byte the top
    // bit means a run and the low seven bits hold the count less one, so 0x82 repeats one pixel
    // three times and 0x04 announces five separate pixels, 15 bytes.
    Bytes runs = TgaHeader(10, 0, 4, 2, 24);
    // A run of 3, then 5 raw pixels of which only 5 are needed.
    runs.push_back(0x82);
    runs.insert(runs.end(), {1, 2, 3});
    runs.push_back(0x04);
    runs = Filled(runs, 15, 9);
    // Two map entries of 24 bits take 6 bytes; the 16 index bytes after them choose the second
    // entry.
    Bytes mapped = Filled(TgaHeader(1, 1, 4, 4, 8, 2, 24), 6, 200); // two map entries
    mapped = Filled(mapped, 16, 1);
    // Three map entries of 32 bits take 12 bytes. 0x8F is then a run of 16, the whole 4 x 4
    // picture, using the last valid index, 2.
    Bytes mappedRuns = Filled(TgaHeader(9, 1, 4, 4, 8, 3, 32), 12, 100);
    mappedRuns.insert(mappedRuns.end(), {0x8F, 2});
    // The hand-made pictures end exactly at their last needed byte, such as 4 * 4 * 3 = 48 for
    // 24-bit colour, so that taking one byte away really leaves them incomplete.
    return {
        {"24-bit colour", Filled(TgaHeader(2, 0, 4, 4, 24), 48, 50)},
        {"32-bit colour", Filled(TgaHeader(2, 0, 4, 4, 32), 64, 50)},
        {"16-bit colour", Filled(TgaHeader(2, 0, 4, 4, 16), 32, 50)},
        {"8-bit grey", Filled(TgaHeader(3, 0, 4, 4, 8), 16, 50)},
        {"grey and alpha", Filled(TgaHeader(3, 0, 4, 4, 16), 32, 50)},
        {"with an id field", Filled(TgaHeader(3, 0, 4, 4, 8, 0, 0, 9), 16, 50)},
        {"run-length colour", runs},
        {"colour-mapped", mapped},
        {"run-length colour-mapped", mappedRuns},
        {"stb's grey", StbTga(5, 3, 1)},
        {"stb's grey and alpha", StbTga(5, 3, 2)},
        {"stb's colour", StbTga(5, 3, 3)},
        {"stb's colour and alpha", StbTga(5, 3, 4)},
    };
}

} // namespace

TEST(StbTga, EveryKindDecodesWholeAndIsRefusedOneByteShort)
{
    for (const TgaCase& c : CompleteTgas()) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(StbReadsAsTga(c.bytes));
        EXPECT_TRUE(Decodes(c.bytes));
        Bytes cut(c.bytes.begin(), c.bytes.end() - 1);
        EXPECT_FALSE(Decodes(cut));
        ASSERT_NE(StbFailureReason(), nullptr);
        EXPECT_STREQ(StbFailureReason(), kStbCutShortReason);
        // The refusal must not depend on how many channels the caller asks for.
        for (int channels = 1; channels <= 4; ++channels)
            EXPECT_FALSE(Decodes(cut, channels)) << channels;
    }
}

TEST(StbTga, AHeaderOnlyPictureIsRefused)
{
    // An 18-byte header of a 32 x 32 picture and nothing else: the decoder on
    // its own would hand back 1,024 black pixels.
    for (uint8_t type : {2, 3, 10, 11}) {
        SCOPED_TRACE(int(type));
        // Types 3 and 11 are grey and get 8 bits; 2 and 10 are colour and get 24.
        const Bytes header = TgaHeader(type, 0, 32, 32, type == 3 || type == 11 ? 8 : 24);
        ASSERT_TRUE(StbReadsAsTga(header));
        int width = 0;
        // The header alone is enough to report a size. Both results go into one variable because
        // their values are not looked at.
        ASSERT_TRUE(StbInfo(header, width, width));
        EXPECT_FALSE(Decodes(header));
        EXPECT_STREQ(StbFailureReason(), kStbCutShortReason);
    }
    // A colour map that is cut short counts too.
    EXPECT_FALSE(Decodes(Filled(TgaHeader(1, 1, 2, 2, 8, 256, 24), 700, 1)));
}

// TGA has no signature at its start, so the other formats have to be ruled out first. Empty input
// and bytes that make no sensible header must be turned down as well.
TEST(StbTga, OnlyBytesWithoutAnotherFormatsSignatureAreTga)
{
    EXPECT_TRUE(StbReadsAsTga(MakeTga(Flat(2, 2, 1, 2, 3), 2, 2)));
    EXPECT_FALSE(StbReadsAsTga(StbPng(Flat(2, 2, 1, 2, 3), 2, 2, 3)));
    EXPECT_FALSE(StbReadsAsTga(StbJpeg(Flat(8, 8, 1, 2, 3), 8, 8)));
    // A 2 x 2 bitmap of 24 bits: rows of 6 bytes are padded to 8, so 54 bytes of headers and 16 of
    // pixels make the 70 in its size field.
    Bytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                 0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
    bmp.resize(70, 0);
    EXPECT_FALSE(StbReadsAsTga(bmp));
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0};
    gif.resize(40, 0);
    EXPECT_FALSE(StbReadsAsTga(gif));
    EXPECT_FALSE(StbReadsAsTga({}));
    EXPECT_FALSE(StbReadsAsTga(Bytes(40, 0xEE)));
}

namespace {

// PNGs to damage: one the editor wrote with stored deflate blocks (so that a
// changed pixel byte still inflates), one of stb_image_write, and the height
// map of tests/data. streamByte: a byte of the zlib stream that still inflates
// when changed (0: none chosen).
struct DamageBase
{
    const char* what;
    Bytes png;
    std::size_t streamByte;
};

std::vector<DamageBase> DamageBases()
{
    const Bytes rgb = Flat(32, 32, 200, 60, 10);
    uint32_t error = 0;
    // Stream byte 300 comes after 2 bytes of zlib header and 5 of block header, so it is byte 293
    // of the scanlines. These are 1 + 32 * 3 = 97 bytes long, which puts it at offset 2 of row 3,
    // a colour byte and not a filter type.
    const auto stored = EncodePng({rgb, 32, 32, 32 * 3, PngColour::Rgb, 8}, error, PngCompression::StoreOnly);
    EXPECT_TRUE(stored);
    // If encoding failed, an empty file goes into the list and the caller's check of the undamaged
    // picture stops the test.
    return {
        {"the editor's stored PNG", stored.value_or(Bytes()), 300},
        {"stb's PNG", StbPng(rgb, 32, 32, 3), 0},
        {"the height map", pngdamage::ReadDataFile(pngdamage::kHillFile), pngdamage::kHillSilentStreamByte},
    };
}

struct DamageCase
{
    const char* what;
    pngdamage::Damage damage;
    const char* reason;
};

// The reason shows which check caught the change. With the CRC left alone the chunk check reports
// it; with the CRC made to match only the Adler-32 can. The last byte of a PNG belongs to the CRC
// of IEND, so the pixels are complete and the file is still refused.
constexpr DamageCase kDamageCases[] = {
    {"a byte of the IDAT data", pngdamage::Damage::IdatData, kStbPngCrcReason},
    {"a byte of the IDAT CRC", pngdamage::Damage::IdatCrc, kStbPngCrcReason},
    {"a byte of the IHDR CRC", pngdamage::Damage::IhdrCrc, kStbPngCrcReason},
    {"a byte of the Adler-32, CRC matched", pngdamage::Damage::Adler32, kStbPngAdlerReason},
    {"a byte of the stream, CRC matched", pngdamage::Damage::StreamByte, kStbPngAdlerReason},
    {"the last byte missing", pngdamage::Damage::OneByteShort, kStbPngChunkCutReason},
};

} // namespace

TEST(StbPng, DamagedPngsAreRefusedWithTheirReason)
{
    for (const DamageBase& base : DamageBases()) {
        SCOPED_TRACE(base.what);
        // The untouched file has to decode, otherwise the refusals below would prove nothing.
        ASSERT_TRUE(Decodes(base.png));
        for (const DamageCase& c : kDamageCases) {
            // No offset was chosen for this file; a change at an arbitrary place in compressed
            // data might fail to inflate and give another reason.
            if (c.damage == pngdamage::Damage::StreamByte && base.streamByte == 0)
                continue;
            SCOPED_TRACE(c.what);
            const Bytes damaged = pngdamage::Damaged(base.png, c.damage, base.streamByte);
            // What the header says is still there.
            int width = 0, height = 0;
            // Reading the size must work even with a wrong IHDR CRC, so a caller can still tell
            // how large the damaged picture was.
            EXPECT_TRUE(StbInfo(damaged, width, height));
            for (int channels = 1; channels <= 4; ++channels) {
                EXPECT_FALSE(Decodes(damaged, channels)) << channels;
                ASSERT_NE(StbFailureReason(), nullptr);
                EXPECT_STREQ(StbFailureReason(), c.reason);
                EXPECT_TRUE(StbReasonIsDamage(StbFailureReason()));
            }
        }
    }
}

TEST(StbPng, OnlyMissingOrWrongBytesCountAsDamage)
{
    for (const char* reason :
         {kStbCutShortReason, kStbPngChunkCutReason, kStbPngCrcReason, kStbPngAdlerReason})
        EXPECT_TRUE(StbReasonIsDamage(reason)) << reason;
    // Reasons from the decoder itself, an empty text and a null pointer are not taken for damage.
    for (const char* reason : {"bad zlib header", "outofmem", "unknown image type", ""})
        EXPECT_FALSE(StbReasonIsDamage(reason)) << reason;
    EXPECT_FALSE(StbReasonIsDamage(nullptr));

    // A stream that does not inflate keeps the decoder's own reason.
    Bytes png = StbPng(Flat(8, 8, 1, 2, 3), 8, 8, 3);
    const pngdamage::ChunkPlace idat = pngdamage::FindChunk(png, "IDAT");
    png[idat.Data()] = 0x79; // not a deflate stream
    // Without a matching CRC the chunk check would answer first, and its reason does count as
    // damage.
    pngdamage::MatchCrc(png, idat);
    EXPECT_FALSE(Decodes(png));
    EXPECT_FALSE(StbReasonIsDamage(StbFailureReason()));
}
