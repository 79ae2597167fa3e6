#include "LakeTestSupport.h"
#include "water/LakeSet.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace laketest;

namespace {

// A basin whose floor points 10..20 give lake tiles 9..20 (ground 20) inside
// a wall of ground 120, on a world of ground 40.
Ground8 BasinWorld()
{
    Ground8 g(10);
    g.Basin(10, 10, 20, 20);
    return g;
}

int32_t Flags(const CLakeSet& set, int lake)
{
    return set.GetLake(lake)->errorFlags;
}

// The random numbers of the random fixtures: 0 .. range - 1.
struct Random
{
    uint32_t state;
    uint32_t operator()(uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

} // namespace

TEST(LakeSolverTest, FloodsTheBasinAndFindsItsHold)
{
    for (LakeNotchMode mode : {LakeNotchMode::NotchTiles, LakeNotchMode::NotchEdges}) {
        Ground8 g = BasinWorld();
        CLakeSet set;
        set.SetNotchMode(mode);
        set.AddLake(Lake(50, {{15, 15}}));
        set.Solve(g.ground, 0);
        const LakeEntry& lake = *set.GetLake(0);
        EXPECT_EQ(lake.errorFlags, 0);
        EXPECT_EQ(lake.tileCount, 144);
        EXPECT_EQ(CountTiles(set, 1), 144);
        EXPECT_EQ(set.LakeAtTile(9, 9), 0);
        EXPECT_EQ(set.LakeAtTile(20, 20), 0);
        EXPECT_EQ(set.LakeAtTile(8, 15), -1);
        EXPECT_EQ(set.LakeAtTile(21, 15), -1);
        EXPECT_EQ(lake.holdHeight, 119);
        EXPECT_EQ(lake.escapeTile, -1);
        EXPECT_EQ(lake.firstX, 9);
        EXPECT_EQ(lake.firstZ, 9);
        EXPECT_EQ(lake.lastX, 20);
        EXPECT_EQ(lake.lastZ, 20);
        EXPECT_EQ(lake.spotCount, 0);
        EXPECT_EQ(lake.spotDivisor, 1);
    }
}

// Every error bit from a small world of its own.
TEST(LakeSolverTest, ErrorBits)
{
    struct Case
    {
        const char* what;
        int32_t height;
        std::pair<int, int> seed;
        int32_t mainWater;
        int32_t expected;
    };
    const Case cases[] = {
        {"valid", 50, {15, 15}, 0, 0},
        {"seed on the wall above the water", 50, {8, 15}, 0, kLakeSeedAboveWater},
        // 120 is a multiple of 4: the wall's points lie at the water too.
        {"water at the rim spills", 120, {15, 15}, 0, kLakeSpills | kLakeGroundAtWater},
        {"water above the rim spills", 130, {15, 15}, 0, kLakeSpills},
        // The floor (20) lies under the main water (30): the lake drains into it.
        {"reaches the main water", 50, {15, 15}, 30, kLakeReachesMainWater | kLakeSpills},
        {"not above the main water",
         50,
         {15, 15},
         50,
         kLakeNotAboveMainWater | kLakeReachesMainWater | kLakeSpills},
        {"main water below the floor", 50, {15, 15}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ground8 g = BasinWorld();
        CLakeSet set;
        set.AddLake(Lake(c.height, {c.seed}));
        set.Solve(g.ground, c.mainWater);
        EXPECT_EQ(Flags(set, 0), c.expected);
        EXPECT_EQ(set.GetErrorBits(), c.expected);
    }
}

TEST(LakeSolverTest, SpillAtTheRimFloodsTheRimTile)
{
    // The water equal to the rim height floods the rim tile.
    TileGround g(8, 40);
    g.Basin(10, 10, 14, 14, 20, 60);
    g.Tiles(15, 12, 15, 12, 50); // a gap in the east wall
    CLakeSet set;
    set.AddLake(Lake(50, {{12, 12}}));
    set.Solve(g.ground, 0);
    EXPECT_TRUE(Flags(set, 0) & kLakeSpills);
    EXPECT_EQ(set.LakeAtTile(15, 12), 0);
    EXPECT_EQ(set.GetLake(0)->holdHeight, 49);
    EXPECT_EQ(set.GetLake(0)->escapeTile, TileIndex(16, 12));

    set.GetLake(0)->waterHeight = 49;
    set.Solve(g.ground, 0);
    EXPECT_EQ(Flags(set, 0), 0);
    EXPECT_EQ(set.LakeAtTile(15, 12), -1);
    EXPECT_EQ(set.GetLake(0)->tileCount, 25);
}

TEST(LakeSolverTest, OverlapAndTouching)
{
    // Two lakes of different heights in one basin: the first owns the tiles, both are flagged.
    {
        Ground8 g = BasinWorld();
        CLakeSet set;
        set.AddLake(Lake(50, {{12, 12}}));
        set.AddLake(Lake(60, {{18, 18}}));
        set.Solve(g.ground, 0);
        EXPECT_EQ(Flags(set, 0), kLakeOverlapsOtherHeight);
        // The second lake's seed stands in the first lake's water: it has no basin of its own.
        EXPECT_EQ(Flags(set, 1), kLakeOverlapsOtherHeight | kLakeSpills);
        EXPECT_EQ(CountTiles(set, 1), 144);
        EXPECT_EQ(CountTiles(set, 2), 0);
        EXPECT_EQ(set.GetLake(1)->tileCount, 0);
    }
    // Same height in one basin: one lake with two seeds is what the user wants.
    {
        Ground8 g = BasinWorld();
        CLakeSet set;
        set.AddLake(Lake(50, {{12, 12}}));
        set.AddLake(Lake(50, {{18, 18}}));
        set.Solve(g.ground, 0);
        EXPECT_EQ(Flags(set, 0), kLakeTouchesSameHeight);
        EXPECT_EQ(Flags(set, 1), kLakeTouchesSameHeight | kLakeSpills);
    }
    // Two basins parted by a thin wall of points: in the edge flood their
    // tiles touch along an edge without overlapping.
    for (int32_t second : {50, 70}) {
        Ground8 g(10);
        g.Basin(10, 10, 20, 14);
        g.Points(15, 8, 15, 16, 30);
        CLakeSet set;
        set.AddLake(Lake(50, {{12, 12}}));
        set.AddLake(Lake(second, {{18, 12}}));
        set.Solve(g.ground, 0);
        EXPECT_EQ(set.LakeAtTile(14, 12), 0);
        EXPECT_EQ(set.LakeAtTile(15, 12), 1);
        const int32_t expected = second == 50 ? kLakeTouchesSameHeight : 0;
        EXPECT_EQ(Flags(set, 0), expected) << second;
        EXPECT_EQ(Flags(set, 1), expected) << second;
    }
    // Diagonal contact alone sets nothing.
    {
        TileGround g(8, 40);
        g.Tiles(5, 5, 15, 15, 80);
        g.Tiles(10, 10, 10, 10, 20);
        g.Tiles(11, 11, 11, 11, 20);
        CLakeSet set;
        set.AddLake(Lake(30, {{10, 10}}));
        set.AddLake(Lake(30, {{11, 11}}));
        set.Solve(g.ground, 0);
        EXPECT_EQ(Flags(set, 0), 0);
        EXPECT_EQ(Flags(set, 1), 0);
        EXPECT_EQ(set.GetLake(0)->holdHeight, 79);
        EXPECT_EQ(set.GetLake(0)->tileCount, 1);
    }
}

TEST(LakeSolverTest, GroundAtTheWaterOnEightBitTerrain)
{
    // A floor point at 10 (water 40) inside a floor of 5.
    for (LakeNotchMode mode : {LakeNotchMode::NotchTiles, LakeNotchMode::NotchEdges}) {
        Ground8 g = BasinWorld();
        g.Point(14, 16, 10);
        CLakeSet set;
        set.SetNotchMode(mode);
        set.AddLake(Lake(40, {{12, 12}}));
        set.Solve(g.ground, 0);
        const LakeEntry& lake = *set.GetLake(0);
        EXPECT_EQ(lake.errorFlags, kLakeGroundAtWater);
        EXPECT_EQ(lake.spotDivisor, 1);
        ASSERT_EQ(lake.spotCount, 1);
        EXPECT_EQ(lake.spotX[0], 14);
        EXPECT_EQ(lake.spotZ[0], 16);
    }
}

TEST(LakeSolverTest, SpotsOnFinerTerrainAreTriangleCorners)
{
    // Full Map terrain (8-ft points): one flat triangle at the water among
    // points just below it. Point heights are in 1/128 ft; water height h is
    // the level h * 64.
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    int32_t* fine = grid.GetFullMapHeights();
    ASSERT_NE(fine, nullptr);
    const int side = 1024;
    auto point = [&](int x, int z, int32_t v) { fine[(z & (side - 1)) * side + (x & (side - 1))] = v; };
    for (int i = 0; i < side * side; ++i)
        fine[i] = 200 * 64;
    // Basin: points 40..80 at 90, inside a world of 200.
    for (int z = 40; z <= 80; ++z)
        for (int x = 40; x <= 80; ++x)
            point(x, z, 90 * 64);
    // Tile (15, 15) covers points 60..64: a triangle of square (c=0, r=0),
    // which splits along its low-to-high diagonal: (0,0), (1,0), (1,1).
    point(60, 60, 100 * 64);
    point(61, 60, 100 * 64);
    point(61, 61, 100 * 64);
    std::vector<int32_t> lowest(256 * 256);
    LakeGround ground;
    ASSERT_TRUE(grid.FillLakeGround(ground, lowest));
    ASSERT_EQ(GroundPointsPerCell(ground), 4);

    CLakeSet set;
    set.AddLake(Lake(100, {{12, 12}}));
    set.Solve(ground, 0);
    const LakeEntry& lake = *set.GetLake(0);
    EXPECT_EQ(lake.errorFlags, kLakeGroundAtWater);
    EXPECT_EQ(lake.spotDivisor, 4);
    ASSERT_EQ(lake.spotCount, 3);
    std::set<std::pair<int, int>> spots;
    for (int i = 0; i < lake.spotCount; ++i)
        spots.insert({lake.spotX[i], lake.spotZ[i]});
    EXPECT_EQ(spots, (std::set<std::pair<int, int>>{{60, 60}, {61, 60}, {61, 61}}));

    // The other diagonal is no triangle of that square.
    point(61, 61, 90 * 64);
    point(60, 61, 100 * 64);
    ASSERT_TRUE(grid.FillLakeGround(ground, lowest));
    set.Solve(ground, 0);
    EXPECT_EQ(set.GetLake(0)->errorFlags, 0);
    EXPECT_EQ(set.GetLake(0)->spotCount, 0);
}

TEST(LakeSolverTest, SeedCountsAndTooManyLakes)
{
    Ground8 g = BasinWorld();
    CLakeSet set;
    LakeEntry none = Lake(50, {});
    set.AddLake(none);
    LakeEntry nine =
        Lake(50, {{15, 15}, {15, 15}, {15, 15}, {15, 15}, {15, 15}, {15, 15}, {15, 15}, {15, 15}});
    nine.seedCount = 9;
    set.AddLake(nine);
    set.Solve(g.ground, 0);
    // A lake without seeds covers nothing, spills and is flagged.
    EXPECT_EQ(Flags(set, 0), kLakeSpills | kLakeBadSeedCount);
    EXPECT_EQ(set.GetLake(0)->holdHeight, -1);
    EXPECT_EQ(set.GetLake(0)->tileCount, 0);
    // Nine seeds: the first eight flood, the count is flagged.
    EXPECT_EQ(Flags(set, 1), kLakeBadSeedCount);
    EXPECT_EQ(set.GetLake(1)->tileCount, 144);

    // A count of 256 becomes 255 and marks every lake.
    CLakeSet many;
    for (int i = 0; i < 255; ++i)
        many.AddLake(Lake(50, {{i, 200}}));
    many.SetCount(256);
    many.Solve(LakeGround{}, 0); // the count is judged before the ground
    EXPECT_EQ(many.GetCount(), 255);
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(Flags(many, i) & kLakeBadSeedCount) << i;

    CLakeSet negative;
    negative.SetCount(-3);
    negative.Solve(g.ground, 0);
    EXPECT_EQ(negative.GetCount(), 0);
    EXPECT_EQ(negative.GetTileMap().size(), 256u * 256u);
}

TEST(LakeSolverTest, GroundOfAnotherWorldLeavesLakesWithoutTiles)
{
    // A 512-tile set over an 8-bit ground.
    Ground8 g = BasinWorld();
    CLakeSet set;
    ASSERT_TRUE(set.SetWorldSize(512));
    set.AddLake(Lake(50, {{15, 15}}));
    set.GetLake(0)->errorFlags = kLakeSpills;
    set.GetLake(0)->tileCount = 7;
    set.Solve(g.ground, 0);
    EXPECT_EQ(set.GetErrorBits(), 0);
    EXPECT_EQ(set.GetLake(0)->tileCount, 0);
    EXPECT_EQ(set.GetLake(0)->holdHeight, -1);
    ASSERT_EQ(set.GetTileMap().size(), 512u * 512u);
    EXPECT_EQ(CountTiles(set, 1), 0);

    // A ground without heights is no ground.
    CLakeSet small;
    small.AddLake(Lake(50, {{15, 15}}));
    small.Solve(LakeGround{}, 0);
    EXPECT_EQ(small.GetLake(0)->tileCount, 0);
}

TEST(LakeSolverTest, BoundsWrapAtTheWorldsEdge)
{
    // Floor points 251..258 (wrapping) give tiles 250..255 and 0..2.
    Ground8 g(10);
    g.Basin(251, 100, 258, 104);
    CLakeSet set;
    set.AddLake(Lake(70, {{252, 101}, {1, 103}}));
    set.Solve(g.ground, 0);
    const LakeEntry& lake = *set.GetLake(0);
    EXPECT_EQ(lake.errorFlags, 0);
    EXPECT_EQ(lake.tileCount, 9 * 6);
    EXPECT_EQ(lake.firstX, 250);
    EXPECT_EQ(lake.lastX, 2);
    EXPECT_EQ(lake.firstZ, 99);
    EXPECT_EQ(lake.lastZ, 104);
}

TEST(LakeSolverTest, WrapAwareSpanRows)
{
    struct Case
    {
        std::vector<int> present;
        int n;
        int first;
        int last;
    };
    const Case cases[] = {
        {{}, 8, 0, 0},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, 0, 7},
        {{2, 3, 4}, 8, 2, 4},
        {{6, 7, 0, 1}, 8, 6, 1},
        {{0, 7}, 8, 7, 0},
        // Two gaps of equal length: the first found from position 0 wins.
        {{0, 4}, 8, 4, 0},
        {{3}, 8, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> row(c.n, 0);
        for (int p : c.present)
            row[p] = 1;
        int first = -1;
        int last = -1;
        WrapAwareSpan(row, first, last);
        EXPECT_EQ(first, c.first) << c.present.size();
        EXPECT_EQ(last, c.last) << c.present.size();
    }
}

// Every row of up to 10 positions: the span lies after the longest absent run
// (the first such run from position 0, runs wrapping round the row's end).
TEST(LakeSolverTest, WrapAwareSpanOfEveryShortRow)
{
    for (int n = 1; n <= 10; ++n) {
        for (int bits = 1; bits < (1 << n) - 1; ++bits) {
            std::vector<uint8_t> row(static_cast<std::size_t>(n));
            for (int p = 0; p < n; ++p)
                row[static_cast<std::size_t>(p)] = static_cast<uint8_t>((bits >> p) & 1);
            int bestStart = -1, bestLength = 0;
            for (int p = 0; p < n; ++p) {
                if (row[std::size_t(p)] != 0 || row[std::size_t((p + n - 1) % n)] == 0)
                    continue;
                int length = 0;
                while (row[std::size_t((p + length) % n)] == 0)
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestStart = p;
                }
            }
            int first = -1, last = -1;
            WrapAwareSpan(row, first, last);
            EXPECT_EQ(first, (bestStart + bestLength) % n) << n << " " << bits;
            EXPECT_EQ(last, (bestStart + n - 1) % n) << n << " " << bits;
            const uint64_t word = static_cast<uint64_t>(bits);
            int bitsFirst = -1, bitsLast = -1;
            WrapAwareSpanOfBits(std::span(&word, 1), n, bitsFirst, bitsLast);
            EXPECT_EQ(bitsFirst, first) << n << " " << bits;
            EXPECT_EQ(bitsLast, last) << n << " " << bits;
        }
    }
}

// Rows as bits give the spans of rows as bytes: rows of the world's sizes
// and odd lengths, empty and full, runs at either end and across the words.
TEST(LakeSolverTest, WrapAwareSpanOfBitsAnswersAsOfBytes)
{
    Random next{99};
    for (const int n : {1, 63, 64, 65, 100, 256, 512}) {
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> row(static_cast<std::size_t>(n));
            std::vector<uint64_t> words((std::size_t(n) + 63) / 64);
            const int kind = round % 5;
            const uint32_t density = 1 + next(8);
            const int runStart = static_cast<int>(next(static_cast<uint32_t>(n)));
            const int runLength = static_cast<int>(next(static_cast<uint32_t>(n) + 1));
            for (int p = 0; p < n; ++p) {
                bool present = kind == 0 ? next(density) == 0 : kind == 1 ? next(density) != 0 : kind == 4;
                if (kind == 2 || kind == 3)
                    present = ((p - runStart + n) % n < runLength) == (kind == 2);
                row[std::size_t(p)] = present ? 1 : 0;
                if (present)
                    words[std::size_t(p) / 64] |= uint64_t(1) << (p % 64);
            }
            int first = -1, last = -1, bitsFirst = -1, bitsLast = -1;
            WrapAwareSpan(row, first, last);
            WrapAwareSpanOfBits(words, n, bitsFirst, bitsLast);
            EXPECT_EQ(bitsFirst, first) << n << " " << round;
            EXPECT_EQ(bitsLast, last) << n << " " << round;
        }
    }
}

TEST(LakeSolverTest, ErrorTexts)
{
    EXPECT_EQ(LakeErrorText(1), "A seed tile is above the water - lower the seed or raise the height");
    EXPECT_EQ(LakeErrorText(2), "The water spills over the rim - lower the height or raise the rim");
    EXPECT_EQ(LakeErrorText(4), "The lake reaches the track's main water - it would drain into it");
    EXPECT_EQ(LakeErrorText(8), "The lake is no higher than the track's main water - raise its height");
    EXPECT_EQ(LakeErrorText(16), "The lake overlaps another lake at a different height - separate them");
    EXPECT_EQ(
        LakeErrorText(32),
        "The lake shares or touches another lake at the same height - make them one lake with two seeds");
    EXPECT_EQ(LakeErrorText(64), "The ground is exactly at the water's height - move it by a quarter step");
    EXPECT_EQ(LakeErrorText(128), "Too many lakes, or a lake with no seed or more than 8 seeds");
    for (int other : {0, 3, 256, -1})
        EXPECT_TRUE(LakeErrorText(other).empty()) << other;
}

// The working memory kept from one solve must not leak into the next: a set
// solved many times over changing lakes, grounds and world sizes answers as a
// fresh set does, and a copy starts clean.
TEST(LakeSolverTest, ResolvingAnswersAsAFreshSolve)
{
    auto expectSame = [](const CLakeSet& reused, const CLakeSet& fresh) {
        ASSERT_EQ(reused.GetCount(), fresh.GetCount());
        EXPECT_TRUE(std::ranges::equal(reused.GetTileMap(), fresh.GetTileMap()));
        for (int i = 0; i < fresh.GetCount(); ++i) {
            SCOPED_TRACE(i);
            const LakeEntry& a = *reused.GetLake(i);
            const LakeEntry& b = *fresh.GetLake(i);
            EXPECT_EQ(a.errorFlags, b.errorFlags);
            EXPECT_EQ(a.holdHeight, b.holdHeight);
            EXPECT_EQ(a.escapeTile, b.escapeTile);
            EXPECT_EQ(a.tileCount, b.tileCount);
            EXPECT_EQ(a.spotCount, b.spotCount);
            EXPECT_EQ(a.spotX, b.spotX);
            EXPECT_EQ(a.spotZ, b.spotZ);
            EXPECT_EQ(std::tie(a.firstX, a.firstZ, a.lastX, a.lastZ), std::tie(b.firstX, b.firstZ, b.lastX, b.lastZ));
        }
    };

    CLakeSet reused;
    Ground8 basins = BasinWorld();
    basins.Basin(40, 40, 50, 44, 5, 12);
    TileGround big(9, 40);
    big.Tiles(100, 100, 140, 130, 20);
    big.Tiles(300, 10, 310, 20, 20);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Two lakes in their basins, one of them meeting the ground at its water.
        reused.SetWorldSize(256);
        reused.Clear();
        reused.AddLake(Lake(50, {{15, 15}}));
        reused.AddLake(Lake(20 + round, {{45, 42}, {42, 41}}));
        reused.Solve(basins.ground, 0);
        CLakeSet fresh;
        fresh.AddLake(Lake(50, {{15, 15}}));
        fresh.AddLake(Lake(20 + round, {{45, 42}, {42, 41}}));
        fresh.Solve(basins.ground, 0);
        expectSame(reused, fresh);

        // A bigger world, then back.
        reused.SetWorldSize(512);
        reused.AddLake(Lake(30, {{120, 110}}));
        reused.AddLake(Lake(30, {{305, 15}}));
        reused.Solve(big.ground, 0);
        CLakeSet freshBig;
        freshBig.SetWorldSize(512);
        freshBig.AddLake(Lake(30, {{120, 110}}));
        freshBig.AddLake(Lake(30, {{305, 15}}));
        freshBig.Solve(big.ground, 0);
        expectSame(reused, freshBig);

        CLakeSet copy(reused);
        copy.Solve(big.ground, 0);
        expectSame(copy, freshBig);
    }
}

