// The problems that keep a waterfall out of a pod: the game reads waterfalls
// only from a valid file, so Write POD and the file builder refuse a fall
// with any of these bits.

#include "platform/NumberText.h"
#include "track/TrackPOD.h"
#include "water/WaterfallCrest.h"
#include "water/WaterfallSampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <tuple>

namespace {

// True when the field has no terminator or the check turns the name down. An empty name passes,
// and without a check function so does every terminated one. The kind is 0 for a sound and 1 for a
// texture, as in CheckWaterfallName.
bool NameFails(const WaterfallName& field, int kind, const WaterfallNameCheck& check)
{
    if (!WaterfallNameTerminated(field))
        return true;
    const std::string_view text = WaterfallNameText(field);
    return !text.empty() && check && !check(kind, text);
}

} // namespace

// Zero also comes back for a missing entry, a spring and a fall whose lake does not exist, so it
// does not by itself prove that the crest fits its lake. Validate reports a missing lake under a
// bit of its own.
uint32_t CWaterfallList::GetCrestPointsOffLake(int index, const CLakeSet& lakes) const
{
    const WaterfallEntry* entry = GetEntry(index);
    if (entry == nullptr || entry->lake == 0 || !WaterfallLakeExists(lakes, entry->lake))
        return 0;
    return CrestPointsOffLake(*entry, worldCells_, UsableLakeMap(lakes, worldCells_), entry->lake);
}

