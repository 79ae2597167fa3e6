// A scripted flight over the running program on a real X display: held keys
// move the camera through the view's own timer, and the picture changes.

#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Pumps events until done returns true or ms milliseconds have passed. The condition is tested
// before each pass, so one that already holds returns at once; without a condition the full time
// is used. A timeout is not reported, so callers check the state themselves.
void ProcessFor(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Compares every second pixel in both directions, so two 100 x 100 images give at most 2500.
// Images of different sizes count as wholly different and return the full pixel count.
int DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// The stores are declared before app because the application is given pointers to them, and
// members are destroyed in reverse order.
struct FlightProgram
{
    fs::path folder = NewTempFolder("ormel-xvfb-flight-");
    platform::MemorySettingsStore store;
    platform::MemorySettingsStore recent;
    std::unique_ptr<COrmelApp> app;

    bool Start()
    {
        fs::create_directories(folder / "Art");
        fs::create_directories(folder / "Models");
        // The global settings are replaced before the application is created, so that it starts
        // with paths inside the temporary folder.
        Settings() = ProgramSettings(folder.string(), (folder / "ormel").string());
        AppServices services;
        services.settings = &store;
        services.recentFiles = &recent;
        services.programPath = (folder / "ormel").string();
        services.dataFolder = (folder / "data").string();
        services.registerFileAssociation = false;
        app = std::make_unique<COrmelApp>(services);
        if (!app->InitInstance({}))
            return false;
        COrmelFrame* frame = app->Frame();
        ProcessFor(5000, [&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); });
        return frame->isVisible();
    }
    ~FlightProgram()
    {
        if (app && app->Frame())
            app->Frame()->hide();
        // The application goes first, while the folder it was pointed at still exists. Without
        // this reset it would be destroyed only after the destructor body, when the folder is
        // already gone.
        app.reset();
        fs::remove_all(folder);
    }
};

} // namespace

TEST(ViewFlightOnScreen, HeldKeysFlyTheViewAndThePictureFollows)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    FlightProgram program;
    ASSERT_TRUE(program.Start());
    COrmelView* view = program.app->Frame()->View();
    ASSERT_NE(view, nullptr);
    view->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
    // Activation comes asynchronously from the window system, so events are pumped until the view
    // has both the active window and the focus. The starting picture and angles are taken after
    // that.
    ProcessFor(15000, [&] { return view->isActiveWindow() && view->hasFocus(); });
    const QImage before = view->grab().toImage();
    const int pitch0 = view->Pitch(), yaw0 = view->Yaw();

    // Look up and turn, driven by the view's own 55-ms timer: held a while,
    // and on a busy machine until the timer has moved the camera both ways.
    QTest::keyPress(view, Qt::Key_PageUp);
    QTest::keyPress(view, Qt::Key_Left);
    // Looking up lowers the pitch, so its direction is checked; for the yaw any change will do.
    ProcessFor(15000, [&] { return view->Pitch() < pitch0 && view->Yaw() != yaw0; });
    QTest::keyRelease(view, Qt::Key_PageUp);
    QTest::keyRelease(view, Qt::Key_Left);
    // The picture follows once the view has drawn the new camera.
    const int changed = before.width() * before.height() / 400;
    // The threshold is 1/400 of all pixels, which is about 1% of those sampled: 1000 x 800 gives
    // 2000 out of 200000. Each pass replaces this image, so the final check and the saved file use
    // the last picture compared.
    QImage after = view->grab().toImage();
    ProcessFor(15000, [&] {
        after = view->grab().toImage();
        return DifferentPixels(before, after) > changed;
    });

    EXPECT_LT(view->Pitch(), pitch0);
    EXPECT_NE(view->Yaw(), yaw0);
    EXPECT_GT(DifferentPixels(before, after), changed);
    xvfbtest::SaveShot(before, "flight-before.png");
    xvfbtest::SaveShot(after, "flight-after.png");
}
