/*
 * Checks the state of a CTrackPOD in memory: the values a new track starts with, what each of the
 * two resets clears or keeps, and the small rules for error text, cell addressing, height range,
 * height scale, roads and lakes. One helper fills a track with non-default data, another checks
 * the defaults, and a third compares a fully reset track with a reference, partly through the
 * bytes both save. ResetToNewTrack keeps a handful of document settings, while ResetAll returns
 * those to their starting values too. The tests write fields and grids directly, so a derived
 * value is up to date only after the matching update or query call.
 */
#include "track/TrackPOD.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Checks what holds both for a constructed track and after either reset, which is why three places
// can share it. The document settings that ResetToNewTrack keeps, and the palette, which a reset
// fills but a new track leaves at zero, have to stay out of it. The checks are non-fatal, so one
// run reports all differing fields.
void ExpectNewTrackDefaults(const CTrackPOD& track)
{
    EXPECT_EQ(track.GetWorldCells(), 256);
    EXPECT_EQ(track.terrain.GetCells(), 256);
    EXPECT_FALSE(track.IsVersion6Track());
    EXPECT_FALSE(track.IsTall());
    EXPECT_EQ(track.worldName, "ORMEL");
    EXPECT_TRUE(track.worldNameAuto);
    EXPECT_EQ(track.trackName, "new track");
    EXPECT_EQ(track.locale, "Ormelville USA");
    EXPECT_EQ(track.skyTexture.GetName(), "ART\\EARTHSKY.RAW");
    EXPECT_EQ(track.skyTexture.GetWidth(), 64);
    EXPECT_EQ(track.skyTexture.GetHeight(), 64);
    EXPECT_FALSE(track.skyTexture.HasPixels());
    EXPECT_FALSE(track.stadiumFlag);
    EXPECT_EQ(track.stadiumX, 127);
    EXPECT_EQ(track.stadiumZ, 127);
    EXPECT_EQ(track.stadiumSx, 18);
    EXPECT_EQ(track.stadiumSz, 18);
    EXPECT_EQ(track.stadiumAnchorDx, 0);
    EXPECT_EQ(track.stadiumAnchorDz, 0);
    // The extra parentheses are needed: the preprocessor does not group by braces, so the commas
    // inside SunVector would otherwise split the macro's arguments.
    EXPECT_EQ(track.lighting.sun, (SunVector{-46333, -46333, 0}));
    EXPECT_EQ(track.lighting.ambient, 0x8000);
    EXPECT_EQ(track.lighting.second, (SunVector{32000, -46333, 0}));
    EXPECT_EQ(track.lighting.secondValue, 64000);
    EXPECT_EQ(track.lighting.lastValue, 255);
    EXPECT_EQ(track.raceType, kRaceCircuit);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesNone);
    EXPECT_EQ(track.raceRulesFlag, 1);
    EXPECT_EQ(track.waterLevel, 0);
    EXPECT_EQ(track.waterLevelRemainder, 0);
    EXPECT_EQ(track.terrain.GetMode(), kTerrainTraditional8);
    EXPECT_EQ(track.terrain.GetHeightStep(), 128);
    EXPECT_EQ(track.terrain.GetHeightBase(), 0);
    EXPECT_EQ(track.terrain.GetMaxHeight(), 0xFFFF);
    for (int lane : track.leadInLanes)
        EXPECT_EQ(lane, -1);
    EXPECT_EQ(track.terrainTextures.CountFilled(), 0u);
    EXPECT_EQ(track.modelTextures.CountFilled(), 0u);
    EXPECT_EQ(track.models.CountFilled(), 0u);
    EXPECT_EQ(track.objects.CountFilled(), 0u);
    EXPECT_EQ(track.groundBoxes.CountFilled(), 0u);
    EXPECT_EQ(track.sounds.CountFilled(), 0u);
    for (const auto& course : track.extendedCourses)
        EXPECT_EQ(course, nullptr);
    EXPECT_EQ(track.mainCourse.GetCount(), 0);
    EXPECT_EQ(track.textureAnimations.GetCount(), 0);
    EXPECT_EQ(track.backdropModel, nullptr);
    EXPECT_EQ(track.GetPodEntryCount(), 0);
    EXPECT_EQ(track.GetCylinderLines(), "");
    EXPECT_EQ(track.cylinderCount, 0);
    EXPECT_EQ(track.GetLoadError(), "");
    EXPECT_EQ(track.GetHeightsNotice(), nullptr);
    EXPECT_EQ(track.GetRaceRulesNotice(), nullptr);
    EXPECT_EQ(track.GetTerrainModeNotice(), nullptr);
    EXPECT_EQ(track.podHeightFileSize, -1);
    EXPECT_EQ(track.podHeightReadResult, 0);
    EXPECT_EQ(track.groundPattern.width, 0);
    EXPECT_EQ(track.keptVersionRecord, nullptr);
    EXPECT_EQ(track.fogMap, nullptr);
    EXPECT_EQ(track.music, nullptr);
    for (const auto& art : track.hdArt) {
        EXPECT_EQ(art.blob, nullptr);
        EXPECT_EQ(art.tag, "");
    }
    static const char* const kTrucks[] = {"powerbig.trk", "bigfoot.trk",  "grave.trk",
                                          "boogey.trk",   "wildfoot.trk", "bearfoot.trk",
                                          "snakebit.trk", "rampage.trk",  "overkill.trk"};
    // kTrucks holds nine names, so kTruckCount must not grow beyond that without a new name here,
    // or the loop reads past the array.
    for (int i = 0; i < CTrackPOD::kTruckCount; ++i) {
        EXPECT_EQ(track.trucks[i].GetFileName(), kTrucks[i]);
        EXPECT_EQ(track.trucks[i].x, 8192);
        EXPECT_EQ(track.trucks[i].z, 8192);
        EXPECT_EQ(track.trucks[i].y, 100);
    }
}

