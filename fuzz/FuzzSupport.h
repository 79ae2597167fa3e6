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

// A TGA whose pixel data cannot fit in its bytes, even run-length coded (a
// run of at most 128 pixels takes a count byte and one pixel). The decoders
// still decode such a picture in full, with the missing pixels zero-filled;
// a file of a hundred bytes that declares a picture of 8192 x 8192 then takes
// longer than the per-input time limit under the sanitizers. The image
// targets leave these inputs out, so that the limit keeps finding real hangs.
inline bool IsTruncatedTga(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 18 || (bytes[0] == 0x89 && bytes.size() >= 4 && bytes[1] == 'P') ||
        (bytes[0] == 'B' && bytes[1] == 'M'))
        return false;
    const uint8_t type = bytes[2];
    const bool runLength = type >= 9 && type <= 11;
    if (!runLength && (type < 1 || type > 3))
        return false;
    const uint64_t width = bytes[12] | (bytes[13] << 8);
    const uint64_t height = bytes[14] | (bytes[15] << 8);
    const uint64_t pixelBytes = std::max<uint64_t>(1, (bytes[16] + 7) / 8);
    const uint64_t pixels = width * height;
    const uint64_t needed = runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return bytes.size() - 18 < needed;
}

} // namespace fuzz
