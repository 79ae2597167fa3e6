/*
 * Turns the cells of a drag or fill into road edits and into the list of tiles that changed. Setup
 * copies the network into a snapshot, and each solve starts from that copy, so results depend on
 * the whole point list and not on what the last call left behind. PaintCell and PaintCells add
 * points, Solve replays them by erasing or painting, and BuildChanges compares the outcome with
 * the previous one. When painting leaves more problems than the nearby roads had before,
 * PaintSolve searches for roads to keep apart and places to split the stroke. Setup must run
 * first, and once CancelStroke or EndStroke has run, painting does nothing until the next Setup.
 */
#include "roads/RoadPainter.h"

#include "roads/CornerTemplate.h"
#include "roads/RoadSolver.h"

#include <algorithm>

namespace {

// A cell's state is packed into one word: piece cell in bits 0 to 15, bit 16 for a road, bit 17
// for no road, set index from bit 18 up. Piece cell 5 of set 2 gives 5 + 65536 + 2 * 262144 =
// 589829. Bit 17 read alone is 0 or 1, which is also the change type for a piece or for no road.
// Word 0 means the stroke does not affect the cell.
constexpr int32_t kWordOnRoad = 0x10000;
constexpr int32_t kWordNoRoad = 0x20000;
constexpr int kWordSetShift = 18;

// Offsets of the cell itself and its four side neighbours, used as pairs by index. The cell comes
// first, so a road under a point is met there before it is met through a neighbour.
constexpr std::array<int, 5> kCrossColumn{0, 0, 1, 0, -1};
constexpr std::array<int, 5> kCrossRow{0, -1, 0, 1, 0};

void SortUnique(std::vector<int>& list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Looks for one piece whose joins together cover all four sides. Sides 0, 1, 2 and 3 set bits 1,
// 2, 4 and 8, which add up to 0xF; several joins on one side count once.
bool HasCrossingPiece(const CPaintSet& set)
{
    for (const PaintSetPiece& piece : set.pieces) {
        int sides = 0;
        for (const PieceJoin& join : piece.joins)
            sides |= 1 << (join.side & 3);
        if (sides == 0xF)
            return true;
    }
    return false;
}

} // namespace

// Resets all stroke state, so one painter can serve many strokes. With a null network the grid
// size is 0 and the painter stays inactive, which keeps the per-cell arrays from being indexed
// while they are empty.
void CRoadPainter::Setup(CRoadNetwork* network, const CPaintSet* set, PaintSetLoader loader)
{
    loader_ = std::move(loader);
    network_ = network;
    set_ = set;
    if (network_)
        snapshot_.CopyFrom(*network_);
    n_ = network_ ? network_->GetGridSize() : 0;
    active_ = n_ > 0 && set_ != nullptr;
    eraseMode_ = -1;
    stopped_ = false;
    setNames_.clear();
    setPointers_.clear();
    unloadable_.clear();
    crossing_ = false;
    if (set_) {
        // The stroke's own set takes index 0. IsStrokeSet and the painting code rely on the front
        // entry being this one, and the names and pointers must stay the same length.
        setNames_.emplace_back(RoadSetNameKey(set_->GetName()));
        setPointers_.push_back(set_);
        crossing_ = HasCrossingPiece(*set_);
    }
    adjacentRoads_.clear();
    examinedPoints_ = 0;
    baseline_.fill(0);
    points_.clear();
    changes_.clear();
    issues_.clear();
    affected_.clear();
    solveCells_.clear();
    solveWords_.clear();
    everChanged_.clear();
    const std::size_t area = n_ > 0 ? static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_) : 0;
    cellWords_.assign(area, 0);
    stamps_.assign(area, 0);
    stamp_ = 0;
    changedBytes_.assign(area, 0);
    marks_.assign(area + 1, 0);
    markedCells_.clear();
    cellToPoint_.assign(area, -1);
    cellsWithPoint_.clear();
    firstNewPoint_ = 0;
    noRoomPoint_ = -1;
    removedCells_ = 0;
    applications_ = 0;
}

// Finds the cut name by a linear search, or appends it. A null from the loader, or a missing
// loader, is stored as well, so the loader is asked once per name in a stroke and callers must
// check the pointer.
int CRoadPainter::SetIndexOf(std::string_view name)
{
    const std::string_view cut = RoadSetNameKey(name);
    for (std::size_t i = 0; i < setNames_.size(); ++i)
        if (setNames_[i] == cut)
            return static_cast<int>(i);
    setNames_.emplace_back(cut);
    setPointers_.push_back(loader_ ? loader_(cut) : nullptr);
    return static_cast<int>(setNames_.size()) - 1;
}

