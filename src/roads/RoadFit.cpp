/*
 * Fits pieces where roads meet or bend, by building a T from two half pieces, setting two turns
 * back to back across a short gap, or keeping pieces already placed. BuildAssembledT only fills
 * the piece it is handed, and CanMakeT asks beforehand, without widths, whether a set offers such
 * a T. FitTwoTurnBend and KeepPlacedPieces run all their tests first and write to pass.solution
 * only once success is certain, so a false result leaves the solution as it was. When writing,
 * both put down piece cells first, then the cells between the pieces where still untouched, and
 * attach the arms last. Cells they mark as piece or refused are closed to later two-turn fits
 * through CellFreeForFallback.
 */
#include "roads/RoadFit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// A road leaving through the top or bottom runs vertically, so its position across is a column;
// for the other two sides it is a row. Much of the coordinate choice below rests on this.
bool IsVerticalSide(int side)
{
    return side == kSideTop || side == kSideBottom;
}

// An Assembled T is worked out in a frame whose "along" axis runs from the
// stem's side towards the bar and whose "across" axis runs along the bar,
// from the first bar side (left for a top or bottom stem, top otherwise).
struct TFrame
{
    int stemSide = kSideTop;

    int AcrossLength(int width, int height) const { return IsVerticalSide(stemSide) ? width : height; }
    int AlongLength(int width, int height) const { return IsVerticalSide(stemSide) ? height : width; }
    // The map-facing along coordinate: row for a top or bottom stem, column otherwise.
    int RealAlong(int along, int alongLength) const
    {
        // Along 0 is the stem's edge in every frame, so bottom and right stems count backwards.
        // With alongLength 5 and a bottom stem, along 0 is row 4 and along 4 is row 0. The across
        // axis is never flipped.
        return stemSide == kSideTop || stemSide == kSideLeft ? along : alongLength - 1 - along;
    }
    std::pair<int, int> ToPiece(int across, int along, int width, int height) const
    {
        const int realAlong = RealAlong(along, AlongLength(width, height));
        return IsVerticalSide(stemSide) ? std::pair<int, int>{across, realAlong}
                                        : std::pair<int, int>{realAlong, across};
    }
    int FirstBarSide() const { return IsVerticalSide(stemSide) ? kSideLeft : kSideTop; }
    int SecondBarSide() const { return IsVerticalSide(stemSide) ? kSideRight : kSideBottom; }
};

// The join pointers point into the set's own piece, so a half is usable only while that piece's
// joins stay unchanged. A piece of -1 means nothing was found, and the joins are then null.
struct THalf
{
    int piece = -1;
    const PieceJoin* stemJoin = nullptr;
    const PieceJoin* barJoin = nullptr;
};

// The first Assembled-T part with joins on exactly these two sides; lengths
// below 1 are not checked.
THalf FindHalf(const CPaintSet& set, std::span<const uint8_t> parts, int stemSide, int barSide,
               int stemLength, int barLength)
{
    for (int p = 0; p < set.GetPieceCount(); ++p) {
        // The parts list may be shorter than the piece list; pieces past its end count as not
        // being T parts.
        if (static_cast<std::size_t>(p) >= parts.size() || parts[static_cast<std::size_t>(p)] == 0)
            continue;
        const PaintSetPiece* piece = set.GetPiece(p);
        const PieceJoin* stem = nullptr;
        const PieceJoin* bar = nullptr;
        for (const PieceJoin& join : piece->joins) {
            if (join.side == stemSide && !stem)
                stem = &join;
            else if (join.side == barSide && !bar)
                bar = &join;
        }
        if (!stem || !bar)
            continue;
        // The stem length switches both checks on or off, so a bar length passed with a stem
        // length of 0 is ignored.
        if (stemLength > 0 && (stem->length != stemLength || bar->length != barLength))
            continue;
        return {p, stem, bar};
    }
    return {};
}

// Rows (along) from the stem side to the bar join's near edge, plus one.
int CornerExtent(const TFrame& frame, const PaintSetPiece& half, const PieceJoin& barJoin)
{
    // The result counts the stem-only rows plus the first row of the bar. For a top stem, a bar
    // offset of 3 gives 4. For a bottom stem, height 5, offset 1 and length 2 give 5 - 1 - 2 + 1 =
    // 3.
    const int alongLength = frame.AlongLength(half.width, half.height);
    if (frame.stemSide == kSideTop || frame.stemSide == kSideLeft)
        return barJoin.offset + 1;
    return alongLength - barJoin.offset - barJoin.length + 1;
}

} // namespace

