// The vegetation file ("MVEG"), as held in a project file or a pod.
#include "FuzzSupport.h"

#include "vegetation/Vegetation.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    CVegetation vegetation;
    vegetation.SetWorldSize(choice & 1 ? 512 : 256);
    if (!vegetation.ReadVegetationFile(bytes))
        return 0;
    std::vector<uint8_t> image;
    vegetation.BuildVegetationFile(image, "FUZZ", VegetationDate{});
    return 0;
}
