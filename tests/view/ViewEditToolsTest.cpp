// The ground-box tools, the course commands and overlay, the Edit menu and the
// context menus, driven through the running program's view and command router.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/RunningApp.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "support/ScriptedPrompts.h"
#include "track/CourseEdit.h"
#include "track/GroundBoxEdit.h"
#include "track/TrackObject.h"
#include "view/MenuItems.h"
#include "view/OrmelView.h"
#include "view/RecordingOverlayPainter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace {

// Command ids of the Edit menu. The tests hand them to the router's Query, Action and Execute, and
// the same id means a different operation in each edit mode.
constexpr int kCopy = 57634;
constexpr int kCut = 57635;
constexpr int kPaste = 57637;
constexpr int kUndo = 57643;

// Every test gets a freshly started program. The view and doc pointers are borrowed from it and
// serve only until TearDown calls Stop.
class EditToolsTest : public ::testing::Test, public RunningApp
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so the bodies may use view and doc
    // without checks of their own; TearDown still runs. View-only mode is switched off before the
    // start because it greys the Edit commands and suppresses the context menus.
    void SetUp() override
    {
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-edittools-"));
        view = app->Frame()->View();
        ASSERT_NE(view, nullptr);
        doc = app->Document();
    }
    // Puts back the state that lives outside the fixture, so one test's settings can't leak into
    // the next. The modal script has to go because the scripts capture the test's locals by
    // reference and would be left with dangling ones. alwaysShowCourse must be 0 for the test that
    // expects an empty overlay outside course mode.
    void TearDown() override
    {
        platform::InstallModalScript({});
        ViewOnlyMode() = false;
        Settings().alwaysShowCourse = 0;
        Stop();
    }
    // The setting is only posted. Flushing the event queue delivers it before this returns, so the
    // next line of a test already sees its effect.
    void Setting(int code, std::intptr_t value)
    {
        app->Frame()->PostViewSetting(code, value);
        QCoreApplication::sendPostedEvents();
    }
    // Same post-and-flush as Setting, but on the notification channel, which has its own codes:
    // the box heights, the texture to apply and so on.
    void Notify(int code, std::intptr_t value)
    {
        app->Frame()->PostViewNotify(code, value);
        QCoreApplication::sendPostedEvents();
    }
    // Sent straight to the view with no button held, so it updates what is hovered without
    // starting a drag. Drags need the button state and are built by hand in the stacked-trucks
    // test.
    void MoveTo(QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    // Looking straight down on the terrain, in a mode.
    void Mode(int mode)
    {
        // Code 14 selects the edit mode. Tests that lay marks out ahead of the camera post it
        // directly instead of calling Mode, since a camera looking straight down has no level
        // direction ahead.
        Setting(14, mode);
        Setting(2, 0);
        view->Redraw();
    }
    platform::CommandRouter& Router() { return app->Frame()->Router(); }
    // The unit step (x, z) along which the camera looks: the direction in which
    // a lone truck start 150 ft away is marked.
    std::pair<int, int> AheadOfCamera();
    bool Enabled(int id) { return Router().Query(id).enabled; }
    // As a menu item or a key does it: the states brought up to date, then the action.
    void Trigger(int id)
    {
        // Without this the action would carry the enabled state of the last update. The Edit menu
        // test also uses Trigger on a greyed Cut and expects nothing to happen.
        Router().UpdateUi();
        Router().Action(id)->trigger();
    }
    CTrackPOD& Track() { return doc->track; }
    // The cell a hovered grid vertex stands for.
    std::pair<int, int> HoveredCell()
    {
        // A vertex index is the row shifted up by the log2 of the grid width, plus the column.
        // With a shift of 8, vertex 773 is 3 * 256 + 5: column 5, row 3. Check that
        // HoveredVertex() is not negative first; -1 would come out as column 255, row -1.
        const int shift = Track().terrain.GetLog2Cells();
        const int v = view->HoveredVertex();
        return {v & ((1 << shift) - 1), v >> shift};
    }

    COrmelView* view = nullptr;
    COrmelDoc* doc = nullptr;
};

// What the course overlay drew, in order.
using RecordingPainter = RecordingOverlayPainter;

// Finds the direction by trial. All trucks are parked far off in x, truck 1 is put 300 units out
// along each axis in turn, and the direction whose overlay holds a triangle is kept. The overlay
// must be showing, so select course mode before the call. The result is {0, 0} if no probe was
// drawn, which callers assert against. The trucks are restored before returning.
std::pair<int, int> EditToolsTest::AheadOfCamera()
{
    const std::array<TruckEntry, CTrackPOD::kTruckCount> kept = Track().trucks;
    std::pair<int, int> found{0, 0};
    for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        for (auto& truck : Track().trucks)
            truck.x = view->CameraX() + 100000;
        Track().trucks[1].x = view->CameraX() + 300 * dx;
        Track().trucks[1].z = view->CameraY() + 300 * dz;
        Track().trucks[1].y = view->CameraAltitude() / 3 - 10;
        RecordingPainter probe;
        view->DrawCourseOverlay(&probe);
        if (!probe.Of("triangle").empty())
            found = {dx, dz};
    }
    Track().trucks = kept;
    return found;
}

