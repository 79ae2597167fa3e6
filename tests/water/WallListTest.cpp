/*
 * Drives CWallList through building, editing, path subdivision, problem reports and the byte
 * record, with exact results in units of 1/256 ft. The helpers turn feet into units, put points
 * straight into a wall and trim a built path to its count. Editing tests go through SetStart,
 * AddStraight and AddArc, where each step starts from the heading the previous one left, so the
 * order of calls matters. Path tests read BuildPath's output, and record tests write a list to
 * bytes, alter them and read them back. The record tests share one two-wall list, whose layout
 * fixes the byte offsets they patch.
 */
#include "water/WallList.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Rounds to the nearest unit, so 8.02 ft (2,053.12) becomes 2,053. Tests that sit close to a limit
// depend on this rounding.
int32_t Ft(double feet)
{
    return static_cast<int32_t>(std::lround(feet * 256.0));
}

// Only x and z are in feet. Bend and above-ground are raw units, so callers wrap them in Ft when
// they mean feet: P(100, 100, 99) bends by 99/256 ft.
WallPoint P(double xFeet, double zFeet, int32_t bend = 0, int32_t aboveGround = 0, int32_t gap = 0)
{
    return WallPoint{Ft(xFeet), Ft(zFeet), bend, aboveGround, gap};
}

// Stores the points directly in the entry, past the checks of InsertPoint and AddStraight. That
// lets tests hold points outside the world or bends over the limit. The list must have room for
// one more wall, because the index from AddWall is used at once.
int AddWallWith(CWallList& list, std::vector<WallPoint> points, bool closed = false,
                std::string name = "Test")
{
    const int wall = list.AddWall(name);
    list.GetWall(wall)->points = std::move(points);
    list.GetWall(wall)->closed = closed ? 1 : 0;
    return wall;
}

// BuildPath gives a count, or -1 on overflow. Both an overflow and a wall without a path come back
// as an empty vector here, so tests that must tell them apart call BuildPath themselves.
std::vector<WallPathPoint> Path(const CWallList& list, int wall, const WallGround& ground = {},
                                std::size_t capacity = CWallList::kMaxPathPoints)
{
    std::vector<WallPathPoint> path(capacity);
    const int count = list.BuildPath(wall, ground, path);
    path.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return path;
}

double Distance(const WallPathPoint& a, const WallPathPoint& b)
{
    // Converting to double before subtracting keeps the difference of two far-apart 32-bit
    // coordinates from overflowing. Height is left out, so this is the length on the ground plan.
    return std::hypot(double(b.x) - a.x, double(b.z) - a.z) / 256.0;
}

