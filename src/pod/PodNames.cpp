// Entry-name rules and the small helpers around pods.

#include "pod/PodNames.h"

#include "platform/Endian.h"
#include "platform/Paths.h"
#include "pod/HeightScale.h"
#include "water/WaterfallList.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The order matters: NormalMapSuffix reads places 0 and 1, DetailMapSuffix places 2 to 5. A suffix
// added in front or between shifts what those two return.
constexpr std::array<const char*, 6> kCompanionSuffixes = {"_N", "_AO", "_DTL", "_MASK", "_WDTL", "_WMSK"};

std::string_view FileNamePart(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot of the file part only, so "ART\ROCK.V2_N.RAW" gives "ROCK.V2_N" and a dot
// in a folder name does no harm.
std::string_view BaseNamePart(std::string_view path)
{
    std::string_view file = FileNamePart(path);
    const std::size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

// The length test comes first, since the subtraction would wrap round for a text shorter than the
// tail.
bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

bool IsRegularFile(const fs::path& path)
{
    // The error_code form does not throw for a path that cannot be examined; such a path simply
    // counts as no regular file.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// path without its extension (the extension of its file part).
std::string_view WithoutExtension(std::string_view path)
{
    // A last dot that stands before the last separator belongs to a folder: "A.B\ROCK" has no
    // extension and comes back whole.
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// The first file of the stem with one of the extensions, its name in any
// letter case, as the pod build finds the user's art.
std::string FirstExisting(std::string_view stem, std::initializer_list<const char*> extensions)
{
    // The order of the extensions is the order of preference. Each one is tried as spelled and
    // then in any letter case before the next gets its turn, so a ".png" on disk still wins over a
    // ".TGA".
    for (const char* ext : extensions) {
        std::string candidate = std::string(stem) + ext;
        // A candidate of 255 bytes or more is passed over, not cut, because a cut name could match
        // a different file.
        if (candidate.size() >= 255)
            continue;
        if (IsRegularFile(candidate))
            return candidate;
        const fs::path path(candidate);
        const fs::path folder = path.parent_path();
        // A bare name is searched for in "." but returned without a folder, so the result has the
        // same form as the stem that was passed in.
        if (const std::optional<fs::path> found =
                platform::FindNoCase(folder.empty() ? fs::path(".") : folder, path.filename().string());
            found && IsRegularFile(*found))
            return folder.empty() ? found->filename().string() : found->string();
    }
    return {};
}

} // namespace

// Changes only a to z, whatever the locale, and leaves other bytes alone. The length stays the
// same, so a position found in the result also holds in the original text, which PaletteNameOf
// relies on.
std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Builds two maps from upper-case names to directory positions: the whole name, and what follows
// the first backslash. try_emplace keeps the position already stored, so among duplicate names the
// earliest entry wins. An entry "ART\ROCK.RAW" at 4 is filed under that name and under "ROCK.RAW",
// both as 4.
PodNameIndex::PodNameIndex(std::span<const PodEntry> entries)
{
    whole_.reserve(entries.size());
    tail_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string upper = UpperAscii(entries[i].name);
        const std::size_t slash = upper.find('\\');
        if (slash != std::string::npos)
            tail_.try_emplace(upper.substr(slash + 1), i);
        whole_.try_emplace(upper, i);
    }
}

bool PodNameIndex::HasWholeName(std::string_view upperName) const
{
    return FindWholeName(upperName) >= 0;
}

// The query must already be upper case, as the keys are; a lower-case letter in it matches
// nothing. Returns -1 when the name is absent.
std::ptrdiff_t PodNameIndex::FindWholeName(std::string_view upperName) const
{
    const auto found = whole_.find(std::string(upperName));
    return found == whole_.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

// Returns the lowest position at which the query matches a tail or, if it holds a backslash, a
// whole name. With "X\A\B.RAW" at 3 and "A\B.RAW" at 7, the query "A\B.RAW" gives 3, as a scan
// from the front would. A query without a backslash looks at tails only, so an entry stored
// without a folder is reached through FindWholeName instead.
std::ptrdiff_t PodNameIndex::Find(std::string_view upperQuery) const
{
    const std::string query(upperQuery);
    std::ptrdiff_t found = -1;
    if (const auto tail = tail_.find(query); tail != tail_.end())
        found = static_cast<std::ptrdiff_t>(tail->second);
    if (query.find('\\') != std::string::npos) {
        if (const auto whole = whole_.find(query);
            whole != whole_.end() && (found < 0 || static_cast<std::ptrdiff_t>(whole->second) < found))
            found = static_cast<std::ptrdiff_t>(whole->second);
    }
    return found;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts are needed because toupper is undefined for negative values other than EOF, which
    // a signed char above 127 would produce.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsHDImageName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view ext = name.substr(dot);
    return EqualsNoCase(ext, ".PNG") || EqualsNoCase(ext, ".TGA");
}

// Sets flag to 0 for .SIT and 1 for .SI2; it may be null, and it keeps its old value when the
// result is false.
bool IsSituationFileName(std::string_view name, int* flag)
{
    // The extension starts at the first dot here, unlike in IsHDImageName: "A.B.SIT" has the
    // extension ".B.SIT" and is refused.
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view ext = name.substr(dot);
    if (EqualsNoCase(ext, ".SIT")) {
        if (flag)
            *flag = 0;
        return true;
    }
    if (EqualsNoCase(ext, ".SI2")) {
        if (flag)
            *flag = 1;
        return true;
    }
    return false;
}

bool IsSi3FileName(std::string_view name)
{
    const std::size_t dot = name.find('.');
    return dot != std::string_view::npos && EqualsNoCase(name.substr(dot), ".SI3");
}

bool PodEntryListHas(std::span<const PodEntry> entries, std::string_view name)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PodEntry& e) { return EqualsNoCase(e.name, name); });
}

