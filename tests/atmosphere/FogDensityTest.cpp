// The fog density model against hand-worked values: the model's limits, the
// extinction of box and rounded volumes (soft sides, top and bottom, height
// falloff, wisps), the grid axes and the budget's reductions, outlines and
// optical depth.

// This file replaces the global operator new (below) with one on malloc and
// free; GCC takes the pair for a mismatch where it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include "atmosphere/FogDensity.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <new>

// Allocations above this many bytes fail while it is not 0, so that running
// out of memory can be shown without using it up.
static std::size_t g_failAllocationsAbove = 0;

void* operator new(std::size_t size)
{
    if (g_failAllocationsAbove != 0 && size > g_failAllocationsAbove)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using Shape = std::array<float, kFogShapeValues>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 100 x 200 x 50 ft box: visibility 300 (extinction 0.01 per ft), soft
// sides 10, soft top 5, no falloff, no wisps, no soft bottom.
Shape BoxShape()
{
    return {100, 200, 50, 300, 0, 10, 5, 0.8f, 0, 0, 0, 0, 0};
}

Shape With(Shape s, int index, float value)
{
    s[std::size_t(index)] = value;
    return s;
}

double Fade(double t)
{
    return 6 * std::pow(t, 5) - 15 * std::pow(t, 4) + 10 * std::pow(t, 3);
}

int IndexOf(const std::vector<double>& axis, double v)
{
    for (std::size_t i = 0; i < axis.size(); ++i)
        if (std::abs(axis[i] - v) < 1e-9)
            return int(i);
    return -1;
}

TEST(FogDensityModel, ShapeValuesAreLimitedAsTheModelNeedsThem)
{
    const FogDensityModel m = BuildFogDensityModel(BoxShape(), 0);
    EXPECT_DOUBLE_EQ(m.halfWidth, 50);
    EXPECT_DOUBLE_EQ(m.halfLength, 100);
    EXPECT_DOUBLE_EQ(m.extinction, 0.01);
    EXPECT_DOUBLE_EQ(m.thinning, 0);
    EXPECT_DOUBLE_EQ(m.softSides, 10);
    EXPECT_DOUBLE_EQ(m.softTop, 5);
    EXPECT_DOUBLE_EQ(m.softBottom, 0);
    EXPECT_NEAR(m.opacityCap, 0.8, 1e-7);
    EXPECT_DOUBLE_EQ(m.noiseFrequency, 1.0 / 8);

    struct Case
    {
        int index;
        float value;
        double FogDensityModel::*field;
        double expected;
    };
    const Case cases[] = {
        {5, 80, &FogDensityModel::softSides, 50},            // half the smaller side
        {5, 0, &FogDensityModel::softSides, 1.0 / 256},      // never zero
        {6, 80, &FogDensityModel::softTop, 50},              // the height
        {6, -3, &FogDensityModel::softTop, 1.0 / 256},       //
        {12, 70, &FogDensityModel::softBottom, 50},          // 0 .. height
        {12, -2, &FogDensityModel::softBottom, 0},           //
        {7, kNaN, &FogDensityModel::opacityCap, 1},          // not a number: opaque cap
        {7, 1.5f, &FogDensityModel::opacityCap, 1},          //
        {7, -1, &FogDensityModel::opacityCap, 0},            //
        {8, 2, &FogDensityModel::roundness, 1},              //
        {9, -1, &FogDensityModel::wisps, 0},                 //
        {3, 0.5f, &FogDensityModel::extinction, 3},          // visibility at least 1 ft
        {4, 10, &FogDensityModel::thinning, 0.1},            // halves every 10 ft
        {4, -10, &FogDensityModel::thinning, 0},             //
        {10, 4, &FogDensityModel::noiseFrequency, 1.0 / 32}, //
        {0, kNaN, &FogDensityModel::width, 0},               // unusable sizes count as none
        {2, -5, &FogDensityModel::height, 0},                //
    };
    for (const Case& c : cases) {
        const FogDensityModel model = BuildFogDensityModel(With(BoxShape(), c.index, c.value), 0);
        EXPECT_NEAR(model.*c.field, c.expected, 1e-12) << "shape value " << c.index << " = " << c.value;
    }
}

TEST(FogDensityModel, DriftPhaseIsTheFractionOfTheDriftedDistanceInWispLengths)
{
    Shape s = BoxShape();
    s[10] = 4;                                                       // wisp size
    s[11] = 2;                                                       // drift, ft per second
    EXPECT_DOUBLE_EQ(BuildFogDensityModel(s, 10).driftPhase, 0.625); // 20 / 32
    EXPECT_DOUBLE_EQ(BuildFogDensityModel(s, 20).driftPhase, 0.25);  // 40 / 32
    s[11] = -2;
    EXPECT_DOUBLE_EQ(BuildFogDensityModel(s, 10).driftPhase, 0);
}

TEST(FogDensityModel, BoxExtinctionWithSoftSidesTopAndBottom)
{
    const FogDensityModel box = BuildFogDensityModel(BoxShape(), 0);
    struct Sample
    {
        double x, y, z, expected;
    };
    const Sample samples[] = {
        {0, 25, 0, 0.01},               // deep inside
        {0, 0, 0, 0.01},                // no soft bottom: the floor at full density
        {45, 25, 0, 0.005},             // half-way into the soft side: fade(0.5)
        {0, 47.5, 0, 0.005},            // half-way into the soft top
        {45, 47.5, 0, 0.0025},          // both
        {48, 25, 97, 0.01 * Fade(0.2)}, // the nearer side counts
        {55, 25, 0, 0},                 // outside
        {0, 50, 0, 0},                  // the top itself
        {0, -1, 0, 0},                  // below the floor
        {0, 50.5, 0, 0},                // above the top
    };
    for (const Sample& s : samples)
        EXPECT_NEAR(FogExtinctionAt(box, s.x, s.y, s.z), s.expected, 1e-12)
            << s.x << " " << s.y << " " << s.z;

    // Half the density every 10 ft upwards.
    const FogDensityModel thin = BuildFogDensityModel(With(BoxShape(), 4, 10), 0);
    EXPECT_NEAR(FogExtinctionAt(thin, 0, 20, 0), 0.0025, 1e-12);
    // A soft bottom as tall as the volume fades the whole column from the floor up.
    const FogDensityModel soft = BuildFogDensityModel(With(BoxShape(), 12, 50), 0);
    EXPECT_NEAR(FogExtinctionAt(soft, 0, 0, 0), 0, 1e-15);
    EXPECT_NEAR(FogExtinctionAt(soft, 0, 10, 0), 0.01 * Fade(0.2), 1e-12);
    EXPECT_NEAR(FogExtinctionAt(soft, 0, 25, 0), 0.005, 1e-12);
}

TEST(FogDensityModel, RoundedVolumesMeasureTheirSidesAlongTheOutline)
{
    const FogDensityModel ellipse = BuildFogDensityModel(With(BoxShape(), 8, 1), 0);
    EXPECT_NEAR(FogInsideDistance(ellipse, 25, 0), 25, 1e-9);
    EXPECT_NEAR(FogInsideDistance(ellipse, 0, 50), 50, 1e-9);
    EXPECT_NEAR(FogInsideDistance(ellipse, 30, 80), 0, 1e-9) << "on the ellipse";
    // (15, 40): a = 0.3, b = 0.4, r = 1.25; gradient (0.012, 0.008); 0.5 / |g|.
    EXPECT_NEAR(FogInsideDistance(ellipse, 15, 40), 0.5 / std::sqrt(0.000208), 1e-6);
    EXPECT_GT(FogInsideDistance(ellipse, 0, 0), 1e6) << "the centre lies deep inside";
    EXPECT_NEAR(FogExtinctionAt(ellipse, 45, 25, 0), 0.005, 1e-12);
    EXPECT_LT(FogInsideDistance(ellipse, 45, 90), 0) << "the box corner is outside the ellipse";
    // A squarer superellipse still meets the box along the axes.
    const FogDensityModel squarish = BuildFogDensityModel(With(BoxShape(), 8, 0.5f), 0);
    EXPECT_NEAR(FogInsideDistance(squarish, 40, 0), 10, 1e-9);
    EXPECT_GT(FogInsideDistance(squarish, 40, 80), FogInsideDistance(ellipse, 40, 80));
}

TEST(FogDensityModel, NoiseLatticeIsSmoothPeriodicAndSampledTrilinearly)
{
    const std::span<const uint8_t> lattice = FogNoiseLattice();
    ASSERT_EQ(lattice.size(), 64u * 64u * 64u);
    auto at = [&](int x, int y, int z) {
        return int(lattice[(std::size_t(z & 63) * 64 + std::size_t(y & 63)) * 64 + std::size_t(x & 63)]);
    };
    int low = 255, high = 0, steepest = 0;
    long total = 0;
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                low = std::min(low, at(x, y, z));
                high = std::max(high, at(x, y, z));
                for (int d = 0; d < 3; ++d) {
                    const int step = std::abs(at(x, y, z) - at(x + (d == 0), y + (d == 1), z + (d == 2)));
                    steepest = std::max(steepest, step);
                    total += step;
                }
            }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    EXPECT_LE(steepest, 64) << "neighbours (across the wrap too) differ little";
    EXPECT_LT(double(total) / (3.0 * 64 * 64 * 64), 12.0);

    // Entry centres sit at (i + 0.5) / 64; between two of them the blend is linear.
    const auto c = [](int i) { return (i + 0.5) / 64; };
    EXPECT_DOUBLE_EQ(FogLatticeValue(c(3), c(7), c(11)), at(3, 7, 11) / 255.0);
    EXPECT_DOUBLE_EQ(FogLatticeValue(c(63) + 1, c(0) - 2, c(5)), at(63, 0, 5) / 255.0) << "periodic";
    EXPECT_NEAR(FogLatticeValue(4.0 / 64, c(7), c(11)), (at(3, 7, 11) + at(4, 7, 11)) / 510.0, 1e-12);
    EXPECT_NEAR(FogLatticeValue(0, c(7), c(11)), (at(63, 7, 11) + at(0, 7, 11)) / 510.0, 1e-12) << "wraps";
    EXPECT_DOUBLE_EQ(FogLatticeValue(std::numeric_limits<double>::infinity(), 0, 0), 0.5);
}

