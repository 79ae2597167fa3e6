// The 8-bit software frame: terrain, water, the arena and the draw list's
// objects and ground boxes interleaved by depth into the view's frame buffer.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "render/RasterSettings.h"
#include "track/GroundBox.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "view/ModelMesh.h"
#include "view/OrmelView.h"

#include <algorithm>
#include <vector>

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

// Corner k of a collider box: -W for k & 3 in {0, 1}, -L for {0, 3}, -H below.
void SetColliderCorners(CPolyMesh& mesh, const TrackObject& object)
{
    // Half sizes in position units; the mesh keeps them x 64.
    const int32_t w = object.width, l = object.length, h = object.height;
    for (int k = 0; k < 8; ++k) {
        const int q = k & 3;
        mesh.SetVertex(k, {q == 0 || q == 1 ? -w : w, q == 0 || q == 3 ? -l : l, k < 4 ? -h : h});
    }
}

} // namespace

void COrmelView::RenderSoftwareFrame()
{
    std::fill(frame.indices.begin(), frame.indices.end(), uint8_t(backgroundIndex));
    const RasterTarget& target = GetRasterTarget();
    if (target.width != frame.width || target.height != frame.height ||
        frame.indices.size() < std::size_t(target.rowBytes) * std::size_t(target.height))
        return;
    const Frame8 pixels(frame.indices.data(), frame.indices.size());
    const ProgramSettings& s = Settings();
    CTrackPOD& track = document.track;
    // The software renderer always draws the 32-ft grid.
    ShowGridNotice();

    // The software renderer never draws more than 128 x 128 cells.
    const int keptWindow = viewWindow;
    if (viewWindow > 256)
        viewWindow = 128;

    // The software path refreshes what the OpenGL path left stale.
    softwareRequest = true;
    if (gridMeshes.terrain.GetVertexCount() != viewWindow * viewWindow) {
        BuildViewGridMeshes();
        RefreshViewArea();
    } else if (!gridMeshes.fresh) {
        RefreshViewArea();
    }
    softwareRequest = false;

    SetupSoftwareCamera();
    // The backdrop stays around the camera: drawn with the rotation only. A
    // frame that fell back from OpenGL draws none.
    if (!UsingOpenGL() && !wireFlag && s.showBackdrop && track.backdropModel && track.backdropModel->displayMesh)
        static_cast<CPolyMesh*>(track.backdropModel->displayMesh)->ProjectAndRasterize(pixels, &matrixStack, 0);
    matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude, false);
    ResetSplitPools();
    drawCount = 0;
    // Always the software projection: the bands below need screen depths.
    BuildDrawList(false);
    int32_t bandDepth = drawCount > 0 ? drawList[0].projected[2] - 64 : 1500;

    matrixStack.BeginMmxProjection();
    const bool showWater = s.showWater != 0;
    const int cull = wireFlag ? 1 : overlayIndex;
    bool rasterized = false;
    std::vector<CPolyMesh*> terrainMeshes;
    std::vector<CPolyMesh*> waterMeshes;
    if (gridMeshes.TileCount() > 0) {
        for (int i = 0; i < gridMeshes.TileCount(); ++i) {
            terrainMeshes.push_back(&gridMeshes.Tile(i)->terrain);
            waterMeshes.push_back(&gridMeshes.Tile(i)->water);
        }
    } else {
        terrainMeshes.push_back(&gridMeshes.terrain);
        waterMeshes.push_back(&gridMeshes.water);
    }
    if (viewWindow > 64) {
        // Wide windows go to the z-buffered rasterizer; when it refuses, the meshes draw the terrain.
        if (editMode != kEditTerrain && editMode != kEditWalls)
            gridMeshes.terrain.Project(&matrixStack, cull != 0);
        EndMmxProjection();
        const TerrainRasterSource source = TerrainRasterSourceFromTrack(track);
        TerrainRasterOptions options;
        options.wireOnly = wireFlag != 0;
        options.filledWireColour = uint8_t(overlayIndex);
        options.wireOnlyColour = uint8_t(wireIndex);
        options.untexturedColour = uint8_t(track.palette.FindNearest(96, 0, 96));
        rasterized = terrainRasterizer.Render(pixels, frame.width, frame.height, frame.width / 2, frame.height / 2,
                                              &matrixStack, &source, &terrainTdb, cameraCellX, cameraCellY,
                                              viewWindow, options, showWater) != 0;
        matrixStack.BeginMmxProjection();
    }
    if (!rasterized)
        for (CPolyMesh* mesh : terrainMeshes)
            mesh->Project(&matrixStack, cull != 0);
    EndMmxProjection();

    // The arena model at the arena centre.
    CPolyMesh* arena = nullptr;
    if (track.stadiumFlag && s.showBackdrop && track.backdropModel && track.backdropModel->displayMesh) {
        arena = static_cast<CPolyMesh*>(track.backdropModel->displayMesh);
        matrixStack.PushTranslate((track.stadiumX - cameraCellX) * 64, (track.stadiumZ - cameraCellY) * 64,
                                  track.GetArenaGroundHeight() * 3, false);
        matrixStack.PushScaleZ(768);
        arena->Project(&matrixStack, false);
        matrixStack.Pop(2);
    }
    if (showWater && !rasterized)
        for (CPolyMesh* mesh : waterMeshes)
            mesh->Project(&matrixStack, true);

    auto terrainDownTo = [&](int32_t depth) {
        if (rasterized)
            return;
        for (CPolyMesh* mesh : terrainMeshes) {
            if (wireFlag)
                mesh->RasterizeWire(pixels, depth, uint32_t(wireIndex));
            else
                mesh->RasterizeFilled(pixels, depth, uint32_t(overlayIndex));
        }
        if (showWater)
            for (CPolyMesh* mesh : waterMeshes)
                mesh->RasterizeWire(pixels, depth, CTerrainRasterizer::kWaterOutlineColour);
    };
    auto drawEntry = [&](const ViewDrawEntry& entry) {
        if (rasterized &&
            terrainRasterizer.IsHiddenByTerrain(entry.projected[0], entry.projected[1], entry.projected[2], 10))
            return;
        if (entry.IsGroundBox()) {
            const GroundBox* box = track.groundBoxes.Get(entry.Slot());
            if (!box || !box->drawHandle)
                return;
            const int depth = matrixStack.GetDepth();
            matrixStack.PushTranslate(-cameraCellX * 64, -cameraCellY * 64, 0, false);
            static_cast<CPolyMesh*>(box->drawHandle)->ProjectAndRasterize(pixels, &matrixStack, 0);
            matrixStack.Pop(matrixStack.GetDepth() - depth);
            return;
        }
        const TrackObject* object = track.objects.Get(entry.Slot());
        if (!object)
            return;
        CPolyMesh* mesh = nullptr;
        const ObjectModelMeshes meshes = MeshesOfObject(*object);
        if (object->GetModel()) {
            mesh = meshes.shown;
        } else if (object->type != kObjectFog && (!s.hideColliderBoxes || object->type == kObjectRamp)) {
            mesh = object->type == kObjectRamp ? &rampBoxMesh : &boxMesh;
            SetColliderCorners(*mesh, *object);
        }
        if (!mesh)
            return;
        const int depth = matrixStack.GetDepth();
        matrixStack.PushTranslate(entry.position[0], entry.position[1], entry.position[2], true);
        matrixStack.PushScaleZ(768);
        matrixStack.PushRotateZDegrees(object->psi * kRadiansToDegrees);
        matrixStack.PushRotateXDegrees(object->theta * kRadiansToDegrees);
        matrixStack.PushRotateYDegrees(-object->phi * kRadiansToDegrees);
        matrixStack.BeginMmxProjection();
        mesh->ProjectAndRasterize(pixels, &matrixStack, 0);
        if (meshes.under)
            meshes.under->ProjectAndRasterize(pixels, &matrixStack, 0);
        EndMmxProjection();
        matrixStack.Pop(matrixStack.GetDepth() - depth);
    };

    // Bands: the terrain down to the band's depth, then every entry of the band.
    int next = 0;
    while (next < drawCount) {
        terrainDownTo(bandDepth);
        if (arena)
            arena->RasterizeFilled(pixels, bandDepth, 0);
        while (next < drawCount && drawList[std::size_t(next)].projected[2] >= bandDepth + 32)
            drawEntry(drawList[std::size_t(next++)]);
        if (next < drawCount)
            bandDepth = drawList[std::size_t(next)].projected[2] - 32;
    }
    for (int32_t depth = bandDepth - 200; depth > 100; depth -= 200)
        terrainDownTo(depth);
    terrainDownTo(-100000);
    if (arena)
        arena->RasterizeFilled(pixels, -10000, 0);
    // The camera stays on the stack: projections between frames use it.
    viewWindow = keptWindow;
}
