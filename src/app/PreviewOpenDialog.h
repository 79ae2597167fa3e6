#pragma once

// The open dialog of the editor's load commands: Qt's own file dialog, with
// an optional check box and an optional "Preview" tool window beside it that
// the caller draws into for the files currently selected.

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// Draws the preview: (the cell widgets, the number of cells, the selected
// file paths, the user data). Runs on the UI thread and is never re-entered.
using OpenPreviewCallback = std::function<void(std::span<QWidget* const> cells, int count,
                                               const std::vector<std::string>& paths, void* userData)>;

struct OpenDialogRequest
{
    QWidget* owner = nullptr;
    std::string title;
    // (name, patterns "*.a;*.b"); at least one.
    std::vector<std::pair<std::string, std::string>> filters;
    int typeIndex = 0; // 1-based file type selected first; 0 keeps the first
    std::string defaultExtension;
    std::string initialFolder;
    bool multipleSelection = false;
    std::string checkBoxText; // empty: no check box
    int checkBoxState = 0;    // in: initial; out after a choice: final
    OpenPreviewCallback previewCallback;
    void* userData = nullptr;
    int previewCellCount = 0; // 1..16, else no preview
    int previewColumns = 0;   // below 1: all cells in one row
    int cellWidth = 0;        // at 96 dots per inch
    int cellHeight = 0;
};

// The check box's control id in the dialog.
inline constexpr int kOpenDialogCheckBoxId = 3001;

// 1 when files were chosen (paths holds their full paths), 0 when the user
// cancelled or nothing usable was chosen, -1 when the dialog cannot be used
// (no file types given). paths is emptied first.
int RunPreviewOpenDialog(OpenDialogRequest& request, std::vector<std::string>& paths);
