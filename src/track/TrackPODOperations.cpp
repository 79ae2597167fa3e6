/*
 * Holds the track's editing operations: names and comment, race type and rules, lead-in lanes,
 * water level, arena anchor, fog data and the repeating ground pattern. Setters cut, clamp or
 * refuse their input before storing it, and the getters build on what was stored. While
 * worldNameAuto is set the track name drives the world name, and the world name in turn supplies
 * the bitmap names when none are stored. The ground pattern is shared between the pattern calls
 * and the terrain's tile map, so replacing it also updates tiles that still show the old pattern.
 */
#include "platform/NumberText.h"
#include "pod/Checkpoints.h"
#include "track/NameRule.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kNameBuffer = 64;

// Stops at the first NUL and keeps at most capacity - 1 characters, so a terminator still fits in
// a field of that capacity. Capacity must be at least 1: zero would wrap to a huge limit, which is
// why the functions that take a size test it first.
std::string Cut(std::string_view text, std::size_t capacity)
{
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    return std::string(text.substr(0, std::min(text.size(), capacity - 1)));
}

void SetTaggedBlob(TaggedBlob& target, platform::Blob blob, std::string_view extension)
{
    // The tag is decided before the next line moves blob away. Without a blob the tag is emptied
    // too, so a tag never outlives its data here.
    target.tag = blob ? MakeExtTag(extension) : std::string();
    target.blob = std::move(blob);
    target.fromPod = false;
}

bool IsPowerOfTwoPatternSide(int side)
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is 16 and
    // is refused. The accepted sides are 2, 4, 8, 16 and 32.
    return side >= 2 && side <= 32 && (side & (side - 1)) == 0;
}

} // namespace

// Keeps only ASCII letters and digits, in upper case, up to 18 characters or size - 1, whichever
// is less. Dropped characters do not use up the length: "Red Rock 2" gives "REDROCK2". The result
// can be empty, and callers have to handle that.
std::string MakeWorldName(std::string_view text, std::size_t size)
{
    std::string name;
    if (size < 1)
        return name;
    for (char c : text) {
        if (c == '\0' || name.size() >= 18 || name.size() + 1 > size - 1)
            break;
        // The ranges are spelled out so that the result does not depend on the locale; bytes
        // outside ASCII are dropped.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit)
            name.push_back(platform::AsciiUpper(c));
    }
    return name;
}

// A stored name wins. Otherwise the name is built from the world name, so world "REDROCK" with
// letter 'S' gives "REDROCKS.BMP".
std::string BitmapNameOrDefault(std::string_view stored, std::string_view worldName, char letter,
                                std::size_t size)
{
    if (size < 1)
        return {};
    if (!stored.empty())
        return Cut(stored, size);
    std::string name(worldName);
    name.push_back(letter);
    name += ".BMP";
    return Cut(name, size);
}

// Accepts the extension with or without its dot: "png" and ".png" both become ".PNG". A size below
// 2 could hold no character beside the terminator, so it gives an empty tag.
std::string MakeExtTag(std::string_view extension, std::size_t size)
{
    if (extension.empty() || size < 2)
        return {};
    std::string tag;
    if (extension.front() != '.')
        tag.push_back('.');
    tag.append(extension);
    return platform::AsciiUpper(Cut(tag, size));
}

// The sides are tested separately and may differ, as in 2 x 32. GetGroundPatternCell relies on
// this, because it wraps coordinates with bit masks.
bool IsValidPatternSize(int width, int height)
{
    return IsPowerOfTwoPatternSide(width) && IsPowerOfTwoPatternSide(height);
}

// With version6 the limit follows the terrain: a maximum height of 65535 gives 65535 / 64 = 1023,
// the same as the fixed limit used otherwise.
int32_t MaxLakeHeight(bool version6, int32_t maxTerrainHeight)
{
    return version6 ? maxTerrainHeight / 64 : 1023;
}

// The key is prepared once and compared with each filled slot's name. If several match, the lowest
// slot is returned; -1 means none.
int CTrackPOD::FindModel(std::string_view name) const
{
    const std::string key = NameLookupKey(name);
    for (long i = 0; i < kModelSlots; ++i)
        if (const CTrackModel* model = models.Get(i); model && NameMatchesKey(model->GetName(), key))
            return static_cast<int>(i);
    return -1;
}

