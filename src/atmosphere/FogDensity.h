#pragma once

// The density of a fog volume: its 13 shape values turned into a model of the
// fog's extinction at any point inside the volume (height falloff, soft sides,
// top and bottom, a box-to-ellipse outline, drifting noise wisps), sampled into
// a grid under a sample budget for the OpenGL renderer's fog meshes. Pure
// computations; nothing here touches OpenGL.
//
// Local coordinates of a volume: x across and z along it, both from the centre
// in plan; y upwards from the floor; all in feet.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct FogDensityModel
{
    double width = 0, length = 0, height = 0;
    double halfWidth = 0, halfLength = 0;
    double extinction = 0; // per ft, uniform fog
    double thinning = 0;   // halvings per ft upwards; 0 for none
    double softSides = 0, softTop = 0, softBottom = 0;
    double opacityCap = 1;
    double roundness = 0;
    double wisps = 0;
    double noiseFrequency = 0;
    double driftPhase = 0;
    double wispSize = 1; // at least 1 ft: the grid's spacing follows the wisps
};

// Extinction samples at the crossings of three axes of local positions (x from
// the side at -halfWidth, y from the floor, z from the end at -halfLength).
struct FogDensityGrid
{
    int32_t nx = 0, ny = 0, nz = 0;
    std::vector<double> xs, ys, zs;
    std::vector<float> samples; // x fastest, then y, then z

    float At(int x, int y, int z) const
    {
        return samples[(std::size_t(z) * std::size_t(ny) + std::size_t(y)) * std::size_t(nx) +
                       std::size_t(x)];
    }
};

inline constexpr int kFogShapeValues = 13;
inline constexpr int kFogGridMinBudget = 6859; // 19^3
inline constexpr int kFogGridMaxBudget = 65000;
inline constexpr int kFogOutlineRoundPoints = 48;

// shape: width, length, height, visibility, halfHeight, softSides, softTop,
// opacityCap, roundness, wisps, wispSize, drift, softBottom. Sizes that are not
// finite numbers or below 0 count as 0.
FogDensityModel BuildFogDensityModel(const std::array<float, kFogShapeValues>& shape, double timeSeconds);

// Fails (the grid left empty) when no grid fits the budget or memory runs out.
bool SampleFogDensityGrid(const FogDensityModel& model, int sampleBudget, FogDensityGrid& grid);
void FreeFogDensityGrid(FogDensityGrid& grid);

// The horizontal outline inset by a distance: 4 points for a box, 48 for a
// rounded volume; (x, z) pairs in local feet. The count.
int FogVolumeOutline(const FogDensityModel& model, double inset,
                     std::array<std::array<double, 2>, kFogOutlineRoundPoints>& points);

// -ln(1 - opacity); 0 for 0 or less; 1e30 for 1 or more or not a number.
double OpacityToOpticalDepth(double opacity);

// The pieces of the model, for the grid and the outline.
double FogExtinctionAt(const FogDensityModel& model, double x, double y, double z);
// Distance to the outline in plan, positive inside.
double FogInsideDistance(const FogDensityModel& model, double x, double z);
// 0.5 without wisps, else the blend of a coarse and a fine lattice sample.
double FogWispNoise(const FogDensityModel& model, double x, double y, double z);
// Trilinear sample of the noise lattice, 0..1; the lattice repeats every 1 in u, v, w.
double FogLatticeValue(double u, double v, double w);
// The 64 x 64 x 64 lattice, indexed [z][y][x]: smooth value noise, periodic.
std::span<const uint8_t> FogNoiseLattice();
// The positions of one grid axis (extent, steps, uniform span, near and far soft bands).
std::vector<double> FogGridAxis(double extent, int steps, double uniformSpan, double nearBand,
                                double farBand);
