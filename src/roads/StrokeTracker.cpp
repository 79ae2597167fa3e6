/*
 * Follows the pointer as a chain of segments, each held as an anchor cell, a direction, step signs
 * and the number of steps already reached. Begin must come first; ExtendTo then measures the
 * pointer against the current segment, emits the steps not yet given and, once the pointer has
 * left the segment, restarts at a corner cell and measures again. Cells pass from EmitSteps
 * through AddCell, which filters revisits against visited_, to Output, which appends to the
 * caller's vectors. BrushCells keeps no state and widens one emitted cell into the squares to
 * paint.
 */
#include "roads/StrokeTracker.h"

#include <algorithm>
#include <cstdlib>

namespace {

int SignOf(int value)
{
    return value < 0 ? -1 : 1;
}

uint64_t VisitKey(StrokeCell cell)
{
    // The casts through uint32_t keep a negative column from sign-extending over the row half, so
    // two different cells never share a key.
    return (static_cast<uint64_t>(static_cast<uint32_t>(cell.row)) << 32) |
           static_cast<uint64_t>(static_cast<uint32_t>(cell.column));
}

} // namespace

StrokeClassification ClassifyStrokeDisplacement(int dx, int dy)
{
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    const int small = std::min(ax, ay);
    const int large = std::max(ax, ay);
    StrokeClassification result;
    // Straight when the shorter side is under 2 or less than half the longer: (5,2) runs along the
    // row, (4,2) is diagonal. Of the short moves, (2,0) is already decided while (1,0), (1,1) and
    // (2,1) stay undecided until the pointer moves on.
    if (small < 2 || 2 * small < large) {
        if (large < 3 && !(large == 2 && small == 0))
            return result;
        if (ax < ay) {
            result.direction = kStrokeAlongColumn;
            result.rowStep = SignOf(dy);
        } else {
            result.direction = kStrokeAlongRow;
            result.columnStep = SignOf(dx);
        }
        return result;
    }
    result.direction = kStrokeDiagonal;
    result.columnStep = SignOf(dx);
    result.rowStep = SignOf(dy);
    return result;
}

void CPaintStroke::ClearOutputs(std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
                                std::vector<StrokeStep>* steps)
{
    cells.clear();
    bits.clear();
    if (steps)
        steps->clear();
    // Output writes through these pointers later in the same call, so the caller's vectors must
    // outlive it; the next public call replaces them.
    outCells_ = &cells;
    outBits_ = &bits;
    outSteps_ = steps;
}

void CPaintStroke::StartSegmentAt(StrokeCell anchor)
{
    // Resets the segment but not visited_, which spans the whole stroke. Held revisits are dropped
    // here, so they never carry over a corner.
    anchorColumn_ = anchor.column;
    anchorRow_ = anchor.row;
    direction_ = kStrokeUndecided;
    progress_ = 0;
    pending_.clear();
    lastWasNew_ = false;
    onAxisProgress_ = 0;
    anchorRecord_ = false;
}

void CPaintStroke::Begin(int column, int row, std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
                         std::vector<StrokeStep>* steps)
{
    ClearOutputs(cells, bits, steps);
    visited_.clear();
    StartSegmentAt({column, row});
    columnStep_ = 1;
    rowStep_ = 1;
    lastColumn_ = column;
    lastRow_ = row;
    AddCell({column, row}, 0, 0);
}

void CPaintStroke::ExtendTo(int column, int row, std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
                            std::vector<StrokeStep>* steps)
{
    ClearOutputs(cells, bits, steps);
    if (column == lastColumn_ && row == lastRow_)
        return;
    lastColumn_ = column;
    lastRow_ = row;
    Extend(column, row);
}

void CPaintStroke::FinishAt(int column, int row, std::vector<StrokeCell>& cells, std::vector<int32_t>& bits,
                            std::vector<StrokeStep>* steps)
{
    ExtendTo(column, row, cells, bits, steps);
    // Also reached when ExtendTo returned early on an unchanged cell, so an undecided press is
    // still settled. The longer axis is walked, a tie going along the row, and the steps are
    // appended to what ExtendTo emitted.
    if (direction_ != kStrokeUndecided || (column == anchorColumn_ && row == anchorRow_))
        return;
    const int dx = column - anchorColumn_;
    const int dy = row - anchorRow_;
    int count = 0;
    if (std::abs(dy) > std::abs(dx)) {
        direction_ = kStrokeAlongColumn;
        rowStep_ = SignOf(dy);
        count = std::abs(dy);
    } else {
        direction_ = kStrokeAlongRow;
        columnStep_ = SignOf(dx);
        count = std::abs(dx);
    }
    EmitSteps(1, count, 1);
    progress_ = count;
}

StrokeCell CPaintStroke::CellAtStep(int step, int32_t* bits) const
{
    switch (direction_) {
    case kStrokeAlongColumn:
        *bits = kStrokeBitsColumnStep;
        return {anchorColumn_, anchorRow_ + step * rowStep_};
    case kStrokeAlongRow:
        *bits = kStrokeBitsRowStep;
        return {anchorColumn_ + step * columnStep_, anchorRow_};
    case kStrokeDiagonal:
        // Odd steps have just moved the column, even ones the row: with both signs 1, step 3 is
        // (+2,+1) and step 4 is (+2,+2).
        if (step % 2 != 0) {
            *bits = kStrokeBitsRowStep;
            return {anchorColumn_ + columnStep_ * ((step + 1) / 2), anchorRow_ + rowStep_ * ((step - 1) / 2)};
        }
        *bits = kStrokeBitsColumnStep;
        return {anchorColumn_ + columnStep_ * (step / 2), anchorRow_ + rowStep_ * (step / 2)};
    default:
        *bits = 0;
        return {anchorColumn_, anchorRow_};
    }
}

