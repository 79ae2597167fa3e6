/*
 * Lists the textures of an art folder on a background thread and prepares one page of thumbnails
 * at a time. Start launches the thread; the request methods only set flags under the mutex and
 * wake it, and the thread's loop then rescans, fills the page or, when nothing is asked, scans a
 * little further. The names found, slots, cache and flags are shared under that mutex, while files
 * are read outside it. Free functions beside the loader build name patterns, word the report on
 * skipped pictures, and delete or rename a texture's .raw and .act files.
 */
#include "art/ArtFolderLoader.h"

#include "art/ArtFiles.h"
#include "art/TextureImport.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "pod/DefaultPalette.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// 256 x 256 pixels at one byte each; every slot's pixel buffer is given this size, whatever its
// edge.
constexpr std::size_t kLargestRaw = 65536;
// Indexed by the scan's pass number. ScanStep relies on .raw being the third, at index 2, and on
// there being no fourth.
const char* const kPassExtensions[] = {".png", ".tga", ".raw"};

std::optional<std::vector<uint8_t>> ReadUpTo(const fs::path& path, std::size_t limit)
{
    std::vector<uint8_t> bytes(limit);
    const int got = ReadFileHead(path.string(), bytes);
    if (got < 0)
        return std::nullopt;
    // Cut to what was read, so the length tells how much the file really gave; a read error leaves
    // it empty.
    bytes.resize(std::size_t(got));
    return bytes;
}

} // namespace

// A filter without a star matches anywhere in the name: "rock" with ".png" gives "*rock*.png",
// while "ro*" is kept and gives "ro*.png". An empty filter gives "*.png".
std::string ArtFileNamePattern(const std::string& filter, const std::string& extension)
{
    std::string pattern;
    if (filter.empty())
        pattern = "*";
    else if (filter.find('*') != std::string::npos)
        pattern = filter;
    else
        pattern = "*" + filter + "*";
    return pattern + extension;
}

std::string BuildArtFindPattern(const std::string& folder, const std::string& filter,
                                const std::string& extension)
{
    std::string out = folder;
    if (out.empty() || (out.back() != '\\' && out.back() != '/'))
        out += '\\';
    return out + ArtFileNamePattern(filter, extension);
}

int FolderPageSpinMax(int names, int pageSize)
{
    if (pageSize < 1 || names <= pageSize)
        return 1;
    // The last page's index counted from 0: 25 names at 12 a page give 24 / 12 = 2, and 24 names
    // give 23 / 12 = 1. The test above also keeps a page size of 0 out of the division.
    return (names - 1) / pageSize;
}

void FillSlotFromLegacyBytes(TexturePageSlot& slot, std::span<const uint8_t> raw,
                             std::span<const uint8_t> act, bool haveAct)
{
    // A length that matches no known edge is shown as 64 x 64.
    slot.edge = RawSizeToEdge(raw.size());
    if (slot.edge == 0)
        slot.edge = 64;
    // Zeros fill whatever a short file leaves open, and bytes beyond the buffer are dropped, so a
    // file of any length can be shown.
    slot.pixels.assign(kLargestRaw, 0);
    std::copy_n(raw.begin(), std::min(raw.size(), kLargestRaw), slot.pixels.begin());
    slot.palette = BuiltInDefaultPalette();
    if (haveAct) {
        // Only whole groups of three bytes are taken: 100 bytes give 99, or 33 colours. The
        // built-in palette stays for the rest.
        const std::size_t whole = std::min(act.size(), kActFileBytes) / 3 * 3;
        std::copy_n(act.begin(), whole, slot.palette.begin());
    }
}

