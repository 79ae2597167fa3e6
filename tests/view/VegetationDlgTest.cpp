// The Vegetation dialog through the view's Special > Vegetation command:
// masks, colours and their models, Clear All, the re-plant question on
// close, far cards with their report and the models they add, and Cancel
// keeping the track's vegetation.

#include "vegetation/ui/VegetationDlg.h"

#include "DialogText.h"
#include "ModelBytes.h"
#include "ViewAppFixture.h"
#include "platform/Clock.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "vegetation/MaskTga.h"
#include "vegetation/VegetationDlgRules.h"
#include "vegetation/ui/VegetationEntryDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Dlg = CVegetationDlg;

// Runs the dialog as a user would reach it, through the menu command. A test hands Run a script,
// which works the controls while the dialog is open; what the track kept is checked after Run
// returns.
class VegetationDlgTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        // Registered first: the view offers the command when it is made.
        RegisterVegetationDialog();
        ASSERT_TRUE(StartView("ormel-vegdlg-"));
        std::filesystem::create_directories(folder);
        // A flat track with one model to plant.
        auto model = std::make_unique<CTrackModel>();
        ASSERT_TRUE(model->LoadFromBytes(TriangleModelBytes(), "MODELS\\OAK.BIN"));
        Track().models.Set(0, std::move(model));
    }
    // The factory and the far card maker are static and would outlast the test, so both are put
    // back. A test's own maker captures that test's local variables and must not be called after
    // it.
    void TearDown() override
    {
        COrmelView::SetVegetationDialogFactory(nullptr);
        CVegetationDlg::SetFarCardMaker(programMaker);
        std::filesystem::remove_all(folder);
        ViewAppFixture::TearDown();
    }
    // The temporary stream is closed at the end of its statement, so the file is complete on disk
    // before the path is handed out.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    // Runs Special > Vegetation; the script works the dialog and closes it.
    void Run(const std::function<int(Dlg&)>& script)
    {
        // The script is queued before the command runs, because the dialog opens and closes inside
        // Execute. The cast to a reference throws if another kind of dialog appears.
        prompts.ExpectDialog("249", [script](QDialog& dialog) { return script(dynamic_cast<Dlg&>(dialog)); });
        app->Frame()->Router().Execute(32943);
    }
    // Qt ignores click() on a disabled button, so a test that depends on a click should see its
    // effect and not just make the call.
    static void Click(Dlg& d, int id) { platform::Control<QPushButton>(&d, id)->click(); }
    static bool On(Dlg& d, int id) { return platform::Control<QWidget>(&d, id)->isEnabled(); }
    // Setting the text by program does not move the focus or finish an edit, so a field's value is
    // taken over only when the dialog next stores its fields.
    static void Type(Dlg& d, int id, const char* text)
    {
        platform::Control<QLineEdit>(&d, id)->setText(text);
    }
    // ResetEntry runs before the model name is set, so it cannot wipe it. The name has no folder,
    // although the model was loaded as MODELS\OAK.BIN.
    static VegetationEntry Oak()
    {
        VegetationEntry entry;
        ResetEntry(entry, kTreeLayer);
        entry.model = "OAK.BIN";
        return entry;
    }

    // The process id keeps test programs that run at the same time out of each other's folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ormel-vegdlg-masks-" + std::to_string(getpid()));
    // The program's own maker, put back after each test.
    CVegetationDlg::FarCardMaker programMaker = CVegetationDlg::GetFarCardMaker();
    platform::ScriptedPrompts prompts;
};

} // namespace

