#pragma once

// A top-level window placed by its frame: the rectangle the settings store for
// a window is its frame, borders and title bar included (the design's window
// rectangle), and a window that nobody moves comes back on the same rectangle
// at every start.
//
// The window manager's borders are known only once it has put the window on
// the screen. Until then the window goes to the frame's corner (a window not
// made yet takes its position as its frame's) with the frame's size less the
// borders it had when it was last on the screen (none for a window not made
// yet); the rectangle is kept, and the window is given it exactly as soon as
// it is on the screen in its normal state. A window made anew on the screen
// keeps its rectangle, and its maximised or full-screen state with the
// rectangle it is restored to.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QWidget;
class QWindow;

namespace platform {

// The borders the window manager has put around a window on the screen (none
// on a window manager that draws none); no value while the window is not on
// the screen, when they are not known yet.
std::optional<QMargins> FrameMargins(const QWidget& window);

// The window's own area inside the frame rectangle wanted, with the borders
// around it (ClientForFrame).
QRect ClientInFrame(const QRect& frame, const QMargins& borders);

// The maximised and full-screen state the window manager shows the window in,
// as it has put it on the window; none where that cannot be read (no X11, no
// window manager, the window not on the screen).
std::optional<Qt::WindowStates> WindowManagerStates(const QWidget& window);

// The window takes the maximised and full-screen state the window manager
// shows it in, where that can be read. The window system tells a change of
// state only when it differs from the last one it told: a window the program
// asked to maximise, which the user restored before the program read the
// answer, is never told it was restored.
void TakeWindowManagerState(QWidget& window);

// Kept by the window it places, as a member.
class FramePlacement final : public QObject
{
public:
    explicit FramePlacement(QWidget& window);

    // The frame's corner (none: where the window system puts the window) and
    // size (none: the window keeps its own).
    void Place(std::optional<QPoint> corner, std::optional<QSize> size);
    // Gives a waiting window its frame once it is on the screen in its normal
    // state; true when it did.
    bool Settle();
    bool Waiting() const { return waiting; }
    void Forget() { waiting = false; }
    // While held, a waiting window goes on waiting: the window manager is
    // busy with a request of the program's own (the start-up maximise), which
    // a move or resize would undo.
    void Hold(bool hold) { held = hold; }
    // Told after each event that may have put the window on the screen, or
    // framed it anew, once a waiting window has had its frame.
    std::function<void()> onShown;
    // Told the state the window system reports for the window, also when it
    // only confirms the program's own request (the window itself then hears
    // nothing), before the window takes it.
    std::function<void(Qt::WindowStates)> onStateReported;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchNativeWindow();
    // A window made anew on the screen keeps its state and its place.
    void KeepStateOnNewNativeWindow();
    void Check();

    QWidget& window;
    QPointer<QWindow> watched;
    std::optional<QPoint> corner;
    std::optional<QSize> size;
    bool waiting = false;
    bool held = false;
};

} // namespace platform
