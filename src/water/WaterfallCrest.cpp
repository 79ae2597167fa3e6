/*
 * Rebuilds a crest stored as wrapped sixteenths of a foot as a continuous polyline in feet, then
 * works out which tile sides it crosses on the way out of a lake. The geometry and point normals
 * come first; WalkNotches samples them every 2 ft and compares the tile just ahead with the tile
 * just behind. The resulting items feed the edge list, the tile maps and the lip measurement. The
 * crest edits use the same geometry to reverse a crest or to pull its points onto the lake's rim.
 * Point order carries the direction of flow throughout, because the normals are derived from it.
 */
#include "water/WaterfallCrest.h"

#include "water/WaterfallSampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <tuple>

namespace {

// One tile is 32 ft, or 512 stored units, which is why world masks are built from worldCells *
// 512.
constexpr double kTileFeet = 32.0;
constexpr double kNotchSpacing = 2.0;

double Length(CrestVector v)
{
    return std::hypot(v.x, v.z);
}

// The exact comparison is enough here: it picks out normals that were left at zero because their
// segment has no length.
bool IsZero(CrestVector v)
{
    return v.x == 0.0 && v.z == 0.0;
}

// Gives the base-2 logarithm only for powers of two: 256 gives 8 and 512 gives 9.
int ShiftOf(int cells)
{
    return std::countr_zero(static_cast<unsigned>(cells));
}

// Floors instead of truncating, so a position of -1 ft lands in tile -1 and not in tile 0. The
// result is not wrapped; callers mask it when they need a real tile.
int FloorTile(double feet)
{
    return static_cast<int>(std::floor(feet / kTileFeet));
}

// The tile index of a position in feet, wrapped into the world.
std::size_t TileIndexAt(double x, double z, int cells)
{
    // The final mask folds a tile index equal to the world's width back to 0, which keeps the
    // index inside the map.
    const int tx = static_cast<int>(WrapWorldFeet(x, cells) / kTileFeet) & (cells - 1);
    const int tz = static_cast<int>(WrapWorldFeet(z, cells) / kTileFeet) & (cells - 1);
    return std::size_t(tz) * std::size_t(cells) + std::size_t(tx);
}

// Both accepted sizes are powers of two, which the masks and shifts used for wrapping depend on.
bool ValidWorld(int cells)
{
    return cells == 256 || cells == 512;
}

} // namespace

// Returns a - b by the shorter way round the world, in the range from -half up to but not
// including half. With 256 cells, a = 10 and b = 131070 give (65536 + 10 - 131070) & 131071 =
// 65548, less 65536 = 12. Points exactly half a world apart give -half.
int32_t WrappedCrestDifference(int32_t a, int32_t b, int cells)
{
    const int64_t half = int64_t(cells) * 256;
    const int64_t mask = int64_t(cells) * 512 - 1;
    return static_cast<int32_t>(((half + (int64_t(a) & mask) - (int64_t(b) & mask)) & mask) - half);
}

// Only the first point is wrapped into the world. The others are reached by adding wrapped
// differences, so a crest across the seam stays in one piece but may have coordinates below zero
// or past the world's width. Wrap them before any map or ground lookup. With fewer than two points
// or an unsupported world size, only count is filled in.
CrestGeometry ComputeCrestGeometry(const WaterfallEntry& entry, int worldCells)
{
    CrestGeometry g;
    g.count = std::min<int>(entry.pointCount, CrestGeometry::kMaxPoints);
    if (g.count < 2 || !ValidWorld(worldCells))
        return g;
    const int64_t mask = int64_t(worldCells) * 512 - 1;
    g.points[0] = {double(entry.points[0].x & mask) / 16.0, double(entry.points[0].z & mask) / 16.0};
    for (int i = 0; i + 1 < g.count; ++i) {
        const auto& a = entry.points[std::size_t(i)];
        const auto& b = entry.points[std::size_t(i) + 1];
        WaterfallPoint d{WrappedCrestDifference(b.x, a.x, worldCells),
                         WrappedCrestDifference(b.z, a.z, worldCells)};
        g.differences[std::size_t(i)] = d;
        const double dx = d.x / 16.0;
        const double dz = d.z / 16.0;
        g.points[std::size_t(i) + 1] = {g.points[std::size_t(i)].x + dx, g.points[std::size_t(i)].z + dz};
        const double length = std::hypot(dx, dz);
        g.lengths[std::size_t(i)] = length;
        // The normal is the direction turned a quarter: a segment running toward +x faces -z. A
        // segment between two equal points has no direction and is skipped, so users of normals
        // must test for zero.
        if (length > 0.0)
            g.normals[std::size_t(i)] = {dz / length, -dx / length};
        g.arc[std::size_t(i) + 1] = g.arc[std::size_t(i)] + length;
    }
    g.total = g.arc[std::size_t(g.count) - 1];
    return g;
}