// Segment numbers are drawn in white, except the hovered segment's, which is black. Truck numbers
// are black as well, so text and colour together don't always tell a truck from a segment.
constexpr OverlayColour kWhite{255, 255, 255};
constexpr OverlayColour kBlack{0, 0, 0};

} // namespace

// Follows one box through insert, turn, paint, resize, copy, paste and cut. Each stage starts from
// the state the one before left behind, so the stages can't be reordered or dropped singly.
TEST_F(EditToolsTest, GroundBoxCommandsChangeSlotsFacesAndTextures)
{
    Mode(kEditGroundBoxes);
    MoveTo(QPoint(20, 20));
    ASSERT_GE(view->HoveredVertex(), 0);
    const auto [cellX, cellZ] = HoveredCell();
    // Heights given before the insert become those of the new box.
    Notify(48, 0x400); // Bottom
    Notify(49, 0x900); // Top
    // The insert asks this callback for the texture, which is where the 9 expected in the faces
    // below comes from.
    view->SetSelectedTextureSource([] { return 9; });
    ASSERT_TRUE(Router().Execute(32833));
    const GroundBox* box = Track().groundBoxes.Get(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(int(box->cellX), cellX);
    EXPECT_EQ(int(box->cellZ), cellZ);
    EXPECT_EQ(box->lowHeight, 0x400);
    EXPECT_EQ(box->highHeight, 0x900);
    EXPECT_EQ(box->textures[0], 9);
    EXPECT_NE(box->drawHandle, nullptr);
    EXPECT_EQ(view->SelectedBox(), 0);
    // Pick numbers run two to a face, so half the number, rounded down, is the index into
    // textures: 11 / 2 = 5 for the bottom, 8 / 2 = 4 for the top. The bottom's texture is
    // therefore checked as textures[5].
    EXPECT_EQ(view->SelectedFace(), 11); // the bottom face
    EXPECT_TRUE(doc->IsModified());

    // R and M turn and mirror the picked face, once per tick.
    view->OnKeyDown('R', false, false);
    // The second R falls in the same tick and must be swallowed. One turn of texture 9 gives
    // 0x4009: the number stays in the low bits and the turn is kept as a flag above it.
    view->OnKeyDown('R', false, false);
    EXPECT_EQ(box->textures[5], 0x4009);
    // Starts a new tick; without it the M would be ignored like the second R. Mirroring then adds
    // 0x1000, taking 0x4009 to 0x5009.
    view->OnTimer(kViewTimer);
    view->OnKeyDown('M', false, false);
    EXPECT_EQ(box->textures[5], 0x5009);
    EXPECT_EQ(box->textures[4], 9);

    // A texture applied with "Paint Top/Bottom" keeps the flags.
    Setting(32, kPaintTopBottom);
    Notify(9, 0x77);
    // Only the texture number is replaced: 0x5009 becomes 0x5077, with the 0x5000 of turn and
    // mirror kept. The top had no flags and becomes plain 0x77, while the side face is not
    // painted.
    EXPECT_EQ(box->textures[5], 0x5077);
    EXPECT_EQ(box->textures[4], 0x77);
    EXPECT_EQ(box->textures[3], 9);

    // A typed Top moves the picked box at once.
    Notify(31, 0xC00);
    EXPECT_EQ(box->highHeight, 0xC00);
    // The per-cell height map counts in steps of 0x100, so 0xC00 is stored as 0x0C. It has to
    // follow each change to the box's own height.
    EXPECT_EQ(*Track().GroundBoxHighAt(cellX, cellZ), 0x0C);

    // Copy (Edit > Copy), then Paste Box on another cell.
    ASSERT_TRUE(Router().Execute(kCopy));
    ASSERT_NE(view->BoxClipboard(), nullptr);
    MoveTo(QPoint(600, 440));
    ASSERT_GE(view->HoveredVertex(), 0);
    // The paste needs a cell other than the first box's; if both points hit the same cell, the
    // checks below would prove nothing.
    ASSERT_NE(HoveredCell(), std::make_pair(cellX, cellZ));
    ASSERT_TRUE(Router().Execute(kPaste));
    const GroundBox* pasted = Track().groundBoxes.Get(1);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->highHeight, 0xC00);
    EXPECT_EQ(pasted->textures[5], 0x5077);
    EXPECT_EQ(view->SelectedBox(), 1);

    // Delete clears the pick: a second Delete deletes nothing more.
    view->OnKeyUp(platform::VK_DELETE);
    EXPECT_EQ(Track().groundBoxes.Get(1), nullptr);
    EXPECT_EQ(view->SelectedBox(), -1);
    view->OnKeyUp(platform::VK_DELETE);
    // Execute answers true though no box is picked, so its result says nothing about whether the
    // track changed. Slot 0 is checked for that.
    ASSERT_TRUE(Router().Execute(32834));
    EXPECT_NE(Track().groundBoxes.Get(0), nullptr);

    // Cut Box copies, then deletes.
    view->SetBoxPick(0, 2);
    ASSERT_TRUE(Router().Execute(32888));
    EXPECT_EQ(Track().groundBoxes.CountFilled(), 0u);
    EXPECT_EQ(*Track().GroundBoxHighAt(cellX, cellZ), 0);
    // The clipboard holds a box of its own, which must outlive the one it was copied from.
    EXPECT_EQ(view->BoxClipboard()->highHeight, 0xC00);
}

