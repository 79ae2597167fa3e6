/*
 * Exercises reading and building pods on byte images made in memory and on one small pod from the
 * test data, with a copy on disk where Open itself is under test. The directory tests follow one
 * path: bytes go into a PodFile, ReadPodDirectory fills a PodDirectory, and single entries are
 * read through ReadPodEntryBytes or a PodEntryStream. Offsets are spelled out as 84 header bytes
 * plus 40 for each directory entry, whose name takes 32 bytes, with the size at 32 and the offset
 * at 36. The naming, message and build tests work on strings, entry lists, small buffers and
 * temporary folders.
 */
#include "pod/PodArchive.h"

#include "pod/PodBuild.h"
#include "pod/PodNames.h"
#include "pod/PodTestSupport.h"
#include "support/ScopedTempFolder.h"
#include "track/TrackPOD.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace podtest;

namespace {

// One repeated value for each entry makes a wrong read visible: a byte tells which entry's data it
// came from.
std::vector<uint8_t> Filled(std::size_t n, uint8_t value)
{
    return std::vector<uint8_t>(n, value);
}

TEST(PodDirectory, GoldenPodReadsToItsLayout)
{
    PodFile file;
    file.OpenBytes(ReadDataFile("pod-small.pod"));
    PodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadPodDirectory(file, directory, error)) << error;
    EXPECT_EQ(directory.label, "Small test pod");
    ASSERT_EQ(directory.entries.size(), 12u);
    EXPECT_EQ(directory.entries[0].name, "WORLD\\HILLS.SIT");
    // Data begins straight after the directory: 84 + 40 * 12 = 564.
    EXPECT_EQ(directory.entries[0].offset, 84u + 40u * 12u);
    EXPECT_EQ(directory.entries[3].name, "DATA\\HILLS.RAW");
    EXPECT_EQ(directory.entries[3].size, 65536u);
    EXPECT_EQ(directory.entries[10].size, 0u);
    // Each entry starts where the one before it ends.
    uint64_t end = directory.entries[0].offset;
    // Empty entries are left out of the chain because they take up no data, so their offsets are
    // not held to any value. The last end must equal the file size, which means no stray bytes
    // follow the data.
    for (const PodEntry& entry : directory.entries) {
        if (entry.size == 0)
            continue;
        EXPECT_EQ(entry.offset, end) << entry.name;
        end = entry.offset + entry.size;
    }
    EXPECT_EQ(end, file.Size());

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadPodEntryBytes(file, directory.entries[6], 4096, bytes));
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(bytes[1], 7);
    // The cap is the largest size the caller accepts, not a length to cut to: a 1024-byte entry
    // under a cap of 1023 fails as a whole and is not shortened.
    EXPECT_FALSE(ReadPodEntryBytes(file, directory.entries[6], 1023, bytes)) << "larger than the cap";
    EXPECT_FALSE(ReadPodEntryBytes(file, directory.entries[10], 4096, bytes)) << "empty entry";
}

