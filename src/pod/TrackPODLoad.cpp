// Loading one track of a pod into the track model: the version record, the
// situation file with its level file, the heights, the pictures, detail maps,
// vegetation, lakes, waterfalls, race rules and the models' textures.

#include "platform/NumberText.h"
#include "pod/ChunkContainer.h"
#include "pod/GameText.h"
#include "pod/HeightScale.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <utility>

namespace {

// Progress reaches 100 once the situation file and the heights are in. The last ten steps cover
// the pictures, vegetation, lakes, sounds and textures, and the full 110 is reported just before a
// successful return.
constexpr int kLoadProgressRange = 110;
// Counts a closing zero, so a path passed through Cut keeps at most 259 characters.
constexpr std::size_t kPathCapacity = 260;
constexpr std::size_t kVegetationErrorCapacity = 160;

// Size is a buffer capacity with room for a closing zero: Cut(text, 40) keeps up to 39 characters.
// Size must be at least 1, because 0 - 1 wraps to the largest size_t and nothing would be cut.
std::string Cut(std::string_view text, std::size_t size)
{
    return std::string(text.substr(0, std::min(text.size(), size - 1)));
}

// The entry whose whole name equals name, case ignored (names are kept to 31 characters).
std::optional<PodEntry> FindWholeName(std::span<const PodEntry> entries, std::string_view name)
{
    // One character more than an entry name can have is kept on purpose. A wanted name of 40
    // characters is compared as 32, which cannot equal an entry of 31, whereas cutting at 31 would
    // let it match an entry that merely shares its beginning.
    const std::string wanted = UpperAscii(name.substr(0, std::min<std::size_t>(name.size(), 32)));
    // If two entries bear the same name, the first in directory order wins.
    for (const PodEntry& entry : entries)
        if (UpperAscii(entry.name) == wanted)
            return entry;
    return std::nullopt;
}

// Both kinds of situation file share one numbering, so a track number counts through them
// together.
bool IsTrackEntry(std::string_view name)
{
    return IsSituationFileName(name) || IsSi3FileName(name);
}

} // namespace

// A pod that cannot be opened still replaces the current track with a new one, but gameFlags keeps
// its value across the reset. Once the pod is open, LoadFromPod does the work and has its own,
// wider way of restoring things.
bool CTrackPOD::Load(const std::filesystem::path& podPath, int trackNumber)
{
    PodFile file;
    std::string error;
    if (!file.Open(podPath, error)) {
        const uint32_t flags = gameFlags;
        ResetToNewTrack();
        gameFlags = flags;
        return false;
    }
    return LoadFromPod(file, podPath.string(), trackNumber);
}

