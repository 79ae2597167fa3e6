#pragma once

// What the 3-D view hands the OpenGL renderer for the walls every frame: one
// draw record per wall (at most 64) with its path as ribbon points and, in
// the wall edit mode, its own points as markers; plus one record for a wall
// whose points are being clicked.

#include "water/WallList.h"

#include <cstdint>
#include <span>
#include <vector>

struct WallDrawRecord
{
    // The path (feet; y = ground plus above-ground); pathCount 0: no ribbon.
    int32_t pathCount = 0;
    std::vector<float> pathX, pathZ, pathY;
    std::vector<uint8_t> gaps; // 1: the stretch from this point to the next is a gap
    int32_t closed = 0;
    int32_t noGroundLine = 0;
    float height = 0.0f; // feet
    float thickness = 0.0f;
    int32_t side = kWallSideNone;
    int32_t selected = 0;
    // The wall's own points as markers (wall mode only), feet.
    int32_t controlCount = 0;
    std::vector<float> controlX, controlZ, controlY;
    int32_t picked = -1; // the highlighted marker
    int32_t beingDrawn = 0;
    int32_t overLimit = 0; // the path needed more points than were left
};

struct WallDrawInput
{
    static constexpr int kMaxRecords = 64;
    static constexpr int kMaxPathPointsPerFrame = 8192;
    static constexpr int kMaxControlPointsPerFrame = 65536;

    const CWallList* walls = nullptr;
    WallGround ground; // empty: flat ground at 0
    bool showWalls = false;
    bool wallMode = false;
    int pickedWall = -1;
    int pickedPoint = -1;
    bool drawing = false;
    std::span<const WallPoint> drawnPoints; // 1/256 ft
};

// The records, in wall order; empty when neither Show Walls is on nor the
// view is in wall mode with walls or a wall being drawn.
std::vector<WallDrawRecord> BuildWallDrawRecords(const WallDrawInput& input);
