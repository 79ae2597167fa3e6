// The program started on a real X display with the settings of a session that
// ended maximised with OpenGL on and the display following the window: the
// main window's native window is made once, before it is first shown, and the
// view's first OpenGL frame is drawn into that same window. A window made anew
// once on screen lost its maximised state, and the window system's events
// still on their way to the old one could crash the program.

#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QWindow>
#include <gtest/gtest.h>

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
};

class StartUpWindow : public ::testing::TestWithParam<StartCase>
{
};

} // namespace

TEST_P(StartUpWindow, TheMainWindowIsMadeOnceWhateverTheRenderer)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const StartCase& start = GetParam();
    xvfbtest::ShownProgram program("ormel-xvfb-start-window");
    // The settings the last session stored.
    ProgramSettings saved;
    saved.useOpenGL = start.useOpenGL;
    saved.displaySize = start.displaySize;
    saved.maximized = 1;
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
    xvfbtest::ProcessUntilShown([&] { return frame->isMaximized(); });

    qApp->removeEventFilter(&count);
    EXPECT_EQ(count.made, 1) << "the main window's native window was made anew once on screen";
    EXPECT_EQ(frame->winId(), shown);
    EXPECT_EQ(frame->windowHandle(), handle);
    EXPECT_TRUE(frame->isMaximized());
}

INSTANTIATE_TEST_SUITE_P(Settings, StartUpWindow,
                         ::testing::Values(StartCase{"OpenGLWindowSize", 1, 4},
                                           StartCase{"OpenGLFixedSize", 1, 1}, StartCase{"Software", 0, 4}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });
