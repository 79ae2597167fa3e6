/*
 * Links a paint set's list of texture names to the terrain texture slots of a track. Names without
 * a slot are collected first, each can then be brought in through the loader's callbacks, and the
 * finished name-to-slot map turns piece cells into terrain tiles. That map is a snapshot of the
 * lookups, so build it after loading or new textures stay at -1. Names are cut to 31 characters
 * before every lookup.
 */
#include "roads/PaintTextures.h"

#include "art/ArtFiles.h"
#include "platform/NumberText.h"
#include "track/TrackPOD.h"

#include <algorithm>

namespace {

bool HasArtPrefix(std::string_view text)
{
    return text.size() >= 4 && platform::AsciiUpper(text.substr(0, 4)) == "ART\\";
}

// A file name with no folder part and no way out of the Art folder.
bool IsBareFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("\\/:") == std::string_view::npos;
}

} // namespace

std::string StripArtPrefix(std::string_view text, std::size_t size)
{
    if (HasArtPrefix(text))
        text.remove_prefix(4);
    // Size counts a terminating NUL, so 0 leaves room for nothing; without this test size - 1
    // would wrap round and return the whole text.
    if (size == 0)
        return {};
    return std::string(text.substr(0, size - 1));
}

int CollectMissingTextures(const CTrackPOD& track, std::span<const std::string> names,
                           std::vector<int>& indices)
{
    indices.clear();
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = std::string_view(names[i]).substr(0, kPaintTextureNameLength);
        if (track.FindTerrainTexture(name) >= 0)
            continue;
        // Duplicates are compared after the cut and in upper case, so names that differ only past
        // character 31 are reported once.
        std::string upper = platform::AsciiUpper(name);
        if (std::find(seen.begin(), seen.end(), upper) != seen.end())
            continue;
        seen.push_back(std::move(upper));
        indices.push_back(static_cast<int>(i));
    }
    return static_cast<int>(indices.size());
}

bool MapTextureNames(const CTrackPOD& track, std::span<const std::string> names, std::vector<int32_t>& map,
                     std::string* missing, bool allowMissing)
{
    map.assign(names.size(), -1);
    bool ok = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = std::string_view(names[i]).substr(0, kPaintTextureNameLength);
        map[i] = track.FindTerrainTexture(name);
        // The loop goes on after a failure, so the map is filled completely while ok keeps
        // *missing at the first name.
        if (map[i] < 0 && ok && !allowMissing) {
            ok = false;
            if (missing)
                *missing = std::string(name);
        }
    }
    return ok;
}

uint16_t MapPieceCell(uint16_t cell, std::span<const int32_t> map, uint16_t fallback)
{
    // Must come before the split into bits, which would read 0xFFFF as texture 0xFFF with
    // orientation 0xF.
    if (cell == 0xFFFF)
        return fallback;
    const std::size_t index = cell & 0xFFF;
    if (index >= map.size())
        return static_cast<uint16_t>(cell & 0xF000);
    // With map[2] = 17, cell 0x3002 becomes 0x3011; with map[2] = -1 it becomes 0x3000.
    const int32_t slot = std::max<int32_t>(map[index], 0);
    return static_cast<uint16_t>((cell & 0xF000) | (slot & 0xFFF));
}

int CountTerrainTextures(const CTrackPOD& track)
{
    int count = 0;
    for (int i = 0; i < CTrackPOD::kTerrainTextureSlots; ++i)
        if (track.terrainTextures.Get(i))
            ++count;
    return count;
}

bool LoadTrackTexture(CTrackPOD& track, std::string_view textureName, const TrackTextureLoader& loader,
                      std::string& error)
{
    error.clear();
    const std::string fileName = StripArtPrefix(textureName);
    const std::string name(textureName.substr(0, kPaintTextureNameLength));
    if (CountTerrainTextures(track) >= CTrackPOD::kTerrainTextureSlots) {
        error = "This track already has the maximum number of textures";
        return false;
    }
    // Only a file straight inside the Art folder is taken.
    if (!HasArtPrefix(textureName) || !IsBareFileName(fileName)) {
        error = "Couldn't load " + fileName;
        return false;
    }
    const auto found = FindArtFile(loader.artFolder, fileName);
    if (!found) {
        error = "Couldn't find " + JoinArtPath(loader.artFolder, fileName);
        return false;
    }
    // A successful addFile is not enough: the full name, prefix included, must now have a slot.
    // Surface data is optional, and its absence still counts as success.
    if (loader.addFile && loader.addFile(found->string(), fileName) && track.FindTerrainTexture(name) >= 0) {
        int surfaceType = 0, gripDepth = 0;
        if (loader.surfaceOf && loader.setSurface && loader.surfaceOf(name, surfaceType, gripDepth))
            loader.setSurface(name, surfaceType, gripDepth);
        return true;
    }
    error = "Couldn't load " + fileName;
    return false;
}
