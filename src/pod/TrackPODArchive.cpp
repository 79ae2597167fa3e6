// The track's kept pod directory: finding and reading entries.

#include "art/StbCodec.h"
#include "platform/NumberText.h"
#include "pod/DefaultPalette.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

// Finds entries in the track's kept directory and turns them into bytes, texture names, HD
// pictures and palettes. Lookups go through FindPodEntry, which treats an entry of size 0 as
// absent, and the picture readers then take the bytes through ReadEntryBlob under a size cap. The
// directory comes from the track but the bytes from the PodFile passed in, so both must belong to
// the same pod. Nothing here ends a load: a miss gives none, false or a default, and damaged
// pictures or palettes become load warnings.
std::optional<PodEntry> CTrackPOD::FindPodEntry(std::string_view name) const
{
    const std::string query = UpperAscii(name);
    // With an index its answer is final: a name it does not hold is not looked for again by the
    // scan below.
    if (podNameIndex) {
        const std::ptrdiff_t at = podNameIndex->Find(query);
        if (at < 0 || podDirectory[static_cast<std::size_t>(at)].size == 0)
            return std::nullopt;
        return podDirectory[static_cast<std::size_t>(at)];
    }
    // A query without a backslash is compared only with what follows an entry's first one: X.RAW
    // finds ART\X.RAW, but not an entry named plain X.RAW.
    const bool whole = query.find('\\') != std::string::npos;
    for (const PodEntry& entry : podDirectory) {
        const std::string upper = UpperAscii(entry.name);
        // The part after an entry's first backslash also answers a query
        // that itself has a folder, so SUB\X.RAW finds ART\SUB\X.RAW.
        const std::size_t slash = upper.find('\\');
        bool match = slash != std::string::npos && upper.compare(slash + 1, std::string::npos, query) == 0;
        if (whole && upper == query)
            match = true;
        if (match) {
            // The first match in directory order decides, so an empty entry hides a later one that
            // matches too.
            if (entry.size == 0)
                return std::nullopt;
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> CTrackPOD::ReadEntryBlob(const PodFile& file, const PodEntry& entry,
                                                             uint64_t cap) const
{
    std::vector<uint8_t> bytes;
    if (!ReadPodEntryBytes(file, entry, cap, bytes))
        return std::nullopt;
    return bytes;
}

std::string CTrackPOD::ResolvePodTextureName(std::string_view name) const
{
    // Only the first 31 characters count, so longer names that differ after them resolve alike.
    std::string upper = UpperAscii(name.substr(0, std::min<std::size_t>(name.size(), 31)));
    if (FindPodEntry(upper))
        return upper;
    for (const char* ext : {"RAW", "PNG", "TGA"}) {
        // GRASS.TGA, when not found, is tried as GRASS.RAW and GRASS.PNG; its own extension is not
        // looked up twice. When nothing fits, the capitalised name comes back, so the result alone
        // does not tell whether an entry exists.
        const std::optional<std::string> other = ReplaceExtension(upper, ext, 32);
        if (other && *other != upper && FindPodEntry(*other))
            return *other;
    }
    return upper;
}

bool CTrackPOD::ReadPodHDArt(const PodFile& file, int index, std::string_view name)
{
    // The index also picks the wording from kWhat below, which has three texts.
    if (index < 0 || index > 2)
        return false;
    for (const char* ext : {"PNG", "TGA"}) {
        const std::optional<std::string> candidate = ReplaceExtension(UpperAscii(name), ext, 64);
        if (!candidate)
            continue;
        const std::optional<PodEntry> entry = FindPodEntry(*candidate);
        if (!entry)
            continue;
        std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, kMaxHDPictureBytes);
        // A PNG that cannot be read leaves the TGA its turn.
        if (!bytes)
            continue;
        static const char* const kWhat[] = {"HD browse picture", "HD icon", "HD info photo"};
        // The check has to come before SetHDArt, which is given the bytes by move.
        CheckKeptPicture(kWhat[index], entry->name, *bytes);
        SetHDArt(index, platform::MakeBlob(std::move(*bytes)), std::string(".") + ext);
        if (hdArt[static_cast<std::size_t>(index)].blob)
            return true;
    }
    return false;
}

void CTrackPOD::ReadHDSource(const PodFile& file, TextureEntry& texture, std::string_view name)
{
    for (const char* ext : {"PNG", "TGA"}) {
        const std::optional<std::string> candidate = ReplaceExtension(name, ext, 32);
        if (!candidate)
            continue;
        const std::optional<PodEntry> entry = FindPodEntry(UpperAscii(*candidate));
        // A PNG over the cap is passed over for the TGA, but the first entry within it ends the
        // search, even when reading it fails.
        if (!entry || entry->size > kMaxHDPictureBytes)
            continue;
        if (std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, kMaxHDPictureBytes)) {
            CheckKeptPicture("HD texture picture", entry->name, *bytes);
            texture.SetHDSource(*bytes);
        }
        return;
    }
}

void CTrackPOD::CheckKeptPicture(std::string_view what, std::string_view entryName,
                                 std::span<const uint8_t> bytes)
{
    // The result changes no bytes: a picture that fails here is still kept by the callers, and
    // only a warning is added.
    if (StbKeptPictureWhole(bytes))
        return;
    const char* reason = StbFailureReason();
    std::string text =
        "The " + std::string(what) + " " + std::string(entryName) + " in the pod was kept as it is, but ";
    if (StbReasonIsDamage(reason))
        text += std::string(reason) + ".";
    else
        text += "it is not a picture this editor can read (" +
                std::string(reason && *reason ? reason : "unknown image type") + ").";
    AddLoadWarning(text);
}

std::array<uint8_t, 768> CTrackPOD::ReadPodTexturePalette(const PodFile& file, std::string_view name,
                                                          std::string_view textureName)
{
    // A texture without an ACT entry gets these colours silently; only an ACT that is too short or
    // unreadable is told.
    std::array<uint8_t, 768> colours = BuiltInDefaultPalette();
    const std::optional<std::string> actName = ReplaceExtension(UpperAscii(name), "ACT", 32);
    const std::optional<PodEntry> act = actName ? FindPodEntry(*actName) : std::nullopt;
    if (!act)
        return colours;
    std::array<uint8_t, 768> read{};
    // A longer entry is accepted and its first 768 bytes used. They go into a separate array, so a
    // failed read cannot mix into the built-in colours.
    if (act->size >= read.size()) {
        PodEntryStream in(file, *act);
        if (in.Read(read))
            return read;
    }
    // The built-in palette gives the texture wrong colours: say so.
    const uint64_t held = act->size < read.size() ? act->size : 0;
    // An entry of 500 bytes is told as holding 500 of 768; one long enough whose read failed is
    // told as holding 0.
    AddLoadWarning("The palette \"" + act->name + "\" in the pod holds " + platform::FormatCount(held) +
                   " of the " + platform::FormatCount(read.size()) + " bytes of a palette, so \"" +
                   std::string(textureName) +
                   "\" was read with the built-in palette and its colours may be wrong.");
    return colours;
}
