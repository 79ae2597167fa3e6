/*
 * Resamples pictures to one value per terrain cell, caches the water-strength grid made that way,
 * and picks the wash colour of a single cell. UpdateWaterStrengthGrid decodes the mask to grey and
 * passes it to SampleImageToCells; the resulting bytes can then be given to CellOverlayColour as
 * its grid.
 */
#include "render/CellColour.h"

#include "art/ImageDecode.h"
#include "vegetation/MaskWash.h"

#include <algorithm>
#include <new>

bool SampleImageToCells(std::span<const uint8_t> pixels, int width, int height, int channels, int cells,
                        std::vector<uint8_t>& out)
{
    out.clear();
    if (width <= 0 || height <= 0 || channels <= 0 || cells <= 0)
        return false;
    const uint64_t rowBytes = uint64_t(width) * uint64_t(channels);
    // Dividing the size instead of multiplying height by rowBytes avoids overflow in the test.
    // Extra bytes after the last row are accepted.
    if (uint64_t(pixels.size()) / rowBytes < uint64_t(height))
        return false;
    const uint64_t total = uint64_t(cells) * uint64_t(cells) * uint64_t(channels);
    if (total > uint64_t(out.max_size()))
        return false;
    try {
        out.resize(std::size_t(total));
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    // Source columns once; the products are taken in 64 bits and held to the picture.
    std::vector<uint64_t> columns(static_cast<std::size_t>(cells));
    // Each entry is a byte offset within a row, channels included. With width 4 and 8 cells,
    // column 5 reads source pixel 5 * 4 / 8 = 2.
    for (int j = 0; j < cells; ++j)
        columns[std::size_t(j)] =
            std::min<uint64_t>(uint64_t(j) * uint64_t(width) / uint64_t(cells), uint64_t(width) - 1) *
            uint64_t(channels);
    uint8_t* to = out.data();
    for (int i = 0; i < cells; ++i) {
        const uint64_t row = std::min<uint64_t>(uint64_t(i) * uint64_t(height) / uint64_t(cells), uint64_t(height) - 1);
        const uint8_t* from = pixels.data() + row * rowBytes;
        for (int j = 0; j < cells; ++j)
            for (int c = 0; c < channels; ++c)
                *to++ = from[columns[std::size_t(j)] + uint64_t(c)];
    }
    return true;
}

void WaterStrengthGrid::Free()
{
    bytes.clear();
    bytes.shrink_to_fit();
    cells = 0;
    block.reset();
    length = 0;
    valid = false;
}

bool UpdateWaterStrengthGrid(WaterStrengthGrid& grid, const platform::Blob& block, int cells)
{
    const std::size_t length = platform::BlobSize(block);
    // The cell count matters only when a grid exists; a remembered failure returns false without
    // decoding again.
    if (grid.valid && platform::SameBlob(grid.block, block) && grid.length == length &&
        (!grid.Present() || grid.cells == cells))
        return grid.Present();
    grid.Free();
    // The key is stored before decoding, so that a failed attempt is remembered too.
    grid.valid = true;
    grid.block = block;
    grid.length = length;
    if (!block || cells <= 0)
        return false;
    const std::optional<DecodedImage> image = DecodeImageGrey(platform::BlobBytes(block));
    if (!image || image->width <= 0 || image->height <= 0)
        return false;
    if (!SampleImageToCells(image->pixels, image->width, image->height, 1, cells, grid.bytes))
        return false;
    grid.cells = cells;
    return true;
}

std::optional<CellRgba> CellOverlayColour(const MaskWashMaps* maps, const uint8_t* grid, int size, int x, int z,
                                          int divisor)
{
    // A given grid decides alone: a zero or a cell outside it gives no colour and never falls
    // through to the maps.
    if (grid) {
        if (size <= 0 || x < 0 || z < 0 || x >= size || z >= size)
            return std::nullopt;
        const int v = grid[std::size_t(z) * std::size_t(size) + std::size_t(x)];
        if (v == 0)
            return std::nullopt;
        // Strength 1 gives alpha 38 and 255 gives 153, so even faint water shows. With divisor 2
        // the latter becomes 76; divisors below 1 count as 1.
        const int alpha = (v * 115 / 255 + 38) / std::max(divisor, 1);
        return CellRgba{255, 140, 0, uint8_t(alpha)};
    }
    if (!maps)
        return std::nullopt;
    std::array<uint8_t, 3> rgb{};
    for (int layer = 0; layer < 2; ++layer)
        if (SampleMaskWashMap(maps->Map(layer), maps->Cells(), x, z, rgb))
            return CellRgba{rgb[0], rgb[1], rgb[2], 115};
    return std::nullopt;
}
