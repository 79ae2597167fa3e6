#pragma once

// The track's counts beside the game's limits, as the Statistics command
// shows them.

#include <string>

class CTrackPOD;

struct TrackStatistics
{
    int textures = 0; // occupied terrain texture slots
    int models = 0;
    int modelTextures = 0;
    int courseSegments = 0; // of the main course
    int sceneryObjects = 0;
    std::string objectLimitText; // "max 16384" on version-6 tracks, else "max 4096"
    int groundBoxes = 0;
    int ramps = 0;  // objects of type 99
    int moving = 0; // types 10 and 13
    int lights = 0; // type 12
    int sounds = 0;
    int fogBoxes = 0;         // type 14
    int waterfallMists = 0;   // mist volumes that get one of the game's fog slots
    int droppedMists = 0;     // mist volumes that get none
    int fogSlotsInUse = 0;    // mists kept + fog boxes
    std::string fogTotalText; // "/ 64" or "/ 64 - %d dropped"
};

// Solves the waterfalls for their mist volumes; the track is not changed.
TrackStatistics CollectTrackStatistics(CTrackPOD& track);
