// The program started on a real X display in a temporary folder of its own,
// its main window shown, and the small helpers the screenshot tests share.

#pragma once

#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "support/ProgramInFolder.h"
#include "support/ScopedTempFolder.h"
#include "support/TestOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace xvfbtest {

// Lets the window system map and paint a window; gives up after some seconds
// (on a busy machine the window system can be slow to answer).
inline void ProcessUntilShown(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits until done holds, some seconds at most (on a busy machine the window
// manager can be slow to answer); whether it held.
inline bool SettleUntil(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the program's event loop as the program does, ended by what the test
// sets off; after ms milliseconds a watchdog ends it with 99 and sets gaveUp,
// so the test never hangs.
inline int ExecWithWatchdog(int ms, bool& gaveUp)
{
    gaveUp = false;
    QObject scope;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &scope, [&] {
        gaveUp = true;
        QCoreApplication::exit(99);
    });
    watchdog.start(ms);
    const int result = QCoreApplication::exec();
    watchdog.stop();
    return result;
}

// The distinct colours of every step-th pixel of area (the whole image when empty).
inline int CountColours(const QImage& image, int step, QRect area = {})
{
    if (area.isEmpty())
        area = image.rect();
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += step)
        for (int x = area.left(); x <= area.right(); x += step)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Keeps a screenshot under the tests' output folder, whole whatever another
// copy of the test keeps there at the same time.
inline void SaveShot(const QImage& image, const std::string& name)
{
    EXPECT_TRUE(WriteTestOutput(name, [&](const std::string& path) {
        return image.save(QString::fromStdString(path));
    })) << name;
}

struct ShownProgram : ProgramInFolder
{
    // The program's folder is made at once, so that a test can lay settings
    // out for it before the start.
    explicit ShownProgram(const std::string& folderName) { folder = NewTempFolder(folderName + "-"); }
    ShownProgram(const ShownProgram&) = delete;
    ShownProgram& operator=(const ShownProgram&) = delete;

    bool Start()
    {
        if (!StartIn(folder, true))
            return false;
        COrmelFrame* frame = app->Frame();
        ProcessUntilShown([&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); });
        return frame->isVisible();
    }
    ~ShownProgram()
    {
        if (app && app->Frame())
            app->Frame()->hide();
        app.reset();
        std::filesystem::remove_all(folder);
    }
};

} // namespace xvfbtest