namespace {

// What each lake's hold and escape must be: the seed-by-seed spill search
// (which floods from every seed on its own), taken together as a solve does.
void ExpectHoldsAsSeedBySeed(CLakeSet& set, const LakeGround& ground, int32_t mainWater)
{
    for (int i = 0; i < set.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const LakeEntry& lake = *set.GetLake(i);
        bool escapes = false;
        int32_t remembered = -1, lowest = 1024, lowestEscape = -1;
        for (int s = 0; s < lake.seedCount; ++s) {
            int32_t escape = -1;
            const int32_t r = set.SpillHeightFrom(ground, mainWater, lake.seeds[s].x, lake.seeds[s].z, i, escape);
            if (r == -1) {
                escapes = true;
                if (remembered == -1 && escape != -1)
                    remembered = escape;
            } else if (r < lowest) {
                lowest = r;
                lowestEscape = escape;
            }
        }
        EXPECT_EQ(lake.holdHeight, escapes ? -1 : lowest);
        const bool spills = escapes || lowest < lake.waterHeight;
        EXPECT_EQ((lake.errorFlags & kLakeSpills) != 0, spills);
        if (spills) {
            EXPECT_EQ(lake.escapeTile, remembered != -1 ? remembered : lowestEscape);
        }
    }
}

} // namespace

