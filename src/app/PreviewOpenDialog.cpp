/*
 * Turns an OpenDialogRequest into the platform layer's file dialog request, runs the dialog and
 * hands back the paths that can be used. The optional check box and preview are set up before the
 * dialog runs. Afterwards over-long paths are dropped with one warning, and the check box state
 * goes back to the request only when at least one path is left.
 */
#include "app/PreviewOpenDialog.h"

#include "platform/PreviewLayout.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"

#include <QWidget>
#include <cstdio>

int RunPreviewOpenDialog(OpenDialogRequest& request, std::vector<std::string>& paths)
{
    paths.clear();
    if (request.filters.empty())
        return -1;

    platform::FileDialogRequest dialog;
    dialog.title = request.title;
    // Each pair adds name|patterns| and the line after the loop adds one more bar, so ("Art",
    // "*.a;*.b") gives "Art|*.a;*.b||".
    for (const auto& [name, patterns] : request.filters)
        dialog.filter += name + "|" + patterns + "|";
    dialog.filter += "|";
    dialog.filterIndex = request.typeIndex > 0 ? request.typeIndex : 1;
    dialog.defaultExtension = request.defaultExtension;
    dialog.startFolder = request.initialFolder;
    dialog.flags = platform::OFN_NOCHANGEDIR | platform::OFN_PATHMUSTEXIST | platform::OFN_FILEMUSTEXIST;
    if (request.multipleSelection)
        dialog.flags |= platform::OFN_ALLOWMULTISELECT;
    if (!request.checkBoxText.empty())
        dialog.checkBox = platform::FileDialogCheckBox{kOpenDialogCheckBoxId, request.checkBoxText,
                                                       request.checkBoxState != 0, true};
    // A cell count outside 1 to kMaxPreviewCells only drops the preview; the dialog still opens.
    if (request.previewCallback && request.previewCellCount >= 1 &&
        request.previewCellCount <= platform::kMaxPreviewCells) {
        platform::FileDialogPreview preview;
        preview.cells = request.previewCellCount;
        preview.columns = request.previewColumns;
        preview.cellWidth = request.cellWidth;
        preview.cellHeight = request.cellHeight;
        // The callback and user data are captured by value, so the lambda holds no reference to
        // the request.
        preview.draw = [callback = request.previewCallback, userData = request.userData](
                           std::span<void* const> cells, const std::vector<std::string>& selected) {
            std::vector<QWidget*> widgets;
            for (void* cell : cells)
                widgets.push_back(static_cast<QWidget*>(cell));
            callback(widgets, static_cast<int>(widgets.size()), selected, userData);
        };
        dialog.preview = std::move(preview);
    }

    if (!platform::OpenFileDialog(request.owner, dialog))
        return 0;

    std::vector<std::string> chosen = dialog.fileNames;
    // Falls back to the single name when the list is empty, so both forms of result go through the
    // same length check.
    if (chosen.empty() && !dialog.fileName.empty())
        chosen.push_back(dialog.fileName);
    int skipped = 0;
    for (std::string& path : chosen) {
        // The game and the track's names keep the 260-byte path limit.
        if (!platform::FitsMaxPath(path)) {
            ++skipped;
            continue;
        }
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    if (skipped > 0) {
        char text[128];
        std::snprintf(text, sizeof text, "%d file%s skipped because the full path is too long.", skipped,
                      skipped == 1 ? " was" : "s were");
        platform::ShowMessage(request.owner, text, "Open", platform::MB_OK | platform::MB_ICONWARNING);
    }
    // Returning here leaves checkBoxState as the caller set it, even if the user changed the box.
    if (paths.empty())
        return 0;
    if (dialog.checkBox)
        request.checkBoxState = dialog.checkBox->checked ? 1 : 0;
    return 1;
}
