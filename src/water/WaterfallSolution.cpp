/*
 * Turns a crest into traced streams, a water sheet and mesh counts. For each level, Solve samples
 * the crest, runs Trace from each sample, finishes the trace with AddPlunge if it reached water or
 * Trim if it did not, and flattens it with AppendToLevel. The traces of level 0 are also kept
 * whole, because the stream records and ComputeSheetSurface need speeds, distances and crest
 * normals that a level does not store. Running out of memory at any step, or a failed mesh count,
 * ends in SolveWaterfall, which empties the solution.
 */
#include "water/WaterfallSolution.h"

#include "water/WaterfallBudget.h"
#include "water/WaterfallCrest.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kTimeStep = 1.0 / 60.0;
// At 60 steps a second this is about 67 seconds of travel.
constexpr int kMaxSteps = 4000;
constexpr double kGravity = 32.0;               // ft/s squared
constexpr double kFloorLift = 0.3;              // the water slides this far above the ground
constexpr double kAirGap = 0.05;                // above the floor by more than this: airborne
constexpr double kFriction = 0.98;              // speed kept per step on the ground
constexpr double kRestSpeed = 2.0;              // ft/s
constexpr double kRestCos = 0.9961946980917455; // slopes under 5 degrees
constexpr double kFlatCos = 0.984807753012208;  // slopes under 10 degrees
constexpr double kSpeedFade = 8.0;              // ft over which a recorded speed fades by 1/e
constexpr double kRestRun = 8.0;                // ft kept past the point where the water settles
constexpr double kPlungeDepth = 4.0;            // ft the water goes on below the surface

// One recorded point of a trace. distance adds up the straight lines between recorded points, so
// it can be shorter than the stream's pathLength, which adds up each step. speed is the faded
// value Trace computes, not the bare speed at that moment.
struct TracePoint
{
    WaterfallVector3d p;
    double speed = 0.0;
    double distance = 0.0; // recorded distance from the start
    uint8_t airborne = 0;
    uint8_t flat = 0;
};

struct TracedStream
{
    std::vector<TracePoint> points; // the plunge point included when there is one
    // Indexes from ownCount on are the plunge point, which is how ComputeSheetSurface recognises
    // it.
    int32_t ownCount = 0;           // without the plunge point
    uint8_t end = kStreamOutOfTime;
    double pathLength = 0.0;
    int32_t landing = -1;
    double normalX = 0.0; // the crest normal the stream started along
    double normalZ = 0.0;
};

