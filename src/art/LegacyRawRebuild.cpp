/*
 * Brings the .RAW/.ACT copies of a track's textures up to date, terrain table first and then model
 * table. An entry's file name leads to a .RAW path in the Art folder, from there to an HD source,
 * and to a conversion when the pair is stale. Skipped entries count neither as rebuilt nor as
 * failed.
 */
#include "art/LegacyRawRebuild.h"

#include "art/ArtFiles.h"
#include "art/LegacyArt.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

int RebuildLegacyRawCopies(const CTrackPOD* track, const std::string& artFolder, int* failures,
                           const std::function<bool()>& stop)
{
    // Cleared before the early return, so the caller reads 0 even without a track.
    if (failures)
        *failures = 0;
    if (!track || artFolder.empty())
        return 0;
    int rebuilt = 0;
    int failed = 0;
    auto walk = [&](const SlotTable<TextureEntry>& table, bool noBorder) {
        for (std::size_t slot = 0; slot < table.Capacity(); ++slot) {
            const TextureEntry* entry = table.Get(static_cast<long>(slot));
            if (!entry)
                continue;
            // Asked before each occupied slot; stopping also skips the model table, but the counts
            // so far are still returned.
            if (stop && stop())
                return false;
            // Only the file name counts: the copies live directly in the Art folder.
            const std::string_view fileName = FileNamePart(entry->GetName());
            if (fileName.empty())
                continue;
            const auto joined = trackart::JoinPath(artFolder, fileName);
            if (!joined)
                continue;
            const auto raw = SetPathExtension(*joined, "RAW");
            if (!raw)
                continue;
            const auto source = FindHdSourceFile(*raw);
            if (!source)
                continue;
            const std::string rawPath = ResolveNameCase(*raw);
            if (!IsLegacyArtStale(*source, rawPath))
                continue;
            std::string err;
            if (ConvertImageToLegacyArt(*source, rawPath, noBorder, err))
                ++rebuilt;
            else
                ++failed;
        }
        return true;
    };
    if (walk(track->terrainTextures, true))
        walk(track->modelTextures, false);
    if (failures)
        *failures = failed;
    return rebuilt;
}
