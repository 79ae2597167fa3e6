#include "track/Spline.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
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

namespace {

// The window update runs the segment arithmetic on runs of points in floating
// point, a few lanes at a time, and settles the rare lanes it cannot be sure
// of with the exact integer form above. Lanes are loaded and stored with
// memcpy (any alignment) and never passed by value (which would take another
// calling convention with and without AVX); the kernels are inlined into one
// entry per instruction set.
template <std::size_t kLanes> struct LaneTypes;
#define ORMEL_LANE_TYPES(lanes)                                                                              \
    template <> struct LaneTypes<lanes>                                                                      \
    {                                                                                                        \
        using Real = double __attribute__((vector_size(8 * lanes)));                                         \
        using Mask = int64_t __attribute__((vector_size(8 * lanes)));                                        \
        using Ints = int32_t __attribute__((vector_size(4 * lanes)));                                        \
        using Words = uint32_t __attribute__((vector_size(4 * lanes)));                                      \
    }
ORMEL_LANE_TYPES(2);
ORMEL_LANE_TYPES(4);
#undef ORMEL_LANE_TYPES

#define ORMEL_LANE_KERNEL [[gnu::always_inline]] inline

// Samples of a run of stored heights ((h - offset) >> shift).
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void SamplesOf(const int32_t* heights, std::size_t count, int shift, int32_t offset,
                                 double* samples)
{
    using L = LaneTypes<kLanes>;
    const typename L::Words lift = typename L::Words{} + static_cast<uint32_t>(offset);
    for (std::size_t i = 0; i < count; i += kLanes) {
        typename L::Words h;
        std::memcpy(&h, heights + i, sizeof h);
        const typename L::Real sample =
            __builtin_convertvector((typename L::Ints)((h - lift) >> shift), typename L::Real);
        std::memcpy(samples + i, &sample, sizeof sample);
    }
}

// Tangents at at[i] between before[i] and after[i]: the value (correctly
// rounded) and a mask of those that are not integers, so not held exactly.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void TangentRun(const double* before, const double* at, const double* after,
                                  double* tangent, int64_t* loose, std::size_t count)
{
    using L = LaneTypes<kLanes>;
    const typename L::Real zero = typename L::Real{}, one = zero + 1.0;
    for (std::size_t i = 0; i < count; i += kLanes) {
        typename L::Real p0, p1, p2;
        std::memcpy(&p0, before + i, sizeof p0);
        std::memcpy(&p1, at + i, sizeof p1);
        std::memcpy(&p2, after + i, sizeof p2);
        const typename L::Real d0 = p1 - p0;
        const typename L::Real d1 = p2 - p1;
        const typename L::Real numerator = 2.0 * d0 * d1; // exact: below 2^34
        const typename L::Real denominator = d0 + d1;
        // Both slopes of one sign, neither flat: HarmonicTangent's bend.
        const typename L::Mask bend = numerator > 0.0;
        const typename L::Real m = bend ? numerator / (bend ? denominator : one) : zero;
        // An integer m with m * denominator == numerator (an exact product) is
        // the tangent itself.
        const typename L::Real whole =
            __builtin_convertvector(__builtin_convertvector(m, typename L::Ints), typename L::Real);
        const typename L::Mask flag = bend & ~((whole == m) & (m * denominator == numerator));
        std::memcpy(tangent + i, &m, sizeof m);
        std::memcpy(loose + i, &flag, sizeof flag);
    }
}

// The Hermite weights of SegmentValues at t = 1..3, over 64.
constexpr double kRunP2[3] = {10.0 / 64, 32.0 / 64, 54.0 / 64};
constexpr double kRunM1[3] = {9.0 / 64, 8.0 / 64, 3.0 / 64};
constexpr double kRunM2[3] = {-3.0 / 64, -8.0 / 64, -9.0 / 64};
// Adding and taking away 1.5 * 2^52 rounds a double below 2^51 to the nearest
// whole number (halves to even).
constexpr double kRoundingShift = 6755399441055744.0;
// A rounding taken in floating point is trusted when the value lies farther
// than this from a half. The rounding errors stay below 2^-30 (samples below
// 2^16, tangents below 2^17 in magnitude with one rounding each).
constexpr double kNearHalf = 1.0 / (1 << 20);

