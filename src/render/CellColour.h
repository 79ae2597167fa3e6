#pragma once

// Colours washed over terrain cells: the image-to-cells resampling the washes
// share, the water-strength grid (the track's water mask as one byte per
// world cell) and the colour of one cell from the grid or the vegetation's
// mask-wash maps.

#include "platform/Blob.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class MaskWashMaps;

// Nearest sampling of a picture (rows from the top, channels bytes a pixel)
// to cells x cells: row i takes source row min(i x height / cells, height - 1),
// column j likewise. False, with out empty, for an empty or short picture, a
// size of no cells, or no memory.
bool SampleImageToCells(std::span<const uint8_t> pixels, int width, int height, int channels, int cells,
                        std::vector<uint8_t>& out);

// The water-strength grid and the water-mask block it was made from.
struct WaterStrengthGrid
{
    std::vector<uint8_t> bytes; // cells x cells, row = cell z; empty without a grid
    int cells = 0;
    platform::Blob block;   // the block the cache is valid for
    std::size_t length = 0; // and its length
    bool valid = false;

    bool Present() const { return !bytes.empty(); }
    // Forgets the grid and the cache.
    void Free();
};

// Builds the grid when the block or the world size changed since the last
// call (a block that does not decode is not tried again until it changes);
// true when a grid exists afterwards.
bool UpdateWaterStrengthGrid(WaterStrengthGrid& grid, const platform::Blob& block, int cells);

struct CellRgba
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const CellRgba&) const = default;
};

// The wash colour of cell (x, z): from the byte grid of size x size when one
// is given (orange, alpha by strength over the divisor; none for 0), else the
// mask-wash maps (tree map first, then grass; alpha 115); none without a colour.
std::optional<CellRgba> CellOverlayColour(const MaskWashMaps* maps, const uint8_t* grid, int size, int x, int z,
                                          int divisor = 1);
