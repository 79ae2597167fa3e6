#pragma once

// Turns a painted road into tiles and pieces: solver passes are committed
// into the network until the road stops changing, choices that keep flipping
// between passes are forbidden and the road solved again, and a road that
// fell apart is solved part by part. The results are the tiles the view must
// write and the problems it lists.

#include "roads/PaintSet.h"
#include "roads/RoadAnalysis.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadSolution.h"
#include "roads/TileRequest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A network cell as it was before a commit changed it.
struct CellBackup
{
    int32_t cell = 0;
    uint16_t roadId = 0;
    uint16_t pieceCell = 0;
    uint8_t flags = 0;
    bool operator==(const CellBackup&) const = default;
};

// Solves road `road` with its paint set. 0, or -1 for a bad road, a set of
// another name, or a first pass that fails (the network and lists are then
// as at entry).
int SolveRoad(CRoadNetwork& network, int road, const CPaintSet& set, std::vector<TileRequest>& requests,
              std::vector<PaintIssue>& issues);

// Solves the road with the spot `key` forced to `piece` (a piece of the set
// or kPieceAssembledT). -1, with the network and lists as at entry, when the
// piece does not fit there or cannot hold on later passes.
int ApplyPieceChoice(CRoadNetwork& network, int road, const PlacementKey& key, int piece,
                     const CPaintSet& set, std::vector<TileRequest>& requests,
                     std::vector<PaintIssue>& issues);

// What a solve does after an attempt: keep what it committed, give up
// because the forced choice keeps flipping away, or try again with the
// flipping choices avoided. `attempt` counts from 0; eight retries are made.
enum class AttemptOutcome
{
    Keep,
    ForcedChoiceFails,
    Retry,
};
AttemptOutcome AfterSolveAttempt(bool anyFlipping, bool forcedChoiceFlips, int attempt);

// Writes a pass's result into the network; returns how many cells joined
// or left the road.
int CommitSolution(CRoadNetwork& network, int road, const RoadSolution& solution,
                   std::vector<TileRequest>& requests, std::vector<PaintIssue>& issues,
                   std::vector<CellBackup>& backups);

// Undoes the commits of one attempt: the backups from last to first, then
// the road slot and the whole placement table from their copies.
void RestoreRoad(CRoadNetwork& network, int road, const std::vector<CellBackup>& backups,
                 const PaintedRoad& slotCopy, const std::vector<PiecePlacement>& placementsCopy);

// Gives the cells the last pass refused the tile they showed before the
// solve, and drops the requests made for them from firstRequest on.
void RestoreRefusedCells(CRoadNetwork& network, int road, const std::vector<int32_t>& refusedCells,
                         const std::vector<CellBackup>& backups, std::vector<TileRequest>& requests,
                         std::size_t firstRequest);