struct SegmentRunInput
{
    // Samples p0..p3 of each segment (the segment runs from p1 to p2) and the
    // tangents at p1 and p2 with their looseness (TangentRun).
    const double* p0;
    const double* p1;
    const double* p2;
    const double* p3;
    const double* tangent1;
    const int64_t* loose1;
    const double* tangent2;
    const int64_t* loose2;
};

// SegmentValues of count segments (a multiple of the lanes), stored as
// heights ((v << shift) + offset, known to fit) in out[0..2]: out[t - 1][i]
// is segment i at t. In floating point v = p1 + x rounded, halves up, with
// x = (w2 (p2 - p1) + w3 m1 + w4 m2) / 64: exact when both tangents are held
// exactly (x is then a multiple of 1/64 computed without rounding) or when x
// is not near a half; the other lanes take the integer form. The curve is
// monotone between p1 and p2 (the tangents are at most twice the slope and of
// its sign), so v needs no clamping. unsure is scratch of count entries.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL void SegmentRun(const SegmentRunInput& in, std::size_t count, int shift, int32_t offset,
                                  int32_t* const out[3], int64_t* unsure)
{
    using L = LaneTypes<kLanes>;
    using Real = typename L::Real;
    using Mask = typename L::Mask;
    const Real zero = Real{}, one = zero + 1.0, rounding = zero + kRoundingShift;
    const Real scale = zero + double(1 << shift), lift = zero + double(offset);
    const Mask magnitude = Mask{} + std::numeric_limits<int64_t>::max();
    Mask anyUnsure = Mask{};
    for (std::size_t i = 0; i < count; i += kLanes) {
        Real p1, p2, m1, m2;
        Mask loose1, loose2;
        std::memcpy(&p1, in.p1 + i, sizeof p1);
        std::memcpy(&p2, in.p2 + i, sizeof p2);
        std::memcpy(&m1, in.tangent1 + i, sizeof m1);
        std::memcpy(&m2, in.tangent2 + i, sizeof m2);
        std::memcpy(&loose1, in.loose1 + i, sizeof loose1);
        std::memcpy(&loose2, in.loose2 + i, sizeof loose2);
        const Real d = p2 - p1;
        Mask farthest = Mask{};
#pragma GCC unroll 3
        for (int t = 0; t < 3; ++t) {
            const Real x = kRunP2[t] * d + kRunM1[t] * m1 + kRunM2[t] * m2;
            const Real nearest = (x + rounding) - rounding;
            const Real off = x - nearest;
            // A half rounded down to even goes up instead.
            const Real v = p1 + nearest + (off == 0.5 ? one : zero);
            const Mask offMagnitude = (Mask)off & magnitude;
            farthest = offMagnitude > farthest ? offMagnitude : farthest;
            const typename L::Ints stored = __builtin_convertvector(v * scale + lift, typename L::Ints);
            std::memcpy(out[t] + i, &stored, sizeof stored);
        }
        // Non-negative doubles order as their bit patterns.
        const double nearHalf = 0.5 - kNearHalf;
        int64_t nearHalfBits;
        std::memcpy(&nearHalfBits, &nearHalf, sizeof nearHalfBits);
        const Mask laneUnsure = (loose1 | loose2) & (farthest > nearHalfBits);
        anyUnsure |= laneUnsure;
        std::memcpy(unsure + i, &laneUnsure, sizeof laneUnsure);
    }
    int64_t any = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        any |= anyUnsure[lane];
    if (any == 0)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        if (!unsure[i])
            continue;
        const int q0 = static_cast<int>(in.p0[i]), q1 = static_cast<int>(in.p1[i]);
        const int q2 = static_cast<int>(in.p2[i]), q3 = static_cast<int>(in.p3[i]);
        uint16_t v[3];
        SegmentValues(q1, q2, TangentAt(q0, q1, q2), TangentAt(q1, q2, q3), v[0], v[1], v[2]);
        for (int t = 0; t < 3; ++t)
            out[t][i] = static_cast<int32_t>((uint32_t(v[t]) << shift) + uint32_t(offset));
    }
}

