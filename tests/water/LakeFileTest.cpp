/*
 * Checks that lake sets are written to and read from the binary lakes file byte for byte, and that
 * damaged files are refused without leaving lakes behind. GoldenTrack rebuilds the lakes of a
 * stored reference file, while Image assembles files field by field so that single fields can be
 * spoiled. A set needs its world size, notch mode, lakes and notch edges before Solve, and
 * BuildWaterFile gives a file only after a solve without errors. Reading restores the lakes and
 * the notch mode, and the tile map when a usable one is present; bounds and tile counts come from
 * solving again. Numbers in the file are stored low byte first.
 */
#include "LakeTestSupport.h"
#include "water/LakeSet.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace laketest;

namespace {

// A file that cannot be opened gives an empty vector and no failure here, so callers have to
// notice it. Binary mode keeps line-end translation from changing the bytes.
std::vector<uint8_t> ReadGolden()
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/lakes-small.wtr", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads low byte first; at + 3 must lie inside the vector. The top byte is widened to unsigned
// before the shift, because as an int a value of 0x80 or more would be moved into the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t U16(const std::vector<uint8_t>& b, std::size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The counterpart of U32. It overwrites four existing bytes and does not grow the vector.
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Takes a 32-bit value but stores only its low 16 bits; anything above them is dropped.
void Put16(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The track the golden file was laid out for: three basins, one across the
// world's edge, one whose lake stands above a gap in its wall held by
// waterfall notch edges.
struct GoldenTrack
{
    Ground8 g{10};
    CLakeSet set;

    GoldenTrack()
    {
        g.Basin(10, 10, 20, 20);
        g.Basin(251, 100, 258, 104);
        g.Basin(40, 60, 50, 66);
        g.Points(38, 62, 39, 63, 25);
        set.AddLake(Lake(50, {{15, 15}}, 1));
        // The second seed's x of 1 is column 257 wrapped round a world 256 wide, so both seeds lie
        // in the basin that runs from 251 to 258.
        set.AddLake(Lake(70, {{252, 101}, {1, 103}}, 0x8001));
        set.AddLake(Lake(110, {{45, 63}}, 0));
        const NotchEdgeItem items[] = {{3, 38, 61, 1}, {3, 38, 62, 1}, {3, 38, 63, 1}};
        set.SetNotchEdges(items);
        // Solving comes last, since it works from the lakes and notch edges set above and fills in
        // the tile map the writer needs.
        set.Solve(g.ground, 0);
    }
};

// A lakes file assembled field by field for the reader's tests.
struct Image
{
    struct Chunk
    {
        // Needs four characters, since Build copies exactly four bytes of it into the directory.
        std::string tag;
        std::vector<uint8_t> bytes;
    };
    uint16_t version = 1;
    uint16_t width = 256;
    uint16_t height = 256;
    uint32_t mode = 1;
    // Written in this order, and a tag may appear twice, so a test can put the map before the body
    // or add a second body.
    std::vector<Chunk> chunks;

    // Builds an 8-byte header with count and record size, followed by the records. Each record
    // gets its number counted from 1, one seed, attributes 0x1234, and a height and seed that
    // shift with j: the second lake stands at 51 with its seed at (11, 21). Bytes up to r[10] are
    // written, so recordSize must be at least 11. A count of 0 leaves just the header.
    static std::vector<uint8_t> Body(int count, int recordSize = 64)
    {
        std::vector<uint8_t> body(8 + std::size_t(count) * recordSize, 0);
        Put32(body, 0, count);
        Put16(body, 4, recordSize);
        for (int j = 0; j < count; ++j) {
            uint8_t* r = body.data() + 8 + j * recordSize;
            r[0] = static_cast<uint8_t>(j + 1);
            r[1] = 1;
            r[2] = 0x34;
            r[3] = 0x12;
            r[4] = static_cast<uint8_t>(50 + j);
            r[8] = static_cast<uint8_t>(10 + j);
            r[10] = static_cast<uint8_t>(20 + j);
        }
        return body;
    }

    // Lays out a 32-byte header, a directory of 16 bytes per chunk, and then the chunk bytes end
    // to end. Nothing is checked, so a wrong version or size goes into the file as set.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out(32 + 16 * chunks.size(), 0);
        std::memcpy(out.data(), "MWTR", 4);
        Put16(out, 4, version);
        Put16(out, 6, mode & 1);
        Put32(out, 8, 32);
        Put32(out, 12, static_cast<uint32_t>(chunks.size()));
        Put16(out, 16, width);
        Put16(out, 18, height);
        Put32(out, 20, mode);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const std::size_t entry = 32 + 16 * i;
            std::memcpy(out.data() + entry, chunks[i].tag.data(), 4);
            Put32(out, entry + 4, 1);
            // The chunk's offset is the length of the file so far, so it must be taken before the
            // bytes are appended. With two chunks the first starts at 32 + 2 * 16 = 64.
            Put32(out, entry + 8, static_cast<uint32_t>(out.size()));
            Put32(out, entry + 12, static_cast<uint32_t>(chunks[i].bytes.size()));
            out.insert(out.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
        }
        return out;
    }
};

} // namespace

