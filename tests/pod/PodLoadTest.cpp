// Loading whole tracks from pods assembled here: the situation and level files
// come from the writers, the terrain files, version records and side files
// are spelled out byte by byte or taken from the golden files.

#include "pod/Checkpoints.h"
#include "pod/DamagedPodFixture.h"
#include "pod/GzDataFile.h"
#include "pod/PodArchive.h"
#include "pod/PodTestSupport.h"
#include "pod/RaceRules.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"
#include "view/ModelBytes.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

using namespace podtest;

namespace {

// Asks value for each sample index, not byte index, and stores the result low byte first. The
// plain function pointer accepts the lambdas used below because they capture nothing.
std::vector<uint8_t> U16Bytes(std::size_t count, uint16_t (*value)(std::size_t))
{
    std::vector<uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t v = value(i);
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return bytes;
}

// The track the writers describe: four drag checkpoints and a box.
void MakeSource(CTrackPOD& source, bool mtm2)
{
    // The flag decides which situation file the writer's track stands for; TrackItems has to be
    // given a Kind with the same mtm2 value, or the entry's extension and its contents disagree.
    source.gameFlags = mtm2 ? 1 : 0;
    source.SetWorldName("HILLS");
    source.SetTrackName("Hill Run");
    source.raceType = kRaceDrag;
    // The checkpoints take slots 0 to 3 at x 640, 768, 896 and 1024, all at z 960. Tests that add
    // objects of their own start at slot 5, after the box in slot 4.
    for (int i = 0; i < 4; ++i) {
        TrackObject& cp = AddObject(source, i, kObjectCheckpoint, 640 + 128 * i, 960);
        cp.checkpointNumber = i;
    }
    AddObject(source, 4, kObjectDefault, 2000, 2000);
    // Only an MTM2 load brings this level back; the MTM1 case further down expects 0.
    source.SetWaterLevel(6);
}

// Describes one sort of track for TrackItems. Version 6 tracks use cells and base and ignore
// heightFileBytes and grid; classic tracks do the opposite with the last three, and their size
// also picks the number of height samples.
struct Kind
{
    const char* label;
    bool mtm2;
    bool version6;
    int cells;
    int heightFileBytes; // classic tracks
    const char* grid;    // the version record's terrainGrid line, or ""
    int base;            // version 6
};

// Builds the entries of a complete, sound pod in directory order, so a test can damage or add
// single entries afterwards. A version 6 track gets twelve entries and a classic one nine. The
// patterns in the files are chosen so that a value read back tells which cell it came from.
std::vector<Item> TrackItems(const Kind& kind, CTrackPOD& source)
{
    const std::size_t cells = static_cast<std::size_t>(kind.cells) * kind.cells;
    std::vector<Item> items;
    platform::ByteWriter situation;
    source.WriteSituationFile(situation);
    // The extension carries the game: .SI3 for version 6, .SI2 for MTM2 and .SIT otherwise.
    const std::string ext = kind.version6 ? ".SI3" : (kind.mtm2 ? ".SI2" : ".SIT");
    items.push_back({"WORLD\\HILLS" + ext, situation.Bytes()});
    platform::ByteWriter level;
    source.WriteLevelFile(level);
    items.push_back({"LEVELS\\HILLS.LVL", level.Bytes()});

    std::string record = "# test\r\n";
    if (kind.version6) {
        // The record must agree with the files added next: it names HILLSH.RAW, and worldCells
        // fixes how large the tile map, light records and box layers have to be. Some tests search
        // for these lines by their exact text and remove them.
        record += "formatVersion=6\r\nworldCells=" + std::to_string(kind.cells) +
                  "\r\nterrainHeightMap=DATA\\HILLSH.RAW\r\nterrainHeightStep=64\r\nterrainHeightBase=" +
                  std::to_string(kind.base) + "\r\n";
        // One sample per cell, rising to 29,999 and starting again. That range is what lets the
        // base alone decide whether the track is tall.
        items.push_back({"DATA\\HILLSH.RAW", U16Bytes(cells, [](std::size_t i) {
                             return static_cast<uint16_t>(i % 30000);
                         })});
        // Empty ground box layers, which the editor's pods of such a track always carry.
        items.push_back({"DATA\\HILLS.RA0", std::vector<uint8_t>(cells * 2, 0)});
        items.push_back({"DATA\\HILLS.RA1", std::vector<uint8_t>(cells * 2, 0)});
        items.push_back({"DATA\\HILLS.CL0", std::vector<uint8_t>(cells * 12, 0)});
    } else {
        record += std::string("formatVersion=5\r\n") + kind.grid;
        // A file of 65,536 bytes holds one byte per height. Other sizes hold 16-bit samples, so
        // half as many values as bytes.
        if (kind.heightFileBytes == 65536) {
            std::vector<uint8_t> heights(65536);
            for (std::size_t i = 0; i < heights.size(); ++i)
                heights[i] = static_cast<uint8_t>(i % 251);
            items.push_back({"DATA\\HILLS.RAW", heights});
        } else {
            items.push_back({"DATA\\HILLS.RAW",
                             U16Bytes(static_cast<std::size_t>(kind.heightFileBytes) / 2,
                                      [](std::size_t i) { return static_cast<uint16_t>((i * 7) % 60000); })});
        }
    }
    items.push_back({"DATA\\HILLS.OMV", Bytes(record)});
    items.push_back(
        {"DATA\\HILLS.CLR", U16Bytes(cells, [](std::size_t i) { return static_cast<uint16_t>(i % 1000); })});
    // A cell's record is seven bytes long and only its first byte is set, to the cell's number
    // modulo 200; cell 201 therefore starts with 1.
    std::vector<uint8_t> records(cells * 7, 0);
    for (std::size_t i = 0; i < cells; ++i)
        records[i * 7] = static_cast<uint8_t>(i % 200);
    items.push_back({"DATA\\HILLS.LTE", records});
    // The first line counts the textures and the names follow, one to a line. GRASS.RAW becomes
    // texture 0, and its 32 x 32 bytes are the next entry.
    items.push_back({"DATA\\HILLS.TEX", Bytes("1\r\nGRASS.RAW\r\n")});
    items.push_back({"ART\\GRASS.RAW", std::vector<uint8_t>(32 * 32, 9)});
    items.push_back({"DATA\\HILLS.TXT", Bytes("A hilly run.")});
    return items;
}

// The race rules of the source track, built by the race rules writer.
std::vector<uint8_t> RaceRulesFor(const CTrackPOD& source, bool withWall = true)
{
    // The buffer is handed over larger than needed, and the count that comes back cuts it to the
    // entries really filled. The four checkpoints of the source leave four.
    std::vector<CheckpointEntry> entries(801);
    entries.resize(static_cast<std::size_t>(source.CollectCheckpoints(entries)));
    std::vector<RaceRulesWall> walls;
    std::vector<RaceRulesWallPoint> points;
    if (withWall) {
        walls.push_back({"Pit wall", 1, 0, 1, 256, 5120, 0, 3});
        // The middle point carries the bend of 512 and the gap mark 1 that are looked for after
        // loading. Both neighbours have zeros there, so a shift by one point would be noticed.
        points = {{0, 0, 100, 0, 100, 0}, {2560, 0, 100, 512, 100, 1}, {2560, 2560, 100, 0, 100, 0}};
    }
    std::string error;
    const std::optional<std::vector<uint8_t>> file =
        BuildRaceRulesFile(kRaceRulesDrag, 1, entries, walls, points, {}, error);
    // A function that returns a value cannot use ASSERT, so a failure is recorded here and an
    // empty file goes back to the caller.
    EXPECT_TRUE(file) << error;
    return file.value_or(std::vector<uint8_t>());
}

// Packs the items into a pod titled "Hills pod", which the load turns into the track's comment.
// The number picks the situation file, counted from 0. The PodFile ends with this function, so
// what a test checks afterwards must already be in the track.
bool LoadItems(CTrackPOD& track, const std::vector<Item>& items, int number = 0)
{
    PodFile file;
    file.OpenBytes(MakePod(items, "Hills pod"));
    return track.LoadFromPod(file, "/pods/hills.pod", number);
}

// Loads one pod of each sort and reads single cells back. The expected values follow from the
// patterns of TrackItems, so a change there has to be made here too.
TEST(PodLoad, EachKindOfTrackLoadsWithItsTerrainAndFiles)
{
    const Kind kinds[] = {
        {"MTM1 8-bit", false, false, 256, 65536, "", 0},
        {"MTM2 16-bit", true, false, 256, 131072, "", 0},
        {"MTM2 spline", true, false, 256, 131072, "terrainGrid=spline\r\n", 0},
        {"MTM2 Full Map", true, false, 256, 2097152, "terrainGrid=fine\r\n", 0},
        {"version 6, 256", true, true, 256, 0, "", 10},
        {"version 6, 512, tall", true, true, 512, 0, "", 400},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        CTrackPOD source;
        MakeSource(source, kind.mtm2);
        CTrackPOD track;
        ASSERT_TRUE(LoadItems(track, TrackItems(kind, source))) << track.GetLoadError();

        EXPECT_EQ(track.sourcePath, "/pods/hills.pod");
        EXPECT_EQ(track.comment, "Hills pod");
        EXPECT_EQ(track.GetPodEntryCount(), kind.version6 ? 12 : 9);
        EXPECT_EQ(track.worldName, "HILLS");
        EXPECT_EQ(track.trackName, "Hill Run");
        EXPECT_EQ(track.IsMTM2(), kind.mtm2);
        EXPECT_EQ(track.IsVersion6Track(), kind.version6);
        EXPECT_EQ(track.GetWorldCells(), kind.cells);
        EXPECT_EQ(track.CountCheckpoints(), 4);
        EXPECT_EQ(track.GetWaterLevel(), kind.mtm2 ? 6 : 0);
        ASSERT_TRUE(track.infoDescription);
        // The description is "A hilly run.", twelve characters without a line end.
        EXPECT_EQ(platform::BlobSize(track.infoDescription), 12u);
        ASSERT_TRUE(track.terrainTextures.Get(0));
        EXPECT_EQ(track.terrainTextures.Get(0)->GetName(), "ART\\GRASS.RAW");
        // Cell 1001 holds 1001 modulo 1000, and record 201 holds 201 modulo 200, so both read 1.
        EXPECT_EQ(track.terrain.GetTileMap()[1001], 1);
        EXPECT_EQ(track.terrain.GetCellRecords()[7 * 201], 1);

        const std::size_t at = 300;
        // For the version 6 tracks, step 64 doubles each sample: with base 10 cell 300 is 1280 +
        // 600 = 1880, and with base 400 it is 51,200 + 600 = 51,800. The greatest heights are
        // 61,278 and 111,198, and only the second makes the track tall.
        if (kind.version6) {
            ASSERT_TRUE(track.terrain.GetHeights16());
            EXPECT_EQ(track.terrain.GetHeights16()[at], kind.base * 128 + (300 << 1));
            EXPECT_EQ(track.podHeightStep, 64);
            EXPECT_EQ(track.podHeightBase, kind.base);
            EXPECT_TRUE(track.podOwnHeightMap);
            // Tall only when a height needs it.
            EXPECT_EQ(track.IsTall(), kind.base == 400);
            ASSERT_TRUE(track.keptVersionRecord);
            EXPECT_NE(track.keptVersionRecord->find("worldCells"), std::string::npos);
        } else if (kind.heightFileBytes == 65536) {
            EXPECT_EQ(track.terrain.GetMode(), kTerrainTraditional8);
            // 300 modulo 251 is 49. The 16-bit files give 300 x 7 = 2100 instead, in the plain,
            // spline and full map cases alike.
            EXPECT_EQ(track.terrain.GetHeights8()[at], at % 251);
        } else if (kind.heightFileBytes == 131072) {
            const bool spline = std::string(kind.grid).find("spline") != std::string::npos;
            EXPECT_EQ(track.terrain.GetMode(), spline ? kTerrainSpline16 : kTerrainFiner16);
            ASSERT_TRUE(track.terrain.GetHeights16());
            EXPECT_EQ(track.terrain.GetHeights16()[at], static_cast<int32_t>((at * 7) % 60000));
        } else {
            EXPECT_EQ(track.terrain.GetMode(), kTerrainFullMap);
            ASSERT_TRUE(track.terrain.GetFullMapHeights());
            EXPECT_EQ(track.terrain.GetFullMapHeights()[at], static_cast<int32_t>((at * 7) % 60000));
        }
        EXPECT_EQ(track.GetTerrainModeNotice(), nullptr);
        // A sound pod must load without a word; the tests of damaged pods rely on that when they
        // count warnings.
        EXPECT_TRUE(track.GetLoadWarnings().empty());
    }
}

TEST(PodLoad, APodsGameIsItsOwnWhateverTheLastTrackWas)
{
    // One track opens pod after pod, as the document's track does: an MTM1
    // pod after an MTM2 track is MTM1, and the other way round.
    const Kind mtm1 = {"MTM1 8-bit", false, false, 256, 65536, "", 0};
    const Kind mtm2 = {"MTM2 16-bit", true, false, 256, 131072, "", 0};
    CTrackPOD source1;
    MakeSource(source1, false);
    CTrackPOD source2;
    MakeSource(source2, true);
    const std::vector<Item> pod1 = TrackItems(mtm1, source1);
    const std::vector<Item> pod2 = TrackItems(mtm2, source2);

    CTrackPOD track;
    // Starts as the opposite of the first pod's game. Since the steps then alternate, each load
    // has to change the flag, and one that merely kept the old value would fail at once.
    track.gameFlags = 1; // a new MTM2 track
    const struct
    {
        const char* label;
        // Points at the vectors built above, which saves copying whole pods for the steps that
        // repeat one. They have to outlive the table.
        const std::vector<Item>* items; // null: the golden game pod
        bool mtm2;
    } steps[] = {{"the golden MTM1 pod after a new MTM2 track", nullptr, false},
                 {"an MTM2 pod", &pod2, true},
                 {"an MTM1 pod after it", &pod1, false},
                 {"the MTM2 pod again", &pod2, true},
                 {"the golden MTM1 pod after it", nullptr, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        if (step.items) {
            ASSERT_TRUE(LoadItems(track, *step.items)) << track.GetLoadError();
        } else {
            PodFile file;
            file.OpenBytes(ReadDataFile("pod-small.pod"));
            ASSERT_TRUE(track.LoadFromPod(file, "/pods/small.pod", 0)) << track.GetLoadError();
        }
        EXPECT_EQ(track.IsMTM2(), step.mtm2);
    }
}

// Adds the optional files to a plain MTM2 pod and checks that each reaches its own part of the
// track. Their names are tied to the track's name, HILLS.
TEST(PodLoad, SideFilesRaceRulesAndDetailMapsComeWithTheTrack)
{
    CTrackPOD source;
    MakeSource(source, true);
    const Kind kind{"MTM2", true, false, 256, 131072, "", 0};
    std::vector<Item> items = TrackItems(kind, source);
    // Built from the same source as the situation file, so the checkpoints in the two agree and no
    // race rules notice is due.
    items.push_back({"WORLD\\HILLS.CPX", RaceRulesFor(source)});
    items.push_back({"WORLD\\HILLS.WTR", ReadDataFile("lakes-small.wtr")});
    items.push_back({"WORLD\\HILLS.VEG", ReadDataFile("vegetation-small.veg")});
    items.push_back({"ART\\HILLS_MASK.TGA", std::vector<uint8_t>(64, 1)});
    // The bytes under this .PNG name are those of a pod, not a picture. The map still counts as
    // coming from the pod, so that mark does not depend on the image being decoded.
    items.push_back({"ART\\HILLS_DTL.PNG", ReadDataFile("pod-small.pod")});

    CTrackPOD track;
    ASSERT_TRUE(LoadItems(track, items)) << track.GetLoadError();
    // Race rules: the mode, the checkpoints' numbers and the wall.
    EXPECT_EQ(track.GetRaceRulesNotice(), nullptr);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesDrag);
    ASSERT_EQ(track.walls.GetCount(), 1);
    EXPECT_EQ(track.walls.GetWall(0)->name, "Pit wall");
    ASSERT_EQ(track.walls.GetWall(0)->PointCount(), 3);
    EXPECT_EQ(track.walls.GetWall(0)->points[1].bend, 512);
    EXPECT_EQ(track.walls.GetWall(0)->points[1].gapAfter, 1);
    // Lakes: the golden's three lakes; its stored map differs from this flat ground's filling.
    EXPECT_EQ(track.lakes.GetCount(), 3);
    EXPECT_GT(track.storedLakeMapDifferences, 0);
    EXPECT_TRUE(track.lakes.IsStoredMapInUse());
    // Vegetation and the detail maps, marked as from the pod.
    EXPECT_FALSE(track.vegetation.species.empty());
    EXPECT_TRUE(track.terrainMask.fromPod);
    EXPECT_EQ(track.terrainMask.tag, ".TGA");
    EXPECT_TRUE(track.terrainDetailNormalMap.fromPod);
    // No water mask was added, so its mark stays unset; this keeps the two checks before it from
    // passing merely because the marks are always set.
    EXPECT_FALSE(track.waterMask.fromPod);
}

// Three files are damaged at once, and the load still succeeds. Each leaves its own warning, and
// the warnings come in the order tile map, light records, lakes.
TEST(PodLoad, DamagedTerrainAndLakeFilesLoadWhatIsSoundWithWarnings)
{
    CTrackPOD source;
    MakeSource(source, true);
    const Kind kind{"MTM2", true, false, 256, 131072, "", 0};
    std::vector<Item> items = TrackItems(kind, source);
    for (Item& item : items) {
        if (item.name == "DATA\\HILLS.CLR")
            item.data.resize(1000); // 500 cells
        if (item.name == "DATA\\HILLS.LTE")
            item.data.resize(70); // 10 records
    }
    // The lake map chunk's length runs past the end of the file.
    std::vector<uint8_t> lakes = ReadDataFile("lakes-small.wtr");
    PutU32(lakes, 32 + 16 + 12, 0x7FFFFFFF);
    items.push_back({"WORLD\\HILLS.WTR", lakes});

    CTrackPOD track;
    ASSERT_TRUE(LoadItems(track, items)) << track.GetLoadError();
    // Cell 499 is the last one in the 1,000 bytes and keeps its value; cell 500 would hold 500 in
    // a whole file and reads 0 here.
    EXPECT_EQ(track.terrain.GetTileMap()[499], 499);
    EXPECT_EQ(track.terrain.GetTileMap()[500], 0);
    // In the same way record 9 is the last of the 70 bytes, and record 10 gets the shade of a new
    // track rather than 0 or its lost value.
    EXPECT_EQ(track.terrain.GetCellRecords()[7 * 9], 9);
    EXPECT_EQ(track.terrain.GetCellRecords()[7 * 10], CTerrainGrid::kDefaultShade);
    EXPECT_EQ(track.lakes.GetCount(), 3);
    EXPECT_FALSE(track.lakes.IsStoredMapInUse());
    EXPECT_FALSE(track.lakes.GetTileMap().empty()) << "the lakes were solved from their seeds";
    const std::vector<std::string>& warnings = track.GetLoadWarnings();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(
        warnings[0],
        "The tile map HILLS.CLR is 1,000 bytes; the world needs 131,072. Ormel loaded what it holds and "
        "filled the rest as a new track has it.");
    EXPECT_NE(warnings[1].find("HILLS.LTE is 70 bytes"), std::string::npos);
    EXPECT_EQ(warnings[2], "The lake map in WORLD\\HILLS.WTR is damaged; the lakes were loaded and filled again "
                           "from their seeds.");
}

// All three extensions count, from 0, so number 2 is the third entry, C.SI2. The first two hold
// nothing but an x, which shows that entries are counted by name and not by whether they can be
// read.
TEST(PodLoad, TheChosenTrackCountsSituationFilesInDirectoryOrder)
{
    CTrackPOD a;
    MakeSource(a, true);
    a.SetTrackName("Track C");
    platform::ByteWriter situation;
    a.WriteSituationFile(situation);
    std::vector<Item> items = {{"WORLD\\A.SIT", Bytes("x\r\n")},
                               {"WORLD\\B.SI3", Bytes("x\r\n")},
                               {"WORLD\\C.SI2", situation.Bytes()}};
    CTrackPOD track;
    ASSERT_TRUE(LoadItems(track, items, 2)) << track.GetLoadError();
    EXPECT_EQ(track.trackName, "Track C");

    CTrackPOD beyond;
    EXPECT_FALSE(LoadItems(beyond, items, 3));
    // A number past the last situation file must not leave a half-opened pod behind: neither its
    // directory nor its path stays in the track.
    EXPECT_EQ(beyond.GetPodEntryCount(), 0) << "nothing of the pod stays";
    EXPECT_TRUE(beyond.sourcePath.empty());
}

// Each case pairs a situation file name with a version record that cannot be honoured, and expects
// a refusal with its exact message. Unlike a damaged file, which costs only its own part, these
// stop the load and give back a new track.
TEST(PodLoad, VersionRecordRefusalsLeaveANewTrack)
{
    struct Case
    {
        const char* name;
        std::string record;
        std::string message;
    };
    const Case cases[] = {
        {"WORLD\\HILLS.SIT", "formatVersion=6\r\nterrainHeightMap=DATA\\H.RAW\r\n",
         "This track cannot be opened: this level is a version 6 level (its .OMV has terrainHeightMap), but "
         "its situation file is not a .SI3."},
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nterrainHeightMap=DATA\\H.RAW\r\nterrainHeightStep=3\r\n",
         "This track's .OMV has an invalid terrainHeightStep value; it cannot be opened."},
        {"WORLD\\HILLS.SI3", "formatVersion=5\r\n",
         "This track cannot be opened: a .SI3 needs formatVersion=6 in its .OMV (this one has 5)."},
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nworldCells=512\r\n",
         "This 512-cell track's .OMV names no terrainHeightMap; a 512-cell world needs one, so it cannot be "
         "opened."},
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nworldCells=512\r\nterrainHeightMap=DATA\\NONE.RAW\r\n",
         "The grid file HILLS.CLR is 131072 bytes; a 512-cell world needs exactly 524288."},
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nterrainHeightMap=DATA\\NONE.RAW\r\n",
         "This track's height map DATA\\NONE.RAW cannot be used: the pod has no entry by that name."},
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nterrainHeightMap=DATA\\SHORT.RAW\r\n",
         "This track's height map DATA\\SHORT.RAW cannot be used: RAW size 16 bytes is not 131072 (256x256) or "
         "2097152 (1024x1024) 16-bit samples."},
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nterrainHeightMap=DATA\\EMPTY.RAW\r\n",
         "This track's height map DATA\\EMPTY.RAW cannot be used: it could not be read."},
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nterrainHeightMap=DATA\\BAD.PNG\r\n",
         "This track's height map DATA\\BAD.PNG cannot be used: not a PNG file."},
        // The decoder's reason, and one full stop.
        {"WORLD\\HILLS.SI3", "formatVersion=6\r\nterrainHeightMap=DATA\\CUT.PNG\r\n",
         "This track's height map DATA\\CUT.PNG cannot be used: This image could not be decoded; the file may "
         "be damaged (a PNG chunk is cut short)."},
    };
    std::vector<uint8_t> cutPng = ReadDataFile("heights-v6-hill.png");
    // Half of the file keeps the PNG signature, so the failure comes from the decoder and its
    // reason appears in brackets in the message.
    cutPng.resize(cutPng.size() / 2);
    CTrackPOD source;
    MakeSource(source, true);
    platform::ByteWriter situation;
    source.WriteSituationFile(situation);
    platform::ByteWriter level;
    source.WriteLevelFile(level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CTrackPOD track;
        track.gameFlags = 1;
        // The items are the same for every case apart from the situation file's name and the
        // record. The .CLR and .LTE sizes, 65,536 x 2 and 65,536 x 7, suit a 256-cell world. In
        // the 512-cell case the .CLR is therefore refused before the absent height map is looked
        // for.
        const std::vector<Item> items = {{c.name, situation.Bytes()},
                                         {"LEVELS\\HILLS.LVL", level.Bytes()},
                                         {"DATA\\HILLS.OMV", Bytes(c.record)},
                                         {"DATA\\HILLS.CLR", std::vector<uint8_t>(131072, 0)},
                                         {"DATA\\HILLS.LTE", std::vector<uint8_t>(458752, 0)},
                                         {"DATA\\SHORT.RAW", std::vector<uint8_t>(16, 0)},
                                         {"DATA\\EMPTY.RAW", {}},
                                         {"DATA\\BAD.PNG", std::vector<uint8_t>(40, 7)},
                                         {"DATA\\CUT.PNG", cutPng}};
        EXPECT_FALSE(LoadItems(track, items));
        EXPECT_EQ(track.GetLoadError(), c.message);
        // A failure after a 512-cell world was set up still ends as a new 256-cell track.
        EXPECT_EQ(track.GetWorldCells(), 256);
        EXPECT_FALSE(track.IsVersion6Track());
        EXPECT_EQ(track.CountCheckpoints(), 0);
        EXPECT_EQ(track.GetPodEntryCount(), 0);
        // The record text is kept only by a successful load; left over from a refused pod, it
        // would belong to another track.
        EXPECT_FALSE(track.keptVersionRecord);
    }
}

