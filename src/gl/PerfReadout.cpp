/*
 * Collects per-frame render statistics into running totals, turns the totals into averages and
 * formats those as readout text. AccumulateFrame and AddPickTime add to a shared
 * RenderStatsAccumulator, which Summarise divides by the frame count, writes into a
 * RenderStatsSummary and clears for the next interval. FormatReadoutLines reads only that summary,
 * so it must run after a Summarise call that returned true. FormatFpsText stands apart and depends
 * on none of this state.
 */
#include "gl/PerfReadout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace gl {

namespace {

// Positions in the counters arrays of both the accumulator and the summary. The order must match
// the initializer list in AccumulateFrame entry for entry; a mismatch still compiles but prints
// values under the wrong labels.
enum Counter : size_t
{
    kTilesDrawn,
    kTilesRebuilt,
    kModels,
    kGroundBoxes,
    kObjectsInTrack,
    kObjectsPastCulling,
    kTreesNear,
    kTreesFar,
    kGrassClumps,
    kColliderBoxes,
    kTilesCulled,
    kVegTileLists,
    kVegTilesPerPlant,
    kAxisDiffers,
};

// Appends one printf-style line, or does nothing once kReadoutMaxLines is reached. When the
// readout is full, the lines added last are therefore the ones lost. Arguments must match the
// format exactly, since variadic calls convert nothing to the expected type.
void AddLine(std::vector<std::string>& lines, const char* format, ...)
{
    if (int(lines.size()) >= kReadoutMaxLines)
        return;
    // The extra byte holds the terminating zero; vsnprintf cuts longer text to kReadoutLineLength
    // characters.
    char buffer[kReadoutLineLength + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lines.emplace_back(buffer);
}

double Sum(const std::array<double, kStatCategories>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

} // namespace

void AccumulateFrame(RenderStatsAccumulator& a, const RenderFrameStats& f)
{
    ++a.frames;
    a.frameSum += f.frameMs;
    // The first frame replaces the maximum outright, so the result doesn't depend on what frameMax
    // held before.
    a.frameMax = a.frames == 1 ? f.frameMs : std::max(a.frameMax, f.frameMs);
    a.swapSum += f.swapMs;
    for (size_t c = 0; c < size_t(kStatCategories); ++c) {
        a.time[c] += f.categoryMs[c];
        a.binds[c] += f.binds[c];
        a.batches[c] += f.batches[c];
        a.listCalls[c] += f.listCalls[c];
        a.triangles[c] += f.triangles[c];
        a.gpuWait[c] += f.gpuWaitMs[c];
    }
    // Listed in Counter order, because the loop below adds by position.
    const std::array<int, kReadoutCounters> counters = {
        f.tilesDrawn,     f.tilesRebuilt, f.modelsDrawn,   f.groundBoxesDrawn,   f.objectsInTrack,
        f.objectsPastCulling, f.treesNear, f.treesFar,     f.grassClumps,        f.colliderBoxes,
        f.terrainTilesCulled, f.vegetationTileLists, f.vegetationTilesPerPlant, f.vegetationAxisDiffers};
    for (size_t i = 0; i < counters.size(); ++i)
        a.counters[i] += counters[i];
    a.tiles8ft += f.tiles8ft;
    a.tiles32ft += f.tiles32ft;
    a.chunksDrawn += f.chunksDrawn;
    a.chunksCulled += f.chunksCulled;
}

// Picks are counted separately from frames, so their average is per pick, and a frame may
// contribute several or none.
void AddPickTime(RenderStatsAccumulator& a, double ms)
{
    ++a.picks;
    a.pickSum += ms;
    a.pickMax = std::max(a.pickMax, ms);
}

// With no frames it returns false and leaves both arguments untouched, so pick times gathered so
// far carry over to the next call. Otherwise it overwrites the summary and resets the totals.
bool Summarise(RenderStatsAccumulator& a, RenderStatsSummary& s)
{
    if (a.frames <= 0)
        return false;
    // A double divisor keeps fractions: 3 rebuilt tiles over 60 frames give 0.05, not 0.
    const double n = a.frames;
    s = RenderStatsSummary{};
    s.frames = a.frames;
    s.frameAverage = a.frameSum / n;
    s.frameWorst = a.frameMax;
    s.swapAverage = a.swapSum / n;
    for (size_t c = 0; c < size_t(kStatCategories); ++c) {
        s.time[c] = a.time[c] / n;
        s.binds[c] = a.binds[c] / n;
        s.batches[c] = a.batches[c] / n;
        s.listCalls[c] = a.listCalls[c] / n;
        s.triangles[c] = a.triangles[c] / n;
        s.gpuWait[c] = a.gpuWait[c] / n;
    }
    for (size_t i = 0; i < a.counters.size(); ++i)
        s.counters[i] = a.counters[i] / n;
    s.second = a.second;
    // The vertex sum becomes double before the multiplication, so a large byte count can't
    // overflow an integer. For example, 100000 vertices at 16 bytes give about 1.53 MB.
    s.vegetationMB = double(a.second.vegetationNear + a.second.vegetationFar + a.second.vegetationGrass) *
                     a.second.vegetationBytesPerVertex / 1048576.0;
    s.tiles8ft = a.tiles8ft / n;
    s.tiles32ft = a.tiles32ft / n;
    s.chunksDrawn = a.chunksDrawn / n;
    s.chunksCulled = a.chunksCulled / n;
    // An interval without picks repeats the last reported figures and sets pickEarlier, which the
    // readout shows as "earlier". If there has never been a pick, the flag stays 0.
    if (a.picks > 0) {
        a.reportedPicks = a.picks;
        a.reportedPickAverage = a.pickSum / a.picks;
        a.reportedPickMax = a.pickMax;
        s.pickEarlier = 0;
    } else {
        s.pickEarlier = a.reportedPicks > 0 ? 1 : 0;
    }
    s.picks = a.reportedPicks;
    s.pickAverage = a.reportedPickAverage;
    s.pickWorst = a.reportedPickMax;
    s.terrainMB = double(a.second.terrainVertices) * a.second.terrainBytesPerVertex / 1048576.0;
    // The next second starts from zero; the reported picks and the state stay.
    const RenderStatsAccumulator keep = a;
    a = RenderStatsAccumulator{};
    a.reportedPicks = keep.reportedPicks;
    a.reportedPickAverage = keep.reportedPickAverage;
    a.reportedPickMax = keep.reportedPickMax;
    a.second = keep.second;
    return true;
}

// Builds the lines in fixed order, with some depending on the state in s.second. Counts are
// per-frame averages, so %.0f rounds them for display.
std::vector<std::string> FormatReadoutLines(const RenderStatsSummary& s)
{
    std::vector<std::string> lines;
    const auto& t = s.time;
    const auto& c = s.counters;
    AddLine(lines, "frame %.1f ms avg, %.1f worst, swap %.1f  (%d frames)", s.frameAverage, s.frameWorst,
            s.swapAverage, s.frames);
    // The category indices are not in print order: 0 terrain, 1 models, 2 vegetation, 3 other, 4
    // boxes, 5 buildings. The lines below use the same mapping.
    AddLine(lines, "ms  terrain %.2f  models %.2f  boxes %.2f  bldg %.2f  veg %.2f  other %.2f", t[0], t[1], t[4],
            t[5], t[2], t[3]);
    AddLine(lines, "tiles %.0f drawn, %.1f rebuilt   tris %.0f", c[kTilesDrawn], c[kTilesRebuilt],
            Sum(s.triangles));
    if (s.second.lodTiles)
        AddLine(lines, "terrain: 8 ft tiles %.0f / 32 ft tiles %.0f", s.tiles8ft, s.tiles32ft);
    const auto& b = s.binds;
    const auto& p = s.batches;
    // The totals cover every category, including index 3, which has no entry in the brackets, so
    // the listed parts can add up to less than the total.
    AddLine(lines, "binds %.0f (t %.0f m %.0f b %.0f g %.0f v %.0f)  batches %.0f (t %.0f m %.0f b %.0f g %.0f v %.0f)",
            Sum(b), b[0], b[1], b[4], b[5], b[2], Sum(p), p[0], p[1], p[4], p[5], p[2]);
    const auto& l = s.listCalls;
    AddLine(lines, "list calls  t %.0f  m %.0f  b %.0f  g %.0f  v %.0f", l[0], l[1], l[4], l[5], l[2]);
    AddLine(lines, "models %.0f  boxes %.0f  +%.0f bldg  (%.0f in track, %.0f past cull)", c[kModels],
            c[kColliderBoxes], c[kGroundBoxes], c[kObjectsInTrack], c[kObjectsPastCulling]);
    AddLine(lines, "veg trees %.0f (%.0f far)  clumps %.0f", c[kTreesNear], c[kTreesFar], c[kGrassClumps]);
    if (s.second.fastPaths) {
        AddLine(lines, "paths  terrain: sorted+culled (%.0f culled)  models: fast", c[kTilesCulled]);
        AddLine(lines, "terrain chunks drawn %.0f / culled %.0f", s.chunksDrawn, s.chunksCulled);
        // The average is exactly zero only if no frame in the interval counted an axis difference.
        // If 15 of 60 frames each counted 1, it is 0.25 and the other branch prints 25%.
        if (c[kAxisDiffers] == 0)
            AddLine(lines, "paths  veg: batched (%.0f tile lists, %.0f per plant)", c[kVegTileLists],
                    c[kVegTilesPerPlant]);
        else
            AddLine(lines, "paths  veg: per-plant (%.0f%% of frames: object axis != terrain axis)",
                    100.0 * c[kAxisDiffers]);
        AddLine(lines, "veg lists %.1f MB estimated (near %ld far %ld grass %ld verts x %d B)", s.vegetationMB,
                s.second.vegetationNear, s.second.vegetationFar, s.second.vegetationGrass,
                s.second.vegetationBytesPerVertex);
        if (s.second.vegetationBudgetTiles > 0)
            AddLine(lines, "veg: %d tiles per-plant (budget)", s.second.vegetationBudgetTiles);
    } else {
        AddLine(lines, "paths  terrain: plain  veg: per-plant  models: plain");
    }
    const char* terrainKind = s.second.bufferState == 1   ? "VBO"
                              : s.second.bufferState == 2 ? "lists (no VBO in this driver)"
                                                          : "lists";
    AddLine(lines, "terrain: %s  %.1f MB estimated (%ld verts x %d B)", terrainKind, s.terrainMB,
            s.second.terrainVertices, s.second.terrainBytesPerVertex);
    const auto& g = s.gpuWait;
    AddLine(lines, "gpu wait ms  terrain %.2f  models %.2f  veg %.2f  other %.2f", g[0], g[1], g[2], g[3]);
    if (s.picks <= 0)
        AddLine(lines, "pick: none yet");
    else
        AddLine(lines, "pick %.2f ms avg, %.2f worst (%d calls%s)", s.pickAverage, s.pickWorst, s.picks,
                s.pickEarlier ? ", earlier" : "");
    return lines;
}

// Rounds to whole tenths before splitting, so the carry reaches the integer part: 59.96 becomes
// 600 and prints "FPS 60.0". The rate must be non-negative, and ten times its value must fit in an
// int.
std::string FormatFpsText(double rate)
{
    const int r = int(rate * 10.0 + 0.5);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "FPS %d.%d", r / 10, r % 10);
    return buffer;
}

} // namespace gl
