/*
 * Prepares the course overlay as data, without drawing. PlanCourseOverlay picks the courses and
 * colours, turns each course into lines and adds gap lines where wanted; PlanTruckMarkers places
 * the truck triangles in the order TruckDrawOrder gives. Both leave out what the window rectangle
 * rejects, and the track is only read.
 */
#include "render/CourseOverlay.h"

#include "track/TrackPOD.h"

#include <cmath>

namespace {

constexpr CourseOverlayColour kMainColour{255, 32, 32};
constexpr CourseOverlayColour kCurrentColour{255, 0, 255};
constexpr CourseOverlayColour kCurrentLaneColour{0, 200, 0};

// Course 0 is the main one, and extended course 1 sits at index 0. The pointer stays owned by the
// track, and is null for a number out of range or an empty slot.
const CourseList* CourseAt(const CTrackPOD& track, int course)
{
    if (course == 0)
        return &track.mainCourse;
    if (course < 1 || course > CTrackPOD::kExtendedCourses)
        return nullptr;
    return track.extendedCourses[size_t(course - 1)].get();
}

std::vector<CourseLine> SegmentLines(const CourseList* list)
{
    std::vector<CourseLine> out;
    if (!list)
        return out;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CourseSegment* s = list->GetSegment(i);
        if (s)
            out.push_back({s->startX, s->startZ, s->startY, s->endX, s->endZ, s->endY});
    }
    return out;
}

// Brings the difference into -n/2 up to but not including n/2, so exactly half a world counts as
// negative. With n = 16384, 16000 becomes -384. The caller must make sure n is positive.
int32_t ShortStep(int64_t d, int64_t n)
{
    d %= n;
    if (d < -n / 2)
        d += n;
    else if (d >= n / 2)
        d -= n;
    return int32_t(d);
}

} // namespace

bool SegmentOutsideRect(const ViewRect& r, int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    // Two ends beyond different sides are kept, since the line between them may still cross the
    // rectangle.
    return (ax < r.x0 && bx < r.x0) || (ax > r.x1 && bx > r.x1) || (ay < r.y0 && by < r.y0) ||
           (ay > r.y1 && by > r.y1);
}

bool IsCourseLaneMode(const CTrackPOD& track)
{
    return track.raceType == kRaceDrag || track.raceRulesMode == kRaceRulesParallel;
}

std::vector<CourseLine> CourseGapLines(const std::vector<CourseLine>& segments, int worldCells,
                                       const ViewRect& window)
{
    std::vector<CourseLine> out;
    if (segments.size() < 2)
        return out;
    // A cell is 64 position units wide, so 256 cells make a world of 16384.
    const int64_t n = int64_t(worldCells) * 64;
    auto add = [&](const CourseLine& l) {
        if (!SegmentOutsideRect(window, l.ax, l.az, l.bx, l.bz))
            out.push_back(l);
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        const CourseLine& a = segments[i];
        const CourseLine& b = segments[(i + 1) % segments.size()];
        const int32_t dx = n > 0 ? ShortStep(int64_t(b.ax) - a.bx, n) : b.ax - a.bx;
        const int32_t dz = n > 0 ? ShortStep(int64_t(b.az) - a.bz, n) : b.az - a.bz;
        // If the short step lands on the real start, one line is enough; otherwise the gap crosses
        // a world edge.
        if (a.bx + dx == b.ax && a.bz + dz == b.az) {
            add({a.bx, a.bz, a.by, b.ax, b.az, b.ay});
        } else {
            // With n = 16384, an end at 16300 and a start at 100 differ by 184, giving 16300 to
            // 16484 and -84 to 100. Each piece is tested against the window separately, so one may
            // be kept without the other.
            add({a.bx, a.bz, a.by, a.bx + dx, a.bz + dz, b.ay});
            add({b.ax - dx, b.az - dz, a.by, b.ax, b.az, b.ay});
        }
    }
    return out;
}

