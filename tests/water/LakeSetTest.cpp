/*
 * Exercises the lake set as a container: construction, clearing, resizing, copying, lookups, the
 * conversions between ground and water heights, and the binary records for lakes and for the
 * stored map. Tests that ask what an operation keeps start from one solved set that also holds
 * both kinds of notch data and a stored map. Tile maps hold a lake's index plus 1, with 0 for no
 * lake, while the methods speak of indexes and give -1 for none. The lakes have to be in the set
 * before a stored map is given or read, because the map is checked against the lake count.
 */
#include "water/LakeSet.h"

#include "LakeTestSupport.h"

#include <gtest/gtest.h>

using namespace laketest;

namespace {

// A solved set with notch data and a stored map, to see what each operation keeps.
struct Populated
{
    Ground8 g{10};
    CLakeSet set;

    // The lakes come before the stored map: a set without lakes keeps no map, and the number 2 in
    // it would become 0 with fewer than two lakes. Edge items and notch tiles are both filled
    // although a mode reads just its own kind of item, so a test can tell whether both were
    // dropped.
    Populated()
    {
        g.Basin(10, 10, 20, 20);
        g.Basin(95, 95, 105, 105);
        set.AddLake(Lake(50, {{15, 15}}));
        set.AddLake(Lake(70, {{100, 100}}));
        set.Solve(g.ground, 0);
        std::vector<uint8_t> notch(256 * 256, 0);
        notch[TileIndex(8, 15)] = 1;
        set.SetNotchTiles(notch, notch);
        const NotchEdgeItem items[] = {{2, 3, 4, 1}};
        set.SetNotchEdges(items);
        std::vector<uint8_t> stored(256 * 256, 0);
        stored[TileIndex(1, 1)] = 2;
        set.SetStoredMap(stored);
        set.SetNotchMode(LakeNotchMode::NotchTiles);
    }
};

// Builds a record by hand from 32-bit words, written low byte first.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    platform::ByteWriter out;
    for (uint32_t w : words)
        out.WriteU32(w);
    return out.Take();
}

} // namespace

TEST(LakeSetTest, ConstructionAndClear)
{
    CLakeSet set;
    EXPECT_EQ(set.GetNotchMode(), LakeNotchMode::NotchEdges);
    EXPECT_EQ(set.GetWorldSize(), 256);
    EXPECT_EQ(set.GetShift(), 8);
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_TRUE(set.GetTileMap().empty());
    EXPECT_TRUE(set.GetStoredMap().empty());
    EXPECT_FALSE(set.HasNotchData());
    // GetLake goes by the capacity of 255, not by the count, so entries of an empty set can be
    // read. An unused entry rests at escapeTile -1, not at 0.
    for (int i = 0; i < CLakeSet::kMaxLakes; ++i)
        ASSERT_EQ(set.GetLake(i)->escapeTile, -1);
    EXPECT_EQ(set.GetLake(255), nullptr);
    EXPECT_EQ(set.GetLake(-1), nullptr);

    Populated p;
    // Without these two checks the emptiness found after Clear would prove nothing.
    ASSERT_FALSE(p.set.GetStoredMap().empty());
    ASSERT_TRUE(p.set.HasNotchData());
    p.set.Clear();
    EXPECT_EQ(p.set.GetCount(), 0);
    EXPECT_EQ(p.set.GetLake(0)->waterHeight, 0);
    EXPECT_EQ(p.set.GetLake(0)->escapeTile, -1);
    // The tile map is kept, zeroed.
    ASSERT_EQ(p.set.GetTileMap().size(), 256u * 256u);
    EXPECT_EQ(CountTiles(p.set, 1), 0);
    EXPECT_TRUE(p.set.GetStoredMap().empty());
    EXPECT_EQ(p.set.GetStoredMapLakeCount(), 0);
    EXPECT_FALSE(p.set.HasNotchData());
    EXPECT_FALSE(p.set.HasNotches(0));
    // The mode is back at NotchEdges here, in which the edge item of lake number 2 would give
    // index 1 notches if the list had survived.
    EXPECT_FALSE(p.set.HasNotches(1));
    EXPECT_EQ(p.set.GetNotchMode(), LakeNotchMode::NotchEdges);
}

