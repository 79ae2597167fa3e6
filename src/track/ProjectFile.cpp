// The project file (".oml"): a fixed sequence of sections, where a section
// added in a later file version is present only from that version on. The
// writer stores every track at the lowest version that holds what it uses, so
// older files stay readable and older editors read what they can.

#include "platform/FileOps.h"
#include "platform/NumberText.h"
#include "track/NameRule.h"
#include "track/PascalString.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Bounds of the version number in the magic. ParseMagic accepts 1 to 25, while
// ChooseProjectFileVersion starts from 2, so version 1 is read but never written. A new version
// has to raise the upper bound, or files saved with it would not be recognised when opened.
constexpr int kOldestVersion = 1;
constexpr int kNewestVersion = 25;
// Six letters, one or two digits and NUL padding: the field is always ten bytes, however long the
// number is.
constexpr std::size_t kMagicSize = 10;
// These bits share the one word of section 20. The fog bit says that 32,768 bytes follow the word
// directly, and the lighting bit that eight numbers come after the texture animations. The other
// two are plain settings with no data of their own, and the reader ignores unknown bits.
constexpr uint32_t kFlagWordFogMap = 1;
constexpr uint32_t kFlagWordLighting = 2;
constexpr uint32_t kFlagWordOmitRaw = 4;
constexpr uint32_t kFlagWordHeightsPng = 8;
constexpr std::size_t kFogMapSize = 32768;
// 64 MiB, checked by the reader before it takes the vegetation bytes.
constexpr uint32_t kMaxVegetationLength = 0x4000000;
// The arena form holds 24 bytes of name and four 16-bit numbers at offsets 24, 26, 28 and 30,
// which makes 32. The length byte itself marks this form, so the value cannot change without
// breaking the reading of stored backdrops.
constexpr std::size_t kArenaBackdropSize = 32;
constexpr std::size_t kArenaNameCapacity = 24;
constexpr uint32_t kGroundPatternVersion = 1;
// Added to the cell bytes to give the chunk's length field: 64 cells of two bytes are stored as
// 128 + 48 = 176.
constexpr uint32_t kGroundPatternHeader = 48;
constexpr uint64_t kMaxProjectFileSize = uint64_t(1) << 31;

constexpr const char* kNewerVersionText =
    "This track was saved by a newer version of Ormel, which this version cannot open.";
constexpr const char* kWorldSizeText =
    "This track's world size is not one this Ormel understands (256 or 512 cells).";
constexpr const char* kVegetationUnreadableText =
    "The trees and grass stored in this track could not be read, so the track has none now; saving it "
    "leaves them out. ";
constexpr const char* kNotTallText =
    "This track is marked not tall, but its heights go above 512 ft: the file is damaged.";

// A counted string field of the project file: never fails; a missing or cut
// short field reads as empty.
std::string ReadField(ByteReader& in, std::size_t capacity)
{
    // At the end of the data this returns empty without failing the reader. A loop that only reads
    // fields therefore does not stop by itself at the end of a file, and its count has to be
    // checked beforehand.
    if (!in.Ok() || in.AtEnd())
        return {};
    uint8_t length = 0;
    in.ReadU8(length);
    // A length beyond the end uses up the rest of the data. Later fields then read as empty too,
    // and the load ends at the first number it needs.
    if (length > in.Remaining()) {
        in.Skip(in.Remaining());
        return {};
    }
    std::span<const uint8_t> bytes;
    in.Take(length, bytes);
    // The capacity counts the NUL, so it must be at least 1. The whole stored length is already
    // consumed here, which keeps the next field in place even when the text is cut: with capacity
    // 21 and a stored length of 26, all 26 bytes are taken and at most 20 characters kept.
    std::size_t keep = std::min<std::size_t>(bytes.size(), capacity - 1);
    std::size_t text = 0;
    while (text < keep && bytes[text] != 0)
        ++text;
    return std::string(reinterpret_cast<const char*>(bytes.data()), text);
}

// A blob: u32 size, then the bytes; size 0 is an absent blob.
bool ReadBlob(ByteReader& in, platform::Blob& blob)
{
    std::vector<uint8_t> bytes;
    if (!in.ReadSizedBlock(in.Remaining(), bytes))
        return false;
    // An empty block becomes a null blob rather than a blob of no bytes, because
    // ChooseProjectFileVersion and the writers tell absent from present by testing for null.
    blob = bytes.empty() ? platform::Blob() : platform::MakeBlob(std::move(bytes));
    return true;
}

void WriteBlob(ByteWriter& out, const platform::Blob& blob)
{
    out.WriteSizedBlock(platform::BlobBytes(blob));
}

// An extension tag and its blob; a blob of size 0 leaves no tag.
bool ReadTaggedBlob(ByteReader& in, TaggedBlob& target)
{
    target.tag = ReadField(in, 8);
    if (!ReadBlob(in, target.blob))
        return false;
    if (!target.blob)
        target.tag.clear();
    return true;
}

void WriteTaggedBlob(ByteWriter& out, const TaggedBlob& source)
{
    // An absent blob still gets an empty tag field. ReadTaggedBlob reads a tag every time, so
    // leaving it out would shift everything that follows.
    WritePascalString(out, source.blob ? source.tag : std::string());
    WriteBlob(out, source.blob);
}

// Cuts the ten bytes at their first NUL and compares the whole text with each known version, so
// "ORMELV2" is not taken for the start of "ORMELV25". A number above kNewestVersion matches
// nothing and is refused like any foreign file. The version is left untouched on failure.
bool ParseMagic(std::span<const uint8_t> bytes, int& version)
{
    if (bytes.size() < kMagicSize)
        return false;
    std::string text(reinterpret_cast<const char*>(bytes.data()), kMagicSize);
    text.resize(std::strlen(text.c_str()));
    for (int v = kOldestVersion; v <= kNewestVersion; ++v) {
        if (text == "ORMELV" + std::to_string(v)) {
            version = v;
            return true;
        }
    }
    return false;
}

bool ObjectIsLight(const TrackObject& object)
{
    return object.type == kObjectLight;
}

// Builds the lookup key by which a sound name is compared. The prefix takes 6 characters, so at
// most 65 of the name are used and the query stays within 71. Names that differ only after that
// point give the same key.
std::string SoundKey(std::string_view name)
{
    std::string query = "SOUND\\";
    query.append(name.substr(0, std::min<std::size_t>(name.size(), 71 - query.size())));
    return NameLookupKey(query);
}

} // namespace

void CTrackPOD::ReportProgress(int position) const
{
    if (progress)
        progress->SetPos(position);
}

// Two independent sources can stop the work, the shared flag and the progress display, and either
// may be missing. The section reader and writer ask between large parts and return false, so a
// stop takes the same path as a failure.
bool CTrackPOD::StopRequested() const
{
    return (cancel && cancel->load()) || (progress && progress->Cancelled());
}