// Fills a track with a little of everything a reset must drop.
void MakeBusyTrack(CTrackPOD& track)
{
    track.version6 = true;
    track.tall = true;
    track.worldCells = 512;
    // A failed ASSERT returns only from this helper, not from the calling test, which would go on
    // with a partly filled track. The grid is enlarged to the 512 cells that worldCells was given
    // above, so the two sizes agree.
    ASSERT_TRUE(track.terrain.EnlargeTo512(512, 25600));
    track.terrain.SetMaxHeight(0x100000);
    track.terrain.SetHeightStepAndBase(8, 200);
    track.terrainTextures.Set(3, std::make_unique<TextureEntry>());
    track.objects.Set(100, std::make_unique<TrackObject>());
    track.groundBoxes.Set(0, std::make_unique<GroundBox>());
    track.sounds.Set(0, std::make_unique<SoundEntry>());
    track.extendedCourses[2] = std::make_unique<CourseList>();
    track.mainCourse.InsertSegment(0);
    track.textureAnimations.Add(3);
    track.AppendCylinderLine("cylinder 1");
    track.cylinderCount = 1;
    track.podDirectory.push_back(PodEntry{"DATA\\X.RAW", 10, 200});
    track.keptVersionRecord = std::make_unique<std::string>("formatVersion=6\r\n");
    track.SetLoadError("bad");
    track.heightsNotice = "lowered";
    track.raceRulesNotice = "rules";
    track.trackName = "Busy";
    track.worldName = "BUSY";
    // Truck 3 gets a new position as well as a new file name, so a reset that restored only one of
    // them would show.
    track.trucks[3].x = 5;
    track.trucks[3].SetFileName("other.trk");
    track.stadiumFlag = true;
    track.stadiumAnchorDx = 4;
    track.stadiumAnchorDz = -2;
    track.lighting.sun = SunVector{0, -64000, 0};
    track.waterLevel = 10;
    track.raceRulesMode = kRaceRulesRace;
    track.music = platform::MakeBlob(std::vector<uint8_t>{1, 2, 3});
    track.hdArt[1] = TaggedBlob{platform::MakeBlob(std::vector<uint8_t>{4}), ".PNG", true};
    track.leadInLanes[2] = 1;
    track.groundPattern.width = 2;
    track.groundPattern.height = 2;
    // Left alone by a reset.
    track.gameFlags = 1;
    track.omitRawFallback = true;
    track.soundTheme = 3;
    track.weatherMask = 0x1FF;
    track.heightCheckResult = 2;
    track.sourcePath = "/tmp/track.oml";
}

