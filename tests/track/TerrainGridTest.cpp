/*
 * Checks the terrain grid's stored heights, the ground sampled from them, the spline cache, ray
 * hits and the ground data handed to the lakes, across its four height modes. Random heights go in
 * through the grid's own pointers, and the answers are compared with small reference functions
 * that compute the same triangle planes in another form. Other expectations are worked out by hand
 * from a few raised points on flat ground. Where derived bytes or cached spline heights matter,
 * the grid has to be told of such direct writes before it is asked again.
 */
#include "track/TerrainGrid.h"

#include "platform/CrtRand.h"
#include "track/Spline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A power of two, 2^14, so a position splits into a cell index (x >> 14) and a 14-bit fraction (x
// & 0x3FFF). The 8-ft step below is 2^12, which gives four steps to a cell and 12-bit fractions.
constexpr int32_t kCell = 16384; // sampling units (1/512 ft) per 32-ft cell
constexpr int32_t kFine = 4096;  // sampling units per 8-ft step
constexpr int kSide = 256;
constexpr int kFineSide = 4 * kSide;

// Division rounded towards minus infinity. C++ division rounds towards zero, which would bend the
// reference at negative values: -1 / 2 gives 0 with remainder -1, the signs differ, and the step
// down makes it -1. The divisor must not be 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// S times the plane of the triangle that holds (fx, fz), written as a corner
// plus the triangle's two edge slopes so that it does not share its form with
// the barycentric sums of the code under test.
int64_t PlaneTimesS(int parity, int64_t h00, int64_t h10, int64_t h01, int64_t h11, int64_t fx, int64_t fz,
                    int64_t s)
{
    // Even cells are split along h00-h11. With fx < fz the point lies in h00, h01, h11, so the x
    // slope is h11 - h01 and the z slope h01 - h00. For h01 = 64, the other corners 0, and (4, 8)
    // with s = 16: -64 * 4 + 64 * 8 = 256, which is 16 after division by s.
    if (parity == 0) {
        if (fx < fz)
            return h00 * s + (h11 - h01) * fx + (h01 - h00) * fz;
        return h00 * s + (h10 - h00) * fx + (h11 - h10) * fz;
    }
    // Odd cells are split along h10-h01, where fx + fz = s. The upper half is measured back from
    // h11, so both offsets are zero or negative. For h11 = 64, the other corners 0, and (12, 8)
    // with s = 16: 1024 - 256 - 512 = 256, or 16. On the diagonal itself both forms give the same
    // value, so the choice of > or >= makes no difference.
    if (fx + fz > s)
        return h11 * s + (h11 - h01) * (fx - s) + (h11 - h10) * (fz - s);
    return h00 * s + (h10 - h00) * fx + (h01 - h00) * fz;
}

// The plane's height rounded to nearest, halves up, as floor(n / s + 1/2) without fractions: both
// sides are doubled so that the half becomes a whole s. With s = 4, n = 2 gives (4 + 4) / 8 = 1
// and n = 1 gives (2 + 4) / 8 = 0.
int64_t RoundedPlane(int parity, int64_t h00, int64_t h10, int64_t h01, int64_t h11, int64_t fx, int64_t fz,
                     int bits)
{
    const int64_t s = int64_t(1) << bits;
    return FloorDiv(2 * PlaneTimesS(parity, h00, h10, h01, h11, fx, fz, s) + s, 2 * s);
}

// Height of a wrapped square grid at a position with 2^bits units per grid step.
int64_t ReferenceSample(const int32_t* grid, int side, int32_t x, int32_t z, int bits)
{
    // Wrapping by mask needs a side that is a power of two.
    const int mask = side - 1;
    // The arithmetic shift rounds negative positions down, and the mask below gives the matching
    // positive fraction. With 12 bits, x = -1 becomes point -1 with fraction 4095, which is the
    // last unit before point 0; a division would have put it in point 0.
    const int32_t px = x >> bits;
    const int32_t pz = z >> bits;
    const int32_t fx = x & ((1 << bits) - 1);
    const int32_t fz = z & ((1 << bits) - 1);
    // Wraps both indices, so callers may ask for px + 1 past the last column or for negative
    // points. The rows run along x, one row for each z.
    auto at = [&](int32_t a, int32_t b) { return int64_t(grid[(b & mask) * side + (a & mask)]); };
    // Parity is taken from the unwrapped point numbers. That is the same as the parity of the
    // wrapped ones, since the side is even.
    return RoundedPlane((px ^ pz) & 1, at(px, pz), at(px + 1, pz), at(px, pz + 1), at(px + 1, pz + 1), fx, fz,
                        bits);
}

// 8-bit height at half-feet, truncated (the mode-0 surface).
int ReferenceHeight8(const uint8_t* bytes, int x, int z)
{
    // A 32-ft cell is 64 half-feet wide, hence the shift by 6 and the mask of 63 for the fraction.
    // Negative positions wrap as in ReferenceSample.
    const int cx = (x >> 6) & (kSide - 1);
    const int cz = (z >> 6) & (kSide - 1);
    auto at = [&](int a, int b) { return int64_t(bytes[(b & (kSide - 1)) * kSide + (a & (kSide - 1))]); };
    const int64_t n = PlaneTimesS((cx + cz) & 1, at(cx, cz), at(cx + 1, cz), at(cx, cz + 1),
                                  at(cx + 1, cz + 1), x & 63, z & 63, 64);
    // No half is added here, in contrast to RoundedPlane: a plane height of 99.9 counts as 99.
    return int(FloorDiv(n, 64));
}

// A random value in lo..hi, both ends included. Two draws are joined, the first shifted up 15
// bits, so that ranges wider than one draw, such as 0..0x100000, are covered. hi - lo + 1 has to
// fit in an int32_t and be above 0, because it is the divisor.
int32_t RandomIn(platform::CrtRand& rand, int32_t lo, int32_t hi)
{
    const uint32_t r = (uint32_t(rand.Next()) << 15) | uint32_t(rand.Next());
    return lo + int32_t(r % uint32_t(hi - lo + 1));
}

// Starts a generator of its own from the seed, so the values depend on the arguments and not on
// what was drawn before.
void FillRandom(int32_t* values, size_t count, uint32_t seed, int32_t lo, int32_t hi)
{
    platform::CrtRand rand(seed);
    for (size_t i = 0; i < count; ++i)
        values[i] = RandomIn(rand, lo, hi);
}

// A 256 grid in mode 1 with random 16-bit heights in lo..hi.
void MakeRandomMode1(CTerrainGrid& grid, uint32_t seed, int32_t lo, int32_t hi)
{
    // A failing ASSERT leaves just this helper, not the test that called it. It also needs a
    // function returning void, which is why the grid is passed in and not returned.
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    FillRandom(grid.GetHeights16(), size_t(kSide) * kSide, seed, lo, hi);
    // The heights were written straight through the pointer, so the 8-bit grid still holds the old
    // ground until it is derived from them here.
    grid.SyncBytesFromHeights();
}

// A 256 grid in mode 3 with random Full Map heights in lo..hi.
void MakeRandomMode3(CTerrainGrid& grid, uint32_t seed, int32_t lo, int32_t hi)
{
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    // The Full Map has 4 x 4 points for each 32-ft cell, 1024 x 1024 in all, so the fill covers
    // kFineSide squared and not kSide squared.
    FillRandom(grid.GetFullMapHeights(), size_t(kFineSide) * kFineSide, seed, lo, hi);
    grid.SyncBytesFromHeights();
}

// Positions in 1/512 ft that cover both triangles, both diagonals, the cell
// edges and the grid points of even and odd cells, including ones that wrap.
std::vector<std::pair<int32_t, int32_t>> InterestingPositions(int32_t unit)
{
    // The result is six cells times sixteen offsets, 96 positions, scaled by the unit: half-feet
    // with 64, 8-ft steps with kFine, 32-ft cells with kCell. The unit should divide by 4. Cells
    // 255 wrap only when the unit is a whole cell; with kFine they are the 8-ft points 255 of
    // 1024, well inside the world.
    std::vector<std::pair<int32_t, int32_t>> positions;
    const int32_t q = unit / 4;
    const int32_t cells[][2] = {{10, 20}, {11, 20}, {0, 0}, {255, 255}, {255, 0}, {7, 8}};
    // On the odd diagonal the two offsets add up to the unit, as q + 7 and 3q - 7 do. The pairs
    // that differ by one unit, such as (q + 1, q) and (q, q + 1), fall just to either side of the
    // even diagonal and catch a wrong comparison there.
    const int32_t offsets[][2] = {
        {0, 0},         {q, 3 * q},     {3 * q, q},         {2 * q, 2 * q}, {q, q}, // even diagonal
        {3 * q, q + 1}, {q + 1, 3 * q}, {unit - 1, 1},      {1, unit - 1},  {unit - 1, unit - 1},
        {2 * q, 0},     {0, 2 * q},     {q + 7, 3 * q - 7}, {5, unit - 5}, // odd diagonal
        {q + 1, q},     {q, q + 1},
    };
    for (const auto& c : cells)
        for (const auto& o : offsets)
            positions.push_back({c[0] * unit + o[0], c[1] * unit + o[1]});
    return positions;
}

} // namespace

// A grid fresh from its constructor is usable at once: 8-bit mode, 256 cells, flat at byte 100. A
// byte step is 2 ft and a 16-bit height 1/128 ft, so the same ground reads as 100, as 100 * 256 =
// 25600, and as 200 ft.
TEST(TerrainGridTest, NewGridHasTheDefaults)
{
    CTerrainGrid grid;
    EXPECT_EQ(grid.GetCells(), 256);
    EXPECT_EQ(grid.GetLog2Cells(), 8);
    EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
    EXPECT_TRUE(grid.GetHeightFileName().empty());
    EXPECT_TRUE(grid.GetTileMapFileName().empty());
    EXPECT_TRUE(grid.GetCellRecordFileName().empty());
    // Mode 0 owns neither of the finer arrays, and both getters report that with null. Code that
    // writes heights has to switch the mode first.
    EXPECT_EQ(grid.GetHeights16(), nullptr);
    EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
    EXPECT_EQ(grid.GetFineHeights(), nullptr);
    EXPECT_EQ(grid.GetMaxHeight(), 0xFFFF);
    EXPECT_TRUE(grid.IsEightBitAllowed());
    EXPECT_FALSE(grid.WasEightBitRefused());
    EXPECT_EQ(grid.GetHeightsVersion(), 1u);
    EXPECT_EQ(grid.GetHeightStep(), 128);
    EXPECT_EQ(grid.GetHeightBase(), 0);

    const int n = kSide * kSide;
    const uint8_t* bytes = grid.GetHeights8();
    EXPECT_TRUE(std::all_of(bytes, bytes + n, [](uint8_t v) { return v == 100; }));
    const uint16_t* tiles = grid.GetTileMap();
    EXPECT_TRUE(std::all_of(tiles, tiles + n, [](uint16_t v) { return v == 0; }));
    const uint8_t* records = grid.GetCellRecords();
    // A cell record is seven bytes, the first of which starts at 237 and the rest at 0.
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(records[i * 7], 237) << i;
        for (int b = 1; b < 7; ++b)
            ASSERT_EQ(records[i * 7 + b], 0) << i << " byte " << b;
    }

    // 200 ft everywhere, whichever way it is asked for.
    for (auto [x, z] : InterestingPositions(kCell)) {
        EXPECT_EQ(grid.SampleHeight(x, z), 25600) << x << "," << z;
        // -x - 1 mirrors the position to the negative side without hitting 0 twice: x = 0 becomes
        // -1.
        EXPECT_EQ(grid.SampleHeight(-x - 1, z), 25600) << x << "," << z;
    }
    for (double feet : {0.0, 13.7, -40.25, 8191.9, 100000.0})
        EXPECT_FLOAT_EQ(GetGroundHeightFeet(grid, feet, 31.3), 200.0f) << feet;
    EXPECT_EQ(grid.GetHeight8At(0, 0), 100);
    EXPECT_EQ(grid.GetHeight8At(1000, -77), 100);
    EXPECT_EQ(grid.GetHeight16(3, 4), 25600);
    EXPECT_EQ(grid.GetCellHeight8(-1, 300), 100);
    EXPECT_EQ(grid.GetLowestHeight(), 25600);
    // Filled with -1, which is no valid half height, so an entry the call leaves out shows up. The
    // expected value is 25600 / 2.
    std::vector<int32_t> half(n, -1);
    grid.GetHalfHeights(half);
    EXPECT_TRUE(std::all_of(half.begin(), half.end(), [](int32_t v) { return v == 12800; }));
}

