/*
 * Turns vegetation state into dialog text and control states, and writes typed values and mask
 * files back into it. It keeps no state of its own between calls; everything lives in the objects
 * passed in. Typed numbers are clamped before they are stored, and the texts are then rebuilt from
 * the class so that both agree. A mask file has to pass its checks and a trial decode before the
 * layer is touched, and only then are its colours listed and the two masks compared.
 */
#include "vegetation/VegetationDlgRules.h"

#include "platform/Blob.h"
#include "platform/FileOps.h"
#include "platform/NumberText.h"
#include "pod/PodArchive.h"
#include "vegetation/VegetationMask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

const char* YesNo(bool on)
{
    return on ? "Yes" : "No";
}

// An integer field as the dialog reads it: trimmed, a decimal number at its
// start; no value when there is none.
std::optional<long long> ReadWhole(std::string_view text)
{
    text = platform::TrimBlanks(text);
    long long value = 0;
    const char* begin = text.data();
    // from_chars takes a minus sign but not a plus, so the plus is stepped over here.
    if (!text.empty() && text.front() == '+')
        ++begin;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    // A number too long for 64 bits becomes plus or minus 2 to the 40th. That lies outside an int
    // but keeps the sign, so the callers' clamp lands on the right end of the range.
    if (result.ec == std::errc::result_out_of_range)
        return (!text.empty() && text.front() == '-') ? -(1LL << 40) : (1LL << 40);
    if (result.ec != std::errc() || result.ptr == begin)
        return std::nullopt;
    return value;
}

} // namespace

std::string VegetationNumberText(double value)
{
    char buffer[64];
    // Six significant digits hide the noise of a float widened to double, so 0.1f reads 0.1, while
    // 1234567 becomes 1.23457e+06. to_chars ignores the locale, so the decimal mark stays a point.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

std::string GroupDigits(std::size_t value)
{
    std::string digits = std::to_string(value);
    // Working from the right keeps the positions still to come valid after each insert: 1234567
    // gets a space at 4, then at 1. The index is signed because a short number takes it below
    // zero.
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, ' ');
    return digits;
}

std::string VegetationMaskLine(const CVegetation& vegetation, int layer, std::string_view worldName)
{
    if (!vegetation.HasMask(layer))
        return "(none)";
    const std::string& tag = vegetation.GetMaskTag(layer);
    if (vegetation.maskFromPod[std::size_t(layer)])
        return "ART\\" + std::string(worldName) + (layer == kTreeLayer ? "_V" : "_G") + tag;
    // Rounds up, so a single byte shows as 1 KB and 2049 bytes as 3 KB.
    const std::size_t kb = (platform::BlobSize(vegetation.GetMask(layer)) + 1023) / 1024;
    const std::string bare = !tag.empty() && tag.front() == '.' ? tag.substr(1) : tag;
    return bare + ", " + std::to_string(kb) + " KB, not yet saved";
}

std::string VegetationColourText(const VegetationClass& c)
{
    const std::size_t count = c.entries.size();
    return (c.name.empty() ? std::string("(unnamed)") : c.name) + "  (" + std::to_string(c.rgb[0]) + "," +
           std::to_string(c.rgb[1]) + "," + std::to_string(c.rgb[2]) + ")  - " + std::to_string(count) +
           (count == 1 ? " model" : " models");
}

std::array<std::string, 8> VegetationEntryRow(const VegetationEntry& entry)
{
    static const char* const kCollide[] = {"None", "Trunk", "Model"};
    // The range test guards the table index; a value outside 0 to 2 reads as None. Detail needs no
    // table and folds low values into Sparse and high ones into Complex.
    const char* collide = entry.collide >= 0 && entry.collide <= 2 ? kCollide[entry.collide] : "None";
    const char* detail = entry.detail <= 0 ? "Sparse" : entry.detail == 1 ? "Normal" : "Complex";
    return {entry.model,
            std::to_string(entry.weight),
            VegetationNumberText(entry.scaleMin) + " - " + VegetationNumberText(entry.scaleMax),
            collide,
            detail,
            YesNo(entry.castShadow),
            YesNo(entry.facing),
            YesNo(entry.crossFade)};
}

