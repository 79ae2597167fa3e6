// The course commands' changes to the track.

#include "track/CourseEdit.h"

#include "track/TrackPOD.h"

#include <memory>
#include <utility>

// Finds, adds, changes and removes the segments of a track's courses. A course number becomes a
// list through GetCourse or GetOrMakeCourse, and the track keeps ownership of that list. The
// anchor functions work on a list the caller already holds: anchor / 2 is the segment's index and
// the low bit tells its end from its start.
CourseList* GetCourse(CTrackPOD& track, int course)
{
    if (course == 0)
        return &track.mainCourse;
    if (course < 1 || course > CTrackPOD::kExtendedCourses)
        return nullptr;
    return track.extendedCourses[static_cast<std::size_t>(course - 1)].get();
}

// Numbers outside the extended range fall through to GetCourse, so 0 yields the main course and 9
// yields null.
CourseList* GetOrMakeCourse(CTrackPOD& track, int course)
{
    if (course < 1 || course > CTrackPOD::kExtendedCourses)
        return GetCourse(track, course);
    auto& list = track.extendedCourses[static_cast<std::size_t>(course - 1)];
    if (!list)
        list = std::make_unique<CourseList>();
    return list.get();
}

int InsertSegmentAtAnchor(CourseList& course, int anchor)
{
    if (anchor < 0)
        return -1;
    const int index = anchor / 2;
    const CourseSegment* at = course.GetSegment(index);
    if (!at)
        return -1;
    // Copied by value, because inserting may move the stored segments and leave the pointer
    // invalid.
    const CourseSegment old = *at;
    const bool atEnd = (anchor & 1) != 0;
    // Anchor 7 is the end of segment 3, so the new one becomes 4; anchor 6 is its start, so the
    // new one takes index 3 and the old one moves up.
    const int newIndex = atEnd ? index + 1 : index;
    CourseSegment* segment = course.InsertSegment(newIndex);
    if (!segment)
        return -1;
    if (atEnd) {
        segment->startX = old.endX + 20;
        segment->endX = old.endX + 60;
        segment->startZ = segment->endZ = old.endZ;
        segment->startY = segment->endY = old.endY;
    } else {
        segment->startX = old.startX - 60;
        segment->endX = old.startX - 20;
        segment->startZ = segment->endZ = old.startZ;
        segment->startY = segment->endY = old.startY;
    }
    return newIndex;
}

void CoursePointFromPick(const CoursePick& pick, int cameraCellX, int cameraCellY, bool sixteenBit,
                         int32_t& x, int32_t& z, int32_t& height)
{
    // A cell is 64 half-feet wide: cell 10 with a pick of 5 gives 645.
    x = cameraCellX * 64 + pick.x;
    z = cameraCellY * 64 + pick.z;
    height = pick.y / 3;
    if (sixteenBit) {
        x += pick.fractionX >= 128 ? 1 : 0;
        z += pick.fractionZ >= 128 ? 1 : 0;
        height += pick.fractionY >= 128 ? 1 : 0;
    }
}

bool InsertFirstSegment(CTrackPOD& track, int course, int32_t x, int32_t z, int32_t height)
{
    CourseList* list = GetOrMakeCourse(track, course);
    if (!list || list->GetCount() != 0)
        return false;
    CourseSegment* segment = list->InsertSegment(-1);
    segment->startX = x;
    segment->startZ = z;
    segment->startY = height;
    segment->endX = x + 40;
    segment->endZ = z;
    segment->endY = height;
    if (course == 0) {
        for (int i = 0; i < CTrackPOD::kTruckCount; ++i) {
            TruckEntry& truck = track.trucks[static_cast<std::size_t>(i)];
            // The trucks stand 20 half-feet apart, starting 40 before the point: for x = 1000 they
            // are at 960, 980 and so on up to 1120.
            truck.x = x - 40 + 20 * i;
            truck.z = z - 40;
            truck.y = height;
        }
    }
    return true;
}

bool DeleteSegmentAtAnchor(CourseList& course, int anchor)
{
    if (anchor < 0 || !course.GetSegment(anchor / 2))
        return false;
    course.RemoveSegment(anchor / 2);
    return true;
}

bool ReverseSegmentAtAnchor(CourseList& course, int anchor)
{
    // The sign must be tested first, since -1 / 2 is 0 in C++ and would pick the first segment.
    CourseSegment* segment = anchor < 0 ? nullptr : course.GetSegment(anchor / 2);
    if (!segment)
        return false;
    std::swap(segment->startX, segment->endX);
    std::swap(segment->startZ, segment->endZ);
    std::swap(segment->startY, segment->endY);
    return true;
}

void ApplySpeedLimit(CTrackPOD& track, int course, int index, int32_t limit, bool applyAll)
{
    if (!applyAll) {
        if (CourseList* list = GetCourse(track, course))
            if (CourseSegment* segment = list->GetSegment(index))
                segment->cSpeedLimit = limit;
        return;
    }
    // Extended courses that were never made come back as null and are skipped, not created.
    for (int c = 0; c <= CTrackPOD::kExtendedCourses; ++c)
        if (CourseList* list = GetCourse(track, c))
            if (CourseSegment* segment = list->GetSegment(index))
                segment->cSpeedLimit = limit;
}

bool GenerateFromMain(CTrackPOD& track, int course, const std::function<int()>& next)
{
    if (course < 1 || course > CTrackPOD::kExtendedCourses || track.mainCourse.GetCount() < 1)
        return false;
    // The copy is built apart and put in place at the end, so the old course stays whole until
    // then.
    auto list = std::make_unique<CourseList>();
    for (int i = 0; i < track.mainCourse.GetCount(); ++i) {
        CourseSegment* segment = list->InsertSegment(-1);
        *segment = *track.mainCourse.GetSegment(i);
        // The shift runs from -7 to +8: r = 31 gives 15 - 7 = 8. Heights are copied unchanged.
        for (int32_t* value : {&segment->startX, &segment->startZ, &segment->endX, &segment->endZ})
            *value += (next() & 15) - 7;
    }
    track.extendedCourses[static_cast<std::size_t>(course - 1)] = std::move(list);
    return true;
}

bool DeleteAllSegments(CTrackPOD& track, int course)
{
    CourseList* list = GetCourse(track, course);
    if (!list)
        return false;
    // Empties the list but keeps it, so an extended course still exists afterwards with no
    // segments.
    while (list->GetCount() > 0)
        list->RemoveSegment(0);
    return true;
}
