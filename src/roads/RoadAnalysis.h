#pragma once

// One solver pass over a painted road of a hand-painted-turns set: at each
// end, bend and junction a piece of the set is fitted, along each stretch
// the straight's cross-sections are laid, and what does not fit becomes a
// problem for the user. A pass only decides; the solver commits the result.

#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadSolution.h"
#include "roads/RoadTrace.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct PieceCandidate
{
    int32_t piece = 0; // kPieceAssembledT for the node's Assembled T
    int32_t cornerColumn = 0;
    int32_t cornerRow = 0;
    int32_t score = 0; // summed width mismatch of the node's arms
    int32_t exact = 0;
    bool operator==(const PieceCandidate&) const = default;
};

// A (spot, piece) pair the solver forbids because it kept flipping.
struct AvoidedChoice
{
    PlacementKey key;
    int32_t piece = 0;
    bool operator==(const AvoidedChoice&) const = default;
};

inline uint8_t SolutionStateAt(const RoadSolution& solution, int cell)
{
    return solution.cellState[static_cast<std::size_t>(cell)];
}

// The stretch as a pass works on it: the traced shape, what it was attached
// to at each end, and for a diagonal the straight and its band.
struct WorkStretch
{
    RoadStretch traced;
    int32_t direction = 0;
    // Orthogonal: the cross-axis start and extent (columns of a north-south
    // stretch, rows of an east-west one) and the along range.
    int32_t crossStart = 0;
    int32_t crossExtent = 0;
    int32_t alongFirst = 0;
    int32_t alongLast = 0;
    // Diagonal: the first row and, per row from it, the band's first column.
    int32_t firstRow = 0;
    std::vector<int32_t> bandStart;
    int32_t width = 0;
    int32_t diagonalStraight = -1;
    std::array<int32_t, 2> endCrossSection{-1, -1};
    std::array<int32_t, 2> endStraight{-1, -1};
    bool attached = false;

    bool IsDiagonal() const { return IsDiagonalDirection(direction); }
    int32_t LastRow() const { return firstRow + static_cast<int32_t>(bandStart.size()) - 1; }
};

// The cells an overhang join paints beyond the piece's left or right edge;
// returns how many of them fall outside the map (those are not listed).
int OverhangCells(const CPaintSet& set, int piece, int cornerColumn, int cornerRow, int n,
                  std::vector<int32_t>& cells, std::vector<uint16_t>& values,
                  const PaintSetPiece* pieceOverride = nullptr);

// Whether placement `index` of the network is still on the map as placed;
// its rectangle (min column, min row, max column, max row) goes to rect.
bool PlacementIntact(const CRoadNetwork& network, int road, const CPaintSet& set, int index,
                     std::span<const uint8_t> refusedMask, TraceRect* rect);

// The piece data of an index: the set's piece, or the node's Assembled T.
const PaintSetPiece* PieceOf(const CPaintSet& set, int piece, const PaintSetPiece* assembledT);

// Everything FindNodeCandidates and the fallbacks need about the pass.
struct PassContext
{
    const CRoadNetwork& network;
    int road = 0;
    const CPaintSet& set;
    std::span<const uint8_t> assembledTParts;
    std::span<const AvoidedChoice> avoided;
    const RoadTrace& trace;
    std::vector<WorkStretch>& stretches;
    RoadSolution& solution;

    int N() const { return network.GetGridSize(); }
    bool OnMap(int column, int row) const { return column >= 0 && row >= 0 && column < N() && row < N(); }
    int CellIndex(int column, int row) const { return row * N() + column; }
    // The road slot at a cell, -1 for none.
    int RoadAtCell(int column, int row) const { return network.RoadAt(column, row); }
    bool IsOwnCell(int column, int row) const { return RoadAtCell(column, row) == road; }
    bool IsPainted(int column, int row) const;
    // An empty cell with a 4-neighbour of another road.
    bool TouchesOtherRoad(int column, int row) const;
};

// The node's spot key from its arms; doubled is set when two arms share a side.
PlacementKey NodeKey(const TraceNode& node, bool* doubled = nullptr);
bool IsNodeCell(const RoadTrace& trace, const TraceNode& node, int cellIndex);

void FindNodeCandidates(const PassContext& pass, const TraceNode& node, const PlacementKey& key,
                        const PaintSetPiece* assembledT, std::vector<PieceCandidate>& candidates);

// Joins the arm's stretch to the piece placed at (column, row): its end
// takes the join's cross-section and straight. Returns whether the arm's
// width differs from the join's length.
bool AttachArm(const PassContext& pass, const TraceNode& node, const NodeArm& arm, const PaintSetPiece& piece,
               int cornerColumn, int cornerRow, bool grow);

// Records a descriptor, replacing one with an equal key.
void RecordDescriptor(RoadSolution& solution, const PlacementDescriptor& descriptor);

// One pass over road `road`. Returns 0, or -1 for a bad road, a forced key
// no node has, or a forced piece that does not fit there.
int SolvePass(const CRoadNetwork& network, int road, const CPaintSet& set,
              std::span<const uint8_t> assembledTParts, const PlacementKey* forcedKey, int forcedPiece,
              std::span<const AvoidedChoice> avoided, RoadSolution& solution);