// Collects the problems in one mask instead of stopping at the first. The tests up to the names
// run for springs and lake falls alike; the notch and lip tests after them need a source lake and
// two points. An index below the maximum that has no entry gives 0, so 0 does not prove that the
// fall exists. CheckWarnings relies on this result and stays silent unless it is 0.
uint32_t CWaterfallList::Validate(int index, const CLakeSet& lakes, const WaterfallNameCheck& check,
                                  const LakeGround* ground, int32_t crestHeightLimit) const
{
    // Tested before the entry is fetched, so an index past the maximum is reported as one too many
    // whether or not an entry is there.
    if (index >= kMaxWaterfalls)
        return kWaterfallErrorCount;
    const WaterfallEntry* entry = GetEntry(index);
    if (entry == nullptr)
        return 0;
    uint32_t bits = 0;
    // The stored count can be larger than the array, and the loop over the points must not run
    // past the last slot.
    const int points = std::min<int>(entry->pointCount, WaterfallEntry::kMaxPoints);
    if (entry->pointCount < 2 || entry->pointCount > WaterfallEntry::kMaxPoints)
        bits |= kWaterfallErrorPoints;

    // A tile is 32 ft, or 512 units of 1/16 ft, so a world of 256 tiles allows coordinates 0 to
    // 131071.
    const int32_t limit = worldCells_ * 512 - 1;
    for (int i = 0; i < points; ++i) {
        const auto& p = entry->points[std::size_t(i)];
        if (p.x < 0 || p.x > limit || p.z < 0 || p.z > limit)
            bits |= kWaterfallErrorMap;
    }

    const CrestGeometry g = ComputeCrestGeometry(*entry, worldCells_);
    // A segment under 2 ft shares its bit with a wrong point count, because one sentence covers
    // both.
    for (int i = 0; i < g.SegmentCount(); ++i)
        if (g.lengths[std::size_t(i)] < 2.0)
            bits |= kWaterfallErrorPoints;
    // Each inner point compares the segment before it with the one after it. A negative dot
    // product means a turn of more than 90 degrees: (10, 0) followed by (0, 10) gives 0 and
    // passes, while (10, 0) followed by (-1, 10) gives -10 and fails. The products are taken in 64
    // bits because two differences of 50000 already multiply to 2.5 billion, more than 32 signed
    // bits hold.
    for (int i = 1; i + 1 < g.count; ++i) {
        const auto& before = g.differences[std::size_t(i) - 1];
        const auto& after = g.differences[std::size_t(i)];
        if (int64_t(before.x) * after.x + int64_t(before.z) * after.z < 0)
            bits |= kWaterfallErrorTurn;
    }
    if (g.total > 1024.0)
        bits |= kWaterfallErrorLength;

    // A lake number that leads nowhere has no height to test, so the height range is checked only
    // for springs and for lakes that exist. This keeps one mistake from showing up as two.
    const bool lakeExists = entry->lake != 0 && WaterfallLakeExists(lakes, entry->lake);
    if (entry->lake != 0 && !lakeExists) {
        bits |= kWaterfallErrorLake;
    } else {
        const int32_t height = GetCrestHeight(index, lakes);
        if (height < 1 || height > crestHeightLimit)
            bits |= kWaterfallErrorHeight;
    }
    // The speed is stored in 1/16 ft/s, so 16 to 1600 is the 1 to 100 ft/s that the error sentence
    // names.
    if (entry->flowSpeed < 16 || entry->flowSpeed > 1600)
        bits |= kWaterfallErrorFlow;

    const std::span<const uint8_t> map = UsableLakeMap(lakes, worldCells_);
    // Without a usable tile map nothing can show that the points lie on the lake, so that counts
    // as a failure too.
    if (lakeExists && points >= 2) {
        if (map.empty() || CrestPointsOffLake(*entry, worldCells_, map, entry->lake) != 0)
            bits |= kWaterfallErrorLakeEdge;
    }
    // Only the gap from 251 to 254 is refused; 0 to 250 and 255 pass.
    if (entry->roughFrom >= 251 && entry->roughFrom <= 254)
        bits |= kWaterfallErrorRoughFrom;
    if (NameFails(entry->sound, 0, check) || NameFails(entry->texture, 1, check))
        bits |= kWaterfallErrorNames;

    // The remaining tests compare the crest with the edge of its lake, so a spring or a crest
    // without a segment leaves with the bits found so far.
    if (entry->lake == 0 || points < 2)
        return bits;

    // Notch test: every sample must cross a tile side into a tile outside
    // every lake, and no other fall may cut the same notch.
    std::vector<NotchItem> items;
    items.reserve(kMaxCrestSamples);
    if (WalkNotches(*entry, items, worldCells_) > 0) {
        for (const auto& item : items) {
            // The tile in front may not belong to any lake, not just to the source lake. With no
            // map that half is skipped, and by then the lake bit or the lake edge bit is already
            // set. One bad sample settles the matter, hence the break.
            if ((item.sideBits & kNotchSideMask) == 0 ||
                (!map.empty() && map[std::size_t(item.frontTile)] != 0)) {
                bits |= kWaterfallErrorNotchPlace;
                break;
            }
        }
        const bool edgeMode = lakes.GetNotchMode() == LakeNotchMode::NotchEdges;
        const std::size_t tiles = std::size_t(worldCells_) * std::size_t(worldCells_);
        // One bit for each place a notch can take: one per tile, or two per tile when notches are
        // cut along edges. The + 63 rounds up to whole words, so 256 x 256 tiles need 1024 words,
        // or 2048 in edge mode.
        std::vector<uint64_t> marks(((edgeMode ? 2 * tiles : tiles) + 63) / 64, 0);
        // Marking and comparing must go through this same key, or edge numbers would be held
        // against tile numbers. A negative key stands for no place and is skipped by both loops.
        auto key = [&](const NotchItem& item) -> int64_t {
            return edgeMode ? NotchEdgeId(item) : item.frontTile;
        };
        // This fall's own places are marked first, so each sample of another fall then costs a
        // single bit test. Key 300 is bit 44 of word 4.
        for (const auto& item : items) {
            const int64_t k = key(item);
            if (k >= 0)
                marks[std::size_t(k) / 64] |= uint64_t(1) << (k % 64);
        }
        std::vector<NotchItem> other;
        other.reserve(kMaxCrestSamples);
        // Falls past the maximum are not compared, as Validate already refuses them for their
        // index.
        const int count = std::min(count_, kMaxWaterfalls);
        bool shared = false;
        for (int w = 0; w < count && !shared; ++w) {
            if (w == index)
                continue;
            WalkNotches(entries_[std::size_t(w)], other, worldCells_);
            for (const auto& item : other) {
                const int64_t k = key(item);
                if (k >= 0 && (marks[std::size_t(k) / 64] & (uint64_t(1) << (k % 64))) != 0) {
                    shared = true;
                    break;
                }
            }
        }
        if (shared)
            bits |= kWaterfallErrorSharedNotch;

        // Lip test: no lip point may lie below the lake.
        if (ground != nullptr && lakeExists) {
            int32_t lowest = 0;
            int32_t highest = 0;
            // The crest height is in water units of half a foot and the measured lip is in ground
            // units, so the height is converted before they are compared. A lip exactly at the
            // lake's height passes; one above it is left to CheckWarnings. A crest of 0 or less is
            // skipped here because the height test has already reported it.
            const int32_t crest = GetCrestHeight(index, lakes);
            if (crest > 0 && MeasureNotchLip(items, *ground, worldShift_, !edgeMode, lowest, highest) &&
                lowest < WaterToGroundUnits(*ground, crest))
                bits |= kWaterfallErrorLowLip;
        }
    }
    return bits;
}

