/*
 * Checks the terrain generator through its two entry points, one filling a 256 by 256 grid of
 * bytes and one filling a square of 32-bit heights with a chosen side and maximum, and also the
 * wrapping blur on its own. Mode 0 is the classic terrain, which raises and lowers a ground level;
 * mode 1 is the fractal one. One byte step equals 256 height units, which ties the expected
 * results of both outputs together. Exact values are checked where they can be worked out by hand;
 * elsewhere the tests compare runs, roughness or limits.
 */
#include "track/TerrainGenerator.h"

#include "platform/CrtRand.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Grid8 = std::vector<uint8_t>;

// The meaning of a and b depends on the mode: in mode 0 they raise and lower the ground, in mode 1
// they set the strength of the octaves and the scale of the output. Unit 0 counts levels in 8-bit
// steps and unit 1 in height units, so ground 100 with unit 0 equals ground 25600 with unit 1.
TerrainGenParams Params(int mode, int seed, int ground, int a, int b, int smoothness, int unit = 0)
{
    TerrainGenParams p;
    p.mode = mode;
    p.seed = seed;
    p.groundLevel = ground;
    p.amountA = a;
    p.amountB = b;
    p.smoothness = smoothness;
    p.unit = unit;
    return p;
}

Grid8 Generate8(const TerrainGenParams& params)
{
    Grid8 out(kTerrainGen8Points);
    // The span has a fixed extent, so the buffer must have exactly this many elements; both sizes
    // come from the same constant.
    GenerateTerrain8(params, std::span<uint8_t, kTerrainGen8Points>(out.data(), out.size()));
    return out;
}

std::vector<int32_t> Generate(const TerrainGenParams& params, int side, int32_t maximum)
{
    // Prefilled with -7, a height no test expects, so a point left unwritten stands out in the
    // comparisons.
    std::vector<int32_t> out(std::size_t(side) * side, -7);
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failure the caller
    // still gets the grid and goes on.
    EXPECT_TRUE(GenerateTerrain(params, side, out, maximum));
    return out;
}

// Mean absolute difference between horizontal neighbours: how rough a grid is.
template <class T> double Roughness(const std::vector<T>& grid, int side)
{
    double sum = 0.0;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x + 1 < side; ++x)
            sum += std::abs(double(grid[std::size_t(z) * side + x]) -
                            double(grid[std::size_t(z) * side + x + 1]));
    // A row has side - 1 pairs, as the step from the last column back to the first is not counted:
    // side 256 gives 65280 pairs.
    return sum / (double(side) * (side - 1));
}

// Keeps what the generator reports so a test can inspect it afterwards, and answers the cancel
// question from a flag the test sets before the run.
class RecordingSink : public platform::ProgressSink
{
public:
    void SetRange(int minimum, int maximum) override
    {
        rangeMin = minimum;
        rangeMax = maximum;
    }
    void SetPos(int position) override { positions.push_back(position); }
    void SetText(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    bool Cancelled() const override { return cancel; }

    // Starts at -1 so that a range that was never set cannot pass for 0 to 100.
    int rangeMin = -1, rangeMax = -1;
    std::vector<int> positions;
    bool cancel = false;
};

TEST(TerrainGeneratorTest, SameSeedSameTerrainOtherSeedOtherTerrain)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const TerrainGenParams p = Params(mode, 1234, 100, 120, 90, 30);
        TerrainGenParams other = p;
        other.seed = 1235;
        EXPECT_EQ(Generate8(p), Generate8(p));
        EXPECT_NE(Generate8(p), Generate8(other));

        for (int side : {256, 512, 1024}) {
            SCOPED_TRACE(side);
            const std::vector<int32_t> first = Generate(p, side, 0xFFFF);
            EXPECT_EQ(Generate(p, side, 0xFFFF), first);
            EXPECT_NE(Generate(other, side, 0xFFFF), first);
        }
    }
}

TEST(TerrainGeneratorTest, GeneratorDoesNotTouchTheThreadsRandomNumbers)
{
    platform::Srand(99);
    // A separate generator with the same seed foretells the thread's next number. If terrain
    // generation drew from the thread's sequence, the number read afterwards would come from
    // further along.
    const int expected = platform::CrtRand(99).Next();
    Generate8(Params(0, 5, 100, 50, 50, 50));
    EXPECT_EQ(platform::Rand(), expected);
}

