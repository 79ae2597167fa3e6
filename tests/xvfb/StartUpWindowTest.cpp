// The program started on a real X display with the settings of a session that
// ended maximised with OpenGL on and the display following the window, and
// with the other renderer, a plain window and a project file on the command
// line: the main window's native window is made once, before anything shows
// (the open's progress dialog and its load messages included), and the view's
// first OpenGL frame is drawn into that same window. A window made anew once
// on screen lost its maximised state, and the window system's events still on
// their way to the old one could crash the program. A message box closed from
// its title bar while the main window is not yet shown answers as Esc does,
// and the program goes on and shows its main window.

#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"
#include "xvfb/WindowManagerFrame.h"

#include <QApplication>
#include <QDialog>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts the native windows made for the main window: one when it is first
// shown, one more each time it is made anew.
class NativeWindowCount : public QObject
{
public:
    int made = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::WinIdChange && dynamic_cast<COrmelFrame*>(watched))
            ++made;
        return false;
    }
};

struct StartCase
{
    const char* name;
    int useOpenGL;
    int displaySize;
    int maximised = 1;
    // A project file given on the command line (from the tests' data), or none.
    const char* track = nullptr;
    // The box its load shows before the main window does, or none.
    const char* loadMessage = nullptr;
};

void PrintTo(const StartCase& start, std::ostream* out)
{
    *out << start.name;
}

class StartUpWindow : public ::testing::TestWithParam<StartCase>
{
};

} // namespace

