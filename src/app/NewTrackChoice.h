#pragma once

// The kind of track the next File > New makes. The application sets it just
// before the platform's File > New and puts the defaults back right after, so
// it only ever applies to the track made inside that one command.

struct NewTrackChoice
{
    int gridMode = -1;    // terrain mode 1..3; -1 keeps the new track's Traditional 8-bit grid
    int heightClass = -1; // -1 Classic; 1 Tall Heights V6; 2 Standard V6
    int worldCells = 256; // 256 or 512
};

NewTrackChoice& PendingNewTrack();
