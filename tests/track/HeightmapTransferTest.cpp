/*
 * Tests how track heights travel between files, bitmaps and the terrain grid: reading a height map
 * for import, picking the question and the terrain mode it leads to, building exports, and packing
 * the grid as a bitmap block and back. The import tests write their bytes to a temporary folder
 * and read them back from disk, while the bitmap tests work on byte vectors in memory. Round trips
 * fill a grid with a position-dependent pattern, pass it out and in, and compare the heights
 * exactly. Refusal tests damage a header or a length and check both the empty result and the text
 * for the user.
 */
#include "support/ScopedTempFolder.h"
#include "track/HeightMap.h"
#include "track/HeightmapTransfer.h"
#include "track/TerrainGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A file in a folder of this process, removed when the tests end.
std::string TempPath(const std::string& name)
{
    // Built on the first call and shared by all tests of the process, so two tests that use the
    // same name write to the same file.
    static const ScopedTempFolder folder("ormel-heightmap-transfer-");
    return (folder.path / name).string();
}

// Returns the path after the stream is destroyed, which flushes and closes the file, so the caller
// can open it at once. An existing file of that name is replaced.
std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = TempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Writes four bytes in place, highest first: 13 becomes 0, 0, 0, 13. The vector is not grown, so
// at + 3 must already be a valid index.
void PutU32BE(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Lowest byte first: 256 becomes 0, 1, 0, 0. As above, the four bytes must already exist.
void PutU32LE(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened to unsigned before its shift; a plain uint8_t would promote to int, and a
// top byte of 128 or more would reach the sign bit.
uint32_t GetU32LE(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A PNG signature and IHDR claiming width x height (grey 16-bit), padded with zeros to size bytes.
std::vector<uint8_t> CraftedPngHeader(uint32_t width, uint32_t height, std::size_t size)
{
    // The fixed fields reach index 25, so size must be at least 26.
    std::vector<uint8_t> b(size, 0);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(signature, signature + 8, b.begin());
    // An IHDR chunk holds 13 bytes of data, and PNG stores its numbers highest byte first.
    PutU32BE(b, 8, 13);
    b[12] = 'I';
    b[13] = 'H';
    b[14] = 'D';
    b[15] = 'R';
    PutU32BE(b, 16, width);
    PutU32BE(b, 20, height);
    b[24] = 16; // bit depth
    b[25] = 0;  // grey
    return b;
}

} // namespace

TEST(HeightmapImportRead, RefusesBeforeDecodingAndSizesItsMessages)
{
    // A picture with a raw file's byte size still has its header checked first.
    const std::string huge = WriteFile("huge.png", CraftedPngHeader(60000, 60000, 131072));
    // 131072 is 256 x 256 x 2, the length of a 16-bit raw file for this track, so the length alone
    // would let the file pass.
    HeightmapImportRead read = ReadHeightmapForImport(huge, 256);
    EXPECT_FALSE(read.data);
    EXPECT_TRUE(read.captioned);
    EXPECT_NE(read.message.find("60000"), std::string::npos) << read.message;

    // The same crafted header at a size no raw file has.
    read = ReadHeightmapForImport(WriteFile("huge2.png", CraftedPngHeader(1u << 30, 1u << 30, 4000)), 256);
    // Two sides of 2^30 make 2^60 pixels, a count that overflows 32 bits.
    EXPECT_FALSE(read.data);
    EXPECT_TRUE(read.captioned);

    read = ReadHeightmapForImport(WriteFile("short.raw", std::vector<uint8_t>(17, 1)), 256);
    EXPECT_FALSE(read.data);
    EXPECT_FALSE(read.captioned);
    EXPECT_EQ(read.message, HeightmapSizeErrorText(256));
    // The larger size has four times the side: 512 x 512 x 2 is 524,288 bytes and 2048 x 2048 x 2
    // is 8,388,608.
    EXPECT_EQ(HeightmapSizeErrorText(512),
              "Heightmap must be 524,288 (16-bit 512\u00d7512) or 8,388,608 (16-bit 2048\u00d72048) bytes, or a "
              "grayscale PNG or TGA image.");

    read = ReadHeightmapForImport(WriteFile("odd.raw", std::vector<uint8_t>(1000, 1)), 512);
    EXPECT_EQ(read.message, HeightmapSizeErrorText(512));

    // TempPath just builds the name; nothing has been written there.
    read = ReadHeightmapForImport(TempPath("missing.raw"), 256);
    EXPECT_EQ(read.message, "Sorry, that file could not be opened.");

    // One byte for each of the 256 x 256 heights. Such a file must come through unchanged, with no
    // 8-bit note, since it is not a Full Map picture.
    std::vector<uint8_t> raw(65536);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7);
    read = ReadHeightmapForImport(WriteFile("eight.raw", raw), 256);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.data->bytes, raw);
    EXPECT_FALSE(read.data->eightBitFullMapSide);
}

