#pragma once

// What Copy in the Textures window puts on the clipboard: one 8-bit packed
// bitmap of a track texture, taken from its legacy .RAW and .ACT in the
// track's Art folder when they are there, else from the track's own pixels in
// the track palette.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

// An 8-bit picture and its colour table (blue, green, red, 0 per entry).
struct CopyPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width x height, top row first
    std::array<uint8_t, 1024> quads{};
    bool fromArtFolder = false;
};

// The picture Copy takes for a texture of the given name whose pixels in the
// view's list are listPixels (width x height, top row first): the legacy pair
// found in artFolder (letter case ignored) when its .RAW holds at least
// width x height bytes, the .ACT giving the colours (the built-in palette
// without one); otherwise listPixels in the track palette.
CopyPicture TextureCopyPicture(const CTrackPOD& track, std::string_view textureName,
                               std::span<const uint8_t> listPixels, int width, int height,
                               const std::string& artFolder);

// The packed bitmap: a 40-byte header (1 plane, 8 bits, no compression,
// 1000 x 1000 pixels a metre, 256 colours used and important), the 256 colour
// entries and the rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> BuildTextureCopyDib(const CopyPicture& picture);

// "ROCK.RAW" for "ART\rock.raw": the name without "ART\", upper-cased, with
// ".RAW" added when it has no extension.
std::string LegacyFileNameForTexture(std::string_view textureName);
