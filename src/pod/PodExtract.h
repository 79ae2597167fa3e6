#pragma once

// Listing the tracks of a pod for View POD, and the report of track files
// whose short names would clash under the game's 8.3 UI\ picture naming.

#include "pod/PodArchive.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr int kMaxListedPodTracks = 100;
inline constexpr std::size_t kPodTrackNameLimit = 31;
inline constexpr std::size_t kPodTrackBaseLimit = 20;
inline constexpr std::size_t kTrackNamingReportSize = 2048;
inline constexpr std::size_t kExtractReportSize = 16384;

// What an extraction has to tell: the files the folders already held with
// other contents, and the files that could not be written there. Each list
// holds lines of a pod entry's name and a note, and counts them.
struct ExtractionReport
{
    std::string differing;
    int differingLines = 0;
    std::string unwritten;
    int unwrittenLines = 0;
};

struct PodTrackList
{
    std::vector<std::string> names;     // the situation files' track names (line 3)
    std::vector<std::string> baseNames; // the situation files' base names
};

// The pod's tracks in directory order, at most 100; 0 when the pod cannot be read.
int ListPodTracks(const std::filesystem::path& podPath, PodTrackList& tracks, std::string& report,
                  std::size_t reportSize = kTrackNamingReportSize);
int ListPodTracks(const PodFile& file, PodTrackList& tracks, std::string& report,
                  std::size_t reportSize = kTrackNamingReportSize);

// A line for every pair of base names equal in their first 7 characters (case ignored).
void ReportUiNameClashes(const std::vector<std::string>& baseNames, std::string& report, std::size_t reportSize);

// The file name an extracted pod entry gets inside its folder, with '/' for
// the pod's backslashes; none for a name with "..", a drive, a leading
// separator or an empty part, or one whose path would be too long.
std::optional<std::string> SafeExtractName(std::string_view folder, std::string_view name);
