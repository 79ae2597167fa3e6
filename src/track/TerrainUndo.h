#pragma once

// Terrain undo and the lake check: every terrain height edit is one undo step.
// Before it changes heights an edit saves the heights of the grid mode in use,
// the lakes and the waterfalls (Save); after the change the lakes are solved
// again on the new ground (CheckLakesAfterEdit), and when a lake gains an
// error it did not have the edit is taken back and the caller is told which
// lake and why. Edit > Undo restores the last saved step (Undo); there is one
// level and no redo.
//
// An edit taken back by the lake check leaves the track and the undo exactly
// as they were before it: the step saved before the refused edit stays
// available to Edit > Undo.

#include "track/LakeCheckCache.h"
#include "track/TerrainGrid.h"
#include "water/LakeSet.h"
#include "water/WaterfallList.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

struct TerrainUndoSnapshot
{
    bool valid = false;
    int cells = 0;
    TerrainMode mode = kTerrainTraditional8;
    std::vector<uint8_t> heights8;  // cells x cells; empty when none was saved
    std::vector<int32_t> heights16; // cells x cells, when the track had them
    std::vector<int32_t> fullMap;   // (4 x cells)^2, when the track had it
    bool objectsMoved = false;      // the edit also moved the terrain followers
    bool waterMoved = false;        // the edit also changed the track's water level ...
    int32_t savedWater = 0;         // ... which was this before it
    CLakeSet lakes;
    CWaterfallList waterfalls;
};

// A lake that gained an error: its 0-based index and the lowest new error bit.
struct NewLakeError
{
    int lake = -1;
    int bit = 0;
};

// The lake check's verdict on an edit.
struct TerrainEditCheck
{
    bool cancelled = false;
    // When cancelled: the message box's caption (the edit's title) and text,
    // shown with a warning icon.
    std::string caption;
    std::string message;
};

// The message of a lake check that took an edit back.
std::string LakeCheckCancelMessage(std::string_view title, int lake, int bit);
inline constexpr const char* kLakeCheckMemoryMessage =
    "Not enough memory to check the lakes; the change was not made.";

// A lake of the track that gains an error when solved on ground with the
// main water level: compared lake by lake with reference, or with the error
// bits the track's lakes hold now when reference is null. Refreshes the
// track's waterfall notches first. None when no lake gains an error.
std::optional<NewLakeError> FindNewLakeError(CTrackPOD& track, const LakeGround& ground, int32_t mainWater,
                                             const CLakeSet* reference);

class TerrainUndo
{
public:
    // Takes the undo step of an edit that is about to change heights. When a
    // copy cannot be allocated the step is not valid: the edit may go ahead,
    // but it can neither be undone nor taken back.
    void Save(CTrackPOD& track);
    // The same, with the lakes as they were before a lake dialog changed them.
    void SaveWithLakes(CTrackPOD& track, const CLakeSet& lakes);
    // The edit of the last Save also moved the terrain followers, or changed
    // the water level from savedWater.
    void NoteObjectsMoved();
    void NoteWaterMoved(int32_t savedWater);

    // The lake check after an edit (title: "The terrain edit", "Paste Area",
    // ...). When a lake gains an error (or memory for the check runs out) and
    // the step saved before the edit can restore it, the heights, lakes,
    // waterfalls, followers and water level go back, the undo is as it was
    // before the edit and the result says what to show.
    TerrainEditCheck CheckLakesAfterEdit(CTrackPOD& track, std::string_view title,
                                         const CLakeSet* reference = nullptr);

    // Edit > Undo of the terrain: true when the terrain changed back. A step
    // saved in another grid mode or world size is dropped and nothing changes.
    bool Undo(CTrackPOD& track);
    // Forgets the step (after grid conversions, world size changes, imports
    // that switch the grid).
    void Discard();
    // Whether Edit > Undo has a terrain step to restore.
    bool IsUsable(const CTrackPOD& track) const;

    // Puts the saved heights back (lakes and waterfalls are left to the caller).
    void RestoreHeights(CTrackPOD& track) const;

    // The lakes as the last check solved them, and how many of them it solved
    // again (all when it could not tell which an edit reached).
    const CLakeSet& CheckedLakes() const { return checkLakes_; }
    int LastCheckSolvedCount() const { return check_.cache.LastSolvedCount(); }
    // The check's ground and solve memory, for the view's lake refresh to go on from.
    LakeCheckMemory& CheckMemory() { return check_; }

    const TerrainUndoSnapshot& Current() const { return slots_[current_]; }
    TerrainUndoSnapshot& Current() { return slots_[current_]; }

private:
    // Two slots, so that a Save keeps the step before it until the lake check
    // has let the edit stand; each keeps its buffers between saves.
    std::array<TerrainUndoSnapshot, 2> slots_;
    int current_ = 0;
    // Set by Save: the other slot holds the undo as it was before that edit.
    bool previousKept_ = false;
    CLakeSet checkLakes_;
    // The last check's ground and lakes: a stroke's checks redo only what its
    // stamps reach; the ground buffer is kept so that they take no fresh memory.
    LakeCheckMemory check_;
};
