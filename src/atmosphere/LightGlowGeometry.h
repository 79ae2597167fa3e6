#pragma once

// The glow sprite and light cone of one light as the game draws them: where
// the quads stand in the world, how bright they are with distance and fog, and
// the cut of a quad at the eye's near plane. Plain maths; the OpenGL renderer
// draws the result.

#include "atmosphere/MistsAndGlows.h"

#include <array>
#include <cstdint>
#include <vector>

struct GlowVertex
{
    std::array<float, 3> local{};
    std::array<double, 3> world{};
    float s = 0.0f;
    float t = 0.0f;
    float alpha = 0.0f; // 0..255
};
using GlowQuad = std::array<GlowVertex, 4>;

struct LightGlowGeometry
{
    bool visible = false;
    float brightness = 0.0f;
    int fog = 0; // 0..65535
    double depth = 0.0;
    float facing = 0.0f;
    std::array<double, 3> centre{};
    std::array<uint8_t, 3> colour{};
    bool sprite = false;
    GlowQuad spriteQuad{};
    bool cone = false;
    bool rimZero = false;
    std::array<float, 2> textureOffsets{};
    float coneAlpha = 0.0f;
    std::array<GlowQuad, 6> coneQuads{};
};

// The light's frame from its tilt, pitch and orientation (rows of M).
using LightFrame = std::array<std::array<double, 3>, 3>;
LightFrame MakeLightFrame(double tilt, double pitch, double orientation);

// 1 when something is to be drawn. The record gives the light part; position
// (ft, y = height) and angles are the light's, eye (ft) and view direction
// (unit) the camera's.
int BuildLightGlowGeometry(const LightGlowRecord& light, const std::array<double, 3>& position,
                           const std::array<double, 3>& angles, const std::array<double, 3>& eye,
                           const std::array<double, 3>& viewDirection, int weather, double visibility,
                           int enabled, LightGlowGeometry& out);

// A corner after the combined matrix C: clip-space position, texture and alpha.
struct ClipVertex
{
    std::array<double, 4> position{}; // x, y, z, w
    float s = 0.0f;
    float t = 0.0f;
    float alpha = 0.0f;
};
// The quad's corners in the renderer's units and axes (128 x, 128 z, 96 y,
// relative to the light's render position) times C (column-major 4 x 4), split 0-1-2 and 0-2-3, each triangle
// cut where z + w < 0; the polygons to draw as fans.
std::vector<std::vector<ClipVertex>> ClipGlowQuad(const GlowQuad& quad, const LightGlowRecord& light,
                                                  const std::array<double, 16>& combined);