// The flag is already set when the load begins. The result is false as after an error, but the
// load error is empty, which is how a caller tells a cancelled load from a failed one.
TEST(PodLoad, CancelEndsWithANewTrack)
{
    CTrackPOD source;
    MakeSource(source, true);
    const Kind kind{"MTM2", true, false, 256, 131072, "", 0};
    std::atomic<bool> cancel{true};
    CTrackPOD track;
    // The track is given a pointer to the flag, so the flag is declared before the track and taken
    // away again after the load.
    track.SetCancelFlag(&cancel);
    EXPECT_FALSE(LoadItems(track, TrackItems(kind, source)));
    track.SetCancelFlag(nullptr);
    EXPECT_EQ(track.CountCheckpoints(), 0);
    EXPECT_EQ(track.GetPodEntryCount(), 0);
    EXPECT_EQ(track.worldName, "ORMEL");
    EXPECT_TRUE(track.GetLoadError().empty());
}

// Four models name textures in different ways. ROCKA asks for rock.png and ROCKB for rock.raw, yet
// both end at the one ART\ROCK.RAW the pod holds. The slots are filled without gaps, so ROCK is 0
// and SHINY is 1.
TEST(PodLoad, ModelTexturesAreReadOnceInTheFormThePodHolds)
{
    CTrackPOD source;
    MakeSource(source, true);
    source.objects.Get(4)->SetModelName("ROCKA.BIN");
    AddObject(source, 5, kObjectDefault, 3000, 3000).SetModelName("ROCKB.BIN");
    AddObject(source, 6, kObjectDefault, 3100, 3000).SetModelName("HDONLY.BIN");
    AddObject(source, 7, kObjectDefault, 3200, 3000).SetModelName("ODD.BIN");
    const Kind kind{"MTM2", true, false, 256, 131072, "", 0};
    std::vector<Item> items = TrackItems(kind, source);
    items.push_back({"MODELS\\ROCKA.BIN", TriangleModel("rock.png")});
    items.push_back({"MODELS\\ROCKB.BIN", TriangleModel("rock.raw")});
    items.push_back({"MODELS\\HDONLY.BIN", TriangleModel("shiny.raw")});
    items.push_back({"MODELS\\ODD.BIN", TriangleModel("odd.raw")});
    items.push_back({"MODELS\\ROCKA.SRF", Bytes("surface")});
    items.push_back({"ART\\ROCK.RAW", std::vector<uint8_t>(64 * 64, 3)});
    // Only a PNG exists for shiny.raw. The slot still carries the .RAW name the model uses, but
    // has no pixels.
    items.push_back({"ART\\SHINY.PNG", ReadDataFile("pod-small.pod")});
    // 1,000 bytes make no square picture, since 31 x 31 is 961 and 32 x 32 is 1,024; this texture
    // gets no slot.
    items.push_back({"ART\\ODD.RAW", std::vector<uint8_t>(1000, 3)});

    CTrackPOD track;
    ASSERT_TRUE(LoadItems(track, items)) << track.GetLoadError();
    int textures = 0;
    for (long i = 0; i < CTrackPOD::kModelTextureSlots; ++i)
        textures += track.modelTextures.Get(i) ? 1 : 0;
    EXPECT_EQ(textures, 2) << "ROCK once for both models, SHINY as HD only, ODD in no slot";
    const TextureEntry* rock = track.modelTextures.Get(0);
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->GetName(), "ART\\ROCK.RAW");
    EXPECT_EQ(rock->GetWidth(), 64);
    const TextureEntry* shiny = track.modelTextures.Get(1);
    ASSERT_TRUE(shiny);
    EXPECT_EQ(shiny->GetName(), "ART\\SHINY.RAW");
    EXPECT_FALSE(shiny->HasPixels());
    // The surface mesh flag follows the pod's .SRF entries.
    const int rockA = track.FindModel("ROCKA.BIN");
    // Only ROCKA has an .SRF entry. ROCKB is the counterpart that shows the flag is set for each
    // model and not for the pod as a whole.
    const int rockB = track.FindModel("ROCKB.BIN");
    ASSERT_GE(rockA, 0);
    ASSERT_GE(rockB, 0);
    EXPECT_TRUE(track.models.Get(rockA)->HasPodSurfaceMesh());
    EXPECT_FALSE(track.models.Get(rockB)->HasPodSurfaceMesh());
}

