// The waterfall tool of the terrain mode: a crest drawn point by point along
// the edge the water pours over, and the waterfall under a ground point.

#include "app/OrmelDoc.h"
#include "platform/WinCodes.h"
#include "view/OrmelView.h"
#include "water/WaterfallPick.h"

void COrmelView::ShowCrestStatus()
{
    const int n = int(fallTool.drawn.size());
    SetToolStatus(
        "Waterfall: " + std::to_string(n) + " point" + (n == 1 ? "" : "s") +
        " - click along the edge the water pours over; Enter or right-click finishes, Backspace undoes a "
        "point, Esc cancels");
}

void COrmelView::StartWaterfallDrawing(int target)
{
    if (ViewOnlyMode() || editMode != kEditTerrain || !UsingOpenGL())
        return;
    fallTool.drawing = true;
    fallTool.drawn.clear();
    fallTool.target = target;
    ShowCrestStatus();
    Redraw();
}

bool COrmelView::OnWaterfallDrawClick(int x, int y)
{
    if (!fallTool.drawing)
        return false;
    if (editMode != kEditTerrain) {
        CancelWaterfallDrawing();
        return false;
    }
    double xf = 0, zf = 0;
    if (!ScreenToWorldFeet(x, y, xf, zf))
        return false;
    const std::optional<WaterfallPoint> point =
        NextCrestPoint(fallTool.drawn, document.track.GetWorldCells(), xf, zf);
    if (!point)
        return false;
    fallTool.drawn.push_back(*point);
    if (int(fallTool.drawn.size()) >= WaterfallEntry::kMaxPoints) {
        FinishWaterfallDrawing();
        return true;
    }
    ShowCrestStatus();
    Redraw();
    return true;
}

bool COrmelView::OnWaterfallDrawKey(int vk)
{
    if (!fallTool.drawing)
        return false;
    switch (vk) {
    case platform::VK_BACK:
        if (!fallTool.drawn.empty())
            fallTool.drawn.pop_back();
        ShowCrestStatus();
        Redraw();
        return true;
    case platform::VK_RETURN:
        FinishWaterfallDrawing();
        return true;
    case platform::VK_ESCAPE:
        CancelWaterfallDrawing();
        return true;
    case platform::VK_SPACE:
        return true;
    default:
        return false;
    }
}

void COrmelView::FinishWaterfallDrawing()
{
    // The drawn crest is not kept: no waterfall is made or reshaped from it yet.
    StopWaterfallDrawing();
    Redraw();
}

void COrmelView::CancelWaterfallDrawing()
{
    if (!fallTool.drawing)
        return;
    StopWaterfallDrawing();
    Redraw();
}

void COrmelView::StopWaterfallDrawing()
{
    if (!fallTool.drawing)
        return;
    fallTool.drawing = false;
    fallTool.drawn.clear();
    fallTool.target = -1;
    SetToolStatus("");
}

int COrmelView::PickWaterfall(double xFeet, double zFeet) const
{
    return PickWaterfallAt(document.track.waterfalls, document.track.GetWorldCells(), xFeet, zFeet);
}
