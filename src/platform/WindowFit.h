#pragma once

// The arithmetic of a window's frame apart from any window: fitting a main
// window around its scrolling view (the window grows or shrinks until the
// view's visible area is as large as the view's scroll sizes, but never past
// the screen's available area, where the view scrolls instead), and the
// window's own area inside the frame its settings store.

namespace platform {

struct FitRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FitRect&) const = default;
};

struct WindowFitInput
{
    FitRect frame;       // the window with the window manager's borders
    int clientWidth = 0; // the window without them
    int clientHeight = 0;
    int viewportWidth = 0; // what the view shows of itself now, without scroll bars
    int viewportHeight = 0;
    int scrollWidth = 0; // the size the view wants to show whole
    int scrollHeight = 0;
    FitRect available;  // the screen's area for windows
    int leastWidth = 0; // the smallest the window can be (its bars scrolling), 0 for none
    int leastHeight = 0;
};

struct WindowFit
{
    int left = 0; // the window's new position, borders included
    int top = 0;
    int clientWidth = 0; // its new size without the borders
    int clientHeight = 0;
    bool operator==(const WindowFit&) const = default;
};

// The borders a window manager puts around a window's own area.
struct FitMargins
{
    int left = 0;
    int top = 0; // the title bar
    int right = 0;
    int bottom = 0;
};

// The window's own area that, with the borders around it, covers the frame
// rectangle wanted: the rectangle the settings store for a window. Each side
// at least 1.
FitRect ClientForFrame(const FitRect& frame, const FitMargins& borders);

// The client grows or shrinks by what the viewport lacks or has to spare, so
// that the view shows the display exactly, yet not below the least size the
// window can take (its bars scroll when they are taller than that); the whole
// window then stays inside the available area (the size first, then the
// position), each side at least 1.
WindowFit FitWindowToView(const WindowFitInput& in);

} // namespace platform
