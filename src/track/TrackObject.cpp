/*
 * Reads and writes the project file's record of one placed object and keeps its values in range.
 * ReadFresh and Write walk the same sequence: fixed words, sound names, fractions, model name, the
 * cab for one type, then blocks that the file version switches on. That order and those version
 * tests are the format, so a change on one side needs the same change on the other. Read and both
 * ReadNew overloads go through ReadFresh, which counts on an object already holding its defaults.
 * MinimumVersionForObject works from the same version constants, so that a caller can choose a
 * version before writing.
 */
#include "track/TrackObject.h"

#include "platform/Endian.h"
#include "track/PascalString.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>

namespace {

// Sound names of files before version 4 are fixed 12-byte fields.
constexpr std::size_t kShortSoundNameBytes = 12;
constexpr uint32_t kContinuousSoundBit = 1;
constexpr uint32_t kImpactSoundBit = 2;
// Stands for a sound the record does not carry. An empty name is written with its flag bit clear,
// so it comes back as this text and not as empty.
constexpr const char* kNoSound = "NULL.WAV";

// File versions at which record items first appear.
constexpr int kVersionLight = 3;
constexpr int kVersionLongSoundNames = 4;
constexpr int kVersionBrightness = 5;
constexpr int kVersionAimOffset = 6;
constexpr int kVersionFog = 12;
constexpr int kVersionFogShape = 13;
constexpr int kVersionFogSoftBottom = 14;
constexpr int kVersionAllWeathers = 20;
constexpr int kVersionRaceRules = 21;

// The order is that of the list positions, with the last two entries for codes 99 and 98. An array
// initialised with too few names would end in null pointers, so a larger kObjectTypeListSize needs
// a name here as well.
constexpr std::array<const char*, kObjectTypeListSize> kTypeNames = {
    "Default",
    "Sign",
    "Barricade",
    "Tree",
    "Cone",
    "Vehicle",
    "Checkpoint",
    "No collide",
    "No collide (facing)",
    "Collide (facing)",
    "Train",
    "Post",
    "Light",
    "Moving",
    "Fog",
    "Ramp",
    "Top-Crush",
};

// A text as a fixed C field would hold it: up to its first NUL and at most
// capacity - 1 characters.
std::string FieldText(std::string_view text, std::size_t capacity)
{
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    // The capacity must be at least 1, because 0 - 1 wraps to a huge limit. With a capacity of 32,
    // a text of 40 characters keeps 31.
    return std::string(text.substr(0, std::min(text.size(), capacity - 1)));
}

// ReadPascalString, except that a name that already holds the text (the
// silent sound, an empty model name) is left as it is: most objects' names
// are the ones they had.
bool ReadNameField(platform::ByteReader& in, std::size_t capacity, std::string& name)
{
    uint8_t length = 0;
    std::span<const uint8_t> bytes;
    // All length bytes are consumed here, however few of them are kept, so the next field starts
    // at the right place. A length of 40 without a NUL and a capacity of 32 moves the reader 40
    // bytes and keeps 31 characters.
    if (!in.ReadU8(length) || !in.Take(length, bytes))
        return false;
    std::size_t text = 0;
    while (text < bytes.size() && bytes[text] != 0)
        ++text;
    const std::size_t keep = std::min(text, capacity - 1);
    // The sizes are compared first, so memcmp never reads past the shorter text, and it is not
    // called at all for an empty one.
    if (name.size() != keep || (keep > 0 && std::memcmp(name.data(), bytes.data(), keep) != 0))
        name.assign(reinterpret_cast<const char*>(bytes.data()), keep);
    return true;
}

// Below version 4 the name takes 12 bytes whatever its length; from version 4 on a length byte
// comes first. The old name is cleared because the object arrives here with its default sound
// name.
bool ReadSoundName(platform::ByteReader& in, int fileVersion, std::string& name)
{
    if (fileVersion < kVersionLongSoundNames) {
        name.clear();
        return in.ReadFixedString(kShortSoundNameBytes, name);
    }
    return ReadNameField(in, TrackObject::kSoundNameCapacity, name);
}

// The counterpart of ReadSoundName. At version 3 a 14-character name loses its last two
// characters, while an 8-character one is followed by 4 zero bytes.
void WriteSoundName(platform::ByteWriter& out, int fileVersion, const std::string& name)
{
    if (fileVersion >= kVersionLongSoundNames) {
        WritePascalString(out, name);
        return;
    }
    // The old field holds the first 12 bytes, without a NUL when the name fills it.
    const std::size_t kept = std::min(name.size(), kShortSoundNameBytes);
    out.WriteBytes({reinterpret_cast<const uint8_t*>(name.data()), kept});
    out.WriteZeros(kShortSoundNameBytes - kept);
}

// count 32-bit words taken at once when the bytes are there; otherwise one by
// one, so that a short record fails where it ends.
bool ReadWordRun(platform::ByteReader& in, uint32_t* words, std::size_t count)
{
    std::span<const uint8_t> bytes;
    if (in.Ok() && in.Remaining() >= count * 4 && in.Take(count * 4, bytes)) {
        // The file's words are little-endian, so on such a machine the bytes already have the form
        // of the words and can be copied as they are.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(words, bytes.data(), count * 4);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                words[i] = platform::ReadU32LE(bytes.data() + i * 4);
        }
        return true;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!in.ReadU32(words[i]))
            return false;
    return true;
}

