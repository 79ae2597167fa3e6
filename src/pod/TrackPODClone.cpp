// Cloning a track made with the Kestrav editor: its loose game files are read
// into this track as a new MTM2 track. The level file and its data files, and
// the situation file's sections, have their own files; this one finds the
// tree, chooses the new name, reads the side files and settles the track.

#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "pod/KestravSource.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Formatted messages are cut where a 512-byte buffer would cut them.
constexpr std::size_t kLongMessageCapacity = 512;

// Builds a new track from a loose game tree, starting at its situation file. CloneKestravTrack
// resets the track, finds the tree's root, takes the level name from the file's first line and
// chooses an unused name, then has the level files read before the situation's sections.
// KestravSource carries the root, the names and the open streams to those steps. A failure up to
// that point resets the track again and gives a message, while the waterfall, lake and race rule
// files read afterwards may be absent.
std::string Cut(std::string text, std::size_t capacity)
{
    // A capacity of 512 leaves 511 characters, one place being the terminating NUL's. The test for
    // 0 keeps capacity - 1 from wrapping around.
    if (capacity > 0 && text.size() > capacity - 1)
        text.resize(capacity - 1);
    return text;
}

// The nearest folder above the situation file that is called WORLD (in any
// letter case); its parent is the root of the tree.
std::optional<fs::path> FindTreeRoot(const fs::path& situationFile)
{
    fs::path folder = situationFile.parent_path();
    // The parent of a root folder is that root again, so without the relative path test the climb
    // would never end.
    while (!folder.empty() && folder.has_relative_path()) {
        // GAME/WORLD/A.SIT gives GAME. For a bare WORLD/A.SIT nothing stands above WORLD, and the
        // current folder is the root.
        if (platform::EqualsNoCase(folder.filename().string(), "WORLD"))
            return folder.has_parent_path() ? folder.parent_path() : fs::path(".");
        folder = folder.parent_path();
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> KestravSource::Find(std::string_view gameName) const
{
    std::optional<fs::path> found = platform::FindNoCase(root, gameName);
    std::error_code ec;
    // A folder that happens to have the name is no match, and the error code form keeps a failed
    // query from throwing.
    if (!found || !fs::is_regular_file(*found, ec))
        return std::nullopt;
    return found;
}

// The result is none for a missing, empty, oversized or unreadable file alike; opened, when given,
// tells a file that could not be opened from the others.
std::optional<std::vector<uint8_t>> ReadCloneFile(const fs::path& path, std::uint64_t maxSize, bool* opened)
{
    std::ifstream in(path, std::ios::binary);
    if (opened)
        *opened = in.is_open();
    if (!in.is_open())
        return std::nullopt;
    const int64_t size = CloneFileSize(path);
    // The sign is tested before the cast, as -1 would turn into a huge unsigned size. The limit is
    // tested before the buffer is allocated.
    if (size <= 0 || static_cast<std::uint64_t>(size) > maxSize)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> ReadCloneFileStart(const fs::path& path, std::size_t count)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return std::nullopt;
    std::vector<uint8_t> bytes(count);
    // A file shorter than count gives none, not the part that was read.
    if (count > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count)))
        return std::nullopt;
    return bytes;
}

int64_t CloneFileSize(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Larger sizes would not fit the signed result, whose -1 stands for failure.
    if (ec || size > static_cast<std::uintmax_t>(INT64_MAX))
        return -1;
    return static_cast<int64_t>(size);
}