bool BuildAssembledT(const PassContext& pass, const TraceNode& node, PaintSetPiece& out)
{
    return BuildAssembledT(pass.set, pass.assembledTParts, node, pass.stretches, out);
}

// Takes the widths from the node's three stretches, finds a half for each bar side and draws one
// piece from them. Each failure returns before the first write to out, so the caller's piece
// survives a false result. Arm sides must be 0 to 3 and each arm's stretch a valid index into
// stretches.
bool BuildAssembledT(const CPaintSet& set, std::span<const uint8_t> assembledTParts, const TraceNode& node,
                     std::span<const WorkStretch> stretches, PaintSetPiece& out)
{
    if (node.armCount != 3)
        return false;
    int mask = 0;
    std::array<int, 4> widthOfSide{0, 0, 0, 0};
    for (const NodeArm& arm : node.Arms()) {
        const WorkStretch& ws = stretches[static_cast<std::size_t>(arm.stretch)];
        // A second arm on the same side is refused here, so three arms that get through cover
        // three different sides and exactly one side stays missing.
        if (ws.IsDiagonal() || (mask & (1 << arm.side)))
            return false;
        mask |= 1 << arm.side;
        widthOfSide[static_cast<std::size_t>(arm.side)] = ws.crossExtent;
    }
    int missing = -1;
    for (int side = 0; side < 4; ++side)
        if (!(mask & (1 << side)))
            missing = side;
    TFrame frame;
    // Opposite sides differ by 2 modulo 4, so the stem lies opposite the side without an arm, and
    // the two bar sides are the remaining pair.
    frame.stemSide = (missing + 2) % 4;
    const int barSide1 = frame.FirstBarSide();
    const int barSide2 = frame.SecondBarSide();
    const int S = widthOfSide[static_cast<std::size_t>(frame.stemSide)];
    const int B = widthOfSide[static_cast<std::size_t>(barSide1)];
    // One band of constant width is drawn across the whole bar, so both bar arms must be equally
    // wide.
    if (S <= 0 || B <= 0 || widthOfSide[static_cast<std::size_t>(barSide2)] != B)
        return false;

    const THalf first = FindHalf(set, assembledTParts, frame.stemSide, barSide1, S, B);
    const THalf second = FindHalf(set, assembledTParts, frame.stemSide, barSide2, S, B);
    if (first.piece < 0 || second.piece < 0)
        return false;
    const PaintSetPiece& half1 = *set.GetPiece(first.piece);
    const PaintSetPiece& half2 = *set.GetPiece(second.piece);
    const int E = CornerExtent(frame, half1, *first.barJoin);
    // An extent of 1 would leave no stem row before the bar. Both halves must agree on the extent
    // because the two corner regions are copied over the same rows.
    if (E <= 1 || CornerExtent(frame, half2, *second.barJoin) != E)
        return false;
    // A single straight supplies the pattern of the stem and a single one that of the bar, so the
    // halves have to name the same pieces.
    if (first.stemJoin->piece != second.stemJoin->piece || first.barJoin->piece != second.barJoin->piece)
        return false;
    const int stemStraight = first.stemJoin->piece;
    const int barStraight = first.barJoin->piece;
    const int stemCount = set.CrossSectionCount(stemStraight);
    const int barCount = set.CrossSectionCount(barStraight);
    // The counts are divisors in the modulo steps below, so zero must be stopped here.
    if (stemCount <= 0 || barCount <= 0)
        return false;
    // G is the number of cells before the stem in the first half, and M the number after it in the
    // second. If the second half is 5 across with its stem at offset 0 and S is 3, M is 2.
    const int G = first.stemJoin->offset;
    const int secondAcross = frame.AcrossLength(half2.width, half2.height);
    const int M = secondAcross - second.stemJoin->offset - S;
    if (G < 0 || M < 0)
        return false;
    // The extent already includes one bar row, hence the minus 1. With G 2, S 3, M 2, B 3 and E 3,
    // the piece is 7 across and 5 along, 35 cells in all.
    const int across = G + S + M;
    const int along = B + E - 1;
    if (across * along > PaintSetPiece::kMaxCells)
        return false;

    out = PaintSetPiece{};
    out.name = "Assembled T";
    out.width = IsVerticalSide(frame.stemSide) ? across : along;
    out.height = IsVerticalSide(frame.stemSide) ? along : across;
    out.straightDirection = kStraightNone;
    out.customJoins = true;
    // Takes frame coordinates, across then along, and relies on out.width and out.height being set
    // already, since they place both the flipped axis and the cell index.
    auto put = [&](int x, int a, uint16_t value) {
        const auto [c, r] = frame.ToPiece(x, a, out.width, out.height);
        out.cells[static_cast<std::size_t>(r * out.width + c)] = value;
    };
    // Written in this order, later writes winning: the bar band, the stem
    // band, where the stem meets the bar, then the two corner regions.
    const int bandRealStart = frame.RealAlong(E - 1 + B - 1, along) < frame.RealAlong(E - 1, along)
                                  ? frame.RealAlong(E - 1 + B - 1, along)
                                  : frame.RealAlong(E - 1, along);
    for (int x = 0; x < across; ++x) {
        const std::vector<uint16_t> cs = set.StretchCrossSection(barStraight, x % barCount, B);
        for (int i = 0; i < B; ++i) {
            // Cross-section cells are laid in map order, top to bottom or left to right, whichever
            // way the stem points. Indexing by the frame's along value would mirror the bar for
            // bottom and right stems.
            const int realAlong = bandRealStart + i;
            const int a = frame.RealAlong(realAlong, along); // the mapping is its own inverse
            put(x, a, cs[static_cast<std::size_t>(i)]);
        }
    }
    for (int a = 0; a < E - 1; ++a) {
        // Sections are counted outwards from the bar: the row touching it takes section 0 and the
        // next one towards the stem's edge section 1. With E 4, rows 0, 1 and 2 take sections 2, 1
        // and 0, each modulo the count.
        const std::vector<uint16_t> cs = set.StretchCrossSection(stemStraight, (E - 2 - a) % stemCount, S);
        for (int j = 0; j < S; ++j)
            put(G + j, a, cs[static_cast<std::size_t>(j)]);
    }
    std::array<uint16_t, CPaintSet::kMaxRunLength> raw{};
    for (int a = E - 1; a < along; ++a) {
        const int length = set.GetCrossSection(stemStraight, frame.RealAlong(a, along) % stemCount, raw);
        // Inside the bar the full stem width gets the middle cell of the stem's unstretched
        // cross-section, index 1 for a length of 3, so the stem's edge cells do not run across the
        // bar. An empty section gives 0.
        const uint16_t middle = length > 0 ? raw[static_cast<std::size_t>(length / 2)] : 0;
        for (int j = 0; j < S; ++j)
            put(G + j, a, middle);
    }
    // The corners reach one row into the bar, up to and including E - 1, and so replace the bar's
    // near edge beside the stem with the halves' own cells. This has to come after the bar band.
    for (int a = 0; a < E; ++a) {
        for (int x = 0; x < G; ++x) {
            // The half's own size is passed, not the new piece's, because a flipped axis is
            // measured from the far end of the piece being read.
            const auto [c, r] = frame.ToPiece(x, a, half1.width, half1.height);
            put(x, a, half1.Cell(c, r));
        }
        for (int x = 0; x < M; ++x) {
            // Reading starts just past the stem in the second half, while writing starts just past
            // the stem in the new piece; the two positions differ when the stem offsets differ.
            const auto [c, r] = frame.ToPiece(second.stemJoin->offset + S + x, a, half2.width, half2.height);
            put(G + S + x, a, half2.Cell(c, r));
        }
    }
    out.joins.push_back({frame.stemSide, G, S, stemStraight});
    out.joins.push_back({barSide1, bandRealStart, B, barStraight});
    out.joins.push_back({barSide2, bandRealStart, B, barStraight});
    return true;
}

