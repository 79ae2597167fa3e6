// The ground boxes of a project file; the first byte picks the file version
// and the kind of track (Classic or a 512-cell version-6 track).
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/GroundBox.h"
#include "track/TrackPOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* track = new CTrackPOD();
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    track->ResetToNewTrack();
    if (choice & 0x80)
        track->SetWorldSize(true, 512, true);
    const int version = 1 + (choice & 0x7F) % 25;
    platform::ByteReader in(bytes);
    if (!ReadGroundBoxSection(in, version, *track))
        return 0;
    platform::ByteWriter out;
    WriteGroundBoxSection(out, version, *track);
    // What was written is read back into a track without boxes.
    track->groundBoxes.Clear();
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(ReadGroundBoxSection(back, version, *track));
    return 0;
}
