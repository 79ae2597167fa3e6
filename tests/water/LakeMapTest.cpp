#include "LakeTestSupport.h"
#include "water/LakeSet.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace laketest;

namespace {

// Two basins with floors of ground 60 (lake tiles 9..20 and 39..50) in a
// world of ground 40; lake 1 at 70, lake 2 at 90.
struct TwoLakes
{
    Ground8 g{10};
    CLakeSet set;
    std::vector<uint8_t> solved;

    TwoLakes()
    {
        g.Basin(10, 10, 20, 20, 15, 30);
        g.Basin(40, 40, 50, 50, 15, 30);
        set.AddLake(Lake(70, {{15, 15}}));
        set.AddLake(Lake(90, {{45, 45}}));
        set.Solve(g.ground, 0);
        solved.assign(set.GetTileMap().begin(), set.GetTileMap().end());
    }

    // The solved map with lake 1 given one more tile outside its basin.
    std::vector<uint8_t> WithStrayTile() const
    {
        std::vector<uint8_t> map = solved;
        map[TileIndex(30, 30)] = 1;
        return map;
    }
};

} // namespace

TEST(LakeMapTest, KeepingAMap)
{
    TwoLakes t;
    ASSERT_EQ(t.set.GetErrorBits(), 0);
    // Numbers of lakes the set does not have become 0.
    std::vector<uint8_t> map = t.solved;
    map[0] = 7;
    map[1] = 3;
    map[2] = 2;
    t.set.SetStoredMap(map);
    ASSERT_EQ(t.set.GetStoredMap().size(), 256u * 256u);
    EXPECT_EQ(t.set.GetStoredMap()[0], 0);
    EXPECT_EQ(t.set.GetStoredMap()[1], 0);
    EXPECT_EQ(t.set.GetStoredMap()[2], 2);
    EXPECT_EQ(t.set.GetStoredMapLakeCount(), 2);
    EXPECT_FALSE(t.set.IsStoredMapInUse());

    // Nothing is kept for a set without lakes, with too many, or for a short map.
    for (int count : {0, 256, -1}) {
        CLakeSet set;
        set.AddLake(Lake(70, {{15, 15}}));
        set.SetCount(count);
        set.SetStoredMap(t.solved);
        EXPECT_TRUE(set.GetStoredMap().empty()) << count;
        EXPECT_EQ(set.GetStoredMapLakeCount(), 0);
    }
    t.set.SetStoredMap(std::vector<uint8_t>(100, 1));
    EXPECT_TRUE(t.set.GetStoredMap().empty());
    t.set.SetStoredMap(map);
    t.set.FreeStoredMap();
    EXPECT_TRUE(t.set.GetStoredMap().empty());
    EXPECT_EQ(t.set.GetStoredMapLakeCount(), 0);
    EXPECT_FALSE(t.set.ApplyStoredMap());
}

TEST(LakeMapTest, ApplyingAndSolving)
{
    TwoLakes t;
    t.set.SetStoredMap(t.WithStrayTile());
    ASSERT_TRUE(t.set.ApplyStoredMap());
    EXPECT_TRUE(t.set.IsStoredMapInUse());
    EXPECT_EQ(t.set.LakeAtTile(30, 30), 0);
    const LakeEntry& lake = *t.set.GetLake(0);
    EXPECT_EQ(lake.tileCount, 145);
    EXPECT_EQ(lake.firstX, 9);
    EXPECT_EQ(lake.lastX, 30);
    EXPECT_EQ(lake.firstZ, 9);
    EXPECT_EQ(lake.lastZ, 30);
    EXPECT_EQ(t.set.GetLake(1)->tileCount, 144);

    // A solve stops using it but keeps it while the lake count holds...
    t.set.Solve(t.g.ground, 0);
    EXPECT_FALSE(t.set.IsStoredMapInUse());
    EXPECT_FALSE(t.set.GetStoredMap().empty());
    EXPECT_EQ(t.set.LakeAtTile(30, 30), -1);
    EXPECT_EQ(t.set.GetLake(0)->tileCount, 144);
    // ...and drops it once a lake is added.
    t.set.AddLake(Lake(50, {{200, 200}}));
    t.set.Solve(t.g.ground, 0);
    EXPECT_TRUE(t.set.GetStoredMap().empty());
    EXPECT_EQ(t.set.GetStoredMapLakeCount(), 0);
}

TEST(LakeMapTest, Differences)
{
    TwoLakes t;
    EXPECT_EQ(t.set.CountStoredMapDifferences(t.solved), 0);
    int count = 5;
    EXPECT_FALSE(t.set.StoredMapDiffers(t.g.ground, 0, count));
    EXPECT_EQ(count, 0);

    t.set.SetStoredMap(t.solved);
    EXPECT_EQ(t.set.CountStoredMapDifferences(t.solved), 0);
    EXPECT_EQ(t.set.CountStoredMapDifferences({}), 288);
    EXPECT_FALSE(t.set.StoredMapDiffers(t.g.ground, 0, count));
    EXPECT_EQ(count, 0);

    std::vector<uint8_t> map = t.WithStrayTile();
    map[TileIndex(15, 15)] = 0;
    map[TileIndex(45, 45)] = 1;
    t.set.SetStoredMap(map);
    EXPECT_EQ(t.set.CountStoredMapDifferences(t.solved), 3);
    ASSERT_TRUE(t.set.ApplyStoredMap());
    EXPECT_TRUE(t.set.StoredMapDiffers(t.g.ground, 0, count));
    EXPECT_EQ(count, 3);
    // The question is asked of a copy: the set keeps showing the stored map.
    EXPECT_TRUE(t.set.IsStoredMapInUse());
    EXPECT_EQ(t.set.LakeAtTile(30, 30), 0);

    // A ground of another world gives no answer.
    Ground8 other;
    CLakeSet big;
    ASSERT_TRUE(big.SetWorldSize(512));
    big.AddLake(Lake(70, {{15, 15}}));
    big.SetStoredMap(std::vector<uint8_t>(512 * 512, 1));
    EXPECT_FALSE(big.StoredMapDiffers(other.ground, 0, count));
    EXPECT_EQ(count, 0);
}

