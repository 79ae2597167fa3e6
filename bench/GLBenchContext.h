#pragma once

// What the GL benchmarks share: one application for the process and a shown
// widget whose OpenGL context is waited for (at most 5 s; run under xvfb-run).

#include "gl/QtGlDevice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <benchmark/benchmark.h>

namespace glbench {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "ormel-bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Shows the widget at the size; true once its context is valid.
inline bool ShowWithContext(QOpenGLWidget& widget, int width, int height)
{
    App();
    widget.resize(width, height);
    widget.show();
    QElapsedTimer clock;
    clock.start();
    while (!(widget.context() && widget.context()->isValid()) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return widget.context() && widget.context()->isValid();
}

// A shown widget of the size and the device over its context.
struct Surface
{
    QOpenGLWidget widget;
    gl::QtGlDevice device{&widget};

    Surface(int width, int height) { ShowWithContext(widget, width, height); }
    // False, with the benchmark told why, when no context came.
    bool Ready(benchmark::State& state)
    {
        if (device.HasContext())
            return true;
        state.SkipWithError("no GL context (run under xvfb-run)");
        return false;
    }
};

} // namespace glbench