// Longer names are cut, not refused: 40 characters leave the first 31, while a name of exactly 31
// passes whole.
TEST(TerrainGridTest, FileNamesHoldAtMost31Characters)
{
    CTerrainGrid grid;
    grid.SetHeightFileName("TRACK1.RAW");
    grid.SetTileMapFileName(std::string(40, 'c'));
    grid.SetCellRecordFileName(std::string(31, 'l'));
    EXPECT_EQ(grid.GetHeightFileName(), "TRACK1.RAW");
    EXPECT_EQ(grid.GetTileMapFileName(), std::string(31, 'c'));
    EXPECT_EQ(grid.GetCellRecordFileName(), std::string(31, 'l'));
}

// Numbers outside 0..3 fall back to the name of mode 0, so an unknown mode still gives a printable
// string.
TEST(TerrainGridTest, ModeNames)
{
    EXPECT_STREQ(TerrainModeName(0), "Traditional 8-bit");
    EXPECT_STREQ(TerrainModeName(1), "Finer Heights 16-bit");
    EXPECT_STREQ(TerrainModeName(2), "Finer Heights 16-bit Spline");
    EXPECT_STREQ(TerrainModeName(3), "Precision 8 ft grid and 16-bit Heights Full Map");
    EXPECT_STREQ(TerrainModeName(4), "Traditional 8-bit");
    EXPECT_STREQ(TerrainModeName(-1), "Traditional 8-bit");
}

TEST(TerrainGridTest, RoundHeightToByteAndPackGridKey)
{
    // Rounds to the nearest 256 with halves up, then clamps to 0..255. 383 + 128 = 511 still gives
    // 1 and 384 + 128 = 512 gives 2; 0xFFFF would round to 256 and is held at 255. The last values
    // lie far above the range and must clamp, not wrap round to a small byte.
    const int32_t heights[][2] = {{-1, 0},         {-100000, 0},     {0, 0},       {127, 0},
                                  {128, 1},        {383, 1},         {384, 2},     {25600, 100},
                                  {25727, 100},    {25728, 101},     {65279, 255}, {0xFFFF, 255},
                                  {0x100000, 255}, {0x7FFFFF00, 255}};
    for (const auto& c : heights)
        EXPECT_EQ(RoundHeightToByte(c[0]), c[1]) << c[0];

    struct KeyCase
    {
        int32_t x, z;
        uint32_t mask, key;
    };
    // A position is rounded to its nearest 8-ft point, (x + 2048) >> 12, wrapped by the mask, and
    // packed with x in the low 16 bits and z in the high 16. 2047 stays at point 0 and 2048 goes
    // to 1. For -2049 the sum is -1, the shift keeps -1, and the mask of 1023 turns that into the
    // last point.
    const KeyCase keys[] = {
        {0, 0, 1023, 0},
        {2047, 2047, 1023, 0},
        {2048, 0, 1023, 1},
        {0, 2048, 1023, 1u << 16},
        {5 * 4096, 7 * 4096 + 2047, 1023, 5u | (7u << 16)},
        {-2049, 0, 1023, 1023},            // rounds to point -1, wraps to the last
        {-2048, -2049, 1023, 1023u << 16}, // -2048 rounds to point 0
        {1024 * 4096, 0, 1023, 0},
        {2047 * 4096, 1500 * 4096, 2047, 2047u | (1500u << 16)},
    };
    for (const KeyCase& c : keys)
        EXPECT_EQ(PackGridKey(c.x, c.z, c.mask), c.key) << c.x << "," << c.z;
}

