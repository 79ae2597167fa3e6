// The OpenGL frame: the renderer's per-frame settings, the backdrop and the
// arena, the draw list's objects and ground boxes, fog volumes and glows; the
// view's GL surface, and the fall-back to the software frame when no OpenGL
// frame can be had.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "atmosphere/WeatherMask.h"
#include "gl/GLCallStats.h"
#include "gl/GLFrameStats.h"
#include "track/GroundBox.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "view/ModelMesh.h"
#include "view/OrmelView.h"
#include "view/ViewGLSurface.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWidget>
#include <algorithm>

namespace {

// Corner k of a collider box: -W for k & 3 in {0, 1}, -L for {0, 3}, -H below.
void SetBoxCorners(CPolyMesh& mesh, const TrackObject& object)
{
    // Half sizes in position units; the mesh keeps them x 64.
    const int32_t w = object.width, l = object.length, h = object.height;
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
        mesh = MeshesOfObject(object).shown;
    } else {
        if (object.type == kObjectFog || (s.hideColliderBoxes && object.type != kObjectRamp))
            return;
        mesh = object.type == kObjectRamp ? &rampBoxMesh : &boxMesh;
        SetBoxCorners(*mesh, object);
    }
    if (!mesh)
        return;
    ObjectPlacement placement = PlaceObjectAt(point, object.psi, object.theta, object.phi);
    if (!isModel && renderer.GetFastPaths())
        renderer.DrawCachedColliderBox(mesh, 255, &placement, object.type == kObjectRamp ? 1 : 0,
                                       object.width, object.length, object.height);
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
        renderer.ReserveModelLists(1 + int(track.models.CountFilled()) +
                                   int(track.groundBoxes.CountFilled()));
    GiveTextureListsThePalette();
    const int world = track.GetWorldCells();
    renderer.SetWrapDisplayMode(s.viewDistanceMode == 2 || (s.viewDistanceMode == 1 && world <= 256) ? 1 : 0);
    renderer.SetFieldOfView(s.fieldOfView);
    glTerrainRefused = false;
    if (!glDevice ||
        !renderer.BeginFrame(glDevice, frame.width, frame.height, &terrainTdb, backgroundIndex, 0, 0))
        return false;
    gl::BeginFrameStats();
    gl::BeginFrameTiming();
    FrameStep("begin");

    const int fallback = track.palette.FindNearest(96, 0, 96);
    const CPolyMesh* backdropMesh =
        track.backdropModel ? static_cast<const CPolyMesh*>(track.backdropModel->displayMesh) : nullptr;
    bool drawBackdrop = !track.stadiumFlag && !wireFlag && s.showBackdrop && backdropMesh;
    if (s.showSky && !wireFlag) {
        // Weathers without a sky dome hide the backdrop as well.
        drawBackdrop = drawBackdrop && WeatherHasSkyDome(std::clamp(s.previewWeather, 0, 8));
    }
    const int previewWeather = std::clamp(s.previewWeather, 0, 8);
    if (s.showSky && !wireFlag) {
        // The game's sky for the preview weather, behind everything else.
        FrameStep("sky");
        const bool mtm1 = !track.IsMTM2();
        renderer.DrawSkyPreview(frame.width / 2, frame.height / 2, s.gameFolder, previewWeather, mtm1 ? 1 : 0,
                                mtm1 ? "aliensky.raw" : "cloudy2.raw", mtm1 ? "earthsky.act" : "cloudy2.act",
                                &track.lighting, drawBackdrop ? 1 : 0);
    }
    if (drawBackdrop) {
        FrameStep("backdrop");
        renderer.DrawBackdrop(backdropMesh, frame.width / 2, frame.height / 2, fallback);
    }

    RendererDisplayOptions& options = renderer.DisplayOptions();
    options.showDetailStrength = s.showDetailStrength;
    options.showWaterStrength = s.showWaterStrength;
    options.showDetailMaps = s.showDetailMaps;
    options.showVegetation = s.showVegetation;
    options.showGrass = s.showGrass;
    options.vegetationMaskWash = s.vegetationMaskWash;
    options.vegetationAids = s.vegetationAids;
    options.showLakeWalls = s.showLakeWalls;
    options.showSun = s.showSun;

    gl::SwitchStatsCategory(gl::kStatTerrain);
    FrameStep("terrain");
    if (!renderer.DrawTerrain(frame.width / 2, frame.height / 2, &track, &terrainTdb, cameraCellX,
                              cameraCellY, viewWindow, wireFlag, overlayIndex, wireIndex, fallback,
                              s.showWater)) {
        // What was drawn so far is presented; the software frame draws over it.
        renderer.EndFrame();
        glTerrainRefused = true;
        return false;
    }
    gl::SwitchStatsCategory(gl::kStatOther);
    if (!wireFlag) {
        // The cell colour washes over the terrain.
        renderer.DrawVegetationMaskWash(&track);
        renderer.DrawWaterStrengthOverlay(&track, s.waterOpacity);
    }

