// The track's components as the Track Components dialog edits them: read from
// a track, written back only where they differ, and the Statistics counts.

#include "track/TrackComponents.h"

#include "track/TerrainEditTestSupport.h"
#include "track/TrackStatistics.h"

#include <gtest/gtest.h>

namespace {

// Snapshots the whole track through its binary writer, so a test can compare two states byte for
// byte without listing fields. A failed save is only an EXPECT: the test is marked failed, but the
// vector is still returned and the caller goes on.
std::vector<uint8_t> ProjectBytes(CTrackPOD& track)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(track.SaveBinaryToBytes(bytes));
    return bytes;
}

// Puts one object of the given type into a slot, which takes ownership of it. Slots need not be
// consecutive, and x grows by 64 per slot (slot 1 gives 704), so objects in different slots don't
// share a position.
void AddObject(CTrackPOD& track, long slot, int type, int split = 0)
{
    auto object = std::make_unique<TrackObject>();
    object->type = type;
    object->x = 640 + 64 * int(slot);
    object->z = 640;
    object->checkpointSplit = split;
    // Any nonzero split lands on lane 1, including split 2, which the race rules test relies on as
    // its irregular input.
    object->lane = split ? 1 : 0;
    track.objects.Set(slot, std::move(object));
}

} // namespace