// size counts a closing null as a C buffer would, so at most size - 1 characters come back:
// "MODELS\tree.bin" with size 4 gives "TRE".
std::string ModelBaseName(std::string_view name, std::size_t size)
{
    if (name.size() >= 7 && EqualsNoCase(name.substr(0, 7), "MODELS\\"))
        name.remove_prefix(7);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    // Must come before the cut below, where size - 1 would wrap to a huge number and lift the
    // limit.
    if (size == 0)
        return {};
    return UpperAscii(name.substr(0, std::min(name.size(), size - 1)));
}

// A model name without its folder also matches the entry inside MODELS\: "TREE.BIN" has 8
// characters and "MODELS\TREE.BIN" 15, which is 8 + 7. A name that already carries the folder has
// to match whole.
bool PodEntryIsModel(std::string_view modelName, std::string_view entryName)
{
    if (EqualsNoCase(modelName, entryName))
        return true;
    const bool prefixed = modelName.size() >= 7 && EqualsNoCase(modelName.substr(0, 7), "MODELS\\");
    return !prefixed && entryName.size() == modelName.size() + 7 &&
           EqualsNoCase(entryName.substr(0, 7), "MODELS\\") && EqualsNoCase(entryName.substr(7), modelName);
}

bool BaseNameEndsWith(std::string_view path, std::span<const char* const> suffixes)
{
    const std::string_view base = BaseNamePart(path);
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](const char* suffix) { return EndsWithNoCase(base, suffix); });
}

bool HasCompanionSuffix(std::string_view path)
{
    return BaseNameEndsWith(path, kCompanionSuffixes);
}

// True when the base name is exactly n characters long and equals the first n of stem, ignoring
// case. For "ART\ROCK.RAW" and n = 4 the dot stands at 4 and fits, while "ROCK2.RAW" has it at 5
// and fails. Characters of stem past n are ignored, and a file without an extension does not
// match.
bool BaseNameEquals(std::string_view path, std::string_view stem, std::size_t n)
{
    const std::size_t slash = path.rfind('\\');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    return dot != std::string_view::npos && dot == n && stem.size() >= n &&
           EqualsNoCase(file.substr(0, n), stem.substr(0, n));
}

void StripUiPrefix(std::string& name)
{
    if (name.size() >= 3 && (name[0] == 'U' || name[0] == 'u') && (name[1] == 'I' || name[1] == 'i') &&
        (name[2] == '\\' || name[2] == '/'))
        name.erase(0, 3);
}

std::string PaletteNameOf(std::string_view textureName)
{
    std::string out(textureName);
    // The search runs on an upper-case copy so that ".raw" is found too; the position is then used
    // on the original spelling. The new extension is written in capitals, and a name without
    // ".RAW" is returned unchanged.
    const std::size_t at = UpperAscii(textureName).find(".RAW");
    if (at != std::string::npos)
        out.replace(at, 4, ".ACT");
    return out;
}

std::string TrackStandInName(std::string_view world, bool palette)
{
    return "ART\\" + std::string(world) + (palette ? ".ACT" : ".RAW");
}

const char* NormalMapSuffix(int index)
{
    // An index out of range gives an empty text and not a null pointer, so the result can be
    // joined to a name as it is.
    return index >= 0 && index < 2 ? kCompanionSuffixes[static_cast<std::size_t>(index)] : "";
}

