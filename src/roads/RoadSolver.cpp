/*
 * Solves a painted road by repeating passes that each plan a RoadSolution and commit it into the
 * network, until the road's cells stop changing. SolveRoad and ApplyPieceChoice both enter
 * SolveAtDepth, which groups passes into attempts: if the choices do not hold, RestoreRoad undoes
 * the attempt and the next one avoids them. CommitSolution records a backup before each cell
 * write, and both restore functions depend on those backups and their order. A road that ends up
 * in several pieces is split, and SolveParts solves each part in turn. Tile requests and issues
 * pile up in the caller's lists, so failed work is cut off from the length they had at the start.
 */
#include "roads/RoadSolver.h"

#include "roads/CornerTemplate.h"

#include <algorithm>

namespace {

constexpr int kPassesPerAttempt = 4;
// Attempts count from 0, so eight retries allow nine attempts in all.
constexpr int kRetries = 8;
constexpr int kMaxSplitDepth = 4;
CellBackup BackupOf(const CRoadNetwork& network, int cell)
{
    const auto i = static_cast<std::size_t>(cell);
    return {cell, network.RoadIds()[i], network.PieceCells()[i], network.CellFlags()[i]};
}

// Drops what was appended after a remembered length; a list that is already shorter is left as it
// is.
template <typename T> void CutTo(std::vector<T>& list, std::size_t size)
{
    if (list.size() > size)
        list.resize(size);
}

// Declared ahead because SolveParts and SolveAtDepth call each other.
int SolveAtDepth(CRoadNetwork& network, int road, const CPaintSet& set, const PlacementKey* forcedKey,
                 int forcedPiece, std::vector<TileRequest>& requests, std::vector<PaintIssue>& issues,
                 int depth);

// A road the solve left standing is solved again part by part when it fell apart.
void SolveParts(CRoadNetwork& network, int road, const CPaintSet& set, std::vector<TileRequest>& requests,
                std::vector<PaintIssue>& issues, std::size_t firstIssue, int depth)
{
    // A commit may have cleared the road, and the depth limit ends the recursion: parts solved at
    // depth 4 are not split again.
    if (!network.IsRoadInUse(road) || depth >= kMaxSplitDepth)
        return;
    std::vector<int> parts;
    if (network.SplitRoad(road, requests, &parts, true) < 2)
        return;
    // The issues were raised for the undivided road, and each part raises its own. The requests
    // stay, because the cell changes they describe still stand.
    CutTo(issues, firstIssue);
    for (const int part : parts)
        SolveAtDepth(network, part, set, nullptr, -1, requests, issues, depth + 1);
}

// Returns 0 when the road was solved, even if it vanished in the process, and -1 when the solve
// was refused. Refusal leaves the cells, slot, placements and both lists as they were on entry.
int SolveAtDepth(CRoadNetwork& network, int road, const CPaintSet& set, const PlacementKey* forcedKey,
                 int forcedPiece, std::vector<TileRequest>& requests, std::vector<PaintIssue>& issues,
                 int depth)
{
    const PaintedRoad* slot = network.GetRoad(road);
    if (!slot || !slot->inUse || !network.HasGrids() || !SameRoadSetName(slot->paintSetName, set.GetName()))
        return -1;
    const std::size_t firstIssue = issues.size();
    const int n = network.GetGridSize();

    if (set.hasTemplate) {
        // A template road offers no spot for a chosen piece, so the choice is refused before
        // anything is written.
        if (forcedKey)
            return -1;
        RoadSolution solution;
        FillTemplateRoad(network, road, set, solution);
        std::vector<CellBackup> backups;
        CommitSolution(network, road, solution, requests, issues, backups);
        // The slot is fetched again because the commit clears it when no cell is left. Cells the
        // commit newly claimed carry kRoadCellAdded, and on a template road that mark is taken off
        // again.
        if (const PaintedRoad* kept = network.GetRoad(road); kept && kept->inUse) {
            const uint16_t id = static_cast<uint16_t>(road + 1);
            auto ids = network.RoadIds();
            auto flags = network.CellFlags();
            for (int r = kept->minRow; r <= kept->maxRow; ++r)
                for (int c = kept->minColumn; c <= kept->maxColumn; ++c) {
                    const auto i = static_cast<std::size_t>(r * n + c);
                    if (ids[i] == id)
                        flags[i] = static_cast<uint8_t>(flags[i] & ~kRoadCellAdded);
                }
        }
        SolveParts(network, road, set, requests, issues, firstIssue, depth);
        return 0;
    }

    const std::size_t firstRequest = requests.size();
    // Taken by value, since slot points into the network that the commits change. Each retry goes
    // back to these copies.
    const PaintedRoad slotCopy = *slot;
    const std::vector<PiecePlacement> placementsCopy = network.Placements();
    const std::vector<uint8_t> parts = set.AssembledTParts();
    std::vector<AvoidedChoice> avoided;
    std::vector<CellBackup> backups;
    std::vector<PlacementDescriptor> seen;
    std::vector<PlacementDescriptor> lastPass;
    std::vector<int32_t> refused;
    RoadSolution solution;

    // Every attempt starts from the same network and list lengths; only the avoided choices grow
    // from one to the next.
    for (int attempt = 0;; ++attempt) {
        CutTo(requests, firstRequest);
        CutTo(issues, firstIssue);
        backups.clear();
        seen.clear();
        lastPass.clear();
        refused.clear();
        int passesRun = 0;
        for (int pass = 0; pass < kPassesPerAttempt; ++pass) {
            solution.Clear();
            // The user's piece is forced on the first pass only. Later passes show whether the
            // solver holds on to it by itself.
            const int result = SolvePass(network, road, set, parts, pass == 0 ? forcedKey : nullptr,
                                         forcedPiece, avoided, solution);
            if (result != 0) {
                // On the first pass this attempt has committed nothing and earlier attempts were
                // undone, so cutting the lists is enough. If a later pass fails, the passes
                // already committed are kept.
                if (pass == 0) {
                    CutTo(requests, firstRequest);
                    CutTo(issues, firstIssue);
                    return -1;
                }
                break;
            }
            ++passesRun;
            // Only the newest pass's issues count, so those of the pass before are dropped before
            // the commit appends more. Requests keep adding up, as each describes a real change.
            CutTo(issues, firstIssue);
            seen.insert(seen.end(), solution.descriptors.begin(), solution.descriptors.end());
            lastPass = solution.descriptors;
            // The first pass leaves refused cells with the tile they had. From the second on, a
            // refused cell may hold a tile written by an earlier pass, so these are remembered for
            // RestoreRefusedCells.
            if (pass >= 1) {
                refused.clear();
                for (const int32_t cell : solution.touched)
                    if (SolutionStateAt(solution, cell) == kSolutionRefusedCell)
                        refused.push_back(cell);
            }
            const int changed = CommitSolution(network, road, solution, requests, issues, backups);
            // No cell joined or left the road, so its shape has settled and further passes are not
            // needed.
            if (changed == 0 || !network.IsRoadInUse(road))
                break;
        }
        if (!network.IsRoadInUse(road))
            break;

        // Choices seen on some pass that the last pass did not make.
        std::vector<AvoidedChoice> flipping;
        std::vector<AvoidedChoice> unplaced;
        for (const PlacementDescriptor& d : seen) {
            // Matched by piece and corner rather than by key. If one pass puts piece 3 at corner
            // (5, 7) and the last puts piece 4 there, piece 3 is a choice that did not hold.
            const bool inLast =
                std::any_of(lastPass.begin(), lastPass.end(), [&](const PlacementDescriptor& l) {
                    return l.pieceIndex == d.pieceIndex && l.cornerColumn == d.cornerColumn &&
                           l.cornerRow == d.cornerRow;
                });
            if (inLast)
                continue;
            const AvoidedChoice choice{d.key, d.pieceIndex};
            if (std::find(flipping.begin(), flipping.end(), choice) == flipping.end())
                flipping.push_back(choice);
            const bool placedBefore =
                std::any_of(placementsCopy.begin(), placementsCopy.end(), [&](const PiecePlacement& p) {
                    return p.road == road && p.pieceIndex == d.pieceIndex &&
                           p.cornerColumn == d.cornerColumn && p.cornerRow == d.cornerRow;
                });
            if (!placedBefore && std::find(unplaced.begin(), unplaced.end(), choice) == unplaced.end())
                unplaced.push_back(choice);
        }
        // Choices that were not on the road before the solve are avoided first; pieces that
        // already lay there are ruled out only when no new choice is to blame.
        if (!unplaced.empty())
            flipping = unplaced;

        const bool forcedFlips =
            forcedKey && std::find(flipping.begin(), flipping.end(),
                                   AvoidedChoice{*forcedKey, forcedPiece}) != flipping.end();
        const AttemptOutcome outcome = AfterSolveAttempt(!flipping.empty(), forcedFlips, attempt);
        if (outcome == AttemptOutcome::Keep) {
            // With a single pass no earlier pass can have written to a refused cell, so there is
            // nothing to put back.
            if (passesRun > 1)
                RestoreRefusedCells(network, road, refused, backups, requests, firstRequest);
            break;
        }
        if (outcome == AttemptOutcome::ForcedChoiceFails) {
            RestoreRoad(network, road, backups, slotCopy, placementsCopy);
            CutTo(requests, firstRequest);
            CutTo(issues, firstIssue);
            return -1;
        }
        // Undo before retrying, because the next attempt clears the backups that make it possible.
        RestoreRoad(network, road, backups, slotCopy, placementsCopy);
        avoided.insert(avoided.end(), flipping.begin(), flipping.end());
    }
    SolveParts(network, road, set, requests, issues, firstIssue, depth);
    return 0;
}

} // namespace