// A model has its surface mesh in the pod when an entry's whole name, in any
// letter case, is "MODELS\" + its base name + ".SRF", an empty entry too; an
// entry in another folder or without the folder is not its mesh.
TEST(PodLoad, AModelsSurfaceMeshIsTheEntryOfItsWholeNameInAnyCase)
{
    struct Case
    {
        const char* model;
        const char* entry; // or none
        std::size_t size;
        bool mesh;
    };
    const Case cases[] = {
        {"UPPER.BIN", "MODELS\\UPPER.SRF", 7, true},
        {"LOWER.BIN", "models\\lower.srf", 7, true},
        {"Mixed.bin", "Models\\MIXED.Srf", 7, true},
        {"EMPTY.BIN", "MODELS\\EMPTY.SRF", 0, true},
        {"MY.TREE.BIN", "MODELS\\MY.TREE.SRF", 7, true},
        {"NESTED.BIN", "X\\MODELS\\NESTED.SRF", 7, false},
        {"BARE.BIN", "BARE.SRF", 7, false},
        {"OTHER.BIN", "ART\\OTHER.SRF", 7, false},
        {"NONE.BIN", nullptr, 0, false},
    };
    CTrackPOD source;
    MakeSource(source, true);
    // Slots 0 to 4 are taken by the checkpoints and the box of MakeSource.
    long slot = 5;
    for (const Case& c : cases) {
        AddObject(source, slot, kObjectDefault, 3000 + 100 * int(slot), 3000).SetModelName(c.model);
        ++slot;
    }
    const Kind kind{"MTM2", true, false, 256, 131072, "", 0};
    std::vector<Item> items = TrackItems(kind, source);
    items.push_back({"ART\\ROCK.RAW", std::vector<uint8_t>(64 * 64, 3)});
    for (const Case& c : cases) {
        // The model's entry is in capitals while the object keeps the spelling of the case. For
        // "Mixed.bin" both the load and the FindModel call below must therefore disregard letter
        // case.
        items.push_back({"MODELS\\" + UpperAscii(c.model), TriangleModel("rock.raw")});
        if (c.entry)
            items.push_back({c.entry, std::vector<uint8_t>(c.size, 1)});
    }

    CTrackPOD track;
    ASSERT_TRUE(LoadItems(track, items)) << track.GetLoadError();
    for (const Case& c : cases) {
        const int model = track.FindModel(c.model);
        ASSERT_GE(model, 0) << c.model;
        // MY.TREE.BIN shows that only the last extension is replaced: its mesh is MY.TREE.SRF, not
        // MY.SRF.
        EXPECT_EQ(track.models.Get(model)->HasPodSurfaceMesh(), c.mesh) << c.model;
    }
}