TEST(LakeSetTest, WorldSize)
{
    Populated p;
    // A refused size must leave the set as it was; the counts and maps checked after the next call
    // would show a loss.
    for (int bad : {0, 128, 257, 1024, -256})
        EXPECT_FALSE(p.set.SetWorldSize(bad)) << bad;
    // Asking for the size the set already has is a success that drops nothing.
    EXPECT_TRUE(p.set.SetWorldSize(256));
    EXPECT_EQ(p.set.GetCount(), 2);
    EXPECT_FALSE(p.set.GetTileMap().empty());
    EXPECT_FALSE(p.set.GetStoredMap().empty());

    // A real change of size empties the set, so the size has to be set before lakes are added.
    EXPECT_TRUE(p.set.SetWorldSize(512));
    EXPECT_EQ(p.set.GetWorldSize(), 512);
    EXPECT_EQ(p.set.GetShift(), 9);
    EXPECT_EQ(p.set.GetCount(), 0);
    EXPECT_TRUE(p.set.GetTileMap().empty());
    EXPECT_TRUE(p.set.GetStoredMap().empty());
    EXPECT_FALSE(p.set.HasNotchData());
}

TEST(LakeSetTest, EnlargeTo512)
{
    const std::size_t big = 512 * 512;
    // Only from 256 to 512.
    {
        CLakeSet set;
        // The target size is right in both calls or wrong in both the set's terms: a 256 set
        // refuses the target 256, and a set already at 512 refuses 512.
        EXPECT_FALSE(set.EnlargeTo512(256, {}, {}));
        ASSERT_TRUE(set.SetWorldSize(512));
        EXPECT_FALSE(set.EnlargeTo512(512, {}, {}));
    }
    // A stored map survives enlarging just when the set had one and the caller supplies its
    // enlarged form; a new map alone does not create one.
    struct Case
    {
        bool hadStored;
        bool newStored;
        bool keepsStored;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        Populated p;
        if (!c.hadStored)
            p.set.FreeStoredMap();
        std::vector<uint8_t> tiles(big, 0);
        // The third argument is the shift of the world size, 9 for 512 tiles a side.
        tiles[TileIndex(300, 300, 9)] = 1;
        std::vector<uint8_t> stored;
        if (c.newStored) {
            stored.assign(big, 0);
            stored[TileIndex(1, 400, 9)] = 2;
        }
        ASSERT_TRUE(p.set.EnlargeTo512(512, tiles, stored));
        EXPECT_EQ(p.set.GetWorldSize(), 512);
        EXPECT_EQ(p.set.GetShift(), 9);
        ASSERT_EQ(p.set.GetTileMap().size(), big);
        EXPECT_EQ(p.set.LakeAtTile(300, 300), 0);
        EXPECT_EQ(p.set.GetCount(), 2);
        // The new map gives lake 1 a tile, yet the count is 0: enlarging clears the solver's
        // results and does not count tiles. The seeds stay where they were, unscaled.
        EXPECT_EQ(p.set.GetLake(0)->tileCount, 0);
        EXPECT_EQ(p.set.GetLake(0)->seeds[0].x, 15);
        EXPECT_FALSE(p.set.HasNotchData());
        EXPECT_FALSE(p.set.HasNotches(1));
        if (c.keepsStored) {
            ASSERT_EQ(p.set.GetStoredMap().size(), big);
            EXPECT_EQ(p.set.GetStoredMap()[TileIndex(1, 400, 9)], 2);
            EXPECT_EQ(p.set.GetStoredMapLakeCount(), 2);
        } else {
            EXPECT_TRUE(p.set.GetStoredMap().empty());
        }
    }
    // A map of the wrong size is no map.
    Populated p;
    // The call still succeeds and the world grows. Neither the old 256 maps nor the misfit new
    // ones remain, so lookups answer -1 until the next solve.
    ASSERT_TRUE(p.set.EnlargeTo512(512, std::vector<uint8_t>(256 * 256, 1), std::vector<uint8_t>(10, 1)));
    EXPECT_TRUE(p.set.GetTileMap().empty());
    EXPECT_TRUE(p.set.GetStoredMap().empty());
    EXPECT_EQ(p.set.LakeAtTile(0, 0), -1);
}