TEST(PodDirectory, DamagedDirectoriesAreRefused)
{
    // Two 16-byte entries give a file of 84 + 80 + 32 = 196 bytes, with A at 164 and B at 180. The
    // cases below patch or cut a copy of it.
    const std::vector<uint8_t> good = MakePod({{"ART\\A.RAW", Filled(16, 1)}, {"ART\\B.RAW", Filled(16, 2)}});
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        PutU32(b, 0, 0);
        cases.push_back({"no entries", b, "claims 0 entries"});
    }
    {
        auto b = good;
        // The message names the count, not a short file, though 196 bytes could never hold so many
        // entries. The limit is therefore tested before the directory's length.
        PutU32(b, 0, 24656);
        cases.push_back({"count above the limit", b, "claims 24656 entries"});
    }
    {
        auto b = good;
        // Three entries need 84 + 120 = 204 bytes and only 184 are kept, so the third directory
        // entry would run out of the file.
        PutU32(b, 0, 3);
        cases.push_back({"count the file cannot hold",
                         std::vector<uint8_t>(b.begin(), b.begin() + 84 + 80 + 20), "cut short"});
    }
    cases.push_back(
        {"truncated directory", std::vector<uint8_t>(good.begin(), good.begin() + 84 + 60), "cut short"});
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 40), "too short"});
    {
        auto b = good;
        // B starts at 180, so a size of 17 ends at 197 in a file of 196 bytes. The error has to
        // name B, the entry at fault, and not A.
        PutU32(b, 84 + 40 + 32, 17); // size one past the end
        cases.push_back({"entry past the end", b, "B.RAW lies past the end"});
    }
    {
        auto b = good;
        // 0xFFFFFFF0 + 16 is exactly 2 to the 32nd. In a 32-bit sum that becomes 0, which would
        // look like an end inside the file, so the sum has to be made in a wider type.
        PutU32(b, 84 + 36, 0xFFFFFFF0u); // offset + size beyond 32 bits
        cases.push_back({"offset wraps", b, "A.RAW lies past the end"});
    }
    for (const Case& c : cases) {
        PodFile file;
        file.OpenBytes(c.bytes);
        PodDirectory directory;
        std::string error;
        EXPECT_FALSE(ReadPodDirectory(file, directory, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // A refused directory leaves no entries behind, not even the good ones read before the bad
        // one, so a caller cannot go on with half a list.
        EXPECT_TRUE(directory.entries.empty()) << c.what;
    }
}

TEST(PodDirectory, NameWithoutNulAndOverlappingEntriesAreReadSafely)
{
    std::vector<uint8_t> bytes = MakePod({{"ART\\A.RAW", Filled(16, 1)}, {"ART\\B.RAW", Filled(16, 2)}});
    // 32 name bytes without a NUL: the name is cut at 31, never running into the size word.
    for (int i = 0; i < 32; ++i)
        bytes[84 + static_cast<std::size_t>(i)] = 'N';
    // The second entry overlaps the first: each still reads its own window.
    PutU32(bytes, 84 + 40 + 36, 84 + 80 + 8);
    PodFile file;
    file.OpenBytes(bytes);
    PodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadPodDirectory(file, directory, error)) << error;
    EXPECT_EQ(directory.entries[0].name, std::string(31, 'N'));
    // The size word directly after the 32 name bytes is still 16, so the missing NUL did not
    // disturb the fields behind the name.
    EXPECT_EQ(directory.entries[0].size, 16u);
    std::vector<uint8_t> second;
    ASSERT_TRUE(ReadPodEntryBytes(file, directory.entries[1], 64, second));
    EXPECT_EQ(second, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}));

    // Other readers take other limits.
    PodCountLimits wide{1, 1000000};
    PutU32(bytes, 0, 30000);
    file.OpenBytes(bytes);
    EXPECT_FALSE(ReadPodDirectory(file, directory, error, wide)) << "30,000 entries do not fit the file";
}

TEST(PodDirectory, DiskPodReadsLikeTheBytes)
{
    const ScopedTempFolder folder("ormel-pod-archive-");
    const auto path = folder.path / "small.pod";
    const std::vector<uint8_t> bytes = ReadDataFile("pod-small.pod");
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
    // stream still open here could leave Open looking at a file without its last bytes.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    PodFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    PodDirectory directory;
    ASSERT_TRUE(ReadPodDirectory(file, directory, error));
    PodEntryStream level(file, directory.entries[1]);
    std::string line;
    ASSERT_TRUE(level.ReadLine(line));
    EXPECT_EQ(line, "0");
    ASSERT_TRUE(level.ReadLine(line));
    EXPECT_EQ(line, "hills.txt");
    // Closed and deleted first, so the Open that follows has to go back to the disk and report the
    // failure instead of answering from the earlier contents.
    file.Close();
    std::filesystem::remove(path);
    EXPECT_FALSE(file.Open(path, error));
}

