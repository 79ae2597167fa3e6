/*
 * Chooses the sky, sprite and glow art for a weather and turns it into square RGBA textures. Names
 * are settled first by ChooseSkyArt; the art then arrives either as palette indices, expanded
 * through a 256-entry palette, or as a decoded image, resampled to a power-of-two side. Both
 * routes end in a PreviewTexture, and for skies also in a cap colour taken from the top-left
 * corner. The signature functions condense the inputs of a texture into a string that can be
 * compared. No state is kept between calls.
 */
#include "atmosphere/SkyArt.h"

#include "art/ImageDecode.h"
#include "atmosphere/WeatherMask.h"
#include "pod/GameFolderIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kFallbackRaw = "cloudy2.raw";
constexpr const char* kFallbackAct = "cloudy2.act";
constexpr int kLargestArtSide = 1024;

// Expects rgba to be sized already. A palette entry is three bytes, so index 10 reads bytes 30 to
// 32.
void Texel(PreviewTexture& t, std::size_t i, const Palette768& palette, uint8_t index)
{
    t.rgba[i * 4 + 0] = palette[std::size_t(index) * 3 + 0];
    t.rgba[i * 4 + 1] = palette[std::size_t(index) * 3 + 1];
    t.rgba[i * 4 + 2] = palette[std::size_t(index) * 3 + 2];
    t.rgba[i * 4 + 3] = 255;
}

// The result always has side * side texels: missing bytes are read as index 0, and bytes past the
// end of the square are ignored.
PreviewTexture FromIndices(std::span<const uint8_t> raw, const Palette768& palette, int side)
{
    PreviewTexture t;
    t.side = side;
    const std::size_t count = std::size_t(side) * std::size_t(side);
    t.rgba.assign(count * 4, 0);
    for (std::size_t i = 0; i < count; ++i)
        Texel(t, i, palette, i < raw.size() ? raw[i] : uint8_t(0));
    return t;
}

// Gives an opaque square texture, stretching an image that is not square. The rgba stays empty
// when BoxResampleRgba refuses its input, so callers that read pixels must check for that.
PreviewTexture Resampled(std::span<const uint8_t> rgba, int width, int height)
{
    PreviewTexture t;
    t.side = TextureSideFor(width, height);
    if (width == t.side && height == t.side)
        t.rgba.assign(rgba.begin(), rgba.end());
    else
        t.rgba = BoxResampleRgba(rgba, width, height, t.side);
    // Source alpha is dropped here, after resampling, so it does not weight the colours either.
    for (std::size_t i = 3; i < t.rgba.size(); i += 4)
        t.rgba[i] = 255;
    return t;
}

} // namespace

// A weather outside the table gets the colour of entry 0.
std::array<uint8_t, 3> SkyColour(int weather)
{
    static constexpr std::array<std::array<uint8_t, 3>, kWeatherCount> kColours{{{150, 170, 200},
                                                                                 {140, 140, 140},
                                                                                 {140, 140, 140},
                                                                                 {139, 139, 139},
                                                                                 {72, 72, 74},
                                                                                 {192, 192, 192},
                                                                                 {134, 96, 102},
                                                                                 {22, 28, 45},
                                                                                 {0, 0, 0}}};
    if (weather < 0 || weather >= kWeatherCount)
        return kColours[0];
    return kColours[std::size_t(weather)];
}

// Takes the first word only, at most 39 characters: "  my sky.raw" gives "my". A blank, line end
// or NUL ends the name.
std::string CleanSkyArtName(std::string_view name)
{
    std::size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || name[i] == '\t'))
        ++i;
    std::string out;
    while (i < name.size() && out.size() < 39) {
        const char c = name[i++];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0')
            break;
        out.push_back(c);
    }
    return out;
}

