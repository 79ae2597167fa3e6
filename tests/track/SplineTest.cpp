#include "track/Spline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <span>
#include <vector>

namespace {

constexpr int kN = 8;
constexpr int kOut = 4 * kN;

struct Grid
{
    std::vector<uint16_t> in = std::vector<uint16_t>(kN * kN, 0);
    std::vector<uint16_t> out = std::vector<uint16_t>(kOut * kOut, 0);

    uint16_t& In(int x, int z) { return in[z * kN + x]; }
    uint16_t Out(int x, int z) const { return out[z * kOut + x]; }
    void Run() { SplineUpsample4x(in, out, kN); }
};

// Small deterministic generator so the random fixtures are the same everywhere.
uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Grid RandomGrid(uint32_t seed)
{
    Grid g;
    for (auto& v : g.in)
        v = static_cast<uint16_t>(NextRandom(seed) & 0xFFFF);
    g.Run();
    return g;
}

// The Hermite curve in floating point, with the basis polynomials evaluated
// directly instead of through the 1/64 tables.
double ReferenceHermite(double p0, double p1, double p2, double p3, int t)
{
    auto tangent = [](double d0, double d1) { return d0 * d1 <= 0 ? 0.0 : 2 * d0 * d1 / (d0 + d1); };
    const double m1 = tangent(p1 - p0, p2 - p1);
    const double m2 = tangent(p2 - p1, p3 - p2);
    const double s = t / 4.0;
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double value =
        (2 * s3 - 3 * s2 + 1) * p1 + (s3 - 2 * s2 + s) * m1 + (-2 * s3 + 3 * s2) * p2 + (s3 - s2) * m2;
    return std::clamp(value, 0.0, 65535.0);
}

} // namespace

TEST(SplineTest, FloorDivideRoundsTowardMinusInfinity)
{
    struct Case
    {
        int64_t a, b, expected;
    };
    const Case cases[] = {
        {7, 2, 3},   {-7, 2, -4}, {7, -2, -4},   {-7, -2, 3},   {-8, 2, -4},
        {8, -2, -4}, {0, 5, 0},   {-1, 128, -1}, {127, 128, 0}, {-128, 128, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloorDivide64(c.a, c.b), c.expected) << c.a << " / " << c.b;

    // Degenerate divisors must not trap.
    EXPECT_EQ(FloorDivide64(5, 0), 0);
    EXPECT_EQ(FloorDivide64(std::numeric_limits<int64_t>::min(), -1), std::numeric_limits<int64_t>::max());
}

TEST(SplineTest, HarmonicTangentIsZeroAtTurnsAndHasPositiveDenominator)
{
    struct Case
    {
        int64_t d0, d1, numerator, denominator;
    };
    const Case cases[] = {
        {0, 5, 0, 1},  {5, 0, 0, 1},     {5, -3, 0, 1}, {-3, 5, 0, 1},
        {2, 6, 24, 8}, {-2, -6, -24, 8}, {4, 4, 32, 8},
    };
    for (const Case& c : cases) {
        const TangentFraction m = HarmonicTangent(c.d0, c.d1);
        EXPECT_EQ(m.numerator, c.numerator) << c.d0 << ", " << c.d1;
        EXPECT_EQ(m.denominator, c.denominator) << c.d0 << ", " << c.d1;
    }
}

TEST(SplineTest, InterpolateKnownValues)
{
    struct Case
    {
        int64_t p0, p1, p2, p3;
        int expected[3];
    };
    const Case cases[] = {
        {0, 100, 200, 300, {125, 150, 175}},      // linear: every tangent is 100
        {0, 0, 1000, 0, {156, 500, 844}},         // rising to a peak: flat tangents
        {0, 1000, 0, 0, {844, 500, 156}},         // falling from a peak
        {1000, 1000, 952, 1000, {993, 976, 960}}, // 992.5 and 959.5: halves round up
        {0, 0, 65535, 65535, {10240, 32768, 55295}},
    };
    for (const Case& c : cases)
        for (int t = 1; t <= 3; ++t)
            EXPECT_EQ(SplineInterpolate(c.p0, c.p1, c.p2, c.p3, t), c.expected[t - 1])
                << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.p3 << " t=" << t;
}

TEST(SplineTest, InterpolateClampsAndHandlesStepsOutsideTheSegment)
{
    EXPECT_EQ(SplineInterpolate(0, 300, 400, 0, 0), 300);
    EXPECT_EQ(SplineInterpolate(0, 300, 400, 0, 4), 300);
    EXPECT_EQ(SplineInterpolate(0, 70000, 0, 0, -1), 65535);
    EXPECT_EQ(SplineInterpolate(0, -3, 0, 0, 5), 0);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(SplineInterpolate(-9, -9, -9, -9, t), 0);
        EXPECT_EQ(SplineInterpolate(70000, 70000, 70000, 70000, t), 65535);
    }
}

