// The window manager's frame around a window, as the window manager itself
// states it (the _NET_FRAME_EXTENTS property it puts on the window), and
// the waits for it: each bounded, so that a display without a window
// manager only makes the test fail, never hang. Whether the window manager
// is there at all is checked apart, so that a missing or ended one is told
// as such, with its output, rather than as windows without frames.

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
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

// The close button of a window's title bar: the window manager asks the
// window to close with WM_DELETE_WINDOW.
inline void CloseFromTitleBar(QWidget& window)
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = XAtom(c, "WM_PROTOCOLS");
    message.data.data32[0] = XAtom(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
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
    // A window that is gone answers with an error, taken here rather than
    // left to the event queue.
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, type, 0, count), &error), &std::free);
    std::free(error);
    if (!reply || reply->format != 32 || reply->value_len == 0)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + reply->value_len);
}

// The window manager's name as the run gives it.
inline std::string WindowManagerName()
{
    const char* name = std::getenv("ORMEL_TEST_WINDOW_MANAGER");
    return name && *name ? name : "the window manager";
}

// Whether the window manager's process, when the run names it, has ended (it
// is then gone, or a zombie: the state that follows the command's name).
inline bool WindowManagerEnded()
{
    const char* pid = std::getenv("ORMEL_TEST_WINDOW_MANAGER_PID");
    if (!pid || !*pid)
        return false;
    std::ifstream stat(std::string("/proc/") + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(") ");
    const char state = close == std::string::npos || close + 2 >= line.size() ? 'X' : line[close + 2];
    return state == 'Z' || state == 'X';
}

// Why the display has no working window manager, followed by the window
// manager's output when the run names its file (tests/xvfb/with-openbox.sh);
// empty when it has one. A working window manager runs, has named its check
// window on the root window (_NET_SUPPORTING_WM_CHECK), and that window
// exists and names itself.
inline std::string WindowManagerProblem()
{
    const std::string name = WindowManagerName();
    std::string problem;
    if (WindowManagerEnded()) {
        problem =
            name + " (process " + std::getenv("ORMEL_TEST_WINDOW_MANAGER_PID") + ") is no longer running";
    } else {
        xcb_connection_t* c = XConnection();
        const xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
        const auto check =
            screen ? XCardinals(screen->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1) : std::nullopt;
        if (!check) {
            problem = "no window manager has taken the display (the root window names no "
                      "_NET_SUPPORTING_WM_CHECK window)";
        } else {
            const auto self = XCardinals(check->front(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1);
            if (!self || self->front() != check->front())
                problem = "the window manager's check window is gone";
        }
    }
    if (problem.empty())
        return problem;
    if (const char* log = std::getenv("ORMEL_TEST_WINDOW_MANAGER_LOG"); log && *log) {
        std::ifstream in(log);
        std::deque<std::string> last;
        for (std::string line; std::getline(in, line);) {
            last.push_back(line);
            if (last.size() > 40)
                last.pop_front();
        }
        problem += "\n" + name + "'s output (" + log + "):";
        if (last.empty())
            problem += "\n    (nothing)";
        for (const std::string& line : last)
            problem += "\n    | " + line;
    }
    return problem;
}

// Whether a window manager has taken the screen and still runs.
inline bool WindowManagerRunning()
{
    return WindowManagerProblem().empty();
}

// Waits until the display has a working window manager, ms at most; empty
// then, else why it has none (WindowManagerProblem).
inline std::string WaitForWindowManager(int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    std::string problem = WindowManagerProblem();
    while (!problem.empty() && clock.elapsed() < ms && !WindowManagerEnded()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        problem = WindowManagerProblem();
    }
    return problem;
}

// The window manager checked around a test: Before(), in SetUp, waits for it;
// After(), in TearDown, tells when it went away during the test. Each is a
// failure of its own that says why, with the window manager's output.
class WindowManagerCheck
{
public:
    ::testing::AssertionResult Before()
    {
        const std::string problem = WaitForWindowManager();
        there = problem.empty();
        if (there)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "window manager check: FAILED before the test: " << problem;
    }
    ::testing::AssertionResult After() const
    {
        const std::string problem = there ? WindowManagerProblem() : std::string();
        if (problem.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "window manager check: FAILED during the test: " << problem;
    }

private:
    bool there = false;
};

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

// A request about a window to the window manager, sent to the root window as
// a pager or the user's own action sends it.
inline void AskWindowManager(const QWidget& window, const char* request, const std::array<uint32_t, 5>& data)
{
    xcb_connection_t* c = XConnection();
    if (!c || !window.windowHandle())
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = XAtom(c, request);
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Asks the window manager to restore a maximised window, as its title bar's
// button does (the program itself is not asked).
inline void AskWindowManagerToRestore(const QWidget& window)
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return;
    constexpr uint32_t kRemove = 0, kFromUser = 2;
    AskWindowManager(window, "_NET_WM_STATE",
                     {kRemove, XAtom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                      XAtom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), kFromUser, 0});
}

// Asks the window manager to move and size a window as a user's drag does:
// the frame's corner to corner, the window's own area to size. The program
// itself moves nothing.
inline void AskWindowManagerToMove(const QWidget& window, QPoint corner, QSize size)
{
    constexpr uint32_t kNorthWest = 1, kAllFour = 0xF << 8, kFromUser = 2 << 12;
    AskWindowManager(window, "_NET_MOVERESIZE_WINDOW",
                     {kNorthWest | kAllFour | kFromUser, uint32_t(corner.x()), uint32_t(corner.y()),
                      uint32_t(size.width()), uint32_t(size.height())});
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

// The window's own rectangle as the X server holds it, on the root window:
// what the window manager has made of the program's moves and resizes so far.
inline std::optional<QRect> ServerGeometry(const QWidget& window)
{
    xcb_connection_t* c = XConnection();
    if (!c || !window.windowHandle() || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    const auto id = xcb_window_t(window.winId());
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), &error), &std::free);
    std::free(error);
    error = nullptr;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> corner(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, screen->root, 0, 0), &error),
        &std::free);
    std::free(error);
    if (!size || !corner)
        return std::nullopt;
    return QRect(corner->dst_x, corner->dst_y, size->width, size->height);
}