TEST(LakeSetTest, CopyFrom)
{
    Populated p;
    // Applying the map first turns its in-use flag on, so the copy has a flag to take over that
    // differs from the default.
    p.set.ApplyStoredMap();
    CLakeSet copy;
    // The target starts with another size and a lake of its own, to show that copying replaces its
    // contents and does not merge.
    ASSERT_TRUE(copy.SetWorldSize(512));
    copy.AddLake(Lake(1, {{1, 1}}));
    ASSERT_TRUE(copy.CopyFrom(p.set));
    EXPECT_EQ(copy.GetWorldSize(), 256);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetNotchMode(), LakeNotchMode::NotchTiles);
    EXPECT_EQ(copy.GetLake(1)->waterHeight, 70);
    EXPECT_TRUE(std::equal(copy.GetTileMap().begin(), copy.GetTileMap().end(), p.set.GetTileMap().begin()));
    EXPECT_TRUE(
        std::equal(copy.GetStoredMap().begin(), copy.GetStoredMap().end(), p.set.GetStoredMap().begin()));
    EXPECT_EQ(copy.GetStoredMapLakeCount(), 2);
    EXPECT_TRUE(copy.IsStoredMapInUse());
    EXPECT_EQ(copy.GetNotchTileMap().size(), 256u * 256u);
    EXPECT_EQ(copy.GetNotchEdges().size(), 1u);
    EXPECT_TRUE(copy.HasNotches(0));

    // A deep copy: changing the copy leaves the original alone.
    copy.Clear();
    EXPECT_EQ(p.set.GetCount(), 2);
    EXPECT_FALSE(p.set.GetStoredMap().empty());

    CLakeSet assigned = p.set;
    EXPECT_EQ(assigned.GetCount(), 2);
    // Copying a set onto itself must not empty it first.
    ASSERT_TRUE(assigned.CopyFrom(assigned));
    EXPECT_EQ(assigned.GetCount(), 2);

    // An original without a tile map leaves none in the copy.
    CLakeSet bare;
    bare.AddLake(Lake(3, {{2, 2}}));
    // The target has maps, notches and tile mode at this point, so what the bare set lacks has to
    // be cleared and its default mode taken over.
    ASSERT_TRUE(assigned.CopyFrom(bare));
    EXPECT_TRUE(assigned.GetTileMap().empty());
    EXPECT_TRUE(assigned.GetStoredMap().empty());
    EXPECT_FALSE(assigned.HasNotchData());
    EXPECT_EQ(assigned.GetNotchMode(), LakeNotchMode::NotchEdges);
}