bool CRoadPainter::IsStrokeSet(std::string_view name) const
{
    return !setNames_.empty() && RoadSetNameKey(name) == setNames_.front();
}

// The cell must lie inside the grid, because it indexes cellToPoint_ directly; callers check this
// first.
void CRoadPainter::AddPoint(int column, int row, int bits, int erase)
{
    const int count = static_cast<int>(points_.size());
    StrokePoint point{column, row, bits & (kRoadCellColumnStep | kRoadCellRowStep), erase != 0 ? 1 : 0, 0, 0};
    for (std::size_t k = 0; k < kCrossColumn.size() && !point.nearEarlier; ++k) {
        const int c = column + kCrossColumn[k];
        const int r = row + kCrossRow[k];
        if (!Inside(c, r))
            continue;
        const int32_t first = cellToPoint_[static_cast<std::size_t>(Cell(c, r))];
        // cellToPoint_ keeps the first point on a cell, and the point just before the new one does
        // not count. With points 0, 1 and 2 on columns 5, 6 and 7, a step on to column 8 meets
        // only point 2 and is not near. A step back to column 6 meets point 1, which is below 2,
        // and is.
        if (first >= 0 && first < count - 1)
            point.nearEarlier = 1;
    }
    int32_t& first = cellToPoint_[static_cast<std::size_t>(Cell(column, row))];
    if (first < 0) {
        point.firstVisit = 1;
        first = count;
        cellsWithPoint_.push_back(Cell(column, row));
    }
    points_.push_back(point);
}

// Undoes AddPoint. The cell's entry is cleared only if this point made it; otherwise an earlier
// point still owns the cell. The list must not be empty.
void CRoadPainter::RemoveLastPoint()
{
    const StrokePoint point = points_.back();
    points_.pop_back();
    if (point.firstVisit) {
        const int cell = Cell(point.column, point.row);
        cellToPoint_[static_cast<std::size_t>(cell)] = -1;
        const auto at = std::find(cellsWithPoint_.begin(), cellsWithPoint_.end(), cell);
        if (at != cellsWithPoint_.end())
            cellsWithPoint_.erase(at);
    }
}

// After a failed solve: the points that found no room are gone; what is
// left is solved again, or the network goes back to the stroke's start.
void CRoadPainter::Settle()
{
    // The stroke accepts no more points from here on, but it can still be cancelled or ended.
    stopped_ = true;
    if (points_.empty()) {
        network_->CopyFrom(snapshot_);
        // With no solved cells left, the BuildChanges call that follows turns every cell still
        // affected into a restore.
        solveCells_.clear();
        solveWords_.clear();
        issues_.clear();
        removedCells_ = 0;
        return;
    }
    Solve();
}

// Returns kResultNothing when inactive, stopped or switched between painting and erasing, and
// kResultOutside for a cell off the grid. After a failed solve the new point is dropped and the
// rest settled, yet the caller still gets the failure code along with the changes.
int CRoadPainter::PaintCell(int column, int row, int bits, int erase)
{
    changes_.clear();
    applications_ = 0;
    if (!active_ || stopped_)
        return kResultNothing;
    if (!Inside(column, row))
        return kResultOutside;
    const int mode = erase != 0 ? 1 : 0;
    if (eraseMode_ >= 0 && eraseMode_ != mode)
        return kResultNothing;
    // The first accepted cell fixes the mode for the whole stroke. Solve depends on this, as it
    // reads the mode from the first point alone.
    eraseMode_ = mode;
    AddPoint(column, row, bits, erase);
    firstNewPoint_ = static_cast<int>(points_.size()) - 1;
    const int result = Solve();
    if (result != 0) {
        RemoveLastPoint();
        Settle();
    }
    BuildChanges();
    return result;
}

