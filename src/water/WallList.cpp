/*
 * Edits, subdivides, checks and stores walls, each a row of points in whole units where a point
 * carries the bend and gap of the stretch that starts at it. New pieces continue in the direction
 * the wall ends with, which comes from its last stretch of nonzero length or, failing that, from
 * cachedHeadings_, a vector that must stay parallel to walls_. BuildPath turns the stored points
 * into closely spaced path points, and the world and problem checks run it over flat ground.
 * Reading takes over a record only after all of it has passed, and writing holds values to the
 * ranges that reading accepts.
 */
#include "water/WallList.h"

#include "platform/NumberText.h"
#include "track/TerrainGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kUnits = kWallUnitsPerFoot;

double RadToDeg(double radians)
{
    return radians * kDegreesPerRadian;
}

double DegToRad(double degrees)
{
    return degrees / kDegreesPerRadian;
}

// To the nearest whole unit, halves away from zero. Path points of walls read
// from a file can lie far outside the world, so the result is held at the
// 32-bit range (a cast of an out-of-range double is undefined); NaN gives 0.
int32_t RoundToUnits(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

// The upper bound is fixed and the caller gives the lower one: 1 for thickness and height, so a 0
// is written as 1, and the negative bound for coordinates, bends and above-ground values.
int32_t HoldInRecord(int32_t value, int32_t minimum)
{
    return std::clamp(value, minimum, CWallList::kMaxRecordValue);
}

// The stretches of a wall run from point j to j + 1, and for a closed wall
// also from the last point to the first.
int StretchCount(const WallEntry& wall)
{
    const int n = wall.PointCount();
    if (n < 2)
        return 0;
    // Four points make 3 stretches when open and 4 when closed. A closed wall of two points counts
    // 2: there and back.
    return wall.closed != 0 ? n : n - 1;
}

// Differences in double: coordinates set in memory may use the whole 32-bit range.
double ChordUnits(const WallPoint& a, const WallPoint& b)
{
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.z) - a.z);
}

double GroundFeet(const WallGround& ground, double xFeet, double zFeet)
{
    if (!ground)
        return 0.0;
    // A ground function that returns NaN or infinity counts as height 0, so one bad sample cannot
    // spoil the y of a path point.
    const double height = ground(xFeet, zFeet);
    return std::isfinite(height) ? height : 0.0;
}

// Adds a message whole or not at all. With 60 characters in the text and a size of 100, a message
// of up to 37 fits; the 3 spare bytes are counted even for the first message, which gets no line
// break before it. After one message is left out, a shorter one can still be added.
bool AppendProblem(std::string& text, std::size_t size, const std::string& message)
{
    // Room for the CR LF and the terminating zero of the dialog's buffer.
    if (text.size() + message.size() + 3 > size)
        return false;
    if (!text.empty())
        text += "\r\n";
    text += message;
    return true;
}

} // namespace

// The returned function keeps a reference to the grid, so the grid must outlive it and every copy
// of it.
WallGround MakeTerrainWallGround(CTerrainGrid& grid)
{
    return [&grid](double xFeet, double zFeet) {
        return static_cast<double>(GetGroundHeightFeet(grid, xFeet, zFeet));
    };
}

// Takes v in wall units, with both edges counted as inside: a world size of 256 reaches 256 * 32 =
// 8192 ft. NaN fails both comparisons and so counts as outside.
bool InWorldRange(double v, int worldSize)
{
    return v >= 0.0 && v <= static_cast<double>(worldSize) * 32.0 * kUnits;
}

// Half the angle an arc turns through, in radians, from its chord and the height of its bulge,
// both in the same unit. A chord of 10 with a bend of 5 gives 2 * atan(1), or 90 degrees, which is
// a half circle. The sign of the bend is dropped, so callers apply it themselves.
double ArcHalfAngle(double chord, double bend)
{
    if (!(chord > 0.0))
        return 0.0;
    return 2.0 * std::atan(2.0 * std::abs(bend) / chord);
}

bool PathLeavesWorld(std::span<const WallPathPoint> path, int worldFeet)
{
    const double limit = static_cast<double>(worldFeet) * kUnits;
    return std::any_of(path.begin(), path.end(), [limit](const WallPathPoint& p) {
        return p.x < 0 || p.x > limit || p.z < 0 || p.z > limit;
    });
}

