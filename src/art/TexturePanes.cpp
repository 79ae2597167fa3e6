/*
 * Computes the geometry of the Textures window from plain numbers, holding no state between calls.
 * Each pane has a grid function, a function giving a cell's origin and a hit test, and these must
 * agree on pitch and margins or clicks land on the wrong texture. The track pane fills row by row
 * and scrolls by whole rows, while the folder pane fills column by column in pages. The rest
 * places controls for a client size, follows the splitter and picks the opening rectangle.
 */
#include "art/TexturePanes.h"

#include <algorithm>

// An edge between two sizes rounds down: 100 gives index 3, the 96-pixel thumbnail.
int ThumbnailSizeIndex(int edge)
{
    if (edge >= 128)
        return 4;
    if (edge >= 96)
        return 3;
    if (edge >= 64)
        return 2;
    if (edge >= 48)
        return 1;
    return 0;
}

int ThumbnailEdgeFromSetting(int32_t zoom)
{
    // Only zero means the default; a stored 50 becomes 48, and a negative value ends at the
    // smallest edge, 32.
    if (zoom == 0)
        return kThumbnailEdges[kDefaultThumbnailIndex];
    return kThumbnailEdges[std::size_t(ThumbnailSizeIndex(zoom))];
}

int TrackPaneColumns(int paneWidth, int edge)
{
    return std::max(1, (paneWidth - 2) / TrackPanePitch(edge));
}

TrackScrollRange TrackPaneScrollRange(int count, int columns, int paneHeight, int pitch)
{
    TrackScrollRange range;
    columns = std::max(1, columns);
    // Rounds up so a part-filled last row counts: 10 textures in 4 columns give (10 + 3) / 4 = 3
    // rows.
    const int rows = (std::max(0, count) + columns - 1) / columns;
    range.maximum = std::max(0, rows - 1);
    range.page = std::max(1, paneHeight / std::max(1, pitch));
    range.scrolls = rows > range.page;
    range.limit = std::max(0, rows - range.page);
    return range;
}

int TrackPaneHit(int x, int y, int scroll, int pitch, int columns, int count)
{
    // Tested before dividing, because integer division truncates toward zero and would put a point
    // in the left margin into column 0.
    if (x < 2 || y < 1 || pitch <= 0)
        return -1;
    const int column = (x - 2) / pitch;
    const int row = (y - 1) / pitch + scroll;
    if (column >= columns || row < 0)
        return -1;
    const long n = long(row) * columns + column;
    return n < count ? int(n) : -1;
}

PanePoint TrackThumbnailOrigin(int n, int scroll, int pitch, int columns)
{
    columns = std::max(1, columns);
    return {2 + (n % columns) * pitch, 2 + (n / columns - scroll) * pitch};
}

int TrackPaneScrollTo(ScrollAction action, int position, int thumb, int limit)
{
    int next = position;
    switch (action) {
    case ScrollAction::LineUp:
        next = position - 1;
        break;
    case ScrollAction::LineDown:
        next = position + 1;
        break;
    case ScrollAction::PageUp:
        next = position - 3;
        break;
    case ScrollAction::PageDown:
        next = position + 3;
        break;
    case ScrollAction::Thumb:
        next = thumb;
        break;
    case ScrollAction::Top:
        next = 0;
        break;
    case ScrollAction::Bottom:
        next = limit;
        break;
    }
    // The clamp ends every action, so a line up from row 0 stays there and a list that fits the
    // pane always returns 0.
    return std::clamp(next, 0, std::max(0, limit));
}

WheelResult TrackPaneWheel(int accumulated, int delta, int wheelLines)
{
    const int total = accumulated + delta;
    // Division truncates toward zero, so the remainder keeps its sign: a total of -150 gives units
    // -1, a move of +step rows and a remainder of -30 for the next call.
    const int units = total / 120;
    const int step = wheelLines < 0 ? 3 : std::max(1, wheelLines / 3);
    return {-units * step, total - units * 120};
}

FolderPaneGrid FolderPaneMetrics(int paneWidth, int paneHeight, int edge)
{
    FolderPaneGrid grid;
    grid.columns = std::max(1, (paneWidth - 2) / (edge + 2));
    grid.rows = std::max(1, (paneHeight - 1) / (edge + 10));
    grid.pageSize = std::min(kMaxFolderPageSlots, grid.columns * grid.rows);
    return grid;
}

PanePoint FolderSlotOrigin(int slot, int rows, int edge)
{
    rows = std::max(1, rows);
    return {1 + (slot / rows) * (edge + 2), 1 + (slot % rows) * (edge + 10)};
}

