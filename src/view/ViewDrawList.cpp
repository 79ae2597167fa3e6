// The frame's draw list, the projection service shared by both renderers,
// the hull pick and the fog volumes handed to the OpenGL renderer.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "atmosphere/WeatherMask.h"
#include "track/GroundBox.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "view/ModelMesh.h"
#include "view/OrmelView.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the track's objects and ground boxes into a depth-sorted list for one frame, and works out
// where grid points fall on the screen. A candidate is moved into coordinates relative to the
// camera cell, then admitted by the software matrix stack or by the OpenGL renderer; either path
// returns a depth, or -1 for a rejected one. Segments go through ProjectToScreen, are cut at the
// near depth and then clipped to the frame. The hull pick and the fog collection both read fog
// settings through GetEffectiveFogParams, so a running preview affects both alike.
Vec3f ToFloat(const std::array<int32_t, 3>& p)
{
    return {float(p[0]), float(p[1]), float(p[2])};
}

// Shared by BuildDrawList and CollectFogVolumes, so fog volumes appear under the same condition as
// the objects that carry them.
bool ShowsObjects(int editMode)
{
    return editMode == kEditObjects || Settings().alwaysShowObjects != 0;
}

} // namespace

// Returns the depth, or -1 when the object is not drawn. The position is written before the depth
// test, so it may change even on -1, while projected is written on success alone.
int COrmelView::ProjectObjectSoftware(const TrackObject* object, std::array<int32_t, 3>& position,
                                      std::array<int32_t, 3>& projected)
{
    if (!object)
        return -1;
    // The window test works on the object's own coordinates and comes first, which spares the
    // matrix work for objects outside it.
    const ViewRect rect = ViewWindowRect(cameraCellX, cameraCellY, viewWindow);
    if (PointOutsideRect(rect, object->x, object->z))
        return -1;
    position = ObjectGridPoint(*object, cameraCellX, cameraCellY);
    FixedPoint3 camera;
    const int32_t depth = matrixStack.ProjectPoint({position[0], position[1], position[2]}, camera);
    // Points behind the camera or nearer than 10 are dropped. BuildDrawList and the overlay
    // compare with the same 10, so the limits have to stay in step.
    if (depth < 10)
        return -1;
    // Camera coordinates have their origin in the middle of the frame. With a width of 800, a
    // camera x of -450 becomes -50.
    const int32_t x = camera.x + frame.width / 2, y = camera.y + frame.height / 2;
    // The margin of 100 pixels keeps an object whose reference point is just off the frame but
    // whose body may reach into it. At a width of 800, x may run from -100 to 899.
    if (x < -100 || x >= frame.width + 100 || y < -100 || y >= frame.height + 100)
        return -1;
    projected = {x, y, depth};
    return depth;
}

// Follows ProjectObjectSoftware, but a box without a draw handle is refused, and depth and frame
// margin alone limit the rest: the view window is tested for boxes on the OpenGL path.
int COrmelView::ProjectGroundBoxSoftware(const GroundBox* box, std::array<int32_t, 3>& position,
                                         std::array<int32_t, 3>& projected)
{
    if (!box || !box->drawHandle)
        return -1;
    position = GroundBoxGridPoint(*box, document.track.IsVersion6Track(), cameraCellX, cameraCellY);
    FixedPoint3 camera;
    const int32_t depth = matrixStack.ProjectPoint({position[0], position[1], position[2]}, camera);
    if (depth < 10)
        return -1;
    const int32_t x = camera.x + frame.width / 2, y = camera.y + frame.height / 2;
    if (x < -100 || x >= frame.width + 100 || y < -100 || y >= frame.height + 100)
        return -1;
    projected = {x, y, depth};
    return depth;
}

