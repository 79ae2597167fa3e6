#pragma once

// The Random Terrain dialog's arithmetic: slider positions and heights, the
// generator's parameters from the dialog's values, what the result is for on
// each grid, its grey preview, and putting the result into the grid.

#include "track/TerrainGenerator.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

class CTerrainGrid;

int HeightToSlider(int32_t height, int32_t maxHeight);
int32_t SliderToHeight(int position, int32_t maxHeight);
// 1 for grids taller than 16 bits, else 0.
int HeightClassIndex(int32_t maxHeight);

// The feet-mode values kept for the program's run, one column per height class.
struct TerrainGenFeetValues
{
    int32_t ground = 25600; // 200 ft
    int32_t hill = 12800;   // 100 ft
    int32_t valley = 5120;  // 40 ft
    int roughness = 20;
    int range = -1; // unset: taken from the hill height
    int smoothness = 40;
};
std::array<TerrainGenFeetValues, 2>& TerrainGenFeetDefaults();

// What the generated terrain is for on a grid of this mode and world.
struct TerrainGenTarget
{
    int side = 256;
    bool fine = false;
    std::string label;
};
TerrainGenTarget TerrainGenTargetFor(int mode, int cells);

// The dialog's values the generator reads.
struct TerrainGenChoice
{
    int kind = 0; // 0 Classic, 1 Fractal
    int seed = 0;
    bool feetMode = false;
    int32_t maxHeight = 65535;
    // Feet mode: heights in 1/128 ft and the fractal's slider positions.
    int32_t ground = 0, hill = 0, valley = 0;
    int range = 0, roughness = 0;
    // The four slider positions (ground, hill or range, valley or roughness, smoothness).
    std::array<int, 4> sliders{100, 50, 20, 40};
};
TerrainGenParams TerrainGenParamsFor(const TerrainGenChoice& choice);

// A fine result as preview bytes: h x 255 / maxHeight in feet mode, else h >> 8; 0..255.
void FineResultPreview(std::span<const int32_t> result, int32_t maxHeight, bool feetMode, std::span<uint8_t> preview);

// Puts a result into the grid: a side of 4 x cells into the Full Map, a side of
// cells into the 16-bit heights, an 8-bit result into the 8-bit grid; the
// 8-bit grid rebuilt. False, with nothing changed, when the result does not
// fit the grid's mode.
bool CanTakeGeneratedTerrain(const CTerrainGrid& grid, int side, bool fine);
bool TakeGeneratedTerrain(CTerrainGrid& grid, int side, bool fine, std::span<const int32_t> result,
                          std::span<const uint8_t> heights8);
