// The lake commands of the view's context menu on fixture basins, and the
// Lake dialog they open, driven through its controls.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/RunningApp.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/LakeCommands.h"
#include "track/TerrainEditTestSupport.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"
#include "water/WaterfallList.h"
#include "water/ui/LakeDlg.h"
#include "DialogText.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

using namespace terraintest;

// Higher than kWall, so a cell on its top stands above the 29.75 steps of water that the second
// basin can hold.
constexpr uint8_t kPillar = 40;

// The cast is to a reference, so a dialog of another class throws std::bad_cast and the test fails
// there instead of going on with a null pointer.
CLakeDlg& Lake(QDialog& dialog)
{
    return dynamic_cast<CLakeDlg&>(dialog);
}

// Each test starts with one solved lake at index 0, around cell (25, 25), and an empty walled
// basin beside it, so a lake made there gets index 1.
class LakeCommandsViewTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-lakes-"));
        MakeLakeTrack(Track(), kTerrainTraditional8);
        // A second basin beside the lake, empty: floor 60..69, 22..29.
        SetPoints(Track(), 58, 20, 71, 31, kWall);
        // The wall block goes in first and the floor is cut out of it, which leaves a rim two
        // points wide; in the other order the wall would bury the floor.
        SetPoints(Track(), 60, 22, 69, 29, kFloor);
        // A pillar in it, above the rim: water from its top runs off into the basin.
        SetPoints(Track(), 68, 28, 69, 29, kPillar);
        Track().terrain.MarkHeightsChanged();
        view->RecomputeLakes();
        SolveLakes(Track());
        // Building the ground is setup, so the flag is cleared here and a later IsModified speaks
        // for the commands under test alone.
        doc->SetModifiedFlag(false);
        ASSERT_EQ(Track().lakes.GetCount(), 1);
        ASSERT_EQ(Track().lakes.GetLake(0)->errorFlags, 0);
    }
};

TEST_F(LakeCommandsViewTest, CreateLakeOpensTheDialogAndOkIsOneUndoStep)
{
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;
    // The handler runs while OnCreateLake has the dialog open, so it must be queued before the
    // command is called.
    prompts.ExpectDialog("251", [](QDialog& dialog) {
        EXPECT_EQ(platform::FromQString(dialog.windowTitle()), "Lake 2");
        EXPECT_EQ(Text(dialog, 1666), "&Water height (terrain steps)");
        // Heights are stored in quarter steps: 4 * kWall - 1 is 119 and reads 29.75, one quarter
        // below the rim at 30. A step is 2 ft, which gives 59.5 ft.
        EXPECT_EQ(Text(dialog, 1502), "29.75");
        EXPECT_EQ(Text(dialog, 1504), "= 59.5 ft");
        EXPECT_EQ(Text(dialog, 1505), "Holds up to 29.75 = 59.5 ft");
        EXPECT_EQ(Text(dialog, 1507), "1 of 8 seeds");
        EXPECT_EQ(Text(dialog, 1509), "");
        EXPECT_EQ(Text(dialog, 1510).rfind("This track has 2 water heights.", 0), 0u);
        EXPECT_TRUE(platform::Control<QCheckBox>(&dialog, 1508)->isChecked());
        // The view draws in software here: the dialog says where the lake will show.
        const auto* note = dialog.findChild<QLabel*>("softwareViewNote");
        EXPECT_TRUE(note && !note->isHidden());
        dialog.accept();
        return int(platform::IDOK);
    });
    view->SetContextCell(64, 25);
    view->OnCreateLake();
    ASSERT_EQ(Track().lakes.GetCount(), 2);
    EXPECT_EQ(Track().lakes.GetLake(1)->waterHeight, 4 * kWall - 1);
    EXPECT_EQ(Track().lakes.LakeAtTile(64, 25), 1);
    EXPECT_TRUE(doc->IsModified());
    // A single Undo has to bring back the state from before the command, although a lake was added
    // and a dialog confirmed in between.
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_TRUE(Capture(Track()) == before);
}

TEST_F(LakeCommandsViewTest, CancelRemovesTheNewLakeAndRefusalsInform)
{
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("251", [](QDialog& dialog) {
        dialog.reject();
        return int(platform::IDCANCEL);
    });
    prompts.Expect("Ormel", platform::IDOK, std::string(kNoBasinMessage));
    view->SetContextCell(64, 25);
    view->OnCreateLake();
    // Cancel has to leave no trace: the captured state is the same, the document is unmodified and
    // there is no undo step to take.
    EXPECT_TRUE(Capture(Track()) == before);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(view->GetTerrainUndo().IsUsable(Track()));
    // Water from the pillar's top runs off into the basin below its rim.
    Track().lakes.SetNotchMode(LakeNotchMode::NotchTiles);
    view->SetContextCell(68, 28);
    view->OnCreateLake();
    EXPECT_EQ(Track().lakes.GetCount(), 1);
}

