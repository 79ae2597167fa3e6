/*
 * Reads and writes the tagged-chunk container in memory. ChunkFile::Parse checks the header and
 * the directory's bounds and copies the directory into entries, while chunk bytes stay views into
 * the caller's buffer. A chunk's own range is tested later, when Bytes or OwnBytes is asked for
 * it, and ParseListChunk then splits such a span into records. ChunkFileWriter goes the other way:
 * it gathers chunks in order, and Build sizes the image, assigns the offsets and copies the bytes
 * in.
 */
#include "pod/ChunkContainer.h"

#include "platform/Endian.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstring>
#include <limits>

using platform::ReadU16LE;
using platform::ReadU32LE;
using platform::WriteU16LE;
using platform::WriteU32LE;

namespace {

// Text under four characters is padded with zero bytes and longer text is cut, so "AB" becomes
// 'A', 'B', 0, 0.
std::array<char, 4> MakeTag(std::string_view text)
{
    std::array<char, 4> tag{};
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 4), tag.begin());
    return tag;
}

} // namespace

bool ChunkEntry::HasTag(std::string_view text) const
{
    return text.size() == 4 && std::memcmp(tag.data(), text.data(), 4) == 0;
}

std::optional<ChunkFile> ChunkFile::Parse(std::span<const uint8_t> bytes, std::string_view magic,
                                          ChunkFileError& error)
{
    error = ChunkFileError::None;
    if (bytes.empty()) {
        error = ChunkFileError::Empty;
        return std::nullopt;
    }
    // The size test comes first because the header fields below are read without any further
    // bounds check.
    if (bytes.size() < kChunkHeaderSize || magic.size() != 4 ||
        std::memcmp(bytes.data(), magic.data(), 4) != 0) {
        error = ChunkFileError::NotThisKind;
        return std::nullopt;
    }
    const uint32_t directory = ReadU32LE(bytes.data() + 8);
    const uint32_t count = ReadU32LE(bytes.data() + 12);
    // The directory offset is compared with the file size before the subtraction, which would
    // otherwise wrap. Dividing the room avoids multiplying an untested count: a 64-byte file with
    // its directory at 32 has room for (64 - 32) / 16 = 2 entries.
    if (directory < kChunkHeaderSize || directory > bytes.size() ||
        count > (bytes.size() - directory) / kChunkDirectoryEntrySize) {
        error = ChunkFileError::DirectoryCutShort;
        return std::nullopt;
    }
    ChunkFile file;
    file.bytes_ = bytes;
    file.directory_ = directory;
    file.version_ = ReadU16LE(bytes.data() + 4);
    file.flags_ = ReadU16LE(bytes.data() + 6);
    // By now count is bounded by the file's size, so a damaged count cannot ask for a huge
    // allocation.
    file.entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + directory + std::size_t(i) * kChunkDirectoryEntrySize;
        ChunkEntry entry;
        std::memcpy(entry.tag.data(), p, 4);
        entry.version = ReadU32LE(p + 4);
        entry.offset = ReadU32LE(p + 8);
        entry.length = ReadU32LE(p + 12);
        file.entries_.push_back(entry);
    }
    return file;
}

// The pointer leads into entries_, so it is good only as long as this object is.
const ChunkEntry* ChunkFile::Find(std::string_view tag) const
{
    for (const auto& entry : entries_)
        if (entry.HasTag(tag))
            return &entry;
    return nullptr;
}

std::optional<std::span<const uint8_t>> ChunkFile::Bytes(const ChunkEntry& entry) const
{
    // Written with a subtraction because offset + length can wrap in 32 bits: 0xFFFFFFF0 + 0x20
    // would give 0x10 and pass.
    if (entry.offset > bytes_.size() || entry.length > bytes_.size() - entry.offset)
        return std::nullopt;
    return bytes_.subspan(entry.offset, entry.length);
}

std::optional<std::span<const uint8_t>> ChunkFile::OwnBytes(const ChunkEntry& entry) const
{
    const std::optional<std::span<const uint8_t>> bytes = Bytes(entry);
    if (!bytes)
        return std::nullopt;
    // The cut length is at most entry.length, which is what first() requires.
    return bytes->first(LengthBeforeNextChunk(entry, entries_, directory_));
}

// Takes the entry's end and lowers it to the nearest chunk or directory start lying after its
// offset. An entry at 64 with length 100 and another chunk at 96 gives 32. Chunks that start at
// the same offset do not cut each other, since only larger offsets count.
uint32_t LengthBeforeNextChunk(const ChunkEntry& entry, std::span<const ChunkEntry> entries,
                               uint32_t directoryOffset)
{
    uint64_t end = uint64_t(entry.offset) + entry.length;
    if (directoryOffset > entry.offset)
        end = std::min<uint64_t>(end, directoryOffset);
    // Where the first chunk after the directory begins: a directory that
    // claims more entries than it has reads chunk bytes from there on, and
    // those are no chunks.
    uint64_t chunksBegin = std::numeric_limits<uint64_t>::max();
    // With the directory at 32 and its first entry pointing to 64, entries 0 and 1 (at 32 and 48)
    // are used and entry 2 (at 64) ends the loop.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (uint64_t(directoryOffset) + i * kChunkDirectoryEntrySize >= chunksBegin)
            break;
        const ChunkEntry& other = entries[i];
        if (other.offset > directoryOffset)
            chunksBegin = std::min<uint64_t>(chunksBegin, other.offset);
        if (other.offset > entry.offset)
            end = std::min<uint64_t>(end, other.offset);
    }
    // end starts at or above entry.offset and is only lowered to values above it, so the
    // difference neither wraps nor exceeds the stored length.
    return static_cast<uint32_t>(end - entry.offset);
}

