#pragma once

// The small keyboard and tool-bar adjustments of the selected objects: move,
// raise, turn, tilt and resize. Each acts on every listed slot that holds an
// object and leaves the others alone; the caller marks the document modified.

#include <cstdint>
#include <span>

class CTrackPOD;
class TrackObject;

// pi as the object angles are stored with.
inline constexpr double kObjectAnglePi = 3.1415926535898;

// dx and dz in thousandths of a half-foot; the objects keep their height above
// the ground and never leave the world's low edge.
void MoveObjects(CTrackPOD& track, std::span<const int> slots, int dx, int dz);
// amount in hundredths of a 2-ft step; the height above ground stops at the limit.
void RaiseObjects(CTrackPOD& track, std::span<const int> slots, int amount, int32_t heightLimit);
// amount in hundredths of a degree, added to the orientation and kept within one turn.
void TurnObjects(CTrackPOD& track, std::span<const int> slots, int amount);
// Hundredths of a degree added to the pitch and to the tilt, each kept in 0..360.
void TiltObjects(CTrackPOD& track, std::span<const int> slots, int pitchAmount, int tiltAmount);
// Whole feet added to width and length (at least 1) and height (at least 0).
void ResizeObjects(CTrackPOD& track, std::span<const int> slots, int width, int length, int height);

// One angle in radians as degrees rounded to 1/100,000, brought into [0, 360)
// by one addition or subtraction of 360 after adding delta degrees.
double StepAngleDegrees(float radians, double deltaDegrees);
