#pragma once

// What the Waterfall dialog decides, without its widgets: how a typed field
// becomes a stored value (live, and when committed), which sound and texture
// names a fall can take, and the texts of its status lines and its list of
// problems and warnings.

#include "water/WaterfallBudget.h"
#include "water/WaterfallList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;
class CWaterfallSolutionCache;

// Heights in feet: two decimals on a version-6 track, else the shortest form.
std::string FormatWaterfallHeight(bool version6, int32_t height);
// The shortest decimal form of a number (as printf's %g).
std::string FormatShortNumber(double value);

// Crest height (0.5-ft units) typed in feet. Live: only a whole number text
// that gives 1..limit. Committed: at least 1 and at most the limit; none for
// an empty field or a text that is no number.
std::optional<int32_t> LiveCrestHeight(std::string_view text, int32_t limit);
std::optional<int32_t> CommitCrestHeight(std::string_view text, int32_t limit);

// Flow speed (1/16 ft/s) typed in ft/s: live only 1..100, committed clamped to it.
std::optional<int32_t> LiveFlowSpeed(std::string_view text);
std::optional<int32_t> CommitFlowSpeed(std::string_view text);
// The flow spin's step: 1 ft/s from the rounded current speed, within 1..100.
int32_t StepFlowSpeed(int32_t flowSpeed, int delta);

// A percent field: live only lo..hi, committed clamped; none when empty or no number.
std::optional<int> LivePercent(std::string_view text, int lo, int hi);
std::optional<int> CommitPercent(std::string_view text, int lo, int hi);

// Rough from: empty means the default 0, 25 is stored as 0. Live takes
// 0..250 only; committed clamps below 0 to 1 and above 250 to 250.
std::optional<uint8_t> LiveRoughFrom(std::string_view text);
std::optional<uint8_t> CommitRoughFrom(std::string_view text);
// The value shown for a stored rough from (25 for the default 0).
int ShownRoughFrom(uint8_t stored);
// The rough-from spin: steps by 1 from the shown value within 1..250.
uint8_t StepRoughFrom(uint8_t stored, int delta);

// A sound name picked for a fall: none when it fits, else the refusal's text.
std::optional<std::string> WaterfallSoundRefusal(std::string_view name, int podSoundLimit);

// A track texture taken for a fall: its stem (after the last backslash or
// slash, without extension, upper case), or the refusal's text.
struct WaterfallTextureChoice
{
    std::string stem;
    std::string refusal; // empty when taken
};
WaterfallTextureChoice WaterfallTextureFromTrack(const CTrackPOD& track, int index);

// "Crest: %d points, %g ft wide" (the length rounded to 0.1 ft).
std::string WaterfallCrestText(const WaterfallEntry& entry, int worldCells);
// The vertex counts line.
std::string WaterfallVerticesText(bool solvedWithErrors, int64_t vertices, int64_t trackVertices);
// The looping sounds line.
std::string WaterfallLoopingText(int objectSounds, int waterfallSounds);
// Falls that play their own looping sound: sound flag set, a name, no errors.
int CountWaterfallLoopingSounds(const CWaterfallList& list, std::span<const uint32_t> errorBits);

// The dialog's list: errors, off-lake points, warnings, the looping-sound
// warning and the dropped mists; "None" for an empty list. The cache must be
// up to date with the track.
std::vector<std::string> WaterfallProblemLines(CTrackPOD& track, int index,
                                               const CWaterfallSolutionCache& cache, int loopingSounds);
inline constexpr int kMaxLoopingSounds = 30;
