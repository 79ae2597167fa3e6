// The ground-box tools' changes to the track.

#include "track/GroundBoxEdit.h"

#include "track/TrackPOD.h"
#include "track/Units.h"

#include <memory>

namespace {

bool CellInWorld(const CTrackPOD& track, int cellX, int cellZ)
{
    return cellX >= 0 && cellZ >= 0 && cellX < track.GetWorldCells() && cellZ < track.GetWorldCells();
}

// Copies a box's heights into its cell of the two byte layers. The layer pointers are used without
// a test, so the box's cell must lie in the world.
void WriteLayers(CTrackPOD& track, const GroundBox& box)
{
    const int x = static_cast<int>(box.cellX);
    const int z = static_cast<int>(box.cellZ);
    *track.GroundBoxLowAt(x, z) = static_cast<uint8_t>(HeightToByteFloor(box.lowHeight));
    *track.GroundBoxHighAt(x, z) = static_cast<uint8_t>(HeightToByteFloor(box.highHeight));
}

// A one-cell box on a free cell in the first empty slot; null when there is none.
GroundBox* PlaceNewBox(CTrackPOD& track, int cellX, int cellZ, int& slot)
{
    slot = -1;
    // The world test has to come first, because on a Classic track HasGroundBoxAt reads the cell's
    // layer byte directly.
    if (!CellInWorld(track, cellX, cellZ) || HasGroundBoxAt(track, cellX, cellZ))
        return nullptr;
    const long free = track.groundBoxes.FirstFree();
    if (free < 0)
        return nullptr;
    auto box = std::make_unique<GroundBox>();
    box->cellX = static_cast<uint32_t>(cellX);
    box->cellZ = static_cast<uint32_t>(cellZ);
    // The table takes ownership on the next line, so the plain pointer is fetched before the move.
    GroundBox* placed = box.get();
    track.groundBoxes.Set(free, std::move(box));
    slot = static_cast<int>(free);
    return placed;
}

} // namespace

bool HasGroundBoxAt(CTrackPOD& track, int cellX, int cellZ)
{
    if (!track.IsVersion6Track())
        return *track.GroundBoxHighAt(cellX, cellZ) != 0;
    for (std::size_t i = 0; i < track.groundBoxes.Capacity(); ++i) {
        const GroundBox* box = track.groundBoxes.Get(static_cast<long>(i));
        // Comparing as 64-bit values keeps a cell of -1 from matching a stored 0xFFFFFFFF.
        if (box && static_cast<int64_t>(box->cellX) == cellX && static_cast<int64_t>(box->cellZ) == cellZ)
            return true;
    }
    return false;
}

int InsertGroundBox(CTrackPOD& track, int cellX, int cellZ, int32_t low, int32_t high, int texture)
{
    int slot = -1;
    GroundBox* box = PlaceNewBox(track, cellX, cellZ, slot);
    if (!box)
        return -1;
    // Both heights are set before Derive and WriteLayers, which read them from the box.
    box->lowHeight = low;
    box->highHeight = high;
    box->Derive();
    WriteLayers(track, *box);
    // The whole word is replaced, so mirror and turn bits come from the given value too. A
    // negative texture leaves the new box's zero words.
    if (texture >= 0)
        for (uint16_t& word : box->textures)
            word = static_cast<uint16_t>(texture);
    track.UpdateHeightScale();
    return slot;
}

int PasteGroundBox(CTrackPOD& track, int cellX, int cellZ, const GroundBox& copied)
{
    int slot = -1;
    GroundBox* box = PlaceNewBox(track, cellX, cellZ, slot);
    if (!box)
        return -1;
    int32_t low = copied.lowHeight;
    int32_t high = copied.highHeight;
    ClampGroundBoxHeights(low, high, track.IsVersion6Track(), track.IsTall());
    if (track.IsVersion6Track()) {
        // The top is settled against the bottom first, and the bottom is then fitted to that new
        // top, so the two calls depend on their order.
        high = ClampAboveBottom(high, low, track.terrain.GetMaxHeight());
        low = ClampBelowTop(low, high);
    }
    box->lowHeight = low;
    box->highHeight = high;
    // Width and depth of the copy are not taken over, so the centre is that of a single cell at
    // the target.
    box->Derive();
    WriteLayers(track, *box);
    for (int i = 0; i < 6; ++i)
        box->textures[i] = copied.textures[i];
    track.UpdateHeightScale();
    return slot;
}

// Leaves the cell, centre, mid height and drawing handle of the target alone; a paste sets the
// position and derives the rest anew.
void CopyGroundBox(const GroundBox& box, GroundBox& copied)
{
    copied.width = box.width;
    copied.depth = box.depth;
    copied.lowHeight = box.lowHeight;
    copied.highHeight = box.highHeight;
    for (int i = 0; i < 6; ++i)
        copied.textures[i] = box.textures[i];
}

