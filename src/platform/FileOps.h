#pragma once

// Whole-file reading and writing with the care the editor's saves need: a
// written file is committed to the disk before it replaces another, and a
// replacement is a rename, so a failed save never leaves a half-written file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The whole file, or no value with the reason in error; files larger than
// maxSize are refused before anything is read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize,
                                                  std::string* error = nullptr);

// A file's bytes in a buffer that was never filled with anything else: the
// reader of a large file pays for its bytes once.
class FileBytes
{
public:
    FileBytes() = default;
    FileBytes(std::unique_ptr<uint8_t[]> data, std::size_t size) : data_(std::move(data)), size_(size) {}
    std::span<const uint8_t> Bytes() const { return {data_.get(), size_}; }
    std::size_t Size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    std::size_t size_ = 0;
};

// As ReadWholeFile, read straight into a FileBytes.
std::optional<FileBytes> ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxSize,
                                       std::string* error = nullptr);

// Creates or truncates path, writes the bytes and commits them to the disk.
bool WriteFileSynced(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string* error = nullptr);

// Moves temporary over target (replacing it) and commits the folder entry; on
// failure the temporary is removed and the target is untouched.
bool ReplaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                 std::string* error = nullptr);

// Removes a file if it exists; errors are ignored.
void RemoveFileQuietly(const std::filesystem::path& path);

// Creates a new file (never replacing one, never through a symbolic link) and
// writes the bytes; a failed write removes the file it created. False when
// the file exists or cannot be created or written.
bool CreateFileExclusive(const std::filesystem::path& path, std::span<const uint8_t> bytes);

} // namespace platform
