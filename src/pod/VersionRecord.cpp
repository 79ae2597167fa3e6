/*
 * Turns a track and its build options into the text of the version record. The builder counts
 * objects, derives the lowest format number that covers the features in use, and writes one
 * key=value line per fact. It then appends lines from the record kept with the track, leaving out
 * those whose key it computes itself. WriteVersionRecord sends the finished text to a byte writer.
 */
#include "pod/VersionRecord.h"

#include "platform/NumberText.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <array>
#include <cstdio>

using platform::IsBlank;
using platform::TrimBlanks;

namespace {

constexpr std::string_view kToolVersion = "1.8.4";
// Named files and carried lines are limited so that a reader's line buffer holds them.
constexpr std::size_t kNameLineLimit = 511;
// Counted without the line end. A carried line above this is dropped whole, whereas a name line
// above its own limit is cut.
constexpr std::size_t kCarriedLineLimit = 507;
constexpr std::size_t kKeyLimit = 63;
constexpr int kCheckpointLimit = 20;

// Lights and moving objects share one counter because they ask for the same format number; fog is
// counted apart since its number is also written out.
struct ObjectCounts
{
    int lightsOrMoving = 0;
    int fog = 0;
};

ObjectCounts CountObjects(const CTrackPOD& track)
{
    ObjectCounts counts;
    for (std::size_t i = 0; i < track.objects.Capacity(); ++i) {
        const TrackObject* object = track.objects.Get(static_cast<long>(i));
        if (object == nullptr)
            continue;
        if (object->type == kObjectLight || object->type == kObjectMoving)
            ++counts.lightsOrMoving;
        else if (object->type == kObjectFog)
            ++counts.fog;
    }
    return counts;
}

void AppendLine(std::string& text, std::string_view line)
{
    text.append(line);
    text.append("\r\n");
}

void AppendNumberLine(std::string& text, std::string_view key, long value)
{
    AppendLine(text, std::string(key) + "=" + std::to_string(value));
}

// The limit covers key, equals sign and name together: "terrainHeightMap=" takes 17 characters and
// leaves 494 for the name.
void AppendNameLine(std::string& text, std::string_view key, std::string_view name)
{
    std::string line = std::string(key) + "=" + std::string(name);
    if (line.size() > kNameLineLimit)
        line.resize(kNameLineLimit);
    AppendLine(text, line);
}

// Keys of a record written by a later or other tool survive a rebuild.
void AppendCarriedOverLines(std::string& text, std::string_view previous)
{
    // The heading waits for the first line that qualifies, so a record with nothing to carry over
    // gets no heading.
    bool headerWritten = false;
    std::size_t pos = 0;
    while (pos < previous.size()) {
        // Skipping line end characters one at a time copes with CR LF, a lone LF and blank lines
        // alike. It also means the line taken below has at least one character, which front()
        // relies on.
        if (previous[pos] == '\r' || previous[pos] == '\n') {
            ++pos;
            continue;
        }
        // A last line without a line end makes the search return npos, which min turns into the
        // end of the text.
        const std::size_t end = std::min(previous.find_first_of("\r\n", pos), previous.size());
        const std::string_view line = previous.substr(pos, end - pos);
        pos = end;
        // Dropping lines that start with '#' also removes the heading of an earlier rebuild, so
        // headings do not pile up.
        if (line.size() > kCarriedLineLimit || line.front() == '#' ||
            line.find('=') == std::string_view::npos || IsKnownVersionKey(line))
            continue;
        if (!headerWritten) {
            AppendLine(text, "# carried over from the previous build");
            headerWritten = true;
        }
        AppendLine(text, line);
    }
}

} // namespace

// Lists in lower case the keys BuildVersionRecord can write. A key added there must be added here
// too, or a rebuild would carry the old value along beside the new one. Blanks around the key are
// ignored: "  FogVolumes = 3" is reduced to "fogvolumes" and matches.
bool IsKnownVersionKey(std::string_view line)
{
    static constexpr std::array<std::string_view, 18> kKnownKeys{"formatversion",     "tool",
                                                                 "toolversion",       "built",
                                                                 "legacyfallback",    "hdtextures",
                                                                 "fogvolumes",        "vegetation",
                                                                 "vegtrees",          "vegclumps",
                                                                 "terraingrid",       "terrainheights",
                                                                 "waterfalls",        "racerules",
                                                                 "worldcells",        "terrainheightmap",
                                                                 "terrainheightstep", "terrainheightbase"};
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    std::string key;
    for (std::size_t i = start; i < line.size() && line[i] != '=' && key.size() < kKeyLimit; ++i)
        key.push_back(platform::AsciiLower(line[i]));
    while (!key.empty() && IsBlank(key.back()))
        key.pop_back();
    // A line such as "=5" has no key and counts as unknown, so it is carried over.
    if (key.empty())
        return false;
    return std::find(kKnownKeys.begin(), kKnownKeys.end(), key) != kKnownKeys.end();
}

