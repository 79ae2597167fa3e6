#include "platform/Paths.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

std::optional<std::vector<std::string>> SplitGameName(std::string_view gameName)
{
    if (gameName.empty() || gameName.front() == '\\' || gameName.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= gameName.size()) {
        std::size_t end = gameName.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = gameName.size();
        std::string_view part = gameName.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

std::optional<fs::path> ToFsPath(const fs::path& folder, std::string_view gameName)
{
    auto parts = SplitGameName(gameName);
    if (!parts)
        return std::nullopt;
    fs::path path = folder;
    for (const auto& part : *parts)
        path /= part;
    return path;
}

namespace {

// Reads the folder's names into the listing; false (the listing empty) when
// the folder cannot be read, with the reason in error when it is given.
bool ReadNames(const fs::path& folder, FolderNames::Listing& listing, std::error_code* error = nullptr)
{
    listing = FolderNames::Listing{};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (error)
        *error = ec;
    if (ec)
        return false;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        listing.byUpperName[AsciiUpper(entry)].push_back(entry);
    }
    for (auto& [key, spellings] : listing.byUpperName)
        std::sort(spellings.begin(), spellings.end());
    return true;
}

// The spelling of the name the listing holds: the exact one, else the one
// that sorts first.
std::optional<std::string> SpellingIn(const FolderNames::Listing& listing, const std::string& name)
{
    const auto found = listing.byUpperName.find(AsciiUpper(name));
    if (found == listing.byUpperName.end())
        return std::nullopt;
    const auto& spellings = found->second;
    if (std::find(spellings.begin(), spellings.end(), name) != spellings.end())
        return name;
    return spellings.front();
}

// Case-folded listings of folders, re-read when a folder's time stamp changes.
// A listing also answers for the names it lacks: a missing file costs no
// listing, as long as the stamp would have shown a file added since.
struct Listing
{
    fs::file_time_type stamp;
    fs::file_time_type readAt; // when the folder was listed
    FolderNames::Listing names;
};

// The coarsest time stamp steps a folder may have (FAT's two seconds): a file
// added within one step of the last change may leave the stamp as it was.
constexpr auto kStampGrain = std::chrono::seconds(2);

std::mutex gListingMutex;
std::map<std::string, Listing> gListings;

// False when the folder cannot be read.
bool ReadListing(const fs::path& folder, fs::file_time_type stamp, Listing& listing)
{
    listing.stamp = stamp;
    listing.readAt = fs::file_time_type::clock::now();
    return ReadNames(folder, listing.names);
}

std::optional<std::string> LookUpEntry(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    fs::file_time_type stamp = fs::last_write_time(folder, ec);
    if (ec)
        return std::nullopt;
    std::lock_guard lock(gListingMutex);
    const auto [it, added] = gListings.try_emplace(folder.string());
    Listing& listing = it->second;
    bool fresh = added || listing.stamp != stamp;
    // The lambda below takes this copy: clang before 16 cannot capture a
    // structured binding, and the fuzz targets are built with clang.
    const auto place = it;
    // A folder that cannot be read now is not kept: making it readable does
    // not move its stamp, and it is read again at the next look-up.
    auto read = [&] {
        if (ReadListing(folder, stamp, listing))
            return true;
        gListings.erase(place);
        return false;
    };
    if (fresh && !read())
        return std::nullopt;
    std::optional<std::string> found = SpellingIn(listing.names, name);
    if (!found && !fresh && listing.readAt < listing.stamp + kStampGrain) {
        // Listed so soon after the last change that a file added since may
        // not have moved the stamp: look again rather than miss it.
        if (!read())
            return std::nullopt;
        found = SpellingIn(listing.names, name);
    }
    return found;
}

// Each component of the game name looked up in turn below the folder.
template <class LookUp>
std::optional<fs::path> FindEachPart(const fs::path& folder, std::string_view gameName, LookUp&& lookUp)
{
    auto parts = SplitGameName(gameName);
    if (!parts)
        return std::nullopt;
    fs::path path = folder;
    for (const auto& part : *parts) {
        auto entry = lookUp(path, part);
        if (!entry)
            return std::nullopt;
        path /= *entry;
    }
    return path;
}

// The key of a folder's listing: its path as written, without a separator at its end.
std::string FolderKey(const fs::path& folder)
{
    std::string key = folder.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

} // namespace

std::optional<fs::path> FindNoCase(const fs::path& folder, std::string_view gameName)
{
    return FindEachPart(folder, gameName, LookUpEntry);
}

const FolderNames::Listing* FolderNames::Held(const fs::path& folder, std::error_code* error)
{
    const std::string key = FolderKey(folder);
    auto it = listings_.find(key);
    if (it == listings_.end()) {
        // A folder that cannot be read now is not kept: it is read again at
        // the next look-up in it, as it may be made or opened meanwhile.
        Listing listing;
        if (!ReadNames(folder, listing, error))
            return nullptr;
        it = listings_.emplace(key, std::move(listing)).first;
    }
    return &it->second;
}

std::optional<fs::path> FolderNames::Find(const fs::path& folder, std::string_view gameName)
{
    return FindEachPart(folder, gameName, [this](const fs::path& at, const std::string& name) {
        const Listing* listing = Held(at);
        return listing ? SpellingIn(*listing, name) : std::optional<std::string>();
    });
}

bool FolderNames::Unreadable(const fs::path& folder)
{
    std::error_code error;
    if (Held(folder, &error))
        return false;
    return error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory;
}

void FolderNames::Forget(const fs::path& folder)
{
    listings_.erase(FolderKey(folder));
}

void FolderNames::Add(const fs::path& path)
{
    // A folder not listed yet shows the file when it is.
    const auto it = listings_.find(FolderKey(path.parent_path()));
    if (it == listings_.end())
        return;
    const std::string name = path.filename().string();
    std::vector<std::string>& spellings = it->second.byUpperName[AsciiUpper(name)];
    if (std::find(spellings.begin(), spellings.end(), name) == spellings.end()) {
        spellings.push_back(name);
        std::sort(spellings.begin(), spellings.end());
    }
}

bool MatchNoCase(std::string_view pattern, std::string_view name)
{
    // Iterative wildcard match with one back-track point for the last '*'.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace platform
