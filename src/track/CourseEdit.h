#pragma once

// What the course commands do to the track's race courses: course 0 is the
// main course, 1..4 the extended courses (which may not exist).

#include "track/CourseList.h"

#include <cstdint>
#include <functional>

class CTrackPOD;

// The list of a course, or null (an extended course never made, or a number
// outside 0..4). The making form makes a missing extended course.
CourseList* GetCourse(CTrackPOD& track, int course);
CourseList* GetOrMakeCourse(CTrackPOD& track, int course);

// A new segment beside an anchor (2 x segment, + 1 for its end): 20 ft long,
// 10 ft beyond the end along x after the segment, or 10 ft before the start
// in front of it. The new segment's index, or -1 without that segment.
int InsertSegmentAtAnchor(CourseList& course, int anchor);

// A picked ground point relative to the camera cell: coordinates in half-feet
// (x, z) and 1/128 ft (y), each with a 1/256 fraction.
struct CoursePick
{
    int32_t x = 0, y = 0, z = 0;
    int32_t fractionX = 0, fractionY = 0, fractionZ = 0;
};

// The world point of a pick: half-feet and 2-ft steps; on 16-bit terrain a
// fraction of one half or more rounds up.
void CoursePointFromPick(const CoursePick& pick, int cameraCellX, int cameraCellY, bool sixteenBit,
                         int32_t& x, int32_t& z, int32_t& height);

// The first segment of an empty course, 20 ft along x from the point; for the
// main course the nine truck starts are lined up beside it. False when the
// course is not empty.
bool InsertFirstSegment(CTrackPOD& track, int course, int32_t x, int32_t z, int32_t height);

// The segment of an anchor removed, or its ends swapped; false without it.
bool DeleteSegmentAtAnchor(CourseList& course, int anchor);
bool ReverseSegmentAtAnchor(CourseList& course, int anchor);

// The speed limit the dialog shows for a segment, and the one stored from it.
inline uint32_t SpeedLimitForDialog(const CourseSegment& segment)
{
    // A negative limit (from a damaged file) shows as no limit.
    return segment.cSpeedLimit > 0 ? static_cast<uint32_t>(segment.cSpeedLimit / 2) : 0u;
}
inline int32_t SpeedLimitFromDialog(uint32_t value)
{
    return static_cast<int32_t>(value * 2u);
}
// Stores a speed limit into the segment of index in course, or with applyAll
// into the segment of that index of every course that has one.
void ApplySpeedLimit(CTrackPOD& track, int course, int index, int32_t limit, bool applyAll);

// Replaces an extended course by a copy of the main course whose segment ends
// each move by (r AND 15) - 7 half-feet, r from next() (start x, start z, end x,
// end z in this order). False for the main course or an empty main course.
bool GenerateFromMain(CTrackPOD& track, int course, const std::function<int()>& next);

// Removes every segment; false when the course does not exist.
bool DeleteAllSegments(CTrackPOD& track, int course);
