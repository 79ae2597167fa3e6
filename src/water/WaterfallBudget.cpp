/*
 * Counts the vertices and triangles that a waterfall's streams turn into, and picks for a fall a
 * level of detail and a cap on points per stream so that the fitted falls together stay within the
 * track's limits. Estimate gives a quick count from the stream lengths and airborne marks, while
 * MeshBuilder goes through merging, stitching, ribbons and foam for the exact one.
 * FitWaterfallLevel searches with the quick count and then lowers the cap until the exact count
 * fits. FitWaterfallsToBudget hands the remaining budget from fall to fall, so the order of the
 * solutions decides which is served first.
 */
#include "water/WaterfallBudget.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The engine's hash of a joined point pair: bits 40 and up of the pair times
// the 64-bit golden ratio.
constexpr uint64_t kGoldenRatio64 = 0x9E3779B97F4A7C15ull;

// Every stream's points lie inside the level's arrays (a level made
// elsewhere is checked before its points are read).
bool IsWellFormed(const WaterfallLevel& level)
{
    const std::size_t n = std::size_t(std::max(level.streamCount, 0));
    if (level.pointCounts.size() < n || level.starts.size() < n || level.ends.size() < n ||
        level.airborne.size() < level.positions.size())
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The sum is taken in 64 bits, since start plus count may pass INT32_MAX in a level made
        // elsewhere.
        if (level.starts[i] < 0 || level.pointCounts[i] < 0 ||
            int64_t(level.starts[i]) + level.pointCounts[i] > int64_t(level.positions.size()))
            return false;
    }
    return true;
}

// Once this is true the per-stream arrays are known to be long enough to index with every stream
// number.
bool HasStreams(const WaterfallLevel& level)
{
    return level.streamCount > 0 && IsWellFormed(level);
}

// The number of leading points kept under the cap: a stream of 50 points gives 20 at cap 20 and 50
// at cap 80. A negative count gives 0.
int64_t CappedLength(const WaterfallLevel& level, int stream, uint32_t cap)
{
    const int32_t count = std::max<int32_t>(level.pointCounts[std::size_t(stream)], 0);
    return std::min<int64_t>(count, cap);
}

// Never falls as the cap grows, which the binary search in FitWaterfallLevel relies on.
int64_t CappedPoints(const WaterfallLevel& level, uint32_t cap)
{
    int64_t total = 0;
    for (int i = 0; i < level.streamCount; ++i)
        total += CappedLength(level, i, cap);
    return total;
}

int32_t LongestStream(const WaterfallLevel& level)
{
    int32_t longest = 0;
    for (int i = 0; i < level.streamCount; ++i)
        longest = std::max(longest, level.pointCounts[std::size_t(i)]);
    return longest;
}

// Counts the mesh as if no streams merged and no triangle was refused, so it reads no positions.
// The result can differ from MeshBuilder's in both directions: merging shortens streams there, and
// points outside the sheet cost two ribbon vertices instead of one. A malformed level gives an
// empty count.
MeshCount Estimate(const WaterfallLevel& level, uint32_t cap)
{
    MeshCount c;
    if (!IsWellFormed(level))
        return c;
    const int n = level.streamCount;
    for (int i = 0; i < n; ++i)
        c.sheetVertices += CappedLength(level, i, cap);
    for (int i = 0; i + 1 < n; ++i) {
        const int64_t lo = std::min(CappedLength(level, i, cap), CappedLength(level, i + 1, cap));
        const int64_t hi = std::max(CappedLength(level, i, cap), CappedLength(level, i + 1, cap));
        // Stitching two streams takes one triangle per step down either side, so lengths 5 and 3
        // give 4 + 2 = 6 triangles. An empty stream has nothing to stitch to.
        if (lo >= 1)
            c.sheetTriangles += lo + hi - 2;
    }

    // The back layer doubles every triangle that hangs in the air.
    if (n > 2) {
        // One mark per point, so a point shared by several airborne triangles adds one back
        // vertex.
        std::vector<uint8_t> marked(level.positions.size(), 0);
        auto index = [&](int stream, int64_t k) {
            return std::size_t(level.starts[std::size_t(stream)]) + std::size_t(k);
        };
        auto triangle = [&](std::size_t a, std::size_t b, std::size_t d) {
            if (!level.airborne[a] && !level.airborne[b] && !level.airborne[d])
                return;
            ++c.backTriangles;
            for (std::size_t v : {a, b, d}) {
                if (!marked[v]) {
                    marked[v] = 1;
                    ++c.backVertices;
                }
            }
        };
        for (int i = 0; i + 1 < n; ++i) {
            const int j = i + 1;
            const int64_t mi = CappedLength(level, i, cap);
            const int64_t mj = CappedLength(level, j, cap);
            const int64_t lo = std::min(mi, mj);
            if (lo < 1)
                continue;
            // Two triangles for each row step both streams have, in the order Stitch follows while
            // its turns simply alternate: the neighbour's step first, then this stream's.
            for (int64_t k = 0; k + 1 < lo; ++k) {
                triangle(index(i, k), index(j, k), index(j, k + 1));
                triangle(index(i, k), index(j, k + 1), index(i, k + 1));
            }
            const int shorter = mi <= mj ? i : j;
            const int longer = shorter == i ? j : i;
            const int64_t hi = std::max(mi, mj);
            // The rest of the longer stream fans out from the last point of the shorter. With
            // lengths 3 and 5, t takes the values 2 and 3 and adds two triangles to the four
            // above.
            for (int64_t t = lo - 1; t + 1 < hi; ++t)
                triangle(index(shorter, lo - 1), index(longer, t), index(longer, t + 1));
        }
    }

    // Foam strips along neighbouring streams that reach the water whole.
    int64_t run = 0;
    auto closeRun = [&]() {
        // Three vertices per stream and four triangles per neighbouring pair: a run of 3 streams
        // takes 9 vertices and 8 triangles. A single stream has no neighbour to span to and gets
        // no foam.
        if (run >= 2) {
            c.foamVertices += 3 * run;
            c.foamTriangles += 4 * run - 4;
        }
        run = 0;
    };
    for (int i = 0; i < n; ++i) {
        // A stream cut by the cap no longer gets to its landing, so it breaks the run even though
        // its full path ends in the water.
        const bool whole = level.ends[std::size_t(i)] == kStreamInWater &&
                           int64_t(level.pointCounts[std::size_t(i)]) <= int64_t(cap);
        if (whole)
            ++run;
        else
            closeRun();
    }
    // Counts a run that lasts up to the final stream.
    closeRun();
    return c;
}

