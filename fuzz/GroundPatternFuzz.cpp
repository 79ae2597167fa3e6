// The ground pattern chunk ("OMGP") at the end of a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TrackPOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* track = new CTrackPOD();
    platform::ByteReader in(fuzz::Bytes(data, size));
    if (!track->ReadGroundPatternChunk(in))
        return 0;
    // What was read is written back the same.
    platform::ByteWriter out;
    track->WriteGroundPatternChunk(out);
    platform::ByteReader again(out.Bytes());
    FUZZ_CHECK(track->ReadGroundPatternChunk(again));
    return 0;
}