// Seeds that reach the same low tile share one flood in a solve; on random
// ground, with seeds crowded into small areas so that many share a basin, the
// holds and escapes are those of searching from every seed.
TEST(LakeSolverTest, SharedFloodsGiveTheHoldsOfSeedBySeedSearches)
{
    Random next{4242};
    auto addLakes = [&](CLakeSet& set, int count, int heightBase, int heightRange) {
        for (int i = 0; i < count; ++i) {
            const int cx = static_cast<int>(next(240)), cz = static_cast<int>(next(240));
            LakeEntry lake;
            lake.waterHeight = heightBase + static_cast<int32_t>(next(static_cast<uint32_t>(heightRange)));
            lake.attributes = 1;
            lake.seedCount = 1 + static_cast<int32_t>(next(LakeEntry::kMaxSeeds));
            for (int s = 0; s < lake.seedCount; ++s)
                lake.seeds[s] = {static_cast<uint16_t>(cx + next(6)), static_cast<uint16_t>(cz + next(6))};
            set.AddLake(lake);
        }
    };
    for (LakeNotchMode mode : {LakeNotchMode::NotchTiles, LakeNotchMode::NotchEdges}) {
        SCOPED_TRACE(static_cast<int>(mode));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Bumpy 8-bit ground: random points, smoothed once.
            Ground8 g;
            for (auto& h : g.heights)
                h = static_cast<uint8_t>(next(40));
            std::vector<uint8_t> smooth(g.heights.size());
            for (int z = 0; z < 256; ++z)
                for (int x = 0; x < 256; ++x) {
                    int sum = 0;
                    for (int dz = -1; dz <= 1; ++dz)
                        for (int dx = -1; dx <= 1; ++dx)
                            sum += g.heights[std::size_t((z + dz) & 255) * 256 + ((x + dx) & 255)];
                    smooth[std::size_t(z) * 256 + x] = static_cast<uint8_t>(sum / 9);
                }
            g.heights = smooth;
            g.ground.heights8 = g.heights.data();
            CLakeSet set;
            set.SetNotchMode(mode);
            addLakes(set, 60, 40, 60);
            set.Solve(g.ground, round == 1 ? 60 : 0);
            ExpectHoldsAsSeedBySeed(set, g.ground, round == 1 ? 60 : 0);

            // The same on 16-bit ground.
            CTerrainGrid grid;
            ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
            int32_t* heights = grid.GetHeights16();
            for (std::size_t p = 0; p < 256 * 256; ++p)
                heights[p] = static_cast<int32_t>(smooth[p]) * 256 + static_cast<int32_t>(next(256));
            grid.SyncBytesFromHeights();
            std::vector<int32_t> lowest(256 * 256);
            LakeGround fine;
            ASSERT_TRUE(grid.FillLakeGround(fine, lowest));
            fine.ceiling = 1023;
            CLakeSet fineSet;
            fineSet.SetNotchMode(mode);
            addLakes(fineSet, 60, 40, 60);
            fineSet.Solve(fine, 0);
            ExpectHoldsAsSeedBySeed(fineSet, fine, 0);
        }
    }
}

