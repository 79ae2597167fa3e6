/*
 * Builds the shapes that mark where planting keeps away from courses, truck starts and
 * checkpoints. Track positions come in as half-feet, 64 to a cell, and leave as floats measured
 * from the window's origin cell. Courses and trucks depend on a positive corridor and are culled
 * against the window unless the world is wrapped. Checkpoints follow a separate path that needs
 * terrain heights but neither the corridor nor the window.
 */
#include "vegetation/VegetationAids.h"

#include "track/CourseList.h"
#include "track/TerrainGrid.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cmath>

namespace {

// The terrain window grown by one tile, in half-feet.
struct HalfFeetRect
{
    int64_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    // True only when both ends lie past the same side. A segment passing outside a corner is
    // therefore kept, which costs a spare band but loses none that crosses the window.
    bool BothBeyondOneSide(int64_t ax, int64_t az, int64_t bx, int64_t bz) const
    {
        return (ax < x0 && bx < x0) || (ax > x1 && bx > x1) || (az < z0 && bz < z0) || (az > z1 && bz > z1);
    }
    bool Inside(int64_t x, int64_t z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
};

} // namespace

// Vertices are in 1/128 foot: x 384 and z 512 give 640, so 5 feet. A model without vertices gives
// 0.
double ModelHorizontalRadiusFeet(const CTrackModel& model)
{
    double largest = 0.0;
    for (int i = 0; i < model.GetVertexCount(); ++i)
        if (const ModelVertex* v = model.GetVertex(i))
            largest = std::max(largest, std::hypot(double(v->x), double(v->z)));
    return largest / 128.0;
}

VegetationAidsGeometry BuildVegetationAids(CTrackPOD& track, const AidsWindow& window)
{
    VegetationAidsGeometry out;
    const HalfFeetRect rect{int64_t(window.firstX - 1) * 64, int64_t(window.firstX + window.n) * 64,
                            int64_t(window.firstZ - 1) * 64, int64_t(window.firstZ + window.n) * 64};
    const float corridorFt = track.vegetation.corridorFt > 0.0f ? track.vegetation.corridorFt : 0.0f;
    const float r = corridorFt * 128.0f;
    // The origin is subtracted in 64-bit integers before the change to float, which keeps
    // precision far from the world's corner. A height step is two feet, hence 192.
    auto point = [&](int32_t x, int32_t z, int32_t height) {
        return std::array<float, 3>{float((int64_t(x) - int64_t(window.originX) * 64) * 64),
                                    float((int64_t(z) - int64_t(window.originZ) * 64) * 64), float(height) * 192.0f};
    };

    if (r > 0.0f) {
        for (int course = 0; course <= CTrackPOD::kExtendedCourses; ++course) {
            const CourseList* list =
                course == 0 ? &track.mainCourse : track.extendedCourses[std::size_t(course - 1)].get();
            if (!list)
                continue;
            for (int i = 0; i < list->GetCount(); ++i) {
                const CourseSegment* s = list->GetSegment(i);
                if (!s || (!window.wrapped && rect.BothBeyondOneSide(s->startX, s->startZ, s->endX, s->endZ)))
                    continue;
                const std::array<float, 3> p0 = point(s->startX, s->startZ, s->startY);
                const std::array<float, 3> p1 = point(s->endX, s->endZ, s->endY);
                const float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
                const float length = std::hypot(dx, dy);
                // A shorter segment has no dependable direction to divide by; its two end discs
                // still cover it.
                if (length > 0.5f) {
                    // The sideways unit vector times the radius: dx 300, dy 400 and r 1280 give
                    // (-1024, 768).
                    const float nx = -dy / length * r, ny = dx / length * r;
                    out.bands.push_back({{{p0[0] + nx, p0[1] + ny, p0[2]},
                                          {p0[0] - nx, p0[1] - ny, p0[2]},
                                          {p1[0] - nx, p1[1] - ny, p1[2]},
                                          {p1[0] + nx, p1[1] + ny, p1[2]}}});
                }
                // The discs fill the wedge that opens between two bands where the course bends.
                out.corridorDiscs.push_back({p0, r});
                out.corridorDiscs.push_back({p1, r});
            }
        }
        for (const TruckEntry& truck : track.trucks) {
            if (truck.x == 0 && truck.z == 0)
                continue;
            if (!window.wrapped && !rect.Inside(truck.x, truck.z))
                continue;
            out.corridorDiscs.push_back({point(truck.x, truck.z, truck.y), r});
        }
    }

    if (track.terrain.GetHeights8()) {
        for (int slot = 0; slot < int(track.objects.Capacity()); ++slot) {
            const TrackObject* object = track.objects.Get(slot);
            if (!object || object->type != kObjectCheckpoint)
                continue;
            // The fraction counts 256ths of a half-foot: 101 and 128 make 101.5 half-feet, or
            // 50.75 feet.
            const double xFt = (object->x + object->xFraction / 256.0) / 2.0;
            const double zFt = (object->z + object->zFraction / 256.0) / 2.0;
            const double own = object->GetModel() ? ModelHorizontalRadiusFeet(*object->GetModel())
                                                  : std::hypot(double(object->length), double(object->width)) / 2.0;
            AidsDisc disc;
            disc.centre = {float(xFt * 128.0 - double(window.originX) * 4096.0),
                           float(zFt * 128.0 - double(window.originZ) * 4096.0),
                           GetGroundHeightFeet(track.terrain, xFt, zFt) * 96.0f};
            disc.radius = float((corridorFt + own) * 128.0);
            out.checkpointDiscs.push_back(disc);
        }
    }
    return out;
}
