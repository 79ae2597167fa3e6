/*
 * Checks how pattern records are read from and written to bytes: the stored versions, the exact
 * layout, the size and preview limits, the refusal of damaged input, and saving over an existing
 * file. Fixture files feed the reader, MakeRecord feeds the writer, and several tests send the
 * output of one back through the other. Record-level calls handle one record at the reader's
 * current position, so the set header has to be read before them; file-level calls handle the
 * whole list and leave it empty on failure.
 */
#include "roads/PatternFile.h"

#include "platform/Endian.h"
#include "platform/FileOps.h"
#include "support/ScopedTempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The build has to define ORMEL_TEST_DATA as the path of the test data folder.
fs::path FixturePath(const char* name)
{
    return fs::path(ORMEL_TEST_DATA) / "patterns" / name;
}

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    // A file that cannot be read comes back as an empty vector, which would equal another empty
    // one. The damaged-file test rules that out before it uses the bytes.
    auto bytes = platform::ReadWholeFile(path, 1 << 24);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> PreviewHeader(int width, int height, int bits = 8, int planes = 1)
{
    // The fields sit where a Windows BITMAPINFOHEADER has them: size, width, height, planes, bits,
    // and the two colour counts at 32 and 36. Compression at 16 stays 0 from the fill. A negative
    // height keeps its bits through the cast and means that rows are stored top down.
    std::vector<uint8_t> header(kPatternPreviewHeaderSize, 0);
    platform::WriteU32LE(header.data(), 40);
    platform::WriteU32LE(header.data() + 4, static_cast<uint32_t>(width));
    platform::WriteU32LE(header.data() + 8, static_cast<uint32_t>(height));
    platform::WriteU16LE(header.data() + 12, static_cast<uint32_t>(planes));
    platform::WriteU16LE(header.data() + 14, static_cast<uint32_t>(bits));
    platform::WriteU32LE(header.data() + 32, 256);
    platform::WriteU32LE(header.data() + 36, 256);
    return header;
}

// A valid record of width x height at 4 pixels a tile.
PatternFileRecord MakeRecord(const std::string& name, int width, int height)
{
    PatternFileRecord record;
    record.name = name;
    record.width = width;
    record.height = height;
    record.cells.assign(static_cast<std::size_t>(width * height), 0);
    record.textureNames = {"ART\\ROAD"};
    // The height is negative because CheckPatternPreview refuses bottom-up images. At 4 pixels a
    // tile the width is a multiple of 4 for any pattern width, which the preview rules also ask
    // for, so the preview never spoils a size test.
    record.previewHeader = PreviewHeader(width * 4, -height * 4);
    record.previewWidth = width * 4;
    record.previewHeight = height * 4;
    record.previewPixels.assign(static_cast<std::size_t>(width * 4 * height * 4), 5);
    return record;
}

std::vector<uint8_t> WriteOne(const PatternFileRecord& record, int& result)
{
    platform::ByteWriter writer;
    // The bytes are returned even when the record was refused, so callers look at result before
    // they use them.
    result = WritePatternRecord(writer, record);
    return writer.Take();
}

} // namespace

TEST(PatternFile, VersionOneFixtureReadsWithDefaults)
{
    std::vector<PatternFileRecord> records;
    std::string error;
    ASSERT_TRUE(ReadPatternsFile(FixturePath("patterns-v1.omp"), records, &error)) << error;
    ASSERT_EQ(records.size(), 1u);
    const PatternFileRecord& r = records[0];
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.name, "Old road");
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.cells, (std::vector<uint16_t>{0x0000, 0x4001}));
    EXPECT_EQ(r.textureNames, (std::vector<std::string>{"ART\\ROAD1", "ART\\GRASS"}));
    EXPECT_EQ(r.previewWidth, 8);
    EXPECT_EQ(r.previewHeight, 4);
    EXPECT_EQ(r.previewPixels.size(), 32u);
    EXPECT_EQ(r.previewPixels[3], 21);
    // The header's size, compression and colour counts are forced.
    EXPECT_EQ(platform::ReadU32LE(r.previewHeader.data()), 40u);
    EXPECT_EQ(platform::ReadU32LE(r.previewHeader.data() + 16), 0u);
    EXPECT_EQ(platform::ReadU32LE(r.previewHeader.data() + 32), 256u);
    EXPECT_EQ(platform::ReadU32LE(r.previewHeader.data() + 36), 256u);
    EXPECT_EQ(r.folder, "");
    // Version 1 has no direction, and the default is -1, not 0, because 0 is a value that a stored
    // record can carry.
    EXPECT_EQ(r.straightDirection, -1);
    EXPECT_EQ(r.templateFlag, 0);
    EXPECT_EQ(r.customJoins, 0);
    EXPECT_EQ(r.joinCount, 0);
    EXPECT_TRUE(r.surfaces.empty());
    EXPECT_EQ(PatternsFileVersion(FixturePath("patterns-v1.omp")), 1);
}