int CTrackPOD::FindSound(std::string_view name) const
{
    const std::string key = NameLookupKey(name);
    for (long i = 0; i < kSoundSlots; ++i)
        if (const SoundEntry* sound = sounds.Get(i); sound && NameMatchesKey(sound->GetName(), key))
            return static_cast<int>(i);
    return -1;
}

void CTrackPOD::SetTrackName(std::string_view text)
{
    trackName = Cut(text, kTrackNameCapacity);
    if (worldNameAuto)
        UpdateWorldNameFromTrackName();
}

void CTrackPOD::UpdateWorldNameFromTrackName()
{
    // A track name without letters or digits, such as "---", derives an empty name; the previous
    // world name then stays.
    std::string derived = MakeWorldName(trackName, kWorldNameCapacity);
    if (!derived.empty())
        worldName = std::move(derived);
}

// Text that yields no usable character is refused and changes nothing. A name that is accepted
// clears worldNameAuto, so later track name changes no longer overwrite it.
bool CTrackPOD::SetWorldName(std::string_view text)
{
    std::string name = MakeWorldName(text, kWorldNameCapacity);
    if (name.empty())
        return false;
    worldName = std::move(name);
    worldNameAuto = false;
    return true;
}

void CTrackPOD::SetWorldNameFromTrackName()
{
    worldNameAuto = true;
    UpdateWorldNameFromTrackName();
}

// Works the flag out from the two names alone: the world name counts as automatic when it equals
// what the track name would give, or when the track name gives nothing.
void CTrackPOD::UpdateWorldNameAutoFlag()
{
    const std::string derived = MakeWorldName(trackName, kWorldNameCapacity);
    worldNameAuto = derived.empty() || derived == worldName;
}

void CTrackPOD::SetComment(std::string_view text)
{
    comment = Cut(text, kCommentCapacity);
}

std::string CTrackPOD::GetBrowseBitmapName() const
{
    return BitmapNameOrDefault(browseBitmapName, worldName, 'S', kNameBuffer);
}

std::string CTrackPOD::GetIconBitmapName() const
{
    return BitmapNameOrDefault(iconBitmapName, worldName, 'L', kNameBuffer);
}

// Swaps the last letter of the browse bitmap's stem for M: "REDROCKS.BMP" gives "REDROCKM.BMP".
// Only stems ending in S or T, in either case, have a photo name; others return an empty string.
std::string CTrackPOD::GetInfoPhotoName() const
{
    std::string stem = GetBrowseBitmapName();
    if (auto dot = stem.rfind('.'); dot != std::string::npos)
        stem.resize(dot);
    // A stem of one character would leave nothing in front of the suffix.
    if (stem.size() <= 1)
        return {};
    const char last = stem.back();
    if (last != 'S' && last != 'T' && last != 's' && last != 't')
        return {};
    stem.pop_back();
    // With kNameBuffer at 64, stems of up to 57 characters pass after the suffix letter is
    // removed.
    if (kNameBuffer - 1 < stem.size() + 6)
        return {};
    return stem + "M.BMP";
}

// Takes the matching legacy name (0 browse, 1 icon, 2 info photo) and gives it the extension of
// the stored art: "REDROCKS.BMP" with tag ".PNG" becomes "REDROCKS.PNG". An index out of range, or
// a slot without blob or tag, gives an empty string.
std::string CTrackPOD::GetHDArtName(int index) const
{
    if (index < 0 || index > 2 || !hdArt[index].blob || hdArt[index].tag.empty())
        return {};
    const std::string legacy =
        index == 0 ? GetBrowseBitmapName() : (index == 1 ? GetIconBitmapName() : GetInfoPhotoName());
    std::string_view extension = hdArt[index].tag;
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    return ReplaceExtension(legacy, extension, kNameBuffer).value_or(std::string());
}

void CTrackPOD::SetTerrainDetailNormal(platform::Blob blob, std::string_view extension)
{
    SetTaggedBlob(terrainDetailNormalMap, std::move(blob), extension);
}

void CTrackPOD::SetTerrainMask(platform::Blob blob, std::string_view extension)
{
    SetTaggedBlob(terrainMask, std::move(blob), extension);
}

