// The detail strength mask decoder: two pictures decoded in turn into one
// mask, as a painted mask is replaced; the changed rectangle must stay inside
// the picture and the pixels must match its size.
#include "FuzzSupport.h"

#include "art/ImageDecode.h"
#include "render/DetailMaps.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const std::size_t split = bytes.empty() ? 0 : bytes[0] % (bytes.size() + 1);
    const auto rest = bytes.subspan(bytes.empty() ? 0 : 1);
    const std::size_t cut = std::min(split, rest.size());
    DetailMaskImage mask;
    for (const auto part : {rest.first(cut), rest.subspan(cut)}) {
        const bool ok = DecodeDetailMask(mask, platform::MakeBlob(part), "_MASK");
        FUZZ_CHECK(ok == mask.HasPixels());
        if (!ok) {
            FUZZ_CHECK(mask.pixels.empty() && mask.fullUpload);
            continue;
        }
        FUZZ_CHECK(mask.width >= 1 && mask.height >= 1);
        FUZZ_CHECK(mask.width <= kMaxSampledSide && mask.height <= kMaxSampledSide);
        FUZZ_CHECK(mask.pixels.size() == std::size_t(mask.width) * std::size_t(mask.height));
        if (mask.HasChangedRect())
            FUZZ_CHECK(mask.x0 >= 0 && mask.y0 >= 0 && mask.x1 <= mask.width && mask.y1 <= mask.height);
        mask.fullUpload = false; // as after an upload
    }
    return 0;
}
