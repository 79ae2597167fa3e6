// The Vegetation Model dialog on its own: what it shows for an entry, which
// fields it offers by layer, collision and facing, and what OK stores or refuses.

#include "vegetation/ui/VegetationEntryDlg.h"

#include "DialogText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives a CVegetationEntryDlg by hand, without a parent window or an event loop. Open hands the
// dialog its track, layer and entry and then runs OnInitDialog, so the widgets are filled before a
// test reads them by control id. The tests change widgets as a user would, press OK through
// accept(), and judge the outcome by result() and by what was stored in dialog->entry. The dialog
// holds a plain pointer to the fixture's track, so the track has to outlive it.
class VegetationEntryDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Slot 0 gets PINE and slot 1 BIRCH, out of alphabetical order on purpose: finding
        // BIRCH.BIN first in the combo shows that the list does not follow the slots.
        for (const char* name : {"MODELS\\PINE.BIN", "MODELS\\BIRCH.BIN"}) {
            auto model = std::make_unique<CTrackModel>();
            model->Reset(name);
            track->models.Set(slot++, std::move(model));
        }
    }
    // The inputs must be in place before OnInitDialog, which fills the widgets from them. A second
    // call replaces the dialog but keeps the track.
    void Open(int layer, const VegetationEntry& entry)
    {
        dialog = std::make_unique<CVegetationEntryDlg>();
        dialog->track = track.get();
        dialog->layer = layer;
        dialog->entry = entry;
        dialog->OnInitDialog();
    }
    bool On(int id) { return platform::Control<QWidget>(dialog.get(), id)->isEnabled(); }
    QComboBox* Combo(int id) { return platform::Control<QComboBox>(dialog.get(), id); }
    // setText raises textChanged but not textEdited, so a handler tied to typing alone would not
    // run here.
    void Type(int id, const char* text) { platform::Control<QLineEdit>(dialog.get(), id)->setText(text); }
    // Starts from the layer's own defaults through ResetEntry, so a test sets just the fields it
    // is about. An empty name stands for no model chosen.
    static VegetationEntry Entry(int layer, const char* model)
    {
        VegetationEntry entry;
        ResetEntry(entry, layer);
        entry.model = model;
        return entry;
    }
    // Declared before dialog, so it is destroyed after it.
    std::unique_ptr<CTrackPOD> track = std::make_unique<CTrackPOD>();
    long slot = 0;
    std::unique_ptr<CVegetationEntryDlg> dialog;
};

} // namespace

TEST_F(VegetationEntryDlgTest, ShowsTheEntryWithAMissingModelAddedAndSelected)
{
    VegetationEntry entry = Entry(kTreeLayer, "GONE.BIN");
    // Above the range of 1 to 1000, so the weight field has to show 1000 instead.
    entry.weight = 5000;
    entry.detail = 1;
    Open(kTreeLayer, entry);
    EXPECT_EQ(dialog->objectName(), "250");
    EXPECT_EQ(dialog->windowTitle(), "Vegetation Model");
    QComboBox* models = Combo(CVegetationEntryDlg::kModel);
    // Two models from the track plus GONE.BIN, which the entry names but the track lacks.
    ASSERT_EQ(models->count(), 3);
    EXPECT_EQ(models->itemText(0), "BIRCH.BIN");
    EXPECT_EQ(models->currentText(), "GONE.BIN");
    EXPECT_EQ(Text(*dialog, CVegetationEntryDlg::kWeight), "1000");
    EXPECT_EQ(Text(*dialog, CVegetationEntryDlg::kScaleMin), "0.8");
    EXPECT_EQ(Text(*dialog, CVegetationEntryDlg::kScaleMax), "1.25");
    EXPECT_EQ(Combo(CVegetationEntryDlg::kCollide)->currentText(), "Trunk");
    EXPECT_EQ(Combo(CVegetationEntryDlg::kDetail)->currentText(), "Normal");
    EXPECT_TRUE(platform::Control<QCheckBox>(dialog.get(), CVegetationEntryDlg::kCastShadow)->isChecked());
}

