/*
 * Exercises the editing operations of a track and the free helpers behind them, mostly on a fresh
 * CTrackPOD. Many setters also change related state, and the tests check those effects: the track
 * name can feed the world name, the bitmap names start from the world name, and race type and race
 * rules restrict each other. Because of this the order of calls inside a test matters, as later
 * checks build on what earlier calls left behind. Refused input is checked by its result or by the
 * state staying as it was.
 */
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>

TEST(TrackPODOperations, WorldNamesKeepLettersAndDigits)
{
    EXPECT_EQ(MakeWorldName("Big Hill #2 - Night"), "BIGHILL2NIGHT");
    EXPECT_EQ(MakeWorldName("abcdefghijklmnopqrstuvwxy"), "ABCDEFGHIJKLMNOPQR"); // 18 kept
    EXPECT_EQ(MakeWorldName("--"), "");
    EXPECT_EQ(MakeWorldName("abcdef", 4), "ABC"); // size - 1

    CTrackPOD track;
    // Nothing is left of this name after filtering, so it is refused, and both the old name and
    // the automatic flag stay.
    EXPECT_FALSE(track.SetWorldName("--"));
    EXPECT_EQ(track.worldName, "ORMEL");
    EXPECT_TRUE(track.worldNameAuto);

    // While the flag is set, the world name follows the track name. Setting a world name directly
    // clears the flag, so the later rename to "other" leaves MYWORLD alone.
    track.SetTrackName("dusty bowl");
    EXPECT_EQ(track.worldName, "DUSTYBOWL");
    EXPECT_TRUE(track.SetWorldName("My World"));
    EXPECT_EQ(track.worldName, "MYWORLD");
    EXPECT_FALSE(track.worldNameAuto);
    track.SetTrackName("other");
    EXPECT_EQ(track.worldName, "MYWORLD");
    // The flag comes out false while the two names differ, and true once the world name has been
    // made from the track name again.
    track.UpdateWorldNameAutoFlag();
    EXPECT_FALSE(track.worldNameAuto);
    track.SetWorldNameFromTrackName();
    EXPECT_EQ(track.worldName, "OTHER");
    track.UpdateWorldNameAutoFlag();
    EXPECT_TRUE(track.worldNameAuto);
}

TEST(TrackPODOperations, BitmapNamesDeriveFromTheWorldName)
{
    CTrackPOD track;
    EXPECT_EQ(track.GetBrowseBitmapName(), "ORMELS.BMP");
    EXPECT_EQ(track.GetIconBitmapName(), "ORMELL.BMP");
    // The photo name is made from the browse bitmap's name by turning the final S or T into M, so
    // ORMELS gives ORMELM.
    EXPECT_EQ(track.GetInfoPhotoName(), "ORMELM.BMP");
    track.browseBitmapName = "PICTURE.BMP"; // no S or T before the extension
    EXPECT_EQ(track.GetInfoPhotoName(), "");
    track.browseBitmapName = "HILLT.BMP";
    EXPECT_EQ(track.GetInfoPhotoName(), "HILLM.BMP");

    EXPECT_EQ(track.GetHDArtName(0), "");
    track.SetHDArt(0, platform::MakeBlob(std::vector<uint8_t>{1}), "png");
    EXPECT_EQ(track.hdArt[0].tag, ".PNG");
    // The art takes the browse bitmap's name and swaps in its own extension, so it follows the
    // HILLT name set above.
    EXPECT_EQ(track.GetHDArtName(0), "HILLT.PNG");
    track.SetHDArt(3, platform::MakeBlob(std::vector<uint8_t>{1}), "png"); // ignored
    EXPECT_EQ(MakeExtTag(".tga"), ".TGA");
    EXPECT_EQ(MakeExtTag(""), "");
    // The dot and six letters take 7 of the 8 bytes.
    EXPECT_EQ(MakeExtTag("abcdefghij"), ".ABCDEF"); // 8-byte field
}

TEST(TrackPODOperations, TaggedBlobSettersClearTheFromPodFlag)
{
    CTrackPOD track;
    track.terrainMask.fromPod = true;
    track.SetTerrainMask(platform::MakeBlob(std::vector<uint8_t>{1, 2}), "tga");
    EXPECT_FALSE(track.terrainMask.fromPod);
    EXPECT_EQ(track.terrainMask.tag, ".TGA");
    // Without data the tag is emptied too, even though an extension is passed.
    track.SetTerrainMask(nullptr, "tga");
    EXPECT_EQ(track.terrainMask.tag, "");

    std::vector<uint8_t> fog(32768, 7);
    EXPECT_TRUE(track.SetFogMap(fog));
    EXPECT_EQ(platform::BlobSize(track.fogMap), 32768u);
    // A map of the wrong size is refused, while an empty one is accepted and removes the map.
    EXPECT_FALSE(track.SetFogMap(std::span<const uint8_t>(fog).first(100)));
    EXPECT_TRUE(track.SetFogMap({}));
    EXPECT_EQ(track.fogMap, nullptr);
}

