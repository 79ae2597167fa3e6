#pragma once

// One 256-colour palette for all of a track's art. The games draw every
// texture through a single palette per track, so the palette is built from
// every terrain and model texture at once: their colours are counted in a
// 15-bit histogram weighted by how much each texture is seen, 28 fixed colour
// ramps are guaranteed, the histogram is merged down to 220 colours, and the
// ten first and ten last entries are the display's static colours.
//
// The result is a DIB colour table: 256 entries of blue, green, red, 0.

#include "track/TrackPOD.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ProgressSink;
}

namespace palettebuilder {

inline constexpr int kHistogramBuckets = 32768;
inline constexpr int kMergedColours = 220;
inline constexpr int kFixedColourCount = 28;
inline constexpr int kStaticColours = 10;
inline constexpr int kFirstFixedEntry = kStaticColours;
inline constexpr int kFirstMergedEntry = kFirstFixedEntry + kFixedColourCount; // 38
inline constexpr int kLastMergedEntry = 255 - kStaticColours;                  // 245
inline constexpr std::size_t kResultBytes = 256 * 4;
inline constexpr std::size_t kPixelBufferBytes = 1024 * 1024;
// A texture read from the Art folder is at most this many pixels a side.
inline constexpr int kLargestArtSide = 1024;

using Rgb = std::array<uint8_t, 3>;

// The histogram bucket of a colour: R5 x 1024 + G5 x 32 + B5, the top five bits
// of each component.
int ColourCode(int r, int g, int b);
// The colour a bucket stands for: each component 8 x its 5-bit value + 7.
Rgb BucketCentre(int code);

// The display's static colours: entries 0..9 and then 246..255, as R, G, B.
const std::array<Rgb, 2 * kStaticColours>& StaticColours();
// The 28 fixed ramps in palette order: for each level 63, 127, 191, 255 red,
// green, blue, yellow, cyan, magenta and grey.
const std::array<Rgb, kFixedColourCount>& FixedColours();

// How much one texture's pixels count: 10 for a 64-pixel square (the size the
// games mostly draw) or 1, plus floor(sqrt(min(uses, 64) + 1)) for a terrain
// texture or min(uses, 10) for a model texture.
int TextureWeight(int side, bool modelTexture, int uses);

// How often a terrain slot is used: the tile-map cells and the six face
// fields of every ground box whose low 12 bits name it, and every frame of a
// texture animation that names it.
int CountTerrainTextureUses(const CTrackPOD& track, int slot);
// The same for every terrain slot in one walk over the track.
void CountTerrainTextureUses(const CTrackPOD& track,
                             std::span<int32_t, CTrackPOD::kTerrainTextureSlots> counts);

// Reads a legacy texture (side x side palette indices) from the Art folder:
// the part of the name after its first backslash, looked up with the letter
// case ignored; its palette is the .ACT beside a .RAW, else the built-in
// default. Returns the side (32..1024) or 0 when the file is missing, is
// refused, or its length is no square side's. pixels must hold side x side.
int ReadArtTexture(std::string_view name, const std::string& artFolder, std::span<uint8_t> pixels,
                   std::span<uint8_t, 768> palette);

// The colour counts of the palette builder. Counts are 64-bit: a colour that
// fills many large, heavily used textures must not wrap round and vanish.
class PaletteHistogram
{
public:
    PaletteHistogram();

    void Clear();
    int64_t Count(int code) const { return counts_[static_cast<std::size_t>(code)]; }
    void SetCount(int code, int64_t count) { counts_[static_cast<std::size_t>(code)] = count; }

    // Every pixel adds weight to the bucket of its palette entry's colour, or
    // twice the weight when the colour is bright (5-bit components summing
    // to more than 64).
    void AddTexture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> palette, int weight);
    // The largest count of any bucket, black's included.
    int64_t Largest() const;
    // Adds amount to each fixed colour's bucket.
    void AddFixedColours(int64_t amount);
    // Every positive count c of buckets 1.. becomes floor(sqrt(c)) + 1.
    void TakeSquareRoots();
    // Lists the buckets 1.. with a positive count, in code order; returns how many.
    int List();
    int ListedCount() const { return static_cast<int>(listed_.size()); }
    // Merges weak buckets into their nearest strong ones until at most 220
    // remain strong. beforePass is asked before every merge pass; false from
    // it stops the merge and Merge returns false.
    bool Merge(const std::function<bool()>& beforePass);
    // The static colours, the fixed colours (their buckets are then cleared)
    // and every bucket left with a count of at least 1, as B, G, R, 0.
    void WriteResult(std::span<uint8_t, kResultBytes> out);

private:
    std::vector<int64_t> counts_;
    std::vector<int> listed_;
};

// Builds the palette for the track's art in artFolder. False, with out left
// as it was, when no texture could be read or stop() turned true. Progress
// goes to sink (which may be null); stop may be empty.
bool BuildOptimizedPalette(const CTrackPOD& track, const std::string& artFolder,
                           std::span<uint8_t, kResultBytes> out, platform::ProgressSink* sink,
                           const std::function<bool()>& stop);

} // namespace palettebuilder