TEST(SplineTest, InterpolateMatchesFloatingPointHermite)
{
    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        int64_t p[4];
        for (auto& v : p)
            v = NextRandom(seed) & 0xFFFF;
        // Every other case a gentle run so the tangents are not mostly zero.
        if (i % 2) {
            const int64_t step = NextRandom(seed) % 5000;
            for (int k = 1; k < 4; ++k)
                p[k] = std::min<int64_t>(65535, p[k - 1] + step + NextRandom(seed) % 3000);
        }
        for (int t = 1; t <= 3; ++t) {
            const double expected =
                ReferenceHermite(double(p[0]), double(p[1]), double(p[2]), double(p[3]), t);
            const int actual = SplineInterpolate(p[0], p[1], p[2], p[3], t);
            EXPECT_NEAR(actual, expected, 0.5 + 1e-9)
                << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " t=" << t;
        }
    }
}

TEST(SplineTest, FlatGridStaysFlat)
{
    for (uint16_t value : {uint16_t(0), uint16_t(12345), uint16_t(65535)}) {
        Grid g;
        std::fill(g.in.begin(), g.in.end(), value);
        g.Run();
        EXPECT_TRUE(std::all_of(g.out.begin(), g.out.end(), [&](uint16_t v) { return v == value; })) << value;
    }
}

TEST(SplineTest, SingleSpikeFallsOffSymmetricallyAndStaysLocal)
{
    Grid g;
    g.In(3, 3) = 1000;
    g.Run();
    const int peak = 12;
    const int falloff[3] = {844, 500, 156};
    EXPECT_EQ(g.Out(peak, peak), 1000);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(g.Out(peak + k, peak), falloff[k - 1]) << "right " << k;
        EXPECT_EQ(g.Out(peak - k, peak), falloff[k - 1]) << "left " << k;
        EXPECT_EQ(g.Out(peak, peak + k), falloff[k - 1]) << "down " << k;
        EXPECT_EQ(g.Out(peak, peak - k), falloff[k - 1]) << "up " << k;
    }
    // Reflection about the peak, wrapping like the grid itself.
    auto mirror = [&](int v) { return (2 * peak - v + kOut) % kOut; };
    for (int z = 0; z < kOut; ++z)
        for (int x = 0; x < kOut; ++x) {
            if (std::abs(x - peak) >= 4 || std::abs(z - peak) >= 4) {
                EXPECT_EQ(g.Out(x, z), 0) << x << "," << z;
            }
            // Mirror images agree, and rows and columns are treated alike.
            EXPECT_EQ(g.Out(x, z), g.Out(mirror(x), z)) << x << "," << z;
            EXPECT_EQ(g.Out(x, z), g.Out(x, mirror(z))) << x << "," << z;
            EXPECT_EQ(g.Out(x, z), g.Out(z, x)) << x << "," << z;
        }
}

