// The light guide: for each selected light in the objects mode, where the
// game lights the ground (its ring on the terrain or a ground box, the post
// to the lamp, the line to the aimed pool and, with Show Core and Extent, the
// saturated core, the vertical extent and notes).

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "render/LightGuide.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"
#include "view/OverlayPainter.h"

namespace {

OverlayColour ToOverlay(GuideColour c)
{
    return {c.r, c.g, c.b};
}

} // namespace

void COrmelView::GetLightGuideInputs(uint32_t* mask, int32_t* ambient, int* coarseGrid) const
{
    const CTrackPOD& track = document.track;
    if (mask)
        *mask = track.weatherMask;
    if (ambient)
        *ambient = track.lighting.ambient;
    if (coarseGrid) {
        const int mode = track.terrain.GetMode();
        *coarseGrid = mode == kTerrainTraditional8 || mode == kTerrainFiner16 ? 1 : 0;
    }
}

void COrmelView::DrawLightGuide(OverlayPainter* painter, const TrackObject& object,
                                const std::array<int32_t, 3>& point)
{
    if (!painter)
        return;
    bool isLight = false;
    const LightParams* light = GetEffectiveLightParams(&object, isLight);
    if (!isLight || !light)
        return;
    LightGuideSetup setup;
    GetLightGuideInputs(&setup.weatherMask, &setup.ambient, &setup.coarseGrid);
    setup.previewWeather = Settings().previewWeather;
    setup.showCoreAndExtent = Settings().showLightCoreAndExtent != 0;
    setup.cameraCellX = cameraCellX;
    setup.cameraCellY = cameraCellY;
    const LightGuide guide = BuildLightGuide(document.track, object, *light, point, setup);
    for (const LightGuideLine& line : guide.lines) {
        ClippedEnd a, b;
        if (ProjectSegment(line.from, line.to, a, b))
            painter->Line({a.x, a.y}, {b.x, b.y}, ToOverlay(line.colour), 1);
    }
    if (guide.texts.empty())
        return;
    ScreenPoint screen;
    int32_t depth = 0;
    FixedPoint3 camera;
    if (!ProjectToScreen(guide.lamp, screen, depth, &camera, 10))
        return;
    for (std::size_t i = 0; i < guide.texts.size(); ++i)
        painter->TextLeft({screen.x + 8, screen.y + 16 + 14 * int(i)}, guide.texts[i].text,
                          ToOverlay(guide.texts[i].colour));
}

void COrmelView::DrawLightGuides(OverlayPainter* painter)
{
    // Drawn with the selected objects' outlines: over the frame that is showing.
    if (!painter || painter->OverOpenGL() != UsingOpenGL() || editMode != kEditObjects || TrackBusy())
        return;
    // Projected through the view's own camera, as the frame is.
    SetupSoftwareCamera();
    matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude, false);
    for (int slot : GetSelectedObjects()) {
        const TrackObject* object = document.track.objects.Get(slot);
        if (!object)
            continue;
        std::array<int32_t, 3> position{};
        OverlayPoint label;
        if (!ProjectObjectForOverlay(painter->OverOpenGL(), object, position, label))
            continue;
        DrawLightGuide(painter, *object, position);
    }
}