// Heights shown for a picked box are rounded down to multiples of 0x100: 0x5FF shows as 0x500 and
// 0x234 as 0x200. The box is put straight into slot 3, past the insert command, so that it can
// have heights between two steps.
TEST_F(EditToolsTest, PickingABoxShowsItsHeightsInWholeStepsOnAClassicTrack)
{
    auto box = std::make_unique<GroundBox>();
    box->cellX = 10;
    box->cellZ = 10;
    box->lowHeight = 0x234;
    box->highHeight = 0x5FF;
    box->Derive();
    Track().groundBoxes.Set(3, std::move(box));
    view->SetBoxPick(3, 8); // face 4, the top
    view->NotifyGroundBoxSelection();
    EXPECT_EQ(view->BoxTop(), 0x500);
    EXPECT_EQ(view->BoxBottom(), 0x200);
}

// The ids in menu order are 32801 Insert Segment, 32802 Delete Segment, 32774 Reverse, 32829 Speed
// Limit, 32820 Generate from Main and 32874 Delete All Segments.
TEST_F(EditToolsTest, CourseCommandsInsertDeleteReverseAndGenerate)
{
    Mode(kEditCourse);
    // An empty main course: the context menu offers only Insert Segment.
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(QPoint(320, 240));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(*menu),
              (std::vector<std::string>{"Insert Segment", "Delete Segment", "Reverse", "Speed Limit", "-",
                                        "Generate from Main", "Delete All Segments"}));
    EXPECT_TRUE(Item(*menu, 32801)->isEnabled());
    for (int id : {32802, 32774, 32829, 32820})
        EXPECT_FALSE(Item(*menu, id)->isEnabled()) << id;
    Item(*menu, 32801)->trigger();
    ASSERT_EQ(Track().mainCourse.GetCount(), 1);
    // Copied by value, because the inserts, the reversal and the deletes below change the list
    // this pointer leads into, and the later positions are all measured from here.
    const CourseSegment first = *Track().mainCourse.GetSegment(0);
    EXPECT_EQ(first.endX - first.startX, 40);
    // The first segment lines the trucks up beside it.
    EXPECT_EQ(Track().trucks[8].x, first.startX + 120);
    EXPECT_EQ(Track().trucks[8].z, first.startZ - 40);

    // With the end anchor of segment 0: a segment after it.
    view->SetCourseAnchor(1);
    menu = view->BuildContextMenu(QPoint(320, 240));
    for (int id : {32801, 32802, 32774, 32829})
        EXPECT_TRUE(Item(*menu, id)->isEnabled()) << id;
    Item(*menu, 32801)->trigger();
    ASSERT_EQ(Track().mainCourse.GetCount(), 2);
    EXPECT_EQ(Track().mainCourse.GetSegment(1)->startX, first.endX + 20);
    view->SetCourseAnchor(2);
    ASSERT_TRUE(Router().Execute(32774));
    // Reverse swaps the two ends. Segment 1 began 20 past the first segment's end and is 40 long,
    // so its new start is its old end, at 20 + 40 = 60.
    EXPECT_EQ(Track().mainCourse.GetSegment(1)->startX, first.endX + 60);
    ASSERT_TRUE(Router().Execute(32802));
    EXPECT_EQ(Track().mainCourse.GetCount(), 1);

    // Generate from Main on course 2 copies the main course, jittered.
    Setting(23, 2);
    int draws = 0;
    // Draws alternate between 0 and 15, and the offset is the draw minus 7. The first draw moves
    // startX by 0 - 7 = -7 and the second moves startZ by 15 - 7 = 8. Using both extremes shows
    // the range and which draw goes to which coordinate.
    view->SetCourseRandom([&] { return draws++ % 2 ? 15 : 0; });
    menu = view->BuildContextMenu(QPoint(320, 240));
    EXPECT_TRUE(Item(*menu, 32820)->isEnabled());
    ASSERT_TRUE(Router().Execute(32820));
    const CourseList* made = GetCourse(Track(), 2);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetCount(), 1);
    EXPECT_EQ(made->GetSegment(0)->startX, first.startX - 7);
    EXPECT_EQ(made->GetSegment(0)->startZ, first.startZ + 8);

    // Delete All Segments: a course never made stays unmade.
    ASSERT_TRUE(Router().Execute(32874));
    // Course 2 was made by the generate step, so it remains as an empty list. Course 4 has no
    // list, and deleting from it must not create one.
    EXPECT_EQ(GetCourse(Track(), 2)->GetCount(), 0);
    Setting(23, 4);
    ASSERT_TRUE(Router().Execute(32874));
    EXPECT_EQ(GetCourse(Track(), 4), nullptr);
}