void CWallList::Clear()
{
    walls_.clear();
    cachedHeadings_.clear();
}

void CWallList::CopyFrom(const CWallList& other)
{
    if (&other == this)
        return;
    *this = other;
}

// Accepts two sizes and leaves the old one in place otherwise. Walls already in the list are
// neither moved nor checked, so after a change to the smaller size they may lie outside;
// CollectProblems reports that.
bool CWallList::SetWorldSize(int size)
{
    if (size != 256 && size != 512)
        return false;
    worldSize_ = size;
    return true;
}

// An index out of range gives null, which lets the other methods pass on an unchecked index. The
// pointer leads into the vector, so adding or deleting a wall, clearing or reading can leave it
// dangling.
WallEntry* CWallList::GetWall(int wall)
{
    return wall >= 0 && wall < GetCount() ? &walls_[static_cast<std::size_t>(wall)] : nullptr;
}

const WallEntry* CWallList::GetWall(int wall) const
{
    return wall >= 0 && wall < GetCount() ? &walls_[static_cast<std::size_t>(wall)] : nullptr;
}

int CWallList::AddWall(std::string_view name)
{
    if (GetCount() >= kMaxWalls)
        return -1;
    WallEntry entry;
    // One byte of the capacity is kept for the terminator that the stored record needs, so longer
    // names are cut here.
    entry.name = std::string(name.substr(0, WallEntry::kNameCapacity - 1));
    walls_.push_back(std::move(entry));
    // Each wall needs its own heading entry at the same index. 0 points along +x until SetStart
    // gives another direction.
    cachedHeadings_.push_back(0.0);
    return GetCount() - 1;
}

void CWallList::DeleteWall(int wall)
{
    if (!GetWall(wall))
        return;
    // Both vectors lose the same index, or the later walls would continue with a neighbour's
    // heading. Those walls move down by one, so indices held by a caller no longer match.
    walls_.erase(walls_.begin() + wall);
    cachedHeadings_.erase(cachedHeadings_.begin() + wall);
}

// Puts a point behind the one at index after, or in front of the first for -1, and returns the new
// index. The point before keeps its bend, which now belongs to the stretch ending at the new point
// and may be too large for that chord; ClampBend can be called for it.
int CWallList::InsertPoint(int wall, int after, int32_t x, int32_t z)
{
    WallEntry* entry = GetWall(wall);
    if (!entry)
        return -1;
    const int n = entry->PointCount();
    if (n >= WallEntry::kMaxPoints || after < -1 || after >= n)
        return -1;
    if (!InWorldRange(x, worldSize_) || !InWorldRange(z, worldSize_))
        return -1;
    WallPoint point;
    point.x = x;
    point.z = z;
    // The new point takes the above-ground value of the point it follows, or of the old first
    // point when it goes in front, so the wall does not drop to the ground there.
    if (n > 0)
        point.aboveGround = entry->points[static_cast<std::size_t>(after >= 0 ? after : 0)].aboveGround;
    entry->points.insert(entry->points.begin() + (after + 1), point);
    return after + 1;
}

bool CWallList::DeletePoint(int wall, int point)
{
    WallEntry* entry = GetWall(wall);
    if (!entry || point < 0 || point >= entry->PointCount())
        return false;
    // A wall reduced to one point keeps the direction it had, for the next piece added to it.
    if (entry->PointCount() == 2)
        cachedHeadings_[static_cast<std::size_t>(wall)] = EndHeading(wall);
    // The erase must come after the heading is saved: with one point left, EndHeading has no
    // stretch to measure and falls back on the cached value.
    entry->points.erase(entry->points.begin() + point);
    return true;
}

