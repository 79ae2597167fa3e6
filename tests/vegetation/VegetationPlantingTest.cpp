// The planting run: its random numbers and seeds, the species table, the
// obstacles, the tree and grass stages and what the run reports.

#include "vegetation/VegetationPlanting.h"

#include "support/TriangleModelBin.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "vegetation/PlantingContext.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationAids.h"
#include "water/LakeSet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<uint8_t, 3>;
using Paint = std::function<Rgb(int column, int row)>;

// An uncompressed 24-bit TGA, rows stored top first, pixels as B, G, R.
std::vector<uint8_t> Tga(int width, int height, const Paint& paint)
{
    std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Width and height go in low byte first, so a side of 512 is written as 0, 2.
    for (int v : {width, height}) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    bytes.push_back(24);
    // Sets the top-left origin. Without it a reader takes the first stored row as the bottom one,
    // and every mask painted by row would be upside down.
    bytes.push_back(0x20);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const Rgb rgb = paint(column, row);
            // Paint returns red first, while the file stores blue first, so the three bytes are
            // turned round here.
            bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
        }
    return bytes;
}

// The tests that look at base heights rely on the value -64, for which they expect a lowest point
// of (-32 - 31) / 128 ft.
std::vector<uint8_t> BinFile(int32_t low)
{
    return testmodels::TriangleBinFile(low);
}

constexpr Rgb kRed{200, 0, 0};
constexpr Rgb kGreen{0, 200, 0};
constexpr Rgb kBlack{0, 0, 0};

// Counts matches, overlapping ones included, because the search resumes one character after the
// last hit: "aa" is found twice in "aaa". The tests use it to show that a warning appears once and
// not merely that it appears.
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A flat 256-cell track 20 ft high, no truck starts, no objects.
class PlantingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A stored height of 10 is 20 ft here, so one step is 2 ft. The expected tree heights
        // further down depend on this.
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(10));
        // A truck at (0, 0) counts as having no start, so no corridor is kept around it and the
        // trucks cannot disturb the planting counts.
        for (TruckEntry& truck : track.trucks)
            truck.x = truck.z = 0;
    }
    // Loads a small model and hands it to the track's model list under the next slot. Returns null
    // when the bytes do not load, in which case no slot is used up. The track owns the model, so
    // the returned pointer must not be deleted.
    CTrackModel* AddModel(const std::string& name)
    {
        auto model = std::make_unique<CTrackModel>();
        if (!model->LoadFromBytes(BinFile(-64), name))
            return nullptr;
        // Taken before the move, after which the unique_ptr is empty.
        CTrackModel* added = model.get();
        track.models.Set(nextModelSlot++, std::move(model));
        return added;
    }
    void SetMask(int layer, int width, int height, const Paint& paint)
    {
        vegetation().SetMask(layer, platform::MakeBlob(Tga(width, height, paint)), "tga");
    }
    // Builds a colour class with one entry for the model, or with no entries when the model name
    // is empty, so that a test can fill in its own list. Spacing, density and clump count keep
    // their defaults until the test changes them.
    static VegetationClass Class(Rgb rgb, const std::string& name, int layer, const std::string& model)
    {
        VegetationClass c;
        c.rgb = rgb;
        c.name = name;
        if (!model.empty()) {
            VegetationEntry entry;
            // The layer's defaults go in first and the model name is stored on top of them.
            ResetEntry(entry, layer);
            entry.model = model;
            c.entries.push_back(entry);
        }
        return c;
    }
    CVegetation& vegetation() { return track.vegetation; }
    bool Plant()
    {
        // Each run starts from an empty report, so exact comparisons and counts of warnings see
        // that run alone.
        report.clear();
        return PlantVegetation(track, vegetation(), report);
    }
    std::vector<uint8_t> Image(const CVegetation& v)
    {
        std::vector<uint8_t> image;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        // The fixed date keeps two images of the same planting equal.
        EXPECT_TRUE(v.BuildVegetationFile(image, "TEST", VegetationDate{2026, 1, 2}));
        return image;
    }

    CTrackPOD track;
    std::string report;
    long nextModelSlot = 0;
};

} // namespace

TEST(VegetationRngTest, XorshiftFromTheDocumentedStart)
{
    // Plain xorshift maps a zero state to zero for good, so seed 0 must be replaced by another
    // start value. The first check pins the state that results from this.
    VegetationRng rng;
    rng.Seed(0);
    EXPECT_EQ(rng.State(), 0x0183A8B5u) << "0x9E3779B9 and four values thrown away";
    EXPECT_EQ(rng.Next(), 0xE6336D1Fu);
    rng.Seed(0);
    // Uniform takes the upper 24 bits of one output and divides by 2^24, so the result is at least
    // 0 and below 1. Here 0xE6336D / 16777216 is about 0.899.
    EXPECT_EQ(rng.Uniform(), double(0xE6336D1Fu >> 8) / 16777216.0);

    uint32_t state = 12345;
    // Five rounds by hand: four for the values that Seed throws away and one for the Next that is
    // compared.
    for (int i = 0; i < 5; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
    }
    rng.Seed(12345);
    EXPECT_EQ(rng.Next(), state);
}