// Fills the model in stages that build on one another: directory, version record, world size,
// situation file, heights, then the side files found through the world name, and last the textures
// and surface meshes of the models gathered on the way. trackNumber counts from 0. Stages that
// return nothing report a refusal through loadError, so it is tested after them.
bool CTrackPOD::LoadFromPod(const PodFile& file, std::string_view podPath, int trackNumber)
{
    // What the pod may change outside the tables; a failed load puts it back.
    const uint32_t oldGameFlags = gameFlags;
    const int32_t oldSoundTheme = soundTheme;
    const uint32_t oldWeatherMask = weatherMask;
    const std::string oldSourcePath = sourcePath;

    // The heights of the track being replaced lend their memory to the new
    // ones: a pod of the same size pays no fresh pages for its heights.
    std::vector<int32_t> spareHeights = terrain.ResetKeepingHeightsMemory();
    // The four saved values and the old heights' memory must be taken before this line. From here
    // on the old track is gone, so a failing path has to leave through fail().
    ResetToNewTrack();
    podHeightMapName.clear();
    sourcePath = Cut(podPath, kPathCapacity);

    bool si3 = false;
    // Ends a failed or stopped load with a new track, not the previous one. Only the game flags,
    // sound theme, weather mask and source path return to their old values. Both error texts are
    // copied before the reset and set again after it, so the caller can still show why the load
    // failed. It returns false so that callers can write return fail().
    auto fail = [&]() {
        const std::string error = loadError;
        const std::string vegetationError = vegetation.GetErrorText();
        ResetToNewTrack();
        gameFlags = oldGameFlags;
        soundTheme = oldSoundTheme;
        weatherMask = oldWeatherMask;
        sourcePath = oldSourcePath;
        SetLoadError(error);
        vegetation.SetErrorText(Cut(vegetationError, kVegetationErrorCapacity));
        return false;
    };
    // Asked between stages. A stop goes through fail(), so a half-loaded track is not left behind.
    auto stopped = [&]() { return StopRequested(); };

    PodDirectory directory;
    std::string directoryError;
    if (!file.IsOpen() || !ReadPodDirectory(file, directory, directoryError))
        return fail();
    SetComment(directory.label);
    // Held in a member because ReadPodSounds walks it too. It is filled before the name index is
    // built over it.
    podDirectory = directory.entries;
    // The open looks up an entry for every texture, palette and model it
    // reads; the index lives as long as this open.
    const PodNameIndex nameIndex(podDirectory);
    podNameIndex = &nameIndex;
    // The member points at a local index, which would dangle after this function returns. The
    // guard clears the pointer on every way out, and as it is declared after the index, it is
    // destroyed first.
    struct IndexScope
    {
        const PodNameIndex*& index;
        ~IndexScope() { index = nullptr; }
    } indexScope{podNameIndex};

    if (progress)
        progress->SetRange(0, kLoadProgressRange);

    // This is the record looked up without a situation name. For an .SI3 track it is replaced or
    // dropped further down; otherwise this function leaves it in place.
    if (std::optional<std::string> record = ReadPodVersionRecord(file, podDirectory, {}, false))
        keptVersionRecord = std::make_unique<std::string>(std::move(*record));
    else
        keptVersionRecord.reset();

    // The chosen track: situation files counted in directory order.
    std::optional<PodEntry> chosen;
    // Counts situation files passed so far. With trackNumber 1, the first one compares 0 with 1
    // and raises the count, and the second compares 1 with 1 and is chosen; other entries do not
    // count.
    int seen = 0;
    for (const PodEntry& entry : podDirectory) {
        if (!IsTrackEntry(entry.name))
            continue;
        if (seen++ == trackNumber) {
            chosen = entry;
            break;
        }
    }
    // The count starts at 0, so a negative number matches nothing. The message adds 1 because
    // users count tracks from one: trackNumber 2 is reported as track number 3.
    if (!chosen || trackNumber < 0) {
        SetLoadError("This pod holds no track number " + std::to_string(trackNumber + 1) + ".");
        return fail();
    }
    si3 = IsSi3FileName(chosen->name);

    if (!si3) {
        // This track's own record serves just the check below and is not kept; keptVersionRecord
        // still holds the one read for the pod.
        const std::optional<std::string> own = ReadPodVersionRecord(file, podDirectory, chosen->name, true);
        const std::string refusal = CheckSituationKindAgainstVersionRecord(false, own ? &*own : nullptr);
        if (!refusal.empty()) {
            SetLoadError(refusal);
            return fail();
        }
    } else {
        // An .SI3 track depends on its own record. When it has none, the pod's record must go as
        // well, or the size and height keys below would be taken from a record that does not
        // belong to this track.
        std::optional<std::string> own = ReadPodVersionRecord(file, podDirectory, chosen->name, false);
        if (own)
            keptVersionRecord = std::make_unique<std::string>(std::move(*own));
        else
            keptVersionRecord.reset();
        // Without a record the keys keep their initial values, and the checks below run on those.
        VersionRecordV6Keys keys;
        if (keptVersionRecord)
            ParseVersionRecordV6Keys(*keptVersionRecord, keys);
        if (!keys.invalidKey.empty()) {
            SetLoadError("This track's .OMV has an invalid " + Cut(keys.invalidKey, 40) +
                         " value; it cannot be opened.");
            return fail();
        }
        const std::string refusal = CheckSituationKindAgainstVersionRecord(true, keptVersionRecord.get());
        if (!refusal.empty()) {
            SetLoadError(refusal);
            return fail();
        }
        // With no height map named, step and base are set to 128 and 0 whatever the record gave. A
        // 512-cell world cannot do without a height map, so it is refused before memory is asked
        // for.
        if (keys.heightMapName.empty()) {
            keys.step = 128;
            keys.base = 0;
            if (keys.worldCells == 512) {
                SetLoadError(
                    "This 512-cell track's .OMV names no terrainHeightMap; a 512-cell world needs one, "
                    "so it cannot be opened.");
                return fail();
            }
        }
        // Must come before the situation file and the heights are read, as they fill a world of
        // this size. The last argument takes the track as tall for now; SetVersion6TallAsNeeded
        // settles that at the end, when the heights that decide it are known.
        if (!SetWorldSize(true, keys.worldCells, true)) {
            SetLoadError("There is not enough memory to open this " + std::to_string(keys.worldCells) +
                         "-cell track.");
            return fail();
        }
        // A height map's samples mean nothing without their step and base;
        // the defaults stand in, but the heights may be wrong.
        if (!keys.heightMapName.empty()) {
            static constexpr std::array<std::pair<const char*, const char*>, 2> kScaleKeys = {
                {{"terrainHeightStep", "the step 128"}, {"terrainHeightBase", "the base 0"}}};
            for (const auto& [key, standIn] : kScaleKeys)
                if (!FindVersionRecordValue(*keptVersionRecord, key))
                    AddLoadWarning("This track's .OMV names the height map " + Cut(keys.heightMapName, 64) +
                                   " but has no " + key + ", so the heights were read with " + standIn +
                                   " and may be wrong.");
        }
        KeepVersion6HeightScale(keys.step, keys.base);
        // Chooses between the two ways of reading heights below: the named height map, or the
        // level file with an optional picture.
        podOwnHeightMap = !keys.heightMapName.empty();
        if (podOwnHeightMap)
            podHeightMapName = Cut(keys.heightMapName, kPathCapacity);
    }
    if (stopped())
        return fail();

    // The situation file marks an MTM2 track and leaves an MTM1 one alone, so
    // the pod's game must not be the one the last track was made for.
    gameFlags &= ~1u;
    {
        PodEntryStream in(file, *chosen);
        // Returns no result. Failures show in loadError, and the height file's size and read
        // outcome are left in members that the height stage reads.
        ReadSituationFile(in);
    }
    if (!loadError.empty() || stopped())
        return fail();

    // Heights.
    if (si3 && podOwnHeightMap) {
        // The name from the record is matched against whole entry names. An entry that is missing,
        // empty or above the size limit is not passed to the loader at all.
        const std::string& name = podHeightMapName;
        const std::optional<PodEntry> entry = FindWholeName(podDirectory, name);
        std::string reason;
        bool loaded = false;
        // Read from the entry itself, so the samples go straight into the heights.
        if (entry && entry->size >= 1 && entry->size <= kMaxHeightEntryBytes)
            loaded = LoadVersion6Heights(keptVersionRecord.get(), name, file, *entry, podHeightStep,
                                         podHeightBase, reason, 160, &spareHeights);
        // The loader may give its own reason. If there is none, the text depends on the entry: one
        // that exists, even when empty or too large, "could not be read", and otherwise the pod
        // has no entry by that name.
        if (!loaded) {
            if (reason.empty())
                reason = entry ? "it could not be read" : "the pod has no entry by that name";
            SetLoadError(HeightMapRefusal(name, reason));
            return fail();
        }
    } else {
        // Taken by tracks that are not .SI3 and by .SI3 tracks without a height map. A picture
        // named in the version record goes first; without one, a height file of the declared size
        // is used to settle the terrain mode.
        const std::string pngName =
            keptVersionRecord ? ParseVersionRecordTerrainHeights(*keptVersionRecord) : std::string();
        // True when the level's height file gave heights of some kind, even if not of the declared
        // size. A negative size or a failed read means there are none to fall back on.
        const bool heightFileRead = podHeightFileSize >= 0 && podHeightReadResult != kHeightFileFailed;
        if (!pngName.empty()) {
            const std::optional<PodEntry> entry = FindWholeName(podDirectory, pngName);
            std::optional<std::vector<uint8_t>> bytes;
            if (entry && entry->size >= 1 && entry->size <= kMaxHeightEntryBytes)
                bytes = ReadEntryBlob(file, *entry, kMaxHeightEntryBytes);
            // Called even when no bytes could be had. The null pointer and the sentence say which
            // case it is, and the size of the height file is passed only if it was as declared,
            // otherwise -1.
            LoadHeightsPng(
                keptVersionRecord.get(), pngName, bytes ? &*bytes : nullptr,
                entry ? "It could not be read from the pod." : "The pod has no entry by that name.",
                heightFileRead, podHeightReadResult == kHeightFileAsDeclared ? podHeightFileSize : -1);
        } else if (podHeightFileSize >= 0 && podHeightReadResult == kHeightFileAsDeclared) {
            ResolveTerrainModeFromOmv(keptVersionRecord.get(), podHeightFileSize);
        }
    }
    // Neither height call in the branch above returns a result, so a refusal is noticed here
    // through loadError.
    if (!loadError.empty() || stopped())
        return fail();

    UpdateObjectClearances();
    UpdateWorldNameAutoFlag();
    ReportProgress(100);

    // A missing entry and an unreadable one both give nullopt. Callers that must tell them apart,
    // such as the race rules and the mask notes, look up the entry themselves. Names are passed in
    // upper case.
    auto readWhole = [&](const std::string& name, uint64_t cap) -> std::optional<std::vector<uint8_t>> {
        const std::optional<PodEntry> entry = FindPodEntry(name);
        if (!entry)
            return std::nullopt;
        return ReadEntryBlob(file, *entry, cap);
    };

    // Info photo and description.
    if (const std::string photo = GetInfoPhotoName(); !photo.empty()) {
        const std::string name = "UI\\" + Cut(photo, 64);
        if (std::optional<std::vector<uint8_t>> bytes = readWhole(UpperAscii(name), kMaxBitmapEntryBytes))
            infoPhoto = platform::MakeBlob(std::move(*bytes));
        ReadPodHDArt(file, 2, name);
    }
    if (std::optional<std::vector<uint8_t>> bytes =
            readWhole(UpperAscii("DATA\\" + worldName + ".TXT"), kMaxTextEntryBytes))
        infoDescription = platform::MakeBlob(std::move(*bytes));

    // Detail maps and masks.
    for (int i = 0; i < 4; ++i) {
        // The .PNG is tried first and the first picture read ends the search, so a .TGA beside it
        // is ignored. A .PNG that is there but cannot be read does not end it, and the .TGA gets
        // its turn.
        for (const char* ext : {".PNG", ".TGA"}) {
            const std::string name = UpperAscii("ART\\" + worldName + DetailMapSuffix(i) + ext);
            std::optional<std::vector<uint8_t>> bytes = readWhole(name, kMaxHDPictureBytes);
            if (!bytes)
                continue;
            static const char* const kWhat[] = {"terrain detail map", "terrain mask", "water detail map",
                                                "water mask"};
            // Must precede MakeBlob, which takes the bytes over and leaves nothing to check.
            CheckKeptPicture(kWhat[i], name, *bytes);
            platform::Blob blob = platform::MakeBlob(std::move(*bytes));
            TaggedBlob* target = nullptr;
            switch (i) {
            case 0:
                SetTerrainDetailNormal(std::move(blob), ext);
                target = &terrainDetailNormalMap;
                break;
            case 1:
                SetTerrainMask(std::move(blob), ext);
                target = &terrainMask;
                break;
            case 2:
                SetWaterDetailNormal(std::move(blob), ext);
                target = &waterDetailNormalMap;
                break;
            default:
                SetWaterMask(std::move(blob), ext);
                target = &waterMask;
                break;
            }
            // Set after the setter has stored the new picture, so that the mark belongs to this
            // picture and not to what the field held before.
            target->fromPod = true;
            break;
        }
    }
    if (stopped())
        return fail();

    // Vegetation, its masks and its models.
    const std::string vegetationName = UpperAscii("WORLD\\" + worldName + ".VEG");
    // Whether the pod held the vegetation file and it was read, and what the
    // load must say of it.
    bool vegetationHeld = false;
    bool vegetationRead = false;
    std::string note;
    // Joins sentences with a single space, so several remarks reach the user as one warning.
    auto addToNote = [&](const std::string& text) {
        if (!note.empty())
            note += ' ';
        note += text;
    };
    // Layer 0 is the trees and gets "_V"; the other is the grass and gets "_G". For a world named
    // Hills, the tree mask is ART\HILLS_V.PNG.
    auto maskName = [&](int layer, const char* ext) {
        return UpperAscii("ART\\" + worldName + (layer == 0 ? "_V" : "_G") + ext);
    };
    if (std::optional<std::vector<uint8_t>> bytes = readWhole(vegetationName, kMaxSideFileBytes)) {
        vegetationHeld = true;
        vegetationRead = vegetation.ReadVegetationFile(*bytes);
        // Two kinds of trouble are kept apart. An error text ends the whole load, and fail()
        // carries it over the reset. A read that returns false without a text leaves the track
        // loadable and leads to the warning further down.
        if (!vegetation.GetErrorText().empty())
            return fail();
        // The writer names a mask in the rules whenever it writes one, so a
        // mask entry the rules do not name was lost from them.
        note = vegetation.GetReadNote();
        for (int layer = 0; vegetationRead && !vegetation.IsReadOnly() && layer < kVegetationLayerCount;
             ++layer) {
            if (vegetation.maskNamed[static_cast<std::size_t>(layer)])
                continue;
            const char* what = layer == 0 ? "tree" : "grass";
            for (const char* ext : {".PNG", ".TGA"}) {
                const std::string mask = maskName(layer, ext);
                // Only the presence of the entry matters here. One remark per layer is enough,
                // hence the break after the first extension found.
                if (!FindPodEntry(mask))
                    continue;
                addToNote("The pod holds the " + std::string(what) + " mask " + mask +
                          ", but the planting rules name no " + what + " mask, so the mask was not loaded.");
                break;
            }
        }
    }
    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        if (!vegetation.maskNamed[static_cast<std::size_t>(layer)])
            continue;
        bool loaded = false;
        for (const char* ext : {".PNG", ".TGA"}) {
            const std::string name = maskName(layer, ext);
            std::optional<std::vector<uint8_t>> bytes = readWhole(name, kMaxHDPictureBytes);
            if (!bytes)
                continue;
            CheckKeptPicture(layer == 0 ? "tree mask" : "grass mask", name, *bytes);
            vegetation.SetMask(layer, platform::MakeBlob(std::move(*bytes)), ext);
            vegetation.maskFromPod[static_cast<std::size_t>(layer)] = true;
            loaded = true;
            break;
        }
        // The writer writes every mask the rules name, so one not found was lost.
        if (loaded || !vegetationRead || vegetation.IsReadOnly())
            continue;
        // Reached when the rules were read and may be edited, but no mask could be loaded. If the
        // vegetation file itself failed, the warning below covers it and this remark would add
        // nothing.
        const char* what = layer == 0 ? "tree" : "grass";
        // An empty entry is one the loader does not look at.
        std::optional<PodEntry> entry = FindWholeName(podDirectory, maskName(layer, ".PNG"));
        if (!entry)
            entry = FindWholeName(podDirectory, maskName(layer, ".TGA"));
        // The wording follows what was found: neither file, an empty entry, or an entry with
        // content that could not be read. If both files exist, the .PNG is the one named.
        addToNote(
            "The planting rules name a " + std::string(what) + " mask, but " +
            (!entry ? "the pod holds neither " + maskName(layer, ".PNG") + " nor " + maskName(layer, ".TGA")
                    : "the pod's " + entry->name + (entry->size == 0 ? " is empty" : " could not be read")) +
            ", so the track has no " + what + " mask.");
    }
    // The rest of the track is sound, so it loads; the user must know what
    // of the trees and grass did not come with it.
    if (vegetationHeld && !vegetationRead)
        AddLoadWarning("The trees and grass in " + vegetationName +
                       " could not be read, so the track has none now; writing it leaves them out. " + note);
    else if (vegetationHeld && !note.empty())
        AddLoadWarning("Trees and grass (" + vegetationName + "): " + note);
    // Runs after the last SetMask, so it sees the masks as loaded.
    vegetation.UpdateMasksChanged();
    {
        // Collects the near and far models of the species first, then those of the planting
        // classes. Names may repeat or be empty; the loop below sorts that out.
        std::vector<std::string> names;
        for (const VegetationSpecies& species : vegetation.species) {
            names.push_back(species.name);
            names.push_back(species.farModel);
        }
        for (const auto& layerClasses : vegetation.classes)
            for (const VegetationClass& group : layerClasses)
                for (const VegetationEntry& entry : group.entries) {
                    names.push_back(entry.model);
                    names.push_back(entry.farModel);
                }
        for (const std::string& name : names) {
            // Also skips a name that was loaded earlier in this loop or came with the track, so it
            // does not use up a second slot.
            if (name.empty() || FindModel(name) >= 0)
                continue;
            const long slot = models.FirstFree();
            // Slots do not become free during the loop, so once they run out the remaining names
            // are given up.
            if (slot < 0)
                break;
            const std::optional<PodEntry> entry = FindPodEntry(UpperAscii("MODELS\\" + name));
            if (!entry)
                continue;
            std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, kMaxModelEntryBytes);
            if (!bytes)
                continue;
            // Named as the pod holds it, folder and all, so that the next pod
            // stores it where the game and this loader look for it.
            auto model = std::make_unique<CTrackModel>();
            model->LoadFromBlob(platform::MakeBlob(std::move(*bytes)),
                                Cut(entry->name, CTrackModel::kNameCapacity));
            models.Set(slot, std::move(model));
        }
    }
    if (stopped())
        return fail();

    // Lakes, waterfalls and race rules.
    std::optional<std::vector<uint8_t>> storedLakeMap;
    if (std::optional<std::vector<uint8_t>> bytes =
            readWhole(UpperAscii("WORLD\\" + worldName + ".WTR"), kMaxSideFileBytes))
        storedLakeMap = ReadLakesFromPod(*bytes);
    if (std::optional<std::vector<uint8_t>> bytes =
            readWhole(UpperAscii("WORLD\\" + worldName + ".WFL"), kMaxSideFileBytes))
        ReadWaterfallsFromPod(*bytes);
    {
        const std::string name = UpperAscii("WORLD\\" + worldName + ".CPX");
        // The entry is looked up apart from its bytes so that ApplyRaceRules can be told of a file
        // that exists but could not be read, through a null pointer and the entry's name. With no
        // entry it is not called.
        if (const std::optional<PodEntry> entry = FindPodEntry(name)) {
            std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, kMaxSideFileBytes);
            ApplyRaceRules(bytes ? &*bytes : nullptr, entry->name);
        }
    }
    // Needs both lakes and waterfalls in place, as it refreshes their shared data before solving
    // the water.
    RebuildLakesAfterLoad(storedLakeMap ? &*storedLakeMap : nullptr);
    // After the waterfalls, whose sounds come with the objects'.
    ReadPodSounds(file);
    if (stopped())
        return fail();

    // The models' textures, each read once into the next model texture slot.
    long nextSlot = 0;
    // Runs for one model after another and shares nextSlot between them. A texture already held is
    // recognised by its resolved name, so models using the same picture share one slot.
    auto loadFacetTextures = [&](const CTrackModel& model) {
        for (int f = 0; f < model.GetFacetCount() && nextSlot < kModelTextureSlots; ++f) {
            const ModelFacet* facet = model.GetFacet(f);
            if (!facet || facet->textureName.empty())
                continue;
            const std::string resolved = ResolvePodTextureName(UpperAscii(facet->textureName));
            if (FindModelTextureOrRaw(resolved) >= 0)
                continue;
            const std::optional<PodEntry> entry = FindPodEntry(resolved);
            if (!entry)
                continue;
            // Slots that are already occupied are stepped over. The counter only moves forward, so
            // no slot is visited twice.
            while (nextSlot < kModelTextureSlots && modelTextures.Get(nextSlot))
                ++nextSlot;
            if (nextSlot >= kModelTextureSlots)
                return;
            std::unique_ptr<TextureEntry> texture;
            // The entry's size alone tells a raw square picture from other formats, since it has
            // no header to ask. A size that yields no side falls through to the HD image test.
            if (const int side = SquareTextureSide(entry->size); side > 0) {
                std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, entry->size);
                if (!bytes)
                    continue;
                texture = std::make_unique<TextureEntry>();
                platform::ByteReader reader(*bytes);
                if (!texture->ReadPixels(reader, entry->name, side, side))
                    continue;
                if (resolved.find(".RAW") != std::string::npos) {
                    const std::array<uint8_t, 768> source =
                        ReadPodTexturePalette(file, resolved, entry->name);
                    // The pixels are indices into the picture's own palette, so they are
                    // translated to the track's palette in place. For a side of 64 the span covers
                    // 64 * 64 = 4096 pixels; the cast widens the side before multiplying.
                    palette.Remap(
                        std::span(texture->GetMutablePixels(), static_cast<std::size_t>(side) * side), side,
                        side, source);
                }
            } else if (IsHDImageName(entry->name)) {
                texture = std::make_unique<TextureEntry>();
                // An HD picture is stored under its .RAW name with no pixels of its own, 0 by 0,
                // and ReadHDSource supplies the picture. If the name cannot be changed, the
                // entry's name is used as it is.
                const std::optional<std::string> rawName = ReplaceExtension(entry->name, "RAW", 32);
                texture->Set(rawName ? *rawName : entry->name, 0, 0, nullptr);
                ReadHDSource(file, *texture, entry->name);
            } else {
                continue;
            }
            // The slot is spent only on success. The continue statements above leave nextSlot
            // alone, so a failed texture leaves no gap.
            modelTextures.Set(nextSlot++, std::move(texture));
        }
    };
    for (long i = 0; i < kModelSlots && nextSlot < kModelTextureSlots; ++i)
        if (const CTrackModel* model = models.Get(i))
            loadFacetTextures(*model);
    // The backdrop model comes last and gets whatever slots the track's models have left.
    if (backdropModel && nextSlot < kModelTextureSlots)
        loadFacetTextures(*backdropModel);
    if (stopped())
        return fail();

    // Waits until here because the decision looks at ground boxes, lakes and waterfall crests
    // besides the terrain.
    if (si3)
        SetVersion6TallAsNeeded();

    // The entry of the whole name in any case, an empty one too: a name
    // set, not a walk of the directory for every model.
    auto markSurfaceMesh = [&](CTrackModel& model) {
        // The mesh is found by the model's base name: a model MODELS\TREE.BIN is matched with
        // MODELS\TREE.SRF. Only its presence is recorded.
        const std::string name = "MODELS\\" + ModelBaseName(model.GetName()) + ".SRF";
        model.SetPodSurfaceMesh(nameIndex.HasWholeName(name));
    };
    for (long i = 0; i < kModelSlots; ++i)
        if (CTrackModel* model = models.Get(i))
            markSurfaceMesh(*model);
    if (backdropModel)
        markSurfaceMesh(*backdropModel);

    ReportProgress(kLoadProgressRange);
    return true;
}

