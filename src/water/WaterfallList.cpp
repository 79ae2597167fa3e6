/*
 * Holds up to 64 waterfalls in a fixed array whose first count_ slots are in use, keeps their lake
 * numbers right as lakes are deleted, and converts the list to and from the project section and
 * the waterfalls file. Both readers clear the list first, decode into a local array and copy it
 * over at the end, so a failed read leaves an empty list, not a partly filled one. Write stores
 * entries as they are, while BuildWaterfallFile refuses a fall with validation errors. The world
 * size must be set before ReadWaterfallFile, which compares the file with it.
 */
#include "water/WaterfallList.h"

#include "pod/ChunkContainer.h"
#include "track/Units.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kFileMagic[] = "MWFL";
constexpr char kFallTag[] = "FALL";
constexpr uint32_t kFallChunkVersion = 1;
constexpr std::size_t kFileHeaderBytes = 56; // header, one directory entry, list chunk header

// Mist depth and height: 0 stands for the default 100; the game takes at most 250.
uint8_t MistPercentFromFile(uint32_t value)
{
    if (value == 0)
        return 100;
    return static_cast<uint8_t>(std::min<uint32_t>(value, 250));
}

// Spells the default out, so an entry holding 0 and one holding 100 give the same byte in the
// file.
uint8_t MistPercentToFile(uint8_t value)
{
    return value == 0 ? 100 : value;
}

// Returns false so that a failing caller can set the text and leave in one statement. A null error
// pointer drops the text.
bool SetError(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move(text);
    return false;
}

} // namespace