double NormalDegrees(double degrees)
{
    // fmod keeps the sign of its argument, hence the second step: -90 stays -90 and then becomes
    // 270.
    double d = std::fmod(degrees, 360.0);
    return d < 0 ? d + 360.0 : d;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    // Little-endian. The top byte is cast first because a uint8_t promotes to a signed int, and
    // shifting a value of 128 or more by 24 would reach the sign bit. The caller must leave four
    // bytes from the offset on.
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void PutU32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value)
{
    // Overwrites four bytes in place, lowest first, so the record keeps its length and the offsets
    // after it still hold.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Two walls: a closed one of three points with every field distinct, and an
// open one without points.
CWallList MakeRecordList()
{
    // The offsets in the record tests rest on this list: the first wall starts at byte 8, its
    // points at 64, and the second wall at 8 + 56 + 3 x 20 = 124. Adding or removing a point here
    // moves the second wall's fields.
    CWallList list;
    const int a = list.AddWall("North");
    WallEntry& first = *list.GetWall(a);
    first.side = kWallSideInside;
    first.closed = 1;
    first.thickness = 300;
    first.height = 4000;
    first.points = {{1, 2, 3, 4, 0}, {5, 6, -7, 8, 1}, {9, 10, 0, -11, 0}};
    // Thickness and height keep their defaults, which the layout test expects to find as 256 and
    // 5120.
    const int b = list.AddWall("B");
    WallEntry& second = *list.GetWall(b);
    second.side = kWallSideOutside;
    second.noGroundLine = 1;
    return list;
}

std::vector<uint8_t> WriteList(const CWallList& list)
{
    platform::ByteWriter out;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(list.Write(out));
    return out.Take();
}

bool ReadList(CWallList& list, const std::vector<uint8_t>& bytes, std::string* error = nullptr)
{
    // The result is handed back instead of checked, since the corruption tests want false. The
    // message is copied out because the reader ends with this function.
    platform::ByteReader in(bytes);
    const bool ok = list.Read(in);
    if (error)
        *error = in.Error();
    return ok;
}

// ---------------------------------------------------------------------------
// Helpers

TEST(WallHelpers, WorldRangeArcAngleAndPathLimits)
{
    // The limit is size x 32 ft x 256 units, which is 2,097,152 for size 256, and the far edge
    // itself counts as inside.
    EXPECT_TRUE(InWorldRange(0, 256));
    EXPECT_TRUE(InWorldRange(256 * 32 * 256, 256));
    EXPECT_FALSE(InWorldRange(256 * 32 * 256 + 1, 256));
    EXPECT_TRUE(InWorldRange(256 * 32 * 256 + 1, 512));
    EXPECT_FALSE(InWorldRange(-1, 512));
    // Comparisons with NaN are false, so a range check written as "below 0 or above the limit"
    // would let it through.
    EXPECT_FALSE(InWorldRange(std::numeric_limits<double>::quiet_NaN(), 256));

    // Without a positive chord there is no arc, and the angle is 0 rather than the result of a
    // division by zero.
    EXPECT_EQ(ArcHalfAngle(0.0, 5.0), 0.0);
    EXPECT_EQ(ArcHalfAngle(-3.0, 5.0), 0.0);
    // The arguments are chord and bend. A bend of half the chord is the deepest arc a stretch may
    // have: a half circle, whose half angle is pi/2.
    EXPECT_NEAR(ArcHalfAngle(10.0, 5.0), std::numbers::pi / 2, 1e-12);  // half circle
    EXPECT_NEAR(ArcHalfAngle(10.0, -5.0), std::numbers::pi / 2, 1e-12); // the sign does not count
    EXPECT_NEAR(ArcHalfAngle(10.0, 0.0), 0.0, 1e-12);

    // Points are in units but the limit is in feet. A point exactly on 8192 ft is inside, and
    // lowering the limit by one foot puts the same point outside.
    const std::vector<WallPathPoint> inside = {{0, 0}, {8192 * 256, 8192 * 256}};
    EXPECT_FALSE(PathLeavesWorld(inside, 8192));
    EXPECT_TRUE(PathLeavesWorld(inside, 8191));
    const std::vector<WallPathPoint> negative = {{5, 5}, {5, -1}};
    EXPECT_TRUE(PathLeavesWorld(negative, 8192));
    EXPECT_FALSE(PathLeavesWorld({}, 8192));
}

// ---------------------------------------------------------------------------
// The list and its points

TEST(WallList, AddDeleteClearAndCopy)
{
    CWallList list;
    EXPECT_EQ(list.GetWorldSize(), 256);
    EXPECT_FALSE(list.SetWorldSize(300));
    EXPECT_TRUE(list.SetWorldSize(512));
    // 512 x 32 ft = 16,384 ft.
    EXPECT_EQ(list.GetWorldFeet(), 16384);

    const int first = list.AddWall("A name that is much longer than thirty-one characters");
    ASSERT_EQ(first, 0);
    const WallEntry& wall = *list.GetWall(first);
    // The record keeps 32 bytes for a name, the last one a terminator, so 31 characters are left.
    EXPECT_EQ(wall.name, std::string("A name that is much longer than thirty-one characters").substr(0, 31));
    EXPECT_EQ(wall.side, kWallSideNone);
    EXPECT_EQ(wall.closed, 0);
    EXPECT_EQ(wall.noGroundLine, 0);
    // One foot thick and 20 ft high, in units of 1/256 ft.
    EXPECT_EQ(wall.thickness, 256);
    EXPECT_EQ(wall.height, 5120);
    EXPECT_TRUE(wall.points.empty());
    EXPECT_EQ(list.AddWall(), 1);
    EXPECT_EQ(list.GetWall(1)->name, "");

    // Name and index agree up to the limit of 64 walls, so after a deletion the name shows which
    // wall moved into a slot.
    for (int i = 2; i < CWallList::kMaxWalls; ++i)
        EXPECT_EQ(list.AddWall("W" + std::to_string(i)), i);
    EXPECT_EQ(list.AddWall("one too many"), -1);
    EXPECT_EQ(list.GetCount(), 64);
    EXPECT_EQ(list.GetWall(64), nullptr);
    EXPECT_EQ(list.GetWall(-1), nullptr);

    // Each wall's cached heading moves down with it.
    ASSERT_EQ(list.SetStart(3, 10, 10, 33.0), 0);
    // Wall 3 becomes wall 2. It has a single point and so no stretch to take a heading from, which
    // makes EndHeading return the cached 33 degrees; a cache left in place would show up here.
    list.DeleteWall(1);
    EXPECT_EQ(list.GetCount(), 63);
    EXPECT_EQ(list.GetWall(1)->name, "W2");
    EXPECT_DOUBLE_EQ(list.EndHeading(2), 33.0);
    list.DeleteWall(99); // ignored
    EXPECT_EQ(list.GetCount(), 63);

    CWallList copy;
    copy.CopyFrom(list);
    EXPECT_EQ(copy.GetWorldSize(), 512);
    EXPECT_EQ(copy.GetCount(), 63);
    EXPECT_DOUBLE_EQ(copy.EndHeading(2), 33.0);
    // Copying a list onto itself must not empty it, as clearing the target before copying would.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetCount(), 63);

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    // Clear drops the walls but keeps the world size chosen before.
    EXPECT_EQ(list.GetWorldSize(), 512);
    EXPECT_EQ(list.AddWall("again"), 0);
    EXPECT_DOUBLE_EQ(list.EndHeading(0), 0.0);
}

TEST(WallList, InsertPointTakesAboveGroundFromItsNeighbourAndRefusesBadPlaces)
{
    CWallList list;
    const int wall = list.AddWall("W");
    // The last coordinate that is still inside a world of size 256.
    const int32_t edge = 256 * 32 * 256;

    // The second argument is the point to insert after, with -1 for the front, and the result is
    // the new point's index.
    EXPECT_EQ(list.InsertPoint(wall, -1, 100, 200), 0);
    EXPECT_EQ(list.GetWall(wall)->points[0], (WallPoint{100, 200, 0, 0, 0}));
    // Above-ground and bend get different values to show that a new neighbour inherits only the
    // first, while the bend stays with its own point as that point moves back.
    list.GetWall(wall)->points[0].aboveGround = 700;
    list.GetWall(wall)->points[0].bend = 55;

    // At the front: the first point's above-ground.
    EXPECT_EQ(list.InsertPoint(wall, -1, 0, 0), 0);
    EXPECT_EQ(list.GetWall(wall)->points[0], (WallPoint{0, 0, 0, 700, 0}));
    list.GetWall(wall)->points[0].aboveGround = 300;
    // Elsewhere: the point before it.
    EXPECT_EQ(list.InsertPoint(wall, 0, edge, edge), 1);
    EXPECT_EQ(list.GetWall(wall)->points[1], (WallPoint{edge, edge, 0, 300, 0}));
    EXPECT_EQ(list.GetWall(wall)->points[2], (WallPoint{100, 200, 55, 700, 0}));

    struct Case
    {
        int after;
        int32_t x;
        int32_t z;
    };
    // With three points the valid places run from -1 to 2, so -2 and 3 are refused. The other
    // cases are one unit off an edge or at the 32-bit minimum.
    for (const Case& c : {Case{-2, 10, 10}, Case{3, 10, 10}, Case{0, -1, 10}, Case{0, 10, edge + 1},
                          Case{0, std::numeric_limits<int32_t>::min(), 0}}) {
        EXPECT_EQ(list.InsertPoint(wall, c.after, c.x, c.z), -1) << c.after << " " << c.x << " " << c.z;
    }
    EXPECT_EQ(list.GetWall(wall)->PointCount(), 3);
    EXPECT_EQ(list.InsertPoint(7, -1, 10, 10), -1);

    // A full wall of 1,024 points takes no more, even at a valid place.
    list.GetWall(wall)->points.resize(WallEntry::kMaxPoints);
    EXPECT_EQ(list.InsertPoint(wall, 0, 10, 10), -1);
}

TEST(WallList, ClampBendLimitsToHalfTheChord)
{
    // The limit is half the chord, rounded down: 1,001 gives 500, and the closing chord of
    // sqrt(1001² + 1000²) = 1,414.9 gives 707. The sign of the bend is kept.
    struct Case
    {
        const char* what;
        bool closed;
        int point;
        int32_t bend;
        bool changed;
        int32_t result;
    };
    // Points 0 -> 1 is 1,001 units (limit 500); 1 -> 2 is 1,000 units; 2 -> 0 closes over 1,001 x 1,000.
    const Case cases[] = {
        {"within", false, 0, 500, false, 500},
        {"too large", false, 0, 501, true, 500},
        {"too large, negative", false, 0, -90000, true, -500},
        {"second stretch", false, 1, 600, true, 500},
        {"last point of an open wall", false, 2, 90000, false, 90000},
        {"closing stretch", true, 2, 90000, true, 707},
        {"closing stretch, within", true, 2, -707, false, -707},
    };
    for (const Case& c : cases) {
        CWallList list;
        const int wall =
            AddWallWith(list, {{0, 0, 0, 0, 0}, {1001, 0, 0, 0, 0}, {1001, 1000, 0, 0, 0}}, c.closed);
        // A point's bend shapes the stretch that starts at it. The last point of an open wall
        // starts none, so its 90,000 is left alone, while in a closed wall it shapes the closing
        // stretch.
        list.GetWall(wall)->points[static_cast<std::size_t>(c.point)].bend = c.bend;
        EXPECT_EQ(list.ClampBend(wall, c.point), c.changed) << c.what;
        EXPECT_EQ(list.GetWall(wall)->points[static_cast<std::size_t>(c.point)].bend, c.result) << c.what;
    }
    CWallList list;
    // One point makes no stretch even when the wall is closed, and a missing point or wall reports
    // no change.
    const int single = AddWallWith(list, {{0, 0, 100, 0, 0}}, true);
    EXPECT_FALSE(list.ClampBend(single, 0));
    EXPECT_FALSE(list.ClampBend(single, 1));
    EXPECT_FALSE(list.ClampBend(5, 0));
}

TEST(WallList, EndHeadingFollowsTheLastStretchWithALength)
{
    struct Case
    {
        const char* what;
        std::vector<WallPoint> points;
        bool closed;
        double heading;
    };
    // A 5-ft bend on a 10-ft chord is a half circle, so the wall ends 90 degrees off its chord.
    // Along +x with a positive bend it bulges toward +z and comes back down, which gives -90.
    const double halfCircle = 90.0;
    const Case cases[] = {
        {"straight along +z", {P(10, 10), P(10, 20)}, false, 90.0},
        {"straight along -x", {P(10, 10), P(0, 10)}, false, 180.0},
        {"positive bend ends turned back", {P(10, 10, Ft(5)), P(20, 10)}, false, -halfCircle},
        {"bend of an open wall's last point not counted", {P(10, 10), P(20, 10, Ft(5))}, false, 0.0},
        {"negative bend", {P(10, 10, -Ft(5)), P(20, 10)}, false, halfCircle},
        {"zero-length stretch skipped", {P(10, 10), P(10, 20), P(10, 20)}, false, 90.0},
        {"closing stretch not counted", {P(10, 10), P(20, 10), P(20, 20)}, true, 90.0},
    };
    for (const Case& c : cases) {
        CWallList list;
        const int wall = AddWallWith(list, c.points, c.closed);
        EXPECT_NEAR(list.EndHeading(wall), c.heading, 1e-9) << c.what;
    }

    // Without a stretch of any length: the cached heading.
    CWallList list;
    // SetStart stores the heading with the wall, since a single point cannot show a direction.
    const int wall = list.AddWall("W");
    ASSERT_EQ(list.SetStart(wall, 10, 10, 123.0), 0);
    EXPECT_DOUBLE_EQ(list.EndHeading(wall), 123.0);
    // A second point in the same place makes a stretch of no length, so the cached heading must
    // still answer.
    list.GetWall(wall)->points.push_back(list.GetWall(wall)->points[0]);
    EXPECT_DOUBLE_EQ(list.EndHeading(wall), 123.0);
    EXPECT_DOUBLE_EQ(list.EndHeading(9), 0.0);
}

TEST(WallList, DeletingDownToOnePointKeepsTheHeading)
{
    CWallList list;
    // The points lie on a line at 45 degrees, so the heading stays 45 after the middle one goes.
    const int wall = AddWallWith(list, {P(100, 100), P(110, 110), P(120, 120)});
    EXPECT_FALSE(list.DeletePoint(wall, 3));
    EXPECT_TRUE(list.DeletePoint(wall, 1));
    EXPECT_EQ(list.GetWall(wall)->points[1], P(120, 120));
    // This removes the last stretch with a length, so its heading has to be saved before the point
    // is gone.
    EXPECT_TRUE(list.DeletePoint(wall, 1));
    EXPECT_NEAR(list.EndHeading(wall), 45.0, 1e-9);

    // Shows the saved heading in use: 14.14 ft at 45 degrees adds 10 ft to x and to z. At heading
    // 0 the point would land on (114.14, 100) instead.
    ASSERT_EQ(list.AddStraight(wall, std::sqrt(2.0) * 10), 0);
    EXPECT_EQ(list.GetWall(wall)->points[1], P(110, 110));
}

TEST(WallList, SetStartAndAddStraight)
{
    CWallList list;
    const int wall = list.AddWall("W");
    EXPECT_EQ(list.AddStraight(wall, 10), -1); // no start point
    // Positions are in feet, so these two lie about 26 units below zero and 3 units past the far
    // edge.
    EXPECT_EQ(list.SetStart(wall, -0.1, 10, 0), -1);
    EXPECT_EQ(list.SetStart(wall, 10, 8192.01, 0), -1);
    EXPECT_EQ(list.SetStart(wall, std::numeric_limits<double>::quiet_NaN(), 10, 0), -1);
    EXPECT_TRUE(list.GetWall(wall)->points.empty());

    // 100.001 ft is 25,600.256 units and rounds to 25,600. A z of 8192 ft is on the far edge and
    // still allowed.
    ASSERT_EQ(list.SetStart(wall, 100.001, 8192, 90), 0);
    EXPECT_EQ(list.GetWall(wall)->points[0], (WallPoint{25600, 8192 * 256, 0, 0, 0}));
    EXPECT_EQ(list.SetStart(wall, 5, 5, 0), -1); // it has points

    // Bend and gap belong to the stretch after a point. The values set here on the last point
    // would otherwise shape the straight stretch about to be added.
    list.GetWall(wall)->points[0] = P(100, 100, 99, 640, 1);

    // Heading 90 along +z; the last point's bend and gap are reset, its above-ground carried.
    ASSERT_EQ(list.AddStraight(wall, 10.5), 0);
    const WallEntry& entry = *list.GetWall(wall);
    ASSERT_EQ(entry.PointCount(), 2);
    EXPECT_EQ(entry.points[0], P(100, 100, 0, 640, 0));
    EXPECT_EQ(entry.points[1], P(100, 110.5, 0, 640, 0));

    // Refusals leave the wall as it was.
    const WallEntry before = entry;
    // Half a unit is too short to add, while the single unit of 1/256 ft further down is the
    // shortest length taken here.
    EXPECT_EQ(list.AddStraight(wall, 1.0 / 512), -1);
    EXPECT_EQ(list.AddStraight(wall, 0), -1);
    EXPECT_EQ(list.AddStraight(wall, std::numeric_limits<double>::quiet_NaN()), -1);
    // From z = 110.5 along +z this would end at 8,210.5 ft, beyond 8,192.
    EXPECT_EQ(list.AddStraight(wall, 8100), -1); // past the far edge
    EXPECT_EQ(*list.GetWall(wall), before);
    EXPECT_EQ(list.AddStraight(wall, 1.0 / 256), 0);
    EXPECT_EQ(list.GetWall(wall)->points[2].z, Ft(110.5) + 1);

    list.GetWall(wall)->points.resize(WallEntry::kMaxPoints, P(100, 100));
    EXPECT_EQ(list.AddStraight(wall, 1), -1);
}

TEST(WallList, AddArcCutsIntoPiecesOfAtMostAHalfCircle)
{
    CWallList list;
    const int wall = list.AddWall("W");
    ASSERT_EQ(list.SetStart(wall, 1000, 1000, 0), 0);
    // The arc's new points must carry this height along, including the one in the middle.
    list.GetWall(wall)->points[0].aboveGround = 512;

    // 270 degrees from +x toward +z around the centre (1000, 1100): two points, 135 degrees each.
    ASSERT_EQ(list.AddArc(wall, 100, 270), 0);
    const WallEntry& entry = *list.GetWall(wall);
    ASSERT_EQ(entry.PointCount(), 3);
    // The circle is centred on (1000, 1100) and starts below its centre. After 135 degrees the
    // point is 100 / sqrt(2) = 70.7 ft to the side of and above the centre, and after 270 it is at
    // (900, 1100).
    const double r = 100 / std::sqrt(2.0);
    // The bend is the depth of each piece's arc: 100 x (1 - cos 67.5°) = 61.73 ft, or 15,803
    // units. It is negative because a turn toward +z bulges away from +z, the opposite of what a
    // positive bend does.
    const int32_t bend =
        -static_cast<int32_t>(std::lround(100 * (1 - std::cos(67.5 * std::numbers::pi / 180)) * 256));
    EXPECT_EQ(entry.points[0], P(1000, 1000, bend, 512, 0));
    EXPECT_EQ(entry.points[1], P(1000 + r, 1100 + r, bend, 512, 0));
    EXPECT_EQ(entry.points[2], P(900, 1100, 0, 512, 0));
    // Normalised because the same direction may come back as -90. The tolerance covers the stored
    // bend, which is rounded to a whole unit.
    EXPECT_NEAR(NormalDegrees(list.EndHeading(wall)), 270.0, 0.01);

    // Its path follows the circle.
    for (const WallPathPoint& p : Path(list, wall)) {
        // Measures each path point from the arc's centre; 0.02 ft is about 5 units, enough for the
        // rounding of points and bends.
        const double radius = std::hypot(p.x / 256.0 - 1000, p.z / 256.0 - 1100);
        EXPECT_NEAR(radius, 100.0, 0.02);
    }

    // 90 degrees left from heading 0: one point, and the stretch to it bends negative.
    CWallList other;
    const int w2 = other.AddWall("W");
    ASSERT_EQ(other.SetStart(w2, 500, 500, 0), 0);
    ASSERT_EQ(other.AddArc(w2, 40, 90), 0);
    // Up to 180 degrees fit in one piece, so a quarter circle adds just its end point.
    ASSERT_EQ(other.GetWall(w2)->PointCount(), 2);
    EXPECT_EQ(other.GetWall(w2)->points[1], P(540, 540));
    EXPECT_LT(other.GetWall(w2)->points[0].bend, 0);
    // Right turns bend the other way.
    ASSERT_EQ(other.AddArc(w2, 40, -90), 0);
    // The second arc starts from the heading the stored bend gives, so it may land a unit off.
    EXPECT_NEAR(other.GetWall(w2)->points[2].x, Ft(580), 1);
    EXPECT_NEAR(other.GetWall(w2)->points[2].z, Ft(580), 1);
    EXPECT_GT(other.GetWall(w2)->points[1].bend, 0);
    EXPECT_NEAR(other.EndHeading(w2), 0.0, 0.01);
}

TEST(WallList, AddArcRefusalsLeaveTheWallUnchanged)
{
    CWallList list;
    const int wall = list.AddWall("W");
    EXPECT_EQ(list.AddArc(wall, 10, 90), -1); // no points
    // At x = 5 ft heading -x, a right half circle runs to (5, 140) but bulges out to x = -15.
    ASSERT_EQ(list.SetStart(wall, 5, 100, 180), 0);
    // A copy, so that each refusal can be compared with the wall as it was.
    const WallEntry before = *list.GetWall(wall);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        double radius;
        double angle;
    };
    // The first case ends inside the world at (5, 140), so a check of the end point alone would
    // accept it. In the last, the number of pieces is far beyond an int and has to be limited
    // before any conversion.
    const Case cases[] = {
        {"bulge leaves the world", 20, -180},
        {"end point leaves the world", 20, 90},
        {"zero radius", 0, 90},
        {"negative radius", -5, 90},
        {"zero angle", 10, 0},
        {"NaN radius", nan, 90},
        {"NaN angle", 10, nan},
        {"infinite angle", 10, std::numeric_limits<double>::infinity()},
        {"too many pieces", 1, 1e300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.AddArc(wall, c.radius, c.angle), -1) << c.what;
        EXPECT_EQ(*list.GetWall(wall), before) << c.what;
        // The heading is checked apart from the entry, because the list caches it outside the
        // wall's own fields.
        EXPECT_DOUBLE_EQ(list.EndHeading(wall), 180.0) << c.what;
    }
    // With a radius of 2 ft the same turn only bulges out to x = 3, so the wall is still usable
    // after the refusals.
    EXPECT_EQ(list.AddArc(wall, 2, -180), 0);
    EXPECT_EQ(list.GetWall(wall)->points[1], P(5, 104));

    // A right turn of 270 degrees near z = 0: the first 135-degree piece stays
    // inside, the second dips below 0; both are taken back.
    CWallList edge;
    const int e = edge.AddWall("E");
    // The circle's centre is at z = 5 - 2.75 = 2.25, so its lowest point is at -0.5 ft. Both
    // pieces end inside, at z of about 0.31 and 2.25; only the second one's bulge leaves the
    // world.
    ASSERT_EQ(edge.SetStart(e, 100, 5, 0), 0);
    const WallEntry start = *edge.GetWall(e);
    EXPECT_EQ(edge.AddArc(e, 2.75, -270), -1);
    EXPECT_EQ(*edge.GetWall(e), start);
    // The first piece alone is accepted, which shows that the refusal above came from the second.
    EXPECT_EQ(edge.AddArc(e, 2.75, -135), 0);
    EXPECT_EQ(edge.GetWall(e)->PointCount(), 2);

    // The pieces must fit the wall's 1,024 points: 270 degrees needs two.
    list.GetWall(wall)->points.resize(WallEntry::kMaxPoints - 1, P(5, 104));
    // One place is free and 270 degrees need two, so nothing is added. The half circle below needs
    // one and fills the wall. The added copies of (5, 104) have stretches of no length, so the
    // heading still comes from the first arc.
    EXPECT_EQ(list.AddArc(wall, 2, 270), -1);
    EXPECT_EQ(list.GetWall(wall)->PointCount(), WallEntry::kMaxPoints - 1);
    EXPECT_EQ(list.AddArc(wall, 2, 180), 0);
}

