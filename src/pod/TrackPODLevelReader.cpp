// Reading a level file and the files it names from a pod: the level text,
// heights and ground boxes, tile map, palette and fog map, terrain texture
// list and types, music, fog table, cell records, lighting and water level.

#include "platform/NumberText.h"
#include "pod/GameText.h"
#include "pod/HeightScale.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/MusicChoice.h"
#include "track/NameRule.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// The first count bytes of an entry; none when the entry holds fewer.
std::optional<std::vector<uint8_t>> ReadLeading(const PodFile& file, const PodEntry& entry, std::size_t count)
{
    if (entry.size < count)
        return std::nullopt;
    // Read into memory that is not cleared first.
    std::vector<uint8_t> bytes;
    if (!file.AppendAt(entry.offset, count, bytes))
        return std::nullopt;
    return bytes;
}

// name with the first occurrence of one extension replaced by another of the same length.
std::string SwapFirst(std::string name, std::string_view from, std::string_view to)
{
    const std::size_t at = name.find(from);
    if (at != std::string::npos)
        name.replace(at, from.size(), to);
    return name;
}

// Whether this editor wrote the pod: the version record of the world names
// it as the tool. Its pods keep the level text in WORLD\ and the track's
// description in DATA\<world>.TXT, which shares the level text's bare name.
bool WrittenByThisEditor(const PodFile& file, std::span<const PodEntry> entries, const std::string& world)
{
    if (world.empty())
        return false;
    const std::optional<std::string> record = ReadPodVersionRecord(file, entries, world + ".OMV", true);
    if (!record)
        return false;
    const std::optional<std::string> tool = FindVersionRecordValue(*record, "tool");
    return tool && EqualsNoCase(*tool, "Ormel");
}

