// The image module's header probes: what a file is and its size from its
// first bytes, without decoding it.
#include "FuzzSupport.h"

#include "art/ImageDecode.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto bytes = fuzz::Bytes(data, size);
    const auto head = bytes.first(std::min(bytes.size(), kHeaderProbeBytes));
    const ImageKind kind = SniffImageKind(head);
    DisguisedFormatText(kind);
    int width = 0, height = 0;
    ReadPngIhdrSize(head, width, height);
    std::string err;
    if (ProbeImageHeader("fuzz.png", head, width, height, err))
        FUZZ_CHECK(width > 0 && height > 0);
    err.clear();
    if (GetImageSize(bytes, "fuzz.tga", width, height, err))
        FUZZ_CHECK(width > 0 && height > 0);
    return 0;
}