namespace {

// The OpenGL admission test of a grid-relative point: eye depth above 64 and,
// when it projects, within one screen beyond each side.
int AdmitGL(const COpenGLTerrainRenderer& renderer, const std::array<int32_t, 3>& position, int width,
            int height, std::array<int32_t, 3>& eye)
{
    std::array<int, 3> e{};
    // Stricter than the 10 of the callers, so a depth returned from here also passes their test.
    if (!renderer.WorldToEye(ToFloat(position), e) || e[2] <= 64)
        return -1;
    int x = 0, y = 0;
    // A point that cannot be projected is still admitted on its eye depth; one that projects far
    // outside is not. With a width of 800, x may run from -800 to 1599.
    if (renderer.ProjectToScreen(ToFloat(position), x, y, nullptr) &&
        (x < -width || x >= 2 * width || y < -height || y >= 2 * height))
        return -1;
    eye = {e[0], e[1], e[2]};
    return e[2];
}

} // namespace

// Here the third argument receives eye coordinates, not screen pixels as in ProjectObjectSoftware.
// Code that needs a pixel must project the position again, as ProjectObjectForOverlay does.
int COrmelView::ProjectObjectGL(const TrackObject* object, std::array<int32_t, 3>& position,
                                std::array<int32_t, 3>& eye)
{
    if (!object)
        return -1;
    // The window is capped at 256 for this renderer: a setting of 400 culls as 256, a setting of
    // 100 stays 100.
    const ViewRect rect = ViewWindowRect(cameraCellX, cameraCellY, std::min(viewWindow, 256));
    if (PointOutsideRect(rect, object->x, object->z))
        return -1;
    position = ObjectGridPoint(*object, cameraCellX, cameraCellY);
    return AdmitGL(renderer, position, frame.width, frame.height, eye);
}

int COrmelView::ProjectGroundBoxGL(const GroundBox* box, std::array<int32_t, 3>& position,
                                   std::array<int32_t, 3>& eye)
{
    if (!box || !box->drawHandle)
        return -1;
    const ViewRect rect = ViewWindowRect(cameraCellX, cameraCellY, std::min(viewWindow, 256));
    // The box is judged by its centre, so one whose edge reaches into the window is dropped if its
    // centre lies outside.
    if (PointOutsideRect(rect, box->centreX, box->centreZ))
        return -1;
    position = GroundBoxGridPoint(*box, document.track.IsVersion6Track(), cameraCellX, cameraCellY);
    return AdmitGL(renderer, position, frame.width, frame.height, eye);
}

// Uses the renderer now in use; the overload lets a caller name the path itself.
int COrmelView::BuildDrawList()
{
    return BuildDrawList(UsingOpenGL());
}

// Fills drawList from the front and returns the number of entries. Objects come first, so when
// kDrawListCapacity is reached it is the ground boxes that are left out.
int COrmelView::BuildDrawList(bool openGL)
{
    int count = 0;
    CTrackPOD& track = document.track;
    if (ShowsObjects(editMode)) {
        for (int slot = 0; slot < int(track.objects.Capacity()) && count < kDrawListCapacity; ++slot) {
            const TrackObject* object = track.objects.Get(slot);
            if (!object)
                continue;
            // The candidate is projected straight into the next free entry. The count moves on
            // only after admission, so a rejected candidate is overwritten by the next one.
            ViewDrawEntry& entry = drawList[std::size_t(count)];
            const int depth = openGL ? ProjectObjectGL(object, entry.position, entry.projected)
                                     : ProjectObjectSoftware(object, entry.position, entry.projected);
            if (depth >= 10) {
                entry.id = slot;
                ++count;
            }
        }
    }
    if (editMode == kEditGroundBoxes || Settings().alwaysShowGroundBoxes != 0) {
        for (int slot = 0; slot < int(track.groundBoxes.Capacity()) && count < kDrawListCapacity; ++slot) {
            const GroundBox* box = track.groundBoxes.Get(slot);
            if (!box)
                continue;
            ViewDrawEntry& entry = drawList[std::size_t(count)];
            const int depth = openGL ? ProjectGroundBoxGL(box, entry.position, entry.projected)
                                     : ProjectGroundBoxSoftware(box, entry.position, entry.projected);
            if (depth >= 10) {
                // The bit tells a ground box from an object in the same slot: object 5 has the id
                // 5, box 5 has the bit plus 5.
                entry.id = ViewDrawEntry::kGroundBoxBit | slot;
                ++count;
            }
        }
    }
    // Sorting covers the filled front part alone; entries past the count hold leftovers of
    // rejected candidates or earlier frames.
    SortDrawListFarFirst(std::span<ViewDrawEntry>(drawList.data(), std::size_t(count)));
    drawCount = count;
    return count;
}

