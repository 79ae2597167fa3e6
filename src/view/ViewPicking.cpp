// What lies under a screen point: the terrain cell, course points, trucks and
// objects; and the object selection (one current object plus a multi-selection).

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "view/DisplaySize.h"
#include "view/OrmelView.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Finds what lies under a screen point by projecting candidate positions to the display and
// keeping the nearest, and keeps the object selection up to date. The course, truck, object and
// rectangle searches all go through ProjectGridPointForPick, which in software mode puts the
// camera on the matrix stack at the first point and reuses it while pickCameraReady is set. Each
// search therefore clears that flag before its loop, then resets the stack and clears the flag
// again. Projected points at depth 10 or less are rejected. Terrain is picked by triangle instead,
// through the renderer or the software mesh.
constexpr int32_t kNearestDepth = 10;

} // namespace

int COrmelView::GetLastGridIndex() const
{
    return document.track.terrain.GetCells() - 1;
}

int COrmelView::GetGridRowShift() const
{
    return document.track.terrain.GetLog2Cells();
}

// The window's triangles are numbered row by row, two per cell, so a row holds 2 * (n - 1) of
// them. With n = 5 and the camera in cell 10, 10, triangle 13 is window column 2, row 1, which is
// track cell 10, 9. The window can reach past the track's border, hence the range check.
int COrmelView::GetHoveredCell() const
{
    if (hoveredTriangle < 0 || viewWindow < 2)
        return -1;
    const int n = viewWindow;
    const int windowColumn = (hoveredTriangle % (2 * (n - 1))) / 2;
    const int windowRow = hoveredTriangle / (2 * (n - 1));
    const int column = cameraCellX - (n - 1) / 2 + windowColumn;
    const int row = cameraCellY - (n - 1) / 2 + windowRow;
    const int last = GetLastGridIndex();
    if (column < 0 || column > last || row < 0 || row > last)
        return -1;
    return column | row << GetGridRowShift();
}

// The column sits in the low bits and the row above them: with a shift of 6, vertex 133 is column
// 5, row 2. On false the outputs are left untouched.
bool COrmelView::GetHoveredVertexXZ(int& column, int& row) const
{
    if (hoveredVertex < 0)
        return false;
    column = hoveredVertex & ((1 << GetGridRowShift()) - 1);
    row = hoveredVertex >> GetGridRowShift();
    return true;
}

// Projects a world point (position units, height in 1/192 of a 2-ft step) with
// the camera the frame was drawn with; false when it cannot be projected.
bool COrmelView::ProjectForPick(int wx, int wy, int64_t height192, int& sx, int& sy, int32_t& depth)
{
    // A cell spans 64 position units, and each unit becomes 64 steps: with the camera in cell 10,
    // wx = 650 gives px = 640.
    const int64_t px = int64_t(wx - cameraCellX * 64) * 64;
    const int64_t py = int64_t(wy - cameraCellY * 64) * 64;
    return ProjectGridPointForPick(px, py, height192, sx, sy, depth);
}

// The same for a point already relative to the camera cell, in 64ths.
bool COrmelView::ProjectGridPointForPick(int64_t px, int64_t py, int64_t height192, int& sx, int& sy,
                                         int32_t& depth)
{
    // The software branch narrows these values to int32_t, so a coordinate beyond that range is
    // refused instead of wrapping.
    if (std::llabs(px) > INT32_MAX || std::llabs(py) > INT32_MAX || std::llabs(height192) > INT32_MAX)
        return false;
    const int w = TheDisplaySize().width, h = TheDisplaySize().height;
    if (UsingOpenGL()) {
        float d = 0.0f;
        if (!renderer.ProjectToScreen(Vec3f{float(px), float(py), float(height192)}, sx, sy, &d))
            return false;
        // Converting an out-of-range float to an integer is undefined, so the depth is first held
        // within limits that fit int32_t.
        depth = int32_t(std::clamp(d, -2.0e9f, 2.0e9f));
        return true;
    }
    // Done once per search. The translation leads from the camera's exact position to the origin
    // of its cell, because px and py are relative to that cell.
    if (!pickCameraReady) {
        SetupSoftwareCamera();
        matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude, false);
        pickCameraReady = true;
    }
    FixedPoint3 out;
    depth = matrixStack.ProjectPoint(FixedPoint3{int32_t(px), int32_t(py), int32_t(height192)}, out);
    // The projection measures from the display centre. True does not mean visible: callers must
    // still check the depth and the display bounds.
    sx = out.x + w / 2;
    sy = out.y + h / 2;
    return true;
}