// Gives a text only when there is something new to tell: the memory holds the last folder and
// failure count reported, and the same pair again stays silent. A run without failures clears it,
// so a later failure is reported afresh.
std::optional<std::string> HdSkipReportText(HdSkipMemory& memory, const std::string& folder,
                                            const ConversionReport& report)
{
    if (report.failures <= 0) {
        memory = HdSkipMemory{};
        return std::nullopt;
    }
    // The cut comes before the comparison because the memory holds the cut form; a longer folder
    // would otherwise never match it.
    const std::string shown = folder.substr(0, 259);
    if (report.failures == memory.failures && platform::EqualsNoCase(shown, memory.folder))
        return std::nullopt;
    memory.folder = shown;
    memory.failures = report.failures;
    std::string text =
        "Some OTHER files in this ART folder cannot be used as HD textures, so they were skipped. "
        "This does not affect the textures you have loaded.\n\n";
    for (const std::string& line : report.lines) {
        text += "    ";
        text += line;
        text += "\n";
    }
    // The report may list fewer lines than it counts: 12 failures with 10 lines end in "...and 2
    // more."
    const int beyond = report.failures - int(report.lines.size());
    if (beyond > 0) {
        text += "    ...and ";
        text += std::to_string(beyond);
        text += " more.\n";
    }
    text += "\nEverything else in the folder converted normally.";
    return text;
}

namespace {

bool MoveNoReplace(const fs::path& from, const fs::path& to)
{
    // The kernel refuses the move when the target exists, in one step with the rename, so no file
    // created in between can be overwritten.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

bool DeleteLegacyPair(const std::string& folder, const std::string& name, std::string& err)
{
    const auto raw = FindArtFile(folder, name + ".raw");
    const auto act = FindArtFile(folder, name + ".act");
    if (!raw && !act) {
        err = "\"" + name + "\" has no .RAW or .ACT file to delete.";
        return false;
    }
    // One of the two files is enough. The .raw goes first, and a failure stops at once with that
    // file's name in err. A file that vanished since the lookup counts as a failure too, since
    // remove then returns false.
    for (const auto& file : {raw, act}) {
        std::error_code ec;
        if (file && (!fs::remove(*file, ec) || ec)) {
            err = "Could not delete \"" + file->filename().string() + "\".";
            return false;
        }
    }
    return true;
}

bool LegacyPairNameFree(const std::string& folder, const std::string& name)
{
    return !FindArtFile(folder, name + ".raw") && !FindArtFile(folder, name + ".act");
}

bool RenameLegacyPair(const std::string& folder, const std::string& from, const std::string& to,
                      std::string& err)
{
    const auto raw = FindArtFile(folder, from + ".raw");
    const auto act = FindArtFile(folder, from + ".act");
    if (!raw) {
        err = "\"" + from + "\" has no .RAW file to rename.";
        return false;
    }
    // The new files keep the old extensions' letter case.
    const auto target = [&](const fs::path& old) {
        return fs::path(folder) / (to + old.extension().string());
    };
    // The .act moves first and the .raw second, so a refused .raw leaves just one move to undo and
    // the pair keeps one name. Without an .act only the .raw is moved.
    if (act && !MoveNoReplace(*act, target(*act))) {
        err = "Could not rename \"" + act->filename().string() + "\".";
        return false;
    }
    if (!MoveNoReplace(*raw, target(*raw))) {
        err = "Could not rename \"" + raw->filename().string() + "\".";
        // The way back does not overwrite either; if the old name has been taken meanwhile, the
        // message says so.
        if (act && !MoveNoReplace(target(*act), *act))
            err += " \"" + target(*act).filename().string() + "\" could not be given its old name back.";
        return false;
    }
    return true;
}

ArtFolderLoader::ArtFolderLoader() = default;

ArtFolderLoader::~ArtFolderLoader()
{
    Stop();
}

// Does nothing while a thread is running; a new folder then goes through RequestRescan. The thread
// handle is not guarded by the mutex, so Start and Stop must not run at the same time.
void ArtFolderLoader::Start(ArtLoaderSetup newSetup, PostFn newPost)
{
    if (thread.joinable())
        return;
    {
        std::lock_guard lock(mutex);
        if (slots.empty())
            slots.resize(kLoaderPageSlots);
        setup = std::move(newSetup);
        post = std::move(newPost);
        // Requests left over from an earlier run must not reach the new thread, which scans the
        // setup given here.
        quitFlag = pageFlag = rescanFlag = false;
        pendingSetup.reset();
    }
    thread = std::thread([this] { Run(); });
}

// Waits for the thread to end. It looks at the flag only between steps, so a page being filled is
// finished first. The post function runs on that thread and must not call this, as a thread cannot
// join itself.
void ArtFolderLoader::Stop()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard lock(mutex);
        quitFlag = true;
    }
    // The lock is already released here: the thread needs it to see the flag, so joining while
    // holding it would hang.
    wake.notify_all();
    thread.join();
}

