/*
 * Checks how CVegetation holds its masks, rules and planted objects, and how its editing calls
 * keep them consistent. Most tests build an object, often through Fill, make one kind of change
 * and compare what was replaced, kept or reset. Some members are public and written directly,
 * which takes a later MarkChanged to be noticed, while the setters raise the revision themselves.
 * Order matters in the setup: SetMask clears the pod flag, and a change of world size clears the
 * contents, so both come before the values they would wipe out.
 */
#include "vegetation/Vegetation.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Takes the characters as bytes without a closing NUL, so CRCs and comparisons see exactly the
// text given.
platform::Blob BlobOf(std::string_view text)
{
    return platform::MakeBlob(std::vector<uint8_t>(text.begin(), text.end()));
}

// A vegetation with something in every part.
void Fill(CVegetation& v)
{
    // The masks go in first because SetMask resets maskFromPod for its layer, which would undo the
    // flag set below.
    v.SetMask(kTreeLayer, BlobOf("tree mask"), "png");
    v.SetMask(kGrassLayer, BlobOf("grass mask"), "tga");
    v.maskFromPod[kGrassLayer] = true;
    v.seed = 77;
    v.corridorFt = 12.5f;
    v.classes[kTreeLayer].resize(2);
    v.classes[kTreeLayer][1].name = "Firs";
    VegetationEntry entry;
    ResetEntry(entry, kTreeLayer);
    entry.model = "FIR.BIN";
    entry.farModel = "FIRFAR.BIN";
    // This entry and the species below use different model names, so a search for a model has to
    // look in both places to find them all.
    v.classes[kTreeLayer][1].entries.push_back(entry);
    // Plain recorded values that are not computed from the masks above, so a copy or a clear can
    // be checked against known numbers.
    v.maskCrc = {1, 2};
    v.maskNamed = {true, false};
    v.masksChanged = true;
    v.species.push_back(VegetationSpecies{"OAK.BIN", "OAKFAR.BIN", 0, 1, 5, 64, 32});
    v.trees.push_back(PlantedTree{100, 200, 300, 0, 9, 4096, 1});
    v.clumps.push_back(GrassClump{1, 2, 0, 3, 4, 5, 6, 7});
}

TEST(VegetationTest, EveryEditRaisesTheRevisionAndNoTwoObjectsShareOne)
{
    // The second object is not edited, so its revision stays fixed while the first one moves on.
    CVegetation v;
    CVegetation other;
    EXPECT_NE(v.GetRevision(), other.GetRevision());
    struct Edit
    {
        const char* what;
        std::function<void(CVegetation&)> edit;
    };
    // The edits run in this order on one object. The first plants two trees, one clump and one
    // species, which makes the indices used by the following edits valid. The copy brings in the
    // empty vegetation, so the tree edits have to come before it.
    const std::vector<Edit> edits = {
        {"planted", [](CVegetation& x) {
             x.SetPlanted({{"T", "", 0, 0, 0, 0, 0}}, {PlantedTree{}, PlantedTree{}}, {GrassClump{}});
         }},
        {"tree in place", [](CVegetation& x) { x.SetTree(1, PlantedTree{5, 6, 7, 0, 9, 4096, 0}); }},
        {"clump in place", [](CVegetation& x) { x.SetClump(0, GrassClump{1, 1, 0, 0, 0, 0, 0, 0}); }},
        {"species in place", [](CVegetation& x) { x.SetSpecies(0, {"U", "", 0, 0, 0, 0, 0}); }},
        {"direct write, marked", [](CVegetation& x) {
             // A direct write does not raise the revision by itself, so MarkChanged has to follow
             // it.
             x.trees[0].rotation = 3;
             x.MarkChanged();
         }},
        {"mask", [](CVegetation& x) { x.SetMask(kTreeLayer, BlobOf("m"), "png"); }},
        {"mask bytes", [](CVegetation& x) { x.ReplaceMaskBytes(kTreeLayer, BlobOf("n")); }},
        {"copy", [&other](CVegetation& x) { EXPECT_TRUE(x.CopyFrom(other)); }},
        {"world size", [](CVegetation& x) { EXPECT_TRUE(x.SetWorldSize(512)); }},
        {"clear planted", [](CVegetation& x) { x.ClearPlanted(); }},
        {"clear", [](CVegetation& x) { x.Clear(); }},
    };
    for (const Edit& e : edits) {
        const uint64_t before = v.GetRevision();
        e.edit(v);
        EXPECT_GT(v.GetRevision(), before) << e.what;
        EXPECT_NE(v.GetRevision(), other.GetRevision()) << e.what;
    }
    EXPECT_EQ(v.trees.size(), 0u);
    // Out-of-range setters change nothing.
    const uint64_t before = v.GetRevision();
    // The last edit cleared the tables, so even index 0 is out of range. A refused call returns
    // false and leaves the revision alone.
    EXPECT_FALSE(v.SetTree(0, PlantedTree{}));
    EXPECT_FALSE(v.SetClump(3, GrassClump{}));
    EXPECT_FALSE(v.SetSpecies(0, VegetationSpecies{}));
    EXPECT_EQ(v.GetRevision(), before);
}

} // namespace

