#pragma once

// The terrain's file forms: the project file's terrain record (run-length coded
// byte planes) and its 16-bit heights block, and the game's three level files
// (height file, tile map ".CLR", cell records ".LTE"). Also the version
// record's terrain keys and the rule that turns a height file's size and the
// declared grid into the mode shown.
//
// Readers take a bounded platform::ByteReader: every count and size is checked
// against the bytes left, a failure stops the reader with an error text (with
// its offset) and leaves the grid exactly as it was. Writers append to a
// platform::ByteWriter and write nothing when they fail.

#include "platform/ByteReader.h"
#include "track/TerrainGrid.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Terrain record of the project file

enum TerrainRecordFlags : uint16_t
{
    kTerrainRecordHeights8 = 0x0001,
    kTerrainRecordTileMap = 0x0002,
    kTerrainRecordCellRecords = 0x0004,
    kTerrainRecordPlanes = 0x8000, // the data is run-length coded byte planes
};
inline constexpr uint16_t kTerrainRecordWrittenFlags = 0x8007;

// The terrain record: on success the grid is reset to a new terrain of the
// same world size and filled with what the record holds. A plane that ends
// early leaves the rest at the new terrain's values.
bool ReadProjectRecord(CTerrainGrid& grid, platform::ByteReader& in);
// Tests: the reader takes every record the careful way, through buffers of its
// own, instead of walking a sound record's planes first and then reading them
// straight into the grid.
void SetTerrainRecordThroughBuffers(bool throughBuffers);
// Flags 0x8007 and all ten planes: 8-bit heights, the tile map's low then
// high bytes, bytes 0..6 of the cell records.
bool WriteProjectRecord(const CTerrainGrid& grid, platform::ByteWriter& out);

// One run-length plane of n bytes at target[first], target[first + stride], ...:
// pairs (count 1..255, value) and a 0 byte that ends the plane. A run that
// passes the plane's end fails.
bool ReadRlePlane(platform::ByteReader& in, std::span<uint8_t> target, std::size_t first, std::size_t stride,
                  std::size_t n);
// Greedy runs of at most 255 equal bytes, then the 0 end byte.
void WriteRlePlane(platform::ByteWriter& out, std::span<const uint8_t> source, std::size_t first,
                   std::size_t stride, std::size_t n);

// ---------------------------------------------------------------------------
// 16-bit heights block of the project file

enum HeightsBlockForm : int
{
    kHeightsBlockClassic = 16,  // 32-bit mode, then u16 heights (modes 1..3)
    kHeightsBlockVersion6 = 32, // 32-bit mode 1..3, the value 32, then u32 heights
};
inline constexpr uint32_t kVersion6HeightCeiling = 0x100000;

// Mode 2 stores only its 32-ft heights; the spline rebuilds the rest. With
// extras, the reader reads the heights into the spare array's memory when it
// has exactly their size, and a block that gave the grid heights sets the
// lowest and highest of them (a block of mode 0 leaves them as they were).
struct HeightsBlockExtras
{
    std::vector<int32_t> spare;
    int32_t lowest = 0;
    int32_t highest = 0;
    bool any = false;
};
bool ReadHeights16Block(CTerrainGrid& grid, platform::ByteReader& in, int form, HeightsBlockExtras* extras = nullptr);
// Tests: the reader copies samples into a spare array without the wide
// instructions it picks on processors that have them.
void SetHeightsBlockPlainCopy(bool plain);
// Fails (writing nothing) when a height does not fit the form: outside
// 0..0xFFFF in the classic form, outside 0..0x100000 or mode 0 in the
// version-6 form.
bool WriteHeights16Block(CTerrainGrid& grid, platform::ByteWriter& out, int form);
// The bytes WriteHeights16Block writes for the grid's mode in that form when
// it succeeds (0 for a form it cannot write the mode in).
std::size_t GetHeights16BlockSize(const CTerrainGrid& grid, int form);

// ---------------------------------------------------------------------------
// The game's terrain files

// Height file sizes that name a terrain mode.
inline constexpr int64_t kHeightFile8Bit256 = 65536;
inline constexpr int64_t kHeightFile16Bit256 = 131072;
inline constexpr int64_t kHeightFileFullMap256 = 2097152;
inline constexpr int64_t kHeightFile16Bit512 = 524288;
inline constexpr int64_t kHeightFileFullMap512 = 8388608;

