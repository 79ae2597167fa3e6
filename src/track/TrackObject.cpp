#include "track/TrackObject.h"

#include "platform/Endian.h"
#include "track/PascalString.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <string>

namespace {

// Sound names of files before version 4 are fixed 12-byte fields.
constexpr std::size_t kShortSoundNameBytes = 12;
constexpr uint32_t kContinuousSoundBit = 1;
constexpr uint32_t kImpactSoundBit = 2;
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
    return std::string(text.substr(0, std::min(text.size(), capacity - 1)));
}

bool ReadSoundName(platform::ByteReader& in, int fileVersion, std::string& name)
{
    name.clear();
    if (fileVersion < kVersionLongSoundNames)
        return in.ReadFixedString(kShortSoundNameBytes, name);
    return ReadPascalString(in, TrackObject::kSoundNameCapacity, name);
}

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

// A run of 32-bit values taken at once when the bytes are there; otherwise
// one by one, so that a short record fails where it ends.
template <class T> bool ReadWords(platform::ByteReader& in, std::initializer_list<T*> values)
{
    std::span<const uint8_t> bytes;
    if (in.Ok() && in.Remaining() >= values.size() * 4 && in.Take(values.size() * 4, bytes)) {
        const uint8_t* at = bytes.data();
        for (T* value : values) {
            *value = std::bit_cast<T>(platform::ReadU32LE(at));
            at += 4;
        }
        return true;
    }
    for (T* value : values) {
        uint32_t word = 0;
        if (!in.ReadU32(word))
            return false;
        *value = std::bit_cast<T>(word);
    }
    return true;
}

bool ReadFloats(platform::ByteReader& in, std::initializer_list<float*> values)
{
    return ReadWords(in, values);
}

void WriteFloats(platform::ByteWriter& out, std::initializer_list<float> values)
{
    for (float value : values)
        out.WriteF32(value);
}

bool ReadInts(platform::ByteReader& in, std::initializer_list<int32_t*> values)
{
    return ReadWords(in, values);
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
    if (!(value >= minimum))
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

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
    SetDefaultFog();
    fog.roundness = 0.0f;
    fog.wisps = 0.0f;
    fog.softBottom = 0.0f;
}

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
    uint32_t soundFlags = 0;
    if (!ReadInts(in, {&o.x, &o.z, &o.y}) || !ReadFloats(in, {&o.theta, &o.phi, &o.psi}) ||
        !ReadInts(in, {&o.length, &o.width, &o.height}) || !ReadFloats(in, {&o.mass}) ||
        !ReadFloats(in, {&o.bvel[0], &o.bvel[1], &o.bvel[2]}) || !ReadFloats(in, {&o.p, &o.q, &o.r}) ||
        !ReadInts(in, {&o.type, &o.flags, &o.priority}) ||
        !ReadInts(in, {&o.checkpointNumber, &o.heightAboveGround}) || !in.ReadU32(soundFlags))
        return false;

    // A name the file does not carry is the silent sound.
    std::string* names[] = {&o.continuousSound_, &o.impactSound_};
    const uint32_t bits[] = {kContinuousSoundBit, kImpactSoundBit};
    for (int i = 0; i < 2; ++i) {
        if (!(soundFlags & bits[i]))
            *names[i] = kNoSound;
        else if (!ReadSoundName(in, fileVersion, *names[i]))
            return false;
    }

    uint16_t fractions = 0;
    if (!in.ReadS16(o.yFraction) || !in.ReadU16(fractions))
        return false;
    o.xFraction = static_cast<int16_t>(fractions & 0xFF);
    o.zFraction = static_cast<int16_t>(fractions >> 8);

    if (!ReadPascalString(in, kModelNameCapacity, o.modelName_))
        return false;
    if (o.type == kObjectTopCrush) {
        if (!ReadPascalString(in, kModelNameCapacity, o.cabModelName_) ||
            !ReadInts(in, {&o.cabOffset[0], &o.cabOffset[1], &o.cabOffset[2]}))
            return false;
    }

    LightParams& light = o.light;
    if (fileVersion >= kVersionLight) {
        if (!ReadFloats(in, {&light.radius, &light.height, &light.red, &light.green, &light.blue}) ||
            !in.ReadS32(light.visibleSource) ||
            !ReadFloats(in, {&light.glowRadius, &light.coneLength, &light.coneRim, &light.coneBase}))
            return false;
    }
    if (fileVersion >= kVersionBrightness && !in.ReadF32(light.brightness))
        return false;
    if (fileVersion >= kVersionAimOffset && !in.ReadF32(light.aimOffset))
        return false;

    if (fileVersion < kVersionFog) {
        if (o.type == kObjectFog)
            o.SetLegacyFogDefaults();
        *this = std::move(o);
        return true;
    }

    FogParams& fog = o.fog;
    if (!ReadFloats(in, {&fog.width, &fog.length, &fog.height, &fog.floorOffset, &fog.visibility, &fog.red,
                         &fog.green, &fog.blue, &fog.halfHeight, &fog.softSides, &fog.softTop,
                         &fog.opacityCap}) ||
        !in.ReadU32(fog.weatherMask))
        return false;
    if (fileVersion >= kVersionFogShape &&
        !ReadFloats(in, {&fog.roundness, &fog.wisps, &fog.wispSize, &fog.drift}))
        return false;
    if (fileVersion >= kVersionFogSoftBottom && !in.ReadF32(fog.softBottom))
        return false;
    if (o.type == kObjectFog) {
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
    o.ClampFog();

    if (fileVersion >= kVersionAllWeathers) {
        if (!in.ReadS32(light.allWeathers))
            return false;
        if (light.allWeathers != 0)
            light.allWeathers = 1;
    }
    if (fileVersion >= kVersionRaceRules) {
        if (!ReadInts(in, {&o.checkpointSplit, &o.lane}))
            return false;
        o.checkpointSplit = std::max(o.checkpointSplit, 0);
        o.lane = std::max(o.lane, 0);
    }
    *this = std::move(o);
    return true;
}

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
    out.WriteU32(soundFlags);
    if (soundFlags & kContinuousSoundBit)
        WriteSoundName(out, fileVersion, continuousSound_);
    if (soundFlags & kImpactSoundBit)
        WriteSoundName(out, fileVersion, impactSound_);

    out.WriteS16(yFraction);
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
    return name.size() > kShortSoundNameBytes;
}

bool LightUsesBrightness(const TrackObject& object)
{
    return object.type == kObjectLight && object.light.brightness != 1.0f;
}

bool LightUsesAimOffset(const TrackObject& object)
{
    return object.type == kObjectLight && !(object.light.aimOffset == 0.0f);
}

bool LightUsesAllWeather(const TrackObject& object)
{
    return object.type == kObjectLight && object.light.allWeathers != 0;
}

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
    raise(object.type == kObjectFog, kVersionFogSoftBottom);
    raise(LightUsesAllWeather(object), kVersionAllWeathers);
    return version;
}
