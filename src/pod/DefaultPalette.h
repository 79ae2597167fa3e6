#pragma once

// The palette that stands in for the ".ACT" of a legacy ".RAW" texture that
// has none: 256 R, G, B triples, beginning with a grey ramp.

#include <array>
#include <cstdint>

const std::array<uint8_t, 768>& BuiltInDefaultPalette();