TEST(WallList, FindNearestPoint)
{
    CWallList list;
    AddWallWith(list, {P(10, 10), P(20, 20)});
    AddWallWith(list, {P(12, 10)});
    // Both (10, 10) and (12, 10) are 1 ft away, and the wall listed first wins.
    EXPECT_EQ(list.FindNearestPoint(11, 10, 5), (WallPointRef{0, 0})); // a tie goes to the first
    EXPECT_EQ(list.FindNearestPoint(12, 10, 5), (WallPointRef{1, 0}));
    EXPECT_EQ(list.FindNearestPoint(20, 25, 5), (WallPointRef{0, 1})); // on the radius
    EXPECT_FALSE(list.FindNearestPoint(20, 25.01, 5).has_value());
    // A negative radius finds nothing even at distance 0. Comparing squares alone would turn -1
    // into 1 and match.
    EXPECT_FALSE(list.FindNearestPoint(10, 10, -1).has_value());
}

// ---------------------------------------------------------------------------
// Paths

TEST(WallPath, StraightStretchesSplitIntoPiecesOfAtMostEightFeet)
{
    // The piece limit of 8 ft has 1/64 ft of tolerance: 8 + 1/64 stays whole, while 8.02 ft is
    // split. At 8,184 ft the 1,023 pieces and the end point make exactly the 1,024 points a path
    // may have.
    struct Case
    {
        double length;
        int pieces;
    };
    const Case cases[] = {{0.5, 1}, {8.0, 1},  {8.0 + 1.0 / 64, 1}, {8.02, 2},
                          {8.1, 2}, {16.0, 2}, {80.0, 10},          {8184.0, 1023}};
    for (const Case& c : cases) {
        CWallList list;
        const int wall = AddWallWith(list, {P(0, 100), P(c.length, 100)});
        const std::vector<WallPathPoint> path = Path(list, wall);
        EXPECT_EQ(path.size(), static_cast<std::size_t>(c.pieces + 1)) << c.length;
        // The checks below index the path by the expected count, so a shorter path would be read
        // past its end.
        if (path.size() != static_cast<std::size_t>(c.pieces + 1))
            continue;
        // Each point is computed from the whole stretch and then rounded, so rounding does not add
        // up along the wall. For 8.02 ft the middle is 2,053 / 2 = 1,026.5, which rounds to 1,027.
        for (int k = 0; k < c.pieces; ++k)
            EXPECT_EQ(path[k].x, std::lround(double(Ft(c.length)) * k / c.pieces))
                << c.length << " piece " << k;
        EXPECT_EQ(path.back().x, Ft(c.length));
    }
}

