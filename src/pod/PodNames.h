#pragma once

// Rules and small helpers for the names of pod entries, unique track names,
// the messages and report lines the pod readers and writer share, and the
// files beside the user's art that a pod build or an extraction looks at.

#include "pod/PodEntry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CWaterfallList;
namespace platform {
class FolderNames;
}

std::string UpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// The name a texture list (.TEX) gives a terrain texture slot that holds
// nothing. Read back from a pod that has no texture of that name, it is an
// empty slot again, not a texture that went missing.
inline constexpr std::string_view kEmptyTextureSlotName = "RUSTPLAT.RAW";

// ---- Name tests and parts (case ignored) ----

// The text from the last dot is ".PNG" or ".TGA".
bool IsHDImageName(std::string_view name);
// The text from the first dot is ".SIT" (flag 0) or ".SI2" (flag 1).
bool IsSituationFileName(std::string_view name, int* flag = nullptr);
bool IsSi3FileName(std::string_view name);
bool PodEntryListHas(std::span<const PodEntry> entries, std::string_view name);

// A pod directory's entries by upper-case name, so that a look-up walks no
// list: a query with a backslash matches a whole name, any query the part
// after an entry's first backslash, and the first entry in directory order
// that matches either way wins.
class PodNameIndex
{
public:
    explicit PodNameIndex(std::span<const PodEntry> entries);
    // The position of the entry that answers the upper-case query, or -1.
    std::ptrdiff_t Find(std::string_view upperQuery) const;
    // An entry's whole name, upper-cased, is the upper-case name, whatever
    // its size (an empty entry counts).
    bool HasWholeName(std::string_view upperName) const;
    // The position of the first such entry, or -1.
    std::ptrdiff_t FindWholeName(std::string_view upperName) const;

private:
    std::unordered_map<std::string, std::size_t> whole_;
    std::unordered_map<std::string, std::size_t> tail_;
};
// Without a leading "MODELS\" and the extension, upper case, at most size - 1 characters.
std::string ModelBaseName(std::string_view name, std::size_t size = 32);
bool PodEntryIsModel(std::string_view modelName, std::string_view entryName);
// The base name (after the last '\' or '/', up to the last dot) ends in one of the suffixes.
bool BaseNameEndsWith(std::string_view path, std::span<const char* const> suffixes);
bool HasCompanionSuffix(std::string_view path);
// The file name after the last backslash has its last dot right after its
// first n characters, and those equal the stem.
bool BaseNameEquals(std::string_view path, std::string_view stem, std::size_t n);
// Removes a leading "UI\" or "UI/".
void StripUiPrefix(std::string& name);
// A texture's palette entry: its name with the first ".RAW" (any case) made ".ACT".
std::string PaletteNameOf(std::string_view textureName);
// The blank stand-in every pod carries for its own track: "ART\" + world +
// ".ACT" (the track palette) or ".RAW" (4,096 zero bytes).
std::string TrackStandInName(std::string_view world, bool palette);

// ---- Companion suffixes ----
const char* NormalMapSuffix(int index); // "_N", "_AO"; "" otherwise
int NormalMapSuffixCount();
const char* DetailMapSuffix(int index); // "_DTL", "_MASK", "_WDTL", "_WMSK"; "" otherwise

// ---- Length limits ----
inline constexpr int kPodToolNameLimit = 18;
inline constexpr int kTrackFileNameLimit = 20;
// 31 - folder - extension (with its dot), at most 18, at least 0.
int PodNameLimit(std::string_view folder, std::string_view extension);
int ArtNameLimit();
int SoundNameLimit();
std::string FormatNameTooLong(std::string_view folder, std::string_view extension, std::string_view name);

// ---- Unique track names ----
using TrackNameUsedTest = std::function<bool(const std::string& candidate)>;
// stem cut to 20 - digits(k) characters followed by k, for k = 2..999; the
// first one not used. No value for an empty stem, a stem cut to nothing, an
// out size that cannot hold 20 characters, or when every candidate is used.
std::optional<std::string> MakeUniqueTrackName(std::string_view stem, const TrackNameUsedTest& used,
                                               std::size_t outSize = 21);
bool TrackNameUsedInPod(std::string_view candidate, std::span<const PodEntry> entries);
bool TrackNameUsedInFolder(const std::filesystem::path& folder, std::string_view candidate);
std::optional<std::string> MakeUniqueFolderTrackName(const std::filesystem::path& folder,
                                                     std::string_view stem, std::size_t outSize = 21);

// ---- Messages and reports ----
// The text cut to size - 1 characters (nothing for a size below 1).
void CopyMessage(std::string& out, std::size_t size, std::string_view text);
inline void SetErrorText(std::string& out, std::size_t size, std::string_view text)
{
    CopyMessage(out, size, text);
}
// Only while out is empty (the first error wins).
void ReportGridFileSize(std::string& out, std::size_t size, std::string_view fileName, long fileSize,
                        long expectedSize, int cells);
// text + note + "\n", the text cut so that the line, its end kept, is at most 127 characters;
// appended while the report stays below size.
void AppendReportLine(std::string& report, std::size_t size, std::string_view text, std::string_view note);

// ---- Files beside the user's art ----
bool FileMatchesBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// The time to give a file extracted from a pod: an HD picture is never newer
// than the legacy art beside it, legacy art never older than the HD picture.
// With names, the files beside it are looked up in those listings.
std::filesystem::file_time_type GetExtractedFileTime(const std::filesystem::path& path, bool adjust,
                                                     std::filesystem::file_time_type podTime,
                                                     platform::FolderNames* names = nullptr);
// The ".PNG", else ".TGA" file of the same base name, its name in any letter
// case; empty when neither exists.
std::string FindHDSource(std::string_view path);
// path without its extension + suffix + ".PNG", else ".TGA"; empty when neither exists.
std::string FindHDSibling(std::string_view path, std::string_view suffix);
// Width and height from a PNG's IHDR or a TGA header; 0 x 0 when unknown.
void ReadImageSize(const std::filesystem::path& path, int& width, int& height);
void ReadImageSizeFromBytes(std::span<const uint8_t> head, int& width, int& height);
// The file name of each waterfall's sound ("%.15s.WAV" of its name), for the
// waterfalls whose sound is on, or with switchedOff for those whose sound is
// off too; the pod holds it as SOUND\<file name>.
std::vector<std::string> WaterfallSoundFileNames(const CWaterfallList& waterfalls, bool switchedOff = false);
bool IsWaterfallSoundFile(const CWaterfallList& waterfalls, std::string_view fileName);
// The entry that marks a sound as looping, which the pod holds just before
// it: the sound's entry name cut at its first dot, then ".KLP".
std::string SoundLoopEntryName(std::string_view soundEntry);
