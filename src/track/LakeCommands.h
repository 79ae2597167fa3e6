#pragma once

// The lake commands of the view's context menu and the arithmetic of the Lake
// dialog. Each command works on the track's lakes for one context cell; the
// caller re-solves the lakes through resolve (the view keeps its own solve
// state) and shows the returned message with an information icon.

#include "water/LakeSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CTrackPOD;
class TerrainUndo;

inline constexpr const char* kLakeTableFullMessage = "This track already has the most lakes there can be.";
inline constexpr const char* kNoBasinMessage = "No basin here - the ground falls away.";
inline constexpr const char* kDrainsIntoMainWaterMessage = "This square drains into the main water.";
inline constexpr const char* kLakeOutOfMemoryMessage = "Out of memory.";

using LakeResolve = std::function<void()>;

struct CreateLakeResult
{
    // The new lake's index, or -1 (message says why).
    int lake = -1;
    std::string message;
    // The lakes as they were before the new one; the undo step after OK.
    std::unique_ptr<CLakeSet> prior;
};

// Finds the basin of the cell and its water height and appends a reflective
// lake seeded there, then re-solves. Nothing changes when it fails.
CreateLakeResult CreateLakeAt(CTrackPOD& track, int x, int z, const LakeResolve& resolve);

struct LakeCommandResult
{
    bool changed = false;
    std::string message; // shown when not empty
};

// Adds the cell as a seed of the lake; a seed that puts the lake in error is
// taken back at once and the message lists why. One undo step when kept.
LakeCommandResult AddSeedToLake(CTrackPOD& track, TerrainUndo& undo, int lake, int x, int z,
                                const LakeResolve& resolve);
// Deletes the lake under the cell; its waterfalls keep its height.
LakeCommandResult DeleteLakeAt(CTrackPOD& track, TerrainUndo& undo, int x, int z, const LakeResolve& resolve);
// Removes the seed on the cell from a lake that keeps at least one.
LakeCommandResult RemoveLakeSeedAt(CTrackPOD& track, TerrainUndo& undo, int x, int z,
                                   const LakeResolve& resolve);

// "That square cannot join this lake:" and a line per error bit in added.
std::string SeedRefusalText(int32_t added);

// ---- The Lake dialog's texts and height rules ----

// printf's "%g" in the "C" locale.
std::string FormatLakeNumber(double value);
// The height field: steps ("%g" of h x 0.25) on classic tracks, feet ("%.2f" of h x 0.5) on version 6.
std::string LakeHeightText(int32_t height, bool version6);
// The label beside the field.
std::string LakeFeetLabel(int32_t height, bool version6);
std::string LakeHoldText(int32_t hold, bool version6);
// Each error bit's sentence with its details, lines ended by "\r\n"; shift is the lake set's.
std::string LakeProblemText(const LakeEntry& lake, int shift);
std::string LakeMirrorNote(int waterHeights);
// The typed height in 0.5-ft units (unclamped on classic tracks).
int32_t ParseLakeHeight(std::string_view text, bool version6, int32_t maxLakeHeight);
// The hold height the dialog shows: recomputed over the notches when the lake has them.
int32_t LakeHoldHeightShown(CTrackPOD& track, int lake);
// A wanted height limited to the hold height, raised to the lowest valid one, clamped to the ceiling.
int32_t LimitLakeHeight(CTrackPOD& track, int lake, int32_t wanted);
