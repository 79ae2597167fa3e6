// The arithmetic of drawing planted trees and grass: hashes, the near/far
// switch with its cross-fade, grass thinning, plant matrices, buckets, chunk
// classification, the list budget and the per-frame grass cap.

#include "vegetation/VegetationDraw.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

namespace {

constexpr double kFt = 128.0; // renderer units per foot

// Each group of three is one world axis as seen in eye space, in the order x, y, z, so this camera
// is aligned with the world.
PlantAxes Identity()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

TEST(VegetationHashTest, FnvMixWordIsFnv1aOverTheFourBytesLowestFirst)
{
    // FNV-1a of the bytes 'a', 'b', 'c', 'd' from the standard offset basis.
    uint32_t expected = 2166136261u;
    // The word 0x64636261 has 'a' (0x61) in its lowest byte, so taking the bytes from the low end
    // gives this order.
    for (uint8_t b : {uint8_t('a'), uint8_t('b'), uint8_t('c'), uint8_t('d')}) {
        expected ^= b;
        expected *= 16777619u;
    }
    EXPECT_EQ(FnvMixWord(kFnvOffsetBasis, 0x64636261u), expected);
    EXPECT_EQ(FnvMixWord(kFnvOffsetBasis, 0), 0x4B95F515u); // four zero bytes
    // Mixing the same two words in the other order has to give another hash, or swapped values
    // would go unnoticed.
    EXPECT_NE(FnvMixWord(FnvMixWord(kFnvOffsetBasis, 1), 2), FnvMixWord(FnvMixWord(kFnvOffsetBasis, 2), 1));
}

TEST(VegetationHashTest, SampledHashesSeeCountAndSampledRecordsOnly)
{
    std::vector<PlantedTree> trees(300);
    for (size_t i = 0; i < trees.size(); ++i)
        trees[i].x = int32_t(i * 100);
    const uint32_t h = SampleTreeHash(trees);
    trees[0].rotation = 5; // sampled: every (300 / 128 = 2)nd tree from the first
    EXPECT_NE(SampleTreeHash(trees), h);
    trees[0].rotation = 0;
    trees[1].rotation = 5; // between two samples
    EXPECT_EQ(SampleTreeHash(trees), h) << "an unsampled edit is invisible to the hash alone";
    // 299 / 128 is still 2 and the removed tree, number 299, is odd and was not sampled. The hash
    // can change only because the count is mixed in.
    trees.pop_back();
    EXPECT_NE(SampleTreeHash(trees), h);

    std::vector<GrassClump> clumps(10);
    const uint32_t g = SampleGrassHash(clumps);
    clumps[9].scale = 1;
    // 10 / 128 is 0, so the step has to be held to at least 1. It then reaches the last clump,
    // number 9.
    EXPECT_NE(SampleGrassHash(clumps), g) << "ten clumps are all sampled";
}

TEST(VegetationChoiceTest, NearFarSwitchAndCrossFadeDistances)
{
    // A cross-fading species switches gradually between 900 and 1000 ft, any other at once at 950
    // ft. The second argument multiplies both distances, so 2.0 moves the hard switch to 1900 ft.
    const PlantRanges fade = SpeciesRanges(kSpeciesCrossFade, 1.0);
    EXPECT_DOUBLE_EQ(fade.nearRange, 900 * kFt);
    EXPECT_DOUBLE_EQ(fade.farRange, 1000 * kFt);
    const PlantRanges hard = SpeciesRanges(0, 2.0);
    EXPECT_DOUBLE_EQ(hard.nearRange, 950 * kFt * 2);
    EXPECT_DOUBLE_EQ(hard.farRange, 950 * kFt * 2);

    // The choices take squared distances in renderer units, so feet are scaled by kFt before
    // squaring.
    auto d2 = [](double ft) { return ft * kFt * ft * kFt; };
    // No far model: near at any distance.
    EXPECT_FALSE(PickFarModel(d2(5000), PlantRanges{}, 0));
    // Hard switch at 950 ft whatever the dither.
    for (uint32_t h : {0u, 30000u, 65535u}) {
        EXPECT_FALSE(PickFarModel(d2(949.9), SpeciesRanges(0, 1.0), h));
        EXPECT_TRUE(PickFarModel(d2(950), SpeciesRanges(0, 1.0), h));
    }
    // Cross-fade: at 950 ft (half-way) the plants with a dither below half switch.
    EXPECT_FALSE(PickFarModel(d2(900), fade, 0));
    // The share switched is (950 - 900) / 100 = one half, which is 32768 of the 65536 dither
    // values. A dither of 32767 is below that and switches, while 32768 is not and stays near.
    EXPECT_TRUE(PickFarModel(d2(950), fade, 32767));
    EXPECT_FALSE(PickFarModel(d2(950), fade, 32768));
    EXPECT_TRUE(PickFarModel(d2(1000), fade, 65535));
    // The share switched grows with distance.
    int previous = -1;
    // The steps are whole numbers and therefore exact in a double, so the last pass runs at 1000
    // ft itself, where every plant has to be far. Starting previous at -1 lets the first share be
    // 0.
    for (double ft = 900; ft <= 1000; ft += 10) {
        int far = 0;
        for (uint32_t i = 0; i < 1000; ++i)
            far += PickFarModel(d2(ft), fade, PlantDither(0, i));
        EXPECT_GE(far, previous) << ft;
        previous = far;
    }
    EXPECT_EQ(previous, 1000);
}

TEST(VegetationChoiceTest, GrassThinsOverItsLastQuarterAlwaysTheSameClumps)
{
    const double range = 1000 * kFt;
    auto d2 = [](double ft) { return ft * kFt * ft * kFt; };
    EXPECT_TRUE(KeepGrassClump(d2(750), range, 65535));
    EXPECT_FALSE(KeepGrassClump(d2(1000.01), range, 0));
    // Thinning runs from 750 to 1000 ft, so at 875 ft half the clumps remain, those with a dither
    // below 32768. Comparing a fixed dither with a falling limit means a dropped clump does not
    // return further out.
    EXPECT_TRUE(KeepGrassClump(d2(875), range, 32767));
    EXPECT_FALSE(KeepGrassClump(d2(875), range, 32768));
    // Roughly the expected share over many clumps, and the same ones each time.
    int kept = 0;
    for (uint32_t i = 0; i < 10000; ++i)
        kept += KeepGrassClump(d2(900), range, PlantDither(100, i));
    // At 900 ft the share left is (1000 - 900) / 250 = 0.4, or 4000 of 10,000. The tolerance
    // allows for the dither values being spread only roughly evenly.
    EXPECT_NEAR(kept, 4000, 200);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(KeepGrassClump(d2(900), range, PlantDither(100, i)),
                  KeepGrassClump(d2(900), range, PlantDither(100, i)));
    // The two arguments are added, multiplied in 32 bits with wrap-around, and the upper 16 bits
    // kept. The result depends only on the plant's position in the list, so it is the same in
    // every frame.
    EXPECT_EQ(PlantDither(3, 4), (7u * 0x9E3779B1u) >> 16);
    EXPECT_EQ(PlantDither(0, 0), 0u);
}

TEST(VegetationChoiceTest, RotationIndicesAndScales)
{
    EXPECT_EQ(TreeRotationIndex(0), 0);
    // A full turn is 65536 steps over 4096 table entries, 16 steps each, rounded to the nearest. 7
    // rounds down to entry 0 and 8 up to entry 1, while 65528 would reach entry 4096 and has to
    // wrap to 0.
    EXPECT_EQ(TreeRotationIndex(7), 0);
    EXPECT_EQ(TreeRotationIndex(8), 1);
    EXPECT_EQ(TreeRotationIndex(16384), 1024);
    EXPECT_EQ(TreeRotationIndex(65527), 4095);
    EXPECT_EQ(TreeRotationIndex(65528), 0) << "rounds to a full turn";
    EXPECT_EQ(TreeRotationIndex(65535), 0);
    // Grass stores its turn in one byte, so each step is 16 table entries: 255 * 16 = 4080.
    EXPECT_EQ(GrassRotationIndex(255), 4080);
    EXPECT_DOUBLE_EQ(GrassScale(0), 0.25);
    EXPECT_DOUBLE_EQ(GrassScale(64), 1.25);
    EXPECT_NEAR(PlantSineTable()[1024], 1.0, 1e-7);
    EXPECT_NEAR(PlantCosineTable()[2048], -1.0, 1e-7);
}

TEST(VegetationMatrixTest, PlantMatrixAndBakedTransformAgree)
{
    // A camera turned 30 degrees about the vertical.
    const double a = 0.5235987755982988;
    const PlantAxes pose{std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
    const double c = std::cos(1.0), s = std::sin(1.0), k = 1.5;
    const std::array<float, 16> m = BuildPlantMatrix(pose, c, s, k, {10, 20, -30});
    EXPECT_FLOAT_EQ(m[0], float((pose[0] * c - pose[3] * s) * k));
    EXPECT_FLOAT_EQ(m[5], float((pose[4] * c + pose[1] * s) * k));
    // Heights are scaled by 0.75 on top of the plant's own scale, here 1.5 * 0.75 = 1.125. The
    // baked transform has to do the same or the two paths would draw different heights.
    EXPECT_FLOAT_EQ(m[10], float(k * 0.75));
    EXPECT_FLOAT_EQ(m[12], 10.0f);
    EXPECT_FLOAT_EQ(m[14], -30.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    EXPECT_FLOAT_EQ(m[3], 0.0f);

    // The baked transform under the pose gives the same eye point as the matrix.
    const PlantTransform t = MakePlantTransform(c, s, k, {0, 0, 0});
    const PlantPoint v{100, -40, 64};
    const PlantPoint w = t.Apply(v[0], v[1], v[2]);
    for (size_t i = 0; i < 3; ++i) {
        const double viaMatrix = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2];
        const double viaBake = pose[i] * w[0] + pose[3 + i] * w[1] + pose[6 + i] * w[2];
        EXPECT_NEAR(viaMatrix, viaBake, 1e-3) << i;
    }

    double fc = 0, fs = 0;
    FacingRotation(pose, fc, fs);
    // The facing turn makes the model's y axis run straight away from the viewer on screen.
    const std::array<float, 16> facing = BuildPlantMatrix(pose, fc, fs, 1.0, {0, 0, 0});
    EXPECT_NEAR(facing[4], 0.0, 1e-6);
    // With every axis pointing along the view direction, y has no direction on screen to turn
    // towards. The function then has to return no turn, cosine 1 and sine 0, instead of dividing
    // by a zero length.
    FacingRotation({0, 0, 1, 0, 0, 1, 0, 0, 1}, fc, fs);
    EXPECT_EQ(fc, 1.0);
    EXPECT_EQ(fs, 0.0);
}

TEST(VegetationFrustumTest, SpheresOutsideNearPlaneOrSidesAreRejected)
{
    // Looking down -z with a 640 x 480 viewport and a focal length of 320.
    const PlantFrustum f = BuildPlantFrustum(Identity(), {0, 0, 0}, 640, 480, 320, 240, 320);
    EXPECT_DOUBLE_EQ(f.scale, 1.0);
    EXPECT_TRUE(SphereInPlantFrustum(f, {0, 0, -1000}, 1));
    EXPECT_FALSE(SphereInPlantFrustum(f, {0, 0, 1000}, 10)) << "behind";
    // A sphere is rejected only when all of it is too near. From a depth of 5, a radius of 1
    // reaches 6, short of 8, but a radius of 4 reaches 9.
    EXPECT_FALSE(SphereInPlantFrustum(f, {0, 0, -5}, 1)) << "nearer than 8";
    EXPECT_TRUE(SphereInPlantFrustum(f, {0, 0, -5}, 4));
    // The side slope is (320 + 15 % of 640) / 320 = 1.3: x = 1100 at z = -1000 is inside, 1400 is not.
    EXPECT_TRUE(SphereInPlantFrustum(f, {1100, 0, -1000}, 1));
    EXPECT_FALSE(SphereInPlantFrustum(f, {1400, 0, -1000}, 1));
    // At a depth of 1000 the side limit is 1300. The centre is 100 beyond it, about 61 measured
    // square to the sloping side, so a radius of 200 reaches in and a radius of 1 does not.
    EXPECT_TRUE(SphereInPlantFrustum(f, {1400, 0, -1000}, 200)) << "its radius reaches in";
    EXPECT_FALSE(SphereInPlantFrustum(f, {-1400, 0, -1000}, 1));
    EXPECT_FALSE(SphereInPlantFrustum(f, {0, 1100, -1000}, 1));
    EXPECT_FALSE(SphereInPlantFrustum(f, {0, -1100, -1000}, 1));

    // The third axis, (0, 3, 0), is the world's vertical and is returned at unit length. The
    // distance then ignores the part along it, leaving 3 * 3 + 4 * 4 = 25.
    const PlantPoint up = PlantUpAxis({1, 0, 0, 0, 0, 2, 0, 3, 0});
    EXPECT_DOUBLE_EQ(up[1], 1.0);
    EXPECT_DOUBLE_EQ(HorizontalDistanceSquared({3, 10, 4}, up), 25.0);
}

TEST(VegetationBucketTest, OneBucketPerRunOfPlantsInACell)
{
    auto tree = [](int32_t x, int32_t z, int32_t y, uint16_t species, uint16_t scale) {
        PlantedTree t;
        t.x = x;
        t.z = z;
        t.y = y;
        t.species = species;
        t.scale = scale;
        return t;
    };
    // A cell is 8192 position units wide. Buckets cover consecutive trees and are not merged by
    // cell, so the last tree opens a fourth bucket although cell (0, 0) already has one.
    const std::vector<PlantedTree> trees = {
        tree(100, 100, 256, 0, 4096),     tree(8000, 50, 1024, 1, 8192), // cell (0, 0)
        tree(8192, 0, 0, 0, 4096),                                       // cell (1, 0)
        tree(-5, 300 * 8192, 0, 0, 4096),                                // clamped to (0, 255)
        tree(10, 10, 0, 0, 4096),                                        // back in (0, 0): a new run
    };
    const auto buckets =
        BuildTreeBuckets(trees, 256, [](int species, double scale) { return (species + 1) * 100.0 * scale; });
    ASSERT_EQ(buckets.size(), 4u);
    EXPECT_EQ(buckets[0].count, 2);
    // Stored heights are multiplied by 0.375, so 256 becomes 96 and 1024 becomes 384.
    EXPECT_EQ(buckets[0].lowest, 96);
    EXPECT_EQ(buckets[0].highest, 384);
    // The largest plant in the run decides. A stored scale of 4096 means 1.0, so the second tree
    // gives (1 + 1) * 100 * 2 = 400, against 100 for the first.
    EXPECT_DOUBLE_EQ(buckets[0].radius, 400.0);
    EXPECT_EQ(buckets[1].tileX, 1);
    EXPECT_EQ(buckets[1].first, 2u);
    EXPECT_EQ(buckets[2].tileX, 0);
    EXPECT_EQ(buckets[2].tileZ, 255);
    EXPECT_EQ(buckets[3].first, 4u);

    const PlantPoint centre = PlantBucketCentre(buckets[1], 1, 0);
    EXPECT_DOUBLE_EQ(centre[0], 2048);
    EXPECT_DOUBLE_EQ(centre[1], 2048);
    // Half the height span, (384 - 96) / 2 = 144, plus half the diagonal of a 4096-unit cell,
    // about 2896, plus the largest plant radius. The sum encloses a plant standing in any corner.
    EXPECT_DOUBLE_EQ(PlantBucketRadius(buckets[0]), 144 + 2896 + 400);

    std::vector<GrassClump> clumps(3);
    clumps[2].tileX = 7;
    clumps[1].scale = 64;
    const auto grass = BuildGrassBuckets(clumps, [](int, double scale) { return scale; });
    ASSERT_EQ(grass.size(), 2u);
    EXPECT_DOUBLE_EQ(grass[0].radius, 1.25);
    EXPECT_EQ(grass[1].tileX, 7);
}

TEST(VegetationChunkTest, BudgetIsSixtyFourMebibytesOfTwentyByteVertices)
{
    const int64_t most = int64_t(64) * 1024 * 1024 / 20; // 3,355,443
    EXPECT_EQ(most, 3355443);
    EXPECT_TRUE(FitsVegetationBudget(0, most, 20, 64));
    EXPECT_FALSE(FitsVegetationBudget(0, most + 1, 20, 64));
    EXPECT_TRUE(FitsVegetationBudget(most - 10, 10, 20, 64));
    EXPECT_FALSE(FitsVegetationBudget(most - 10, 11, 20, 64));
    EXPECT_TRUE(FitsVegetationBudget(most * 10, 0, 20, 64)) << "nothing new always fits";
    // Counts past 32 bits neither wrap nor overflow.
    EXPECT_FALSE(FitsVegetationBudget(0, int64_t(1) << 40, 20, 64));
    // Multiplying this count by 20 bytes would overflow 64 bits, so the check has to compare
    // without forming that product.
    EXPECT_FALSE(FitsVegetationBudget(INT64_MAX / 2, INT64_MAX / 2, 20, 64));
}

TEST(VegetationChunkTest, ListKinds)
{
    struct Case
    {
        PlantTypeState type;
        bool far;
        int kind;
    };
    // The flags are nearValid, facing, rangesDefined and farThin. Kind 0 has no usable near model,
    // 1 is not grouped by GroupPlantInstances, 2 uses the near model and 3 the far one. The last
    // case asks for far without ranges and falls back to near.
    for (const Case& c : {
             Case{{false, false, true, false}, false, 0},
             Case{{true, true, false, false}, false, 1},
             Case{{true, false, true, true}, true, 1},
             Case{{true, false, true, true}, false, 2},
             Case{{true, false, true, false}, true, 3},
             Case{{true, false, false, false}, true, 2},
         })
        EXPECT_EQ(PlantListKind(c.type, c.far), c.kind)
            << c.type.nearValid << c.type.facing << c.type.rangesDefined << c.type.farThin << c.far;
}

std::array<PlantPoint, 8> Box(double x0, double x1, double z0, double z1)
{
    // Eye space with y up: the box spans x and depth (-z), 100 units tall.
    std::array<PlantPoint, 8> c{};
    // The three bits of k choose the corner: bit 0 the x side, bit 1 the depth and bit 2 the
    // height.
    for (size_t k = 0; k < 8; ++k)
        c[k] = {(k & 1) ? x1 : x0, (k & 4) ? 100.0 : 0.0, (k & 2) ? -z1 : -z0};
    return c;
}

TEST(VegetationChunkTest, ChunksAreClassifiedByTheirHorizontalDistance)
{
    const PlantPoint up{0, 1, 0};
    const double a = 900 * kFt, b = 1000 * kFt;
    const double side = 4 * 4096;
    EXPECT_EQ(ClassifyTreeChunk(Box(0, side, 5000 * kFt, 5000 * kFt + side), up, false, a, b), 0)
        << "no plant type has a far model";
    // A chunk is four cells or 128 ft deep. This one ends at 228 ft and is all near, 0. One
    // starting at 1200 ft is all far, 1, and one that touches the fade range gives 2, to be
    // decided plant by plant.
    EXPECT_EQ(ClassifyTreeChunk(Box(0, side, 100 * kFt, 100 * kFt + side), up, true, a, b), 0);
    EXPECT_EQ(ClassifyTreeChunk(Box(0, side, 1200 * kFt, 1200 * kFt + side), up, true, a, b), 1);
    EXPECT_EQ(ClassifyTreeChunk(Box(0, side, 880 * kFt, 880 * kFt + side), up, true, a, b), 2)
        << "straddles 900 ft";
    EXPECT_EQ(ClassifyTreeChunk(Box(0, side, 990 * kFt, 990 * kFt + side), up, true, a, b), 2);
    // The viewer stands inside this box, so the lower bound has to be 0 and not the distance to
    // the nearest corner.
    EXPECT_EQ(ChunkHorizontalLowerBoundSquared(Box(-10, 10, -10, 10), up), 0.0);

    const double g = 1000 * kFt;
    EXPECT_TRUE(ChunkInsideGrassCore(Box(0, side, 100 * kFt, 100 * kFt + side), up, g));
    // Thinning starts at 750 ft and this chunk runs from 700 to 828 ft, so some of its clumps may
    // be dropped. Only a chunk wholly inside 750 ft can skip the test for each clump.
    EXPECT_FALSE(ChunkInsideGrassCore(Box(0, side, 700 * kFt, 700 * kFt + side), up, g));
}

TEST(VegetationChunkTest, CountingSortKeepsBucketOrderInsideEachChunk)
{
    std::vector<VegetationBucket> buckets(6);
    const int cells[6][2] = {{5, 0}, {0, 0}, {3, 3}, {255, 255}, {4, 1}, {1, 2}};
    for (size_t i = 0; i < 6; ++i) {
        buckets[i].tileX = cells[i][0];
        buckets[i].tileZ = cells[i][1];
    }
    EXPECT_EQ(VegChunkIndex(255, 255, 64), 64 * 64 - 1);
    EXPECT_EQ(VegChunkIndex(4, 1, 64), 1);
    EXPECT_EQ(VegChunkIndex(300, 0, 64), 63) << "clamped";
    std::vector<uint32_t> starts, order;
    ASSERT_TRUE(SortBucketsByChunk(buckets, 64, starts, order));
    // The extra last entry holds the total, so chunk k owns order[starts[k]] up to but not
    // including order[starts[k + 1]], even for the last chunk. Empty chunks have equal starts.
    ASSERT_EQ(starts.size(), 64u * 64 + 1);
    EXPECT_EQ(starts[0], 0u);
    EXPECT_EQ(starts[1], 3u);
    EXPECT_EQ(starts[2], 5u);
    EXPECT_EQ(starts.back(), 6u);
    // Chunks are 4 x 4 cells. Buckets 1, 2 and 5 fall in chunk 0, 0 and 4 in chunk 1, and 3 in the
    // last, each group in its original order.
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 5, 0, 4, 3}));
}

