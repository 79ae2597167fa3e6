#include "track/Spline.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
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
    SplineUpsample4x(input, output, n, platform::DefaultBandWorkers());
}

void SplineUpsample4x(std::span<const uint16_t> input, std::span<uint16_t> output, int n, int workers)
{
    if (n < 1)
        return;
    const size_t side = static_cast<size_t>(n);
    const size_t outSide = side * 4;
    if (outSide / 4 != side || outSide > std::numeric_limits<size_t>::max() / outSide)
        return;
    if (input.size() < side * side || output.size() < outSide * outSide)
        return;
    // Small grids are not worth a thread.
    const int minimum = 64;

    // Rows: the input rows land on every fourth output row. Each point's
    // tangent serves the segments on both its sides. Rows are independent.
    platform::ForEachBand(
        n,
        [&](int begin, int end) {
            std::vector<Tangent> tangents(side);
            for (size_t z = size_t(begin); z < size_t(end); ++z) {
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
        },
        workers, minimum);

    // Columns, on the rounded row results, once every row is done. Walking a
    // whole row band at a time keeps the reads and writes sequential; the rows
    // read (multiples of 4) are never written here. A band's lower tangents are
    // the next band's upper; the first band of a run takes its upper ones from
    // the rows about it.
    platform::ForEachBand(
        n,
        [&](int begin, int end) {
            std::vector<Tangent> upper(outSide), lower(outSide);
            const uint16_t* r0 = output.data() + 4 * ((size_t(begin) + side - 1) % side) * outSide;
            const uint16_t* r1 = output.data() + 4 * size_t(begin) * outSide;
            const uint16_t* r2 = output.data() + 4 * ((size_t(begin) + 1) % side) * outSide;
            for (size_t x = 0; x < outSide; ++x)
                upper[x] = TangentAt(r0[x], r1[x], r2[x]);
            for (size_t z = size_t(begin); z < size_t(end); ++z) {
                const uint16_t* a = output.data() + 4 * z * outSide;
                const uint16_t* b = output.data() + 4 * ((z + 1) % side) * outSide;
                const uint16_t* c = output.data() + 4 * ((z + 2) % side) * outSide;
                uint16_t* w1 = output.data() + (4 * z + 1) * outSide;
                uint16_t* w2 = w1 + outSide;
                uint16_t* w3 = w2 + outSide;
                for (size_t x = 0; x < outSide; ++x)
                    lower[x] = TangentAt(a[x], b[x], c[x]);
                for (size_t x = 0; x < outSide; ++x)
                    SegmentValues(a[x], b[x], upper[x], lower[x], w1[x], w2[x], w3[x]);
                upper.swap(lower);
            }
        },
        workers, minimum);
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

namespace {

// The window update runs the segment arithmetic on runs of points in single
// precision, several lanes at a time, and settles the few lanes it cannot be
// sure of with the exact integer form above. Lanes are loaded and stored with
// memcpy (any alignment) and never passed by value (which would take another
// calling convention with and without AVX); the kernels are inlined into one
// entry per instruction set.
template <std::size_t kLanes> struct LaneTypes;
#define ORMEL_LANE_TYPES(lanes)                                                                              \
    template <> struct LaneTypes<lanes>                                                                      \
    {                                                                                                        \
        using Real = float __attribute__((vector_size(4 * lanes)));                                          \
        using Ints = int32_t __attribute__((vector_size(4 * lanes)));                                        \
        using Words = uint32_t __attribute__((vector_size(4 * lanes)));                                      \
    }
ORMEL_LANE_TYPES(4);
ORMEL_LANE_TYPES(8);
#undef ORMEL_LANE_TYPES

#define ORMEL_LANE_KERNEL [[gnu::always_inline]] inline

// Adding and taking away 1.5 * 2^23 rounds a float below 2^22 to the nearest
// whole number (halves to even).
constexpr float kRoundingShift = 12582912.0f;
// Below this, a tangent's numerator 2 d0 d1 is held exactly in single
// precision, and so is the product of a whole number m within a few units of
// the tangent and its denominator d0 + d1 (below 2^24).
constexpr float kSmallNumerator = 8388608.0f;

// Samples of stored heights ((h - offset) >> shift), one lane vector at heights.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void SampleLanes(const int32_t* heights, int shift, int32_t offset,
                                   typename LaneTypes<kLanes>::Real& sample)
{
    using L = LaneTypes<kLanes>;
    typename L::Words h;
    std::memcpy(&h, heights, sizeof h);
    sample = __builtin_convertvector((typename L::Ints)((h - static_cast<uint32_t>(offset)) >> shift),
                                     typename L::Real);
}

// The tangent between the slopes d0 and d1 (within 2^-22.9 of its size) and a
// mask of the lanes where it is not known to be an integer held exactly: not
// flat, and neither two equal slopes nor a checked quotient of small ones.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void
TangentLanes(const typename LaneTypes<kLanes>::Real& d0, const typename LaneTypes<kLanes>::Real& d1,
             typename LaneTypes<kLanes>::Real& m, typename LaneTypes<kLanes>::Ints& loose)
{
    using L = LaneTypes<kLanes>;
    using Real = typename L::Real;
    using Ints = typename L::Ints;
    const Real zero = Real{}, rounding = zero + kRoundingShift;
    const Real denominator = d0 + d1; // exact, as are the slopes
    // Both slopes of one sign, neither flat: HarmonicTangent's bend. The
    // product's sign is exact.
    const Ints bend = d0 * d1 > zero;
    const Real twice = d0 + d0;
    const Real quotient = twice * (d1 / denominator);
    m = (Real)(bend & (Ints)quotient);
    // Where the nearest whole number times the denominator gives the
    // numerator exactly, the tangent is that whole number.
    const Real numerator = twice * d1;
    const Real whole = (m + rounding) - rounding;
    const Ints checked =
        ((Real)((Ints)numerator & 0x7FFFFFFF) < kSmallNumerator) & (whole * denominator == numerator);
    m = checked ? whole : m;
    loose = bend & ~(checked | (d0 == d1));
}

// Tangents at at[i] between before[i] and after[i] (TangentLanes), count a
// multiple of four.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void TangentRun(const float* before, const float* at, const float* after, float* tangent,
                                  int32_t* loose, std::size_t count)
{
    using L = LaneTypes<kLanes>;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        typename L::Real p0, p1, p2, m;
        typename L::Ints flag;
        std::memcpy(&p0, before + i, sizeof p0);
        std::memcpy(&p1, at + i, sizeof p1);
        std::memcpy(&p2, after + i, sizeof p2);
        TangentLanes<kLanes>(p1 - p0, p2 - p1, m, flag);
        std::memcpy(tangent + i, &m, sizeof m);
        std::memcpy(loose + i, &flag, sizeof flag);
    }
    if constexpr (kLanes > 4)
        if (i < count)
            TangentRun<4>(before + i, at + i, after + i, tangent + i, loose + i, count - i);
}

