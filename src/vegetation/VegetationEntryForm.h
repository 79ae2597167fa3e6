#pragma once

// What the Vegetation Model dialog decides without its widgets: the values it
// shows for an entry (brought into the dialog's ranges), which fields it
// offers for a layer, collision kind and facing flag, the model names it
// lists, the checks on OK and the entry it stores.

#include "vegetation/Vegetation.h"

#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

// The dialog's ranges.
inline constexpr int kEntryWeightMin = 1;
inline constexpr int kEntryWeightMax = 1000;
inline constexpr float kEntryScaleMin = 0.0625f;
inline constexpr float kEntryScaleMax = 16.0f;
inline constexpr float kEntryTrunkDiameterMax = 1000.0f;
inline constexpr float kEntryTrunkHeightMax = 4000.0f;
inline constexpr float kEntrySinkMax = 50.0f;
inline constexpr float kEntrySlopeMax = 90.0f;

// The dialog variables.
struct VegetationEntryForm
{
    std::string model; // the list's selection; empty for none
    std::string farModel;
    int weight = 1;
    float scaleMin = 0.8f;
    float scaleMax = 1.25f;
    bool randomRotation = true;
    int collide = kCollideNone; // the list's index: None, Trunk, Model
    float trunkDiameterFt = 0.0f;
    float trunkHeightFt = 0.0f;
    float sinkFt = 0.0f;
    int detail = 0; // the list's index: Sparse, Normal, Complex
    bool castShadow = true;
    bool facing = false;
    bool crossFade = true;
    float maxSlopeDeg = 0.0f;
};

// The entry's values as the dialog opens with them: each brought into its
// range, a minimum above the maximum raising the maximum, and "None" shown
// for grass or an unknown collision kind.
VegetationEntryForm EntryFormFromEntry(const VegetationEntry& entry, int layer);

// Which controls take input.
struct VegetationEntryEnabling
{
    bool collide = true;   // the collide list
    bool detail = true;    // the scenery detail list and its label
    bool maxSlope = true;  // the maximum slope field and its label
    bool trunk = true;     // both trunk fields and their labels
    bool farModel = true;  // the far model field
    bool crossFade = true; // the cross-fade box
};
VegetationEntryEnabling EntryEnabling(int layer, int collideShown, bool facing);

// The part of a name after its last backslash or slash.
std::string_view EntryBaseName(std::string_view name);

// The base names of the track's filled model slots and the entry's own model
// when the track no longer holds it, sorted ignoring letter case.
std::vector<std::string> EntryModelChoices(const CTrackPOD& track, std::string_view entryModel);

// The check OK makes after the ranges; empty when the form may be stored.
enum class EntryFormProblem
{
    None,
    NoModel,      // focus to the model list
    ScaleReversed // focus to the scale minimum
};
EntryFormProblem CheckEntryForm(const VegetationEntryForm& form);
const char* EntryFormProblemText(EntryFormProblem problem);

// Writes the form into the entry: base names cut to 63 characters (the far
// model trimmed of blanks first), no collision, detail or slope on grass,
// trunk sizes only for trunk collision.
void StoreEntryForm(const VegetationEntryForm& form, int layer, VegetationEntry& entry);
