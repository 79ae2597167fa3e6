#include "view/ViewGLSurface.h"

#include <QOpenGLContext>
#include <algorithm>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <cstdio>
#include <cstdlib>

ViewGLSurface::ViewGLSurface(QWidget* parent) : QOpenGLWidget(parent)
{
    setObjectName(QStringLiteral("OrmelViewGL"));
    // The fixed-function renderer needs a compatibility context with a depth buffer.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(std::max(24, format.depthBufferSize()));
    setFormat(format);
    // Frames are drawn when the view renders, not on paint: keep them between paints.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ViewGLSurface::initializeGL()
{
    fresh_ = false;
    if (contextReady)
        contextReady();
}

void ViewGLSurface::resizeGL(int, int)
{
    fresh_ = false;
}

void ViewGLSurface::paintGL()
{
    if (fresh_ || (drawFrame && drawFrame())) {
        ReportFirstViewFrame(true);
        return;
    }
    // Nothing drawn: the framebuffer must not show what an old one held.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context) {
        context->functions()->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        context->functions()->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void ReportFirstViewFrame(bool openGL)
{
    static const bool wanted = std::getenv("ORMEL_REPORT_FIRST_FRAME") != nullptr;
    static bool told[2] = {false, false};
    if (!wanted || told[openGL ? 1 : 0])
        return;
    told[openGL ? 1 : 0] = true;
    std::fprintf(stderr, "ormel: first frame drawn (%s)\n", openGL ? "OpenGL" : "software");
    std::fflush(stderr);
}