// Everything a full reset must make the same, whatever the track held.
void ExpectSameAfterReset(CTrackPOD& reset, CTrackPOD& reference)
{
    ExpectNewTrackDefaults(reset);
    std::vector<uint8_t> a, b;
    // Saving both tracks compares whatever reaches a project file without naming each field here.
    // The checks further down cover memory state directly, whether or not it is saved.
    ASSERT_TRUE(reset.SaveBinaryToBytes(a));
    ASSERT_TRUE(reference.SaveBinaryToBytes(b));
    // A plain EXPECT_TRUE keeps a failure to this one message; EXPECT_EQ would print contents from
    // both byte vectors.
    EXPECT_TRUE(a == b) << "the saved projects differ";
    const CTerrainGrid& g = reset.terrain;
    const CTerrainGrid& r = reference.terrain;
    // This has to be fatal: n below comes from the reference grid, and std::equal on raw pointers
    // would run past a smaller grid in the reset track.
    ASSERT_EQ(g.GetCells(), r.GetCells());
    EXPECT_EQ(g.GetMode(), r.GetMode());
    const std::size_t n = std::size_t(r.GetCells()) * r.GetCells();
    EXPECT_TRUE(std::equal(g.GetHeights8(), g.GetHeights8() + n, r.GetHeights8()));
    EXPECT_TRUE(std::equal(g.GetTileMap(), g.GetTileMap() + n, r.GetTileMap()));
    // Cell records take kCellRecordSize elements per cell, so the range is that many times longer
    // than the height and tile ranges.
    EXPECT_TRUE(std::equal(g.GetCellRecords(), g.GetCellRecords() + n * CTerrainGrid::kCellRecordSize,
                           r.GetCellRecords()));
    // Only the presence of the 16-bit grid is compared, since a null pointer in both tracks is a
    // valid match.
    EXPECT_EQ(g.GetHeights16() == nullptr, r.GetHeights16() == nullptr);
    EXPECT_EQ(g.GetFullMapHeights(), nullptr);
    EXPECT_TRUE(g.GetHeightFileName().empty());
    EXPECT_TRUE(g.IsEightBitAllowed());
    EXPECT_FALSE(g.WasEightBitRefused());
    EXPECT_TRUE(std::ranges::equal(reset.GetGroundBoxLowLayer(), reference.GetGroundBoxLowLayer()));
    EXPECT_TRUE(std::ranges::equal(reset.GetGroundBoxHighLayer(), reference.GetGroundBoxHighLayer()));
    EXPECT_EQ(reset.palette.entries, reference.palette.entries);
    EXPECT_TRUE(reset.GetLoadWarnings().empty());
    EXPECT_TRUE(reset.loadNotices.empty());
    EXPECT_FALSE(reset.HasRoads());
    // The settings a plain reset keeps for the document are a new track's.
    const CTrackPOD fresh;
    // fresh is constructed but never reset, so these checks tie ResetAll to the constructor's
    // values. Comparing with reference alone would miss a wrong value that ResetAll gives to both
    // tracks.
    EXPECT_EQ(reset.gameFlags, fresh.gameFlags);
    EXPECT_EQ(reset.omitRawFallback, fresh.omitRawFallback);
    EXPECT_EQ(reset.soundTheme, fresh.soundTheme);
    EXPECT_EQ(reset.weatherMask, fresh.weatherMask);
    EXPECT_EQ(reset.heightCheckResult, fresh.heightCheckResult);
    EXPECT_EQ(reset.sourcePath, fresh.sourcePath);
    EXPECT_EQ(reset.podHeightMapName, fresh.podHeightMapName);
}

} // namespace

