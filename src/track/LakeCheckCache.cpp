/*
 * Fills the lake ground and solves the lakes while redoing as little as it can. FillGround
 * refreshes the caller's lowest heights where the grid changed since the last fill, and separately
 * collects the tile windows changed since the last solve; Solve hands those windows to the
 * incremental solver with the memo. Each Solve belongs after a FillGround, and the 8-bit heights
 * must stay in place and unchanged between the two, because Solve copies them through a kept
 * pointer.
 */
#include "track/LakeCheckCache.h"

#include "track/TrackPOD.h"

#include <algorithm>
#include <array>

namespace {

// The tiles whose ground a window of the heights array reaches, with a margin:
// a point is a corner of the tiles on both sides of it, and a spline sample
// reaches the 8-ft points of the cells around it.
LakeTileWindow TilesOfWindow(TerrainMode mode, int cells, const std::array<int, 4>& window)
{
    LakeTileWindow tiles;
    if (mode == kTerrainFullMap) {
        // Four points make a tile, and two tiles are added on each side: points 10 to 13 lie in
        // tiles 2 and 3, giving left 0 and width 3 - 2 + 5 = 6. The left and top may come out
        // negative.
        const int first = window[0] >> 2;
        const int last = (window[0] + window[2] - 1) >> 2;
        const int top = window[1] >> 2;
        const int bottom = (window[1] + window[3] - 1) >> 2;
        tiles = {first - 2, top - 2, last - first + 5, bottom - top + 5};
    } else {
        const int margin = mode == kTerrainSpline16 ? 4 : 2;
        tiles = {window[0] - margin, window[1] - margin, window[2] + 2 * margin, window[3] + 2 * margin};
    }
    tiles.width = std::min(tiles.width, cells);
    tiles.height = std::min(tiles.height, cells);
    return tiles;
}

} // namespace

bool LakeCheckCache::FillGround(CTrackPOD& track, LakeGround& ground, std::vector<int32_t>& lowest)
{
    CTerrainGrid& grid = track.terrain;
    const TerrainMode mode = grid.GetMode();
    const int cells = grid.GetCells();
    const std::size_t n = std::size_t(cells) * cells;
    // The windows are those changed since the memo's solve, whatever was filled between.
    windowsKnown_ = false;
    fillBytes_ = nullptr;
    windows_.clear();
    // Must be worked out before the three members below take the new values.
    const bool same = grid_ == &grid && mode_ == mode && cells_ == cells;
    grid_ = &grid;
    mode_ = mode;
    cells_ = cells;

    bool filled = false;
    if (mode == kTerrainTraditional8) {
        const uint8_t* heights = grid.GetHeights8();
        if (same && memo_.IsValid() && bytes_.size() == n) {
            // Grows one rectangle around all changed bytes: changes at (3, 5) and (7, 9) give left
            // 3, top 5, width 5, height 5. With no change the list stays empty but known, which is
            // not the same as unknown.
            int left = cells, right = -1, top = cells, bottom = -1;
            for (int z = 0; z < cells; ++z) {
                const uint8_t* now = heights + std::size_t(z) * cells;
                const uint8_t* was = bytes_.data() + std::size_t(z) * cells;
                if (std::equal(now, now + cells, was))
                    continue;
                top = std::min(top, z);
                bottom = z;
                for (int x = 0; x < cells; ++x)
                    if (now[x] != was[x]) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            }
            if (bottom >= 0)
                windows_.push_back(
                    TilesOfWindow(mode, cells, {left, top, right - left + 1, bottom - top + 1}));
            windowsKnown_ = true;
        }
        fillBytes_ = heights;
        filled = grid.FillLakeGround(ground, lowest);
        lowestValid_ = false;
    } else {
        // As the track fills it: bytes written directly reach the heights first.
        if (mode == kTerrainFiner16 || mode == kTerrainSpline16)
            grid.SyncHeights();
        std::vector<std::array<int, 4>> changes;
        if (same && lowestValid_ && lowestData_ == lowest.data() && lowest.size() == n &&
            grid.GetChangesSince(lowestStamp_, changes)) {
            // The empty window comes first so that the ground is set up, and filled gets its
            // value, even when there are no changes to go through.
            filled = grid.FillLakeGroundIn(ground, lowest, 0, 0, 0, 0);
            for (const auto& change : changes) {
                const LakeTileWindow tiles = TilesOfWindow(mode, cells, change);
                if (filled)
                    filled = grid.FillLakeGroundIn(ground, lowest, tiles.left, tiles.top, tiles.width,
                                                   tiles.height);
            }
        } else {
            filled = lowest.size() >= n && grid.FillLakeGround(ground, lowest);
        }
        lowestValid_ = filled;
        lowestData_ = lowest.data();
        lowestStamp_ = grid.GetHeightsStamp();
        // Counted from the solve's stamp, not the fill's: after two fills in a row the second must
        // still report what changed before the first, or the solver would miss it.
        if (same && memo_.IsValid() && grid.GetChangesSince(solvedStamp_, changes)) {
            for (const auto& change : changes)
                windows_.push_back(TilesOfWindow(mode, cells, change));
            windowsKnown_ = true;
        }
    }
    fillStamp_ = grid.GetHeightsStamp();
    ground.ceiling = track.GetMaxLakeHeight();
    // A failed fill may leave the buffer half updated, so neither it nor the memo is built on next
    // time.
    if (!filled) {
        lowestValid_ = false;
        memo_.Invalidate();
    }
    return filled;
}

void LakeCheckCache::Solve(CLakeSet& set, const LakeGround& ground, int32_t mainWater)
{
    // A null pointer tells the solver that the changes are unknown; an empty list tells it that
    // there are none.
    SolveLakesIncremental(set, ground, mainWater, memo_, windowsKnown_ ? &windows_ : nullptr);
    solvedTotal_ += memo_.GetLastSolvedCount();
    // Takes the stamp of the ground that was solved, so heights changed after that fill still
    // count as changes next time.
    solvedStamp_ = fillStamp_;
    windowsKnown_ = false;
    // On the 8-bit grid the next fill finds the changes against these heights.
    if (fillBytes_)
        bytes_.assign(fillBytes_, fillBytes_ + std::size_t(cells_) * cells_);
    else
        bytes_.clear();
    fillBytes_ = nullptr;
}
