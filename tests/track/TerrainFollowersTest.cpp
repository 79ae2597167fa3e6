/*
 * Checks that things standing on the terrain keep their height above it when the ground is edited.
 * A test places objects, truck starts or course segments on a track, collects the followers while
 * the ground is still old, changes the ground, then moves the followers and reads the new heights
 * from the track. That order matters, because a follower carries the ground height measured when
 * it was collected, and the move works from the difference. Followers point straight into the
 * track's own fields, so those fields have to stay in place between the two calls.
 */
#include "track/TerrainFollowers.h"

#include "TerrainEditTestSupport.h"
#include "track/TerrainBrush.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace terraintest;

// The track takes ownership of the object; the returned pointer is good while the slot keeps it.
// The fixed fractions 100 and 30 put the object off a whole coordinate, and the order test looks
// for them again in the collected follower.
TrackObject* PlaceObject(CTrackPOD& track, long slot, int32_t x, int32_t z, int32_t y, int16_t yFraction)
{
    auto object = std::make_unique<TrackObject>();
    object->x = x;
    object->z = z;
    object->xFraction = 100;
    object->zFraction = 30;
    object->y = y;
    object->yFraction = yFraction;
    TrackObject* placed = object.get();
    track.objects.Set(slot, std::move(object));
    return placed;
}

CourseSegment* AddSegment(CourseList& course, int32_t x0, int32_t z0, int32_t x1, int32_t z1, int32_t y)
{
    CourseSegment* segment = course.InsertSegment(-1);
    segment->startX = x0;
    segment->startZ = z0;
    segment->endX = x1;
    segment->endZ = z1;
    segment->startY = y;
    segment->endY = y;
    return segment;
}

// Joins whole steps and fraction into one count of 1/256 steps, so two clearances compare exactly
// even after a carry from fraction to whole. An object at 107 and 90/256 over ground at 100 gives
// 27482 - 25600 = 1882.
int32_t Clearance256(CTrackPOD& track, const TrackObject& object)
{
    int32_t whole = 0, fraction = 0;
    track.terrain.GetGroundUnder(object.x, object.z, object.xFraction, object.zFraction, whole, fraction);
    return (object.y * 256 + object.yFraction) - (whole * 256 + fraction);
}

// Holds no state of its own: the parameter is the terrain mode, and each test body builds a fresh
// track in it.
class TerrainFollowersModeTest : public ::testing::TestWithParam<TerrainMode>
{
};

// Cell (100, 100) lies inside a raise of 25 cells around it, on every grid.
TEST_P(TerrainFollowersModeTest, RaisingTheGroundRaisesEveryFollowerByTheSameSteps)
{
    const TerrainMode mode = GetParam();
    CTrackPOD track;
    ASSERT_TRUE(track.terrain.SetMode(mode));
    const int32_t at = 100 * 64 + 16;
    TrackObject* object = PlaceObject(track, 5, at, at + 20, 107, 90);
    TrackObject* outside = PlaceObject(track, 9, 10 * 64, 10 * 64, 104, 3);
    track.trucks[1].x = at;
    track.trucks[1].z = at;
    track.trucks[1].y = 103;
    // Two segments sharing an end inside the raise, one far outside it.
    AddSegment(track.mainCourse, at - 64, at, at, at, 101);
    AddSegment(track.mainCourse, at, at, at + 64, at + 64, 101);
    track.extendedCourses[1] = std::make_unique<CourseList>();
    CourseSegment* far = AddSegment(*track.extendedCourses[1], 20 * 64, 20 * 64, 30 * 64, 20 * 64, 100);
    const CourseSegment* first = track.mainCourse.GetSegment(0);
    const CourseSegment* second = track.mainCourse.GetSegment(1);

    const std::vector<HeightFollower> followers = CollectHeightFollowers(track);
    // Two objects, nine truck starts whether placed or not, and two ends for each of three
    // segments: 17.
    ASSERT_EQ(followers.size(), 2u + 9u + 2u * 3u);
    const bool fine = mode == kTerrainFullMap;
    // The full map has four grid points along an axis where the other modes have one, so brush
    // size and centre are multiplied by four to cover the same ground. The amount 2560 is ten
    // steps of 256.
    const TerrainBrush raise = MakeBrush(kBrushToolRaise, fine ? 100 : 25, 2560, fine);
    ASSERT_TRUE(ApplyTerrainBrush(track.terrain, raise, fine ? 400 : 100, fine ? 400 : 100, {}, {}));
    MoveHeightFollowers(track, followers);

    // 107 + 10; the fraction stays at 90 because the raise is a whole number of steps.
    EXPECT_EQ(object->y, 117);
    EXPECT_EQ(object->yFraction, 90);
    EXPECT_EQ(outside->y, 104);
    EXPECT_EQ(outside->yFraction, 3);
    EXPECT_EQ(track.trucks[1].y, 113);
    EXPECT_EQ(track.trucks[2].y, 100);
    // Each segment stores its own copy of the shared point, and each copy moves once: 101 + 10 =
    // 111, not 121.
    EXPECT_EQ(first->startY, 111);
    EXPECT_EQ(first->endY, 111);
    EXPECT_EQ(second->startY, 111);
    EXPECT_EQ(second->endY, 111);
    EXPECT_EQ(far->startY, 100);
    EXPECT_EQ(far->endY, 100);
}