TEST(TerrainGridTest, InterpolateTriangleCornersDiagonalsAndRounding)
{
    // h00 to h11 are the corners, the first digit counting along x and the second along z; fx and
    // fz are fractions out of 1 << bits.
    struct Case
    {
        int parity;
        int32_t h00, h10, h01, h11, fx, fz;
        int bits;
        int32_t expected;
    };
    // The tall rows are exact products: 0x100000 * 16383 / 16384 is 0x100000 - 64, and the product
    // before division is about 2^34. In the rounding rows a cell of four steps gives h10 a weight
    // of 1/4, so 1, 2, 5 and 6 stand for 0.25, 0.5, 1.25 and 1.5.
    const Case cases[] = {
        // Corners give their heights in either parity.
        {0, 1, 2, 3, 4, 0, 0, 4, 1},
        {0, 1, 2, 3, 4, 16, 0, 4, 2},
        {0, 1, 2, 3, 4, 0, 16, 4, 3},
        {0, 1, 2, 3, 4, 16, 16, 4, 4},
        {1, 1, 2, 3, 4, 16, 16, 4, 4},
        {1, 1, 2, 3, 4, 16, 0, 4, 2},
        // Even: the diagonal is h00-h11, so h10 and h01 play no part on it.
        {0, 0, 999, 999, 100, 8, 8, 4, 50},
        {0, 0, 0, 0, 100, 4, 8, 4, 25}, // fx < fz: triangle h00, h01, h11
        {0, 0, 0, 0, 100, 8, 4, 4, 25}, // fx >= fz: triangle h00, h10, h11
        {0, 0, 64, 0, 0, 8, 4, 4, 16},  // h10 weighs fx - fz
        {0, 0, 0, 64, 0, 4, 8, 4, 16},  // h01 weighs fz - fx
        // Odd: the diagonal is h10-h01, so h00 and h11 play no part on it.
        {1, 999, 0, 100, 999, 8, 8, 4, 50},
        {1, 999, 0, 100, 999, 4, 12, 4, 75},
        {1, 0, 0, 0, 64, 12, 8, 4, 16}, // upper triangle: h11 weighs fx + fz - S
        {1, 64, 0, 0, 0, 4, 8, 4, 16},  // lower triangle: h00 weighs S - fx - fz
        // Rounded to nearest, halves up.
        {0, 0, 1, 0, 1, 1, 0, 1, 1},
        {0, 0, 1, 0, 0, 1, 0, 2, 0},
        {0, 0, 2, 0, 0, 1, 0, 2, 1},
        {0, 0, 3, 0, 0, 1, 0, 2, 1},
        {0, 0, 5, 0, 0, 1, 0, 2, 1},
        {0, 0, 6, 0, 0, 1, 0, 2, 2},
        // Tall heights with 14-bit fractions overflow 32 bits unless widened.
        {0, 0, 0, 0, 0x100000, 8192, 8192, 14, 0x80000},
        {0, 0x100000, 0x100000, 0x100000, 0x100000, 16383, 16383, 14, 0x100000},
        {1, 0, 0x100000, 0, 0, 16383, 1, 14, 0x100000 - 64},
        {0, 0x100000, 0, 0, 0, 1, 0, 14, 0x100000 - 64},
        {1, 0, 0, 0, 0x100000, 16383, 16383, 14, 0x100000 - 128},
        {0, 0, 0, 0, 0x100000, 4095, 4095, 12, 0x100000 - 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterpolateTriangle(c.parity, c.h00, c.h10, c.h01, c.h11, c.fx, c.fz, c.bits), c.expected)
            << "parity " << c.parity << " at " << c.fx << "," << c.fz << " bits " << c.bits;

    // Against the plane reference on random tall corners.
    platform::CrtRand rand(77);
    // i % 3 picks the fraction width and i & 1 the parity, so six rounds in a row meet each
    // pairing of the two once.
    for (int i = 0; i < 3000; ++i) {
        const int bits = (i % 3 == 0) ? 2 : (i % 3 == 1 ? 12 : 14);
        const int32_t s = 1 << bits;
        const int32_t h[4] = {RandomIn(rand, 0, 0x100000), RandomIn(rand, 0, 0x100000),
                              RandomIn(rand, 0, 0x100000), RandomIn(rand, 0, 0x100000)};
        // Fractions stop at s - 1: a full s would belong to the next cell.
        const int32_t fx = RandomIn(rand, 0, s - 1);
        const int32_t fz = RandomIn(rand, 0, s - 1);
        const int parity = i & 1;
        ASSERT_EQ(InterpolateTriangle(parity, h[0], h[1], h[2], h[3], fx, fz, bits),
                  RoundedPlane(parity, h[0], h[1], h[2], h[3], fx, fz, bits))
            << i;
    }
}

// Mode 0: the 8-bit triangles at half-foot resolution, truncated to 2-ft steps.
TEST(TerrainGridTest, EightBitSurfaceOnBothTrianglesAndWrapped)
{
    // Writes random bytes and compares them with ReferenceHeight8 in half-feet, then asks the same
    // question through the finer calls, which in this mode must show the same 2-ft steps.
    CTerrainGrid grid;
    uint8_t* bytes = grid.GetHeights8();
    platform::CrtRand rand(5);
    for (int i = 0; i < kSide * kSide; ++i)
        bytes[i] = uint8_t(RandomIn(rand, 0, 255));
    // Read after the bytes are written, so that the check at the end sees what sampling alone does
    // to the version.
    const uint32_t version = grid.GetHeightsVersion();

    constexpr int32_t kWorldHalfFeet = kSide * 64;
    for (auto [x, z] : InterestingPositions(64)) {
        const int expected = ReferenceHeight8(bytes, x, z);
        ASSERT_EQ(grid.GetHeight8At(x, z), expected) << x << "," << z;
        // Whole worlds are added and taken away, with a different number for x and z, so that
        // swapped axes or a wrap that copes with a single world would fail.
        ASSERT_EQ(grid.GetHeight8At(x - kWorldHalfFeet, z + kWorldHalfFeet), expected) << x << "," << z;
        ASSERT_EQ(grid.GetHeight8At(x - 3 * kWorldHalfFeet, z - kWorldHalfFeet), expected) << x << "," << z;
        // Sampling positions are 256 times finer and keep the 2-ft steps.
        ASSERT_EQ(grid.SampleHeight(x * 256 + 255, z * 256), expected * 256) << x << "," << z;
        // A half-foot is 256 sampling units, so up to 255 more units stay in the same half-foot.
        // This holds for negative positions too, provided the grid rounds them down.
        ASSERT_EQ(grid.SampleHeight((x - kWorldHalfFeet) * 256, (z - kWorldHalfFeet) * 256 + 17),
                  expected * 256);
        int32_t y = -1, fraction = -1;
        // The fractional position 200, 100 must have no influence here: y is the byte height and
        // the fraction stays 0 because the surface has no finer steps.
        grid.GetGroundUnder(x, z, 200, 100, y, fraction);
        ASSERT_EQ(y, expected);
        ASSERT_EQ(fraction, 0);
    }
    // Grid points give their byte; the column after the last one is column 0.
    EXPECT_EQ(grid.GetHeight8At(37 * 64, 91 * 64), bytes[91 * kSide + 37]);
    EXPECT_EQ(grid.GetHeight8At(256 * 64, 3 * 64), bytes[3 * kSide]);
    EXPECT_EQ(grid.GetHeight8At(-64, -64), bytes[255 * kSide + 255]);
    EXPECT_EQ(grid.GetCellHeight8(256, -1), bytes[255 * kSide]);
    // Column -1 wraps to 255 and row 257 to 1; the byte is widened by 256 to the 16-bit scale.
    EXPECT_EQ(grid.GetHeight16(-1, 257), bytes[1 * kSide + 255] * 256);
    EXPECT_EQ(grid.GetHeightsVersion(), version) << "sampling is not a change";
}

TEST(TerrainGridTest, EightBitGroundInFeetIsThePlaneOfTheTriangle)
{
    // Six bytes are set so that both cells hang on the single raised point (11, 21), 400 ft high.
    // It is h11 of the even cell (10, 20) and h01 of the odd cell (11, 20), and the other corners
    // are 0, so an expected height is just that corner's weight times 400.
    CTerrainGrid grid;
    uint8_t* bytes = grid.GetHeights8();
    // Even cell (10, 20): only its h11 raised. Odd cell (11, 20): only its h01 raised.
    bytes[21 * kSide + 11] = 200;
    bytes[20 * kSide + 11] = 0;
    bytes[20 * kSide + 10] = 0;
    bytes[21 * kSide + 10] = 0;
    bytes[20 * kSide + 12] = 0;
    bytes[21 * kSide + 12] = 0;
    struct Case
    {
        double x, z, feet;
    };
    // A traced case: 352 + 20, 640 + 24 is fx = 0.625 and fz = 0.75 in the odd cell. Their sum is
    // above 1, so the upper triangle applies, h01 weighs 1 - 0.625 = 0.375, and 0.375 * 400 = 150
    // ft. The world is 8192 ft wide, which is why adding or taking that away leaves the answer as
    // it was.
    const Case cases[] = {
        {320 + 16, 640 + 16, 200.0},   // on the even diagonal: half way to 400 ft
        {320 + 8, 640 + 24, 100.0},    // fx < fz: h11 weighs fx
        {320 + 24, 640 + 8, 100.0},    // fx > fz: h11 weighs fz
        {352 + 8, 640 + 8, 100.0},     // odd cell, lower triangle
        {352 + 8, 640 + 20, 250.0},    // odd cell, lower triangle: h01 weighs fz
        {352 + 20, 640 + 24, 150.0},   // odd cell, upper triangle: h01 weighs 1 - fx
        {352 + 24, 640 + 24, 100.0},   // odd cell, upper triangle
        {352 + 16, 640 + 16, 200.0},   // on the odd diagonal
        {320 - 8192, 640 - 8192, 0.0}, // wrapped from negative feet
        {320 + 32 - 8192, 640 + 32, 400.0}, {320 + 16 + 8192, 640 + 8 - 8192, 100.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GetGroundHeightFeet(grid, c.x, c.z), c.feet, 1e-3) << c.x << "," << c.z;
}

// Mode 1: 32-ft triangles of the 16-bit heights, 14-bit fractions.
TEST(TerrainGridTest, SixteenBitSurfaceOnBothTrianglesAndWrapped)
{
    CTerrainGrid grid;
    MakeRandomMode1(grid, 11, 0, 0xFFFF);
    const int32_t* h = grid.GetHeights16();
    ASSERT_NE(h, nullptr);
    // Mode 1 has no 8-ft points, so sampling must go by the 32-ft triangles.
    EXPECT_EQ(grid.GetFineHeights(), nullptr);

    constexpr int32_t kWorld = kSide * kCell;
    for (auto [x, z] : InterestingPositions(kCell)) {
        const int64_t expected = ReferenceSample(h, kSide, x, z, 14);
        ASSERT_EQ(grid.SampleHeight(x, z), expected) << x << "," << z;
        ASSERT_EQ(grid.SampleHeight(x - kWorld, z + kWorld), expected) << x << "," << z;
        ASSERT_EQ(grid.SampleHeight(x - 2 * kWorld, z - kWorld), expected) << x << "," << z;
    }
    platform::CrtRand rand(3);
    for (int i = 0; i < 2000; ++i) {
        // Three worlds' worth of positions, so about two thirds of the samples need wrapping on an
        // axis.
        const int32_t x = RandomIn(rand, -kWorld, 2 * kWorld);
        const int32_t z = RandomIn(rand, -kWorld, 2 * kWorld);
        ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(h, kSide, x, z, 14)) << x << "," << z;
    }
    // Grid points exactly, the point after the last column is column 0.
    EXPECT_EQ(grid.SampleHeight(37 * kCell, 91 * kCell), h[91 * kSide + 37]);
    EXPECT_EQ(grid.SampleHeight(kWorld, 5 * kCell), h[5 * kSide]);
    EXPECT_EQ(grid.SampleHeight(-kCell, -kCell), h[255 * kSide + 255]);
    EXPECT_EQ(grid.GetHeight16(256, -1), h[255 * kSide]);
    // GetFineHeight counts in 8-ft points. A multiple of four is a 32-ft point and gives its
    // stored height; one in between, as in the next line, has to come from the triangle, just as
    // SampleHeight would give it.
    EXPECT_EQ(grid.GetFineHeight(4 * 37, 4 * 91), h[91 * kSide + 37]);
    EXPECT_EQ(grid.GetFineHeight(4 * 37 + 1, -3), grid.SampleHeight((4 * 37 + 1) * kFine, -3 * kFine));
}

// The other two ways to ask for the ground are SampleHeight in different units. GetGroundUnder
// takes half-feet plus 1/256 parts of one, so c.x * 256 + c.fx is the same position, and it splits
// the height into 2-ft steps (h >> 8) and the rest (h & 0xFF).
TEST(TerrainGridTest, GroundUnderObjectsAndInFeetFollowSampleHeight)
{
    CTerrainGrid grid;
    MakeRandomMode1(grid, 12, 0, 0xFFFF);
    struct Case
    {
        int32_t x, z, fx, fz;
    };
    const Case cases[] = {{0, 0, 0, 0},
                          {640, 1280, 128, 255},
                          {701, 1333, 17, 200},
                          {-5, -70, 255, 1},
                          {16383, 16383, 255, 255}};
    for (const Case& c : cases) {
        const int32_t h = grid.SampleHeight(c.x * 256 + c.fx, c.z * 256 + c.fz);
        int32_t y = -1, fraction = -1;
        grid.GetGroundUnder(c.x, c.z, c.fx, c.fz, y, fraction);
        EXPECT_EQ(y, h >> 8) << c.x << "," << c.z;
        EXPECT_EQ(fraction, h & 0xFF) << c.x << "," << c.z;
    }
    // Feet are rounded to the nearest 1/512 ft with floor, which matters below zero: -12.34 * 512
    // + 0.5 is about -6317.6 and must become -6318, where a cast alone would give -6317. 8191.999
    // lands on 4194303, the last unit before the wrap.
    const double feet[][2] = {
        {0.0, 0.0}, {333.3, 777.7}, {-12.34, 5000.0}, {8191.999, 0.0009}, {9000.5, -1.0}};
    for (const auto& f : feet) {
        const int32_t h =
            grid.SampleHeight(int32_t(std::floor(f[0] * 512 + 0.5)), int32_t(std::floor(f[1] * 512 + 0.5)));
        EXPECT_FLOAT_EQ(GetGroundHeightFeet(grid, f[0], f[1]), float(h / 128.0)) << f[0] << "," << f[1];
    }
}

// Heights near 0x100000 with 14-bit (mode 1) or 12-bit (mode 3) fractions
// give products far beyond 32 bits.
TEST(TerrainGridTest, TallHeightsDoNotOverflow)
{
    {
        // The limit goes up before the tall heights are written, since a new grid has 0xFFFF.
        CTerrainGrid grid;
        grid.SetMaxHeight(0x100000);
        EXPECT_EQ(grid.GetMaxHeight(), 0x100000);
        MakeRandomMode1(grid, 21, 0xF0000, 0x100000);
        int32_t* h = grid.GetHeights16();
        // The two ends of the diagonal of even cell (10, 20) become 0 and 0x100000. Its middle is
        // then 0x80000 whatever the other two corners hold, and 524288 / 128 = 4096 ft. The 0 is
        // also the lowest height, as the random ones start at 0xF0000.
        h[20 * kSide + 10] = 0;
        h[21 * kSide + 11] = 0x100000;
        platform::CrtRand rand(4);
        for (int i = 0; i < 2000; ++i) {
            const int32_t x = RandomIn(rand, 0, kSide * kCell - 1);
            const int32_t z = RandomIn(rand, 0, kSide * kCell - 1);
            ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(h, kSide, x, z, 14)) << x << "," << z;
        }
        for (auto [x, z] : InterestingPositions(kCell))
            ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(h, kSide, x, z, 14)) << x << "," << z;
        EXPECT_EQ(grid.SampleHeight(10 * kCell + 8192, 20 * kCell + 8192), 0x80000);
        EXPECT_FLOAT_EQ(GetGroundHeightFeet(grid, 10 * 32 + 16, 20 * 32 + 16), 4096.0f);
        EXPECT_EQ(grid.GetLowestHeight(), 0);
    }
    {
        CTerrainGrid grid;
        grid.SetMaxHeight(0x100000);
        MakeRandomMode3(grid, 22, 0xF0000, 0x100000);
        int32_t* fine = grid.GetFullMapHeights();
        // The same trick on the 8-ft grid, where square (40, 40) is even. Point (40, 40) is also
        // the 32-ft point (10, 10), so GetHeight16 must find the 0 there.
        fine[40 * kFineSide + 40] = 0;
        fine[41 * kFineSide + 41] = 0x100000;
        platform::CrtRand rand(6);
        for (int i = 0; i < 2000; ++i) {
            const int32_t x = RandomIn(rand, -kSide * kCell, kSide * kCell - 1);
            const int32_t z = RandomIn(rand, 0, kSide * kCell - 1);
            ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(fine, kFineSide, x, z, 12)) << x << "," << z;
        }
        for (auto [x, z] : InterestingPositions(kFine))
            ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(fine, kFineSide, x, z, 12)) << x << "," << z;
        EXPECT_EQ(grid.SampleHeight(40 * kFine + 2048, 40 * kFine + 2048), 0x80000);
        EXPECT_EQ(grid.GetHeight16(10, 10), 0);
        EXPECT_EQ(grid.GetLowestHeight(), 0);
    }
}

// The limit itself is held to 0..0x100000. Lowering it to 1000 or 0 leaves a stored 0xFFFF as it
// is, so the limit says nothing about the heights already in the grid.
TEST(TerrainGridTest, MaxHeightIsClampedAndChangesNoHeight)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    grid.GetHeights16()[5] = 0xFFFF;
    const int32_t settings[][2] = {
        {0x100000, 0x100000}, {0x200000, 0x100000}, {-5, 0}, {1000, 1000}, {0xFFFF, 0xFFFF}};
    for (const auto& s : settings) {
        grid.SetMaxHeight(s[0]);
        EXPECT_EQ(grid.GetMaxHeight(), s[1]) << s[0];
        EXPECT_EQ(grid.GetHeights16()[5], 0xFFFF);
    }
}

// Mode 3: the Full Map's 8-ft triangles, 12-bit fractions, parity of the 8-ft point.
TEST(TerrainGridTest, FullMapSurfaceOnBothTrianglesAndWrapped)
{
    // In this mode GetFineHeights hands out the Full Map itself, not a copy, and there is no
    // separate 32-ft array: the 32-ft points are read as each fourth point of the Full Map.
    CTerrainGrid grid;
    MakeRandomMode3(grid, 31, 0, 0xFFFF);
    const int32_t* fine = grid.GetFullMapHeights();
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(grid.GetFineHeights(), fine);
    EXPECT_EQ(grid.GetHeights16(), nullptr);

    constexpr int32_t kWorld = kSide * kCell;
    for (auto [x, z] : InterestingPositions(kFine)) {
        const int64_t expected = ReferenceSample(fine, kFineSide, x, z, 12);
        ASSERT_EQ(grid.SampleHeight(x, z), expected) << x << "," << z;
        ASSERT_EQ(grid.SampleHeight(x - kWorld, z + kWorld), expected) << x << "," << z;
    }
    // The last 8-ft column's neighbour is column 0, also across the world's corner.
    for (auto [x, z] : InterestingPositions(kCell)) {
        const int64_t expected = ReferenceSample(fine, kFineSide, x, z, 12);
        ASSERT_EQ(grid.SampleHeight(x, z), expected) << x << "," << z;
        ASSERT_EQ(grid.SampleHeight(x - kWorld, z - kWorld), expected) << x << "," << z;
    }
    // Half way between 8-ft column 1023 and column 0 on row 0, so the result is the mean of the
    // two, rounded with halves up by the + 1.
    EXPECT_EQ(grid.SampleHeight(kWorld - 2048, 0), (int64_t(fine[1023]) + fine[0] + 1) / 2);
    EXPECT_EQ(grid.GetFineHeight(-1, 1024), fine[1023]);
    EXPECT_EQ(grid.GetFineHeight(5, 7), fine[7 * kFineSide + 5]);
    // Cell indices are multiplied by four: (3, 2) is the 8-ft point (12, 8), and column -1 is cell
    // 255, thus 8-ft column 1020 and not 1023.
    EXPECT_EQ(grid.GetHeight16(3, 2), fine[8 * kFineSide + 12]);
    EXPECT_EQ(grid.GetHeight16(-1, 0), fine[1020]);

    std::vector<int32_t> half(kSide * kSide);
    grid.GetHalfHeights(half);
    for (int z = 0; z < kSide; z += 17)
        for (int x = 0; x < kSide; x += 13)
            ASSERT_EQ(half[z * kSide + x], fine[4 * z * kFineSide + 4 * x] / 2) << x << "," << z;
    EXPECT_EQ(grid.GetLowestHeight(), *std::min_element(fine, fine + kFineSide * kFineSide));
}