// Gives each point a non-zero normal: the ends take that of their single segment, inner points the
// normalised sum of both neighbours. A zero-length neighbour adds nothing to the sum, so the other
// segment decides.
CrestPointNormals ComputePointNormals(const CrestGeometry& geometry)
{
    CrestPointNormals result{};
    const int n = geometry.count;
    if (n < 2)
        return result;
    for (int i = 0; i < n; ++i) {
        CrestVector normal{};
        if (i == 0) {
            normal = geometry.normals[0];
        } else if (i == n - 1) {
            normal = geometry.normals[std::size_t(n) - 2];
        } else {
            const CrestVector before = geometry.normals[std::size_t(i) - 1];
            const CrestVector after = geometry.normals[std::size_t(i)];
            const CrestVector sum{before.x + after.x, before.z + after.z};
            const double length = Length(sum);
            // On a crest that doubles back the two normals cancel. Dividing by that tiny length
            // would give a meaningless direction, so the later segment's normal is used.
            normal = length >= 1e-9 ? CrestVector{sum.x / length, sum.z / length} : after;
        }
        // Coinciding points leave no direction at all; a fixed unit vector keeps later blending
        // and probing defined.
        result[std::size_t(i)] = IsZero(normal) ? CrestVector{1.0, 0.0} : normal;
    }
    return result;
}

// Finds position and blended normal at arc length s, holding s outside the crest to its ends. At a
// shared point this picks the earlier segment, while CrestSegmentAt picks the later one; the
// position is the same either way, but code that needs a segment's own normal must go through
// CrestSegmentAt.
void EvaluateCrest(const CrestGeometry& geometry, const CrestPointNormals& normals, double s,
                   CrestVector& position, CrestVector& normal)
{
    const int segments = geometry.SegmentCount();
    if (segments == 0) {
        position = {};
        normal = {1.0, 0.0};
        return;
    }
    int i = 0;
    while (i < segments - 1 && geometry.arc[std::size_t(i) + 1] < s)
        ++i;
    const double length = geometry.lengths[std::size_t(i)];
    // A zero-length segment would divide by zero, so its start point stands for the whole of it.
    double t = length < 1e-12 ? 0.0 : (s - geometry.arc[std::size_t(i)]) / length;
    t = std::clamp(t, 0.0, 1.0);
    const CrestVector& a = geometry.points[std::size_t(i)];
    const CrestVector& b = geometry.points[std::size_t(i) + 1];
    position = {a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t};
    const CrestVector& na = normals[std::size_t(i)];
    const CrestVector& nb = normals[std::size_t(i) + 1];
    const CrestVector mixed{na.x * (1.0 - t) + nb.x * t, na.z * (1.0 - t) + nb.z * t};
    const double mixedLength = Length(mixed);
    // A linear mix of unit vectors is shorter than one unit, hence the division. Opposed normals
    // can cancel halfway, and then the segment's first normal is kept.
    normal = mixedLength < 1e-12 ? na : CrestVector{mixed.x / mixedLength, mixed.z / mixedLength};
}

// Counts samples including both ends, or returns 0 when the input is unusable or needs too many. A
// length of 5 with spacing 2 gives ceil(2.5) = 3 steps and 4 samples, at 0, 2, 4 and 5. A zero
// length still gives 2.
int SampleCount(double length, double spacing)
{
    // Written as a negated comparison so that a NaN spacing is refused along with zero and
    // negative ones.
    if (!(spacing > 0.0) || !std::isfinite(length))
        return 0;
    // The small allowance stops rounding noise from adding a sliver: 64 ft at 2 ft stays 32 steps
    // even if the division comes out a hair above 32.
    const double steps = std::max(1.0, std::ceil(length / spacing - 1e-9));
    // Checked while still a double, since a huge step count would not fit the int conversion
    // below.
    if (steps + 1.0 > kMaxCrestSamples)
        return 0;
    return static_cast<int>(steps) + 1;
}

// The last sample is pinned to the crest's end, so the final interval can be shorter than spacing.
double CrestSampleArc(int k, int n, double spacing, double length)
{
    return k >= n - 1 ? length : k * spacing;
}

// At a bend the later segment wins, because s must be clearly below a segment's end to belong to
// it. Values past the end give the last segment, and a crest without segments gives 0.
int CrestSegmentAt(const CrestGeometry& geometry, double s)
{
    const int segments = geometry.SegmentCount();
    for (int i = 0; i < segments; ++i)
        if (s < geometry.arc[std::size_t(i) + 1] - 1e-9)
            return i;
    return std::max(segments - 1, 0);
}

// Moves a sample that sits on a segment's end a little way into that segment, so tile probes don't
// start exactly at a bend, which may lie on a tile corner. Other samples come back unchanged. The
// segment must be the one chosen for the same s.
CrestVector NudgeOffCrestPoint(const CrestGeometry& geometry, int segment, double s, CrestVector position)
{
    if (segment < 0 || segment >= geometry.SegmentCount())
        return position;
    const double length = geometry.lengths[std::size_t(segment)];
    if (length < 1e-12)
        return position;
    // Half a foot normally; a segment of 0.6 ft uses 0.3, its midpoint, so the nudge can't
    // overshoot the other end.
    const double d = length < 1.0 ? length / 2.0 : 0.5;
    const CrestVector& a = geometry.points[std::size_t(segment)];
    const CrestVector& b = geometry.points[std::size_t(segment) + 1];
    const CrestVector u{(b.x - a.x) / length, (b.z - a.z) / length};
    if (std::abs(s - geometry.arc[std::size_t(segment)]) <= 1e-6)
        return {a.x + u.x * d, a.z + u.z * d};
    if (std::abs(s - geometry.arc[std::size_t(segment) + 1]) <= 1e-6)
        return {b.x - u.x * d, b.z - u.z * d};
    return position;
}

