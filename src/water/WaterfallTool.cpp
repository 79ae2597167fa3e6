/*
 * Turns drawn crest points into a waterfall entry. FindLakeNearCrest picks the source lake;
 * MakeDrawnWaterfall takes that result and stores the lake with its height, or asks
 * SpringCrestHeight for a height above the ground. WithRedrawnCrest swaps only the points of an
 * existing entry. Points are in 1/16 ft and are brought to feet before they meet the 32 ft lake
 * tiles or the ground.
 */
#include "water/WaterfallTool.h"

#include "water/WaterfallSampler.h"

#include <algorithm>
#include <cmath>

LakeNearCrest FindLakeNearCrest(const CLakeSet& lakes, int worldCells, std::span<const WaterfallPoint> points)
{
    LakeNearCrest best;
    const std::span<const uint8_t> map = UsableLakeMap(lakes, worldCells);
    if (map.empty() || lakes.GetCount() <= 0)
        return best;
    constexpr double kTileFeet = 32.0;
    constexpr double kReach = 48.0;
    // Wrapping by mask needs worldCells to be a power of two; with 256 cells, tile -1 becomes 255.
    const int mask = worldCells - 1;
    double bestDistance = 0.0;
    for (const WaterfallPoint& p : points) {
        const double x = p.x / 16.0, z = p.z / 16.0;
        const int tx = int(std::floor(x / kTileFeet)), tz = int(std::floor(z / kTileFeet));
        // Two tiles each way are enough: a square three tiles off is at least 64 ft away, beyond
        // the 48 ft reach.
        for (int dz = -2; dz <= 2; ++dz) {
            for (int dx = -2; dx <= 2; ++dx) {
                // The square keeps its place beside the point; only the look-up wraps.
                const int cx = tx + dx, cz = tz + dz;
                const int number =
                    map[std::size_t(cx & mask) + std::size_t(cz & mask) * std::size_t(worldCells)];
                if (!WaterfallLakeExists(lakes, number))
                    continue;
                // The gap to the square along x, 0 between its sides. A point at x = 40 is 24 ft
                // from tile 2, which spans 64 to 96.
                const double ox = std::max({cx * kTileFeet - x, 0.0, x - (cx + 1) * kTileFeet});
                const double oz = std::max({cz * kTileFeet - z, 0.0, z - (cz + 1) * kTileFeet});
                const double distance = std::hypot(ox, oz);
                if (distance > kReach)
                    continue;
                const int32_t height = lakes.GetLake(number - 1)->waterHeight;
                if (best.lake == 0 || height > best.height ||
                    (height == best.height && distance < bestDistance)) {
                    best.lake = number;
                    best.height = height;
                    bestDistance = distance;
                }
            }
        }
    }
    return best;
}

int32_t SpringCrestHeight(const WaterfallSampler* sampler, const WaterfallPoint& first, int32_t limit)
{
    int64_t height = 1;
    if (sampler && sampler->HasGround()) {
        const double ground = sampler->Ground(first.x / 16.0, first.z / 16.0);
        // Ground at 10.2 ft gives ceil(20.4) + 1 = 22 units, or 11 ft. A NaN or infinite reading
        // keeps the height of 1.
        const double raised = std::ceil(2.0 * ground) + 1.0;
        if (std::isfinite(raised) && raised >= 1.0)
            height = raised > 1e9 ? int64_t(1e9) : int64_t(raised);
    }
    return int32_t(std::min<int64_t>(height, std::max<int32_t>(limit, 1)));
}

namespace {

void SetCrest(WaterfallEntry& entry, std::span<const WaterfallPoint> points)
{
    // Cleared first, so that a shorter crest leaves no old points behind in the unused slots.
    entry.points = {};
    const std::size_t n = std::min<std::size_t>(points.size(), WaterfallEntry::kMaxPoints);
    std::copy_n(points.begin(), n, entry.points.begin());
    entry.pointCount = uint8_t(n);
}

} // namespace

WaterfallEntry MakeDrawnWaterfall(std::span<const WaterfallPoint> points, const LakeNearCrest& lake,
                                  const WaterfallSampler* sampler, int32_t limit)
{
    WaterfallEntry entry;
    InitWaterfallEntry(entry);
    SetCrest(entry, points);
    entry.lake = uint8_t(std::clamp(lake.lake, 0, 255));
    if (lake.lake > 0)
        entry.crestHeight = lake.height;
    else if (!points.empty())
        entry.crestHeight = SpringCrestHeight(sampler, points[0], limit);
    return entry;
}

WaterfallEntry WithRedrawnCrest(const WaterfallEntry& entry, std::span<const WaterfallPoint> points)
{
    WaterfallEntry out = entry;
    SetCrest(out, points);
    return out;
}