bool VegetationHasEntries(const CVegetation& vegetation)
{
    for (const auto& layer : vegetation.classes)
        for (const VegetationClass& c : layer)
            if (!c.entries.empty())
                return true;
    return false;
}

std::string VegetationStatusText(const CVegetation& vegetation, bool rulesChanged)
{
    std::string text = std::to_string(vegetation.trees.size()) + " trees, " +
                       std::to_string(vegetation.clumps.size()) + " grass clumps, " +
                       std::to_string(vegetation.species.size()) + " species";
    // One note at most is added, so the order matters. Read-only comes first because the later
    // notes ask for a re-plant, which VegetationDialogEnabling turns off for such vegetation.
    if (vegetation.IsReadOnly())
        text += "\nThis vegetation came from another tool and is read-only. Clear All to author your own.";
    else if (vegetation.masksChanged)
        text += "\nThe masks have changed since planting - Re-plant to update.";
    else if (VegetationHasEntries(vegetation) && vegetation.trees.empty() && vegetation.clumps.empty())
        text += "\nNot planted yet - press Re-plant.";
    else if (rulesChanged)
        text += "\nThe rules have changed since planting - Re-plant to apply them.";
    return text;
}

VegetationDlgEnabling VegetationDialogEnabling(const CVegetation& vegetation, int layer, int colour,
                                               bool rowSelected)
{
    const bool editable = !vegetation.IsReadOnly();
    const auto& classes = vegetation.classes[std::size_t(layer == kGrassLayer ? 1 : 0)];
    // A colour of -1 or one past the list counts as no selection and turns off the class fields,
    // Add and the row buttons together.
    const bool hasColour = colour >= 0 && colour < int(classes.size());
    VegetationDlgEnabling on;
    on.seedAndRules = editable;
    on.load = editable;
    on.clear = editable && vegetation.HasMask(layer);
    on.showSpacing = layer != kGrassLayer;
    on.classFields = editable && hasColour;
    // classFields has to be tested first, since it proves that colour is a valid index into
    // classes.
    on.add =
        on.classFields && classes[std::size_t(colour)].entries.size() < std::size_t(kMaxVegetationEntries);
    on.editRemove = on.classFields && rowSelected;
    on.plantAndCards = editable;
    return on;
}

uint32_t NewVegetationSeed(uint32_t t)
{
    // Each step can be undone, so only a zero input ends as zero, and that case is turned into 1.
    // A tick of 1 gives 270369.
    t ^= t << 13;
    t ^= t >> 17;
    t ^= t << 5;
    return t == 0 ? 1 : t;
}

VegetationColourFields ColourFieldsOf(const VegetationClass& c)
{
    return {c.name, VegetationNumberText(c.spacingFt), std::to_string(c.density), std::to_string(c.perTile)};
}

VegetationColourStore StoreColourFields(VegetationClass& c, int layer, VegetationColourFields& fields)
{
    VegetationColourStore result;
    // The name is cut to its limit in bytes before the comparison, so typing past the limit does
    // not count as a change when the kept part is the same.
    const std::string name =
        fields.name.substr(0, std::min<std::size_t>(fields.name.size(), kMaxVegetationClassNameLength));
    if (name != c.name) {
        c.name = name;
        result.nameChanged = true;
    }
    // Only the fields that belong to the layer are read. Text in the others is ignored and
    // replaced at the end by what the class holds.
    if (layer == kGrassLayer) {
        if (const auto value = ReadWhole(fields.perTile)) {
            const int perTile = int(std::clamp<long long>(*value, 0, kMaxClumpsPerTile));
            result.rulesChanged |= perTile != c.perTile;
            c.perTile = perTile;
        }
    } else {
        if (!platform::TrimBlanks(fields.spacing).empty()) {
            const double read = platform::AtoF(fields.spacing);
            // NaN has to be caught before the clamp: it compares false with both bounds, would
            // pass through unchanged, and would then differ from every stored spacing.
            const float spacing = std::isnan(read)
                                      ? kSpacingMinFt
                                      : float(std::clamp(read, double(kSpacingMinFt), double(kSpacingMaxFt)));
            // The comparison uses the clamped value and comes before the assignment, so retyping
            // an out-of-range number that clamps to the current one does not mark the rules as
            // changed.
            result.rulesChanged |= spacing != c.spacingFt;
            c.spacingFt = spacing;
        }
        if (const auto value = ReadWhole(fields.density)) {
            const int density = int(std::clamp<long long>(*value, 0, 100));
            result.rulesChanged |= density != c.density;
            c.density = density;
        }
    }
    // Shows the user what was kept: a density typed as 150 comes back as 100.
    fields = ColourFieldsOf(c);
    return result;
}

