// The track's texture slots: name look-ups, references from the tile map, the
// ground boxes and the ground pattern, model texture use counts, the legacy
// palette translation and the project file's terrain texture section.

#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "pod/DefaultPalette.h"
#include "track/NameRule.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The low 12 bits of a tile word, ground box word or pattern cell hold the texture slot: 0x3005 &
// 0x0FFF is 5. The upper bits must be masked off before comparing slots.
constexpr uint16_t kSlotBits = 0x0FFF;

// Shared search for the terrain and model tables. The lowest matching slot wins and empty slots
// are skipped.
int FindInTable(const SlotTable<TextureEntry>& table, std::string_view name)
{
    const std::string key = NameLookupKey(name);
    for (std::size_t i = 0; i < table.Capacity(); ++i) {
        const TextureEntry* entry = table.Get(static_cast<long>(i));
        if (entry && NameMatchesKey(entry->GetName(), key))
            return static_cast<int>(i);
    }
    return -1;
}

std::size_t GroundPatternCellCount(const GroundPattern& pattern)
{
    if (pattern.width <= 0 || pattern.height <= 0)
        return 0;
    // Capped at the array's size, so loops over the pattern stay inside it whatever width and
    // height say.
    return std::min<std::size_t>(static_cast<std::size_t>(pattern.width) *
                                     static_cast<std::size_t>(pattern.height),
                                 pattern.cells.size());
}

// Removes only the first folder: "ART\SUB\GRASS.RAW" becomes "SUB\GRASS.RAW", and a name without a
// backslash is returned whole. The result is a view into the argument.
std::string_view AfterFirstBackslash(std::string_view name)
{
    auto slash = name.find('\\');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The game name of the palette beside a legacy texture: the texture's file
// name with its extension RAW (any case) replaced by ACT; none for any other
// extension. Folders in the name are kept, whatever they are called.
std::optional<std::string> ActNameFor(std::string_view textureName)
{
    std::string_view file = AfterFirstBackslash(textureName);
    std::size_t fileStart = 0;
    if (auto slash = file.find_last_of("\\/"); slash != std::string_view::npos)
        fileStart = slash + 1;
    // A dot in front of fileStart belongs to a folder, as in "MY.ART/GRASS", and is not an
    // extension.
    auto dot = file.find_last_of('.');
    if (dot == std::string_view::npos || dot < fileStart ||
        !platform::EqualsNoCase(file.substr(dot + 1), "RAW"))
        return std::nullopt;
    return ReplaceExtension(file, "ACT");
}

// The .ACT's triples over the default palette: a short file supplies only
// the entries it holds.
std::array<uint8_t, 768> LoadLegacyPalette(const std::string& artFolder, std::string_view textureName)
{
    // Starting from the full default palette lets each early return below hand back a usable one
    // when the name, folder or file is missing.
    std::array<uint8_t, 768> palette = BuiltInDefaultPalette();
    auto actName = ActNameFor(textureName);
    if (!actName || artFolder.empty())
        return palette;
    auto path = platform::FindNoCase(artFolder, *actName);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec))
        return palette;
    std::ifstream file(*path, std::ios::binary);
    if (!file)
        return palette;
    std::array<char, 768> bytes{};
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short file makes read() set the stream's fail state, but gcount() still tells how many
    // bytes arrived, so the stream is not tested again.
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    // Only whole triples: a partial last entry keeps the default colour.
    const std::size_t whole = got / 3 * 3;
    // A file of 100 bytes gives 100 / 3 * 3 = 99, so entries 0 to 32 are replaced and the rest
    // stay default.
    for (std::size_t i = 0; i < whole; ++i)
        palette[i] = static_cast<uint8_t>(bytes[i]);
    return palette;
}

} // namespace

int CTrackPOD::FindTerrainTexture(std::string_view name) const
{
    return FindInTable(terrainTextures, name);
}

int CTrackPOD::FindModelTexture(std::string_view name) const
{
    return FindInTable(modelTextures, name);
}

