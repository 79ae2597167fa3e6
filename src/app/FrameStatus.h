#pragma once

// The message pane of the frame's status bar, where the drawing tools report
// progress and refusals.

#include <string>

class QWidget;

// Shows the text in the message pane of the status bar of the window's frame
// (the main window it belongs to) until the next text; an empty text clears
// the pane. Nothing happens without a frame or when the frame has no status bar.
void SetFrameStatusText(QWidget* window, const std::string& text);
