#pragma once

// What the ground-box tools do to the track's box table: insert, paste, copy,
// delete, turn, mirror, paint and new heights. The view keeps the picks and the
// display meshes; these only change the track and say which boxes need new meshes.

#include "track/GroundBox.h"

#include <cstdint>
#include <memory>
#include <vector>

class CTrackPOD;

// Face words: bits 0..11 the texture slot, bit 12 mirror, bit 13 a further
// orientation flag, bits 14..15 quarter turns.
inline constexpr uint16_t kBoxFaceTextureMask = 0x0FFF;
inline constexpr uint16_t kBoxFaceMirrorBit = 0x1000;
inline constexpr int kBoxFaceTurnShift = 14;
inline constexpr int kBoxFaceTop = 4;

// The paint scopes of the ground-box bar.
enum BoxPaintScope : int
{
    kPaintFace = 1,
    kPaintSides = 2,
    kPaintTopBottom = 3,
    kPaintAllFaces = 4,
};

// Whether a box stands on a cell: a Classic track asks its 8-bit high layer,
// a version-6 track its table.
bool HasGroundBoxAt(CTrackPOD& track, int cellX, int cellZ);

// A new one-cell box on a free cell in the first empty slot, with the given
// heights (not clamped) and, for texture 0 or more, that texture on all six
// faces. The slot, or -1 when the cell has a box or the table is full.
int InsertGroundBox(CTrackPOD& track, int cellX, int cellZ, int32_t low, int32_t high, int texture);

// A one-cell box made from a copied one: heights brought into what the track
// can hold, the faces of the copy. The slot, or -1 as for InsertGroundBox.
int PasteGroundBox(CTrackPOD& track, int cellX, int cellZ, const GroundBox& copied);

// The fields a copy keeps: width, depth, low, high and the six faces.
void CopyGroundBox(const GroundBox& box, GroundBox& copied);

// Removes the box of a slot and clears its cell in both layers. The slots of
// the boxes on the four neighbouring cells go to neighbours (their hidden sides
// change). The removed record, or null when the slot is empty.
std::unique_ptr<GroundBox> DeleteGroundBox(CTrackPOD& track, int slot, std::vector<int>& neighbours);

// The slots of the boxes on the four cells beside a cell.
std::vector<int> NeighbourGroundBoxes(const CTrackPOD& track, uint32_t cellX, uint32_t cellZ);

// Toggles the mirror bit of one face; false for a face outside 0..5.
bool MirrorBoxFace(GroundBox& box, int face);
// One quarter turn more (3 goes back to 0), the other bits kept.
bool RotateBoxFace(GroundBox& box, int face);
// The texture of the faces a scope chooses (face for kPaintFace), flags kept.
// A scope outside 1..4 changes nothing.
void PaintBoxFaces(GroundBox& box, int scope, int face, int texture);

// New heights for a box, mid height and its cell's layer bytes with them;
// false (nothing changed) when the box already has them.
bool SetGroundBoxHeights(CTrackPOD& track, GroundBox& box, int32_t low, int32_t high);

// The bar's Top and Bottom for a picked box: its heights, on a Classic track
// rounded down to whole 2-ft steps.
void GroundBoxBarHeights(const CTrackPOD& track, const GroundBox& box, int32_t& top, int32_t& bottom);
