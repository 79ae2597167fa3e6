/*
 * Works out how one road is to be tiled: which pieces go on its ends, bends and junctions, and
 * which straight cross-sections fill the runs between. SolvePass traces the road into nodes and
 * stretches, then takes the nodes in trace order. For each it gathers the pieces that fit, chooses
 * one, writes its cells to the solution and ties the node's arms to it. The stretches are painted
 * after that, because their width, ends and starting cross-section come from the pieces. The
 * passes share a PassContext whose stretches and solution change as they go, so an earlier node
 * limits what a later one may use. What cannot be tiled becomes refused cells, in many cases with
 * an issue for the user.
 */
#include "roads/RoadAnalysis.h"

#include "roads/RoadFit.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Read together with kSideRowStep by the same index: 0 steps up, 1 right, 2 down, 3 left. Rows
// grow downwards here, so up is row -1.
constexpr std::array<int, 4> kSideColumnStep{0, 1, 0, -1};
constexpr std::array<int, 4> kSideRowStep{-1, 0, 1, 0};

// The remainder brought into 0..count-1 for negative values too, which C++'s % does not do: -1
// with a count of 4 gives -1 from %, and 3 here. Cross-section indices counted backwards from an
// end rely on this.
int PositiveModulo(int value, int count)
{
    // A straight without cross-sections would otherwise divide by zero.
    if (count <= 0)
        return 0;
    const int m = value % count;
    return m < 0 ? m + count : m;
}

// Column shift of a diagonal per row downwards.
int DiagonalShift(int direction)
{
    // Every direction other than rising gives +1, orthogonal ones included, so ask only for
    // diagonals. A rising band that starts at column 10 on one row starts at column 9 on the row
    // below.
    return direction == kStraightRising ? -1 : 1;
}

// The cross-section of the join's straight that its run shows.
int JoinCrossSection(const CPaintSet& set, const PaintSetPiece& piece, const PieceJoin& join)
{
    // A negative join length would turn into a huge size in the cast, so it is cut to 0 first.
    std::vector<uint16_t> run(static_cast<std::size_t>(std::max(join.length, 0)));
    const int read = ReadJoinRun(piece, join, run);
    // Only the cells really read are compared; a run that was cut short is matched at its shorter
    // length.
    run.resize(static_cast<std::size_t>(std::max(read, 0)));
    if (run.empty())
        return 0;
    const int count = set.CrossSectionCount(join.piece);
    // The join's own straight is tried first, and the lowest matching index wins when
    // cross-sections repeat.
    for (int k = 0; k < count; ++k) {
        if (set.StretchCrossSection(join.piece, k, static_cast<int>(run.size())) == run)
            return k;
    }
    // No cross-section of the join's own straight shows this run, so any straight of the same
    // direction that matches may supply the index.
    const PaintSetPiece* straight = set.GetPiece(join.piece);
    int matched = -1;
    int crossSection = 0;
    if (straight && set.MatchStraight(run, straight->straightDirection, matched, crossSection))
        return crossSection;
    return 0;
}

// Gives the first join on the side, or null. The count lets a caller tell a single join from
// several, since the returned pointer alone does not show that.
const PieceJoin* JoinOnSide(const PaintSetPiece& piece, int side, int* count = nullptr)
{
    const PieceJoin* found = nullptr;
    int n = 0;
    for (const PieceJoin& join : piece.joins) {
        if (join.side != side)
            continue;
        if (!found)
            found = &join;
        ++n;
    }
    if (count)
        *count = n;
    return found;
}

// A choice is avoided only for the same node key and piece together; the same piece stays open to
// nodes with another key.
bool IsAvoided(std::span<const AvoidedChoice> avoided, const PlacementKey& key, int piece)
{
    return std::any_of(avoided.begin(), avoided.end(),
                       [&](const AvoidedChoice& a) { return a.piece == piece && a.key == key; });
}

// The band start of a diagonal stretch on any row, continued along its line.
int BandStartAt(const WorkStretch& ws, int row)
{
    if (ws.bandStart.empty())
        return 0;
    // The row may lie before or after the stretch, as the line is simply extended. With a first
    // start of 10 on row 5 and a rising direction, row 3 gives 10 + (3 - 5) * -1 = 12.
    return ws.bandStart.front() + (row - ws.firstRow) * DiagonalShift(ws.direction);
}

// Whether the cell belongs to the stretch as it stands now, so the answer changes once AttachArm
// has moved or widened it. Along the stretch both ends are included; across it the range is half
// open.
bool InStretchBox(const WorkStretch& ws, int column, int row)
{
    if (ws.IsDiagonal()) {
        // The traced row's whole run belongs to the stretch, band or not.
        const RoadStretch& t = ws.traced;
        // The traced runs are indexed from the traced first row, not from ws.firstRow, which
        // AttachArm may have moved.
        const int tracedRow = row - t.minRow;
        if (tracedRow >= 0 && static_cast<std::size_t>(tracedRow) < t.runStart.size() &&
            static_cast<std::size_t>(tracedRow) < t.runLength.size()) {
            const int runStart = t.runStart[static_cast<std::size_t>(tracedRow)];
            if (column >= runStart && column < runStart + t.runLength[static_cast<std::size_t>(tracedRow)])
                return true;
        }
        if (row < ws.firstRow || row > ws.LastRow())
            return false;
        const int start = ws.bandStart[static_cast<std::size_t>(row - ws.firstRow)];
        return column >= start && column < start + ws.width;
    }
    const int across = ws.direction == kStraightVertical ? column : row;
    const int along = ws.direction == kStraightVertical ? row : column;
    return across >= ws.crossStart && across < ws.crossStart + ws.crossExtent && along >= ws.alongFirst &&
           along <= ws.alongLast;
}

// Whether a cell lies in line with the arm's stretch on the stretch's side of
// a piece at the given rectangle.
bool InArmLine(const WorkStretch& ws, int side, int column, int row, int left, int top, int right, int bottom)
{
    if (ws.IsDiagonal()) {
        // The band is extended past its own rows here, because the cells in question lie between
        // the stretch and the piece.
        const int start = BandStartAt(ws, row);
        if (column < start || column >= start + ws.width)
            return false;
        // A diagonal arm is taken to meet its piece at the top or the bottom; any side other than
        // top counts as bottom.
        return side == kSideTop ? row < top : row > bottom;
    }
    const int across = IsTopOrBottomSide(side) ? column : row;
    if (across < ws.crossStart || across >= ws.crossStart + ws.crossExtent)
        return false;
    switch (side) {
    case kSideTop:
        return row < top;
    case kSideBottom:
        return row > bottom;
    case kSideLeft:
        return column < left;
    default:
        return column > right;
    }
}

