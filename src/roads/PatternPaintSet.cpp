/*
 * Turns a list of pattern records into one paint set. The work runs in passes over the records:
 * merge their texture names into one table, translate the cells and add the pieces or the corner
 * template, then set the straight directions, and last work out the joins the user drew. The order
 * matters, since joins are resolved against straights that must already stand in the set. The
 * result of record r is kept at patternPieceIndex[r], where -1 means that it gave no piece.
 */
#include "roads/PatternPaintSet.h"

#include "platform/NumberText.h"
#include "roads/CornerTemplate.h"
#include "roads/PatternJoins.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kSetIndexLimit = 4096;
// The low 12 bits of a cell hold the texture index, so indices must stay below 4096; the upper
// four bits are carried through unchanged.
constexpr uint16_t kIndexMask = 0x0FFF;

// A join that touches exactly one end of its side: 0 the start, 1 the far end, -1 neither or both.
int TouchedEnd(const PieceJoin& join, int sideLength)
{
    const bool start = join.offset == 0;
    const bool end = join.offset + join.length == sideLength;
    // On a side of 4 cells, offset 0 with length 2 gives 0 and offset 2 with length 2 gives 1. A
    // join over the whole side touches both ends, so it can't be part of an L.
    if (start == end)
        return -1;
    return end ? 1 : 0;
}

} // namespace

int FindSetTextureName(std::span<const std::string> names, std::string_view name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (platform::EqualsNoCase(names[i], name))
            return static_cast<int>(i);
    return -1;
}

// Looks for exactly one pair of joins that meet at a corner, takes the remaining join as the way
// to a straight, then replaces the pair by a run into a diagonal that overhangs the corner. Every
// early return leaves joins as it was, so a caller can tell from the count alone whether the rule
// applied.
int MatchCornerJoins(const CPaintSet& set, int piece, std::vector<PieceJoin>& joins)
{
    const int count = static_cast<int>(joins.size());
    const PaintSetPiece* shape = set.GetPiece(piece);
    if (count != 3 || !shape)
        return count;
    int pairs = 0;
    int h = -1;
    int v = -1;
    for (int a = 0; a < 3; ++a) {
        const PieceJoin& horizontal = joins[static_cast<std::size_t>(a)];
        if (horizontal.side != kSideTop && horizontal.side != kSideBottom)
            continue;
        const int end = TouchedEnd(horizontal, shape->width);
        if (end < 0)
            continue;
        const int verticalSide = end == 0 ? kSideLeft : kSideRight;
        for (int b = 0; b < 3; ++b) {
            const PieceJoin& vertical = joins[static_cast<std::size_t>(b)];
            if (b == a || vertical.side != verticalSide || TouchedEnd(vertical, shape->height) < 0)
                continue;
            // On the left and right sides offset 0 is the end at the top edge: an L at the top
            // needs a vertical join that starts at 0, one at the bottom a join that ends at the
            // height.
            const bool meets = horizontal.side == kSideTop
                                   ? vertical.offset == 0
                                   : vertical.offset + vertical.length == shape->height;
            if (meets) {
                ++pairs;
                h = a;
                v = b;
            }
        }
    }
    // Two corners among three joins would leave it open which join is the third.
    if (pairs != 1)
        return count;
    // The indices 0, 1 and 2 add up to 3, so this is the one left over.
    const int third = 3 - h - v;
    const PieceJoin H = joins[static_cast<std::size_t>(h)];
    const PieceJoin J = joins[static_cast<std::size_t>(third)];
    const PaintSetPiece* straight = set.GetPiece(J.piece);
    if (!straight || (straight->straightDirection != kStraightVertical &&
                      straight->straightDirection != kStraightHorizontal))
        return count;
    const bool farEnd = TouchedEnd(H, shape->width) == 1;
    // A corner at the top start or the bottom far end asks for direction 3, the other two corners
    // for 2.
    const int direction = 2 + ((H.side == kSideTop) != farEnd ? 1 : 0);
    std::array<uint16_t, CPaintSet::kMaxRunLength> run{};
    const int runLength = ReadJoinRun(*shape, H, run);
    int chosen = -1;
    for (int candidate = 0; candidate < set.GetPieceCount(); ++candidate) {
        const PaintSetPiece* diagonal = set.GetPiece(candidate);
        if (diagonal->straightDirection != direction || diagonal->width <= H.length)
            continue;
        // The first diagonal that is wide enough is the fallback; a later one whose textures equal
        // the run's takes precedence and ends the search.
        if (chosen < 0)
            chosen = candidate;
        // With a run of 2 and a diagonal 3 wide, cells 0 and 1 are compared at the far end, cells
        // 1 and 2 at the start; the remaining cell lies beyond the corner.
        const int first = farEnd ? 0 : diagonal->width - H.length;
        bool same = runLength == H.length;
        for (int k = 0; same && k < H.length; ++k)
            same = (run[static_cast<std::size_t>(k)] & kIndexMask) ==
                   (diagonal->cells[static_cast<std::size_t>(first + k)] & kIndexMask);
        if (same) {
            chosen = candidate;
            break;
        }
    }
    if (chosen < 0)
        return count;
    const int diagonalWidth = set.GetPiece(chosen)->width;
    // At the start the same numbers give offset 2 - 3 = -1, a run that begins one cell before the
    // piece.
    const PieceJoin N{H.side, farEnd ? H.offset : H.length - diagonalWidth, diagonalWidth, chosen};
    if (!set.IsValidJoin(piece, N))
        return count;
    joins = {J, N};
    return 2;
}

