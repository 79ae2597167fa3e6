#pragma once

// The one colour quantizer of the editor: a median cut over a histogram of
// 5:5:5 colours. Every 8-bit picture made from a true-colour one goes through
// it (legacy art, cut tiles, 8-bit clipboard bitmaps, far cards).
//
// Pixels are three bytes, tight; the first byte of a pixel is called R, the
// second G, the third B, and the palette is written in the same order, so R,G,B
// pixels give an R,G,B palette (the order of an .ACT file). The cost grows with
// the number of distinct 5:5:5 colours, not with the pixel count.

#include <cstdint>
#include <span>

inline constexpr int kColourBins = 32768;
inline constexpr int kMaxColourBoxes = 256;

// The 15-bit bin of a colour: R in bits 10..14, G in 5..9, B in 0..4.
inline int Bin555Index(int r, int g, int b)
{
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

// Quantizes width x height pixels to at most mostColours (1..256) colours:
// indices get one byte a pixel, palette all 256 entries (entries past the last
// colour repeat it). Returns the number of colours made, or 0 when working
// memory cannot be had (the outputs are then untouched) or the outputs are
// too small.
int MedianCutQuantize(std::span<const uint8_t> pixels, int width, int height, std::span<uint8_t> indices,
                      std::span<uint8_t, 768> palette, int mostColours);

// MedianCutQuantize to at most 256 colours.
bool QuantizeRgb256(std::span<const uint8_t> pixels, int width, int height, std::span<uint8_t> indices,
                    std::span<uint8_t, 768> palette);

// R,G,B,A pixels: alpha under 128 becomes index 0 (black), the rest is
// quantized to at most 255 colours at indices 1..255, none of them pure black
// (black becomes 1,1,1), so black means transparent only at index 0. False
// when there are no pixels, none is opaque, or memory runs out.
bool QuantizeRgbaTransparent(std::span<const uint8_t> pixels, int width, int height,
                             std::span<uint8_t> indices, std::span<uint8_t, 768> palette);