// Numbers each grid edge once, whichever way it is crossed: twice the tile for its high-x side,
// plus one for its high-z side. A low side is named through the tile behind, whose high side it
// is. Between tiles 5 and 6 in a row, both directions give 10. Corner crossings and items within
// one tile give -1.
int64_t NotchEdgeId(const NotchItem& item)
{
    switch (item.sideBits) {
    case kNotchSideLowZ:
        return 2 * int64_t(item.behindTile) + 1;
    case kNotchSideHighX:
        return 2 * int64_t(item.frontTile);
    case kNotchSideHighZ:
        return 2 * int64_t(item.frontTile) + 1;
    case kNotchSideLowX:
        return 2 * int64_t(item.behindTile);
    default:
        return -1;
    }
}

// Sides run 0 low z, 1 high x, 2 high z, 3 low x. The side tables in SnapCrestToLip follow the
// same order.
int NotchEdgeSide(const NotchItem& item)
{
    switch (item.sideBits) {
    case kNotchSideLowZ:
        return 0;
    case kNotchSideHighX:
        return 1;
    case kNotchSideHighZ:
        return 2;
    case kNotchSideLowX:
        return 3;
    default:
        return -1;
    }
}

// Fills items with one entry per 2 ft sample, so neighbouring entries often name the same tiles
// and users must remove duplicates themselves. items is emptied first, so a refused crest leaves
// an empty list and returns 0. Springs, with lake 0, have no notches.
int WalkNotches(const WaterfallEntry& entry, std::vector<NotchItem>& items, int worldCells)
{
    items.clear();
    if (entry.lake == 0 || entry.pointCount < 2 || entry.pointCount > WaterfallEntry::kMaxPoints ||
        !ValidWorld(worldCells))
        return 0;
    // Points outside the world are refused here, although the geometry code would wrap or mask
    // them without complaint.
    const int32_t limit = worldCells * 512 - 1;
    for (int i = 0; i < entry.pointCount; ++i) {
        const auto& p = entry.points[std::size_t(i)];
        if (p.x < 0 || p.x > limit || p.z < 0 || p.z > limit)
            return 0;
    }
    const CrestGeometry g = ComputeCrestGeometry(entry, worldCells);
    // A crest whose points all coincide has no usable direction; the negated test also refuses
    // NaN.
    if (!(g.total >= 1e-6))
        return 0;
    const int n = SampleCount(g.total, kNotchSpacing);
    if (n == 0)
        return 0;
    const CrestPointNormals pointNormals = ComputePointNormals(g);
    const int mask = worldCells - 1;
    const int shift = ShiftOf(worldCells);
    const int half = worldCells / 2;
    items.reserve(std::size_t(n));
    for (int k = 0; k < n; ++k) {
        const double s = CrestSampleArc(k, n, kNotchSpacing, g.total);
        CrestVector position;
        CrestVector normal;
        EvaluateCrest(g, pointNormals, s, position, normal);
        const int segment = CrestSegmentAt(g, s);
        // The segment's own normal replaces the blended one, so the probes near a bend stay square
        // to the crest line. The blend remains only for a segment without length.
        if (!IsZero(g.normals[std::size_t(segment)]))
            normal = g.normals[std::size_t(segment)];
        position = NudgeOffCrestPoint(g, segment, s, position);

        // The probes lie 1 ft ahead and 1 ft behind, so their tiles differ by at most one step on
        // each axis. The unwrapped indices are kept for the edge line and column, which stay
        // continuous across the seam; the masked ones name real tiles.
        const int ufx = FloorTile(position.x + normal.x);
        const int ufz = FloorTile(position.z + normal.z);
        const int ubx = FloorTile(position.x - normal.x);
        const int ubz = FloorTile(position.z - normal.z);
        const int wfx = ufx & mask;
        const int wfz = ufz & mask;
        const int wbx = ubx & mask;
        const int wbz = ubz & mask;
        NotchItem item;
        item.frontTile = wfx + (wfz << shift);
        item.behindTile = wbx + (wbz << shift);
        if (item.frontTile != item.behindTile) {
            // Tile steps are wrapped too: front 0 and behind 255 in a 256 world give ((0 - 255 +
            // 128) & 255) - 128 = 1, an ordinary step toward high x.
            const int sx = ((wfx - wbx + half) & mask) - half;
            const int sz = ((wfz - wbz + half) & mask) - half;
            // The bit names the side of the front tile that touches the tile behind. A front tile
            // one step higher in z is therefore entered through its low-z side.
            if (sx == 0 && sz == 1)
                item.sideBits = kNotchSideLowZ;
            else if (sx == -1 && sz == 0)
                item.sideBits = kNotchSideHighX;
            else if (sx == 0 && sz == -1)
                item.sideBits = kNotchSideHighZ;
            else if (sx == 1 && sz == 0)
                item.sideBits = kNotchSideLowX;
            else if (sx == 1 && sz == 1)
                item.cornerBits = kNotchCornerLowXLowZ;
            else if (sx == 1 && sz == -1)
                item.cornerBits = kNotchCornerLowXHighZ;
            else if (sx == -1 && sz == 1)
                item.cornerBits = kNotchCornerHighXLowZ;
            else if (sx == -1 && sz == -1)
                item.cornerBits = kNotchCornerHighXHighZ;
        }
        // Set only when exactly one tile side lies between the probes; the same tile and a
        // diagonal step both give 0.
        item.singleEdge = (std::abs(ufx - ubx) + std::abs(ufz - ubz)) == 1 ? 1 : 0;
        item.alongX = ufx == ubx ? 1 : 0;
        item.edgeLine = item.alongX ? std::max(ufz, ubz) : std::max(ufx, ubx);
        item.edgeColumn = item.alongX ? ufx : ufz;
        item.positionAlong = item.alongX ? position.x : position.z;
        items.push_back(item);
    }
    return static_cast<int>(items.size());
}

