// The view's command map: the Edit menu's Copy, Paste, Cut and Undo, which
// pass on to the current edit mode's operation, the Terrain popup's area
// clipboard, and the commands of the Course and Building popups.

#include "app/OrmelDoc.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/TerrainEdit.h"
#include "view/OrmelView.h"

#include <QCursor>

namespace {

// Connects menu command numbers with the view's operations and decides when the Edit entries are
// enabled. The table is filled on the first call of Commands(); after that an Edit command is
// passed on by edit mode. The handlers test their own conditions instead of relying on the menu
// state, so a change to a condition here usually belongs in UpdateEditCommand too. Terrain copy
// and paste share terrainClipboard and find their centre through TerrainAreaPoint.
constexpr int kEditCopy = 57634;
constexpr int kEditCut = 57635;
constexpr int kEditPaste = 57637;
constexpr int kEditUndo = 57643;

// Both tests count: the mode can say Full Map while no height array exists.
bool HasFullMap(const CTerrainGrid& grid)
{
    return grid.GetMode() == kTerrainFullMap && grid.GetFullMapHeights() != nullptr;
}

} // namespace

platform::CommandTarget& COrmelView::Commands()
{
    if (!commandsRegistered) {
        // Set before registering, so a call of Commands() from within the registration does not
        // start it again.
        commandsRegistered = true;
        RegisterViewCommands();
    }
    return commands;
}

void COrmelView::RegisterViewCommands()
{
    RegisterNavigationCommands();
    RegisterPrintCommands();
    RegisterClickNPaintCommands();
    commands.OnCommand(kEditCopy, [this] { OnEditCopy(); });
    commands.OnCommand(kEditPaste, [this] { OnEditPaste(); });
    commands.OnCommand(kEditUndo, [this] { OnEditUndo(); });
    // One handler serves all four and tells them apart by ui.id. Cut is included so that it can be
    // shown disabled, though no command is bound to it here.
    for (int id : {kEditCopy, kEditPaste, kEditUndo, kEditCut})
        commands.OnUpdate(id, [this](platform::CmdUi& ui) { UpdateEditCommand(ui); });

    commands.OnCommand(32900, [this] { OnTerrainCopyArea(); });
    commands.OnCommand(32901, [this] { OnTerrainPasteArea(); });

    commands.OnCommand(32833, [this] { OnInsertBox(); });
    commands.OnCommand(32834, [this] { OnDeleteBox(); });
    commands.OnCommand(32843, [this] { OnRotateBoxFace(); });
    commands.OnCommand(32844, [this] { OnMirrorBoxFace(); });
    commands.OnCommand(32888, [this] { OnCutBox(); });
    commands.OnCommand(32848, [this] { OnCopyBox(); });
    commands.OnCommand(32849, [this] { OnPasteBox(); });

    commands.OnCommand(32801, [this] { OnInsertSegment(); });
    commands.OnCommand(32802, [this] { OnDeleteSegment(); });
    commands.OnCommand(32774, [this] { OnReverseSegment(); });
    commands.OnCommand(32829, [this] { OnSpeedLimit(); });
    commands.OnCommand(32820, [this] { OnGenerateFromMain(); });
    commands.OnCommand(32874, [this] { OnDeleteAllSegments(); });
    RegisterTerrainCommands();
    RegisterComponentsCommands();
    RegisterDialogCommands();
}

// The grid point the terrain area is centred on: the hovered 8-ft point on
// the Full Map, else the hovered grid point.
bool COrmelView::TerrainAreaPoint(int& x, int& z) const
{
    if (HasFullMap(document.track.terrain)) {
        // A negative value means no point is hovered, and it must not reach the unpacking below.
        if (hoveredPrecisionVertex < 0)
            return false;
        // The low 16 bits hold x and the high 16 bits z: 0x0003000A gives x = 10 and z = 3.
        x = hoveredPrecisionVertex & 0xFFFF;
        z = (hoveredPrecisionVertex >> 16) & 0xFFFF;
        return true;
    }
    return GetHoveredVertexXZ(x, z);
}

bool COrmelView::CanPasteTerrainArea() const
{
    // The leading :: reaches the free function; without it the lookup would stop at this member of
    // the same name.
    return ::CanPasteTerrainArea(terrainClipboard, document.track.terrain);
}

void COrmelView::OnTerrainCopyArea()
{
    int x = 0, z = 0;
    if (ViewOnlyMode() || !TerrainAreaPoint(x, z))
        return;
    // The brush has to be on the same grid as the terrain before its area is copied, so a brush
    // left from the other grid mode is rebuilt.
    if (terrainBrush.fineGrid != HasFullMap(document.track.terrain))
        RebuildTerrainBrush();
    CopyTerrainArea(document.track.terrain, terrainBrush, x, z, terrainClipboard);
}