// Copies the traced stretches into a form the passes may change. The order is kept one to one, so
// a node arm's stretch number is valid for both lists.
std::vector<WorkStretch> MakeWorkStretches(const CPaintSet& set, const RoadTrace& trace)
{
    std::vector<WorkStretch> out;
    out.reserve(trace.stretches.size());
    for (const RoadStretch& s : trace.stretches) {
        WorkStretch ws;
        ws.traced = s;
        ws.direction = s.direction;
        ws.width = s.width;
        if (s.direction == kStraightVertical) {
            ws.crossStart = s.minColumn;
            ws.alongFirst = s.minRow;
            ws.alongLast = s.maxRow;
        } else if (s.direction == kStraightHorizontal) {
            ws.crossStart = s.minRow;
            ws.alongFirst = s.minColumn;
            ws.alongLast = s.maxColumn;
        }
        ws.crossExtent = s.width;
        if (IsDiagonalDirection(s.direction)) {
            // A diagonal is held as one start column per row, beginning at firstRow; its width is
            // the same on all of them.
            ws.firstRow = s.minRow;
            ws.bandStart.assign(s.roadStart.begin(), s.roadStart.end());
            int chosen = -1;
            int chosenWidth = s.width;
            // The first straight that can be drawn at the traced width is preferred, since the
            // band then keeps its place and width.
            for (int p = 0; p < set.GetPieceCount() && chosen < 0; ++p) {
                if (set.IsDiagonalStretchable(p, s.direction, s.width))
                    chosen = p;
            }
            // With none at that width, the first straight of the direction is taken at its own
            // width, and the band is recentred below.
            if (chosen < 0) {
                for (int p = 0; p < set.GetPieceCount() && chosen < 0; ++p) {
                    const PaintSetPiece* piece = set.GetPiece(p);
                    if (piece->straightDirection == s.direction) {
                        chosen = p;
                        chosenWidth = piece->width;
                    }
                }
            }
            ws.diagonalStraight = chosen;
            if (chosen >= 0 && chosenWidth != s.width) {
                const int diff = s.width - chosenWidth;
                // Half the difference, rounded down for both signs so that the centre moves the
                // same way. A band of 5 drawn with a straight of 2 starts (5 - 2) / 2 = 1 column
                // later; one of 2 drawn with 5 has diff -3 and starts 2 columns earlier.
                const int shift = diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
                for (int32_t& start : ws.bandStart)
                    start += shift;
                ws.width = chosenWidth;
            }
        }
        out.push_back(std::move(ws));
    }
    return out;
}

// What SolvePass needs to know about a node before it looks for pieces. doubled means that two
// arms leave by the same side, which a key cannot express; anyDiagonal means that at least one arm
// is a diagonal stretch.
struct NodeFacts
{
    PlacementKey key;
    bool doubled = false;
    bool anyDiagonal = false;
    bool hasSide[4] = {false, false, false, false};
};

// Must run before the node's arms are attached only in so far as the key is concerned with traced
// positions: it reads the node's arms and not the moved stretches.
NodeFacts FactsOf(const TraceNode& node, const std::vector<WorkStretch>& stretches)
{
    NodeFacts facts;
    facts.key = NodeKey(node, &facts.doubled);
    for (int a = 0; a < node.armCount; ++a) {
        const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
        facts.hasSide[arm.side & 3] = true;
        if (arm.stretch >= 0 && arm.stretch < static_cast<int>(stretches.size()) &&
            stretches[static_cast<std::size_t>(arm.stretch)].IsDiagonal())
            facts.anyDiagonal = true;
    }
    return facts;
}

// Refuses every node cell the pass has not set, and records the problem.
void AddNodeIssue(const PassContext& pass, const TraceNode& node, const PlacementKey& key, int type)
{
    PaintIssue issue;
    issue.type = type;
    issue.road = pass.road;
    const int n = pass.N();
    if (node.cellCount > 0) {
        // Cell numbers are row * n + column, so % gives the column and / the row. The issue points
        // at the node's first cell, or at the corner of its box when it has no cells.
        const int first = pass.trace.cells[static_cast<std::size_t>(node.firstCell)];
        issue.column = first % n;
        issue.row = first / n;
    } else {
        issue.column = node.minColumn;
        issue.row = node.minRow;
    }
    issue.key = key;
    pass.solution.issues.push_back(std::move(issue));
    // Cells that a piece of another node has already taken keep their tile; only untouched ones
    // are refused.
    for (int i = 0; i < node.cellCount; ++i) {
        const int cell = pass.trace.cells[static_cast<std::size_t>(node.firstCell + i)];
        if (SolutionStateAt(pass.solution, cell) == kSolutionUntouched)
            pass.solution.SetCell(cell, kSolutionRefusedCell, 0);
    }
}

// Whether a piece, or the part of a diagonal beside it, may cover the cell. Allowed are the node's
// own cells, cells of its arms' stretches when nodeForArms is given, and empty cells that do not
// touch another road. Cells already held by a piece or refused are out, as are the road's cells
// that belong elsewhere.
bool CellFreeForPiece(const PassContext& pass, const TraceNode& node, const TraceNode* nodeForArms,
                      int column, int row)
{
    // The map test comes first because the lookups after it use the cell as an index.
    if (!pass.OnMap(column, row))
        return false;
    const int owner = pass.RoadAtCell(column, row);
    if (owner >= 0 && owner != pass.road)
        return false;
    const uint8_t state = SolutionStateAt(pass.solution, pass.CellIndex(column, row));
    if (state == kSolutionPieceCell || state == kSolutionRefusedCell)
        return false;
    if (owner == pass.road) {
        if (IsNodeCell(pass.trace, node, pass.CellIndex(column, row)))
            return true;
        if (nodeForArms) {
            for (int a = 0; a < nodeForArms->armCount; ++a) {
                const NodeArm& arm = nodeForArms->arms[static_cast<std::size_t>(a)];
                if (InStretchBox(pass.stretches[static_cast<std::size_t>(arm.stretch)], column, row))
                    return true;
            }
        }
        return false;
    }
    // An empty cell beside another road is refused, since a tile there would make the two roads
    // meet.
    return !pass.TouchesOtherRoad(column, row);
}

// The cross-section index of a run position: continued from the first
// end's index, else counted back from the second end's, else from 0.
int RunIndex(const WorkStretch& ws, int position, int runLength, int count)
{
    // The first end lies next to the run's position 0, so the index goes on from it: with 2 at
    // that end and 4 cross-sections, the run reads 3, 0, 1, 2. If both ends are known, this one
    // decides.
    if (ws.endCrossSection[0] >= 0)
        return PositiveModulo(ws.endCrossSection[0] + 1 + position, count);
    // Counted so that the last position comes just before the second end. With 0 at that end, 4
    // cross-sections and a run of 5, position 4 gives -1, which wraps to 3, and position 3 gives
    // 2.
    if (ws.endCrossSection[1] >= 0)
        return PositiveModulo(ws.endCrossSection[1] - 1 - (runLength - 1 - position), count);
    return PositiveModulo(position, count);
}

// A stretch has no node, so its issue carries a key with no sides and -1 for each arm start.
void AddStretchIssue(const PassContext& pass, int column, int row)
{
    PaintIssue issue;
    issue.type = kIssueNoStraight;
    issue.road = pass.road;
    issue.column = column;
    issue.row = row;
    issue.key = PlacementKey{0, {-1, -1, -1, -1}};
    pass.solution.issues.push_back(std::move(issue));
}