int FolderSlotAt(int x, int y, int edge, const FolderPaneGrid& grid, int filled)
{
    if (x < 0 || y < 0)
        return -1;
    const int column = x / (edge + 2);
    const int row = y / (edge + 10);
    if (column >= grid.columns || row >= grid.rows)
        return -1;
    // With edge 64 and 3 rows, the point (70, 80) is in column 70 / 66 = 1 and row 80 / 74 = 1, so
    // slot 1 + 1 * 3 = 4.
    const int slot = row + column * grid.rows;
    return slot < filled ? slot : -1;
}

int LayoutLeftWidth(const TextureLayoutFrame& frame)
{
    const int c = std::max(1, frame.leftPartWidth);
    const int d = std::max(1, frame.paneWidth);
    // A client area narrower than the design is treated as the design width, so the left part
    // never drops below its own.
    int a = std::max(frame.clientWidth, frame.paneShown ? c + d : c);
    if (frame.paneShown)
        a -= d;
    return std::max(32, a);
}

PaneRect LayoutControl(const TextureLayoutRecord& record, const TextureLayoutFrame& frame)
{
    const int c = std::max(1, frame.leftPartWidth);
    const int d = std::max(1, frame.paneWidth);
    const int a = LayoutLeftWidth(frame);
    const PaneRect& r = record.design;
    // Right edges follow the growth of the part the control belongs to. With a left part of 400, a
    // pane of 200 and a client width of 700, the left part becomes 500: a left-anchored pane
    // control at 404 moves to 504, and a right-anchored one moves its right edge by 700 - 600 =
    // 100.
    const int referenceWidth = record.inFolderPane ? a + d : a;
    const int designReference = record.inFolderPane ? frame.designClientWidth : c;

    PaneRect out;
    if (record.anchors & kAnchorLeft)
        out.left = record.inFolderPane ? r.left + a - c : r.left;
    else
        out.left = r.left + referenceWidth - designReference;
    out.right =
        record.anchors & kAnchorRight ? r.right + referenceWidth - designReference : out.left + r.Width();

    // Only growth counts; a client area shorter than the design leaves the vertical positions as
    // designed.
    const int grow = std::max(frame.clientHeight - frame.designClientHeight, 0);
    out.top = record.anchors & kAnchorTop ? r.top : r.top + grow;
    out.bottom = record.anchors & kAnchorBottom ? r.bottom + grow : out.top + r.Height();

    // No control gets smaller than its design size.
    out.right = std::max(out.right, out.left + r.Width());
    out.bottom = std::max(out.bottom, out.top + r.Height());
    return out;
}

bool OverSplitter(int x, int clientWidth, int paneWidth)
{
    const int splitter = SplitterX(clientWidth, paneWidth);
    return x >= splitter - 2 && x <= splitter + 6;
}

int DraggedPaneWidth(int clientWidth, int leftPartWidth, int minimumPaneWidth, int grabOffset, int x)
{
    // The cap is applied last, so the left part's width wins over the minimum pane width when both
    // cannot fit.
    return std::min(clientWidth - leftPartWidth, std::max(minimumPaneWidth, clientWidth + grabOffset - x));
}

std::optional<TexturesPlacement> PlaceTexturesWindow(const TexturesPlacementInput& in)
{
    if (in.stored.left <= -1000)
        return std::nullopt;
    TexturesPlacement out;
    int width = std::max(in.stored.Width(), in.designWidth);
    int height = std::max(in.stored.Height(), in.designHeight);
    // One side too large for the work area resets both sides to the design size.
    if (width > in.workArea.Width() || height > in.workArea.Height()) {
        width = in.designWidth;
        height = in.designHeight;
    }
    const ScreenRect& screen = in.virtualScreen;
    if (in.stored.left <= screen.right - 32 && in.stored.top <= screen.bottom - 32 &&
        in.stored.left > -32000 && in.stored.top > -32000)
        out.position = PanePoint{in.stored.left, in.stored.top};
    // A stored pane width that no longer fits falls back to the minimum.
    int pane = in.storedPaneWidth;
    // The pane may take what the left part's design width leaves over: with a design width of 900,
    // a minimum pane of 200 and a window of 1000, at most 300.
    if (pane < in.minimumPaneWidth || pane > width - (in.designWidth - in.minimumPaneWidth))
        pane = in.minimumPaneWidth;
    out.paneWidth = pane;
    // The window opens with the pane hidden.
    out.width = std::max(1, width - pane);
    out.height = height;
    return out;
}

int WidenedWindowLeft(int left, int width, int paneWidth, const ScreenRect& workArea)
{
    int next = left;
    if (next + width + paneWidth > workArea.right)
        next = workArea.right - width - paneWidth;
    // A window that already began left of the work area is not pushed right. Otherwise, from left
    // 100 with width 800, pane 300 and work area 0 to 1000, the shift to -100 stops at 0.
    return std::max(next, std::min(left, workArea.left));
}