TEST(HeightmapImportRead, EightBitFullMapPictureIsNoted)
{
    // 1024 is four times the track's side of 256. The heights are multiples of 256, up to 199 *
    // 256 = 50944, so they fit whole 8-bit steps.
    std::vector<int32_t> grid(1024 * 1024);
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = int32_t((i % 200) * 256);
    auto png = EncodeHeightGridPng(grid, 1024, 8);
    ASSERT_TRUE(png);
    const HeightmapImportRead read = ReadHeightmapForImport(WriteFile("fine8.png", *png), 256);
    ASSERT_TRUE(read.data) << read.message;
    EXPECT_TRUE(read.data->eightBitFullMapSide);
    // 1024 x 1024 heights at two bytes each are 32 * 65536 bytes: the data is 16-bit even though
    // the picture was 8-bit.
    EXPECT_EQ(read.data->bytes.size(), 32u * 65536);
    EXPECT_EQ(HeightmapEightBitNote(256, false),
              "This 1024 x 1024 height map is 8-bit, so the Full Map has 2 ft height steps. Export it as 16-bit "
              "for smooth terrain.");
    EXPECT_NE(HeightmapEightBitNote(256, true).find("has 32 ft"), std::string::npos);
}

TEST(HeightmapImportQuestion, KindsAndTargetModes)
{
    // The bytes of a 256 x 256 map at one byte per height. So 2 * q is the same map in 16-bit and
    // 32 * q is a 1024 x 1024 map in 16-bit.
    const std::size_t q = 65536;
    struct Case
    {
        std::size_t size;
        int mode;
        int kind;
        bool warning;
        int yes;  // target mode for Yes
        int no;   // for No; -1 stops
    };
    // Kind 2 is the one where No still imports, rounding into the 8-bit mode; in the other rows No
    // stops. A 1024-sided map moves the track to the Full Map on Yes, whatever mode it had.
    const Case cases[] = {
        {2 * q, kTerrainTraditional8, 2, false, kTerrainFiner16, kTerrainTraditional8},
        {32 * q, kTerrainTraditional8, 1, false, kTerrainFullMap, -1},
        {2 * q, kTerrainFullMap, 1, true, kTerrainFullMap, -1},
        {32 * q, kTerrainSpline16, 1, false, kTerrainFullMap, -1},
        {2 * q, kTerrainSpline16, 0, false, kTerrainSpline16, -1},
        {q, kTerrainTraditional8, 0, false, kTerrainTraditional8, -1},
    };
    for (const Case& c : cases) {
        const HeightmapImportQuestion question = HeightmapImportQuestionFor(c.size, 256, c.mode);
        EXPECT_EQ(question.kind, c.kind) << c.size << " " << c.mode;
        EXPECT_EQ(question.warning, c.warning) << c.size << " " << c.mode;
        // Answer 6 is Yes and 7 is No. Answer 2 must give no target mode, even for kind 2, where
        // No has one.
        EXPECT_EQ(HeightmapImportTargetMode(c.kind, 6, c.size, 256, c.mode), c.yes);
        const auto no = HeightmapImportTargetMode(c.kind, 7, c.size, 256, c.mode);
        EXPECT_EQ(no.value_or(-1), c.no);
        EXPECT_FALSE(HeightmapImportTargetMode(c.kind, 2, c.size, 256, c.mode));
    }
    EXPECT_EQ(HeightmapImportQuestionFor(2 * q, 256, 0).text,
              "Switch this track to 16-bit heights?\n\nNo = round to 8-bit (loses detail).\nSwitching cannot be "
              "undone.");
    EXPECT_EQ(HeightmapImportQuestionFor(q, 256, 0).text, "Import this heightmap?");
}

