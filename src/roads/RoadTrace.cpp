/*
 * Splits one road's cells into stretches (north-south, east-west and diagonal) and nodes, the
 * connected blocks of cells that no stretch took. The work is done in the road's bounding box:
 * masks and runs are built once, then a fixed series of passes claims cells in a shared assignment
 * grid, and a cell claimed by an earlier pass is closed to later ones. Straight ends that meet
 * diagonals are then trimmed, leftover cells are flooded into nodes, and stretches are attached to
 * the nodes at their ends as arms. Results are sorted and written out in map coordinates.
 */
#include "roads/RoadTrace.h"

#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>

// Adds one arm unless the list is full or the same stretch is already held on that side. Callers
// offer a stretch once for each cell along its end, so the repeat test is what turns a three-cell
// contact into a single arm. The same stretch may still appear on two different sides.
bool TraceNode::AddArm(int side, int stretch, int position, int width)
{
    if (armCount >= kMaxArms)
        return false;
    for (const NodeArm& arm : Arms())
        if (arm.side == side && arm.stretch == stretch)
            return false;
    arms[static_cast<std::size_t>(armCount++)] = NodeArm{side, stretch, position, width};
    return true;
}

// Finds how many leading rows agree on one road shape, trying the longest prefix first and
// dropping a row from the end each time. Fewer than three rows give 0 with width 0. Example with
// kAnchorPaintedEnd: fully painted runs 3-4, 4-5, 5-6, then run 6-9 painted only at 7. Four rows
// fail because the last is narrower and its painted part does not start at the run's start; three
// rows pass, so the result is 3 with width 2.
int FindConsistentRows(std::span<const DiagonalRowEntry> entries, int anchor, int& width)
{
    width = 0;
    for (std::size_t count = entries.size(); count >= 3; --count) {
        const auto rows = entries.first(count);
        // The widest painted part is measured afresh for each prefix, since the row just dropped
        // may have been the one that set it.
        int widest = 0;
        for (const DiagonalRowEntry& e : rows)
            widest = std::max(widest, e.paintedEnd - e.paintedStart + 1);
        bool consistent = true;
        bool haveOverhang = false;
        int leftOverhang = 0;
        int rightOverhang = 0;
        for (const DiagonalRowEntry& e : rows) {
            const bool extends = e.runStart < e.paintedStart || e.paintedEnd < e.runEnd;
            // Rows whose run reaches past the paint must do so by the same amounts on both sides.
            // Rows painted over their whole run say nothing about the overhang and are not
            // compared.
            if (extends) {
                const int left = e.paintedStart - e.runStart;
                const int right = e.runEnd - e.paintedEnd;
                if (!haveOverhang) {
                    haveOverhang = true;
                    leftOverhang = left;
                    rightOverhang = right;
                } else if (left != leftOverhang || right != rightOverhang) {
                    consistent = false;
                    break;
                }
            }
            if (e.paintedEnd - e.paintedStart + 1 < widest) {
                // A narrower painted part is a row cut short on the side away
                // from the anchor, where the road meets something else.
                const bool reachesFarEnd =
                    anchor == kAnchorPaintedStart ? e.paintedEnd == e.runEnd : e.paintedStart == e.runStart;
                // With kAnchorPaintedEnd and width 3, a run 6-9 painted at 6-7 is accepted here:
                // it is cut short at its start, where the paint touches the edge of the run. A
                // narrow row with no unpainted road beside it ends the match.
                if (!extends || !reachesFarEnd) {
                    consistent = false;
                    break;
                }
            }
        }
        if (consistent) {
            width = widest;
            return static_cast<int>(count);
        }
    }
    return 0;
}

namespace {

// Which kind of stretch holds a cell. Road cells still marked kTraceFree after the stretch passes
// become node cells.
enum TraceAssignment : uint8_t
{
    kTraceFree = 0,
    kTraceNorthSouth = 1,
    kTraceEastWest = 2,
    kTraceDiagonal = 3,
};

// An unbroken run of road cells with both ends included: columns for a row run, rows for a column
// run, counted from the box corner.
struct TraceRun
{
    int start = 0;
    int end = 0;
};

// The working state of one trace, in the road's box (local coordinates).
class RoadTracer
{
public:
    // Reads the road slot without checking it, so the road must be in use and its box must be
    // valid and inside the grid; RoadTrace::Trace tests this first. The network's id grid holds
    // the road index plus one.
    RoadTracer(const CRoadNetwork& network, int road, std::span<const TraceRect> keep, RoadTrace& out)
        : network_(network), out_(out), n_(network.GetGridSize())
    {
        const PaintedRoad& slot = *network.GetRoad(road);
        x0_ = slot.minColumn;
        y0_ = slot.minRow;
        w_ = slot.maxColumn - slot.minColumn + 1;
        h_ = slot.maxRow - slot.minRow + 1;
        roadId_ = static_cast<uint16_t>(road + 1);
        keep_ = keep;
    }