TEST(VegetationChunkTest, LeftoverGrassSharesTheCapRoundedUp)
{
    struct Case
    {
        std::vector<int32_t> counts;
        std::vector<int32_t> limits;
    };
    // The cap is 60,000 and applies once the total passes it. 90,000 of 120,000 gets 90,000 *
    // 60,000 / 120,000 = 45,000. Rounding up keeps a chunk with one clump from vanishing, at the
    // price of a sum slightly over the cap: 1 + 60,000.
    for (const Case& c : {
             Case{{30000, 30000}, {30000, 30000}},
             Case{{30000, 30001}, {30000, 30001}}, // 60,001: each share rounds up
             Case{{90000, 30000}, {45000, 15000}},
             Case{{1, 119999}, {1, 60000}},
             Case{{}, {}},
         })
        EXPECT_EQ(GrassLeftoverLimits(c.counts, kGrassPerPlantCap), c.limits);
}

TEST(VegetationChunkTest, GroupsByTypeAndKindInOrderOfFirstAppearance)
{
    const std::vector<int> types = {3, 1, 3, 3, 1, 2, 5};
    const std::vector<int> kinds = {2, 3, 3, 2, 3, 1, 0};
    const auto groups = GroupPlantInstances(types, kinds);
    // Instances of kind 1 and 0, numbers 5 and 6, are left out. Type 3 appears with both kinds 2
    // and 3 and gets a group for each, since near and far use different models.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].plantType, 3);
    EXPECT_FALSE(groups[0].far);
    EXPECT_EQ(groups[0].instances, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(groups[1].plantType, 1);
    EXPECT_TRUE(groups[1].far);
    EXPECT_EQ(groups[1].instances, (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(groups[2].plantType, 3);
    EXPECT_TRUE(groups[2].far);
}

} // namespace
