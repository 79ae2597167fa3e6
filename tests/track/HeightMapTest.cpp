/*
 * Checks the code that turns terrain height grids into PNG, TGA and raw height files and back, and
 * that doubles mask pictures in size. The helpers at the top form a small PNG reader built on
 * zlib, which takes a file apart chunk by chunk and undoes its row filter, so that encoder output
 * is judged without the project's own decoder. Other helpers build bare PNG and TGA headers, which
 * lets the tests feed in wrong, cut or oversized pictures and compare the exact refusal text.
 * Heights in the grids count 128 units to the foot, so 0x10000 is 512 ft and one 8-bit step of 256
 * units is 2 ft. The last tests damage a stored heights PNG in several ways and expect the import,
 * the enlarger and the track loader to refuse it.
 */
#include "track/HeightMap.h"

#include "art/PngDamage.h"
#include "art/PngWriter.h"
#include "art/StbCodec.h"
#include "track/TerrainGrid.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stb/stb_image.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes with the most significant first, so 00 00 01 00 gives 256. The casts come
// before the shifts because a byte of 0x80 or more moved up 24 bits would overflow a plain int.
uint32_t BE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Appends the bytes at shifts 24, 16, 8 and 0 in that order, the inverse of BE32.
void PutBE32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// One chunk as ReadChunks found it. The data excludes the length, type and CRC fields, which are
// checked during the walk and then dropped.
struct PngChunk
{
    std::string type;
    Bytes data;
};

// Walks a PNG's chunks, checking each CRC with zlib's crc32.
std::vector<PngChunk> ReadChunks(const Bytes& png)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<PngChunk> chunks;
    EXPECT_GE(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), kSignature, 8), 0);
    // The first chunk starts right behind the 8-byte signature.
    std::size_t at = 8;
    // A chunk takes at least 12 bytes: 4 of length, 4 of type and 4 of CRC around data that may be
    // empty.
    while (at + 12 <= png.size()) {
        const uint32_t length = BE32(&png[at]);
        EXPECT_LE(at + 12 + length, png.size());
        // The EXPECT above only records the failure, so the loop has to leave by itself before it
        // copies past the end of the file.
        if (at + 12 + length > png.size())
            break;
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        chunk.data.assign(png.begin() + at + 8, png.begin() + at + 8 + length);
        // The CRC covers the type and the data but not the length field, hence the start at offset
        // 4 and the 4 extra bytes.
        const uint32_t crc = uint32_t(crc32(0, &png[at + 4], length + 4));
        EXPECT_EQ(BE32(&png[at + 8 + length]), crc) << chunk.type;
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    // Holds only when the chunks fill the file exactly. A tail of fewer than 12 bytes, or the
    // break above, leaves the position short of the end.
    EXPECT_EQ(at, png.size());
    return chunks;
}

// Inflates a whole zlib stream. The buffer has one byte more than expected, so a stream that is a
// byte too long comes back with the wrong size for the caller to notice, and an expected size of 0
// still gives zlib a real buffer.
Bytes Inflate(const Bytes& zlibStream, std::size_t expected)
{
    Bytes out(expected + 1);
    uLongf length = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, zlibStream.data(), uLong(zlibStream.size())), Z_OK);
    // On return zlib has replaced the buffer size with the number of bytes it wrote.
    out.resize(length);
    return out;
}

// The raw scanlines of a PNG in this writer's layout, unfiltered after
// checking that every row uses the Paeth filter.
Bytes Unfilter(const Bytes& filtered, std::size_t rowBytes, std::size_t pixelBytes, int rows)
{
    Bytes raw(rowBytes * rows);
    for (int y = 0; y < rows; ++y) {
        // A filtered row is one filter-type byte followed by rowBytes of data, so rows lie
        // rowBytes + 1 apart.
        const uint8_t* in = &filtered[y * (rowBytes + 1)];
        // Filter type 4 is Paeth in the PNG format.
        EXPECT_EQ(in[0], 4) << "row " << y;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The neighbours left (a), above (b) and above left (c) are taken from the output, not
            // from the filtered input. Rows and bytes must therefore be restored in order, and
            // neighbours outside the picture count as 0.
            const int a = i >= pixelBytes ? raw[y * rowBytes + i - pixelBytes] : 0;
            const int b = y > 0 ? raw[(y - 1) * rowBytes + i] : 0;
            const int c = (y > 0 && i >= pixelBytes) ? raw[(y - 1) * rowBytes + i - pixelBytes] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10,
            // b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and the predictor
            // is 20.
            const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            // The sum wraps modulo 256, which undoes the encoder's wrapped subtraction.
            raw[y * rowBytes + i] = uint8_t(in[i + 1] + predictor);
        }
    }
    return raw;
}

// What CheckPngLayout learned of a file. The fields stay zero when the chunk count is wrong, and
// raw stays empty when the stream inflates to an unexpected size, so callers compare raw's size or
// contents.
struct CheckedPng
{
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colour = 0;
    // The body of the IDAT chunk as stored, kept so that a test can look at the block structure of
    // the deflate stream.
    Bytes zlib;
    Bytes raw; // unfiltered scanlines, samples big-endian
};

// Checks the writer's layout (IHDR, one IDAT, IEND, 57 bytes besides the
// stream) and returns the decoded scanlines.
CheckedPng CheckPngLayout(const Bytes& png, int channels)
{
    CheckedPng out;
    const auto chunks = ReadChunks(png);
    EXPECT_EQ(chunks.size(), 3u);
    // The lines below index three chunks, so any other count ends the check here with the zeroed
    // result.
    if (chunks.size() != 3)
        return out;
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_EQ(chunks[0].data.size(), 13u);
    EXPECT_TRUE(chunks[2].data.empty());
    EXPECT_EQ(BE32(&png[png.size() - 4]), 0xAE426082u); // the CRC of an empty IEND
    const Bytes& h = chunks[0].data;
    // The 13 IHDR bytes are width (4), height (4), bit depth, colour type, compression method,
    // filter method and interlace method.
    out.width = BE32(&h[0]);
    out.height = BE32(&h[4]);
    out.bitDepth = h[8];
    out.colour = h[9];
    EXPECT_EQ(h[10], 0);
    EXPECT_EQ(h[11], 0);
    // Interlace must be 0: Unfilter treats the stream as one pass of full-width rows.
    EXPECT_EQ(h[12], 0);
    out.zlib = chunks[1].data;
    // The 57 bytes are 8 of signature, 25 for IHDR (12 around 13 of data), 12 around the IDAT data
    // and 12 for the empty IEND.
    EXPECT_EQ(png.size(), out.zlib.size() + 57);
    // The caller states the channel count. One channel at 16 bits gives 2 bytes a pixel, four at 8
    // bits give 4.
    const std::size_t pixelBytes = std::size_t(channels) * out.bitDepth / 8;
    const std::size_t rowBytes = pixelBytes * out.width;
    const Bytes filtered = Inflate(out.zlib, (rowBytes + 1) * out.height);
    EXPECT_EQ(filtered.size(), (rowBytes + 1) * out.height);
    // Unfilter indexes by row without checking bounds, so it runs only on a stream of exactly the
    // right length.
    if (filtered.size() == (rowBytes + 1) * out.height)
        out.raw = Unfilter(filtered, rowBytes, pixelBytes, int(out.height));
    return out;
}

// Builds a repeatable test grid with values from 0 to limit. The extra 7919 per row sets rows
// apart, so a shifted or swapped row shows. With side 256, scale 301 and limit 0xFFFF, index 257
// gives 77357 + 7919 = 85276, which wraps to 19740. The sum is 64-bit because a 1024 grid at scale
// 4099 passes the 32-bit range.
std::vector<int32_t> Ramp(int side, int32_t scale, int32_t limit)
{
    std::vector<int32_t> grid(std::size_t(side) * side);
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = int32_t((int64_t(i) * scale + int64_t(i / side) * 7919) % (int64_t(limit) + 1));
    return grid;
}

