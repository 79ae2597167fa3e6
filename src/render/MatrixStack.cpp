/*
 * Keeps a stack of fixed-point matrices and uses the top one to move and project points. Each push
 * copies the top and multiplies the new transform in on the point's side, so the transform pushed
 * last acts on a point first, and Pop brings back the earlier matrix unchanged. Rotations read the
 * shared tables, which are built once on first use. The projection mark is one flag for all
 * stacks, and FlipDib8 works on pixels alone.
 */
#include "render/MatrixStack.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct TrigTables
{
    std::array<int32_t, 3600> cos{};
    std::array<int32_t, 3600> sin{};
    TrigTables()
    {
        // The step is pi / 1800 with pi taken as 3.141592654; entries truncate toward zero.
        const double step = 0.0017453292522222224;
        for (int i = 0; i < 3600; ++i) {
            cos[size_t(i)] = int32_t(1024.0 * std::cos(double(i) * step));
            sin[size_t(i)] = int32_t(1024.0 * std::sin(double(i) * step));
        }
    }
};

const TrigTables& Tables()
{
    static const TrigTables tables;
    return tables;
}

bool g_projectionMark = false;

int32_t Wrap32(int64_t v)
{
    return int32_t(uint32_t(uint64_t(v)));
}

int32_t Shr10(int64_t v)
{
    // The shift rounds down, not toward zero: -1 stays -1 instead of becoming 0.
    return Wrap32(v >> 10);
}

} // namespace

std::span<const int32_t, 3600> FixedCosTable()
{
    return Tables().cos;
}

std::span<const int32_t, 3600> FixedSinTable()
{
    return Tables().sin;
}

int32_t NormalizeTenths(int32_t angle)
{
    // -1 gives 3599 and -3600 gives 0; the 64-bit step keeps the smallest int from overflowing.
    if (angle < 0)
        return int32_t(3599 - ((3599 - int64_t(angle)) % 3600));
    return angle % 3600;
}

CMatrixStack::CMatrixStack()
{
    Tables();
    FixedMatrix& base = buffer_[0];
    base.fill(0);
    base[0] = base[5] = base[10] = base[15] = 1024;
}

void CMatrixStack::Reset()
{
    // Slot 0 still holds the identity, since pushes write from slot 1 up.
    depth_ = 0;
}

void CMatrixStack::Pop(int count)
{
    if (depth_ < count)
        depth_ = 0;
    else
        depth_ -= count;
}

FixedMatrix* CMatrixStack::PushCopy()
{
    // A full stack keeps its depth and matrices, and the pushing method then drops its transform.
    if (depth_ >= kMaxDepth)
        return nullptr;
    buffer_[size_t(depth_ + 1)] = buffer_[size_t(depth_)];
    ++depth_;
    return &buffer_[size_t(depth_)];
}

// Rotation in the plane of columns a and b, applied on the point's side.
void CMatrixStack::PushRotate(int32_t tenths, int a, int b)
{
    const FixedMatrix m = buffer_[size_t(depth_)];
    FixedMatrix* n = PushCopy();
    if (!n)
        return;
    const int32_t angle = NormalizeTenths(tenths);
    const int64_t c = Tables().cos[size_t(angle)];
    const int64_t s = Tables().sin[size_t(angle)];
    for (int r = 0; r < 4; ++r) {
        // Both old values are read before either is written. At 900 tenths c is 0 and s is 1024,
        // so on an identity a point on axis b lands on +a and one on a lands on -b.
        const int64_t ma = m[size_t(r * 4 + a)];
        const int64_t mb = m[size_t(r * 4 + b)];
        (*n)[size_t(r * 4 + a)] = Shr10(c * ma - s * mb);
        (*n)[size_t(r * 4 + b)] = Shr10(c * mb + s * ma);
    }
}

void CMatrixStack::PushRotateX(int32_t tenths)
{
    PushRotate(tenths, 1, 2);
}

void CMatrixStack::PushRotateY(int32_t tenths)
{
    PushRotate(tenths, 0, 2);
}

void CMatrixStack::PushRotateZ(int32_t tenths)
{
    PushRotate(tenths, 0, 1);
}

void CMatrixStack::PushRotateXDegrees(float degrees)
{
    // Truncates to whole tenths: 12.39 degrees becomes 123.
    PushRotateX(int32_t(degrees * 10.0f));
}

void CMatrixStack::PushRotateYDegrees(float degrees)
{
    PushRotateY(int32_t(degrees * 10.0f));
}

