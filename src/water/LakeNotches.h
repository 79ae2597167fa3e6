#pragma once

// One lake's waterfall notches at one water height, in the form the flood and
// the searches test against: notch tiles (tile mode) or notch edges with the
// grid points along them (edge mode), and the ground of the tiles around the
// notches re-evaluated so that lip points at the water do not let it out.

#include "track/TerrainGrid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CLakeSet;

class LakeNotchContext
{
public:
    // The per-tile arrays for a world of 1 << shift tiles a side; false, with
    // nothing kept, when memory runs out.
    bool Allocate(int shift);
    // A context allocated for the world size, or null when memory runs out.
    static std::unique_ptr<LakeNotchContext> Create(int shift);
    bool IsAllocated() const { return !marks_.empty(); }
    int GetShift() const { return shift_; }

    bool IsActive() const { return active_; }
    bool IsEdgeMode() const { return edgeMode_; }
    int GetPointsPerSide() const { return points_; }
    int32_t GetWaterLevel() const { return water_; }

    bool IsNotchTile(int x, int z) const;
    // Side k (0 north, 1 east, 2 south, 3 west) of the tile.
    bool IsNotchEdge(int x, int z, int k) const;
    // A grid point on a notch edge (edge mode only).
    bool IsNotchPoint(int x, int z) const;
    // A grid point that never counts as ground at the water: a notch edge's
    // point in edge mode, a point on a notch tile's lake-facing part in tile mode.
    bool IsLipPoint(int x, int z) const;
    // The tile's ground with the notches taken into account.
    int32_t TileGround(const LakeGround& ground, int x, int z) const;
    // The lowest (notch-adjusted) grid point along side k of the tile.
    int32_t EdgeHeight(const LakeGround& ground, int x, int z, int k) const;

private:
    friend class CLakeSet;

    enum : uint8_t
    {
        kPlain = 0,
        kNotchTile = 1,
        kReevaluated = 2,
    };

    void Reset();
    void ListTile(uint32_t tile);
    void AddEdge(int x, int z, int k);
    int32_t AdjustedPointHeight(int px, int pz) const;
    int32_t LowestAdjustedPoint(int x, int z) const;
    bool OnLakeFacingPart(int tx, int tz, int g, int m) const;
    uint32_t TileIndex(int x, int z) const { return uint32_t(x & mask_) + (uint32_t(z & mask_) << shift_); }

    int shift_ = 8;
    int mask_ = 255;
    std::vector<uint8_t> marks_;
    std::vector<int32_t> reevaluated_;
    std::vector<uint32_t> tiles_;
    std::size_t tileCount_ = 0;
    bool active_ = false;
    int points_ = 0;
    int32_t water_ = 0;
    const LakeGround* ground_ = nullptr;
    const uint8_t* notchBits_ = nullptr;
    bool edgeMode_ = false;
    std::vector<uint8_t> edgeBits_;
    std::vector<uint32_t> keys_;
};

// The notch-aware values with or without a context; without an active one
// they are the plain ground and nothing is a notch.
int32_t NotchAwareGround(const LakeGround& ground, const LakeNotchContext* context, int x, int z);
int32_t NotchEdgeHeight(const LakeGround& ground, const LakeNotchContext* context, int x, int z, int k);
bool IsNotchTileIn(const LakeNotchContext* context, int x, int z);
bool IsNotchEdgeIn(const LakeNotchContext* context, int x, int z, int k);
bool IsLipPointIn(const LakeNotchContext* context, int x, int z);

// The grid points of a tile (p points a side) that lie exactly at the water
// and are no lip point: with p = 1 each such corner, with p >= 2 the corners
// of every triangle (checkerboard split) whose three corners are such points.
// Each is handed to record in grid point units (may repeat); without record
// the search stops at the first. True when any was found.
bool ForEachWaterPoint(const LakeGround& ground, const LakeNotchContext* context, int x, int z,
                       int32_t height, int p, const std::function<void(int, int)>& record);