// Cells off the grid are skipped as long as at least one lies inside. The result is kResultOutside
// only when none does, and an empty list is reported as done.
int CRoadPainter::PaintCells(std::span<const std::array<int32_t, 2>> cells, int bits, int erase)
{
    changes_.clear();
    applications_ = 0;
    if (!active_ || stopped_)
        return kResultNothing;
    if (cells.empty())
        return kResultDone;
    if (std::none_of(cells.begin(), cells.end(), [&](const auto& c) { return Inside(c[0], c[1]); }))
        return kResultOutside;
    const int mode = erase != 0 ? 1 : 0;
    if (eraseMode_ >= 0 && eraseMode_ != mode)
        return kResultNothing;
    eraseMode_ = mode;

    // Erasing, or painting with a template set, adds the whole list first and solves once. Other
    // sets go through PaintCell cell by cell further down.
    if (erase != 0 || set_->hasTemplate) {
        firstNewPoint_ = static_cast<int>(points_.size());
        for (const auto& c : cells)
            if (Inside(c[0], c[1]))
                AddPoint(c[0], c[1], bits, erase);
        const int result = Solve();
        if (result != 0) {
            // Drops the first point that found no room and everything after it. With 10 old points
            // and new ones 10 to 14, a failure at 12 removes 14, 13 and 12 and keeps 12 points.
            while (static_cast<int>(points_.size()) > std::max(noRoomPoint_, 0))
                RemoveLastPoint();
            Settle();
        }
        BuildChanges();
        return result;
    }

    // Each PaintCell call replaces changes_ with its own step, so the state before the loop is
    // kept here and the net difference is worked out afterwards.
    const std::vector<int32_t> wordsBefore = cellWords_;
    const std::vector<int32_t> affectedBefore = affected_;
    int result = kResultDone;
    int applications = 0;
    for (const auto& c : cells) {
        // Once a cell finds no room the stroke is stopped, and the remaining calls return at once
        // with an application count of 0, so the sum below stays right.
        if (PaintCell(c[0], c[1], bits, erase) == kResultNoRoom)
            result = kResultNoRoom;
        applications += applications_;
    }
    applications_ = applications;
    changes_.clear();
    ++stamp_;
    for (const int32_t cell : affected_) {
        stamps_[static_cast<std::size_t>(cell)] = stamp_;
        const int32_t word = cellWords_[static_cast<std::size_t>(cell)];
        if (word == wordsBefore[static_cast<std::size_t>(cell)])
            continue;
        PainterChange change{cell % n_, cell / n_, 0, (word >> 17) & 1, -1};
        if (change.type == kPainterChangePiece) {
            change.pieceCell = static_cast<uint16_t>(word & 0xFFFF);
            change.setIndex = word >> kWordSetShift;
        }
        changes_.push_back(change);
    }
    // Cells affected before the fill but not after it get their old tile back. A cell that was
    // affected only in between appears in neither list and needs no change.
    for (const int32_t cell : affectedBefore)
        if (stamps_[static_cast<std::size_t>(cell)] != stamp_)
            changes_.push_back({cell % n_, cell / n_, 0, kPainterChangeRestore, -1});
    return result;
}

// Lists every cell the stroke ever affected, including those already restored along the way. An
// inactive painter gives an empty list and leaves the network alone, so a stroke can't be
// cancelled after EndStroke.
void CRoadPainter::CancelStroke(std::vector<PainterChange>& out)
{
    out.clear();
    if (active_) {
        for (const int32_t cell : everChanged_)
            out.push_back({cell % n_, cell / n_, 0, kPainterChangeRestore, -1});
        network_->CopyFrom(snapshot_);
    }
    active_ = false;
    stopped_ = false;
    points_.clear();
    changes_.clear();
    issues_.clear();
    for (const int32_t cell : affected_)
        cellWords_[static_cast<std::size_t>(cell)] = 0;
    affected_.clear();
}

void CRoadPainter::EndStroke()
{
    active_ = false;
    changes_.clear();
}

// Needs at least one point. The solver fills a list of tile requests that may name a cell several
// times; each cell is kept once, and its word is read from the finished network rather than from
// the request.
int CRoadPainter::Solve()
{
    unloadable_.clear();
    std::vector<TileRequest> tiles;
    const int result = points_.front().erase != 0 ? EraseSolve(tiles) : PaintSolve(tiles);
    // A fresh stamp value marks cells as seen in this pass without clearing the grid-sized array
    // first.
    ++stamp_;
    solveCells_.clear();
    solveWords_.clear();
    for (const TileRequest& t : tiles) {
        const int cell = Cell(t.column, t.row);
        if (stamps_[static_cast<std::size_t>(cell)] == stamp_)
            continue;
        stamps_[static_cast<std::size_t>(cell)] = stamp_;
        solveCells_.push_back(cell);
        const int road = network_->RoadAt(t.column, t.row);
        if (road < 0) {
            solveWords_.push_back(kWordNoRoad);
            continue;
        }
        const int setIndex = SetIndexOf(network_->GetRoad(road)->paintSetName);
        solveWords_.push_back(static_cast<int32_t>(network_->PieceCells()[static_cast<std::size_t>(cell)]) |
                              kWordOnRoad | (setIndex << kWordSetShift));
    }
    return result;
}

