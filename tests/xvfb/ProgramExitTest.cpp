// File > Exit on a real X display after what a long session does: every tool
// window shown, the renderer switched in the options (which gives the main
// window a new native window), a model loaded. The program's event loop must
// end and no tool window may stay on screen. A watchdog ends the loop when
// the program does not, so the test can never hang.

#include "app/OptionsPages.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "platform/WinCodes.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiPrompts.h"
#include "support/ScriptedPrompts.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"
#include "xvfb/WindowManagerFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using xvfbtest::ProcessUntilShown;

constexpr int kOptionsCommand = 32818;
constexpr int kTextureTransitionsCommand = 32899;
constexpr int kUseOpenGLBox = 1307;

// Whether a close reached the window watched: seen by an application-wide
// filter installed after the program's own, so before the program may take it.
struct CloseSeen : QObject
{
    QPointer<QWindow> window;
    bool seen = false;
    void Watch(QWindow* watched)
    {
        window = watched;
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && window && watched == window)
            seen = true;
        return false;
    }
};

std::vector<QWidget*> AllToolWindows()
{
    const ToolWindowPointers& windows = ToolWindows();
    std::vector<QWidget*> out;
    if (windows.textures)
        out.push_back(windows.textures->Widget());
    if (windows.models)
        out.push_back(windows.models->Widget());
    if (windows.patterns)
        out.push_back(windows.patterns->Widget());
    if (windows.transitions)
        out.push_back(windows.transitions->Widget());
    return out;
}

bool Exposed(QWidget* window)
{
    return window->windowHandle() && window->windowHandle()->isExposed();
}

QAction* MenuAction(COrmelFrame& frame, int id)
{
    for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->objectName() == QString::number(id))
                return action;
    return nullptr;
}

// The Use OpenGL box of the options' General page flipped, then OK.
void SwitchRenderer(COrmelFrame& frame, platform::ScriptedPrompts& prompts)
{
    prompts.ExpectDialog(kOptionsSheetName, [](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::PropertySheet&>(dialog);
        EXPECT_TRUE(sheet.SetActivePage(0));
        if (auto* box = platform::Control<QCheckBox>(sheet.Page(0), kUseOpenGLBox))
            box->click();
        platform::Control<QPushButton>(&dialog, platform::IDOK)->click();
        return dialog.result();
    });
    frame.Router().Execute(kOptionsCommand);
}

} // namespace

TEST(ProgramExit, FileExitEndsTheProgramAfterTheRendererSwitchedWithEveryToolWindowShown)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-exit");
    ASSERT_TRUE(program.Start());
    COrmelFrame* frame = program.app->Frame();
    ASSERT_NE(frame, nullptr);
    Settings().useOpenGL = 0;

    // Every tool window on screen.
    frame->Router().Execute(ID_VIEW_TEXTURES);
    frame->Router().Execute(kViewModelsCommand);
    frame->Router().Execute(kViewPatternsCommand);
    frame->Router().Execute(kTextureTransitionsCommand);
    const std::vector<QWidget*> windows = AllToolWindows();
    ASSERT_EQ(windows.size(), 4u);
    ProcessUntilShown([&] {
        for (QWidget* window : windows)
            if (!Exposed(window))
                return false;
        return true;
    });
    for (QWidget* window : windows)
        ASSERT_TRUE(window->isVisible()) << window->windowTitle().toStdString();

    // The renderer switched to OpenGL and back to software.
    const WId firstWindow = frame->winId();
    SwitchRenderer(*frame, prompts);
    EXPECT_EQ(Settings().useOpenGL, 1);
    ProcessUntilShown([&] { return Exposed(frame) && frame->winId() != firstWindow; });
    SwitchRenderer(*frame, prompts);
    EXPECT_EQ(Settings().useOpenGL, 0);
    ProcessUntilShown([&] { return Exposed(frame); });
    // The tool windows still belong to the main window's new native window.
    ASSERT_NE(frame->winId(), firstWindow);
    for (QWidget* window : windows) {
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->transientParent(), frame->windowHandle())
            << window->windowTitle().toStdString();
        EXPECT_TRUE(window->isVisible()) << window->windowTitle().toStdString();
    }

    // A model loaded through the Models window.
    const fs::path model = program.folder / "Models" / "tree.bin";
    fs::copy_file(fs::path(ORMEL_TEST_DATA) / "tree-48ft.bin", model);
    prompts.ExpectOpenFiles({model.string()});
    // The fixture's textures are not in the Art folder.
    prompts.Expect("Bad model textures!", platform::IDOK);
    QAction* load = windows[1]->findChild<QAction*>("32857");
    ASSERT_NE(load, nullptr);
    load->trigger();
    ASSERT_NE(program.app->Document()->track.FindModel("MODELS\\TREE"), -1);

    // File > Exit; the changed track is not kept.
    prompts.Expect("Ormel", platform::IDNO);
    QAction* exit = MenuAction(*frame, ID_APP_EXIT);
    ASSERT_NE(exit, nullptr);
    QMetaObject::invokeMethod(
        frame, [exit] { exit->trigger(); }, Qt::QueuedConnection);
    bool gaveUp = false;
    const int result = xvfbtest::ExecWithWatchdog(20000, gaveUp);
    EXPECT_FALSE(gaveUp) << "the event loop ran on after File > Exit";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(frame->isVisible());
    for (QWidget* window : windows)
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString() << " stayed on screen";
}

