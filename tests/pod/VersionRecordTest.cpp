/*
 * Checks the text record that BuildVersionRecord makes from a track and its options: seven fixed
 * lines, then lines for the features in use, all ended by CR LF. The fixture owns one track and
 * one options object; tests change them and the helpers build the record afresh on each call, so
 * changes add up within a test. FormatVersion takes the second line and Extra what follows the
 * seventh. The last test checks the key lookup alone, without the fixture.
 */
#include "pod/VersionRecord.h"

#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kHead = "# MTM2 track version record - written by Ormel\r\n";

class VersionRecordTest : public ::testing::Test
{
protected:
    VersionRecordTest()
    {
        options.year = 2024;
        options.month = 3;
        options.day = 9;
    }

    // Objects pile up over calls: 20 and then 1 give 21. A failed ASSERT_TRUE leaves this helper
    // but not the test that called it.
    void AddObjects(int type, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto object = std::make_unique<TrackObject>();
            object->type = type;
            ASSERT_TRUE(track.objects.Set(track.objects.FirstFree(), std::move(object)));
        }
    }

    // The record's lines; fails the test on a line not ended by CR LF.
    std::vector<std::string> RecordLines()
    {
        const std::string text = BuildVersionRecord(track, options);
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = text.find("\r\n", pos);
            // The break matters: npos + 2 wraps to 1, so the scan would go back to the start of
            // the text.
            if (end == std::string::npos) {
                ADD_FAILURE() << "unterminated line: " << text.substr(pos);
                break;
            }
            const std::string line = text.substr(pos, end - pos);
            // The search above stops at CR LF pairs, so a lone CR or LF would still sit inside the
            // line.
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            lines.push_back(line);
            pos = end + 2;
        }
        return lines;
    }

    // The lines after the seven that every record has.
    std::vector<std::string> Extra()
    {
        std::vector<std::string> lines = RecordLines();
        // EXPECT, because ASSERT needs a function that returns void. The code goes on after a
        // failure, so the min below keeps the iterator inside a short record.
        EXPECT_GE(lines.size(), 7u);
        return std::vector<std::string>(lines.begin() + std::min<std::size_t>(7, lines.size()), lines.end());
    }

    std::string FormatVersion() { return RecordLines().at(1); }

    CTrackPOD track;
    VersionRecordOptions options;
};

using Lines = std::vector<std::string>;

TEST_F(VersionRecordTest, PlainTrackHasExactlySevenLines)
{
    const std::string expected = kHead + "formatVersion=1\r\n"
                                         "tool=Ormel\r\n"
                                         "toolVersion=1.8.4\r\n"
                                         "built=2024-03-09\r\n"
                                         "legacyFallback=0\r\n"
                                         "hdTextures=0\r\n";
    EXPECT_EQ(BuildVersionRecord(track, options), expected);

    options.legacyFallback = true;
    options.hdTextures = true;
    const std::string flagged = kHead + "formatVersion=1\r\n"
                                        "tool=Ormel\r\n"
                                        "toolVersion=1.8.4\r\n"
                                        "built=2024-03-09\r\n"
                                        "legacyFallback=1\r\n"
                                        "hdTextures=1\r\n";
    platform::ByteWriter out;
    out.WriteU8(0xEE); // the record goes where the writer stands
    // The result counts the record's own bytes and not the 0xEE already there, hence 1 + size for
    // the whole buffer.
    EXPECT_EQ(track.WriteVersionRecord(out, options), flagged.size());
    ASSERT_EQ(out.Size(), 1 + flagged.size());
    EXPECT_EQ(out.Bytes()[0], 0xEE);
    EXPECT_EQ(std::string(out.Bytes().begin() + 1, out.Bytes().end()), flagged);
}

