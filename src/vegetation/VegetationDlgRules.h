#pragma once

// What the Vegetation dialog decides without its widgets: the texts of its
// mask line, colour list, model rows and status, which controls take input,
// the new seed, reading the colour fields back, and loading a mask file.

#include "vegetation/Vegetation.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The dialog's ranges.
inline constexpr float kCorridorMaxFt = 500.0f;
inline constexpr float kMarginMaxFt = 200.0f;
inline constexpr float kSpacingMinFt = 2.0f;
inline constexpr float kSpacingMaxFt = 500.0f;
// More clumps than this get a frame-rate warning after planting.
inline constexpr std::size_t kManyGrassClumps = 500000;

// printf's "%g" in the "C" locale.
std::string VegetationNumberText(double value);
// 1234567 as "1 234 567".
std::string GroupDigits(std::size_t value);

// "(none)", the pod entry the mask came from, or "PNG, 12 KB, not yet saved".
std::string VegetationMaskLine(const CVegetation& vegetation, int layer, std::string_view worldName);
// "name  (r,g,b)  - n models"; "(unnamed)" without a name.
std::string VegetationColourText(const VegetationClass& vegetationClass);
// The columns of one model row: model, weight, scale, collide, detail, shadow, facing, fade.
std::array<std::string, 8> VegetationEntryRow(const VegetationEntry& entry);
// Counts, then the first note that applies (read-only, masks changed, not
// planted, rules changed).
std::string VegetationStatusText(const CVegetation& vegetation, bool rulesChanged);

// Some class of either layer has model entries.
bool VegetationHasEntries(const CVegetation& vegetation);

struct VegetationDlgEnabling
{
    bool seedAndRules = true; // seed, New Seed, corridor, margin
    bool load = true;
    bool clear = true;       // the layer's mask
    bool showSpacing = true; // spacing and density shown (trees), clumps hidden
    bool classFields = true; // name and the shown value fields
    bool add = true;
    bool editRemove = true;
    bool plantAndCards = true; // Re-plant and Make Far Cards
};
VegetationDlgEnabling VegetationDialogEnabling(const CVegetation& vegetation, int layer, int colour,
                                               bool rowSelected);

// The seed New Seed writes: the tick count stirred by a xorshift step, never 0.
uint32_t NewVegetationSeed(uint32_t tick);

// The colour fields as typed, read back into the class. Returns true when a
// value that planting uses changed; the texts are rewritten with what was
// kept (an empty or unreadable number keeps the old value).
struct VegetationColourFields
{
    std::string name;
    std::string spacing;
    std::string density;
    std::string perTile;
};
struct VegetationColourStore
{
    bool nameChanged = false;
    bool rulesChanged = false;
};
VegetationColourStore StoreColourFields(VegetationClass& vegetationClass, int layer,
                                        VegetationColourFields& fields);
VegetationColourFields ColourFieldsOf(const VegetationClass& vegetationClass);

// Loading a mask file into a layer of the vegetation: the extension check,
// the whole read, a trial decode; the old mask stays on any failure. On
// success the layer's classes are listed from the new mask.
struct MaskLoadResult
{
    bool loaded = false;
    std::string error;            // the refusal shown when not loaded
    std::string listError;        // loaded, but the colours could not be listed
    double unmatchedFraction = 0; // of the painted pixels, those no colour took
    bool identicalMasks = false;  // both layers now hold the same mask
};
MaskLoadResult LoadVegetationMaskFile(CVegetation& vegetation, int layer, const std::string& path);

// The texts the dialog shows around a mask load.
std::string MaskHardEdgeText(double unmatchedFraction);
extern const char* const kMaskIdenticalText;
