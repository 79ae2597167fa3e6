#pragma once

// Packed device-independent bitmaps (info header, colour table, pixels) and
// the bitmap files that carry them: a 14-byte "BM" file header in front.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

inline constexpr uint32_t kDibRgb = 0;       // no compression
inline constexpr uint32_t kDibBitFields = 3; // pixels under three colour masks

// Where a packed block's pixels start: after its header, the three colour
// masks of a 40-byte header with bit fields, and the colour table; none when
// the header, the masks or the table does not fit the block.
std::optional<std::size_t> DibPixelOffset(std::span<const uint8_t> dib);

// The header fields of a packed block whose header and colour table fit it.
struct DibHeader
{
    int32_t width = 0;
    int32_t height = 0; // negative: rows top-down
    int bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t colours = 0;          // colour-table entries
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue with bit fields
    std::size_t pixelOffset = 0;
};
std::optional<DibHeader> ReadDibHeader(std::span<const uint8_t> dib);
// Bytes of one row, padded to 4; none for a width or bit depth out of range.
std::optional<std::size_t> DibRowBytes(const DibHeader& header);
// Every row of an uncompressed or bit-field block lies inside it.
bool DibRowsFit(std::span<const uint8_t> dib, const DibHeader& header);
// The packed block of a bitmap file's bytes; none when the headers do not fit.
std::optional<std::vector<uint8_t>> DibFromBmpFile(std::span<const uint8_t> file);
// The bitmap file of a packed block.
std::vector<uint8_t> BmpFileFromDib(std::span<const uint8_t> dib);

} // namespace platform