// The version is the highest one that a feature asks for, not a sum: a light asks for 2, fog for
// 4, and both together give 4.
TEST_F(VersionRecordTest, FormatVersionFollowsTheFeatures)
{
    EXPECT_EQ(FormatVersion(), "formatVersion=1");
    AddObjects(kObjectLight, 1);
    EXPECT_EQ(FormatVersion(), "formatVersion=2");
    AddObjects(kObjectFog, 1);
    EXPECT_EQ(FormatVersion(), "formatVersion=4");
    EXPECT_EQ(Extra(), (Lines{"fogVolumes=1"}));
    options.vegetationWritten = true;
    track.vegetation.clumps.resize(4);
    EXPECT_EQ(FormatVersion(), "formatVersion=4"); // vegetation asks only for 3
    EXPECT_EQ(Extra(), (Lines{"fogVolumes=1", "vegetation=1", "vegTrees=0", "vegClumps=4"}));
}

// Vegetation counts when the option is set and something is planted. Either condition alone leaves
// the version at the 2 that the moving object asks for.
TEST_F(VersionRecordTest, MovingObjectAndVegetation)
{
    AddObjects(kObjectMoving, 1);
    EXPECT_EQ(FormatVersion(), "formatVersion=2");
    options.vegetationWritten = true;
    EXPECT_EQ(FormatVersion(), "formatVersion=2"); // nothing planted: no vegetation lines
    EXPECT_EQ(Extra(), Lines{});
    track.vegetation.trees.resize(12);
    EXPECT_EQ(FormatVersion(), "formatVersion=3");
    EXPECT_EQ(Extra(), (Lines{"vegetation=1", "vegTrees=12", "vegClumps=0"}));
    options.vegetationWritten = false;
    EXPECT_EQ(FormatVersion(), "formatVersion=2");
}

TEST_F(VersionRecordTest, FogOnFinerGridIsVersionFive)
{
    AddObjects(kObjectFog, 2);
    // Fog alone asks for 4; together with this grid it becomes 5.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    EXPECT_EQ(FormatVersion(), "formatVersion=5");
    EXPECT_EQ(Extra(), (Lines{"fogVolumes=2"})); // mode 1 writes no terrainGrid line

    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    EXPECT_EQ(Extra(), (Lines{"terrainGrid=spline", "fogVolumes=2"}));
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFullMap));
    EXPECT_EQ(Extra(), (Lines{"terrainGrid=fine", "fogVolumes=2"}));
}

TEST_F(VersionRecordTest, MoreThanTwentyCheckpointsIsVersionSix)
{
    AddObjects(kObjectCheckpoint, 20);
    EXPECT_EQ(FormatVersion(), "formatVersion=1");
    AddObjects(kObjectCheckpoint, 1);
    EXPECT_EQ(FormatVersion(), "formatVersion=6");
}

TEST_F(VersionRecordTest, RaceRulesNameTheMode)
{
    // The bare value 7 is also written as parallel, so the line does not tell which number the
    // track held.
    const std::pair<int32_t, const char*> cases[] = {
        {kRaceRulesDrag, "raceRules=drag"},
        {kRaceRulesParallel, "raceRules=parallel"},
        {kRaceRulesRace, "raceRules=race"},
        {7, "raceRules=parallel"},
    };
    for (const auto& [mode, line] : cases) {
        track.raceRulesMode = mode;
        EXPECT_EQ(FormatVersion(), "formatVersion=6") << mode;
        EXPECT_EQ(Extra(), Lines{line}) << mode;
    }
}