// True when the set has an ordinary three-join piece for these sides or two halves whose straights
// have cross-sections. Widths, matching extents and size are not compared, so BuildAssembledT can
// still fail after a true answer.
bool CanMakeT(const CPaintSet& set, std::span<const uint8_t> assembledTParts, int sideMask)
{
    int missing = -1;
    int sides = 0;
    for (int side = 0; side < 4; ++side) {
        if (sideMask & (1 << side))
            ++sides;
        else
            missing = side;
    }
    if (sides != 3)
        return false;
    for (const PaintSetPiece& piece : set.pieces) {
        if (piece.straightDirection != kStraightNone || piece.joins.size() != 3)
            continue;
        int mask = 0;
        for (const PieceJoin& join : piece.joins)
            mask |= 1 << (join.side & 3);
        // A piece with two joins on one side yields only two bits at most and therefore never
        // equals a mask of three sides.
        if (mask == sideMask)
            return true;
    }
    TFrame frame;
    frame.stemSide = (missing + 2) % 4;
    const THalf first = FindHalf(set, assembledTParts, frame.stemSide, frame.FirstBarSide(), 0, 0);
    const THalf second = FindHalf(set, assembledTParts, frame.stemSide, frame.SecondBarSide(), 0, 0);
    if (first.piece < 0 || second.piece < 0)
        return false;
    for (const THalf* half : {&first, &second})
        if (set.CrossSectionCount(half->stemJoin->piece) <= 0 ||
            set.CrossSectionCount(half->barJoin->piece) <= 0)
            return false;
    return true;
}

