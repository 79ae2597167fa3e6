#pragma once

// Terrain edits as one undo step each: a brush application and the terrain
// area clipboard ("Copy Area" and "Paste Area" of the Terrain menu). The view
// routes input here and then refreshes what changed; when the result says
// the lake check took the edit back, it shows the message (with a warning
// icon, the caption as title), leaves the document unmodified and, while the
// left button is down, blocks the brush stroke (TerrainBrush::strokeBlocked).

#include "track/TerrainBrush.h"
#include "track/TerrainUndo.h"

#include <cstdint>
#include <vector>

class CTrackPOD;
class CTerrainGrid;

struct TerrainEditResult
{
    // The heights were changed (and, unless check.cancelled, the change stands).
    bool applied = false;
    // The window of grid points written (left and top may lie outside the
    // world; the Full Map's wraps), in the points of the mode's grid.
    BrushWindow changed;
    TerrainEditCheck check;
};

// One brush application centred on the grid point (x, z) of the current
// mode's grid (the 8-ft point on the Full Map): the undo step, the stamp and
// the lake check with the title "The terrain edit".
TerrainEditResult ApplyTerrainBrushStep(CTrackPOD& track, TerrainUndo& undo, const TerrainBrush& brush, int x,
                                        int z);

// A block of heights of the brush's turned extent, not on the system clipboard.
struct TerrainClipboard
{
    static constexpr int kSide = 160;

    int width = 0; // grid points, 1..159; 0 while empty
    int height = 0;
    bool fine = false; // copied from a Full Map
    // 1/128 ft, row-major, width x height.
    std::vector<int32_t> values = std::vector<int32_t>(std::size_t(kSide) * kSide);

    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

// Copies the brush's turned extent centred on (x, z): around the 8-ft point
// with wrap on the Full Map; around the grid point without wrap otherwise
// (entries for points outside the world keep what they held). False when the
// brush has no extent.
bool CopyTerrainArea(const CTerrainGrid& grid, const TerrainBrush& brush, int x, int z,
                     TerrainClipboard& clipboard);
// The clipboard holds a block copied in the grid kind the terrain has now
// (the Full Map or the 32-ft grid).
bool CanPasteTerrainArea(const TerrainClipboard& clipboard, const CTerrainGrid& grid);
// Pastes the block centred on (x, z) as one undo step, with the lake check
// titled "Paste Area". Nothing happens when it cannot be pasted.
TerrainEditResult PasteTerrainArea(CTrackPOD& track, TerrainUndo& undo, const TerrainClipboard& clipboard,
                                   int x, int z);