TEST_F(VegetationDlgTest, MenuOffersItAndCancelKeepsTheTracksVegetation)
{
    EXPECT_TRUE(COrmelView::HasVegetationDialogFactory());
    Track().vegetation.seed = 42;
    const std::string mask = WriteFile("hills_v.tga", TwoColourMaskTga(64, 64, {0, 200, 0}, {200, 0, 0}));
    // Cleared here so that the final check shows whether the cancelled dialog marked the document.
    doc->SetModifiedFlag(false);
    Run([&](Dlg& d) {
        EXPECT_EQ(d.windowTitle(), "Vegetation");
        EXPECT_EQ(Text(d, Dlg::kSeed), "42");
        EXPECT_EQ(Text(d, Dlg::kCorridor), "40");
        EXPECT_EQ(Text(d, Dlg::kMaskLine), "(none)");
        EXPECT_FALSE(On(d, Dlg::kClear));
        EXPECT_FALSE(d.RulesChanged());
        prompts.ExpectOpenFile(mask);
        Click(d, Dlg::kLoad);
        // At 3 bytes a pixel a 64 x 64 mask takes 12288 bytes, and the TGA header adds 18. The
        // 12306 bytes are a little over 12 KB, which the line rounds up to 13.
        EXPECT_EQ(Text(d, Dlg::kMaskLine), "TGA, 13 KB, not yet saved");
        EXPECT_EQ(platform::Control<QListWidget>(&d, Dlg::kColours)->count(), 2);
        EXPECT_EQ(d.Colour(), 0);
        EXPECT_TRUE(d.RulesChanged());
        Type(d, Dlg::kSeed, "7");
        d.reject();
        return platform::IDCANCEL;
    });
    EXPECT_EQ(prompts.Remaining(), 0);
    // The history starts with the dialog itself, so the file prompt is entry 1. The size is
    // checked fatally before it is indexed.
    ASSERT_GE(prompts.History().size(), 2u);
    EXPECT_EQ(prompts.History()[1].request.title, "Load the trees and bushes mask (_V)");
    EXPECT_EQ(prompts.History()[1].request.filter,
              "Mask images (*.png;*.tga)|*.png;*.tga|All files (*.*)|*.*||");
    // Still 42 although 7 was typed: the dialog edits a copy and the track takes it over only on
    // OK.
    EXPECT_EQ(Track().vegetation.seed, 42u);
    EXPECT_FALSE(Track().vegetation.HasMask(kTreeLayer));
    EXPECT_TRUE(Track().vegetation.classes[kTreeLayer].empty());
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(VegetationDlgTest, OkKeepsTheEditsAndMaskClearAsksFirst)
{
    const std::string mask = WriteFile("hills_g.tga", TwoColourMaskTga(64, 64, {0, 200, 0}, {200, 0, 0}));
    Run([&](Dlg& d) {
        // The radio button decides which layer the buttons and fields below work on, so it must be
        // clicked before the mask is loaded.
        platform::Control<QRadioButton>(&d, Dlg::kGrassRadio)->click();
        EXPECT_EQ(d.Layer(), kGrassLayer);
        prompts.ExpectOpenFile(mask);
        Click(d, Dlg::kLoad);
        EXPECT_EQ(prompts.History().back().request.title, "Load the grass and scrub mask (_G)");
        EXPECT_TRUE(On(d, Dlg::kClear));
        // Asked relative to the dialog, so the answer does not depend on whether the dialog itself
        // is on the screen. Grass is set by a count per tile, trees by a spacing.
        EXPECT_TRUE(platform::Control<QWidget>(&d, Dlg::kPerTile)->isVisibleTo(&d));
        EXPECT_FALSE(platform::Control<QWidget>(&d, Dlg::kSpacing)->isVisibleTo(&d));
        // Clear: No keeps the mask, Yes removes it and its colours.
        prompts.Expect("Ormel", platform::IDNO, "Remove this mask and the colours listed for it?");
        Click(d, Dlg::kClear);
        EXPECT_EQ(platform::Control<QListWidget>(&d, Dlg::kColours)->count(), 2);
        prompts.Expect("Ormel", platform::IDYES);
        Click(d, Dlg::kClear);
        EXPECT_EQ(platform::Control<QListWidget>(&d, Dlg::kColours)->count(), 0);
        EXPECT_EQ(Text(d, Dlg::kMaskLine), "(none)");
        EXPECT_EQ(d.Colour(), -1);
        // The confirmed Clear took the mask and both colours away, so they are loaded again for
        // the edits that OK has to keep.
        prompts.ExpectOpenFile(mask);
        Click(d, Dlg::kLoad);
        // Above the limit on purpose: the value kept after OK is 1024.
        Type(d, Dlg::kPerTile, "2000");
        Type(d, Dlg::kName, "Meadow");
        Type(d, Dlg::kSeed, "99");
        Type(d, Dlg::kMargin, "12.5");
        // No class has models, so OK does not ask about re-planting.
        d.accept();
        return platform::IDOK;
    });
    EXPECT_EQ(prompts.Remaining(), 0);
    const CVegetation& kept = Track().vegetation;
    EXPECT_TRUE(kept.HasMask(kGrassLayer));
    ASSERT_EQ(kept.classes[kGrassLayer].size(), 2u);
    EXPECT_EQ(kept.classes[kGrassLayer][0].perTile, 1024);
    EXPECT_EQ(kept.classes[kGrassLayer][0].name, "Meadow");
    EXPECT_EQ(kept.seed, 99u);
    // 12.5 has an exact binary form, so an exact comparison of floats holds.
    EXPECT_EQ(kept.objectMarginFt, 12.5f);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(VegetationDlgTest, MaskThatDoesNotDecodeKeepsTheOldOne)
{
    const std::string good = WriteFile("good.tga", TwoColourMaskTga(64, 64, {0, 200, 0}, {200, 0, 0}));
    std::vector<uint8_t> wide = TwoColourMaskTga(2, 1, {1, 1, 1}, {2, 2, 2});
    // Bytes 12 to 15 of a TGA header give width and height, low byte first. 20000 is 0x4E20,
    // stored as 0x20 and 0x4E, so the header claims 20000 x 10 while the data covers only 2 x 1.
    wide[12] = uint8_t(20000 & 0xFF);
    wide[13] = uint8_t(20000 >> 8);
    wide[14] = 10;
    const std::string bad = WriteFile("wide.png", wide);
    Run([&](Dlg& d) {
        prompts.ExpectOpenFile(good);
        Click(d, Dlg::kLoad);
        // Remembered while the good mask is in place, to compare with the line after the failed
        // load.
        const std::string line = Text(d, Dlg::kMaskLine);
        prompts.ExpectOpenFile(bad);
        prompts.Expect("Ormel", platform::IDOK);
        Click(d, Dlg::kLoad);
        EXPECT_EQ(Text(d, Dlg::kMaskLine), line);
        EXPECT_EQ(platform::Control<QListWidget>(&d, Dlg::kColours)->count(), 2);
        d.reject();
        return platform::IDCANCEL;
    });
    // Entry 0 is the dialog, 1 and 2 are the two file prompts and 3 is the error message read
    // below.
    ASSERT_GE(prompts.History().size(), 4u);
    const std::string& text = prompts.History()[3].text;
    // A search from the end limited to position 0 succeeds only when the text begins with the
    // phrase.
    EXPECT_EQ(
        text.rfind("The mask could not be used and was not loaded. The mask you had is unchanged.\n\n", 0),
        0u)
        << text;
    EXPECT_NE(text.find("unreasonable size"), std::string::npos) << text;
}

TEST_F(VegetationDlgTest, ColourFieldsModelsAndTheReplantQuestion)
{
    CVegetation& start = Track().vegetation;
    // The mask has two colours, but only the first gets a class, whose rgb must equal the mask's
    // colour to belong to it.
    start.SetMask(kTreeLayer, platform::MakeBlob(TwoColourMaskTga(64, 64, {0, 200, 0}, {200, 0, 0})), "tga");
    VegetationClass forest;
    forest.rgb = {0, 200, 0};
    forest.name = "Forest";
    start.classes[kTreeLayer].push_back(forest);
    Run([&](Dlg& d) {
        auto* list = platform::Control<QTreeWidget>(&d, Dlg::kEntries);
        EXPECT_EQ(platform::Control<QListWidget>(&d, Dlg::kColours)->item(0)->text(),
                  "Forest  (0,200,0)  - 0 models");
        // Spacing typed out of range is clamped when the field loses the focus.
        Type(d, Dlg::kSpacing, "700");
        // Called directly because typing through setText never takes the focus away from the
        // field.
        d.StoreColourFields();
        EXPECT_EQ(Text(d, Dlg::kSpacing), "500");
        EXPECT_FALSE(On(d, Dlg::kEdit));

        // Add runs the model dialog with the layer's defaults.
        prompts.ExpectDialog("250", [](QDialog& dialog) {
            auto& entry = dynamic_cast<CVegetationEntryDlg&>(dialog);
            EXPECT_EQ(entry.layer, kTreeLayer);
            auto* models = platform::Control<QComboBox>(&entry, CVegetationEntryDlg::kModel);
            models->setCurrentIndex(models->findText("OAK.BIN"));
            platform::Control<QLineEdit>(&entry, CVegetationEntryDlg::kWeight)->setText("3");
            entry.accept();
            return platform::IDOK;
        });
        Click(d, Dlg::kAdd);
        EXPECT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "OAK.BIN");
        EXPECT_EQ(list->topLevelItem(0)->text(1), "3");
        EXPECT_EQ(list->topLevelItem(0)->text(3), "Trunk");
        EXPECT_TRUE(On(d, Dlg::kEdit));
        // The colour's line is rewritten after Add, and the word changes from models to model for
        // a count of one.
        EXPECT_EQ(platform::Control<QListWidget>(&d, Dlg::kColours)->item(0)->text(),
                  "Forest  (0,200,0)  - 1 model");
        EXPECT_NE(Text(d, Dlg::kStatus).find("Not planted yet - press Re-plant."), std::string::npos);

        // OK asks; Cancel stays open.
        prompts.Expect("Vegetation", platform::IDCANCEL, "Re-plant before closing?");
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(prompts.History().back().style, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        // Yes re-plants (its report shown), then closes.
        prompts.Expect("Vegetation", platform::IDYES, "Re-plant before closing?");
        prompts.Expect("Ormel", platform::IDOK);
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Planting brings the result in line with the rules, so nothing counts as changed
        // afterwards.
        EXPECT_FALSE(d.RulesChanged());
        EXPECT_EQ(prompts.History().back().style, platform::MB_OK | platform::MB_ICONINFORMATION);
        return platform::IDOK;
    });
    EXPECT_EQ(prompts.Remaining(), 0);
    ASSERT_EQ(Track().vegetation.classes[kTreeLayer][0].entries.size(), 1u);
    EXPECT_EQ(Track().vegetation.classes[kTreeLayer][0].entries[0].weight, 3);
    EXPECT_EQ(Track().vegetation.classes[kTreeLayer][0].spacingFt, 500.0f);
    EXPECT_FALSE(Track().vegetation.trees.empty());
}

TEST_F(VegetationDlgTest, AddNeedsModelsAndRoomAndClearAllResets)
{
    CVegetation& start = Track().vegetation;
    start.seed = 1234;
    VegetationClass full;
    // Eight entries is the most a colour can have, so Add is disabled for this class and enabled
    // for the one with a single entry.
    full.entries.assign(8, Oak());
    start.classes[kTreeLayer].push_back(full);
    VegetationClass few;
    few.rgb = {1, 2, 3};
    few.entries.assign(1, Oak());
    start.classes[kTreeLayer].push_back(few);
    // Takes away the track's only model while the entries still name it. Add then has room in the
    // second class but nothing to offer, which leads to the message.
    Track().models.Set(0, nullptr);
    Run([&](Dlg& d) {
        EXPECT_FALSE(On(d, Dlg::kAdd)); // eight models already
        // Changing the row also reloads the model list and the buttons for the second colour.
        platform::Control<QListWidget>(&d, Dlg::kColours)->setCurrentRow(1);
        EXPECT_EQ(d.Colour(), 1);
        EXPECT_TRUE(On(d, Dlg::kAdd));
        prompts.Expect("Ormel", platform::IDOK,
                       "This track has no models yet. Add the tree models in the Models window first.");
        Click(d, Dlg::kAdd);

        // Remove the only model of the second colour.
        auto* list = platform::Control<QTreeWidget>(&d, Dlg::kEntries);
        list->topLevelItem(0)->setSelected(true);
        EXPECT_TRUE(On(d, Dlg::kRemove));
        Click(d, Dlg::kRemove);
        EXPECT_EQ(list->topLevelItemCount(), 0);

        // Each Clear All asks again. After No the seed is still 1234; after Yes it is back at its
        // default of 1.
        prompts.Expect("Ormel", platform::IDNO,
                       "Clear all vegetation - both masks, every rule and everything planted?");
        Click(d, Dlg::kClearAll);
        EXPECT_EQ(Text(d, Dlg::kSeed), "1234");
        prompts.Expect("Ormel", platform::IDYES);
        Click(d, Dlg::kClearAll);
        EXPECT_EQ(Text(d, Dlg::kSeed), "1");
        EXPECT_EQ(Text(d, Dlg::kStatus), "0 trees, 0 grass clumps, 0 species");
        EXPECT_EQ(platform::Control<QListWidget>(&d, Dlg::kColours)->count(), 0);
        d.reject();
        return platform::IDCANCEL;
    });
    EXPECT_EQ(prompts.Remaining(), 0);
    // Clear All worked on the dialog's copy too, so cancelling keeps even what it had wiped.
    EXPECT_EQ(Track().vegetation.seed, 1234u);
    EXPECT_EQ(Track().vegetation.classes[kTreeLayer].size(), 2u);
}

TEST_F(VegetationDlgTest, NewSeedStirsTheTick)
{
    struct FixedClock : platform::Clock
    {
        std::uint32_t TickCount() const override { return 12345; }
        std::int64_t PerfNanos() const override { return 0; }
        platform::LocalDate Today() const override { return {2026, 1, 2}; }
    } clock;
    // Installing returns the clock used so far. It has to go back before this function ends,
    // because the program would otherwise keep a pointer to the local clock.
    const platform::Clock* previous = platform::InstallClock(&clock);
    Run([&](Dlg& d) {
        Click(d, Dlg::kNewSeed);
        // The new seed is derived from the tick count, so with the tick fixed at 12345 the
        // expected text can be computed with the same function.
        EXPECT_EQ(Text(d, Dlg::kSeed), std::to_string(NewVegetationSeed(12345)));
        EXPECT_TRUE(d.RulesChanged());
        d.reject();
        return platform::IDCANCEL;
    });
    platform::InstallClock(previous);
}

TEST_F(VegetationDlgTest, ReadOnlyVegetationClosesWithoutStoringFields)
{
    // Only the first five bytes are given; the language sets the other 35 to zero.
    const uint8_t image[40] = {'M', 'V', 'E', 'G', 2};
    ASSERT_TRUE(Track().vegetation.KeepRawImage(image));
    Run([&](Dlg& d) {
        EXPECT_FALSE(On(d, Dlg::kSeed));
        EXPECT_FALSE(On(d, Dlg::kLoad));
        EXPECT_FALSE(On(d, Dlg::kReplant));
        EXPECT_FALSE(On(d, Dlg::kFarCards));
        // Clear All stays enabled while the editing controls are off, so it is the way left to
        // replace vegetation that is read-only.
        EXPECT_TRUE(On(d, Dlg::kClearAll));
        EXPECT_NE(Text(d, Dlg::kStatus).find("read-only"), std::string::npos);
        // The field is disabled but setText still works on it. The text is not a valid seed, so OK
        // would have to complain if it tried to store the fields.
        Type(d, Dlg::kSeed, "not a number");
        d.accept();
        return platform::IDOK;
    });
    EXPECT_TRUE(Track().vegetation.IsReadOnly());
    // All 40 bytes are still there, so the image is kept whole after OK.
    EXPECT_EQ(Track().vegetation.GetRawImage().size(), 40u);
}

TEST_F(VegetationDlgTest, FarCardsReportAndTheirModelsAreAnnouncedEvenOnCancel)
{
    VegetationClass forest;
    forest.entries.assign(2, Oak());
    Track().vegetation.classes[kTreeLayer].push_back(forest);
    CTrackModel* card = nullptr;
    CVegetationDlg::SetFarCardMaker(
        [&](CTrackPOD& track, CVegetation& vegetation, QWidget*, std::string& report) {
            auto model = std::make_unique<CTrackModel>();
            EXPECT_TRUE(model->LoadFromBytes(TriangleModelBytes(), "MODELS\\V0000CARD.BIN"));
            // The plain pointer is taken before the model moves into the track, for the checks
            // after the dialog has closed.
            card = model.get();
            track.models.Set(7, std::move(model));
            for (VegetationEntry& entry : vegetation.classes[kTreeLayer][0].entries)
                entry.farModel = "V0000CARD.BIN";
            report = "Far cards: 1 made, 0 reused, 0 failed.\r\n";
            // The result counts the changed entries, two here. Anything but 0 marks the rules as
            // changed and shows the report with the information icon.
            return 2;
        });
    doc->SetModifiedFlag(false);
    Run([&](Dlg& d) {
        EXPECT_TRUE(On(d, Dlg::kFarCards));
        prompts.Expect("Ormel", platform::IDOK, "Far cards: 1 made, 0 reused, 0 failed.\r\n");
        Click(d, Dlg::kFarCards);
        EXPECT_EQ(prompts.History().back().style, platform::MB_OK | platform::MB_ICONINFORMATION);
        EXPECT_TRUE(d.RulesChanged());
        d.reject();
        return platform::IDCANCEL;
    });
    EXPECT_EQ(prompts.Remaining(), 0);
    // The card stays in the track and gets its mesh; the entries are as they were.
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(Track().models.Get(7), card);
    EXPECT_NE(card->displayMesh, nullptr);
    // Set in spite of the Cancel, because the track itself has gained a model.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Track().vegetation.classes[kTreeLayer][0].entries[0].farModel, "");

    // Nothing changed: the report comes with the warning icon.
    CVegetationDlg::SetFarCardMaker([](CTrackPOD&, CVegetation&, QWidget*, std::string& report) {
        report = "Nothing to do.";
        // A result of 0 means no entry changed, so the rules do not count as changed either.
        return 0;
    });
    Run([&](Dlg& d) {
        prompts.Expect("Ormel", platform::IDOK, "Nothing to do.");
        Click(d, Dlg::kFarCards);
        EXPECT_EQ(prompts.History().back().style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        EXPECT_FALSE(d.RulesChanged());
        d.reject();
        return platform::IDCANCEL;
    });
}

TEST_F(VegetationDlgTest, TheButtonMakesCardsWithTheProgramsOwnMaker)
{
    // No tree entries: the program's maker answers before it touches a folder.
    ASSERT_TRUE(bool(CVegetationDlg::GetFarCardMaker()));
    Run([&](Dlg& d) {
        // The button is enabled even without tree entries; it is the maker's report that explains
        // why nothing was made.
        EXPECT_TRUE(On(d, Dlg::kFarCards));
        prompts.Expect("Ormel", platform::IDOK,
                       "Nothing to do.\r\n\r\nEvery tree and bush entry already has a far model of its own, or "
                       "there are no tree or bush entries yet. (Grass never gets a far card.)");
        Click(d, Dlg::kFarCards);
        EXPECT_EQ(prompts.History().back().style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        d.reject();
        return platform::IDCANCEL;
    });
    EXPECT_EQ(prompts.Remaining(), 0);
}