TEST(TerrainGridTest, HalfHeightsAndLowestInModesZeroAndOne)
{
    CTerrainGrid grid;
    grid.GetHeights8()[7] = 3;
    std::vector<int32_t> half(kSide * kSide);
    grid.GetHalfHeights(half);
    // Half heights are in 1/64 ft, so a byte, worth 256 in the 16-bit scale, counts for 128.
    EXPECT_EQ(half[7], 3 * 128);
    EXPECT_EQ(half[8], 100 * 128);
    EXPECT_EQ(grid.GetLowestHeight(), 3 * 256);

    MakeRandomMode1(grid, 41, 1000, 60000);
    const int32_t* h = grid.GetHeights16();
    grid.GetHalfHeights(half);
    for (int i = 0; i < kSide * kSide; i += 97)
        ASSERT_EQ(half[i], h[i] / 2) << i;
    EXPECT_EQ(grid.GetLowestHeight(), *std::min_element(h, h + kSide * kSide));
    // A byte written straight into the 8-bit grid counts once brought in step.
    grid.GetHeights8()[1234] = 2;
    EXPECT_EQ(grid.GetLowestHeight(), 512);
}

TEST(TerrainGridTest, BoundedSamplingAndRayPoints)
{
    CTerrainGrid grid;
    MakeRandomMode1(grid, 51, 0, 0xFFFF);
    const int32_t* h = grid.GetHeights16();
    const double world = double(kSide) * kCell;
    // The bounded calls treat the world as 0 up to but not including its width and give 0 outside,
    // where SampleHeight would wrap. Even -0.1, which would round to 0, counts as outside.
    EXPECT_EQ(grid.SampleHeightBounded(-0.1, 100.0), 0);
    EXPECT_EQ(grid.SampleHeightBounded(100.0, -1.0), 0);
    EXPECT_EQ(grid.SampleHeightBounded(world, 100.0), 0);
    EXPECT_EQ(grid.SampleHeightBounded(100.0, world + 5), 0);
    // Positions inside are rounded to nearest before sampling: 1000.4 to 1000 and 2000.5 up to
    // 2001. world - 0.6 rounds to the last unit and so still belongs to the last cell.
    EXPECT_EQ(grid.SampleHeightBounded(1000.4, 2000.5), grid.SampleHeight(1000, 2001));
    EXPECT_EQ(grid.SampleHeightBounded(world - 0.6, 0.0), grid.SampleHeight(kSide * kCell - 1, 0));
    EXPECT_EQ(grid.SampleHeightBounded(0.0, 0.0), h[0]);

    // Wrapped up to three cells outside the world, nothing further out.
    EXPECT_EQ(grid.GetHeight16Bounded(3, 4), h[4 * kSide + 3]);
    EXPECT_EQ(grid.GetHeight16Bounded(-3, 4), h[4 * kSide + 253]);
    EXPECT_EQ(grid.GetHeight16Bounded(4, -1), h[255 * kSide + 4]);
    EXPECT_EQ(grid.GetHeight16Bounded(kSide + 1, 2), h[2 * kSide + 1]);
    EXPECT_EQ(grid.GetHeight16Bounded(-10, 4), 0);
    EXPECT_EQ(grid.GetHeight16Bounded(4, kSide + 10), 0);

    int32_t x = -1, z = -1, height = -1;
    // The vector holds x, z and height in that order. At t = 2.5, x is 1000.4 + 40960, rounded to
    // 41960, and z is 2000.6 - 250 = 1750.6, rounded to 1751. At t = -1 the x is negative, which
    // counts as outside, and the height comes back as 0.
    const TerrainRayVector origin{1000.4, 2000.6, 90000.0};
    const TerrainRayVector direction{16384.0, -100.0, -1.0};
    EXPECT_EQ(grid.GetRayPoint(origin, direction, 0.0, x, z, height), grid.SampleHeight(1000, 2001));
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(z, 2001);
    EXPECT_EQ(height, grid.SampleHeight(1000, 2001));
    EXPECT_EQ(grid.GetRayPoint(origin, direction, 2.5, x, z, height), grid.SampleHeight(1000 + 40960, 1751));
    EXPECT_EQ(x, 41960);
    EXPECT_EQ(z, 1751);
    EXPECT_EQ(grid.GetRayPoint(origin, direction, -1.0, x, z, height), 0); // outside the world
    EXPECT_EQ(height, 0);
}

// Mode 2: the spline cache between the 32-ft points.
TEST(TerrainGridTest, SplineCacheFollowsTheSpline)
{
    // A flat field with one point raised by 1000 makes the spline's shape readable: whatever
    // stands above 25600 comes from that point alone.
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    int32_t* h = grid.GetHeights16();
    ASSERT_NE(h, nullptr);
    h[10 * kSide + 20] = 25600 + 1000;
    // The write went through the pointer, and the cache is rebuilt only for a change the grid
    // knows of.
    grid.MarkHeightsChanged();

    const int32_t* fine = grid.GetFineHeights();
    ASSERT_NE(fine, nullptr);
    // Asking again without a change hands back the same array, so the pointer may be held between
    // changes.
    EXPECT_EQ(grid.GetFineHeights(), fine);
    // The rise that is left at 1/4, 1/2 and 3/4 of the way to the next 32-ft point. The values
    // match 1 - 3u^2 + 2u^3 times 1000, that is 843.75, 500 and 156.25, and they have the same
    // size in all four directions.
    const int32_t falloff[] = {844, 500, 156};
    const int32_t px = 20 * kCell, pz = 10 * kCell;
    EXPECT_EQ(grid.SampleHeight(px, pz), 26600);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(grid.SampleHeight(px + k * kFine, pz), 25600 + falloff[k - 1]) << k;
        EXPECT_EQ(grid.SampleHeight(px - k * kFine, pz), 25600 + falloff[k - 1]) << k;
        EXPECT_EQ(grid.SampleHeight(px, pz + k * kFine), 25600 + falloff[k - 1]) << k;
        EXPECT_EQ(grid.SampleHeight(px, pz - k * kFine), 25600 + falloff[k - 1]) << k;
        EXPECT_EQ(grid.GetFineHeight(80 + k, 40), 25600 + falloff[k - 1]) << k;
    }
    EXPECT_EQ(grid.SampleHeight(px + 4 * kFine, pz), 25600);
    // Between 8-ft points: the 8-ft triangles of the cache.
    EXPECT_EQ(grid.SampleHeight(px + 2048, pz), 26522);
    for (auto [x, z] : InterestingPositions(kFine))
        ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(fine, kFineSide, x, z, 12)) << x << "," << z;
    // Shifted by 77 cells, so that the positions in the last columns run past the world's edge and
    // have to wrap on the cached grid too.
    for (auto [x, z] : InterestingPositions(kCell))
        ASSERT_EQ(grid.SampleHeight(x + 77 * kCell, z),
                  ReferenceSample(fine, kFineSide, x + 77 * kCell, z, 12));

    // A later change of the heights is seen by the next sample.
    h[10 * kSide + 20] = 25600;
    // The new spike sits in column 0, so its left flank lies in the last 8-ft columns of the
    // world, at the far end of the same row.
    h[200 * kSide + 0] = 25600 + 1000;
    grid.MarkHeightsChanged();
    EXPECT_EQ(grid.SampleHeight(px + kFine, pz), 25600);
    EXPECT_EQ(grid.SampleHeight(kFine, 200 * kCell), 25600 + 844);
    // Column 255's right neighbour is column 0, in the spline and in sampling.
    EXPECT_EQ(grid.SampleHeight(kSide * kCell - kFine, 200 * kCell), 25600 + 844);
    EXPECT_EQ(grid.SampleHeight(kSide * kCell - 3 * kFine, 200 * kCell), 25600 + 156);
    EXPECT_EQ(grid.SampleHeight(-kFine, 200 * kCell), 25600 + 844) << "negative position";
    EXPECT_EQ(grid.SampleHeight(-kFine, 200 * kCell - kSide * kCell), 25600 + 844) << "negative position";
    // Between 8-ft column 1023 at 26444 and column 0 at 26600; the mean, 26522, is 922 above the
    // ground.
    EXPECT_EQ(grid.SampleHeight(kSide * kCell - 2048, 200 * kCell), 25600 + 922);
}

TEST(TerrainGridTest, SplineCacheMatchesTheUpsamplerOnRandomHeights)
{
    struct Case
    {
        int step, base;
        int32_t lo, hi;
    };
    // Steps 128, 64 and 4 give shifts of 0, 1 and 5. The lower limits are 128 * base, and the
    // upper ones keep each sample within 16 bits: at step 64, (1280 + 2 * 0xFFFF - 1280) >> 1 is
    // exactly 0xFFFF.
    const Case cases[] = {{128, 0, 0, 0xFFFF}, {64, 10, 1280, 1280 + 2 * 0xFFFF}, {4, 100, 12800, 0x100000}};
    for (const Case& c : cases) {
        CTerrainGrid grid;
        grid.SetMaxHeight(0x100000);
        ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
        grid.SetHeightStepAndBase(c.step, c.base);
        FillRandom(grid.GetHeights16(), kSide * kSide, 61 + c.step, c.lo, c.hi);
        grid.MarkHeightsChanged();

        // Finds the shift that belongs to the step. The loop ends only for a step that is 128
        // halved some number of times, as the three cases are.
        int shift = 0;
        while ((128 >> shift) != c.step)
            ++shift;
        std::vector<uint16_t> in(kSide * kSide);
        std::vector<uint16_t> out(kFineSide * kFineSide);
        const int32_t* h = grid.GetHeights16();
        // The conversion the cache must use, done by hand: remove the base, shift down to a 16-bit
        // sample, run the upsampler, then shift up and add the base again. Bits below the shift
        // are lost, which is why the result is compared with this path and not with the heights
        // themselves.
        for (int i = 0; i < kSide * kSide; ++i)
            in[i] = uint16_t((h[i] - 128 * c.base) >> shift);
        SplineUpsample4x(in, out, kSide);

        const int32_t* fine = grid.GetFineHeights();
        ASSERT_NE(fine, nullptr) << c.step;
        for (int i = 0; i < kFineSide * kFineSide; ++i)
            ASSERT_EQ(fine[i], (int32_t(out[i]) << shift) + 128 * c.base) << "step " << c.step << " at " << i;

        // Tall spline heights sample without overflow too.
        platform::CrtRand rand(8);
        for (int i = 0; i < 500; ++i) {
            const int32_t x = RandomIn(rand, 0, kSide * kCell - 1);
            const int32_t z = RandomIn(rand, 0, kSide * kCell - 1);
            ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(fine, kFineSide, x, z, 12)) << x << "," << z;
        }
    }
}

