// The wall edit mode in the running view with an OpenGL frame on a fake
// device: walls drawn with clicks and keys, the Wall dialog opened, applied
// and cancelled, points dragged, inserted and deleted, Edit > Undo, and the
// names over the walls.

#include "DialogText.h"
#include "ViewAppFixture.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "gl/FakeGlDevice.h"
#include "gl/RecordingGL.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"
#include "water/WallUnits.h"
#include "water/ui/WallDlg.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <cmath>
#include <filesystem>

namespace {

// Points away from the screen centre, on the ground of the default view.
const QPoint kA(200, 300), kB(420, 320), kC(320, 400);

// Runs the view in wall mode over flat ground, with OpenGL calls going to a recording device.
// Tests either put walls straight into the track with AddWall or drive the view's own mouse and
// key handlers, then compare the track's wall list with the positions Units gives for the same
// screen points.
class ViewWallToolTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-wall-tool-"));
        CTerrainGrid& terrain = Track().terrain;
        // Every cell gets the same height, so the ground under the screen points is level. The
        // heights are written behind the view's back, hence the OnUpdate that follows.
        std::fill_n(terrain.GetHeights8(), std::size_t(terrain.GetCells()) * terrain.GetCells(), uint8_t(40));
        view->OnUpdate();
        Settings().useOpenGL = 1;
        Setting(14, kEditWalls);
        ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
        // Cleared last, so a later IsModified answers for the test's own edits and not for this
        // preparation.
        doc->SetModifiedFlag(false);
    }
    void TearDown() override
    {
        // The dialog goes first, then the renderer lets go of the device while the device member
        // still exists. The OpenGL setting is put back before the base class takes the application
        // down.
        view->AbandonWallDialog();
        view->Renderer().Release();
        Settings().useOpenGL = 0;
        ViewAppFixture::TearDown();
    }
    // Converts a screen point to the wall list's units of 1/256 ft: a hit at 1.5 ft gives 384.
    // Rounding is to the nearest unit, so two calls with the same point and camera compare equal.
    // A point that misses the ground fails the test.
    std::pair<int32_t, int32_t> Units(QPoint p)
    {
        double x = 0, z = 0;
        EXPECT_TRUE(view->ScreenToWorldFeet(p.x(), p.y(), x, z));
        return {int32_t(std::lround(x * 256)), int32_t(std::lround(z * 256))};
    }
    // A wall through the ground under the screen points.
    int AddWall(const char* name, std::initializer_list<QPoint> points)
    {
        const int wall = Track().walls.AddWall(name);
        // InsertPoint takes the index to insert behind, and -1 puts the first point at the front.
        // Each returned index feeds the next call, so the points keep the order of the list. The
        // view takes no part, so this leaves no undo step and does not set the modified flag.
        int after = -1;
        for (QPoint p : points) {
            const auto [x, z] = Units(p);
            after = Track().walls.InsertPoint(wall, after, x, z);
        }
        return wall;
    }
    // These three call the view's handlers directly, without Qt events. A drag is Press, Drag,
    // Release in that order; the undo step is checked after the release.
    void Press(QPoint p) { view->OnLButtonDown(Qt::NoModifier, p, 0); }
    void Drag(QPoint p) { view->OnMouseMove(Qt::LeftButton, Qt::NoModifier, p, 1000); }
    void Release(QPoint p) { view->OnLButtonUp(Qt::NoModifier, p); }
    void Click(CWallDlg& dialog, int id) { platform::Control<QPushButton>(&dialog, id)->click(); }
    // setText replaces the whole text and emits textChanged, so the dialog applies the value at
    // once, before OK.
    void Type(CWallDlg& dialog, int id, const char* text)
    {
        platform::Control<QLineEdit>(&dialog, id)->setText(text);
    }
    // Must stay declared before the device, which is constructed with a reference to it.
    RecordingGL rec;
    FakeGlDevice device{rec};
};

