// Enlarge World's 2x canvas of a mask picture (PNG or TGA bytes from a project file).
#include "FuzzSupport.h"

#include "track/HeightMap.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string message;
    const auto enlarged = EnlargeImage2x(fuzz::Bytes(data, size), message);
    if (!enlarged)
        FUZZ_CHECK(!message.empty());
    return 0;
}
