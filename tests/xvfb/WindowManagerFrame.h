// The window manager's frame around a window, as the window manager itself
// states it (the _NET_FRAME_EXTENTS property it puts on the window), and
// the waits for it: each bounded, so that a display without a window
// manager only makes the test fail, never hang.

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace xvfbtest {

// The run asks for a window manager by naming it (tests/xvfb/with-openbox.sh).
inline bool WindowManagerWanted()
{
    const char* name = std::getenv("ORMEL_TEST_WINDOW_MANAGER");
    return name && *name;
}

inline xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t XAtom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property, at most count of them.
inline std::optional<std::vector<uint32_t>> XCardinals(xcb_window_t window, const char* property,
                                                       xcb_atom_t type, uint32_t count)
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return std::nullopt;
    const xcb_atom_t atom = XAtom(c, property);
    if (atom == xcb_atom_t(XCB_ATOM_NONE))
        return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, type, 0, count), nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->value_len == 0)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + reply->value_len);
}

// Whether a window manager has taken the screen (it names its check window on the root).
inline bool WindowManagerRunning()
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen && XCardinals(screen->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1).has_value();
}

inline bool WaitForWindowManager(int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!WindowManagerRunning() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return WindowManagerRunning();
}

// The window that a window is transient for (its WM_TRANSIENT_FOR), as the X
// server holds it; none when the window has no such property.
inline std::optional<uint32_t> TransientFor(const QWidget& window)
{
    if (!window.windowHandle() || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto values = XCardinals(xcb_window_t(window.winId()), "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, 1);
    if (!values)
        return std::nullopt;
    return values->front();
}

// Whether the window manager stacks upper above lower (its stacking list of
// managed windows, bottom first); none when either is not in the list.
inline std::optional<bool> StackedAbove(const QWidget& upper, const QWidget& lower)
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    const auto stack = XCardinals(screen->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 4096);
    if (!stack)
        return std::nullopt;
    const auto at = [&](const QWidget& window) {
        return std::find(stack->begin(), stack->end(), uint32_t(window.winId())) - stack->begin();
    };
    const auto upperAt = at(upper), lowerAt = at(lower);
    const auto size = std::ptrdiff_t(stack->size());
    if (upperAt == size || lowerAt == size)
        return std::nullopt;
    return upperAt > lowerAt;
}

// Whether the window manager has the window maximised both ways, as the state
// it puts on the window says.
inline bool MaximisedByWindowManager(const QWidget& window)
{
    xcb_connection_t* c = XConnection();
    if (!c || !window.windowHandle() || !window.testAttribute(Qt::WA_WState_Created))
        return false;
    const auto states = XCardinals(xcb_window_t(window.winId()), "_NET_WM_STATE", XCB_ATOM_ATOM, 32);
    if (!states)
        return false;
    const auto has = [&](const char* name) {
        return std::find(states->begin(), states->end(), uint32_t(XAtom(c, name))) != states->end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// Asks the window manager to restore a maximised window, as its title bar's
// button does (the program itself is not asked).
inline void AskWindowManagerToRestore(const QWidget& window)
{
    xcb_connection_t* c = XConnection();
    if (!c || !window.windowHandle())
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = XAtom(c, "_NET_WM_STATE");
    message.data.data32[0] = 0; // remove
    message.data.data32[1] = XAtom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    message.data.data32[2] = XAtom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    message.data.data32[3] = 2; // the user's own action
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Left, right, top and bottom as the window manager set them on the window.
inline std::optional<QMargins> FrameExtents(const QWidget& window)
{
    if (!window.windowHandle() || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto values = XCardinals(xcb_window_t(window.winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
    if (!values || values->size() != 4)
        return std::nullopt;
    return QMargins(int((*values)[0]), int((*values)[2]), int((*values)[1]), int((*values)[3]));
}

// The window with the frame the window manager put around it, once it is
// shown and framed (a few seconds at most); without a window manager the
// window itself. None when a window manager runs and gave it no frame in time.
inline std::optional<QRect> FramedWindow(QWidget& window, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    auto framed = [&] {
        return window.windowHandle() && window.windowHandle()->isExposed() &&
               (!WindowManagerWanted() || FrameExtents(window).has_value());
    };
    while (!framed() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The moves and resizes the framing brings.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::optional<QMargins> extents = FrameExtents(window);
    if (WindowManagerWanted() && !extents)
        return std::nullopt;
    return window.geometry().marginsAdded(extents.value_or(QMargins()));
}

} // namespace xvfbtest
