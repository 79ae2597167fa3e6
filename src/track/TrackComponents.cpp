/*
 * Copies a track's editable settings into a TrackComponents value and writes an edited copy back.
 * Reading converts stored values to their displayed form; writing compares the edit with the track
 * and reverses the conversion where they differ. Race settings and water level have their own
 * helpers, because a change there can also alter checkpoints or be refused on account of a lake.
 * Results the caller must act on are gathered in ComponentsWriteResult, and the functions at the
 * end word two messages for the user.
 */
#include "track/TrackComponents.h"

#include "platform/NumberText.h"
#include "track/TerrainUndo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The race type picks a choice first, then parallel or drag rules override it, so a rally track
// with parallel rules shows Parallel. A drag race type alone shows Drag with newStyleDrag false.
// An unknown race type shows as Circuit.
RaceChoiceState RaceChoiceFromTrack(int raceType, int raceRulesMode, int raceRulesFlag)
{
    RaceChoiceState state;
    switch (raceType) {
    case kRaceRally:
        state.choice = kChoiceRally;
        break;
    case kRaceRumble:
        state.choice = kChoiceRumble;
        break;
    case kRaceDrag:
        state.choice = kChoiceDrag;
        break;
    default:
        state.choice = kChoiceCircuit;
        break;
    }
    if (raceRulesMode == kRaceRulesParallel) {
        state.choice = kChoiceParallel;
    } else if (raceRulesMode == kRaceRulesDrag) {
        state.choice = kChoiceDrag;
        state.newStyleDrag = true;
        // The flag is inverted: 0 means looped, and RaceSettingsFromChoice writes it back the same
        // way.
        state.loopedCourse = raceRulesFlag == 0;
    }
    state.splitCheckpoints = raceRulesMode == kRaceRulesRace;
    return state;
}

// New-style drag and parallel leave raceType empty, so the track keeps the type it had; circuit,
// rally, rumble and old-style drag set one. Rumble does not look at splitCheckpoints, and an
// unknown choice returns the defaults.
RaceSettings RaceSettingsFromChoice(const RaceChoiceState& state)
{
    RaceSettings settings;
    switch (state.choice) {
    case kChoiceCircuit:
    case kChoiceRally:
        settings.raceType = state.choice == kChoiceCircuit ? kRaceCircuit : kRaceRally;
        settings.raceRulesMode = state.splitCheckpoints ? kRaceRulesRace : kRaceRulesNone;
        break;
    case kChoiceRumble:
        settings.raceType = kRaceRumble;
        break;
    case kChoiceDrag:
        if (state.newStyleDrag) {
            settings.raceRulesMode = kRaceRulesDrag;
            settings.raceRulesFlag = state.loopedCourse ? 0 : 1;
        } else {
            settings.raceType = kRaceDrag;
        }
        break;
    case kChoiceParallel:
        settings.raceRulesMode = kRaceRulesParallel;
        break;
    default:
        break;
    }
    return settings;
}

TrackComponents ReadTrackComponents(const CTrackPOD& track)
{
    TrackComponents c;
    if (track.backdropModel)
        c.backdropName = platform::AsciiUpper(track.backdropModel->GetName());
    c.arena = track.stadiumFlag;
    c.arenaCentreX = track.stadiumX;
    c.arenaCentreY = track.stadiumZ;
    c.arenaSizeX = track.stadiumSx;
    c.arenaSizeY = track.stadiumSz;
    c.gridSize = track.GetWorldCells();
    // A missing or empty fog map reads as palette 0.
    c.palette = track.fogMap && !track.fogMap->empty() ? track.fogMap->front() : 0;
    c.comment = track.comment;
    c.trackName = track.trackName;
    c.worldName = track.worldName;
    c.worldNameFromTrackName = track.worldNameAuto;
    c.race = RaceChoiceFromTrack(track.raceType, track.raceRulesMode, track.raceRulesFlag);
    // The track counts water in quarter steps, so a stored 10 reads as 2.5; WriteWater multiplies
    // by 4 to get back.
    c.waterLevel = track.GetWaterLevel() * 0.25;
    c.feetWater = track.IsVersion6Track();
    c.maxWaterLevel = track.GetMaxWaterLevel();
    c.soundTheme = track.soundTheme;
    c.pictures = {track.browseBitmap, track.iconBitmap, track.infoPhoto};
    c.music = track.music;
    c.hdArt = track.hdArt;
    c.infoPhotoName = track.GetInfoPhotoName();
    c.worldNameForArt = track.worldName;
    // WriteTrackComponents matches these maps by position, so its list must keep this order.
    c.detailMaps = {track.terrainDetailNormalMap, track.terrainMask, track.waterDetailNormalMap,
                    track.waterMask};
    const std::span<const uint8_t> description = platform::BlobBytes(track.infoDescription);
    const auto end = std::find(description.begin(), description.end(), uint8_t(0));
    c.infoDescription.assign(description.begin(), end);
    c.mtm2 = track.IsMTM2();
    return c;
}