// A Top-Crush's cab comes with every frame it names that the pod holds, in
// the order it names them; a frame the pod lacks takes no slot, and a frame
// already loaded (here the base) is not loaded again.
TEST(PodLoad, EveryFrameOfATopCrushCabThePodHoldsIsLoaded)
{
    CTrackPOD source;
    MakeSource(source, true);
    // Two objects share the same base and cab. The list of names further down has each model once,
    // so the second object must find them already loaded.
    for (long slot : {5, 6}) {
        TrackObject& crush = AddObject(source, slot, kObjectTopCrush, 3000 + 100 * int(slot), 3000);
        crush.SetModelName("BASE.BIN");
        crush.SetCabModelName("CAB.BIN");
    }
    const Kind kind{"MTM2", true, false, 256, 131072, "", 0};
    std::vector<Item> items = TrackItems(kind, source);
    items.push_back({"MODELS\\BASE.BIN", TriangleModel("rock.raw")});
    // The cab names F1, BASE, F3 and F2. BASE is loaded before as the object's own model, and F3
    // is not in the pod.
    items.push_back({"MODELS\\CAB.BIN", KeyframedCabBytes({"F1.BIN", "BASE.BIN", "F3.BIN", "F2.BIN"})});
    std::vector<uint8_t> f2 = TriangleModel("rock.raw");
    f2[32] = 80;
    // F2 goes into the pod before F1. The expected order F1, F2 can thus only come from the cab's
    // list and not from the pod's directory.
    items.push_back({"MODELS\\F2.BIN", f2});
    items.push_back({"MODELS\\F1.BIN", TriangleModel("rock.raw")});
    items.push_back({"ART\\ROCK.RAW", std::vector<uint8_t>(64 * 64, 3)});

    CTrackPOD track;
    ASSERT_TRUE(LoadItems(track, items)) << track.GetLoadError();
    std::vector<std::string> names;
    // Walks every slot in order and collects the filled ones, so the comparison covers both the
    // order of loading and the absence of extra models.
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (const CTrackModel* model = track.models.Get(i)) {
            names.push_back(model->GetName());
            EXPECT_TRUE(model->GetFileData()) << model->GetName();
        }
    EXPECT_EQ(names, (std::vector<std::string>{"MODELS\\BASE.BIN", "MODELS\\CAB.BIN", "MODELS\\F1.BIN",
                                               "MODELS\\F2.BIN"}));
    const int f2Slot = track.FindModel("F2.BIN");
    ASSERT_GE(f2Slot, 0);
    EXPECT_EQ(platform::BlobBytes(track.models.Get(f2Slot)->GetFileData()).size(), f2.size());
    // F3 is passed over without being counted as dropped.
    EXPECT_EQ(track.loadCounters.droppedModelRefs, 0);
}