// ---------------------------------------------------------------------------
// Sentences

std::string WaterfallErrorText(uint32_t bit, bool edgeMode, int32_t crestHeightLimit)
{
    // Expects a single bit: a mask with several bits set matches no case and gives an empty
    // string, so the result of Validate has to be taken apart first. The numbers in the sentences
    // repeat the limits tested there and have to change along with them.
    switch (bit) {
    case kWaterfallErrorPoints:
        return "A waterfall needs 2 to 8 crest points, at least 2 ft apart";
    case kWaterfallErrorTurn:
        return "The crest turns by more than 90 degrees at a point";
    case kWaterfallErrorLength:
        return "The crest is longer than 1024 ft";
    case kWaterfallErrorMap:
        return "A crest point is outside the map";
    case kWaterfallErrorLake:
        return "The source lake does not exist";
    case kWaterfallErrorHeight:
        // This limit is passed in because it depends on the track, see GetCrestHeightLimit.
        return "The crest height is outside 1.." + std::to_string(crestHeightLimit);
    case kWaterfallErrorFlow:
        return "The flow speed is outside 1..100 ft/s";
    case kWaterfallErrorLakeEdge:
        return "A crest point is not on the lake's edge, or the flow side is wrong - the point 1 ft against "
               "the flow must be on the lake";
    case kWaterfallErrorNames:
        return "The sound or texture name is too long or is not in the pod";
    case kWaterfallErrorCount:
        return "Too many waterfalls (at most 64)";
    case kWaterfallErrorNotchPlace:
        return edgeMode
                   ? "The notch edge is not between the lake tile behind the crest and a tile outside "
                     "every lake - put the crest on the lake's edge, within 1 ft of it"
                   : "The notch is in a lake, or is not next to the lake tile behind the crest - put the "
                     "crest on the lake's edge, within 1 ft of it";
    case kWaterfallErrorSharedNotch:
        return edgeMode ? "Another waterfall cuts the same notch edge"
                        : "Another waterfall cuts the same notch tile";
    case kWaterfallErrorLowLip:
        return edgeMode
                   ? "A lip point is below the lake's height: the water's edge would show as a floating "
                     "face - raise it to the lake's height"
                   : "A lip corner is below the lake's height: the water's edge would show as a floating "
                     "face - raise it to the lake's height";
    case kWaterfallErrorRoughFrom:
        return "Rough from is 251..254: use 0 (default), 1..250 ft/s, or switch Rough water off";
    default:
        return {};
    }
}