TEST(FogDensityModel, WispsModulateDensityAndEatIntoTheSides)
{
    Shape s = BoxShape();
    s[9] = 1;                                             // wisps
    s[10] = 1;                                            // wisp size: frequency 1/8
    s[11] = 4;                                            // drift
    const FogDensityModel m = BuildFogDensityModel(s, 1); // phase 4 / 8 = 0.5
    ASSERT_DOUBLE_EQ(m.driftPhase, 0.5);
    const auto smooth = [](double n) {
        const double d = std::clamp((n - 0.25) / 0.5, 0.0, 1.0);
        return 3 * d * d - 2 * d * d * d;
    };
    for (const std::array<double, 3> p : {std::array<double, 3>{0, 25, 0}, {12.3, 7.5, -40}, {-20, 33, 61}}) {
        const double f = 1.0 / 8, q = 0.5, y = (p[1] - 25) * f;
        const double coarse = FogLatticeValue(f * p[0], y, f * p[2] - q);
        const double fine = FogLatticeValue(2.7 * f * p[0] - q, 2.7 * y, 2.7 * f * p[2] - 2 * q);
        const double n = 0.65 * coarse + 0.35 * fine;
        EXPECT_NEAR(FogWispNoise(m, p[0], p[1], p[2]), n, 1e-12);
        // Deep inside: only the density factor moves (0.4 .. 1.6 at full wisps).
        const double plain = FogExtinctionAt(BuildFogDensityModel(BoxShape(), 1), p[0], p[1], p[2]);
        EXPECT_NEAR(FogExtinctionAt(m, p[0], p[1], p[2]), plain * (smooth(n) * 1.6 - 1 + 1), 1e-12);
    }
    // Near a side, noise below 0.5 pulls the edge inwards; above it never pushes it out.
    const double x = 44, z = 0, y = 25;
    const double n = FogWispNoise(m, x, y, z);
    const double side = std::clamp(std::min(6 + (n - 0.5) * 10 * 1.5, 6.0) / 10, 0.0, 1.0);
    const double expected = Fade(side) * 0.01 * (smooth(n) * 1.6);
    EXPECT_NEAR(FogExtinctionAt(m, x, y, z), expected, 1e-12);
    // Without wisps the noise is flat.
    EXPECT_DOUBLE_EQ(FogWispNoise(BuildFogDensityModel(BoxShape(), 1), 3, 4, 5), 0.5);
}

