// The terrain brush driven through the view (bar settings, click, Space and the
// single-point "Altitude"), the picks that need the drawn frame (8-ft points,
// ground boxes, Tab's next object), the object drag's clearance, drags that go
// on beside the picture, the right button and the loss of the mouse.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "support/ScriptedPrompts.h"
#include "track/GroundBox.h"
#include "track/TerrainEditTestSupport.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ToolsTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-tools-"));
        view->SetFlightClock([this] { return clockUs; });
    }
    void Tick()
    {
        clockUs += 55000;
        view->OnTimer(kViewTimer);
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint p, uint64_t ms,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons, mods);
        e.setTimestamp(ms);
        QCoreApplication::sendEvent(view, &e);
    }
    void MoveTo(QPoint p) { Mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, p, 10); }
    int Height8(int column, int row)
    {
        return Track().terrain.GetHeights8()[row * Track().terrain.GetCells() + column];
    }
    int Vertex(int column, int row) { return column | row << Track().terrain.GetLog2Cells(); }

    int64_t clockUs = 1000000;
};

} // namespace

TEST_F(ToolsTest, TheBrushFollowsTheBarAndStampsOnClickAndSpace)
{
    ASSERT_EQ(Track().terrain.GetMode(), kTerrainTraditional8);
    Setting(10, kBrushToolRaise);
    // Too wide for the 32-ft grid: lowered, and the bar's setting with it.
    Notify(11, 30);
    EXPECT_EQ(view->TerrainWidth(), 25);
    EXPECT_EQ(view->Brush().width, 25);
    Notify(11, 3);
    Notify(12, 3);
    Notify(19, 8192); // 64 ft: 32 steps
    EXPECT_EQ(view->Brush().amountSteps, 32);
    EXPECT_EQ(view->Brush().rotatedWidth, 3);

    const int before = Height8(10, 12);
    const int outside = Height8(12, 12);
    view->SetHoveredVertex(Vertex(10, 12));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    for (int row = 11; row <= 13; ++row)
        for (int column = 9; column <= 11; ++column)
            EXPECT_EQ(Height8(column, row), std::min(before + 32, 255)) << column << "," << row;
    EXPECT_EQ(Height8(12, 12), outside);
    EXPECT_TRUE(doc->IsModified());

    // Lowering by Space brings the same points back down.
    Notify(19, -8192);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(Height8(10, 12), std::max(std::min(before + 32, 255) - 32, 2));
    EXPECT_EQ(Height8(12, 12), outside);

    // Nothing happens without a hovered point or in the view-only mode.
    const int now = Height8(10, 12);
    view->SetHoveredVertex(-1);
    QTest::keyClick(view, Qt::Key_Space);
    view->SetHoveredVertex(Vertex(10, 12));
    ViewOnlyMode() = true;
    QTest::keyClick(view, Qt::Key_Space);
    ViewOnlyMode() = false;
    EXPECT_EQ(Height8(10, 12), now);
}

TEST_F(ToolsTest, TheSinglePointToolAppliesEachAltitudeOncePerTick)
{
    Setting(10, kBrushToolSinglePoint);
    view->SetHoveredVertex(Vertex(20, 30));
    const int before = Height8(20, 30);
    const int neighbour = Height8(21, 30);
    Notify(19, 512); // 4 ft: two steps
    EXPECT_EQ(Height8(20, 30), before + 2);
    Notify(19, 512); // the same tick: held back
    EXPECT_EQ(Height8(20, 30), before + 2);
    Tick();
    Notify(19, -256);
    EXPECT_EQ(Height8(20, 30), before + 1);
    EXPECT_EQ(Height8(21, 30), neighbour);
    // A click or Space never stamps the single point.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(Height8(20, 30), before + 1);
}