TEST(HeightmapExport, RoundTripsSixteenBitAndFullMap)
{
    for (int mode : {int(kTerrainFiner16), int(kTerrainFullMap)}) {
        for (int format : {int(kHeightmapPng16), int(kHeightmapRaw16)}) {
            CTerrainGrid source;
            ASSERT_TRUE(source.SetMode(mode));
            const bool full = mode == kTerrainFullMap;
            int32_t* heights = full ? source.GetFullMapHeights() : source.GetHeights16();
            const std::size_t count = full ? 1024u * 1024 : 65536u;
            // The values lie between 0 and 65534, so they fit 16 bits, and neighbours differ
            // widely: index 0 gives 0 and index 1 gives 6121. Swapped, shifted or rounded heights
            // would therefore show up.
            for (std::size_t i = 0; i < count; ++i)
                heights[i] = int32_t((i * 2654435761u) % 0xFFFF);
            std::string message;
            auto file = BuildHeightmapExport(source, format, false, message);
            ASSERT_TRUE(file) << message;
            // Mode and format are both in the name, so the four combinations do not overwrite one
            // another.
            const std::string path = WriteFile("export" + std::to_string(mode) + std::to_string(format) +
                                                   (format == kHeightmapRaw16 ? ".raw" : ".png"),
                                               *file);
            const HeightmapImportRead read = ReadHeightmapForImport(path, 256);
            ASSERT_TRUE(read.data) << read.message;
            CTerrainGrid target;
            ASSERT_TRUE(target.ImportHeights(read.data->bytes, mode, 0));
            const int32_t* back = full ? target.GetFullMapHeights() : target.GetHeights16();
            const int32_t* again = full ? source.GetFullMapHeights() : source.GetHeights16();
            EXPECT_TRUE(std::equal(again, again + count, back)) << mode << " " << format;
        }
    }

    // The 8-bit grid as .RAW is the grid itself.
    CTerrainGrid eight;
    eight.GetHeights8()[5] = 99;
    std::string message;
    auto raw = BuildHeightmapExport(eight, kHeightmapRaw16, false, message);
    ASSERT_TRUE(raw);
    // One byte per height, although the format asked for is the 16-bit one.
    ASSERT_EQ(raw->size(), 65536u);
    EXPECT_EQ((*raw)[5], 99);
}

TEST(HeightmapExport, PathTakesTheFormatsExtension)
{
    // The dot in the folder a.b must survive; the one in the file name is replaced.
    EXPECT_EQ(HeightmapExportPath("/t/a.b/track.bmp", kHeightmapPng16), "/t/a.b/track.png");
    EXPECT_EQ(HeightmapExportPath("/t/track.bmp", kHeightmapRaw16), "/t/track.raw");
    // The extension matches without regard to case, and the path is then kept as it was written.
    EXPECT_EQ(HeightmapExportPath("/t/track.PNG", kHeightmapPng8), "/t/track.PNG");
    // The last dot belongs to the folder, so the extension is appended; cutting there would give
    // /t.png.
    EXPECT_EQ(HeightmapExportPath("/t.d/track", kHeightmapPng16), "/t.d/track.png");
    EXPECT_EQ(TrimAtLastChar("a.b.c", '.'), "a.b");
    EXPECT_EQ(TrimAtLastChar("abc", '.'), "abc");
}

TEST(TerrainBitmap, LayoutAndRoundTrip)
{
    CTerrainGrid grid;
    // 31 * 256 is a multiple of 256, so the first term repeats in each row. Adding the row number
    // makes rows differ; without it, a flipped or shifted row order would pass.
    for (std::size_t i = 0; i < 65536; ++i)
        grid.GetHeights8()[i] = static_cast<uint8_t>(i * 31 + i / 256);
    auto block = BuildTerrainBitmap(grid, false);
    ASSERT_TRUE(block);
    const std::vector<uint8_t>& b = *block;
    // 1064 is the 40-byte header plus 256 palette entries of 4 bytes; the pixels start there.
    ASSERT_EQ(b.size(), 65536u + 1064);
    EXPECT_EQ(GetU32LE(b, 0), 40u);
    EXPECT_EQ(GetU32LE(b, 4), 256u);
    EXPECT_EQ(GetU32LE(b, 8), 256u);
    EXPECT_EQ(b[12] | b[13] << 8, 1);
    EXPECT_EQ(b[14] | b[15] << 8, 8);
    EXPECT_EQ(GetU32LE(b, 16), 0u);
    EXPECT_EQ(GetU32LE(b, 20), 65536u);
    EXPECT_EQ(GetU32LE(b, 24), 1000u);
    EXPECT_EQ(GetU32LE(b, 28), 1000u);
    EXPECT_EQ(GetU32LE(b, 32), 256u);
    EXPECT_EQ(GetU32LE(b, 36), 256u);
    // Palette entry 200 is the grey 200, 200, 200, as 0xC8 is 200. A pixel's index is thus also
    // its brightness.
    EXPECT_EQ(GetU32LE(b, 40 + 4 * 200), 0x00C8C8C8u);
    EXPECT_EQ(b[1064 + 256 * 3 + 4], grid.GetHeights8()[256 * 3 + 4]); // row z = 0 first

    std::string message;
    auto pixels = ReadTerrainBitmap(b, 256, message);
    ASSERT_TRUE(pixels) << message;
    CTerrainGrid other;
    ApplyTerrainBitmap(other, *pixels, false);
    EXPECT_TRUE(std::equal(grid.GetHeights8(), grid.GetHeights8() + 65536, other.GetHeights8()));
}

