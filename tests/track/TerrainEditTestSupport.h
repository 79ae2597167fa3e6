#pragma once

// A track with a walled lake, in any terrain mode, and a byte-for-byte record
// of everything a terrain edit and its undo touch.

#include "platform/ByteReader.h"
#include "track/TerrainBrush.h"
#include "track/TrackPOD.h"

#include <cstdint>
#include <vector>

namespace terraintest {

inline constexpr uint8_t kGround = 10;
inline constexpr uint8_t kFloor = 5;
inline constexpr uint8_t kWall = 30;
inline constexpr int32_t kLakeWater = 80; // 40 ft, between the floor and the rim

// The 8-bit points x0..x1, z0..z1 at a height.
inline void SetPoints(CTrackPOD& track, int x0, int z0, int x1, int z1, uint8_t height)
{
    uint8_t* heights = track.terrain.GetHeights8();
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            heights[std::size_t(z) * 256 + x] = height;
}

// A basin: floor points x0..x1, z0..z1, walled two points thick, and a lake
// seeded in it.
inline void AddBasinLake(CTrackPOD& track, int x0, int z0, int x1, int z1)
{
    SetPoints(track, x0 - 2, z0 - 2, x1 + 2, z1 + 2, kWall);
    SetPoints(track, x0, z0, x1, z1, kFloor);
    LakeEntry lake;
    lake.waterHeight = kLakeWater;
    lake.attributes = LakeEntry::kReflective;
    lake.seedCount = 1;
    lake.seeds[0] = LakeSeed{uint16_t((x0 + x1) / 2), uint16_t((z0 + z1) / 2)};
    track.lakes.AddLake(lake);
}

inline void SolveLakes(CTrackPOD& track)
{
    LakeGroundSnapshot ground(track);
    track.lakes.Solve(ground.ground, track.GetWaterLevel());
}

// Flat ground with lake 1 in floor 20..29 (walls 18..31) and, with two
// lakes, lake 2 in floor 60..69; put into mode and solved as the view would.
inline void MakeLakeTrack(CTrackPOD& track, TerrainMode mode, int lakes = 1)
{
    SetPoints(track, 0, 0, 255, 255, kGround);
    AddBasinLake(track, 20, 20, 29, 29);
    if (lakes > 1)
        AddBasinLake(track, 60, 20, 69, 29);
    track.terrain.MarkHeightsChanged();
    if (mode != kTerrainTraditional8)
        track.terrain.SetMode(mode);
    SolveLakes(track);
}

inline TerrainBrush MakeBrush(int tool, int size, int amount, bool fine)
{
    TerrainBrush brush;
    brush.tool = tool;
    brush.width = size;
    brush.height = size;
    brush.amount = amount;
    brush.curvature = 3;
    RebuildTerrainBrush(brush, fine, [] { return 200; });
    return brush;
}

// Everything an undo step restores.
struct TerrainState
{
    std::vector<uint8_t> heights8;
    std::vector<int32_t> heights16;
    std::vector<int32_t> fullMap;
    std::vector<uint8_t> lakes;
    std::vector<uint8_t> lakeMap;
    std::vector<uint8_t> waterfalls;

    bool operator==(const TerrainState&) const = default;
};

inline TerrainState Capture(const CTrackPOD& track)
{
    TerrainState state;
    const CTerrainGrid& grid = track.terrain;
    const std::size_t points = std::size_t(grid.GetCells()) * grid.GetCells();
    state.heights8.assign(grid.GetHeights8(), grid.GetHeights8() + points);
    if (const int32_t* h = grid.GetHeights16())
        state.heights16.assign(h, h + points);
    if (const int32_t* h = grid.GetFullMapHeights())
        state.fullMap.assign(h, h + points * 16);
    platform::ByteWriter lakes;
    track.lakes.Write(lakes);
    state.lakes = lakes.Take();
    state.lakeMap.assign(track.lakes.GetTileMap().begin(), track.lakes.GetTileMap().end());
    platform::ByteWriter falls;
    track.waterfalls.Write(falls);
    state.waterfalls = falls.Take();
    return state;
}

} // namespace terraintest
