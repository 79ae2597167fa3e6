/*
 * Turns text typed into a fall's fields into the integers a WaterfallEntry stores, and turns
 * stored values and track state into text for display. For crest height, flow speed, percent and
 * rough from, the Live function refuses input outside the range with nullopt while its Commit
 * partner clamps it. Both go through Number and RoundScaled, so one text rounds alike on either
 * path. The later functions build the status lines. WaterfallProblemLines joins fresh checks of
 * the track's list with flags, error bits and the sampler taken from the solution cache, so
 * CWaterfallSolutionCache::Update has to run before it.
 */
#include "water/WaterfallEdit.h"

#include "platform/NumberText.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "track/Units.h"
#include "water/WaterfallCrest.h"
#include "water/WaterfallDrawList.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// Six significant digits with trailing zeros dropped: 12.50 gives "12.5" and 1234567 gives
// "1.23457e+06". to_chars ignores the locale and writes no terminating zero, so the string is
// built from the pointer range.
std::string FormatShortNumber(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// Stored heights count half feet, hence the factor 0.5: a height of 25 is shown as 12.50 on a
// version-6 track and as 12.5 otherwise.
std::string FormatWaterfallHeight(bool version6, int32_t height)
{
    return version6 ? platform::FormatFixed(height * 0.5, 2) : FormatShortNumber(height * 0.5);
}

namespace {

// Infinity and NaN are refused here because a NaN would pass through the clamp in RoundScaled and
// reach a cast to integer, which is undefined for it.
std::optional<double> Number(std::string_view text)
{
    const std::optional<double> value = platform::ParseNumber(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// floor(value x scale + 0.5), kept within what an int holds.
int64_t RoundScaled(double value, double scale)
{
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2. The clamp has to come
    // before the cast, since casting a double beyond the int64_t range is undefined. The result
    // can still exceed 32 bits, so callers check or clamp it before they narrow it.
    const double v = std::floor(value * scale + 0.5);
    return int64_t(std::clamp(v, -1e12, 1e12));
}

} // namespace

std::optional<int32_t> LiveCrestHeight(std::string_view text, int32_t limit)
{
    const std::optional<double> feet = Number(text);
    if (!feet)
        return std::nullopt;
    // The range is tested after rounding to half feet: "0.25" gives 1 unit and is taken, "0.2"
    // gives 0 and is refused.
    const int64_t units = RoundScaled(*feet, 2.0);
    if (units < 1 || units > limit)
        return std::nullopt;
    return int32_t(units);
}

std::optional<int32_t> CommitCrestHeight(std::string_view text, int32_t limit)
{
    const std::optional<double> feet = Number(text);
    if (!feet)
        return std::nullopt;
    // The upper bound is raised to at least 1 because std::clamp needs its low bound not to exceed
    // its high one; with a limit of 0 the result is 1.
    return int32_t(std::clamp<int64_t>(RoundScaled(*feet, 2.0), 1, std::max<int32_t>(limit, 1)));
}

std::optional<int32_t> LiveFlowSpeed(std::string_view text)
{
    const std::optional<double> speed = Number(text);
    // Here the typed speed itself is tested, before rounding: "0.99" is refused although it would
    // round to 16, the stored form of 1 ft/s.
    if (!speed || *speed < 1.0 || *speed > 100.0)
        return std::nullopt;
    return int32_t(RoundScaled(*speed, 16.0));
}

std::optional<int32_t> CommitFlowSpeed(std::string_view text)
{
    const std::optional<double> speed = Number(text);
    if (!speed)
        return std::nullopt;
    // Clamping comes first, so the stored result lies within 16..1600: "250" becomes 100 ft/s and
    // is stored as 1600.
    return int32_t(RoundScaled(std::clamp(*speed, 1.0, 100.0), 16.0));
}

int32_t StepFlowSpeed(int32_t flowSpeed, int delta)
{
    // The speed is rounded to whole feet before the step, so a spin click lands on a whole number:
    // 104 is 6.5 ft/s, rounds to 7, and a delta of 1 gives 8 ft/s, stored as 128.
    const int64_t feet = RoundScaled(flowSpeed / 16.0, 1.0) + delta;
    return int32_t(std::clamp<int64_t>(feet, 1, 100) * 16);
}

std::optional<int> LivePercent(std::string_view text, int lo, int hi)
{
    const std::optional<double> value = Number(text);
    // The bounds are whole numbers, so a value that passes cannot round out of them: with hi at
    // 100, "99.6" gives 100 while "100.4" is refused.
    if (!value || *value < lo || *value > hi)
        return std::nullopt;
    return int(RoundScaled(*value, 1.0));
}

std::optional<int> CommitPercent(std::string_view text, int lo, int hi)
{
    const std::optional<double> value = Number(text);
    if (!value)
        return std::nullopt;
    // Rounds first and clamps after, so "100.4" with hi at 100 commits as 100. The caller must
    // pass lo no greater than hi.
    return int(std::clamp<int64_t>(RoundScaled(*value, 1.0), lo, hi));
}

namespace {

// The default has a single stored form: a shown 25 is folded into 0, the same byte an empty field
// gives. Callers must keep shown within 0..250 so that it fits the byte.
uint8_t StoredRoughFrom(int64_t shown)
{
    return shown == 25 ? 0 : uint8_t(shown);
}

} // namespace

std::optional<uint8_t> LiveRoughFrom(std::string_view text)
{
    // Blank text is a valid entry in this field, so it has to be caught before Number, which would
    // report it as no number.
    if (platform::TrimBlanks(text).empty())
        return uint8_t(0);
    const std::optional<double> value = Number(text);
    if (!value || *value < 0.0 || *value > 250.0)
        return std::nullopt;
    return StoredRoughFrom(std::min<int64_t>(RoundScaled(*value, 1.0), 250));
}

std::optional<uint8_t> CommitRoughFrom(std::string_view text)
{
    if (platform::TrimBlanks(text).empty())
        return uint8_t(0);
    const std::optional<double> value = Number(text);
    if (!value)
        return std::nullopt;
    // A negative entry becomes 1, not 0, because a stored 0 means the default of 25: without this,
    // "-5" would clamp to 0 and jump to 25. A typed "0.3" still rounds to 0 and so selects the
    // default.
    int64_t shown = RoundScaled(*value, 1.0);
    if (*value < 0.0)
        shown = 1;
    return StoredRoughFrom(std::clamp<int64_t>(shown, 0, 250));
}

int ShownRoughFrom(uint8_t stored)
{
    return stored == 0 ? 25 : stored;
}

uint8_t StepRoughFrom(uint8_t stored, int delta)
{
    // A fall whose value is kRoughOff steps from 25, as one at the default does. The lower bound
    // of 1 keeps the spin off 0, which would show as 25 again; stepping up from 24 reaches 25 and
    // stores 0.
    const int shown = stored == WaterfallEntry::kRoughOff ? 25 : ShownRoughFrom(stored);
    return StoredRoughFrom(std::clamp(shown + delta, 1, 250));
}

std::optional<std::string> WaterfallSoundRefusal(std::string_view name, int podSoundLimit)
{
    // The field's own length is tested before the pod's limit, so the second message can appear
    // only for names of 15 characters or fewer.
    if (name.size() >= 16)
        return std::string(
            "The waterfall's sound name holds 15 characters (the .WFL file's field), and this one is "
            "longer.\nRename the WAV file to 15 characters or fewer and pick it again.");
    if (int(name.size()) > podSoundLimit)
        return "This sound name is too long for the pod (at most " + std::to_string(podSoundLimit) +
               " characters).\nRename the WAV file and pick it again.";
    return std::nullopt;
}

WaterfallTextureChoice WaterfallTextureFromTrack(const CTrackPOD& track, int index)
{
    WaterfallTextureChoice choice;
    // An index out of range and an empty slot both end in a null texture and share one refusal.
    const TextureEntry* texture = index >= 0 && index < CTrackPOD::kTerrainTextureSlots
                                      ? track.terrainTextures.Get(long(index))
                                      : nullptr;
    if (!texture) {
        choice.refusal = "That texture is not in this track.";
        return choice;
    }
    std::string_view name = texture->GetName();
    // The folder is cut before the extension is looked for, so a dot in a folder name is not taken
    // for one: "art.v2\falls" gives FALLS. Only the last extension goes, so "a.b.raw" gives A.B.
    if (const std::size_t slash = name.find_last_of("\\/"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    const std::string stem = platform::AsciiUpper(name);
    if (stem.empty()) {
        choice.refusal = "That texture has no name.";
        return choice;
    }
    if (stem.size() >= 16) {
        choice.refusal = "The waterfall's texture name holds 15 characters (the .WFL file's field), and \"" +
                         stem + "\" is longer.\nRename the texture (in the Textures window) or pick another.";
        return choice;
    }
    choice.stem = stem;
    return choice;
}

std::string WaterfallCrestText(const WaterfallEntry& entry, int worldCells)
{
    const CrestGeometry geometry = ComputeCrestGeometry(entry, worldCells);
    // Rounds to a tenth of a foot, so 123.46 gives 1234.6, then 1235, and is shown as 123.5.
    const double width = std::floor(geometry.total * 10.0 + 0.5) / 10.0;
    return "Crest: " + std::to_string(int(entry.pointCount)) + " points, " + FormatShortNumber(width) +
           " ft wide";
}

std::string WaterfallVerticesText(bool solvedWithErrors, int64_t vertices, int64_t trackVertices)
{
    using platform::FormatGroupedNumber;
    const std::string track = "(track " + FormatGroupedNumber(trackVertices) + " of " +
                              FormatGroupedNumber(kTrackWaterfallVertexLimit) + ")";
    if (solvedWithErrors)
        return "Vertices: " + FormatGroupedNumber(vertices) + " (not counted: the fall has errors) " + track;
    return "Vertices: " + FormatGroupedNumber(vertices) + " of " +
           FormatGroupedNumber(kWaterfallVertexLimit) + " " + track;
}

std::string WaterfallLoopingText(int objectSounds, int waterfallSounds)
{
    return "Looping sounds: " + std::to_string(objectSounds + waterfallSounds) + " of " +
           std::to_string(kMaxLoopingSounds) + " (" + std::to_string(objectSounds) + " object" +
           (objectSounds == 1 ? "" : "s") + " + " + std::to_string(waterfallSounds) + " waterfall" +
           (waterfallSounds == 1 ? "" : "s") + ")";
}

int CountWaterfallLoopingSounds(const CWaterfallList& list, std::span<const uint32_t> errorBits)
{
    int count = 0;
    const int n = std::min(list.GetCount(), CWaterfallList::kMaxWaterfalls);
    for (int i = 0; i < n; ++i) {
        const WaterfallEntry* e = list.GetEntry(i);
        // The error bits may be shorter than the list; a fall beyond their end counts as having no
        // errors.
        const bool errors = std::size_t(i) < errorBits.size() && errorBits[std::size_t(i)] != 0;
        if (e && (e->flags & kWaterfallSound) && !WaterfallNameText(e->sound).empty() && !errors)
            ++count;
    }
    return count;
}

std::vector<std::string> WaterfallProblemLines(CTrackPOD& track, int index,
                                               const CWaterfallSolutionCache& cache, int loopingSounds)
{
    std::vector<std::string> lines;
    const CWaterfallList& list = track.waterfalls;
    const WaterfallEntry* entry = list.GetEntry(index);
    // Without an entry at this index the checks of the single fall are skipped, but the track-wide
    // warnings below are still made.
    if (entry) {
        LakeGroundSnapshot snapshot(track);
        // ground points into the snapshot, so the snapshot must live until CheckWarnings has
        // returned. A snapshot that was not filled passes null instead.
        const LakeGround* ground = snapshot.filled ? &snapshot.ground : nullptr;
        const WaterfallNameCheck check = MakeWaterfallNameCheck(track);
        const int32_t limit = GetCrestHeightLimit(track);
        const bool edgeMode = track.lakes.GetNotchMode() == LakeNotchMode::NotchEdges;
        const uint32_t errors = list.Validate(index, track.lakes, check, ground, limit);
        // Visits one bit at a time up to kWaterfallErrorRoughFrom; an error bit added above that
        // one is not listed until this bound is raised.
        for (uint32_t bit = 1; bit <= kWaterfallErrorRoughFrom; bit <<= 1)
            if (errors & bit)
                lines.push_back("Error: " + WaterfallErrorText(bit, edgeMode, limit));
        // Bit p marks crest point p, counted from 0, while the text counts from 1: bit 2 reads
        // "Point 3".
        const uint32_t off = list.GetCrestPointsOffLake(index, track.lakes);
        for (int p = 0; p < WaterfallEntry::kMaxPoints; ++p)
            if (off & (1u << p))
                lines.push_back("Error: Point " + std::to_string(p + 1) + " is not on Lake " +
                                std::to_string(int(entry->lake)) + "'s water");
        WaterfallWarningDetails details;
        uint32_t warnings =
            list.CheckWarnings(index, track.lakes, ground, cache.Sampler(), &details, check, limit);
        // The flags found while solving are added only for a fall without errors that the cache
        // covers. GetEntry has already ruled out a negative index.
        if (errors == 0 && index < cache.Count())
            warnings |= cache.Solutions()[std::size_t(index)].flags;
        for (uint32_t bit = 1; bit <= kWaterfallWarnFlatNotch; bit <<= 1)
            if (warnings & bit)
                lines.push_back("Warning: " + FormatWaterfallWarning(bit, details));
    }
    if (loopingSounds > kMaxLoopingSounds)
        lines.push_back("Warning: " + std::to_string(loopingSounds) + " looping sounds of " +
                        std::to_string(kMaxLoopingSounds) +
                        ": some falls will be silent (the engine keeps the ones nearest the start)");
    // Counting the mist volumes needs the sampler the solutions were traced with, so without one
    // the fog slot warning is left out.
    if (const WaterfallSampler* sampler = cache.Sampler()) {
        int fogs = 0;
        for (long slot = 0; slot < long(track.objects.Capacity()); ++slot)
            if (const TrackObject* object = track.objects.Get(slot); object && object->type == kObjectFog)
                ++fogs;
        const std::array<int, CWaterfallList::kMaxWaterfalls> counts =
            list.CountMistVolumes(track.lakes, cache.Count(), cache.ErrorBits(), cache.Solutions(), *sampler);
        int mistTotal = 0;
        std::vector<DroppedMist> dropped;
        constexpr std::size_t kNamed = 6;
        // The return value counts the dropped volumes while the vector holds the ones to name:
        // with 9 dropped and 6 named, the text ends in "and 3 more".
        const int droppedCount = ListDroppedMistVolumes(fogs, counts, &mistTotal, &dropped, kNamed);
        if (droppedCount > 0) {
            std::string names;
            for (const DroppedMist& d : dropped) {
                if (!names.empty())
                    names += ", ";
                names +=
                    "Waterfall " + std::to_string(d.waterfall + 1) + " stream " + std::to_string(d.mist + 1);
            }
            if (droppedCount > int(dropped.size()))
                names += " and " + std::to_string(droppedCount - int(dropped.size())) + " more";
            lines.push_back("Warning: " + std::to_string(fogs) + " fog volume" + (fogs == 1 ? "" : "s") +
                            " + " + std::to_string(mistTotal) + " waterfall mist volume" +
                            (mistTotal == 1 ? "" : "s") + " = " + std::to_string(fogs + mistTotal) +
                            ", but the engine has " + std::to_string(kGameFogSlots) +
                            " fog slots: the game drops the mist of " + names +
                            " (mist registers after the fog volumes)");
        }
    }
    if (lines.empty())
        lines.push_back("None");
    return lines;
}
