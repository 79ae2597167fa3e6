/*
 * Pins down palette encoding and decoding in two layouts, a RIFF file of 1,052 bytes and a bare
 * colour table of 768, plus the arithmetic of the palette swatch. One generated set of 256 entries
 * serves as the reference: it is encoded and compared with golden files, and the golden files are
 * decoded back to it, so an encoder and decoder that drifted together would still be caught. The
 * in-memory tests come first, and those deriving from the temporary folder fixture then repeat the
 * trip through real files.
 */
#include "art/PaletteFile.h"

#include "ArtTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// The palette the golden files were written from: every entry different, and
// flags of several kinds so that losing or moving them shows.
PaletteEntries FixturePaletteEntries()
{
    PaletteEntries entries{};
    for (int i = 0; i < 256; ++i) {
        entries[i * 4] = static_cast<uint8_t>(i);
        entries[i * 4 + 1] = static_cast<uint8_t>(255 - i);
        // 37 is odd, so i * 37 takes 256 different values modulo 256; entry 7 gives 259 & 255 = 3.
        entries[i * 4 + 2] = static_cast<uint8_t>((i * 37) & 255);
        // The test for 5 wins over the test for 7: entry 35 gets 4, entry 7 gets 1 and entry 1
        // gets 0.
        entries[i * 4 + 3] = static_cast<uint8_t>(i % 5 == 0 ? 4 : (i % 7 == 0 ? 1 : 0));
    }
    return entries;
}