// Limits are stored as twice the number shown. A stored 25 shows as 12, and writing that back
// would give 24, so accepting the dialog with the text untouched must leave both the value and the
// document's modified flag alone.
TEST_F(EditToolsTest, SpeedLimitKeepsAnUnchangedOddValueAndAppliesToAll)
{
    // Both courses get four segments, so segment 3 exists in each. Their different limits show
    // which segments a later change reached.
    for (int i = 0; i < 4; ++i) {
        CourseSegment* s = Track().mainCourse.InsertSegment(-1);
        s->cSpeedLimit = 25;
        CourseSegment* e = GetOrMakeCourse(Track(), 1)->InsertSegment(-1);
        e->cSpeedLimit = 8;
    }
    Setting(14, kEditCourse);
    view->SetCourseAnchor(6); // segment 3
    std::string shown;
    // Plays the user: the script runs when the dialog opens, reads the limit field, changes
    // nothing and accepts.
    platform::InstallModalScript([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Speed Limit");
        shown = platform::Control<QLineEdit>(&d, 1142)->text().toStdString();
        d.accept();
        return platform::IDOK;
    });
    // Clears the flag before the dialog opens, so the check below answers for the dialog alone.
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(Router().Execute(32829));
    EXPECT_EQ(shown, "12");
    EXPECT_EQ(Track().mainCourse.GetSegment(3)->cSpeedLimit, 25);
    EXPECT_FALSE(doc->IsModified());

    platform::InstallModalScript([&](QDialog& d) {
        platform::Control<QLineEdit>(&d, 1142)->setText("30");
        // This box carries the limit over to the segment of the same index in the other course,
        // not to the other segments: 30 is stored as 60 in segment 3 of both courses, while
        // segment 2 of course 1 keeps its 8.
        platform::Control<QCheckBox>(&d, 1143)->setChecked(true);
        d.accept();
        return platform::IDOK;
    });
    ASSERT_TRUE(Router().Execute(32829));
    EXPECT_EQ(Track().mainCourse.GetSegment(3)->cSpeedLimit, 60);
    EXPECT_EQ(GetCourse(Track(), 1)->GetSegment(3)->cSpeedLimit, 60);
    EXPECT_EQ(GetCourse(Track(), 1)->GetSegment(2)->cSpeedLimit, 8);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(EditToolsTest, CourseOverlayMarksSegmentsTheHoveredEndAndTrucks)
{
    Setting(14, kEditCourse);
    view->Redraw();
    const int cx = view->CameraX(), cz = view->CameraY();
    // Each mark 20 ft below the camera's eye (level is altitude / 3 steps), 150 ft ahead.
    const int32_t y = view->CameraAltitude() / 3 - 10;
    auto [fx, fz] = AheadOfCamera();
    ASSERT_TRUE(fx != 0 || fz != 0);
    // Turns a distance ahead and a sideways offset into track coordinates, whichever axis the
    // camera faces. Looking along +x, at(300, -120) is (cx + 300, cz - 120).
    auto at = [&](int ahead, int side) {
        return std::pair{cx + fx * ahead - fz * side, cz + fz * ahead + fx * side};
    };
    // Four segments side by side, each 40 long with gaps of 20: segment 0 spans -120 to -80 and
    // segment 3 spans 60 to 100.
    for (int i = 0; i < 4; ++i) {
        CourseSegment* s = Track().mainCourse.InsertSegment(-1);
        std::tie(s->startX, s->startZ) = at(300, -120 + 60 * i);
        std::tie(s->endX, s->endZ) = at(300, -80 + 60 * i);
        s->startY = s->endY = y;
    }
    // Spaced 20 apart, so that each truck keeps its own number; trucks on one spot would share a
    // label. Truck 0 stands among them, which makes its missing mark a matter of the rule and not
    // of its position.
    for (int i = 0; i < CTrackPOD::kTruckCount; ++i) {
        TruckEntry& truck = Track().trucks[std::size_t(i)];
        std::tie(truck.x, truck.z) = at(400, -80 + 20 * i);
        truck.y = y;
    }
    Track().trucks[2].x = cx + 100000; // far outside the window
    view->SetCourseAnchor(7);

    RecordingPainter painter;
    view->DrawCourseOverlay(&painter);
    const auto lines = painter.Of("line");
    // The segments' own lines come first, in segment order, and the closing lines are told apart
    // by colour. The checks below rely on this when they use lines[0] and lines[3].
    ASSERT_GE(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i].colour, (OverlayColour{255, 0, 0}));
    // The hovered end of segment 3: a dark red disc at the line's end and a black number.
    const auto discs = painter.Of("disc");
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].colour, (OverlayColour{128, 0, 0}));
    EXPECT_EQ(discs[0].radius, 10);
    EXPECT_EQ(discs[0].points[0], lines[3].points[1]);
    const auto* three = painter.FindText("3");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->colour, kBlack);
    // The hovered segment's number sits by the hovered end, while the others sit by their
    // segment's start. Both are 5 below the point.
    EXPECT_EQ(three->points[0], (OverlayPoint{lines[3].points[1].x, lines[3].points[1].y + 5}));
    const auto* zero = painter.FindText("0");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->colour, kWhite);
    EXPECT_EQ(zero->points[0], (OverlayPoint{lines[0].points[0].x, lines[0].points[0].y + 5}));
    // Closing lines in cyan from each end to the next start.
    int cyan = 0;
    for (const auto& line : lines)
        cyan += line.colour == OverlayColour{0, 255, 255} ? 1 : 0;
    // Three lines bridge the gaps 0-1, 1-2 and 2-3, and the fourth runs from segment 3 back to
    // segment 0.
    EXPECT_EQ(cyan, 4);
    // Trucks 1 and 3..8 are marked and numbered; truck 0 never, truck 2 is off in the distance.
    const auto triangles = painter.Of("triangle");
    EXPECT_EQ(triangles.size(), 7u);
    std::set<std::string> numbers;
    for (const auto& text : painter.Texts())
        if (text.colour == kBlack && text.text != "3")
            numbers.insert(text.text);
    EXPECT_EQ(numbers, (std::set<std::string>{"1", "4", "5", "6", "7", "8"}));
    // Truck 3's number is drawn by its text "3" too: two black "3"s in all.
    int threes = 0;
    for (const auto& text : painter.Texts())
        threes += text.text == "3" && text.colour == kBlack ? 1 : 0;
    EXPECT_EQ(threes, 2);

    // Outside course mode without Show Course nothing is drawn.
    Setting(14, kEditTerrain);
    RecordingPainter none;
    view->DrawCourseOverlay(&none);
    EXPECT_TRUE(none.Empty());
}

