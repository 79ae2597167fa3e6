// The waterfalls and walls of the OpenGL frame: the view keeps the
// waterfalls' solutions up to date, builds one draw record per waterfall and
// per wall every frame and hands them to the renderer; the mists that hold a
// fog slot go on to the fog-volume pass.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"

#include <algorithm>

void COrmelView::BuildWaterfallDrawList()
{
    if (fallTool.drawing && editMode != kEditTerrain)
        StopWaterfallDrawing();
    waterfallRecords.clear();
    waterfallMists.waterfalls.clear();
    CTrackPOD& track = document.track;
    if (track.waterfalls.IsEmpty() && !(fallTool.drawing && !fallTool.drawn.empty()))
        return;
    waterfallSolutions.Update(track);
    const ProgramSettings& s = Settings();
    int fogObjects = 0;
    for (long slot = 0; slot < long(track.objects.Capacity()); ++slot)
        if (const TrackObject* object = track.objects.Get(slot); object && object->type == kObjectFog)
            ++fogObjects;
    WaterfallDrawInput input;
    input.list = &track.waterfalls;
    input.lakes = &track.lakes;
    input.solutions = waterfallSolutions.Solutions();
    input.errorBits = waterfallSolutions.ErrorBits();
    input.sampler = waterfallSolutions.Sampler();
    input.mistPreview = editMode == kEditObjects || s.alwaysShowObjects != 0;
    input.fogObjectCount = fogObjects;
    input.previewWeather = std::clamp(s.previewWeather, 0, 8);
    input.dialogWaterfall = fallTool.dialog;
    input.drawing = fallTool.drawing;
    input.drawnPoints = fallTool.drawn;
    BuildWaterfallDrawRecords(input, waterfallRecords, waterfallMists);
    if (!waterfallRecords.empty())
        renderer.DrawWaterfalls(waterfallRecords.data(), int(waterfallRecords.size()));
}

void COrmelView::BuildWallDrawList()
{
    CTrackPOD& track = document.track;
    WallDrawInput input;
    input.walls = &track.walls;
    input.ground = MakeTerrainWallGround(track.terrain);
    input.showWalls = Settings().showWalls != 0;
    input.wallMode = editMode == kEditWalls;
    input.pickedWall = wallTool.pickedWall;
    input.pickedPoint = wallTool.pickedPoint;
    input.drawing = wallTool.drawing;
    input.drawnPoints = wallTool.drawn;
    wallRecords = BuildWallDrawRecords(input);
    if (!wallRecords.empty())
        renderer.DrawWalls(wallRecords.data(), int(wallRecords.size()));
}
