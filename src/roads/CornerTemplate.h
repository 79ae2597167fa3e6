#pragma once

// The 45-degree tile sets: a template pattern drawn as an area on a
// background tells, for each tile, which of its four corners lie inside the
// area. A painted area on the map is then filled cell by cell with a tile
// whose corner mask matches the cell's painted neighbours, the variant picked
// by a hash of the cell's position so the same cell always gets the same tile.
//
// Corner mask bits: 8 top-left inside, 4 top-right, 2 bottom-left,
// 1 bottom-right; 15 is the area's interior.

#include "roads/PaintSet.h"

#include <cstdint>
#include <span>

class CRoadNetwork;
struct RoadSolution;

inline constexpr uint16_t kNoCornerVariant = 0xFFFF;

// Adds the tiles of one template pattern (width x height cells, row-major)
// to the table: 0 when added, -1 when refused (the table is unchanged). The
// four corner cells must be all equal (the background) or all different (no
// background); anything between is refused.
int BuildCornerTemplate(std::span<const uint16_t> cells, int width, int height, CornerTemplate& table);

// Which test gave the mask of a painted map cell.
enum CornerMaskSource : int
{
    kCornerMaskDiagonal = 1, // three-cell corners, when the table has three-corner tiles
    kCornerMaskSquare = 2,   // two side neighbours a corner
    kCornerMaskFallback = 3, // no tile for either: the interior
};

// The corner mask of a map cell of the road from its painted neighbours of
// the same road; returns the test that gave it.
int CornerMaskAt(const CRoadNetwork& network, int road, const CornerTemplate& table, int column, int row,
                 int& mask);
// The tile for the mask at that cell, or kNoCornerVariant.
uint16_t PickCornerVariant(const CornerTemplate& table, int mask, int column, int row);
// A position hash in unsigned 32-bit arithmetic, the same with every compiler.
uint32_t CornerHash(int column, int row);

// Fills the solution (sized to the map, emptied first) with a tile for
// every painted cell of the road; cells the solver added get none.
void FillTemplateRoad(const CRoadNetwork& network, int road, const CPaintSet& set, RoadSolution& solution);
