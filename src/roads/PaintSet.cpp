/*
 * Holds a paint set's pieces and works out how they connect to its straights. ComputeJoins reads
 * each side of a piece with ReadJoinRun and searches it for runs that continue a cross-section of
 * some straight, by way of MatchRunForSide and MatchStraight. The joins found then decide the
 * piece's kind. Automatic joins depend on which pieces are marked as straights, so
 * SetStraightDirection recomputes them after a change, while straights and pieces with custom
 * joins keep their own. Further methods tell which road widths a straight can serve and stretch
 * its cross-sections to them.
 */
#include "roads/PaintSet.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using CellBuffer = std::array<uint16_t, CPaintSet::kMaxRunLength>;

// Stands for a position off the piece when a run reaches past its side.
constexpr uint16_t kOutsideCell = 0xFFFF;

// The straight direction whose cross-sections a road crosses when it leaves
// through this side (top and bottom: rows; left and right: columns).
int OrthogonalDirectionOfSide(int side)
{
    return IsTopOrBottomSide(side) ? kStraightVertical : kStraightHorizontal;
}

// Whether a run of cells fits one cross-section of a straight: cell for cell,
// or, for a longer run, by repeating the cross-section's uniform middle.
bool RunFitsCrossSection(std::span<const uint16_t> run, std::span<const uint16_t> cs, bool diagonal)
{
    const std::size_t r = run.size();
    const std::size_t l = cs.size();
    if (r == l)
        return std::equal(run.begin(), run.end(), cs.begin());
    // A diagonal can only be widened: its outer cells must match on both ends and the middle cell
    // repeats. With the cross-section 1 2 3 4 5, h is 2, and the run 1 2 3 3 3 4 5 fits.
    if (diagonal) {
        if (l < 3 || l >= r)
            return false;
        // An even cross-section has two middle cells, and repeating one is only possible when they
        // are equal.
        if (l % 2 == 0 && cs[l / 2 - 1] != cs[l / 2])
            return false;
        const std::size_t h = (l - 1) / 2;
        for (std::size_t i = 0; i < h; ++i) {
            if (run[i] != cs[i] || run[r - h + i] != cs[l - h + i])
                return false;
        }
        const uint16_t middle = cs[l / 2];
        for (std::size_t i = h; i < r - h; ++i) {
            if (run[i] != middle)
                return false;
        }
        return true;
    }
    // An orthogonal straight keeps just its two edge cells and one uniform inner tile, so it can
    // also be narrowed: 1 2 2 2 3 fits the run 1 2 3 as well as 1 2 2 2 2 3.
    if (l < 3 || r < 3)
        return false;
    if (run.front() != cs.front() || run.back() != cs.back())
        return false;
    const uint16_t inner = cs[1];
    for (std::size_t i = 1; i + 1 < l; ++i) {
        if (cs[i] != inner)
            return false;
    }
    for (std::size_t i = 1; i + 1 < r; ++i) {
        if (run[i] != inner)
            return false;
    }
    return true;
}

// Cross-sections of up to three cells have at most one inner cell and pass without a comparison.
bool InnerCellsEqual(std::span<const uint16_t> cs)
{
    for (std::size_t i = 2; i + 1 < cs.size(); ++i) {
        if (cs[i] != cs[1])
            return false;
    }
    return true;
}

} // namespace

const char* PieceKindName(int kind)
{
    switch (kind) {
    case kPieceKindStraight:
        return "Straight";
    case kPieceKindTurn:
        return "Turn";
    case kPieceKindT:
        return "T";
    case kPieceKindNarrowing:
        return "Narrowing";
    case kPieceKindLaneShift:
        return "Lane shift";
    case kPieceKindEnd:
        return "End";
    case kPieceKindOther:
        return "Other";
    case kPieceKindTurn45:
        return "45-degree turn";
    default:
        return "";
    }
}