// The first 33 bytes of a PNG: signature and an IHDR chunk (its CRC is not checked by the header readers).
Bytes PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace = 0)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutBE32(png, 13);
    png.insert(png.end(), {'I', 'H', 'D', 'R'});
    PutBE32(png, width);
    PutBE32(png, height);
    png.insert(png.end(), {depth, colour, 0, 0, interlace});
    // The CRC runs over the 17 bytes from offset 12: the 4 of the type and the 13 of the header
    // data.
    PutBE32(png, uint32_t(crc32(0, &png[12], 17)));
    return png;
}

// Builds the fixed 18-byte TGA header. Sizes are little-endian, so a width of 640 is stored as
// 0x80 0x02. Byte 0, the length of the optional ID field, stays 0, so pixels can follow directly
// when there is no colour map.
Bytes TgaHeader(uint8_t type, uint8_t colourMap, uint16_t width, uint16_t height, uint8_t depth,
                uint8_t descriptor)
{
    Bytes tga(18, 0);
    tga[1] = colourMap;
    tga[2] = type;
    tga[12] = uint8_t(width);
    tga[13] = uint8_t(width >> 8);
    tga[14] = uint8_t(height);
    tga[15] = uint8_t(height >> 8);
    tga[16] = depth;
    tga[17] = descriptor;
    return tga;
}

// An uncompressed 8-bit grey TGA whose pixel (x, z) in picture order is f(x, z).
template <typename F> Bytes GreyTga(int side, uint8_t descriptor, F f)
{
    Bytes tga = TgaHeader(3, 0, uint16_t(side), uint16_t(side), 8, descriptor);
    // Bit 0x20 of the descriptor says that the first stored row is the top one. Without it the
    // rows run from the bottom up.
    const bool topDown = descriptor & 0x20;
    for (int row = 0; row < side; ++row) {
        // In a bottom-up file of side 256 the first stored row is picture row 255.
        const int z = topDown ? row : side - 1 - row;
        for (int x = 0; x < side; ++x)
            tga.push_back(uint8_t(f(x, z)));
    }
    return tga;
}

// Owns a picture decoded by stb_image. The deleter is stb's own free function because the buffer
// was not made with new, and being a function pointer it has to be supplied when the member is
// initialised.
struct Stb16
{
    std::unique_ptr<uint16_t, decltype(&stbi_image_free)> pixels{nullptr, &stbi_image_free};
    int width = 0, height = 0, channels = 0;
};

// Decodes with stb_image alone, as a second opinion beside the project's decoder. The pixels are
// null on failure. The argument is the channel count wanted, while the struct's channels field
// receives what the file holds.
Stb16 DecodeStb16(const Bytes& png, int channels)
{
    Stb16 out;
    out.pixels.reset(stbi_load_16_from_memory(png.data(), int(png.size()), &out.width, &out.height,
                                              &out.channels, channels));
    return out;
}

// Expects the import to refuse the bytes and hands back its reason. The cells argument is the side
// of the world, which decides the accepted picture sides.
std::string DecodeMessage(const Bytes& bytes, int cells)
{
    std::string message;
    EXPECT_FALSE(DecodeHeightmapImage(bytes, cells, message));
    return message;
}

// --- The PNG writer ---------------------------------------------------------------

TEST(HeightMapPngWriter, WritesPaethRowsInOneIdatAtBothDepthsAndThroughTheStoredFallback)
{
    struct Case
    {
        int side;
        int bits;
        PngCompression compression;
    };
    // The sizes reach both stored layouts: side 7 at 16 bits filters to 7 * 15 = 105 bytes in one
    // block, side 200 to 200 * 401 = 80200 bytes, which needs two.
    const Case cases[] = {
        {1, 16, PngCompression::Deflate},   {1, 8, PngCompression::StoreOnly},
        {7, 16, PngCompression::StoreOnly}, {96, 8, PngCompression::Deflate},
        {97, 16, PngCompression::Deflate},  {200, 16, PngCompression::StoreOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " bits " << c.bits);
        const auto grid = Ramp(c.side, c.bits == 16 ? 977 : 389, 0xFFFF);
        const auto png = EncodeHeightGridPng(grid, c.side, c.bits, c.compression);
        ASSERT_TRUE(png);
        const CheckedPng checked = CheckPngLayout(*png, 1);
        EXPECT_EQ(checked.width, uint32_t(c.side));
        EXPECT_EQ(checked.height, uint32_t(c.side));
        EXPECT_EQ(checked.bitDepth, c.bits);
        EXPECT_EQ(checked.colour, 0);
        // This must stop the test on a mismatch, since the loop below indexes raw by the grid's
        // size.
        ASSERT_EQ(checked.raw.size(), grid.size() * (c.bits / 8));
        for (std::size_t i = 0; i < grid.size(); ++i) {
            // A 16-bit sample is the height itself, while an 8-bit one is the height rounded to
            // steps of 256.
            const int expected = c.bits == 16 ? grid[i] : RoundHeightToByte(grid[i]);
            const int got =
                c.bits == 16 ? (checked.raw[2 * i] << 8) | checked.raw[2 * i + 1] : checked.raw[i];
            ASSERT_EQ(got, expected) << "sample " << i;
        }
        if (c.compression == PngCompression::StoreOnly) {
            // Stored blocks: 0x78 0x01, then per block BFINAL, LEN, ~LEN.
            ASSERT_GE(checked.zlib.size(), 7u);
            EXPECT_EQ(checked.zlib[0], 0x78);
            EXPECT_EQ(checked.zlib[1], 0x01);
            // Size before compression: each row of samples plus its filter byte.
            const std::size_t filtered = (std::size_t(c.side) * c.bits / 8 + 1) * c.side;
            // Division rounded up, as a stored block holds at most 65535 bytes.
            const std::size_t blocks = (filtered + 65534) / 65535;
            // 2 bytes of zlib header, 5 of header per block, the data itself and 4 of Adler-32.
            // For side 200 that is 2 + 10 + 80200 + 4 = 80216.
            EXPECT_EQ(checked.zlib.size(), 2 + blocks * 5 + filtered + 4);
            const std::size_t first = std::min<std::size_t>(filtered, 65535);
            // The BFINAL bit is set on the first block only when no other block follows.
            EXPECT_EQ(checked.zlib[2], blocks == 1 ? 1 : 0);
            EXPECT_EQ(checked.zlib[3] | (checked.zlib[4] << 8), int(first));
            // The complement of the length lets a reader detect a broken block header. A full
            // block has length 0xFFFF and complement 0.
            EXPECT_EQ(checked.zlib[5] | (checked.zlib[6] << 8), int(~first & 0xFFFF));
        }
        // An independent decoder reads the same samples.
        const Stb16 stb = DecodeStb16(*png, 1);
        ASSERT_TRUE(stb.pixels);
        for (std::size_t i = 0; i < grid.size(); ++i) {
            // stb_image widens 8-bit samples by repeating the byte, which equals multiplying by
            // 257, so 255 becomes 65535.
            const int expected = c.bits == 16 ? grid[i] : RoundHeightToByte(grid[i]) * 257;
            ASSERT_EQ(stb.pixels.get()[i], expected);
        }
    }
}