TEST_F(ToolsTest, FullMapPicksTheEightFootPointAndStampsThere)
{
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFullMap));
    Setting(10, kBrushToolRaise);
    EXPECT_TRUE(view->Brush().fineGrid);
    Notify(11, 60); // allowed on the 8-ft grid
    EXPECT_EQ(view->TerrainWidth(), 60);
    Notify(11, 1);
    Notify(12, 1);
    Notify(19, 1000);

    // Hovering from above: the 8-ft corner of the cell under the pointer.
    view->RefreshViewArea();
    Setting(2, 0);
    view->Redraw();
    MoveTo(QPoint(320, 240));
    const int precision = view->HoveredPrecisionVertex();
    ASSERT_GE(precision, 0);
    EXPECT_EQ(precision, view->PickPrecisionVertex(320, 240));
    const int x = precision & 0xFFFF, z = precision >> 16;
    EXPECT_EQ(x % 4, 0);
    EXPECT_EQ(z % 4, 0);
    EXPECT_NEAR(x / 4, view->CameraX() / 64, 2);
    EXPECT_NEAR(z / 4, view->CameraY() / 64, 2);
    EXPECT_EQ(view->HoveredVertex(), Vertex(x / 4, z / 4));

    // The stamp lands on the hovered 8-ft point, not on its 32-ft cell corner.
    const int side = Track().terrain.GetCells() * 4;
    int32_t* fine = Track().terrain.GetFullMapHeights();
    const int32_t at = fine[41 + 40 * side], next = fine[42 + 40 * side];
    view->SetHoveredVertex(Vertex(10, 10), 40 << 16 | 41);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(fine[41 + 40 * side], at + 1000);
    EXPECT_EQ(fine[42 + 40 * side], next);
    // Without the 8-ft point nothing is stamped.
    view->SetHoveredVertex(Vertex(10, 10), -1);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(fine[41 + 40 * side], at + 1000);

    // A brush shaped for the 8-ft grid meets a 32-ft grid: reshaped to its limits first.
    Notify(11, 60);
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
    view->SetHoveredVertex(Vertex(100, 100));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(view->Brush().fineGrid);
    EXPECT_EQ(view->Brush().width, 25);
    EXPECT_EQ(view->TerrainWidth(), 25);
}

TEST_F(ToolsTest, GroundBoxesArePickedThroughTheDrawList)
{
    // A 2 x 2 box right under the camera.
    auto box = std::make_unique<GroundBox>();
    box->cellX = 127;
    box->cellZ = 127;
    box->width = 2;
    box->depth = 2;
    box->Derive();
    Track().groundBoxes.Set(5, std::move(box));
    Setting(14, kEditGroundBoxes);
    Setting(2, 0);
    view->Redraw();

    int face = -2;
    EXPECT_EQ(view->PickGroundBox(320, 240, &face), 5);
    EXPECT_GE(face, 0);
    EXPECT_EQ(view->PickGroundBox(-1, 240, &face), -1);
    EXPECT_EQ(face, -1);

    MoveTo(QPoint(320, 240));
    EXPECT_EQ(view->HoveredBox(), 5);
    EXPECT_GE(view->HoveredFace(), 0);
    EXPECT_EQ(view->HoveredVertex(), -1);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(320, 240));
    EXPECT_EQ(view->SelectedBox(), 5);
    EXPECT_EQ(view->SelectedFace(), view->HoveredFace());

    // Off the box the terrain cell is hovered instead.
    MoveTo(QPoint(20, 20));
    EXPECT_EQ(view->HoveredBox(), -1);
    EXPECT_EQ(view->HoveredFace(), -1);
    EXPECT_GE(view->HoveredVertex(), 0);
}