// Reports the step from the previous solve to this one and then makes this one the new reference.
// A solved word has bit 16 or 17 set and so is not 0, which means a cell's first appearance counts
// as a change.
void CRoadPainter::BuildChanges()
{
    changes_.clear();
    ++stamp_;
    for (std::size_t i = 0; i < solveCells_.size(); ++i) {
        const int32_t cell = solveCells_[i];
        const int32_t word = solveWords_[i];
        stamps_[static_cast<std::size_t>(cell)] = stamp_;
        if (word == cellWords_[static_cast<std::size_t>(cell)])
            continue;
        PainterChange change{cell % n_, cell / n_, 0, (word >> 17) & 1, -1};
        if (change.type == kPainterChangePiece) {
            change.pieceCell = static_cast<uint16_t>(word & 0xFFFF);
            change.setIndex = word >> kWordSetShift;
        }
        changes_.push_back(change);
    }
    // These cells were affected by the last solve but not by this one. Their word returns to 0, so
    // they are reported again if the stroke comes back to them.
    for (const int32_t cell : affected_) {
        if (stamps_[static_cast<std::size_t>(cell)] == stamp_)
            continue;
        changes_.push_back({cell % n_, cell / n_, 0, kPainterChangeRestore, -1});
        cellWords_[static_cast<std::size_t>(cell)] = 0;
    }
    for (std::size_t i = 0; i < solveCells_.size(); ++i) {
        const auto cell = static_cast<std::size_t>(solveCells_[i]);
        cellWords_[cell] = solveWords_[i];
        if (!changedBytes_[cell]) {
            changedBytes_[cell] = 1;
            everChanged_.push_back(solveCells_[i]);
        }
    }
    affected_ = solveCells_;
}

// Returns 0, the done code, in every case, so erasing does not stop the stroke. Each point's road
// is looked up after the earlier erasures, since those may have changed what lies there.
int CRoadPainter::EraseSolve(std::vector<TileRequest>& tiles)
{
    network_->CopyFrom(snapshot_);
    ++applications_;
    removedCells_ = 0;
    std::vector<int> roads;
    for (const StrokePoint& point : points_) {
        const int road = network_->RoadAt(point.column, point.row);
        if (road < 0)
            continue;
        roads.push_back(road);
        network_->EraseCell(point.column, point.row, tiles, roads, &removedCells_);
    }
    SortUnique(roads);
    SolveRoads(roads, tiles, true);
    return 0;
}

// Solves each road with its own set and gathers the problems in issues_. Roads whose set has no
// pointer are skipped and their set index is noted once in unloadable_.
void CRoadPainter::SolveRoads(std::vector<int> roads, std::vector<TileRequest>& tiles, bool repeat)
{
    issues_.clear();
    std::vector<int> solved;
    for (const int road : roads) {
        if (!network_->IsRoadInUse(road))
            continue;
        const int index = SetIndexOf(network_->GetRoad(road)->paintSetName);
        const CPaintSet* set = setPointers_[static_cast<std::size_t>(index)];
        if (!set) {
            if (std::find(unloadable_.begin(), unloadable_.end(), index) == unloadable_.end())
                unloadable_.push_back(index);
            continue;
        }
        if (SolveRoad(*network_, road, *set, tiles, issues_) == 0)
            solved.push_back(road);
    }
    // Solving one road can affect what its neighbours need, so two or more solved roads are gone
    // over again. A lone road has nothing to react to.
    if (!repeat || solved.size() < 2)
        return;
    for (int pass = 0; pass < kRepeatPasses; ++pass) {
        const std::size_t before = tiles.size();
        std::vector<PaintIssue> fresh;
        for (const int road : solved) {
            if (!network_->IsRoadInUse(road))
                continue;
            const int index = SetIndexOf(network_->GetRoad(road)->paintSetName);
            SolveRoad(*network_, road, *setPointers_[static_cast<std::size_t>(index)], tiles, fresh);
        }
        // Each pass replaces the problems of the one before, so one that persists is not counted
        // twice. If the first pass adds 4 tiles and the second none, the third is not run.
        issues_ = std::move(fresh);
        if (tiles.size() == before)
            break;
    }
}

