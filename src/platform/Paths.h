#pragma once

// Game names and real paths. The game and the track name files in upper case
// with backslashes ("ART\ROCK.RAW"); a folder on disk may hold "rock.raw".
// Stored names keep their backslashes; only these functions turn them into
// paths, and they refuse any name that would leave the folder it is looked up
// in (a ".." component, a leading separator, a drive letter or any ':').

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// Wildcard match of a whole name, ASCII case ignored: '*' any run, '?' one character.
bool MatchNoCase(std::string_view pattern, std::string_view name);

} // namespace platform
