/*
 * Builds chunk files in memory, byte by byte or with ChunkFileWriter, and checks what ChunkFile
 * and ParseListChunk make of them. The path under test runs in two stages: Parse takes the header
 * and directory, then Bytes or OwnBytes cuts out a chunk, whose bytes ParseListChunk may read as a
 * counted list of records. Errors come back through a reference beside an optional result, so the
 * tests look at both. Several tests start from the 88-byte file of HandMade, and their offsets,
 * limits and expected sizes follow from its layout.
 */
#include "pod/ChunkContainer.h"

#include "platform/Endian.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::ReadU16LE;
using platform::ReadU32LE;
using platform::WriteU16LE;
using platform::WriteU32LE;

namespace {

// A container laid out by hand: header, two directory entries, two chunks.
std::vector<uint8_t> HandMade()
{
    // 88 bytes in all: header 0 to 31, directory 32 to 63, BLOB 64 to 67, LIST 68 to 87. Tests
    // below write 87, 88 and 89 as plain numbers, so a change of this size has to be carried into
    // them.
    std::vector<uint8_t> file(32 + 2 * 16 + 4 + 8 + 2 * 6, 0);
    std::memcpy(file.data(), "TEST", 4);
    WriteU16LE(file.data() + 4, 3);
    // The top and bottom bits are both set, so flags read as a signed number or as one byte would
    // not compare equal.
    WriteU16LE(file.data() + 6, 0x8001);
    WriteU32LE(file.data() + 8, 32);
    WriteU32LE(file.data() + 12, 2);
    for (int i = 0; i < 16; ++i)
        file[16 + std::size_t(i)] = static_cast<uint8_t>(0xA0 + i);
    // A directory entry is 16 bytes: tag, version, offset from the start of the file, and length,
    // four bytes each.
    std::memcpy(file.data() + 32, "BLOB", 4);
    WriteU32LE(file.data() + 36, 7);
    WriteU32LE(file.data() + 40, 64);
    WriteU32LE(file.data() + 44, 4);
    std::memcpy(file.data() + 48, "LIST", 4);
    WriteU32LE(file.data() + 52, 1);
    WriteU32LE(file.data() + 56, 68);
    // A list chunk's length takes in its own 8 byte head, which holds the count, the record size
    // and two bytes left 0, then 2 records of 6 bytes: 20, which ends exactly at byte 88.
    WriteU32LE(file.data() + 60, 8 + 12);
    std::memcpy(file.data() + 64, "abcd", 4);
    WriteU32LE(file.data() + 68, 2);
    WriteU16LE(file.data() + 72, 6);
    // The bytes count up through both records, so the first byte of a record shows the stride
    // used: record 1 begins with 6 at stride 6, but would begin with 4 at stride 4.
    for (int i = 0; i < 12; ++i)
        file[76 + std::size_t(i)] = static_cast<uint8_t>(i);
    return file;
}

TEST(ChunkContainerTest, ParsesHeaderAndDirectory)
{
    const std::vector<uint8_t> bytes = HandMade();
    // Left without a value on purpose of the check below: Parse has to write None on success too,
    // not just a reason on failure.
    ChunkFileError error;
    const auto file = ChunkFile::Parse(bytes, "TEST", error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, ChunkFileError::None);
    EXPECT_EQ(file->Version(), 3);
    EXPECT_EQ(file->Flags(), 0x8001);
    EXPECT_EQ(file->Extra()[0], 0xA0);
    EXPECT_EQ(file->Extra()[15], 0xAF);
    ASSERT_EQ(file->Entries().size(), 2u);
    const ChunkEntry* blob = file->Find("BLOB");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->version, 7u);
    const auto blobBytes = file->Bytes(*blob);
    ASSERT_TRUE(blobBytes);
    EXPECT_EQ(std::string(blobBytes->begin(), blobBytes->end()), "abcd");
    EXPECT_EQ(file->Find("NONE"), nullptr);
    // A tag has to match in all four characters; the first three of BLOB find nothing.
    EXPECT_EQ(file->Find("BLO"), nullptr);

