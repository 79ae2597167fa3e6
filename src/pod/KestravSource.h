#pragma once

// The folder tree of a track made with the Kestrav editor, as the clone reads
// it: the root that holds its WORLD, LEVELS and DATA folders, the situation
// and level files being read and the files they name. Names from the files
// are looked up inside the root only, whatever their letter case on disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PodEntryStream;

struct KestravSource
{
    std::filesystem::path root;
    std::filesystem::path situationPath;
    std::string levelName;               // upper case, at most 20 characters
    bool si3 = false;                    // the situation file is a ".SI3"
    PodEntryStream* situation = nullptr; // after its first line
    PodEntryStream* level = nullptr;

    // The regular file inside the root that the game name ("DATA\HILLS.RAW")
    // names; no value when there is none or the name would leave the root.
    std::optional<std::filesystem::path> Find(std::string_view gameName) const;
};

// Largest files the clone reads whole: side files, and height maps and images.
inline constexpr std::uint64_t kMaxCloneSideFileBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kMaxCloneHeightFileBytes = 32 * 1024 * 1024;

// The whole file when it holds 1..maxSize bytes and reads whole; opened tells
// whether it could be opened at all.
std::optional<std::vector<uint8_t>> ReadCloneFile(const std::filesystem::path& path, std::uint64_t maxSize,
                                                  bool* opened = nullptr);
// The file's first count bytes; no value when it holds fewer or cannot be read.
std::optional<std::vector<uint8_t>> ReadCloneFileStart(const std::filesystem::path& path, std::size_t count);
// The file's size, -1 when it cannot be taken.
int64_t CloneFileSize(const std::filesystem::path& path);
