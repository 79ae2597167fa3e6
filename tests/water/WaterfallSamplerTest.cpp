/*
 * Checks the sampler that tells a waterfall how high the ground is and whether water lies at a
 * position in feet. GetWaterfallSampler ties a track and an optional lake set to a sampler and its
 * context, and Ground and Water then read through these. So the track, lakes and context must
 * outlive the sampler's use, and the tests call GetWaterfallSampler again after changing water,
 * lakes or 16-bit heights. GetGroundHeightFeet serves as the reference for the ground.
 */
#include "water/WaterfallSampler.h"

#include "WaterfallTestSupport.h"
#include "track/TrackPOD.h"
#include "water/LakeSet.h"
#include "water/WaterfallList.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

void SetCorner8(CTrackPOD& track, int x, int z, uint8_t value)
{
    // Rows run along x, 256 corners each. One step is 2 ft, so 10 reads back as 20 ft.
    track.terrain.GetHeights8()[std::size_t(z) * 256 + x] = value;
}

TEST(WaterfallSamplerTest, WrapsFeetIntoTheWorld)
{
    // 256 cells of 32 ft make 8,192 ft, and the result stays below that. Adding 8,192 to -1e-300
    // rounds to 8,192 itself, so that case must still come out as 0.
    const struct
    {
        double in;
        double out;
    } cases[] = {{0.0, 0.0},     {8191.5, 8191.5}, {8192.0, 0.0}, {-1.0, 8191.0},
                 {-8192.0, 0.0}, {16400.0, 16.0},  {-1e-300, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(WrapWorldFeet(c.in, 256), c.out) << c.in;
    EXPECT_EQ(WrapWorldFeet(std::numeric_limits<double>::quiet_NaN(), 256), 0.0);
    EXPECT_EQ(WrapWorldFeet(std::numeric_limits<double>::infinity(), 256), 0.0);
    EXPECT_DOUBLE_EQ(WrapWorldFeet(-1.0, 512), 16383.0);
}

TEST(WaterfallSamplerTest, EightBitGroundLiesOnTheCellTriangles)
{
    CTrackPOD track;
    ASSERT_EQ(track.terrain.GetMode(), kTerrainTraditional8);
    // Cell (3, 4) has odd parity: its triangles meet on the 10-01 diagonal.
    SetCorner8(track, 3, 4, 10);  // 20 ft
    SetCorner8(track, 4, 4, 20);  // 40 ft
    SetCorner8(track, 3, 5, 30);  // 60 ft
    SetCorner8(track, 4, 5, 100); // 200 ft
    WaterfallSampler sampler;
    WaterfallSamplerContext context;
    ASSERT_TRUE(GetWaterfallSampler(track, nullptr, sampler, context));
    EXPECT_EQ(sampler.worldCells, 256);
    EXPECT_EQ(context.heights8, track.terrain.GetHeights8());

    const double x0 = 3 * 32.0;
    const double z0 = 4 * 32.0;
    // At (0.75, 0.25), on the diagonal, 0.75 x 40 + 0.25 x 60 = 45; past it, at (0.75, 0.75), 200
    // - 0.25 x 140 - 0.25 x 160 = 125. The other split would give 110 in the middle, not 50.
    const struct
    {
        double fx, fz, feet;
    } odd[] = {
        {0, 0, 20},       {1, 0, 40},        {0, 1, 60}, {1, 1, 200}, {0.5, 0.5, 50}, // on the 10-01 diagonal
        {0.75, 0.25, 45}, {0.75, 0.75, 125},
    };
    for (const auto& c : odd) {
        const double x = x0 + 32 * c.fx;
        const double z = z0 + 32 * c.fz;
        EXPECT_NEAR(sampler.Ground(x, z), c.feet, 1e-9) << c.fx << "," << c.fz;
        EXPECT_NEAR(sampler.Ground(x - 8192, z + 8192), c.feet, 1e-9);
        EXPECT_NEAR(sampler.Ground(x, z), GetGroundHeightFeet(track.terrain, x, z), 1e-3);
    }

    // Cell (2, 4), with the same corner heights, splits on the 00-11 diagonal.
    SetCorner8(track, 2, 4, 10);
    // Corners (3, 4) and (3, 5) belong to the odd cell too, so its checks come first. The context
    // points at the track's own grid, so the sampler sees the new heights.
    SetCorner8(track, 3, 4, 20);
    SetCorner8(track, 2, 5, 30);
    SetCorner8(track, 3, 5, 100);
    const double ex = 2 * 32.0;
    EXPECT_NEAR(sampler.Ground(ex + 16, z0 + 16), 110.0, 1e-9); // on the 00-11 diagonal
    // Corners 00, 10 and 11 count here: 20 + 0.75 x 20 + 0.25 x 160 = 75.
    EXPECT_NEAR(sampler.Ground(ex + 24, z0 + 8), 75.0, 1e-9);
    EXPECT_NEAR(sampler.Ground(ex + 8, z0 + 24), 20 + 0.75 * 40 + 0.25 * 140, 1e-9);
    EXPECT_NEAR(sampler.Ground(ex + 24, z0 + 8), GetGroundHeightFeet(track.terrain, ex + 24, z0 + 8), 1e-3);
    // Positions are taken in 1/256 ft, rounded down.
    EXPECT_NEAR(sampler.Ground(ex + 24 + 1.0 / 1024, z0 + 8), 75.0, 1e-9);
}

TEST(WaterfallSamplerTest, FinerHeightsUseTheSixteenBitGrid)
{
    CTrackPOD track;
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    int32_t* h = track.terrain.GetHeights16();
    ASSERT_NE(h, nullptr);
    // 128 units make a foot in this grid.
    h[4 * 256 + 3] = 128 * 10 + 64; // 10.5 ft
    h[4 * 256 + 4] = 128 * 20;
    h[5 * 256 + 3] = 128 * 30;
    h[5 * 256 + 4] = 128 * 100;
    WaterfallSampler sampler;
    WaterfallSamplerContext context;
    ASSERT_TRUE(GetWaterfallSampler(track, nullptr, sampler, context));
    EXPECT_EQ(context.mode, kTerrainFiner16);
    EXPECT_NEAR(sampler.Ground(96, 128), 10.5, 1e-9);
    EXPECT_NEAR(sampler.Ground(112, 144), (20 + 30) / 2.0, 1e-9); // odd cell: 10-01 diagonal
    EXPECT_NEAR(sampler.Ground(128, 160), 100, 1e-9);

    // A change to the 8-bit grid reaches the 16-bit heights before sampling.
    track.terrain.GetHeights8()[4 * 256 + 3] = 50;
    // Called again after the edit: 50 steps of 2 ft replace the 10.5 ft set above.
    ASSERT_TRUE(GetWaterfallSampler(track, nullptr, sampler, context));
    EXPECT_NEAR(sampler.Ground(96, 128), 100.0, 1e-9);
}

TEST(WaterfallSamplerTest, SplineAndFullMapGroundIsTheTerrainsOwn)
{
    for (TerrainMode mode : {kTerrainSpline16, kTerrainFullMap}) {
        CTrackPOD track;
        uint8_t* h8 = track.terrain.GetHeights8();
        // Filled before SetMode so that the mode starts from uneven ground.
        for (int i = 0; i < 256 * 256; ++i)
            h8[i] = static_cast<uint8_t>((i * 37 + (i >> 8) * 11) % 200);
        ASSERT_TRUE(track.terrain.SetMode(mode));
        WaterfallSampler sampler;
        WaterfallSamplerContext context;
        ASSERT_TRUE(GetWaterfallSampler(track, nullptr, sampler, context));
        for (double x : {0.0, 17.3, 100.0, 4000.25, 8191.9})
            for (double z : {0.0, 33.3, 5000.5})
                EXPECT_EQ(sampler.Ground(x, z), GetGroundHeightFeet(track.terrain, x, z)) << mode;
        EXPECT_EQ(sampler.Ground(-10.0, 33.3), GetGroundHeightFeet(track.terrain, 8182.0, 33.3));
    }
}

TEST(WaterfallSamplerTest, WaterComesFromOtherLakesThenTheMainWater)
{
    CTrackPOD track;
    // Lake 1 stands at 50 ft over cells 0 to 3 along x, lake 2 at 100 ft over cells 4 to 7, which
    // end at 256 ft.
    const CLakeSet lakes = MakeLakes(256, {100, 200}, [](int x, int) { return x < 4 ? 1 : (x < 8 ? 2 : 0); });
    WaterfallSampler sampler;
    WaterfallSamplerContext context;
    ASSERT_TRUE(GetWaterfallSampler(track, &lakes, sampler, context));
    double height = -1;
    // The third argument names the fall's own lake, which is passed over.
    EXPECT_TRUE(sampler.Water(10, 10, 0, height));
    EXPECT_DOUBLE_EQ(height, 50.0);
    EXPECT_TRUE(sampler.Water(10 - 8192, 10, 2, height)); // wrapped; lake 1 is not the fall's own
    EXPECT_DOUBLE_EQ(height, 50.0);
    EXPECT_TRUE(sampler.Water(200, 10, 1, height));
    EXPECT_DOUBLE_EQ(height, 100.0);
    EXPECT_FALSE(sampler.Water(10, 10, 1, height));  // the fall's own lake, no main water
    EXPECT_FALSE(sampler.Water(260, 10, 0, height)); // no lake there
    EXPECT_FALSE(sampler.Water(1000, 10, 0, height));

    track.waterLevel = 10; // 20 ft plus a quarter step
    track.waterLevelRemainder = 1;
    ASSERT_TRUE(GetWaterfallSampler(track, &lakes, sampler, context));
    // In half feet: 10 x 4 + 1 = 41.
    EXPECT_EQ(context.waterLevel, 41);
    EXPECT_TRUE(sampler.Water(10, 10, 1, height));
    EXPECT_DOUBLE_EQ(height, 20.5);
    EXPECT_TRUE(sampler.Water(260, 10, 0, height));
    EXPECT_DOUBLE_EQ(height, 20.5);

    // A lake map for another world size is not used.
    const CLakeSet big = MakeLakes(512, {100}, [](int, int) { return 1; });
    ASSERT_TRUE(GetWaterfallSampler(track, &big, sampler, context));
    // Lake 1 of the larger map would have given 50 ft.
    EXPECT_TRUE(sampler.Water(10, 10, 0, height));
    EXPECT_DOUBLE_EQ(height, 20.5);

    // An empty sampler reads flat dry ground.
    const WaterfallSampler none;
    // Ground also returns 0 when there is no ground function, so HasGround is what tells that from
    // real ground at 0 ft.
    EXPECT_FALSE(none.HasGround());
    EXPECT_EQ(none.Ground(5, 5), 0.0);
    EXPECT_FALSE(none.Water(5, 5, 0, height));
}

} // namespace