TEST(VegetationRngTest, ClassSeedsAreFnv1aOfFourBytesXorTheSeed)
{
    // These constants pin the hash itself. A change to it would give every saved class other
    // random numbers and so move its plants.
    EXPECT_EQ(Fnv1a4(0, 0, 0, 0), 0x4B95F515u);
    EXPECT_EQ(VegetationClassSeed(0, {200, 0, 0}, 0), 0x8166D2FDu);
    // The seed is mixed in by XOR after hashing, so seed 5 only changes the low bits: 0xAC1C238C
    // becomes 0xAC1C2389.
    EXPECT_EQ(VegetationClassSeed(1, {0, 200, 0}, 5), 0xAC1C238Cu ^ 5u);
    EXPECT_EQ(VegetationShuffleSeed(0x10), 0x310AD7AEu ^ 0x10u);
}

TEST(GrassCountsTest, ATileAboveTheLimitIsScaledToExactly1024)
{
    struct Case
    {
        std::vector<int32_t> in, out;
    };
    // The expected numbers fit a running total that is rounded down. For three times 500 the
    // scaled totals are 341.33, 682.67 and 1024, which gives 341, 341 and 342. A count of zero
    // stays zero, and a single count takes the whole limit.
    const Case cases[] = {
        {{500, 500, 500}, {341, 341, 342}},
        {{600, 0, 425}, {599, 0, 425}},
        {{512, 512}, {512, 512}}, // at the limit: unchanged
        {{2000}, {1024}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> counts = c.in;
        ScaleTileClumpCounts(counts);
        EXPECT_EQ(counts, c.out);
    }
}

TEST(GrassCountsTest, ThinningCarriesTheRemainderSoTheTotalReachesTheLimit)
{
    // 65,535 tiles at 46 ask for 3,014,610 clumps, and the limit of 2,097,152 leaves 32.0005 for
    // each. Plain rounding down would give 32 everywhere and end 32 clumps short, so the carried
    // remainder has to lift 32 tiles to 33.
    std::vector<int32_t> counts(65536, 46);
    // One empty tile in the middle shows that the carried remainder never puts clumps where none
    // were asked for.
    counts[7] = 0;
    int64_t wanted = 0;
    for (int32_t m : counts)
        wanted += m;
    EXPECT_EQ(ThinClumpCounts(counts, wanted), kMaxGrassClumps);
    int64_t sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (i != 7) {
            EXPECT_TRUE(counts[i] == 32 || counts[i] == 33) << i << ": " << counts[i];
        }
        sum += counts[i];
    }
    EXPECT_EQ(sum, kMaxGrassClumps);
    EXPECT_EQ(counts[7], 0);
}