// Later rules override earlier ones: the names passed in, then the mtm1 pair, then the fixed pairs
// for dusk, rain and night. Night therefore asks for nitesky even when mtm1 is set.
SkyArtChoice ChooseSkyArt(std::string_view raw, std::string_view act, int weather, bool mtm1,
                          const std::function<bool(const std::string&)>& exists)
{
    SkyArtChoice c;
    c.raw = CleanSkyArtName(raw);
    c.act = CleanSkyArtName(act);
    if (mtm1) {
        c.raw = kFallbackRaw;
        c.act = kFallbackAct;
    }
    if (weather == kWeatherDusk) {
        c.raw = "dusksky.raw";
        c.act = "dusksky.act";
    } else if (weather == kWeatherRain) {
        c.raw = "cclouds.raw";
        c.act = "cclouds.act";
    } else if (weather == kWeatherNight) {
        c.raw = "nitesky.raw";
        c.act = "nitesky.act";
    }
    // Recorded before the fallback, so the caller can still tell which files were wanted.
    c.askedRaw = c.raw;
    c.askedAct = c.act;
    // Raw and act are replaced as a pair, since the indices of one file only make sense with its
    // own palette. The empty tests come first, so exists is not called with an empty name.
    const bool missing = c.raw.empty() || c.act.empty() || !exists(c.raw) || !exists(c.act);
    if (missing) {
        // Not set when the missing pair was already the fallback pair, as nothing changes then.
        // Whether the fallback files exist is not reported.
        c.fellBack = !(c.raw == kFallbackRaw && c.act == kFallbackAct);
        c.raw = kFallbackRaw;
        c.act = kFallbackAct;
    }
    c.cloudy = weather == kWeatherCloudy;
    return c;
}

std::optional<SkySprite> SkySpriteFor(int weather)
{
    if (weather == kWeatherClear)
        return SkySprite{"suncram.raw", 128, {4, 4, 124, 124}, 0.5};
    if (weather == kWeatherNight)
        return SkySprite{"moon.raw", 256, {8, 8, 248, 248}, 0.07};
    return std::nullopt;
}

// A square power of two up to 2048 is kept; otherwise the longer side is rounded down to a power
// of two. 640 by 480 gives 512, 300 by 300 gives 256, and anything larger is held to 2048.
int TextureSideFor(int width, int height)
{
    auto powerOfTwo = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    if (width == height && powerOfTwo(width) && width <= 2048)
        return width;
    const int larger = std::min(std::max(width, height), 2048);
    if (larger < 2)
        return 1;
    int side = 1;
    while (side * 2 <= larger)
        side *= 2;
    return side;
}

// Averages a 4 by 4 grid of samples for each target pixel. With width 640 and n = 512, the four
// columns for tx = 0 fall at 0.16, 0.47, 0.78 and 1.09, so they read source columns 0, 0, 0 and 1.
std::vector<uint8_t> BoxResampleRgba(std::span<const uint8_t> rgba, int width, int height, int n)
{
    std::vector<uint8_t> out;
    // An empty result means unusable input; a buffer shorter than width * height * 4 would be read
    // past its end below.
    if (n <= 0 || width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4)
        return out;
    out.assign(std::size_t(n) * std::size_t(n) * 4, 0);
    for (int ty = 0; ty < n; ++ty) {
        for (int tx = 0; tx < n; ++tx) {
            std::array<int, 4> sum{};
            for (int ky = 0; ky < 4; ++ky) {
                const int sy = std::min(int(((ky + 0.5) / 4.0 + ty) * height / n), height - 1);
                for (int kx = 0; kx < 4; ++kx) {
                    const int sx = std::min(int(((kx + 0.5) / 4.0 + tx) * width / n), width - 1);
                    const std::size_t at = (std::size_t(sy) * std::size_t(width) + std::size_t(sx)) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[std::size_t(c)] += rgba[at + std::size_t(c)];
                }
            }
            const std::size_t to = (std::size_t(ty) * std::size_t(n) + std::size_t(tx)) * 4;
            // Adding 8 before dividing by the 16 samples rounds to nearest. The largest sum, 4080,
            // gives 255 and still fits a byte.
            for (int c = 0; c < 4; ++c)
                out[to + std::size_t(c)] = uint8_t((sum[std::size_t(c)] + 8) / 16);
        }
    }
    return out;
}

