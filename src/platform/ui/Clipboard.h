#pragma once

// The clipboard's pictures as device-independent bitmaps (a bitmap info
// header, its colour table or masks, then the pixel rows). Between our own
// instances the DIB travels exactly, as "image/bmp"; other programs get and
// give an ordinary image.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::Clipboard {

// Puts the DIB on the clipboard; false when it is too short to be one.
bool SetDib(std::span<const uint8_t> dib);
// Whether the clipboard holds a picture.
bool HasDib();
// The clipboard's picture as a DIB: our own "image/bmp" as it was put there,
// otherwise the image another program gave, 8-bit when it has a colour table
// of at most 256 entries, else 24-bit. None without a picture.
std::optional<std::vector<uint8_t>> GetDib();

} // namespace platform::Clipboard
