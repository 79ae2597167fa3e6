#pragma once

// The plain half of the detail-map look of the OpenGL view: decoding the
// painted strength masks with the rectangle that changed since the last
// decode, the generated stand-by detail normal map, the baked light of the
// ground (per cell or per 8-ft sample), the box face intensities, and a C++
// mirror of the lighting the detail shaders compute (the shaders are checked
// against it). No GL here: the GL side (gl/GLDetailState.h) uploads what
// these functions make.

#include "platform/Blob.h"
#include "track/SunMaths.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A painted strength mask: the red channel of the track's mask picture, one
// byte per pixel, and what its texture still needs.
struct DetailMaskImage
{
    platform::Blob block; // the picture it was decoded from
    std::size_t blockSize = 0;
    bool decoded = false;
    std::vector<uint8_t> pixels; // width x height bytes, top row first
    int width = 0;
    int height = 0;
    // The texture (GL name, 0 = none) and its size.
    unsigned texture = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    bool fullUpload = true;
    // The pixels that changed since the last upload; empty when x0 >= x1.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The over-size trace is written once per decode.
    bool oversizeTraced = false;

    bool HasPixels() const { return !pixels.empty() && width > 0 && height > 0; }
    bool HasChangedRect() const { return x0 < x1 && y0 < y1; }
};

// Decodes the block into the mask unless it was decoded from the same block
// and size. A picture of the same size as the last one (with no full upload
// pending) grows the changed rectangle by the bytes that differ; otherwise a
// full upload is marked. A failed decode frees the pixels. err (when given)
// receives the decoder's reason. True when the mask has pixels.
bool DecodeDetailMask(DetailMaskImage& mask, const platform::Blob& block, std::string_view tag,
                      std::string* err = nullptr);

// The detail strength the shaders use: 0 when off; else percent / 100, scaled
// by clamp(mask percent, 0, 300) / 100 with the scale flag, negated with the
// negative flag.
float DetailStrength(int percent, int maskPercent, bool scale, bool negative, bool off);

inline constexpr int kDetailNormalSide = 256;
inline constexpr int kMaxDetailNormalSide = 2048;

// The stand-by detail normal map, 256 x 256 RGBA: red and green the normal,
// blue the cavity (terrain) or 255 (water), alpha 255. out must hold
// 256 x 256 x 4 bytes; when the work buffers cannot be had every byte is 128.
void GenerateDetailNormalMap(std::span<uint8_t> out, bool terrain);

// The light level of a cell 0..1: with the ambient-only flag the ambient
// alone, else the shade byte's.
double CellLightIntensity(int shadeByte, bool ambientOnly, int32_t ambient);
// The same as a byte 0..255.
int CellLightByte(int shadeByte, bool ambientOnly, int32_t ambient);
// The light of a box face 0..5 (facing -z, +z, +x, -x, up, down) 0..1; 0 for other faces.
double BoxFaceIntensity(int face, const SunVector& sun, int32_t ambient);

// A shade byte per 8-ft sample (4n per side, row = z): each sample shaded by
// its own normal from the fine heights (halved, clamped to 16 bits), plus the
// difference between the stored cell shade and the cell's computed one,
// spread over the four surrounding cells. halfHeights and cellShades hold
// n x n values, fineHalf (4n)^2. False (out untouched) when n is not a power
// of two of at least 4 or a span is short.
bool BuildFineLightMap(std::span<const int32_t> fineHalf, std::span<const int32_t> halfHeights,
                       std::span<const uint8_t> cellShades, const SunVector& sun, int32_t ambient, int n,
                       std::span<uint8_t> out);

// Row-major 3 x 3 inverse; false when |determinant| < 1e-30.
bool InvertMatrix3(const std::array<double, 9>& m, std::array<double, 9>& out);

// ---- C++ mirror of the detail shaders' lighting ----
// Textures are sampled by the caller (nearest texel, or as the test needs).

// The baked light at fractional position f (0..1 each) of light cell (cx,
// cy) from its four corner values c0 = (0, 0), c1 = (1, 0), c2 = (1, 1),
// c3 = (0, 1); the two triangulations alternate like the ground's diagonals.
float DetailBakedLight(int cx, int cy, float fx, float fy, float c0, float c1, float c2, float c3);

// The ground's intensity after the detail normal: i the baked intensity,
// detail = the detail texel (r, g, b in 0..1), mask 0..1, strength as
// DetailStrength gives it, sun the track's sun (a zero sun lights from above).
float DetailTerrainIntensity(float i, const std::array<float, 3>& detail, float mask, float strength, float mapFt,
                             const SunVector& sun);
// A lit colour channel: scaled by i up to 1, towards white above.
float DetailLitChannel(float texel, float i);
// The strength wash factor of one channel (0 red, 1 green, 2 blue).
float DetailWashFactor(int channel, float mask);
// The water's shade from the two detail samples (red, green in 0..1 each),
// the mask 0..1 and the level-of-detail weight.
float DetailWaterShade(const std::array<float, 2>& nA, const std::array<float, 2>& nB, float mask, float lod);
// The orange water wash: the weight of the wash colour.
float DetailWaterWashWeight(float mask);
