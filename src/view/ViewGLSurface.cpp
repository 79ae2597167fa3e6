#include "view/ViewGLSurface.h"

#include <QOpenGLContext>
#include <algorithm>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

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
    if (fresh_)
        return;
    if (drawFrame && drawFrame())
        return;
    // Nothing drawn: the framebuffer must not show what an old one held.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context) {
        context->functions()->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        context->functions()->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}