// Reads left to right on the top and bottom sides and top to bottom on the left and right ones, so
// runs from opposite sides compare cell for cell. Returns the number of cells written, cut to the
// size of out; a negative length gives 0.
int ReadJoinRun(const PaintSetPiece& piece, const PieceJoin& join, std::span<uint16_t> out)
{
    const int count = static_cast<int>(std::clamp<int64_t>(join.length, 0, static_cast<int64_t>(out.size())));
    for (int k = 0; k < count; ++k) {
        // Added in 64 bits so that an extreme offset can't overflow. An offset of -1 makes the
        // first cell kOutsideCell and the second the first cell of the side.
        const int64_t along = static_cast<int64_t>(join.offset) + k;
        int64_t column = -1;
        int64_t row = -1;
        switch (join.side) {
        case kSideTop:
            column = along;
            row = 0;
            break;
        case kSideRight:
            column = piece.width - 1;
            row = along;
            break;
        case kSideBottom:
            column = along;
            row = piece.height - 1;
            break;
        case kSideLeft:
            column = 0;
            row = along;
            break;
        default:
            break;
        }
        const bool inside = column >= 0 && column < piece.width && row >= 0 && row < piece.height;
        out[static_cast<std::size_t>(k)] =
            inside ? piece.Cell(static_cast<int>(column), static_cast<int>(row)) : kOutsideCell;
    }
    return count;
}

void CPaintSet::Clear()
{
    name.clear();
    pieces.clear();
    hasTemplate = false;
    cornerTemplate = CornerTemplate{};
}

void CPaintSet::SetName(std::string_view text)
{
    name.assign(text.substr(0, kNameCapacity - 1));
}

const PaintSetPiece* CPaintSet::GetPiece(int piece) const
{
    return IsValidPiece(piece) ? &pieces[static_cast<std::size_t>(piece)] : nullptr;
}

PaintSetPiece* CPaintSet::Piece(int piece)
{
    return IsValidPiece(piece) ? &pieces[static_cast<std::size_t>(piece)] : nullptr;
}

// Returns the new index, or -1 with the set unchanged when the set is full or the size is not
// allowed. Surplus cells are ignored, and a short span fills only the first ones. The joins are
// matched against the straights marked so far; marking another one later recomputes them.
int CPaintSet::AddPiece(std::string_view pieceName, int width, int height,
                        std::span<const uint16_t> pieceCells)
{
    if (GetPieceCount() >= kMaxPieces)
        return -1;
    if (width <= 0 || height <= 0 || width > PaintSetPiece::kMaxSide || height > PaintSetPiece::kMaxSide)
        return -1;
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (area > PaintSetPiece::kMaxCells)
        return -1;
    PaintSetPiece p;
    p.name.assign(pieceName.substr(0, PaintSetPiece::kNameCapacity - 1));
    p.width = width;
    p.height = height;
    std::copy_n(pieceCells.begin(), std::min(area, pieceCells.size()), p.cells.begin());
    pieces.push_back(std::move(p));
    const int index = GetPieceCount() - 1;
    ComputeJoins(index);
    return index;
}