// Starts at 2 and lets each feature in use raise the number, never lower it. A track with a light
// (3) and a lake (16) gets version 16, and its file then also carries the sections of the versions
// between, empty where unused. A new stored feature needs its line here, or the writer would
// silently leave it out.
int CTrackPOD::ChooseProjectFileVersion() const
{
    int version = 2;
    auto raise = [&](int v, bool condition) {
        if (condition)
            version = std::max(version, v);
    };
    for (long i = 0; i < kObjectSlots; ++i) {
        const TrackObject* object = objects.Get(i);
        if (!object)
            continue;
        raise(3, ObjectIsLight(*object));
        raise(4, IsLongSoundName(object->GetContinuousSound()) || IsLongSoundName(object->GetImpactSound()));
        raise(5, LightUsesBrightness(*object));
        raise(6, LightUsesAimOffset(*object));
        raise(14, object->type == kObjectFog);
        raise(20, LightUsesAllWeather(*object));
    }
    // Files below version 7 have no fields for the two bitmap names, so those names must follow
    // from the world name. For world DESERT the expected names are DESERTS.BMP and DESERTL.BMP,
    // cut to 27 characters and compared without regard to case. An empty name needs no field.
    auto differsFrom = [&](const std::string& stored, char letter) {
        if (stored.empty())
            return false;
        std::string expected = worldName;
        expected.push_back(letter);
        expected += ".BMP";
        expected = expected.substr(0, std::min<std::size_t>(expected.size(), 27));
        return !platform::EqualsNoCase(stored, expected);
    };
    raise(7, differsFrom(browseBitmapName, 'S') || differsFrom(iconBitmapName, 'L'));
    raise(8, infoPhoto != nullptr || infoDescription != nullptr);
    raise(9, terrainDetailNormalMap.blob != nullptr || terrainMask.blob != nullptr);
    raise(10, hdArt[0].blob != nullptr || hdArt[1].blob != nullptr || hdArt[2].blob != nullptr);
    raise(11, waterLevelRemainder != 0);
    raise(15, !vegetation.IsEmpty());
    raise(16, !lakes.IsEmpty());
    raise(17, terrain.GetMode() != kTerrainTraditional8);
    raise(18, !waterfalls.IsEmpty());
    raise(19, waterDetailNormalMap.blob != nullptr || waterMask.blob != nullptr);
    raise(21, raceRulesMode != kRaceRulesNone);
    raise(22, walls.GetCount() > 0);
    raise(23, HasLeadIns());
    // Version 24 by itself means a version-6 track. Version 25 can be of either kind, so it stores
    // that choice in a word after the magic.
    raise(24, version6);
    raise(25, HasRoads() || groundPattern.width > 0);
    return version;
}

// Checks the terrain grid kind, every terrain height and both heights of each ground box against
// what the track kind can store. Changes nothing; the reason may be null and is emptied when the
// track passes. Save asks this before it builds the bytes, while SaveBinary goes straight to them.
bool CTrackPOD::CanSave(std::string* reason) const
{
    auto refuse = [&](std::string text) {
        if (reason)
            *reason = std::move(text);
        return false;
    };
    if (version6 && terrain.GetMode() == kTerrainTraditional8)
        return refuse(
            "This track is a version 6 track, which cannot use the Classic 8-bit terrain grid, so it cannot "
            "be saved.");
    // The tall mark counts only together with version 6; a classic track is held to the ordinary
    // limit even if the mark is set.
    const bool tallLimit = version6 && tall;
    const int32_t limit = tallLimit ? kTallMaxHeight : kOrdinaryMaxHeight;
    const std::size_t n = std::size_t(worldCells) * worldCells;
    const int32_t* heights = terrain.GetFullMapHeights();
    // The full map has sixteen heights for each cell, the fallback grid one. For 256 cells a side
    // that is 1,048,576 values against 65,536, so the count must change along with the pointer. If
    // neither grid exists, the height test is passed over.
    std::size_t count = n * 16;
    if (!heights) {
        heights = terrain.GetHeights16();
        count = n;
    }
    if (heights && !std::all_of(heights, heights + count, [&](int32_t h) { return h >= 0 && h <= limit; }))
        return refuse(
            tallLimit ? "The terrain holds a height above the tall limit, so it cannot be saved."
                      : "The terrain holds a height this track kind cannot store (more than 511.99 ft, or "
                        "below 0), so it cannot be saved.");
    for (long i = 0; i < kGroundBoxSlots; ++i) {
        const GroundBox* box = groundBoxes.Get(i);
        if (!box)
            continue;
        if (box->lowHeight < 0 || box->lowHeight > limit || box->highHeight < 0 || box->highHeight > limit)
            return refuse(
                std::string("A ground box holds a height this track kind cannot store (") +
                (tallLimit ? "above the tall limit, or below 0" : "more than 511.99 ft, or below 0") +
                "), so it cannot be saved.");
    }
    if (reason)
        reason->clear();
    return true;
}

// Which custom sounds something of the track still names: an object's
// continuous or impact sound, or a waterfall's looping sound, by the track's
// name rule. Letter case matters on neither side: a sound stored in lower or
// mixed case is still the one an object names in capitals.
std::vector<bool> CTrackPOD::SoundsInUse() const
{
    std::vector<std::string> keys;
    for (long i = 0; i < kObjectSlots; ++i) {
        if (const TrackObject* object = objects.Get(i)) {
            keys.push_back(SoundKey(object->GetContinuousSound()));
            keys.push_back(SoundKey(object->GetImpactSound()));
        }
    }
    for (int i = 0; i < std::min(waterfalls.GetCount(), CWaterfallList::kMaxWaterfalls); ++i) {
        const WaterfallEntry* fall = waterfalls.GetEntry(i);
        if (!fall)
            continue;
        // Waterfalls name their sound without an extension, so ".WAV" is added to make the key
        // comparable with those of the objects.
        const std::string_view name = WaterfallNameText(fall->sound);
        if (!name.empty())
            keys.push_back(SoundKey(std::string(name) + ".WAV"));
    }
    // Many objects name the same sound. Removing the repeats keeps the search below, which tries
    // every key for every stored sound, short.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Indexed by slot number, not by position among the filled slots. The writer and
    // DropUnusedSounds both rely on that; empty slots stay false.
    std::vector<bool> keep(kSoundSlots, false);
    for (long i = 0; i < kSoundSlots; ++i) {
        const SoundEntry* sound = sounds.Get(i);
        if (!sound)
            continue;
        for (const auto& key : keys) {
            if (NameMatchesKey(platform::AsciiUpper(sound->GetName()), key)) {
                keep[static_cast<std::size_t>(i)] = true;
                break;
            }
        }
    }
    return keep;
}

