#pragma once

// The 64 x 64 overview map of the View Controls bar: a height level 0..31 per
// pixel (row 0 is the world's first row), the main course marked on it, and
// the colour table that turns levels into greys of the track palette.

#include <array>
#include <cstdint>

class CTrackPOD;
struct TrackPalette;

inline constexpr int kOverviewSide = 64;
using OverviewPixels = std::array<uint8_t, kOverviewSide * kOverviewSide>;
// Palette index per pixel value.
using OverviewColours = std::array<uint16_t, 256>;

// Levels from the terrain (its 8-bit copy must be current), then the course marks.
void BuildOverviewMap(const CTrackPOD& track, OverviewPixels& pixels);
// Entries 0..31 the palette's nearest greys, the others their own index.
void BuildOverviewColours(const TrackPalette& palette, OverviewColours& colours);
