#pragma once

// Synthetic paint sets for the road tests: straights, turns, ends, T pieces, a
// crossing and diagonal straights drawn as text, and one 45-degree tile set.
//
// Piece drawings use one character a cell:
//   '.' ground      'E' road edge    'M' road middle (the same as '0')
//   '0'..'9' the road middle of a straight's cross-section 0..9
//   'F' 'f' edge and middle of a falling diagonal (one row down, one column right)
//   'R' 'r' edge and middle of a rising diagonal (one row down, one column left)
//   'X' 'Y' 'Z' three more tiles for special pieces
// Every road edge is the same tile, so a straight's cross-section reads the
// same across rows and columns and a turn of width w is a w x w square.

#include "roads/PaintSet.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace roadtest {

// Cell values (texture index in the low bits, no orientation).
namespace tile {
inline constexpr uint16_t kGround = 1;
inline constexpr uint16_t kEdge = 2;
inline constexpr uint16_t kFallingEdge = 4;
inline constexpr uint16_t kFallingMiddle = 5;
inline constexpr uint16_t kRisingEdge = 6;
inline constexpr uint16_t kRisingMiddle = 7;
inline constexpr uint16_t kX = 8;
inline constexpr uint16_t kY = 9;
inline constexpr uint16_t kZ = 10;
inline constexpr uint16_t kMiddle = 16; // cross-section n: kMiddle + n
} // namespace tile

// The value of one drawing character; 0xFFFF for a character not listed.
uint16_t TileOfChar(char c);

// Adds a piece drawn row by row (all rows equally long); its joins are
// computed at once. Returns the piece index, or -1.
int AddDrawnPiece(CPaintSet& set, std::string_view name, std::initializer_list<std::string_view> rows);
// The index of the first piece of that name, or -1.
int PieceIndex(const CPaintSet& set, std::string_view name);

// Piece names of the sets below.
inline constexpr std::string_view kStraightNS = "Straight NS";
inline constexpr std::string_view kStraightEW = "Straight EW";
inline constexpr std::string_view kTurnTopRight = "Turn top-right";
inline constexpr std::string_view kTurnRightBottom = "Turn right-bottom";
inline constexpr std::string_view kTurnBottomLeft = "Turn bottom-left";
inline constexpr std::string_view kTurnLeftTop = "Turn left-top";
inline constexpr std::string_view kEndTop = "End top"; // its join is on the top side
inline constexpr std::string_view kEndRight = "End right";
inline constexpr std::string_view kEndBottom = "End bottom";
inline constexpr std::string_view kEndLeft = "End left";
inline constexpr std::string_view kTNoTop = "T no top"; // joins right, bottom, left
inline constexpr std::string_view kTNoRight = "T no right";
inline constexpr std::string_view kTNoBottom = "T no bottom";
inline constexpr std::string_view kTNoLeft = "T no left";
inline constexpr std::string_view kCrossing = "Crossing";
inline constexpr std::string_view kDiagonalRising = "Diagonal rising";
inline constexpr std::string_view kDiagonalFalling = "Diagonal falling";

struct RoadSetOptions
{
    std::string_view name = "Road";
    int width = 4;    // road width of every piece, 2..10
    int sections = 1; // cross-sections of each orthogonal straight, 1..10, middles '0', '1', ...
    bool turns = true;
    bool ends = true;
    bool tees = true;
    bool crossing = true;
    bool diagonals = true;
};

// Pieces in this order (each group when asked for): the north-south and
// east-west straights, the four turns, the four ends, the four T pieces, the
// crossing, the rising and falling diagonals (width x 4). The texture names
// cover every tile value.
CPaintSet MakeRoadSet(const RoadSetOptions& options = {});
// Straights only.
CPaintSet MakeStraightsSet(std::string_view name = "Straights", int width = 4, int sections = 1);

// A 45-degree tile set: no pieces, a corner template with one tile for every
// mask 1..14 (three-corner masks 7, 11, 13, 14 only with innerCorners) and
// two for the interior (mask 15). Tile of mask m, variant v: TemplateTile(m, v).
CPaintSet MakeTileSet(std::string_view name = "Tiles", bool innerCorners = true);
constexpr uint16_t TemplateTile(int mask, int variant)
{
    return static_cast<uint16_t>(0x100 + mask * 16 + variant);
}

} // namespace roadtest