// Returns a bit for each crest point that has no lake tile behind it; bit 0 is the first point. An
// inner point passes if either adjoining segment finds the lake. Zero also comes back when the
// world size, map size or point count is unusable, so check those first if the difference matters.
uint32_t CrestPointsOffLake(const WaterfallEntry& entry, int worldCells, std::span<const uint8_t> lakeMap,
                            int lake)
{
    if (!ValidWorld(worldCells) || lakeMap.size() != std::size_t(worldCells) * std::size_t(worldCells))
        return 0;
    const CrestGeometry g = ComputeCrestGeometry(entry, worldCells);
    const int n = g.count;
    if (n < 2)
        return 0;
    uint32_t failing = 0;
    for (int i = 0; i < n; ++i) {
        bool passes = false;
        // Tries the segment before the point and the one after; at the crest's ends the bounds
        // leave only one.
        for (int segment = std::max(i - 1, 0); segment <= std::min(i, n - 2) && !passes; ++segment) {
            const CrestVector point = g.points[std::size_t(i)];
            const CrestVector other = g.points[segment == i ? std::size_t(i) + 1 : std::size_t(i) - 1];
            const double length = g.lengths[std::size_t(segment)];
            CrestVector test = point;
            // Steps up to half a foot along the segment before looking 1 ft behind, so a point on
            // a tile corner is judged by the tile beside its segment.
            if (length >= 1e-12) {
                const double d = length < 1.0 ? length / 2.0 : 0.5;
                test.x += (other.x - point.x) / length * d;
                test.z += (other.z - point.z) / length * d;
            }
            const CrestVector normal = g.normals[std::size_t(segment)];
            test.x -= normal.x;
            test.z -= normal.z;
            passes = lakeMap[TileIndexAt(test.x, test.z, worldCells)] == lake;
        }
        if (!passes)
            failing |= 1u << i;
    }
    return failing;
}

// Takes the lowest and highest ground along the crossed tile sides. When nothing was measured it
// returns false and leaves both outputs as they were, so callers must check the result.
bool MeasureNotchLip(const std::vector<NotchItem>& items, const LakeGround& ground, int worldShift,
                     bool tileMode, int32_t& lowest, int32_t& highest)
{
    const int p = GroundPointsPerCell(ground);
    if (p <= 0)
        return false;
    const int mask = (1 << worldShift) - 1;
    bool measured = false;
    // The first height sets both outputs, so their values on entry don't matter.
    auto take = [&](int x, int z) {
        const int32_t h = GroundPointHeight(ground, x, z);
        if (!measured || h < lowest)
            lowest = h;
        if (!measured || h > highest)
            highest = h;
        measured = true;
    };
    for (const auto& item : items) {
        const int tx = item.frontTile & mask;
        const int tz = item.frontTile >> worldShift;
        switch (item.sideBits) {
        case kNotchSideLowZ:
            // A side has p + 1 ground points, both corners included. The continue goes on to the
            // next item, past the corner handling below.
            for (int j = 0; j <= p; ++j)
                take(tx * p + j, tz * p);
            continue;
        case kNotchSideHighX:
            for (int j = 0; j <= p; ++j)
                take((tx + 1) * p, tz * p + j);
            continue;
        case kNotchSideHighZ:
            for (int j = 0; j <= p; ++j)
                take(tx * p + j, (tz + 1) * p);
            continue;
        case kNotchSideLowX:
            for (int j = 0; j <= p; ++j)
                take(tx * p, tz * p + j);
            continue;
        default:
            break;
        }
        // A diagonal crossing has one common corner point, and it counts only in tile mode.
        if (!tileMode)
            continue;
        switch (item.cornerBits) {
        case kNotchCornerLowXLowZ:
            take(tx * p, tz * p);
            break;
        case kNotchCornerLowXHighZ:
            take(tx * p, (tz + 1) * p);
            break;
        case kNotchCornerHighXLowZ:
            take((tx + 1) * p, tz * p);
            break;
        case kNotchCornerHighXHighZ:
            take((tx + 1) * p, (tz + 1) * p);
            break;
        default:
            break;
        }
    }
    return measured;
}