// Counts problems only on roads of the stroke's set. A missing T piece goes to the slot of its
// side mask, 0 to 15, so mask 7 adds to slot 7. A four-sided junction that does not fit goes to
// slot 31, and only when the set has no crossing piece.
void CRoadPainter::CountIssues(const std::vector<PaintIssue>& issues, std::array<int32_t, 32>& counters) const
{
    for (const PaintIssue& issue : issues) {
        const PaintedRoad* road = network_->GetRoad(issue.road);
        if (!road || !road->inUse || !IsStrokeSet(road->paintSetName))
            continue;
        const int mask = issue.key.sideMask & 15;
        if (issue.type == kIssueNoTPiece)
            ++counters[static_cast<std::size_t>(mask)];
        else if (issue.type == kIssueJunctionNoFit && mask == 15 && !crossing_)
            ++counters[16 + 15];
    }
}

// Adds up what exceeds the baseline, slot by slot, so a gain in one slot does not hide a loss in
// another. If slot 7 goes from 2 to 3 and slot 11 from 1 to 0, the score is 1.
int CRoadPainter::Score() const
{
    std::array<int32_t, 32> current{};
    CountIssues(issues_, current);
    int score = 0;
    for (std::size_t i = 0; i < current.size(); ++i)
        if (current[i] > baseline_[i])
            score += current[i] - baseline_[i];
    return score;
}

// Resets just the cells that were marked, which is cheaper than wiping the grid in each of the
// many trial applications.
void CRoadPainter::ClearMarks()
{
    for (const int32_t cell : markedCells_)
        marks_[static_cast<std::size_t>(cell)] = 0;
    markedCells_.clear();
}

void CRoadPainter::MarkRoad(int road)
{
    const PaintedRoad* slot = network_->GetRoad(road);
    if (!slot || !slot->inUse)
        return;
    const auto ids = network_->RoadIds();
    for (int r = slot->minRow; r <= slot->maxRow; ++r)
        for (int c = slot->minColumn; c <= slot->maxColumn; ++c) {
            const auto cell = static_cast<std::size_t>(Cell(c, r));
            // The id grid stores the road number plus one. The bounding box can also take in cells
            // of other roads, so each cell is checked; skipping marked ones keeps markedCells_
            // free of duplicates.
            if (ids[cell] != road + 1 || marks_[cell])
                continue;
            marks_[cell] = 1;
            markedCells_.push_back(static_cast<int32_t>(cell));
        }
}

