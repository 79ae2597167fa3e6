// Flying the camera with held keys, the navigation keys, focus and the flight
// timer; picking course points, trucks and objects; and the mouse per edit mode.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FlightTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-flight-"));
        view->SetFlightClock([this] { return clockUs; });
    }
    // One tick of the flight timer after ms milliseconds.
    void Tick(int ms)
    {
        clockUs += int64_t(ms) * 1000;
        view->OnTimer(kViewTimer);
    }
    void Focus(QEvent::Type type)
    {
        QFocusEvent e(type, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(view, &e);
    }
    // A pointer movement with no button held.
    void MoveTo(QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    // A point straight ahead of the camera (yaw 0 looks along +Y), at eye height.
    void Ahead(int32_t& x, int32_t& y, int32_t& height, int distance)
    {
        x = view->CameraX();
        y = view->CameraY() + distance;
        height = view->CameraAltitude() / 3;
    }
    TrackObject& AddObject(int slot, int distance)
    {
        auto object = std::make_unique<TrackObject>();
        Ahead(object->x, object->z, object->y, distance);
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        return ref;
    }

    int64_t clockUs = 1000000;
};

} // namespace

TEST_F(FlightTest, HeldKeysMoveTheCameraByElapsedTime)
{
    const int x0 = view->CameraX(), y0 = view->CameraY();
    // The press runs the first step at once with s = 1: speed 11, 256 × 11 / 2048 = 1.375.
    QTest::keyPress(view, Qt::Key_Up);
    EXPECT_EQ(view->FlightKeys(), 0x0001);
    EXPECT_FLOAT_EQ(view->Speed(0), 11.0f);
    EXPECT_EQ(view->CameraY(), y0 + 1);
    // 110 ms later s = 2: speed 33, 256 × 33 / 2048 × 2 = 8.25 plus the kept 0.375.
    Tick(110);
    EXPECT_FLOAT_EQ(view->Speed(0), 33.0f);
    EXPECT_EQ(view->CameraY(), y0 + 9);
    EXPECT_EQ(view->CameraX(), x0);
    // A long pause counts as 200 ms: s = 200 / 55.
    const int y1 = view->CameraY();
    Tick(5000);
    const float s = 200.0f / 55.0f;
    const float speed = 33.0f + 11.0f * s;
    EXPECT_FLOAT_EQ(view->Speed(0), speed);
    EXPECT_EQ(view->CameraY(), y1 + int(256.0f * speed / 2048.0f * s + 0.625f));
    // Releasing the key stops that axis.
    QTest::keyRelease(view, Qt::Key_Up);
    EXPECT_EQ(view->FlightKeys(), 0);
    EXPECT_EQ(view->Speed(0), 0.0f);
    const int y2 = view->CameraY();
    Tick(55);
    EXPECT_EQ(view->CameraY(), y2);

    // Shift is the fast key: acceleration 66.
    QTest::keyPress(view, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(view->Speed(0), -66.0f);
    QTest::keyRelease(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyRelease(view, Qt::Key_Shift);
    EXPECT_EQ(view->FlightKeys(), 0);
}

TEST_F(FlightTest, TurningWrapsTheYawAndPitchStopsAtItsLimits)
{
    QTest::keyPress(view, Qt::Key_Left);
    EXPECT_EQ(view->Yaw(), 3597);
    QTest::keyRelease(view, Qt::Key_Left);
    QTest::keyPress(view, Qt::Key_Right);
    EXPECT_EQ(view->Yaw(), 0);
    QTest::keyRelease(view, Qt::Key_Right);
    // Home faces north again.
    QTest::keyPress(view, Qt::Key_Left);
    QTest::keyRelease(view, Qt::Key_Left);
    QTest::keyPress(view, Qt::Key_Home);
    EXPECT_EQ(view->Yaw(), 0);

    // Keypad 9 pitches up until 0; keypad 5 levels.
    QTest::keyPress(view, Qt::Key_9, Qt::KeypadModifier);
    for (int i = 0; i < 40; ++i)
        Tick(200);
    EXPECT_EQ(view->Pitch(), 0);
    QTest::keyRelease(view, Qt::Key_9, Qt::KeypadModifier);
    QTest::keyPress(view, Qt::Key_PageDown);
    for (int i = 0; i < 80; ++i)
        Tick(200);
    EXPECT_EQ(view->Pitch(), 1800);
    QTest::keyRelease(view, Qt::Key_PageDown);
    QTest::keyPress(view, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(view->Pitch(), 900);
}

TEST_F(FlightTest, KeyboardRepeatNeitherRestartsTheClockNorStepsAgain)
{
    QTest::keyPress(view, Qt::Key_Up);
    const int redraws = view->RedrawCount();
    const int y = view->CameraY();
    QTest::keyPress(view, Qt::Key_Up, Qt::NoModifier, -1);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(view, &repeat);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(view, &repeatUp);
    EXPECT_EQ(view->RedrawCount(), redraws);
    EXPECT_EQ(view->CameraY(), y);
    EXPECT_EQ(view->FlightKeys(), 0x0001);
}

TEST_F(FlightTest, SaveAndReturnLocationAndLockAltitude)
{
    // Nothing saved yet: Return to Location is disabled and does nothing.
    EXPECT_FALSE(view->OnUpdateReturnToLocation());
    const int x0 = view->CameraX(), y0 = view->CameraY(), a0 = view->CameraAltitude();
    QTest::keyPress(view, Qt::Key_F3);
    EXPECT_EQ(view->CameraY(), y0);

    QTest::keyPress(view, Qt::Key_F2);
    EXPECT_TRUE(view->OnUpdateReturnToLocation());
    QTest::keyPress(view, Qt::Key_Up);
    QTest::keyPress(view, Qt::Key_A);
    QTest::keyPress(view, Qt::Key_Right);
    for (int i = 0; i < 5; ++i)
        Tick(55);
    QTest::keyRelease(view, Qt::Key_Up);
    QTest::keyRelease(view, Qt::Key_A);
    QTest::keyRelease(view, Qt::Key_Right);
    EXPECT_NE(view->CameraY(), y0);
    EXPECT_GT(view->CameraAltitude(), a0);
    EXPECT_NE(view->Yaw(), 0);
    QTest::keyPress(view, Qt::Key_F3);
    EXPECT_EQ(view->CameraX(), x0);
    EXPECT_EQ(view->CameraY(), y0);
    EXPECT_EQ(view->CameraAltitude(), a0);
    EXPECT_EQ(view->Yaw(), 0);

    // The lock keeps the height above the (flat) ground while flying.
    QTest::keyPress(view, Qt::Key_F4);
    EXPECT_TRUE(view->OnUpdateLockViewAltitude());
    QTest::keyPress(view, Qt::Key_Up);
    for (int i = 0; i < 5; ++i)
        Tick(55);
    QTest::keyRelease(view, Qt::Key_Up);
    EXPECT_EQ(view->CameraAltitude(), a0);
    QTest::keyPress(view, Qt::Key_F4);
    EXPECT_FALSE(view->AltitudeLocked());
}

TEST_F(FlightTest, DisplayTogglesFlipTheirSettings)
{
    const ProgramSettings before = Settings();
    struct Case
    {
        Qt::Key key;
        int ProgramSettings::*field;
    };
    const Case cases[] = {
        {Qt::Key_F5, &ProgramSettings::alwaysShowCourse},
        {Qt::Key_F6, &ProgramSettings::alwaysShowObjects},
        {Qt::Key_F7, &ProgramSettings::alwaysShowGroundBoxes},
        {Qt::Key_F8, &ProgramSettings::showWater},
        {Qt::Key_F9, &ProgramSettings::showBackdrop},
    };
    for (const Case& c : cases) {
        QTest::keyPress(view, c.key);
        EXPECT_EQ(Settings().*c.field, before.*c.field ? 0 : 1) << int(c.key);
        QTest::keyPress(view, c.key);
        EXPECT_EQ(Settings().*c.field, before.*c.field) << int(c.key);
    }
}

TEST_F(FlightTest, FocusStopsAndRestartsTheTimer)
{
    QTest::keyPress(view, Qt::Key_Up);
    Focus(QEvent::FocusOut);
    EXPECT_FALSE(view->IsTimerRunning(kViewTimer));
    EXPECT_EQ(view->FlightKeys(), 0);
    EXPECT_EQ(view->Speed(0), 0.0f);
    Focus(QEvent::FocusIn);
    EXPECT_TRUE(view->IsTimerRunning(kViewTimer));
    EXPECT_EQ(view->TimerInterval(kViewTimer), kViewTimerMs);
    // The first step after the pause counts as s = 1 however long it was.
    const int y = view->CameraY();
    clockUs += 10000000;
    QTest::keyPress(view, Qt::Key_Up);
    EXPECT_EQ(view->CameraY(), y + 1);
}

TEST_F(FlightTest, MapDoubleClickJumpsToTheCell)
{
    const int world = Track().GetWorldCells();
    view->OnMapDoubleClick(10, 20, 10, 20, 128, 128);
    EXPECT_EQ(view->CameraCellX(), 0);
    EXPECT_EQ(view->CameraCellY(), (world - 1) & ~1);
    EXPECT_EQ(view->CameraY(), ((world - 1) & ~1) * 64);
}

TEST_F(FlightTest, DoubleClickOnTheOverviewMapMovesTheCamera)
{
    QWidget* map = app->Frame()->OverviewMap();
    ASSERT_NE(map, nullptr);
    const QRect area = map->contentsRect();
    ASSERT_GT(area.width(), 1);
    ASSERT_GT(area.height(), 1);
    const int last = Track().GetWorldCells() - 1;
    struct Case
    {
        QPoint at;
        int column, row; // the camera cell it leads to
    };
    // The map's top is the world's last row; clicks beyond the picture count at its edge.
    const Case cases[] = {
        {area.topLeft(), 0, last & ~1},
        {area.topLeft() + QPoint(area.width() * 3 / 4, area.height() / 4),
         (area.width() * 3 / 4 * last / area.width()) & ~1,
         (last - area.height() / 4 * last / area.height()) & ~1},
        {area.bottomRight(), ((area.width() - 1) * last / area.width()) & ~1,
         (last - (area.height() - 1) * last / area.height()) & ~1},
        {QPoint(-5, -5), 0, last & ~1},
    };
    for (const Case& c : cases) {
        const int draws = view->RedrawCount();
        QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(c.at), QPointF(map->mapToGlobal(c.at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &press);
        EXPECT_EQ(view->CameraCellX(), c.column) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(view->CameraCellY(), c.row) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(view->CameraX(), c.column * 64);
        EXPECT_EQ(view->CameraY(), c.row * 64);
        EXPECT_GT(view->RedrawCount(), draws);
    }
    // Other buttons leave the camera where it is.
    QMouseEvent right(QEvent::MouseButtonDblClick, QPointF(area.center()),
                      QPointF(map->mapToGlobal(area.center())), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(map, &right);
    EXPECT_EQ(view->CameraCellX(), 0);
}

TEST_F(FlightTest, PointPicksTakeTheNearestInFrontWithinTheirRadius)
{
    // Two objects at the same point ahead: the lower slot; one behind: never.
    AddObject(7, 640);
    AddObject(3, 640);
    TrackObject& behind = AddObject(1, -640);
    (void)behind;
    EXPECT_EQ(view->PickObjectAt(320, 240), 3);
    Track().objects.Set(3, nullptr);
    Track().objects.Set(7, nullptr);
    EXPECT_EQ(view->PickObjectAt(320, 240), -1);

    // Truck 1 ahead; slot 0 is never picked.
    TruckEntry& truck = Track().trucks[1];
    Ahead(truck.x, truck.z, truck.y, 640);
    TruckEntry& zero = Track().trucks[0];
    Ahead(zero.x, zero.z, zero.y, 640);
    EXPECT_EQ(view->PickTruck(320, 240), 1);
    EXPECT_EQ(view->PickTruck(0, 0), -1);

    // The second point of segment 0 is ahead: anchor 1.
    CourseSegment* seg = Track().mainCourse.InsertSegment(0);
    Ahead(seg->endX, seg->endZ, seg->endY, 640);
    Ahead(seg->startX, seg->startZ, seg->startY, -640);
    EXPECT_EQ(view->SelectCourseAnchor(320, 240), 1);
    EXPECT_EQ(view->SelectCourseAnchor(320 + 25, 240), -1);
}

TEST_F(FlightTest, ControlClickTogglesTheSelection)
{
    for (int slot : {1, 2, 3})
        AddObject(slot, 640 + slot * 64);
    // Control-clicking the only selected object deselects it.
    view->SetCurrentObject(2);
    view->ToggleObjectSelection(2);
    EXPECT_EQ(view->CurrentObject(), -1);
    // Building a multi-selection; the last added is current.
    view->SetCurrentObject(1);
    view->ToggleObjectSelection(2);
    view->ToggleObjectSelection(3);
    EXPECT_EQ(view->CurrentObject(), 3);
    EXPECT_EQ(view->GetSelectedObjects(), (std::vector<int>{3, 1, 2}));
    // Removing the current one makes the lowest flagged slot current.
    view->ToggleObjectSelection(3);
    EXPECT_EQ(view->CurrentObject(), 1);
    EXPECT_TRUE(view->HasMultiSelection());
    // Down to one: no flags, the current object alone.
    view->ToggleObjectSelection(2);
    EXPECT_EQ(view->CurrentObject(), 1);
    EXPECT_FALSE(view->HasMultiSelection());
    view->ToggleObjectSelection(99); // no object there
    EXPECT_EQ(view->CurrentObject(), 1);

    // A band around one object selects it as the current object with no flags.
    view->SetCurrentObject(-1);
    view->SelectObjectsInRect(0, 0, 639, 479);
    EXPECT_TRUE(view->HasMultiSelection());
    view->ClearObjectSelection();
    view->SetCurrentObject(-1);
    Track().objects.Set(2, nullptr);
    Track().objects.Set(3, nullptr);
    view->SelectObjectsInRect(639, 479, 0, 0);
    EXPECT_EQ(view->CurrentObject(), 1);
    EXPECT_FALSE(view->HasMultiSelection());
}

TEST_F(FlightTest, ClicksReachTheToolOfEachMode)
{
    // Objects: a click picks the object under the pointer.
    AddObject(4, 640);
    Setting(14, kEditObjects);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(320, 240));
    EXPECT_EQ(view->CurrentObject(), 4);
    // The click that dismissed a message box is ignored.
    view->SetCurrentObject(-1);
    view->IgnoreNextClick();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(320, 240));
    EXPECT_EQ(view->CurrentObject(), -1);
    // A Control-click of less than 4 pixels toggles instead of band-selecting.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, QPoint(320, 240));
    EXPECT_EQ(view->CurrentObject(), 4);

    // Textures, select mode: the hovered cell, then a Shift-click above and left.
    Setting(14, kEditTextures);
    Setting(27, 0);
    const int shift = Track().terrain.GetLog2Cells();
    view->SetHoveredVertex(10 | 12 << shift);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(view->TextureArea(), (std::array<int, 4>{10, 12, 10, 12}));
    view->SetHoveredVertex(6 | 8 << shift);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(view->TextureArea(), (std::array<int, 4>{6, 8, 10, 12}));
}

TEST_F(FlightTest, HoverPicksTheTerrainAndCourseUnderThePointer)
{
    // Terrain: the triangle under the centre of a level view looking ahead and down.
    Setting(2, 0); // look down
    view->Redraw();
    MoveTo(QPoint(320, 240));
    ASSERT_GE(view->HoveredTriangle(), 0);
    int column = -1, row = -1;
    ASSERT_TRUE(view->GetHoveredVertexXZ(column, row));
    EXPECT_NEAR(column, view->CameraX() / 64, 2);
    EXPECT_NEAR(row, view->CameraY() / 64, 2);
    // The same triangle again draws nothing.
    const int redraws = view->RedrawCount();
    MoveTo(QPoint(321, 240));
    EXPECT_EQ(view->RedrawCount(), redraws);
    Setting(1, 0);

    // Course: hovering the truck ahead.
    Setting(14, kEditCourse);
    TruckEntry& truck = Track().trucks[2];
    Ahead(truck.x, truck.z, truck.y, 640);
    MoveTo(QPoint(322, 241));
    EXPECT_EQ(view->HoveredTruck(), 2);
    EXPECT_EQ(view->HoveredCourseAnchor(), -1);
}