// Limits the bend of the stretch that starts at this point to a half circle, and returns true only
// if the value changed. The last point of an open wall starts no stretch, so its bend is left
// alone.
bool CWallList::ClampBend(int wall, int point)
{
    WallEntry* entry = GetWall(wall);
    if (!entry || point < 0 || point >= entry->PointCount())
        return false;
    const int n = entry->PointCount();
    int next = point + 1;
    if (next >= n) {
        if (entry->closed == 0 || n < 2)
            return false;
        next = 0;
    }
    WallPoint& start = entry->points[static_cast<std::size_t>(point)];
    // A bulge of half the chord is a half circle. The floor keeps the limit in whole units: a
    // chord of 1001 allows 500. Two points in the same place give a limit of 0, which removes the
    // bend.
    const double limit = std::floor(ChordUnits(start, entry->points[static_cast<std::size_t>(next)]) / 2.0);
    const double bend = start.bend;
    if (std::abs(bend) <= limit)
        return false;
    // limit < |bend| here, so it fits 32 bits.
    start.bend = static_cast<int32_t>(bend > 0 ? limit : -limit);
    return true;
}

// Direction in degrees in which the next piece would leave the last point, measured from +x
// towards +z. The stretch that closes a closed wall is not considered.
double CWallList::EndHeading(int wall) const
{
    const WallEntry* entry = GetWall(wall);
    if (!entry)
        return 0.0;
    for (int j = entry->PointCount() - 2; j >= 0; --j) {
        const WallPoint& a = entry->points[static_cast<std::size_t>(j)];
        const WallPoint& b = entry->points[static_cast<std::size_t>(j + 1)];
        const double dx = static_cast<double>(b.x) - a.x;
        const double dz = static_cast<double>(b.z) - a.z;
        // Two points in the same place have no direction, so the search goes on to the stretch
        // before.
        if (dx == 0.0 && dz == 0.0)
            continue;
        double heading = RadToDeg(std::atan2(dz, dx));
        if (a.bend != 0) {
            // The tangent at the arc's end.
            const double half = RadToDeg(ArcHalfAngle(std::hypot(dx, dz), a.bend));
            // A positive bend turns towards smaller angles along the arc, so it leaves its end at
            // less than the chord's direction. A half circle over a chord along +x ends at -90
            // degrees for a positive bend and at +90 for a negative one.
            heading += a.bend > 0 ? -half : half;
        }
        return heading;
    }
    return cachedHeadings_[static_cast<std::size_t>(wall)];
}

// Gives an empty wall its first point and the direction for its first piece. It must come before
// AddStraight or AddArc, which refuse a wall with no points. A wall that already has points is
// left unchanged.
int CWallList::SetStart(int wall, double xFeet, double zFeet, double headingDegrees)
{
    WallEntry* entry = GetWall(wall);
    if (!entry || !entry->points.empty())
        return -1;
    const double limit = GetWorldFeet();
    // Written as a negated range test so that NaN is refused as well.
    if (!(xFeet >= 0.0 && xFeet <= limit && zFeet >= 0.0 && zFeet <= limit))
        return -1;
    WallPoint point;
    point.x = RoundToUnits(xFeet * kUnits);
    point.z = RoundToUnits(zFeet * kUnits);
    entry->points.assign(1, point);
    cachedHeadings_[static_cast<std::size_t>(wall)] = headingDegrees;
    return 0;
}

// Adds one straight piece in the direction of EndHeading and returns 0, or -1 with the wall
// unchanged: every check comes before the first write.
int CWallList::AddStraight(int wall, double lengthFeet)
{
    WallEntry* entry = GetWall(wall);
    // A piece shorter than one unit could round onto the last point and make a stretch without
    // direction.
    if (!entry || !(lengthFeet * kUnits >= 1.0) || entry->points.empty() ||
        entry->PointCount() >= WallEntry::kMaxPoints)
        return -1;
    const double heading = EndHeading(wall);
    const double length = lengthFeet * kUnits;
    const WallPoint last = entry->points.back();
    // The rounded point must be inside the world: a point at exactly -0.5 or
    // at the far edge plus 0.5 would round outside it.
    const double x = std::round(last.x + length * std::cos(DegToRad(heading)));
    const double z = std::round(last.z + length * std::sin(DegToRad(heading)));
    if (!InWorldRange(x, worldSize_) || !InWorldRange(z, worldSize_))
        return -1;
    if (entry->PointCount() == 1)
        cachedHeadings_[static_cast<std::size_t>(wall)] = heading;
    // The old last point now starts the new stretch, so a bend or gap left in it would shape that
    // stretch. The reference must not be used after push_back, which may move the points.
    WallPoint& end = entry->points.back();
    end.bend = 0;
    end.gapAfter = 0;
    WallPoint point;
    point.x = static_cast<int32_t>(x);
    point.z = static_cast<int32_t>(z);
    point.aboveGround = last.aboveGround;
    entry->points.push_back(point);
    return 0;
}

