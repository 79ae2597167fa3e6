#pragma once

// The lake check's memory between edits: the lake ground of the last check
// (brought up to date only where the heights changed since) and what the last
// solve of the lakes found, so that a brush stroke's checks solve again only
// the lakes its stamps reach. Every result is the one a fresh fill and a full
// solve give.

#include "track/TerrainGrid.h"
#include "water/LakeSetPartial.h"

#include <cstdint>
#include <vector>

class CTrackPOD;

class LakeCheckCache
{
public:
    // Fills the track's lake ground as CTrackPOD::FillLakeGround does; lowest
    // is the caller's buffer of cells^2 values, kept between calls.
    bool FillGround(CTrackPOD& track, LakeGround& ground, std::vector<int32_t>& lowest);
    // Solves set (a copy of the track's lakes) on the ground of the last
    // FillGround, as CLakeSet::Solve does.
    void Solve(CLakeSet& set, const LakeGround& ground, int32_t mainWater);
    // Lakes the last Solve worked on (all of them when it solved the whole set).
    int LastSolvedCount() const { return memo_.GetLastSolvedCount(); }
    // Lakes solved through this cache since it was made, summed over every Solve.
    long long SolvedLakeTotal() const { return solvedTotal_; }

private:
    const CTerrainGrid* grid_ = nullptr;
    TerrainMode mode_ = kTerrainTraditional8;
    int cells_ = 0;
    // The lowest heights in the caller's buffer are those of this stamp.
    bool lowestValid_ = false;
    const int32_t* lowestData_ = nullptr;
    uint32_t lowestStamp_ = 0;
    // The heights stamp of the last fill and of the memo's solve; on the 8-bit
    // grid, whose bytes are written without a stamp, the heights of that solve.
    uint32_t fillStamp_ = 0;
    uint32_t solvedStamp_ = 0;
    std::vector<uint8_t> bytes_;
    const uint8_t* fillBytes_ = nullptr;
    bool windowsKnown_ = false;
    std::vector<LakeTileWindow> windows_;
    LakeSolveMemo memo_;
    long long solvedTotal_ = 0;
};

// A cache with its buffer of lowest heights, as the terrain edits' lake check
// keeps it; the view's lake refresh after an edit fills and solves through the
// same one, so that the lakes the check has just solved are not solved again.
struct LakeCheckMemory
{
    LakeCheckCache cache;
    std::vector<int32_t> lowest;
};