// Paints a vertical or horizontal stretch after the pieces stand. crossExtent may be wider than
// the traced road by now, because AttachArm sets it to the length of the join.
void PaintOrthogonalStretch(const PassContext& pass, const WorkStretch& ws)
{
    const CPaintSet& set = pass.set;
    const int width = ws.crossExtent;
    int straight = -1;
    // The straights that the pieces at the ends join are preferred, so that the run carries on
    // their look. An end without a piece holds a negative number and is passed over.
    for (int end = 0; end < 2 && straight < 0; ++end) {
        const int s = ws.endStraight[static_cast<std::size_t>(end)];
        if (s >= 0 && set.IsStraightUsableAt(s, ws.direction, width))
            straight = s;
    }
    // Neither end offers a usable straight: the first one in the set with the right direction and
    // width is taken.
    for (int p = 0; p < set.GetPieceCount() && straight < 0; ++p) {
        if (set.GetPiece(p)->straightDirection == ws.direction &&
            set.IsStraightUsableAt(p, ws.direction, width))
            straight = p;
    }
    const bool vertical = ws.direction == kStraightVertical;
    // Turns a position along and across the stretch into column and row, so the rest of the method
    // serves both directions.
    auto cellOf = [&](int along, int across) {
        return vertical ? std::pair<int, int>{across, along} : std::pair<int, int>{along, across};
    };
    // Nothing can be drawn at this width. The stretch gets one issue at its start, and those of
    // the road's own cells that are still untouched are refused.
    if (straight < 0 || width <= 0) {
        const auto [c0, r0] = cellOf(ws.alongFirst, ws.crossStart);
        AddStretchIssue(pass, c0, r0);
        for (int along = ws.alongFirst; along <= ws.alongLast; ++along)
            for (int across = ws.crossStart; across < ws.crossStart + width; ++across) {
                const auto [c, r] = cellOf(along, across);
                if (pass.OnMap(c, r) && pass.IsOwnCell(c, r) &&
                    SolutionStateAt(pass.solution, pass.CellIndex(c, r)) == kSolutionUntouched)
                    pass.solution.SetCell(pass.CellIndex(c, r), kSolutionRefusedCell, 0);
            }
        return;
    }
    // A single piece cell is enough to count the whole line across as covered.
    auto coveredByPiece = [&](int along) {
        for (int across = ws.crossStart; across < ws.crossStart + width; ++across) {
            const auto [c, r] = cellOf(along, across);
            if (pass.OnMap(c, r) &&
                SolutionStateAt(pass.solution, pass.CellIndex(c, r)) == kSolutionPieceCell)
                return true;
        }
        return false;
    };
    // The lines that pieces cover are trimmed from both ends, so that position 0 is the first line
    // beside the piece and RunIndex continues its cross-section without a gap. If everything is
    // covered, first passes last and nothing is painted.
    int first = ws.alongFirst;
    int last = ws.alongLast;
    while (first <= last && coveredByPiece(first))
        ++first;
    while (last >= first && coveredByPiece(last))
        --last;
    const int count = set.CrossSectionCount(straight);
    const int runLength = last - first + 1;
    for (int along = first; along <= last; ++along) {
        const int index = RunIndex(ws, along - first, runLength, count);
        const std::vector<uint16_t> cs = set.StretchCrossSection(straight, index, width);
        for (int i = 0; i < width; ++i) {
            const auto [c, r] = cellOf(along, ws.crossStart + i);
            if (!pass.OnMap(c, r))
                continue;
            const int cell = pass.CellIndex(c, r);
            const int owner = pass.RoadAtCell(c, r);
            // A piece's cells in the middle of the run are left alone, and so are other roads'
            // cells. Empty cells are painted, which is how a widened stretch grows over them.
            if (SolutionStateAt(pass.solution, cell) == kSolutionUntouched &&
                (owner < 0 || owner == pass.road))
                pass.solution.SetCell(cell, kSolutionStretchCell, cs[static_cast<std::size_t>(i)]);
        }
    }
}

// Paints a diagonal band row by row. Unlike the orthogonal case, the whole band is checked before
// the first cell is set, so a band is either drawn in full or refused.
void PaintDiagonalStretch(const PassContext& pass, const WorkStretch& ws)
{
    const CPaintSet& set = pass.set;
    const int width = ws.width;
    int straight = -1;
    // An attached band has taken its width from a join, so the straight is looked up again for
    // that width. A band without a piece keeps the straight and width that MakeWorkStretches
    // settled on.
    if (ws.attached) {
        for (int end = 0; end < 2 && straight < 0; ++end) {
            const int s = ws.endStraight[static_cast<std::size_t>(end)];
            if (s >= 0 && set.IsDiagonalStretchable(s, ws.direction, width))
                straight = s;
        }
        for (int p = 0; p < set.GetPieceCount() && straight < 0; ++p) {
            if (set.IsDiagonalStretchable(p, ws.direction, width))
                straight = p;
        }
    } else {
        straight = ws.diagonalStraight;
    }
    bool problem = straight < 0 || ws.bandStart.empty() || width <= 0;
    for (std::size_t i = 0; i < ws.bandStart.size() && !problem; ++i) {
        const int row = ws.firstRow + static_cast<int>(i);
        const int start = ws.bandStart[i];
        // The cells just left and right of the band are checked as well: if one belongs to this
        // road and has already been set, the band would run right against it, and it is refused.
        for (const int column : {start - 1, start + width}) {
            if (pass.OnMap(column, row) && pass.IsOwnCell(column, row) &&
                SolutionStateAt(pass.solution, pass.CellIndex(column, row)) != kSolutionUntouched)
                problem = true;
        }
        for (int column = start; column < start + width && !problem; ++column) {
            if (!pass.OnMap(column, row)) {
                problem = true;
                break;
            }
            // Cells already set, such as a piece's, are skipped here and again when painting, so
            // they do not count as a problem.
            if (SolutionStateAt(pass.solution, pass.CellIndex(column, row)) != kSolutionUntouched)
                continue;
            const int owner = pass.RoadAtCell(column, row);
            if ((owner >= 0 && owner != pass.road) || (owner < 0 && pass.TouchesOtherRoad(column, row)))
                problem = true;
        }
    }
    if (problem) {
        // Without a band there is no start column to point at, so the issue falls back on the
        // corner of the traced stretch.
        AddStretchIssue(pass, ws.bandStart.empty() ? ws.traced.minColumn : ws.bandStart.front(),
                        ws.bandStart.empty() ? ws.traced.minRow : ws.firstRow);
        for (std::size_t i = 0; i < ws.bandStart.size(); ++i) {
            const int row = ws.firstRow + static_cast<int>(i);
            for (int column = ws.bandStart[i]; column < ws.bandStart[i] + width; ++column) {
                if (pass.OnMap(column, row) && pass.IsOwnCell(column, row) &&
                    SolutionStateAt(pass.solution, pass.CellIndex(column, row)) == kSolutionUntouched)
                    pass.solution.SetCell(pass.CellIndex(column, row), kSolutionRefusedCell, 0);
            }
        }
        return;
    }
    // No map test is needed here: the check above has found every cell of the band on the map, or
    // the method would have returned.
    auto coveredByPiece = [&](std::size_t i) {
        const int row = ws.firstRow + static_cast<int>(i);
        for (int column = ws.bandStart[i]; column < ws.bandStart[i] + width; ++column) {
            if (SolutionStateAt(pass.solution, pass.CellIndex(column, row)) == kSolutionPieceCell)
                return true;
        }
        return false;
    };
    // first and last are places in bandStart, not map rows. Trimming the covered rows makes
    // RunIndex start right beside the piece, as in the orthogonal case.
    int first = 0;
    int last = static_cast<int>(ws.bandStart.size()) - 1;
    while (first <= last && coveredByPiece(static_cast<std::size_t>(first)))
        ++first;
    while (last >= first && coveredByPiece(static_cast<std::size_t>(last)))
        --last;
    const int count = set.CrossSectionCount(straight);
    const int runLength = last - first + 1;
    for (int i = first; i <= last; ++i) {
        const int row = ws.firstRow + i;
        const int index = RunIndex(ws, i - first, runLength, count);
        const std::vector<uint16_t> cs = set.StretchCrossSection(straight, index, width);
        for (int j = 0; j < width; ++j) {
            const int column = ws.bandStart[static_cast<std::size_t>(i)] + j;
            const int cell = pass.CellIndex(column, row);
            const int owner = pass.RoadAtCell(column, row);
            if (SolutionStateAt(pass.solution, cell) == kSolutionUntouched &&
                (owner < 0 || owner == pass.road))
                pass.solution.SetCell(cell, kSolutionStretchCell, cs[static_cast<std::size_t>(j)]);
        }
    }
}

} // namespace

