#pragma once

// Random terrain: raised and lowered rectangles or a diamond-square fractal,
// then smoothing. Every random number comes from the run-time library's
// generator seeded with the seed, in a fixed order, so the same parameters
// always give the same terrain on every machine.

#include "platform/ProgressSink.h"

#include <atomic>
#include <cstdint>
#include <span>

struct TerrainGenParams
{
    int32_t mode = 0;        // 0 classic rectangles, 1 fractal
    int32_t seed = 0;        // seeds the random generator
    int32_t groundLevel = 0; // the starting height (classic)
    int32_t amountA = 0;     // classic: largest raise; fractal: per-octave factor input
    int32_t amountB = 0;     // classic: largest lowering; fractal: output scale
    int32_t smoothness = 0;  // 0..100
    // 0 or 256: amounts in 8-bit steps (2 ft); any other u: an amount v is
    // v x u / 256 steps (1 when the amounts are in 1/128 ft).
    int32_t unit = 0;
};

inline constexpr int kTerrainGen8Side = 256;
inline constexpr int kTerrainGen8Points = kTerrainGen8Side * kTerrainGen8Side;

// A 256 x 256 byte grid, row-major (z rows, x columns). Always succeeds.
void GenerateTerrain8(const TerrainGenParams& params, std::span<uint8_t, kTerrainGen8Points> out);

// side^2 heights in 1/128 ft, clamped to 0..maximum; false for a side other
// than 256, 512, 1,024 or 2,048, an output of another size, a shortage of
// memory, or when the operation was cancelled (through the flag or the sink).
// out is written only on success.
bool GenerateTerrain(const TerrainGenParams& params, int side, std::span<int32_t> out, int32_t maximum,
                     platform::ProgressSink* progress = nullptr, const std::atomic<bool>* cancel = nullptr);

// Blurs a wrapped n x n grid as much as that many smoothing passes would
// (a variance of 4 x passes per axis) with three rounds of extended box
// filters along rows, then columns. False when work memory is short.
bool BlurGrid(std::span<float> grid, int n, int passes);