// The Hermite weights of SegmentValues at t = 0..3 (t = 0 the point p1
// itself), over 64.
alignas(16) constexpr float kWeightP2Run[4] = {0.0f, 10.0f / 64, 32.0f / 64, 54.0f / 64};
alignas(16) constexpr float kWeightM1Run[4] = {0.0f, 9.0f / 64, 8.0f / 64, 3.0f / 64};
alignas(16) constexpr float kWeightM2Run[4] = {0.0f, -3.0f / 64, -8.0f / 64, -9.0f / 64};

// One lane vector of values: v = p1 + x, x = w2 d + w3 m1 + w4 m2 (the
// weights per lane), rounded halves up, and stored as heights ((v << shift) +
// offset) at to, given raised = kRoundingShift + p1 (a whole number below
// 2^24, so that adding x rounds it to a whole number and the bits of the sum
// are kRoundingBits + v) and base = offset - (kRoundingBits << shift). Held
// exactly (tangents that are integers), x is a multiple of 1/64 computed
// without rounding, and bias (1/128 in those lanes) makes rounding to nearest
// take its halves up; otherwise (bias 0) a lane is trusted when x lies
// farther than its error bound from a half, and farthest keeps each lane's
// largest distance from its rounding. The curve is monotone between p1 and p2
// (the tangents are at most twice the slope and of its sign), so v needs no
// clamping. kShifted false: shift is 0.
template <std::size_t kLanes, bool kShifted>
ORMEL_LANE_KERNEL void
ValueLanes(const typename LaneTypes<kLanes>::Real& raised, uint32_t base,
           const typename LaneTypes<kLanes>::Real& bias, const typename LaneTypes<kLanes>::Real& d,
           const typename LaneTypes<kLanes>::Real& m1, const typename LaneTypes<kLanes>::Real& m2,
           const typename LaneTypes<kLanes>::Real& w2, const typename LaneTypes<kLanes>::Real& w3,
           const typename LaneTypes<kLanes>::Real& w4, int shift, int32_t* to,
           typename LaneTypes<kLanes>::Real& farthest)
{
    using L = LaneTypes<kLanes>;
    using Real = typename L::Real;
    using Words = typename L::Words;
    const Real x = bias + w4 * m2 + w3 * m1 + w2 * d;
    const Real sum = x + raised;
    const Real off = x - (sum - raised);
    const Real distance = (Real)((typename L::Ints)off & 0x7FFFFFFF);
    farthest = distance > farthest ? distance : farthest;
    Words stored;
    if constexpr (kShifted)
        stored = ((Words)sum << shift) + base;
    else
        stored = (Words)sum + base;
    std::memcpy(to, &stored, sizeof stored);
}