TEST_F(LakeCommandsViewTest, EditLakeOkKeepsTheHeightWithinTheBasinAndCancelPutsItBack)
{
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;
    // Cancel after the spin and the check box changed the lake live.
    prompts.ExpectDialog("251", [this](QDialog& dialog) {
        // The spin counts quarter steps: 3 more than kLakeWater reads 20.75, so the lake started
        // at 20.
        Lake(dialog).OnDeltaPos(3);
        EXPECT_EQ(Track().lakes.GetLake(0)->waterHeight, kLakeWater + 3);
        EXPECT_EQ(Text(dialog, 1502), "20.75");
        platform::Control<QCheckBox>(&dialog, 1508)->click();
        EXPECT_EQ(Track().lakes.GetLake(0)->attributes, 0);
        dialog.reject();
        return int(platform::IDCANCEL);
    });
    // OK with a height above what the basin holds: the hold height is kept.
    prompts.ExpectDialog("251", [this](QDialog& dialog) {
        // 100 steps would be 400 quarters, but the basin holds 119, and that is what accept leaves
        // in the lake.
        platform::Control<QLineEdit>(&dialog, 1502)->setText("100");
        dialog.accept();
        EXPECT_EQ(Track().lakes.GetLake(0)->waterHeight, 4 * kWall - 1);
        return int(platform::IDOK);
    });
    view->SetContextCell(150, 150); // no lake: nothing
    view->OnEditLake();
    view->SetContextCell(25, 25);
    view->OnEditLake();
    EXPECT_TRUE(Capture(Track()) == before);
    EXPECT_FALSE(doc->IsModified());
    // The context cell is still (25, 25), so this call opens the second queued dialog; the call at
    // (150, 150) used none up.
    view->OnEditLake();
    EXPECT_EQ(Track().lakes.GetLake(0)->waterHeight, 4 * kWall - 1);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_TRUE(Capture(Track()) == before);
}

TEST_F(LakeCommandsViewTest, OkRefusesALakeInErrorWithABeep)
{
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("251", [this](QDialog& dialog) {
        dialog.accept();
        EXPECT_NE(Track().lakes.GetLake(0)->errorFlags, 0);
        dialog.reject();
        return int(platform::IDCANCEL);
    });
    // Main water above the rim: no height of the lake stands, so OK cannot confirm it.
    view->SetContextCell(25, 25);
    // That is 130 quarter steps against a rim at 120.
    Track().SetWaterLevel(4 * kWall + 10);
    view->OnEditLake();
    bool beeped = false;
    for (const auto& shown : prompts.History())
        beeped = beeped || (shown.kind == "beep" && shown.style == platform::MB_ICONWARNING);
    EXPECT_TRUE(beeped);
}

TEST_F(LakeCommandsViewTest, SeedsAndDeleteTellTheUserAndUndo)
{
    AddBasinLake(Track(), 100, 20, 109, 29);
    SolveLakes(Track());
    WaterfallEntry fall;
    InitWaterfallEntry(fall);
    // A waterfall names its lake by index plus one, and 0 means none: 1 is the lake at index 0,
    // and deleting that lake turns the entry to 0.
    fall.lake = 1;
    fall.pointCount = 2;
    ASSERT_EQ(Track().waterfalls.Add(fall), 0);
    const TerrainState before = Capture(Track());

    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK);
    prompts.Expect("Ormel", platform::IDOK,
                   std::string("1 waterfall(s) on this lake now have no source lake; they keep its height."));
    view->SetContextCell(68, 28);
    // The offset from kAddSeedToLakeFirst picks the lake, here index 0. The cell is the pillar's
    // top, which cannot join it.
    view->OnAddSeedToLake(COrmelView::kAddSeedToLakeFirst + 0);
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].text.rfind("That square cannot join this lake:", 0), 0u);
    EXPECT_TRUE(Capture(Track()) == before);

    view->SetContextCell(64, 25);
    view->OnAddSeedToLake(COrmelView::kAddSeedToLakeFirst + 0);
    EXPECT_EQ(Track().lakes.GetLake(0)->seedCount, 2);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_TRUE(Capture(Track()) == before);

    view->SetContextCell(25, 25);
    view->OnDeleteLake();
    EXPECT_EQ(Track().lakes.GetCount(), 1);
    EXPECT_EQ(Track().waterfalls.GetEntry(0)->lake, 0);
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_TRUE(Capture(Track()) == before);

    // Nothing in the view-only mode.
    ViewOnlyMode() = true;
    // The undo put the lake back and the context cell still points at it, so the count of 2 shows
    // that the mode alone holds the command off.
    view->OnDeleteLake();
    EXPECT_EQ(Track().lakes.GetCount(), 2);
}

} // namespace