// One changed or missing piece of an otherwise sound pod: the track loads
// what is sound, and a load warning names what is missing.
TEST(PodLoad, DamagedPodsLoadWhatIsSoundAndSayWhatIsMissing)
{
    using Damage = void (*)(std::vector<Item>&);
    // A case changes the items of a sound pod before they are packed. The first case changes
    // nothing and expects no warnings, which guards the others against warnings the undamaged pod
    // would bring by itself.
    struct Case
    {
        const char* what;
        bool version6;
        Damage damage;
        std::vector<std::string> warnings; // each found in one warning, in order
        int checkpoints;                   // what of the situation file was read
    };
    // These helpers are static so that the case lambdas can call them without capturing anything;
    // a lambda with captures would not convert to the plain function pointer of Damage.
    static auto find = [](std::vector<Item>& items, const std::string& name) -> Item& {
        for (Item& item : items)
            if (item.name == name)
                return item;
        // A reference has to be returned in any event, so a wrong name marks the test failed and
        // hands back the first item.
        ADD_FAILURE() << "no item " << name;
        return items.front();
    };
    static auto remove = [](std::vector<Item>& items, const std::string& name) {
        std::erase_if(items, [&](const Item& item) { return item.name == name; });
    };
    static auto edit = [](std::vector<Item>& items, const std::string& name, const std::string& from,
                          const std::string& to) {
        // Replaces the first occurrence only. The new text may be longer or shorter, because the
        // pod is built from the items afterwards and its sizes and offsets follow.
        Item& item = find(items, name);
        std::string text(item.data.begin(), item.data.end());
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        item.data = Bytes(text);
    };
    const Case cases[] = {
        {"sound pod", false, [](std::vector<Item>&) {}, {}, 4},
        {"level file missing",
         false,
         [](std::vector<Item>& items) { remove(items, "LEVELS\\HILLS.LVL"); },
         {"The situation file names the level file \"HILLS.LVL\" on its first line, which is not in the pod "
          "(or is empty), so this track has no terrain, textures, palette or lighting from it."},
         4},
        {"one byte of a header label changed",
         false,
         [](std::vector<Item>& items) {
             edit(items, "WORLD\\HILLS.SIT", "Race Track Locale", "Race Track Locals");
         },
         {"The situation file has \"Race Track Locals\" where \"Race Track Locale\" belongs, so its reading "
          "stopped there: the trucks, objects, courses and backdrop after that line were not loaded."},
         0},
        {"situation file cut inside its header",
         false,
         [](std::vector<Item>& items) {
             // Keeps everything before the word "viewmode". The reader then meets an empty line
             // where that label belongs, and no checkpoint is read because the objects come later
             // in the file.
             Item& item = find(items, "WORLD\\HILLS.SIT");
             const std::string text(item.data.begin(), item.data.end());
             item.data = Bytes(text.substr(0, text.find("viewmode")));
         },
         {"The situation file has an empty line where \"viewmode,spotd,spotp,spoth,zoom\" belongs"},
         0},
        {"classic height file missing",
         false,
         [](std::vector<Item>& items) { remove(items, "DATA\\HILLS.RAW"); },
         {"This track's height file DATA\\HILLS.RAW is not in the pod, so its terrain is flat."},
         4},
        // Names from the level file show the bytes that are no text by their codes.
        {"classic height file named with a byte outside ASCII",
         false,
         [](std::vector<Item>& items) { edit(items, "LEVELS\\HILLS.LVL", "hills.raw", "hills.r\xA0w"); },
         {"This track's height file DATA\\HILLS.R\\xA0W is not in the pod, so its terrain is flat."},
         4},
        {"tile map named with a byte outside ASCII, cut short",
         false,
         [](std::vector<Item>& items) {
             Item& map = find(items, "DATA\\HILLS.CLR");
             // The entry and the level file's mention of it are changed together. The map is
             // therefore found and only its length is wrong, and the warning shows the byte as
             // \x7F.
             map.name = "DATA\\HILLS\x7F.CLR";
             map.data.resize(1000);
             edit(items, "LEVELS\\HILLS.LVL", "hills.clr", "hills\x7F.clr");
         },
         {"The tile map HILLS\\x7F.CLR is 1,000 bytes; the world needs 131,072."},
         4},
        {"height step missing",
         true,
         [](std::vector<Item>& items) { edit(items, "DATA\\HILLS.OMV", "terrainHeightStep=64\r\n", ""); },
         {"This track's .OMV names the height map DATA\\HILLSH.RAW but has no terrainHeightStep, so the "
          "heights were read with the step 128 and may be wrong."},
         4},
        {"height base missing",
         true,
         [](std::vector<Item>& items) { edit(items, "DATA\\HILLS.OMV", "terrainHeightBase=10\r\n", ""); },
         {"This track's .OMV names the height map DATA\\HILLSH.RAW but has no terrainHeightBase, so the "
          "heights were read with the base 0 and may be wrong."},
         4},
        {"texture palette cut short",
         false,
         [](std::vector<Item>& items) {
             // A palette is 256 colours of three bytes, 768 in all. The model texture case below
             // has 767, one byte short, to show that the limit is exact.
             items.push_back({"ART\\GRASS.ACT", std::vector<uint8_t>(100, 7)});
         },
         {"The palette \"ART\\GRASS.ACT\" in the pod holds 100 of the 768 bytes of a palette, so "
          "\"ART\\GRASS.RAW\" was read with the built-in palette and its colours may be wrong."},
         4},
        {"model texture palette cut short",
         false,
         [](std::vector<Item>& items) {
             items.push_back({"MODELS\\ROCK.BIN", TriangleModel("rock.raw")});
             items.push_back({"ART\\ROCK.RAW", std::vector<uint8_t>(64 * 64, 3)});
             items.push_back({"ART\\ROCK.ACT", std::vector<uint8_t>(767, 3)});
         },
         {"The palette \"ART\\ROCK.ACT\" in the pod holds 767 of the 768 bytes of a palette, so "
          "\"ART\\ROCK.RAW\" was read with the built-in palette"},
         4},
        {"vegetation trees outside the file",
         false,
         [](std::vector<Item>& items) {
             items.push_back({"WORLD\\HILLS.VEG", ReadDataFile("vegetation-trees-outside.veg")});
         },
         {"Trees and grass (WORLD\\HILLS.VEG): The planted trees lie outside the vegetation file and were "
          "not read."},
         4},
        {"vegetation grass outside the file",
         false,
         [](std::vector<Item>& items) {
             items.push_back({"WORLD\\HILLS.VEG", ReadDataFile("vegetation-grass-outside.veg")});
         },
         {"Trees and grass (WORLD\\HILLS.VEG): The planted grass lies outside the vegetation file and was "
          "not read."},
         4},
        {"vegetation that is no vegetation file",
         false,
         [](std::vector<Item>& items) {
             items.push_back({"WORLD\\HILLS.VEG", Bytes("not trees")});
         },
         {"The trees and grass in WORLD\\HILLS.VEG could not be read, so the track has none now; writing it "
          "leaves them out."},
         4},
        {"animations naming textures the track lacks",
         false,
         [](std::vector<Item>& items) {
             // Two animations are declared. The first keeps its GRASS frames and loses LAVA; the
             // second is built on NOPE, which the track does not have. One warning names both
             // missing textures.
             items.push_back(
                 {"DATA\\HILLS.ANI", Bytes("2\r\nGRASS.RAW\r\n3,16250\r\nGRASS.RAW\r\nLAVA.RAW\r\n"
                                           "GRASS.RAW\r\nNOPE.RAW\r\n1,650\r\nNOPE.RAW\r\n")});
         },
         {"The texture animations DATA\\HILLS.ANI were not taken whole: it names textures the track does not "
          "have (LAVA.RAW, NOPE.RAW), so those animations or frames were left out."},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackPOD source;
        MakeSource(source, true);
        // ROCK.BIN is in the pod in one case only. In the others the object names a model the pod
        // lacks, and no load warning is expected for that.
        source.objects.Get(4)->SetModelName("ROCK.BIN");
        const Kind kind = c.version6 ? Kind{"v6", true, true, 256, 0, "", 10}
                                     : Kind{"MTM2 8-bit", true, false, 256, 65536, "", 0};
        std::vector<Item> items = TrackItems(kind, source);
        // The classic cases look for the situation file as HILLS.SIT, so the entry is renamed
        // before the damage is applied; the other way round their lookups would fail.
        if (!c.version6)
            for (Item& item : items)
                if (item.name == "WORLD\\HILLS.SI2")
                    item.name = "WORLD\\HILLS.SIT";
        c.damage(items);
        CTrackPOD track;
        ASSERT_TRUE(LoadItems(track, items)) << track.GetLoadError();
        const std::vector<std::string>& warnings = track.GetLoadWarnings();
        EXPECT_EQ(warnings.size(), c.warnings.size()) << (warnings.empty() ? "" : warnings[0]);
        // Runs over the shorter of the two lists, so a wrong count, reported just above, does not
        // lead to reading past the end.
        for (std::size_t i = 0; i < std::min(warnings.size(), c.warnings.size()); ++i)
            EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << warnings[i];
        // All four checkpoints must come through unless the damage lies in the situation file's
        // header, which stops the reading before the objects.
        EXPECT_EQ(track.CountCheckpoints(), c.checkpoints);
    }
}

// What the damaged cases above still bring: the heights of the default
// scale, the vegetation that is sound, the animation frames that exist.
TEST(PodLoad, DamagedPiecesKeepWhatIsSound)
{
    CTrackPOD source;
    MakeSource(source, true);
    const Kind kind{"MTM2 8-bit", true, false, 256, 65536, "", 0};
    std::vector<Item> items = TrackItems(kind, source);
    items.push_back({"WORLD\\HILLS.VEG", ReadDataFile("vegetation-trees-outside.veg")});
    items.push_back({"DATA\\HILLS.ANI", Bytes("1\r\nGRASS.RAW\r\n3,16250\r\nGRASS.RAW\r\nLAVA.RAW\r\n"
                                              "GRASS.RAW\r\n")});
    CTrackPOD track;
    ASSERT_TRUE(LoadItems(track, items)) << track.GetLoadError();
    // The trees are lost, but the three clumps of grass and the species from the same file stay.
    EXPECT_TRUE(track.vegetation.trees.empty());
    EXPECT_EQ(track.vegetation.clumps.size(), 3u);
    EXPECT_FALSE(track.vegetation.species.empty());
    ASSERT_EQ(track.textureAnimations.GetCount(), 1);
    const TextureAnimation* animation = track.textureAnimations.Get(0);
    // The file's 16250 comes back as 250, a factor of 65. Of the frames GRASS, LAVA and GRASS two
    // remain, both texture 0.
    EXPECT_EQ(animation->delay, 250);
    ASSERT_EQ(animation->frameCount, 2);
    EXPECT_EQ(animation->frames[0], 0);
    EXPECT_EQ(animation->frames[1], 0);

    // A height map read without its step takes the step 128.
    const Kind v6{"v6", true, true, 256, 0, "", 10};
    std::vector<Item> tall = TrackItems(v6, source);
    for (Item& item : tall)
        if (item.name == "DATA\\HILLS.OMV") {
            std::string text(item.data.begin(), item.data.end());
            // The line is 20 characters and its CR LF two more, 22 in all; removing fewer would
            // leave a stray line end in the record.
            text.erase(text.find("terrainHeightStep=64\r\n"), 22);
            item.data = Bytes(text);
        }
    CTrackPOD scaled;
    ASSERT_TRUE(LoadItems(scaled, tall)) << scaled.GetLoadError();
    EXPECT_EQ(scaled.podHeightStep, 128);
    ASSERT_TRUE(scaled.terrain.GetHeights16());
    // Step 128 leaves the sample as it is, so cell 300 is 1280 + 300 = 1580. With the step of 64
    // that was removed it would be 1880.
    EXPECT_EQ(scaled.terrain.GetHeights16()[300], 10 * 128 + 300);
}

// The fixtures of the two damaged files, as a pod holds them.
TEST(PodLoad, DamagedFixturePodsWarn)
{
    // Each fixture is a whole pod read from disk, and the warning is compared in full, unlike the
    // beginnings used above. Other warnings may stand beside it.
    struct Case
    {
        const char* pod;
        const char* warning;
    };
    const Case cases[] = {
        {"pod-short-act.pod",
         "The palette \"ART\\GRASS.ACT\" in the pod holds 100 of the 768 bytes of a palette, "
         "so \"ART\\GRASS.RAW\" was read with the built-in palette and its colours may be wrong."},
        {"pod-vegetation-outside.pod",
         "Trees and grass (WORLD\\HILLS.VEG): The planted trees lie outside the vegetation file and were not "
         "read. The planting rules name a tree mask, but the pod holds neither ART\\HILLS_V.PNG nor "
         "ART\\HILLS_V.TGA, so the track has no tree mask. The planting rules name a grass mask, but the pod "
         "holds neither ART\\HILLS_G.PNG nor ART\\HILLS_G.TGA, so the track has no grass mask."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pod);
        PodFile file;
        file.OpenBytes(ReadDataFile(c.pod));
        CTrackPOD track;
        ASSERT_TRUE(track.LoadFromPod(file, c.pod, 0)) << track.GetLoadError();
        const std::vector<std::string>& warnings = track.GetLoadWarnings();
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), c.warning), warnings.end())
            << (warnings.empty() ? "no warnings" : warnings[0]);
    }
}

