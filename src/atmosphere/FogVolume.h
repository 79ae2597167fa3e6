#pragma once

// One visible fog volume of a frame, built by the view from a Fog object or a
// waterfall mist stream and handed to the renderer.

#include <array>
#include <cstdint>

struct FogVolume
{
    static constexpr int kMaxOutline = 48;
    static constexpr int kTableSize = 16448;

    int32_t outlineCount = 0;                                // used only when above 2
    std::array<std::array<float, 2>, kMaxOutline> outline{}; // (x, y) grid-relative, 64 per position unit
    float bottom = 0.0f;                                     // grid-relative heights, 96 per ft
    float top = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float opacityCap = 0.0f;
    // Object slot + 1 for a Fog object; 100,000 + waterfall x 4 + stream for a mist stream.
    int32_t key = 0;
    // width, length, height, visibility, halfHeight, softSides, softTop,
    // opacityCap, roundness, wisps, wispSize, drift, softBottom.
    std::array<float, 13> shape{};
    float centreX = 0.0f;
    float centreZ = 0.0f;
    // Across and along directions in plan (x, z each), divided by width and length.
    std::array<float, 4> axes{};
    float verticalScale = 0.0f;
    float weatherFactor = 0.0f;
};
