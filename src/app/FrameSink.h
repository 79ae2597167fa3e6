#pragma once

// What views and tool windows report to the main window: a notification code
// with its value, and the two notifications that carry memory of the sender
// as typed calls (1093 the selection rectangle, 1199 a texture name).

#include <cstdint>
#include <string>

class FrameSink
{
public:
    virtual ~FrameSink() = default;
    virtual void Notify(int code, std::intptr_t value) = 0;
    // 1093: the views copy their selection rectangle into rect[0..3].
    virtual void NotifySelectionRect(int* rect) = 0;
    // 1199: the texture name for the status bar.
    virtual void NotifyTextureName(const std::string& name) = 0;
};
