#pragma once

// A waterfall's crest as geometry: its points in feet as one continuous
// polyline (a crest across the world's edge stays in one piece), the side the
// water leaves each segment to, and the walk along the crest in 2-ft steps
// that finds the tiles and tile edges the water crosses (the notch items the
// lakes and the checks use).

#include "water/WaterfallList.h"

#include <array>
#include <cstdint>
#include <vector>

struct CrestVector
{
    double x = 0.0;
    double z = 0.0;
};

struct CrestGeometry
{
    static constexpr int kMaxPoints = WaterfallEntry::kMaxPoints;
    static constexpr int kMaxSegments = kMaxPoints - 1;

    int count = 0;                                // min(point count, 8); nothing else is filled below 2
    std::array<CrestVector, kMaxPoints> points{}; // feet, continuous
    std::array<WaterfallPoint, kMaxSegments> differences{}; // wrapped, 1/16 ft
    std::array<double, kMaxSegments> lengths{};             // feet
    std::array<CrestVector, kMaxSegments> normals{};        // (dz, -dx) / length; zero when length is 0
    std::array<double, kMaxPoints> arc{};                   // arc position of each point
    double total = 0.0;

    int SegmentCount() const { return count >= 2 ? count - 1 : 0; }
};

using CrestPointNormals = std::array<CrestVector, CrestGeometry::kMaxPoints>;

// The wrapped difference a - b of two coordinates in 1/16 ft, in
// -(cells x 256) .. cells x 256 - 1.
int32_t WrappedCrestDifference(int32_t a, int32_t b, int cells);

CrestGeometry ComputeCrestGeometry(const WaterfallEntry& entry, int worldCells);
// Per point: the normalised sum of the normals of its segments.
CrestPointNormals ComputePointNormals(const CrestGeometry& geometry);
// Position and normal at arc s.
void EvaluateCrest(const CrestGeometry& geometry, const CrestPointNormals& normals, double s,
                   CrestVector& position, CrestVector& normal);
// Samples at the given spacing, both ends included; 0 when more than 1,100.
int SampleCount(double length, double spacing);
inline constexpr int kMaxCrestSamples = 1100;
// Arc of sample k of n along a crest of the given length.
double CrestSampleArc(int k, int n, double spacing, double length);
// The segment that holds arc s: an arc within 1e-9 of a segment's end lies in
// the next one; the last segment at most.
int CrestSegmentAt(const CrestGeometry& geometry, double s);
// A sample on a crest point moved into its segment (0.5 ft, or half a segment
// shorter than 1 ft), so that it belongs to one side of the bend.
CrestVector NudgeOffCrestPoint(const CrestGeometry& geometry, int segment, double s, CrestVector position);

// Side bits of a notch item: the side of the notch (front) tile that it
// shares with the lake-side (behind) tile, as the lakes read them.
enum NotchSideBits : uint8_t
{
    kNotchSideLowZ = 1,
    kNotchSideHighX = 2,
    kNotchSideHighZ = 4,
    kNotchSideLowX = 8,
    kNotchSideMask = 15,
    kNotchCornerLowXLowZ = 16,
    kNotchCornerHighXLowZ = 32,
    kNotchCornerHighXHighZ = 64,
    kNotchCornerLowXHighZ = 128,
};

struct NotchItem
{
    int32_t frontTile = 0;  // tile 1 ft along the flow: the notch tile
    int32_t behindTile = 0; // tile 1 ft against the flow: the lake side
    uint8_t cornerBits = 0;
    uint8_t sideBits = 0;
    uint8_t singleEdge = 0;
    uint8_t alongX = 0;
    int32_t edgeLine = 0;       // unwrapped tile coordinate across the edge (the larger)
    int32_t edgeColumn = 0;     // unwrapped tile coordinate along the edge
    double positionAlong = 0.0; // feet along the edge
};

// The edge id (2t for tile t's high-x side, 2t + 1 for its high-z side) of an
// item with a side bit, else -1.
int64_t NotchEdgeId(const NotchItem& item);
// The side of the notch tile an item crosses: 0 low z, 1 high x, 2 high z,
// 3 low x; -1 without a side bit.
int NotchEdgeSide(const NotchItem& item);

// The notch items of a fall on a lake (nothing for a spring, a crest out of
// the world or one shorter than 1e-6 ft). items is replaced; at most 1,100.
int WalkNotches(const WaterfallEntry& entry, std::vector<NotchItem>& items, int worldCells);

// Bit i set when crest point i + 1 is off lake: for none of its segments does
// the point, moved a little into the segment and 1 ft against its flow, lie
// on a tile that holds the lake. lakeMap holds cells x cells bytes.
uint32_t CrestPointsOffLake(const WaterfallEntry& entry, int worldCells, std::span<const uint8_t> lakeMap,
                            int lake);

// The lowest and highest ground (ground units) along the lip the notch items
// cross: the points of each item's shared edge, and in tile mode the shared
// corner of an item that meets its lake tile only there. False when nothing
// was measured.
bool MeasureNotchLip(const std::vector<NotchItem>& items, const LakeGround& ground, int worldShift,
                     bool tileMode, int32_t& lowest, int32_t& highest);