TEST_F(EditToolsTest, TrucksStackedOnANewTrackShowOneLabelTheHoverOnTopAndDragApart)
{
    platform::ScriptedPrompts prompts;
    // The two kinds of new track are made by different routes, a direct call and the router's New
    // command, and both must stack the trucks alike.
    for (const bool mtm1 : {true, false}) {
        SCOPED_TRACE(mtm1 ? "MTM1" : "MTM2");
        if (mtm1)
            doc->OnFileNewMTM1();
        else
            Router().Execute(ID_FILE_NEW);
        ASSERT_EQ(Track().IsMTM2(), !mtm1);
        // A new track stands its eight trucks on one start, right below the camera.
        Mode(kEditCourse);
        // A copy, since the drag below moves truck 1 itself and the start position is still needed
        // for comparison.
        const TruckEntry first = Track().trucks[1];
        for (int k = 2; k <= 8; ++k)
            ASSERT_TRUE(Track().trucks[std::size_t(k)].x == first.x &&
                        Track().trucks[std::size_t(k)].z == first.z);
        MoveTo(QPoint(321, 241));
        ASSERT_EQ(view->HoveredTruck(), 1);

        // One label for the eight, and the hovered truck filled on top of the others.
        RecordingPainter painter;
        view->DrawCourseOverlay(&painter);
        std::vector<std::string> labels;
        for (const auto& text : painter.Texts())
            labels.push_back(text.text);
        EXPECT_EQ(labels, std::vector<std::string>{"1-8"});
        const auto triangles = painter.Of("triangle");
        ASSERT_EQ(triangles.size(), 8u);
        // The painter records in drawing order, so the last triangle is the one on top. Only the
        // hovered truck's is filled.
        EXPECT_EQ(triangles.back().fill, std::optional<OverlayColour>(OverlayColour{0, 255, 0}));
        for (std::size_t k = 0; k + 1 < triangles.size(); ++k)
            EXPECT_FALSE(triangles[k].fill.has_value()) << k;

        // The hovered truck drags off the start; the rest keep theirs.
        auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint p,
                         int ms) {
            QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons, Qt::NoModifier);
            // Fixed timestamps put the move 300 ms after the press and the release 100 ms after
            // that, however fast the test runs.
            e.setTimestamp(ulong(ms));
            QCoreApplication::sendEvent(view, &e);
        };
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(321, 241), 3000);
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(200, 150), 3300);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(200, 150), 3400);
        EXPECT_NE(Track().trucks[1].x, first.x);
        EXPECT_EQ(Track().trucks[2].x, first.x);
        RecordingPainter after;
        view->DrawCourseOverlay(&after);
        std::set<std::string> afterLabels;
        for (const auto& text : after.Texts())
            afterLabels.insert(text.text);
        // Truck 1 now has a label of its own, and the shared label closes up to the seven trucks
        // left on the start.
        EXPECT_EQ(afterLabels, (std::set<std::string>{"1", "2-8"}));
        // Hands the next round's New an unmodified document.
        doc->SetModifiedFlag(false);
    }
}

