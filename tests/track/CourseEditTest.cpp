/*
 * Checks the editing of course segments on bare lists and tracks, with no window or mouse
 * involved. Most tests fill a course with segments of predictable numbers, apply one edit and
 * compare coordinates, counts and neighbours with values worked out by hand. Segments are picked
 * by anchor: anchor 2i is the start of segment i and 2i + 1 its end. Courses go by number, 0 being
 * the main one, and the others do not exist until something makes them.
 */
#include "track/CourseEdit.h"

#include "platform/CrtRand.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

// The height comes last in each triple: x, z, then y. Fields not named here keep their defaults.
CourseSegment Segment(int32_t sx, int32_t sz, int32_t sy, int32_t ex, int32_t ez, int32_t ey,
                      int32_t limit = 0)
{
    CourseSegment s;
    s.startX = sx;
    s.startZ = sz;
    s.startY = sy;
    s.endX = ex;
    s.endZ = ez;
    s.endY = ey;
    s.cSpeedLimit = limit;
    return s;
}

void Fill(CourseList& list, int count)
{
    // Segment i runs from x 100i to 100i + 80 with limit 10 + i, so segment 1 spans 100 to 180
    // with limit 11. The start x or the limit thus tells which segment sits at an index after an
    // edit. Index -1 appends.
    for (int i = 0; i < count; ++i)
        *list.InsertSegment(-1) = Segment(100 * i, 50, 3, 100 * i + 80, 60, 4, 10 + i);
}

} // namespace

TEST(CourseEditTest, InsertBesideAnchorEndsAndStarts)
{
    CourseList list;
    Fill(list, 2);
    // The end of the last segment: a 20-ft segment 10 ft beyond it.
    ASSERT_EQ(InsertSegmentAtAnchor(list, 3), 2);
    const CourseSegment& after = *list.GetSegment(2);
    // Two units make a foot: the gap of 10 ft is 20 units and the length of 20 ft is 40, giving
    // 200 to 240. Z and height come from the anchor's own end (60 and 4), not from the segment's
    // start (50 and 3).
    EXPECT_EQ(after.startX, 180 + 20);
    EXPECT_EQ(after.endX, 180 + 60);
    EXPECT_EQ(after.startZ, 60);
    EXPECT_EQ(after.endZ, 60);
    EXPECT_EQ(after.startY, 4);
    EXPECT_EQ(after.endY, 4);
    EXPECT_EQ(after.cTrackWidth, 16);
    // The start of segment 1: the new one goes in front and ends 10 ft before it.
    ASSERT_EQ(InsertSegmentAtAnchor(list, 2), 1);
    const CourseSegment& before = *list.GetSegment(1);
    EXPECT_EQ(before.startX, 100 - 60);
    EXPECT_EQ(before.endX, 100 - 20);
    EXPECT_EQ(before.startZ, 50);
    EXPECT_EQ(before.endY, 3);
    // The old segment 1 has moved up to index 2.
    EXPECT_EQ(list.GetSegment(2)->startX, 100);
    EXPECT_EQ(list.GetCount(), 4);
    // Four segments have anchors 0 to 7, so 8 is the first one out of range. Both refusals must
    // leave the count alone.
    EXPECT_EQ(InsertSegmentAtAnchor(list, 8), -1);
    EXPECT_EQ(InsertSegmentAtAnchor(list, -1), -1);
    EXPECT_EQ(list.GetCount(), 4);
}

