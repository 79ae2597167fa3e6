// The program's main window on a real X display: it is shown, and a
// screenshot of it holds the tool bar, the dialog bars and the status panes;
// the main view fills the central area with its picture of the track; the
// About box has one size at every opening; the dock holds its bars without an
// empty band in every edit mode, and shares its room between View Controls
// and the edit bar as before when the window grows and shrinks again: both
// whole where the dock holds both.

#include "app/BarRules.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"
#include "xvfb/WindowManagerFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using xvfbtest::SaveShot;
using xvfbtest::ShownProgram;

void ProcessUntil(const std::function<bool()>& done)
{
    xvfbtest::ProcessUntilShown(done);
}

int DistinctColours(const QImage& image)
{
    return xvfbtest::CountColours(image, 3);
}

// The program shown with the race rules that allow the wall mode (the second
// mode without an edit bar), and View Controls at the top of its dock.
struct ShownDock
{
    platform::ScriptedPrompts prompts;
    ShownProgram program{"ormel-xvfb-shown"};
    COrmelFrame* frame = nullptr;
    QDockWidget* viewControls = nullptr;

    bool Start()
    {
        if (!program.Start())
            return false;
        frame = program.app->Frame();
        viewControls = frame->DialogBar(kViewControlsBar);
        program.app->Document()->track.raceRulesMode = kRaceRulesParallel;
        return viewControls != nullptr;
    }
};

// Lets the window system handle what a change set off (layouts, resizes,
// paints): what the program posted is handled, and what it asked of the
// window system is answered and handled, for a few rounds of each.
void Settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        xvfbtest::WindowManagerRoundTrip();
    }
}

// Lays out what waits to be laid out, and what that sets off in turn.
void SettleLayouts()
{
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

TEST(FrameOnScreen, AboutBoxHasOneSizeAtEveryOpening)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    ShownProgram program("ormel-xvfb-shown");
    ASSERT_TRUE(program.Start());

    QSize opened[2];
    QSize withPage;
    QSize pageHidden;
    for (int run = 0; run < 2; ++run) {
        prompts.ExpectDialog("100", [&, run](QDialog& about) {
            about.show();
            ProcessUntil([&] { return about.windowHandle() && about.windowHandle()->isExposed(); });
            opened[run] = about.size();
            SaveShot(about.grab().toImage(), "about-" + std::to_string(run + 1) + ".png");
            if (run == 0) {
                // The About button shows the page and hides it again.
                auto* page = about.findChild<QAbstractButton*>("1091");
                if (page) {
                    page->click();
                    Settle();
                    withPage = about.size();
                    SaveShot(about.grab().toImage(), "about-page.png");
                    page->click();
                    Settle();
                    pageHidden = about.size();
                }
            }
            about.accept();
            return platform::IDOK;
        });
        program.app->Frame()->Router().Execute(ID_APP_ABOUT);
    }
    EXPECT_EQ(prompts.Remaining(), 0);
    EXPECT_FALSE(opened[0].isEmpty());
    EXPECT_EQ(opened[1], opened[0]);
    // The page has a size of its own, and hiding it brings the first size back.
    EXPECT_NE(withPage, opened[0]);
    EXPECT_EQ(pageHidden, opened[0]);
}