// Gives the label's pixel for an object that the chosen renderer's frame would admit. On false the
// label is left unchanged.
bool COrmelView::ProjectObjectForOverlay(bool openGL, const TrackObject* object,
                                         std::array<int32_t, 3>& position, OverlayPoint& label)
{
    std::array<int32_t, 3> projected{};
    if (!openGL) {
        if (ProjectObjectSoftware(object, position, projected) < 10)
            return false;
        label = {projected[0], projected[1]};
        return true;
    }
    // The OpenGL frame's own admission, then its camera for the label.
    if (ProjectObjectGL(object, position, projected) < 10)
        return false;
    int x = 0, y = 0;
    // This can fail after admission, because AdmitGL lets through points that have no screen
    // position.
    if (!renderer.ProjectToScreen(ToFloat(position), x, y, nullptr))
        return false;
    label = {x, y};
    return true;
}

// The two renderers differ in what they ask of the caller. OpenGL ignores minimumDepth and treats
// camera as optional; the software path needs camera, and fails without it, leaving depth
// untouched.
bool COrmelView::ProjectToScreen(const std::array<int32_t, 3>& point, ScreenPoint& screen, int32_t& depth,
                                 FixedPoint3* camera, int32_t minimumDepth)
{
    if (UsingOpenGL()) {
        int x = 0, y = 0;
        float d = 0.0f;
        if (!renderer.ProjectToScreen(ToFloat(point), x, y, &d)) {
            depth = 0;
            return false;
        }
        depth = int32_t(d);
        screen = {x, y};
        // The camera point is rebuilt from the pixel, the reverse of the software path's centring:
        // at a width of 800, x = 500 gives 100.
        if (camera)
            *camera = {x - frame.width / 2, y - frame.height / 2, depth};
        return true;
    }
    if (!camera)
        return false;
    // Depth is written before the test, so a caller still gets it on failure. ProjectSegment needs
    // that value to find where a hidden end crosses the near limit.
    depth = matrixStack.ProjectPoint({point[0], point[1], point[2]}, *camera);
    if (depth <= minimumDepth)
        return false;
    screen = {camera->x + frame.width / 2, camera->y + frame.height / 2};
    return true;
}

// Projects both ends, cuts the segment at depth 10 if one end is hidden, then clips it to the
// frame. False means there is nothing to draw, and the ends may then hold partial results.
bool COrmelView::ProjectSegment(const std::array<int32_t, 3>& p1, const std::array<int32_t, 3>& p2,
                                ClippedEnd& end1, ClippedEnd& end2)
{
    // The OpenGL path reaches much farther. A segment is dropped for distance only when both ends
    // lie beyond this limit.
    const int32_t far = UsingOpenGL() ? 1048576 : 8192;
    FixedPoint3 camera;
    // A failed end gets the pixel 0, 0 but keeps its depth, and the tests below go by depth alone.
    auto project = [&](const std::array<int32_t, 3>& p, int32_t minimum, ClippedEnd& end) {
        ScreenPoint s;
        int32_t d = 0;
        if (!ProjectToScreen(p, s, d, &camera, minimum))
            s = {0, 0};
        end = {s.x, s.y, d};
    };
    project(p1, 10, end1);
    project(p2, 10, end2);
    if ((end1.depth <= 10 && end2.depth <= 10) || (end1.depth > far && end2.depth > far))
        return false;
    if ((end1.depth <= 10) != (end2.depth <= 10)) {
        // The hidden end moves to where the depth crosses 10.
        const bool firstHidden = end1.depth <= 10;
        const std::array<int32_t, 3>& pn = firstHidden ? p1 : p2;
        const std::array<int32_t, 3>& pf = firstHidden ? p2 : p1;
        // One end is at most 10 deep and the other deeper, so df - dn is above zero and the
        // division below cannot fail.
        const int64_t dn = firstHidden ? end1.depth : end2.depth;
        const int64_t df = firstHidden ? end2.depth : end1.depth;
        std::array<int32_t, 3> crossing{};
        // Linear interpolation by depth, in 64 bits so the products do not overflow. With dn = -90
        // and df = 110, both weights are 100 of 200, and the crossing is the midpoint, where the
        // depth is 10.
        for (std::size_t i = 0; i < 3; ++i)
            crossing[i] = int32_t((int64_t(pn[i]) * (df - 10) + int64_t(pf[i]) * (10 - dn)) / (df - dn));
        // The crossing is cut to whole numbers and may land slightly nearer than 10. The lower
        // minimum of 5, used again in the test below, keeps such an end: a depth of 9 passes.
        project(crossing, 5, firstHidden ? end1 : end2);
    }
    if (end1.depth <= 5 || end2.depth <= 5)
        return false;
    return ClipSegmentToScreen(end1, end2, frame.width, frame.height);
}