TEST_F(ToolsTest, TabWalksTheDrawnObjectsFromNearToFar)
{
    Setting(14, kEditObjects);
    // Nothing drawn: the current object stays.
    view->Redraw();
    view->SetCurrentObject(-1);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->CurrentObject(), -1);

    for (int slot : {1, 2, 3}) {
        auto object = std::make_unique<TrackObject>();
        object->x = view->CameraX();
        object->z = view->CameraY() + 200 * slot;
        object->y = view->CameraAltitude() / 3; // level with the eye
        Track().objects.Set(slot, std::move(object));
    }
    view->Redraw();
    ASSERT_EQ(view->DrawList().size(), 3u);
    // From none to the nearest, then ever farther, then round to the nearest.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->CurrentObject(), 1);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->CurrentObject(), 2);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->CurrentObject(), 3);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->CurrentObject(), 1);
}

TEST_F(ToolsTest, DraggingAnObjectKeepsItsClearanceAndLostFocusEndsTheDrag)
{
    // Flat 16-bit ground at 100 ft (50 steps); the object stands 10 steps above it,
    // its stored clearance out of date.
    CTerrainGrid& grid = Track().terrain;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    std::fill_n(grid.GetHeights16(), grid.GetCells() * grid.GetCells(), 12800);
    grid.SyncBytesFromHeights();
    auto made = std::make_unique<TrackObject>();
    TrackObject& object = *made;
    object.x = view->CameraX();
    object.z = view->CameraY();
    object.y = 60;
    object.heightAboveGround = 0;
    Track().objects.Set(9, std::move(made));
    Setting(14, kEditObjects);
    Setting(2, 0);
    view->RefreshViewArea();
    view->Redraw();

    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(320, 240), 1000);
    ASSERT_EQ(view->CurrentObject(), 9);
    // Within 200 ms of the press nothing moves.
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(400, 300), 1100);
    EXPECT_EQ(object.x, view->CameraX());
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(400, 300), 1300);
    EXPECT_NE(object.x, view->CameraX());
    EXPECT_EQ(object.y, 60);
    EXPECT_EQ(object.heightAboveGround, 10);
    EXPECT_TRUE(doc->IsModified());

    // Losing the focus mid-drag: the moves that follow no longer drag.
    const int x = object.x, z = object.z;
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(view, &out);
    EXPECT_FALSE(view->LeftButtonHeld());
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(200, 150), 1600);
    EXPECT_EQ(object.x, x);
    EXPECT_EQ(object.z, z);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(200, 150), 1700);
}

TEST_F(ToolsTest, ARightDragInClickAndPaintModeKeepsTheMenuAway)
{
    // Other modes leave every right click to the context menu.
    view->OnRButtonDown(QPoint(100, 100));
    view->OnMouseMove(Qt::RightButton, Qt::NoModifier, QPoint(150, 120), 5000);
    EXPECT_FALSE(view->OnRButtonUp(QPoint(150, 120)));

    Setting(14, kEditClickNPaint);
    view->OnRButtonDown(QPoint(100, 100));
    EXPECT_FALSE(view->OnRButtonUp(QPoint(100, 100)));
    view->OnRButtonDown(QPoint(100, 100));
    view->OnMouseMove(Qt::RightButton, Qt::NoModifier, QPoint(150, 120), 5000);
    EXPECT_TRUE(view->OnRButtonUp(QPoint(150, 120)));
    // A lost mouse ends the right drag too.
    view->OnRButtonDown(QPoint(100, 100));
    view->OnMouseMove(Qt::RightButton, Qt::NoModifier, QPoint(150, 120), 5000);
    view->OnCaptureChanged();
    EXPECT_FALSE(view->OnRButtonUp(QPoint(150, 120)));
}