TEST(TrackPODOperations, WaterLevelIsClampedToTheTrackKind)
{
    CTrackPOD track;
    // The level is kept as a quotient and remainder by 4. Here the limit is 255 * 4 = 1020, so
    // 5000 ends there, while 7 is stored as 1 and 3.
    track.SetWaterLevel(5000);
    EXPECT_EQ(track.waterLevel, 255);
    EXPECT_EQ(track.waterLevelRemainder, 0);
    EXPECT_EQ(track.GetWaterLevel(), 1020);
    track.SetWaterLevel(-3);
    EXPECT_EQ(track.GetWaterLevel(), 0);
    track.SetWaterLevel(7);
    EXPECT_EQ(track.waterLevel, 1);
    EXPECT_EQ(track.waterLevelRemainder, 3);

    EXPECT_EQ(track.GetMaxLakeHeight(), 1023);
    // The version 6 flag lifts the water limit from 1020 to 1023, the value lakes already had.
    track.version6 = true;
    EXPECT_EQ(track.GetMaxWaterLevel(), 1023);
    track.terrain.SetMaxHeight(0x100000);
    EXPECT_EQ(track.GetMaxWaterLevel(), 16384);
    EXPECT_EQ(track.GetMaxLakeHeight(), 16384);
}

TEST(TrackPODOperations, LeadInLanesMoveBetweenCourses)
{
    CTrackPOD track;
    EXPECT_FALSE(track.HasLeadIns());
    EXPECT_EQ(track.SetLeadInLane(2, 0), 1);
    EXPECT_TRUE(track.HasLeadIns());
    // A lane belongs to one course at a time. Giving lane 0 to course 3 takes it from course 2, so
    // two courses change and the result is 2.
    EXPECT_EQ(track.SetLeadInLane(3, 0), 2);
    EXPECT_EQ(track.GetLeadInLane(2), -1);
    EXPECT_EQ(track.GetLeadInLane(3), 0);
    // Course 1 and lane 2 are refused with 0. The last HasLeadIns confirms that neither call left
    // a lane behind.
    EXPECT_EQ(track.SetLeadInLane(1, 0), 0);
    EXPECT_EQ(track.SetLeadInLane(4, 2), 0);
    EXPECT_EQ(track.SetLeadInLane(3, -1), 1);
    EXPECT_FALSE(track.HasLeadIns());
    EXPECT_EQ(track.GetLeadInLane(7), -1);
}

TEST(TrackPODOperations, RaceRulesFollowTheRaceType)
{
    CTrackPOD track;
    track.SetRaceType(kRaceDrag);
    track.SetRaceRules(kRaceRulesRace, 1);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesNone); // refused on a drag

    // Rules can change the race type: parallel rules turn the drag into a circuit and force the
    // flag to 0, and drag rules turn it back and store 5 as 1.
    track.SetRaceRules(kRaceRulesParallel, 1);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesParallel);
    EXPECT_EQ(track.raceRulesFlag, 0);
    EXPECT_EQ(track.raceType, kRaceCircuit);
    track.SetRaceRules(kRaceRulesDrag, 5);
    EXPECT_EQ(track.raceRulesFlag, 1);
    EXPECT_EQ(track.raceType, kRaceDrag);
    track.SetRaceType(9); // not stored
    EXPECT_EQ(track.raceType, kRaceDrag);
}

TEST(TrackPODOperations, LeavingRaceRulesRenumbersTheCheckpoints)
{
    CTrackPOD track;
    track.SetRaceType(kRaceCircuit);
    track.SetRaceRules(kRaceRulesRace, 0);
    // Checkpoints in slots 2, 5, 9 with numbers 7, 3, 7 and a per-lane split.
    const int slots[] = {2, 5, 9};
    const int numbers[] = {7, 3, 7};
    for (int i = 0; i < 3; ++i) {
        auto cp = std::make_unique<TrackObject>();
        cp->type = kObjectCheckpoint;
        cp->checkpointNumber = numbers[i];
        cp->checkpointSplit = 2;
        cp->lane = 1;
        cp->x = 1000 + i; // identifies the object
        track.objects.Set(slots[i], std::move(cp));
    }
    // Race rules cannot stay on a drag, so changing the type drops them, sets the flag to 1 and
    // tidies the checkpoints.
    track.SetRaceType(kRaceDrag);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesNone);
    EXPECT_EQ(track.raceRulesFlag, 1);
    // Sorted by number (stable): the 3 first, then the two 7s in slot order.
    EXPECT_EQ(track.objects.Get(2)->x, 1001);
    EXPECT_EQ(track.objects.Get(5)->x, 1000);
    EXPECT_EQ(track.objects.Get(9)->x, 1002);
    // The objects move among the same three slots and are then numbered 0, 1, 2, which removes the
    // duplicate 7. Split and lane go back to 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(track.objects.Get(slots[i])->checkpointNumber, i);
        EXPECT_EQ(track.objects.Get(slots[i])->checkpointSplit, 0);
        EXPECT_EQ(track.objects.Get(slots[i])->lane, 0);
    }
}

