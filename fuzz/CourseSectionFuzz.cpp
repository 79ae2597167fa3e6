// The courses section of a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/CourseList.h"
#include "track/TrackPOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One track serves every input and is never freed, so it must be reset before each read.
    static CTrackPOD* track = new CTrackPOD();
    track->ResetToNewTrack();
    platform::ByteReader in(fuzz::Bytes(data, size));
    if (!ReadCoursesSection(in, *track))
        return 0;
    platform::ByteWriter out;
    // Whatever the reader accepts must, once written out, be accepted again by a fresh track.
    WriteCoursesSection(out, *track);
    platform::ByteReader back(out.Bytes());
    track->ResetToNewTrack();
    FUZZ_CHECK(ReadCoursesSection(back, *track));
    return 0;
}
