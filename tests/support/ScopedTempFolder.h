#pragma once

// Folders under the temporary folder that belong to one process alone. Two
// copies of a test program can run at once (ctest runs a test both on its own
// and in a group, and people start copies by hand), so no test may work in a
// folder of a fixed name: each is made new, under a name that no folder there
// has yet, which also keeps what a crashed earlier run left out of the way.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

// Makes a new, empty folder under base (the temporary folder unless given)
// whose name begins with stem (a slash in it taken as a dash) and the process
// id; throws when it cannot.
inline std::filesystem::path NewTempFolder(std::string_view stem, const std::filesystem::path& base = {})
{
    std::string name(stem);
    for (char& c : name)
        if (c == '/')
            c = '-';
    std::string pattern = ((base.empty() ? std::filesystem::temp_directory_path() : base) /
                           (name + std::to_string(::getpid()) + "-XXXXXX"))
                              .string();
    if (!::mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("cannot make a temporary folder", pattern,
                                                std::error_code(errno, std::generic_category()));
    return pattern;
}

// A new folder of this process (under base when given), removed with
// everything in it when the scope ends.
struct ScopedTempFolder
{
    explicit ScopedTempFolder(std::string_view stem, const std::filesystem::path& base = {})
        : path(NewTempFolder(stem, base))
    {
    }
    ~ScopedTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    std::filesystem::path path;
};

// The folders a program made and keeps to its end, removed when it ends.
struct MadeFolders
{
    std::set<std::filesystem::path> paths;

    ~MadeFolders()
    {
        for (const std::filesystem::path& path : paths) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};
