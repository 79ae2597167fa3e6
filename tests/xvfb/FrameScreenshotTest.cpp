// The program's main window on a real X display: it is shown, and a
// screenshot of it holds the tool bar, the dialog bars and the status panes.

#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QToolBar>
#include <QWindow>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace fs = std::filesystem;

namespace {

// Lets the window system map and paint the window; gives up after a few seconds.
void ProcessUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int DistinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

} // namespace

TEST(FrameOnScreen, ShowsTitleBarsDockedDialogBarsAndPanes)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const fs::path folder = fs::temp_directory_path() / "ormel-xvfb-frame";
    fs::remove_all(folder);
    fs::create_directories(folder / "Art");
    fs::create_directories(folder / "Models");
    Settings() = ProgramSettings(folder.string(), (folder / "ormel").string());

    platform::MemorySettingsStore store;
    platform::MemorySettingsStore recent;
    AppServices services;
    services.settings = &store;
    services.recentFiles = &recent;
    services.programPath = (folder / "ormel").string();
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
        for (int id : {130, 139})
        {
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
        QDir().mkpath(ORMEL_TEST_OUTPUT);
        EXPECT_TRUE(shot.save(QString(ORMEL_TEST_OUTPUT) + "/frame.png"));
        // The frame's own rendering shows the same window without a window manager's help.
        const QImage rendered = frame->grab().toImage();
        EXPECT_TRUE(rendered.save(QString(ORMEL_TEST_OUTPUT) + "/frame-grab.png"));
        frame->hide();
    }
    fs::remove_all(folder);
}