TEST_F(EditToolsTest, CourseOverlayDrawsNothingWhileALoadHoldsTheTrack)
{
    Setting(14, kEditCourse);
    view->Redraw();
    const int cx = view->CameraX(), cz = view->CameraY();
    const int32_t y = view->CameraAltitude() / 3 - 10;
    auto [fx, fz] = AheadOfCamera();
    ASSERT_TRUE(fx != 0 || fz != 0);
    CourseSegment* s = Track().mainCourse.InsertSegment(-1);
    s->startX = cx + fx * 300 + fz * 40;
    s->startZ = cz + fz * 300 - fx * 40;
    s->endX = cx + fx * 300 - fz * 40;
    s->endZ = cz + fz * 300 + fx * 40;
    s->startY = s->endY = y;
    Track().trucks[1].x = cx + fx * 400;
    Track().trucks[1].z = cz + fz * 400;
    Track().trucks[1].y = y;
    // Covers both ways the overlay comes to be shown: course mode itself, and terrain mode with
    // the course always shown.
    for (int alwaysShow : {0, 1}) {
        SCOPED_TRACE(alwaysShow);
        Settings().alwaysShowCourse = alwaysShow;
        Setting(14, alwaysShow ? kEditTerrain : kEditCourse);
        // Drawing once without a load proves that the marks are in view, so an empty painter
        // afterwards can only mean that drawing was held back.
        RecordingPainter idle;
        view->DrawCourseOverlay(&idle);
        EXPECT_FALSE(idle.Of("line").empty());
        EXPECT_FALSE(idle.Of("triangle").empty());
        // While a progress dialog runs its loop the worker owns the track.
        struct Held
        {
            // Raises the count for the rest of this pass and lowers it when the scope ends, even
            // on an early exit, so the next pass can draw its idle overlay again.
            Held() { ++ProgressModalCount(); }
            ~Held() { --ProgressModalCount(); }
        } held;
        RecordingPainter busy;
        view->DrawCourseOverlay(&busy);
        EXPECT_TRUE(busy.Empty());
    }
}

TEST_F(EditToolsTest, DragTrackShowsOnlyTheLeadInCourseWithItsLabel)
{
    Setting(14, kEditCourse);
    view->Redraw();
    const int cx = view->CameraX(), cz = view->CameraY();
    const int32_t y = view->CameraAltitude() / 3 - 10;
    auto [fx, fz] = AheadOfCamera();
    ASSERT_TRUE(fx != 0 || fz != 0);
    Track().raceType = kRaceDrag;
    Track().raceRulesMode = kRaceRulesNone;
    // Three courses have a segment in view, at 300, 320 and 360 ahead. The single line expected
    // below thus shows that courses 0 and 1 were left out, not that they were out of sight.
    for (int course : {0, 1, 3}) {
        CourseSegment* s = GetOrMakeCourse(Track(), course)->InsertSegment(-1);
        const int ahead = 300 + 20 * course;
        s->startX = cx + fx * ahead + fz * 40;
        s->startZ = cz + fz * ahead - fx * 40;
        s->endX = cx + fx * ahead - fz * 40;
        s->endZ = cz + fz * ahead + fx * 40;
        s->startY = s->endY = y;
    }
    // Lanes count from 0 here and from 1 in the label, so lane 0 reads "Lane 1". The label's
    // "(rules off)" goes with the kRaceRulesNone set above.
    ASSERT_GE(Track().SetLeadInLane(3, 0), 1);
    Setting(24, 0);
    Setting(23, 3);
    for (auto& truck : Track().trucks)
        truck.x = cx + 100000;
    RecordingPainter painter;
    view->DrawCourseOverlay(&painter);
    const auto lines = painter.Of("line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, (OverlayColour{0, 200, 0}));
    EXPECT_EQ(lines[0].width, 1);
    const auto* label = painter.FindText("Lead-in -> Lane 1 (rules off)");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->colour, kWhite);
    EXPECT_EQ(label->points[0], (OverlayPoint{lines[0].points[0].x, lines[0].points[0].y + 21}));
}