// Added to x in the lanes held exactly: below the 1/64 steps of x there, and
// x + 1/128 (below 2^16 in size) is still held exactly.
constexpr float kHalfUpBias = 1.0f / 128;

// The bits of kRoundingShift: those of kRoundingShift + x are kRoundingBits
// + x for whole numbers x below 2^22 in size.
constexpr uint32_t kRoundingBits = 0x4B400000;

// How far x = w2 d + w3 m1 + w4 m2 may lie from its computed value for any t:
// the tangents' error (below 2^-22.9 of their size) and the roundings (below
// 3 * 2^-24 of |w2 d| + |w3 m1| + |w4 m2|) stay below 0.33 * 2^-20 of
// (54 |d| + 9 (|m1| + |m2|)) / 64, which is below 2^-20 * 45 |d| / 64 as
// the tangents stay below twice the slope d. (The tighter the bound, the
// fewer lanes the exact form settles.)
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void ErrorBound(const typename LaneTypes<kLanes>::Real& d,
                                  typename LaneTypes<kLanes>::Real& bound)
{
    using L = LaneTypes<kLanes>;
    bound = (45.0f / 64 / (1 << 20)) * (typename L::Real)((typename L::Ints)d & 0x7FFFFFFF);
}

template <std::size_t kLanes> ORMEL_LANE_KERNEL bool AnyLane(const typename LaneTypes<kLanes>::Ints& mask)
{
    int32_t any = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        any |= mask[lane];
    return any != 0;
}

// The values at t = 1..3 of one segment in the integer form, stored as heights.
inline void SettleSegment(float p0, float p1, float p2, float p3, int shift, int32_t offset, int32_t* to1,
                          int32_t* to2, int32_t* to3)
{
    const int q0 = static_cast<int>(p0), q1 = static_cast<int>(p1);
    const int q2 = static_cast<int>(p2), q3 = static_cast<int>(p3);
    uint16_t v[3];
    SegmentValues(q1, q2, TangentAt(q0, q1, q2), TangentAt(q1, q2, q3), v[0], v[1], v[2]);
    *to1 = static_cast<int32_t>((uint32_t(v[0]) << shift) + uint32_t(offset));
    *to2 = static_cast<int32_t>((uint32_t(v[1]) << shift) + uint32_t(offset));
    *to3 = static_cast<int32_t>((uint32_t(v[2]) << shift) + uint32_t(offset));
}

// The Hermite weights per lane: [0] of p2 - p1, [1] of m1, [2] of m2, each at
// t = 1..3.
template <std::size_t kLanes> struct Weights
{
    typename LaneTypes<kLanes>::Real w[3][3];

    Weights()
    {
        const typename LaneTypes<kLanes>::Real zero{};
        for (int t = 0; t < 3; ++t) {
            w[0][t] = zero + kWeightP2Run[t + 1];
            w[1][t] = zero + kWeightM1Run[t + 1];
            w[2][t] = zero + kWeightM2Run[t + 1];
        }
    }
};

// One lane vector of segments from p1 to p2 with the tangents m1 and m2 at
// their ends (loose: the lanes where either is not held exactly): the values
// at t = 1..3 into out[0..2], and the lanes that must be settled by the exact
// form marked in unsure and in anyUnsure.
template <std::size_t kLanes, bool kShifted>
ORMEL_LANE_KERNEL void
SegmentLanes(const typename LaneTypes<kLanes>::Real& p1, const typename LaneTypes<kLanes>::Real& p2,
             const typename LaneTypes<kLanes>::Real& m1, const typename LaneTypes<kLanes>::Real& m2,
             const typename LaneTypes<kLanes>::Ints& loose, const Weights<kLanes>& weights, int shift,
             uint32_t base, int32_t* const out[3], int32_t* unsure,
             typename LaneTypes<kLanes>::Ints& anyUnsure)
{
    using L = LaneTypes<kLanes>;
    using Real = typename L::Real;
    using Ints = typename L::Ints;
    const Real zero = Real{};
    const Real d = p2 - p1;
    const Real raised = p1 + kRoundingShift;
    const Real bias = (Real)((Ints)(zero + kHalfUpBias) & ~loose);
    Real farthest = zero, bound;
#pragma GCC unroll 3
    for (int t = 0; t < 3; ++t)
        ValueLanes<kLanes, kShifted>(raised, base, bias, d, m1, m2, weights.w[0][t], weights.w[1][t],
                                     weights.w[2][t], shift, out[t], farthest);
    ErrorBound<kLanes>(d, bound);
    const Ints laneUnsure = loose & (farthest > 0.5f - bound);
    anyUnsure |= laneUnsure;
    std::memcpy(unsure, &laneUnsure, sizeof laneUnsure);
}