// These are the same defaults that the rules parser leaves in place for missing settings.
TEST(VegetationTest, ANewVegetationHasTheRuleDefaultsAndNothingElse)
{
    CVegetation v;
    EXPECT_EQ(v.GetWorldCells(), 256);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(v.HasMask(kTreeLayer));
    EXPECT_EQ(v.GetMaskTag(kGrassLayer), "");
    EXPECT_EQ(v.seed, 1u);
    EXPECT_FLOAT_EQ(v.corridorFt, 40.0f);
    EXPECT_FLOAT_EQ(v.objectMarginFt, 8.0f);
    EXPECT_TRUE(v.classes[0].empty() && v.classes[1].empty());
    EXPECT_EQ(v.GetErrorText(), "");
    EXPECT_FALSE(v.IsReadOnly());
}

TEST(VegetationTest, NewEntriesAndClassesTakeTheirLayersDefaults)
{
    VegetationEntry tree, grass;
    // A value other than the default shows that ResetEntry overwrites what was there and does not
    // rely on a new entry.
    tree.weight = 99;
    ResetEntry(tree, kTreeLayer);
    ResetEntry(grass, kGrassLayer);
    EXPECT_EQ(tree.weight, 1);
    EXPECT_FLOAT_EQ(tree.scaleMin, 0.8f);
    EXPECT_FLOAT_EQ(tree.scaleMax, 1.25f);
    EXPECT_TRUE(tree.randomRotation);
    EXPECT_EQ(tree.collide, kCollideTrunk);
    EXPECT_TRUE(tree.castShadow);
    EXPECT_TRUE(tree.crossFade);
    EXPECT_FALSE(tree.facing);
    // The layers differ in two defaults: trees collide at the trunk and cast a shadow, grass does
    // neither.
    EXPECT_EQ(grass.collide, kCollideNone);
    EXPECT_FALSE(grass.castShadow);

    VegetationClass c;
    c.name = "x";
    // ResetClass has to drop the entries as well as restore the plain values.
    c.entries.push_back(tree);
    ResetClass(c);
    EXPECT_EQ(c.rgb, (std::array<uint8_t, 3>{128, 128, 128}));
    EXPECT_EQ(c.name, "");
    EXPECT_FLOAT_EQ(c.spacingFt, 18.0f);
    EXPECT_EQ(c.density, 70);
    EXPECT_EQ(c.perTile, 300);
    EXPECT_TRUE(c.entries.empty());
}