namespace {

// The race settings written back and what they did to the checkpoints.
void WriteRace(CTrackPOD& track, const RaceChoiceState& race, ComponentsWriteResult& result)
{
    // The comparison is made in dialog form because several stored combinations give the same
    // choice. A rumble track with parallel rules reads as Parallel, and leaving that choice alone
    // must not rewrite its settings.
    if (RaceChoiceFromTrack(track.raceType, track.raceRulesMode, track.raceRulesFlag) == race) {
        result.raceRulesMode = track.raceRulesMode;
        return;
    }
    const int before = track.raceRulesMode;
    const RaceSettings settings = RaceSettingsFromChoice(race);
    if (settings.raceType)
        track.SetRaceType(*settings.raceType);
    track.SetRaceRules(settings.raceRulesMode, settings.raceRulesFlag);
    result.changed = true;
    result.raceRulesMode = track.raceRulesMode;
    // Runs on the switch into race rules, which is why the old mode was saved above. Checkpoints
    // on split 2 move to split 1, lane 0; the others keep their split and lane.
    if (track.raceRulesMode == kRaceRulesRace && before != kRaceRulesRace) {
        // Split checkpoints know only splits 0 and 1.
        for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
            if (TrackObject* object = track.objects.Get(i); object && object->checkpointSplit == 2) {
                object->checkpointSplit = 1;
                object->lane = 0;
            }
    }
    result.raceRulesSwitchedOff = before != kRaceRulesNone && track.raceRulesMode == kRaceRulesNone;
}

void WriteWater(CTrackPOD& track, double value, ComponentsWriteResult& result)
{
    // Rounds to the nearest quarter step: 2.6 gives 10.4, then floor(10.9) = 10, which is 2.5. NaN
    // and infinity become 0. The clamp below works on the double, so a huge value is cut to range
    // before the integer cast.
    const double rounded = std::isfinite(value) ? std::floor(value * 4 + 0.5) : 0.0;
    const int32_t level = static_cast<int32_t>(std::clamp(rounded, 0.0, double(track.GetMaxWaterLevel())));
    if (level == track.GetWaterLevel())
        return;
    LakeGroundSnapshot snapshot(track);
    // An empty list here is reported as out of memory, and the level stays as it was because the
    // lakes could not be checked.
    if (snapshot.lowest.empty()) {
        result.lakeCheckOutOfMemory = true;
        return;
    }
    // The check comes before SetWaterLevel, so a refused level leaves the water untouched and
    // refusedLake names the lake.
    if (snapshot.filled) {
        if (const std::optional<NewLakeError> error =
                FindNewLakeError(track, snapshot.ground, level, nullptr)) {
            result.refusedLake = error->lake;
            return;
        }
    }
    result.dropTerrainUndo = !track.lakes.IsEmpty();
    track.SetWaterLevel(level);
    result.waterChanged = true;
    result.changed = true;
}

bool SetBlob(platform::Blob& stored, const platform::Blob& edited)
{
    if (platform::SameBlob(stored, edited))
        return false;
    stored = edited;
    return true;
}

} // namespace