// The checks come before any change, so false leaves the set as it was. A direction outside the
// known range clears the mark. A cross-section needs at least two cells, which is why a horizontal
// straight needs height 2 and the others width 2.
bool CPaintSet::SetStraightDirection(int piece, int direction)
{
    PaintSetPiece* p = Piece(piece);
    if (!p)
        return false;
    if (direction < kStraightVertical || direction > kStraightFalling)
        direction = kStraightNone;
    if (direction == kStraightHorizontal && p->height < 2)
        return false;
    if (direction != kStraightNone && direction != kStraightHorizontal && p->width < 2)
        return false;

    // Joins the user gave other pieces must not keep pointing at a straight
    // that now runs another way.
    if (p->straightDirection != kStraightNone && p->straightDirection != direction) {
        for (int i = 0; i < GetPieceCount(); ++i) {
            PaintSetPiece& other = pieces[static_cast<std::size_t>(i)];
            if (i == piece || !other.customJoins)
                continue;
            std::erase_if(other.joins, [piece](const PieceJoin& j) { return j.piece == piece; });
        }
    }

    // The custom flag has to go before the recompute below, otherwise a piece whose mark is
    // cleared would keep an empty join list.
    p->customJoins = false;
    p->joins.clear();
    p->straightDirection = direction;
    if (direction == kStraightHorizontal) {
        // A straight joins itself at both ends over the full side, so a vertical one 3 cells wide
        // gets a top and a bottom join of offset 0 and length 3.
        p->joins.push_back({kSideLeft, 0, p->height, piece});
        p->joins.push_back({kSideRight, 0, p->height, piece});
    } else if (direction != kStraightNone) {
        p->joins.push_back({kSideTop, 0, p->width, piece});
        p->joins.push_back({kSideBottom, 0, p->width, piece});
    }
    // Other pieces may now match this straight or no longer do so, hence the whole set is redone.
    RecomputeAllJoins();
    return true;
}

// Invalid joins are dropped without failing the call and don't count toward the limit. An empty
// result is kept too: the piece then has no joins, and the custom flag stops ComputeJoins from
// finding new ones.
bool CPaintSet::SetCustomJoins(int piece, std::span<const PieceJoin> list)
{
    if (!IsValidPiece(piece))
        return false;
    std::vector<PieceJoin> kept;
    for (const PieceJoin& join : list) {
        if (static_cast<int>(kept.size()) >= PaintSetPiece::kMaxJoins)
            break;
        if (IsValidJoin(piece, join))
            kept.push_back(join);
    }
    PaintSetPiece& p = pieces[static_cast<std::size_t>(piece)];
    p.joins = std::move(kept);
    p.customJoins = true;
    return true;
}

// An orthogonal straight wins over a diagonal one. Diagonals are tried on the top and bottom only,
// and if a rising and a falling straight both fit, the lower index wins: rising piece 4 and
// falling piece 2 give 2. Returns -1 when nothing fits.
int CPaintSet::MatchRunForSide(int side, std::span<const uint16_t> run) const
{
    int piece = -1;
    int cs = -1;
    if (MatchStraight(run, OrthogonalDirectionOfSide(side), piece, cs))
        return piece;
    if (!IsTopOrBottomSide(side))
        return -1;
    int rising = -1;
    int falling = -1;
    if (!MatchStraight(run, kStraightRising, rising, cs))
        rising = -1;
    if (!MatchStraight(run, kStraightFalling, falling, cs))
        falling = -1;
    if (rising >= 0 && falling >= 0)
        return std::min(rising, falling);
    return rising >= 0 ? rising : falling;
}

// Returns the number of joins. Straights and pieces with custom joins return early, so their lists
// survive a recompute.
int CPaintSet::ComputeJoins(int piece)
{
    PaintSetPiece* p = Piece(piece);
    if (!p)
        return 0;
    if (p->straightDirection != kStraightNone || p->customJoins)
        return static_cast<int>(p->joins.size());
    p->joins.clear();
    CellBuffer side{};
    for (int s = kSideTop; s <= kSideLeft; ++s) {
        if (static_cast<int>(p->joins.size()) >= PaintSetPiece::kMaxJoins)
            break;
        // The last field is a filler; ReadJoinRun uses only the side, offset and length.
        const PieceJoin whole{s, 0, p->SideLength(s), 0};
        const int length = ReadJoinRun(*p, whole, side);
        if (length < 2)
            continue;
        int e = 0;
        // Walks along the side without overlaps. On a side of 8 cells where only cells 2 to 5
        // match a straight, starts 0 and 1 fail, start 2 fails with 6 and 5 cells and succeeds
        // with 4; the search then goes on at cell 6.
        while (length - e >= 2 && static_cast<int>(p->joins.size()) < PaintSetPiece::kMaxJoins) {
            bool found = false;
            // The longest run from e that some straight continues wins.
            for (int n = length - e; n >= 2; --n) {
                const int straight =
                    MatchRunForSide(s, std::span<const uint16_t>(side).subspan(static_cast<std::size_t>(e),
                                                                               static_cast<std::size_t>(n)));
                if (straight >= 0) {
                    p->joins.push_back({s, e, n, straight});
                    e += n;
                    found = true;
                    break;
                }
            }
            if (!found)
                ++e;
        }
    }
    return static_cast<int>(p->joins.size());
}

