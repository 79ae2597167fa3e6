/*
 * Works out the music picker's opening size, place on the screen, control rectangles and column
 * widths from plain integers. The functions keep no state and touch no widgets, so a result
 * depends on the arguments alone.
 */
#include "app/StockMusicLayout.h"

#include <algorithm>

LayoutSize StockMusicOpenSize(const StockMusicTemplate& layout, LayoutSize saved)
{
    // Both directions must fit: one too small rejects the saved size as a whole, as does an unset
    // 0 by 0 whenever the template window is larger than that.
    if (saved.width >= layout.window.width && saved.height >= layout.window.height)
        return saved;
    // A template of 300 by 200 for both window and client opens at 450 by 400.
    return {layout.window.width + layout.client.width / 2, layout.window.height + layout.client.height};
}

LayoutRect FitWindowToWorkArea(const LayoutRect& window, LayoutSize wanted,
                               const std::optional<LayoutRect>& workArea)
{
    if (!workArea)
        return {window.left, window.top, window.left + wanted.width, window.top + wanted.height};
    const LayoutRect& area = *workArea;
    const int width = std::max(0, std::min(wanted.width, area.Width()));
    const int height = std::max(0, std::min(wanted.height, area.Height()));
    const int centreX = window.left + window.Width() / 2;
    const int centreY = window.top + window.Height() / 2;
    // A window from 100 to 300 has its centre at 200; widened to 600 it would start at -100, and
    // the clamp moves it to 0 when the area starts there.
    int left = centreX - width / 2;
    int top = centreY - height / 2;
    // The size fits the area, so pushing in from one side never pushes out of the other.
    left = std::clamp(left, area.left, area.right - width);
    top = std::clamp(top, area.top, area.bottom - height);
    return {left, top, left + width, top + height};
}

StockMusicControls LayOutStockMusic(const StockMusicTemplate& layout, LayoutSize client)
{
    // A client smaller than the template counts as no growth, so the recorded rectangles come back
    // unchanged.
    const int dx = std::max(0, client.width - layout.client.width);
    const int dy = std::max(0, client.height - layout.client.height);
    auto moveRight = [dx](LayoutRect rect) {
        rect.left += dx;
        rect.right += dx;
        return rect;
    };
    LayoutRect list = layout.list;
    list.right += dx;
    list.bottom += dy;
    return {list, moveRight(layout.ok), moveRight(layout.cancel)};
}

int StockMusicFirstDescriptionWidth(int listClientWidth)
{
    return std::max(0, listClientWidth - (kStockNameColumnWidth + 2));
}

std::optional<int> StockMusicDescriptionWidth(int listClientWidth, int nameColumnWidth)
{
    const int width = listClientWidth - nameColumnWidth - 2;
    // The smallest width given out is 41; at 40 or less the empty result tells the caller to leave
    // the column alone.
    if (width > 40)
        return width;
    return std::nullopt;
}
