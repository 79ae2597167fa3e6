/*
 * Turns the streams of a solved waterfall into mists, then into fog volumes. The last stretch of a
 * stream gives its landing point and direction; neighbouring landings whose mist joins up form one
 * group, and a group's landings and drop give its box. ComputeWaterfallMists does this geometry,
 * and MakeWaterfallMistVolumes calls it and shares the fall's strength among the mists by their
 * stream counts. CountMistVolumes runs the geometry alone, after WaterfallHasMist has passed the
 * fall. Nothing is kept between calls, so results depend on the arguments and, for the count, on
 * the list's entries.
 */
#include "water/WaterfallMist.h"

#include "water/WaterfallCrest.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Where one unmerged stream comes down. hasStep stays false when the landing is the stream's first
// point, as there is no earlier point to take a direction from.
struct Landing
{
    int stream = 0;
    WaterfallVector3f point;
    bool hasStep = false;
    float stepX = 0.0f; // the last step into the landing point
    float stepZ = 0.0f;
    bool takesPart = false;
};

int MistPercent(uint8_t value)
{
    return value == 0 ? 100 : value;
}

// Whether the mist of one landing point runs on to the next: over water for
// streams that end in water, else over ground no more than 2 ft above the
// line between them.
bool Connected(const WaterfallVector3f& p, const WaterfallVector3f& q, bool overWater,
               const WaterfallSampler& sampler, int ownLake)
{
    // Samples about one foot apart, leaving out both ends: a gap of 3.4 ft gives n = 4 and tests
    // at 1/4, 2/4 and 3/4. Landings within a foot of each other join untested.
    const double distance = std::hypot(double(q.x) - p.x, double(q.z) - p.z);
    if (!std::isfinite(distance))
        return false;
    const double steps = std::ceil(distance);
    if (steps <= 1.0)
        return true;
    // The cap keeps the cast within int and bounds the loop for landings absurdly far apart.
    const int n = static_cast<int>(std::min(steps, 1e6));
    for (int i = 1; i < n; ++i) {
        const double t = double(i) / n;
        const double x = p.x + (double(q.x) - p.x) * t;
        const double z = p.z + (double(q.z) - p.z) * t;
        const double ground = sampler.Ground(x, z);
        if (overWater) {
            double water = 0.0;
            if (!sampler.Water(WrapWorldFeet(x, sampler.worldCells), WrapWorldFeet(z, sampler.worldCells),
                               ownLake, water) ||
                !(water > ground))
                return false;
        } else if (ground > p.y + (double(q.y) - p.y) * t + 2.0) {
            return false;
        }
    }
    return true;
}

} // namespace