TEST_P(StartUpWindow, TheMainWindowIsMadeOnceWhateverTheRenderer)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const StartCase& start = GetParam();
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-start-window");
    // The project file lies outside the program's folder, which each start empties.
    const ScopedTempFolder tracksFolder("ormel-xvfb-start-tracks-");
    const fs::path& tracks = tracksFolder.path;
    if (start.track) {
        fs::copy_file(fs::path(ORMEL_TEST_DATA) / start.track, tracks / start.track,
                      fs::copy_options::overwrite_existing);
        program.arguments = {(tracks / start.track).string()};
    }
    if (start.loadMessage)
        prompts.Expect(start.loadMessage, platform::IDOK);
    // The settings the last session stored, with the program's own Art and Models folders.
    const fs::path& folder = program.folder;
    ProgramSettings saved(folder.string(), (folder / "ormel").string());
    saved.useOpenGL = start.useOpenGL;
    saved.displaySize = start.displaySize;
    saved.maximized = start.maximised;
    saved.Save(program.store);

    NativeWindowCount count;
    qApp->installEventFilter(&count);
    ASSERT_TRUE(program.Start());
    COrmelFrame* frame = program.app->Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->windowHandle(), nullptr);
    const WId shown = frame->winId();
    QWindow* const handle = frame->windowHandle();
    COrmelView* view = frame->View();
    ASSERT_NE(view, nullptr);

    // The first frame of the renderer asked for, then a little more time for
    // the start-up timer (which maximises the window) and the events after it.
    xvfbtest::ProcessUntilShown([&] {
        if (!start.useOpenGL)
            return true;
        const auto* surface = dynamic_cast<QOpenGLWidget*>(view->GLSurface());
        return surface && surface->isVisible() && surface->isValid();
    });
    if (start.useOpenGL) {
        const auto* surface = dynamic_cast<QOpenGLWidget*>(view->GLSurface());
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(surface->isVisible() && surface->isValid()) << "no OpenGL frame came";
        EXPECT_FALSE(view->OpenGLGivenUp());
    }
    xvfbtest::ProcessUntilShown([&] { return !start.maximised || frame->isMaximized(); });

    qApp->removeEventFilter(&count);
    EXPECT_EQ(count.made, 1) << "the main window's native window was made anew once on screen";
    EXPECT_EQ(frame->winId(), shown);
    EXPECT_EQ(frame->windowHandle(), handle);
    EXPECT_EQ(frame->isMaximized(), start.maximised != 0);
    if (start.track) {
        EXPECT_EQ(program.app->Document()->title, start.track) << "the track was not opened";
        EXPECT_EQ(prompts.Remaining(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, StartUpWindow,
                         ::testing::Values(StartCase{"OpenGLWindowSize", 1, 4},
                                           StartCase{"OpenGLFixedSize", 1, 1}, StartCase{"Software", 0, 4},
                                           StartCase{"OpenGLWithATrack", 1, 4, 1, "project-v2.oml"},
                                           StartCase{"OpenGLPlainWithATrackThatTellsOfMissingTextures", 1, 4,
                                                     0, "project-v3-scene.oml", "Error loading texture(s)"},
                                           StartCase{"OpenGLFixedSizeWithATrackThatTellsOfMissingTextures", 1,
                                                     1, 1, "project-v3-scene.oml",
                                                     "Error loading texture(s)"},
                                           StartCase{"SoftwareWithATrackThatTellsOfMissingTextures", 0, 4, 1,
                                                     "project-v3-scene.oml", "Error loading texture(s)"}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST(StartUpMessage, ClosedFromItsTitleBarAnswersAsEscAndTheProgramShowsItsMainWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-start-message");
    // Started with its main window not yet shown, as while a track named on
    // the command line loads.
    ASSERT_TRUE(program.StartIn(program.folder, false));
    COrmelFrame* frame = program.app->Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(frame->isVisible());
    // The real message boxes, not the scripted answers.
    platform::QtPromptBackend boxes;
    platform::PromptBackend* const scripted = platform::InstallPromptBackend(&boxes);

    // Boxes owned by the main window and boxes of no owner (as those shown
    // before the main window is made).
    struct BoxCase
    {
        QWidget* owner;
        unsigned style;
        int answer; // what Esc answers
    };
    const BoxCase cases[] = {{frame, platform::MB_OK, platform::IDOK},
                             {frame, platform::MB_YESNO, platform::IDNO},
                             {nullptr, platform::MB_OKCANCEL, platform::IDCANCEL},
                             {nullptr, platform::MB_YESNOCANCEL, platform::IDCANCEL},
                             {nullptr, platform::MB_OK, platform::IDOK}};
    std::vector<int> expected;
    for (const BoxCase& c : cases)
        expected.push_back(c.answer);

    // Timers that die with the test, whatever the event loop did.
    QObject scope;
    QPointer<QDialog> closed;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &scope, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box && box != closed && box->windowHandle() && box->windowHandle()->isExposed()) {
            closed = box;
            xvfbtest::CloseFromTitleBar(*box);
        }
    });
    closer.start(50);
    std::vector<int> answers;
    bool mainWindowShown = false;
    bool gaveUp = false;
    QTimer::singleShot(0, &scope, [&] {
        for (const BoxCase& c : cases)
            answers.push_back(platform::ShowMessage(c.owner, "Texture not found", "Error loading texture(s)",
                                                    c.style | platform::MB_ICONEXCLAMATION));
        // The start goes on once the event loop has handled what the boxes'
        // closes posted (a quit, if they ended the program): the main window
        // shows, and closing it from its title bar ends the program.
        QMetaObject::invokeMethod(
            &scope,
            [&] {
                frame->show();
                mainWindowShown = true;
                xvfbtest::ProcessUntilShown(
                    [&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); });
                xvfbtest::CloseFromTitleBar(*frame);
            },
            Qt::QueuedConnection);
    });
    const int result = xvfbtest::ExecWithWatchdog(20000, gaveUp);
    closer.stop();
    platform::InstallPromptBackend(scripted);

    EXPECT_EQ(answers, expected);
    EXPECT_TRUE(mainWindowShown) << "the program ended when a message box was closed before its main window showed";
    EXPECT_FALSE(gaveUp) << "closing the main window did not end the program";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(frame->isVisible());
}
