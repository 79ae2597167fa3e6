/*
 * Edits the painted roads directly: painting and erasing cells, deleting roads or stretches,
 * finding fillable areas, and updating set names and piece indices. Three per-cell grids hold road
 * id, flags and piece, while each road slot keeps a cell count and bounding box and the placement
 * list refers to slots by index, so an edit has to keep all of these in step. Painting may merge
 * neighbouring roads; removing cells leads to a split that re-measures what is left and hands
 * separate parts their own slots. Cleared cells are reported as tile requests with value 0.
 */
#include "roads/RoadNetwork.h"
#include "roads/RoadTrace.h"

#include <algorithm>
#include <limits>

namespace {

// Roads connect through these four steps only, so two cells that touch just at a corner count as
// separate.
constexpr int kEditStepX[4] = {0, 1, 0, -1}; // up, right, down, left
constexpr int kEditStepY[4] = {-1, 0, 1, 0};

// Plain access to one cell of the three grids.
struct EditCell
{
    // The accessors are const yet return writable references, since the handle only refers to the
    // network. The index is not checked, so callers must make sure the cell is on the map.
    CRoadNetwork& network;
    std::size_t index;

    // Holds the slot number plus one, with 0 meaning no road: slot 4 is stored as 5.
    uint16_t& Id() const { return network.RoadIds()[index]; }
    uint8_t& Flags() const { return network.CellFlags()[index]; }
    uint16_t& Piece() const { return network.PieceCells()[index]; }
    void Clear() const
    {
        Id() = 0;
        Flags() = 0;
        Piece() = 0;
    }
};

EditCell EditCellAt(CRoadNetwork& network, int column, int row)
{
    return EditCell{network, static_cast<std::size_t>(row) * static_cast<std::size_t>(network.GetGridSize()) +
                                 static_cast<std::size_t>(column)};
}

int EditFirstFreeSlot(const CRoadNetwork& network)
{
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        if (!network.IsRoadInUse(slot))
            return slot;
    return -1;
}

// The maximum column and row are inclusive, hence the strict comparison with n. A box whose
// minimum exceeds its maximum is rejected too, so callers can loop over an accepted box and index
// the grids without further tests.
bool EditBoxOnMap(const PaintedRoad& road, int n)
{
    return road.minColumn >= 0 && road.minRow >= 0 && road.maxColumn < n && road.maxRow < n &&
           road.minColumn <= road.maxColumn && road.minRow <= road.maxRow;
}

void EditAddRemoved(int* removedCells, int count)
{
    if (removedCells)
        *removedCells += count;
}

} // namespace

