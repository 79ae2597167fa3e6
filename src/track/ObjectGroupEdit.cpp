/*
 * Edits a selection of track objects from typed field values, each object by itself or the group
 * as one rigid body. ApplyGroupFields sets height and angles outright; RotateGroup takes the same
 * fields as a rise and a turn to add, so ApplyGroupFields leaves them alone when moveAsOne is set.
 * RotateGroup builds on the present state and rounds its results, so a repeated preview has to
 * restore the snapshot first or the changes add up.
 */
#include "track/ObjectGroupEdit.h"

#include "render/Orientation.h"
#include "track/ObjectNudges.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kDegreesToRadians = kObjectAnglePi / 180.0;

std::string Format(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string FormatInt(int64_t value)
{
    return std::to_string(value);
}

// Corrects by one turn at most: -90 degrees becomes 270 and 450 becomes 90, but 810 would still
// read 450.
double DegreesInOneTurn(float radians)
{
    double degrees = double(radians) * 180.0 / kObjectAnglePi;
    if (degrees < 0.0)
        degrees += 360.0;
    else if (degrees >= 360.0)
        degrees -= 360.0;
    return degrees;
}

// A float that is not a number or beyond int32 becomes the nearest end (0 for NaN).
int32_t TruncateToInt32(double value)
{
    // clamp would hand a NaN on unchanged, and casting it to an integer is undefined.
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

void SetHeightAboveGround(CTrackPOD& track, TrackObject& object, double steps, int32_t heightLimit)
{
    SplitFixed8(steps, &object.heightAboveGround, &object.yFraction);
    // The fraction goes too, or an object at the limit would stand up to 255/256 of a step above
    // it.
    if (object.heightAboveGround >= heightLimit) {
        object.heightAboveGround = heightLimit;
        object.yFraction = 0;
    }
    track.PlaceObjectOnGround(object);
}

float AngleInOneTurn(double radians)
{
    const double turn = 2.0 * kObjectAnglePi;
    if (radians < 0.0)
        radians += turn;
    // A double just under a full turn can round up to it as a float; such an angle becomes 0.
    if (float(radians) >= float(turn))
        radians = 0.0;
    return float(radians);
}

} // namespace

// x and z count half-feet, y counts 2-ft steps: an x of 5 with fraction 128 is 5.5 half-feet, so
// 2.75 ft.
std::array<double, 3> GetObjectFeet(const TrackObject& object)
{
    return {(object.x + object.xFraction / 256.0) * 0.5, (object.z + object.zFraction / 256.0) * 0.5,
            (object.y + object.yFraction / 256.0) * 2.0};
}

std::array<std::string, kGroupFieldCount> FormatGroupFields(CTrackPOD& track, const TrackObject& object)
{
    std::array<std::string, kGroupFieldCount> texts;
    texts[0] = FormatInt(TruncateToInt32(object.mass));
    double above = object.heightAboveGround + object.yFraction / 256.0;
    if (track.terrain.GetMode() != kTerrainTraditional8) {
        int32_t whole = 0, fraction = 0;
        track.GetObjectClearance(object, whole, fraction);
        above = whole + fraction / 256.0;
    }
    texts[1] = Format("%.3f", above);
    texts[2] = Format("%.2f", DegreesInOneTurn(object.psi));
    texts[3] = Format("%.2f", DegreesInOneTurn(object.phi));
    texts[4] = Format("%.2f", DegreesInOneTurn(object.theta));
    texts[5] = FormatInt(object.width);
    texts[6] = FormatInt(object.length);
    texts[7] = FormatInt(object.height);
    return texts;
}

// Holds the fields that ApplyGroupFields and RotateGroup write directly. A further field written
// by either must be added here and in RestoreGroupSnapshot, or a restore would leave it changed.
// Empty slots get no entry.
GroupSnapshot TakeGroupSnapshot(const CTrackPOD& track, std::span<const int> slots)
{
    GroupSnapshot snapshot;
    for (int slot : slots) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object)
            continue;
        GroupSnapshotEntry e;
        e.slot = slot;
        e.theta = object->theta;
        e.phi = object->phi;
        e.psi = object->psi;
        e.x = object->x;
        e.z = object->z;
        e.y = object->y;
        e.heightAboveGround = object->heightAboveGround;
        e.yFraction = object->yFraction;
        e.xFraction = object->xFraction;
        e.zFraction = object->zFraction;
        std::copy(std::begin(object->cabOffset), std::end(object->cabOffset), e.cabOffset.begin());
        e.width = object->width;
        e.length = object->length;
        e.height = object->height;
        snapshot.push_back(e);
    }
    return snapshot;
}

// Writes the values back without placing the object on the ground again, so y and the height
// return exactly. Entries match by slot alone: an object put into the slot since then would take
// the old values.
void RestoreGroupSnapshot(CTrackPOD& track, const GroupSnapshot& snapshot)
{
    for (const GroupSnapshotEntry& e : snapshot) {
        TrackObject* object = track.objects.Get(e.slot);
        if (!object)
            continue;
        object->theta = e.theta;
        object->phi = e.phi;
        object->psi = e.psi;
        object->x = e.x;
        object->z = e.z;
        object->y = e.y;
        object->heightAboveGround = e.heightAboveGround;
        object->yFraction = e.yFraction;
        object->xFraction = e.xFraction;
        object->zFraction = e.zFraction;
        std::copy(e.cabOffset.begin(), e.cabOffset.end(), std::begin(object->cabOffset));
        object->width = e.width;
        object->length = e.length;
        object->height = e.height;
    }
}