// The lanes marked in unsure[0..count) (count a multiple of four) settled by
// the exact form; they are few, so four marks are looked at together.
inline void SettleUnsure(const float* const p[4], std::size_t count, int shift, int32_t offset,
                         int32_t* const out[3], const int32_t* unsure)
{
    for (std::size_t four = 0; four < count; four += 4) {
        uint64_t marks[2];
        std::memcpy(marks, unsure + four, sizeof marks);
        if ((marks[0] | marks[1]) == 0)
            continue;
        for (std::size_t j = four; j < four + 4; ++j)
            if (unsure[j])
                SettleSegment(p[0][j], p[1][j], p[2][j], p[3][j], shift, offset, out[0] + j, out[1] + j,
                              out[2] + j);
    }
}

// A run of count segments (a multiple of four): from p[1][i] to p[2][i]
// (p[0][i] and p[3][i] beyond them) with the tangents at both ends and their
// looseness, into out[0..2] (t = 1..3). unsure is scratch of count entries.
template <std::size_t kLanes, bool kShifted>
ORMEL_LANE_KERNEL void BandRunIn(const float* const p[4], const float* tangent1, const int32_t* loose1,
                                 const float* tangent2, const int32_t* loose2, std::size_t count, int shift,
                                 int32_t offset, int32_t* const out[3], int32_t* unsure)
{
    using L = LaneTypes<kLanes>;
    using Real = typename L::Real;
    using Ints = typename L::Ints;
    const Weights<kLanes> weights;
    const uint32_t base = static_cast<uint32_t>(offset) - (kRoundingBits << shift);
    Ints anyUnsure = Ints{};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Real p1, p2, m1, m2;
        Ints looseness1, looseness2;
        std::memcpy(&p1, p[1] + i, sizeof p1);
        std::memcpy(&p2, p[2] + i, sizeof p2);
        std::memcpy(&m1, tangent1 + i, sizeof m1);
        std::memcpy(&m2, tangent2 + i, sizeof m2);
        std::memcpy(&looseness1, loose1 + i, sizeof looseness1);
        std::memcpy(&looseness2, loose2 + i, sizeof looseness2);
        int32_t* const to[3] = {out[0] + i, out[1] + i, out[2] + i};
        SegmentLanes<kLanes, kShifted>(p1, p2, m1, m2, looseness1 | looseness2, weights, shift, base, to,
                                       unsure + i, anyUnsure);
    }
    if constexpr (kLanes > 4)
        if (i < count) {
            const float* const tail[4] = {p[0] + i, p[1] + i, p[2] + i, p[3] + i};
            int32_t* const tailOut[3] = {out[0] + i, out[1] + i, out[2] + i};
            BandRunIn<4, kShifted>(tail, tangent1 + i, loose1 + i, tangent2 + i, loose2 + i, count - i, shift,
                                   offset, tailOut, unsure + i);
        }
    if (AnyLane<kLanes>(anyUnsure))
        SettleUnsure(p, i, shift, offset, out, unsure);
}

// BandRunIn, without the shifts where the height step is the sample's.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void BandRun(const float* const p[4], const float* tangent1, const int32_t* loose1,
                               const float* tangent2, const int32_t* loose2, std::size_t count, int shift,
                               int32_t offset, int32_t* const out[3], int32_t* unsure)
{
    if (shift == 0)
        BandRunIn<kLanes, false>(p, tangent1, loose1, tangent2, loose2, count, 0, offset, out, unsure);
    else
        BandRunIn<kLanes, true>(p, tangent1, loose1, tangent2, loose2, count, shift, offset, out, unsure);
}

// The rows a column band asks for ahead of their use: the three it will
// write two bands on and the row of points that band reads.
constexpr int kAheadRows = 4;