// Paints one cell for the named set and joins it to the same-set roads beside it, or starts a new
// road when there are none. A nonzero keptApart entry makes a cell invisible to this joining, both
// as the target and as a neighbour. When the result is kPaintOutside or kPaintNoFreeSlot, the map
// and outRoad are untouched. splitRoads is appended to, and removedCells counts only cells lost
// for want of a slot.
int CRoadNetwork::PaintCell(int column, int row, std::string_view setName, int directionBits,
                            std::span<uint8_t> keptApart, int* outRoad, std::vector<TileRequest>& requests,
                            std::vector<int>& splitRoads, int* removedCells)
{
    const int n = gridSize_;
    if (!HasGrids() || column < 0 || row < 0 || column >= n || row >= n)
        return kPaintOutside;
    const auto bits = static_cast<uint8_t>(directionBits & (kRoadCellColumnStep | kRoadCellRowStep));
    const auto masked = [&](int x, int y) {
        // Cells beyond the end of the span count as not kept apart, so an empty span switches the
        // mask off.
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
        return i < keptApart.size() && keptApart[i] != 0;
    };
    const EditCell cell = EditCellAt(*this, column, row);

    const int current = RoadAt(column, row);
    if (current >= 0 && !masked(column, row) && SameRoadSetName(roads_[current].paintSetName, setName)) {
        // Repainting a cell of the same set changes only the painted mark and the step bits. The
        // added and has-piece flags survive because the road's shape, and so any piece lying here,
        // stays the same.
        cell.Flags() = static_cast<uint8_t>(kRoadCellPainted | bits |
                                            (cell.Flags() & (kRoadCellAdded | kRoadCellHasPiece)));
        if (outRoad)
            *outRoad = current;
        return kPaintDone;
    }

    std::vector<int> joined;
    for (int k = 0; k < 4; ++k) {
        const int x = column + kEditStepX[k];
        const int y = row + kEditStepY[k];
        const int r = RoadAt(x, y);
        // The current road is skipped because the cell is about to leave it. This matters for a
        // kept-apart cell, which must not rejoin the road it is being separated from.
        if (r < 0 || r == current || masked(x, y) || !SameRoadSetName(roads_[r].paintSetName, setName))
            continue;
        // One road can touch the cell on several sides but must be merged only once.
        if (std::find(joined.begin(), joined.end(), r) == joined.end())
            joined.push_back(r);
    }

    int road = -1;
    if (joined.empty()) {
        road = EditFirstFreeSlot(*this);
        if (road < 0) {
            // A one-cell road of another set gives up its slot to the new one.
            if (current < 0 || roads_[current].cellCount != 1)
                return kPaintNoFreeSlot;
            // Erasing the only cell clears its slot, so the search on the next line finds one.
            EraseCell(column, row, requests, splitRoads, removedCells);
            road = EditFirstFreeSlot(*this);
        }
        roads_[road].MarkUsed(setName);
        roads_[road].GrowBox(column, row);
        // The new slot is taken first, so a split of the old road cannot use it.
        if (RoadAt(column, row) >= 0)
            EraseCell(column, row, requests, splitRoads, removedCells);
    } else {
        // The old road must let go of the cell while the grid still holds its id, because
        // EraseCell finds the road through that id. The roads in joined are in use, so a split
        // here cannot take their slots.
        if (current >= 0)
            EraseCell(column, row, requests, splitRoads, removedCells);
        // The merge also stretches the kept road's box over the new cell, but leaves counting that
        // cell to the increment below.
        road = MergeRoads(joined, column, row);
    }

    cell.Id() = static_cast<uint16_t>(road + 1);
    cell.Flags() = static_cast<uint8_t>(kRoadCellPainted | bits);
    // The cell starts afresh under its new road, so a piece value or piece flags from the previous
    // one must not carry over.
    cell.Piece() = 0;
    // The mark is used up by painting: from now on the cell joins its neighbours like any other.
    if (masked(column, row))
        keptApart[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) +
                  static_cast<std::size_t>(column)] = 0;
    ++roads_[road].cellCount;
    if (outRoad)
        *outRoad = road;
    return kPaintDone;
}

// Clears the cell and then repairs the road it belonged to; a cell without a road is ignored.
// removedCells does not include the erased cell itself, only further cells that SplitRoad has to
// drop.
void CRoadNetwork::EraseCell(int column, int row, std::vector<TileRequest>& requests,
                             std::vector<int>& splitRoads, int* removedCells)
{
    const int road = RoadAt(column, row);
    if (road < 0)
        return;
    requests.push_back({column, row, 0});
    EditCellAt(*this, column, row).Clear();
    PaintedRoad& slot = roads_[road];
    // The count before the decrement decides: with 2 or more, cells remain to be re-measured,
    // while with 1 the road is now empty and its slot is freed.
    const int before = slot.cellCount--;
    if (before >= 2) {
        std::vector<int> parts;
        // Passing false makes SplitRoad run in full even if the road stays in one part, since the
        // box may have shrunk and a piece whose corner was here has to go. The parts list includes
        // the original road.
        SplitRoad(road, requests, &parts, false, removedCells);
        splitRoads.insert(splitRoads.end(), parts.begin(), parts.end());
    } else {
        ClearRoadSlot(road);
    }
}

