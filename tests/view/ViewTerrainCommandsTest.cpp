// Terrain grid, track type, Enlarge World and Adjust Terrain Heights driven
// through the view with their questions and dialogs answered by script.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/RaiseLowerDlg.h"
#include "app/RunningApp.h"
#include "app/TrackTypeDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TerrainEditTestSupport.h"
#include "track/TrackTypeChange.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"
#include "DialogText.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

using namespace terraintest;

class TerrainCommandsViewTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-terrain-commands-"));
        MakeLakeTrack(Track(), kTerrainTraditional8);
        // The lake track is written straight into the document, so the view has to work out its
        // lakes again before a test relies on them.
        view->RecomputeLakes();
        doc->SetModifiedFlag(false);
    }
};

TEST_F(TerrainCommandsViewTest, TerrainGridAsksThenConvertsAndClearsTheUndo)
{
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()) == false);
    // Gives the undo something to lose; without it the IsUsable check after the conversion would
    // prove nothing.
    view->GetTerrainUndo().Save(Track());
    platform::ScriptedPrompts prompts;
    // The answers are used in order: No must leave the grid and the modified flag alone, and Yes
    // then converts.
    prompts.Expect("Terrain Grid", platform::IDNO);
    prompts.Expect("Terrain Grid", platform::IDYES);
    // The command number carries the grid mode as its distance from kTerrainGridFirst.
    view->OnTerrainGrid(COrmelView::kTerrainGridFirst + kTerrainFiner16);
    EXPECT_EQ(Track().terrain.GetMode(), kTerrainTraditional8);
    EXPECT_FALSE(doc->IsModified());
    view->OnTerrainGrid(COrmelView::kTerrainGridFirst + kTerrainFiner16);
    EXPECT_EQ(Track().terrain.GetMode(), kTerrainFiner16);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(view->GetTerrainUndo().IsUsable(Track()));
    // The current mode asks nothing.
    view->OnTerrainGrid(COrmelView::kTerrainGridFirst + kTerrainFiner16);
}

TEST_F(TerrainCommandsViewTest, VersionSixRefusesTheEightBitGrid)
{
    // The track has to leave the 8-bit grid before it can become version 6.
    Track().terrain.SetMode(kTerrainFiner16);
    ASSERT_EQ(view->ChangeTrackType(kTrackStandardV6, false), 1);
    ASSERT_TRUE(Track().IsVersion6Track());
    EXPECT_FALSE(view->IsTerrainGridEnabled(COrmelView::kTerrainGridFirst));
    EXPECT_TRUE(view->IsTerrainGridEnabled(COrmelView::kTerrainGridFirst + 3));
    platform::ScriptedPrompts prompts;
    // Answering Yes makes sure that it is the refusal, not the answer, that keeps the grid. The
    // command is called directly, past the disabled state checked above.
    prompts.Expect("Terrain Grid", platform::IDYES);
    prompts.Expect(
        "Terrain Grid", platform::IDOK,
        std::string("A version 6 track cannot use the Traditional 8-bit grid. The track is unchanged."));
    view->OnTerrainGrid(COrmelView::kTerrainGridFirst);
    EXPECT_EQ(Track().terrain.GetMode(), kTerrainFiner16);
}

TEST_F(TerrainCommandsViewTest, TrackTypeDialogAndQuestion)
{
    {
        // Built without the view to reach the case of a 512 world. The fields are set before
        // OnInitDialog, which takes the buttons' states and the text from them.
        CTrackTypeDlg dialog;
        dialog.worldCells = 512;
        dialog.trackType = kTrackStandardV6;
        dialog.OnInitDialog();
        EXPECT_FALSE(platform::Control<QRadioButton>(&dialog, 1657)->isEnabled());
        EXPECT_TRUE(platform::Control<QRadioButton>(&dialog, 1659)->isChecked());
        // rfind from position 0 can match only at the start, so this checks how the text begins
        // and leaves the rest open.
        EXPECT_EQ(Text(dialog, 1660).rfind("Classic tracks are 256 x 256; this track is 512.\n", 0), 0u);
    }
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("254", [](QDialog& dialog) {
        EXPECT_EQ(Text(dialog, 1660), "Works with retail, Community Patch 3 and Community Patch 4.");
        platform::Control<QRadioButton>(&dialog, 1658)->click();
        EXPECT_EQ(Text(dialog, 1660).rfind("Version 6 tracks need Community Patch 4.", 0), 0u);
        dialog.accept();
        return int(platform::IDOK);
    });
    // The question comes after the dialog is accepted, so the type changes only once both have
    // been answered.
    prompts.Expect("Track Type", platform::IDYES);
    view->OnTrackType();
    EXPECT_EQ(GetTrackType(Track()), kTrackTallV6);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(prompts.History().back().text.find("\n\nChange the track type?") != std::string::npos, true);
}