TEST(FogDensityGrid, AxisPositionsFromStepsAndSoftBands)
{
    // Plain steps: 12 steps give 13 positions, 8 give 9.
    EXPECT_EQ(FogGridAxis(100, 12, 100, 0, 0).size(), 13u);
    EXPECT_EQ(FogGridAxis(50, 8, 50, 0, 0).size(), 9u);
    // Soft bands of 10 ft add six positions each; the first step from either end meets one of them.
    const std::vector<double> x = FogGridAxis(100, 12, 100, 10, 10);
    ASSERT_EQ(x.size(), 23u);
    EXPECT_EQ(x.front(), 0);
    EXPECT_EQ(x.back(), 100);
    EXPECT_NEAR(x[1], 10.0 / 6, 1e-12);
    EXPECT_TRUE(std::is_sorted(x.begin(), x.end()));
    for (std::size_t i = 1; i < x.size(); ++i)
        EXPECT_GT(x[i] - x[i - 1], 0.001);
    // The uniform span stops short of the extent; the extent is always the last position.
    const std::vector<double> y = FogGridAxis(50, 8, 20, 0, 0);
    ASSERT_EQ(y.size(), 10u);
    EXPECT_DOUBLE_EQ(y[8], 20);
    EXPECT_DOUBLE_EQ(y[9], 50);
    // A band of 0.25 ft gets one position; a flat axis has a single one.
    EXPECT_EQ(FogGridAxis(10, 1, 10, 0.25, 0).size(), 3u);
    EXPECT_EQ(FogGridAxis(0, 8, 0, 5, 5).size(), 1u);
}