// Returns the slot of the nearest object whose projected box covers the point a, b, or -1. Fog
// counts only when nothing solid is hit, since a volume would otherwise hide the objects standing
// in it.
int COrmelView::PickObjectByHull(int a, int b, bool& isFog)
{
    isFog = false;
    CTrackPOD& track = document.track;
    int best = -1, bestFog = -1;
    int32_t bestDepth = 0, bestFogDepth = 0;
    for (int slot = 0; slot < int(track.objects.Capacity()); ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object)
            continue;
        std::array<ScreenPoint, 8> corners{};
        std::array<int32_t, 8> depths{};
        bool fog = false;
        // What is drawn: a keyframed cab by its frame with its base under it,
        // a Top-Crush whose cab has no mesh by its base.
        const ObjectDrawnModels drawn = ModelsDrawnOfObject(track, *object);
        const CTrackModel* model = drawn.shown;
        if (!model && object->type == kObjectFog) {
            // The type alone does not decide: a preview can turn the fog mark off, and the object
            // is then skipped here.
            bool marked = false;
            const FogParams* params = GetEffectiveFogParams(object, marked);
            std::array<std::array<float, 3>, 8> box{};
            if (!marked || !params || !GetFogBoxCorners(*object, *params, cameraCellX, cameraCellY, box))
                continue;
            // One corner at depth 10 or less rejects the whole box, because a hull built from such
            // a corner would be meaningless.
            bool ok = true;
            for (std::size_t k = 0; k < 8 && ok; ++k) {
                int x = 0, y = 0;
                float d = 0.0f;
                ok = renderer.ProjectToScreen({box[k][0], box[k][1], box[k][2]}, x, y, &d) && d > 10.0f;
                corners[k] = {x, y};
                depths[k] = int32_t(d);
            }
            if (!ok)
                continue;
            fog = true;
        } else {
            // An object without a mesh would be picked by its plain box. With those boxes hidden
            // it is passed over, ramps excepted.
            if (!model && Settings().hideColliderBoxes && object->type != kObjectRamp)
                continue;
            std::array<int32_t, 3> position{}, eye{};
            if (ProjectObjectGL(object, position, eye) < 10)
                continue;
            // The limits start inverted, so the first vertex sets both of them.
            float lo[3], hi[3];
            for (int i = 0; i < 3; ++i) {
                lo[i] = 1e30f;
                hi[i] = -1e30f;
            }
            bool hasVertices = false;
            for (const CTrackModel* part : drawn.Both()) {
                for (int v = 0; part && v < part->GetVertexCount(); ++v) {
                    const ModelVertex* vertex = part->GetVertex(v);
                    // The vertex's y and z change places, which puts height third, in the same
                    // order as the width, length and height used for the fallback box.
                    const float c[3] = {float(vertex->x), float(vertex->z), float(vertex->y)};
                    for (int i = 0; i < 3; ++i) {
                        lo[i] = std::min(lo[i], c[i]);
                        hi[i] = std::max(hi[i], c[i]);
                    }
                    hasVertices = true;
                }
            }
            // Without vertices the object's own size serves, centred on its origin: a width of 4
            // spans -256 to 256.
            if (!hasVertices) {
                const float half[3] = {float(object->width) * 64, float(object->length) * 64,
                                       float(object->height) * 64};
                for (int i = 0; i < 3; ++i) {
                    lo[i] = -half[i];
                    hi[i] = half[i];
                }
            }
            ObjectPlacement placement = PlaceObjectAt(position, object->psi, object->theta, object->phi);
            renderer.UseObjectProjection(&placement);
            bool ok = true;
            for (int k = 0; k < 8 && ok; ++k) {
                // Corners run round the rectangle: 0 is low-low, 1 low-high, 2 high-high, 3
                // high-low. Adding 4 gives the same corner at the upper height, so k = 6 is high
                // in all three axes.
                const int q = k & 3;
                const Vec3f corner{q == 0 || q == 1 ? lo[0] : hi[0], q == 0 || q == 3 ? lo[1] : hi[1],
                                   k < 4 ? lo[2] : hi[2]};
                int x = 0, y = 0;
                float d = 0.0f;
                ok = renderer.ProjectPoint(&corner, &x, &y, &d) && d > 10.0f;
                corners[std::size_t(k)] = {x, y};
                depths[std::size_t(k)] = int32_t(d);
            }
            // Ends the projection before ok is tested, so a rejected object does not leave its
            // placement active for the next one.
            renderer.EndObjectProjection();
            if (!ok)
                continue;
        }
        std::array<ScreenPoint, 8> hull{};
        const int n = ConvexHullOfPoints(corners, hull);
        // Fewer than three hull points enclose no area, as when the box collapses to a line on the
        // screen.
        if (n < 3 || !PointInsideHull(std::span<const ScreenPoint>(hull.data(), std::size_t(n)), a, b))
            continue;
        // Depth is taken at the picked point, not at the centre, so overlapping boxes compare
        // where they were hit. On equal depth the lower slot stays.
        const int32_t depth = HullDepthAtPoint(corners, depths, a, b);
        if (fog) {
            if (bestFog < 0 || depth < bestFogDepth) {
                bestFog = slot;
                bestFogDepth = depth;
            }
        } else if (best < 0 || depth < bestDepth) {
            best = slot;
            bestDepth = depth;
        }
    }
    if (best >= 0)
        return best;
    isFog = bestFog >= 0;
    return bestFog;
}