// Hands out the words of a run in order, each as the field's type.
class WordCursor
{
public:
    explicit WordCursor(const uint32_t* words) : at_(words) {}
    // The comma fold runs from left to right, so the order of the arguments is the order in the
    // file. bit_cast keeps the bits and compiles only for fields of 4 bytes. Nothing checks the
    // end of the run: the caller must have read at least as many words as it hands out.
    template <class... T> void Into(T*... fields) { ((*fields = std::bit_cast<T>(*at_++)), ...); }

private:
    const uint32_t* at_;
};

void WriteFloats(platform::ByteWriter& out, std::initializer_list<float> values)
{
    for (float value : values)
        out.WriteF32(value);
}

void WriteInts(platform::ByteWriter& out, std::initializer_list<int32_t> values)
{
    for (int32_t value : values)
        out.WriteS32(value);
}

} // namespace

const char* ObjectTypeName(int listPosition)
{
    // An empty name rather than null, so that a caller never formats a null.
    if (listPosition < 0 || listPosition >= kObjectTypeListSize)
        return "";
    return kTypeNames[listPosition];
}

// Positions 0 to 14 equal their type codes; only the last two differ, 15 giving 99 and 16 giving
// 98. ObjectTypeListPosition is the inverse, and both must change together with kTypeNames.
int ObjectTypeFromListPosition(int listPosition)
{
    if (listPosition < 0 || listPosition >= kObjectTypeListSize)
        return -1;
    if (listPosition == 15)
        return kObjectRamp;
    if (listPosition == 16)
        return kObjectTopCrush;
    return listPosition;
}

int ObjectTypeListPosition(int type)
{
    if (type >= kObjectDefault && type <= kObjectFog)
        return type;
    if (type == kObjectRamp)
        return 15;
    if (type == kObjectTopCrush)
        return 16;
    return -1;
}