void CTrackPOD::SetWaterDetailNormal(platform::Blob blob, std::string_view extension)
{
    SetTaggedBlob(waterDetailNormalMap, std::move(blob), extension);
}

void CTrackPOD::SetWaterMask(platform::Blob blob, std::string_view extension)
{
    SetTaggedBlob(waterMask, std::move(blob), extension);
}

void CTrackPOD::SetHDArt(int index, platform::Blob blob, std::string_view extension)
{
    if (index >= 0 && index <= 2)
        SetTaggedBlob(hdArt[index], std::move(blob), extension);
}

// Empty input removes the map and counts as success. Input that is too short is refused and the
// present map stays; longer input is cut to the first 32768 bytes.
bool CTrackPOD::SetFogMap(std::span<const uint8_t> bytes)
{
    constexpr std::size_t kFogMapSize = 32768;
    if (bytes.empty()) {
        fogMap.reset();
        return true;
    }
    if (bytes.size() < kFogMapSize)
        return false;
    fogMap = platform::MakeBlob(bytes.first(kFogMapSize));
    return true;
}

// Follows the same rules as SetFogMap, with a size of 4096 bytes.
bool CTrackPOD::SetFogTable(std::span<const uint8_t> bytes)
{
    constexpr std::size_t kFogTableSize = 4096;
    if (bytes.empty()) {
        fogTable.reset();
        return true;
    }
    if (bytes.size() < kFogTableSize)
        return false;
    fogTable = platform::MakeBlob(bytes.first(kFogTableSize));
    return true;
}

// A type out of range leaves raceType alone, but the check of the rules below still runs against
// the current type.
void CTrackPOD::SetRaceType(int type)
{
    if (type >= kRaceDrag && type <= kRaceRumble)
        raceType = type;
    if (raceRulesMode != kRaceRulesRace || raceType == kRaceCircuit || raceType == kRaceRally)
        return;

    // Race rules no longer apply: the per-lane copies go and the checkpoints
    // are numbered 0, 1, 2 ... in the order of their old numbers.
    raceRulesFlag = 1;
    raceRulesMode = kRaceRulesNone;
    std::vector<long> slots;
    std::vector<int32_t> numbers;
    for (long i = 0; i < kObjectSlots; ++i) {
        TrackObject* object = objects.Get(i);
        if (!object)
            continue;
        // This clears split and lane on all objects, not just on checkpoints.
        object->checkpointSplit = 0;
        object->lane = 0;
        if (object->type == kObjectCheckpoint) {
            slots.push_back(i);
            numbers.push_back(object->checkpointNumber);
        }
    }
    if (slots.empty())
        return;
    std::vector<int32_t> lanes(slots.size(), 0);
    std::vector<int> order;
    std::vector<int32_t> newNumbers;
    OrderCheckpoints(numbers, lanes, true, order, newNumbers);
    // Nothing has been taken out of the table yet, so leaving here keeps the checkpoints in their
    // slots with their old numbers.
    if (order.size() != slots.size())
        return;
    // All checkpoints are taken out before any is put back, because writing in place would destroy
    // one that had not moved yet. With slots 4, 9, 12 and order 2, 0, 1, the object from slot 12
    // goes to slot 4 and becomes number 0. The same slots are reused, so slot order and number
    // order agree afterwards.
    std::vector<std::unique_ptr<TrackObject>> taken;
    taken.reserve(slots.size());
    for (long slot : slots)
        taken.push_back(objects.Take(slot));
    for (std::size_t j = 0; j < slots.size(); ++j) {
        std::unique_ptr<TrackObject> object = std::move(taken[static_cast<std::size_t>(order[j])]);
        object->checkpointNumber = static_cast<int32_t>(j);
        objects.Set(slots[j], std::move(object));
    }
}

// Drag and parallel rules force the matching race type, while race rules are accepted only if the
// type is already circuit or rally. raceType is written directly, so SetRaceType's renumbering of
// checkpoints does not run. Unknown modes are ignored.
void CTrackPOD::SetRaceRules(int mode, int flag)
{
    switch (mode) {
    case kRaceRulesNone:
        raceRulesMode = mode;
        raceRulesFlag = flag ? 1 : 0;
        break;
    case kRaceRulesDrag:
        raceRulesMode = mode;
        raceRulesFlag = flag ? 1 : 0;
        raceType = kRaceDrag;
        break;
    case kRaceRulesParallel:
        raceRulesMode = mode;
        raceRulesFlag = 0;
        raceType = kRaceCircuit;
        break;
    case kRaceRulesRace:
        if (raceType == kRaceCircuit || raceType == kRaceRally) {
            raceRulesMode = mode;
            raceRulesFlag = 0;
        }
        break;
    default:
        break;
    }
}