TEST(PatternFile, VersionTwoFixtureReadsWithoutTemplateFlag)
{
    std::vector<PatternFileRecord> records;
    ASSERT_TRUE(ReadPatternsFile(FixturePath("patterns-v2.omp"), records));
    ASSERT_EQ(records.size(), 1u);
    const PatternFileRecord& r = records[0];
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.name, "Diag");
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 3);
    EXPECT_EQ(r.cells, (std::vector<uint16_t>{0x0000, 0x1001, 0x0000}));
    EXPECT_EQ(r.folder, "Dirt road");
    EXPECT_EQ(r.straightDirection, 3);
    EXPECT_EQ(r.templateFlag, 0);
    EXPECT_EQ(r.customJoins, 1);
    ASSERT_EQ(r.joinCount, 2);
    EXPECT_EQ(r.joinSides[1], 2);
    EXPECT_EQ(r.joinOffsets[1], -1);
    EXPECT_EQ(r.joinLengths[1], 3);
    ASSERT_EQ(r.surfaces.size(), 1u);
    EXPECT_EQ(r.surfaces[0], (PatternSurface{"ART\\DIRT", 2, 40}));
}

TEST(PatternFile, VersionThreeFixtureKeepsTemplateAndCutsLongNames)
{
    std::vector<PatternFileRecord> records;
    ASSERT_TRUE(ReadPatternsFile(FixturePath("patterns-v3.omp"), records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].version, 3);
    EXPECT_EQ(records[0].templateFlag, 1);
    EXPECT_EQ(records[0].folder, "Tiles");
    EXPECT_EQ(platform::ReadU32LE(records[0].previewHeader.data() + 24), uint32_t(kPatternPreviewMarker));
    // A name length byte of 60 keeps the first 39 characters.
    EXPECT_EQ(records[1].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm");
    // The width comes after the name in the record. Reading 4 here shows that all 60 stored bytes
    // of the name were passed over although 39 were kept; otherwise the following fields would be
    // read 21 bytes too early.
    EXPECT_EQ(records[1].width, 4);
    ASSERT_EQ(records[1].surfaces.size(), 1u);
    EXPECT_EQ(records[1].surfaces[0].textureName.size(), 31u);
    EXPECT_EQ(records[1].surfaces[0].surfaceType, 12);

    // Written back, the name is stored with 39 characters.
    int result = -1;
    std::vector<uint8_t> bytes = WriteOne(records[1], result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(bytes[4], 39);
    platform::ByteReader reader(bytes);
    PatternFileRecord again;
    ASSERT_EQ(ReadPatternRecord(reader, again, kPatternPreviewHeaderSize), 0);
    EXPECT_EQ(again.name, records[1].name);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(PatternFile, OldRecordsWriteBackAsTheGoldenVersionThreeFile)
{
    std::vector<PatternFileRecord> v1;
    std::vector<PatternFileRecord> v2;
    ASSERT_TRUE(ReadPatternsFile(FixturePath("patterns-v1.omp"), v1));
    ASSERT_TRUE(ReadPatternsFile(FixturePath("patterns-v2.omp"), v2));
    // Whatever version a record was read from, it is written as version 3, with defaults for what
    // the old one lacked. The order matters, as the bytes are compared whole.
    std::vector<PatternFileRecord> both{v1[0], v2[0]};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPatternsFileBytes(both, bytes));
    EXPECT_EQ(bytes, FileBytes(FixturePath("golden-omph2.omp")));
}

TEST(PatternFile, RecordLayoutFieldByField)
{
    PatternFileRecord record = MakeRecord("Ab", 2, 1);
    record.cells = {0x1000, 0x0000};
    record.folder = "F";
    record.straightDirection = 1;
    record.templateFlag = 1;
    record.customJoins = 1;
    record.joinCount = 1;
    record.joinSides[0] = 3;
    record.joinOffsets[0] = -2;
    record.joinLengths[0] = 5;
    record.surfaces = {{"ART\\ROAD", 7, 12}};
    int result = -1;
    std::vector<uint8_t> bytes = WriteOne(record, result);
    ASSERT_EQ(result, 0);
    std::size_t at = 0;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OMP3");
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[5], 'A');
    // Four bytes of "OMP3", one length byte and the two letters of the name put the width at 7.
    // Width, height and two cells of 2 bytes each then take the next 8.
    at = 7;
    EXPECT_EQ(platform::ReadU16LE(&bytes[at]), 2);
    EXPECT_EQ(platform::ReadU16LE(&bytes[at + 2]), 1);
    EXPECT_EQ(platform::ReadU16LE(&bytes[at + 4]), 0x1000);
    at += 8;
    EXPECT_EQ(platform::ReadU32LE(&bytes[at]), 1u);
    at += 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at])), "ART\\ROAD");
    EXPECT_EQ(bytes[at + 31], 0);
    // Skips the 32-byte texture name, the preview header and the pixels: 2 x 1 tiles at 4 pixels
    // each make 8 x 4, one byte a pixel and no padding.
    at += 32 + kPatternPreviewHeaderSize + 8 * 4;
    EXPECT_EQ(bytes[at], 1);
    EXPECT_EQ(bytes[at + 1], 'F');
    at += 2;
    // From here on the numbers are 32-bit. The join's side, offset and length stand at 16, 20 and
    // 24, and the offset is signed. The surface follows its count as a 32-byte name and two
    // numbers, and four zero bytes close the record.
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at])), 1);      // straight
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 4])), 1);  // template
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 8])), 1);  // custom joins
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 12])), 1); // join count
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 16])), 3);
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 20])), -2);
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 24])), 5);
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 28])), 1); // surfaces
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at + 32])), "ART\\ROAD");
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 64])), 7);
    EXPECT_EQ(static_cast<int32_t>(platform::ReadU32LE(&bytes[at + 68])), 12);
    EXPECT_EQ(platform::ReadU32LE(&bytes[at + 72]), 0u);
    EXPECT_EQ(bytes.size(), at + 76);
}

