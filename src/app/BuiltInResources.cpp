#include "app/BuiltInResources.h"

#include "art/ImageWriters.h"
#include "pod/DefaultPalette.h"

#include <algorithm>

namespace {

// Entries of a palette the fog map may point at: the ten first and the
// sixteen last are left to the display and the water.
constexpr int kFirstFogEntry = 10;
constexpr int kLastFogEntry = 229;

// A BGR picture of the given size: a sky fading to the horizon over rolling
// green ground with a dirt track across it, enough for a placeholder that
// looks like a track and uses well under 256 colours.
std::vector<uint8_t> PlaceholderPicture(int width, int height, int& stride)
{
    stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> bgr(static_cast<std::size_t>(stride) * height, 0);
    const int horizon = height * 11 / 20;
    const int trackTop = horizon + (height - horizon) * 2 / 5;
    const int trackBottom = horizon + (height - horizon) * 3 / 5;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgr.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            if (y < horizon) {
                // 16 bands of sky, dark blue at the top to pale at the horizon.
                const int band = y * 16 / std::max(horizon, 1);
                r = 40 + band * 10;
                g = 80 + band * 9;
                b = 160 + band * 5;
            } else if (y >= trackTop && y < trackBottom) {
                // Dirt in 8 px checks of two shades.
                const bool dark = ((x / 8) + (y / 8)) % 2 != 0;
                r = dark ? 120 : 150;
                g = dark ? 84 : 108;
                b = dark ? 48 : 64;
            } else {
                // 12 bands of grass, lighter towards the viewer.
                const int band = (y - horizon) * 12 / std::max(height - horizon, 1);
                r = 30 + band * 4;
                g = 90 + band * 8;
                b = 30 + band * 2;
            }
            row[x * 3] = static_cast<uint8_t>(b);
            row[x * 3 + 1] = static_cast<uint8_t>(g);
            row[x * 3 + 2] = static_cast<uint8_t>(r);
        }
    }
    return bgr;
}

platform::Blob BuildPlaceholderBmp(int width, int height)
{
    int stride = 0;
    const std::vector<uint8_t> bgr = PlaceholderPicture(width, height, stride);
    return BuildBmp8Global(bgr, width, height, stride, width, height);
}

// A fresh copy, so that every track gets a block of its own.
platform::Blob CopyOf(const platform::Blob& blob)
{
    return blob ? platform::MakeBlob(std::vector<uint8_t>(*blob)) : nullptr;
}

} // namespace

std::optional<std::array<uint8_t, 768>> GamePalette(int number)
{
    if (number < 0 || number >= kGamePaletteCount)
        return std::nullopt;
    // The games' own palettes are not shipped; every number uses the default art palette.
    return BuiltInDefaultPalette();
}

const std::array<uint8_t, 768>& Mtm1Palette()
{
    static const std::array<uint8_t, 768> palette = [] {
        std::array<uint8_t, 768> p = BuiltInDefaultPalette();
        for (int i = 0; i < 32; ++i) {
            const auto grey = static_cast<uint8_t>((i * 255 + 15) / 31);
            p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = grey;
        }
        std::fill(p.begin() + 246 * 3, p.end(), uint8_t{0});
        return p;
    }();
    return palette;
}

std::array<uint8_t, 1024> ToPaletteEntries(std::span<const uint8_t, 768> rgb)
{
    std::array<uint8_t, 1024> entries{};
    for (int i = 0; i < 256; ++i) {
        entries[i * 4] = rgb[i * 3];
        entries[i * 4 + 1] = rgb[i * 3 + 1];
        entries[i * 4 + 2] = rgb[i * 3 + 2];
    }
    return entries;
}

std::vector<uint8_t> BuildFogMap(std::span<const uint8_t, 768> rgb, uint8_t paletteNumber)
{
    std::vector<uint8_t> map(kFogMapSize, 0);
    for (int code = 0; code < static_cast<int>(kFogMapSize); ++code) {
        const int r = ((code >> 10) & 31) * 8 + 3;
        const int g = ((code >> 5) & 31) * 8 + 3;
        const int b = (code & 31) * 8 + 3;
        int best = kFirstFogEntry;
        int bestDistance = -1;
        for (int e = kFirstFogEntry; e <= kLastFogEntry; ++e) {
            const int dr = rgb[e * 3] - r;
            const int dg = rgb[e * 3 + 1] - g;
            const int db = rgb[e * 3 + 2] - b;
            const int distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance <= bestDistance) {
                best = e;
                bestDistance = distance;
            }
        }
        map[static_cast<std::size_t>(code)] = static_cast<uint8_t>(best);
    }
    map[0] = paletteNumber;
    return map;
}

const std::vector<uint8_t>& DefaultFogMap()
{
    static const std::vector<uint8_t> map = BuildFogMap(BuiltInDefaultPalette(), 0);
    return map;
}

platform::Blob DefaultBrowseBitmap()
{
    static const platform::Blob picture = BuildPlaceholderBmp(kDefaultBrowseWidth, kDefaultBrowseHeight);
    return CopyOf(picture);
}

platform::Blob DefaultIconBitmap()
{
    static const platform::Blob picture = BuildPlaceholderBmp(kDefaultIconWidth, kDefaultIconHeight);
    return CopyOf(picture);
}