struct P2
{
    double x = 0.0;
    double z = 0.0;
};

// Returns the squared distance, so that SegmentDistance takes a single root at the end.
double PointSegmentDistance2(P2 p, P2 a, P2 b)
{
    const double dx = b.x - a.x;
    const double dz = b.z - a.z;
    const double length2 = dx * dx + dz * dz;
    // A segment of zero length has no direction; t = 0 then measures to its point a.
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + dx * t - p.x;
    const double ez = a.z + dz * t - p.z;
    return ex * ex + ez * ez;
}

// Twice the signed area of the triangle o, a, b; the sign tells on which side of the line from o
// to a the point b lies.
double Cross(P2 o, P2 a, P2 b)
{
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

// Horizontal distance between two segments (0 when they cross).
double SegmentDistance(P2 a0, P2 a1, P2 b0, P2 b1)
{
    const double d1 = Cross(a0, a1, b0);
    const double d2 = Cross(a0, a1, b1);
    const double d3 = Cross(b0, b1, a0);
    const double d4 = Cross(b0, b1, a1);
    // The strict signs accept a proper crossing alone. Segments that merely touch or lie on one
    // line have a zero here and go on to the end-point distances, which come out 0 where they
    // touch.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return 0.0;
    const double best =
        std::min(std::min(PointSegmentDistance2(a0, b0, b1), PointSegmentDistance2(a1, b0, b1)),
                 std::min(PointSegmentDistance2(b0, a0, a1), PointSegmentDistance2(b1, a0, a1)));
    return std::sqrt(best);
}

// Builds the mesh the engine builds for one level and counts it: streams
// that run together merge, the sheet is stitched between the remaining
// neighbours, lone threads of water become ribbons, foam lies where whole
// streams reach the water, and triangles in the air get a back face.
class MeshBuilder
{
public:
    MeshBuilder(const WaterfallLevel& level, double spacing, uint32_t cap, const WaterfallSampler& sampler)
        : level_(level), spacing_(spacing), cap_(cap), sampler_(sampler), n_(level.streamCount)
    {
    }

    // The order matters: Merge fixes the stream lengths, Stitch marks the points the sheet uses,
    // and Ribbons takes what is left over. Foam needs the final lengths too. The spans merged and
    // widths may be empty or shorter than the stream count; streams past their end are not
    // reported.
    void Run(MeshCount& count, std::span<uint8_t> merged, std::span<const int32_t> landings,
             std::span<float> widths)
    {
        count_ = MeshCount{};
        length_.assign(std::size_t(n_), 0);
        for (int i = 0; i < n_; ++i)
            length_[std::size_t(i)] = static_cast<int32_t>(CappedLength(level_, i, cap_));
        merged_.assign(std::size_t(n_), 0);
        // Each point starts with the water of its own stream; Merge adds that of the streams
        // joining above it.
        weight_.assign(level_.positions.size(), 1);
        used_.assign(level_.positions.size(), 0);
        backMarks_.assign(level_.positions.size(), 0);

        Merge();
        std::vector<int> survivors;
        for (int i = 0; i < n_; ++i)
            if (!merged_[std::size_t(i)])
                survivors.push_back(i);
        // Neighbours are taken among the survivors, so the sheet closes over a merged stream. The
        // points a merged stream keeps are not stitched and turn into ribbons.
        for (std::size_t s = 0; s + 1 < survivors.size(); ++s)
            Stitch(survivors[s], survivors[s + 1]);
        Ribbons();
        Foam(survivors);

        for (int i = 0; i < n_ && std::size_t(i) < merged.size(); ++i)
            merged[std::size_t(i)] = merged_[std::size_t(i)];
        for (int i = 0; i < n_ && std::size_t(i) < widths.size(); ++i) {
            const int32_t length = length_[std::size_t(i)];
            float width = 0.0f;
            if (length > 0) {
                // The width is taken at the landing row when one is given inside the kept length,
                // otherwise at the last kept point; row 0 counts as not given. It stays 0 when
                // that point belongs to the sheet, which has no ribbon there.
                int32_t k = length - 1;
                const int32_t landing = std::size_t(i) < landings.size() ? landings[std::size_t(i)] : -1;
                if (landing > 0 && landing < length)
                    k = landing;
                const std::size_t p = Index(i, k);
                if (!used_[p])
                    width = static_cast<float>(RibbonWidth(p));
            }
            widths[std::size_t(i)] = width;
        }
        count = count_;
    }

private:
    std::size_t Index(int stream, int64_t k) const
    {
        return std::size_t(level_.starts[std::size_t(stream)]) + std::size_t(k);
    }
    const WaterfallVector3d& At(int stream, int64_t k) const { return level_.positions[Index(stream, k)]; }
    P2 Flat(int stream, int64_t k) const
    {
        const WaterfallVector3d& p = At(stream, k);
        return {p.x, p.z};
    }
    // 35 percent of weight times spacing, raised to 2 if smaller but never above the whole
    // product. At spacing 2, weight 1 gives 2 and weight 3 gives max(2, 2.1) = 2.1.
    double RibbonWidth(std::size_t point) const
    {
        const double w = weight_[point];
        return std::min(w * spacing_, std::max(2.0, 0.35 * w * spacing_));
    }
    // A stream that reaches the water with its whole path.
    bool WholeInWater(int stream) const
    {
        // The merged flag is tested on its own because a stream that merges at its last segment
        // keeps its full length. The length test finds streams shortened by the cap.
        return level_.ends[std::size_t(stream)] == kStreamInWater && !merged_[std::size_t(stream)] &&
               length_[std::size_t(stream)] == level_.pointCounts[std::size_t(stream)];
    }

    // Whether segment k of stream a comes within a quarter spacing of a
    // segment of stream b within 64 rows.
    bool SegmentNear(int a, int32_t k, int b) const
    {
        if (k + 1 >= length_[std::size_t(a)])
            return false;
        const double limit = spacing_ / 4.0;
        const P2 a0 = Flat(a, k);
        const P2 a1 = Flat(a, k + 1);
        // The segment's bounds grown by the limit. A segment of b wholly outside them is farther
        // away than the limit, so the cheap tests below never drop a hit.
        const double minX = std::min(a0.x, a1.x) - limit;
        const double maxX = std::max(a0.x, a1.x) + limit;
        const double minZ = std::min(a0.z, a1.z) - limit;
        const double maxZ = std::max(a0.z, a1.z) + limit;
        // Two stretches that cross at rows more than 64 apart do not count as near. The last
        // segment is number length - 2; for a stream b too short to have one in this window the
        // loop does not run.
        const int32_t from = std::max(0, k - 64);
        const int32_t to = std::min(length_[std::size_t(b)] - 2, k + 64);
        for (int32_t j = from; j <= to; ++j) {
            if (j % kBlock == 0 || j == from) {
                // Skip a whole block of segments that lies out of reach.
                const Box& box = boxes_[std::size_t(blockStart_[std::size_t(b)] + j / kBlock)];
                if (box.maxX < minX || box.minX > maxX || box.maxZ < minZ || box.minZ > maxZ) {
                    // Sets j to the last segment of the block, and the loop's increment moves on
                    // to the next block: from j = 37 to 47 and then 48.
                    j = (j / kBlock + 1) * kBlock - 1;
                    continue;
                }
            }
            const P2 b0 = Flat(b, j);
            const P2 b1 = Flat(b, j + 1);
            if (std::max(b0.x, b1.x) < minX || std::min(b0.x, b1.x) > maxX || std::max(b0.z, b1.z) < minZ ||
                std::min(b0.z, b1.z) > maxZ)
                continue;
            if (SegmentDistance(a0, a1, b0, b1) < limit)
                return true;
        }
        return false;
    }

    // Streams between i and the result have merged, so the result is i's current neighbour.
    // Passing -1 gives the first surviving stream, and -1 comes back when none is left.
    int NextAlive(int i) const
    {
        for (int j = i + 1; j < n_; ++j)
            if (!merged_[std::size_t(j)])
                return j;
        return -1;
    }

    // The bounds of each stream's segments in blocks of kBlock, so that the
    // merge test passes over far-off stretches quickly.
    void BuildBlocks()
    {
        // Built once, with the lengths before merging. Merge shortens streams later, but a box
        // that covers too much cannot hide a near segment, and the box numbers stay valid.
        blockStart_.assign(std::size_t(n_), 0);
        boxes_.clear();
        for (int i = 0; i < n_; ++i) {
            blockStart_[std::size_t(i)] = static_cast<int64_t>(boxes_.size());
            const int32_t segments = length_[std::size_t(i)] - 1;
            for (int32_t first = 0; first < segments; first += kBlock) {
                Box box{At(i, first).x, At(i, first).x, At(i, first).z, At(i, first).z};
                // Inclusive, because segment last - 1 ends at point last; neighbouring blocks
                // share that point.
                const int32_t last = std::min(first + kBlock, segments);
                for (int32_t k = first + 1; k <= last; ++k) {
                    const WaterfallVector3d& p = At(i, k);
                    box.minX = std::min(box.minX, p.x);
                    box.maxX = std::max(box.maxX, p.x);
                    box.minZ = std::min(box.minZ, p.z);
                    box.maxZ = std::max(box.maxZ, p.z);
                }
                boxes_.push_back(box);
            }
        }
    }

    void Merge()
    {
        BuildBlocks();
        int32_t longest = 0;
        for (int32_t length : length_)
            longest = std::max(longest, length);
        std::vector<int64_t> carried(std::size_t(n_), 1);
        // Goes row by row from the crest, so a merge higher up is settled before lower rows are
        // looked at and takes its loser out of them.
        for (int32_t k = 0; k + 1 < longest; ++k) {
            int i = NextAlive(-1);
            while (i >= 0) {
                const int j = NextAlive(i);
                if (j < 0)
                    break;
                const bool active = length_[std::size_t(i)] > k + 1 || length_[std::size_t(j)] > k + 1;
                // Asked in both directions, because the near segment may lie in another row of the
                // other stream.
                if (!active || !(SegmentNear(i, k, j) || SegmentNear(j, k, i))) {
                    i = j;
                    continue;
                }
                // The stream farther from the crest's middle joins the other.
                const int di = std::abs(2 * i - n_ + 1);
                // Twice the distance from the middle, which stays a whole number for an even
                // count. With 5 streams, stream 0 has 4 and stream 1 has 2, so 0 joins 1. On a
                // tie, as for streams 1 and 2 of 4, the later one joins the earlier.
                const int dj = std::abs(2 * j - n_ + 1);
                const int loser = di > dj ? i : j;
                const int winner = loser == i ? j : i;
                // The loser keeps its points up to row k + 1, the end of its segment at this row.
                length_[std::size_t(loser)] = std::min(length_[std::size_t(loser)], k + 2);
                merged_[std::size_t(loser)] = 1;
                ++count_.merges;
                // The loser hands on all it has collected, so chains add up: two single streams
                // joining a third give it a weight of 3. The winner's points gain it from the next
                // row down; those above the join keep their earlier weight.
                const int64_t weight = carried[std::size_t(loser)];
                carried[std::size_t(winner)] += weight;
                for (int32_t r = k + 1; r < length_[std::size_t(winner)]; ++r)
                    weight_[Index(winner, r)] += weight;
                // When i wins it stays, to be tested in the same row against its new neighbour.
                if (loser == i)
                    i = j;
            }
        }
    }

    // True when the ground between two points rises more than 8 ft above the higher.
    bool GroundBetweenRises(const WaterfallVector3d& p, const WaterfallVector3d& q) const
    {
        if (!sampler_.HasGround())
            return false;
        const double distance = std::hypot(q.x - p.x, q.z - p.z);
        // About one sample per foot with the ends left out, so points at most 1 ft apart get none.
        // The limit on steps bounds the work for distant points.
        const int steps = static_cast<int>(std::min(std::ceil(distance), 100000.0));
        const double top = std::max(p.y, q.y) + 8.0;
        for (int s = 1; s < steps; ++s) {
            const double t = double(s) / steps;
            if (sampler_.Ground(p.x + (q.x - p.x) * t, p.z + (q.z - p.z) * t) > top)
                return true;
        }
        return false;
    }

    // The one place where points are marked as used by the sheet. Marking all three corners keeps
    // Ribbons from drawing them a second time.
    void Triangle(std::size_t a, std::size_t b, std::size_t d)
    {
        ++count_.sheetTriangles;
        used_[a] = used_[b] = used_[d] = 1;
        BackFace({a, b, d}, {level_.airborne[a], level_.airborne[b], level_.airborne[d]});
    }

    // ids below the point count are sheet vertices; 2 per point above it
    // are ribbon vertices.
    void BackFace(std::array<std::size_t, 3> ids, std::array<uint8_t, 3> airborne)
    {
        // As in Estimate, a fall of one or two streams gets no back layer, and one airborne corner
        // is enough for a back triangle.
        if (n_ <= 2 || !(airborne[0] || airborne[1] || airborne[2]))
            return;
        ++count_.backTriangles;
        for (std::size_t id : ids) {
            // Each point has three mark bits: 1 for its sheet vertex, 2 and 4 for its two ribbon
            // vertices. With 100 points, id 207 is 107 past the sheet ids, so it belongs to point
            // 53 and, 107 being odd, to bit 4.
            const std::size_t point = id < used_.size() ? id : (id - used_.size()) / 2;
            const uint8_t bit = id < used_.size() ? 1 : ((id - used_.size()) % 2 == 0 ? 2 : 4);
            if ((backMarks_[point] & bit) == 0) {
                backMarks_[point] |= bit;
                ++count_.backVertices;
            }
        }
    }

    // Walks down both streams like a zip. Each round moves one side down a row and either draws
    // the triangle between the two current points and the new one or counts a tear, so lengths la
    // and lb take la + lb - 2 rounds.
    void Stitch(int a, int b)
    {
        const int32_t la = length_[std::size_t(a)];
        const int32_t lb = length_[std::size_t(b)];
        if (la < 1 || lb < 1)
            return;
        const bool toWater = WholeInWater(a) || WholeInWater(b);
        int32_t ia = 0;
        int32_t ib = 0;
        bool turnB = true; // the neighbour first
        while (ia + 1 < la || ib + 1 < lb) {
            const bool canA = ia + 1 < la;
            const bool canB = ib + 1 < lb;
            // With one side at its end, the other has to move.
            bool advanceB = !canA;
            if (canA && canB) {
                advanceB = turnB;
                // The side whose turn it is waits while it is already well ahead.
                const WaterfallVector3d& a0 = At(a, ia);
                const WaterfallVector3d& a1 = At(a, ia + 1);
                const WaterfallVector3d& b0 = At(b, ib);
                const WaterfallVector3d& b1 = At(b, ib + 1);
                const double sax = a1.x - a0.x, say = a1.y - a0.y, saz = a1.z - a0.z;
                const double sbx = b1.x - b0.x, sby = b1.y - b0.y, sbz = b1.z - b0.z;
                const double dx = sax + sbx, dy = say + sby, dz = saz + sbz;
                const double dl = std::sqrt(dx * dx + dy * dy + dz * dz);
                // Two steps that cancel out leave no common direction to measure along, and dl
                // would be a zero divisor; the plain turn then stands.
                if (dl > 1e-12) {
                    // Measures how far each side's next point lies along the common direction from
                    // the midpoint of the current pair. If the side whose turn it is would lead by
                    // more than the longest of the two steps and the spacing, the other side moves
                    // instead. This limits the slant of the cross edges where step lengths differ.
                    const double mx = (a0.x + b0.x) / 2, my = (a0.y + b0.y) / 2, mz = (a0.z + b0.z) / 2;
                    const double aheadA = ((a1.x - mx) * dx + (a1.y - my) * dy + (a1.z - mz) * dz) / dl;
                    const double aheadB = ((b1.x - mx) * dx + (b1.y - my) * dy + (b1.z - mz) * dz) / dl;
                    const double d = std::max({std::sqrt(sax * sax + say * say + saz * saz),
                                               std::sqrt(sbx * sbx + sby * sby + sbz * sbz), spacing_});
                    if (advanceB && aheadB - aheadA > d)
                        advanceB = false;
                    else if (!advanceB && aheadA - aheadB > d)
                        advanceB = true;
                }
            }
            const int32_t na = advanceB ? ia : ia + 1;
            const int32_t nb = advanceB ? ib + 1 : ib;
            // The neighbour ended there: it has no next point and the other
            // side has gone on past its last row (a fan out of its end).
            const bool otherEnded = advanceB ? (!canA && nb > la - 1) : (!canB && na > lb - 1);
            const WaterfallVector3d& p = At(a, na);
            const WaterfallVector3d& q = At(b, nb);
            const double gap =
                std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
            bool refused = false;
            // A new cross edge longer than three spacings (over 6 at spacing 2) is refused when it
            // fans out of an ended stream and neither stream reaches the water whole, or when
            // ground stands between its ends. Shorter edges are kept without a ground test.
            if (gap > 3.0 * spacing_)
                refused = (otherEnded && !toWater) || GroundBetweenRises(p, q);
            if (refused)
                ++count_.tears;
            else
                Triangle(Index(a, ia), Index(b, ib), advanceB ? Index(b, nb) : Index(a, na));
            // The walk advances after a tear too, so a refused triangle leaves a hole and the
            // sheet may close again below it.
            ia = na;
            ib = nb;
            // The side that did not move is next, also after the lead test has overruled the turn.
            turnB = !advanceB;
        }
    }

    // Adds the unordered pair to an open hash table and tells whether it was new. Zero marks an
    // empty slot, and the table's length has to be a power of two for the mask to work. Both
    // numbers must fit in 32 bits, or the key would mix them.
    bool InsertPair(std::vector<uint64_t>& table, uint64_t p, uint64_t q)
    {
        if (p > q)
            std::swap(p, q);
        const uint64_t key = (p << 32) | q; // never 0: q > p
        const std::size_t mask = table.size() - 1;
        // The shift leaves 24 bits, enough to reach every slot of the largest table Ribbons makes.
        std::size_t slot = std::size_t((key * kGoldenRatio64) >> 40) & mask;
        for (std::size_t probe = 0; probe < table.size(); ++probe) {
            if (table[slot] == key)
                return false;
            if (table[slot] == 0) {
                table[slot] = key;
                return true;
            }
            slot = (slot + 1) & mask;
        }
        count_.consistent = false; // full: the join cannot be told from a repeat
        return false;
    }

    void Ribbons()
    {
        const std::size_t points = used_.size();
        int64_t ribbonPoints = 0;
        int64_t capped = 0;
        for (int i = 0; i < n_; ++i) {
            capped += length_[std::size_t(i)];
            for (int32_t k = 0; k < length_[std::size_t(i)]; ++k) {
                // Points that no sheet triangle took up become ribbon points with two vertices
                // each. They come from lone streams, from the upper part of merged streams and
                // from places beside tears.
                if (used_[Index(i, k)])
                    ++count_.sheetVertices;
                else
                    ++ribbonPoints;
            }
        }
        count_.ribbonVertices = 2 * ribbonPoints;
        if (count_.sheetVertices + ribbonPoints != capped)
            count_.consistent = false;
        if (ribbonPoints == 0)
            return;

        // Checks the stream and row bounds itself, so the loops below may ask for stream -1,
        // stream n_ or row -1.
        auto ribbon = [&](int stream, int64_t k) {
            return stream >= 0 && stream < n_ && k >= 0 && k < length_[std::size_t(stream)] &&
                   !used_[Index(stream, k)];
        };
        // Joins two ribbon points with two triangles between their vertex pairs. The front
        // vertices were counted above, two per point, so a join adds front triangles alone.
        auto quad = [&](std::size_t p, std::size_t q) {
            count_.ribbonTriangles += 2;
            const std::size_t p0 = points + 2 * p, p1 = p0 + 1, q0 = points + 2 * q, q1 = q0 + 1;
            const uint8_t ap = level_.airborne[p];
            const uint8_t aq = level_.airborne[q];
            BackFace({p0, p1, q1}, {ap, ap, aq});
            BackFace({p0, q1, q0}, {ap, aq, aq});
        };
        // Along each thread.
        for (int i = 0; i < n_; ++i)
            for (int32_t k = 0; k + 1 < length_[std::size_t(i)]; ++k)
                if (ribbon(i, k) && ribbon(i, k + 1))
                    quad(Index(i, k), Index(i, k + 1));
        // Between threads of neighbouring streams that run side by side.
        std::size_t tableSize = 1024;
        // A point has at most 6 candidates and a pair can be met from both sides, so at most 3 new
        // pairs arise per point. Sixteen slots per point keep the table under a fifth full, until
        // the limit of 2^24 slots stops the growth.
        while (tableSize < std::size_t(ribbonPoints) * 16 && tableSize < (std::size_t(1) << 24))
            tableSize *= 2;
        std::vector<uint64_t> joined(tableSize, 0);
        for (int i = 0; i < n_; ++i) {
            for (int32_t k = 0; k < length_[std::size_t(i)]; ++k) {
                if (!ribbon(i, k))
                    continue;
                const std::size_t p = Index(i, k);
                // Measured from p. The pair is tried again from q with that point's own width, so
                // it is joined when either point reaches the other.
                const double reach = 2.0 * RibbonWidth(p);
                for (int other : {i - 1, i + 1}) {
                    for (int32_t r = k - 1; r <= k + 1; ++r) {
                        if (!ribbon(other, r))
                            continue;
                        const std::size_t q = Index(other, r);
                        const WaterfallVector3d& a = level_.positions[p];
                        const WaterfallVector3d& b = level_.positions[q];
                        if (std::hypot(b.x - a.x, b.z - a.z) > reach)
                            continue;
                        // A pair already joined from its other end gives false here, so it gets
                        // one quad.
                        if (InsertPair(joined, p, q))
                            quad(p, q);
                    }
                }
            }
        }
    }

    // Counts as Estimate does, but over the surviving streams, and a run also breaks where two
    // neighbouring landing points lie more than three spacings apart.
    void Foam(const std::vector<int>& survivors)
    {
        int64_t run = 0;
        int previous = -1;
        auto closeRun = [&]() {
            if (run >= 2) {
                count_.foamVertices += 3 * run;
                count_.foamTriangles += 4 * run - 4;
            }
            run = 0;
        };
        for (int s : survivors) {
            if (!WholeInWater(s)) {
                closeRun();
                previous = -1;
                continue;
            }
            if (previous >= 0) {
                const WaterfallVector3d& p = At(previous, length_[std::size_t(previous)] - 1);
                const WaterfallVector3d& q = At(s, length_[std::size_t(s)] - 1);
                const double gap = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) +
                                             (q.z - p.z) * (q.z - p.z));
                // The stream after a wide gap opens a new run. Five streams with a gap after the
                // second make runs of 2 and 3, which take 6 + 9 = 15 vertices and 4 + 8 = 12
                // triangles.
                if (gap > 3.0 * spacing_)
                    closeRun();
            }
            ++run;
            previous = s;
        }
        closeRun();
    }

    struct Box
    {
        double minX = 0.0;
        double maxX = 0.0;
        double minZ = 0.0;
        double maxZ = 0.0;
    };
    // BuildBlocks and SegmentNear must share this size, since the box of segment j is found as j /
    // kBlock.
    static constexpr int32_t kBlock = 16;

    // Held by reference, as is the sampler, so both must outlive the builder.
    const WaterfallLevel& level_;
    double spacing_;
    uint32_t cap_;
    const WaterfallSampler& sampler_;
    int n_;
    MeshCount count_;
    // Points in use per stream: cut by the cap at first, then shortened by merges. Stitch, Ribbons
    // and Foam walk these lengths and not the level's point counts.
    std::vector<int32_t> length_;
    std::vector<uint8_t> merged_;
    // Per point of the level, how many streams' water passes through it; it sets the ribbon width.
    std::vector<int64_t> weight_;
    std::vector<uint8_t> used_;
    std::vector<uint8_t> backMarks_;
    // Per stream, the index of its first box in boxes_.
    std::vector<int64_t> blockStart_;
    std::vector<Box> boxes_;
};

