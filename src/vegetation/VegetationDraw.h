#pragma once

// The plain arithmetic of drawing planted trees and grass in the 3-D view:
// which model (near or far) a plant takes at its distance, which distant grass
// clumps are thinned away, the camera-space culling sphere of a run of plants,
// the plant matrices, and the bookkeeping of the chunk display lists (buckets
// per 4 x 4-cell chunk, the list memory budget, the per-frame grass cap).
// The OpenGL renderer calls these; they need no GL and are tested alone.
//
// Units: renderer units are 1/128 ft relative to the camera's origin cell
// (one 32-ft cell = 4096); heights are the vegetation's 1/256 ft times 0.375.
// Axes are stored as in the renderer: axes[k * 3 + i] is component i of the
// image of axis k, and an eye-space point is axes x p + origin.

#include "vegetation/Vegetation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

using PlantPoint = std::array<double, 3>;
using PlantAxes = std::array<double, 9>;

inline constexpr int kPlantTypes = 64;
inline constexpr int kPlantAngleSteps = 4096;
inline constexpr int32_t kPlantCellUnits = 4096;   // renderer units of one 32-ft cell
inline constexpr double kPlantHeightScale = 0.375; // 1/256 ft to renderer height units
inline constexpr double kPlantModelZScale = 0.75;  // a model's height column
inline constexpr int kVegChunkCells = 4;           // a chunk is 4 x 4 cells
inline constexpr int kGrassPerPlantCap = 60000;    // per-plant grass clumps a frame
inline constexpr int kVegChunkVertexBytes = 20;
inline constexpr int kVegetationBudgetMiB = 64;
inline constexpr double kVegGrassRangeFt = 1000.0;
inline constexpr double kPlantHalfCellDiagonal = 2896.0;

// ---- Hashes that detect change ----

inline constexpr uint32_t kFnvOffsetBasis = 2166136261u;
// FNV-1a over the word's four bytes, lowest first.
uint32_t FnvMixWord(uint32_t hash, uint32_t word);

// ---- Camera space ----

struct PlantFrustum
{
    PlantPoint origin{};
    PlantAxes axes{};
    double scale = 1.0; // length of the first axis
    double nearDistance = 8.0;
    double left = 0, right = 0, bottom = 0, top = 0;
    double leftNorm = 1, rightNorm = 1, bottomNorm = 1, topNorm = 1;

    PlantPoint ToEye(const PlantPoint& p) const;
};

// focal in pixels; (centreX, centreY) the screen centre; the sides reach
// 15 % past the viewport so plants at the edge are not cut too soon.
PlantFrustum BuildPlantFrustum(const PlantAxes& axes, const PlantPoint& origin, int width, int height,
                               double centreX, double centreY, double focal);
bool SphereInPlantFrustum(const PlantFrustum& frustum, const PlantPoint& centre, double radius);
// The world's vertical axis in eye space, normalised (a length below 1e-12 counts as 1).
PlantPoint PlantUpAxis(const PlantAxes& axes);
// The part of the eye-to-point vector across the vertical, squared.
double HorizontalDistanceSquared(const PlantPoint& p, const PlantPoint& up);

// ---- Choosing, fading, thinning ----

// 0..65535, fixed for each plant, so a plant fades or switches at the same
// distance every frame.
uint32_t PlantDither(uint32_t firstIndex, uint32_t indexInBucket);

struct PlantRanges
{
    double nearRange = -1.0; // below 0: no far model, always near
    double farRange = -1.0;
    bool Defined() const { return nearRange >= 0.0; }
};
// The switch distances of a plant type with both models (scale: the frustum's).
PlantRanges SpeciesRanges(uint8_t speciesFlags, double scale);
bool PickFarModel(double distanceSquared, const PlantRanges& ranges, uint32_t dither);
// Grass is drawn out to range; its last quarter thins out linearly.
bool KeepGrassClump(double distanceSquared, double range, uint32_t dither);

int TreeRotationIndex(uint16_t rotation);
inline int GrassRotationIndex(uint8_t rotation)
{
    return int(rotation) * 16;
}
inline double GrassScale(uint8_t scale)
{
    return 0.25 + scale / 64.0;
}
inline double TreeScale(uint16_t scale)
{
    return scale / 4096.0;
}
const std::array<float, kPlantAngleSteps>& PlantSineTable();
const std::array<float, kPlantAngleSteps>& PlantCosineTable();

// The rotation that turns a card to the camera: from the pose axes' first components.
void FacingRotation(const PlantAxes& pose, double& cosine, double& sine);