// The display is 640 x 480; the view's grey beyond it takes no press, but a
// drag begun on the picture follows the pointer there until the release.
TEST_F(ToolsTest, ADragBegunOnThePictureFollowsThePointerIntoTheGreyBesideIt)
{
    // Looking straight down on two objects on the ground below the camera.
    Setting(14, kEditObjects);
    Setting(2, 0);
    for (int slot : {1, 2}) {
        auto object = std::make_unique<TrackObject>();
        object->x = view->CameraX() + (slot == 1 ? -20 : 20);
        object->z = view->CameraY();
        object->y = Track().terrain.GetHeight8At(object->x, object->z);
        Track().objects.Set(slot, std::move(object));
    }
    view->RefreshViewArea();
    view->Redraw();
    TrackObject& first = *Track().objects.Get(1);
    TrackObject& second = *Track().objects.Get(2);

    // A band drawn out past the picture's corner reaches its edge and takes both.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(0, 0), 1000, Qt::ControlModifier);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(800, 600), 1300, Qt::ControlModifier);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(800, 600), 1400,
          Qt::ControlModifier);
    const bool both = view->HasMultiSelection();
    EXPECT_TRUE(both) << "the band did not take both objects";

    // A Shift-drag that leaves the picture sideways and is released in the grey
    // turns both objects by the whole pointer travel.
    int pressX = -1;
    for (int x = 240; x < 320 && pressX < 0; ++x)
        if (view->PickObjectAt(x, 240) == 1)
            pressX = x;
    ASSERT_GE(pressX, 0);
    const float firstTurn = first.psi, secondTurn = second.psi;
    const int x = first.x, z = first.z;
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(pressX, 240), 2000, Qt::ShiftModifier);
    EXPECT_EQ(view->CurrentObject(), 1);
    for (const auto& [at, ms] : {std::pair{QPoint(600, 250), 2300}, {QPoint(700, 260), 2400},
                                 {QPoint(900, 300), 2500}, {QPoint(1000, 700), 2600}})
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at, ms, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(1000, 700), 2700, Qt::ShiftModifier);
    EXPECT_NEAR(first.psi - firstTurn, (1000 - pressX) * 0.008, 1e-4);
    // The second turns with it only when the band took it.
    if (both) {
        EXPECT_NEAR(second.psi - secondTurn, (1000 - pressX) * 0.008, 1e-4);
        EXPECT_TRUE(view->HasMultiSelection());
    }
    EXPECT_EQ(first.x, x);
    EXPECT_EQ(first.z, z);

    // Moved without Shift, the objects keep the ground of the last point on the picture.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(pressX, 240), 3000);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(pressX + 10, 260), 3300);
    const TrackObject onPicture = first;
    EXPECT_NE(onPicture.z, z) << "the drag on the picture did not move the object";
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(700, 460), 3400);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(700, 460), 3500);
    EXPECT_EQ(first.x, onPicture.x);
    EXPECT_EQ(first.z, onPicture.z);
    EXPECT_EQ(first.y, onPicture.y);
    EXPECT_FLOAT_EQ(first.psi, onPicture.psi);

    // A press in the grey picks nothing and drags nothing back onto the picture.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(700, 240), 4000, Qt::ShiftModifier);
    EXPECT_EQ(view->CurrentObject(), 1);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(pressX, 240), 4300, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(pressX, 240), 4400, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(first.psi, onPicture.psi);
}

TEST_F(ToolsTest, OnlyARightPressOnThePictureBringsTheClickAndPaintMenu)
{
    Setting(14, kEditClickNPaint);
    const auto popup = [] {
        QCoreApplication::processEvents();
        QWidget* menu = QApplication::activePopupWidget();
        if (menu)
            menu->close();
        QCoreApplication::processEvents();
        return menu != nullptr;
    };
    // Pressed in the grey beside the picture and released on it: no menu.
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(700, 240), 1000);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(320, 240), 1300);
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(320, 240), 1400);
    EXPECT_FALSE(popup());
    // Pressed and released on the picture: the menu.
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(320, 240), 2000);
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(320, 240), 2100);
    EXPECT_TRUE(popup());
    // Pressed on it and dragged out into the grey: no menu, wherever the release.
    for (const QPoint release : {QPoint(700, 240), QPoint(320, 240)}) {
        Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(320, 240), 3000);
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(700, 240), 3300);
        Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, release, 3400);
        EXPECT_FALSE(popup()) << release.x();
    }
}

