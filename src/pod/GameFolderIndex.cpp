/*
 * Finds game files by name, first inside the pods that "pod.ini" lists and then as loose files in
 * the game folder, and gives their size or bytes. The public queries begin with Refresh, which at
 * intervals compares a signature of file stamps and calls Rebuild when it differs. Rebuild reads
 * the pod directories and fills an open-addressed hash table whose slots name a pod and an entry
 * in it; Find probes that table with an upper-case key. Loose files that were asked for are
 * remembered across rebuilds and take part in the signature, so their changes also renew the
 * index.
 */
#include "pod/GameFolderIndex.h"

#include "platform/Clock.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Keeps at most size - 1 characters, as a terminated field of size bytes would. size must be at
// least 1, since 0 would wrap.
std::string Cut(std::string_view text, std::size_t size)
{
    return std::string(text.substr(0, std::min(text.size(), size - 1)));
}

bool HasDrive(std::string_view name)
{
    return name.size() >= 2 && name[1] == ':';
}

// A name such as "C:GAME" counts as absolute too, because only the colon in second place is looked
// at.
bool IsAbsoluteName(std::string_view name)
{
    return HasDrive(name) || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

// The game's names use backslashes; the folder on disk may differ in case
// from them, so a part that is not there as written is matched without case.
std::string FindOnDisk(const std::string& path)
{
    std::error_code ec;
    // The spelling as given wins and saves listing any folder.
    if (fs::exists(path, ec))
        return path;
    const fs::path wanted(path);
    // Empty for a relative path, which is why the listing below falls back to ".".
    fs::path at = wanted.root_path();
    for (const fs::path& part : wanted.relative_path()) {
        fs::path next = at / part;
        if (!fs::exists(next, ec)) {
            bool found = false;
            // The error_code forms make an unreadable folder end the loop as "not found" instead
            // of throwing.
            for (fs::directory_iterator it(at.empty() ? fs::path(".") : at, ec), end; !ec && it != end;
                 it.increment(ec)) {
                if (EqualsNoCase(it->path().filename().string(), part.string())) {
                    next = at / it->path().filename();
                    found = true;
                    break;
                }
            }
            // The path comes back as it was asked for, so a caller can still stat or remember a
            // file that does not exist yet.
            if (!found)
                return path;
        }
        at = next;
    }
    return at.string();
}

} // namespace

// The sum wraps modulo 2^32 by design of the hash. The cast keeps bytes above 127 from being added
// as negative numbers where char is signed. "A" gives 5381 * 33 + 65 = 177638.
uint32_t HashDjb2(std::string_view key)
{
    uint32_t h = 5381;
    for (const char c : key)
        h = h * 33 + static_cast<uint8_t>(c);
    return h;
}