int NormalMapSuffixCount()
{
    return 2;
}

const char* DetailMapSuffix(int index)
{
    return index >= 0 && index < 4 ? kCompanionSuffixes[static_cast<std::size_t>(index) + 2] : "";
}

// How many characters a base name may have so that folder, name and extension fit in 31 together,
// capped by kPodToolNameLimit. For "ART\" and ".RAW" that is 31 - 4 - 4 = 23 before the cap, for
// "SOUND\" and ".WAV" 31 - 6 - 4 = 21. An extension passed without its dot is counted with one.
int PodNameLimit(std::string_view folder, std::string_view extension)
{
    std::size_t extLength = extension.size();
    if (!extension.empty() && extension[0] != '.')
        ++extLength;
    // Signed arithmetic lets an overlong folder go below zero, which the clamp then turns into 0.
    const long limit = 31L - static_cast<long>(folder.size()) - static_cast<long>(extLength);
    return static_cast<int>(std::clamp(limit, 0L, static_cast<long>(kPodToolNameLimit)));
}

int ArtNameLimit()
{
    return PodNameLimit("ART\\", ".RAW");
}

int SoundNameLimit()
{
    return PodNameLimit("SOUND\\", ".WAV");
}

std::string FormatNameTooLong(std::string_view folder, std::string_view extension, std::string_view name)
{
    const int limit = PodNameLimit(folder, extension);
    // The views need not end in a null, which snprintf's %s requires, hence the copies. A very
    // long name is cut with the rest of the message at the buffer's end.
    const std::string n(name), f(folder), e(extension);
    char buffer[1024];
    // Picks the reason to give: either the shared tool limit is what binds, or the folder and
    // extension leave less room than that.
    if (limit == kPodToolNameLimit)
        std::snprintf(
            buffer, sizeof buffer,
            "\"%s\" is too long.\n\nNames are limited to %d characters plus the %s extension.\n\nA pod "
            "entry could hold a little more, but Ormel, Galvex and Pelfix all keep to %d so that a "
            "track written by one of them opens correctly in the others.",
            n.c_str(), limit, e.c_str(), kPodToolNameLimit);
    else
        std::snprintf(
            buffer, sizeof buffer,
            "\"%s\" is too long for a track pod.\n\nNames in %s are limited to %d characters plus the "
            "%s extension - a pod directory entry is %d characters in total, including the folder "
            "and the extension.\n\nLonger names would need the extended pod format, which no version "
            "of the game reads yet.",
            n.c_str(), f.c_str(), limit, e.c_str(), 31);
    return buffer;
}