// A file that cannot be opened gives an empty vector, so the comparison in the calling test fails.
// The braces still select the iterator-range constructor, because an iterator does not convert to
// a byte.
std::vector<uint8_t> PaletteDataFile(const std::string& name)
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> PaletteFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the bytes are flushed before the caller loads
// the file.
void WritePaletteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads low byte first: 14 04 00 00 gives 0x414 = 1044. The top byte is widened before its shift
// because 128 or more shifted by 24 does not fit a signed int. The caller must make sure that four
// bytes exist at the offset.
uint32_t PaletteU32At(const std::vector<uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(PaletteFile, RiffPaletteMatchesGoldenFileAndItsLayout)
{
    const std::vector<uint8_t> written = EncodePaletteFile(FixturePaletteEntries(), PaletteFileKind::Riff);
    EXPECT_EQ(written, PaletteDataFile("palette-fixture.pal"));
    // Stops the test on a wrong size, since the fixed offsets below would read out of bounds. 1052
    // is 24 bytes of header, 256 * 4 of entries and 4 trailing bytes.
    ASSERT_EQ(written.size(), 1052u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "RIFF");
    // The outer length leaves out the first 8 bytes: 1052 - 8 = 1044.
    EXPECT_EQ(PaletteU32At(written, 4), 1044u);
    EXPECT_EQ(std::string(written.begin() + 8, written.begin() + 16), "PAL data");
    // The data length counts from offset 20: 4 bytes of version and count, 1024 of entries and the
    // 4 trailing bytes make 1032.
    EXPECT_EQ(PaletteU32At(written, 16), 1032u);
    EXPECT_EQ(written[20] | written[21] << 8, 0x0300);
    EXPECT_EQ(written[22] | written[23] << 8, 256);
    const PaletteEntries fixture = FixturePaletteEntries();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(written[24 + i * 4 + c], fixture[i * 4 + c]) << "entry " << i << " byte " << c;
    // The entries end at 24 + 1024 = 1048; the four zero bytes after them are included in both
    // lengths.
    EXPECT_EQ(PaletteU32At(written, 1048), 0u);
}

TEST(PaletteFile, ColourTableMatchesGoldenFileAndItsLayout)
{
    const std::vector<uint8_t> written = EncodePaletteFile(FixturePaletteEntries(), PaletteFileKind::Act);
    EXPECT_EQ(written, PaletteDataFile("palette-fixture.act"));
    // Three bytes an entry with no header and no flags, so entry 255 occupies bytes 765 to 767.
    ASSERT_EQ(written.size(), 768u);
    const PaletteEntries fixture = FixturePaletteEntries();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(written[i * 3 + c], fixture[i * 4 + c]) << "entry " << i;
}

TEST(PaletteFile, GoldenFilesReadBackAsTheFixture)
{
    // Starts out true so that the check below proves the decoder clears it.
    bool shortFile = true;
    EXPECT_EQ(DecodePaletteFile(PaletteDataFile("palette-fixture.pal"), PaletteFileKind::Riff, &shortFile),
              FixturePaletteEntries());
    EXPECT_FALSE(shortFile);
    // The colour table has no room for the fourth byte, so it must come back as zero.
    PaletteEntries withoutFlags = FixturePaletteEntries();
    for (int i = 0; i < 256; ++i)
        withoutFlags[i * 4 + 3] = 0;
    shortFile = true;
    EXPECT_EQ(DecodePaletteFile(PaletteDataFile("palette-fixture.act"), PaletteFileKind::Act, &shortFile),
              withoutFlags);
    EXPECT_FALSE(shortFile);
}

TEST(PaletteFile, RiffReaderSkipsAnyHeader)
{
    // Another program's header: nothing of RIFF in the first 24 bytes.
    std::vector<uint8_t> bytes(24, 0xEE);
    const PaletteEntries fixture = FixturePaletteEntries();
    // The file is now 1048 bytes, without the four trailing bytes the encoder adds, and must still
    // not count as short.
    bytes.insert(bytes.end(), fixture.begin(), fixture.end());
    bool shortFile = true;
    EXPECT_EQ(DecodePaletteFile(bytes, PaletteFileKind::Riff, &shortFile), fixture);
    EXPECT_FALSE(shortFile);
}

TEST(PaletteFile, ShortFilesGiveBlackEntriesPastTheirEnd)
{
    const PaletteEntries fixture = FixturePaletteEntries();
    struct Case
    {
        PaletteFileKind kind;
        std::size_t size;
        // Entries that lie completely inside the cut file; one that is only partly there must read
        // as black too.
        int wholeEntries;
    };
    // 24 + 4 * 10 + 3 = 67 bytes hold ten RIFF entries and three bytes of the eleventh, which must
    // be dropped. 1047 and 767 are one byte under what a full palette needs, so only entry 255 is
    // lost.
    const Case cases[] = {
        {PaletteFileKind::Riff, 0, 0},
        {PaletteFileKind::Riff, 24, 0},
        {PaletteFileKind::Riff, 24 + 4 * 10 + 3, 10},
        {PaletteFileKind::Riff, 1047, 255},
        {PaletteFileKind::Act, 0, 0},
        {PaletteFileKind::Act, 3 * 100 + 2, 100},
        {PaletteFileKind::Act, 767, 255},
    };
    const std::vector<uint8_t> full = EncodePaletteFile(fixture, PaletteFileKind::Riff);
    const std::vector<uint8_t> fullAct = EncodePaletteFile(fixture, PaletteFileKind::Act);
    for (const Case& c : cases) {
        const std::vector<uint8_t>& source = c.kind == PaletteFileKind::Riff ? full : fullAct;
        const std::vector<uint8_t> bytes(source.begin(), source.begin() + static_cast<long>(c.size));
        bool shortFile = false;
        const PaletteEntries got = DecodePaletteFile(bytes, c.kind, &shortFile);
        EXPECT_TRUE(shortFile) << c.size;
        for (int i = 0; i < 256; ++i)
            for (int b = 0; b < 4; ++b) {
                // The flag byte is expected back only from RIFF; for a colour table it is zero
                // even in entries that were read whole.
                const uint8_t expect =
                    i < c.wholeEntries && (b < 3 || c.kind == PaletteFileKind::Riff) ? fixture[i * 4 + b] : 0;
                ASSERT_EQ(got[i * 4 + b], expect) << "size " << c.size << " entry " << i << " byte " << b;
            }
    }
}

// Filter 1 stands for RIFF and 2 for the colour table. The first three calls pass the filter of
// the other kind, so only the extension, in any of the letter cases tried, can give the result. A
// dot in a folder name is no extension, and an unknown extension leaves the choice to the filter.
TEST(PaletteFile, KindFollowsTheExtensionThenTheFilter)
{
    EXPECT_EQ(PaletteKindFor("/a/b.pal", 2), PaletteFileKind::Riff);
    EXPECT_EQ(PaletteKindFor("/a/b.PAL", 2), PaletteFileKind::Riff);
    EXPECT_EQ(PaletteKindFor("/a/b.Act", 1), PaletteFileKind::Act);
    EXPECT_EQ(PaletteKindFor("/a.act/b", 1), PaletteFileKind::Riff);
    EXPECT_EQ(PaletteKindFor("/a/b.bin", 2), PaletteFileKind::Act);
}

// A suite of its own, because GoogleTest does not let TEST and TEST_F share a suite name.
class PaletteFiles : public arttest::TempFolderTest
{
};

TEST_F(PaletteFiles, RoundTripsKeepFlagsInPalAndDropThemInAct)
{
    const PaletteEntries fixture = FixturePaletteEntries();
    ASSERT_TRUE(SavePaletteFile(Path("round.pal"), PaletteFileKind::Riff, fixture));
    EXPECT_EQ(PaletteFileBytes(Path("round.pal")), PaletteDataFile("palette-fixture.pal"));
    PaletteFileResult pal = LoadPaletteFile(Path("round.pal"), PaletteFileKind::Riff);
    ASSERT_TRUE(pal.ok);
    EXPECT_FALSE(pal.shortFile);
    EXPECT_EQ(pal.entries, fixture);

    ASSERT_TRUE(SavePaletteFile(Path("round.act"), PaletteFileKind::Act, fixture));
    EXPECT_EQ(PaletteFileBytes(Path("round.act")), PaletteDataFile("palette-fixture.act"));
    PaletteFileResult act = LoadPaletteFile(Path("round.act"), PaletteFileKind::Act);
    ASSERT_TRUE(act.ok);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(act.entries[i * 4 + c], fixture[i * 4 + c]);
        ASSERT_EQ(act.entries[i * 4 + 3], 0);
    }
    // Nothing left beside them.
    EXPECT_EQ(Names(), (std::vector<std::string>{"round.act", "round.pal"}));
}