namespace {

// A candidate turn together with its top-left map cell. One join meets the node's arm and the
// other looks towards the second turn. The data and join pointers must be set before PlaceTurn or
// Contains is used.
struct TurnPlace
{
    int piece = -1;
    const PaintSetPiece* data = nullptr;
    const PieceJoin* armJoin = nullptr;
    const PieceJoin* facing = nullptr;
    int column = 0;
    int row = 0;

    bool Contains(int c, int r) const
    {
        return c >= column && r >= row && c < column + data->width && r < row + data->height;
    }
};

// The spot key a turn makes from its own joins where it stands.
PlacementKey KeyOfPlacedPiece(const PaintSetPiece& piece, int column, int row)
{
    PlacementKey key;
    for (const PieceJoin& join : piece.joins) {
        const int side = join.side & 3;
        // Where several joins share a side, the first one decides the start. Starts are map
        // coordinates: a top join at offset 2 on a turn at column 10 gives 12.
        if (key.sideMask & (1 << side))
            continue;
        key.sideMask |= 1 << side;
        key.armStart[static_cast<std::size_t>(side)] = (IsVerticalSide(side) ? column : row) + join.offset;
    }
    return key;
}

// The straight named by the join settles the matter if it runs in the wanted direction. Otherwise
// the cells along the join are compared with the set's straights, which also accepts a join naming
// some other piece. A join that yields no cells fails.
bool ContinuesDirection(const CPaintSet& set, const PaintSetPiece& piece, const PieceJoin& join,
                        int direction)
{
    const PaintSetPiece* straight = set.GetPiece(join.piece);
    if (straight && straight->straightDirection == direction)
        return true;
    std::vector<uint16_t> run(static_cast<std::size_t>(std::max(join.length, 0)));
    const int read = ReadJoinRun(piece, join, run);
    run.resize(static_cast<std::size_t>(std::max(read, 0)));
    int matched = -1;
    int crossSection = 0;
    return !run.empty() && set.MatchStraight(run, direction, matched, crossSection);
}

bool HasOverhangJoin(const CPaintSet& set, int piece)
{
    const PaintSetPiece* p = set.GetPiece(piece);
    return std::any_of(p->joins.begin(), p->joins.end(),
                       [&](const PieceJoin& join) { return set.IsDiagonalOverhang(piece, join); });
}

// Where a turn stands when its arm join meets the arm and its edge lies
// `shift` cells off the node's edge on the arm's side.
void PlaceTurn(TurnPlace& turn, const NodeArm& arm, const WorkStretch& ws, const TraceNode& node, int shift)
{
    // Lines up the first cell of the join with the first cell of the road's width: a stretch
    // starting at 20 and a join offset of 2 put the corner at 18.
    const int crossAt = ws.crossStart - turn.armJoin->offset;
    switch (arm.side) {
    case kSideTop:
        turn.column = crossAt;
        // The shift is added to the map coordinate, so a positive value moves down or right on
        // every side: into the node for a top or left arm, out of it for a bottom or right one.
        turn.row = node.minRow + shift;
        break;
    case kSideBottom:
        turn.column = crossAt;
        // At shift 0 the turn's last row lies on the node's last row. With maxRow 30 and height 4
        // the turn covers rows 27 to 30.
        turn.row = node.maxRow - turn.data->height + 1 + shift;
        break;
    case kSideLeft:
        turn.row = crossAt;
        turn.column = node.minColumn + shift;
        break;
    default:
        turn.row = crossAt;
        turn.column = node.maxColumn - turn.data->width + 1 + shift;
        break;
    }
}

// The gap between two turns whose facing joins line up, from the end of
// the leading turn (the one whose join faces right or down); false when the
// joins do not line up or the gap is not 0 to 2 cells.
struct Gap
{
    int first = 0; // first cell along (column or row) after the leading turn
    int length = 0;
    int acrossStart = 0;
    bool horizontal = false; // the gap runs along a row
};

// Only a's facing side is examined, so the caller must have checked that b's is the opposite one.
// The gap is written only on success.
bool GapBetween(const TurnPlace& a, const TurnPlace& b, Gap& gap)
{
    const PieceJoin& x = *a.facing;
    const TurnPlace* lead = nullptr;
    const TurnPlace* trail = nullptr;
    if (x.side == kSideRight || x.side == kSideBottom) {
        lead = &a;
        trail = &b;
    } else {
        lead = &b;
        trail = &a;
    }
    const bool horizontal = x.side == kSideRight || x.side == kSideLeft;
    const int leadEnd = horizontal ? lead->column + lead->data->width : lead->row + lead->data->height;
    const int trailStart = horizontal ? trail->column : trail->row;
    const int leadAcross = (horizontal ? lead->row : lead->column) + lead->facing->offset;
    const int trailAcross = (horizontal ? trail->row : trail->column) + trail->facing->offset;
    if (leadAcross != trailAcross)
        return false;
    // A leading turn at column 10, 4 wide, ends at 14; a trailing turn at 15 leaves a gap of 1.
    // Zero means the turns touch, and a negative length means they overlap along this axis.
    const int length = trailStart - leadEnd;
    if (length < 0 || length > 2)
        return false;
    gap = {leadEnd, length, leadAcross, horizontal};
    return true;
}

// Calls f with column, row, the step along the gap and the step across it. The width is passed in
// because Gap does not hold it; a gap of length 0 makes no calls.
template <typename F> void ForEachGapCell(const Gap& gap, int width, F&& f)
{
    for (int i = 0; i < gap.length; ++i)
        for (int j = 0; j < width; ++j) {
            if (gap.horizontal)
                f(gap.first + i, gap.acrossStart + j, i, j);
            else
                f(gap.acrossStart + j, gap.first + i, i, j);
        }
}

// Decides whether a two-turn bend may cover a cell. Unowned ground is allowed when it touches no
// other road. The road's own cells are allowed only in this node or in one of its straight arms,
// so a turn cannot overwrite another stretch or node of the same road.
bool CellFreeForFallback(const PassContext& pass, const TraceNode& node, int column, int row)
{
    if (!pass.OnMap(column, row))
        return false;
    const int owner = pass.RoadAtCell(column, row);
    if (owner >= 0 && owner != pass.road)
        return false;
    const uint8_t state = SolutionStateAt(pass.solution, pass.CellIndex(column, row));
    if (state == kSolutionPieceCell || state == kSolutionRefusedCell)
        return false;
    if (owner < 0)
        return !pass.TouchesOtherRoad(column, row);
    if (IsNodeCell(pass.trace, node, pass.CellIndex(column, row)))
        return true;
    for (const NodeArm& arm : node.Arms()) {
        const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
        const bool vertical = ws.direction == kStraightVertical;
        const int across = vertical ? column : row;
        const int along = vertical ? row : column;
        // The cross range is half-open, but alongLast itself belongs to the stretch.
        if (!ws.IsDiagonal() && across >= ws.crossStart && across < ws.crossStart + ws.crossExtent &&
            along >= ws.alongFirst && along <= ws.alongLast)
            return true;
    }
    return false;
}

// Tells whether a cell lies in the arm's width on the outer side of the turn. Such a cell need not
// be covered by the bend, because the arm's road goes on there.
bool InLineBeyond(const WorkStretch& ws, int side, int column, int row, const TurnPlace& turn)
{
    const int across = IsVerticalSide(side) ? column : row;
    if (across < ws.crossStart || across >= ws.crossStart + ws.crossExtent)
        return false;
    switch (side) {
    case kSideTop:
        return row < turn.row;
    case kSideBottom:
        return row >= turn.row + turn.data->height;
    case kSideLeft:
        return column < turn.column;
    default:
        return column >= turn.column + turn.data->width;
    }
}

} // namespace