// First loads the sounds that objects and waterfalls name, then compares the directory with those
// names to warn of sounds that will be lost. The objects and waterfalls must therefore be loaded
// before the call.
void CTrackPOD::ReadPodSounds(const PodFile& file)
{
    // The entries the objects and waterfalls name, as the pod names them.
    std::set<std::string> named;
    int leftOut = 0;
    // A sound loops when an object names it as its continuous sound, or when
    // the pod holds the ".KLP" the writer puts before a looping sound.
    auto take = [&](const std::string& name, bool continuous) {
        // An empty name and NULL.WAV both stand for no sound.
        if (name.empty() || EqualsNoCase(name, "NULL.WAV"))
            return;
        const std::string entryName = "SOUND\\" + name;
        // The name is recorded before the other tests. A sound that is already held, too large or
        // left without a slot therefore still counts as named and is not listed again as unnamed
        // below.
        if (!named.insert(UpperAscii(entryName)).second || FindSound(name) >= 0)
            return;
        // A name longer than the pod's limit cannot be in the directory, so it is treated like one
        // the pod lacks.
        const std::optional<PodEntry> entry =
            entryName.size() <= kPodNameLimit ? FindPodEntry(UpperAscii(entryName)) : std::nullopt;
        // A name the pod does not hold is one of the game's own sounds.
        if (!entry)
            return;
        if (entry->size > kMaxSoundEntryBytes) {
            AddLoadWarning("The sound " + ShownBytes(entry->name) +
                           " is larger than 64 MB and was not loaded.");
            return;
        }
        // A slot is found before the bytes are read, so a sound that has no place costs no
        // reading.
        const long slot = sounds.FirstFree();
        if (slot < 0) {
            // Counting goes on after the slots run out, which lets a single warning give the
            // total.
            ++leftOut;
            return;
        }
        std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, kMaxSoundEntryBytes);
        if (!bytes)
            return;
        auto sound = std::make_unique<SoundEntry>();
        sound->SetName(entryName);
        sound->SetData(platform::MakeBlob(std::move(*bytes)));
        // Flag 1 marks a looping sound, 0 one that plays once.
        sound->flags = continuous || FindPodEntry(UpperAscii(SoundLoopEntryName(entryName))) ? 1u : 0u;
        sounds.Set(slot, std::move(sound));
    };
    for (long i = 0; i < kObjectSlots; ++i)
        if (const TrackObject* object = objects.Get(i)) {
            take(object->GetImpactSound(), false);
            take(object->GetContinuousSound(), true);
        }
    // A waterfall whose sound is switched off still names it, and keeps it
    // for when it is switched on again: the waterfall check wants it.
    for (const std::string& name : WaterfallSoundFileNames(waterfalls, true))
        take(name, false);
    // One warning for the whole number, given after both objects and waterfalls have been through.
    if (leftOut > 0)
        AddLoadWarning("The objects name " + platform::FormatCount(leftOut) +
                       " more sounds of the pod than the " + platform::FormatCount(kSoundSlots) +
                       " a track keeps; they were left out.");

    // The next pod holds the sounds the track keeps and its music, so a sound
    // of this pod that nothing names is lost with it.
    const std::string music = UpperAscii(podMusicEntry);
    std::vector<std::string> unnamed;
    std::set<std::string, std::less<>> listed;
    for (const PodEntry& entry : podDirectory) {
        const std::string name = UpperAscii(entry.name);
        // The comparison with the named sounds ignores case, while listed holds the names as
        // spelled, so an entry repeated under the same spelling is reported once.
        if (name.starts_with("SOUND\\") && name.ends_with(".WAV") && !named.count(name) && name != music &&
            listed.insert(entry.name).second)
            unnamed.push_back(entry.name);
    }
    if (unnamed.empty())
        return;
    std::vector<std::string> shown;
    std::transform(unnamed.begin(), unnamed.end(), std::back_inserter(shown),
                   [](const std::string& name) { return ShownBytes(name); });
    const bool one = unnamed.size() == 1;
    AddLoadWarning(std::string(one ? "The pod holds the sound " : "The pod holds the sounds ") +
                   platform::NamedThenCounted(shown, 8) + ", which no object or waterfall names; " +
                   (one ? "it was" : "they were") + " not loaded and will not be written again.");
}

