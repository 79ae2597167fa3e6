#pragma once

// What the renderer draws on: the window's GL surface. It stands where a
// window's device context would, so the renderer's context handling runs
// against a fake in tests. The Qt backing is QtGlDevice (the view's
// QOpenGLWidget); its context belongs to the widget and may be recreated by
// the window system (a move to another top-level window).

#include "gl/GLFunctions.h"

#include <cstdint>
#include <functional>

class QImage;

namespace gl {

class GlDevice
{
public:
    virtual ~GlDevice() = default;

    // A context exists behind the surface.
    virtual bool HasContext() const = 0;
    // Changes whenever the surface's context is replaced by a new one; 0 = none.
    virtual uint64_t ContextSerial() const = 0;
    // Makes the surface's context current (and its framebuffer bound); false
    // when there is no context or it cannot be made current.
    virtual bool MakeCurrent() = 0;
    // Undoes MakeCurrent; leaves a context current that already was before it.
    virtual void DoneCurrent() = 0;
    // The table of the context's entry points; null keeps the installed one.
    virtual const FunctionTable* Functions() { return nullptr; }
    // An extension entry point of the current context, or null.
    virtual void* ProcAddress(const char* name) = 0;
    // Presents the frame (nothing where the window system composes it).
    virtual void SwapBuffers() {}
    // False when the surface cannot change its swap interval.
    virtual bool HasSwapInterval() const { return false; }
    virtual void SetSwapInterval(int interval) { (void)interval; }
    // Called while the context can still be made current, just before the
    // window system destroys it. One handler; null removes it.
    virtual void SetLossHandler(std::function<void()> handler) { (void)handler; }
    // Off-screen drawing in the surface's context: a framebuffer of the given
    // size bound until EndOffscreen, which reads it back top row first.
    virtual bool BeginOffscreen(int width, int height)
    {
        (void)width;
        (void)height;
        return false;
    }
    virtual bool EndOffscreen(QImage* image)
    {
        (void)image;
        return false;
    }
};

} // namespace gl