// Only cells of this road count; a painted cell of another road gives false, as does a place off
// the map.
bool PassContext::IsPainted(int column, int row) const
{
    if (!OnMap(column, row) || !IsOwnCell(column, row))
        return false;
    return (network.CellFlags()[static_cast<std::size_t>(CellIndex(column, row))] & kRoadCellPainted) != 0;
}

// Looks at the four cells that share an edge, not at the corners. Neighbours off the map count as
// no road, and the owner of the cell itself is not considered.
bool PassContext::TouchesOtherRoad(int column, int row) const
{
    for (int side = 0; side < 4; ++side) {
        const int c = column + kSideColumnStep[static_cast<std::size_t>(side)];
        const int r = row + kSideRowStep[static_cast<std::size_t>(side)];
        const int owner = OnMap(c, r) ? RoadAtCell(c, r) : -1;
        if (owner >= 0 && owner != road)
            return true;
    }
    return false;
}

// Names a node by the sides its arms leave on and the position of the arm on each. Placements and
// descriptors are matched by this key, so a choice is found again as long as the arms stay where
// they are.
PlacementKey NodeKey(const TraceNode& node, bool* doubled)
{
    PlacementKey key;
    bool twice = false;
    for (int a = 0; a < node.armCount; ++a) {
        const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
        const int side = arm.side & 3;
        // A key holds one arm for each side. The first one stays, and a second is only reported
        // through doubled; arms on sides 0 and 1 give a mask of 1 + 2 = 3.
        if (key.sideMask & (1 << side)) {
            twice = true;
            continue;
        }
        key.sideMask |= 1 << side;
        key.armStart[static_cast<std::size_t>(side)] = arm.position;
    }
    if (doubled)
        *doubled = twice;
    return key;
}

// A binary search, so the node's section of trace.cells has to be in ascending order of cell
// number.
bool IsNodeCell(const RoadTrace& trace, const TraceNode& node, int cellIndex)
{
    const auto begin = trace.cells.begin() + node.firstCell;
    const auto end = begin + node.cellCount;
    return std::binary_search(begin, end, cellIndex);
}

// The assembled T is no member of the set; its number stands for the piece the caller passes in.
// The result is null if the caller has none, and the pointer is good only as long as that piece.
const PaintSetPiece* PieceOf(const CPaintSet& set, int piece, const PaintSetPiece* assembledT)
{
    if (piece == kPieceAssembledT)
        return assembledT;
    return set.GetPiece(piece);
}

// Collects the cells of a diagonal that lie beside the piece: where a diagonal join crosses the
// piece's left or right edge, its band goes on outside the rectangle. The cells and their tiles
// are returned in parallel lists, and the result counts the ones that fell off the map and are not
// listed.
int OverhangCells(const CPaintSet& set, int piece, int cornerColumn, int cornerRow, int n,
                  std::vector<int32_t>& cells, std::vector<uint16_t>& values,
                  const PaintSetPiece* pieceOverride)
{
    cells.clear();
    values.clear();
    const PaintSetPiece* p = pieceOverride ? pieceOverride : set.GetPiece(piece);
    // A piece passed in as an override is treated as having no overhang. The lists have been
    // emptied by now, so a caller never sees those of an earlier call.
    if (!p || pieceOverride)
        return 0;
    int outside = 0;
    for (const PieceJoin& join : p->joins) {
        if (!set.IsDiagonalOverhang(piece, join))
            continue;
        const PaintSetPiece* straight = set.GetPiece(join.piece);
        const int count = set.CrossSectionCount(join.piece);
        if (!straight || count <= 0)
            continue;
        const int dx = DiagonalShift(straight->straightDirection);
        // The join's cross-section, read from the part of its run inside the piece.
        int k0 = 0;
        {
            std::vector<uint16_t> run(static_cast<std::size_t>(join.length));
            ReadJoinRun(*p, join, run);
            // Finds the cross-section that the join shows. Only the places inside the piece are
            // compared, because the piece has no tiles for the rest; without a match the index
            // stays 0.
            for (int k = 0; k < count; ++k) {
                const std::vector<uint16_t> cs = set.StretchCrossSection(join.piece, k, join.length);
                bool same = true;
                for (int i = 0; i < join.length && same; ++i) {
                    const int local = join.offset + i;
                    if (local >= 0 && local < p->width &&
                        cs[static_cast<std::size_t>(i)] != run[static_cast<std::size_t>(i)])
                        same = false;
                }
                if (same) {
                    k0 = k;
                    break;
                }
            }
        }
        // Follows the band from the join into the piece, downwards from a top join and upwards
        // from a bottom one. Take a top join with offset -1, length 3 and a shift of +1: row 0
        // covers -1, 0 and 1, so one cell lies outside; row 1 covers 0 to 2, and the walk ends.
        for (int r = 0; r < p->height; ++r) {
            const int pieceRow = join.side == kSideTop ? r : p->height - 1 - r;
            const int start = join.side == kSideTop ? join.offset + r * dx : join.offset - r * dx;
            // Cross-sections count up from row to row downwards, so going up from a bottom join
            // they count back.
            const int index = PositiveModulo(join.side == kSideTop ? k0 + r : k0 - r, count);
            const std::vector<uint16_t> cs = set.StretchCrossSection(join.piece, index, join.length);
            bool any = false;
            for (int i = 0; i < join.length; ++i) {
                const int local = start + i;
                if (local >= 0 && local < p->width)
                    continue;
                any = true;
                const int column = cornerColumn + local;
                const int row = cornerRow + pieceRow;
                if (column < 0 || row < 0 || column >= n || row >= n) {
                    ++outside;
                    continue;
                }
                cells.push_back(row * n + column);
                values.push_back(cs[static_cast<std::size_t>(i)]);
            }
            // The band has moved fully inside the piece, so the rows further on are not looked at.
            if (!any)
                break;
        }
    }
    return outside;
}