namespace {

// The shared rule of the point picks: nearest on screen, earliest on ties, under a radius.
struct NearestPick
{
    int best = -1;
    int distance = 0;
    void Offer(int candidate, int sx, int sy, int32_t depth, int x, int y)
    {
        const int w = TheDisplaySize().width, h = TheDisplaySize().height;
        if (depth <= kNearestDepth || sx < 0 || sx >= w || sy < 0 || sy >= h)
            return;
        // The distance is the horizontal plus the vertical offset, so 3 across and 4 down counts
        // as 7.
        const int d = std::abs(sx - x) + std::abs(sy - y);
        if (best < 0 || d < distance) {
            best = candidate;
            distance = d;
        }
    }
    // The radius itself is excluded: with a radius of 20, a distance of 19 is a hit and 20 is not.
    int Within(int radius) const { return best >= 0 && distance < radius ? best : -1; }
};

} // namespace

// Offers both ends of each segment of the current course. The result is twice the segment index,
// plus 1 for the end point, so 7 is the end of segment 3. Course 0 is the main course and course n
// is extendedCourses[n - 1]; a missing or empty course gives -1.
int COrmelView::SelectCourseAnchor(int x, int y)
{
    CTrackPOD& track = document.track;
    CourseList* course = currentCourse == 0 ? &track.mainCourse
                         : currentCourse >= 1 && currentCourse <= int(track.extendedCourses.size())
                             ? track.extendedCourses[std::size_t(currentCourse - 1)].get()
                             : nullptr;
    if (!course || course->GetCount() == 0)
        return -1;
    pickCameraReady = false;
    NearestPick pick;
    for (int i = 0; i < course->GetCount(); ++i) {
        const CourseSegment* seg = course->GetSegment(i);
        int sx = 0, sy = 0;
        int32_t depth = 0;
        if (ProjectForPick(seg->startX, seg->startZ, int64_t(seg->startY) * 192, sx, sy, depth))
            pick.Offer(i * 2, sx, sy, depth, x, y);
        if (ProjectForPick(seg->endX, seg->endZ, int64_t(seg->endY) * 192, sx, sy, depth))
            pick.Offer(i * 2 + 1, sx, sy, depth, x, y);
    }
    matrixStack.Reset();
    pickCameraReady = false;
    return pick.Within(20);
}

int COrmelView::PickTruck(int x, int y)
{
    CTrackPOD& track = document.track;
    pickCameraReady = false;
    NearestPick pick;
    // Entry 0 is not offered and entries past 8 are ignored, so the result is 1 to 8, or -1.
    for (int i = 1; i < int(track.trucks.size()) && i <= 8; ++i) {
        const TruckEntry& truck = track.trucks[std::size_t(i)];
        int sx = 0, sy = 0;
        int32_t depth = 0;
        if (ProjectForPick(truck.x, truck.z, int64_t(truck.y) * 192, sx, sy, depth))
            pick.Offer(i, sx, sy, depth, x, y);
    }
    matrixStack.Reset();
    pickCameraReady = false;
    return pick.Within(64);
}

int COrmelView::PickObjectAt(int x, int y)
{
    CTrackPOD& track = document.track;
    // The box outline on screen first; a fog box only wins when no point is near.
    int hull = -1;
    bool hullIsFog = false;
    if (UsingOpenGL() && Settings().traditionalClicking == 0) {
        hull = PickObjectByHull(x, y, hullIsFog);
        if (hull >= 0 && !hullIsFog)
            return hull;
    }
    pickCameraReady = false;
    NearestPick pick;
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        const TrackObject* object = track.objects.Get(i);
        if (!object)
            continue;
        int sx = 0, sy = 0;
        int32_t depth = 0;
        if (object->type == kObjectFog) {
            // A fog volume is picked at the centre of its box.
            bool isFog = false;
            const FogParams* fog = GetEffectiveFogParams(object, isFog);
            std::array<std::array<float, 3>, 8> corners{};
            if (isFog && fog && GetFogBoxCorners(*object, *fog, cameraCellX, cameraCellY, corners)) {
                std::array<float, 3> centre{};
                for (const auto& corner : corners)
                    for (std::size_t k = 0; k < 3; ++k)
                        centre[k] += corner[k] / 8.0f;
                if (ProjectGridPointForPick(int64_t(centre[0]), int64_t(centre[1]), int64_t(centre[2]), sx, sy,
                                            depth))
                    pick.Offer(int(i), sx, sy, depth, x, y);
                // A fog object whose box was found is not offered again at its own position, even
                // if the centre failed to project. Without a box it falls through to the ordinary
                // point below.
                continue;
            }
        }
        // The 1/256 fractions add a quarter of a 64th each.
        const std::array<int32_t, 3> p = ObjectGridPoint(*object, cameraCellX, cameraCellY);
        if (ProjectGridPointForPick(p[0], p[1], p[2], sx, sy, depth))
            pick.Offer(int(i), sx, sy, depth, x, y);
    }
    matrixStack.Reset();
    pickCameraReady = false;
    const int point = pick.Within(128);
    // With fog hull 12 and point pick 40 the result is 40; with no point in reach it is 12.
    // Without a hull the point result stands, including -1.
    if (hull < 0 || (hullIsFog && point >= 0))
        return point;
    return hull;
}