// ---------------------------------------------------------------------------
// The list's notch hand-over and crest edits

int CWaterfallList::CollectNotchEdges(std::vector<NotchEdgeItem>& items, int capacity,
                                      std::span<const uint8_t> lakeMap) const
{
    // Emptied before the checks, so a refused call can't leave old edges behind.
    items.clear();
    const std::size_t tiles = std::size_t(worldCells_) * std::size_t(worldCells_);
    if (capacity <= 0 || (!lakeMap.empty() && lakeMap.size() != tiles))
        return 0;
    // The bit set is the quick test; equal ids of different lakes are told
    // apart by scanning the ids listed so far.
    std::vector<uint64_t> seen((2 * tiles + 63) / 64, 0);
    // Runs parallel to items: the id at index i belongs to the edge at index i. Both must grow
    // together.
    std::vector<int64_t> listedIds;
    std::vector<NotchItem> walk;
    walk.reserve(kMaxCrestSamples);
    const int count = std::min(count_, kMaxWaterfalls);
    const int mask = worldCells_ - 1;
    for (int w = 0; w < count; ++w) {
        const WaterfallEntry& entry = entries_[std::size_t(w)];
        WalkNotches(entry, walk, worldCells_);
        for (const auto& item : walk) {
            const int64_t id = NotchEdgeId(item);
            if (id < 0)
                continue;
            // With a map given, an edge counts only where the tile behind really holds this fall's
            // lake. An empty map turns the check off.
            if (!lakeMap.empty() && lakeMap[std::size_t(item.behindTile)] != entry.lake)
                continue;
            uint64_t& word = seen[std::size_t(id) / 64];
            const uint64_t bit = uint64_t(1) << (id % 64);
            // A set bit says only that some lake has listed this id. If lakes 1 and 2 both use
            // edge 10, both are kept, while a second sample of lake 1 on it is dropped.
            if ((word & bit) != 0) {
                bool listed = false;
                for (std::size_t i = 0; i < listedIds.size() && !listed; ++i)
                    listed = listedIds[i] == id && items[i].lake == entry.lake;
                if (listed)
                    continue;
            }
            // Tested before the bit is set, so the bits mark only edges that made it into the
            // list.
            if (static_cast<int>(items.size()) >= capacity)
                continue;
            word |= bit;
            NotchEdgeItem edge;
            edge.lake = entry.lake;
            edge.x = static_cast<uint16_t>(item.frontTile & mask);
            edge.z = static_cast<uint16_t>(item.frontTile >> worldShift_);
            edge.edge = static_cast<uint8_t>(NotchEdgeSide(item));
            items.push_back(edge);
            listedIds.push_back(id);
        }
    }
    return static_cast<int>(items.size());
}

// Rebuilds the maps from nothing and returns the number of distinct front tiles. The first fall in
// list order to reach a tile owns it; later falls of the same lake add their edge bits, and those
// of another lake leave it alone. List order therefore affects the result.
int CWaterfallList::BuildNotchTileMaps(std::span<uint8_t> lakeNumbers, std::span<uint8_t> edgeBits,
                                       std::span<uint8_t> waterfallNumbers) const
{
    const std::size_t tiles = std::size_t(worldCells_) * std::size_t(worldCells_);
    if (lakeNumbers.size() < tiles || edgeBits.size() < tiles ||
        (!waterfallNumbers.empty() && waterfallNumbers.size() < tiles))
        return 0;
    std::fill_n(lakeNumbers.begin(), tiles, uint8_t(0));
    std::fill_n(edgeBits.begin(), tiles, uint8_t(0));
    if (!waterfallNumbers.empty())
        std::fill_n(waterfallNumbers.begin(), tiles, uint8_t(0));
    int notchTiles = 0;
    std::vector<NotchItem> walk;
    walk.reserve(kMaxCrestSamples);
    const int count = std::min(count_, kMaxWaterfalls);
    for (int w = 0; w < count; ++w) {
        const WaterfallEntry& entry = entries_[std::size_t(w)];
        WalkNotches(entry, walk, worldCells_);
        for (const auto& item : walk) {
            const std::size_t t = std::size_t(item.frontTile);
            // Zero can mean unclaimed because falls with lake 0 produce no items. Waterfall
            // numbers start at 1 for the same reason. A tile is claimed even when the item has no
            // side or corner bits.
            if (lakeNumbers[t] == 0) {
                lakeNumbers[t] = entry.lake;
                if (!waterfallNumbers.empty())
                    waterfallNumbers[t] = static_cast<uint8_t>(w + 1);
                ++notchTiles;
            }
            if (lakeNumbers[t] == entry.lake)
                edgeBits[t] |= static_cast<uint8_t>(item.sideBits | item.cornerBits);
        }
    }
    return notchTiles;
}