TEST(WallPath, ClosedWallsGapsCoincidentPointsAndShortWalls)
{
    CWallList list;
    // A closed triangle: three stretches, ending with the piece that reaches the first point.
    const int triangle = AddWallWith(list, {P(100, 100), P(105, 100), P(100, 105)}, true);
    const std::vector<WallPathPoint> closed = Path(list, triangle);
    // The first point is not repeated at the end of a closed path: three short stretches give
    // three points, and the last piece runs back to the first.
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed[0].x, Ft(100));
    EXPECT_EQ(closed[1].x, Ft(105));
    EXPECT_EQ(closed[2].z, Ft(105));

    // Coincident points add nothing; the gap flag belongs to the stretch; the end has none.
    const int gaps =
        AddWallWith(list, {P(0, 0, 0, 0, 1), P(0, 0, 0, 0, 1), P(10, 0, 0, 0, 1), P(20, 0, 0, 0, 1)});
    const std::vector<WallPathPoint> path = Path(list, gaps);
    ASSERT_EQ(path.size(), 5u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(path[k].gap, 1) << k;
    EXPECT_EQ(path[4].gap, 0);
    // The two 10-ft stretches give two pieces each, so path points 2 and 3 come from wall point 2
    // and follow its flag.
    list.GetWall(gaps)->points[2].gapAfter = 0;
    EXPECT_EQ(Path(list, gaps)[2].gap, 0);

    const int single = AddWallWith(list, {P(5, 5)});
    std::vector<WallPathPoint> out(4);
    // A wall without any stretch of length gives 0, as does an unknown wall. The value -1 is kept
    // for paths that do not fit.
    EXPECT_EQ(list.BuildPath(single, {}, out), 0);
    EXPECT_EQ(list.BuildPath(99, {}, out), 0);
    const int same = AddWallWith(list, {P(5, 5), P(5, 5)}, true);
    EXPECT_EQ(list.BuildPath(same, {}, out), 0);
}

