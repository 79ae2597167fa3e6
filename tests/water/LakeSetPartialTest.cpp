#include "water/LakeSetPartial.h"

#include "LakeTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace laketest;

enum class World
{
    EdgeNotches, // 8-bit ground, waterfall notches as edge items
    TileNotches, // 8-bit ground, notch tiles in tile mode
    Tiles,       // ground tile by tile: the flood goes by tiles
};

// 8 x 8 basins of 32 points with walls two points thick, straddling the
// world's edges; a lake in each, every fifth with notches on its east wall.
struct Fixture
{
    explicit Fixture(World world) : world(world)
    {
        for (int b = 0; b < 64; ++b) {
            const int x0 = (b % 8) * 32 - 13;
            const int z0 = (b / 8) * 32 - 13;
            if (world == World::Tiles)
                tiles.Basin(x0, z0, x0 + 25, z0 + 25, 40, 200);
            else
                bytes.Basin(x0, z0, x0 + 25, z0 + 25, 5, 30);
            const int32_t height = 98 + (b * 7) % 13;
            lakes.AddLake(Lake(height == 100 || height == 104 || height == 108 ? height + 1 : height,
                               {{(x0 + 12) & 255, (z0 + 12) & 255}, {(x0 + 14) & 255, (z0 + 11) & 255}}));
        }
        // With edge notches, basins 2k and 2k + 1 are one basin split by a
        // wall one point thin: their lakes touch (half of them at one height),
        // and each one's spill search runs into the other.
        if (world == World::EdgeNotches) {
            for (int b = 0; b < 64; b += 2) {
                const int x0 = (b % 8) * 32 - 13;
                const int z0 = (b / 8) * 32 - 13;
                bytes.Points(x0 + 26, z0 - 2, x0 + 31, z0 + 27, 30);
                bytes.Points(x0 + 26, z0, x0 + 28, z0 + 25, 5);
                bytes.Points(x0 + 30, z0, x0 + 31, z0 + 25, 5);
                if (b % 4 == 0)
                    lakes.GetLake(b + 1)->waterHeight = lakes.GetLake(b)->waterHeight;
            }
        }
        std::vector<NotchEdgeItem> items;
        std::vector<uint8_t> notchTiles(256 * 256, 0), notchBits(256 * 256, 0);
        for (int b = 0; b < 64; b += 5) {
            const int x1 = ((b % 8) * 32 - 13 + 25) & 255;
            for (int z = 0; z < 3; ++z) {
                const int tz = ((b / 8) * 32 - 13 + 11 + z) & 255;
                items.push_back({uint8_t(b + 1), uint16_t(x1), uint16_t(tz), 1});
                notchTiles[TileIndex(x1, tz)] = uint8_t(b + 1);
                notchBits[TileIndex(x1, tz)] = 2;
            }
        }
        if (world == World::EdgeNotches)
            lakes.SetNotchEdges(items);
        if (world == World::TileNotches) {
            lakes.SetNotchMode(LakeNotchMode::NotchTiles);
            lakes.SetNotchTiles(notchTiles, notchBits);
        }
    }

    const LakeGround& Ground() const { return world == World::Tiles ? tiles.ground : bytes.ground; }

    // A random block of ground set to one random level; levels below the
    // walls only inside a basin's floor, so that no two lakes run together.
    // The tiles whose ground it may change.
    LakeTileWindow Edit(std::mt19937& random)
    {
        std::uniform_int_distribution<int> at(0, 255), extent(1, 6), pick(0, 3);
        const int x = at(random), z = at(random), w = extent(random), h = extent(random);
        const auto onFloor = [](int from, int count) {
            for (int v = from; v < from + count; ++v)
                if ((v + 13) % 32 > 25)
                    return false;
            return true;
        };
        const bool inside = onFloor(x, w) && onFloor(z, h);
        if (world == World::Tiles) {
            const int32_t levels[] = {40, 99, 101, 112};
            tiles.Tiles(x, z, x + w - 1, z + h - 1, inside ? levels[pick(random)] : 200);
            return {x - 1, z - 1, w + 2, h + 2};
        }
        const uint8_t levels[] = {5, 24, 25, 28};
        bytes.Points(x, z, x + w - 1, z + h - 1, inside ? levels[pick(random)] : uint8_t(30));
        return {x - 2, z - 2, w + 3, h + 3};
    }

    World world;
    Ground8 bytes;
    TileGround tiles;
    CLakeSet lakes;
};

