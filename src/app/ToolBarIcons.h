#pragma once

// Pictures of the tool bars' buttons (the main window's and the Patterns
// window's): the platform's own icons where one fits, small drawn ones
// otherwise, so that no button has to show its text.

#include <QIcon>

// The picture of a tool-bar command; null for a command without one (the bar then draws its initial).
QIcon ToolBarIcon(int command);