// Looks for the exact name first and only then for the same name with the extension RAW, so a
// texture stored under its own name takes precedence.
int CTrackPOD::FindModelTextureOrRaw(std::string_view name) const
{
    int slot = FindModelTexture(name);
    if (slot >= 0)
        return slot;
    auto raw = ReplaceExtension(name, "RAW");
    // If the name already ends in RAW, a second search would only repeat the first.
    if (!raw || platform::EqualsNoCase(*raw, name))
        return -1;
    return FindModelTexture(*raw);
}

// Scans the tile map and the ground boxes, but not the ground pattern. A result of 0 can mean that
// slot 0 is used or that nothing is.
int CTrackPOD::GetHighestTextureIndex() const
{
    int highest = 0;
    if (const uint16_t* tiles = terrain.GetTileMap()) {
        const std::size_t count = static_cast<std::size_t>(terrain.GetCells()) * terrain.GetCells();
        for (std::size_t i = 0; i < count; ++i)
            highest = std::max(highest, tiles[i] & kSlotBits);
    }
    for (std::size_t i = 0; i < groundBoxes.Capacity(); ++i) {
        if (const GroundBox* box = groundBoxes.Get(static_cast<long>(i))) {
            for (uint16_t word : box->textures)
                highest = std::max(highest, word & kSlotBits);
        }
    }
    // Twelve bits can name a slot beyond the table, so the result is held to its last slot.
    return std::min(highest, kTerrainTextureSlots - 1);
}

// Gives each slot the number of objects whose model uses that texture. If one model is shown by
// three objects and another by two, and both use slot 7, counts[7] is 5. Grouping objects by model
// first means that a model's facets are searched once, however many objects show it.
void CTrackPOD::CountModelTextureUses(std::span<int32_t, kModelTextureSlots> counts) const
{
    std::fill(counts.begin(), counts.end(), 0);
    try {
        // Distinct models in first-seen order and how many objects show each.
        std::vector<const CTrackModel*> distinct;
        std::vector<int32_t> objectCounts;
        std::unordered_map<const CTrackModel*, std::size_t> indexOf;
        for (std::size_t i = 0; i < objects.Capacity(); ++i) {
            const TrackObject* object = objects.Get(static_cast<long>(i));
            const CTrackModel* model = object ? object->GetModel() : nullptr;
            if (!model)
                continue;
            // distinct.size() is the position at which a new model is about to be pushed, so the
            // index in the map, distinct and objectCounts stay in step.
            auto [it, added] = indexOf.try_emplace(model, distinct.size());
            if (added) {
                distinct.push_back(model);
                objectCounts.push_back(0);
            }
            ++objectCounts[it->second];
        }

        // The last model counted for each slot, so a slot counts once per model.
        std::vector<int> lastModel(kModelTextureSlots, -1);
        for (std::size_t m = 0; m < distinct.size(); ++m) {
            const CTrackModel* model = distinct[m];
            std::string previousName;
            int slot = -1;
            for (int f = 0; f < model->GetFacetCount(); ++f) {
                const ModelFacet* facet = model->GetFacet(f);
                if (!facet || facet->textureName.empty())
                    continue;
                // Facets in a row with the same texture reuse the last slot and skip the table
                // search. A failed search is remembered in the same way, as -1.
                if (facet->textureName != previousName) {
                    previousName = facet->textureName;
                    slot = FindModelTextureOrRaw("ART\\" + facet->textureName);
                }
                if (slot < 0 || slot >= kModelTextureSlots ||
                    lastModel[static_cast<std::size_t>(slot)] == int(m))
                    continue;
                // Storing the model's index marks the slot as done for this model. The next model
                // has another index, so the marks need no clearing in between.
                lastModel[static_cast<std::size_t>(slot)] = static_cast<int>(m);
                counts[static_cast<std::size_t>(slot)] += objectCounts[m];
            }
        }
    } catch (const std::bad_alloc&) {
        // Totals from an interrupted count would be misleading, so running out of memory gives all
        // zeros.
        std::fill(counts.begin(), counts.end(), 0);
    }
}

