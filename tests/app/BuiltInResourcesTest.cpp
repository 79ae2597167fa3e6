/*
 * Checks the palettes, the fog map and the two pictures that are built into the program. The fog
 * map is tested by finding its entries again with a slow, plain search of the allowed palette
 * entries, for the default palette and for one made here with deliberate ties. The pictures are
 * read back byte by byte as 8-bit BMP files. Index 0 of a fog map carries a palette number instead
 * of a colour match, so the comparison starts at 1 and the tests look at index 0 themselves.
 */
#include "app/BuiltInResources.h"

#include "platform/Endian.h"
#include "pod/DefaultPalette.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The fog map entry for one colour, found the slow way: nearest of 10..229,
// a later entry winning a tie.
int NearestFogEntry(std::span<const uint8_t, 768> rgb, int r, int g, int b)
{
    int best = -1;
    long bestDistance = 0;
    for (int e = 10; e <= 229; ++e) {
        const long dr = rgb[e * 3] - r, dg = rgb[e * 3 + 1] - g, db = rgb[e * 3 + 2] - b;
        const long d = dr * dr + dg * dg + db * db;
        // The -1 lets entry 10 in whatever its distance; after that <= hands a tie to the later
        // entry. If 50 and 200 both lie at distance 0, 50 is taken first and 200 then replaces it.
        if (best < 0 || d <= bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best;
}

// An ASSERT that fails in here leaves this helper and not the calling test, which goes on to its
// next line.
void ExpectFogMapOf(const std::vector<uint8_t>& map, std::span<const uint8_t, 768> rgb)
{
    ASSERT_EQ(map.size(), 32768u);
    for (int code = 1; code < 32768; ++code) {
        // A code is five bits each of red, green and blue, red highest, and a level v stands for v
        // * 8 + 3, so levels run from 3 to 251.
        const int r = (code >> 10) * 8 + 3, g = ((code >> 5) & 31) * 8 + 3, b = (code & 31) * 8 + 3;
        ASSERT_EQ(map[code], NearestFogEntry(rgb, r, g, b)) << "code " << code;
    }
}

} // namespace

TEST(BuiltInResourcesTest, EveryGamePaletteNumberIsTheDefaultPaletteAndOthersHaveNone)
{
    for (int n = 0; n < 16; ++n) {
        const auto palette = GamePalette(n);
        ASSERT_TRUE(palette.has_value()) << n;
        EXPECT_EQ(*palette, BuiltInDefaultPalette()) << n;
    }
    EXPECT_FALSE(GamePalette(-1).has_value());
    EXPECT_FALSE(GamePalette(16).has_value());
}

TEST(BuiltInResourcesTest, Mtm1PaletteIsAGreyRampThenTheDefaultColoursThenBlack)
{
    const auto& p = Mtm1Palette();
    // These match i * 255 / 31 rounded to the nearest: entry 3 is 24.7 and so 25, where cutting
    // off would give 24.
    const int ramp[] = {0, 8, 16, 25};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i * 3], ramp[i]) << i;
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(p[i * 3], p[i * 3 + 1]);
        EXPECT_EQ(p[i * 3], p[i * 3 + 2]);
        if (i > 0) {
            EXPECT_GT(p[i * 3], p[(i - 1) * 3]) << i;
        }
    }
    EXPECT_EQ(p[31 * 3], 255);
    for (int i = 32 * 3; i < 246 * 3; ++i)
        EXPECT_EQ(p[i], BuiltInDefaultPalette()[i]) << i / 3;
    for (int i = 246 * 3; i < 768; ++i)
        EXPECT_EQ(p[i], 0) << i / 3;
}

TEST(BuiltInResourcesTest, PaletteEntriesCarryAZeroFourthByte)
{
    const auto entries = ToPaletteEntries(Mtm1Palette());
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(entries[i * 4], Mtm1Palette()[i * 3]);
        EXPECT_EQ(entries[i * 4 + 1], Mtm1Palette()[i * 3 + 1]);
        EXPECT_EQ(entries[i * 4 + 2], Mtm1Palette()[i * 3 + 2]);
        EXPECT_EQ(entries[i * 4 + 3], 0);
    }
}

TEST(BuiltInResourcesTest, DefaultFogMapHoldsTheNearestEntryOfTheDefaultPaletteAndZeroFirst)
{
    const std::vector<uint8_t>& map = DefaultFogMap();
    ASSERT_EQ(map.size(), kFogMapSize);
    EXPECT_EQ(map[0], 0);
    ExpectFogMapOf(map, BuiltInDefaultPalette());
    for (std::size_t i = 1; i < map.size(); ++i)
        EXPECT_TRUE(map[i] >= 10 && map[i] <= 229) << i;
}

