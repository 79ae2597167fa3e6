// The window rectangles the program stores, on a 1366 x 768 screen with the
// openbox window manager framing the windows (its own test run): what is
// stored is what comes back, so a window nobody moves keeps its place and
// size at every start, and a window that started maximised is restored inside
// the work area, in both renderers; the switch to the OpenGL renderer, which
// makes the main window anew, keeps its state and its rectangle. A start with
// a track named on the command line shares the dock between View Controls
// and the edit bar as a start without one.

#include "app/BarRules.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "app/ToolWindows.h"
#include "art/ui/TexturesDlg.h"
#include "platform/Prompts.h"
#include "support/FrameScripts.h"
#include "support/MenuWindows.h"
#include "support/ProgramInFolder.h"
#include "support/ScriptedPrompts.h"
#include "xvfb/ShownProgram.h"
#include "xvfb/WindowManagerFrame.h"

#include <QAbstractNativeEventFilter>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int kOptionsCommand = 32818;
constexpr int kUseOpenGLBox = 1307;

// Waits until done holds, ten seconds at most: the window manager's answers
// come slowly on a loaded machine.
bool SettleUntil(const std::function<bool()>& done)
{
    return xvfbtest::SettleUntil(done, 10000);
}

// The window with the window manager's frame, once it is framed and the
// moves and resizes that brings have happened.
std::optional<QRect> Framed(QWidget& window)
{
    return xvfbtest::SettledFrame(window, 10000);
}

class Screen1366Placement : public ::testing::Test, public ProgramInFolder
{
protected:
    void SetUp() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || screen->size() != QSize(1366, 768))
            GTEST_SKIP() << "needs a 1366 x 768 screen (its own test run)";
        if (!xvfbtest::WindowManagerWanted())
            GTEST_SKIP() << "needs a window manager framing the windows";
        ASSERT_TRUE(windowManager.Before());
        ViewOnlyMode() = false;
        previousBackend = platform::InstallPromptBackend(nullptr);
        ASSERT_TRUE(StartInNewFolder(TestFolderStem("ormel-placement-"), true));
    }
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        platform::InstallPromptBackend(previousBackend);
        if (app && app->Frame())
            app->Frame()->hide();
        app.reset();
        std::filesystem::remove_all(folder);
        EXPECT_TRUE(windowManager.After());
    }
    COrmelFrame& Frame() { return *app->Frame(); }
    // A start from the settings as given, not from those of the session before.
    void StartWith(const std::function<void(ProgramSettings&)>& change)
    {
        Frame().hide();
        change(Settings());
        Settings().Save(store);
        ASSERT_TRUE(Restart(true));
    }
    // The framed rectangle of a window the start maximised, once the user
    // restored it with the window manager's button; none when the start did
    // not maximise it or the restore did not come.
    std::optional<QRect> RestoredAfterTheStartMaximised()
    {
        const QRect available = Frame().screen()->availableGeometry();
        // Maximised, and the program has the maximised window's size: it has
        // heard the window manager's answer (a restore asked for before that
        // could overtake it).
        const bool maximised = SettleUntil([&] {
            return xvfbtest::MaximisedByWindowManager(Frame()) && Frame().width() == available.width();
        });
        EXPECT_TRUE(maximised) << "the start did not maximise the window";
        if (!maximised)
            return std::nullopt;
        // Whatever else the window manager had to say has reached the program.
        EXPECT_TRUE(xvfbtest::WindowManagerRoundTrip()) << "the window manager did not answer";
        xvfbtest::AskWindowManagerToRestore(Frame());
        const bool restored = SettleUntil(
            [&] { return !xvfbtest::MaximisedByWindowManager(Frame()) && !Frame().isMaximized(); });
        EXPECT_TRUE(restored) << "the window was not restored";
        if (!restored)
            return std::nullopt;
        return Framed(Frame());
    }
    // Started maximised, with a plain rectangle stored, and restored by the
    // user before the program read the window manager's answer to the
    // start-up maximise: the restored window's frame; none when that order
    // could not be made.
    std::optional<QRect> RestoredBeforeTheMaximiseWasHeardOf(int displaySize);
    // Options > Use OpenGL: whether the view then draws into its OpenGL
    // surface, on the new native window the switch makes, framed.
    bool SwitchToOpenGL()
    {
        const WId software = Frame().winId();
        platform::ScriptedPrompts prompts;
        framescripts::ExpectOptionsCheckBox(prompts, 0, kUseOpenGLBox, true);
        if (!Frame().Router().Execute(kOptionsCommand))
            return false;
        return SettleUntil([&] {
            const QWidget* surface = Frame().View()->GLSurface();
            return surface && surface->isVisible() && Frame().winId() != software &&
                   xvfbtest::FramedWindow(Frame(), 0).has_value();
        });
    }
    // Closed as the user closes it (which stores the settings) and started again.
    void CloseAndStartAgain()
    {
        ASSERT_TRUE(Frame().OnClose());
        Frame().hide();
        ASSERT_TRUE(Restart(true));
    }

    platform::PromptBackend* previousBackend = nullptr;
    xvfbtest::WindowManagerCheck windowManager;
};

} // namespace