TEST_F(VersionRecordTest, TallTrackCarriesItsHeightScale)
{
    track.version6 = true;
    options.heightMapName = "DATA\\ORMEL_H.PNG";
    options.heightStep = 8;
    options.heightBase = 200;
    options.waterfallCount = 3;
    EXPECT_EQ(FormatVersion(), "formatVersion=6");
    EXPECT_EQ(Extra(), (Lines{"worldCells=256", "terrainHeightMap=DATA\\ORMEL_H.PNG", "terrainHeightStep=8",
                              "terrainHeightBase=200", "waterfalls=3"}));

    options.heightMapName.clear();
    EXPECT_EQ(Extra(),
              (Lines{"worldCells=256", "terrainHeightStep=8", "terrainHeightBase=200", "waterfalls=3"}));

    // Step 0: not the tall form, the name goes under terrainHeights.
    options.heightMapName = "DATA\\ORMEL_H.PNG";
    // version6 is still true and the base still 200, yet with a step of 0 the version is 1 and the
    // worldCells, step and base lines are gone.
    options.heightStep = 0;
    options.waterfallCount = 0;
    EXPECT_EQ(FormatVersion(), "formatVersion=1");
    EXPECT_EQ(Extra(), (Lines{"terrainHeights=DATA\\ORMEL_H.PNG"}));
}

TEST_F(VersionRecordTest, LongNamesAreCutButTheLineStaysEnded)
{
    options.heightMapName = std::string(600, 'n');
    // A line holds at most 511 characters before its CR LF. The key and equals sign take 15, which
    // leaves 496 of the 600 letters.
    EXPECT_EQ(Extra(), (Lines{"terrainHeights=" + std::string(511 - 15, 'n')}));
    track.version6 = true;
    options.heightStep = 128;
    const Lines extra = Extra();
    ASSERT_EQ(extra.size(), 4u);
    EXPECT_EQ(extra[1], "terrainHeightMap=" + std::string(511 - 17, 'n'));
    EXPECT_EQ(extra[2], "terrainHeightStep=128");
}

TEST_F(VersionRecordTest, UnknownKeysOfThePreviousRecordAreCarriedOver)
{
    // A known key in other case, a remark, an unknown key and a line without an equals sign: of
    // these four, just myTool=7 is carried over.
    track.keptVersionRecord =
        std::make_unique<std::string>("FogVolumes=3\r\n# note=1\r\nmyTool=7\r\nno equals here\r\n");
    const std::string before = *track.keptVersionRecord;
    EXPECT_EQ(Extra(), (Lines{"# carried over from the previous build", "myTool=7"}));
    EXPECT_EQ(*track.keptVersionRecord, before);

    // Lines kept exactly; CR or LF alone ends a line; 507 characters is the longest carried.
    const std::string longest = "k=" + std::string(505, 'v');
    *track.keptVersionRecord = "\n\n  spaced = x \rformatVersion=9\n" + longest +
                               "\r\nk2=" + std::string(505, 'w') + "\r\n\r\nlast=1";
    // "k=" and 505 letters make 507 characters and are kept; "k2=" makes 508, and that line is
    // left out whole, not cut. The final last=1 counts without a line end.
    EXPECT_EQ(Extra(), (Lines{"# carried over from the previous build", "  spaced = x ", longest, "last=1"}));
    EXPECT_EQ(FormatVersion(), "formatVersion=1");

    *track.keptVersionRecord = "other=" + std::string(594, 'x') + "\r\n";
    // This line has 600 characters. With nothing left to carry, the heading goes too.
    EXPECT_EQ(Extra(), Lines{});
    *track.keptVersionRecord = "";
    EXPECT_EQ(Extra(), Lines{});
}

// The key is the text before the equals sign, without the spaces and tabs around it. It must match
// a whole name: "tools" does not match "tool", and a space inside the name spoils the match.
TEST(VersionRecordKeyTest, KnownKeysMatchWithoutCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"formatVersion=1", true},
        {"  FOGVOLUMES \t=3", true},
        {"\ttool", true}, // no '=': the whole line is the key
        {"terrainHeightBase=0", true},
        {"vegClumps=2", true},
        {"tools=1", false},
        {"myTool=7", false},
        {"=5", false},
        {"", false},
        {"   ", false},
        {"terrain Heights=1", false},
    };
    for (const auto& [line, known] : cases)
        EXPECT_EQ(IsKnownVersionKey(line), known) << '"' << line << '"';
}

} // namespace
