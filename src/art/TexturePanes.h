#pragma once

// The arithmetic of the Textures window: thumbnail sizes, the track pane's and
// the folder pane's grids, hit tests, the scroll range, how the controls follow
// a size change, the splitter and where the window opens. The window itself
// only draws and routes input; everything it decides comes from here.

#include <array>
#include <cstdint>
#include <optional>

// The thumbnail edges the window offers, smallest first.
inline constexpr std::array<int, 5> kThumbnailEdges{32, 48, 64, 96, 128};
inline constexpr int kDefaultThumbnailIndex = 2; // 64

// 4 from 128 up, 3 from 96, 2 from 64, 1 from 48, else 0.
int ThumbnailSizeIndex(int edge);
// The edge the window opens with for a stored "Texture Zoom" (0 = default 64).
int ThumbnailEdgeFromSetting(int32_t zoom);

// ---- Track pane ----
inline constexpr int TrackPanePitch(int edge)
{
    return edge + 3;
}
// (pane width - 2) / pitch, at least 1.
int TrackPaneColumns(int paneWidth, int edge);

struct TrackScrollRange
{
    int maximum = 0;      // last row, 0 for an empty list
    int page = 1;         // visible rows, at least 1
    bool scrolls = false; // more rows than the pane shows
    int limit = 0;        // the highest first row that still fills the pane
};
TrackScrollRange TrackPaneScrollRange(int count, int columns, int paneHeight, int pitch);

// The texture whose cell holds the point (pane coordinates), -1 for none.
int TrackPaneHit(int x, int y, int scroll, int pitch, int columns, int count);
// Top-left of texture n's thumbnail in the pane.
struct PanePoint
{
    int x = 0;
    int y = 0;
};
PanePoint TrackThumbnailOrigin(int n, int scroll, int pitch, int columns);

// Rows moved by a scroll-bar action: line up/down, page up/down, thumb, top, bottom.
enum class ScrollAction
{
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    Thumb,
    Top,
    Bottom,
};
int TrackPaneScrollTo(ScrollAction action, int position, int thumb, int limit);

// Mouse wheel: deltas accumulate in units of 120, the remainder is kept; each
// unit moves max(1, lines / 3) rows (3 when the setting is one screen, lines < 0);
// turning away from the user (positive delta) scrolls up (negative rows).
struct WheelResult
{
    int rows = 0;
    int remainder = 0;
};
WheelResult TrackPaneWheel(int accumulated, int delta, int wheelLines);

// ---- Folder pane ----
struct FolderPaneGrid
{
    int columns = 1;
    int rows = 1;
    int pageSize = 1; // columns x rows, at most 256
};
inline constexpr int kMaxFolderPageSlots = 256;
FolderPaneGrid FolderPaneMetrics(int paneWidth, int paneHeight, int edge);
// Slots run down the columns: slot s is in column s / rows, row s % rows.
PanePoint FolderSlotOrigin(int slot, int rows, int edge);
// The slot under the point, -1 outside the grid or beyond the filled slots.
int FolderSlotAt(int x, int y, int edge, const FolderPaneGrid& grid, int filled);

// ---- Layout ----
inline constexpr int kAnchorLeft = 1;
inline constexpr int kAnchorTop = 2;
inline constexpr int kAnchorRight = 4;
inline constexpr int kAnchorBottom = 8;

struct PaneRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct TextureLayoutRecord
{
    int id = 0;
    PaneRect design; // client coordinates of the design size
    bool inFolderPane = false;
    int anchors = 0;
};
// At most 17 records.
inline constexpr int kMaxLayoutRecords = 17;

struct TextureLayoutFrame
{
    int designClientWidth = 0;
    int designClientHeight = 0;
    int leftPartWidth = 1; // design left edge of the folder pane less 4
    int paneWidth = 1;
    bool paneShown = false;
    int clientWidth = 0;
    int clientHeight = 0;
};
// The left part's width for the client size: at least 32.
int LayoutLeftWidth(const TextureLayoutFrame& frame);
PaneRect LayoutControl(const TextureLayoutRecord& record, const TextureLayoutFrame& frame);

// The splitter's x while the pane is shown.
inline int SplitterX(int clientWidth, int paneWidth)
{
    return clientWidth - paneWidth;
}
// The cursor turns into the west-east arrow from 2 left to 6 right of it.
bool OverSplitter(int x, int clientWidth, int paneWidth);
// Pane width while the splitter is dragged to x.
int DraggedPaneWidth(int clientWidth, int leftPartWidth, int minimumPaneWidth, int grabOffset, int x);

// ---- Placement ----
struct ScreenRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
struct TexturesPlacementInput
{
    ScreenRect stored;       // "Textures Rect", pane included
    int storedPaneWidth = 0; // "Texture Pane Width"
    int designWidth = 0;     // window with the pane
    int designHeight = 0;
    int minimumPaneWidth = 1;
    ScreenRect workArea; // nearest monitor
    ScreenRect virtualScreen;
};
struct TexturesPlacement
{
    int width = 0; // with the pane hidden
    int height = 0;
    std::optional<PanePoint> position; // none: the window keeps its default place
    int paneWidth = 1;
};
// No value when nothing usable is stored (left edge -1000 or less).
std::optional<TexturesPlacement> PlaceTexturesWindow(const TexturesPlacementInput& input);

// The window's left edge when the pane opens and it grows by paneWidth:
// kept inside the work area's right edge but not past its left edge.
int WidenedWindowLeft(int left, int width, int paneWidth, const ScreenRect& workArea);