// A field without a zero yields all of its bytes, since the search stops at the field's end. The
// view points into the field and is good only as long as the field lives unchanged.
std::string_view WaterfallNameText(const WaterfallName& field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

bool WaterfallNameTerminated(const WaterfallName& field)
{
    return std::find(field.begin(), field.end(), '\0') != field.end();
}

// Clears the whole field first, so no bytes of a longer old name remain behind the new one; text
// must therefore not be a view of the same field. The copy stops at the first zero in text and
// leaves the last byte as terminator, so a field of n bytes keeps at most n - 1 characters.
void SetWaterfallName(WaterfallName& field, std::string_view text)
{
    field.fill('\0');
    const std::size_t length = std::min(text.substr(0, text.find('\0')).size(), field.size() - 1);
    std::copy_n(text.begin(), length, field.begin());
}

// The values of a new fall, in stored units: a flowSpeed of 96 is 6 ft/s in sixteenths, and a
// roughFrom of 0 stands for the default shown as 25.
void InitWaterfallEntry(WaterfallEntry& entry)
{
    entry = WaterfallEntry{};
    entry.flowSpeed = 96;
    entry.opacity = 85;
    entry.mist = 100;
    entry.soundVolume = 100;
    entry.mistDepth = 100;
    entry.mistHeight = 100;
    entry.roughFrom = 0;
    entry.flags = kWaterfallFreezeInSnow | kWaterfallSplash | kWaterfallSound;
    entry.crestHeight = 0;
}

// Lake numbers in an entry start at 1, and 0 means the fall is on no lake, while GetLake takes an
// index from 0; hence the lake - 1 here.
bool WaterfallLakeExists(const CLakeSet& lakes, int lake)
{
    const int count = std::clamp(lakes.GetCount(), 0, CLakeSet::kMaxLakes);
    return lake >= 1 && lake <= count && lakes.GetLake(lake - 1) != nullptr;
}

// Gives an empty span when the lakes' map was made for another world size or has the wrong length,
// so callers that index it by cell must test for empty first. The span is a view and owns nothing.
std::span<const uint8_t> UsableLakeMap(const CLakeSet& lakes, int worldCells)
{
    const std::span<const uint8_t> map = lakes.GetTileMap();
    if (lakes.GetWorldSize() != worldCells || map.size() != std::size_t(worldCells) * std::size_t(worldCells))
        return {};
    return map;
}

CWaterfallList::CWaterfallList()
{
    Clear();
}

// Resets the unused slots as well as the count, but keeps the world size.
void CWaterfallList::Clear()
{
    count_ = 0;
    entries_.fill(WaterfallEntry{});
}

// Copies the world size along with the entries.
void CWaterfallList::CopyFrom(const CWaterfallList& other)
{
    if (&other != this)
        *this = other;
}

WaterfallEntry* CWaterfallList::GetEntry(int index)
{
    // The pointer leads into the array itself: after a Remove it may show a different fall or a
    // blank slot, so fetch it again after such a change.
    if (index < 0 || index >= std::min(count_, kMaxWaterfalls))
        return nullptr;
    return &entries_[std::size_t(index)];
}

const WaterfallEntry* CWaterfallList::GetEntry(int index) const
{
    if (index < 0 || index >= std::min(count_, kMaxWaterfalls))
        return nullptr;
    return &entries_[std::size_t(index)];
}

// Returns the new fall's index, which is the old count, or -1 when the list is full.
int CWaterfallList::Add(const WaterfallEntry& entry)
{
    if (count_ < 0)
        count_ = 0;
    if (count_ >= kMaxWaterfalls)
        return -1;
    entries_[std::size_t(count_)] = entry;
    return count_++;
}

void CWaterfallList::Remove(int index)
{
    if (index < 0 || index >= std::min(count_, kMaxWaterfalls))
        return;
    // Later falls move down one place, so their indices change: removing index 1 of 4 turns 2 and
    // 3 into 1 and 2 and blanks slot 3. Anything kept index-aligned with the list has to follow.
    std::move(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
    --count_;
    entries_[std::size_t(count_)] = WaterfallEntry{};
}

bool CWaterfallList::SetWorldSize(int cells)
{
    if (cells != 256 && cells != 512)
        return false;
    // A real change of size drops the falls; setting the current size again keeps them.
    // worldShift_ is the power of two of the size, 1 << 9 being 512, and must change together with
    // worldCells_.
    if (cells != worldCells_) {
        worldCells_ = cells;
        worldShift_ = cells == 512 ? 9 : 8;
        Clear();
    }
    return true;
}

// Unlike SetWorldSize this keeps the falls, with their crest points untouched. It does nothing and
// returns false except for the step from 256 to 512.
bool CWaterfallList::EnlargeTo512(int cells)
{
    if (cells != 512 || worldCells_ != 256)
        return false;
    worldCells_ = 512;
    worldShift_ = 9;
    return true;
}

// A fall on a lake takes the lake's present water height, and its own crestHeight counts only
// while lake is 0. An unknown index or a lake that does not exist gives 0, which a caller cannot
// tell from a stored height of 0.
int32_t CWaterfallList::GetCrestHeight(int index, const CLakeSet& lakes) const
{
    const WaterfallEntry* entry = GetEntry(index);
    if (entry == nullptr)
        return 0;
    if (entry->lake == 0)
        return entry->crestHeight;
    if (!WaterfallLakeExists(lakes, entry->lake))
        return 0;
    return lakes.GetLake(entry->lake - 1)->waterHeight;
}

int CWaterfallList::CountOnLake(int lakeIndex) const
{
    int n = 0;
    for (int i = 0; i < std::min(count_, kMaxWaterfalls); ++i)
        if (entries_[std::size_t(i)].lake == lakeIndex + 1)
            ++n;
    return n;
}

// Falls on the deleted lake become springs at the given height, and higher lake numbers drop by
// one. Deleting lakeIndex 1, which is number 2, turns falls on 2 into springs, moves those on 3 to
// 2 and leaves those on 1 alone. It must run exactly once per deletion, as a second call would
// renumber again.
void CWaterfallList::OnLakeDeleted(int lakeIndex, int32_t height)
{
    const int number = lakeIndex + 1;
    for (int i = 0; i < std::min(count_, kMaxWaterfalls); ++i) {
        WaterfallEntry& entry = entries_[std::size_t(i)];
        if (entry.lake == number) {
            entry.lake = 0;
            entry.crestHeight = height;
        } else if (entry.lake > number) {
            --entry.lake;
        }
    }
}

int CWaterfallList::CountSpringsAbove(int32_t height) const
{
    int n = 0;
    for (int i = 0; i < std::min(count_, kMaxWaterfalls); ++i) {
        const WaterfallEntry& entry = entries_[std::size_t(i)];
        // A spring exactly at the given height is not counted, nor is a fall on a lake, whatever
        // its stored crestHeight.
        if (entry.lake == 0 && entry.crestHeight > height)
            ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Project file section

bool CWaterfallList::Read(platform::ByteReader& in)
{
    Clear();
    uint32_t version = 0;
    uint32_t count = 0;
    if (!in.ReadU32(version))
        return false;
    if (version < 1 || version > 3)
        return in.Fail("Waterfall section version " + std::to_string(version) + " is not 1, 2 or 3");
    if (!in.ReadU32(count))
        return false;
    // Must come before the loop, because the local array has room for kMaxWaterfalls entries.
    if (count > kMaxWaterfalls)
        return in.Fail("Waterfall count " + std::to_string(count) + " is above 64");

    std::array<WaterfallEntry, kMaxWaterfalls> read{};
    for (uint32_t i = 0; i < count; ++i) {
        const std::string which = "Waterfall " + std::to_string(i + 1) + ": ";
        // Reads a 32-bit value bound for a narrower member and fails when it is too large instead
        // of cutting it off: a lake number of 256 would otherwise turn into 0 and make the fall a
        // spring.
        auto field = [&](uint32_t maximum, const char* name, uint32_t& value) {
            if (!in.ReadU32(value))
                return false;
            if (value > maximum)
                return in.Fail(which + name + " " + std::to_string(value) + " is above " +
                               std::to_string(maximum));
            return true;
        };
        WaterfallEntry& entry = read[i];
        uint32_t lake = 0;
        uint32_t points = 0;
        uint32_t flags = 0;
        uint32_t flow = 0;
        uint32_t height = 0;
        // The short-circuit chain also sets the reading order, which must match Write. Flow speed
        // and crest height have no limit here: their 32 bits are taken as they are, so a negative
        // value written by Write comes back unchanged.
        if (!field(255, "lake number", lake) || !field(WaterfallEntry::kMaxPoints, "point count", points) ||
            !field(0xFFFF, "flags", flags) || !in.ReadU32(flow) || !in.ReadU32(height)) {
            Clear();
            return false;
        }
        entry.lake = static_cast<uint8_t>(lake);
        entry.pointCount = static_cast<uint8_t>(points);
        entry.flags = static_cast<uint16_t>(flags);
        entry.flowSpeed = static_cast<int32_t>(flow);
        entry.crestHeight = static_cast<int32_t>(height);
        // All point slots are stored, not just the first pointCount. The single reads are not
        // tested; the in.Ok() below catches a section that ends among them.
        for (auto& point : entry.points) {
            in.ReadS32(point.x);
            in.ReadS32(point.z);
        }
        uint32_t opacity = 0;
        uint32_t mist = 0;
        uint32_t volume = 0;
        if (!in.Ok() || !field(255, "opacity", opacity) || !field(255, "mist", mist) ||
            !field(255, "sound volume", volume)) {
            Clear();
            return false;
        }
        entry.opacity = static_cast<uint8_t>(opacity);
        entry.mist = static_cast<uint8_t>(mist);
        entry.soundVolume = static_cast<uint8_t>(volume);
        // Version 1 sections have no mist sizes, so they get the defaults.
        entry.mistDepth = 100;
        entry.mistHeight = 100;
        // Values above 255 fail in field; of the rest, 0 becomes 100 and 251 to 255 become 250.
        if (version >= 2) {
            uint32_t depth = 0;
            uint32_t mistHeight = 0;
            if (!field(255, "mist depth", depth) || !field(255, "mist height", mistHeight)) {
                Clear();
                return false;
            }
            entry.mistDepth = MistPercentFromFile(depth);
            entry.mistHeight = MistPercentFromFile(mistHeight);
        }
        // Older sections leave roughFrom as the blank entry has it.
        if (version >= 3) {
            uint32_t rough = 0;
            if (!field(255, "rough from", rough)) {
                Clear();
                return false;
            }
            entry.roughFrom = static_cast<uint8_t>(rough);
        }
        // The names are taken byte for byte, so one may fill its field without a terminating zero;
        // WaterfallNameText copes with that by stopping at the field's end.
        in.ReadBytes(std::span(reinterpret_cast<uint8_t*>(entry.sound.data()), entry.sound.size()));
        in.ReadBytes(std::span(reinterpret_cast<uint8_t*>(entry.texture.data()), entry.texture.size()));
        if (!in.Ok()) {
            Clear();
            return false;
        }
    }
    // Reached only once every fall has been read, so the list changes from empty to complete in
    // one step.
    entries_ = read;
    count_ = static_cast<int32_t>(count);
    return true;
}

bool CWaterfallList::Write(platform::ByteWriter& out) const
{
    const int count = std::clamp(count_, 0, kMaxWaterfalls);
    // The order and width of the fields below are what Read expects of version 3. A change to them
    // needs a new section version and a matching branch in Read, or sections already saved would
    // be read out of step.
    out.WriteU32(kSectionVersion);
    out.WriteU32(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const WaterfallEntry& entry = entries_[std::size_t(i)];
        out.WriteU32(entry.lake);
        out.WriteU32(entry.pointCount);
        out.WriteU32(entry.flags);
        out.WriteS32(entry.flowSpeed);
        out.WriteS32(entry.crestHeight);
        for (const auto& point : entry.points) {
            out.WriteS32(point.x);
            out.WriteS32(point.z);
        }
        out.WriteU32(entry.opacity);
        out.WriteU32(entry.mist);
        out.WriteU32(entry.soundVolume);
        out.WriteU32(entry.mistDepth);
        out.WriteU32(entry.mistHeight);
        out.WriteU32(entry.roughFrom);
        out.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(entry.sound.data()), entry.sound.size()));
        out.WriteBytes(
            std::span(reinterpret_cast<const uint8_t*>(entry.texture.data()), entry.texture.size()));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Waterfalls file

bool CWaterfallList::BuildWaterfallFile(const CLakeSet& lakes, std::vector<uint8_t>& image,
                                        const WaterfallNameCheck& check, int32_t crestHeightLimit,
                                        std::string* error) const
{
    // Emptied before the checks, so a caller that gets false also has an empty image.
    image.clear();
    if (count_ <= 0)
        return SetError(error, "There are no waterfalls to write");
    if (count_ > kMaxWaterfalls)
        return SetError(error, "Too many waterfalls (at most 64)");
    bool withMist = false;
    for (int i = 0; i < count_; ++i) {
        // One fall with a validation error stops the whole file.
        if (Validate(i, lakes, check, nullptr, crestHeightLimit) != 0)
            return SetError(error, "Waterfall " + std::to_string(i + 1) + " needs fixing");
        const WaterfallEntry& entry = entries_[std::size_t(i)];
        // A single fall with a mist size other than the default, or with a roughFrom set, makes
        // all records the longer size, since the chunk has one record size. This is why the falls
        // are gone through once before the records are laid out.
        if ((entry.mistDepth != 0 && entry.mistDepth != 100) ||
            (entry.mistHeight != 0 && entry.mistHeight != 100) || entry.roughFrom != 0)
            withMist = true;
    }
    const uint16_t recordSize = withMist ? kFileRecordSizeWithMist : kFileRecordSize;
    // Starts as zeros, so bytes not set below, such as 3, 79 and the slots of unused crest points,
    // go out as 0.
    std::vector<uint8_t> records(std::size_t(recordSize) * std::size_t(count_), 0);
    for (int i = 0; i < count_; ++i) {
        const WaterfallEntry& entry = entries_[std::size_t(i)];
        uint8_t* r = records.data() + std::size_t(i) * recordSize;
        r[0] = static_cast<uint8_t>(i + 1);
        r[1] = entry.lake;
        r[2] = entry.pointCount;
        // Flags outside kWaterfallFileFlags stay out of the file.
        WriteU16LE(r + 4, entry.flags & kWaterfallFileFlags);
        WriteU16LE(r + 6, static_cast<uint32_t>(entry.flowSpeed));
        // Writes the resolved height, so a fall on a lake carries the lake's water height and not
        // its own crestHeight, which may be out of date.
        WriteU32LE(r + 8, static_cast<uint32_t>(GetCrestHeight(i, lakes)));
        const int points = std::min<int>(entry.pointCount, WaterfallEntry::kMaxPoints);
        for (int p = 0; p < points; ++p) {
            // Each point takes 8 bytes, x then z, from byte 12 on: the eighth point has x at 68
            // and z at 72, and ends at 76, where the opacity follows.
            WriteU32LE(r + 12 + 8 * p, static_cast<uint32_t>(entry.points[std::size_t(p)].x));
            WriteU32LE(r + 16 + 8 * p, static_cast<uint32_t>(entry.points[std::size_t(p)].z));
        }
        r[76] = entry.opacity;
        r[77] = entry.mist;
        r[78] = entry.soundVolume;
        // Cutting the names to 15 characters leaves the last byte of each 16-byte field at the
        // zero it started with, which ends the string.
        const std::string_view sound = WaterfallNameText(entry.sound).substr(0, 15);
        const std::string_view texture = WaterfallNameText(entry.texture).substr(0, 15);
        std::memcpy(r + 80, sound.data(), sound.size());
        std::memcpy(r + 96, texture.data(), texture.size());
        if (withMist) {
            r[128] = MistPercentToFile(entry.mistDepth);
            r[129] = MistPercentToFile(entry.mistHeight);
            r[130] = entry.roughFrom;
        }
    }
    // The file version follows the world size, 2 for 512 cells and 1 for 256, and
    // ReadWaterfallFile checks that pairing.
    ChunkFileWriter writer(kFileMagic, worldCells_ == 512 ? 2 : 1, withMist ? 1 : 0);
    std::array<uint8_t, 16> extra{};
    WriteU16LE(extra.data(), static_cast<uint32_t>(worldCells_));
    WriteU16LE(extra.data() + 2, static_cast<uint32_t>(worldCells_));
    writer.SetExtra(extra);
    writer.AddListChunk(kFallTag, kFallChunkVersion, recordSize, static_cast<uint32_t>(count_), records);
    image = writer.Build();
    // With one chunk, the image must be exactly the fixed 56 bytes plus the records; any other
    // size means the offsets do not match this layout, and the image is dropped.
    if (image.size() != kFileHeaderBytes + records.size()) {
        image.clear();
        return SetError(error, "The waterfalls file could not be laid out");
    }
    return true;
}

bool CWaterfallList::ReadWaterfallFile(std::span<const uint8_t> image, std::string* error,
                                       uint32_t* uncounted)
{
    Clear();
    // Set at the start so that the failing returns report 0 too.
    if (uncounted)
        *uncounted = 0;
    if (image.size() < kChunkHeaderSize)
        return SetError(error, "The waterfalls file is shorter than its 32-byte header");
    ChunkFileError fileError = ChunkFileError::None;
    const auto file = ChunkFile::Parse(image, kFileMagic, fileError);
    if (!file) {
        if (fileError == ChunkFileError::DirectoryCutShort)
            return SetError(error, "The waterfalls file's directory lies outside the file");
        return SetError(error, "The file is not a waterfalls file (no \"MWFL\")");
    }
    const uint16_t version = file->Version();
    if (version == 0 || version > 2)
        return SetError(error, "Waterfalls file version " + std::to_string(version) + " is not 1 or 2");
    // A file for the other world size is refused here, and the width and height below must agree
    // as well, so the list's world size has to be set before the call.
    if (version != (worldCells_ == 512 ? 2 : 1))
        return SetError(error, "Waterfalls file version " + std::to_string(version) +
                                   " does not fit a world of " + std::to_string(worldCells_) + " cells");
    const auto extra = file->Extra();
    const uint16_t width = ReadU16LE(extra.data());
    const uint16_t height = ReadU16LE(extra.data() + 2);
    if (width != worldCells_ || height != worldCells_)
        return SetError(error, "The waterfalls file is for a world of " + std::to_string(width) + " x " +
                                   std::to_string(height) + " cells, not " + std::to_string(worldCells_));
    if (file->Entries().empty())
        return SetError(error, "The waterfalls file has no chunks");
    const ChunkEntry* entry = file->Find(kFallTag);
    if (entry == nullptr)
        return SetError(error, "The waterfalls file has no \"FALL\" chunk");
    // Up to the next chunk, so that its bytes are no records after the count.
    const auto chunk = file->OwnBytes(*entry);
    if (!chunk)
        return SetError(error, "The \"FALL\" chunk lies outside the file");
    if (entry->version != kFallChunkVersion)
        return SetError(error, "\"FALL\" chunk version " + std::to_string(entry->version) + " is not 1");
    ListChunkError listError = ListChunkError::None;
    // Besides the count, the list carries its own record size, which the loop uses to tell whether
    // the mist bytes are there.
    const auto list = ParseListChunk(*chunk, kFileRecordSize, kMaxWaterfalls, listError);
    if (!list) {
        switch (listError) {
        case ListChunkError::CutShort:
            return SetError(error, "The \"FALL\" chunk is shorter than 8 bytes");
        case ListChunkError::TooMany:
            return SetError(error, "The waterfalls file holds more than 64 waterfalls");
        default:
            return SetError(error, "The waterfall records do not fit the \"FALL\" chunk");
        }
    }

    std::array<WaterfallEntry, kMaxWaterfalls> read{};
    for (uint32_t i = 0; i < list->count; ++i) {
        const std::span<const uint8_t> r = list->Record(i);
        WaterfallEntry& fall = read[i];
        fall.pointCount = r[2];
        // Must precede the loop over the points, as the count indexes a fixed array.
        if (fall.pointCount < 2 || fall.pointCount > WaterfallEntry::kMaxPoints)
            return SetError(error, "Waterfall " + std::to_string(i + 1) + " has " +
                                       std::to_string(fall.pointCount) + " crest points, not 2 to 8");
        fall.lake = r[1];
        fall.flags = ReadU16LE(r.data() + 4);
        // The file holds 16 bits for the speed, so the result lies within 0..65535; the range that
        // fields accept is not enforced here.
        fall.flowSpeed = ReadU16LE(r.data() + 6);
        // For a fall on a lake this is the water height at the time of writing, which
        // GetCrestHeight ignores as long as the fall stays on that lake.
        fall.crestHeight = static_cast<int32_t>(ReadU32LE(r.data() + 8));
        for (int p = 0; p < fall.pointCount; ++p) {
            fall.points[std::size_t(p)].x = static_cast<int32_t>(ReadU32LE(r.data() + 12 + 8 * p));
            fall.points[std::size_t(p)].z = static_cast<int32_t>(ReadU32LE(r.data() + 16 + 8 * p));
        }
        fall.opacity = r[76];
        fall.mist = r[77];
        fall.soundVolume = r[78];
        fall.mistDepth = 100;
        fall.mistHeight = 100;
        fall.roughFrom = 0;
        // Bytes 128 to 130 exist only in the longer records; with the shorter ones the defaults
        // set above stand.
        if (list->recordSize >= kFileRecordSizeWithMist) {
            fall.mistDepth = MistPercentFromFile(r[128]);
            fall.mistHeight = MistPercentFromFile(r[129]);
            fall.roughFrom = r[130];
        }
        std::memcpy(fall.sound.data(), r.data() + 80, fall.sound.size());
        std::memcpy(fall.texture.data(), r.data() + 96, fall.texture.size());
        // The copies take the full fields, so the last byte is forced to zero and a name that
        // fills its field loses its last character.
        fall.sound.back() = '\0';
        fall.texture.back() = '\0';
    }
    entries_ = read;
    count_ = static_cast<int32_t>(list->count);
    // Records lying after the stated count are not read, but their number goes to the caller.
    if (uncounted)
        *uncounted = list->extraRecords;
    return true;
}