// Passes the pattern's cells through the renumbering for a deleted slot, so that the pattern's
// texture references follow the change in the table.
void CTrackPOD::RemoveTextureFromGroundPattern(int slot)
{
    const std::size_t count = GroundPatternCellCount(groundPattern);
    for (std::size_t i = 0; i < count; ++i)
        groundPattern.cells[i] = RenumberCellAfterTextureDelete(groundPattern.cells[i], slot);
}

bool CTrackPOD::GroundPatternUsesTexture(int slot) const
{
    const std::size_t count = GroundPatternCellCount(groundPattern);
    for (std::size_t i = 0; i < count; ++i) {
        // Compares slot bits only, so a cell matches whatever its upper bits are.
        if ((groundPattern.cells[i] & kSlotBits) == slot)
            return true;
    }
    return false;
}

// Converts the entry's pixels in place from the palette its file was drawn with to the track's
// palette. It is not repeatable: a second call would treat pixels already converted as if they
// still used the source palette.
void CTrackPOD::RemapTerrainTexture(int slot, const std::string& artFolder)
{
    TextureEntry* entry = terrainTextures.Get(slot);
    if (!entry || !entry->HasPixels())
        return;
    const std::array<uint8_t, 768> source = LoadLegacyPalette(artFolder, entry->GetName());
    const std::size_t count =
        static_cast<std::size_t>(entry->GetWidth()) * static_cast<std::size_t>(entry->GetHeight());
    palette.Remap(std::span<uint8_t>(entry->GetMutablePixels(), count), entry->GetWidth(), entry->GetHeight(),
                  source);
}

// Reads a count and then that many records, numbering slots by their order in the file. On a
// failed record it returns false, and entries stored before it stay in the track.
bool ReadTerrainTextureSection(platform::ByteReader& in, int fileVersion, CTrackPOD& track)
{
    uint32_t count = 0;
    if (!in.ReadU32(count))
        return false;
    // Every record takes at least its length byte and, from version 2 on, three words.
    const std::size_t smallestRecord = fileVersion >= 2 ? 13 : 1;
    // Tested before the loop so that a damaged count cannot start a long run of reads. Dividing
    // avoids the overflow that count * smallestRecord could have; with 130 bytes left, version 2
    // allows 10 records.
    if (count > in.Remaining() / smallestRecord)
        return in.Fail("Texture count " + std::to_string(count) + " is more than the file holds");
    for (uint32_t i = 0; i < count; ++i) {
        TextureRecord record;
        if (!ReadTextureRecord(in, fileVersion, record))
            return false;
        // Records beyond the table are still read in full, so the reader ends up behind the
        // section, and are only counted as dropped.
        if (i >= static_cast<uint32_t>(CTrackPOD::kTerrainTextureSlots)) {
            ++track.loadCounters.droppedRecords;
            continue;
        }
        auto entry = std::make_unique<TextureEntry>();
        // The record supplies no pixels, so the entry starts as 64 x 64 without any;
        // RemapTerrainTexture skips entries in that state.
        entry->Set(record.name, 64, 64, nullptr);
        entry->SetSurfaceType(record.surfaceType);
        entry->SetGripDepth(record.gripDepth);
        track.terrainTextures.Set(static_cast<long>(i), std::move(entry));
    }
    return true;
}

// The count and the loop both go by filled slots, so the number written matches the records that
// follow. Slot numbers themselves are not written; the reader takes them from the record order.
void WriteTerrainTextureSection(platform::ByteWriter& out, const CTrackPOD& track)
{
    out.WriteU32(static_cast<uint32_t>(track.terrainTextures.CountFilled()));
    for (std::size_t i = 0; i < track.terrainTextures.Capacity(); ++i) {
        if (const TextureEntry* entry = track.terrainTextures.Get(static_cast<long>(i)))
            WriteTextureRecord(out, *entry);
    }
}