namespace {

// What the solve counts from its finished tile map, worked out here tile by
// tile: counts, wrap-aware bounds, main water under a tile, ground at the
// water (lakes without notches) and lakes of one height touching along an
// edge (which the flood may also find, so only one way).
void ExpectCountsOfTheMap(const CLakeSet& set, const LakeGround& ground, int32_t mainWater)
{
    const int size = set.GetWorldSize();
    const int shift = set.GetShift();
    const int count = set.GetCount();
    const std::span<const uint8_t> map = set.GetTileMap();
    ASSERT_EQ(map.size(), std::size_t(size) * size);
    const bool edges = set.GetNotchMode() == LakeNotchMode::NotchEdges && GroundPointsPerCell(ground) > 0;
    auto owner = [&](int x, int z) {
        return map[std::size_t(x & (size - 1)) + (std::size_t(z & (size - 1)) << shift)];
    };
    std::vector<int32_t> tiles(count), flags(count);
    std::vector<std::vector<uint8_t>> xs(count, std::vector<uint8_t>(size)), zs(xs);
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            const int o = owner(x, z);
            if (o == 0)
                continue;
            const LakeEntry& lake = *set.GetLake(o - 1);
            ++tiles[o - 1];
            xs[o - 1][x] = 1;
            zs[o - 1][z] = 1;
            for (const int n : {owner(x + 1, z), owner(x, z + 1)})
                if (n != 0 && n != o && set.GetLake(n - 1)->waterHeight == lake.waterHeight) {
                    flags[o - 1] |= kLakeTouchesSameHeight;
                    flags[n - 1] |= kLakeTouchesSameHeight;
                }
            if (mainWater > 0 && WaterToGroundUnits(ground, mainWater) >= TileGroundHeight(ground, x, z))
                flags[o - 1] |= kLakeReachesMainWater;
            bool atWater = IsGroundAtWater(ground, x, z, lake.waterHeight);
            for (int k = 0; k < 4 && !edges; ++k) {
                const int nx = x + (k == 1) - (k == 3), nz = z + (k == 2) - (k == 0);
                atWater =
                    atWater || (owner(nx, nz) == 0 && IsGroundAtWater(ground, nx, nz, lake.waterHeight));
            }
            if (atWater)
                flags[o - 1] |= kLakeGroundAtWater;
        }
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const LakeEntry& lake = *set.GetLake(i);
        EXPECT_EQ(lake.tileCount, tiles[i]);
        int first = 0, last = 0;
        WrapAwareSpan(xs[i], first, last);
        EXPECT_EQ(std::pair(int(lake.firstX), int(lake.lastX)), std::pair(first, last));
        WrapAwareSpan(zs[i], first, last);
        EXPECT_EQ(std::pair(int(lake.firstZ), int(lake.lastZ)), std::pair(first, last));
        EXPECT_EQ(lake.errorFlags & kLakeReachesMainWater, flags[i] & kLakeReachesMainWater);
        if (!set.HasNotches(i)) {
            EXPECT_EQ(lake.errorFlags & kLakeGroundAtWater, flags[i] & kLakeGroundAtWater);
        }
        if (flags[i] & kLakeTouchesSameHeight) {
            EXPECT_TRUE(lake.errorFlags & kLakeTouchesSameHeight);
        }
    }
}