// Requests made before the thread wakes merge into one, as a flag holds no count.
void ArtFolderLoader::RequestPage()
{
    {
        std::lock_guard lock(mutex);
        pageFlag = true;
    }
    wake.notify_all();
}

void ArtFolderLoader::RequestRescan(ArtLoaderSetup newSetup)
{
    {
        std::lock_guard lock(mutex);
        // Only parked here; the loader thread moves it into setup itself, which lets that thread
        // read setup without the lock while scanning. A second request before then replaces the
        // first.
        pendingSetup = std::move(newSetup);
        rescanFlag = true;
    }
    wake.notify_all();
}

// Runs on the loader thread, which alone steps the search; the lock is for what other threads may
// look at.
void ArtFolderLoader::Restart()
{
    search.reset();
    std::lock_guard lock(mutex);
    if (slots.empty())
        slots.resize(kLoaderPageSlots);
    // An empty name marks an unused entry. Without this, a texture of the same name in the new
    // folder would show the old folder's picture.
    for (ThumbnailCacheEntry& entry : cache)
        entry.name.clear();
    cacheIndex = 0;
    names.clear();
    seen.clear();
    pass = 0;
    finished = false;
    filled = 0;
}

// Does a bounded piece of the listing, so that requests are served between pieces: it opens the
// folder for the current pass and looks at up to kLoaderEntriesPerStep entries, or ends the pass.
// The folder is listed once per extension, and false means the scan is over.
bool ArtFolderLoader::ScanStep()
{
    if (finished)
        return false;
    if (!search) {
        if (pass > 2) {
            finished = true;
            return false;
        }
        std::error_code ec;
        fs::directory_iterator it(setup.folder.empty() ? fs::path(".") : fs::path(setup.folder), ec);
        // An empty or unreadable folder is no error: each pass is skipped in turn and the scan
        // ends with no names.
        if (ec || setup.folder.empty()) {
            ++pass;
            return true;
        }
        search = std::move(it);
    }
    const std::string pattern = ArtFileNamePattern(setup.filter, kPassExtensions[pass]);
    for (int looked = 0; looked < kLoaderEntriesPerStep; ++looked) {
        std::error_code ec;
        if (*search == fs::directory_iterator()) {
            search.reset();
            ++pass;
            return true;
        }
        // Copied before the iterator moves on, since the increment may invalidate what it refers
        // to.
        const fs::directory_entry entry = **search;
        search->increment(ec);
        if (ec) {
            search.reset();
            ++pass;
            return true;
        }
        const std::string file = entry.path().filename().string();
        // The name is matched first, so files of other kinds cost no look at their type.
        if (!platform::MatchNoCase(pattern, file) || !entry.is_regular_file(ec) || ec)
            continue;
        bool usable = false;
        if (pass == 2) {
            const auto size = entry.file_size(ec);
            // A .raw has no header to check here; its size alone decides, and must belong to a
            // known edge.
            usable = !ec && RawSizeToEdge(size) != 0;
        } else {
            usable = IsHdTextureCandidate(setup.folder, file);
        }
        const std::size_t dot = file.find_last_of('.');
        const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
        // Unusable files leave before the name is marked as seen, so a bad "rock.png" does not
        // hide a good "rock.raw" found in a later pass.
        if (!usable || stem.empty() || stem.size() > kLoaderNameLength)
            continue;
        // One name a texture, whatever the letter case or the file kinds that carry it.
        if (!seen.insert(platform::AsciiUpper(stem)).second)
            continue;
        std::lock_guard lock(mutex);
        names.push_back(stem);
        // A full list ends the whole scan, not only this pass.
        if (int(names.size()) >= kLoaderNameCapacity) {
            search.reset();
            finished = true;
            return false;
        }
    }
    return true;
}