TEST_F(Screen1366Placement, AWindowStartedMaximisedIsRestoredInsideTheWorkAreaAndComesBackThere)
{
    for (int useOpenGL : {0, 1}) {
        SCOPED_TRACE(useOpenGL ? "started with OpenGL" : "started with the software renderer");
        // No window rectangle stored yet, as after a first session that ended maximised.
        StartWith([&](ProgramSettings& s) {
            s.useOpenGL = useOpenGL;
            s.displaySize = 4;
            s.maximized = 1;
            s.windowPos = SettingsRect{};
        });
        const QRect available = Frame().screen()->availableGeometry();
        std::optional<QRect> restored = RestoredAfterTheStartMaximised();
        ASSERT_TRUE(restored.has_value());
        EXPECT_TRUE(available.contains(*restored))
            << "restored: " << menuwindows::Text(*restored) << " leaves " << menuwindows::Text(available);

        // The other renderer makes the window anew: it stays inside.
        platform::ScriptedPrompts prompts;
        framescripts::ExpectOptionsCheckBox(prompts, 0, kUseOpenGLBox, useOpenGL == 0);
        ASSERT_TRUE(Frame().Router().Execute(kOptionsCommand));
        restored = Framed(Frame());
        ASSERT_TRUE(restored.has_value());
        EXPECT_TRUE(available.contains(*restored))
            << "after the renderer switch: " << menuwindows::Text(*restored) << " leaves "
            << menuwindows::Text(available);

        // Each start gives back the rectangle the last one stored.
        for (int start = 1; start <= 3; ++start) {
            CloseAndStartAgain();
            const std::optional<QRect> shown = Framed(Frame());
            ASSERT_TRUE(shown.has_value()) << "start " << start;
            EXPECT_FALSE(Frame().isMaximized()) << "start " << start;
            EXPECT_EQ(menuwindows::Text(*shown), menuwindows::Text(*restored)) << "start " << start;
        }
    }
}

TEST_F(Screen1366Placement, TheTexturesAndModelsWindowsComeBackWhereTheyWereAtEveryStart)
{
    // Frames a session stored: the Textures window's with its hidden folder pane.
    const QRect modelsStored(100, 120, 540, 400);
    const QRect texturesStored(700, 200, 620, 430);
    StartWith([&](ProgramSettings& s) {
        s.maximized = 0;
        s.modelsRect = {modelsStored.left(), modelsStored.top(), modelsStored.right() + 1,
                        modelsStored.bottom() + 1};
        s.texturesRect = {texturesStored.left(), texturesStored.top(), texturesStored.right() + 1,
                          texturesStored.bottom() + 1};
        s.texturePaneWidth = 0; // the least pane width
        s.modelsListWidth = 70; // chosen with the splitter
    });

    std::array<std::optional<QRect>, 2> first;
    for (int start = 0; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ModelsWindow* models = ToolWindows().models;
        COrmelTexturesDlg* textures = Frame().TexturesWindow();
        ASSERT_NE(models, nullptr);
        ASSERT_NE(textures, nullptr);
        Frame().Router().Execute(ID_VIEW_TEXTURES);
        Frame().Router().Execute(kViewModelsCommand);
        const std::array<QWidget*, 2> windows{textures, models->Widget()};
        for (std::size_t w = 0; w < windows.size(); ++w) {
            const std::optional<QRect> shown = Framed(*windows[w]);
            ASSERT_TRUE(shown.has_value()) << windows[w]->windowTitle().toStdString() << " was not framed";
            if (start == 0)
                first[w] = shown;
            else
                EXPECT_EQ(menuwindows::Text(*shown), menuwindows::Text(*first[w]))
                    << windows[w]->windowTitle().toStdString();
        }
        // The Models list as wide as it was left, on a window wider than its first size.
        if (const auto* list = models->Widget()->findChild<QWidget*>("1045"))
            EXPECT_EQ(list->width(), 70);
        else
            ADD_FAILURE() << "no model list";
        if (start == 0) {
            // The stored frames themselves: the Textures window's without its pane.
            EXPECT_EQ(menuwindows::Text(*first[1]), menuwindows::Text(modelsStored));
            EXPECT_EQ(menuwindows::Text(*first[0]),
                      menuwindows::Text(texturesStored.adjusted(0, 0, -textures->PaneWidth(), 0)));
        }
        CloseAndStartAgain();
        EXPECT_EQ(Settings().modelsListWidth, 70);
    }
}

