#pragma once

// The process-wide settings of the 8-bit software rasterizer: the raster target
// with its far depth, the switches, the adaptive-split settings, the shade table
// and the reciprocal table. One block serves every mesh; the user-interface
// thread is its only user.

#include <array>
#include <cstdint>
#include <span>

struct RasterTarget
{
    int32_t width = 640;
    int32_t height = 480;
    int32_t bitsPerPixel = 8;
    int32_t rowBytes = 640;
    int32_t halfWidth = 320;
    int32_t halfHeight = 240;
    int32_t farDepth = 2048;
};

struct SplitSettings
{
    int32_t depthLimit = 5;
    int32_t ratio = 287;
    int32_t farLimit = 768;
};

struct RasterSwitches
{
    int32_t backfaceCulling = 1;
    int32_t wireSkipThirdEdge = 1;
    int32_t depthSorting = 1;
    int32_t shading = 0;
    int32_t poolsPerProjection = 1;
};

const RasterTarget& GetRasterTarget();
const SplitSettings& GetSplitSettings();
const RasterSwitches& GetRasterSwitches();

// Returns width >> 1.
int32_t SetRasterViewport(int32_t width, int32_t height, int32_t farDepth, int32_t bitsPerPixel);
void SetRasterRowBytes(int32_t width);

void ResetSplitSettings();
void RefineSplitSettings();
void CoarsenSplitSettings();
// The software quality of the view (1..3), always stepped from the defaults.
void ApplySoftwareQuality(int quality);

void SetBackfaceCulling(int32_t value);
void SetWireSkipThirdEdge(int32_t value);
void SetDepthSorting(int32_t value);
void SetShadingEnabled(int32_t value);
void SetPoolsPerProjection(int32_t value);

// Rows 0..254 map a palette index to the index of that colour at light level
// (row + 1) / 256 through a 15-bit colour lookup; row 255 is the identity.
// Without a palette or lookup every row is the identity.
void BuildShadeTable(const std::array<uint8_t, 4>* palette, const uint8_t* lookup32k);
std::span<const uint8_t, 256> ShadeRow(int level);

// 65,536 / d for d = 1..16,383, entry 0 = 0.
std::span<const int32_t, 16384> ReciprocalTable();
