#pragma once

// For the fuzz targets whose reader resets the track itself (a project file or
// a pod load: their reset lends the old heights' memory to the new ones, so a
// full reset before them would only cost): puts back to a new track's what
// that reset keeps for the document, so nothing of one input reaches the next.

#include "track/TrackPOD.h"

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

} // namespace fuzz
