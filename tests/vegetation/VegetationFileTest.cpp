/*
 * Checks how CVegetation writes its planting rules, species, trees and grass clumps as an MVEG
 * image and reads them back. Images come from two sources: Build runs the real writer, while Image
 * and the chunk helpers lay out bytes by hand, so that the reader also meets layouts the writer
 * would not produce. A reference file on disk, matched by FillSmall in memory, ties both
 * directions to fixed bytes. The reader has three outcomes: an editable model, a read-only one
 * that keeps the raw image and writes it back unchanged, or a refusal that leaves the model's
 * planting as it was. Masks and the world size are not taken from the image, so a test sets them
 * before it reads.
 */
#include "platform/NumberText.h"
#include "vegetation/Vegetation.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed build date keeps the INFO chunk, and with it the whole image, the same on each run.
const VegetationDate kDate{2024, 3, 9};

// Reads little-endian, low byte first. The checked at() throws when an offset taken from an image
// points past its end, which fails the test instead of reading foreign memory.
uint16_t U16(const Bytes& b, std::size_t at)
{
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t U32(const Bytes& b, std::size_t at)
{
    return uint32_t(U16(b, at)) | (uint32_t(U16(b, at + 2)) << 16);
}

// Writes just the low 16 bits of v and drops the rest; Put32 relies on this order, low half first,
// to give a little-endian 32-bit value.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Overwrites four bytes in place and does not grow the image, so chunk offsets stay valid.
// Poke32(image, 8, 16) leaves 10 00 00 00 in hex at offset 8, where the header holds the
// directory's offset.
void Poke32(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

// Copies the characters without a terminating zero, but keeps zeros that are part of the view.
Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The four bytes from at on must lie inside b, since nothing here checks it.
std::string Tag(const Bytes& b, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// An MVEG image assembled by hand: header words as given, chunks laid out
// right after the directory.
struct Chunk
{
    // Must be exactly four characters, because Image copies it into a directory entry of fixed
    // size.
    std::string tag;
    Bytes bytes;
    uint32_t version = 1;
};

// Builds a 32-byte header, then one 16-byte directory entry per chunk (tag, version, offset,
// length), then the chunk bytes. The version and the word at offset 16 are parameters so that a
// test can ask for a layout the reader does not know.
Bytes Image(const std::vector<Chunk>& chunks, uint16_t version = 1, uint16_t word16 = 256)
{
    Bytes b = Text("MVEG");
    Put16(b, version);
    Put16(b, 0);
    Put32(b, 32);
    Put32(b, static_cast<uint32_t>(chunks.size()));
    Put16(b, word16);
    Put16(b, 256);
    b.resize(32, 0);
    // The first chunk follows the directory at once: with two chunks it starts at 32 + 2 * 16 =
    // 64. Each later offset adds the length of the chunk before it, without padding.
    uint32_t offset = 32 + 16 * static_cast<uint32_t>(chunks.size());
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.tag.begin(), c.tag.end());
        Put32(b, c.version);
        Put32(b, offset);
        Put32(b, static_cast<uint32_t>(c.bytes.size()));
        offset += static_cast<uint32_t>(c.bytes.size());
    }
    for (const Chunk& c : chunks)
        b.insert(b.end(), c.bytes.begin(), c.bytes.end());
    return b;
}

// A list header of 8 bytes (count, record size 192, zero) and then the records. In a record the
// name starts at 0, the far model's name at 64 and the kind is the byte at 128; what is not set
// stays zero.
Bytes SpeciesChunk(const std::vector<std::pair<std::string, uint8_t>>& kinds)
{
    Bytes b;
    Put32(b, static_cast<uint32_t>(kinds.size()));
    Put16(b, 192);
    Put16(b, 0);
    for (const auto& [name, kind] : kinds) {
        Bytes record(192, 0);
        // At most 64 bytes are copied, so a name of 64 characters fills its field and leaves no
        // terminating zero, a case the reader has to handle.
        std::memcpy(record.data(), name.data(), std::min<std::size_t>(name.size(), 64));
        record[128] = kind;
        b.insert(b.end(), record.begin(), record.end());
    }
    return b;
}

struct TreeRecord
{
    int32_t x, y, z;
    uint16_t species, rotation, scale;
    uint8_t detail;
};

// Writes an 8-byte list header and records of 20 bytes: three 32-bit coordinates, three 16-bit
// fields and two single bytes, which puts the scale at offset 16 of a record and the detail at 19.
// Values are not checked, so a test can plant a tree that the reader must refuse.
Bytes TreeChunk(const std::vector<TreeRecord>& trees)
{
    Bytes b;
    Put32(b, static_cast<uint32_t>(trees.size()));
    Put16(b, 20);
    Put16(b, 0);
    for (const TreeRecord& t : trees) {
        // The cast keeps the bit pattern, so x = -1 is stored as FF FF FF FF and has to be read
        // back as a signed number.
        Put32(b, static_cast<uint32_t>(t.x));
        Put32(b, static_cast<uint32_t>(t.y));
        Put32(b, static_cast<uint32_t>(t.z));
        Put16(b, t.species);
        Put16(b, t.rotation);
        Put16(b, t.scale);
        b.push_back(128);
        b.push_back(t.detail);
    }
    return b;
}

struct RunRecord
{
    // A run gives its tile to the clumps from first up to, but not including, first + count.
    uint16_t tileX, tileZ;
    uint32_t first, count;
};

// Clumps of species `species`, their y numbering them.
Bytes GrassChunk(const std::vector<RunRecord>& runs, uint32_t clumpCount, uint16_t species = 1)
{
    // Lays out a 12-byte header, 12 bytes per run and 12 bytes per clump. The clump count is
    // separate from the runs, so that runs can reach past the clumps, overlap or leave some out.
    Bytes b;
    Put32(b, clumpCount);
    Put16(b, 12);
    Put16(b, 0);
    Put32(b, static_cast<uint32_t>(runs.size()));
    for (const RunRecord& r : runs) {
        Put16(b, r.tileX);
        Put16(b, r.tileZ);
        Put32(b, r.first);
        Put32(b, r.count);
    }
    // A clump record holds no tile; the reader must take it from the run that covers the clump's
    // index. Since y is that index, a test can tell which clump it got.
    for (uint32_t i = 0; i < clumpCount; ++i) {
        Put16(b, species);
        b.push_back(1);
        b.push_back(2);
        Put32(b, i);
        b.push_back(3);
        b.push_back(4);
        b.push_back(128);
        b.push_back(0);
    }
    return b;
}

// The seed of 9 shows that the RULE chunk was read, because the tests that check it look for
// exactly this value.
const Bytes kRules = Text("seed=9\r\nv.count=1\r\n");

// The vegetation that tests/data/vegetation-small.veg holds.
void FillSmall(CVegetation& v)
{
    v.SetMask(kTreeLayer, platform::MakeBlob(Text("tree mask")), "png");
    v.SetMask(kGrassLayer, platform::MakeBlob(Text("grass mask")), "");
    v.seed = 1234;
    // Set by hand and not computed from the mask bytes above. The grass mask has a CRC of 0 and is
    // still expected to be reported as named after reading, so a zero CRC does not mean that there
    // is no mask.
    v.maskCrc = {0x1A2B3C4D, 0};
    v.objectMarginFt = 8.5f;

    VegetationClass pines;
    pines.rgb = {0, 128, 0};
    pines.name = "Pines";
    VegetationEntry pine;
    ResetEntry(pine, kTreeLayer);
    pine.model = "PINE1.BIN";
    pine.weight = 3;
    pine.trunkDiameterFt = 1.5f;
    pine.trunkHeightFt = 12;
    pine.sinkFt = 0.5f;
    pine.maxSlopeDeg = 35;
    pine.farModel = "PINE1FAR.BIN";
    VegetationEntry bush;
    ResetEntry(bush, kTreeLayer);
    bush.model = "BUSH.BIN";
    bush.scaleMin = 0.5f;
    bush.scaleMax = 0.75f;
    bush.randomRotation = false;
    bush.collide = kCollideModel;
    bush.detail = 1;
    bush.castShadow = false;
    bush.facing = true;
    bush.crossFade = false;
    pines.entries = {pine, bush};
    VegetationClass oaks;
    oaks.rgb = {200, 100, 50};
    oaks.name = "Oaks";
    oaks.spacingFt = 24.5f;
    oaks.density = 40;
    v.classes[kTreeLayer] = {pines, oaks};

    VegetationClass meadow;
    meadow.rgb = {255, 255, 0};
    meadow.name = "Meadow";
    VegetationEntry grass;
    ResetEntry(grass, kGrassLayer);
    grass.model = "GRASS1.BIN";
    grass.weight = 2;
    grass.scaleMin = 1;
    grass.scaleMax = 1.5f;
    grass.detail = 2;
    meadow.entries = {grass};
    v.classes[kGrassLayer] = {meadow};

    v.species = {
        {"PINE1.BIN", "PINE1FAR.BIN", 0, 1, kSpeciesCastShadow | kSpeciesCrossFade, 96, 192},
        {"BUSH.BIN", "", 0, 2, kSpeciesFacing, 0, 0},
        {"GRASS1.BIN", "", 1, 0, kSpeciesCrossFade, 0, 0},
    };
    // Deliberately out of file order, and the second tree has a scale of 100, below the smallest
    // the file holds. The read-back test lists what the writer makes of them.
    v.trees = {
        {3 * 8192 + 100, 512, 8192 + 5, 0, 1000, 4096, 0},
        {10, -256, 10, 1, 0, 100, 1},
        {2 * 8192, 0, 8192 + 8000, 0, 65535, 5000, 2},
        {3 * 8192 + 9, 7, 8192 + 1, 0, 5, 8192, 0},
    };
    // Clumps must already be grouped by tile, with tileZ ahead of tileX in the order: (1, 2) may
    // follow (4, 0) because its z is larger. Unlike trees, they are not sorted by the writer, and
    // a wrong order makes the build fail.
    v.clumps = {
        {4, 0, 2, 10, 20, 1000, 7, 64},
        {4, 0, 2, 255, 0, -5, 255, 0},
        {1, 2, 2, 1, 2, 3, 4, 5},
    };
}

Bytes ReadGolden()
{
    // Binary mode keeps the bytes from being translated as text on Windows. If the file is
    // missing, the result is empty and the caller runs on to its own checks, because a fatal
    // assertion cannot be used in a function that returns a value.
    std::ifstream in(ORMEL_TEST_DATA "/vegetation-small.veg", std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing test data file vegetation-small.veg";
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Build(const CVegetation& v, std::string_view world = "Dunes")
{
    // The leftover byte shows that the writer replaces the buffer's contents: had it appended,
    // each offset in the image would be one too high.
    Bytes image = {0xEE};
    EXPECT_TRUE(v.BuildVegetationFile(image, world, kDate));
    return image;
}

} // namespace

TEST(VegetationFileTest, WriterMatchesTheGoldenFileByteForByte)
{
    CVegetation v;
    FillSmall(v);
    const Bytes golden = ReadGolden();
    // Checked first, so that a missing or cut file is reported as a wrong size and not as a long
    // byte difference.
    ASSERT_EQ(golden.size(), 1510u);
    EXPECT_EQ(Build(v), golden);
}

TEST(VegetationFileTest, GoldenFileReadsBackWithTreesInFileOrder)
{
    CVegetation expected;
    FillSmall(expected);
    CVegetation v;
    const platform::Blob treeMask = platform::MakeBlob(Text("kept"));
    // The model starts with a mask and a seed of its own to show which of them reading replaces:
    // the seed goes, the mask stays.
    v.SetMask(kTreeLayer, treeMask, "tga");
    v.seed = 555;
    ASSERT_TRUE(v.ReadVegetationFile(ReadGolden()));
    EXPECT_EQ(v.GetErrorText(), "");
    EXPECT_FALSE(v.IsReadOnly());
    EXPECT_TRUE(platform::SameBlob(v.GetMask(kTreeLayer), treeMask)); // masks are not in the file
    EXPECT_EQ(v.GetMaskTag(kTreeLayer), ".TGA");
    EXPECT_EQ(v.seed, 1234u);
    EXPECT_EQ(v.maskCrc, expected.maskCrc);
    EXPECT_EQ(v.maskNamed, (std::array<bool, 2>{true, true}));
    EXPECT_TRUE(v.masksChanged); // the kept mask is not the one the rules record
    EXPECT_FLOAT_EQ(v.objectMarginFt, 8.5f);
    EXPECT_EQ(v.classes, expected.classes);
    EXPECT_EQ(v.species, expected.species);
    // The order the writer gave them: by tile, here (0, 0), (2, 1) and then (3, 1). The two trees
    // of tile (3, 1) keep the order they were given in, although the later one has the smaller x
    // and z. The scale of 100 comes back as 256.
    const std::vector<PlantedTree> trees = {
        {10, -256, 10, 1, 0, 256, 1},
        {2 * 8192, 0, 8192 + 8000, 0, 65535, 5000, 2},
        {3 * 8192 + 100, 512, 8192 + 5, 0, 1000, 4096, 0},
        {3 * 8192 + 9, 7, 8192 + 1, 0, 5, 8192, 0},
    };
    EXPECT_EQ(v.trees, trees);
    EXPECT_EQ(v.clumps, expected.clumps);
}

// With one default class and no plants, the SPEC, TREE and GRAS chunks are left out, not written
// empty. Two directory entries remain, which is why RULE starts at 32 + 2 * 16 = 64.
TEST(VegetationFileTest, RulesOnlyWriteRuleAndInfoWithRuleAt64)
{
    CVegetation v;
    v.classes[kTreeLayer].resize(1);
    const Bytes image = Build(v, "W");
    ASSERT_GE(image.size(), 64u);
    EXPECT_EQ(Tag(image, 0), "MVEG");
    EXPECT_EQ(U16(image, 4), 1);
    EXPECT_EQ(U16(image, 6), 0);
    EXPECT_EQ(U32(image, 8), 32u);
    EXPECT_EQ(U32(image, 12), 2u);
    EXPECT_EQ(U16(image, 16), 256);
    EXPECT_EQ(U16(image, 18), 256);
    EXPECT_EQ(Bytes(image.begin() + 20, image.begin() + 32), Bytes(12, 0));
    EXPECT_EQ(Tag(image, 32), "RULE");
    EXPECT_EQ(U32(image, 36), 1u);
    EXPECT_EQ(U32(image, 40), 64u);
    const uint32_t ruleLength = U32(image, 44);
    EXPECT_EQ(Tag(image, 48), "INFO");
    EXPECT_EQ(U32(image, 52), 1u);
    // INFO must start right where RULE ends and, by its length checked below, run to the last byte
    // of the image.
    EXPECT_EQ(U32(image, 56), 64u + ruleLength);
    const std::string rules(image.begin() + 64, image.begin() + 64 + ruleLength);
    EXPECT_EQ(rules.substr(0, 8), "seed=1\r\n");
    EXPECT_EQ(rules.back(), '\n'); // no terminating zero
    const std::string info(image.begin() + 64 + ruleLength, image.end());
    EXPECT_EQ(info, "tool=Ormel\r\ntoolVersion=1.8.4\r\nbuilt=2024-03-09\r\ntrees=0\r\nclumps=0\r\n");
    EXPECT_EQ(U32(image, 60), info.size());
}

TEST(VegetationFileTest, GrassSpeciesAreWrittenWithoutCollisionAndSmallScalesAs256)
{
    CVegetation v;
    // Both species ask for collision 2 in memory, and the tree's scale is 0, so the writer has
    // something to correct in the grass species and in the tree.
    v.species = {{"T", "", 0, 2, 0, 0, 0}, {"G", "", 1, 2, 0, 0, 0}};
    v.trees = {{0, 0, 0, 0, 0, 0, 0}};
    v.clumps = {{0, 0, 1, 0, 0, 0, 0, 0}};
    const Bytes image = Build(v);
    ASSERT_EQ(Tag(image, 32), "SPEC");
    const std::size_t speciesChunk = U32(image, 40);
    EXPECT_EQ(U32(image, speciesChunk), 2u);
    EXPECT_EQ(U16(image, speciesChunk + 4), 192);
    EXPECT_EQ(image[speciesChunk + 8 + 129], 2);       // tree: as stored
    // The collision is byte 129 of a record, so the second species has it at 8 + 192 + 129 = 329
    // from the start of the chunk.
    EXPECT_EQ(image[speciesChunk + 8 + 192 + 129], 0); // grass: none
    ASSERT_EQ(Tag(image, 48), "TREE");
    const std::size_t tree = U32(image, 56);
    // Skips the 8-byte list header and then 16 bytes of the first record to reach its scale.
    EXPECT_EQ(U16(image, tree + 8 + 16), 256);
}

TEST(VegetationFileTest, InvalidPlantedSetsDoNotBuild)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each gets a
        // model whose species 0 is a tree and species 1 a grass, so its change is the one reason
        // for the build to fail.
        void (*change)(CVegetation&);
    };
    const Case cases[] = {
        {"clumps of tile (5,0) before (4,0)",
         [](CVegetation& v) {
             v.clumps = {{5, 0, 1, 0, 0, 0, 0, 0}, {4, 0, 1, 0, 0, 0, 0, 0}};
         }},
        {"a tile coming back after another",
         [](CVegetation& v) {
             v.clumps = {{4, 0, 1, 0, 0, 0, 0, 0}, {5, 0, 1, 0, 0, 0, 0, 0}, {4, 0, 1, 0, 0, 0, 0, 0}};
         }},
        {"1025 clumps in one tile",
         [](CVegetation& v) {
             v.clumps.assign(1025, GrassClump{3, 3, 1});
         }},
        {"a clump of a tree species",
         [](CVegetation& v) {
             v.clumps = {{0, 0, 0, 0, 0, 0, 0, 0}};
         }},
        {"a clump of no species",
         [](CVegetation& v) {
             v.clumps = {{0, 0, 2, 0, 0, 0, 0, 0}};
         }},
        {"a clump off the world",
         [](CVegetation& v) {
             v.clumps = {{256, 0, 1, 0, 0, 0, 0, 0}};
         }},
        {"a tree of a grass species",
         [](CVegetation& v) {
             v.trees = {{0, 0, 0, 1, 0, 4096, 0}};
         }},
        {"a tree of no species",
         [](CVegetation& v) {
             v.trees = {{0, 0, 0, 7, 0, 4096, 0}};
         }},
        {"a tree at x = -1",
         [](CVegetation& v) {
             v.trees = {{-1, 0, 0, 0, 0, 4096, 0}};
         }},
        {"a tree at z = 256 cells",
         [](CVegetation& v) {
             v.trees = {{0, 0, 256 * 8192, 0, 0, 4096, 0}};
         }},
        {"65 species", [](CVegetation& v) { v.species.resize(65); }},
    };
    for (const Case& c : cases) {
        CVegetation v;
        v.species = {{"T", "", 0, 0, 0, 0, 0}, {"G", "", 1, 0, 0, 0, 0}};
        c.change(v);
        // Filled beforehand to show that a failed build empties the buffer, so that a caller
        // cannot go on to save old bytes.
        Bytes image = {1, 2, 3};
        EXPECT_FALSE(v.BuildVegetationFile(image, "W", kDate)) << c.what;
        EXPECT_TRUE(image.empty()) << c.what;
    }

    // The limits themselves build.
    CVegetation v;
    v.species = {{"T", "", 0, 0, 0, 0, 0}, {"G", "", 1, 0, 0, 0, 0}};
    // The largest values that pass: 1024 clumps in tile (255, 255) and a tree at 256 * 8192 - 1 =
    // 2097151, one below the edge of a world of 256 cells.
    v.clumps.assign(1024, GrassClump{255, 255, 1});
    v.trees = {{256 * 8192 - 1, 0, 256 * 8192 - 1, 0, 0, 4096, 0}};
    EXPECT_FALSE(Build(v).empty());
    // Enlarging moves the limit for trees to 512 * 8192 - 1 = 4194303; the same x would be off the
    // world before this call.
    ASSERT_TRUE(v.EnlargeTo512(512));
    v.trees[0].x = 512 * 8192 - 1;
    EXPECT_FALSE(Build(v).empty());
}