    const ChunkEntry* list = file->Find("LIST");
    ASSERT_TRUE(list);
    ListChunkError listError;
    const auto records = ParseListChunk(*file->Bytes(*list), 4, 10, listError);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->count, 2u);
    EXPECT_EQ(records->recordSize, 6); // stored size 6 is the stride, not the known 4
    EXPECT_EQ(records->Record(1)[0], 6);
    EXPECT_EQ(records->Record(1).size(), 6u);
}

TEST(ChunkContainerTest, HeaderAndDirectoryProblems)
{
    // One change per case, made to a fresh file. An offset of 31 would lay the directory over the
    // header's last byte, and 89 is one past the end. Four entries need 32 + 4 * 16 = 96 bytes of
    // the 88. A count of 0x10000000 times 16 is 2 to the power 32, which is 0 in 32 bits, so a
    // size worked out in 32 bits would seem to fit.
    const struct
    {
        const char* what;
        void (*change)(std::vector<uint8_t>&);
        ChunkFileError error;
    } cases[] = {
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, ChunkFileError::Empty},
        {"31 bytes", [](std::vector<uint8_t>& f) { f.resize(31); }, ChunkFileError::NotThisKind},
        {"magic", [](std::vector<uint8_t>& f) { f[0] = 't'; }, ChunkFileError::NotThisKind},
        {"directory at 31", [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 8, 31); },
         ChunkFileError::DirectoryCutShort},
        {"directory past the end", [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 8, 89); },
         ChunkFileError::DirectoryCutShort},
        {"directory far past the end", [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 8, 0xFFFFFFFFu); },
         ChunkFileError::DirectoryCutShort},
        {"entries past the end", [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 12, 4); },
         ChunkFileError::DirectoryCutShort},
        {"count that would wrap", [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 12, 0x10000000u); },
         ChunkFileError::DirectoryCutShort},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = HandMade();
        c.change(bytes);
        ChunkFileError error = ChunkFileError::None;
        EXPECT_FALSE(ChunkFile::Parse(bytes, "TEST", error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }

    // A directory that ends exactly at the file's end, and an empty one at the end.
    std::vector<uint8_t> bytes = HandMade();
    ChunkFileError error;
    // The directory now starts at 56 and its two entries fill 56 to 87. They are made of old
    // directory and chunk bytes; the first takes "abcd" as its offset, far outside the file. Parse
    // still succeeds, because it does not judge where entries point: that is left to Bytes.
    WriteU32LE(bytes.data() + 8, static_cast<uint32_t>(bytes.size() - 32));
    EXPECT_TRUE(ChunkFile::Parse(bytes, "TEST", error));
    // An offset equal to the file's size is accepted when the count is 0, since no entry has to be
    // read there.
    WriteU32LE(bytes.data() + 8, static_cast<uint32_t>(bytes.size()));
    WriteU32LE(bytes.data() + 12, 0);
    const auto empty = ChunkFile::Parse(bytes, "TEST", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Entries().empty());
    EXPECT_EQ(empty->Find("BLOB"), nullptr);
}

