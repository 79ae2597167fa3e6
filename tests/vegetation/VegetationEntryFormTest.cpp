// The Vegetation Model dialog's decisions without its widgets: what it shows
// for an entry, what it offers per layer, collision and facing, and what it
// stores.

#include "vegetation/VegetationEntryForm.h"

#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

// A valid tree entry to start from: reset to the tree layer's defaults and given a model, so that
// each test changes just the fields it is about.
VegetationEntry TreeEntry()
{
    VegetationEntry entry;
    ResetEntry(entry, kTreeLayer);
    entry.model = "OAK.BIN";
    return entry;
}

} // namespace

// Stored values outside their range are moved to the nearest limit when the form opens, not
// rejected: weight 5000 becomes 1000 and a trunk height of -3 becomes 0. The entry itself may
// therefore hold values that the dialog does not show.
TEST(VegetationEntryForm, OpensWithEachValueInItsRange)
{
    VegetationEntry entry = TreeEntry();
    entry.weight = 5000;
    entry.scaleMin = 0.01f;
    entry.scaleMax = 40.0f;
    entry.trunkDiameterFt = 1200.0f;
    entry.trunkHeightFt = -3.0f;
    entry.sinkFt = 51.0f;
    entry.detail = 7;
    entry.maxSlopeDeg = 95.0f;
    VegetationEntryForm form = EntryFormFromEntry(entry, kTreeLayer);
    EXPECT_EQ(form.weight, 1000);
    EXPECT_EQ(form.scaleMin, 0.0625f);
    EXPECT_EQ(form.scaleMax, 16.0f);
    EXPECT_EQ(form.trunkDiameterFt, 1000.0f);
    EXPECT_EQ(form.trunkHeightFt, 0.0f);
    EXPECT_EQ(form.sinkFt, 50.0f);
    EXPECT_EQ(form.detail, 2);
    EXPECT_EQ(form.maxSlopeDeg, 90.0f);

    // Zero is below the weight's range and opens as 1. The two scales are each within 0.0625 to 16
    // but reversed, which the form settles by moving the maximum, not the minimum.
    entry.weight = 0;
    entry.scaleMin = 3.0f;
    entry.scaleMax = 2.0f;
    form = EntryFormFromEntry(entry, kTreeLayer);
    EXPECT_EQ(form.weight, 1);
    EXPECT_EQ(form.scaleMin, 3.0f);
    EXPECT_EQ(form.scaleMax, 3.0f); // raised to the minimum
}

