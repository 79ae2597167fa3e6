#pragma once

// Laying a texture pattern over the whole terrain as the track's ground,
// taking it off again, and the one-level undo of either. The view keeps one
// undo record and the two flags that say it is held; what changes the track
// and which text the status bar shows are decided here, without a window.

#include "roads/TileChange.h"
#include "track/TrackPOD.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CTexturePattern;

// What a ground change replaced: the ground pattern before it and the tiles it
// repainted. Plain values, so it outlives a texture or track change safely.
struct GroundPatternUndo
{
    int32_t worldCells = 0; // the world's side when the change was made
    std::string name;       // the previous ground pattern's, at most 39 characters
    int32_t width = 0;      // 0: there was none
    int32_t height = 0;
    std::array<uint16_t, GroundPattern::kMaxCells> cells{};
    std::vector<TileChange> changes; // column, row, tile before, tile after
};

// Puts the pattern's textures the track lacks into the track, asking the user
// first. False when they are not all there; declined tells that the user said
// No (the loader shows its own text for any other failure).
using GroundTextureLoader = std::function<bool(const std::string& patternName,
                                               const std::vector<std::string>& names, bool& declined)>;

struct GroundPatternOutcome
{
    bool changed = false; // the ground pattern and the tiles changed
    std::string status;   // for the status bar; empty when there is nothing to say
};

inline constexpr const char* kGroundPatternSizeText =
    "A ground pattern must be 2, 4, 8, 16 or 32 tiles on each side";

// The pattern's texture names in order, up to the first empty entry.
std::vector<std::string> GroundPatternTextureNames(const CTexturePattern& pattern);

// The track's ground pattern is the one of that name (case counts).
bool IsTrackGroundPattern(const CTrackPOD& track, std::string_view name);

// What the "Use as track ground" item shows for a pattern: checked when it is
// the ground, enabled when it is the ground or has a size a ground may have.
struct GroundPatternMenuState
{
    bool checked = false;
    bool enabled = false;
};
GroundPatternMenuState GroundPatternMenuStateFor(const CTrackPOD& track, const CTexturePattern& pattern);

// "Use as track ground": makes the pattern the track's ground, or takes it
// off when it already is. On success the undo record holds what it replaced.
GroundPatternOutcome UseAsTrackGround(CTrackPOD& track, const CTexturePattern& pattern,
                                      GroundPatternUndo& undo, const GroundTextureLoader& loadTextures);

// Takes the last ground change back: the previous ground pattern returns, and
// of the repainted tiles only those that still show the change get their old
// tile. Nothing is restored when the world's size changed since. The record's
// change list is empty afterwards in every case.
GroundPatternOutcome UndoGroundPattern(CTrackPOD& track, GroundPatternUndo& undo);