TEST(LakeSetTest, Lookups)
{
    Populated p;
    CLakeSet& set = p.set;
    EXPECT_EQ(set.LakeAtTile(15, 15), 0);
    // Coordinates wrap around the world: 15 + 256 and 15 - 512 both land on 15.
    EXPECT_EQ(set.LakeAtTile(15 + 256, 15 - 512), 0);
    EXPECT_EQ(set.LakeAtTile(100, 100), 1);
    EXPECT_EQ(set.LakeAtTile(30, 30), -1);
    EXPECT_EQ(CLakeSet().LakeAtTile(0, 0), -1);
    set.SetCount(1); // a number above the count names no lake
    EXPECT_EQ(set.LakeAtTile(100, 100), -1);
    // SetCount leaves the entries alone, so raising the count again brings the second lake back
    // with its seed at (100, 100).
    set.SetCount(2);

    set.GetLake(1)->seedCount = 3;
    set.GetLake(1)->seeds[1] = {7, 8};
    set.GetLake(1)->seeds[2] = {7, 8};
    // Seeds 1 and 2 share tile (7, 8) and the lower index wins; 7 - 256 wraps to 7.
    EXPECT_EQ(set.SeedAtTile(1, 7 - 256, 8), 1);
    EXPECT_EQ(set.SeedAtTile(1, 100, 100), 0);
    EXPECT_EQ(set.SeedAtTile(1, 9, 9), -1);
    EXPECT_EQ(set.SeedAtTile(2, 100, 100), -1);
    EXPECT_EQ(set.SeedAtTile(-1, 100, 100), -1);

    // Distinct heights are counted, and the argument joins them when it is above 0. Heights 50 and
    // 70 give 2, and 30 makes it 3; once both lakes stand at 50, -4 adds nothing and the answer is
    // 1.
    EXPECT_EQ(set.CountWaterHeights(0), 2);
    EXPECT_EQ(set.CountWaterHeights(30), 3);
    set.GetLake(1)->waterHeight = 50;
    EXPECT_EQ(set.CountWaterHeights(-4), 1);

    set.GetLake(0)->errorFlags = 4;
    set.GetLake(1)->errorFlags = 64;
    set.GetLake(2)->errorFlags = 128; // beyond the count
    // The flags of the lakes within the count are joined: 4 | 64 = 68, without the 128 of the
    // third entry.
    EXPECT_EQ(set.GetErrorBits(), 68);

    CLakeSet full;
    // A lake number has to fit a byte with 0 taken for no lake, which leaves 255 lakes. Each gets
    // its index as height, so a shift after removal can be seen.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(full.AddLake(Lake(i, {{i, i}})), i);
    EXPECT_EQ(full.AddLake(Lake(1, {{1, 1}})), -1);
    EXPECT_TRUE(full.RemoveLake(0));
    EXPECT_EQ(full.GetCount(), 254);
    // Removal moves the later lakes down by one, which also changes their numbers, and resets the
    // entry freed at the end. Index 254 is then past the count and cannot be removed.
    EXPECT_EQ(full.GetLake(0)->waterHeight, 1);
    EXPECT_EQ(full.GetLake(254)->waterHeight, 0);
    EXPECT_EQ(full.GetLake(254)->escapeTile, -1);
    EXPECT_FALSE(full.RemoveLake(254));
    EXPECT_FALSE(full.RemoveLake(-1));
}

TEST(LakeSetTest, GroundAccessOnEightBitTerrain)
{
    Ground8 g(50);
    g.Point(0, 0, 3);
    g.Point(1, 0, 7);
    g.Point(0, 1, 5);
    g.Point(1, 1, 9);
    g.Point(255, 255, 2);
    const LakeGround& ground = g.ground;
    EXPECT_TRUE(IsGroundUsable(ground));
    EXPECT_EQ(GroundPointsPerCell(ground), 1);
    EXPECT_EQ(GroundUnitsPerWaterStep(ground), 1);
    // A terrain byte counts 4 height units, and (257, -256) wraps to point (1, 0): 7 * 4 = 28.
    EXPECT_EQ(GroundPointHeight(ground, 257, -256), 28);
    // A tile's ground is its lowest corner: the bytes 3, 7, 5 and 9 give 3 * 4 = 12.
    EXPECT_EQ(TileGroundHeight(ground, 0, 0), 12);
    EXPECT_EQ(TileGroundHeight(ground, 255, 255), 8); // corners wrap to (0, 0) etc.
    EXPECT_EQ(TileGroundHeight(ground, -1, 255), 8);
    EXPECT_EQ(TileGroundHeight(ground, 1, 1), 36);
    // With one ground unit to a water step heights pass through unchanged, even below 0 or above
    // the ceiling.
    for (int32_t h : {-7, 0, 5000})
        EXPECT_EQ(WaterToGroundUnits(ground, h), h);
    // Below means strictly below, so ground 12 gives 11; above includes the ground's own height
    // and gives 12.
    EXPECT_EQ(GroundToWaterBelow(ground, 12), 11);
    EXPECT_EQ(GroundToWaterAbove(ground, 12), 12);
    EXPECT_EQ(LakeHeightCeiling(ground), 1023);
    // Each of the four corners counts, not just the lowest. Height 200 is the ground nearly
    // everywhere else and 8 is that of point (255, 255), but neither is a corner of this tile.
    for (int32_t h : {12, 28, 20, 36})
        EXPECT_TRUE(IsGroundAtWater(ground, 0, 0, h)) << h;
    for (int32_t h : {13, 200, 8})
        EXPECT_FALSE(IsGroundAtWater(ground, 0, 0, h)) << h;

    CLakeSet set;
    EXPECT_TRUE(set.GroundMatches(ground));
    ASSERT_TRUE(set.SetWorldSize(512));
    EXPECT_FALSE(set.GroundMatches(ground));
}

