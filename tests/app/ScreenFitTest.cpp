// A first start on a small screen (1366 x 768 in its own test run): the main
// window and every window its menus open fit the screen's available area.

#include "RunningApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/Prompts.h"
#include "platform/ui/Modal.h"
#include "support/MenuWindows.h"
#include "view/DisplaySize.h"
#include "view/OrmelView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// The test run that sets the screen says its size here ("1366x768").
QSize ExpectedScreen()
{
    const char* wanted = std::getenv("ORMEL_TEST_SCREEN");
    int width = 0, height = 0;
    if (wanted && std::sscanf(wanted, "%dx%d", &width, &height) == 2)
        return {width, height};
    return {};
}

struct ScreenFit : ::testing::Test, RunningApp
{
    void SetUp() override
    {
        ViewOnlyMode() = false;
        // Every prompt answers as the user's Cancel would, and shows nothing.
        previousBackend = platform::InstallPromptBackend(nullptr);
        ASSERT_TRUE(Start("ormel-screenfit-"));
        available = app->Frame()->screen()->availableGeometry();
    }
    void TearDown() override
    {
        platform::InstallModalScript({});
        platform::InstallPromptBackend(previousBackend);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != app->Frame())
                w->hide();
        if (app && app->Frame())
            app->Frame()->hide();
        Stop();
    }
    // The window as a user would first see it: shown, with its bars in place.
    void ShowFrame()
    {
        app->Frame()->show();
        QCoreApplication::sendPostedEvents();
        app->Frame()->OnTimer(kTimerStartup);
        QCoreApplication::sendPostedEvents();
    }
    bool Fits(const QRect& r) const { return available.contains(r); }
    static std::string Text(const QRect& r)
    {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }

    platform::PromptBackend* previousBackend = nullptr;
    QRect available;
};

} // namespace

TEST_F(ScreenFit, TheMainWindowFitsWithItsStatusBarAndBars)
{
    const QSize expected = ExpectedScreen();
    if (expected.isValid()) {
        ASSERT_EQ(available.size(), expected);
    }
    COrmelFrame* frame = app->Frame();
    ShowFrame();
    // Fresh settings: the 640 x 480 display, grown into no more than the screen.
    EXPECT_EQ(TheDisplaySize().width, 640);
    EXPECT_EQ(TheDisplaySize().height, 480);
    EXPECT_TRUE(Fits(frame->frameGeometry())) << Text(frame->frameGeometry());
    // However short the screen, the window could be made to fit: its bars scroll.
    EXPECT_LE(frame->minimumSizeHint().height(), available.height());
    EXPECT_LE(frame->minimumSizeHint().width(), available.width());
    // Maximised, the status bar and the bottom of the bars are on the screen.
    frame->showMaximized();
    QCoreApplication::sendPostedEvents();
    frame->resize(available.size());
    QCoreApplication::sendPostedEvents();
    EXPECT_LE(frame->height(), available.height());
    const QRect status(frame->statusBar()->mapTo(frame, QPoint(0, 0)), frame->statusBar()->size());
    EXPECT_LE(status.bottom(), frame->height() - 1);
    EXPECT_TRUE(frame->statusBar()->isVisible());
    frame->showNormal();
}

TEST_F(ScreenFit, EveryWindowTheMenusOpenFitsTheScreen)
{
    ShowFrame();
    std::set<std::string> seen;
    std::string tooLarge;
    for (const menuwindows::Opened& window : menuwindows::OpenEveryMenuWindow(*app->Frame())) {
        seen.insert(window.id);
        if (window.outer.width() > available.width() || window.outer.height() > available.height())
            tooLarge += window.id + " (" + window.what + "): " + Text(window.outer) + "\n";
    }
    EXPECT_TRUE(tooLarge.empty()) << tooLarge;
    // Among them the program's largest dialogs.
    for (const char* dialog : {"144", "153", "196", "180", "204", "254", "100", "Program Options"})
        EXPECT_TRUE(seen.count(dialog)) << dialog << " was not opened";
}

TEST_F(ScreenFit, TrackComponentsFitsAScreenShorterThanItAndScrollsToItsControls)
{
    ShowFrame();
    // A large font makes the dialog's controls taller than the screen.
    const QFont kept = QApplication::font();
    QFont large = kept;
    large.setPixelSize(std::max(QFontInfo(kept).pixelSize(), 10) * 2);
    QApplication::setFont(large);
    bool opened = false;
    platform::InstallModalScript([&](QDialog& dialog) {
        dialog.show();
        QCoreApplication::sendPostedEvents();
        opened = dialog.objectName() == "144";
        const QRect outer = menuwindows::WithRoomForFrame(dialog);
        EXPECT_LE(outer.height(), available.height());
        EXPECT_LE(outer.width(), available.width());
        // The controls keep their places on a page that scrolls: OK is reached at the end.
        auto* ok = dialog.findChild<QPushButton*>("1");
        auto* page = dialog.findChild<QScrollArea*>();
        EXPECT_NE(ok, nullptr);
        EXPECT_NE(page, nullptr);
        if (ok && page) {
            EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
            page->horizontalScrollBar()->setValue(page->horizontalScrollBar()->maximum());
            const QRect shown(ok->mapTo(page->viewport(), QPoint(0, 0)), ok->size());
            EXPECT_TRUE(page->viewport()->rect().contains(shown));
        }
        dialog.reject();
        return 2; // IDCANCEL
    });
    app->Frame()->Router().Execute(32791);
    platform::InstallModalScript({});
    QApplication::setFont(kept);
    EXPECT_TRUE(opened);
}
