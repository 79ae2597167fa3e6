#pragma once

// Legacy art: the games read a texture only as NAME.RAW (side x side palette
// indices, top row first, no header; the side follows from the length) with
// its palette in NAME.ACT (256 x R,G,B). HD art (a square PNG or TGA of 32 to
// 2048 pixels in the Art folder) gets a legacy copy beside it, 64 pixels a side
// for sources under 256 and 256 otherwise, rebuilt whenever the HD file is
// newer. Unless told otherwise the picture is shrunk inside a border that
// repeats its edge pixels, so that filtering in the game does not bleed the
// opposite edge in; the track's terrain textures tile edge to edge and get no
// border.
//
// A .RAW/.ACT pair is always written as a pair: both go to temporary files
// first and are then moved over the old ones, and any failure leaves either
// the old pair or no pair, never a new .RAW beside an old .ACT.

#include "platform/Paths.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

inline constexpr std::size_t kActFileBytes = 768;
inline constexpr int kConversionReportLines = 8;
inline constexpr std::size_t kConversionLineLimit = 191;

struct LegacyTexture
{
    int side = 0;
    std::vector<uint8_t> indices; // side x side, top row first
    std::array<uint8_t, kActFileBytes> palette{};
};

// The failures of a folder conversion: all are counted, the first few kept.
struct ConversionReport
{
    int32_t failures = 0;
    std::vector<std::string> lines; // at most kConversionReportLines
};

// Whether an HD file converts without a border (HD path, track or null).
using NoBorderQuery = std::function<bool(const std::string& hdPath, const CTrackPOD* track)>;

// 64 for a source under 256 pixels wide, else 256.
int LegacyTextureSide(int sourceWidth);
// side / 32, at least 1.
int LegacyTextureBorder(int side);

// Decodes HD file bytes with the texture size rules and builds the legacy
// picture in memory.
std::optional<LegacyTexture> BuildLegacyTextureFromImage(std::span<const uint8_t> bytes,
                                                         std::string_view name, bool noBorder,
                                                         std::string& err);
// Reads an HD file and writes its legacy pair (rawPath and the .ACT beside it).
bool ConvertImageToLegacyArt(const std::string& hdPath, const std::string& rawPath, bool noBorder,
                             std::string& err);
// The HD file exists and the .RAW or the .ACT is missing or older than it.
bool IsLegacyArtStale(const std::string& hdPath, const std::string& rawPath);
// ConvertImageToLegacyArt when the pair is stale; true when it is current.
bool UpdateLegacyArtIfStale(const std::string& hdPath, const std::string& rawPath, bool noBorder,
                            std::string& err);
// Quantizes a square tile of B,G,R rows to 256 colours and writes its pair.
bool WriteLegacyTile(const std::string& rawPath, std::span<const uint8_t> pixels, int side, int stride,
                     std::string& err);
// Converts every stale PNG and TGA of the folder (a TGA only when no PNG of
// the same stem exists; companion files never). Returns the number converted.
int ConvertFolderToLegacyArt(const std::string& folder, bool defaultNoBorder, const NoBorderQuery& noBorder,
                             const CTrackPOD* track, ConversionReport& report);
void ResetConversionReport(ConversionReport& report);
// Counts one failure; keeps "<file> - <message>" cut to its first sentence
// while fewer than kConversionReportLines lines are held.
void AddConversionFailure(ConversionReport& report, std::string_view fileName, std::string_view message);

// Decodes an HD file into a legacy picture, without a border when it is one of
// the track's terrain textures.
std::optional<LegacyTexture> DecodeHdTextureFile(const CTrackPOD& track, const std::string& hdPath,
                                                 std::string_view name, std::string& err);
// The legacy picture of the HD source of a texture stem in the track's Art
// folder (GetTrackArtFolder); no value when there is none or it does not decode.
std::optional<LegacyTexture> DecodeHdTextureForName(const CTrackPOD& track, std::string_view stem,
                                                    const std::string& settingsArtFolder);
// "ART\" and the path's file name with the extension RAW names one of the
// track's terrain textures.
bool IsTrackTerrainTexture(std::string_view path, const CTrackPOD& track);
// The file is no companion and no .RAW of the same stem exists beside it.
bool IsHdTextureCandidate(const std::string& folder, std::string_view fileName);
// When path names no existing file but an HD source exists beside it, path
// becomes the HD file's and name its file name (at most 31 characters).
bool ResolveHdTexturePath(std::string& path, std::string& name);
// 32, 64 or 256 for .RAW files of 1,024, 4,096 or 65,536 bytes, else 0.
int RawSizeToEdge(std::uintmax_t size);
// For a PNG or TGA name the same path with the extension RAW, else the path.
std::string LegacyNameForPath(std::string_view path, std::size_t size = platform::kMaxPath);
// The "ART" folder beside the track's project file when it holds a usable
// texture, else the Art folder of the settings.
std::string GetTrackArtFolder(const CTrackPOD& track, const std::string& settingsArtFolder);
// The folder holds an HD texture candidate or a .RAW of a listed size.
bool FolderHasTextures(const std::string& folder);
// Writes name.act and then name.raw (a side x side tile at x, y of an 8-bit
// image whose rows are padded to 4 bytes) into the Art folder. Both files must
// be new. On failure err holds the text the caller shows in a message box, and
// no file of the pair is left behind.
bool WriteArtTile(const std::string& artFolder, std::string_view name, int side, int imageWidth,
                  int imageHeight, std::span<const uint8_t> rows, int x, int y,
                  std::span<const uint8_t, kActFileBytes> palette, std::string& err);