TEST(VegetationEntryForm, CollideShownAsNoneOnGrassOrWhenUnknown)
{
    struct Case
    {
        int layer;
        int stored;
        int shown;
    };
    // The layer passed to EntryFormFromEntry decides, not the one the entry was reset for: the
    // entry is a tree entry in each case, yet with kGrassLayer both 1 and 2 open as 0. On the tree
    // layer, values outside 0 to 2 also fall back to 0.
    for (const Case& c : {Case{kTreeLayer, 2, 2}, Case{kTreeLayer, 1, 1}, Case{kGrassLayer, 2, 0},
                          Case{kGrassLayer, 1, 0}, Case{kTreeLayer, 3, 0}, Case{kTreeLayer, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.layer << " " << c.stored);
        VegetationEntry entry = TreeEntry();
        entry.collide = c.stored;
        EXPECT_EQ(EntryFormFromEntry(entry, c.layer).collide, c.shown);
    }
}

TEST(VegetationEntryForm, EnablingByLayerCollideAndFacing)
{
    // The expected flags are filled in by position, so the rows depend on the member order of
    // VegetationEntryEnabling. Trunk needs the tree layer and collide 1, a facing entry loses its
    // far model, and cross-fade needs the tree layer without facing.
    struct Case
    {
        int layer;
        int collide;
        bool facing;
        VegetationEntryEnabling expected;
    };
    // collide, detail, maxSlope, trunk, farModel, crossFade
    const Case cases[] = {
        {kTreeLayer, 0, false, {true, true, true, false, true, true}},
        {kTreeLayer, 1, false, {true, true, true, true, true, true}},
        {kTreeLayer, 2, false, {true, true, true, false, true, true}},
        {kTreeLayer, 1, true, {true, true, true, true, false, false}},
        {kGrassLayer, 0, false, {false, false, false, false, true, false}},
        {kGrassLayer, 1, false, {false, false, false, false, true, false}},
        {kGrassLayer, 0, true, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer << " " << c.collide << " " << c.facing);
        const VegetationEntryEnabling on = EntryEnabling(c.layer, c.collide, c.facing);
        EXPECT_EQ(on.collide, c.expected.collide);
        EXPECT_EQ(on.detail, c.expected.detail);
        EXPECT_EQ(on.maxSlope, c.expected.maxSlope);
        EXPECT_EQ(on.trunk, c.expected.trunk);
        EXPECT_EQ(on.farModel, c.expected.farModel);
        EXPECT_EQ(on.crossFade, c.expected.crossFade);
    }
}

TEST(VegetationEntryForm, ModelChoicesAreBaseNamesSortedWithTheEntrysOwn)
{
    auto track = std::make_unique<CTrackPOD>();
    // One name with a backslash, one with a slash and one without a folder, given out of order.
    // Their slots are 3, 103 and 203, so the list must be gathered across gaps and then sorted.
    const char* names[] = {"MODELS\\pine.BIN", "MODELS/Birch.BIN", "ACER.BIN"};
    long slot = 3;
    for (const char* name : names) {
        auto model = std::make_unique<CTrackModel>();
        model->Reset(name);
        track->models.Set(slot, std::move(model));
        slot += 100;
    }
    EXPECT_EQ(EntryModelChoices(*track, ""), (std::vector<std::string>{"ACER.BIN", "Birch.BIN", "pine.BIN"}));
    // A model the track no longer holds is listed so that it can stay selected.
    EXPECT_EQ(EntryModelChoices(*track, "GONE.BIN"),
              (std::vector<std::string>{"ACER.BIN", "Birch.BIN", "GONE.BIN", "pine.BIN"}));
    // The entry's own model is already in the track here, so it must not be listed a second time.
    EXPECT_EQ(EntryModelChoices(*track, "ACER.BIN").size(), 3u);
}

// A default form lacks a model and nothing else, since adding one makes it pass. Opening an entry
// raises a maximum scale that is too small, so a reversed pair such as 2 and 1 comes from later
// input and must be caught here.
TEST(VegetationEntryForm, ChecksOnOk)
{
    VegetationEntryForm form;
    EXPECT_EQ(CheckEntryForm(form), EntryFormProblem::NoModel);
    EXPECT_STREQ(EntryFormProblemText(EntryFormProblem::NoModel), "Choose a model.");
    form.model = "OAK.BIN";
    EXPECT_EQ(CheckEntryForm(form), EntryFormProblem::None);
    form.scaleMin = 2.0f;
    form.scaleMax = 1.0f;
    EXPECT_EQ(CheckEntryForm(form), EntryFormProblem::ScaleReversed);
    EXPECT_STREQ(EntryFormProblemText(EntryFormProblem::ScaleReversed),
                 "The smallest scale cannot be larger than the largest scale.");
}

TEST(VegetationEntryForm, StoresBareNamesAndOnlyWhatTheLayerAndCollideUse)
{
    VegetationEntryForm form;
    form.model = "OAK.BIN";
    // The surrounding blanks and the folder both have to go, leaving V1234.BIN.
    form.farModel = "  cards\\V1234.BIN  ";
    form.weight = 7;
    form.collide = kCollideModel;
    form.trunkDiameterFt = 3.0f;
    form.trunkHeightFt = 9.0f;
    form.maxSlopeDeg = 30.0f;
    form.detail = 1;
    VegetationEntry entry;
    StoreEntryForm(form, kTreeLayer, entry);
    EXPECT_EQ(entry.model, "OAK.BIN");
    EXPECT_EQ(entry.farModel, "V1234.BIN");
    EXPECT_EQ(entry.weight, 7);
    EXPECT_EQ(entry.collide, kCollideModel);
    // Trunk sizes typed while the collide list shows Model are not kept.
    EXPECT_EQ(entry.trunkDiameterFt, 0.0f);
    EXPECT_EQ(entry.trunkHeightFt, 0.0f);
    EXPECT_EQ(entry.maxSlopeDeg, 30.0f);

    // The same form is stored again with another collide choice. It still holds 3 and 9, because
    // the earlier store left the typed trunk sizes out of the entry without clearing them in the
    // form.
    form.collide = kCollideTrunk;
    StoreEntryForm(form, kTreeLayer, entry);
    EXPECT_EQ(entry.trunkDiameterFt, 3.0f);
    EXPECT_EQ(entry.trunkHeightFt, 9.0f);

    // Grass: a stored collide of 2 opens as None and is saved as 0; no slope.
    VegetationEntry grass = TreeEntry();
    grass.collide = kCollideModel;
    grass.maxSlopeDeg = 20.0f;
    VegetationEntryForm grassForm = EntryFormFromEntry(grass, kGrassLayer);
    StoreEntryForm(grassForm, kGrassLayer, grass);
    EXPECT_EQ(grass.collide, kCollideNone);
    EXPECT_EQ(grass.maxSlopeDeg, 0.0f);

    // A name of 80 characters is cut to 63, the same length at which the vegetation file's reader
    // stops a species name.
    form.model = std::string(80, 'M');
    StoreEntryForm(form, kTreeLayer, entry);
    EXPECT_EQ(entry.model.size(), 63u);
}
