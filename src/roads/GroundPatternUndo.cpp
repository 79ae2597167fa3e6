/*
 * Swaps the track's ground pattern and keeps what is needed to swap it back once. UseAsTrackGround
 * first gathers the textures, their track slots and the translated cells, then lets the track
 * repaint its terrain and moves the list of changed tiles into the undo record. UndoGroundPattern
 * puts the recorded pattern back and reverses the listed tiles one by one. A refused change leaves
 * the record as it was, while an undo empties its change list.
 */
#include "roads/GroundPatternUndo.h"

#include "art/TextureSelection.h"
#include "roads/TexturePattern.h"
#include "track/TextureEdit.h"

#include <algorithm>
#include <span>

namespace {

// Track texture names are compared on their first 31 characters.
constexpr std::size_t kTextureNameChars = 31;
constexpr int kMaxGroundTextures = 1024;

std::string Shorten(std::string_view text, std::size_t chars)
{
    return std::string(text.substr(0, std::min(text.size(), chars)));
}

} // namespace

// Stops at the first empty name instead of skipping it, because a name's position is the local
// texture index the pattern's cells refer to.
std::vector<std::string> GroundPatternTextureNames(const CTexturePattern& pattern)
{
    std::vector<std::string> names;
    for (const std::string& name : pattern.textureNames) {
        if (name.empty() || static_cast<int>(names.size()) >= kMaxGroundTextures)
            break;
        names.push_back(name);
    }
    return names;
}

// A width below 1 means the track has no ground pattern, so a name alone is not enough to match.
bool IsTrackGroundPattern(const CTrackPOD& track, std::string_view name)
{
    return track.groundPattern.width >= 1 && track.groundPattern.name == name;
}

GroundPatternMenuState GroundPatternMenuStateFor(const CTrackPOD& track, const CTexturePattern& pattern)
{
    GroundPatternMenuState state;
    state.checked = IsTrackGroundPattern(track, pattern.name);
    // The current ground stays enabled whatever its size, so that it can still be turned off.
    state.enabled = state.checked || IsValidPatternSize(pattern.width, pattern.height);
    return state;
}

GroundPatternOutcome UseAsTrackGround(CTrackPOD& track, const CTexturePattern& pattern,
                                      GroundPatternUndo& undo, const GroundTextureLoader& loadTextures)
{
    GroundPatternOutcome out;
    const bool turningOff = IsTrackGroundPattern(track, pattern.name);
    std::vector<uint16_t> cells;
    if (!turningOff) {
        if (!IsValidPatternSize(pattern.width, pattern.height)) {
            out.status = kGroundPatternSizeText;
            return out;
        }
        const std::vector<std::string> names = GroundPatternTextureNames(pattern);
        bool declined = false;
        // Without a loader this step is skipped and the slot lookup below decides. After a failure
        // other than a No, the status stays empty.
        if (loadTextures && !loadTextures(pattern.name, names, declined)) {
            if (declined)
                out.status = "Ground pattern: the pattern's textures aren't loaded, nothing changed";
            return out;
        }
        // Filled in the order of the names, so slots[i] is the track slot of the pattern's local
        // texture i.
        std::vector<int> slots;
        slots.reserve(names.size());
        for (const std::string& name : names) {
            const std::string shortName = Shorten(name, kTextureNameChars);
            const int slot = track.FindTerrainTexture(shortName);
            if (slot < 0) {
                out.status = "Couldn't load " + Shorten(WithoutArtPrefix(name), kTextureNameChars) +
                             "; the ground is unchanged";
                return out;
            }
            slots.push_back(slot);
        }
        const std::size_t count = std::size_t(pattern.width) * std::size_t(pattern.height);
        cells.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Swaps the local texture index for the track's slot and keeps the top four bits. With
            // slots 5, 9 and 14, local index 2 becomes 14; an index past the list becomes slot 0.
            const uint16_t c = pattern.cells[i];
            const std::size_t local = c & kTileSlotMask;
            const int slot = local < slots.size() ? std::max(slots[local], 0) : 0;
            cells.push_back(uint16_t((c & 0xF000) | (slot & kTileSlotMask)));
        }
    }

    // Copied before ApplyGroundPattern replaces it; read afterwards, the undo record would hold
    // the new pattern.
    const GroundPattern previous = track.groundPattern;
    std::vector<TileChange> changes;
    const bool applied =
        turningOff ? track.ApplyGroundPattern({}, 0, 0, {}, changes)
                   : track.ApplyGroundPattern(pattern.name, pattern.width, pattern.height, cells, changes);
    if (!applied) {
        out.status = kGroundPatternSizeText;
        return out;
    }
    undo.worldCells = track.GetWorldCells();
    undo.name = previous.name;
    undo.width = previous.width;
    undo.height = previous.height;
    undo.cells = previous.cells;
    undo.changes = std::move(changes);
    out.changed = true;
    // Counted from the record, since the local list has just been moved from.
    const std::string count = std::to_string(undo.changes.size());
    out.status = turningOff ? "Ground pattern: off (" + count + " tiles back to the default texture)"
                            : "Ground pattern: " + pattern.name + " is the track's ground (" + count +
                                  " tiles changed)";
    return out;
}

GroundPatternOutcome UndoGroundPattern(CTrackPOD& track, GroundPatternUndo& undo)
{
    GroundPatternOutcome out;
    // The tiles of another world size are not the ones the change repainted.
    if (undo.worldCells != track.GetWorldCells()) {
        // Dropping the list keeps these tiles from being written later, even if the world returns
        // to its old size.
        undo.changes.clear();
        return out;
    }
    std::vector<TileChange> scratch;
    // A recorded width of 0 means there was no ground, so the empty pattern takes the present one
    // off. The tiles repainted by this call go to scratch, apart from the recorded changes.
    const bool restored =
        undo.width > 0 ? track.ApplyGroundPattern(
                             undo.name, undo.width, undo.height,
                             std::span<const uint16_t>(undo.cells.data(),
                                                       std::size_t(undo.width) * std::size_t(undo.height)),
                             scratch)
                       : track.ApplyGroundPattern({}, 0, 0, {}, scratch);
    if (!restored) {
        undo.changes.clear();
        return out;
    }
    const TileMap map = TileMapOf(track.terrain);
    // Putting the old pattern back must not repaint anything by itself: only
    // the tiles of the change that still show it go back.
    for (const TileChange& change : scratch)
        if (map.Inside(change.x, change.y))
            map.At(change.x, change.y) = change.oldCell;
    // A tile the change turned from 5 into 9 returns to 5 if it still reads 9, but stays 12 if it
    // was painted 12 since. The scratch loop must run first, because it brings back the values
    // this comparison needs.
    for (const TileChange& change : undo.changes)
        if (map.Inside(change.x, change.y) && map.At(change.x, change.y) == change.newCell)
            map.At(change.x, change.y) = change.oldCell;
    undo.changes.clear();
    out.changed = true;
    out.status = track.groundPattern.width > 0
                     ? "Ground pattern: undone, " + track.groundPattern.name + " is the track's ground again"
                     : std::string("Ground pattern: undone, the track has no ground pattern again");
    return out;
}
