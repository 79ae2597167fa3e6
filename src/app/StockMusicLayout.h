#pragma once

// The stock music picker's sizing and layout arithmetic, apart from the
// widgets: how big it opens, how it fits the screen's work area, where its
// controls go for a client size and how wide the description column is.

#include <optional>

struct LayoutSize
{
    int width = 0;
    int height = 0;
    bool operator==(const LayoutSize&) const = default;
};

// Right and bottom exclusive.
struct LayoutRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const LayoutRect&) const = default;
};

// The picker as built: its window and client sizes and where its list and
// buttons sit.
struct StockMusicTemplate
{
    LayoutSize window;
    LayoutSize client;
    LayoutRect list;
    LayoutRect ok;
    LayoutRect cancel;
};

// The size the picker opens at: the template window grown by half the client
// width and the whole client height, or the saved size when that is at least
// the template window in both directions.
LayoutSize StockMusicOpenSize(const StockMusicTemplate& layout, LayoutSize saved);

// The window rectangle for the wanted size: width and height limited to the
// work area, the centre kept where the window was, then pushed back inside
// the work area. Without a work area only the size changes (top-left kept).
LayoutRect FitWindowToWorkArea(const LayoutRect& window, LayoutSize wanted,
                               const std::optional<LayoutRect>& workArea);

struct StockMusicControls
{
    LayoutRect list;
    LayoutRect ok;
    LayoutRect cancel;
};
// For a client size: the list keeps its top-left corner and grows with the
// client beyond the template's; the buttons move right by as much. Never
// smaller than the template.
StockMusicControls LayOutStockMusic(const StockMusicTemplate& layout, LayoutSize client);

// The name column's width and the description column's widths: at opening
// the list's client width - 62 (not below 0); after a layout the list's client width - the
// name column - 2, but only when that is more than 40 (nothing otherwise).
inline constexpr int kStockNameColumnWidth = 60;
int StockMusicFirstDescriptionWidth(int listClientWidth);
std::optional<int> StockMusicDescriptionWidth(int listClientWidth, int nameColumnWidth);
