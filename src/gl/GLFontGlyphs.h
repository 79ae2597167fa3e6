#pragma once

// Bitmap glyphs of the overlay fonts: the characters 32..127 of a sans-serif
// font at a pixel height, rasterised to one bit a pixel the way glBitmap takes
// them (rows bottom up, each row padded to whole bytes, unpack alignment 1).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gl {

constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 96;
// What a byte without a glyph (outside 32..127) is shown as.
constexpr char kPlaceholderGlyph = '?';

struct GlyphBitmap
{
    int width = 0;
    int height = 0;
    float xorig = 0; // the origin's offset from the bitmap's lower-left corner
    float yorig = 0;
    float advance = 0;
    // (width + 7) / 8 bytes a row, bottom row first; never empty: a glyph
    // without ink (the space) is one blank pixel.
    std::vector<uint8_t> bits;
};

struct BitmapFontGlyphs
{
    int textHeight = 0; // ascent + descent
    std::array<GlyphBitmap, kGlyphCount> glyphs{};
};

// Rasterises the font; false when no font of that height can be made.
bool RasteriseBitmapFont(int pixelHeight, BitmapFontGlyphs& out);

// The text with every byte outside 32..127 replaced by the placeholder, so
// that drawing it never calls a list outside the font's 96.
std::string GlyphText(std::string_view text);

} // namespace gl