// A pod the editor wrote (tests/data/features-trimmed.pod.gz): box 2 names
// HORN.WAV as its impact sound, and the pod holds SOUND\HORN.KLP (the sound
// loops) and SOUND\HORN.WAV, and the music SOUND\PODTRIP.KLP and .WAV. Each
// case damages bytes around the sound; the load keeps the sounds that an
// object or a waterfall names (its sound switched on or off), looping when
// the pod holds their .KLP, and
// names in one warning every other .WAV sound of the pod, which the next pod
// does not hold.
TEST(PodLoad, ThePodsSoundsComeBackAsTheyLoopedAndThoseNothingNamesAreTold)
{
    namespace dp = damagedpod;
    const std::vector<uint8_t> trimmed = podtest::ReadGzDataFile("features-trimmed.pod.gz");
    // A fixed offset into the unpacked pod. The two checks after it stop the test if the data file
    // has changed, before wrong bytes are altered.
    constexpr std::size_t kHornO = 109451; // the "O" of box 2's "HORN.WAV"
    ASSERT_GT(trimmed.size(), kHornO);
    ASSERT_EQ(trimmed[kHornO], 'O');
    const std::optional<dp::EntrySpan> wfl = dp::FindEntry(trimmed, "WORLD\\PODTRIP.WFL");
    ASSERT_TRUE(wfl.has_value());
    // The one waterfall's record: its flags at 4, its sound name at 80 (empty).
    const std::optional<std::size_t> fall = dp::FindChunk(trimmed, "WORLD\\PODTRIP.WFL", "FALL");
    ASSERT_TRUE(fall.has_value());
    // The record begins eight bytes after the position found for the FALL chunk. The next two
    // checks confirm this by the known flags and the empty sound name.
    const std::size_t record = *fall + 8;
    ASSERT_EQ(trimmed[record + 4], kWaterfallFileFlags);
    ASSERT_EQ(trimmed[record + 80], 0);

    using Damage = std::function<void(std::vector<uint8_t>&)>;
    // Overwrites the name in the pod's directory and leaves the entry's bytes alone. Both names
    // must be equally long, so nothing else in the pod moves. Capturing by value keeps the strings
    // alive after rename has returned.
    auto rename = [](const std::string& from, const std::string& to) -> Damage {
        return [=](std::vector<uint8_t>& pod) {
            const std::optional<dp::EntrySpan> entry = dp::FindEntry(pod, from);
            ASSERT_TRUE(entry.has_value()) << from;
            ASSERT_EQ(from.size(), to.size());
            std::copy(to.begin(), to.end(), pod.begin() + static_cast<std::ptrdiff_t>(entry->directory));
        };
    };
    // Changes text inside an entry's data, again with equal lengths so that no offset or size has
    // to be corrected.
    auto replace = [](const std::string& entryName, const std::string& from,
                      const std::string& to) -> Damage {
        return [=](std::vector<uint8_t>& pod) {
            const std::optional<std::size_t> at = dp::FindInEntry(pod, entryName, from);
            ASSERT_TRUE(at.has_value()) << from;
            ASSERT_EQ(from.size(), to.size());
            std::copy(to.begin(), to.end(), pod.begin() + static_cast<std::ptrdiff_t>(*at));
        };
    };
    const Damage hxrn = [](std::vector<uint8_t>& pod) { pod[kHornO] = 'X'; };
    // Writes the four letters without an extension into the empty name field; the sound it has to
    // match is SOUND\HORN.WAV.
    const Damage fallNamesHorn = [=](std::vector<uint8_t>& pod) {
        std::copy_n("HORN", 4, pod.begin() + static_cast<std::ptrdiff_t>(record + 80));
    };
    // Clears the sound bit and keeps the other flags. Such a waterfall still names its sound, so
    // the sound must still be loaded.
    const Damage fallSoundOff = [=](std::vector<uint8_t>& pod) { pod[record + 4] &= ~kWaterfallSound; };
    const std::string situation = "WORLD\\PODTRIP.SI2";
    const char* const kOne =
        "The pod holds the sound SOUND\\HORN.WAV, which no object or waterfall names; it "
        "was not loaded and will not be written again.";

    // Damages are applied in the order listed to a fresh copy of the pod. A flag word of 1 means
    // the sound loops, 0 that it was loaded without its .KLP, and -1 that it was not loaded.
    struct Case
    {
        const char* what;
        std::vector<Damage> damage;
        const char* warning; // the sounds' warning, or none
        int hornFlags;       // the flag word of SOUND\HORN.WAV read back; -1 none
    };
    const Case cases[] = {
        {"the pod as written", {}, nullptr, 1},
        {"HORN.WAV damaged to HXRN.WAV", {hxrn}, kOne, -1},
        {"the pod's HORN.KLP gone", {rename("SOUND\\HORN.KLP", "SOUND\\HORN.KLX")}, nullptr, 0},
        {"another object still names it",
         {hxrn, replace(situation, "entries\r\nNULL.WAV", "entries\r\nHORN.WAV")},
         nullptr,
         1},
        {"the waterfall names it", {hxrn, fallNamesHorn}, nullptr, 1},
        {"the waterfall names it with its sound off", {hxrn, fallNamesHorn, fallSoundOff}, nullptr, 1},
        {"a .KLP left without its sound", {hxrn, rename("SOUND\\HORN.KLP", "SOUND\\HXRN.KLP")}, kOne, -1},
        {"a damaged byte in the sound's entry name",
         {rename("SOUND\\HORN.WAV", "SOUND\\H\xA0RN.WAV")},
         "The pod holds the sound SOUND\\H\\xA0RN.WAV, which no object or waterfall names; it was not loaded "
         "and will not be written again.",
         -1},
        {"the music the level file names damaged",
         {replace("LEVELS\\PODTRIP.LVL", "podtrip.wav", "podtrix.wav")},
         "The pod holds the sound SOUND\\PODTRIP.WAV, which no object or waterfall names; it was not loaded "
         "and will not be written again.",
         1},
        {"the music and HORN.WAV",
         {hxrn, replace("LEVELS\\PODTRIP.LVL", "podtrip.wav", "podtrix.wav")},
         "The pod holds the sounds SOUND\\HORN.WAV and SOUND\\PODTRIP.WAV, which no object or waterfall "
         "names; they were not loaded and will not be written again.",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pod = trimmed;
        for (const Damage& damage : c.damage)
            damage(pod);
        CTrackPOD track;
        ASSERT_TRUE(dp::LoadPod(pod, track)) << track.GetLoadError();
        // The prefix fits both the singular and the plural wording. Other warnings are left out,
        // and the comparison demands exactly one such warning or none.
        std::vector<std::string> told;
        for (const std::string& warning : track.GetLoadWarnings())
            if (warning.starts_with("The pod holds the sound"))
                told.push_back(warning);
        EXPECT_EQ(told, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        const int slot = track.FindSound("SOUND\\HORN.WAV");
        // Counting the slots as well shows that music no longer named by the level file does not
        // slip in as an ordinary sound.
        EXPECT_EQ(track.sounds.CountFilled(), c.hornFlags < 0 ? 0u : 1u);
        EXPECT_EQ(slot < 0 ? -1 : int(track.sounds.Get(slot)->flags), c.hornFlags);

        // The next pod holds what the track kept: the sound, and before a
        // looping one its .KLP.
        std::vector<LoadNotice> notices;
        // Writing the loaded track again closes the circle: a sound that was not loaded must be
        // absent from the new pod, and a .KLP may appear only for a looping sound.
        const std::vector<uint8_t> next = dp::WrittenPod(track, &notices);
        ASSERT_FALSE(next.empty());
        const std::optional<dp::EntrySpan> wav = dp::FindEntry(next, "SOUND\\HORN.WAV");
        const std::optional<dp::EntrySpan> klp = dp::FindEntry(next, "SOUND\\HORN.KLP");
        EXPECT_EQ(wav.has_value(), c.hornFlags >= 0);
        EXPECT_EQ(klp.has_value(), c.hornFlags == 1);
        if (wav) {
            EXPECT_EQ(std::string(next.begin() + std::ptrdiff_t(wav->offset),
                                  next.begin() + std::ptrdiff_t(wav->offset + wav->size)),
                      "RIFFhorn");
        }
        if (klp) {
            // Neighbouring directory entries lie 40 bytes apart, so the equality means that no
            // entry stands between the two.
            EXPECT_EQ(klp->directory + 40, wav->directory) << "the .KLP comes just before its sound";
            EXPECT_EQ(std::string(next.begin() + std::ptrdiff_t(klp->offset),
                                  next.begin() + std::ptrdiff_t(klp->offset + klp->size)),
                      "1 0 0\r\n");
        }
    }
}

// Sounds of a pod the editor wrote that nothing names: the first eight are
// named, the rest counted.
TEST(PodLoad, ManySoundsNothingNamesAreToldInOneBoundedWarning)
{
    namespace dp = damagedpod;
    CTrackPOD source;
    dp::Furnish(source);
    // Uses slots 1 to 11 and leaves slot 0 as Furnish set it. The eleven names make eight listed
    // and three counted. They are told in slot order; sorted by name, S10 would come right after
    // S1.
    for (long i = 1; i <= 11; ++i) {
        auto sound = std::make_unique<SoundEntry>();
        sound->SetName("SOUND\\S" + std::to_string(i) + ".WAV");
        sound->SetData(platform::MakeBlob(Bytes("RIFF")));
        source.sounds.Set(i, std::move(sound));
    }
    CTrackPOD track;
    // The writer stores the sounds although nothing names them, and it is the load of that pod
    // that leaves them out and tells of them.
    ASSERT_TRUE(dp::LoadPod(dp::WrittenPod(source), track)) << track.GetLoadError();
    const std::vector<std::string>& warnings = track.GetLoadWarnings();
    EXPECT_NE(
        std::find(warnings.begin(), warnings.end(),
                  "The pod holds the sounds SOUND\\S1.WAV, SOUND\\S2.WAV, SOUND\\S3.WAV, SOUND\\S4.WAV, "
                  "SOUND\\S5.WAV, SOUND\\S6.WAV, SOUND\\S7.WAV, SOUND\\S8.WAV and 3 more, which no object "
                  "or waterfall names; they were not loaded and will not be written again."),
        warnings.end())
        << ::testing::PrintToString(warnings);
    // The sign's HORN.WAV is kept.
    EXPECT_EQ(track.sounds.CountFilled(), 1u);
    EXPECT_GE(track.FindSound("SOUND\\HORN.WAV"), 0);
}

} // namespace