TEST_F(PaletteFiles, LongerFilesReadOnlyTheirStart)
{
    std::vector<uint8_t> bytes = PaletteDataFile("palette-fixture.act");
    // Bytes 768 to 4999 are filler that must not reach the entries.
    bytes.resize(5000, 0x55);
    WritePaletteBytes(Path("long.act"), bytes);
    const PaletteFileResult got = LoadPaletteFile(Path("long.act"), PaletteFileKind::Act);
    ASSERT_TRUE(got.ok);
    EXPECT_FALSE(got.shortFile);
    // This is byte 767 of the file, the last one used: 255 * 37 & 255 = 219, which differs from
    // the filler 0x55.
    EXPECT_EQ(got.entries[255 * 4 + 2], FixturePaletteEntries()[255 * 4 + 2]);
}

TEST_F(PaletteFiles, MissingFileAndUnwritableTargetFail)
{
    EXPECT_FALSE(LoadPaletteFile(Path("none.pal"), PaletteFileKind::Riff).ok);
    // Saving must not create the missing folder; the listing at the end of the test would show it.
    EXPECT_FALSE(SavePaletteFile(Path("no-folder/out.pal"), PaletteFileKind::Riff, FixturePaletteEntries()));
    // A target that cannot be replaced stays as it was, and nothing is left beside it.
    fs::create_directory(Path("taken.act"));
    // A directory already holds the target's name, so the save has to fail.
    EXPECT_FALSE(SavePaletteFile(Path("taken.act"), PaletteFileKind::Act, FixturePaletteEntries()));
    EXPECT_TRUE(fs::is_directory(Path("taken.act")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"taken.act"}));
}

TEST(PaletteSwatch, CornersAndCells)
{
    struct Case
    {
        int x, y, w, h, entry;
    };
    // The swatch is a 16 x 16 grid numbered row by row, so 159,0 is entry 15 and 0,159 is entry
    // 240. At 123 x 114 a cell is not a whole number of pixels wide or high, yet the last pixel
    // must still land in column 15: 122 * 16 / 123 = 15.
    const Case cases[] = {
        {0, 0, 160, 160, 0},      {159, 159, 160, 160, 255},  {159, 0, 160, 160, 15},
        {0, 159, 160, 160, 240},  {122, 113, 123, 114, 255},  {0, 0, 123, 114, 0},
        {10, 7, 160, 160, 1 + 0}, {20, 10, 160, 160, 2 + 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwatchEntryAt(c.x, c.y, c.w, c.h), c.entry) << c.x << "," << c.y;
    // Entry 255 is column 15, row 15; cells of 160 / 16 = 10 by 144 / 16 = 9 put it at 150,135.
    const SwatchCell last = SwatchCellOf(255, 160, 144);
    EXPECT_EQ(last.left, 150);
    EXPECT_EQ(last.top, 135);
    EXPECT_EQ(last.width, 10);
    EXPECT_EQ(last.height, 9);
    const SwatchCell seventeenth = SwatchCellOf(17, 160, 144);
    EXPECT_EQ(seventeenth.left, 10);
    EXPECT_EQ(seventeenth.top, 9);
}

} // namespace
