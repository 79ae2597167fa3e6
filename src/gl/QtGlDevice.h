#pragma once

// The GL surface of a QOpenGLWidget (compatibility profile) as the renderer's
// device. The widget owns the context; when the window system recreates it
// (the widget moved to another top-level window) the loss handler runs while
// the old context can still be made current, and the serial changes.

#include "gl/GlDevice.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLWidget;

namespace gl {

class QtGlDevice final : public GlDevice
{
public:
    explicit QtGlDevice(QOpenGLWidget* widget);
    ~QtGlDevice() override;
    QtGlDevice(const QtGlDevice&) = delete;
    QtGlDevice& operator=(const QtGlDevice&) = delete;

    bool HasContext() const override;
    uint64_t ContextSerial() const override;
    bool MakeCurrent() override;
    void DoneCurrent() override;
    const FunctionTable* Functions() override;
    void* ProcAddress(const char* name) override;
    void SetLossHandler(std::function<void()> handler) override;
    bool BeginOffscreen(int width, int height) override;
    bool EndOffscreen(QImage* image) override;

private:
    void Watch(QOpenGLContext* context);

    QPointer<QOpenGLWidget> widget_;
    QOpenGLContext* watched_ = nullptr;
    QMetaObject::Connection connection_;
    uint64_t serial_ = 0;
    static uint64_t nextSerial_;
    FunctionTable table_;
    bool tableFilled_ = false;
    // Between MakeCurrent and DoneCurrent (repeated MakeCurrent calls need one DoneCurrent).
    bool held_ = false;
    // The context was already current when it was taken (inside the widget's
    // paint): DoneCurrent then leaves it so.
    bool wasCurrent_ = false;
    std::function<void()> lossHandler_;
    std::unique_ptr<QOpenGLFramebufferObject> offscreen_;
};

} // namespace gl
