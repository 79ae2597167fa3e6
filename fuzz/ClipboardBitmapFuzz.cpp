// A packed bitmap from the clipboard as the Textures window reads it: the
// header, masks and colour table checked, then every row inside the block,
// for the true-colour source of Cut Textures and for an 8-bit texture.
#include "FuzzSupport.h"
#include "art/TextureCut.h"
#include "platform/DibFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto bytes = fuzz::Bytes(data, size);
    if (const auto header = platform::ReadDibHeader(bytes)) {
        FUZZ_CHECK(header->pixelOffset <= size);
        FUZZ_CHECK(platform::DibPixelOffset(bytes) == header->pixelOffset);
    }
    std::string error;
    if (const auto image = ReadClipboardTrueColour(bytes, error)) {
        FUZZ_CHECK(image->width >= 1 && image->width <= kMaxCutImageSide);
        FUZZ_CHECK(image->height >= 1 && image->height <= kMaxCutImageSide);
        FUZZ_CHECK(image->pixels.size() == std::size_t(image->stride) * std::size_t(image->height));
    } else {
        FUZZ_CHECK(!error.empty() && error.size() <= 159);
    }
    if (const auto image = ReadClipboardDib8(bytes, error, 256)) {
        FUZZ_CHECK(image->palette.size() == 768);
        FUZZ_CHECK(image->pixels.size() == std::size_t(image->stride) * std::size_t(image->height));
    }
    return 0;
}