int ComputeWaterfallMists(const WaterfallEntry& entry, int32_t crestHeight, const WaterfallSolution& solution,
                          const WaterfallSampler& sampler,
                          std::array<WaterfallMist, kMaxWaterfallMists>& mists,
                          std::array<float, kMaxWaterfallMists>* drops,
                          std::array<int, kMaxWaterfallMists>* streams)
{
    // Cleared before the early return, so slots past the returned count hold defaults, not
    // leftovers of an earlier call.
    mists.fill(WaterfallMist{});
    if (drops != nullptr)
        drops->fill(0.0f);
    if (streams != nullptr)
        streams->fill(0);
    if (entry.mist == 0 || solution.streamCount <= 0)
        return 0;

    std::vector<Landing> candidates;
    bool anyInWater = false;
    const int count = std::min<int>(solution.streamCount, static_cast<int>(solution.streams.size()));
    for (int s = 0; s < count; ++s) {
        const WaterfallStream& stream = solution.streams[std::size_t(s)];
        const int points = std::min<int>(stream.pointCount, static_cast<int>(stream.points.size()));
        if (stream.merged || points <= 0)
            continue;
        // A stream ending in water lands at its last point. Another may run on after touching
        // down, so its landingIndex is used when it lies inside the path: with 12 points and index
        // 7 the mist stands at point 7, and the step runs from 6 to 7.
        int k = points - 1;
        if (stream.end != kStreamInWater && stream.landingIndex > 0 && stream.landingIndex < points)
            k = stream.landingIndex;
        Landing landing;
        landing.stream = s;
        landing.point = stream.points[std::size_t(k)];
        if (k > 0) {
            const WaterfallVector3f& before = stream.points[std::size_t(k) - 1];
            landing.stepX = landing.point.x - before.x;
            landing.stepZ = landing.point.z - before.z;
            landing.hasStep = true;
        }
        landing.takesPart = true;
        anyInWater = anyInWater || stream.end == kStreamInWater;
        candidates.push_back(landing);
    }
    // One stream ending in water is enough to drop the dry landings from the mist.
    if (anyInWater)
        for (Landing& c : candidates)
            c.takesPart = solution.streams[std::size_t(c.stream)].end == kStreamInWater;

    // Maximal runs of neighbouring landings whose mist joins up.
    std::vector<std::vector<const Landing*>> groups;
    // Groups hold pointers into candidates, which must not grow from here on. A landing that takes
    // no part resets previous, so the runs on its two sides stay apart: wet, wet, dry, wet gives
    // groups of 2 and 1. Merged streams never became candidates and so break no run.
    const Landing* previous = nullptr;
    for (const Landing& c : candidates) {
        if (!c.takesPart) {
            previous = nullptr;
            continue;
        }
        if (previous != nullptr && Connected(previous->point, c.point, anyInWater, sampler, entry.lake))
            groups.back().push_back(&c);
        else
            groups.push_back({&c});
        previous = &c;
    }
    if (groups.size() > std::size_t(kMaxWaterfallMists)) {
        // The largest four stay, in crest order; the earlier wins a tie.
        std::vector<std::size_t> order(groups.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Group sizes 1, 3, 1, 2, 5 sort to indexes 4, 1, 3, 0, 2; the first four stay and return
        // to crest order as 0, 1, 3, 4. The stable sort is what lets the earlier of equal groups
        // win.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return groups[a].size() > groups[b].size(); });
        order.resize(kMaxWaterfallMists);
        std::sort(order.begin(), order.end());
        std::vector<std::vector<const Landing*>> kept;
        for (std::size_t i : order)
            kept.push_back(std::move(groups[i]));
        groups = std::move(kept);
    }

    const CrestGeometry g = ComputeCrestGeometry(entry, sampler.worldCells);
    const CrestPointNormals normals = ComputePointNormals(g);
    const double crestFeet = crestHeight * 0.5;
    const double mistDepth = MistPercent(entry.mistDepth);
    const double mistHeight = MistPercent(entry.mistHeight);
    int made = 0;
    for (const auto& group : groups) {
        const double k = double(group.size());
        double dx = 0.0;
        double dz = 0.0;
        // Steps are scaled to unit length first, so a stream with a long last step has no more say
        // in the direction than the others.
        for (const Landing* l : group) {
            const double length = std::hypot(double(l->stepX), double(l->stepZ));
            if (l->hasStep && length >= 1e-6) {
                dx += l->stepX / length;
                dz += l->stepZ / length;
            }
        }
        double length = std::hypot(dx, dz);
        // With no usable steps, or steps that cancel out, the crest's own normals give the
        // direction; if they cancel too, +z serves, so the division below never meets a length
        // near zero.
        if (length < 1e-6) {
            dx = 0.0;
            dz = 0.0;
            for (int i = 0; i < g.count; ++i) {
                dx += normals[std::size_t(i)].x;
                dz += normals[std::size_t(i)].z;
            }
            length = std::hypot(dx, dz);
        }
        if (length < 1e-6) {
            dx = 0.0;
            dz = 1.0;
        } else {
            dx /= length;
            dz /= length;
        }

        // Landings are measured along the flow (dx, dz) and across it on (-dz, dx). Across uses
        // the middle of the extremes, so that bunched streams don't pull the box sideways; along
        // uses the mean.
        double lowAcross = 0.0;
        double highAcross = 0.0;
        double sumAlong = 0.0;
        double sumHeight = 0.0;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const WaterfallVector3f& p = group[i]->point;
            const double across = p.z * dx - p.x * dz;
            if (i == 0 || across < lowAcross)
                lowAcross = across;
            if (i == 0 || across > highAcross)
                highAcross = across;
            sumAlong += p.x * dx + p.z * dz;
            sumHeight += p.y;
        }
        const double spread = highAcross - lowAcross;
        const double middle = (lowAcross + highAcross) / 2.0;
        const double along = sumAlong / k;
        const double meanHeight = sumHeight / k;
        const double drop = crestFeet - meanHeight;

        double width = spread + 2.0;
        if (group.size() == 1 && solution.streams[std::size_t(group[0]->stream)].width > 0.0f)
            width = solution.streams[std::size_t(group[0]->stream)].width;
        // The margin per side grows from 2 ft to 6 ft, reached at a drop of 80 ft. The percentages
        // apply after the 20 ft floor and the 120 ft cap, so a mistDepth of 50 can give a depth of
        // 10 ft. A 100 ft drop at 100 percent gives depth 60 and height 70.
        const double pad = std::clamp(2.0 + 0.05 * drop, 2.0, 6.0);
        width = std::max(6.0, width + 2.0 * pad);
        const double depth = std::max(20.0, 0.6 * drop) * mistDepth / 100.0;
        const double height = std::min(std::min(0.7 * drop, 120.0) * mistHeight / 100.0, 240.0);

        WaterfallMist& mist = mists[std::size_t(made)];
        // Turns along and across back into world x and z, shifted downstream by 0.3 of the depth.
        // For flow (0, 1) and landings at x 10 and 30, across is -10 and -30, the middle -20, and
        // centreX comes out as 20.
        mist.centreX = static_cast<float>(along * dx - middle * dz + 0.3 * depth * dx);
        mist.centreZ = static_cast<float>(along * dz + middle * dx + 0.3 * depth * dz);
        mist.baseY = static_cast<float>(meanHeight - 2.0);
        mist.width = static_cast<float>(width);
        mist.depth = static_cast<float>(depth);
        mist.height = static_cast<float>(height);
        mist.directionX = static_cast<float>(dx);
        mist.directionZ = static_cast<float>(dz);
        if (drops != nullptr)
            (*drops)[std::size_t(made)] = static_cast<float>(drop);
        if (streams != nullptr)
            (*streams)[std::size_t(made)] = static_cast<int>(group.size());
        ++made;
    }
    return made;
}