TEST_F(EditToolsTest, EditMenuRoutesToTheModesOperationWithItsEnableRules)
{
    // The menu and its keys.
    QMenu* edit = nullptr;
    for (QAction* a : app->Frame()->menuBar()->actions())
        if (a->menu() && a->text() == "&Edit")
            edit = a->menu();
    ASSERT_NE(edit, nullptr);
    // Order matters in these lists: Qt treats the first shortcut as the primary one, which menus
    // display.
    EXPECT_EQ(Router().Action(kCopy)->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}));
    EXPECT_EQ(Router().Action(kPaste)->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}));
    EXPECT_EQ(Router().Action(kUndo)->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
    EXPECT_EQ(Router().Action(kCut)->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}));

    // Terrain: copy the area under the pointer, paste it elsewhere, undo the paste.
    Mode(kEditTerrain);
    MoveTo(QPoint(320, 240));
    ASSERT_GE(view->HoveredVertex(), 0);
    // Splits the index for a grid 256 wide, the same width the height array is indexed with.
    const int column = view->HoveredVertex() & 255, row = view->HoveredVertex() >> 8;
    Track().terrain.GetHeights8()[row * 256 + column] = 200;
    EXPECT_TRUE(Enabled(kCopy));
    EXPECT_FALSE(Enabled(kPaste));
    EXPECT_FALSE(Enabled(kUndo));
    EXPECT_FALSE(Enabled(kCut));
    Trigger(kCopy);
    MoveTo(QPoint(40, 40));
    ASSERT_NE(view->HoveredVertex(), column | row << 8);
    const int target = view->HoveredVertex();
    const int before = Track().terrain.GetHeights8()[target];
    EXPECT_TRUE(Enabled(kPaste));
    Trigger(kPaste);
    EXPECT_EQ(Track().terrain.GetHeights8()[(target >> 8) * 256 + (target & 255)], 200);
    EXPECT_TRUE(Enabled(kUndo));
    Trigger(kUndo);
    EXPECT_EQ(Track().terrain.GetHeights8()[(target >> 8) * 256 + (target & 255)], before);
    EXPECT_FALSE(Enabled(kUndo));

    // Course mode: nothing to copy, paste or undo.
    Mode(kEditCourse);
    EXPECT_FALSE(Enabled(kCopy));
    // The terrain area copied above is still held, yet it doesn't enable Paste here or in the
    // ground-box mode: each mode looks to its own clipboard.
    EXPECT_FALSE(Enabled(kPaste));
    EXPECT_FALSE(Enabled(kUndo));
    // Ground boxes: Copy, and Paste once the box clipboard holds a box; no undo.
    Mode(kEditGroundBoxes);
    // Copy is enabled even though no box exists yet, let alone a picked one.
    EXPECT_TRUE(Enabled(kCopy));
    EXPECT_FALSE(Enabled(kPaste));
    EXPECT_FALSE(Enabled(kUndo));
    ASSERT_GE(InsertGroundBox(Track(), 3, 3, 0, 0x400, -1), 0);
    view->SetBoxPick(0, 0);
    Trigger(kCopy);
    EXPECT_TRUE(Enabled(kPaste));
    EXPECT_FALSE(Enabled(kCut));
    // Edit > Cut stays greyed for boxes even with one picked, and triggering it must leave the box
    // alone. Cut Box in the context menu is a separate command.
    Trigger(kCut);
    EXPECT_NE(Track().groundBoxes.Get(0), nullptr);
    // The view-only mode greys them all.
    ViewOnlyMode() = true;
    for (int id : {kCopy, kPaste, kUndo, kCut})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(EditToolsTest, BuildingAndTerrainMenusFollowWhatIsUnderTheCursor)
{
    Mode(kEditGroundBoxes);
    MoveTo(QPoint(20, 20));
    ASSERT_GE(view->HoveredVertex(), 0);
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(QPoint(20, 20));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(*menu),
              (std::vector<std::string>{"Insert", "Delete", "-", "Rotate 90\u00b0\tR", "Mirror\tM", "-",
                                        "Cut Box", "Copy Box", "Paste Box\tCtrl+V"}));
    EXPECT_TRUE(Item(*menu, 32833)->isEnabled());
    for (int id : {32834, 32843, 32844, 32888, 32848, 32849})
        EXPECT_FALSE(Item(*menu, id)->isEnabled()) << id;
    Item(*menu, 32833)->trigger();
    ASSERT_NE(Track().groundBoxes.Get(0), nullptr);

    // Over the box: it is picked with its face.
    view->Redraw();
    // The insert left the new box picked. Clearing that makes sure the pick checked below was made
    // by opening the menu.
    view->SetBoxPick(-1, -1);
    const QPoint over = QPoint(20, 20);
    // Moves off the box and back, so that the hover is worked out again now that a box stands
    // there.
    MoveTo(QPoint(300, 300));
    MoveTo(over);
    ASSERT_EQ(view->HoveredBox(), 0);
    // Building the menu has a side effect: it picks the hovered box and face, and the items'
    // enabled states follow that pick.
    menu = view->BuildContextMenu(over);
    EXPECT_EQ(view->SelectedBox(), 0);
    EXPECT_EQ(view->SelectedFace(), view->HoveredFace());
    for (int id : {32834, 32843, 32844, 32888, 32848})
        EXPECT_TRUE(Item(*menu, id)->isEnabled()) << id;
    for (int id : {32833, 32849})
        EXPECT_FALSE(Item(*menu, id)->isEnabled()) << id;

    // Terrain: the area clipboard's items.
    Mode(kEditTerrain);
    MoveTo(QPoint(320, 240));
    menu = view->BuildContextMenu(QPoint(320, 240));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(*menu),
              (std::vector<std::string>{"Paste Terrain Bitmap", "Adjust Heights...", "-", "Copy Area",
                                        "Paste Area\tCtrl+V", "-", "Create Lake..."}));
    EXPECT_FALSE(Item(*menu, 32901)->isEnabled());
    Item(*menu, 32900)->trigger();
    // Built again after the copy, so the item's state reflects the area now held.
    menu = view->BuildContextMenu(QPoint(320, 240));
    EXPECT_TRUE(Item(*menu, 32901)->isEnabled());
    // Two menus in a row hold the same items.
    EXPECT_EQ(menu->actions().size(), 7);

    // Modes whose popups are still to come show none; neither does the view-only mode.
    Mode(kEditObjects);
    // No menu comes back as a null pointer, not as an empty menu, so callers must check before
    // using it.
    EXPECT_EQ(view->BuildContextMenu(QPoint(320, 240)), nullptr);
    Mode(kEditGroundBoxes);
    ViewOnlyMode() = true;
    EXPECT_EQ(view->BuildContextMenu(QPoint(20, 20)), nullptr);
}

