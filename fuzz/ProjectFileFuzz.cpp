// The project file (.oml) reader; a track it loads and can save must load again.
// One track serves every input: the load resets it, the rest is put back first.
#include "FuzzSupport.h"
#include "FuzzTrack.h"

#include "track/TrackPOD.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* track = new CTrackPOD();
    fuzz::ResetDocumentSettings(*track);
    if (!track->LoadBinaryFromBytes(fuzz::Bytes(data, size)))
        return 0;
    std::vector<uint8_t> saved;
    if (!track->SaveBinaryToBytes(saved))
        return 0;
    FUZZ_CHECK(track->LoadBinaryFromBytes(saved));
    return 0;
}
