/*
 * Checks how a track changes between Classic and Version 6 and between 256 and 512 cells a side.
 * Each test resets a fresh track, sets up terrain, objects, boxes, walls or water where it needs
 * them, then calls SetWorldSize or EnlargeWorldTo512 and reads the same data back. SetWorldSize
 * takes the Version 6 flag, the cell count and the tall flag, in that order. Refused changes are
 * tested as well as accepted ones, because a refusal must leave the track's kind and size as they
 * were.
 */
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>

TEST(WorldSize, RefusesKindsThatCannotExist)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    EXPECT_FALSE(track.SetWorldSize(false, 512, false));
    EXPECT_FALSE(track.SetWorldSize(false, 256, true));
    EXPECT_FALSE(track.SetWorldSize(true, 300, false));
    // Fills slots 0 to 4096, one object more than the 4,096 a Classic track can hold.
    for (int i = 0; i < 4097; ++i)
        track.objects.Set(i, std::make_unique<TrackObject>());
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    EXPECT_FALSE(track.SetWorldSize(false, 256, false)); // 4,097 objects do not fit a Classic track
    EXPECT_TRUE(track.IsVersion6Track());
}

TEST(WorldSize, Version6ForbidsTheEightBitGridAndClassicAllowsItAgain)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    EXPECT_EQ(track.terrain.GetMode(), kTerrainFiner16);
    EXPECT_FALSE(track.terrain.SetMode(kTerrainTraditional8));
    ASSERT_TRUE(track.SetWorldSize(false, 256, false));
    // Going back to Classic lifts the ban on the 8-bit grid but does not switch to it; the finer
    // mode stays.
    EXPECT_EQ(track.terrain.GetMode(), kTerrainFiner16);
    EXPECT_TRUE(track.terrain.IsEightBitAllowed());
}

TEST(WorldSize, LeavingTallClampsHeightsBoxesAndWater)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    ASSERT_TRUE(track.SetWorldSize(true, 256, true));
    track.terrain.GetHeights16()[10] = 0x80000;
    auto box = std::make_unique<GroundBox>();
    box->lowHeight = 0x1234;
    box->highHeight = 0x90000;
    track.groundBoxes.Set(0, std::move(box));
    track.SetWaterLevel(5000);
    LakeEntry lake;
    lake.waterHeight = 9000;
    lake.seedCount = 1;
    track.lakes.AddLake(lake);

    ASSERT_TRUE(track.SetWorldSize(false, 256, false));
    // 0x80000 does not fit in 16 bits, so it is clamped to 0xFFFF rather than cut to its low bits,
    // which would give 0. The 8-bit grid must agree, at 255.
    EXPECT_EQ(track.terrain.GetHeights16()[10], 0xFFFF);
    EXPECT_EQ(track.terrain.GetHeights8()[10], 255);
    EXPECT_EQ(track.groundBoxes.Get(0)->lowHeight, 0x1200); // whole 2-ft steps on a Classic track
    EXPECT_EQ(track.groundBoxes.Get(0)->highHeight, 0xFF00);
    // The two ceilings differ: the track's water level stops at 1020, a lake's at 1023.
    EXPECT_EQ(track.GetWaterLevel(), 1020);
    EXPECT_EQ(track.lakes.GetLake(0)->waterHeight, 1023);
}

TEST(WorldSize, EnlargeWorldKeepsEverythingInTheFirstQuarter)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    // Row 5, column 7 of a 256-wide grid. Rows are 512 wide after enlarging, so the check goes
    // through GetHeight16(7, 5) instead of this index, and expects the 8-bit height times 256.
    track.terrain.GetHeights8()[(5 << 8) + 7] = 150;
    track.terrain.GetHeights8()[0] = 20; // the lowest point: the new cells take it
    auto object = std::make_unique<TrackObject>();
    object->x = 1000;
    object->z = 2000;
    track.objects.Set(3, std::move(object));
    auto box = std::make_unique<GroundBox>();
    box->cellX = 40;
    box->cellZ = 50;
    box->Derive();
    track.groundBoxes.Set(0, std::move(box));
    const int wall = track.walls.AddWall("fence");
    ASSERT_EQ(track.walls.InsertPoint(wall, -1, 256 * 100, 256 * 100), 0);
    LakeEntry lake;
    lake.waterHeight = 4;
    lake.seedCount = 1;
    lake.seeds[0].x = 30;
    lake.seeds[0].z = 30;
    track.lakes.AddLake(lake);

    EnlargeWorldReport report;
    ASSERT_TRUE(track.EnlargeWorldTo512(report)) << report.message;
    EXPECT_EQ(track.GetWorldCells(), 512);
    EXPECT_TRUE(track.IsVersion6Track());
    EXPECT_EQ(track.terrain.GetCells(), 512);
    EXPECT_EQ(track.terrain.GetHeight16(7, 5), 150 * 256);
    EXPECT_EQ(track.terrain.GetHeight16(300, 300), 20 * 256);
    EXPECT_EQ(track.objects.Get(3)->x, 1000);
    EXPECT_EQ(track.objects.Get(3)->z, 2000);
    EXPECT_EQ(track.groundBoxes.Get(0)->cellX, 40u);
    EXPECT_NE(*track.GroundBoxHighAt(40, 50), 0);
    EXPECT_EQ(track.walls.GetWall(wall)->points[0].x, 256 * 100);
    EXPECT_EQ(track.lakes.GetLake(0)->seeds[0].x, 30);
    EXPECT_EQ(track.lakes.GetWorldSize(), 512);

    // The report is reused, so the refusal has to replace whatever the first call left in it.
    EXPECT_FALSE(track.EnlargeWorldTo512(report));
    EXPECT_EQ(report.message, "This track is already 512 x 512; there is nothing to enlarge.");
}

TEST(WorldSize, AnUnreadableMaskStopsEnlargeWorldBeforeAnythingChanges)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    // Four bytes are too short even for the PNG signature, so decoding must fail.
    track.SetTerrainMask(platform::MakeBlob(std::vector<uint8_t>{1, 2, 3, 4}), "png");
    EnlargeWorldReport report;
    EXPECT_FALSE(track.EnlargeWorldTo512(report));
    // rfind with position 0 matches only at the start of the message, so this is a prefix test.
    EXPECT_EQ(report.message.rfind("The _MASK mask ", 0), 0u) << report.message;
    EXPECT_NE(report.message.find(", so the world cannot be enlarged. Remove or replace it first."),
              std::string::npos);
    EXPECT_EQ(track.GetWorldCells(), 256);
    EXPECT_EQ(track.terrain.GetCells(), 256);
    EXPECT_FALSE(track.IsVersion6Track());
}