// Adds an arc that starts in the direction of EndHeading; a positive angle turns from +x towards
// +z. Either all its pieces are added or the wall is put back as it was.
int CWallList::AddArc(int wall, double radiusFeet, double angleDegrees)
{
    WallEntry* entry = GetWall(wall);
    if (!entry || !(radiusFeet > 0.0) || !std::isfinite(radiusFeet) || !std::isfinite(angleDegrees) ||
        angleDegrees == 0.0 || entry->points.empty())
        return -1;
    // No piece turns more than a half circle, so each is one stored bend.
    const double pieces = std::max(1.0, std::ceil(std::abs(angleDegrees) / 180.0 - 1e-9));
    // Compared as doubles, so an enormous angle is refused here, before its piece count is cast to
    // int.
    if (entry->PointCount() + pieces > WallEntry::kMaxPoints)
        return -1;
    const int k = static_cast<int>(pieces);
    // An angle of 270 degrees becomes 2 pieces of 135, an angle of 90 stays one.
    const double turn = angleDegrees / k;                // degrees, signed
    const double turnRadians = DegToRad(std::abs(turn)); // unsigned
    const double phi = turnRadians / 2.0;
    // For a radius of 100 ft and a turn of 90 degrees, phi is 45 degrees, the chord about 141.4 ft
    // and the bulge stored as the bend about 29.3 ft.
    const double chord = 2.0 * radiusFeet * std::sin(phi) * kUnits;
    const double radius = radiusFeet * kUnits;
    const double sigma = turn > 0 ? 1.0 : -1.0;
    // The same arc is about 157.1 ft long, which gives 20 samples between its ends and a spacing
    // of about 7.5 ft.
    const double checks = std::ceil(radiusFeet * turnRadians / kPieceFeet);
    const int32_t bendMagnitude = RoundToUnits(radiusFeet * (1.0 - std::cos(phi)) * kUnits);

    const std::size_t wallIndex = static_cast<std::size_t>(wall);
    // A later piece can leave the world after earlier ones have been added, so the wall and its
    // heading are kept for restoring.
    const WallEntry saved = *entry;
    const double savedHeading = cachedHeadings_[wallIndex];
    double heading = EndHeading(wall);
    if (entry->PointCount() == 1)
        cachedHeadings_[wallIndex] = heading;

    for (int piece = 0; piece < k; ++piece) {
        const WallPoint last = entry->points.back();
        // The chord of an arc lies halfway between its start and end directions, so it is turned
        // by half the piece's angle.
        const double direction = DegToRad(heading + turn / 2.0);
        const double x = std::round(last.x + chord * std::cos(direction));
        const double z = std::round(last.z + chord * std::sin(direction));
        bool inside = InWorldRange(x, worldSize_) && InWorldRange(z, worldSize_);
        // The arc between the two points must stay inside too; it is sampled
        // more finely than the 8-ft pieces of the path.
        const double start = DegToRad(heading);
        // If the end point is already outside, no samples are taken.
        for (double j = 1; inside && j <= checks; ++j) {
            const double t = sigma * turnRadians * j / (checks + 1.0);
            // Dividing by sigma gives the radius the sign of the turn, so one formula serves arcs
            // to both sides. At t = 0 it gives the last point itself.
            const double cx = std::round(last.x + (radius / sigma) * (std::sin(start + t) - std::sin(start)));
            const double cz = std::round(last.z + (radius / sigma) * (std::cos(start) - std::cos(start + t)));
            inside = InWorldRange(cx, worldSize_) && InWorldRange(cz, worldSize_);
        }
        if (!inside) {
            *entry = saved;
            cachedHeadings_[wallIndex] = savedHeading;
            return -1;
        }
        const int lastIndex = entry->PointCount() - 1;
        WallPoint& end = entry->points.back();
        // A positive turn is stored as a negative bend, the same convention EndHeading and
        // BuildPath use when they read it back.
        end.bend = turn > 0 ? -bendMagnitude : bendMagnitude;
        end.gapAfter = 0;
        WallPoint point;
        point.x = static_cast<int32_t>(x);
        point.z = static_cast<int32_t>(z);
        point.aboveGround = last.aboveGround;
        entry->points.push_back(point);
        // Rounding the end point to whole units can make the chord slightly too short for a half
        // circle's bend. The clamp needs the new point as the chord's other end, so it follows the
        // push_back.
        ClampBend(wall, lastIndex);
        // The direction is carried on from the exact turn, not measured again from rounded points,
        // so rounding does not build up in it from piece to piece.
        heading += turn;
    }
    return 0;
}

