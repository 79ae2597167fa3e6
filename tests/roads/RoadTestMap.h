#pragma once

// Small road maps drawn as text for the road tests. Each character is one
// cell, rows from the top: '.' or ' ' no road; 'A'..'Z' a painted cell of
// road slot 0..25, 'a'..'z' a cell the solver added to that road (no painted
// flag). Every road drawn gets the given paint set name, its cell count and
// its box; a cell's direction bits can be given with a second drawing.

#include "roads/RoadNetwork.h"
#include "roads/RoadTrace.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace roadtest {

inline constexpr std::string_view kTestSetName = "Road";

// Draws the rows into the network (sized n when it has no grids yet) with
// the top-left character at (column0, row0).
void DrawRoads(CRoadNetwork& network, std::initializer_list<std::string_view> rows, int column0 = 0,
               int row0 = 0, std::string_view setName = kTestSetName, int n = 32);

// Sets the stroke bits of drawn cells: '-' a step along the row (0x08), '|' a
// step along the column (0x04), '+' both, anything else leaves the cell.
void DrawStrokeBits(CRoadNetwork& network, std::initializer_list<std::string_view> rows, int column0 = 0,
                    int row0 = 0);

// The network's road ids over a window as text in the same letters: upper
// case where the cell is painted, lower case where it is not.
std::vector<std::string> RoadsAsText(const CRoadNetwork& network, int column0, int row0, int width,
                                     int height);

// A trace as compact lines, one a stretch then one a node, for comparing in
// tests: "NS c4..5 r2..4 w2", "FALL c0..3 r0..4 w2 rows 0/0:2 1/1:2 ...",
// "node c4..5 r0..1 cells 4 arms 1@0w2:S1 2@4w2:S2".
std::vector<std::string> DescribeTrace(const RoadTrace& trace);

} // namespace roadtest