TEST(TrackPOD, NewTrackHasTheDefaults)
{
    CTrackPOD track;
    ExpectNewTrackDefaults(track);
    EXPECT_EQ(track.gameFlags, 0u);
    EXPECT_FALSE(track.omitRawFallback);
    EXPECT_EQ(track.soundTheme, 14);
    EXPECT_EQ(track.weatherMask, 0xFFFFu);
    // Each layer has one element per cell, 65,536 for the 256 x 256 world.
    EXPECT_EQ(track.GetGroundBoxLowLayer().size(), 256u * 256u);
    EXPECT_EQ(track.GetGroundBoxHighLayer().size(), 256u * 256u);
    // A new palette is all zero; a reset puts the fixed entries in.
    EXPECT_EQ(track.palette.entries[255 * 4], 0);
}

TEST(TrackPOD, ResetOfABusyTallTrackGivesAClassicNewTrack)
{
    CTrackPOD track;
    MakeBusyTrack(track);
    // The reset also has to shrink the world from 512 cells a side back to 256, which the layer
    // size check below confirms.
    track.ResetToNewTrack();

    ExpectNewTrackDefaults(track);
    EXPECT_EQ(track.GetGroundBoxLowLayer().size(), 256u * 256u);
    // Palette entries are four bytes apart, so 255 * 4 is the first byte of the last entry.
    EXPECT_EQ(track.palette.entries[255 * 4], 255); // fixed entries restored
    EXPECT_EQ(track.trucks[3].GetFileName(), "boogey.trk");

    // What a reset leaves alone.
    EXPECT_EQ(track.gameFlags, 1u);
    EXPECT_TRUE(track.omitRawFallback);
    EXPECT_EQ(track.soundTheme, 3);
    EXPECT_EQ(track.weatherMask, 0x1FFu);
    EXPECT_EQ(track.heightCheckResult, 2);
    EXPECT_EQ(track.sourcePath, "/tmp/track.oml");
}

// A track reused for one file after another (as the fuzz targets reuse one)
// keeps nothing of the earlier file: fully reset, a busy track, a tall
// 512-cell one and tracks of real project files of each height mode equal a
// new track fully reset.
TEST(TrackPOD, FullResetLeavesNothingOfTheTrackBefore)
{
    // The reference must be reset as well. A track that is only constructed still has an all-zero
    // palette, so it would not equal one that went through ResetAll.
    CTrackPOD reference;
    reference.ResetAll();
    {
        SCOPED_TRACE("busy tall track");
        CTrackPOD track;
        MakeBusyTrack(track);
        // Set here and not in MakeBusyTrack, because only the full reset is checked for clearing
        // this name.
        track.podHeightMapName = "DATA\\H.PNG";
        track.ResetAll();
        ExpectSameAfterReset(track, reference);
    }
    // One track through every file, as a fuzz target takes its inputs.
    CTrackPOD track;
    for (const char* file : {"project-v24-version6.oml", "project-v17-mode3.oml", "project-v17-mode2.oml",
                             "project-v16-lakes.oml", "project-v3-scene.oml"}) {
        SCOPED_TRACE(file);
        // Each load runs on the track that the previous file used, so data left behind by one
        // format can show up after the next. A failed load ends the whole test, and the trace
        // names the file.
        ASSERT_TRUE(track.LoadBinary(std::filesystem::path(ORMEL_TEST_DATA) / file));
        track.ResetAll();
        ExpectSameAfterReset(track, reference);
    }
}

TEST(TrackPOD, CylinderLinesEndInCrLf)
{
    CTrackPOD track;
    track.AppendCylinderLine("a");
    track.AppendCylinderLine("b c");
    EXPECT_EQ(track.GetCylinderLines(), "a\r\nb c\r\n");
    // The counter is a field of its own beside the text. Setting it here lets the last check prove
    // that clearing the lines also zeroes the count.
    track.cylinderCount = 2;
    track.ClearCylinderLines();
    EXPECT_EQ(track.GetCylinderLines(), "");
    EXPECT_EQ(track.cylinderCount, 0);
}

TEST(TrackPOD, LoadErrorIsCutToItsField)
{
    CTrackPOD track;
    track.SetLoadError(std::string(500, 'x'));
    // A message that is too long is shortened, not refused: 500 characters go in and 319 are kept.
    EXPECT_EQ(track.GetLoadError().size(), 319u);
}

