/*
 * Builds a lookup table of 256 gamma-corrected values and runs the palette's colour bytes through
 * it.
 */
#include "view/PaletteGamma.h"

#include <algorithm>
#include <cmath>

GammaTable BuildGammaTable(float gamma)
{
    GammaTable table{};
    // A gamma of 0 or less has no curve; the slider never sends one.
    const double exponent = gamma > 0.0f ? 1.0 / double(gamma) : 1.0;
    for (int i = 0; i < 256; ++i) {
        // With gamma 2 the exponent is 0.5, so entry 64 becomes 127.7 and is cut to 127.
        const double value = std::pow(double(i) / 255.0, exponent) * 255.0;
        table[std::size_t(i)] = static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0));
    }
    return table;
}

void ApplyGamma(const GammaTable& table, std::span<const uint8_t, 1024> trackEntries,
                std::span<uint8_t, 1024> out)
{
    // Each byte is read before its own place is written, so both spans may be the same buffer.
    for (std::size_t i = 0; i < 256; ++i) {
        out[i * 4 + 0] = table[trackEntries[i * 4 + 0]];
        out[i * 4 + 1] = table[trackEntries[i * 4 + 1]];
        out[i * 4 + 2] = table[trackEntries[i * 4 + 2]];
        out[i * 4 + 3] = 0;
    }
}