// Appends tag, version, length, width, height, fixed-size name and then the cells, two bytes each.
// A pattern without a valid size writes nothing at all, which the reader accepts because it takes
// the end of the file for a missing chunk.
void CTrackPOD::WriteGroundPatternChunk(ByteWriter& out) const
{
    const int w = groundPattern.width;
    const int h = groundPattern.height;
    if (!IsValidPatternSize(w, h))
        return;
    out.WriteBytes({reinterpret_cast<const uint8_t*>("OMGP"), 4});
    out.WriteU32(kGroundPatternVersion);
    out.WriteU32(static_cast<uint32_t>(w * h * 2) + kGroundPatternHeader);
    out.WriteU32(static_cast<uint32_t>(w));
    out.WriteU32(static_cast<uint32_t>(h));
    out.WriteFixedString(groundPattern.name, GroundPattern::kNameCapacity);
    for (int i = 0; i < w * h; ++i)
        out.WriteU16(groundPattern.cells[static_cast<std::size_t>(i)]);
}

bool CTrackPOD::ReadGroundPatternChunk(ByteReader& in)
{
    // Clearing first means that any failure below leaves the track without a pattern, not with the
    // previous one.
    ClearGroundPattern();
    if (in.Ok() && in.AtEnd())
        return true; // the chunk is optional
    std::span<const uint8_t> tag;
    uint32_t version = 0, length = 0, w = 0, h = 0;
    if (!in.Take(4, tag) || std::memcmp(tag.data(), "OMGP", 4) != 0)
        return false;
    // 2096 is the 48-byte header and 1024 cells of two bytes. The version is tested before the
    // length is read, so a chunk of another version is refused before any of its other numbers are
    // used.
    if (!in.ReadU32(version) || version != kGroundPatternVersion || !in.ReadU32(length) || length < 48 ||
        length > 2096 || !in.ReadU32(w) || !in.ReadU32(h))
        return false;
    // The size is checked before it is multiplied, and the length must then agree exactly with it;
    // a chunk that announces extra or missing bytes is refused.
    if (!IsValidPatternSize(static_cast<int>(w), static_cast<int>(h)) ||
        length != w * h * 2 + kGroundPatternHeader)
        return false;
    std::string name;
    if (!in.ReadFixedString(GroundPattern::kNameCapacity, name))
        return false;
    // The cells are gathered on the side and handed over only when the last one has been read, so
    // a chunk that ends early leaves no partial pattern.
    std::vector<uint16_t> cells(std::size_t(w) * h);
    for (auto& cell : cells)
        if (!in.ReadU16(cell))
            return false;
    SetGroundPattern(name, static_cast<int>(w), static_cast<int>(h), cells);
    return true;
}