TEST(TrackPOD, GroundBoxLayerAccessorsAddressTheCell)
{
    CTrackPOD track;
    *track.GroundBoxLowAt(3, 2) = 7;
    // Layers are stored row by row, 256 cells to a row, so cell (3, 2) is at 2 * 256 + 3 = 515.
    // The accessor points into the layer itself, which is why the write shows here.
    EXPECT_EQ(track.GetGroundBoxLowLayer()[(2 << 8) + 3], 7);
}

TEST(TrackPOD, HeightRangeTakesTerrainBoxesAndVersion6Water)
{
    CTrackPOD track;
    // Starting from -1 shows that GetHeightRange overwrites both results and does not merge them
    // with what the caller passed in.
    int32_t lowest = -1, highest = -1;
    track.GetHeightRange(lowest, highest);
    EXPECT_EQ(lowest, 100 * 256);
    EXPECT_EQ(highest, 100 * 256);

    // One unit of the 8-bit grid is 256 units of the range. These two cells alone would give 2,560
    // to 51,200, so the box added next, at 1,000 to 60,000, has to win at both ends.
    track.terrain.GetHeights8()[5] = 10;
    track.terrain.GetHeights8()[6] = 200;
    auto box = std::make_unique<GroundBox>();
    box->lowHeight = 1000;
    box->highHeight = 60000;
    track.groundBoxes.Set(4, std::move(box));
    auto empty = std::make_unique<GroundBox>();
    empty->lowHeight = 0;
    empty->highHeight = 0; // an empty box is not counted
    // If this box counted, its zero height would pull the lowest value from 1,000 down to 0.
    track.groundBoxes.Set(5, std::move(empty));
    track.GetHeightRange(lowest, highest);
    EXPECT_EQ(lowest, 1000);
    EXPECT_EQ(highest, 60000);

    // The water only counts on a version-6 track; 0.5-ft steps x 64.
    track.waterLevel = 300; // 600 ft
    track.GetHeightRange(lowest, highest);
    EXPECT_EQ(highest, 60000);
    track.version6 = true;
    track.GetHeightRange(lowest, highest);
    // One waterLevel unit is 2 ft, or four half-foot steps: 300 * 4 * 64 = 76,800, which is above
    // the box top of 60,000.
    EXPECT_EQ(highest, 300 * 4 * 64);
}

TEST(TrackPOD, HeightScaleFollowsATallTrack)
{
    CTrackPOD track;
    // Deliberately wrong values, so the default scale of 128 and 0 can only come back through
    // UpdateHeightScale.
    track.terrain.SetHeightStepAndBase(4, 3);
    track.UpdateHeightScale();
    EXPECT_EQ(track.terrain.GetHeightStep(), 128);
    EXPECT_EQ(track.terrain.GetHeightBase(), 0);

    track.version6 = true;
    track.tall = true;
    track.terrain.SetMaxHeight(0x100000);
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    int32_t* heights = track.terrain.GetHeights16();
    for (int i = 0; i < 256 * 256; ++i)
        heights[i] = 25600;
    heights[77] = 0x100000;
    track.UpdateHeightScale();
    // Heights have 128 units to the foot, so the lowest, 25,600, gives a base of 200 ft. The
    // highest, 1,048,576, lies 7,992 ft above it; at 8 steps to the foot that is 63,936, which
    // fits in 16 bits, while 16 steps would not.
    EXPECT_EQ(track.terrain.GetHeightBase(), 200);
    EXPECT_EQ(track.terrain.GetHeightStep(), 8);
}

TEST(TrackPOD, SplineTerrainKeepsItsScaleInStepWithTheHeights)
{
    // In spline mode the terrain asks the track for its scale whenever the
    // heights change, so the spline is built with the current step and base.
    CTrackPOD track;
    track.version6 = true;
    track.tall = true;
    track.terrain.SetMaxHeight(0x100000);
    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    int32_t* heights = track.terrain.GetHeights16();
    for (int i = 0; i < 256 * 256; ++i)
        heights[i] = 25600;
    heights[1000] = 0x100000; // 8,192 ft: far beyond a 16-bit sample at step 128
    // The heights were written through a raw pointer, so the terrain has to be told. Unlike the
    // test before, nothing here calls UpdateHeightScale: this notice alone must bring step and
    // base up to date.
    track.terrain.MarkHeightsChanged();
    EXPECT_EQ(track.terrain.GetHeightStep(), 8);
    EXPECT_EQ(track.terrain.GetHeightBase(), 200);
    EXPECT_NE(track.terrain.GetFineHeights(), nullptr);
}

