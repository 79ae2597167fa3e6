// The right button and the loss of the mouse: the right-button drag belongs to
// the click-and-paint mode; every other mode leaves the right button to the
// context menu. A view that loses the mouse mid-press ends what the press began.

#include "app/OrmelDoc.h"
#include "view/OrmelView.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <utility>

void COrmelView::OnRButtonDown(QPoint point)
{
    if (editMode != kEditClickNPaint || ViewOnlyMode())
        return;
    rightPressed = true;
    rightMoved = false;
    rightStartCell = -1;
    rightPoint = point;
    clickNPaint->OnRButtonDown(point.x(), point.y());
}

bool COrmelView::OnRButtonUp(QPoint point)
{
    if (editMode != kEditClickNPaint || !rightPressed) {
        rightPressed = false;
        return false;
    }
    rightPressed = false;
    rightStartCell = -1;
    // A drag or an erase stroke keeps the context menu away.
    const bool consumed = clickNPaint->OnRButtonUp(point.x(), point.y());
    return std::exchange(rightMoved, false) || consumed;
}

void COrmelView::OnCaptureChanged()
{
    // The release goes elsewhere now: no drag continues, and a stroke the lake
    // check blocked may start afresh with the next press.
    const bool hadBand = rubberBand != 0;
    wallTool.dragging = false;
    leftHeld = false;
    rubberBand = 0;
    groupClick = false;
    rightPressed = false;
    rightMoved = false;
    terrainBrush.strokeBlocked = false;
    clickNPaint->OnCaptureLost();
    if (hadBand)
        ReDisplay();
}

// Each edit mode has its own popup; the menu is made afresh for every click.
void COrmelView::contextMenuEvent(QContextMenuEvent* e)
{
    // A right-click while a wall is being drawn finishes it.
    if (fallTool.drawing) {
        FinishWaterfallDrawing();
        e->accept();
        return;
    }
    if (wallTool.drawing) {
        FinishWallDrawing();
        e->accept();
        return;
    }
    // Off the picture a click has nothing to act on.
    if (e->reason() == QContextMenuEvent::Mouse && !IsOnPicture(e->pos())) {
        e->accept();
        return;
    }
    if (editMode == kEditClickNPaint) {
        // A mouse click's popup comes with the release (no drag); the keyboard's at once.
        if (e->reason() != QContextMenuEvent::Mouse)
            OnContextMenu(QPoint(-1, -1), QCursor::pos());
        e->accept();
        return;
    }
    if (editMode == kEditTextures)
        OnTextureContextMenu(e->globalPos());
    else if (editMode == kEditObjects)
        OnObjectContextMenu(e->pos(), e->globalPos());
    else
        OnContextMenu(e->pos(), e->globalPos());
    e->accept();
}