// The fixed sentences, used when there is no measured figure to quote. Like the error texts, they
// take one bit at a time and give an empty view for anything else. CheckWarnings itself sets only
// the high lip, flat notch and coverage bits.
std::string_view WaterfallWarningText(uint32_t bit, bool edgeMode)
{
    switch (bit) {
    case kWaterfallWarnDryLanding:
        return "The water lands on dry ground: no foam strip or landing rings (mist and droplets still "
               "appear)";
    case kWaterfallWarnCoarser:
        return "Too many vertices: the engine will draw this fall coarser";
    case kWaterfallWarnCutShort:
        return "Too many vertices: the engine will cut this fall short";
    case kWaterfallWarnOverBudget:
        return "The track's waterfall budget is used up: the engine will not draw this fall";
    case kWaterfallWarnLoopingSounds:
        return "The track already has 30 looping sounds: this fall will be silent";
    case kWaterfallWarnHighLip:
        return edgeMode ? "A lip point is above the lake's height: the water climbs over the lip"
                        : "A lip corner is above the lake's height: the water climbs over the lip";
    case kWaterfallWarnCoverage:
        return "The crest does not cover the whole lip edge: a thin z-fight band can show - stretch the "
               "crest "
               "along the lip edge";
    case kWaterfallWarnFlatNotch:
        return edgeMode
                   ? "The slope of the ground beyond the notch edge along the flow is under 5 degrees: the "
                     "water may come to rest on it - lower the far side by at least two steps"
                   : "The notch tile slopes under 5 degrees along the flow: the water may come to rest on "
                     "it - lower the far side by at least two steps";
    default:
        return {};
    }
}

