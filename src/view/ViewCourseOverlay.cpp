// The course overlay of the software frame (over the OpenGL frame only its
// numbers, labels and hover marks): the segments of the main course
// and of the course being edited with their numbers, the hovered segment end,
// the lane and lead-in labels, the closing lines and the eight truck starts.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "render/CourseLines.h"
#include "render/CourseOverlay.h"
#include "view/OrmelView.h"
#include "view/OverlayPainter.h"

#include <cmath>
#include <string>

namespace {

constexpr OverlayColour kRed{255, 0, 0};
constexpr OverlayColour kMagenta{255, 0, 255};
constexpr OverlayColour kLeadIn{0, 200, 0};
constexpr OverlayColour kCyan{0, 255, 255};
constexpr OverlayColour kWhite{255, 255, 255};
constexpr OverlayColour kBlack{0, 0, 0};
constexpr OverlayColour kDarkRed{128, 0, 0};
constexpr OverlayColour kGreen{0, 255, 0};
// The course pens: the main and edited courses stand out, the lanes are thin.
constexpr int kCoursePen = 2;
constexpr int kLanePen = 1;

struct CoursePass
{
    int course = -1;
    OverlayColour colour;
    int width = kCoursePen;
    std::string label;
    bool closingLines = false;
};

} // namespace