TEST_F(ViewWallToolTest, DrawnWallOpensTheNewWallDialogAndOkIsOneUndoStep)
{
    view->OnNewWall();
    ASSERT_TRUE(view->DrawingWall());
    EXPECT_EQ(view->ToolStatusText(),
              "New wall: 0 points - click along the wall; Enter or right-click finishes, "
              "Backspace drops a point, Esc cancels");
    Press(kA);
    EXPECT_EQ(view->DrawnWallPoints(), 1);
    // The 18 characters include the space after "point", so the plural "1 points" would fail here.
    EXPECT_EQ(view->ToolStatusText().substr(0, 18), "New wall: 1 point ");
    Press(kA); // under 1 ft from the previous point
    EXPECT_EQ(view->DrawnWallPoints(), 1);
    EXPECT_TRUE(view->OnWallDrawKey(platform::VK_SPACE));
    // One Backspace brings the count from 1 to 0, which also shows that the Space before it was
    // taken without adding a point.
    EXPECT_TRUE(view->OnWallDrawKey(platform::VK_BACK));
    EXPECT_EQ(view->DrawnWallPoints(), 0);
    Press(kA);
    Press(kB);
    // The frame shows the points of the wall being drawn.
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    ASSERT_EQ(view->WallDrawRecords().size(), 1u);
    EXPECT_EQ(view->WallDrawRecords()[0].beingDrawn, 1);
    EXPECT_EQ(view->WallDrawRecords()[0].controlCount, 2);

    // Enter puts the wall into the track at once and opens the dialog on it. There is no undo step
    // yet; that comes only with OK.
    EXPECT_TRUE(view->OnWallDrawKey(platform::VK_RETURN));
    EXPECT_FALSE(view->DrawingWall());
    EXPECT_EQ(view->ToolStatusText(), "");
    ASSERT_EQ(Track().walls.GetCount(), 1);
    EXPECT_EQ(Track().walls.GetWall(0)->name, "Wall 1");
    EXPECT_EQ(Track().walls.GetWall(0)->PointCount(), 2);
    EXPECT_EQ(Track().walls.GetWall(0)->points[0].x, Units(kA).first);
    CWallDlg* dialog = view->WallDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(platform::FromQString(dialog->windowTitle()), "New Wall");
    EXPECT_EQ(Text(*dialog, CWallDlg::kProblems), "No problems.");
    EXPECT_FALSE(view->CanUndoWalls());
    // The picked wall is marked in the frame.
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    ASSERT_EQ(view->WallDrawRecords().size(), 1u);
    EXPECT_EQ(view->WallDrawRecords()[0].selected, 1);
    EXPECT_EQ(view->WallDrawRecords()[0].picked, 0);

    Click(*dialog, platform::IDOK);
    EXPECT_EQ(view->WallDialog(), nullptr);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->CanUndoWalls());
    // A single undo removes the wall altogether and leaves nothing more to undo: drawing and
    // dialog count as one step.
    view->OnEditUndo();
    EXPECT_EQ(Track().walls.GetCount(), 0);
    EXPECT_FALSE(view->CanUndoWalls());
}

TEST_F(ViewWallToolTest, OnePointCreatesNothingAndEscCancels)
{
    view->OnNewWall();
    Press(kA);
    // One point is too few for a wall, so Enter ends the drawing with neither a wall nor a dialog.
    view->OnWallDrawKey(platform::VK_RETURN);
    EXPECT_EQ(Track().walls.GetCount(), 0);
    EXPECT_EQ(view->WallDialog(), nullptr);
    view->OnNewWall();
    Press(kA);
    Press(kB);
    // Two points would be enough for Enter; Esc throws them away all the same.
    view->OnWallDrawKey(platform::VK_ESCAPE);
    EXPECT_FALSE(view->DrawingWall());
    EXPECT_EQ(Track().walls.GetCount(), 0);
}