// The result has three meanings for RebuildLakesAfterLoad. No value: leave the lakes as read. An
// empty vector: the map was damaged, so fill from the seeds. A full vector: the stored map, one
// byte per tile.
std::optional<std::vector<uint8_t>> CTrackPOD::ReadLakesFromPod(std::span<const uint8_t> bytes)
{
    // One side is widened before multiplying. A world of 512 cells needs 512 * 512 = 262144 bytes.
    const std::size_t tiles = static_cast<std::size_t>(worldCells) * worldCells;
    std::vector<uint8_t> map;
    try {
        map.assign(tiles, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    bool mapRead = false;
    std::string error;
    uint32_t uncounted = 0;
    // The lakes can be read without their map, so success here does not mean the map was filled;
    // mapRead says that.
    if (!lakes.ReadWaterFile(bytes, map, &mapRead, &error, &uncounted)) {
        AddLoadWarning("The lakes file WORLD\\" + worldName + ".WTR could not be used (" + error +
                       "); the track has no lakes.");
        return std::nullopt;
    }
    if (uncounted > 0)
        AddLoadWarning(UncountedRecordsText("lakes file WORLD\\" + worldName + ".WTR", "BODY", "lake",
                                            "lakes", lakes.GetCount(), uncounted));
    if (mapRead)
        return map;
    // A map chunk that is there but cannot be taken is damage, not "no map".
    ChunkFileError chunkError = ChunkFileError::None;
    // The file is parsed a second time just to see whether a TMAP chunk exists. Lakes without one
    // are not an error and give no warning.
    const std::optional<ChunkFile> chunks = ChunkFile::Parse(bytes, "MWTR", chunkError);
    if (chunks && chunks->Find("TMAP")) {
        AddLoadWarning("The lake map in WORLD\\" + worldName +
                       ".WTR is damaged; the lakes were loaded and filled again from their seeds.");
        return std::vector<uint8_t>();
    }
    return std::nullopt;
}

// A file that fails is cleared away completely, so waterfalls read before the error do not stay in
// the track.
void CTrackPOD::ReadWaterfallsFromPod(std::span<const uint8_t> bytes)
{
    std::string error;
    uint32_t uncounted = 0;
    if (!waterfalls.ReadWaterfallFile(bytes, &error, &uncounted)) {
        waterfalls.Clear();
        AddLoadWarning("The waterfalls file WORLD\\" + worldName + ".WFL could not be used (" + error +
                       "); the track has no waterfalls.");
    } else if (uncounted > 0) {
        AddLoadWarning(UncountedRecordsText("waterfalls file WORLD\\" + worldName + ".WFL", "FALL",
                                            "waterfall", "waterfalls", waterfalls.GetCount(), uncounted));
    }
}

// Solves the lakes from their seeds first and then lets the stored map overrule the result where
// they differ. Keeping the number of differences tells later code whether the stored map was
// needed.
void CTrackPOD::RebuildLakesAfterLoad(const std::vector<uint8_t>* storedMap)
{
    if (!storedMap)
        return;
    {
        // The inner scope releases the ground snapshot before the stored map is copied, so the two
        // are not held together. If the snapshot could not be filled, solving is skipped.
        LakeGroundSnapshot snapshot(*this);
        RefreshLakeWaterfallData();
        if (snapshot.filled)
            lakes.Solve(snapshot.ground, GetWaterLevel());
    }
    // An empty map stands for a damaged one; the solved lakes remain as they are.
    if (storedMap->empty())
        return;
    // The map is handed over first because the count compares it with the solved tiles. With no
    // difference the copy is pointless and is freed; otherwise it is applied, and the lakes appear
    // as the pod stored them.
    lakes.SetStoredMap(*storedMap);
    storedLakeMapDifferences = lakes.CountStoredMapDifferences(lakes.GetTileMap());
    if (storedLakeMapDifferences == 0)
        lakes.FreeStoredMap();
    else
        lakes.ApplyStoredMap();
}

// Gathers the heights that could need a tall track and lets Version6TrackMustBeTall decide from
// them and the terrain. It must run after RebuildLakesAfterLoad, as it reads the water and crest
// heights.
void CTrackPOD::SetVersion6TallAsNeeded()
{
    std::vector<int32_t> boxHeights;
    for (long i = 0; i < kGroundBoxSlots; ++i)
        if (const GroundBox* box = groundBoxes.Get(i)) {
            boxHeights.push_back(box->lowHeight);
            boxHeights.push_back(box->highHeight);
        }
    std::vector<int32_t> lakeHeights;
    // Only the first kTallCheckedLakes lakes are looked at, or fewer if the track has fewer; the
    // waterfalls below are limited in the same way.
    for (int i = 0; i < std::min<int>(lakes.GetCount(), static_cast<int>(kTallCheckedLakes)); ++i)
        if (const LakeEntry* lake = lakes.GetLake(i))
            lakeHeights.push_back(lake->waterHeight);
    std::vector<int32_t> crests;
    for (int i = 0; i < std::min<int>(waterfalls.GetCount(), static_cast<int>(kTallCheckedWaterfalls)); ++i)
        crests.push_back(waterfalls.GetCrestHeight(i, lakes));
    TallCheckInputs inputs;
    inputs.groundBoxHeights = boxHeights;
    inputs.mainWaterLevel = GetWaterLevel();
    inputs.lakeWaterHeights = lakeHeights;
    inputs.crestHeights = crests;
    const bool mustBeTall = Version6TrackMustBeTall(terrain, inputs);
    // The cell count stays the same; only the tall setting chosen provisionally in LoadFromPod
    // changes.
    SetWorldSize(true, worldCells, mustBeTall);
}