TEST(PodEntryStream, NeverReadsPastItsEntry)
{
    PodFile file;
    file.OpenBytes(Bytes("abc\r\ndef\nGHIJ"));
    // The window ends before the G although the file goes on. Both CR LF and a bare LF end a line,
    // and neither is left in the text.
    PodEntryStream in(file, 0, 9); // "abc\r\ndef\n"
    std::string line;
    EXPECT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "def");
    // At the end of the window ReadLine returns false and also clears the string, so a caller does
    // not see the previous line a second time.
    EXPECT_FALSE(in.ReadLine(line));
    EXPECT_EQ(line, "");
    uint8_t byte = 0;
    EXPECT_FALSE(in.Read(std::span(&byte, 1)));

    // A window past the file is cut to the file.
    PodEntryStream beyond(file, 10, 100);
    EXPECT_EQ(beyond.Size(), 3u);
    std::vector<uint8_t> rest;
    EXPECT_TRUE(beyond.ReadRest(16, rest));
    EXPECT_EQ(rest, Bytes("HIJ"));

    // Lines longer than 1,023 characters continue as the next line.
    std::string longLine(1500, 'x');
    file.OpenBytes(Bytes(longLine + "\nend"));
    PodEntryStream lines(file, 0, file.Size());
    ASSERT_TRUE(lines.ReadLine(line));
    EXPECT_EQ(line.size(), 1023u);
    ASSERT_TRUE(lines.ReadLine(line));
    EXPECT_EQ(line.size(), 477u);
    ASSERT_TRUE(lines.ReadLine(line));
    EXPECT_EQ(line, "end");
}

// Gives each test a freshly read copy of the small pod and a track that has taken over its
// directory entries, as lookups by name go through the track. googletest builds a new fixture
// object for every test, so changes in one do not reach another.
class KeptDirectory : public ::testing::Test
{
protected:
    KeptDirectory()
    {
        file.OpenBytes(ReadDataFile("pod-small.pod"));
        std::string error;
        ReadPodDirectory(file, directory, error);
        track.podDirectory = directory.entries;
    }
    PodFile file;
    PodDirectory directory;
    CTrackPOD track;
};

TEST_F(KeptDirectory, FindPodEntryFollowsTheFolderRules)
{
    struct Case
    {
        const char* query;
        const char* found; // nullptr: none
    };
    const Case cases[] = {
        {"GRASS.RAW", "ART\\GRASS.RAW"},      // first match in directory order
        {"ART\\GRASS.RAW", "ART\\GRASS.RAW"}, //
        {"MODELS\\GRASS.RAW", "MODELS\\GRASS.RAW"},
        {"SUB\\X.RAW", "ART\\SUB\\X.RAW"}, // the part after the first backslash
        {"X.RAW", nullptr},
        {"EMPTY.RAW", nullptr},               // size 0 is never found
        {"art\\grass.raw", "ART\\GRASS.RAW"}, // upper-cased
        {"LEVELS\\GRASS.RAW", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<PodEntry> entry = track.FindPodEntry(c.query);
        if (!c.found) {
            EXPECT_FALSE(entry) << c.query;
            continue;
        }
        EXPECT_TRUE(entry) << c.query;
        if (entry) {
            EXPECT_EQ(entry->name, c.found) << c.query;
        }
    }
}

TEST_F(KeptDirectory, ResolvesTextureNamesAndVersionRecords)
{
    EXPECT_EQ(track.ResolvePodTextureName("ART\\GRASS.PNG"), "ART\\GRASS.RAW");
    EXPECT_EQ(track.ResolvePodTextureName("ART\\ROCK.PNG"), "ART\\ROCK.PNG");
    EXPECT_EQ(track.ResolvePodTextureName("art\\grass.raw"), "ART\\GRASS.RAW");

    // The last argument decides how strict the match is. With true, the record has to belong to
    // the named situation file, so OTHER.SI3 gets none; with false, a record under another name is
    // accepted too.
    const auto record = ReadPodVersionRecord(file, directory.entries, "", false);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, "formatVersion=5\r\nterrainGrid=classic\r\n");
    EXPECT_TRUE(ReadPodVersionRecord(file, directory.entries, "WORLD\\HILLS.SI3", true));
    EXPECT_FALSE(ReadPodVersionRecord(file, directory.entries, "WORLD\\OTHER.SI3", true));
    EXPECT_TRUE(ReadPodVersionRecord(file, directory.entries, "WORLD\\OTHER.SI3", false));

    const auto blob = track.ReadEntryBlob(file, *track.FindPodEntry("DATA\\HILLS.TXT"), kMaxTextEntryBytes);
    ASSERT_TRUE(blob);
    EXPECT_EQ(*blob, Bytes("Hill Run\r\n"));
}