TEST(CourseEditTest, FirstSegmentOfMainCourseLinesUpTheTrucks)
{
    CTrackPOD track;
    ASSERT_TRUE(InsertFirstSegment(track, 0, 1000, 2000, 30));
    ASSERT_EQ(track.mainCourse.GetCount(), 1);
    const CourseSegment& s = *track.mainCourse.GetSegment(0);
    EXPECT_EQ(s.startX, 1000);
    EXPECT_EQ(s.endX, 1040);
    EXPECT_EQ(s.endZ, 2000);
    EXPECT_EQ(s.endY, 30);
    for (int i = 0; i < CTrackPOD::kTruckCount; ++i) {
        // The row begins 40 units short of the segment's start in x and z (1000 - 40 and 2000 -
        // 40), with 20 units from truck to truck.
        EXPECT_EQ(track.trucks[std::size_t(i)].x, 960 + 20 * i);
        EXPECT_EQ(track.trucks[std::size_t(i)].z, 1960);
        EXPECT_EQ(track.trucks[std::size_t(i)].y, 30);
    }
    // Refused because the main course already has a segment.
    EXPECT_FALSE(InsertFirstSegment(track, 0, 0, 0, 0));

    // An extended course is made by its first segment; the trucks stay.
    ASSERT_EQ(GetCourse(track, 3), nullptr);
    ASSERT_TRUE(InsertFirstSegment(track, 3, 5, 6, 7));
    ASSERT_NE(GetCourse(track, 3), nullptr);
    EXPECT_EQ(GetCourse(track, 3)->GetCount(), 1);
    EXPECT_EQ(track.trucks[0].x, 960);
    // Course 5 is refused, while 4 is accepted in the generating test below.
    EXPECT_FALSE(InsertFirstSegment(track, 5, 0, 0, 0));
}

TEST(CourseEditTest, PickedPointIsRelativeToCameraCellAndRoundsOn16BitTerrain)
{
    CoursePick pick;
    pick.x = 10;
    pick.z = 20;
    pick.y = 300;
    // The fractions straddle one half of 256: 128 must round up and 127 must not.
    pick.fractionX = 128;
    pick.fractionZ = 127;
    pick.fractionY = 200;
    int32_t x = 0, z = 0, h = 0;
    // Without 16-bit terrain the fractions play no part: x is 3 * 64 + 10 = 202, and the height
    // 300 comes out as 100.
    CoursePointFromPick(pick, 3, 4, false, x, z, h);
    EXPECT_EQ(x, 3 * 64 + 10);
    EXPECT_EQ(z, 4 * 64 + 20);
    EXPECT_EQ(h, 100);
    // The same pick now gains one in x (128) and in height (200), but none in z (127).
    CoursePointFromPick(pick, 3, 4, true, x, z, h);
    EXPECT_EQ(x, 3 * 64 + 11);
    EXPECT_EQ(z, 4 * 64 + 20);
    EXPECT_EQ(h, 101);
}

TEST(CourseEditTest, DeleteAndReverseActOnTheAnchorsSegment)
{
    CourseList list;
    Fill(list, 3);
    // Anchor 3 is the end of segment 1 and anchor 2 below its start; either one picks the whole
    // segment. Reversing swaps the two ends, heights included, and keeps the limit.
    ASSERT_TRUE(ReverseSegmentAtAnchor(list, 3));
    const CourseSegment& r = *list.GetSegment(1);
    EXPECT_EQ(r.startX, 180);
    EXPECT_EQ(r.startZ, 60);
    EXPECT_EQ(r.startY, 4);
    EXPECT_EQ(r.endX, 100);
    EXPECT_EQ(r.endZ, 50);
    EXPECT_EQ(r.endY, 3);
    EXPECT_EQ(r.cSpeedLimit, 11);
    ASSERT_TRUE(DeleteSegmentAtAnchor(list, 2));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetSegment(1)->startX, 200);
    // Two segments are left, with anchors 0 to 3, so 4 is just out of range.
    EXPECT_FALSE(DeleteSegmentAtAnchor(list, 4));
    EXPECT_FALSE(ReverseSegmentAtAnchor(list, -1));
}