TEST_F(Screen1366Placement, TheRendererSwitchKeepsAMaximisedWindowMaximisedAndAPlainOneWhereItWas)
{
    // Use OpenGL switched on makes the main window's native window anew (the
    // view's OpenGL surface needs another kind of window): the window comes
    // back in the state and on the rectangle it had, and the next start too.
    const QRect plain(90, 60, 1000, 620);
    for (int maximised : {1, 0}) {
        SCOPED_TRACE(maximised ? "a maximised window" : "a plain window");
        StartWith([&](ProgramSettings& s) {
            s.useOpenGL = 0;
            s.displaySize = 4;
            s.maximized = maximised;
            s.windowPos = {plain.left(), plain.top(), plain.right() + 1, plain.bottom() + 1};
        });
        const QRect available = Frame().screen()->availableGeometry();
        if (maximised) {
            ASSERT_TRUE(SettleUntil([&] {
                return xvfbtest::MaximisedByWindowManager(Frame()) && Frame().width() == available.width();
            })) << "the start did not maximise the window";
        }
        std::optional<QRect> before = Framed(Frame());
        ASSERT_TRUE(before.has_value());
        const WId software = Frame().winId();

        platform::ScriptedPrompts prompts;
        framescripts::ExpectOptionsCheckBox(prompts, 0, kUseOpenGLBox, true);
        ASSERT_TRUE(Frame().Router().Execute(kOptionsCommand));
        ASSERT_EQ(Settings().useOpenGL, 1);
        // The switch is done once the view draws into its OpenGL surface.
        ASSERT_TRUE(SettleUntil([&] {
            const QWidget* surface = Frame().View()->GLSurface();
            return surface && surface->isVisible() && Frame().winId() != software;
        })) << "the view did not take its OpenGL surface";
        if (maximised) {
            EXPECT_TRUE(SettleUntil([&] {
                return xvfbtest::MaximisedByWindowManager(Frame()) && Frame().isMaximized() &&
                       Frame().width() == available.width();
            })) << "the window lost its maximised state";
        } else {
            // A maximise the program asked for has been handled by now.
            EXPECT_TRUE(xvfbtest::WindowManagerRoundTrip()) << "the window manager did not answer";
            EXPECT_FALSE(xvfbtest::MaximisedByWindowManager(Frame()));
        }
        const std::optional<QRect> after = Framed(Frame());
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(menuwindows::Text(*after), menuwindows::Text(*before)) << "the switch moved the window";
        if (maximised) {
            // Restored, the window goes back where it was before it was maximised.
            xvfbtest::AskWindowManagerToRestore(Frame());
            ASSERT_TRUE(SettleUntil(
                [&] { return !xvfbtest::MaximisedByWindowManager(Frame()) && !Frame().isMaximized(); }));
            EXPECT_EQ(menuwindows::Text(Framed(Frame()).value_or(QRect())), menuwindows::Text(plain));
            Frame().showMaximized();
            ASSERT_TRUE(SettleUntil([&] { return xvfbtest::MaximisedByWindowManager(Frame()); }));
        }

        // The next start comes back as the window was left.
        CloseAndStartAgain();
        EXPECT_EQ(Settings().maximized, maximised);
        if (maximised) {
            EXPECT_TRUE(SettleUntil([&] { return xvfbtest::MaximisedByWindowManager(Frame()); }))
                << "the next start did not come back maximised";
        } else {
            EXPECT_EQ(menuwindows::Text(Framed(Frame()).value_or(QRect())), menuwindows::Text(plain));
        }
    }
}

