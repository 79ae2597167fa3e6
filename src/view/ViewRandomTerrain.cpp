// Random Terrain: the generator's dialog, then its result as the track's
// heights in one undo step, which the lake check may take back.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/Modal.h"
#include "track/RandomTerrain.h"
#include "track/TrackPOD.h"
#include "view/OrmelView.h"
#include "view/TerrainGenDlg.h"

void COrmelView::OnRandomTerrain()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    ProgramSettings& settings = Settings();
    const TerrainGenTarget target = TerrainGenTargetFor(track.terrain.GetMode(), track.GetWorldCells());
    CTerrainGenDlg dialog(this);
    dialog.side = target.side;
    dialog.fine = target.fine ? 1 : 0;
    dialog.label = target.label;
    dialog.maxHeight = track.terrain.GetMaxHeight();
    dialog.feetMode = track.IsVersion6Track() && target.fine ? 1 : 0;
    // "Auto Terrain" holds ground, valley, hill and smoothness; "Seed" the seed and, above it, the kind.
    dialog.ground8 = settings.autoTerrain[0];
    dialog.valley8 = settings.autoTerrain[1];
    dialog.hill8 = settings.autoTerrain[2];
    dialog.smooth8 = settings.autoTerrain[3];
    dialog.seed = settings.seed & 0xFF;
    dialog.kind = (settings.seed >> 8 & 0xFF) > 1 ? 0 : settings.seed >> 8 & 0xFF;
    dialog.rememberedWidth = settings.terrainGeneratorSize.width;
    dialog.rememberedHeight = settings.terrainGeneratorSize.height;
    const int answer = platform::RunModal(dialog);
    if (dialog.rememberedWidth > 0 && dialog.rememberedHeight > 0)
        settings.terrainGeneratorSize = {dialog.rememberedWidth, dialog.rememberedHeight};
    if (answer != platform::IDOK)
        return;
    settings.seed = (dialog.seed & 0xFF) | (dialog.kind & 0xFF) << 8;
    settings.autoTerrain = {dialog.ground8, dialog.valley8, dialog.hill8, dialog.smooth8};

    if (!dialog.resultValid || !CanTakeGeneratedTerrain(track.terrain, dialog.side, dialog.fine != 0))
        return;
    terrainUndo.Save(track);
    TakeGeneratedTerrain(track.terrain, dialog.side, dialog.fine != 0, dialog.result, dialog.heights8);
    FinishCheckedTerrainEdit(terrainUndo.CheckLakesAfterEdit(track, "Generate Terrain"));
}