// One band of a column run, count columns (a multiple of four), in one pass
// beside the next band's tangents: the segments from p[1] to p[2] with the
// tangents at both (tangent1, loose1; tangent2, loose2) into out[0..2], and
// the samples of the stored row next (into p[4]) with the tangents at p[3]
// (into tangent3, loose3). The two share no result, so the processor can
// work on both at once. unsure is scratch of count entries.
template <std::size_t kLanes, bool kShifted>
ORMEL_LANE_KERNEL void ColumnBandIn(float* const p[5], const int32_t* next, const float* tangent1,
                                    const int32_t* loose1, const float* tangent2, const int32_t* loose2,
                                    float* tangent3, int32_t* loose3, std::size_t count, int shift,
                                    int32_t offset, int32_t* const out[3], int32_t* unsure,
                                    const int32_t* const ahead[kAheadRows])
{
    using L = LaneTypes<kLanes>;
    using Real = typename L::Real;
    using Ints = typename L::Ints;
    const Weights<kLanes> weights;
    const uint32_t base = static_cast<uint32_t>(offset) - (kRoundingBits << shift);
    Ints anyUnsure = Ints{};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        // A line of each row asked for at a time, rather than all at once.
        if (i % 16 == 0)
            for (int k = 0; k < kAheadRows; ++k)
                __builtin_prefetch(ahead[k] + i);
        Real p1, p2, p3, p4, m1, m2, m3;
        Ints looseness1, looseness2, looseness3;
        SampleLanes<kLanes>(next + i, shift, offset, p4);
        std::memcpy(p[4] + i, &p4, sizeof p4);
        std::memcpy(&p2, p[2] + i, sizeof p2);
        std::memcpy(&p3, p[3] + i, sizeof p3);
        TangentLanes<kLanes>(p3 - p2, p4 - p3, m3, looseness3);
        std::memcpy(tangent3 + i, &m3, sizeof m3);
        std::memcpy(loose3 + i, &looseness3, sizeof looseness3);
        std::memcpy(&p1, p[1] + i, sizeof p1);
        std::memcpy(&m1, tangent1 + i, sizeof m1);
        std::memcpy(&m2, tangent2 + i, sizeof m2);
        std::memcpy(&looseness1, loose1 + i, sizeof looseness1);
        std::memcpy(&looseness2, loose2 + i, sizeof looseness2);
        int32_t* const to[3] = {out[0] + i, out[1] + i, out[2] + i};
        SegmentLanes<kLanes, kShifted>(p1, p2, m1, m2, looseness1 | looseness2, weights, shift, base, to,
                                       unsure + i, anyUnsure);
    }
    if constexpr (kLanes > 4)
        if (i < count) {
            float* const tail[5] = {p[0] + i, p[1] + i, p[2] + i, p[3] + i, p[4] + i};
            int32_t* const tailOut[3] = {out[0] + i, out[1] + i, out[2] + i};
            const int32_t* const tailAhead[kAheadRows] = {ahead[0] + i, ahead[1] + i, ahead[2] + i,
                                                          ahead[3] + i};
            ColumnBandIn<4, kShifted>(tail, next + i, tangent1 + i, loose1 + i, tangent2 + i, loose2 + i,
                                      tangent3 + i, loose3 + i, count - i, shift, offset, tailOut, unsure + i,
                                      tailAhead);
        }
    if constexpr (kLanes > 4)
        for (int k = 0; k < kAheadRows; ++k)
            __builtin_prefetch(ahead[k] + count - 1);
    if (AnyLane<kLanes>(anyUnsure))
        SettleUnsure(p, i, shift, offset, out, unsure);
}

template <std::size_t kLanes>
ORMEL_LANE_KERNEL void ColumnBand(float* const p[5], const int32_t* next, const float* tangent1,
                                  const int32_t* loose1, const float* tangent2, const int32_t* loose2,
                                  float* tangent3, int32_t* loose3, std::size_t count, int shift,
                                  int32_t offset, int32_t* const out[3], int32_t* unsure,
                                  const int32_t* const ahead[kAheadRows])
{
    if (shift == 0)
        ColumnBandIn<kLanes, false>(p, next, tangent1, loose1, tangent2, loose2, tangent3, loose3, count, 0,
                                    offset, out, unsure, ahead);
    else
        ColumnBandIn<kLanes, true>(p, next, tangent1, loose1, tangent2, loose2, tangent3, loose3, count,
                                   shift, offset, out, unsure, ahead);
}

// Working rows of the window update, kept per thread between edits, for
// windows of up to length / 4 cells and batches of rows of that length.
struct WindowScratch
{
    std::vector<float> rows[5];
    std::vector<float> tangents[3];
    std::vector<int32_t> loose[3];
    std::vector<int32_t> heights;
    std::vector<int32_t> values[3];
    std::vector<int32_t> interleaved;
    std::vector<int32_t> unsure;

    void Reserve(std::size_t length)
    {
        if (unsure.size() >= length)
            return;
        for (auto& row : rows)
            row.resize(length);
        for (int i = 0; i < 3; ++i) {
            tangents[i].resize(length);
            loose[i].resize(length);
        }
        heights.resize(length);
        for (auto& row : values)
            row.resize(length);
        interleaved.resize(length);
        unsure.resize(length);
    }
};

// Changed rows of points worked out together.
constexpr int kRowBatch = 16;

