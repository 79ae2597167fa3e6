#include "LakeTestSupport.h"
#include "water/LakeSet.h"

#include <gtest/gtest.h>

using namespace laketest;

namespace {

// Floor points 10..20 (lake tiles 9..20, ground 20), wall tiles 8 and 21
// (ground 120), world ground 40.
Ground8 BasinWorld()
{
    Ground8 g(10);
    g.Basin(10, 10, 20, 20);
    return g;
}

// Lowers the wall to 8-bit height 25 (ground 100) at the four points x..x+1,
// z..z+1, which makes a gap three wall tiles wide.
void Gap(Ground8& g, int x, int z)
{
    g.Points(x, z, x + 1, z + 1, 25);
}

} // namespace

TEST(LakeSpillTest, SingleRimGap)
{
    for (LakeNotchMode mode : {LakeNotchMode::NotchTiles, LakeNotchMode::NotchEdges}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Ground8 g = BasinWorld();
        Gap(g, 8, 15); // west wall, tiles (8, 14..16)
        CLakeSet set;
        set.SetNotchMode(mode);
        set.AddLake(Lake(50, {{15, 15}}));
        for (auto [x, z] : {std::pair{15, 15}, {9, 9}, {20, 20}, {9, 15}}) {
            int32_t escape = 0;
            EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, x, z, 0, escape), 99) << x << "," << z;
            EXPECT_EQ(escape, TileIndex(7, 14));
        }
        set.GetLake(0)->waterHeight = 99;
        set.Solve(g.ground, 0);
        EXPECT_EQ(set.GetLake(0)->errorFlags, 0);
        EXPECT_EQ(set.GetLake(0)->holdHeight, 99);
        set.GetLake(0)->waterHeight = 100;
        set.Solve(g.ground, 0);
        EXPECT_TRUE(set.GetLake(0)->errorFlags & kLakeSpills);
        EXPECT_EQ(set.GetLake(0)->holdHeight, 99);
        EXPECT_EQ(set.GetLake(0)->escapeTile, TileIndex(7, 14));
    }
}

TEST(LakeSpillTest, EqualGapsEscapeBySmallerZThenSmallerX)
{
    struct Case
    {
        const char* what;
        std::pair<int, int> gapA;
        std::pair<int, int> gapB;
        int escapeX;
        int escapeZ;
    };
    const Case cases[] = {
        // The north gap's tiles (14..16, 8) pop before the west gap's (8, 14..16).
        {"north before west", {15, 8}, {8, 15}, 14, 7},
        {"two on the north wall: smaller x", {17, 8}, {12, 8}, 11, 7},
        // East gap tiles (21, 14..16) have a smaller z than the south gap's (14..16, 21).
        {"east before south", {14, 21}, {21, 15}, 22, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ground8 g = BasinWorld();
        Gap(g, c.gapA.first, c.gapA.second);
        Gap(g, c.gapB.first, c.gapB.second);
        CLakeSet set;
        set.SetNotchMode(LakeNotchMode::NotchTiles);
        set.AddLake(Lake(50, {{15, 15}}));
        int32_t escape = -1;
        EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 15, 15, 0, escape), 99);
        EXPECT_EQ(escape, TileIndex(c.escapeX, c.escapeZ));
    }
}

TEST(LakeSpillTest, SpecialResults)
{
    // A flat world without main water and without lakes holds up to the ceiling.
    {
        Ground8 g(10);
        CLakeSet set;
        set.AddLake(Lake(50, {{15, 15}}));
        int32_t escape = 0;
        EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 15, 15, 0, escape), 1023);
        EXPECT_EQ(escape, -1);
        g.ground.ceiling = 500;
        EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 3, 200, 0, escape), 500);
        EXPECT_EQ(escape, -1);
    }
    // A seed on the wall, above the basin's rim.
    {
        Ground8 g = BasinWorld();
        CLakeSet set;
        set.SetNotchMode(LakeNotchMode::NotchTiles);
        set.AddLake(Lake(50, {{8, 15}}));
        int32_t escape = -1;
        EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 8, 15, 0, escape), -1);
        EXPECT_NE(escape, -1);
    }
    // With main water at 20 a basin whose rim lies at ground 20 holds nothing above it.
    {
        Ground8 g(4);
        g.Basin(10, 10, 20, 20, 3, 5);
        CLakeSet set;
        set.AddLake(Lake(30, {{15, 15}}));
        int32_t escape = -1;
        EXPECT_EQ(set.SpillHeightFrom(g.ground, 20, 15, 15, 0, escape), -1);
        // Without the main water the rim decides: 19.
        EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 15, 15, 0, escape), 19);
    }
    // A ground of another world size gives -1.
    {
        Ground8 g = BasinWorld();
        CLakeSet set;
        ASSERT_TRUE(set.SetWorldSize(512));
        int32_t escape = 5;
        EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 15, 15, -1, escape), -1);
        EXPECT_EQ(escape, -1);
    }
}

TEST(LakeSpillTest, AnotherLakesWaterIsAWayOut)
{
    Ground8 g = BasinWorld();
    CLakeSet set;
    set.SetNotchMode(LakeNotchMode::NotchTiles);
    set.AddLake(Lake(50, {{15, 15}}));
    set.Solve(g.ground, 0);
    int32_t escape = -1;
    // The lake's own water is no way out...
    EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 12, 12, 0, escape), 119);
    // ...but for a new lake (index -1) it is, right at the seed.
    EXPECT_EQ(set.SpillHeightFrom(g.ground, 0, 12, 12, -1, escape), -1);
    EXPECT_EQ(escape, TileIndex(12, 12));
}

