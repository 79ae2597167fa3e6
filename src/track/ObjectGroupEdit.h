#pragma once

// Group Properties on several objects at once: the values the objects share
// as field texts, the snapshot that every live preview starts from, the
// edited fields applied to one object, and "Move as one object", which moves
// and turns the whole group about its centre.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CTrackPOD;
class TrackObject;

// The fields by number: 0 mass, 1 height above ground (2-ft steps), 2
// orientation, 3 pitch, 4 tilt (degrees), 5 width, 6 length, 7 height.
inline constexpr int kGroupFieldCount = 8;

struct GroupFieldEdits
{
    std::array<bool, kGroupFieldCount> edited{};
    std::array<double, kGroupFieldCount> value{};
    bool moveAsOne = false;
};

// x, z and height of the object in feet.
std::array<double, 3> GetObjectFeet(const TrackObject& object);

// "%d" mass, "%.3f" height above ground (measured on 16-bit terrain), "%.2f"
// angles in degrees within 0..360, "%d" sizes.
std::array<std::string, kGroupFieldCount> FormatGroupFields(CTrackPOD& track, const TrackObject& object);

struct GroupSnapshotEntry
{
    int slot = -1;
    float theta = 0.0f, phi = 0.0f, psi = 0.0f;
    int32_t x = 0, z = 0, y = 0;
    int32_t heightAboveGround = 0;
    int16_t yFraction = 0, xFraction = 0, zFraction = 0;
    std::array<int32_t, 3> cabOffset{};
    int32_t width = 0, length = 0, height = 0;
};
using GroupSnapshot = std::vector<GroupSnapshotEntry>;

GroupSnapshot TakeGroupSnapshot(const CTrackPOD& track, std::span<const int> slots);
void RestoreGroupSnapshot(CTrackPOD& track, const GroupSnapshot& snapshot);

// Fields 1..7 on one object (without "Move as one object" the height and the
// angles; sizes only on plain boxes).
void ApplyGroupFields(CTrackPOD& track, const GroupFieldEdits& edits, TrackObject& object,
                      int32_t heightLimit);
// "Move as one object": the group raised by field 1 and turned by fields 2..4
// about the centre of its positions.
void RotateGroup(CTrackPOD& track, const GroupFieldEdits& edits, std::span<const int> slots,
                 int32_t heightLimit);