TEST_F(ViewWallToolTest, CancelPutsTheListAndTheModifiedFlagBack)
{
    AddWall("Edge", {kA, kB});
    CWallList before;
    // A separate copy is needed because typing in the dialog writes straight into the track's own
    // list.
    before.CopyFrom(Track().walls);
    view->ShowWallProperties(0);
    CWallDlg* dialog = view->WallDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(*dialog, CWallDlg::kThickness), "1.00");
    Type(*dialog, CWallDlg::kThickness, "2.5");
    // 2.5 ft times 256 units per foot is 640.
    EXPECT_EQ(Track().walls.GetWall(0)->thickness, 640);
    Type(*dialog, CWallDlg::kThickness, "-"); // no digit: nothing changes
    EXPECT_EQ(Track().walls.GetWall(0)->thickness, 640);
    Click(*dialog, platform::IDCANCEL);
    EXPECT_EQ(view->WallDialog(), nullptr);
    EXPECT_EQ(*Track().walls.GetWall(0), *before.GetWall(0));
    // The flag was clear when the dialog opened, and the live change made while typing must not
    // leave it set.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(view->CanUndoWalls());
}

TEST_F(ViewWallToolTest, ThicknessZeroIsRefusedAndLeavingWallModePutsTheWallBack)
{
    AddWall("Edge", {kA, kB});
    view->ShowWallProperties(0);
    CWallDlg* dialog = view->WallDialog();
    ASSERT_NE(dialog, nullptr);
    // Zero is accepted while typing, since it may be the start of "0.5"; the refusal comes when
    // the wall is to be kept.
    Type(*dialog, CWallDlg::kThickness, "0");
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDOK,
                       std::string("The wall needs a thickness and a height above 0 before it can be kept."));
        Click(*dialog, platform::IDOK);
    }
    ASSERT_EQ(view->WallDialog(), dialog) << "the dialog stays";
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect(
            "Ormel", platform::IDOK,
            std::string("The wall needs a thickness and a height above 0 before it can be kept, so the "
                        "edit to it is being cancelled and the wall put back as it was."));
        // Changing the mode closes the dialog, which would normally keep the edit. A thickness of
        // 0 cannot be kept, so the view says so and restores the wall.
        Setting(14, kEditTerrain);
    }
    EXPECT_EQ(view->WallDialog(), nullptr);
    EXPECT_EQ(Track().walls.GetWall(0)->thickness, WallEntry::kDefaultThickness);
}

TEST_F(ViewWallToolTest, DragMovesThePointAndUndoPutsItBack)
{
    AddWall("Edge", {kA, kB});
    const WallPoint before = Track().walls.GetWall(0)->points[0];
    // AddWall placed point 0 exactly under kA, so the press picks that point of wall 0.
    Press(kA);
    EXPECT_EQ(view->PickedWall(), 0);
    EXPECT_EQ(view->PickedWallPoint(), 0);
    Drag(kC);
    Release(kC);
    EXPECT_EQ(Track().walls.GetWall(0)->points[0].x, Units(kC).first);
    EXPECT_EQ(Track().walls.GetWall(0)->points[0].z, Units(kC).second);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->CanUndoWalls());
    view->OnEditUndo();
    EXPECT_EQ(Track().walls.GetWall(0)->points[0], before);
}

TEST_F(ViewWallToolTest, DragWithTheDialogOpenMarksItChangedAndApplyKeepsTheUndo)
{
    AddWall("Edge", {kA, kB});
    view->ShowWallProperties(0);
    CWallDlg* dialog = view->WallDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->Changed());
    // The pick goes both ways: pressing a point in the view also selects it in the open dialog.
    Press(kB);
    EXPECT_EQ(view->PickedWallPoint(), 1);
    EXPECT_EQ(dialog->SelectedPoint(), 1);
    Drag(kC);
    Release(kC);
    EXPECT_TRUE(dialog->Changed());
    EXPECT_EQ(Text(*dialog, CWallDlg::kX), walls::FormatUnits(Units(kC).first));
    // Undo waits while the dialog is open.
    view->OnEditUndo();
    EXPECT_EQ(Track().walls.GetWall(0)->points[1].x, Units(kC).first);
    Click(*dialog, platform::IDOK);
    EXPECT_TRUE(view->CanUndoWalls());
    // The step kept by OK reaches back to the wall as it was when the dialog opened, so the drag
    // made meanwhile is undone with it.
    view->OnEditUndo();
    EXPECT_EQ(Track().walls.GetWall(0)->points[1].x, Units(kB).first);
}