TEST(VegetationTest, SetMaskKeepsTheSameBlockAndNormalisesTheTag)
{
    CVegetation v;
    const platform::Blob grass = BlobOf("grass");
    // The tag may be given with or without its dot and in either case. It is stored with a dot in
    // upper case and cut to six characters after the dot, so abcdefghij becomes .ABCDEF.
    v.SetMask(kGrassLayer, grass, ".png");
    v.maskFromPod[kGrassLayer] = true;
    // Setting the same block again still replaces the tag and clears the pod flag, since the call
    // counts as a new mask.
    v.SetMask(kGrassLayer, grass, "tga");
    EXPECT_TRUE(platform::SameBlob(v.GetMask(kGrassLayer), grass));
    EXPECT_EQ(v.GetMaskTag(kGrassLayer), ".TGA");
    EXPECT_FALSE(v.maskFromPod[kGrassLayer]);

    v.SetMask(kTreeLayer, BlobOf("tree"), "abcdefghij");
    EXPECT_EQ(v.GetMaskTag(kTreeLayer), ".ABCDEF");
    // A null block removes the mask and takes its tag along.
    v.SetMask(kTreeLayer, nullptr, "");
    EXPECT_FALSE(v.HasMask(kTreeLayer));
    EXPECT_EQ(v.GetMaskTag(kTreeLayer), "");

    // A block without an extension has no tag; no block never has one.
    v.SetMask(kTreeLayer, BlobOf("tree"), "");
    EXPECT_EQ(v.GetMaskTag(kTreeLayer), "");
    v.SetMask(kTreeLayer, nullptr, "png");
    EXPECT_EQ(v.GetMaskTag(kTreeLayer), "");

    // Layers other than 0 and 1 are ignored on setting, and asking about one gives no mask and a
    // CRC of 0 instead of reading past the arrays.
    v.SetMask(2, BlobOf("x"), "png");
    v.SetMask(-1, BlobOf("x"), "png");
    EXPECT_FALSE(v.HasMask(2));
    EXPECT_EQ(v.GetMaskCrc(2), 0u);
}

// ReplaceMaskBytes swaps the contents of a mask that stays the same in name and origin, whereas
// SetMask starts a new one and clears the pod flag.
TEST(VegetationTest, ReplaceMaskBytesKeepsTagAndPodFlag)
{
    CVegetation v;
    v.SetMask(kTreeLayer, BlobOf("small"), "TGA");
    v.maskFromPod[kTreeLayer] = true;
    v.ReplaceMaskBytes(kTreeLayer, BlobOf("enlarged"));
    EXPECT_EQ(*v.GetMask(kTreeLayer), std::vector<uint8_t>({'e', 'n', 'l', 'a', 'r', 'g', 'e', 'd'}));
    EXPECT_EQ(v.GetMaskTag(kTreeLayer), ".TGA");
    EXPECT_TRUE(v.maskFromPod[kTreeLayer]);
}

TEST(VegetationTest, MaskCrcIsTheStandardCrc32OfTheFileBytes)
{
    CVegetation v;
    EXPECT_EQ(v.GetMaskCrc(kTreeLayer), 0u);
    v.SetMask(kTreeLayer, BlobOf("123456789"), "png");
    // This is the published check value of CRC-32 for the digits 1 to 9, so it pins the
    // polynomial, the bit order and the final inversion at once.
    EXPECT_EQ(v.GetMaskCrc(kTreeLayer), 0xCBF43926u);
    // A layer without a mask gives 0, the same as an empty run of bytes.
    EXPECT_EQ(v.GetMaskCrc(kGrassLayer), 0u);
    EXPECT_EQ(VegetationCrc32({}), 0u);
}

// A recorded CRC of 0 means there is nothing to compare with, so a mask that is present does not
// count as changed. A removed mask has a CRC of 0, which differs from a recorded one and does
// count.
TEST(VegetationTest, MasksChangedOnlyForARecordedCrcThatDiffers)
{
    struct Case
    {
        const char* what;
        uint32_t recorded;
        bool hasMask;
        bool expected;
    };
    const uint32_t crc = 0xCBF43926u; // of "123456789"
    const Case cases[] = {
        {"nothing recorded", 0, true, false}, {"nothing recorded, no mask", 0, false, false},
        {"same mask", crc, true, false},      {"another mask", crc + 1, true, true},
        {"mask removed", crc, false, true},
    };
    for (const Case& c : cases) {
        CVegetation v;
        if (c.hasMask)
            v.SetMask(kGrassLayer, BlobOf("123456789"), "png");
        v.maskCrc[kGrassLayer] = c.recorded;
        v.UpdateMasksChanged();
        EXPECT_EQ(v.masksChanged, c.expected) << c.what;
    }
}