TEST_F(Screen1366Placement, AWindowStartedWithATrackComesBackWhereItWasAtEveryStart)
{
    // A project named on the command line is opened before the window shows,
    // with its progress dialog: the window still comes back on the frame it
    // stored, not higher up by its title bar at each start.
    std::filesystem::copy_file(std::filesystem::path(ORMEL_TEST_DATA) / "project-v2.oml",
                               folder / "track.oml", std::filesystem::copy_options::overwrite_existing);
    arguments = {(folder / "track.oml").string()};
    const QRect stored(120, 92, 1000, 620);
    StartWith([&](ProgramSettings& s) {
        s.useOpenGL = 0;
        s.maximized = 0;
        s.windowPos = {stored.left(), stored.top(), stored.right() + 1, stored.bottom() + 1};
    });
    for (int start = 0; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_EQ(app->Document()->title, "track.oml") << "the track was not opened";
        const std::optional<QRect> shown = Framed(Frame());
        ASSERT_TRUE(shown.has_value());
        EXPECT_FALSE(Frame().isMaximized());
        EXPECT_EQ(menuwindows::Text(*shown), menuwindows::Text(stored));
        CloseAndStartAgain();
    }

    // Left maximised with no rectangle stored, in either renderer: the open
    // runs before the window shows, and the window it is restored to is still
    // the one a start without a track gets, inside the work area.
    for (int useOpenGL : {1, 0}) {
        SCOPED_TRACE(useOpenGL ? "maximised with OpenGL" : "maximised with the software renderer");
        StartWith([&](ProgramSettings& s) {
            s.useOpenGL = useOpenGL;
            s.displaySize = 4;
            s.maximized = 1;
            s.windowPos = SettingsRect{};
        });
        ASSERT_EQ(app->Document()->title, "track.oml") << "the track was not opened";
        const QRect available = Frame().screen()->availableGeometry();
        const std::optional<QRect> restored = RestoredAfterTheStartMaximised();
        ASSERT_TRUE(restored.has_value());
        EXPECT_TRUE(available.contains(*restored))
            << "restored: " << menuwindows::Text(*restored) << " leaves " << menuwindows::Text(available);
    }
    arguments.clear();
}