// Compares squared distances in feet, measured in x and z alone. A point exactly at the radius
// counts, and a negative or NaN radius finds nothing.
std::optional<WallPointRef> CWallList::FindNearestPoint(double xFeet, double zFeet, double radiusFeet) const
{
    std::optional<WallPointRef> best;
    const double limit = radiusFeet * radiusFeet;
    if (!(radiusFeet >= 0.0))
        return best;
    double bestDistance = 0.0;
    for (int w = 0; w < GetCount(); ++w) {
        const WallEntry& entry = walls_[static_cast<std::size_t>(w)];
        for (int p = 0; p < entry.PointCount(); ++p) {
            const WallPoint& point = entry.points[static_cast<std::size_t>(p)];
            const double dx = point.x / kUnits - xFeet;
            const double dz = point.z / kUnits - zFeet;
            const double distance = dx * dx + dz * dz;
            // The strict comparison keeps the earlier wall and point when two are equally near.
            if (distance <= limit && (!best || distance < bestDistance)) {
                best = WallPointRef{w, p};
                bestDistance = distance;
            }
        }
    }
    return best;
}

// Writes the subdivided wall to out and returns the number of points, 0 for a wall with fewer than
// two points or a bad index, or -1 if the limit is exceeded. Each stretch writes its start and
// inner points; its end is written as the start of the next. A closed wall does not repeat its
// first point, so the user of the path must join the ends.
int CWallList::BuildPath(int wall, const WallGround& ground, std::span<WallPathPoint> out) const
{
    const WallEntry* entry = GetWall(wall);
    if (!entry || entry->PointCount() < 2)
        return 0;
    const std::size_t limit = std::min<std::size_t>(out.size(), kMaxPathPoints);
    std::size_t count = 0;
    // Past the limit the result is -1 whatever follows, so the walk stops
    // there; the points up to the limit are written all the same.
    auto emit = [&](const WallPathPoint& point) {
        // Filling out exactly is still a success; the first point beyond it makes the result -1.
        if (count < limit)
            out[count] = point;
        ++count;
        return count <= limit;
    };
    auto makePoint = [&](double x, double z, double aboveGround) {
        WallPathPoint point;
        point.x = RoundToUnits(x);
        point.z = RoundToUnits(z);
        point.aboveGround = RoundToUnits(aboveGround);
        // The ground is sampled at the rounded position, so y belongs to the x and z that are
        // stored.
        point.y = RoundToUnits(GroundFeet(ground, point.x / kUnits, point.z / kUnits) * kUnits + aboveGround);
        return point;
    };

    const int n = entry->PointCount();
    const int stretches = StretchCount(*entry);
    for (int j = 0; j < stretches; ++j) {
        const WallPoint& a = entry->points[static_cast<std::size_t>(j)];
        const WallPoint& b = entry->points[static_cast<std::size_t>((j + 1) % n)];
        const double dx = static_cast<double>(b.x) - a.x;
        const double dz = static_cast<double>(b.z) - a.z;
        // Points in the same place add nothing to the path. If all points of an open wall
        // coincide, the result is the single last point.
        if (dx == 0.0 && dz == 0.0)
            continue;
        const double chord = std::hypot(dx, dz) / kUnits;
        const double theta = std::atan2(dz, dx);
        const double s = a.bend / kUnits;
        const bool arc = s != 0.0 && chord > 0.0;
        double radius = 0.0;
        double startAngle = 0.0;
        double sweep = 0.0;
        double length = chord;
        double halfAngle = 0.0;
        if (arc) {
            // The radius follows from the chord and bulge: a chord of 80 ft with a bend of 20 ft
            // gives (400 + 1600) / 40 = 50 ft. The half angle is then about 53.1 degrees and the
            // arc about 92.7 ft long, which makes 12 pieces.
            radius = (s * s + chord * chord / 4.0) / (2.0 * std::abs(s));
            halfAngle = ArcHalfAngle(chord, s);
            startAngle = s > 0 ? theta + halfAngle : theta - halfAngle;
            sweep = s > 0 ? -2.0 * halfAngle : 2.0 * halfAngle;
            length = 2.0 * radius * halfAngle;
        }
        // Every piece at most 8 ft, with 1/64 ft of tolerance.
        const double pieces = std::max(1.0, std::ceil((length - 1.0 / 64.0) / kPieceFeet));
        // The bulge of one piece over its own short chord, with the sign of the whole bend. In the
        // example each piece turns about 8.9 degrees and bulges about 0.15 ft, or 38 units. It
        // stays 0 on a straight stretch.
        int32_t bendPart = 0;
        if (arc) {
            const double sign = s > 0 ? 1.0 : -1.0;
            bendPart =
                RoundToUnits(sign * radius * (1.0 - std::cos(2.0 * halfAngle / (2.0 * pieces))) * kUnits);
        }
        const double sigma = sweep > 0 ? 1.0 : -1.0;
        for (double k = 0; k < pieces; ++k) {
            const double t = k / pieces;
            double x = a.x + t * dx;
            double z = a.z + t * dz;
            if (arc && k > 0) {
                // sigma puts the centre on the side the arc turns to, as in AddArc.
                const double r = radius * kUnits / sigma;
                x = a.x + r * (std::sin(startAngle + t * sweep) - std::sin(startAngle));
                z = a.z + r * (std::cos(startAngle) - std::cos(startAngle + t * sweep));
            }
            // The above-ground value runs evenly from one end to the other, while the ground under
            // it is sampled anew for each point.
            const double aboveGround =
                a.aboveGround + t * (static_cast<double>(b.aboveGround) - a.aboveGround);
            WallPathPoint point = makePoint(x, z, aboveGround);
            point.bendPart = bendPart;
            // The gap belongs to the whole stretch, so every piece of it carries the flag.
            point.gap = a.gapAfter != 0 ? 1 : 0;
            if (!emit(point))
                return -1;
        }
    }
    // An open wall still lacks its end point. No stretch starts there, so its bend part and gap
    // keep their defaults.
    if (entry->closed == 0) {
        const WallPoint& last = entry->points.back();
        if (!emit(makePoint(last.x, last.z, last.aboveGround)))
            return -1;
    }
    return static_cast<int>(count);
}