std::string BuildVersionRecord(const CTrackPOD& track, const VersionRecordOptions& options)
{
    const ObjectCounts counts = CountObjects(track);
    const int mode = track.terrain.GetMode();
    // Tall terrain needs both a version-6 track and a height step above zero; it decides the
    // format number and which height keys are written.
    const bool tall = track.IsVersion6Track() && options.heightStep > 0;
    const bool vegetationDue =
        options.vegetationWritten && (!track.vegetation.trees.empty() || !track.vegetation.clumps.empty());

    // The checks run from low to high, and those that could lower an earlier result use max.
    // Lights with vegetation give 2, then 3; fog with vegetation gives 4 and stays 4; a
    // non-traditional terrain raises either to 5. The last check can assign 6 outright because
    // nothing is higher.
    int formatVersion = 1;
    if (counts.lightsOrMoving > 0)
        formatVersion = 2;
    if (counts.fog > 0)
        formatVersion = 4;
    if (vegetationDue)
        formatVersion = std::max(formatVersion, 3);
    if (mode != kTerrainTraditional8)
        formatVersion = std::max(formatVersion, 5);
    // Twenty checkpoints still fit the lower formats; the twenty-first forces 6.
    if (track.raceRulesMode != kRaceRulesNone || track.CountCheckpoints() > kCheckpointLimit || tall)
        formatVersion = 6;

    std::string text;
    AppendLine(text, "# MTM2 track version record - written by Ormel");
    AppendNumberLine(text, "formatVersion", formatVersion);
    AppendLine(text, "tool=Ormel");
    AppendLine(text, "toolVersion=" + std::string(kToolVersion));
    char built[64];
    std::snprintf(built, sizeof built, "built=%04d-%02d-%02d", options.year, options.month, options.day);
    AppendLine(text, built);
    AppendNumberLine(text, "legacyFallback", options.legacyFallback ? 1 : 0);
    AppendNumberLine(text, "hdTextures", options.hdTextures ? 1 : 0);
    if (mode == kTerrainSpline16)
        AppendLine(text, "terrainGrid=spline");
    else if (mode == kTerrainFullMap)
        AppendLine(text, "terrainGrid=fine");
    // The height map's name goes under terrainHeightMap for tall terrain and under terrainHeights
    // otherwise, never both. Step and base are written only in the tall case.
    if (tall) {
        AppendNumberLine(text, "worldCells", track.GetWorldCells());
        if (!options.heightMapName.empty())
            AppendNameLine(text, "terrainHeightMap", options.heightMapName);
        AppendNumberLine(text, "terrainHeightStep", options.heightStep);
        AppendNumberLine(text, "terrainHeightBase", options.heightBase);
    } else if (!options.heightMapName.empty()) {
        AppendNameLine(text, "terrainHeights", options.heightMapName);
    }
    if (counts.fog > 0)
        AppendNumberLine(text, "fogVolumes", counts.fog);
    if (vegetationDue) {
        AppendLine(text, "vegetation=1");
        AppendNumberLine(text, "vegTrees", static_cast<int>(track.vegetation.trees.size()));
        AppendNumberLine(text, "vegClumps", static_cast<int>(track.vegetation.clumps.size()));
    }
    if (options.waterfallCount > 0)
        AppendNumberLine(text, "waterfalls", options.waterfallCount);
    if (track.raceRulesMode != kRaceRulesNone) {
        // Any mode other than drag and race is written as parallel.
        const char* rules = track.raceRulesMode == kRaceRulesDrag   ? "drag"
                            : track.raceRulesMode == kRaceRulesRace ? "race"
                                                                    : "parallel";
        AppendLine(text, std::string("raceRules=") + rules);
    }
    // Comes last so that the computed lines stand ahead of the carried ones.
    if (track.keptVersionRecord)
        AppendCarriedOverLines(text, *track.keptVersionRecord);
    return text;
}

std::size_t CTrackPOD::WriteVersionRecord(platform::ByteWriter& out,
                                          const VersionRecordOptions& options) const
{
    const std::string text = BuildVersionRecord(*this, options);
    out.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return text.size();
}
