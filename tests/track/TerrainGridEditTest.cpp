/*
 * Checks editing of a terrain height grid against answers worked out separately: mode conversions,
 * height adjustment, brushes and patches, import, flattening, enlarging, resetting and edits of a
 * window. The helpers make repeatable random heights, compute the expected 8-ft surface from the
 * 32-ft triangles, and take snapshots of the grid's arrays. A typical test writes through the raw
 * array pointers, tells the grid with a sync or mark call, runs a command, then compares arrays,
 * mode and version counter. That notification matters because the grid cannot see writes made
 * through its pointers.
 */
#include "platform/CrtRand.h"
#include "track/TerrainGrid.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCell = 16384; // sampling units (1/512 ft) per 32-ft cell
constexpr int kSide = 256;
// The Full Map and the spline surface hold four points per cell in both directions, so this is
// 1,024 points a side and 1,048,576 in all.
constexpr int kFineSide = 4 * kSide;
constexpr int kPoints = kSide * kSide;
constexpr int kFinePoints = kFineSide * kFineSide;

// C++ division cuts towards zero, which would round negative values up. When there is a remainder
// and the signs differ, the quotient is one too high and is lowered: -5 / 8 gives 0, and the
// result is -1.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The 8-ft point (l, k) of a cell on the plane of its triangle, rounded to
// nearest with halves up; written as a corner plus two edge slopes.
int32_t FinePointOnTriangles(int parity, int64_t h00, int64_t h10, int64_t h01, int64_t h11, int64_t l,
                             int64_t k)
{
    // Holds four times the height, so the slopes across the four steps of a cell stay whole
    // numbers until the one rounding at the end.
    int64_t n;
    // Parity picks the diagonal that splits the cell. At 0 it runs from h00 to h11 and l < k
    // selects the half with h01; at 1 it runs from h10 to h01 and l + k > 4 selects the half with
    // h11. On the diagonal both formulas agree, so it does not matter which half takes it.
    if (parity == 0)
        n = l < k ? h00 * 4 + (h11 - h01) * l + (h01 - h00) * k : h00 * 4 + (h10 - h00) * l + (h11 - h10) * k;
    else
        n = l + k > 4 ? h11 * 4 + (h11 - h01) * (l - 4) + (h11 - h10) * (k - 4)
                      : h00 * 4 + (h10 - h00) * l + (h01 - h00) * k;
    // This is n / 4 + 1/2, rounded down. With parity 0, h00 = 0, h10 = 2, l = 1 and k = 0, n is 2
    // (a height of 0.5) and the result is FloorDiv(8, 8) = 1.
    return int32_t(FloorDiv(2 * n + 4, 8));
}

// Builds the expected 8-ft surface without using the grid's own conversion, so that the two can be
// compared. Side must be a power of two, as the neighbours are found with a mask. The result has 4
// x side points per row, and cell (x, z) fills the 4 x 4 block that starts at column 4x and row
// 4z.
std::vector<int32_t> ReferenceFine(const std::vector<int32_t>& grid32, int side)
{
    std::vector<int32_t> fine(size_t(16) * side * side);
    // The neighbours past the last column and row are column and row 0, because the world wraps:
    // with side 256, (255 + 1) & 255 is 0.
    const int mask = side - 1;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            const int32_t h00 = grid32[z * side + x];
            const int32_t h10 = grid32[z * side + ((x + 1) & mask)];
            const int32_t h01 = grid32[((z + 1) & mask) * side + x];
            const int32_t h11 = grid32[((z + 1) & mask) * side + ((x + 1) & mask)];
            // Steps 0 to 3 are enough: step 4 is the first point of the next cell, which writes it
            // itself. At l = k = 0 the formula gives h00 unchanged, so the 32-ft points survive
            // exactly.
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l)
                    fine[size_t(4 * z + k) * 4 * side + 4 * x + l] =
                        FinePointOnTriangles((x + z) & 1, h00, h10, h01, h11, l, k);
        }
    return fine;
}

// Both bounds can come up, hence the + 1 in the divisor. Two draws are joined, one of them shifted
// up 15 bits, because ranges such as 0 to 0xFFFF need more than 15 bits.
int32_t RandomIn(platform::CrtRand& rand, int32_t lo, int32_t hi)
{
    const uint32_t r = (uint32_t(rand.Next()) << 15) | uint32_t(rand.Next());
    return lo + int32_t(r % uint32_t(hi - lo + 1));
}

// The same seed gives the same heights on each run, so a failing point can be looked at again. The
// tests pass differing seeds where two sets of heights must not match by chance.
std::vector<int32_t> RandomHeights(size_t count, uint32_t seed, int32_t lo, int32_t hi)
{
    platform::CrtRand rand(seed);
    std::vector<int32_t> values(count);
    for (auto& v : values)
        v = RandomIn(rand, lo, hi);
    return values;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    platform::CrtRand rand(seed);
    std::vector<uint8_t> values(count);
    for (auto& v : values)
        v = uint8_t(rand.Next() & 0xFF);
    return values;
}

// Takes a snapshot, so that later edits of the grid do not change what a test compares with. A
// mode without a 16-bit array gives an empty vector instead of reading through null.
std::vector<int32_t> Heights16(const CTerrainGrid& grid)
{
    const int32_t* h = grid.GetHeights16();
    return h ? std::vector<int32_t>(h, h + grid.GetCells() * grid.GetCells()) : std::vector<int32_t>();
}

// Like Heights16, but for the 16 points per cell of the Full Map; empty in the modes that have
// none. In spline mode the smoothed surface is not returned here, as that one comes from
// GetFineHeights.
std::vector<int32_t> FullMap(const CTerrainGrid& grid)
{
    const int32_t* h = grid.GetFullMapHeights();
    const size_t n = size_t(16) * grid.GetCells() * grid.GetCells();
    return h ? std::vector<int32_t>(h, h + n) : std::vector<int32_t>();
}

// The 8-bit grid is there in each of the four modes, so no null case is needed here.
std::vector<uint8_t> Bytes(const CTerrainGrid& grid)
{
    return std::vector<uint8_t>(grid.GetHeights8(), grid.GetHeights8() + grid.GetCells() * grid.GetCells());
}

// A 256 grid in mode 1 holding the given heights, its 8-bit grid derived.
void SetHeights16(CTerrainGrid& grid, const std::vector<int32_t>& heights)
{
    // A failed ASSERT leaves this helper only, and the calling test goes on. The mode has to be
    // set first, since a mode 0 grid has no 16-bit array to copy into.
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    // The copy writes as many values as it is given, so heights must hold exactly 256 x 256 of
    // them. The call after it rebuilds the 8-bit grid; otherwise the bytes would still describe
    // the old terrain.
    std::copy(heights.begin(), heights.end(), grid.GetHeights16());
    grid.SyncBytesFromHeights();
}

// Checks the rule that holds between edits: a cell's byte is its 16-bit height rounded to steps of
// 256. GetHeight16 also answers in Full Map mode, where it reads the point at (4x, 4z), so this
// works in all modes. The first mismatch ends the check, which keeps the log short.
void ExpectBytesDerived(const CTerrainGrid& grid)
{
    const int n = grid.GetCells();
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            ASSERT_EQ(grid.GetHeights8()[z * n + x], RoundHeightToByte(grid.GetHeight16(x, z)))
                << x << "," << z;
}

// Whether two grids hold the same heights in every array (compared where
// they lie: the Full Map of a 512-cell world is 16 MB).
bool SameHeights(const CTerrainGrid& a, const CTerrainGrid& b)
{
    const std::size_t n = std::size_t(a.GetCells()) * a.GetCells();
    // Two missing arrays count as equal and one missing array as a difference. The null test comes
    // before std::equal, so null is never read.
    auto same = [](const auto* x, const auto* y, std::size_t count) {
        return (x == nullptr) == (y == nullptr) && (x == nullptr || std::equal(x, x + count, y));
    };
    // The side is compared first. The count n comes from grid a alone, and the short-circuit keeps
    // the later comparisons from running past the arrays of a smaller grid b.
    return a.GetCells() == b.GetCells() && a.GetMode() == b.GetMode() &&
           same(a.GetHeights16(), b.GetHeights16(), n) &&
           same(a.GetFullMapHeights(), b.GetFullMapHeights(), 16 * n) &&
           same(a.GetHeights8(), b.GetHeights8(), n);
}

} // namespace

// Mode conversions.

TEST(TerrainGridEditTest, EightBitConvertsExactlyAndBack)
{
    // From 8 to 16 bits nothing is rounded, so a byte must come back unchanged: 37 becomes 9,472
    // and returns as 37. Both 32-ft modes store the same numbers and differ in the surface drawn
    // through them.
    for (TerrainMode target : {kTerrainFiner16, kTerrainSpline16}) {
        SCOPED_TRACE(int(target));
        CTerrainGrid grid;
        const std::vector<uint8_t> bytes = RandomBytes(kPoints, 1);
        std::copy(bytes.begin(), bytes.end(), grid.GetHeights8());
        // The version tells users of the heights that something changed. The tests ask for growth,
        // not for a fixed step, as one command may raise it more than once.
        const uint32_t version = grid.GetHeightsVersion();

        ASSERT_TRUE(grid.SetMode(target));
        EXPECT_EQ(grid.GetMode(), target);
        EXPECT_GT(grid.GetHeightsVersion(), version);
        EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
        ASSERT_NE(grid.GetHeights16(), nullptr);
        for (int i = 0; i < kPoints; ++i)
            ASSERT_EQ(grid.GetHeights16()[i], bytes[i] * 256) << i;
        EXPECT_EQ(Bytes(grid), bytes);

        const uint32_t converted = grid.GetHeightsVersion();
        ASSERT_TRUE(grid.SetMode(kTerrainTraditional8));
        EXPECT_GT(grid.GetHeightsVersion(), converted);
        EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
        // Back in mode 0 both the 16-bit array and any finer surface must be gone; a leftover
        // would be taken for valid heights by code that tests the pointers.
        EXPECT_EQ(grid.GetHeights16(), nullptr);
        EXPECT_EQ(grid.GetFineHeights(), nullptr);
        EXPECT_EQ(Bytes(grid), bytes);
    }
    // The all-100 terrain of a new track.
    CTerrainGrid grid;
    // A new grid starts with 100 in each byte, and 100 x 256 = 25,600.
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    EXPECT_TRUE(std::all_of(grid.GetHeights16(), grid.GetHeights16() + kPoints,
                            [](int32_t v) { return v == 25600; }));
    ASSERT_TRUE(grid.SetMode(kTerrainTraditional8));
    EXPECT_TRUE(
        std::all_of(grid.GetHeights8(), grid.GetHeights8() + kPoints, [](uint8_t v) { return v == 100; }));
}

TEST(TerrainGridEditTest, ToEightBitRoundsToTwoFootSteps)
{
    // Pairs of 16-bit height and expected byte, chosen around the halves: 25,727 is 100.496 steps
    // and goes down, 25,728 is exactly 100.5 and goes up. 0xFFFF is 255.996 steps and would round
    // to 256, which a byte cannot hold, so it stays at 255.
    const int32_t table[][2] = {{25727, 100}, {25728, 101}, {0, 0},        {127, 0},
                                {128, 1},     {383, 1},     {0xFFFF, 255}, {25600, 100}};
    for (TerrainMode from : {kTerrainFiner16, kTerrainSpline16, kTerrainFullMap}) {
        SCOPED_TRACE(int(from));
        CTerrainGrid grid;
        ASSERT_TRUE(grid.SetMode(from));
        for (int i = 0; i < int(std::size(table)); ++i) {
            // In the Full Map, cell (i, 7) lies at column 4i and row 28. The two neighbours get
            // other values, so reading or averaging the wrong points would give a wrong byte.
            if (from == kTerrainFullMap) {
                int32_t* fine = grid.GetFullMapHeights();
                fine[(4 * 7) * kFineSide + 4 * i] = table[i][0];
                fine[(4 * 7) * kFineSide + 4 * i + 1] = 0;      // not a 32-ft point
                fine[(4 * 7 + 1) * kFineSide + 4 * i] = 0xFFFF; // nor this
            } else {
                grid.GetHeights16()[7 * kSide + i] = table[i][0];
            }
        }
        // The heights were written through a pointer, which the grid cannot notice. Without this
        // call the bytes would still be those of the old terrain when the conversion starts.
        grid.MarkHeightsChanged();
        ASSERT_TRUE(grid.SetMode(kTerrainTraditional8));
        for (int i = 0; i < int(std::size(table)); ++i)
            EXPECT_EQ(grid.GetHeights8()[7 * kSide + i], table[i][1]) << table[i][0];
        EXPECT_EQ(grid.GetHeights16(), nullptr);
        EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
    }
}

