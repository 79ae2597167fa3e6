#pragma once

// Packed device-independent bitmaps (info header, colour table, pixels) and
// the bitmap files that carry them: a 14-byte "BM" file header in front.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Where a packed block's pixels start: after its header and colour table;
// none when the header or the table does not fit the block.
std::optional<std::size_t> DibPixelOffset(std::span<const uint8_t> dib);
// The packed block of a bitmap file's bytes; none when the headers do not fit.
std::optional<std::vector<uint8_t>> DibFromBmpFile(std::span<const uint8_t> file);
// The bitmap file of a packed block.
std::vector<uint8_t> BmpFileFromDib(std::span<const uint8_t> dib);

} // namespace platform