TEST(FogDensityGrid, SamplesTheModelAndReducesCountsToTheBudget)
{
    const FogDensityModel box = BuildFogDensityModel(BoxShape(), 0);
    FogDensityGrid grid;
    ASSERT_TRUE(SampleFogDensityGrid(box, 24000, grid));
    EXPECT_EQ(grid.nx, 23);
    EXPECT_EQ(grid.ny, 15);
    EXPECT_EQ(grid.nz, 25);
    ASSERT_EQ(grid.samples.size(), 23u * 15u * 25u);
    const int cx = IndexOf(grid.xs, 50), cy = IndexOf(grid.ys, 25), cz = IndexOf(grid.zs, 100);
    ASSERT_GE(cx, 0);
    ASSERT_GE(cy, 0);
    ASSERT_GE(cz, 0);
    EXPECT_FLOAT_EQ(grid.At(cx, cy, cz), 0.01f);
    EXPECT_FLOAT_EQ(grid.At(cx, 0, cz), 0.01f) << "the floor";
    EXPECT_FLOAT_EQ(grid.At(cx, grid.ny - 1, cz), 0.0f) << "the top";
    EXPECT_FLOAT_EQ(grid.At(0, cy, cz), 0.0f) << "the side";
    EXPECT_FLOAT_EQ(grid.At(5, 9, 17),
                    float(FogExtinctionAt(box, grid.xs[5] - 50, grid.ys[9], grid.zs[17] - 100)));

    // At the smallest budget: x 12 -> 10, z 12 -> 10, x 10 -> 8, z 10 -> 8.
    ASSERT_TRUE(SampleFogDensityGrid(box, kFogGridMinBudget, grid));
    EXPECT_EQ(grid.nx, 21);
    EXPECT_EQ(grid.ny, 15);
    EXPECT_EQ(grid.nz, 21);
    FogDensityGrid tiny;
    ASSERT_TRUE(SampleFogDensityGrid(box, 1, tiny)) << "the budget is at least 19^3";
    EXPECT_EQ(tiny.samples.size(), grid.samples.size());

    // Wisps ask for fine grids; the budget caps them.
    Shape big = BoxShape();
    big[0] = 1000;
    big[1] = 1000;
    big[9] = 1;
    for (int budget : {24000, 6859, 1000000}) {
        FogDensityGrid g;
        ASSERT_TRUE(SampleFogDensityGrid(BuildFogDensityModel(big, 0), budget, g));
        EXPECT_LE(int64_t(g.samples.size()),
                  std::clamp<int64_t>(budget, kFogGridMinBudget, kFogGridMaxBudget));
        EXPECT_GT(g.samples.size(), 4000u) << budget;
        EXPECT_EQ(g.xs.size(), std::size_t(g.nx));
    }
}