TEST(HeightMapPngWriter, StoredZlibStreamsSplitAt65535Bytes)
{
    // The sizes sit on the edges: no data, exactly one full block, one byte into a second block,
    // and three blocks of which the last holds 140000 - 131070 = 8930 bytes.
    for (std::size_t size : {std::size_t(0), std::size_t(65535), std::size_t(65536), std::size_t(140000)}) {
        SCOPED_TRACE(size);
        Bytes data(size);
        // The term i >> 9 breaks the pattern's 256-byte repeat, so data copied from the wrong
        // place is more likely to show.
        for (std::size_t i = 0; i < size; ++i)
            data[i] = uint8_t(i * 31 + (i >> 9));
        const Bytes zlib = ZlibStoreOnly(data);
        // An empty input still needs one final block of length 0, which the rounded division would
        // count as none.
        const std::size_t blocks = size == 0 ? 1 : (size + 65534) / 65535;
        ASSERT_EQ(zlib.size(), 2 + blocks * 5 + size + 4);
        std::size_t at = 2;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t length = std::min<std::size_t>(65535, size - b * 65535);
            EXPECT_EQ(zlib[at], b + 1 == blocks ? 1 : 0);
            EXPECT_EQ(zlib[at + 1] | (zlib[at + 2] << 8), int(length));
            EXPECT_EQ(zlib[at + 3] | (zlib[at + 4] << 8), int(~length & 0xFFFF));
            at += 5 + length;
        }
        // After the loop the position is at the trailer. It holds the Adler-32 of the unpacked
        // data, most significant byte first, and the inner call only yields the checksum's
        // starting value.
        EXPECT_EQ(BE32(&zlib[at]), uint32_t(adler32(adler32(0, nullptr, 0), data.data(), uInt(size))));
        EXPECT_EQ(Inflate(zlib, size), data);
    }
}

TEST(HeightMapPngWriter, RefusesWhatAGreyPngCannotHold)
{
    // 0x10000 is the first height past what 16 bits can hold.
    const std::vector<int32_t> one = {0x10000};
    EXPECT_FALSE(EncodeHeightGridPng(one, 1, 16));
    EXPECT_FALSE(EncodeHeightGridPng(std::vector<int32_t>{-1}, 1, 16));
    EXPECT_FALSE(EncodeHeightGridPng(one, 1, 12));
    // At 8 bits the value 0x10000 would merely clamp, as the last case of this test shows, so it
    // is the side of 0 that is refused here.
    EXPECT_FALSE(EncodeHeightGridPng(one, 0, 8));
    EXPECT_FALSE(EncodeHeightGridPng(one, 2, 8)); // fewer values than the side needs
    EXPECT_FALSE(EncodeHeightGridPng(one, 8193, 8));
    // An 8-bit sample rounds to the nearest 2-ft step and clamps.
    const std::vector<int32_t> four = {127, 128, -5, 0x10000};
    const auto png = EncodeHeightGridPng(four, 2, 8);
    ASSERT_TRUE(png);
    // 127 is under half a step and gives 0, 128 is half a step and gives 1, -5 clamps to 0, and
    // 0x10000 would be level 256 and clamps to 255.
    EXPECT_EQ(CheckPngLayout(*png, 1).raw, (Bytes{0, 1, 0, 255}));
}

// --- Decoding height maps ---------------------------------------------------------

TEST(HeightMapDecode, PngRoundTripsAtEightAndSixteenBits)
{
    // A 256 map of 8-bit heights comes back as the same heights.
    std::vector<int32_t> bytes8(256 * 256);
    // The heights are multiples of 256, so rounding to 8 bits loses nothing and the comparison can
    // be exact.
    for (std::size_t i = 0; i < bytes8.size(); ++i)
        bytes8[i] = int32_t((i * 13 + i / 256) & 0xFF) * 256;
    const auto png8 = EncodeHeightGridPng(bytes8, 256, 8);
    ASSERT_TRUE(png8);
    std::string message;
    auto map = DecodeHeightmapImage(*png8, 256, message);
    ASSERT_TRUE(map) << message;
    EXPECT_EQ(map->side, 256);
    EXPECT_EQ(map->bitDepth, 8);
    EXPECT_EQ(map->heights, bytes8);
    // A successful decode leaves the reason empty.
    EXPECT_TRUE(message.empty());

    // A 16-bit map of the 8-ft side keeps every value.
    const auto grid16 = Ramp(1024, 4099, 0xFFFF);
    // A world of 256 cells accepts pictures of 256 or of four times that, 1024, on a side.
    const auto png16 = EncodeHeightGridPng(grid16, 1024, 16);
    ASSERT_TRUE(png16);
    map = DecodeHeightmapImage(*png16, 256, message);
    ASSERT_TRUE(map) << message;
    EXPECT_EQ(map->side, 1024);
    EXPECT_EQ(map->bitDepth, 16);
    EXPECT_EQ(map->heights, grid16);
}

TEST(HeightMapDecode, GreyWithAlphaDropsTheAlpha)
{
    // Written by the image module's own encoder, not ours.
    std::vector<uint16_t> pixels(256 * 256 * 2);
    for (std::size_t i = 0; i < 256 * 256; ++i) {
        // The product wraps past 65535 from i = 21846 on, and the check at the end applies the
        // same cast.
        pixels[2 * i] = uint16_t(i * 3);
        // Odd pixels are fully transparent, so a decoder that blended or multiplied the grey by
        // its alpha would turn them to 0 and fail.
        pixels[2 * i + 1] = uint16_t(i & 1 ? 0 : 0xFFFF);
    }
    PngImageView view;
    view.pixels =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 2);
    view.width = 256;
    view.height = 256;
    // The stride is in bytes: 256 pixels of two channels with two bytes each.
    view.stride = 256 * 4;
    view.colour = PngColour::GreyAlpha;
    view.bitDepth = 16;
    uint32_t error = 0;
    const auto png = EncodePng(view, error);
    ASSERT_TRUE(png);
    std::string message;
    const auto map = DecodeHeightmapImage(*png, 256, message);
    ASSERT_TRUE(map) << message;
    EXPECT_EQ(map->bitDepth, 16);
    for (std::size_t i = 0; i < 256 * 256; ++i)
        ASSERT_EQ(map->heights[i], int32_t(uint16_t(i * 3)));
}

TEST(HeightMapDecode, PngHeadersAreJudgedBeforeDecoding)
{
    struct Case
    {
        uint32_t width, height;
        uint8_t depth, colour;
        const char* message;
    };
    // The rows pair a header with the one reason it should give. 256 x 1024 uses two allowed sides
    // but is not square. The extra hint about dropping a row and column appears for a side one
    // larger than an allowed one, and 4000000000 checks that sizes beyond a signed 32-bit integer
    // print unchanged.
    const Case cases[] = {
        {256, 256, 8, 2, "This image is a colour PNG; height maps must be grayscale."},
        {256, 256, 8, 3, "This image is a colour PNG; height maps must be grayscale."},
        {256, 256, 16, 6, "This image is a colour PNG; height maps must be grayscale."},
        {256, 256, 8, 5, "This file is not a PNG or TGA image."},
        {256, 256, 1, 0, "This PNG is 1-, 2- or 4-bit grayscale; height maps must be 8- or 16-bit."},
        {256, 256, 4, 4, "This PNG is 1-, 2- or 4-bit grayscale; height maps must be 8- or 16-bit."},
        {256, 256, 12, 0, "This file is not a PNG or TGA image."},
        {257, 257, 8, 0,
         "This image is 257 x 257; height maps must be 256 x 256 or 1024 x 1024 (a 257 map: drop the last "
         "row "
         "and column)."},
        {1025, 1025, 16, 0,
         "This image is 1025 x 1025; height maps must be 256 x 256 or 1024 x 1024 (a 1025 map: drop the last "
         "row and column)."},
        {256, 1024, 8, 0, "This image is 256 x 1024; height maps must be 256 x 256 or 1024 x 1024."},
        {4000000000u, 4000000000u, 8, 0,
         "This image is 4000000000 x 4000000000; height maps must be 256 x 256 or 1024 x 1024."},
        // Valid header, no picture data behind it: the decoder's reason is said.
        {1024, 1024, 16, 0, "This image could not be decoded; the file may be damaged (a PNG chunk is cut short)."},
    };
    // These files are only 33 bytes long, so a reason about colour, depth or size can only have
    // come from the header.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMessage(PngHeader(c.width, c.height, c.depth, c.colour), 256), c.message);
    // For a world of 512 cells the allowed sides, and with them the hint, move to 512 and 2048.
    EXPECT_EQ(
        DecodeMessage(PngHeader(513, 513, 8, 0), 512),
        "This image is 513 x 513; height maps must be 512 x 512 or 2048 x 2048 (a 513 map: drop the last "
        "row and column).");

    Bytes shortPng = PngHeader(256, 256, 8, 0);
    // One byte less than the signature and the whole IHDR chunk.
    shortPng.resize(32);
    EXPECT_EQ(DecodeMessage(shortPng, 256), "This file is not a PNG or TGA image.");
    Bytes notIhdrFirst = PngHeader(256, 256, 8, 0);
    // Bytes 12 to 15 hold the type of the first chunk, which has to be IHDR.
    std::memcpy(&notIhdrFirst[12], "gAMA", 4);
    EXPECT_EQ(DecodeMessage(notIhdrFirst, 256), "This file is not a PNG or TGA image.");
    // 17 bytes are one short of a TGA header and too few for a PNG header.
    EXPECT_EQ(DecodeMessage(Bytes(17, 0), 256), "This file is not a PNG or TGA image.");
}

