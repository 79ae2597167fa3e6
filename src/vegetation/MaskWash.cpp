/*
 * Turns each layer's mask blob into a cells x cells colour grid and answers lookups in it. Update
 * compares the blob and world size with what it last saw, decodes and samples a changed layer, and
 * keeps the result in layers_. Map returns a pointer into that storage, which goes stale when
 * Update rebuilds the layer or Free runs. SampleMaskWashMap reads from such a pointer and needs
 * the cell count the map was built with.
 */
#include "vegetation/MaskWash.h"

#include "render/CellColour.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationMask.h"

#include <algorithm>
#include <string>

void MaskWashMaps::Update(const CVegetation* vegetation, int cells)
{
    if (cells != cells_) {
        Free();
        cells_ = cells;
    }
    for (int layer = 0; layer < 2; ++layer) {
        Layer& l = layers_[std::size_t(layer)];
        const platform::Blob block = vegetation && vegetation->HasMask(layer) ? vegetation->GetMask(layer)
                                                                              : platform::Blob{};
        const std::size_t size = platform::BlobSize(block);
        if (l.valid && platform::SameBlob(l.block, block) && l.size == size)
            continue;
        l = Layer{};
        // Set before decoding, so an absent or undecodable mask is remembered too and not tried
        // again until its blob, size or the cell count changes.
        l.valid = true;
        l.block = block;
        l.size = size;
        if (!block || cells <= 0)
            continue;
        MaskImage image;
        std::string error;
        ++decodes_;
        if (DecodeVegetationMask(vegetation, layer, image, error, 256) && image.width > 0 && image.height > 0 &&
            !image.pixels.empty())
            l.present = SampleImageToCells(image.pixels, image.width, image.height, 3, cells, l.map);
        if (!l.present)
            l.map.clear();
        FreeMaskImage(image);
    }
}

void MaskWashMaps::Free()
{
    for (Layer& l : layers_)
        l = Layer{};
}

const uint8_t* MaskWashMaps::Map(int layer) const
{
    if (layer < 0 || layer > 1)
        return nullptr;
    const Layer& l = layers_[std::size_t(layer)];
    return l.present && !l.map.empty() ? l.map.data() : nullptr;
}

bool MaskWashMaps::AnySet() const
{
    return std::any_of(layers_.begin(), layers_.end(),
                       [](const Layer& l) { return l.valid || l.present || !l.map.empty(); });
}

bool SampleMaskWashMap(const uint8_t* map, int cells, int x, int z, std::array<uint8_t, 3>& rgb)
{
    if (!map || cells <= 0)
        return false;
    x = std::clamp(x, 0, cells - 1);
    z = std::clamp(z, 0, cells - 1);
    // Rows run along z with three bytes a texel: at 256 cells, cell (2, 1) starts at byte (256 +
    // 2) * 3 = 774.
    const uint8_t* texel = map + (std::size_t(z) * std::size_t(cells) + std::size_t(x)) * 3;
    if (texel[0] <= 4 && texel[1] <= 4 && texel[2] <= 4)
        return false;
    rgb = {texel[0], texel[1], texel[2]};
    return true;
}