// Each row of values is laid along x (every row alike) and along z (every
// column alike); the listed output positions must hold the listed values in
// both directions. The wrap cases only come out right when the neighbours
// across the edge are the ones used for the tangents.
TEST(SplineTest, RampsAndWrapAroundInBothDirections)
{
    struct Case
    {
        const char* name;
        uint16_t values[kN];
        int position; // first of three output positions
        int expected[3];
    };
    const Case cases[] = {
        {"ramp", {0, 100, 200, 300, 400, 500, 600, 700}, 5, {125, 150, 175}},
        // Last column: right neighbours are columns 0 and 1.
        {"wrap right", {200, 300, 900, 900, 900, 900, 0, 100}, 29, {125, 150, 175}},
        // First column: left neighbour is the last column.
        {"wrap left", {100, 200, 300, 900, 900, 900, 900, 0}, 1, {125, 150, 175}},
        {"spike on last", {0, 0, 0, 0, 0, 0, 0, 1000}, 29, {844, 500, 156}},
        {"spike on first", {1000, 0, 0, 0, 0, 0, 0, 0}, 29, {156, 500, 844}},
    };
    for (const Case& c : cases) {
        Grid alongX;
        Grid alongZ;
        for (int z = 0; z < kN; ++z)
            for (int x = 0; x < kN; ++x) {
                alongX.In(x, z) = c.values[x];
                alongZ.In(x, z) = c.values[z];
            }
        alongX.Run();
        alongZ.Run();
        for (int k = 0; k < 3; ++k)
            for (int other = 0; other < kOut; ++other) {
                EXPECT_EQ(alongX.Out(c.position + k, other), c.expected[k]) << c.name << " x, line " << other;
                EXPECT_EQ(alongZ.Out(other, c.position + k), c.expected[k]) << c.name << " z, line " << other;
            }
    }
}

TEST(SplineTest, FullRangeStepStaysInRangeAndMonotone)
{
    // 0 0 0 0 65535 65535 65535 65535 along x: a rising step at x 3..4 and,
    // through the wrap, a falling one at x 7..0. A value that escaped the
    // range would wrap around in 16 bits and break the monotone runs.
    Grid g;
    for (int z = 0; z < kN; ++z)
        for (int x = 4; x < kN; ++x)
            g.In(x, z) = 65535;
    g.Run();
    for (int z = 0; z < kOut; ++z) {
        for (int x = 0; x <= 12; ++x)
            EXPECT_EQ(g.Out(x, z), 0) << x << "," << z;
        for (int x = 16; x <= 28; ++x)
            EXPECT_EQ(g.Out(x, z), 65535) << x << "," << z;
        for (int x = 12; x < 16; ++x)
            EXPECT_LT(g.Out(x, z), g.Out(x + 1, z)) << x << "," << z;
        for (int x = 28; x < 31; ++x)
            EXPECT_GT(g.Out(x, z), g.Out(x + 1, z)) << x << "," << z;
        EXPECT_GT(g.Out(31, z), g.Out(0, z)) << z;
    }
}

TEST(SplineTest, InputPointsSurviveExactly)
{
    Grid g = RandomGrid(7);
    for (int z = 0; z < kN; ++z)
        for (int x = 0; x < kN; ++x)
            EXPECT_EQ(g.Out(4 * x, 4 * z), g.In(x, z)) << x << "," << z;
}

TEST(SplineTest, NoOvershootBetweenNeighbouringPoints)
{
    // With harmonic tangents every curve stays between its two end points, in
    // the row pass and again in the column pass over the row results.
    for (uint32_t seed : {1u, 2u, 3u}) {
        Grid g = RandomGrid(seed);
        for (int z = 0; z < kOut; ++z)
            for (int x = 0; x < kOut; ++x) {
                if (z % 4 == 0 && x % 4 != 0) {
                    const int x0 = x - x % 4;
                    const int lo = std::min(g.Out(x0, z), g.Out((x0 + 4) % kOut, z));
                    const int hi = std::max(g.Out(x0, z), g.Out((x0 + 4) % kOut, z));
                    EXPECT_GE(g.Out(x, z), lo) << x << "," << z;
                    EXPECT_LE(g.Out(x, z), hi) << x << "," << z;
                }
                if (z % 4 != 0) {
                    const int z0 = z - z % 4;
                    const int lo = std::min(g.Out(x, z0), g.Out(x, (z0 + 4) % kOut));
                    const int hi = std::max(g.Out(x, z0), g.Out(x, (z0 + 4) % kOut));
                    EXPECT_GE(g.Out(x, z), lo) << x << "," << z;
                    EXPECT_LE(g.Out(x, z), hi) << x << "," << z;
                }
            }
    }
}