// Four lane vectors a, b, c, d interleaved into to: a0 b0 c0 d0 a1 b1 ...
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void InterleaveLanes(const typename LaneTypes<kLanes>::Words& a,
                                       const typename LaneTypes<kLanes>::Words& b,
                                       const typename LaneTypes<kLanes>::Words& c,
                                       const typename LaneTypes<kLanes>::Words& d, int32_t* to)
{
    using Words = typename LaneTypes<kLanes>::Words;
    Words out[4];
    if constexpr (kLanes == 8) {
        const Words abLow = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const Words abHigh = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const Words cdLow = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const Words cdHigh = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        const Words e0 = __builtin_shufflevector(abLow, cdLow, 0, 1, 8, 9, 4, 5, 12, 13);
        const Words e1 = __builtin_shufflevector(abLow, cdLow, 2, 3, 10, 11, 6, 7, 14, 15);
        const Words e2 = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 8, 9, 4, 5, 12, 13);
        const Words e3 = __builtin_shufflevector(abHigh, cdHigh, 2, 3, 10, 11, 6, 7, 14, 15);
        out[0] = __builtin_shufflevector(e0, e1, 0, 1, 2, 3, 8, 9, 10, 11);
        out[1] = __builtin_shufflevector(e2, e3, 0, 1, 2, 3, 8, 9, 10, 11);
        out[2] = __builtin_shufflevector(e0, e1, 4, 5, 6, 7, 12, 13, 14, 15);
        out[3] = __builtin_shufflevector(e2, e3, 4, 5, 6, 7, 12, 13, 14, 15);
    } else {
        const Words abLow = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        const Words abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        const Words cdLow = __builtin_shufflevector(c, d, 0, 4, 1, 5);
        const Words cdHigh = __builtin_shufflevector(c, d, 2, 6, 3, 7);
        out[0] = __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5);
        out[1] = __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7);
        out[2] = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5);
        out[3] = __builtin_shufflevector(abHigh, cdHigh, 2, 3, 6, 7);
    }
    std::memcpy(to, out, sizeof out);
}

// The grid's points and values of kLanes cells from at (of the row pass's
// points, one ahead, and values), interleaved into to.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void InterleaveCells(const int32_t* points, const int32_t* const values[3], std::size_t at,
                                       int shift, int32_t offset, int32_t* to)
{
    typename LaneTypes<kLanes>::Words point, v1, v2, v3;
    std::memcpy(&point, points + at + 1, sizeof point);
    std::memcpy(&v1, values[0] + at, sizeof v1);
    std::memcpy(&v2, values[1] + at, sizeof v2);
    std::memcpy(&v3, values[2] + at, sizeof v3);
    // The points themselves, stored as the grid stores samples.
    point = (((point - static_cast<uint32_t>(offset)) >> shift) << shift) + static_cast<uint32_t>(offset);
    InterleaveLanes<kLanes>(point, v1, v2, v3, to);
}

struct WindowJob
{
    std::span<const int32_t> heights;
    std::span<int32_t> fine;
    int n;
    int shift;
    int32_t offset;
    int left;
    int top;
    int width;
    int height;
};