void ApplyGroupFields(CTrackPOD& track, const GroupFieldEdits& edits, TrackObject& object,
                      int32_t heightLimit)
{
    if (!edits.moveAsOne) {
        if (edits.edited[1])
            SetHeightAboveGround(track, object, edits.value[1], heightLimit);
        // The typed angle is stored without wrapping: 370 degrees stays 370, and FormatGroupFields
        // shows it as 10.00.
        if (edits.edited[2])
            object.psi = float(edits.value[2] * kDegreesToRadians);
        if (edits.edited[3])
            object.phi = float(edits.value[3] * kDegreesToRadians);
        if (edits.edited[4])
            object.theta = float(edits.value[4] * kDegreesToRadians);
    }
    if (!object.GetModelName().empty())
        return;
    if (edits.edited[5])
        object.width = TruncateToInt32(edits.value[5]);
    if (edits.edited[6])
        object.length = TruncateToInt32(edits.value[6]);
    if (edits.edited[7])
        object.height = TruncateToInt32(edits.value[7]);
}

void RotateGroup(CTrackPOD& track, const GroupFieldEdits& edits, std::span<const int> slots,
                 int32_t heightLimit)
{
    const double rise = edits.edited[1] ? edits.value[1] : 0.0;
    const double a2 = edits.edited[2] ? edits.value[2] : 0.0;
    const double a3 = edits.edited[3] ? edits.value[3] : 0.0;
    const double a4 = edits.edited[4] ? edits.value[4] : 0.0;
    const Mat3 r = RotationFromDegrees(a2, a3, a4);
    // Without a turn, x, z and the angles are not rewritten, so a plain rise brings no rounding
    // into them.
    const bool turns = !IsIdentity3x3(r);
    if (!turns && rise == 0.0)
        return;

    // The centre of the box that holds the positions, on a 1/512-ft grid.
    std::vector<TrackObject*> objects;
    for (int slot : slots)
        if (TrackObject* object = track.objects.Get(slot))
            objects.push_back(object);
    if (objects.empty())
        return;
    Vec3 low = GetObjectFeet(*objects.front()), high = low;
    for (const TrackObject* object : objects) {
        const auto p = GetObjectFeet(*object);
        for (std::size_t i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    // The midpoint of the extremes, not the average: positions at 0, 0 and 10 ft give 5. A step of
    // 1/512 ft is the finest that x and z can hold. The pivot must be known before the first
    // object moves.
    Vec3 pivot{};
    for (std::size_t i = 0; i < 3; ++i)
        pivot[i] = std::floor((low[i] + high[i]) / 2.0 * 512.0 + 0.5) / 512.0;

    const bool eightBit = track.terrain.GetMode() == kTerrainTraditional8;
    for (TrackObject* object : objects) {
        const auto feet = GetObjectFeet(*object);
        Vec3 p{feet[0], feet[1], feet[2]};
        if (turns) {
            p = RotateAboutPivot(r, pivot, p);
            // The group's rotation stands on the left, so it acts after the object's own; the
            // other order would turn each object about its own axes.
            const Mat3 own = RotationFromRadians(object->psi, object->phi, object->theta);
            double orientation = 0.0, pitch = 0.0, tilt = 0.0;
            EulerFromRotation(MultiplyMat3(r, own), orientation, pitch, tilt);
            object->psi = AngleInOneTurn(orientation);
            object->phi = AngleInOneTurn(pitch);
            object->theta = AngleInOneTurn(tilt);
            if (object->type == kObjectTopCrush) {
                const Vec3 offset =
                    MultiplyMat3Vec(r, {double(object->cabOffset[0]), double(object->cabOffset[1]),
                                        double(object->cabOffset[2])});
                for (std::size_t i = 0; i < 3; ++i)
                    object->cabOffset[i] = TruncateToInt32(std::lround(offset[i]));
            }
            SplitFixed8Clamped(p[0] * 2.0, &object->x, &object->xFraction);
            SplitFixed8Clamped(p[1] * 2.0, &object->z, &object->zFraction);
        }
        // Feet become 2-ft steps before the rise, itself in steps, is added: 10 ft raised by 1.5
        // gives 6.5, stored as 6 and 128.
        SplitFixed8(p[2] * 0.5 + rise, &object->y, &object->yFraction);
        if (eightBit) {
            // Here y leads and the height above ground follows from it, the reverse of
            // SetHeightAboveGround, so the group keeps its shape over uneven ground. The new x and
            // z must be stored first, since the ground is read there.
            object->heightAboveGround = object->y - track.terrain.GetHeight8At(object->x, object->z);
        } else {
            int32_t whole = 0, fraction = 0;
            track.GetObjectClearance(*object, whole, fraction);
            object->heightAboveGround = whole;
        }
        // At the limit the order turns round: the height is cut and the object placed again by it.
        if (object->heightAboveGround >= heightLimit) {
            object->heightAboveGround = heightLimit;
            object->yFraction = 0;
            track.PlaceObjectOnGround(*object);
        }
    }
}