// Joins the given roads into the one with the lowest slot number and returns that slot, or -1 if
// none is in use. For slots 7, 3 and 5, slot 3 is kept and 7 and 5 are freed. The cell at (column,
// row) only widens the box; the caller writes and counts it.
int CRoadNetwork::MergeRoads(std::span<const int> roads, int column, int row)
{
    int kept = -1;
    for (const int road : roads)
        if (IsRoadInUse(road) && (kept < 0 || road < kept))
            kept = road;
    if (kept < 0)
        return -1;
    PaintedRoad& target = roads_[kept];
    const int n = gridSize_;
    for (const int other : roads) {
        if (other == kept || !IsRoadInUse(other))
            continue;
        PaintedRoad& source = roads_[other];
        if (EditBoxOnMap(source, n)) {
            for (int y = source.minRow; y <= source.maxRow; ++y) {
                for (int x = source.minColumn; x <= source.maxColumn; ++x) {
                    uint16_t& id = EditCellAt(*this, x, y).Id();
                    // Boxes of different roads may overlap, so the id is tested before a cell is
                    // taken over.
                    if (id == other + 1)
                        id = static_cast<uint16_t>(kept + 1);
                }
            }
            target.GrowBox(source.minColumn, source.minRow);
            target.GrowBox(source.maxColumn, source.maxRow);
        }
        target.cellCount += source.cellCount;
        // Placements refer to roads by slot, so they must move before the freed slot can be given
        // to another road.
        for (PiecePlacement& p : placements_)
            if (p.road == other)
                p.road = kept;
        source = PaintedRoad{};
    }
    target.GrowBox(column, row);
    return kept;
}