// SplineUpdateWindow on checked arguments, with kLanes lanes in the column
// runs (the row segments take four, one for each value of a segment).
template <std::size_t kLanes>
ORMEL_LANE_KERNEL bool UpdateWindow(const WindowJob& job, WindowScratch& scratch)
{
    using L = LaneTypes<kLanes>;
    using Real = typename L::Real;
    using Four = LaneTypes<4>;
    const int shift = job.shift;
    const int32_t offset = job.offset;
    const int left = job.left, top = job.top;
    const std::size_t side = static_cast<size_t>(job.n);
    const std::size_t fineSide = 4 * side;
    const int mask = job.n - 1;
    const int fineMask = 4 * job.n - 1;
    // The cells left - 2 .. left + width, the reach of the changed points.
    const std::size_t cells = static_cast<size_t>(job.width) + 3;
    const std::size_t runLength = 4 * cells;
    int32_t* unsure = scratch.unsure.data();

    // Rows first: each changed row of points gives its row of the grid over
    // those cells, from the points one before and two after them. A batch of
    // rows lies end to end, each in a stretch of its points; the segments of
    // the batch run as one (the few past each row's last only fill lanes),
    // then each row's points and values are interleaved into the grid.
    const std::size_t stretch = cells + 3;
    const std::size_t firstPoint = static_cast<size_t>((left - 3) & mask);
    const std::size_t firstFine = static_cast<size_t>((4 * (left - 2)) & fineMask);
    const std::size_t fineBeforeWrap = std::min(runLength, fineSide - firstFine);
    // The heights that hold samples (0..65535 after (h - offset) >> shift).
    const auto lowest = static_cast<int32_t>(std::max<int64_t>(offset, std::numeric_limits<int32_t>::min()));
    const auto highest = static_cast<int32_t>(std::min<int64_t>(
        int64_t(offset) + ((kMaxSample + 1) << shift) - 1, std::numeric_limits<int32_t>::max()));
    // The grid's rows lie far apart in a large grid, out of the caches: each
    // row's cells are asked for well before they are read or written.
    const std::size_t firstX = static_cast<size_t>((4 * (left - 2)) & fineMask);
    const std::size_t firstLength = std::min(runLength, fineSide - firstX);
    auto prefetchRow = [&](int fineZ) {
        const int32_t* row = job.fine.data() + static_cast<size_t>(fineZ & fineMask) * fineSide;
        const auto line = [](const int32_t* at) { return reinterpret_cast<uintptr_t>(at) & ~uintptr_t(63); };
        for (uintptr_t at = line(row + firstX); at < line(row + firstX + firstLength - 1) + 64; at += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(at));
        if (firstLength < runLength)
            for (uintptr_t at = line(row); at < line(row + (runLength - firstLength) - 1) + 64; at += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(at));
    };
    // The rows the column pass reads first and writes in its first two bands.
    for (int z = top - 3; z <= top + 2; ++z)
        prefetchRow(4 * z);
    for (int z = top - 2; z < top; ++z)
        for (int t = 1; t <= 3; ++t)
            prefetchRow(4 * z + t);
    for (int firstRow = 0; firstRow < job.height; firstRow += kRowBatch) {
        const int rows = std::min(kRowBatch, job.height - firstRow);
        for (int j = 0; j < rows; ++j)
            prefetchRow(4 * (top + firstRow + j));
        // Whole lane vectors; the segments from one row's last points to the
        // next row's first are worked out and never used.
        const std::size_t count = (static_cast<size_t>(rows) * stretch + 3) / 4 * 4;
        int32_t* points = scratch.heights.data();
        float* samples = scratch.rows[0].data();
        for (int j = 0; j < rows; ++j) {
            const int32_t* row = job.heights.data() + static_cast<size_t>((top + firstRow + j) & mask) * side;
            int32_t* to = points + static_cast<size_t>(j) * stretch;
            // The points may wrap more than once where the window is nearly the world.
            for (std::size_t done = 0, from = firstPoint; done < cells + 3; from = 0) {
                const std::size_t piece = std::min(cells + 3 - done, side - from);
                if (piece >= 8) {
                    // Eight points at a time, the last eight overlapping the
                    // ones before: short rows cost no call.
                    for (std::size_t k = 0; k < piece; k += 8) {
                        const std::size_t at = std::min(k, piece - 8);
                        int32_t eight[8];
                        std::memcpy(eight, row + from + at, sizeof eight);
                        std::memcpy(to + done + at, eight, sizeof eight);
                    }
                } else {
                    std::memcpy(to + done, row + from, piece * sizeof(int32_t));
                }
                done += piece;
            }
        }
        std::fill(points + static_cast<size_t>(rows) * stretch, points + count + 16,
                  points[static_cast<size_t>(rows) * stretch - 1]);
        typename L::Ints outside = typename L::Ints{};
        for (std::size_t i = 0; i < count + 8; i += kLanes) {
            typename L::Ints h;
            std::memcpy(&h, points + i, sizeof h);
            outside |= (h < lowest) | (h > highest);
            Real sample;
            SampleLanes<kLanes>(points + i, shift, offset, sample);
            std::memcpy(samples + i, &sample, sizeof sample);
        }
        if (AnyLane<kLanes>(outside))
            return false;
        // tangent[k] is the tangent at point k + 1.
        float* tangent = scratch.tangents[0].data();
        int32_t* loose = scratch.loose[0].data();
        TangentRun<kLanes>(samples, samples + 1, samples + 2, tangent, loose, count + 4);
        const float* const p[4] = {samples, samples + 1, samples + 2, samples + 3};
        int32_t* const values[3] = {scratch.values[0].data(), scratch.values[1].data(),
                                    scratch.values[2].data()};
        BandRun<kLanes>(p, tangent, loose, tangent + 1, loose + 1, count, shift, offset, values, unsure);
        int32_t* interleaved = scratch.interleaved.data();
        for (int j = 0; j < rows; ++j) {
            const std::size_t base = static_cast<size_t>(j) * stretch;
            int32_t* fineRow =
                job.fine.data() + static_cast<size_t>((4 * (top + firstRow + j)) & fineMask) * fineSide;
            if (fineBeforeWrap == runLength) {
                // Straight into the grid; the last group of cells overlaps
                // the one before it rather than running past the cells.
                int32_t* to = fineRow + firstFine;
                if (cells >= kLanes) {
                    for (std::size_t k = 0; k < cells; k += kLanes)
                        InterleaveCells<kLanes>(points, values, base + std::min(k, cells - kLanes), shift,
                                                offset, to + 4 * std::min(k, cells - kLanes));
                } else {
                    for (std::size_t k = 0; k < cells; k += 4)
                        InterleaveCells<4>(points, values, base + std::min(k, cells - 4), shift, offset,
                                           to + 4 * std::min(k, cells - 4));
                }
                continue;
            }
            for (std::size_t k = 0; k < cells; k += kLanes)
                InterleaveCells<kLanes>(points, values, base + k, shift, offset, interleaved + 4 * k);
            std::memcpy(fineRow + firstFine, interleaved, fineBeforeWrap * sizeof(int32_t));
            std::memcpy(fineRow, interleaved + fineBeforeWrap,
                        (runLength - fineBeforeWrap) * sizeof(int32_t));
        }
    }

    // Then the columns of those cells, over the bands of cells top - 2 ..
    // top + height, from the grid's rows of points (every fourth row, all up
    // to date now): one run, or two where the cells wrap.
    const std::size_t runs[2][2] = {{firstX, firstLength}, {0, runLength - firstLength}};
    for (const auto& run : runs) {
        const std::size_t x0 = run[0]; // a multiple of four
        if (run[1] == 0)
            continue;
        // Where it fits in the row, a run takes whole lane vectors: the
        // columns of the next cell are worked out again from points the
        // window does not reach, and keep their values.
        const bool pad = run[1] % kLanes != 0 && x0 + run[1] + 4 <= fineSide;
        const std::size_t length = pad ? (run[1] + kLanes - 1) / kLanes * kLanes : run[1];
        auto rowAt = [&](int fineZ) {
            return job.fine.data() + static_cast<size_t>(fineZ & fineMask) * fineSide + x0;
        };
        auto samplesOf = [&](const int32_t* stored, float* to) {
            std::size_t i = 0;
            for (; i + kLanes <= length; i += kLanes) {
                Real sample;
                SampleLanes<kLanes>(stored + i, shift, offset, sample);
                std::memcpy(to + i, &sample, sizeof sample);
            }
            for (; i < length; i += 4) {
                typename Four::Real sample;
                SampleLanes<4>(stored + i, shift, offset, sample);
                std::memcpy(to + i, &sample, sizeof sample);
            }
        };
        float* p[5] = {scratch.rows[0].data(), scratch.rows[1].data(), scratch.rows[2].data(),
                       scratch.rows[3].data(), scratch.rows[4].data()};
        float* tangents[3] = {scratch.tangents[0].data(), scratch.tangents[1].data(),
                              scratch.tangents[2].data()};
        int32_t* looseness[3] = {scratch.loose[0].data(), scratch.loose[1].data(), scratch.loose[2].data()};
        for (int k = 0; k < 4; ++k)
            samplesOf(rowAt(4 * (top - 3 + k)), p[k]);
        TangentRun<kLanes>(p[0], p[1], p[2], tangents[0], looseness[0], length);
        TangentRun<kLanes>(p[1], p[2], p[3], tangents[1], looseness[1], length);
        for (int z = top - 2; z <= top + job.height; ++z) {
            // Two bands ahead: the rows written and the row of points read.
            const int32_t* const ahead[kAheadRows] = {rowAt(4 * z + 9), rowAt(4 * z + 10), rowAt(4 * z + 11),
                                                      rowAt(4 * z + 20)};
            int32_t* const out[3] = {rowAt(4 * z + 1), rowAt(4 * z + 2), rowAt(4 * z + 3)};
            ColumnBand<kLanes>(p, rowAt(4 * (z + 3)), tangents[0], looseness[0], tangents[1], looseness[1],
                               tangents[2], looseness[2], length, shift, offset, out, unsure, ahead);
            float* const firstRow = p[0];
            for (int k = 0; k < 4; ++k)
                p[k] = p[k + 1];
            p[4] = firstRow;
            float* const firstTangents = tangents[0];
            int32_t* const firstLooseness = looseness[0];
            for (int k = 0; k < 2; ++k) {
                tangents[k] = tangents[k + 1];
                looseness[k] = looseness[k + 1];
            }
            tangents[2] = firstTangents;
            looseness[2] = firstLooseness;
        }
    }
    return true;
}