TEST(HeightMapDecode, DamagedOrInflatedPngIsRefused)
{
    const auto grid = Ramp(256, 301, 0xFFFF);
    auto png = EncodeHeightGridPng(grid, 256, 16);
    ASSERT_TRUE(png);
    // Half the file ends inside the single IDAT chunk, whose length field then promises more bytes
    // than are left.
    Bytes cut(png->begin(), png->begin() + png->size() / 2);
    EXPECT_EQ(DecodeMessage(cut, 256),
              "This image could not be decoded; the file may be damaged (a PNG chunk is cut short).");

    // An interlaced 1024 x 1024 16-bit picture whose stream inflates to 64 MiB
    // of zeros: the decoder on its own accepts it (a black picture, the rest
    // ignored) after taking over 64 MiB; the import refuses it under the cap.
    Bytes zeros(64u << 20, 0);
    // The upper bound sizes the buffer, and compress2 then replaces it with the length really
    // used, to which the buffer is cut.
    uLongf packedSize = compressBound(uLong(zeros.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), uLong(zeros.size()), 9), Z_OK);
    packed.resize(packedSize);
    zeros = {};
    Bytes bomb = PngHeader(1024, 1024, 16, 0, 1);
    PutBE32(bomb, uint32_t(packed.size()));
    // Remembers where the chunk type starts, because the CRC below has to begin there and not at
    // the length field.
    const std::size_t typeAt = bomb.size();
    bomb.insert(bomb.end(), {'I', 'D', 'A', 'T'});
    bomb.insert(bomb.end(), packed.begin(), packed.end());
    PutBE32(bomb, uint32_t(crc32(0, &bomb[typeAt], uInt(packed.size() + 4))));
    // An IEND chunk: length 0, the type, then the fixed CRC of an empty IEND.
    PutBE32(bomb, 0);
    bomb.insert(bomb.end(), {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    // Shows that the picture is well formed as far as stb_image is concerned, so the refusal that
    // follows is the import's own.
    EXPECT_TRUE(DecodeStb16(bomb, 1).pixels);
    EXPECT_EQ(DecodeMessage(bomb, 256), "This image could not be decoded; the file may be damaged.");
}

TEST(HeightMapDecode, GreyTgaHonoursItsOriginAndRunLengths)
{
    // x and z have different weights, so a picture that is mirrored, flipped or transposed does
    // not match.
    auto f = [](int x, int z) { return (x * 7 + z * 3) & 0xFF; };
    for (uint8_t descriptor : {uint8_t(0x00), uint8_t(0x20)}) {
        SCOPED_TRACE(int(descriptor));
        std::string message;
        const auto map = DecodeHeightmapImage(GreyTga(256, descriptor, f), 256, message);
        ASSERT_TRUE(map) << message;
        EXPECT_EQ(map->side, 256);
        EXPECT_EQ(map->bitDepth, 8);
        // Row 0 of the decoded map is the top of the picture for both origins. The 8-bit samples
        // come back multiplied by 256, in the same units as 16-bit ones.
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(map->heights[z * 256 + x], f(x, z) * 256);
    }
    // Run-length grey, top-left origin: every row one run of 128 and 128 raw values.
    Bytes rle = TgaHeader(11, 0, 256, 256, 8, 0x20);
    for (int z = 0; z < 256; ++z) {
        // In a packet header the high bit marks a run and the low seven bits hold the count minus
        // one, so this stands for 128 copies of the next byte.
        rle.push_back(0x80 | 127);
        rle.push_back(uint8_t(z));
        // Without the high bit the same count announces 128 literal bytes.
        rle.push_back(127);
        for (int x = 128; x < 256; ++x)
            rle.push_back(uint8_t(x));
    }
    std::string message;
    const auto map = DecodeHeightmapImage(rle, 256, message);
    ASSERT_TRUE(map) << message;
    // Column 3 lies in the run, whose value is the row number. Column 200 below lies in the
    // literal half, whose values are the column number.
    EXPECT_EQ(map->heights[5 * 256 + 3], 5 * 256);
    EXPECT_EQ(map->heights[5 * 256 + 200], 200 * 256);

    // Pixels missing at the end are damage, not black ground.
    rle.resize(rle.size() - 1);
    EXPECT_EQ(DecodeMessage(rle, 256), "This image could not be decoded; the file may be damaged.");
    // The same rule for uncompressed data, where the last pixel is simply absent.
    Bytes flat = GreyTga(256, 0x20, f);
    flat.pop_back();
    EXPECT_EQ(DecodeMessage(flat, 256), "This image could not be decoded; the file may be damaged.");
}

TEST(HeightMapDecode, TgaHeadersNameWhatIsWrong)
{
    struct Case
    {
        uint8_t type, colourMap;
        uint16_t side;
        uint8_t depth, descriptor;
        const char* message;
    };
    // Types 2 and 10 are true colour, 1 is colour-mapped, and type 3 counts as colour as well once
    // a colour map is declared. Descriptor bit 0x10 means that pixels run from right to left.
    const Case cases[] = {
        {2, 0, 256, 24, 0, "This image is a colour TGA; height maps must be 8-bit grayscale."},
        {10, 0, 256, 32, 0, "This image is a colour TGA; height maps must be 8-bit grayscale."},
        {1, 1, 256, 8, 0, "This image is a colour TGA; height maps must be 8-bit grayscale."},
        {3, 1, 256, 8, 0, "This image is a colour TGA; height maps must be 8-bit grayscale."},
        {7, 0, 256, 8, 0, "This file is not a PNG or TGA image."},
        {3, 0, 256, 16, 0, "This TGA is not 8-bit; height maps must be 8-bit grayscale."},
        {3, 0, 256, 8, 0x10, "This TGA is stored right to left; flip it horizontally and save it again."},
        {11, 0, 300, 8, 0x20, "This image is 300 x 300; height maps must be 256 x 256 or 1024 x 1024."},
        // A valid header with a few pixels only.
        {3, 0, 1024, 8, 0x20, "This image could not be decoded; the file may be damaged."},
    };
    for (const Case& c : cases) {
        Bytes tga = TgaHeader(c.type, c.colourMap, c.side, c.side, c.depth, c.descriptor);
        // The 100 filler bytes give the files something behind the header. For the 1024 x 1024
        // case they cover 100 of 1048576 pixels, so the header passes and decoding fails.
        tga.resize(tga.size() + 100, 0x55);
        EXPECT_EQ(DecodeMessage(tga, 256), c.message) << int(c.type) << " " << int(c.depth);
    }
}

// --- Recognising an image among raw height files -----------------------------------

TEST(HeightMapImageTest, TellsImagesFromRawHeightFiles)
{
    // Pads with zeros to an exact file size, since the decision under test depends on the size as
    // well as on the header.
    auto sized = [](Bytes header, std::size_t size) {
        header.resize(size, 0);
        return header;
    };
    const Bytes greyTga256 = TgaHeader(3, 0, 256, 256, 8, 0x20);
    const Bytes rgbTga = TgaHeader(2, 0, 256, 256, 24, 0);
    struct Case
    {
        Bytes bytes;
        int cells;
        bool image;
    };
    // Raw 16-bit files hold two bytes a height: 131072 bytes for 256 cells, 524288 for 512. A grey
    // TGA of the world's own side wins even at 65536 bytes, the raw 8-bit size. The 5000-byte rows
    // have no raw size, so only the header decides: type 9 with a colour map passes, while depth
    // 12, colour map kind 2 or a width of 0 does not.
    const Case cases[] = {
        {Bytes(17, 0x89), 256, false},
        {sized(PngHeader(256, 256, 8, 0), 131072), 256, true}, // a PNG even at a raw size
        {sized(greyTga256, 65536), 256, true},
        {sized(greyTga256, 524288), 512, false}, // not the 512 world's side, and a raw size there
        {sized(greyTga256, 131072), 512, true},
        {sized(rgbTga, 131072), 256, false}, // the raw size wins over a plausible colour TGA
        {sized(rgbTga, 131073), 256, true},
        {sized(TgaHeader(9, 1, 64, 64, 8, 0), 5000), 256, true},
        {sized(TgaHeader(2, 0, 64, 64, 12, 0), 5000), 256, false},
        {sized(TgaHeader(2, 2, 64, 64, 24, 0), 5000), 256, false},
        {sized(TgaHeader(2, 0, 0, 64, 24, 0), 5000), 256, false},
        {sized(Bytes{}, 65536), 256, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(IsHeightmapImage(cases[i].bytes, cases[i].cells), cases[i].image) << "case " << i;
}

TEST(HeightMapImageTest, SizeErrorComesFromTheHeaderAlone)
{
    // The arguments are the first bytes of a file, the size of the whole file and the world's
    // side. 400000 is no raw height size, so the header decides.
    EXPECT_EQ(
        HeightmapImageSizeError(PngHeader(257, 257, 16, 0), 400000, 256),
        "This image is 257 x 257; height maps must be 256 x 256 or 1024 x 1024 (a 257 map: drop the last "
        "row and column).");
    EXPECT_FALSE(HeightmapImageSizeError(PngHeader(1024, 1024, 16, 0), 400000, 256));
    // A colour PNG of the right size is the decoder's business.
    EXPECT_FALSE(HeightmapImageSizeError(PngHeader(512, 512, 8, 2), 400000, 512));
    // 921618 is 640 * 480 * 3 + 18, the true size of such a TGA. The same header with the raw size
    // 131072 is left alone further down.
    EXPECT_EQ(HeightmapImageSizeError(TgaHeader(2, 0, 640, 480, 24, 0), 921618, 256),
              "This image is 640 x 480; height maps must be 256 x 256 or 1024 x 1024.");
    EXPECT_FALSE(HeightmapImageSizeError(TgaHeader(3, 0, 512, 512, 8, 0), 262162, 512));
    // A raw height file whose first bytes happen to read as a TGA header.
    EXPECT_FALSE(HeightmapImageSizeError(TgaHeader(2, 0, 640, 480, 24, 0), 131072, 256));
    // Too few header bytes to judge.
    Bytes cut = PngHeader(300, 300, 8, 0);
    // 20 bytes end right after the width, so the height is not there to read.
    cut.resize(20);
    EXPECT_FALSE(HeightmapImageSizeError(cut, 400000, 256));
}

// --- Raw height files --------------------------------------------------------------

TEST(HeightMapRaw, GridsBecomeTheGameHeightFileForms)
{
    struct Case
    {
        int bits, side, cells;
        std::size_t size;
    };
    // A side is accepted when it equals the cell count or four times it, and other sides give size
    // 0. At four times the side even 8-bit heights are stored as two bytes, so 1024 gives 1024 *
    // 1024 * 2 = 2097152.
    const Case cases[] = {
        {8, 256, 256, 65536},    {16, 256, 256, 131072}, {8, 1024, 256, 2097152}, {16, 512, 512, 524288},
        {8, 2048, 512, 8388608}, {8, 256, 512, 0},       {16, 300, 256, 0},       {16, 128, 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " " << c.side << " " << c.cells);
        EXPECT_EQ(RawHeightFileSize(c.bits, c.side, c.cells), c.size);
        const auto grid = Ramp(c.side, 257, 0xFFFF);
        const auto raw = HeightsToRawHeightFile(grid, c.bits, c.side, c.cells);
        // A size of 0 and a refused conversion go together.
        EXPECT_EQ(bool(raw), c.size != 0);
        if (!raw || c.size == 0)
            continue;
        EXPECT_EQ(raw->size(), c.size);
        if (raw->size() != c.size)
            continue;
        for (std::size_t i : {std::size_t(0), std::size_t(1), grid.size() / 3, grid.size() - 1}) {
            // One byte a height means an 8-bit file, which keeps the high byte cut off rather than
            // rounded. Otherwise the low byte comes first. The ramp's value 257 at index 1 is
            // stored as 1 in the first form and as 1, 1 in the second.
            if (c.size == grid.size())
                EXPECT_EQ((*raw)[i], grid[i] >> 8);
            else
                EXPECT_EQ((*raw)[2 * i] | ((*raw)[2 * i + 1] << 8), grid[i]);
        }
    }
    std::vector<int32_t> grid(256 * 256, 0);
    // A single height out of range among 65536 is enough to refuse the grid.
    grid[1000] = 0x10000;
    EXPECT_FALSE(HeightsToRawHeightFile(grid, 16, 256, 256));
    grid[1000] = -1;
    EXPECT_FALSE(HeightsToRawHeightFile(grid, 16, 256, 256));
}

// --- Export files ------------------------------------------------------------------

TEST(HeightMapExport, BuildsEachFormatAndNamesWhatFails)
{
    std::string message;
    const std::vector<int32_t> grid = {0, 0x1234, 0xFFFF, 100};
    // The valid formats are 1 to 3, so these are the neighbours on both sides.
    for (int format : {0, 4}) {
        EXPECT_FALSE(BuildHeightmapFile(grid, 2, format, false, message));
        EXPECT_EQ(message, "That is not a heightmap format.");
    }
    for (int side : {0, 8193}) {
        EXPECT_FALSE(BuildHeightmapFile(grid, side, 1, false, message));
        EXPECT_EQ(message, "That is not a heightmap format.");
    }
    // An empty grid cannot fill a side of 2, which needs four heights.
    EXPECT_FALSE(BuildHeightmapFile({}, 2, 1, false, message));
    EXPECT_EQ(message, "That is not a heightmap format.");

    const auto raw = BuildHeightmapFile(grid, 2, kHeightmapRaw16, false, message);
    ASSERT_TRUE(raw);
    // Raw files store the low byte first: 0x1234 becomes 34 12 and 100 becomes 64 00. The PNG
    // further down holds the same samples with the high byte first.
    EXPECT_EQ(*raw, (Bytes{0x00, 0x00, 0x34, 0x12, 0xFF, 0xFF, 0x64, 0x00}));
    EXPECT_TRUE(message.empty());
    const auto png16 = BuildHeightmapFile(grid, 2, kHeightmapPng16, false, message);
    ASSERT_TRUE(png16);
    const CheckedPng checked = CheckPngLayout(*png16, 1);
    EXPECT_EQ(checked.bitDepth, 16);
    EXPECT_EQ(checked.raw, (Bytes{0x00, 0x00, 0x12, 0x34, 0xFF, 0xFF, 0x00, 0x64}));

    // Above 512 ft: refused at 16 bits, while an 8-bit PNG clamps to white.
    const std::vector<int32_t> high = {0x10000};
    // With 128 units to the foot, 0x10000 is exactly 512 ft, one unit more than a 16-bit sample
    // can hold.
    for (int format : {kHeightmapRaw16, kHeightmapPng16}) {
        EXPECT_FALSE(BuildHeightmapFile(high, 1, format, false, message));
        EXPECT_EQ(message,
                  "This terrain has heights above 512 ft, which a file at the classic scale cannot hold.");
    }
    const auto png8 = BuildHeightmapFile(high, 1, kHeightmapPng8, false, message);
    ASSERT_TRUE(png8);
    EXPECT_EQ(CheckPngLayout(*png8, 1).raw, Bytes{255});

    // A tall track stores 1/8-ft samples.
    const std::vector<int32_t> tall = {8191, 0x100000, 0, 7};
    const auto tallRaw = BuildHeightmapFile(tall, 2, kHeightmapRaw16, true, message);
    ASSERT_TRUE(tallRaw);
    // A tall sample stands for 16 units. 8191 rounds to 512, stored as 00 02, 0x100000 would be
    // 65536 and clamps to 65535, and 7 is less than half a sample and becomes 0.
    EXPECT_EQ(*tallRaw, (Bytes{0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}));
    const auto tallPng8 = BuildHeightmapFile(tall, 2, kHeightmapPng8, true, message);
    ASSERT_TRUE(tallPng8);
    // A level is 4096 units here. 8191 is one unit short of two levels and still gives 2, and
    // 0x100000 would be level 256 and clamps to 255.
    EXPECT_EQ(CheckPngLayout(*tallPng8, 1).raw, (Bytes{2, 255, 0, 0})); // 32 ft a level
}

TEST(HeightMapExport, TallHeightToSample)
{
    // Rounding is to the nearest 16 units, so 7 gives 0 and 8 gives 1. Negative heights clamp to
    // 0. INT32_MAX must clamp too, without the rounding step overflowing on the way.
    const std::pair<int32_t, int> cases[] = {
        {-100, 0}, {0, 0}, {7, 0}, {8, 1}, {8191, 512}, {0x100000, 65535}, {INT32_MAX, 65535}};
    for (const auto& [height, sample] : cases)
        EXPECT_EQ(TallHeightToSample(height), sample) << height;
}

TEST(HeightMapExport, FormatFromExtension)
{
    struct Case
    {
        const char* extension;
        int chosen;
        bool tall;
        int format;
    };
    // Case and a leading dot do not matter. "raw" overrides the chosen format, while "png" keeps a
    // chosen 1 or 2 and replaces 3 with 1, or with 2 for a tall track. An unknown or empty
    // extension keeps a choice from 1 to 3, and anything else falls back to 1, or 2 when tall.
    const Case cases[] = {
        {"raw", 1, false, 3}, {".RAW", 2, true, 3}, {"png", 1, false, 1}, {"PNG", 2, false, 2},
        {".png", 3, true, 2}, {"png", 3, false, 1}, {"tga", 2, false, 2}, {"", 3, false, 3},
        {"bmp", 0, false, 1}, {"bmp", 7, true, 2},  {".", -1, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeightmapFormatFromExtension(c.extension, c.chosen, c.tall), c.format)
            << c.extension << " " << c.chosen << " " << c.tall;
}

// --- Heights PNG for pods ----------------------------------------------------------

TEST(HeightMapPodPng, EachModeWritesItsOwnGrid)
{
    // A new grid is in the 8-bit mode, 256 heights on a side, so its PNG has 8-bit samples.
    CTerrainGrid grid;
    grid.GetHeights8()[0] = 7;
    auto png = EncodeHeightsPng(grid);
    ASSERT_TRUE(png);
    CheckedPng checked = CheckPngLayout(*png, 1);
    EXPECT_EQ(checked.width, 256u);
    EXPECT_EQ(checked.bitDepth, 8);
    EXPECT_EQ(checked.raw[0], 7);
    EXPECT_EQ(checked.raw[1], CTerrainGrid::kDefaultHeight8);
    // In this mode there are no 16-bit heights to scale, and the call is refused.
    EXPECT_FALSE(EncodeScaledHeightsPng(grid, 128, 0));

    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    grid.GetHeights16()[1] = 0xABCD;
    grid.GetHeights8()[2] = 3; // a direct byte write is carried into the heights first
    png = EncodeHeightsPng(grid);
    ASSERT_TRUE(png);
    checked = CheckPngLayout(*png, 1);
    EXPECT_EQ(checked.width, 256u);
    EXPECT_EQ(checked.bitDepth, 16);
    // The 16-bit height written directly survives, although a neighbouring byte was changed as
    // well.
    EXPECT_EQ((checked.raw[2] << 8) | checked.raw[3], 0xABCD);
    // The byte 3 at index 2 arrives as 3 * 256 in the 16-bit samples.
    EXPECT_EQ((checked.raw[4] << 8) | checked.raw[5], 3 * 256);

    // Step 64, base 10 ft: sample = (h - 1280) >> 1.
    grid.GetHeights16()[0] = 1282;
    grid.GetHeights16()[3] = 1000;
    png = EncodeScaledHeightsPng(grid, 64, 10);
    ASSERT_TRUE(png);
    checked = CheckPngLayout(*png, 1);
    EXPECT_EQ(checked.bitDepth, 16);
    EXPECT_EQ((checked.raw[0] << 8) | checked.raw[1], 1);
    // 0xABCD is 43981; less 1280 that is 42701, and halved 21350.
    EXPECT_EQ((checked.raw[2] << 8) | checked.raw[3], (0xABCD - 1280) >> 1);
    // The height 1000 lies under the base of 1280 and is stored as 0 rather than as a wrapped
    // negative.
    EXPECT_EQ((checked.raw[6] << 8) | checked.raw[7], 0);

    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    png = EncodeHeightsPng(grid);
    ASSERT_TRUE(png);
    checked = CheckPngLayout(*png, 1);
    EXPECT_EQ(checked.width, 1024u);
    // The full map has 1024 heights on a side. Bytes 8 and 9 are the sample at index 4, as samples
    // take two bytes.
    EXPECT_EQ((checked.raw[8] << 8) | checked.raw[9], grid.GetFullMapHeights()[4]);
    png = EncodeScaledHeightsPng(grid, 128, 0);
    ASSERT_TRUE(png);
    EXPECT_EQ(CheckPngLayout(*png, 1).width, 1024u);
}

// --- Enlarging mask pictures -------------------------------------------------------

TEST(HeightMapEnlarge, RgbaPngGainsBlackOpaqueQuarters)
{
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + 1);
    // The view only points at the pixel vector, which has to stay alive until EncodePng returns.
    // The bit depth keeps its default, and the result is checked to have 8 bits.
    PngImageView view;
    view.pixels = pixels;
    view.width = 64;
    view.height = 64;
    view.stride = 64 * 4;
    view.colour = PngColour::Rgba;
    uint32_t error = 0;
    const auto png = EncodePng(view, error);
    ASSERT_TRUE(png);
    std::string message;
    const auto big = EnlargeImage2x(*png, message);
    ASSERT_TRUE(big) << message;
    const CheckedPng checked = CheckPngLayout(*big, 4);
    EXPECT_EQ(checked.width, 128u);
    EXPECT_EQ(checked.height, 128u);
    EXPECT_EQ(checked.bitDepth, 8);
    EXPECT_EQ(checked.colour, 6);
    ASSERT_EQ(checked.raw.size(), 128u * 128 * 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            for (int c = 0; c < 4; ++c) {
                // The old picture stays in the top left quarter. The other three are 0 with an
                // alpha of 255, so the added area is black and opaque.
                const int expected = (x < 64 && y < 64) ? pixels[(y * 64 + x) * 4 + c] : (c == 3 ? 255 : 0);
                ASSERT_EQ(checked.raw[(y * 128 + x) * 4 + c], expected) << x << "," << y << "," << c;
            }
}

TEST(HeightMapEnlarge, SixteenBitGreyAlphaPngStaysSixteenBit)
{
    // The picture is 3 x 2, not square, so that a mix-up of width and height cannot go unnoticed.
    std::vector<uint16_t> pixels(3 * 2 * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(0x1234 * (i + 1));
    PngImageView view;
    view.pixels =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 2);
    view.width = 3;
    view.height = 2;
    view.stride = 3 * 4;
    view.colour = PngColour::GreyAlpha;
    view.bitDepth = 16;
    uint32_t error = 0;
    const auto png = EncodePng(view, error);
    ASSERT_TRUE(png);
    std::string message;
    const auto big = EnlargeImage2x(*png, message);
    ASSERT_TRUE(big) << message;
    const CheckedPng checked = CheckPngLayout(*big, 2);
    EXPECT_EQ(checked.width, 6u);
    EXPECT_EQ(checked.height, 4u);
    EXPECT_EQ(checked.bitDepth, 16);
    EXPECT_EQ(checked.colour, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 2; ++c) {
                // A pixel takes 4 bytes, two channels of 2 bytes each, and a row of the doubled
                // picture has 6 pixels.
                const std::size_t at = (std::size_t(y) * 6 + x) * 4 + c * 2;
                const int got = (checked.raw[at] << 8) | checked.raw[at + 1];
                // Opaque at 16 bits is 0xFFFF, so filling the new alpha with 255 would leave it
                // almost transparent.
                const int expected = (x < 3 && y < 2) ? pixels[(y * 3 + x) * 2 + c] : (c == 1 ? 0xFFFF : 0);
                ASSERT_EQ(got, expected) << x << "," << y << "," << c;
            }
}

TEST(HeightMapEnlarge, TgaIsWrittenUncompressedTopDownInBlueGreenRedOrder)
{
    struct Case
    {
        uint8_t type;
        uint8_t depth;
        int outChannels;
    };
    // Grey, grey with alpha (becomes B,G,R,A), B,G,R and B,G,R,A sources, 2 x 2, bottom-up.
    const Case cases[] = {{3, 8, 1}, {3, 16, 4}, {2, 24, 3}, {2, 32, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.depth));
        const int inChannels = c.depth / 8;
        // The low bits of the descriptor give the number of alpha bits, 8 for the 32-bit source.
        // The pixel bytes added below encode picture position * 16 + channel + 1, so the second
        // pixel of the first stored row starts with (2 + 1) * 16 + 1 = 49.
        Bytes tga = TgaHeader(c.type, 0, 2, 2, c.depth, c.depth == 32 ? 0x08 : 0);
        // File rows bottom-up: the file's second row is the picture's top row.
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 2; ++x)
                for (int k = 0; k < inChannels; ++k)
                    tga.push_back(uint8_t(((1 - row) * 2 + x) * 16 + k + 1));
        std::string message;
        const auto big = EnlargeImage2x(tga, message);
        ASSERT_TRUE(big) << message;
        const std::size_t rowBytes = 4 * std::size_t(c.outChannels);
        // The file is the header and the pixels of a 4 x 4 picture, with nothing appended.
        ASSERT_EQ(big->size(), 18 + rowBytes * 4);
        const Bytes header(big->begin(), big->begin() + 18);
        // One channel is written as grey, type 3, and three or four as true colour, type 2.
        // Descriptor 0x20 means top-down, and 0x28 adds the 8 alpha bits.
        EXPECT_EQ(header, TgaHeader(c.outChannels == 1 ? 3 : 2, 0, 4, 4, uint8_t(8 * c.outChannels),
                                    c.outChannels == 4 ? 0x28 : 0x20));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint8_t* px = big->data() + 18 + y * rowBytes + x * c.outChannels;
                const bool old = x < 2 && y < 2;
                // The source's file bytes of this pixel, in the file's own order.
                auto in = [&](int k) { return uint8_t((y * 2 + x) * 16 + k + 1); };
                // The two-byte grey and alpha source has its grey repeated for blue, green and red
                // and its second byte used as alpha. The other sources keep their bytes in file
                // order.
                for (int k = 0; k < c.outChannels; ++k) {
                    int expected = 0;
                    if (!old)
                        expected = k == 3 ? 255 : 0;
                    else if (inChannels == 2)
                        expected = k == 3 ? in(1) : in(0);
                    else
                        expected = in(k); // TGA keeps B,G,R(,A) order both ways
                    ASSERT_EQ(px[k], expected) << x << "," << y << "," << k;
                }
            }
    }
}

TEST(HeightMapEnlarge, OnlyPngAndTgaPicturesAreEnlarged)
{
    // Pictures the decoder reads but whose enlarged form could not be written
    // under their tag: a BMP and a GIF saved under a ".png" name.
    Bytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                 0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
    // The first step fills the header up to its 54 bytes with zeros. The second adds the 16 pixel
    // bytes: two rows of 2 * 3 = 6 bytes, each padded to 8.
    bmp.resize(54, 0);
    bmp.resize(70, 0x40); // the pixels
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0, 0, 255, 255,
                 255, ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'};
    // The BMP is one the decoder reads; GIF decoding is not built in at all.
    int width = 0, height = 0, channels = 0;
    // Proves that the BMP is readable, so its refusal below is about the format and not about
    // damage.
    ASSERT_TRUE(stbi_info_from_memory(bmp.data(), int(bmp.size()), &width, &height, &channels));
    for (const Bytes& picture : {bmp, gif}) {
        std::string message;
        EXPECT_FALSE(EnlargeImage2x(picture, message));
        EXPECT_EQ(message, "is not a PNG or TGA image");
    }
}

TEST(HeightMapEnlarge, ATgaWithoutItsPixelsIsDamaged)
{
    for (const auto& [type, depth] : {std::pair{2, 24}, {3, 8}, {10, 32}}) {
        SCOPED_TRACE(type);
        const Bytes header = TgaHeader(uint8_t(type), 0, 32, 32, uint8_t(depth), 0);
        std::string message;
        EXPECT_FALSE(EnlargeImage2x(header, message));
        EXPECT_EQ(message, "could not be decoded (the file may be damaged)");
        Bytes oneShort = header;
        // One byte less than a full picture. At depth 24 that is 18 + 3072 - 1 = 3089 bytes.
        oneShort.resize(18 + 32 * 32 * (depth / 8) - 1, 7);
        if (type == 10)
            continue; // a packed picture's bytes are not its pixel count
        EXPECT_FALSE(EnlargeImage2x(oneShort, message));
        EXPECT_EQ(message, "could not be decoded (the file may be damaged)");
        // Adding the missing byte back makes the same file acceptable, which places the limit
        // exactly at the full pixel count.
        oneShort.push_back(7);
        EXPECT_TRUE(EnlargeImage2x(oneShort, message)) << message;
    }
}

TEST(HeightMapEnlarge, ReasonsFollowTheMaskName)
{
    std::string message;
    EXPECT_FALSE(EnlargeImage2x(Bytes(17, 0), message));
    EXPECT_EQ(message, "is not a PNG or TGA image");
    EXPECT_FALSE(EnlargeImage2x(Bytes(100, 0xEE), message));
    EXPECT_EQ(message, "is not a PNG or TGA image");

    const auto grid = Ramp(64, 11, 0xFFFF);
    const auto png = EncodeHeightGridPng(grid, 64, 16);
    ASSERT_TRUE(png);
    // 60 bytes hold the signature, the IHDR chunk and the first 19 bytes of the IDAT data, so the
    // format is recognised and only decoding fails.
    EXPECT_FALSE(EnlargeImage2x(Bytes(png->begin(), png->begin() + 60), message));
    EXPECT_EQ(message, "could not be decoded (the file may be damaged)");

    // Judged from the header: nothing is decoded.
    for (const auto& header :
         {PngHeader(8192, 8192, 8, 6), PngHeader(9000, 2, 8, 0), PngHeader(20000, 2, 8, 0)}) {
        Bytes bytes = header;
        bytes.resize(200, 0);
        // Doubled, 8192 x 8192 with four channels needs 16384 * 16384 * 4 bytes, 1 GiB. The 9000 x
        // 2 grey picture would need only 72000 bytes, so it is the length of its side that is
        // refused, with the same text.
        EXPECT_FALSE(EnlargeImage2x(bytes, message));
        EXPECT_EQ(message, "is too big to enlarge (the new picture would pass 256 MB)");
    }
}

// --- Damaged PNGs ------------------------------------------------------------------

// What the height-map import says of each damage: the decoder's own reason.
std::string DamagedHeightMapText(pngdamage::Damage damage)
{
    // The CRC reason applies to the damages not named below: changed IDAT data, a changed IDAT CRC
    // and a changed IHDR CRC.
    const char* reason = kStbPngCrcReason;
    // For these two the chunk CRCs have to agree with the bytes, or the decoder would give the CRC
    // reason instead. The fault shows only in the checksum of the inflated data.
    if (damage == pngdamage::Damage::Adler32 || damage == pngdamage::Damage::StreamByte)
        reason = kStbPngAdlerReason;
    else if (damage == pngdamage::Damage::OneByteShort)
        reason = kStbPngChunkCutReason;
    return std::string("This image could not be decoded; ") + reason + ".";
}

const pngdamage::Damage kEveryDamage[] = {
    pngdamage::Damage::IdatData, pngdamage::Damage::IdatCrc,    pngdamage::Damage::IhdrCrc,
    pngdamage::Damage::Adler32,  pngdamage::Damage::StreamByte, pngdamage::Damage::OneByteShort,
};

TEST(HeightMapDamage, TheHeightsPngOfAPodDecodes)
{
    const Bytes hill = pngdamage::ReadDataFile(pngdamage::kHillFile);
    std::string message;
    const auto decoded = DecodeHeightmapImage(hill, 256, message);
    ASSERT_TRUE(decoded) << message;
    EXPECT_EQ(decoded->side, pngdamage::kHillSide);
    EXPECT_EQ(decoded->bitDepth, 16);
    // The import returns the samples as stored, without applying a step or base.
    EXPECT_EQ(decoded->heights[0], pngdamage::kHillCornerSample);
    EXPECT_EQ(decoded->heights[pngdamage::kHillPeak], pngdamage::kHillPeakSample);

    // Read back into a version-6 track at the step and base it was written with.
    CTrackPOD track;
    track.SetWorldSize(true, 256, true);
    // The track takes the same step and base here as in the load call below.
    track.ApplyVersion6HeightScale(32, 10);
    std::string reason;
    ASSERT_TRUE(track.LoadVersion6Heights(nullptr, "DATA\\HILL.PNG", &hill, 32, 10, reason)) << reason;
    // Checked first because the next lines index the pointer.
    ASSERT_TRUE(track.terrain.GetHeights16());
    // The base of 10 ft is 1280 units and at step 32 a sample counts 4 units, so 1880 is 1280 +
    // 150 * 4.
    EXPECT_EQ(track.terrain.GetHeights16()[0], 1880);
    EXPECT_EQ(track.terrain.GetHeights16()[pngdamage::kHillPeak], 25648); // the low 2 bits are the step's
}

TEST(HeightMapDamage, EveryDamagedPngIsRefused)
{
    const Bytes hill = pngdamage::ReadDataFile(pngdamage::kHillFile);
    for (const pngdamage::Damage damage : kEveryDamage) {
        SCOPED_TRACE(static_cast<int>(damage));
        const Bytes png = pngdamage::Damaged(hill, damage, pngdamage::kHillSilentStreamByte);
        std::string message;
        EXPECT_FALSE(DecodeHeightmapImage(png, 256, message));
        EXPECT_EQ(message, DamagedHeightMapText(damage));
        EXPECT_FALSE(DecodeGreyPngHeightmap(png, 256, message));
        EXPECT_EQ(message, DamagedHeightMapText(damage));
        EXPECT_FALSE(DecodePng16(png, 1, 256, 256));
        EXPECT_FALSE(EnlargeImage2x(png, message));
        EXPECT_EQ(message, "could not be decoded (the file may be damaged)");
        // The checks made on the first bytes of a file answer as before.
        EXPECT_TRUE(IsHeightmapImageHeader(Bytes(png.begin(), png.begin() + 64), png.size(), 256));
        EXPECT_FALSE(HeightmapImageSizeError(Bytes(png.begin(), png.begin() + 64), png.size(), 256));

        // A pod's heights: the load fails with the reason and the terrain keeps its heights.
        CTrackPOD track;
        track.SetWorldSize(true, 256, true);
        track.ApplyVersion6HeightScale(32, 10);
        // A copy, not a pointer, because the comparison after the failed load needs the heights as
        // they were before it.
        const std::vector<int32_t> before(track.terrain.GetHeights16(),
                                          track.terrain.GetHeights16() + 256 * 256);
        std::string reason;
        EXPECT_FALSE(track.LoadVersion6Heights(nullptr, "DATA\\HILL.PNG", &png, 32, 10, reason));
        EXPECT_EQ(reason, DamagedHeightMapText(damage));
        // A load that stored rows before it noticed the damage would fail here.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), track.terrain.GetHeights16()));
    }
}

TEST(HeightMapDamage, OneChangedStreamByteNoLongerGivesWrongHeights)
{
    // The byte inflates to other samples: without the Adler-32 check the
    // decode "succeeded" with 42,059 of the 65,536 heights wrong.
    const Bytes hill = pngdamage::ReadDataFile(pngdamage::kHillFile);
    const Bytes png =
        pngdamage::Damaged(hill, pngdamage::Damage::StreamByte, pngdamage::kHillSilentStreamByte);
    const pngdamage::ChunkPlace idat = pngdamage::FindChunk(png, "IDAT");
    // Takes only the chunk's data, from behind the type up to the CRC, which is the bare zlib
    // stream.
    const Bytes stream(png.begin() + static_cast<std::ptrdiff_t>(idat.Data()),
                       png.begin() + static_cast<std::ptrdiff_t>(idat.Crc()));
    // Still a whole deflate stream, with the same length, that zlib refuses only for its checksum.
    Bytes raw(256 * (256 * 2 + 1) + 1);
    // The buffer holds 256 rows of 513 bytes plus one spare, 131329 in all, so a lack of room
    // cannot be what makes zlib refuse.
    uLongf length = uLongf(raw.size());
    EXPECT_EQ(uncompress(raw.data(), &length, stream.data(), uLong(stream.size())), Z_DATA_ERROR);
    std::string message;
    EXPECT_FALSE(DecodeHeightmapImage(png, 256, message));
    EXPECT_EQ(message, DamagedHeightMapText(pngdamage::Damage::StreamByte));
}

} // namespace