void CPaintStroke::EmitSteps(int from, int to, int32_t weight)
{
    for (int step = from; step <= to; ++step) {
        int32_t bits = 0;
        const StrokeCell cell = CellAtStep(step, &bits);
        AddCell(cell, bits, weight);
    }
}

void CPaintStroke::Extend(int column, int row)
{
    for (int segment = 0; segment < kMaxSegmentsPerCall; ++segment) {
        const int dx = column - anchorColumn_;
        const int dy = row - anchorRow_;
        bool fresh = false;
        if (direction_ == kStrokeUndecided) {
            const StrokeClassification c = ClassifyStrokeDisplacement(dx, dy);
            if (c.direction == kStrokeUndecided)
                return;
            direction_ = c.direction;
            if (c.direction != kStrokeAlongRow)
                rowStep_ = c.rowStep;
            if (c.direction != kStrokeAlongColumn)
                columnStep_ = c.columnStep;
            progress_ = 0;
            fresh = true;
        }

        int along = 0;
        int deviation = 0;
        int tolerance = 2;
        switch (direction_) {
        case kStrokeAlongColumn:
            along = dy * rowStep_;
            deviation = std::abs(dx);
            break;
        case kStrokeAlongRow:
            along = dx * columnStep_;
            deviation = std::abs(dy);
            break;
        default:
            // Counts staircase steps, two per diagonal cell, while the deviation is how far the
            // two axes differ.
            along = dx * columnStep_ + dy * rowStep_;
            deviation = std::abs(dx * rowStep_ - dy * columnStep_);
            tolerance = 3;
            // A new diagonal ends where both axes have advanced equally: (6,3) gives 6 steps to
            // (3,3), and the remaining (3,0) becomes a straight segment on the next pass.
            if (fresh)
                along = std::min(along, 2 * std::min(std::abs(dx), std::abs(dy)));
            break;
        }

        // A pointer behind the anchor has left the segment as well: the
        // stroke turned back past its corner and goes on into new ground.
        const bool onSegment = deviation < tolerance && along >= 0;
        if (deviation < tolerance || fresh) {
            const int32_t weight = direction_ == kStrokeDiagonal ? 2 : 1;
            // Starting after progress_ makes a pointer moving back along the segment emit nothing.
            // A fresh segment is emitted even when off tolerance: (5,2) walks five cells along the
            // row, then turns there for the last two.
            EmitSteps(progress_ + 1, along, weight);
            progress_ = std::max(progress_, along);
            if (deviation == 0)
                onAxisProgress_ = std::clamp(along, 0, progress_);
            if (onSegment)
                return;
        }

        // A pointer that left near the far end turns at that end; one that first ran back by the
        // tolerance or more turns level with where it left, at a cell already emitted.
        int corner = std::clamp(along, 0, progress_);
        if (progress_ - corner < tolerance) {
            corner = progress_;
            if (tileSetMode_ != 0 && progress_ > 0)
                corner = std::max(progress_ - 1, onAxisProgress_);
        }
        int32_t bits = 0;
        StartSegmentAt(CellAtStep(corner, &bits));
    }
}

void CPaintStroke::AddCell(StrokeCell cell, int32_t bits, int32_t weight)
{
    const uint64_t key = VisitKey(cell);
    const auto at = std::lower_bound(visited_.begin(), visited_.end(), key);
    if (at != visited_.end() && *at == key) {
        // Holds at most three revisited cells in a row after a new one. A fourth empties the list,
        // and nothing more is held until a new cell arrives, so retracing a long piece stays
        // silent while a short crossing survives.
        if ((lastWasNew_ || !pending_.empty()) && pending_.size() < kMaxPending)
            pending_.push_back({cell, bits, weight});
        else if (pending_.size() >= kMaxPending)
            pending_.clear();
        lastWasNew_ = false;
        return;
    }
    visited_.insert(at, key);
    // Held cells go out before the new one, which keeps the list in the order the stroke passed
    // them.
    for (const Pending& held : pending_)
        Output(held.cell, held.bits, held.weight);
    pending_.clear();
    Output(cell, bits, weight);
    lastWasNew_ = true;
}

void CPaintStroke::Output(StrokeCell cell, int32_t bits, int32_t weight)
{
    if (outCells_)
        outCells_->push_back(cell);
    if (outBits_)
        outBits_->push_back(bits);
    if (!outSteps_)
        return;
    StrokeStep record{weight, cell.column, cell.row};
    if (weight != 0 && !anchorRecord_) {
        record.column = anchorColumn_;
        record.row = anchorRow_;
        anchorRecord_ = true;
    }
    outSteps_->push_back(record);
}

void BrushCells(int column, int row, const StrokeStep& step, int width, std::vector<StrokeCell>& out)
{
    out.clear();
    width = std::clamp(width, 1, 16);
    if (step.weight == 0 || width <= 1) {
        out.push_back({column, row});
        return;
    }
    // An even width reaches one cell further towards higher columns and rows: width 4 covers -1 to
    // +2, width 3 covers -1 to +1.
    const int back = (width - 1) / 2;
    auto addSquare = [&](int centreColumn, int centreRow) {
        for (int i = 0; i < width; ++i)
            for (int j = 0; j < width; ++j) {
                const StrokeCell cell{centreColumn + j - back, centreRow + i - back};
                if (std::find(out.begin(), out.end(), cell) == out.end())
                    out.push_back(cell);
            }
    };
    addSquare(column, row);
    if (step.column != column || step.row != row)
        addSquare(step.column, step.row);
}
