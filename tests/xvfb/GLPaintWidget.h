#pragma once

// What the pixel tests on a real context share: a GL widget that runs the
// test's drawing in paintGL, and a bounded wait for the window system.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <functional>

class GLPaintWidget : public QOpenGLWidget
{
public:
    std::function<void()> paint;

protected:
    void paintGL() override
    {
        if (paint)
            paint();
    }
};

// Runs the event loop until done() holds or five seconds pass, then lets
// pending paints finish.
inline void ProcessUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