// Tries each pair of two-join pieces at shifts of -3 to 3, keeps the best pair that covers the
// node and then writes it. It returns false for diagonal or already attached arms.
bool FitTwoTurnBend(const PassContext& pass, const TraceNode& node)
{
    if (node.armCount != 2)
        return false;
    const CPaintSet& set = pass.set;
    const NodeArm& arm1 = node.arms[0];
    const NodeArm& arm2 = node.arms[1];
    const WorkStretch& ws1 = pass.stretches[static_cast<std::size_t>(arm1.stretch)];
    const WorkStretch& ws2 = pass.stretches[static_cast<std::size_t>(arm2.stretch)];
    if (ws1.IsDiagonal() || ws2.IsDiagonal() || ws1.attached || ws2.attached)
        return false;
    std::vector<int> turns;
    int widest = 0;
    int tallest = 0;
    for (int p = 0; p < set.GetPieceCount(); ++p) {
        const PaintSetPiece* piece = set.GetPiece(p);
        if (piece->straightDirection != kStraightNone || piece->joins.size() != 2)
            continue;
        turns.push_back(p);
        widest = std::max(widest, piece->width);
        tallest = std::max(tallest, piece->height);
    }
    // With a widest turn of 6 columns, a node of up to 20 columns is searched. The 8 equals the
    // longest gap of 2 plus a shift of 3 at each end, so it is tied to those ranges.
    if (turns.empty() || node.maxColumn - node.minColumn + 1 > 2 * widest + 8 ||
        node.maxRow - node.minRow + 1 > 2 * tallest + 8)
        return false;

    // Fills in a turn if one join lies on the arm's side and continues the stretch's direction,
    // leaving the other as the facing join. The position stays 0, 0 until PlaceTurn sets it.
    auto prepare = [&](int p, const NodeArm& arm, const WorkStretch& ws, TurnPlace& out) {
        if (HasOverhangJoin(set, p))
            return false;
        const PaintSetPiece* piece = set.GetPiece(p);
        const PieceJoin* onArm = nullptr;
        const PieceJoin* other = nullptr;
        for (const PieceJoin& join : piece->joins) {
            if (join.side == arm.side && !onArm)
                onArm = &join;
            else
                other = &join;
        }
        if (!onArm || !other || !ContinuesDirection(set, *piece, *onArm, ws.direction))
            return false;
        out = {p, piece, onArm, other, 0, 0};
        return true;
    };

    bool found = false;
    TurnPlace best1;
    TurnPlace best2;
    Gap bestGap;
    int bestLeftOver = 0;
    int bestShift = 0;
    for (const int p1 : turns) {
        TurnPlace t1;
        if (!prepare(p1, arm1, ws1, t1))
            continue;
        for (const int p2 : turns) {
            TurnPlace t2;
            if (!prepare(p2, arm2, ws2, t2))
                continue;
            // Besides pointing at each other, the facing joins must share length and straight,
            // since a single pattern fills the gap for both.
            if (t1.facing->side != (t2.facing->side + 2) % 4 || t1.facing->length != t2.facing->length ||
                t1.facing->piece != t2.facing->piece)
                continue;
            const int band = t1.facing->length;
            for (int s1 = -3; s1 <= 3; ++s1) {
                PlaceTurn(t1, arm1, ws1, node, s1);
                for (int s2 = -3; s2 <= 3; ++s2) {
                    PlaceTurn(t2, arm2, ws2, node, s2);
                    Gap gap;
                    if (!GapBetween(t1, t2, gap))
                        continue;
                    // The facing joins must face each other, not lie back to back.
                    const bool facingOk = (t1.facing->side == kSideRight && t2.column > t1.column) ||
                                          (t1.facing->side == kSideLeft && t2.column < t1.column) ||
                                          (t1.facing->side == kSideBottom && t2.row > t1.row) ||
                                          (t1.facing->side == kSideTop && t2.row < t1.row);
                    if (!facingOk)
                        continue;
                    // The key depends on where the turn stands, so an avoided choice rules out
                    // that piece at these arm starts and not at other shifts.
                    const AvoidedChoice c1{KeyOfPlacedPiece(*t1.data, t1.column, t1.row), p1};
                    const AvoidedChoice c2{KeyOfPlacedPiece(*t2.data, t2.column, t2.row), p2};
                    if (std::find(pass.avoided.begin(), pass.avoided.end(), c1) != pass.avoided.end() ||
                        std::find(pass.avoided.begin(), pass.avoided.end(), c2) != pass.avoided.end())
                        continue;
                    bool ok = true;
                    for (const TurnPlace* t : {&t1, &t2})
                        for (int r = t->row; r < t->row + t->data->height && ok; ++r)
                            for (int c = t->column; c < t->column + t->data->width && ok; ++c)
                                ok = CellFreeForFallback(pass, node, c, r);
                    // This walk cannot be stopped early, so the test on ok keeps a later free cell
                    // from overwriting an earlier failure.
                    ForEachGapCell(gap, band, [&](int c, int r, int, int) {
                        if (ok)
                            ok = CellFreeForFallback(pass, node, c, r);
                    });
                    if (!ok)
                        continue;
                    auto inGap = [&](int c, int r) {
                        const int along = gap.horizontal ? c : r;
                        const int across = gap.horizontal ? r : c;
                        return along >= gap.first && along < gap.first + gap.length &&
                               across >= gap.acrossStart && across < gap.acrossStart + band;
                    };
                    // Picks cells level with the gap but outside its band. They lie in neither
                    // turn nor the gap, so a painted one passes the coverage test only through
                    // InLineBeyond.
                    auto betweenOutsideBand = [&](int c, int r) {
                        const int along = gap.horizontal ? c : r;
                        const int across = gap.horizontal ? r : c;
                        return along >= gap.first && along < gap.first + gap.length &&
                               (across < gap.acrossStart || across >= gap.acrossStart + band);
                    };
                    int leftOver = 0;
                    // Every painted cell of the node must be in a turn, in the gap or in line
                    // beyond a turn; one uncovered cell rejects the placement. Cell numbers run
                    // row by row, N to a row.
                    for (const int32_t cell : pass.trace.NodeCells(node)) {
                        const int c = cell % pass.N();
                        const int r = cell / pass.N();
                        if (!pass.IsPainted(c, r))
                            continue;
                        if (betweenOutsideBand(c, r))
                            ++leftOver;
                        if (t1.Contains(c, r) || t2.Contains(c, r) || inGap(c, r) ||
                            InLineBeyond(ws1, arm1.side, c, r, t1) || InLineBeyond(ws2, arm2.side, c, r, t2))
                            continue;
                        ok = false;
                        break;
                    }
                    if (!ok)
                        continue;
                    const int shift = std::abs(s1) + std::abs(s2);
                    // Fewer left-over cells come first and the smaller total shift second: 0 left
                    // over at shift 4 beats 1 left over at shift 0. Full ties keep the pair found
                    // first, so the search order matters.
                    if (!found || leftOver < bestLeftOver ||
                        (leftOver == bestLeftOver && shift < bestShift)) {
                        found = true;
                        best1 = t1;
                        best2 = t2;
                        bestGap = gap;
                        bestLeftOver = leftOver;
                        bestShift = shift;
                    }
                }
            }
        }
    }
    if (!found)
        return false;

    for (const TurnPlace* t : {&best1, &best2}) {
        for (int r = 0; r < t->data->height; ++r)
            for (int c = 0; c < t->data->width; ++c)
                pass.solution.SetCell(pass.CellIndex(t->column + c, t->row + r), kSolutionPieceCell,
                                      t->data->Cell(c, r));
        RecordDescriptor(pass.solution,
                         {KeyOfPlacedPiece(*t->data, t->column, t->row), t->piece, 0, 0, t->column, t->row});
    }
    // The gap continues the shared straight from the leading turn's join.
    const Gap& gap = bestGap;
    // The leading turn is the one whose far edge is where the gap begins: at column 10 and 4 wide,
    // it matches a gap starting at 14.
    const TurnPlace& lead = (gap.horizontal ? best1.column + best1.data->width == gap.first
                                            : best1.row + best1.data->height == gap.first)
                                ? best1
                                : best2;
    const int straight = lead.facing->piece;
    const int count = set.CrossSectionCount(straight);
    std::vector<uint16_t> run(static_cast<std::size_t>(lead.facing->length));
    ReadJoinRun(*lead.data, *lead.facing, run);
    // Finds the cross-section the leading turn's join ends on, so that the gap can go on with the
    // next one. Without an exact match, counting starts from section 0.
    int k0 = 0;
    for (int k = 0; k < count; ++k)
        if (set.StretchCrossSection(straight, k, lead.facing->length) == run) {
            k0 = k;
            break;
        }
    std::vector<std::vector<uint16_t>> sections;
    for (int i = 0; i < gap.length; ++i)
        sections.push_back(
            set.StretchCrossSection(straight, count > 0 ? (k0 + 1 + i) % count : 0, lead.facing->length));
    ForEachGapCell(gap, lead.facing->length, [&](int c, int r, int i, int j) {
        const int cell = pass.CellIndex(c, r);
        if (SolutionStateAt(pass.solution, cell) == kSolutionUntouched)
            pass.solution.SetCell(cell, kSolutionStretchCell,
                                  sections[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
    });
    AttachArm(pass, node, arm1, *best1.data, best1.column, best1.row, true);
    AttachArm(pass, node, arm2, *best2.data, best2.column, best2.row, true);
    return true;
}

// Accepts a node as it stands when at least two intact placements overlap its bounds, the road
// between them is closed in, and each straight arm meets one of their joins.
bool KeepPlacedPieces(const PassContext& pass, const TraceNode& node)
{
    if (node.armCount < 1 || node.armCount > 2)
        return false;
    const CPaintSet& set = pass.set;
    struct Kept
    {
        int index;
        TraceRect rect;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < pass.network.GetPlacementCount(); ++i) {
        TraceRect rect{};
        // Placements that are no longer intact are passed over, whereas an intact one with an
        // overhanging diagonal join makes the whole node fail.
        if (!PlacementIntact(pass.network, pass.road, set, i, {}, &rect))
            continue;
        if (rect.maxColumn < node.minColumn || rect.minColumn > node.maxColumn || rect.maxRow < node.minRow ||
            rect.minRow > node.maxRow)
            continue;
        if (HasOverhangJoin(set, pass.network.Placements()[static_cast<std::size_t>(i)].pieceIndex))
            return false;
        kept.push_back({i, rect});
    }
    if (kept.size() < 2)
        return false;
    auto keptAt = [&](int c, int r) {
        return std::any_of(kept.begin(), kept.end(), [&](const Kept& k) {
            return c >= k.rect.minColumn && c <= k.rect.maxColumn && r >= k.rect.minRow && r <= k.rect.maxRow;
        });
    };
    // A kept piece met within 8 cells of road from the cell, one way.
    auto meets = [&](int c, int r, int dc, int dr) {
        for (int step = 1; step <= 8; ++step) {
            const int cc = c + dc * step;
            const int rr = r + dr * step;
            if (!pass.OnMap(cc, rr) || !pass.IsOwnCell(cc, rr))
                return false;
            if (keptAt(cc, rr))
                return true;
        }
        return false;
    };
    std::vector<int32_t> between;
    for (const int32_t cell : pass.trace.NodeCells(node)) {
        const int c = cell % pass.N();
        const int r = cell / pass.N();
        if (keptAt(c, r))
            continue;
        // A cell outside the kept pieces must have one on both sides along the same axis. A piece
        // to the left and another above are not enough, and one such cell fails the node.
        if (!((meets(c, r, -1, 0) && meets(c, r, 1, 0)) || (meets(c, r, 0, -1) && meets(c, r, 0, 1))))
            return false;
        between.push_back(cell);
    }
    struct Met
    {
        const NodeArm* arm;
        const Kept* kept;
    };
    // Entries point into kept, so kept must not grow or be reordered from here on.
    std::vector<Met> met;
    for (const NodeArm& arm : node.Arms()) {
        const WorkStretch& ws = pass.stretches[static_cast<std::size_t>(arm.stretch)];
        // A diagonal arm needs no matching join and is not attached at the end.
        if (ws.IsDiagonal())
            continue;
        const Kept* found = nullptr;
        for (const Kept& k : kept) {
            const PiecePlacement& placement = pass.network.Placements()[static_cast<std::size_t>(k.index)];
            const PaintSetPiece* piece = set.GetPiece(placement.pieceIndex);
            for (const PieceJoin& join : piece->joins) {
                if (join.side != arm.side)
                    continue;
                const int start =
                    (IsVerticalSide(join.side) ? placement.cornerColumn : placement.cornerRow) + join.offset;
                // Any overlap across the road is enough; exact alignment is not required. A join
                // starting at 12 with length 3 covers 12 to 14 and so meets a stretch starting at
                // 14. The first such piece in placement order is used.
                if (start < ws.crossStart + ws.crossExtent && ws.crossStart < start + join.length) {
                    found = &k;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            return false;
        met.push_back({&arm, found});
    }
    for (const Kept& k : kept) {
        const PiecePlacement& placement = pass.network.Placements()[static_cast<std::size_t>(k.index)];
        const PaintSetPiece* piece = set.GetPiece(placement.pieceIndex);
        for (int r = 0; r < piece->height; ++r)
            for (int c = 0; c < piece->width; ++c)
                pass.solution.SetCell(pass.CellIndex(placement.cornerColumn + c, placement.cornerRow + r),
                                      kSolutionPieceCell, piece->Cell(c, r));
        // The stored key and the userChosen and refitted values are carried over, so keeping a
        // piece does not lose them. FitTwoTurnBend records 0 for both on its new turns.
        RecordDescriptor(pass.solution, {placement.key, placement.pieceIndex, placement.userChosen,
                                         placement.refitted, placement.cornerColumn, placement.cornerRow});
    }
    // Marking these cells as refused keeps a later two-turn bend from covering them. Cells that
    // already have a state are left alone.
    for (const int32_t cell : between)
        if (SolutionStateAt(pass.solution, cell) == kSolutionUntouched)
            pass.solution.SetCell(cell, kSolutionRefusedCell, 0);
    for (const Met& m : met) {
        const PiecePlacement& placement = pass.network.Placements()[static_cast<std::size_t>(m.kept->index)];
        AttachArm(pass, node, *m.arm, *set.GetPiece(placement.pieceIndex), placement.cornerColumn,
                  placement.cornerRow, false);
    }
    return true;
}
