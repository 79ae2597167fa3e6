#pragma once

// The game's sky, sun, moon and light-glow art as the previews use it: which
// files a weather shows, the palettes they are coloured with, the textures
// made from the raw bytes or from a replacement picture, and the signatures
// that say when a cached texture is stale. Every size comes from the bytes
// and is checked; nothing here touches OpenGL.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class GameFolderIndex;

using Palette768 = std::array<uint8_t, 768>;

// The plain sky colour of a weather (0..8).
std::array<uint8_t, 3> SkyColour(int weather);

// A name as the track gives it: leading blanks skipped, cut at the first blank,
// tab, CR or LF, at most 39 characters.
std::string CleanSkyArtName(std::string_view name);

struct SkyArtChoice
{
    std::string raw;
    std::string act;
    bool fellBack = false; // the asked-for names were missing
    std::string askedRaw;  // the names before the fallback
    std::string askedAct;
    bool cloudy = false;
};
// exists(name) tells whether the game's art holds the file.
SkyArtChoice ChooseSkyArt(std::string_view raw, std::string_view act, int weather, bool mtm1,
                          const std::function<bool(const std::string&)>& exists);

struct SkySprite
{
    const char* raw = nullptr;
    int side = 0;
    std::array<int, 4> square{}; // left, top, right, bottom
    double sizeFactor = 0.0;
};
// The sun under Clear, the moon under Night, none otherwise.
std::optional<SkySprite> SkySpriteFor(int weather);

// The side of a texture made from a picture of width x height.
int TextureSideFor(int width, int height);
// RGBA box resampling to n x n (4 x 4 samples a texel).
std::vector<uint8_t> BoxResampleRgba(std::span<const uint8_t> rgba, int width, int height, int n);

uint32_t Fnv1a32(std::span<const uint8_t> bytes);
// The grey of a colour for the cloudy sky.
uint8_t CloudyGrey(uint8_t r, uint8_t g, uint8_t b);

// A whole palette from an ".act": black past the end of a short file.
Palette768 PaletteFromAct(std::span<const uint8_t> act);
// The sky's palette: the base with the act's bytes from 576 on (at most 48)
// over colours 230..245, grey for a cloudy sky.
Palette768 SkyPalette(const Palette768& base, std::span<const uint8_t> act, bool cloudy);

struct PreviewTexture
{
    std::vector<uint8_t> rgba; // side x side x 4
    int side = 0;
    std::array<uint8_t, 3> cap{};
};
// From the raw sky: side 64 for 4,096 bytes, else 256; bytes past the end read 0.
PreviewTexture SkyTextureFromRaw(std::span<const uint8_t> raw, const Palette768& palette);
// From a replacement picture (RGBA, width x height).
PreviewTexture SkyTextureFromImage(std::span<const uint8_t> rgba, int width, int height, bool cloudy);
PreviewTexture SpriteTextureFromImage(std::span<const uint8_t> rgba, int width, int height);
// The smallest power of two whose square holds the bytes, or the nominal side
// when the file is not exactly that square or the side would exceed 1,024.
int RawArtSide(std::size_t bytes, int nominalSide);
PreviewTexture SpriteTextureFromRaw(std::span<const uint8_t> raw, const Palette768& palette, int nominalSide);
// Glows: with the act, alpha 255 where a channel exceeds 7; without it every
// index but 0 is opaque.
PreviewTexture GlowTextureFromRaw(std::span<const uint8_t> raw, const std::optional<Palette768>& act,
                                  const Palette768& passed, int nominalSide);

std::string SkySignature(uint32_t generation, const std::string& raw, const std::string& act, bool cloudy,
                         uint32_t paletteHash);
std::string SpriteSignature(uint32_t generation, const std::string& sprite);
std::string GlowSignature(uint32_t generation, const std::string& raw, uint32_t paletteHash);

// The replacement picture's name for a raw art name and "PNG" or "TGA".
std::string WeatherArtCandidate(std::string_view rawName, std::string_view extension);
struct WeatherArtImage
{
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
};
// A PNG or TGA beside the game's art (its WeatherArt folder first) that
// replaces a raw art file; none when there is none that decodes.
std::optional<WeatherArtImage> FindWeatherArtImage(GameFolderIndex& index, std::string_view rawName);
// The same from bytes already read (the fuzz target's entry).
std::optional<WeatherArtImage> DecodeWeatherArtImage(std::span<const uint8_t> bytes, std::string_view name);
