// The frame's pieces around the two renderers: cell-centre projections, the
// stand-alone projection of the view grid, the light glows, the overview
// map's camera arrow, the 8-ft grid notice and the overlays drawn over the
// software frame.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "render/CellCentre.h"
#include "render/RasterSettings.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"
#include "view/ViewGLSurface.h"

#include <QPainter>

QWidget* COrmelView::GLSurface() const
{
    return glSurface;
}

void COrmelView::CellCentrePoint(int column, int row, std::array<int32_t, 3>& point) const
{
    CTrackPOD& track = document.track;
    point = CellCentreGridPoint(track.terrain, track.IsVersion6Track(), track.GetWorldCells(), column, row,
                                cameraCellX, cameraCellY);
}

bool COrmelView::ProjectCellCentre(int column, int row, ScreenPoint& screen)
{
    std::array<int32_t, 3> point{};
    CellCentrePoint(column, row, point);
    ScreenPoint at;
    int32_t depth = 0;
    FixedPoint3 camera;
    if (!ProjectToScreen(point, at, depth, &camera, 10) || depth <= 10)
        return false;
    if (at.x < -6 || at.x >= frame.width + 6 || at.y < -6 || at.y >= frame.height + 6)
        return false;
    screen = at;
    return true;
}

void COrmelView::ProjectSoftwareGrid()
{
    if (UsingOpenGL() && !glSessionOff)
        return;
    SetupSoftwareCamera();
    matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude, false);
    ResetSplitPools();
    gridMeshes.terrain.Project(&matrixStack, (wireFlag ? 1 : overlayIndex) != 0);
}

int COrmelView::DrawLightGlowsPass()
{
    lightGlowCount = 0;
    const ProgramSettings& s = Settings();
    if (!s.showLightGlows || !(editMode == kEditObjects || s.alwaysShowObjects))
        return 0;
    if (lightGlows.size() != std::size_t(kMaxLightGlows))
        lightGlows.assign(std::size_t(kMaxLightGlows), LightGlowRecord{});
    const CTrackPOD& track = document.track;
    int seen = 0;
    for (long slot = 0; slot < long(track.objects.Capacity()) && seen < kMaxLightGlows; ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object)
            continue;
        bool isLight = false;
        const LightParams* light = GetEffectiveLightParams(object, isLight);
        if (!isLight || !light)
            continue;
        ++seen; // a light without a visible source still takes its place in the 128
        if (light->visibleSource != 0)
            lightGlows[std::size_t(lightGlowCount++)] =
                MakeLightGlowRecord(*object, *light, cameraCellX, cameraCellY);
    }
    return lightGlowCount;
}

std::array<QPoint, 3> COrmelView::OverviewArrow(int width, int height) const
{
    const int world = std::max(1, document.track.GetWorldCells());
    const int px = (cameraCellX + 1) * width / world;
    const int py = height - (cameraCellY + 1) * height / world;
    const int hx = heading[0], hy = heading[1];
    return {QPoint(px, py), QPoint(px - (hx >> 4) - (hy >> 6), py + (hy >> 4) - (hx >> 6)),
            QPoint(px - (hx >> 4) + (hy >> 6), py + (hy >> 4) + (hx >> 6))};
}

void COrmelView::ShowGridNotice()
{
    if (gridNoticeShown)
        return;
    const TerrainMode mode = document.track.terrain.GetMode();
    if (mode != kTerrainSpline16 && mode != kTerrainFullMap)
        return;
    gridNoticeShown = 1;
    if (auto* main = dynamic_cast<COrmelFrame*>(window()))
        main->SetMessageText("This track's 8 ft terrain is shown in OpenGL only (Options \u203a General).");
}

void COrmelView::PaintOverlays(QPainter& painter)
{
    // The edit mode's overlay, then the object helpers and the course overlay
    // of the software column, draw here over the blitted frame; each is drawn
    // by its edit tool.
    (void)painter;
}
