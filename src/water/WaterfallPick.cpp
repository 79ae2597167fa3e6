/*
 * Answers two questions for editing crests with the mouse. Both functions work on a world that
 * wraps at its edges, so distances come from WrappedCrestDifference or from moving the click by
 * whole worlds, never from raw coordinates.
 */
#include "water/WaterfallPick.h"

#include "water/WaterfallCrest.h"

#include <algorithm>
#include <cmath>

int PickWaterfallAt(const CWaterfallList& list, int worldCells, double xFeet, double zFeet)
{
    const double world = worldCells * 32.0;
    const int count = std::min(list.GetCount(), CWaterfallList::kMaxWaterfalls);
    // The tolerance loop is outermost so that a nearer crest beats list order: with waterfall 0 at
    // 2.5 ft and waterfall 3 at 0.5 ft, the 1 ft pass returns 3. Within one pass the lowest index
    // wins.
    for (double tolerance : {1.0, 3.0, 6.0, 12.0}) {
        for (int i = 0; i < count; ++i) {
            const WaterfallEntry* e = list.GetEntry(i);
            if (!e || e->pointCount < 2 || e->pointCount > WaterfallEntry::kMaxPoints)
                continue;
            // Continuous crest in feet from its first point.
            double px = e->points[0].x / 16.0, pz = e->points[0].z / 16.0;
            double x = xFeet - std::round((xFeet - px) / world) * world;
            double z = zFeet - std::round((zFeet - pz) / world) * world;
            for (int k = 1; k < e->pointCount; ++k) {
                // Adding wrapped steps keeps a crest that crosses the world's edge in one piece;
                // px and qx may then lie outside the world.
                const double qx =
                    px + WrappedCrestDifference(e->points[k].x, e->points[k - 1].x, worldCells) / 16.0;
                const double qz =
                    pz + WrappedCrestDifference(e->points[k].z, e->points[k - 1].z, worldCells) / 16.0;
                const double dx = qx - px, dz = qz - pz, length2 = dx * dx + dz * dz;
                // Two equal points give length2 0; t = 0 then measures to the point itself.
                double t = length2 > 0 ? ((x - px) * dx + (z - pz) * dz) / length2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                if (std::hypot(px + t * dx - x, pz + t * dz - z) <= tolerance)
                    return i;
                px = qx;
                pz = qz;
            }
        }
    }
    return -1;
}

std::optional<WaterfallPoint> NextCrestPoint(std::span<const WaterfallPoint> drawn, int worldCells,
                                             double xFeet, double zFeet)
{
    if (drawn.size() >= std::size_t(WaterfallEntry::kMaxPoints))
        return std::nullopt;
    // The mask wraps negative values too, which needs a power-of-two worldCells.
    const int32_t mask = worldCells * 32 * 16 - 1;
    WaterfallPoint p;
    p.x = int32_t(std::floor(xFeet * 16 + 0.5)) & mask;
    p.z = int32_t(std::floor(zFeet * 16 + 0.5)) & mask;
    if (!drawn.empty()) {
        const WaterfallPoint& last = drawn.back();
        const double dx = WrappedCrestDifference(p.x, last.x, worldCells) / 16.0;
        const double dz = WrappedCrestDifference(p.z, last.z, worldCells) / 16.0;
        if (std::hypot(dx, dz) < 2.0)
            return std::nullopt;
    }
    return p;
}