namespace {

// The heights of View Controls and of the edit bar below it, in one edit mode.
struct DockHeights
{
    int mode = -1;
    int controls = -1;
    int bar = -1;
    bool operator==(const DockHeights&) const = default;
};

std::string Text(const DockHeights& h)
{
    return "mode " + std::to_string(h.mode) + ": View Controls " + std::to_string(h.controls) +
           ", edit bar " + std::to_string(h.bar);
}

DockHeights DockHeightsNow(COrmelFrame& frame)
{
    const QDockWidget* viewControls = frame.DialogBar(kViewControlsBar);
    const QDockWidget* bar = frame.DialogBar(EditModeBar(frame.EditMode()));
    return {frame.EditMode(), viewControls ? viewControls->height() : -1,
            bar && bar->isVisible() ? bar->height() : -1};
}

// Lays out what waits to be laid out, and what that sets off in turn.
void SettleLayouts()
{
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

TEST_F(Screen1366Placement, AStartWithATrackSharesTheDockAsAStartWithout)
{
    // A project named on the command line is opened before the window
    // shows, while the start-up's deferred work may already run: the dock is
    // still shared between View Controls and the edit bar as in a start
    // without a track, at the first start's size and maximised, in either
    // renderer, also after the edit mode changed.
    std::filesystem::copy_file(std::filesystem::path(ORMEL_TEST_DATA) / "project-v2.oml", folder / "walk.oml",
                               std::filesystem::copy_options::overwrite_existing);
    struct Row
    {
        const char* what;
        int useOpenGL;
        int maximised;
    };
    for (const Row& row : {Row{"software, first start", 0, 0}, Row{"OpenGL, first start", 1, 0},
                           Row{"software, maximised", 0, 1}, Row{"OpenGL, maximised", 1, 1}}) {
        SCOPED_TRACE(row.what);
        std::optional<std::array<DockHeights, 3>> without;
        for (bool withTrack : {false, true}) {
            SCOPED_TRACE(withTrack ? "started with walk.oml" : "started without a track");
            arguments.clear();
            if (withTrack)
                arguments = {(folder / "walk.oml").string()};
            // Fresh settings but for the renderer and the state.
            StartWith([&](ProgramSettings& s) {
                s = ProgramSettings(folder.string(), (folder / "ormel").string());
                s.useOpenGL = row.useOpenGL;
                s.displaySize = row.maximised ? 4 : 0;
                s.maximized = row.maximised;
            });
            if (withTrack) {
                ASSERT_EQ(app->Document()->title, "walk.oml") << "the track was not opened";
            }
            const QRect available = Frame().screen()->availableGeometry();
            ASSERT_TRUE(Framed(Frame()).has_value());
            if (row.maximised) {
                ASSERT_TRUE(SettleUntil([&] {
                    return xvfbtest::MaximisedByWindowManager(Frame()) &&
                           Frame().width() == available.width();
                })) << "the start did not maximise the window";
            }
            ASSERT_TRUE(Framed(Frame()).has_value());
            std::array<DockHeights, 3> heights;
            const std::array<int, 3> modes{0, 1, 0};
            for (std::size_t step = 0; step < modes.size(); ++step) {
                if (step > 0)
                    Frame().Router().Execute(kEditModeCommands[std::size_t(modes[step])].command);
                SettleLayouts();
                ASSERT_EQ(Frame().EditMode(), modes[step]);
                if (without) {
                    // The dock as the start without a track had it, or it gets there.
                    SettleUntil([&] {
                        SettleLayouts();
                        return DockHeightsNow(Frame()) == (*without)[step];
                    });
                    EXPECT_EQ(Text(DockHeightsNow(Frame())), Text((*without)[step])) << "step " << step;
                }
                heights[step] = DockHeightsNow(Frame());
            }
            if (!without)
                without = heights;
        }
    }
    arguments.clear();
}

namespace {

// The user restores a window between the window manager's maximising it and
// the program reading that news: at the first change of the window's state
// that reaches the program after the maximise, the restore is asked and
// waited for, so the program reads a state that is already the restored one.
class RestoreBeforeTheMaximiseIsRead final : public QAbstractNativeEventFilter
{
public:
    explicit RestoreBeforeTheMaximiseIsRead(const QWidget& window) : window(window)
    {
        qApp->installNativeEventFilter(this);
    }
    ~RestoreBeforeTheMaximiseIsRead() override { qApp->removeNativeEventFilter(this); }
    bool done = false;
    bool plainRead = false;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (done || type != "xcb_generic_event_t" || !window.windowHandle())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* c = xvfbtest::XConnection();
        if (property->window != xcb_window_t(window.winId()) ||
            property->atom != xvfbtest::XAtom(c, "_NET_WM_STATE"))
            return false;
        // The program reads the window's first state, a plain one, before it
        // asks for the maximise.
        if (!xvfbtest::MaximisedByWindowManager(window)) {
            plainRead = true;
            return false;
        }
        if (!plainRead)
            return false;
        done = true;
        xvfbtest::AskWindowManagerToRestore(window);
        QElapsedTimer clock;
        clock.start();
        while (xvfbtest::MaximisedByWindowManager(window) && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    }

private:
    const QWidget& window;
};

} // namespace

std::optional<QRect> Screen1366Placement::RestoredBeforeTheMaximiseWasHeardOf(int displaySize)
{
    const QRect plain(90, 60, 1000, 620);
    StartWith([&](ProgramSettings& s) {
        s.useOpenGL = 0;
        s.displaySize = displaySize;
        s.maximized = 1;
        s.windowPos = {plain.left(), plain.top(), plain.right() + 1, plain.bottom() + 1};
    });
    RestoreBeforeTheMaximiseIsRead user(Frame());
    if (!SettleUntil([&] { return user.done; })) {
        ADD_FAILURE() << "the window was not maximised after the program read its plain state";
        return std::nullopt;
    }
    if (!SettleUntil([&] { return !xvfbtest::MaximisedByWindowManager(Frame()); })) {
        ADD_FAILURE() << "the window was not restored";
        return std::nullopt;
    }
    return Framed(Frame());
}

TEST_F(Screen1366Placement, AWindowRestoredBeforeTheProgramHeardOfItsMaximiseIsStoredRestored)
{
    // Left maximised: the start maximises the window, and the user restores
    // it before the program has read the window manager's answer (a busy
    // machine). Closed then, the window is stored as it is: restored, on its
    // rectangle, and the next start shows it so.
    const std::optional<QRect> restored = RestoredBeforeTheMaximiseWasHeardOf(0);
    ASSERT_TRUE(restored.has_value());

    ASSERT_TRUE(Frame().OnClose());
    EXPECT_EQ(Settings().maximized, 0);
    const SettingsRect stored = Settings().windowPos;
    EXPECT_EQ(menuwindows::Text(
                  QRect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1))),
              menuwindows::Text(*restored));
    Frame().hide();
    ASSERT_TRUE(Restart(true));
    EXPECT_EQ(menuwindows::Text(Framed(Frame()).value_or(QRect())), menuwindows::Text(*restored));
    EXPECT_FALSE(xvfbtest::MaximisedByWindowManager(Frame())) << "the next start came back maximised";
}