TEST(TrackPOD, ResetKeepsTheRoadNetworkButEmptiesItAndTheVegetation)
{
    CTrackPOD track;
    EXPECT_FALSE(track.HasRoads());
    // The reference is held across the reset, so it stays valid only while the reset empties this
    // object in place and does not replace it.
    CRoadNetwork& roads = track.GetRoadNetwork();
    EXPECT_EQ(roads.GetGridSize(), 256);
    roads.GetRoad(3)->inUse = 1;
    roads.RoadIds()[10] = 4;
    EXPECT_TRUE(track.HasRoads());
    track.vegetation.trees.resize(5);

    track.ResetToNewTrack();
    EXPECT_EQ(&track.GetRoadNetwork(), &roads); // the object itself is kept
    EXPECT_EQ(roads.GetGridSize(), 256);
    // HasRoads tells whether there are roads, not whether the network object exists: the object is
    // still there and the answer is false.
    EXPECT_FALSE(track.HasRoads());
    EXPECT_EQ(roads.RoadIds()[10], 0);
    EXPECT_TRUE(track.vegetation.IsEmpty());
}

TEST(TrackPOD, LakesJoinTheHeightRangeOfVersion6TracksAndTheReset)
{
    CTrackPOD track;
    LakeEntry lake;
    lake.waterHeight = 1000; // 500 ft
    lake.seedCount = 1;
    ASSERT_GE(track.lakes.AddLake(lake), 0);
    int32_t lowest = 0, highest = 0;
    track.GetHeightRange(lowest, highest);
    EXPECT_EQ(highest, 100 * 256); // a Classic track: terrain only
    track.version6 = true;
    track.GetHeightRange(lowest, highest);
    // Lake heights count half feet, so 1,000 becomes 64,000, above the flat terrain's 25,600.
    // waterLevel differs: its unit is four times as large.
    EXPECT_EQ(highest, 1000 * 64);

    EXPECT_EQ(track.walls.AddWall("w"), 0);
    track.ResetToNewTrack();
    EXPECT_TRUE(track.lakes.IsEmpty());
    EXPECT_TRUE(track.waterfalls.IsEmpty());
    EXPECT_EQ(track.walls.GetCount(), 0);
}

TEST(TrackPOD, LakeGroundCarriesTheLakeCeiling)
{
    CTrackPOD track;
    LakeGroundSnapshot classic(track);
    EXPECT_TRUE(classic.filled);
    EXPECT_NE(classic.ground.heights8, nullptr);
    EXPECT_EQ(classic.ground.ceiling, 1023);

    track.version6 = true;
    track.terrain.SetMaxHeight(0x100000);
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    // A byte written into the 8-bit grid is carried into the 16-bit heights first.
    track.terrain.GetHeights8()[0] = 50;
    LakeGroundSnapshot tall(track);
    EXPECT_TRUE(tall.filled);
    // The ceiling is the terrain's maximum height in half-foot steps of 64 units. 0x100000 / 64 is
    // 16,384, and the default 0xFFFF / 64 rounds down to the 1,023 checked above.
    EXPECT_EQ(tall.ground.ceiling, 16384);
    EXPECT_EQ(track.terrain.GetHeights16()[0], 50 * 256);
    EXPECT_EQ(tall.ground.pointsPerCell, 1);
}

TEST(TrackPOD, NoWaterfallsLeaveNoNotches)
{
    CTrackPOD track;
    const NotchEdgeItem item{1, 3, 4, 0};
    // Notch data is planted without any waterfall behind it, so the refresh has something stale to
    // drop. The span only points at item, which must therefore live through the call.
    track.lakes.SetNotchEdges(std::span<const NotchEdgeItem>(&item, 1));
    track.RefreshLakeWaterfallData();
    EXPECT_FALSE(track.lakes.HasNotchData());
}