TEST(LakeSetTest, GroundAccessOnFinerTerrain)
{
    TileGround g(8, 100);
    g.lowest[TileIndex(255, 3)] = 777;
    LakeGround ground = g.ground;
    EXPECT_TRUE(IsGroundUsable(ground));
    EXPECT_EQ(GroundPointsPerCell(ground), 0); // no point callback
    EXPECT_EQ(GroundPointHeight(ground, 3, 3), 0);
    EXPECT_EQ(GroundUnitsPerWaterStep(ground), 32);
    EXPECT_EQ(TileGroundHeight(ground, -1, 3 + 256), 777);
    EXPECT_TRUE(IsGroundAtWater(ground, 4, 4, 100));
    EXPECT_FALSE(IsGroundAtWater(ground, 4, 4, 101));

    struct Case
    {
        int32_t ceiling, height, units;
    };
    // Heights are held between -1 and one step above the ceiling, then multiplied by 32. With
    // ceiling 10, 12 becomes 11 and gives 352. A ceiling of 0 or less stands for 1023, so 5000
    // becomes 1024 and gives 32768.
    const Case cases[] = {
        {0, 100, 3200},   {0, -5, -32},          {0, -1, -32},        {0, 1024, 32768},
        {0, 5000, 32768}, {-3, 5000, 32768},     {10, 11, 352},       {10, 12, 352},
        {10, 10, 320},    {0, INT32_MAX, 32768}, {0, INT32_MIN, -32},
    };
    for (const Case& c : cases) {
        ground.ceiling = c.ceiling;
        EXPECT_EQ(WaterToGroundUnits(ground, c.height), c.units) << c.ceiling << " " << c.height;
    }
    // A ceiling too high for ground units is held where they still fit.
    ground.ceiling = INT32_MAX;
    // The step above the ceiling must fit as well: (67108862 + 1) * 32 = 2147483616 is the last
    // multiple of 32 within int32_t.
    EXPECT_EQ(LakeHeightCeiling(ground), INT32_MAX / 32 - 1);
    EXPECT_EQ(WaterToGroundUnits(ground, INT32_MAX), (INT32_MAX / 32) * 32);
    ground.ceiling = 0;
    // Division has to round down for negative levels too. Level -31 lies between steps -1 and 0,
    // while -32 is exactly step -1, so the height strictly below it is -2. Rounding toward zero
    // would get these wrong.
    for (auto [level, below, above] :
         {std::tuple{3200, 99, 100}, {3201, 100, 101}, {0, -1, 0}, {-31, -1, 0}, {-32, -2, -1}, {1, 0, 1}}) {
        EXPECT_EQ(GroundToWaterBelow(ground, level), below) << level;
        EXPECT_EQ(GroundToWaterAbove(ground, level), above) << level;
    }

    // x and z weigh differently, so swapped coordinates would show.
    auto points = [](const int32_t*, int x, int z) { return x * 1000 + z; };
    ground.pointHeight = points;
    ground.pointsPerCell = 4;
    EXPECT_EQ(GroundPointsPerCell(ground), 4);
    EXPECT_EQ(GroundPointHeight(ground, 7, 9), 7009);
    // A negative count is taken as no points, even with the callback set.
    ground.pointsPerCell = -2;
    EXPECT_EQ(GroundPointsPerCell(ground), 0);

    ground.log2Cells = 0; // counts as 256 tiles
    CLakeSet set;
    EXPECT_TRUE(set.GroundMatches(ground));
    ground.log2Cells = 9;
    EXPECT_FALSE(set.GroundMatches(ground));

    LakeGround none;
    EXPECT_FALSE(IsGroundUsable(none));
    none.lowest = g.lowest.data();
    EXPECT_FALSE(IsGroundUsable(none)); // no exact-height test
    EXPECT_FALSE(IsGroundAtWater(none, 0, 0, 100));
}

