#include "track/TerrainUndo.h"

#include "TerrainEditTestSupport.h"
#include "track/TerrainEdit.h"
#include "track/TerrainFollowers.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

using namespace terraintest;

const char* const kSpillText = "The water spills over the rim - lower the height or raise the rim";

class TerrainUndoModeTest : public ::testing::TestWithParam<TerrainMode>
{
protected:
    void SetUp() override
    {
        MakeLakeTrack(track, GetParam());
        ASSERT_EQ(track.terrain.GetMode(), GetParam());
        ASSERT_EQ(track.lakes.GetLake(0)->errorFlags, 0);
        ASSERT_GT(track.lakes.GetLake(0)->tileCount, 0);
    }
    bool Fine() const { return GetParam() == kTerrainFullMap; }
    // Brush places and sizes in the points of the mode's grid: four per cell on the Full Map.
    int Scale() const { return Fine() ? 4 : 1; }
    // A raise far from the lake, which the lake check lets stand.
    TerrainEditResult RaiseAway(int x, int amount = 2560)
    {
        return ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 3 * Scale(), amount, Fine()),
                                     x * Scale(), 100 * Scale());
    }
    // Cuts the lake's west wall down to the ground's floor.
    TerrainEditResult CutWall()
    {
        return ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 5 * Scale() + 1, -6400, Fine()),
                                     19 * Scale(), 25 * Scale());
    }

    CTrackPOD track;
    TerrainUndo undo;
};

TEST_P(TerrainUndoModeTest, EachEditIsOneStepOfOneLevel)
{
    const TerrainState original = Capture(track);
    EXPECT_FALSE(undo.IsUsable(track));
    EXPECT_FALSE(undo.Undo(track));

    TerrainEditResult a = RaiseAway(100);
    ASSERT_TRUE(a.applied);
    EXPECT_FALSE(a.check.cancelled);
    const TerrainState afterA = Capture(track);
    ASSERT_FALSE(afterA == original);
    // A Smooth right over the raise: it averages the heights before it.
    TerrainEditResult b = ApplyTerrainBrushStep(
        track, undo, MakeBrush(kBrushToolSmooth, 5 * Scale(), 0, Fine()), 101 * Scale(), 100 * Scale());
    ASSERT_TRUE(b.applied);
    EXPECT_FALSE(b.check.cancelled);
    ASSERT_FALSE(Capture(track) == afterA);

    // Undo takes back the last edit only, byte for byte, and is then spent.
    EXPECT_TRUE(undo.IsUsable(track));
    EXPECT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == afterA);
    EXPECT_FALSE(undo.IsUsable(track));
    EXPECT_FALSE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == afterA);
}

TEST_P(TerrainUndoModeTest, LakeCheckRefusesAnEditThatSpillsALake)
{
    const TerrainState original = Capture(track);
    ASSERT_FALSE(RaiseAway(100).check.cancelled);
    const TerrainState afterA = Capture(track);

    const TerrainEditResult cut = CutWall();
    ASSERT_TRUE(cut.applied);
    ASSERT_TRUE(cut.check.cancelled);
    EXPECT_EQ(cut.check.caption, "The terrain edit");
    EXPECT_EQ(cut.check.message, std::string("The terrain edit was cancelled: Lake 1 - ") + kSpillText);
    // Heights, lakes and waterfalls are as before the refused edit ...
    EXPECT_TRUE(Capture(track) == afterA);
    EXPECT_EQ(track.lakes.GetLake(0)->errorFlags, 0);
    // ... and so is the undo: it still takes back the edit before it.
    EXPECT_TRUE(undo.IsUsable(track));
    EXPECT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == original);
    EXPECT_FALSE(undo.IsUsable(track));
}

TEST_P(TerrainUndoModeTest, RefusedFirstEditLeavesNothingToUndo)
{
    const TerrainState original = Capture(track);
    ASSERT_TRUE(CutWall().check.cancelled);
    EXPECT_TRUE(Capture(track) == original);
    EXPECT_FALSE(undo.IsUsable(track));
    // After an undo the refused edit does not bring a spent step back either.
    ASSERT_FALSE(RaiseAway(100).check.cancelled);
    ASSERT_TRUE(undo.Undo(track));
    ASSERT_TRUE(CutWall().check.cancelled);
    EXPECT_FALSE(undo.IsUsable(track));
    EXPECT_TRUE(Capture(track) == original);
}

INSTANTIATE_TEST_SUITE_P(Modes, TerrainUndoModeTest,
                         ::testing::Values(kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16,
                                           kTerrainFullMap));

