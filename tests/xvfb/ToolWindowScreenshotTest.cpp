// The Models window and the Track Palette dialog on a real X display: each is
// shown, fits a 1366 x 768 screen, and a screenshot shows its picture.

#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "art/ui/ObjectsDlg.h"
#include "art/ui/TrackPaletteDlg.h"
#include "art/ui/TransitionsDlg.h"
#include "platform/SettingsStore.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Modal.h"
#include "support/ScriptedPrompts.h"
#include "xvfb/ShownProgram.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QToolBar>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace {

using xvfbtest::ProcessUntilShown;

// Counts over the whole picture, as no rectangle is passed; the tests use the result to tell a
// painted window from a blank one.
int ColoursIn(const QImage& image)
{
    return xvfbtest::CountColours(image, 2);
}

} // namespace

TEST(ToolWindowsOnScreen, ModelsWindowShowsAndFits)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-tool-windows");
    ASSERT_TRUE(program.Start());
    ModelsWindow* models = ToolWindows().models;
    ASSERT_NE(models, nullptr);
    QWidget* window = models->Widget();
    // The command below toggles the window, so it must start hidden: if it were already visible,
    // the first Execute would hide it and the wait would run out.
    EXPECT_FALSE(window->isVisible());
    program.app->Frame()->Router().Execute(kViewModelsCommand);
    // The handle is null until the native window is made, so it is tested first; the exposure
    // comes later, as an event from the X server.
    ProcessUntilShown([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    ASSERT_TRUE(window->isVisible());
    const QImage shot = window->grab().toImage();
    xvfbtest::SaveShot(shot, "models-window.png");
    EXPECT_GE(shot.width(), 400);
    EXPECT_GE(shot.height(), 250);
    // The grab leaves out the window manager's frame, so the fit on the screen is measured on
    // frameGeometry, which includes it.
    EXPECT_LE(window->frameGeometry().width(), 1366);
    EXPECT_LE(window->frameGeometry().height(), 768);
    EXPECT_GT(ColoursIn(shot), 3);
    // The same command hides it again.
    program.app->Frame()->Router().Execute(kViewModelsCommand);
    EXPECT_FALSE(window->isVisible());
}

TEST(ToolWindowsOnScreen, TrackPaletteDialogShowsTheSwatch)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-tool-windows");
    ASSERT_TRUE(program.Start());
    // Declared after program, so it is destroyed first and leaves its parent's child list; a frame
    // that went first would delete an object on the stack.
    CTrackPaletteDlg dialog(program.app->Frame());
    // Four bytes an entry, the fourth left alone. The first byte alone makes all 256 entries
    // differ; the second wraps, so entry 52 gets 260 & 255 = 4.
    for (int i = 0; i < 256; ++i) {
        dialog.entries[i * 4] = static_cast<uint8_t>(i);
        dialog.entries[i * 4 + 1] = static_cast<uint8_t>((i * 5) & 255);
        dialog.entries[i * 4 + 2] = static_cast<uint8_t>(255 - i);
    }
    dialog.OnInitDialog();
    dialog.show();
    ProcessUntilShown([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); });
    const QImage shot = dialog.grab().toImage();
    xvfbtest::SaveShot(shot, "track-palette.png");
    EXPECT_LE(dialog.frameGeometry().width(), 1366);
    EXPECT_LE(dialog.frameGeometry().height(), 768);
    // The swatch is grabbed by itself, so pixel positions count from its own corner and the rest
    // of the dialog adds no colours.
    const QImage swatch = dialog.Swatch()->grab().toImage();
    EXPECT_GE(swatch.width(), 184);
    EXPECT_GE(swatch.height(), 168);
    // Every entry differs: the swatch shows far more than a few colours, the dialog's own.
    EXPECT_GT(ColoursIn(swatch), 200);
    const int cellWidth = swatch.width() / 16, cellHeight = swatch.height() / 16;
    // Entry 1 lies right of entry 0, in the top row. At a width of 184 a cell is 11 wide, so x is
    // 5 + 11 = 16, mid-cell and clear of its edges.
    EXPECT_EQ(swatch.pixel(cellWidth / 2 + cellWidth, cellHeight / 2), qRgb(1, 5, 254));
    // Entry 255 is sampled half a cell in from the bottom right corner; its green is 1275 & 255 =
    // 251.
    EXPECT_EQ(swatch.pixel(swatch.width() - cellWidth / 2, swatch.height() - cellHeight / 2),
              qRgb(255, (255 * 5) & 255, 0));
    // The tool bar shows all three buttons.
    for (const char* id : {"32896", "32895", "32894"}) {
        QAction* action = dialog.findChild<QAction*>(id);
        ASSERT_NE(action, nullptr) << id;
        // A tool bar too narrow for its actions hides the buttons that don't fit, so finding the
        // button is not enough and its visibility is checked too.
        QWidget* button = dialog.findChild<QToolBar*>()->widgetForAction(action);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->isVisible()) << id;
    }
    dialog.reject();
}

TEST(ToolWindowsOnScreen, TransitionsWindowShowsAndFits)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-tool-windows");
    ASSERT_TRUE(program.Start());
    TransitionsWindow* transitions = ToolWindows().transitions;
    ASSERT_NE(transitions, nullptr);
    QWidget* window = transitions->Widget();
    EXPECT_FALSE(window->isVisible());
    // Shown directly with the main window as owner, not through a command as the Models window is.
    platform::ShowModeless(*window, program.app->Frame(), platform::ToolKind::Tool);
    ProcessUntilShown([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    ASSERT_TRUE(window->isVisible());
    const QImage shot = window->grab().toImage();
    xvfbtest::SaveShot(shot, "transitions-window.png");
    EXPECT_LE(window->frameGeometry().width(), 1366);
    EXPECT_LE(window->frameGeometry().height(), 768);
    // The cast is unchecked: it holds only while Widget() returns the dialog itself.
    auto* dialog = static_cast<COrmelTransitionsDlg*>(window);
    const QImage edge = dialog->EdgePicture()->grab().toImage();
    EXPECT_GE(edge.width(), 192);
    EXPECT_GE(edge.height(), 192);
    // The default pattern: two colours at least, plus the grid.
    EXPECT_GE(ColoursIn(edge), 2);
    // The window belongs to the program, so the test hides it and does not delete it.
    window->hide();
}