// Tests the subdivided path, which also finds an arc that bulges over the edge between two points
// inside. Flat ground is enough because only x and z are compared.
bool CWallList::LeavesWorld(int wall) const
{
    const WallEntry* entry = GetWall(wall);
    if (!entry || entry->PointCount() < 2)
        return false;
    std::vector<WallPathPoint> path(kMaxPathPoints);
    const int count = BuildPath(wall, WallGround{}, path);
    // On -1 BuildPath has filled the whole buffer, so all of it can be tested; otherwise only the
    // returned count holds path points.
    const std::size_t written = count < 0 ? path.size() : static_cast<std::size_t>(count);
    return PathLeavesWorld(std::span<const WallPathPoint>(path.data(), written), GetWorldFeet());
}

// Replaces text with the messages that fit in size and returns the number of problems found. That
// number can be larger than the number of messages, because report counts a problem before trying
// to add it.
int CWallList::CollectProblems(int wall, std::string& text, std::size_t size) const
{
    text.clear();
    const WallEntry* entry = GetWall(wall);
    if (!entry)
        return 0;
    int problems = 0;
    auto report = [&](const std::string& message) {
        ++problems;
        AppendProblem(text, size, message);
    };
    const std::string wallName = "Wall \"" + entry->name + "\"";
    const int n = entry->PointCount();
    const int worldFeet = GetWorldFeet();

    if (n < 2)
        report(wallName + " has " + std::to_string(n) + " point(s); a wall needs at least 2.");
    else if (entry->closed != 0 && n < 3)
        report(wallName + " is closed with " + std::to_string(n) +
               " points; a closed wall needs at least 3.");
    if (entry->thickness <= 0)
        report(wallName + " has no thickness; it must be greater than 0.");
    if (entry->height <= 0)
        report(wallName + " has no height; it must be greater than 0.");

    bool pointOutside = false;
    for (int p = 0; p < n; ++p) {
        const WallPoint& point = entry->points[static_cast<std::size_t>(p)];
        if (InWorldRange(point.x, worldSize_) && InWorldRange(point.z, worldSize_))
            continue;
        pointOutside = true;
        report(wallName + ": point " + std::to_string(p + 1) + " is outside the world (0 to " +
               std::to_string(worldFeet) + " ft).");
    }
    // Skipped when a point has already been reported outside, as the path through it would only
    // repeat the same problem.
    if (!pointOutside && LeavesWorld(wall))
        report(wallName + " goes outside the world (0 to " + std::to_string(worldFeet) + " ft).");

    if (n >= 2) {
        const int stretches = StretchCount(*entry);
        double longest = 0.0;
        int bigBends = 0;
        for (int j = 0; j < stretches; ++j) {
            const WallPoint& a = entry->points[static_cast<std::size_t>(j)];
            const double chord = ChordUnits(a, entry->points[static_cast<std::size_t>((j + 1) % n)]);
            longest = std::max(longest, chord / kUnits);
            // The same limit as in ClampBend, so a bend counted here is one that ClampBend would
            // change.
            if (std::abs(static_cast<double>(a.bend)) > std::floor(chord / 2.0))
                ++bigBends;
        }
        if (longest > kMaxStretchFeet)
            report(wallName + " has a stretch of " + platform::FormatFixed(longest, 0) +
                   " ft; the longest allowed is " + platform::FormatFixed(kMaxStretchFeet, 0) + " ft.");
        std::vector<WallPathPoint> path(kMaxPathPoints);
        if (BuildPath(wall, WallGround{}, path) < 0)
            report(wallName + " needs more than " + std::to_string(kMaxPathPoints) +
                   " points once subdivided (the most one wall can have); shorten it or split it.");
        if (bigBends > 0)
            report(wallName + " has " + std::to_string(bigBends) +
                   " bend(s) larger than half their stretch; they may be clamped.");
    }
    return problems;
}

