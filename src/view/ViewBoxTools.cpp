// The ground-box tools of the view: the Building popup's commands, the R, M
// and Delete keys, painting faces and the bar's heights. What they do to the
// track is in track/GroundBoxEdit; the view keeps the picks and the meshes.

#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "track/GroundBoxEdit.h"
#include "view/OrmelView.h"

namespace {

constexpr int kNotifyBoxFace = 1176;
constexpr int kNotifyBoxTop = 1177;
constexpr int kNotifyBoxBottom = 1178;

} // namespace

// Gives the picked box, or null unless the slot is in range and a part is picked too. The box
// commands all test for that null, so a stale or empty pick makes them do nothing.
GroundBox* COrmelView::PickedBox()
{
    if (selectedBox < 0 || selectedBox >= CTrackPOD::kGroundBoxSlots || selectedFace < 0)
        return nullptr;
    return document.track.groundBoxes.Get(selectedBox);
}

// Slot and part change together. A part number counts two to a face, so the face is the part
// divided by 2: parts 10 and 11 are face 5.
void COrmelView::SetBoxPick(int slot, int part)
{
    selectedBox = slot;
    selectedFace = part;
}

bool COrmelView::HasGroundBoxAt(int cellX, int cellZ)
{
    // The leading colons reach the free function; without them the name would find this member,
    // which takes two arguments.
    return ::HasGroundBoxAt(document.track, cellX, cellZ);
}

void COrmelView::OnInsertBox()
{
    if (ViewOnlyMode() || hoveredVertex < 0)
        return;
    const int side = 1 << GetGridRowShift();
    // The vertex number holds the row above the column. With a row shift of 8 the side is 256, and
    // vertex 770 gives cellX 2 and cellZ 3.
    const int cellX = hoveredVertex & (side - 1);
    const int cellZ = (hoveredVertex >> GetGridRowShift()) & (side - 1);
    // Without a texture source the new box is made with texture -1.
    const int texture = selectedTextureSource ? selectedTextureSource() : -1;
    CTrackPOD& track = document.track;
    // A negative slot means no box was placed, so the track isn't marked as modified and the old
    // pick stays.
    const int slot = InsertGroundBox(track, cellX, cellZ, boxBottom, boxTop, texture);
    if (slot < 0)
        return;
    document.SetModifiedFlag();
    BuildGroundBoxMesh(*track.groundBoxes.Get(slot));
    // Picking part 11, on face 5, makes the new box the target of the next box command at once.
    SetBoxPick(slot, 11);
    Redraw();
}

void COrmelView::OnPasteBox()
{
    // The clipboard is empty until the first successful OnCopyBox, and pasting leaves it filled,
    // so one copy can be pasted many times.
    if (ViewOnlyMode() || !boxClipboard || hoveredVertex < 0)
        return;
    const int side = 1 << GetGridRowShift();
    const int cellX = hoveredVertex & (side - 1);
    const int cellZ = (hoveredVertex >> GetGridRowShift()) & (side - 1);
    CTrackPOD& track = document.track;
    const int slot = PasteGroundBox(track, cellX, cellZ, *boxClipboard);
    if (slot < 0)
        return;
    document.SetModifiedFlag();
    BuildGroundBoxMesh(*track.groundBoxes.Get(slot));
    SetBoxPick(slot, 11);
    Redraw();
}

void COrmelView::OnCopyBox()
{
    const GroundBox* box = PickedBox();
    if (ViewOnlyMode() || !box)
        return;
    // The clipboard box is made once and then overwritten by later copies. With nothing picked the
    // earlier copy is kept.
    if (!boxClipboard)
        boxClipboard = std::make_unique<GroundBox>();
    CopyGroundBox(*box, *boxClipboard);
}

void COrmelView::OnDeleteBox()
{
    if (ViewOnlyMode() || !PickedBox())
        return;
    CTrackPOD& track = document.track;
    std::vector<int> neighbours;
    // The box leaves the track here but lives on in this pointer, so its mesh handle can still be
    // read and freed below. The call also fills in the neighbouring slots.
    std::unique_ptr<GroundBox> removed = DeleteGroundBox(track, selectedBox, neighbours);
    if (removed && removed->drawHandle)
        DeleteModelMesh(removed->drawHandle);
    // Only neighbours that already have a mesh are built again.
    for (int slot : neighbours)
        if (GroundBox* box = track.groundBoxes.Get(slot); box && box->drawHandle)
            BuildGroundBoxMesh(*box);
    // Nothing stays picked: another slot's box may be anywhere, and box
    // edits have no undo.
    SetBoxPick(-1, -1);
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::OnCutBox()
{
    // Copying has to come first, because OnDeleteBox clears the pick that OnCopyBox reads.
    OnCopyBox();
    OnDeleteBox();
}

void COrmelView::OnMirrorBoxFace()
{
    GroundBox* box = PickedBox();
    // The face is changed inside the condition, so a refused mirror skips both the mesh and the
    // modified flag.
    if (ViewOnlyMode() || !box || !MirrorBoxFace(*box, selectedFace / 2))
        return;
    BuildGroundBoxMesh(*box);
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::OnRotateBoxFace()
{
    GroundBox* box = PickedBox();
    if (ViewOnlyMode() || !box || !RotateBoxFace(*box, selectedFace / 2))
        return;
    BuildGroundBoxMesh(*box);
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::PaintBoxFaces(int texture)
{
    // The scope setting is passed along with the picked face, so it is the free function that
    // settles which faces get the texture.
    GroundBox* box = PickedBox();
    if (ViewOnlyMode() || !box)
        return;
    ::PaintBoxFaces(*box, boxPaintScope, selectedFace / 2, texture);
    BuildGroundBoxMesh(*box);
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::ApplyGroundBoxHeights()
{
    GroundBox* box = PickedBox();
    if (ViewOnlyMode() || !box)
        return;
    CTrackPOD& track = document.track;
    // A false answer ends the command before any mesh is built or the track is marked.
    if (!SetGroundBoxHeights(track, *box, boxBottom, boxTop))
        return;
    BuildGroundBoxMesh(*box);
    // The neighbours' meshes are built again after the box has its new heights, here whether or
    // not they had one before.
    for (int slot : NeighbourGroundBoxes(track, box->cellX, box->cellZ))
        if (GroundBox* other = track.groundBoxes.Get(slot))
            BuildGroundBoxMesh(*other);
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::NotifyGroundBoxSelection()
{
    if (!frameSink)
        return;
    // The sign test is needed because -1 / 2 is 0 in C++, so without it an empty pick would pass
    // for face 0.
    frameSink->Notify(kNotifyBoxFace, selectedFace / 2 == kBoxFaceTop && selectedFace >= 0 ? 1 : 2);
    // PickedBox isn't used here, since it also wants a picked part, and the heights are wanted for
    // a box picked without one.
    const GroundBox* box = selectedBox >= 0 && selectedBox < CTrackPOD::kGroundBoxSlots
                               ? document.track.groundBoxes.Get(selectedBox)
                               : nullptr;
    // These are the same two heights that OnInsertBox and ApplyGroundBoxHeights read. With no box
    // picked they keep their last values, and those are sent to the bar.
    if (box)
        GroundBoxBarHeights(document.track, *box, boxTop, boxBottom);
    frameSink->Notify(kNotifyBoxTop, boxTop);
    frameSink->Notify(kNotifyBoxBottom, boxBottom);
}