TEST_F(ViewWallToolTest, ContextMenuInsertsDeletesAndRefuses)
{
    AddWall("Edge", {kA, kB});
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(kA);
    ASSERT_NE(menu, nullptr);
    // Menu items are found by object name, which is the command number in decimal. The menu is
    // captured by reference, so the same lambda searches each menu built later.
    auto item = [&](int id) { return menu->findChild<QAction*>(QString::number(id)); };
    ASSERT_NE(item(33247), nullptr);
    EXPECT_TRUE(item(33247)->isEnabled());
    EXPECT_TRUE(item(33248)->isEnabled());
    EXPECT_TRUE(item(33249)->isEnabled());
    EXPECT_TRUE(item(33250)->isEnabled());
    EXPECT_TRUE(item(33251)->isEnabled());
    // Insert after point 1 at the click itself: too near is fine, it goes in.
    item(33248)->trigger();
    ASSERT_EQ(Track().walls.GetWall(0)->PointCount(), 3);
    // The new point takes index 1, right behind the clicked point 0, and becomes the picked one.
    EXPECT_EQ(view->PickedWallPoint(), 1);
    view->OnEditUndo();
    ASSERT_EQ(Track().walls.GetWall(0)->PointCount(), 2);
    // Delete Point, then the last point deletes the wall.
    menu = view->BuildContextMenu(kA);
    item(33249)->trigger();
    ASSERT_EQ(Track().walls.GetWall(0)->PointCount(), 1);
    // With the point at kA gone, the one left lies under kB, so the menu has to be built there.
    menu = view->BuildContextMenu(kB);
    item(33249)->trigger();
    EXPECT_EQ(Track().walls.GetCount(), 0);
    view->OnEditUndo();
    ASSERT_EQ(Track().walls.GetCount(), 1);
    ASSERT_EQ(Track().walls.GetWall(0)->PointCount(), 1) << "the wall as it was before its last point went";

    // A neighbour more than half the world away refuses the insert.
    CWallList& list = Track().walls;
    WallEntry& wall = *list.GetWall(0);
    // Half the world's width in 1/256 ft units.
    const int32_t half = list.GetWorldFeet() * 256 / 2;
    const int32_t x = wall.points[0].x, z = wall.points[0].z;
    const int32_t step = half / 10 * 8; // 0.8 of half the world on both axes
    // Each axis moves towards the farther side, so the point stays inside the world. At 0.8 of the
    // half width on both axes the straight distance is about 1.13 of it, over the limit although
    // neither axis is alone.
    ASSERT_EQ(list.InsertPoint(0, 0, x < half ? x + step : x - step, z < half ? z + step : z - step), 1);
    const int count = list.GetWall(0)->PointCount();
    menu = view->BuildContextMenu(kB);
    // The item stays enabled; the distance is checked only when it is triggered, and the refusal
    // appears in the status text without a prompt.
    ASSERT_TRUE(item(33248)->isEnabled());
    item(33248)->trigger();
    EXPECT_EQ(list.GetWall(0)->PointCount(), count);
    EXPECT_EQ(view->ToolStatusText(), "Too far from the neighbouring points (the world edge?)");

    // Delete Wall asks first.
    menu = view->BuildContextMenu(kB);
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDYES, std::string("Delete the wall \"Edge\" (2 points)?"));
    item(33251)->trigger();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ViewWallToolTest, DragPastHalfTheWorldIsRefused)
{
    AddWall("Edge", {kA});
    CWallList& list = Track().walls;
    const int32_t half = list.GetWorldFeet() * 256 / 2;
    const WallPoint a = list.GetWall(0)->points[0];
    // A far neighbour within reach of kA but beyond half the world from kC.
    const auto [cx, cz] = Units(kC);
    // 0.7 of the half width on both axes gives a straight distance of about 0.99 of it, just
    // within the limit.
    const int32_t step = int32_t(half * 0.7);
    // The far point lies on the side away from kC on each axis, so dragging towards kC lengthens
    // both distances and crosses the limit.
    const int32_t fx = a.x + (cx > a.x ? -step : step), fz = a.z + (cz > a.z ? -step : step);
    ASSERT_EQ(list.InsertPoint(0, 0, fx, fz), 1) << "the far point lies in the world";
    // These two checks prove the setup: the wall is allowed as it stands, and only the drag makes
    // it too long.
    ASSERT_FALSE(walls::TooFarApart(list, a.x, a.z, fx, fz));
    ASSERT_TRUE(walls::TooFarApart(list, cx, cz, fx, fz));
    Press(kA);
    Drag(kC);
    Release(kC);
    EXPECT_EQ(list.GetWall(0)->points[0], a);
}

