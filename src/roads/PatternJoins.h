#pragma once

// The shapes a pattern of a road-set folder can be given (a straight, a
// diagonal, a tile-set template or none) and the joins of a piece as the
// Patterns window shows and edits them: their status against the set, the
// corner look-up that lets a diagonal continue a join drawn at a corner, the
// join a mouse drag makes, its bar on the preview and the texts explaining a
// join that waits for a straight.

#include "roads/PaintSet.h"

#include <span>
#include <string>
#include <vector>

class CTexturePattern;

// A rectangle in pixels (right and bottom exclusive).
struct PatternCellRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// ---- Shapes ----

struct ShapeEntry
{
    const char* text;
    int direction;    // StraightDirection
    int templateFlag; // 0 or 1
};
inline constexpr int kShapeEntryCount = 6;
// The shape list's entries in list order ("no", "N-S", "E-W", "Diagonal NE",
// "Diagonal NW", "Tile set template"); null outside 0..5.
const ShapeEntry* GetShapeEntry(int entry);
// The entry a pattern shows: the template entry when its flag is set, else
// the entry of its direction (entry 0 for any other value).
int ShapeEntryOf(int direction, int templateFlag);

// The refusal texts of a shape.
inline constexpr const char* kTemplateRefusedText =
    "A template needs one ground tile in all four corners, or four different corner tiles";
inline constexpr const char* kNoPieceText =
    "This pattern can't be part of the road set (too big or too many textures)";
inline constexpr const char* kFolderFullText = "Folder is full (64)";
inline constexpr const char* kDirectionDoesNotFitText = "That direction doesn't fit this pattern";
inline constexpr const char* kDiagonalTooSmallText =
    "A diagonal needs 2 or more tiles in one row or one column";
inline constexpr const char* kTooNarrowText = "Too narrow for a straight";
inline constexpr const char* kTooManyJoinsText = "At most 8 joins";
inline constexpr const char* kOverlappingJoinText = "Overlaps another join";
inline constexpr const char* kEditJoinsCaption = "Edit joins";

// ---- Joins ----

// Join status values besides a piece index.
inline constexpr int kJoinWaits = -1;      // no straight continues it yet
inline constexpr int kJoinImpossible = -2; // it cannot exist on the piece

// The straight that continues the join out of the set's piece, kJoinWaits
// with the reason (1: the set has no straight of that direction; 2: none at
// that width), or kJoinImpossible for a side outside 0..3, an offset below 0,
// a length below 2, a run that leaves its side or a piece not in the set.
int GetJoinStatus(const CPaintSet& set, int piece, const PieceJoin& join, int& reason);

// The piece of a join of the set's piece that covers the asked join's corner
// (a diagonal the set found for that corner), or -1. A same-side join that
// starts where the asked one does must end with it at the far end of that
// side: the width on sides 0 and 2, the height on sides 1 and 3. A join on
// the left or right edge is continued only by a diagonal of row 0 or the last
// row that turns that corner.
int FindCornerJoinPiece(const CPaintSet& set, int piece, const PieceJoin& join);

// The joins shown and used for the pattern, the set's piece `piece`: the
// pattern's own joins (at most 8) that can exist, each with its straight or
// the corner piece (-1 when it waits), when the user drew them; else the
// joins the set found for the piece.
std::vector<PieceJoin> GetEffectiveJoins(const CPaintSet& set, const CTexturePattern& pattern, int piece);

// The join a drag from the start cell to the end cell of a w x h pattern
// makes along the edge the start cell lies on; false for none.
bool JoinFromDrag(int width, int height, int startColumn, int startRow, int endColumn, int endRow,
                  PieceJoin& join);

// The 3-pixel bar of the join along its side of a w x h pattern drawn in a
// picture of W x H pixels whose top-left is (left, top); row 0 is at the bottom.
PatternCellRect JoinMarkerRect(const PieceJoin& join, int patternWidth, int patternHeight, int pictureWidth,
                               int pictureHeight, int left, int top);

// Why a join waits (reason of GetJoinStatus): a few words for the shape line
// or the whole explanation for a message box.
std::string JoinProblemText(const PieceJoin& join, int reason, bool shortText);

// Whether the cell lies on the join's run (its side's edge, within the run).
bool JoinCoversCell(const PieceJoin& join, int width, int height, int column, int row);
// Two joins on the same side whose cell ranges intersect.
bool JoinsOverlap(const PieceJoin& a, const PieceJoin& b);