// ---- Fog volumes ----

void COrmelView::SetFogPreview(TrackObject* object, const FogParams* fog, bool isFog)
{
    // Both pointers are needed; if either is null the preview ends. The parameters are held by
    // value, so later changes to the caller's copy show only after another call.
    if (object && fog)
        fogPreview = {object, *fog, isFog};
    else
        fogPreview = {};
    Redraw();
}

void COrmelView::SetLightPreview(TrackObject* object, const LightParams* light, bool isLight)
{
    if (object && light)
        lightPreview = {object, *light, isLight};
    else
        lightPreview = {};
    Redraw();
}

// The returned pointer is non-null even for an object that is no fog, so callers must look at
// isFog as well. It points into the preview or the object and is not the caller's to free.
const FogParams* COrmelView::GetEffectiveFogParams(const TrackObject* object, bool& isFog) const
{
    isFog = false;
    // Tested before the preview, since a null object would match a cleared one.
    if (!object)
        return nullptr;
    if (object == fogPreview.object) {
        isFog = fogPreview.isFog;
        return &fogPreview.fog;
    }
    isFog = object->type == kObjectFog;
    return &object->fog;
}

// The same rule as GetEffectiveFogParams, applied to the light preview.
const LightParams* COrmelView::GetEffectiveLightParams(const TrackObject* object, bool& isLight) const
{
    isLight = false;
    if (!object)
        return nullptr;
    if (object == lightPreview.object) {
        isLight = lightPreview.isLight;
        return &lightPreview.light;
    }
    isLight = object->type == kObjectLight;
    return &object->light;
}

