// The Wall dialog on its own, over a wall list of its own: typing, spins,
// Closed, the shape buttons and their refusals.

#include "water/ui/WallDlg.h"

#include "DialogText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "water/WallUnits.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands in for the view behind the Wall dialog and notes what the dialog asks of it. The dialog
// edits wall 0 of the host's list directly as fields are typed, spun or pressed, while deleting a
// point and closing are only passed on to the host. A test therefore fills the list first, opens
// the dialog, works its controls and then compares the wall, the fields and the host's notes.
class Host : public WallDialogHost
{
public:
    CWallList walls;
    int picks = 0;
    // -1 means not called, since 0 is a real point index here and means Cancel in the field below.
    int deleted = -1;
    int closed = -1;
    CWallList& HostWalls() override { return walls; }
    void WallDialogPicked(int, int) override { ++picks; }
    void WallDialogDeletePoint(int, int point) override { deleted = point; }
    void WallDialogClose(bool apply) override { closed = apply ? 1 : 0; }
};

class WallDlgTest : public ::testing::Test
{
protected:
    // Wall 0 must exist before this call. The dialog gets its own copy of the list as it stands
    // now, and OnInitDialog is called by hand because the dialog is never executed.
    void Open(bool newWall = false)
    {
        auto saved = std::make_unique<CWallList>();
        saved->CopyFrom(host.walls);
        dialog = std::make_unique<CWallDlg>(host, 0, newWall, std::move(saved), false, nullptr);
        dialog->OnInitDialog();
    }
    void Type(int id, const char* text) { platform::Control<QLineEdit>(dialog.get(), id)->setText(text); }
    std::string Field(int id) { return Text(*dialog, id); }
    void Press(int id) { platform::Control<QPushButton>(dialog.get(), id)->click(); }
    // Looked up anew on each call, so no reference is held while the list changes.
    WallEntry& Wall() { return *host.walls.GetWall(0); }
    // Declared before the dialog, which refers to it, so the dialog is destroyed first.
    Host host;
    std::unique_ptr<CWallDlg> dialog;
};

TEST_F(WallDlgTest, FieldsShowTheWallAndTypingAppliesAtOnce)
{
    host.walls.AddWall("North");
    // Positions are in 1/256 ft, and a point goes in after the given index, with -1 putting it
    // first.
    host.walls.InsertPoint(0, -1, 100 * 256, 100 * 256);
    host.walls.InsertPoint(0, 0, 200 * 256, 100 * 256);
    Open();
    EXPECT_EQ(platform::FromQString(dialog->windowTitle()), "Wall");
    EXPECT_EQ(dialog->SelectedPoint(), 0);
    EXPECT_EQ(Field(CWallDlg::kX), "100.00");
    EXPECT_EQ(Field(CWallDlg::kHeight), "20.00");
    EXPECT_FALSE(dialog->Changed());
    // A bend of minus a thousandth stores 0 and shows 0.00 once left.
    Type(CWallDlg::kBend, "-0.001");
    EXPECT_EQ(Wall().points[0].bend, 0);
    dialog->OnKillFocus(CWallDlg::kBend);
    EXPECT_EQ(Field(CWallDlg::kBend), "0.00");
    // A bend above half the stretch is reduced and said so.
    Type(CWallDlg::kBend, "80");
    // The stretch runs from x = 100 to x = 200, so it is 100 ft long and a bend of 80 is cut to 50
    // ft, stored as 12,800.
    EXPECT_EQ(Wall().points[0].bend, 50 * 256);
    EXPECT_EQ(Field(CWallDlg::kMessage), "A bend can be at most half its stretch; it was reduced.");
    EXPECT_TRUE(dialog->Changed());
    Type(CWallDlg::kHeight, "-4");
    EXPECT_EQ(Wall().height, 0);
    Type(CWallDlg::kX, "99999");
    // A position beyond the world is pulled back to its edge instead of being refused.
    EXPECT_EQ(Wall().points[0].x, host.walls.GetWorldFeet() * 256);
    EXPECT_EQ(Field(CWallDlg::kProblems).empty(), false);
}

TEST_F(WallDlgTest, SpinsStepByFiveDegreesOrOneFoot)
{
    host.walls.AddWall("Empty");
    Open(true);
    EXPECT_EQ(platform::FromQString(dialog->windowTitle()), "New Wall");
    // A new wall counts as changed before anything is typed.
    EXPECT_TRUE(dialog->Changed());
    dialog->OnSpin(CWallDlg::kHeading, 1);
    EXPECT_EQ(Field(CWallDlg::kHeading), "5");
    dialog->OnSpin(CWallDlg::kLength, -1);
    EXPECT_EQ(Field(CWallDlg::kLength), "99.00");
    // The second argument is a number of steps, and a thickness that would go below 0 stops there.
    dialog->OnSpin(CWallDlg::kThickness, -3);
    EXPECT_EQ(Field(CWallDlg::kThickness), "0.00");
    EXPECT_EQ(Wall().thickness, 0);
}