TEST(TerrainGridEditTest, OneAndTwoKeepTheirHeights)
{
    CTerrainGrid grid;
    const std::vector<int32_t> heights = RandomHeights(kPoints, 2, 0, 0xFFFF);
    SetHeights16(grid, heights);
    // The order covers the step from mode 1 to 2, back, and to 2 again. Heights are compared in
    // full 16 bits, so a conversion that went through the bytes would lose the low 8 bits and
    // fail.
    for (TerrainMode target : {kTerrainSpline16, kTerrainFiner16, kTerrainSpline16}) {
        const uint32_t version = grid.GetHeightsVersion();
        ASSERT_TRUE(grid.SetMode(target));
        EXPECT_EQ(grid.GetMode(), target);
        EXPECT_GT(grid.GetHeightsVersion(), version);
        EXPECT_EQ(Heights16(grid), heights);
        ExpectBytesDerived(grid);
    }
}

TEST(TerrainGridEditTest, ToFullMapFromThe32FootTriangles)
{
    // From mode 0: the triangles of the 8-bit grid x 256.
    {
        CTerrainGrid grid;
        const std::vector<uint8_t> bytes = RandomBytes(kPoints, 3);
        std::copy(bytes.begin(), bytes.end(), grid.GetHeights8());
        // The bytes are widened to 32 bits before they are multiplied, since 255 x 256 = 65,280
        // does not fit in a byte.
        std::vector<int32_t> grid32(bytes.begin(), bytes.end());
        for (auto& v : grid32)
            v *= 256;
        ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
        EXPECT_EQ(grid.GetHeights16(), nullptr);
        EXPECT_EQ(FullMap(grid), ReferenceFine(grid32, kSide));
        EXPECT_EQ(Bytes(grid), bytes);
    }
    // From mode 1: the triangles of the 16-bit heights.
    {
        CTerrainGrid grid;
        const std::vector<int32_t> heights = RandomHeights(kPoints, 4, 0, 0xFFFF);
        SetHeights16(grid, heights);
        const uint32_t version = grid.GetHeightsVersion();
        ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
        EXPECT_GT(grid.GetHeightsVersion(), version);
        EXPECT_EQ(grid.GetHeights16(), nullptr);
        // In mode 3 there is no separate surface: the fine heights are the Full Map array itself,
        // so an edit of one is an edit of the other.
        EXPECT_EQ(grid.GetFineHeights(), grid.GetFullMapHeights());
        EXPECT_EQ(FullMap(grid), ReferenceFine(heights, kSide));
        ExpectBytesDerived(grid);
    }
}

// Going to 8 ft and back must return the 32-ft heights untouched, whatever happened to the points
// between them in the meantime.
TEST(TerrainGridEditTest, FullMapBackTo32FeetKeepsEveryFourthPoint)
{
    CTerrainGrid grid;
    const std::vector<int32_t> heights = RandomHeights(kPoints, 5, 0, 0xFFFF);
    SetHeights16(grid, heights);
    for (TerrainMode back : {kTerrainFiner16, kTerrainSpline16}) {
        SCOPED_TRACE(int(back));
        ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
        // Points between the 32-ft points are lost on the way back.
        int32_t* fine = grid.GetFullMapHeights();
        // A step of 5 visits all four column offsets within a cell. As the row length of 1,024 is
        // a multiple of 4, i % 4 is also the column's offset. A point is spared when both its
        // column and its row are multiples of 4, because that is a 32-ft point that has to
        // survive.
        for (int i = 1; i < kFinePoints; i += 5)
            if (i % 4 != 0 || (i / kFineSide) % 4 != 0)
                fine[i] = 7;
        const uint32_t version = grid.GetHeightsVersion();
        ASSERT_TRUE(grid.SetMode(back));
        EXPECT_GT(grid.GetHeightsVersion(), version);
        EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
        EXPECT_EQ(Heights16(grid), heights);
        ExpectBytesDerived(grid);
        // Puts the grid back in mode 1, so that the next pass starts from the same heights in the
        // same mode.
        ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    }
}

TEST(TerrainGridEditTest, SplineToFullMapKeepsTheSmoothedSurface)
{
    CTerrainGrid grid;
    SetHeights16(grid, RandomHeights(kPoints, 6, 10000, 50000));
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    // A peak above the random range makes the smoothed surface differ clearly from the flat
    // triangles, so keeping the wrong one would show.
    grid.GetHeights16()[10 * kSide + 20] = 60000;
    grid.MarkHeightsChanged();
    // In mode 2 this returns the spline surface, built from the heights just marked as changed. It
    // is copied below because the conversion replaces the grid's arrays, after which the pointer
    // must not be used.
    const int32_t* cache = grid.GetFineHeights();
    ASSERT_NE(cache, nullptr);
    const std::vector<int32_t> spline(cache, cache + kFinePoints);

    int calls = 0;
    // Counts how often the grid tells its owner of a change. The owner must get the chance to set
    // the height step and base before the spline is built, as they decide the result.
    grid.SetChangeCallback([&] { ++calls; });
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    EXPECT_GE(calls, 1) << "the owner sets the step and base before the build";
    EXPECT_EQ(grid.GetHeights16(), nullptr);
    EXPECT_EQ(FullMap(grid), spline);
    ExpectBytesDerived(grid);
}

// A conversion that needs the spline must not leave a half-made Full Map when the spline cannot be
// built: mode, heights and bytes all stay as they were.
TEST(TerrainGridEditTest, SplineToFullMapRefusedWhenTheSplineFails)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    grid.GetHeights16()[0] = 1000;
    grid.MarkHeightsChanged();
    grid.SetHeightStepAndBase(64, 10); // 1,000 is below 128 x 10
    const std::vector<int32_t> heights = Heights16(grid);
    const std::vector<uint8_t> bytes = Bytes(grid);

    EXPECT_FALSE(grid.SetMode(kTerrainFullMap));
    EXPECT_EQ(grid.GetMode(), kTerrainSpline16);
    EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
    EXPECT_EQ(Heights16(grid), heights);
    EXPECT_EQ(Bytes(grid), bytes);
    // This flag is for refusals of the 8-bit mode alone, so a failed spline must not set it.
    EXPECT_FALSE(grid.WasEightBitRefused());

    // The owner's callback runs first and may bring a step and base that work.
    grid.SetChangeCallback([&] { grid.SetHeightStepAndBase(128, 0); });
    // The same call now succeeds because the callback replaces the step and base before the build:
    // with base 0, the height of 1,000 is no longer too low.
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    // Point 0 is a 32-ft point and keeps its height. Point 1 lies a quarter of the way to a
    // neighbour at 25,600, and with flat tangents the neighbour's weight is 3/16 - 2/64 = 10/64.
    // That gives 310,000 / 64 = 4,843.75, rounded to 4,844.
    EXPECT_EQ(grid.GetFullMapHeights()[0], 1000);
    // (54 x 1,000 + 10 x 25,600) / 64, flat tangents at the dip.
    EXPECT_EQ(grid.GetFullMapHeights()[1], 4844);
}

TEST(TerrainGridEditTest, RefusalsAndUnknownModes)
{
    // 512 cells never hold mode 0.
    CTerrainGrid large;
    // Resizing a mode 0 grid to 512 cells also moves it to mode 1, which is why mode 1 is expected
    // below.
    ASSERT_TRUE(large.Resize(512));
    large.ClearHeights();
    const std::vector<int32_t> heights = Heights16(large);
    const uint32_t version = large.GetHeightsVersion();
    EXPECT_FALSE(large.SetMode(kTerrainTraditional8));
    EXPECT_TRUE(large.WasEightBitRefused());
    EXPECT_EQ(large.GetMode(), kTerrainFiner16);
    EXPECT_EQ(Heights16(large), heights);
    // A refusal must leave the version alone as well, or users of the heights would rebuild their
    // data for nothing.
    EXPECT_EQ(large.GetHeightsVersion(), version);
    // The next mode change clears the refusal, even one to the current mode.
    EXPECT_TRUE(large.SetMode(kTerrainFiner16));
    EXPECT_FALSE(large.WasEightBitRefused());
    EXPECT_EQ(large.GetHeightsVersion(), version) << "no conversion, no change";

    // Nor does a track that does not allow 8-bit.
    CTerrainGrid grid;
    // Here the size would permit 8 bits and only the track's own setting forbids it, so this
    // reaches the second reason for a refusal.
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    grid.SetEightBitAllowed(false);
    EXPECT_FALSE(grid.IsEightBitAllowed());
    EXPECT_FALSE(grid.SetMode(kTerrainTraditional8));
    EXPECT_TRUE(grid.WasEightBitRefused());
    EXPECT_EQ(grid.GetMode(), kTerrainSpline16);

    // An unknown mode fails without counting as an 8-bit refusal. The flag was set by the call
    // above, so this also shows that the failing call clears it.
    for (int mode : {4, 5, 100, -1}) {
        EXPECT_FALSE(grid.SetMode(mode)) << mode;
        EXPECT_FALSE(grid.WasEightBitRefused()) << mode;
        EXPECT_EQ(grid.GetMode(), kTerrainSpline16) << mode;
        EXPECT_NE(grid.GetHeights16(), nullptr) << mode;
    }
}

// Code that knows only the 8-bit grid may write bytes while a finer mode is active. A conversion
// must first carry such bytes into the heights; starting from the 16-bit array alone would lose
// them.
TEST(TerrainGridEditTest, ConversionsStartFromDirectEightBitWrites)
{
    struct Case
    {
        TerrainMode from, to;
    };
    const Case cases[] = {{kTerrainFiner16, kTerrainFullMap},
                          {kTerrainFiner16, kTerrainSpline16},
                          {kTerrainSpline16, kTerrainTraditional8},
                          {kTerrainFiner16, kTerrainTraditional8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        CTerrainGrid grid;
        ASSERT_TRUE(grid.SetMode(c.from));
        // Index 6 x 256 + 5 is cell x = 5, z = 6. No sync call follows on purpose: SetMode has to
        // find the write itself.
        grid.GetHeights8()[6 * kSide + 5] = 37;
        ASSERT_TRUE(grid.SetMode(c.to));
        EXPECT_EQ(grid.GetHeight16(5, 6), 37 * 256);
        EXPECT_EQ(grid.GetCellHeight8(5, 6), 37);
    }
}

TEST(TerrainGridEditTest, SyncHeightsCarriesEightBitWritesOrUndoesThem)
{
    for (TerrainMode mode : {kTerrainFiner16, kTerrainSpline16}) {
        SCOPED_TRACE(int(mode));
        CTerrainGrid grid;
        SetHeights16(grid, RandomHeights(kPoints, 7, 0, 0xFFFF));
        ASSERT_TRUE(grid.SetMode(mode));
        // Makes sure the cell does not hold the target height by chance; otherwise the check that
        // the surface follows the write would prove nothing.
        EXPECT_NE(grid.SampleHeight(5 * kCell, 6 * kCell), 37 * 256);
        const std::vector<int32_t> before = Heights16(grid);

        grid.GetHeights8()[6 * kSide + 5] = 37;
        grid.GetHeights8()[255 * kSide + 255] = 0;
        uint32_t version = grid.GetHeightsVersion();
        grid.SyncHeights();
        EXPECT_GT(grid.GetHeightsVersion(), version);
        // Only the two cells whose bytes were written may change. The others keep the part a byte
        // cannot hold: a height of 25,700 has the byte 100 and must not fall back to 25,600.
        std::vector<int32_t> expected = before;
        expected[6 * kSide + 5] = 37 * 256;
        expected[255 * kSide + 255] = 0;
        EXPECT_EQ(Heights16(grid), expected);
        EXPECT_EQ(grid.SampleHeight(5 * kCell, 6 * kCell), 37 * 256) << "the surface follows";
        EXPECT_EQ(grid.GetCellHeight8(5, 6), 37);

        // Nothing written since: nothing to do.
        version = grid.GetHeightsVersion();
        grid.SyncHeights();
        EXPECT_EQ(grid.GetHeightsVersion(), version);
        EXPECT_EQ(Heights16(grid), expected);
    }

    // The Full Map is the truth in mode 3: the write is undone.
    CTerrainGrid grid;
    SetHeights16(grid, RandomHeights(kPoints, 8, 0, 0xFFFF));
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    const std::vector<int32_t> fine = FullMap(grid);
    const uint8_t original = grid.GetHeights8()[6 * kSide + 5];
    // The sum may wrap round in 8 bits, but adding 50 never gives the same byte again, so there is
    // always a difference to undo.
    grid.GetHeights8()[6 * kSide + 5] = uint8_t(original + 50);
    grid.SyncHeights();
    EXPECT_EQ(grid.GetHeights8()[6 * kSide + 5], original);
    // Cell (5, 6) is the Full Map point at column 20 and row 24, which is where its byte comes
    // from.
    EXPECT_EQ(original, RoundHeightToByte(fine[24 * kFineSide + 20]));
    EXPECT_EQ(FullMap(grid), fine);
}

TEST(TerrainGridEditTest, SyncBytesFromHeights)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    const std::vector<int32_t> heights = RandomHeights(kPoints, 9, 0, 0xFFFF);
    std::copy(heights.begin(), heights.end(), grid.GetHeights16());
    const uint32_t version = grid.GetHeightsVersion();
    grid.SyncBytesFromHeights();
    EXPECT_GT(grid.GetHeightsVersion(), version);
    ExpectBytesDerived(grid);
    // The synced copy took the new bytes: a sync finds nothing written.
    grid.SyncHeights();
    EXPECT_EQ(Heights16(grid), heights);

    // Mode 0 has nothing to derive from.
    CTerrainGrid plain;
    // In mode 0 the bytes are the heights themselves, so the call must leave a written byte alone.
    plain.GetHeights8()[3] = 9;
    plain.SyncBytesFromHeights();
    EXPECT_EQ(plain.GetHeights8()[3], 9);
}