TEST(TrackPODOperations, PatternSizes)
{
    // Sides of 1, 48 and 6 fail, while 2 and 32 pass. Powers of two repeat evenly across a world
    // 256 cells wide.
    EXPECT_FALSE(IsValidPatternSize(1, 4));
    EXPECT_FALSE(IsValidPatternSize(48, 4));
    EXPECT_FALSE(IsValidPatternSize(6, 8));
    EXPECT_TRUE(IsValidPatternSize(2, 32));
}

TEST(TrackPODOperations, ApplyingAPatternRepaintsOnlyCellsThatStillShowTheOldOne)
{
    CTrackPOD track;
    std::vector<TileChange> changes;
    const std::vector<uint16_t> first{1, 2, 3, 4};
    ASSERT_TRUE(track.ApplyGroundPattern("first", 2, 2, first, changes));
    EXPECT_EQ(changes.size(), 256u * 256u); // every empty cell took the pattern
    uint16_t* tiles = track.terrain.GetTileMap();
    EXPECT_EQ(tiles[0], 1);
    // Index 257 is column 1 of row 1, which takes the pattern's fourth tile.
    EXPECT_EQ(tiles[257], 4);
    tiles[0] = 99; // painted since

    const std::vector<uint16_t> second{5, 2, 7, 8};
    ASSERT_TRUE(track.ApplyGroundPattern("second", 2, 2, second, changes));
    EXPECT_EQ(tiles[0], 99);  // kept
    EXPECT_EQ(tiles[1], 2);   // the same in both patterns: unchanged, not listed
    EXPECT_EQ(tiles[256], 7); // repainted
    // The list is filled afresh by the second call. Cell 0 was painted over and cell 1 does not
    // change, so the first entry is column 2, row 0, going from 1 to 5.
    EXPECT_EQ(changes.front(), (TileChange{2, 0, 1, 5}));
    EXPECT_EQ(track.groundPattern.name, "second");

    EXPECT_FALSE(track.ApplyGroundPattern("bad", 3, 2, second, changes));
    EXPECT_EQ(track.groundPattern.width, 2);
    // Cell coordinates wrap by the pattern's size, so (3, 3) reads (1, 1). The refused 3-wide
    // pattern left the second one in place.
    EXPECT_EQ(track.GetGroundPatternCell(3, 3), 8);
}

TEST(TrackPODOperations, LookupsUseTheSharedNameRule)
{
    CTrackPOD track;
    auto model = std::make_unique<CTrackModel>();
    model->Reset("MODELS\\TREE.BIN");
    track.models.Set(4, std::move(model));
    // Case and folder are ignored in the comparison, but the file name must match to its end, so
    // TREE.BI finds nothing.
    EXPECT_EQ(track.FindModel("tree.bin"), 4);
    EXPECT_EQ(track.FindModel("X\\TREE.BIN"), 4);
    EXPECT_EQ(track.FindModel("TREE.BI"), -1);
    auto sound = std::make_unique<SoundEntry>();
    sound->SetName("SOUND\\BOOM.WAV");
    track.sounds.Set(1, std::move(sound));
    EXPECT_EQ(track.FindSound("boom.wav"), 1);
}

TEST(TrackPODOperations, HeightsFit16BitLooksAtTerrainAndBoxes)
{
    CTrackPOD track;
    EXPECT_TRUE(track.HeightsFit16Bit());
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    track.terrain.GetHeights16()[3] = 0x10000;
    EXPECT_FALSE(track.HeightsFit16Bit());
    // 0xFFFF is the largest height that fits. Putting it back makes the box the sole reason for
    // the next failure.
    track.terrain.GetHeights16()[3] = 0xFFFF;
    auto box = std::make_unique<GroundBox>();
    box->lowHeight = -1; // compared as unsigned
    track.groundBoxes.Set(0, std::move(box));
    EXPECT_FALSE(track.HeightsFit16Bit());

    // The Full Map's points, a negative one or one too high anywhere.
    CTrackPOD fine;
    ASSERT_TRUE(fine.terrain.SetMode(kTerrainFullMap));
    const std::size_t count = 256 * 256 * 16;
    EXPECT_TRUE(fine.HeightsFit16Bit());
    // The first, the last and one inner point are tried in turn, and each is restored so that the
    // next failure comes from its own value.
    for (const auto& [at, value] : {std::pair<std::size_t, int32_t>{0, -1}, {count - 1, 0x10000}, {4097, -70000}}) {
        const int32_t kept = fine.terrain.GetFullMapHeights()[at];
        fine.terrain.GetFullMapHeights()[at] = value;
        EXPECT_FALSE(fine.HeightsFit16Bit()) << at;
        fine.terrain.GetFullMapHeights()[at] = kept;
    }
    fine.terrain.GetFullMapHeights()[count - 1] = 0xFFFF;
    EXPECT_TRUE(fine.HeightsFit16Bit());
}
