#pragma once

// The shape of one painted road: stretches of constant width that run
// north-south, east-west or along a 45-degree diagonal, and the nodes left
// between them (ends, bends and junctions) with the stretches that leave each
// node. The trace is made from scratch on every call and changes nothing.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CRoadNetwork;

enum StretchDirection : int32_t
{
    kStretchNorthSouth = 0,
    kStretchEastWest = 1,
    kStretchRising = 2,  // rows shift one column left per row downwards
    kStretchFalling = 3, // rows shift one column right per row downwards
};

struct RoadStretch
{
    int32_t direction = kStretchNorthSouth;
    int32_t minColumn = 0;
    int32_t minRow = 0;
    int32_t maxColumn = -1;
    int32_t maxRow = -1;
    // Columns of a north-south stretch, rows of an east-west one, the road
    // width of a diagonal.
    int32_t width = 0;
    // Diagonals only, one entry per row from the top: the column where the
    // road's width starts, and that row's run of road cells.
    std::vector<int32_t> roadStart;
    std::vector<int32_t> runStart;
    std::vector<int32_t> runLength;

    bool IsDiagonal() const { return direction == kStretchRising || direction == kStretchFalling; }
    bool IsEmpty() const { return minColumn > maxColumn || minRow > maxRow; }
    bool operator==(const RoadStretch&) const = default;
};

// A stretch leaving a node: the node's side it leaves through (0 top,
// 1 right, 2 bottom, 3 left), the stretch, its first column (north-south and
// diagonal; for a diagonal the run's first column in its row next to the
// node) or first row (east-west), and its width.
struct NodeArm
{
    int32_t side = 0;
    int32_t stretch = 0;
    int32_t position = 0;
    int32_t width = 0;

    bool operator==(const NodeArm&) const = default;
};

struct TraceNode
{
    static constexpr int kMaxArms = 8;

    int32_t minColumn = 0;
    int32_t minRow = 0;
    int32_t maxColumn = -1;
    int32_t maxRow = -1;
    int32_t armCount = 0;
    std::array<NodeArm, kMaxArms> arms{};
    int32_t firstCell = 0; // into the trace's cell list
    int32_t cellCount = 0;

    // Appends an arm unless one with the same side and stretch is held or
    // the node is full; false when nothing was added.
    bool AddArm(int side, int stretch, int position, int width);
    std::span<const NodeArm> Arms() const { return {arms.data(), static_cast<std::size_t>(armCount)}; }
    bool operator==(const TraceNode&) const = default;
};

// An inclusive rectangle of map cells whose road cells may join no stretch.
struct TraceRect
{
    int32_t minColumn = 0;
    int32_t minRow = 0;
    int32_t maxColumn = 0;
    int32_t maxRow = 0;
};

struct RoadTrace
{
    // Sorted by min row, min column, then direction.
    std::vector<RoadStretch> stretches;
    // Sorted by min row, then min column; ties keep the order found.
    std::vector<TraceNode> nodes;
    // Map cell indices (row x n + column) of every node, node after node,
    // each node's cells ascending.
    std::vector<int32_t> cells;

    void Clear()
    {
        stretches.clear();
        nodes.clear();
        cells.clear();
    }
    // Traces one road; leaves the trace empty when the slot is outside
    // 0..1023 or free, the network has no grids or the road has no box.
    void Trace(const CRoadNetwork& network, int road, std::span<const TraceRect> keep = {});
    std::span<const int32_t> NodeCells(const TraceNode& node) const
    {
        return std::span<const int32_t>(cells).subspan(static_cast<std::size_t>(node.firstCell),
                                                       static_cast<std::size_t>(node.cellCount));
    }
};

// One row of a diagonal candidate: the row's run and its painted part.
struct DiagonalRowEntry
{
    int32_t runStart = 0;
    int32_t runEnd = 0;
    int32_t paintedStart = 0;
    int32_t paintedEnd = 0;
};

enum DiagonalAnchor : int
{
    kAnchorPaintedEnd = 0,
    kAnchorPaintedStart = 1,
};

// How many of the leading rows (3 or more) form one diagonal whose rows
// agree in their overhangs; 0 when fewer than 3 do. width receives the
// widest painted part among them.
int FindConsistentRows(std::span<const DiagonalRowEntry> entries, int anchor, int& width);