int COrmelView::PickTerrainTriangle(int x, int y, FixedPoint3* worldPoint, std::array<int, 3>* fraction)
{
    // Cleared first because the software path never fills it.
    if (fraction)
        *fraction = {0, 0, 0};
    if (UsingOpenGL()) {
        std::array<int, 3> point{};
        const int triangle = renderer.PickTerrainPoint(x, y, point, fraction);
        if (triangle >= 0 && worldPoint)
            *worldPoint = {point[0], point[1], point[2]};
        return triangle;
    }
    // The software terrain mesh as last projected. A wide window draws with
    // tiles or the z-buffered rasterizer, yet the frame still projects the
    // whole mesh for the tools that pick the ground. Its triangles are
    // numbered in the view's window only while the mesh has that size.
    if (gridMeshes.WindowSize() != viewWindow)
        return -1;
    return gridMeshes.terrain.PickTriangleAtScreen(x, y, worldPoint);
}

// A set that does not contain the current object does not count as a multi-selection; the next
// toggle discards it.
bool COrmelView::HasMultiSelection() const
{
    return selectedCount > 0 && IsObjectSelected(currentObject);
}

// With current object 3, toggling 5 first puts 3 into the set, then adds 5 and makes it current.
// Toggling 5 again removes it, and 3 becomes current. Toggling the lone current object leaves
// nothing current. Empty or out-of-range slots are ignored.
void COrmelView::ToggleObjectSelection(int slot)
{
    CTrackPOD& track = document.track;
    if (slot < 0 || slot >= CTrackPOD::kObjectSlots || !track.objects.Get(slot))
        return;
    if (!HasMultiSelection()) {
        ClearObjectSelection();
        if (slot == currentObject) {
            currentObject = -1;
            return;
        }
        if (!track.objects.Get(currentObject)) {
            currentObject = slot;
            return;
        }
        SelectObject(currentObject, true);
    }
    if (IsObjectSelected(slot)) {
        SelectObject(slot, false);
        if (slot == currentObject) {
            // The current object must stay a member of the set, so the lowest selected slot that
            // still holds an object takes over.
            currentObject = -1;
            for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
                if (IsObjectSelected(int(i)) && track.objects.Get(i)) {
                    currentObject = int(i);
                    break;
                }
        }
    } else {
        SelectObject(slot, true);
        currentObject = slot;
    }
    // One remaining object is a plain current object, not a multi-selection, so the set is
    // emptied.
    if (selectedCount <= 1)
        ClearObjectSelection();
}

// Adds to the selection and never removes a member found inside the rectangle. Corners may come in
// either order, and the edges count as inside. Fog objects are tested at their own position here,
// not at the centre of their box.
void COrmelView::SelectObjectsInRect(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    CTrackPOD& track = document.track;
    const int w = TheDisplaySize().width, h = TheDisplaySize().height;
    pickCameraReady = false;
    bool first = true;
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        const TrackObject* object = track.objects.Get(i);
        if (!object || IsObjectSelected(int(i)))
            continue;
        int sx = 0, sy = 0;
        int32_t depth = 0;
        const std::array<int32_t, 3> p = ObjectGridPoint(*object, cameraCellX, cameraCellY);
        if (!ProjectGridPointForPick(p[0], p[1], p[2], sx, sy, depth))
            continue;
        if (depth <= kNearestDepth || sx < 0 || sx >= w || sy < 0 || sy >= h)
            continue;
        if (sx < left || sx > right || sy < top || sy > bottom)
            continue;
        // Only the first hit starts a new set. It takes in the existing current object, or makes
        // the hit current if there is none, so that the set contains the current object.
        if (first && !HasMultiSelection()) {
            ClearObjectSelection();
            if (track.objects.Get(currentObject))
                SelectObject(currentObject, true);
            else
                currentObject = int(i);
        }
        first = false;
        SelectObject(int(i), true);
    }
    matrixStack.Reset();
    pickCameraReady = false;
    if (selectedCount <= 1)
        ClearObjectSelection();
}

// Rebuilds the area from its low corner and the brush size, then slides it back onto the grid
// without shrinking it. With last = 63 and size 8, a low of 60 becomes 56 to 63, and a low of -3
// becomes 0 to 7.
void COrmelView::FitTextureBrush()
{
    const int last = GetLastGridIndex();
    auto fit = [last](int& low, int& high, int size) {
        high = low + size - 1;
        if (low < 0) {
            low = 0;
            high = size - 1;
        }
        if (high > last) {
            low -= high - last;
            high = last;
        }
    };
    fit(textureArea[0], textureArea[2], brushWidth);
    fit(textureArea[1], textureArea[3], brushHeight);
}