TEST(SplineTest, ColumnPassUsesRoundedRowResults)
{
    // Rows are filled first and the columns interpolate those stored values.
    Grid g = RandomGrid(99);
    for (int z = 0; z < kN; ++z) {
        const int zm1 = 4 * ((z + kN - 1) % kN), z0 = 4 * z, z1 = 4 * ((z + 1) % kN), z2 = 4 * ((z + 2) % kN);
        for (int x = 0; x < kOut; ++x)
            for (int t = 1; t <= 3; ++t)
                ASSERT_EQ(g.Out(x, z0 + t),
                          SplineInterpolate(g.Out(x, zm1), g.Out(x, z0), g.Out(x, z1), g.Out(x, z2), t))
                    << x << "," << z0 + t;
    }
}

TEST(SplineTest, RefusesBadSizesWithoutTouchingOutput)
{
    const uint16_t sentinel = 0xBEEF;
    std::vector<uint16_t> in(kN * kN, 500);
    std::vector<uint16_t> out(kOut * kOut, sentinel);
    auto untouched = [&] {
        return std::all_of(out.begin(), out.end(), [&](uint16_t v) { return v == sentinel; });
    };

    SplineUpsample4x(in, out, 0);
    EXPECT_TRUE(untouched());
    SplineUpsample4x(in, out, -4);
    EXPECT_TRUE(untouched());
    SplineUpsample4x(std::span<const uint16_t>(in).first(kN * kN - 1), out, kN);
    EXPECT_TRUE(untouched());
    SplineUpsample4x(in, std::span<uint16_t>(out).first(kOut * kOut - 1), kN);
    EXPECT_TRUE(untouched());
    SplineUpsample4x(in, out, kN * 2); // larger than both spans
    EXPECT_TRUE(untouched());

    // A larger output is filled only where the grid lies.
    std::vector<uint16_t> roomy(kOut * kOut + 3, sentinel);
    SplineUpsample4x(in, roomy, kN);
    EXPECT_TRUE(std::all_of(roomy.begin(), roomy.begin() + kOut * kOut, [](uint16_t v) { return v == 500; }));
    EXPECT_TRUE(
        std::all_of(roomy.begin() + kOut * kOut, roomy.end(), [&](uint16_t v) { return v == sentinel; }));
}

TEST(SplineTest, SingleSampleGridIsFlat)
{
    const std::vector<uint16_t> in{4321};
    std::vector<uint16_t> out(16, 0);
    SplineUpsample4x(in, out, 1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 4321; }));
}

TEST(SplineTest, BlockGivesTheWholeGridsPointsAcrossTheWrap)
{
    const Grid g = RandomGrid(77);
    // Cells 6..9 (wrapping to 6, 7, 0, 1) by 1..3, from a block with one point
    // of margin before and two after.
    constexpr int kCellsW = 4, kCellsH = 3, kLeft = 6, kTop = 1;
    constexpr int kW = kCellsW + 3, kH = kCellsH + 3;
    std::vector<uint16_t> block(kW * kH);
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i)
            block[j * kW + i] = g.in[((kTop - 1 + j + kN) % kN) * kN + (kLeft - 1 + i + kN) % kN];
    std::vector<uint16_t> out(16 * kCellsW * kCellsH, 0xDEAD);
    SplineUpsampleBlock(block, kW, kH, out);
    for (int z = 0; z < 4 * kCellsH; ++z)
        for (int x = 0; x < 4 * kCellsW; ++x)
            ASSERT_EQ(out[z * 4 * kCellsW + x], g.Out((4 * kLeft + x) % kOut, (4 * kTop + z) % kOut)) << x << "," << z;

    // Too small a block or buffer: nothing written.
    std::vector<uint16_t> untouched(16, 7);
    SplineUpsampleBlock(block, 3, kH, untouched);
    SplineUpsampleBlock(block, kW, kH, std::span<uint16_t>(untouched.data(), 15));
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint16_t v) { return v == 7; }));
}