// The bare-name look-up without one entry: the first other entry whose name
// after its first backslash is the name; an entry of size 0 counts as none.
std::optional<PodEntry> FindBareNameExcept(std::span<const PodEntry> entries, std::string_view name,
                                           std::string_view skipped)
{
    for (const PodEntry& entry : entries) {
        const std::string upper = UpperAscii(entry.name);
        const std::size_t slash = upper.find('\\');
        if (slash == std::string::npos || upper.compare(slash + 1, std::string::npos, name) != 0 ||
            upper == skipped)
            continue;
        if (entry.size == 0)
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

} // namespace

void CTrackPOD::LoadLevelFile(PodEntryStream& in)
{
    const PodFile& file = in.File();
    const bool v6 = podHeightScaleSet;
    const std::size_t cellCount = static_cast<std::size_t>(worldCells) * worldCells;
    std::string line;
    auto firstError = [&](const std::string& text) {
        if (loadError.empty())
            SetLoadError(text);
    };
    auto shortEntry = [&](const char* caption, const std::string& name, uint32_t size, std::size_t needed) {
        loadNotices.push_back({caption,
                               "The " + std::string(caption) + " " + name + " is " +
                                   platform::FormatCount(size) + " bytes; it needs " +
                                   platform::FormatCount(needed) + ". It was not loaded.",
                               true});
    };
    // A tile map or cell file shorter than the world: what it holds is
    // taken, the rest stays as a new track has it, and the user is told.
    auto readPartial = [&](const char* what, const std::string& name, const PodEntry& entry, std::size_t needed,
                           std::size_t (*reader)(CTerrainGrid&, std::span<const uint8_t>, std::string_view,
                                                 bool&)) {
        const std::size_t count = std::min<std::size_t>(entry.size, needed);
        std::optional<std::vector<uint8_t>> bytes = ReadLeading(file, entry, count);
        if (!bytes) {
            shortEntry(what, name, entry.size, needed);
            return;
        }
        bool complete = false;
        reader(terrain, *bytes, name, complete);
        if (!complete)
            AddLoadWarning("The " + std::string(what) + " " + ShownBytes(name) + " is " +
                           platform::FormatCount(entry.size) + " bytes; the world needs " +
                           platform::FormatCount(needed) +
                           ". Ormel loaded what it holds and filled the rest as a new track has it.");
    };
    auto next = [&]() {
        in.ReadLine(line);
        return UpperAscii(line);
    };

    std::optional<PodEntry> textureTypes;
    in.ReadLine(line);

    // The level's text. The editor's pods keep it in WORLD\, behind the
    // description DATA\<world>.TXT of the same bare name, which a bare
    // look-up would find first; pods without it are looked up by the bare name.
    // A pod this editor wrote without a level text has none: its description
    // is never taken for one, or the next Write POD would add it as one.
    {
        const std::string name = next();
        std::optional<PodEntry> entry = FindPodEntry("WORLD\\" + name);
        const std::string description = UpperAscii("DATA\\" + worldName + ".TXT");
        if (!entry && name.find('\\') == std::string::npos && "DATA\\" + name == description &&
            WrittenByThisEditor(file, podDirectory, worldName))
            entry = FindBareNameExcept(podDirectory, name, description);
        else if (!entry)
            entry = FindPodEntry(name);
        if (entry)
            if (std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, kMaxTextEntryBytes))
                levelText = platform::MakeBlob(std::move(*bytes));
    }

    {
        const std::string heightName = "DATA\\" + next();
        if (!(v6 && podOwnHeightMap)) {
            const std::optional<PodEntry> entry = FindPodEntry(heightName);
            const bool pngHeights =
                keptVersionRecord && !ParseVersionRecordTerrainHeights(*keptVersionRecord).empty();
            if (!entry && !pngHeights) {
                if (v6)
                    firstError(FormatNoHeightMapMissing(heightName));
                else
                    AddLoadWarning("This track's height file " + ShownBytes(heightName) +
                                   " is not in the pod, so its terrain is flat. The level file names it, "
                                   "but the pod does not hold it (or holds it empty).");
            }
            if (entry) {
                // Sizes beyond the cap name no mode; the 8-bit fallback needs only the first bytes.
                const std::size_t count = entry->size <= kMaxHeightEntryBytes
                                              ? entry->size
                                              : static_cast<std::size_t>(kHeightFile8Bit256);
                std::optional<std::vector<uint8_t>> bytes = ReadLeading(file, *entry, count);
                int result = kHeightFileFailed;
                if (bytes) {
                    platform::ByteReader reader(*bytes);
                    result = LoadHeightFile(terrain, reader, heightName, entry->size);
                }
                podHeightFileSize = static_cast<int32_t>(std::min<uint32_t>(entry->size, INT32_MAX));
                podHeightReadResult = result;
                if (result == kHeightFileFailed)
                    loadNotices.push_back({"Terrain height file",
                                           "The terrain height file " + heightName +
                                               " is damaged (the pod says it is " +
                                               std::to_string(entry->size) +
                                               " bytes but it ends early). The terrain was not loaded.",
                                           true});
                else if (result == kHeightFileAsEightBit)
                    loadNotices.push_back(
                        {"Terrain height file",
                         "The terrain height file " + heightName + " is " + std::to_string(entry->size) +
                             " bytes. Ormel reads 65,536 (8-bit), 131,072 (16-bit) or 2,097,152 (16-bit Full "
                             "Map) byte height files, so it was read as an 8-bit 256x256 map.",
                         true});
            }
        }
        LoadGroundBoxes(file, heightName);
        ReportProgress(10);
    }

    if (const std::string name = next(); std::optional<PodEntry> entry = FindPodEntry(name)) {
        const std::size_t needed = cellCount * 2;
        if (v6 && entry->size != needed) {
            ReportGridFileSize(loadError, kLoadErrorCapacity, name, static_cast<long>(entry->size),
                               static_cast<long>(needed), worldCells);
        } else {
            readPartial("tile map", name, *entry, needed, ReadTileMapFilePartial);
        }
    } else if (v6) {
        firstError(FormatTrackFileMissing("colour file", name));
    }

    if (const std::string name = next(); std::optional<PodEntry> entry = FindPodEntry(name)) {
        if (std::optional<std::vector<uint8_t>> bytes = ReadLeading(file, *entry, TrackPalette::kActSize)) {
            platform::ByteReader reader(*bytes);
            palette.ReadAct(reader, name);
        } else {
            shortEntry("palette", name, entry->size, TrackPalette::kActSize);
        }
        const std::string fogName = "FOG\\" + SwapFirst(name, ".ACT", ".MAP");
        if (std::optional<PodEntry> fog = FindPodEntry(fogName)) {
            if (std::optional<std::vector<uint8_t>> bytes = ReadLeading(file, *fog, 32768))
                SetFogMap(*bytes);
            else
                shortEntry("fog map", fogName, fog->size, 32768);
        }
    }

    if (const std::string name = next(); std::optional<PodEntry> entry = FindPodEntry(name)) {
        PodEntryStream list(file, *entry);
        ReadTextureList(list);
        textureTypes = FindPodEntry(SwapFirst(name, ".TEX", ".TTY"));
        if (textureTypes) {
            PodEntryStream typesStream(file, *textureTypes);
            ReadTextureTypes(typesStream);
        }
    }
    ReportProgress(20);

    // Lines 7 to 14 name files the game reads itself; the texture
    // animations (line 9) are the track's own and come back with it.
    for (int i = 0; i < 8; ++i) {
        const std::string name = next();
        if (i != 2)
            continue;
        if (std::optional<PodEntry> entry = FindPodEntry(name)) {
            const std::size_t texturesBefore = terrainTextures.CountFilled();
            PodEntryStream animations(file, *entry);
            ReadTextureAnimations(animations, entry->name);
            // Frames the animations brought in take their surface types too.
            if (textureTypes && terrainTextures.CountFilled() != texturesBefore) {
                PodEntryStream typesStream(file, *textureTypes);
                ReadTextureTypes(typesStream);
            }
        }
    }

    // The game's own tunes are named by their file, which the game holds and
    // the pod does not: such a line becomes the stock reference it was written from.
    if (const std::string name = next(); std::optional<PodEntry> entry = FindPodEntry(name)) {
        if (std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, kMaxMusicEntryBytes)) {
            music = platform::MakeBlob(std::move(*bytes));
            podMusicEntry = entry->name;
        }
    } else if (const std::optional<std::string_view> stock = StockMusicOfFileName(name)) {
        music = platform::MakeBlob(MakeStockMusicReference(*stock));
    }

    if (const std::string name = next(); std::optional<PodEntry> entry = FindPodEntry(name)) {
        if (std::optional<std::vector<uint8_t>> bytes = ReadLeading(file, *entry, 4096))
            SetFogTable(*bytes);
        else
            shortEntry("fog table", name, entry->size, 4096);
    }
    ReportProgress(30);

    if (const std::string name = next(); std::optional<PodEntry> entry = FindPodEntry(name)) {
        const std::size_t needed = cellCount * CTerrainGrid::kCellRecordSize;
        if (v6 && entry->size != needed) {
            ReportGridFileSize(loadError, kLoadErrorCapacity, name, static_cast<long>(entry->size),
                               static_cast<long>(needed), worldCells);
        } else {
            readPartial("cell record file", name, *entry, needed, ReadCellRecordsFilePartial);
        }
    }

    ReadLevelLighting(in);

    in.ReadLine(line);
    if (line != "!waterHeight")
        return;
    in.ReadLine(line);
    const int32_t level = ParseLenientInt(line);
    if (v6) {
        const std::string problem = CheckWaterHeightInRange(level, podHeightStep, podHeightBase);
        if (!problem.empty()) {
            firstError(problem);
            return;
        }
    }
    SetWaterLevel(level);
}

