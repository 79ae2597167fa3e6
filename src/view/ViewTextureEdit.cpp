// The texture tools of the view: painting, turning and mirroring the texture
// area, area copies, replacing and removing textures, transitions by altitude,
// the one-level texture undo, and the texture popup. What they do to the tiles
// is the track's (TextureEdit); here they take the view's area and undo.

#include "app/OrmelDoc.h"
#include "app/ToolWindows.h"
#include "platform/ui/UiPrompts.h"
#include "track/GroundBox.h"
#include "view/OrmelView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <string>

namespace {

// Applies texture commands from the popup and the keys to the track's tile map. The selected area,
// textureArea, holds x0, z0, x1, z1 with both ends included, and a negative first value means
// none. Tile edits save the rectangle they will touch in textureUndo before changing it, then mark
// the document. Copying keeps only an area's coordinates, so a later paste reads the tiles as they
// are by then. Removing textures renumbers slots, and so discards the saved undos.
constexpr int kRotateCommand = 32772;
constexpr int kMirrorCommand = 32773;
constexpr int kRotateAreaCommand = 32838;
constexpr int kCopyAreaCommand = 32839;
constexpr int kPasteAreaCommand = 32840;
constexpr int kMirrorAreaCommand = 32841;
constexpr int kReplaceCommand = 32847;
constexpr int kSelectCommand = 32869;
constexpr int kDisplayPatternsBoxCommand = 32870;
// Notification 36: a texture was added to the terrain texture list.
constexpr int kTextureAddedNotify = 36;
// Requests of 4096 and more purge every unused texture.
constexpr int kPurgeRequest = 4096;

// Only the first value is tested: a negative one gives the default rectangle, which the callers
// treat as not set.
TileRect RectOf(const std::array<int, 4>& area)
{
    return area[0] < 0 ? TileRect{} : TileRect{area[0], area[1], area[2], area[3]};
}

} // namespace

// Must be called before the tiles change. There is one level of undo, so an earlier save is
// replaced.
void COrmelView::SaveTextureUndo(int x0, int z0, int x1, int z1)
{
    textureUndo.Save(TileMapOf(document.track.terrain), {x0, z0, x1, z1});
}

// Gives the whole selected area one texture slot. It does not redraw; OnTextureSpace does that
// after calling it.
void COrmelView::FillTextureSelection(int slot)
{
    if (ViewOnlyMode() || textureArea[0] < 0 || slot < 0)
        return;
    const TileRect area = RectOf(textureArea);
    const TileMap map = TileMapOf(document.track.terrain);
    textureUndo.Save(map, area);
    FillTiles(map, area, slot);
    document.SetModifiedFlag(true);
}

// There are two paste sources: an area copied from the map, with copiedAreaOwner at -1, or a
// pattern, marked by another owner value.
bool COrmelView::CanPasteTextureArea() const
{
    return copiedArea[0] >= 0 || copiedAreaOwner != -1;
}

// Gives the enabled state for the popup. View-only mode turns off every command, Copy Area
// included, and an id not listed here counts as disabled.
bool COrmelView::IsTextureCommandEnabled(int command) const
{
    if (ViewOnlyMode())
        return false;
    switch (command) {
    case kRotateCommand:
    case kMirrorCommand:
    case kRotateAreaCommand:
    case kMirrorAreaCommand:
    case kCopyAreaCommand:
        return textureArea[0] >= 0;
    case kReplaceCommand:
        // The hook must be connected as well, since it supplies the replacement texture.
        return textureArea[0] >= 0 && bool(textureLinks.selectedTexture);
    case kPasteAreaCommand:
        return CanPasteTextureArea();
    case kSelectCommand:
        return bool(textureLinks.selectTexture);
    default:
        return false;
    }
}

void COrmelView::OnTextureCommand(int command)
{
    if (ViewOnlyMode())
        return;
    const TileMap map = TileMapOf(document.track.terrain);
    const TileRect area = RectOf(textureArea);
    switch (command) {
    // These four share guard, undo and refresh. Only turning the area needs a wider undo: an area
    // 4 cells wide and 2 deep covers 2 by 4 once turned.
    case kRotateCommand:
    case kMirrorCommand:
    case kRotateAreaCommand:
    case kMirrorAreaCommand: {
        if (!area.IsSet())
            return;
        // A turned area that is not square reaches beyond the old one: the undo covers both.
        textureUndo.Save(map, command == kRotateAreaCommand ? TurnAreaUndoRect(map, area) : area);
        if (command == kRotateCommand)
            TurnTiles(map, area);
        else if (command == kMirrorCommand)
            MirrorTiles(map, area);
        else if (command == kRotateAreaCommand)
            TurnArea(map, area);
        else
            MirrorArea(map, area);
        document.SetModifiedFlag(true);
        RefreshViewArea();
        Redraw();
        return;
    }
    case kCopyAreaCommand:
        // Setting the owner to -1 makes the next paste read from the map again, even if a pattern
        // was the source before.
        copiedArea = textureArea;
        copiedAreaOwner = -1;
        return;
    case kPasteAreaCommand:
        OnTextureAreaPaste();
        return;
    case kReplaceCommand:
        if (textureLinks.selectedTexture)
            ReplaceTexture(textureLinks.selectedTexture());
        return;
    case kSelectCommand: {
        int column = 0, row = 0;
        // Select works on the hovered cell, not on the selected area. The Inside test must come
        // before the map is read.
        if (!textureLinks.selectTexture || !GetHoveredVertexXZ(column, row) || !map.Inside(column, row))
            return;
        // The mask drops the tile's other bits, leaving the bare slot number.
        textureLinks.selectTexture(map.At(column, row) & kTileSlotMask);
        return;
    }
    default:
        return;
    }
}