void ExpectSameSolve(const CLakeSet& direct, const CLakeSet& general)
{
    ASSERT_EQ(direct.GetCount(), general.GetCount());
    EXPECT_TRUE(std::ranges::equal(direct.GetTileMap(), general.GetTileMap()));
    for (int i = 0; i < general.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const LakeEntry& a = *direct.GetLake(i);
        const LakeEntry& b = *general.GetLake(i);
        EXPECT_EQ(a.errorFlags, b.errorFlags);
        EXPECT_EQ(a.holdHeight, b.holdHeight);
        EXPECT_EQ(a.escapeTile, b.escapeTile);
        EXPECT_EQ(a.tileCount, b.tileCount);
        EXPECT_EQ(a.spotCount, b.spotCount);
        EXPECT_EQ(a.spotDivisor, b.spotDivisor);
        EXPECT_EQ(a.spotX, b.spotX);
        EXPECT_EQ(a.spotZ, b.spotZ);
        EXPECT_EQ(std::tie(a.firstX, a.firstZ, a.lastX, a.lastZ),
                  std::tie(b.firstX, b.firstZ, b.lastX, b.lastZ));
    }
}

} // namespace

namespace {

// Hills and hollows of random bytes, cut to steps of 4 when asked (flat
// stretches where floods meet equal levels).
template <class Next> std::vector<uint8_t> HillBytes(Next& next, int side, bool steps)
{
    constexpr int kSpacing = 16;
    const int coarse = side / kSpacing;
    std::vector<int> knots(std::size_t(coarse) * coarse);
    for (auto& k : knots)
        k = static_cast<int>(next(200));
    auto knot = [&](int i, int j) { return knots[std::size_t(j % coarse) * coarse + (i % coarse)]; };
    std::vector<uint8_t> bytes(std::size_t(side) * side);
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            const int i = x / kSpacing, j = z / kSpacing, fx = x % kSpacing, fz = z % kSpacing;
            const int top = knot(i, j) * (kSpacing - fx) + knot(i + 1, j) * fx;
            const int bottom = knot(i, j + 1) * (kSpacing - fx) + knot(i + 1, j + 1) * fx;
            const int h =
                (top * (kSpacing - fz) + bottom * fz) / (kSpacing * kSpacing) + static_cast<int>(next(3));
            bytes[std::size_t(z) * side + x] = static_cast<uint8_t>(steps ? h / 4 * 4 : h);
        }
    return bytes;
}