// FNV-1a: the xor has to come before the multiply, and the product wraps at 32 bits. Empty input
// returns the starting value.
uint32_t Fnv1a32(std::span<const uint8_t> bytes)
{
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

// The factor is close to 1 / sqrt(3), which makes this the root mean square of the channels. The
// fraction is cut off, so a grey of 100 comes out as 99 and white as 254.
uint8_t CloudyGrey(uint8_t r, uint8_t g, uint8_t b)
{
    const double v = std::sqrt(double(r) * r + double(g) * g + double(b) * b) * 0.5773;
    return uint8_t(std::min(255, int(v)));
}

// A short file leaves the remaining entries black, and bytes past 768 are ignored.
Palette768 PaletteFromAct(std::span<const uint8_t> act)
{
    Palette768 p{};
    std::copy_n(act.begin(), std::min(act.size(), p.size()), p.begin());
    return p;
}

// Moves act entries 192 to 207 (16 colours, from byte 576) into entries 230 to 245 of the base
// palette and leaves the other entries alone.
Palette768 SkyPalette(const Palette768& base, std::span<const uint8_t> act, bool cloudy)
{
    Palette768 p = base;
    // An act of 576 bytes or fewer has nothing to give, and the test keeps the subtraction from
    // wrapping. One of 600 bytes fills only entries 230 to 237.
    if (act.size() > 576) {
        const std::size_t count = std::min<std::size_t>(act.size() - 576, 48);
        std::copy_n(act.begin() + 576, count, p.begin() + 230 * 3);
    }
    // Greys the whole sky range, including entries the act did not replace.
    if (cloudy)
        for (int i = 230; i <= 245; ++i) {
            const std::size_t at = std::size_t(i) * 3;
            const uint8_t g = CloudyGrey(p[at], p[at + 1], p[at + 2]);
            p[at] = p[at + 1] = p[at + 2] = g;
        }
    return p;
}

// Exactly 4096 bytes means 64 by 64; any other length is treated as 256 by 256 and padded or cut
// to fit.
PreviewTexture SkyTextureFromRaw(std::span<const uint8_t> raw, const Palette768& palette)
{
    PreviewTexture t = FromIndices(raw, palette, raw.size() == 4096 ? 64 : 256);
    // The cap takes the colour of the first texel, or of palette entry 0 when there is no data.
    const uint8_t first = raw.empty() ? 0 : raw[0];
    t.cap = {palette[std::size_t(first) * 3], palette[std::size_t(first) * 3 + 1],
             palette[std::size_t(first) * 3 + 2]};
    return t;
}

PreviewTexture SkyTextureFromImage(std::span<const uint8_t> rgba, int width, int height, bool cloudy)
{
    PreviewTexture t = Resampled(rgba, width, height);
    // Without pixels there is no corner to average, and the cap loop below would read out of
    // bounds.
    if (t.rgba.empty())
        return t;
    if (cloudy)
        for (std::size_t i = 0; i + 3 < t.rgba.size(); i += 4) {
            const uint8_t g = CloudyGrey(t.rgba[i], t.rgba[i + 1], t.rgba[i + 2]);
            t.rgba[i] = t.rgba[i + 1] = t.rgba[i + 2] = g;
        }
    // The averaged corner covers the area of one texel of a 256 texture: side 1024 averages 4 by 4
    // pixels, and side 256 or less reads a single one. It runs after the greying, so the cap
    // matches the cloudy sky.
    const int block = std::max(1, t.side / 256);
    std::array<int, 3> sum{};
    for (int y = 0; y < block; ++y)
        for (int x = 0; x < block; ++x)
            for (int c = 0; c < 3; ++c)
                sum[std::size_t(c)] +=
                    t.rgba[(std::size_t(y) * std::size_t(t.side) + std::size_t(x)) * 4 + std::size_t(c)];
    for (int c = 0; c < 3; ++c)
        t.cap[std::size_t(c)] = uint8_t(sum[std::size_t(c)] / (block * block));
    return t;
}

PreviewTexture SpriteTextureFromImage(std::span<const uint8_t> rgba, int width, int height)
{
    return Resampled(rgba, width, height);
}

// Finds the side from the byte count: 4096 gives 64. For 5000 the loop stops at 128, whose square
// is 16384, so the nominal side is returned instead.
int RawArtSide(std::size_t bytes, int nominalSide)
{
    if (bytes < 2)
        return 1;
    int side = 1;
    // The side limit also ends the loop for very long files; it leaves with 2048, which the next
    // test rejects.
    while (std::size_t(side) * std::size_t(side) < bytes && side <= kLargestArtSide)
        side *= 2;
    if (side > kLargestArtSide || std::size_t(side) * std::size_t(side) != bytes)
        return nominalSide;
    return side;
}

// When the nominal side is used, FromIndices pads or cuts the data to that square. All texels are
// opaque, index 0 included.
PreviewTexture SpriteTextureFromRaw(std::span<const uint8_t> raw, const Palette768& palette, int nominalSide)
{
    return FromIndices(raw, palette, RawArtSide(raw.size(), nominalSide));
}

// Works like a raw sprite, but with texels that are either fully opaque or fully transparent.
// Colours are kept under transparent texels.
PreviewTexture GlowTextureFromRaw(std::span<const uint8_t> raw, const std::optional<Palette768>& act,
                                  const Palette768& passed, int nominalSide)
{
    const Palette768& palette = act ? *act : passed;
    PreviewTexture t = FromIndices(raw, palette, RawArtSide(raw.size(), nominalSide));
    const std::size_t count = std::size_t(t.side) * std::size_t(t.side);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t index = i < raw.size() ? raw[i] : uint8_t(0);
        bool opaque = index != 0;
        // With its own palette, transparency follows the colour: (7, 7, 7) is clear and (8, 0, 0)
        // is opaque. Without one, index 0 alone is clear, whatever its colour.
        if (act) {
            const std::size_t at = std::size_t(index) * 3;
            opaque = palette[at] > 7 || palette[at + 1] > 7 || palette[at + 2] > 7;
        }
        t.rgba[i * 4 + 3] = opaque ? 255 : 0;
    }
    return t;
}

