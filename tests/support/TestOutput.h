#pragma once

// What a test keeps for people to look at after the run (screenshots, written
// pods) lies under the tests' output folder by a fixed name. Two copies of a
// test program can keep the same file at once, so each is put there whole:
// written beside it under a name of this process, then renamed over it.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <unistd.h>

// Keeps name (a path under the output folder) as what write puts in the file
// it is given; whether it was written and is in place.
inline bool WriteTestOutput(const std::string& name,
                            const std::function<bool(const std::string& path)>& write)
{
    namespace fs = std::filesystem;
    const fs::path kept = fs::path(ORMEL_TEST_OUTPUT) / name;
    std::error_code error;
    fs::create_directories(kept.parent_path(), error);
    // The name ends as the kept one does, so that a writer that goes by the
    // extension writes the same kind of file.
    const fs::path partial =
        kept.parent_path() / (".part-" + std::to_string(::getpid()) + "-" + kept.filename().string());
    bool written = !error && write(partial.string());
    if (written) {
        fs::rename(partial, kept, error);
        written = !error;
    }
    fs::remove(partial, error);
    return written;
}

// Keeps a copy of file as name under the output folder; whether it is in place.
inline bool KeepTestOutput(const std::filesystem::path& file, const std::string& name)
{
    return WriteTestOutput(name, [&](const std::string& path) {
        std::error_code error;
        std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing, error);
        return !error;
    });
}