TEST(LakeSetTest, ProjectRecordLayout)
{
    CLakeSet set;
    set.AddLake(Lake(-3, {{1, 2}, {255, 0}}, 0xFFFF));
    set.AddLake(Lake(40, {}, 0));
    LakeEntry many = Lake(9, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
    // An entry has room for 8 seeds, so the writer must limit the count and the pairs alike, or
    // the reader would lose its place.
    many.seedCount = 12; // written as 8
    set.AddLake(many);
    platform::ByteWriter out;
    ASSERT_TRUE(set.Write(out));
    // The record is the lake count, then for each lake its height, attributes, seed count and seed
    // pairs. Here that is 1 + 7 + 3 + 19 = 30 words; -3 is stored as its 32-bit two's complement.
    std::vector<uint32_t> expected = {3, 0xFFFFFFFDu, 0xFFFF, 2, 1, 2, 255, 0, 40, 0, 0, 9, 1, 8};
    for (uint32_t s = 1; s <= 8; ++s) {
        expected.push_back(s);
        expected.push_back(s);
    }
    std::vector<uint8_t> bytes = out.Take();
    ASSERT_EQ(bytes.size(), expected.size() * 4);
    std::vector<uint8_t> wanted;
    // The bytes are split by hand, low byte first, so the expected layout does not depend on the
    // writer being tested.
    for (uint32_t w : expected)
        for (int i = 0; i < 4; ++i)
            wanted.push_back(static_cast<uint8_t>(w >> (8 * i)));
    EXPECT_EQ(bytes, wanted);

    CLakeSet back;
    platform::ByteReader in(bytes);
    ASSERT_TRUE(back.Read(in)) << in.Error();
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetLake(0)->waterHeight, -3);
    EXPECT_EQ(back.GetLake(0)->attributes, 0xFFFF);
    EXPECT_EQ(back.GetLake(0)->seeds[1].x, 255);
    EXPECT_EQ(back.GetLake(1)->seedCount, 0);
    EXPECT_EQ(back.GetLake(2)->seedCount, 8);
}

TEST(LakeSetTest, ProjectRecordReading)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int worldSize;
        bool ok;
        int count;
    };
    // Seed coordinates must be below the world's size, so 256 fails in a 256 world but 300 and 511
    // pass in a 512 one. A bad second lake discards the first one too.
    const Case cases[] = {
        {"no lakes", Words({0}), 256, true, 0},
        {"256 lakes", Words({256}), 256, false, 0},
        {"a huge count", Words({0xFFFFFFFFu}), 256, false, 0},
        {"one lake", Words({1, 40, 0x12345, 1, 255, 255}), 256, true, 1},
        {"no seed is reported by the solver", Words({1, 40, 1, 0}), 256, true, 1},
        {"nine seeds", Words({1, 40, 1, 9}), 256, false, 0},
        {"seed x at the world's size", Words({1, 40, 1, 1, 256, 0}), 256, false, 0},
        {"seed z at the world's size", Words({1, 40, 1, 1, 0, 256}), 256, false, 0},
        {"seed inside a large world", Words({1, 40, 1, 1, 300, 511}), 512, true, 1},
        {"second lake bad", Words({2, 40, 1, 1, 3, 3, 50, 1, 1, 3, 512}), 256, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLakeSet set;
        ASSERT_TRUE(set.SetWorldSize(c.worldSize));
        // This lake must be gone afterwards: a good record replaces the contents, and a failed one
        // leaves the set empty. It is added after the size is set because a change of size would
        // drop it.
        set.AddLake(Lake(5, {{5, 5}}));
        platform::ByteReader in(c.bytes);
        EXPECT_EQ(set.Read(in), c.ok);
        EXPECT_EQ(set.GetCount(), c.count);
        if (!c.ok) {
            EXPECT_NE(in.Error().find("Lakes"), std::string::npos) << in.Error();
        }
    }
    CLakeSet set;
    platform::ByteReader in(cases[3].bytes);
    ASSERT_TRUE(set.Read(in));
    // Attributes keep the low 16 bits of their word: 0x12345 becomes 0x2345.
    EXPECT_EQ(set.GetLake(0)->attributes, 0x2345);

    // Every cut of a record fails cleanly.
    const std::vector<uint8_t> full = Words({2, 40, 1, 2, 3, 3, 4, 4, 50, 0, 1, 7, 7});
    // The lengths 0 to 51 of the 52 bytes include cuts inside a word and one right after the
    // complete first lake.
    for (std::size_t length = 0; length < full.size(); ++length) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        CLakeSet s;
        platform::ByteReader r(cut);
        ASSERT_FALSE(s.Read(r)) << length;
        ASSERT_EQ(s.GetCount(), 0);
        ASSERT_FALSE(r.Error().empty());
    }
}

