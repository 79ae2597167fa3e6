#pragma once

// The arithmetic of the open dialog's preview window apart from any window:
// its cells and size, where it goes beside the dialog, and which of the
// dialog's selected paths it shows.

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct PreviewRect
{
    int left = 0;
    int top = 0;
    int right = 0; // exclusive
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PreviewRect&) const = default;
};

struct PreviewGeometry
{
    int cells = 0;
    int columns = 0;
    int rows = 0;
    int cellWidth = 0; // scaled to the screen
    int cellHeight = 0;
    int gap = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    std::vector<PreviewRect> cellRects; // in the client area
};

inline constexpr int kMaxPreviewCells = 16;

// A preview of cells 1..16 (none outside), columns below 1 meaning one row,
// sizes given at 96 dots per inch and scaled to dpi (96 when 0 or less).
bool MakePreviewGeometry(int cells, int columns, int cellWidth, int cellHeight, int dpi,
                         PreviewGeometry& out);

// Where the preview (pw x ph) goes beside the dialog's bounds inside the work
// area: right of it, else left of it, else below it, else at the work area's
// bottom right; never past the bottom, left or top.
void PlacePreview(const PreviewRect& dialog, int pw, int ph, const PreviewRect& workArea, int& x, int& y);

// What a path in the selection is.
enum class PreviewPathKind
{
    File,
    Folder,
    Missing,
};

// The selected paths the preview shows: files only, with paths short enough
// for the game's 260-byte limit, at most cells of them, in order.
std::vector<std::string>
CollectPreviewPaths(const std::vector<std::string>& selection, int cells,
                    const std::function<PreviewPathKind(const std::string&)>& kindOf);

// A chosen path fits the 260-byte limit with its terminator.
bool FitsMaxPath(const std::string& path);

} // namespace platform
