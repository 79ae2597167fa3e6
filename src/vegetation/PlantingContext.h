#pragma once

// What one planting run shares between its stages: the track's ground and
// water, the blocked cells, the obstacles, the species table being built, the
// trees and clumps planted so far and the report. Lives for one run only.

#include "vegetation/Vegetation.h"
#include "vegetation/VegetationMask.h"
#include "vegetation/VegetationPlanting.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

inline constexpr int kMaxTreeSamples = 4000000; // per tree class
inline constexpr double kPlantingTileFt = 32.0;

// floor(x + 0.5), the rounding planting uses throughout.
double NearestValue(double x);
// NearestValue clamped to lo..hi; not-a-number gives lo.
int64_t NearestClamped(double x, int64_t lo, int64_t hi);

// Points, each with its spacing, on a grid of 32-ft cells, so that a spacing
// test looks only at nearby cells.
class PointGrid
{
public:
    void Reset(int cells);
    void Clear();
    void Add(double x, double z, double spacing);
    // A stored point p lies strictly closer than (spacing + p's spacing) / 2;
    // cells up to the reach of the largest spacing are searched.
    bool HasPointWithin(double x, double z, double spacing, double largestSpacing) const;
    std::size_t Size() const { return points_.size(); }

private:
    struct Point
    {
        float x, z, spacing;
        int32_t next;
    };
    int CellOf(double value) const;

    int cells_ = 0;
    std::vector<int32_t> heads_; // cells^2, -1 when empty
    std::vector<Point> points_;
};

// One class's entries as a run sees them.
struct PlantingEntry
{
    bool usable = false;
    int species = -1;
    double baseOffsetFt = 0.0; // the model's lowest point, feet
};
struct PlantingEntryList
{
    std::vector<PlantingEntry> entries;
    int64_t totalWeight = 0;
};

struct PlantingRejects
{
    int raisedGround = 0;
    int nearObstacle = 0;
    int inWater = 0;
    int tooSteep = 0;
    int overlapping = 0;
    bool Any() const { return raisedGround || nearObstacle || inWater || tooSteep || overlapping; }
};

struct PlantingContext
{
    PlantingContext(CTrackPOD& trackIn, CVegetation& vegetationIn, std::string& reportIn);

    CTrackPOD& track;
    CVegetation& vegetation;
    std::string& report;

    int cells = 256;
    int32_t maxPosition = 0; // cells x 8192 - 1, 1/256 ft
    double worldFt = 0.0;
    bool mainWater = false;
    double mainWaterFt = 0.0;
    std::vector<uint8_t> blocked; // cells^2: a raised ground box stands on the cell

    std::vector<PlantedTree> trees;
    PointGrid treeGrid;
    double largestSpacing = 2.0;
    bool treeLimitReached = false;
    PlantingRejects rejects;

    std::vector<VegetationSpecies> species;
    int grassSpecies = 0;
    bool tooManySpeciesWarned = false;
    std::vector<std::string> warnedModels;

    VegetationObstacles obstacles;
    std::vector<GrassClump> clumps;

    // Appends one report line and its CR LF.
    void Report(std::string_view line);
    double GroundFt(double xFt, double zFt) const;
    bool IsBlocked(int cellX, int cellZ) const;
    // The main water, or the lake of the cell under the point, stands above
    // the ground height there.
    bool UnderWater(double xFt, double zFt, double groundFt) const;
    // The water height of the lake at the cell, when one is there.
    bool LakeLevelAt(int cellX, int cellZ, double& levelFt) const;
};

// The class's entries for one kind (0 trees, 1 grass), with their species;
// reports missing models once a run. Returns the total weight.
int64_t BuildEntryList(PlantingContext& context, const VegetationClass& vegetationClass, int kind,
                       PlantingEntryList& list);
// A weighted pick among the usable entries; -1 when none is usable.
int PickEntry(VegetationRng& rng, const VegetationClass& vegetationClass, const PlantingEntryList& list,
              int64_t totalWeight);
// The species of an entry, reused when an equal one exists; -1 when the
// table is full.
int AddSpecies(PlantingContext& context, const VegetationEntry& entry, int kind);

// Plants one tree class; samples is the class's own point grid.
void PlantTreeClass(PlantingContext& context, const MaskClassMap& map, int classIndex, PointGrid& samples);
// Whether water stands above the highest corner of the tile (counted only on
// 8-bit terrain).
bool IsTileSubmerged(PlantingContext& context, int tileX, int tileZ);
// One tile's clump counts (one a class) above the tile limit scaled to exactly 1024.
void ScaleTileClumpCounts(std::span<int32_t> counts);
// All clump counts thinned evenly from wanted to at most the clump limit; the new total.
int64_t ThinClumpCounts(std::span<int32_t> counts, int64_t wanted);
// The whole grass stage.
void PlantGrass(PlantingContext& context, const MaskClassMap& map);