// The order of the pieces doesn't matter, since matching reads the cells and directions of the
// straights and not their joins.
void CPaintSet::RecomputeAllJoins()
{
    for (int i = 0; i < GetPieceCount(); ++i)
        ComputeJoins(i);
}

// A side can have several joins, and the first in the list is returned. For automatic joins that
// is the leftmost or topmost one; custom joins keep the order they were given in.
const PieceJoin* CPaintSet::FindJoin(int piece, int side) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p)
        return nullptr;
    for (const PieceJoin& join : p->joins) {
        if (join.side == side)
            return &join;
    }
    return nullptr;
}

// A horizontal straight has one cross-section per column; vertical and diagonal ones have one per
// row. A horizontal piece 4 wide and 2 high has 4 cross-sections of 2 cells.
int CPaintSet::CrossSectionCount(int piece) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p || p->straightDirection == kStraightNone)
        return 0;
    return p->straightDirection == kStraightHorizontal ? p->width : p->height;
}

// Returns the length, or 0 with out untouched for a piece that is no straight, a bad index or a
// buffer that is too small.
int CPaintSet::GetCrossSection(int piece, int index, std::span<uint16_t> out) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p || index < 0 || index >= CrossSectionCount(piece))
        return 0;
    const bool byColumn = p->straightDirection == kStraightHorizontal;
    const int length = byColumn ? p->height : p->width;
    if (static_cast<std::size_t>(length) > out.size())
        return 0;
    for (int i = 0; i < length; ++i)
        out[static_cast<std::size_t>(i)] = byColumn ? p->Cell(index, i) : p->Cell(i, index);
    return length;
}

// The first fit wins, by lowest piece and then lowest cross-section. The two results are written
// only on success.
bool CPaintSet::MatchStraight(std::span<const uint16_t> run, int direction, int& piece,
                              int& crossSection) const
{
    if (run.empty() || run.size() > static_cast<std::size_t>(kMaxRunLength))
        return false;
    const bool diagonal = IsDiagonalDirection(direction);
    // Only the cells GetCrossSection fills are read; this runs for every
    // candidate run of every side, so the buffer is not cleared.
    CellBuffer cs;
    for (int i = 0; i < GetPieceCount(); ++i) {
        if (pieces[static_cast<std::size_t>(i)].straightDirection != direction)
            continue;
        const int count = CrossSectionCount(i);
        for (int c = 0; c < count; ++c) {
            const int length = GetCrossSection(i, c, cs);
            if (RunFitsCrossSection(
                    run, std::span<const uint16_t>(cs).first(static_cast<std::size_t>(length)), diagonal)) {
                piece = i;
                crossSection = c;
                return true;
            }
        }
    }
    return false;
}