TEST(PodVersionRecord, OversizedRecordsAreNotRead)
{
    PodFile file;
    // The big record stands first in the directory and is 65,537 bytes, one over 64 KB. It must be
    // passed over and the search must go on, not end there with no record.
    file.OpenBytes(MakePod({{"DATA\\BIG.OMV", Filled(65537, 'a')}, {"DATA\\SMALL.OMV", Bytes("k=1\r\n")}}));
    PodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadPodDirectory(file, directory, error));
    const auto record = ReadPodVersionRecord(file, directory.entries, "", false);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, "k=1\r\n");
}

TEST(PodNames, TestsAndParts)
{
    EXPECT_TRUE(IsHDImageName("ART\\ROCK.png"));
    EXPECT_FALSE(IsHDImageName("ART\\ROCK.PNG.RAW"));
    // Starts at a value neither answer uses, so a call that leaves the flag unset shows up.
    int flag = -1;
    EXPECT_TRUE(IsSituationFileName("WORLD\\A.SI2", &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(IsSituationFileName("WORLD\\A.sit", &flag));
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(IsSituationFileName("WORLD\\A.SI3"));
    EXPECT_TRUE(IsSi3FileName("WORLD\\A.SI3"));
    EXPECT_EQ(ModelBaseName("MODELS\\tree.bin"), "TREE");
    // The second argument counts the terminating NUL as in a C buffer: 5 leaves room for four
    // characters.
    EXPECT_EQ(ModelBaseName("MODELS\\LONGNAME.BIN", 5), "LONG");
    EXPECT_TRUE(PodEntryIsModel("TREE.BIN", "MODELS\\TREE.BIN"));
    EXPECT_TRUE(PodEntryIsModel("MODELS\\TREE.BIN", "MODELS\\TREE.BIN"));
    // A bare name stands for the one under MODELS\, but a name that already has the folder does
    // not get it a second time.
    EXPECT_FALSE(PodEntryIsModel("MODELS\\TREE.BIN", "MODELS\\MODELS\\TREE.BIN"));
    EXPECT_TRUE(HasCompanionSuffix("C:/art/rock_n.png"));
    EXPECT_TRUE(HasCompanionSuffix("ART\\LAKE_WMSK.TGA"));
    EXPECT_FALSE(HasCompanionSuffix("ART\\ROCK.PNG"));
    // Only the first four letters of ROCKY count, yet the base name must be just as long: ROCKS
    // begins with ROCK and still does not match.
    EXPECT_TRUE(BaseNameEquals("ART\\ROCK.PNG", "ROCKY", 4));
    EXPECT_FALSE(BaseNameEquals("ART\\ROCKS.PNG", "ROCKY", 4));
    std::string ui = "UI/PIC.BMP";
    StripUiPrefix(ui);
    EXPECT_EQ(ui, "PIC.BMP");
    EXPECT_STREQ(NormalMapSuffix(1), "_AO");
    // An index past the table gives an empty string, not a null pointer.
    EXPECT_STREQ(NormalMapSuffix(2), "");
    EXPECT_EQ(NormalMapSuffixCount(), 2);
    EXPECT_STREQ(DetailMapSuffix(3), "_WMSK");
    EXPECT_STREQ(DetailMapSuffix(4), "");
}

TEST(PodNames, LengthLimitsAndMessages)
{
    EXPECT_EQ(PodNameLimit("ART\\", ".RAW"), 18);
    EXPECT_EQ(ArtNameLimit(), 18);
    EXPECT_EQ(SoundNameLimit(), 18);
    EXPECT_EQ(PodNameLimit("ABCDEFGHI\\", ".ABC"), 17);
    EXPECT_EQ(PodNameLimit(std::string(20, 'F'), std::string(12, 'E')), 0);
    EXPECT_EQ(
        FormatNameTooLong("ART\\", ".RAW", "AVERYLONGTEXTURENAME"),
        "\"AVERYLONGTEXTURENAME\" is too long.\n\nNames are limited to 18 characters plus the .RAW extension."
        "\n\nA pod entry could hold a little more, but Ormel, Galvex and Pelfix all keep to 18 so that a "
        "track written by one of them opens correctly in the others.");
    const std::string second = FormatNameTooLong("ABCDEFGHI\\", ".ABC", "N");
    EXPECT_EQ(second.rfind(
                  "\"N\" is too long for a track pod.\n\nNames in ABCDEFGHI\\ are limited to 17 characters "
                  "plus the .ABC extension - a pod directory entry is 31 characters",
                  0),
              0u);
}

TEST(PodNames, UniqueTrackNames)
{
    const std::string stem21 = "ABCDEFGHIJKLMNOPQRSTU";
    auto unused = [](const std::string&) { return false; };
    // Numbers start at 2 and the result stays within 20 characters, so the stem gives way to the
    // digits: 19 letters and 2, or 18 letters and 10 once 2 to 9 are taken.
    EXPECT_EQ(MakeUniqueTrackName(stem21, unused), "ABCDEFGHIJKLMNOPQRS2");
    auto below10 = [](const std::string& c) { return c.back() != '0' || c.size() < 20; };
    EXPECT_EQ(MakeUniqueTrackName(stem21, below10), "ABCDEFGHIJKLMNOPQR10");
    EXPECT_FALSE(MakeUniqueTrackName("", unused));
    EXPECT_FALSE(MakeUniqueTrackName("ABC", unused, 20));
    // When every candidate is taken the search gives up and returns nothing, so it has to be
    // bounded.
    EXPECT_FALSE(MakeUniqueTrackName("ABC", [](const std::string&) { return true; }));

    const std::vector<PodEntry> entries = {{"WORLD\\HILLS2.SI3", 1, 0}, {"LEVELS\\HILLS3.LVL", 1, 0}};
    EXPECT_EQ(
        MakeUniqueTrackName("HILLS", [&](const std::string& c) { return TrackNameUsedInPod(c, entries); }),
        "HILLS4");

    const ScopedTempFolder made("ormel-unique-name-");
    const auto& folder = made.path;
    std::filesystem::create_directories(folder / "world");
    // Lower case on disk still blocks the upper-case candidate HILLS2, so the folder search
    // ignores case even where the file system does not.
    std::ofstream(folder / "world" / "hills2.sit") << "x";
    EXPECT_EQ(MakeUniqueFolderTrackName(folder, "HILLS"), "HILLS3");
    EXPECT_FALSE(MakeUniqueFolderTrackName("", "HILLS"));
}

TEST(PodNames, MessagesAndReports)
{
    std::string out;
    // The size includes the terminating NUL, so 5 keeps four characters.
    CopyMessage(out, 5, "abcdefg");
    EXPECT_EQ(out, "abcd");
    std::string error;
    ReportGridFileSize(error, 320, "HILLS.LTE", 10, 458752, 256);
    EXPECT_EQ(error, "The grid file HILLS.LTE is 10 bytes; a 256-cell world needs exactly 458752.");
    ReportGridFileSize(error, 320, "OTHER.CLR", 1, 2, 256);
    EXPECT_EQ(error.rfind("The grid file HILLS.LTE", 0), 0u) << "the first error wins";
    std::string report;
    AppendReportLine(report, 20, "abc", " def");
    EXPECT_EQ(report, "abc def\n");
    // The report holds 8 characters and this line would add 12 plus its line feed, 21 in all
    // against a size of 20. It is left out whole and not cut to fit.
    AppendReportLine(report, 20, "0123456789", "01");
    EXPECT_EQ(report, "abc def\n") << "would reach the size";
    report.clear();
    // A single line is cut to 126 characters plus its line feed, 127 in all, however much room the
    // report has.
    AppendReportLine(report, 4096, std::string(200, 'x'), "");
    EXPECT_EQ(report.size(), 127u);
    // A line cut short keeps its end: the next line starts a line of its own.
    AppendReportLine(report, 4096, "MODELS\\MY.SRF", " (could not write)");
    EXPECT_EQ(report, std::string(126, 'x') + "\nMODELS\\MY.SRF (could not write)\n");
}

TEST(PodNames, ImageSizes)
{
    // Width and height stand big-endian at bytes 16 and 20: 0, 0, 1, 0 is 256 and 0, 0, 2, 0 is
    // 512.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H',
                                'D',  'R', 0,   0,   1,  0,  0,  0,  2, 0, 8, 0,  0,   0};
    int w = 0, h = 0;
    ReadImageSizeFromBytes(png, w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 512);
    // Breaks the IHDR tag but leaves the PNG signature. The answer must be 0: read as a TGA, bytes
    // 12 and 13 would give a width that is not zero.
    png[12] = 'X';
    ReadImageSizeFromBytes(png, w, h);
    EXPECT_EQ(w, 0);
    std::vector<uint8_t> tga(26, 0);
    // A TGA keeps its sizes little-endian at bytes 12 and 14. The same data one byte shorter, 25,
    // is refused and both sizes are set back to 0.
    tga[12] = 64;
    tga[14] = 32;
    ReadImageSizeFromBytes(tga, w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    ReadImageSizeFromBytes(std::span(tga.data(), 25), w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(PodBuild, FilesBecomeEntriesAndReportsStayBounded)
{
    const ScopedTempFolder made("ormel-pod-build-");
    const auto& folder = made.path;
    const std::string source = (folder / "rock.png").string();
    std::ofstream(source, std::ios::binary) << std::string(40000, 'r');
    std::ostringstream scratch;
    std::vector<PodEntry> entries;
    uint64_t running = 100;
    // The entry takes its extension from the source file, so a request for rock.raw is stored as
    // ROCK.PNG. Its offset is the running total before the call, which then moves on by the bytes
    // written: 100 + 40,000.
    EXPECT_EQ(AddFileAsPodEntry(scratch, entries, 0, running, source, "ART\\rock.raw"),
              AddEntryResult::kAdded);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "ART\\ROCK.PNG");
    EXPECT_EQ(entries[0].offset, 100u);
    EXPECT_EQ(entries[0].size, 40000u);
    EXPECT_EQ(running, 40100u);
    EXPECT_EQ(scratch.str().size(), 40000u);
    // The request differs in its extension, but it becomes ART\ROCK.PNG once more and so meets the
    // entry that is already there.
    EXPECT_EQ(AddFileAsPodEntry(scratch, entries, 1, running, source, "ART\\ROCK.RAW"),
              AddEntryResult::kAlreadyThere);
    EXPECT_EQ(AddFileAsPodEntry(scratch, entries, 1, running, source, "ART\\" + std::string(30, 'L')),
              AddEntryResult::kRefused);

    // A scratch stream that fails is reported, not taken as success.
    std::ofstream broken;
    EXPECT_EQ(AddFileAsPodEntry(broken, entries, 1, running, source, "ART\\OTHER.RAW"),
              AddEntryResult::kWriteFailed);

    PodBuildReports reports;
    EXPECT_EQ(AddSuffixedFileAsPodEntry(scratch, entries, 1, running, "_N", (folder / "missing.png").string(),
                                        "ART\\ROCK.RAW", reports),
              AddEntryResult::kRefused);
    EXPECT_EQ(reports.droppedNormalMaps, "    missing.png\n");
    // One texture line is 26 characters, so 500 of them would be 13,000. The reports must stop
    // growing at their own bounds while the first line stays intact.
    for (int i = 0; i < 500; ++i) {
        reports.NoteUnpackedTexture("", "too big");
        reports.NoteLongFrameName("FRAMENAMETHATISLONG.RAW");
    }
    EXPECT_LT(reports.unpackedTextures.size(), 2041u);
    EXPECT_EQ(reports.unpackedTextures.rfind("    (unnamed)  -  too big\n", 0), 0u);
    EXPECT_LT(reports.longFrameNames.size(), 1020u);
    reports.Clear();
    EXPECT_TRUE(reports.longFrameNames.empty());
}

} // namespace
