#include "track/LakeCommands.h"

#include "TerrainEditTestSupport.h"
#include "track/TerrainUndo.h"
#include "track/TrackPOD.h"
#include "water/WaterfallList.h"

#include <gtest/gtest.h>

namespace {

using namespace terraintest;

constexpr uint8_t kPillar = 40;

class LakeCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeLakeTrack(track, kTerrainTraditional8);
        // A second, empty basin beside the lake: floor 60..69, walls 58..71.
        SetPoints(track, 58, 20, 71, 31, kWall);
        SetPoints(track, 60, 22, 69, 29, kFloor);
        // A pillar in it, above the rim: water from its top runs off into the basin.
        SetPoints(track, 68, 28, 69, 29, kPillar);
        track.terrain.MarkHeightsChanged();
        SolveLakes(track);
        ASSERT_EQ(track.lakes.GetCount(), 1);
        ASSERT_EQ(track.lakes.GetLake(0)->errorFlags, 0);
    }
    LakeResolve Resolve()
    {
        return [this] {
            ++solves;
            SolveLakes(track);
        };
    }
    void AddFall(int lakeNumber)
    {
        WaterfallEntry fall;
        InitWaterfallEntry(fall);
        fall.lake = lakeNumber;
        fall.pointCount = 2;
        ASSERT_GE(track.waterfalls.Add(fall), 0);
    }

    CTrackPOD track;
    TerrainUndo undo;
    int solves = 0;
};

TEST_F(LakeCommandsTest, CreateLakeFindsTheBasinAndItsWaterHeight)
{
    const TerrainState before = Capture(track);
    CreateLakeResult created = CreateLakeAt(track, 64, 25, Resolve());
    ASSERT_EQ(created.lake, 1) << created.message;
    EXPECT_TRUE(created.message.empty());
    EXPECT_EQ(solves, 1);
    const LakeEntry& lake = *track.lakes.GetLake(1);
    EXPECT_EQ(lake.seedCount, 1);
    EXPECT_EQ(lake.seeds[0].x, 64);
    EXPECT_EQ(lake.seeds[0].z, 25);
    EXPECT_EQ(lake.attributes, LakeEntry::kReflective);
    // The rim lies at 4 x 30 water units; 8-bit ground sits on multiples of 4,
    // so the highest height that does not meet it is one below.
    EXPECT_EQ(lake.waterHeight, 4 * kWall - 1);
    EXPECT_EQ(lake.errorFlags, 0);
    EXPECT_GT(lake.tileCount, 0);
    // The prior copy is the lake set as it was: the undo after OK brings it back.
    ASSERT_TRUE(created.prior);
    EXPECT_EQ(created.prior->GetCount(), 1);
    undo.SaveWithLakes(track, *created.prior);
    ASSERT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == before);
}

TEST_F(LakeCommandsTest, CreateLakeRefusals)
{
    // The pillar's top with no main water: no second search. (Water from its
    // top runs off below its own ground, which tile notches tell.)
    track.lakes.SetNotchMode(LakeNotchMode::NotchTiles);
    const TerrainState before = Capture(track);
    CreateLakeResult open = CreateLakeAt(track, 68, 28, Resolve());
    EXPECT_EQ(open.lake, -1);
    EXPECT_EQ(open.message, kNoBasinMessage);
    EXPECT_FALSE(open.prior);
    EXPECT_EQ(solves, 0);
    EXPECT_TRUE(Capture(track) == before);

    track.lakes.SetNotchMode(LakeNotchMode::NotchEdges);

    // A full table.
    CTrackPOD full;
    LakeEntry entry;
    entry.seedCount = 1;
    for (int i = 0; i < CLakeSet::kMaxLakes; ++i)
        ASSERT_EQ(full.lakes.AddLake(entry), i);
    EXPECT_EQ(CreateLakeAt(full, 64, 25, Resolve()).message, kLakeTableFullMessage);
    EXPECT_EQ(full.lakes.GetCount(), CLakeSet::kMaxLakes);
}

TEST_F(LakeCommandsTest, CreateLakeBelowTheMainWaterDrainsIntoIt)
{
    // Main water above the flat ground: the open square drains into it.
    track.SetWaterLevel(4 * kGround + 8);
    CreateLakeResult drains = CreateLakeAt(track, 150, 150, Resolve());
    EXPECT_EQ(drains.lake, -1);
    EXPECT_EQ(drains.message, kDrainsIntoMainWaterMessage);
    EXPECT_EQ(track.lakes.GetCount(), 1);
}

TEST_F(LakeCommandsTest, SeedsAreCheckedAtOnceAndUndoneExactly)
{
    const TerrainState before = Capture(track);
    // A cell already under the lake, or of a lake out of range: nothing.
    EXPECT_FALSE(AddSeedToLake(track, undo, 0, 25, 25, Resolve()).changed);
    EXPECT_FALSE(AddSeedToLake(track, undo, 3, 64, 25, Resolve()).changed);
    EXPECT_EQ(solves, 0);

    // A seed on the pillar stands above the water: taken back with the reason.
    LakeCommandResult refused = AddSeedToLake(track, undo, 0, 68, 28, Resolve());
    EXPECT_FALSE(refused.changed);
    EXPECT_EQ(refused.message.rfind("That square cannot join this lake:\n", 0), 0u) << refused.message;
    EXPECT_NE(refused.message.find(std::string(LakeErrorText(kLakeSeedAboveWater))), std::string::npos);
    EXPECT_TRUE(Capture(track) == before);
    EXPECT_FALSE(undo.IsUsable(track));

    // A seed in the second basin joins: one undo step.
    LakeCommandResult joined = AddSeedToLake(track, undo, 0, 64, 25, Resolve());
    EXPECT_TRUE(joined.changed);
    EXPECT_TRUE(joined.message.empty());
    EXPECT_EQ(track.lakes.GetLake(0)->seedCount, 2);
    EXPECT_EQ(track.lakes.GetLake(0)->errorFlags, 0);
    EXPECT_EQ(track.lakes.LakeAtTile(64, 25), 0);
    const TerrainState joinedState = Capture(track);

    // Remove This Seed takes it off again; a one-seed lake keeps its seed.
    EXPECT_TRUE(RemoveLakeSeedAt(track, undo, 64, 25, Resolve()).changed);
    EXPECT_EQ(track.lakes.GetLake(0)->seedCount, 1);
    EXPECT_FALSE(RemoveLakeSeedAt(track, undo, 25, 25, Resolve()).changed);
    EXPECT_EQ(track.lakes.GetLake(0)->seedCount, 1);
    ASSERT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == joinedState);
}

