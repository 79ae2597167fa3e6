/*
 * Works out where a preview window and its cells go and which selected files fill them.
 * MakePreviewGeometry gives the client size and the cell rectangles, PlacePreview puts a window of
 * a given size beside a dialog, and CollectPreviewPaths picks the paths. No state is kept between
 * calls.
 */
#include "platform/PreviewLayout.h"

#include "platform/Paths.h"

#include <algorithm>

namespace platform {

namespace {

int Scale(int value, int dpi)
{
    // Adding 48, half of 96, rounds to the nearest pixel: 6 at 120 dpi is 768 / 96 = 8. The
    // product is taken in long long so that it cannot overflow.
    return static_cast<int>((static_cast<long long>(value) * dpi + 48) / 96);
}

} // namespace

bool MakePreviewGeometry(int cells, int columns, int cellWidth, int cellHeight, int dpi, PreviewGeometry& out)
{
    if (cells < 1 || cells > kMaxPreviewCells)
        return false;
    if (dpi <= 0)
        dpi = 96;
    out = {};
    out.cells = cells;
    out.columns = columns < 1 ? cells : std::min(columns, cells);
    // Rounds up so that a part-filled last row counts: 5 cells in 2 columns need 3 rows.
    out.rows = (cells + out.columns - 1) / out.columns;
    out.cellWidth = Scale(std::max(1, cellWidth), dpi);
    out.cellHeight = Scale(std::max(1, cellHeight), dpi);
    out.gap = Scale(6, dpi);
    out.clientWidth = out.columns * out.cellWidth + (out.columns + 1) * out.gap;
    out.clientHeight = out.rows * out.cellHeight + (out.rows + 1) * out.gap;
    for (int i = 0; i < cells; ++i) {
        const int left = out.gap + (i % out.columns) * (out.cellWidth + out.gap);
        const int top = out.gap + (i / out.columns) * (out.cellHeight + out.gap);
        out.cellRects.push_back({left, top, left + out.cellWidth, top + out.cellHeight});
    }
    return true;
}

void PlacePreview(const PreviewRect& dialog, int pw, int ph, const PreviewRect& work, int& x, int& y)
{
    // Tries the dialog's right side, then its left, then below it, and last the bottom right
    // corner of the work area.
    x = dialog.right + 2;
    y = dialog.top;
    if (x + pw > work.right) {
        x = dialog.left - pw - 2;
        if (x < work.left) {
            x = dialog.left;
            y = dialog.bottom + 2;
            if (y + ph > work.bottom) {
                x = work.right - pw;
                y = work.bottom - ph;
            }
        }
    }
    if (y + ph > work.bottom)
        y = work.bottom - ph;
    // Done last, so a window larger than the work area keeps its top left corner inside.
    x = std::max(x, work.left);
    y = std::max(y, work.top);
}

bool FitsMaxPath(const std::string& path)
{
    return path.size() + 1 <= static_cast<std::size_t>(kMaxPath);
}

std::vector<std::string> CollectPreviewPaths(const std::vector<std::string>& selection, int cells,
                                             const std::function<PreviewPathKind(const std::string&)>& kindOf)
{
    std::vector<std::string> paths;
    for (const std::string& path : selection) {
        if (static_cast<int>(paths.size()) >= cells)
            break;
        if (path.empty() || !FitsMaxPath(path))
            continue;
        if (kindOf && kindOf(path) != PreviewPathKind::File)
            continue;
        paths.push_back(path);
    }
    return paths;
}

} // namespace platform