// The mesh totals are 64-bit while fitting and 32-bit in the solution, so larger ones are stored
// as INT32_MAX.
void StoreCounts(WaterfallSolution& solution, const MeshCount& count)
{
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); };
    solution.vertexCount = clamp32(count.Vertices());
    solution.backLayerVertices = clamp32(count.backVertices);
    solution.triangleCount = clamp32(count.Triangles());
    solution.ribbonVertices = clamp32(count.ribbonVertices);
    solution.merges = count.merges;
    solution.tears = count.tears;
}

bool HasAnyStreams(const WaterfallSolution& solution)
{
    for (const WaterfallLevel& level : solution.levels)
        if (HasStreams(level))
            return true;
    return false;
}

} // namespace

int64_t EstimateWaterfallMesh(const WaterfallLevel& level, uint32_t cap, int64_t* triangles)
{
    const MeshCount c = Estimate(level, cap);
    if (triangles != nullptr)
        *triangles = c.Triangles();
    return c.Vertices();
}

bool CountWaterfallMesh(const WaterfallLevel& level, double spacing, uint32_t cap,
                        const WaterfallSampler& sampler, MeshCount& count, std::span<uint8_t> merged,
                        std::span<const int32_t> landingIndices, std::span<float> widths)
{
    // Reset first, so the caller gets an empty count for a malformed level; running out of memory
    // empties it again below.
    count = MeshCount{};
    if (!IsWellFormed(level))
        return false;
    try {
        MeshBuilder builder(level, spacing, cap, sampler);
        builder.Run(count, merged, landingIndices, widths);
        return true;
    } catch (const std::bad_alloc&) {
        count = MeshCount{};
        return false;
    }
}