TEST(ChunkContainerTest, ChunksOutsideTheFileHaveNoBytes)
{
    const std::vector<uint8_t> bytes = HandMade();
    ChunkFileError error;
    const auto file = ChunkFile::Parse(bytes, "TEST", error);
    ASSERT_TRUE(file);
    // A chunk may end at 88 but not beyond, and an empty one may begin at 88 but not at 89. The
    // last two cases wrap in 32 bits: 0xFFFFFFF0 + 0x20 gives 16 and 16 + 0xFFFFFFFF gives 15,
    // both of which would look inside, so the sum must be wider or the check made by subtraction.
    const struct
    {
        uint32_t offset;
        uint32_t length;
        bool inside;
    } cases[] = {
        {0, 88, true},
        {88, 0, true},
        {87, 1, true},
        {87, 2, false},
        {89, 0, false},
        {0, 89, false},
        {0xFFFFFFF0u, 0x20, false},
        {16, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        // The entry is made here rather than taken from the directory: Bytes goes by the offset
        // and length it is handed.
        ChunkEntry entry;
        entry.offset = c.offset;
        entry.length = c.length;
        const auto chunk = file->Bytes(entry);
        EXPECT_EQ(chunk.has_value(), c.inside) << c.offset << "+" << c.length;
        if (chunk) {
            EXPECT_EQ(chunk->size(), c.length);
        }
    }
}

// A list chunk whose head may disagree with what follows it: bytesAfter is the true number of
// bytes after the 8 byte head, whatever count and size claim.
std::vector<uint8_t> List(uint32_t count, uint16_t size, std::size_t bytesAfter)
{
    std::vector<uint8_t> chunk(8 + bytesAfter, 0);
    WriteU32LE(chunk.data(), count);
    WriteU16LE(chunk.data() + 4, size);
    return chunk;
}

TEST(ChunkContainerTest, ListChunkChecks)
{
    // Each refused list breaks one rule while the others hold. Eleven records of 4 fill their 44
    // bytes, so just the limit of 10 refuses them; one record of 3 has its 3 bytes, but is smaller
    // than the 4 the reader knows. Records of size 0 need no bytes, yet a count of 2 is refused.
    // In the wrapping case the limit equals the count, which leaves the refusal to the size check,
    // whose product does not fit in 32 bits.
    const struct
    {
        const char* what;
        std::vector<uint8_t> chunk;
        uint16_t known;
        uint32_t maxCount;
        ListChunkError error;
    } cases[] = {
        {"7 bytes", std::vector<uint8_t>(7, 0), 4, 10, ListChunkError::CutShort},
        {"too many", List(11, 4, 44), 4, 10, ListChunkError::TooMany},
        {"size under known", List(1, 3, 3), 4, 10, ListChunkError::RecordsCutShort},
        {"records past the end", List(3, 4, 11), 4, 10, ListChunkError::RecordsCutShort},
        {"size 0 with records", List(2, 0, 0), 0, 10, ListChunkError::RecordsCutShort},
        {"count that would wrap", List(0xFFFFFFFFu, 0xFFFF, 16), 4, 0xFFFFFFFFu,
         ListChunkError::RecordsCutShort},
        {"exact fit", List(3, 4, 12), 4, 10, ListChunkError::None},
        {"room to spare", List(3, 4, 20), 4, 10, ListChunkError::None},
        {"no records", List(0, 4, 0), 4, 10, ListChunkError::None},
        {"size 0 and nothing", List(0, 0, 0), 0, 10, ListChunkError::None},
    };
    for (const auto& c : cases) {
        ListChunkError error = ListChunkError::None;
        const auto list = ParseListChunk(c.chunk, c.known, c.maxCount, error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(list.has_value(), c.error == ListChunkError::None) << c.what;
        if (list) {
            // The records end with the counted ones: with 20 bytes after the head and 3 records of
            // 4, the view holds 12.
            EXPECT_EQ(list->records.size(), std::size_t(list->count) * list->recordSize) << c.what;
        }
    }
}

// The writer leaves nothing after a list's records, so whole records after
// the count are what a lowered count cut off; a part of one is not counted.
TEST(ChunkContainerTest, RecordsAfterTheCountAreCounted)
{
    // Extra records are the whole strides left after the counted ones: 12 - 2 * 4 = 4 bytes is one
    // more, 15 - 3 * 4 = 3 bytes is none. The stored size has to be the divisor: at 6, 13 - 6 = 7
    // leaves one, where the known 4 would give two. A size of 0 must give 0 without a division.
    const struct
    {
        const char* what;
        std::vector<uint8_t> chunk;
        uint16_t known;
        uint32_t extra;
    } cases[] = {
        {"exact fit", List(3, 4, 12), 4, 0},
        {"count lowered by one", List(2, 4, 12), 4, 1},
        {"count lowered to 0", List(0, 4, 12), 4, 3},
        {"part of a record after the count", List(3, 4, 15), 4, 0},
        {"stride of a later version", List(1, 6, 13), 4, 1},
        {"size 0 and nothing", List(0, 0, 0), 0, 0},
    };
    for (const auto& c : cases) {
        ListChunkError error = ListChunkError::None;
        const auto list = ParseListChunk(c.chunk, c.known, 10, error);
        EXPECT_TRUE(list) << c.what;
        if (list) {
            EXPECT_EQ(list->extraRecords, c.extra) << c.what;
        }
    }
    ChunkFileWriter writer("MWTR", 1, 0);
    const std::vector<uint8_t> records(5 * 64, 1);
    // The arguments after the tag are version, record size and count, so 5 records of 64 bytes
    // take the 320 bytes given.
    writer.AddListChunk("BODY", 1, 64, 5, records);
    const std::vector<uint8_t> image = writer.Build();
    ChunkFileError fileError = ChunkFileError::None;
    const auto file = ChunkFile::Parse(image, "MWTR", fileError);
    ASSERT_TRUE(file);
    ListChunkError error = ListChunkError::None;
    const auto list = ParseListChunk(*file->Bytes(file->Entries()[0]), 64, 255, error);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->extraRecords, 0u) << "the writer's own list";
}

// What a load says of records after a lowered count: one record or one
// counted is said in the singular, counts are grouped with commas.
TEST(ChunkContainerTest, TheTextOfRecordsAfterTheCountAgreesWithItsCounts)
{
    // Two numbers steer the wording separately: the counted one picks "lake" or "lakes" and "it"
    // or "them", the uncounted one "record" or "records". Zero takes the plural.
    const struct
    {
        uint64_t count;
        uint64_t uncounted;
        const char* text;
    } cases[] = {
        {1, 1, "counts 1 lake but holds 1 more record after it); the track has only the 1 lake counted."},
        {1, 2, "counts 1 lake but holds 2 more records after it); the track has only the 1 lake counted."},
        {2, 1, "counts 2 lakes but holds 1 more record after them); the track has only the 2 lakes counted."},
        {0, 3,
         "counts 0 lakes but holds 3 more records after them); the track has only the 0 lakes counted."},
        {4154, 1200,
         "counts 4,154 lakes but holds 1,200 more records after them); the track has only the 4,154 lakes "
         "counted."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UncountedRecordsText("lakes file WORLD\\HILLS.WTR", "BODY", "lake", "lakes", c.count,
                                       c.uncounted),
                  "The lakes file WORLD\\HILLS.WTR could not be used whole (its BODY chunk " +
                      std::string(c.text));
}

// A length raised into the next chunk (or into a directory written after the
// chunks) ends there: the bytes beyond are no records of the chunk.
TEST(ChunkContainerTest, AChunksOwnBytesEndWhereTheNextBegins)
{
    std::vector<uint8_t> bytes = HandMade();
    // 64 + 24 = 88 still lies inside the file, so Bytes gives all 24. OwnBytes stops at 68, where
    // LIST begins, which leaves 4.
    WriteU32LE(bytes.data() + 44, 4 + 20); // BLOB now reaches over LIST
    ChunkFileError error;
    auto file = ChunkFile::Parse(bytes, "TEST", error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Bytes(*file->Find("BLOB"))->size(), 24u);
    EXPECT_EQ(file->OwnBytes(*file->Find("BLOB"))->size(), 4u);
    EXPECT_EQ(file->OwnBytes(*file->Find("LIST"))->size(), 20u) << "the last chunk keeps its length";

    // The chunks first, then the directory.
    std::vector<uint8_t> moved(bytes.begin(), bytes.begin() + 32);
    // The 24 chunk bytes move to 32 to 55 and the directory to 56 to 87, so the header's directory
    // offset and both entries' offsets have to be rewritten to match.
    moved.insert(moved.end(), bytes.begin() + 64, bytes.end());
    moved.insert(moved.end(), bytes.begin() + 32, bytes.begin() + 64);
    WriteU32LE(moved.data() + 8, 32 + 24);
    WriteU32LE(moved.data() + 32 + 24 + 8, 32);
    WriteU32LE(moved.data() + 32 + 24 + 16 + 8, 36);
    // LIST runs from 36 to 72, past the directory's start at 56 but inside the 88 bytes: Bytes
    // allows it, and OwnBytes ends it at 56, giving 20.
    WriteU32LE(moved.data() + 32 + 24 + 16 + 12, 20 + 16); // LIST reaches into the directory
    file = ChunkFile::Parse(moved, "TEST", error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Bytes(*file->Find("LIST"))->size(), 36u);
    EXPECT_EQ(file->OwnBytes(*file->Find("LIST"))->size(), 20u);
}

TEST(ChunkContainerTest, WriterLaysChunksOutAfterTheDirectory)
{
    ChunkFileWriter writer("MWTR", 2, 5);
    std::array<uint8_t, 16> extra{};
    extra[0] = 0x11;
    extra[15] = 0x22;
    writer.SetExtra(extra);
    writer.AddChunk("HEAD", 1, {9, 8, 7});
    const uint8_t records[] = {1, 2, 3, 4, 5, 6};
    writer.AddListChunk("LIST", 4, 3, 2, records);
    // An empty chunk still gets a directory entry. Its offset is 97, the size of the image, which
    // Bytes accepts for a length of 0.
    writer.AddChunk("NONE", 0, {});
    const std::vector<uint8_t> image = writer.Build();

    // Chunks follow one another without padding: HEAD at 32 + 3 * 16 = 80, LIST at 83, NONE at 97.
    // LIST's numbers therefore stand at odd offsets.
    ASSERT_EQ(image.size(), 32u + 3 * 16 + 3 + 8 + 6);
    EXPECT_EQ(std::memcmp(image.data(), "MWTR", 4), 0);
    EXPECT_EQ(ReadU16LE(image.data() + 4), 2);
    EXPECT_EQ(ReadU16LE(image.data() + 6), 5);
    EXPECT_EQ(ReadU32LE(image.data() + 8), 32u);
    EXPECT_EQ(ReadU32LE(image.data() + 12), 3u);
    EXPECT_EQ(image[16], 0x11);
    EXPECT_EQ(image[31], 0x22);
    const struct
    {
        const char* tag;
        uint32_t version, offset, length;
    } directory[] = {{"HEAD", 1, 80, 3}, {"LIST", 4, 83, 14}, {"NONE", 0, 97, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const uint8_t* entry = image.data() + 32 + 16 * i;
        EXPECT_EQ(std::memcmp(entry, directory[i].tag, 4), 0) << i;
        EXPECT_EQ(ReadU32LE(entry + 4), directory[i].version) << i;
        EXPECT_EQ(ReadU32LE(entry + 8), directory[i].offset) << i;
        EXPECT_EQ(ReadU32LE(entry + 12), directory[i].length) << i;
    }
    EXPECT_EQ(image[80], 9);
    EXPECT_EQ(image[82], 7);
    EXPECT_EQ(ReadU32LE(image.data() + 83), 2u); // record count
    EXPECT_EQ(ReadU16LE(image.data() + 87), 3);  // record size
    EXPECT_EQ(ReadU16LE(image.data() + 89), 0);
    EXPECT_EQ(image[91], 1);
    EXPECT_EQ(image[96], 6);

    ChunkFileError error;
    const auto file = ChunkFile::Parse(image, "MWTR", error);
    ASSERT_TRUE(file);
    ListChunkError listError;
    // The limit of 2 equals the count, so the limit itself is still allowed.
    const auto list = ParseListChunk(*file->Bytes(*file->Find("LIST")), 3, 2, listError);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Record(1)[2], 6);
}

TEST(ChunkContainerTest, EveryCutOfAFileIsSafe)
{
    const std::vector<uint8_t> full = HandMade();
    for (std::size_t size = 0; size <= full.size(); ++size) {
        // The cut is a copy of its own, so a read past its end does not land on the remaining
        // bytes of the full file.
        const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        ChunkFileError error;
        const auto file = ChunkFile::Parse(cut, "TEST", error);
        // Header and directory need 64 bytes. From there on the file parses even though its chunks
        // may be cut off: BLOB has its bytes from size 68, LIST only at 88.
        EXPECT_EQ(file.has_value(), size >= 64) << size;
        if (!file)
            continue;
        for (const ChunkEntry& entry : file->Entries()) {
            const auto bytes = file->Bytes(entry);
            EXPECT_EQ(bytes.has_value(), std::size_t(entry.offset) + entry.length <= size) << size;
            if (!bytes)
                continue;
            ListChunkError listError;
            // BLOB is passed in as well, though it is no list: its 4 bytes are fewer than the head
            // needs, so it is refused. The loop below thus runs for LIST in the uncut file.
            if (const auto list = ParseListChunk(*bytes, 1, 100, listError)) {
                for (uint32_t i = 0; i < list->count; ++i) {
                    EXPECT_EQ(list->Record(i).size(), list->recordSize);
                }
            }
        }
    }
}

} // namespace