    // The order matters. Passes that run first win contested cells, and trimming needs both
    // straights and diagonals in place. Kept cells return to the road mask in DissolveBesideKept,
    // after the last use of the runs and before nodes are flooded. Emptied stretches are erased
    // before FindArms, because arms store stretch indices and a diagonal's first and last rows are
    // read there.
    void Execute()
    {
        BuildMasks();
        BuildRuns();
        FindNorthSouth();
        FindPaintedDiagonals();
        FindEastWest();
        FindSquareNorthSouth();
        FindSquareEastWest();
        FindSpanDiagonals();
        TrimStraightEnds();
        DissolveBesideKept();
        std::erase_if(stretches_, [](const RoadStretch& s) { return s.IsEmpty(); });
        FindNodes();
        FindArms();
        TurnArmlessNodesIntoStraights();
        WriteOutput();
    }

private:
    // A node under construction; its cells stay in local coordinates until WriteOutput.
    struct Node
    {
        TraceNode node;
        std::vector<int> cells; // local indices
    };

    std::size_t At(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x);
    }
    // Index of a box cell in the network's full grid, as opposed to At, which indexes the
    // box-sized masks.
    std::size_t MapAt(int x, int y) const
    {
        return static_cast<std::size_t>(y + y0_) * static_cast<std::size_t>(n_) +
               static_cast<std::size_t>(x + x0_);
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    // Cells outside the box count as no road, so the span tests may look one cell past either edge
    // without a bounds check of their own.
    bool IsRoadCell(int x, int y) const { return Inside(x, y) && road_[At(x, y)] != 0; }
    bool IsPaintedRoad(int x, int y) const { return IsRoadCell(x, y) && painted_[At(x, y)] != 0; }
    // Does not check bounds; callers test Inside or IsRoadCell first.
    bool IsFree(int x, int y) const { return assign_[At(x, y)] == kTraceFree; }
    bool IsExcluded(int x, int y) const { return Inside(x, y) && excluded_[At(x, y)] != 0; }

    // True only if a to b is a complete run of the row, with no road directly before or after it.
    // A row outside the box gives false, which is what ends the counting loops.
    bool IsExactRowSpan(int y, int a, int b) const
    {
        if (y < 0 || y >= h_)
            return false;
        for (int x = a; x <= b; ++x)
            if (!IsRoadCell(x, y))
                return false;
        return !IsRoadCell(a - 1, y) && !IsRoadCell(b + 1, y);
    }
    bool IsExactColumnSpan(int x, int a, int b) const
    {
        if (x < 0 || x >= w_)
            return false;
        for (int y = a; y <= b; ++y)
            if (!IsRoadCell(x, y))
                return false;
        return !IsRoadCell(x, a - 1) && !IsRoadCell(x, b + 1);
    }
    bool RowSpanFree(int y, int a, int b) const
    {
        for (int x = a; x <= b; ++x)
            if (!Inside(x, y) || !IsFree(x, y))
                return false;
        return true;
    }
    bool BlockFree(int x0, int y0, int x1, int y1) const
    {
        for (int y = y0; y <= y1; ++y)
            if (!RowSpanFree(y, x0, x1))
                return false;
        return true;
    }
    void MarkBlock(int x0, int y0, int x1, int y1, uint8_t value)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                assign_[At(x, y)] = value;
    }

    // The painted cells of a run of free cells as one unbroken sub-run;
    // false when a cell is taken, nothing is painted or the painted cells
    // are broken.
    bool PaintedPart(int y, const TraceRun& run, int& p, int& q) const
    {
        p = -1;
        q = -1;
        for (int x = run.start; x <= run.end; ++x) {
            if (!IsFree(x, y))
                return false;
            if (!IsPaintedRoad(x, y))
                continue;
            // q follows the last painted cell, so a painted cell that does not directly follow it
            // means a gap. Painted columns 3, 4 and 6 fail at 6, where q is still 4.
            if (p < 0) {
                p = x;
            } else if (q != x - 1) {
                return false;
            }
            q = x;
        }
        return p >= 0;
    }

    // Only valid for a road cell: elsewhere runIndex_ holds -1, which is no usable index.
    const TraceRun& RunAt(int x, int y) const
    {
        return rowRuns_[static_cast<std::size_t>(y)][static_cast<std::size_t>(runIndex_[At(x, y)])];
    }

