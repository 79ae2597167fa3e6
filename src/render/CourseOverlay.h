#pragma once

// What the 3-D view's course overlay draws, as plain figures: which courses
// show in which colour, their segment lines and the gap lines that join one
// segment to the next the short way across the wrapping world, and the truck
// start markers. Positions are 0.5-ft units, heights 2-ft steps.

#include "render/DrawList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTrackPOD;

// 1 when both ends lie beyond the same side of the rectangle (a quick reject;
// 0 does not mean the segment meets it).
bool SegmentOutsideRect(const ViewRect& rect, int32_t ax, int32_t ay, int32_t bx, int32_t by);

struct CourseLine
{
    int32_t ax = 0, az = 0, ay = 0; // start x, z, height
    int32_t bx = 0, bz = 0, by = 0; // end
    bool operator==(const CourseLine&) const = default;
};

struct CourseOverlayColour
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const CourseOverlayColour&) const = default;
};

struct CourseOverlayPass
{
    int course = 0; // 0 main, 1..4 extended
    CourseOverlayColour colour;
    std::vector<CourseLine> lines;
    std::vector<CourseLine> gaps; // drawn in cyan
};

// Lane mode: a drag race or parallel race rules; course 0 and extended course
// 1 are then the two lanes.
bool IsCourseLaneMode(const CTrackPOD& track);

// The courses to draw in order, with their lines inside the window rectangle.
std::vector<CourseOverlayPass> PlanCourseOverlay(const CTrackPOD& track, const ViewRect& window,
                                                 int currentCourse, bool alwaysShow);

// The gap lines from the end of every segment to the start of the next (the
// last to the first) of a course of at least 2 segments.
std::vector<CourseLine> CourseGapLines(const std::vector<CourseLine>& segments, int worldCells,
                                       const ViewRect& window);

// A truck start marker: a triangle with its apex at the start, 2,560 units
// behind it along the heading and 640 to each side (drawing units).
struct TruckMarker
{
    int truck = 0;
    std::array<std::array<float, 3>, 3> corners{}; // apex, base corners; (x, z, height)
};
// Trucks 1..8 inside the window; positions relative to the origin cell. The
// highlighted truck (1..8, or -1) comes last, so that it lies on top of the
// trucks that share its start.
std::vector<TruckMarker> PlanTruckMarkers(const CTrackPOD& track, const ViewRect& window, int originX,
                                          int originZ, int highlightedTruck = -1);

// The trucks 1..8 in the order their markers are drawn: the highlighted one last.
std::array<int, 8> TruckDrawOrder(int highlightedTruck);

// The number written on a truck's marker. Trucks 1..8 that stand on the same
// start (a new track puts them all on one spot) share one label, written on
// the lowest-numbered one, the one a click picks: "1-8", "2,5" or "1-3,7".
// Empty for the others, and for a truck that is not 1..8.
std::string TruckStartLabel(const CTrackPOD& track, int truck);