float ClampFloat(float value, float minimum, float maximum)
{
    // Written as a negated >= because every comparison with NaN is false: a plain value < minimum
    // would let NaN through this test and the next.
    if (!(value >= minimum))
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

// NaN ends at the lower limit of its field, so a NaN floorOffset becomes -10000 and a NaN
// visibility 1. Visibility and wispSize stay at 1 or more, so neither can be zero afterwards. The
// weather mask is left as it is.
void ClampFogBlock(FogParams& fog)
{
    constexpr float kSize = 100000.0f;
    fog.width = ClampFloat(fog.width, 0.0f, kSize);
    fog.length = ClampFloat(fog.length, 0.0f, kSize);
    fog.height = ClampFloat(fog.height, 0.0f, kSize);
    fog.floorOffset = ClampFloat(fog.floorOffset, -10000.0f, 10000.0f);
    fog.visibility = ClampFloat(fog.visibility, 1.0f, kSize);
    fog.red = ClampFloat(fog.red, 0.0f, 1.0f);
    fog.green = ClampFloat(fog.green, 0.0f, 1.0f);
    fog.blue = ClampFloat(fog.blue, 0.0f, 1.0f);
    fog.halfHeight = ClampFloat(fog.halfHeight, 0.0f, kSize);
    fog.softSides = ClampFloat(fog.softSides, 0.0f, kSize);
    fog.softTop = ClampFloat(fog.softTop, 0.0f, kSize);
    fog.opacityCap = ClampFloat(fog.opacityCap, 0.0f, 1.0f);
    fog.roundness = ClampFloat(fog.roundness, 0.0f, 1.0f);
    fog.wisps = ClampFloat(fog.wisps, 0.0f, 1.0f);
    fog.wispSize = ClampFloat(fog.wispSize, 1.0f, kSize);
    fog.drift = ClampFloat(fog.drift, 0.0f, kSize);
    fog.softBottom = ClampFloat(fog.softBottom, 0.0f, kSize);
}

TrackObject::TrackObject()
{
    SetDefaultLight();
    SetDefaultFog();
}

void TrackObject::SetLegacyFogDefaults()
{
    // This has to come first, since it replaces the whole block and would undo the three zeros
    // below.
    SetDefaultFog();
    fog.roundness = 0.0f;
    fog.wisps = 0.0f;
    fog.softBottom = 0.0f;
}

// Changes the name only. The pointer set by SetModel stays as it was, so a caller that renames the
// model has to set that as well.
void TrackObject::SetModelName(std::string_view name)
{
    modelName_ = FieldText(name, kModelNameCapacity);
}

void TrackObject::SetCabModelName(std::string_view name)
{
    cabModelName_ = FieldText(name, kModelNameCapacity);
}

void TrackObject::SetContinuousSound(std::string_view name)
{
    continuousSound_ = FieldText(name, kSoundNameCapacity);
}

void TrackObject::SetImpactSound(std::string_view name)
{
    impactSound_ = FieldText(name, kSoundNameCapacity);
}

bool TrackObject::Read(platform::ByteReader& in, int fileVersion)
{
    // Read into a fresh object so that every value the version lacks keeps its
    // default and a failed read leaves this object as it was.
    TrackObject o;
    // The reader has moved on even when this fails; only the object is protected.
    if (!o.ReadFresh(in, fileVersion))
        return false;
    *this = std::move(o);
    return true;
}

std::unique_ptr<TrackObject> TrackObject::ReadNew(platform::ByteReader& in, int fileVersion)
{
    return ReadNew(in, fileVersion, nullptr);
}

std::unique_ptr<TrackObject> TrackObject::ReadNew(platform::ByteReader& in, int fileVersion,
                                                  std::unique_ptr<TrackObject> spare)
{
    // The defaults are copied from one object made once, which keeps the
    // names' memory and makes no object in between.
    static const TrackObject defaults;
    // The assignment also sets both model pointers to null and restores every public field, so
    // nothing of the spare's former object survives into the new one.
    if (spare)
        *spare = defaults;
    else
        spare = std::make_unique<TrackObject>();
    // On failure the spare is destroyed as well, because this function owns it by now.
    if (!spare->ReadFresh(in, fileVersion))
        return nullptr;
    return spare;
}

// Fills the fields as they arrive, so a failure leaves the object half read; the callers discard
// it then. Only the model names are read, and the model pointers remain null.
bool TrackObject::ReadFresh(platform::ByteReader& in, int fileVersion)
{
    // The fixed words before the names in one run.
    uint32_t head[22];
    uint32_t soundFlags = 0;
    if (!ReadWordRun(in, head, std::size(head)))
        return false;
    // The order here must match the writer's: positions go x, z, y, and the sound flags are the
    // last of the 22 words because they decide which names follow.
    WordCursor(head).Into(&x, &z, &y, &theta, &phi, &psi, &length, &width, &height, &mass, &bvel[0], &bvel[1],
                          &bvel[2], &p, &q, &r, &type, &flags, &priority, &checkpointNumber, &heightAboveGround,
                          &soundFlags);

    // A name the file does not carry is the silent sound.
    std::string* names[] = {&continuousSound_, &impactSound_};
    const uint32_t bits[] = {kContinuousSoundBit, kImpactSoundBit};
    // The continuous name precedes the impact name. With flags of 2 only the impact name is in the
    // file, and the continuous sound becomes the silent one without moving the reader.
    for (int i = 0; i < 2; ++i) {
        if (!(soundFlags & bits[i]))
            *names[i] = kNoSound;
        else if (!ReadSoundName(in, fileVersion, *names[i]))
            return false;
    }

    uint16_t fractions = 0;
    if (!in.ReadS16(yFraction) || !in.ReadU16(fractions))
        return false;
    // One word holds both fractions, x in the low byte and z in the high one: 0x4020 gives
    // xFraction 32 and zFraction 64. Both therefore come out as 0 to 255.
    xFraction = static_cast<int16_t>(fractions & 0xFF);
    zFraction = static_cast<int16_t>(fractions >> 8);

    if (!ReadNameField(in, kModelNameCapacity, modelName_))
        return false;
    // Only this type has the cab name and offset in its record, so the type must be known by now;
    // testing it differently from Write would shift everything after it.
    if (type == kObjectTopCrush) {
        uint32_t offset[3];
        if (!ReadNameField(in, kModelNameCapacity, cabModelName_) || !ReadWordRun(in, offset, 3))
            return false;
        WordCursor(offset).Into(&cabOffset[0], &cabOffset[1], &cabOffset[2]);
    }

    // The words after the names, as many as the version has, in one run: the
    // light, then the fog and what came after it.
    std::size_t count = 0;
    // The count must equal the words handed out below for the same version. Version 2 has none,
    // version 6 has 12, version 13 has 29 and version 21 has 33, which fits the array of 35. A new
    // item needs its words added here, in the Into calls and in Write, at the same place in the
    // order.
    count += fileVersion >= kVersionLight ? 10 : 0;
    count += fileVersion >= kVersionBrightness ? 1 : 0;
    count += fileVersion >= kVersionAimOffset ? 1 : 0;
    if (fileVersion >= kVersionFog) {
        count += 13;
        count += fileVersion >= kVersionFogShape ? 4 : 0;
        count += fileVersion >= kVersionFogSoftBottom ? 1 : 0;
        count += fileVersion >= kVersionAllWeathers ? 1 : 0;
        count += fileVersion >= kVersionRaceRules ? 2 : 0;
    }
    uint32_t tail[35];
    if (!ReadWordRun(in, tail, count))
        return false;
    WordCursor words(tail);
    if (fileVersion >= kVersionLight)
        words.Into(&light.radius, &light.height, &light.red, &light.green, &light.blue, &light.visibleSource,
                   &light.glowRadius, &light.coneLength, &light.coneRim, &light.coneBase);
    if (fileVersion >= kVersionBrightness)
        words.Into(&light.brightness);
    if (fileVersion >= kVersionAimOffset)
        words.Into(&light.aimOffset);

    // No fog words exist before version 12, so a fog object gets the older look and other types
    // keep the default block they started with.
    if (fileVersion < kVersionFog) {
        if (type == kObjectFog)
            SetLegacyFogDefaults();
        return true;
    }

    words.Into(&fog.width, &fog.length, &fog.height, &fog.floorOffset, &fog.visibility, &fog.red, &fog.green,
               &fog.blue, &fog.halfHeight, &fog.softSides, &fog.softTop, &fog.opacityCap, &fog.weatherMask);
    if (fileVersion >= kVersionFogShape)
        words.Into(&fog.roundness, &fog.wisps, &fog.wispSize, &fog.drift);
    if (fileVersion >= kVersionFogSoftBottom)
        words.Into(&fog.softBottom);
    if (type == kObjectFog) {
        // Fog of these versions had no soft bottom, and at version 12 no shape or wisps.
        if (fileVersion == kVersionFog) {
            fog.roundness = 0.0f;
            fog.wisps = 0.0f;
            fog.wispSize = 40.0f;
            fog.drift = 3.0f;
        }
        if (fileVersion <= kVersionFogShape)
            fog.softBottom = 0.0f;
    }
    // Comes after the version adjustments and applies to every type, because from version 12 on
    // each object's record has a fog block.
    ClampFog();

    if (fileVersion >= kVersionAllWeathers) {
        words.Into(&light.allWeathers);
        // Any nonzero word counts as set and is stored as 1.
        if (light.allWeathers != 0)
            light.allWeathers = 1;
    }
    if (fileVersion >= kVersionRaceRules) {
        words.Into(&checkpointSplit, &lane);
        // Negative values from the file become 0, for the split and the lane alike.
        checkpointSplit = std::max(checkpointSplit, 0);
        lane = std::max(lane, 0);
    }
    return true;
}

// Values newer than fileVersion are left out without notice: at version 4 a light loses its
// brightness. The caller should take MinimumVersionForObject into account when it picks the
// version.
bool TrackObject::Write(platform::ByteWriter& out, int fileVersion) const
{
    WriteInts(out, {x, z, y});
    WriteFloats(out, {theta, phi, psi});
    WriteInts(out, {length, width, height});
    WriteFloats(out, {mass, bvel[0], bvel[1], bvel[2], p, q, r});
    WriteInts(out, {type, flags, priority, checkpointNumber, heightAboveGround});

    uint32_t soundFlags = 0;
    if (!continuousSound_.empty())
        soundFlags |= kContinuousSoundBit;
    if (!impactSound_.empty())
        soundFlags |= kImpactSoundBit;
    // The flags go out before the names, since the reader needs them to know which names to
    // expect.
    out.WriteU32(soundFlags);
    if (soundFlags & kContinuousSoundBit)
        WriteSoundName(out, fileVersion, continuousSound_);
    if (soundFlags & kImpactSoundBit)
        WriteSoundName(out, fileVersion, impactSound_);

    out.WriteS16(yFraction);
    // Only the low 8 bits of each fraction survive, so 300 is stored as 44 and -1 as 255. The
    // masks also keep a negative x from spilling into the byte of z.
    out.WriteU16(static_cast<uint32_t>(xFraction & 0xFF) | (static_cast<uint32_t>(zFraction & 0xFF) << 8));
    WritePascalString(out, modelName_);
    if (type == kObjectTopCrush) {
        WritePascalString(out, cabModelName_);
        WriteInts(out, {cabOffset[0], cabOffset[1], cabOffset[2]});
    }

    if (fileVersion >= kVersionLight) {
        WriteFloats(out, {light.radius, light.height, light.red, light.green, light.blue});
        out.WriteS32(light.visibleSource);
        WriteFloats(out, {light.glowRadius, light.coneLength, light.coneRim, light.coneBase});
    }
    if (fileVersion >= kVersionBrightness)
        out.WriteF32(light.brightness);
    if (fileVersion >= kVersionAimOffset)
        out.WriteF32(light.aimOffset);
    if (fileVersion >= kVersionFog) {
        WriteFloats(out, {fog.width, fog.length, fog.height, fog.floorOffset, fog.visibility, fog.red,
                          fog.green, fog.blue, fog.halfHeight, fog.softSides, fog.softTop, fog.opacityCap});
        out.WriteU32(fog.weatherMask);
    }
    if (fileVersion >= kVersionFogShape)
        WriteFloats(out, {fog.roundness, fog.wisps, fog.wispSize, fog.drift});
    if (fileVersion >= kVersionFogSoftBottom)
        out.WriteF32(fog.softBottom);
    if (fileVersion >= kVersionAllWeathers)
        out.WriteS32(light.allWeathers);
    if (fileVersion >= kVersionRaceRules)
        WriteInts(out, {checkpointSplit, lane});
    return true;
}

bool IsLongSoundName(std::string_view name)
{
    // Exactly 12 characters still fit the old field, because it needs no closing NUL.
    return name.size() > kShortSoundNameBytes;
}

bool LightUsesBrightness(const TrackObject& object)
{
    return object.type == kObjectLight && object.light.brightness != 1.0f;
}

bool LightUsesAimOffset(const TrackObject& object)
{
    // Negative zero equals 0 here and so does not raise the version.
    return object.type == kObjectLight && !(object.light.aimOffset == 0.0f);
}

bool LightUsesAllWeather(const TrackObject& object)
{
    return object.type == kObjectLight && object.light.allWeathers != 0;
}

// Each rule can only raise the result, so their order does not matter. A light with brightness
// 0.5, aim offset 0, short sound names and no all-weather flag goes from 1 to 3 and then to 5.
int MinimumVersionForObject(const TrackObject& object)
{
    int version = 1;
    auto raise = [&version](bool needed, int to) {
        if (needed)
            version = std::max(version, to);
    };
    raise(object.type == kObjectLight, kVersionLight);
    raise(IsLongSoundName(object.GetContinuousSound()) || IsLongSoundName(object.GetImpactSound()),
          kVersionLongSoundNames);
    raise(LightUsesBrightness(object), kVersionBrightness);
    raise(LightUsesAimOffset(object), kVersionAimOffset);
    // Fog needs 14 whatever its values are, because ReadFresh sets the soft bottom of a fog object
    // to 0 for any earlier version.
    raise(object.type == kObjectFog, kVersionFogSoftBottom);
    raise(LightUsesAllWeather(object), kVersionAllWeathers);
    return version;
}
