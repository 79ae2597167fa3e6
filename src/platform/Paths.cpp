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

// Case-folded listings of folders, re-read when a folder's time stamp changes.
// A listing also answers for the names it lacks: a missing file costs no
// listing, as long as the stamp would have shown a file added since.
struct Listing
{
    fs::file_time_type stamp;
    fs::file_time_type readAt; // when the folder was listed
    std::map<std::string, std::vector<std::string>> byUpperName; // spellings, sorted
};

// The coarsest time stamp steps a folder may have (FAT's two seconds): a file
// added within one step of the last change may leave the stamp as it was.
constexpr auto kStampGrain = std::chrono::seconds(2);

std::mutex gListingMutex;
std::map<std::string, Listing> gListings;

void ReadListing(const fs::path& folder, fs::file_time_type stamp, Listing& listing)
{
    listing = Listing{};
    listing.stamp = stamp;
    listing.readAt = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        listing.byUpperName[AsciiUpper(entry)].push_back(entry);
    }
    for (auto& [key, spellings] : listing.byUpperName)
        std::sort(spellings.begin(), spellings.end());
}

std::optional<std::string> LookUpEntry(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    fs::file_time_type stamp = fs::last_write_time(folder, ec);
    if (ec)
        return std::nullopt;
    std::lock_guard lock(gListingMutex);
    auto [it, added] = gListings.try_emplace(folder.string());
    Listing& listing = it->second;
    bool fresh = added || listing.stamp != stamp;
    if (fresh)
        ReadListing(folder, stamp, listing);
    auto found = listing.byUpperName.find(AsciiUpper(name));
    if (found == listing.byUpperName.end() && !fresh && listing.readAt < listing.stamp + kStampGrain) {
        // Listed so soon after the last change that a file added since may
        // not have moved the stamp: look again rather than miss it.
        ReadListing(folder, stamp, listing);
        found = listing.byUpperName.find(AsciiUpper(name));
    }
    if (found == listing.byUpperName.end())
        return std::nullopt;
    const auto& spellings = found->second;
    if (std::find(spellings.begin(), spellings.end(), name) != spellings.end())
        return name;
    return spellings.front();
}

} // namespace

std::optional<fs::path> FindNoCase(const fs::path& folder, std::string_view gameName)
{
    auto parts = SplitGameName(gameName);
    if (!parts)
        return std::nullopt;
    fs::path path = folder;
    for (const auto& part : *parts) {
        auto entry = LookUpEntry(path, part);
        if (!entry)
            return std::nullopt;
        path /= *entry;
    }
    return path;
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