    // Copies the road into box-sized masks, then moves the cells under the keep rectangles from
    // road_ to excluded_. That hides them from the stretch passes, so a run stops at a kept piece
    // as it does at the edge of the road. Painted marks stay set there, but IsPaintedRoad also
    // asks for road.
    void BuildMasks()
    {
        const std::size_t cells = static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_);
        road_.assign(cells, 0);
        painted_.assign(cells, 0);
        assign_.assign(cells, kTraceFree);
        excluded_.assign(cells, 0);
        const auto ids = network_.RoadIds();
        const auto flags = network_.CellFlags();
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const std::size_t m = MapAt(x, y);
                if (ids[m] != roadId_)
                    continue;
                road_[At(x, y)] = 1;
                painted_[At(x, y)] = (flags[m] & kRoadCellPainted) != 0 ? 1 : 0;
            }
        }
        for (const TraceRect& r : keep_) {
            // Rectangles are in map coordinates and may reach past the box, so they are shifted
            // and clipped. With y0_ at 10, a rectangle starting at row 8 gives -2 and is clipped
            // to 0.
            for (int y = std::max(r.minRow - y0_, 0); y <= std::min(r.maxRow - y0_, h_ - 1); ++y) {
                for (int x = std::max(r.minColumn - x0_, 0); x <= std::min(r.maxColumn - x0_, w_ - 1); ++x) {
                    if (road_[At(x, y)] != 0) {
                        road_[At(x, y)] = 0;
                        excluded_[At(x, y)] = 1;
                    }
                }
            }
        }
    }

    // Lists the runs of each row and column. They describe the road without its kept cells and are
    // not rebuilt, so passes that use them must finish before those cells are put back.
    void BuildRuns()
    {
        rowRuns_.assign(static_cast<std::size_t>(h_), {});
        columnRuns_.assign(static_cast<std::size_t>(w_), {});
        runIndex_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), -1);
        for (int y = 0; y < h_; ++y) {
            auto& runs = rowRuns_[static_cast<std::size_t>(y)];
            for (int x = 0; x < w_; ++x) {
                if (!IsRoadCell(x, y))
                    continue;
                // A run opens where the cell before is not road and is stretched by each further
                // cell, so runs.back() exists whenever it is used.
                if (x == 0 || !IsRoadCell(x - 1, y))
                    runs.push_back({x, x});
                runs.back().end = x;
                runIndex_[At(x, y)] = static_cast<int>(runs.size()) - 1;
            }
        }
        for (int x = 0; x < w_; ++x) {
            auto& runs = columnRuns_[static_cast<std::size_t>(x)];
            for (int y = 0; y < h_; ++y) {
                if (!IsRoadCell(x, y))
                    continue;
                if (y == 0 || !IsRoadCell(x, y - 1))
                    runs.push_back({y, y});
                runs.back().end = y;
            }
        }
    }

    // Records a straight and claims its cells at once, so later passes see them as taken. Corners
    // are local and inclusive; width is measured across the road, not along it.
    void AddStraight(int direction, int x0, int y0, int x1, int y1, int width)
    {
        RoadStretch s;
        s.direction = direction;
        s.minColumn = x0;
        s.minRow = y0;
        s.maxColumn = x1;
        s.maxRow = y1;
        s.width = width;
        stretches_.push_back(std::move(s));
        MarkBlock(x0, y0, x1, y1, direction == kStretchNorthSouth ? kTraceNorthSouth : kTraceEastWest);
    }

    // Counts how many rows from y down have exactly this run. It stops at the box edge because
    // IsExactRowSpan refuses rows outside.
    int CountRows(int y, int a, int b) const
    {
        int count = 0;
        while (IsExactRowSpan(y + count, a, b))
            ++count;
        return count;
    }
    int CountColumns(int x, int a, int b) const
    {
        int count = 0;
        while (IsExactColumnSpan(x + count, a, b))
            ++count;
        return count;
    }

    // Stacks of identical bounded runs longer than they are wide.
    void FindNorthSouth()
    {
        for (int y = 0; y < h_; ++y) {
            for (const TraceRun& run : rowRuns_[static_cast<std::size_t>(y)]) {
                // A run repeated from the row above was already counted from the top of its stack.
                if (IsExactRowSpan(y - 1, run.start, run.end))
                    continue;
                const int count = CountRows(y, run.start, run.end);
                const int width = run.end - run.start + 1;
                // The stack must be strictly longer than wide: 3 columns by 4 rows is a straight,
                // 3 by 3 is not. No test for free cells is needed because this is the first pass
                // to claim any.
                if (width < count)
                    AddStraight(kStretchNorthSouth, run.start, y, run.end, y + count - 1, width);
            }
        }
    }

    void FindEastWest()
    {
        for (int x = 0; x < w_; ++x) {
            for (const TraceRun& run : columnRuns_[static_cast<std::size_t>(x)]) {
                if (IsExactColumnSpan(x - 1, run.start, run.end))
                    continue;
                const int count = CountColumns(x, run.start, run.end);
                const int width = run.end - run.start + 1;
                // North-south straights and painted diagonals have claimed cells by now, so a
                // block with even one taken cell is refused whole instead of being shortened.
                if (width < count && BlockFree(x, run.start, x + count - 1, run.end))
                    AddStraight(kStretchEastWest, x, run.start, x + count - 1, run.end, width);
            }
        }
    }

    // Square blocks between road above and below (or left and right), such
    // as the middle of a crossing's arm, count as straights too.
    void FindSquareNorthSouth()
    {
        for (int y = 0; y < h_; ++y) {
            for (const TraceRun& run : rowRuns_[static_cast<std::size_t>(y)]) {
                const int width = run.end - run.start + 1;
                if (width < 2 || IsExactRowSpan(y - 1, run.start, run.end))
                    continue;
                const int count = CountRows(y, run.start, run.end);
                // Only exact squares of at least 2 by 2 are left for this pass; longer stacks were
                // handled by FindNorthSouth.
                if (count != width || !BlockFree(run.start, y, run.end, y + count - 1))
                    continue;
                // Road must continue across the full width at both ends. Since the neighbouring
                // rows do not hold the same run, it is wider road there, and the square is a short
                // link between two wider parts.
                bool closed = true;
                for (int x = run.start; x <= run.end && closed; ++x)
                    closed = IsRoadCell(x, y - 1) && IsRoadCell(x, y + count);
                if (closed)
                    AddStraight(kStretchNorthSouth, run.start, y, run.end, y + count - 1, width);
            }
        }
    }

    void FindSquareEastWest()
    {
        // The same test turned sideways: column runs, with road needed along the whole left and
        // right edges.
        for (int x = 0; x < w_; ++x) {
            for (const TraceRun& run : columnRuns_[static_cast<std::size_t>(x)]) {
                const int height = run.end - run.start + 1;
                if (height < 2 || IsExactColumnSpan(x - 1, run.start, run.end))
                    continue;
                const int count = CountColumns(x, run.start, run.end);
                if (count != height || !BlockFree(x, run.start, x + count - 1, run.end))
                    continue;
                bool closed = true;
                for (int y = run.start; y <= run.end && closed; ++y)
                    closed = IsRoadCell(x - 1, y) && IsRoadCell(x + count, y);
                if (closed)
                    AddStraight(kStretchEastWest, x, run.start, x + count - 1, run.end, height);
            }
        }
    }

    // The three lists run in parallel, one entry per row from firstRow down. roadStart is where
    // the road proper begins, while runStart and runLength cover the whole run, and it is the
    // whole run that gets claimed, including cells beside the road's width.
    void AddDiagonal(int direction, int firstRow, std::vector<int32_t> roadStart,
                     std::vector<int32_t> runStart, std::vector<int32_t> runLength, int width)
    {
        RoadStretch s;
        s.direction = direction;
        s.width = width;
        s.minRow = firstRow;
        s.roadStart = std::move(roadStart);
        s.runStart = std::move(runStart);
        s.runLength = std::move(runLength);
        RecomputeDiagonalBox(s);
        for (std::size_t i = 0; i < s.runStart.size(); ++i)
            MarkBlock(s.runStart[i], s.minRow + static_cast<int>(i), s.runStart[i] + s.runLength[i] - 1,
                      s.minRow + static_cast<int>(i), kTraceDiagonal);
        stretches_.push_back(std::move(s));
    }

    // The box spans the road's width and the runs of the rows held, from
    // the first row (minRow) on.
    static void RecomputeDiagonalBox(RoadStretch& s)
    {
        // A diagonal without rows gets a box whose ends lie before its starts; minRow is left as
        // it was.
        if (s.runStart.empty()) {
            s.minColumn = 0;
            s.maxColumn = -1;
            s.maxRow = s.minRow - 1;
            return;
        }
        s.minColumn = std::numeric_limits<int32_t>::max();
        s.maxColumn = std::numeric_limits<int32_t>::min();
        for (std::size_t i = 0; i < s.runStart.size(); ++i) {
            // Both starts are needed: where a row was cut short, roadStart can lie left of its
            // run. Paint ending at 7 with width 3 starts the road at 5 even if the run starts at
            // 6.
            s.minColumn = std::min({s.minColumn, s.roadStart[i], s.runStart[i]});
            s.maxColumn =
                std::max({s.maxColumn, s.roadStart[i] + s.width - 1, s.runStart[i] + s.runLength[i] - 1});
        }
        s.maxRow = s.minRow + static_cast<int>(s.runStart.size()) - 1;
    }

    // Diagonals followed along the painted cells of a stroke's staircase.
    void FindPaintedDiagonals()
    {
        std::vector<DiagonalRowEntry> entries;
        std::vector<DiagonalRowEntry> bestEntries;
        for (int y = 0; y < h_; ++y) {
            const auto& runs = rowRuns_[static_cast<std::size_t>(y)];
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const TraceRun run = runs[r];
                // A quick refusal by the first cell alone; PaintedPart then checks the rest of the
                // run.
                if (!IsFree(run.start, y))
                    continue;
                int p = 0;
                int q = 0;
                if (!PaintedPart(y, run, p, q))
                    continue;
                // Each free run is tried as the top row of a diagonal, shifting one column left
                // and then one right per row. Both edges of the paint are tried as the anchor,
                // since one edge may stay regular where the other is cut short. The longer match
                // wins, and a tie keeps kAnchorPaintedEnd, tried first.
                for (const int d : {-1, 1}) {
                    int bestCount = 0;
                    int bestWidth = 0;
                    int bestPass = 0;
                    for (const int pass : {kAnchorPaintedEnd, kAnchorPaintedStart}) {
                        const int anchor = pass == kAnchorPaintedEnd ? q : p;
                        entries.assign(1, DiagonalRowEntry{run.start, run.end, p, q});
                        for (int s = 1; y + s < h_; ++s) {
                            // The anchored edge must move exactly one column per row: from q = 7
                            // with d = -1 it is expected at columns 6, 5 and 4 in the rows below.
                            // The cell just beyond must be unpainted, or the edge of the paint
                            // lies elsewhere.
                            const int x = anchor + s * d;
                            const int row = y + s;
                            if (!IsPaintedRoad(x, row))
                                break;
                            if (IsPaintedRoad(pass == kAnchorPaintedEnd ? x + 1 : x - 1, row))
                                break;
                            const TraceRun& next = RunAt(x, row);
                            int np = 0;
                            int nq = 0;
                            if (!PaintedPart(row, next, np, nq))
                                break;
                            if ((pass == kAnchorPaintedEnd ? nq : np) != x)
                                break;
                            entries.push_back({next.start, next.end, np, nq});
                        }
                        int width = 0;
                        const int count = FindConsistentRows(entries, pass, width);
                        // Only the rows that agreed are kept, so a staircase that goes wrong
                        // further down still yields its good upper part.
                        if (count > bestCount) {
                            bestCount = count;
                            bestWidth = width;
                            bestPass = pass;
                            bestEntries.assign(entries.begin(), entries.begin() + count);
                        }
                    }
                    if (bestCount < 3)
                        continue;
                    RecordPaintedDiagonal(d, y, bestEntries, bestWidth, bestPass);
                    // The run's cells are claimed now, so the other direction must not be tried
                    // from it.
                    break;
                }
            }
        }
    }

    // Decides whether the road's width comes from the paint or from the whole runs, then builds
    // the row lists. d gives the direction: a road that moves left going down is kStretchRising.
    void RecordPaintedDiagonal(int d, int firstRow, const std::vector<DiagonalRowEntry>& rows, int width,
                               int pass)
    {
        bool someExact = false;
        bool lengthsDiffer = false;
        const int firstLength = rows.front().runEnd - rows.front().runStart + 1;
        for (const DiagonalRowEntry& e : rows) {
            someExact = someExact || (e.runStart == e.paintedStart && e.runEnd == e.paintedEnd);
            lengthsDiffer = lengthsDiffer || e.runEnd - e.runStart + 1 != firstLength;
        }
        std::vector<int32_t> roadStart;
        std::vector<int32_t> runStart;
        std::vector<int32_t> runLength;
        // If some run is exactly its painted part, or run lengths differ, the extra cells are not
        // a regular part of the road and the paint sets the width. Otherwise the whole run is the
        // road: runs 2-5, 3-6, 4-7 painted on two cells each give width 4 and starts 2, 3, 4.
        const bool fromPainted = someExact || lengthsDiffer;
        const int roadWidth = fromPainted ? width : firstLength;
        for (const DiagonalRowEntry& e : rows) {
            // The start is measured from the anchored edge, so a row cut short on the other side
            // still lines up with its neighbours.
            if (fromPainted)
                roadStart.push_back(pass == kAnchorPaintedStart ? e.paintedStart : e.paintedEnd - width + 1);
            else
                roadStart.push_back(e.runStart);
            runStart.push_back(e.runStart);
            runLength.push_back(e.runEnd - e.runStart + 1);
        }
        AddDiagonal(d < 0 ? kStretchRising : kStretchFalling, firstRow, std::move(roadStart),
                    std::move(runStart), std::move(runLength), roadWidth);
    }

    // Diagonals of exact, equally wide spans shifted one column per row.
    void FindSpanDiagonals()
    {
        // Works on road cells alone, without looking at paint, for diagonals the painted pass did
        // not claim. Runs 5-6, 4-5, 3-4 in successive rows give a rising stretch of width 2.
        for (int y = 0; y < h_; ++y) {
            for (const TraceRun& run : rowRuns_[static_cast<std::size_t>(y)]) {
                const int a = run.start;
                const int b = run.end;
                if (!RowSpanFree(y, a, b))
                    continue;
                for (const int d : {-1, 1}) {
                    // The row above already continues this diagonal, so it is counted from its top
                    // row instead.
                    if (IsExactRowSpan(y - 1, a - d, b - d) && RowSpanFree(y - 1, a - d, b - d))
                        continue;
                    int count = 0;
                    while (IsExactRowSpan(y + count, a + count * d, b + count * d) &&
                           RowSpanFree(y + count, a + count * d, b + count * d))
                        ++count;
                    if (count < 3)
                        continue;
                    std::vector<int32_t> starts;
                    for (int k = 0; k < count; ++k)
                        starts.push_back(a + k * d);
                    const int width = b - a + 1;
                    AddDiagonal(d < 0 ? kStretchRising : kStretchFalling, y, starts, starts,
                                std::vector<int32_t>(static_cast<std::size_t>(count), width), width);
                    // One run belongs to at most one diagonal; its cells have just been claimed.
                    break;
                }
            }
        }
    }

    // A diagonal row whose painted part is exactly the straight's columns
    // while its run is longer: the row where a straight turns into the
    // diagonal, which the diagonal gives up.
    int DiagonalGivingRow(const RoadStretch& straight, int row, bool diagonalEndsThere) const
    {
        // Returns the index of the diagonal that should give up its row, or -1 if there is none.
        // Only the diagonal's outermost row on the straight's side is considered: its last when it
        // ends there, otherwise its first.
        for (std::size_t i = 0; i < stretches_.size(); ++i) {
            const RoadStretch& d = stretches_[i];
            if (!d.IsDiagonal() || d.IsEmpty() || d.runStart.empty())
                continue;
            const std::size_t k = diagonalEndsThere ? d.runStart.size() - 1 : 0;
            if (d.minRow + static_cast<int>(k) != row)
                continue;
            const int runStart = d.runStart[k];
            const int runEnd = runStart + d.runLength[k] - 1;
            // A run no wider than the straight has no extra cells to mark it as a turning row.
            if (d.runLength[k] <= straight.maxColumn - straight.minColumn + 1)
                continue;
            int p = -1;
            int q = -1;
            bool broken = false;
            for (int x = runStart; x <= runEnd; ++x) {
                if (!IsPaintedRoad(x, row))
                    continue;
                if (p >= 0 && q != x - 1)
                    broken = true;
                if (p < 0)
                    p = x;
                q = x;
            }
            if (!broken && p == straight.minColumn && q == straight.maxColumn)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Releases the cells of row k but leaves the lists alone, so it must run while entry k and
    // minRow still describe that row.
    void FreeDiagonalRow(RoadStretch& d, std::size_t k)
    {
        const int row = d.minRow + static_cast<int>(k);
        for (int x = d.runStart[k]; x < d.runStart[k] + d.runLength[k]; ++x)
            assign_[At(x, row)] = kTraceFree;
    }

    // Removes the first or last row of a diagonal. The cells are freed before the lists shrink,
    // because freeing reads them.
    void GiveUpDiagonalRow(RoadStretch& d, bool lastRow)
    {
        const std::size_t k = lastRow ? d.runStart.size() - 1 : 0;
        FreeDiagonalRow(d, k);
        const auto erase = [k](std::vector<int32_t>& list) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
        };
        erase(d.roadStart);
        erase(d.runStart);
        erase(d.runLength);
        // Entry 0 must go on describing row minRow after the first row is dropped.
        if (!lastRow)
            ++d.minRow;
        // Three rows are the least a diagonal may have, as in the passes that find them. One of
        // three rows giving up its last leaves two, so those are freed as well and the stretch
        // becomes empty.
        if (d.runStart.size() < 3) {
            for (std::size_t i = 0; i < d.runStart.size(); ++i)
                FreeDiagonalRow(d, i);
            d.roadStart.clear();
            d.runStart.clear();
            d.runLength.clear();
        }
        RecomputeDiagonalBox(d);
    }

    // Looks only at the line of cells just past one end of the straight. A diagonal running along
    // its side does not count.
    bool CrossSectionTouchesDiagonal(const RoadStretch& s, bool startEnd) const
    {
        if (s.direction == kStretchNorthSouth) {
            const int y = startEnd ? s.minRow - 1 : s.maxRow + 1;
            for (int x = s.minColumn; x <= s.maxColumn; ++x)
                if (IsRoadCell(x, y) && assign_[At(x, y)] == kTraceDiagonal)
                    return true;
        } else {
            const int x = startEnd ? s.minColumn - 1 : s.maxColumn + 1;
            for (int y = s.minRow; y <= s.maxRow; ++y)
                if (IsRoadCell(x, y) && assign_[At(x, y)] == kTraceDiagonal)
                    return true;
        }
        return false;
    }

    // Makes room for a node wherever a straight runs directly into a diagonal, by freeing one line
    // of cells between them. Without it the two would touch with no node to hold them both as
    // arms.
    void TrimStraightEnds()
    {
        for (std::size_t i = 0; i < stretches_.size(); ++i) {
            for (const bool startEnd : {true, false}) {
                RoadStretch& s = stretches_[i];
                // Tested again for the second end, since trimming the first may have used up a
                // one-line straight.
                if (s.IsDiagonal() || s.IsEmpty() || !CrossSectionTouchesDiagonal(s, startEnd))
                    continue;
                if (s.direction == kStretchNorthSouth) {
                    // Above the straight the diagonal's last row, below it the first.
                    const int row = startEnd ? s.minRow - 1 : s.maxRow + 1;
                    const int giving = DiagonalGivingRow(s, row, startEnd);
                    // The diagonal gives way if its outer row is the turning row, and the straight
                    // then keeps its full length. Otherwise the straight loses its own end row.
                    if (giving >= 0) {
                        GiveUpDiagonalRow(stretches_[static_cast<std::size_t>(giving)], startEnd);
                        continue;
                    }
                    const int y = startEnd ? s.minRow : s.maxRow;
                    MarkBlock(s.minColumn, y, s.maxColumn, y, kTraceFree);
                    (startEnd ? s.minRow : s.maxRow) += startEnd ? 1 : -1;
                } else {
                    // East-west straights have no turning row to look for, because diagonals are
                    // stored by rows, so they give up their own end column.
                    const int x = startEnd ? s.minColumn : s.maxColumn;
                    MarkBlock(x, s.minRow, x, s.maxRow, kTraceFree);
                    (startEnd ? s.minColumn : s.maxColumn) += startEnd ? 1 : -1;
                }
            }
        }
    }

    // A straight squeezed all along between kept pieces belongs to them.
    void DissolveBesideKept()
    {
        // Without keep rectangles excluded_ is all zero, so there is nothing to dissolve or to put
        // back.
        if (keep_.empty())
            return;
        for (RoadStretch& s : stretches_) {
            if (s.IsDiagonal() || s.IsEmpty())
                continue;
            // Every line along the straight needs a kept cell on at least one side, and the side
            // may change from line to line. A single line with none keeps the straight.
            bool flanked = true;
            if (s.direction == kStretchNorthSouth) {
                for (int y = s.minRow; y <= s.maxRow && flanked; ++y)
                    flanked = IsExcluded(s.minColumn - 1, y) || IsExcluded(s.maxColumn + 1, y);
            } else {
                for (int x = s.minColumn; x <= s.maxColumn && flanked; ++x)
                    flanked = IsExcluded(x, s.minRow - 1) || IsExcluded(x, s.maxRow + 1);
            }
            if (!flanked)
                continue;
            // The cells are freed before the box is turned inside out, since MarkBlock reads the
            // corners. The emptied stretch is erased later in Execute, and its cells join nodes.
            MarkBlock(s.minColumn, s.minRow, s.maxColumn, s.maxRow, kTraceFree);
            s.maxColumn = s.minColumn - 1;
            s.maxRow = s.minRow - 1;
        }
        // Kept cells become road again. No stretch could claim them while they were hidden, so
        // they are still free and FindNodes gathers them into nodes.
        for (std::size_t i = 0; i < excluded_.size(); ++i)
            if (excluded_[i] != 0)
                road_[i] = 1;
    }

    // Floods the road cells no stretch holds into nodes, joining neighbours that share an edge.
    // Cells that touch only at a corner end up in separate nodes unless a path of edges links
    // them.
    void FindNodes()
    {
        nodeOf_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), -1);
        std::vector<std::pair<int, int>> stack;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                if (!IsRoadCell(x, y) || !IsFree(x, y) || nodeOf_[At(x, y)] >= 0)
                    continue;
                const int id = static_cast<int>(nodes_.size());
                Node& node = nodes_.emplace_back();
                node.node.minColumn = x;
                node.node.minRow = y;
                node.node.maxColumn = x;
                node.node.maxRow = y;
                // Cells are marked when pushed, not when popped, so none enters the stack twice
                // and none is listed twice in its node.
                nodeOf_[At(x, y)] = id;
                stack.assign(1, {x, y});
                while (!stack.empty()) {
                    const auto [cx, cy] = stack.back();
                    stack.pop_back();
                    node.cells.push_back(static_cast<int>(At(cx, cy)));
                    node.node.minColumn = std::min(node.node.minColumn, cx);
                    node.node.minRow = std::min(node.node.minRow, cy);
                    node.node.maxColumn = std::max(node.node.maxColumn, cx);
                    node.node.maxRow = std::max(node.node.maxRow, cy);
                    constexpr int kStepX[4] = {0, 1, 0, -1};
                    constexpr int kStepY[4] = {-1, 0, 1, 0};
                    for (int k = 0; k < 4; ++k) {
                        const int nx = cx + kStepX[k];
                        const int ny = cy + kStepY[k];
                        if (!IsRoadCell(nx, ny) || !IsFree(nx, ny) || nodeOf_[At(nx, ny)] >= 0)
                            continue;
                        nodeOf_[At(nx, ny)] = id;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
        }
    }

    // Offers a stretch to each node cell along one line. The end of a stretch may border several
    // nodes, and each of them gets the arm. The side is seen from the node, not from the stretch.
    void ArmsAlongRow(int y, int x0, int x1, int side, int stretch, int position, int width)
    {
        for (int x = x0; x <= x1; ++x)
            if (IsRoadCell(x, y) && nodeOf_[At(x, y)] >= 0)
                nodes_[static_cast<std::size_t>(nodeOf_[At(x, y)])].node.AddArm(side, stretch, position,
                                                                                width);
    }
    void ArmsAlongColumn(int x, int y0, int y1, int side, int stretch, int position, int width)
    {
        for (int y = y0; y <= y1; ++y)
            if (IsRoadCell(x, y) && nodeOf_[At(x, y)] >= 0)
                nodes_[static_cast<std::size_t>(nodeOf_[At(x, y)])].node.AddArm(side, stretch, position,
                                                                                width);
    }

    // Positions are stored in map coordinates.
    void FindArms()
    {
        for (std::size_t i = 0; i < stretches_.size(); ++i) {
            const RoadStretch& s = stretches_[i];
            const int index = static_cast<int>(i);
            switch (s.direction) {
            case kStretchNorthSouth:
                // A node above a north-south stretch has it at its bottom, and a node below has it
                // at its top. The position is the stretch's first column, so it does not depend on
                // which node cell was touched.
                ArmsAlongRow(s.minRow - 1, s.minColumn, s.maxColumn, kSideBottom, index, s.minColumn + x0_,
                             s.width);
                ArmsAlongRow(s.maxRow + 1, s.minColumn, s.maxColumn, kSideTop, index, s.minColumn + x0_,
                             s.width);
                break;
            case kStretchEastWest:
                ArmsAlongColumn(s.minColumn - 1, s.minRow, s.maxRow, kSideRight, index, s.minRow + y0_,
                                s.width);
                ArmsAlongColumn(s.maxColumn + 1, s.minRow, s.maxRow, kSideLeft, index, s.minRow + y0_,
                                s.width);
                break;
            default: {
                // Diagonals are joined to nodes only above their first row and below their last,
                // along those rows' whole runs. front() and back() need at least one row, which
                // holds because empty stretches were erased before this.
                const int first = s.runStart.front();
                const int last = s.runStart.back();
                ArmsAlongRow(s.minRow - 1, first, first + s.runLength.front() - 1, kSideBottom, index,
                             first + x0_, s.width);
                ArmsAlongRow(s.maxRow + 1, last, last + s.runLength.back() - 1, kSideTop, index, last + x0_,
                             s.width);
                break;
            }
            }
        }
    }

    // A lone block of road with nothing leaving it is a straight that runs
    // the way the stroke mostly went.
    void TurnArmlessNodesIntoStraights()
    {
        // Runs after FindArms because it needs final arm counts. The straights it adds go to the
        // end of the list, so the stretch indices already stored in arms stay right.
        const auto flags = network_.CellFlags();
        std::vector<Node> kept;
        for (Node& node : nodes_) {
            const TraceNode& t = node.node;
            const int bw = t.maxColumn - t.minColumn + 1;
            const int bh = t.maxRow - t.minRow + 1;
            // Cells of kept pieces stay node cells even when nothing leaves them.
            const bool holdsKept = std::any_of(node.cells.begin(), node.cells.end(), [this](int c) {
                return excluded_[static_cast<std::size_t>(c)] != 0;
            });
            // A cell count equal to the box area means a filled rectangle: 6 cells in a 3 by 2 box
            // pass, 5 do not. Nodes of other shapes, or with arms, stay nodes.
            if (t.armCount != 0 || static_cast<int>(node.cells.size()) != bw * bh || holdsKept) {
                kept.push_back(std::move(node));
                continue;
            }
            int rowSteps = 0;
            int columnSteps = 0;
            for (const int c : node.cells) {
                // A cell with both step flags, or neither, votes for neither way.
                const uint8_t f = flags[MapAt(c % w_, c / w_)] & (kRoadCellRowStep | kRoadCellColumnStep);
                rowSteps += f == kRoadCellRowStep ? 1 : 0;
                columnSteps += f == kRoadCellColumnStep ? 1 : 0;
            }
            // A tie, including no votes at all, makes the block north-south. Width is the side
            // across the chosen direction: the height for east-west, the width for north-south.
            if (rowSteps > columnSteps)
                AddStraight(kStretchEastWest, t.minColumn, t.minRow, t.maxColumn, t.maxRow, bh);
            else
                AddStraight(kStretchNorthSouth, t.minColumn, t.minRow, t.maxColumn, t.maxRow, bw);
        }
        // Node indices change here, so nodeOf_ no longer matches nodes_ and must not be used
        // afterwards.
        nodes_ = std::move(kept);
    }

    // Puts the result in a fixed order, from top to bottom and left to right, and shifts it from
    // box to map coordinates. Widths, run lengths and arm positions are not shifted; the positions
    // were stored in map coordinates already.
    void WriteOutput()
    {
        std::vector<int> order(stretches_.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            const RoadStretch& sa = stretches_[static_cast<std::size_t>(a)];
            const RoadStretch& sb = stretches_[static_cast<std::size_t>(b)];
            return std::tie(sa.minRow, sa.minColumn, sa.direction) <
                   std::tie(sb.minRow, sb.minColumn, sb.direction);
        });
        std::vector<int> newIndex(stretches_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Arms refer to stretches by their old index, so the sort is done on indices and the
            // old-to-new mapping is kept. An order of 2, 0, 1 means old stretch 2 becomes 0, old 0
            // becomes 1 and old 1 becomes 2.
            newIndex[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
            RoadStretch s = std::move(stretches_[static_cast<std::size_t>(order[i])]);
            s.minColumn += x0_;
            s.maxColumn += x0_;
            s.minRow += y0_;
            s.maxRow += y0_;
            for (int32_t& c : s.roadStart)
                c += x0_;
            for (int32_t& c : s.runStart)
                c += x0_;
            out_.stretches.push_back(std::move(s));
        }

        std::stable_sort(nodes_.begin(), nodes_.end(), [](const Node& a, const Node& b) {
            return std::tie(a.node.minRow, a.node.minColumn) < std::tie(b.node.minRow, b.node.minColumn);
        });
        for (Node& node : nodes_) {
            TraceNode t = node.node;
            for (NodeArm& arm : std::span(t.arms.data(), static_cast<std::size_t>(t.armCount)))
                arm.stretch = newIndex[static_cast<std::size_t>(arm.stretch)];
            // Only the first armCount entries are in use; the rest of the array must stay out of
            // the sort.
            std::stable_sort(t.arms.begin(), t.arms.begin() + t.armCount,
                             [](const NodeArm& a, const NodeArm& b) {
                                 return std::tie(a.side, a.position) < std::tie(b.side, b.position);
                             });
            t.minColumn += x0_;
            t.maxColumn += x0_;
            t.minRow += y0_;
            t.maxRow += y0_;
            std::sort(node.cells.begin(), node.cells.end());
            // Nodes share one cell list in the output. Each holds the start and length of its own
            // part, so firstCell has to be read before its cells are appended.
            t.firstCell = static_cast<int32_t>(out_.cells.size());
            t.cellCount = static_cast<int32_t>(node.cells.size());
            for (const int c : node.cells)
                out_.cells.push_back(static_cast<int32_t>(MapAt(c % w_, c / w_)));
            out_.nodes.push_back(t);
        }
    }

    const CRoadNetwork& network_;
    RoadTrace& out_;
    int n_ = 0;
    int x0_ = 0;
    int y0_ = 0;
    int w_ = 0;
    int h_ = 0;
    uint16_t roadId_ = 0;
    // A view of the caller's rectangles, which must outlive the tracer.
    std::span<const TraceRect> keep_;

    // The four masks have one entry per box cell. road_ leaves out kept cells until
    // DissolveBesideKept restores them.
    std::vector<uint8_t> road_;
    std::vector<uint8_t> painted_;
    std::vector<uint8_t> assign_;
    std::vector<uint8_t> excluded_;
    std::vector<std::vector<TraceRun>> rowRuns_;
    std::vector<std::vector<TraceRun>> columnRuns_;
    // Index of a cell's run within its row's list, or -1 off the road.
    std::vector<int> runIndex_;
    // Index of the node holding a cell, or -1 for none.
    std::vector<int> nodeOf_;
    std::vector<RoadStretch> stretches_;
    std::vector<Node> nodes_;
};

} // namespace

// Clears the old result first, so a road that is not in use, missing grids or a bad box leaves the
// trace empty.
void RoadTrace::Trace(const CRoadNetwork& network, int road, std::span<const TraceRect> keep)
{
    Clear();
    if (!network.IsRoadInUse(road) || !network.HasGrids())
        return;
    const PaintedRoad& slot = *network.GetRoad(road);
    const int n = network.GetGridSize();
    // The tracer indexes the network's grids without bounds checks, so an empty box or one
    // reaching outside the map has to be turned away here.
    if (slot.minColumn > slot.maxColumn || slot.minRow > slot.maxRow || slot.minColumn < 0 ||
        slot.minRow < 0 || slot.maxColumn >= n || slot.maxRow >= n)
        return;
    RoadTracer(network, road, keep, *this).Execute();
}