// Swapping the order also turns the flow round, since the normals come from the direction of
// travel.
void CWaterfallList::ReverseCrest(WaterfallEntry& entry)
{
    const int n = std::min<int>(entry.pointCount, WaterfallEntry::kMaxPoints);
    std::reverse(entry.points.begin(), entry.points.begin() + n);
}

// Decides between the stored order and its reverse. A spring goes by the ground, a lake's fall by
// the map; when the evidence is missing or balanced, the stored order stays.
void CWaterfallList::OrientCrest(int index, const CLakeSet& lakes, const WaterfallSampler* sampler)
{
    WaterfallEntry* entry = GetEntry(index);
    if (entry == nullptr || entry->pointCount < 2 || entry->pointCount > WaterfallEntry::kMaxPoints)
        return;
    const CrestGeometry g = ComputeCrestGeometry(*entry, worldCells_);
    const CrestPointNormals normals = ComputePointNormals(g);

    if (entry->lake == 0) {
        // A spring runs downhill.
        if (sampler == nullptr || !sampler->HasGround())
            return;
        // Adds up the drop from 4 ft behind to 4 ft ahead of each point. Heights of 10 behind and
        // 12 ahead at two points sum to -4, so the crest faces uphill and is reversed. The margin
        // of 0.01 keeps level ground from flipping it.
        double sum = 0.0;
        for (int i = 0; i < g.count; ++i) {
            const CrestVector p = g.points[std::size_t(i)];
            const CrestVector n = normals[std::size_t(i)];
            const double back = sampler->Ground(WrapWorldFeet(p.x - 4.0 * n.x, worldCells_),
                                                WrapWorldFeet(p.z - 4.0 * n.z, worldCells_));
            const double ahead = sampler->Ground(WrapWorldFeet(p.x + 4.0 * n.x, worldCells_),
                                                 WrapWorldFeet(p.z + 4.0 * n.z, worldCells_));
            sum += back - ahead;
        }
        if (sum < -0.01)
            ReverseCrest(*entry);
        return;
    }

    // A fall leaves its lake: the order with fewer points off the lake wins.
    const int lake = entry->lake;
    const std::span<const uint8_t> map = UsableLakeMap(lakes, worldCells_);
    if (!WaterfallLakeExists(lakes, lake) || map.empty())
        return;
    // The reverse is tried on a copy, so the entry changes only once the decision is made.
    WaterfallEntry reversed = *entry;
    ReverseCrest(reversed);
    const int offNow = std::popcount(CrestPointsOffLake(*entry, worldCells_, map, lake));
    const int offReversed = std::popcount(CrestPointsOffLake(reversed, worldCells_, map, lake));
    if (offReversed < offNow) {
        *entry = reversed;
        return;
    }
    if (offNow < offReversed)
        return;
    // A tie: the lake should lie behind the crest, not ahead of it.
    int vote = 0;
    // Looks at 24 distances, 2 to 48 ft, on both sides of each point. Lake behind adds a vote and
    // lake ahead removes one; an even vote keeps the order.
    for (int i = 0; i < g.count; ++i) {
        const CrestVector p = g.points[std::size_t(i)];
        const CrestVector n = normals[std::size_t(i)];
        for (int k = 2; k <= 48; k += 2) {
            if (map[TileIndexAt(p.x - k * n.x, p.z - k * n.z, worldCells_)] == lake)
                ++vote;
            if (map[TileIndexAt(p.x + k * n.x, p.z + k * n.z, worldCells_)] == lake)
                --vote;
        }
    }
    if (vote < 0)
        *entry = reversed;
}

namespace {

// A tile side running from its low end a to its high end b, 32 ft long. Coordinates are unwrapped
// feet near the crest, so plain distances to crest points are valid.
struct LipEdge
{
    CrestVector a;
    CrestVector b;
    CrestVector normal; // outward, away from the lake
};

// edge points into the vector that was searched, so that vector must not change while the choice
// is in use. It is null when no edge lay within the radius.
struct LipChoice
{
    const LipEdge* edge = nullptr;
    int rank = 0;
    double distance = 0.0;
    double alignment = 0.0;
};

// The nearest point of the edge, kept at least 1 ft inside its ends.
CrestVector NearestOnEdge(const LipEdge& edge, CrestVector p, double& along)
{
    const double dx = edge.b.x - edge.a.x;
    const double dz = edge.b.z - edge.a.z;
    const double length = std::hypot(dx, dz);
    // Returned before clamping, so the caller can tell whether the point really lies beside the
    // edge. For along = 35 on a 32 ft edge the point itself is taken at 31. Edges must be at least
    // 2 ft long for the clamp's bounds to be in order.
    along = ((p.x - edge.a.x) * dx + (p.z - edge.a.z) * dz) / length;
    const double t = std::clamp(along, 1.0, length - 1.0);
    return {edge.a.x + dx / length * t, edge.a.z + dz / length * t};
}

// Picks by rank first, then distance, then alignment. An edge 10 ft away that faces the flow and
// lies beside the point beats one 3 ft away that the point has overshot.
LipChoice ChooseLipEdge(const std::vector<LipEdge>& edges, CrestVector point, CrestVector flow, double radius)
{
    LipChoice best;
    for (const auto& edge : edges) {
        double along = 0.0;
        const CrestVector q = NearestOnEdge(edge, point, along);
        const double distance = std::hypot(point.x - q.x, point.z - q.z);
        // Distance is measured to the clamped point, so a crest point exactly on an edge's end
        // counts as 1 ft away.
        if (distance > radius)
            continue;
        const double alignment = flow.x * edge.normal.x + flow.z * edge.normal.z;
        // For unit vectors, 0.5 means the flow is within 60 degrees of the outward normal. Rank 3
        // still allows a badly facing edge when nothing better is in reach.
        const int rank = alignment > 0.5 ? (along >= 0.0 && along <= kTileFeet ? 1 : 2) : 3;
        const bool better =
            best.edge == nullptr || rank < best.rank ||
            (rank == best.rank && distance < best.distance - 1e-9) ||
            (rank == best.rank && std::abs(distance - best.distance) <= 1e-9 && alignment > best.alignment);
        if (better)
            best = LipChoice{&edge, rank, distance, alignment};
    }
    return best;
}

bool SameSpot(CrestVector a, CrestVector b)
{
    return std::abs(a.x - b.x) <= 1e-6 && std::abs(a.z - b.z) <= 1e-6;
}

} // namespace