double Distance(const WaterfallVector3d& a, const WaterfallVector3d& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

// Takes the slope from heights half a foot to either side. A rise of 1 ft per foot gives y =
// 0.707; level ground gives y = 1. The y part is always positive, so the normal never points down.
WaterfallVector3d GroundNormal(const WaterfallSampler& sampler, double x, double z)
{
    const double dx = sampler.Ground(x + 0.5, z) - sampler.Ground(x - 0.5, z);
    const double dz = sampler.Ground(x, z + 0.5) - sampler.Ground(x, z - 0.5);
    const double length = std::sqrt(dx * dx + 1.0 + dz * dz);
    return {-dx / length, 1.0 / length, -dz / length};
}

// Follows one particle from the crest until it ends, recording a point every
// recordDistance feet of travel and where it ends.
TracedStream Trace(const WaterfallSampler& sampler, WaterfallVector3d start, double vx, double vz,
                   double flow, double recordDistance, int ownLake)
{
    TracedStream t;
    t.points.reserve(64);
    // The start is recorded as airborne with distance 0, so the later code can count on at least
    // one point.
    t.points.push_back({start, flow, 0.0, 1, 0});
    WaterfallVector3d p = start;
    double vy = 0.0;
    double sinceRecord = 0.0;
    for (int step = 1; step <= kMaxSteps; ++step) {
        const WaterfallVector3d before = p;
        // Height moves with the old vertical speed before gravity is added, so the first step does
        // not drop at all. After 60 steps the fall is 15.7 ft, against 16 ft by the exact formula.
        // Swapping the two lines would change each landing point.
        p.y += vy * kTimeStep;
        vy -= kGravity * kTimeStep;
        p.x += vx * kTimeStep;
        p.z += vz * kTimeStep;
        const double ground = sampler.Ground(p.x, p.z);
        const double floor = ground + kFloorLift;
        bool touched = false;
        bool onGround = false;
        bool airborne = false;
        double normalY = 1.0;
        // Contact puts the particle back on the floor and removes the part of its velocity that
        // points into the ground, leaving the part along the slope. On level ground contact comes
        // on every second step: the vertical speed is then 0, the next step stays exactly on the
        // floor, and the one after sinks below it again. Friction therefore acts on contacts, not
        // on each step.
        if (p.y < floor) {
            const WaterfallVector3d n = GroundNormal(sampler, p.x, p.z);
            p.y = floor;
            const double into = vx * n.x + vy * n.y + vz * n.z;
            if (into < 0.0) {
                vx -= into * n.x;
                vy -= into * n.y;
                vz -= into * n.z;
            }
            vx *= kFriction;
            vy *= kFriction;
            vz *= kFriction;
            touched = true;
            onGround = true;
            normalY = n.y;
        } else {
            // The gap keeps a particle that sits on or just over the floor between two contacts
            // from being flagged as airborne.
            airborne = p.y > floor + kAirGap;
            onGround = !airborne;
        }
        const double speed = std::sqrt(vx * vx + vy * vy + vz * vz);

        int end = -1;
        double water = 0.0;
        // The particle's own position is not wrapped, so it is wrapped for this lookup. Water has
        // to reach the particle, which slides 0.3 ft above the ground: over ground at 10 ft, water
        // at 10.2 ft does not stop a sliding stream, while water at 10.5 ft does. Water is tested
        // before rest, so a stream that settles in it counts as in water.
        if (sampler.HasWater() &&
            sampler.Water(WrapWorldFeet(p.x, sampler.worldCells), WrapWorldFeet(p.z, sampler.worldCells),
                          ownLake, water) &&
            ground < water && water >= p.y) {
            // Ends the stream on the surface itself; this comes before the step's length is
            // measured, so the lift is part of it.
            p.y = water;
            end = kStreamInWater;
        } else if (touched && normalY > kRestCos && speed < kRestSpeed) {
            // Needs contact in this very step, so a slow particle in the air is not taken for one
            // at rest.
            end = kStreamAtRest;
        } else if (step == kMaxSteps) {
            end = kStreamOutOfTime;
        }

        const double moved = Distance(before, p);
        sinceRecord += moved;
        t.pathLength += moved;
        // The end is recorded even when it comes before a full recordDistance, so the last point
        // is where the stream stopped.
        if (end >= 0 || sinceRecord >= recordDistance) {
            const TracePoint& last = t.points.back();
            const double d = Distance(last.p, p);
            TracePoint point;
            point.p = p;
            // The recorded speed may rise at once but falls gradually: after 40 ft/s, a point 8 ft
            // on has at least 14.7 ft/s. The sheet's thickness is derived from this speed, so it
            // does not jump where the water lands.
            point.speed = std::max(speed, last.speed * std::exp(-d / kSpeedFade));
            point.distance = last.distance + d;
            point.airborne = airborne ? 1 : 0;
            point.flat = onGround && GroundNormal(sampler, p.x, p.z).y > kFlatCos ? 1 : 0;
            t.points.push_back(point);
            sinceRecord = 0.0;
        }
        if (end >= 0) {
            t.end = static_cast<uint8_t>(end);
            break;
        }
    }
    t.ownCount = static_cast<int32_t>(t.points.size());
    return t;
}

// A stream that settles on the ground keeps only a short run past the point
// where it settles; its landing is where it strikes the ground hardest.
void Trim(TracedStream& t)
{
    std::vector<TracePoint>& pts = t.points;
    int last = static_cast<int>(pts.size()) - 1;
    int rest = -1;
    if (pts[std::size_t(last)].flat) {
        // Walks back to the start of the flat run that ends the stream. The search then begins one
        // point earlier, as that point may already be within 1 ft of the final height.
        int first = last;
        while (first > 0 && pts[std::size_t(first) - 1].flat)
            --first;
        const double finalHeight = pts[std::size_t(last)].p.y;
        for (int k = std::max(first - 1, 0); k <= last; ++k) {
            if (std::abs(pts[std::size_t(k)].p.y - finalHeight) <= 1.0) {
                rest = k;
                break;
            }
        }
        // A settling point that is also the last point leaves no run to shorten and no landing to
        // report.
        if (rest == last)
            rest = -1;
    }
    if (rest >= 0 && pts[std::size_t(last)].distance - pts[std::size_t(rest)].distance > kRestRun) {
        for (int k = rest + 1; k <= last; ++k) {
            // The first point beyond 8 ft is kept, so the run that remains is slightly longer than
            // 8 ft.
            if (pts[std::size_t(k)].distance - pts[std::size_t(rest)].distance > kRestRun) {
                pts.resize(std::size_t(k) + 1);
                last = k;
                break;
            }
        }
    }
    t.ownCount = last + 1;

    t.landing = -1;
    // A stream cut off in the air has not struck anything, so landing stays -1.
    if (pts[std::size_t(last)].airborne)
        return;
    const double wholeDrop = pts[0].p.y - pts[std::size_t(last)].p.y;
    int best = -1;
    double bestDrop = 0.0;
    for (int i = 0; i <= last;) {
        if (!pts[std::size_t(i)].airborne) {
            ++i;
            continue;
        }
        // Finds the airborne run from i up to the ground point j. Its drop is measured from the
        // last point before the run, or from the start when the run begins there. On equal drops
        // the earlier landing is kept.
        int j = i;
        while (j <= last && pts[std::size_t(j)].airborne)
            ++j;
        if (j > last)
            break; // a run that reaches the end lands nowhere
        const double drop = pts[std::size_t(std::max(i - 1, 0))].p.y - pts[std::size_t(j)].p.y;
        if (best < 0 || drop > bestDrop) {
            best = j;
            bestDrop = drop;
        }
        i = j;
    }
    // A landing must account for at least half of the whole descent. With a total of 60 ft, drops
    // of 20 and 35 ft choose the second; drops of 20 and 25 ft choose neither, and the settling
    // point is used if there is one.
    if (best >= 0 && bestDrop >= 0.5 * wholeDrop)
        t.landing = best;
    else if (rest > 0 && rest < last)
        t.landing = rest;
}

// Water that ends in a lake goes on below its surface, along its last slope
// when that is steep.
void AddPlunge(TracedStream& t)
{
    if (t.points.size() < 2)
        return;
    const TracePoint& last = t.points.back();
    const TracePoint& before = t.points[t.points.size() - 2];
    const double dx = last.p.x - before.p.x;
    const double dy = last.p.y - before.p.y;
    const double dz = last.p.z - before.p.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    TracePoint plunge;
    plunge.p = {last.p.x, last.p.y - kPlungeDepth, last.p.z};
    if (length >= 1e-9 && -dy / length >= 0.5) {
        // dy is negative here, so subtracting moves the point forward along the segment.
        plunge.p.x -= kPlungeDepth / dy * dx;
        plunge.p.z -= kPlungeDepth / dy * dz;
    }
    const double e = Distance(last.p, plunge.p);
    plunge.speed = std::exp(-e / kSpeedFade) * last.speed;
    plunge.airborne = last.airborne;
    plunge.distance = last.distance + e;
    t.points.push_back(plunge);
}

void AppendToLevel(WaterfallLevel& level, const TracedStream& t)
{
    const int32_t count = static_cast<int32_t>(t.points.size());
    // The capacity of positions decides for both per-point arrays, which grow together. Example:
    // 1,000 points held in 1,024 and 100 more to come raise the capacity to 2,048.
    if (level.positions.capacity() < level.positions.size() + std::size_t(count)) {
        // Grow by doubling from 1,024 points.
        std::size_t capacity = std::max<std::size_t>(level.positions.capacity(), 1024);
        while (capacity < level.positions.size() + std::size_t(count))
            capacity *= 2;
        level.positions.reserve(capacity);
        level.airborne.reserve(capacity);
    }
    // The start index is the size before this stream's points are added, so it has to be stored
    // first.
    level.starts.push_back(static_cast<int32_t>(level.positions.size()));
    level.pointCounts.push_back(count);
    level.ends.push_back(t.end);
    for (int32_t k = 0; k < count; ++k) {
        level.positions.push_back(t.points[std::size_t(k)].p);
        // The start point is taken as the water right after it.
        const int32_t flagFrom = k == 0 && count > 1 ? 1 : k;
        level.airborne.push_back(t.points[std::size_t(flagFrom)].airborne);
    }
    ++level.streamCount;
}

struct Vec
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Vec Sub(const WaterfallVector3d& a, const WaterfallVector3d& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The upper surface of the water sheet: each point lifted along the sheet's
// normal by the water's thickness, thinning to nothing at the crest's ends
// and at each stream's start and end.
void ComputeSheetSurface(const WaterfallLevel& level, const std::vector<TracedStream>& traced, double flow,
                         double startHeight, std::vector<WaterfallStream>& streams)
{
    const int n = level.streamCount;
    // Grows with the square of the flow up to 2 ft: a flow of 4 ft/s gives 0.5, and 8 ft/s or more
    // gives 2.
    const double base = std::min(2.0, flow * flow / 32.0);
    auto position = [&](int s, int k) -> const WaterfallVector3d& {
        return level.positions[std::size_t(level.starts[std::size_t(s)]) + std::size_t(k)];
    };
    for (int s = 0; s < n; ++s) {
        const int count = level.pointCounts[std::size_t(s)];
        const TracedStream& t = traced[std::size_t(s)];
        WaterfallStream& stream = streams[std::size_t(s)];
        stream.surface.assign(std::size_t(count), WaterfallVector3f{});
        // u runs from -1 to 1 across the crest. With five streams the taper is 0, 0.866, 1, 0.866
        // and 0.
        const double u = n > 1 ? 2.0 * s / (n - 1) - 1.0 : 0.0;
        const double acrossTaper = std::sqrt(std::max(0.0, 1.0 - u * u));
        Vec normal{0.0, 1.0, 0.0};
        for (int k = 0; k < count; ++k) {
            const WaterfallVector3d& p = position(s, k);
            const bool plunge = k >= t.ownCount;
            if (!plunge) {
                // Differences in 1/256 ft, as the engine takes them.
                Vec tangent = Sub(position(s, std::min(k + 1, count - 1)), position(s, std::max(k - 1, 0)));
                // Neighbouring streams can differ in length, so a side without a point k is
                // replaced by p itself, which leaves a one-sided difference. With neither side the
                // difference is zero and the crest's direction stands in below.
                const bool hasRight = s + 1 < n && level.pointCounts[std::size_t(s) + 1] > k;
                const bool hasLeft = s > 0 && level.pointCounts[std::size_t(s) - 1] > k;
                Vec across = Sub(hasRight ? position(s + 1, k) : p, hasLeft ? position(s - 1, k) : p);
                tangent = {tangent.x * 256.0, tangent.y * 256.0, tangent.z * 256.0};
                across = {across.x * 256.0, across.y * 256.0, across.z * 256.0};
                if (Dot(tangent, tangent) < 1e-6)
                    tangent = {t.normalX, 0.0, t.normalZ};
                if (Dot(across, across) < 1e-6)
                    across = {-t.normalZ, 0.0, t.normalX};
                normal = {tangent.y * across.z - tangent.z * across.y,
                          tangent.z * across.x - tangent.x * across.z,
                          tangent.x * across.y - tangent.y * across.x};
                const double length = std::sqrt(Dot(normal, normal));
                if (length < 1e-12)
                    normal = {0.0, 1.0, 0.0};
                else
                    normal = {normal.x / length, normal.y / length, normal.z / length};
                // The cross product can point to either side of the sheet. This turns it up and
                // outward from the crest, so the lift goes to the same side on all streams.
                if (Dot(normal, {t.normalX, 1.0, t.normalZ}) < 0.0)
                    normal = {-normal.x, -normal.y, -normal.z};
            }
            // The plunge point keeps the normal of the point before it.

            const TracePoint& tp = t.points[std::size_t(k)];
            double ratio = 0.0;
            if (tp.speed > 0.0)
                ratio = base * flow / tp.speed;
            else if (flow > 0.0)
                ratio = 2.0 * base;
            const double groundThickness = std::clamp(std::min(ratio, 2.0 * base), 0.5, 2.5);
            const bool airborne =
                level.airborne[std::size_t(level.starts[std::size_t(s)]) + std::size_t(k)] != 0;
            // Falling water thickens by one base for each 25 ft below the crest: base 2 and a 50
            // ft fall give 6 ft. Points above the crest height count as no fall.
            double thickness =
                airborne ? (1.0 + std::max(startHeight - p.y, 0.0) / 25.0) * base : groundThickness;
            thickness = std::clamp(thickness, 0.05, 8.0);
            const double alongTaper = std::min(std::clamp(tp.distance, 0.0, 1.0),
                                               std::clamp((t.pathLength - tp.distance) / 3.0, 0.0, 1.0));
            // Two streams are both edges and one has no neighbours, so neither case has a sheet to
            // lift.
            const double lift = n <= 2 ? 0.0 : thickness * acrossTaper * alongTaper;
            stream.surface[std::size_t(k)] = {float(p.x + normal.x * lift), float(p.y + normal.y * lift),
                                              float(p.z + normal.z * lift)};
        }
    }
}

void Solve(const WaterfallEntry& entry, int32_t crestHeight, const WaterfallSampler& sampler,
           WaterfallSolution& solution)
{
    // Set before the early return, so a crest that cannot be solved still carries its spacing and
    // sampler, with streamCount 0.
    solution.spacing = 2.0f;
    solution.sampler = sampler;
    const CrestGeometry g = ComputeCrestGeometry(entry, sampler.worldCells);
    // The negated comparison also turns away a total that is not a number.
    if (g.count < 2 || !sampler.HasGround() || !(g.total >= 1e-6))
        return;
    solution.crestLength = static_cast<float>(g.total);
    const CrestPointNormals normals = ComputePointNormals(g);
    const double flow = entry.flowSpeed / 16.0;
    const double startHeight = crestHeight * 0.5;

    std::vector<TracedStream> finest;
    for (int level = 0; level < kWaterfallLevelCount; ++level) {
        const double spacing = kWaterfallLevelSpacing[std::size_t(level)];
        const int n = SampleCount(g.total, spacing);
        WaterfallLevel& out = solution.levels[std::size_t(level)];
        out.starts.reserve(std::size_t(n));
        out.pointCounts.reserve(std::size_t(n));
        out.ends.reserve(std::size_t(n));
        for (int k = 0; k < n; ++k) {
            CrestVector position;
            CrestVector normal;
            EvaluateCrest(g, normals, CrestSampleArc(k, n, spacing, g.total), position, normal);
            // The level's spacing is also the recording distance, so coarser levels have fewer
            // streams and fewer points along each. The start takes the given crest height, not the
            // ground's height at that place.
            TracedStream t = Trace(sampler, {position.x, startHeight, position.z}, normal.x * flow,
                                   normal.z * flow, flow, spacing, entry.lake);
            t.normalX = normal.x;
            t.normalZ = normal.z;
            // A stream in water is not trimmed and keeps landing -1, as Trim is what sets a
            // landing.
            if (t.end == kStreamInWater)
                AddPlunge(t);
            else
                Trim(t);
            AppendToLevel(out, t);
            // The move has to follow AppendToLevel, which still reads the trace.
            if (level == 0)
                finest.push_back(std::move(t));
        }
        out.scratch.assign(out.positions.size(), 0);
    }

    const WaterfallLevel& level0 = solution.levels[0];
    solution.streamCount = level0.streamCount;
    solution.streams.resize(std::size_t(level0.streamCount));
    bool anyInWater = false;
    for (int s = 0; s < level0.streamCount; ++s) {
        const TracedStream& t = finest[std::size_t(s)];
        WaterfallStream& stream = solution.streams[std::size_t(s)];
        stream.pointCount = t.ownCount;
        stream.points.resize(std::size_t(t.ownCount));
        for (int32_t k = 0; k < t.ownCount; ++k) {
            const WaterfallVector3d& p = t.points[std::size_t(k)].p;
            stream.points[std::size_t(k)] = {float(p.x), float(p.y), float(p.z)};
        }
        stream.end = t.end;
        stream.pathLength = static_cast<float>(t.pathLength);
        stream.landingIndex = t.landing;
        anyInWater = anyInWater || t.end == kStreamInWater;
    }
    ComputeSheetSurface(level0, finest, flow, startHeight, solution.streams);
    // One stream that reaches water is enough to leave the warning out.
    if (level0.streamCount > 0 && !anyInWater)
        solution.flags |= kWaterfallWarnDryLanding;

    // The finest mesh as it stands; the budget may choose another level later.
    MeshCount count;
    int64_t triangles = 0;
    count.sheetVertices = EstimateWaterfallMesh(level0, kNoPointCap, &triangles);
    count.sheetTriangles = triangles;
    // Above the point limit the estimate stands, and the streams keep their default merged and
    // width values.
    if (level0.streamCount > 0 && level0.TotalPoints() <= kWaterfallLevelPointLimit) {
        std::vector<uint8_t> merged(std::size_t(level0.streamCount), 0);
        std::vector<int32_t> landings(std::size_t(level0.streamCount), -1);
        std::vector<float> widths(std::size_t(level0.streamCount), 0.0f);
        for (int s = 0; s < level0.streamCount; ++s)
            landings[std::size_t(s)] = solution.streams[std::size_t(s)].landingIndex;
        MeshCount exact;
        // A failed count is reported as lack of memory, so SolveWaterfall empties the whole
        // solution and no half-filled one remains.
        if (!CountWaterfallMesh(level0, 2.0, kNoPointCap, sampler, exact, merged, landings, widths))
            throw std::bad_alloc();
        count = exact;
        for (int s = 0; s < level0.streamCount; ++s) {
            solution.streams[std::size_t(s)].merged = merged[std::size_t(s)];
            solution.streams[std::size_t(s)].width = widths[std::size_t(s)];
        }
    }
    // The counts are 64-bit and are held at INT32_MAX instead of wrapping to a negative number.
    solution.vertexCount = static_cast<int32_t>(std::min<int64_t>(count.Vertices(), INT32_MAX));
    solution.backLayerVertices = static_cast<int32_t>(std::min<int64_t>(count.backVertices, INT32_MAX));
    solution.triangleCount = static_cast<int32_t>(std::min<int64_t>(count.Triangles(), INT32_MAX));
    solution.ribbonVertices = static_cast<int32_t>(std::min<int64_t>(count.ribbonVertices, INT32_MAX));
    solution.merges = count.merges;
    solution.tears = count.tears;
}

} // namespace

// The solution is cleared before entry and sampler are read, so neither may refer to something
// inside it: passing solution.sampler would leave no ground to trace over.
void SolveWaterfall(const WaterfallEntry& entry, int32_t crestHeight, const WaterfallSampler& sampler,
                    WaterfallSolution& solution)
{
    FreeWaterfallSolution(&solution);
    try {
        Solve(entry, crestHeight, sampler, solution);
    } catch (const std::bad_alloc&) {
        FreeWaterfallSolution(&solution);
    }
}

void FreeWaterfallSolution(WaterfallSolution* solution)
{
    // Assigning a fresh value also releases the old arrays, so the solution can be used again or
    // freed twice.
    if (solution != nullptr)
        *solution = WaterfallSolution{};
}

// The exact comparison works because the table holds small whole numbers, which float and double
// both store exactly: 4 gives level 2, and 2.5 gives -1.
int WaterfallLevelOfSpacing(double spacing)
{
    for (int level = 0; level < kWaterfallLevelCount; ++level)
        if (kWaterfallLevelSpacing[std::size_t(level)] == spacing)
            return level;
    return -1;
}