// Looks for the picture in the cache, then in the .raw, then in a PNG or TGA, and otherwise gives
// an empty 64 x 64 one, so the slot can always be drawn. It takes the lock itself for the cache
// and must be called without it.
void ArtFolderLoader::ReadSlot(const std::string& name, TexturePageSlot& out)
{
    out.name = name;
    out.edge = 64;
    {
        std::lock_guard lock(mutex);
        for (const ThumbnailCacheEntry& entry : cache) {
            if (!entry.name.empty() && entry.name == name) {
                out.pixels = entry.pixels;
                // An entry holds just 64 * 64 = 4096 pixels; the buffer grows back to the full
                // size that slots have.
                out.pixels.resize(kLargestRaw, 0);
                out.palette = entry.palette;
                return;
            }
        }
    }
    // The legacy pair's pixels (none when there is no .RAW) in its .ACT's colours.
    const auto fillLegacy = [&](std::span<const uint8_t> pixels) {
        std::optional<std::vector<uint8_t>> actBytes;
        if (auto act = platform::FindNoCase(setup.folder, name + ".act"))
            actBytes = ReadUpTo(*act, kActFileBytes);
        FillSlotFromLegacyBytes(out, pixels,
                                actBytes ? std::span<const uint8_t>(*actBytes) : std::span<const uint8_t>(),
                                actBytes.has_value());
    };
    if (auto raw = platform::FindNoCase(setup.folder, name + ".raw")) {
        const std::vector<uint8_t> bytes = ReadUpTo(*raw, kLargestRaw).value_or(std::vector<uint8_t>());
        std::error_code ec;
        // At most 65536 bytes were read, so their count cannot reveal a larger file. The size on
        // disk decides the edge, set after fillLegacy because that sets one too.
        const auto size = fs::file_size(*raw, ec);
        fillLegacy(bytes);
        out.edge = ec ? 64 : (RawSizeToEdge(size) ? RawSizeToEdge(size) : 64);
        return;
    }
    bool decoded = false;
    // The ".RAW" is there to be replaced: for a name such as "rock.v2", SetPathExtension would
    // otherwise take "v2" for the extension.
    if (auto hd = FindHdSourceFile(JoinArtPath(setup.folder, name + ".RAW"))) {
        if (auto bytes = ReadWholeFile(*hd)) {
            const bool noBorder = setup.terrainNames.count(TrackTextureNameForPath(*hd)) != 0;
            std::string err;
            auto picture = BuildLegacyTextureFromImage(*bytes, FileNamePart(*hd), noBorder, err);
            // The copy below trusts these numbers: a side of at most 256 with side * side indices
            // fits the 65536-byte buffer.
            if (picture && picture->side >= 1 && picture->side <= 256 &&
                picture->indices.size() == std::size_t(picture->side) * std::size_t(picture->side)) {
                out.edge = picture->side;
                out.pixels.assign(kLargestRaw, 0);
                std::copy(picture->indices.begin(), picture->indices.end(), out.pixels.begin());
                out.palette = picture->palette;
                decoded = true;
            }
        }
    }
    if (!decoded) {
        fillLegacy({});
        out.edge = 64;
    }
}