TEST(FrameOnScreen, DockHoldsItsBarsWithoutAnEmptyBandInEveryEditMode)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ShownDock dock;
    ASSERT_TRUE(dock.Start());
    COrmelFrame* frame = dock.frame;
    QDockWidget* viewControls = dock.viewControls;
    const int separator = frame->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame);
    // The room that View Controls leaves its edit bar at the first-start size.
    QDockWidget* terrainTools = frame->DialogBar(kTerrainToolsBar);
    ASSERT_NE(terrainTools, nullptr);
    ASSERT_TRUE(terrainTools->isVisible());
    const int roomBelowControls = terrainTools->height();

    // The edit bar hidden first (View > Edit Tools Bar), so that View Controls
    // fills the dock alone; then every mode in turn, then each mode with a bar
    // straight after one without, and its bar hidden and shown again.
    constexpr int kEditToolsBarCommand = 32782;
    std::vector<int> commands{kEditToolsBarCommand};
    for (const EditModeCommand& mode : kEditModeCommands)
        commands.push_back(mode.command);
    for (int barMode : {0, 1, 2, 4, 6})
        for (int noBar : {3, 5}) {
            commands.push_back(kEditModeCommands[noBar].command);
            commands.push_back(kEditModeCommands[barMode].command);
        }
    commands.insert(commands.end(), {kEditToolsBarCommand, kEditToolsBarCommand});
    std::optional<int> dockWidth;
    std::optional<int> viewControlsHeight;
    int wholeBars = 0;
    for (std::size_t step = 0; step < commands.size(); ++step) {
        frame->Router().Execute(commands[step]);
        Settle();
        const EditModeCommand& mode = *EditModeByMode(frame->EditMode());
        SCOPED_TRACE("step " + std::to_string(step) + ": command " + std::to_string(commands[step]) +
                     ", edit mode " + std::to_string(mode.mode));
        if (commands[step] != kEditToolsBarCommand)
            ASSERT_EQ(mode.command, commands[step]);
        else if (step == 0)
            continue;
        SaveShot(frame->grab().toImage(), "dock-mode-" + std::to_string(mode.mode) + ".png");

        // The dock is as wide in every mode: no bar's text widens it.
        if (!dockWidth)
            dockWidth = viewControls->width();
        EXPECT_EQ(viewControls->width(), *dockWidth);
        // View Controls shows its controls with no empty band below them, whatever bar is below it.
        auto* controlsArea = qobject_cast<QScrollArea*>(viewControls->widget());
        ASSERT_NE(controlsArea, nullptr);
        QWidget* controls = controlsArea->widget();
        ASSERT_NE(controls, nullptr);
        EXPECT_LE(controls->height() - controls->sizeHint().height(), 1);
        EXPECT_LE(controlsArea->height() - controls->height(), 1);
        // No bar below squeezes it; a bar shorter than the room left gives it more.
        if (!viewControlsHeight)
            viewControlsHeight = viewControls->height();
        EXPECT_GE(viewControls->height(), *viewControlsHeight);
        QDockWidget* bar = mode.bar ? frame->DialogBar(mode.bar) : nullptr;
        if (!bar || bar->isHidden())
            continue;
        EXPECT_EQ(bar->width(), *dockWidth);
        // The edit bar follows View Controls at once: only the separator lies between.
        const int gap = bar->geometry().top() - viewControls->geometry().bottom() - 1;
        EXPECT_GE(gap, 0);
        EXPECT_LE(gap, separator + 1);
        // Its own controls start at its top: any room left over lies below them.
        auto* contentArea = qobject_cast<QScrollArea*>(bar->widget());
        ASSERT_NE(contentArea, nullptr);
        QWidget* content = contentArea->widget();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->mapTo(bar, QPoint(0, 0)).y(), contentArea->mapTo(bar, QPoint(0, 0)).y());
        const QRect childrenRect = content->childrenRect();
        EXPECT_LE(childrenRect.top(), 12);
        // Nothing before squeezes it: a bar that fits the room shows its
        // controls whole, with no scroll bar; a taller one has all the room.
        if (bar->sizeHint().height() <= roomBelowControls) {
            ++wholeBars;
            EXPECT_FALSE(contentArea->verticalScrollBar()->isVisible());
            EXPECT_GE(contentArea->viewport()->height(), content->sizeHint().height());
        } else {
            EXPECT_GE(bar->height(), roomBelowControls);
        }
    }
    // The texture, course, ground-box and Rozoz-I-Dizuv bars fit at every visit.
    EXPECT_EQ(wholeBars, 4 * 3 + 1);
    frame->Router().Execute(kEditModeCommands[0].command);
}