// Replays all points on a fresh copy of the snapshot, split into runs at the breaks, and solves
// the roads touched. It overwrites the network, issues_ and noRoomPoint_ even for a trial, so the
// standing application has to be the last one run.
int CRoadPainter::Apply(const std::vector<KeptPair>& kept, const std::vector<int32_t>& breaks,
                        const Application& app)
{
    ++applications_;
    int result = kResultDone;
    noRoomPoint_ = -1;
    if (app.contacts)
        app.contacts->clear();
    ClearMarks();
    network_->CopyFrom(snapshot_);
    int removed = 0;
    std::vector<int> collected;
    const std::string& setName = setNames_.front();
    // This is a view of marks_, not a copy, so marks set later for each run reach PaintCell
    // through it.
    const std::span<uint8_t> mask(marks_.data(), marks_.size() - 1);

    // Breaks must be in ascending order. With 10 points, breaks 4 and 7 give the runs 0 to 3, 4 to
    // 6 and 7 to 9.
    std::vector<int32_t> starts{0};
    for (const int32_t b : breaks)
        if (b > 0 && b < static_cast<int32_t>(points_.size()))
            starts.push_back(b);
    for (std::size_t run = 0; run < starts.size(); ++run) {
        const int first = starts[run];
        const int end = run + 1 < starts.size() ? starts[run + 1] : static_cast<int>(points_.size());
        // A later run starts with clean marks and then marks the roads that hold earlier points,
        // so the stroke's own earlier part is not listed as a contact.
        if (first > 0) {
            ClearMarks();
            std::vector<int> holding;
            for (int i = 0; i < first; ++i) {
                const int road = network_->RoadAt(points_[static_cast<std::size_t>(i)].column,
                                                  points_[static_cast<std::size_t>(i)].row);
                if (road >= 0)
                    holding.push_back(road);
            }
            SortUnique(holding);
            for (const int road : holding)
                MarkRoad(road);
        }
        // Contacts are gathered before the run is painted, while the roads beside it are still as
        // the run finds them. A road counts once per point, so count is the number of the run's
        // points that touch it.
        std::vector<MergeCandidate> runContacts;
        for (int i = first; i < end; ++i) {
            const StrokePoint& point = points_[static_cast<std::size_t>(i)];
            std::vector<int> seenHere;
            for (std::size_t k = 0; k < kCrossColumn.size(); ++k) {
                const int c = point.column + kCrossColumn[k];
                const int r = point.row + kCrossRow[k];
                if (!Inside(c, r) || marks_[static_cast<std::size_t>(Cell(c, r))])
                    continue;
                const int road = network_->RoadAt(c, r);
                if (road < 0 || !IsStrokeSet(network_->GetRoad(road)->paintSetName) ||
                    std::find(seenHere.begin(), seenHere.end(), road) != seenHere.end())
                    continue;
                seenHere.push_back(road);
                auto at = std::find_if(runContacts.begin(), runContacts.end(),
                                       [&](const MergeCandidate& m) { return m.road == road; });
                if (at == runContacts.end())
                    runContacts.push_back({first, road, Cell(c, r), 1, 0});
                else
                    ++at->count;
            }
        }
        for (const KeptPair& pair : kept) {
            if (pair.first != first)
                continue;
            // A kept pair names a cell instead of a road number, because the road on that cell is
            // looked up afresh in each application.
            const int road = network_->RoadAt(pair.second % n_, pair.second / n_);
            if (road < 0)
                continue;
            for (MergeCandidate& m : runContacts)
                if (m.road == road)
                    m.keptApart = 1;
            MarkRoad(road);
        }
        std::sort(runContacts.begin(), runContacts.end(),
                  [](const MergeCandidate& a, const MergeCandidate& b) {
                      return a.runStart != b.runStart ? a.runStart < b.runStart : a.road < b.road;
                  });
        if (app.contacts)
            app.contacts->insert(app.contacts->end(), runContacts.begin(), runContacts.end());

        for (int i = first; i < end; ++i) {
            const StrokePoint& point = points_[static_cast<std::size_t>(i)];
            const int painted = network_->PaintCell(point.column, point.row, setName, point.bits, mask,
                                                    nullptr, *app.tiles, collected, &removed);
            // Only points added by the current call can fail the solve, and the first of them is
            // remembered so that PaintCells knows where to cut.
            if (painted == CRoadNetwork::kPaintNoFreeSlot && i >= firstNewPoint_ && result == kResultDone) {
                result = kResultNoRoom;
                noRoomPoint_ = i;
            }
        }
    }

    std::vector<int> holding;
    for (const StrokePoint& point : points_) {
        const int road = network_->RoadAt(point.column, point.row);
        if (road >= 0)
            holding.push_back(road);
    }
    TileSetCleanUp(collected, holding, *app.tiles, &removed);
    holding.insert(holding.end(), collected.begin(), collected.end());
    SortUnique(holding);
    SolveRoads(holding, *app.tiles, true);
    if (app.standing)
        removedCells_ = removed;
    return result;
}

// Gives the corner result a cell had before the stroke, or 0 if it had no painted road there, was
// not part of a 2 by 2 painted block of one road, or its set has no template.
int CRoadPainter::SnapshotCornerTest(int column, int row) const
{
    const int road = snapshot_.RoadAt(column, row);
    if (road < 0)
        return 0;
    const auto flags = snapshot_.CellFlags();
    auto paintedOfRoad = [&](int c, int r) {
        return Inside(c, r) && snapshot_.RoadAt(c, r) == road &&
               (flags[static_cast<std::size_t>(Cell(c, r))] & kRoadCellPainted) != 0;
    };
    if (!paintedOfRoad(column, row))
        return 0;
    bool inBlock = false;
    // Tries the four 2 by 2 blocks that contain the cell. For column 5, row 5, the offsets dr = -1
    // and dc = 0 test columns 5 and 6 on rows 4 and 5.
    for (int dr = -1; dr <= 0 && !inBlock; ++dr)
        for (int dc = -1; dc <= 0 && !inBlock; ++dc)
            inBlock = paintedOfRoad(column + dc, row + dr) && paintedOfRoad(column + dc + 1, row + dr) &&
                      paintedOfRoad(column + dc, row + dr + 1) &&
                      paintedOfRoad(column + dc + 1, row + dr + 1);
    if (!inBlock)
        return 0;
    const int index = const_cast<CRoadPainter*>(this)->SetIndexOf(snapshot_.GetRoad(road)->paintSetName);
    const CPaintSet* set = setPointers_[static_cast<std::size_t>(index)];
    if (!set || !set->hasTemplate)
        return 0;
    int mask = 0;
    return CornerMaskAt(snapshot_, road, set->cornerTemplate, column, row, mask);
}