// The prompt is put together from fixed pieces in a fixed order: exact or rounding note, Full Map
// or spline note, every-fourth note, AI note, undo note. Starting mode 0 gives the exact note,
// target 0 from a finer mode the rounding note, starting mode 3 the every-fourth note, and targets
// 2 and 3 the AI note. The undo note closes each prompt in the table.
TEST(TerrainGridEditTest, ConversionPromptText)
{
    const std::string exact = "\n8-bit heights become 16-bit exactly.";
    const std::string fullMap = "\nPrecision 8 ft grid and 16-bit Heights Full Map is filled from the "
                                "current surface. Spline keeps the "
                                "smoothed surface, the others keep the 32 ft triangles."
                                "\nPrecision 8 ft grid and 16-bit Heights Full Map: you set every 8 ft "
                                "point. It is the only way to get "
                                "crisp lips, sharp ramp edges or ruts on smooth terrain.";
    const std::string spline =
        "\nFiner Heights 16-bit Spline: the game rounds the whole map, jump lips included - "
        "a lip becomes a rounded edge about one 32 ft tile wide.";
    const std::string rounds = "\nFiner Heights 16-bit -> Traditional 8-bit rounds to 2 ft steps.";
    const std::string everyFourth = "\nFull Map -> 32 ft keeps every 4th point.";
    const std::string ai =
        "\n\nAI trucks are not tuned for Spline / Full Map tracks yet. To check the terrain in "
        "game, set terrainLog=1 under [Graphics] in system\\monster.ini; the game then writes "
        "terrain.txt.";
    const std::string undo = "\n\nThe terrain undo is cleared by this.";
    auto head = [](const char* from, const char* to) {
        return std::string("Convert this track's terrain from ") + from + " to " + to + "?\n";
    };
    const char* n0 = "Traditional 8-bit";
    const char* n1 = "Finer Heights 16-bit";
    const char* n2 = "Finer Heights 16-bit Spline";
    const char* n3 = "Precision 8 ft grid and 16-bit Heights Full Map";

    struct Case
    {
        int from, to;
        std::string text;
    };
    // The expected texts are joined from the pieces above, so a changed sentence is edited once,
    // while a changed order or condition must be edited in the rows.
    const Case cases[] = {
        {0, 0, head(n0, n0) + exact + undo}, // no rounding note without a 16-bit source
        {0, 1, head(n0, n1) + exact + undo},
        {0, 2, head(n0, n2) + exact + spline + ai + undo},
        {0, 3, head(n0, n3) + exact + fullMap + ai + undo},
        {1, 0, head(n1, n0) + rounds + undo},
        {2, 0, head(n2, n0) + rounds + undo},
        {3, 0, head(n3, n0) + rounds + everyFourth + undo},
        {1, 2, head(n1, n2) + spline + ai + undo},
        {2, 1, head(n2, n1) + undo},
        {1, 3, head(n1, n3) + fullMap + ai + undo},
        {2, 3, head(n2, n3) + fullMap + ai + undo},
        {3, 1, head(n3, n1) + everyFourth + undo},
        {3, 2, head(n3, n2) + spline + everyFourth + ai + undo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildTerrainGridPrompt(c.from, c.to), c.text) << c.from << " to " << c.to;
}

// Height adjustment.

TEST(TerrainGridEditTest, AdjustHeightValue)
{
    // The flag scale chooses between the two numbers: height x factor when it is set, height +
    // offset when it is not. The number not chosen must have no effect. The result is rounded and
    // then kept between 0 and max.
    struct Case
    {
        int32_t height;
        bool scale;
        double offset, factor;
        int32_t max, expected;
    };
    // Two rows need some tolerance in the rounding. In floating point, 25 x 0.58 is a hair below
    // 14.5, and plain rounding would give 14 where 15 is expected. The rows with 0x100000 show
    // that the limit comes from the argument and not from a fixed 16-bit range.
    const Case cases[] = {
        {1000, false, 500.0, 1.0, 0xFFFF, 1500},
        {1000, false, -2000.0, 1.0, 0xFFFF, 0},
        {65000, false, 1000.0, 1.0, 0xFFFF, 0xFFFF},
        {0xFFFF, false, 1000.0, 1.0, 0x100000, 0xFFFF + 1000},
        {0x100000 - 10, false, 100.0, 1.0, 0x100000, 0x100000},
        {1000, false, 0.0, 9.0, 0xFFFF, 1000},  // the factor only scales
        {1000, true, 700.0, 1.5, 0xFFFF, 1500}, // the offset only shifts
        {3, true, 0.0, 0.5, 0xFFFF, 2},         // halves round up
        {1, true, 0.0, 0.4, 0xFFFF, 0},
        {25, true, 0.0, 0.58, 0xFFFF, 15}, // 14.499999999999998 counts as 14.5
        {50, true, 0.0, 1.13, 0xFFFF, 57}, // 56.49999999999999 counts as 56.5
        {1000, true, 0.0, -1.0, 0xFFFF, 0},
        {50000, true, 0.0, 2.0, 0xFFFF, 0xFFFF},
        {50000, true, 0.0, 2.0, 0x100000, 100000},
        {1000, true, 0.0, 2.0, 1500, 1500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustHeightValue(c.height, c.scale, c.offset, c.factor, c.max), c.expected)
            << c.height << (c.scale ? " x " : " + ") << (c.scale ? c.factor : c.offset);
}

TEST(TerrainGridEditTest, AdjustHeightsNeedTheirArrays)
{
    CTerrainGrid grid;
    // A new grid is in mode 0 and has neither a 16-bit array nor a Full Map, so both calls must
    // report failure.
    EXPECT_FALSE(grid.AdjustHeights16(false, 10.0, 1.0));
    EXPECT_FALSE(grid.AdjustFullMapHeights(false, 10.0, 1.0));

    for (TerrainMode mode : {kTerrainFiner16, kTerrainSpline16}) {
        SCOPED_TRACE(int(mode));
        const std::vector<int32_t> heights = RandomHeights(kPoints, 10, 0, 0xFFFF);
        SetHeights16(grid, heights);
        ASSERT_TRUE(grid.SetMode(mode));
        grid.SampleHeight(0, 0); // builds the spline cache in mode 2
        const uint32_t version = grid.GetHeightsVersion();
        // A grid in a 32-ft mode has no Full Map to adjust. The version was read before this call,
        // so the growth checked below can be credited to AdjustHeights16 only if this one changes
        // nothing.
        EXPECT_FALSE(grid.AdjustFullMapHeights(false, 10.0, 1.0));
        ASSERT_TRUE(grid.AdjustHeights16(false, 3000.0, 1.0));
        EXPECT_GT(grid.GetHeightsVersion(), version);
        for (int i = 0; i < kPoints; ++i)
            ASSERT_EQ(grid.GetHeights16()[i], std::min(heights[i] + 3000, 0xFFFF)) << i;
        ExpectBytesDerived(grid);
        // Samples straight on the 32-ft point (9, 9), where the surface equals the stored height
        // in both modes. In mode 2 the surface was built before the adjustment, so an outdated one
        // would give the old height here.
        EXPECT_EQ(grid.SampleHeight(9 * kCell, 9 * kCell), std::min(heights[9 * kSide + 9] + 3000, 0xFFFF));
    }

    CTerrainGrid fine;
    SetHeights16(fine, RandomHeights(kPoints, 11, 0, 0xFFFF));
    ASSERT_TRUE(fine.SetMode(kTerrainFullMap));
    const std::vector<int32_t> before = FullMap(fine);
    EXPECT_FALSE(fine.AdjustHeights16(true, 0.0, 0.5));
    EXPECT_EQ(FullMap(fine), before);
    const uint32_t version = fine.GetHeightsVersion();
    ASSERT_TRUE(fine.AdjustFullMapHeights(true, 0.0, 0.5));
    EXPECT_GT(fine.GetHeightsVersion(), version);
    // For heights of 0 and above, (before + 1) / 2 is one half rounded with halves up: 7 gives 4.
    // Steps of 3 visit all column offsets within a cell without comparing the whole million
    // points.
    for (int i = 0; i < kFinePoints; i += 3)
        ASSERT_EQ(fine.GetFullMapHeights()[i], (before[i] + 1) / 2) << i;
    ExpectBytesDerived(fine);
}

// Brushes and patches on a small grid.

namespace {

// Small enough to compare whole grids, and a power of two, since Smoothed and the patch test wrap
// coordinates with a mask.
constexpr int kBrushSide = 16;

std::vector<int32_t> Flat(int32_t value)
{
    return std::vector<int32_t>(kBrushSide * kBrushSide, value);
}

// Returns a reference, so the tests can also write through it. Coordinates must already lie
// between 0 and 15; nothing is wrapped or checked here.
int32_t& At(std::vector<int32_t>& grid, int x, int z)
{
    return grid[z * kBrushSide + x];
}

// Every point that differs from the reference grid, as (x, z) pairs.
std::vector<std::pair<int, int>> Changed(const std::vector<int32_t>& grid,
                                         const std::vector<int32_t>& reference)
{
    std::vector<std::pair<int, int>> changed;
    // Rows are the outer loop, so the pairs come out sorted by z and then x. A caller may
    // therefore read the first pair as the window's top left corner and the last as its bottom
    // right.
    for (int z = 0; z < kBrushSide; ++z)
        for (int x = 0; x < kBrushSide; ++x)
            if (grid[z * kBrushSide + x] != reference[z * kBrushSide + x])
                changed.push_back({x, z});
    return changed;
}

// The expected smoothing result: the mean of the four direct neighbours, without the point itself,
// with halves rounded up. Neighbours 1, 2, 3 and 4 sum to 10, and (10 + 2) >> 2 is 3. Neighbours
// outside the grid are taken from the opposite edge.
int32_t Smoothed(const std::vector<int32_t>& copy, int x, int z)
{
    auto c = [&](int a, int b) { return copy[(b & (kBrushSide - 1)) * kBrushSide + (a & (kBrushSide - 1))]; };
    return (c(x + 1, z) + c(x, z - 1) + c(x, z + 1) + c(x - 1, z) + 2) >> 2;
}

} // namespace

TEST(TerrainGridEditTest, GridWindowIndex)
{
    // The columns are coordinate, side, wrap and expected index. With wrapping, a coordinate may
    // lie more than one side away: -17 on a side of 16 becomes 15. Without it, a coordinate
    // outside gives -1, which means that the point is to be skipped.
    const int cases[][4] = {
        {5, 16, 1, 5},         {-1, 16, 1, 15},    {16, 16, 1, 0},    {-17, 16, 1, 15}, {33, 16, 1, 1},
        {5, 16, 0, 5},         {0, 16, 0, 0},      {15, 16, 0, 15},   {-1, 16, 0, -1},  {16, 16, 0, -1},
        {1023, 1024, 1, 1023}, {1024, 1024, 1, 0}, {-2, 1024, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridWindowIndex(c[0], c[1], c[2] != 0), c[3])
            << c[0] << " side " << c[1] << " wrap " << c[2];
}

TEST(TerrainGridEditTest, ShapedBrushStaysBetween512AndMax)
{
    std::vector<int32_t> grid = Flat(1000);
    // The two odd heights bring the middle row to both limits: 100 + 50 stays below the floor of
    // 512, and 65,000 + 1,000 goes past 0xFFFF.
    At(grid, 8, 8) = 100;
    At(grid, 9, 8) = 65000;
    const std::vector<int32_t> reference = grid;
    // Row by row: row 0 lowers the first window row, row 1 holds small raises.
    const std::vector<int32_t> shape = {-800, -800, -800, -400, 50, 1000, -490, -488, 0};
    // A shaped brush adds each shape value to the point under it. Cells with 1,000 and a change of
    // -800 would reach 200 and stop at 512, while a shape value of 0 leaves its point alone, so
    // eight of the nine points change.
    ApplyHeightBrush(grid, kBrushSide, shape, 3, 3, 8, 8, 0, 0, {}, false, 0xFFFF);
    EXPECT_EQ(At(grid, 7, 7), 512); // 200 is below 4 ft
    EXPECT_EQ(At(grid, 8, 7), 512);
    EXPECT_EQ(At(grid, 9, 7), 512);
    EXPECT_EQ(At(grid, 7, 8), 600);
    EXPECT_EQ(At(grid, 8, 8), 512); // 150: raised, still below 4 ft
    EXPECT_EQ(At(grid, 9, 8), 0xFFFF);
    EXPECT_EQ(At(grid, 7, 9), 512); // 510
    EXPECT_EQ(At(grid, 8, 9), 512); // exactly 512
    EXPECT_EQ(At(grid, 9, 9), 1000);
    EXPECT_EQ(Changed(grid, reference).size(), 8u);

    // The kind only matters for 5, 6 and 7: any other kind is shaped.
    for (int kind : {1, 4, 8, 100}) {
        std::vector<int32_t> other = reference;
        ApplyHeightBrush(other, kBrushSide, shape, 3, 3, 8, 8, kind, 12345, {}, false, 0xFFFF);
        EXPECT_EQ(other, grid) << kind;
    }
}

TEST(TerrainGridEditTest, BrushWindowIsCentredAndRowMajor)
{
    // 3 wide, 2 high: columns cx - 1 .. cx + 1, rows cz .. cz + 1.
    std::vector<int32_t> grid = Flat(1000);
    // The window starts (width - 1) / 2 columns left and (height - 1) / 2 rows above the centre,
    // in whole numbers. For 3 x 2 that is one column and no row, so an even size reaches further
    // to the right and down.
    const std::vector<int32_t> shape = {100, 200, 300, 400, 500, 600};
    ApplyHeightBrush(grid, kBrushSide, shape, 3, 2, 5, 5, 0, 0, {}, false, 0xFFFF);
    EXPECT_EQ(At(grid, 4, 5), 1100);
    EXPECT_EQ(At(grid, 5, 5), 1200);
    EXPECT_EQ(At(grid, 6, 5), 1300);
    EXPECT_EQ(At(grid, 4, 6), 1400);
    EXPECT_EQ(At(grid, 5, 6), 1500);
    EXPECT_EQ(At(grid, 6, 6), 1600);
    EXPECT_EQ(Changed(grid, Flat(1000)).size(), 6u);

    // 4 x 4: one to the left and above, two to the right and below.
    grid = Flat(1000);
    const std::vector<int32_t> zeros(16, 0);
    // The shape is all zeros, yet all 16 points are set: kBrushSet takes its height from the value
    // argument and not from the shape.
    ApplyHeightBrush(grid, kBrushSide, zeros, 4, 4, 5, 5, kBrushSet, 7000, {}, false, 0xFFFF);
    const auto changed = Changed(grid, Flat(1000));
    ASSERT_EQ(changed.size(), 16u);
    EXPECT_EQ(changed.front(), std::make_pair(4, 4));
    EXPECT_EQ(changed.back(), std::make_pair(7, 7));
}

TEST(TerrainGridEditTest, SetAndAddClampToZeroAndMax)
{
    struct Case
    {
        int kind;
        int32_t value, max, start, expected;
    };
    // Setting and adding go down to 0 and do not stop at the floor of 512 that shaped brushes
    // have: 1,000 - 900 stays at 100. The upper limit is the max passed in, so 101,000 is kept
    // under 0x100000 but cut to 0xFFFF otherwise.
    const Case cases[] = {
        {kBrushAdd, -100000, 0xFFFF, 1000, 0},       {kBrushAdd, 100000, 0xFFFF, 1000, 0xFFFF},
        {kBrushAdd, 500, 0xFFFF, 1000, 1500},        {kBrushAdd, -900, 0xFFFF, 1000, 100},
        {kBrushAdd, 100000, 0x100000, 1000, 101000}, {kBrushSet, 70000, 0xFFFF, 1000, 0xFFFF},
        {kBrushSet, 2000, 1500, 1000, 1500},         {kBrushSet, -5, 0xFFFF, 1000, 0},
        {kBrushSet, 100, 0xFFFF, 1000, 100},
    };
    const std::vector<int32_t> zeros(9, 0);
    for (const Case& c : cases) {
        std::vector<int32_t> grid = Flat(c.start);
        ApplyHeightBrush(grid, kBrushSide, zeros, 3, 3, 8, 8, c.kind, c.value, {}, false, c.max);
        for (int z = 7; z <= 9; ++z)
            for (int x = 7; x <= 9; ++x)
                EXPECT_EQ(At(grid, x, z), c.expected) << "kind " << c.kind << " value " << c.value;
        EXPECT_EQ(Changed(grid, Flat(c.start)).size(), c.expected == c.start ? 0u : 9u);
    }
}

TEST(TerrainGridEditTest, WindowSkipsOutsidePointsUnlessWrapping)
{
    struct Case
    {
        int cx, cz;
        bool wrap;
        std::vector<int> rows; // the grid rows (and columns) the 5 x 5 window reaches
    };
    // A 5 x 5 window reaches two points each way. Around 0 it covers -2 to 2: without wrapping
    // that leaves 0, 1 and 2, with wrapping -2 and -1 become 14 and 15. As cx equals cz in each
    // case, one list serves for both rows and columns.
    const Case cases[] = {
        {0, 0, false, {0, 1, 2}},           {0, 0, true, {14, 15, 0, 1, 2}}, {15, 15, false, {13, 14, 15}},
        {15, 15, true, {13, 14, 15, 0, 1}}, {8, 8, false, {6, 7, 8, 9, 10}},
    };
    const std::vector<int32_t> zeros(25, 0);
    for (const Case& c : cases) {
        std::vector<int32_t> grid = Flat(1000);
        ApplyHeightBrush(grid, kBrushSide, zeros, 5, 5, c.cx, c.cz, kBrushSet, 3000, {}, c.wrap, 0xFFFF);
        std::vector<int32_t> expected = Flat(1000);
        for (int z : c.rows)
            for (int x : c.rows)
                At(expected, x, z) = 3000;
        EXPECT_EQ(grid, expected) << c.cx << "," << c.cz << " wrap " << c.wrap;
    }
}

TEST(TerrainGridEditTest, SmoothingReadsTheCopyAndSparesTheRing)
{
    // Stays below 0xFFFF, so the maximum never cuts a mean and the expected values need no
    // clamping.
    const std::vector<int32_t> random = RandomHeights(kBrushSide * kBrushSide, 12, 0, 60000);
    const std::vector<int32_t> zeros(25, 0);

    // A 3 x 3 stamp changes only its centre.
    {
        std::vector<int32_t> grid = random;
        // The outer ring of the stamp is left as it is, so of 3 x 3 points one remains. The random
        // heights serve both as the grid and as the copy to read from.
        ApplyHeightBrush(grid, kBrushSide, zeros, 3, 3, 8, 8, kBrushSmooth, 0, random, false, 0xFFFF);
        std::vector<int32_t> expected = random;
        At(expected, 8, 8) = Smoothed(random, 8, 8);
        EXPECT_EQ(grid, expected);
        // Guards the case itself: if the mean happened to equal the old height, a brush that did
        // nothing would pass.
        EXPECT_NE(At(grid, 8, 8), random[8 * kBrushSide + 8]);
    }
    // A 5 x 5 stamp changes its inner 3 x 3 from the copy, not from the grid.
    {
        // The grid is flat at 0 while the copy is random, so the source of the values is visible:
        // smoothing that read the grid would give 0 everywhere. Reading a copy keeps points
        // already smoothed from feeding into the next ones.
        std::vector<int32_t> grid = Flat(0);
        ApplyHeightBrush(grid, kBrushSide, zeros, 5, 5, 8, 8, kBrushSmooth, 0, random, false, 0xFFFF);
        std::vector<int32_t> expected = Flat(0);
        for (int z = 7; z <= 9; ++z)
            for (int x = 7; x <= 9; ++x)
                At(expected, x, z) = Smoothed(random, x, z);
        EXPECT_EQ(grid, expected);
    }
    // No copy, nothing done.
    {
        std::vector<int32_t> grid = random;
        ApplyHeightBrush(grid, kBrushSide, zeros, 5, 5, 8, 8, kBrushSmooth, 0, {}, false, 0xFFFF);
        EXPECT_EQ(grid, random);
    }
    // At the grid's edge: without wrapping its first and last rows and columns stay.
    struct EdgeCase
    {
        int c;
        bool wrap;
        std::vector<int> rows;
    };
    // For centre 0 the window covers -2 to 2 and its inner part -1 to 1. Without wrapping, -1 is
    // outside and row 0 is the grid's own edge, so only row 1 changes. For centre 1 the inner part
    // is 0 to 2, which leaves 1 and 2. With wrapping there is no edge and all three inner rows
    // change.
    const EdgeCase edges[] = {
        {0, false, {1}},       {15, false, {14}},       {1, false, {1, 2}},
        {0, true, {15, 0, 1}}, {15, true, {14, 15, 0}},
    };
    for (const EdgeCase& e : edges) {
        std::vector<int32_t> grid = random;
        ApplyHeightBrush(grid, kBrushSide, zeros, 5, 5, e.c, e.c, kBrushSmooth, 0, random, e.wrap, 0xFFFF);
        std::vector<int32_t> expected = random;
        for (int z : e.rows)
            for (int x : e.rows)
                At(expected, x, z) = Smoothed(random, x, z);
        EXPECT_EQ(grid, expected) << e.c << " wrap " << e.wrap;
    }
}

TEST(TerrainGridEditTest, PatchCopyAndPaste)
{
    const std::vector<int32_t> random = RandomHeights(kBrushSide * kBrushSide, 13, 0, 60000);
    std::vector<int32_t> grid = random;

    // Copy: row-major window points; points outside keep what the patch held.
    std::vector<int32_t> patch(15, -7);
    CopyHeightPatch(grid, kBrushSide, patch, 5, 3, 1, 0, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) {
            // The 5 x 3 window around (1, 0) starts two columns to the left and one row above, at
            // (-1, -1). Its first row and first column therefore lie outside, and there the patch
            // must still hold -7.
            const int x = 1 + j - 2, z = 0 + i - 1;
            const int32_t expected = (x < 0 || z < 0) ? -7 : random[z * kBrushSide + x];
            EXPECT_EQ(patch[i * 5 + j], expected) << i << "," << j;
        }
    std::vector<int32_t> wrapped(15, -7);
    CopyHeightPatch(grid, kBrushSide, wrapped, 5, 3, 1, 0, true);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(wrapped[i * 5 + j], random[((i - 1) & 15) * kBrushSide + ((j - 1) & 15)])
                << i << "," << j;

    // A stroke undone by pasting the patch taken before it.
    std::vector<int32_t> before(25);
    // The window around (15, 3) covers columns 13 to 17, which wrap to 13, 14, 15, 0 and 1. The
    // copy, the stroke and the paste must use the same centre, size and wrap setting, or the old
    // heights would go back to the wrong points.
    CopyHeightPatch(grid, kBrushSide, before, 5, 5, 15, 3, true);
    const std::vector<int32_t> zeros(25, 0);
    ApplyHeightBrush(grid, kBrushSide, zeros, 5, 5, 15, 3, kBrushAdd, 5000, {}, true, 0xFFFF);
    // Makes sure the stroke did change something before the undo is judged.
    ASSERT_NE(grid, random);
    PasteHeightPatch(grid, kBrushSide, before, 5, 5, 15, 3, true, 0xFFFF);
    EXPECT_EQ(grid, random);

    // Paste clamps to the max and skips points outside without wrapping.
    const std::vector<int32_t> tall(9, 70000);
    // Around (15, 15) the window covers 14 to 16 and 16 is outside, so four points are written,
    // each cut from 70,000 to 0xFFFF. The second paste wraps and has a higher maximum, so nine
    // points receive the full 70,000.
    PasteHeightPatch(grid, kBrushSide, tall, 3, 3, 15, 15, false, 0xFFFF);
    std::vector<int32_t> expected = random;
    for (int z = 14; z <= 15; ++z)
        for (int x = 14; x <= 15; ++x)
            At(expected, x, z) = 0xFFFF;
    EXPECT_EQ(grid, expected);
    grid = random;
    PasteHeightPatch(grid, kBrushSide, tall, 3, 3, 15, 15, true, 0x100000);
    expected = random;
    for (int z : {14, 15, 0})
        for (int x : {14, 15, 0})
            At(expected, x, z) = 70000;
    EXPECT_EQ(grid, expected);
}

// Import.

TEST(TerrainGridEditTest, ImportEightBitSource)
{
    // One byte per 32-ft cell. The import gets no format argument: in these tests the length of
    // the buffer alone tells an 8-bit source from a 16-bit or an 8-ft one.
    const std::vector<uint8_t> source = RandomBytes(kPoints, 14);
    struct Case
    {
        TerrainMode mode;
        int shift;
    };
    const Case cases[] = {{kTerrainTraditional8, 0}, {kTerrainTraditional8, 1}, {kTerrainFiner16, 0},
                          {kTerrainSpline16, 1},     {kTerrainFiner16, 8},      {kTerrainFullMap, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " shift " + std::to_string(c.shift));
        CTerrainGrid grid;
        const uint32_t version = grid.GetHeightsVersion();
        ASSERT_TRUE(grid.ImportHeights(source, c.mode, c.shift));
        EXPECT_EQ(grid.GetMode(), c.mode);
        EXPECT_GT(grid.GetHeightsVersion(), version);
        std::vector<int32_t> values(kPoints);
        // A byte counts as steps of 256, the shift doubles it that many times, and the result
        // stops at 0xFFFF. At shift 8 a byte of 1 already gives 65,536 and is cut, so the height
        // is either 0 or the maximum.
        for (int i = 0; i < kPoints; ++i)
            values[i] = std::min((source[i] * 256) << c.shift, 0xFFFF);
        switch (c.mode) {
        case kTerrainTraditional8:
            // In bytes, shift 1 is a doubling that stops at 255: 100 becomes 200, and 200 becomes
            // 255 instead of wrapping round to 144.
            for (int i = 0; i < kPoints; ++i)
                ASSERT_EQ(grid.GetHeights8()[i], c.shift == 0 ? source[i] : std::min(2 * source[i], 255))
                    << i;
            break;
        case kTerrainFullMap:
            EXPECT_EQ(FullMap(grid), ReferenceFine(values, kSide));
            ExpectBytesDerived(grid);
            break;
        default:
            EXPECT_EQ(Heights16(grid), values);
            ExpectBytesDerived(grid);
        }
    }
}

TEST(TerrainGridEditTest, ImportSixteenBitSources)
{
    const std::vector<int32_t> values = RandomHeights(kPoints, 15, 0, 0xFFFF);
    std::vector<uint8_t> coarse(2 * kPoints);
    // The 16-bit sources have the low byte first: 0x1234 is stored as 0x34, 0x12.
    for (int i = 0; i < kPoints; ++i) {
        coarse[2 * i] = uint8_t(values[i] & 0xFF);
        coarse[2 * i + 1] = uint8_t(values[i] >> 8);
    }
    {
        CTerrainGrid grid;
        ASSERT_TRUE(grid.ImportHeights(coarse, kTerrainSpline16, 0));
        EXPECT_EQ(Heights16(grid), values);
        ExpectBytesDerived(grid);
        // Has the spline surface built now, so that the next import finds one it must not go on
        // using.
        ASSERT_NE(grid.GetFineHeights(), nullptr);

        // Again with a shift, over the existing spline cache: clamped to the max.
        ASSERT_TRUE(grid.ImportHeights(coarse, kTerrainSpline16, 4));
        for (int i = 0; i < kPoints; ++i)
            ASSERT_EQ(grid.GetHeights16()[i], std::min(values[i] << 4, 0xFFFF)) << i;
        // Column 3 of row 0 is a 32-ft point, where the surface equals the height. The old surface
        // would still give the unshifted value.
        EXPECT_EQ(grid.SampleHeight(3 * kCell, 0), std::min(values[3] << 4, 0xFFFF));
    }
    {
        CTerrainGrid grid;
        // With the raised maximum the largest shifted value, 65,535 x 16 = 1,048,560, still fits
        // below 1,048,576, so no height is cut and the expected value needs no limit.
        grid.SetMaxHeight(0x100000);
        ASSERT_TRUE(grid.ImportHeights(coarse, kTerrainFiner16, 4));
        for (int i = 0; i < kPoints; ++i)
            ASSERT_EQ(grid.GetHeights16()[i], values[i] << 4) << i;
    }
    {
        CTerrainGrid grid;
        ASSERT_TRUE(grid.ImportHeights(coarse, kTerrainTraditional8, 0));
        for (int i = 0; i < kPoints; ++i)
            ASSERT_EQ(grid.GetHeights8()[i], RoundHeightToByte(values[i])) << i;
    }
    {
        CTerrainGrid grid;
        ASSERT_TRUE(grid.ImportHeights(coarse, kTerrainFullMap, 0));
        EXPECT_EQ(FullMap(grid), ReferenceFine(values, kSide));
    }
    {
        // Tall heights, and over a Full Map already there.
        CTerrainGrid grid;
        grid.SetMaxHeight(0x100000);
        // The expected triangles are made from the shifted heights, since shifting after the
        // rounding to 8-ft points would give other values.
        std::vector<int32_t> shifted = values;
        for (int32_t& v : shifted)
            v <<= 4;
        ASSERT_TRUE(grid.ImportHeights(coarse, kTerrainFullMap, 4));
        EXPECT_EQ(FullMap(grid), ReferenceFine(shifted, kSide));
        ASSERT_TRUE(grid.ImportHeights(coarse, kTerrainFullMap, 0));
        EXPECT_EQ(FullMap(grid), ReferenceFine(values, kSide));
    }

    // One value per 8-ft point: only into the Full Map.
    const std::vector<int32_t> fineValues = RandomHeights(kFinePoints, 16, 0, 0xFFFF);
    // This source has 16 samples per cell, 2,097,152 bytes in all. The 32-ft modes have no place
    // for the points between and must refuse it; the Full Map takes it point by point, without any
    // triangles.
    std::vector<uint8_t> fine(2 * kFinePoints);
    for (int i = 0; i < kFinePoints; ++i) {
        fine[2 * i] = uint8_t(fineValues[i] & 0xFF);
        fine[2 * i + 1] = uint8_t(fineValues[i] >> 8);
    }
    for (TerrainMode mode : {kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16}) {
        CTerrainGrid grid;
        EXPECT_FALSE(grid.ImportHeights(fine, mode, 0)) << mode;
        EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
    }
    CTerrainGrid grid;
    ASSERT_TRUE(grid.ImportHeights(fine, kTerrainFullMap, 0));
    EXPECT_EQ(FullMap(grid), fineValues);
    ExpectBytesDerived(grid);
}

// An import gives the same grid whatever mode and heights the grid had: the
// grid of another mode takes the new heights as a grid already in the
// target mode does, and its 8-bit heights keep following them.
TEST(TerrainGridEditTest, ImportGivesTheSameGridWhateverTheModeBefore)
{
    // Returns a grid of the given size and mode with contents that depend on the seed. It uses
    // EXPECT because a fatal ASSERT returns without a value and does not compile in a lambda that
    // returns a grid.
    auto prepared = [](int cells, int mode, uint32_t seed) {
        CTerrainGrid grid;
        if (cells == 512) {
            EXPECT_TRUE(grid.Resize(512));
        }
        EXPECT_TRUE(grid.SetMode(mode));
        const std::size_t n = std::size_t(cells) * cells;
        if (mode == kTerrainTraditional8) {
            const std::vector<uint8_t> bytes = RandomBytes(n, seed);
            std::copy(bytes.begin(), bytes.end(), grid.GetHeights8());
        } else {
            // In mode 3 the Full Map is the array to fill, with 16 points per cell; modes 1 and 2
            // have the 16-bit array. The sync after the loop derives the bytes from these heights.
            int32_t* heights = mode == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
            // Scattered heights, cheaper to make than random ones.
            for (std::size_t i = 0; i < (mode == kTerrainFullMap ? 16 * n : n); ++i)
                heights[i] = int32_t(((i + seed) * 2654435761u) >> 16 & 0xFFFF);
            grid.SyncBytesFromHeights();
        }
        return grid;
    };
    for (const int cells : {256, 512}) {
        const std::size_t n = std::size_t(cells) * cells;
        struct Source
        {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        // The larger world with the 16-bit source only.
        std::vector<Source> sources = {{"16-bit", RandomBytes(2 * n, 21)}};
        if (cells == 256) {
            sources.push_back({"8-ft", RandomBytes(32 * n, 22)});
            sources.push_back({"8-bit", RandomBytes(n, 23)});
        }
        for (const Source& source : sources) {
            for (int target = kTerrainTraditional8; target <= kTerrainFullMap; ++target) {
                // Leaves out the pairs that the import refuses: an 8-ft source for anything but
                // the Full Map, and mode 0 in a world of 512 cells.
                const bool fits = (source.bytes.size() != 32 * n || target == kTerrainFullMap) &&
                                  (cells == 256 || target != kTerrainTraditional8);
                if (!fits)
                    continue;
                for (int before = kTerrainTraditional8; before <= kTerrainFullMap; ++before) {
                    if (cells == 512 && before == kTerrainTraditional8)
                        continue;
                    for (const int shift : {0, 3}) {
                        // A shift with the 16-bit source of the smaller world only.
                        if (shift != 0 && (cells == 512 || source.bytes.size() != 2 * n))
                            continue;
                        SCOPED_TRACE(testing::Message()
                                     << cells << " cells, " << source.name << " source, mode " << before
                                     << " to " << target << ", shift " << shift);
                        // The two grids start with different seeds, so any old height that
                        // survived the import would make them differ.
                        CTerrainGrid grid = prepared(cells, before, 30 + before);
                        CTerrainGrid reference = prepared(cells, target, 40 + target);
                        const uint32_t version = grid.GetHeightsVersion();
                        ASSERT_TRUE(grid.ImportHeights(source.bytes, target, shift));
                        ASSERT_TRUE(reference.ImportHeights(source.bytes, target, shift));
                        EXPECT_GT(grid.GetHeightsVersion(), version);
                        ASSERT_EQ(grid.GetMode(), target);
                        ASSERT_TRUE(SameHeights(grid, reference));
                        for (const int x : {0, 5 * 32, cells * 32 - 7})
                            EXPECT_EQ(grid.SampleHeight(x, 77), reference.SampleHeight(x, 77)) << x;
                        // A byte written directly reaches the heights alike.
                        grid.GetHeights8()[99] = uint8_t(grid.GetHeights8()[99] ^ 0x55);
                        reference.GetHeights8()[99] = grid.GetHeights8()[99];
                        grid.SyncHeights();
                        reference.SyncHeights();
                        EXPECT_TRUE(SameHeights(grid, reference));
                    }
                }
            }
        }
    }
}

// Flattening gives the grid an import of a buffer of that one height gives,
// from every mode before; the height is clamped to the grid's maximum.
TEST(TerrainGridEditTest, FlattenIsAnImportOfOneHeight)
{
    for (const int cells : {256, 512}) {
        const std::size_t n = std::size_t(cells) * cells;
        // 0x12345 is 74,565, above the default maximum of 0xFFFF, and so tests the clamping; the
        // buffer for the import gets the value already limited.
        for (const int32_t height : {0, 0x1234, 0x12345}) {
            if (cells == 512 && height != 0x1234)
                continue;
            for (int target = kTerrainFiner16; target <= kTerrainFullMap; ++target) {
                // A 16-bit sample for each 32-ft point, or for each 8-ft point of the Full Map.
                const std::size_t samples = target == kTerrainFullMap ? 16 * n : n;
                const int32_t sample = std::min(height, 0xFFFF);
                // Two bytes per sample, low byte first, as the import expects them. The length
                // matches the target mode, so for the Full Map the import takes the points
                // directly.
                std::vector<uint8_t> buffer(2 * samples);
                for (std::size_t i = 0; i < samples; ++i) {
                    buffer[2 * i] = uint8_t(sample & 0xFF);
                    buffer[2 * i + 1] = uint8_t(sample >> 8);
                }
                for (int before = kTerrainTraditional8; before <= kTerrainFullMap; ++before) {
                    if (cells == 512 && before == kTerrainTraditional8)
                        continue;
                    SCOPED_TRACE(testing::Message() << cells << " cells, height " << height << ", mode "
                                                    << before << " to " << target);
                    auto prepared = [&](int mode) {
                        CTerrainGrid grid;
                        if (cells == 512) {
                            EXPECT_TRUE(grid.Resize(512));
                        }
                        EXPECT_TRUE(grid.SetMode(mode));
                        // Gives the grids of the different starting modes different bytes: 3, 43,
                        // 83 or 123. In modes 1 and 2 the sync carries them into the heights; in
                        // mode 3 the Full Map wins and the sync puts the old bytes back.
                        std::fill_n(grid.GetHeights8(), n, uint8_t(before * 40 + 3));
                        grid.SyncHeights();
                        return grid;
                    };
                    CTerrainGrid flat = prepared(before);
                    CTerrainGrid imported = prepared(before);
                    const uint32_t version = flat.GetHeightsVersion();
                    ASSERT_TRUE(flat.FlattenHeights(target, height));
                    ASSERT_TRUE(imported.ImportHeights(buffer, target, 0));
                    EXPECT_GT(flat.GetHeightsVersion(), version);
                    ASSERT_EQ(flat.GetMode(), target);
                    ASSERT_TRUE(SameHeights(flat, imported));
                    EXPECT_EQ(flat.GetHeight16(cells - 1, 3), sample);
                    // A byte written afterwards shows whether flattening also brought the
                    // remembered copy of the bytes up to date: an outdated copy would make the
                    // sync treat other cells as written.
                    flat.GetHeights8()[7] = 200;
                    imported.GetHeights8()[7] = 200;
                    flat.SyncHeights();
                    imported.SyncHeights();
                    EXPECT_TRUE(SameHeights(flat, imported));
                }
            }
        }
    }
    CTerrainGrid grid;
    // Flattening works for modes 1 to 3. Mode 0 and unknown modes are refused and leave the mode
    // as it was.
    EXPECT_FALSE(grid.FlattenHeights(kTerrainTraditional8, 0));
    EXPECT_FALSE(grid.FlattenHeights(4, 0));
    EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
}

TEST(TerrainGridEditTest, FailedImportLeavesTheGridAsItWas)
{
    CTerrainGrid large;
    ASSERT_TRUE(large.Resize(512));
    large.ClearHeights();
    // One cell that stands out, with its byte derived, so that a failed import which cleared or
    // refilled the arrays would be noticed.
    large.GetHeights16()[7] = 1234;
    large.SyncBytesFromHeights();
    const std::vector<int32_t> heights = Heights16(large);
    const std::vector<uint8_t> bytes = Bytes(large);
    const uint32_t version = large.GetHeightsVersion();

    struct Case
    {
        const char* name;
        size_t size;
        int mode, shift;
    };
    // For 512 x 512 cells a 16-bit source has 524,288 bytes. Each row breaks one rule: 131,072
    // fits 256 cells, 262,144 is one byte per cell, 524,287 is odd, and the last has 8-ft samples
    // for a 32-ft mode. The rows with the right size fail by their mode or shift alone.
    const Case cases[] = {
        {"16-bit source of a 256 world", 131072, 1, 0},
        {"8-bit source only on 256 worlds", 262144, 1, 0},
        {"odd size", 524287, 1, 0},
        {"empty", 0, 1, 0},
        {"mode above 3", 524288, 4, 0},
        {"shift above 8", 524288, 1, 9},
        {"mode 0 on 512 cells", 524288, 0, 0},
        {"8-ft source outside mode 3", 32 * 512 * 512, 2, 0},
    };
    for (const Case& c : cases) {
        // The filler is not zero, so even a partly copied buffer would show in the heights.
        const std::vector<uint8_t> buffer(c.size, 0x11);
        EXPECT_FALSE(large.ImportHeights(buffer, c.mode, c.shift)) << c.name;
        EXPECT_EQ(large.GetMode(), kTerrainFiner16) << c.name;
        EXPECT_EQ(large.GetCells(), 512) << c.name;
        EXPECT_EQ(Heights16(large), heights) << c.name;
        EXPECT_EQ(Bytes(large), bytes) << c.name;
        EXPECT_EQ(large.GetHeightsVersion(), version) << c.name;
    }
    // The right size for 512 cells is taken.
    std::vector<uint8_t> source(524288, 0);
    source[2 * 7] = 0x34;
    source[2 * 7 + 1] = 0x12;
    ASSERT_TRUE(large.ImportHeights(source, kTerrainFiner16, 0));
    EXPECT_EQ(large.GetHeights16()[7], 0x1234);
    EXPECT_EQ(large.GetHeights16()[8], 0);

    CTerrainGrid grid;
    grid.GetHeights8()[5] = 9;
    // The size is right for 256 cells, so the first call fails by its shift of 9 and the second by
    // its one extra byte. Byte 6 must still have the starting value 100 and not the 50 of the
    // source.
    const std::vector<uint8_t> small(kPoints, 50);
    EXPECT_FALSE(grid.ImportHeights(small, 1, 9));
    EXPECT_FALSE(grid.ImportHeights(std::vector<uint8_t>(kPoints + 1, 50), 1, 0));
    EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
    EXPECT_EQ(grid.GetHeights8()[5], 9);
    EXPECT_EQ(grid.GetHeights8()[6], 100);
}

// World size and whole-terrain commands.

TEST(TerrainGridEditTest, EnlargeKeepsTheOldWorldInTheLowQuarter)
{
    // The Full Map is tested on its own further down, since it has another array and 16 points per
    // cell.
    for (TerrainMode mode : {kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16}) {
        SCOPED_TRACE(int(mode));
        CTerrainGrid grid;
        std::vector<int32_t> heights;
        if (mode == kTerrainTraditional8) {
            const std::vector<uint8_t> bytes = RandomBytes(kPoints, 17);
            std::copy(bytes.begin(), bytes.end(), grid.GetHeights8());
            heights.assign(bytes.begin(), bytes.end());
            for (auto& h : heights)
                h *= 256;
        } else {
            // The expected values are kept in 16 bits for all three modes, because the enlarged
            // world holds 16-bit heights even when it started with bytes.
            heights = RandomHeights(kPoints, 18, 0, 0xFFFF);
            SetHeights16(grid, heights);
            ASSERT_TRUE(grid.SetMode(mode));
        }
        const std::vector<uint8_t> bytes = Bytes(grid);
        for (int i = 0; i < kPoints; ++i)
            grid.GetTileMap()[i] = uint16_t(i * 7);
        // A cell has 7 bytes of records. The pointer range is used here to get a vector of the
        // right length; its contents are overwritten at once.
        std::vector<uint8_t> records(grid.GetCellRecords(), grid.GetCellRecords() + 7 * kPoints);
        for (size_t i = 0; i < records.size(); ++i)
            records[i] = uint8_t(i * 13);
        std::copy(records.begin(), records.end(), grid.GetCellRecords());
        const uint32_t version = grid.GetHeightsVersion();

        ASSERT_TRUE(grid.EnlargeTo512(512, 12345));
        EXPECT_EQ(grid.GetCells(), 512);
        EXPECT_EQ(grid.GetLog2Cells(), 9);
        // A world of 512 cells cannot be in mode 0, so an 8-bit grid moves to mode 1 while the
        // other modes stay.
        EXPECT_EQ(grid.GetMode(), mode == kTerrainTraditional8 ? kTerrainFiner16 : mode);
        EXPECT_GT(grid.GetHeightsVersion(), version);
        const int32_t* h = grid.GetHeights16();
        ASSERT_NE(h, nullptr);
        for (int z = 0; z < 512; ++z)
            for (int x = 0; x < 512; ++x) {
                // The row length doubles, so old cells move in memory although their coordinates
                // stay: cell (0, 1) goes from index 256 to 512. New cells get the fill height, its
                // byte (12,345 / 256 = 48.2, so 48), tile 0 and a record whose first byte is 237
                // and the rest 0.
                const bool old = x < 256 && z < 256;
                const int i = z * 512 + x, o = z * 256 + x;
                ASSERT_EQ(h[i], old ? heights[o] : 12345) << x << "," << z;
                ASSERT_EQ(grid.GetHeights8()[i], old ? bytes[o] : 48) << x << "," << z;
                ASSERT_EQ(grid.GetTileMap()[i], old ? uint16_t(o * 7) : 0) << x << "," << z;
                for (int b = 0; b < 7; ++b)
                    ASSERT_EQ(grid.GetCellRecords()[7 * i + b], old ? records[7 * o + b] : (b == 0 ? 237 : 0))
                        << x << "," << z << " byte " << b;
            }
        // The world now wraps at 512.
        EXPECT_EQ(grid.SampleHeight(256 * kCell, 0), 12345);
        // Column 512 is column 0 again, and column -1 is 511, which lies in the new part. A mask
        // left over from the old size would lead both back into the old world.
        EXPECT_EQ(grid.SampleHeight(512 * kCell, 0), h[0]);
        EXPECT_EQ(grid.SampleHeight(-kCell, 0), 12345);
        EXPECT_EQ(grid.GetHeight16(255, 255), heights[255 * 256 + 255]);

        EXPECT_FALSE(grid.EnlargeTo512(512, 12345)) << "already 512";
    }
}

TEST(TerrainGridEditTest, EnlargeFullMapAndRefusals)
{
    CTerrainGrid grid;
    // The size is passed in, but 512 is the one value accepted; these refusals must leave size and
    // mode alone.
    EXPECT_FALSE(grid.EnlargeTo512(256, 100));
    EXPECT_FALSE(grid.EnlargeTo512(1024, 100));
    EXPECT_FALSE(grid.EnlargeTo512(0, 100));
    EXPECT_EQ(grid.GetCells(), 256);
    EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);

    SetHeights16(grid, RandomHeights(kPoints, 19, 0, 0xFFFF));
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    const std::vector<int32_t> fine = FullMap(grid);
    ASSERT_TRUE(grid.EnlargeTo512(512, 30000));
    EXPECT_EQ(grid.GetMode(), kTerrainFullMap);
    EXPECT_EQ(grid.GetHeights16(), nullptr);
    const int32_t* big = grid.GetFullMapHeights();
    ASSERT_NE(big, nullptr);
    // With 512 cells the Full Map has 2,048 points a side, and the old one fills the corner of
    // 1,024 x 1,024. The points around it take the fill height exactly, with no slope between old
    // and new.
    for (int z = 0; z < 2048; ++z)
        for (int x = 0; x < 2048; ++x)
            ASSERT_EQ(big[z * 2048 + x], (x < 1024 && z < 1024) ? fine[z * 1024 + x] : 30000)
                << x << "," << z;
    ExpectBytesDerived(grid);
}

TEST(TerrainGridEditTest, EnlargeBringsDirectWritesInFirst)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    // A byte written without a sync. Enlarging has to carry it into the heights before it moves
    // them, or the new world would be built from the old height.
    grid.GetHeights8()[6 * kSide + 5] = 37;
    ASSERT_TRUE(grid.EnlargeTo512(512, 25600));
    EXPECT_EQ(grid.GetHeight16(5, 6), 37 * 256);
}

TEST(TerrainGridEditTest, ResizeAndClearHeights)
{
    CTerrainGrid grid;
    // The sides in use are 256 and 512. A refused size must not touch the contents either, so the
    // starting bytes of 100 are still there.
    EXPECT_FALSE(grid.Resize(300));
    EXPECT_FALSE(grid.Resize(1024));
    EXPECT_EQ(grid.GetCells(), 256);
    EXPECT_EQ(grid.GetHeights8()[0], 100);

    ASSERT_TRUE(grid.Resize(512));
    EXPECT_EQ(grid.GetCells(), 512);
    EXPECT_EQ(grid.GetLog2Cells(), 9);
    // Resizing alone sets heights, tiles and records to 0; ClearHeights, called below, gives them
    // the values of a new track.
    EXPECT_EQ(grid.GetMode(), kTerrainFiner16);
    ASSERT_NE(grid.GetHeights16(), nullptr);
    EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
    const int n = 512 * 512;
    EXPECT_TRUE(std::all_of(grid.GetHeights16(), grid.GetHeights16() + n, [](int32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(grid.GetHeights8(), grid.GetHeights8() + n, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(grid.GetTileMap(), grid.GetTileMap() + n, [](uint16_t v) { return v == 0; }));
    EXPECT_TRUE(
        std::all_of(grid.GetCellRecords(), grid.GetCellRecords() + 7 * n, [](uint8_t v) { return v == 0; }));

    // Marks in the tiles and records, to show that ClearHeights resets these two arrays as well
    // and not just the heights.
    grid.GetTileMap()[5] = 9;
    grid.GetCellRecords()[7 * 5 + 3] = 9;
    const uint32_t version = grid.GetHeightsVersion();
    grid.ClearHeights();
    EXPECT_GT(grid.GetHeightsVersion(), version);
    EXPECT_TRUE(
        std::all_of(grid.GetHeights16(), grid.GetHeights16() + n, [](int32_t v) { return v == 25600; }));
    EXPECT_TRUE(std::all_of(grid.GetHeights8(), grid.GetHeights8() + n, [](uint8_t v) { return v == 100; }));
    EXPECT_TRUE(std::all_of(grid.GetTileMap(), grid.GetTileMap() + n, [](uint16_t v) { return v == 0; }));
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 7; ++b)
            ASSERT_EQ(grid.GetCellRecords()[7 * i + b], b == 0 ? 237 : 0) << i;
    // The synced copy took the cleared bytes: a sync finds nothing written.
    grid.SyncHeights();
    EXPECT_EQ(grid.GetHeight16(511, 511), 25600);
    // Lies in the last column, where the surface runs to column 0 across the wrap. On level ground
    // this must still give exactly 25,600.
    EXPECT_EQ(grid.SampleHeight(511 * kCell + 100, 3), 25600);

    // Back to 256: the mode stays, the arrays follow.
    ASSERT_TRUE(grid.Resize(256));
    EXPECT_EQ(grid.GetCells(), 256);
    EXPECT_EQ(grid.GetLog2Cells(), 8);
    EXPECT_EQ(grid.GetMode(), kTerrainFiner16);
    grid.ClearHeights();
    EXPECT_EQ(grid.SampleHeight(255 * kCell + 100, 3), 25600);

    // The Full Map follows the world size.
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    // A leftover of the smaller Full Map: had the resize kept the old array, either this point or
    // the larger size would fail the checks below.
    grid.GetFullMapHeights()[9] = 1;
    ASSERT_TRUE(grid.Resize(512));
    EXPECT_EQ(grid.GetMode(), kTerrainFullMap);
    EXPECT_EQ(grid.GetHeights16(), nullptr);
    grid.ClearHeights();
    const int32_t* fine = grid.GetFullMapHeights();
    ASSERT_NE(fine, nullptr);
    EXPECT_TRUE(std::all_of(fine, fine + 2048 * 2048, [](int32_t v) { return v == 25600; }));
    EXPECT_EQ(grid.GetHeights8()[n - 1], 100);
}

TEST(TerrainGridEditTest, ResetStartsANewTrackTerrain)
{
    {
        CTerrainGrid grid;
        ASSERT_TRUE(grid.Resize(512));
        ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
        grid.SetHeightFileName("A.RAW");
        grid.SetTileMapFileName("A.CLR");
        grid.SetCellRecordFileName("A.LTE");
        grid.SetEightBitAllowed(false);
        // The failing call is there to set the refusal flag, so that Reset has something to clear.
        EXPECT_FALSE(grid.SetMode(kTerrainTraditional8));
        const uint32_t version = grid.GetHeightsVersion();
        grid.Reset();
        EXPECT_GT(grid.GetHeightsVersion(), version);
        // Reset keeps the size of the world and chooses the mode by it: with 512 cells mode 0 is
        // not possible, so the Full Map gives way to mode 1.
        EXPECT_EQ(grid.GetCells(), 512);
        EXPECT_EQ(grid.GetMode(), kTerrainFiner16);
        EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
        ASSERT_NE(grid.GetHeights16(), nullptr);
        const int n = 512 * 512;
        EXPECT_TRUE(
            std::all_of(grid.GetHeights16(), grid.GetHeights16() + n, [](int32_t v) { return v == 25600; }));
        EXPECT_TRUE(
            std::all_of(grid.GetHeights8(), grid.GetHeights8() + n, [](uint8_t v) { return v == 100; }));
        EXPECT_EQ(grid.GetCellRecords()[7 * (n - 1)], 237);
        EXPECT_TRUE(grid.GetHeightFileName().empty());
        EXPECT_TRUE(grid.GetTileMapFileName().empty());
        EXPECT_TRUE(grid.GetCellRecordFileName().empty());
        EXPECT_TRUE(grid.IsEightBitAllowed());
        EXPECT_FALSE(grid.WasEightBitRefused());
        EXPECT_EQ(grid.SampleHeight(300 * kCell + 5, 7), 25600);
        // Its synced copy is in place: direct writes are carried over.
        grid.GetHeights8()[3] = 1;
        // Writing byte 1 must give exactly 1 x 256. This needs the remembered copy of the bytes to
        // match the reset grid, as the sync finds writes by comparing with it.
        grid.SyncHeights();
        EXPECT_EQ(grid.GetHeights16()[3], 256);
    }
    {
        CTerrainGrid grid;
        SetHeights16(grid, RandomHeights(kPoints, 20, 0, 0xFFFF));
        ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
        grid.GetTileMap()[4] = 4;
        grid.GetCellRecords()[7 * 4] = 1;
        grid.Reset();
        // With 256 cells the reset goes back to mode 0, so the 16-bit array and the spline surface
        // must both go.
        EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
        EXPECT_EQ(grid.GetHeights16(), nullptr);
        EXPECT_EQ(grid.GetFineHeights(), nullptr);
        EXPECT_EQ(grid.GetTileMap()[4], 0);
        EXPECT_EQ(grid.GetCellRecords()[7 * 4], 237);
        EXPECT_TRUE(std::all_of(grid.GetHeights8(), grid.GetHeights8() + kPoints,
                                [](uint8_t v) { return v == 100; }));
        EXPECT_EQ(grid.SampleHeight(123456, 654321), 25600);
    }
}

// A reset to a side gives what a new grid of that side reset gives, from a
// grid of any side and mode, with every array filled once.
TEST(TerrainGridEditTest, ResetToASideEqualsANewGridOfThatSideReset)
{
    struct From
    {
        const char* label;
        int cells;
        TerrainMode mode;
    };
    const From froms[] = {{"256 8-bit", 256, kTerrainTraditional8},
                          {"256 spline", 256, kTerrainSpline16},
                          {"512 16-bit", 512, kTerrainFiner16},
                          {"512 Full Map", 512, kTerrainFullMap}};
    for (const From& from : froms) {
        for (int side : {256, 512}) {
            SCOPED_TRACE(std::string(from.label) + " to " + std::to_string(side));
            CTerrainGrid grid;
            ASSERT_TRUE(grid.Resize(from.cells));
            ASSERT_TRUE(grid.SetMode(from.mode));
            // These writes, names and the 8-bit ban leave a trace in the parts that Reset has to
            // restore, so one it missed would show in the comparisons.
            grid.GetHeights8()[5] = 7;
            grid.GetTileMap()[6] = 9;
            grid.GetCellRecords()[7 * 3] = 1;
            grid.SetHeightFileName("A.RAW");
            grid.SetCellRecordFileName("A.LTE");
            grid.SetEightBitAllowed(false);
            const uint32_t version = grid.GetHeightsVersion();
            ASSERT_TRUE(grid.Reset(side));
            EXPECT_GT(grid.GetHeightsVersion(), version);

            // A new 256 grid is already in the state that a reset gives. For 512 the new grid is
            // resized first and then reset, since resizing alone leaves zeros.
            CTerrainGrid expected;
            if (side == 512) {
                ASSERT_TRUE(expected.Resize(512));
                expected.Reset();
            }
            ASSERT_EQ(grid.GetCells(), side);
            EXPECT_EQ(grid.GetLog2Cells(), expected.GetLog2Cells());
            EXPECT_EQ(grid.GetMode(), expected.GetMode());
            const std::size_t n = std::size_t(side) * side;
            EXPECT_TRUE(std::equal(grid.GetHeights8(), grid.GetHeights8() + n, expected.GetHeights8()));
            EXPECT_TRUE(std::equal(grid.GetTileMap(), grid.GetTileMap() + n, expected.GetTileMap()));
            EXPECT_TRUE(std::equal(grid.GetCellRecords(),
                                   grid.GetCellRecords() + n * CTerrainGrid::kCellRecordSize,
                                   expected.GetCellRecords()));
            // Both grids must agree on whether the array exists before it is compared: the reset
            // 256 grid has none, and its pointer is null.
            ASSERT_EQ(grid.GetHeights16() == nullptr, expected.GetHeights16() == nullptr);
            if (grid.GetHeights16()) {
                EXPECT_TRUE(
                    std::equal(grid.GetHeights16(), grid.GetHeights16() + n, expected.GetHeights16()));
            }
            EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
            EXPECT_TRUE(grid.GetHeightFileName().empty());
            EXPECT_TRUE(grid.GetCellRecordFileName().empty());
            EXPECT_TRUE(grid.IsEightBitAllowed());
            EXPECT_EQ(grid.SampleHeight(100 * kCell + 5, 200 * kCell + 9), 25600);
            // A reset 256 grid is in mode 0 and has no 16-bit array to carry a byte into, so this
            // check applies to 512 cells.
            if (side == 512) {
                // Its synced copy is in place: direct writes are carried over.
                grid.GetHeights8()[3] = 1;
                grid.SyncHeights();
                EXPECT_EQ(grid.GetHeights16()[3], 256);
            }
        }
    }
    CTerrainGrid grid;
    EXPECT_FALSE(grid.Reset(300));
    EXPECT_EQ(grid.GetCells(), 256);
}

TEST(TerrainGridEditTest, SmoothFullMapRebuildsEveryEightFootPoint)
{
    CTerrainGrid grid;
    // Without a Full Map there is nothing to smooth, and the call fails.
    EXPECT_FALSE(grid.SmoothFullMap());
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    int32_t* fine = grid.GetFullMapHeights();
    // Column 80 and row 40 are multiples of 4, so this point belongs to cell (20, 10) and keeps
    // its height of 25,600 + 1,000. The other two points lie between 32-ft points and are computed
    // anew.
    fine[40 * kFineSide + 80] = 26600;  // a 32-ft point
    fine[42 * kFineSide + 81] = 9999;   // not a 32-ft point: replaced
    fine[100 * kFineSide + 101] = 9999; // likewise
    grid.SyncBytesFromHeights();
    int calls = 0;
    grid.SetChangeCallback([&] { ++calls; });
    const uint32_t version = grid.GetHeightsVersion();

    ASSERT_TRUE(grid.SmoothFullMap());
    EXPECT_GE(calls, 1);
    EXPECT_GT(grid.GetHeightsVersion(), version);
    // The pointer is fetched again after the rebuild, as the grid may have put another array in
    // place of the old one.
    fine = grid.GetFullMapHeights();
    EXPECT_EQ(fine[40 * kFineSide + 80], 26600);
    // A quarter of the way down from the peak, 54/64 of the 1,000 remain: 843.75, rounded to 844.
    // At three quarters it is 10/64, or 156.25, rounded to 156. The column through the peak
    // behaves in the same way.
    EXPECT_EQ(fine[40 * kFineSide + 81], 25600 + 844);
    EXPECT_EQ(fine[40 * kFineSide + 83], 25600 + 156);
    EXPECT_EQ(fine[41 * kFineSide + 80], 25600 + 844);
    EXPECT_EQ(fine[42 * kFineSide + 81], 26022); // half way between 26,444 and 25,600 along the column
    EXPECT_EQ(fine[100 * kFineSide + 101], 25600);
    ExpectBytesDerived(grid);

    // A spline that cannot be built leaves the Full Map alone.
    fine[0] = 1000;
    // This point lies between 32-ft points, so even a partly done rebuild would overwrite it. With
    // base 10 the height of 1,000 at point 0 is below the lowest allowed 1,280, which makes the
    // spline fail.
    fine[1] = 7;
    grid.SetHeightStepAndBase(64, 10);
    const std::vector<int32_t> before = FullMap(grid);
    EXPECT_FALSE(grid.SmoothFullMap());
    EXPECT_EQ(FullMap(grid), before);
}

TEST(TerrainGridEditTest, FillFineFromTrianglesMatchesSampling)
{
    CTerrainGrid grid;
    const std::vector<int32_t> grid32 = RandomHeights(kPoints, 21, 0, 0x100000);
    // Filled with -1, which no expected height can equal, so a point the method skipped would be
    // found.
    std::vector<int32_t> grid8(kFinePoints, -1);
    // The heights come from the arguments, so the grid itself may stay in mode 0. They go up to
    // 0x100000, beyond what 16 bits hold.
    grid.FillFineFromTriangles(grid32, grid8);
    EXPECT_EQ(grid8, ReferenceFine(grid32, kSide));
    for (int z = 0; z < kSide; z += 11)
        for (int x = 0; x < kSide; x += 7)
            ASSERT_EQ(grid8[4 * z * kFineSide + 4 * x], grid32[z * kSide + x]);
}

// Edits of a window: only the cells and spline points under it are redone.

namespace {

// Brush dabs at random places and of random sizes (the world's edges and the
// whole world included) on a grid of the given mode, each told to the grid
// as a window; after every few dabs the surface and the 8-bit heights must be
// those a full rebuild gives.
void ExpectWindowEditsMatchFullRebuild(TerrainMode mode, int step, int base, uint32_t seed,
                                       bool plateaus = false)
{
    CTerrainGrid grid;
    std::vector<int32_t> ground = RandomHeights(kPoints, seed, 20000, 40000);
    if (plateaus) {
        // Flat ground, even ramps and small steps: whole and half tangents,
        // roundings that fall exactly on a half.
        for (int i = 0; i < kPoints; ++i) {
            const int x = i % kSide, z = i / kSide;
            ground[i] =
                (x / 9 + z / 7) % 3 == 0 ? 25600 : 25600 + 128 * ((x + z) % 13) + (ground[i] % 3) * 64;
        }
    }
    SetHeights16(grid, ground);
    ASSERT_TRUE(grid.SetMode(mode));
    grid.SetHeightStepAndBase(step, base);
    const bool coarse = mode == kTerrainFiner16; // no finer surface to build
    // Besides checking which modes have a finer surface, this has the spline surface built before
    // the first edit. The dabs then have to update an existing surface, not start a new one.
    ASSERT_EQ(grid.GetFineHeights() == nullptr, coarse);
    const bool fine = mode == kTerrainFullMap;
    const int side = fine ? kFineSide : kSide;
    platform::CrtRand rand(seed + 1);
    for (int dab = 0; dab < 60; ++dab) {
        SCOPED_TRACE(dab);
        // The whole world, the widest window short of a whole rebuild, the
        // narrowest that is one.
        const int sizes[] = {side, side - 4, side - 3};
        // Dabs 9, 29 and 49 take the three special widths in order, and dabs 14, 34 and 54 take
        // them as heights in reverse. Dabs 19, 39 and 59 cover the whole world; the others are 1
        // to 40 points each way.
        const int w = dab % 20 == 19 ? side : dab % 20 == 9 ? sizes[dab / 20] : RandomIn(rand, 1, 40);
        const int h = dab % 20 == 19 ? side : dab % 20 == 14 ? sizes[2 - dab / 20] : RandomIn(rand, 1, 40);
        // The centre may lie up to a whole side outside the world on either end, so both the brush
        // and the marked window have to wrap.
        const int cx = RandomIn(rand, -side, 2 * side);
        const int cz = RandomIn(rand, -side, 2 * side);
        int32_t* heights = fine ? grid.GetFullMapHeights() : grid.GetHeights16();
        ApplyHeightBrush({heights, size_t(side) * side}, side, {}, w, h, cx, cz, kBrushAdd,
                         RandomIn(rand, -900, 900), {}, true, 0xFFFF);
        // The corner is computed as the brush computes it, (size - 1) / 2 before the centre. If
        // the two disagreed, changed points would lie outside the marked window and their surface
        // would stay old.
        grid.MarkHeightsChangedIn(cx - (w - 1) / 2, cz - (h - 1) / 2, w, h);
        // Read after each dab, although it is compared after every sixth, so that the surface is
        // brought up to date one window at a time. An error in an early window stays in the
        // surface and is found at the next comparison.
        const int32_t* surface = grid.GetFineHeights();
        ASSERT_EQ(surface == nullptr, coarse);
        if (dab % 6 != 5)
            continue;
        ExpectBytesDerived(grid);
        if (mode == kTerrainSpline16) {
            // A full build from the present heights, into a separate array, gives the expected
            // surface. In mode 3 there is nothing to rebuild, since the surface is the edited
            // array itself.
            std::vector<int32_t> full(kFinePoints);
            ASSERT_TRUE(grid.BuildSplineHeights(Heights16(grid), full));
            ASSERT_TRUE(std::equal(full.begin(), full.end(), surface));
        }
    }
}

} // namespace

TEST(TerrainGridEditTest, WindowEditsGiveTheFullRebuildsSurface)
{
    // The step and the base go into the rounding of the spline, so a window update is tested with
    // two settings of them and on random as well as regular ground.
    ExpectWindowEditsMatchFullRebuild(kTerrainSpline16, 128, 0, 11);
    ExpectWindowEditsMatchFullRebuild(kTerrainSpline16, 32, 100, 12); // a tall track's finer step
    ExpectWindowEditsMatchFullRebuild(kTerrainFullMap, 128, 0, 13);
    ExpectWindowEditsMatchFullRebuild(kTerrainFiner16, 128, 0, 14);
    ExpectWindowEditsMatchFullRebuild(kTerrainSpline16, 128, 0, 15, true);
    ExpectWindowEditsMatchFullRebuild(kTerrainSpline16, 32, 100, 16, true);
}

// A 512-cell world: windows over the wrap in both directions, a stretch of
// rows taller than the update takes at once, the widest window short of a
// whole rebuild.
TEST(TerrainGridEditTest, WindowEditsOnALargeWorldGiveTheFullRebuildsSurface)
{
    constexpr int kLarge = 512;
    CTerrainGrid grid;
    ASSERT_TRUE(grid.Resize(kLarge));
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    const std::vector<int32_t> ground = RandomHeights(size_t(kLarge) * kLarge, 41, 20000, 40000);
    std::copy(ground.begin(), ground.end(), grid.GetHeights16());
    grid.SyncBytesFromHeights();
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    // Builds the surface before the edits, so that they are handled as window updates.
    ASSERT_NE(grid.GetFineHeights(), nullptr);
    struct Window
    {
        int cx, cz, w, h;
    };
    // The first window covers columns and rows -7 to 8, so it wraps both ways. The second wraps at
    // column 511, the third in both directions from near the far corner. The last two are 508 =
    // 512 - 4 points wide and high, the largest size still treated as a window.
    const Window windows[] = {
        {0, 0, 16, 16}, {511, 3, 7, 40}, {-2, 510, 33, 5}, {200, 100, 508, 21}, {9, 300, 2, 508}};
    int32_t value = 700;
    for (const Window& window : windows) {
        ApplyHeightBrush({grid.GetHeights16(), size_t(kLarge) * kLarge}, kLarge, {}, window.w, window.h,
                         window.cx, window.cz, kBrushAdd, value, {}, true, 0xFFFF);
        grid.MarkHeightsChangedIn(window.cx - (window.w - 1) / 2, window.cz - (window.h - 1) / 2, window.w,
                                  window.h);
        // The change alternates in sign and shrinks (700, -350, 175, -87, 43), so windows that
        // overlap do not cancel each other out.
        value = -value / 2;
    }
    // Read once after all five edits. The windows marked in between must add up, as forgetting one
    // would leave its part of the surface old.
    const int32_t* surface = grid.GetFineHeights();
    ASSERT_NE(surface, nullptr);
    std::vector<int32_t> full(size_t(16) * kLarge * kLarge);
    ASSERT_TRUE(grid.BuildSplineHeights(Heights16(grid), full));
    EXPECT_TRUE(std::equal(full.begin(), full.end(), surface));
    ExpectBytesDerived(grid);
}

TEST(TerrainGridEditTest, WindowEditsFollowTheHeightStepAndFailLikeAFullBuild)
{
    CTerrainGrid grid;
    SetHeights16(grid, RandomHeights(kPoints, 21, 20000, 40000));
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    int step = 128;
    // The callback reads step through a reference, so the later assignment takes effect the next
    // time the grid reports a change.
    grid.SetChangeCallback([&] { grid.SetHeightStepAndBase(step, 0); });
    ASSERT_NE(grid.GetFineHeights(), nullptr);

    // The owner changes the step when told of an edit: the whole surface follows.
    step = 64;
    // One cell is marked, but the callback changes the step in the same edit. A step acts on the
    // rounding of the whole surface, so redoing just the marked window would leave the rest built
    // with 128.
    grid.GetHeights16()[5 * kSide + 7] += 100;
    grid.MarkHeightsChangedIn(7, 5, 1, 1);
    std::vector<int32_t> full(kFinePoints);
    ASSERT_TRUE(grid.BuildSplineHeights(Heights16(grid), full));
    const int32_t* surface = grid.GetFineHeights();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), surface));

    // A height the step cannot hold fails the surface, as a full build does;
    // mended, the surface comes back.
    grid.GetHeights16()[9 * kSide + 3] = 0x10000 * 64;
    grid.MarkHeightsChangedIn(3, 9, 1, 1);
    // The edit leaves no surface at all, not one that is out of date. After the height is mended,
    // a window of one cell must bring back the whole surface, not just the part around it.
    EXPECT_EQ(grid.GetFineHeights(), nullptr);
    grid.GetHeights16()[9 * kSide + 3] = 30000;
    grid.MarkHeightsChangedIn(3, 9, 1, 1);
    surface = grid.GetFineHeights();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(grid.BuildSplineHeights(Heights16(grid), full));
    EXPECT_TRUE(std::equal(full.begin(), full.end(), surface));
}

TEST(TerrainGridEditTest, TakeHeightsReplacesTheModeWithoutConverting)
{
    CTerrainGrid grid;
    SetHeights16(grid, RandomHeights(kPoints, 31, 20000, 40000));
    ASSERT_TRUE(grid.SetMode(kTerrainSpline16));
    const uint32_t before = grid.GetHeightsVersion();

    std::vector<int32_t> fine = RandomHeights(kFinePoints, 32, 0, 0xFFFF);
    // Kept because the vector is handed over to the grid, and its contents should not be relied on
    // after the call.
    const std::vector<int32_t> expected = fine;
    ASSERT_TRUE(grid.TakeHeights(kTerrainFullMap, fine));
    EXPECT_EQ(grid.GetMode(), kTerrainFullMap);
    EXPECT_EQ(FullMap(grid), expected);
    EXPECT_EQ(grid.GetHeights16(), nullptr);
    // The new heights replace the old without being converted, but users of the heights must still
    // learn of the change.
    EXPECT_NE(grid.GetHeightsVersion(), before);
    ExpectBytesDerived(grid);

    // A size that is not the mode's changes nothing.
    std::vector<int32_t> wrong(kPoints + 1, 5);
    EXPECT_FALSE(grid.TakeHeights(kTerrainFiner16, wrong));
    EXPECT_FALSE(grid.TakeHeights(kTerrainTraditional8, wrong));
    EXPECT_EQ(FullMap(grid), expected);

    std::vector<int32_t> coarse = RandomHeights(kPoints, 33, 0, 0xFFFF);
    const std::vector<int32_t> coarseExpected = coarse;
    // Going from the Full Map to spline mode this way takes the 32-ft heights as given and drops
    // the Full Map. The surface must then come from the new heights, which the full build below
    // confirms.
    ASSERT_TRUE(grid.TakeHeights(kTerrainSpline16, coarse));
    EXPECT_EQ(grid.GetMode(), kTerrainSpline16);
    EXPECT_EQ(Heights16(grid), coarseExpected);
    EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
    ExpectBytesDerived(grid);
    std::vector<int32_t> full(kFinePoints);
    ASSERT_TRUE(grid.BuildSplineHeights(coarseExpected, full));
    const int32_t* surface = grid.GetFineHeights();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), surface));
}