TEST(VegetationTest, WorldSizeChangesClearEverythingAndOnlyValidSizesAreTaken)
{
    CVegetation v;
    Fill(v);
    // Setting the current size succeeds and keeps the contents, so a caller may repeat it.
    EXPECT_TRUE(v.SetWorldSize(256));
    EXPECT_FALSE(v.IsEmpty());
    // A refused size leaves both the old size and the contents as they were.
    EXPECT_FALSE(v.SetWorldSize(300));
    EXPECT_EQ(v.GetWorldCells(), 256);
    EXPECT_FALSE(v.IsEmpty());
    EXPECT_TRUE(v.SetWorldSize(512));
    EXPECT_EQ(v.GetWorldCells(), 512);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(v.HasMask(kTreeLayer));
    // The rule settings go with the planting: Fill had set the seed to 77.
    EXPECT_EQ(v.seed, 1u);
}

TEST(VegetationTest, EnlargeOnlyFrom256To512AndKeepsThePlanting)
{
    CVegetation v;
    Fill(v);
    // 256 is refused as a target, and after the move to 512 a second call fails because the size
    // is no longer 256. Unlike SetWorldSize, a successful call keeps trees and masks.
    EXPECT_FALSE(v.EnlargeTo512(256));
    EXPECT_TRUE(v.EnlargeTo512(512));
    EXPECT_EQ(v.GetWorldCells(), 512);
    EXPECT_EQ(v.trees.size(), 1u);
    EXPECT_TRUE(v.HasMask(kGrassLayer));
    EXPECT_FALSE(v.EnlargeTo512(512));
}

// Each object gets one kind of content, so a part that IsEmpty overlooks shows up on its own.
TEST(VegetationTest, IsEmptyLooksAtMasksClassesPlantsAndTheRawImage)
{
    CVegetation onlyClass;
    onlyClass.classes[kGrassLayer].resize(1);
    EXPECT_FALSE(onlyClass.IsEmpty());

    CVegetation onlyMask;
    onlyMask.SetMask(kGrassLayer, BlobOf("m"), "png");
    EXPECT_FALSE(onlyMask.IsEmpty());

    CVegetation onlyRaw;
    const std::vector<uint8_t> raw = {1, 2, 3};
    ASSERT_TRUE(onlyRaw.KeepRawImage(raw));
    EXPECT_FALSE(onlyRaw.IsEmpty());

    CVegetation onlyClump;
    onlyClump.clumps.push_back({});
    EXPECT_FALSE(onlyClump.IsEmpty());

    // A species table alone plants nothing.
    CVegetation onlySpecies;
    onlySpecies.species.push_back({});
    // Changed rule settings do not count as content either.
    onlySpecies.seed = 5;
    EXPECT_TRUE(onlySpecies.IsEmpty());
}

TEST(VegetationTest, ClearKeepsTheWorldSizeAndResetsEverythingElse)
{
    CVegetation v;
    // The size is set before Fill because changing it clears the vegetation.
    ASSERT_TRUE(v.SetWorldSize(512));
    Fill(v);
    v.SetErrorText("old");
    v.Clear();
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.GetWorldCells(), 512);
    EXPECT_EQ(v.species.size(), 0u);
    EXPECT_EQ(v.maskCrc, (std::array<uint32_t, 2>{0, 0}));
    EXPECT_EQ(v.maskNamed, (std::array<bool, 2>{false, false}));
    EXPECT_FALSE(v.maskFromPod[kGrassLayer]);
    EXPECT_FALSE(v.masksChanged);
    EXPECT_FLOAT_EQ(v.corridorFt, 40.0f);
    // Clear also drops the error text, which CopyFrom leaves alone.
    EXPECT_EQ(v.GetErrorText(), "");
}