// Erases painted cells whose corner result is 3 now but was 1 or 2 before the stroke. Roads that
// hold stroke points are left out. Erasing can create new cases, so the touched roads are examined
// again until a round finds none.
void CRoadPainter::TileSetCleanUp(std::vector<int> work, const std::vector<int>& roadsWithPoints,
                                  std::vector<TileRequest>& tiles, int* removed)
{
    for (;;) {
        SortUnique(work);
        std::vector<int32_t> listed;
        for (const int road : work) {
            if (!network_->IsRoadInUse(road) ||
                std::find(roadsWithPoints.begin(), roadsWithPoints.end(), road) != roadsWithPoints.end())
                continue;
            const PaintedRoad* slot = network_->GetRoad(road);
            const int index = SetIndexOf(slot->paintSetName);
            const CPaintSet* set = setPointers_[static_cast<std::size_t>(index)];
            if (!set || !set->hasTemplate)
                continue;
            const auto flags = network_->CellFlags();
            for (int r = slot->minRow; r <= slot->maxRow; ++r)
                for (int c = slot->minColumn; c <= slot->maxColumn; ++c) {
                    if (network_->RoadAt(c, r) != road ||
                        (flags[static_cast<std::size_t>(Cell(c, r))] & kRoadCellPainted) == 0)
                        continue;
                    int mask = 0;
                    if (CornerMaskAt(*network_, road, set->cornerTemplate, c, r, mask) != 3)
                        continue;
                    const int before = SnapshotCornerTest(c, r);
                    if (before == 1 || before == 2)
                        listed.push_back(Cell(c, r));
                }
        }
        if (listed.empty())
            return;
        // The whole round is listed before anything is erased, so no test in it sees a
        // half-changed network.
        std::sort(listed.begin(), listed.end());
        work.clear();
        for (const int32_t cell : listed) {
            const int road = network_->RoadAt(cell % n_, cell / n_);
            if (road >= 0)
                work.push_back(road);
            network_->EraseCell(cell % n_, cell / n_, tiles, work, removed);
        }
    }
}

