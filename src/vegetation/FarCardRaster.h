#pragma once

// Draws a tree model into the picture of its far card: the model seen from
// the front (along z) and from the side (along x), each on its own card of
// one atlas, supersampled twice, with colours bled into the transparent
// texels so that filtering in the game never mixes in black.
//
// Coordinates here are the model file's units (1/256 ft); the model record
// holds its vertices halved, so they are doubled on use.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackModel;
class CTrackPOD;

inline constexpr int kMaxCardTextures = 32;
inline constexpr std::size_t kMaxCardArtFile = 67108864;

// The padded bounds of one card: its left and right edges and its bottom
// and top, the model's own extent inside them.
struct CardBounds
{
    int64_t x0 = 0, x1 = 0; // left and right edge, padded
    int64_t y0 = 0, y1 = 0; // bottom (the base) and top, the top padded
    int64_t minimum = 0, maximum = 0;
    int64_t base = 0, top = 0;
};

struct CardGeometry
{
    CardBounds front; // across x
    CardBounds side;  // across -z
    int64_t width = 0, depth = 0, height = 0;
    bool frontWidened = false;
    bool sideWidened = false;
    bool baseFromFaces = false;
};

// R, G, B, A per texel, rows from the top.
struct CardAtlas
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct CardTexture
{
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Notes for the user, kept within a capacity: a line is added only while
// more than 2 characters of room are left, and cut to what fits.
class CardNotes
{
public:
    explicit CardNotes(std::size_t capacity = 1024) : capacity_(capacity) {}
    void Add(std::string_view line);
    const std::string& Text() const { return text_; }

private:
    std::size_t capacity_;
    std::string text_;
};

// The CRC-32 register (polynomial EDB88320, reflected) carried over bytes,
// without the final complement.
uint32_t CardHashUpdate(uint32_t state, std::span<const uint8_t> bytes);

// Draws the model into the atlas (256 x 256, or 512 x 512 for a tall model;
// the front card on the left half) and measures its cards. The hash takes
// the textures' data in face order. False with the reason in error.
bool RasteriseCardAtlas(const CTrackPOD& track, const std::string& artFolder, const CTrackModel& model,
                        CardAtlas& atlas, CardGeometry& geometry, uint32_t& hash, std::string& error,
                        CardNotes& notes);

// The picture of the model texture named name ("BARK.RAW"), from its HD
// source or its legacy art, with alpha. False with the reason in error.
bool LoadCardTexture(const CTrackPOD& track, const std::string& artFolder, std::string_view name,
                     CardTexture& texture, uint32_t& hash, std::string& error, CardNotes& notes);

// The card's padded bounds for a card of the given size in final texels: a
// 4-texel margin left, right and on top, the bottom on the base.
CardBounds FitCardBounds(int64_t minimum, int64_t maximum, int64_t base, int64_t top, int cardWidth,
                         int cardHeight);

// Grows the x and z bounds to at least factor / 400 of the largest extent
// (the model's origin included), so the card is not too flat. True when any
// bound grew.
bool WidenCardBounds(int64_t& minX, int64_t& maxX, int64_t& minZ, int64_t& maxZ, int64_t base, int64_t top,
                     int64_t factor);

// Clears each card's border (the top 4 rows and the 4 outer columns) and
// fills the colour of every transparent texel from its neighbours.
void BleedCardColours(CardAtlas& atlas, int cardCount);

// Each factor x factor block becomes one texel, colours weighted by alpha.
CardAtlas DownsampleRgba(const CardAtlas& image, int factor);

// The supersampled raster a card picture is drawn into.
struct CardRaster
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    std::vector<double> depth;
};

struct CardVertex
{
    double column = 0, row = 0, depth = 0, u = 0, v = 0;
};

// One triangle with a depth test; only texture texels with alpha of 128 or
// more are written.
void RasteriseCardTriangle(CardRaster& raster, const CardVertex& a, const CardVertex& b, const CardVertex& c,
                           const CardTexture& texture);
