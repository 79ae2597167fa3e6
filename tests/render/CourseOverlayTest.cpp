// The course overlay's plan: which courses show in which colour, the gap
// lines taken the short way across the wrapping world, and truck markers.

#include "render/CourseOverlay.h"

#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

// Takes x and z of both ends first and the heights last. Tests that do not look at heights get 1
// and 2.
void AddSegment(CourseList& list, int32_t ax, int32_t az, int32_t bx, int32_t bz, int32_t ay = 1,
                int32_t by = 2)
{
    CourseSegment* s = list.InsertSegment(-1);
    s->startX = ax;
    s->startZ = az;
    s->startY = ay;
    s->endX = bx;
    s->endZ = bz;
    s->endY = by;
}

// The whole 256-cell world as the window.
const ViewRect kWorld{0, 256 * 64, 0, 256 * 64};

// Both ends are held against one side at a time. The diagonal from (-5, -5) to (105, 105) has its
// ends beyond different sides and is kept; points on the edge itself count as inside.
TEST(CourseOverlay, SegmentRejectOnlyWhenBothEndsLieBeyondOneSide)
{
    const ViewRect r{0, 100, 0, 100};
    EXPECT_TRUE(SegmentOutsideRect(r, -5, 10, -1, 90));
    EXPECT_TRUE(SegmentOutsideRect(r, 10, 101, 90, 200));
    EXPECT_FALSE(SegmentOutsideRect(r, -5, 10, 50, 10));
    EXPECT_FALSE(SegmentOutsideRect(r, -5, -5, 105, 105)) << "a quick reject only";
    EXPECT_FALSE(SegmentOutsideRect(r, 0, 0, 100, 100));
}

TEST(CourseOverlay, GapsJoinSegmentsTheShortWayAcrossTheWorldEdge)
{
    const int n = 256 * 64;
    // Each line is x, z and height of its start, then of its end. The four different heights show
    // in the results which ends were joined.
    std::vector<CourseLine> segments = {{100, 100, 1, 200, 100, 2}, {300, 100, 3, n - 50, 100, 4}};
    // End (n - 50) to start 100: 150 units forward across the edge, two pieces.
    const auto gaps = CourseGapLines(segments, 256, kWorld);
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0], (CourseLine{200, 100, 2, 300, 100, 3})) << "inside the world: one line";
    // The way back inside the world would be 16,234 units, the way over the edge is 150. The line
    // is given twice, one world width (16,384) apart, so that each side of the map shows its part.
    EXPECT_EQ(gaps[1], (CourseLine{n - 50, 100, 4, n + 100, 100, 1}));
    EXPECT_EQ(gaps[2], (CourseLine{-50, 100, 4, 100, 100, 1}));
    EXPECT_TRUE(CourseGapLines({segments[0]}, 256, kWorld).empty()) << "one segment: no gap";
    // A window that the far piece misses keeps only the near one.
    const ViewRect left{0, 4000, 0, 4000};
    EXPECT_EQ(CourseGapLines(segments, 256, left).size(), 2u);
}

TEST(CourseOverlay, CoursesAndColoursFollowTheLaneModeAndTheCurrentCourse)
{
    CTrackPOD track;
    AddSegment(track.mainCourse, 10, 10, 20, 20);
    // Every course gets one segment, so a course absent from a plan was left out by the rules and
    // not for being empty.
    for (int k = 0; k < CTrackPOD::kExtendedCourses; ++k) {
        track.extendedCourses[size_t(k)] = std::make_unique<CourseList>();
        AddSegment(*track.extendedCourses[size_t(k)], 30 + k, 30, 40, 40);
    }
    track.palette.Set("p", std::array<uint8_t, 256 * 4>{});
    struct Case
    {
        int raceType, rules, current;
        bool always;
        std::vector<std::pair<int, CourseOverlayColour>> expected;
    };
    const CourseOverlayColour red{255, 32, 32}, magenta{255, 0, 255}, green{0, 200, 0},
        lane{255, 0, 255}; // entry 253, a fixed colour
    // Course 0 is the main one. On a plain circuit it shows when the current course is 0 or -1, or
    // when always is set; otherwise the current course takes its place. Drag with always set adds
    // course 1. Parallel rules with no current course plan nothing.
    const std::vector<Case> cases = {
        {kRaceCircuit, kRaceRulesNone, 0, false, {{0, red}}},
        {kRaceCircuit, kRaceRulesNone, -1, false, {{0, red}}},
        {kRaceCircuit, kRaceRulesNone, 2, false, {{2, magenta}}},
        {kRaceCircuit, kRaceRulesNone, 2, true, {{0, red}, {2, magenta}}},
        {kRaceDrag, kRaceRulesNone, 3, false, {{3, green}}},
        {kRaceDrag, kRaceRulesNone, 3, true, {{0, red}, {1, lane}, {3, green}}},
        {kRaceCircuit, kRaceRulesParallel, 1, false, {{1, lane}}},
        {kRaceRally, kRaceRulesParallel, -1, false, {}},
    };
    for (const Case& c : cases) {
        track.raceType = c.raceType;
        track.raceRulesMode = c.rules;
        const auto passes = PlanCourseOverlay(track, kWorld, c.current, c.always);
        std::vector<std::pair<int, CourseOverlayColour>> got;
        for (const auto& p : passes)
            got.emplace_back(p.course, p.colour);
        EXPECT_EQ(got, c.expected) << c.raceType << " " << c.rules << " " << c.current << " " << c.always;
        for (const auto& p : passes) {
            EXPECT_EQ(p.lines.size(), 1u);
            EXPECT_TRUE(p.gaps.empty());
        }
    }
}