// Applies the stroke with every contact allowed to merge, then, while the score is above 0,
// searches greedily for contacts to keep apart and breaks to add.
int CRoadPainter::PaintSolve(std::vector<TileRequest>& tiles)
{
    network_->CopyFrom(snapshot_);
    const std::string& setName = setNames_.front();
    // Baseline: the problems the roads beside the stroke had before it.
    for (; examinedPoints_ < points_.size(); ++examinedPoints_) {
        // The examined count and the list of adjacent roads last for the whole stroke, so each
        // call looks only at its new points and each road enters the baseline once.
        const StrokePoint& point = points_[examinedPoints_];
        bool solvedAny = false;
        for (std::size_t k = 0; k < kCrossColumn.size(); ++k) {
            const int c = point.column + kCrossColumn[k];
            const int r = point.row + kCrossRow[k];
            if (!Inside(c, r))
                continue;
            const int road = network_->RoadAt(c, r);
            if (road < 0 ||
                std::find(adjacentRoads_.begin(), adjacentRoads_.end(), road) != adjacentRoads_.end())
                continue;
            adjacentRoads_.push_back(road);
            if (RoadSetNameKey(network_->GetRoad(road)->paintSetName) != setName)
                continue;
            std::vector<TileRequest> scratchTiles;
            std::vector<PaintIssue> scratchIssues;
            SolveRoad(*network_, road, *set_, scratchTiles, scratchIssues);
            CountIssues(scratchIssues, baseline_);
            solvedAny = true;
        }
        // The solves above were only for counting and changed the network, so it is put back
        // before the next point is examined.
        if (solvedAny)
            network_->CopyFrom(snapshot_);
    }

    std::vector<int32_t> breakCandidates;
    // A break may fall where the stroke comes back to its earlier points, at the first point of
    // each such stretch. Flags 0, 0, 1, 1, 0, 1 give candidates 2 and 5.
    for (std::size_t i = 1; i < points_.size(); ++i)
        if (points_[i].nearEarlier && !points_[i - 1].nearEarlier)
            breakCandidates.push_back(static_cast<int32_t>(i));

    std::vector<KeptPair> kept;
    std::vector<int32_t> breaks;
    std::vector<MergeCandidate> contacts;
    unloadable_.clear();
    int result = Apply(kept, breaks, {&tiles, &contacts, true});
    int score = Score();

    std::vector<TileRequest> scratch;
    auto keptWith = [&](const MergeCandidate& m) {
        std::vector<KeptPair> list = kept;
        list.emplace_back(m.runStart, m.cell);
        return list;
    };
    for (int step = 0; step < kMaxSearchSteps && score > 0; ++step) {
        int bestScore = score;
        int bestContact = -1;
        bool trialRan = false;
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            if (contacts[i].keptApart)
                continue;
            scratch.clear();
            Apply(keptWith(contacts[i]), breaks, {&scratch, nullptr, false});
            trialRan = true;
            const int s = Score();
            // A contact must first beat the current score; after that, a tie goes to the one
            // touched by fewer points. From score 3, if A gives 2 with count 4 and B gives 2 with
            // count 1, B is taken.
            if (s < bestScore ||
                (s == bestScore && bestContact >= 0 &&
                 contacts[i].count < contacts[static_cast<std::size_t>(bestContact)].count)) {
                bestScore = s;
                bestContact = static_cast<int>(i);
            }
        }
        int rememberedBreak = -1;
        bool rememberedHasPair = false;
        KeptPair rememberedPair{};
        for (const int32_t candidate : breakCandidates) {
            if (std::binary_search(breaks.begin(), breaks.end(), candidate))
                continue;
            std::vector<int32_t> withBreak = breaks;
            // Inserting in order keeps the breaks sorted, which both the binary search above and
            // the run split in Apply need.
            withBreak.insert(std::upper_bound(withBreak.begin(), withBreak.end(), candidate), candidate);
            std::vector<MergeCandidate> breakContacts;
            scratch.clear();
            Apply(kept, withBreak, {&scratch, &breakContacts, false});
            trialRan = true;
            int breakScore = Score();
            bool hasPair = false;
            KeptPair pair{};
            int pairCount = 0;
            for (const MergeCandidate& m : breakContacts) {
                if (breakScore <= 0)
                    break;
                if (m.keptApart)
                    continue;
                scratch.clear();
                Apply(keptWith(m), withBreak, {&scratch, nullptr, false});
                const int s = Score();
                if (s < breakScore || (s == breakScore && hasPair && m.count < pairCount)) {
                    breakScore = s;
                    hasPair = true;
                    pair = {m.runStart, m.cell};
                    pairCount = m.count;
                }
            }
            // A break, alone or with one kept contact, is chosen only if it scores strictly better
            // than the best contact, so on a tie the stroke stays in one piece.
            if (breakScore < bestScore) {
                bestScore = breakScore;
                rememberedBreak = candidate;
                rememberedHasPair = hasPair;
                rememberedPair = pair;
            }
        }
        bool added = false;
        if (rememberedBreak >= 0) {
            breaks.insert(std::upper_bound(breaks.begin(), breaks.end(), rememberedBreak), rememberedBreak);
            if (rememberedHasPair)
                kept.push_back(rememberedPair);
            added = true;
        } else if (bestContact >= 0) {
            const MergeCandidate& m = contacts[static_cast<std::size_t>(bestContact)];
            kept.emplace_back(m.runStart, m.cell);
            added = true;
        } else {
            // When no single step lowers the score, all contacts still free to merge are kept
            // apart together, and the search goes on from there.
            for (const MergeCandidate& m : contacts)
                if (!m.keptApart) {
                    kept.emplace_back(m.runStart, m.cell);
                    added = true;
                }
            // With nothing added and no trial run, the network still holds the standing
            // application. If a trial did run, the application below is needed even with nothing
            // added, to replace what the trial left.
            if (!added && !trialRan)
                break;
        }
        // Tiles and unloadable sets are gathered anew, so they describe the standing application
        // and not the trials.
        tiles.clear();
        unloadable_.clear();
        result = Apply(kept, breaks, {&tiles, &contacts, true});
        score = Score();
        if (!added || score <= 0)
            break;
    }
    return result;
}