TEST_F(ToolsTest, AFogObjectIsPickedAtTheCentreOfItsBox)
{
    // Level view; the fog stands on the ground ahead, its box raised to eye height,
    // where its own point lies far below the screen.
    auto made = std::make_unique<TrackObject>();
    made->type = kObjectFog;
    made->x = view->CameraX();
    made->z = view->CameraY() + 640;
    made->y = 0;
    made->width = 8;
    made->length = 8;
    made->height = 64;
    // Centre height: floor × 96 + height × 48 grid units = the eye's altitude × 64.
    made->fog.floorOffset = float(view->CameraAltitude() * 64 - 64 * 48) / 96.0f;
    Track().objects.Set(6, std::move(made));
    EXPECT_EQ(view->PickObjectAt(320, 240), 6);
    // An ordinary object at the same place is picked at its point only.
    Track().objects.Get(6)->type = kObjectDefault;
    EXPECT_EQ(view->PickObjectAt(320, 240), -1);
}

TEST_F(ToolsTest, AStampThatSpillsALakeIsTakenBackAndBlocksTheHeldButton)
{
    terraintest::MakeLakeTrack(Track(), kTerrainTraditional8);
    const terraintest::TerrainState before = terraintest::Capture(Track());
    doc->SetModifiedFlag(false);
    // A 3 x 3 Plane at 0 ft through the wall of the basin (floor 20..29, wall 18..19).
    Setting(10, kBrushToolPlane);
    Notify(11, 3);
    Notify(12, 3);
    Notify(19, 0);
    view->SetHoveredVertex(Vertex(19, 25));
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("The terrain edit", platform::IDOK);
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(5, 5), 1000);
        ASSERT_EQ(prompts.History().size(), 1u);
        EXPECT_EQ(prompts.History()[0].text.rfind("The terrain edit was cancelled: Lake 1 - ", 0), 0u);
    }
    EXPECT_TRUE(terraintest::Capture(Track()) == before);
    EXPECT_FALSE(doc->IsModified());
    // While the button stays down no further stamp is tried (no second box).
    EXPECT_TRUE(view->Brush().strokeBlocked);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(terraintest::Capture(Track()) == before);
    // The release unblocks; a stamp away from the lake stands and is one undo step.
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(5, 5), 1100);
    EXPECT_FALSE(view->Brush().strokeBlocked);
    view->SetHoveredVertex(Vertex(100, 100));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(Height8(100, 100), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_EQ(Height8(100, 100), terraintest::kGround);
}

TEST_F(ToolsTest, AClickSolvesEachLakeItReachesOnceAndLeavesTheLakesAFullSolveGives)
{
    for (const TerrainMode mode : {kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16}) {
        SCOPED_TRACE(int(mode));
        terraintest::MakeLakeTrack(Track(), mode, 2);
        view->RefreshBrushForGrid();
        view->UpdateMapBuffer();
        Setting(10, kBrushToolRaise);
        Notify(11, 3);
        Notify(12, 3);
        Notify(19, 256); // 2 ft on the floor of lake 1, well under its water
        view->SetHoveredVertex(Vertex(24, 24));
        const LakeCheckCache& check = view->GetTerrainUndo().CheckMemory().cache;
        const long long checked = check.SolvedLakeTotal();
        const long long refreshed = view->Lakes().SolvedLakeTotal();
        const int before = Height8(24, 24);
        QTest::keyClick(view, Qt::Key_Space);
        ASSERT_GT(Height8(24, 24), before);
        // Lake 1 solved once, by the check; the view's refresh takes the check's result.
        EXPECT_EQ(check.SolvedLakeTotal() - checked, 1);
        EXPECT_EQ(view->GetTerrainUndo().LastCheckSolvedCount(), 0);
        EXPECT_EQ(view->Lakes().SolvedLakeTotal(), refreshed);

        CLakeSet fresh;
        ASSERT_TRUE(fresh.CopyFrom(Track().lakes));
        LakeGroundSnapshot ground(Track());
        ASSERT_TRUE(ground.filled);
        fresh.Solve(ground.ground, Track().GetWaterLevel());
        platform::ByteWriter solved, shown;
        fresh.Write(solved);
        Track().lakes.Write(shown);
        EXPECT_EQ(shown.Take(), solved.Take());
        EXPECT_TRUE(std::equal(fresh.GetTileMap().begin(), fresh.GetTileMap().end(),
                               Track().lakes.GetTileMap().begin(), Track().lakes.GetTileMap().end()));
        EXPECT_GT(std::count_if(Track().lakes.GetTileMap().begin(), Track().lakes.GetTileMap().end(),
                                [](uint8_t t) { return t != 0; }),
                  0);
        Track().lakes.Clear();
        Track().terrain.SetMode(kTerrainTraditional8);
    }
}