// Collects the lake's rim edges near the crest, then moves each point to its best edge within
// radius feet. Returns how many stored points changed; unusable input returns 0 and changes
// nothing. Without ground data, the rim comes from the lake map alone.
int CWaterfallList::SnapCrestToLip(int index, const CLakeSet& lakes, double radius, const LakeGround* ground)
{
    WaterfallEntry* entry = GetEntry(index);
    if (entry == nullptr || entry->lake == 0 || !WaterfallLakeExists(lakes, entry->lake))
        return 0;
    const std::span<const uint8_t> map = UsableLakeMap(lakes, worldCells_);
    const int n = entry->pointCount;
    if (map.empty() || n < 2 || n > WaterfallEntry::kMaxPoints || !(radius >= 0.0) || !std::isfinite(radius))
        return 0;
    const int lake = entry->lake;
    const int cells = worldCells_;
    const int mask = cells - 1;
    // The masks wrap negative tiles as well: -1 & 255 is 255.
    auto wrappedIndex = [&](int tx, int tz) {
        return std::size_t(tz & mask) * std::size_t(cells) + std::size_t(tx & mask);
    };

    // The lip of a tile's side is below the lake when one of its ground points is.
    const int p = ground != nullptr ? GroundPointsPerCell(*ground) : 0;
    // Lake numbers start at 1 and lake indices at 0. The water level is converted to the ground's
    // units so the two can be compared directly.
    const int32_t water = p > 0 ? WaterToGroundUnits(*ground, lakes.GetLake(lake - 1)->waterHeight) : 0;
    auto lipBelow = [&](int tx, int tz, int side) {
        if (p <= 0)
            return false;
        for (int j = 0; j <= p; ++j) {
            int x = 0;
            int z = 0;
            switch (side) {
            case 0:
                x = tx * p + j;
                z = tz * p;
                break;
            case 1:
                x = (tx + 1) * p;
                z = tz * p + j;
                break;
            case 2:
                x = tx * p + j;
                z = (tz + 1) * p;
                break;
            default:
                x = tx * p;
                z = tz * p + j;
                break;
            }
            // One point below is enough, and a point exactly at water level does not count.
            if (GroundPointHeight(*ground, x, z) < water)
                return true;
        }
        return false;
    };
    static constexpr int kSideDx[4] = {0, 1, 0, -1};
    static constexpr int kSideDz[4] = {-1, 0, 1, 0};

    // In tile mode a notch tile inside the lake's outline, whose lip toward
    // the lake lies below the water, counts as part of the lake.
    std::set<std::size_t> lakeLike;
    if (p > 0 && lakes.GetNotchMode() == LakeNotchMode::NotchTiles) {
        std::vector<NotchItem> walk;
        WalkNotches(*entry, walk, cells);
        for (const auto& item : walk) {
            // Front and behind being equal means the sample runs through the inside of a tile and
            // not along its edge; only such tiles are candidates.
            if (item.frontTile != item.behindTile)
                continue;
            const int tx = item.frontTile & mask;
            const int tz = item.frontTile >> worldShift_;
            for (int side = 0; side < 4; ++side) {
                if (map[wrappedIndex(tx + kSideDx[side], tz + kSideDz[side])] == lake &&
                    lipBelow(tx, tz, side)) {
                    lakeLike.insert(std::size_t(item.frontTile));
                    break;
                }
            }
        }
    }
    auto holdsLake = [&](int tx, int tz) {
        const std::size_t t = wrappedIndex(tx, tz);
        return map[t] == lake || lakeLike.count(t) != 0;
    };

    const CrestGeometry g = ComputeCrestGeometry(*entry, cells);
    const CrestPointNormals pointNormals = ComputePointNormals(g);
    // Beyond half the world the window would only meet the same tiles again.
    const int reach = std::min(static_cast<int>(std::ceil(radius / kTileFeet)) + 1, cells / 2);
    std::vector<LipEdge> edges;
    std::set<std::tuple<int, int, int>> listed;
    for (int j = 0; j < n; ++j) {
        const int px = FloorTile(g.points[std::size_t(j)].x);
        const int pz = FloorTile(g.points[std::size_t(j)].z);
        // Tile numbers stay unwrapped in these loops so the edges come out in the same continuous
        // coordinates as the crest; only the lookups wrap.
        for (int tz = pz - reach; tz <= pz + reach; ++tz) {
            for (int tx = px - reach; tx <= px + reach; ++tx) {
                if (!holdsLake(tx, tz))
                    continue;
                for (int side = 0; side < 4; ++side) {
                    const int nx = tx + kSideDx[side];
                    const int nz = tz + kSideDz[side];
                    const std::size_t neighbour = wrappedIndex(nx, nz);
                    // A side is part of the rim only if the tile beyond holds no lake, this one or
                    // another, does not count as lake, and the lip is not under water.
                    if (map[neighbour] != 0 || lakeLike.count(neighbour) != 0 ||
                        lipBelow(tx & mask, tz & mask, side))
                        continue;
                    // The windows of neighbouring points overlap, so without this an edge would be
                    // listed several times.
                    if (!listed.insert({tx, tz, side}).second)
                        continue;
                    const double x0 = tx * kTileFeet;
                    const double z0 = tz * kTileFeet;
                    const double x1 = x0 + kTileFeet;
                    const double z1 = z0 + kTileFeet;
                    switch (side) {
                    case 0:
                        edges.push_back({{x0, z0}, {x1, z0}, {0.0, -1.0}});
                        break;
                    case 1:
                        edges.push_back({{x1, z0}, {x1, z1}, {1.0, 0.0}});
                        break;
                    case 2:
                        edges.push_back({{x0, z1}, {x1, z1}, {0.0, 1.0}});
                        break;
                    default:
                        edges.push_back({{x0, z0}, {x0, z1}, {-1.0, 0.0}});
                        break;
                    }
                }
            }
        }
    }

    // A zero-length segment has no flow of its own, so the point's normal stands in.
    auto flowOf = [&](int segment, int point) {
        const CrestVector normal = g.normals[std::size_t(segment)];
        return IsZero(normal) ? pointNormals[std::size_t(point)] : normal;
    };
    // New points go into a copy, leaving the stored ones intact for the comparison that counts
    // changes.
    std::array<WaterfallPoint, WaterfallEntry::kMaxPoints> moved = entry->points;
    int movedCount = 0;
    for (int j = 0; j < n; ++j) {
        const CrestVector point = g.points[std::size_t(j)];
        // The last point has no segment after it and uses the one before, hence the minimum.
        const LipChoice choice = ChooseLipEdge(edges, point, flowOf(std::min(j, n - 2), j), radius);
        if (choice.edge == nullptr)
            continue;
        double along = 0.0;
        CrestVector target = NearestOnEdge(*choice.edge, point, along);
        const bool inner = j > 0 && j < n - 1;
        if (inner) {
            const CrestVector before = g.normals[std::size_t(j) - 1];
            const CrestVector after = g.normals[std::size_t(j)];
            // A dot product under 0.8 means a bend of more than about 37 degrees.
            if (before.x * after.x + before.z * after.z < 0.8) {
                // A sharp bend sits on the corner where its two lip edges meet.
                const LipChoice first = ChooseLipEdge(edges, point, flowOf(j - 1, j), radius);
                const LipChoice second = ChooseLipEdge(edges, point, flowOf(j, j), radius);
                // Each segment picks its own edge. For normals (0, -1) and (1, 0) these can be the
                // low-z and high-x sides of one tile, which meet at its high-x, low-z corner. If
                // both pick the same edge, or no common corner is within the radius, the
                // nearest-point target stands.
                if (first.edge != nullptr && second.edge != nullptr && first.edge != second.edge) {
                    const CrestVector ends1[2] = {first.edge->a, first.edge->b};
                    const CrestVector ends2[2] = {second.edge->a, second.edge->b};
                    bool cornered = false;
                    for (const auto& e1 : ends1) {
                        for (const auto& e2 : ends2) {
                            if (!cornered && SameSpot(e1, e2) &&
                                std::hypot(e1.x - point.x, e1.z - point.z) <= radius) {
                                target = e1;
                                cornered = true;
                            }
                        }
                    }
                }
            }
        }
        const int32_t limitMask = cells * 512 - 1;
        WaterfallPoint stored;
        // Rounds to the nearest sixteenth: 10.03 ft is 160.48 units and is stored as 160. Rounding
        // can reach the world's full width, which the mask turns back into 0.
        stored.x = static_cast<int32_t>(std::floor(WrapWorldFeet(target.x, cells) * 16.0 + 0.5)) & limitMask;
        stored.z = static_cast<int32_t>(std::floor(WrapWorldFeet(target.z, cells) * 16.0 + 0.5)) & limitMask;
        // Compares stored units, so a point already on its target is not counted as moved.
        if (!(stored == entry->points[std::size_t(j)]))
            ++movedCount;
        moved[std::size_t(j)] = stored;
    }
    entry->points = moved;
    return movedCount;
}