// Moves (cx, cz) downhill a tile at a time to a hollow of the ground.
void MoveDownToHollow(const LakeGround& ground, int size, int& cx, int& cz)
{
    const int mask = size - 1;
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            if (TileGroundHeight(ground, cx + dx, cz + dz) < TileGroundHeight(ground, cx, cz)) {
                cx = (cx + dx) & mask;
                cz = (cz + dz) & mask;
                moved = true;
            }
    }
}

// Waterfall notches of both kinds for one lake in ten, at its hollow; the
// sets get the kind of their notch mode and are solved.
struct RandomNotches
{
    explicit RandomNotches(int side) : size(side), tiles(std::size_t(side) * side), bits(tiles.size()) {}

    template <class Next> void Add(int i, int cx, int cz, Next& next)
    {
        if (i % 10 != 3)
            return;
        edges.push_back({static_cast<uint8_t>(i + 1), static_cast<uint16_t>(cx), static_cast<uint16_t>(cz),
                         static_cast<uint8_t>(next(4))});
        tiles[std::size_t(cz) * size + cx] = static_cast<uint8_t>(i + 1);
        bits[std::size_t(cz) * size + cx] = static_cast<uint8_t>(1 + next(15));
    }

    void Solve(std::initializer_list<CLakeSet*> sets, LakeNotchMode mode, const LakeGround& ground,
               int32_t mainWater) const
    {
        for (CLakeSet* set : sets) {
            if (mode == LakeNotchMode::NotchEdges)
                set->SetNotchEdges(edges);
            else
                set->SetNotchTiles(tiles, bits);
            set->Solve(ground, mainWater);
        }
    }

    int size;
    std::vector<NotchEdgeItem> edges;
    std::vector<uint8_t> tiles, bits;
};

} // namespace

// The floods read the terrain's own grids straight from their arrays; every
// answer is the one of reading through the ground's functions: random ground
// of each kind (8-bit points, 32-ft and 8-ft points, bare tile levels; smooth
// and with flat stretches, so that equal levels meet), both notch modes,
// lakes across the world's edge, with and without main water, some lakes
// with waterfall notches.
TEST(LakeSolverTest, DirectGroundReadsAnswerAsTheGroundFunctions)
{
    Random next{1414};
    auto hillyBytes = [&](int side, bool steps) { return HillBytes(next, side, steps); };
    struct Case
    {
        const char* name;
        LakeGround ground;
        int size;
    };
    std::vector<Case> cases;

    Ground8 bytes;
    bytes.heights = hillyBytes(256, false);
    bytes.ground.heights8 = bytes.heights.data();
    cases.push_back({"8-bit", bytes.ground, 256});
    Ground8 flatBytes;
    flatBytes.heights = hillyBytes(256, true);
    flatBytes.ground.heights8 = flatBytes.heights.data();
    cases.push_back({"8-bit in steps", flatBytes.ground, 256});

    std::vector<std::unique_ptr<CTerrainGrid>> grids;
    std::vector<std::vector<int32_t>> lowests;
    auto addGrid = [&](const char* name, int mode, int size, bool steps) {
        auto grid = std::make_unique<CTerrainGrid>();
        ASSERT_TRUE(grid->SetMode(mode));
        ASSERT_TRUE(grid->Resize(size));
        const int fine = mode == kTerrainFullMap ? 4 : 1;
        const int side = size * fine;
        const std::vector<uint8_t> hills = hillyBytes(size, steps);
        int32_t* heights = mode == kTerrainFullMap ? grid->GetFullMapHeights() : grid->GetHeights16();
        ASSERT_NE(heights, nullptr);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                heights[std::size_t(z) * side + x] =
                    static_cast<int32_t>(hills[std::size_t(z / fine) * size + x / fine]) * 256 +
                    (steps ? 0 : static_cast<int32_t>(next(256)));
        if (mode != kTerrainFullMap)
            grid->SyncBytesFromHeights();
        lowests.emplace_back(std::size_t(size) * size);
        LakeGround ground;
        ASSERT_TRUE(grid->FillLakeGround(ground, lowests.back()));
        ground.ceiling = 1023;
        cases.push_back({name, ground, size});
        grids.push_back(std::move(grid));
    };
    addGrid("16-bit", kTerrainFiner16, 256, false);
    addGrid("16-bit in steps", kTerrainFiner16, 256, true);
    addGrid("16-bit, 512 cells", kTerrainFiner16, 512, false);
    addGrid("Full Map", kTerrainFullMap, 256, false);
    addGrid("Full Map in steps", kTerrainFullMap, 256, true);
    if (HasFailure())
        return;

    TileGround tiles(9, 40);
    const std::vector<uint8_t> tileLevels = hillyBytes(512, false);
    for (std::size_t t = 0; t < tiles.lowest.size(); ++t)
        tiles.lowest[t] = int32_t(tileLevels[t]) * 128;
    cases.push_back({"tile levels", tiles.ground, 512});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (LakeNotchMode mode : {LakeNotchMode::NotchTiles, LakeNotchMode::NotchEdges}) {
            SCOPED_TRACE(static_cast<int>(mode));
            for (int32_t mainWater : {0, 60}) {
                SCOPED_TRACE(mainWater);
                CLakeSet direct;
                CLakeSet general;
                general.SetGeneralGroundReads(true);
                const int count = c.size == 512 ? 60 : 40;
                RandomNotches notches(c.size);
                for (CLakeSet* set : {&direct, &general}) {
                    set->SetWorldSize(c.size);
                    set->SetNotchMode(mode);
                }
                for (int i = 0; i < count; ++i) {
                    // Centres anywhere (some lakes cross the world's edge), moved
                    // down to a hollow; the water a little above it: mostly
                    // small lakes, some spilling.
                    int cx = static_cast<int>(next(static_cast<uint32_t>(c.size)));
                    int cz = static_cast<int>(next(static_cast<uint32_t>(c.size)));
                    const int mask = c.size - 1;
                    MoveDownToHollow(c.ground, c.size, cx, cz);
                    LakeEntry lake;
                    lake.waterHeight = GroundToWaterAbove(c.ground, TileGroundHeight(c.ground, cx, cz)) + 1 +
                                       static_cast<int32_t>(next(8));
                    lake.attributes = 1;
                    lake.seedCount = i % 3 == 0 ? 1 : 1 + static_cast<int32_t>(next(LakeEntry::kMaxSeeds));
                    lake.seeds[0] = {static_cast<uint16_t>(cx), static_cast<uint16_t>(cz)};
                    for (int s = 1; s < lake.seedCount; ++s)
                        lake.seeds[s] = {static_cast<uint16_t>((cx + next(5) - 2) & mask),
                                         static_cast<uint16_t>((cz + next(5) - 2) & mask)};
                    notches.Add(i, cx, cz, next);
                    direct.AddLake(lake);
                    general.AddLake(lake);
                }
                notches.Solve({&direct, &general}, mode, c.ground, mainWater);
                ExpectSameSolve(direct, general);
                ExpectCountsOfTheMap(direct, c.ground, mainWater);
                for (int probe = 0; probe < 8; ++probe) {
                    const int x = static_cast<int>(next(static_cast<uint32_t>(c.size)));
                    const int z = static_cast<int>(next(static_cast<uint32_t>(c.size)));
                    const int lake =
                        probe % 3 == 0 ? -1 : static_cast<int>(next(static_cast<uint32_t>(count)));
                    int32_t directEscape = -2, generalEscape = -2;
                    EXPECT_EQ(direct.SpillHeightFrom(c.ground, mainWater, x, z, lake, directEscape),
                              general.SpillHeightFrom(c.ground, mainWater, x, z, lake, generalEscape));
                    EXPECT_EQ(directEscape, generalEscape);
                }
            }
        }
    }
}