// Whether a recorded placement is still on the map exactly as placed: each of its cells must
// belong to the road, carry the piece flag and hold the piece's tile. A change to one cell is
// enough to fail it. rect is inclusive and written only on success.
bool PlacementIntact(const CRoadNetwork& network, int road, const CPaintSet& set, int index,
                     std::span<const uint8_t> refusedMask, TraceRect* rect)
{
    if (index < 0 || index >= network.GetPlacementCount())
        return false;
    const PiecePlacement& placement = network.Placements()[static_cast<std::size_t>(index)];
    if (placement.road != road || !set.IsValidPiece(placement.pieceIndex))
        return false;
    const PaintSetPiece* piece = set.GetPiece(placement.pieceIndex);
    const int n = network.GetGridSize();
    const int left = placement.cornerColumn;
    const int top = placement.cornerRow;
    // The piece must lie wholly inside the grid before its cells are used as indices.
    if (left < 0 || top < 0 || left + piece->width > n || top + piece->height > n)
        return false;
    const auto ids = network.RoadIds();
    const auto flags = network.CellFlags();
    const auto tiles = network.PieceCells();
    for (int r = 0; r < piece->height; ++r)
        for (int c = 0; c < piece->width; ++c) {
            // The id grid holds the road number plus one, hence the comparison with road + 1.
            const auto cell = static_cast<std::size_t>((top + r) * n + left + c);
            if (ids[cell] != road + 1 || (flags[cell] & kRoadCellHasPiece) == 0 ||
                tiles[cell] != piece->Cell(c, r))
                return false;
            // The mask is optional; when given, it is indexed by cell like the other grids, and
            // one marked cell rules the placement out.
            if (!refusedMask.empty() && refusedMask[cell] != 0)
                return false;
        }
    if (rect)
        *rect = TraceRect{left, top, left + piece->width - 1, top + piece->height - 1};
    return true;
}