TEST(TerrainGridEditTest, ResizeClearsInTheMemoryItHasRoomIn)
{
    // A reset shrinks a 512-cell world to 256 cells and the next open grows it
    // again: the arrays keep their memory and come back cleared.
    CTerrainGrid grid;
    ASSERT_TRUE(grid.Resize(512));
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    grid.GetHeights8()[5] = 7;
    grid.GetTileMap()[5] = 9;
    grid.GetCellRecords()[7] = 3;
    // The addresses are noted while the arrays have their full size. If both resizes work within
    // the memory already there, the same addresses must come back at the end.
    const uint8_t* heights8 = grid.GetHeights8();
    const uint16_t* tiles = grid.GetTileMap();
    const uint8_t* records = grid.GetCellRecords();
    // With true as second argument, the resize leaves the contents that ClearHeights gives instead
    // of zeros; the comparison with the cleared grid below relies on this.
    ASSERT_TRUE(grid.Resize(256, true));
    EXPECT_EQ(grid.GetCells(), 256);
    ASSERT_TRUE(grid.Resize(512, true));
    EXPECT_EQ(grid.GetHeights8(), heights8);
    EXPECT_EQ(grid.GetTileMap(), tiles);
    EXPECT_EQ(grid.GetCellRecords(), records);

    CTerrainGrid cleared;
    ASSERT_TRUE(cleared.Resize(512));
    ASSERT_TRUE(cleared.SetMode(kTerrainFullMap));
    cleared.ClearHeights();
    const std::size_t n = 512 * 512;
    // The mode lasts through shrinking and growing, so the Full Map has to be back at 16 points
    // per cell, and the marks written at the start must be gone from the reused memory.
    EXPECT_EQ(grid.GetMode(), kTerrainFullMap);
    EXPECT_TRUE(std::equal(grid.GetHeights8(), grid.GetHeights8() + n, cleared.GetHeights8()));
    EXPECT_TRUE(std::equal(grid.GetTileMap(), grid.GetTileMap() + n, cleared.GetTileMap()));
    EXPECT_TRUE(std::equal(grid.GetCellRecords(), grid.GetCellRecords() + n * CTerrainGrid::kCellRecordSize,
                           cleared.GetCellRecords()));
    EXPECT_TRUE(
        std::equal(grid.GetFullMapHeights(), grid.GetFullMapHeights() + n * 16, cleared.GetFullMapHeights()));
}
