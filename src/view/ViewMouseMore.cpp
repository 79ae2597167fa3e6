// The right button and the loss of the mouse: the right-button drag belongs to
// the click-and-paint mode; every other mode leaves the right button to the
// context menu. A view that loses the mouse mid-press ends what the press began.

#include "app/OrmelDoc.h"
#include "view/OrmelView.h"

#include <utility>

void COrmelView::OnRButtonDown(QPoint point)
{
    if (editMode != kEditClickNPaint || ViewOnlyMode())
        return;
    rightPressed = true;
    rightMoved = false;
    rightStartCell = -1;
    clickPoint = point;
}

bool COrmelView::OnRButtonUp(QPoint)
{
    if (editMode != kEditClickNPaint || !rightPressed) {
        rightPressed = false;
        return false;
    }
    rightPressed = false;
    rightStartCell = -1;
    // A drag that moved keeps the context menu away.
    return std::exchange(rightMoved, false);
}

void COrmelView::OnCaptureChanged()
{
    // The release goes elsewhere now: no drag continues, and a stroke the lake
    // check blocked may start afresh with the next press.
    const bool hadBand = rubberBand != 0;
    leftHeld = false;
    rubberBand = 0;
    groupClick = false;
    rightPressed = false;
    rightMoved = false;
    terrainBrush.strokeBlocked = false;
    if (hadBand)
        ReDisplay();
}