int COrmelView::CollectFogVolumes()
{
    // Reset first, so the early return below does not leave the previous frame's volumes counted.
    fogVolumeCount = 0;
    if (!ShowsObjects(editMode))
        return 0;
    if (fogVolumes.size() != std::size_t(FogVolume::kTableSize))
        fogVolumes.assign(std::size_t(FogVolume::kTableSize), FogVolume{});
    const ProgramSettings& s = Settings();
    // The clamp also keeps the shift in the mask test in range: weather 3 tests the bit of value
    // 8.
    const int weather = std::clamp(s.previewWeather, 0, 8);
    CTrackPOD& track = document.track;
    int count = 0;
    int fogObjects = 0;
    for (int slot = 0; slot < int(track.objects.Capacity()) && slot < 16384; ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object)
            continue;
        // Counted by type, before the weather, preview and size tests. The total goes to
        // AppendWaterfallMists and can differ from the number of volumes.
        if (object->type == kObjectFog)
            ++fogObjects;
        bool isFog = false;
        const FogParams* fog = GetEffectiveFogParams(object, isFog);
        if (!isFog || !fog || !(fog->weatherMask & (1u << weather)))
            continue;
        // Besides dropping flat volumes, this keeps the divisions by width, length and height
        // below away from zero.
        if (!(float(object->width) > 0.5f && float(object->length) > 0.5f && float(object->height) > 0.5f))
            continue;
        // Built in place; count rises only at the end of the loop body, so a volume given up
        // halfway is overwritten.
        FogVolume& v = fogVolumes[std::size_t(count)];
        v.outlineCount = BuildFogOutline(*object, *fog, cameraCellX, cameraCellY, v.outline, v.bottom, v.top);
        if (v.outlineCount < 3)
            continue;
        std::array<std::array<float, 3>, 8> corners{};
        GetFogBoxCorners(*object, *fog, cameraCellX, cameraCellY, corners);
        v.red = fog->red;
        v.green = fog->green;
        v.blue = fog->blue;
        v.opacityCap = fog->opacityCap;
        // One above the slot, so slot 0 gets the key 1 and no object has the key 0.
        v.key = slot + 1;
        // Corners 0 and 2 are diagonal, so their mean is the centre of the base.
        v.centreX = (corners[0][0] + corners[2][0]) / 2;
        v.centreZ = (corners[0][1] + corners[2][1]) / 2;
        // Grid distance per unit of object size: the edge from 0 to 1 over the width, from 0 to 3
        // over the length. An edge of 128 with a width of 2 gives 64.
        v.axes = {(corners[1][0] - corners[0][0]) / float(object->width),
                  (corners[1][1] - corners[0][1]) / float(object->width),
                  (corners[3][0] - corners[0][0]) / float(object->length),
                  (corners[3][1] - corners[0][1]) / float(object->length)};
        v.verticalScale = (corners[4][2] - v.bottom) / float(object->height);
        v.weatherFactor = float(FogWeatherFactor(weather));
        v.shape = {float(object->width), float(object->length), float(object->height),
                   fog->visibility,      fog->halfHeight,       fog->softSides,
                   fog->softTop,         fog->opacityCap,       fog->roundness,
                   fog->wisps,           fog->wispSize,         fog->drift,
                   fog->softBottom};
        ++count;
    }
    // Mists go in behind the object fogs, and the returned count covers both.
    count = AppendWaterfallMists(fogVolumes, count, fogObjects, waterfallMists, track.GetWorldCells(),
                                 cameraCellX, cameraCellY, FogWeatherFactor(weather), wireFlag != 0);
    fogVolumeCount = count;
    return count;
}
