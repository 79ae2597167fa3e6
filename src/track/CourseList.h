#pragma once

// A race course: a counted list of segments that the view draws and edits and
// the situation file carries. The main course lives in the track model, up to
// four extended courses beside it.

#include "platform/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CTrackPOD;

struct CourseSegment
{
    int32_t startX = 0; // half-feet
    int32_t startZ = 0;
    int32_t startY = 0; // 2-ft steps
    int32_t endX = 0;
    int32_t endZ = 0;
    int32_t endY = 0;
    int32_t cSpeedLimit = 0;
    int32_t cTrackWidth = 16;
    int32_t reserved[2] = {0, 0};
};

class CourseList
{
public:
    static constexpr int32_t kDefaultTrackLength = 5000;

    int GetCount() const { return static_cast<int>(segments_.size()); }
    CourseSegment* GetSegment(int index);
    const CourseSegment* GetSegment(int index) const;
    // Inserts a new segment (zero but for a track width of 16) before index;
    // an index outside 0..count-1 appends.
    CourseSegment* InsertSegment(int index);
    void RemoveSegment(int index);
    void Clear();

    // Set to 5000 by Clear; the situation file writes the main course's value.
    int32_t trackLength = kDefaultTrackLength;

    static constexpr std::size_t kSegmentBytes = 40;

    // 32-bit count, then 40-byte segments. The reader clears the list first
    // and leaves it empty when the segments cannot be read.
    bool Read(platform::ByteReader& in);
    bool Write(platform::ByteWriter& out) const;

private:
    std::vector<CourseSegment> segments_;
};

// The project file's courses: the main course, a 32-bit count of the extended
// courses that exist, then each of them in slot order. The reader fills the
// extended slots in order (a gap closes up) and reads and counts as dropped
// any list past the fourth.
bool ReadCoursesSection(platform::ByteReader& in, CTrackPOD& track);
void WriteCoursesSection(platform::ByteWriter& out, const CTrackPOD& track);
