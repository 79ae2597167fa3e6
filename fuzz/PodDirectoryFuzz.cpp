// Feeds bytes to the pod directory reader and reads every entry it accepts.

#include "pod/PodArchive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PodFile file;
    file.OpenBytes(std::vector<uint8_t>(data, data + size));
    PodDirectory directory;
    std::string error;
    if (!ReadPodDirectory(file, directory, error, PodCountLimits{0, 1000000}))
        return 0;
    for (const PodEntry& entry : directory.entries) {
        std::vector<uint8_t> bytes;
        ReadPodEntryBytes(file, entry, 1 << 20, bytes);
        PodEntryStream in(file, entry);
        std::string line;
        // Stops at the first failed read or after 64 lines, so an entry of many short lines cannot
        // hold up the run.
        for (int i = 0; i < 64 && in.ReadLine(line); ++i) {
        }
    }
    // Not tied to one entry: it runs once per accepted directory, even if the loop above had
    // nothing to read.
    ReadPodVersionRecord(file, directory.entries, "WORLD\\A.SI3", false);
    return 0;
}