// Takes the first level, from index 0 up, whose uncut streams fit by the estimate. If none does,
// it cuts the streams of the highest level that has any. The chosen level is then counted exactly
// and its cap lowered until that count fits too. After false, which also covers a fall without
// streams, fit.count may still hold the last count tried.
bool FitWaterfallLevel(const WaterfallSolution& solution, int64_t vertices, int64_t indices,
                       WaterfallFit& fit)
{
    fit = WaterfallFit{};
    auto fits = [&](const MeshCount& c) { return c.Vertices() <= vertices && c.Indices() <= indices; };

    int chosen = -1;
    uint32_t cap = kNoPointCap;
    for (int l = 0; l < kWaterfallLevelCount && chosen < 0; ++l) {
        const WaterfallLevel& level = solution.levels[std::size_t(l)];
        if (!HasStreams(level) || level.TotalPoints() > kWaterfallLevelPointLimit)
            continue;
        if (fits(Estimate(level, kNoPointCap)))
            chosen = l;
    }
    if (chosen < 0) {
        // The coarsest level, its streams cut short.
        for (int l = kWaterfallLevelCount - 1; l >= 0 && chosen < 0; --l)
            if (HasStreams(solution.levels[std::size_t(l)]))
                chosen = l;
        if (chosen < 0)
            return false;
        const WaterfallLevel& level = solution.levels[std::size_t(chosen)];
        const int32_t longest = LongestStream(level);
        // The smallest cap tried is 2, as a single row makes no sheet triangles. If two rows
        // already pass the point limit, no larger cap can help.
        if (longest < 2 || CappedPoints(level, 2) > kWaterfallLevelPointLimit)
            return false;
        uint32_t lo = 2;
        uint32_t hi = uint32_t(longest);
        while (lo < hi) {
            // Rounds up, because lo = mid has to make progress: with lo = 2 and hi = 3, rounding
            // down would give mid = 2 forever.
            const uint32_t mid = lo + (hi - lo + 1) / 2;
            if (CappedPoints(level, mid) <= kWaterfallLevelPointLimit)
                lo = mid;
            else
                hi = mid - 1;
        }
        // Stored before the test, so a refused fall still reports what two rows would need.
        fit.count = Estimate(level, 2);
        if (!fits(fit.count))
            return false;
        // The second search runs below the largest cap the point limit allows and finds the
        // largest one whose estimate fits.
        hi = lo;
        lo = 2;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo + 1) / 2;
            if (fits(Estimate(level, mid)))
                lo = mid;
            else
                hi = mid - 1;
        }
        cap = lo;
        fit.cutShort = true;
    }

    const WaterfallLevel& level = solution.levels[std::size_t(chosen)];
    fit.level = chosen;
    fit.spacing = kWaterfallLevelSpacing[std::size_t(chosen)];
    fit.cap = cap;
    if (level.positions.empty()) {
        fit.count = Estimate(level, cap);
        return true;
    }
    const int32_t longest = LongestStream(level);
    // The estimate may be too low, for example for a lone stream: its points count once there but
    // become two ribbon vertices each. So the exact count has the last word.
    for (;;) {
        MeshCount c;
        if (!CountWaterfallMesh(level, fit.spacing, cap, solution.sampler, c))
            return false;
        fit.count = c;
        fit.cap = cap;
        const int64_t drawn = c.sheetVertices + c.ribbonVertices;
        if (drawn <= kWaterfallVertexLimit && fits(c))
            return true;
        // The rows really in use; scaling from a cap above the longest stream would cut nothing.
        const int64_t h = cap == kNoPointCap ? longest : std::min<int64_t>(cap, longest);
        // With two rows left there is no smaller cap to try.
        if (h < 3)
            return false;
        const int64_t counted =
            std::max<int64_t>(drawn > kWaterfallVertexLimit ? kWaterfallVertexLimit + 1 : c.Vertices(), 1);
        const int64_t triangles = std::max<int64_t>(c.Triangles(), 1);
        // Scales the rows by the share of the mesh the budget allows: 100 rows with 4,000
        // triangles against room for 3,000 go to 75. The h - 1 makes the cap fall every round, so
        // the loop ends. A spent budget gives 0, which the next line lifts to 2.
        int64_t next = std::min({h - 1, h * std::max<int64_t>(vertices, 0) / counted,
                                 h * (std::max<int64_t>(indices, 0) / 3) / triangles});
        cap = static_cast<uint32_t>(std::max<int64_t>(next, 2));
        fit.cutShort = true;
    }
}