int32_t CTrackPOD::ReadLevelLighting(PodEntryStream& in)
{
    std::string line;
    auto vector = [&](SunVector& v) {
        in.ReadLine(line);
        std::string_view field = line;
        v.x = ParseLenientInt(field);
        field = NextCommaField(field);
        v.y = ParseLenientInt(field);
        field = NextCommaField(field);
        v.z = ParseLenientInt(field);
    };
    auto value = [&]() {
        in.ReadLine(line);
        return ParseLenientInt(line);
    };
    vector(lighting.sun);
    lighting.ambient = value();
    vector(lighting.second);
    lighting.secondValue = value();
    lighting.lastValue = value();
    return lighting.lastValue;
}

void CTrackPOD::ReadTextureList(PodEntryStream& in)
{
    const PodFile& file = in.File();
    std::string line;
    in.ReadLine(line);
    const int32_t count = ParseLenientInt(line);
    // The names the table holds (as FindTerrainTexture compares them) with
    // how many slots hold each, kept as slots are set: a long list is not
    // searched slot by slot for every name.
    std::unordered_map<std::string, int> held;
    for (long slot = 0; slot < kTerrainTextureSlots; ++slot)
        if (const TextureEntry* texture = terrainTextures.Get(slot))
            ++held[std::string(NameStoredKey(texture->GetName()))];
    auto put = [&](int32_t slot, std::unique_ptr<TextureEntry> texture) {
        if (const TextureEntry* old = terrainTextures.Get(slot)) {
            const auto kept = held.find(std::string(NameStoredKey(old->GetName())));
            if (kept != held.end() && --kept->second == 0)
                held.erase(kept);
        }
        ++held[std::string(NameStoredKey(texture->GetName()))];
        terrainTextures.Set(slot, std::move(texture));
    };
    auto writtenForEmptySlot = [this](const std::string& name) {
        return name == kEmptyTextureSlotName && !FindPodEntry(ResolvePodTextureName(name));
    };
    for (int32_t i = 0; i < count && i < kTerrainTextureSlots; ++i) {
        in.ReadLine(line);
        const std::string name = UpperAscii(line);
        const std::string placeholderName = "ART\\" + name.substr(0, 28);
        if (held.count(NameLookupKey(placeholderName)) > 0) {
            put(i, MakePlaceholderTexture(placeholderName));
            continue;
        }
        // A texture the pod cannot give leaves what the slot holds, or a
        // placeholder. The name written for an empty slot, when the pod has
        // no texture of that name, is an empty slot: a placeholder would come
        // back from every later save as a texture gone missing.
        if (std::unique_ptr<TextureEntry> texture = ReadPodTerrainTexture(file, name))
            put(i, std::move(texture));
        else if (!terrainTextures.Get(i) && !writtenForEmptySlot(name))
            put(i, MakePlaceholderTexture(placeholderName));
    }
}