TEST(VegetationTest, CopyFromCopiesEverythingButTheErrorText)
{
    CVegetation source;
    ASSERT_TRUE(source.SetWorldSize(512));
    Fill(source);
    source.SetErrorText("source error");

    CVegetation target;
    target.SetErrorText("target error");
    // The target starts with three grass classes that the source lacks, so the comparison below
    // fails if the copy merges instead of replacing.
    target.classes[kGrassLayer].resize(3);
    ASSERT_TRUE(target.CopyFrom(source));
    EXPECT_EQ(target.GetWorldCells(), 512);
    EXPECT_EQ(target.GetErrorText(), "target error");
    EXPECT_EQ(*target.GetMask(kTreeLayer), *source.GetMask(kTreeLayer));
    EXPECT_EQ(target.GetMaskTag(kGrassLayer), ".TGA");
    EXPECT_EQ(target.maskFromPod, source.maskFromPod);
    EXPECT_EQ(target.seed, 77u);
    EXPECT_FLOAT_EQ(target.corridorFt, 12.5f);
    EXPECT_EQ(target.classes, source.classes);
    EXPECT_EQ(target.maskCrc, source.maskCrc);
    EXPECT_EQ(target.maskNamed, source.maskNamed);
    EXPECT_TRUE(target.masksChanged);
    EXPECT_EQ(target.species, source.species);
    EXPECT_EQ(target.trees, source.trees);
    EXPECT_EQ(target.clumps, source.clumps);

    // Independent afterwards.
    source.trees.clear();
    source.classes[kTreeLayer][1].entries[0].model = "OTHER.BIN";
    EXPECT_EQ(target.trees.size(), 1u);
    EXPECT_EQ(target.classes[kTreeLayer][1].entries[0].model, "FIR.BIN");

    // Copying an object onto itself has to keep the contents, which a copy that cleared its target
    // first would lose.
    ASSERT_TRUE(target.CopyFrom(target));
    EXPECT_EQ(target.trees.size(), 1u);
}

TEST(VegetationTest, CopyFromCarriesTheReadOnlyImage)
{
    CVegetation source;
    const std::vector<uint8_t> raw = {'M', 'V', 'E', 'G', 9};
    ASSERT_TRUE(source.KeepRawImage(raw));
    CVegetation target;
    // The target is filled beforehand to show that taking over a raw image removes the trees and
    // masks it had.
    Fill(target);
    ASSERT_TRUE(target.CopyFrom(source));
    EXPECT_TRUE(target.IsReadOnly());
    EXPECT_EQ(std::vector<uint8_t>(target.GetRawImage().begin(), target.GetRawImage().end()), raw);
    EXPECT_TRUE(target.trees.empty());
    EXPECT_FALSE(target.HasMask(kTreeLayer));
}

TEST(VegetationTest, UsesModelSearchesSpeciesAndEveryEntryIgnoringCase)
{
    CVegetation v;
    Fill(v);
    v.classes[kGrassLayer].resize(1);
    VegetationEntry grass;
    ResetEntry(grass, kGrassLayer);
    grass.model = "Tuft.bin";
    v.classes[kGrassLayer][0].entries.push_back(grass);

    for (const char* name : {"oak.bin", "OAKFAR.BIN", "fir.BIN", "firfar.bin", "TUFT.BIN"})
        EXPECT_TRUE(v.UsesModel(name)) << name;
    // Names match as a whole, so a missing extension or a leading folder does not match. The empty
    // name must give false even though the grass entry above was given no far model.
    for (const char* name : {"", "OAK", "MODELS\\OAK.BIN", "PINE.BIN"})
        EXPECT_FALSE(v.UsesModel(name)) << name;
}

TEST(VegetationTest, ErrorTextIsCutTo159Characters)
{
    CVegetation v;
    // Longer text is shortened rather than refused, so its beginning stays readable.
    v.SetErrorText(std::string(300, 'e'));
    EXPECT_EQ(v.GetErrorText().size(), 159u);
}
