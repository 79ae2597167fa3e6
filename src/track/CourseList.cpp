/*
 * Edits one course's list of segments and moves courses in and out of the project file. Segments
 * are changed by index in a vector, and are stored as ten 32-bit words each. Read and Write must
 * keep the same word order, X, Z, Y for each end, or stored coordinates change places. The section
 * functions pass one reader or writer through the main course and then the extended ones, so each
 * list has to use up exactly its own bytes for the next to start correctly.
 */
#include "track/CourseList.h"

#include "track/TrackPOD.h"

#include <memory>
#include <string>

CourseSegment* CourseList::GetSegment(int index)
{
    return index >= 0 && index < GetCount() ? &segments_[static_cast<std::size_t>(index)] : nullptr;
}

const CourseSegment* CourseList::GetSegment(int index) const
{
    return index >= 0 && index < GetCount() ? &segments_[static_cast<std::size_t>(index)] : nullptr;
}

CourseSegment* CourseList::InsertSegment(int index)
{
    // With 3 segments, an index of -1, 3 or 9 becomes 3, which is the end position that insert
    // accepts for appending.
    if (index < 0 || index >= GetCount())
        index = GetCount();
    auto it = segments_.insert(segments_.begin() + index, CourseSegment{});
    // The pointer goes into the vector's storage, so the next insert, removal, Clear or Read can
    // make it invalid.
    return &*it;
}

void CourseList::RemoveSegment(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    segments_.erase(segments_.begin() + index);
    if (segments_.empty())
        segments_.shrink_to_fit();
}

void CourseList::Clear()
{
    segments_.clear();
    segments_.shrink_to_fit();
    trackLength = kDefaultTrackLength;
}

bool CourseList::Read(platform::ByteReader& in)
{
    // This also puts trackLength back to its default, because the record carries no length of its
    // own.
    Clear();
    int32_t count = 0;
    if (!in.ReadS32(count))
        return false;
    if (count <= 0)
        return true;
    // Check the count against the bytes left before allocating for it.
    if (static_cast<uint64_t>(count) * kSegmentBytes > in.Remaining())
        return in.Fail("Course of " + std::to_string(count) + " segments is longer than the data left");
    std::vector<CourseSegment> segments(static_cast<std::size_t>(count));
    for (auto& s : segments) {
        int32_t words[10];
        for (auto& w : words)
            in.ReadS32(w);
        s.startX = words[0];
        s.startZ = words[1];
        s.startY = words[2];
        s.endX = words[3];
        s.endZ = words[4];
        s.endY = words[5];
        s.cSpeedLimit = words[6];
        s.cTrackWidth = words[7];
        s.reserved[0] = words[8];
        s.reserved[1] = words[9];
    }
    // One check covers all the word reads above. The segments were built in a local vector, so a
    // failed read leaves the member list empty.
    if (!in.Ok())
        return false;
    segments_ = std::move(segments);
    return true;
}

bool CourseList::Write(platform::ByteWriter& out) const
{
    out.WriteS32(GetCount());
    for (const auto& s : segments_) {
        out.WriteS32(s.startX);
        out.WriteS32(s.startZ);
        out.WriteS32(s.startY);
        out.WriteS32(s.endX);
        out.WriteS32(s.endZ);
        out.WriteS32(s.endY);
        out.WriteS32(s.cSpeedLimit);
        out.WriteS32(s.cTrackWidth);
        out.WriteS32(s.reserved[0]);
        out.WriteS32(s.reserved[1]);
    }
    return true;
}

bool ReadCoursesSection(platform::ByteReader& in, CTrackPOD& track)
{
    if (!track.mainCourse.Read(in))
        return false;
    int32_t count = 0;
    if (!in.ReadS32(count))
        return false;
    // Every list takes at least its 4-byte count.
    if (count > 0 && static_cast<uint64_t>(count) * 4 > in.Remaining())
        return in.Fail("Extended course count " + std::to_string(count) + " is larger than the data left");
    int kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (kept < CTrackPOD::kExtendedCourses) {
            auto list = std::make_unique<CourseList>();
            if (!list->Read(in))
                return false;
            track.extendedCourses[static_cast<std::size_t>(kept++)] = std::move(list);
        } else {
            // A list's length is known only from its own count, so a surplus one is still parsed
            // to bring the reader to whatever follows it.
            CourseList scratch;
            if (!scratch.Read(in))
                return false;
            ++track.loadCounters.droppedRecords;
        }
    }
    // Slots past the last list read are emptied, so courses the track held before do not remain.
    for (int i = kept; i < CTrackPOD::kExtendedCourses; ++i)
        track.extendedCourses[static_cast<std::size_t>(i)].reset();
    return true;
}

void WriteCoursesSection(platform::ByteWriter& out, const CTrackPOD& track)
{
    track.mainCourse.Write(out);
    int32_t count = 0;
    for (const auto& course : track.extendedCourses)
        count += course ? 1 : 0;
    out.WriteS32(count);
    for (const auto& course : track.extendedCourses)
        if (course)
            course->Write(out);
}