bool CTrackPOD::CloneKestravTrack(const fs::path& situationFile, std::string& error)
{
    // What a reset keeps but the tree may change comes back on a failure.
    const int32_t keptSoundTheme = soundTheme;
    const uint32_t keptWeatherMask = weatherMask;
    // The steps may have filled part of the track by the time one fails, so it is reset once more.
    // What the track held before the call is not brought back.
    auto fail = [&](std::string text) {
        error = Cut(std::move(text), kLongMessageCapacity);
        ResetToNewTrack();
        gameFlags |= 1;
        soundTheme = keptSoundTheme;
        weatherMask = keptWeatherMask;
        return false;
    };

    ResetToNewTrack();
    gameFlags |= 1;

    PodFile situationFileBytes;
    std::string openError;
    if (!situationFileBytes.Open(situationFile, openError))
        return fail("Can't open SIT file!");
    // The stream spans the whole loose file as if it were one pod entry, and reads from
    // situationFileBytes, which therefore stays open until the sections are done.
    PodEntryStream situation(situationFileBytes, 0, situationFileBytes.Size());

    KestravSource source;
    source.situationPath = situationFile;
    const std::optional<fs::path> root = FindTreeRoot(situationFile);
    if (!root)
        return fail("SIT not in proper location.");
    source.root = *root;
    worldName.clear();

    std::string firstLine;
    situation.ReadLine(firstLine);
    firstLine = UpperAscii(firstLine);
    // CANYON.LVL gives CANYON. Without a dot, find returns npos and the limit alone cuts the name;
    // a line that is empty or starts with a dot leaves nothing and fails below.
    source.levelName = firstLine.substr(0, std::min<std::size_t>(firstLine.find('.'), kTrackFileNameLimit));
    if (source.levelName.empty())
        return fail("Error in SIT file.");

    const std::optional<std::string> cloneName =
        MakeUniqueFolderTrackName(source.root, source.levelName, kWorldNameCapacity);
    if (!cloneName) {
        char text[kLongMessageCapacity];
        std::snprintf(
            text, sizeof text,
            "Can't find an unused name for the clone - everything from \"%s2\" to \"%s999\" is already "
            "in use.  A track file name can be at most %d characters, because LEVELS\\<name>.LVL has "
            "to fit the %d a pod directory entry holds, so the number has to come out of the name "
            "itself.  Rename or remove some of the existing copies.",
            source.levelName.c_str(), source.levelName.c_str(), kTrackFileNameLimit,
            static_cast<int>(kPodNameLimit));
        return fail(text);
    }
    worldName = *cloneName;

    const std::string extension = situationFile.extension().string();
    source.si3 = platform::EqualsNoCase(extension, ".SI3");

    {
        // The level is looked up by the whole first line, extension included, not by the shortened
        // levelName.
        const std::optional<fs::path> levelPath = source.Find("LEVELS\\" + firstLine);
        PodFile levelFile;
        if (!levelPath || !levelFile.Open(*levelPath, openError))
            return fail("Can't open LVL file!");
        PodEntryStream level(levelFile, 0, levelFile.Size());
        source.level = &level;
        std::string stepError;
        if (!CloneLevelFiles(source, stepError))
            return fail(stepError);
        // The stream is local to this block, so the pointer must not outlive it.
        source.level = nullptr;
    }

    // The first line is already consumed, so the sections are read on from the second.
    source.situation = &situation;
    {
        std::string stepError;
        if (!CloneSituationSections(source, stepError))
            return fail(stepError);
    }
    situationFileBytes.Close();

    const std::string sideStem = "WORLD\\" + source.levelName;
    auto sideFile = [&](const char* ext, bool* opened) -> std::optional<std::vector<uint8_t>> {
        if (opened)
            *opened = false;
        // A stem of 59 characters and an extension of four, dot included, make at most 63.
        const std::optional<fs::path> path = source.Find(sideStem.substr(0, 59) + ext);
        if (!path)
            return std::nullopt;
        return ReadCloneFile(*path, kMaxCloneSideFileBytes, opened);
    };
    if (const std::optional<std::vector<uint8_t>> bytes = sideFile(".WFL", nullptr))
        ReadWaterfallsFromPod(*bytes);
    {
        std::optional<std::vector<uint8_t>> storedMap;
        if (const std::optional<std::vector<uint8_t>> bytes = sideFile(".WTR", nullptr))
            storedMap = ReadLakesFromPod(*bytes);
        // Runs with or without a WTR file; null tells it that there is no stored map.
        RebuildLakesAfterLoad(storedMap ? &*storedMap : nullptr);
    }
    {
        bool opened = false;
        const std::optional<std::vector<uint8_t>> bytes = sideFile(".CPX", &opened);
        // No CPX file leaves the rules alone. One that opened but was empty, too large or
        // unreadable still reaches ApplyRaceRules, as null, which keeps it distinct from an absent
        // file.
        if (opened)
            ApplyRaceRules(bytes ? &*bytes : nullptr, sideStem + ".CPX");
    }

    if (podHeightScaleSet)
        SetVersion6TallAsNeeded();
    // The updates come after the last side file, so they work on everything the clone took in.
    UpdateObjectClearances();
    UpdateWorldNameAutoFlag();
    return true;
}