// The height file's size for the grid's current mode.
int64_t GetHeightFileSize(const CTerrainGrid& grid);

// Reads size bytes at the reader's position as a height file whose size picks
// the mode (never mode 2; the declared grid decides that afterwards). A size
// the world has no mode for fails without touching the reader.
bool ReadHeightFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name, int64_t size);

enum HeightFileLoad : int
{
    kHeightFileFailed = -1,
    kHeightFileAsDeclared = 0,
    kHeightFileAsEightBit = 1, // an unknown size, read as a 256 x 256 byte map
};
// ReadHeightFile, and on a 256 world with a size that names no mode the 8-bit
// fallback: every height 100, then the file's first bytes (at most 65,536).
int LoadHeightFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name, int64_t size);

// cells^2 u16 words and cells^2 7-byte records; a short file fails.
bool ReadTileMapFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name);
bool ReadCellRecordsFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name);

// The same for a game file that may be shorter than the world needs: the
// whole cells (or records) it holds are taken and the rest is filled as a new
// terrain has it (tile 0, records of shade 237 and zeros). Returns the number
// of cells taken from the file; complete is set when that was all of them.
std::size_t ReadTileMapFilePartial(CTerrainGrid& grid, std::span<const uint8_t> bytes, std::string_view name,
                                   bool& complete);
std::size_t ReadCellRecordsFilePartial(CTerrainGrid& grid, std::span<const uint8_t> bytes,
                                       std::string_view name, bool& complete);

// Mode 0 writes the 8-bit grid; other modes the 16-bit heights or the Full
// Map as u16 values, which must all lie in 0..0xFFFF.
bool WriteHeightFile(CTerrainGrid& grid, platform::ByteWriter& out);
bool WriteTileMapFile(const CTerrainGrid& grid, platform::ByteWriter& out);
bool WriteCellRecordsFile(const CTerrainGrid& grid, platform::ByteWriter& out);

// Every value in 0..0xFFFF.
bool AreHeightsStorable16(std::span<const int32_t> heights);

// ---------------------------------------------------------------------------
// Version record keys and the mode shown after a pod load

enum DeclaredTerrainGrid : int
{
    kDeclaredGridUnknown = -2, // a value this program does not know
    kDeclaredGridNone = -1,    // no key, or no version record
    kDeclaredGridClassic = 0,
    kDeclaredGridSpline = 2,
    kDeclaredGridFine = 3,
};

// The first "terrainGrid" line of the record; an empty text is no record.
int ParseVersionRecordTerrainGrid(std::string_view text);
// The first "terrainHeights" value, cut to size - 1 characters; empty when absent.
std::string ParseVersionRecordTerrainHeights(std::string_view text, std::size_t size = 260);

// The mode to show heights of that file size in, given the declared grid. On a
// 512 world the caller first maps the size to its 256 equivalent. Where the
// two disagree, notice points at a fixed text for the user, else it is null.
int ResolveTerrainMode(int declared, int64_t heightFileSize, const char*& notice);

// ---------------------------------------------------------------------------
// Whether a version-6 track read from a pod must be tall

// Everything besides the terrain that can need a tall track. Heights of water
// are in 0.5-ft steps, ground-box heights in 1/128 ft.
struct TallCheckInputs
{
    std::span<const int32_t> groundBoxHeights; // the low and high height of every box
    int32_t mainWaterLevel = 0;
    std::span<const int32_t> lakeWaterHeights; // only the first 255 count
    std::span<const int32_t> crestHeights;     // only the first 64 count
};
inline constexpr int32_t kTallTerrainHeight = 0x10000; // 512 ft
inline constexpr int32_t kTallWaterHeight = 1024;      // 512 ft in 0.5-ft steps
inline constexpr std::size_t kTallCheckedLakes = 255;
inline constexpr std::size_t kTallCheckedWaterfalls = 64;

// Brings the heights in step first.
bool TerrainNeedsTall(CTerrainGrid& grid);
bool Version6TrackMustBeTall(CTerrainGrid& grid, const TallCheckInputs& inputs);
