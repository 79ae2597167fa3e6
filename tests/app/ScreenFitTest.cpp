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

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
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
    // Shown whole, with room for its frame, its closing buttons in view.
    void ExpectWholeOnScreen(QWidget& dialog) const
    {
        const QRect outer = menuwindows::WithRoomForFrame(dialog);
        EXPECT_LE(outer.height(), available.height()) << Text(outer);
        EXPECT_LE(outer.width(), available.width()) << Text(outer);
        EXPECT_TRUE(available.contains(dialog.frameGeometry())) << Text(dialog.frameGeometry());
        EXPECT_EQ(menuwindows::HiddenClosingButtons(dialog, available), "");
    }
    // A screen at least as large as the 1366 x 768 the windows are made for.
    bool ScreenMadeFor() const { return available.width() >= 1366 && available.height() >= 768; }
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

TEST_F(ScreenFit, EveryWindowOfTheProgramFitsTheScreenWithItsButtonsInView)
{
    ShowFrame();
    std::vector<menuwindows::Opened> windows = menuwindows::OpenEveryMenuWindow(*app->Frame(), available);
    for (menuwindows::Opened& window : menuwindows::OpenEveryOtherWindow(*app->Frame(), available))
        windows.push_back(std::move(window));
    std::set<std::string> seen;
    for (const menuwindows::Opened& window : windows)
        seen.insert(window.id);
    // The windows are made for a screen of 1366 x 768 (this test's own run);
    // on a smaller one only that every window opens.
    if (ScreenMadeFor()) {
        EXPECT_EQ(menuwindows::Misfits(windows, available, false), "");
    }
    // Among them the program's largest dialogs, and those no menu opens.
    for (const char* dialog : menuwindows::kEveryWindow)
        EXPECT_TRUE(seen.count(dialog)) << dialog << " was not opened";
}

TEST_F(ScreenFit, TrackComponentsFitsAScreenShorterThanItAndScrollsToItsControls)
{
    ShowFrame();
    // With the usual font the dialog is shown whole; a doubled font makes its
    // controls taller than the screen, and their page scrolls. OK and Cancel
    // stay in view below the page either way.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const menuwindows::ScaledFont font(scale);
        bool opened = false;
        platform::InstallModalScript([&](QDialog& dialog) {
            dialog.show();
            QCoreApplication::sendPostedEvents();
            opened = dialog.objectName() == "144";
            ExpectWholeOnScreen(dialog);
            auto* ok = dialog.findChild<QPushButton*>("1");
            auto* cancel = dialog.findChild<QPushButton*>("2");
            auto* page = dialog.findChild<QScrollArea*>();
            auto* last = dialog.findChild<QWidget*>("1402"); // the lowest control on the page
            EXPECT_TRUE(ok && cancel && page && last);
            if (!ok || !cancel || !page || !last)
                return 2;
            EXPECT_FALSE(page->isAncestorOf(ok));
            EXPECT_FALSE(page->isAncestorOf(cancel));
            QScrollBar* down = page->verticalScrollBar();
            QScrollBar* across = page->horizontalScrollBar();
            if (scale == 1) {
                // Shown whole on the screen it is made for.
                if (ScreenMadeFor()) {
                    EXPECT_EQ(down->maximum(), 0);
                    EXPECT_EQ(across->maximum(), 0);
                }
                // "New-style drag" shows for a drag track where "Split checkpoints" was.
                auto* drag = dialog.findChild<QAbstractButton*>("1312");
                auto* newStyle = dialog.findChild<QWidget*>("1601");
                auto* split = dialog.findChild<QWidget*>("1654");
                EXPECT_TRUE(drag && newStyle && split);
                if (drag && newStyle && split) {
                    drag->click();
                    QCoreApplication::sendPostedEvents();
                    EXPECT_TRUE(newStyle->isVisible());
                    EXPECT_EQ(newStyle->geometry(), split->geometry());
                    for (QLabel* label : dialog.findChildren<QLabel*>()) {
                        if (label->text() == "Track Name") {
                            EXPECT_FALSE(label->geometry().intersects(newStyle->geometry()))
                                << Text(newStyle->geometry());
                        }
                    }
                }
            } else {
                // The page scrolls down to its last control.
                EXPECT_GT(down->maximum(), 0);
                down->setValue(down->maximum());
                const QRect shown(last->mapTo(page->viewport(), QPoint(0, 0)), last->size());
                EXPECT_GE(shown.top(), 0) << Text(shown);
                EXPECT_LE(shown.bottom(), page->viewport()->height() - 1) << Text(shown);
            }
            dialog.reject();
            return 2; // IDCANCEL
        });
        app->Frame()->Router().Execute(32791);
        platform::InstallModalScript({});
        EXPECT_TRUE(opened);
    }
}

TEST_F(ScreenFit, TheFallbackExplanationShowsItsWholeTextOnTheScreenWithALargerFont)
{
    ShowFrame();
    // The dialog grows to show its whole text, with the usual font and a
    // doubled one, and stays on the screen it is made for.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const menuwindows::ScaledFont font(scale);
        WritePodChoice choice;
        choice.fallbackBytes = 3 * 1024 * 1024;
        CPodFallbackDlg dialog(choice, app->Frame());
        bool opened = false;
        platform::InstallModalScript([&](QDialog& shown) {
            shown.show();
            QCoreApplication::sendPostedEvents();
            opened = true;
            EXPECT_EQ(menuwindows::CutTexts(shown), "");
            // On a smaller screen only that the text is whole.
            if (ScreenMadeFor())
                ExpectWholeOnScreen(shown);
            shown.reject();
            return 2; // IDCANCEL
        });
        platform::RunModal(dialog);
        platform::InstallModalScript({});
        EXPECT_TRUE(opened);
    }
}
