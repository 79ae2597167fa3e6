// The lakes file (.WTR) of a pod; the first byte picks the world size.
#include "FuzzSupport.h"

#include "water/LakeSet.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const int cells = fuzz::TakeByte(bytes) & 1 ? 512 : 256;
    CLakeSet lakes;
    lakes.SetWorldSize(cells);
    std::vector<uint8_t> tileMap(std::size_t(cells) * cells);
    bool tileMapRead = false;
    std::string error;
    if (!lakes.ReadWaterFile(bytes, tileMap, &tileMapRead, &error))
        FUZZ_CHECK(!error.empty());
    return 0;
}