AttemptOutcome AfterSolveAttempt(bool anyFlipping, bool forcedChoiceFlips, int attempt)
{
    if (!anyFlipping)
        return AttemptOutcome::Keep;
    // The user's piece keeps flipping away: it cannot hold, however many retries are left.
    if (forcedChoiceFlips)
        return AttemptOutcome::ForcedChoiceFails;
    // Attempts 0 to 7 may retry. Attempt 8 is kept even though choices still flip, which is what
    // ends the loop.
    return attempt >= kRetries ? AttemptOutcome::Keep : AttemptOutcome::Retry;
}

int SolveRoad(CRoadNetwork& network, int road, const CPaintSet& set, std::vector<TileRequest>& requests,
              std::vector<PaintIssue>& issues)
{
    return SolveAtDepth(network, road, set, nullptr, -1, requests, issues, 0);
}

int ApplyPieceChoice(CRoadNetwork& network, int road, const PlacementKey& key, int piece,
                     const CPaintSet& set, std::vector<TileRequest>& requests,
                     std::vector<PaintIssue>& issues)
{
    // kPieceAssembledT stands for a piece the set does not hold under a number, so it bypasses the
    // index check.
    if (piece != kPieceAssembledT && !set.IsValidPiece(piece))
        return -1;
    return SolveAtDepth(network, road, set, &key, piece, requests, issues, 0);
}

