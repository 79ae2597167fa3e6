#pragma once

// Tool bars, dialog bars and status panes of the main window, kept by their
// ids as object names. Bar buttons and controls route through the command
// router by id.

#include <QRect>
#include <string>
#include <vector>

class QDockWidget;
class QLabel;
class QMainWindow;
class QStatusBar;
class QToolBar;
class QWidget;

namespace platform {

class CommandRouter;

struct ToolButton
{
    int id = 0;       // 0 = separator
    std::string icon; // resource path of the button picture, may be empty
};

// A tool bar docked at the top; buttons whose command has no handler anywhere
// on the route are left out.
QToolBar* AddToolBar(QMainWindow& frame, CommandRouter& router, int id, const std::string& title,
                     const std::vector<ToolButton>& buttons);

// A dialog bar docked on the right, holding the given content widget.
QDockWidget* AddDialogBar(QMainWindow& frame, int id, const std::string& title, QWidget* content);

// The main window's status bar, with the id as object name. Its message pane
// takes the width that the panes leave free, and never less than room for a
// few letters and the ellipsis; a message longer than the pane shows cut with
// an ellipsis, and whole in the pane's tool tip.
QStatusBar* AddStatusBar(QMainWindow& frame, int id);
// The message pane, in the bar's coordinates.
QRect StatusMessageArea(const QStatusBar& bar);

// Status panes after the message pane; each pane is a label with the
// indicator id as object name, sized for its sample text.
struct StatusPane
{
    int id;
    std::string sample;
};
void AddStatusPanes(QMainWindow& frame, const std::vector<StatusPane>& panes);
QLabel* StatusPaneLabel(QMainWindow& frame, int id);

} // namespace platform