// A layout that is not understood still counts as a successful read. That way the bytes survive a
// load and save, where a refusal would lose them.
TEST(VegetationFileTest, UnknownLayoutsAreKeptRawAndWrittenBackByteForByte)
{
    const Chunk tree{"TREE", TreeChunk({})};
    const Chunk rule{"RULE", kRules};
    struct Case
    {
        const char* what;
        Bytes image;
    };
    Bytes badDirectory = Image({rule});
    // Offset 8 holds where the directory starts. A value of 16 would put it inside the 32-byte
    // header, and the next case puts it one byte past the image's end.
    Poke32(badDirectory, 8, 16);
    Bytes directoryPastEnd = Image({rule});
    Poke32(directoryPastEnd, 8, static_cast<uint32_t>(directoryPastEnd.size() + 1));
    const Case cases[] = {
        {"version 2", Image({tree, rule}, 2)},
        {"255 at offset 16", Image({tree, rule}, 1, 255)},
        {"directory at 16", badDirectory},
        {"directory past the end", directoryPastEnd},
        {"no known chunk", Image({{"SPEC", SpeciesChunk({{"A", 0}})}, {"WHAT", Text("x")}})},
        {"no chunks", Image({})},
    };
    for (const Case& c : cases) {
        CVegetation v;
        // Planting from before the read, which must be cleared so that it is not shown as part of
        // the raw image.
        v.classes[kTreeLayer].resize(2);
        v.trees.push_back({});
        v.masksChanged = true;
        ASSERT_TRUE(v.ReadVegetationFile(c.image)) << c.what;
        EXPECT_TRUE(v.IsReadOnly()) << c.what;
        EXPECT_TRUE(v.classes[kTreeLayer].empty()) << c.what;
        EXPECT_TRUE(v.trees.empty()) << c.what;
        EXPECT_FALSE(v.masksChanged) << c.what;
        EXPECT_EQ(v.GetErrorText(), "") << c.what;
        EXPECT_FALSE(v.GetReadNote().empty()) << c.what;
        EXPECT_FALSE(v.IsEmpty()) << c.what;
        Bytes out;
        // The world name and date differ on purpose. A kept image ignores both, since writing them
        // in would change its bytes.
        ASSERT_TRUE(v.BuildVegetationFile(out, "Other", {1999, 1, 1})) << c.what;
        EXPECT_EQ(out, c.image) << c.what;
    }
}