// Lists the pieces and positions that could stand on the node. A piece must have one matching join
// for each arm, line up with the stretches, cover only free cells and leave no painted node cell
// uncovered. If exact fits exist, only they are returned; otherwise all fits are, closest width
// first. The same piece may appear at several positions.
void FindNodeCandidates(const PassContext& pass, const TraceNode& node, const PlacementKey& key,
                        const PaintSetPiece* assembledT, std::vector<PieceCandidate>& candidates)
{
    candidates.clear();
    const CPaintSet& set = pass.set;
    const int armCount = node.armCount;
    std::vector<PieceCandidate> accepted;
    // One step more than the set has pieces: the last one tries the assembled T, which is skipped
    // when the caller passed none.
    for (int index = 0; index <= set.GetPieceCount(); ++index) {
        const int pieceIndex = index < set.GetPieceCount() ? index : kPieceAssembledT;
        const PaintSetPiece* piece = PieceOf(set, pieceIndex, assembledT);
        if (!piece || piece->straightDirection != kStraightNone ||
            static_cast<int>(piece->joins.size()) != armCount || IsAvoided(pass.avoided, key, pieceIndex))
            continue;
        // Each arm meets exactly one join on its side, continuing its direction.
        std::array<const PieceJoin*, 8> joins{};
        bool ok = true;
        for (int a = 0; a < armCount && ok; ++a) {
            const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
            int count = 0;
            // Two joins on one side would leave open which of them the arm meets, so such a piece
            // is dropped.
            const PieceJoin* join = JoinOnSide(*piece, arm.side, &count);
            if (count != 1) {
                ok = false;
                break;
            }
            const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
            const PaintSetPiece* straight = set.GetPiece(join->piece);
            // The join continues the arm if its own straight has the arm's direction, or failing
            // that, if its run of tiles is found in some straight of that direction.
            bool continues = straight && straight->straightDirection == ws.direction;
            if (!continues) {
                std::vector<uint16_t> run(static_cast<std::size_t>(std::max(join->length, 0)));
                const int read = ReadJoinRun(*piece, *join, run);
                run.resize(static_cast<std::size_t>(std::max(read, 0)));
                int matched = -1;
                int cs = 0;
                continues = !run.empty() && set.MatchStraight(run, ws.direction, matched, cs);
            }
            if (!continues)
                ok = false;
            joins[static_cast<std::size_t>(a)] = join;
        }
        if (!ok)
            continue;

        // How far the piece may slide against each arm. A road painted narrower than the join can
        // lie anywhere within its width: a join of 4 on a stretch of 2 has a slack of 2, so
        // offsets 0, 1 and 2 are tried. Junctions, attached arms and diagonals get none.
        std::array<int, 8> slack{};
        int columnSlack = 0;
        int rowSlack = 0;
        int firstTopBottom = -1;
        int firstLeftRight = -1;
        bool hasTop = false;
        bool hasLeft = false;
        for (int a = 0; a < armCount; ++a) {
            const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
            const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
            const PieceJoin& join = *joins[static_cast<std::size_t>(a)];
            if (!ws.IsDiagonal() && ws.crossExtent < join.length && !ws.attached && armCount <= 2)
                slack[static_cast<std::size_t>(a)] = join.length - ws.crossExtent;
            if (IsTopOrBottomSide(arm.side)) {
                columnSlack = std::max(columnSlack, slack[static_cast<std::size_t>(a)]);
                if (firstTopBottom < 0)
                    firstTopBottom = a;
            } else {
                rowSlack = std::max(rowSlack, slack[static_cast<std::size_t>(a)]);
                if (firstLeftRight < 0)
                    firstLeftRight = a;
            }
            hasTop = hasTop || arm.side == kSideTop;
            hasLeft = hasLeft || arm.side == kSideLeft;
        }

        // Offset 0, 0 comes first and lines up the starts of join and stretch; larger offsets move
        // the piece left or up.
        for (int rowOffset = 0; rowOffset <= rowSlack; ++rowOffset)
            for (int columnOffset = 0; columnOffset <= columnSlack; ++columnOffset) {
                int column = 0;
                int row = 0;
                // An arm at the top or bottom fixes the column, one at the left or right fixes the
                // row. Where no arm fixes it, the piece is set flush with the side of the node's
                // box that its arm comes from.
                if (firstTopBottom >= 0) {
                    const NodeArm& arm = node.arms[static_cast<std::size_t>(firstTopBottom)];
                    const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
                    const PieceJoin& join = *joins[static_cast<std::size_t>(firstTopBottom)];
                    if (ws.IsDiagonal()) {
                        // The band's nearest row is one row away from the piece, so one shift is
                        // taken back. If the band below starts at column 7, rising, and the join
                        // has offset 1, the piece's column is 7 + 1 - 1 = 7.
                        const int dx = DiagonalShift(ws.direction);
                        if (arm.side == kSideBottom)
                            column = ws.bandStart.front() - dx - join.offset;
                        else
                            column = ws.bandStart.back() + dx - join.offset;
                    } else {
                        column = ws.crossStart - join.offset - columnOffset;
                    }
                } else {
                    column = hasLeft ? node.minColumn : node.maxColumn - piece->width + 1;
                }
                if (firstLeftRight >= 0) {
                    const NodeArm& arm = node.arms[static_cast<std::size_t>(firstLeftRight)];
                    const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
                    const PieceJoin& join = *joins[static_cast<std::size_t>(firstLeftRight)];
                    row = ws.crossStart - join.offset - rowOffset;
                } else {
                    row = hasTop ? node.minRow : node.maxRow - piece->height + 1;
                }
                const bool firstPair = rowOffset == 0 && columnOffset == 0;
                bool fits = true;
                for (int a = 0; a < armCount && fits; ++a) {
                    const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
                    const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
                    const PieceJoin& join = *joins[static_cast<std::size_t>(a)];
                    if (ws.IsDiagonal()) {
                        // A band already tied to a piece at its other end can no longer move, so
                        // its column, row and width must agree exactly. A free band is laid anew
                        // by AttachArm.
                        if (ws.attached) {
                            const int dx = DiagonalShift(ws.direction);
                            const int expected = arm.side == kSideBottom ? column + join.offset + dx
                                                                         : column + join.offset - dx;
                            const int actual =
                                arm.side == kSideBottom ? ws.bandStart.front() : ws.bandStart.back();
                            const int expectedRow = arm.side == kSideBottom ? row + piece->height : row - 1;
                            const int actualRow = arm.side == kSideBottom ? ws.firstRow : ws.LastRow();
                            if (expected != actual || expectedRow != actualRow || ws.width != join.length)
                                fits = false;
                        }
                        continue;
                    }
                    const int base = IsTopOrBottomSide(arm.side) ? column : row;
                    // How far into the join the stretch begins. The unshifted position demands 0
                    // for each orthogonal arm; the shifted ones allow anything up to that arm's
                    // slack.
                    const int distance = ws.crossStart - (base + join.offset);
                    if (firstPair ? distance != 0
                                  : (distance < 0 || distance > slack[static_cast<std::size_t>(a)]))
                        fits = false;
                    // Junction arms, and stretches that already hang on another piece, cannot be
                    // widened, so their width must equal the join's.
                    if ((armCount >= 3 || ws.attached) && ws.crossExtent != join.length)
                        fits = false;
                }
                if (!fits)
                    continue;

                const int right = column + piece->width - 1;
                const int bottom = row + piece->height - 1;
                // The piece is a rectangle, so testing two opposite corners covers all of it.
                if (!pass.OnMap(column, row) || !pass.OnMap(right, bottom))
                    continue;
                for (int r = row; r <= bottom && fits; ++r)
                    for (int c = column; c <= right && fits; ++c)
                        fits = CellFreeForPiece(pass, node, &node, c, r);
                if (!fits)
                    continue;
                std::vector<int32_t> overhang;
                std::vector<uint16_t> overhangValues;
                // A diagonal part that would fall off the map rules out the position.
                if (OverhangCells(set, pieceIndex, column, row, pass.N(), overhang, overhangValues,
                                  pieceIndex == kPieceAssembledT ? piece : nullptr) > 0)
                    continue;
                for (const int32_t cell : overhang) {
                    if (!CellFreeForPiece(pass, node, &node, cell % pass.N(), cell / pass.N())) {
                        fits = false;
                        break;
                    }
                }
                if (!fits)
                    continue;
                // Every painted node cell is covered, or lies in line with an arm beyond the piece.
                for (int i = 0; i < node.cellCount && fits; ++i) {
                    const int cell = pass.trace.cells[static_cast<std::size_t>(node.firstCell + i)];
                    const int c = cell % pass.N();
                    const int r = cell / pass.N();
                    // Node cells that the user did not paint need not be covered.
                    if (!pass.IsPainted(c, r))
                        continue;
                    if (c >= column && c <= right && r >= row && r <= bottom)
                        continue;
                    if (std::find(overhang.begin(), overhang.end(), cell) != overhang.end())
                        continue;
                    bool inLine = false;
                    for (int a = 0; a < armCount && !inLine; ++a) {
                        const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
                        inLine = InArmLine(pass.stretches[static_cast<std::size_t>(arm.stretch)], arm.side, c,
                                           r, column, row, right, bottom);
                    }
                    fits = inLine;
                }
                // A narrow arm widens to its join: the cells it widens over must be free.
                for (int a = 0; a < armCount && fits; ++a) {
                    const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
                    const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
                    const PieceJoin& join = *joins[static_cast<std::size_t>(a)];
                    if (ws.IsDiagonal()) {
                        // A diagonal of fewer than three rows is not accepted beside a piece.
                        if (ws.bandStart.size() < 3)
                            fits = false;
                        for (std::size_t i = 0; i < ws.bandStart.size() && fits; ++i) {
                            const int r = ws.firstRow + static_cast<int>(i);
                            for (int c = ws.bandStart[i]; c < ws.bandStart[i] + ws.width && fits; ++c) {
                                if (!pass.OnMap(c, r)) {
                                    fits = false;
                                    break;
                                }
                                const int owner = pass.RoadAtCell(c, r);
                                const uint8_t state = SolutionStateAt(pass.solution, pass.CellIndex(c, r));
                                // Cells of this road are fine unless a piece holds them or they
                                // were refused; empty cells must keep clear of other roads.
                                if ((owner >= 0 && owner != pass.road) ||
                                    (state != kSolutionUntouched && state != kSolutionStretchCell) ||
                                    (owner < 0 && pass.TouchesOtherRoad(c, r)))
                                    fits = false;
                            }
                        }
                        continue;
                    }
                    // A stretch as wide as the join or wider takes no new cells.
                    if (ws.crossExtent >= join.length)
                        continue;
                    const int base = IsTopOrBottomSide(arm.side) ? column : row;
                    const bool vertical = ws.direction == kStraightVertical;
                    for (int across = base + join.offset; across < base + join.offset + join.length && fits;
                         ++across) {
                        if (across >= ws.crossStart && across < ws.crossStart + ws.crossExtent)
                            continue;
                        // The new lines are checked over the whole length of the stretch, because
                        // the widening applies to all of it and not just to the part beside the
                        // piece.
                        for (int along = ws.alongFirst; along <= ws.alongLast && fits; ++along) {
                            const int c = vertical ? across : along;
                            const int r = vertical ? along : across;
                            if (!pass.OnMap(c, r)) {
                                fits = false;
                                break;
                            }
                            const int owner = pass.RoadAtCell(c, r);
                            if ((owner >= 0 && owner != pass.road) ||
                                (owner < 0 && pass.TouchesOtherRoad(c, r)))
                                fits = false;
                        }
                    }
                }
                if (!fits)
                    continue;
                // The sum of the width differences over the orthogonal arms; diagonals add
                // nothing. A piece with joins of 4 and 3 on stretches of 2 and 3 scores 2, and
                // only a score of 0 is exact.
                int score = 0;
                for (int a = 0; a < armCount; ++a) {
                    const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(
                        node.arms[static_cast<std::size_t>(a)].stretch)];
                    if (!ws.IsDiagonal())
                        score += std::abs(joins[static_cast<std::size_t>(a)]->length - ws.crossExtent);
                }
                accepted.push_back({pieceIndex, column, row, score, score == 0 ? 1 : 0});
            }
    }
    const bool anyExact =
        std::any_of(accepted.begin(), accepted.end(), [](const PieceCandidate& c) { return c.exact != 0; });
    // With an exact fit at hand the others are not offered, and the order of the set is kept.
    if (anyExact) {
        for (const PieceCandidate& c : accepted)
            if (c.exact)
                candidates.push_back(c);
        return;
    }
    candidates = accepted;
    // The stable sort keeps set order among equal scores. That matters because SolvePass takes the
    // first entry by default.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PieceCandidate& a, const PieceCandidate& b) { return a.score < b.score; });
}