// Names from ChooseSkyArt have at most 39 characters, so the buffer holds the whole text; snprintf
// would cut a longer one.
std::string SkySignature(uint32_t generation, const std::string& raw, const std::string& act, bool cloudy,
                         uint32_t paletteHash)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%u|%s|%s|%d|%08x", generation, raw.c_str(), act.c_str(),
                  cloudy ? 1 : 0, paletteHash);
    return buffer;
}

std::string SpriteSignature(uint32_t generation, const std::string& sprite)
{
    return std::to_string(generation) + "|" + sprite;
}

std::string GlowSignature(uint32_t generation, const std::string& raw, uint32_t paletteHash)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%u|%s|%08x", generation, raw.c_str(), paletteHash);
    return buffer;
}

// Swaps the extension, or adds one if there is no dot: "cloudy2.raw" with PNG gives "cloudy2.PNG".
std::string WeatherArtCandidate(std::string_view rawName, std::string_view extension)
{
    std::string name(rawName);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    name += ".";
    name += extension;
    // A name of up to 39 characters with a three-letter extension reaches 43 at most and is not
    // cut.
    if (name.size() > 46)
        name.resize(46);
    return name;
}

// The size is read first, so an unreadable header is turned away before the full decode. The
// decoded image is then checked again, since its own dimensions are the ones used.
std::optional<WeatherArtImage> DecodeWeatherArtImage(std::span<const uint8_t> bytes, std::string_view name)
{
    int width = 0, height = 0;
    std::string err;
    if (!GetImageSize(bytes, name, width, height, err) || width <= 0 || height <= 0)
        return std::nullopt;
    std::optional<DecodedImage> image = DecodeImageRgba(bytes, name, nullptr, err);
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() < std::size_t(image->width) * std::size_t(image->height) * 4)
        return std::nullopt;
    WeatherArtImage out;
    out.width = image->width;
    out.height = image->height;
    // Copies exactly width * height * 4 bytes, so the length of rgba matches the size even if the
    // decoder returned more.
    out.rgba.assign(image->pixels.begin(),
                    image->pixels.begin() +
                        std::ptrdiff_t(std::size_t(out.width) * std::size_t(out.height) * 4));
    return out;
}

// PNG is tried in full before TGA, so a PNG in art wins over a TGA in WeatherArt.
std::optional<WeatherArtImage> FindWeatherArtImage(GameFolderIndex& index, std::string_view rawName)
{
    for (const char* extension : {"PNG", "TGA"}) {
        const std::string name = WeatherArtCandidate(rawName, extension);
        // One folder is chosen per extension. A file in WeatherArt that has content but does not
        // decode leads on to the next extension, not to the copy in art.
        const char* folder = index.GetFileSize("WeatherArt", name) > 0 ? "WeatherArt" : "art";
        std::optional<std::vector<uint8_t>> bytes = index.ReadFile(folder, name);
        if (!bytes)
            continue;
        if (std::optional<WeatherArtImage> image = DecodeWeatherArtImage(*bytes, name))
            return image;
    }
    return std::nullopt;
}