// On a shaped change an object keeps its clearance exactly: in 1/256 of a
// step on the 16-bit terrains, in whole steps on the 8-bit grid.
TEST_P(TerrainFollowersModeTest, ObjectsKeepTheirClearanceOnAHill)
{
    const TerrainMode mode = GetParam();
    CTrackPOD track;
    ASSERT_TRUE(track.terrain.SetMode(mode));
    std::vector<TrackObject*> objects;
    for (int i = 0; i < 6; ++i)
        objects.push_back(
            PlaceObject(track, i, 98 * 64 + 23 * i, 99 * 64 + 17 * i, 120 + i, int16_t(40 * i)));
    std::vector<int32_t> before;
    for (TrackObject* object : objects)
        before.push_back(mode == kTerrainTraditional8
                             ? object->y - track.terrain.GetHeight8At(object->x, object->z)
                             : Clearance256(track, *object));

    const std::vector<HeightFollower> followers = CollectHeightFollowers(track);
    const bool fine = mode == kTerrainFullMap;
    // 5000 is about 19.5 steps, so the rise is not whole and fractions have to carry. The fine
    // centre 396, 398 is 99, 99.5 in coarse cells, close to the 99, 100 of the other modes.
    TerrainBrush hill = MakeBrush(kBrushToolHill, fine ? 40 : 9, 5000, fine);
    ASSERT_TRUE(ApplyTerrainBrush(track.terrain, hill, fine ? 396 : 99, fine ? 398 : 100, {}, {}));
    MoveHeightFollowers(track, followers);

    // Counts objects whose whole height changed. Without this the clearance checks would also pass
    // if the hill missed them all.
    int moved = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        TrackObject& object = *objects[i];
        moved += object.y != 120 + int(i);
        if (mode == kTerrainTraditional8)
            EXPECT_EQ(object.y - track.terrain.GetHeight8At(object.x, object.z), before[i]) << i;
        else
            EXPECT_EQ(Clearance256(track, object), before[i]) << i;
        // The clearance alone would not notice a fraction that was never carried: 100 and 300/256
        // is the same height as 101 and 44/256.
        EXPECT_GE(object.yFraction, 0);
        EXPECT_LT(object.yFraction, 256);
    }
    EXPECT_GT(moved, 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, TerrainFollowersModeTest,
                         ::testing::Values(kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16,
                                           kTerrainFullMap));

