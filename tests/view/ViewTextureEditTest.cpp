// The view's texture tools inside the running program: the area chosen with
// the mouse, the keys and commands that act on it, their one-level undo, the
// notifications of the Textures and Transitions windows and the texture popup.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "platform/ui/Keys.h"
#include "support/ScriptedPrompts.h"
#include "track/GroundBox.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ViewTextureTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-texture-"));
        Setting(14, kEditTextures);
        Setting(27, 0); // select mode: a click chooses the area
        ASSERT_EQ(view->GetEditMode(), kEditTextures);
        map = TileMapOf(doc->track.terrain);
        ASSERT_EQ(map.cells, 256);
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                map.At(x, z) = uint16_t((x + z) % 50);
        doc->SetModifiedFlag(false);
    }
    // Selects a cell with the mouse (select mode); Shift stretches the area.
    void Click(int x, int z, bool shift = false)
    {
        view->SetHoveredVertex(x | z << 8);
        view->OnLButtonDown(shift ? Qt::ShiftModifier : Qt::NoModifier, QPoint(5, 5), 0);
    }
    void Key(int vk, bool control = false)
    {
        view->OnTimer(kViewTimer); // the one-shot guard is cleared each tick
        view->OnKeyDown(vk, false, control);
    }
    std::vector<uint16_t> Tiles() const { return {map.tiles.begin(), map.tiles.end()}; }

    TileMap map;
};

TEST_F(ViewTextureTest, KeysTurnAndMirrorAndUndoBringsTheTilesBack)
{
    const std::vector<uint16_t> before = Tiles();
    EXPECT_FALSE(view->CanUndoTextures());
    // A 3 x 1 area: R turns it as a whole into 1 x 3 below its corner.
    Click(30, 40);
    Click(32, 40, true);
    Key('R');
    EXPECT_EQ(map.At(30, 40), TurnTile(before[40 * 256 + 32]));
    EXPECT_EQ(map.At(30, 42), TurnTile(before[40 * 256 + 30]));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->CanUndoTextures());
    // The undo covers the turned area too.
    EXPECT_EQ(view->TextureUndo().rect, (TileRect{30, 40, 32, 42}));
    view->UndoTextures();
    EXPECT_EQ(Tiles(), before);
    EXPECT_FALSE(view->CanUndoTextures());

    // Ctrl+R turns each tile; a second R in the same tick does nothing.
    Key('R', true);
    view->OnKeyDown('R', false, true);
    EXPECT_EQ(map.At(31, 40), TurnTile(before[40 * 256 + 31]));
    Key('M', true);
    EXPECT_EQ(map.At(31, 40), MirrorTile(TurnTile(before[40 * 256 + 31])));
    view->UndoTextures(); // one level: the mirror goes, the turn stays
    EXPECT_EQ(map.At(31, 40), TurnTile(before[40 * 256 + 31]));
    Key('M');
    EXPECT_EQ(map.At(30, 40), MirrorTile(TurnTile(before[40 * 256 + 30])));
}