TEST(WallPath, HalfCircleBulgesTowardPlusZ)
{
    CWallList list;
    // Chord of 16 ft along +x with a bend of +c/2: radius 8, length 8 pi, four pieces.
    const int wall = AddWallWith(list, {P(100, 100, Ft(8)), P(116, 100)});
    const std::vector<WallPathPoint> path = Path(list, wall);
    ASSERT_EQ(path.size(), 5u);
    // Four pieces of 45 degrees each put the points beside the top 8 x sin 45° = 5.66 ft from the
    // centre in x and in z.
    const double d = 8 * std::sqrt(0.5);
    // Each piece carries the depth of its own 45-degree arc, 8 x (1 - cos 22.5°) = 0.609 ft, or
    // 156 units. The end point has 0, as no piece follows it.
    const int32_t bendPart =
        static_cast<int32_t>(std::lround(8 * (1 - std::cos(std::numbers::pi / 8)) * 256));
    const WallPathPoint expected[] = {
        {Ft(100), Ft(100), 0, bendPart, 0, 0}, {Ft(108 - d), Ft(100 + d), 0, bendPart, 0, 0},
        {Ft(108), Ft(108), 0, bendPart, 0, 0}, {Ft(108 + d), Ft(100 + d), 0, bendPart, 0, 0},
        {Ft(116), Ft(100), 0, 0, 0, 0},
    };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(path[k], expected[k]) << k;

    // The negative bend mirrors it.
    list.GetWall(wall)->points[0].bend = -Ft(8);
    const std::vector<WallPathPoint> mirrored = Path(list, wall);
    ASSERT_EQ(mirrored.size(), 5u);
    // The top of the arc is now 8 ft below the chord instead of above it.
    EXPECT_EQ(mirrored[2].z, Ft(92));
    EXPECT_EQ(mirrored[2].bendPart, -bendPart);
}

