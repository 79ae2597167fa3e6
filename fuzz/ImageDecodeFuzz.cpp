// The image module's decoders (PNG, TGA and what stb_image reads besides);
// the first byte picks the decoder.
#include "FuzzSupport.h"

#include "art/ImageDecode.h"

#include <string>

namespace {

// err is taken by reference, so it holds what the decoder wrote while the first argument was
// evaluated. An empty image must come with a reason; a decoded one must keep within maxSide and
// hold all its rows.
void CheckImage(const std::optional<DecodedImage>& image, const std::string& err, int channels, int maxSide)
{
    if (!image) {
        FUZZ_CHECK(!err.empty());
        return;
    }
    FUZZ_CHECK(image->width >= 1 && image->height >= 1);
    FUZZ_CHECK(image->width <= maxSide && image->height <= maxSide);
    // Rows may be padded but not cut short: at 3 channels, 5 pixels need a stride of at least 15.
    FUZZ_CHECK(image->stride >= image->width * channels);
    FUZZ_CHECK(image->pixels.size() >= static_cast<std::size_t>(image->stride) * image->height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    std::string err;
    // The remainder gives every byte value a decoder: 7 picks case 1, and 5 or 11 the default.
    switch (choice % 6) {
    case 0:
        CheckImage(DecodeImageRgb(bytes, "fuzz.png", false, err), err, 3, kMaxCutImageSide);
        break;
    case 1:
        CheckImage(DecodeTextureRgb(bytes, "fuzz.tga", err), err, 3, kMaxTextureSide);
        break;
    case 2:
        CheckImage(DecodeImageBgr(bytes, "fuzz.png", err), err, 3, kMaxCutImageSide);
        break;
    case 3: {
        bool hasAlpha = false;
        CheckImage(DecodeImageRgba(bytes, "fuzz.tga", &hasAlpha, err), err, 4, kMaxSampledSide);
        break;
    }
    case 4: {
        const auto grey = DecodeImageGrey(bytes);
        // This decoder takes no err, so a refused picture is passed over without a check.
        if (grey)
            CheckImage(grey, "-", 1, kMaxGreySide);
        break;
    }
    default: {
        int count = 0;
        CountNonGreyPixels(bytes, count, err);
        FUZZ_CHECK(count >= 0);
        break;
    }
    }
    return 0;
}
