// The Vegetation dialog's decisions without its widgets: its texts, its
// enabling, the new seed, the colour fields read back, and mask loading.

#include "vegetation/VegetationDlgRules.h"

#include "vegetation/MaskTga.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Entries start from ResetEntry's tree defaults, and the row texts below depend on them, such as
// the size range 0.8 - 1.25. The class keeps its own defaults for spacing and density, which the
// colour field test relies on.
VegetationClass ClassWith(int entries)
{
    VegetationClass c;
    c.name = "Forest";
    c.rgb = {0, 200, 0};
    for (int i = 0; i < entries; ++i) {
        VegetationEntry entry;
        ResetEntry(entry, kTreeLayer);
        entry.model = "OAK.BIN";
        c.entries.push_back(entry);
    }
    return c;
}

// Gives each test a real folder on disk and removes it with its contents afterwards. The process
// id in the name keeps two test programs running at once from deleting each other's files.
class MaskFiles : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. An empty vector still creates a file
        // of zero bytes, which the empty.png case needs.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ormel-vegdlg-" + std::to_string(getpid()));
};

} // namespace

TEST(VegetationDlgRules, TextsOfTheColourListRowsAndNumbers)
{
    VegetationClass c = ClassWith(1);
    EXPECT_EQ(VegetationColourText(c), "Forest  (0,200,0)  - 1 model");
    c.name.clear();
    c.entries.clear();
    EXPECT_EQ(VegetationColourText(c), "(unnamed)  (0,200,0)  - 0 models");

    VegetationEntry entry = ClassWith(1).entries[0];
    entry.weight = 12;
    entry.collide = kCollideModel;
    entry.detail = 5;
    entry.facing = true;
    entry.castShadow = false;
    const std::array<std::string, 8> row = VegetationEntryRow(entry);
    EXPECT_EQ(row, (std::array<std::string, 8>{"OAK.BIN", "12", "0.8 - 1.25", "Model", "Complex", "No", "Yes",
                                               "Yes"}));
    // Index 4 is the detail column. The number is shown as a word, Complex for 5 and Sparse for
    // -1.
    entry.detail = -1;
    EXPECT_EQ(VegetationEntryRow(entry)[4], "Sparse");

    EXPECT_EQ(GroupDigits(500001), "500 001");
    EXPECT_EQ(GroupDigits(2097152), "2 097 152");
    EXPECT_EQ(GroupDigits(999), "999");
}

TEST(VegetationDlgRules, MaskLine)
{
    CVegetation vegetation;
    EXPECT_EQ(VegetationMaskLine(vegetation, kTreeLayer, "HILLS"), "(none)");
    // Sizes round up to whole kilobytes, so 1025 bytes, one more than 1 KB, reads as 2 KB.
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(std::vector<uint8_t>(1025, 1)), "png");
    EXPECT_EQ(VegetationMaskLine(vegetation, kTreeLayer, "HILLS"), "PNG, 2 KB, not yet saved");
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(std::vector<uint8_t>(10, 1)), "tga");
    // With this flag set the line shows the mask's file path, made from the track name, a layer
    // suffix and the tag in capitals, in place of its format and size.
    vegetation.maskFromPod[kGrassLayer] = true;
    EXPECT_EQ(VegetationMaskLine(vegetation, kGrassLayer, "HILLS"), "ART\\HILLS_G.TGA");
}

TEST(VegetationDlgRules, StatusShowsTheFirstNoteThatApplies)
{
    CVegetation vegetation;
    EXPECT_EQ(VegetationStatusText(vegetation, false), "0 trees, 0 grass clumps, 0 species");
    EXPECT_EQ(VegetationStatusText(vegetation, true), "0 trees, 0 grass clumps, 0 species\nThe rules have "
                                                      "changed since planting - Re-plant to apply them.");
    // A class with no plants yet gives the note about planting, which comes ahead of the one about
    // changed rules although the flag passed is still true.
    vegetation.classes[kTreeLayer].push_back(ClassWith(1));
    EXPECT_EQ(VegetationStatusText(vegetation, true),
              "0 trees, 0 grass clumps, 0 species\nNot planted yet - press Re-plant.");
    // Changed masks come ahead of both earlier notes, and all three conditions hold at this point.
    vegetation.masksChanged = true;
    EXPECT_EQ(
        VegetationStatusText(vegetation, true),
        "0 trees, 0 grass clumps, 0 species\nThe masks have changed since planting - Re-plant to update.");
    // A kept raw image outranks the changed-rules note. The counts stay at zero because its plants
    // are not unpacked into the lists.
    CVegetation raw;
    const uint8_t image[40] = {'M', 'V', 'E', 'G', 2};
    ASSERT_TRUE(raw.KeepRawImage(image));
    EXPECT_EQ(VegetationStatusText(raw, true),
              "0 trees, 0 grass clumps, 0 species\nThis vegetation came from "
              "another tool and is read-only. Clear All to author your own.");
}