TEST_F(LakeCommandsTest, DeleteLakeTellsTheWaterfallsAndRenumbers)
{
    AddBasinLake(track, 100, 20, 109, 29);
    AddBasinLake(track, 140, 20, 149, 29);
    SolveLakes(track);
    ASSERT_EQ(track.lakes.GetCount(), 3);
    AddFall(2);
    AddFall(2);
    AddFall(3);
    const TerrainState before = Capture(track);
    const int32_t height = track.lakes.GetLake(1)->waterHeight;

    EXPECT_FALSE(DeleteLakeAt(track, undo, 150, 150, Resolve()).changed);
    LakeCommandResult deleted = DeleteLakeAt(track, undo, 105, 25, Resolve());
    EXPECT_TRUE(deleted.changed);
    EXPECT_EQ(deleted.message, "2 waterfall(s) on this lake now have no source lake; they keep its height.");
    ASSERT_EQ(track.lakes.GetCount(), 2);
    EXPECT_EQ(track.lakes.GetLake(1)->seeds[0].x, 144);
    EXPECT_EQ(track.lakes.LakeAtTile(145, 25), 1);
    EXPECT_EQ(track.waterfalls.GetEntry(0)->lake, 0);
    EXPECT_EQ(track.waterfalls.GetEntry(0)->crestHeight, height);
    EXPECT_EQ(track.waterfalls.GetEntry(2)->lake, 2);

    // A lake without falls goes quietly.
    EXPECT_TRUE(DeleteLakeAt(track, undo, 25, 25, Resolve()).message.empty());
    ASSERT_TRUE(undo.Undo(track));
    EXPECT_EQ(track.lakes.GetCount(), 2);
    (void)before;
}

TEST(LakeDialogTextTest, HeightsHoldsAndNotes)
{
    EXPECT_EQ(LakeHeightText(81, false), "20.25");
    EXPECT_EQ(LakeHeightText(81, true), "40.50");
    EXPECT_EQ(LakeFeetLabel(81, false), "= 40.5 ft");
    EXPECT_EQ(LakeFeetLabel(81, true), "ft");
    EXPECT_EQ(LakeHoldText(-1, false), "No basin here");
    EXPECT_EQ(LakeHoldText(119, false), "Holds up to 29.75 = 59.5 ft");
    EXPECT_EQ(LakeHoldText(119, true), "Holds up to 59.50 ft");
    EXPECT_EQ(LakeMirrorNote(1), "This track has 1 water height.");
    EXPECT_EQ(LakeMirrorNote(2).rfind("This track has 2 water heights. Every lake reflects. By default", 0),
              0u);

    EXPECT_EQ(ParseLakeHeight("20.25", false, 1023), 81);
    EXPECT_EQ(ParseLakeHeight("abc", false, 1023), 0);
    EXPECT_EQ(ParseLakeHeight("40.5", true, 1023), 81);
    EXPECT_EQ(ParseLakeHeight("9999", true, 1023), 1023);
}

TEST(LakeDialogTextTest, ProblemListNamesTheEscapeAndSixSpots)
{
    LakeEntry lake;
    lake.errorFlags = kLakeSpills | kLakeGroundAtWater;
    lake.escapeTile = 5 + (7 << 8);
    lake.spotCount = 9;
    lake.spotDivisor = 4;
    for (int i = 0; i < 9; ++i) {
        lake.spotX[std::size_t(i)] = uint16_t(4 * i + 2);
        lake.spotZ[std::size_t(i)] = 8;
    }
    const std::string expected =
        std::string(LakeErrorText(kLakeSpills)) + "\r\n  The water gets out at tile (5, 7).\r\n" +
        std::string(LakeErrorText(kLakeGroundAtWater)) +
        "\r\n  Ground exactly at the water's height at (0.5,2), (1.5,2), (2.5,2), "
        "(3.5,2), (4.5,2), (5.5,2), +3 more - raise or lower them a quarter step.\r\n";
    EXPECT_EQ(LakeProblemText(lake, 8), expected);
    lake.escapeTile = 5 + (7 << 9);
    EXPECT_NE(LakeProblemText(lake, 9).find("tile (5, 7)"), std::string::npos);
}

TEST_F(LakeCommandsTest, TypedHeightsStayBetweenLowestAndHold)
{
    const int32_t hold = LakeHoldHeightShown(track, 0);
    ASSERT_EQ(hold, 4 * kWall - 1);
    EXPECT_EQ(LimitLakeHeight(track, 0, 500), hold);
    // Without main water the lowest is one quarter step above the seed's floor.
    EXPECT_EQ(LimitLakeHeight(track, 0, 0), 4 * kFloor + 1);
    EXPECT_EQ(LimitLakeHeight(track, 0, 90), 90);
}

} // namespace
