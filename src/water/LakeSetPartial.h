#pragma once

// Solving the lakes again after the ground changed in a few small windows: a
// lake's flood and spill search read only the ground they cover (and a rim of
// one tile), the tiles of the other lakes inside their search and the main
// water level, so a lake whose last flood and search lie away from every
// changed window, and away from every tile that changed hands, comes out as
// it did. The memo keeps what the last solve found and where each lake looked;
// the result is always the one CLakeSet::Solve gives, and anything the memo
// cannot vouch for (other lakes, notches, water level or ground kind, lakes
// that overlap, unknown changes) takes the full solve.

#include "water/LakeSet.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

// A window of tiles; left and top wrap, width and height at most the world size.
struct LakeTileWindow
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class LakeSolveMemo
{
public:
    LakeSolveMemo();
    ~LakeSolveMemo();
    LakeSolveMemo(const LakeSolveMemo&) = delete;
    LakeSolveMemo& operator=(const LakeSolveMemo&) = delete;

    bool IsValid() const { return valid_; }
    void Invalidate() { valid_ = false; }
    // How many lakes the last solve worked on (all of them after a full solve).
    int GetLastSolvedCount() const { return lastSolved_; }

private:
    friend class LakePartialSolver;

    // The columns and rows a lake's flood and searches read, grown by a tile.
    struct Region
    {
        std::bitset<512> xs;
        std::bitset<512> zs;
    };

    bool valid_ = false;
    int lastSolved_ = 0;
    // What the last solve was given.
    int size_ = 0;
    int count_ = 0;
    LakeNotchMode notchMode_ = LakeNotchMode::NotchEdges;
    int32_t mainWater_ = 0;
    bool bytes_ = false;
    int pointsPerCell_ = 0;
    int32_t ceiling_ = 0;
    int log2Cells_ = 0;
    std::vector<uint8_t> notchTileMap_;
    std::vector<uint8_t> notchBitsMap_;
    std::vector<NotchEdgeItem> notchEdges_;
    // What it found.
    std::array<LakeEntry, CLakeSet::kMaxLakes> lakes_{};
    std::vector<uint8_t> tileMap_;
    std::vector<std::vector<uint32_t>> floods_; // per lake, ascending tile indices
    std::array<uint8_t, CLakeSet::kMaxLakes> seedAbove_{};
    std::vector<Region> regions_;
    std::vector<uint8_t> cover_; // lakes flooding each tile

    // Working memory kept between solves.
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
};

// Solves set on ground as CLakeSet::Solve does. When memo holds the set's
// last solve and changed lists every window where the ground differs from
// that solve's, only the lakes those windows reach are solved again; with
// changed null (not known) or anything in doubt the whole set is solved. The
// memo then holds this solve.
void SolveLakesIncremental(CLakeSet& set, const LakeGround& ground, int32_t mainWater, LakeSolveMemo& memo,
                           const std::vector<LakeTileWindow>* changed);
