// The ground boxes of a project file; the first byte picks the file version
// and the kind of track (Classic or a 512-cell version-6 track).
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/GroundBox.h"
#include "track/TrackPOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two tracks made once (a reset takes long); the reader only fills the
    // boxes and their layers, which are emptied for every input.
    static CTrackPOD* classic = new CTrackPOD();
    static CTrackPOD* version6 = [] {
        auto* made = new CTrackPOD();
        made->SetWorldSize(true, 512, true);
        return made;
    }();
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    CTrackPOD* track = choice & 0x80 ? version6 : classic;
    track->groundBoxes.Clear();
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
