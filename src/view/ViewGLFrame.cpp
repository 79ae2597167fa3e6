// The OpenGL frame: the renderer's per-frame settings, the backdrop, the
// draw list's objects and ground boxes, and the fall-back to the software
// frame when no OpenGL frame can be had.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "track/GroundBox.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"

#include <QWidget>

namespace {

// Corner k of a collider box: -W for k & 3 in {0, 1}, -L for {0, 3}, -H below.
void SetBoxCorners(CPolyMesh& mesh, const TrackObject& object)
{
    const int32_t w = object.width * 64, l = object.length * 64, h = object.height * 64;
    for (int k = 0; k < 8; ++k) {
        const int q = k & 3;
        mesh.SetVertex(k, {q == 0 || q == 1 ? -w : w, q == 0 || q == 3 ? -l : l, k < 4 ? -h : h});
    }
}

} // namespace

void COrmelView::DrawObject(const TrackObject& object, const std::array<int32_t, 3>& point)
{
    const ProgramSettings& s = Settings();
    CPolyMesh* mesh = nullptr;
    const bool isModel = object.GetModel() != nullptr;
    if (isModel) {
        mesh = static_cast<CPolyMesh*>(object.GetModel()->displayMesh);
    } else {
        if (object.type == kObjectFog || (s.hideColliderBoxes && object.type != kObjectRamp))
            return;
        mesh = object.type == kObjectRamp ? &rampBoxMesh : &boxMesh;
        SetBoxCorners(*mesh, object);
    }
    if (!mesh)
        return;
    ObjectPlacement placement;
    placement.x = point[0];
    placement.y = point[1];
    placement.z = point[2];
    placement.a1 = object.psi;
    placement.a2 = object.theta;
    placement.a3 = object.phi;
    placement.heightScale = 768;
    if (!isModel && renderer.GetFastPaths())
        renderer.DrawCachedColliderBox(mesh, 255, &placement, object.type == kObjectRamp ? 1 : 0, object.width,
                                       object.length, object.height);
    else
        renderer.DrawPlacedModel(mesh, 255, &placement, isModel ? 1 : 0);
}

bool COrmelView::RenderOpenGLFrame()
{
    const ProgramSettings& s = Settings();
    CTrackPOD& track = document.track;
    renderer.SetCamera(cameraX, cameraY, cameraAltitude, cameraCellX, cameraCellY, yaw, pitch);
    renderer.SetDisplayOptions(s.displayFps, s.modelTransparency, s.vSync);
    renderer.SetPerfReadout(s.performanceReadout);
    renderer.SetUseVBO(s.terrainBufferObjects);
    renderer.SetFastPaths(s.fastRenderPaths);
    renderer.SetWrapBorderDrawn(false);
    if (s.fastRenderPaths)
        renderer.ReserveModelLists(1 + int(track.models.CountFilled()) + int(track.groundBoxes.CountFilled()));
    renderer.SetFieldOfView(s.fieldOfView);
    if (!glDevice || !renderer.BeginFrame(glDevice, frame.width, frame.height, &terrainTdb, backgroundIndex, 0, 0))
        return false;
    const uint32_t fallback = uint32_t(track.palette.FindNearest(96, 0, 96));
    if (!track.stadiumFlag && !wireFlag && s.showBackdrop && track.backdropModel && track.backdropModel->displayMesh)
        renderer.DrawBackdrop(static_cast<const CPolyMesh*>(track.backdropModel->displayMesh), frame.width / 2,
                              frame.height / 2, int(fallback));
    BuildDrawList(true);
    for (int i = 0; i < drawCount; ++i) {
        const ViewDrawEntry& entry = drawList[std::size_t(i)];
        if (entry.IsGroundBox()) {
            const GroundBox* box = track.groundBoxes.Get(entry.Slot());
            if (!box || !box->drawHandle)
                continue;
            const auto* mesh = static_cast<const CPolyMesh*>(box->drawHandle);
            if (box->width == 1 && box->depth == 1) {
                int32_t low = box->lowHeight, high = box->highHeight;
                if (!track.IsVersion6Track()) {
                    low &= ~0xff;
                    high &= ~0xff;
                }
                renderer.DrawGroundBoxShaded(mesh, 255, &track, int(box->cellX), int(box->cellZ), low, high);
            } else {
                renderer.EndDetailShader();
                renderer.DrawGroundBox(mesh, 255);
            }
        } else if (const TrackObject* object = track.objects.Get(entry.Slot())) {
            renderer.EndDetailShader();
            DrawObject(*object, entry.position);
        }
    }
    renderer.EndDetailShader();
    CollectFogVolumes();
    renderer.EndFrame();
    return true;
}

void COrmelView::Redraw()
{
    if (TrackBusy())
        return;
    ++redraws;
    ReportHoverHeight();
    if (UsingOpenGL()) {
        if (RenderOpenGLFrame()) {
            update();
            return;
        }
        // No OpenGL frame: the software frame draws instead, and the user is told once.
        if (!glFallbackNoticeShown) {
            glFallbackNoticeShown = true;
            if (auto* main = dynamic_cast<COrmelFrame*>(window()))
                main->SetMessageText("OpenGL is not available; the view draws in software.");
        }
    }
    RenderSoftwareFrame();
    update();
}