bool UpdateWindowPlain(const WindowJob& job, WindowScratch& scratch)
{
    return UpdateWindow<4>(job, scratch);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORMEL_SPLINE_AVX2 1
[[gnu::target("avx2,fma")]] bool UpdateWindowAvx2(const WindowJob& job, WindowScratch& scratch)
{
    return UpdateWindow<8>(job, scratch);
}
#endif

#undef ORMEL_LANE_KERNEL

} // namespace

bool SplineUpdateWindow(std::span<const int32_t> heights, std::span<int32_t> fine, int n, int shift,
                        int32_t offset, int left, int top, int width, int height, bool narrowLanes)
{
    if (n < 8 || (n & (n - 1)) != 0 || width < 1 || height < 1 || width + 3 >= n || height + 3 >= n ||
        shift < 0 || shift > 7)
        return false;
    const std::size_t side = static_cast<size_t>(n);
    if (heights.size() < side * side || fine.size() < 16 * side * side)
        return false;
    thread_local WindowScratch scratch;
    const std::size_t cells = static_cast<size_t>(width) + 3;
    try {
        scratch.Reserve(std::max(4 * cells + 32, kRowBatch * ((cells + 3 + 7) / 8 * 8) + 32));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const WindowJob job{heights, fine, n, shift, offset, left, top, width, height};
#ifdef ORMEL_SPLINE_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && !narrowLanes)
        return UpdateWindowAvx2(job, scratch);
#else
    (void)narrowLanes;
#endif
    return UpdateWindowPlain(job, scratch);
}
