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

// ---- Saving ----
//
// Every file the editor writes goes through SafeFile: the bytes go to a new
// file of a random name in the target's folder, created exclusively and never
// through a symbolic link, committed to the disk, and renamed over the target;
// the folder entry is committed too. A failed save leaves the target as it was
// and no new file behind. The saved file keeps the permissions of the file it
// replaces; a new one gets what the process's file mode mask lets a new file
// have (NewFileMode).

// The permissions an ordinary new file gets: 0666 less the process's file
// mode mask, as open() gives them.
unsigned NewFileMode();

// The permissions a file written over another takes from it: its read,
// write and execute bits, never a set-id or sticky bit, which a file made
// anew by this program must not carry.
unsigned KeptFileMode(unsigned replacedMode);

// The two calls NewFileMode makes when the kernel does not show the mask in
// /proc/self/status. Tests put in their own to see what two threads that
// fall back at once leave behind.
struct FileModeMaskCalls
{
    // Reads the mask the kernel shows; false when it shows none.
    bool (*readShownMask)(unsigned& mask) = nullptr;
    // Sets the process's mask and gives the old one back, as umask().
    unsigned (*swapMask)(unsigned mask) = nullptr;
};
// A call left empty is the system's own.
void SetFileModeMaskCalls(const FileModeMaskCalls& calls);

// Stands for "the working folder" where a folder descriptor is taken.
inline constexpr int kCurrentFolder = -100;

// Creates a new file inside the folder (a descriptor, or kCurrentFolder) from
// a name that ends in "XXXXXX" followed by suffixLength characters; the X's
// are replaced by random letters and digits until the name is free. The file
// is opened for reading and writing, created with O_CREAT | O_EXCL |
// O_NOFOLLOW and the given mode. The descriptor, or -1 with errno set.
int CreateUniqueFile(int folder, std::string& nameTemplate, int suffixLength, unsigned mode);

// When the name a commit gives a file is committed to the disk: at once, with
// the folder, or later by SyncFolder, once for the many files a piece of work
// makes in a folder. The file's bytes are committed before it is named either way.
enum class FolderSync
{
    WithFile,
    Later,
};

// Commits a folder's entries (the names made in it) to the disk; false when
// the folder cannot be opened or committed.
bool SyncFolder(const std::filesystem::path& folder);

class SafeFile
{
public:
    SafeFile() = default;
    ~SafeFile() { Discard(); }
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Writes the bytes to a new file beside the target and commits them to the
    // disk. False with the reason (nothing left behind).
    bool Write(const std::filesystem::path& target, std::span<const uint8_t> bytes,
               std::string* error = nullptr);
    // Gives the written file the target's name and commits the folder entry.
    // With keepExisting a file already of that name is never replaced (false
    // then). On failure the target is as it was and the written file is gone.
    bool Commit(std::string* error = nullptr, bool keepExisting = false,
                FolderSync folderSync = FolderSync::WithFile);
    // Removes a written file that was not committed.
    void Discard();
    // Where the written file waits (empty when there is none).
    std::filesystem::path TemporaryPath() const;

private:
    void CloseFolder();
    // Makes the target's name exclusively and copies the written file into it.
    bool CopyIntoNewName();

    int folder_ = -1;
    std::filesystem::path target_;
    std::string name_;
    std::string temporary_;
};

// The two ways a commit that must not replace a file gives the written file
// its name inside a folder: a rename that refuses a taken name, else a second
// link. Each returns 0, or -1 with errno set. Tests put in calls that fail as
// on folders that have neither (many network and FUSE ones), where the
// commit then creates the name exclusively and copies the file into it.
struct NoReplaceCalls
{
    int (*rename)(int folder, const char* from, const char* to) = nullptr;
    int (*link)(int folder, const char* from, const char* to) = nullptr;
    // Closes the file made at the name by the copy, whose last write errors
    // may show only here.
    int (*close)(int fd) = nullptr;
};
// A call left empty is the system's own.
void SetNoReplaceCalls(const NoReplaceCalls& calls);

// Writes and commits in one go: the target is afterwards either the old file
// or the whole new one.
bool SaveFileSafely(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                    std::string* error = nullptr);

// Removes a file if it exists; errors are ignored.
void RemoveFileQuietly(const std::filesystem::path& path);

// Creates a new file with the bytes, the same way, never replacing one: false
// when a file of that name exists or it cannot be written.
bool CreateFileExclusive(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr, FolderSync folderSync = FolderSync::WithFile);

} // namespace platform