int64_t FitWaterfallsToBudget(std::span<WaterfallSolution> solutions)
{
    constexpr uint32_t kBudgetFlags =
        kWaterfallWarnCoarser | kWaterfallWarnCutShort | kWaterfallWarnOverBudget;
    // Totals of the falls fitted so far; later falls get what is left.
    int64_t usedVertices = 0;
    int64_t usedIndices = 0;
    for (WaterfallSolution& solution : solutions) {
        // A fall with errors takes nothing from the budget and shows none of the budget or landing
        // warnings.
        if (solution.hasErrors) {
            solution.flags &= ~(kBudgetFlags | kWaterfallWarnDryLanding);
            continue;
        }
        // Clears the results of an earlier run, so the same solutions can be fitted again.
        solution.flags &= ~kBudgetFlags;
        StoreCounts(solution, MeshCount{});
        solution.spacing = 2.0f;
        solution.pointCap = 0;
        if (!HasAnyStreams(solution))
            continue;

        WaterfallFit fit;
        // One fall may not pass its own limit, even when the track has more left.
        const int64_t vertices = std::min(kWaterfallVertexLimit, kTrackWaterfallVertexLimit - usedVertices);
        const int64_t indices = kTrackWaterfallIndexLimit - usedIndices;
        if (FitWaterfallLevel(solution, vertices, indices, fit)) {
            StoreCounts(solution, fit.count);
            solution.spacing = static_cast<float>(fit.spacing);
            // In the solution, 0 stands for uncut streams.
            solution.pointCap = fit.cap == kNoPointCap ? 0 : static_cast<int32_t>(fit.cap);
            const WaterfallLevel& level = solution.levels[std::size_t(fit.level)];
            // Asked of the chosen level, since each level stores its own stream ends.
            const bool anyInWater =
                std::find(level.ends.begin(), level.ends.end(), uint8_t(kStreamInWater)) != level.ends.end();
            if (anyInWater)
                solution.flags &= ~kWaterfallWarnDryLanding;
            else
                solution.flags |= kWaterfallWarnDryLanding;
            if (fit.spacing > 2.0)
                solution.flags |= kWaterfallWarnCoarser;
            if (fit.cutShort)
                solution.flags |= kWaterfallWarnCutShort;
            usedVertices += fit.count.Vertices();
            usedIndices += fit.count.Indices();
        } else {
            // A refused fall adds nothing to the totals, so a smaller one after it may still fit.
            solution.flags |= kWaterfallWarnOverBudget;
            solution.flags &= ~kWaterfallWarnDryLanding;
            // What the fall would need on its own, for the dialog.
            WaterfallFit alone;
            // The return value does not matter here: alone.count is stored whether or not the fall
            // would fit by itself.
            FitWaterfallLevel(solution, kWaterfallVertexLimit, kTrackWaterfallIndexLimit, alone);
            StoreCounts(solution, alone.count);
        }
    }
    return usedVertices;
}