void BuildPaintSetFromRecords(std::span<const PatternFileRecord> records, std::string_view setName,
                              CPaintSet& set)
{
    set.Clear();
    set.SetName(setName.substr(0, std::min<std::size_t>(setName.size(), kPatternNameMax)));
    set.textureNames.clear();
    set.patternPieceIndex.assign(records.size(), -1);
    set.firstUnusableTemplate = -1;

    // The set's texture table and each record's local-to-set index map.
    std::vector<std::vector<int>> setIndex(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        const PatternFileRecord& record = records[r];
        const int names = std::min(record.TextureCount(), kPatternMaxTextures);
        for (int i = 0; i < names; ++i) {
            const std::string name =
                record.textureNames[static_cast<std::size_t>(i)].substr(0, kPatternTextureNameMax);
            // The first spelling of a name stays. Records with {A, B} and {b, C} give the table
            // {A, B, C}, and the second record's map is {1, 2}.
            int index = FindSetTextureName(set.textureNames, name);
            if (index < 0) {
                index = static_cast<int>(set.textureNames.size());
                set.textureNames.push_back(name);
            }
            setIndex[r].push_back(index);
        }
    }
    const int T = static_cast<int>(set.textureNames.size());

    for (std::size_t r = 0; r < records.size(); ++r) {
        const PatternFileRecord& record = records[r];
        const int w = record.width;
        const int h = record.height;
        if (w <= 0 || h <= 0 || w * h > kPatternMaxCells ||
            record.cells.size() < static_cast<std::size_t>(w * h))
            continue;
        const int tableSize = static_cast<int>(setIndex[r].size());
        bool usable =
            std::all_of(setIndex[r].begin(), setIndex[r].end(), [](int i) { return i < kSetIndexLimit; });
        std::vector<uint16_t> translated(static_cast<std::size_t>(w * h));
        for (int i = 0; usable && i < w * h; ++i) {
            const uint16_t cell = record.cells[static_cast<std::size_t>(i)];
            const int t = cell & kIndexMask;
            int index = t;
            if (t < tableSize)
                index = setIndex[r][static_cast<std::size_t>(t)];
            else if (t < T) {
                // Past the record's own table: moved beyond every real texture.
                if (t + T >= kSetIndexLimit)
                    usable = false;
                // With a table of 2 names in a set of 3, cell index 2 becomes 5 and can't be
                // mistaken for the set's third texture.
                index = t + T;
            }
            translated[static_cast<std::size_t>(i)] =
                static_cast<uint16_t>((cell & ~kIndexMask) | (index & kIndexMask));
        }
        if (!usable)
            continue;
        if (record.templateFlag == 1) {
            // Zero means that the template was built. Either way the record gives no piece, and
            // the position of the first one that fails is kept.
            if (BuildCornerTemplate(translated, w, h, set.cornerTemplate) != 0) {
                if (set.firstUnusableTemplate < 0)
                    set.firstUnusableTemplate = static_cast<int32_t>(r);
            } else
                set.hasTemplate = true;
            continue;
        }
        int pieceWidth = w;
        int pieceHeight = h;
        if (IsDiagonalDirection(record.straightDirection) && w == 1 && h >= 2) {
            // A diagonal drawn as a single column is stored as a single row.
            pieceWidth = h;
            pieceHeight = 1;
            // A column a, b, c becomes the row a, b, c, or c, b, a when falling.
            if (record.straightDirection == kStraightFalling)
                std::reverse(translated.begin(), translated.end());
        }
        set.patternPieceIndex[r] = set.AddPiece(record.name, pieceWidth, pieceHeight, translated);
    }

    for (std::size_t r = 0; r < records.size(); ++r) {
        const int piece = set.patternPieceIndex[r];
        const int direction = records[r].straightDirection;
        if (piece >= 0 && direction >= 0 && direction <= 3)
            set.SetStraightDirection(piece, direction);
    }

    // Needs the directions of all pieces, because a join may lead to a straight from a later
    // record. Pieces that are straights or diagonals themselves take no drawn joins.
    for (std::size_t r = 0; r < records.size(); ++r) {
        const PatternFileRecord& record = records[r];
        const int piece = set.patternPieceIndex[r];
        const PaintSetPiece* shape = set.GetPiece(piece);
        if (!shape || record.customJoins == 0 || shape->straightDirection != kStraightNone)
            continue;
        std::vector<PieceJoin> joins;
        for (int j = 0; j < std::min(record.joinCount, kPatternMaxJoins); ++j) {
            PieceJoin join{record.joinSides[static_cast<std::size_t>(j)],
                           record.joinOffsets[static_cast<std::size_t>(j)],
                           record.joinLengths[static_cast<std::size_t>(j)], -1};
            int reason = 0;
            join.piece = GetJoinStatus(set, piece, join, reason);
            if (join.piece == kJoinImpossible)
                continue;
            joins.push_back(join);
        }
        std::vector<PieceJoin> copy = joins;
        const int before = static_cast<int>(copy.size());
        // The first try keeps the waiting joins, as the two joins of an L may have no straight of
        // their own. If it fails, they are dropped and the rule gets a second try: four joins with
        // one waiting become the three it needs.
        if (MatchCornerJoins(set, piece, copy) == before) {
            std::erase_if(joins, [](const PieceJoin& join) { return join.piece < 0; });
            MatchCornerJoins(set, piece, joins);
        } else
            joins = copy;
        std::erase_if(joins, [](const PieceJoin& join) { return join.piece < 0; });
        set.SetCustomJoins(piece, joins);
    }
}
