#pragma once

// The light block of a Light object and the fog block of a Fog object. Every
// object carries both, whatever its type; only type 12 uses the light block
// and only type 14 the fog block.

#include <cstdint>

struct LightParams
{
    float radius = 64.0f; // radius of the light's pool on the ground, ft
    float height = 8.0f;  // lamp height above the object, ft
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    int32_t visibleSource = 0; // 0 none, 1 glow sprite, 2 glow sprite and cone
    float glowRadius = 6.0f;   // ft
    float coneLength = 125.0f; // ft
    float coneRim = 10.0f;     // ft
    float coneBase = 3.5f;     // ft
    float brightness = 1.0f;   // 1 = a headlight
    float aimOffset = 0.0f;    // pool offset along the object's facing, ft
    int32_t allWeathers = 0;   // 1 = glow and cone in all weathers
};

struct FogParams
{
    float width = 0.0f;
    float length = 0.0f;
    float height = 0.0f;
    float floorOffset = 0.0f;  // floor relative to the object, ft
    float visibility = 300.0f; // ft
    float red = 0.75f;
    float green = 0.78f;
    float blue = 0.82f;
    float halfHeight = 8.0f; // thins by half every this many ft upwards
    float softSides = 20.0f;
    float softTop = 5.0f;
    float opacityCap = 1.0f;
    uint32_t weatherMask = 511; // weathers the volume shows in (bits 0..8)
    float roundness = 1.0f;     // 0 box, 1 ellipse
    float wisps = 0.5f;
    float wispSize = 40.0f;
    float drift = 3.0f; // ft/s
    float softBottom = 0.0f;
};
