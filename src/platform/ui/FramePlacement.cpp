#include "platform/ui/FramePlacement.h"

#include "platform/WindowFit.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace platform {

std::optional<QMargins> FrameMargins(const QWidget& window)
{
    // The native window's margins, read again after each change of its
    // rectangle; the widget's copy follows only at its next move or resize.
    const QWindow* handle = window.windowHandle();
    if (!handle || !handle->isExposed())
        return std::nullopt;
    return handle->frameMargins();
}

QRect ClientInFrame(const QRect& frame, const QMargins& borders)
{
    const FitRect client = ClientForFrame({frame.left(), frame.top(), frame.width(), frame.height()},
                                          {borders.left(), borders.top(), borders.right(), borders.bottom()});
    return QRect(client.left, client.top, client.width, client.height);
}

FramePlacement::FramePlacement(QWidget& window) : window(window)
{
    window.installEventFilter(this);
}

void FramePlacement::Place(std::optional<QPoint> frameCorner, std::optional<QSize> frameSize)
{
    corner = frameCorner;
    size = frameSize;
    waiting = corner || size;
    if (!waiting || Settle())
        return;
    // Until the window is on the screen its borders are the ones it had when
    // it was last there, if it was: none for a window not made yet.
    const QWindow* handle = window.windowHandle();
    const QMargins borders = handle ? handle->frameMargins() : QMargins();
    if (size)
        window.resize(ClientInFrame(QRect(QPoint(), *size), borders).size());
    if (corner)
        window.move(*corner);
}

bool FramePlacement::Settle()
{
    constexpr Qt::WindowStates kNotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!waiting || held || !window.isVisible() || (window.windowState() & kNotNormal))
        return false;
    const std::optional<QMargins> margins = FrameMargins(window);
    if (!margins)
        return false;
    waiting = false;
    const QRect now = window.geometry();
    const QRect frame = now.marginsAdded(*margins);
    const QRect next = ClientInFrame(QRect(corner.value_or(frame.topLeft()), size.value_or(frame.size())), *margins);
    if (next != now)
        window.setGeometry(next);
    return true;
}

void FramePlacement::WatchNativeWindow()
{
    QWindow* handle = window.windowHandle();
    if (handle == watched)
        return;
    if (watched)
        watched->removeEventFilter(this);
    watched = handle;
    if (watched)
        watched->installEventFilter(this);
}

void FramePlacement::KeepStateOnNewNativeWindow()
{
    // A window on the screen made anew (its widgets want another kind of
    // native window) gets a native window of the normal state, shown on the
    // rectangle the maximised widget has: the window manager would not
    // maximise it, and could restore it only to that rectangle. The new
    // native window, not shown yet, is given the state the window has and its
    // normal rectangle, so the window manager shows it maximised and restores
    // it where it was.
    constexpr Qt::WindowStates kKept = Qt::WindowMaximized | Qt::WindowFullScreen;
    QWindow* handle = window.windowHandle();
    const Qt::WindowStates states = window.windowState() & kKept;
    if (!handle || handle->isVisible() || !window.isVisible() || !states || (handle->windowStates() & kKept))
        return;
    const QRect normal = window.normalGeometry();
    if (normal.isValid())
        handle->setGeometry(normal);
    handle->setWindowStates(states);
}

void FramePlacement::Check()
{
    Settle();
    if (!waiting && onShown)
        onShown();
}

bool FramePlacement::eventFilter(QObject* object, QEvent* event)
{
    if (object == &window) {
        switch (event->type()) {
        case QEvent::WinIdChange:
            KeepStateOnNewNativeWindow();
            WatchNativeWindow();
            Check();
            break;
        case QEvent::Show:
            WatchNativeWindow();
            Check();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Not on a change of state: the window system tells a restore
            // before the restored window's rectangle and borders.
            Check();
            break;
        default:
            break;
        }
    } else if (object == watched && event->type() == QEvent::Expose) {
        // The window is on the screen: the window manager has framed it.
        Check();
    } else if (object == watched && event->type() == QEvent::WindowStateChange && onStateReported) {
        onStateReported(watched->windowStates());
    }
    return false;
}

} // namespace platform