TEST(ProgramExit, CancelAfterTheMainWindowWasClosedDuringFileExitsSavePromptKeepsTheProgramOnScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-exit-cancel");
    ASSERT_TRUE(program.Start());
    COrmelFrame* frame = program.app->Frame();
    ASSERT_NE(frame, nullptr);
    ProcessUntilShown([&] { return Exposed(frame); });
    program.app->Document()->SetModifiedFlag();
    // The real save prompt, not the scripted answers.
    platform::QtPromptBackend boxes;
    platform::PromptBackend* const scripted = platform::InstallPromptBackend(&boxes);

    // File > Exit asks to save; while it asks, the main window's close button
    // is pressed; once the close has reached the main window, the prompt is
    // cancelled; then the main window must be back on screen.
    QObject scope;
    QPointer<QDialog> prompt;
    CloseSeen closeSeen;
    bool promptCame = false;
    bool closedWhileAsking = false;
    bool shownAfterCancel = false;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, &scope, [&] {
        if (!promptCame) {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            promptCame = true;
            prompt = box;
            closeSeen.Watch(frame->windowHandle());
            xvfbtest::CloseFromTitleBar(*frame);
            return;
        }
        if (!closedWhileAsking) {
            if (!closeSeen.seen)
                return;
            closedWhileAsking = true;
            if (prompt)
                prompt->reject();
            return;
        }
        // The prompt's answer handled: the main window is on screen again,
        // or it never comes back and the watchdog ends the wait.
        if (prompt && prompt->isVisible())
            return;
        if (frame->isVisible() && Exposed(frame)) {
            shownAfterCancel = true;
            QCoreApplication::exit(7);
        }
    });
    steps.start(50);
    QAction* exit = MenuAction(*frame, ID_APP_EXIT);
    ASSERT_NE(exit, nullptr);
    QMetaObject::invokeMethod(
        frame, [exit] { exit->trigger(); }, Qt::QueuedConnection);
    bool gaveUp = false;
    const int result = xvfbtest::ExecWithWatchdog(20000, gaveUp);
    steps.stop();
    platform::InstallPromptBackend(scripted);

    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(promptCame) << "no save prompt came";
    EXPECT_TRUE(closedWhileAsking) << "the close button's close did not reach the main window";
    EXPECT_EQ(result, 7) << "the program ended although the save prompt was cancelled";
    EXPECT_TRUE(shownAfterCancel) << "the main window went from the screen and the program ran on unseen";
    EXPECT_TRUE(frame->windowHandle() && frame->windowHandle()->handle()) << "the main window lost its native window";

    // The program still ends as it should.
    program.app->Document()->SetModifiedFlag(false);
    EXPECT_TRUE(frame->close());
}
