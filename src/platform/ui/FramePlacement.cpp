#include "platform/ui/FramePlacement.h"

#include "platform/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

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

namespace {

using Reply = std::unique_ptr<void, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    Reply reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr),
                &std::free);
    return reply ? static_cast<xcb_intern_atom_reply_t*>(reply.get())->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property; none when it has none.
std::optional<std::vector<uint32_t>> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                               xcb_atom_t type)
{
    if (property == xcb_atom_t(XCB_ATOM_NONE))
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    Reply reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), &error),
                &std::free);
    std::free(error);
    const auto* got = static_cast<xcb_get_property_reply_t*>(reply.get());
    if (!got || got->format != 32)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(got));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(got) / 4);
}

} // namespace

std::optional<Qt::WindowStates> WindowManagerStates(const QWidget& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const QWindow* handle = window.windowHandle();
    if (!c || !handle || !handle->isExposed() || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    // Without a window manager the state is only what the program put there.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto manager = screen ? Cardinals(c, screen->root, check, XCB_ATOM_WINDOW) : std::nullopt;
    if (!manager || manager->empty())
        return std::nullopt;
    const auto states = Cardinals(c, xcb_window_t(handle->winId()), Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM)
                            .value_or(std::vector<uint32_t>());
    const auto has = [&](const char* name) {
        return std::find(states.begin(), states.end(), uint32_t(Atom(c, name))) != states.end();
    };
    Qt::WindowStates shown = Qt::WindowNoState;
    if (has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ"))
        shown |= Qt::WindowMaximized;
    if (has("_NET_WM_STATE_FULLSCREEN"))
        shown |= Qt::WindowFullScreen;
    return shown;
}

void TakeWindowManagerState(QWidget& window)
{
    constexpr Qt::WindowStates kTaken = Qt::WindowMaximized | Qt::WindowFullScreen;
    const std::optional<Qt::WindowStates> shown = WindowManagerStates(window);
    if (!shown || (window.windowState() & kTaken) == *shown)
        return;
    // Asking the window manager for the state it shows already changes nothing on the screen.
    window.setWindowState((window.windowState() & ~kTaken) | *shown);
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
    const QRect next =
        ClientInFrame(QRect(corner.value_or(frame.topLeft()), size.value_or(frame.size())), *margins);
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
    // native window) gets a native window of the normal state, of the
    // window's size but with no position of its own unless the program once
    // moved the window: the window manager places it where it likes (a window
    // the user moved jumps away), would not maximise it, and could restore a
    // maximised one only to the maximised rectangle. The new native window,
    // not shown yet, is given the state the window has and the rectangle it
    // stands on or, maximised, the one it is restored to.
    constexpr Qt::WindowStates kKept = Qt::WindowMaximized | Qt::WindowFullScreen;
    QWindow* handle = window.windowHandle();
    if (!handle || handle->isVisible() || !window.isVisible() || (handle->windowStates() & kKept))
        return;
    const Qt::WindowStates states = window.windowState() & kKept;
    const QRect normal = states ? window.normalGeometry() : window.geometry();
    if (normal.isValid())
        handle->setGeometry(normal);
    if (states)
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
