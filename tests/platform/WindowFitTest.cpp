// Fitting the main window around its scrolling view: it grows or shrinks by
// what the view lacks, stops at the screen's available area and stays inside it.

#include "platform/WindowFit.h"

#include <gtest/gtest.h>

using platform::FitRect;
using platform::FitWindowToView;
using platform::WindowFit;
using platform::WindowFitInput;

TEST(WindowFit, TheWindowFitsTheViewUpToTheAvailableArea)
{
    struct Case
    {
        const char* what;
        WindowFitInput in;
        // The position is that of the outer frame, while the size is the inner one without
        // borders: a window that fits keeps 900 x 600, not 910 x 630.
        WindowFit expected;
    };
    // A window of 900 x 600 (borders 10 wide, 30 tall) whose view shows 640 x 420.
    const FitRect frame{100, 50, 910, 630};
    const FitRect screen1366{0, 0, 1366, 768};
    // Each input gives the frame, the inner size, the size the view shows, the size it wants, the
    // available area and optionally a least inner size. In the first case the width is 900 + 800 -
    // 640 = 1060. The height would be 600 + 600 - 420 = 780, but 768 less the 30 of borders allows
    // 738. The frame is then 768 tall, so it moves up from 50 to 0. An empty area lifts both the
    // size limit and the shift.
    const Case cases[] = {
        {"grows to a larger display, moving up to stay on the screen",
         {frame, 900, 600, 640, 420, 800, 600, screen1366},
         {100, 0, 1060, 738}},
        {"shrinks to a smaller one", {frame, 900, 600, 640, 420, 320, 240, screen1366}, {100, 50, 580, 420}},
        {"stays when it fits", {frame, 900, 600, 640, 420, 640, 420, screen1366}, {100, 50, 900, 600}},
        {"stops at the available area and moves inside it",
         {frame, 900, 600, 640, 420, 1920, 1080, screen1366},
         {0, 0, 1356, 738}},
        {"moves back from the far edges",
         {{1000, 500, 910, 630}, 900, 600, 640, 420, 640, 420, screen1366},
         {456, 138, 900, 600}},
        {"a panel's edge counts",
         {{0, 0, 910, 630}, 900, 600, 640, 420, 1024, 768, {0, 28, 1366, 740}},
         {0, 28, 1284, 710}},
        {"no screen known: only the view counts",
         {frame, 900, 600, 640, 420, 1920, 1080, {}},
         {100, 50, 2180, 1260}},
        {"not below the least size the window can take",
         {frame, 900, 600, 640, 420, 320, 240, screen1366, 700, 650},
         {100, 50, 700, 650}},
        {"the least size too stops at the available area",
         {frame, 900, 600, 640, 420, 320, 240, screen1366, 700, 900},
         {100, 0, 700, 738}},
        {"never below one pixel", {frame, 900, 600, 640, 420, -5000, -5000, screen1366}, {100, 50, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitWindowToView(c.in), c.expected) << c.what;
}