// Working rows of the window update, kept per thread between edits.
struct WindowScratch
{
    std::vector<double> rows[4];
    std::vector<double> tangents[2];
    std::vector<int64_t> loose[2];
    std::vector<int32_t> values[3];
    std::vector<int64_t> unsure;

    void Reserve(std::size_t length)
    {
        for (auto& row : rows)
            row.resize(length);
        for (int i = 0; i < 2; ++i) {
            tangents[i].resize(length);
            loose[i].resize(length);
        }
        for (auto& row : values)
            row.resize(length);
        unsure.resize(length);
    }
};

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

// SplineUpdateWindow on checked arguments.
template <std::size_t kLanes>
ORMEL_LANE_KERNEL bool UpdateWindow(const WindowJob& job, WindowScratch& scratch)
{
    const int shift = job.shift;
    const int32_t offset = job.offset;
    const int left = job.left, top = job.top;
    const std::size_t side = static_cast<size_t>(job.n);
    const std::size_t fineSide = 4 * side;
    const int mask = job.n - 1;
    const int fineMask = 4 * job.n - 1;
    auto roundUp = [](std::size_t count) { return (count + kLanes - 1) / kLanes * kLanes; };
    // The cells left - 2 .. left + width, the reach of the changed points.
    const std::size_t cells = static_cast<size_t>(job.width) + 3;
    const std::size_t runLength = 4 * cells;
    scratch.Reserve(runLength + 4 * kLanes);
    int64_t* unsure = scratch.unsure.data();

    // Rows first: each changed row of points gives its row of the grid over
    // those cells, from the points one before and two after them.
    double* samples = scratch.rows[0].data();
    double* tangent = scratch.tangents[0].data();
    int64_t* loose = scratch.loose[0].data();
    const std::size_t segments = roundUp(cells);
    const std::size_t points = roundUp(segments + 1) + 2;
    int32_t* const values[3] = {scratch.values[0].data(), scratch.values[1].data(), scratch.values[2].data()};
    for (int j = 0; j < job.height; ++j) {
        const int z = (top + j) & mask;
        const int32_t* row = job.heights.data() + static_cast<size_t>(z) * side;
        for (std::size_t i = 0; i < points; ++i) {
            // Points past the window's last (left + width + 2) only fill lanes.
            const int x = left - 3 + static_cast<int>(std::min(i, cells + 2));
            const int64_t sample = (int64_t(row[x & mask]) - offset) >> shift;
            if (sample < 0 || sample > kMaxSample)
                return false;
            samples[i] = static_cast<double>(sample);
        }
        // tangent[k] is the tangent at point k + 1.
        TangentRun<kLanes>(samples, samples + 1, samples + 2, tangent, loose, roundUp(segments + 1));
        SegmentRun<kLanes>(
            {samples, samples + 1, samples + 2, samples + 3, tangent, loose, tangent + 1, loose + 1},
            segments, shift, offset, values, unsure);
        int32_t* fineRow = job.fine.data() + static_cast<size_t>((4 * z) & fineMask) * fineSide;
        for (std::size_t k = 0; k < cells; ++k) {
            int32_t* o = fineRow + ((4 * (left - 2 + static_cast<int>(k))) & fineMask);
            o[0] = static_cast<int32_t>((uint32_t(samples[k + 1]) << shift) + uint32_t(offset));
            o[1] = values[0][k];
            o[2] = values[1][k];
            o[3] = values[2][k];
        }
    }

    // Then the columns of those cells, over the bands of cells top - 2 ..
    // top + height, from the grid's rows of points (every fourth row, all up
    // to date now): one run, or two where the cells wrap.
    const std::size_t firstX = static_cast<size_t>((4 * (left - 2)) & fineMask);
    const std::size_t firstLength = std::min(runLength, fineSide - firstX);
    const std::size_t runs[2][2] = {{firstX, firstLength}, {0, runLength - firstLength}};
    for (const auto& run : runs) {
        const std::size_t x0 = run[0], length = roundUp(run[1]);
        if (length == 0)
            continue;
        auto rowAt = [&](int fineZ) {
            return job.fine.data() + static_cast<size_t>(fineZ & fineMask) * fineSide + x0;
        };
        double* p[4] = {scratch.rows[0].data(), scratch.rows[1].data(), scratch.rows[2].data(),
                        scratch.rows[3].data()};
        double* tangents[2] = {scratch.tangents[0].data(), scratch.tangents[1].data()};
        int64_t* looseness[2] = {scratch.loose[0].data(), scratch.loose[1].data()};
        SamplesOf<kLanes>(rowAt(4 * (top - 3)), length, shift, offset, p[0]);
        SamplesOf<kLanes>(rowAt(4 * (top - 2)), length, shift, offset, p[1]);
        SamplesOf<kLanes>(rowAt(4 * (top - 1)), length, shift, offset, p[2]);
        TangentRun<kLanes>(p[0], p[1], p[2], tangents[0], looseness[0], length);
        for (int z = top - 2; z <= top + job.height; ++z) {
            SamplesOf<kLanes>(rowAt(4 * (z + 2)), length, shift, offset, p[3]);
            TangentRun<kLanes>(p[1], p[2], p[3], tangents[1], looseness[1], length);
            int32_t* const out[3] = {rowAt(4 * z + 1), rowAt(4 * z + 2), rowAt(4 * z + 3)};
            SegmentRun<kLanes>({p[0], p[1], p[2], p[3], tangents[0], looseness[0], tangents[1], looseness[1]},
                               length, shift, offset, out, unsure);
            std::rotate(p, p + 1, p + 4);
            std::swap(tangents[0], tangents[1]);
            std::swap(looseness[0], looseness[1]);
        }
    }
    return true;
}

