/*
 * Turns patterns files into records in memory and back, with the same limits tested in both
 * directions. Reading goes from file bytes to the set header, then through the records one after
 * another, then through a pass that gives nameless patterns a name; the caller's list is filled
 * only once all of that has succeeded. Writing checks a record completely before its first byte
 * goes out, and the whole file is built in memory before the target on disk is touched. The
 * records have no index or stored length, so each one must be consumed exactly for the next to be
 * found.
 */
#include "roads/PatternFile.h"

#include "platform/Endian.h"
#include "platform/FileOps.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstring>

using platform::ByteReader;
using platform::ByteWriter;

namespace {

constexpr std::string_view kSetMagic1 = "OMPH1";
constexpr std::string_view kSetMagic2 = "OMPH2";
// Five magic bytes and the two-byte count.
constexpr std::size_t kSetHeaderSize = 7;
constexpr std::size_t kTextureNameField = 32;
// A patterns file holds at most 256 records of a few hundred kilobytes each.
constexpr std::uint64_t kMaxPatternsFileSize = 512ull * 1024 * 1024;

// Returns false so that the bool functions can store the reason and leave in one statement; a
// caller that passed no error string loses only the text.
bool Refuse(std::string* error, std::string_view text)
{
    if (error)
        *error = text;
    return false;
}

// There is no bounds check here: the span must reach at least four bytes past offset.
// CheckPatternPreview tests for 40 bytes before it calls this. The signed result matters because a
// top-down preview has a negative height.
int32_t HeaderI32(std::span<const uint8_t> header, std::size_t offset)
{
    return static_cast<int32_t>(platform::ReadU32LE(header.data() + offset));
}

// The fixed 32-byte texture-name field: the text ends at the first NUL or byte 31.
std::string TextureNameFromField(std::span<const uint8_t> field)
{
    std::size_t length = 0;
    // The bound is tested before the byte is read. A field without any NUL gives 31 characters, so
    // byte 31 never becomes part of a name.
    while (length < kTextureNameField - 1 && field[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(field.data()), length);
}

void WriteTextureNameField(ByteWriter& writer, std::string_view name)
{
    // Cutting at 31 characters keeps the last byte of the 32-byte field free of text, which is the
    // limit TextureNameFromField reads by. A longer name is shortened without an error.
    writer.WriteFixedString(name.substr(0, kPatternTextureNameMax), kTextureNameField);
}

// Reads a 32-bit number that must lie in 0..limit. The comparison is unsigned, so a stored -1
// arrives as 4294967295 and is refused by the same test as a value that is too large; value is
// left alone on failure.
bool ReadCount(ByteReader& reader, uint32_t limit, int32_t& value)
{
    uint32_t raw = 0;
    if (!reader.ReadU32(raw) || raw > limit)
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

} // namespace

bool IsValidPatternRecordSize(int width, int height)
{
    // The side limits come first, so the products stay small and cannot overflow. A single cell is
    // refused, 1 x 2 is the smallest pattern and 32 x 32 = 1,024 cells the largest.
    return width >= 1 && width <= kPatternMaxSide && height >= 1 && height <= kPatternMaxSide &&
           width * height >= 2 && width * height <= kPatternMaxCells;
}

bool CheckPatternPreview(std::span<const uint8_t> header, int patternWidth, int patternHeight,
                         int& previewWidth, int& previewHeight)
{
    // The fields read below reach only to byte 15, but a header shorter than the 40 fixed bytes is
    // refused as a whole.
    if (header.size() < 40 || patternWidth <= 0 || patternHeight <= 0)
        return false;
    const int32_t width = HeaderI32(header, 4);
    const int32_t height = HeaderI32(header, 8);
    const uint16_t planes = platform::ReadU16LE(header.data() + 12);
    const uint16_t bits = platform::ReadU16LE(header.data() + 14);
    if (planes != 1 || bits != 8 || width <= 0 || width % 4 != 0 || height >= 0)
        return false;
    // Widened before the sign is turned, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const int64_t rows = -static_cast<int64_t>(height);
    // Both sides must agree on one tile size. A 3 x 2 pattern with a header of width 12 and height
    // -8 fails at tiles 1 and 2 and matches at 4, giving a 12 x 8 preview; width 12 with height -4
    // matches no tile. The two results are set only on a match.
    for (int tile = 1; tile <= 64; tile *= 2) {
        if (width == static_cast<int64_t>(patternWidth) * tile &&
            rows == static_cast<int64_t>(patternHeight) * tile) {
            previewWidth = width;
            previewHeight = static_cast<int>(rows);
            return true;
        }
    }
    return false;
}

int ReadPatternSetHeader(ByteReader& reader, int* count)
{
    std::span<const uint8_t> magic;
    uint16_t value = 0;
    if (!reader.Take(kSetMagic1.size(), magic) || !reader.ReadU16(value))
        return -1;
    // Stored before the magic is judged, so a count may be set even when -1 is returned; callers
    // must test the result first.
    if (count)
        *count = value;
    const std::string_view text(reinterpret_cast<const char*>(magic.data()), magic.size());
    if (text == kSetMagic1)
        return 1;
    if (text == kSetMagic2)
        return 2;
    return -1;
}

int WritePatternSetHeader(ByteWriter& writer, int count)
{
    // The count field has 16 bits, and a larger number would be cut to a wrong count. Nothing has
    // been written at this point.
    if (count < 0 || count > 65535)
        return -1;
    writer.WriteBytes({reinterpret_cast<const uint8_t*>(kSetMagic2.data()), kSetMagic2.size()});
    writer.WriteU16(static_cast<uint32_t>(count));
    return 0;
}

// Reads the fields strictly in file order, since most positions depend on the lengths before them.
// The preview header's size is not stored in the record, so the caller must pass the size it was
// written with. After a failure the record may be partly filled and the reader stands somewhere
// inside the record, so neither can be used further.
int ReadPatternRecord(ByteReader& reader, PatternFileRecord& record, std::size_t headerSize,
                      std::string* error)
{
    auto fail = [&](std::string_view what) {
        if (error)
            *error = std::string(what) + " at offset " + std::to_string(reader.Offset());
        return -1;
    };
    // Clears what an earlier read left behind and sets the defaults that stay in place for fields
    // an older record version lacks.
    record.Reset();
    if (headerSize < kPatternMinHeaderSize || headerSize > kPatternMaxHeaderSize)
        return fail("Bad preview header size");

    std::span<const uint8_t> magic;
    if (!reader.Take(4, magic))
        return fail("Pattern record cut short");
    if (std::memcmp(magic.data(), "OMP", 3) != 0 || magic[3] < '1' || magic[3] > '3')
        return fail("Not a pattern record");
    record.version = magic[3] - '0';

    uint8_t nameLength = 0;
    std::span<const uint8_t> nameBytes;
    if (!reader.ReadU8(nameLength) || nameLength == 0 || !reader.Take(nameLength, nameBytes))
        return fail("Bad pattern name");
    // All nameLength bytes have been taken from the reader already, so a name of, say, 50 bytes
    // keeps its first 39 and the reader still stands at the width.
    const std::size_t kept = std::min<std::size_t>(nameLength, kPatternNameMax);
    record.name.assign(reinterpret_cast<const char*>(nameBytes.data()), kept);
    // Ends the name at its first NUL. A name that begins with a NUL becomes empty here without
    // failing; MendPatternRecords deals with it later.
    record.name.resize(std::strlen(record.name.c_str()));

    uint16_t width = 0;
    uint16_t height = 0;
    if (!reader.ReadU16(width) || !reader.ReadU16(height) || !IsValidPatternRecordSize(width, height))
        return fail("Bad pattern size");
    record.width = width;
    record.height = height;
    record.cells.resize(static_cast<std::size_t>(width) * height);
    for (uint16_t& cell : record.cells)
        if (!reader.ReadU16(cell))
            return fail("Pattern cells cut short");

    int32_t textureCount = 0;
    // The count is bounded before it is used for the reservation. A pattern cannot list more
    // textures than it has cells: a 2 x 3 pattern may have at most 6.
    if (!reader.ReadS32(textureCount) || textureCount < 0 || textureCount > width * height ||
        textureCount > kPatternMaxTextures)
        return fail("Bad texture count");
    record.textureNames.reserve(static_cast<std::size_t>(textureCount));
    for (int32_t i = 0; i < textureCount; ++i) {
        std::span<const uint8_t> field;
        if (!reader.Take(kTextureNameField, field))
            return fail("Texture names cut short");
        record.textureNames.push_back(TextureNameFromField(field));
    }

    std::span<const uint8_t> header;
    if (!reader.Take(headerSize, header))
        return fail("Preview header cut short");
    int previewWidth = 0;
    int previewHeight = 0;
    if (!CheckPatternPreview(header, width, height, previewWidth, previewHeight))
        return fail("Bad pattern preview");
    record.previewHeader.assign(header.begin(), header.end());
    // Only the fields tested by CheckPatternPreview are known to be right, so the others that
    // decide how the bitmap is read are set here: a 40-byte header, no compression, and 256
    // colours used and important. The remaining header bytes are kept as read.
    platform::WriteU32LE(record.previewHeader.data() + 0, 40);
    platform::WriteU32LE(record.previewHeader.data() + 16, 0);
    platform::WriteU32LE(record.previewHeader.data() + 32, 256);
    platform::WriteU32LE(record.previewHeader.data() + 36, 256);
    record.previewWidth = previewWidth;
    record.previewHeight = previewHeight;
    // The pixel count comes from the checked size. Widths are multiples of 4, so 8-bit rows need
    // no padding and width x height is the exact number of bytes.
    if (!reader.ReadBytes(static_cast<std::size_t>(previewWidth) * previewHeight, record.previewPixels))
        return fail("Preview pixels cut short");

    // A version-1 record goes straight to the end word and keeps the defaults: no folder,
    // direction -1 and no joins or surfaces.
    if (record.version >= 2) {
        uint8_t folderLength = 0;
        std::span<const uint8_t> folderBytes;
        // Unlike the pattern's name, a folder longer than 39 bytes is refused and not cut. A
        // length of 0 is valid.
        if (!reader.ReadU8(folderLength) || folderLength > kPatternNameMax ||
            !reader.Take(folderLength, folderBytes))
            return fail("Bad folder name");
        record.folder.assign(reinterpret_cast<const char*>(folderBytes.data()), folderBytes.size());
        record.folder.resize(std::strlen(record.folder.c_str()));
        if (!reader.ReadS32(record.straightDirection) || record.straightDirection < -1 ||
            record.straightDirection > 3)
            return fail("Bad straight direction");
        // Only version 3 has this word. Reading it for version 2 would swallow the joins flag and
        // shift everything after it.
        if (record.version >= 3 && !ReadCount(reader, 1, record.templateFlag))
            return fail("Bad template flag");
        if (!ReadCount(reader, 1, record.customJoins))
            return fail("Bad joins flag");
        // The limit of 8 is also the size of the three join arrays, so this check is what keeps
        // the loop below inside them. The join numbers themselves are taken without a range check.
        if (!ReadCount(reader, kPatternMaxJoins, record.joinCount))
            return fail("Bad join count");
        for (int32_t i = 0; i < record.joinCount; ++i) {
            if (!reader.ReadS32(record.joinSides[i]) || !reader.ReadS32(record.joinOffsets[i]) ||
                !reader.ReadS32(record.joinLengths[i]))
                return fail("Joins cut short");
        }
        int32_t surfaceCount = 0;
        if (!ReadCount(reader, kPatternMaxSurfaces, surfaceCount))
            return fail("Bad surface count");
        record.surfaces.resize(static_cast<std::size_t>(surfaceCount));
        for (PatternSurface& surface : record.surfaces) {
            std::span<const uint8_t> field;
            if (!reader.Take(kTextureNameField, field) || !reader.ReadS32(surface.surfaceType) ||
                !reader.ReadS32(surface.gripDepth))
                return fail("Surfaces cut short");
            surface.textureName = TextureNameFromField(field);
        }
    }

    // The end word's value is not looked at, but its four bytes must be consumed so that the next
    // record starts at the right place.
    uint32_t endWord = 0;
    if (!reader.ReadU32(endWord))
        return fail("Pattern record cut short");
    return 0;
}

// Every check stands above the first write, so a refused record leaves the writer untouched. A new
// check belongs up there as well.
int WritePatternRecord(ByteWriter& writer, const PatternFileRecord& record, std::string* error)
{
    auto refuse = [&](std::string_view what) {
        Refuse(error, what);
        return -1;
    };
    // Measured up to the first NUL, as the reader would see it. The length byte and the bytes
    // written both use this number, so anything behind an embedded NUL is left out.
    const std::size_t nameLength = std::strlen(record.name.c_str());
    if (nameLength < 1 || nameLength > kPatternNameMax)
        return refuse("The pattern's name must have 1 to 39 characters");
    // The size is tested first, which keeps the multiplication in range. More cells than needed
    // are accepted, and the surplus is not written.
    if (!IsValidPatternRecordSize(record.width, record.height) ||
        record.cells.size() < static_cast<std::size_t>(record.width * record.height))
        return refuse("The pattern's size is out of range");
    if (record.TextureCount() > record.width * record.height || record.TextureCount() > kPatternMaxTextures)
        return refuse("The pattern has too many textures");
    const std::size_t headerSize = record.previewHeader.size();
    int previewWidth = 0;
    int previewHeight = 0;
    // The size in the header is worked out anew and compared with the pixels held, because the
    // reader will compute the pixel count from the header alone.
    if (headerSize < kPatternMinHeaderSize || headerSize > kPatternMaxHeaderSize ||
        !CheckPatternPreview(record.previewHeader, record.width, record.height, previewWidth,
                             previewHeight) ||
        record.previewPixels.size() != static_cast<std::size_t>(previewWidth) * previewHeight)
        return refuse("The pattern's preview is damaged");
    const std::size_t folderLength = std::strlen(record.folder.c_str());
    if (folderLength > kPatternNameMax || record.templateFlag < 0 || record.templateFlag > 1 ||
        record.straightDirection < -1 || record.straightDirection > 3 || record.customJoins < 0 ||
        record.customJoins > 1 || record.joinCount < 0 || record.joinCount > kPatternMaxJoins ||
        record.surfaces.size() > kPatternMaxSurfaces)
        return refuse("The pattern's road-set data is out of range");

    const std::size_t cellCount = static_cast<std::size_t>(record.width) * record.height;
    // Four bytes, without the literal's closing NUL. The record is written as version 3 whatever
    // record.version says, so the template flag is always included below.
    writer.WriteBytes({reinterpret_cast<const uint8_t*>("OMP3"), 4});
    writer.WriteU8(static_cast<uint32_t>(nameLength));
    writer.WriteBytes({reinterpret_cast<const uint8_t*>(record.name.data()), nameLength});
    writer.WriteU16(static_cast<uint32_t>(record.width));
    writer.WriteU16(static_cast<uint32_t>(record.height));
    for (std::size_t i = 0; i < cellCount; ++i)
        writer.WriteU16(record.cells[i]);
    writer.WriteS32(record.TextureCount());
    for (const std::string& name : record.textureNames)
        WriteTextureNameField(writer, name);
    writer.WriteBytes(record.previewHeader);
    writer.WriteBytes(record.previewPixels);
    writer.WriteU8(static_cast<uint32_t>(folderLength));
    writer.WriteBytes({reinterpret_cast<const uint8_t*>(record.folder.data()), folderLength});
    writer.WriteS32(record.straightDirection);
    writer.WriteS32(record.templateFlag);
    writer.WriteS32(record.customJoins);
    writer.WriteS32(record.joinCount);
    for (int32_t i = 0; i < record.joinCount; ++i) {
        writer.WriteS32(record.joinSides[i]);
        writer.WriteS32(record.joinOffsets[i]);
        writer.WriteS32(record.joinLengths[i]);
    }
    writer.WriteS32(static_cast<int32_t>(record.surfaces.size()));
    for (const PatternSurface& surface : record.surfaces) {
        WriteTextureNameField(writer, surface.textureName);
        writer.WriteS32(surface.surfaceType);
        writer.WriteS32(surface.gripDepth);
    }
    // The end word that ReadPatternRecord expects after the last surface.
    writer.WriteU32(0);
    return 0;
}

void MendPatternRecords(std::vector<PatternFileRecord>& records, std::vector<std::string>* notes)
{
    // Searches the live list, so names given earlier in the same pass count as taken too.
    auto taken = [&](const std::string& name) {
        return std::any_of(records.begin(), records.end(),
                           [&](const PatternFileRecord& record) { return record.name == name; });
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        PatternFileRecord& record = records[i];
        if (!record.name.empty())
            continue;
        // A name no other pattern has (names differ by case too), so that
        // the pattern can be told apart and saved.
        const std::string base = "Unnamed " + std::to_string(i + 1);
        std::string name = base;
        // If the first pattern has no name and another is called "Unnamed 1", the result is
        // "Unnamed 1 (2)". The search ends because the list is finite and each try is a new name.
        for (int n = 2; taken(name); ++n)
            name = base + " (" + std::to_string(n) + ")";
        record.name = name;
        if (notes)
            notes->push_back("Pattern " + std::to_string(i + 1) + " had no name; it is now called \"" + name +
                             "\".");
    }
}

bool ReadPatternsFileBytes(std::span<const uint8_t> bytes, std::vector<PatternFileRecord>& records,
                           std::string* error, std::vector<std::string>* notes)
{
    records.clear();
    ByteReader reader(bytes);
    int count = 0;
    if (ReadPatternSetHeader(reader, &count) < 0)
        return Refuse(error, "Not a patterns file");
    // A file that announces 300 patterns yields its first 256. A count of 0 is valid and gives an
    // empty list.
    const int taken = std::min(count, kPatternsPerFile);
    // Records are collected in a local list and moved out at the end, so a failure at any record
    // leaves the caller's list empty and not half filled.
    std::vector<PatternFileRecord> read(static_cast<std::size_t>(taken));
    for (int i = 0; i < taken; ++i) {
        std::string why;
        if (ReadPatternRecord(reader, read[static_cast<std::size_t>(i)], kPatternPreviewHeaderSize, &why) !=
            0)
            return Refuse(error, "Pattern " + std::to_string(i + 1) + ": " + why);
    }
    MendPatternRecords(read, notes);
    records = std::move(read);
    return true;
}

bool ReadPatternsFile(const std::filesystem::path& path, std::vector<PatternFileRecord>& records,
                      std::string* error, std::vector<std::string>* notes)
{
    // Cleared here as well, because a file that cannot be read returns before
    // ReadPatternsFileBytes would do it.
    records.clear();
    auto bytes = platform::ReadFileBytes(path, kMaxPatternsFileSize, error);
    if (!bytes)
        return false;
    return ReadPatternsFileBytes(bytes->Bytes(), records, error, notes);
}

int PatternsFileVersion(const std::filesystem::path& path)
{
    auto bytes = platform::ReadFileBytes(path, kMaxPatternsFileSize);
    if (!bytes)
        return -1;
    ByteReader reader(bytes->Bytes());
    return ReadPatternSetHeader(reader, nullptr);
}

bool BuildPatternsFileBytes(std::span<const PatternFileRecord> records, std::vector<uint8_t>& bytes,
                            std::string* error)
{
    ByteWriter writer;
    // One reservation for the whole file: the writer would copy it for every record otherwise.
    std::size_t total = kSetHeaderSize;
    // A surface takes 40 bytes: 32 for the texture name and 4 each for its type and grip depth.
    for (const PatternFileRecord& record : records)
        total += 128 + record.cells.size() * 2 + record.textureNames.size() * kTextureNameField +
                 record.previewHeader.size() + record.previewPixels.size() + record.surfaces.size() * 40;
    writer.Reserve(total);
    bool ok = WritePatternSetHeader(writer, static_cast<int>(records.size())) == 0;
    if (!ok)
        Refuse(error, "Too many patterns");
    for (const PatternFileRecord& record : records) {
        std::string why;
        if (WritePatternRecord(writer, record, &why) != 0) {
            // Later records are still written after a refusal, but only the first reason is kept,
            // including the one about too many patterns.
            if (ok)
                Refuse(error, "Pattern \"" + record.name + "\": " + why);
            ok = false;
        }
    }
    bytes = writer.Take();
    return ok;
}

bool SavePatternsFileSafely(const std::filesystem::path& path, std::span<const PatternFileRecord> records,
                            std::string* error)
{
    // The first overwrite of a version-1 file keeps a copy of it; the backup
    // is made once and never replaced. Its failure does not stop the save.
    std::error_code code;
    // The error_code form does not throw; a path that cannot be examined is treated like one with
    // nothing to back up.
    if (std::filesystem::is_regular_file(path, code)) {
        if (auto old = platform::ReadFileBytes(path, kMaxPatternsFileSize)) {
            ByteReader reader(old->Bytes());
            // The old bytes must be copied before the save replaces them. As the new file has a
            // version-2 header, later saves no longer come in here. For "roads.omp" the copy is
            // "roads.omp.v1.bak".
            if (ReadPatternSetHeader(reader, nullptr) == 1) {
                std::filesystem::path backup = path;
                backup += ".v1.bak";
                platform::CreateFileExclusive(backup, old->Bytes());
            }
        }
    }
    std::vector<uint8_t> bytes;
    // The target has not been touched yet, so a refused record leaves the old file in place.
    if (!BuildPatternsFileBytes(records, bytes, error))
        return false;
    return platform::SaveFileSafely(path, bytes, error);
}

std::string PatternsPathForProject(std::string_view projectPath)
{
    // At least one character must stand before the extension, which also keeps the subtraction
    // below from wrapping. A bare "a.oml" without a separator gives an empty result, while
    // "maps/a.OML" gives "maps/a.omp".
    if (projectPath.size() < 5 || projectPath.find_first_of("\\/") == std::string_view::npos)
        return {};
    if (!platform::EqualsNoCase(projectPath.substr(projectPath.size() - 4), ".oml"))
        return {};
    return std::string(projectPath.substr(0, projectPath.size() - 4)) + ".omp";
}
