#pragma once

// A read-only index of the installed game's files for the sky and light-glow
// previews: the entries of the pods that the game folder's "pod.ini" lists
// (earlier pods win), then loose files under the folder. It rebuilds itself
// when the folder, "pod.ini", a listed pod or a loose file it was asked for
// changes on disk (checked at most every 2,000 ms) and never writes to the
// game folder. Names from "pod.ini" that climb out of the folder ("..") or
// name an absolute path are skipped.

#include "pod/PodEntry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kGameFolderPathCapacity = 260;
inline constexpr int kMaxIndexedPods = 499;
inline constexpr std::size_t kPodIniNameLimit = 79;
inline constexpr std::size_t kGameFileKeyCapacity = 256;
inline constexpr int kLooseSizeCacheCapacity = 64;
inline constexpr int kRememberedLooseFiles = 64;
inline constexpr uint32_t kGameFolderCheckInterval = 2000; // ms
inline constexpr uint64_t kMissingFileStamp = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kFnvPrime64 = 0x100000001B3ull;
inline constexpr uint32_t kMaxIndexedPodEntries = 1000000;

// djb2: h = 5381, then h = h x 33 + byte, 32-bit.
uint32_t HashDjb2(std::string_view key);
// A name with a drive or a leading separator stays; any other is put under the folder.
std::string GameFolderPath(std::string_view folder, std::string_view name);
// FOLDER\NAME in upper case (the name alone without a folder, or with keepName
// when it already holds a backslash); none for an empty name or a key of size
// characters or more.
std::optional<std::string> MakeGameFileKey(std::string_view folder, std::string_view name, bool keepName,
                                           std::size_t size = kGameFileKeyCapacity);
// ((time high XOR size high) << 32) | (time low XOR size low) of the file, or
// kMissingFileStamp when its attributes cannot be read.
uint64_t GameFileStamp(const std::string& path);
// The names "pod.ini" lists, at most 499 kept, and how many were dropped;
// found is false (and the four system pods are listed) when it cannot be opened.
struct PodIniList
{
    std::vector<std::string> names;
    int dropped = 0;
    bool found = false;
};
PodIniList ReadPodIni(const std::string& gameFolder);
PodIniList ParsePodIni(std::string_view text);

class GameFolderIndex
{
public:
    void SetGameFolder(std::string_view path);
    const std::string& GetGameFolder() const { return folder_; }
    void Refresh();
    uint32_t GetGeneration();
    bool GameFolderExists();
    int GetPodCount();
    // Size in bytes, or -1.
    int64_t GetFileSize(std::string_view folder, std::string_view name);
    // The file's bytes, or none; path (when given) gets the pod's or the loose file's path.
    std::optional<std::vector<uint8_t>> ReadFile(std::string_view folder, std::string_view name,
                                                 std::string* path = nullptr);
    void Free();

    bool PodIniFound() const { return podIniFound_; }
    int NotOpenedCount() const { return notOpened_; }

private:
    struct Pod
    {
        std::string path;
        std::vector<PodEntry> entries;
    };
    struct Slot
    {
        int32_t pod = -1;
        int32_t entry = -1;
    };
    struct SizeRecord
    {
        std::string key;
        int64_t size = -1;
    };

    bool FolderIsDirectory() const;
    void Rebuild();
    uint64_t Signature() const;
    std::optional<std::pair<int, int>> Find(const std::string& key) const;
    void RememberLooseFile(const std::string& path);

    std::string folder_;
    bool built_ = false;
    uint32_t generation_ = 1;
    bool folderExisted_ = false;
    uint32_t lastCheck_ = 0;
    uint64_t signature_ = 0;
    std::vector<std::string> podNames_;
    bool podIniFound_ = false;
    int notOpened_ = 0;
    std::vector<Pod> pods_;
    std::vector<Slot> table_;
    std::vector<SizeRecord> sizeCache_;
    std::vector<std::string> looseFiles_;
};

// The one index of the program.
GameFolderIndex& TheGameFolderIndex();