// Waits, ms at most, until the window manager has handled everything the
// program asked of it so far and what it answered has reached the program:
// it is asked for the borders it would give a window not shown
// (_NET_REQUEST_FRAME_EXTENTS), and handles requests in the order they come.
// Without a window manager, a round trip to the X server. Whether it answered.
inline bool WindowManagerRoundTrip(int ms = 10000)
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    bool answered = true;
    if (WindowManagerWanted()) {
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = probe;
        message.type = XAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
        QElapsedTimer clock;
        clock.start();
        while (!XCardinals(probe, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4) && clock.elapsed() < ms &&
               !WindowManagerEnded())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        answered = XCardinals(probe, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4).has_value();
        xcb_destroy_window(c, probe);
    }
    // Replies come after the events sent before them: what the window
    // manager told the program is read, and handed to the program's windows.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return answered;
}

// The window with the frame the window manager put around it, once it is
// shown and framed (seconds at most: on a busy machine the window manager can
// be slow to answer); without a window manager the window itself. None when a
// window manager runs and gave it no frame in time.
inline std::optional<QRect> FramedWindow(QWidget& window, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    auto framed = [&] {
        return window.windowHandle() && window.windowHandle()->isExposed() &&
               (!WindowManagerWanted() || FrameExtents(window).has_value());
    };
    // A window manager that has ended frames nothing: no use waiting.
    while (!framed() && clock.elapsed() < ms && !(WindowManagerWanted() && WindowManagerEnded()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The moves and resizes the framing brings.
    WindowManagerRoundTrip(int(std::max<qint64>(1, ms - clock.elapsed())));
    const std::optional<QMargins> extents = FrameExtents(window);
    if (WindowManagerWanted() && !extents)
        return std::nullopt;
    return window.geometry().marginsAdded(extents.value_or(QMargins()));
}

// The window with the frame the window manager put around it, once it is
// framed and settled there: the program's rectangle is the one the X server
// holds, and stays so across a round trip through the window manager (no
// move or resize of the program's or the window manager's own is on its way),
// and wanted, when given, holds for it. ms at most (a busy machine is slow to
// answer); after that the rectangle it has then, none when a window manager
// runs and has given it no frame.
inline std::optional<QRect> SettledFrame(QWidget& window, int ms = 15000,
                                         const std::function<bool(const QRect&)>& wanted = {})
{
    QElapsedTimer clock;
    clock.start();
    const auto framedNow = [&]() -> std::optional<QRect> {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return std::nullopt;
        const std::optional<QMargins> extents = FrameExtents(window);
        if (WindowManagerWanted() && !extents)
            return std::nullopt;
        return window.geometry().marginsAdded(extents.value_or(QMargins()));
    };
    while (clock.elapsed() < ms && !(WindowManagerWanted() && WindowManagerEnded())) {
        const std::optional<QRect> before = framedNow();
        if (before && WindowManagerRoundTrip(int(std::max<qint64>(1, ms - clock.elapsed())))) {
            const std::optional<QRect> after = framedNow();
            if (after == before && ServerGeometry(window) == window.geometry() && (!wanted || wanted(*after)))
                return after;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return framedNow();
}

} // namespace xvfbtest