TEST_F(VegetationEntryDlgTest, EnablingFollowsCollideAndFacing)
{
    Open(kTreeLayer, Entry(kTreeLayer, "PINE.BIN"));
    EXPECT_TRUE(On(CVegetationEntryDlg::kTrunkDiameter));
    EXPECT_TRUE(On(CVegetationEntryDlg::kTrunkHeightLabel));
    QComboBox* collide = Combo(CVegetationEntryDlg::kCollide);
    collide->setCurrentIndex(2);
    // Qt raises activated for a user's choice and not for setCurrentIndex, so the test raises it
    // itself to run the enabling code.
    Q_EMIT collide->activated(2);
    EXPECT_FALSE(On(CVegetationEntryDlg::kTrunkDiameter));
    EXPECT_FALSE(On(CVegetationEntryDlg::kTrunkDiameterLabel));
    EXPECT_FALSE(On(CVegetationEntryDlg::kTrunkHeight));
    EXPECT_TRUE(On(CVegetationEntryDlg::kFarModel));
    EXPECT_TRUE(On(CVegetationEntryDlg::kCrossFade));
    // Unlike setCurrentIndex, click() raises the same signals as a user's click, so nothing is
    // emitted by hand.
    platform::Control<QCheckBox>(dialog.get(), CVegetationEntryDlg::kFacing)->click();
    EXPECT_FALSE(On(CVegetationEntryDlg::kFarModel));
    EXPECT_FALSE(On(CVegetationEntryDlg::kCrossFade));
    EXPECT_TRUE(On(CVegetationEntryDlg::kMaxSlope));
}

TEST_F(VegetationEntryDlgTest, GrassShowsCollideNoneDisabledAndSavesZero)
{
    VegetationEntry entry = Entry(kGrassLayer, "PINE.BIN");
    // Grass offers neither collision nor slope. Giving the entry both shows that they are ignored
    // on display and cleared by OK.
    entry.collide = kCollideModel;
    entry.maxSlopeDeg = 12.0f;
    Open(kGrassLayer, entry);
    EXPECT_EQ(Combo(CVegetationEntryDlg::kCollide)->currentText(), "None");
    for (int id : {CVegetationEntryDlg::kCollide, CVegetationEntryDlg::kDetail,
                   CVegetationEntryDlg::kMaxSlope, CVegetationEntryDlg::kMaxSlopeLabel,
                   CVegetationEntryDlg::kTrunkDiameter, CVegetationEntryDlg::kCrossFade})
        EXPECT_FALSE(On(id)) << id;
    EXPECT_TRUE(On(CVegetationEntryDlg::kFarModel));
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->entry.collide, kCollideNone);
    EXPECT_EQ(dialog->entry.maxSlopeDeg, 0.0f);
}

TEST_F(VegetationEntryDlgTest, OkStoresBareNamesAndDropsTrunkSizesForModelCollision)
{
    Open(kTreeLayer, Entry(kTreeLayer, "PINE.BIN"));
    Combo(CVegetationEntryDlg::kModel)->setCurrentIndex(0);
    // Spaces and folder both go: the stored name is V0000ABCD.BIN.
    Type(CVegetationEntryDlg::kFarModel, "  cards\\V0000ABCD.BIN ");
    Type(CVegetationEntryDlg::kWeight, "25");
    // A valid size, so the zero stored later comes from the choice of model collision and not from
    // a refused number.
    Type(CVegetationEntryDlg::kTrunkDiameter, "2.5");
    Combo(CVegetationEntryDlg::kCollide)->setCurrentIndex(kCollideModel);
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->entry.model, "BIRCH.BIN");
    EXPECT_EQ(dialog->entry.farModel, "V0000ABCD.BIN");
    EXPECT_EQ(dialog->entry.weight, 25);
    EXPECT_EQ(dialog->entry.collide, kCollideModel);
    EXPECT_EQ(dialog->entry.trunkDiameterFt, 0.0f);
}

TEST_F(VegetationEntryDlgTest, OkRefusesRangesNoModelAndReversedScales)
{
    Open(kTreeLayer, Entry(kTreeLayer, ""));
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 1 and 1000.");
    // One above the limit. The entry has no model either, so the message also shows that ranges
    // are checked before the model.
    Type(CVegetationEntryDlg::kWeight, "1001");
    dialog->accept();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    Type(CVegetationEntryDlg::kWeight, "10");

    prompts.Expect("Ormel", platform::IDOK, "Choose a model.");
    dialog->accept();
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    Combo(CVegetationEntryDlg::kModel)->setCurrentIndex(1);
    // The largest scale is below the smallest, 1.5 against 2, so it is the pair that gets refused.
    Type(CVegetationEntryDlg::kScaleMin, "2");
    Type(CVegetationEntryDlg::kScaleMax, "1.5");
    prompts.Expect("Ormel", platform::IDOK, "The smallest scale cannot be larger than the largest scale.");
    dialog->accept();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // A refused OK leaves the entry as it was, although a model is now selected in the combo.
    EXPECT_EQ(dialog->entry.model, "");
    EXPECT_EQ(prompts.Remaining(), 0);
}