TEST(WallPath, EveryPieceIsAtMostEightFeet)
{
    CWallList list;
    const int wall = list.AddWall("W");
    ASSERT_EQ(list.SetStart(wall, 2000, 2000, 30), 0);
    ASSERT_EQ(list.AddStraight(wall, 100), 0);
    ASSERT_EQ(list.AddArc(wall, 50, 200), 0);
    ASSERT_EQ(list.AddArc(wall, 300, -75), 0);
    ASSERT_EQ(list.AddStraight(wall, 7.9), 0);
    ASSERT_EQ(list.AddArc(wall, 3, 360), 0);
    // In a closed wall this point's bend shapes the stretch back to the start, so a curved closing
    // stretch is covered as well.
    list.GetWall(wall)->points.push_back(P(2100, 2050, -Ft(30)));
    list.GetWall(wall)->closed = 1;
    const std::vector<WallPathPoint> path = Path(list, wall);
    // Guards the loop below, which would pass without checking anything if the path came back
    // empty.
    ASSERT_GT(path.size(), 100u);
    // The index wraps to include the piece from the last point to the first. The limit is 8 ft
    // plus the 1/64-ft tolerance, plus two units for rounding both ends.
    for (std::size_t k = 0; k < path.size(); ++k)
        EXPECT_LE(Distance(path[k], path[(k + 1) % path.size()]), 8.0 + 1.0 / 64 + 2.0 / 256) << k;
}

TEST(WallPath, HeightsFollowTheGroundAndInterpolateAboveGround)
{
    CWallList list;
    const int wall = AddWallWith(list, {P(100, 100, 0, 0), P(116, 100, 0, 512)});
    // The ground takes and returns feet while path heights are in units. At x = 108 it gives 1.08
    // ft, or 276.48 units; with 256 above ground that is 532.48, stored as 532.
    const WallGround ground = [](double x, double z) { return x / 100 + z * 0; };
    const std::vector<WallPathPoint> path = Path(list, wall, ground);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0].y, 256);
    EXPECT_EQ(path[0].aboveGround, 0);
    EXPECT_EQ(path[1].y, 532); // 1.08 ft of ground + 1 ft
    EXPECT_EQ(path[1].aboveGround, 256);
    EXPECT_EQ(path[2].y, 809); // 1.16 ft of ground + 2 ft
    EXPECT_EQ(path[2].aboveGround, 512);

    // Without ground, and with a ground that gives no number, y is the above-ground alone.
    EXPECT_EQ(Path(list, wall)[1].y, 256);
    // Rounding NaN to an integer has no defined value, so a ground without a number has to be
    // caught before the conversion.
    const WallGround broken = [](double, double) { return std::numeric_limits<double>::quiet_NaN(); };
    EXPECT_EQ(Path(list, wall, broken)[2].y, 512);
}

TEST(WallPath, CapacityAndTheLimitOf1024Points)
{
    CWallList list;
    const int wall = AddWallWith(list, {P(100, 100), P(180, 100)}); // 11 points
    std::vector<WallPathPoint> out(11);
    EXPECT_EQ(list.BuildPath(wall, {}, out), 11);
    std::vector<WallPathPoint> small(10);
    EXPECT_EQ(list.BuildPath(wall, {}, small), -1);
    // Output is filled before the overflow is known, so the buffer holds the start of the path
    // even when the result is -1. The tenth point is at 100 + 9 x 8 = 172 ft.
    EXPECT_EQ(small[9].x, Ft(172)); // the points that fit are written
    EXPECT_EQ(list.BuildPath(wall, {}, std::span<WallPathPoint>()), -1);

    // 4,096 ft each way makes 512 + 512 pieces, and a closed path has no separate end point, so it
    // just fits.
    const int exact = AddWallWith(list, {P(0, 0), P(4096, 0)}, true); // 512 + 512 pieces
    EXPECT_EQ(Path(list, exact).size(), 1024u);
    const int over = AddWallWith(list, {P(0, 0), P(8192, 0)}); // 1024 pieces and the end
    std::vector<WallPathPoint> large(2000);
    // The limit belongs to the list, not to the buffer: 1,025 points are refused although there is
    // room for 2,000.
    EXPECT_EQ(list.BuildPath(over, {}, large), -1);
    EXPECT_EQ(large[1023].x, Ft(8184));
}

TEST(WallPath, LeavesWorld)
{
    CWallList list;
    const int inside = AddWallWith(list, {P(5, 100), P(5, 140)});
    EXPECT_FALSE(list.LeavesWorld(inside));
    // A positive bend on a stretch along +z bulges toward -x: out of the world.
    const int bulge = AddWallWith(list, {P(5, 100, Ft(20)), P(5, 140)});
    // The 40-ft chord with a 20-ft bend is a half circle reaching x = 5 - 20 = -15, although both
    // of its points are inside.
    EXPECT_TRUE(list.LeavesWorld(bulge));
    const int single = AddWallWith(list, {P(-5, 100)});
    // The check looks at the path, and a single point has none, even when that point lies outside.
    EXPECT_FALSE(list.LeavesWorld(single));
    // Only the first 1,024 points of an overflowing path are looked at.
    const int far = AddWallWith(list, {P(0, 0), P(8192, 0), P(9000, 0)});
    // The first stretch alone yields 1,024 points up to 8,184 ft, so the part beyond 8,192 is
    // never reached. In the next wall the second path point is already below zero.
    EXPECT_FALSE(list.LeavesWorld(far));
    const int early = AddWallWith(list, {P(0, 0), P(-8300, 0)});
    EXPECT_TRUE(list.LeavesWorld(early));
    EXPECT_FALSE(list.LeavesWorld(77));
}

// ---------------------------------------------------------------------------
// Problems