TEST(TerrainGeneratorTest, FractalFollowsTheSeededDrawOrder)
{
    // Without smoothing (smoothness 0) and with B = 256 a byte is the value
    // plus 127. The first square's centre takes the first random number and
    // is never written again; its top edge is written twice, the second time
    // (as the wrapped bottom edge) by the fifth number, from the centre above
    // and below it.
    for (int seed : {1, 42, 31337}) {
        SCOPED_TRACE(seed);
        platform::CrtRand rand(static_cast<uint32_t>(seed));
        int draws[5];
        for (int& d : draws)
            d = rand.Next() & 0xFF;
        const int centre = draws[0] - 127;
        // The mean of four neighbours, where the centre counts twice through the wrap and the
        // other two add 0. Draws of 200 and 100 give a centre of 73, then 36.5 - 27 + 127 = 136.5,
        // which is cut to byte 136.
        const float edge = 0.25f * float(2 * centre) + float(draws[4] - 127) + 127.0f;
        // The sum can leave the byte range at both ends: two draws of 255 give 64 + 128 + 127 =
        // 319, held at 255, and two draws of 0 give -63.5, held at 0.
        const int edgeByte = static_cast<int>(std::clamp(edge, 0.0f, 255.0f));

        const TerrainGenParams p = Params(1, seed, 0, 0, 256, 0);
        const Grid8 bytes = Generate8(p);
        EXPECT_EQ(bytes[128 * 256 + 128], draws[0]);
        EXPECT_EQ(bytes[128], edgeByte);

        const std::vector<int32_t> heights = Generate(p, 256, 0xFFFF);
        EXPECT_EQ(heights[128 * 256 + 128], draws[0] * 256);
    }
}

TEST(TerrainGeneratorTest, FlatTerrains)
{
    // A classic terrain with nothing to raise or lower stays at its ground level.
    const Grid8 bytes = Generate8(Params(0, 7, 100, 0, 0, 40));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 100; }));

    struct Case
    {
        const char* name;
        TerrainGenParams params;
        int side;
        int32_t maximum;
        int32_t expected;
    };
    // Ground 100 in 8-bit steps is 100 * 256 = 25600. In the clamped row 200 * 256 = 51200 is cut
    // to 1000. In the fractal row B = 0 multiplies the pattern away and leaves just the offset of
    // 127 steps.
    const Case cases[] = {
        {"8-bit steps", Params(0, 7, 100, 0, 0, 40, 0), 256, 0xFFFF, 25600},
        {"unit 256 counts as 8-bit steps", Params(0, 7, 100, 0, 0, 40, 256), 512, 0xFFFF, 25600},
        {"heights in 1/128 ft", Params(0, 7, 25600, 0, 0, 40, 1), 256, 0xFFFF, 25600},
        {"blurred side", Params(0, 7, 100, 0, 0, 100, 0), 1024, 0xFFFF, 25600},
        {"tall ground", Params(0, 7, 0x80000, 0, 0, 10, 1), 512, 0x100000, 0x80000},
        {"clamped to the maximum", Params(0, 7, 200, 0, 0, 10, 0), 256, 1000, 1000},
        {"fractal without output scale", Params(1, 7, 0, 200, 0, 50, 0), 512, 0xFFFF, 127 * 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> heights = Generate(c.params, c.side, c.maximum);
        EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [&](int32_t h) { return h == c.expected; }));
    }

    const Grid8 fractal = Generate8(Params(1, 9, 0, 255, 0, 100));
    EXPECT_TRUE(std::all_of(fractal.begin(), fractal.end(), [](uint8_t b) { return b == 127; }));
}

