// The object queries and the height-above-ground bookkeeping of the track.

#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

int32_t ToInt32Clamped(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The world wraps, so a position taken modulo the world's width in half-feet
// finds the same ground; it also keeps the terrain's fixed-point sampling
// within range for positions read from a file.
int32_t WrapToWorld(int32_t position, const CTerrainGrid& terrain)
{
    return position & (terrain.GetCells() * 64 - 1);
}

// An object's height above the ground under it, in whole steps and 1/256.
void ClearanceAbove(int32_t y, int32_t yFraction, int32_t groundWhole, int32_t groundFraction, int32_t& whole,
                    int32_t& fraction)
{
    const int64_t a = (int64_t(y) - groundWhole) * 256 + yFraction - groundFraction;
    whole = ToInt32Clamped(a >> 8);
    fraction = static_cast<int32_t>(a & 0xFF);
}

void ClearanceAbove(const TrackObject& object, int32_t groundWhole, int32_t groundFraction, int32_t& whole,
                    int32_t& fraction)
{
    ClearanceAbove(object.y, object.yFraction, groundWhole, groundFraction, whole, fraction);
}

} // namespace

int CTrackPOD::CountCheckpoints() const
{
    int count = 0;
    for (std::size_t i = 0; i < objects.Capacity(); ++i)
        if (const TrackObject* object = objects.Get(static_cast<long>(i));
            object && object->type == kObjectCheckpoint)
            ++count;
    return count;
}

int32_t CTrackPOD::GetHighestObject() const
{
    int32_t highest = 0;
    for (std::size_t i = 0; i < objects.Capacity(); ++i)
        if (const TrackObject* object = objects.Get(static_cast<long>(i)))
            highest = std::max(highest, object->y);
    return highest;
}

int32_t CTrackPOD::GetHighestObjectAboveGround() const
{
    int32_t highest = 0;
    for (std::size_t i = 0; i < objects.Capacity(); ++i)
        if (const TrackObject* object = objects.Get(static_cast<long>(i)))
            highest = std::max(highest, object->heightAboveGround);
    return highest;
}

void CTrackPOD::GetObjectClearance(const TrackObject& object, int32_t& whole, int32_t& fraction)
{
    int32_t groundWhole = 0;
    int32_t groundFraction = 0;
    terrain.GetGroundUnder(WrapToWorld(object.x, terrain), WrapToWorld(object.z, terrain), object.xFraction,
                           object.zFraction, groundWhole, groundFraction);
    ClearanceAbove(object, groundWhole, groundFraction, whole, fraction);
}

void CTrackPOD::StoreObjectClearance(TrackObject& object)
{
    // On 8-bit terrain the whole steps kept by UpdateObjectClearances are all there is.
    if (terrain.GetMode() == kTerrainTraditional8)
        return;
    int32_t whole = 0;
    int32_t fraction = 0;
    GetObjectClearance(object, whole, fraction);
    object.heightAboveGround = whole;
    // Until the object is placed again its y fraction holds the clearance fraction.
    object.yFraction = static_cast<int16_t>(fraction);
}

void CTrackPOD::PlaceObjectOnGround(TrackObject& object)
{
    const int32_t x = WrapToWorld(object.x, terrain);
    const int32_t z = WrapToWorld(object.z, terrain);
    if (terrain.GetMode() == kTerrainTraditional8) {
        object.y = ToInt32Clamped(int64_t(terrain.GetHeight8At(x, z)) + object.heightAboveGround);
        return;
    }
    int32_t groundWhole = 0;
    int32_t groundFraction = 0;
    terrain.GetGroundUnder(x, z, object.xFraction, object.zFraction, groundWhole, groundFraction);
    const int64_t a =
        object.yFraction + (int64_t(object.heightAboveGround) + groundWhole) * 256 + groundFraction;
    object.yFraction = static_cast<int16_t>(a & 0xFF);
    object.y = ToInt32Clamped(a >> 8);
}

void CTrackPOD::UpdateObjectClearances()
{
    const bool eightBit = terrain.GetMode() == kTerrainTraditional8;
    // On the finer grids the ground under all objects is sampled at once (as
    // GetGroundUnder samples it), which lets the terrain read its rows in
    // order. The objects lie scattered in memory: each is asked for a few
    // objects ahead, and what its clearance needs is kept beside its
    // position, so that the last pass only stores.
    std::vector<TrackObject*> placed;
    std::vector<int32_t> xs, zs, ys, yFractions, ground;
    if (!eightBit) {
        try {
            const std::size_t count = objects.CountFilled();
            placed.reserve(count);
            xs.reserve(count);
            zs.reserve(count);
            ys.reserve(count);
            yFractions.reserve(count);
            ground.resize(count);
        } catch (const std::bad_alloc&) {
            placed = {};
        }
    }
    const bool batched = !eightBit && placed.capacity() > 0;
    const int32_t mask = terrain.GetCells() * 64 - 1;
    constexpr std::size_t kAhead = 32;
    const std::size_t slots = objects.Capacity();
    // The walk ends at the last filled slot: a track of a few objects does
    // not look through every free slot after them.
    std::size_t left = objects.CountFilled();
    for (std::size_t i = 0; i < slots && left > 0; ++i) {
        if (i + kAhead < slots) {
            if (const TrackObject* next = objects.Get(static_cast<long>(i + kAhead))) {
                __builtin_prefetch(&next->x, 1);
                __builtin_prefetch(&next->yFraction, 1);
            }
        }
        TrackObject* object = objects.Get(static_cast<long>(i));
        if (!object)
            continue;
        --left;
        // Whole 256ths of the fraction move into y, leaving it in 0..255.
        const int32_t fraction = object->yFraction;
        object->y = ToInt32Clamped(int64_t(object->y) + (fraction >> 8));
        object->yFraction = static_cast<int16_t>(fraction & 0xFF);
        if (eightBit) {
            const int32_t ground =
                terrain.GetHeight8At(WrapToWorld(object->x, terrain), WrapToWorld(object->z, terrain));
            object->heightAboveGround = ToInt32Clamped(int64_t(object->y) - ground);
        } else if (batched) {
            placed.push_back(object);
            xs.push_back((WrapToWorld(object->x, terrain) & mask) * 256 + object->xFraction);
            zs.push_back((WrapToWorld(object->z, terrain) & mask) * 256 + object->zFraction);
            ys.push_back(object->y);
            yFractions.push_back(object->yFraction);
        } else {
            int32_t whole = 0;
            int32_t clearanceFraction = 0;
            GetObjectClearance(*object, whole, clearanceFraction);
            object->heightAboveGround = whole;
        }
    }
    if (!batched)
        return;
    terrain.SampleHeights(xs, zs, ground);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (k + kAhead < placed.size())
            __builtin_prefetch(&placed[k + kAhead]->heightAboveGround, 1);
        int32_t whole = 0;
        int32_t clearanceFraction = 0;
        ClearanceAbove(ys[k], yFractions[k], ground[k] >> 8, ground[k] & 0xFF, whole, clearanceFraction);
        placed[k]->heightAboveGround = whole;
    }
}