TEST(TerrainGridTest, FailedSplineFallsBackToTrianglesAndIsNotRetried)
{
    struct Case
    {
        const char* name;
        int step, base;
        int32_t bad; // one height the spline cannot take
    };
    // At base 10 the floor is 1280, so 1279 gives a negative sample. At the top, 0x10000 with no
    // shift and 0x20000 >> 1 both give 0x10000, one more than a sample can hold. The random
    // heights of 12800..0xFFFF are valid in the four cases, so the one bad height is the sole
    // cause of failure.
    const Case cases[] = {
        {"below the base", 64, 10, 1279},
        {"far below the base", 128, 100, 0},
        {"sample above 0xFFFF", 128, 0, 0x10000},
        {"sample above 0xFFFF at step 64", 64, 0, 0x20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTerrainGrid grid;
        grid.SetMaxHeight(0x100000);
        MakeRandomMode1(grid, 71, 12800, 0xFFFF);
        int32_t* h = grid.GetHeights16();
        h[10 * kSide + 20] = c.bad;
        ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
        // Fetched again after the mode switch, since the pointer taken in mode 1 need not be the
        // array in use now.
        h = grid.GetHeights16();
        grid.SetHeightStepAndBase(c.step, c.base);

        // Failure is reported as null, and sampling must then answer from the 32-ft triangles as
        // mode 1 does.
        EXPECT_EQ(grid.GetFineHeights(), nullptr);
        platform::CrtRand rand(9);
        for (int i = 0; i < 300; ++i) {
            const int32_t x = RandomIn(rand, 0, kSide * kCell - 1);
            const int32_t z = RandomIn(rand, 0, kSide * kCell - 1);
            ASSERT_EQ(grid.SampleHeight(x, z), ReferenceSample(h, kSide, x, z, 14)) << x << "," << z;
        }
        // Three 8-ft steps from the bad point is a place where curve and triangle would give
        // different heights, so it shows which of the two is in use.
        ASSERT_EQ(grid.SampleHeight(20 * kCell + 3 * kFine, 10 * kCell),
                  ReferenceSample(h, kSide, 20 * kCell + 3 * kFine, 10 * kCell, 14));
        EXPECT_EQ(grid.GetFineHeight(80, 40), c.bad);
        std::vector<int32_t> lowest(kSide * kSide);
        LakeGround ground;
        // The buffer is large enough, so the refusal comes from the lack of spline heights.
        EXPECT_FALSE(grid.FillLakeGround(ground, lowest));

        // Mending the height without telling the grid does not bring a retry...
        h[10 * kSide + 20] = 12800 + 128 * c.base;
        EXPECT_EQ(grid.GetFineHeights(), nullptr);
        EXPECT_EQ(grid.SampleHeight(5 * kFine, 0), ReferenceSample(h, kSide, 5 * kFine, 0, 14));
        // ...a change of the heights does.
        grid.MarkHeightsChanged();
        EXPECT_NE(grid.GetFineHeights(), nullptr);
    }
}

TEST(TerrainGridTest, SplineRetriedAfterStepOrBaseChange)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    // One height of 1000 decides which bases work: the base times 128 must not exceed it. Base 10
    // needs 1280 and fails, base 7 needs 896 and works, base 8 needs 1024 and fails.
    grid.GetHeights16()[0] = 1000;
    const uint32_t before = grid.GetHeightsVersion();
    grid.SetHeightStepAndBase(64, 10);
    EXPECT_GT(grid.GetHeightsVersion(), before);
    EXPECT_EQ(grid.GetHeightStep(), 64);
    EXPECT_EQ(grid.GetHeightBase(), 10);
    EXPECT_EQ(grid.GetFineHeights(), nullptr);

    // The same step and base again is no change.
    const uint32_t failed = grid.GetHeightsVersion();
    grid.SetHeightStepAndBase(64, 10);
    EXPECT_EQ(grid.GetHeightsVersion(), failed);
    EXPECT_EQ(grid.GetFineHeights(), nullptr);

    grid.SetHeightStepAndBase(64, 7); // 1000 >= 896 now
    EXPECT_GT(grid.GetHeightsVersion(), failed);
    const int32_t* fine = grid.GetFineHeights();
    ASSERT_NE(fine, nullptr);
    // (1000 - 896) >> 1 = 52, and 52 * 2 + 896 = 1000: the height survives the round trip because
    // its distance from the base is even.
    EXPECT_EQ(fine[0], 1000);

    // A valid cache built for another step is not used after the step changes.
    grid.SetHeightStepAndBase(64, 8); // 1000 < 1024: fails
    EXPECT_EQ(grid.GetFineHeights(), nullptr);
    EXPECT_EQ(grid.SampleHeight(kFine, 0), ReferenceSample(grid.GetHeights16(), kSide, kFine, 0, 14));
}

TEST(TerrainGridTest, ChangeCallbackRunsOnlyInModeTwo)
{
    CTerrainGrid grid;
    int calls = 0;
    // The lambda holds references to locals of this test, so the grid must not call it after they
    // are gone.
    grid.SetChangeCallback([&] { ++calls; });
    uint32_t version = grid.GetHeightsVersion();
    grid.MarkHeightsChanged();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(grid.GetHeightsVersion(), version + 1);

    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    // Cleared after the switch, so calls made by SetMode itself do not count; the checks are about
    // MarkHeightsChanged.
    calls = 0;
    version = grid.GetHeightsVersion();
    grid.MarkHeightsChanged();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(grid.GetHeightsVersion(), version + 1);

    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    calls = 0;
    version = grid.GetHeightsVersion();
    grid.MarkHeightsChanged();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(grid.GetHeightsVersion(), version + 1);
    grid.SetHeightStepAndBase(64, 0);
    EXPECT_EQ(calls, 1) << "a change of step and base does not call back";

    // The owner brings the step and base up to date from inside the callback.
    grid.SetChangeCallback([&] {
        ++calls;
        grid.SetHeightStepAndBase(128, 0);
    });
    grid.MarkHeightsChanged();
    EXPECT_EQ(grid.GetHeightStep(), 128);
    EXPECT_NE(grid.GetFineHeights(), nullptr);
}

TEST(TerrainGridTest, BuildSplineHeightsConvertsWithStepAndBase)
{
    // The grid stays in mode 0 throughout: the build reads the caller's source and writes the
    // caller's destination, and takes just the step and base from the grid.
    CTerrainGrid grid;
    std::vector<int32_t> source(kSide * kSide);
    std::vector<int32_t> destination(kFineSide * kFineSide, -1);

    // A flat field comes back flat, through the samples and back.
    grid.SetHeightStepAndBase(64, 10);
    // An odd height at shift 1 loses its last bit: (25601 - 1280) >> 1 = 12160, and 12160 * 2 +
    // 1280 = 25600.
    std::fill(source.begin(), source.end(), 25601);
    ASSERT_TRUE(grid.BuildSplineHeights(source, destination));
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](int32_t v) { return v == 25600; }));

    // Each height sits on its own 32-ft point of a flat field, where the
    // spline hands the sample back unchanged: (h - 128 base) >> shift, then
    // (s << shift) + 128 base.
    struct Case
    {
        int step, base;
        std::vector<std::pair<int32_t, int32_t>> heights; // height, after the round trip
    };
    // Step 1 shifts by 7, so 25700 becomes 200 and comes back as 25600; step 2 shifts by 6 and
    // gives 401 * 64 = 25664. With step 32 and base 200, 25603 is 3 above the base and falls to
    // it, while 25604 is a full 4 above and survives.
    const Case cases[] = {
        {128, 0, {{25600, 25600}, {0xFFFF, 0xFFFF}, {0, 0}, {1, 1}}},
        {64, 10, {{25600, 25600}, {25601, 25600}, {1280, 1280}, {1281, 1280}, {1283, 1282}}},
        {64, 0, {{0x1FFFF, 0x1FFFE}, {3, 2}}},
        {1, 0, {{25700, 25600}, {127, 0}, {0x7FFFFF, 0x7FFF80}}},
        {2, 0, {{25700, 25664}, {63, 0}}},
        {3, 0, {{25700, 25600}}}, // any other step takes the coarsest shift
        {32, 200, {{25603, 25600}, {25604, 25604}}},
    };
    for (const Case& c : cases) {
        grid.SetHeightStepAndBase(c.step, c.base);
        // The flat field sits at the base, where the sample is 0 and no bit is lost. The heights
        // under test lie eight points apart on the diagonal, so one does not reach into the next,
        // and index i moves from 8i + 8 to 32i + 32 on the 8-ft grid.
        std::fill(source.begin(), source.end(), 128 * c.base);
        for (size_t i = 0; i < c.heights.size(); ++i)
            source[(8 * i + 8) * kSide + 8 * i + 8] = c.heights[i].first;
        ASSERT_TRUE(grid.BuildSplineHeights(source, destination)) << "step " << c.step << " base " << c.base;
        for (size_t i = 0; i < c.heights.size(); ++i)
            EXPECT_EQ(destination[(32 * i + 32) * kFineSide + 32 * i + 32], c.heights[i].second)
                << "step " << c.step << " base " << c.base << " height " << c.heights[i].first;
        EXPECT_EQ(destination[0], 128 * c.base);
    }

    // A sample outside 0..0xFFFF fails the build.
    const int32_t failing[][3] = {{128, 0, 0x10000}, {64, 10, 1279}, {64, 0, 0x20000},
                                  {32, 201, 25603},  {128, 1, 127},  {1, 0, 0x800000}};
    for (const auto& f : failing) {
        grid.SetHeightStepAndBase(f[0], f[1]);
        // The field is lifted to the base where that is above 25600. Base 201 needs 25728, and
        // without this the whole field would fail and not just the one height under test.
        std::fill(source.begin(), source.end(), std::max(128 * f[1], 25600));
        source[100 * kSide + 100] = f[2];
        EXPECT_FALSE(grid.BuildSplineHeights(source, destination))
            << "step " << f[0] << " base " << f[1] << " height " << f[2];
    }

    // A spike of 1,000 samples at step 64, base 10: twice the fall-off, lifted by the base.
    grid.SetHeightStepAndBase(64, 10);
    std::fill(source.begin(), source.end(), 1280);
    source[10 * kSide + 20] = 1280 + 2000;
    ASSERT_TRUE(grid.BuildSplineHeights(source, destination));
    // 2000 height units are 1000 samples at step 64, so the fall-off is 844, 500 and 156 samples,
    // doubled again on the way back. The spike at (20, 10) appears at 8-ft point (80, 40).
    const int32_t falloff[] = {1688, 1000, 312};
    EXPECT_EQ(destination[40 * kFineSide + 80], 3280);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(destination[40 * kFineSide + 80 + k], 1280 + falloff[k - 1]) << k;
        EXPECT_EQ(destination[(40 - k) * kFineSide + 80], 1280 + falloff[k - 1]) << k;
    }
    EXPECT_EQ(destination[44 * kFineSide + 84], 1280);
    EXPECT_EQ(destination[0], 1280);

    // One bad height anywhere fails the whole build.
    source[255 * kSide + 255] = 1000;
    EXPECT_FALSE(grid.BuildSplineHeights(source, destination));
}

// IntersectRay: positions in 1/512 ft, heights in 1/128 ft.
TEST(TerrainGridTest, RayNeverHitsInModeZero)
{
    // The 8-bit mode has no ray test: a ray straight down and a slanted one that would both reach
    // the flat ground at 25600 report no hit.
    CTerrainGrid grid;
    double t = -1;
    int cx = -1, cz = -1;
    EXPECT_FALSE(
        grid.IntersectRay({10.5 * kCell, 20.5 * kCell, 30000}, {0, 0, -1}, 0.0, 0, 0, 255, 255, t, cx, cz));
    EXPECT_FALSE(grid.IntersectRay({90.0 * kCell, 20.5 * kCell, 30000}, {kCell, 0, -1000}, 0.0, 0, 0, 255,
                                   255, t, cx, cz));
}

