/*
 * Finds and decodes texture pictures for the view, and copies the track's texture slots into
 * display lists. FindHDSourceFor turns a texture name into a path in the Art folder, and the other
 * loaders use it when they need a file. FillHDOnlyTextures changes the track by giving entries
 * pixels; since FillTextureLists skips slots without pixels, such entries appear in the lists only
 * if it runs afterwards.
 */
#include "view/DisplayCache.h"

#include "art/ArtFiles.h"
#include "art/LegacyArt.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::optional<std::string> FindHDSourceFor(std::string_view textureName, const std::string& artFolder)
{
    if (textureName.empty() || artFolder.empty())
        return std::nullopt;
    // Either separator ends the folder part: "A\B/C.RAW" gives "C.RAW".
    const std::size_t cut = textureName.find_last_of("\\/");
    const std::string_view base = cut == std::string_view::npos ? textureName : textureName.substr(cut + 1);
    // Only a plain file name may reach the folder.
    if (base.empty() || base == "." || base == "..")
        return std::nullopt;
    // The 1 counts the separator: a 200-character folder takes a name of up to 56 characters, as
    // 57 makes 258 and is refused.
    if (artFolder.size() + 1 + base.size() >= 258)
        return std::nullopt;
    const std::string joined = (fs::path(artFolder) / std::string(base)).string();
    return FindHdSourceFile(joined);
}

void FillTextureLists(const CTrackPOD& track, CTextureDB& terrainList, CTextureDB& modelList)
{
    // Skipped slots close up, so a list position need not equal the slot number.
    auto fill = [](const SlotTable<TextureEntry>& slots, CTextureDB& list) {
        list.Clear();
        for (std::size_t i = 0; i < slots.Capacity(); ++i) {
            const TextureEntry* entry = slots.Get(long(i));
            if (!entry || !entry->HasPixels())
                continue;
            const std::size_t count = std::size_t(entry->GetWidth()) * std::size_t(entry->GetHeight());
            list.Add(std::span(entry->GetPixels(), count), entry->GetWidth(), entry->GetHeight(), entry->GetName());
        }
    };
    fill(track.terrainTextures, terrainList);
    fill(track.modelTextures, modelList);
}

HDFillResult FillHDOnlyTextures(CTrackPOD& track, const std::string& artFolder)
{
    HDFillResult result;
    auto fillSlot = [&](TextureEntry& entry, bool model) {
        // Pixels count as finished only when no legacy copy is pending; a pending entry is built
        // again even if it has some.
        if (entry.HasPixels() && !entry.legacyCopyPending)
            return;
        std::vector<uint8_t> fromDisk;
        std::span<const uint8_t> source = entry.GetHDSource();
        if (source.empty()) {
            // With neither a stored source nor a pending copy there is nothing to build, so the
            // entry counts as neither filled nor failed.
            if (!entry.legacyCopyPending)
                return;
            const auto path = FindHDSourceFor(entry.GetName(), artFolder);
            auto bytes = path ? ReadWholeFile(*path) : std::nullopt;
            if (!bytes) {
                ++result.failed;
                return;
            }
            // source only points into fromDisk, which is declared outside this block so that the
            // bytes live until decoding is done.
            fromDisk = std::move(*bytes);
            source = fromDisk;
        }
        std::string err;
        auto legacy = BuildLegacyTextureFromImage(source, entry.GetName(), model, err);
        // Set receives a bare pointer with side x side as its size, so a shorter index array must
        // be refused here.
        if (!legacy || legacy->side <= 0 ||
            legacy->indices.size() < std::size_t(legacy->side) * std::size_t(legacy->side)) {
            ++result.failed;
            return;
        }
        // Rewrites the indices from the picture's own palette to the track's before they are
        // stored.
        track.palette.Remap(legacy->indices, legacy->side, legacy->side, legacy->palette);
        std::string name;
        if (auto raw = SetPathExtension(entry.GetName(), "RAW"))
            name = *raw;
        else
            name = entry.GetName().substr(0, TextureEntry::kNameCapacity - 1);
        entry.Set(name, legacy->side, legacy->side, legacy->indices.data());
        // Cleared only on success, so a failed entry is tried again on the next call.
        entry.legacyCopyPending = false;
        ++result.filled;
    };
    for (std::size_t i = 0; i < track.terrainTextures.Capacity(); ++i)
        if (TextureEntry* entry = track.terrainTextures.Get(long(i)))
            fillSlot(*entry, false);
    for (std::size_t i = 0; i < track.modelTextures.Capacity(); ++i)
        if (TextureEntry* entry = track.modelTextures.Get(long(i)))
            fillSlot(*entry, true);
    return result;
}

// A kind of 1 decodes as a model texture, anything else as terrain. The result is the side length:
// 256 means 65,536 indices were written.
int DecodeHDTextureFromArt(const std::string& artFolder, const std::string& name, int kind,
                           std::span<uint8_t> pixels, std::span<uint8_t, 768> palette)
{
    if (name.empty())
        return 0;
    const auto path = FindHDSourceFor(name, artFolder);
    if (!path)
        return 0;
    const auto bytes = ReadWholeFile(*path);
    if (!bytes)
        return 0;
    std::string err;
    const auto legacy = BuildLegacyTextureFromImage(*bytes, name, kind == 1, err);
    if (!legacy || legacy->side <= 0)
        return 0;
    const std::size_t count = std::size_t(legacy->side) * std::size_t(legacy->side);
    // Checked before the first copy, so returning 0 leaves both buffers untouched.
    if (count > pixels.size() || legacy->indices.size() < count)
        return 0;
    std::copy_n(legacy->indices.begin(), count, pixels.begin());
    std::copy_n(legacy->palette.begin(), 768, palette.begin());
    return legacy->side;
}

std::optional<DecodedImage> DecodeTextureRgbFor(const CTrackPOD& track, std::string_view name,
                                                const std::string& artFolder)
{
    if (name.empty())
        return std::nullopt;
    const std::string_view cut = CTextureDB::CutName(name);
    // A terrain texture wins over a model texture of the same name.
    const TextureEntry* entry = track.terrainTextures.Get(track.FindTerrainTexture(cut));
    if (!entry)
        entry = track.modelTextures.Get(track.FindModelTextureOrRaw(cut));
    std::string err;
    // A stored source that does not decode falls through to the Art folder instead of ending the
    // search.
    if (entry && !entry->GetHDSource().empty())
        if (auto image = DecodeTextureRgb(entry->GetHDSource(), cut, err))
            return image;
    if (const auto path = FindHDSourceFor(cut, artFolder))
        return ReadTextureFileRgb(*path, err);
    return std::nullopt;
}