// The segment form that the upsampling uses gives SplineInterpolate's values
// for every kind of 16-bit neighbourhood: random, near-flat, steps to the ends
// of the range, and small values where the rounding halves lie.
TEST(SplineTest, SegmentFormMatchesTheExactDivision)
{
    uint32_t state = 99;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    auto check = [](int p0, int p1, int p2, int p3) {
        uint16_t v[3] = {};
        SplineSegment(p0, p1, p2, p3, v[0], v[1], v[2]);
        for (int t = 1; t <= 3; ++t)
            ASSERT_EQ(v[t - 1], SplineInterpolate(p0, p1, p2, p3, t))
                << p0 << " " << p1 << " " << p2 << " " << p3 << " t " << t;
    };
    const int ends[] = {0, 1, 2, 3, 127, 128, 129, 32767, 32768, 65533, 65534, 65535};
    for (int a : ends)
        for (int b : ends)
            for (int c : ends)
                for (int d : ends)
                    check(a, b, c, d);
    for (int i = 0; i < 300000; ++i) {
        const int base = static_cast<int>(next() % 65536);
        const int spread = 1 << (next() % 17);
        auto near = [&] { return std::clamp(base + static_cast<int>(next() % (2 * spread + 1)) - spread, 0, 65535); };
        check(near(), near(), near(), near());
    }
    for (int i = 0; i < 100000; ++i)
        check(static_cast<int>(next() % 65536), static_cast<int>(next() % 65536), static_cast<int>(next() % 65536),
              static_cast<int>(next() % 65536));
}

// Window updates of a stored grid (samples kept as (s << shift) + offset)
// give the whole build's points: on every kind of ground (random, small steps
// where tangents are whole or halves and roundings tie, plateaus and ramps,
// the ends of the range, steep steps with whole-number tangents), for normal
// and tall height steps, windows across the wrap and up to the widest that is
// not a whole build.
namespace {

enum class Ground
{
    Random,
    SmallSteps,
    PlateausAndRamps,
    RangeEnds,
    WholeTangents,
};

int GroundSample(Ground kind, uint32_t& state, int x, int z)
{
    switch (kind) {
    case Ground::Random:
        return static_cast<int>(NextRandom(state) & 0xFFFF);
    case Ground::SmallSteps:
        return 30000 + static_cast<int>(NextRandom(state) % 5) * static_cast<int>(1 + NextRandom(state) % 3);
    case Ground::PlateausAndRamps:
        if (NextRandom(state) % 4 == 0)
            return 20000 + 37 * ((x + 2 * z) % 11);
        return (x / 3 + z / 5) % 2 == 0 ? 25600 : 25600 + 256 * (x % 7);
    case Ground::RangeEnds:
        return NextRandom(state) % 2 == 0 ? 0 : 65535;
    case Ground::WholeTangents: {
        // Steps of 0, 60, 120, 180 and 360 along the rows: most pairs have
        // a whole-number harmonic mean, large ones among them, and many
        // values land on halves.
        static constexpr int kSteps[5] = {0, 1, 2, 3, 6};
        int sample = 20000 + 300 * (z % 7);
        for (int i = 0; i < x % 16; ++i)
            sample += 60 * kSteps[(x * 7 + i * 3 + z) % 5] * ((i + z) % 3 == 0 ? -1 : 1);
        return sample + (NextRandom(state) % 8 == 0 ? 60 : 0);
    }
    }
    return 0;
}

struct StoredGrid
{
    int n = 0;
    int shift = 0;
    int32_t offset = 0;
    std::vector<int32_t> heights;