// Clears the list first, so a failed read leaves it empty and not with its former walls.
bool CWallList::Read(platform::ByteReader& in)
{
    Clear();
    uint32_t version = 0;
    if (!in.ReadU32(version))
        return false;
    if (version != kRecordVersion)
        return in.Fail("Walls record of version " + std::to_string(version) + " is not supported");
    uint32_t count = 0;
    if (!in.ReadU32(count))
        return false;
    if (count > static_cast<uint32_t>(kMaxWalls))
        return in.Fail("Wall count " + std::to_string(count) + " is above " + std::to_string(kMaxWalls));

    // The count has been checked against kMaxWalls by now, so a bad record cannot ask for a huge
    // allocation.
    std::vector<WallEntry> walls(count);
    for (uint32_t i = 0; i < count; ++i) {
        WallEntry& wall = walls[i];
        const std::string which = "Wall " + std::to_string(i + 1);
        in.ReadFixedString(WallEntry::kNameCapacity, wall.name);
        // The 32nd byte is always the terminator.
        if (wall.name.size() >= WallEntry::kNameCapacity)
            wall.name.resize(WallEntry::kNameCapacity - 1);
        uint32_t side = 0;
        uint32_t closed = 0;
        uint32_t noGroundLine = 0;
        uint32_t pointCount = 0;
        in.ReadU32(side);
        in.ReadU32(closed);
        in.ReadU32(noGroundLine);
        in.ReadS32(wall.thickness);
        in.ReadS32(wall.height);
        in.ReadU32(pointCount);
        // The reads above share this one check, which counts on the reader remembering an earlier
        // failure. It must come before the values are judged.
        if (!in.Ok())
            return false;
        // Read as unsigned, a negative side becomes a very large number, so one comparison refuses
        // both ends.
        if (side > kWallSideOutside)
            return in.Fail(which + " has side " + std::to_string(side) + "; it must be 0 to 2");
        if (closed > 1 || noGroundLine > 1)
            return in.Fail(which + " has a closed or ground-line flag that is not 0 or 1");
        if (wall.thickness < 1 || wall.thickness > kMaxRecordValue)
            return in.Fail(which + " has a thickness of " + std::to_string(wall.thickness) +
                           "; it must be 1 to " + std::to_string(kMaxRecordValue));
        if (wall.height < 1 || wall.height > kMaxRecordValue)
            return in.Fail(which + " has a height of " + std::to_string(wall.height) + "; it must be 1 to " +
                           std::to_string(kMaxRecordValue));
        if (pointCount > static_cast<uint32_t>(WallEntry::kMaxPoints))
            return in.Fail(which + " has " + std::to_string(pointCount) + " points; at most " +
                           std::to_string(WallEntry::kMaxPoints) + " are allowed");
        wall.side = static_cast<int32_t>(side);
        wall.closed = static_cast<int32_t>(closed);
        wall.noGroundLine = static_cast<int32_t>(noGroundLine);
        // Checked against the bytes left first, so a bad count allocates nothing.
        if (static_cast<uint64_t>(pointCount) * kPointBytes > in.Remaining())
            return in.Fail(which + " has " + std::to_string(pointCount) + " points, more than the data left");
        wall.points.resize(pointCount);
        for (uint32_t p = 0; p < pointCount; ++p) {
            WallPoint& point = wall.points[p];
            in.ReadS32(point.x);
            in.ReadS32(point.z);
            in.ReadS32(point.bend);
            in.ReadS32(point.aboveGround);
            in.ReadS32(point.gapAfter);
            if (!in.Ok())
                return false;
            for (int32_t value : {point.x, point.z, point.bend, point.aboveGround}) {
                if (value < -kMaxRecordValue || value > kMaxRecordValue)
                    return in.Fail(which + ": point " + std::to_string(p + 1) + " has a value of " +
                                   std::to_string(value) + ", outside +-" + std::to_string(kMaxRecordValue));
            }
            if (point.gapAfter != 0 && point.gapAfter != 1)
                return in.Fail(which + ": point " + std::to_string(p + 1) + " has a gap flag of " +
                               std::to_string(point.gapAfter));
        }
    }
    // The walls are built aside and moved in once every check has passed.
    walls_ = std::move(walls);
    // Headings are not part of the record. A wall read with a single point therefore continues
    // along +x.
    cachedHeadings_.assign(walls_.size(), 0.0);
    return true;
}