// Finds the 4-connected parts of a road, keeps the largest in the original slot and gives the
// others new slots, refreshing counts, boxes and placements. The return value counts every part
// found, whereas parts lists only those that have a slot: three parts with one free slot give 3
// but list two roads. With onlyWhenSplit, a road still in one part is left alone and parts stays
// empty.
int CRoadNetwork::SplitRoad(int road, std::vector<TileRequest>& requests, std::vector<int>* parts,
                            bool onlyWhenSplit, int* removedCells)
{
    if (parts)
        parts->clear();
    if (!IsRoadInUse(road) || !HasGrids())
        return 0;
    PaintedRoad& slot = roads_[road];
    const int n = gridSize_;
    if (!EditBoxOnMap(slot, n))
        return 0;
    const int x0 = slot.minColumn;
    const int y0 = slot.minRow;
    const int w = slot.maxColumn - x0 + 1;
    const int h = slot.maxRow - y0 + 1;
    const auto id = static_cast<uint16_t>(road + 1);

    struct Part
    {
        int count = 0;
        int minColumn = PaintedRoad::kEmptyMin;
        int minRow = PaintedRoad::kEmptyMin;
        int maxColumn = PaintedRoad::kEmptyMax;
        int maxRow = PaintedRoad::kEmptyMax;
        // Stored as row * n + column, so the position can be recovered: with n = 64, cell (5, 2)
        // is 133, and 133 % 64 = 5, 133 / 64 = 2.
        std::vector<int> cells; // map indices
    };
    // Covers only the road's box rather than the whole map; -1 marks a cell no part has claimed
    // yet.
    std::vector<int> label(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    const auto local = [&](int x, int y) {
        return static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x - x0);
    };
    const auto isRoad = [&](int x, int y) {
        // The box test comes before the grid access, so a step off the box, and possibly off the
        // map, never reads a cell.
        return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h && EditCellAt(*this, x, y).Id() == id;
    };
    std::vector<Part> found;
    std::vector<std::pair<int, int>> stack;
    for (int x = x0; x < x0 + w; ++x) {
        for (int y = y0; y < y0 + h; ++y) {
            if (!isRoad(x, y) || label[local(x, y)] >= 0)
                continue;
            const int index = static_cast<int>(found.size());
            // This reference stays valid during the flood below because found grows only here,
            // once per part.
            Part& part = found.emplace_back();
            label[local(x, y)] = index;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                ++part.count;
                part.cells.push_back(cy * n + cx);
                part.minColumn = std::min(part.minColumn, cx);
                part.minRow = std::min(part.minRow, cy);
                part.maxColumn = std::max(part.maxColumn, cx);
                part.maxRow = std::max(part.maxRow, cy);
                for (int k = 0; k < 4; ++k) {
                    const int nx = cx + kEditStepX[k];
                    const int ny = cy + kEditStepY[k];
                    if (isRoad(nx, ny) && label[local(nx, ny)] < 0) {
                        // Labelled when pushed rather than when popped, so a cell reached from two
                        // sides enters the stack, and the part's count, only once.
                        label[local(nx, ny)] = index;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
        }
    }
    const int count = static_cast<int>(found.size());
    if (onlyWhenSplit && count < 2)
        return count;
    if (count == 0)
        return 0;

    std::size_t keeper = 0;
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i].count > found[keeper].count)
            keeper = i;

    std::vector<int> slotOfPart(found.size(), -1);
    slotOfPart[keeper] = road;
    std::vector<int> list{road};
    const std::string name = slot.paintSetName;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i == keeper)
            continue;
        const int free = EditFirstFreeSlot(*this);
        if (free < 0) {
            // No slot for this part: its cells leave the map rather than
            // stay joined to a road they no longer touch.
            for (const int c : found[i].cells) {
                requests.push_back({c % n, c / n, 0});
                EditCell{*this, static_cast<std::size_t>(c)}.Clear();
            }
            // Reported through removedCells because these cells are lost in addition to those the
            // caller meant to remove.
            EditAddRemoved(removedCells, found[i].count);
            continue;
        }
        roads_[free].MarkUsed(name);
        for (const int c : found[i].cells)
            roadIds_[static_cast<std::size_t>(c)] = static_cast<uint16_t>(free + 1);
        slotOfPart[i] = free;
        list.push_back(free);
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (slotOfPart[i] < 0)
            continue;
        // Counts and boxes are replaced by the measured values, the keeper's included, so whatever
        // the caller left in cellCount does not matter here.
        PaintedRoad& target = roads_[slotOfPart[i]];
        target.cellCount = found[i].count;
        target.minColumn = found[i].minColumn;
        target.minRow = found[i].minRow;
        target.maxColumn = found[i].maxColumn;
        target.maxRow = found[i].maxRow;
    }
    // Runs from the end because DropPlacement shifts the entries after the removed one.
    for (int i = GetPlacementCount() - 1; i >= 0; --i) {
        PiecePlacement& p = placements_[static_cast<std::size_t>(i)];
        if (p.road != road)
            continue;
        // The ids have been rewritten by now, so the corner cell tells which part a piece belongs
        // to. A piece whose corner was cleared or lies on an unrelated road is dropped.
        const int now = RoadAt(p.cornerColumn, p.cornerRow);
        if (now >= 0 && std::find(list.begin(), list.end(), now) != list.end())
            p.road = now;
        else
            DropPlacement(i);
    }
    if (parts)
        *parts = std::move(list);
    return count;
}

// Clears every cell in the road's box that carries its id, then frees the slot along with its
// placements. Other roads inside the box are left untouched.
void CRoadNetwork::DeleteRoad(int road, std::vector<TileRequest>& requests)
{
    if (!IsRoadInUse(road) || !HasGrids())
        return;
    const PaintedRoad& slot = roads_[road];
    if (EditBoxOnMap(slot, gridSize_)) {
        for (int y = slot.minRow; y <= slot.maxRow; ++y) {
            for (int x = slot.minColumn; x <= slot.maxColumn; ++x) {
                const EditCell cell = EditCellAt(*this, x, y);
                if (cell.Id() != road + 1)
                    continue;
                requests.push_back({x, y, 0});
                cell.Clear();
            }
        }
    }
    ClearRoadSlot(road);
}

