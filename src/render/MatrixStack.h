#pragma once

// The integer transform engine of the 8-bit software renderer: a stack of 4 x 4
// matrices with a 10-bit fraction (1024 = 1.0), rotations in tenths of a degree
// read from shared sine and cosine tables, and a perspective projection with a
// focal length of 512 pixels.
//
// Points are in mesh units (64 per world unit of half a foot). Translations are
// given in world units and scaled by 64 unless marked raw. Arithmetic is done in
// 64 bits and kept to 32, so large coordinates wrap rather than being undefined.

#include <array>
#include <cstdint>
#include <span>

struct FixedPoint3
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

// Row-major: rows 0..2 give camera x, y, z; column 3 is the translation x 1024.
using FixedMatrix = std::array<int32_t, 16>;

// The shared tables: 3,600 entries each, 1024 x cos and sin of the angle in tenths.
std::span<const int32_t, 3600> FixedCosTable();
std::span<const int32_t, 3600> FixedSinTable();
// An angle in tenths of a degree brought into 0..3,599.
int32_t NormalizeTenths(int32_t angle);

class CMatrixStack
{
public:
    static constexpr int kMaxDepth = 31;

    CMatrixStack();

    void Reset();
    void Pop(int count);

    void PushRotateX(int32_t tenths);
    void PushRotateY(int32_t tenths);
    void PushRotateZ(int32_t tenths);
    void PushRotateXDegrees(float degrees);
    void PushRotateYDegrees(float degrees);
    void PushRotateZDegrees(float degrees);
    void PushTranslateX(int32_t amount, bool raw);
    void PushTranslateY(int32_t amount, bool raw);
    void PushTranslateZ(int32_t amount, bool raw);
    void PushTranslate(int32_t x, int32_t y, int32_t z, bool raw);
    void PushScaleZ(int32_t scale);

    // Camera-space point; returns its z.
    int32_t TransformPoint(const FixedPoint3& p, FixedPoint3& out) const;
    // Screen offset from the centre (x, y) and depth in world units (z); returns the depth.
    int32_t ProjectPoint(const FixedPoint3& p, FixedPoint3& out) const;

    // Brackets a run of projections through one matrix. There is one projection
    // path, so the bracket only keeps its mark for callers that ask.
    void BeginMmxProjection();

    int GetDepth() const { return depth_; }
    const FixedMatrix& Current() const { return buffer_[depth_]; }

private:
    FixedMatrix* PushCopy();
    void PushRotate(int32_t tenths, int a, int b);

    int depth_ = 0;
    std::array<FixedMatrix, kMaxDepth + 1> buffer_{};
};

// Clears the projection mark; returns whether it was set.
bool EndMmxProjection();

// Turns an 8-bit image upside down in place: width bytes per row, rows padded to
// a multiple of 4, |height| rows; the height's sign is flipped. Nothing happens
// when the pixel span is shorter than the image.
void FlipDib8(int32_t width, int32_t& height, std::span<uint8_t> bits);
