/*
 * Checks raising, lowering and scaling of the whole terrain, first as arithmetic and preview
 * texts, then on real tracks. The range of present heights is read first and passed on with the
 * request, because it decides how far an offset or factor must shrink to avoid clipping. Applying
 * a request can carry water, lakes, objects and trucks along with the ground. The mode tests share
 * one fixture, and two of them undo the change in one step and compare with the state captured
 * before.
 */
#include "track/TerrainAdjust.h"

#include "TerrainEditTestSupport.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace terraintest;

TEST(TerrainAdjustTest, PreviewArithmetic)
{
    // Raise by 100 from 10..200 with clipping avoided: the offset shrinks to 55.
    const int32_t d = AvoidClipOffset8(100, 10, 200, true);
    // The highest point has 255 - 200 = 55 steps of room, so the whole terrain moves by 55 and
    // keeps its shape. Without avoidance the offset stays 100 and AddClamp8 flattens the top.
    EXPECT_EQ(d, 55);
    EXPECT_EQ(AddClamp8(10, d), 65);
    EXPECT_EQ(AddClamp8(200, d), 255);
    EXPECT_EQ(AvoidClipOffset8(100, 10, 200, false), 100);
    // Lowering is limited by the lowest point: 10 can only fall by 10.
    EXPECT_EQ(AvoidClipOffset8(-50, 10, 200, true), -10);
    EXPECT_EQ(AddClamp8(200, 100), 255);
    EXPECT_EQ(AddClamp8(10, -50), 0);
    // Scale by 2 from a highest of 200: the factor shrinks to 1.275.
    const double f = AvoidClipScale8(2.0, 200, true);
    // 255 / 200 = 1.275 puts the highest point exactly at the top. A highest of 0 sets no limit,
    // since no factor can lift it.
    EXPECT_DOUBLE_EQ(f, 1.275);
    EXPECT_EQ(ScaleHeight8(200, f), 255);
    EXPECT_DOUBLE_EQ(AvoidClipScale8(2.0, 100, true), 2.0);
    EXPECT_DOUBLE_EQ(AvoidClipScale8(2.0, 0, true), 2.0);
    // Halving: the 8-bit grid rounds down, the 16-bit heights to the nearest.
    EXPECT_EQ(ScaleHeight8(7, 0.5), 3);
    EXPECT_EQ(ScaleHeight16(7, 0.5, 65535), 4);
    EXPECT_EQ(ScaleHeight16(60000, 2.0, 65535), 65535);
    // The same rule with a top of 65535: 65535 - 65000 = 535.
    EXPECT_EQ(AvoidClipOffset16(1000, 100, 65000, 65535, true), 535);
    EXPECT_EQ(AddClampHeight(65000, 1000, 65535), 65535);
    EXPECT_DOUBLE_EQ(AvoidClipScale16(2.0, 40000, 65535, true), 65535.0 / 40000);
}

TEST(TerrainAdjustTest, PreviewTexts)
{
    TerrainHeightRange range;
    range.lowest8 = 10;
    range.highest8 = 200;
    struct Case
    {
        bool scale;
        const char* offset;
        const char* factor;
        bool avoid;
        const char* lowest;
        const char* highest;
    };
    // A dash marks an entry that is refused, either because it is no number or because it is too
    // large, as 300 and 101 are. When scaling by 2, the factor shrinks to 1.275 and 10 * 1.275 =
    // 12.75 is shown as 12.
    const Case cases[] = {
        {false, "100", "1", true, "65", "255"}, {false, "100", "1", false, "110", "255"},
        {false, "abc", "1", true, "-", "-"},    {false, "300", "1", true, "-", "-"},
        {true, "0", "2", true, "12", "255"},    {true, "0", "0.5", true, "5", "100"},
        {true, "0", "101", true, "-", "-"},
    };
    for (const Case& c : cases) {
        const TerrainAdjustPreview preview =
            PreviewTerrainAdjust(range, c.scale, c.offset, c.factor, c.avoid);
        EXPECT_EQ(preview.lowest, c.lowest) << c.offset << " " << c.factor;
        EXPECT_EQ(preview.highest, c.highest) << c.offset << " " << c.factor;
    }
    TerrainHeightRange feet;
    feet.fineHeights = true;
    feet.lowest16 = 1280;
    feet.highest16 = 65000;
    // With fine heights the text is in feet of 128 units. The lowest becomes (1280 + 535) / 128 =
    // 14.18 and the highest 65535 / 128 = 511.99.
    const TerrainAdjustPreview raised = PreviewTerrainAdjust(feet, false, "10", "1", true);
    EXPECT_EQ(raised.lowest, "14.18"); // the offset shrinks to 535/128 ft
    EXPECT_EQ(raised.highest, "511.99");
}

class TerrainAdjustModeTest : public ::testing::TestWithParam<TerrainMode>
{
protected:
    void SetUp() override
    {
        MakeLakeTrack(track, GetParam());
        track.SetWaterLevel(8);
        auto object = std::make_unique<TrackObject>();
        object->x = 100 * 64 + 20;
        object->z = 100 * 64 + 30;
        object->y = kGround + 7;
        object->yFraction = 77;
        // The track takes ownership in the next line; this plain pointer lets the tests read the
        // object afterwards, even after an undo.
        placed = object.get();
        track.objects.Set(3, std::move(object));
        track.trucks[0].x = 120 * 64;
        track.trucks[0].z = 120 * 64;
        track.trucks[0].y = kGround + 2;
    }
    // A lake height moved by the offset, then to the nearest valid one: 8-bit
    // ground lies on multiples of 4, which a lake height keeps off.
    int32_t MovedLake(int32_t height) const
    {
        // Subtracts 1 without looking at the height, so it suits only offsets in multiples of 4,
        // such as the +16 and -8 used here.
        return GetParam() == kTerrainTraditional8 ? height - 1 : height;
    }