TEST_F(PlantingTest, WithoutAMaskNothingIsPlantedAndTheOldResultStays)
{
    vegetation().classes[kTreeLayer].push_back(Class(kRed, "Oaks", kTreeLayer, "OAK.BIN"));
    VegetationSpecies oak;
    oak.name = "OLD.BIN";
    PlantedTree tree;
    tree.x = 100;
    vegetation().SetPlanted({oak}, {tree}, {});
    // An arbitrary marker: a failed run must leave the stored checksum alone as well as the
    // plants.
    vegetation().maskCrc[0] = 77;

    EXPECT_FALSE(Plant());
    // Only the tree layer has a colour class, so only its missing mask is warned about. The grass
    // layer is silent.
    EXPECT_EQ(report, "Warning: there is no tree (_V) mask - nothing is planted for it.\r\n"
                      "There is no vegetation mask to plant from.\r\n");
    ASSERT_EQ(vegetation().species.size(), 1u);
    EXPECT_EQ(vegetation().species[0].name, "OLD.BIN");
    ASSERT_EQ(vegetation().trees.size(), 1u);
    EXPECT_EQ(vegetation().trees[0].x, 100);
    EXPECT_EQ(vegetation().maskCrc[0], 77u);

    // A mask that cannot be decoded counts as none.
    vegetation().SetMask(kGrassLayer, platform::MakeBlob(std::vector<uint8_t>{9, 9, 9}), "png");
    EXPECT_FALSE(Plant());
    EXPECT_NE(report.find("Warning: the grass (_G) mask could not be used: The mask could not be decoded"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("There is no vegetation mask to plant from.\r\n"), std::string::npos);
    EXPECT_EQ(vegetation().trees.size(), 1u);
}

TEST_F(PlantingTest, AVegetationOfAnotherWorldSizeIsRefused)
{
    CVegetation other;
    ASSERT_TRUE(other.SetWorldSize(512));
    // The mask is usable, so the world size is the only reason left for the refusal.
    other.SetMask(kTreeLayer, platform::MakeBlob(Tga(4, 4, [](int, int) { return kRed; })), "tga");
    report.clear();
    EXPECT_FALSE(PlantVegetation(track, other, report));
    EXPECT_EQ(report, "The vegetation is not for this track's world size.\r\n");
}

TEST_F(PlantingTest, TreesKeepTheirSpacingInsideTheirColourAndOffRaisedGround)
{
    ASSERT_NE(AddModel("OAK.BIN"), nullptr);
    // A 2,048-ft square painted red from cell 8 on; a raised box on cell (20, 20).
    SetMask(kTreeLayer, 256, 256,
            [](int c, int r) { return c >= 8 && c < 72 && r >= 8 && r < 72 ? kRed : kBlack; });
    VegetationClass oaks = Class(kRed, "Oaks", kTreeLayer, "OAK.BIN");
    oaks.spacingFt = 40;
    oaks.density = 100;
    vegetation().classes[kTreeLayer].push_back(oaks);
    auto box = std::make_unique<GroundBox>();
    box->cellX = 20;
    box->cellZ = 20;
    box->highHeight = 300;
    track.groundBoxes.Set(0, std::move(box));

    ASSERT_TRUE(Plant()) << report;
    const std::vector<PlantedTree>& trees = vegetation().trees;
    // A loose lower bound. At 40 ft spacing the tightest packing would hold roughly 3,000 trees in
    // this square, and random placement stays below that.
    ASSERT_GT(trees.size(), 1000u);
    ASSERT_EQ(vegetation().species.size(), 1u);
    EXPECT_EQ(vegetation().species[0].name, "OAK.BIN");
    EXPECT_TRUE(vegetation().species[0].IsTree());
    // Starts below the lowest possible key, so the first tree always passes.
    int64_t previousKey = -1;
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const PlantedTree& t = trees[i];
        // Positions are in 1/256 ft, so a shift by 13 divides by 8192, which is one 32-ft cell.
        const int cellX = t.x >> 13, cellZ = t.z >> 13;
        EXPECT_TRUE(cellX >= 8 && cellX < 72 && cellZ >= 8 && cellZ < 72) << cellX << "," << cellZ;
        EXPECT_FALSE(cellX == 20 && cellZ == 20) << "on the raised box";
        // Cells are numbered row by row: cell x 8, z 9 has key 2312. Several trees may share a
        // cell, which is why equal keys are allowed.
        const int64_t key = int64_t(cellZ) * 256 + cellX;
        EXPECT_GE(key, previousKey) << "trees go by cell";
        previousKey = key;
        // Scales are stored in 1/4096 steps: 0.8 x 4096 = 3276.8, rounded to 3277, and 1.25 x 4096
        // = 5120.
        EXPECT_GE(t.scale, 3277); // 0.8 .. 1.25
        EXPECT_LE(t.scale, 5120);
        for (std::size_t j = i + 1; j < trees.size(); ++j) {
            const double dx = (t.x - trees[j].x) / 256.0, dz = (t.z - trees[j].z) / 256.0;
            if (dx * dx + dz * dz < 40.0 * 40.0) {
                ADD_FAILURE() << "trees " << i << " and " << j << " closer than their spacing";
                // Stops at the first bad pair. With thousands of trees a broken spacing rule would
                // otherwise flood the log.
                return;
            }
        }
    }
    // Flat ground 20 ft high, the model's lowest point 63 / 128 ft below its origin.
    const double baseFt = (-32 - 31) / 128.0;
    const PlantedTree& first = trees.front();
    // The tree's origin is lifted so that its scaled lowest point touches the ground. At scale
    // 4096 this is 20 + 0.4921875 ft, or 5246 in 1/256 ft. The 0.5 before the floor rounds to the
    // nearest step.
    EXPECT_EQ(first.y, int32_t(std::floor((20.0 - first.scale / 4096.0 * baseFt) * 256.0 + 0.5)));
    EXPECT_NE(report.find("Trees, Oaks: " + std::to_string(trees.size()) + " planted.\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("Trees rejected: "), std::string::npos);
    // Absence of a zero count means that at least one tree was refused. The leading space matters:
    // without it a count such as 10 would match too.
    EXPECT_EQ(report.find(" 0 on raised ground"), std::string::npos) << report;
    EXPECT_NE(
        report.find("Planted " + std::to_string(trees.size()) + " trees and 0 grass clumps (1 species).\r\n"),
        std::string::npos);
    // A successful run records the checksum of the mask it planted from and clears the changed
    // flag, so plants and mask count as matching again.
    EXPECT_EQ(vegetation().maskCrc[kTreeLayer], vegetation().GetMaskCrc(kTreeLayer));
    EXPECT_FALSE(vegetation().masksChanged);
    std::vector<uint8_t> image;
    EXPECT_TRUE(vegetation().BuildVegetationFile(image, "TEST", VegetationDate{}));
}

TEST_F(PlantingTest, DensityZeroPlantsNothingAndWaterRefusesTrees)
{
    ASSERT_NE(AddModel("OAK.BIN"), nullptr);
    // Each of the 64 mask columns covers four cells, so the red strip is 16 cells or 512 ft wide.
    SetMask(kTreeLayer, 64, 64, [](int c, int) { return c < 4 ? kRed : kBlack; });
    VegetationClass oaks = Class(kRed, "Oaks", kTreeLayer, "OAK.BIN");
    oaks.spacingFt = 100;
    oaks.density = 0;
    vegetation().classes[kTreeLayer].push_back(oaks);
    ASSERT_TRUE(Plant()) << report;
    EXPECT_TRUE(vegetation().trees.empty());
    EXPECT_NE(report.find("Trees, Oaks: 0 planted.\r\n"), std::string::npos) << report;

    // Changed in the stored class, because push_back made a copy and the local one no longer has
    // any effect.
    vegetation().classes[kTreeLayer][0].density = 100;
    track.waterLevel = 20; // 40 ft, above the 20-ft ground
    ASSERT_TRUE(Plant()) << report;
    EXPECT_TRUE(vegetation().trees.empty());
    // The zeros for the other reasons show that water alone emptied the strip.
    EXPECT_NE(report.find("Trees rejected: 0 on raised ground, 0 near objects / the course / the grid, "),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find(" 0 in water"), std::string::npos) << report;
}

TEST_F(PlantingTest, TwoRunsGiveTheSameFileAndAnotherSeedAnother)
{
    ASSERT_NE(AddModel("OAK.BIN"), nullptr);
    ASSERT_NE(AddModel("GRASS.BIN"), nullptr);
    SetMask(kTreeLayer, 128, 128, [](int c, int r) { return r < 40 ? (c < 64 ? kRed : kGreen) : kBlack; });
    SetMask(kGrassLayer, 256, 256, [](int c, int r) { return (c / 3 + r / 5) % 2 ? kGreen : kBlack; });
    VegetationClass oaks = Class(kRed, "Oaks", kTreeLayer, "OAK.BIN");
    oaks.spacingFt = 30;
    VegetationClass pines = Class(kGreen, "Pines", kTreeLayer, "OAK.BIN");
    // A different scale range on the same model, to show that the two tree colours still share one
    // species.
    pines.entries[0].scaleMin = 2;
    pines.entries[0].scaleMax = 3;
    vegetation().classes[kTreeLayer] = {oaks, pines};
    VegetationClass grass = Class(kGreen, "Meadow", kGrassLayer, "GRASS.BIN");
    grass.perTile = 20;
    vegetation().classes[kGrassLayer] = {grass};
    vegetation().seed = 99;

    ASSERT_TRUE(Plant()) << report;
    const std::string firstReport = report;
    const std::vector<uint8_t> first = Image(vegetation());
    EXPECT_GT(vegetation().trees.size(), 100u);
    EXPECT_GT(vegetation().clumps.size(), 10000u);
    EXPECT_EQ(vegetation().species.size(), 2u)
        << "one OAK for both colours (scales are no part of a species), GRASS";

    CVegetation copy;
    ASSERT_TRUE(copy.CopyFrom(vegetation()));
    // The copy starts without plants, so an equal result can only come from masks, classes and
    // seed.
    copy.ClearPlanted();
    report.clear();
    ASSERT_TRUE(PlantVegetation(track, copy, report));
    EXPECT_EQ(report, firstReport);
    EXPECT_EQ(Image(copy), first) << "byte-identical apart from the date, which is the same here";

    // Planting over an existing result must give the same file again, so earlier plants may not
    // feed into the new run.
    ASSERT_TRUE(Plant());
    EXPECT_EQ(Image(vegetation()), first);

    // Another day changes only the information chunk, which comes last.
    std::vector<uint8_t> later;
    ASSERT_TRUE(vegetation().BuildVegetationFile(later, "TEST", VegetationDate{2027, 12, 31}));
    // This check must come before std::mismatch, which takes no end for the second range and would
    // read past it if the later file were shorter.
    ASSERT_EQ(later.size(), first.size());
    // The chunk count stands at byte 12, low byte first. The directory begins at byte 32 with 16
    // bytes per chunk, so the fifth entry is at 32 + 64 = 96.
    const uint32_t chunks = first[12] | first[13] << 8;
    ASSERT_EQ(chunks, 5u);
    const std::size_t info = 32 + 16 * 4;
    ASSERT_EQ(std::string(first.begin() + long(info), first.begin() + long(info) + 4), "INFO");
    // Reads the low three bytes of the chunk's offset, which is enough while the offset stays
    // below 16 MB.
    const std::size_t infoOffset =
        first[info + 8] | first[info + 9] << 8 | std::size_t(first[info + 10]) << 16;
    const auto mismatch = std::mismatch(first.begin(), first.end(), later.begin());
    // The dates differ, so a difference must exist. Without this check an unwritten date would
    // pass the next line.
    ASSERT_NE(mismatch.first, first.end());
    EXPECT_GE(std::size_t(mismatch.first - first.begin()), infoOffset);

    vegetation().seed = 100;
    ASSERT_TRUE(Plant());
    EXPECT_NE(Image(vegetation()), first);
}

TEST_F(PlantingTest, TheSixtyFirstSpeciesIsRefusedWithOneWarning)
{
    // Eight tree colours in bands, eight models each: 64 distinct species asked for.
    std::vector<VegetationClass> classes;
    for (int c = 0; c < 8; ++c) {
        // Reds run from 30 to 240 in steps of 30, which fits a byte and keeps the eight band
        // colours distinct.
        VegetationClass band =
            Class({uint8_t(30 * (c + 1)), 0, 0}, "band " + std::to_string(c), kTreeLayer, "");
        band.spacingFt = 200;
        band.density = 100;
        for (int e = 0; e < 8; ++e) {
            std::string name = std::to_string(c * 8 + e);
            name.insert(0, 1, 'M');
            name.append(".BIN");
            ASSERT_NE(AddModel(name), nullptr);
            VegetationEntry entry;
            ResetEntry(entry, kTreeLayer);
            entry.model = name;
            band.entries.push_back(entry);
        }
        classes.push_back(band);
    }
    vegetation().classes[kTreeLayer] = classes;
    // Eight mask rows per band, with the same colour formula as the classes, so that each class
    // finds its own paint.
    SetMask(kTreeLayer, 64, 64, [](int, int r) { return Rgb{uint8_t(30 * (r / 8 + 1)), 0, 0}; });
    ASSERT_TRUE(Plant()) << report;
    ASSERT_EQ(vegetation().species.size(), 60u);
    // Species are numbered in the order of classes and entries. Number 59 is entry 3 of band 7,
    // since 7 x 8 + 3 = 59, and the last four entries are the ones refused.
    EXPECT_EQ(vegetation().species[59].name, "M59.BIN");
    EXPECT_EQ(Occurrences(report,
                          "Warning: too many species (at most 60, of which 16 ground cover) - the rest are "
                          "skipped.\r\n"),
              1)
        << report;
    std::vector<int> perSpecies(60, 0);
    for (const PlantedTree& t : vegetation().trees) {
        // Must stop the test, because the species number is used as an index on the next line.
        ASSERT_LT(t.species, 60);
        ++perSpecies[t.species];
    }
    EXPECT_GT(perSpecies[59], 0) << "the last band still plants its first four models";
}

TEST_F(PlantingTest, MissingModelsAreReportedOncePerRun)
{
    SetMask(kTreeLayer, 16, 16, [](int, int) { return kRed; });
    SetMask(kGrassLayer, 16, 16, [](int, int) { return kRed; });
    VegetationClass trees = Class(kRed, "Oaks", kTreeLayer, "GONE.BIN");
    // The same missing model twice in one class, and once more in lower case in the grass class:
    // three chances for a repeated warning. Names are compared without regard to case, and the
    // report keeps the first spelling.
    trees.entries.push_back(trees.entries[0]);
    vegetation().classes[kTreeLayer] = {trees};
    vegetation().classes[kGrassLayer] = {Class(kRed, "Meadow", kGrassLayer, "gone.bin")};
    // The run still succeeds, because the masks can be used. A missing model is only a warning.
    ASSERT_TRUE(Plant()) << report;
    EXPECT_EQ(Occurrences(report,
                          "Warning: model GONE.BIN is not in the track's model list - its entries plant "
                          "nothing.\r\n"),
              1)
        << report;
    EXPECT_EQ(Occurrences(report, "model gone.bin"), 0);
    EXPECT_NE(report.find("Warning: tree colour \"Oaks\" has no usable model - it plants nothing.\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("Warning: grass colour \"Meadow\" has no usable model - it plants nothing.\r\n"),
              std::string::npos);
    // Both masks were made with the same size and paint, so their bytes are equal.
    EXPECT_NE(report.find("Note: the grass mask (_G) is an exact copy of the tree mask (_V)"),
              std::string::npos);
    EXPECT_TRUE(vegetation().trees.empty());
    EXPECT_TRUE(vegetation().clumps.empty());
}

TEST_F(PlantingTest, AskingForThreeMillionClumpsThinsToTheLimit)
{
    ASSERT_NE(AddModel("GRASS.BIN"), nullptr);
    SetMask(kGrassLayer, 256, 256, [](int, int) { return kGreen; });
    VegetationClass meadow = Class(kGreen, "Meadow", kGrassLayer, "GRASS.BIN");
    meadow.perTile = 46; // 46 x 65,536 tiles = 3,014,656
    vegetation().classes[kGrassLayer] = {meadow};
    ASSERT_TRUE(Plant()) << report;
    // 2,097,152 / 3,014,656 is 69.57 percent, and the report rounds it down.
    EXPECT_NE(
        report.find("Grass was thinned evenly to at most 69% of what the masks ask for (3 014 656 clumps "
                    "wanted, partly submerged tiles counted whole; the limit is 2 097 152).\r\n"),
        std::string::npos)
        << report;
    EXPECT_EQ(vegetation().clumps.size(), std::size_t(kMaxGrassClumps));
    EXPECT_NE(report.find("Grass, Meadow: 2097152 clumps.\r\n"), std::string::npos);
    EXPECT_EQ(report.find("internal limit"), std::string::npos);
    std::vector<uint8_t> image;
    EXPECT_TRUE(vegetation().BuildVegetationFile(image, "TEST", VegetationDate{}));
}

TEST_F(PlantingTest, AHalfPaintedTileGetsHalfItsClumpsInItsPaintedHalf)
{
    ASSERT_NE(AddModel("GRASS.BIN"), nullptr);
    // Two mask pixels a tile side: paint the left column of tile (10, 10) only.
    SetMask(kGrassLayer, 512, 512,
            [](int c, int r) { return c == 20 && (r == 20 || r == 21) ? kGreen : kBlack; });
    vegetation().classes[kGrassLayer] = {Class(kGreen, "Meadow", kGrassLayer, "GRASS.BIN")};
    ASSERT_TRUE(Plant()) << report;
    const std::vector<GrassClump>& clumps = vegetation().clumps;
    // Half of the tile's count, which is left at the class default here. Coverage scales the
    // number of clumps, and placement is then limited to the painted part.
    ASSERT_EQ(clumps.size(), 150u) << report;
    for (const GrassClump& clump : clumps) {
        EXPECT_EQ(clump.tileX, 10);
        EXPECT_EQ(clump.tileZ, 10);
        // Offsets run across the tile in 1/256 steps, so 128 is its middle, where the paint ends.
        EXPECT_LE(clump.offsetX, 128) << "inside the painted left half";
        // 35 stands for 0.25 + 35 / 64 = 0.797, the nearest step to 0.8, and 64 stands for 1.25.
        EXPECT_GE(clump.scale, 35); // 0.8 .. 1.25 as 0.25 + byte / 64
        EXPECT_LE(clump.scale, 64);
        EXPECT_EQ(clump.species, 0);
    }
    EXPECT_TRUE(vegetation().species[0].IsGrass());
}

TEST_F(PlantingTest, ANarrowGrassMaskTakesEachTileFromItsCentrePixel)
{
    ASSERT_NE(AddModel("GRASS.BIN"), nullptr);
    // 128 x 128 on a 256 world: each mask column's centre falls in an odd tile, so even
    // tiles take their coverage from the pixel under their centre.
    SetMask(kGrassLayer, 128, 128, [](int c, int) { return c < 64 ? kGreen : kBlack; });
    VegetationClass meadow = Class(kGreen, "Meadow", kGrassLayer, "GRASS.BIN");
    meadow.perTile = 4;
    vegetation().classes[kGrassLayer] = {meadow};
    ASSERT_TRUE(Plant()) << report;
    std::map<int, int> perTile;
    bool farOffset = false;
    for (const GrassClump& clump : vegetation().clumps) {
        // Tiles are keyed row by row, so the remainder by 256 gives back the column.
        ++perTile[clump.tileZ * 256 + clump.tileX];
        // An offset in the last quarter shows that clumps are not confined to one part of a tile
        // when a mask pixel is wider than the tile.
        farOffset = farOffset || clump.offsetX > 192;
    }
    EXPECT_EQ(perTile.size(), 128u * 256u) << "the painted left half of the world";
    for (const auto& [tile, count] : perTile) {
        EXPECT_EQ(count, 4);
        EXPECT_LT(tile % 256, 128);
    }
    EXPECT_TRUE(farOffset) << "clumps spread over the whole tile";
}

TEST_F(PlantingTest, SubmergedTilesGetNoGrassOnEightBitTerrain)
{
    ASSERT_NE(AddModel("GRASS.BIN"), nullptr);
    SetMask(kGrassLayer, 64, 64, [](int, int) { return kGreen; });
    VegetationClass meadow = Class(kGreen, "Meadow", kGrassLayer, "GRASS.BIN");
    meadow.perTile = 1;
    vegetation().classes[kGrassLayer] = {meadow};
    // Puts the water at 40 ft over the whole 20-ft ground, so no tile is left dry.
    track.waterLevel = 20;
    ASSERT_TRUE(Plant()) << report;
    EXPECT_TRUE(vegetation().clumps.empty());
    EXPECT_NE(report.find("Grass, Meadow: 0 clumps.\r\n"), std::string::npos) << report;
}

TEST_F(PlantingTest, ObstaclesTakeTheCorridorOrTheMarginAndSkipEmptyTruckStarts)
{
    CTrackModel* gate = AddModel("GATE.BIN");
    ASSERT_NE(gate, nullptr);
    vegetation().corridorFt = 40;
    vegetation().objectMarginFt = 8;
    // Object positions are in half feet, so 1000 means 500 ft, while length and width are in feet.
    // An object without a model gets its radius from these sides: the diagonal of 10 by 24 is 26,
    // half of it 13.
    auto add = [&](long slot, int32_t type, int32_t x, int32_t z, CTrackModel* model) {
        auto object = std::make_unique<TrackObject>();
        object->type = type;
        object->x = x;
        object->z = z;
        object->length = 10;
        object->width = 24;
        object->SetModel(model);
        track.objects.Set(slot, std::move(object));
    };
    add(0, kObjectCheckpoint, 1000, 2000, gate);
    add(1, kObjectDefault, 3000, 2000, gate);
    add(2, kObjectSign, 3000, 4000, nullptr);
    add(3, kObjectLight, 5000, 5000, nullptr);
    add(4, kObjectFog, 5000, 5000, nullptr);
    track.trucks[1].x = 400; // (200, 300) ft
    track.trucks[1].z = 600;

    VegetationObstacles obstacles;
    obstacles.Build(track, vegetation(), 256);
    const double gateFt = ModelHorizontalRadiusFeet(*gate);
    const std::vector<VegetationObstacle>& list = obstacles.List();
    // Objects come first in slot order, then the truck starts. The checks below rely on that
    // order.
    ASSERT_EQ(list.size(), 4u) << "no light, no fog, no truck at (0, 0)";
    EXPECT_EQ(list[0].x1, 500.0);
    EXPECT_EQ(list[0].z1, 1000.0);
    EXPECT_DOUBLE_EQ(list[0].radius, gateFt + 40.0) << "a checkpoint gets the corridor";
    EXPECT_DOUBLE_EQ(list[1].radius, gateFt + 8.0);
    EXPECT_DOUBLE_EQ(list[2].radius, 13.0 + 8.0) << "a box: half its diagonal";
    EXPECT_EQ(list[3].x1, 200.0);
    EXPECT_EQ(list[3].radius, 40.0);

    EXPECT_TRUE(obstacles.IsNear(500.0 + gateFt + 39.9, 1000.0));
    EXPECT_FALSE(obstacles.IsNear(500.0 + gateFt + 40.1, 1000.0));
    // The start is at z 300 and its corridor is 40 ft, so the edge lies at 340, between the two
    // points tested.
    EXPECT_TRUE(obstacles.IsNear(200.0, 339.0));
    EXPECT_FALSE(obstacles.IsNear(200.0, 341.0));
    EXPECT_FALSE(obstacles.IsNear(2500.0, 2500.0)) << "the light's place";
    // The unused truck starts are all at this place, and a corridor there would refuse trees in
    // the world's corner for no reason.
    EXPECT_FALSE(obstacles.IsNear(0.0, 0.0));
}

TEST_F(PlantingTest, CourseSegmentsKeepACorridor)
{
    CourseSegment* s = track.mainCourse.InsertSegment(0);
    ASSERT_NE(s, nullptr);
    s->startX = 200; // (100, 100) to (300, 100) ft
    s->startZ = 200;
    s->endX = 600;
    s->endZ = 200;
    vegetation().corridorFt = -5; // clamped to 0: nothing is near
    VegetationObstacles obstacles;
    obstacles.Build(track, vegetation(), 256);
    // The point lies exactly on the segment, so a width of zero must not count even a distance of
    // zero as near.
    EXPECT_FALSE(obstacles.IsNear(200.0, 100.0));
    vegetation().corridorFt = 20;
    // The obstacles are built again so that the new width is taken up.
    obstacles.Build(track, vegetation(), 256);
    EXPECT_TRUE(obstacles.IsNear(200.0, 119.0));
    EXPECT_FALSE(obstacles.IsNear(200.0, 121.0));
    // 15 ft before the start point is inside the 20-ft corridor, and 21 ft is outside.
    EXPECT_TRUE(obstacles.IsNear(85.0, 100.0)) << "round at the ends";
    EXPECT_FALSE(obstacles.IsNear(79.0, 100.0));
}

TEST_F(PlantingTest, EntriesArePickedByWeightAndSpeciesAreShared)
{
    ASSERT_NE(AddModel("A.BIN"), nullptr);
    ASSERT_NE(AddModel("B.BIN"), nullptr);
    VegetationClass c = Class(kRed, "mixed", kTreeLayer, "A.BIN");
    VegetationEntry b = c.entries[0];
    b.model = "B.BIN";
    b.weight = 3;
    VegetationEntry missing = c.entries[0];
    missing.model = "NONE.BIN";
    VegetationEntry facing = c.entries[0];
    facing.facing = true;
    facing.farModel = "FAR.BIN";
    // The braces copy the entries before the assignment replaces the list, so reading the old
    // first entry here works.
    c.entries = {c.entries[0], missing, b, facing};

    PlantingContext context(track, vegetation(), report);
    PlantingEntryList list;
    // The missing model adds nothing to the total weight: 1 for A, 3 for B and 1 for the facing
    // entry.
    EXPECT_EQ(BuildEntryList(context, c, kTreeLayer, list), 1 + 3 + 1);
    // An unusable entry keeps its place, so indexes in this list match those in the class, as
    // PickEntry needs.
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_TRUE(list.entries[0].usable);
    EXPECT_FALSE(list.entries[1].usable);
    EXPECT_EQ(list.entries[0].species, 0);
    EXPECT_EQ(list.entries[2].species, 1);
    EXPECT_EQ(list.entries[3].species, 2) << "facing makes another species";
    EXPECT_EQ(context.species[2].flags, kSpeciesFacing | kSpeciesCastShadow);
    EXPECT_TRUE(context.species[2].farModel.empty());
    EXPECT_DOUBLE_EQ(list.entries[0].baseOffsetFt, (-32 - 31) / 128.0);
    EXPECT_NE(report.find("A.BIN is facing - its far card is not used.\r\n"), std::string::npos) << report;

    VegetationRng rng;
    // A fixed seed makes the counts below the same on every run.
    rng.Seed(3);
    int picks[4] = {0, 0, 0, 0};
    for (int i = 0; i < 5000; ++i)
        ++picks[PickEntry(rng, c, list, list.totalWeight)];
    EXPECT_EQ(picks[1], 0);
    // B has 3 of 5 shares and A has 1 of 5. With 5,000 picks the standard deviation is below
    // 0.007, so 0.03 leaves ample room.
    EXPECT_NEAR(picks[2] / 5000.0, 0.6, 0.03);
    EXPECT_NEAR(picks[0] / 5000.0, 0.2, 0.03);

    // The same entry again reuses its species; trunk sizes only with a trunk.
    VegetationEntry trunk = c.entries[0];
    trunk.trunkDiameterFt = 1.5f;
    trunk.trunkHeightFt = 10.0f;
    const int withTrunk = AddSpecies(context, trunk, kTreeLayer);
    EXPECT_EQ(withTrunk, 3);
    // The diameter is stored in 1/64 ft (1.5 x 64 = 96) and the height in 1/16 ft (10 x 16 = 160).
    EXPECT_EQ(context.species[3].trunkDiameter, 96);
    EXPECT_EQ(context.species[3].trunkHeight, 160);
    EXPECT_EQ(AddSpecies(context, trunk, kTreeLayer), 3);
    trunk.collide = kCollideModel;
    // The kind of collision is part of what makes a species, so changing it alone adds a new one.
    EXPECT_EQ(AddSpecies(context, trunk, kTreeLayer), 4);
    EXPECT_EQ(context.species[4].collide, kCollideModel);
    EXPECT_EQ(context.species[4].trunkDiameter, 0) << "trunk sizes only with a trunk";
    EXPECT_EQ(context.species[4].trunkHeight, 0);
    // The same entry on the grass layer becomes a separate species without collision, and it
    // counts towards the smaller ground cover limit.
    EXPECT_EQ(AddSpecies(context, trunk, kGrassLayer), 5);
    EXPECT_EQ(context.species[5].collide, 0);
    EXPECT_EQ(context.grassSpecies, 1);
}

TEST_F(PlantingTest, LakesRefuseTreesAndGrassAboveTheirGround)
{
    ASSERT_NE(AddModel("OAK.BIN"), nullptr);
    ASSERT_NE(AddModel("GRASS.BIN"), nullptr);
    LakeEntry lake;
    lake.waterHeight = 50; // 25 ft over the 20-ft ground
    ASSERT_EQ(track.lakes.AddLake(lake), 0);
    std::vector<uint8_t> map(256 * 256, 0);
    for (int z = 0; z < 256; ++z)
        for (int x = 0; x < 10; ++x)
            map[std::size_t(z) * 256 + std::size_t(x)] = 1;
    track.lakes.SetStoredMap(map);
    ASSERT_TRUE(track.lakes.ApplyStoredMap());

    // Paint the strip x < 40 cells for both layers.
    SetMask(kTreeLayer, 256, 256, [](int c, int) { return c < 40 ? kRed : kBlack; });
    SetMask(kGrassLayer, 256, 256, [](int c, int) { return c < 40 ? kGreen : kBlack; });
    VegetationClass oaks = Class(kRed, "Oaks", kTreeLayer, "OAK.BIN");
    oaks.spacingFt = 100;
    oaks.density = 100;
    vegetation().classes[kTreeLayer] = {oaks};
    VegetationClass meadow = Class(kGreen, "Meadow", kGrassLayer, "GRASS.BIN");
    meadow.perTile = 1;
    vegetation().classes[kGrassLayer] = {meadow};
    ASSERT_TRUE(Plant()) << report;
    ASSERT_FALSE(vegetation().trees.empty());
    for (const PlantedTree& t : vegetation().trees)
        EXPECT_GE(t.x >> 13, 10) << "no tree in the lake";
    EXPECT_EQ(report.find(" 0 in water"), std::string::npos) << report;
    // 40 painted columns less 10 flooded ones leave 30, with 256 tiles each and one clump per
    // tile.
    ASSERT_EQ(vegetation().clumps.size(), 30u * 256u) << "flooded tiles get no clumps";
    for (const GrassClump& clump : vegetation().clumps)
        EXPECT_GE(clump.tileX, 10);
}

TEST_F(PlantingTest, TreesOfTwoColoursKeepTheMeanOfTheirSpacings)
{
    ASSERT_NE(AddModel("OAK.BIN"), nullptr);
    // A 256-ft red square left of a 512-ft green one.
    SetMask(kTreeLayer, 256, 256, [](int c, int r) {
        if (c >= 40 && c < 48 && r >= 36 && r < 44)
            return kRed;
        return c >= 48 && c < 64 && r >= 32 && r < 48 ? kGreen : kBlack;
    });
    VegetationClass small = Class(kRed, "Small", kTreeLayer, "OAK.BIN");
    small.spacingFt = 1; // planted as 2
    small.density = 100;
    VegetationClass large = Class(kGreen, "Large", kTreeLayer, "OAK.BIN");
    large.spacingFt = 80;
    large.density = 100;
    vegetation().classes[kTreeLayer] = {large, small};
    ASSERT_TRUE(Plant()) << report;
    std::vector<std::pair<PlantedTree, double>> trees; // with the spacing of its colour
    // The two squares meet at column 48, so a tree's cell alone tells its colour.
    for (const PlantedTree& t : vegetation().trees)
        trees.push_back({t, (t.x >> 13) >= 48 ? 80.0 : 2.0});
    const auto smallCount =
        std::count_if(trees.begin(), trees.end(), [](const auto& t) { return t.second == 2.0; });
    // At spacing 2 the tightest packing of the 256-ft square holds about 19,000 trees, at spacing
    // 1 about 75,000. The two bounds therefore tell the two spacings apart.
    EXPECT_GT(smallCount, 5000);
    EXPECT_LT(smallCount, 30000) << "spacing 1 would fill the tree limit";
    EXPECT_GT(trees.size() - std::size_t(smallCount), 20u);
    int crossPairsChecked = 0;
    for (std::size_t i = 0; i < trees.size(); ++i) {
        // Only pairs with a large tree are checked. Comparing the small ones with each other would
        // take many millions of steps.
        if (trees[i].second != 80.0)
            continue;
        for (std::size_t j = 0; j < trees.size(); ++j) {
            if (i == j)
                continue;
            const double dx = (trees[i].first.x - trees[j].first.x) / 256.0;
            const double dz = (trees[i].first.z - trees[j].first.z) / 256.0;
            // For a large and a small tree this is (80 + 2) / 2 = 41 ft, for two large ones 80 ft.
            const double limit = (trees[i].second + trees[j].second) / 2.0;
            // Counts mixed pairs close enough in x for the 41-ft limit to matter, so that the test
            // cannot pass with the two colours far apart.
            if (trees[j].second == 2.0 && std::abs(dx) < 60)
                ++crossPairsChecked;
            ASSERT_GE(dx * dx + dz * dz, limit * limit - 1e-3) << i << " and " << j;
        }
    }
    EXPECT_GT(crossPairsChecked, 0);
    EXPECT_NE(report.find(" overlapping.\r\n"), std::string::npos);
    EXPECT_EQ(report.find(" 0 overlapping."), std::string::npos)
        << "small trees near the large ones were refused";
}
