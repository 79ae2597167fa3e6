// The running program on a 1366 x 768 screen (its own test run): a new track
// with a hill, trees of the sample .BIN model and a selected object, shot in
// the software and the OpenGL view; the window and every window its menus
// open fit the screen.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "support/MenuWindows.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "view/DisplaySize.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

const QSize kScreen(1366, 768);

void SettleFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int DistinctColours(const QImage& image, const QRect& area)
{
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

class Screen1366 : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || screen->size() != kScreen)
            GTEST_SKIP() << "needs a 1366 x 768 screen (its own test run)";
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-shots-"));
        frame = app->Frame();
        view = frame->View();
        ASSERT_NE(view, nullptr);
        frame->show();
        QElapsedTimer clock;
        clock.start();
        while (!(frame->windowHandle() && frame->windowHandle()->isExposed()) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        frame->OnTimer(kTimerStartup);
        SettleFor(300);
    }
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        Settings().alwaysShowObjects = 0;
        if (app && app->Frame())
            app->Frame()->hide();
        Stop();
    }
    CTrackPOD& Track() { return app->Document()->track; }

    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
};

} // namespace

TEST_F(Screen1366, ANewTrackWithAHillTreesAndASelectedObjectInBothRenderers)
{
    const QRect available = frame->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(frame->frameGeometry()));
    CTrackPOD& track = Track();
    const int cells = track.terrain.GetCells();

    // The objects mode, which draws the objects; which way the camera looks:
    // the side on which a box ahead is drawn.
    ASSERT_TRUE(frame->Router().Execute(32796));
    Settings().alwaysShowObjects = 1;
    Settings().useOpenGL = 0;
    int aheadX = 0, aheadZ = 0;
    for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        auto box = std::make_unique<TrackObject>();
        box->x = view->CameraX() + 700 * dx;
        box->z = view->CameraY() + 700 * dz;
        box->y = view->CameraAltitude() / 3;
        box->width = box->length = box->height = 12;
        track.objects.Set(0, std::move(box));
        view->Redraw();
        if (!view->DrawList().empty()) {
            aheadX = dx;
            aheadZ = dz;
            break;
        }
    }
    track.objects.Take(0);
    ASSERT_TRUE(aheadX != 0 || aheadZ != 0);

    // A round hill 500 ft ahead, 96 ft high, 9 cells across.
    const int hillX = view->CameraX() / 64 + 16 * aheadX, hillZ = view->CameraY() / 64 + 16 * aheadZ;
    uint8_t* heights = track.terrain.GetHeights8();
    for (int dz = -5; dz <= 5; ++dz)
        for (int dx = -5; dx <= 5; ++dx) {
            const double r = std::sqrt(double(dx * dx + dz * dz)) / 5.0;
            if (r >= 1.0)
                continue;
            uint8_t& h = heights[std::size_t((hillZ + dz) * cells + hillX + dx)];
            h = uint8_t(std::min(255, h + int(48 * (1 + std::cos(r * 3.14159265)) / 2)));
        }

    // Trees of the sample model on the near slope and beside it, and one box.
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(SampleTreeModelBytes(), "MODELS\\TREE48.BIN"));
    CTrackModel& tree = *model;
    track.models.Set(0, std::move(model));
    view->BuildModelMesh(tree);
    ASSERT_NE(tree.displayMesh, nullptr);
    const int sideX = -aheadZ, sideZ = aheadX;
    int slot = 0;
    for (int k = -3; k <= 3; ++k) {
        auto object = std::make_unique<TrackObject>();
        const int ahead = 640 + 40 * std::abs(k);
        object->x = view->CameraX() + ahead * aheadX + 70 * k * sideX;
        object->z = view->CameraY() + ahead * aheadZ + 70 * k * sideZ;
        object->y = track.terrain.GetHeight8At(object->x, object->z);
        object->width = object->length = 4;
        object->height = 48;
        object->SetModel(&tree);
        track.objects.Set(slot++, std::move(object));
    }
    auto box = std::make_unique<TrackObject>();
    box->x = view->CameraX() + 560 * aheadX + 60 * sideX;
    box->z = view->CameraY() + 560 * aheadZ + 60 * sideZ;
    box->y = track.terrain.GetHeight8At(box->x, box->z);
    box->width = box->length = box->height = 16;
    const int selected = slot;
    track.objects.Set(slot++, std::move(box));
    view->RefreshViewArea();
    view->UpdateMapBuffer();
    // The box selected, once the mode change has reached the view.
    SettleFor(200);
    view->SetCurrentObject(selected);

    QDir().mkpath(ORMEL_TEST_OUTPUT);
    for (const bool gl : {false, true}) {
        SCOPED_TRACE(gl ? "OpenGL" : "software");
        Settings().useOpenGL = gl ? 1 : 0;
        view->Redraw();
        SettleFor(500);
        view->Redraw();
        SettleFor(300);
        if (gl) {
            ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
        }
        ASSERT_EQ(view->CurrentObject(), selected);
        const QImage shot = frame->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const std::string name = std::string("screen-1366-") + (gl ? "opengl" : "software") + ".png";
        EXPECT_TRUE(shot.save(QString::fromStdString(std::string(ORMEL_TEST_OUTPUT) + "/" + name)));
        // The whole screen, and on it the whole window with its view.
        EXPECT_EQ(shot.size(), kScreen);
        EXPECT_TRUE(available.contains(frame->frameGeometry()));
        const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), QSize(640, 480));
        ASSERT_TRUE(QRect(QPoint(0, 0), kScreen).contains(viewOnScreen));
        // The picture holds sky, ground with its grid, the trees and the marks.
        EXPECT_GE(DistinctColours(shot, viewOnScreen), 4);
        // Above the horizon the background, below it the terrain.
        EXPECT_NE(shot.pixel(viewOnScreen.center().x(), viewOnScreen.top() + 5),
                  shot.pixel(viewOnScreen.center().x(), viewOnScreen.bottom() - 5));
    }
}

TEST_F(Screen1366, EveryWindowTheMenusOpenFitsTheScreen)
{
    const QRect available = frame->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(frame->frameGeometry()));
    std::string tooLarge;
    std::set<std::string> seen;
    for (const menuwindows::Opened& window : menuwindows::OpenEveryMenuWindow(*frame)) {
        seen.insert(window.id);
        if (window.outer.width() > available.width() || window.outer.height() > available.height())
            tooLarge += window.id + " (" + window.what + "): " + std::to_string(window.outer.width()) + "x" +
                        std::to_string(window.outer.height()) + "\n";
    }
    EXPECT_TRUE(tooLarge.empty()) << tooLarge;
    EXPECT_TRUE(seen.count("144")) << "Track Components was not opened";
}