// Version 0 is handled like version 1, while version 2 in the test above is kept raw.
TEST(VegetationFileTest, VersionZeroIsRead)
{
    CVegetation v;
    ASSERT_TRUE(v.ReadVegetationFile(Image({{"RULE", kRules}}, 0)));
    EXPECT_FALSE(v.IsReadOnly());
    EXPECT_EQ(v.seed, 9u);
}

// Without rules there is nothing to edit or plant again from, but the plants can still be shown.
// The model therefore holds both the decoded plants and the raw image, and saving uses the raw
// image.
TEST(VegetationFileTest, PlantsWithoutRulesAreShownReadOnlyAndWrittenBackUnchanged)
{
    const Bytes image = Image({{"SPEC", SpeciesChunk({{"T", 0}, {"G", 1}})},
                               {"TREE", TreeChunk({{8, 9, 10, 0, 1, 300, 1}})},
                               {"GRAS", GrassChunk({{2, 3, 0, 2}}, 2)}});
    CVegetation v;
    v.classes[kGrassLayer].resize(1);
    ASSERT_TRUE(v.ReadVegetationFile(image));
    EXPECT_TRUE(v.IsReadOnly());
    EXPECT_EQ(v.species.size(), 2u);
    EXPECT_EQ(v.trees, (std::vector<PlantedTree>{{8, 9, 10, 0, 1, 300, 1}}));
    ASSERT_EQ(v.clumps.size(), 2u);
    // The tile (2, 3) comes from the run, and the y of 1 is the clump's index in the chunk.
    EXPECT_EQ(v.clumps[1], (GrassClump{2, 3, 1, 1, 2, 1, 3, 4}));
    EXPECT_TRUE(v.classes[kGrassLayer].empty());
    Bytes out;
    ASSERT_TRUE(v.BuildVegetationFile(out, "W", kDate));
    EXPECT_EQ(out, image);

    // Reading an editable image leaves read-only mode.
    ASSERT_TRUE(v.ReadVegetationFile(Image({{"RULE", kRules}})));
    EXPECT_FALSE(v.IsReadOnly());
    EXPECT_TRUE(v.GetRawImage().empty());
    EXPECT_TRUE(v.trees.empty());
}

