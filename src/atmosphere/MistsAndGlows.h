#pragma once

// What a frame hands the renderer besides the fog objects: the fog volumes of
// the waterfalls' mist streams and the glows of light objects. Built afresh
// every OpenGL frame from what the waterfall pass and the track hold.

#include "atmosphere/FogVolume.h"
#include "atmosphere/LightParams.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class TrackObject;

// One mist stream of a waterfall as the waterfall pass leaves it (feet, world).
struct WaterfallMistStream
{
    float x = 0.0f;
    float z = 0.0f;
    float bottom = 0.0f;
    float width = 0.0f;
    float length = 0.0f;
    float height = 0.0f;
    std::array<float, 2> axisU{1.0f, 0.0f}; // unit vectors in the horizontal plane
    std::array<float, 2> axisV{0.0f, 1.0f};
    float red = 0.75f;
    float green = 0.78f;
    float blue = 0.82f;
    // visibility, halfHeight, softSides, softTop, opacityCap, roundness, wisps,
    // wispSize, drift, softBottom (the fog block's meanings).
    std::array<float, 10> shape{};
};

// The mists of one drawn waterfall.
struct WaterfallMistEntry
{
    int streamCount = 0;   // 0..4
    uint32_t keptMask = 0; // bit s: stream s holds one of the game's shared fog slots
    // The waterfall's first crest point, 1/16 ft.
    int32_t crestX = 0;
    int32_t crestZ = 0;
    std::array<WaterfallMistStream, 4> streams{};
};

// This frame's mist list: one entry per waterfall drawn.
struct WaterfallMistList
{
    std::vector<WaterfallMistEntry> waterfalls;
};

inline constexpr int kMaxMistWaterfalls = 64;
inline constexpr int kMistKeyBase = 100000;

// Appends the kept mist streams to the table from index count (stream 0 of
// every waterfall first, then stream 1 ...) while there is room; the new
// count. Nothing in wire display. The fog object count is the game's share of
// the 64 slots; the list's masks already tell which streams fit.
int AppendWaterfallMists(std::span<FogVolume> table, int count, int fogObjectCount,
                         const WaterfallMistList& list, int worldCells, int cameraCellX, int cameraCellY,
                         double weatherFactor, bool wireFlag);

// One light object with a visible source, as the glow pass reads it.
struct LightGlowRecord
{
    std::array<float, 3> position{}; // grid-relative, 64 per position unit
    std::array<double, 3> positionFeet{};
    std::array<double, 3> angles{}; // the object's theta, phi, psi
    int32_t glow = 0;               // 1 glow sprite, 2 sprite and cone
    float glowRadius = 0.0f;
    float height = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float coneLength = 0.0f;
    float coneRim = 0.0f;
    float coneBase = 0.0f;
    int32_t allWeathers = 0;
};

inline constexpr int kMaxLightGlows = 128;

LightGlowRecord MakeLightGlowRecord(const TrackObject& object, const LightParams& light, int cameraCellX,
                                    int cameraCellY);