TEST_F(ViewTextureTest, FillCopyPasteAndReplace)
{
    // Notification 9 paints the Textures window's texture into the area.
    Click(5, 5);
    Click(6, 6, true);
    map.At(5, 5) = uint16_t(7 | kTileMirrorFlag);
    Notify(9, 33);
    for (int z = 5; z <= 6; ++z)
        for (int x = 5; x <= 6; ++x)
            EXPECT_EQ(map.At(x, z), 33);
    EXPECT_TRUE(doc->IsModified());
    view->UndoTextures();
    EXPECT_EQ(map.At(5, 5), uint16_t(7 | kTileMirrorFlag));

    // Copy Area, then Paste Area into a larger area: the block comes from the copied corner.
    view->OnTextureCommand(32839);
    EXPECT_EQ(view->CopiedArea(), (std::array<int, 4>{5, 5, 6, 6}));
    EXPECT_EQ(view->CopiedAreaOwner(), -1);
    const std::vector<uint16_t> before = Tiles();
    Click(100, 100);
    Click(102, 100, true);
    EXPECT_TRUE(view->IsTextureCommandEnabled(32840));
    view->OnTextureCommand(32840);
    EXPECT_EQ(map.At(100, 100), before[5 * 256 + 5]);
    EXPECT_EQ(map.At(102, 100), before[5 * 256 + 7]);
    view->UndoTextures();
    EXPECT_EQ(Tiles(), before);

    // Replace needs one square.
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDOK, "Must have single square selected!");
        Notify(26, 44);
    }
    EXPECT_EQ(Tiles(), before);
    Click(1, 0);
    const int old = map.At(1, 0) & kTileSlotMask;
    Notify(26, 44);
    int replaced = 0;
    for (int z = 0; z < 256; ++z)
        for (int x = 0; x < 256; ++x)
            if ((before[std::size_t(z) * 256 + x] & kTileSlotMask) == old) {
                ASSERT_EQ(map.At(x, z), 44);
                ++replaced;
            } else {
                ASSERT_EQ(map.At(x, z), before[std::size_t(z) * 256 + x]);
            }
    EXPECT_GT(replaced, 1);
    EXPECT_EQ(view->TextureUndo().rect, (TileRect{0, 0, 255, 255}));
    view->UndoTextures();
    EXPECT_EQ(Tiles(), before);
}

TEST_F(ViewTextureTest, PurgeAsksAndRemovesUnusedTextures)
{
    CTrackPOD& track = doc->track;
    std::fill(map.tiles.begin(), map.tiles.end(), uint16_t(0));
    const uint8_t pixel[4] = {1, 2, 3, 4};
    for (int slot = 0; slot < 4; ++slot) {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set("tex" + std::to_string(slot), 2, 2, pixel);
        track.terrainTextures.Set(slot, std::move(entry));
    }
    view->TerrainTdb().Clear();
    for (int slot = 0; slot < 4; ++slot)
        ASSERT_EQ(view->TerrainTdb().Add(pixel, 2, 2, "tex" + std::to_string(slot)), slot);
    map.At(0, 0) = 1;
    map.At(1, 0) = 3;
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Purge Textures", platform::IDNO,
                       "There are 1 unused textures.\nGo ahead and remove them?");
        Notify(22, 4096);
    }
    EXPECT_NE(track.terrainTextures.Get(3), nullptr);
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Purge Textures", platform::IDYES);
        Notify(22, 4096);
    }
    EXPECT_EQ(track.terrainTextures.Get(3), nullptr);
    EXPECT_EQ(track.terrainTextures.Get(2)->GetName(), "tex3");
    EXPECT_EQ(map.At(1, 0), 2);
    EXPECT_EQ(view->TerrainTdb().GetCount(), 3);
    EXPECT_EQ(view->TerrainTdb().GetName(2), "tex3");
    EXPECT_TRUE(doc->IsModified());
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Purge Textures", platform::IDOK, "There are no unused textures.");
        Notify(22, 4096);
    }
    // One slot by number goes without a question; its tiles fall back to slot 0.
    Notify(22, 1);
    EXPECT_EQ(map.At(0, 0), 0);
    EXPECT_EQ(map.At(1, 0), 1);
    EXPECT_EQ(view->TerrainTdb().GetCount(), 2);
}