TEST_F(ViewWallToolTest, LabelsAreWhiteForThePickedWallAndGoldForOthers)
{
    const int first = AddWall("First", {kA, kB});
    AddWall("Second", {kC, kB});
    for (int i = 0; i < 2; ++i)
        Track().walls.GetWall(i)->height = 400 * 256;
    // kA belongs to the first wall alone, while both walls share kB, so this press can pick only
    // "First".
    Press(kA);
    Release(kA);
    ASSERT_EQ(view->PickedWall(), first);
    const std::vector<COrmelView::WallLabel> labels = view->CollectWallLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "First");
    EXPECT_EQ(labels[0].colour, (OverlayColour{255, 255, 255}));
    EXPECT_EQ(labels[1].text, "Second");
    EXPECT_EQ(labels[1].colour, (OverlayColour{255, 230, 64}));
    // The names belong to wall mode; in another mode the list is empty though both walls are still
    // there.
    Setting(14, kEditTerrain);
    EXPECT_TRUE(view->CollectWallLabels().empty());
}

TEST_F(ViewWallToolTest, AutosaveWritesTheWallsFromBeforeTheDialogOpened)
{
    AddWall("Edge", {kA, kB});
    const std::filesystem::path target = folder / "wall-autosave.oml";
    doc->path = target.string();
    Settings().autosave = {1, 0, 15, 0};
    view->ShowWallProperties(0);
    ASSERT_NE(view->WallDialog(), nullptr);
    // The live wall now has a thickness that OK would refuse, so a file written from the live list
    // would hold 0.
    platform::Control<QLineEdit>(view->WallDialog(), CWallDlg::kThickness)->setText("0");
    ASSERT_EQ(Track().walls.GetWall(0)->thickness, 0);
    doc->SetModifiedFlag(true);
    // The timer handler is called directly, so the test does not wait for the interval.
    app->Frame()->OnTimer(kTimerAutosave);
    EXPECT_EQ(Track().walls.GetWall(0)->thickness, 0) << "the live edit stays in the track";
    // The file is read into a separate track, leaving the live one with its open edit untouched.
    CTrackPOD written;
    ASSERT_TRUE(written.LoadBinary(target));
    ASSERT_EQ(written.walls.GetCount(), 1);
    EXPECT_EQ(written.walls.GetWall(0)->thickness, WallEntry::kDefaultThickness);
    std::filesystem::remove(target);
    doc->path.clear();
}

TEST_F(ViewWallToolTest, ANewTrackDropsTheDialogAndTheUndo)
{
    AddWall("Edge", {kA, kB});
    Press(kA);
    Drag(kC);
    Release(kC);
    ASSERT_TRUE(view->CanUndoWalls());
    view->ShowWallProperties(0);
    ASSERT_NE(view->WallDialog(), nullptr);
    // OnUpdate alone is enough to drop the dialog, the undo step and the pick. It asks nothing,
    // and the drag above makes sure there was a step to lose.
    view->OnUpdate();
    EXPECT_EQ(view->WallDialog(), nullptr);
    EXPECT_FALSE(view->CanUndoWalls());
    EXPECT_EQ(view->PickedWall(), -1);
}

} // namespace