TEST(LakeFileTest, WriterMatchesTheGoldenFile)
{
    const std::vector<uint8_t> golden = ReadGolden();
    // 72 is the 32-byte header, two directory entries of 16 and the 8-byte body header. Three
    // records of 64 and one byte per tile follow, 65800 bytes in all. A missing golden file also
    // stops here.
    ASSERT_EQ(golden.size(), 72u + 64u * 3u + 256u * 256u);
    GoldenTrack track;
    ASSERT_EQ(track.set.GetErrorBits(), 0);
    std::vector<uint8_t> image;
    ASSERT_TRUE(track.set.BuildWaterFile(image));
    ASSERT_EQ(image.size(), golden.size());
    // Compared one by one so that a failure names the first differing offset. The size check above
    // keeps both indexes in range.
    for (std::size_t i = 0; i < golden.size(); ++i)
        ASSERT_EQ(image[i], golden[i]) << "byte " << i;
}

TEST(LakeFileTest, GoldenFileRoundTrip)
{
    const std::vector<uint8_t> golden = ReadGolden();
    GoldenTrack track;
    CLakeSet set;
    // The opposite of what the golden file holds, so the NotchEdges found below can only have come
    // from reading it.
    set.SetNotchMode(LakeNotchMode::NotchTiles);
    std::vector<uint8_t> map(256 * 256, 0xEE);
    bool mapRead = false;
    std::string error;
    ASSERT_TRUE(set.ReadWaterFile(golden, map, &mapRead, &error)) << error;
    EXPECT_TRUE(mapRead);
    EXPECT_EQ(set.GetNotchMode(), LakeNotchMode::NotchEdges);
    ASSERT_EQ(set.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const LakeEntry& a = *set.GetLake(i);
        const LakeEntry& b = *track.set.GetLake(i);
        EXPECT_EQ(a.waterHeight, b.waterHeight);
        EXPECT_EQ(a.attributes, b.attributes);
        ASSERT_EQ(a.seedCount, b.seedCount);
        for (int s = 0; s < a.seedCount; ++s) {
            EXPECT_EQ(a.seeds[s].x, b.seeds[s].x);
            EXPECT_EQ(a.seeds[s].z, b.seeds[s].z);
        }
        // Bounds and tile counts are the solver's, not the file's.
        EXPECT_EQ(a.tileCount, 0);
    }
    EXPECT_TRUE(std::equal(map.begin(), map.end(), track.set.GetTileMap().begin()));

    // Solved again on the same ground with the same notches, it writes the same bytes.
    const NotchEdgeItem items[] = {{3, 38, 61, 1}, {3, 38, 62, 1}, {3, 38, 63, 1}};
    // The file records the notch mode but has no room for the edges themselves, so they must be
    // supplied again before Solve.
    set.SetNotchEdges(items);
    set.Solve(track.g.ground, 0);
    std::vector<uint8_t> again;
    ASSERT_TRUE(set.BuildWaterFile(again));
    EXPECT_EQ(again, golden);
}

