// The terrain brush in the view: the bar's settings shaped into the brush
// tables once per change, and one stamp at the hovered grid point per click,
// Space press or single-point "Altitude" change.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/TerrainBrush.h"
#include "track/TerrainEdit.h"
#include "view/OrmelView.h"

#include <algorithm>
#include <chrono>

namespace {

bool HasFullMap(const CTerrainGrid& grid)
{
    return grid.GetMode() == kTerrainFullMap && grid.GetFullMapHeights() != nullptr;
}

} // namespace

void COrmelView::RebuildTerrainBrush()
{
    if (!brushRandomSeeded) {
        // Bumps only need values 0..255 that differ from run to run.
        brushRandom.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        brushRandomSeeded = true;
    }
    TerrainBrush& brush = terrainBrush;
    brush.tool = std::clamp(terrainTool, 0, kBrushToolCount - 1);
    brush.width = terrainWidth;
    brush.height = terrainHeight;
    brush.orientation = terrainOrientation;
    brush.curvature = terrainCurvature;
    brush.amount = groundLevel16;
    brush.amountSteps = RoundDiv256(groundLevel16);
    ::RebuildTerrainBrush(brush, HasFullMap(document.track.terrain),
                          [this] { return int(brushRandom() & 0xFF); });
    // The limits lower the settings themselves.
    terrainWidth = brush.width;
    terrainHeight = brush.height;
}

void COrmelView::ApplyTerrainBrush()
{
    TerrainBrush& brush = terrainBrush;
    if (ViewOnlyMode() || hoveredVertex < 0 || brush.strokeBlocked)
        return;
    CTrackPOD& track = document.track;
    CTerrainGrid& grid = track.terrain;
    // A track of the other grid kind came in since the last shaping: its limits differ.
    if (brush.fineGrid != HasFullMap(grid))
        RebuildTerrainBrush();
    // The single-point tool takes the bar's amount as it is now, without a rebuild.
    if (brush.tool == kBrushToolSinglePoint) {
        brush.amount = groundLevel16;
        brush.amountSteps = RoundDiv256(groundLevel16);
    }
    int x = 0, z = 0;
    if (HasFullMap(grid)) {
        if (hoveredPrecisionVertex < 0)
            return;
        x = hoveredPrecisionVertex & 0xFFFF;
        z = (hoveredPrecisionVertex >> 16) & 0xFFFF;
    } else if (!GetHoveredVertexXZ(x, z)) {
        return;
    }
    // One undo step, and the lake check, which may take the stamp back.
    const TerrainEditResult result = ApplyTerrainBrushStep(track, terrainUndo, brush, x, z);
    if (!result.applied)
        return;
    if (result.check.cancelled) {
        // A held button stamps no more until it is pressed again.
        if (leftHeld)
            brush.strokeBlocked = true;
        platform::ShowMessage(this, result.check.message, result.check.caption,
                              platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    document.SetModifiedFlag(true);
    UpdateMapBuffer();
}