// Writes one planned pass into the network and returns how many cells joined or left the road; a
// mere tile change does not count. The order matters: cells first, then the box measured from
// them, then the placements. Backups are appended, so several commits can be undone together.
int CommitSolution(CRoadNetwork& network, int road, const RoadSolution& solution,
                   std::vector<TileRequest>& requests, std::vector<PaintIssue>& issues,
                   std::vector<CellBackup>& backups)
{
    PaintedRoad* slot = network.GetRoad(road);
    if (!slot || !slot->inUse || !network.HasGrids())
        return 0;
    const int n = network.GetGridSize();
    // Cells store the slot number plus one, leaving 0 for no road: road 4 is stored as 5.
    const uint16_t id = static_cast<uint16_t>(road + 1);
    auto ids = network.RoadIds();
    auto flags = network.CellFlags();
    auto tiles = network.PieceCells();
    // A cell outside the solution's grid reads as untouched, so the loop below would take it off
    // the road.
    auto stateOf = [&](int cell) {
        return cell >= 0 && static_cast<std::size_t>(cell) < solution.cellState.size()
                   ? solution.cellState[static_cast<std::size_t>(cell)]
                   : static_cast<uint8_t>(kSolutionUntouched);
    };

    // Without its piece flag a forced cell always gets a tile request below, even when the new
    // tile equals the old one.
    for (const int32_t cell : solution.forced) {
        backups.push_back(BackupOf(network, cell));
        const auto i = static_cast<std::size_t>(cell);
        flags[i] = static_cast<uint8_t>(flags[i] & ~kRoadCellHasPiece);
        tiles[i] = 0;
    }

    int changed = 0;
    // Measured afresh from the cells that remain, so the road's bounds can shrink as well as grow.
    PaintedRoad box;
    box.MarkUsed(slot->paintSetName);
    for (int r = slot->minRow; r <= slot->maxRow; ++r)
        for (int c = slot->minColumn; c <= slot->maxColumn; ++c) {
            const int cell = r * n + c;
            const auto i = static_cast<std::size_t>(cell);
            if (ids[i] != id)
                continue;
            // The solution has no use for this cell, so it leaves the road and tile 0 is requested
            // for it. Refused cells have a state, so they stay and count in the box.
            if (stateOf(cell) == kSolutionUntouched) {
                backups.push_back(BackupOf(network, cell));
                requests.push_back({c, r, 0});
                ids[i] = 0;
                flags[i] = 0;
                tiles[i] = 0;
                ++changed;
                continue;
            }
            box.GrowBox(c, r);
            ++box.cellCount;
        }

    for (const int32_t cell : solution.touched) {
        const uint8_t state = stateOf(cell);
        // Refused cells keep the tile and flags they have.
        if (state == kSolutionRefusedCell)
            continue;
        const auto i = static_cast<std::size_t>(cell);
        const int c = cell % n;
        const int r = cell / n;
        // Cells of another road are never taken over, even when the solution planned a tile there.
        if (ids[i] != 0 && ids[i] != id)
            continue;
        backups.push_back(BackupOf(network, cell));
        if (ids[i] == 0) {
            ids[i] = id;
            flags[i] = kRoadCellAdded;
            box.GrowBox(c, r);
            ++box.cellCount;
            ++changed;
        }
        const uint16_t value = solution.cellValue[i];
        // A request is made only where the map would differ, so repeated passes over a settled
        // road add none.
        if ((flags[i] & kRoadCellHasPiece) == 0 || tiles[i] != value)
            requests.push_back({c, r, value});
        tiles[i] = value;
        flags[i] = static_cast<uint8_t>(flags[i] | kRoadCellHasPiece);
    }

    // The result is 0 here although cells were removed, so callers must check IsRoadInUse to tell
    // a vanished road from a settled one.
    if (box.cellCount == 0) {
        network.ClearRoadSlot(road);
        return 0;
    }
    slot->minColumn = box.minColumn;
    slot->minRow = box.minRow;
    slot->maxColumn = box.maxColumn;
    slot->maxRow = box.maxRow;
    slot->cellCount = box.cellCount;

    auto& placements = network.Placements();
    std::vector<bool> used(solution.descriptors.size(), false);
    // Walks backwards so that an erase shifts only entries already visited. Placements with a
    // matching key are updated in place, and those without one are removed.
    for (std::size_t k = placements.size(); k-- > 0;) {
        PiecePlacement& placement = placements[k];
        if (placement.road != road)
            continue;
        std::size_t match = solution.descriptors.size();
        for (std::size_t d = 0; d < solution.descriptors.size(); ++d) {
            // Each descriptor serves one placement at most, so a second placement with the same
            // key finds no partner and is erased.
            if (!used[d] && solution.descriptors[d].key == placement.key) {
                match = d;
                break;
            }
        }
        if (match == solution.descriptors.size()) {
            placements.erase(placements.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        used[match] = true;
        const PlacementDescriptor& d = solution.descriptors[match];
        // The stored name belongs to the old piece and would be wrong for the new number.
        if (placement.pieceIndex != d.pieceIndex)
            placement.pieceName.clear();
        placement.pieceIndex = d.pieceIndex;
        placement.userChosen = d.userChosen;
        placement.refitted = d.refitted;
        placement.cornerColumn = d.cornerColumn;
        placement.cornerRow = d.cornerRow;
    }
    for (std::size_t d = 0; d < solution.descriptors.size(); ++d) {
        if (used[d])
            continue;
        const PlacementDescriptor& desc = solution.descriptors[d];
        PiecePlacement placement;
        placement.road = road;
        placement.key = desc.key;
        placement.pieceIndex = desc.pieceIndex;
        placement.userChosen = desc.userChosen;
        placement.refitted = desc.refitted;
        placement.cornerColumn = desc.cornerColumn;
        placement.cornerRow = desc.cornerRow;
        // Once the network refuses a placement, the remaining descriptors get none either, though
        // their tiles are already in the cells.
        if (!network.AppendPlacement(placement))
            break;
    }
    issues.insert(issues.end(), solution.issues.begin(), solution.issues.end());
    return changed;
}

// Undoes all commits of an attempt. The whole placement list is replaced, those of other roads
// included, so no other road may change between taking the copy and this call.
void RestoreRoad(CRoadNetwork& network, int road, const std::vector<CellBackup>& backups,
                 const PaintedRoad& slotCopy, const std::vector<PiecePlacement>& placementsCopy)
{
    auto ids = network.RoadIds();
    auto flags = network.CellFlags();
    auto tiles = network.PieceCells();
    // A cell can be backed up several times, and its oldest state has to be written last. For
    // tiles 12, then 15, then 18 the backups hold 12 and 15; going backwards writes 15, then 12.
    for (std::size_t k = backups.size(); k-- > 0;) {
        const CellBackup& b = backups[k];
        const auto i = static_cast<std::size_t>(b.cell);
        ids[i] = b.roadId;
        tiles[i] = b.pieceCell;
        flags[i] = b.flags;
    }
    if (PaintedRoad* slot = network.GetRoad(road))
        *slot = slotCopy;
    network.Placements() = placementsCopy;
}

// Gives refused cells the tile they had before the attempt, while they stay part of the road.
// Unlike RestoreRoad it reads the backups forwards and takes the first for each cell, which is the
// oldest.
void RestoreRefusedCells(CRoadNetwork& network, int road, const std::vector<int32_t>& refusedCells,
                         const std::vector<CellBackup>& backups, std::vector<TileRequest>& requests,
                         std::size_t firstRequest)
{
    if (refusedCells.empty())
        return;
    std::vector<int32_t> refused = refusedCells;
    // Sorted for the binary searches below; the caller's list is left in its own order.
    std::sort(refused.begin(), refused.end());
    std::vector<int32_t> restored;
    const int n = network.GetGridSize();
    auto ids = network.RoadIds();
    auto flags = network.CellFlags();
    auto tiles = network.PieceCells();
    for (const CellBackup& b : backups) {
        if (!std::binary_search(refused.begin(), refused.end(), b.cell) ||
            std::find(restored.begin(), restored.end(), b.cell) != restored.end())
            continue;
        const auto i = static_cast<std::size_t>(b.cell);
        // The cell has left the road since, so its tile is no longer this road's to set.
        if (ids[i] != road + 1)
            continue;
        tiles[i] = b.pieceCell;
        // Only the piece flag goes back to its old value; other flags, such as kRoadCellAdded,
        // keep their present state.
        flags[i] = static_cast<uint8_t>((flags[i] & ~kRoadCellHasPiece) | (b.flags & kRoadCellHasPiece));
        restored.push_back(b.cell);
    }
    if (restored.empty() || firstRequest >= requests.size())
        return;
    std::sort(restored.begin(), restored.end());
    const auto first = requests.begin() + static_cast<std::ptrdiff_t>(firstRequest);
    // Requests for restored cells would put the discarded tiles on the map. Only those from this
    // solve are searched, and row and column are turned back into a cell index: with n = 64, row 2
    // and column 5 give 133.
    requests.erase(std::remove_if(first, requests.end(),
                                  [&](const TileRequest& t) {
                                      return std::binary_search(restored.begin(), restored.end(),
                                                                t.row * n + t.column);
                                  }),
                   requests.end());
}
