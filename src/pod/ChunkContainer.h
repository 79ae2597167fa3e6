#pragma once

// The little-endian container of tagged chunks that the editor's own side
// files share (race rules "MCPX", lakes "MWTR", waterfalls "MWFL", vegetation
// "MVEG"): a 32-byte header (magic, u16 version, u16 flags, u32 directory
// offset 32, u32 chunk count, 16 bytes that belong to the file type), a
// directory of 16-byte entries (tag, u32 chunk version, u32 offset, u32
// length), then the chunks. A list chunk begins with u32 record count, u16
// record size and u16 0; its records follow at chunk offset 8.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kChunkHeaderSize = 32;
inline constexpr std::size_t kChunkDirectoryEntrySize = 16;
inline constexpr std::size_t kListChunkHeaderSize = 8;

struct ChunkEntry
{
    std::array<char, 4> tag{};
    uint32_t version = 0;
    uint32_t offset = 0;
    uint32_t length = 0;

    bool HasTag(std::string_view text) const;
};

enum class ChunkFileError
{
    None,
    Empty,             // no bytes
    NotThisKind,       // under 32 bytes or another magic
    DirectoryCutShort, // directory offset under 32, past the end, or too short for its entries
};

// A parsed container over bytes the caller keeps alive.
class ChunkFile
{
public:
    // Checks the magic and the directory's bounds; the caller checks the version.
    static std::optional<ChunkFile> Parse(std::span<const uint8_t> bytes, std::string_view magic,
                                          ChunkFileError& error);

    uint16_t Version() const { return version_; }
    uint16_t Flags() const { return flags_; }
    // The 16 bytes at offset 16 that belong to the file type.
    std::span<const uint8_t, 16> Extra() const
    {
        return std::span<const uint8_t, 16>(bytes_.data() + 16, 16);
    }
    const std::vector<ChunkEntry>& Entries() const { return entries_; }
    // The first directory entry with the tag, or null.
    const ChunkEntry* Find(std::string_view tag) const;
    // The chunk's bytes, or no value when its offset and length leave the file.
    std::optional<std::span<const uint8_t>> Bytes(const ChunkEntry& entry) const;
    // The same bytes cut where the next chunk (or the directory) begins.
    std::optional<std::span<const uint8_t>> OwnBytes(const ChunkEntry& entry) const;
    std::span<const uint8_t> FileBytes() const { return bytes_; }

private:
    std::span<const uint8_t> bytes_;
    uint32_t directory_ = 0;
    uint16_t version_ = 0;
    uint16_t flags_ = 0;
    std::vector<ChunkEntry> entries_;
};

// How much of the entry's length lies before the next chunk of the directory
// (or the directory itself) begins. The writer lays the chunks end to end, so
// a length reaching further was raised by damage: the bytes past that point
// belong to the next chunk and are no records of this one.
uint32_t LengthBeforeNextChunk(const ChunkEntry& entry, std::span<const ChunkEntry> entries,
                               uint32_t directoryOffset);

// The records of a list chunk. Readers ask for the record size they know; a
// larger stored size is accepted (later versions may append fields) and used
// as the stride.
struct ListChunk
{
    uint32_t count = 0;
    uint16_t recordSize = 0;
    std::span<const uint8_t> records; // count * recordSize bytes
    // Whole records the chunk holds after the counted ones. The writer puts
    // nothing there, so a count lowered by damage shows here.
    uint32_t extraRecords = 0;

    std::span<const uint8_t> Record(uint32_t index) const
    {
        return records.subspan(std::size_t(index) * recordSize, recordSize);
    }
};

// What a load says of a list chunk whose count was lowered: the records after
// the count are in the file but not read. file names the file as the text
// does ("lakes file WORLD\\HILLS.WTR"); one and many name a record.
std::string UncountedRecordsText(std::string_view file, std::string_view chunk, std::string_view one,
                                 std::string_view many, uint64_t count, uint64_t uncounted);

enum class ListChunkError
{
    None,
    CutShort,        // under 8 bytes
    TooMany,         // more records than the reader allows
    RecordsCutShort, // record size under the known size, or the records do not fit
};
std::optional<ListChunk> ParseListChunk(std::span<const uint8_t> chunk, uint16_t knownRecordSize,
                                        uint32_t maxCount, ListChunkError& error);

// Builds a container image: chunks are laid out right after the directory in
// the order they were added, each right after the previous one.
class ChunkFileWriter
{
public:
    ChunkFileWriter(std::string_view magic, uint16_t version, uint16_t flags);

    void SetExtra(std::span<const uint8_t, 16> extra);
    void AddChunk(std::string_view tag, uint32_t version, std::vector<uint8_t> bytes);
    // A list chunk of count records of recordSize bytes each (records holds them all).
    void AddListChunk(std::string_view tag, uint32_t version, uint16_t recordSize, uint32_t count,
                      std::span<const uint8_t> records);
    std::vector<uint8_t> Build() const;

private:
    struct Pending
    {
        std::array<char, 4> tag{};
        uint32_t version = 0;
        std::vector<uint8_t> bytes;
    };
    std::array<char, 4> magic_{};
    uint16_t version_ = 0;
    uint16_t flags_ = 0;
    std::array<uint8_t, 16> extra_{};
    std::vector<Pending> chunks_;
};