// A point without a fraction moves by the ground's change rounded to whole
// steps at both ends: 0.4 of a step moves it only when the rounding flips.
TEST(TerrainFollowersTest, PointsWithoutFractionMoveByRoundedSteps)
{
    struct Case
    {
        int32_t ground;
        int32_t rise;
        int32_t moved;
    };
    // Second row: 25700 is 100.39 steps and rounds to 100, 25802 is 100.79 and rounds to 101, so
    // the point moves by 1. Fifth row: 25471 is 99.496 and rounds to 99, while a fall of 102 ends
    // at 99.6 and rounds back to 100.
    const Case cases[] = {
        {25600, 102, 0},  {25700, 102, 1},   {25600, -102, 0},
        {25650, -102, 0}, {25600, -129, -1}, {25600, 2560, 10},
    };
    for (const Case& c : cases) {
        CTrackPOD track;
        ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
        int32_t* heights = track.terrain.GetHeights16();
        // Row 50, column 50 lies at 50 * 64 on both axes, exactly under truck 4, so neighbouring
        // points have no share in the ground there.
        heights[50 * 256 + 50] = c.ground;
        track.terrain.SyncBytesFromHeights();
        track.trucks[4].x = 50 * 64;
        track.trucks[4].z = 50 * 64;
        track.trucks[4].y = 120;
        // Has to come before the second write, since it records the old ground.
        const std::vector<HeightFollower> followers = CollectHeightFollowers(track);
        heights[50 * 256 + 50] = c.ground + c.rise;
        track.terrain.SyncBytesFromHeights();
        MoveHeightFollowers(track, followers);
        EXPECT_EQ(track.trucks[4].y, 120 + c.moved) << c.ground << " " << c.rise;
    }
}

TEST(TerrainFollowersTest, FollowersComeInSlotTruckAndCourseOrder)
{
    CTrackPOD track;
    // No objects and no segments: the nine truck starts.
    std::vector<HeightFollower> followers = CollectHeightFollowers(track);
    ASSERT_EQ(followers.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(followers[i].height, &track.trucks[i].y);
        EXPECT_EQ(followers[i].fraction, nullptr);
    }

    // Filled against slot order, so the checks below show that the slot number decides and not the
    // order of placing.
    TrackObject* late = PlaceObject(track, 40, 64, 64, 100, 0);
    TrackObject* early = PlaceObject(track, 2, 128, 128, 100, 0);
    const CourseSegment* main = AddSegment(track.mainCourse, 0, 0, 64, 64, 100);
    track.extendedCourses[3] = std::make_unique<CourseList>();
    const CourseSegment* extended = AddSegment(*track.extendedCourses[3], 64, 64, 128, 128, 100);
    followers = CollectHeightFollowers(track);
    ASSERT_EQ(followers.size(), 2u + 9u + 4u);
    EXPECT_EQ(followers[0].height, &early->y);
    EXPECT_EQ(followers[0].fraction, &early->yFraction);
    EXPECT_EQ(followers[0].xFraction, 100);
    EXPECT_EQ(followers[0].zFraction, 30);
    EXPECT_EQ(followers[1].height, &late->y);
    // Objects take 0 and 1, trucks 2 to 10, so segment ends start at 11, the main course before
    // the extended one.
    EXPECT_EQ(followers[11].height, &main->startY);
    EXPECT_EQ(followers[12].height, &main->endY);
    EXPECT_EQ(followers[12].x, 64);
    EXPECT_EQ(followers[13].height, &extended->startY);
    EXPECT_EQ(followers[14].height, &extended->endY);
    EXPECT_EQ(followers[14].xFraction, 0);
    // The 8-bit grid measures whole steps, the 16-bit grids 1/256 of one.
    EXPECT_EQ(followers[0].ground, CTerrainGrid::kDefaultHeight8);
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    // Collected again because the earlier list holds ground heights in the unit of the previous
    // mode.
    EXPECT_EQ(CollectHeightFollowers(track)[0].ground, CTerrainGrid::kDefaultHeight8 * 256);
}

} // namespace