ComponentsWriteResult WriteTrackComponents(CTrackPOD& track, const TrackComponents& edited)
{
    ComponentsWriteResult result;

    // Names.
    if (track.comment != edited.comment) {
        track.SetComment(edited.comment);
        result.changed = true;
    }
    if (track.trackName != edited.trackName) {
        track.SetTrackName(edited.trackName);
        result.changed = true;
    }
    if (edited.worldNameFromTrackName) {
        // The track name must already be written, since the world name is derived from it. If the
        // automatic mark is already set, an empty derived name triggers no update.
        const std::string derived = MakeWorldName(track.trackName, CTrackPOD::kWorldNameCapacity);
        if (!track.worldNameAuto || (!derived.empty() && derived != track.worldName)) {
            track.SetWorldNameFromTrackName();
            result.changed = true;
        }
    } else if (track.worldNameAuto || track.worldName != edited.worldName) {
        if (track.SetWorldName(edited.worldName))
            result.changed = true;
    }

    WriteRace(track, edited.race, result);
    // A refused water level does not stop the write; the steps below still run.
    WriteWater(track, edited.waterLevel, result);

    if (track.soundTheme != edited.soundTheme) {
        track.soundTheme = edited.soundTheme;
        result.changed = true;
    }
    // With |= the call on the right runs even when changed is already true; a short-circuiting ||
    // would skip the later replacements.
    result.changed |= SetBlob(track.browseBitmap, edited.pictures[0]);
    result.changed |= SetBlob(track.iconBitmap, edited.pictures[1]);
    result.changed |= SetBlob(track.infoPhoto, edited.pictures[2]);
    result.changed |= SetBlob(track.music, edited.music);
    for (int i = 0; i < 3; ++i) {
        if (platform::SameBlob(track.hdArt[i].blob, edited.hdArt[i].blob))
            continue;
        track.SetHDArt(i, edited.hdArt[i].blob, edited.hdArt[i].tag);
        result.changed = true;
    }

    // Detail maps, each with its extension.
    std::array<TaggedBlob*, 4> maps{&track.terrainDetailNormalMap, &track.terrainMask,
                                    &track.waterDetailNormalMap, &track.waterMask};
    for (int kind = 0; kind < 4; ++kind) {
        if (platform::SameBlob(maps[kind]->blob, edited.detailMaps[kind].blob))
            continue;
        const platform::Blob& blob = edited.detailMaps[kind].blob;
        const std::string& tag = edited.detailMaps[kind].tag;
        switch (kind) {
        case 0:
            track.SetTerrainDetailNormal(blob, tag);
            break;
        case 1:
            track.SetTerrainMask(blob, tag);
            break;
        case 2:
            track.SetWaterDetailNormal(blob, tag);
            break;
        default:
            track.SetWaterMask(blob, tag);
            result.waterMaskChanged = true;
            break;
        }
        result.detailMapsChanged = true;
        result.changed = true;
    }

    // The description: a blank one is removed; the stored block ends in a NUL.
    const std::span<const uint8_t> stored = platform::BlobBytes(track.infoDescription);
    const std::string current(stored.begin(), std::find(stored.begin(), stored.end(), uint8_t(0)));
    if (current != edited.infoDescription) {
        // Blank means no byte above 32, so spaces and line breaks alone count as blank. The
        // unsigned cast keeps bytes of 128 and up from turning negative, and so passing for
        // blanks, where char is signed.
        const bool blank = std::none_of(edited.infoDescription.begin(), edited.infoDescription.end(),
                                        [](char c) { return static_cast<unsigned char>(c) > 32; });
        if (blank) {
            if (track.infoDescription) {
                track.infoDescription = nullptr;
                result.changed = true;
            }
        } else {
            std::vector<uint8_t> bytes(edited.infoDescription.begin(), edited.infoDescription.end());
            bytes.push_back(0);
            track.infoDescription = platform::MakeBlob(std::move(bytes));
            result.changed = true;
        }
    }

    // The arena.
    if (track.stadiumX != edited.arenaCentreX || track.stadiumZ != edited.arenaCentreY ||
        track.stadiumSx != edited.arenaSizeX || track.stadiumSz != edited.arenaSizeY) {
        track.stadiumX = edited.arenaCentreX;
        track.stadiumZ = edited.arenaCentreY;
        track.stadiumSx = edited.arenaSizeX;
        track.stadiumSz = edited.arenaSizeY;
        result.changed = true;
    }

    // Palette and game.
    if (!edited.mtm2) {
        // A track that is not MTM2 loses its fog map. For MTM2 a different palette only raises
        // paletteChanged; the fog map and the changed flag are left for the caller to deal with.
        if (track.fogMap) {
            track.SetFogMap({});
            result.paletteRemoved = true;
            result.changed = true;
        }
    } else if (!track.fogMap || track.fogMap->empty() || track.fogMap->front() != edited.palette) {
        result.paletteChanged = true;
    }
    // Rewrites bit 0 alone: flags of 6 become 7 with MTM2 on, and 7 becomes 6 with it off.
    const uint32_t flags = (track.gameFlags & ~1u) | (edited.mtm2 ? 1u : 0u);
    if (flags != track.gameFlags) {
        track.gameFlags = flags;
        result.changed = true;
    }
    return result;
}

// Takes the 0-based refusedLake value, so lake 0 is shown as Lake 1.
std::string WaterLevelRefusedText(int lake)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "The water level was not changed: it would reach Lake %d. Delete or lower the lake first.",
                  lake + 1);
    return text;
}

// The limit in the text comes from kGameCheckpointLimit, so changing the constant changes the
// message too.
std::string CheckpointsOverText(int count)
{
    char text[200];
    std::snprintf(
        text, sizeof text,
        "The track has %d checkpoints, over the %d the game can hold. Write POD will refuse until some "
        "are removed.",
        count, kGameCheckpointLimit);
    return text;
}