// Deletes the road from the given cell up to the nearest junctions, meaning nodes with three or
// more arms, and trims those junctions to the arms that remain. A click on a junction removes
// nothing and returns 0; a road without junctions is deleted whole. The returned count excludes
// cells that the final split drops, which go to removedCells.
int CRoadNetwork::DeleteStretch(int column, int row, std::vector<TileRequest>& requests,
                                std::vector<int>& splitRoads, int* removedCells)
{
    const int road = RoadAt(column, row);
    if (road < 0)
        return 0;
    const int n = gridSize_;
    RoadTrace trace;
    trace.Trace(*this, road);
    std::vector<uint8_t> junction(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    bool anyJunction = false;
    for (const TraceNode& node : trace.nodes) {
        if (node.armCount < 3)
            continue;
        anyJunction = true;
        for (const int32_t c : trace.NodeCells(node))
            junction[static_cast<std::size_t>(c)] = 1;
    }
    const auto at = [n](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
    };
    if (junction[at(column, row)] != 0)
        return 0;
    if (!anyJunction) {
        // Read before DeleteRoad resets the slot.
        const int count = roads_[road].cellCount;
        DeleteRoad(road, requests);
        return count;
    }

    // goes marks cells already chosen and order lists them once each; the size of order is later
    // subtracted from the road's count, so a duplicate would make that wrong.
    std::vector<uint8_t> goes(junction.size(), 0);
    std::vector<int> order;
    std::vector<std::pair<int, int>> stack{{column, row}};
    goes[at(column, row)] = 1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        order.push_back(static_cast<int>(at(x, y)));
        for (int k = 0; k < 4; ++k) {
            const int nx = x + kEditStepX[k];
            const int ny = y + kEditStepY[k];
            // The road test comes first so that the two arrays are indexed only for cells of this
            // road. Ends and bends are crossed, while junction cells stop the flood.
            if (RoadAt(nx, ny) != road || junction[at(nx, ny)] != 0 || goes[at(nx, ny)] != 0)
                continue;
            goes[at(nx, ny)] = 1;
            stack.emplace_back(nx, ny);
        }
    }

    const auto stretchGoes = [&](const RoadStretch& s) {
        // One cell stands for the whole stretch. A diagonal takes the start of its first run,
        // because the top left corner of its bounding box may not be on the road at all.
        const int firstColumn = s.IsDiagonal() && !s.runStart.empty() ? s.runStart.front() : s.minColumn;
        return goes[at(firstColumn, s.minRow)] != 0;
    };
    for (const TraceNode& node : trace.nodes) {
        if (node.armCount < 3)
            continue;
        bool touched = false;
        // The columns of the remaining top and bottom arms by the rows of the
        // remaining left and right arms; with none on an axis, the node's span.
        int colLo = std::numeric_limits<int>::max();
        int colHi = std::numeric_limits<int>::min();
        int rowLo = std::numeric_limits<int>::max();
        int rowHi = std::numeric_limits<int>::min();
        std::vector<NodeArm> remaining;
        for (const NodeArm& arm : node.Arms()) {
            if (stretchGoes(trace.stretches[static_cast<std::size_t>(arm.stretch)])) {
                touched = true;
                continue;
            }
            remaining.push_back(arm);
            // Sides 0 and 2 are top and bottom, whose position is a column; sides 1 and 3 are
            // right and left, whose position is a row.
            int& lo = arm.side == 0 || arm.side == 2 ? colLo : rowLo;
            int& hi = arm.side == 0 || arm.side == 2 ? colHi : rowHi;
            lo = std::min(lo, arm.position);
            // The upper bound is inclusive: an arm at position 10 with width 3 covers 10 to 12.
            hi = std::max(hi, arm.position + arm.width - 1);
        }
        if (!touched)
            continue;
        // The bounds are still at their starting extremes when no arm remains on this axis. If
        // only top and bottom arms covering columns 10 to 12 are left, the rows come from the
        // node, and its cells outside those columns go.
        if (colLo > colHi) {
            colLo = node.minColumn;
            colHi = node.maxColumn;
        }
        if (rowLo > rowHi) {
            rowLo = node.minRow;
            rowHi = node.maxRow;
        }
        // Keeps the rectangle where the remaining arms cross, plus the strip leading from each arm
        // to that rectangle. With no arm left, the whole junction goes.
        const auto stays = [&](int x, int y) {
            if (remaining.empty())
                return false;
            const bool inColumns = x >= colLo && x <= colHi;
            const bool inRows = y >= rowLo && y <= rowHi;
            if (inColumns && inRows)
                return true;
            for (const NodeArm& arm : remaining) {
                const bool alongColumns = x >= arm.position && x < arm.position + arm.width;
                const bool alongRows = y >= arm.position && y < arm.position + arm.width;
                if ((arm.side == 0 && alongColumns && y < rowLo) ||
                    (arm.side == 2 && alongColumns && y > rowHi) ||
                    (arm.side == 3 && alongRows && x < colLo) || (arm.side == 1 && alongRows && x > colHi))
                    return true;
            }
            return false;
        };
        for (const int32_t c : trace.NodeCells(node)) {
            const int x = c % n;
            const int y = c / n;
            const bool painted = (cellFlags_[static_cast<std::size_t>(c)] & kRoadCellPainted) != 0;
            // At a touched junction, cells without the painted flag go even inside the kept shape.
            if (goes[static_cast<std::size_t>(c)] == 0 && (!painted || !stays(x, y))) {
                goes[static_cast<std::size_t>(c)] = 1;
                order.push_back(c);
            }
        }
    }

    for (const int c : order) {
        requests.push_back({c % n, c / n, 0});
        EditCell{*this, static_cast<std::size_t>(c)}.Clear();
    }
    const int removed = static_cast<int>(order.size());
    roads_[road].cellCount -= removed;
    if (roads_[road].cellCount > 0) {
        std::vector<int> parts;
        // The road may now be in several parts, and even a single part needs a new box and its
        // orphaned pieces dropped.
        SplitRoad(road, requests, &parts, false, removedCells);
        splitRoads.insert(splitRoads.end(), parts.begin(), parts.end());
    } else {
        ClearRoadSlot(road);
    }
    return removed;
}