TEST(LakeFileTest, LayoutOfALargeWorld)
{
    TileGround g(9, 40);
    g.Basin(300, 500, 309, 511, 20, 60); // crosses z = 0
    // The basin above ends at the last row, 511. These calls carry its floor of 20 on through rows
    // 0 to 3 and wall it with 60 at row 4 and at columns 299 and 310, so water at 30 stays in.
    g.Tiles(300, 0, 309, 3, 20);
    g.Tiles(300, 4, 309, 4, 60);
    g.Tiles(299, 0, 299, 4, 60);
    g.Tiles(310, 0, 310, 4, 60);
    CLakeSet set;
    ASSERT_TRUE(set.SetWorldSize(512));
    set.SetNotchMode(LakeNotchMode::NotchTiles);
    // One seed on each side of z = 0, both inside the same basin.
    set.AddLake(Lake(30, {{305, 2}, {305, 505}}, 0xABCD));
    set.Solve(g.ground, 0);
    ASSERT_EQ(set.GetErrorBits(), 0);
    std::vector<uint8_t> image;
    ASSERT_TRUE(set.BuildWaterFile(image));
    const std::size_t n = 512 * 512;
    ASSERT_EQ(image.size(), 72 + 64 + n);
    EXPECT_EQ(std::memcmp(image.data(), "MWTR", 4), 0);
    EXPECT_EQ(U16(image, 4), 2);    // version for 512 tiles
    EXPECT_EQ(U16(image, 6), 0);    // tile notches
    EXPECT_EQ(U32(image, 8), 32u);  // directory
    EXPECT_EQ(U32(image, 12), 2u);  // chunks
    EXPECT_EQ(U16(image, 16), 512); // width
    EXPECT_EQ(U16(image, 18), 512); // height
    EXPECT_EQ(U32(image, 20), 0u);  // notch mode word
    for (int i = 24; i < 32; ++i)
        EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(std::memcmp(image.data() + 32, "BODY", 4), 0);
    EXPECT_EQ(U32(image, 36), 1u);
    // The body starts right after the directory, at 32 + 2 * 16 = 64. It is 8 + 64 = 72 bytes
    // long, which puts the map at 136.
    EXPECT_EQ(U32(image, 40), 64u);
    EXPECT_EQ(U32(image, 44), 72u);
    EXPECT_EQ(std::memcmp(image.data() + 48, "TMAP", 4), 0);
    EXPECT_EQ(U32(image, 52), 1u);
    EXPECT_EQ(U32(image, 56), 136u);
    EXPECT_EQ(U32(image, 60), n);
    EXPECT_EQ(U32(image, 64), 1u); // lake count
    EXPECT_EQ(U16(image, 68), 64); // record size
    EXPECT_EQ(U16(image, 70), 0);
    const std::size_t r = 72;
    EXPECT_EQ(image[r + 0], 1);
    EXPECT_EQ(image[r + 1], 2);
    EXPECT_EQ(U16(image, r + 2), 0xABCD);
    EXPECT_EQ(U32(image, r + 4), 30u);
    EXPECT_EQ(U16(image, r + 8), 305);
    EXPECT_EQ(U16(image, r + 10), 2);
    EXPECT_EQ(U16(image, r + 12), 305);
    EXPECT_EQ(U16(image, r + 14), 505);
    // Seeds take four bytes each from offset 8, with room for eight up to offset 40. The six
    // unused places must be zero.
    for (std::size_t i = r + 16; i < r + 40; ++i)
        EXPECT_EQ(image[i], 0) << i;
    // Bounds in 16 bits each, the lake across z = 0 has first z > last z.
    EXPECT_EQ(U16(image, r + 40), 300);
    EXPECT_EQ(U16(image, r + 42), 500);
    EXPECT_EQ(U16(image, r + 44), 309);
    EXPECT_EQ(U16(image, r + 46), 3);
    // Ten columns, 300 to 309, by sixteen rows: 500 to 511 and then 0 to 3.
    EXPECT_EQ(U32(image, r + 48), 10u * 16u);
    for (std::size_t i = r + 52; i < r + 64; ++i)
        EXPECT_EQ(image[i], 0) << i;
    // A tile's byte sits at x + z * 512 after the map's start at 136. It holds the lake's number,
    // counted from 1, or 0 where there is no lake.
    EXPECT_EQ(image[136 + 305 + (2u << 9)], 1);
    EXPECT_EQ(image[136 + 305 + (505u << 9)], 1);
    EXPECT_EQ(image[136 + 305 + (100u << 9)], 0);

    CLakeSet back;
    // The reader refuses a file whose width, height or version does not fit the set's world, so
    // the size has to be set first.
    ASSERT_TRUE(back.SetWorldSize(512));
    std::vector<uint8_t> map(n);
    bool mapRead = false;
    ASSERT_TRUE(back.ReadWaterFile(image, map, &mapRead));
    EXPECT_TRUE(mapRead);
    EXPECT_EQ(back.GetNotchMode(), LakeNotchMode::NotchTiles);
    EXPECT_EQ(back.GetLake(0)->attributes, 0xABCD);
    EXPECT_TRUE(std::equal(map.begin(), map.end(), set.GetTileMap().begin()));
}

