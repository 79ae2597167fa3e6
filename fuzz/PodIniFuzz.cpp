// Feeds bytes to the game folder index's "pod.ini" reader.

#include "pod/GameFolderIndex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PodIniList list = ParsePodIni(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& name : list.names)
        GameFolderPath("/nonexistent-game-folder", name);
    return 0;
}