bool CWallList::Write(platform::ByteWriter& out) const
{
    // The walls in memory may hold what the dialog has not yet refused (a
    // thickness of 0, say); the record is written so that it always reads
    // back, with each value held at the nearest one the reader takes.
    const std::size_t count = std::min<std::size_t>(walls_.size(), kMaxWalls);
    // The fields and their order must match Read, and a change to either needs the same change in
    // the other.
    out.WriteU32(kRecordVersion);
    out.WriteU32(static_cast<uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const WallEntry& wall = walls_[i];
        out.WriteFixedString(wall.name, WallEntry::kNameCapacity);
        // A side outside the known values is written as none, since Read would refuse the record
        // for it.
        const bool knownSide = wall.side >= kWallSideNone && wall.side <= kWallSideOutside;
        out.WriteS32(knownSide ? wall.side : kWallSideNone);
        out.WriteS32(wall.closed != 0 ? 1 : 0);
        out.WriteS32(wall.noGroundLine != 0 ? 1 : 0);
        out.WriteS32(HoldInRecord(wall.thickness, 1));
        out.WriteS32(HoldInRecord(wall.height, 1));
        const std::size_t points = std::min<std::size_t>(wall.points.size(), WallEntry::kMaxPoints);
        // The capped count is written, not the size in memory, so it agrees with the number of
        // points that follow.
        out.WriteU32(static_cast<uint32_t>(points));
        for (std::size_t p = 0; p < points; ++p) {
            const WallPoint& point = wall.points[p];
            out.WriteS32(HoldInRecord(point.x, -kMaxRecordValue));
            out.WriteS32(HoldInRecord(point.z, -kMaxRecordValue));
            out.WriteS32(HoldInRecord(point.bend, -kMaxRecordValue));
            out.WriteS32(HoldInRecord(point.aboveGround, -kMaxRecordValue));
            out.WriteS32(point.gapAfter != 0 ? 1 : 0);
        }
    }
    return true;
}
