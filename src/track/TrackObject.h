#pragma once

// A placed object of the track: a box or a model at a position with three
// angles, one of 17 types, the situation file's physical values, two sound
// names, a light block, a fog block and its height above the ground.

#include "atmosphere/LightParams.h"
#include "platform/ByteReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CTrackModel;

enum TrackObjectType : int32_t
{
    kObjectDefault = 0,
    kObjectSign = 1,
    kObjectBarricade = 2,
    kObjectTree = 3,
    kObjectCone = 4,
    kObjectVehicle = 5,
    kObjectCheckpoint = 6,
    kObjectNoCollide = 7,
    kObjectNoCollideFacing = 8,
    kObjectCollideFacing = 9,
    kObjectTrain = 10,
    kObjectPost = 11,
    kObjectLight = 12,
    kObjectMoving = 13,
    kObjectFog = 14,
    kObjectRamp = 99,
    kObjectTopCrush = 98,
};

// The object dialog's type list: 17 names; list positions 0..14 are the codes,
// 15 is "Ramp" (99) and 16 "Top-Crush" (98).
inline constexpr int kObjectTypeListSize = 17;
const char* ObjectTypeName(int listPosition);
int ObjectTypeFromListPosition(int listPosition); // -1 outside 0..16
int ObjectTypeListPosition(int type);             // -1 for an unknown code

// A value that is not at least the minimum (NaN included) becomes the minimum;
// then one above the maximum becomes the maximum.
float ClampFloat(float value, float minimum, float maximum);
void ClampFogBlock(FogParams& fog);

class TrackObject
{
public:
    static constexpr int kSoundNameCapacity = 64;
    static constexpr int kModelNameCapacity = 32;

    TrackObject();

    void SetDefaultLight() { light = LightParams{}; }
    void SetDefaultFog() { fog = FogParams{}; }
    // The fog of files older than these values: no roundness, wisps or soft bottom.
    void SetLegacyFogDefaults();
    void ClampFog() { ClampFogBlock(fog); }

    CTrackModel* GetModel() const { return model_; }
    void SetModel(CTrackModel* model) { model_ = model; }
    CTrackModel* GetCabModel() const { return cabModel_; }
    void SetCabModel(CTrackModel* model) { cabModel_ = model; }
    // Empty when the object has no (cab) model.
    const std::string& GetModelName() const { return modelName_; }
    const std::string& GetCabModelName() const { return cabModelName_; }
    void SetModelName(std::string_view name);
    void SetCabModelName(std::string_view name);

    const std::string& GetContinuousSound() const { return continuousSound_; }
    const std::string& GetImpactSound() const { return impactSound_; }
    void SetContinuousSound(std::string_view name);
    void SetImpactSound(std::string_view name);

    // The project file record for a file version (see the writer for the rungs).
    bool Read(platform::ByteReader& in, int fileVersion);
    bool Write(platform::ByteWriter& out, int fileVersion) const;
    // A new object read as Read does; null when the read failed.
    static std::unique_ptr<TrackObject> ReadNew(platform::ByteReader& in, int fileVersion);
    // The same in the memory of an object no longer needed, which first gets
    // every default (null: a new object).
    static std::unique_ptr<TrackObject> ReadNew(platform::ByteReader& in, int fileVersion,
                                                std::unique_ptr<TrackObject> spare);

    int32_t x = 8192; // half-feet
    int32_t z = 8192;
    int32_t y = 100; // 2-ft steps
    float theta = 0.0f;
    float phi = 0.0f;
    float psi = 0.0f;
    int32_t length = 64; // box size in feet, when there is no model
    int32_t width = 64;
    int32_t height = 20;
    float mass = 0.0f;
    float bvel[3] = {0.0f, 0.0f, 0.0f}; // x, z, y
    float p = 0.0f;
    float q = 0.0f;
    float r = 0.0f;
    int32_t type = kObjectDefault;
    int32_t flags = 0;
    int32_t priority = 0;
    LightParams light;
    FogParams fog;
    int32_t checkpointNumber = 0;
    int32_t heightAboveGround = 0; // 2-ft steps
    int32_t checkpointSplit = 0;
    int32_t lane = 0;
    // 1/256 of a step; while the object is lifted for a move it holds the
    // fraction of its height above ground instead.
    int16_t yFraction = 0;
    int16_t xFraction = 0; // 1/256 of a half-foot
    int16_t zFraction = 0;
    int32_t cabOffset[3] = {0, 0, 0}; // whole feet, x, z, y

private:
    // Read into an object that holds the defaults.
    bool ReadFresh(platform::ByteReader& in, int fileVersion);

    std::string continuousSound_ = "NULL.WAV";
    std::string impactSound_ = "NULL.WAV";
    std::string modelName_;
    std::string cabModelName_;
    CTrackModel* model_ = nullptr;
    CTrackModel* cabModel_ = nullptr;
};

// The rungs of the project file's version ladder that objects raise.
bool IsLongSoundName(std::string_view name);         // longer than 12 characters
bool LightUsesBrightness(const TrackObject& object); // a light whose brightness is not 1
bool LightUsesAimOffset(const TrackObject& object);  // a light whose aim offset is not 0 (NaN counts)
bool LightUsesAllWeather(const TrackObject& object); // a light shown in all weathers
// The lowest file version that holds this object.
int MinimumVersionForObject(const TrackObject& object);
