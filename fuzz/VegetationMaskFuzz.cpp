// The vegetation mask decoder: the bytes as a stored mask of the tree layer.
#include "FuzzSupport.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationMask.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto bytes = fuzz::Bytes(data, size);
    CVegetation vegetation;
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(std::vector<uint8_t>(bytes.begin(), bytes.end())),
                       "png");
    MaskImage image;
    std::string error;
    if (DecodeVegetationMask(&vegetation, kTreeLayer, image, error)) {
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(image.width >= 1 && image.width <= kMaxMaskSide);
        FUZZ_CHECK(image.height >= 1 && image.height <= kMaxMaskSide);
        FUZZ_CHECK(image.pixels.size() == std::size_t(image.width) * std::size_t(image.height) * 3);
    } else {
        FUZZ_CHECK(!error.empty() && error.size() < 256);
        FUZZ_CHECK(image.width == 0 && image.height == 0 && image.pixels.empty());
    }
    FreeMaskImage(image);
    return 0;
}
