// Feeds bytes as a pod to the track list of View POD and to the whole pod
// track loader, for the first two tracks. One track serves every load: the
// load resets it, the rest is put back first. The warnings that quote the
// situation and level files are plain ASCII.

#include "FuzzTrack.h"
#include "pod/PodArchive.h"
#include "pod/PodExtract.h"
#include "track/TrackPOD.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PodFile file;
    file.OpenBytes(std::vector<uint8_t>(data, data + size));
    PodTrackList tracks;
    std::string report;
    const int count = ListPodTracks(file, tracks, report);
    static CTrackPOD track;
    for (int n = 0; n < count && n < 2; ++n) {
        fuzz::ResetDocumentSettings(track);
        track.LoadFromPod(file, "fuzz.pod", n);
        fuzz::CheckQuotingWarnings(track);
    }
    return 0;
}