bool UpdateWindowPlain(const WindowJob& job, WindowScratch& scratch)
{
    return UpdateWindow<2>(job, scratch);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORMEL_SPLINE_AVX2 1
[[gnu::target("avx2,fma")]] bool UpdateWindowAvx2(const WindowJob& job, WindowScratch& scratch)
{
    return UpdateWindow<4>(job, scratch);
}
#endif

} // namespace

bool SplineUpdateWindow(std::span<const int32_t> heights, std::span<int32_t> fine, int n, int shift,
                        int32_t offset, int left, int top, int width, int height, bool narrowLanes)
{
    if (n < 8 || (n & (n - 1)) != 0 || width < 1 || height < 1 || width + 3 >= n || height + 3 >= n ||
        shift < 0 || shift > 7)
        return false;
    // Every stored point must be a 32-bit integer.
    if (int64_t(offset) + (int64_t(kMaxSample) << shift) > std::numeric_limits<int32_t>::max())
        return false;
    const std::size_t side = static_cast<size_t>(n);
    if (heights.size() < side * side || fine.size() < 16 * side * side)
        return false;
    thread_local WindowScratch scratch;
    const WindowJob job{heights, fine, n, shift, offset, left, top, width, height};
#ifdef ORMEL_SPLINE_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && !narrowLanes)
        return UpdateWindowAvx2(job, scratch);
#endif
    return UpdateWindowPlain(job, scratch);
}