TEST(CourseOverlay, TruckMarkersSkipTheYourTruckSlotAndTrucksOutsideTheWindow)
{
    CTrackPOD track;
    for (auto& t : track.trucks) {
        t.x = 64 * 100;
        t.z = 64 * 100;
        t.y = 5;
        t.psi = 0;
    }
    track.trucks[3].x = 64 * 200; // outside
    const ViewRect window = ViewWindowRect(100, 100, 33);
    const auto markers = PlanTruckMarkers(track, window, 99, 98);
    // Trucks 1 to 8 can be drawn; truck 3 is outside, so index 2 holds truck 4.
    ASSERT_EQ(markers.size(), 7u);
    EXPECT_EQ(markers[0].truck, 1);
    EXPECT_EQ(markers[2].truck, 4);
    const auto& m = markers[0];
    // In x, cell 100 less cell 99 is one cell, 4,096 grid units; in z, 100 - 98 gives 8,192.
    // Height is 5 x 192 = 960. The first corner lies on the truck's position; at heading 0 the
    // others are 2,560 lower in z and 640 to each side.
    EXPECT_EQ(m.corners[0], (std::array<float, 3>{64 * 64, 128 * 64, 960}));
    EXPECT_EQ(m.corners[1], (std::array<float, 3>{64 * 64 + 640, 128 * 64 - 2560, 960}));
    EXPECT_EQ(m.corners[2], (std::array<float, 3>{64 * 64 - 640, 128 * 64 - 2560, 960}));
}

} // namespace

TEST(CourseOverlay, TrucksOnOneStartShareOneLabelOnTheLowestNumber)
{
    struct Case
    {
        std::vector<int> stacked;        // trucks moved onto one start; the others stand apart
        std::vector<std::string> labels; // trucks 1..8
    };
    // The lowest truck of a start carries the label and the others get an empty one. Three or more
    // numbers in a row become a range, as in 1-3, while two stay 3,4.
    const Case cases[] = {
        {{}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {"1-8", "", "", "", "", "", "", ""}},
        {{2, 5}, {"1", "2,5", "3", "4", "", "6", "7", "8"}},
        {{1, 2, 3, 7}, {"1-3,7", "", "", "4", "5", "6", "", "8"}},
        {{3, 4}, {"1", "2", "3,4", "", "5", "6", "7", "8"}},
    };
    for (const Case& c : cases) {
        CTrackPOD track;
        for (int k = 0; k < CTrackPOD::kTruckCount; ++k) {
            track.trucks[size_t(k)].x = 1000 + 100 * k;
            track.trucks[size_t(k)].z = 2000;
            track.trucks[size_t(k)].y = 7;
        }
        // Slot 0 on the shared start changes nothing: it is not drawn.
        track.trucks[0].x = 5000;
        for (int k : c.stacked) {
            track.trucks[size_t(k)].x = 5000;
            track.trucks[size_t(k)].psi = 0.5f * float(k); // headings may differ
        }
        std::vector<std::string> got;
        for (int k = 1; k <= 8; ++k)
            got.push_back(TruckStartLabel(track, k));
        EXPECT_EQ(got, c.labels);
    }
    CTrackPOD track;
    EXPECT_EQ(TruckStartLabel(track, 0), "");
    EXPECT_EQ(TruckStartLabel(track, 9), "");
    // A start differs by its height too.
    track.trucks[2].y += 1;
    // Truck 2, now 1 higher, has left the group, which leaves 1 and the run 3 to 8.
    EXPECT_EQ(TruckStartLabel(track, 1), "1,3-8");
    EXPECT_EQ(TruckStartLabel(track, 2), "2");
}

TEST(CourseOverlay, TheHighlightedTruckIsPlannedLastOnTopOfItsStart)
{
    // The highlighted truck moves to the end and the rest keep their order; -1 and 0 name no drawn
    // truck and change nothing.
    EXPECT_EQ(TruckDrawOrder(-1), (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(TruckDrawOrder(1), (std::array<int, 8>{2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_EQ(TruckDrawOrder(5), (std::array<int, 8>{1, 2, 3, 4, 6, 7, 8, 5}));
    EXPECT_EQ(TruckDrawOrder(0), (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));

    CTrackPOD track; // a new track: every truck on one start
    const ViewRect window = ViewWindowRect(128, 128, 33);
    const auto markers = PlanTruckMarkers(track, window, 128, 128, 1);
    // Sharing a start hides no marker from the plan: all eight are there, with truck 1 moved
    // behind truck 2 and the rest.
    ASSERT_EQ(markers.size(), 8u);
    EXPECT_EQ(markers.back().truck, 1);
    EXPECT_EQ(markers.front().truck, 2);
}
