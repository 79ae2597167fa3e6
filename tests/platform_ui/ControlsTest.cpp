/*
 * Drives control ids, the OK and Cancel pair, the focus-loss hook, the up-down control and the
 * trackbar through clicks and hand-made Qt events. An id is kept as the widget's object name,
 * which is how lookups by id can work. The up-down control takes its position from the text of its
 * buddy field; a step first asks the delta handler and, if the position moves, then tells the
 * changed handler. The trackbar reports a code and a position for user actions. In both controls a
 * position set from code stays silent.
 */
#include "platform/ui/Controls.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// Both events are delivered synchronously and straight to the widget, so their effects can be
// checked right after the call and the widget needs no keyboard focus.
void SendKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace

TEST(Controls, ControlsAreFoundByTheirIds)
{
    QWidget dialog;
    auto* edit = new QLineEdit(&dialog);
    SetControlId(edit, 1109);
    EXPECT_EQ(edit->objectName(), "1109");
    EXPECT_EQ(ControlId(edit), 1109);
    // A widget without an id reports 0, and a lookup that matches no child gives nullptr.
    EXPECT_EQ(ControlId(&dialog), 0);
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1109), edit);
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1110), nullptr);
    // The bytes C3 BC are a u with umlaut in UTF-8; they have to come back unchanged.
    EXPECT_EQ(FromQString(ToQString("Gr\xC3\xBCn")), "Gr\xC3\xBCn");
}

namespace {

// A dialog whose OK checks its field, as the program's dialogs do in accept().
class CheckingDialog : public QDialog
{
public:
    int accepts = 0;
    // While this is false, accept() is counted but does not reach QDialog::accept(), so the dialog
    // stays open.
    bool fieldSound = false;
    void accept() override
    {
        ++accepts;
        if (fieldSound)
            QDialog::accept();
    }
};

} // namespace