TEST(TerrainGridTest, VerticalRayHitsTheCellBelow)
{
    CTerrainGrid grid;
    // Heights stay below 40000, so a ray from 60000 starts above the ground in all cells.
    MakeRandomMode1(grid, 81, 20000, 40000);
    const int32_t* h = grid.GetHeights16();
    int visited = 0;
    for (auto [x, z] : InterestingPositions(kCell)) {
        const int cellX = x / kCell, cellZ = z / kCell;
        if (x % kCell == 0 || z % kCell == 0)
            continue; // on a cell edge either cell may report it
        ++visited;
        // The ray sinks one height unit per t, so t is the start height less the ground. The plane
        // is divided in floating point and not rounded, since the hit is expected to be closer
        // than a whole height unit.
        const double expected =
            60000.0 -
            double(PlaneTimesS(((x >> 14) ^ (z >> 14)) & 1, h[cellZ * kSide + cellX],
                               h[cellZ * kSide + ((cellX + 1) & 255)], h[((cellZ + 1) & 255) * kSide + cellX],
                               h[((cellZ + 1) & 255) * kSide + ((cellX + 1) & 255)], x & 0x3FFF, z & 0x3FFF,
                               kCell)) /
                kCell;
        double t = -1;
        int hitX = -1, hitZ = -1;
        ASSERT_TRUE(grid.IntersectRay({double(x), double(z), 60000.0}, {0, 0, -1}, 0.0, 0, 0, 255, 255, t,
                                      hitX, hitZ))
            << x << "," << z;
        EXPECT_NEAR(t, expected, 1e-5) << x << "," << z;
        EXPECT_EQ(hitX, cellX);
        EXPECT_EQ(hitZ, cellZ);

        // Only inside the rectangle: the one cell itself, not its neighbours.
        EXPECT_TRUE(grid.IntersectRay({double(x), double(z), 60000.0}, {0, 0, -1}, 0.0, cellX, cellZ, cellX,
                                      cellZ, t, hitX, hitZ));
        EXPECT_NEAR(t, expected, 1e-5);
        // In column 255 there is no cell further right, and cellX + 1 would leave the rectangle
        // empty for another reason.
        if (cellX < 255) {
            EXPECT_FALSE(grid.IntersectRay({double(x), double(z), 60000.0}, {0, 0, -1}, 0.0, cellX + 1, cellZ,
                                           255, cellZ, t, hitX, hitZ));
        }
        // Starting below the ground, going down or going up: no hit.
        EXPECT_FALSE(grid.IntersectRay({double(x), double(z), 60000.0}, {0, 0, -1}, expected + 1.0, 0, 0, 255,
                                       255, t, hitX, hitZ));
        EXPECT_FALSE(grid.IntersectRay({double(x), double(z), 60000.0}, {0, 0, 1}, 0.0, 0, 0, 255, 255, t,
                                       hitX, hitZ));
    }
    // Guards against the edge test above skipping everything. Three of the sixteen offsets lie on
    // an edge, so 13 * 6 = 78 positions remain.
    EXPECT_GT(visited, 20);
}

TEST(TerrainGridTest, RayRectangleMustNotBeEmpty)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    double t = -1;
    int cx = -1, cz = -1;
    // Stands above the middle of cell (10, 20) on flat ground, so the one-cell rectangle must give
    // a hit. The other rectangles have a last cell before the first, on x or on z, and count as
    // empty even though the ground is there.
    const TerrainRayVector origin{10.5 * kCell, 20.5 * kCell, 30000};
    EXPECT_TRUE(grid.IntersectRay(origin, {0, 0, -1}, 0.0, 10, 20, 10, 20, t, cx, cz));
    EXPECT_FALSE(grid.IntersectRay(origin, {0, 0, -1}, 0.0, 10, 20, 9, 20, t, cx, cz));
    EXPECT_FALSE(grid.IntersectRay(origin, {0, 0, -1}, 0.0, 10, 20, 10, 19, t, cx, cz));
    EXPECT_FALSE(grid.IntersectRay(origin, {0, 0, -1}, 0.0, 255, 0, 0, 255, t, cx, cz));
}

// A ray going +x at z = 101.5 cells, sinking 100 units a cell, towards a
// plateau whose points x, z in 100..103 are 51,200 on ground of 25,600.
TEST(TerrainGridTest, SlantedRayHitsRaisedGroundInEveryMode)
{
    // t counts cells along x, since the direction's x is one cell. z = 101.5 keeps the ray between
    // two plateau rows, so the slope it meets does not vary along z.
    const TerrainRayVector origin{90.0 * kCell, 101.5 * kCell, 40000};
    const TerrainRayVector direction{double(kCell), 0, -100};
    struct Case
    {
        TerrainMode mode;
        double t;
        double tolerance;
    };
    // Modes 1 and 3 meet the ramp 25,600 + 25,600 fx of cell 99; mode 2 meets
    // the spline between its 8-ft points 38,400 and 47,200.
    const Case cases[] = {
        {kTerrainFiner16, 9.0 + 13500.0 / 25700.0, 1e-6},
        {kTerrainFullMap, 9.0 + 13500.0 / 25700.0, 2e-4},
        {kTerrainSpline16, 9.5 + 0.25 * 650.0 / 8825.0, 2e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        CTerrainGrid grid;
        // The plateau is built on the 32-ft grid and then carried into the mode under test by
        // SetMode, so the switch itself must keep the ground's shape.
        ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
        int32_t* h = grid.GetHeights16();
        for (int z = 100; z <= 103; ++z)
            for (int x = 100; x <= 103; ++x)
                h[z * kSide + x] = 51200;
        grid.SyncBytesFromHeights();
        ASSERT_TRUE(grid.SetMode(c.mode));

        double t = -1;
        int cx = -1, cz = -1;
        ASSERT_TRUE(grid.IntersectRay(origin, direction, 0.0, 0, 0, 255, 255, t, cx, cz));
        EXPECT_NEAR(t, c.t, c.tolerance);
        EXPECT_EQ(cx, 99);
        EXPECT_EQ(cz, 101);
        // The hit lies on the ground that sampling reports.
        const double groundAtHit = grid.SampleHeightBounded(origin.x + t * direction.x, origin.z);
        EXPECT_NEAR(origin.h + t * direction.h, groundAtHit, 4.0);

        // Entering the rectangle later and starting the ray later change nothing.
        EXPECT_TRUE(grid.IntersectRay(origin, direction, 0.0, 95, 95, 110, 110, t, cx, cz));
        EXPECT_NEAR(t, c.t, c.tolerance);
        EXPECT_TRUE(grid.IntersectRay(origin, direction, 5.0, 0, 0, 255, 255, t, cx, cz));
        EXPECT_NEAR(t, c.t, c.tolerance);
        // A rectangle that ends before the plateau holds no hit.
        EXPECT_FALSE(grid.IntersectRay(origin, direction, 0.0, 0, 0, 98, 255, t, cx, cz));
    }
}

// A single 8-ft spike between 32-ft points: only the Full Map knows it, and
// the refinement on the 8-ft surface must stop the ray on it.
TEST(TerrainGridTest, FullMapRayStopsAtAnEightFootSpike)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    // 8-ft point 402 is 4 * 100 + 2, the middle of cell 100, and so no 32-ft point.
    grid.GetFullMapHeights()[402 * kFineSide + 402] = 60000; // 468.75 ft at (3216 ft, 3216 ft)
    grid.SyncBytesFromHeights();

    // From 436 ft at x = 3000 ft, 1 ft down per foot along x at z = 3216 ft.
    const TerrainRayVector origin{3000.0 * 512, 3216.0 * 512, 436.0 * 128};
    const TerrainRayVector direction{512, 0, -128};
    double t = -1;
    int cx = -1, cz = -1;
    ASSERT_TRUE(grid.IntersectRay(origin, direction, 0.0, 0, 0, 255, 255, t, cx, cz));
    // The rising face starts at x = 3208 ft, t = 208, where the ray is at 228 ft over ground at
    // 200 ft. The face climbs 268.75 ft in 8 ft, 33.59375 per foot, and the ray sinks 1, so the
    // gap of 28 ft closes at 34.59375 ft per foot.
    EXPECT_NEAR(t, 208.0 + 28.0 / 34.59375, 1e-3); // the spike's rising face
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(cz, 100);

    // The 32-ft points alone do not have the spike: the ray goes on to the flat ground.
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    ASSERT_TRUE(grid.IntersectRay(origin, direction, 0.0, 0, 0, 255, 255, t, cx, cz));
    EXPECT_NEAR(t, 236.0, 1e-6);
    EXPECT_EQ(cx, 101);
    EXPECT_EQ(cz, 100);
}

// A vertical ray down the middle of cell (10, 10) of a flat Full Map whose
// centre 8-ft point is changed: the coarse walk meets the 32-ft triangles at
// 25,600 and the refinement looks 64 ft up and down the ray from there.
TEST(TerrainGridTest, FullMapRefinementOfAVerticalRay)
{
    struct Case
    {
        const char* name;
        int32_t centre, originHeight;
        double t;
    };
    // 64 ft is 8192 height units, so the search around 25600 spans 17408 to 33792. A centre of
    // 60000 is still above its upper end, so the walk back must go on until the ray is clear of
    // the ground. A centre of 0 lies below its lower end, while 20000 is within reach and moves
    // the hit down to it.
    const Case cases[] = {
        {"stepping back to a spike more than 64 ft up", 60000, 65000, 5000.0},
        {"still below the ground at the start: the coarse hit stands", 60000, 59000, 59000.0 - 25600.0},
        {"no ground within 64 ft below: the coarse hit stands", 0, 65000, 65000.0 - 25600.0},
        {"a shallow dip within reach", 20000, 40000, 20000.0},
    };
    for (const Case& c : cases) {
        CTerrainGrid grid;
        ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
        grid.GetFullMapHeights()[42 * kFineSide + 42] = c.centre;
        double t = -1;
        int cx = -1, cz = -1;
        ASSERT_TRUE(grid.IntersectRay({42.0 * kFine, 42.0 * kFine, double(c.originHeight)}, {0, 0, -1}, 0.0,
                                      0, 0, 255, 255, t, cx, cz))
            << c.name;
        EXPECT_NEAR(t, c.t, 0.01) << c.name;
        EXPECT_EQ(cx, 10) << c.name;
        EXPECT_EQ(cz, 10) << c.name;
    }
}

TEST(TerrainGridTest, RayHitsLieOnTheSampledGround)
{
    for (TerrainMode mode : {kTerrainFiner16, kTerrainSpline16, kTerrainFullMap}) {
        SCOPED_TRACE(int(mode));
        CTerrainGrid grid;
        // Filled in mode 1 and then switched, so that the three modes start from the same 32-ft
        // heights.
        MakeRandomMode1(grid, 91, 20000, 30000);
        ASSERT_TRUE(grid.SetMode(mode));
        platform::CrtRand rand(10);
        int hits = 0;
        // The ray drops 2000 per t from 45000 and the ground lies at 20000 or above, so it is met
        // by about t = 12.5, at most some 12.5 cells away. Rays that leave the world before that
        // give no hit and are passed over.
        for (int i = 0; i < 40; ++i) {
            const TerrainRayVector origin{double(RandomIn(rand, 0, kSide * kCell - 1)),
                                          double(RandomIn(rand, 0, kSide * kCell - 1)), 45000.0};
            const TerrainRayVector direction{double(RandomIn(rand, -kCell, kCell)),
                                             double(RandomIn(rand, -kCell, kCell)), -2000.0};
            double t = -1;
            int cx = -1, cz = -1;
            if (!grid.IntersectRay(origin, direction, 0.0, 0, 0, 255, 255, t, cx, cz))
                continue;
            ++hits;
            const double x = origin.x + t * direction.x;
            const double z = origin.z + t * direction.z;
            const double ground = grid.SampleHeightBounded(x, z);
            // Both the position and the height are rounded by sampling, and on random ground the
            // slopes are steep, so the two may differ by a few units.
            EXPECT_NEAR(origin.h + t * direction.h, ground, 8.0) << i;
            EXPECT_EQ(cx, int(std::floor(x / kCell))) << i;
            EXPECT_EQ(cz, int(std::floor(z / kCell))) << i;
        }
        // Without this lower limit the test would pass if no ray hit at all.
        EXPECT_GT(hits, 25);
    }
}

