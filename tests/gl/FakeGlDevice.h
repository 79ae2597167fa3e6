#pragma once

// A GL surface for renderer tests: its context, its failures and its
// replacement are set by the test, and what the renderer asks of it is logged
// into the recording GL table's call list.

#include "RecordingGL.h"
#include "gl/GlDevice.h"

#include <QImage>
#include <set>
#include <string>

class FakeGlDevice : public gl::GlDevice
{
public:
    explicit FakeGlDevice(RecordingGL& rec) : rec_(rec) {}

    bool hasContext = true;
    bool makeCurrentWorks = true;
    uint64_t serial = 1;
    bool swapInterval = false;
    bool offscreen = true;
    std::set<std::string> procs = {"glGenBuffers", "glDeleteBuffers", "glBindBuffer", "glBufferData"};
    std::vector<std::string> asked;
    std::function<void()> lossHandler;
    bool current = false;

    bool HasContext() const override { return hasContext; }
    uint64_t ContextSerial() const override { return hasContext ? serial : 0; }
    bool MakeCurrent() override
    {
        rec_.calls.push_back("makecurrent");
        current = hasContext && makeCurrentWorks;
        return current;
    }
    void DoneCurrent() override
    {
        rec_.calls.push_back("donecurrent");
        current = false;
    }
    void* ProcAddress(const char* name) override
    {
        asked.push_back(name);
        static int token;
        return procs.count(name) ? &token : nullptr;
    }
    void SwapBuffers() override { rec_.calls.push_back("swap"); }
    bool HasSwapInterval() const override { return swapInterval; }
    void SetSwapInterval(int interval) override
    {
        rec_.calls.push_back("swapinterval " + std::to_string(interval));
    }
    void SetLossHandler(std::function<void()> handler) override { lossHandler = std::move(handler); }
    bool BeginOffscreen(int width, int height) override
    {
        rec_.calls.push_back("offscreen " + std::to_string(width) + "x" + std::to_string(height));
        return offscreen;
    }
    bool EndOffscreen(QImage* image) override
    {
        rec_.calls.push_back("readback");
        if (image)
            *image = QImage(8, 8, QImage::Format_RGB32);
        return true;
    }

    // The window system replaces the context, warning first.
    void ReplaceContext()
    {
        if (lossHandler)
            lossHandler();
        ++serial;
    }

private:
    RecordingGL& rec_;
};
