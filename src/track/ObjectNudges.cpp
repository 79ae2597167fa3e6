/*
 * Moves, raises, turns, tilts and resizes objects by steps added to what they hold. Slots without
 * an object are skipped, and a slot listed twice is changed twice. Moving and raising store the
 * clearance, change the object and then place it on the ground; angles and sizes change without a
 * new placement.
 */
#include "track/ObjectNudges.h"

#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

template <typename Action> void ForEachObject(CTrackPOD& track, std::span<const int> slots, Action&& action)
{
    for (int slot : slots)
        if (TrackObject* object = track.objects.Get(slot))
            action(*object);
}

// One coordinate and its fraction moved by thousandths of its unit.
void MoveCoordinate(int32_t& whole, int16_t& fraction, int thousandths)
{
    // 10 with fraction 128, moved by 250, gives 10.75, stored as 10 and 192.
    const double value = whole + fraction / 256.0 + thousandths / 1000.0;
    SplitFixed8Clamped(value, &whole, &fraction);
}

} // namespace

void MoveObjects(CTrackPOD& track, std::span<const int> slots, int dx, int dz)
{
    ForEachObject(track, slots, [&](TrackObject& object) {
        // Must come before the move, so that the clearance of the old spot is the one kept at the
        // new.
        track.StoreObjectClearance(object);
        MoveCoordinate(object.x, object.xFraction, dx);
        MoveCoordinate(object.z, object.zFraction, dz);
        track.PlaceObjectOnGround(object);
    });
}

void RaiseObjects(CTrackPOD& track, std::span<const int> slots, int amount, int32_t heightLimit)
{
    // 1/256 steps; both parts truncate toward zero.
    const int32_t delta = int32_t(int64_t(amount) * 256 / 100);
    ForEachObject(track, slots, [&](TrackObject& object) {
        track.StoreObjectClearance(object);
        // An amount of -50 is a delta of -128: from 3 and 0 the fraction falls to -128 and
        // borrows, giving 2 and 128. One carry is enough while yFraction lies in 0..255, as the
        // remainder stays within 255 either way.
        int64_t whole = int64_t(object.heightAboveGround) + delta / 256;
        int32_t fraction = object.yFraction + delta % 256;
        if (fraction > 255) {
            fraction -= 256;
            ++whole;
        } else if (fraction < 0) {
            fraction += 256;
            --whole;
        }
        if (whole >= heightLimit) {
            whole = heightLimit;
            fraction = 0;
        }
        object.heightAboveGround = int32_t(std::max<int64_t>(whole, INT32_MIN));
        object.yFraction = int16_t(fraction);
        track.PlaceObjectOnGround(object);
    });
}

void TurnObjects(CTrackPOD& track, std::span<const int> slots, int amount)
{
    const float delta = float(amount) / 100.0f * float(kObjectAnglePi / 180.0);
    const float turn = float(2.0 * kObjectAnglePi);
    ForEachObject(track, slots, [&](TrackObject& object) {
        float angle = object.psi + delta;
        // A NaN angle would never leave these loops; it stays as it is.
        if (std::isfinite(angle)) {
            while (angle < 0.0f)
                angle += turn;
            while (angle > turn)
                angle -= turn;
        }
        object.psi = angle;
    });
}

double StepAngleDegrees(float radians, double deltaDegrees)
{
    double degrees = double(radians) * 180.0 / kObjectAnglePi;
    // Rounding to 1/100000 degree first drops the float's error, so it does not build up over many
    // steps: 45 degrees read back as 45.00000125 counts as 45 again.
    degrees = std::floor(degrees * 100000.0 + 0.5) / 100000.0 + deltaDegrees;
    if (degrees < 0.0)
        degrees += 360.0;
    else if (degrees >= 360.0)
        degrees -= 360.0;
    return degrees;
}

void TiltObjects(CTrackPOD& track, std::span<const int> slots, int pitchAmount, int tiltAmount)
{
    ForEachObject(track, slots, [&](TrackObject& object) {
        object.phi = float(StepAngleDegrees(object.phi, pitchAmount / 100.0) * kObjectAnglePi / 180.0);
        object.theta = float(StepAngleDegrees(object.theta, tiltAmount / 100.0) * kObjectAnglePi / 180.0);
    });
}

void ResizeObjects(CTrackPOD& track, std::span<const int> slots, int width, int length, int height)
{
    ForEachObject(track, slots, [&](TrackObject& object) {
        // The sums are made in 64 bits so they cannot overflow before the clamp. Width and length
        // stop at 1, height at 0: a width of 3 changed by -5 becomes 1.
        object.width = int32_t(std::clamp<int64_t>(int64_t(object.width) + width, 1, INT32_MAX));
        object.length = int32_t(std::clamp<int64_t>(int64_t(object.length) + length, 1, INT32_MAX));
        object.height = int32_t(std::clamp<int64_t>(int64_t(object.height) + height, 0, INT32_MAX));
    });
}
