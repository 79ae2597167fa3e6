#pragma once

// The lakes as the view keeps them solved, and the document's lake state:
// whether the lake map stored with an opened track still matches the terrain
// (0 unchecked, 1 the stored map applies, 2 stale: the solved map is used).

#include "track/LakeCheckCache.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CTrackPOD;
class CTerrainGrid;
struct LakeGround;

inline constexpr uint32_t kLakeHashBasis = 2166136261u;
inline constexpr uint32_t kLakeHashPrime = 16777619u;

// Each whole little-endian 32-bit word, then each byte left: hash = (hash ^ x) x prime.
uint32_t HashWords(uint32_t hash, std::span<const uint8_t> data);

// The fingerprint of everything a lake solution depends on.
uint32_t ComputeLakeStateHash(const CTrackPOD& track, const LakeGround& ground);
// Its two halves: the ground and water (folded first), then the lakes on top.
uint32_t LakeStateHashOfGround(const CTrackPOD& track, const LakeGround& ground);
uint32_t LakeStateHashOfLakes(const CTrackPOD& track, uint32_t groundHash);

// Re-solves the lakes and moves the lake state. A solve whose inputs are the
// ones the last solve left behind is skipped: it would give the same map.
class LakeRecompute
{
public:
    // True when the solver ran. With shared, the ground is filled and the lakes
    // solved through that memory (the terrain edits' lake check's), so that a
    // run after a checked edit takes the lakes as the check solved them.
    bool Run(CTrackPOD& track, int& lakeState, int& lakeHash, LakeCheckMemory* shared = nullptr);
    // Forget the last solve (the next run solves).
    void Forget() { haveLast = false; }
    int SolveCount() const { return solves; }
    // Lakes the solver worked on in these runs, summed (all of them for a whole solve).
    long long SolvedLakeTotal() const { return solvedLakes; }

private:
    uint32_t lastHash = 0;
    bool haveLast = false;
    bool lastLeftSolved = true; // the solved map, not the stored one, was left in use
    int solves = 0;
    long long solvedLakes = 0;
    // The ground and the lakes of the last run: a run after a brush step
    // solves again only the lakes the step reached.
    LakeCheckMemory own;

    // The ground's part of the fingerprint, kept as one hash per cell row of
    // every height array, so that a run after an edit hashes again only the
    // rows the edit wrote (found through the grid's change log).
    uint32_t GroundFingerprint(const CTrackPOD& track, const LakeGround& ground);
    void HashGroundRow(const CTerrainGrid& grid, int row);
    std::vector<uint32_t> rowHashes;
    const CTerrainGrid* rowsGrid = nullptr;
    int rowsMode = -1;
    int rowsCells = 0;
    uint32_t rowsStamp = 0;
    bool rowsValid = false;
    std::vector<std::array<int, 4>> changes;
};