TEST(TerrainGeneratorTest, ClassicStaysWithinOneStepAndTheCeiling)
{
    for (int seed : {3, 4, 5}) {
        SCOPED_TRACE(seed);
        // Lowering never goes below one step, raising never above 255 (no byte wraps round).
        const Grid8 low = Generate8(Params(0, seed, 1, 0, 255, 0));
        EXPECT_TRUE(std::all_of(low.begin(), low.end(), [](uint8_t b) { return b == 1; }));
        const std::vector<int32_t> lowHeights = Generate(Params(0, seed, 1, 0, 255, 0), 512, 0xFFFF);
        EXPECT_TRUE(std::all_of(lowHeights.begin(), lowHeights.end(), [](int32_t h) { return h == 256; }));
        const Grid8 high = Generate8(Params(0, seed, 255, 255, 0, 0));
        EXPECT_TRUE(std::all_of(high.begin(), high.end(), [](uint8_t b) { return b == 255; }));
        // 255 * 256 is 65280, still below the maximum of 0xFFFF, so it is the ceiling of 255 steps
        // that holds here.
        const std::vector<int32_t> highHeights = Generate(Params(0, seed, 255, 255, 0, 0), 256, 0xFFFF);
        EXPECT_TRUE(
            std::all_of(highHeights.begin(), highHeights.end(), [](int32_t h) { return h == 255 * 256; }));

        // Amounts in 1/128 ft on a tall track reach above 512 ft but not the maximum.
        const std::vector<int32_t> tall =
            Generate(Params(0, seed, 0x60000, 0x80000, 0x10000, 100, 1), 512, 0x100000);
        // The bound lies above the ground level of 0x60000, so this passes only if the raising
        // took effect.
        EXPECT_GT(*std::max_element(tall.begin(), tall.end()), 0x70000);
        EXPECT_LE(*std::max_element(tall.begin(), tall.end()), 0x100000);
    }
}

TEST(TerrainGeneratorTest, SmoothnessAndFractalFactorShapeTheTerrain)
{
    const Grid8 rough = Generate8(Params(0, 11, 100, 200, 200, 0));
    const Grid8 smooth = Generate8(Params(0, 11, 100, 200, 200, 100));
    // Both grids share seed and amounts, so the difference in roughness comes from the smoothness
    // alone.
    EXPECT_LT(Roughness(smooth, 256) * 2, Roughness(rough, 256));

    // A = 255: every octave as strong as the first; A = 0: each half the one before.
    const Grid8 strongOctaves = Generate8(Params(1, 11, 0, 255, 256, 0));
    // Differs from the strong grid in A alone; smoothness 0 keeps smoothing from hiding the fine
    // octaves that A controls.
    const Grid8 fadingOctaves = Generate8(Params(1, 11, 0, 0, 256, 0));
    EXPECT_GT(Roughness(strongOctaves, 256), 2 * Roughness(fadingOctaves, 256));

    // The fractal's output reaches above 512 ft on a tall track.
    const std::vector<int32_t> tall = Generate(Params(1, 11, 0, 0x40000, 100000, 0, 1), 512, 0x100000);
    // 0xFFFF is the most a 16-bit height can hold, so a result cut to 16 bits would fail here.
    EXPECT_GT(*std::max_element(tall.begin(), tall.end()), 0xFFFF);
    EXPECT_LE(*std::max_element(tall.begin(), tall.end()), 0x100000);
    EXPECT_GE(*std::min_element(tall.begin(), tall.end()), 0);
}

TEST(TerrainGeneratorTest, RefusesWhatItCannotMake)
{
    const TerrainGenParams p = Params(0, 1, 100, 10, 10, 50);
    for (int side : {0, 128, 300, 4096}) {
        // The buffer fits the side, so a refusal is due to the side itself. For side 0 the max
        // keeps one element in it.
        std::vector<int32_t> out(std::size_t(std::max(side, 1)) * std::max(side, 1));
        EXPECT_FALSE(GenerateTerrain(p, side, out, 0xFFFF)) << side;
    }
    // One row short: a valid side is still refused when the output does not match it.
    std::vector<int32_t> wrongSize(256 * 255);
    EXPECT_FALSE(GenerateTerrain(p, 256, wrongSize, 0xFFFF));

    // Smoothness outside 0..100 is taken as its nearest end.
    EXPECT_EQ(Generate8(Params(0, 1, 100, 10, 10, 100000)), Generate8(Params(0, 1, 100, 10, 10, 100)));
    EXPECT_EQ(Generate8(Params(1, 1, 100, 10, 10, -5)), Generate8(Params(1, 1, 100, 10, 10, 0)));
}

