#pragma once

// What the pixel tests on a real context share: a GL widget that runs the
// test's drawing in paintGL, and a bounded wait for the window system.

#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QWidget>
#include <array>
#include <cstdint>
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

// A square window holding one paint widget, the device over it, and a texture
// list whose palette makes one index plain green (the tests' background).
struct GLPaintSurface
{
    QWidget window;
    GLPaintWidget* widget = new GLPaintWidget;
    gl::QtGlDevice device{widget};
    CTextureDB textures;

    GLPaintSurface(int side, uint8_t greenIndex)
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        palette[greenIndex] = {0, 255, 0, 0};
        textures.SetPaletteFromEntries(palette);
        window.resize(side, side);
        widget->setParent(&window);
        widget->setGeometry(0, 0, side, side);
    }
    // True once the widget's context is valid.
    bool Show()
    {
        window.show();
        ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
        return device.HasContext();
    }
};
