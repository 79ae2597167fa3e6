#pragma once

// File and path helpers of the image module. Paths here are real paths of the
// machine, not game names. Art folders are shared with the games' own tools
// and hold names in any letter case, so a file looked for beside another one
// ("ROCK.PNG" beside "ROCK.RAW") is found whatever its case.

#include "platform/Paths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The largest file the module reads whole (64 MiB).
inline constexpr std::size_t kMaxImageFileBytes = 67108864;

// The whole file; no value when it cannot be opened, is empty, is larger than
// maxBytes or reads short, or when memory runs out (outOfMemory then set).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path,
                                                  std::size_t maxBytes = kMaxImageFileBytes,
                                                  bool* outOfMemory = nullptr);

// Reads up to buffer.size() bytes from the file's start: the number read, or
// -1 when the file cannot be opened.
int ReadFileHead(const std::string& path, std::span<uint8_t> buffer);

// Removes a file (never a folder), ignoring failure.
void RemoveQuietly(const std::string& path);

// Replaces the target with the bytes so that it is either the old file or the
// whole new one, never part of one (platform::SaveFileSafely).
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// The spelling on disk of the file the path names when a file of that name in
// another letter case exists in its folder; otherwise the path itself.
std::string ResolveNameCase(const std::string& path);

// folder + "/" + file (no separator added when the folder ends in one; file alone for no folder).
std::string JoinArtPath(const std::string& folder, std::string_view file);

// The regular file of that name in the folder, found ignoring letter case; none for no folder.
std::optional<std::filesystem::path> FindArtFile(const std::string& folder, std::string_view file);

// The part of a path after its last backslash or slash.
std::string_view FileNamePart(std::string_view path);

// The path with the extension of its file part replaced, or added when it has
// none. No value for an empty path or when the result would not fit in size
// bytes with its terminator.
std::optional<std::string> SetPathExtension(std::string_view path, std::string_view extension,
                                            std::size_t size = platform::kMaxPath);

// The name's last extension is ".png" or ".tga", in any letter case.
bool IsPngOrTgaName(std::string_view name);

// The path names an existing file that is not a folder.
bool IsExistingFile(const std::string& path);

// The HD picture beside a (legacy) path: the same name with the extension
// "PNG", else "TGA", that is an existing file. No value for an empty path or
// when neither exists.
std::optional<std::string> FindHdSourceFile(std::string_view path);
