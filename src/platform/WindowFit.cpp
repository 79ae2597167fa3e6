#include "platform/WindowFit.h"

#include <algorithm>

namespace platform {

namespace {

// The start of a span of a length inside [areaStart, areaStart + areaLength):
// moved in from the far edge first, so that a span too long starts at the area's start.
int KeepInside(int start, int length, int areaStart, int areaLength)
{
    start = std::min(start, areaStart + areaLength - length);
    return std::max(start, areaStart);
}

} // namespace

FitRect ClientForFrame(const FitRect& frame, const FitMargins& borders)
{
    return {frame.left + borders.left, frame.top + borders.top,
            std::max(1, frame.width - borders.left - borders.right),
            std::max(1, frame.height - borders.top - borders.bottom)};
}

WindowFit FitWindowToView(const WindowFitInput& in)
{
    const int borderWidth = std::max(0, in.frame.width - in.clientWidth);
    const int borderHeight = std::max(0, in.frame.height - in.clientHeight);
    int width = in.clientWidth + (in.scrollWidth - in.viewportWidth);
    int height = in.clientHeight + (in.scrollHeight - in.viewportHeight);
    width = std::max(width, in.leastWidth);
    height = std::max(height, in.leastHeight);
    if (in.available.width > 0)
        width = std::min(width, in.available.width - borderWidth);
    if (in.available.height > 0)
        height = std::min(height, in.available.height - borderHeight);
    WindowFit fit;
    fit.clientWidth = std::max(1, width);
    fit.clientHeight = std::max(1, height);
    fit.left = in.frame.left;
    fit.top = in.frame.top;
    if (in.available.width > 0)
        fit.left = KeepInside(fit.left, fit.clientWidth + borderWidth, in.available.left, in.available.width);
    if (in.available.height > 0)
        fit.top = KeepInside(fit.top, fit.clientHeight + borderHeight, in.available.top, in.available.height);
    return fit;
}

} // namespace platform