void CMatrixStack::PushRotateZDegrees(float degrees)
{
    PushRotateZ(int32_t(degrees * 10.0f));
}

void CMatrixStack::PushTranslate(int32_t x, int32_t y, int32_t z, bool raw)
{
    FixedMatrix* n = PushCopy();
    if (!n)
        return;
    const int64_t scale = raw ? 1 : 64;
    const int64_t tx = x * scale, ty = y * scale, tz = z * scale;
    for (int r = 0; r < 4; ++r) {
        int32_t* row = &(*n)[size_t(r * 4)];
        // There is no shift here: column 3 keeps the factor of 1024 that TransformPoint removes.
        // On an identity, 2 world units become 128 * 1024 = 131072, and the origin then maps to
        // 128.
        row[3] = Wrap32(int64_t(row[3]) + tx * row[0] + ty * row[1] + tz * row[2]);
    }
}

void CMatrixStack::PushTranslateX(int32_t amount, bool raw)
{
    PushTranslate(amount, 0, 0, raw);
}

void CMatrixStack::PushTranslateY(int32_t amount, bool raw)
{
    PushTranslate(0, amount, 0, raw);
}

void CMatrixStack::PushTranslateZ(int32_t amount, bool raw)
{
    PushTranslate(0, 0, amount, raw);
}

void CMatrixStack::PushScaleZ(int32_t scale)
{
    FixedMatrix* n = PushCopy();
    if (!n)
        return;
    // 1024 leaves z as it is and 512 halves it; the translation column is untouched.
    for (int r = 0; r < 4; ++r)
        (*n)[size_t(r * 4 + 2)] = Shr10(int64_t(scale) * (*n)[size_t(r * 4 + 2)]);
}

int32_t CMatrixStack::TransformPoint(const FixedPoint3& p, FixedPoint3& out) const
{
    const FixedMatrix& m = Current();
    // A local result lets p and out be the same point.
    int32_t result[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t* row = &m[size_t(i * 4)];
        result[i] = Shr10(int64_t(row[0]) * p.x + int64_t(row[1]) * p.y + int64_t(row[2]) * p.z + row[3]);
    }
    out = {result[0], result[1], result[2]};
    return out.z;
}

int32_t CMatrixStack::ProjectPoint(const FixedPoint3& p, FixedPoint3& out) const
{
    const FixedMatrix& m = Current();
    const int32_t depth =
        Shr10(int64_t(m[8]) * p.x + int64_t(m[9]) * p.y + int64_t(m[10]) * p.z + m[11]);
    // Nearer than one world unit, or behind the camera, nothing is divided; a returned depth of 0
    // or less marks such a point.
    if (depth < 64) {
        out = {0, 0, depth >> 6};
        return out.z;
    }
    // Left at 1024 times the camera x, so halving it gives the factor 512: x 128 at depth 1024 is
    // 131072, then 65536, then 64.
    const int32_t sx = Wrap32(int64_t(m[0]) * p.x + int64_t(m[1]) * p.y + int64_t(m[2]) * p.z + m[3]);
    const int32_t sy = Wrap32(int64_t(m[4]) * p.x + int64_t(m[5]) * p.y + int64_t(m[6]) * p.z + m[7]);
    out = {(sx >> 1) / depth, (sy >> 1) / depth, depth >> 6};
    return out.z;
}

void CMatrixStack::BeginMmxProjection()
{
    g_projectionMark = true;
}

bool EndMmxProjection()
{
    const bool was = g_projectionMark;
    g_projectionMark = false;
    return was;
}

void FlipDib8(int32_t width, int32_t& height, std::span<uint8_t> bits)
{
    if (width < 0 || height == INT32_MIN)
        return;
    const size_t stride = (size_t(width) + 3) & ~size_t(3);
    const size_t rows = size_t(std::abs(int64_t(height)));
    // The last row needs no padding: width 5 and 3 rows need 2 * 8 + 5 = 21 bytes. An early return
    // leaves the height's sign alone.
    if (rows > 0 && bits.size() < (rows - 1) * stride + size_t(width))
        return;
    std::vector<uint8_t> scratch(static_cast<size_t>(width));
    // An odd middle row stays where it is, and padding bytes are not swapped.
    for (size_t i = 0; i < rows / 2; ++i) {
        uint8_t* a = bits.data() + i * stride;
        uint8_t* b = bits.data() + (rows - 1 - i) * stride;
        std::copy_n(a, width, scratch.data());
        std::copy_n(b, width, a);
        std::copy_n(scratch.data(), width, b);
    }
    height = -height;
}
