#pragma once

// The palettes, fog map and pictures built into the program: what a new track
// starts with and what the palette commands choose from.

#include "platform/Blob.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The name the MTM1 palette goes by in a track.
inline constexpr const char* kMtm1PaletteName = "ART\\METALCR2.ACT";
inline constexpr int kGamePaletteCount = 16;
inline constexpr std::size_t kFogMapSize = 32768;
inline constexpr int kDefaultBrowseWidth = 257;
inline constexpr int kDefaultBrowseHeight = 210;
inline constexpr int kDefaultIconWidth = 32;
inline constexpr int kDefaultIconHeight = 24;

// The game palette of a number 0..15 as 256 R, G, B triples; none for any
// other number.
std::optional<std::array<uint8_t, 768>> GamePalette(int number);

// The MTM1 palette: a grey ramp in entries 0..31, black in 246..255.
const std::array<uint8_t, 768>& Mtm1Palette();

// R, G, B triples as track palette entries (R, G, B, 0).
std::array<uint8_t, 1024> ToPaletteEntries(std::span<const uint8_t, 768> rgb);

// The fog map of a palette: for every colour of the 32 x 32 x 32 grid
// (component 8 n + 3, red slowest) the entry among 10..229 nearest to it, a
// later entry winning a tie; byte 0 then holds the palette number.
std::vector<uint8_t> BuildFogMap(std::span<const uint8_t, 768> rgb, uint8_t paletteNumber);

// The fog map that goes with palette 0 (byte 0 is 0).
const std::vector<uint8_t>& DefaultFogMap();

// Whole 8-bit BMP files of the default browse picture (257 x 210) and icon
// (32 x 24), each in a new block.
platform::Blob DefaultBrowseBitmap();
platform::Blob DefaultIconBitmap();