TEST(LakeSetTest, StoredMapRecord)
{
    Populated p;
    CLakeSet none;
    none.AddLake(Lake(5, {{5, 5}}));
    platform::ByteWriter empty;
    // Having lakes is not enough: without a stored map nothing is written, not even a header.
    EXPECT_FALSE(none.WriteStoredMap(empty));
    EXPECT_EQ(empty.Size(), 0u);

    p.set.ApplyStoredMap();
    platform::ByteWriter out;
    ASSERT_TRUE(p.set.WriteStoredMap(out));
    const std::vector<uint8_t> bytes = out.Take();
    ASSERT_EQ(bytes.size(), 8u + 256u * 256u);
    // The header is two words, the in-use flag and the number of tiles; the map follows with one
    // byte a tile.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), Words({1, 256 * 256}));
    EXPECT_EQ(bytes[8 + TileIndex(1, 1)], 2);

    // Read back into a set of two lakes.
    CLakeSet back;
    // Two lakes are needed for the number 2 in the map to be kept.
    back.AddLake(Lake(5, {{5, 5}}));
    back.AddLake(Lake(6, {{6, 6}}));
    bool inUse = false;
    platform::ByteReader in(bytes);
    ASSERT_TRUE(back.ReadStoredMap(in, inUse)) << in.Error();
    EXPECT_TRUE(inUse);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.GetStoredMapLakeCount(), 2);
    EXPECT_EQ(back.GetStoredMap()[TileIndex(1, 1)], 2);
    EXPECT_FALSE(back.IsStoredMapInUse()); // applying it is the caller's step

    // A set without lakes reads nothing.
    CLakeSet lakeless;
    platform::ByteReader untouched(bytes);
    // This false is not a format error: the reader stays at the start, so the caller can tell it
    // from a damaged record by the offset.
    EXPECT_FALSE(lakeless.ReadStoredMap(untouched, inUse));
    EXPECT_EQ(untouched.Offset(), 0u);

    // A size other than the world's, or a cut record, fails with a text.
    std::vector<uint8_t> wrong = bytes;
    // Byte 4 is the low byte of the size word, which turns 65536 into 65791.
    wrong[4] = 0xFF;
    platform::ByteReader bad(wrong);
    EXPECT_FALSE(back.ReadStoredMap(bad, inUse));
    EXPECT_FALSE(bad.Error().empty());
    // The map read successfully before is gone too: a failed read does not fall back to the old
    // one.
    EXPECT_TRUE(back.GetStoredMap().empty());
    // The cuts fall before the flag, between the header words, inside the size, right after the
    // header, within the map and one byte before its end.
    for (std::size_t length : {0u, 4u, 7u, 8u, 100u, 8u + 256u * 256u - 1u}) {
        platform::ByteReader cut(std::span<const uint8_t>(bytes.data(), length));
        EXPECT_FALSE(back.ReadStoredMap(cut, inUse)) << length;
        EXPECT_FALSE(cut.Error().empty());
    }
}