TEST(RaceChoice, TrackRaceTypeAndRulesGiveTheDialogsChoice)
{
    struct Case
    {
        int type, mode, flag;
        RaceChoiceState expected;
    };
    // The rules can outrank the race type: a circuit under parallel rules reads as the parallel
    // choice. The flag shows only under drag rules, inverted: flag 0 sets the third member and
    // flag 1 clears it. The parallel and rally rows also carry flag 0, yet that member stays
    // false.
    const Case cases[] = {
        {kRaceCircuit, kRaceRulesNone, 1, {kChoiceCircuit, false, false, false}},
        {kRaceRally, kRaceRulesNone, 1, {kChoiceRally, false, false, false}},
        {kRaceRumble, kRaceRulesNone, 1, {kChoiceRumble, false, false, false}},
        {kRaceDrag, kRaceRulesNone, 1, {kChoiceDrag, false, false, false}},
        {kRaceCircuit, kRaceRulesParallel, 0, {kChoiceParallel, false, false, false}},
        {kRaceDrag, kRaceRulesDrag, 1, {kChoiceDrag, true, false, false}},
        {kRaceDrag, kRaceRulesDrag, 0, {kChoiceDrag, true, true, false}},
        {kRaceRally, kRaceRulesRace, 0, {kChoiceRally, false, false, true}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed type and mode tell
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(RaceChoiceFromTrack(c.type, c.mode, c.flag), c.expected) << c.type << " " << c.mode;
}

TEST(RaceChoice, TheDialogsChoiceGivesTheTrackRaceTypeAndRules)
{
    struct Case
    {
        RaceChoiceState state;
        RaceSettings expected;
    };
    // Not a plain mirror of the table above. An empty race type means the choice dictates none, as
    // with parallel or drag rules. Options that don't fit are dropped: rumble ignores the last
    // member, and drag without its second member ignores the third, so the flag stays 1.
    const Case cases[] = {
        {{kChoiceCircuit, false, false, false}, {kRaceCircuit, kRaceRulesNone, 1}},
        {{kChoiceCircuit, false, false, true}, {kRaceCircuit, kRaceRulesRace, 1}},
        {{kChoiceRally, false, false, true}, {kRaceRally, kRaceRulesRace, 1}},
        {{kChoiceRumble, false, false, true}, {kRaceRumble, kRaceRulesNone, 1}},
        {{kChoiceDrag, true, true, false}, {std::nullopt, kRaceRulesDrag, 0}},
        {{kChoiceDrag, true, false, false}, {std::nullopt, kRaceRulesDrag, 1}},
        {{kChoiceDrag, false, true, false}, {kRaceDrag, kRaceRulesNone, 1}},
        {{kChoiceParallel, false, false, false}, {std::nullopt, kRaceRulesParallel, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceSettingsFromChoice(c.state), c.expected) << c.state.choice;
}

TEST(TrackComponents, ReadsWhatTheDialogShows)
{
    CTrackPOD track;
    track.gameFlags = 1;
    track.SetTrackName("My Track 2");
    track.SetComment("a comment");
    track.SetRaceType(kRaceRally);
    track.SetRaceRules(kRaceRulesRace, 0);
    // The stored level is four times the number the dialog shows: 37 / 4 = 9.25.
    track.SetWaterLevel(37);
    track.soundTheme = 5;
    track.browseBitmap = platform::MakeBlob(std::vector<uint8_t>{'B', 'M'});
    // The x after the NUL must not reach the dialog's text.
    track.infoDescription = platform::MakeBlob(std::vector<uint8_t>{'H', 'i', 0, 'x'});
    track.SetWaterMask(platform::MakeBlob(std::vector<uint8_t>{1, 2}), "png");

    const TrackComponents c = ReadTrackComponents(track);
    EXPECT_EQ(c.trackName, "My Track 2");
    // The world name is derived from the track name, upper-cased and with the spaces taken out.
    EXPECT_EQ(c.worldName, "MYTRACK2");
    EXPECT_TRUE(c.worldNameFromTrackName);
    EXPECT_EQ(c.comment, "a comment");
    EXPECT_EQ(c.race, (RaceChoiceState{kChoiceRally, false, false, true}));
    EXPECT_DOUBLE_EQ(c.waterLevel, 9.25);
    // This limit is in stored units, not the dialog's; it is the value GetWaterLevel gives after
    // clamping.
    EXPECT_EQ(c.maxWaterLevel, 1020);
    EXPECT_FALSE(c.feetWater);
    EXPECT_EQ(c.soundTheme, 5);
    EXPECT_TRUE(platform::SameBlob(c.pictures[0], track.browseBitmap));
    EXPECT_EQ(c.infoDescription, "Hi"); // up to the first NUL
    // The water mask is the fourth detail map, and its tag "png" comes back upper-cased with a
    // leading dot.
    EXPECT_EQ(c.detailMaps[3].tag, ".PNG");
    EXPECT_TRUE(c.mtm2);
    EXPECT_EQ(c.gridSize, 256);
}

// Guards the round trip, where a conversion could alter data nobody edited. Water level 21 reads
// as 5.25 and goes back as floor(21 + 0.5) = 21, drag rules with flag 0 must return as flag 0, and
// the description must keep its CRLF and closing NUL.
TEST(TrackComponents, WritingTheSameValuesBackChangesNoByteOfTheProject)
{
    CTrackPOD track;
    track.gameFlags = 1;
    track.SetTrackName("Keep Me");
    track.SetRaceType(kRaceDrag);
    track.SetRaceRules(kRaceRulesDrag, 0);
    track.SetWaterLevel(21);
    track.infoDescription = platform::MakeBlob(std::vector<uint8_t>{'A', '\r', '\n', 'B', 0});
    AddObject(track, 0, kObjectCheckpoint);
    // Taken before the write, since WriteTrackComponents changes the track in place.
    const std::vector<uint8_t> before = ProjectBytes(track);

    const ComponentsWriteResult result = WriteTrackComponents(track, ReadTrackComponents(track));
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(ProjectBytes(track), before);
}

TEST(TrackComponents, EditedValuesAreWrittenBack)
{
    CTrackPOD track;
    track.gameFlags = 1;
    TrackComponents c = ReadTrackComponents(track);
    c.trackName = "Mud Pit";
    // With the automatic name off, the typed world name is used, but it is still normalized: "my
    // world 7" is stored as "MYWORLD7".
    c.worldNameFromTrackName = false;
    c.worldName = "my world 7";
    c.comment = "new label";
    c.race = {kChoiceParallel, false, false, false};
    c.waterLevel = 12.3; // floor(49.2 + 0.5) = 49 half-feet
    c.soundTheme = 9;
    c.music = platform::MakeBlob(std::vector<uint8_t>{'R', 'I', 'F', 'F'});
    // Entry 0 is the terrain normal map and not the water mask, so detailMapsChanged is set while
    // waterMaskChanged stays false.
    c.detailMaps[0] = {platform::MakeBlob(std::vector<uint8_t>{7}), ".TGA", false};
    c.infoDescription = "Line one\r\nLine two";
    c.arenaCentreX = 100;
    c.arenaSizeY = 30;

    const ComponentsWriteResult result = WriteTrackComponents(track, c);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(track.trackName, "Mud Pit");
    EXPECT_EQ(track.worldName, "MYWORLD7");
    EXPECT_FALSE(track.worldNameAuto);
    EXPECT_EQ(track.comment, "new label");
    EXPECT_EQ(track.raceRulesMode, kRaceRulesParallel);
    EXPECT_EQ(track.GetWaterLevel(), 49);
    EXPECT_TRUE(result.waterChanged);
    EXPECT_EQ(track.soundTheme, 9);
    EXPECT_TRUE(platform::SameBlob(track.music, c.music));
    EXPECT_TRUE(platform::SameBlob(track.terrainDetailNormalMap.blob, c.detailMaps[0].blob));
    EXPECT_EQ(track.terrainDetailNormalMap.tag, ".TGA");
    EXPECT_TRUE(result.detailMapsChanged);
    EXPECT_FALSE(result.waterMaskChanged);
    // Built from iterators, so the string keeps the stored NUL instead of stopping at it.
    const std::string stored(track.infoDescription->begin(), track.infoDescription->end());
    // Adding the character '\0' appends a real terminator to the expected text; adding the literal
    // "\0" would append nothing.
    EXPECT_EQ(stored, std::string("Line one\r\nLine two") + '\0');
    EXPECT_EQ(track.stadiumX, 100);
    EXPECT_EQ(track.stadiumSz, 30);
}

TEST(TrackComponents, ABlankDescriptionIsRemovedAndAWaterLevelIsClamped)
{
    CTrackPOD track;
    track.infoDescription = platform::MakeBlob(std::vector<uint8_t>{'x', 0});
    TrackComponents c = ReadTrackComponents(track);
    c.infoDescription = " \r\n\t";
    // 1000.0 would be 4000 in stored units, so it is cut to 1020.
    c.waterLevel = 1000.0;
    WriteTrackComponents(track, c);
    EXPECT_EQ(track.infoDescription, nullptr);
    EXPECT_EQ(track.GetWaterLevel(), 1020);
}

TEST(TrackComponents, RaceRulesSwitchedOnSplitAndOff)
{
    CTrackPOD track;
    AddObject(track, 0, kObjectCheckpoint, 2);
    AddObject(track, 1, kObjectCheckpoint, 1);
    TrackComponents c = ReadTrackComponents(track);
    c.race.splitCheckpoints = true;
    ComponentsWriteResult result = WriteTrackComponents(track, c);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesRace);
    // Split 2 is no split of race rules: it becomes split 1 on lane 0.
    EXPECT_EQ(track.objects.Get(0)->checkpointSplit, 1);
    EXPECT_EQ(track.objects.Get(0)->lane, 0);
    // A checkpoint that already has split 1 keeps its lane; only the irregular one is moved.
    EXPECT_EQ(track.objects.Get(1)->lane, 1);
    EXPECT_FALSE(result.raceRulesSwitchedOff);

    // Read again so that the edit starts from the rules and checkpoints the first write left
    // behind.
    c = ReadTrackComponents(track);
    c.race = {kChoiceDrag, false, false, false};
    result = WriteTrackComponents(track, c);
    EXPECT_TRUE(result.raceRulesSwitchedOff);
    EXPECT_EQ(track.raceType, kRaceDrag);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesNone);
}

TEST(TrackComponents, AWaterLevelThatWouldReachALakeIsRefused)
{
    CTrackPOD track;
    terraintest::MakeLakeTrack(track, kTerrainTraditional8);
    TrackComponents c = ReadTrackComponents(track);
    // Above the basin's walls: the lake would be drowned by the main water.
    c.waterLevel = 70.0;
    const ComponentsWriteResult result = WriteTrackComponents(track, c);
    // The lake index counts from zero, while the message counts from one: index 0 is "Lake 1". A
    // result of -1 means no lake stood in the way.
    EXPECT_EQ(result.refusedLake, 0);
    EXPECT_EQ(track.GetWaterLevel(), 0);
    EXPECT_EQ(WaterLevelRefusedText(result.refusedLake),
              "The water level was not changed: it would reach Lake 1. Delete or lower the lake first.");

    // 2.0 is stored as 8.
    c.waterLevel = 2.0; // below the ground: the lake keeps what it had
    const ComponentsWriteResult lower = WriteTrackComponents(track, c);
    EXPECT_EQ(lower.refusedLake, -1);
    EXPECT_TRUE(lower.dropTerrainUndo);
    EXPECT_EQ(track.GetWaterLevel(), 8);
}

TEST(TrackComponents, PaletteFollowsTheGame)
{
    CTrackPOD track;
    track.gameFlags = 1;
    std::vector<uint8_t> fog(32768, 0);
    fog[0] = 3;
    // The palette checks below rest on this map, so the test stops here if it is rejected. Its
    // first byte, 3, is what the dialog reads as the palette.
    ASSERT_TRUE(track.SetFogMap(fog));
    TrackComponents c = ReadTrackComponents(track);
    EXPECT_EQ(c.palette, 3);
    // The same choice leaves the palette alone.
    EXPECT_FALSE(WriteTrackComponents(track, c).paletteChanged);
    c.palette = 4;
    EXPECT_TRUE(WriteTrackComponents(track, c).paletteChanged);
    // Not an MTM2 track: the fog map goes.
    c.mtm2 = false;
    // The palette in c was already written above, so the game switch is the only edit left in this
    // write.
    const ComponentsWriteResult result = WriteTrackComponents(track, c);
    EXPECT_TRUE(result.paletteRemoved);
    EXPECT_EQ(track.fogMap, nullptr);
    EXPECT_FALSE(track.IsMTM2());
}

TEST(TrackComponents, CheckpointMessageNamesTheCountAndTheLimit)
{
    EXPECT_EQ(CheckpointsOverText(101),
              "The track has 101 checkpoints, over the 100 the game can hold. Write POD "
              "will refuse until some are removed.");
}

TEST(TrackStatistics, CountsTheTracksSlotsAndObjectTypes)
{
    CTrackPOD track;
    AddObject(track, 0, 99);
    AddObject(track, 1, 10);
    AddObject(track, 2, 13);
    AddObject(track, 3, 12);
    AddObject(track, 4, 14);
    AddObject(track, 5, 14);
    // Slots 6 to 8 stay empty, so the expected 7 proves that occupied slots are counted, not the
    // highest index plus one. The textures in slots 0 and 5 check the same.
    AddObject(track, 9, kObjectCheckpoint);
    track.terrainTextures.Set(0, std::make_unique<TextureEntry>());
    track.terrainTextures.Set(5, std::make_unique<TextureEntry>());
    track.groundBoxes.Set(3, std::make_unique<GroundBox>());

    const TrackStatistics s = CollectTrackStatistics(track);
    EXPECT_EQ(s.sceneryObjects, 7);
    EXPECT_EQ(s.ramps, 1);
    EXPECT_EQ(s.moving, 2);
    EXPECT_EQ(s.lights, 1);
    EXPECT_EQ(s.fogBoxes, 2);
    EXPECT_EQ(s.textures, 2);
    EXPECT_EQ(s.groundBoxes, 1);
    EXPECT_EQ(s.models, 0);
    EXPECT_EQ(s.sounds, 0);
    EXPECT_EQ(s.waterfallMists, 0);
    EXPECT_EQ(s.fogSlotsInUse, 2);
    EXPECT_EQ(s.fogTotalText, "/ 64");
    EXPECT_EQ(s.objectLimitText, "max 4096");
}

TEST(TrackStatistics, VersionSixTracksHoldMoreObjects)
{
    CTrackPOD track;
    // The expected limit, four times the usual 4096, depends on this call, so a failure ends the
    // test.
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    EXPECT_EQ(CollectTrackStatistics(track).objectLimitText, "max 16384");
}