// Writes the sections in the one order in which ReadProjectSections takes them. The sections carry
// no general marker, so each version test here must have the same test there, or everything after
// it is misread. Returns false when a part cannot be written or a stop was asked for; the output
// is then incomplete, and SaveBinaryToBytes throws it away.
bool CTrackPOD::WriteProjectSections(ByteWriter& out, int version, std::span<const uint8_t> vegetationImage,
                                     const std::vector<bool>& keepSound)
{
    // Course numbers as the reader will give them: it closes gaps among the
    // extended courses; a missing course becomes the main course.
    std::array<int32_t, kExtendedCourses + 1> courseAfterReading{};
    // With courses 1 and 3 present and 2 missing, the table maps 1 to 1, 2 to 0 and 3 to 2. The
    // trucks and the lead-in lanes below both use it.
    int present = 0;
    for (int course = 1; course <= kExtendedCourses; ++course)
        courseAfterReading[course] = extendedCourses[course - 1] ? ++present : 0;

    // 1, 2: magic and the version-6 flag.
    char magic[kMagicSize] = {};
    const std::string text = "ORMELV" + std::to_string(version);
    std::memcpy(magic, text.data(), text.size());
    out.WriteBytes({reinterpret_cast<const uint8_t*>(magic), kMagicSize});
    if (progress)
        progress->SetRange(0, 125);
    // Version 24 needs no such word, since the reader takes it for version 6 by its number alone.
    if (version == 25)
        out.WriteU32(version6 ? 1 : 0);

    // 3..5: names, race type and the small values.
    WritePascalString(out, comment);
    WritePascalString(out, worldName);
    WritePascalString(out, trackName);
    WritePascalString(out, locale);
    if (version > 6) {
        WritePascalString(out, browseBitmapName);
        WritePascalString(out, iconBitmapName);
    }
    out.WriteS32(raceType);
    out.WriteS32(waterLevel);
    out.WriteU32(gameFlags);
    out.WriteS32(soundTheme);
    out.WriteU32(weatherMask);
    ReportProgress(25);

    // 6..10: blobs.
    WriteBlob(out, browseBitmap);
    WriteBlob(out, iconBitmap);
    WriteBlob(out, music);
    WriteBlob(out, levelText);
    if (version > 7) {
        WriteBlob(out, infoPhoto);
        WriteBlob(out, infoDescription);
    }
    if (version > 8) {
        WriteTaggedBlob(out, terrainDetailNormalMap);
        WriteTaggedBlob(out, terrainMask);
    }
    if (version > 9)
        for (const auto& art : hdArt)
            WriteTaggedBlob(out, art);
    if (version > 10)
        out.WriteS32(waterLevelRemainder);

    // 11: palette.
    WritePascalString(out, palette.GetName());
    palette.WriteAct(out);
    ReportProgress(50);
    if (StopRequested())
        return false;

    // 12..15: textures, models, objects, courses.
    WriteTerrainTextureSection(out, *this);
    // Gaps close on saving. Only filled slots are written and the reader numbers them by position,
    // so entries in slots 0 and 2 come back as 0 and 1. This holds for the models and for the
    // objects below.
    out.WriteU32(static_cast<uint32_t>(models.CountFilled()));
    for (long i = 0; i < kModelSlots; ++i)
        if (const CTrackModel* model = models.Get(i))
            WritePascalString(out, model->GetName());
    out.WriteU32(static_cast<uint32_t>(objects.CountFilled()));
    for (long i = 0; i < kObjectSlots; ++i)
        if (const TrackObject* object = objects.Get(i))
            if (!object->Write(out, version))
                return false;
    ReportProgress(75);
    WriteCoursesSection(out, *this);

    // 16..18: world size, terrain, trucks.
    if (version6)
        out.WriteS32(worldCells);
    if (!WriteProjectRecord(terrain, out))
        return false;
    {
        // The reader closes gaps among the extended courses; the trucks are
        // written with the numbers their courses will have when read back.
        std::array<int32_t, kTruckCount> saved{};
        // WriteTrucks takes the track itself, so the course numbers are changed in place and put
        // back afterwards; a return between the two loops would leave the track renumbered. With
        // courses 1 and 3 present, a truck on 3 is written as 2 and one on the missing 2 as 0.
        // Numbers outside the extended courses are written as they are.
        for (int i = 0; i < kTruckCount; ++i) {
            saved[i] = trucks[i].courseToFollow;
            const int32_t course = trucks[i].courseToFollow;
            trucks[i].courseToFollow =
                course >= 1 && course <= kExtendedCourses ? courseAfterReading[course] : course;
        }
        WriteTrucks(out, *this);
        for (int i = 0; i < kTruckCount; ++i)
            trucks[i].courseToFollow = saved[i];
    }

    // 19: backdrop, in the arena form when the arena is on.
    if (!backdropModel) {
        // The empty string is a length byte of 1 and its NUL, which the reader skips without
        // making a backdrop.
        WritePascalString(out, "");
    } else if (!stadiumFlag) {
        const std::string& name = backdropModel->GetName();
        if (name.size() + 1 == kArenaBackdropSize) {
            // A length byte of 32 means the arena form: a name that long is
            // stored with one byte more so it reads back as a plain name.
            out.WriteU8(kArenaBackdropSize + 1);
            out.WriteBytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
            // 31 name bytes and these two zeros make up the 33 announced by the length byte.
            out.WriteZeros(2);
        } else {
            WritePascalString(out, name);
        }
    } else {
        uint8_t field[kArenaBackdropSize] = {};
        const std::string& name = backdropModel->GetName();
        // At most 23 characters are copied into the zeroed field, so the name always ends in a NUL
        // before the numbers at offset 24. The reader sets backdropNameMayBeCut when it finds all
        // 23 in use.
        std::memcpy(field, name.data(), std::min(name.size(), kArenaNameCapacity - 1));
        WriteU16LE(field + 24, static_cast<uint16_t>(stadiumSz));
        WriteU16LE(field + 26, static_cast<uint16_t>(stadiumSx));
        WriteU16LE(field + 28, static_cast<uint16_t>(stadiumZ));
        WriteU16LE(field + 30, static_cast<uint16_t>(stadiumX));
        out.WriteU8(kArenaBackdropSize);
        out.WriteBytes(field);
    }
    ReportProgress(85);

    // 20: flag word and fog map.
    uint32_t flagWord = kFlagWordLighting;
    // The fog map is stored without a length, so only one of exactly 32,768 bytes can be written;
    // with any other size the bit stays clear and the map is left out.
    const bool writeFog = platform::BlobSize(fogMap) == kFogMapSize;
    if (writeFog)
        flagWord |= kFlagWordFogMap;
    if (omitRawFallback)
        flagWord |= kFlagWordOmitRaw;
    if (storeHeightsAsPng)
        flagWord |= kFlagWordHeightsPng;
    out.WriteU32(flagWord);
    if (writeFog)
        out.WriteBytes(*fogMap);

    // 21..24: ground boxes, sounds, animations, lighting.
    WriteGroundBoxSection(out, version, *this);
    ReportProgress(100);
    // The count and the loop below apply the same test. If they ever differed, the reader would
    // take sound data for the next section, or the reverse.
    uint32_t soundCount = 0;
    for (long i = 0; i < kSoundSlots; ++i)
        soundCount += sounds.Get(i) && keepSound[static_cast<std::size_t>(i)] ? 1 : 0;
    out.WriteU32(soundCount);
    for (long i = 0; i < kSoundSlots; ++i) {
        const SoundEntry* sound = sounds.Get(i);
        if (!sound || !keepSound[static_cast<std::size_t>(i)])
            continue;
        WritePascalString(out, sound->GetName());
        out.WriteU32(static_cast<uint32_t>(sound->GetDataSize()));
        out.WriteU32(sound->flags);
        sound->WriteData(out);
    }
    ReportProgress(120);
    textureAnimations.Write(out);
    out.WriteS32(lighting.sun.x);
    out.WriteS32(lighting.sun.y);
    out.WriteS32(lighting.sun.z);
    out.WriteS32(lighting.ambient);
    out.WriteS32(lighting.second.x);
    out.WriteS32(lighting.second.y);
    out.WriteS32(lighting.second.z);
    out.WriteS32(lighting.secondValue);

    // 25..32: the features of later versions.
    if (version > 14) {
        // Tag and blob are laid out as WriteTaggedBlob does it, because the reader takes each
        // layer with ReadTaggedBlob. The vegetation file follows with its own length, which is 0
        // when the track has no vegetation.
        for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
            WritePascalString(out, vegetation.HasMask(layer) ? vegetation.GetMaskTag(layer) : std::string());
            WriteBlob(out, vegetation.GetMask(layer));
        }
        out.WriteU32(static_cast<uint32_t>(vegetationImage.size()));
        out.WriteBytes(vegetationImage);
    }
    if (version > 15 && !lakes.Write(out))
        return false;
    if (version > 16 &&
        !WriteHeights16Block(terrain, out, version6 ? kHeightsBlockVersion6 : kHeightsBlockClassic))
        return false;
    if (version > 17 && !waterfalls.Write(out))
        return false;
    if (version > 18) {
        WriteTaggedBlob(out, waterDetailNormalMap);
        WriteTaggedBlob(out, waterMask);
    }
    if (version > 20) {
        // A marker the reader insists on: any value but 1 makes it refuse the file. The lead-in
        // record below begins with the same kind of marker.
        out.WriteU32(1);
        out.WriteS32(raceRulesMode);
        out.WriteS32(raceRulesFlag);
    }
    if (version > 21 && !walls.Write(out))
        return false;
    if (version > 22) {
        // A lane is written under the number its course will have when read
        // back; a course that would become course 1 cannot be a lead-in.
        std::array<int32_t, 5> lanes{-1, -1, -1, -1, -1};
        // With courses 1, 3 and 4 present, the lane of course 3 is written at index 2 and that of
        // course 4 at index 3. Indices 0 and 1 are stored as -1 and are not used on reading.
        for (int course = 2; course <= kExtendedCourses; ++course)
            if (courseAfterReading[course] >= 2)
                lanes[courseAfterReading[course]] = leadInLanes[course];
        out.WriteU32(1);
        for (int32_t lane : lanes)
            out.WriteS32(lane);
    }

    // 33: the version-6 block.
    if (version6) {
        // The stored lake map is kept only while it was made for as many lakes as there are now.
        // Form 3 tells the reader that the map follows the water level, form 2 that the level is
        // the last value.
        const bool storedMap = !lakes.GetStoredMap().empty() && lakes.GetCount() > 0 &&
                               lakes.GetStoredMapLakeCount() == lakes.GetCount();
        out.WriteU32(storedMap ? 3 : 2);
        out.WriteU32(tall ? 1 : 0);
        out.WriteS32(GetWaterLevel());
        if (storedMap && !lakes.WriteStoredMap(out))
            return false;
    }

    // 34: roads and the ground pattern.
    if (version == 25) {
        // A version 25 file always holds a road network, even an empty one, since the reader asks
        // for it without any flag to tell it otherwise.
        if (HasRoads()) {
            if (roadNetwork->Write(out, pieceNameLookup) != 0)
                return false;
        } else if (WriteEmptyRoadNetworkChunk(out, worldCells) != 0) {
            return false;
        }
        // This chunk has to stay last: the reader knows that it is missing only by having reached
        // the end of the file.
        if (IsValidPatternSize(groundPattern.width, groundPattern.height))
            WriteGroundPatternChunk(out);
    }
    // A stop asked for during the last sections still discards the finished bytes.
    return !StopRequested();
}