TEST_F(TerrainCommandsViewTest, EnlargeWorldWithNothingToReportShowsNoMessage)
{
    platform::ScriptedPrompts prompts;
    prompts.Expect("Enlarge World", platform::IDNO);
    prompts.Expect("Enlarge World", platform::IDYES);
    view->OnEnlargeWorld();
    EXPECT_EQ(Track().GetWorldCells(), 256);
    // Read after the first call, while the last entry is the question answered No. MB_DEFBUTTON2
    // makes No the default button, so a bare Enter does not enlarge the world.
    EXPECT_EQ(prompts.History().back().style,
              unsigned(platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2));
    view->OnEnlargeWorld();
    EXPECT_EQ(Track().GetWorldCells(), 512);
    EXPECT_TRUE(Track().IsVersion6Track());
    EXPECT_TRUE(doc->IsModified());
    // Just the two questions: enlarging added no report of its own.
    EXPECT_EQ(prompts.History().size(), 2u);
    // A 512 world offers nothing more.
    view->OnEnlargeWorld();
}

TEST_F(TerrainCommandsViewTest, AdjustHeightsRaisesWithThePreviewAndUndoes)
{
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("153", [](QDialog& dialog) {
        // 1043 and 1044 give the present heights, and 1389 and 1390 the same two after the typed
        // change.
        EXPECT_EQ(Text(dialog, 1043), std::to_string(kFloor));
        EXPECT_EQ(Text(dialog, 1044), std::to_string(kWall));
        EXPECT_TRUE(platform::Control<QCheckBox>(&dialog, 1042)->isChecked());
        platform::Control<QLineEdit>(&dialog, 1040)->setText("4");
        EXPECT_EQ(Text(dialog, 1389), std::to_string(kFloor + 4));
        EXPECT_EQ(Text(dialog, 1390), std::to_string(kWall + 4));
        // Text that is no number previews as a dash. The 4 is typed again afterwards so that the
        // dialog is accepted with a valid amount.
        platform::Control<QLineEdit>(&dialog, 1040)->setText("x");
        EXPECT_EQ(Text(dialog, 1389), "-");
        platform::Control<QLineEdit>(&dialog, 1040)->setText("4");
        dialog.accept();
        return int(platform::IDOK);
    });
    view->OnAdjustTerrainHeights();
    // Point 100, 100 in a row-major grid 256 wide. One 8-bit height step is four units of lake
    // water, so the 4 steps lift the water by 16, and moving it off the multiple of 4 leaves 15.
    EXPECT_EQ(Track().terrain.GetHeights8()[100 * 256 + 100], kGround + 4);
    // Moved with the terrain, then off the multiple of 4 that 8-bit ground lies on.
    EXPECT_EQ(Track().lakes.GetLake(0)->waterHeight, kLakeWater + 15);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_TRUE(Capture(Track()) == before);
}

} // namespace

namespace {

TEST_F(TerrainCommandsViewTest, DisplayRefreshGivesTheBrushOfTheGrid)
{
    ASSERT_FALSE(view->Brush().fineGrid);
    // A grid changed behind the view's back, as a load does: the refresh follows it.
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFullMap));
    // SetMode on the track does not go through the view, so the brush is checked only after this
    // refresh.
    doc->UpdateAllViews();
    EXPECT_TRUE(view->Brush().fineGrid);
    // The other direction: a finer grid that is not the Full Map must take the fine brush away
    // again.
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
    doc->UpdateAllViews();
    EXPECT_FALSE(view->Brush().fineGrid);
}

} // namespace