    // The arena model at the arena centre.
    if (track.stadiumFlag && s.showBackdrop && backdropMesh) {
        ObjectPlacement placement;
        placement.x = (track.stadiumX - cameraCellX) * 64;
        placement.y = (track.stadiumZ - cameraCellY) * 64;
        placement.z = track.GetArenaGroundHeight() * 3;
        placement.heightScale = 768;
        FrameStep("arena");
        renderer.DrawArenaBackdrop(backdropMesh, 255, &placement);
    }

    gl::SwitchStatsCategory(gl::kStatModels);
    BuildDrawList(true);
    if (s.performanceReadout)
        gl::RecordObjectCounts(int(track.objects.CountFilled()), drawCount);
    FrameStep("objects");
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
    DrawWrappedObjects();
    gl::SwitchStatsCategory(gl::kStatOther);

    if (!wireFlag) {
        gl::SwitchStatsCategory(gl::kStatVegetation);
        FrameStep("vegetation");
        renderer.DrawVegetation(&track);
        gl::SwitchStatsCategory(gl::kStatOther);
        FrameStep("water");
        renderer.DrawWaterPlane(&terrainTdb, &track, fallback, s.waterOpacity);
        FrameStep("lakes");
        renderer.DrawLakes(&track, s.waterOpacity);
        BuildWaterfallDrawList();
        BuildWallDrawList();
    } else {
        // No waterfalls or walls in wire display, and no mists for the fog volumes.
        waterfallRecords.clear();
        wallRecords.clear();
        waterfallMists.waterfalls.clear();
    }
    FrameStep("fog volumes");
    CollectFogVolumes();
    renderer.DrawFogVolumes(FogVolumes(), s.drawAllFogVolumes);
    if (!wireFlag) {
        FrameStep("glows");
        if (DrawLightGlowsPass() > 0)
            renderer.DrawLightGlows(LightGlows(), lightGlowCount, s.gameFolder, previewWeather,
                                    track.IsMTM2() ? 0 : 1);
    }
    FrameStep("sun");
    renderer.DrawSunMarkers(&track.lighting);
    if (editMode == kEditCourse || s.alwaysShowCourse) {
        FrameStep("courses");
        renderer.DrawCourses(&track, cameraCellX, cameraCellY, viewWindow, currentCourse, alwaysShowMain,
                             hoveredCourseAnchor, hoveredTruck);
    }
    if (renderer.BeginOverlay()) {
        // The edit mode's marks, the object, ground-box and course overlays.
        FrameStep("overlay");
        DrawOverlaysThroughOpenGL();
        if (s.displayFps) {
            FrameStep("fps");
            renderer.DrawFpsCounter(frame.width);
        }
        FrameStep("perf readout");
        renderer.DrawPerfReadout();
        renderer.EndOverlay();
        FrameStep("overlay end");
    }
    if (std::optional<std::string> text = renderer.TakeChangedPreviewMessage())
        if (auto* main = dynamic_cast<COrmelFrame*>(frameSink); main && !text->empty())
            main->SetMessageText(*text);
    FrameStep("end");
    renderer.EndFrame();
    renderer.EndFrameStats();
    return true;
}

void COrmelView::FrameStep(const char* step)
{
    if (glFrameStepObserver)
        glFrameStepObserver(step);
}

bool COrmelView::RenderOpenGLFrameWith(gl::GlDevice* device)
{
    gl::GlDevice* const own = glDevice;
    if (device)
        glDevice = device;
    const bool drawn = RenderOpenGLFrame();
    glDevice = own;
    return drawn;
}

void COrmelView::DrawWrappedObjects()
{
    const ProgramSettings& s = Settings();
    if (!(editMode == kEditObjects || s.alwaysShowObjects) || !renderer.GetFastPaths() ||
        !renderer.GetWrapBorderDrawn())
        return;
    const CTrackPOD& track = document.track;
    const int world = track.GetWorldCells();
    const ViewRect rect = ViewWindowRect(cameraCellX, cameraCellY, std::min(viewWindow, 256));
    bool opened = false;
    for (long slot = 0; slot < long(track.objects.Capacity()); ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object)
            continue;
        std::array<std::array<int, 2>, 3> offsets{};
        const int n = WorldWrapOffsets((object->x >> 6) & (world - 1), (object->z >> 6) & (world - 1), 3,
                                       world, offsets);
        for (int i = 0; i < n; ++i) {
            TrackObject wrapped = *object;
            wrapped.x = object->x + offsets[std::size_t(i)][0] * 64;
            wrapped.z = object->z + offsets[std::size_t(i)][1] * 64;
            if (PointOutsideRect(rect, wrapped.x, wrapped.z))
                continue;
            const std::array<int32_t, 3> point = ObjectGridPoint(wrapped, cameraCellX, cameraCellY);
            const Vec3f p{float(point[0]), float(point[1]), float(point[2])};
            std::array<int, 3> eye{};
            if (!renderer.WorldToEye(p, eye) || eye[2] <= 64)
                continue;
            int x = 0, y = 0;
            if (renderer.ProjectToScreen(p, x, y, nullptr) &&
                (x < -frame.width || x >= 2 * frame.width || y < -frame.height || y >= 2 * frame.height))
                continue;
            if (!opened) {
                if (!renderer.BeginWrapBorder(1.0f))
                    return;
                opened = true;
            }
            DrawObject(*object, point);
        }
    }
    if (opened)
        renderer.EndWrapBorder();
}