TEST(BuiltInResourcesTest, FogMapTakesTheLaterOfTwoEqualEntriesAndStoresThePaletteNumber)
{
    // A grey ramp over 10..229 with two identical entries: the later one must win.
    std::array<uint8_t, 768> rgb{};
    for (int e = 0; e < 256; ++e)
        rgb[e * 3] = rgb[e * 3 + 1] = rgb[e * 3 + 2] = static_cast<uint8_t>(e);
    // Entry 99 already holds 99, so 50, 99 and 200 are equally near to (99, 99, 99) and the last
    // must win.
    rgb[50 * 3] = rgb[50 * 3 + 1] = rgb[50 * 3 + 2] = 99;
    rgb[200 * 3] = rgb[200 * 3 + 1] = rgb[200 * 3 + 2] = 99;
    const std::vector<uint8_t> map = BuildFogMap(rgb, 7);
    EXPECT_EQ(map[0], 7);
    ExpectFogMapOf(map, rgb);
    // (99, 99, 99) is the grid colour 8 * 12 + 3 on every axis.
    const int code = (12 << 10) | (12 << 5) | 12;
    EXPECT_EQ(map[code], 200);
    // Black's cell is nearest to the darkest allowed entry, 10.
    EXPECT_EQ(BuildFogMap(rgb, 0)[0], 0);
    // Code 1 is (3, 3, 11). Entry 6 would be nearest at distance 43 but lies below the range; 10
    // is at 99 and 11 at 128.
    EXPECT_EQ(map[1], 10);
}

TEST(BuiltInResourcesTest, DefaultPicturesAreWhole8BitBmpFilesOfTheirSizes)
{
    struct Case
    {
        const char* name;
        platform::Blob blob;
        int width, height;
    };
    const Case cases[] = {
        {"browse", DefaultBrowseBitmap(), 257, 210},
        {"icon", DefaultIconBitmap(), 32, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.blob);
        const std::vector<uint8_t>& b = *c.blob;
        // Rows are padded to a multiple of four: 257 becomes 260, which gives the browse picture
        // 54600 image bytes, while 32 stays 32.
        const uint32_t rowBytes = (static_cast<uint32_t>(c.width) + 3) & ~3u;
        const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(c.height);
        // Fatal, since the reads below rely on this size.
        ASSERT_EQ(b.size(), 14u + 40u + 1024u + imageBytes);
        // File header.
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(platform::ReadU32LE(&b[2]), b.size());
        EXPECT_EQ(platform::ReadU32LE(&b[6]), 0u);
        EXPECT_EQ(platform::ReadU32LE(&b[10]), 1078u);
        // Info header: positive height = rows bottom-up.
        EXPECT_EQ(platform::ReadU32LE(&b[14]), 40u);
        EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&b[18])), c.width);
        EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&b[22])), c.height);
        EXPECT_EQ(platform::ReadU16LE(&b[26]), 1);
        EXPECT_EQ(platform::ReadU16LE(&b[28]), 8);
        EXPECT_EQ(platform::ReadU32LE(&b[30]), 0u);
        EXPECT_EQ(platform::ReadU32LE(&b[34]), imageBytes);
        // Colour table: B, G, R and a zero byte; the picture uses more than one colour.
        std::set<uint32_t> colours;
        for (int n = 0; n < 256; ++n)
            EXPECT_EQ(b[54 + n * 4 + 3], 0) << n;
        // Row padding is zero.
        for (int y = 0; y < c.height; ++y) {
            const std::size_t row = 1078 + static_cast<std::size_t>(y) * rowBytes;
            // Covers bytes 257 to 259 of a browse row; an icon row has no padding, so nothing is
            // checked there.
            for (uint32_t x = static_cast<uint32_t>(c.width); x < rowBytes; ++x)
                EXPECT_EQ(b[row + x], 0) << "row " << y;
            for (int x = 0; x < c.width; ++x) {
                const uint8_t index = b[row + x];
                // Collects colours and not indices, so two indices with the same colour count
                // once.
                colours.insert(platform::ReadU32LE(&b[54 + index * 4]));
            }
        }
        EXPECT_GT(colours.size(), 2u);
    }
}

TEST(BuiltInResourcesTest, EachPictureCallGivesANewBlockWithTheSameBytes)
{
    const platform::Blob first = DefaultBrowseBitmap();
    const platform::Blob second = DefaultBrowseBitmap();
    ASSERT_TRUE(first && second);
    // Both blobs are still held here, so a shared address would mean a shared block.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(*first, *second);
}