TEST(VegetationDlgRules, EnablingByMaskColourEntriesRowAndReadOnly)
{
    CVegetation vegetation;
    // The -1 means that no colour is selected and false that no model row is. Planting and loading
    // do not depend on either, so they stay enabled on empty vegetation.
    VegetationDlgEnabling on = VegetationDialogEnabling(vegetation, kTreeLayer, -1, false);
    EXPECT_TRUE(on.seedAndRules && on.load && on.plantAndCards && on.showSpacing);
    EXPECT_FALSE(on.clear || on.classFields || on.add || on.editRemove);

    vegetation.SetMask(kGrassLayer, platform::MakeBlob(std::vector<uint8_t>(4, 1)), "png");
    // Seven entries leave one place free, so Add is still enabled here and the eighth entry below
    // closes it.
    vegetation.classes[kGrassLayer].push_back(ClassWith(7));
    on = VegetationDialogEnabling(vegetation, kGrassLayer, 0, false);
    EXPECT_TRUE(on.clear && on.classFields && on.add);
    EXPECT_FALSE(on.showSpacing || on.editRemove);
    EXPECT_TRUE(VegetationDialogEnabling(vegetation, kGrassLayer, 0, true).editRemove);
    // Clear looks at the layer being shown. The grass layer has a mask but the tree layer has
    // none, so there is nothing to clear.
    EXPECT_FALSE(VegetationDialogEnabling(vegetation, kTreeLayer, 0, true).clear);
    // Eight entries: Add is disabled.
    vegetation.classes[kGrassLayer][0].entries.push_back(vegetation.classes[kGrassLayer][0].entries[0]);
    EXPECT_FALSE(VegetationDialogEnabling(vegetation, kGrassLayer, 0, true).add);

    CVegetation raw;
    const uint8_t image[40] = {'M', 'V', 'E', 'G', 2};
    ASSERT_TRUE(raw.KeepRawImage(image));
    on = VegetationDialogEnabling(raw, kTreeLayer, -1, false);
    EXPECT_FALSE(on.seedAndRules || on.load || on.clear || on.plantAndCards);
}

TEST(VegetationDlgRules, NewSeedIsAXorshiftStepOfTheTickNeverZero)
{
    uint32_t t = 12345;
    t ^= t << 13;
    t ^= t >> 17;
    t ^= t << 5;
    EXPECT_EQ(NewVegetationSeed(12345), t);
    // A xorshift step turns 0 into 0 again, so a tick of 0 needs its own result, 1, to keep the
    // seed from being zero.
    EXPECT_EQ(NewVegetationSeed(0), 1u);
}

TEST(VegetationDlgRules, ColourFieldsAreClampedAndWrittenBack)
{
    struct Case
    {
        const char* spacing;
        const char* density;
        float spacingKept;
        int densityKept;
        const char* spacingShown;
    };
    // The first two cases pass the upper and lower limits: 500 and 2 for spacing, 100 and 0 for
    // density. Empty fields keep the values the class already had, 18 and 70, and spaces around a
    // number are accepted.
    for (const Case& c : {Case{"700", "150", 500.0f, 100, "500"}, Case{"1", "-3", 2.0f, 0, "2"},
                          Case{"", "", 18.0f, 70, "18"}, Case{"12.5", " 40 ", 12.5f, 40, "12.5"}}) {
        SCOPED_TRACE(c.spacing);
        VegetationClass vegetationClass = ClassWith(0);
        // The fields are filled from the class first, so the name goes back unchanged and
        // nameChanged stays false.
        VegetationColourFields fields = ColourFieldsOf(vegetationClass);
        fields.spacing = c.spacing;
        fields.density = c.density;
        const VegetationColourStore stored = StoreColourFields(vegetationClass, kTreeLayer, fields);
        EXPECT_EQ(vegetationClass.spacingFt, c.spacingKept);
        EXPECT_EQ(vegetationClass.density, c.densityKept);
        EXPECT_EQ(fields.spacing, c.spacingShown);
        // Whether the rules changed is judged on the stored values and not on the typed text, so
        // the case with empty fields must report no change.
        EXPECT_EQ(stored.rulesChanged, c.spacingKept != 18.0f || c.densityKept != 70);
        EXPECT_FALSE(stored.nameChanged);
    }
    VegetationClass grass = ClassWith(0);
    VegetationColourFields fields = ColourFieldsOf(grass);
    fields.perTile = "5000";
    fields.spacing = "3"; // not read on the grass layer
    fields.name = std::string(40, 'n');
    const VegetationColourStore stored = StoreColourFields(grass, kGrassLayer, fields);
    // The grass layer reads perTile, clamping 5000 to 1024, and ignores the spacing field. The
    // name is cut from 40 to 31 characters.
    EXPECT_EQ(grass.perTile, 1024);
    EXPECT_EQ(grass.spacingFt, 18.0f);
    EXPECT_EQ(grass.name, std::string(31, 'n'));
    EXPECT_TRUE(stored.nameChanged);
    EXPECT_TRUE(stored.rulesChanged);
    EXPECT_EQ(fields.perTile, "1024");
}

