// The vegetation mask decoder and the colour analysis of what it decodes: the
// bytes as a stored mask of the tree layer.
#include "FuzzSupport.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationMask.h"

#include <string>
#include <vector>

// Stores the input as the tree layer's mask, decodes it and checks the promises made on either
// outcome. A decoded image goes on through the colour count, whose colours become the classes of a
// class map. The checks tie each result's array sizes to the image or the list it came from.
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

        MaskColourList list;
        const int listed = CountMaskColours(image, kMaxVegetationClasses, list);
        FUZZ_CHECK(listed >= 0 && listed <= kMaxVegetationClasses);
        FUZZ_CHECK(list.colours.size() == std::size_t(listed) &&
                   list.pixelCounts.size() == list.colours.size());
        FUZZ_CHECK(list.unmatchedFraction >= 0.0 && list.unmatchedFraction <= 1.0);
        // One class for each listed colour, in list order, so a class number in the map is also an
        // index into the list.
        std::vector<VegetationClass> classes(list.colours.size());
        for (std::size_t i = 0; i < classes.size(); ++i)
            classes[i].rgb = list.colours[i];
        MaskClassMap map;
        FUZZ_CHECK(BuildMaskClassMap(map, image, classes, 8192.0));
        FUZZ_CHECK(map.classOf.size() == std::size_t(image.width) * std::size_t(image.height));
        FUZZ_CHECK(map.unmatched <= map.painted);
        for (uint8_t c : map.classOf)
            FUZZ_CHECK(c == kNoMaskClass || c < classes.size());
        // The far corner must land on the last pixel, not one past it: if class 0 is found there,
        // the last map entry has to be 0.
        FUZZ_CHECK(!MaskClassAt(map, 0, 8192.0, 8192.0) || map.classOf.back() == 0);
    } else {
        FUZZ_CHECK(!error.empty() && error.size() < 256);
        FUZZ_CHECK(image.width == 0 && image.height == 0 && image.pixels.empty());
    }
    FreeMaskImage(image);
    return 0;
}
