// Feeds bytes to the situation file reader as a loose situation file, and as
// a pod whose first entry is read as the situation file. One track serves
// every read, wholly reset before each. The warnings that quote the file are
// plain ASCII.

#include "FuzzSupport.h"
#include "FuzzTrack.h"
#include "pod/PodArchive.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD track;
    std::vector<uint8_t> bytes(data, data + size);
    {
        PodFile file;
        file.OpenBytes(bytes);
        track.ResetAll();
        PodEntryStream in(file, 0, file.Size());
        track.ReadSituationFile(in);
        fuzz::CheckQuotingWarnings(track);
    }
    PodFile file;
    file.OpenBytes(bytes);
    PodDirectory directory;
    std::string error;
    if (!ReadPodDirectory(file, directory, error))
        return 0;
    track.ResetAll();
    track.podDirectory = directory.entries;
    PodEntryStream in(file, directory.entries[0]);
    track.ReadSituationFile(in);
    fuzz::CheckQuotingWarnings(track);
    return 0;
}