// Ties an arm's stretch to the piece just placed: it takes over the join's width, position,
// straight and cross-section, and with grow it is extended into the node up to the piece. Returns
// whether the widths differed. The piece's cells must already be in the solution, since they are
// what stops the growth.
bool AttachArm(const PassContext& pass, const TraceNode& node, const NodeArm& arm, const PaintSetPiece& piece,
               int cornerColumn, int cornerRow, bool grow)
{
    WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
    const PieceJoin* join = JoinOnSide(piece, arm.side);
    if (!join)
        return false;
    const bool diagonal = ws.IsDiagonal();
    // Worked out before the stretch takes the join's width, after which the difference would be
    // lost.
    const bool mismatch = (diagonal ? ws.width : ws.crossExtent) != join->length;
    if (diagonal) {
        const int dx = DiagonalShift(ws.direction);
        if (arm.side == kSideBottom) {
            // The diagonal leaves below the piece: it starts on the next row.
            const int newFirst = cornerRow + piece.height;
            const int start = cornerColumn + join->offset + dx;
            // The far end stays where it was, but at least one row is kept if the piece has
            // reached past it.
            const int last = std::max(ws.LastRow(), newFirst);
            ws.firstRow = newFirst;
            ws.bandStart.resize(static_cast<std::size_t>(last - newFirst + 1));
            for (std::size_t i = 0; i < ws.bandStart.size(); ++i)
                ws.bandStart[i] = start + static_cast<int>(i) * dx;
        } else {
            // The band above ends on the row before the piece and is counted back from there: with
            // the last row 9 starting at 5 and a shift of +1, rows 7, 8 and 9 start at 3, 4 and 5.
            const int newLast = cornerRow - 1;
            const int start = cornerColumn + join->offset - dx;
            const int first = std::min(ws.firstRow, newLast);
            ws.firstRow = first;
            ws.bandStart.resize(static_cast<std::size_t>(newLast - first + 1));
            for (std::size_t i = 0; i < ws.bandStart.size(); ++i)
                ws.bandStart[i] = start - (newLast - (first + static_cast<int>(i))) * dx;
        }
        ws.width = join->length;
    } else {
        const int base = IsTopOrBottomSide(arm.side) ? cornerColumn : cornerRow;
        // The stretch takes the join's full width, to the left or upwards as well: one starting at
        // 5 with width 2 under a join from 4 with length 4 becomes 4 to 7.
        ws.crossStart = std::min(ws.crossStart, base + join->offset);
        ws.crossExtent = join->length;
    }
    ws.attached = true;
    // End 0 is the top or left end of a stretch. An arm on the piece's right or bottom begins at
    // the piece, so the piece sits at its end 0. RunIndex depends on this order.
    const std::size_t end = (arm.side == kSideRight || arm.side == kSideBottom) ? 0 : 1;
    ws.endCrossSection[end] = JoinCrossSection(pass.set, piece, *join);
    ws.endStraight[end] = join->piece;

    // A diagonal has been laid right up to the piece above and needs no growing.
    if (diagonal || !grow)
        return mismatch;
    // Grow the stretch from its end into the node, a row (or column) at a time.
    const bool vertical = ws.direction == kStraightVertical;
    // A stretch above or left of the piece grows at its last line, towards higher numbers; one
    // below or to the right grows at its first.
    const int step = (arm.side == kSideTop || arm.side == kSideLeft) ? 1 : -1;
    const int farEdge =
        vertical ? (step > 0 ? node.maxRow : node.minRow) : (step > 0 ? node.maxColumn : node.minColumn);
    for (;;) {
        const int along = step > 0 ? ws.alongLast + 1 : ws.alongFirst - 1;
        if ((step > 0 && along > farEdge) || (step < 0 && along < farEdge))
            break;
        bool take = true;
        // A line is taken only as a whole: every cell must be untouched and either belong to this
        // node or be empty and clear of other roads.
        for (int across = ws.crossStart; across < ws.crossStart + ws.crossExtent && take; ++across) {
            const int c = vertical ? across : along;
            const int r = vertical ? along : across;
            if (!pass.OnMap(c, r) ||
                SolutionStateAt(pass.solution, pass.CellIndex(c, r)) != kSolutionUntouched) {
                take = false;
                break;
            }
            const int owner = pass.RoadAtCell(c, r);
            if (owner == pass.road)
                take = IsNodeCell(pass.trace, node, pass.CellIndex(c, r));
            else
                take = owner < 0 && !pass.TouchesOtherRoad(c, r);
        }
        if (!take)
            break;
        if (step > 0)
            ws.alongLast = along;
        else
            ws.alongFirst = along;
    }
    return mismatch;
}

// Keeps one descriptor for each key; a later one replaces the earlier.
void RecordDescriptor(RoadSolution& solution, const PlacementDescriptor& descriptor)
{
    for (PlacementDescriptor& d : solution.descriptors) {
        if (d.key == descriptor.key) {
            d = descriptor;
            return;
        }
    }
    solution.descriptors.push_back(descriptor);
}