// At least the size of the file the track gives, as near as cheaply known, so
// that the buffer is taken once and never copied while it grows: the large
// parts (blobs, sounds, heights) exactly, the terrain record at its worst
// case and the many small records generously.
std::size_t CTrackPOD::EstimateProjectFileSize(std::size_t vegetationBytes) const
{
    constexpr std::size_t kBlobAllowance = 64;           // a size word and a tag
    constexpr std::size_t kRecordAllowance = 512;        // any object, model name or sound header
    constexpr std::size_t kSectionsAllowance = 1u << 20; // names, textures, courses, boxes, water, roads
    // With 256 cells a side n is 65,536, and the ten planes alone count for 10 * 131,073 =
    // 1,310,730 bytes. Sounds are all counted here, including those the writer will leave out,
    // which only makes the estimate larger.
    const std::size_t cells = static_cast<std::size_t>(GetWorldCells());
    const std::size_t n = cells * cells;
    std::size_t size = kSectionsAllowance + vegetationBytes;
    for (const platform::Blob* blob :
         {&browseBitmap, &iconBitmap, &music, &levelText, &infoPhoto, &infoDescription,
          &terrainDetailNormalMap.blob, &terrainMask.blob, &hdArt[0].blob, &hdArt[1].blob, &hdArt[2].blob,
          &waterDetailNormalMap.blob, &waterMask.blob, &fogMap})
        size += platform::BlobSize(*blob) + kBlobAllowance;
    for (int layer = 0; layer < kVegetationLayerCount; ++layer)
        size += platform::BlobSize(vegetation.GetMask(layer)) + kBlobAllowance;
    for (long i = 0; i < kSoundSlots; ++i)
        if (const SoundEntry* sound = sounds.Get(i))
            size += sound->GetDataSize() + kRecordAllowance;
    size += (objects.CountFilled() + models.CountFilled()) * kRecordAllowance;
    // Roads on every cell at worst; their roads and pieces fit the allowance.
    if (HasRoads())
        size += CRoadNetwork::kCellRecordBytes * n;
    // The terrain record's ten run-length planes at worst, the heights block
    // as the terrain's mode writes it, and a stored lake map.
    size += 10 * (2 * n + 1) +
            GetHeights16BlockSize(terrain, version6 ? kHeightsBlockVersion6 : kHeightsBlockClassic) + 2 * n;
    return size;
}

