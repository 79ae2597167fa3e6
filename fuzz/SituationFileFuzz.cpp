// Feeds bytes to the situation file reader as a loose situation file, and as
// a pod whose first entry is read as the situation file. One track serves
// every read, wholly reset before each.

#include "FuzzSupport.h"
#include "pod/PodArchive.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The reader's own warnings show the file's lines with every byte that is
// not printable ASCII by its code, so they are plain ASCII whatever it read.
void CheckWarnings(const CTrackPOD& track)
{
    for (const std::string& warning : track.GetLoadWarnings())
        if (warning.starts_with("The situation file") || warning.starts_with("Extended course "))
            FUZZ_CHECK(std::all_of(warning.begin(), warning.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

} // namespace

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
        CheckWarnings(track);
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
    CheckWarnings(track);
    return 0;
}
