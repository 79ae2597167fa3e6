// Adjust Terrain Heights: the dialog, then one change of every height with
// the followers, the water and the lakes, as one undo step.

#include "app/OrmelDoc.h"
#include "app/RaiseLowerDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/TerrainAdjust.h"
#include "track/TrackPOD.h"
#include "view/OrmelView.h"

// Measures the height range once and uses it twice: to fill the dialog and again for the
// adjustment itself. View-only mode or a cancelled dialog leaves the track as it was.
void COrmelView::OnAdjustTerrainHeights()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    const TerrainHeightRange range = GetTerrainHeightRange(track);
    CRaiseLowerDlg dialog(this);
    dialog.lowest8 = range.lowest8;
    dialog.highest8 = range.highest8;
    dialog.avoidClipping = 1;
    if (range.fineHeights) {
        dialog.fineHeights = 1;
        dialog.maxHeight = range.maxHeight;
        dialog.lowest16 = range.lowest16;
        dialog.highest16 = range.highest16;
    }
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    TerrainAdjustRequest request;
    // Mode 1 asks for scaling; with any other mode the flag stays false. The steps, offset and
    // factor are all passed on whichever mode was chosen.
    request.scale = dialog.mode == 1;
    request.steps = dialog.steps;
    request.offset = dialog.offset;
    request.factor = dialog.factor;
    request.avoidClipping = dialog.avoidClipping != 0;
    request.moveObjects = dialog.moveObjects != 0;
    request.moveWater = dialog.moveWater != 0;
    const TerrainAdjustResult result = AdjustTerrainHeights(track, terrainUndo, range, request);
    // With a memory message the method stops here, before the picks are dropped or the edit is
    // finished.
    if (!result.memoryMessage.empty()) {
        platform::ShowMessage(this, result.memoryMessage, kAdjustHeightsTitle,
                              platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    ForgetPicks();
    FinishCheckedTerrainEdit(result.check);
}