TEST_F(ViewTextureTest, TransitionsFromTheWindowsSettings)
{
    std::fill_n(doc->track.terrain.GetHeights8(), 256 * 256, uint8_t(10));
    AutoTransitionSettings settings;
    settings.threshold = 5;
    settings.fillUp = true;
    settings.fillUpTo = 20;
    settings.tiles[4] = 321;
    bool asked = false;
    COrmelView::TextureWindowLinks links;
    links.transitionSettings = [&](bool version6, int32_t, AutoTransitionSettings& out) {
        asked = true;
        EXPECT_FALSE(version6);
        out = settings;
        return true;
    };
    view->SetTextureWindowLinks(links);
    // A single square: the whole world.
    Click(3, 3);
    Notify(39, 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(map.At(0, 0), 321);
    EXPECT_EQ(map.At(255, 255), 321);
    // An area: only the area.
    std::fill(map.tiles.begin(), map.tiles.end(), uint16_t(0));
    Click(4, 4, true);
    Notify(39, 0);
    EXPECT_EQ(map.At(3, 3), 321);
    EXPECT_EQ(map.At(4, 4), 321);
    EXPECT_EQ(map.At(5, 5), 0);
    EXPECT_EQ(view->TextureUndo().rect, (TileRect{3, 3, 4, 4}));
}

TEST_F(ViewTextureTest, PopupOffersWhatExistsAndGreysWhatCannotRun)
{
    auto states = [&] {
        QMenu menu;
        view->FillTextureMenu(menu);
        std::vector<std::pair<int, bool>> out;
        for (QAction* action : menu.actions())
            out.emplace_back(action->objectName().toInt(), action->isEnabled());
        return out;
    };
    // The frame lends the view its Textures window; the first part is about a view without one.
    {
        QMenu menu;
        view->FillTextureMenu(menu);
        EXPECT_NE(menu.findChild<QAction*>("32869"), nullptr);
        EXPECT_NE(menu.findChild<QAction*>("32847"), nullptr);
    }
    view->SetTextureWindowLinks({});
    // Without the Textures window, Select and Replace are not offered; no area: only Paste could run.
    EXPECT_EQ(states(), (std::vector<std::pair<int, bool>>{{32772, false},
                                                           {32773, false},
                                                           {32838, false},
                                                           {32841, false},
                                                           {32839, false},
                                                           {32840, false},
                                                           {32870, true}}));
    Click(9, 9);
    EXPECT_EQ(states(), (std::vector<std::pair<int, bool>>{{32772, true},
                                                           {32773, true},
                                                           {32838, true},
                                                           {32841, true},
                                                           {32839, true},
                                                           {32840, false},
                                                           {32870, true}}));
    // An outside owner of the copied area lets Paste run.
    Notify(33, 4);
    EXPECT_TRUE(view->IsTextureCommandEnabled(32840));

    int selected = -1;
    COrmelView::TextureWindowLinks links;
    links.selectedTexture = [] { return 12; };
    links.selectTexture = [&](int slot) { selected = slot; };
    view->SetTextureWindowLinks(links);
    QMenu menu;
    view->FillTextureMenu(menu);
    ASSERT_EQ(menu.actions().size(), 9); // the last one shows the Patterns window
    EXPECT_EQ(menu.actions()[0]->text(), QString::fromUtf8("Rotate 90°\tCtrl+R"));
    // Select hands the hovered cell's slot to the Textures window.
    menu.findChild<QAction*>("32869")->trigger();
    EXPECT_EQ(selected, map.At(9, 9) & kTileSlotMask);
    const int old = map.At(9, 9) & kTileSlotMask;
    menu.findChild<QAction*>("32847")->trigger();
    EXPECT_EQ(map.At(9, 9), 12);
    EXPECT_EQ(view->TextureUndo().rect, (TileRect{0, 0, 255, 255}));
    view->UndoTextures();
    EXPECT_EQ(map.At(9, 9) & kTileSlotMask, old);

    // Space paints the area with the Textures window's texture.
    Key(platform::VK_SPACE);
    EXPECT_EQ(map.At(9, 9), 12);
}

TEST_F(ViewTextureTest, NothingChangesInTheViewOnlyMode)
{
    Click(2, 2);
    const std::vector<uint16_t> before = Tiles();
    ViewOnlyMode() = true;
    for (int command : {32772, 32773, 32838, 32841, 32840})
        view->OnTextureCommand(command);
    view->OnKeyDown('R', false, false);
    view->FillTextureSelection(5);
    view->ReplaceTexture(5);
    view->RemoveTextures(0);
    view->ApplyAutoTransitions(AutoTransitionSettings{});
    EXPECT_EQ(Tiles(), before);
    EXPECT_FALSE(view->CanUndoTextures());
    EXPECT_FALSE(view->IsTextureCommandEnabled(32772));
}

} // namespace
