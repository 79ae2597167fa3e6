/*
 * Samples the ground below each point in CollectHeightFollowers and, once the terrain has changed,
 * samples it again in MoveHeightFollowers and adds the difference to the stored height through a
 * pointer. Both samples come from GroundUnder, whose unit depends on the terrain mode, so the
 * terrain must not switch between the 8-bit grid and the 16-bit terrains from one call to the
 * other. Moving does not refresh the ground in the list, so a further change needs a newly
 * collected one.
 */
#include "track/TerrainFollowers.h"

#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdint>

namespace {

// The ground under a point as the follower list keeps it.
int32_t GroundUnder(CTerrainGrid& terrain, int32_t x, int32_t z, int32_t xFraction, int32_t zFraction)
{
    if (terrain.GetMode() == kTerrainTraditional8)
        return terrain.GetHeight8At(x, z);
    int32_t whole = 0;
    int32_t fraction = 0;
    terrain.GetGroundUnder(x, z, xFraction, zFraction, whole, fraction);
    // Fixed point: 3 whole steps and a fraction of 64 give 832.
    return whole * 256 + fraction;
}

void AddHeightFollower(CTerrainGrid& terrain, std::vector<HeightFollower>& list, int32_t& height, int32_t x,
                       int32_t z, TrackObject* object)
{
    HeightFollower follower;
    follower.height = &height;
    follower.x = x;
    follower.z = z;
    // Without an object the fraction pointer stays null, which on the 16-bit terrains sends the
    // follower down the whole-step branch of MoveHeightFollowers.
    if (object) {
        follower.fraction = &object->yFraction;
        follower.xFraction = object->xFraction;
        follower.zFraction = object->zFraction;
    }
    follower.ground = GroundUnder(terrain, x, z, follower.xFraction, follower.zFraction);
    list.push_back(follower);
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

std::vector<HeightFollower> CollectHeightFollowers(CTrackPOD& track)
{
    CTerrainGrid& terrain = track.terrain;
    std::vector<CourseList*> courses{&track.mainCourse};
    for (auto& course : track.extendedCourses)
        if (course)
            courses.push_back(course.get());
    std::size_t capacity = track.objects.CountFilled() + CTrackPOD::kTruckCount;
    for (const CourseList* course : courses)
        capacity += 2 * std::size_t(course->GetCount());

    std::vector<HeightFollower> list;
    list.reserve(capacity);
    for (std::size_t i = 0; i < track.objects.Capacity(); ++i)
        if (TrackObject* object = track.objects.Get(static_cast<long>(i)))
            AddHeightFollower(terrain, list, object->y, object->x, object->z, object);
    for (TruckEntry& truck : track.trucks)
        AddHeightFollower(terrain, list, truck.y, truck.x, truck.z, nullptr);
    for (CourseList* course : courses) {
        for (int i = 0; i < course->GetCount(); ++i) {
            CourseSegment* segment = course->GetSegment(i);
            AddHeightFollower(terrain, list, segment->startY, segment->startX, segment->startZ, nullptr);
            AddHeightFollower(terrain, list, segment->endY, segment->endX, segment->endZ, nullptr);
        }
    }
    return list;
}

void MoveHeightFollowers(CTrackPOD& track, std::span<const HeightFollower> followers)
{
    CTerrainGrid& terrain = track.terrain;
    const bool eightBit = terrain.GetMode() == kTerrainTraditional8;
    for (const HeightFollower& follower : followers) {
        if (!follower.height)
            continue;
        const int64_t ground =
            GroundUnder(terrain, follower.x, follower.z, follower.xFraction, follower.zFraction);
        int32_t& height = *follower.height;
        if (eightBit) {
            height = ClampToInt32(int64_t(height) + ground - follower.ground);
        } else if (follower.fraction) {
            // The exact clearance in 1/256 steps is kept.
            const int64_t v = int64_t(height) * 256 + *follower.fraction + ground - follower.ground;
            // The shift rounds down and the mask keeps 0..255, also below zero: height 10,
            // fraction 200 and a rise of 100 make 2860, stored as 11 and 44.
            height = ClampToInt32(v >> 8);
            *follower.fraction = static_cast<int16_t>(v & 255);
        } else {
            // Without a fraction the ground's change counts in whole steps at both ends.
            height = ClampToInt32(int64_t(height) + ((ground + 128) >> 8) -
                                  ((int64_t(follower.ground) + 128) >> 8));
        }
    }
}
