// A palette (.ACT: 256 x R, G, B) as held in a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TrackPalette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TrackPalette palette;
    palette.Reset();
    const TrackPalette before = palette;
    platform::ByteReader in(fuzz::Bytes(data, size));
    if (!palette.ReadAct(in, "ART\\FUZZ.ACT")) {
        // A short palette leaves the one there was.
        FUZZ_CHECK(palette.entries == before.entries);
        return 0;
    }
    platform::ByteWriter out;
    palette.WriteAct(out);
    FUZZ_CHECK(out.Size() == TrackPalette::kActSize);
    return 0;
}