TEST_F(ToolsTest, DraggingACoursePointOrATruckPutsItOnTheGroundUnderThePointer)
{
    Setting(14, kEditCourse);
    Setting(2, 0);
    view->RefreshViewArea();
    view->Redraw();
    CourseSegment* seg = Track().mainCourse.InsertSegment(0);
    seg->startX = view->CameraX();
    seg->startZ = view->CameraY();
    seg->startY = 0;
    seg->endX = view->CameraX() + 6400;
    seg->endZ = view->CameraY();
    MoveTo(QPoint(320, 240));
    ASSERT_EQ(view->HoveredCourseAnchor(), 0);
    doc->SetModifiedFlag(false);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(320, 240), 2000);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(420, 300), 2300);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(420, 300), 2400);
    // Right of and below the centre, looking down with north up: east and south.
    EXPECT_GT(seg->startX, view->CameraX());
    EXPECT_NE(seg->startZ, view->CameraY());
    const int ground = Track().terrain.GetHeight8At(seg->startX, seg->startZ);
    EXPECT_NEAR(seg->startY, ground, 1);
    EXPECT_TRUE(doc->IsModified());

    // A truck right below takes the ground height plus 4 steps.
    Track().mainCourse.RemoveSegment(0);
    TruckEntry& truck = Track().trucks[1];
    truck.x = view->CameraX();
    truck.z = view->CameraY();
    truck.y = 0;
    MoveTo(QPoint(321, 241));
    ASSERT_EQ(view->HoveredTruck(), 1);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(321, 241), 3000);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(200, 150), 3300);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(200, 150), 3400);
    EXPECT_LT(truck.x, view->CameraX());
    EXPECT_NEAR(truck.y, Track().terrain.GetHeight8At(truck.x, truck.z) + 4, 1);
}

TEST_F(ToolsTest, LosingTheFocusDropsTheRubberBand)
{
    Setting(14, kEditObjects);
    for (int slot : {1, 2}) {
        auto object = std::make_unique<TrackObject>();
        object->x = view->CameraX() + (slot == 1 ? -20 : 20);
        object->z = view->CameraY() + 640;
        object->y = view->CameraAltitude() / 3;
        Track().objects.Set(slot, std::move(object));
    }
    // A band around both selects both...
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(0, 0), 1000, Qt::ControlModifier);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(639, 479), 1300, Qt::ControlModifier);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(639, 479), 1400,
          Qt::ControlModifier);
    EXPECT_TRUE(view->HasMultiSelection());
    // ...but not once the focus went elsewhere while it was drawn.
    view->ClearObjectSelection();
    view->SetCurrentObject(-1);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(0, 0), 2000, Qt::ControlModifier);
    Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(639, 479), 2300, Qt::ControlModifier);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(view, &out);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(639, 479), 2400,
          Qt::ControlModifier);
    EXPECT_FALSE(view->HasMultiSelection());
    EXPECT_EQ(view->CurrentObject(), -1);
}
