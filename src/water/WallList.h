#pragma once

// The track's walls: barriers the patched game reads from the race rules file.
// Each wall is a named polyline of up to 1,024 points whose stretches may bend
// into circular arcs, standing a given height above the ground, with a
// thickness and a side. The list is saved in the project file, turned into
// paths of short pieces for the 3-D view and the race rules export, and edited
// by the wall dialog and the view's wall tool.
//
// Units: positions and lengths are whole 1/256 ft in 32-bit signed integers;
// the world runs from 0 to size * 32 * 256 on x and z (size = 256 or 512
// cells). Headings are degrees, 0 along +x, growing from +x toward +z.

#include "platform/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTerrainGrid;

inline constexpr int32_t kWallUnitsPerFoot = 256;

enum WallSide : int32_t
{
    kWallSideNone = 0,
    kWallSideInside = 1,
    kWallSideOutside = 2,
};

struct WallPoint
{
    int32_t x = 0;
    int32_t z = 0;
    // Signed sagitta of the arc from this point to the next; 0 = straight.
    // Positive bulges to the side a quarter turn from the stretch's direction
    // toward +z (from +x toward +z), negative to the other side.
    int32_t bend = 0;
    int32_t aboveGround = 0; // the base's height above the ground, interpolated along the stretch
    int32_t gapAfter = 0;    // 1: no wall between this point and the next

    bool operator==(const WallPoint&) const = default;
};

struct WallEntry
{
    static constexpr std::size_t kNameCapacity = 32; // 31 characters and a terminating zero
    static constexpr int kMaxPoints = 1024;
    static constexpr int32_t kDefaultThickness = 256; // 1 ft
    static constexpr int32_t kDefaultHeight = 5120;   // 20 ft

    std::string name;
    int32_t side = kWallSideNone;          // WallSide; a value above 2 shows as none
    int32_t closed = 0;                    // 1: the last point joins the first
    int32_t noGroundLine = 0;              // 1: the view draws no line on the ground
    int32_t thickness = kDefaultThickness; // above 0 in a valid wall
    int32_t height = kDefaultHeight;       // above 0 in a valid wall
    std::vector<WallPoint> points;         // at most kMaxPoints

    int PointCount() const { return static_cast<int>(points.size()); }
    bool operator==(const WallEntry&) const = default;
};

// One point of a wall's path: the start of a piece of at most 8 ft, or the
// last point of an open wall.
struct WallPathPoint
{
    int32_t x = 0;
    int32_t z = 0;
    int32_t y = 0;        // ground height plus above-ground
    int32_t bendPart = 0; // the sagitta of this piece of an arc; 0 on straight stretches
    int32_t aboveGround = 0;
    int32_t gap = 0; // the gap flag of the stretch the piece belongs to

    bool operator==(const WallPathPoint&) const = default;
};

// The ground height in feet at (x, z) in feet. An empty function is a flat
// ground at 0.
using WallGround = std::function<double(double xFeet, double zFeet)>;

// The terrain's ground for wall paths; the grid must outlive the function.
WallGround MakeTerrainWallGround(CTerrainGrid& grid);

// True when 0 <= v <= worldSize * 32 * 256 (false for NaN).
bool InWorldRange(double v, int worldSize);
// Half the central angle of the arc of sagitta bend over chord (radians):
// 2 atan(2|bend| / chord); 0 when chord <= 0. Chord and bend in the same unit.
double ArcHalfAngle(double chord, double bend);
// True when any point's x or z lies outside 0..worldFeet * 256.
bool PathLeavesWorld(std::span<const WallPathPoint> path, int worldFeet);

struct WallPointRef
{
    int wall = -1;
    int point = -1;

    bool operator==(const WallPointRef&) const = default;
};

class CWallList
{
public:
    static constexpr int kMaxWalls = 64;
    static constexpr int kMaxPathPoints = 1024;
    static constexpr double kPieceFeet = 8.0;
    static constexpr double kMaxStretchFeet = 4096.0;
    static constexpr uint32_t kRecordVersion = 1;
    // Every value of the project record lies within +-(2^30 - 1).
    static constexpr int32_t kMaxRecordValue = 0x3FFFFFFF;
    static constexpr std::size_t kPointBytes = 20;
    // The dialog's problem box holds this many bytes.
    static constexpr std::size_t kProblemTextSize = 2048;