TEST_F(MaskFiles, LoadingRefusesAndKeepsTheOldMask)
{
    CVegetation vegetation;
    const std::string good = Write("good_v.tga", TwoColourMaskTga(64, 64, {0, 200, 0}, {200, 0, 0}));
    MaskLoadResult result = LoadVegetationMaskFile(vegetation, kTreeLayer, good);
    ASSERT_TRUE(result.loaded) << result.error;
    // Loading also creates one class for each colour found, here the two halves of the image. Both
    // colours cover whole halves, so no pixel is left unmatched.
    ASSERT_EQ(vegetation.classes[kTreeLayer].size(), 2u);
    EXPECT_EQ(vegetation.GetMaskTag(kTreeLayer), ".TGA");
    EXPECT_EQ(result.unmatchedFraction, 0.0);
    EXPECT_FALSE(result.identicalMasks);
    const platform::Blob kept = vegetation.GetMask(kTreeLayer);

    struct Case
    {
        std::string path;
        std::string error;
    };
    std::vector<uint8_t> wide = TwoColourMaskTga(2, 1, {1, 1, 1}, {2, 2, 2});
    // Bytes 12 and 13 hold the width, low byte first. The header now claims 20000 pixels while the
    // data still holds two, so the size check has to refuse it.
    wide[12] = uint8_t(20000 & 0xFF);
    wide[13] = uint8_t(20000 >> 8);
    const Case cases[] = {
        {Write("mask.bmp", {1, 2, 3}), "A vegetation mask must be a PNG or TGA image."},
        {Write("noext", {1, 2, 3}), "A vegetation mask must be a PNG or TGA image."},
        {(folder / "missing.png").string(), "The file could not be opened."},
        {Write("empty.png", {}), "The file could not be read (or is empty, or there was not enough memory)."},
        {Write("junk.PNG", {1, 2, 3, 4}),
         "The mask could not be used and was not loaded. The mask you had is unchanged.\n\n"},
        {Write("wide.tga", wide),
         "The mask could not be used and was not loaded. The mask you had is unchanged.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        result = LoadVegetationMaskFile(vegetation, kTreeLayer, c.path);
        EXPECT_FALSE(result.loaded);
        // Just the start is compared, because for files that reach the decoder its own reason
        // follows the blank line. The capitals in junk.PNG show that the extension check ignores
        // case.
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error);
        EXPECT_TRUE(platform::SameBlob(vegetation.GetMask(kTreeLayer), kept));
        EXPECT_EQ(vegetation.classes[kTreeLayer].size(), 2u);
    }
    // The decoder's own reason follows the refusal.
    result = LoadVegetationMaskFile(vegetation, kTreeLayer, (folder / "wide.tga").string());
    EXPECT_NE(result.error.find("The mask has an unreasonable size."), std::string::npos) << result.error;

    result = LoadVegetationMaskFile(vegetation, kGrassLayer, good);
    ASSERT_TRUE(result.loaded);
    // The same image on both layers is loaded and merely reported through this flag, not refused.
    EXPECT_TRUE(result.identicalMasks);
}

TEST(VegetationDlgRules, HardEdgeText)
{
    EXPECT_EQ(MaskHardEdgeText(0.0234),
              "Paint vegetation masks with a hard-edged brush (no anti-aliasing).\n\n"
              "2.3% of the painted pixels match none of the colours found.");
}