TEST(LakeFileTest, WriterRefusesWhatTheGameMustNotGet)
{
    GoldenTrack track;
    // Starts with leftover bytes, to show that a refused write empties the buffer and does not
    // leave old content that could be taken for a file.
    std::vector<uint8_t> image{1, 2, 3};
    CLakeSet empty;
    // Solving is not enough: a set without lakes is refused as well.
    empty.Solve(track.g.ground, 0);
    EXPECT_FALSE(empty.BuildWaterFile(image));
    EXPECT_TRUE(image.empty());

    CLakeSet unsolved;
    unsolved.AddLake(Lake(50, {{15, 15}}));
    EXPECT_FALSE(unsolved.BuildWaterFile(image));

    // Changing the height does not by itself renew the solver's result. Solve has to run again
    // before the error bits reflect the water spilling over.
    track.set.GetLake(2)->waterHeight = 130; // over the rim
    track.set.Solve(track.g.ground, 0);
    ASSERT_NE(track.set.GetErrorBits(), 0);
    EXPECT_FALSE(track.set.BuildWaterFile(image));
    EXPECT_TRUE(image.empty());
}

TEST(LakeFileTest, ReaderChecks)
{
    // Returns a fresh file description on each call, so a case can spoil its copy without touching
    // the others.
    auto good = [] {
        Image image;
        image.chunks.push_back({"BODY", Image::Body(2)});
        image.chunks.push_back({"TMAP", std::vector<uint8_t>(256 * 256, 2)});
        return image;
    };
    struct Case
    {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        int worldSize;
        bool ok;
        // Kept apart from ok because the map is optional: a file can be accepted while its map is
        // ignored.
        bool mapRead;
    };
    const Case cases[] = {
        {"good", [&] { return good().Build(); }, 256, true, true},
        {"empty", [] { return std::vector<uint8_t>(); }, 256, false, false},
        {"short header",
         [&] {
             auto b = good().Build();
             // One byte less than the 32-byte header.
             b.resize(31);
             return b;
         },
         256, false, false},
        {"another magic",
         [&] {
             auto b = good().Build();
             b[3] = 'L';
             return b;
         },
         256, false, false},
        {"version 2 in a 256 world",
         [&] {
             auto i = good();
             // The version goes with the world size: 1 for 256 tiles, 2 for 512. Either one in the
             // other world is refused, even if the rest fits.
             i.version = 2;
             return i.Build();
         },
         256, false, false},
        {"version 1 in a 512 world", [&] { return good().Build(); }, 512, false, false},
        {"width of another world",
         [&] {
             auto i = good();
             i.width = 512;
             return i.Build();
         },
         256, false, false},
        {"height of another world",
         [&] {
             auto i = good();
             i.height = 128;
             return i.Build();
         },
         256, false, false},
        {"directory inside the header",
         [&] {
             auto b = good().Build();
             Put32(b, 8, 16);
             return b;
         },
         256, false, false},
        {"directory past the end",
         [&] {
             auto b = good().Build();
             Put32(b, 8, static_cast<uint32_t>(b.size() + 1));
             return b;
         },
         256, false, false},
        {"no chunks",
         [&] {
             auto b = good().Build();
             Put32(b, 12, 0);
             return b;
         },
         256, false, false},
        {"directory runs off the end",
         [&] {
             auto b = good().Build();
             // Sixteen times 0x10000000 is 2^32, which becomes 0 in 32 bits. A directory size
             // worked out that narrowly would seem to fit, so the check has to hold for the true
             // product.
             Put32(b, 12, 0x10000000);
             return b;
         },
         256, false, false},
        {"no body",
         [] {
             Image i;
             i.chunks.push_back({"TMAP", std::vector<uint8_t>(256 * 256, 0)});
             return i.Build();
         },
         256, false, false},
        {"body leaves the file",
         [&] {
             auto b = good().Build();
             // Offset 44 is the length in the first directory entry. Added to the body's start at
             // 64, it would wrap round to 48 in 32 bits and look as if it lay inside the file.
             Put32(b, 44, 0xFFFFFFF0u);
             return b;
         },
         256, false, false},
        {"body shorter than its header",
         [] {
             Image i;
             i.chunks.push_back({"BODY", std::vector<uint8_t>(7, 0)});
             return i.Build();
         },
         256, false, false},
        {"256 lakes",
         [] {
             Image i;
             auto body = Image::Body(1);
             // Lake numbers are stored in one byte and start at 1, so 255 is the most a file can
             // hold.
             Put32(body, 0, 256);
             i.chunks.push_back({"BODY", body});
             return i.Build();
         },
         256, false, false},
        {"records of 63 bytes",
         [] {
             Image i;
             i.chunks.push_back({"BODY", Image::Body(1, 63)});
             return i.Build();
         },
         256, false, false},
        {"records cut short",
         [] {
             Image i;
             auto body = Image::Body(2);
             // Two records need 8 + 128 = 136 bytes; 135 are left.
             body.pop_back();
             i.chunks.push_back({"BODY", body});
             return i.Build();
         },
         256, false, false},
        {"count beyond the records",
         [] {
             Image i;
             auto body = Image::Body(2);
             Put32(body, 0, 3);
             i.chunks.push_back({"BODY", body});
             return i.Build();
         },
         256, false, false},
        {"wrong lake number",
         [] {
             Image i;
             auto body = Image::Body(2);
             // The first byte of the second record, which must be 2: records have to be numbered
             // in order without gaps.
             body[8 + 64] = 3;
             i.chunks.push_back({"BODY", body});
             return i.Build();
         },
         256, false, false},
        {"no seed",
         [] {
             Image i;
             auto body = Image::Body(2);
             body[8 + 1] = 0;
             i.chunks.push_back({"BODY", body});
             return i.Build();
         },
         256, false, false},
        {"nine seeds",
         [] {
             Image i;
             auto body = Image::Body(2);
             // The seed count of the second record; a record has room for eight.
             body[8 + 64 + 1] = 9;
             i.chunks.push_back({"BODY", body});
             return i.Build();
         },
         256, false, false},
        {"longer records are read by their stride",
         [] {
             Image i;
             // The second record now starts at 8 + 80 = 88. A reader stepping by a fixed 64 would
             // land in the first record's padding and find the wrong lake number.
             i.chunks.push_back({"BODY", Image::Body(2, 80)});
             return i.Build();
         },
         256, true, false},
        {"no lakes",
         [] {
             Image i;
             // Reading accepts an empty body, although the writer refuses to produce one.
             i.chunks.push_back({"BODY", Image::Body(0)});
             return i.Build();
         },
         256, true, false},
        {"map of the wrong length is ignored",
         [] {
             Image i;
             i.chunks.push_back({"BODY", Image::Body(2)});
             i.chunks.push_back({"TMAP", std::vector<uint8_t>(256 * 256 - 1, 2)});
             return i.Build();
         },
         256, true, false},
        {"map leaving the file is ignored",
         [&] {
             const auto b = good().Build();
             // The map is the last chunk, so dropping the final byte harms it alone and the lakes
             // are still read.
             return std::vector<uint8_t>(b.begin(), b.end() - 1);
         },
         256, true, false},
        {"a later map of the right length is used",
         [] {
             Image i;
             // Five bytes cannot be a map of this world. The reader must pass over it and go on
             // looking, and must also cope with a map listed before the body.
             i.chunks.push_back({"TMAP", std::vector<uint8_t>(5, 1)});
             i.chunks.push_back({"BODY", Image::Body(2)});
             i.chunks.push_back({"TMAP", std::vector<uint8_t>(256 * 256, 2)});
             return i.Build();
         },
         256, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLakeSet set;
        ASSERT_TRUE(set.SetWorldSize(c.worldSize));
        // A lake from before the read, so a failed read has to clear the set for the count below
        // to be 0.
        set.AddLake(Lake(77, {{1, 1}}));
        // Filled with 9, while the maps in the files hold other values, so a first byte still at 9
        // means that the map was not written.
        std::vector<uint8_t> map(std::size_t(c.worldSize) * c.worldSize, 9);
        // Starts as the opposite of the failing result: the reader has to store false itself, even
        // when it stops early.
        bool mapRead = true;
        std::string error;
        const std::vector<uint8_t> bytes = c.make();
        EXPECT_EQ(set.ReadWaterFile(bytes, map, &mapRead, &error), c.ok);
        EXPECT_EQ(mapRead, c.mapRead);
        if (c.ok) {
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(set.GetCount(), 0);
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the prefix. The prefix is 12 characters long, and the next check wants
            // some text after it.
            EXPECT_EQ(error.rfind("Lakes file: ", 0), 0u) << error;
            EXPECT_GT(error.size(), 12u);
        }
        if (!c.mapRead) {
            EXPECT_EQ(map[0], 9);
        }
    }
}

TEST(LakeFileTest, ReaderTakesTheFirstBodyAndWrapsSeeds)
{
    Image image;
    image.mode = 0;
    auto first = Image::Body(1);
    first[8 + 8] = 0x00;
    first[8 + 9] = 0x01; // x = 256: wraps to 0
    first[8 + 10] = 0x05;
    first[8 + 11] = 0x03; // z = 0x305: wraps to 5
    image.chunks.push_back({"BODY", first});
    // Holds two lakes, so a reader that took the last body, or added both, would not end with a
    // count of 1.
    image.chunks.push_back({"BODY", Image::Body(2)});
    CLakeSet set;
    // An empty span and no pointers: a caller that wants just the lakes may leave out the map, the
    // flag and the error text.
    ASSERT_TRUE(set.ReadWaterFile(image.Build(), {}));
    EXPECT_EQ(set.GetNotchMode(), LakeNotchMode::NotchTiles);
    ASSERT_EQ(set.GetCount(), 1);
    const LakeEntry& lake = *set.GetLake(0);
    EXPECT_EQ(lake.seeds[0].x, 0);
    EXPECT_EQ(lake.seeds[0].z, 5);
    EXPECT_EQ(lake.attributes, 0x1234);
    EXPECT_EQ(lake.waterHeight, 50);
    EXPECT_EQ(lake.seedCount, 1);
}

TEST(LakeFileTest, DamagedImagesNeverReadPastTheirEnd)
{
    const std::vector<uint8_t> golden = ReadGolden();
    // With an empty file the first loop would check nothing, and the second would index past the
    // end.
    ASSERT_FALSE(golden.empty());
    std::vector<uint8_t> map(256 * 256);
    // Every cut: the header, directory and body are needed; the map is optional.
    const std::size_t bodyEnd = 72 + 64 * 3;
    for (std::size_t length = 0; length < golden.size(); ++length) {
        // Cuts near the chunks' edges get buffers of their own, so that a
        // read past the end would be caught; the others share the file's.
        const bool own = length < bodyEnd + 64 || length + 64 > golden.size();
        // Declared outside the if because the span points into it and must stay valid until the
        // read below.
        std::vector<uint8_t> copy;
        std::span<const uint8_t> cut(golden.data(), length);
        if (own) {
            copy.assign(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length));
            cut = copy;
        }
        CLakeSet set;
        bool mapRead = true;
        const bool ok = set.ReadWaterFile(cut, map, &mapRead);
        ASSERT_EQ(ok, length >= bodyEnd) << length;
        // Every cut is at least one byte short, so the map never fits inside the file.
        ASSERT_FALSE(mapRead) << length;
    }
    // Every byte of the header, directory and body set to values that break
    // counts, offsets and lengths.
    for (std::size_t at = 0; at < bodyEnd; ++at) {
        for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> bad = golden;
            bad[at] = value;
            CLakeSet set;
            // Either outcome is allowed, since a changed attribute byte, for one, is harmless. An
            // accepted file must still keep the limits of 255 lakes and one to eight seeds, and a
            // refused one must leave the set empty.
            if (set.ReadWaterFile(bad, map)) {
                ASSERT_LE(set.GetCount(), 255) << at;
                for (int i = 0; i < set.GetCount(); ++i) {
                    ASSERT_GE(set.GetLake(i)->seedCount, 1);
                    ASSERT_LE(set.GetLake(i)->seedCount, 8);
                }
            } else {
                ASSERT_EQ(set.GetCount(), 0);
            }
        }
    }
}
