#pragma once

// The track's components as the Track Components dialog edits them (names,
// race choice, water level, pictures, music, detail maps, description, arena,
// palette, game), read from a track and written back: only what differs from
// the track is set, so an unchanged set leaves the track as it was.

#include "platform/Blob.h"
#include "track/TrackPOD.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// ---- Race choice: the dialog's "Type" radios and race-rules boxes ----
enum RaceChoice : int
{
    kChoiceCircuit = 0,
    kChoiceRally = 1,
    kChoiceRumble = 2,
    kChoiceDrag = 3,
    kChoiceParallel = 4,
};

struct RaceChoiceState
{
    int choice = kChoiceCircuit;
    bool newStyleDrag = false;
    bool loopedCourse = false;
    bool splitCheckpoints = false;
    bool operator==(const RaceChoiceState&) const = default;
};
// What the dialog shows for the track's race type and race rules.
RaceChoiceState RaceChoiceFromTrack(int raceType, int raceRulesMode, int raceRulesFlag);

struct RaceSettings
{
    std::optional<int> raceType; // none: unchanged
    int raceRulesMode = 0;
    int raceRulesFlag = 1;
    bool operator==(const RaceSettings&) const = default;
};
// What the track gets for the dialog's race choice.
RaceSettings RaceSettingsFromChoice(const RaceChoiceState& state);

// ---- The components ----
struct TrackComponents
{
    std::string backdropName; // upper case
    bool arena = false;
    int16_t arenaCentreX = 127;
    int16_t arenaCentreY = 127;
    int16_t arenaSizeX = 18;
    int16_t arenaSizeY = 18;
    int gridSize = 256;
    int palette = 0; // the fog map's first byte
    std::string comment;
    std::string trackName;
    std::string worldName;
    bool worldNameFromTrackName = true;
    RaceChoiceState race;
    double waterLevel = 0; // 2-ft steps with quarter steps
    bool feetWater = false;
    int maxWaterLevel = 1020;
    int soundTheme = 0;
    std::array<platform::Blob, 3> pictures; // browse, icon or zoom, info photo
    platform::Blob music;
    std::array<TaggedBlob, 3> hdArt;
    std::string infoPhotoName;
    std::string worldNameForArt;
    std::array<TaggedBlob, 4> detailMaps; // terrain normal, terrain mask, water normal, water mask
    std::string infoDescription;          // the stored block up to its first NUL
    bool mtm2 = false;
};

TrackComponents ReadTrackComponents(const CTrackPOD& track);

// What writing the components back did, for the caller's messages and caches.
struct ComponentsWriteResult
{
    bool changed = false;              // anything of the track changed
    bool raceRulesSwitchedOff = false; // race rules were on and are off now
    int raceRulesMode = 0;             // the track's race rules afterwards
    bool waterChanged = false;
    bool dropTerrainUndo = false; // the level moved on a track with lakes
    int refusedLake = -1;         // 0-based lake the new level would reach
    bool lakeCheckOutOfMemory = false;
    bool detailMapsChanged = false;
    bool waterMaskChanged = false;
    bool paletteRemoved = false; // not an MTM2 track: the fog map went
    bool paletteChanged = false; // the caller changes the palette to the choice
};

// Writes back every value that differs from the track (names, race, water
// level with its lake check, sound theme, blobs, detail maps, description,
// arena, the fog map of a track that is not MTM2, the game flag). The
// backdrop, the palette's new colours and the caches are the caller's.
ComponentsWriteResult WriteTrackComponents(CTrackPOD& track, const TrackComponents& edited);

// "The water level was not changed: it would reach Lake %d. ..." (lake 0-based).
std::string WaterLevelRefusedText(int lake);
inline constexpr const char* kWaterLevelCaption = "Water level";
inline constexpr int kGameCheckpointLimit = 100;
// "The track has %d checkpoints, over the %d the game can hold. ..."
std::string CheckpointsOverText(int count);
