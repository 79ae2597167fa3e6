/*
 * Lends a QOpenGLWidget's context to the renderer and follows its lifetime. MakeCurrent takes the
 * context and passes it to Watch, which gives a new context its serial and listens for its
 * destruction. Functions then fills the table on first use, and DoneCurrent gives the context
 * back. When the context is about to go, the loss handler runs before the serial and the table are
 * given up.
 */
#include "gl/QtGlDevice.h"

#include "gl/QtGLFunctionTable.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>

namespace gl {

uint64_t QtGlDevice::nextSerial_ = 0;

QtGlDevice::QtGlDevice(QOpenGLWidget* widget) : widget_(widget) {}

QtGlDevice::~QtGlDevice()
{
    QObject::disconnect(connection_);
    // The renderer's calls go through the installed table: never leave ours there.
    if (GetFunctionTable() == &table_)
        SetFunctionTable(nullptr);
}

void QtGlDevice::Watch(QOpenGLContext* context)
{
    // Each successful MakeCurrent comes through here, so an unchanged context must return at once;
    // going on would hand out a new serial and refill the table.
    if (context == watched_)
        return;
    QObject::disconnect(connection_);
    watched_ = context;
    tableFilled_ = false;
    serial_ = context ? ++nextSerial_ : 0;
    if (!context)
        return;
    connection_ = QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, [this] {
        // The widget can still make the dying context current here.
        if (lossHandler_)
            lossHandler_();
        // The reset follows the handler, so that Functions still serves the old table while the
        // handler frees its GL objects.
        QObject::disconnect(connection_);
        watched_ = nullptr;
        serial_ = 0;
        tableFilled_ = false;
    });
}

bool QtGlDevice::HasContext() const
{
    return widget_ && widget_->context() && widget_->context()->isValid();
}

uint64_t QtGlDevice::ContextSerial() const
{
    if (!HasContext())
        return 0;
    if (widget_->context() != watched_)
        return nextSerial_ + 1; // a context not yet seen: differs from every serial handed out
    return serial_;
}

bool QtGlDevice::MakeCurrent()
{
    if (!HasContext())
        return false;
    // Only the first of repeated calls looks: a later one would find the context current through
    // our own call, and DoneCurrent would then not release it.
    if (!held_) {
        wasCurrent_ = QOpenGLContext::currentContext() == widget_->context();
        held_ = true;
    }
    widget_->makeCurrent();
    if (QOpenGLContext::currentContext() != widget_->context())
        return false;
    Watch(widget_->context());
    return true;
}

void QtGlDevice::DoneCurrent()
{
    if (!held_)
        return;
    held_ = false;
    if (!wasCurrent_ && widget_)
        widget_->doneCurrent();
}

const FunctionTable* QtGlDevice::Functions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !widget_ || context != widget_->context())
        return nullptr;
    // A failed fill leaves the flag false, so the next call tries again.
    if (!tableFilled_)
        tableFilled_ = FillFunctionTable(*context, table_);
    return tableFilled_ ? &table_ : nullptr;
}

void* QtGlDevice::ProcAddress(const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

void QtGlDevice::SetLossHandler(std::function<void()> handler)
{
    lossHandler_ = std::move(handler);
}

bool QtGlDevice::BeginOffscreen(int width, int height)
{
    if (QOpenGLContext::currentContext() == nullptr || width <= 0 || height <= 0)
        return false;
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    offscreen_ = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    if (!offscreen_->isValid() || !offscreen_->bind()) {
        offscreen_.reset();
        return false;
    }
    return true;
}

// With a null image the picture is dropped, but the framebuffer is still released and the widget's
// own one restored.
bool QtGlDevice::EndOffscreen(QImage* image)
{
    if (!offscreen_)
        return false;
    // OpenGL keeps its rows bottom-up; the picture is handed over top row first.
    if (image)
        *image = offscreen_->toImage(true);
    offscreen_->release();
    offscreen_.reset();
    if (widget_)
        QOpenGLFramebufferObject::bindDefault();
    if (widget_ && widget_->context() == QOpenGLContext::currentContext())
        widget_->makeCurrent(); // back on the widget's own framebuffer
    return true;
}

} // namespace gl