// Returns 0 if refused, 1 if set, and 2 if the lane had to be taken from another course. A lane
// belongs to one course at a time: if course 2 holds lane 0, SetLeadInLane(3, 0) returns 2 and
// leaves course 2 at -1. Lane -1 means no lead-in and may be shared.
int CTrackPOD::SetLeadInLane(int course, int lane)
{
    if (course < 2 || course > 4 || lane < -1 || lane > 1)
        return 0;
    if (lane == -1) {
        leadInLanes[course] = -1;
        return 1;
    }
    bool moved = false;
    for (int other = 2; other <= 4; ++other) {
        if (other != course && leadInLanes[other] == lane) {
            leadInLanes[other] = -1;
            moved = true;
        }
    }
    leadInLanes[course] = lane;
    return moved ? 2 : 1;
}

int CTrackPOD::GetLeadInLane(int course) const
{
    return course >= 2 && course <= 4 ? leadInLanes[course] : -1;
}

bool CTrackPOD::HasLeadIns() const
{
    for (int course = 2; course <= 4; ++course)
        if (leadInLanes[course] == 0 || leadInLanes[course] == 1)
            return true;
    return false;
}

int32_t CTrackPOD::GetMaxWaterLevel() const
{
    // The fixed limit 1020 is 255 * 4, so SetWaterLevel splits it into 255 and remainder 0.
    return version6 ? terrain.GetMaxHeight() / 64 : 1020;
}

int32_t CTrackPOD::GetMaxLakeHeight() const
{
    return MaxLakeHeight(version6, terrain.GetMaxHeight());
}

// The level is stored as quotient and remainder by 4: 1023 becomes 255 and 3. Clamping first keeps
// negatives out, so the remainder stays between 0 and 3.
void CTrackPOD::SetWaterLevel(int32_t level)
{
    level = std::clamp<int32_t>(level, 0, GetMaxWaterLevel());
    waterLevel = level / 4;
    waterLevelRemainder = level % 4;
}

// Finds the backdrop model's lowest vertex and stores its position as a cell offset for
// GetArenaGroundHeight. It must run again after the model or stadiumFlag changes, since the offset
// is not recomputed on reading.
void CTrackPOD::UpdateArenaAnchor()
{
    stadiumAnchorDx = 0;
    stadiumAnchorDz = 0;
    if (!backdropModel || !stadiumFlag)
        return;
    const ModelVertex* lowest = nullptr;
    for (int i = 0; i < backdropModel->GetVertexCount(); ++i) {
        const ModelVertex* v = backdropModel->GetVertex(i);
        // Vertices at a y of 1000000 or more are passed over. Of equally low vertices the first
        // one wins.
        if (v->y < 1000000 && (!lowest || v->y < lowest->y))
            lowest = v;
    }
    if (lowest) {
        // The shift divides by 4096 and rounds down: x = 10000 gives 2 and x = -1 gives -1.
        stadiumAnchorDx = static_cast<int16_t>(lowest->x >> 12);
        stadiumAnchorDz = static_cast<int16_t>(lowest->z >> 12);
    }
}

int CTrackPOD::GetArenaGroundHeight() const
{
    if (!backdropModel || !stadiumFlag)
        return 0;
    return terrain.GetCellHeight8(stadiumX + stadiumAnchorDx, stadiumZ + stadiumAnchorDz);
}

void CTrackPOD::ClearGroundPattern()
{
    groundPattern = GroundPattern{};
}

void CTrackPOD::SetGroundPattern(std::string_view name, int width, int height,
                                 std::span<const uint16_t> cells)
{
    // Clearing first means that cells beyond a short input keep their defaults and nothing of the
    // previous pattern shows through. If the size is refused below, only the name remains.
    ClearGroundPattern();
    groundPattern.name = Cut(name, GroundPattern::kNameCapacity);
    if (width <= 0 || height <= 0 || width * height > GroundPattern::kMaxCells)
        return;
    const std::size_t count = std::min<std::size_t>(cells.size(), std::size_t(width) * height);
    std::copy_n(cells.begin(), count, groundPattern.cells.begin());
    groundPattern.width = width;
    groundPattern.height = height;
}

