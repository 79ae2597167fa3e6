// The terrain popup's lake items for a hovered cell, and the menu items of
// the lake and terrain commands reaching those commands.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/RunningApp.h"
#include "platform/WinCodes.h"
#include "support/ScriptedPrompts.h"
#include "track/TerrainEditTestSupport.h"
#include "view/MenuItems.h"
#include "view/OrmelView.h"

#include <QDialog>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

using namespace terraintest;

// Starts and stops the program itself, with one lake and one dry basin on the track. The view and
// doc pointers belong to the running program and must not be used after Stop.
class TerrainMenuTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        // The mode is shared by the whole process, so it is reset both here and in TearDown; one
        // test leaves it switched on.
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-terrainmenu-"));
        view = app->Frame()->View();
        ASSERT_NE(view, nullptr);
        doc = app->Document();
        MakeLakeTrack(Track(), kTerrainTraditional8);
        // An empty basin beside the lake: floor 60..69, 22..29.
        SetPoints(Track(), 58, 20, 71, 31, kWall);
        // The floor goes in after the wall, inside it, which leaves a rim two points wide on each
        // side. In the other order the wall would bury the floor.
        SetPoints(Track(), 60, 22, 69, 29, kFloor);
        // The heights were written directly, so they are marked as changed before the lakes are
        // worked out from them.
        Track().terrain.MarkHeightsChanged();
        view->RecomputeLakes();
        SolveLakes(Track());
        doc->SetModifiedFlag(false);
        // The basin must stay dry, since a later test creates the second lake in it.
        ASSERT_EQ(Track().lakes.GetCount(), 1);
    }
    void TearDown() override
    {
        ViewOnlyMode() = false;
        Stop();
    }
    CTrackPOD& Track() { return doc->track; }
    platform::CommandRouter& Router() { return app->Frame()->Router(); }
    // Packs the cell into one number, x in the low bits and z above them; the shift binds before
    // the or. With 256 cells a side, 24, 24 becomes 24 + 24 * 256 = 6168.
    void Hover(int x, int z) { view->SetHoveredVertex(x | z << Track().terrain.GetLog2Cells()); }

    COrmelView* view = nullptr;
    COrmelDoc* doc = nullptr;
};

TEST_F(TerrainMenuTest, PopupListsTheLakeItemsOfTheHoveredCell)
{
    // The items that open the popup whatever is hovered; "-" stands for a separator.
    const std::vector<std::string> head{"Paste Terrain Bitmap", "Adjust Heights...", "-", "Copy Area",
                                        "Paste Area\tCtrl+V"};
    // No hovered vertex: no lake items.
    view->SetHoveredVertex(-1);
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(*menu), head);

    // Outside every lake: Create Lake and one Add Seed item per lake; built
    // twice, the menu is the same.
    Hover(150, 150);
    for (int pass = 0; pass < 2; ++pass) {
        menu = view->BuildContextMenu(QPoint(10, 10));
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), {"-", "Create Lake...", "Add Seed to Lake"});
        EXPECT_EQ(Texts(*menu), expected);
    }
    // The submenu belongs to the menu, so this pointer is good only until the menu is built again.
    QMenu* seeds = menu->actions().back()->menu();
    ASSERT_NE(seeds, nullptr);
    EXPECT_EQ(Texts(*seeds), std::vector<std::string>{"Lake 1 - 20"}); // 80 half-feet as steps
    // The command number is the first one plus the lake's index, here 0.
    EXPECT_TRUE(Item(*seeds, COrmelView::kAddSeedToLakeFirst)->isEnabled());
    // A lake with 8 seeds is greyed.
    LakeEntry* lake = Track().lakes.GetLake(0);
    // The seeds are filled in by hand. Slot 0 keeps the lake's own seed, and the others follow
    // along a row from 21, 20.
    lake->seedCount = LakeEntry::kMaxSeeds;
    for (int i = 1; i < LakeEntry::kMaxSeeds; ++i)
        lake->seeds[i] = LakeSeed{uint16_t(20 + i), 20};
    menu = view->BuildContextMenu(QPoint(10, 10));
    EXPECT_FALSE(Item(*menu->actions().back()->menu(), COrmelView::kAddSeedToLakeFirst)->isEnabled());

    // In the lake: Edit and Delete; Remove This Seed on one of its seeds while it has more than one.
    lake->seedCount = 1;
    // The seed list was edited directly, so the lakes are solved again before the menu asks which
    // lake holds the cell.
    SolveLakes(Track());
    // This cell holds the lake's first seed, yet Remove This Seed is not offered because it is the
    // only one.
    Hover(24, 24);
    menu = view->BuildContextMenu(QPoint(10, 10));
    std::vector<std::string> inLake = head;
    inLake.insert(inLake.end(), {"-", "Edit Lake...", "Delete Lake"});
    EXPECT_EQ(Texts(*menu), inLake);
    lake->seedCount = 2;
    lake->seeds[1] = LakeSeed{26, 26};
    SolveLakes(Track());
    menu = view->BuildContextMenu(QPoint(10, 10));
    inLake.push_back("Remove This Seed");
    EXPECT_EQ(Texts(*menu), inLake);
    for (int id : {COrmelView::kEditLakeCommand, COrmelView::kDeleteLakeCommand, COrmelView::kRemoveLakeSeedCommand})
        EXPECT_TRUE(Item(*menu, id)->isEnabled()) << id;

    // Remove This Seed takes the seed under the cell away; one undo brings it back.
    Item(*menu, COrmelView::kRemoveLakeSeedCommand)->trigger();
    // The remaining seed moves up from slot 1 to slot 0, and -1 means that no seed lies on the
    // cell. The lake is fetched anew from here on instead of through the earlier pointer.
    ASSERT_EQ(Track().lakes.GetCount(), 1);
    EXPECT_EQ(Track().lakes.GetLake(0)->seedCount, 1);
    EXPECT_EQ(Track().lakes.SeedAtTile(0, 24, 24), -1);
    EXPECT_EQ(Track().lakes.SeedAtTile(0, 26, 26), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(Router().Execute(57643)); // Edit > Undo
    // Undo restores the order as well as the count: the seed at 24, 24 is back in slot 0.
    EXPECT_EQ(Track().lakes.GetLake(0)->seedCount, 2);
    EXPECT_EQ(Track().lakes.SeedAtTile(0, 24, 24), 0);
}

