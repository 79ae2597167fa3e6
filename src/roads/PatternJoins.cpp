/*
 * Works out which straight of a paint set each join on a piece's edge leads to, and supports
 * drawing, dragging and describing those joins. A dragged edge run becomes a join without a piece;
 * GetEffectiveJoins later checks each custom join against the set, tries the corner rule when no
 * straight fits, and keeps unmatched ones with piece -1. Offsets count columns on the top and
 * bottom sides and rows on the left and right. Nothing is stored between calls, so results follow
 * the set as it is at that moment.
 */
#include "roads/PatternJoins.h"

#include "roads/TexturePattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// The order matters to ShapeEntryOf: the first entry is its answer when nothing matches, and the
// last is the one chosen by the template flag.
constexpr std::array<ShapeEntry, kShapeEntryCount> kShapeEntries{{
    {"no", kStraightNone, 0},
    {"N-S", kStraightVertical, 0},
    {"E-W", kStraightHorizontal, 0},
    {"Diagonal NE", kStraightFalling, 0},
    {"Diagonal NW", kStraightRising, 0},
    {"Tile set template", kStraightNone, 1},
}};

constexpr const char* kJoinWaitsTail =
    "\n\nThe join is kept (dashed red) and joins up as soon as that straight is marked.";

} // namespace

const ShapeEntry* GetShapeEntry(int entry)
{
    if (entry < 0 || entry >= kShapeEntryCount)
        return nullptr;
    return &kShapeEntries[static_cast<std::size_t>(entry)];
}

int ShapeEntryOf(int direction, int templateFlag)
{
    if (templateFlag != 0)
        return kShapeEntryCount - 1;
    // The last entry is left out because it shares its direction with the first and is told apart
    // only by the flag.
    for (int entry = 1; entry < kShapeEntryCount - 1; ++entry)
        if (kShapeEntries[static_cast<std::size_t>(entry)].direction == direction)
            return entry;
    return 0;
}

// Returns kJoinImpossible for a join that does not fit the piece, otherwise the set's answer: a
// piece number from 0 up, or a negative value with the reason.
int GetJoinStatus(const CPaintSet& set, int piece, const PieceJoin& join, int& reason)
{
    reason = 0;
    const PaintSetPiece* shape = set.GetPiece(piece);
    // This must come before the run is read, since it keeps the join on the edge. On a side of 8
    // cells, offset 6 with length 2 just fits and length 3 does not. The sum is made in 64 bits so
    // that huge values cannot wrap past the test.
    if (!shape || join.side < kSideTop || join.side > kSideLeft || join.offset < 0 || join.length < 2 ||
        int64_t(join.offset) + join.length > shape->SideLength(join.side))
        return kJoinImpossible;
    std::array<uint16_t, CPaintSet::kMaxRunLength> run{};
    const int length = ReadJoinRun(*shape, join, run);
    return set.FindStraightForRun(join.side, join.length,
                                  std::span<const uint16_t>(run.data(), static_cast<std::size_t>(length)),
                                  reason);
}

// Handles roads that reach a corner, where the asked join shows only part of a straight's width.
// It compares the asked join with those the set has found for the piece; the first that fits wins,
// and -1 means none does.
int FindCornerJoinPiece(const CPaintSet& set, int piece, const PieceJoin& join)
{
    const PaintSetPiece* shape = set.GetPiece(piece);
    if (!shape)
        return -1;
    const int64_t askedEnd = int64_t(join.offset) + join.length;
    for (const PieceJoin& found : shape->joins) {
        if (!set.IsValidJoin(piece, found))
            continue;
        if (found.side == join.side) {
            // The asked join starts where the found one does and runs to the end of the side, so
            // the lengths need not agree.
            if (found.offset >= 0 && found.offset == join.offset &&
                askedEnd == shape->SideLength(join.side))
                return found.piece;
            // A diagonal overhanging the start that ends where the asked join does.
            if (found.offset < 0 && join.offset == 0 && int64_t(found.offset) + found.length == askedEnd)
                return found.piece;
            continue;
        }
        // Only a diagonal turns the corner into the left or right edge: an N-S
        // straight on row 0 cannot continue a road leaving sideways.
        const PaintSetPiece* straight = set.GetPiece(found.piece);
        // A negative offset overhangs the start of the side, which is the left corner; any other
        // is tried at the right one.
        const int cornerSide = found.offset < 0 ? kSideLeft : kSideRight;
        if (join.side != cornerSide || !straight || !IsDiagonalDirection(straight->straightDirection))
            continue;
        // The asked join lies on the left or right edge here, so its offset is a row: it must
        // begin at row 0 for a found top join, or else end at the last row.
        const bool touchesCorner = found.side == kSideTop ? join.offset == 0 : askedEnd == shape->height;
        if (touchesCorner)
            return found.piece;
    }
    return -1;
}

std::vector<PieceJoin> GetEffectiveJoins(const CPaintSet& set, const CTexturePattern& pattern, int piece)
{
    std::vector<PieceJoin> joins;
    // Without custom joins the set's own list is used as it stands; an unknown piece gives an
    // empty list.
    if (pattern.customJoins == 0) {
        if (const PaintSetPiece* shape = set.GetPiece(piece))
            joins = shape->joins;
        return joins;
    }
    const std::size_t count = std::min<std::size_t>(pattern.joins.size(), CTexturePattern::kMaxJoins);
    for (std::size_t i = 0; i < count; ++i) {
        PieceJoin join = pattern.joins[i];
        int reason = 0;
        const int status = GetJoinStatus(set, piece, join, reason);
        if (status == kJoinImpossible)
            continue;
        // A join that fits the edge but has no straight yet is kept with piece -1, so it can still
        // be shown as waiting. Only impossible joins are dropped.
        join.piece = status >= 0 ? status : FindCornerJoinPiece(set, piece, join);
        joins.push_back(join);
    }
    return joins;
}

