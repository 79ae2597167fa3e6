/*
 * Carries one vegetation entry's values into a dialog form and back. EntryFormFromEntry fills the
 * form and EntryEnabling derives the usable controls from the current choices. CheckEntryForm is
 * the gate before StoreEntryForm, which copies weight, scales and sizes as they stand. Nothing is
 * kept between calls, so each result depends on the arguments alone.
 */
#include "vegetation/VegetationEntryForm.h"

#include "platform/NumberText.h"
#include "track/TrackPOD.h"

#include <algorithm>

namespace {

// The negated test is what catches NaN: every comparison with it is false, so "value < low" would
// let it through and std::min would return it.
float ClampValue(float value, float low, float high)
{
    // A value that is not a number opens as the lowest.
    if (!(value >= low))
        return low;
    return std::min(value, high);
}

// The limit counts bytes, not characters; a shorter name is copied whole.
std::string CutName(std::string_view name)
{
    return std::string(name.substr(0, std::min<std::size_t>(name.size(), kMaxVegetationNameLength)));
}

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

VegetationEntryForm EntryFormFromEntry(const VegetationEntry& entry, int layer)
{
    VegetationEntryForm form;
    form.model = entry.model;
    form.farModel = entry.farModel;
    // A weight of 0 or -5 opens as 1, and 5000 opens as 1000.
    form.weight = entry.weight <= 0 ? kEntryWeightMin : std::min(entry.weight, kEntryWeightMax);
    form.scaleMin = entry.scaleMin < kEntryScaleMin ? kEntryScaleMin : entry.scaleMin;
    form.scaleMax = entry.scaleMax > kEntryScaleMax ? kEntryScaleMax : entry.scaleMax;
    // Runs after both limits are applied, so a stored pair of 2.0 and 0.5 opens as 2.0 and 2.0 and
    // passes CheckEntryForm unchanged.
    if (form.scaleMin > form.scaleMax)
        form.scaleMax = form.scaleMin;
    form.randomRotation = entry.randomRotation;
    form.collide = layer == kGrassLayer || entry.collide < kCollideNone || entry.collide > kCollideModel
                       ? kCollideNone
                       : entry.collide;
    form.trunkDiameterFt = ClampValue(entry.trunkDiameterFt, 0.0f, kEntryTrunkDiameterMax);
    form.trunkHeightFt = ClampValue(entry.trunkHeightFt, 0.0f, kEntryTrunkHeightMax);
    form.sinkFt = ClampValue(entry.sinkFt, 0.0f, kEntrySinkMax);
    form.detail = std::clamp(entry.detail, 0, 2);
    form.castShadow = entry.castShadow;
    form.facing = entry.facing;
    form.crossFade = entry.crossFade;
    form.maxSlopeDeg = ClampValue(entry.maxSlopeDeg, 0.0f, kEntrySlopeMax);
    return form;
}

VegetationEntryEnabling EntryEnabling(int layer, int collideShown, bool facing)
{
    const bool grass = layer == kGrassLayer;
    VegetationEntryEnabling enabling;
    enabling.collide = !grass;
    enabling.detail = !grass;
    enabling.maxSlope = !grass;
    // Follows the collision kind now selected, so the result must be asked for again when that
    // selection changes.
    enabling.trunk = !grass && collideShown == kCollideTrunk;
    enabling.farModel = !facing;
    enabling.crossFade = !grass && !facing;
    return enabling;
}

// The result is a view into the caller's characters and lasts only as long as they do. "trees\oak"
// gives "oak"; a name that ends in a slash gives an empty view.
std::string_view EntryBaseName(std::string_view name)
{
    const std::size_t slash = name.find_last_of("\\/");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::vector<std::string> EntryModelChoices(const CTrackPOD& track, std::string_view entryModel)
{
    std::vector<std::string> names;
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot) {
        const CTrackModel* model = track.models.Get(slot);
        if (!model || model->GetName().empty())
            continue;
        names.emplace_back(EntryBaseName(model->GetName()));
    }
    // The comparison is exact, so "Oak" is added even when the track lists "oak".
    if (!entryModel.empty() && std::find(names.begin(), names.end(), entryModel) == names.end())
        names.emplace_back(entryModel);
    // A sorted list: letter case does not decide the order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Names that differ only in case compare equal here, and the stable sort leaves them in
        // slot order with the entry's own model last.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return platform::AsciiLower(x) < platform::AsciiLower(y);
        });
    });
    return names;
}

// Reports the first problem only, the model before the scales. Equal scales pass.
EntryFormProblem CheckEntryForm(const VegetationEntryForm& form)
{
    if (form.model.empty())
        return EntryFormProblem::NoModel;
    if (form.scaleMin > form.scaleMax)
        return EntryFormProblem::ScaleReversed;
    return EntryFormProblem::None;
}

const char* EntryFormProblemText(EntryFormProblem problem)
{
    switch (problem) {
    case EntryFormProblem::NoModel:
        return "Choose a model.";
    case EntryFormProblem::ScaleReversed:
        return "The smallest scale cannot be larger than the largest scale.";
    case EntryFormProblem::None:
        break;
    }
    return "";
}

void StoreEntryForm(const VegetationEntryForm& form, int layer, VegetationEntry& entry)
{
    const bool grass = layer == kGrassLayer;
    entry.model = CutName(EntryBaseName(form.model));
    // Trimming comes first, so a field of nothing but blanks is stored as an empty name.
    entry.farModel = CutName(EntryBaseName(TrimSpaces(form.farModel)));
    entry.weight = form.weight;
    entry.scaleMin = form.scaleMin;
    entry.scaleMax = form.scaleMax;
    entry.randomRotation = form.randomRotation;
    entry.collide = grass ? kCollideNone : std::clamp(form.collide, 0, 2);
    // Tests the kind just stored, not the form's, so grass loses its trunk sizes even if the form
    // still says trunk.
    const bool trunk = entry.collide == kCollideTrunk;
    entry.trunkDiameterFt = trunk ? form.trunkDiameterFt : 0.0f;
    entry.trunkHeightFt = trunk ? form.trunkHeightFt : 0.0f;
    entry.sinkFt = form.sinkFt;
    entry.detail = std::clamp(form.detail, 0, 2);
    entry.castShadow = form.castShadow;
    entry.facing = form.facing;
    entry.crossFade = form.crossFade;
    entry.maxSlopeDeg = grass ? 0.0f : form.maxSlopeDeg;
}