TEST(FrameOnScreen, DockSharedAsBeforeAfterTheWindowGrowsAndShrinksInEveryEditMode)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ShownDock dock;
    ASSERT_TRUE(dock.Start());
    COrmelFrame* frame = dock.frame;
    QDockWidget* viewControls = dock.viewControls;
    // The height View Controls has beside the terrain bar at the first start.
    const int startControls = viewControls->height();
    // The run has no window manager to maximise the window: it is made as
    // tall as the screen and given its first size back, as the maximise and
    // the restore do.
    const QSize plain = frame->size();
    const QSize tall(plain.width(), frame->screen()->availableGeometry().height() - 60);
    ASSERT_GT(tall.height(), plain.height() + 200);
    const auto scrolls = [](QDockWidget* bar) {
        auto* area = qobject_cast<QScrollArea*>(bar->widget());
        return area && area->verticalScrollBar()->isVisible();
    };

    struct Step
    {
        const char* what;
        int mode = -1;        // an edit mode chosen, or none
        QSize size = QSize(); // the window's new size, or none
    };
    const std::vector<Step> steps = {
        {"objects", 3},
        {"maximised in objects", -1, tall},
        {"terrain", 0},
        {"objects", 3},
        {"restored in objects", -1, plain},
        {"terrain", 0},
        {"maximised", -1, tall},
        {"restored", -1, plain},
        {"textures", 1},
        {"course", 2},
        {"ground boxes", 4},
        {"Rozoz-I-Dizuv", 6},
        {"walls", 5},
        {"maximised in walls", -1, tall},
        {"terrain", 0},
        {"textures", 1},
        {"restored", -1, plain},
        {"terrain", 0},
    };
    int bothWhole = 0;
    for (const Step& step : steps) {
        if (step.mode >= 0)
            frame->Router().Execute(kEditModeCommands[static_cast<std::size_t>(step.mode)].command);
        if (step.size.isValid())
            frame->resize(step.size);
        // What is checked: the window at the size asked, and the layouts that
        // brings laid out; nothing else the window may have queued meanwhile.
        ASSERT_TRUE(xvfbtest::SettleUntil([&] { return !step.size.isValid() || frame->size() == step.size; }))
            << step.what << ": the window did not take its size";
        SettleLayouts();
        SCOPED_TRACE(std::string(step.what) + ", edit mode " + std::to_string(frame->EditMode()) +
                     ", window height " + std::to_string(frame->height()));
        const EditModeCommand& mode = *EditModeByMode(frame->EditMode());
        QDockWidget* bar = mode.bar ? frame->DialogBar(mode.bar) : nullptr;
        if (!bar || bar->isHidden())
            continue;
        SaveShot(frame->grab().toImage(), "dock-share-" + std::to_string(frame->height()) + "-mode-" +
                                              std::to_string(mode.mode) + ".png");
        const int room = viewControls->height() + bar->height();
        const int controlsWhole = viewControls->sizeHint().height();
        if (room >= controlsWhole + bar->sizeHint().height()) {
            // A dock that holds both shows both whole.
            ++bothWhole;
            EXPECT_GE(viewControls->height(), controlsWhole);
            // The scroll areas inside take their new heights after the bars.
            xvfbtest::SettleUntil([&] { return !scrolls(viewControls) && !scrolls(bar); }, 10000);
            EXPECT_FALSE(scrolls(viewControls)) << "View Controls scrolls where the dock holds both bars";
            EXPECT_FALSE(scrolls(bar)) << "the edit bar scrolls where the dock holds both bars";
        } else {
            // Otherwise View Controls has at least the height of the first
            // start, the window's growing and shrinking notwithstanding.
            EXPECT_GE(viewControls->height(),
                      std::min(startControls, room - bar->minimumSizeHint().height()));
            if (room - startControls >= bar->sizeHint().height()) {
                xvfbtest::SettleUntil([&] { return !scrolls(bar); }, 10000);
                EXPECT_FALSE(scrolls(bar)) << "the edit bar scrolls in room enough for it";
            }
        }
    }
    // The tall window holds both bars in every mode with a bar.
    EXPECT_EQ(bothWhole, 4);
    frame->resize(plain);
    frame->Router().Execute(kEditModeCommands[0].command);
}

TEST(FrameOnScreen, AnEditBarDroppedOnViewControlsDocksBelowItNeverAsATab)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ShownDock dock;
    ASSERT_TRUE(dock.Start());
    COrmelFrame* frame = dock.frame;
    QDockWidget* viewControls = dock.viewControls;
    QDockWidget* terrainTools = frame->DialogBar(kTerrainToolsBar);
    ASSERT_NE(terrainTools, nullptr);
    Settle();
    // The Terrain Tools bar taken by its title bar and dropped in the middle
    // of View Controls, as a drag that just misses the separator does.
    // The input goes through the window system's queue, as the user's does.
    QWindow* window = frame->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint grab = terrainTools->mapTo(frame, QPoint(terrainTools->width() / 2, 6));
    const QPoint target = viewControls->mapTo(frame, viewControls->rect().center());
    QTest::mouseMove(window, grab);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(window, grab + (target - grab) * step / 10);
        Settle();
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, target);
    Settle();
    EXPECT_TRUE(frame->tabifiedDockWidgets(viewControls).isEmpty()) << "View Controls became a tab";
    EXPECT_TRUE(frame->tabifiedDockWidgets(terrainTools).isEmpty()) << "Terrain Tools became a tab";
    // Back in Terrain mode after another mode both bars are on screen.
    frame->Router().Execute(kEditModeCommands[3].command);
    frame->Router().Execute(kEditModeCommands[0].command);
    Settle();
    EXPECT_FALSE(terrainTools->visibleRegion().isEmpty()) << "Terrain Tools is hidden";
    EXPECT_FALSE(viewControls->visibleRegion().isEmpty()) << "View Controls is hidden";
    if (terrainTools->isFloating())
        terrainTools->setFloating(false);
}

