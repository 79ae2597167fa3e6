#pragma once

// Helpers shared by the fuzz targets: the input as a span, a private temporary
// folder for readers that take a path, and a check that stops the run when a
// reader breaks a promise its header makes (libFuzzer keeps the input).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

inline std::span<const uint8_t> Bytes(const uint8_t* data, std::size_t size)
{
    return {data, size};
}

// Stops the run with a message; the input that led here is saved as a crash.
[[noreturn]] inline void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::fuzz::Broken(#condition);                                                                      \
    } while (false)

// A folder of this process under the temporary folder (TMPDIR), removed at exit.
inline const std::filesystem::path& TempFolder()
{
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ormel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            Broken("cannot create the temporary folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(TempFolder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Writes the bytes to name inside the temporary folder; its path.
inline std::string WriteTempFile(std::string_view name, std::span<const uint8_t> bytes)
{
    const std::filesystem::path path = TempFolder() / std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Broken("cannot write a temporary file");
    return path.string();
}

inline void RemoveTempFile(std::string_view name)
{
    std::error_code ignored;
    std::filesystem::remove(TempFolder() / std::string(name), ignored);
}

// Takes the first byte off the input as a choice (0 for an empty input).
inline uint8_t TakeByte(std::span<const uint8_t>& bytes)
{
    if (bytes.empty())
        return 0;
    const uint8_t value = bytes[0];
    bytes = bytes.subspan(1);
    return value;
}

} // namespace fuzz
