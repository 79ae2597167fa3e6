#pragma once

// What one solver pass decides for a painted road without touching the
// network: the tile of every cell it touches, the pieces it places and the
// problems it finds. The solver commits it into the network afterwards.

#include "roads/RoadNetwork.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The state of a map cell in a solution.
enum SolutionCellState : uint8_t
{
    kSolutionUntouched = 0,
    kSolutionPieceCell = 1,
    kSolutionStretchCell = 2,
    kSolutionRefusedCell = 3, // part of an issue
};

// A piece chosen at one spot of a road; becomes a PiecePlacement on commit.
struct PlacementDescriptor
{
    PlacementKey key;
    int32_t pieceIndex = -1; // or kPieceAssembledT
    int32_t userChosen = 0;
    int32_t refitted = 0;
    int32_t cornerColumn = 0;
    int32_t cornerRow = 0;

    bool operator==(const PlacementDescriptor&) const = default;
};

enum PaintIssueType : int32_t
{
    kIssueChoiceOpen = 1,    // a piece was chosen but other choices exist, or it was refitted
    kIssueNoStraight = 2,    // no straight continues a stretch at its width
    kIssueNoEndOrBend = 3,   // no piece fits an end or a bend
    kIssueJunctionNoFit = 4, // a junction the set could make but nothing fits
    kIssueNoTPiece = 5,      // a three-arm junction the set has no T for
    kIssueTileSetCorner = 6, // raised by the painter's tile-set clean-up
};

// One piece that could go at a spot, as the user sees it among the options.
struct IssueOption
{
    int32_t pieceIndex = -1; // or kPieceAssembledT
    int32_t cornerColumn = 0;
    int32_t cornerRow = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t exact = 0;

    bool operator==(const IssueOption&) const = default;
};

struct PaintIssue
{
    int32_t type = 0;
    int32_t road = -1;
    int32_t column = 0;
    int32_t row = 0;
    PlacementKey key{};
    int32_t currentPiece = -1;
    int32_t refitted = 0;
    std::vector<IssueOption> options;

    bool operator==(const PaintIssue&) const = default;
};

struct RoadSolution
{
    std::vector<uint8_t> cellState;  // SolutionCellState per map cell (n x n)
    std::vector<uint16_t> cellValue; // the tile put on each cell
    std::vector<int32_t> touched;    // cell indices in the order they first got a state
    std::vector<int32_t> forced;     // cells of the piece at the user's forced spot
    std::vector<PlacementDescriptor> descriptors;
    std::vector<PaintIssue> issues;

    void Clear()
    {
        cellState.clear();
        cellValue.clear();
        touched.clear();
        forced.clear();
        descriptors.clear();
        issues.clear();
    }
    // Both grids n x n and all 0; the lists are left alone.
    void SizeGrids(int n)
    {
        const std::size_t cells = n > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(n) : 0;
        cellState.assign(cells, 0);
        cellValue.assign(cells, 0);
    }
    // The first time a cell gets a state it joins the touched list.
    void SetCell(int32_t index, uint8_t state, uint16_t value)
    {
        const auto i = static_cast<std::size_t>(index);
        if (cellState[i] == kSolutionUntouched)
            touched.push_back(index);
        cellState[i] = state;
        cellValue[i] = value;
    }
};