    // Count 0 and every cached heading 0; the world size stays.
    void Clear();
    void CopyFrom(const CWallList& other);

    // False unless size is 256 or 512; the walls stay.
    bool SetWorldSize(int size);
    int GetWorldSize() const { return worldSize_; }
    int GetWorldFeet() const { return worldSize_ * 32; }

    int GetCount() const { return static_cast<int>(walls_.size()); }
    WallEntry* GetWall(int wall);
    const WallEntry* GetWall(int wall) const;

    // A new wall (name cut to 31 characters, side none, 1 ft thick, 20 ft
    // high, no points, cached heading 0); its index, or -1 when 64 exist.
    int AddWall(std::string_view name = {});
    // The walls after it move down.
    void DeleteWall(int wall);

    // A point at (x, z) after point `after` (-1: at the front) with bend 0,
    // gap 0 and the above-ground of the point before it (of the first point
    // at the front, 0 in an empty wall). Its index, or -1 when the wall is
    // full, after is out of range or x or z lies outside the world.
    int InsertPoint(int wall, int after, int32_t x, int32_t z);
    // Removes the point; a wall of exactly 2 points remembers its end heading first.
    bool DeletePoint(int wall, int point);
    // Limits the bend of the stretch starting at point (to the next point,
    // or the closing stretch of a closed wall) to half its chord, rounded
    // down, keeping its sign. True when it changed.
    bool ClampBend(int wall, int point);
    // The heading at the wall's end in degrees: the end tangent of the last
    // stretch with a length (the closing stretch not counted), else the cached heading.
    double EndHeading(int wall) const;

    // Starts an empty wall at (x, z) in feet with a heading; 0, or -1 when the
    // wall has points or the position lies outside the world.
    int SetStart(int wall, double xFeet, double zFeet, double headingDegrees);
    // Appends a point lengthFeet along the end heading; 0, or -1 (nothing
    // changes) when the length is under 1/256 ft, the wall is empty or full, or
    // the point would leave the world.
    int AddStraight(int wall, double lengthFeet);
    // Appends an arc of the radius turning by angleDegrees (positive from +x
    // toward +z) in pieces of at most 180 degrees; 0, or -1 (nothing changes)
    // when it does not fit the wall or leaves the world.
    int AddArc(int wall, double radiusFeet, double angleDegrees);

    // The point of any wall nearest to (x, z) within the radius (feet); on
    // equal distances the first in wall and point order.
    std::optional<WallPointRef> FindNearestPoint(double xFeet, double zFeet, double radiusFeet) const;

    // The wall's path into out: the number of points, 0 for a wall of fewer
    // than 2 points, -1 when it needs more than out.size() or more than 1,024
    // points (the first ones are still written).
    int BuildPath(int wall, const WallGround& ground, std::span<WallPathPoint> out) const;
    // True when the wall's path (without ground) leaves the world.
    bool LeavesWorld(int wall) const;

    // The wall's problems as sentences joined with CR LF; a sentence is
    // appended only when it fits in size with 3 bytes to spare. Returns how
    // many there are, appended or not; 0 and an empty text for an invalid wall.
    int CollectProblems(int wall, std::string& text, std::size_t size = kProblemTextSize) const;

    // The project file's walls record. Read clears the list first and leaves
    // it empty when the record is refused. Write always writes a record that
    // Read accepts: values out of the record's ranges are written held at the
    // nearest value it accepts (the walls in memory are not changed).
    bool Read(platform::ByteReader& in);
    bool Write(platform::ByteWriter& out) const;

private:
    int worldSize_ = 256;
    std::vector<WallEntry> walls_;
    // Per wall: the heading of a wall too short to have one, from Set Start or
    // remembered when a two-point wall loses a point.
    std::vector<double> cachedHeadings_;
};
