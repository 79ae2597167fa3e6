#pragma once

// Where a long operation reports its progress and learns that the user asked
// it to stop. Operations never open a window themselves.

#include <string>

namespace platform {

class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetPos(int position) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // True once the user asked the operation to stop.
    virtual bool Cancelled() const = 0;
};

} // namespace platform