TEST(PatternFile, SizesAcceptedAndRefused)
{
    struct Case
    {
        int width, height;
        bool ok;
    };
    // A record needs at least two tiles and no side above 32. That makes 33 x 1 invalid here,
    // although CPaintSet takes pieces as long as 1024 x 1.
    for (Case c :
         {Case{1, 1, false}, Case{33, 1, false}, Case{2, 1, true}, Case{32, 32, true}, Case{1, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(IsValidPatternRecordSize(c.width, c.height), c.ok);
        // Written with a valid-looking record of that size...
        PatternFileRecord record = MakeRecord("P", c.width, c.height);
        int result = -1;
        std::vector<uint8_t> bytes = WriteOne(record, result);
        EXPECT_EQ(result == 0, c.ok);
        // ...and read from bytes that carry it.
        PatternFileRecord good = MakeRecord("P", 2, 1);
        std::vector<uint8_t> good_bytes = WriteOne(good, result);
        // With the one-letter name "P" the width is at 4 + 1 + 1 = 6 and the height at 8. Only the
        // refused sizes are read back: for an accepted one such as 32 x 32, the cells and preview
        // behind the patched numbers would still be those of 2 x 1.
        platform::WriteU16LE(&good_bytes[6], static_cast<uint32_t>(c.width));
        platform::WriteU16LE(&good_bytes[8], static_cast<uint32_t>(c.height));
        platform::ByteReader reader(good_bytes);
        PatternFileRecord read;
        if (!c.ok) {
            EXPECT_EQ(ReadPatternRecord(reader, read, kPatternPreviewHeaderSize), -1);
        }
    }
}

TEST(PatternFile, PreviewRules)
{
    struct Case
    {
        const char* what;
        int patternWidth, patternHeight, biWidth, biHeight, bits, planes;
        bool ok;
    };
    // The tile size is the preview's size divided by the pattern's and must agree both ways: 64 /
    // 4 and 256 / 16 both give 16, but 16 / 4 and 32 / 4 give 4 and 8. A tile of 64 pixels passes
    // and one of 128 does not. Accepted previews report their height as a positive number.
    const Case cases[] = {
        {"4 x 16 tiles at 16", 4, 16, 64, -256, 8, 1, true},
        {"3 x 3 at 1, width not a multiple of 4", 3, 3, 3, -3, 8, 1, false},
        {"bottom-up", 4, 4, 16, 16, 8, 1, false},
        {"tile size 128", 1, 2, 128, -256, 8, 1, false},
        {"tile size 64", 1, 2, 64, -128, 8, 1, true},
        {"24 bits", 4, 4, 16, -16, 24, 1, false},
        {"two planes", 4, 4, 16, -16, 8, 2, false},
        {"width and height at different tile sizes", 4, 4, 16, -32, 8, 1, false},
        {"zero width", 4, 4, 0, -16, 8, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pw = 0;
        int ph = 0;
        std::vector<uint8_t> header = PreviewHeader(c.biWidth, c.biHeight, c.bits, c.planes);
        EXPECT_EQ(CheckPatternPreview(header, c.patternWidth, c.patternHeight, pw, ph), c.ok);
        if (c.ok) {
            EXPECT_EQ(pw, c.biWidth);
            EXPECT_EQ(ph, -c.biHeight);
        }
    }
}

TEST(PatternFile, HeaderOfThreeHundredLoadsTheFirst256)
{
    std::vector<PatternFileRecord> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(MakeRecord(std::string("P").append(std::to_string(i)), 2, 1));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPatternsFileBytes(many, bytes));
    // The 16-bit count follows the five bytes of "OMPH2". The writer stores all 300 records; the
    // limit of 256 applies on reading.
    EXPECT_EQ(platform::ReadU16LE(&bytes[5]), 300);
    // Whatever follows the 256th record is not read at all.
    bytes.resize(bytes.size() - 10);
    std::vector<PatternFileRecord> read;
    ASSERT_TRUE(ReadPatternsFileBytes(bytes, read));
    ASSERT_EQ(read.size(), 256u);
    EXPECT_EQ(read[255].name, "P255");
}

TEST(PatternFile, DamagedFilesAreRefusedWhole)
{
    std::vector<uint8_t> good = FileBytes(FixturePath("patterns-v3.omp"));
    ASSERT_FALSE(good.empty());
    std::vector<PatternFileRecord> read;
    // 3 ends inside the magic, 7 right behind the header with no record following, and the last
    // cut takes a single byte. The fixture holds two records, so in that case the first is still
    // complete, and the list must come back empty all the same.
    for (std::size_t cut : {std::size_t(3), std::size_t(7), std::size_t(200), good.size() - 1}) {
        std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        std::string error;
        EXPECT_FALSE(ReadPatternsFileBytes(shorter, read, &error)) << cut;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(read.empty());
    }
    std::vector<uint8_t> badMagic = good;
    badMagic[4] = '3';
    EXPECT_FALSE(ReadPatternsFileBytes(badMagic, read));
    std::vector<uint8_t> badRecord = good;
    // The header takes 7 bytes, so 10 is the version digit of the first record's magic.
    badRecord[10] = '4'; // "OMP4"
    EXPECT_FALSE(ReadPatternsFileBytes(badRecord, read));
}

TEST(PatternFile, SetHeaderAndEmptySet)
{
    platform::ByteWriter writer;
    // The count is stored in 16 bits, so 65535 is the highest number it can hold and 65536 has to
    // be refused.
    EXPECT_EQ(WritePatternSetHeader(writer, 65536), -1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPatternsFileBytes({}, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'O', 'M', 'P', 'H', '2', 0, 0}));
    int count = -1;
    platform::ByteReader reader(bytes);
    // The return value is the file version and the count comes through the pointer, which may be
    // null, as the last test shows.
    EXPECT_EQ(ReadPatternSetHeader(reader, &count), 2);
    EXPECT_EQ(count, 0);
}

TEST(PatternFile, SafeSaveKeepsOneVersionOneBackup)
{
    const ScopedTempFolder made("ormel-patterns-backup-");
    const fs::path& folder = made.path;
    fs::path target = folder / "Set.omp";
    fs::copy_file(FixturePath("patterns-v1.omp"), target);
    const std::vector<uint8_t> original = FileBytes(target);

    std::vector<PatternFileRecord> records{MakeRecord("New", 2, 1)};
    // The old version-1 file must be copied aside before the new one takes its place, since
    // afterwards its bytes are gone from the target.
    ASSERT_TRUE(SavePatternsFileSafely(target, records));
    fs::path backup = folder / "Set.omp.v1.bak";
    EXPECT_EQ(FileBytes(backup), original);
    EXPECT_EQ(PatternsFileVersion(target), 2);
    EXPECT_FALSE(fs::exists(folder / "Set.omp.tmp"));

    // An existing backup is never replaced, even by another version-1 file.
    std::vector<uint8_t> otherV1 = FileBytes(FixturePath("patterns-v1.omp"));
    // The extra byte makes this file differ from the first one. With equal files, a replaced
    // backup would go unnoticed. The last save then starts from a version-2 target.
    otherV1.push_back(0);
    ASSERT_TRUE(platform::SaveFileSafely(target, otherV1));
    ASSERT_TRUE(SavePatternsFileSafely(target, records));
    EXPECT_EQ(FileBytes(backup), original);
    ASSERT_TRUE(SavePatternsFileSafely(target, records));
    EXPECT_EQ(FileBytes(backup), original);
}

TEST(PatternFile, FailedSaveLeavesTargetByteIdentical)
{
    const ScopedTempFolder made("ormel-patterns-failed-");
    const fs::path& folder = made.path;
    fs::path target = folder / "Set.omp";
    fs::copy_file(FixturePath("patterns-v2.omp"), target);
    const std::vector<uint8_t> original = FileBytes(target);

    // A refused record.
    std::vector<PatternFileRecord> records{MakeRecord("Good", 2, 1), MakeRecord("", 2, 1)};
    // The nameless second record is refused, and that refuses the whole save: the good record
    // before it must not reach the target, nor may a temporary file stay behind.
    EXPECT_FALSE(SavePatternsFileSafely(target, records));
    EXPECT_EQ(FileBytes(target), original);
    EXPECT_FALSE(fs::exists(folder / "Set.omp.tmp"));

    // A rename that cannot happen: the target is a non-empty folder.
    fs::path blocked = folder / "Blocked.omp";
    fs::create_directories(blocked / "inside");
    // Removes the nameless record, so that the blocked target is the one thing left that can make
    // the save fail.
    records.pop_back();
    EXPECT_FALSE(SavePatternsFileSafely(blocked, records));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_FALSE(fs::exists(folder / "Blocked.omp.tmp"));
}

TEST(PatternFile, PatternsPathForProject)
{
    // The extension is matched without regard to case and replaced by a lower-case ".omp". Both
    // kinds of slash count as a folder, and a name without a folder gives an empty path, as does
    // any other extension tried here.
    EXPECT_EQ(PatternsPathForProject("/home/u/Track.oml"), "/home/u/Track.omp");
    EXPECT_EQ(PatternsPathForProject("C:\\t\\Track.OML"), "C:\\t\\Track.omp");
    EXPECT_EQ(PatternsPathForProject("Track.oml"), "");
    EXPECT_EQ(PatternsPathForProject("/a.om"), "");
    EXPECT_EQ(PatternsPathForProject("/home/u/Track.pod"), "");
}

TEST(PatternFile, NamelessRecordsAreNamedOnReadingSoTheWholeFileWritesBack)
{
    std::vector<PatternFileRecord> records;
    std::vector<std::string> notes;
    std::string error;
    // The writer refuses a record without a name, so one such record would keep the whole file
    // from being saved. The reader therefore names it by its position, counted from 1, and checks
    // later records too: the third already has "Unnamed 2", so the second gets " (2)" added.
    ASSERT_TRUE(ReadPatternsFile(FixturePath("patterns-empty-name.omp"), records, &error, &notes)) << error;
    ASSERT_EQ(records.size(), 4u);
    // Unique names, case counting: "Unnamed 2" belongs to the third record.
    EXPECT_EQ(records[0].name, "Diag");
    EXPECT_EQ(records[1].name, "Unnamed 2 (2)");
    EXPECT_EQ(records[2].name, "Unnamed 2");
    EXPECT_EQ(records[3].name, "Unnamed 4");
    EXPECT_EQ(notes, (std::vector<std::string>{"Pattern 2 had no name; it is now called \"Unnamed 2 (2)\".",
                                               "Pattern 4 had no name; it is now called \"Unnamed 4\"."}));
    // Nothing else of the nameless records is touched.
    EXPECT_EQ(records[1].folder, "Dirt road");
    EXPECT_EQ(records[1].straightDirection, 0);
    EXPECT_EQ(records[1].cells, (std::vector<uint16_t>{0x0000, 0x0001}));
    EXPECT_EQ(records[3].surfaces, (std::vector<PatternSurface>{{"ART\\X", 5, 12}}));

    // Every record is written; the file reads back whole, with nothing to mend.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPatternsFileBytes(records, bytes, &error)) << error;
    std::vector<PatternFileRecord> again;
    std::vector<std::string> noNotes;
    ASSERT_TRUE(ReadPatternsFileBytes(bytes, again, &error, &noNotes)) << error;
    EXPECT_TRUE(noNotes.empty());
    ASSERT_EQ(again.size(), records.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again[i].name, records[i].name);
        EXPECT_EQ(again[i].width, records[i].width);
        EXPECT_EQ(again[i].height, records[i].height);
        EXPECT_EQ(again[i].cells, records[i].cells);
        EXPECT_EQ(again[i].textureNames, records[i].textureNames);
        EXPECT_EQ(again[i].previewHeader, records[i].previewHeader);
        EXPECT_EQ(again[i].previewPixels, records[i].previewPixels);
        EXPECT_EQ(again[i].folder, records[i].folder);
        EXPECT_EQ(again[i].straightDirection, records[i].straightDirection);
        EXPECT_EQ(again[i].customJoins, records[i].customJoins);
        EXPECT_EQ(again[i].joinCount, records[i].joinCount);
        EXPECT_EQ(again[i].joinSides, records[i].joinSides);
        EXPECT_EQ(again[i].joinOffsets, records[i].joinOffsets);
        EXPECT_EQ(again[i].joinLengths, records[i].joinLengths);
        EXPECT_EQ(again[i].surfaces, records[i].surfaces);
    }

    // The name is mended only where the reader takes a whole file: the record
    // itself reads as it is stored.
    const std::vector<uint8_t> file = FileBytes(FixturePath("patterns-empty-name.omp"));
    platform::ByteReader reader(file);
    // The header has to be consumed first. Two reads into the same record then stop at the
    // nameless one, and the second read must clear the name "Diag" left by the first.
    ASSERT_EQ(ReadPatternSetHeader(reader, nullptr), 2);
    PatternFileRecord record;
    ASSERT_EQ(ReadPatternRecord(reader, record, kPatternPreviewHeaderSize), 0);
    ASSERT_EQ(ReadPatternRecord(reader, record, kPatternPreviewHeaderSize), 0);
    EXPECT_EQ(record.name, "");
}
