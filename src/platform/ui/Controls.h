#pragma once

// Controls by the numbers the design gives them, and the small control kit
// the editor's dialogs and bars are built from.

#include "platform/WinCodes.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QObject>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;
class QDialog;
class QMouseEvent;
class QPushButton;
class QScreen;
class QToolButton;
class QWheelEvent;

namespace platform {

void SetControlId(QWidget* widget, int id);
int ControlId(const QObject* widget); // 0 when it has none

template <class T> T* Control(const QWidget* parent, int id)
{
    return parent ? parent->findChild<T*>(QString::number(id)) : nullptr;
}

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

// A dialog's OK (IDOK, the default button, accepts) and Cancel (IDCANCEL,
// rejects) buttons; the caller lays them out. A dialog whose OK checks its
// fields does so in accept(), so that Enter and the button check alike.
// okText names the OK button where the dialog calls it otherwise ("Continue").
struct OkCancelButtons
{
    QPushButton* ok;
    QPushButton* cancel;
};
OkCancelButtons MakeOkCancelButtons(QDialog* dialog, const QString& okText = QStringLiteral("OK"));

// The most a window may take of its screen: the available area less room for
// the window manager's title bar and borders (unbounded without a screen).
QSize ScreenRoom(const QScreen* screen);

// Grows a dialog whose word-wrapped texts need more height than they have at
// its width, as the design measures a static's text and grows the static, the
// controls below it and the dialog by what is missing. A dialog wider than its
// screen is made narrower first; where the height would leave the screen, it
// is made wider, as far as the screen allows. A dialog not on the screen yet is centred over its owner when
// it shows; one on the screen keeps its centre.
void GrowToFitText(QWidget& dialog);

// Runs fn whenever the edit loses the focus (also when its text is unchanged).
void OnKillFocus(QLineEdit* edit, std::function<void()> fn);

// Runs fn with the point (in the widget's coordinates) of every left-button
// double click on a static control such as a picture.
void OnDoubleClick(QWidget* widget, std::function<void(QPoint)> fn);

// An up-down control: two auto-repeating arrow buttons beside a buddy edit.
// Positions run between the two limits in either order (a reversed range counts down as the
// arrows go up). The handler may cancel a step by returning false.
class UpDown : public QWidget
{
public:
    // Vertical: up arrow above down arrow. Horizontal: the left arrow steps
    // down and the right arrow up, side by side.
    UpDown(QWidget* parent, QLineEdit* buddy, Qt::Orientation orientation = Qt::Vertical);
    Qt::Orientation Orientation() const { return orientation; }
    void SetRange(int lower, int upper);
    int Lower() const { return lower; }
    int Upper() const { return upper; }
    // Sets the position (clamped) and writes it into the buddy, without calling the handler.
    void SetPos(int position);
    int Pos() const; // the buddy's number, clamped
    // (position, delta) -> false cancels the change.
    void SetDeltaHandler(std::function<bool(int position, int delta)> handler);
    // Called with the new position after a user step changed it (the scroll
    // message that follows an allowed step).
    void SetChangedHandler(std::function<void(int position)> handler);
    // Acceleration: from the given whole second of holding an arrow on, each
    // step moves by the increment. Default {0, 1}, {2, 5}, {5, 20}.
    void SetAccel(std::vector<std::pair<int, int>> secondsAndIncrements);
    // One step as the user would make it: +1 up arrow, -1 down arrow.
    void Step(int direction);
    QLineEdit* Buddy() const { return buddy; }
    QToolButton* UpButton() const { return up; }
    QToolButton* DownButton() const { return down; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StepBy(int direction, int increment);
    void Press();
    int Increment() const;

    QLineEdit* buddy;
    Qt::Orientation orientation;
    QToolButton* up;
    QToolButton* down;
    int lower = 0;
    int upper = 100;
    int current = 0;
    std::function<bool(int, int)> deltaHandler;
    std::function<void(int)> changedHandler;
    std::vector<std::pair<int, int>> accel{{0, 1}, {2, 5}, {5, 20}};
    QElapsedTimer held; // since the arrow was pressed
};

// A slider that reports user actions only (setValue is silent).
// Keys, page clicks and the wheel end with TB_ENDTRACK; a drag reports
// TB_THUMBTRACK while it moves and TB_THUMBPOSITION, TB_ENDTRACK on release.
// A vertical trackbar has its minimum at the top, as on Windows; keys move as
// on Windows whatever the orientation (Left, Up, Page Up towards the minimum).
class Trackbar : public QSlider
{
public:
    Trackbar(Qt::Orientation orientation, QWidget* parent);
    ~Trackbar() override;
    // code (TB_*), position
    void SetScrollHandler(std::function<void(int code, int position)> handler);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void OnAction(int action);
    void Report(int code, int position);
    void EndTrack();
    std::function<void(int, int)> scrollHandler;
    bool pendingEnd = false;
};

// The wait cursor while it lives; nests.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace platform