TEST(VegetationFileTest, NotAnImageChangesNothing)
{
    const Bytes full = Image({{"RULE", kRules}});
    // Nothing at all, one byte less than the 32-byte header, and a header of sufficient length
    // with a wrong tag. Unlike an unknown layout, these return false and leave the planting alone.
    const Bytes cases[] = {{}, Bytes(full.begin(), full.begin() + 31), Text("MVEX" + std::string(40, '\0'))};
    for (const Bytes& image : cases) {
        CVegetation v;
        v.seed = 42;
        v.trees.push_back({});
        v.SetErrorText("old");
        EXPECT_FALSE(v.ReadVegetationFile(image)) << image.size();
        EXPECT_EQ(v.seed, 42u);
        EXPECT_EQ(v.trees.size(), 1u);
        EXPECT_EQ(v.GetErrorText(), ""); // a bad image alone never fails a load
        EXPECT_FALSE(v.GetReadNote().empty());
    }
}

// A bad record costs just itself, and those after it are still read. The reader is stricter than
// the writer on scale: 255 is skipped here, while the writer raises small scales to 256. Detail is
// treated more mildly and is lowered from 9 to 2.
TEST(VegetationFileTest, DamagedTreeRecordsAreSkippedOneByOne)
{
    const Bytes image = Image({
        {"SPEC", SpeciesChunk({{"T", 0}, {"G", 1}, {"X", 7}})},
        {"TREE", TreeChunk({
                     {1, 0, 1, 0, 0, 256, 0},               // kept
                     {2, 0, 2, 0, 0, 255, 0},               // scale below 256
                     {3, 0, 3, 1, 0, 4096, 0},              // grass species
                     {4, 0, 4, 2, 0, 4096, 0},              // unknown kind
                     {5, 0, 5, 3, 0, 4096, 0},              // no such species
                     {-1, 0, 6, 0, 0, 4096, 0},             // off the world
                     {7, 0, 256 * 8192, 0, 0, 4096, 0},     // off a 256 world
                     {256 * 8192 - 1, 0, 8, 0, 0, 4096, 9}, // kept, detail held to 2
                 })},
        {"RULE", kRules},
    });
    CVegetation v;
    ASSERT_TRUE(v.ReadVegetationFile(image));
    ASSERT_EQ(v.trees.size(), 2u);
    EXPECT_EQ(v.trees[0].x, 1);
    EXPECT_EQ(v.trees[1].x, 256 * 8192 - 1);
    EXPECT_EQ(v.trees[1].detail, 2);
    EXPECT_NE(v.GetReadNote().find("6 trees"), std::string::npos) << v.GetReadNote();

    // A 512 world keeps the tree that lies beyond 256 cells.
    CVegetation big;
    // The size has to be set before reading, because the records are checked against the world as
    // it is at that moment. The tree at z = 256 * 8192 is then inside, which leaves five skipped
    // instead of six.
    ASSERT_TRUE(big.SetWorldSize(512));
    ASSERT_TRUE(big.ReadVegetationFile(image));
    EXPECT_EQ(big.trees.size(), 3u);
}