void COrmelView::OnTerrainPasteArea()
{
    int x = 0, z = 0;
    // TerrainAreaPoint comes last because it also fills x and z, which matter only once the other
    // tests have passed.
    if (ViewOnlyMode() || terrainClipboard.IsEmpty() || !CanPasteTerrainArea() || !TerrainAreaPoint(x, z))
        return;
    CTrackPOD& track = document.track;
    const TerrainEditResult result = PasteTerrainArea(track, terrainUndo, terrainClipboard, x, z);
    // A refused paste ends here, without the checks and follow-up work of a finished edit.
    if (!result.applied)
        return;
    FinishCheckedTerrainEdit(result.check);
}

void COrmelView::OnEditCopy()
{
    if (ViewOnlyMode())
        return;
    // Modes without a copy operation fall through to default and do nothing.
    switch (editMode) {
    case kEditTerrain:
        OnTerrainCopyArea();
        break;
    case kEditTextures:
        OnTextureCommand(32839);
        break;
    case kEditObjects:
        OnCopyObject();
        break;
    case kEditGroundBoxes:
        OnCopyBox();
        break;
    default:
        break;
    }
}

void COrmelView::OnEditPaste()
{
    if (ViewOnlyMode())
        return;
    switch (editMode) {
    case kEditTerrain:
        OnTerrainPasteArea();
        break;
    case kEditTextures:
        OnTextureAreaPaste();
        break;
    case kEditObjects:
        // The object lands under the cursor, not at the last click.
        commandPoint = mapFromGlobal(QCursor::pos());
        OnPasteObject();
        break;
    case kEditGroundBoxes:
        OnPasteBox();
        break;
    default:
        break;
    }
}

void COrmelView::OnEditUndo()
{
    // Undo is refused while object properties or the wall dialog are open, which could otherwise
    // go on showing a state that has been taken back.
    if (ViewOnlyMode() || ObjectPropertiesOpen() || wallDialog)
        return;
    // Drawing in progress is stopped before the mode is looked at, so this happens even if nothing
    // can be undone.
    StopWaterfallDrawing();
    StopWallDrawing();
    if (editMode == kEditWalls) {
        UndoWalls();
        return;
    }
    if (editMode == kEditTextures) {
        // The ground pattern goes first here, while Click-N-Paint below tries its own strokes
        // first.
        if (HasGroundPatternUndo())
            UndoGroundPattern();
        else
            UndoTextures();
        return;
    }
    if (editMode == kEditClickNPaint) {
        // The last stroke comes back first; without one, the ground pattern change.
        if (clickNPaint->CanUndo())
            clickNPaint->Undo();
        else if (HasGroundPatternUndo())
            UndoGroundPattern();
        return;
    }
    // Course, object and ground-box edits keep no undo.
    if (editMode != kEditTerrain)
        return;
    CTrackPOD& track = document.track;
    if (!terrainUndo.Current().valid)
        return;
    // A step of another grid mode or world size is dropped by Undo itself.
    if (!terrainUndo.Undo(track))
        return;
    // The heights, lakes and waterfalls differ from what was last saved.
    document.SetModifiedFlag();
    // Reached after a successful undo alone: the map buffer is updated before the view area and
    // both pictures are refreshed.
    UpdateMapBuffer();
    RefreshViewArea();
    Redraw();
    DrawMiniMap();
}

// Mirrors the conditions of the copy, paste and undo handlers, which check again when they run.
void COrmelView::UpdateEditCommand(platform::CmdUi& ui)
{
    if (ui.id == kEditCut || ViewOnlyMode()) {
        // The view has no cut operation.
        ui.Enable(false);
        return;
    }
    // Only the operations that exist are offered.
    const bool terrain = editMode == kEditTerrain;
    const bool boxes = editMode == kEditGroundBoxes;
    switch (ui.id) {
    case kEditCopy:
        ui.Enable(terrain || boxes || editMode == kEditTextures || editMode == kEditObjects);
        break;
    case kEditPaste: {
        // The coordinates are not used; TerrainAreaPoint is called for its answer alone.
        int x = 0, z = 0;
        if (terrain)
            ui.Enable(hoveredVertex >= 0 && TerrainAreaPoint(x, z) && !terrainClipboard.IsEmpty() &&
                      CanPasteTerrainArea());
        else if (editMode == kEditTextures)
            ui.Enable(CanPasteTextureArea());
        else if (editMode == kEditObjects)
            ui.Enable(objectClipboard != nullptr && !ObjectPropertiesOpen());
        else
            ui.Enable(boxes && boxClipboard != nullptr);
        break;
    }
    // Follows the order of OnEditUndo: open dialogs first, then the mode. In modes without undo,
    // terrain is false and the last branch disables the entry.
    case kEditUndo:
        if (ObjectPropertiesOpen() || wallDialog)
            ui.Enable(false);
        else if (editMode == kEditWalls)
            ui.Enable(wallUndoValid);
        else if (editMode == kEditTextures)
            ui.Enable(CanUndoTextures());
        else if (editMode == kEditClickNPaint)
            ui.Enable(clickNPaint->CanUndo() || HasGroundPatternUndo());
        else
            ui.Enable(terrain && terrainUndo.IsUsable(document.track));
        break;
    default:
        break;
    }
}