TEST_F(WallDlgTest, ShapesAndTheirRefusals)
{
    host.walls.AddWall("Track");
    Open();
    // A straight needs a point to start from, so its button stays off until Set Start has made
    // one. Set Start in turn goes off once the wall has a point.
    EXPECT_FALSE(platform::Control<QPushButton>(dialog.get(), CWallDlg::kAddStraight)->isEnabled());
    Type(CWallDlg::kStartX, "100");
    Type(CWallDlg::kStartZ, "100");
    Press(CWallDlg::kSetStart);
    ASSERT_EQ(Wall().PointCount(), 1);
    EXPECT_FALSE(platform::Control<QPushButton>(dialog.get(), CWallDlg::kSetStart)->isEnabled());
    // 0.001 ft is about a quarter of the smallest stored step of 1/256 ft, so the straight would
    // have no length.
    Type(CWallDlg::kLength, "0.001");
    Press(CWallDlg::kAddStraight);
    EXPECT_EQ(Field(CWallDlg::kMessage), "The straight needs a length of at least 1/256 ft.");
    Type(CWallDlg::kLength, "100");
    Press(CWallDlg::kAddStraight);
    ASSERT_EQ(Wall().PointCount(), 2);
    EXPECT_EQ(dialog->SelectedPoint(), 1);
    // A refused piece adds no point: the wall still has two when the arc below brings it to three.
    Type(CWallDlg::kLength, "999999");
    Press(CWallDlg::kAddStraight);
    EXPECT_EQ(Field(CWallDlg::kMessage), "That piece would leave the world.");
    Type(CWallDlg::kRadius, "0");
    Press(CWallDlg::kAddArc);
    EXPECT_EQ(Field(CWallDlg::kMessage), "The arc needs a radius above 0.");
    Type(CWallDlg::kRadius, "50");
    Type(CWallDlg::kAngle, "0.0001");
    Press(CWallDlg::kAddArc);
    EXPECT_EQ(Field(CWallDlg::kMessage), "The arc needs an angle above 0 degrees.");
    Type(CWallDlg::kAngle, "90");
    Press(CWallDlg::kAddArc);
    ASSERT_EQ(Wall().PointCount(), 3);
    // A bend belongs to the point where its stretch begins, so the arc from point 1 to point 2 is
    // stored on point 1.
    EXPECT_NE(Wall().points[1].bend, 0);
    EXPECT_EQ(Field(CWallDlg::kMessage), "");
}

TEST_F(WallDlgTest, ClosedDropsALastPointOnTheFirstOnce)
{
    host.walls.AddWall("Ring");
    for (auto [x, z] : {std::pair{100, 100}, {200, 100}, {200, 200}, {100, 100}})
        host.walls.InsertPoint(0, Wall().PointCount() - 1, x * 256, z * 256);
    Open();
    platform::Control<QCheckBox>(dialog.get(), CWallDlg::kClosed)->click();
    EXPECT_EQ(Wall().closed, 1);
    EXPECT_EQ(Wall().PointCount(), 3);
    EXPECT_EQ(Field(CWallDlg::kMessage), "The last point was on the first one, so it was removed.");
    // Opening and closing the wall again removes nothing, because the last point is now (200,
    // 200).
    platform::Control<QCheckBox>(dialog.get(), CWallDlg::kClosed)->click();
    platform::Control<QCheckBox>(dialog.get(), CWallDlg::kClosed)->click();
    EXPECT_EQ(Wall().PointCount(), 3);
    // OK, Cancel and Delete point go to the view.
    Press(CWallDlg::kDeletePoint);
    EXPECT_EQ(host.deleted, 0);
    Press(platform::IDOK);
    EXPECT_EQ(host.closed, 1);
    // The host only noted the OK, so the dialog still exists and Cancel can be pressed on it too.
    Press(platform::IDCANCEL);
    EXPECT_EQ(host.closed, 0);
}

} // namespace

TEST_F(WallDlgTest, EnterIsOkWhicheverButtonHasTheFocus)
{
    for (int button : {int(CWallDlg::kApplyAbove), int(CWallDlg::kDeletePoint), int(CWallDlg::kSetStart),
                       int(CWallDlg::kAddStraight), int(CWallDlg::kAddArc), int(platform::IDCANCEL)}) {
        SCOPED_TRACE(button);
        host.walls.Clear();
        // Each pass starts from one point and no noted close, so neither result can be left over
        // from the button before.
        host.walls.AddWall("Track");
        host.walls.InsertPoint(0, -1, 100 * 256, 100 * 256);
        host.closed = -1;
        Open();
        dialog->show();
        auto* pressed = platform::Control<QPushButton>(dialog.get(), button);
        ASSERT_NE(pressed, nullptr);
        // Some of these buttons are disabled in this state, such as Set Start once a point exists,
        // and a disabled button could not show whether it takes the key.
        pressed->setEnabled(true);
        // Enter where the focus is on the button goes to the dialog, whose default is OK.
        QTest::keyClick(pressed, Qt::Key_Return);
        // Cancel would have noted 0 and a button that does not close would have left -1. The point
        // count shows that no shape button acted either.
        EXPECT_EQ(host.closed, 1);
        EXPECT_EQ(Wall().PointCount(), 1);
        dialog->hide();
    }
}
