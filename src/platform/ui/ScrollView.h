#pragma once

// Scrolling windows: the main view scrolls over a display larger than its
// window (the view's scroll sizes are the display's), the frame resizes to
// fit the view up to the screen's available area, and a dialog bar scrolls
// when the window is too short for it.

#include <QScrollArea>

namespace platform {

// The area the main window holds its view in: the view fills it and never
// shrinks below its scroll sizes, past which the area shows scroll bars.
QScrollArea* MakeScrollView(QWidget* view, QWidget* parent);
// The view's scroll sizes; an empty size lets the view follow the area.
void SetScrollSizes(QWidget& view, QSize size);
// What the window shows of the view, scroll bars left aside: the size a
// display that follows the window takes.
QSize ScrollViewClientSize(QWidget& view);
// Resizes the view's top-level window so that the view shows the scroll
// sizes whole: larger or smaller, but never past the screen's available
// area, and kept inside it. A maximised or full-screen window stays as it is.
void ResizeParentToFit(QWidget& view, QSize scrollSizes);

// A dialog bar's contents in a dock: as tall as the contents when there is
// room, scrolling when the window is too short, never scrolling sideways.
class BarScrollArea final : public QScrollArea
{
public:
    explicit BarScrollArea(QWidget* contents, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int ScrollBarExtent() const;
};

} // namespace platform