TEST(WallProblems, EachProblemHasItsSentence)
{
    struct Case
    {
        const char* what;
        std::vector<WallPoint> points;
        bool closed;
        int32_t thickness;
        int32_t height;
        std::vector<std::string> sentences;
    };
    // Some cases sit next to a limit. The path that is too long needs 500 + 500 + 25 pieces, with
    // no stretch over 4,096 ft. Among the bends, 707 is exactly the closing stretch's limit, so
    // only two are counted. Points outside are named one by one, numbered from 1, and the general
    // sentence about the path is then left out.
    const Case cases[] = {
        {"valid", {P(10, 10), P(20, 10)}, false, 256, 5120, {}},
        {"one point, no thickness or height",
         {P(10, 10)},
         false,
         0,
         -1,
         {"Wall \"W\" has 1 point(s); a wall needs at least 2.",
          "Wall \"W\" has no thickness; it must be greater than 0.",
          "Wall \"W\" has no height; it must be greater than 0."}},
        {"closed with two",
         {P(10, 10), P(20, 10)},
         true,
         256,
         5120,
         {"Wall \"W\" is closed with 2 points; a closed wall needs at least 3."}},
        {"points outside",
         {{-1, 5, 0, 0, 0}, P(1, 1), {Ft(2), -3, 0, 0, 0}},
         false,
         256,
         5120,
         {"Wall \"W\": point 1 is outside the world (0 to 8192 ft).",
          "Wall \"W\": point 3 is outside the world (0 to 8192 ft)."}},
        {"path outside",
         {P(5, 100, Ft(20)), P(5, 140)},
         false,
         256,
         5120,
         {"Wall \"W\" goes outside the world (0 to 8192 ft)."}},
        {"long stretch",
         {P(0, 100), P(5000.4, 100)},
         false,
         256,
         5120,
         {"Wall \"W\" has a stretch of 5000 ft; the longest allowed is 4096 ft."}},
        {"too many path points",
         {P(0, 100), P(4000, 100), P(8000, 100), P(8000, 300)},
         false,
         256,
         5120,
         {"Wall \"W\" needs more than 1024 points once subdivided (the most one wall can have); shorten it "
          "or "
          "split it."}},
        {"bends too large",
         {{Ft(100), Ft(100), 501, 0, 0},
          {Ft(100) + 1001, Ft(100), -501, 0, 0},
          {Ft(100) + 1001, Ft(100) + 1000, 707, 0, 0}},
         true,
         256,
         5120,
         {"Wall \"W\" has 2 bend(s) larger than half their stretch; they may be clamped."}},
    };
    for (const Case& c : cases) {
        CWallList list;
        const int wall = AddWallWith(list, c.points, c.closed, "W");
        list.GetWall(wall)->thickness = c.thickness;
        list.GetWall(wall)->height = c.height;
        // Sentences are joined by a line break with none after the last.
        std::string expected;
        for (const std::string& s : c.sentences)
            expected += (expected.empty() ? "" : "\r\n") + s;
        // Old text has to be replaced, also when a valid wall leaves nothing to say.
        std::string text = "old";
        EXPECT_EQ(list.CollectProblems(wall, text), static_cast<int>(c.sentences.size())) << c.what;
        EXPECT_EQ(text, expected) << c.what;
    }
}