TEST_F(Screen1366Placement, AWindowRestoredBeforeTheProgramHeardOfItsMaximiseStaysRestoredOnTheSwitchToOpenGL)
{
    // The same order, then Options > Use OpenGL, which makes the native
    // window anew: the window stays restored, where it is and as large.
    const std::optional<QRect> restored = RestoredBeforeTheMaximiseWasHeardOf(4);
    ASSERT_TRUE(restored.has_value());
    ASSERT_TRUE(SwitchToOpenGL()) << "the view did not take its OpenGL surface";
    // A maximise the new window asked for has been handled by now.
    EXPECT_TRUE(xvfbtest::WindowManagerRoundTrip()) << "the window manager did not answer";
    EXPECT_FALSE(xvfbtest::MaximisedByWindowManager(Frame())) << "the switch maximised the window again";
    SettleUntil([&] { return xvfbtest::FramedWindow(Frame(), 0) == restored; });
    EXPECT_EQ(menuwindows::Text(Framed(Frame()).value_or(QRect())), menuwindows::Text(*restored))
        << "the switch moved or resized the window";
    ASSERT_TRUE(Frame().OnClose());
    EXPECT_EQ(Settings().maximized, 0);
}

TEST_F(Screen1366Placement, TheFirstSwitchToOpenGLLeavesAWindowTheUserMovedWhereItIs)
{
    // Fresh settings: the window manager places the window, the user moves
    // it, then Options > Use OpenGL makes the native window anew. It stays
    // where the user put it, with the tool windows open or not.
    for (bool toolWindows : {false, true}) {
        SCOPED_TRACE(toolWindows ? "with the Textures and Models windows open" : "alone");
        StartWith([&](ProgramSettings& s) {
            s.useOpenGL = 0;
            s.maximized = 0;
            s.windowPos = SettingsRect{};
        });
        ASSERT_TRUE(Framed(Frame()).has_value());
        if (toolWindows) {
            Frame().Router().Execute(ID_VIEW_TEXTURES);
            Frame().Router().Execute(kViewModelsCommand);
            ASSERT_TRUE(Framed(*Frame().TexturesWindow()).has_value());
            ASSERT_TRUE(Framed(*ToolWindows().models->Widget()).has_value());
        }
        const QSize size(1100, 640);
        xvfbtest::AskWindowManagerToMove(Frame(), QPoint(200, 100), size);
        ASSERT_TRUE(SettleUntil([&] {
            const std::optional<QMargins> extents = xvfbtest::FrameExtents(Frame());
            return Frame().size() == size && extents &&
                   Frame().geometry().marginsAdded(*extents).topLeft() == QPoint(200, 100);
        })) << "the window manager did not move the window";
        const std::optional<QRect> before = Framed(Frame());
        ASSERT_TRUE(before.has_value());
        ASSERT_TRUE(SwitchToOpenGL()) << "the view did not take its OpenGL surface";
        // The new window is framed; it is where it was, or it gets there.
        SettleUntil([&] { return xvfbtest::FramedWindow(Frame(), 0) == before; });
        EXPECT_EQ(menuwindows::Text(Framed(Frame()).value_or(QRect())), menuwindows::Text(*before))
            << "the switch moved the window";
        EXPECT_FALSE(xvfbtest::MaximisedByWindowManager(Frame()));
    }
}
