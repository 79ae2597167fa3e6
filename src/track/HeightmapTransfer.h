#pragma once

// The decisions of moving whole terrains in and out of the editor: reading a
// height file for import (picture headers checked before any decode), the
// import question, the export file, and the grey terrain bitmap exchanged
// through the clipboard.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTerrainGrid;

inline constexpr std::size_t kHeightmapFileMinBytes = 18;
inline constexpr std::size_t kHeightmapFileMaxBytes = 33'554'432;
inline constexpr std::size_t kHeightmapHeaderBytes = 33;
// A 40-byte bitmap info header and 256 palette entries before the pixels.
inline constexpr std::size_t kTerrainBitmapHeaderBytes = 1064;

inline constexpr const char* kImportHeightmapTitle = "Import Heightmap";
inline constexpr const char* kExportHeightmapTitle = "Export Heightmap";

std::string HeightmapSizeErrorText(int cells);
// The text cut at the last occurrence of the character; unchanged without one.
std::string TrimAtLastChar(std::string_view text, char character);

// A height file read for import: raw height bytes of one of the raw sizes.
struct HeightmapImportData
{
    std::vector<uint8_t> bytes;
    // An 8-bit picture of the Full Map's side: the user is told about its steps.
    bool eightBitFullMapSide = false;
};

struct HeightmapImportRead
{
    std::optional<HeightmapImportData> data;
    std::string message;
    // The message goes in a warning box captioned "Import Heightmap" (else a plain OK box).
    bool captioned = false;
};

// Reads the file at path for a world of cells; a picture's header is checked
// against the world before anything is decoded, whatever the file's size.
HeightmapImportRead ReadHeightmapForImport(const std::string& path, int cells);

// The import question from the raw data size and the current grid mode.
struct HeightmapImportQuestion
{
    int kind = 0; // 0 OK/Cancel, 1 Yes/No, 2 Yes/No/Cancel
    std::string text;
    bool warning = false; // else a question
};
HeightmapImportQuestion HeightmapImportQuestionFor(std::size_t rawSize, int cells, int mode);
// The mode the import goes to for the answer (6 Yes, 7 No, else stop: no value).
std::optional<int> HeightmapImportTargetMode(int kind, int answer, std::size_t rawSize, int cells, int mode);
std::string HeightmapEightBitNote(int cells, bool tall);

// The export file of the grid in a HeightmapFormat; brings the heights in step.
std::optional<std::vector<uint8_t>> BuildHeightmapExport(CTerrainGrid& grid, int format, bool tall,
                                                         std::string& message);
// The export path: unchanged for a "raw" or "png" extension, else cut at the
// last "." and given the extension of the format.
std::string HeightmapExportPath(const std::string& path, int format);

// The clipboard bitmap of the terrain: header, grey palette, one byte a cell, row z = 0 first.
std::optional<std::vector<uint8_t>> BuildTerrainBitmap(CTerrainGrid& grid, bool tall);

// A clipboard bitmap for pasting: pixels row z = 0 first, side C (or 256 on a 512 world).
struct TerrainBitmapPixels
{
    std::vector<uint8_t> pixels;
    int side = 0;
};
std::optional<TerrainBitmapPixels> ReadTerrainBitmap(std::span<const uint8_t> block, int cells,
                                                     std::string& message);
// Puts the pixels into the grid (16-bit heights p x 256, x 16 on a tall track; else the 8-bit grid).
void ApplyTerrainBitmap(CTerrainGrid& grid, const TerrainBitmapPixels& bitmap, bool tall);

class CTrackPOD;
// A version-6 track with the tall flag: white is 8,192 ft in its height files.
bool IsTallTrack(const CTrackPOD& track);