std::vector<CourseOverlayPass> PlanCourseOverlay(const CTrackPOD& track, const ViewRect& window, int current,
                                                 bool alwaysShow)
{
    std::vector<CourseOverlayPass> passes;
    const bool lanes = IsCourseLaneMode(track);
    uint8_t palette[256 * 4] = {};
    track.palette.CopyEntries(std::span<uint8_t, 256 * 4>(palette));
    const CourseOverlayColour laneColour{palette[253 * 4], palette[253 * 4 + 1], palette[253 * 4 + 2]};
    auto add = [&](int course, CourseOverlayColour colour, bool gaps) {
        CourseOverlayPass pass;
        pass.course = course;
        pass.colour = colour;
        const std::vector<CourseLine> all = SegmentLines(CourseAt(track, course));
        for (const CourseLine& l : all)
            if (!SegmentOutsideRect(window, l.ax, l.az, l.bx, l.bz))
                pass.lines.push_back(l);
        // Gaps are built from the full segment list, because joining only the visible lines would
        // connect segments that do not follow each other.
        if (gaps)
            pass.gaps = CourseGapLines(all, track.GetWorldCells(), window);
        passes.push_back(std::move(pass));
    };
    // Outside lane mode a negative current still shows the main course; in lane mode it shows
    // nothing unless alwaysShow is set.
    if (alwaysShow || current == 0 || (!lanes && current <= 0))
        add(0, kMainColour, true);
    if (lanes && (alwaysShow || current == 1))
        add(1, laneColour, true);
    // Starts at 2 in lane mode because course 1 was already handled as a lane. This pass comes
    // last and has no gap lines.
    if (current >= (lanes ? 2 : 1) && current <= CTrackPOD::kExtendedCourses)
        add(current, lanes ? kCurrentLaneColour : kCurrentColour, false);
    return passes;
}

std::array<int, 8> TruckDrawOrder(int highlightedTruck)
{
    std::array<int, 8> order{};
    std::size_t next = 0;
    for (int k = 1; k <= 8; ++k)
        if (k != highlightedTruck)
            order[next++] = k;
    // A highlighted number in 1..8 was skipped above and leaves one slot free: 3 gives 1, 2, 4 to
    // 8, then 3. For any other number, such as -1, the array is already full.
    if (next < order.size())
        order[next] = highlightedTruck;
    return order;
}

std::string TruckStartLabel(const CTrackPOD& track, int truck)
{
    if (truck < 1 || truck >= CTrackPOD::kTruckCount)
        return {};
    const TruckEntry& own = track.trucks[size_t(truck)];
    // Compares position and height but not heading, so trucks facing different ways on one spot
    // share a label.
    auto sameStart = [&own](const TruckEntry& other) {
        return other.x == own.x && other.z == own.z && other.y == own.y;
    };
    // A lower-numbered truck on the same start carries the label instead.
    for (int k = 1; k < truck; ++k)
        if (sameStart(track.trucks[size_t(k)]))
            return {};
    // The numbers on this start, runs of three or more written as "first-last".
    std::vector<int> numbers;
    for (int k = truck; k < CTrackPOD::kTruckCount; ++k)
        if (sameStart(track.trucks[size_t(k)]))
            numbers.push_back(k);
    std::string label;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        // Extends j to the end of a run of consecutive numbers. A run of two is written with a
        // comma: 2, 3 and 5 give "2,3,5".
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (!label.empty())
            label += ',';
        label += std::to_string(numbers[i]);
        if (j >= i + 2)
            label += '-' + std::to_string(numbers[j]);
        else if (j == i + 1)
            label += ',' + std::to_string(numbers[j]);
        i = j + 1;
    }
    return label;
}

std::vector<TruckMarker> PlanTruckMarkers(const CTrackPOD& track, const ViewRect& window, int originX,
                                          int originZ, int highlightedTruck)
{
    std::vector<TruckMarker> out;
    for (int k : TruckDrawOrder(highlightedTruck)) {
        const TruckEntry& t = track.trucks[size_t(k)];
        // Only the apex is tested, so a marker whose base alone reaches into the window is left
        // out.
        if (PointOutsideRect(window, t.x, t.z))
            continue;
        // Each position unit becomes 64 drawing units: with origin cell 10, x = 650 gives (650 -
        // 640) * 64 = 640.
        const float cx = float((t.x - originX * 64) * 64), cz = float((t.z - originZ * 64) * 64);
        const float cy = float(192 * t.y);
        const float c = std::cos(t.psi), s = std::sin(t.psi);
        TruckMarker m;
        m.truck = k;
        m.corners[0] = {cx, cz, cy};
        // The heading points along (sin, cos) in x and z. At psi = 0 the base corners lie at cx +
        // 640 and cx - 640, both at cz - 2560.
        m.corners[1] = {cx + 640 * c - 2560 * s, cz - 640 * s - 2560 * c, cy};
        m.corners[2] = {cx - 640 * c - 2560 * s, cz + 640 * s - 2560 * c, cy};
        out.push_back(m);
    }
    return out;
}