    // A height holding the sample, with low bits below the step that the
    // sampling drops.
    int32_t HeightOf(int sample, uint32_t& state) const
    {
        return (sample << shift) + offset + static_cast<int32_t>(NextRandom(state) % (1u << shift));
    }

    std::vector<int32_t> WholeBuild() const
    {
        std::vector<uint16_t> samples(heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
            samples[i] = static_cast<uint16_t>((heights[i] - offset) >> shift);
        std::vector<uint16_t> out(16 * heights.size());
        SplineUpsample4x(samples, out, n);
        std::vector<int32_t> fine(out.size());
        for (size_t i = 0; i < out.size(); ++i)
            fine[i] = (int32_t(out[i]) << shift) + offset;
        return fine;
    }
};

} // namespace

TEST(SplineTest, WindowUpdateGivesTheWholeBuildsPoints)
{
    struct Case
    {
        int n, shift;
        int32_t offset;
        Ground ground;
    };
    const Case cases[] = {
        {8, 0, 0, Ground::Random},
        {16, 0, 0, Ground::SmallSteps},
        {32, 0, 0, Ground::PlateausAndRamps},
        {32, 0, 0, Ground::RangeEnds},
        {16, 2, 12800, Ground::Random},
        {32, 2, 12800, Ground::SmallSteps},
        {32, 7, -4096, Ground::PlateausAndRamps},
        {64, 1, 256, Ground::SmallSteps},
        {64, 0, -25600, Ground::WholeTangents},
        {32, 3, 1024, Ground::WholeTangents},
        {256, 0, 12800, Ground::Random},
        {128, 0, 0, Ground::SmallSteps},
    };
    uint32_t state = 5;
    for (const bool narrow : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " shift " << c.shift << " ground "
                                            << int(c.ground) << (narrow ? " narrow lanes" : ""));
            StoredGrid grid{c.n, c.shift, c.offset, std::vector<int32_t>(size_t(c.n) * c.n)};
            for (int z = 0; z < c.n; ++z)
                for (int x = 0; x < c.n; ++x)
                    grid.heights[z * c.n + x] = grid.HeightOf(GroundSample(c.ground, state, x, z), state);
            std::vector<int32_t> fine = grid.WholeBuild();
            // Large worlds take brush-sized windows, fewer of them (each is
            // checked against a whole build), the widest among them.
            const bool large = c.n >= 128;
            for (int edit = 0; edit < (large ? 3 : 40); ++edit) {
                SCOPED_TRACE(edit);
                // Every fourth window is one of the widest a window update takes.
                const int widest = c.n - 4;
                const int usual = large ? 40 : widest;
                const bool widestOfLarge = large && edit == 2;
                const int w =
                    edit % 4 == 3 || widestOfLarge ? widest : 1 + static_cast<int>(NextRandom(state) % usual);
                const int h =
                    edit % 8 == 7 || widestOfLarge ? widest : 1 + static_cast<int>(NextRandom(state) % usual);
                const int left = static_cast<int>(NextRandom(state) % (3 * c.n)) - c.n;
                const int top = static_cast<int>(NextRandom(state) % (3 * c.n)) - c.n;
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i) {
                        const int x = (left + i) & (c.n - 1), z = (top + j) & (c.n - 1);
                        grid.heights[z * c.n + x] = grid.HeightOf(GroundSample(c.ground, state, x, z), state);
                    }
                ASSERT_TRUE(
                    SplineUpdateWindow(grid.heights, fine, c.n, c.shift, c.offset, left, top, w, h, narrow));
                ASSERT_EQ(fine, grid.WholeBuild());
            }
        }
}