// Fills the slots from the page's first name on and then posts the count. The first index is taken
// once, so a page turned meanwhile is picked up by the next request; the page size is looked at
// again before each slot, so a smaller page ends the loop early.
void ArtFolderLoader::FillPage()
{
    int first = 0, size = 0;
    {
        std::lock_guard lock(mutex);
        filled = 0;
        first = firstIndex;
        size = std::clamp(pageSize, 0, kLoaderPageSlots);
        if (slots.empty())
            slots.resize(kLoaderPageSlots);
    }
    int k = 0;
    for (;; ++k) {
        std::string name;
        {
            std::lock_guard lock(mutex);
            const int i = first + k;
            if (k >= size || k >= std::clamp(pageSize, 0, kLoaderPageSlots) || i < 0 ||
                i >= int(names.size()))
                break;
            name = names[std::size_t(i)];
        }
        // Read without the lock: the window never waits for a file.
        TexturePageSlot picture;
        ReadSlot(name, picture);
        std::lock_guard lock(mutex);
        // Only 64 x 64 pictures fit a cache entry. Slots 0, 4, 8 and so on are never stored.
        if (picture.edge == 64 && k % 4 != 0) {
            ThumbnailCacheEntry& entry = cache[std::size_t(cacheIndex)];
            entry.name = name;
            entry.pixels.assign(picture.pixels.begin(), picture.pixels.begin() + 64 * 64);
            entry.palette = picture.palette;
            // The cache is a ring: once full, the next picture overwrites the oldest entry.
            cacheIndex = (cacheIndex + 1) % kThumbnailCacheEntries;
        }
        picture.remapped = false;
        slots[std::size_t(k)] = std::move(picture);
    }
    int found = 0;
    {
        std::lock_guard lock(mutex);
        // k is the number of slots filled, which Run compares with the page size to see whether
        // the page is still short.
        filled = k;
        found = int(names.size());
    }
    // Called after the lock is released, so the receiver may call RequestPage or RequestRescan
    // from it.
    if (post)
        post(found, 1);
}

// Takes the lock itself, so it must not be called by code that already holds it.
int ArtFolderLoader::NamesFoundLocked()
{
    std::lock_guard lock(mutex);
    return int(names.size());
}

void ArtFolderLoader::Run()
{
    // Below normal: listing and decoding never compete with the window.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
    Restart();
    for (;;) {
        bool quit = false, page = false, rescan = false;
        {
            std::unique_lock lock(mutex);
            // The timeout drives the scan: with no request pending, each wait that runs out leads
            // to one ScanStep.
            wake.wait_for(lock, std::chrono::milliseconds(kLoaderWaitMs),
                          [this] { return quitFlag || pageFlag || rescanFlag; });
            quit = std::exchange(quitFlag, false);
            if (!quit) {
                // One event a wake, in the order quit, rescan, page.
                rescan = std::exchange(rescanFlag, false);
                // A page request that arrives together with a rescan keeps its flag and is served
                // on the next round, from the restarted list.
                if (!rescan)
                    page = std::exchange(pageFlag, false);
            }
            if (rescan && pendingSetup) {
                setup = std::move(*pendingSetup);
                pendingSetup.reset();
            }
        }
        if (quit)
            break;
        if (rescan) {
            Restart();
            continue;
        }
        if (page) {
            FillPage();
            continue;
        }
        // Only the listing is over; the thread stays and goes on serving pages and rescans.
        if (finished)
            continue;
        const int before = NamesFoundLocked();
        ScanStep();
        bool shortPage = false;
        int found = 0;
        {
            std::lock_guard lock(mutex);
            // While names are still coming in, a page with free slots is asked for again: with 5
            // of 12 filled, the flag makes the next wait return at once and FillPage runs. The
            // last step of a scan does this too, so its names are not missed; after that the
            // finished test above ends the refilling.
            shortPage = filled < std::clamp(pageSize, 0, kLoaderPageSlots);
            if (shortPage)
                pageFlag = true;
            found = int(names.size());
        }
        // A full page is not filled again, but the page spin must still learn
        // of the names found since.
        if (!shortPage && found != before && post)
            post(found, kPostNamesOnly);
    }
    // Closes the folder on the thread that opened it, should the loop end in the middle of a pass.
    search.reset();
}