// Solves the whole road and returns 0, even when parts were refused; those are told by the issues.
// -1 means there is no solution at all: no grids, a road not in use, or a forced choice whose node
// is not found or whose piece does not fit. The solution is empty then.
int SolvePass(const CRoadNetwork& network, int road, const CPaintSet& set,
              std::span<const uint8_t> assembledTParts, const PlacementKey* forcedKey, int forcedPiece,
              std::span<const AvoidedChoice> avoided, RoadSolution& solution)
{
    solution.Clear();
    if (!network.HasGrids() || !network.IsRoadInUse(road))
        return -1;
    const int n = network.GetGridSize();

    // Placed pieces that sit against each other stay apart in the trace.
    std::vector<TraceRect> intact;
    for (int i = 0; i < network.GetPlacementCount(); ++i) {
        TraceRect rect{};
        if (PlacementIntact(network, road, set, i, {}, &rect))
            intact.push_back(rect);
    }
    // Only pieces that touch another intact piece edge to edge are passed to the trace. One that
    // covers columns 3 to 5 touches one that begins at 6 if their rows overlap; meeting at a
    // corner is not enough.
    std::vector<TraceRect> keptApart;
    for (std::size_t i = 0; i < intact.size(); ++i) {
        const TraceRect& a = intact[i];
        for (std::size_t j = 0; j < intact.size(); ++j) {
            if (i == j)
                continue;
            const TraceRect& b = intact[j];
            const bool rowsOverlap = a.minRow <= b.maxRow && b.minRow <= a.maxRow;
            const bool columnsOverlap = a.minColumn <= b.maxColumn && b.minColumn <= a.maxColumn;
            if ((rowsOverlap && (a.maxColumn + 1 == b.minColumn || b.maxColumn + 1 == a.minColumn)) ||
                (columnsOverlap && (a.maxRow + 1 == b.minRow || b.maxRow + 1 == a.minRow))) {
                keptApart.push_back(a);
                // One neighbour is enough, and stopping here keeps a rectangle from being listed
                // twice.
                break;
            }
        }
    }
    RoadTrace trace;
    trace.Trace(network, road, keptApart);

    solution.Clear();
    solution.SizeGrids(n);
    // One list for the whole pass: each placed piece changes the stretches, and the nodes that
    // follow have to fit what they have become.
    std::vector<WorkStretch> stretches = MakeWorkStretches(set, trace);
    PassContext pass{network, road, set, assembledTParts, avoided, trace, stretches, solution};

    bool forcedFound = false;
    std::vector<PieceCandidate> candidates;
    for (const TraceNode& node : trace.nodes) {
        const NodeFacts facts = FactsOf(node, stretches);
        const bool isForced = forcedKey && *forcedKey == facts.key;
        if (isForced)
            forcedFound = true;
        // A patch without arms has nothing to join, so its cells are refused without an issue.
        if (node.armCount == 0) {
            for (int i = 0; i < node.cellCount; ++i) {
                const int cell = trace.cells[static_cast<std::size_t>(node.firstCell + i)];
                if (SolutionStateAt(solution, cell) == kSolutionUntouched)
                    solution.SetCell(cell, kSolutionRefusedCell, 0);
            }
            continue;
        }
        // Such nodes cannot be met by a single piece: two arms share a side, or a diagonal runs
        // into a junction. Only an orthogonal two-arm node gets another chance, first with two
        // turns and then with the pieces already placed. A forced node does not.
        if (facts.doubled || (node.armCount >= 3 && facts.anyDiagonal)) {
            const bool bend = node.armCount == 2 && !facts.anyDiagonal;
            if (bend && !isForced && (FitTwoTurnBend(pass, node) || KeepPlacedPieces(pass, node)))
                continue;
            AddNodeIssue(pass, node, facts.key, kIssueJunctionNoFit);
            continue;
        }
        // Lives for this node only; the pointers PieceOf gives for the assembled T must not
        // outlast the loop step.
        PaintSetPiece assembled;
        const bool hasAssembled = node.armCount == 3 && BuildAssembledT(pass, node, assembled);
        FindNodeCandidates(pass, node, facts.key, hasAssembled ? &assembled : nullptr, candidates);
        // The forced piece must fit its node, otherwise the whole pass is given up instead of
        // falling back on another piece.
        if (isForced && std::none_of(candidates.begin(), candidates.end(),
                                     [&](const PieceCandidate& c) { return c.piece == forcedPiece; })) {
            solution.Clear();
            return -1;
        }
        if (candidates.empty()) {
            if (node.armCount == 3) {
                // Tells a T that exists but does not fit here from a set that can make none for
                // these sides.
                AddNodeIssue(pass, node, facts.key,
                             CanMakeT(set, assembledTParts, facts.key.sideMask) ? kIssueJunctionNoFit
                                                                                : kIssueNoTPiece);
            } else if (node.armCount >= 4) {
                AddNodeIssue(pass, node, facts.key, kIssueJunctionNoFit);
            } else if (isForced || !(FitTwoTurnBend(pass, node) || KeepPlacedPieces(pass, node))) {
                AddNodeIssue(pass, node, facts.key, kIssueNoEndOrBend);
            }
            continue;
        }

        // Choose: the user's forced piece, else the piece placed there before, else the first.
        const PieceCandidate* chosen = &candidates.front();
        int userChosen = 0;
        int refitted = 0;
        if (isForced) {
            // There is no break, so if the forced piece fits at several positions, the last one
            // listed is used.
            for (const PieceCandidate& c : candidates)
                if (c.piece == forcedPiece)
                    chosen = &c;
            userChosen = 1;
        } else {
            for (const PiecePlacement& placement : network.Placements()) {
                // Only the first placement with this key is considered. If its piece is still a
                // candidate, the choice and its flags carry over; otherwise the first candidate
                // stays.
                if (placement.road != road || !(placement.key == facts.key))
                    continue;
                const PieceCandidate* last = nullptr;
                for (const PieceCandidate& c : candidates)
                    if (c.piece == placement.pieceIndex)
                        last = &c;
                if (last) {
                    chosen = last;
                    userChosen = placement.userChosen;
                    refitted = placement.refitted;
                }
                break;
            }
        }
        const PaintSetPiece* piece = PieceOf(set, chosen->piece, hasAssembled ? &assembled : nullptr);
        // The piece goes into the solution before its arms are attached, because AttachArm grows
        // the stretches up to these cells.
        for (int r = 0; r < piece->height; ++r)
            for (int c = 0; c < piece->width; ++c) {
                const int cell = (chosen->cornerRow + r) * n + chosen->cornerColumn + c;
                solution.SetCell(cell, kSolutionPieceCell, piece->Cell(c, r));
                if (isForced)
                    solution.forced.push_back(cell);
            }
        std::vector<int32_t> overhang;
        std::vector<uint16_t> overhangValues;
        // The same call that passed the candidate, now for its cells and tiles. They are marked as
        // piece cells so that the stretches do not paint over them.
        OverhangCells(set, chosen->piece, chosen->cornerColumn, chosen->cornerRow, n, overhang,
                      overhangValues, chosen->piece == kPieceAssembledT ? piece : nullptr);
        for (std::size_t i = 0; i < overhang.size(); ++i) {
            solution.SetCell(overhang[i], kSolutionPieceCell, overhangValues[i]);
            if (isForced)
                solution.forced.push_back(overhang[i]);
        }
        bool anyMismatch = false;
        // AttachArm stands to the left of || on purpose: the other way round, the first mismatch
        // would keep the remaining arms from being attached.
        for (int a = 0; a < node.armCount; ++a)
            anyMismatch = AttachArm(pass, node, node.arms[static_cast<std::size_t>(a)], *piece,
                                    chosen->cornerColumn, chosen->cornerRow, true) ||
                          anyMismatch;
        // A piece the user chose is not marked as refitted because of a difference in width.
        if (anyMismatch && !userChosen)
            refitted = 1;
        RecordDescriptor(solution, {facts.key, chosen->piece, userChosen, refitted, chosen->cornerColumn,
                                    chosen->cornerRow});
        // The user is asked when there are several fits, when the road's width had to change, or
        // when the T was put together from parts. The piece is in place all the same, so the issue
        // is an offer and not a refusal.
        if (candidates.size() > 1 || refitted || chosen->piece == kPieceAssembledT) {
            PaintIssue issue;
            issue.type = kIssueChoiceOpen;
            issue.road = road;
            issue.column = chosen->cornerColumn;
            issue.row = chosen->cornerRow;
            issue.key = facts.key;
            issue.currentPiece = chosen->piece;
            issue.refitted = refitted;
            for (const PieceCandidate& c : candidates) {
                const PaintSetPiece* option = PieceOf(set, c.piece, hasAssembled ? &assembled : nullptr);
                issue.options.push_back(
                    {c.piece, c.cornerColumn, c.cornerRow, option->width, option->height, c.exact});
            }
            solution.issues.push_back(std::move(issue));
        }
    }
    // The forced node no longer exists in this trace, so the result would not contain the user's
    // choice.
    if (forcedKey && !forcedFound) {
        solution.Clear();
        return -1;
    }

    // Comes after all nodes, since a stretch may be attached at either end by different nodes and
    // needs both before its straight and cross-sections can be settled.
    for (const WorkStretch& ws : stretches) {
        if (ws.IsDiagonal())
            PaintDiagonalStretch(pass, ws);
        else
            PaintOrthogonalStretch(pass, ws);
    }
    return 0;
}
