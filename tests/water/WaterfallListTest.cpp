/*
 * Checks a list of waterfalls in its three forms: the entries in memory, the section of the
 * project file and the waterfalls file the game reads. SmallList and MistList build in code the
 * same falls that two stored files hold, so one set of falls serves to compare what is written
 * byte by byte and what is read entry by entry. The section keeps raw names, flags and spare
 * points so that later checks can still see them, while the file is written only for falls that
 * pass the checks and with values brought into form. Reads that must fail mostly start from a
 * filled list, because a failed read has to leave it empty. The world size has to be set before
 * falls are added or a file is read: changing it empties the list, and the file reader refuses a
 * file made for another size.
 */
#include "water/WaterfallList.h"

#include "WaterfallTestSupport.h"
#include "platform/Endian.h"
#include "water/LakeSet.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using platform::ReadU16LE;
using platform::ReadU32LE;
using platform::WriteU16LE;
using platform::WriteU32LE;

namespace {

// Binary mode keeps line-end bytes as they are. A file that cannot be opened gives an empty vector
// and no error of its own.
std::vector<uint8_t> ReadDataFile(const std::string& name)
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Here points are in sixteenths of a foot and not in feet, so 1600 is 100 ft. The entry starts
// from the defaults, which leaves it on lake 0, a spring with a crest height of its own. At most
// eight points fit.
WaterfallEntry Spring(std::initializer_list<WaterfallPoint> points, int32_t height = 400)
{
    WaterfallEntry e;
    InitWaterfallEntry(e);
    e.crestHeight = height;
    int i = 0;
    for (const auto& p : points)
        e.points[std::size_t(i++)] = p;
    e.pointCount = static_cast<uint8_t>(points.size());
    return e;
}

// The falls held by waterfalls-small.wfl: a spring and a fall on lake 1 (the
// tiles x < 10, z < 10 at height 300) whose crest runs along x = 320 ft.
CWaterfallList SmallList()
{
    CWaterfallList list;
    WaterfallEntry spring = Spring({{1600, 1600}, {1600, 2400}, {2000, 3000}});
    spring.flags = 0x107; // bit 8 lives in the project file only
    SetWaterfallName(spring.sound, "FALLS1");
    list.Add(spring);
    // The crest height stays 0 because a fall on a lake takes the lake's height. The file written
    // from this list holds 300 in its place, which is why the read-back test expects 300.
    WaterfallEntry fall = Spring({{5120, 1600}, {5120, 3200}}, 0);
    fall.lake = 1;
    fall.flags = kWaterfallSplash;
    fall.flowSpeed = 200;
    fall.opacity = 70;
    fall.mist = 50;
    fall.soundVolume = 120;
    SetWaterfallName(fall.texture, "WATER2");
    list.Add(fall);
    return list;
}

CLakeSet SmallLakes()
{
    // Lakes are numbered from 1 and 0 means a tile without one. Ten tiles of 32 ft end at 320 ft,
    // or 5120 units, exactly where the crest of the second fall runs.
    return MakeLakes(256, {300}, [](int x, int z) { return x < 10 && z < 10 ? 1 : 0; });
}

// The fall held by waterfalls-small-132.wfl: a 512 world, a crest across the
// world's west edge, and mist options that need the longer records.
CWaterfallList MistList()
{
    CWaterfallList list;
    // Has to come before Add, since a change of world size empties the list.
    list.SetWorldSize(512);
    // The world is 512 * 32 * 16 = 262144 units wide. From 262100 the crest goes 44 units to the
    // edge and 100 beyond it, so it is 144 units, or 9 ft, long.
    WaterfallEntry spring = Spring({{262100, 1000}, {100, 1000}}, 1000);
    spring.flags = 5;
    spring.flowSpeed = 1600;
    spring.opacity = 100;
    spring.mist = 200;
    spring.soundVolume = 0;
    // A depth other than 100 is enough to need the 132-byte records. The height of 0 below means
    // the default and comes back from the file as 100.
    spring.mistDepth = 120;
    spring.mistHeight = 0;
    spring.roughFrom = 30;
    // Fifteen characters are the longest name that still leaves room for the closing zero.
    SetWaterfallName(spring.sound, "ABCDEFGHIJKLMNO");
    SetWaterfallName(spring.texture, "ROCK");
    list.Add(spring);
    return list;
}

std::vector<uint8_t> Section(const CWaterfallList& list)
{
    platform::ByteWriter out;
    // EXPECT is used because an ASSERT does not compile in a function that returns a value.
    EXPECT_TRUE(list.Write(out));
    return out.Take();
}

bool ReadSection(CWaterfallList& list, const std::vector<uint8_t>& bytes, std::string* error = nullptr)
{
    platform::ByteReader in(bytes);
    const bool ok = list.Read(in);
    // The text comes from the byte reader, where the list's Read leaves the reason for a failure.
    if (error != nullptr)
        *error = in.Error();
    return ok;
}

// ---------------------------------------------------------------------------

TEST(WaterfallListTest, NewEntriesStartFromTheDefaults)
{
    WaterfallEntry e;
    // The lake and the sound are set first, so the checks show that InitWaterfallEntry clears old
    // contents and does not merely rely on a new entry.
    e.lake = 9;
    SetWaterfallName(e.sound, "OLD");
    InitWaterfallEntry(e);
    EXPECT_EQ(e.lake, 0);
    EXPECT_EQ(e.pointCount, 0);
    // 96 sixteenths are 6 ft/s.
    EXPECT_EQ(e.flowSpeed, 96);
    EXPECT_EQ(e.opacity, 85);
    EXPECT_EQ(e.mist, 100);
    EXPECT_EQ(e.soundVolume, 100);
    EXPECT_EQ(e.mistDepth, 100);
    EXPECT_EQ(e.mistHeight, 100);
    EXPECT_EQ(e.roughFrom, 0);
    EXPECT_EQ(e.flags, 7);
    EXPECT_EQ(e.crestHeight, 0);
    EXPECT_EQ(WaterfallNameText(e.sound), "");
    EXPECT_EQ(WaterfallNameText(e.texture), "");
}

TEST(WaterfallListTest, NameFieldsAreBoundedToSixteenBytes)
{
    WaterfallName field;
    // Of the 19 letters 15 are kept; the sixteenth byte is always the closing zero.
    SetWaterfallName(field, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(WaterfallNameText(field), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(field[15], '\0');
    EXPECT_TRUE(WaterfallNameTerminated(field));
    field.fill('X'); // as read from a damaged project file
    // With no zero in the field the text has to stop at the field's end, and not run on into the
    // memory behind it.
    EXPECT_EQ(WaterfallNameText(field).size(), 16u);
    EXPECT_FALSE(WaterfallNameTerminated(field));
}

TEST(WaterfallListTest, AddRemoveAndWorldSize)
{
    CWaterfallList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetWorldCells(), 256);
    EXPECT_EQ(list.GetWorldShift(), 8);
    // Each fall gets its own height, from 1 to 64, so the checks after a removal can tell which
    // one moved where.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(list.Add(Spring({{16 * i, 0}, {16 * i, 64}}, i + 1)), i);
    // 64 falls fill the list; one more is refused with -1 and changes nothing.
    EXPECT_EQ(list.Add(Spring({{0, 0}, {0, 64}})), -1);
    EXPECT_EQ(list.GetCount(), 64);

    list.Remove(10);
    EXPECT_EQ(list.GetCount(), 63);
    // Removing index 10 moves the later falls down by one: index 10 now holds the former 11 with
    // height 12, and index 62 the former 63 with height 64.
    EXPECT_EQ(list.GetEntry(10)->crestHeight, 12);
    EXPECT_EQ(list.GetEntry(62)->crestHeight, 64);
    EXPECT_EQ(list.GetEntry(63), nullptr);
    // Indices outside the list are ignored, here -1 and the one just past the end.
    list.Remove(-1);
    list.Remove(63);
    EXPECT_EQ(list.GetCount(), 63);
    list.Remove(62);
    EXPECT_EQ(list.GetCount(), 62);
    // The freed entries are zero, so a copy compares equal to a rebuilt list.
    CWaterfallList copy;
    copy.CopyFrom(list);
    // Copying a list onto itself must leave it intact.
    copy.CopyFrom(copy);
    EXPECT_TRUE(copy == list);

    EXPECT_FALSE(list.SetWorldSize(300));
    // Setting the size the list already has keeps the falls; only a real change, as in the last
    // lines of this test, empties it.
    EXPECT_TRUE(list.SetWorldSize(256));
    EXPECT_EQ(list.GetCount(), 62);
    // Enlarging accepts only a step from 256 to 512 and fails when the target is 256 or the list
    // is already at 512. Unlike SetWorldSize it keeps the falls with their coordinates, so entry 3
    // still starts at 16 * 3 = 48.
    EXPECT_FALSE(list.EnlargeTo512(256));
    EXPECT_TRUE(list.EnlargeTo512(512));
    EXPECT_EQ(list.GetWorldCells(), 512);
    EXPECT_EQ(list.GetWorldShift(), 9);
    EXPECT_EQ(list.GetCount(), 62);
    EXPECT_EQ(list.GetEntry(3)->points[0].x, 48);
    EXPECT_FALSE(list.EnlargeTo512(512));
    EXPECT_TRUE(list.SetWorldSize(256));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(WaterfallListTest, CrestHeightsAndLakeBookkeeping)
{
    const CLakeSet lakes = MakeLakes(256, {100, 200}, nullptr);
    CWaterfallList list;
    // All four falls store a height of 55, so any other answer below comes from the lake. An
    // unknown lake or an index outside the list gives 0.
    WaterfallEntry e = Spring({{0, 0}, {0, 64}}, 55);
    list.Add(e); // a spring
    e.lake = 1;
    list.Add(e);
    e.lake = 2;
    list.Add(e);
    e.lake = 3; // no such lake
    list.Add(e);
    EXPECT_EQ(list.GetCrestHeight(0, lakes), 55);
    EXPECT_EQ(list.GetCrestHeight(1, lakes), 100);
    EXPECT_EQ(list.GetCrestHeight(2, lakes), 200);
    EXPECT_EQ(list.GetCrestHeight(3, lakes), 0);
    EXPECT_EQ(list.GetCrestHeight(4, lakes), 0);
    EXPECT_EQ(list.GetCrestHeight(-1, lakes), 0);
    EXPECT_EQ(list.GetCrestHeight(64, lakes), 0);
    EXPECT_EQ(list.CountOnLake(0), 1);
    EXPECT_EQ(list.CountOnLake(2), 1);
    // The comparison is strict, so 55 is above 54 but not above 55. The other three falls store 55
    // too and do not count, as they are not springs.
    EXPECT_EQ(list.CountSpringsAbove(54), 1);
    EXPECT_EQ(list.CountSpringsAbove(55), 0);

    // The argument is an index from 0, so 1 deletes lake 2. Its fall becomes a spring at the
    // height given, 77, the fall on lake 3 now names lake 2, and lake 1 is left alone.
    list.OnLakeDeleted(1, 77);
    EXPECT_EQ(list.GetEntry(1)->lake, 1);
    EXPECT_EQ(list.GetEntry(2)->lake, 0);
    EXPECT_EQ(list.GetEntry(2)->crestHeight, 77);
    EXPECT_EQ(list.GetEntry(3)->lake, 2);
    EXPECT_EQ(list.CountSpringsAbove(60), 1);
}

// ---------------------------------------------------------------------------
// Project file section

TEST(WaterfallListTest, SectionLayoutIsVersion3With140BytesAFall)
{
    CWaterfallList list = SmallList();
    WaterfallEntry* e = list.GetEntry(1);
    // These values differ from each other and from the defaults, so a field written in the wrong
    // place would show up in the comparisons below.
    e->mistDepth = 7;
    e->mistHeight = 8;
    e->roughFrom = 255;
    e->crestHeight = -5;
    e->points[7] = {-1, 99};
    SetWaterfallName(e->sound, "SPLASH");
    const std::vector<uint8_t> bytes = Section(list);
    // The section starts with the version and the count, 8 bytes. Each fall takes 5 words, 16
    // coordinates, 6 options and two names of 16 bytes: 20 + 64 + 24 + 32 = 140.
    ASSERT_EQ(bytes.size(), 8u + 2 * 140);
    EXPECT_EQ(ReadU32LE(&bytes[0]), 3u);
    EXPECT_EQ(ReadU32LE(&bytes[4]), 2u);
    const uint8_t* r = &bytes[8 + 140];
    EXPECT_EQ(ReadU32LE(r + 0), 1u);    // lake
    EXPECT_EQ(ReadU32LE(r + 4), 2u);    // point count
    EXPECT_EQ(ReadU32LE(r + 8), 2u);    // flags
    EXPECT_EQ(ReadU32LE(r + 12), 200u); // flow speed
    // -5 in two's complement; the section keeps even a height that the checks would reject.
    EXPECT_EQ(ReadU32LE(r + 16), 0xFFFFFFFBu);
    EXPECT_EQ(ReadU32LE(r + 20), 5120u);
    EXPECT_EQ(ReadU32LE(r + 28), 5120u);
    EXPECT_EQ(ReadU32LE(r + 32), 3200u);
    // Each point takes 8 bytes, so the eighth starts 7 * 8 = 56 after the first.
    EXPECT_EQ(ReadU32LE(r + 20 + 56), 0xFFFFFFFFu); // point 8, past the count, as held
    EXPECT_EQ(ReadU32LE(r + 20 + 60), 99u);
    const uint32_t options[] = {70, 50, 120, 7, 8, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadU32LE(r + 84 + 4 * i), options[i]) << i;
    EXPECT_EQ(std::memcmp(r + 108, "SPLASH\0\0\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(std::memcmp(r + 124, "WATER2\0\0\0\0\0\0\0\0\0\0", 16), 0);

    CWaterfallList back;
    ASSERT_TRUE(ReadSection(back, bytes));
    // 7 and 8 are legal percentages; only 0 and values above 250 change.
    EXPECT_TRUE(back == list);
}

TEST(WaterfallListTest, SectionKeepsRawNameBytesAndAllFlags)
{
    CWaterfallList list = SmallList();
    list.GetEntry(0)->sound.fill('Q'); // no terminator: the checks must still see it
    list.GetEntry(0)->flags = 0xFFFF;
    CWaterfallList back;
    ASSERT_TRUE(ReadSection(back, Section(list)));
    EXPECT_FALSE(WaterfallNameTerminated(back.GetEntry(0)->sound));
    EXPECT_EQ(back.GetEntry(0)->flags, 0xFFFF);
}

// A one-fall section of the given version with the option words given.
std::vector<uint8_t> OneFallSection(uint32_t version, std::vector<uint32_t> head,
                                    std::vector<uint32_t> options)
{
    platform::ByteWriter out;
    out.WriteU32(version);
    out.WriteU32(1);
    for (uint32_t v : head)
        out.WriteU32(v);
    // Sixteen coordinates counting up from 16 to 256, so that points[7].z, the last one read, has
    // to be 256.
    for (int i = 0; i < 16; ++i)
        out.WriteU32(16u * (i + 1));
    for (uint32_t v : options)
        out.WriteU32(v);
    // The names follow options whose number depends on the version. A reader that took too many or
    // too few words would find the names in the wrong place.
    out.WriteFixedString("S", 16);
    out.WriteFixedString("T", 16);
    return out.Take();
}

TEST(WaterfallListTest, OlderSectionsReadTheirDefaults)
{
    // Version 1 has three options, version 2 adds mist depth and height, and version 3 the
    // rough-from speed. What is absent gets 100, 100 and 0. A stored depth or height of 0 also
    // becomes 100 and 251 is cut to 250, while a rough-from of 255 is kept as it is.
    const struct
    {
        uint32_t version;
        std::vector<uint32_t> options;
        uint8_t depth, height, rough;
    } cases[] = {
        {1, {80, 90, 100}, 100, 100, 0},
        {2, {80, 90, 100, 0, 251}, 100, 250, 0},
        {2, {80, 90, 100, 250, 1}, 250, 1, 0},
        {3, {80, 90, 100, 0, 120, 255}, 100, 120, 255},
    };
    for (const auto& c : cases) {
        CWaterfallList list;
        ASSERT_TRUE(ReadSection(list, OneFallSection(c.version, {2, 1, 7, 96, 40}, c.options))) << c.version;
        const WaterfallEntry* e = list.GetEntry(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->lake, 2);
        EXPECT_EQ(e->pointCount, 1); // accepted here; the checks report it
        EXPECT_EQ(e->points[7].z, 256);
        EXPECT_EQ(e->opacity, 80);
        EXPECT_EQ(e->mistDepth, c.depth) << c.version;
        EXPECT_EQ(e->mistHeight, c.height) << c.version;
        EXPECT_EQ(e->roughFrom, c.rough) << c.version;
        EXPECT_EQ(WaterfallNameText(e->texture), "T");
    }
}

TEST(WaterfallListTest, BadSectionsFailAndLeaveTheListEmpty)
{
    // The refused values lie just past what a field can hold: 256 for a byte, 0x10000 for the 16
    // flag bits, 9 for the points. They must fail, since narrowing them would quietly turn 256
    // into 0.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"version 0", OneFallSection(0, {1, 2, 7, 96, 40}, {1, 1, 1, 1, 1, 1})},
        {"version 4", OneFallSection(4, {1, 2, 7, 96, 40}, {1, 1, 1, 1, 1, 1})},
        {"lake 256", OneFallSection(3, {256, 2, 7, 96, 40}, {1, 1, 1, 1, 1, 1})},
        {"9 points", OneFallSection(3, {1, 9, 7, 96, 40}, {1, 1, 1, 1, 1, 1})},
        {"flags above 16 bits", OneFallSection(3, {1, 2, 0x10000, 96, 40}, {1, 1, 1, 1, 1, 1})},
        {"opacity 256", OneFallSection(3, {1, 2, 7, 96, 40}, {256, 1, 1, 1, 1, 1})},
        {"sound volume 256", OneFallSection(3, {1, 2, 7, 96, 40}, {1, 1, 256, 1, 1, 1})},
        {"mist height 256", OneFallSection(2, {1, 2, 7, 96, 40}, {1, 1, 1, 1, 256})},
        {"rough from 256", OneFallSection(3, {1, 2, 7, 96, 40}, {1, 1, 1, 1, 1, 256})},
    };
    for (const auto& c : cases) {
        // A filled list, so that finding it empty afterwards proves the failed read cleared it.
        CWaterfallList list = SmallList();
        std::string error;
        EXPECT_FALSE(ReadSection(list, c.bytes, &error)) << c.what;
        EXPECT_TRUE(list.IsEmpty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // 65 falls: refused before anything is read.
    platform::ByteWriter out;
    out.WriteU32(3);
    out.WriteU32(65);
    CWaterfallList list = SmallList();
    std::string error;
    EXPECT_FALSE(ReadSection(list, out.Take(), &error));
    EXPECT_TRUE(list.IsEmpty());
    // The bytes end right after the count. A reader that went on to the falls would complain of
    // missing data and not name the 65.
    EXPECT_NE(error.find("65"), std::string::npos) << error;
}

TEST(WaterfallListTest, EveryTruncatedSectionFails)
{
    const std::vector<uint8_t> bytes = Section(SmallList());
    // Each length from 0 to 287 of the 8 + 2 * 140 = 288 bytes is tried, including cuts that fall
    // exactly between two falls: the count still promises two.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CWaterfallList list = SmallList();
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(ReadSection(list, cut)) << n;
        EXPECT_TRUE(list.IsEmpty()) << n;
    }
    // An empty list is a complete section of 8 bytes.
    CWaterfallList list = SmallList();
    // Reading an empty section succeeds and replaces the falls the list held before.
    EXPECT_TRUE(ReadSection(list, Section(CWaterfallList())));
    EXPECT_TRUE(list.IsEmpty());
}

// ---------------------------------------------------------------------------
// Waterfalls file

TEST(WaterfallListTest, FileMatchesTheGoldenImages)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(SmallList().BuildWaterfallFile(SmallLakes(), image, {}, 4096, &error)) << error;
    EXPECT_EQ(image, ReadDataFile("waterfalls-small.wfl"));

    // No lakes are needed here, as the only fall is a spring.
    ASSERT_TRUE(MistList().BuildWaterfallFile(CLakeSet(), image, {}, 4096, &error)) << error;
    EXPECT_EQ(image, ReadDataFile("waterfalls-small-132.wfl"));
}

TEST(WaterfallListTest, FileLayoutFollowsTheRecordSize)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(SmallList().BuildWaterfallFile(SmallLakes(), image, {}, 4096));
    // The 56 bytes are a 32-byte header, one 16-byte directory entry and the chunk's own 8 bytes
    // of count and record size.
    ASSERT_EQ(image.size(), 2u * 128 + 56);
    EXPECT_EQ(std::memcmp(image.data(), "MWFL", 4), 0);
    EXPECT_EQ(ReadU16LE(&image[4]), 1u);
    EXPECT_EQ(ReadU16LE(&image[6]), 0u);
    EXPECT_EQ(ReadU32LE(&image[8]), 32u);
    EXPECT_EQ(ReadU32LE(&image[12]), 1u);
    EXPECT_EQ(ReadU16LE(&image[16]), 256u);
    EXPECT_EQ(ReadU16LE(&image[18]), 256u);
    EXPECT_EQ(std::memcmp(&image[32], "FALL", 4), 0);
    EXPECT_EQ(ReadU32LE(&image[36]), 1u);
    EXPECT_EQ(ReadU32LE(&image[40]), 48u);
    // The chunk length includes those 8 bytes, so it is 264 and not 256.
    EXPECT_EQ(ReadU32LE(&image[44]), 2u * 128 + 8);
    EXPECT_EQ(ReadU32LE(&image[48]), 2u);
    EXPECT_EQ(ReadU16LE(&image[52]), 128u);
    const uint8_t* fall = &image[56 + 128];
    EXPECT_EQ(fall[0], 2);                    // number
    EXPECT_EQ(ReadU32LE(fall + 8), 300u);     // the lake's height
    // Points start at byte 12 and take 8 each, so the third is at 12 + 2 * 8 = 28. The project
    // section would write spare points as held; the file writes zeros.
    EXPECT_EQ(ReadU32LE(fall + 28), 0u);      // points past the count stay zero
    EXPECT_EQ(ReadU16LE(&image[56 + 4]), 7u); // the spring's flags AND 7

    // One fall with a mist depth of its own makes every record 132 bytes.
    CWaterfallList list = SmallList();
    // All records share one size, so a single fall with its own depth widens the other one too.
    // Bytes 128 to 130 hold depth, height and rough-from, and the unchanged fall gets the plain
    // 100, 100 and 0 there.
    list.GetEntry(0)->mistDepth = 120;
    ASSERT_TRUE(list.BuildWaterfallFile(SmallLakes(), image, {}, 4096));
    ASSERT_EQ(image.size(), 2u * 132 + 56);
    EXPECT_EQ(ReadU16LE(&image[6]), 1u);
    EXPECT_EQ(ReadU16LE(&image[52]), 132u);
    EXPECT_EQ(image[56 + 128], 120);
    EXPECT_EQ(image[56 + 129], 100);
    EXPECT_EQ(image[56 + 132 + 128], 100);
    EXPECT_EQ(image[56 + 132 + 130], 0);

    // So does a rough-from speed or a mist height of its own; 0 and 100 do not.
    const struct
    {
        uint8_t depth, height, rough;
        uint16_t size;
    } cases[] = {
        {100, 100, 1, 132}, {100, 1, 0, 132}, {0, 0, 0, 128}, {0, 100, 0, 128}, {100, 100, 255, 132}};
    for (const auto& c : cases) {
        list = SmallList();
        list.GetEntry(1)->mistDepth = c.depth;
        list.GetEntry(1)->mistHeight = c.height;
        list.GetEntry(1)->roughFrom = c.rough;
        ASSERT_TRUE(list.BuildWaterfallFile(SmallLakes(), image, {}, 4096));
        EXPECT_EQ(ReadU16LE(&image[52]), c.size)
            << int(c.depth) << " " << int(c.height) << " " << int(c.rough);
    }
}

TEST(WaterfallListTest, FileNamesStopAtTheFirstZero)
{
    CWaterfallList list = SmallList();
    WaterfallName& sound = list.GetEntry(0)->sound;
    // The literal is 15 characters plus its closing zero, which makes exactly 16 bytes. The
    // letters after the inner zero must not reach the file, where the rest of the field is filled
    // with zeros.
    std::memcpy(sound.data(), "AB\0CDEFGHIJKLMN", 16);
    std::vector<uint8_t> image;
    ASSERT_TRUE(list.BuildWaterfallFile(SmallLakes(), image, {}, 4096));
    const uint8_t* field = &image[56 + 80];
    EXPECT_EQ(std::memcmp(field, "AB\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
}

TEST(WaterfallListTest, FileIsRefusedForEmptyListsAndFaultyFalls)
{
    // Filled beforehand, so the test shows that a refused build leaves the image empty and not
    // with old bytes.
    std::vector<uint8_t> image{1, 2, 3};
    std::string error;
    EXPECT_FALSE(CWaterfallList().BuildWaterfallFile(SmallLakes(), image, {}, 4096, &error));
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(error.empty());

    // A fall on lake 3 of a track with 2 lakes.
    const CLakeSet two = MakeLakes(256, {300, 310}, [](int x, int z) { return x < 10 && z < 10 ? 1 : 0; });
    CWaterfallList list = SmallList();
    list.GetEntry(1)->lake = 3;
    EXPECT_EQ(list.GetCrestHeight(1, two), 0);
    // An unknown lake is reported by Validate, and the builder refuses the whole file for it
    // instead of writing a fall at height 0.
    EXPECT_NE(list.Validate(1, two, {}, nullptr, 4096) & kWaterfallErrorLake, 0u);
    EXPECT_FALSE(list.BuildWaterfallFile(two, image, {}, 4096, &error));
    EXPECT_TRUE(image.empty());
    EXPECT_NE(error.find("2"), std::string::npos) << error;

    // A name the pod will not hold.
    list = SmallList();
    // The builder asks this function about a name and its kind, and the answer says whether the
    // name can be used. One refused kind is enough to refuse the file, while a function that
    // agrees to everything lets it through.
    auto noSounds = [](int kind, std::string_view) { return kind != 0; };
    EXPECT_FALSE(list.BuildWaterfallFile(SmallLakes(), image, noSounds, 4096));
    EXPECT_TRUE(list.BuildWaterfallFile(
        SmallLakes(), image, [](int, std::string_view) { return true; }, 4096));
}

TEST(WaterfallListTest, GoldenFilesReadBackAsTheirFalls)
{
    CWaterfallList list;
    std::string error;
    ASSERT_TRUE(list.ReadWaterfallFile(ReadDataFile("waterfalls-small.wfl"), &error)) << error;
    CWaterfallList expected = SmallList();
    // The file keeps three flag bits and the crest height the game uses.
    expected.GetEntry(0)->flags = 7;
    expected.GetEntry(1)->crestHeight = 300;
    EXPECT_TRUE(list == expected);

    CWaterfallList wrongWorld;
    // The file was made for 256 cells, so a list set to 512 has to refuse it.
    wrongWorld.SetWorldSize(512);
    EXPECT_FALSE(wrongWorld.ReadWaterfallFile(ReadDataFile("waterfalls-small.wfl"), &error));

    CWaterfallList mist;
    mist.SetWorldSize(512);
    ASSERT_TRUE(mist.ReadWaterfallFile(ReadDataFile("waterfalls-small-132.wfl"), &error)) << error;
    CWaterfallList expectedMist = MistList();
    // The height of 0 does not survive the trip through the file; it comes back as the default it
    // stands for.
    expectedMist.GetEntry(0)->mistHeight = 100;
    EXPECT_TRUE(mist == expectedMist);
    EXPECT_EQ(WaterfallNameText(mist.GetEntry(0)->sound), "ABCDEFGHIJKLMNO");
}

TEST(WaterfallListTest, FileReaderTakesWhatTheGameWouldSee)
{
    std::vector<uint8_t> image = ReadDataFile("waterfalls-small-132.wfl");
    // 56 bytes before the falls and one record of 132.
    ASSERT_EQ(image.size(), 188u);
    uint8_t* r = &image[56];
    r[0] = 77;                    // the number byte is not read
    WriteU16LE(r + 4, 0xFFF0);    // all 16 flag bits are taken
    WriteU16LE(r + 6, 0xFFFF);    // flow into the 32-bit field
    std::memset(r + 80, 'Z', 16); // no terminator: the 16th byte becomes one
    r[128] = 0;
    r[129] = 251;
    CWaterfallList list;
    list.SetWorldSize(512);
    ASSERT_TRUE(list.ReadWaterfallFile(image));
    const WaterfallEntry* e = list.GetEntry(0);
    // The writer keeps only three flag bits, but the reader takes all 16, so flags of another
    // writer arrive unchanged.
    EXPECT_EQ(e->flags, 0xFFF0);
    // The 16-bit value is widened without a sign; reading it as signed would give -1.
    EXPECT_EQ(e->flowSpeed, 65535);
    EXPECT_EQ(WaterfallNameText(e->sound), "ZZZZZZZZZZZZZZZ");
    EXPECT_EQ(e->mistDepth, 100);
    EXPECT_EQ(e->mistHeight, 250);
    EXPECT_EQ(e->roughFrom, 30);

    // Longer records of a later writer are read with their own stride.
    std::vector<uint8_t> longer = ReadDataFile("waterfalls-small.wfl");
    // The first 56 bytes are kept and each 128-byte record is followed by 12 zeros, which makes
    // records of 140 bytes.
    std::vector<uint8_t> wide(longer.begin(), longer.begin() + 56);
    for (int i = 0; i < 2; ++i) {
        wide.insert(wide.end(), longer.begin() + 56 + 128 * i, longer.begin() + 56 + 128 * (i + 1));
        wide.insert(wide.end(), 12, 0);
    }
    // The chunk length and the record size have to match the new records, 2 * 140 + 8 = 288 bytes.
    WriteU32LE(&wide[44], 2 * 140 + 8);
    WriteU16LE(&wide[52], 140);
    // Bytes 6 and 7 of the header still hold the 0 of a file with 128-byte records, so the record
    // size alone decides that the extra options are read.
    wide[56 + 128] = 90; // a mist depth where a 132-byte record keeps it
    CWaterfallList wideList;
    ASSERT_TRUE(wideList.ReadWaterfallFile(wide));
    EXPECT_EQ(wideList.GetEntry(0)->mistDepth, 90);
    // The second fall is correct only if the reader moves on by 140 bytes and not by 128 or 132.
    EXPECT_EQ(wideList.GetEntry(1)->points[1].z, 3200);
}

TEST(WaterfallListTest, DamagedFilesAreRefusedWithAText)
{
    const std::vector<uint8_t> good = ReadDataFile("waterfalls-small.wfl");
    ASSERT_EQ(good.size(), 312u);
    // Several values sit just past a limit. In 312 bytes, 18 directory entries would need 32 + 18
    // * 16 = 320, a chunk of 265 bytes at offset 48 would end at 313, and three records need 8 + 3
    // * 128 = 392 of the chunk's 264.
    const struct
    {
        const char* what;
        // The huge values test the arithmetic as well. An offset of 0xFFFFFFF0 plus the length 264
        // wraps in 32 bits to 248, which lies inside the file, so a check on a 32-bit sum would
        // accept it.
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }},
        {"version 0", [](auto& b) { WriteU16LE(&b[4], 0); }},
        {"version 3", [](auto& b) { WriteU16LE(&b[4], 3); }},
        {"version for 512", [](auto& b) { WriteU16LE(&b[4], 2); }},
        {"world width", [](auto& b) { WriteU16LE(&b[16], 512); }},
        {"world height", [](auto& b) { WriteU16LE(&b[18], 255); }},
        {"directory under 32", [](auto& b) { WriteU32LE(&b[8], 16); }},
        {"directory past the end", [](auto& b) { WriteU32LE(&b[8], 313); }},
        {"no chunks", [](auto& b) { WriteU32LE(&b[12], 0); }},
        {"too many chunks", [](auto& b) { WriteU32LE(&b[12], 18); }},
        {"no FALL", [](auto& b) { b[32] = 'G'; }},
        {"chunk offset past the end", [](auto& b) { WriteU32LE(&b[40], 0xFFFFFFF0u); }},
        {"chunk length past the end", [](auto& b) { WriteU32LE(&b[44], 265); }},
        {"chunk version", [](auto& b) { WriteU32LE(&b[36], 2); }},
        {"chunk under 8 bytes", [](auto& b) { WriteU32LE(&b[44], 7); }},
        {"65 falls", [](auto& b) { WriteU32LE(&b[48], 65); }},
        {"huge count", [](auto& b) { WriteU32LE(&b[48], 0xFFFFFFFFu); }},
        {"records of 127 bytes", [](auto& b) { WriteU16LE(&b[52], 127); }},
        {"records past the chunk", [](auto& b) { WriteU32LE(&b[48], 3); }},
        {"huge record size", [](auto& b) { WriteU16LE(&b[52], 0xFFFF); }},
        {"one crest point", [](auto& b) { b[56 + 128 + 2] = 1; }},
        {"nine crest points", [](auto& b) { b[56 + 2] = 9; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding the next.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        CWaterfallList list = SmallList();
        std::string error;
        EXPECT_FALSE(list.ReadWaterfallFile(bytes, &error)) << c.what;
        EXPECT_TRUE(list.IsEmpty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(WaterfallListTest, EveryTruncationAndCorruptionIsHandled)
{
    for (const char* name : {"waterfalls-small.wfl", "waterfalls-small-132.wfl"}) {
        const std::vector<uint8_t> good = ReadDataFile(name);
        // The two stored files differ in size, and the size tells which world each one was made
        // for.
        const int cells = good.size() == 312 ? 256 : 512;
        for (std::size_t n = 0; n < good.size(); ++n) {
            CWaterfallList list;
            // Without the matching world size the read would be refused for that reason alone, and
            // the cuts would prove nothing.
            list.SetWorldSize(cells);
            list.Add(WaterfallEntry{});
            std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(list.ReadWaterfallFile(cut)) << name << " cut at " << n;
            EXPECT_TRUE(list.IsEmpty());
        }
        // Every single byte set to each of a few telling values: a read either
        // succeeds or leaves the list empty, and never reads out of bounds.
        for (std::size_t i = 0; i < good.size(); ++i) {
            // The smallest values, the largest without the top bit, the top bit alone and all bits
            // set, so that counts, sizes and offsets are pushed to both ends.
            for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
                std::vector<uint8_t> bytes = good;
                bytes[i] = value;
                CWaterfallList list;
                list.SetWorldSize(cells);
                // Success is allowed, because a byte may be one the reader ignores or may become
                // another legal value. Then the number of falls still has to stay within 64.
                if (!list.ReadWaterfallFile(bytes))
                    EXPECT_TRUE(list.IsEmpty());
                else
                    EXPECT_LE(list.GetCount(), 64);
            }
        }
    }
}

} // namespace
