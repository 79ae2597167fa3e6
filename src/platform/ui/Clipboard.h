#pragma once

// The system clipboard's device-independent bitmaps. A bitmap is kept as the
// exact packed block (info header, palette, pixels) for our own instances and
// as an ordinary image for every other program; from other programs an image
// comes back as a packed block built from its pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

class Clipboard
{
public:
    // Replaces the clipboard's contents with the packed bitmap; false when the
    // block is no bitmap a reader could take.
    static bool SetDib(std::span<const uint8_t> dib);
    // The clipboard's bitmap as a packed block; none when it holds no picture.
    static std::optional<std::vector<uint8_t>> GetDib();
    static bool HasDib();
};

} // namespace platform