TEST(SplineTest, WindowUpdateRefusesSamplesOutOfRangeAndBadSizes)
{
    uint32_t state = 9;
    StoredGrid grid{16, 1, 1000, std::vector<int32_t>(256)};
    for (int i = 0; i < 256; ++i)
        grid.heights[i] = grid.HeightOf(static_cast<int>(NextRandom(state) % 60000), state);
    std::vector<int32_t> fine = grid.WholeBuild();
    const std::vector<int32_t> before = fine;

    // Bad sizes and windows touch nothing.
    EXPECT_FALSE(SplineUpdateWindow(grid.heights, fine, 12, 1, 1000, 0, 0, 2, 2));  // not a power of two
    EXPECT_FALSE(SplineUpdateWindow(grid.heights, fine, 16, 1, 1000, 0, 0, 13, 2)); // a whole build's width
    EXPECT_FALSE(SplineUpdateWindow(grid.heights, fine, 16, 1, 1000, 0, 0, 2, 0));
    EXPECT_FALSE(SplineUpdateWindow(grid.heights, fine, 16, 8, 1000, 0, 0, 2, 2));
    EXPECT_FALSE(
        SplineUpdateWindow(std::span<const int32_t>(grid.heights).first(255), fine, 16, 1, 1000, 0, 0, 2, 2));
    EXPECT_FALSE(
        SplineUpdateWindow(grid.heights, std::span<int32_t>(fine).first(4095), 16, 1, 1000, 0, 0, 2, 2));
    EXPECT_EQ(fine, before);

    // A height below the base or above the highest sample fails the update.
    grid.heights[5 * 16 + 3] = 999;
    EXPECT_FALSE(SplineUpdateWindow(grid.heights, fine, 16, 1, 1000, 3, 5, 1, 1));
    grid.heights[5 * 16 + 3] = (65536 << 1) + 1000;
    EXPECT_FALSE(SplineUpdateWindow(grid.heights, fine, 16, 1, 1000, 2, 4, 3, 3));
    grid.heights[5 * 16 + 3] = (65535 << 1) + 1000;
    EXPECT_TRUE(SplineUpdateWindow(grid.heights, fine, 16, 1, 1000, 3, 5, 1, 1));
    EXPECT_EQ(fine, grid.WholeBuild());
}

TEST(SplineTest, SharingTheRowsWithAHelperThreadGivesTheSameGrid)
{
    // Large enough to be split: the bands meet between input rows 63 and 64 and
    // the column pass of each band starts from the rows about its first row.
    for (const int n : {64, 128, 256}) {
        SCOPED_TRACE(n);
        uint32_t seed = 77u + uint32_t(n);
        std::vector<uint16_t> in(size_t(n) * size_t(n));
        for (auto& v : in)
            v = static_cast<uint16_t>(NextRandom(seed) & 0xFFFF);
        // A smooth ridge across the split as well as noise.
        for (int x = 0; x < n; ++x)
            in[size_t(n / 2) * size_t(n) + size_t(x)] = 60000;
        const size_t out = size_t(4 * n) * size_t(4 * n);
        std::vector<uint16_t> alone(out, 1), shared(out, 2), plain(out, 3);
        SplineUpsample4x(in, alone, n, 1);
        SplineUpsample4x(in, shared, n, 2);
        SplineUpsample4x(in, plain, n);
        EXPECT_EQ(shared, alone);
        EXPECT_EQ(plain, alone);
        // The rows on both sides of the split as a block around them gives them.
        const int w = 8, h = 8, left = 5, top = n / 2 - 4;
        std::vector<uint16_t> block(size_t(w * h));
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
                block[size_t(z * w + x)] = in[size_t((top + z) % n) * size_t(n) + size_t((left + x) % n)];
        std::vector<uint16_t> part(size_t(4 * (w - 3)) * size_t(4 * (h - 3)));
        SplineUpsampleBlock(block, w, h, part);
        for (int z = 0; z < 4 * (h - 3); ++z)
            for (int x = 0; x < 4 * (w - 3); ++x)
                ASSERT_EQ(part[size_t(z * 4 * (w - 3) + x)],
                          shared[size_t(4 * (top + 1) + z) * size_t(4 * n) + size_t(4 * (left + 1) + x)])
                    << x << " " << z;
    }
}