TEST(TerrainUndoTest, OnlyErrorsALakeDidNotHaveCancel)
{
    CTrackPOD track;
    MakeLakeTrack(track, kTerrainFiner16, 2);
    // Lake 1 is in error already: its water lies below its seed.
    track.lakes.GetLake(0)->waterHeight = 2 * kFloor - 2;
    SolveLakes(track);
    ASSERT_TRUE(track.lakes.GetLake(0)->errorFlags & kLakeSeedAboveWater);
    ASSERT_EQ(track.lakes.GetLake(1)->errorFlags, 0);

    TerrainUndo undo;
    // Raising lake 1's floor under its seed adds no error it did not have.
    EXPECT_FALSE(ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 5, 2560, false), 24, 24)
                     .check.cancelled);
    const TerrainState before = Capture(track);
    // Cutting lake 2's wall is refused with its number.
    const TerrainBrush cut = MakeBrush(kBrushToolRaise, 5, -6400, false);
    const TerrainEditResult second = ApplyTerrainBrushStep(track, undo, cut, 70, 25);
    ASSERT_TRUE(second.check.cancelled);
    EXPECT_EQ(second.check.message, std::string("The terrain edit was cancelled: Lake 2 - ") + kSpillText);
    EXPECT_TRUE(Capture(track) == before);

    // Against a reference set in which lake 2 was in every error already, the same cut stands.
    CLakeSet reference;
    ASSERT_TRUE(reference.CopyFrom(track.lakes));
    reference.GetLake(1)->errorFlags = 0xFF;
    undo.SaveWithLakes(track, reference);
    ApplyTerrainBrush(track.terrain, cut, 70, 25, {}, {});
    EXPECT_FALSE(undo.CheckLakesAfterEdit(track, "Paste Area", &reference).cancelled);
    EXPECT_FALSE(Capture(track) == before);
}

TEST(TerrainUndoTest, NewLakeErrorComparesBitByBitWithTheLowestNewBit)
{
    CTrackPOD track;
    MakeLakeTrack(track, kTerrainTraditional8, 2);
    LakeGroundSnapshot ground(track);
    ASSERT_TRUE(ground.filled);
    EXPECT_FALSE(FindNewLakeError(track, ground.ground, 0, nullptr));
    // Lake 2's water below its seed.
    CLakeSet reference;
    ASSERT_TRUE(reference.CopyFrom(track.lakes));
    track.lakes.GetLake(1)->waterHeight = 4 * kFloor - 2;
    const std::optional<NewLakeError> error = FindNewLakeError(track, ground.ground, 0, &reference);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->lake, 1);
    EXPECT_EQ(error->bit, kLakeSeedAboveWater);
    // A bit the reference holds already is not new.
    reference.GetLake(1)->errorFlags = 0xFF;
    EXPECT_FALSE(FindNewLakeError(track, ground.ground, 0, &reference));
    // The track's own lakes, unsolved since, are the reference without one.
    EXPECT_TRUE(FindNewLakeError(track, ground.ground, 0, nullptr));
    EXPECT_EQ(LakeCheckCancelMessage("Paste Area", 1, kLakeSpills),
              std::string("Paste Area was cancelled: Lake 2 - ") + kSpillText);
}

TEST(TerrainUndoTest, UndoRestoresLakesWaterfallsFollowersAndWater)
{
    CTrackPOD track;
    MakeLakeTrack(track, kTerrainFiner16);
    track.SetWaterLevel(8);
    auto object = std::make_unique<TrackObject>();
    object->x = 100 * 64 + 20;
    object->z = 100 * 64 + 30;
    object->y = 100 + 7; // 14 ft above the ground
    object->yFraction = 77;
    TrackObject* placed = object.get();
    track.objects.Set(3, std::move(object));
    const TerrainState original = Capture(track);

    // An edit in the manner of Adjust Terrain Heights: every height up by 4
    // steps, the followers and the water with it; and the lakes and
    // waterfalls change as the waterfall tool changes them.
    TerrainUndo undo;
    undo.Save(track);
    const std::vector<HeightFollower> followers = CollectHeightFollowers(track);
    ASSERT_TRUE(track.terrain.AdjustHeights16(false, 1024.0, 1.0));
    MoveHeightFollowers(track, followers);
    undo.NoteObjectsMoved();
    undo.NoteWaterMoved(track.GetWaterLevel());
    track.SetWaterLevel(24);
    track.lakes.GetLake(0)->waterHeight += 16;
    WaterfallEntry fall;
    InitWaterfallEntry(fall);
    fall.lake = 1;
    fall.pointCount = 2;
    ASSERT_EQ(track.waterfalls.Add(fall), 0);
    ASSERT_EQ(placed->y, 111);
    ASSERT_FALSE(Capture(track) == original);

    ASSERT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == original);
    EXPECT_EQ(track.GetWaterLevel(), 8);
    EXPECT_EQ(placed->y, 107);
    EXPECT_EQ(placed->yFraction, 77);
    EXPECT_FALSE(undo.Current().objectsMoved);
    EXPECT_FALSE(undo.Current().waterMoved);
}

