#pragma once

// The patterns file (".omp"): a 7-byte set header ("OMPH1" or "OMPH2" and a
// u16 count) followed by one pattern record a pattern. A record carries the
// pattern's name, its tile cells, the names of the textures they use, an 8-bit
// preview and, from record version 2 on, the road-set data. Set headers of
// versions 1 and 2 and records of versions 1 to 3 are read; the set header is
// always written as version 2 and every record as version 3.

#include "platform/ByteReader.h"
#include "track/TextureEntry.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kPatternNameMax = 39;        // characters of a name or folder
inline constexpr int kPatternTextureNameMax = 31; // characters of a texture name
inline constexpr int kPatternMaxSide = 32;
inline constexpr int kPatternMaxCells = 1024;
inline constexpr int kPatternMaxTextures = 1024;
inline constexpr int kPatternMaxJoins = 8;
inline constexpr int kPatternMaxSurfaces = 1024;
inline constexpr int kPatternsPerFile = 256;
inline constexpr std::size_t kPatternPreviewHeaderSize = 1064; // BITMAPINFOHEADER and 256 RGBQUADs
inline constexpr std::size_t kPatternMinHeaderSize = 40;
inline constexpr std::size_t kPatternMaxHeaderSize = 65536;
// biXPelsPerMeter of a preview drawn from live textures without the legacy border.
inline constexpr int32_t kPatternPreviewMarker = 3232;
inline constexpr int kMaxGripDepth = 99;

struct PatternSurface
{
    std::string textureName; // at most 31 characters
    int32_t surfaceType = 0; // 0..12
    int32_t gripDepth = 0;   // 0..99

    bool operator==(const PatternSurface&) const = default;
};

struct PatternFileRecord
{
    int32_t version = 3;
    std::string name; // at most 39 characters
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> cells;           // width x height, row 0 first
    std::vector<std::string> textureNames; // at most 31 characters each
    std::vector<uint8_t> previewHeader;    // 1,064 bytes in this program
    std::vector<uint8_t> previewPixels;    // previewWidth x previewHeight, top row first
    int32_t previewWidth = 0;
    int32_t previewHeight = 0;
    std::string folder; // at most 39 characters; empty = no folder
    int32_t straightDirection = -1;
    int32_t templateFlag = 0;
    int32_t customJoins = 0;
    int32_t joinCount = 0;
    std::array<int32_t, kPatternMaxJoins> joinSides{};
    std::array<int32_t, kPatternMaxJoins> joinOffsets{};
    std::array<int32_t, kPatternMaxJoins> joinLengths{};
    std::vector<PatternSurface> surfaces;

    void Reset() { *this = PatternFileRecord{}; }
    int TextureCount() const { return static_cast<int>(textureNames.size()); }
};

// A pattern of width x height cells: 1..32 a side and 2..1,024 cells.
bool IsValidPatternRecordSize(int width, int height);

// The preview rules: planes 1, 8 bits, a positive width that is a multiple
// of 4, a negative (top-down) height, and a tile size t of 1, 2, 4, ... 64
// with width = pattern width x t and -height = pattern height x t.
bool CheckPatternPreview(std::span<const uint8_t> header, int patternWidth, int patternHeight,
                         int& previewWidth, int& previewHeight);

// 1 for "OMPH1", 2 for "OMPH2", -1 when the 7 bytes cannot be read or the
// magic is another. The count is stored whenever both reads succeed.
int ReadPatternSetHeader(platform::ByteReader& reader, int* count);
// "OMPH2" and the count; -1 when the count exceeds 65,535.
int WritePatternSetHeader(platform::ByteWriter& writer, int count);

// Reads one record at the reader's position; 0 on success, -1 on any failure
// (the reason is then in error when given).
int ReadPatternRecord(platform::ByteReader& reader, PatternFileRecord& record, std::size_t headerSize,
                      std::string* error = nullptr);
// Checks the record and writes it as version 3; 0 on success, -1 when the
// record is refused (nothing is written then).
int WritePatternRecord(platform::ByteWriter& writer, const PatternFileRecord& record,
                       std::string* error = nullptr);

// Reads a whole patterns file: the set header and min(count, 256) records,
// anything after them ignored. False with the reason when any of them fails;
// records is then empty. Every record read can be written back: what the
// writer would refuse is mended (MendPatternRecords), one note each.
bool ReadPatternsFileBytes(std::span<const uint8_t> bytes, std::vector<PatternFileRecord>& records,
                           std::string* error = nullptr, std::vector<std::string>* notes = nullptr);
bool ReadPatternsFile(const std::filesystem::path& path, std::vector<PatternFileRecord>& records,
                      std::string* error = nullptr, std::vector<std::string>* notes = nullptr);
// A record whose name bytes begin with a NUL reads with an empty name, which
// cannot be written: it is named "Unnamed N" (N its place in the file, from 1),
// or "Unnamed N (2)", "(3)"... when another record has that name already.
// Every other rule of the writer is checked by the reader itself.
void MendPatternRecords(std::vector<PatternFileRecord>& records, std::vector<std::string>* notes);
// The version of the set header of a file on disk (1 or 2), or -1.
int PatternsFileVersion(const std::filesystem::path& path);

// The bytes of a patterns file holding these records. False when a record is
// refused: the bytes then hold every other record and the count of them all,
// and must not be saved.
bool BuildPatternsFileBytes(std::span<const PatternFileRecord> records, std::vector<uint8_t>& bytes,
                            std::string* error = nullptr);

// The safe save: the bytes go to a new file beside the target, which is
// committed to the disk and renamed over it; a version-1 file is first copied once to
// PATH.v1.bak (an existing backup is never replaced). Any failure leaves the
// target as it was and no temporary file behind.
bool SavePatternsFileSafely(const std::filesystem::path& path, std::span<const PatternFileRecord> records,
                            std::string* error = nullptr);

// The patterns file beside a project: the project path with its ".oml"
// (any case) replaced by ".omp". Either path separator counts. Empty when
// the project path does not qualify.
std::string PatternsPathForProject(std::string_view projectPath);
