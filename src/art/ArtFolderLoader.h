#pragma once

// The Textures window's Art-folder loader: a background thread that lists the
// usable textures of the track's Art folder (PNG, then TGA, then RAW names, a
// few directory entries at a time) and fills the page of thumbnails the folder
// pane shows. The window and the loader share the page slots, the counters,
// the name table and the thumbnail cache under one lock; the loader reaches
// the window only through the page-filled callback, which must do no more than
// post a message.

#include "art/LegacyArt.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

inline constexpr int kLoaderNameCapacity = 8192;
inline constexpr std::size_t kLoaderNameLength = 23;
inline constexpr int kLoaderPageSlots = 256;
inline constexpr int kThumbnailCacheEntries = 96;
inline constexpr int kLoaderEntriesPerStep = 24;
inline constexpr int kLoaderWaitMs = 333;
inline constexpr int kPostNamesOnly = 2;

struct TexturePageSlot
{
    std::string name;
    int edge = 64;                                // 32, 64 or 256
    std::vector<uint8_t> pixels;                  // edge x edge palette indices, top row first
    std::array<uint8_t, kActFileBytes> palette{}; // its own palette, R,G,B
    bool remapped = false;                        // pixels already in the track palette (or emptied)
};

struct ThumbnailCacheEntry
{
    std::string name;            // empty: holds nothing
    std::vector<uint8_t> pixels; // 64 x 64
    std::array<uint8_t, kActFileBytes> palette{};
};

// What the loader reads the folder with: fixed from one scan to the next.
struct ArtLoaderSetup
{
    std::string folder; // the track's Art folder
    std::string filter; // the "Texture Filter" setting
    // The track's terrain texture names ("ART\ROCK.RAW"): their HD files
    // decode without a border. A copy: the loader never touches the track.
    std::unordered_set<std::string> terrainNames;
};

// folder, a separator unless it ends in one, then "*", the filter when it holds
// an asterisk, or the filter between two asterisks; then the extension.
std::string BuildArtFindPattern(const std::string& folder, const std::string& filter,
                                const std::string& extension);
// The file-name part of that pattern.
std::string ArtFileNamePattern(const std::string& filter, const std::string& extension);
// The page spin's upper end: (names - 1) / page when the names fill more than
// one page, else 1.
int FolderPageSpinMax(int names, int pageSize);
// A folder slot's picture from a legacy .RAW's bytes (at most 65,536 used) and
// its .ACT's (a short one keeps the default colours past its end).
void FillSlotFromLegacyBytes(TexturePageSlot& slot, std::span<const uint8_t> raw,
                             std::span<const uint8_t> act, bool haveAct);

// The "HD textures skipped" report is shown once for the same failures in the
// same folder: the text to show, or none.
struct HdSkipMemory
{
    std::string folder;
    int32_t failures = 0;
};
std::optional<std::string> HdSkipReportText(HdSkipMemory& memory, const std::string& folder,
                                            const ConversionReport& report);

// The folder pane's file commands on a legacy pair NAME.RAW + NAME.ACT of a
// folder, found whatever their letter case; HD sources are never touched.
// Deletes both; false with the reason when a file stays or none was there.
bool DeleteLegacyPair(const std::string& folder, const std::string& name, std::string& err);
// Neither name.raw nor name.act exists in the folder.
bool LegacyPairNameFree(const std::string& folder, const std::string& name);
// Moves the .ACT and then the .RAW to the new name, never over an existing
// file; when the second move fails the first is moved back. False with the
// reason.
bool RenameLegacyPair(const std::string& folder, const std::string& from, const std::string& to,
                      std::string& err);

class ArtFolderLoader
{
public:
    // Runs on the loader thread: (names found, 1 when a page was filled, or
    // kPostNamesOnly when only more names were found).
    using PostFn = std::function<void(int names, int pageFilled)>;

    ArtFolderLoader();
    ~ArtFolderLoader();
    ArtFolderLoader(const ArtFolderLoader&) = delete;
    ArtFolderLoader& operator=(const ArtFolderLoader&) = delete;

    // Starts the thread unless it runs.
    void Start(ArtLoaderSetup setup, PostFn post);
    // Sets quit and waits until the thread has ended.
    void Stop();
    bool Running() const { return thread.joinable(); }

    // The three flags; each is cleared when the loader takes it.
    void RequestPage();
    void RequestRescan(ArtLoaderSetup setup);

    // The lock over everything below; the window holds it while it reads or
    // writes the shared state.
    std::mutex& Mutex() { return mutex; }
    // Guarded by Mutex().
    std::vector<TexturePageSlot>& Slots() { return slots; }
    int firstIndex = 0;
    int pageSize = 24;
    int filled = 0;
    int NamesFound() const { return int(names.size()); }
    const std::vector<std::string>& Names() const { return names; }

    // The loader's steps, callable without the thread (tests): start over, one
    // scan step, one page fill. ScanStep returns false once the scan is done.
    void Configure(ArtLoaderSetup newSetup) { setup = std::move(newSetup); } // only while not running
    void Restart();
    bool ScanStep();
    void FillPage();
    bool ScanFinished() const { return finished; }

private:
    void Run();
    int NamesFoundLocked();
    void ReadSlot(const std::string& name, TexturePageSlot& out);

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool quitFlag = false;
    bool pageFlag = false;
    bool rescanFlag = false;
    std::optional<ArtLoaderSetup> pendingSetup;
    PostFn post;

    // Shared.
    std::vector<TexturePageSlot> slots;
    std::vector<std::string> names;
    std::array<ThumbnailCacheEntry, kThumbnailCacheEntries> cache;
    int cacheIndex = 0;

    // The loader's own.
    ArtLoaderSetup setup;
    std::unordered_set<std::string> seen; // upper-case names already listed
    int pass = 0;
    std::optional<std::filesystem::directory_iterator> search;
    bool finished = false;
};