// Runs are judged in file order against the last accepted one: tiles must increase by z and then
// x, and clump ranges may not overlap. A rejected run does not count as the last one, so in the
// case of a run past the clumps the next run may start at clump 0 again.
TEST(VegetationFileTest, GrassRunsAreCheckedAgainstTheWorldAndEachOther)
{
    const Bytes species = SpeciesChunk({{"T", 0}, {"G", 1}});
    struct Case
    {
        const char* what;
        std::vector<RunRecord> runs;
        uint32_t clumps;
        std::vector<std::pair<uint16_t, uint16_t>> tiles; // of the clumps kept
        // What the note counts as skipped: runs, then clumps; a skipped run
        // loses the clumps no accepted run holds.
        uint32_t skippedRuns;
        uint32_t skippedClumps;
    };
    // Three rows need a closer look. In the overlap, clump 1 already belongs to the first run, so
    // no clump is lost with the second. For the run reaching 2^32, first + count would wrap to 1
    // in 32 bits and look valid. The empty run is accepted and takes tile (0, 0), so the run after
    // it is a repeat and loses its clump.
    const Case cases[] = {
        {"two runs", {{4, 0, 0, 1}, {1, 2, 1, 2}}, 3, {{4, 0}, {1, 2}, {1, 2}}, 0, 0},
        {"two runs for the same tile", {{4, 0, 0, 1}, {4, 0, 1, 1}}, 2, {{4, 0}}, 1, 1},
        {"a tile key going back", {{4, 1, 0, 1}, {9, 0, 1, 1}}, 2, {{4, 1}}, 1, 1},
        {"runs overlapping", {{1, 0, 0, 2}, {2, 0, 1, 1}}, 2, {{1, 0}, {1, 0}}, 1, 0},
        {"a tile off the world", {{256, 0, 0, 1}, {0, 1, 1, 1}}, 2, {{0, 1}}, 1, 1},
        {"a run past the clumps", {{0, 0, 0, 3}, {1, 0, 0, 2}}, 2, {{1, 0}, {1, 0}}, 1, 0},
        {"a run of 1025", {{0, 0, 0, 1025}, {1, 0, 1025, 1}}, 1026, {{1, 0}}, 1, 1025},
        {"a run reaching 2^32", {{0, 0, 0xFFFFFFFF, 2}, {1, 0, 0, 1}}, 1, {{1, 0}}, 1, 0},
        {"an empty run", {{0, 0, 0, 0}, {0, 0, 0, 1}}, 1, {}, 1, 1},
        {"a clump in no run", {{0, 0, 1, 1}}, 2, {{0, 0}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVegetation v;
        ASSERT_TRUE(v.ReadVegetationFile(
            Image({{"SPEC", species}, {"GRAS", GrassChunk(c.runs, c.clumps)}, {"RULE", kRules}})));
        std::vector<std::pair<uint16_t, uint16_t>> tiles;
        for (const GrassClump& clump : v.clumps)
            tiles.emplace_back(clump.tileX, clump.tileZ);
        EXPECT_EQ(tiles, c.tiles);
        // Builds the number as the note does, through FormatCount, and picks the singular for
        // exactly one.
        const auto counted = [](uint32_t n, const char* one, const char* many) {
            return platform::FormatCount(n) + " " + (n == 1 ? one : many);
        };
        EXPECT_EQ(v.GetReadNote(), c.skippedRuns + c.skippedClumps == 0
                                       ? ""
                                       : "Records that could not be used were skipped: 0 trees, " +
                                             counted(c.skippedRuns, "grass run", "grass runs") + ", " +
                                             counted(c.skippedClumps, "grass clump", "grass clumps") + ".");
    }

    // Clumps of a tree species are skipped inside an accepted run.
    CVegetation v;
    // The last argument makes both clumps use species 0, which is a tree. The run passes its own
    // checks, but each clump's species is checked as well.
    ASSERT_TRUE(v.ReadVegetationFile(
        Image({{"SPEC", species}, {"GRAS", GrassChunk({{0, 0, 0, 2}}, 2, 0)}, {"RULE", kRules}})));
    EXPECT_TRUE(v.clumps.empty());
}

// Damaged rules are told of briefly whatever their number: the first few
// named, the rest counted.
TEST(VegetationFileTest, TheRulesNoteNamesTheFirstAndCountsTheRest)
{
    // Exactly 15 fields, two of them empty near the end. Adding ",x" makes 16, so these lines
    // differ from a good one in nothing but their number of fields.
    const std::string entry = "A.BIN,1,1,1,rot,none,0,0,0,1,shadow,0,,,crossfade";
    std::string text;
    // Five entry lines with a field too many.
    for (int i = 0; i < 5; ++i)
        text += "v.0.entry." + std::to_string(i) + "=" + entry + ",x\r\n";
    // Three words the writer never writes, two of them in one line.
    text += "g.1.entry.0=A.BIN,1,1,1,norot,mode,0,0,0,1,shadov,0,,,crossfade\r\n";
    // Only "mode" is spelled out in the note; "shadov" above and "crosfade" here make up its "2
    // more".
    text += "g.1.entry.1=A.BIN,1,1,1,rot,none,0,0,0,1,shadow,0,,,crosfade\r\n";
    // Three keys given again.
    text += "seed=1\r\nSeed=2\r\nv.0.name=A\r\nv.00.name=B\r\nv.0.name=C\r\n";
    // Keys match regardless of case, and numbers in them by value, so Seed repeats seed and
    // v.00.name repeats v.0.name. With the third v.0.name that makes three repeats.
    CVegetation v;
    ASSERT_TRUE(v.ReadVegetationFile(Image({{"RULE", Text(text)}})));
    EXPECT_EQ(
        v.GetReadNote(),
        "The planting entry lines v.0.entry.0, v.0.entry.1, v.0.entry.2 and 2 more do not have the 15 "
        "fields an entry line is written with, so their far card or other fields may be lost. The planting "
        "entry line g.1.entry.0 holds a word the editor never writes in its collision field (\"none\", "
        "\"trunk\" or \"model\"), so it was read as \"none\"; 2 more word fields of the planting entries "
        "hold such a word. 3 later lines of the planting rules give a key again, the first of them seed, "
        "and replaced the earlier ones; planting entries, far cards, class settings or a mask may be "
        "missing.");
    // The last line for a key wins, so the seed is 2 and the name is neither A nor B.
    EXPECT_EQ(v.seed, 2u);
    EXPECT_EQ(v.classes[kTreeLayer][0].name, "C");
}

// The first TREE entry has version 2 and is not read. The sound one behind it must not step in, or
// the outcome would depend on which entry happened to be usable.
TEST(VegetationFileTest, OnlyTheFirstDirectoryEntryOfATagCounts)
{
    const Bytes species = SpeciesChunk({{"T", 0}});
    const Bytes trees = TreeChunk({{1, 2, 3, 0, 0, 4096, 0}});
    CVegetation v;
    ASSERT_TRUE(v.ReadVegetationFile(
        Image({{"SPEC", species}, {"TREE", trees, 2}, {"TREE", trees}, {"RULE", kRules}})));
    EXPECT_TRUE(v.trees.empty());
    EXPECT_EQ(v.seed, 9u);

    // A first entry that leaves the image counts as absent too.
    Bytes image = Image({{"SPEC", species}, {"TREE", trees}, {"TREE", trees}, {"RULE", kRules}});
    // Entry 1 of the directory starts at 32 + 16 = 48 and has its length 12 bytes further on, at
    // 60. The huge length makes the first TREE chunk leave the image.
    Poke32(image, 32 + 16 + 12, 0x7FFFFFFF);
    ASSERT_TRUE(v.ReadVegetationFile(image));
    EXPECT_TRUE(v.trees.empty());
}

// A directory entry whose chunk lies outside the image drops that chunk, and
// the note says so (the golden file with one entry damaged, from tests/data).
TEST(VegetationFileTest, AChunkOutsideTheImageIsNamedInTheNote)
{
    struct Case
    {
        const char* file;
        std::size_t trees;
        std::size_t clumps;
        const char* note;
    };
    // The undamaged file comes first as a control with an empty note. In the other two, losing one
    // chunk leaves the rest readable, and the model stays editable because its rules are intact.
    const Case cases[] = {
        {"vegetation-small.veg", 4, 3, ""},
        {"vegetation-trees-outside.veg", 0, 3,
         "The planted trees lie outside the vegetation file and were not read."},
        {"vegetation-grass-outside.veg", 4, 0,
         "The planted grass lies outside the vegetation file and was not read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + c.file, std::ios::binary);
        ASSERT_TRUE(in.good());
        const Bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        CVegetation v;
        ASSERT_TRUE(v.ReadVegetationFile(image));
        EXPECT_EQ(v.GetErrorText(), "");
        EXPECT_FALSE(v.IsReadOnly());
        EXPECT_EQ(v.trees.size(), c.trees);
        EXPECT_EQ(v.clumps.size(), c.clumps);
        EXPECT_EQ(v.GetReadNote(), c.note);
    }

    // Species and rules outside the image: nothing of them is kept, and the note says it.
    Bytes image = ReadGolden();
    // A directory entry has its offset at byte 8 and its length at byte 12. RULE is entry 3, so
    // its length is at 32 + 48 + 12 = 92, and 5000 is more than the 1510 bytes of the file.
    Poke32(image, 32 + 8, 0x7FFFFFFF);     // SPEC's offset
    Poke32(image, 32 + 3 * 16 + 12, 5000); // RULE's length
    CVegetation v;
    ASSERT_TRUE(v.ReadVegetationFile(image));
    EXPECT_TRUE(v.species.empty());
    // With its rules lost the model may not be edited, since saving it would replace rules that
    // are still somewhere in the original bytes.
    EXPECT_TRUE(v.IsReadOnly());
    EXPECT_NE(v.GetReadNote().find("The species lie outside the vegetation file"), std::string::npos)
        << v.GetReadNote();
    EXPECT_NE(v.GetReadNote().find("The planting rules lie outside the vegetation file"), std::string::npos)
        << v.GetReadNote();
}

TEST(VegetationFileTest, CountsAreCutToWhatTheChunksHold)
{
    // A directory claiming more entries than the image holds, a species count
    // beyond its records and a tree count beyond its records.
    Bytes specs = SpeciesChunk({{"T", 0}, {"G", 1}});
    // Counts are the first word of a list chunk. They have to be limited by the bytes that follow
    // before anything is reserved or looped over.
    Poke32(specs, 0, 1000);
    Bytes trees = TreeChunk({{1, 0, 1, 0, 0, 4096, 0}});
    Poke32(trees, 0, 0xFFFFFFFF);
    Bytes image = Image({{"SPEC", specs}, {"TREE", trees}, {"RULE", kRules}});
    // Offset 12 holds the number of directory entries. Times 16 bytes each, this one is exactly
    // 2^32, which becomes 0 in 32-bit arithmetic and would slip past a simple size check.
    Poke32(image, 12, 0x10000000);
    CVegetation v;
    ASSERT_TRUE(v.ReadVegetationFile(image));
    EXPECT_EQ(v.species.size(), 2u);
    EXPECT_EQ(v.trees.size(), 1u);
    EXPECT_EQ(v.seed, 9u);
    EXPECT_EQ(v.GetErrorText(), "");
}

TEST(VegetationFileTest, SpeciesNamesStopAtTheirZeroOr63Characters)
{
    Bytes specs = SpeciesChunk({{std::string(64, 'N'), 0}, {"AB", 1}});
    // Skips the list header (8), the first record (192) and the second record's name (64) to reach
    // its far model's name. All 64 bytes are filled, so a reader looking for a zero would run on
    // into the kind byte.
    std::memset(specs.data() + 8 + 192 + 64, 'F', 64); // far name without a zero
    CVegetation v;
    ASSERT_TRUE(v.ReadVegetationFile(Image({{"SPEC", specs}, {"RULE", kRules}})));
    ASSERT_EQ(v.species.size(), 2u);
    EXPECT_EQ(v.species[0].name, std::string(63, 'N'));
    EXPECT_EQ(v.species[1].name, "AB");
    EXPECT_EQ(v.species[1].farModel, std::string(63, 'F'));
}

TEST(VegetationFileTest, MasksChangedFollowsTheRecordedCrc)
{
    CVegetation source;
    source.SetMask(kTreeLayer, platform::MakeBlob(Text("mask bytes")), "png");
    // The CRC is recorded before building because the file carries this stored value and not the
    // mask itself. Reading later compares it with the CRC of the mask the model holds by then.
    source.maskCrc[kTreeLayer] = source.GetMaskCrc(kTreeLayer);
    const Bytes image = Build(source);

    CVegetation same;
    // A separate blob with equal bytes: the comparison goes by content, so the mask counts as
    // unchanged.
    same.SetMask(kTreeLayer, platform::MakeBlob(Text("mask bytes")), "png");
    ASSERT_TRUE(same.ReadVegetationFile(image));
    EXPECT_FALSE(same.masksChanged);
    EXPECT_TRUE(same.maskNamed[kTreeLayer]);
    // The source had no grass mask, so the rules do not name one.
    EXPECT_FALSE(same.maskNamed[kGrassLayer]);

    CVegetation other;
    other.SetMask(kTreeLayer, platform::MakeBlob(Text("painted over")), "png");
    ASSERT_TRUE(other.ReadVegetationFile(image));
    EXPECT_TRUE(other.masksChanged);
}

TEST(VegetationFileTest, ReadingDoesNotTouchTheWorldSize)
{
    CVegetation v;
    // The file has no say in the size, and its trees all lie within the first few tiles, so a size
    // derived from the plants would show up here.
    ASSERT_TRUE(v.SetWorldSize(512));
    ASSERT_TRUE(v.ReadVegetationFile(ReadGolden()));
    EXPECT_EQ(v.GetWorldCells(), 512);
}

// Every cut and a run of corrupted copies of the golden file: no read leaves
// its bounds (the sanitizer build checks), and whatever is read either builds
// again or is a read-only image that goes back unchanged.
TEST(VegetationFileTest, CutAndCorruptedImagesAreReadSafely)
{
    const Bytes golden = ReadGolden();
    ASSERT_FALSE(golden.empty());
    // One check for all damaged images. A refused image ends it early, as there is nothing to
    // build; in each outcome the error text must stay empty, because damage is reported through
    // the read note.
    auto check = [](const Bytes& image, const std::string& what) {
        CVegetation v;
        const bool read = v.ReadVegetationFile(image);
        EXPECT_EQ(v.GetErrorText(), "") << what;
        if (!read)
            return;
        Bytes out;
        ASSERT_TRUE(v.BuildVegetationFile(out, "Dunes", kDate)) << what;
        if (v.IsReadOnly()) {
            EXPECT_EQ(out, image) << what;
        }
    };
    // Includes both ends: length 0 is an empty image, and the full length is the undamaged file,
    // which has to pass the same check.
    for (std::size_t length = 0; length <= golden.size(); ++length)
        check(Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length)),
              "cut at " + std::to_string(length));

    // Corrupt the header, directory and list headers with values that hit the limits.
    const uint32_t values[] = {0,   1,   7,          8,          11,      12,   19,  20,
                               191, 192, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000, 1510, 1511};
    // Moves byte by byte up to offset 200, so that fields are also hit across their borders, and
    // then in steps of 37 to keep the run short. The condition keeps the four bytes inside the
    // image, as Poke32 would throw otherwise.
    for (std::size_t at = 0; at + 4 <= golden.size(); at += at < 200 ? 1 : 37)
        for (uint32_t value : values) {
            Bytes image = golden;
            Poke32(image, at, value);
            check(image, "u32 " + std::to_string(value) + " at " + std::to_string(at));
        }

    // Random byte damage, reproducible.
    uint32_t state = 12345;
    // A linear congruential generator with a fixed start, so that a failing round can be repeated.
    // Unsigned overflow wraps by definition, and the shift drops the low bits, which repeat after
    // short cycles in such a generator.
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        Bytes image = golden;
        // One to eight hits, some of which may land on the same byte. Since C++17 the right side
        // of an assignment is evaluated first, so each hit draws its value before its position,
        // and the sequence is the same with each compiler.
        const int hits = 1 + static_cast<int>(next() % 8);
        for (int i = 0; i < hits; ++i)
            image[next() % image.size()] = static_cast<uint8_t>(next());
        check(image, "round " + std::to_string(round));
    }
}