TEST(LakeMapTest, CheckForTheGame)
{
    struct Case
    {
        const char* what;
        std::function<void(TwoLakes&, int32_t&, LakeGround&)> change;
        const LakeHeightRanges* ranges;
        bool ok;
        int lake;
    };
    static const LakeHeightRanges inRange = {60, 75, 85, 95};
    static const LakeHeightRanges outOfRange = {1, 60, 80, 100};
    const Case cases[] = {
        {"as solved", [](TwoLakes&, int32_t&, LakeGround&) {}, nullptr, true, -1},
        {"in the game's ranges", [](TwoLakes&, int32_t&, LakeGround&) {}, &inRange, true, -1},
        {"first lake outside the ranges", [](TwoLakes&, int32_t&, LakeGround&) {}, &outOfRange, false, 0},
        {"lake 2 above the ceiling", [](TwoLakes&, int32_t&, LakeGround& ground) { ground.ceiling = 80; },
         nullptr, false, 1},
        {"zero height", [](TwoLakes& t, int32_t&, LakeGround&) { t.set.GetLake(0)->waterHeight = 0; },
         nullptr, false, 0},
        {"main water under both lakes", [](TwoLakes&, int32_t& m, LakeGround&) { m = 50; }, nullptr, true,
         -1},
        {"main water at the first lake's height", [](TwoLakes&, int32_t& m, LakeGround&) { m = 70; }, nullptr,
         false, 0},
        // The stored map gives lake 1 a tile on ground 40, under main water
        // at 50, although its seed and its own basin are above it.
        {"a stored tile under the main water",
         [](TwoLakes& t, int32_t& m, LakeGround&) {
             t.set.SetStoredMap(t.WithStrayTile());
             m = 50;
         },
         nullptr, false, 0},
        // The seed filling would give lake 2 its basin; the stored map does not.
        {"a lake without stored tiles",
         [](TwoLakes& t, int32_t&, LakeGround&) {
             std::vector<uint8_t> map = t.solved;
             for (uint8_t& v : map)
                 v = v == 2 ? 0 : v;
             t.set.SetStoredMap(map);
         },
         nullptr, false, 1},
        {"a lake without seeds", [](TwoLakes& t, int32_t&, LakeGround&) { t.set.GetLake(1)->seedCount = 0; },
         nullptr, false, 1},
        {"nine seeds", [](TwoLakes& t, int32_t&, LakeGround&) { t.set.GetLake(1)->seedCount = 9; }, nullptr,
         false, 1},
        {"no stored map", [](TwoLakes& t, int32_t&, LakeGround&) { t.set.FreeStoredMap(); }, nullptr, false,
         -1},
        {"no lakes left", [](TwoLakes& t, int32_t&, LakeGround&) { t.set.SetCount(0); }, nullptr, false, -1},
        {"a ground of another kind", [](TwoLakes&, int32_t&, LakeGround& ground) { ground = LakeGround{}; },
         nullptr, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoLakes t;
        t.set.SetStoredMap(t.solved);
        int32_t mainWater = 0;
        LakeGround ground = t.g.ground;
        c.change(t, mainWater, ground);
        int lake = 99;
        EXPECT_EQ(t.set.CheckStoredMap(ground, mainWater, lake, c.ranges), c.ok);
        EXPECT_EQ(lake, c.lake);
        std::vector<uint8_t> image{1};
        EXPECT_EQ(t.set.BuildWaterFileFromStoredMap(ground, mainWater, image, c.ranges), c.ok);
        EXPECT_EQ(image.empty(), !c.ok);
    }
}

TEST(LakeMapTest, WaterFileFromTheStoredMap)
{
    TwoLakes t;
    const std::vector<uint8_t> stored = t.WithStrayTile();
    t.set.SetStoredMap(stored);
    std::vector<uint8_t> image;
    ASSERT_TRUE(t.set.BuildWaterFileFromStoredMap(t.g.ground, 0, image));
    ASSERT_EQ(image.size(), 72u + 128u + 256u * 256u);
    EXPECT_EQ(std::memcmp(image.data(), "MWTR", 4), 0);
    EXPECT_EQ(image[6], 1); // the set's notch mode
    // Lake 1's record: bounds and tile count from the stored map.
    const uint8_t* r = image.data() + 72;
    EXPECT_EQ(r[40], 9);
    EXPECT_EQ(r[41], 9);
    EXPECT_EQ(r[42], 30);
    EXPECT_EQ(r[43], 30);
    EXPECT_EQ(r[44] | (r[45] << 8), 145);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), image.begin() + 200));
    // The set itself is not changed.
    EXPECT_EQ(t.set.GetLake(0)->tileCount, 144);
    EXPECT_EQ(t.set.GetLake(0)->lastX, 20);
    EXPECT_EQ(t.set.LakeAtTile(30, 30), -1);

    // The file from the seed filling differs only where the maps do.
    std::vector<uint8_t> solvedImage;
    ASSERT_TRUE(t.set.BuildWaterFile(solvedImage));
    ASSERT_EQ(solvedImage.size(), image.size());
    int differences = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        differences += image[i] != solvedImage[i] ? 1 : 0;
    EXPECT_EQ(differences, 4); // last x, last z, the tile count's low byte and the stray tile
}