// A column-major GL matrix: columns (R0 c - R1 s) k, (R1 c + R0 s) k,
// R2 k 0.75 and the eye position.
std::array<float, 16> BuildPlantMatrix(const PlantAxes& pose, double cosine, double sine, double scale,
                                       const PlantPoint& eye);

// A tree's and a clump's position relative to the origin cell, renderer units.
PlantPoint TreePosition(const PlantedTree& tree, int originX, int originZ);
PlantPoint ClumpPosition(const GrassClump& clump, int originX, int originZ);
// The tree's cell (x >> 13, z >> 13), clamped to the world.
std::array<int, 2> TreeCell(const PlantedTree& tree, int cells);

// ---- Buckets: runs of consecutive plants in one cell ----

struct VegetationBucket
{
    int32_t tileX = 0;
    int32_t tileZ = 0;
    uint32_t first = 0;
    int32_t count = 0;
    int32_t lowest = 0; // y x 0.375
    int32_t highest = 0;
    double radius = 0.0; // the largest plant radius
};

// radius(species, scale) gives a plant's radius in renderer units.
using PlantRadiusFn = std::function<double(int species, double scale)>;
std::vector<VegetationBucket> BuildTreeBuckets(std::span<const PlantedTree> trees, int cells,
                                               const PlantRadiusFn& radius);
std::vector<VegetationBucket> BuildGrassBuckets(std::span<const GrassClump> clumps,
                                                const PlantRadiusFn& radius);
// A cheap look at at most about 128 records and the count.
uint32_t SampleTreeHash(std::span<const PlantedTree> trees);
uint32_t SampleGrassHash(std::span<const GrassClump> clumps);

// Centre (cell middle, mid height) relative to the origin cell and radius before scaling.
PlantPoint PlantBucketCentre(const VegetationBucket& bucket, int originX, int originZ);
double PlantBucketRadius(const VegetationBucket& bucket);

// ---- Chunk lists ----

inline int VegChunksPerSide(int cells)
{
    return cells / kVegChunkCells;
}
int VegChunkIndex(int tileX, int tileZ, int chunksPerSide);

// True when new vertices fit beside those listed; all in 64 bits.
bool FitsVegetationBudget(int64_t listed, int64_t added, int bytesPerVertex, int megabytes);

struct PlantTypeState
{
    bool nearValid = false;
    bool facing = false;
    bool rangesDefined = false;
    bool farThin = false;
};
// 0 none, 1 per plant (facing cards), 2 near model, 3 far model.
int PlantListKind(const PlantTypeState& type, bool far);

// The horizontal distance of the box (its 8 corners in eye space) from the eye: the
// lower bound and the largest corner distance, both squared.
double ChunkHorizontalLowerBoundSquared(const std::array<PlantPoint, 8>& corners, const PlantPoint& up);
double ChunkLargestDistanceSquared(const std::array<PlantPoint, 8>& corners, const PlantPoint& up);
// 0 all near, 1 all far, 2 straddles a switch distance (drawn per plant).
int ClassifyTreeChunk(const std::array<PlantPoint, 8>& corners, const PlantPoint& up, bool anyRanges,
                      double smallestNear, double largestFar);
// Every corner inside the unthinned grass range.
bool ChunkInsideGrassCore(const std::array<PlantPoint, 8>& corners, const PlantPoint& up, double grassRange);

// Counting sort of bucket indices by chunk: starts has chunks + 1 offsets into
// order; buckets of a chunk keep their order. False when memory runs out.
bool SortBucketsByChunk(std::span<const VegetationBucket> buckets, int chunksPerSide,
                        std::vector<uint32_t>& starts, std::vector<uint32_t>& order);

// Per-plant grass left over: each bucket's share of the cap, rounded up, or
// its whole count when the total fits.
std::vector<int32_t> GrassLeftoverLimits(std::span<const int32_t> counts, int cap);

// A plant baked into a chunk list: x, y and z columns and the translation.
struct PlantTransform
{
    std::array<double, 12> m{};
    PlantPoint Apply(double x, double y, double z) const;
};
PlantTransform MakePlantTransform(double cosine, double sine, double scale, const PlantPoint& translation);

struct PlantInstanceGroup
{
    int plantType = 0;
    bool far = false; // kind 3
    std::vector<uint32_t> instances;
};
// Kinds 2 and 3 only, one group per plant type and kind in order of first appearance.
std::vector<PlantInstanceGroup> GroupPlantInstances(std::span<const int> plantTypes,
                                                    std::span<const int> kinds);
