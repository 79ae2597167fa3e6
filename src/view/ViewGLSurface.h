#pragma once

// The view's OpenGL surface: a QOpenGLWidget over the view's frame area that
// the renderer draws into through its GlDevice. Frames are drawn when the
// view asks (outside paintGL, with the widget's context made current); the
// widget keeps its framebuffer between paints, so a paint only presents. When
// the framebuffer is new (first show, resize) a paint asks for a frame.
// Mouse input passes through to the view underneath; the view keeps focus.

#include <QOpenGLWidget>
#include <functional>

class ViewGLSurface final : public QOpenGLWidget
{
public:
    explicit ViewGLSurface(QWidget* parent);

    // Draws a frame with the context current (inside paintGL); false when none could be drawn.
    std::function<bool()> drawFrame;
    // The context was made (once per context).
    std::function<void()> contextReady;
    // The framebuffer holds a frame drawn since it was made.
    void SetFresh(bool fresh) { fresh_ = fresh; }
    bool Fresh() const { return fresh_; }

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    bool fresh_ = false;
};

// With ORMEL_REPORT_FIRST_FRAME set in the environment, the first frame of
// each renderer that the view paints is told once on standard error
// ("ormel: first frame drawn (OpenGL)"): a script that starts the program
// waits for it.
void ReportFirstViewFrame(bool openGL);