TEST(TerrainGridTest, LakeGroundInModeZero)
{
    CTerrainGrid grid;
    LakeGround ground;
    // Some pointer that is not null, put in so that the call has something to clear. It is
    // compared but not read through.
    ground.lowest = reinterpret_cast<const int32_t*>(&ground);
    ground.heights = ground.lowest;
    ground.pointsPerCell = 9;
    ground.ceiling = 77;
    ground.log2Cells = 3;
    std::vector<int32_t> lowest(kSide * kSide, -1);
    // Mode 0 needs no buffer, as the lakes read the bytes directly, so it must succeed with an
    // empty span and leave a given buffer untouched.
    for (bool withBuffer : {false, true}) {
        ASSERT_TRUE(
            grid.FillLakeGround(ground, withBuffer ? std::span<int32_t>(lowest) : std::span<int32_t>()));
        EXPECT_EQ(ground.heights8, grid.GetHeights8());
        EXPECT_EQ(ground.lowest, nullptr);
        EXPECT_EQ(ground.levelTest, nullptr);
        EXPECT_EQ(ground.heights, nullptr);
        EXPECT_EQ(ground.pointsPerCell, 0);
        EXPECT_EQ(ground.pointHeight, nullptr);
        EXPECT_EQ(ground.ceiling, 0);
        EXPECT_EQ(ground.log2Cells, 8);
    }
    EXPECT_EQ(lowest[0], -1);
}

TEST(TerrainGridTest, LakeGroundInModeOne)
{
    CTerrainGrid grid;
    MakeRandomMode1(grid, 101, 0, 0xFFFF);
    const int32_t* h = grid.GetHeights16();
    LakeGround ground;
    // Beyond mode 0 the caller supplies room for one lowest height per cell. An empty span or one
    // entry too few is refused, not filled in part.
    EXPECT_FALSE(grid.FillLakeGround(ground, {}));
    std::vector<int32_t> tooShort(kSide * kSide - 1);
    EXPECT_FALSE(grid.FillLakeGround(ground, tooShort));

    std::vector<int32_t> lowest(kSide * kSide, -1);
    ground.ceiling = 5;
    ASSERT_TRUE(grid.FillLakeGround(ground, lowest));
    EXPECT_EQ(ground.heights8, nullptr);
    EXPECT_EQ(ground.lowest, lowest.data());
    // The callbacks are templates on the number of points along a side, so the right one must be
    // chosen for the grid's size; a wrong one would wrap at the wrong column.
    EXPECT_EQ(ground.levelTest, &CellTouchesLevel<256>);
    EXPECT_EQ(ground.heights, h);
    EXPECT_EQ(ground.pointsPerCell, 1);
    EXPECT_EQ(ground.pointHeight, &PointHalfHeight<256>);
    EXPECT_EQ(ground.log2Cells, 8);
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
            // A cell's lowest height is taken over its four corners, wrapped at the edge, and then
            // halved to match the half heights the callbacks compare.
            const int32_t low =
                std::min({h[z * kSide + x], h[z * kSide + ((x + 1) & 255)], h[((z + 1) & 255) * kSide + x],
                          h[((z + 1) & 255) * kSide + ((x + 1) & 255)]});
            ASSERT_EQ(lowest[z * kSide + x], low / 2) << x << "," << z;
        }
    // Callers may pass points outside the grid: 259 wraps to 3 and -1 to 255.
    EXPECT_EQ(ground.pointHeight(ground.heights, 259, -1), h[255 * kSide + 3] / 2);

    // 512 cells pick the 512 callbacks.
    CTerrainGrid large;
    ASSERT_TRUE(large.Resize(512));
    large.ClearHeights();
    // A world of 512 cells comes out in mode 1, not in the 8-bit mode, so no SetMode is needed
    // here.
    ASSERT_EQ(large.GetMode(), kTerrainFiner16);
    std::vector<int32_t> lowest512(512 * 512, -1);
    ASSERT_TRUE(large.FillLakeGround(ground, lowest512));
    EXPECT_EQ(ground.levelTest, &CellTouchesLevel<512>);
    EXPECT_EQ(ground.pointHeight, &PointHalfHeight<512>);
    EXPECT_EQ(ground.log2Cells, 9);
    EXPECT_EQ(lowest512[511 * 512 + 511], 12800);
}

TEST(TerrainGridTest, LakeGroundInFineModes)
{
    for (TerrainMode mode : {kTerrainSpline16, kTerrainFullMap}) {
        SCOPED_TRACE(int(mode));
        CTerrainGrid grid;
        MakeRandomMode1(grid, 111, 10000, 60000);
        ASSERT_TRUE(grid.SetMode(mode));
        const int32_t* fine = grid.GetFineHeights();
        ASSERT_NE(fine, nullptr);
        LakeGround ground;
        EXPECT_FALSE(grid.FillLakeGround(ground, {}));
        std::vector<int32_t> lowest(kSide * kSide, -1);
        ASSERT_TRUE(grid.FillLakeGround(ground, lowest));
        EXPECT_EQ(ground.heights8, nullptr);
        EXPECT_EQ(ground.lowest, lowest.data());
        // In both fine modes the template size is the count of 8-ft points, 1024, while log2Cells
        // and the cell keys still count 32-ft cells.
        EXPECT_EQ(ground.levelTest, &FineCellHasFlatTriangle<1024>);
        EXPECT_EQ(ground.heights, fine);
        EXPECT_EQ(ground.pointsPerCell, 4);
        EXPECT_EQ(ground.pointHeight, &PointHalfHeight<1024>);
        for (int z = 0; z < kSide; z += 7)
            for (int x = 0; x < kSide; x += 5) {
                int32_t low = INT32_MAX;
                // A cell owns 5 x 5 points, because the far edge is shared with its neighbours. A
                // lowest height over 4 x 4 would miss the last row and column.
                for (int k = 0; k <= 4; ++k)
                    for (int l = 0; l <= 4; ++l)
                        low = std::min(low, fine[((4 * z + k) & 1023) * kFineSide + ((4 * x + l) & 1023)]);
                ASSERT_EQ(lowest[z * kSide + x], low / 2) << x << "," << z;
            }
        // The last cell's 5 x 5 points reach over the edge to point 0.
        int32_t low = INT32_MAX;
        for (int k = 0; k <= 4; ++k)
            for (int l = 0; l <= 4; ++l)
                low = std::min(low, fine[((1020 + k) & 1023) * kFineSide + ((1020 + l) & 1023)]);
        EXPECT_EQ(lowest[255 * kSide + 255], low / 2);
        EXPECT_EQ(ground.pointHeight(ground.heights, -1, 1025), fine[1 * kFineSide + 1023] / 2);
    }
}

