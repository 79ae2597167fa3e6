/*
 * Turns the wall list and the view's edit state into records that can be drawn without going back
 * to the list. A wall gets a ribbon from CWallList::BuildPath, markers from its own points, or
 * both, with units converted to feet. Path points and markers each count against a budget shared
 * by the walls of one frame, so list order decides which walls are served first. The wall being
 * drawn comes last and has markers alone.
 */
#include "water/WallDrawList.h"

#include <algorithm>

namespace {

double GroundAt(const WallGround& ground, double x, double z)
{
    return ground ? ground(x, z) : 0.0;
}

void AddControlPoint(WallDrawRecord& r, const WallGround& ground, const WallPoint& p, bool withAboveGround)
{
    const double x = double(p.x) / kWallUnitsPerFoot;
    const double z = double(p.z) / kWallUnitsPerFoot;
    const double above = withAboveGround ? double(p.aboveGround) / kWallUnitsPerFoot : 0.0;
    r.controlX.push_back(float(x));
    r.controlZ.push_back(float(z));
    // Ground is sampled at the marker's own x and z: 512 units above ground of 10 ft gives 12 ft.
    r.controlY.push_back(float(GroundAt(ground, x, z) + above));
    ++r.controlCount;
}

} // namespace

std::vector<WallDrawRecord> BuildWallDrawRecords(const WallDrawInput& in)
{
    std::vector<WallDrawRecord> records;
    const int count = in.walls ? in.walls->GetCount() : 0;
    const bool drawingWall = in.wallMode && in.drawing && !in.drawnPoints.empty();
    if (!in.showWalls && !(in.wallMode && (count > 0 || drawingWall)))
        return records;

    std::vector<WallPathPoint> path;
    int pathUsed = 0;
    int controlUsed = 0;
    for (int w = 0; w < count && int(records.size()) < WallDrawInput::kMaxRecords; ++w) {
        const WallEntry* wall = in.walls->GetWall(w);
        if (!wall)
            continue;
        WallDrawRecord r;
        const int points = wall->PointCount();
        if (in.showWalls && points >= 2) {
            // With 8000 of the frame's 8192 path points used, at most 192 remain here. Below 2 no
            // ribbon is possible, so n stays -1.
            const int budget = std::min(CWallList::kMaxPathPoints, WallDrawInput::kMaxPathPointsPerFrame - pathUsed);
            int n = -1;
            if (budget >= 2) {
                path.assign(std::size_t(budget), WallPathPoint{});
                n = in.walls->BuildPath(w, in.ground, path);
            }
            if (n < 0)
                r.overLimit = 1;
            if (n >= 2) {
                r.pathCount = n;
                for (int i = 0; i < n; ++i) {
                    const WallPathPoint& p = path[std::size_t(i)];
                    r.pathX.push_back(float(double(p.x) / kWallUnitsPerFoot));
                    r.pathZ.push_back(float(double(p.z) / kWallUnitsPerFoot));
                    r.pathY.push_back(float(double(p.y) / kWallUnitsPerFoot));
                    r.gaps.push_back(p.gap != 0 ? 1 : 0);
                }
                pathUsed += n;
            }
        }
        // Markers are all or nothing per wall; a later wall with fewer points may still fit.
        if (in.wallMode && points > 0 && controlUsed + points <= WallDrawInput::kMaxControlPointsPerFrame) {
            for (const WallPoint& p : wall->points)
                AddControlPoint(r, in.ground, p, true);
            controlUsed += points;
            if (w == in.pickedWall && in.pickedPoint >= 0 && in.pickedPoint < points)
                r.picked = in.pickedPoint;
        }
        if (r.pathCount < 2 && r.controlCount == 0)
            continue;
        r.closed = wall->closed != 0 ? 1 : 0;
        r.noGroundLine = wall->noGroundLine != 0 ? 1 : 0;
        r.height = float(double(wall->height) / kWallUnitsPerFoot);
        r.thickness = float(double(wall->thickness) / kWallUnitsPerFoot);
        r.side = wall->side;
        r.selected = in.wallMode && w == in.pickedWall ? 1 : 0;
        records.push_back(std::move(r));
    }

    // The loop stops at 64 records, so this test still lets the wall being drawn in as a 65th.
    if (drawingWall && int(records.size()) <= WallDrawInput::kMaxRecords) {
        WallDrawRecord r;
        const std::size_t n = std::min<std::size_t>(in.drawnPoints.size(), CWallList::kMaxPathPoints);
        for (std::size_t i = 0; i < n; ++i)
            AddControlPoint(r, in.ground, in.drawnPoints[i], false);
        r.beingDrawn = 1;
        records.push_back(std::move(r));
    }
    return records;
}