std::vector<WaterfallSolution> SolveWaterfallList(const CWaterfallList& list, const CLakeSet& lakes,
                                                  const WaterfallSampler& sampler,
                                                  std::span<const uint32_t> errorBits, int64_t* totalVertices)
{
    const int count = std::clamp(list.GetCount(), 0, CWaterfallList::kMaxWaterfalls);
    std::vector<WaterfallSolution> solutions(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The error span may be shorter than the list; a fall without an entry counts as free of
        // errors.
        const uint32_t errors = std::size_t(i) < errorBits.size() ? errorBits[std::size_t(i)] : 0;
        WaterfallSolution& solution = solutions[std::size_t(i)];
        // A fall with an unsolvable error keeps its default solution. One with other errors is
        // still solved, but hasErrors keeps both kinds out of the budget.
        if ((errors & kWaterfallUnsolvableErrors) == 0)
            SolveWaterfall(*list.GetEntry(i), list.GetCrestHeight(i, lakes), sampler, solution);
        solution.hasErrors = errors != 0 ? 1 : 0;
    }
    // Runs after the loop because it needs the levels and hasErrors of each solution. Earlier
    // entries of the list get their share first.
    const int64_t used = FitWaterfallsToBudget(solutions);
    if (totalVertices != nullptr)
        *totalVertices = used;
    return solutions;
}