TEST(CourseEditTest, SpeedLimitHalvesForDialogAndAppliesToSameIndexEverywhere)
{
    CTrackPOD track;
    Fill(track.mainCourse, 4);
    Fill(*GetOrMakeCourse(track, 1), 4);
    Fill(*GetOrMakeCourse(track, 2), 3); // too short for segment 3
    CourseSegment odd;
    odd.cSpeedLimit = 25;
    // The dialog shows half the stored limit, rounded down, and a negative limit as 0. An odd
    // value does not survive the round trip: 25 shows as 12, which is stored as 24.
    EXPECT_EQ(SpeedLimitForDialog(odd), 12u);
    odd.cSpeedLimit = -6;
    EXPECT_EQ(SpeedLimitForDialog(odd), 0u);

    // With false the edit stays in course 1; segment 3 of the main course keeps its 10 + 3.
    ApplySpeedLimit(track, 1, 3, SpeedLimitFromDialog(12), false);
    EXPECT_EQ(GetCourse(track, 1)->GetSegment(3)->cSpeedLimit, 24);
    EXPECT_EQ(track.mainCourse.GetSegment(3)->cSpeedLimit, 13);

    ApplySpeedLimit(track, 1, 3, SpeedLimitFromDialog(30), true);
    EXPECT_EQ(track.mainCourse.GetSegment(3)->cSpeedLimit, 60);
    EXPECT_EQ(GetCourse(track, 1)->GetSegment(3)->cSpeedLimit, 60);
    // Course 2 ends at index 2, so it has no segment to change and must come through untouched.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetCourse(track, 2)->GetSegment(i)->cSpeedLimit, 10 + i);
    EXPECT_EQ(track.mainCourse.GetSegment(2)->cSpeedLimit, 12);
}

TEST(CourseEditTest, GenerateFromMainCopiesEverySegmentWithSmallJitter)
{
    CTrackPOD track;
    Fill(track.mainCourse, 40);
    // Two segments are there beforehand, so a count of 40 rather than 42 proves that the old
    // content is replaced.
    Fill(*GetOrMakeCourse(track, 2), 2);
    // A fixed seed makes each run draw the same numbers.
    platform::CrtRand rand(7);
    ASSERT_TRUE(GenerateFromMain(track, 2, [&] { return rand.Next(); }));
    const CourseList& made = *GetCourse(track, 2);
    ASSERT_EQ(made.GetCount(), 40);
    // Both start beyond the possible offsets, so the first difference replaces them. The last
    // check below then proves that the offsets vary.
    int lowest = 100, highest = -100;
    for (int i = 0; i < 40; ++i) {
        const CourseSegment& m = *track.mainCourse.GetSegment(i);
        const CourseSegment& c = *made.GetSegment(i);
        for (int d : {c.startX - m.startX, c.startZ - m.startZ, c.endX - m.endX, c.endZ - m.endZ}) {
            lowest = std::min(lowest, d);
            highest = std::max(highest, d);
        }
        EXPECT_EQ(c.startY, m.startY);
        EXPECT_EQ(c.endY, m.endY);
        EXPECT_EQ(c.cSpeedLimit, m.cSpeedLimit);
        EXPECT_EQ(c.cTrackWidth, m.cTrackWidth);
    }
    EXPECT_GE(lowest, -7);
    EXPECT_LE(highest, 8);
    EXPECT_LT(lowest, highest);

    // The draws go to start x, start z, end x, end z in turn.
    int values[] = {0, 15, 7, 8};
    int n = 0;
    ASSERT_TRUE(GenerateFromMain(track, 4, [&] { return values[n++ % 4]; }));
    const CourseSegment& first = *GetCourse(track, 4)->GetSegment(0);
    EXPECT_EQ(first.startX, 0 - 7);
    EXPECT_EQ(first.startZ, 50 + 8);
    EXPECT_EQ(first.endX, 80 + 0);
    EXPECT_EQ(first.endZ, 60 + 1);

    // The main course is the source and cannot be its own target. An empty main course is refused
    // as well, and the target course is not made.
    EXPECT_FALSE(GenerateFromMain(track, 0, [] { return 0; }));
    CTrackPOD empty;
    EXPECT_FALSE(GenerateFromMain(empty, 1, [] { return 0; }));
    EXPECT_EQ(GetCourse(empty, 1), nullptr);
}

TEST(CourseEditTest, DeleteAllSegmentsEmptiesExistingCoursesOnly)
{
    CTrackPOD track;
    Fill(track.mainCourse, 3);
    // An existing course is emptied but stays; for one that does not exist the call returns false
    // and must not create it.
    EXPECT_TRUE(DeleteAllSegments(track, 0));
    EXPECT_EQ(track.mainCourse.GetCount(), 0);
    EXPECT_FALSE(DeleteAllSegments(track, 1));
    EXPECT_EQ(GetCourse(track, 1), nullptr);
}
