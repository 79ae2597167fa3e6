#pragma once

// The frame's draw list and the plain geometry both renderers share: the
// grid-relative points of objects and ground boxes, the visible window
// rectangle, the far-first order, the screen hull of a projected box and the
// depth under a screen point, and segment clipping to the screen.

#include "atmosphere/LightParams.h"

#include <array>
#include <cstdint>
#include <span>

class TrackObject;
struct GroundBox;

// One drawn object or ground box of a frame.
struct ViewDrawEntry
{
    static constexpr int32_t kGroundBoxBit = int32_t(0x80000000u);
    // Object slot, or ground-box slot with bit 31 set.
    int32_t id = 0;
    // Grid-relative point: x, y horizontal, z up, 64 per position unit.
    std::array<int32_t, 3> position{};
    // Software: screen x, screen y and depth; OpenGL: the eye-space point.
    // The third value is the sort key.
    std::array<int32_t, 3> projected{};

    bool IsGroundBox() const { return (id & kGroundBoxBit) != 0; }
    int Slot() const { return id & 0x7fffffff; }
};

inline constexpr int kDrawListCapacity = 16384 + 2048;

struct ViewRect
{
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0; // position units, bounds inside
};

// The window of n cells around a cell, in position units.
ViewRect ViewWindowRect(int cellX, int cellY, int n);
// Outside when below the lower or above the upper bound; the bounds are inside.
bool PointOutsideRect(const ViewRect& rect, int32_t x, int32_t y);

// Heights of boxes (1/128 ft) in the matrix stack's vertical units: exact
// x 0.75 on a version-6 track, whole 2-ft steps otherwise.
int32_t GroundBoxViewHeight(bool version6, int32_t height);

// The grid-relative points of an object and of a ground box's centre.
std::array<int32_t, 3> ObjectGridPoint(const TrackObject& object, int cameraCellX, int cameraCellY);
std::array<int32_t, 3> GroundBoxGridPoint(const GroundBox& box, bool version6, int cameraCellX, int cameraCellY);

// Descending sort key; ties keep no defined order.
int CompareDrawEntriesFarFirst(const ViewDrawEntry& a, const ViewDrawEntry& b);
// Sorts the list farthest first (only when it has two entries or more).
void SortDrawListFarFirst(std::span<ViewDrawEntry> entries);

// Screen points for the hull pick.
struct ScreenPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The convex hull of at most 8 points (counter-clockwise in x, y); the count
// of hull points, or 0 for fewer than 3 distinct points that make no hull.
// With fewer than 3 distinct points those points and their count are given.
int ConvexHullOfPoints(std::span<const ScreenPoint> points, std::array<ScreenPoint, 8>& hull);
// Whether (a, b) lies inside or on a hull from ConvexHullOfPoints.
bool PointInsideHull(std::span<const ScreenPoint> hull, int32_t a, int32_t b);
// The depth of a projected box (corners 0..3 bottom, 4..7 top) under (a, b):
// perspective-correct on the nearest face triangle containing the point,
// else the smallest corner depth.
int32_t HullDepthAtPoint(const std::array<ScreenPoint, 8>& corners, const std::array<int32_t, 8>& depths,
                         int32_t a, int32_t b);

// A clipped segment end: screen x, screen y and depth.
struct ClippedEnd
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
};
// Clips a projected segment to x in [0, width - 1], y in [0, height - 1];
// false when nothing of it is on the screen.
bool ClipSegmentToScreen(ClippedEnd& a, ClippedEnd& b, int width, int height);

// ---- Fog volumes ----

// The eight corners (x, y horizontal, z up; grid-relative units) of a fog
// object's box: 0..3 at the bottom, 4..7 the same points at the top. False
// when a size field is not positive.
bool GetFogBoxCorners(const TrackObject& object, const FogParams& fog, int cameraCellX, int cameraCellY,
                      std::array<std::array<float, 3>, 8>& corners);
// The horizontal outline of the volume: the four bottom corners, or 48
// points of a rounded outline; bottom and top heights. 0 when the corners fail.
int BuildFogOutline(const TrackObject& object, const FogParams& fog, int cameraCellX, int cameraCellY,
                    std::array<std::array<float, 2>, 48>& points, float& bottom, float& top);