TEST(LakeSpillTest, EightBitHeightSearches)
{
    Ground8 g = BasinWorld();
    CLakeSet set;
    set.AddLake(Lake(50, {{15, 15}}));
    set.AddLake(Lake(50, {{9, 9}}));
    g.Points(9, 9, 10, 10, 10); // the second lake's seed tile lowest corner: 10 (water 40)
    struct Nearest
    {
        int32_t wanted, low, high, expected;
    };
    for (const Nearest& c :
         {Nearest{40, 0, 100, 39}, Nearest{40, 40, 40, -1}, Nearest{41, 0, 100, 41}, Nearest{44, 44, 45, 45},
          Nearest{200, 0, 100, 99}, Nearest{-5, 0, 100, 1}, Nearest{50, 60, 40, -1}, Nearest{8, 8, 12, 9}})
        EXPECT_EQ(set.NearestValidHeight(g.ground, 0, c.wanted, c.low, c.high), c.expected)
            << c.wanted << " in " << c.low << ".." << c.high;

    struct Lowest
    {
        int lake;
        int32_t mainWater, expected;
    };
    for (const Lowest& c : {Lowest{1, 0, 41}, Lowest{1, 50, 51}, Lowest{1, 43, 45}, Lowest{0, 0, 21},
                            Lowest{-1, 0, 1}, Lowest{7, 30, 31}})
        EXPECT_EQ(set.LowestValidHeight(g.ground, c.mainWater, c.lake), c.expected)
            << c.lake << " over " << c.mainWater;

    for (auto [a, b, expected] : {std::tuple{80, 90, 79}, {90, 81, 81}, {0, 5, 0}, {-4, 10, -4}})
        EXPECT_EQ(set.HighestValidHeight(g.ground, 0, a, b), expected) << a << "," << b;
}

// Finer terrain (16-bit heights per 32-ft point): the searches test the fill
// for ground exactly at the water. Floor points carry every height from
// water 100 to 104 inside walls of 200.
class LakeFinerSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
        int32_t* h = grid.GetHeights16();
        auto point = [&](int x, int z, int32_t water) { h[(z & 255) * 256 + (x & 255)] = water * 64; };
        for (int i = 0; i < 256 * 256; ++i)
            h[i] = 80 * 64;
        for (int z = 8; z <= 22; ++z)
            for (int x = 8; x <= 22; ++x)
                point(x, z, 200);
        for (int z = 10; z <= 20; ++z)
            for (int x = 10; x <= 20; ++x)
                point(x, z, 100);
        point(12, 12, 101);
        point(14, 14, 102);
        point(16, 16, 103);
        point(18, 18, 104);
        ASSERT_TRUE(grid.FillLakeGround(ground, lowest));
        set.AddLake(Lake(110, {{15, 15}}));
    }

    CTerrainGrid grid;
    std::vector<int32_t> lowest = std::vector<int32_t>(256 * 256);
    LakeGround ground;
    CLakeSet set;
};

TEST_F(LakeFinerSearchTest, Searches)
{
    EXPECT_EQ(set.LowestValidHeight(ground, 0, 0), 105);
    EXPECT_EQ(set.LowestValidHeight(ground, 106, 0), 107);
    EXPECT_EQ(set.HighestValidHeight(ground, 0, 150, 180), 150);
    // Every height from 104 down to the seed's ground fails: the seed's ground is returned.
    EXPECT_EQ(set.HighestValidHeight(ground, 0, 104, 180), 100);
    EXPECT_EQ(set.HighestValidHeight(ground, 0, 50, 180), 100);
    // The lower candidate first: 99 (below the seed, an empty fill) before 105.
    EXPECT_EQ(set.NearestValidHeight(ground, 0, 102, 90, 120), 99);
    EXPECT_EQ(set.NearestValidHeight(ground, 0, 102, 100, 120), 105);
    EXPECT_EQ(set.NearestValidHeight(ground, 0, 102, 100, 104), -1);
    // Heights far outside the ground's range end the search at once.
    EXPECT_EQ(set.NearestValidHeight(ground, 0, 2000000000, -2000000000, 2000000000), 2000000000);

    std::vector<uint8_t> scratch(256 * 256);
    std::vector<uint32_t> queue(256 * 256);
    EXPECT_TRUE(set.FillMeetsGroundAtWater(ground, 0, 103, scratch, queue, nullptr));
    EXPECT_FALSE(set.FillMeetsGroundAtWater(ground, 0, 105, scratch, queue, nullptr));
    EXPECT_FALSE(set.FillMeetsGroundAtWater(ground, 1, 103, scratch, queue, nullptr));
    // Too small a scratch is refused rather than overrun.
    std::vector<uint8_t> small(100);
    EXPECT_FALSE(set.FillMeetsGroundAtWater(ground, 0, 103, small, queue, nullptr));
}

TEST_F(LakeFinerSearchTest, HoldHeightWithoutNotchesIsTheSolvedOne)
{
    set.Solve(ground, 0);
    EXPECT_EQ(set.GetLake(0)->holdHeight, 199);
    EXPECT_EQ(set.ComputeHoldHeight(ground, 0, 0), 199);
    EXPECT_EQ(set.ComputeHoldHeight(ground, 0, 1), -1);
    EXPECT_EQ(set.ComputeHoldHeight(ground, 0, -1), -1);
}