void COrmelView::OnTextureAreaPaste()
{
    if (ViewOnlyMode() || textureArea[0] < 0)
        return;
    // Painting a pattern may add textures to the list, so the count is taken first and compared at
    // the end.
    const int texturesBefore = terrainTdb.GetCount();
    const TileRect area = RectOf(textureArea);
    const TileMap map = TileMapOf(document.track.terrain);
    if (copiedAreaOwner == -1) {
        if (copiedArea[0] < 0)
            return;
        textureUndo.Save(map, area);
        // Only the first corner of the copied area is passed, so its extent plays no part. After
        // copying 10,20 to 14,24, a paste onto a 2 by 2 area gets that area and the corner 10,20.
        PasteArea(map, area, copiedArea[0], copiedArea[1]);
    } else {
        textureUndo.Save(map, area);
        // The pattern hook paints the tiles itself, which is why the undo is saved first. If it is
        // missing or reports failure, the document is not marked changed.
        if (!textureLinks.paintPattern || !textureLinks.paintPattern(area))
            return;
    }
    document.SetModifiedFlag(true);
    // A changed count means the terrain texture list grew with the pattern, and the view is told
    // so.
    if (terrainTdb.GetCount() != texturesBefore)
        OnViewNotify(kTextureAddedNotify, 0);
    RefreshViewArea();
    Redraw();
}

// Replaces one texture by another over the whole map. The selected cell only names the texture to
// be replaced.
void COrmelView::ReplaceTexture(int slot)
{
    if (ViewOnlyMode() || textureArea[0] < 0 || slot < 0)
        return;
    const TileRect area = RectOf(textureArea);
    // A larger area could hold several textures, so it would not say which one is meant.
    if (!area.IsSingleCell()) {
        platform::ShowMessage(this, "Must have single square selected!", "", platform::MB_OK);
        return;
    }
    const TileMap map = TileMapOf(document.track.terrain);
    if (!map.Inside(area.x0, area.z0))
        return;
    const int oldSlot = map.At(area.x0, area.z0) & kTileSlotMask;
    // The old texture may lie anywhere, so the undo covers the full map: with 256 cells, 0 to 255
    // both ways.
    textureUndo.Save(map, {0, 0, map.cells - 1, map.cells - 1});
    ReplaceSlot(map, oldSlot, slot);
    document.SetModifiedFlag(true);
    RefreshViewArea();
    Redraw();
}

// A request of 7 removes slot 7 without a question, a negative one does nothing, and 4096 or more
// collects the unused slots and asks first.
void COrmelView::RemoveTextures(int request)
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    std::vector<int> slots;
    if (request < kPurgeRequest) {
        if (request < 0)
            return;
        slots.push_back(request);
    } else {
        slots = FindUnusedTerrainTextures(track);
        if (slots.empty()) {
            platform::ShowMessage(this, "There are no unused textures.", "Purge Textures", platform::MB_OK);
            return;
        }
        const std::string question =
            "There are " + std::to_string(slots.size()) + " unused textures.\nGo ahead and remove them?";
        if (platform::ShowMessage(this, question, "Purge Textures",
                                  platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return;
    }
    // The callback passes each removed slot on to terrainTdb and to the textureRemoved hook, if
    // connected, so their numbering stays in step with the track.
    const int removed = RemoveTerrainTextures(track, slots, [this](int slot) {
        terrainTdb.Remove(slot);
        if (textureLinks.textureRemoved)
            textureLinks.textureRemoved(slot);
    });
    // With nothing removed the slot numbers still hold, so meshes and undos can stay.
    if (removed == 0)
        return;
    // The ground boxes' meshes name the old slots; they are rebuilt when next shown.
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (GroundBox* box = track.groundBoxes.Get(i); box && box->drawHandle) {
            DeleteModelMesh(box->drawHandle);
            box->drawHandle = nullptr;
        }
    // The saved tiles hold the old slot numbers: putting them back would point at other textures.
    textureUndo = TextureUndoRect{};
    // These two undos hold tiles from before the renumbering as well and go for the same reason.
    clickNPaint->DiscardUndo();
    DiscardGroundPatternUndo();
    // The same slot number may now mean another texture, so this must come before the redraw.
    renderer.InvalidateTextures();
    if (textureLinks.trackChanged)
        textureLinks.trackChanged();
    document.SetModifiedFlag(true);
    RefreshViewArea();
    Redraw();
}

// Gets the settings from the hook, which is given the track version and maximum height, and passes
// them to the overload below. A false result from the hook leaves the tiles alone.
void COrmelView::ApplyAutoTransitions()
{
    if (ViewOnlyMode() || !textureLinks.transitionSettings)
        return;
    const CTrackPOD& track = document.track;
    AutoTransitionSettings settings;
    if (!textureLinks.transitionSettings(track.IsVersion6Track(), track.terrain.GetMaxHeight(), settings))
        return;
    ApplyAutoTransitions(settings);
}

// The call below needs its leading :: to reach the track's free function; without it, the name
// would find only these members.
void COrmelView::ApplyAutoTransitions(const AutoTransitionSettings& settings)
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    const TileMap map = TileMapOf(track.terrain);
    TileRect area = RectOf(textureArea);
    // The selection limits the work only in paint mode 0 and when it is larger than one cell. A
    // single cell such as 5,5,5,5 means the whole map.
    if (paintMode != 0 || !area.IsSet() || area.IsSingleCell())
        area = {0, 0, map.cells - 1, map.cells - 1};
    textureUndo.Save(map, area);
    ::ApplyAutoTransitions(map, track.terrain, track.IsVersion6Track(), area, settings);
    document.SetModifiedFlag(true);
    RefreshViewArea();
}