TEST_F(TerrainMenuTest, LakeItemsRunTheirCommands)
{
    platform::ScriptedPrompts prompts;
    // The lake dialog is accepted with the values it opens with.
    prompts.ExpectDialog("251", [](QDialog& dialog) {
        dialog.accept();
        return int(platform::IDOK);
    });
    // Inside the dry basin, whose floor spans 60..69 by 22..29.
    Hover(64, 25);
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(QPoint(10, 10));
    Item(*menu, COrmelView::kCreateLakeCommand)->trigger();
    ASSERT_EQ(Track().lakes.GetCount(), 2);
    EXPECT_EQ(Track().lakes.LakeAtTile(64, 25), 1);

    Hover(24, 24);
    menu = view->BuildContextMenu(QPoint(10, 10));
    Item(*menu, COrmelView::kDeleteLakeCommand)->trigger();
    ASSERT_EQ(Track().lakes.GetCount(), 1);
    EXPECT_EQ(Track().lakes.LakeAtTile(24, 24), -1);
    // Deleting lake 0 closes the gap, so the lake in the basin drops from index 1 to 0.
    EXPECT_EQ(Track().lakes.LakeAtTile(64, 25), 0);
    // The one scripted dialog was used up by Create Lake; deleting had no prompt scripted for it.
    EXPECT_EQ(prompts.Remaining(), 0);
}

TEST_F(TerrainMenuTest, FrameMenuItemsFollowTheTrackAndReachTheCommands)
{
    // Writes the current texts and check marks into the actions, which are read directly below.
    Router().UpdateUi();
    EXPECT_EQ(Router().Action(33210)->text().toStdString(), "Traditional 8-bit");
    EXPECT_EQ(Router().Action(32803)->text().toStdString(), "Adjust Terrain &Heights...");
    for (int id : {33210, 33211, 33212, 33213, 33255, 33268, 32803})
        EXPECT_TRUE(Router().Query(id).enabled) << id;
    EXPECT_TRUE(Router().Action(33210)->isChecked());
    EXPECT_FALSE(Router().Action(33213)->isChecked());
    EXPECT_FALSE(Router().Query(33217).enabled); // not a Full Map

    platform::ScriptedPrompts prompts;
    prompts.Expect("Terrain Grid", platform::IDNO);
    // Execute returns true even when the question is answered No: it tells that the command was
    // reached, not that the grid changed.
    ASSERT_TRUE(Router().Execute(33213));
    EXPECT_EQ(Track().terrain.GetMode(), kTerrainTraditional8);
    prompts.Expect("Terrain Grid", platform::IDYES);
    ASSERT_TRUE(Router().Execute(33213));
    ASSERT_EQ(Track().terrain.GetMode(), kTerrainFullMap);
    // The check marks need another refresh after the conversion before they can show the new grid.
    Router().UpdateUi();
    EXPECT_TRUE(Router().Action(33213)->isChecked());
    EXPECT_FALSE(Router().Action(33210)->isChecked());
    EXPECT_TRUE(Router().Query(33217).enabled);
    // Answered No, so the Full Map stays; it is enough here that the command gets as far as its
    // question.
    prompts.Expect("Terrain Grid", platform::IDNO);
    ASSERT_TRUE(Router().Execute(33217));

    // Both dialogs are cancelled, since only the way from the menu item to its dialog is tested.
    prompts.ExpectDialog("153", [](QDialog& dialog) {
        dialog.reject();
        return int(platform::IDCANCEL);
    });
    ASSERT_TRUE(Router().Execute(32803));
    prompts.ExpectDialog("254", [](QDialog& dialog) {
        dialog.reject();
        return int(platform::IDCANCEL);
    });
    ASSERT_TRUE(Router().Execute(33255));
    // Nothing left over shows that each command really opened its prompt.
    EXPECT_EQ(prompts.Remaining(), 0);

    // Comes last because it greys every command used above, including 33217, which the Full Map
    // had just enabled.
    ViewOnlyMode() = true;
    for (int id : {33210, 33211, 33212, 33213, 33217, 33255, 33268, 32803})
        EXPECT_FALSE(Router().Query(id).enabled) << id;
}

} // namespace