int MakeWaterfallMistVolumes(const WaterfallEntry& entry, int32_t crestHeight,
                             const WaterfallSolution& solution, const WaterfallSampler& sampler,
                             int strengthScale, std::array<WaterfallMistVolume, kMaxWaterfallMists>& volumes)
{
    volumes.fill(WaterfallMistVolume{});
    if (entry.mist == 0)
        return 0;
    std::array<WaterfallMist, kMaxWaterfallMists> mists;
    std::array<float, kMaxWaterfallMists> drops{};
    std::array<int, kMaxWaterfallMists> streams{};
    const int count = ComputeWaterfallMists(entry, crestHeight, solution, sampler, mists, &drops, &streams);
    int totalStreams = 0;
    for (int g = 0; g < count; ++g)
        totalStreams += streams[std::size_t(g)];
    // Guards the division by totalStreams below. Streams of groups dropped beyond the fourth are
    // not in the total, so the shares of the remaining mists add up to 1.
    if (totalStreams <= 0)
        return 0;
    const double base = entry.flowSpeed / 16.0 * solution.crestLength;
    int made = 0;
    for (int g = 0; g < count; ++g) {
        const double share = double(streams[std::size_t(g)]) / totalStreams;
        // The clamp comes before the percentages, so a weak mist setting can go below 0.25. Flow
        // speed 160 (10 ft/s), crestLength 36, drop 40 and share 0.5 give 1.0; mist 50 at scale
        // 100 makes it 0.5, and visibility 240.
        const double density = std::clamp(base * drops[std::size_t(g)] / 7200.0 * share, 0.25, 2.0) *
                               entry.mist / 100.0 * strengthScale / 100.0;
        // Written as a negation so that a NaN is skipped along with zero and negative densities;
        // the visibility division below relies on it.
        if (!(density > 0.0))
            continue;
        const WaterfallMist& mist = mists[std::size_t(g)];
        WaterfallMistVolume& v = volumes[std::size_t(made)];
        // Keeps the mist's own index, which can differ from the slot in volumes once a mist has
        // been skipped.
        v.mistIndex = g;
        v.mistCount = count;
        v.centreX = mist.centreX;
        v.centreZ = mist.centreZ;
        v.baseY = mist.baseY;
        v.width = mist.width;
        v.depth = mist.depth;
        v.height = mist.height;
        v.acrossX = -mist.directionZ;
        v.acrossZ = mist.directionX;
        v.alongX = mist.directionX;
        v.alongZ = mist.directionZ;
        v.density = static_cast<float>(density);
        v.visibility = static_cast<float>(std::clamp(120.0 / density, 20.0, 1000.0));
        v.halfHeight = mist.height / 2.0f;
        v.weatherMask = (entry.flags & kWaterfallFreezeInSnow) != 0 ? kMistNoSnow : kMistAllWeathers;
        ++made;
    }
    return made;
}

// Stricter than ComputeWaterfallMists, which accepts a single stream and looks at neither errors
// nor the budget flag, so a caller that cares about those must ask here first.
bool WaterfallHasMist(const WaterfallEntry& entry, bool skip, const WaterfallSolution& solution)
{
    return !skip && entry.mist != 0 && solution.streamCount >= 2 &&
           (solution.flags & kWaterfallWarnOverBudget) == 0;
}

std::array<int, CWaterfallList::kMaxWaterfalls>
CWaterfallList::CountMistVolumes(const CLakeSet& lakes, int count, std::span<const uint32_t> errorBits,
                                 std::span<const WaterfallSolution> solutions,
                                 const WaterfallSampler& sampler) const
{
    std::array<int, kMaxWaterfalls> counts{};
    if (!sampler.HasGround())
        return counts;
    // The smallest limit wins, so a short solutions span is never overrun, and a negative count
    // leaves the result all zero.
    const int n = std::min({count, kMaxWaterfalls, count_, static_cast<int>(solutions.size())});
    for (int i = 0; i < n; ++i) {
        const WaterfallEntry& entry = entries_[std::size_t(i)];
        // A fall beyond the end of errorBits counts as having no errors, so an empty span skips
        // none.
        const bool skip = std::size_t(i) < errorBits.size() && errorBits[std::size_t(i)] != 0;
        if (!WaterfallHasMist(entry, skip, solutions[std::size_t(i)]))
            continue;
        std::array<WaterfallMist, kMaxWaterfallMists> mists;
        counts[std::size_t(i)] =
            ComputeWaterfallMists(entry, GetCrestHeight(i, lakes), solutions[std::size_t(i)], sampler, mists);
    }
    return counts;
}