uint16_t CTrackPOD::GetGroundPatternCell(int x, int y) const
{
    if (groundPattern.width <= 0 || groundPattern.height <= 0)
        return 0;
    // The masks repeat the pattern over the map: with width 8, x = 13 reads column 5. This works
    // only for sides that are powers of two, which ApplyGroundPattern checks but SetGroundPattern
    // does not.
    return groundPattern.cells[std::size_t(y & (groundPattern.height - 1)) * groundPattern.width +
                               (x & (groundPattern.width - 1))];
}

// Replaces the pattern and repaints only the tiles that still show the old one, so other tiles
// keep their texture. Empty cells or a width of zero or less remove the pattern, which sets
// matching tiles back to 0. A bad size returns false with the pattern and tiles untouched, though
// changes is already cleared.
bool CTrackPOD::ApplyGroundPattern(std::string_view name, int width, int height,
                                   std::span<const uint16_t> cells, std::vector<TileChange>& changes)
{
    changes.clear();
    // The copy is needed because the pattern is overwritten before the tiles are compared with it.
    const GroundPattern old = groundPattern;
    if (!cells.empty() && width > 0) {
        if (!IsValidPatternSize(width, height))
            return false;
        SetGroundPattern(name, width, height, cells);
    } else {
        ClearGroundPattern();
    }
    uint16_t* tiles = terrain.GetTileMap();
    if (!tiles)
        return true;
    auto oldCell = [&](int x, int y) {
        return old.cells[std::size_t(y & (old.height - 1)) * old.width + (x & (old.width - 1))];
    };
    const int cells2 = terrain.GetCells();
    for (int y = 0; y < cells2; ++y) {
        for (int x = 0; x < cells2; ++x) {
            uint16_t& tile = tiles[std::size_t(y) * cells2 + x];
            const uint16_t fresh = GetGroundPatternCell(x, y);
            uint16_t next = tile;
            // Without an old pattern, only tiles with value 0 count as unpainted. With one, a tile
            // of 5 over an old cell of 5 takes the new cell's 9, while a tile of 7 there stays 7.
            if (old.width <= 0) {
                if (tile == 0 && fresh != 0)
                    next = fresh;
            } else if (tile == oldCell(x, y) && fresh != tile) {
                next = fresh;
            }
            if (next != tile) {
                // Records the old value before it is overwritten, so the list is enough to put the
                // tiles back.
                changes.push_back(TileChange{x, y, tile, next});
                tile = next;
            }
        }
    }
    return true;
}

// Fills everything outside the rectangle from (0, 0) up to fromX, fromY: (0, 0) covers the whole
// map, (256, 256) the three new quarters of an enlarged one. Tiles that are not 0 are kept.
void CTrackPOD::FillEmptyCellsWithGroundPattern(int fromX, int fromY)
{
    if (groundPattern.width <= 0)
        return;
    uint16_t* tiles = terrain.GetTileMap();
    const int n = terrain.GetCells();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if ((x >= fromX || y >= fromY) && tiles[std::size_t(y) * n + x] == 0)
                tiles[std::size_t(y) * n + x] = GetGroundPatternCell(x, y);
}

bool CTrackPOD::HeightsFit16Bit() const
{
    return HeightsFit16Bit(MeasureTerrainHeights());
}

bool CTrackPOD::HeightsFit16Bit(const TerrainHeightSpan& terrainSpan) const
{
    if (terrainSpan.any && (terrainSpan.lowest < 0 || terrainSpan.highest > 0xFFFF))
        return false;
    for (long i = 0; i < kGroundBoxSlots; ++i) {
        const GroundBox* box = groundBoxes.Get(i);
        // The cast turns a negative height into a very large number, -1 into 4294967295, so one
        // comparison catches both ends of the range.
        if (box && (static_cast<uint32_t>(box->lowHeight) > 0xFFFF ||
                    static_cast<uint32_t>(box->highHeight) > 0xFFFF))
            return false;
    }
    return true;
}
