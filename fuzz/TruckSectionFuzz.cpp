// The nine truck records of a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TrackPOD.h"
#include "track/TruckEntry.h"

// Reads the input into one track that is kept between inputs and reset before each, then checks
// that the trucks it accepted can be written and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* track = new CTrackPOD();
    track->ResetToNewTrack();
    platform::ByteReader in(fuzz::Bytes(data, size));
    if (!ReadTrucks(in, *track))
        return 0;
    platform::ByteWriter out;
    WriteTrucks(out, *track);
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(ReadTrucks(back, *track));
    return 0;
}
