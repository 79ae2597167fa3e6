/*
 * Tests the code that turns a terrain grid into bytes and back: run-length planes, the project's
 * terrain record, the block of 16-bit heights and the game's terrain files, with the rules that
 * choose a terrain mode. A typical test fills a grid with Scramble, Sprinkle or MakeHeights,
 * writes it through a ByteWriter, reads the bytes into a second grid and compares snapshots. Tests
 * of damaged input check that the reader carries an error text and that the grid equals its
 * earlier snapshot. A grid is resized before it is filled, since the fill loops take their length
 * from its cell count.
 */
#include "track/TerrainFiles.h"

#include "platform/ByteReader.h"
#include "platform/CrtRand.h"
#include "platform/Endian.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One point per cell of a 256-cell world, 65,536 in all. Full Map checks use sixteen times as
// many, since that map has four points per cell along both axes.
constexpr std::size_t kPoints256 = 256 * 256;

// Everything of a grid that a file operation may change.
struct Snapshot
{
    int mode = 0;
    // Part of the comparison, so a failed read that replaced the heights and put the old ones back
    // would still show. Tests that compare two grids read in different ways copy it across or
    // leave it out.
    uint32_t version = 0;
    Bytes heights8;
    std::vector<uint16_t> tiles;
    Bytes records;
    // Empty when the grid's mode has no such array, so a mode change shows here as well as in
    // mode.
    std::vector<int32_t> heights16;
    std::vector<int32_t> fullMap;
    std::string heightName, tileName, recordName;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Capture(const CTerrainGrid& grid)
{
    const std::size_t n = std::size_t(grid.GetCells()) * grid.GetCells();
    Snapshot s;
    s.mode = grid.GetMode();
    s.version = grid.GetHeightsVersion();
    s.heights8.assign(grid.GetHeights8(), grid.GetHeights8() + n);
    s.tiles.assign(grid.GetTileMap(), grid.GetTileMap() + n);
    s.records.assign(grid.GetCellRecords(), grid.GetCellRecords() + n * 7);
    if (grid.GetHeights16())
        s.heights16.assign(grid.GetHeights16(), grid.GetHeights16() + n);
    if (grid.GetFullMapHeights())
        s.fullMap.assign(grid.GetFullMapHeights(), grid.GetFullMapHeights() + n * 16);
    s.heightName = grid.GetHeightFileName();
    s.tileName = grid.GetTileMapFileName();
    s.recordName = grid.GetCellRecordFileName();
    return s;
}

// A grid with varied tiles, records and 8-bit heights, and names set.
void Scramble(CTerrainGrid& grid, uint32_t seed)
{
    // The same seed gives the same grid, so a failure can be repeated. The bytes are written
    // straight through the grid's pointers and 16-bit heights do not follow at once; a test that
    // wants its own 16-bit heights calls MakeHeights afterwards, and that replaces the 8-bit ones.
    platform::CrtRand rand(seed);
    const std::size_t n = std::size_t(grid.GetCells()) * grid.GetCells();
    for (std::size_t i = 0; i < n; ++i) {
        // Runs of varying length so the planes hold both long and short runs.
        grid.GetHeights8()[i] =
            static_cast<uint8_t>((i / 300) * 7 + (rand.Next() % 3 == 0 ? rand.Next() : 0));
        // About four cells in five take i / 1000, which stays the same for a thousand cells and
        // gives long runs; the others take a random word, so that the high-byte plane varies too.
        grid.GetTileMap()[i] = static_cast<uint16_t>(rand.Next() % 5 == 0 ? rand.Next() * 3 : i / 1000);
        for (int b = 0; b < 7; ++b)
            grid.GetCellRecords()[i * 7 + b] =
                static_cast<uint8_t>(b == 0 ? 200 + (i / 4000) : rand.Next() % 2);
    }
    grid.SetHeightFileName("OLD.RAW");
    grid.SetTileMapFileName("OLD.CLR");
}

// A few changed cells in every plane: a short record with runs of all lengths.
void Sprinkle(CTerrainGrid& grid, uint32_t seed)
{
    platform::CrtRand rand(seed);
    const std::size_t n = std::size_t(grid.GetCells()) * grid.GetCells();
    for (int k = 0; k < 60; ++k) {
        // The C runtime's generator gives 15 bits a call, too few to reach beyond cell 32,767, so
        // two calls are joined into 30 bits before the remainder.
        const std::size_t i = (std::size_t(rand.Next()) << 15 | rand.Next()) % n;
        grid.GetHeights8()[i] = static_cast<uint8_t>(rand.Next());
        grid.GetTileMap()[i] = static_cast<uint16_t>(rand.Next() * 2);
        grid.GetCellRecords()[i * 7 + k % 7] = static_cast<uint8_t>(rand.Next());
    }
}

// A grid in a 16-bit mode with heights from a formula.
void MakeHeights(CTerrainGrid& grid, int mode, uint32_t seed, int32_t highest = 0xFFFF)
{
    // A failed ASSERT here returns from this helper alone; the calling test is marked failed but
    // runs on with the grid as it stands.
    ASSERT_TRUE(grid.SetMode(mode));
    platform::CrtRand rand(seed);
    int32_t* h = mode == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
    ASSERT_NE(h, nullptr);
    const std::size_t count =
        std::size_t(grid.GetCells()) * grid.GetCells() * (mode == kTerrainFullMap ? 16 : 1);
    for (std::size_t i = 0; i < count; ++i)
        h[i] = static_cast<int32_t>((uint32_t(rand.Next()) << 15 | rand.Next()) % uint32_t(highest + 1));
    // Derives the 8-bit heights from the new ones, so a grid made here is consistent before it is
    // captured or written.
    grid.SyncBytesFromHeights();
}

Bytes Written(platform::ByteWriter& out)
{
    return out.Take();
}

// Indexing is unchecked: offset + 4 must lie within the bytes, so the block's size has to be
// established before a word is read from it.
uint32_t U32At(const Bytes& b, std::size_t offset)
{
    return platform::ReadU32LE(&b[offset]);
}

uint16_t U16At(const Bytes& b, std::size_t offset)
{
    return platform::ReadU16LE(&b[offset]);
}

// A plane whose first byte is first and whose 65,535 others are rest.
Bytes PlaneOfOneThenRest(uint8_t first, uint8_t rest)
{
    // One run of 1 and 257 runs of 255 cover 1 + 65,535 = 65,536 bytes, and the coded plane is 2 +
    // 514 + 1 = 517 bytes long. The two values must differ, because the writer would join equal
    // ones into a first run of 255.
    Bytes plane{1, first};
    for (int i = 0; i < 257; ++i) {
        plane.push_back(255);
        plane.push_back(rest);
    }
    plane.push_back(0);
    return plane;
}

// ---------------------------------------------------------------------------
// Run-length planes

TEST(TerrainFilesTest, RlePlaneLayouts)
{
    struct Case
    {
        const char* name;
        Bytes plane;
        // Pairs of a run length and a value, closed by a 0 length. A length of 0 is free to mark
        // the end because a run has at least the byte it starts with.
        Bytes coded;
    };
    // A run length is one byte, so 300 equal bytes become 255 + 45, and 510 become two runs of 255
    // with no empty run after them.
    Bytes equal300(300, 9);
    Bytes equal510(510, 4);
    const Case cases[] = {
        {"empty", {}, {0}},
        {"single", {42}, {1, 42, 0}},
        {"runs", {5, 5, 7, 7, 7, 9}, {2, 5, 3, 7, 1, 9, 0}},
        {"run of 300 splits at 255", equal300, {255, 9, 45, 9, 0}},
        {"two full runs", equal510, {255, 4, 255, 4, 0}},
        {"zeros code as values", {0, 0, 1}, {2, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ByteWriter out;
        WriteRlePlane(out, c.plane, 0, 1, c.plane.size());
        EXPECT_EQ(out.Bytes(), c.coded);

        Bytes back(c.plane.size(), 0xEE);
        platform::ByteReader in(out.Bytes());
        ASSERT_TRUE(ReadRlePlane(in, back, 0, 1, back.size())) << in.Error();
        EXPECT_EQ(back, c.plane);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(TerrainFilesTest, RlePlaneOfAWholeWorldIs517Bytes)
{
    // 65,536 = 257 * 255 + 1, so a plane of one value takes 257 full pairs, a pair for the last
    // byte and the end byte: 514 + 2 + 1 = 517. The record layout test relies on this size to find
    // its planes.
    Bytes plane(kPoints256, 100);
    platform::ByteWriter out;
    WriteRlePlane(out, plane, 0, 1, plane.size());
    const Bytes coded = Written(out);
    ASSERT_EQ(coded.size(), 517u);
    for (int pair = 0; pair < 257; ++pair) {
        EXPECT_EQ(coded[pair * 2], 255);
        EXPECT_EQ(coded[pair * 2 + 1], 100);
    }
    EXPECT_EQ(coded[514], 1);
    EXPECT_EQ(coded[515], 100);
    EXPECT_EQ(coded[516], 0);
}

TEST(TerrainFilesTest, RlePlaneWithStrideTouchesOnlyItsBytes)
{
    // Interleaved words: the low plane is every even byte, the high plane every odd one.
    const Bytes words{0x34, 0x12, 0x34, 0x12, 0x35, 0x12};
    platform::ByteWriter out;
    // The arguments after the source are the first byte, the stride and the number of bytes in the
    // plane. In hex, the low bytes 34 34 35 code as 2, 34, 1, 35, 0 and the high bytes 12 12 12 as
    // 3, 12, 0.
    WriteRlePlane(out, words, 0, 2, 3);
    WriteRlePlane(out, words, 1, 2, 3);
    EXPECT_EQ(out.Bytes(), (Bytes{2, 0x34, 1, 0x35, 0, 3, 0x12, 0}));

    Bytes back(6, 0xEE);
    platform::ByteReader in(out.Bytes());
    ASSERT_TRUE(ReadRlePlane(in, back, 0, 2, 3));
    // The first read leaves the odd bytes at 0xEE; the second starts where the first stopped and
    // fills just those.
    EXPECT_EQ(back, (Bytes{0x34, 0xEE, 0x34, 0xEE, 0x35, 0xEE}));
    ASSERT_TRUE(ReadRlePlane(in, back, 1, 2, 3));
    EXPECT_EQ(back, words);
}

// The runs a plane must be written as, found one byte at a time.
Bytes RunsByteByByte(const Bytes& source, std::size_t first, std::size_t stride, std::size_t n)
{
    // A plain second implementation to hold the writer against: it takes the longest run it can,
    // up to 255, and then starts anew. A plane has a single coded form under this rule, so the
    // writer's bytes can be compared exactly and not merely read back.
    Bytes coded;
    std::size_t p = 0;
    while (p < n) {
        const uint8_t value = source[first + p * stride];
        std::size_t run = 1;
        while (run < 255 && p + run < n && source[first + (p + run) * stride] == value)
            ++run;
        coded.push_back(static_cast<uint8_t>(run));
        coded.push_back(value);
        p += run;
    }
    coded.push_back(0);
    return coded;
}

TEST(TerrainFilesTest, RlePlaneWriterAndReaderMatchTheRunsFoundByteByByte)
{
    // Runs that end at every place in and after the first blocks the writer
    // compares at once, runs past 255, and planes of every length up to a
    // few blocks, in each stride the record uses.
    platform::CrtRand rand(7);
    std::vector<Bytes> planes;
    // These loops make 2,701 planes of two values, one for each cut in each length from 0 to 72. A
    // cut at 0 or at the length gives a plane of one value, and length 0 gives an empty one.
    for (std::size_t length = 0; length <= 72; ++length) {
        for (std::size_t cut = 0; cut <= length; ++cut) {
            Bytes plane(length, 3);
            for (std::size_t i = cut; i < length; ++i)
                plane[i] = 200;
            planes.push_back(plane);
        }
    }
    // Lengths on both sides of 255 and 510, where a run is split, and a few longer ones. Each
    // gives three planes: one value throughout, stretches of 37 bytes broken at random, and random
    // bytes.
    for (std::size_t length : {254u, 255u, 256u, 263u, 510u, 511u, 1000u, 4099u}) {
        Bytes plane(length, 0x80);
        planes.push_back(plane);
        for (std::size_t i = 0; i < length; ++i)
            plane[i] = static_cast<uint8_t>(rand.Next() % 4 == 0 ? rand.Next() : (i / 37) & 1);
        planes.push_back(plane);
        Bytes everyByte(length);
        for (std::size_t i = 0; i < length; ++i)
            everyByte[i] = static_cast<uint8_t>(rand.Next());
        planes.push_back(everyByte);
    }
    for (std::size_t stride : {1u, 2u, 7u}) {
        for (std::size_t k = 0; k < planes.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "stride " << stride << ", plane " << k);
            const Bytes& plane = planes[k];
            // The plane uses the last byte of each group, so its last byte sits at n * stride - 1
            // and the five bytes of 0x5A behind it catch a writer that runs on.
            const std::size_t first = stride - 1;
            Bytes source(plane.size() * stride + 5, 0x5A);
            for (std::size_t i = 0; i < plane.size(); ++i)
                source[first + i * stride] = plane[i];
            platform::ByteWriter out;
            WriteRlePlane(out, source, first, stride, plane.size());
            ASSERT_EQ(out.Bytes(), RunsByteByByte(source, first, stride, plane.size()));

            // Filled like the gaps in source, so comparing the whole buffers shows both that the
            // plane came back and that the bytes between and behind it were left alone.
            Bytes back(source.size(), 0x5A);
            platform::ByteReader in(out.Bytes());
            ASSERT_TRUE(ReadRlePlane(in, back, first, stride, plane.size())) << in.Error();
            EXPECT_EQ(back, source);
            EXPECT_TRUE(in.AtEnd());
        }
    }
}

TEST(TerrainFilesTest, RlePlaneReaderRefusesBadInput)
{
    struct Case
    {
        const char* name;
        Bytes coded;
        std::size_t n;
        bool ok;
        Bytes expected; // the target after the read, from 0xEE bytes
    };
    // The read may stop early at a 0 but must reach one: {2, 1} fills both bytes and is still
    // refused for want of the end byte. In {1, 1, 2, 2, 0} the first run fits and the second would
    // bring the total to 3 of 2.
    const Case cases[] = {
        {"runs add up to more than the plane", {3, 1, 0}, 2, false, {}},
        {"second run passes the end", {1, 1, 2, 2, 0}, 2, false, {}},
        {"no end byte", {2, 1}, 2, false, {}},
        {"no value byte", {2}, 2, false, {}},
        {"nothing at all", {}, 2, false, {}},
        {"early end keeps the rest", {1, 7, 0}, 3, true, {7, 0xEE, 0xEE}},
        {"exactly full", {3, 7, 0}, 3, true, {7, 7, 7}},
        {"end right away", {0}, 2, true, {0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes target(c.n, 0xEE);
        platform::ByteReader in(c.coded);
        EXPECT_EQ(ReadRlePlane(in, target, 0, 1, c.n), c.ok);
        if (c.ok) {
            EXPECT_EQ(target, c.expected);
        } else {
            EXPECT_FALSE(in.Error().empty());
        }
    }

    // A plane that would not fit its buffer is refused before anything is read.
    Bytes small(4);
    const Bytes coded{1, 1, 0};
    platform::ByteReader in(coded);
    // Three bytes from index 1 in steps of 2 would reach index 5 of a buffer of 4. The reader is
    // marked as failed although the coded bytes themselves are in order.
    EXPECT_FALSE(ReadRlePlane(in, small, 1, 2, 3));
    EXPECT_FALSE(in.Ok());
}

// ---------------------------------------------------------------------------
// Terrain record

TEST(TerrainFilesTest, ProjectRecordLayout)
{
    // A new grid holds height 100, tile 0 and cell records of 237 followed by six zeros. Cell 0
    // alone is changed, in a way that makes the ten planes differ, so planes written in the wrong
    // order do not match.
    CTerrainGrid grid;
    grid.GetHeights8()[0] = 7;
    grid.GetTileMap()[0] = 0x1234;
    for (int b = 0; b < 7; ++b)
        grid.GetCellRecords()[b] = static_cast<uint8_t>(b + 1);

    platform::ByteWriter out;
    ASSERT_TRUE(WriteProjectRecord(grid, out));
    const Bytes record = Written(out);

    // Flags 0x8007, then ten planes of 517 bytes each in the documented order.
    ASSERT_EQ(record.size(), 2u + 10 * 517u);
    // Bits 0, 1 and 2 stand for heights, tile map and cell records, and bit 15 for the run-length
    // form; tests further down use the bits apart.
    EXPECT_EQ(U16At(record, 0), 0x8007);
    // Word 0x1234 is split into a plane of low bytes, 0x34 first, and one of high bytes, 0x12
    // first; the seven record bytes follow as seven planes and are not interleaved.
    const Bytes expected[10] = {
        PlaneOfOneThenRest(7, 100), PlaneOfOneThenRest(0x34, 0), PlaneOfOneThenRest(0x12, 0),
        PlaneOfOneThenRest(1, 237), PlaneOfOneThenRest(2, 0),    PlaneOfOneThenRest(3, 0),
        PlaneOfOneThenRest(4, 0),   PlaneOfOneThenRest(5, 0),    PlaneOfOneThenRest(6, 0),
        PlaneOfOneThenRest(7, 0),
    };
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(p);
        const Bytes plane(record.begin() + 2 + p * 517, record.begin() + 2 + (p + 1) * 517);
        EXPECT_EQ(plane, expected[p]);
    }
}

TEST(TerrainFilesTest, ProjectRecordRoundTripResetsTheRest)
{
    for (int cells : {256, 512}) {
        SCOPED_TRACE(cells);
        CTerrainGrid source;
        if (cells == 512) {
            ASSERT_TRUE(source.Resize(512));
        }
        Scramble(source, 11);
        platform::ByteWriter out;
        ASSERT_TRUE(WriteProjectRecord(source, out));

        CTerrainGrid target;
        if (cells == 512) {
            ASSERT_TRUE(target.Resize(512));
        }
        // The target starts as a Full Map with a file name, so that the read has something to
        // drop: afterwards the mode, the map and the name are those of a new terrain.
        MakeHeights(target, kTerrainFullMap, 3);
        target.SetHeightFileName("X.RAW");
        const uint32_t before = target.GetHeightsVersion();
        platform::ByteReader in(out.Bytes());
        ASSERT_TRUE(ReadProjectRecord(target, in)) << in.Error();
        EXPECT_TRUE(in.AtEnd());

        const Snapshot a = Capture(source), b = Capture(target);
        EXPECT_EQ(b.heights8, a.heights8);
        EXPECT_EQ(b.tiles, a.tiles);
        EXPECT_EQ(b.records, a.records);
        // A new terrain of the same world: mode 0 on 256, 16-bit heights of 200 ft on 512.
        EXPECT_EQ(target.GetMode(), cells == 512 ? kTerrainFiner16 : kTerrainTraditional8);
        EXPECT_EQ(target.GetFullMapHeights(), nullptr);
        EXPECT_TRUE(target.GetHeightFileName().empty());
        EXPECT_GT(target.GetHeightsVersion(), before);
    }
}

TEST(TerrainFilesTest, ProjectRecordPlanesThatEndEarlyKeepNewTerrainValues)
{
    // Heights: ten bytes of 5; every other plane ends at once.
    Bytes record{0x07, 0x80, 10, 5, 0, 0, 0};
    // Behind the ten heights of 5 stand nine single zeros, two above and seven from this loop,
    // which end two tile map planes and seven cell record planes at once.
    for (int b = 0; b < 7; ++b)
        record.push_back(0);
    CTerrainGrid grid;
    // Scrambled first, so the 100, 0 and 237 found behind the ends come from the read and not from
    // the grid's own start.
    Scramble(grid, 5);
    platform::ByteReader in(record);
    ASSERT_TRUE(ReadProjectRecord(grid, in)) << in.Error();
    for (std::size_t i = 0; i < kPoints256; ++i) {
        ASSERT_EQ(grid.GetHeights8()[i], i < 10 ? 5 : 100) << i;
        ASSERT_EQ(grid.GetTileMap()[i], 0) << i;
        ASSERT_EQ(grid.GetCellRecords()[i * 7], 237) << i;
        ASSERT_EQ(grid.GetCellRecords()[i * 7 + 3], 0) << i;
    }
}

TEST(TerrainFilesTest, ProjectRecordRawFormAndFlagSubsets)
{
    const std::size_t n = kPoints256;
    Bytes raw{0x07, 0x00};
    // With bit 15 clear the parts lie uncoded behind the flags: n height bytes, n tile words with
    // the low byte first, then 7 * n record bytes, cell after cell.
    for (std::size_t i = 0; i < n; ++i)
        raw.push_back(static_cast<uint8_t>(i));
    for (std::size_t i = 0; i < n; ++i) {
        raw.push_back(static_cast<uint8_t>(i));
        raw.push_back(static_cast<uint8_t>(i >> 8));
    }
    for (std::size_t i = 0; i < n * 7; ++i)
        raw.push_back(static_cast<uint8_t>(i % 7));

    CTerrainGrid grid;
    platform::ByteReader in(raw);
    ASSERT_TRUE(ReadProjectRecord(grid, in)) << in.Error();
    EXPECT_TRUE(in.AtEnd());
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(300), n - 1}) {
        EXPECT_EQ(grid.GetHeights8()[i], static_cast<uint8_t>(i));
        EXPECT_EQ(grid.GetTileMap()[i], static_cast<uint16_t>(i));
        EXPECT_EQ(grid.GetCellRecords()[i * 7 + 3], 3);
    }

    // A raw record cut short is refused (the whole grid stays).
    const Snapshot before = Capture(grid);
    // The missing byte belongs to the last part, so the two parts before it can be read in full
    // and must still not reach the grid.
    const Bytes shortRaw(raw.begin(), raw.end() - 1);
    platform::ByteReader cut(shortRaw);
    EXPECT_FALSE(ReadProjectRecord(grid, cut));
    EXPECT_NE(cut.Error().find("raw cell records"), std::string::npos) << cut.Error();
    EXPECT_EQ(Capture(grid), before);

    // Only a tile map plane: heights and records are the new terrain's.
    CTerrainGrid source;
    source.GetTileMap()[9] = 0xABCD;
    platform::ByteWriter out;
    // Bit 1 alone announces two tile map planes and nothing else. The grid read into still holds
    // the raw values from above, so height 100 and record byte 237 show that a part the flags
    // leave out is reset and not kept.
    out.WriteU16(0x8002);
    Bytes tiles(n * 2);
    for (std::size_t i = 0; i < n; ++i)
        platform::WriteU16LE(&tiles[i * 2], source.GetTileMap()[i]);
    WriteRlePlane(out, tiles, 0, 2, n);
    WriteRlePlane(out, tiles, 1, 2, n);
    platform::ByteReader tileOnly(out.Bytes());
    ASSERT_TRUE(ReadProjectRecord(grid, tileOnly)) << tileOnly.Error();
    EXPECT_EQ(grid.GetTileMap()[9], 0xABCD);
    EXPECT_EQ(grid.GetHeights8()[9], 100);
    EXPECT_EQ(grid.GetCellRecords()[9 * 7], 237);
}

TEST(TerrainFilesTest, ProjectRecordEveryTruncationFailsAndChangesNothing)
{
    CTerrainGrid source;
    Sprinkle(source, 21);
    platform::ByteWriter out;
    ASSERT_TRUE(WriteProjectRecord(source, out));
    const Bytes record = Written(out);

    CTerrainGrid grid;
    MakeHeights(grid, kTerrainFiner16, 8);
    grid.SetHeightFileName("KEEP.RAW");
    const Snapshot before = Capture(grid);
    // Lengths run up to one byte less than the whole, where just the last end byte is missing. The
    // loop compares the version alone, because a full snapshot per length would be slow; one grid
    // takes the whole series, so a change made on the way would still be there in the final
    // comparison.
    for (std::size_t size = 0; size < record.size(); ++size) {
        platform::ByteReader in(std::span<const uint8_t>(record.data(), size));
        ASSERT_FALSE(ReadProjectRecord(grid, in)) << size;
        ASSERT_NE(in.Error().find("Terrain record"), std::string::npos) << in.Error();
        ASSERT_EQ(grid.GetHeightsVersion(), before.version) << size;
    }
    EXPECT_EQ(Capture(grid), before);
}

// A cut record fails naming the part it was cut in, at the offset of the cut,
// and leaves the grid as it was.
TEST(TerrainFilesTest, ProjectRecordCutShortNamesThePartAndTheOffset)
{
    CTerrainGrid source;
    Sprinkle(source, 23);
    platform::ByteWriter out;
    ASSERT_TRUE(WriteProjectRecord(source, out));
    const Bytes record = Written(out);
    const std::string names[10] = {"Terrain record's heights plane",
                                   "Terrain record's tile map low-byte plane",
                                   "Terrain record's tile map high-byte plane",
                                   "Terrain record's cell record byte 0 plane",
                                   "Terrain record's cell record byte 1 plane",
                                   "Terrain record's cell record byte 2 plane",
                                   "Terrain record's cell record byte 3 plane",
                                   "Terrain record's cell record byte 4 plane",
                                   "Terrain record's cell record byte 5 plane",
                                   "Terrain record's cell record byte 6 plane"};
    // Where each plane's bytes begin: pairs (run, value) up to a 0 run.
    std::vector<std::size_t> starts;
    std::size_t pos = 2;
    for (int plane = 0; plane < 10; ++plane) {
        starts.push_back(pos);
        while (record.at(pos) != 0)
            pos += 2;
        ++pos;
    }
    ASSERT_EQ(pos, record.size());
    // The record's end closes the list, so that plane p spans starts[p] to starts[p + 1] for the
    // tenth plane too.
    starts.push_back(record.size());

    CTerrainGrid grid;
    MakeHeights(grid, kTerrainFiner16, 4);
    const Snapshot before = Capture(grid);
    // True within three bytes on either side of a plane's start. Both comparisons add instead of
    // subtracting, because the sizes are unsigned and size - 3 would wrap round at the record's
    // beginning.
    auto nearAStart = [&](std::size_t size) {
        return std::any_of(starts.begin(), starts.end(),
                           [&](std::size_t start) { return size + 3 >= start && size <= start + 3; });
    };
    for (std::size_t size = 0; size < record.size(); ++size) {
        if (size % 23 != 0 && !nearAStart(size))
            continue;
        // Lengths 0 and 1 cut the flags themselves and keep this text. From 2 on one plane matches
        // and replaces it: the range is half open, so a cut exactly at a plane's start is charged
        // to that plane, and the missing byte's offset equals the length.
        std::string expected = "Terrain record's flags is cut short (2 bytes needed, " + std::to_string(size) +
                               " left) at offset 0";
        for (int plane = 0; plane < 10; ++plane)
            if (size >= starts[plane] && size < starts[plane + 1])
                expected = names[plane] + " is cut short (1 bytes needed, 0 left) at offset " + std::to_string(size);
        platform::ByteReader in(std::span<const uint8_t>(record.data(), size));
        ASSERT_FALSE(ReadProjectRecord(grid, in)) << size;
        ASSERT_EQ(in.Error(), expected) << size;
    }
    EXPECT_EQ(Capture(grid), before);

    // The raw form: a part that is cut short is named with what it needs.
    Bytes raw = {0x07, 0x00};
    // Complete flags and heights, then 100 of the 131,072 tile bytes. The raw form asks for a part
    // as a whole, so the offset is where the part starts, 2 + 65,536, and not where the bytes run
    // out.
    raw.resize(2 + kPoints256 + 100, 9);
    platform::ByteReader in(raw);
    EXPECT_FALSE(ReadProjectRecord(grid, in));
    EXPECT_EQ(in.Error(), "Terrain record's raw tile map is cut short (131072 bytes needed, 100 left) at offset " +
                              std::to_string(2 + kPoints256));
    EXPECT_EQ(Capture(grid), before);
}

TEST(TerrainFilesTest, ProjectRecordCorruptedRunsAreRefusedSafely)
{
    CTerrainGrid source;
    Sprinkle(source, 31);
    platform::ByteWriter out;
    ASSERT_TRUE(WriteProjectRecord(source, out));
    const Bytes record = Written(out);

    // The last run of the heights plane made too long overflows the plane.
    {
        Bytes bad = record;
        std::size_t pos = 2;
        std::size_t lastRun = 0;
        while (bad[pos] != 0) {
            lastRun = pos;
            pos += 2;
        }
        // The runs up to here fill the plane exactly, so a longer last run must pass its end. The
        // next line makes sure that the old length was below 255 and the change is a real one.
        bad[lastRun] = 255;
        ASSERT_LT(record[lastRun], 255);
        CTerrainGrid grid;
        const Snapshot before = Capture(grid);
        platform::ByteReader in(bad);
        EXPECT_FALSE(ReadProjectRecord(grid, in));
        EXPECT_NE(in.Error().find("heights plane has a run"), std::string::npos) << in.Error();
        EXPECT_EQ(Capture(grid), before);
    }

    // Random damage: every read either succeeds or fails leaving the grid as it was.
    platform::CrtRand rand(77);
    CTerrainGrid grid;
    // One to four bytes are overwritten per trial. The grid is carried over, and a damaged record
    // that still reads well changes it, so the snapshot is taken anew each time.
    for (int trial = 0; trial < 150; ++trial) {
        Bytes bad = record;
        for (int k = 0; k < 1 + trial % 4; ++k)
            bad[rand.Next() % bad.size()] = static_cast<uint8_t>(rand.Next());
        const Snapshot before = Capture(grid);
        platform::ByteReader in(bad);
        if (!ReadProjectRecord(grid, in)) {
            ASSERT_FALSE(in.Error().empty());
            ASSERT_EQ(Capture(grid), before) << trial;
        }
    }
}

// ---------------------------------------------------------------------------
// 16-bit heights block

TEST(TerrainFilesTest, Heights16BlockLayouts)
{
    struct Case
    {
        const char* name;
        int cells;
        int mode;
        int form;
        int32_t highest;
        // Four bytes for the mode; the version 6 form adds a second word, 32, for the bits of a
        // sample.
        std::size_t headerSize;
        std::size_t sampleSize;
        std::size_t points;
    };
    // The Full Map has (4 * cells) squared points, 1024 x 1024 or 2048 x 2048. Mode 2 stores as
    // many as mode 1, one per cell.
    const Case cases[] = {
        {"classic mode 1", 256, kTerrainFiner16, kHeightsBlockClassic, 0xFFFF, 4, 2, 256 * 256},
        {"classic mode 2 keeps its 32-ft points", 256, kTerrainSpline16, kHeightsBlockClassic, 0xFFFF, 4, 2,
         256 * 256},
        {"classic mode 3", 256, kTerrainFullMap, kHeightsBlockClassic, 0xFFFF, 4, 2, 1024 * 1024},
        {"classic mode 1 on 512", 512, kTerrainFiner16, kHeightsBlockClassic, 0xFFFF, 4, 2, 512 * 512},
        {"version 6 mode 1", 256, kTerrainFiner16, kHeightsBlockVersion6, 0x100000, 8, 4, 256 * 256},
        {"version 6 mode 3 on 512", 512, kTerrainFullMap, kHeightsBlockVersion6, 0x100000, 8, 4, 2048 * 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTerrainGrid source;
        if (c.cells == 512) {
            ASSERT_TRUE(source.Resize(512));
        }
        source.SetMaxHeight(c.highest);
        MakeHeights(source, c.mode, 4, c.highest);
        const int32_t* heights =
            c.mode == kTerrainFullMap ? source.GetFullMapHeights() : source.GetHeights16();

        platform::ByteWriter out;
        ASSERT_TRUE(WriteHeights16Block(source, out, c.form));
        const Bytes block = Written(out);
        ASSERT_EQ(block.size(), c.headerSize + c.points * c.sampleSize);
        EXPECT_EQ(U32At(block, 0), uint32_t(c.mode));
        if (c.form == kHeightsBlockVersion6) {
            EXPECT_EQ(U32At(block, 4), 32u);
        }
        for (std::size_t i : {std::size_t(0), std::size_t(1), c.points / 2 + 3, c.points - 1}) {
            const std::size_t at = c.headerSize + i * c.sampleSize;
            const uint32_t stored = c.sampleSize == 2 ? U16At(block, at) : U32At(block, at);
            EXPECT_EQ(stored, uint32_t(heights[i])) << i;
        }

        CTerrainGrid target;
        if (c.cells == 512) {
            ASSERT_TRUE(target.Resize(512));
        }
        target.SetMaxHeight(c.highest);
        int callbacks = 0;
        target.SetChangeCallback([&callbacks] { ++callbacks; });
        platform::ByteReader in(block);
        ASSERT_TRUE(ReadHeights16Block(target, in, c.form)) << in.Error();
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(target.GetMode(), c.mode);
        const Snapshot a = Capture(source), b = Capture(target);
        EXPECT_EQ(b.heights16, a.heights16);
        EXPECT_EQ(b.fullMap, a.fullMap);
        EXPECT_EQ(b.heights8, a.heights8);
        // The owner hears of new spline heights so that it can rescale first.
        if (c.mode == kTerrainSpline16) {
            EXPECT_GT(callbacks, 0);
        }
    }
}

TEST(TerrainFilesTest, Heights16BlockModeZero)
{
    // Classic mode 0 is four bytes; reading it drops the 16-bit heights and
    // keeps the 8-bit grid the terrain record gave.
    CTerrainGrid source;
    platform::ByteWriter out;
    ASSERT_TRUE(WriteHeights16Block(source, out, kHeightsBlockClassic));
    EXPECT_EQ(out.Bytes(), (Bytes{0, 0, 0, 0}));

    CTerrainGrid grid;
    MakeHeights(grid, kTerrainFiner16, 2);
    // This byte no longer agrees with the 16-bit heights. If the read derived the bytes from those
    // before it dropped them, the 17 would be lost and the comparison below would fail.
    grid.GetHeights8()[5] = 17;
    const Bytes heights8(grid.GetHeights8(), grid.GetHeights8() + kPoints256);
    platform::ByteReader in(out.Bytes());
    ASSERT_TRUE(ReadHeights16Block(grid, in, kHeightsBlockClassic)) << in.Error();
    EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
    EXPECT_EQ(grid.GetHeights16(), nullptr);
    EXPECT_EQ(Bytes(grid.GetHeights8(), grid.GetHeights8() + kPoints256), heights8);

    // On a 512 world a classic mode-0 block fails the load.
    CTerrainGrid wide;
    // A new 512 world is in a 16-bit mode, and the same four bytes are refused for it; the error
    // text names the world size.
    ASSERT_TRUE(wide.Resize(512));
    const Snapshot before = Capture(wide);
    platform::ByteReader again(out.Bytes());
    EXPECT_FALSE(ReadHeights16Block(wide, again, kHeightsBlockClassic));
    EXPECT_NE(again.Error().find("512"), std::string::npos) << again.Error();
    EXPECT_EQ(Capture(wide), before);
}

TEST(TerrainFilesTest, Heights16BlockRefusesBadHeaders)
{
    // Builds header words followed by equal samples of 2 or 4 bytes. Bad rows whose mode would
    // need samples carry a full set, so the refusal comes from the header or the value and not
    // from missing bytes.
    auto block = [](std::initializer_list<uint32_t> header, std::size_t samples, uint32_t sample, int size) {
        platform::ByteWriter out;
        for (uint32_t v : header)
            out.WriteU32(v);
        for (std::size_t i = 0; i < samples; ++i)
            size == 4 ? out.WriteU32(sample) : out.WriteU16(sample);
        return out.Take();
    };
    struct Case
    {
        const char* name;
        Bytes bytes;
        int form;
        bool ok;
    };
    // 0x100000 is the highest height that version 6 accepts, 0x100001 the first it refuses. A mode
    // of 0xFFFFFFFF is -1 as a signed number and has to fail just as 4 does.
    const Case cases[] = {
        {"mode 4", block({4}, kPoints256, 0, 2), kHeightsBlockClassic, false},
        {"mode -1", block({0xFFFFFFFFu}, kPoints256, 0, 2), kHeightsBlockClassic, false},
        {"version 6 mode 0", block({0, 32}, 0, 0, 4), kHeightsBlockVersion6, false},
        {"version 6 samples of 16 bits", block({1, 16}, kPoints256, 0, 4), kHeightsBlockVersion6, false},
        {"version 6 height 0x100001", block({1, 32}, kPoints256, 0x100001, 4), kHeightsBlockVersion6, false},
        {"version 6 height 0x100000", block({1, 32}, kPoints256, 0x100000, 4), kHeightsBlockVersion6, true},
        {"unknown form", block({1}, kPoints256, 0, 2), 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTerrainGrid grid;
        grid.SetMaxHeight(0x100000);
        const Snapshot before = Capture(grid);
        platform::ByteReader in(c.bytes);
        EXPECT_EQ(ReadHeights16Block(grid, in, c.form), c.ok);
        if (c.ok) {
            // 0x100000 is 4,096 steps of 256, so its 8-bit height stops at 255.
            EXPECT_EQ(grid.GetHeights16()[77], 0x100000);
            EXPECT_EQ(grid.GetHeights8()[77], 255);
        } else {
            EXPECT_FALSE(in.Error().empty());
            EXPECT_EQ(Capture(grid), before);
        }
    }
}

TEST(TerrainFilesTest, Heights16BlockEveryTruncationFailsAndChangesNothing)
{
    for (int form : {int(kHeightsBlockClassic), int(kHeightsBlockVersion6)}) {
        SCOPED_TRACE(form);
        CTerrainGrid source;
        MakeHeights(source, kTerrainFiner16, 6);
        platform::ByteWriter out;
        ASSERT_TRUE(WriteHeights16Block(source, out, form));
        const Bytes block = Written(out);

        CTerrainGrid grid;
        // The target differs from the source in mode and seed, so a read that took hold in part
        // would show in the snapshot.
        MakeHeights(grid, kTerrainSpline16, 9);
        const Snapshot before = Capture(grid);
        // Lengths from 0 to one byte short of the block, 131,076 of them in the classic form and
        // 262,152 in version 6, which is why the loop looks at the version number alone.
        for (std::size_t size = 0; size < block.size(); ++size) {
            platform::ByteReader in(std::span<const uint8_t>(block.data(), size));
            ASSERT_FALSE(ReadHeights16Block(grid, in, form)) << size;
            ASSERT_FALSE(in.Error().empty());
            ASSERT_EQ(grid.GetHeightsVersion(), before.version) << size;
        }
        EXPECT_EQ(Capture(grid), before);
    }
}

// The block's lowest and highest come with the heights; a height above the
// ceiling fails with the first such value, at the offset after the samples,
// wherever it lies among the samples.
TEST(TerrainFilesTest, Heights16BlockGivesItsSpanAndNamesTheFirstHeightAboveTheCeiling)
{
    struct Case
    {
        int mode;
        int form;
        std::size_t points;
        std::size_t sampleSize;
        uint32_t top;
    };
    const Case cases[] = {
        {kTerrainFiner16, kHeightsBlockClassic, kPoints256, 2, 0xFFFF},
        {kTerrainSpline16, kHeightsBlockVersion6, kPoints256, 4, 0x100000},
        {kTerrainFullMap, kHeightsBlockVersion6, kPoints256 * 16, 4, 0x100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.form);
        platform::CrtRand rand(uint32_t(c.mode * 7 + c.form));
        platform::ByteWriter out;
        out.WriteU32(uint32_t(c.mode));
        if (c.form == kHeightsBlockVersion6)
            out.WriteU32(32);
        const std::size_t header = out.Size();
        std::vector<uint32_t> values(c.points);
        for (auto& v : values)
            v = (uint32_t(rand.Next()) << 15 | uint32_t(rand.Next())) % (c.top + 1);
        // The extremes away from the block's ends and from its 1,024-sample steps.
        values[c.points / 3 + 5] = c.top;
        // The near miss 1 lies behind the real minimum at index 2049, so a minimum that is not
        // carried from one step of samples to the next could come out as 1.
        values[c.points - 3] = 1;
        values[2049] = 0;
        for (uint32_t v : values)
            c.sampleSize == 2 ? out.WriteU16(v) : out.WriteU32(v);
        const Bytes block = out.Take();

        CTerrainGrid grid;
        HeightsBlockExtras span;
        platform::ByteReader in(block);
        ASSERT_TRUE(ReadHeights16Block(grid, in, c.form, &span)) << in.Error();
        EXPECT_TRUE(span.any);
        EXPECT_EQ(span.lowest, 0);
        EXPECT_EQ(span.highest, int32_t(c.top));
        const int32_t* heights = c.mode == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
        ASSERT_NE(heights, nullptr);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), heights,
                               [](uint32_t v, int32_t h) { return int32_t(v) == h; }));

        // A 16-bit sample cannot exceed 0xFFFF, so the classic form has no height above its
        // ceiling to test.
        if (c.form != kHeightsBlockVersion6)
            continue;
        for (std::size_t bad : {std::size_t(0), std::size_t(1023), std::size_t(1024), c.points / 2, c.points - 1}) {
            SCOPED_TRACE(bad);
            Bytes damaged = block;
            // The index is added to the value, so the error text tells which bad sample was found.
            platform::WriteU32LE(damaged.data() + header + bad * 4, 0x100001u + uint32_t(bad));
            // A sample of 2^31 or more further on.
            platform::WriteU32LE(damaged.data() + header + (c.points - 1) * 4, 0xFFFFFFF0u);
            CTerrainGrid target;
            const Snapshot before = Capture(target);
            HeightsBlockExtras untouched;
            untouched.lowest = -5;
            untouched.highest = -6;
            platform::ByteReader reader(damaged);
            EXPECT_FALSE(ReadHeights16Block(target, reader, c.form, &untouched));
            // When the bad index is the last one, the second write replaced the first and
            // 0xFFFFFFF0 is the value to be named. As a signed number it is negative, so a plain
            // signed comparison with the ceiling would let it pass. The offset is the block's full
            // length, because the samples are read before they are judged.
            const uint32_t first = bad == c.points - 1 ? 0xFFFFFFF0u : 0x100001u + uint32_t(bad);
            EXPECT_EQ(reader.Error(), "Version-6 heights block holds a height of " + std::to_string(first) +
                                          " (at most 1048576) at offset " + std::to_string(block.size()));
            EXPECT_EQ(Capture(target), before);
            EXPECT_FALSE(untouched.any);
            EXPECT_EQ(untouched.lowest, -5);
        }
    }
}

// A spare array of exactly the heights' size lends its memory; any other is
// left alone. The heights are the block's either way.
TEST(TerrainFilesTest, Heights16BlockReadsIntoASpareArrayOfItsSize)
{
    CTerrainGrid source;
    MakeHeights(source, kTerrainFullMap, 12);
    platform::ByteWriter out;
    ASSERT_TRUE(WriteHeights16Block(source, out, kHeightsBlockVersion6));
    const Bytes block = Written(out);
    for (std::size_t spareSize : {kPoints256 * 16, kPoints256 * 16 + 1, kPoints256}) {
        SCOPED_TRACE(spareSize);
        HeightsBlockExtras extras;
        extras.spare.assign(spareSize, -3);
        extras.spare.shrink_to_fit();
        const int32_t* memory = extras.spare.data();
        CTerrainGrid grid;
        grid.SetMaxHeight(0x100000);
        platform::ByteReader in(block);
        ASSERT_TRUE(ReadHeights16Block(grid, in, kHeightsBlockVersion6, &extras)) << in.Error();
        EXPECT_EQ(Capture(grid).fullMap, Capture(source).fullMap);
        EXPECT_EQ(Capture(grid).heights8, Capture(source).heights8);
        const bool exact = spareSize == kPoints256 * 16;
        // Equal addresses prove that the grid took over the spare's memory instead of copying into
        // its own; the spare is then empty. With the other two sizes the spare still holds
        // elements.
        EXPECT_EQ(grid.GetFullMapHeights() == memory, exact);
        EXPECT_EQ(extras.spare.empty(), exact);
    }
}

TEST(TerrainFilesTest, Heights16BlockWriterRefusesHeightsItCannotStore)
{
    struct Case
    {
        const char* name;
        int mode;
        int form;
        int32_t height;
    };
    const Case cases[] = {
        {"classic above 0xFFFF", kTerrainFiner16, kHeightsBlockClassic, 0x10000},
        {"classic Full Map above 0xFFFF", kTerrainFullMap, kHeightsBlockClassic, 0x10000},
        {"classic below 0", kTerrainFiner16, kHeightsBlockClassic, -1},
        {"version 6 mode 0", kTerrainTraditional8, kHeightsBlockVersion6, 0},
        {"version 6 above the ceiling", kTerrainFiner16, kHeightsBlockVersion6, 0x100001},
        {"version 6 below 0", kTerrainFullMap, kHeightsBlockVersion6, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTerrainGrid grid;
        ASSERT_TRUE(grid.SetMode(c.mode));
        if (c.mode != kTerrainTraditional8) {
            int32_t* h = c.mode == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
            h[123] = c.height;
        }
        platform::ByteWriter out;
        EXPECT_FALSE(WriteHeights16Block(grid, out, c.form));
        // The output has to be empty and not just short, so a refusal leaves no header or part of
        // the samples behind.
        EXPECT_EQ(out.Size(), 0u);
    }
}

// ---------------------------------------------------------------------------
// The game's terrain files

TEST(TerrainFilesTest, HeightFileSizes)
{
    struct Case
    {
        int cells;
        int mode;
        int64_t size;
    };
    // Points times bytes per point: 65,536 at one byte, the same at two bytes, 1024 * 1024 * 2 =
    // 2,097,152, 512 * 512 * 2 = 524,288 and 2048 * 2048 * 2 = 8,388,608. The two 32-ft 16-bit
    // modes share a size, so the size alone cannot tell them apart.
    const Case cases[] = {
        {256, kTerrainTraditional8, 65536}, {256, kTerrainFiner16, 131072}, {256, kTerrainSpline16, 131072},
        {256, kTerrainFullMap, 2097152},    {512, kTerrainFiner16, 524288}, {512, kTerrainFullMap, 8388608},
    };
    for (const Case& c : cases) {
        CTerrainGrid grid;
        if (c.cells == 512) {
            ASSERT_TRUE(grid.Resize(512));
        }
        ASSERT_TRUE(grid.SetMode(c.mode));
        EXPECT_EQ(GetHeightFileSize(grid), c.size) << c.cells << " " << c.mode;
        platform::ByteWriter out;
        ASSERT_TRUE(WriteHeightFile(grid, out));
        EXPECT_EQ(int64_t(out.Size()), c.size);
    }
}

// The heights block's size, as the save counts it, is what the block writer
// writes in each mode, world size and form.
TEST(TerrainFilesTest, HeightsBlockSizeIsWhatTheWriterWrites)
{
    struct Case
    {
        int cells;
        int mode;
        std::size_t classic;
        std::size_t version6; // 0: the form cannot hold the mode
    };
    // The header is 4 bytes in the classic form and 8 in version 6, and a sample is 2 or 4 bytes;
    // 65,536 points give 4 + 131,072 and 8 + 262,144. Mode 0 in the classic form is the header
    // alone.
    const Case cases[] = {
        {256, kTerrainTraditional8, 4, 0},
        {256, kTerrainFiner16, 4 + 131072, 8 + 262144},
        {256, kTerrainSpline16, 4 + 131072, 8 + 262144},
        {256, kTerrainFullMap, 4 + 2097152, 8 + 4194304},
        {512, kTerrainFiner16, 4 + 524288, 8 + 1048576},
        {512, kTerrainSpline16, 4 + 524288, 8 + 1048576},
        {512, kTerrainFullMap, 4 + 8388608, 8 + 16777216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, mode " << c.mode);
        CTerrainGrid grid;
        if (c.cells == 512) {
            ASSERT_TRUE(grid.Resize(512));
        }
        ASSERT_TRUE(grid.SetMode(c.mode));
        for (const int form : {int(kHeightsBlockClassic), int(kHeightsBlockVersion6)}) {
            const std::size_t expected = form == kHeightsBlockClassic ? c.classic : c.version6;
            EXPECT_EQ(GetHeights16BlockSize(grid, form), expected) << form;
            platform::ByteWriter out;
            EXPECT_EQ(WriteHeights16Block(grid, out, form), expected != 0) << form;
            EXPECT_EQ(out.Size(), expected) << form;
        }
    }
}

TEST(TerrainFilesTest, HeightFileSizePicksTheMode)
{
    struct Case
    {
        int cells;
        int64_t size;
        int mode; // -1: refused
    };
    // The size is judged together with the world: 524,288 bytes are a 16-bit grid on 512 cells but
    // refused on 256, and 131,072 bytes the other way round. No size here leads to mode 2, which
    // shares its size with mode 1.
    const Case cases[] = {
        {256, 65536, kTerrainTraditional8},
        {256, 131072, kTerrainFiner16},
        {256, 2097152, kTerrainFullMap},
        {512, 524288, kTerrainFiner16},
        {512, 8388608, kTerrainFullMap},
        {512, 131072, -1},
        {512, 65536, -1},
        {256, 524288, -1},
        {256, 70000, -1},
        {256, 0, -1},
        {256, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cells) + " " + std::to_string(c.size));
        CTerrainGrid grid;
        if (c.cells == 512) {
            ASSERT_TRUE(grid.Resize(512));
        }
        // Sizes of 0 and -1 give an empty buffer; cast to size_t, -1 would ask for an enormous
        // one.
        const Bytes file(c.size > 0 ? std::size_t(c.size) : 0, 0x41);
        const Snapshot before = Capture(grid);
        platform::ByteReader in(file);
        const bool ok = ReadHeightFile(grid, in, "LEVEL.RAW", c.size);
        EXPECT_EQ(ok, c.mode >= 0);
        if (ok) {
            EXPECT_EQ(grid.GetMode(), c.mode);
            EXPECT_EQ(grid.GetHeightFileName(), "LEVEL.RAW");
            EXPECT_TRUE(in.AtEnd());
            // 0x41 bytes: 8-bit 65, or the 16-bit height 0x4141 (65.25 steps).
            EXPECT_EQ(grid.GetHeights8()[100], 65);
            EXPECT_GT(grid.GetHeightsVersion(), before.version);
        } else {
            // A size with no mode touches neither the grid nor the reader.
            EXPECT_EQ(Capture(grid), before);
            EXPECT_TRUE(in.Ok());
            EXPECT_EQ(in.Offset(), 0u);
        }
    }
}

TEST(TerrainFilesTest, HeightFileValuesAndName)
{
    // A 16-bit file into a mode-3 grid: the mode follows the file.
    Bytes file(131072);
    // i * 7 + 3 soon passes 0xFFFF and wraps in the 16 bits that are stored, so the last point
    // holds 65,532. The check below makes the same cut with its cast.
    for (std::size_t i = 0; i < kPoints256; ++i)
        platform::WriteU16LE(&file[i * 2], static_cast<uint32_t>(i * 7 + 3));
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    const std::string longName(40, 'N');
    platform::ByteReader in(file);
    ASSERT_TRUE(ReadHeightFile(grid, in, longName, 131072)) << in.Error();
    EXPECT_EQ(grid.GetMode(), kTerrainFiner16);
    EXPECT_EQ(grid.GetFullMapHeights(), nullptr);
    EXPECT_EQ(grid.GetHeightFileName(), std::string(31, 'N'));
    for (std::size_t i : {std::size_t(0), std::size_t(4000), kPoints256 - 1}) {
        const int32_t h = static_cast<uint16_t>(i * 7 + 3);
        EXPECT_EQ(grid.GetHeights16()[i], h);
        EXPECT_EQ(grid.GetHeights8()[i], RoundHeightToByte(h));
    }

    // An 8-bit file into a mode-1 grid leaves no 16-bit heights behind.
    Bytes bytes(65536);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13);
    platform::ByteReader in8(bytes);
    ASSERT_TRUE(ReadHeightFile(grid, in8, "B.RAW", 65536));
    EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
    EXPECT_EQ(grid.GetHeights16(), nullptr);
    EXPECT_EQ(Bytes(grid.GetHeights8(), grid.GetHeights8() + kPoints256), bytes);

    // A known size that is cut short fails with a text and changes nothing.
    const Snapshot before = Capture(grid);
    // The stated size still picks a mode, but the data is one byte short of it. The name in the
    // error text is the one passed in, while the grid keeps its old name along with its heights.
    const Bytes shortFile(file.begin(), file.end() - 1);
    platform::ByteReader cut(shortFile);
    EXPECT_FALSE(ReadHeightFile(grid, cut, "C.RAW", 131072));
    EXPECT_NE(cut.Error().find("C.RAW"), std::string::npos) << cut.Error();
    EXPECT_EQ(Capture(grid), before);
}

TEST(TerrainFilesTest, HeightFileFromEveryModeReplacesOnlyTheHeights)
{
    // Every kind of height file into grids of every mode (scrambled tiles and
    // records, a tile map name): the grid takes the file's mode and values
    // with the 8-bit grid derived from them, and keeps everything else.
    struct Kind
    {
        int cells;
        int64_t size;
        int mode;
    };
    const Kind kinds[] = {{256, kHeightFile8Bit256, kTerrainTraditional8},
                          {256, kHeightFile16Bit256, kTerrainFiner16},
                          {256, kHeightFileFullMap256, kTerrainFullMap},
                          {512, kHeightFile16Bit512, kTerrainFiner16},
                          {512, kHeightFileFullMap512, kTerrainFullMap}};
    for (const Kind& kind : kinds) {
        Bytes file(static_cast<std::size_t>(kind.size));
        platform::CrtRand rand(static_cast<uint32_t>(kind.size));
        for (uint8_t& b : file)
            b = static_cast<uint8_t>(rand.Next());
        for (int from = kTerrainTraditional8; from <= kTerrainFullMap; ++from) {
            if (from == kTerrainTraditional8 && kind.cells == 512)
                continue;
            SCOPED_TRACE(std::to_string(kind.size) + " into mode " + std::to_string(from));
            CTerrainGrid grid;
            if (kind.cells == 512) {
                ASSERT_TRUE(grid.Resize(512));
            }
            // Scramble goes first: it sets the tiles, records and names that must survive, and
            // MakeHeights afterwards replaces just the heights.
            Scramble(grid, 7);
            if (from != kTerrainTraditional8)
                MakeHeights(grid, from, 8);
            const Snapshot before = Capture(grid);
            platform::ByteReader in(file);
            ASSERT_TRUE(ReadHeightFile(grid, in, "NEW.RAW", kind.size)) << in.Error();
            const Snapshot after = Capture(grid);
            EXPECT_EQ(after.mode, kind.mode);
            EXPECT_GT(after.version, before.version);
            EXPECT_EQ(after.tiles, before.tiles);
            EXPECT_EQ(after.records, before.records);
            EXPECT_EQ(after.heightName, "NEW.RAW");
            EXPECT_EQ(after.tileName, before.tileName);
            EXPECT_EQ(after.recordName, before.recordName);
            const std::size_t n = std::size_t(kind.cells) * kind.cells;
            if (kind.mode == kTerrainTraditional8) {
                EXPECT_EQ(after.heights8, file);
                EXPECT_TRUE(after.heights16.empty());
                EXPECT_TRUE(after.fullMap.empty());
                continue;
            }
            std::vector<int32_t> values(file.size() / 2);
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = platform::ReadU16LE(&file[i * 2]);
            EXPECT_EQ(kind.mode == kTerrainFullMap ? after.fullMap : after.heights16, values);
            EXPECT_TRUE((kind.mode == kTerrainFullMap ? after.heights16 : after.fullMap).empty());
            const int side = kind.cells;
            for (std::size_t i = 0; i < n; ++i) {
                // A cell's 8-bit height comes from the Full Map point at its first corner, (4x,
                // 4z) in rows of 4 * side. Cell (2, 1) on 256 cells takes point 4 * 1024 + 8 =
                // 4104.
                const std::size_t x = i % side, z = i / side;
                const int32_t h =
                    kind.mode == kTerrainFullMap ? values[(4 * z) * (4 * side) + 4 * x] : values[i];
                ASSERT_EQ(after.heights8[i], RoundHeightToByte(h)) << i;
            }
        }
    }
}

TEST(TerrainFilesTest, LoadHeightFileFallsBackToEightBit)
{
    struct Case
    {
        const char* name;
        int cells;
        std::size_t available; // bytes the reader holds
        int64_t size;          // the size the pod states
        int result;
        std::size_t copied; // leading bytes that became the 8-bit grid
    };
    // On a 256 world a size that fits no kind falls back to 8-bit: up to 65,536 bytes are taken
    // and missing cells get 100. A size that is known but cut short fails instead, so a damaged
    // 16-bit file is not shown as 8-bit noise. A 512 world has no fallback.
    const Case cases[] = {
        {"as declared", 256, 131072, 131072, kHeightFileAsDeclared, 0},
        {"70,000 bytes read as 8-bit", 256, 70000, 70000, kHeightFileAsEightBit, 65536},
        {"1,000 bytes read as 8-bit", 256, 1000, 1000, kHeightFileAsEightBit, 1000},
        {"a 512 world's size on a 256 world", 256, 524288, 524288, kHeightFileAsEightBit, 65536},
        {"nothing", 256, 0, 0, kHeightFileAsEightBit, 0},
        {"stated longer than the data", 256, 500, 3000, kHeightFileAsEightBit, 500},
        {"16-bit file on a 512 world", 512, 131072, 131072, kHeightFileFailed, 0},
        {"unknown size on a 512 world", 512, 70000, 70000, kHeightFileFailed, 0},
        {"known size cut short", 256, 131071, 131072, kHeightFileFailed, 0},
        {"known 8-bit size cut short", 256, 65535, 65536, kHeightFileFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTerrainGrid grid;
        if (c.cells == 512) {
            ASSERT_TRUE(grid.Resize(512));
        } else {
            MakeHeights(grid, kTerrainFiner16, 1);
        }
        Bytes file(c.available);
        // A period of 251 does not fit into rows of 256, so heights shifted by a row do not match.
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<uint8_t>(i % 251);
        const Snapshot before = Capture(grid);
        platform::ByteReader in(file);
        EXPECT_EQ(LoadHeightFile(grid, in, "F.RAW", c.size), c.result);
        if (c.result == kHeightFileAsEightBit) {
            EXPECT_EQ(grid.GetMode(), kTerrainTraditional8);
            EXPECT_EQ(grid.GetHeightFileName(), "F.RAW");
            for (std::size_t i = 0; i < kPoints256; ++i) {
                ASSERT_EQ(grid.GetHeights8()[i], i < c.copied ? i % 251 : 100) << i;
            }
        } else if (c.result == kHeightFileFailed) {
            EXPECT_EQ(Capture(grid), before);
        }
    }
}

TEST(TerrainFilesTest, HeightFileWriterLayout)
{
    CTerrainGrid grid;
    MakeHeights(grid, kTerrainFiner16, 12);
    platform::ByteWriter out;
    ASSERT_TRUE(WriteHeightFile(grid, out));
    const Bytes file = Written(out);
    ASSERT_EQ(file.size(), 131072u);
    for (std::size_t i = 0; i < kPoints256; ++i) {
        ASSERT_EQ(U16At(file, i * 2), grid.GetHeights16()[i]) << i;
    }

    // Direct 8-bit writes are carried into the 16-bit heights first.
    grid.GetHeights8()[10] = 3;
    platform::ByteWriter synced;
    ASSERT_TRUE(WriteHeightFile(grid, synced));
    // Point 10 lies at byte 20, and the byte 3 becomes 3 * 256 = 768. The change was made through
    // the raw pointer without a call to announce it, so the write has to notice it.
    EXPECT_EQ(U16At(synced.Bytes(), 20), 3 * 256);

    CTerrainGrid fine;
    MakeHeights(fine, kTerrainFullMap, 13);
    platform::ByteWriter fineOut;
    ASSERT_TRUE(WriteHeightFile(fine, fineOut));
    ASSERT_EQ(fineOut.Size(), 2097152u);
    EXPECT_EQ(U16At(fineOut.Bytes(), 2 * (1024 * 5 + 7)), fine.GetFullMapHeights()[1024 * 5 + 7]);

    CTerrainGrid classic;
    classic.GetHeights8()[4] = 9;
    platform::ByteWriter classicOut;
    ASSERT_TRUE(WriteHeightFile(classic, classicOut));
    EXPECT_EQ(classicOut.Bytes(), Bytes(classic.GetHeights8(), classic.GetHeights8() + kPoints256));

    // A height the file cannot hold fails the write, which writes nothing.
    grid.GetHeights16()[99] = 0x10000;
    platform::ByteWriter refused;
    EXPECT_FALSE(WriteHeightFile(grid, refused));
    // The bad point is number 99, so the 99 heights before it would fit; the output must be empty
    // all the same.
    EXPECT_EQ(refused.Size(), 0u);
}

TEST(TerrainFilesTest, TileMapAndCellRecordFiles)
{
    CTerrainGrid source;
    Scramble(source, 41);
    platform::ByteWriter tiles, records;
    ASSERT_TRUE(WriteTileMapFile(source, tiles));
    ASSERT_TRUE(WriteCellRecordsFile(source, records));
    // Two bytes a cell for the tiles and seven for the records, 131,072 and 458,752 bytes, with no
    // header in front.
    ASSERT_EQ(tiles.Size(), kPoints256 * 2);
    ASSERT_EQ(records.Size(), kPoints256 * 7);
    for (std::size_t i : {std::size_t(0), std::size_t(777), kPoints256 - 1}) {
        EXPECT_EQ(U16At(tiles.Bytes(), i * 2), source.GetTileMap()[i]);
        for (int b = 0; b < 7; ++b) {
            EXPECT_EQ(records.Bytes()[i * 7 + b], source.GetCellRecords()[i * 7 + b]);
        }
    }

    CTerrainGrid target;
    platform::ByteReader tileIn(tiles.Bytes()), recordIn(records.Bytes());
    ASSERT_TRUE(ReadTileMapFile(target, tileIn, "T.CLR"));
    ASSERT_TRUE(ReadCellRecordsFile(target, recordIn, "T.LTE"));
    EXPECT_EQ(Capture(target).tiles, Capture(source).tiles);
    EXPECT_EQ(Capture(target).records, Capture(source).records);
    EXPECT_EQ(target.GetTileMapFileName(), "T.CLR");
    EXPECT_EQ(target.GetCellRecordFileName(), "T.LTE");

    // Short files are refused whole.
    CTerrainGrid other;
    const Snapshot before = Capture(other);
    const Bytes shortTiles(tiles.Bytes().begin(), tiles.Bytes().end() - 1);
    const Bytes shortRecords(records.Bytes().begin(), records.Bytes().end() - 1);
    platform::ByteReader cutTiles(shortTiles), cutRecords(shortRecords);
    EXPECT_FALSE(ReadTileMapFile(other, cutTiles, "S.CLR"));
    EXPECT_FALSE(ReadCellRecordsFile(other, cutRecords, "S.LTE"));
    EXPECT_NE(cutTiles.Error().find("S.CLR"), std::string::npos) << cutTiles.Error();
    EXPECT_EQ(Capture(other), before);
}

TEST(TerrainFilesTest, HeightsStorable16)
{
    struct Case
    {
        std::vector<int32_t> heights;
        bool storable;
    };
    // Both ends of 0..0xFFFF are included, and a bad value counts at either place in the list. An
    // empty list has nothing that does not fit.
    const Case cases[] = {
        {{}, true}, {{0, 0xFFFF}, true}, {{0x10000}, false}, {{5, -1}, false}, {{0x100000, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AreHeightsStorable16(c.heights), c.storable);
    }
}

// ---------------------------------------------------------------------------
// Version record and the mode shown

TEST(TerrainFilesTest, VersionRecordTerrainGrid)
{
    using namespace std::string_literals;
    struct Case
    {
        // A std::string and not a char pointer, because one case carries a zero byte in the middle
        // that would end a C string.
        std::string text;
        int grid;
    };
    // Keys and values ignore case, spaces and tabs around them are dropped, and a lone carriage
    // return ends a line too. A # makes a comment at the start of a line but belongs to the value
    // when it comes after one, which makes that value unknown. The first line with the key and an
    // equals sign decides, so a bare key is passed over. A zero byte ends the text.
    const Case cases[] = {
        {"", kDeclaredGridNone},
        {"formatVersion=1\r\n", kDeclaredGridNone},
        {"terrainGrid=spline", kDeclaredGridSpline},
        {"  terrainGrid  =  SPLINE  \r\n", kDeclaredGridSpline},
        {"\tterrainGrid\t=\tfine\t", kDeclaredGridFine},
        {"TERRAINGRID=Classic", kDeclaredGridClassic},
        {"# terrainGrid=fine\nterrainGrid=spline", kDeclaredGridSpline},
        {"#terrainGrid=fine", kDeclaredGridNone},
        {"terrainGrid=spline # remark", kDeclaredGridUnknown},
        {"terrainGrid=", kDeclaredGridUnknown},
        {"terrainGrid=cubic", kDeclaredGridUnknown},
        {"terrainGrid=fine\r\nterrainGrid=spline", kDeclaredGridFine},
        {"terrainGrid\nterrainGrid=classic", kDeclaredGridClassic},
        {"terrainGridX=fine", kDeclaredGridNone},
        {"terrain Grid=fine", kDeclaredGridNone},
        {"worldCells=512\rterrainGrid=fine", kDeclaredGridFine},
        {"terrainGrid=fine=x", kDeclaredGridUnknown},
        {"a=1\0terrainGrid=fine"s, kDeclaredGridNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseVersionRecordTerrainGrid(c.text), c.grid) << c.text;
    }
}

TEST(TerrainFilesTest, VersionRecordTerrainHeights)
{
    EXPECT_EQ(ParseVersionRecordTerrainHeights("terrainHeights = DATA\\A_H.PNG \r\n"), "DATA\\A_H.PNG");
    EXPECT_EQ(ParseVersionRecordTerrainHeights("x=1\nTERRAINHEIGHTS=a.png\nterrainHeights=b.png"), "a.png");
    // The second argument is the room in characters, including one for the end: 5 leaves ABCD, and
    // 0 leaves nothing.
    EXPECT_EQ(ParseVersionRecordTerrainHeights("terrainHeights=ABCDEFGH", 5), "ABCD");
    EXPECT_EQ(ParseVersionRecordTerrainHeights("terrainHeights=ABC", 0), "");
    EXPECT_EQ(ParseVersionRecordTerrainHeights("terrainHeights="), "");
    EXPECT_EQ(ParseVersionRecordTerrainHeights("# terrainHeights=a.png"), "");
    EXPECT_EQ(ParseVersionRecordTerrainHeights(""), "");
    // A line of 300 characters without a key does not hide the next one, and the default room cuts
    // the 300-character value to 259.
    EXPECT_EQ(
        ParseVersionRecordTerrainHeights(std::string(300, 'x') + "\nterrainHeights=" + std::string(300, 'y'))
            .size(),
        259u);
}

TEST(TerrainFilesTest, ResolveTerrainMode)
{
    // These texts are compared word for word, so a change to the wording in the tested code has to
    // be made here as well. There are separate texts for a 1024x1024 file and for a 256x256 one,
    // chosen by what the record declares.
    const char* fineSpline =
        "The track's .OMV says terrainGrid=spline but its height file is 1024x1024; showing "
        "it as a Precision 8 ft grid and 16-bit Heights Full Map track.";
    const char* fineClassic = "The track's .OMV says terrainGrid=classic but its height file is 1024x1024; "
                              "showing it as a Precision 8 ft grid and 16-bit Heights Full Map track.";
    const char* fineNone =
        "The track's .OMV has no terrainGrid key (or no .OMV) but its height file is "
        "1024x1024; showing it as a Precision 8 ft grid and 16-bit Heights Full Map track.";
    const char* fineUnknown =
        "The track's .OMV has a terrainGrid value this Ormel does not know; a newer Ormel "
        "is needed, and the height file is being shown as a Precision 8 ft grid and "
        "16-bit Heights Full Map track.";
    const char* coarseFine =
        "The track's .OMV says terrainGrid=fine but its height file is 256x256; showing it "
        "as a Classic 8-bit or 16-bit (32 ft) track.";
    const char* coarseUnknown =
        "The track's .OMV has a terrainGrid value this Ormel does not know; a newer Ormel "
        "is needed, and the height file is being shown as a Classic 8-bit or 16-bit (32 "
        "ft) track.";
    struct Case
    {
        int64_t size;
        int declared;
        int mode;
        const char* notice;
    };
    // Going by the notices, 3 declares fine, 2 spline, 0 classic, -1 no key and -2 an unknown
    // value; 7 is treated like no key. A Full Map file gives mode 3 whatever is declared, and
    // spline turns either 256x256 file into mode 2. Otherwise 131,072 bytes give mode 1 and 65,536
    // mode 0. A declaration of fine on a 256x256 file therefore loses to the file and brings a
    // notice.
    const Case cases[] = {
        {2097152, 3, 3, nullptr},   {2097152, 2, 3, fineSpline},    {2097152, 0, 3, fineClassic},
        {2097152, -1, 3, fineNone}, {2097152, 7, 3, fineNone},      {2097152, -2, 3, fineUnknown},
        {131072, 2, 2, nullptr},    {65536, 2, 2, nullptr},         {131072, 3, 1, coarseFine},
        {65536, 3, 0, coarseFine},  {131072, -2, 1, coarseUnknown}, {65536, -2, 0, coarseUnknown},
        {131072, 0, 1, nullptr},    {131072, -1, 1, nullptr},       {65536, -1, 0, nullptr},
        {70000, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " declared " + std::to_string(c.declared));
        // Starts out non-null, so a case without a notice passes only if the call clears the
        // pointer.
        const char* notice = "stale";
        EXPECT_EQ(ResolveTerrainMode(c.declared, c.size, notice), c.mode);
        if (c.notice == nullptr) {
            EXPECT_EQ(notice, nullptr);
        } else {
            EXPECT_STREQ(notice, c.notice);
        }
    }
}

// ---------------------------------------------------------------------------
// Tall decision

TEST(TerrainFilesTest, Version6TallDecision)
{
    CTerrainGrid grid;
    grid.SetMaxHeight(0x100000);
    MakeHeights(grid, kTerrainFiner16, 3);
    // 0xFFFF is the last height that fits a 16-bit sample and 0x10000 the first that does not.
    // MakeHeights stays within that range by default, so this one point decides.
    grid.GetHeights16()[500] = 0xFFFF;
    EXPECT_FALSE(TerrainNeedsTall(grid));
    grid.GetHeights16()[500] = 0x10000;
    EXPECT_TRUE(TerrainNeedsTall(grid));

    CTerrainGrid fine;
    MakeHeights(fine, kTerrainFullMap, 3);
    EXPECT_FALSE(TerrainNeedsTall(fine));
    // The very last point of the map, which a scan that stops at the 32-ft point count would miss.
    fine.GetFullMapHeights()[1024 * 1024 - 1] = 0x10000;
    EXPECT_TRUE(TerrainNeedsTall(fine));

    CTerrainGrid flat;
    const std::vector<int32_t> boxesLow{25600, 0xFFFF};
    const std::vector<int32_t> boxesHigh{25600, 0x10000};
    // Longer than what is counted, 255 lakes and 64 waterfalls, so that entries on both sides of
    // the limit can be set.
    std::vector<int32_t> lakes(300, 100);
    std::vector<int32_t> crests(100, 100);
    struct Case
    {
        const char* name;
        TallCheckInputs inputs;
        bool tall;
    };
    std::vector<int32_t> lakeLate = lakes, lakeLast = lakes, crestLate = crests, crestLast = crests;
    // Index 254 is the 255th lake and still counts, at 1,024, the lowest water height found tall
    // here; index 255 does not, even at 5,000. Waterfalls 63 and 64 work the same way.
    lakeLast[254] = 1024;
    lakeLate[255] = 5000;
    crestLast[63] = 1024;
    crestLate[64] = 5000;
    // The inputs are, in order, the ground boxes' heights, the main water, the lakes and the
    // waterfall crests. The two scales meet at the same limit of 512 ft: 0x10000 in steps of 1/128
    // ft for the boxes and 1,024 in half feet for the water.
    const Case cases[] = {
        {"nothing high", {boxesLow, 1023, lakes, crests}, false},
        {"a ground box above 0xFFFF", {boxesHigh, 0, lakes, crests}, true},
        {"main water at 512 ft", {boxesLow, 1024, lakes, crests}, true},
        {"the 255th lake", {boxesLow, 0, lakeLast, crests}, true},
        {"the 256th lake does not count", {boxesLow, 0, lakeLate, crests}, false},
        {"the 64th waterfall", {boxesLow, 0, lakes, crestLast}, true},
        {"the 65th waterfall does not count", {boxesLow, 0, lakes, crestLate}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Version6TrackMustBeTall(flat, c.inputs), c.tall) << c.name;
    }
    // The grid still holds the 0x10000 set above, so the terrain alone is enough with empty
    // inputs.
    EXPECT_TRUE(Version6TrackMustBeTall(grid, TallCheckInputs{}));
}

} // namespace

// The heights read into a spare array of their size (one pass that copies and
// measures, with or without the wide instructions) are the heights read
// fresh: the same grid and span in every mode, form and world size, and a cut
// or damaged block fails with the same text, leaving the grid alone.
TEST(TerrainFilesTest, Heights16BlockReadIntoASpareIsTheBlockReadFresh)
{
    // The switch outlives the test, and a failed ASSERT leaves the test at once. The destructor
    // puts it back on that way out too, so later tests do not run with the plain copy.
    struct Restore
    {
        ~Restore() { SetHeightsBlockPlainCopy(false); }
    } restore;
    for (int cells : {256, 512}) {
        for (int form : {kHeightsBlockClassic, kHeightsBlockVersion6}) {
            for (int mode : {kTerrainFiner16, kTerrainSpline16, kTerrainFullMap}) {
                // A 512-cell world is a version-6 track's, whose block has that form.
                const bool v6 = form == kHeightsBlockVersion6;
                if (cells == 512 && !v6)
                    continue;
                SCOPED_TRACE(std::to_string(cells) + " cells, form " + std::to_string(form) + ", mode " +
                             std::to_string(mode));
                const std::size_t points = std::size_t(cells) * cells * (mode == kTerrainFullMap ? 16 : 1);
                const uint32_t top = v6 ? 0x100000 : 0xFFFF;
                const std::size_t sampleSize = v6 ? 4 : 2;
                const std::size_t header = v6 ? 8 : 4;
                Bytes block(header + points * sampleSize);
                platform::WriteU32LE(block.data(), uint32_t(mode));
                if (v6)
                    platform::WriteU32LE(block.data() + 4, 32);
                uint32_t state = uint32_t(cells * 31 + form * 7 + mode);
                auto put = [&](std::size_t i, uint32_t v) {
                    if (v6)
                        platform::WriteU32LE(block.data() + header + i * 4, v);
                    else
                        platform::WriteU16LE(block.data() + header + i * 2, v);
                };
                for (std::size_t i = 0; i < points; ++i) {
                    state = state * 1664525u + 1013904223u;
                    // The values run from 1,000 to top - 1,001, so the 7 and the top - 1 placed
                    // afterwards are the one lowest and the one highest.
                    put(i, 1000 + (state >> 8) % (top - 2000));
                }
                // The span's ends in the last few samples, past the last whole
                // group of the wide steps, or at the very start.
                put(mode == kTerrainSpline16 ? 0 : points - 1, 7);
                put(mode == kTerrainFiner16 ? points - 5 : points / 2 + 3, top - 1);

                CTerrainGrid fresh;
                if (cells != 256) {
                    ASSERT_TRUE(fresh.Resize(cells));
                }
                fresh.SetMaxHeight(0x100000);
                CTerrainGrid gridBefore = fresh;
                HeightsBlockExtras freshSpan;
                platform::ByteReader freshIn(block);
                ASSERT_TRUE(ReadHeights16Block(fresh, freshIn, form, &freshSpan)) << freshIn.Error();
                EXPECT_EQ(freshSpan.lowest, 7);
                EXPECT_EQ(freshSpan.highest, int32_t(top - 1));
                const Snapshot expected = Capture(fresh);

                for (bool plain : {false, true}) {
                    SCOPED_TRACE(plain ? "plain copy" : "wide copy");
                    SetHeightsBlockPlainCopy(plain);
                    CTerrainGrid grid = gridBefore;
                    HeightsBlockExtras extras;
                    extras.spare.assign(points, -3);
                    const int32_t* memory = extras.spare.data();
                    platform::ByteReader in(block);
                    ASSERT_TRUE(ReadHeights16Block(grid, in, form, &extras)) << in.Error();
                    EXPECT_EQ(in.Offset(), block.size());
                    const int32_t* heights =
                        mode == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
                    EXPECT_EQ(heights, memory);
                    Snapshot got = Capture(grid);
                    // The version is made equal before the comparison, because how often it rose
                    // is not part of what is compared.
                    got.version = expected.version;
                    EXPECT_TRUE(got == expected);
                    EXPECT_TRUE(extras.any);
                    EXPECT_EQ(extras.lowest, freshSpan.lowest);
                    EXPECT_EQ(extras.highest, freshSpan.highest);

                    // Damaged and cut blocks: the same text with a spare as
                    // without (the world size changes nothing of that).
                    if (cells != 256)
                        continue;
                    std::vector<Bytes> damaged;
                    for (std::size_t cut : {header + 3, block.size() - 1})
                        damaged.emplace_back(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
                    if (v6) {
                        for (std::size_t bad : {std::size_t(0), points - 1}) {
                            Bytes b = block;
                            platform::WriteU32LE(b.data() + header + bad * 4, 0x100001u + uint32_t(bad));
                            // For a bad sample 0 this second one comes later and must not be
                            // named; for the bad last sample it comes first and must be. Its top
                            // bit is set, so it is negative as a signed number.
                            platform::WriteU32LE(b.data() + header + (points - 2) * 4, 0x80000000u);
                            damaged.push_back(std::move(b));
                        }
                    }
                    for (const Bytes& bytes : damaged) {
                        CTerrainGrid alone = gridBefore;
                        platform::ByteReader aloneIn(bytes);
                        EXPECT_FALSE(ReadHeights16Block(alone, aloneIn, form));
                        CTerrainGrid target = gridBefore;
                        const Snapshot before = Capture(target);
                        HeightsBlockExtras spare;
                        spare.spare.assign(points, -3);
                        platform::ByteReader reader(bytes);
                        EXPECT_FALSE(ReadHeights16Block(target, reader, form, &spare));
                        EXPECT_EQ(reader.Error(), aloneIn.Error());
                        EXPECT_FALSE(reader.Error().empty());
                        EXPECT_TRUE(Capture(target) == before);
                        EXPECT_FALSE(spare.any);
                    }
                }
            }
        }
    }
}

// A sound record read straight into the grid is the record read through the
// careful reader's buffers: the same grid and the same end, on both world
// sizes, for scrambled grids, planes that end early and subsets of the parts;
// a damaged one fails the same way through both.
TEST(TerrainFilesTest, ProjectRecordReadStraightIntoTheGridIsTheRecordReadThroughBuffers)
{
    // Puts the switch back when the test ends, also after a failed ASSERT in the middle of the
    // loops.
    struct Restore
    {
        ~Restore() { SetTerrainRecordThroughBuffers(false); }
    } restore;
    for (int cells : {256, 512}) {
        SCOPED_TRACE(cells);
        CTerrainGrid source;
        if (cells == 512) {
            ASSERT_TRUE(source.Resize(512));
        }
        std::vector<Bytes> records;
        for (uint32_t seed : {1u, 2u}) {
            Scramble(source, seed);
            Sprinkle(source, seed + 10);
            platform::ByteWriter out;
            ASSERT_TRUE(WriteProjectRecord(source, out));
            records.push_back(out.Take());
        }
        // A tile map high-byte plane and one cell record plane that end
        // half-way, the other planes whole.
        {
            const std::size_t n = std::size_t(cells) * cells;
            // WriteRlePlane takes bytes, so the tile words are first laid out low byte first;
            // stride 2 then picks the planes from offsets 0 and 1.
            Bytes tiles(n * 2);
            for (std::size_t i = 0; i < n; ++i)
                platform::WriteU16LE(&tiles[i * 2], source.GetTileMap()[i]);
            const std::span<const uint8_t> cellRecords{source.GetCellRecords(), n * 7};
            platform::ByteWriter out;
            out.WriteU16(0x8007);
            WriteRlePlane(out, {source.GetHeights8(), n}, 0, 1, n);
            WriteRlePlane(out, tiles, 0, 2, n);
            // The plane holds n / 2 + 3 bytes and then its end byte, so the remaining high bytes
            // stay at the new terrain's 0 while the low bytes go on to the last cell.
            WriteRlePlane(out, tiles, 1, 2, n / 2 + 3);
            for (std::size_t b = 0; b < 7; ++b)
                WriteRlePlane(out, cellRecords, b, 7, b == 4 ? n / 3 : n);
            records.push_back(out.Take());
        }
        // Flags with fewer parts, planes that end early, and bytes after the record.
        records.push_back({0x01, 0x80, 10, 5, 0, 0xEE});
        // Flags 0x8006 leave out the heights. The tile planes hold 3 and 255 values, of the seven
        // cell record planes just the third has a run, and what follows the last end byte must
        // stay unread.
        records.push_back({0x06, 0x80, 3, 9, 0, 255, 4, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0xAB});
        // A heights plane whose runs go past the world's cells.
        Bytes damagedRun{0x01, 0x80};
        // One run more than fits: 65,536 / 255 is 257, and 258 runs of 255 make 65,790 bytes. On
        // 512 cells it is 1,029 runs and 262,395 bytes.
        for (std::size_t k = 0; k <= std::size_t(cells) * cells / 255; ++k) {
            damagedRun.push_back(255);
            damagedRun.push_back(7);
        }
        damagedRun.push_back(0);
        records.push_back(damagedRun);
        // A whole record less its last nine bytes, so the last plane has no end.
        records.push_back(Bytes(records[1].begin(), records[1].end() - 9));
        for (std::size_t r = 0; r < records.size(); ++r) {
            SCOPED_TRACE(r);
            CTerrainGrid straight, buffered;
            for (CTerrainGrid* grid : {&straight, &buffered}) {
                if (cells == 512) {
                    ASSERT_TRUE(grid->Resize(512));
                }
                MakeHeights(*grid, kTerrainFiner16, 3);
            }
            SetTerrainRecordThroughBuffers(false);
            platform::ByteReader a(records[r]);
            const bool readA = ReadProjectRecord(straight, a);
            SetTerrainRecordThroughBuffers(true);
            platform::ByteReader b(records[r]);
            const bool readB = ReadProjectRecord(buffered, b);
            EXPECT_EQ(readA, readB);
            // The first five records are good; the overlong heights plane and the cut record,
            // numbers 5 and 6, must fail.
            EXPECT_EQ(readA, r < 5);
            // The reader must stop at the same byte on both paths, after a failure as well,
            // because a caller reads on from there or reports it.
            EXPECT_EQ(a.Offset(), b.Offset());
            EXPECT_EQ(a.Error(), b.Error());
            Snapshot sa = Capture(straight), sb = Capture(buffered);
            // The version may rise by different amounts on the two paths, so it is left out of the
            // comparison.
            sa.version = sb.version;
            EXPECT_TRUE(sa == sb);
        }
    }
}