TEST_F(EditToolsTest, EditMenuRoutesTexturesAndObjectsToTheirOperations)
{
    // Textures: copy the hovered cell's tile, paste it on another cell, undo the paste.
    Mode(kEditTextures);
    MoveTo(QPoint(320, 240));
    ASSERT_GE(view->HoveredVertex(), 0);
    const auto [column, row] = HoveredCell();
    // Kept across the copy, paste and undo below, which must change tiles in place for the later
    // reads to see them.
    uint16_t* tiles = Track().terrain.GetTileMap();
    tiles[row * 256 + column] = 5;
    EXPECT_TRUE(Enabled(kCopy));
    EXPECT_FALSE(Enabled(kUndo));
    Trigger(kCopy);
    MoveTo(QPoint(40, 40));
    const auto [x, z] = HoveredCell();
    ASSERT_TRUE(x != column || z != row);
    const uint16_t before = tiles[z * 256 + x];
    // The target must hold another tile beforehand, or neither the paste nor the undo would make a
    // visible difference.
    ASSERT_NE(before, 5);
    ASSERT_TRUE(Enabled(kPaste));
    Trigger(kPaste);
    EXPECT_EQ(tiles[z * 256 + x], 5);
    ASSERT_TRUE(Enabled(kUndo));
    Trigger(kUndo);
    EXPECT_EQ(tiles[z * 256 + x], before);
    EXPECT_FALSE(Enabled(kUndo));

    // Objects: copy the current object, paste a second one; objects keep no undo.
    Mode(kEditObjects);
    auto object = std::make_unique<TrackObject>();
    object->x = view->CameraX();
    object->z = view->CameraY();
    Track().objects.Set(3, std::move(object));
    view->SetCurrentObject(3);
    // The tile copied in texture mode doesn't count here; Paste waits for an object to be copied.
    EXPECT_FALSE(Enabled(kPaste));
    ASSERT_TRUE(Enabled(kCopy));
    Trigger(kCopy);
    ASSERT_TRUE(Enabled(kPaste));
    EXPECT_FALSE(Enabled(kUndo));
    const std::size_t count = Track().objects.CountFilled();
    // The pasted object lands on the ground under the cursor.
    QCursor::setPos(view->mapToGlobal(QPoint(320, 240)));
    Trigger(kPaste);
    EXPECT_EQ(Track().objects.CountFilled(), count + 1);
    EXPECT_FALSE(Enabled(kUndo));
}