    CTrackPOD track;
    TerrainUndo undo;
    TrackObject* placed = nullptr;
};

TEST_P(TerrainAdjustModeTest, RaiseMovesEverythingAlongAndIsOneUndoStep)
{
    const TerrainState before = Capture(track);
    const TerrainHeightRange range = GetTerrainHeightRange(track);
    EXPECT_FALSE(range.fineHeights); // a classic track: steps
    EXPECT_EQ(range.lowest8, kFloor);
    EXPECT_EQ(range.highest8, kWall);

    TerrainAdjustRequest request;
    // One step of ground equals 4 units of water height, so 4 steps raise the water and the lake
    // by 16. Objects and trucks store y in steps and rise by 4; the object's fraction stays as it
    // is.
    request.steps = 4;
    const TerrainAdjustResult result = AdjustTerrainHeights(track, undo, range, request);
    ASSERT_TRUE(result.applied);
    EXPECT_FALSE(result.check.cancelled) << result.check.message;
    EXPECT_TRUE(result.memoryMessage.empty());
    EXPECT_EQ(track.terrain.GetHeights8()[100 * 256 + 100], kGround + 4);
    EXPECT_EQ(placed->y, kGround + 11);
    EXPECT_EQ(placed->yFraction, 77);
    EXPECT_EQ(track.trucks[0].y, kGround + 6);
    EXPECT_EQ(track.GetWaterLevel(), 8 + 16);
    EXPECT_EQ(track.lakes.GetLake(0)->waterHeight, MovedLake(kLakeWater + 16));
    EXPECT_EQ(track.lakes.GetLake(0)->errorFlags, 0);

    // A single undo has to bring back the ground, the water level, the object and the truck
    // together.
    ASSERT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == before);
    EXPECT_EQ(track.GetWaterLevel(), 8);
    EXPECT_EQ(placed->y, kGround + 7);
    EXPECT_EQ(track.trucks[0].y, kGround + 2);
}

TEST_P(TerrainAdjustModeTest, WaterCanStayWhileTheLakesMove)
{
    TerrainAdjustRequest request;
    request.steps = -2;
    // This switch holds back the track's water level only; the lake still follows the ground by -2
    // * 4 = -8.
    request.moveWater = false;
    request.moveObjects = false;
    const TerrainAdjustResult result =
        AdjustTerrainHeights(track, undo, GetTerrainHeightRange(track), request);
    ASSERT_TRUE(result.applied);
    EXPECT_FALSE(result.check.cancelled) << result.check.message;
    EXPECT_EQ(track.GetWaterLevel(), 8);
    EXPECT_EQ(track.lakes.GetLake(0)->waterHeight, MovedLake(kLakeWater - 8));
    EXPECT_EQ(placed->y, kGround + 7);
}

TEST_P(TerrainAdjustModeTest, ScaleWithoutClipping)
{
    const TerrainState before = Capture(track);
    TerrainAdjustRequest request;
    request.scale = true;
    request.factor = 20.0; // 30 x 20 would pass 255: shrunk to 8.5
    request.moveObjects = false;
    const TerrainAdjustResult result =
        AdjustTerrainHeights(track, undo, GetTerrainHeightRange(track), request);
    ASSERT_TRUE(result.applied);
    EXPECT_FALSE(result.check.cancelled) << result.check.message;
    const TerrainHeightRange after = GetTerrainHeightRange(track);
    EXPECT_EQ(after.highest8, 255);
    // The water is scaled by the shrunk factor, 8 * 8.5 = 68; the requested 20 would have given
    // 160.
    EXPECT_EQ(track.GetWaterLevel(), 68);
    ASSERT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == before);
}

// All three modes must give the same results, apart from the lake height that MovedLake adjusts
// for the 8-bit grid.
INSTANTIATE_TEST_SUITE_P(Modes, TerrainAdjustModeTest,
                         ::testing::Values(kTerrainTraditional8, kTerrainFiner16, kTerrainFullMap));

TEST(TerrainAdjustTest, VersionSixTracksTakeFeet)
{
    CTrackPOD track;
    MakeLakeTrack(track, kTerrainFiner16);
    // This call switches the track to fine heights, so it has to come before the range is read.
    // The range then counts 256 units to a step.
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    const TerrainHeightRange range = GetTerrainHeightRange(track);
    EXPECT_TRUE(range.fineHeights);
    EXPECT_EQ(range.lowest16, kFloor * 256);
    EXPECT_EQ(range.highest16, kWall * 256);
    TerrainAdjustRequest request;
    request.offset = 128 * 3; // 3 ft
    request.moveObjects = false;
    TerrainUndo undo;
    const TerrainAdjustResult result = AdjustTerrainHeights(track, undo, range, request);
    ASSERT_TRUE(result.applied);
    EXPECT_EQ(track.terrain.GetHeights16()[100 * 256 + 100], kGround * 256 + 384);
    // Lake heights count half feet, so 3 ft is 6. The 16-bit mode needs no correction by 1.
    EXPECT_EQ(track.lakes.GetLake(0)->waterHeight, kLakeWater + 6);
}

} // namespace