namespace {

// Square bowls of 16 points a side, shifted so that some cross the world's
// edge: a rim, a floor rising unevenly from a flat bottom of random width, and one of
// a lower spot beside the flat bottom, a ridge parting two sub-basins of
// one height, a low gap in the rim, or nothing more. Heights are bytes.
std::vector<uint8_t> BowlBytes(Random& next, int side)
{
    constexpr int kBowl = 16;
    std::vector<uint8_t> bytes(std::size_t(side) * side);
    const int ox = static_cast<int>(next(kBowl)), oz = static_cast<int>(next(kBowl));
    for (int bz = 0; bz < side; bz += kBowl) {
        for (int bx = 0; bx < side; bx += kBowl) {
            const int rim = 100 + static_cast<int>(next(40));
            const int floor = 20 + static_cast<int>(next(40));
            const int flat = static_cast<int>(next(4));
            const int kind = static_cast<int>(next(4));
            const int gap = static_cast<int>(next(kBowl));
            for (int z = 0; z < kBowl; ++z) {
                for (int x = 0; x < kBowl; ++x) {
                    const int dx = x - kBowl / 2, dz = z - kBowl / 2;
                    const int d2 = dx * dx + dz * dz;
                    int h =
                        d2 <= flat * flat
                            ? floor
                            : std::min(rim, floor + 1 + (d2 - flat * flat) / 3 + static_cast<int>(next(3)));
                    if (x == 0 || z == 0)
                        h = rim;
                    if (kind == 1 && dx == flat + 1 && dz == 0)
                        h = floor - 1;
                    if (kind == 2 && dx == 0 && h > floor)
                        h = std::min(h, floor + 6);
                    if (kind == 2 && dx == 0 && h == floor)
                        h = floor + 2;
                    if (kind == 3 && x == 0 && z == gap)
                        h = floor + 10;
                    bytes[std::size_t((bz + z + oz) % side) * side + std::size_t((bx + x + ox) % side)] =
                        static_cast<uint8_t>(h);
                }
            }
        }
    }
    return bytes;
}


} // namespace