namespace {

// The first snprintf only measures and the second writes. It also writes a terminating zero, so
// the string is made one character longer and cut back afterwards. The arguments travel as C
// varargs: they must match the format and be plain numbers or C strings, not std::string. A failed
// or empty result gives an empty string.
template <class... Args> std::string Printf(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(std::size_t(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(std::size_t(length));
    return text;
}

} // namespace

// Puts the climb or slope that CheckWarnings measured into the sentence. A value of 0 counts as
// not measured and leads to the fixed sentence, as do the other warning bits.
std::string FormatWaterfallWarning(uint32_t bit, const WaterfallWarningDetails& details)
{
    if (bit == kWaterfallWarnHighLip && details.climb > 0.0) {
        // A water unit is half a foot, so a climb of 3 reads as 3 water units (1.5 ft).
        std::string text =
            Printf("A lip %s is above the lake's height: the water climbs %g water units (%g ft) "
                   "over the lip",
                   details.edgeMode ? "point" : "corner", details.climb, details.climb * 0.5);
        if (details.notMultipleOf4)
            text += details.edgeMode
                        ? "; the height is not a multiple of 4, so no lip point can sit exactly at "
                          "it - set it to a multiple of 4"
                        : "; the height is not a multiple of 4, so no corner can sit exactly at it "
                          "- set it to a multiple of 4";
        return text;
    }
    // Compared with 0 rather than tested for being positive, since ground that rises along the
    // flow gives a negative slope that is worth showing as well.
    if (bit == kWaterfallWarnFlatNotch && details.slope != 0.0) {
        return details.edgeMode
                   ? Printf(
                         "The slope of the ground beyond the notch edge along the flow is only %.1f degrees "
                         "(under 5): the water may come to rest on it - lower the far side by at least two "
                         "steps",
                         details.slope)
                   : Printf("The notch tile slopes only %.1f degrees along the flow (under 5): the water may "
                            "come to rest on it - lower the far side by at least two steps",
                            details.slope);
    }
    return std::string(WaterfallWarningText(bit, details.edgeMode));
}

// ---------------------------------------------------------------------------
// Warnings

uint32_t CWaterfallList::CheckWarnings(int index, const CLakeSet& lakes, const LakeGround* ground,
                                       const WaterfallSampler* sampler, WaterfallWarningDetails* details,
                                       const WaterfallNameCheck& check, int32_t crestHeightLimit) const
{
    // The caller's details are reset at once, so an early return cannot leave figures from an
    // earlier fall in them. The checks fill this local copy, which is handed over at the later
    // exits.
    WaterfallWarningDetails measured;
    if (details != nullptr)
        *details = measured;
    const WaterfallEntry* entry = GetEntry(index);
    // A spring has no lake edge to measure against, so it gets no warnings here.
    if (entry == nullptr || entry->lake == 0)
        return 0;
    // Warnings only make sense for a fall that will be in the pod.
    if (Validate(index, lakes, check, ground, crestHeightLimit) != 0)
        return 0;

    const int32_t crest = GetCrestHeight(index, lakes);
    measured.crestHeight = crest;
    measured.edgeMode = lakes.GetNotchMode() == LakeNotchMode::NotchEdges;
    std::vector<NotchItem> items;
    items.reserve(kMaxCrestSamples);
    // Without samples there is no notch to judge, but the crest height and the notch mode are
    // already known and still go out to the caller.
    if (WalkNotches(*entry, items, worldCells_) == 0) {
        if (details != nullptr)
            *details = measured;
        return 0;
    }
    uint32_t bits = 0;

    // High lip: the water would climb over a lip point above the lake.
    if (ground != nullptr) {
        int32_t lowest = 0;
        int32_t highest = 0;
        if (MeasureNotchLip(items, *ground, worldShift_, !measured.edgeMode, lowest, highest)) {
            // Lip and water are both in ground units from here on; only the climb is turned back
            // into water units. With 4 ground units to a water step, a lip at 52 over water at 40
            // is a climb of 3.
            const int32_t water = WaterToGroundUnits(*ground, crest);
            if (highest > water) {
                bits |= kWaterfallWarnHighLip;
                measured.climb = double(int64_t(highest) - water) / GroundUnitsPerWaterStep(*ground);
                // On the 8-bit grid lip corners stand on multiples of 4 water units.
                measured.notMultipleOf4 = ground->heights8 != nullptr && crest % 4 != 0;
            }
        }
    }

    // Flat notch: the water could come to rest just beyond the crest.
    if (sampler != nullptr && sampler->HasGround()) {
        const CrestGeometry g = ComputeCrestGeometry(*entry, worldCells_);
        const CrestPointNormals normals = ComputePointNormals(g);
        // The same 2 ft spacing must go to SampleCount and CrestSampleArc, or the samples would
        // not match the arc positions.
        const int n = SampleCount(g.total, 2.0);
        for (int k = 0; k < n; ++k) {
            const double s = CrestSampleArc(k, n, 2.0, g.total);
            CrestVector position;
            CrestVector normal;
            EvaluateCrest(g, normals, s, position, normal);
            // The segment's own normal is preferred, and the one from EvaluateCrest serves only
            // where the segment has none.
            const CrestVector& segmentNormal = g.normals[std::size_t(CrestSegmentAt(g, s))];
            if (segmentNormal.x != 0.0 || segmentNormal.z != 0.0)
                normal = segmentNormal;
            // The ground is read one and three normals beyond the crest. With normals of unit
            // length the readings are 2 ft apart, which is the 2.0 in the slope below. Wrapping
            // lets a crest at the border read the ground on the opposite side.
            const double h1 = sampler->Ground(WrapWorldFeet(position.x + normal.x, worldCells_),
                                              WrapWorldFeet(position.z + normal.z, worldCells_));
            const double h3 = sampler->Ground(WrapWorldFeet(position.x + 3.0 * normal.x, worldCells_),
                                              WrapWorldFeet(position.z + 3.0 * normal.z, worldCells_));
            // A drop of 0.2 ft over the 2 ft is about 5.7 degrees and passes; 0.1 ft is about 2.9
            // degrees and warns. Rising ground gives a negative angle and warns too.
            const double slope = std::atan2(h1 - h3, 2.0) * 180.0 / std::numbers::pi;
            if (slope < 5.0) {
                bits |= kWaterfallWarnFlatNotch;
                // The loop ends at the first flat place, so the reported slope is the first one
                // under 5 degrees along the crest and not necessarily the lowest.
                measured.slope = slope;
                break;
            }
        }
    }

    // Coverage: every lip edge the crest crosses should be crossed nearly
    // end to end, or the lake's edge face and the notch fight over a strip.
    constexpr std::size_t kMaxEdgeGroups = 256;
    // Keyed by direction, line and column of a tile edge; the value holds the lowest and highest
    // position at which the crest crosses that edge.
    std::map<std::tuple<int, int32_t, int32_t>, std::pair<double, double>> groups;
    for (const auto& item : items) {
        // Samples that cannot be tied to one edge say nothing about how far an edge is covered.
        if (!item.singleEdge || (item.sideBits & kNotchSideMask) == 0)
            continue;
        const auto key = std::make_tuple(int(item.alongX), item.edgeLine, item.edgeColumn);
        auto found = groups.find(key);
        if (found == groups.end()) {
            // Once the table is full new edges are left out, while those already in it still
            // widen.
            if (groups.size() < kMaxEdgeGroups)
                groups.emplace(key, std::make_pair(item.positionAlong, item.positionAlong));
            continue;
        }
        found->second.first = std::min(found->second.first, item.positionAlong);
        found->second.second = std::max(found->second.second, item.positionAlong);
    }
    for (const auto& [key, range] : groups) {
        // Columns count 32 ft tiles, so column 3 runs from 96 to 128 ft. The crossings must start
        // at 98 or before and reach 126 or beyond, which leaves 2 ft of slack at each end.
        const double start = double(std::get<2>(key)) * 32.0;
        if (range.first > start + 2.0 || range.second < start + 30.0) {
            bits |= kWaterfallWarnCoverage;
            break;
        }
    }

    if (details != nullptr)
        *details = measured;
    return bits;
}

// ---------------------------------------------------------------------------
// Names and limits

namespace {

// The stem of a name: after its last backslash, before its last dot.
std::string_view NameStem(std::string_view name)
{
    // The path has to go before the extension, or a dot in a folder name could cut the name short.
    // ART\ROCK.RAW gives ROCK, and a name whose only dot comes first gives an empty stem.
    if (const auto slash = name.rfind('\\'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    return name;
}

// Goes through the whole capacity and skips null slots, so a gap in the table does not end the
// search. Extensions and letter case play no part in the match.
bool TableHasStem(const SlotTable<TextureEntry>& table, std::string_view stem)
{
    for (std::size_t i = 0; i < table.Capacity(); ++i) {
        const TextureEntry* texture = table.Get(long(i));
        if (texture != nullptr && platform::EqualsNoCase(NameStem(texture->GetName()), stem))
            return true;
    }
    return false;
}

} // namespace

// Looks a name up among the track's sounds (kind 0) or its terrain and model textures (kind 1);
// any other kind fails. An empty name is refused here, but NameFails lets it pass before asking.
bool CheckWaterfallName(const CTrackPOD* track, int kind, std::string_view name)
{
    // A view over a fixed-size field may carry padding, so the name ends at its first zero.
    if (const auto nul = name.find('\0'); nul != std::string_view::npos)
        name = name.substr(0, nul);
    if (track == nullptr || name.empty())
        return false;
    // The folder takes 6 characters and the extension 4, so a name of 21 makes 31 and leaves one
    // byte for the terminating zero.
    if (kind == 0) {
        // SOUND\<name>.WAV has to fit the pod's 32-byte names.
        if (name.size() > 21)
            return false;
        return track->FindSound("SOUND\\" + std::string(name) + ".WAV") >= 0;
    }
    if (kind == 1) {
        const std::string_view stem = NameStem(name);
        if (stem.empty())
            return false;
        return TableHasStem(track->terrainTextures, stem) || TableHasStem(track->modelTextures, stem);
    }
    return false;
}

// The returned function keeps a reference to the track, so it must not be called after the track
// is gone.
WaterfallNameCheck MakeWaterfallNameCheck(const CTrackPOD& track)
{
    return [&track](int kind, std::string_view name) { return CheckWaterfallName(&track, kind, name); };
}

// The limit is in water units of half a foot: 4096 is 2048 ft. A version 6 track uses the limit of
// its lakes instead.
int32_t GetCrestHeightLimit(const CTrackPOD& track)
{
    if (!track.IsVersion6Track())
        return 4096;
    return track.GetMaxLakeHeight();
}
