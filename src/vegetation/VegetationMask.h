#pragma once

// A vegetation mask decoded to pixels: the stored PNG or TGA bytes of one
// layer's mask as red, green, blue rows from the top of the image (z = 0).

#include "vegetation/Vegetation.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct MaskImage
{
    int width = 0; // 1..16,384 when decoded
    int height = 0;
    std::vector<uint8_t> pixels; // width x height x 3
};

// The mask of layer 0 (trees) or 1 (grass) as an RGB image. False with the
// reason in error (cut to errorSize - 1 characters) and an empty image.
bool DecodeVegetationMask(const CVegetation* vegetation, int layer, MaskImage& image, std::string& error,
                          std::size_t errorSize = 256);
// Releases the pixels and zeroes the size; harmless on an empty image.
void FreeMaskImage(MaskImage& image);

// ---- Colours of a mask ----

// Two colours are close when each of red, green and blue differs by at most 8.
bool ColoursClose(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b);

// The colours painted in a mask (black is not paint), most pixels first.
struct MaskColourList
{
    std::vector<std::array<uint8_t, 3>> colours;
    std::vector<uint64_t> pixelCounts; // with the near colours merged in
    double unmatchedFraction = 0.0;    // of the painted pixels, those no listed colour took
};

// Lists at most maxCount colours: a colour close to one listed joins it; a
// colour with fewer than max(16, painted / 2000) pixels is not listed.
// Returns the number listed.
int CountMaskColours(const MaskImage& image, int maxCount, MaskColourList& out);

// Rebuilds the layer's classes from the colours painted in its mask: a class
// close to a listed colour carries over whole (name, colour, entries), a new
// colour becomes a new class "colour N". Returns the fraction of painted
// pixels that no class took, or -1 with the reason in error.
float ListMaskColours(CVegetation* vegetation, int layer, std::string& error, std::size_t errorSize = 256);

// Each mask pixel's class for planting: the closest class colour within the
// closeness limit, or kNoMaskClass.
inline constexpr uint8_t kNoMaskClass = 255;
struct MaskClassMap
{
    int width = 0;
    int height = 0;
    double worldFt = 0.0;
    std::vector<uint8_t> classOf; // width x height, rows from z = 0
    // Where each class occurs; an absent class has maxColumn < minColumn.
    std::array<int, kMaxVegetationClasses> minColumn{};
    std::array<int, kMaxVegetationClasses> maxColumn{};
    std::array<int, kMaxVegetationClasses> minRow{};
    std::array<int, kMaxVegetationClasses> maxRow{};
    double painted = 0.0;   // non-black pixels
    double unmatched = 0.0; // painted pixels no class took
};

// False only when memory runs out. At most 16 classes are used.
bool BuildMaskClassMap(MaskClassMap& map, const MaskImage& image, std::span<const VegetationClass> classes,
                       double worldFt);
// Whether the pixel under (xFt, zFt), clamped into the image, holds the class.
bool MaskClassAt(const MaskClassMap& map, int classIndex, double xFt, double zFt);

// Both masks exist and hold the same non-empty bytes.
bool MasksAreIdentical(const CVegetation& vegetation);
