#pragma once

// The two resamplers of the image module. The box resampler averages whole
// source pixels (legacy art, 8-bit bitmaps); the area resampler weighs each
// source pixel by the fraction of it an output pixel covers (detail maps).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Three-byte pixels, tight, in any channel order (kept). Output pixel (x, y)
// is the truncated average of source columns sw*x/dw .. sw*(x+1)/dw and rows
// sh*y/dh .. sh*(y+1)/dh (end exclusive, an empty span widened to one).
// False, with the output untouched, for a side under 1 or buffers too small.
bool BoxResampleRgb(std::span<const uint8_t> source, int sourceWidth, int sourceHeight,
                    std::span<uint8_t> out, int outWidth, int outHeight);

// B,G,R rows with the given stride to side x side B,G,R pixels, rows padded
// to a multiple of 4 bytes (zeros). No value for bad arguments or when memory
// runs out.
std::optional<std::vector<uint8_t>> AreaResampleBgr(std::span<const uint8_t> source, int sourceWidth,
                                                    int sourceHeight, int sourceStride, int side);
