#pragma once

// The planting run: turns a vegetation's masks and rules into its planted
// result (species table, trees, grass clumps). The same masks, rules, seed
// and track always give the same plants.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTrackPOD;
class CVegetation;

// The run's random numbers (xorshift32).
class VegetationRng
{
public:
    // Seed 0 would stick at 0, so it starts from 0x9E3779B9; the first four
    // values are thrown away either way.
    void Seed(uint32_t value);
    uint32_t Next();
    // In [0, 1), from the top 24 bits of the next value.
    double Uniform();
    uint32_t State() const { return state_; }

private:
    uint32_t state_ = 0;
};

// The 32-bit FNV-1a hash of four bytes.
uint32_t Fnv1a4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// The generator seeds: a tree class (kind 0) or grass class (kind 1) of a
// colour, XORed with the vegetation's seed; and the seed of the final grass
// shuffle.
uint32_t VegetationClassSeed(int kind, const std::array<uint8_t, 3>& rgb, uint32_t seed);
uint32_t VegetationShuffleSeed(uint32_t seed);

// A keep-out capsule: the points closer than radius to the segment from
// (x1, z1) to (x2, z2), in feet.
struct VegetationObstacle
{
    double x1 = 0, z1 = 0, x2 = 0, z2 = 0;
    double radius = 0;
};

// What trees keep away from: every object but lights and fogs (its size plus
// the margin, or the corridor for a checkpoint), every course segment and
// every truck start that is not at (0, 0) (the corridor), with a grid of
// 32-ft cells listing the obstacles that reach into each cell.
class VegetationObstacles
{
public:
    void Build(const CTrackPOD& track, const CVegetation& vegetation, int worldCells);
    bool IsNear(double xFt, double zFt) const;
    const std::vector<VegetationObstacle>& List() const { return obstacles_; }

private:
    int cells_ = 0;
    std::vector<VegetationObstacle> obstacles_;
    std::vector<uint32_t> cellStart_; // cells^2 + 1 offsets into cellItems_
    std::vector<uint32_t> cellItems_;
};

// Plants the vegetation from its masks for the track. The report gets one
// line a message, each ending in CR LF. True when the run finished; on false
// the planted result is unchanged.
bool PlantVegetation(CTrackPOD& track, CVegetation& vegetation, std::string& report);
