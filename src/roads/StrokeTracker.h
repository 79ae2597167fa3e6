#pragma once

// Turns the grid cells that the mouse passes over during one Rozoz-I-Dizuv
// drag into an ordered, gap-free list of road cells. A drag is cut into
// straight segments (along a column, along a row, or a 45-degree staircase);
// each emitted cell carries the direction bits that tell the road network how
// the stroke entered it. A cell crossed a second time is held back and given
// again only when the stroke goes on into new ground, so crossings become
// junctions and back-tracking paints nothing twice.

#include <cstdint>
#include <vector>

struct StrokeCell
{
    int32_t column = 0;
    int32_t row = 0;
    bool operator==(const StrokeCell&) const = default;
};

// One emitted cell as the brush sees it. The first record of a segment with
// a non-zero weight carries the segment's anchor cell, so the brush also
// covers the corner the stroke turned at; every later record its own cell.
struct StrokeStep
{
    int32_t weight = 0; // 0 first cell of a stroke, 1 straight step, 2 diagonal step
    int32_t column = 0;
    int32_t row = 0;
    bool operator==(const StrokeStep&) const = default;
};

// Direction bits of an emitted cell.
constexpr int32_t kStrokeBitsColumnStep = 4; // reached by a step along its column
constexpr int32_t kStrokeBitsRowStep = 8;    // reached by a step along its row

enum StrokeDirection : int32_t
{
    kStrokeUndecided = 0,
    kStrokeAlongColumn = 1, // the row changes
    kStrokeAlongRow = 2,    // the column changes
    kStrokeDiagonal = 3,    // a staircase, a column step first
};

struct StrokeClassification
{
    int32_t direction = kStrokeUndecided;
    int32_t columnStep = 1;
    int32_t rowStep = 1;
    bool operator==(const StrokeClassification&) const = default;
};

// The segment a displacement (dx, dy) from the anchor asks for. A step sign
// the direction does not use stays 1.
StrokeClassification ClassifyStrokeDisplacement(int dx, int dy);

class CPaintStroke
{
public:
    static constexpr int kMaxSegmentsPerCall = 8;
    static constexpr int kMaxPending = 3;

    CPaintStroke() = default;

    // Starts a stroke at (column, row): clears the outputs and the visited
    // cells and emits the start cell with bits 0 and weight 0.
    void Begin(int column, int row, std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
               std::vector<StrokeStep>* steps = nullptr);
    // Emits every cell between the previous pointer cell and (column, row);
    // the same cell as the previous call emits nothing.
    void ExtendTo(int column, int row, std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
                  std::vector<StrokeStep>* steps = nullptr);
    // ExtendTo, then a segment still undecided is forced straight so that a
    // release one cell from the anchor still paints that cell.
    void FinishAt(int column, int row, std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
                  std::vector<StrokeStep>* steps = nullptr);

    // Set while the view paints with a 45-degree tile set; corners then turn
    // one step earlier so the brush squares overlap.
    void SetTileSetMode(bool on) { tileSetMode_ = on ? 1 : 0; }
    bool IsTileSetMode() const { return tileSetMode_ != 0; }

    int32_t Direction() const { return direction_; }
    StrokeCell Anchor() const { return {anchorColumn_, anchorRow_}; }
    int32_t Progress() const { return progress_; }

private:
    struct Pending
    {
        StrokeCell cell;
        int32_t bits = 0;
        int32_t weight = 0;
    };

    void ClearOutputs(std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
                      std::vector<StrokeStep>* steps);
    void Extend(int column, int row);
    StrokeCell CellAtStep(int step, int32_t* bits) const;
    void EmitSteps(int from, int to, int32_t weight);
    void AddCell(StrokeCell cell, int32_t bits, int32_t weight);
    void Output(StrokeCell cell, int32_t bits, int32_t weight);
    void StartSegmentAt(StrokeCell anchor);

    int32_t anchorColumn_ = 0;
    int32_t anchorRow_ = 0;
    int32_t direction_ = kStrokeUndecided;
    int32_t columnStep_ = 1;
    int32_t rowStep_ = 1;
    int32_t progress_ = 0;
    int32_t lastColumn_ = 0;
    int32_t lastRow_ = 0;
    int32_t tileSetMode_ = 0;
    int32_t onAxisProgress_ = 0;
    std::vector<uint64_t> visited_; // sorted keys of every cell emitted in this stroke
    std::vector<Pending> pending_;
    bool lastWasNew_ = false;
    bool anchorRecord_ = false;

    std::vector<StrokeCell>* outCells_ = nullptr;
    std::vector<int32_t>* outBits_ = nullptr;
    std::vector<StrokeStep>* outSteps_ = nullptr;
};

// The cells one emitted cell covers with a brush of the given width (clamped
// to 1..16): a width x width square around the cell and, when the step record
// names another cell, the same square around that one, each cell once. A
// first cell or a width of 1 gives the cell alone.
void BrushCells(int column, int row, const StrokeStep& step, int width, std::vector<StrokeCell>& out);
