// Feeds bytes to the heights and ground-box readers of a pod: as a version-6
// height map (raw and PNG) and as a pod holding ground-box layers. One track
// serves every read, wholly reset before each.

#include "pod/PodArchive.h"
#include "track/TrackPOD.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD track;
    std::vector<uint8_t> bytes(data, data + size);
    {
        // The reset leaves a 256-cell world; the scale makes it a tall
        // version-6 one, as a pod's load does.
        track.ResetAll();
        track.ApplyVersion6HeightScale(32, 5);
        std::string reason;
        track.LoadVersion6Heights(nullptr, "DATA\\A.RAW", &bytes, 32, 5, reason);
        track.LoadVersion6Heights(nullptr, "DATA\\A.PNG", &bytes, 32, 5, reason);
        track.LoadHeightsPng(nullptr, "DATA\\A.PNG", &bytes, "", false, -1);
    }
    PodFile file;
    file.OpenBytes(bytes);
    PodDirectory directory;
    std::string error;
    if (!ReadPodDirectory(file, directory, error))
        return 0;
    for (int kind = 0; kind < 2; ++kind) {
        track.ResetAll();
        if (kind == 1)
            track.ApplyVersion6HeightScale(128, 0);
        track.podDirectory = directory.entries;
        track.LoadGroundBoxes(file, "DATA\\A.RAW");
    }
    return 0;
}