// The side follows from the start cell alone and the length from how far the drag runs along it.
// The end cell is not clamped, so it must lie inside the pattern. join is changed only when true
// is returned.
bool JoinFromDrag(int width, int height, int startColumn, int startRow, int endColumn, int endRow,
                  PieceJoin& join)
{
    if (width <= 0 || height <= 0)
        return false;
    const int lastColumn = width - 1;
    const int lastRow = height - 1;
    const int columnSpan = std::abs(endColumn - startColumn);
    const int rowSpan = std::abs(endRow - startRow);
    const bool onColumnEdge = startColumn == 0 || startColumn == lastColumn;
    // A corner cell belongs to two sides, and the longer direction decides, with a tie going to
    // top or bottom. From (0,0) to column 3, row 1 gives the top side, offset 0, length 4; to
    // column 1, row 3 gives the left side with the same numbers.
    if ((startRow == 0 || startRow == lastRow) && (!onColumnEdge || columnSpan >= rowSpan)) {
        if (columnSpan == 0)
            return false;
        join = {startRow == 0 ? kSideTop : kSideBottom, std::min(startColumn, endColumn), columnSpan + 1, -1};
        return true;
    }
    if (onColumnEdge) {
        if (rowSpan == 0)
            return false;
        join = {startColumn == 0 ? kSideLeft : kSideRight, std::min(startRow, endRow), rowSpan + 1, -1};
        return true;
    }
    return false;
}

PatternCellRect JoinMarkerRect(const PieceJoin& join, int patternWidth, int patternHeight, int pictureWidth,
                               int pictureHeight, int left, int top)
{
    constexpr int kThickness = 3;
    PatternCellRect rect;
    if (patternWidth <= 0 || patternHeight <= 0)
        return rect;
    const int64_t W = pictureWidth, H = pictureHeight;
    if (IsTopOrBottomSide(join.side)) {
        // Both ends are scaled from cell borders, multiplying before dividing, so neighbouring
        // joins meet without a gap. With 8 columns in 128 pixels, offset 2 and length 3 run from
        // 32 to 80.
        rect.left = left + static_cast<int>(W * join.offset / patternWidth);
        rect.right = left + static_cast<int>(W * (int64_t(join.offset) + join.length) / patternWidth);
        // Row 0 is drawn at the bottom of the picture.
        rect.top = join.side == kSideTop ? top + pictureHeight - kThickness : top;
        rect.bottom = rect.top + kThickness;
    } else {
        // Rows count upwards in the picture, so the far end of the join gives the upper edge. With
        // 8 rows in 128 pixels, offset 2 and length 3 run from 48 to 96.
        rect.top =
            top + static_cast<int>(H * (int64_t(patternHeight) - join.length - join.offset) / patternHeight);
        rect.bottom = top + static_cast<int>(H * (int64_t(patternHeight) - join.offset) / patternHeight);
        rect.left = join.side == kSideRight ? left + pictureWidth - kThickness : left;
        rect.right = rect.left + kThickness;
    }
    return rect;
}

std::string JoinProblemText(const PieceJoin& join, int reason, bool shortText)
{
    const bool northSouth = IsTopOrBottomSide(join.side);
    const std::string direction = northSouth ? "N-S" : "E-W";
    // Reason 2 is worded as a problem of width; any other value gets the text for a missing
    // direction.
    if (reason == 2) {
        const std::string width = std::to_string(join.length);
        if (shortText)
            return "no " + width + "-wide " + direction + " straight";
        return "No " + direction + " straight of this set makes a road " + width +
               " tiles wide: make the join as wide as the straight, or capture a straight that wide and set "
               "its Straight box to " +
               direction + "." + kJoinWaitsTail;
    }
    if (shortText)
        return northSouth ? "no N-S straight yet" : "no E-W straight yet";
    return std::string(northSouth
                           ? "This set has no N-S straight yet: capture a north-south piece of the road "
                             "and set its Straight box to N-S (a diagonal straight also joins a north "
                             "or south edge)."
                           : "This set has no E-W straight yet: capture an east-west piece of the road "
                             "and set its Straight box to E-W.") +
           kJoinWaitsTail;
}

bool JoinCoversCell(const PieceJoin& join, int width, int height, int column, int row)
{
    int along = 0;
    switch (join.side) {
    case kSideTop:
        if (row != 0)
            return false;
        along = column;
        break;
    case kSideBottom:
        if (row != height - 1)
            return false;
        along = column;
        break;
    case kSideRight:
        if (column != width - 1)
            return false;
        along = row;
        break;
    case kSideLeft:
        if (column != 0)
            return false;
        along = row;
        break;
    default:
        return false;
    }
    // The end is exclusive: offset 2 with length 3 covers cells 2, 3 and 4. A corner cell can be
    // covered by joins on both of its sides.
    return along >= join.offset && int64_t(along) < int64_t(join.offset) + join.length;
}

bool JoinsOverlap(const PieceJoin& a, const PieceJoin& b)
{
    if (a.side != b.side)
        return false;
    const int64_t aEnd = int64_t(a.offset) + a.length;
    const int64_t bEnd = int64_t(b.offset) + b.length;
    // Joins that only touch do not overlap: 0..2 and 3..4 share no cell. Joins on different sides
    // never count as overlapping, even at a common corner.
    return a.offset < bEnd && b.offset < aEnd;
}
