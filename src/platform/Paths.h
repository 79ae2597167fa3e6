#pragma once

// Game names and real paths. The game and the track name files in upper case
// with backslashes ("ART\ROCK.RAW"); a folder on disk may hold "rock.raw".
// Stored names keep their backslashes; only these functions turn them into
// paths, and they refuse any name that would leave the folder it is looked up
// in (a ".." component, a leading separator, a drive letter or any ':').

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// The length limit (in bytes, with the terminator) of the paths the program
// builds; refusals because of it reach the screen.
inline constexpr std::size_t kMaxPath = 260;

// The components of a game name split on '\' and '/', without empty and "."
// components; no value when the name is empty or would leave its folder.
std::optional<std::vector<std::string>> SplitGameName(std::string_view gameName);

// folder joined with the game name's components, as written (no look-up).
std::optional<std::filesystem::path> ToFsPath(const std::filesystem::path& folder, std::string_view gameName);

// The existing file or folder inside folder whose path matches the game name
// with ASCII case ignored. An exact spelling wins; among other spellings the
// one that sorts first. No value when nothing matches or the name is refused.
std::optional<std::filesystem::path> FindNoCase(const std::filesystem::path& folder,
                                                std::string_view gameName);

// The names in folders as listed once, for work that writes many files into
// folders no one else is expected to change meanwhile (copying a pod's art
// and models): a folder is listed the first time a name in it is looked up,
// and each file the work makes is added as it is made, so that no look-up
// lists a folder again. Find answers as FindNoCase does from what it holds; a
// file someone else makes meanwhile is not seen, so the work still creates
// its files exclusively and forgets a folder where that failed.
class FolderNames
{
public:
    // As FindNoCase, from the listings held.
    std::optional<std::filesystem::path> Find(const std::filesystem::path& folder, std::string_view gameName);
    // The folder is there but its names cannot be read (a folder one may
    // write into but not list): a look-up in it finds nothing, though a file
    // of the name in another letter case may be there, so no file may be
    // made in it. A folder that is not there is not such a folder.
    bool Unreadable(const std::filesystem::path& folder);
    // A file or folder made at path: found from now on.
    void Add(const std::filesystem::path& path);
    // The folder is listed again at the next look-up in it (when a file
    // could not be made there, someone else's may stand in the way).
    void Forget(const std::filesystem::path& folder);

    // A folder's names by their upper-case spelling, each with its spellings sorted.
    struct Listing
    {
        std::map<std::string, std::vector<std::string>> byUpperName;
    };

private:
    // The folder's listing, read now when it is not held yet; none when the
    // folder cannot be read, with the reason in error when it is given.
    const Listing* Held(const std::filesystem::path& folder, std::error_code* error = nullptr);

    std::map<std::string, Listing> listings_;
};

// Wildcard match of a whole name, ASCII case ignored: '*' any run, '?' one character.
bool MatchNoCase(std::string_view pattern, std::string_view name);

} // namespace platform
