#include "track/Spline.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

// Cubic Hermite basis h00, h10, h01, h11 at s = t/4, in 1/64; index 0 unused.
constexpr int64_t kWeightP1[4] = {0, 54, 32, 10};
constexpr int64_t kWeightM1[4] = {0, 9, 8, 3};
constexpr int64_t kWeightP2[4] = {0, 10, 32, 54};
constexpr int64_t kWeightM2[4] = {0, -3, -8, -9};

constexpr int64_t kMaxSample = 65535;

int ClampSample(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, 0, kMaxSample));
}

int EvaluateStep(int64_t p1, int64_t p2, const TangentFraction& m1, const TangentFraction& m2, int t)
{
    const int64_t v = m1.denominator * m2.denominator;
    const int64_t n =
        ((kWeightP2[t] * p2 + kWeightP1[t] * p1) * m1.denominator + kWeightM1[t] * m1.numerator) *
            m2.denominator +
        kWeightM2[t] * m2.numerator * m1.denominator;
    // Flat tangents leave a power of two to divide by: a shift (which floors).
    if (v == 1)
        return ClampSample((2 * n + 64) >> 7);
    return ClampSample(FloorDivide64(2 * n + 64 * v, 128 * v));
}

} // namespace

namespace {

// A tangent of 16-bit samples with the reciprocal of its denominator, so that
// the segments on either side of a point share both.
struct Tangent
{
    int64_t numerator = 0;
    int64_t denominator = 1;
    double inverse = 1.0;
};

Tangent TangentAt(int before, int at, int after)
{
    const TangentFraction m = HarmonicTangent(at - before, after - at);
    return {m.numerator, m.denominator, m.denominator == 1 ? 1.0 : 1.0 / static_cast<double>(m.denominator)};
}

// EvaluateStep's values at t = 1, 2 and 3 for 16-bit samples. The divisor is
// below 2^42 and every numerator below 2^58, so the quotient (below 2^16 once
// clamped) is estimated through the reciprocals to within 2^-34 and then made
// exact by one comparison: no 64-bit division.
void SegmentValues(int64_t p1, int64_t p2, const Tangent& m1, const Tangent& m2, uint16_t& v1, uint16_t& v2,
                   uint16_t& v3)
{
    const int64_t v = m1.denominator * m2.denominator;
    const bool flat = v == 1;
    const int64_t b = 128 * v;
    const double inverse = m1.inverse * m2.inverse * (1.0 / 128.0);
    const int64_t top = kMaxSample * b;
    auto step = [&](int t) -> uint16_t {
        const int64_t n =
            ((kWeightP2[t] * p2 + kWeightP1[t] * p1) * m1.denominator + kWeightM1[t] * m1.numerator) *
                m2.denominator +
            kWeightM2[t] * m2.numerator * m1.denominator;
        const int64_t a = 2 * n + 64 * v;
        if (flat)
            return static_cast<uint16_t>(ClampSample(a >> 7));
        // floor(a / b) clamped to 0..65535.
        if (a < 0)
            return 0;
        if (a >= top)
            return static_cast<uint16_t>(kMaxSample);
        int64_t q = static_cast<int64_t>(static_cast<double>(a) * inverse);
        if (q * b > a)
            --q;
        else if ((q + 1) * b <= a)
            ++q;
        return static_cast<uint16_t>(q);
    };
    v1 = step(1);
    v2 = step(2);
    v3 = step(3);
}

} // namespace

void SplineSegment(int p0, int p1, int p2, int p3, uint16_t& v1, uint16_t& v2, uint16_t& v3)
{
    SegmentValues(p1, p2, TangentAt(p0, p1, p2), TangentAt(p1, p2, p3), v1, v2, v3);
}

