// The project file (.oml) reader; a track it loads and can save must load again.
// One track serves every input, wholly reset before each.
#include "FuzzSupport.h"

#include "track/TrackPOD.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* track = new CTrackPOD();
    track->ResetAll();
    if (!track->LoadBinaryFromBytes(fuzz::Bytes(data, size)))
        return 0;
    std::vector<uint8_t> saved;
    if (!track->SaveBinaryToBytes(saved))
        return 0;
    FUZZ_CHECK(track->LoadBinaryFromBytes(saved));
    return 0;
}