TEST(FrameOnScreen, ShowsTitleBarsDockedDialogBarsAndPanes)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const ScopedTempFolder made("ormel-xvfb-frame-");
    const fs::path& folder = made.path;
    fs::create_directories(folder / "Art");
    fs::create_directories(folder / "Models");
    Settings() = ProgramSettings(folder.string(), (folder / "ormel").string());

    platform::MemorySettingsStore store;
    platform::MemorySettingsStore recent;
    AppServices services;
    services.settings = &store;
    services.recentFiles = &recent;
    services.programPath = (folder / "ormel").string();
    services.dataFolder = (folder / "data").string();
    services.registerFileAssociation = false;
    {
        platform::ScriptedPrompts prompts;
        COrmelApp app(services);
        ASSERT_TRUE(app.InitInstance({}));
        COrmelFrame* frame = app.Frame();
        ProcessUntil([&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); });
        ASSERT_TRUE(frame->isVisible());

        EXPECT_EQ(frame->windowTitle().toStdString(), "Untitled - Ormel");
        QToolBar* toolbar = frame->ToolBar(128);
        ASSERT_NE(toolbar, nullptr);
        EXPECT_TRUE(toolbar->isVisible());
        EXPECT_GE(toolbar->actions().size(), 3);
        for (int id :
             {ID_INDICATOR_TEXTURE, ID_INDICATOR_X, ID_INDICATOR_Y, ID_INDICATOR_Z, ID_INDICATOR_GROUND}) {
            QLabel* pane = frame->findChild<QLabel*>(QString::number(id));
            ASSERT_NE(pane, nullptr) << id;
            EXPECT_TRUE(pane->isVisible()) << id;
            EXPECT_GT(pane->width(), 10) << id;
        }

        // The deferred start-up docked the dialog bars: View Controls and the terrain bar show.
        for (int id : {130, 139}) {
            QDockWidget* bar = frame->DialogBar(id);
            ASSERT_NE(bar, nullptr) << id;
            EXPECT_TRUE(bar->isVisible()) << id;
            EXPECT_EQ(frame->dockWidgetArea(bar), Qt::RightDockWidgetArea) << id;
        }
        for (int id : {164, 160, 179, 256})
            EXPECT_FALSE(frame->DialogBar(id)->isVisible()) << id;

        QScreen* screen = frame->screen();
        ASSERT_NE(screen, nullptr);
        const QImage shot = screen
                                ->grabWindow(0, frame->frameGeometry().x(), frame->frameGeometry().y(),
                                             frame->frameGeometry().width(), frame->frameGeometry().height())
                                .toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(DistinctColours(shot), 8) << "the screenshot looks blank";
        SaveShot(shot, "frame.png");
        // The frame's own rendering shows the same window without a window manager's help.
        const QImage rendered = frame->grab().toImage();
        SaveShot(rendered, "frame-grab.png");

        // The view stands in the central area and shows the terrain, not an empty rectangle.
        COrmelView* view = frame->View();
        ASSERT_NE(view, nullptr);
        auto* central = qobject_cast<QScrollArea*>(frame->centralWidget());
        ASSERT_NE(central, nullptr);
        EXPECT_EQ(central->widget(), view);
        EXPECT_TRUE(view->isVisible());
        EXPECT_GT(view->width(), 100);
        EXPECT_GT(view->height(), 100);
        const QRect area(view->mapTo(frame, QPoint(0, 0)), view->size());
        const QImage viewShot =
            shot.copy(area.translated(frame->geometry().topLeft() - frame->frameGeometry().topLeft()));
        // Above the horizon the background, below it the terrain of the camera's window.
        const QRgb sky = viewShot.pixel(viewShot.width() / 2, 5);
        const QRgb ground = viewShot.pixel(viewShot.width() / 2, std::min(viewShot.height(), 480) - 5);
        EXPECT_NE(sky, ground) << "the view shows no terrain";
        SaveShot(viewShot, "view.png");
        frame->hide();
    }
}