void COrmelView::Redraw()
{
    if (TrackBusy())
        return;
    ++redraws;
    ReportHoverHeight();
    if (UsingOpenGL() && EnsureGLSurface()) {
        if (!glSurface->isValid()) {
            // The surface makes its context when it is first shown; until then
            // the software frame stands in, and a surface that was shown but
            // got no context sends the view to software for the session.
            if (glSurface->isVisible())
                QMetaObject::invokeMethod(
                    this, [this] { CheckGLSurface(); }, Qt::QueuedConnection);
        } else if (RenderOpenGLFrame()) {
            glSurface->SetFresh(true);
            ShowGLSurface(true);
            glSurface->update();
            return;
        } else if (!glTerrainRefused) {
            // No frame could be begun: the context cannot be had.
            GiveUpOpenGL();
        }
    }
    ShowGLSurface(false);
    RenderSoftwareFrame();
    update();
}

// ---------------------------------------------------------------------------
// The OpenGL surface

namespace {

// Whether the platform gives a compatibility context at all; asked once. A
// window holding a GL widget on a platform without OpenGL cannot be shown.
bool PlatformHasOpenGL()
{
    static int known = -1;
    if (known < 0) {
        QOpenGLContext probe;
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        probe.setFormat(format);
        known = probe.create() ? 1 : 0;
    }
    return known == 1;
}

} // namespace

bool COrmelView::EnsureGLSurface(bool beforeShow)
{
    if (glSessionOff || destroyed)
        return false;
    if (glSurface)
        return true;
    // Made when the view is on screen (or about to be); until then the
    // software frame stands in.
    if (!isVisible() && !beforeShow)
        return false;
    if (glSurfaceFactory)
        glSurface = glSurfaceFactory(this);
    else if (PlatformHasOpenGL())
        glSurface = new ViewGLSurface(this);
    if (!glSurface) {
        GiveUpOpenGL();
        return false;
    }
    glSurface->setGeometry(0, 0, frame.width, frame.height);
    glSurfaceDevice = std::make_unique<gl::QtGlDevice>(glSurface);
    glDevice = glSurfaceDevice.get();
    glSurface->contextReady = [this] {
        // A new context: the next frame draws into it.
        QMetaObject::invokeMethod(
            this, [this] { Redraw(); }, Qt::QueuedConnection);
    };
    glSurface->drawFrame = [this] {
        // A paint of a framebuffer that holds no frame (new, or resized).
        if (TrackBusy() || !UsingOpenGL() || glSessionOff)
            return false;
        if (RenderOpenGLFrame()) {
            glSurface->SetFresh(true);
            return true;
        }
        if (!glTerrainRefused)
            QMetaObject::invokeMethod(
                this, [this] { GiveUpOpenGL(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [this] { Redraw(); }, Qt::QueuedConnection);
        return false;
    };
    // A surface made before the view is shown shows with it (never hide it explicitly here).
    if (isVisible())
        glSurface->show();
    return true;
}

void COrmelView::MakeGLSurfaceBeforeShow()
{
    if (UsingOpenGL())
        EnsureGLSurface(true);
}

void COrmelView::ShowGLSurface(bool show)
{
    if (!glSurface)
        return;
    if (glSurface->geometry() != QRect(0, 0, frame.width, frame.height))
        glSurface->setGeometry(0, 0, frame.width, frame.height);
    // Hidden, the surface leaves the software frame underneath to the view's paint.
    if (show && !glSurface->isVisible() && isVisible())
        glSurface->show();
    else if (!show && glSurface->isVisible() && glSurface->isValid())
        glSurface->hide();
}

void COrmelView::CheckGLSurface()
{
    if (glSurface && glSurface->isVisible() && !glSurface->isValid() && UsingOpenGL())
        GiveUpOpenGL();
}

void COrmelView::GiveUpOpenGL()
{
    if (glSessionOff)
        return;
    glSessionOff = true;
    if (glSurface)
        glSurface->hide();
    // No OpenGL frame: the software frame draws instead, and the user is told once.
    if (!glFallbackNoticeShown) {
        glFallbackNoticeShown = true;
        if (auto* main = dynamic_cast<COrmelFrame*>(window()))
            main->SetMessageText("OpenGL is not available; the view draws in software.");
    }
    // The software meshes may be stale: the OpenGL path did not keep them.
    update();
}

void COrmelView::ReleaseGLSurface()
{
    renderer.Release();
    glDevice = nullptr;
    glSurfaceDevice.reset();
    delete glSurface;
    glSurface = nullptr;
}