TEST(Controls, OkAndCancelButtonsCarryTheirIdsTextsAndReachAcceptAndReject)
{
    // The first round leaves the text argument out to check its default; the second passes its own
    // text.
    for (const QString& okText : {QString("OK"), QString("Continue")}) {
        SCOPED_TRACE(okText.toStdString());
        CheckingDialog dialog;
        const OkCancelButtons buttons =
            okText == "OK" ? MakeOkCancelButtons(&dialog) : MakeOkCancelButtons(&dialog, okText);
        EXPECT_EQ(Control<QPushButton>(&dialog, IDOK), buttons.ok);
        EXPECT_EQ(Control<QPushButton>(&dialog, IDCANCEL), buttons.cancel);
        EXPECT_EQ(buttons.ok->text(), okText);
        EXPECT_EQ(buttons.cancel->text(), "Cancel");
        EXPECT_TRUE(buttons.ok->isDefault());
        EXPECT_FALSE(buttons.cancel->isDefault());

        // OK, and Enter through the default button, ask the dialog's own accept(),
        // which may refuse and keep the dialog open.
        dialog.show();
        // fieldSound is still false, so the click and the Enter key make two refused accept()
        // calls.
        buttons.ok->click();
        SendKey(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.accepts, 2);
        EXPECT_TRUE(dialog.isVisible());
        dialog.fieldSound = true;
        SendKey(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());

        // The dialog was closed as accepted, so it is shown again; Cancel then has to change the
        // result from Accepted to Rejected.
        dialog.show();
        buttons.cancel->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(Controls, KillFocusRunsAlsoWhenTheTextIsUnchanged)
{
    QLineEdit edit;
    int calls = 0;
    OnKillFocus(&edit, [&] { ++calls; });
    // The field is never shown and never has the focus, so the loss of focus is sent by hand,
    // twice with no edit in between.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    QCoreApplication::sendEvent(&edit, &out);
    EXPECT_EQ(calls, 2);
}

TEST(UpDown, ReversedRangeCountsDownAsTheArrowGoesUp)
{
    QWidget dialog;
    auto* buddy = new QLineEdit(&dialog);
    // spin lives on the stack but has a parent. It is declared after dialog so that it is
    // destroyed first and leaves the parent's child list; otherwise the dialog would delete it.
    UpDown spin(&dialog, buddy);
    spin.SetRange(10, 0); // lower 10 at the down end, upper 0 at the up end
    std::vector<std::pair<int, int>> asked;
    std::vector<int> changed;
    // The handler gets the position before the move and the signed change; returning true lets the
    // step go ahead.
    spin.SetDeltaHandler([&](int pos, int delta) {
        asked.emplace_back(pos, delta);
        return true;
    });
    spin.SetChangedHandler([&](int pos) { changed.push_back(pos); });

    spin.SetPos(5);
    EXPECT_TRUE(asked.empty()); // setting the position is silent
    EXPECT_EQ(buddy->text(), "5");
    // Up leads towards the upper value 0, so Step(+1) from 5 asks {5, -1} and lands on 4. The two
    // steps down ask {4, 1} and {5, 1} and end on 6.
    spin.Step(+1);
    EXPECT_EQ(spin.Pos(), 4);
    spin.Step(-1);
    spin.Step(-1);
    EXPECT_EQ(spin.Pos(), 6);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{5, -1}, {4, 1}, {5, 1}}));

    // At the limit the handler is still asked; the position stays.
    spin.SetPos(0);
    spin.Step(+1);
    EXPECT_EQ(spin.Pos(), 0);
    EXPECT_EQ(asked.back(), std::make_pair(0, -1));
    // The step at the limit and the SetPos calls have left no entry here.
    EXPECT_EQ(changed, (std::vector<int>{4, 5, 6}));

    // The value is held within the range even though the range is reversed: 50 becomes 10, and the
    // typed -3 further down reads as 0.
    spin.SetPos(50);
    EXPECT_EQ(spin.Pos(), 10);
    buddy->setText("7"); // typed by the user
    EXPECT_EQ(spin.Pos(), 7);
    buddy->setText("-3");
    EXPECT_EQ(spin.Pos(), 0);

    // The arrow keys in the buddy step like the arrows.
    spin.SetPos(5);
    SendKey(buddy, Qt::Key_Up);
    EXPECT_EQ(spin.Pos(), 4);
    SendKey(buddy, Qt::Key_Down);
    EXPECT_EQ(spin.Pos(), 5);
}

TEST(UpDown, HandlerMayCancelAStep)
{
    QLineEdit buddy;
    UpDown spin(nullptr, &buddy);
    spin.SetRange(0, 100);
    spin.SetPos(20);
    bool allow = false;
    int changes = 0;
    // A step needs both allow and a positive delta. The first Step(+1) fails on allow and Step(-1)
    // on its sign, so just the click on the up button gets through, from 20 to 21.
    spin.SetDeltaHandler([&](int, int delta) { return allow && delta > 0; });
    spin.SetChangedHandler([&](int) { ++changes; });
    spin.Step(+1);
    EXPECT_EQ(spin.Pos(), 20);
    EXPECT_EQ(buddy.text(), "20");
    allow = true;
    spin.Step(-1);
    EXPECT_EQ(spin.Pos(), 20);
    EXPECT_EQ(changes, 0);
    spin.UpButton()->click();
    EXPECT_EQ(spin.Pos(), 21);
    EXPECT_EQ(changes, 1);
}