// The result has exactly the asked width, filled with zeros when the cross-section doesn't exist,
// and is empty for a width of 0 or less. Whether the middle is uniform isn't tested here;
// IsStraightUsableAt and IsDiagonalStretchable answer that.
std::vector<uint16_t> CPaintSet::StretchCrossSection(int piece, int crossSection, int width) const
{
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    std::vector<uint16_t> out(w, 0);
    CellBuffer cs{};
    const auto l = static_cast<std::size_t>(GetCrossSection(piece, crossSection, cs));
    if (l == 0)
        return out;
    if (IsDiagonalDirection(pieces[static_cast<std::size_t>(piece)].straightDirection)) {
        const std::size_t h = (l - 1) / 2;
        // Widening 1 2 2 3 to 6 cells has h = 1 and gives 1 2 2 2 2 3. At the same or a smaller
        // width the other branch copies the leading cells, so a narrowed diagonal loses its far
        // edge.
        if (w > l && w >= 2 * h + 1) {
            std::fill(out.begin(), out.end(), cs[l / 2]);
            for (std::size_t i = 0; i < h; ++i) {
                out[i] = cs[i];
                out[w - h + i] = cs[l - h + i];
            }
        } else {
            for (std::size_t i = 0; i < w; ++i)
                out[i] = cs[std::min(i, l - 1)];
        }
        return out;
    }
    if (w == 1) {
        out[0] = cs[0];
    } else if (w == l) {
        std::copy_n(cs.begin(), l, out.begin());
    } else {
        // Fills with the second cell and then sets both edges, so 1 2 2 3 becomes 1 2 3 at width 3
        // and 1 3 at width 2.
        std::fill(out.begin(), out.end(), cs[std::min<std::size_t>(1, l - 1)]);
        out.front() = cs[0];
        out.back() = cs[l - 1];
    }
    return out;
}

bool CPaintSet::IsStraightUsableAt(int piece, int direction, int width) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p)
        return false;
    // Width 1 is accepted before the direction is looked at, so any existing piece passes, even
    // one that is no straight. Callers that need a certain direction must test it themselves.
    if (width == 1)
        return true;
    if (p->straightDirection == kStraightNone || p->straightDirection != direction)
        return false;
    CellBuffer cs{};
    const int count = CrossSectionCount(piece);
    for (int c = 0; c < count; ++c) {
        const int l = GetCrossSection(piece, c, cs);
        // Every cross-section has to pass: an exact length, the two edges alone for width 2, or a
        // uniform inside that can be repeated or shortened for width 3 and more.
        const bool ok = l == width || (width == 2 && l >= 2) ||
                        (width >= 3 && l >= 3 &&
                         InnerCellsEqual(std::span<const uint16_t>(cs).first(static_cast<std::size_t>(l))));
        if (!ok)
            return false;
    }
    return true;
}

bool CPaintSet::IsDiagonalStretchable(int piece, int direction, int width) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p || p->straightDirection == kStraightNone || p->straightDirection != direction)
        return false;
    CellBuffer cs{};
    const int count = CrossSectionCount(piece);
    for (int c = 0; c < count; ++c) {
        const int l = GetCrossSection(piece, c, cs);
        const auto half = static_cast<std::size_t>(l / 2);
        // The same rule as the diagonal part of RunFitsCrossSection: for width 6, 1 2 2 3 passes
        // and 1 2 4 3 doesn't. A cross-section longer than the width fails, as diagonals are not
        // narrowed.
        const bool ok = l == width || (l >= 3 && l < width && (l % 2 == 1 || cs[half - 1] == cs[half]));
        if (!ok)
            return false;
    }
    return true;
}

// Tries the actual cells first, then any orthogonal straight usable at the width, then a diagonal
// one on the top and bottom. The reason is 0 when found, 1 when the set has no straight of a
// suitable direction, and 2 when there are some but none fits or the side or width is out of
// range.
int CPaintSet::FindStraightForRun(int side, int width, std::span<const uint16_t> run, int& reason) const
{
    reason = 2;
    if (side < kSideTop || side > kSideLeft || width < 1 || width > kMaxRunLength)
        return -1;
    const int orthogonal = OrthogonalDirectionOfSide(side);
    const bool topOrBottom = IsTopOrBottomSide(side);
    // A run shorter than the width cannot describe it; look by width alone then.
    if (run.size() >= static_cast<std::size_t>(width)) {
        const int match = MatchRunForSide(side, run.first(static_cast<std::size_t>(width)));
        if (match >= 0) {
            reason = 0;
            return match;
        }
    }
    for (int i = 0; i < GetPieceCount(); ++i) {
        // The direction is compared here as well because IsStraightUsableAt accepts every piece at
        // width 1.
        if (pieces[static_cast<std::size_t>(i)].straightDirection == orthogonal &&
            IsStraightUsableAt(i, orthogonal, width)) {
            reason = 0;
            return i;
        }
    }
    if (topOrBottom) {
        for (int i = 0; i < GetPieceCount(); ++i) {
            const int d = pieces[static_cast<std::size_t>(i)].straightDirection;
            if (IsDiagonalDirection(d) &&
                (IsStraightUsableAt(i, d, width) || IsDiagonalStretchable(i, d, width))) {
                reason = 0;
                return i;
            }
        }
    }
    bool anyLookedAt = false;
    for (const PaintSetPiece& p : pieces) {
        if (p.straightDirection == orthogonal || (topOrBottom && IsDiagonalDirection(p.straightDirection)))
            anyLookedAt = true;
    }
    reason = anyLookedAt ? 2 : 1;
    return -1;
}

