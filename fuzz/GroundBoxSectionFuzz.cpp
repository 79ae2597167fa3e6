// The ground boxes of a project file; the first byte picks the file version
// and the kind of track (Classic or a 512-cell version-6 track).
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/GroundBox.h"
#include "track/TrackPOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* classic = [] {
        auto* track = new CTrackPOD();
        return track;
    }();
    static CTrackPOD* version6 = [] {
        auto* track = new CTrackPOD();
        track->SetWorldSize(true, 512, true);
        return track;
    }();
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    CTrackPOD& track = choice & 0x80 ? *version6 : *classic;
    const int version = 1 + (choice & 0x7F) % 25;
    platform::ByteReader in(bytes);
    if (!ReadGroundBoxSection(in, version, track))
        return 0;
    platform::ByteWriter out;
    WriteGroundBoxSection(out, version, track);
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(ReadGroundBoxSection(back, version, track));
    return 0;
}
