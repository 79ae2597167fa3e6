/*
 * Turns height files and ground box layers built in memory into terrain heights and boxes, and
 * checks the numbers and the messages that come out. Version 6 maps scale each sample by a step
 * and a base, while a heights PNG holds the heights themselves. Ground boxes mostly go through a
 * small in-memory pod, since their loader finds the layers by entry name. A version 6 track gets
 * its world size and height scale before its files are loaded. Problems surface as a reason
 * string, a heights notice or the load error, and most of those texts are compared word for word.
 */
#include "pod/HeightScale.h"
#include "pod/PodArchive.h"
#include "pod/PodTestSupport.h"
#include "track/HeightMap.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

using namespace podtest;

namespace {

// Gives every sample the same value, low byte first: 1000 is 0x03E8, so each pair of bytes is E8
// 03. With a uniform map, a test may look at whichever index it likes.
std::vector<uint8_t> Samples16(std::size_t count, uint16_t value)
{
    std::vector<uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(value);
        bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    return bytes;
}

// Sets the world size first and the height scale second. The ASSERT leaves only this helper when
// it fails; the calling test is marked failed but runs on. The step and base given here are
// repeated in the later load call, so keep the two in agreement.
void MakeVersion6(CTrackPOD& track, int cells, int step, int base)
{
    ASSERT_TRUE(track.SetWorldSize(true, cells, true));
    track.ApplyVersion6HeightScale(step, base);
}

// The mode depends on the height file's kind, the world size and the version record's terrainGrid
// line. Comparing the two tracks with each other shows the mapping; the check against
// kTerrainFiner16 also rules out both being wrong in the same way.
TEST(PodHeights, TerrainModeOfA512WorldMapsToIts256Equivalent)
{
    CTrackPOD small;
    small.ResolveTerrainModeFromOmv(nullptr, kHeightFile16Bit256);
    CTrackPOD large;
    // The 512-cell world has to be in place before the mode is resolved, as the file kind given
    // next is the 512 one.
    ASSERT_TRUE(large.SetWorldSize(true, 512, false));
    large.ResolveTerrainModeFromOmv(nullptr, kHeightFile16Bit512);
    EXPECT_EQ(large.terrain.GetMode(), small.terrain.GetMode());
    EXPECT_EQ(large.terrain.GetMode(), kTerrainFiner16);

    const std::string record = "terrainGrid=fine\r\n";
    CTrackPOD fine;
    fine.ResolveTerrainModeFromOmv(&record, kHeightFileFullMap256);
    EXPECT_EQ(fine.terrain.GetMode(), kTerrainFullMap);
}

// A map may have one sample per cell, or 1024 a side over 256 cells, which is four samples per
// cell side. The first sort lands in the 16-bit heights and the second in the full map, so the
// test picks the array to read by the same rule.
TEST(PodHeights, Version6HeightMapsOfEverySide)
{
    struct Case
    {
        int cells;
        int side;
    };
    for (const Case c : {Case{256, 256}, Case{256, 1024}, Case{512, 512}}) {
        CTrackPOD track;
        MakeVersion6(track, c.cells, 64, 100);
        const std::vector<uint8_t> raw = Samples16(static_cast<std::size_t>(c.side) * c.side, 1000);
        std::string reason;
        ASSERT_TRUE(track.LoadVersion6Heights(nullptr, "DATA\\PEAK.RAW", &raw, 64, 100, reason)) << reason;
        const bool coarse = c.side == c.cells;
        EXPECT_EQ(track.terrain.GetMode(), coarse ? kTerrainFiner16 : kTerrainFullMap) << c.side;
        const int32_t* heights = coarse ? track.terrain.GetHeights16() : track.terrain.GetFullMapHeights();
        // Without this check a map that landed in the other array would make the next line read
        // through a null pointer.
        ASSERT_TRUE(heights);
        // base x 128 + (sample << 1) for step 64.
        EXPECT_EQ(heights[12345], 100 * 128 + 2000);
        EXPECT_EQ(track.GetHeightsNotice(), nullptr);
    }
}

// Every sample of a large map becomes its height, whether the memory came
// fresh or from the heights of the track before; the ceiling lowers only the
// samples above it.
TEST(PodHeights, Version6HeightMapsGiveEverySampleItsHeight)
{
    const int side = 1024;
    const std::size_t count = static_cast<std::size_t>(side) * side;
    std::vector<uint8_t> raw(count * 2);
    // A fixed seed makes the samples the same on every run. The 32-bit state wraps on overflow,
    // which is defined for unsigned values, and the upper 16 bits are taken because the low bits
    // of such a generator repeat after short cycles.
    uint32_t state = 99;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const uint16_t sample = static_cast<uint16_t>(state >> 16);
        raw[2 * i] = static_cast<uint8_t>(sample);
        raw[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    // A base that puts about half of the samples above the ceiling.
    CTrackPOD probe;
    MakeVersion6(probe, 256, 128, 0);
    // Solves base x 128 + (32768 << shift) = maximum for the base. 32768 is the middle of the
    // 16-bit range, so samples from about there upward pass the ceiling. The probe track exists
    // only to supply the maximum.
    const int high =
        static_cast<int>((probe.terrain.GetMaxHeight() - (int64_t(32768) << HeightStepShift(128))) / 128);
    ASSERT_GT(high, 0);
    for (const int base : {0, high}) {
        SCOPED_TRACE(base);
        for (const bool spare : {false, true}) {
            CTrackPOD track;
            MakeVersion6(track, 256, 128, base);
            // Stands for the previous track's height memory. It is longer than needed and filled
            // with a recognisable value, so a height the loader failed to write would show up as
            // 0x7F7F7F7F in the comparison below.
            std::vector<int32_t> lent;
            if (spare)
                lent.assign(count + 100, 0x7F7F7F7F);
            std::string reason;
            ASSERT_TRUE(track.LoadVersion6Heights(nullptr, "DATA\\PEAK.RAW", &raw, 128, base, reason, 160,
                                                  spare ? &lent : nullptr))
                << reason;
            const int32_t* heights = track.terrain.GetFullMapHeights();
            ASSERT_TRUE(heights);
            const int64_t maximum = track.terrain.GetMaxHeight();
            bool above = false;
            for (std::size_t i = 0; i < count; ++i) {
                // Worked out in 64 bits, so the unlowered height can be compared with the ceiling
                // without overflow. The shift by 8 binds tighter than the OR, which joins the low
                // and high bytes into one sample.
                const int64_t height =
                    int64_t(base) * 128 + (int64_t(raw[2 * i] | raw[2 * i + 1] << 8) << HeightStepShift(128));
                above = above || height > maximum;
                // An ASSERT here stops at the first wrong height instead of reporting up to a
                // million of them.
                ASSERT_EQ(heights[i], std::min(height, maximum)) << i;
            }
            EXPECT_EQ(above, base > 0) << "both with and without heights above the ceiling";
            // The notice must appear exactly when at least one height was lowered, neither more
            // often nor less.
            EXPECT_EQ(track.GetHeightsNotice() != nullptr, above);
        }
    }
}

TEST(PodHeights, Version6HeightsAboveTheCeilingAreLowered)
{
    CTrackPOD track;
    // The base alone gives 32000 x 128 = 4,096,000 before the largest possible sample is added, so
    // every height of this map lies above the ceiling.
    MakeVersion6(track, 256, 1, 32000);
    const std::vector<uint8_t> raw = Samples16(256 * 256, 65535);
    std::string reason;
    ASSERT_TRUE(track.LoadVersion6Heights(nullptr, "PEAK.RAW", &raw, 1, 32000, reason));
    EXPECT_EQ(track.terrain.GetHeights16()[0], track.terrain.GetMaxHeight());
    ASSERT_NE(track.GetHeightsNotice(), nullptr);
    EXPECT_STREQ(
        track.GetHeightsNotice(),
        "Some of this track's heights are above 8192 ft, which Ormel cannot hold: they were lowered to it.");
}

// The name's extension decides how the same 1000 bytes are judged: as .RAW they have the wrong
// size, as .png they are no picture. The two sizes in the RAW message are 256 x 256 x 2 and 1024 x
// 1024 x 2 bytes.
TEST(PodHeights, Version6HeightMapsThatCannotBeUsed)
{
    CTrackPOD track;
    MakeVersion6(track, 256, 128, 0);
    std::string reason;
    EXPECT_FALSE(track.LoadVersion6Heights(nullptr, "PEAK.RAW", nullptr, 128, 0, reason));
    EXPECT_EQ(reason, "file not found");
    const std::vector<uint8_t> odd(1000, 0);
    EXPECT_FALSE(track.LoadVersion6Heights(nullptr, "PEAK.RAW", &odd, 128, 0, reason));
    EXPECT_EQ(reason, "RAW size 1000 bytes is not 131072 (256x256) or 2097152 (1024x1024) 16-bit samples");
    EXPECT_FALSE(track.LoadVersion6Heights(nullptr, "PEAK.png", &odd, 128, 0, reason));
    EXPECT_EQ(reason, "not a PNG file");
    std::vector<uint8_t> fake = odd;
    // The standard eight-byte PNG signature followed by zeros gets past the first test of the
    // format and fails further in, where the wording of the reason is left open.
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    std::copy(std::begin(signature), std::end(signature), fake.begin());
    EXPECT_FALSE(track.LoadVersion6Heights(nullptr, "PEAK.PNG", &fake, 128, 0, reason));
    EXPECT_FALSE(reason.empty());
}

TEST(PodHeights, HeightsPngAndItsFallbacks)
{
    std::vector<int32_t> grid(256 * 256, 0);
    // The 65,536 samples count up to 59,999 and then start again at 0, so index 777 holds 777. No
    // step or base is applied on the way back.
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<int32_t>(i % 60000);
    const std::optional<std::vector<uint8_t>> png = EncodeHeightGridPng(grid, 256, 16);
    ASSERT_TRUE(png);
    {
        CTrackPOD track;
        track.LoadHeightsPng(nullptr, "DATA\\HILLS_H.PNG", &*png, "", false, -1);
        EXPECT_TRUE(track.storeHeightsAsPng);
        EXPECT_EQ(track.terrain.GetMode(), kTerrainFiner16);
        EXPECT_EQ(track.terrain.GetHeights16()[777], 777);
        EXPECT_EQ(track.GetHeightsNotice(), nullptr);
    }
    {
        CTrackPOD track;
        const std::vector<uint8_t> notPng = Bytes("this is no picture");
        // The flag and file kind say that a .RAW was there, which changes the end of the notice:
        // the heights came from that file rather than being flat.
        track.LoadHeightsPng(nullptr, "DATA\\HILLS_H.PNG", &notPng, "", true, kHeightFile8Bit256);
        EXPECT_STREQ(
            track.GetHeightsNotice(),
            "The track's heights are stored in DATA\\HILLS_H.PNG (terrainHeights= in its .OMV), which could "
            "not be used. terrainHeights must name a PNG. The heights were read from the track's .RAW "
            "instead.");
    }
    {
        CTrackPOD track;
        const std::string record = "terrainGrid=fine\r\n";
        // With no PNG bytes, the reason passed in is set into the notice as its middle sentence.
        // The version record still chooses the mode, so the flat terrain is a full map of zeros.
        track.LoadHeightsPng(&record, "DATA\\HILLS_H.PNG", nullptr, "The pod has no entry by that name.",
                             false, -1);
        EXPECT_EQ(track.terrain.GetMode(), kTerrainFullMap);
        EXPECT_EQ(track.terrain.GetFullMapHeights()[5], 0);
        EXPECT_STREQ(
            track.GetHeightsNotice(),
            "The track's heights are stored in DATA\\HILLS_H.PNG (terrainHeights= in its .OMV), which could "
            "not be used. The pod has no entry by that name. There is no .RAW to fall back on, so the "
            "terrain is flat at height 0.");
    }
}

// Holds the pod file that Load opens. Tests that call Load in a loop reuse it, each call replacing
// the bytes with a newly built pod.
class GroundBoxPod : public ::testing::Test
{
protected:
    // The directory must be read and handed to the track before LoadGroundBoxes, which takes the
    // height file's name; the layers in these tests share its base name with the extensions .RA0,
    // .RA1 and .CL0.
    void Load(CTrackPOD& track, std::vector<Item> items)
    {
        file.OpenBytes(MakePod(items));
        PodDirectory directory;
        std::string error;
        ASSERT_TRUE(ReadPodDirectory(file, directory, error)) << error;
        track.podDirectory = directory.entries;
        track.LoadGroundBoxes(file, "DATA\\HILLS.RAW");
    }
    PodFile file;
};

TEST_F(GroundBoxPod, Version6LayersOfBothWidthsAndWorldSizes)
{
    struct Case
    {
        int cells;
        bool wide;
    };
    for (const Case c : {Case{256, false}, Case{256, true}, Case{512, true}, Case{512, false}}) {
        CTrackPOD track;
        MakeVersion6(track, c.cells, 128, 0);
        // One cell takes one byte in an 8-bit layer, two in a 16-bit layer and twelve in the
        // texture file, whichever world size is used.
        const std::size_t n = static_cast<std::size_t>(c.cells) * c.cells;
        std::vector<uint8_t> low(c.wide ? 2 * n : n, 0), high(c.wide ? 2 * n : n, 0);
        // Two boxes: cells (3, 0) and (1, 2).
        for (const std::size_t cell : {std::size_t{3}, 2 * static_cast<std::size_t>(c.cells) + 1}) {
            if (c.wide) {
                low[2 * cell + 1] = 0x10;  // 0x1000
                high[2 * cell + 1] = 0x20; // 0x2000
            } else {
                low[cell] = 0x10;
                high[cell] = 0x20;
            }
        }
        std::vector<uint8_t> textures(12 * n, 0);
        textures[12 * 3] = 9;
        Load(track, {{"DATA\\HILLS.RA0", low}, {"DATA\\HILLS.RA1", high}, {"DATA\\HILLS.CL0", textures}});
        EXPECT_EQ(track.loadError, "") << c.cells;
        ASSERT_EQ(track.groundBoxes.CountFilled(), 2u) << c.cells << " " << c.wide;
        // Boxes are numbered in cell order, row by row. In a 256-cell world the second one is cell
        // 2 x 256 + 1 = 513, which is x 1, z 2.
        const GroundBox* first = track.groundBoxes.Get(0);
        EXPECT_EQ(first->cellX, 3u);
        EXPECT_EQ(first->cellZ, 0u);
        EXPECT_EQ(first->textures[0], 9);
        EXPECT_EQ(first->lowHeight, 0x1000)
            << "16-bit 0x1000 and 8-bit 0x10 (2-ft steps) are the same height";
        EXPECT_EQ(track.groundBoxes.Get(1)->cellZ, 2u);
    }
}

// Each case checks one message and that no box was made. The last one shows that a high layer
// without its low layer counts as having no ground boxes at all, with no error.
TEST_F(GroundBoxPod, Version6ProblemsGoIntoTheLoadError)
{
    const std::size_t n = 256 * 256;
    struct Case
    {
        std::vector<Item> items;
        const char* error;
    };
    const Case cases[] = {
        {{{"DATA\\HILLS.RA0", std::vector<uint8_t>(n, 1)}},
         "This track's ground box file DATA\\HILLS.RA0 has no partner DATA\\HILLS.RA1."},
        {{{"DATA\\HILLS.RA0", std::vector<uint8_t>(n, 1)},
          {"DATA\\HILLS.RA1", std::vector<uint8_t>(2 * n, 1)}},
         "This track's ground box files DATA\\HILLS.RA0 (65536 bytes) and DATA\\HILLS.RA1 (131072 bytes) "
         "must be "
         "the same size, 65536 (8-bit) or 131072 (16-bit)."},
        {{{"DATA\\HILLS.RA0", std::vector<uint8_t>(n, 1)},
          {"DATA\\HILLS.RA1", std::vector<uint8_t>(n, 1)},
          {"DATA\\HILLS.CL0", std::vector<uint8_t>(12, 1)}},
         "The ground box texture file DATA\\HILLS.CL0 is 12 bytes; a 256-cell world needs exactly 786432."},
        {{{"DATA\\HILLS.RA0", std::vector<uint8_t>(n, 1)}, {"DATA\\HILLS.RA1", std::vector<uint8_t>(n, 1)}},
         "This track's ground box texture file DATA\\HILLS.CL0 is missing."},
        {{{"DATA\\HILLS.RA1", std::vector<uint8_t>(n, 1)}}, ""},
    };
    for (const Case& c : cases) {
        CTrackPOD track;
        MakeVersion6(track, 256, 128, 0);
        Load(track, c.items);
        EXPECT_EQ(track.loadError, c.error);
        EXPECT_EQ(track.groundBoxes.CountFilled(), 0u);
    }
    // The first error wins.
    CTrackPOD track;
    MakeVersion6(track, 256, 128, 0);
    // An error already on the track has to survive a later problem, so the user is told of the
    // first cause.
    track.SetLoadError("earlier");
    Load(track, cases[0].items);
    EXPECT_EQ(track.loadError, "earlier");
}

TEST_F(GroundBoxPod, ClassicLayers)
{
    const std::size_t n = 256 * 256;
    {
        // A high layer of zeros gives no boxes, whatever the low layer holds.
        CTrackPOD track;
        Load(track, {{"DATA\\HILLS.RA0", std::vector<uint8_t>(n, 5)},
                     {"DATA\\HILLS.RA1", std::vector<uint8_t>(n, 0)},
                     {"DATA\\HILLS.CL0", std::vector<uint8_t>(12 * n, 0)}});
        EXPECT_EQ(track.groundBoxes.CountFilled(), 0u);
    }
    {
        // The 2,049th box only raises the dropped count.
        std::vector<uint8_t> high(n, 0);
        // Fills cells 0 to 2048, one more than the 2,048 boxes that are kept, so exactly one is
        // dropped.
        std::fill_n(high.begin(), 2049, 3);
        CTrackPOD track;
        Load(track, {{"DATA\\HILLS.RA0", std::vector<uint8_t>(n, 1)},
                     {"DATA\\HILLS.RA1", high},
                     {"DATA\\HILLS.CL0", std::vector<uint8_t>(12 * n, 0)}});
        EXPECT_EQ(track.groundBoxes.CountFilled(), 2048u);
        EXPECT_EQ(track.loadCounters.droppedGroundBoxes, 1);
        // Cell 300 is 256 + 44, hence z 1 and x 44. A cell is 64 units wide, so its centre lies at
        // 64 x 44 + 32 = 2848, and an 8-bit layer value counts 256 height units.
        const GroundBox* box = track.groundBoxes.Get(300);
        EXPECT_EQ(box->cellX, 44u);
        EXPECT_EQ(box->cellZ, 1u);
        EXPECT_EQ(box->lowHeight, 256);
        EXPECT_EQ(box->highHeight, 3 * 256);
        EXPECT_EQ(box->centreX, 64 * 44 + 32);
        EXPECT_EQ(box->midHeight, (256 + 768) / 2);
    }
    {
        // A short layer is an error, not zero-filled success: no boxes.
        CTrackPOD track;
        Load(track, {{"DATA\\HILLS.RA0", std::vector<uint8_t>(n, 1)},
                     {"DATA\\HILLS.RA1", std::vector<uint8_t>(n - 1, 1)},
                     {"DATA\\HILLS.CL0", std::vector<uint8_t>(12 * n, 0)}});
        EXPECT_EQ(track.groundBoxes.CountFilled(), 0u);
        // Classic layers of unequal size leave the load error empty, whereas the same mismatch in
        // a version 6 track is reported there.
        EXPECT_EQ(track.loadError, "");
    }
}

TEST(PodHeights, BuildGroundBoxesFromLayersChecksItsInputs)
{
    CTrackPOD track;
    std::string error;
    const std::vector<uint8_t> low(100), high(100);
    EXPECT_FALSE(track.BuildGroundBoxesFromLayers(low, high, {}, "A.RA0", "A.RA1", 128, 0, error));
    EXPECT_EQ(error,
              "The ground box files A.RA0 (100 bytes) and A.RA1 (100 bytes) must be the same size, 65536 "
              "(8-bit) or 131072 (16-bit).");
    // 8-bit values become samples v x 256 >> k.
    std::vector<uint8_t> l(65536, 0), h(65536, 0);
    h[0] = 2;
    // Empty textures are accepted by this call. Only cell 0 has a high value, so it becomes box 0.
    ASSERT_TRUE(track.BuildGroundBoxesFromLayers(l, h, {}, "A.RA0", "A.RA1", 64, 10, error));
    ASSERT_TRUE(track.groundBoxes.Get(0));
    // Step 64 has shift 1: the value 2 becomes 512, is halved to the sample 256 and doubled again
    // to 512, and with the base the height is 1280 + 512 = 1792.
    EXPECT_EQ(track.groundBoxes.Get(0)->highHeight, 10 * 128 + ((2 * 256 >> 1) << 1));
}

} // namespace