std::string GameFolderPath(std::string_view folder, std::string_view name)
{
    std::string result;
    if (IsAbsoluteName(name) || folder.empty()) {
        result = std::string(name);
    } else {
        result = std::string(folder);
        if (result.back() != '\\' && result.back() != '/')
            result += '/';
        result += name;
    }
    result = Cut(result, kGameFolderPathCapacity);
    // The game writes its names with backslashes; this system's paths use '/'.
    if (!HasDrive(result))
        std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The key is upper case because Rebuild stores entry names that way and Find compares them
// exactly. Folder "ART" and name "a.raw" give "ART\A.RAW"; with keepName, a name that has a
// backslash of its own ignores the folder.
std::optional<std::string> MakeGameFileKey(std::string_view folder, std::string_view name, bool keepName,
                                           std::size_t size)
{
    if (name.empty())
        return std::nullopt;
    std::string key;
    if (folder.empty() || (keepName && name.find('\\') != std::string_view::npos))
        key = std::string(name);
    else
        key = std::string(folder) + "\\" + std::string(name);
    // size counts a terminator, so the longest key has size - 1 characters. A longer one is
    // refused, since a cut key could match another file.
    if (key.size() >= size)
        return std::nullopt;
    return UpperAscii(key);
}

// Joins the modification time in nanoseconds and the size by exclusive or, one 32-bit half at a
// time. A missing file has a stamp of its own, so a file that appears or vanishes normally alters
// the signature as well.
uint64_t GameFileStamp(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return kMissingFileStamp;
    const uint64_t time = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                          static_cast<uint64_t>(info.st_mtim.tv_nsec);
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    return (((time >> 32) ^ (size >> 32)) << 32) | ((time & 0xFFFFFFFFull) ^ (size & 0xFFFFFFFFull));
}

// Expects a count followed by that many names separated by white space. found is set even when the
// count is unreadable or not positive: the file exists, so the caller gets an empty list and not
// the default pods.
PodIniList ParsePodIni(std::string_view text)
{
    PodIniList list;
    list.found = true;
    std::istringstream in{std::string(text)};
    long long count = 0;
    if (!(in >> count) || count <= 0)
        return list;
    std::string word;
    for (long long i = 0; i < count; ++i) {
        // A new word is read only when the last one is used up. Each piece uses up one of the
        // count, so a 100-character word takes two places, as names of 79 and 21 characters.
        if (word.empty() && !(in >> word))
            break;
        // A longer word is read in pieces of 79 characters, the rest as the next name.
        std::string name = word.substr(0, std::min(word.size(), kPodIniNameLimit));
        word.erase(0, name.size());
        // Names past the limit are still read so that dropped can count them; Rebuild starts
        // notOpened_ from that number.
        if (static_cast<int>(list.names.size()) < kMaxIndexedPods)
            list.names.push_back(std::move(name));
        else
            ++list.dropped;
    }
    return list;
}

PodIniList ReadPodIni(const std::string& gameFolder)
{
    const std::string path = FindOnDisk(GameFolderPath(gameFolder, "pod.ini"));
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // The regular-file test is needed because a folder of that name may open as a stream on some
    // systems.
    if (!in || !fs::is_regular_file(path, ec)) {
        PodIniList list;
        list.names = {"system\\startup.pod", "system\\truck.pod", "system\\game.pod", "system\\ui.pod"};
        return list;
    }
    // "pod.ini" is a short text; a damaged one is read no further than a few names need.
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the stream's fail state, yet gcount still tells how many
    // bytes arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ParsePodIni(text);
}

GameFolderIndex& TheGameFolderIndex()
{
    static GameFolderIndex index;
    return index;
}

// The path is cut before the comparison, so setting the same overlong path twice does not discard
// the index. A new folder also drops the loose files, which belong to the old one, and Free clears
// built_, so the next query rebuilds without waiting for the interval.
void GameFolderIndex::SetGameFolder(std::string_view path)
{
    const std::string cut = Cut(path, kGameFolderPathCapacity);
    if (cut == folder_)
        return;
    looseFiles_.clear();
    folder_ = cut;
    Free();
}

bool GameFolderIndex::FolderIsDirectory() const
{
    std::error_code ec;
    return !folder_.empty() && fs::is_directory(folder_, ec);
}

// Leaves folder_, looseFiles_ and generation_ alone: Rebuild calls this first, and the watched
// files and the rising generation number must outlast it. Emptying sizeCache_ here is what makes
// remembered sizes go out of date.
void GameFolderIndex::Free()
{
    pods_.clear();
    table_.clear();
    sizeCache_.clear();
    podNames_.clear();
    notOpened_ = 0;
    podIniFound_ = false;
    built_ = false;
}

// Multiplying before each addition makes the order of the files matter, so equal stamps in other
// places give another value. podNames_ also holds pods that failed to open, so replacing such a
// pod is noticed.
uint64_t GameFolderIndex::Signature() const
{
    uint64_t s = GameFileStamp(FindOnDisk(GameFolderPath(folder_, "pod.ini")));
    for (const std::string& name : podNames_)
        s = s * kFnvPrime64 + GameFileStamp(FindOnDisk(GameFolderPath(folder_, name)));
    // A file asked for before it existed may appear under another case.
    for (const std::string& path : looseFiles_)
        s = s * kFnvPrime64 + GameFileStamp(FindOnDisk(path));
    return s;
}

void GameFolderIndex::Refresh()
{
    const uint32_t now = platform::CurrentClock().TickCount();
    if (built_) {
        if (folder_.empty())
            return;
        // The unsigned difference stays right when the tick counter wraps: now 5 and lastCheck_
        // 0xFFFFFFFB give 10.
        if (now - lastCheck_ < kGameFolderCheckInterval)
            return;
        // Set before the comparison so that an unchanged folder is not stamped again on the next
        // call.
        lastCheck_ = now;
        if (FolderIsDirectory() == folderExisted_ && Signature() == signature_)
            return;
    }
    Rebuild();
}

void GameFolderIndex::Rebuild()
{
    // Free clears built_, so it has to run before built_ is set below.
    Free();
    ++generation_;
    built_ = true;
    folderExisted_ = FolderIsDirectory();
    lastCheck_ = platform::CurrentClock().TickCount();
    if (folder_.empty())
        return;

    PodIniList list = ReadPodIni(folder_);
    podIniFound_ = list.found;
    notOpened_ = list.dropped;
    std::size_t total = 0;
    try {
        for (const std::string& name : list.names) {
            // The index reads inside the game folder only.
            if (IsAbsoluteName(name) || name.find("..") != std::string::npos) {
                ++notOpened_;
                continue;
            }
            // Recorded before the pod is opened, so that Signature watches it even if opening
            // fails.
            podNames_.push_back(name);
            Pod pod;
            pod.path = FindOnDisk(GameFolderPath(folder_, name));
            PodFile file;
            PodDirectory directory;
            std::string error;
            if (!file.Open(pod.path, error) ||
                !ReadPodDirectory(file, directory, error, PodCountLimits{0, kMaxIndexedPodEntries})) {
                ++notOpened_;
                continue;
            }
            pod.entries = std::move(directory.entries);
            for (PodEntry& entry : pod.entries)
                entry.name = UpperAscii(entry.name);
            total += pod.entries.size();
            pods_.push_back(std::move(pod));
        }
        // The capacity is a power of two, so the mask can replace a division, and at least twice
        // the entry count, so free slots remain to end each probe. 100 entries give 256, the first
        // doubling of 16 that reaches 200.
        std::size_t capacity = 16;
        while (capacity < total * 2)
            capacity *= 2;
        table_.assign(capacity, Slot{});
        const std::size_t mask = capacity - 1;
        // Pods go in by their order in "pod.ini", which decides who keeps a name that occurs
        // twice.
        for (int p = 0; p < static_cast<int>(pods_.size()); ++p) {
            const std::vector<PodEntry>& entries = pods_[static_cast<std::size_t>(p)].entries;
            for (int e = 0; e < static_cast<int>(entries.size()); ++e) {
                const std::string& name = entries[static_cast<std::size_t>(e)].name;
                std::size_t at = HashDjb2(name) & mask;
                bool taken = false;
                // Linear probing: a slot whose pod is negative is free, and a slot held by another
                // name moves the search on by one, wrapping at the end of the table.
                while (table_[at].pod >= 0) {
                    const Slot& slot = table_[at];
                    if (pods_[static_cast<std::size_t>(slot.pod)].entries[static_cast<std::size_t>(slot.entry)].name ==
                        name) {
                        taken = true; // the earlier pod keeps the name
                        break;
                    }
                    at = (at + 1) & mask;
                }
                if (!taken)
                    table_[at] = Slot{p, e};
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory leaves no table, so Find reports nothing and queries go on to loose files.
        table_.clear();
    }
    // Has to follow the loop above, since Signature reads the podNames_ it filled.
    signature_ = Signature();
    // Taken again so that the interval runs from the end of a build that may have been long.
    lastCheck_ = platform::CurrentClock().TickCount();
}

// A number that differs from one seen earlier tells the caller that the index was rebuilt in
// between.
uint32_t GameFolderIndex::GetGeneration()
{
    Refresh();
    return generation_;
}

// Answers from the state noted at the last rebuild, so a change of the folder can show up to one
// check interval late.
bool GameFolderIndex::GameFolderExists()
{
    Refresh();
    return folderExisted_;
}

// Counts only the pods that were opened and whose directory was read.
int GameFolderIndex::GetPodCount()
{
    Refresh();
    return static_cast<int>(pods_.size());
}

// The key must already be upper case, as MakeGameFileKey returns it. The two indexes refer to
// pods_ and its entries and lose their meaning at the next rebuild.
std::optional<std::pair<int, int>> GameFolderIndex::Find(const std::string& key) const
{
    if (table_.empty() || key.size() >= 32)
        return std::nullopt;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = HashDjb2(key) & mask, probes = 0; probes < table_.size(); at = (at + 1) & mask, ++probes) {
        const Slot& slot = table_[at];
        // A free slot proves the key absent: Rebuild would have used it, and single slots are
        // never emptied afterwards.
        if (slot.pod < 0)
            return std::nullopt;
        if (pods_[static_cast<std::size_t>(slot.pod)].entries[static_cast<std::size_t>(slot.entry)].name == key)
            return std::make_pair(slot.pod, slot.entry);
    }
    return std::nullopt;
}

void GameFolderIndex::RememberLooseFile(const std::string& path)
{
    for (const std::string& known : looseFiles_)
        if (EqualsNoCase(known, path))
            return;
    // When the list is full, the file remembered longest ago makes room.
    if (static_cast<int>(looseFiles_.size()) >= kRememberedLooseFiles)
        looseFiles_.erase(looseFiles_.begin());
    looseFiles_.push_back(Cut(path, kGameFolderPathCapacity));
    // Remembering a file must not make the next check rebuild by itself.
    if (built_)
        signature_ = Signature();
}

// Looks in the pods, then in the cached sizes, then on disk, and gives -1 when there is no folder,
// no usable key or no such file.
int64_t GameFolderIndex::GetFileSize(std::string_view folder, std::string_view name)
{
    Refresh();
    if (folder_.empty())
        return -1;
    const std::optional<std::string> key = MakeGameFileKey(folder, name, true);
    if (!key)
        return -1;
    if (const auto found = Find(*key))
        return pods_[static_cast<std::size_t>(found->first)].entries[static_cast<std::size_t>(found->second)].size;
    for (const SizeRecord& record : sizeCache_)
        if (record.key == *key)
            return record.size;
    // The key is upper case, so FindOnDisk is what reaches a file stored in another case.
    const std::string path = FindOnDisk(GameFolderPath(folder_, *key));
    std::error_code ec;
    int64_t size = -1;
    if (fs::is_regular_file(path, ec)) {
        const uintmax_t bytes = fs::file_size(path, ec);
        if (!ec)
            size = static_cast<int64_t>(bytes & 0xFFFFFFFFu);
    }
    // A missing file is remembered and cached as -1 too. Once it appears its stamp alters the
    // signature, and the rebuild that follows clears the cached answer.
    RememberLooseFile(path);
    if (static_cast<int>(sizeCache_.size()) < kLooseSizeCacheCapacity)
        sizeCache_.push_back({*key, size});
    return size;
}

std::optional<std::vector<uint8_t>> GameFolderIndex::ReadFile(std::string_view folder, std::string_view name,
                                                             std::string* path)
{
    Refresh();
    if (folder_.empty())
        return std::nullopt;
    // keepName is false here, so the folder goes in front even of a name with a backslash of its
    // own, unlike in GetFileSize.
    const std::optional<std::string> key = MakeGameFileKey(folder, name, false);
    if (!key)
        return std::nullopt;
    std::string source;
    uint64_t offset = 0;
    std::optional<uint64_t> size;
    // For a file in a pod, the source is the pod itself and the entry tells which part of it to
    // read; a loose file is read from offset 0.
    if (const auto found = Find(*key)) {
        const Pod& pod = pods_[static_cast<std::size_t>(found->first)];
        source = pod.path;
        offset = pod.entries[static_cast<std::size_t>(found->second)].offset;
        size = pod.entries[static_cast<std::size_t>(found->second)].size;
    } else {
        source = FindOnDisk(GameFolderPath(folder_, *key));
        RememberLooseFile(source);
    }
    // Set before the file is tested, so the caller can name the file even when reading fails. The
    // earlier returns leave *path untouched.
    if (path)
        *path = Cut(source, kGameFolderPathCapacity);

    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return std::nullopt;
    const uintmax_t fileSize = fs::file_size(source, ec);
    if (ec)
        return std::nullopt;
    // No size yet means a loose file, which is read whole if it is under 2 GiB. A pod entry must
    // end inside the pod as it is now, which catches a pod shortened after its directory was read.
    if (!size) {
        if (fileSize >= (uintmax_t{1} << 31))
            return std::nullopt;
        size = fileSize;
    } else if (offset + *size > fileSize) {
        return std::nullopt;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(*size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read gives no value, not partial bytes. An empty file passes and gives an empty
    // vector, which differs from failure.
    if (!in || static_cast<std::size_t>(in.gcount()) != bytes.size())
        return std::nullopt;
    return bytes;
}