std::vector<int> NeighbourGroundBoxes(const CTrackPOD& track, uint32_t cellX, uint32_t cellZ)
{
    std::vector<int> slots;
    for (std::size_t i = 0; i < track.groundBoxes.Capacity(); ++i) {
        const GroundBox* box = track.groundBoxes.Get(static_cast<long>(i));
        if (!box)
            continue;
        // For cell (5, 7) this accepts boxes at (4, 7) and (6, 7), and the next line those at (5,
        // 6) and (5, 8). Diagonal cells fail both. Only the box's own cell counts, not its width
        // or depth.
        const bool besideX = box->cellZ == cellZ && (box->cellX + 1 == cellX || box->cellX == cellX + 1);
        const bool besideZ = box->cellX == cellX && (box->cellZ + 1 == cellZ || box->cellZ == cellZ + 1);
        if (besideX || besideZ)
            slots.push_back(static_cast<int>(i));
    }
    return slots;
}

std::unique_ptr<GroundBox> DeleteGroundBox(CTrackPOD& track, int slot, std::vector<int>& neighbours)
{
    neighbours.clear();
    // Take hands the record over and empties the slot. The box stays alive in this pointer, so its
    // cell can still be read below, and ownership then goes to the caller.
    std::unique_ptr<GroundBox> box = track.groundBoxes.Take(slot);
    if (!box)
        return nullptr;
    const int x = static_cast<int>(box->cellX);
    const int z = static_cast<int>(box->cellZ);
    *track.GroundBoxLowAt(x, z) = 0;
    *track.GroundBoxHighAt(x, z) = 0;
    neighbours = NeighbourGroundBoxes(track, box->cellX, box->cellZ);
    track.UpdateHeightScale();
    return box;
}

bool MirrorBoxFace(GroundBox& box, int face)
{
    if (face < 0 || face >= 6)
        return false;
    // Exclusive or flips just this bit, so a second call restores the face.
    box.textures[face] ^= kBoxFaceMirrorBit;
    return true;
}

bool RotateBoxFace(GroundBox& box, int face)
{
    if (face < 0 || face >= 6)
        return false;
    const unsigned word = box.textures[face];
    // The mask wraps the two-bit turn count: 0x4005 becomes 0x8005, and 0xC005 goes back to
    // 0x0005.
    const unsigned turns = ((word >> kBoxFaceTurnShift) + 1) & 3;
    box.textures[face] = static_cast<uint16_t>((word & 0x3FFF) | (turns << kBoxFaceTurnShift));
    return true;
}

void PaintBoxFaces(GroundBox& box, int scope, int face, int texture)
{
    int first = 0;
    // A last face below the first makes the loop at the end do nothing, which is how an unknown
    // scope or a face outside 0..5 is ignored.
    int last = -1;
    switch (scope) {
    case kPaintFace:
        if (face >= 0 && face < 6)
            first = last = face;
        break;
    case kPaintSides:
        first = 0;
        last = 3;
        break;
    case kPaintTopBottom:
        first = 4;
        last = 5;
        break;
    case kPaintAllFaces:
        first = 0;
        last = 5;
        break;
    default:
        break;
    }
    // Only the low 12 bits change: 0x5003 painted with texture 7 becomes 0x5007. The texture is
    // masked as well, so a large value cannot spill into the flag bits.
    for (int i = first; i <= last; ++i)
        box.textures[i] = static_cast<uint16_t>((box.textures[i] & ~kBoxFaceTextureMask) |
                                                (static_cast<unsigned>(texture) & kBoxFaceTextureMask));
}

bool SetGroundBoxHeights(CTrackPOD& track, GroundBox& box, int32_t low, int32_t high)
{
    if (box.lowHeight == low && box.highHeight == high)
        return false;
    box.lowHeight = low;
    box.highHeight = high;
    box.Derive();
    // The layers are brought up to date before the height scale is, as in insert, paste and
    // delete. The heights are stored as given, without a clamp.
    WriteLayers(track, box);
    track.UpdateHeightScale();
    return true;
}

void GroundBoxBarHeights(const CTrackPOD& track, const GroundBox& box, int32_t& top, int32_t& bottom)
{
    top = box.highHeight;
    bottom = box.lowHeight;
    // The rounding touches only the two outputs: a stored 0x74FF is reported as 0x7400 while the
    // box keeps its value.
    if (!track.IsVersion6Track()) {
        top = static_cast<int32_t>(static_cast<uint32_t>(top) & ~0xFFu);
        bottom = static_cast<int32_t>(static_cast<uint32_t>(bottom) & ~0xFFu);
    }
}