std::unique_ptr<TextureEntry> CTrackPOD::ReadPodTerrainTexture(const PodFile& file, const std::string& name)
{
    const std::string resolved = ResolvePodTextureName(name);
    const std::optional<PodEntry> entry = FindPodEntry(resolved);
    if (!entry)
        return nullptr;
    auto texture = std::make_unique<TextureEntry>();
    if (const int side = SquareTextureSide(entry->size); side > 0) {
        std::optional<std::vector<uint8_t>> bytes = ReadEntryBlob(file, *entry, entry->size);
        if (!bytes)
            return nullptr;
        platform::ByteReader reader(*bytes);
        if (!texture->ReadPixels(reader, entry->name, side, side))
            return nullptr;
        if (resolved.find(".RAW") != std::string::npos) {
            const std::array<uint8_t, 768> source = ReadPodTexturePalette(file, resolved, texture->GetName());
            palette.Remap(std::span(texture->GetMutablePixels(), static_cast<std::size_t>(side) * side), side,
                          side, source);
        }
    } else if (IsHDImageName(entry->name)) {
        const std::optional<std::string> rawName = ReplaceExtension(entry->name, "RAW", 32);
        texture->Set(rawName ? *rawName : entry->name, 0, 0, nullptr);
        ReadHDSource(file, *texture, entry->name);
    } else {
        return nullptr;
    }
    return texture;
}