void COrmelView::DrawCourseOverlay(OverlayPainter* painter)
{
    // The OpenGL frame's course lines and truck markers are the renderer's
    // 3-D pass; over it this adds only the numbers, labels and hover discs.
    if (!OverlayDraws(painter) || TrackBusy())
        return;
    const bool gl = painter->OverOpenGL();
    if (editMode != kEditCourse && Settings().alwaysShowCourse == 0)
        return;
    CTrackPOD& track = document.track;
    const ViewRect rect = ViewWindowRect(cameraCellX, cameraCellY, viewWindow);
    SetupSoftwareCamera();
    matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude, false);
    pickCameraReady = true;

    auto gridPoint = [&](int32_t x, int32_t z, int32_t y) -> std::array<int32_t, 3> {
        return {(x - cameraCellX * 64) * 64, (z - cameraCellY * 64) * 64, y * 192};
    };
    // A piece of line in position units, drawn when some of it is on the screen.
    auto drawPiece = [&](int32_t x1, int32_t z1, int32_t y1, int32_t x2, int32_t z2, int32_t y2,
                         OverlayColour colour, int width) {
        if (gl || SegmentOutsideRect(rect, x1, z1, x2, z2))
            return;
        ClippedEnd e1, e2;
        if (ProjectSegment(gridPoint(x1, z1, y1), gridPoint(x2, z2, y2), e1, e2))
            painter->Line({e1.x, e1.y}, {e2.x, e2.y}, colour, width);
    };

    const bool lanes = track.raceType == kRaceDrag || track.raceRulesMode == kRaceRulesParallel;
    std::vector<CoursePass> passes;
    if (!lanes) {
        if (currentCourse == 0 || alwaysShowMain)
            passes.push_back({0, kRed, kCoursePen, {}, true});
        if (currentCourse >= 1 && currentCourse <= CTrackPOD::kExtendedCourses)
            passes.push_back({currentCourse, kMagenta, kCoursePen, {}, false});
    } else {
        if (alwaysShowMain || currentCourse == 0)
            passes.push_back({0, kRed, kCoursePen, "Lane 1", true});
        if (alwaysShowMain || currentCourse == 1) {
            std::array<uint8_t, 256 * 4> entries{};
            track.palette.CopyEntries(entries);
            const OverlayColour lane2{entries[253 * 4], entries[253 * 4 + 1], entries[253 * 4 + 2]};
            passes.push_back({1, lane2, kLanePen, "Lane 2", true});
        }
        if (currentCourse >= 2 && currentCourse <= CTrackPOD::kExtendedCourses) {
            std::string label;
            const int lane = track.GetLeadInLane(currentCourse);
            if (lane >= 0) {
                const bool rulesOff =
                    track.raceRulesMode == kRaceRulesNone || track.raceRulesMode == kRaceRulesRace;
                label = "Lead-in -> Lane " + std::to_string(lane + 1) + (rulesOff ? " (rules off)" : "");
            }
            passes.push_back({currentCourse, kLeadIn, kLanePen, label, false});
        }
    }

    const int32_t world = track.GetWorldCells() * 64;
    for (const CoursePass& pass : passes) {
        const CourseList* course = GetCourse(track, pass.course);
        if (!course)
            continue;
        for (int n = 0; n < course->GetCount(); ++n) {
            const CourseSegment& s = *course->GetSegment(n);
            if (SegmentOutsideRect(rect, s.startX, s.startZ, s.endX, s.endZ))
                continue;
            ClippedEnd e1, e2;
            if (!ProjectSegment(gridPoint(s.startX, s.startZ, s.startY), gridPoint(s.endX, s.endZ, s.endY),
                                e1, e2))
                continue;
            if (!gl)
                painter->Line({e1.x, e1.y}, {e2.x, e2.y}, pass.colour, pass.width);
            const std::string number = std::to_string(n);
            if (hoveredCourseAnchor >= 0 && n == hoveredCourseAnchor >> 1 && pass.course == currentCourse) {
                const bool end = (hoveredCourseAnchor & 1) != 0;
                const ClippedEnd& marked = end ? e2 : e1;
                painter->Disc({marked.x, marked.y}, 10, end ? kDarkRed : kGreen);
                painter->Text({marked.x, marked.y + 5}, number, kBlack);
            } else {
                painter->Text({e1.x, e1.y + 5}, number, kWhite);
            }
            if (n == 0 && !pass.label.empty())
                painter->Text({e1.x, e1.y + 21}, pass.label, kWhite);
        }
        // The lines that close the course from each end to the next start,
        // the short way round the world.
        const int count = course->GetCount();
        if (!pass.closingLines || count < 2)
            continue;
        for (int j = 0; j < count; ++j) {
            const CourseSegment& s = *course->GetSegment(j);
            const CourseSegment& next = *course->GetSegment((j + 1) % count);
            CourseLinePiece pieces[2];
            const int pieceCount = ClosingLinePieces(s.endX, s.endZ, next.startX, next.startZ, world, pieces);
            // Each piece climbs from the end's height to the next start's.
            for (int k = 0; k < pieceCount; ++k)
                drawPiece(pieces[k].x1, pieces[k].z1, s.endY, pieces[k].x2, pieces[k].z2, next.startY, kCyan,
                          1);
        }
    }

    // The truck starts; entry 0 is the unused "Your Truck" slot. The hovered
    // truck goes last, on top of any that share its start.
    const int w = frame.width, h = frame.height;
    for (int i : TruckDrawOrder(hoveredTruck)) {
        const TruckEntry& truck = track.trucks[std::size_t(i)];
        if (PointOutsideRect(rect, truck.x, truck.z))
            continue;
        const std::array<int32_t, 3> tip = gridPoint(truck.x, truck.z, truck.y);
        ScreenPoint s;
        int32_t depth = 0;
        FixedPoint3 camera;
        if (!ProjectToScreen(tip, s, depth, &camera, 9) || s.x < 0 || s.x >= w || s.y < 0 || s.y >= h)
            continue;
        const double a = truck.psi;
        const double c = std::cos(a), sn = std::sin(a);
        const std::array<int32_t, 3> left{tip[0] + int32_t(std::lround(c * 640 - sn * 2560)),
                                          tip[1] + int32_t(std::lround(-c * 2560 - sn * 640)), tip[2]};
        const std::array<int32_t, 3> right{tip[0] + int32_t(std::lround(-c * 640 - sn * 2560)),
                                           tip[1] + int32_t(std::lround(-c * 2560 + sn * 640)), tip[2]};
        ScreenPoint l, r;
        if (!ProjectToScreen(left, l, depth, &camera, 9) || !ProjectToScreen(right, r, depth, &camera, 9))
            continue;
        const std::optional<OverlayColour> fill =
            i == hoveredTruck ? std::optional<OverlayColour>(kGreen) : std::nullopt;
        if (!gl)
            painter->Triangle({OverlayPoint{s.x, s.y}, OverlayPoint{l.x, l.y}, OverlayPoint{r.x, r.y}}, kRed,
                              fill);
        // Trucks on one start share one label rather than writing their numbers over each other.
        const std::string label = TruckStartLabel(track, i);
        if (!label.empty())
            painter->Text({(s.x + l.x + r.x) / 3, (s.y + l.y + r.y) / 3}, label, kBlack);
    }
}
