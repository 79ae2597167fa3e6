#pragma once

// The gamma the view applies to the track palette before the shared palette
// and the terrain texture list take it.

#include <array>
#include <cstdint>
#include <span>

using GammaTable = std::array<uint8_t, 256>;

// Entry i = trunc(((i / 255) ^ (1 / gamma)) x 255); gamma 1 is the identity.
GammaTable BuildGammaTable(float gamma);

// R, G, B and a flags byte per entry: each colour through the table, the flags 0.
void ApplyGamma(const GammaTable& table, std::span<const uint8_t, 1024> trackEntries,
                std::span<uint8_t, 1024> out);
