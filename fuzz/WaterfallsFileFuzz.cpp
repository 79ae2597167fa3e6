// The waterfalls file (.WFL) of a pod; the first byte picks the world size.
#include "FuzzSupport.h"

#include "water/WaterfallList.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    CWaterfallList falls;
    falls.SetWorldSize(fuzz::TakeByte(bytes) & 1 ? 512 : 256);
    std::string error;
    if (!falls.ReadWaterfallFile(bytes, &error))
        FUZZ_CHECK(falls.GetCount() == 0);
    return 0;
}
