#include "vegetation/VegetationMask.h"

#include "art/StbCodec.h"
#include "vegetation/Vegetation.h"

namespace {

bool Fail(MaskImage& image, std::string& error, std::size_t errorSize, std::string text)
{
    FreeMaskImage(image);
    if (errorSize == 0)
        text.clear();
    else if (text.size() > errorSize - 1)
        text.resize(errorSize - 1);
    error = std::move(text);
    return false;
}

bool ReasonableSide(int side)
{
    return side >= 1 && side <= kMaxMaskSide;
}

} // namespace

bool DecodeVegetationMask(const CVegetation* vegetation, int layer, MaskImage& image, std::string& error,
                          std::size_t errorSize)
{
    FreeMaskImage(image);
    error.clear();
    if (!vegetation || (layer != kTreeLayer && layer != kGrassLayer) || !vegetation->HasMask(layer))
        return Fail(image, error, errorSize, "There is no mask loaded.");
    const platform::Blob& mask = vegetation->GetMask(layer);
    if (!mask || mask->empty())
        return Fail(image, error, errorSize, "The mask could not be read.");
    const std::span<const uint8_t> bytes(*mask);
    // A header that declares a side beyond the limit is refused before the
    // decoder allocates for it.
    int declaredWidth = 0, declaredHeight = 0;
    const bool declared = StbInfo(bytes, declaredWidth, declaredHeight);
    if (declared && (!ReasonableSide(declaredWidth) || !ReasonableSide(declaredHeight)))
        return Fail(image, error, errorSize, "The mask has an unreasonable size.");
    int width = 0, height = 0;
    const StbPixels pixels =
        StbLoad(bytes, 3, StbAllocationCap(declaredWidth, declaredHeight, bytes.size()), width, height);
    if (!pixels) {
        const char* reason = StbFailureReason();
        std::string text = "The mask could not be decoded";
        if (reason && *reason)
            text += std::string(": ") + reason;
        text += ".";
        return Fail(image, error, errorSize, text);
    }
    if (!ReasonableSide(width) || !ReasonableSide(height))
        return Fail(image, error, errorSize, "The mask has an unreasonable size.");
    const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
    image.pixels.assign(pixels.get(), pixels.get() + size);
    image.width = width;
    image.height = height;
    return true;
}

void FreeMaskImage(MaskImage& image)
{
    image.pixels.clear();
    image.pixels.shrink_to_fit();
    image.width = 0;
    image.height = 0;
}