// The joined piece must be a straight that can run through that side: vertical or diagonal at the
// top and bottom, horizontal at the left and right. The run must lie within the side unless
// IsDiagonalOverhang allows it to stick out.
bool CPaintSet::IsValidJoin(int piece, const PieceJoin& join) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p || join.side < kSideTop || join.side > kSideLeft)
        return false;
    const PaintSetPiece* straight = GetPiece(join.piece);
    if (!straight)
        return false;
    const int d = straight->straightDirection;
    const bool fits = IsTopOrBottomSide(join.side) ? (d == kStraightVertical || IsDiagonalDirection(d))
                                                   : d == kStraightHorizontal;
    if (!fits || join.length < 2 || join.length > kMaxRunLength)
        return false;
    if (join.offset >= 0 && static_cast<int64_t>(join.offset) + join.length <= p->SideLength(join.side))
        return true;
    return IsDiagonalOverhang(piece, join);
}

bool CPaintSet::IsDiagonalOverhang(int piece, const PieceJoin& join) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p || !IsTopOrBottomSide(join.side))
        return false;
    const PaintSetPiece* straight = GetPiece(join.piece);
    if (!straight || !IsDiagonalDirection(straight->straightDirection))
        return false;
    const int64_t offset = join.offset;
    const int64_t length = join.length;
    const int64_t end = offset + length;
    // A run that sticks out at both ends is refused.
    if (offset < 0 && end > p->width)
        return false;
    // The signed overhang: negative past the left edge, positive past the right. On a piece 4
    // wide, offset 2 with length 4 ends at 6 and gives 2, while offset -1 with length 3 gives -1.
    int64_t c = 0;
    if (offset < 0)
        c = offset;
    else if (end - p->width > 0)
        c = end - p->width;
    // Zero means nothing sticks out, and an overhang as long as the run means no cell touches the
    // piece.
    if (c == 0 || std::abs(c) >= length)
        return false;
    // The piece may only stick out on the side toward which the diagonal leans.
    const int d = straight->straightDirection;
    // At the top, an overhang to the right needs a rising diagonal and one to the left a falling
    // one; at the bottom it is the other way round.
    if (join.side == kSideTop)
        return c > 0 ? d == kStraightRising : d == kStraightFalling;
    return c < 0 ? d == kStraightRising : d == kStraightFalling;
}

// A join whose piece doesn't exist counts as not diagonal.
bool CPaintSet::DiagonalOfJoin(const PieceJoin& join) const
{
    const PaintSetPiece* straight = GetPiece(join.piece);
    return straight && IsDiagonalDirection(straight->straightDirection);
}