// The common path of both save methods. The vegetation file is built first because its size enters
// the estimate and its bytes go into the sections. The result is handed over only when every
// section was written, so the caller gets an empty vector after a failure, a stop or a lack of
// memory.
bool CTrackPOD::SaveBinaryToBytes(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::vector<uint8_t> vegetationImage;
    if (!vegetation.IsEmpty() &&
        !vegetation.BuildVegetationFile(vegetationImage, worldName, LocalVegetationDate()))
        return false;
    ByteWriter out;
    try {
        out.Reserve(EstimateProjectFileSize(vegetationImage.size()));
        if (!WriteProjectSections(out, ChooseProjectFileVersion(), vegetationImage, SoundsInUse()))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    bytes = out.Take();
    return true;
}

namespace {

// Empties the slots the list does not keep. The list must have one entry per slot and come from
// the same track state as the file, or a sound could be dropped that the file does not leave out.
void DropUnusedSounds(SlotTable<SoundEntry>& sounds, const std::vector<bool>& keep)
{
    for (std::size_t i = 0; i < keep.size(); ++i)
        if (sounds.Get(static_cast<long>(i)) && !keep[i])
            sounds.Set(static_cast<long>(i), nullptr);
}

} // namespace

bool CTrackPOD::SaveBinary(const std::filesystem::path& path)
{
    // The sounds nothing uses are left out of the file and, once the file is
    // written, out of the track: a failed save changes nothing.
    const std::vector<bool> keepSound = SoundsInUse();
    std::vector<uint8_t> bytes;
    if (!SaveBinaryToBytes(bytes) || !platform::SaveFileSafely(path, bytes))
        return false;
    // SaveBinaryToBytes works out its own list of used sounds. Nothing changes the objects or
    // waterfalls in between, so it equals the one taken above, and the track loses just what the
    // file left out.
    DropUnusedSounds(sounds, keepSound);
    ReportProgress(125);
    return true;
}

// Like SaveBinary, but first refuses an empty or overlong path and a track that CanSave rejects.
// It returns only false in that case; a caller that wants the reason has to ask CanSave itself.
bool CTrackPOD::Save(const std::filesystem::path& path)
{
    const std::string text = path.string();
    if (text.empty() || text.size() >= platform::kMaxPath || !CanSave())
        return false;
    // The file is written beside the old one under a fresh name and renamed
    // over it only when it is whole.
    const std::vector<bool> keepSound = SoundsInUse();
    std::vector<uint8_t> bytes;
    if (!SaveBinaryToBytes(bytes) || !platform::SaveFileSafely(path, bytes))
        return false;
    DropUnusedSounds(sounds, keepSound);
    ReportProgress(125);
    return true;
}

// Reads the file, loads its bytes and then notes where they came from. A file that cannot be read,
// or is above the size limit, still replaces the current track with a new empty one.
bool CTrackPOD::LoadBinary(const std::filesystem::path& path)
{
    const auto bytes = platform::ReadFileBytes(path, kMaxProjectFileSize);
    if (!bytes) {
        ResetToNewTrack();
        return false;
    }
    // The load resets the track itself.
    const bool loaded = LoadBinaryFromBytes(bytes->Bytes());
    // Recorded after the load, because that begins by resetting the track, and recorded whether or
    // not the load succeeded. The text is cut to fit its capacity with a NUL.
    const std::string where = path.string();
    sourcePath = where.substr(0, std::min<std::size_t>(where.size(), kSourcePathCapacity - 1));
    return loaded;
}

// Takes over the old track's memory, resets the track, and lets ReadProjectSections fill it in
// place. The old track is gone even if the bytes prove unreadable. Running out of memory counts as
// a failed load, and the reader's error is used only when no more specific reason was set.
bool CTrackPOD::LoadBinaryFromBytes(std::span<const uint8_t> bytes)
{
    // The heights of the track being replaced lend their memory to the new
    // ones: a file of the same size pays no fresh pages for its heights.
    HeightsBlockExtras heightsBlock;
    heightsBlock.spare = terrain.ResetKeepingHeightsMemory();
    // So do its objects (in slot order, as they lie in memory); those not
    // taken are freed when the load ends.
    std::vector<std::unique_ptr<TrackObject>> spareObjects;
    try {
        spareObjects.reserve(objects.CountFilled());
        // Take empties the slot, so the filled count falls as the loop goes and ends it after the
        // last object instead of running through all the slots.
        for (long i = 0; i < kObjectSlots && objects.CountFilled() > 0; ++i)
            if (std::unique_ptr<TrackObject> object = objects.Take(i))
                spareObjects.push_back(std::move(object));
    } catch (const std::bad_alloc&) {
        // Those not taken are freed with the track as before.
    }
    // Must come after the heights and objects were taken out above, or there would be nothing left
    // to reuse.
    ResetToNewTrack();
    ByteReader in(bytes);
    bool worldWasResized = false;
    bool loaded = false;
    try {
        loaded = ReadProjectSections(in, worldWasResized, heightsBlock, spareObjects);
    } catch (const std::bad_alloc&) {
        loaded = false;
    }
    if (loaded) {
        ReportProgress(100);
        return true;
    }
    // The reader's own reason ("Model count ... is larger than the file") is
    // the user's only clue to what is wrong with the file.
    if (loadError.empty() && !in.Ok())
        SetLoadError(in.Error());
    if (worldWasResized) {
        // A 512-cell track is not left half-loaded; the texts stay for the document.
        const std::string error = loadError;
        const std::string vegetationError = vegetation.GetErrorText();
        ResetToNewTrack();
        SetLoadError(error);
        vegetation.SetErrorText(vegetationError);
    }
    return false;
}

// Reads the sections in the writer's order straight into the track, then brings the derived values
// up to date. A return of false leaves whatever was read so far in place, and LoadBinaryFromBytes
// decides what becomes of it. The caller also learns whether the world was resized, and the spare
// objects are used up in order.
bool CTrackPOD::ReadProjectSections(ByteReader& in, bool& worldWasResized, HeightsBlockExtras& heightsBlock,
                                    std::vector<std::unique_ptr<TrackObject>>& spareObjects)
{
    int version = 0;
    std::span<const uint8_t> magic;
    // Bytes that do not begin as a project file leave no reason: they are no
    // damaged project, only something else.
    if (in.Remaining() < kMagicSize || !in.Take(kMagicSize, magic) || !ParseMagic(magic, version))
        return false;
    if (progress)
        progress->SetRange(0, 100);

    // True for a version-6 track. It later selects the object limit, the stored world size, the
    // form of the heights block and the closing version-6 block.
    bool flag = version == 24;
    if (version == 25) {
        uint32_t stored = 0;
        if (!in.ReadU32(stored))
            return false;
        if (stored > 1) {
            SetLoadError(kNewerVersionText);
            return false;
        }
        flag = stored == 1;
    }

    // 3..5
    comment = ReadField(in, 80);
    worldName = ReadField(in, 21);
    trackName = ReadField(in, 32);
    locale = ReadField(in, 32);
    if (version > 6) {
        browseBitmapName = ReadField(in, 29);
        iconBitmapName = ReadField(in, 29);
    }
    int32_t wholeWater = 0;
    uint32_t storedMask = 0;
    if (!in.ReadS32(raceType) || !in.ReadS32(wholeWater) || !in.ReadU32(gameFlags) ||
        !in.ReadS32(soundTheme) || !in.ReadU32(storedMask))
        return false;
    // A stored mask of 0 is read as the low sixteen bits all set, so a loaded track never has an
    // empty mask.
    weatherMask = storedMask == 0 ? 0xFFFF : storedMask;
    // The file's whole number counts four of the units SetWaterLevel takes. The product is formed
    // in 64 bits and clamped, since a damaged value could overflow 32; negative levels become 0.
    SetWaterLevel(static_cast<int32_t>(std::clamp<int64_t>(int64_t(wholeWater) * 4, 0, INT32_MAX)));

    // 6..10
    if (!ReadBlob(in, browseBitmap) || !ReadBlob(in, iconBitmap) || !ReadBlob(in, music) ||
        !ReadBlob(in, levelText))
        return false;
    if (version > 7 && (!ReadBlob(in, infoPhoto) || !ReadBlob(in, infoDescription)))
        return false;
    if (version > 8 && (!ReadTaggedBlob(in, terrainDetailNormalMap) || !ReadTaggedBlob(in, terrainMask)))
        return false;
    if (version > 9)
        for (auto& art : hdArt)
            if (!ReadTaggedBlob(in, art))
                return false;
    if (version > 10) {
        int32_t remainder = 0;
        if (!in.ReadS32(remainder))
            return false;
        // Sets the level again with the finer part: a whole value of 3 and a remainder of 1 give
        // 13. A remainder outside 0 to 3 is brought to the nearer end, so it cannot spill into the
        // whole part.
        SetWaterLevel(static_cast<int32_t>(
            std::clamp<int64_t>(int64_t(wholeWater) * 4 + std::clamp(remainder, 0, 3), 0, INT32_MAX)));
    }

    // 11: palette.
    const std::string paletteName = ReadField(in, TrackPalette::kNameCapacity);
    if (!palette.ReadAct(in, paletteName))
        return false;
    ReportProgress(25);
    if (StopRequested())
        return false;

    // 12..14: textures, models, objects.
    if (!ReadTerrainTextureSection(in, version, *this))
        return false;
    uint32_t modelCount = 0;
    if (!in.ReadU32(modelCount))
        return false;
    // Each name takes at least its length byte, so a larger count must be damage. The test is
    // needed because ReadField does not fail at the end of the data, and the loop could otherwise
    // run through billions of empty names.
    if (modelCount > in.Remaining())
        return in.Fail("Model count " + std::to_string(modelCount) + " is larger than the file");
    for (uint32_t i = 0; i < modelCount; ++i) {
        const std::string name = ReadField(in, CTrackModel::kNameCapacity);
        if (!in.Ok())
            return false;
        // Names beyond the last slot are still read, so that the object count after them is found
        // in its place; they are only counted as dropped.
        if (i < static_cast<uint32_t>(kModelSlots)) {
            auto model = std::make_unique<CTrackModel>();
            model->Reset(name);
            models.Set(static_cast<long>(i), std::move(model));
        } else {
            ++loadCounters.droppedRecords;
        }
    }
    uint32_t objectCount = 0;
    if (!in.ReadU32(objectCount))
        return false;
    if (objectCount > in.Remaining())
        return in.Fail("Object count " + std::to_string(objectCount) + " is larger than the file");
    // Objects past this limit are read and then discarded, again to keep the position in the file.
    // A version-6 track may fill every slot, a classic one only kClassicObjectLimit.
    const uint32_t objectLimit = flag ? kObjectSlots : kClassicObjectLimit;
    std::size_t nextSpare = 0;
    for (uint32_t i = 0; i < objectCount; ++i) {
        // The spare memory is long out of the cache: a spare a few objects on
        // is asked for while this one is read.
        constexpr std::size_t kAhead = 4;
        if (nextSpare + kAhead < spareObjects.size()) {
            const char* ahead = reinterpret_cast<const char*>(spareObjects[nextSpare + kAhead].get());
            // Asks for the object in steps of 64 bytes, for writing, because the coming read will
            // overwrite it.
            for (std::size_t at = 0; at < sizeof(TrackObject); at += 64)
                __builtin_prefetch(ahead + at, 1);
        }
        std::unique_ptr<TrackObject> spare;
        if (nextSpare < spareObjects.size())
            spare = std::move(spareObjects[nextSpare++]);
        // With the spares used up the pointer passed is null, so a file with more objects than the
        // old track had is no special case.
        std::unique_ptr<TrackObject> object = TrackObject::ReadNew(in, version, std::move(spare));
        if (!object)
            return false;
        if (i < objectLimit)
            objects.Set(static_cast<long>(i), std::move(object));
        else
            ++loadCounters.droppedObjects;
    }
    ReportProgress(50);
    if (StopRequested())
        return false;

    // 15..18
    if (!ReadCoursesSection(in, *this))
        return false;
    if (flag) {
        int32_t cells = 0;
        if (!in.ReadS32(cells))
            return false;
        if (cells != 256 && cells != 512) {
            SetLoadError(kWorldSizeText);
            return false;
        }
        // The terrain record comes next and resets the grid.
        if (!ApplyWorldSize(true, cells, true, true, nullptr, true))
            return false;
        // From here on a failure makes LoadBinaryFromBytes reset the whole track; with 256 cells
        // the parts already read are left standing.
        worldWasResized = cells != 256;
    }
    if (!ReadProjectRecord(terrain, in))
        return false;
    if (!ReadTrucks(in, *this))
        return false;

    // 19: backdrop.
    if (in.Ok() && !in.AtEnd()) {
        uint8_t length = 0;
        in.ReadU8(length);
        std::span<const uint8_t> field;
        // Takes 32 bytes at most and skips the rest. A 31-character name stored with length 33
        // gives a 32-byte field and one skipped byte; since the length is not 32, it reads as a
        // plain name and ends at the NUL in the last byte. Lengths 0 and 1 leave the track without
        // a backdrop.
        if (length > 1 && in.Take(std::min<std::size_t>(length, kArenaBackdropSize), field)) {
            if (length > kArenaBackdropSize)
                in.Skip(length - kArenaBackdropSize);
            std::size_t text = 0;
            const std::size_t textLimit = length == kArenaBackdropSize ? kArenaNameCapacity : field.size();
            while (text < textLimit && text < field.size() && field[text] != 0)
                ++text;
            backdropModel = std::make_unique<CTrackModel>();
            backdropModel->Reset(std::string_view(reinterpret_cast<const char*>(field.data()), text));
            if (length == kArenaBackdropSize) {
                // 23 characters fill the arena field completely, so a longer name and one of
                // exactly that length look alike here.
                backdropNameMayBeCut = text >= kArenaNameCapacity - 1;
                stadiumSz = static_cast<int16_t>(ReadU16LE(field.data() + 24));
                stadiumSx = static_cast<int16_t>(ReadU16LE(field.data() + 26));
                stadiumZ = static_cast<int16_t>(ReadU16LE(field.data() + 28));
                stadiumX = static_cast<int16_t>(ReadU16LE(field.data() + 30));
                stadiumFlag = true;
            }
        } else if (length == 1) {
            in.Skip(1);
        }
        if (!in.Ok())
            return false;
    }

    // 20: flag word and fog map.
    uint32_t flagWord = 0;
    if (!in.ReadU32(flagWord))
        return false;
    omitRawFallback = (flagWord & kFlagWordOmitRaw) != 0;
    storeHeightsAsPng = (flagWord & kFlagWordHeightsPng) != 0;
    if (flagWord & kFlagWordFogMap) {
        std::span<const uint8_t> fog;
        if (!in.Take(kFogMapSize, fog))
            return false;
        SetFogMap(fog);
    }
    ReportProgress(75);
    if (StopRequested())
        return false;

    // 21..24
    if (!ReadGroundBoxSection(in, version, *this))
        return false;
    ReportProgress(90);
    uint32_t soundCount = 0;
    if (!in.ReadU32(soundCount))
        return false;
    // Unlike surplus models and objects, surplus sounds are not dropped: the file is refused with
    // a reason.
    if (soundCount > static_cast<uint32_t>(kSoundSlots))
        return in.Fail("Sound count " + std::to_string(soundCount) + " is above the " +
                       std::to_string(kSoundSlots) + " a track can hold");
    for (uint32_t i = 0; i < soundCount; ++i) {
        const std::string name = ReadField(in, SoundEntry::kNameCapacity);
        uint32_t size = 0, soundFlags = 0;
        if (!in.ReadU32(size) || !in.ReadU32(soundFlags))
            return false;
        auto sound = std::make_unique<SoundEntry>();
        if (!sound->Read(in, name, size))
            return false;
        sound->flags = soundFlags;
        sounds.Set(static_cast<long>(i), std::move(sound));
    }
    ReportProgress(95);
    if (!textureAnimations.Read(in))
        return false;
    // The values are read into a copy and taken over only when all eight are there. Without the
    // bit no bytes are stored, and the track keeps the lighting it had after the reset.
    if (flagWord & kFlagWordLighting) {
        TrackLighting light = lighting;
        if (!in.ReadS32(light.sun.x) || !in.ReadS32(light.sun.y) || !in.ReadS32(light.sun.z) ||
            !in.ReadS32(light.ambient) || !in.ReadS32(light.second.x) || !in.ReadS32(light.second.y) ||
            !in.ReadS32(light.second.z) || !in.ReadS32(light.secondValue))
            return false;
        lighting = light;
    }
    if (StopRequested())
        return false;

    // 25..32
    if (version > 14) {
        for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
            TaggedBlob mask;
            if (!ReadTaggedBlob(in, mask))
                return false;
            vegetation.SetMask(layer, mask.blob, mask.tag);
        }
        uint32_t length = 0;
        if (!in.ReadU32(length))
            return false;
        if (length > kMaxVegetationLength)
            return in.Fail("Vegetation of " + std::to_string(length) +
                           " bytes is larger than a track can hold");
        std::span<const uint8_t> image;
        if (!in.Take(length, image))
            return false;
        if (length > 0) {
            const bool read = vegetation.ReadVegetationFile(image);
            // Two outcomes are told apart here: an error text ends the load, while a plain false
            // costs only the vegetation and leaves a warning.
            if (!vegetation.GetErrorText().empty()) {
                SetLoadError(vegetation.GetErrorText());
                return false;
            }
            // The rest of the track is sound, so it loads; the user must know
            // that the trees and grass did not come with it.
            if (!read)
                AddLoadWarning(std::string(kVegetationUnreadableText) + vegetation.GetReadNote());
            else if (!vegetation.GetReadNote().empty())
                AddLoadWarning("Trees and grass: " + vegetation.GetReadNote());
        }
    }
    if (version > 15 && !lakes.Read(in))
        return false;
    // The extras bring in the old track's heights memory for reuse and carry out the lowest and
    // highest height, which spares the version-6 block below a second pass over the terrain.
    if (version > 16 &&
        !ReadHeights16Block(terrain, in, flag ? kHeightsBlockVersion6 : kHeightsBlockClassic, &heightsBlock))
        return false;
    if (version > 17 && !waterfalls.Read(in))
        return false;
    if (version > 18 && (!ReadTaggedBlob(in, waterDetailNormalMap) || !ReadTaggedBlob(in, waterMask)))
        return false;
    if (version > 20) {
        uint32_t marker = 0;
        int32_t mode = 0, rulesFlag = 0;
        if (!in.ReadU32(marker) || !in.ReadS32(mode) || !in.ReadS32(rulesFlag))
            return false;
        if (marker != 1)
            return in.Fail("Unknown race-rules record " + std::to_string(marker));
        // Race mode is kept only for circuit and rally tracks, and an unknown mode becomes none
        // without failing the load. This depends on raceType, which was read near the start of the
        // file.
        const bool keepMode =
            mode == kRaceRulesNone || mode == kRaceRulesDrag || mode == kRaceRulesParallel ||
            (mode == kRaceRulesRace && (raceType == kRaceCircuit || raceType == kRaceRally));
        raceRulesMode = keepMode ? mode : kRaceRulesNone;
        // Any nonzero flag is stored as 1, and modes above kRaceRulesDrag always get 0.
        raceRulesFlag = raceRulesMode <= kRaceRulesDrag ? (rulesFlag ? 1 : 0) : 0;
    }
    if (version > 21 && !walls.Read(in))
        return false;
    if (version > 22) {
        uint32_t marker = 0;
        std::array<int32_t, 5> lanes{};
        if (!in.ReadU32(marker))
            return false;
        for (auto& lane : lanes)
            if (!in.ReadS32(lane))
                return false;
        if (marker != 1)
            return in.Fail("Unknown lead-in record " + std::to_string(marker));
        ClearLeadInLanes();
        // Only lanes 0 and 1 are accepted, and each by one course, the lowest first. Stored lanes
        // 0, 0 and 1 for courses 2, 3 and 4 give lane 0 to course 2 and lane 1 to course 4, while
        // course 3 stays without one.
        for (int course = 2; course <= 4; ++course) {
            const int32_t lane = lanes[course];
            if ((lane == 0 || lane == 1) && leadInLanes[2] != lane && leadInLanes[3] != lane &&
                leadInLanes[4] != lane)
                leadInLanes[course] = lane;
        }
        // A file whose courses had a gap may name courses that are not there any more.
        for (int course = 2; course <= 4; ++course)
            if (!extendedCourses[course - 1])
                leadInLanes[course] = -1;
    }

    // 33: the version-6 block.
    bool storedMapInUse = false;
    // The terrain does not change from here on: its span is measured once for
    // the two scale updates below (objects' clearances use the first).
    std::optional<TerrainHeightSpan> terrainSpan;
    if (flag) {
        uint32_t form = 0, tallFlag = 0;
        int32_t level = 0;
        if (!in.ReadU32(form) || !in.ReadU32(tallFlag))
            return false;
        // Form 1 has no water level, form 2 adds it, and form 3 adds a stored lake map after it.
        if (form < 1 || form > 3 || tallFlag > 1)
            return in.Fail("Unknown version-6 record");
        if (form >= 2 && !in.ReadS32(level))
            return false;
        // The result is held back until after the height check, so that a track wrongly marked as
        // not tall is reported for that reason even when its lake map is unreadable as well.
        const bool mapRead = form != 3 || lakes.ReadStoredMap(in, storedMapInUse);
        // Nothing since the heights block has changed the heights, and the
        // world size below changes them only where they do not fit.
        const TerrainHeightSpan measured = heightsBlock.any
                                               ? TerrainHeightSpan{heightsBlock.lowest, heightsBlock.highest, true}
                                               : MeasureTerrainHeights();
        if (tallFlag == 0 && !HeightsFit16Bit(measured)) {
            SetLoadError(kNotTallText);
            return false;
        }
        if (!mapRead)
            return false;
        if (!ApplyWorldSize(true, worldCells, tallFlag == 1, false, &measured))
            return false;
        // The measured span is kept for tall tracks only; otherwise both scale updates are given
        // null.
        if (tall)
            terrainSpan = measured;
        UpdateHeightScale(terrainSpan ? &*terrainSpan : nullptr);
        // This level is stored whole and replaces the one put together from the two older fields.
        if (form >= 2)
            SetWaterLevel(level);
    }

    // 34: roads and the ground pattern; neither fails the load.
    if (version == 25) {
        // A network that cannot be read is set to the world's grid size and flagged for a report;
        // one read with some parts skipped gets only the flag.
        int skipped = 0;
        if (GetRoadNetwork().Read(in, nullptr, &skipped) != 0) {
            roadNetwork->SetGridSize(worldCells);
            roadNetworkNeedsReport = true;
        } else if (skipped > 0) {
            roadNetworkNeedsReport = true;
        }
        // A network that was merely refused lets the load go on, but a reader that has itself
        // failed ends it here. After this point an unreadable ground pattern is only noted.
        if (!in.Ok())
            return false;
        if (!ReadGroundPatternChunk(in))
            groundPatternUnreadable = true;
    }

    // Fix-ups after loading.
    UpdateObjectClearances();
    UpdateWorldNameAutoFlag();
    UpdateHeightScale(terrainSpan ? &*terrainSpan : nullptr);
    if (!lakes.IsEmpty()) {
        LakeGroundSnapshot ground(*this);
        RefreshLakeWaterfallData();
        lakes.Solve(ground.ground, GetWaterLevel());
        // Compares the stored map with the tiles just solved, so Solve has to run first. If they
        // agree, the stored copy is no longer needed and is freed. If they differ, the number of
        // differences is kept, and the stored map replaces the solved one only when the file
        // marked it as in use.
        if (!lakes.GetStoredMap().empty()) {
            storedLakeMapDifferences = lakes.CountStoredMapDifferences(lakes.GetTileMap());
            if (storedLakeMapDifferences == 0)
                lakes.FreeStoredMap();
            else if (storedMapInUse)
                lakes.ApplyStoredMap();
        }
    }
    return true;
}