TEST(TerrainGeneratorTest, ProgressAndCancel)
{
    const TerrainGenParams p = Params(0, 1, 100, 10, 10, 50);
    RecordingSink sink;
    std::vector<int32_t> out(512 * 512);
    ASSERT_TRUE(GenerateTerrain(p, 512, out, 0xFFFF, &sink));
    EXPECT_EQ(sink.rangeMin, 0);
    EXPECT_EQ(sink.rangeMax, 100);
    ASSERT_FALSE(sink.positions.empty());
    // Sorted order allows the same position twice in a row but no step backwards.
    EXPECT_TRUE(std::is_sorted(sink.positions.begin(), sink.positions.end()));
    EXPECT_EQ(sink.positions.back(), 100);

    for (int mode : {0, 1}) {
        for (int side : {256, 2048}) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(side));
            // The mark -3 has to survive both cancelled runs below: a cancelled run leaves the
            // caller's heights as they were.
            std::vector<int32_t> untouched(std::size_t(side) * side, -3);
            // Set before the call, so the outcome does not depend on timing. The first run is
            // cancelled through this flag without a sink, the second through the sink without a
            // flag.
            std::atomic<bool> cancel{true};
            EXPECT_FALSE(
                GenerateTerrain(Params(mode, 1, 100, 10, 10, 50), side, untouched, 0xFFFF, nullptr, &cancel));
            RecordingSink cancelling;
            cancelling.cancel = true;
            EXPECT_FALSE(
                GenerateTerrain(Params(mode, 1, 100, 10, 10, 50), side, untouched, 0xFFFF, &cancelling));
            EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](int32_t h) { return h == -3; }));
        }
    }
}

TEST(TerrainGeneratorTest, BlurGridSpreadsByFourVariancePerPass)
{
    constexpr int kSide = 1024;
    for (int passes : {1, 2, 5, 42}) {
        SCOPED_TRACE(passes);
        std::vector<float> grid(std::size_t(kSide) * kSide, 0.0f);
        // With a single point of weight 1, the sums below directly give the total, the centre and
        // the spread of the blur.
        grid[std::size_t(512) * kSide + 512] = 1.0f;
        ASSERT_TRUE(BlurGrid(grid, kSide, passes));
        double mass = 0.0, mx = 0.0, mz = 0.0, vx = 0.0, vz = 0.0;
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
                const double v = grid[std::size_t(z) * kSide + x];
                mass += v;
                mx += v * (x - 512);
                mz += v * (z - 512);
                vx += v * (x - 512) * (x - 512);
                vz += v * (z - 512) * (z - 512);
            }
        EXPECT_NEAR(mass, 1.0, 1e-4);
        EXPECT_NEAR(mx, 0.0, 1e-4);
        EXPECT_NEAR(mz, 0.0, 1e-4);
        // Variances of repeated blurs add up: 5 passes give 20 and 42 passes give 168. That is a
        // deviation of about 13 cells, far less than the 512 to the edge, so the wrap does not
        // disturb the sums. The tolerance grows with the passes as well.
        EXPECT_NEAR(vx, 4.0 * passes, 1e-3 * passes);
        EXPECT_NEAR(vz, 4.0 * passes, 1e-3 * passes);
    }

    // The grid wraps: a point at the corner spreads to the far edges too.
    std::vector<float> corner(std::size_t(kSide) * kSide, 0.0f);
    corner[0] = 1.0f;
    ASSERT_TRUE(BlurGrid(corner, kSide, 3));
    EXPECT_GT(corner[kSide - 1], 0.0f);
    EXPECT_GT(corner[std::size_t(kSide - 1) * kSide], 0.0f);
    // Column 1023 is one step to the left of column 0 across the seam, as far from the point as
    // column 1, so a symmetric blur gives both the same value.
    EXPECT_FLOAT_EQ(corner[kSide - 1], corner[1]);

    // No passes: nothing changes.
    std::vector<float> same(corner);
    // The blur works in place, so it gets a copy and the original stays for the exact comparison.
    // Zero passes count as success.
    ASSERT_TRUE(BlurGrid(same, kSide, 0));
    EXPECT_EQ(same, corner);
}

} // namespace
