// A bitmap file from the clipboard: its file and info headers and colour
// table checked before the packed block is taken; then the block as a
// terrain bitmap of a 256 world.
#include "FuzzSupport.h"

#include "platform/DibFile.h"
#include "track/HeightmapTransfer.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto dib = platform::DibFromBmpFile(fuzz::Bytes(data, size));
    if (!dib)
        return 0;
    const auto offset = platform::DibPixelOffset(*dib);
    FUZZ_CHECK(offset && *offset <= dib->size());
    FUZZ_CHECK(platform::BmpFileFromDib(*dib).size() == dib->size() + 14);
    std::string message;
    ReadTerrainBitmap(*dib, 256, message);
    return 0;
}