// Random ground edits: each solve that redoes only the lakes the edits reach
// gives the full solve's result byte for byte, with notches of both kinds and
// with the flood by tiles; the memo follows the edits through many solves.
TEST(LakeSetPartialTest, MatchesTheFullSolveAfterRandomEdits)
{
    for (const World world : {World::EdgeNotches, World::TileNotches, World::Tiles}) {
        SCOPED_TRACE(int(world));
        Fixture f(world);
        std::mt19937 random(77 + int(world));
        LakeSolveMemo memo;
        CLakeSet incremental;
        ASSERT_TRUE(incremental.CopyFrom(f.lakes));
        SolveLakesIncremental(incremental, f.Ground(), 0, memo, nullptr);
        int partial = 0;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            std::vector<LakeTileWindow> changed;
            for (int k = 0; k <= step % 3; ++k)
                changed.push_back(f.Edit(random));
            ASSERT_TRUE(incremental.CopyFrom(f.lakes));
            SolveLakesIncremental(incremental, f.Ground(), step < 20 ? 0 : 60, memo, &changed);
            if (memo.GetLastSolvedCount() < 64)
                ++partial;
            CLakeSet full;
            ASSERT_TRUE(full.CopyFrom(f.lakes));
            full.Solve(f.Ground(), step < 20 ? 0 : 60);
            ASSERT_TRUE(DescribeSolved(incremental) == DescribeSolved(full));
        }
        EXPECT_GT(partial, 30);
    }
}

// An edit far from lake B lets lake A flood a pocket up to the thin wall
// between them: B, which the edit does not reach, now touches A at its
// height, and its spill search runs into A's new tiles.
TEST(LakeSetPartialTest, TilesChangingHandsReachTheLakesBesideThem)
{
    Ground8 g(10);
    g.Basin(10, 10, 60, 20);
    g.Points(40, 8, 40, 22, 30); // the wall between A and B
    g.Points(25, 10, 25, 20, 30); // the ridge between A and its pocket
    CLakeSet lakes;
    lakes.AddLake(Lake(101, {{15, 15}}));
    lakes.AddLake(Lake(101, {{50, 15}}));
    LakeSolveMemo memo;
    CLakeSet set;
    ASSERT_TRUE(set.CopyFrom(lakes));
    SolveLakesIncremental(set, g.ground, 0, memo, nullptr);
    ASSERT_TRUE(memo.IsValid());
    ASSERT_EQ(set.GetLake(1)->errorFlags & kLakeTouchesSameHeight, 0);

    g.Points(25, 10, 25, 12, 5);
    const std::vector<LakeTileWindow> changed = {{23, 8, 4, 7}};
    ASSERT_TRUE(set.CopyFrom(lakes));
    SolveLakesIncremental(set, g.ground, 0, memo, &changed);
    EXPECT_EQ(memo.GetLastSolvedCount(), 2);
    CLakeSet full;
    ASSERT_TRUE(full.CopyFrom(lakes));
    full.Solve(g.ground, 0);
    EXPECT_NE(full.GetLake(1)->errorFlags & kLakeTouchesSameHeight, 0);
    EXPECT_TRUE(DescribeSolved(set) == DescribeSolved(full));
}

// Changed lakes or notches are never taken from the memo.
TEST(LakeSetPartialTest, OtherLakesOrNotchesSolveInFull)
{
    Fixture f(World::EdgeNotches);
    LakeSolveMemo memo;
    CLakeSet set;
    ASSERT_TRUE(set.CopyFrom(f.lakes));
    SolveLakesIncremental(set, f.Ground(), 0, memo, nullptr);
    ASSERT_TRUE(memo.IsValid());
    const std::vector<LakeTileWindow> none;

    f.lakes.GetLake(20)->waterHeight += 2;
    ASSERT_TRUE(set.CopyFrom(f.lakes));
    SolveLakesIncremental(set, f.Ground(), 0, memo, &none);
    EXPECT_EQ(memo.GetLastSolvedCount(), 64);

    f.lakes.SetNotchEdges({});
    ASSERT_TRUE(set.CopyFrom(f.lakes));
    SolveLakesIncremental(set, f.Ground(), 0, memo, &none);
    EXPECT_EQ(memo.GetLastSolvedCount(), 64);

    // Nothing changed: nothing is solved again.
    ASSERT_TRUE(set.CopyFrom(f.lakes));
    SolveLakesIncremental(set, f.Ground(), 0, memo, &none);
    EXPECT_EQ(memo.GetLastSolvedCount(), 0);
    CLakeSet full;
    ASSERT_TRUE(full.CopyFrom(f.lakes));
    full.Solve(f.Ground(), 0);
    EXPECT_TRUE(DescribeSolved(set) == DescribeSolved(full));
}

} // namespace