// The floods of one lake from different low tiles of one flat bottom share
// what they have in common; every result equals flooding from each low tile
// on its own, byte for byte: bowls with flat bottoms (a lower spot beside
// them, sub-basins of one height, gaps in the rim), hills in steps and
// random hills, on 8-bit, 16-bit, 8-ft and bare tile grounds, both notch
// modes, lakes touching other lakes, across the world's edge, spilling, under
// main water, with waterfall notches, through either kind of ground reads.
TEST(LakeSolverTest, SharedFloodsAnswerAsSeparateFloods)
{
    Random next{2718};
    struct Case
    {
        std::string name;
        LakeGround ground;
        int size;
    };
    std::vector<Case> cases;
    std::vector<std::unique_ptr<Ground8>> bytes;
    std::vector<std::unique_ptr<CTerrainGrid>> grids;
    std::vector<std::unique_ptr<TileGround>> tileGrounds;
    std::vector<std::vector<int32_t>> lowests;
    auto addBytes = [&](std::string name, std::vector<uint8_t> heights) {
        auto g = std::make_unique<Ground8>();
        g->heights = std::move(heights);
        g->ground.heights8 = g->heights.data();
        cases.push_back({"8-bit " + name, g->ground, 256});
        bytes.push_back(std::move(g));
    };
    auto addGrid = [&](std::string name, int mode, int size, const std::vector<uint8_t>& hills, bool noise) {
        auto grid = std::make_unique<CTerrainGrid>();
        ASSERT_TRUE(grid->SetMode(mode));
        ASSERT_TRUE(grid->Resize(size));
        const int fine = mode == kTerrainFullMap ? 4 : 1;
        const int side = size * fine;
        int32_t* heights = mode == kTerrainFullMap ? grid->GetFullMapHeights() : grid->GetHeights16();
        ASSERT_NE(heights, nullptr);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                heights[std::size_t(z) * side + x] =
                    static_cast<int32_t>(hills[std::size_t(z / fine) * size + x / fine]) * 256 +
                    (noise ? static_cast<int32_t>(next(256)) : 0);
        if (mode != kTerrainFullMap)
            grid->SyncBytesFromHeights();
        lowests.emplace_back(std::size_t(size) * size);
        LakeGround ground;
        ASSERT_TRUE(grid->FillLakeGround(ground, lowests.back()));
        ground.ceiling = 1023;
        cases.push_back({name, ground, size});
        grids.push_back(std::move(grid));
    };
    addBytes("bowls", BowlBytes(next, 256));
    addBytes("hills in steps", HillBytes(next, 256, true));
    addBytes("hills", HillBytes(next, 256, false));
    addGrid("16-bit bowls", kTerrainFiner16, 256, BowlBytes(next, 256), false);
    addGrid("16-bit bowls, 512 cells", kTerrainFiner16, 512, BowlBytes(next, 512), false);
    addGrid("16-bit hills in steps", kTerrainFiner16, 256, HillBytes(next, 256, true), false);
    addGrid("16-bit hills", kTerrainFiner16, 256, HillBytes(next, 256, false), true);
    addGrid("Full Map bowls", kTerrainFullMap, 256, BowlBytes(next, 256), false);
    if (HasFailure())
        return;
    auto tiles = std::make_unique<TileGround>(8, 40);
    const std::vector<uint8_t> tileBowls = BowlBytes(next, 256);
    for (std::size_t t = 0; t < tiles->lowest.size(); ++t)
        tiles->lowest[t] = int32_t(tileBowls[t]) * 128;
    cases.push_back({"tile bowls", tiles->ground, 256});
    tileGrounds.push_back(std::move(tiles));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int mask = c.size - 1;
        int shared = 0;
        for (LakeNotchMode mode : {LakeNotchMode::NotchTiles, LakeNotchMode::NotchEdges}) {
            for (int round = 0; round < 3; ++round) {
                // Round 1 under main water, round 2 through the ground functions.
                const int32_t mainWater = round == 1 ? 100 : 0;
                SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", round " << round);
                CLakeSet sharing;
                CLakeSet separate;
                separate.SetSharedFloods(false);
                RandomNotches notches(c.size);
                for (CLakeSet* set : {&sharing, &separate}) {
                    set->SetWorldSize(c.size);
                    set->SetNotchMode(mode);
                    set->SetGeneralGroundReads(round == 2);
                }
                for (int i = 0; i < 48; ++i) {
                    // A hollow anywhere, its seeds scattered over its bottom;
                    // the water from below the bottom to over the rims. Every
                    // fifth lake shares the hollow of the one before.
                    int cx = static_cast<int>(next(static_cast<uint32_t>(c.size)));
                    int cz = static_cast<int>(next(static_cast<uint32_t>(c.size)));
                    if (i % 5 == 4) {
                        cx = sharing.GetLake(i - 1)->seeds[0].x;
                        cz = sharing.GetLake(i - 1)->seeds[0].z;
                    }
                    MoveDownToHollow(c.ground, c.size, cx, cz);
                    LakeEntry lake;
                    lake.waterHeight = GroundToWaterAbove(c.ground, TileGroundHeight(c.ground, cx, cz)) - 2 +
                                       static_cast<int32_t>(next(i % 8 == 0 ? 200 : 30));
                    lake.attributes = 1;
                    lake.seedCount = 1 + static_cast<int32_t>(next(LakeEntry::kMaxSeeds));
                    for (int s = 0; s < lake.seedCount; ++s)
                        lake.seeds[s] = {static_cast<uint16_t>((cx + next(7) - 3) & mask),
                                         static_cast<uint16_t>((cz + next(7) - 3) & mask)};
                    notches.Add(i, cx, cz, next);
                    sharing.AddLake(lake);
                    separate.AddLake(lake);
                }
                notches.Solve({&sharing, &separate}, mode, c.ground, mainWater);
                EXPECT_EQ(separate.GetSharedFloodCount(), 0);
                shared += sharing.GetSharedFloodCount();
                EXPECT_TRUE(DescribeSolved(sharing) == DescribeSolved(separate));
                ExpectSameSolve(sharing, separate);
                ExpectCountsOfTheMap(sharing, c.ground, mainWater);
            }
        }
        // The fixtures do share floods.
        EXPECT_GT(shared, 0);
    }
}

// Two floods whose queues hold the same keys have not yet taken in the same
// tiles when their low tiles differ: a waterfall's notch tiles close two low
// tiles in but for one shared higher neighbour. Each flood escapes at the
// other's low tile, so the second seed's escape is the first low tile.
TEST(LakeSolverTest, FloodsWithOneQueueFromTwoTilesStayApart)
{
    TileGround g(8, 100);
    g.Tiles(10, 10, 10, 10, 20); // low tile a
    g.Tiles(12, 10, 12, 10, 20); // low tile b
    g.Tiles(11, 10, 11, 10, 30); // their one way out
    std::vector<uint8_t> notchTiles(256 * 256), notchBits(256 * 256);
    for (const auto& [x, z] : {std::pair{9, 10}, {10, 9}, {10, 11}, {12, 9}, {12, 11}, {13, 10}}) {
        notchTiles[std::size_t(z) * 256 + x] = 1;
        notchBits[std::size_t(z) * 256 + x] = 1;
    }
    for (const bool share : {true, false}) {
        SCOPED_TRACE(share);
        CLakeSet set;
        set.SetNotchMode(LakeNotchMode::NotchTiles);
        set.SetSharedFloods(share);
        // The second seed stands on the way out and descends to b.
        set.AddLake(Lake(35, {{10, 10}, {11, 10}}));
        set.SetNotchTiles(notchTiles, notchBits);
        set.Solve(g.ground, 0);
        const LakeEntry& lake = *set.GetLake(0);
        EXPECT_EQ(lake.holdHeight, -1);
        EXPECT_TRUE(lake.errorFlags & kLakeSpills);
        EXPECT_EQ(lake.escapeTile, TileIndex(10, 10));
        EXPECT_EQ(set.GetSharedFloodCount(), 0);
    }
}

// The floods mark the tiles they visit with a stamp that wraps after 65,535
// floods. Lakes in pits of their own flood 255 times a solve: solved once,
// then 256 times elsewhere, they come back to the very stamps of their first
// solve and must not take its marks for their own.
TEST(LakeSolverTest, ResolvingPastTheVisitStampsWrap)
{
    TileGround g(8, 20);
    for (int z = 0; z < 256; z += 4)
        for (int x = 0; x < 256; x += 4) {
            g.Tiles(x, z, x + 2, z + 2, 30);
            g.Tiles(x + 1, z + 1, x + 1, z + 1, 10);
        }
    CLakeSet set;
    auto placeLakes = [&](int firstPit) {
        set.Clear();
        for (int i = 0; i < CLakeSet::kMaxLakes; ++i) {
            const int pit = firstPit + i;
            set.AddLake(Lake(25, {{pit % 64 * 4 + 1, pit / 64 * 4 + 1}}));
        }
    };
    placeLakes(0);
    set.Solve(g.ground, 0);
    EXPECT_EQ(set.GetErrorBits(), 0);
    EXPECT_EQ(set.GetLake(0)->holdHeight, 29);
    EXPECT_EQ(set.GetLake(0)->tileCount, 1);
    const std::string first = DescribeSolved(set);
    placeLakes(2048);
    for (int round = 0; round < 256; ++round)
        set.Solve(g.ground, 0);
    placeLakes(0);
    set.Solve(g.ground, 0);
    EXPECT_TRUE(DescribeSolved(set) == first);
}