TEST(TerrainBitmap, OutsideBitmapsPasteUprightWithTheirPalette)
{
    // A top-down bitmap with a bigger header, 2 palette entries (black, white).
    const std::size_t header = 108;
    std::vector<uint8_t> b(header + 8 + 65536, 0);
    PutU32LE(b, 0, header);
    PutU32LE(b, 4, 256);
    // A negative height marks a bitmap stored from the top row down. As unsigned it is 0xFFFFFF00.
    PutU32LE(b, 8, uint32_t(-256));
    b[12] = 1;
    b[14] = 8;
    // With two palette entries the pixels start at 108 + 2 * 4 = 116, not after a full palette of
    // 256.
    PutU32LE(b, 32, 2);
    // Entry 1 becomes white; entry 0 stays black from the zero fill.
    b[header + 4] = b[header + 5] = b[header + 6] = 255;
    b[header + 8 + 0] = 1; // first stored row is the top: z = 255
    std::string message;
    auto pixels = ReadTerrainBitmap(b, 256, message);
    ASSERT_TRUE(pixels) << message;
    // The result holds the palette's brightness, 255, not the stored index 1, and the first stored
    // row has moved to the last row of the grid.
    EXPECT_EQ(pixels->pixels[255 * 256], 255);
    EXPECT_EQ(pixels->pixels[0], 0);

    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    ApplyTerrainBitmap(grid, *pixels, true);
    // 255 * 256 * 16 is 1,044,480, more than 16 bits can hold, so the heights must stay 32-bit
    // here.
    EXPECT_EQ(grid.GetHeights16()[255 * 256], 255 * 256 * 16);
    EXPECT_EQ(grid.GetHeights16()[1], 0);
}

TEST(TerrainBitmap, Refusals)
{
    CTerrainGrid grid;
    auto good = BuildTerrainBitmap(grid, false);
    ASSERT_TRUE(good);
    struct Case
    {
        std::size_t at;
        uint32_t value;
        int cells;
        const char* start;
    };
    // Each row overwrites one 32-bit header field: compression, width, then a header length far
    // beyond the end of the block. The last row shows that the text follows the track's size.
    const Case cases[] = {
        {16, 1, 256, "Sorry, Bitmap must be un-compressed, 8-bit, and 256 x 256"},
        {4, 512, 256, "Sorry, Bitmap must be un-compressed, 8-bit, and 256 x 256"},
        {0, 0xFFFFFF, 256, "Sorry, Bitmap must be un-compressed, 8-bit, and 256 x 256"},
        {16, 1, 512, "Sorry, Bitmap must be un-compressed, 8-bit, and 512 x 512"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage from one does not carry into the next.
        std::vector<uint8_t> b = *good;
        PutU32LE(b, c.at, c.value);
        std::string message;
        EXPECT_FALSE(ReadTerrainBitmap(b, c.cells, message));
        // rfind from position 0 can match at the very start alone, which makes this a prefix test.
        EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
    }
    std::vector<uint8_t> big = *good;
    // Both sides change here, which earns the message naming the two sizes; the width alone, as in
    // the table above, gets the general one.
    PutU32LE(big, 4, 512);
    PutU32LE(big, 8, 512);
    std::string message;
    EXPECT_FALSE(ReadTerrainBitmap(big, 256, message));
    EXPECT_EQ(message, "Sorry, this bitmap is 512 x 512 pixels but this track's world is 256 x 256. A 512 x 512 "
                       "bitmap needs a 512 x 512 track.");
    // A short block: the declared pixels are not all there.
    std::vector<uint8_t> cut(good->begin(), good->end() - 1);
    EXPECT_FALSE(ReadTerrainBitmap(cut, 256, message));
    // A 256 bitmap on a 512 world goes in the top-left corner.
    EXPECT_TRUE(ReadTerrainBitmap(*good, 512, message));
}