// Each early return leaves loaded false and error filled, with the caller's vegetation untouched.
MaskLoadResult LoadVegetationMaskFile(CVegetation& vegetation, int layer, const std::string& path)
{
    MaskLoadResult result;
    const std::string fileName = std::filesystem::path(path).filename().string();
    // The last dot counts and stays in the extension, so a.b.png gives .png. A name without a dot
    // gives an empty extension and is refused.
    const std::size_t dot = fileName.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    if (!platform::EqualsNoCase(extension, ".PNG") && !platform::EqualsNoCase(extension, ".TGA")) {
        result.error = "A vegetation mask must be a PNG or TGA image.";
        return result;
    }
    {
        std::error_code ec;
        std::ifstream probe(std::filesystem::path(path), std::ios::binary);
        // On some platforms opening a directory as a stream succeeds, so it is tested for
        // separately. The error_code form keeps that test from throwing.
        if (!probe.is_open() || std::filesystem::is_directory(std::filesystem::path(path), ec)) {
            result.error = "The file could not be opened.";
            return result;
        }
    }
    // The pod keeps masks up to this size, so a larger one would not come back from it.
    std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(path, kMaxHDPictureBytes);
    if (!bytes || bytes->empty()) {
        result.error = "The file could not be read (or is empty, or there was not enough memory).";
        return result;
    }
    platform::Blob blob = platform::MakeBlob(std::move(*bytes));
    {
        // A trial decode on a scratch vegetation, so a bad file leaves the mask as it was.
        CVegetation scratch;
        // The trial uses the same blob, layer and extension as the real call further down, so what
        // was decoded is what gets stored.
        scratch.SetMask(layer, blob, extension);
        MaskImage image;
        std::string error;
        if (!DecodeVegetationMask(&scratch, layer, image, error)) {
            result.error =
                "The mask could not be used and was not loaded. The mask you had is unchanged.\n\n" + error;
            return result;
        }
    }
    // From here on the load counts as done. A failure to list the colours is reported in listError
    // and does not bring the old mask back.
    vegetation.SetMask(layer, blob, extension);
    result.loaded = true;
    std::string error;
    const float unmatched = ListMaskColours(&vegetation, layer, error);
    // A negative result means the listing failed; unmatchedFraction then stays 0, so listError has
    // to be looked at first.
    if (unmatched < 0)
        result.listError = "The mask was loaded but its colours could not be listed.\n\n" + error;
    else
        result.unmatchedFraction = unmatched;
    // This has to follow SetMask, because it compares the new mask with the other layer's.
    result.identicalMasks = MasksAreIdentical(vegetation);
    return result;
}

// Takes a fraction, not a percentage: 0.034 is shown as 3.4%.
std::string MaskHardEdgeText(double unmatchedFraction)
{
    return "Paint vegetation masks with a hard-edged brush (no anti-aliasing).\n\n" +
           platform::FormatFixed(unmatchedFraction * 100.0, 1) +
           "% of the painted pixels match none of the colours found.";
}

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the header is what lets others link to it.
const char* const kMaskIdenticalText =
    "Note: the grass mask (_G) is an exact copy of the tree mask (_V) - every tree area will also be "
    "carpeted in grass. Paint a separate _G unless that is what you want.";
