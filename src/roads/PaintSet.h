#pragma once

// A road set made ready for Rozoz-I-Dizuv: the patterns of one road-set
// folder become pieces (straights, turns, junctions, ends, ...), each with the
// joins through which a road continues out of it. The solver fits these pieces
// to painted roads; a set with a corner template paints areas tile by tile.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a straight piece runs. Directions 0, 2 and 3 take their cross-sections
// row by row, direction 1 column by column.
enum StraightDirection : int32_t
{
    kStraightNone = -1,
    kStraightVertical = 0,   // runs top to bottom
    kStraightHorizontal = 1, // runs left to right
    kStraightRising = 2,     // one row down moves one column left
    kStraightFalling = 3,    // one row down moves one column right
};

inline bool IsDiagonalDirection(int direction)
{
    return direction == kStraightRising || direction == kStraightFalling;
}

// Sides are numbered clockwise from the top; side s and side s + 2 are opposite.
enum PieceSide : int32_t
{
    kSideTop = 0,
    kSideRight = 1,
    kSideBottom = 2,
    kSideLeft = 3,
};

// Top and bottom run along a row (a piece's width), right and left along a column.
inline bool IsTopOrBottomSide(int side)
{
    return side == kSideTop || side == kSideBottom;
}

// A run of cells on one side of a piece through which the road continues into
// the straight `piece`.
struct PieceJoin
{
    int32_t side = 0;
    int32_t offset = 0; // first cell along the side; outside only for a diagonal overhang
    int32_t length = 0;
    int32_t piece = 0;

    bool operator==(const PieceJoin&) const = default;
};

enum PieceKind : int
{
    kPieceKindNone = 0,
    kPieceKindStraight = 1,
    kPieceKindTurn = 2,
    kPieceKindT = 3,
    kPieceKindNarrowing = 4,
    kPieceKindLaneShift = 5,
    kPieceKindEnd = 6,
    kPieceKindOther = 7,
    kPieceKindTurn45 = 8,
};

// The text shown for a kind; empty for 0 and anything unknown.
const char* PieceKindName(int kind);

struct PaintSetPiece
{
    static constexpr int kNameCapacity = 40; // 39 characters and the NUL in files
    static constexpr int kMaxSide = 1024;
    static constexpr int kMaxCells = 1024;
    static constexpr int kMaxJoins = 8;

    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    // Row-major, width x height used: bits 0..11 index the set's texture
    // names, bits 12..15 the orientation.
    std::array<uint16_t, kMaxCells> cells{};
    int32_t straightDirection = kStraightNone;
    std::vector<PieceJoin> joins; // at most kMaxJoins
    bool customJoins = false;

    uint16_t Cell(int column, int row) const
    {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(column)];
    }
    // Cells along a side: the width for top and bottom, the height for left and right.
    int SideLength(int side) const { return IsTopOrBottomSide(side) ? width : height; }
};

// The run of a join along its side (row 0, last column, last row or column 0
// from the join's offset on); cells outside the piece read as 0xFFFF. Writes
// at most out.size() cells and returns how many it wrote.
int ReadJoinRun(const PaintSetPiece& piece, const PieceJoin& join, std::span<uint16_t> out);

// The tile-set template: for each four-corner mask, the tiles found for it.
struct CornerTemplate
{
    static constexpr int kMasks = 16;
    static constexpr int kMaxVariants = 8;
    std::array<int32_t, kMasks> counts{};
    std::array<std::array<uint16_t, kMaxVariants>, kMasks> variants{};

    bool operator==(const CornerTemplate&) const = default;
};

class CPaintSet
{
public:
    static constexpr int kNameCapacity = 40;
    static constexpr int kMaxPieces = 64;
    static constexpr int kMaxRunLength = 1024;

    // Empties the set but keeps the texture names, the pattern-to-piece list
    // and the first unusable template, which the set builder resets itself.
    void Clear();

    const std::string& GetName() const { return name; }
    // Keeps at most 39 characters.
    void SetName(std::string_view text);

    int GetPieceCount() const { return static_cast<int>(pieces.size()); }
    bool IsValidPiece(int piece) const { return piece >= 0 && piece < GetPieceCount(); }
    // Null outside the table.
    const PaintSetPiece* GetPiece(int piece) const;

    // A new piece with its joins computed at once; -1 when the table is full or
    // the size is not 1..1024 a side with at most 1,024 cells. An empty cells
    // span leaves the cells 0; a short one fills only what it holds.
    int AddPiece(std::string_view pieceName, int width, int height, std::span<const uint16_t> pieceCells);
    // False when nothing changed (bad index, or the piece too narrow for the
    // direction). Any value outside 0..3 removes the direction.
    bool SetStraightDirection(int piece, int direction);
    // Keeps the joins IsValidJoin accepts (up to 8, in order) and marks the
    // piece's joins as the user's, even when none was valid.
    bool SetCustomJoins(int piece, std::span<const PieceJoin> list);
    // Straights and pieces with custom joins keep theirs; returns the join count.
    int ComputeJoins(int piece);
    void RecomputeAllJoins();
    const PieceJoin* FindJoin(int piece, int side) const;

    int CrossSectionCount(int piece) const;
    // The cross-section's length, or 0 when the index is out of range or out
    // is shorter than the cross-section.
    int GetCrossSection(int piece, int index, std::span<uint16_t> out) const;
    // The first straight of that direction, and its first cross-section, that
    // fits the run (1..1,024 cells).
    bool MatchStraight(std::span<const uint16_t> run, int direction, int& piece, int& crossSection) const;
    // The cross-section made `width` cells wide; zeros when it cannot be read.
    std::vector<uint16_t> StretchCrossSection(int piece, int crossSection, int width) const;
    // Whether every cross-section of the piece, a straight of that direction,
    // can be made `width` cells wide.
    bool IsStraightUsableAt(int piece, int direction, int width) const;
    bool IsDiagonalStretchable(int piece, int direction, int width) const;
    // The straight that continues a road of `width` cells out of `side`; run
    // cells may be empty. reason: 0 found, 1 no straight of the directions
    // looked at, 2 none fits (or bad arguments).
    int FindStraightForRun(int side, int width, std::span<const uint16_t> run, int& reason) const;

    bool IsValidJoin(int piece, const PieceJoin& join) const;
    bool IsDiagonalOverhang(int piece, const PieceJoin& join) const;
    int GetPieceKind(int piece) const;
    bool IsAssembledTPart(int piece) const;
    // IsAssembledTPart of every piece (1 or 0), with the straights' tiles sorted once.
    std::vector<uint8_t> AssembledTParts() const;

    // ---- The set's data ----
    std::string name;                  // at most 39 characters
    std::vector<PaintSetPiece> pieces; // at most kMaxPieces
    bool hasTemplate = false;
    CornerTemplate cornerTemplate;
    std::vector<std::string> textureNames;  // piece cells index this list
    std::vector<int32_t> patternPieceIndex; // per pattern given to the builder, or -1
    int32_t firstUnusableTemplate = -1;

private:
    std::vector<uint8_t> StraightTileKinds() const;
    bool IsAssembledTPart(int piece, const std::vector<uint8_t>& straightTileKinds) const;
    PaintSetPiece* Piece(int piece);
    bool DiagonalOfJoin(const PieceJoin& join) const;
    // The straight (direction 0 or 1 by side, then 2 and 3 on top and bottom)
    // that fits the run, or -1.
    int MatchRunForSide(int side, std::span<const uint16_t> run) const;
};
