#pragma once

// The terrain textures a paint set paints with: which of them the track
// lacks, bringing one in from the Art folder, and the map from the set's
// texture list to the track's texture slots through which piece cells
// become terrain tiles.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

// Track texture names keep 31 characters.
inline constexpr std::size_t kPaintTextureNameLength = 31;

// The text without a leading "ART\" (any letter case), cut to size - 1
// characters.
std::string StripArtPrefix(std::string_view text, std::size_t size = kPaintTextureNameLength + 1);

// The indices of the first occurrences (letter case ignored) of the names
// the track has no terrain texture of; returns their number.
int CollectMissingTextures(const CTrackPOD& track, std::span<const std::string> names,
                           std::vector<int>& indices);

// One entry a name: the track's slot of that name or -1. Without allowMissing
// the first name without a slot goes to *missing and the result is false.
bool MapTextureNames(const CTrackPOD& track, std::span<const std::string> names, std::vector<int32_t>& map,
                     std::string* missing, bool allowMissing);

// A piece cell as a terrain tile: 0xFFFF gives the fallback, a texture index
// outside the map keeps only the orientation bits, else the orientation with
// the mapped slot (0 for an unmapped texture).
uint16_t MapPieceCell(uint16_t cell, std::span<const int32_t> map, uint16_t fallback);

// What bringing a texture into the track needs from the program.
struct TrackTextureLoader
{
    std::string artFolder;
    // Adds the file under its file name; false when it was refused.
    std::function<bool(const std::string& path, const std::string& fileName)> addFile;
    // The surface type and grip depth the patterns record for a texture name.
    std::function<bool(std::string_view textureName, int& surfaceType, int& gripDepth)> surfaceOf;
    std::function<void(std::string_view textureName, int surfaceType, int gripDepth)> setSurface;
};

// Adds one texture ("ART\" and a bare file name) from the Art folder. False
// with the message in error: a full texture table, no such file in any
// letter case, or a name or file that could not be loaded.
bool LoadTrackTexture(CTrackPOD& track, std::string_view textureName, const TrackTextureLoader& loader,
                      std::string& error);

// The number of terrain texture slots in use.
int CountTerrainTextures(const CTrackPOD& track);