int CPaintSet::GetPieceKind(int piece) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p)
        return kPieceKindNone;
    if (p->straightDirection != kStraightNone)
        return kPieceKindStraight;
    // From here the number of joins decides, and only two joins need a closer look. Three give a T
    // whichever sides they are on.
    switch (p->joins.size()) {
    case 0:
        return kPieceKindNone;
    case 1:
        return kPieceKindEnd;
    case 2:
        break;
    case 3:
        return kPieceKindT;
    default:
        return kPieceKindOther;
    }
    const PieceJoin& a = p->joins[0];
    const PieceJoin& b = p->joins[1];
    if (a.side == b.side)
        return kPieceKindOther;
    if (DiagonalOfJoin(a) != DiagonalOfJoin(b))
        return kPieceKindTurn45;
    // Neighbouring sides differ by an odd number and opposite ones by an even number, so what
    // passes this test runs straight through the piece.
    if (std::abs(a.side - b.side) % 2 == 1)
        return kPieceKindTurn;
    if (a.length != b.length)
        return kPieceKindNarrowing;
    // Top offset 1 and bottom offset 2 at equal length make a lane shift. Equal offsets count as a
    // straight even though the piece isn't marked as one.
    return a.offset == b.offset ? kPieceKindStraight : kPieceKindLaneShift;
}

// The table has an entry for every 16-bit cell value, so any cell can index it directly. The whole
// value counts: the same texture with other upper bits is a separate entry. A tile used by both
// sorts of straight ends up as 3.
std::vector<uint8_t> CPaintSet::StraightTileKinds() const
{
    // Bit 0: a tile of a diagonal straight; bit 1: a tile of an orthogonal one.
    std::vector<uint8_t> kinds(0x10000, 0);
    for (const PaintSetPiece& s : pieces) {
        if (s.straightDirection == kStraightNone)
            continue;
        const uint8_t bit = IsDiagonalDirection(s.straightDirection) ? 1 : 2;
        const std::size_t area = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
        for (std::size_t i = 0; i < area; ++i)
            kinds[s.cells[i]] |= bit;
    }
    return kinds;
}

// Needs an unmarked piece with exactly two joins, on neighbouring sides and both to orthogonal
// straights. The table must come from StraightTileKinds of this set in its present state, since it
// is indexed without a size check.
bool CPaintSet::IsAssembledTPart(int piece, const std::vector<uint8_t>& straightTileKinds) const
{
    const PaintSetPiece* p = GetPiece(piece);
    if (!p || p->straightDirection != kStraightNone || p->joins.size() != 2)
        return false;
    const PieceJoin& a = p->joins[0];
    const PieceJoin& b = p->joins[1];
    if (a.side < kSideTop || a.side > kSideLeft || b.side < kSideTop || b.side > kSideLeft ||
        std::abs(a.side - b.side) % 2 != 1)
        return false;
    for (const PieceJoin* join : {&a, &b}) {
        const PaintSetPiece* straight = GetPiece(join->piece);
        if (!straight || (straight->straightDirection != kStraightVertical &&
                          straight->straightDirection != kStraightHorizontal))
            return false;
    }
    // A turn drawn with diagonal tiles: it uses a tile that only diagonal
    // straights use.
    const std::size_t area = static_cast<std::size_t>(p->width) * static_cast<std::size_t>(p->height);
    for (std::size_t i = 0; i < area; ++i) {
        // Exactly 1 means diagonal straights alone use the tile; 3 is shared with an orthogonal
        // one and 0 belongs to no straight.
        if (straightTileKinds[p->cells[i]] == 1)
            return true;
    }
    return false;
}

// Builds the whole table for a single answer; AssembledTParts builds it once for all pieces.
bool CPaintSet::IsAssembledTPart(int piece) const
{
    return IsAssembledTPart(piece, StraightTileKinds());
}

std::vector<uint8_t> CPaintSet::AssembledTParts() const
{
    const std::vector<uint8_t> kinds = StraightTileKinds();
    std::vector<uint8_t> parts(static_cast<std::size_t>(GetPieceCount()), 0);
    for (int p = 0; p < GetPieceCount(); ++p)
        parts[static_cast<std::size_t>(p)] = IsAssembledTPart(p, kinds) ? 1 : 0;
    return parts;
}