TEST(UpDown, HorizontalFormStepsDownOnTheLeftAndUpOnTheRight)
{
    QWidget dialog;
    auto* buddy = new QLineEdit(&dialog);
    UpDown spin(&dialog, buddy, Qt::Horizontal);
    EXPECT_EQ(spin.Orientation(), Qt::Horizontal);
    spin.SetRange(0, 9);
    spin.SetPos(4);
    spin.setGeometry(0, 0, 56, 22);
    // The control is never shown, so its layout has to be activated by hand before the buttons
    // have their final geometry.
    spin.layout()->activate();
    const QRect left = spin.DownButton()->geometry();
    const QRect right = spin.UpButton()->geometry();
    EXPECT_EQ(spin.DownButton()->arrowType(), Qt::LeftArrow);
    EXPECT_EQ(spin.UpButton()->arrowType(), Qt::RightArrow);
    EXPECT_LE(left.right(), right.left()) << "side by side, down on the left";
    EXPECT_EQ(left.top(), right.top());
    // QRect::right() is left + width - 1, so a control 56 wide starting at 0 ends at 55.
    EXPECT_EQ(right.right(), 55) << "together they fill the control's width";
    spin.UpButton()->click();
    EXPECT_EQ(spin.Pos(), 5);
    spin.DownButton()->click();
    spin.DownButton()->click();
    EXPECT_EQ(spin.Pos(), 3);

    // The vertical form stays one above the other.
    UpDown vertical(&dialog, new QLineEdit(&dialog));
    vertical.setGeometry(0, 30, 18, 24);
    vertical.layout()->activate();
    EXPECT_EQ(vertical.Orientation(), Qt::Vertical);
    EXPECT_LE(vertical.UpButton()->geometry().bottom(), vertical.DownButton()->geometry().top());
}

TEST(Trackbar, ReportsUserActionsOnly)
{
    std::vector<std::pair<int, int>> got;
    Trackbar bar(Qt::Vertical, nullptr);
    bar.setRange(0, 10);
    bar.setPageStep(5);
    bar.SetScrollHandler([&](int code, int pos) { got.emplace_back(code, pos); });
    bar.setValue(3);
    EXPECT_TRUE(got.empty());              // programmatic moves are silent
    EXPECT_TRUE(bar.invertedAppearance()); // minimum at the top

    // From 3, Down goes to 4, Page Down adds the page step of 5 to reach 9, and Home goes to the
    // minimum 0. Each key gives its own code and then TB_ENDTRACK at the same position.
    SendKey(&bar, Qt::Key_Down); // towards the maximum, as on Windows
    SendKey(&bar, Qt::Key_PageDown);
    SendKey(&bar, Qt::Key_Home);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{TB_LINEDOWN, 4},
                                                     {TB_ENDTRACK, 4},
                                                     {TB_PAGEDOWN, 9},
                                                     {TB_ENDTRACK, 9},
                                                     {TB_TOP, 0},
                                                     {TB_ENDTRACK, 0}}));
    got.clear();

    // Keys move as on Windows in either orientation: Up and Page Up towards the minimum.
    Trackbar across(Qt::Horizontal, nullptr);
    across.setRange(0, 10);
    across.setValue(5);
    across.SetScrollHandler([&](int code, int pos) { got.emplace_back(code, pos); });
    // From 5, Up goes to 4, Right returns to 5 as a line down, and End jumps to 10.
    SendKey(&across, Qt::Key_Up);
    SendKey(&across, Qt::Key_Right);
    SendKey(&across, Qt::Key_End);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{TB_LINEUP, 4},
                                                     {TB_ENDTRACK, 4},
                                                     {TB_LINEDOWN, 5},
                                                     {TB_ENDTRACK, 5},
                                                     {TB_BOTTOM, 10},
                                                     {TB_ENDTRACK, 10}}));
    got.clear();
    // These three calls stand in for a mouse drag: the move while held gives TB_THUMBTRACK, and
    // letting go gives TB_THUMBPOSITION followed by TB_ENDTRACK.
    bar.setSliderDown(true);
    bar.setSliderPosition(6);
    bar.setSliderDown(false);
    EXPECT_EQ(
        got, (std::vector<std::pair<int, int>>{{TB_THUMBTRACK, 6}, {TB_THUMBPOSITION, 6}, {TB_ENDTRACK, 6}}));
}