int64_t FloorDivide64(int64_t a, int64_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return a == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -a;
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

TangentFraction HarmonicTangent(int64_t d0, int64_t d1)
{
    // Compare signs rather than multiplying so the test itself cannot overflow.
    if (d0 == 0 || d1 == 0 || (d0 < 0) != (d1 < 0))
        return {0, 1};
    TangentFraction m{2 * d0 * d1, d0 + d1};
    if (m.denominator < 0) {
        m.numerator = -m.numerator;
        m.denominator = -m.denominator;
    }
    return m;
}

int SplineInterpolate(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int t)
{
    if (t < 1 || t > 3)
        return ClampSample(p1);
    const TangentFraction m1 = HarmonicTangent(p1 - p0, p2 - p1);
    const TangentFraction m2 = HarmonicTangent(p2 - p1, p3 - p2);
    return EvaluateStep(p1, p2, m1, m2, t);
}

void SplineUpsample4x(std::span<const uint16_t> input, std::span<uint16_t> output, int n)
{
    if (n < 1)
        return;
    const size_t side = static_cast<size_t>(n);
    const size_t outSide = side * 4;
    if (outSide / 4 != side || outSide > std::numeric_limits<size_t>::max() / outSide)
        return;
    if (input.size() < side * side || output.size() < outSide * outSide)
        return;

    // Rows: the input rows land on every fourth output row. Each point's
    // tangent serves the segments on both its sides.
    std::vector<Tangent> tangents(std::max(side, outSide));
    for (size_t z = 0; z < side; ++z) {
        const uint16_t* in = input.data() + z * side;
        uint16_t* out = output.data() + (4 * z) * outSide;
        for (size_t x = 0; x < side; ++x)
            tangents[x] = TangentAt(in[(x + side - 1) % side], in[x], in[(x + 1) % side]);
        for (size_t x = 0; x < side; ++x) {
            const size_t xp1 = (x + 1) % side;
            uint16_t* o = out + 4 * x;
            o[0] = in[x];
            SegmentValues(in[x], in[xp1], tangents[x], tangents[xp1], o[1], o[2], o[3]);
        }
    }

    // Columns, on the rounded row results. Walking a whole row band at a time
    // keeps the reads and writes sequential; the rows read (multiples of 4)
    // are never written here. A band's lower tangents are the next band's upper.
    std::vector<Tangent> lower(outSide);
    std::vector<Tangent>& upper = tangents;
    for (size_t x = 0; x < outSide; ++x)
        upper[x] = TangentAt(output[4 * (side - 1) * outSide + x], output[x], output[4 * (1 % side) * outSide + x]);
    for (size_t z = 0; z < side; ++z) {
        const uint16_t* r1 = output.data() + 4 * z * outSide;
        const uint16_t* r2 = output.data() + 4 * ((z + 1) % side) * outSide;
        const uint16_t* r3 = output.data() + 4 * ((z + 2) % side) * outSide;
        uint16_t* w1 = output.data() + (4 * z + 1) * outSide;
        uint16_t* w2 = w1 + outSide;
        uint16_t* w3 = w2 + outSide;
        for (size_t x = 0; x < outSide; ++x)
            lower[x] = TangentAt(r1[x], r2[x], r3[x]);
        for (size_t x = 0; x < outSide; ++x)
            SegmentValues(r1[x], r2[x], upper[x], lower[x], w1[x], w2[x], w3[x]);
        upper.swap(lower);
    }
}

void SplineUpsampleBlock(std::span<const uint16_t> block, int w, int h, std::span<uint16_t> output)
{
    if (w < 4 || h < 4)
        return;
    const size_t bw = static_cast<size_t>(w);
    const size_t bh = static_cast<size_t>(h);
    const size_t outW = 4 * (bw - 3);
    const size_t outH = 4 * (bh - 3);
    if (block.size() < bw * bh || output.size() < outW * outH)
        return;

    // Rows: every block row, over the columns of the cells filled.
    std::vector<uint16_t> rows(bh * outW);
    std::vector<Tangent> upper(std::max(bw, outW)), lower(outW);
    for (size_t z = 0; z < bh; ++z) {
        const uint16_t* in = block.data() + z * bw;
        uint16_t* out = rows.data() + z * outW;
        for (size_t x = 1; x + 1 < bw; ++x)
            upper[x] = TangentAt(in[x - 1], in[x], in[x + 1]);
        for (size_t x = 1; x + 2 < bw; ++x) {
            uint16_t* o = out + 4 * (x - 1);
            o[0] = in[x];
            SegmentValues(in[x], in[x + 1], upper[x], upper[x + 1], o[1], o[2], o[3]);
        }
    }

    // Columns, on the rounded row results; a band's lower tangents are the
    // next band's upper.
    for (size_t x = 0; x < outW; ++x)
        upper[x] = TangentAt(rows[x], rows[outW + x], rows[2 * outW + x]);
    for (size_t z = 1; z + 2 < bh; ++z) {
        const uint16_t* r1 = rows.data() + z * outW;
        const uint16_t* r2 = r1 + outW;
        const uint16_t* r3 = r2 + outW;
        uint16_t* w0 = output.data() + 4 * (z - 1) * outW;
        uint16_t* w1 = w0 + outW;
        uint16_t* w2 = w1 + outW;
        uint16_t* w3 = w2 + outW;
        std::copy(r1, r1 + outW, w0);
        for (size_t x = 0; x < outW; ++x)
            lower[x] = TangentAt(r1[x], r2[x], r3[x]);
        for (size_t x = 0; x < outW; ++x)
            SegmentValues(r1[x], r2[x], upper[x], lower[x], w1[x], w2[x], w3[x]);
        upper.swap(lower);
    }
}