TEST(TerrainUndoTest, RefusedEditTakesFollowersAndWaterBack)
{
    CTrackPOD track;
    MakeLakeTrack(track, kTerrainFiner16);
    track.SetWaterLevel(4);
    const int truckY = track.trucks[2].y;
    const TerrainState original = Capture(track);
    TerrainUndo undo;
    undo.Save(track);
    const std::vector<HeightFollower> followers = CollectHeightFollowers(track);
    // Every height down by 40 ft: the rim falls under the lake's water.
    ASSERT_TRUE(track.terrain.AdjustHeights16(false, -5120.0, 1.0));
    MoveHeightFollowers(track, followers);
    undo.NoteObjectsMoved();
    undo.NoteWaterMoved(track.GetWaterLevel());
    track.SetWaterLevel(0);
    ASSERT_NE(track.trucks[2].y, truckY);

    const TerrainEditCheck check = undo.CheckLakesAfterEdit(track, "Adjust Terrain Heights");
    ASSERT_TRUE(check.cancelled);
    EXPECT_EQ(check.caption, "Adjust Terrain Heights");
    EXPECT_TRUE(Capture(track) == original);
    EXPECT_EQ(track.trucks[2].y, truckY);
    EXPECT_EQ(track.GetWaterLevel(), 4);
    EXPECT_FALSE(undo.IsUsable(track));
}

TEST(TerrainUndoTest, RefusedEditKeepsTheStepBeforeItWithItsFollowers)
{
    CTrackPOD track;
    MakeLakeTrack(track, kTerrainFiner16);
    auto object = std::make_unique<TrackObject>();
    object->x = 120 * 64;
    object->z = 120 * 64;
    object->y = kGround + 3;
    TrackObject* placed = object.get();
    track.objects.Set(0, std::move(object));
    const TerrainState original = Capture(track);

    // A step that moved the followers, and a lake check that lets it stand.
    TerrainUndo undo;
    undo.Save(track);
    const std::vector<HeightFollower> followers = CollectHeightFollowers(track);
    ASSERT_TRUE(track.terrain.AdjustHeights16(false, 1024.0, 1.0));
    MoveHeightFollowers(track, followers);
    undo.NoteObjectsMoved();
    ASSERT_FALSE(undo.CheckLakesAfterEdit(track, "Adjust Terrain Heights").cancelled);
    ASSERT_EQ(placed->y, kGround + 7);

    // A refused brush edit leaves that step as it was, flags and all.
    ASSERT_TRUE(ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 5, -6400, false), 19, 25)
                    .check.cancelled);
    EXPECT_TRUE(undo.Current().objectsMoved);
    EXPECT_EQ(placed->y, kGround + 7);
    ASSERT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == original);
    EXPECT_EQ(placed->y, kGround + 3);
}

TEST(TerrainUndoTest, StepOfAnotherModeOrSizeIsDroppedByUndo)
{
    CTrackPOD track;
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    TerrainUndo undo;
    ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 3, 2560, false), 50, 50);
    ASSERT_TRUE(undo.IsUsable(track));
    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    EXPECT_FALSE(undo.IsUsable(track));
    const TerrainState converted = Capture(track);
    EXPECT_FALSE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == converted);
    EXPECT_FALSE(undo.Current().valid);
    // Back in the mode it was taken in, it stays dropped.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    EXPECT_FALSE(undo.IsUsable(track));

    ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 3, 2560, false), 50, 50);
    ASSERT_TRUE(undo.IsUsable(track));
    undo.Discard();
    EXPECT_FALSE(undo.IsUsable(track));
    EXPECT_FALSE(undo.Undo(track));

    ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 3, 2560, false), 50, 50);
    ASSERT_TRUE(track.SetWorldSize(true, 512, false));
    EXPECT_FALSE(undo.IsUsable(track));
    EXPECT_FALSE(undo.Undo(track));
    // A save at the new size makes its copies again.
    ApplyTerrainBrushStep(track, undo, MakeBrush(kBrushToolRaise, 3, 2560, false), 400, 400);
    EXPECT_TRUE(undo.IsUsable(track));
    EXPECT_EQ(undo.Current().heights16.size(), std::size_t(512) * 512);
    EXPECT_TRUE(undo.Undo(track));
}

} // namespace