// Collects the empty cells enclosed by roads around the given one. Returns 0 with the cells, 1
// when the start is off the map or the area reaches the map's edge, and 2 when the start is on a
// road. Roads of any set act as walls, and since the flood takes only 4-neighbour steps, it does
// not slip between road cells touching at a corner.
int CRoadNetwork::FindFillArea(int column, int row, std::vector<int32_t>& cells) const
{
    cells.clear();
    const int n = gridSize_;
    if (!HasGrids() || column < 0 || row < 0 || column >= n || row >= n)
        return 1;
    if (RoadAt(column, row) >= 0)
        return 2;
    std::vector<uint8_t> seen(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    std::vector<std::pair<int, int>> stack{{column, row}};
    seen[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + static_cast<std::size_t>(column)] = 1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        // An area reaching the edge is open. Stopping here also guarantees that the four
        // neighbours visited below are on the map.
        if (x == 0 || y == 0 || x == n - 1 || y == n - 1) {
            cells.clear();
            return 1;
        }
        cells.push_back(y * n + x);
        for (int k = 0; k < 4; ++k) {
            const int nx = x + kEditStepX[k];
            const int ny = y + kEditStepY[k];
            const std::size_t i =
                static_cast<std::size_t>(ny) * static_cast<std::size_t>(n) + static_cast<std::size_t>(nx);
            if (seen[i] != 0 || RoadAt(nx, ny) >= 0)
                continue;
            seen[i] = 1;
            stack.emplace_back(nx, ny);
        }
    }
    // The flood visits cells in stack order; sorting the indices gives them row by row, left to
    // right.
    std::sort(cells.begin(), cells.end());
    return 0;
}

