/*
 * Holds the program's one shared choice, made with defaults on first call.
 */
#include "app/NewTrackChoice.h"

NewTrackChoice& PendingNewTrack()
{
    static NewTrackChoice choice;
    return choice;
}