// Appends 2, 3 and so on up to 999 to the stem until the test calls a candidate unused; nothing is
// returned when all are taken. Without a test the first candidate, ending in 2, is accepted.
std::optional<std::string> MakeUniqueTrackName(std::string_view stem, const TrackNameUsedTest& used,
                                               std::size_t outSize)
{
    // outSize has to exceed the name limit, leaving room for a full-length name and a closing
    // null.
    if (outSize <= static_cast<std::size_t>(kTrackFileNameLimit) || stem.empty())
        return std::nullopt;
    for (int k = 2; k <= 999; ++k) {
        const std::string number = std::to_string(k);
        // The digits come out of the stem's share, so the whole stays within the limit: one
        // character is held back up to 9, two from 10 and three from 100.
        const std::size_t keep = static_cast<std::size_t>(kTrackFileNameLimit) - number.size();
        const std::string_view cut = stem.substr(0, std::min(stem.size(), keep));
        if (cut.empty())
            return std::nullopt;
        std::string candidate = std::string(cut) + number;
        if (!used || !used(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool TrackNameUsedInPod(std::string_view candidate, std::span<const PodEntry> entries)
{
    const std::string c(candidate);
    // A name counts as taken if any one of these four files is there, so a level file without a
    // situation file blocks it as well.
    for (const char* pattern : {"WORLD\\%s.SIT", "WORLD\\%s.SI2", "WORLD\\%s.SI3", "LEVELS\\%s.LVL"}) {
        std::string name(pattern);
        name.replace(name.find("%s"), 2, c);
        if (PodEntryListHas(entries, name))
            return true;
    }
    return false;
}

bool TrackNameUsedInFolder(const fs::path& folder, std::string_view candidate)
{
    const std::string c(candidate);
    for (const char* pattern : {"WORLD\\%s.SIT", "WORLD\\%s.SI2", "WORLD\\%s.SI3", "LEVELS\\%s.LVL"}) {
        std::string name(pattern);
        name.replace(name.find("%s"), 2, c);
        if (platform::FindNoCase(folder, name))
            return true;
    }
    return false;
}

std::optional<std::string> MakeUniqueFolderTrackName(const fs::path& folder, std::string_view stem,
                                                     std::size_t outSize)
{
    // Without a folder there is nothing to check against, so no name is offered rather than an
    // unchecked one.
    if (folder.empty())
        return std::nullopt;
    return MakeUniqueTrackName(
        stem, [&](const std::string& candidate) { return TrackNameUsedInFolder(folder, candidate); },
        outSize);
}

// size includes room for a closing null, so at most size - 1 characters are kept; with size 0 the
// old content of out stays.
void CopyMessage(std::string& out, std::size_t size, std::string_view text)
{
    if (size < 1)
        return;
    out.assign(text.substr(0, std::min(text.size(), size - 1)));
}

void ReportGridFileSize(std::string& out, std::size_t size, std::string_view fileName, long fileSize,
                        long expectedSize, int cells)
{
    // The first message stands: a report already filled is not replaced by a later one.
    if (!out.empty())
        return;
    CopyMessage(out, size, FormatGridFileSize(fileName, fileSize, cells, expectedSize));
}

void AppendReportLine(std::string& report, std::size_t size, std::string_view text, std::string_view note)
{
    // A line cut short keeps its line end, or the next line would run into it.
    std::string line = std::string(text) + std::string(note);
    // With the line end added, a line is at most 127 characters long.
    if (line.size() > 126)
        line.resize(126);
    line += '\n';
    // A line goes in whole or not at all, and the report stays shorter than size. After a long
    // line was left out, a shorter one may still fit.
    if (report.size() + line.size() < size)
        report += line;
}

bool FileMatchesBytes(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::error_code ec;
    // Comparing sizes first settles most differences without reading. The closing ec test catches
    // a size query that failed.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size() || ec)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::array<char, 8192> block{};
    std::size_t at = 0;
    // No bytes at all match an empty file without a single read. A read that comes up short, as
    // when the file shrank after the size check, counts as a difference.
    while (at < bytes.size()) {
        const std::size_t n = std::min(block.size(), bytes.size() - at);
        if (!in.read(block.data(), static_cast<std::streamsize>(n)))
            return false;
        if (!std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin() + at,
                        [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
            return false;
        at += n;
    }
    return true;
}

// With adjust set, an HD image gets the oldest of the pod's time and its RAW or ACT siblings'
// times, and a RAW or ACT file gets the newest of the pod's time and its PNG or TGA siblings'
// times. If the pod says 12:00 and ROCK.RAW beside it 10:00, ROCK.PNG gets 10:00. Other file types
// keep the pod's time.
fs::file_time_type GetExtractedFileTime(const fs::path& path, bool adjust, fs::file_time_type podTime,
                                        platform::FolderNames* names)
{
    fs::file_time_type result = podTime;
    if (!adjust)
        return result;
    const std::string p = path.string();
    const std::size_t dot = p.rfind('.');
    const std::size_t slash = p.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return result;
    const std::string ext = p.substr(dot);
    // The stem keeps its dot, because the extension lists below are written without one.
    const std::string stem = p.substr(0, dot + 1);
    auto timeOf = [](const std::string& candidate) -> std::optional<fs::file_time_type> {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            return std::nullopt;
        const auto t = fs::last_write_time(candidate, ec);
        return ec ? std::nullopt : std::optional(t);
    };
    const bool hd = EqualsNoCase(ext, ".PNG") || EqualsNoCase(ext, ".TGA");
    const bool legacy = EqualsNoCase(ext, ".RAW") || EqualsNoCase(ext, ".ACT");
    if (!hd && !legacy)
        return result;
    static constexpr std::array<const char*, 4> kLegacy = {"RAW", "ACT", "raw", "act"};
    static constexpr std::array<const char*, 4> kHD = {"PNG", "TGA", "png", "tga"};
    const std::array<const char*, 4>& others = hd ? kLegacy : kHD;
    auto take = [&](const std::string& candidate) {
        const auto t = timeOf(candidate);
        if (!t)
            return;
        if (hd && *t < result)
            result = *t;
        if (legacy && *t > result)
            result = *t;
    };
    // A file of the same name in any letter case is the one beside it.
    const fs::path folder = path.parent_path();
    const std::string file = path.filename().string();
    const std::string fileStem = file.substr(0, file.rfind('.') + 1);
    const fs::path in = folder.empty() ? fs::path(".") : folder;
    if (names) {
        // The listings hold every spelling: each file they find is taken once.
        std::vector<fs::path> taken;
        for (const char* other : others)
            if (const std::optional<fs::path> found = names->Find(in, fileStem + other);
                found && std::find(taken.begin(), taken.end(), *found) == taken.end()) {
                taken.push_back(*found);
                take(found->string());
            }
        return result;
    }
    // The same file may be taken twice here, once as spelled and once by the search; that changes
    // nothing, since only the minimum or maximum is kept.
    for (const char* other : others) {
        take(stem + other);
        if (const std::optional<fs::path> found = platform::FindNoCase(in, fileStem + other))
            take(found->string());
    }
    return result;
}

std::string FindHDSource(std::string_view path)
{
    const std::string_view stem = WithoutExtension(path);
    if (stem.empty())
        return {};
    return FirstExisting(stem, {".PNG", ".TGA"});
}

// The suffix goes between stem and extension: "ROCK.RAW" with "_N" looks for "ROCK_N.PNG" and then
// "ROCK_N.TGA".
std::string FindHDSibling(std::string_view path, std::string_view suffix)
{
    const std::string_view stem = WithoutExtension(path);
    if (stem.empty())
        return {};
    return FirstExisting(std::string(stem) + std::string(suffix), {".PNG", ".TGA"});
}

void ReadImageSizeFromBytes(std::span<const uint8_t> head, int& width, int& height)
{
    width = 0;
    height = 0;
    // Both branches read fixed positions, the furthest being byte 23, so a shorter head leaves the
    // size at 0 by 0.
    if (head.size() < 26)
        return;
    if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
        if (!(head[12] == 'I' && head[13] == 'H' && head[14] == 'D' && head[15] == 'R'))
            return;
        // PNG stores its numbers with the high byte first: 00 00 04 00 is 1024. IHDR is the first
        // chunk, with the width at byte 16 and the height at 20.
        auto be = [&](std::size_t at) {
            return (static_cast<uint32_t>(head[at]) << 24) | (static_cast<uint32_t>(head[at + 1]) << 16) |
                   (static_cast<uint32_t>(head[at + 2]) << 8) | head[at + 3];
        };
        // A stored value above INT32_MAX would turn negative in the cast, so it is held at that
        // maximum.
        width = static_cast<int>(std::min<uint32_t>(be(16), INT32_MAX));
        height = static_cast<int>(std::min<uint32_t>(be(20), INT32_MAX));
        return;
    }
    // TGA has no signature at its start, so whatever is not a PNG is read as one; the caller has
    // to pass one of these two formats.
    width = platform::ReadU16LE(head.data() + 12);
    height = platform::ReadU16LE(head.data() + 14);
}

void ReadImageSize(const fs::path& path, int& width, int& height)
{
    width = 0;
    height = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::array<uint8_t, 32> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // Only the bytes really read are passed on, so a file shorter than the buffer is judged by its
    // true length and not by the zeros after it.
    ReadImageSizeFromBytes(std::span<const uint8_t>(head.data(), static_cast<std::size_t>(in.gcount())),
                           width, height);
}

std::vector<std::string> WaterfallSoundFileNames(const CWaterfallList& waterfalls, bool switchedOff)
{
    std::vector<std::string> names;
    for (int i = 0; i < waterfalls.GetCount(); ++i) {
        const WaterfallEntry* fall = waterfalls.GetEntry(i);
        // With switchedOff set, falls whose sound flag is off are listed as well, provided they
        // name a sound.
        if (!fall || (!switchedOff && !(fall->flags & kWaterfallSound)))
            continue;
        const std::string_view sound = WaterfallNameText(fall->sound);
        // The name is cut to 15 characters before the extension is added. Falls sharing a sound
        // each add it, so the list can hold duplicates.
        if (!sound.empty())
            names.push_back(std::string(sound.substr(0, std::min<std::size_t>(sound.size(), 15))) + ".WAV");
    }
    return names;
}

bool IsWaterfallSoundFile(const CWaterfallList& waterfalls, std::string_view fileName)
{
    const std::string_view file = FileNamePart(fileName);
    // The list is built anew on each call, so testing many files costs a pass over all waterfalls
    // every time.
    const std::vector<std::string> names = WaterfallSoundFileNames(waterfalls);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return EqualsNoCase(file, name); });
}

std::string SoundLoopEntryName(std::string_view soundEntry)
{
    // Cuts at the first dot and keeps the folder: "SOUND\FALL.WAV" becomes "SOUND\FALL.KLP". A
    // name without a dot is kept whole and gets the extension added.
    return std::string(soundEntry.substr(0, soundEntry.find('.'))) + ".KLP";
}
