#pragma once

// For the fuzz targets whose reader resets the track itself (a project file or
// a pod load: their reset lends the old heights' memory to the new ones, so a
// full reset before them would only cost): puts back to a new track's what
// that reset keeps for the document, so nothing of one input reaches the next.
// And the check of the load warnings that quote the game's text files.

#include "FuzzSupport.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <string_view>

namespace fuzz {

inline void ResetDocumentSettings(CTrackPOD& track)
{
    static const CTrackPOD fresh;
    track.sourcePath = fresh.sourcePath;
    track.gameFlags = fresh.gameFlags;
    track.omitRawFallback = fresh.omitRawFallback;
    track.soundTheme = fresh.soundTheme;
    track.weatherMask = fresh.weatherMask;
    track.heightCheckResult = fresh.heightCheckResult;
    track.podHeightMapName = fresh.podHeightMapName;
}

// The situation and level file readers, and the pod's sounds, show the
// lines and names they quote with every byte that is not printable ASCII by
// its code, so their warnings are plain ASCII whatever they read.
inline void CheckQuotingWarnings(const CTrackPOD& track)
{
    static constexpr std::string_view kQuoting[] = {
        "The situation file",   "Extended course ",        "This track's height file",
        "The level file names", "The ground box file",     "The tile map",
        "The cell record file", "The pod holds the sound", "The sound SOUND\\"};
    for (const std::string& warning : track.GetLoadWarnings())
        if (std::any_of(std::begin(kQuoting), std::end(kQuoting),
                        [&](std::string_view start) { return warning.starts_with(start); }))
            FUZZ_CHECK(std::all_of(warning.begin(), warning.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

} // namespace fuzz