TEST(FogDensityGrid, FlatVolumesAndMemoryShortageGetNoGrid)
{
    for (int index : {0, 1, 2}) {
        FogDensityGrid grid;
        grid.nx = 3; // left over from an earlier grid
        EXPECT_FALSE(SampleFogDensityGrid(BuildFogDensityModel(With(BoxShape(), index, 0), 0), 24000, grid))
            << "size " << index;
        EXPECT_EQ(grid.nx, 0);
        EXPECT_TRUE(grid.samples.empty());
        EXPECT_TRUE(grid.xs.empty());
    }
    FogDensityGrid grid;
    ASSERT_TRUE(SampleFogDensityGrid(BuildFogDensityModel(BoxShape(), 0), 24000, grid));
    // Out of memory for the samples (23 x 15 x 25 floats): the call fails and leaves nothing.
    g_failAllocationsAbove = 30000;
    FogDensityGrid starved;
    const bool sampled = SampleFogDensityGrid(BuildFogDensityModel(BoxShape(), 0), 24000, starved);
    g_failAllocationsAbove = 0;
    EXPECT_FALSE(sampled);
    EXPECT_EQ(starved.nx, 0);
    EXPECT_TRUE(starved.samples.empty());
    EXPECT_TRUE(starved.xs.empty());
    FreeFogDensityGrid(grid);
    EXPECT_EQ(grid.nz, 0);
    EXPECT_TRUE(grid.samples.empty());
}

TEST(FogDensityGrid, OutlinesInsetFromBoxesAndRoundedVolumes)
{
    std::array<std::array<double, 2>, kFogOutlineRoundPoints> p{};
    const FogDensityModel box = BuildFogDensityModel(BoxShape(), 0);
    ASSERT_EQ(FogVolumeOutline(box, 10, p), 4);
    EXPECT_EQ(p[0], (std::array<double, 2>{-40, -90}));
    EXPECT_EQ(p[1], (std::array<double, 2>{40, -90}));
    EXPECT_EQ(p[2], (std::array<double, 2>{40, 90}));
    EXPECT_EQ(p[3], (std::array<double, 2>{-40, 90}));
    ASSERT_EQ(FogVolumeOutline(box, 150, p), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[std::size_t(i)], (std::array<double, 2>{0, 0}));

    const FogDensityModel ellipse = BuildFogDensityModel(With(BoxShape(), 8, 1), 0);
    ASSERT_EQ(FogVolumeOutline(ellipse, 0, p), 48);
    EXPECT_NEAR(p[0][0], 50, 1e-6);
    EXPECT_NEAR(p[0][1], 0, 1e-6);
    EXPECT_NEAR(p[12][0], 0, 1e-6);
    EXPECT_NEAR(p[12][1], 100, 1e-6);
    const double r45 = 1 / std::sqrt(0.5 / 2500 + 0.5 / 10000);
    EXPECT_NEAR(p[6][0], r45 * std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(p[6][1], r45 * std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(p[24][0], -50, 1e-6);
    ASSERT_EQ(FogVolumeOutline(ellipse, 10, p), 48);
    EXPECT_NEAR(p[0][0], 40, 1e-6);
    ASSERT_EQ(FogVolumeOutline(ellipse, 200, p), 48);
    for (const auto& point : p)
        EXPECT_EQ(point, (std::array<double, 2>{0, 0}));
}

TEST(FogDensityGrid, OpacityToOpticalDepth)
{
    EXPECT_DOUBLE_EQ(OpacityToOpticalDepth(0.5), std::log(2.0));
    EXPECT_DOUBLE_EQ(OpacityToOpticalDepth(0.95), -std::log(0.05));
    EXPECT_EQ(OpacityToOpticalDepth(0), 0);
    EXPECT_EQ(OpacityToOpticalDepth(-1), 0);
    EXPECT_EQ(OpacityToOpticalDepth(1), 1e30);
    EXPECT_EQ(OpacityToOpticalDepth(2), 1e30);
    EXPECT_EQ(OpacityToOpticalDepth(std::nan("")), 1e30);
}

} // namespace