void CTrackPOD::ReadTextureTypes(PodEntryStream& in)
{
    std::string line;
    in.ReadLine(line);
    const int32_t count = ParseLenientInt(line);
    // A count beyond what the entry holds ends at the entry's end.
    for (int32_t i = 0; i < count && in.ReadLine(line); ++i) {
        const std::string upper = UpperAscii(line);
        const std::size_t comma = upper.find(',');
        if (upper.find(".RAW") == std::string::npos || comma == std::string::npos)
            continue;
        const int slot = FindTerrainTexture(upper.substr(0, comma));
        TextureEntry* texture = slot >= 0 ? terrainTextures.Get(slot) : nullptr;
        if (!texture)
            continue;
        const int32_t value = ParseLenientInt(std::string_view(upper).substr(comma + 1));
        texture->SetSurfaceType(value / 100);
        texture->SetGripDepth(value % 100);
    }
}

void CTrackPOD::ReadTextureAnimations(PodEntryStream& in, std::string_view entryName)
{
    textureAnimations.Clear();
    std::string line;
    in.ReadLine(line);
    const int32_t count = ParseLenientInt(line);
    std::vector<std::string> unknown;
    int overList = 0;
    int overFrames = 0;
    int repeated = 0;
    // A frame the texture list does not name (it lists only the textures
    // the ground uses) is taken from the pod into the next free slot.
    auto slotOf = [&](const std::string& text) {
        const std::string name = UpperAscii(text);
        int slot = FindTerrainTexture(name);
        if (slot < 0 && !name.empty()) {
            const long free = terrainTextures.FirstFree();
            if (free >= 0)
                if (std::unique_ptr<TextureEntry> texture = ReadPodTerrainTexture(in.File(), name)) {
                    terrainTextures.Set(free, std::move(texture));
                    slot = static_cast<int>(free);
                }
        }
        if (slot < 0 && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
            unknown.push_back(name);
        return slot;
    };
    // Each animation: its texture's name, "frames,delay x 65", then one name
    // per frame, the first of them the texture itself again.
    for (int32_t i = 0; i < count && !in.AtEnd(); ++i) {
        in.ReadLine(line);
        const int key = slotOf(line);
        in.ReadLine(line);
        const int32_t frames = ParseLenientInt(line);
        const int32_t ticks = ParseLenientInt(NextCommaField(line));
        std::vector<int> slots;
        for (int32_t f = 0; f < frames && in.ReadLine(line); ++f) {
            if (f == 0)
                continue;
            if (static_cast<int>(slots.size()) + 1 >= TextureAnimation::kMaxFrames) {
                ++overFrames;
                continue;
            }
            if (const int slot = slotOf(line); slot >= 0)
                slots.push_back(slot);
        }
        if (key < 0)
            continue;
        if (textureAnimations.GetCount() >= TextureAnimationList::kMaxAnimations) {
            ++overList;
            continue;
        }
        const int index = textureAnimations.Add(key);
        TextureAnimation* animation = textureAnimations.Get(index);
        if (!animation) {
            ++repeated;
            continue;
        }
        animation->delay = ticks > 0 ? (ticks + 32) / 65 : 0;
        animation->frameCount = 1 + static_cast<int32_t>(slots.size());
        std::copy(slots.begin(), slots.end(), animation->frames + 1);
    }

    std::string problems;
    auto add = [&](const std::string& text) {
        problems += problems.empty() ? " " : "; ";
        problems += text;
    };
    if (!unknown.empty()) {
        std::string names;
        for (std::size_t k = 0; k < unknown.size() && k < 5; ++k)
            names += (k == 0 ? "" : ", ") + (unknown[k].empty() ? std::string("(empty line)") : unknown[k]);
        if (unknown.size() > 5)
            names += ", ...";
        add("it names textures the track does not have (" + names +
            "), so those animations or frames were left out");
    }
    if (overList > 0)
        add(platform::FormatCount(overList) + " animations beyond the " +
            platform::FormatCount(TextureAnimationList::kMaxAnimations) + " a track keeps were left out");
    if (overFrames > 0)
        add(platform::FormatCount(overFrames) + " frames beyond the " +
            platform::FormatCount(TextureAnimation::kMaxFrames) + " an animation keeps were left out");
    if (repeated > 0)
        add(platform::FormatCount(repeated) + " animations of a texture that already has one were left out");
    if (!problems.empty())
        AddLoadWarning("The texture animations " + std::string(entryName) +
                       " were not taken whole:" + problems + ".");
}
