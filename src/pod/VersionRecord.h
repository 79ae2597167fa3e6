#pragma once

// The version record (DATA\<world>.OMV): key=value lines that tell the patched
// game and later readers which features of the track format a pod uses, which
// tool built it and how its terrain heights are stored.

#include <string>
#include <string_view>

class CTrackPOD;

struct VersionRecordOptions
{
    bool legacyFallback = false; // the situation file is written as ".SIT"
    bool hdTextures = false;     // the pod holds textures above 256 pixels a side
    bool vegetationWritten = false;
    std::string heightMapName; // the terrain heights entry, or empty
    int waterfallCount = 0;
    int heightStep = 0; // version-6 tracks; 0 otherwise
    int heightBase = 0;
    int year = 2000; // the local date of the build
    int month = 1;
    int day = 1;
};

// The whole record text, lines ended by CR LF.
std::string BuildVersionRecord(const CTrackPOD& track, const VersionRecordOptions& options);
// Whether the line's key is one this writer computes (compared without case).
bool IsKnownVersionKey(std::string_view line);