// Moves each road in use from one set name to another and returns how many matched. The new name
// is stored in its RoadSetNameKey form; placements keep their piece names and indices.
int CRoadNetwork::RenamePaintSet(std::string_view oldName, std::string_view newName)
{
    if (oldName.empty() || newName.empty())
        return 0;
    int renamed = 0;
    for (PaintedRoad& road : roads_) {
        if (road.inUse == 0 || !SameRoadSetName(road.paintSetName, oldName))
            continue;
        road.paintSetName = std::string(RoadSetNameKey(newName));
        ++renamed;
    }
    return renamed;
}

// Looks up every named piece of the set again and returns how many indices changed. A name that is
// not found, or a missing lookup, turns the index into kPieceUnresolved, while the name stays so
// that a later lookup can restore it. Assembled T placements have no index to look up and are
// skipped.
int CRoadNetwork::ResolvePieceNames(std::string_view setName, const PieceIndexLookup& lookup)
{
    int changed = 0;
    for (PiecePlacement& p : placements_) {
        if (p.pieceIndex == kPieceAssembledT || p.pieceName.empty() || !IsRoadInUse(p.road) ||
            !SameRoadSetName(roads_[p.road].paintSetName, setName))
            continue;
        int index = lookup ? lookup(roads_[p.road].paintSetName, p.pieceName) : -1;
        if (index < 0)
            index = kPieceUnresolved;
        if (index != p.pieceIndex) {
            p.pieceIndex = index;
            ++changed;
        }
    }
    return changed;
}

// Retries only the placements marked unresolved; unlike ResolvePieceNames, it never takes away an
// index that is already resolved, and a failed lookup changes nothing.
int CRoadNetwork::ResolveUnresolvedPieces(std::string_view setName, const PieceIndexLookup& lookup)
{
    if (setName.empty() || !lookup)
        return 0;
    int resolved = 0;
    for (int i = GetPlacementCount() - 1; i >= 0; --i) {
        PiecePlacement& p = placements_[static_cast<std::size_t>(i)];
        if (p.pieceIndex != kPieceUnresolved || !IsRoadInUse(p.road) ||
            !SameRoadSetName(roads_[p.road].paintSetName, setName))
            continue;
        const int index = lookup(roads_[p.road].paintSetName, p.pieceName);
        if (index >= 0) {
            p.pieceIndex = index;
            ++resolved;
        }
    }
    return resolved;
}

// Applies a table from old piece index to new, where a negative entry means the piece is gone and
// its placement is dropped. With the table {0, -1, 1}, piece 0 stays, piece 1 is dropped and piece
// 2 becomes 1. Indices that are negative or past the table are left as they are.
int CRoadNetwork::RemapPieceIndices(std::string_view setName, std::span<const int> table)
{
    if (setName.empty() || table.empty())
        return 0;
    const int size = static_cast<int>(table.size());
    int changed = 0;
    for (int i = GetPlacementCount() - 1; i >= 0; --i) {
        PiecePlacement& p = placements_[static_cast<std::size_t>(i)];
        if (!IsRoadInUse(p.road) || roads_[p.road].paintSetName != setName || p.pieceIndex < 0 ||
            p.pieceIndex >= size)
            continue;
        // Each placement is mapped once from its old index, so swapped entries such as {1, 0} work
        // without a temporary value.
        const int to = table[static_cast<std::size_t>(p.pieceIndex)];
        if (to < 0) {
            DropPlacement(i);
            ++changed;
        } else if (to != p.pieceIndex) {
            p.pieceIndex = to;
            ++changed;
        }
    }
    return changed;
}

// Removes only the list entry; the grids are not touched. Later placements move down by one, so
// loops that drop entries must run backwards.
void CRoadNetwork::DropPlacement(int index)
{
    if (index < 0 || index >= GetPlacementCount())
        return;
    placements_.erase(placements_.begin() + index);
}

// Frees a slot and removes its placements, which would otherwise pass to the next road given this
// number. The road's cells are not cleared here, so callers do that first, and road must be a
// valid slot.
void CRoadNetwork::ClearRoadSlot(int road)
{
    std::erase_if(placements_, [road](const PiecePlacement& p) { return p.road == road; });
    *GetRoad(road) = PaintedRoad{};
}
