#pragma once

// The game's POD archive: a u32 entry count, an 80-byte label, the 40-byte
// directory entries, then the entries' data. Every read of an entry goes
// through one bounded stream: it never passes the end of its entry or of the
// file, whatever position a caller asks for, and a short read is an error.

#include "pod/PodEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint64_t kPodLabelSize = 80;
inline constexpr uint64_t kPodHeaderSize = 84;
inline constexpr uint64_t kPodEntrySize = 40;
inline constexpr uint32_t kMaxPodEntries = 24655;
inline constexpr std::size_t kPodNameLimit = 31;

// Caps of whole-entry reads: sizes no real track comes near, so a damaged
// size word cannot make the reader allocate without bound.
inline constexpr uint64_t kMaxVersionRecordBytes = 64 * 1024;
inline constexpr uint64_t kMaxHeightEntryBytes = 32 * 1024 * 1024;
inline constexpr uint64_t kMaxHDPictureBytes = 64 * 1024 * 1024;
inline constexpr uint64_t kMaxModelEntryBytes = 64 * 1024 * 1024;
inline constexpr uint64_t kMaxBitmapEntryBytes = 64 * 1024 * 1024;
inline constexpr uint64_t kMaxMusicEntryBytes = 256 * 1024 * 1024;
inline constexpr uint64_t kMaxTextEntryBytes = 4 * 1024 * 1024;
// As large a sound as Add Sound takes from a file.
inline constexpr uint64_t kMaxSoundEntryBytes = 64 * 1024 * 1024;
// The editor's side files: vegetation, lakes, waterfalls, race rules.
inline constexpr uint64_t kMaxSideFileBytes = 64 * 1024 * 1024;

// The entry counts a directory reader accepts.
struct PodCountLimits
{
    uint32_t minimum = 1;
    uint32_t maximum = kMaxPodEntries;
};

struct PodDirectory
{
    std::string label;
    std::vector<PodEntry> entries;
};

// The bytes of a pod: a file on disk or a block in memory (tests, fuzzing).
class PodFile
{
public:
    PodFile();
    ~PodFile();
    PodFile(const PodFile&) = delete;
    PodFile& operator=(const PodFile&) = delete;

    bool Open(const std::filesystem::path& path, std::string& error);
    void OpenBytes(std::vector<uint8_t> bytes);
    void Close();
    bool IsOpen() const;
    uint64_t Size() const { return size_; }

    // Exactly out.size() bytes at offset; false (nothing promised about out)
    // when they are not all inside the file or the read falls short.
    bool ReadAt(uint64_t offset, std::span<uint8_t> out) const;
    // Exactly size bytes at offset appended to out, each written once (never
    // cleared first); false with out as it was when they are not all inside
    // the file or the read falls short.
    bool AppendAt(uint64_t offset, uint64_t size, std::vector<uint8_t>& out) const;

private:
    std::FILE* file_ = nullptr;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    uint64_t size_ = 0;
};

// Reads the directory at the start of the pod. The count must lie within the
// limits and the file must hold the whole directory; every entry's offset +
// size must lie within the file. Names are cut at 31 characters (a name
// without its NUL never runs into the size word). False with the reason.
bool ReadPodDirectory(const PodFile& file, PodDirectory& directory, std::string& error,
                      PodCountLimits limits = {});

// A window over one entry's bytes with its own position.
class PodEntryStream
{
public:
    PodEntryStream(const PodFile& file, const PodEntry& entry);
    PodEntryStream(const PodFile& file, uint64_t offset, uint64_t size);

    const PodFile& File() const { return *file_; }
    uint64_t Size() const { return size_; }
    uint64_t Tell() const { return pos_; }
    uint64_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    // Positions are clamped to the entry's end.
    void Seek(uint64_t position);

    // Reads exactly out.size() bytes; false (position unchanged) when the
    // entry or the file ends first.
    bool Read(std::span<uint8_t> out);
    // The rest of the entry, when it is at most cap bytes.
    bool ReadRest(uint64_t cap, std::vector<uint8_t>& out);
    // One byte, or -1 at the end of the entry (or a failed read).
    int Get();

    // A line of one of the game's text files: an LF ends it, a CR ends its
    // text, at most 1,023 characters are kept and the rest is read as the
    // next line. At the end of the entry a line reads as empty and false is
    // returned.
    bool ReadLine(std::string& line);

private:
    bool Fill();

    const PodFile* file_;
    uint64_t base_;
    uint64_t size_;
    uint64_t pos_ = 0;
    // A small read-ahead so line reading does not touch the file per byte.
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
};

inline constexpr std::size_t kGameLineLimit = 1023;

// An entry read whole when its size is 1..cap; false with the reason.
bool ReadPodEntryBytes(const PodFile& file, const PodEntry& entry, uint64_t cap, std::vector<uint8_t>& out,
                       std::string* error = nullptr);

// The text of a version record (".OMV", 1..65,536 bytes). With a name: an
// entry of the same base name first, then (unless exactOnly) any; without a
// name any. The first qualifying entry is read; a failed read gives none and
// no other entry is tried.
std::optional<std::string> ReadPodVersionRecord(const PodFile& file, std::span<const PodEntry> entries,
                                                std::string_view name, bool exactOnly);