TEST(TerrainGridTest, CellTouchesLevelLooksAtTheFourCornersWrapped)
{
    std::vector<int32_t> h(kSide * kSide, 25600);
    // An odd height, so that the comparison has to be made on the halved value: 1001 / 2 = 500.
    h[0 * kSide + 255] = 1001; // halves to 500
    struct Case
    {
        int x, z;
        int32_t level;
        bool touches;
    };
    // Point (255, 0) is a corner of four cells, two of them in row 255 across the edge. The level
    // must be met exactly: 501 is not touched although the corners lie on both sides of it.
    const Case cases[] = {
        {255, 0, 500, true},  {254, 0, 500, true},   {255, 255, 500, true},    {254, 255, 500, true},
        {0, 0, 500, false},   {253, 0, 500, false},  {255, 1, 500, false},     {0, 0, 12800, true},
        {255, 0, 501, false}, {255, 0, 12800, true}, {100, 100, 12801, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellTouchesLevel<256>(h.data(), (uint32_t(c.z) << 8) | uint32_t(c.x), c.level), c.touches)
            << c.x << "," << c.z << " level " << c.level;
    EXPECT_EQ(PointHalfHeight<256>(h.data(), 255, 0), 500);
    EXPECT_EQ(PointHalfHeight<256>(h.data(), -1, 256), 500);

    std::vector<int32_t> h512(512 * 512, 25600);
    h512[511 * 512 + 511] = 300;
    EXPECT_TRUE(CellTouchesLevel<512>(h512.data(), (511u << 9) | 511u, 150));
    EXPECT_TRUE(CellTouchesLevel<512>(h512.data(), (510u << 9) | 510u, 150));
    EXPECT_TRUE(CellTouchesLevel<512>(h512.data(), 0u, 12800));
    EXPECT_FALSE(CellTouchesLevel<512>(h512.data(), 0u, 150));
    EXPECT_EQ(PointHalfHeight<512>(h512.data(), -1, -1), 150);
}

TEST(TerrainGridTest, FineCellNeedsThreeMarkedCornersOfOneSmallTriangle)
{
    // Marked points are given as (dx, dz) offsets inside cell (cx, cz)'s 5 x 5
    // points; every other point is far from the level.
    struct Case
    {
        const char* name;
        int cx, cz;
        std::vector<std::pair<int, int>> marked;
        bool flat;
    };
    // Small squares take their diagonal from the parity of dx + dz, since 4 * cx and 4 * cz are
    // even. In square (0, 0) the diagonal runs to (1, 1), so (0, 0), (1, 0), (0, 1) span no
    // triangle. In square (1, 0) it runs from (2, 0) to (1, 1), so (1, 0), (2, 0), (1, 1) do.
    const std::vector<Case> cases = {
        {"none", 10, 10, {}, false},
        {"one", 10, 10, {{2, 2}}, false},
        {"two neighbours", 10, 10, {{0, 0}, {1, 0}}, false},
        {"two on a diagonal", 10, 10, {{0, 0}, {1, 1}}, false},
        {"three in a row", 10, 10, {{0, 0}, {1, 0}, {2, 0}}, false},
        {"even square, against its diagonal", 10, 10, {{0, 0}, {1, 0}, {0, 1}}, false},
        {"even square, on its diagonal", 10, 10, {{0, 0}, {1, 0}, {1, 1}}, true},
        {"even square, other half", 10, 10, {{0, 0}, {0, 1}, {1, 1}}, true},
        {"odd square, on its diagonal", 10, 10, {{1, 0}, {2, 0}, {1, 1}}, true},
        {"odd square, against its diagonal", 10, 10, {{1, 0}, {2, 0}, {2, 1}}, false},
        {"odd square, upper half", 10, 10, {{2, 0}, {2, 1}, {1, 1}}, true},
        {"far corner", 10, 10, {{3, 3}, {4, 3}, {4, 4}}, true},
        {"scattered", 10, 10, {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {2, 2}}, false},
        {"wraps past the last column", 255, 0, {{3, 0}, {4, 0}, {3, 1}}, true},
        {"wraps past the last row", 0, 255, {{0, 3}, {1, 3}, {0, 4}}, true},
        {"wraps at the corner", 255, 255, {{3, 3}, {4, 3}, {4, 4}}, true},
        {"wraps, against the diagonal", 255, 255, {{3, 3}, {4, 3}, {3, 4}}, false},
    };
    // One buffer of about a million points serves all cases; it is filled afresh in the loop, so
    // marks do not carry over.
    std::vector<int32_t> grid(kFineSide * kFineSide);
    for (const Case& c : cases) {
        std::vector<int32_t>& fine = grid;
        std::fill(fine.begin(), fine.end(), 30000);
        for (auto [dx, dz] : c.marked)
            fine[((4 * c.cz + dz) & 1023) * kFineSide + ((4 * c.cx + dx) & 1023)] = 10001; // halves to 5000
        EXPECT_EQ(FineCellHasFlatTriangle<1024>(fine.data(), (uint32_t(c.cz) << 8) | uint32_t(c.cx), 5000),
                  c.flat)
            << c.name;
        // The same marks one cell further on are not in this cell.
        EXPECT_FALSE(FineCellHasFlatTriangle<1024>(fine.data(),
                                                   (uint32_t(c.cz) << 8) | uint32_t((c.cx + 2) & 255), 5000))
            << c.name;
    }

    // 2,048 points: cells of a 512 world.
    std::vector<int32_t> fine(2048 * 2048, 30000);
    // Column and row 4 * 511 + 4 = 2048 wrap to 0, so the three marks lie on opposite edges of the
    // world and still form one triangle of the last cell.
    for (auto [dx, dz] : {std::pair{3, 3}, std::pair{4, 3}, std::pair{4, 4}})
        fine[((4 * 511 + dz) & 2047) * 2048 + ((4 * 511 + dx) & 2047)] = 10000;
    EXPECT_TRUE(FineCellHasFlatTriangle<2048>(fine.data(), (511u << 9) | 511u, 5000));
    EXPECT_FALSE(FineCellHasFlatTriangle<2048>(fine.data(), (511u << 9) | 509u, 5000));
    EXPECT_EQ(PointHalfHeight<2048>(fine.data(), 2049, 2048), 15000);
    EXPECT_EQ(PointHalfHeight<2048>(fine.data(), 2048, -2048), 5000); // the marked point (0, 0)
    // The size in the template sets the row length used for the index, so the same memory can be
    // read as a grid of 1024; point (3, 0) is the fourth entry either way.
    EXPECT_EQ(PointHalfHeight<1024>(fine.data(), 3, 0), 15000);
}

namespace {

// A grid of the world size in the mode, its heights random between low and
// high, with the extremes a damaged file can hold at a few points.
CTerrainGrid RandomHeightsGrid(int cells, int mode, uint32_t seed, int32_t low, int32_t high)
{
    CTerrainGrid grid;
    // A new grid already has 256 cells. EXPECT is used here since ASSERT cannot stand in a
    // function that returns a value.
    if (cells != 256) {
        EXPECT_TRUE(grid.Resize(cells));
    }
    EXPECT_TRUE(grid.SetMode(mode));
    platform::CrtRand rand(seed);
    const std::size_t n = std::size_t(cells) * cells;
    int32_t* heights = mode == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
    const std::size_t count = mode == kTerrainFullMap ? n * 16 : n;
    if (heights) {
        // The width is worked out in 64 bits, because high - low can pass the int32_t range. From
        // INT32_MIN / 2 to INT32_MAX / 2 it is 2^31, which still fits in a uint32_t. The sum below
        // is unsigned for the same reason and wraps back to the right negative value.
        const uint32_t span = uint32_t(int64_t(high) - low) + 1;
        for (std::size_t i = 0; i < count; ++i)
            heights[i] =
                int32_t(uint32_t(low) + ((uint32_t(rand.Next()) << 15 | uint32_t(rand.Next())) % span));
        // Values to either side of where the byte changes: 127 and 128, 383 and 384, and 65407 and
        // 65408, where the rounded byte would pass 255. The two int32_t limits show up a rounding
        // that overflows when it adds its half.
        const int32_t extremes[] = {INT32_MIN, INT32_MAX, -129, -128,  -1,    127,
                                    128,       383,       384,  65407, 65408, 65535};
        // On 32-ft points (x = k, z = 3k), where the 8-bit heights come from.
        for (std::size_t k = 0; k < std::size(extremes); ++k)
            heights[mode == kTerrainFullMap ? (12 * k) * (4 * std::size_t(cells)) + 4 * k
                                            : 3 * k * cells + k] = extremes[k];
    }
    grid.SyncBytesFromHeights();
    return grid;
}

} // namespace

// The 8-bit heights derived from the finer ones are each 32-ft point's height
// rounded as RoundHeightToByte rounds it, in every finer mode and world size.
TEST(TerrainGridTest, DerivedBytesRoundEveryThirtyTwoFootPoint)
{
    for (int cells : {256, 512}) {
        for (int mode : {kTerrainFiner16, kTerrainSpline16, kTerrainFullMap}) {
            SCOPED_TRACE(std::to_string(cells) + " cells, mode " + std::to_string(mode));
            for (auto [low, high] : {std::pair{-1000, 70000}, std::pair{INT32_MIN / 2, INT32_MAX / 2}}) {
                // The grid is const, so the comparison uses what was derived during the fill and
                // cannot change it.
                const CTerrainGrid grid =
                    RandomHeightsGrid(cells, mode, uint32_t(cells + mode + low), low, high);
                // Mismatches are counted and checked once, so a fault gives one failure and not up
                // to 262,144.
                std::size_t wrong = 0;
                for (int z = 0; z < cells; ++z)
                    for (int x = 0; x < cells; ++x)
                        wrong += grid.GetHeights8()[std::size_t(z) * cells + x] !=
                                 RoundHeightToByte(grid.GetHeight16(x, z));
                EXPECT_EQ(wrong, 0u);
            }
        }
    }
}

// Many samples taken at once (row by row) are each the sample taken alone, at
// positions anywhere, in every mode and world size; a mode without fine
// points (or an empty request) samples one by one.
TEST(TerrainGridTest, ManySamplesAtOnceAreEachSampleAlone)
{
    for (int cells : {256, 512}) {
        for (int mode : {kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16, kTerrainFullMap}) {
            if (cells == 512 && mode == kTerrainTraditional8)
                continue;
            SCOPED_TRACE(std::to_string(cells) + " cells, mode " + std::to_string(mode));
            CTerrainGrid grid = RandomHeightsGrid(cells, mode, uint32_t(cells * 7 + mode), 0, 60000);
            platform::CrtRand rand(uint32_t(cells + mode));
            std::vector<int32_t> xs, zs;
            for (int i = 0; i < 3000; ++i) {
                // Spreads three draws over the whole 32 bits, sign included, so that positions far
                // outside the world and negative ones come up.
                const auto any = [&] {
                    return int32_t(uint32_t(rand.Next()) << 17 ^ uint32_t(rand.Next()) << 2 ^
                                   uint32_t(rand.Next()));
                };
                // The other positions are small multiples of one draw, so many fall into the same
                // rows, in mixed order. The batch call must still put each height at the index of
                // its own position.
                xs.push_back(i % 3 == 0 ? any() : rand.Next() * (cells / 64));
                zs.push_back(i % 5 == 0 ? any() : i % 7 == 0 ? -rand.Next() : rand.Next() * (cells / 64));
            }
            // Rows at the world's edges and the same row many times over.
            for (int32_t z : {0, 4095, 4096, cells * kCell - 1, cells * kCell, -1, INT32_MIN, INT32_MAX}) {
                xs.push_back(rand.Next());
                zs.push_back(z);
            }
            // Filled with -7, below the heights of 0..60000, so an entry that is left out is
            // found.
            std::vector<int32_t> batch(xs.size(), -7);
            grid.SampleHeights(xs, zs, batch);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < xs.size(); ++i)
                wrong += batch[i] != grid.SampleHeight(xs[i], zs[i]);
            EXPECT_EQ(wrong, 0u);
            grid.SampleHeights({}, {}, {});
        }
    }
}

TEST(TerrainGridTest, ASplineRebuildOnNewGroundEqualsAFreshBuild)
{
    // Hills, then other hills through the same grid (whose build keeps its
    // scratch), against a grid that only ever saw the second.
    auto hills = [](int seed) {
        std::vector<int32_t> h(kSide * kSide);
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                h[size_t(z) * kSide + size_t(x)] = 25600 + ((x * 37 + z * 53 + seed * 11) % 400) * 16 +
                                                   ((x * z + seed) % 7) * 64;
        return h;
    };
    CTerrainGrid reused, fresh;
    // The two results start with different fillers, so points that neither build writes would not
    // compare equal by chance.
    std::vector<int32_t> first(kFineSide * kFineSide), second(kFineSide * kFineSide, -1),
        expected(kFineSide * kFineSide, -2);
    ASSERT_TRUE(reused.BuildSplineHeights(hills(1), first));
    ASSERT_TRUE(reused.BuildSplineHeights(hills(2), second));
    ASSERT_TRUE(fresh.BuildSplineHeights(hills(2), expected));
    // Makes sure the two grounds differ; otherwise data left over from the first build could pass
    // for the second.
    EXPECT_NE(first, second);
    EXPECT_EQ(second, expected);

    // Through the cache: new ground in the spline mode, then back from the
    // full map (which drops the cache and its scratch).
    ASSERT_TRUE(reused.SetMode(kTerrainSpline16));
    for (int seed : {3, 4}) {
        const std::vector<int32_t> h = hills(seed);
        std::copy(h.begin(), h.end(), reused.GetHeights16());
        reused.MarkHeightsChanged();
        ASSERT_NE(reused.GetFineHeights(), nullptr);
        // A direct build on the other grid is the reference for the cache. Both grids have the
        // default step and base, so the results must agree to the unit.
        ASSERT_TRUE(fresh.BuildSplineHeights(h, expected));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reused.GetFineHeights())) << seed;
    }
    ASSERT_TRUE(reused.SetMode(kTerrainFullMap));
    ASSERT_TRUE(reused.SetMode(kTerrainSpline16));
    const std::vector<int32_t> h = hills(5);
    // The pointer is asked for again, as the height arrays were exchanged by the two mode
    // switches.
    std::copy(h.begin(), h.end(), reused.GetHeights16());
    reused.MarkHeightsChanged();
    ASSERT_NE(reused.GetFineHeights(), nullptr);
    ASSERT_TRUE(fresh.BuildSplineHeights(h, expected));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reused.GetFineHeights()));
}

TEST(TerrainGridTest, ClearedCellRecordsHoldTheShadeThenZeros)
{
    // Any number of whole records, written over bytes that held something else.
    for (std::size_t records : {0, 1, 2, 3, 5, 8, 1000, 65536, 262144}) {
        SCOPED_TRACE(records);
        // Three bytes more than the records need, outside the span that is passed. They must keep
        // 0x5A, which shows a fill that works in larger blocks and writes past the end.
        std::vector<uint8_t> bytes(records * CTerrainGrid::kCellRecordSize + 3, 0x5A);
        CTerrainGrid::ClearCellRecords({bytes.data(), records * CTerrainGrid::kCellRecordSize});
        for (std::size_t i = 0; i < records * CTerrainGrid::kCellRecordSize; ++i)
            ASSERT_EQ(bytes[i], i % CTerrainGrid::kCellRecordSize == 0 ? CTerrainGrid::kDefaultShade : 0)
                << i;
        for (std::size_t i = records * CTerrainGrid::kCellRecordSize; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], 0x5A) << i;
    }
}

TEST(TerrainGridTest, AResetKeepsTheHeightsMemoryButNoneOfItsHeights)
{
    // A grid with varied heights in a 16-bit mode or the Full Map, reset, then
    // switched to each of those modes: the new array takes the old one's
    // memory and holds exactly what a new grid switched the same way holds.
    for (TerrainMode before : {kTerrainFiner16, kTerrainFullMap}) {
        for (TerrainMode after : {kTerrainFiner16, kTerrainSpline16, kTerrainFullMap}) {
            SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(after));
            CTerrainGrid grid;
            ASSERT_TRUE(grid.SetMode(before));
            const bool fine = before == kTerrainFullMap;
            int32_t* heights = fine ? grid.GetFullMapHeights() : grid.GetHeights16();
            const std::size_t count = std::size_t(kSide) * kSide * (fine ? 16 : 1);
            // A seed of its own for each pair of modes. The values reach 0xFFFE and are varied, so
            // leftovers in the kept memory would stand out against the flat ground of a new grid.
            platform::CrtRand rand(before * 10 + after);
            for (std::size_t i = 0; i < count; ++i)
                heights[i] = rand.Next() % 0xFFFF;
            grid.SyncBytesFromHeights();

            grid.Reset();
            // After the reset neither array is handed out, although the memory is kept.
            EXPECT_EQ(grid.GetHeights16(), nullptr);
            EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
            ASSERT_TRUE(grid.SetMode(after));
            // Built the same way without a past, so equal contents show that nothing of the old
            // heights comes through.
            CTerrainGrid fresh;
            ASSERT_TRUE(fresh.SetMode(after));
            const bool fineAfter = after == kTerrainFullMap;
            const int32_t* got = fineAfter ? grid.GetFullMapHeights() : grid.GetHeights16();
            const int32_t* want = fineAfter ? fresh.GetFullMapHeights() : fresh.GetHeights16();
            const std::size_t countAfter = std::size_t(kSide) * kSide * (fineAfter ? 16 : 1);
            ASSERT_NE(got, nullptr);
            EXPECT_TRUE(std::equal(got, got + countAfter, want));
            EXPECT_TRUE(std::equal(grid.GetHeights8(), grid.GetHeights8() + kSide * kSide, fresh.GetHeights8()));
            // The memory can serve again only if it is large enough: 65,536 heights cannot hold
            // the Full Map's 1,048,576, so that one pair is left out. The old pointer is compared
            // as an address and not read.
            if (countAfter <= count) {
                EXPECT_EQ(got, heights) << "the kept memory serves the new array";
            }
        }
    }
}