TEST(WallProblems, SentencesThatDoNotFitAreCountedButLeftOut)
{
    CWallList list;
    const int wall = AddWallWith(list, {P(10, 10)}, false, "W");
    list.GetWall(wall)->thickness = 0;
    list.GetWall(wall)->height = 0;
    const std::string first = "Wall \"W\" has 1 point(s); a wall needs at least 2.";
    const std::string second = "Wall \"W\" has no thickness; it must be greater than 0.";
    std::string text;
    // A sentence goes in only when the room left is its length plus three: with two it is dropped,
    // with three it appears. The result still counts the three problems, so a caller can tell that
    // some are not shown.
    EXPECT_EQ(list.CollectProblems(wall, text, first.size() + 2), 3);
    EXPECT_EQ(text, "");
    EXPECT_EQ(list.CollectProblems(wall, text, first.size() + 3), 3);
    EXPECT_EQ(text, first);
    EXPECT_EQ(list.CollectProblems(wall, text, first.size() + 2 + second.size() + 3), 3);
    EXPECT_EQ(text, first + "\r\n" + second);
    // An unknown wall has no problems, but the text of the previous call is still cleared.
    EXPECT_EQ(list.CollectProblems(8, text), 0);
    EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------------------
// The project record

TEST(WallRecord, BytesFollowTheLayoutAndRoundTrip)
{
    const CWallList list = MakeRecordList();
    const std::vector<uint8_t> bytes = WriteList(list);
    // Eight bytes for version and count, 56 for each wall and 20 for each point: 180 in total.
    ASSERT_EQ(bytes.size(), 8u + 56 + 3 * 20 + 56);
    EXPECT_EQ(U32At(bytes, 0), 1u); // version
    EXPECT_EQ(U32At(bytes, 4), 2u); // count
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 13), "North");
    // The name field runs from byte 8 to 39 and is filled up with zeros.
    for (std::size_t i = 13; i < 40; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // In file order: side, closed, no ground line, thickness, height and number of points.
    const uint32_t header[] = {1, 1, 0, 300, 4000, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(U32At(bytes, 40 + 4 * i), header[i]) << i;
    const int32_t points[] = {1, 2, 3, 4, 0, 5, 6, -7, 8, 1, 9, 10, 0, -11, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(static_cast<int32_t>(U32At(bytes, 64 + 4 * i)), points[i]) << i;
    EXPECT_EQ(bytes[124], 'B');
    EXPECT_EQ(bytes[125], 0);
    // The second wall starts at 124, so its numbers follow the 32 name bytes at 156.
    const uint32_t second[] = {2, 0, 1, 256, 5120, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(U32At(bytes, 156 + 4 * i), second[i]) << i;

    CWallList read;
    ASSERT_TRUE(ReadList(read, bytes));
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(*read.GetWall(0), *list.GetWall(0));
    EXPECT_EQ(*read.GetWall(1), *list.GetWall(1));
    // Writing the list that was read must give the same bytes, which also catches a field that
    // both sides skip in the comparison of entries.
    EXPECT_EQ(WriteList(read), bytes);

    CWallList empty;
    const std::vector<uint8_t> none = WriteList(empty);
    EXPECT_EQ(none, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(WallRecord, ReaderTakesTheEdgesOfItsRanges)
{
    std::vector<uint8_t> bytes = WriteList(MakeRecordList());
    PutU32(bytes, 52, 0x3FFFFFFF);                         // thickness
    // The reader limits values to below 2^30 in size but does not test them against the world; a
    // point outside is left for CollectProblems to report.
    PutU32(bytes, 64, 0x3FFFFFFF);                         // x, outside the world
    PutU32(bytes, 72, static_cast<uint32_t>(-0x3FFFFFFF)); // bend
    for (std::size_t i = 8; i < 40; ++i)
        bytes[i] = 'A'; // no terminator: the 32nd byte becomes one
    CWallList list;
    ASSERT_TRUE(ReadList(list, bytes));
    EXPECT_EQ(list.GetWall(0)->thickness, 0x3FFFFFFF);
    EXPECT_EQ(list.GetWall(0)->points[0].x, 0x3FFFFFFF);
    EXPECT_EQ(list.GetWall(0)->points[0].bend, -0x3FFFFFFF);
    EXPECT_EQ(list.GetWall(0)->name, std::string(31, 'A'));
    const std::vector<uint8_t> again = WriteList(list);
    // Bytes 38 and 39 are the 31st and 32nd of the name field: the last letter kept and the
    // terminator.
    EXPECT_EQ(again[38], 'A');
    EXPECT_EQ(again[39], 0);
}

TEST(WallRecord, CorruptedValuesAreRefusedAndLeaveNoWalls)
{
    struct Case
    {
        const char* what;
        std::size_t offset;
        uint32_t value;
    };
    // Offsets 40 to 60 are the first wall's numbers and 64 to 80 its first point. With a count of
    // 4, the first 20 bytes of the next wall pass as a point, and the reader then runs out of
    // bytes in the second wall. The 32-bit minimum needs its own case because negating it
    // overflows, so a size check based on the absolute value could miss it.
    const Case cases[] = {
        {"version 0", 0, 0},
        {"version 2", 0, 2},
        {"65 walls", 4, 65},
        {"negative count", 4, 0xFFFFFFFF},
        {"side 3", 40, 3},
        {"negative side", 40, 0xFFFFFFFF},
        {"closed 2", 44, 2},
        {"no ground line 2", 48, 2},
        {"thickness 0", 52, 0},
        {"negative thickness", 52, 0xFFFFFFFF},
        {"thickness 2^30", 52, 0x40000000},
        {"height 0", 56, 0},
        {"height 2^30", 56, 0x40000000},
        {"1,025 points", 60, 1025},
        {"negative point count", 60, 0xFFFFFFFF},
        {"more points than bytes", 60, 1024},
        {"points run into the next wall", 60, 4},
        {"x 2^30", 64, 0x40000000},
        {"z -2^30", 68, 0xC0000000},
        {"bend at the 32-bit minimum", 72, 0x80000000},
        {"above ground 2^30", 76, 0x40000000},
        {"gap 2", 80, 2},
        {"negative gap", 80, 0xFFFFFFFF},
        {"second wall's thickness 0", 124 + 44, 0},
        {"second wall's side 7", 124 + 32, 7},
    };
    const std::vector<uint8_t> good = WriteList(MakeRecordList());
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, c.offset, c.value);
        // The list starts with two walls, so a count of 0 afterwards shows that a failed read
        // removes the old contents as well as what was read so far.
        CWallList list = MakeRecordList();
        std::string error;
        EXPECT_FALSE(ReadList(list, bytes, &error)) << c.what;
        EXPECT_EQ(list.GetCount(), 0) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(WallRecord, EveryTruncationFailsCleanly)
{
    const std::vector<uint8_t> good = WriteList(MakeRecordList());
    // Length 124 is the telling one: the first wall is complete there, yet it must not survive
    // when the second is missing.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        CWallList list = MakeRecordList();
        std::string error;
        EXPECT_FALSE(ReadList(list, bytes, &error)) << length;
        EXPECT_EQ(list.GetCount(), 0) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
}

TEST(WallRecord, WhatTheEditorHoldsIsAlwaysWrittenReadably)
{
    CWallList list;
    // Fills the wall with values the reader would refuse, so writing has to bring each into range:
    // coordinates to within 2^30 - 1, flags to 0 or 1, thickness and height to at least 1, and an
    // unknown side to none.
    const int wall = AddWallWith(list,
                                 {{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                   0x40000000, -0x40000005, 3},
                                  {10, 20, 30, 40, -1}},
                                 false, "x");
    WallEntry& entry = *list.GetWall(wall);
    entry.name = std::string(40, 'n');
    entry.thickness = 0;
    entry.height = -5;
    entry.side = 7;
    entry.closed = 5;
    entry.noGroundLine = -1;
    // A copy taken before writing, to show that the limits are applied to the bytes and not to the
    // list.
    const WallEntry held = entry;

    const std::vector<uint8_t> bytes = WriteList(list);
    EXPECT_EQ(*list.GetWall(wall), held); // the list itself is untouched
    CWallList read;
    std::string error;
    ASSERT_TRUE(ReadList(read, bytes, &error)) << error;
    const WallEntry& back = *read.GetWall(0);
    EXPECT_EQ(back.name, std::string(31, 'n'));
    EXPECT_EQ(back.side, kWallSideNone);
    EXPECT_EQ(back.closed, 1);
    EXPECT_EQ(back.noGroundLine, 1);
    EXPECT_EQ(back.thickness, 1);
    EXPECT_EQ(back.height, 1);
    EXPECT_EQ(back.points[0], (WallPoint{0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, -0x3FFFFFFF, 1}));
    EXPECT_EQ(back.points[1], (WallPoint{10, 20, 30, 40, 1}));
    EXPECT_EQ(WriteList(read), bytes);

    // A thickness of 0 in memory is still reported, so the dialog can refuse it.
    std::string text;
    // Asks the original list, not the one read back, where the thickness has become 1.
    EXPECT_GE(list.CollectProblems(wall, text), 1);
    EXPECT_NE(text.find("has no thickness"), std::string::npos);
}

TEST(WallRecord, ExtremeCoordinatesInMemoryAreHandledWithoutOverflow)
{
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    CWallList list;
    // The coordinates differ by nearly 2^32, which no longer fits in 32 bits, so distances have to
    // be worked out in a wider type.
    const int wall = AddWallWith(list, {{lo, lo, hi, lo, 0}, {hi, hi, lo, hi, 1}, {lo, hi, hi, 0, 0}}, true);
    std::vector<WallPathPoint> path(CWallList::kMaxPathPoints);
    // The ground's height is far outside the range of an integer too, so it must be limited before
    // it is stored. The path itself fails for its length.
    EXPECT_EQ(list.BuildPath(
                  wall, [](double, double) { return 1e300; }, path),
              -1);
    EXPECT_TRUE(list.LeavesWorld(wall));
    std::string text;
    EXPECT_GT(list.CollectProblems(wall, text), 0);
    EXPECT_TRUE(std::isfinite(list.EndHeading(wall)));
    EXPECT_FALSE(list.FindNearestPoint(0, 0, 1).has_value());
    // The chord is about 6.07 billion units and half of it 3.04 billion, more than an int32_t can
    // hold, so no stored bend exceeds the limit.
    EXPECT_FALSE(list.ClampBend(wall, 0)); // half of a chord this long is beyond 32 bits
    const int tiny = AddWallWith(list, {{0, 0, lo, 0, 0}, {1, 0, 0, 0, 0}});
    // The opposite end: half of a chord of one unit rounds down to 0, so the bend is removed. The
    // bend is the 32-bit minimum, whose sign cannot be flipped in 32 bits.
    EXPECT_TRUE(list.ClampBend(tiny, 0));
    EXPECT_EQ(list.GetWall(tiny)->points[0].bend, 0);
    // The wall's last point is far outside the world, so neither a straight nor an arc from it can
    // end inside.
    EXPECT_EQ(list.AddStraight(wall, 10), -1);
    EXPECT_EQ(list.AddArc(wall, 10, 90), -1);
}

} // namespace