std::optional<ListChunk> ParseListChunk(std::span<const uint8_t> chunk, uint16_t knownRecordSize,
                                        uint32_t maxCount, ListChunkError& error)
{
    error = ListChunkError::None;
    if (chunk.size() < kListChunkHeaderSize) {
        error = ListChunkError::CutShort;
        return std::nullopt;
    }
    ListChunk list;
    list.count = ReadU32LE(chunk.data());
    list.recordSize = ReadU16LE(chunk.data() + 4);
    if (list.count > maxCount) {
        error = ListChunkError::TooMany;
        return std::nullopt;
    }
    const std::size_t room = chunk.size() - kListChunkHeaderSize;
    // The zero test in front of the division guards it; a record size of 0 passes only when the
    // known size and the count are 0 too. A 48-byte chunk has 40 bytes of room, so with 16-byte
    // records a count of 2 fits and 3 is refused.
    if (list.recordSize < knownRecordSize || (list.recordSize > 0 && list.count > room / list.recordSize) ||
        (list.recordSize == 0 && list.count > 0)) {
        error = ListChunkError::RecordsCutShort;
        return std::nullopt;
    }
    list.records = chunk.subspan(kListChunkHeaderSize, std::size_t(list.count) * list.recordSize);
    if (list.recordSize > 0) {
        // Cannot go below list.count after the check above. With 40 bytes of room, 16-byte records
        // and a count of 1, whole is 2 and extraRecords is 1; the last 8 bytes make no whole
        // record and are not reported.
        const std::size_t whole = room / list.recordSize;
        list.extraRecords = static_cast<uint32_t>(
            std::min<std::size_t>(whole - list.count, std::numeric_limits<uint32_t>::max()));
    }
    return list;
}

std::string UncountedRecordsText(std::string_view file, std::string_view chunk, std::string_view one,
                                 std::string_view many, uint64_t count, uint64_t uncounted)
{
    // The two numbers choose their wording separately: count 1 with uncounted 2 uses the singular
    // name and "after it", but "more records".
    const std::string counted = platform::FormatCount(count) + " " + std::string(count == 1 ? one : many);
    return "The " + std::string(file) + " could not be used whole (its " + std::string(chunk) +
           " chunk counts " + counted + " but holds " + platform::FormatCount(uncounted) +
           (uncounted == 1 ? " more record" : " more records") + (count == 1 ? " after it" : " after them") +
           "); the track has only the " + counted + " counted.";
}

ChunkFileWriter::ChunkFileWriter(std::string_view magic, uint16_t version, uint16_t flags)
    : magic_(MakeTag(magic)), version_(version), flags_(flags)
{
}

void ChunkFileWriter::SetExtra(std::span<const uint8_t, 16> extra)
{
    std::copy(extra.begin(), extra.end(), extra_.begin());
}

void ChunkFileWriter::AddChunk(std::string_view tag, uint32_t version, std::vector<uint8_t> bytes)
{
    chunks_.push_back(Pending{MakeTag(tag), version, std::move(bytes)});
}

// The buffer starts as zeros, which supplies the u16 0 at offset 6 and fills up records that are
// too short; surplus bytes are dropped. Three records of 12 bytes give an 8 + 36 = 44 byte chunk.
void ChunkFileWriter::AddListChunk(std::string_view tag, uint32_t version, uint16_t recordSize,
                                   uint32_t count, std::span<const uint8_t> records)
{
    std::vector<uint8_t> bytes(kListChunkHeaderSize + std::size_t(recordSize) * count, 0);
    WriteU32LE(bytes.data(), count);
    WriteU16LE(bytes.data() + 4, recordSize);
    std::copy_n(records.begin(), std::min(records.size(), bytes.size() - kListChunkHeaderSize),
                bytes.begin() + kListChunkHeaderSize);
    AddChunk(tag, version, std::move(bytes));
}

// Leaves the writer unchanged, so more chunks can be added and the image built again.
std::vector<uint8_t> ChunkFileWriter::Build() const
{
    std::size_t total = kChunkHeaderSize + kChunkDirectoryEntrySize * chunks_.size();
    for (const auto& chunk : chunks_)
        total += chunk.bytes.size();
    std::vector<uint8_t> image(total, 0);
    std::memcpy(image.data(), magic_.data(), 4);
    WriteU16LE(image.data() + 4, version_);
    WriteU16LE(image.data() + 6, flags_);
    WriteU32LE(image.data() + 8, static_cast<uint32_t>(kChunkHeaderSize));
    WriteU32LE(image.data() + 12, static_cast<uint32_t>(chunks_.size()));
    std::copy(extra_.begin(), extra_.end(), image.begin() + 16);
    // Must start at the same sum that total began with, or the copies below would run past the
    // image. No padding goes between chunks: with two chunks the first lies at 32 + 2 * 16 = 64,
    // and if it has 10 bytes the second lies at 74.
    std::size_t offset = kChunkHeaderSize + kChunkDirectoryEntrySize * chunks_.size();
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        uint8_t* entry = image.data() + kChunkHeaderSize + i * kChunkDirectoryEntrySize;
        std::memcpy(entry, chunks_[i].tag.data(), 4);
        WriteU32LE(entry + 4, chunks_[i].version);
        WriteU32LE(entry + 8, static_cast<uint32_t>(offset));
        WriteU32LE(entry + 12, static_cast<uint32_t>(chunks_[i].bytes.size()));
        std::copy(chunks_[i].bytes.begin(), chunks_[i].bytes.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += chunks_[i].bytes.size();
    }
    return image;
}