bool COrmelView::CanUndoTextures() const
{
    return !ViewOnlyMode() && textureUndo.valid;
}

void COrmelView::UndoTextures()
{
    // The road tools' undo takes its own way back; they are not part of the view yet.
    if (!CanUndoTextures() || textureUndo.roadUndo)
        return;
    // Restore returns the rectangle it put back; an unset one means no tile changed, so there is
    // nothing to mark or redraw.
    if (!textureUndo.Restore(TileMapOf(document.track.terrain)).IsSet())
        return;
    document.SetModifiedFlag(true);
    RefreshViewArea();
    Redraw();
}

// Ctrl picks the command for the tiles, the plain key the one for the area, as the popup's labels
// show. Other keys are ignored.
void COrmelView::OnTextureKey(int vk, bool control)
{
    if (vk == 'M')
        OnTextureCommand(control ? kMirrorCommand : kMirrorAreaCommand);
    else if (vk == 'R')
        OnTextureCommand(control ? kRotateCommand : kRotateAreaCommand);
}

void COrmelView::OnTextureSpace()
{
    if (ViewOnlyMode() || textureArea[0] < 0 || !textureLinks.selectedTexture)
        return;
    const int slot = textureLinks.selectedTexture();
    // No texture is selected; leaving here also spares the redraw.
    if (slot < 0)
        return;
    FillTextureSelection(slot);
    RefreshViewArea();
    Redraw();
}

void COrmelView::FillTextureMenu(QMenu& menu)
{
    struct Item
    {
        int command;
        const char* text;
    };
    // The text after the tab is only shown as a shortcut by the menu; the R and M keys themselves
    // arrive through OnTextureKey.
    static constexpr Item kItems[] = {
        {kRotateCommand, "Rotate 90°\tCtrl+R"},
        {kMirrorCommand, "Mirror\tCtrl+M"},
        {kRotateAreaCommand, "Rotate Area 90°\tR"},
        {kMirrorAreaCommand, "Mirror Area\tM"},
        {kCopyAreaCommand, "Copy Area"},
        {kPasteAreaCommand, "Paste Area\tCtrl+V"},
        {kSelectCommand, "Select"},
        {kReplaceCommand, "Replace"},
    };
    for (const Item& item : kItems) {
        // Select and Replace act with the Textures window; without it they are not offered.
        if ((item.command == kSelectCommand && !textureLinks.selectTexture) ||
            (item.command == kReplaceCommand && !textureLinks.selectedTexture))
            continue;
        // The labels contain a degree sign, so they must be read as UTF-8.
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::number(item.command));
        action->setEnabled(IsTextureCommandEnabled(item.command));
        // Copied so that the lambda holds its own id after the loop has moved on.
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, this, [this, command] { OnTextureCommand(command); });
    }
    // The Patterns window is offered once it is there.
    if (ToolWindows().patterns) {
        QAction* action = menu.addAction("Display Patterns Box");
        action->setObjectName(QString::number(kDisplayPatternsBoxCommand));
        QObject::connect(action, &QAction::triggered, this, [this] { OnDisplayPatternsBox(); });
    }
}

void COrmelView::OnTextureContextMenu(QPoint globalPoint)
{
    if (ViewOnlyMode() || editMode != kEditTextures)
        return;
    // A right click outside the area makes the hovered cell the area.
    int column = 0, row = 0;
    // The bounds are inclusive: with the area 4,4,7,7 a click on 7,5 keeps it, while one on 8,5
    // makes it 8,5,8,5.
    if (GetHoveredVertexXZ(column, row) &&
        (textureArea[0] < 0 || column < textureArea[0] || column > textureArea[2] || row < textureArea[1] ||
         row > textureArea[3])) {
        textureArea = {column, row, column, row};
        ReDisplay();
    }
    QMenu menu(this);
    // Filled only after the area is settled, because the enabled states depend on it.
    FillTextureMenu(menu);
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(globalPoint);
}
