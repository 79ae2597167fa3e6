// Rozoz-I-Dizuv in the view: the tool gets the view's picks, capture, status
// bar and question boxes through a host, and the view shows the tool's menus.

#include "app/FrameStatus.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "art/TextureImport.h"
#include "art/TextureSelection.h"
#include "platform/ui/UiPrompts.h"
#include "render/OverlayGeometry.h"
#include "view/OrmelView.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <cmath>

// Answers the paint tool's questions from the view, the settings and the tool windows. The windows
// are looked up on each call and not kept, so one that is closed or not yet open gives an empty,
// null or false answer. The view owns this host, which is why a plain reference back to it is
// enough.
class ViewPaintHost final : public ClickNPaintHost
{
public:
    explicit ViewPaintHost(COrmelView& owner) : view(owner) {}

    bool IsViewOnly() const override { return ViewOnlyMode(); }
    bool HasPatternWindows() const override
    {
        // Both windows have to be there; one alone counts as none.
        return ToolWindows().patterns != nullptr && ToolWindows().textures != nullptr;
    }
    std::vector<std::string> ListRoadSets() override
    {
        PatternsWindow* patterns = ToolWindows().patterns;
        return patterns ? patterns->ListRoadSets() : std::vector<std::string>{};
    }
    const CPaintSet* GetPaintSet(const std::string& name) override
    {
        PatternsWindow* patterns = ToolWindows().patterns;
        return patterns ? patterns->GetPaintSet(name) : nullptr;
    }
    bool IsTileSetFolder(const std::string& name) override
    {
        PatternsWindow* patterns = ToolWindows().patterns;
        return patterns && patterns->IsTileSetFolder(name);
    }
    std::string PatternsPath() const override
    {
        PatternsWindow* patterns = ToolWindows().patterns;
        return patterns ? patterns->PatternsPath() : std::string();
    }
    bool AlwaysLoadTextures() const override
    {
        PatternsWindow* patterns = ToolWindows().patterns;
        return patterns && patterns->AlwaysLoadTextures();
    }
    bool SurfaceOfTexture(std::string_view name, int& surfaceType, int& gripDepth) override
    {
        PatternsWindow* patterns = ToolWindows().patterns;
        // Without a patterns window the answer is false and the two output values stay as the
        // caller set them.
        return patterns && patterns->FindTextureSurface(std::string(name), surfaceType, gripDepth);
    }
    void SetTextureSurface(std::string_view name, int surfaceType, int gripDepth) override
    {
        // The document is marked as modified only when the call reports a change.
        if (SetTextureSurfaceByName(view.document.track, ViewOnlyMode(), name, surfaceType, gripDepth))
            view.document.SetModifiedFlag();
    }
    std::string ChosenSetName() const override { return Settings().paintSet; }
    int ChosenBrushWidth() const override { return Settings().paintWidth; }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        return platform::ShowMessage(&view, text, caption, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
               platform::IDYES;
    }
    void ShowStatus(const std::string& text) override { SetFrameStatusText(&view, text); }
    void Beep() override { platform::Beep(platform::MB_OK); }
    void SetWaitCursor(bool on) override
    {
        // Qt keeps override cursors on a stack, so each call with true needs one with false, or
        // the wait cursor stays.
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    std::string ArtFolder() const override { return Settings().artFolder; }
    bool AddTextureFile(const std::string& path, const std::string& fileName) override
    {
        TextureImportContext context;
        context.track = &view.document.track;
        context.list = &view.terrainTdb;
        context.viewOnly = ViewOnlyMode();
        context.keepHdArtOnly = Settings().keepHdArtOnly != 0;
        context.artFolder = Settings().artFolder;
        const TextureAddResult r = AddTextureToTrack(context, path, fileName);
        // A message can come with either outcome, so it is shown without looking at whether the
        // texture was added. The tool learns only the latter.
        if (r.message)
            platform::ShowMessage(&view, r.message->text, r.message->caption, r.message->style);
        return r.added;
    }
    void TexturesAdded() override
    {
        view.OnViewNotify(36, 0);
        if (TexturesWindow* textures = ToolWindows().textures)
            textures->PostTexturesChanged();
    }
    void MarkModified() override { view.document.SetModifiedFlag(); }
    void ResolveTrackRoadSets() override { view.document.ResolveTrackRoadSets(false, nullptr); }
    bool PickCell(int x, int y, int& column, int& row) override
    {
        return view.PickClickNPaintCell(x, y, column, row);
    }
    bool ProjectCellCentre(int column, int row, int& x, int& y) override
    {
        return view.ProjectCellCentre(column, row, x, y);
    }
    // The grab is asked of Qt and not remembered in a flag, so the answer stays right when
    // something else ends it.
    bool HasCapture() const override { return QWidget::mouseGrabber() == &view; }
    void Capture() override
    {
        // Qt lets only a visible widget grab the mouse. On a hidden view nothing happens, and
        // HasCapture then tells the tool so.
        if (view.isVisible())
            view.grabMouse();
    }
    void ReleaseCapture() override
    {
        if (QWidget::mouseGrabber() == &view)
            view.releaseMouse();
    }
    bool ButtonDown(bool right) const override
    {
        // This is the state Qt knows from the events it has handled so far, so it can be asked
        // outside a mouse event.
        return QGuiApplication::mouseButtons().testFlag(right ? Qt::RightButton : Qt::LeftButton);
    }
    void Redraw() override
    {
        // The software renderer draws the tiles its grid meshes were built from.
        if (!view.UsingOpenGL())
            view.RefreshViewArea();
        view.Redraw();
    }
    void Redisplay() override { view.ReDisplay(); }
    void ShowIdleText() override { SetFrameStatusText(&view, std::string()); }
    bool IsPaintMode() const override { return view.editMode == kEditClickNPaint; }

private:
    COrmelView& view;
};

// The host is made first because the tool's constructor is given a reference to it.
void COrmelView::InitClickNPaint()
{
    paintHost = std::make_unique<ViewPaintHost>(*this);
    clickNPaint = std::make_unique<CClickNPaintTool>(document.track, *paintHost);
}

// Null until InitClickNPaint has run, and also when the tool holds no network for undo.
CRoadNetwork* COrmelView::StrokeUndoNetwork()
{
    return clickNPaint ? clickNPaint->HeldUndoNetwork() : nullptr;
}

// Finds the cell under a screen point and moves the view's hover marks there as a side effect. On
// a miss the hover is cleared and column and row are left alone, so a caller can't rely on them
// after false.
bool COrmelView::PickClickNPaintCell(int x, int y, int& column, int& row)
{
    hoveredTriangle = PickTerrainTriangle(x, y, nullptr);
    hoveredVertex = hoveredTriangle >= 0 ? GetHoveredCell() : -1;
    if (hoveredVertex < 0)
        return false;
    // The last grid index doubles as a bit mask. With an index of 255 and a row shift of 8, vertex
    // 1290 gives column 10 and row 5.
    const int last = GetLastGridIndex();
    column = hoveredVertex & last;
    row = (hoveredVertex >> GetGridRowShift()) & last;
    return true;
}

bool COrmelView::ProjectCellCentre(int column, int row, int& x, int& y)
{
    // Between frames the software camera is set up as the picks set it up.
    if (!UsingOpenGL() && !pickCameraReady) {
        // The software renderer needs its camera and matrix in place before a point can be
        // projected; the OpenGL path skips this step.
        SetupSoftwareCamera();
        // A cell is 64 units wide here, so the shift is the camera cell's corner as seen from the
        // camera: cell 10 with cameraX at 650 gives 640 - 650 = -10.
        matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude,
                                  false);
        // Without this flag each further call would push the same translation onto the matrix
        // stack again.
        pickCameraReady = true;
    }
    ScreenPoint screen;
    // This is the overload that fills a ScreenPoint. When it fails, x and y are left as they were.
    if (!ProjectCellCentre(column, row, screen))
        return false;
    x = screen.x;
    y = screen.y;
    return true;
}

// Passes a move on to the tool. False means that it wasn't a painting move, either because of the
// edit mode or because the view is read-only.
bool COrmelView::ClickNPaintMouseMove(Qt::MouseButtons buttons, QPoint point)
{
    if (editMode != kEditClickNPaint || ViewOnlyMode())
        return false;
    // A right drag keeps the popup away even where it crosses no cell.
    if (buttons.testFlag(Qt::RightButton) && rightPressed && point != rightPoint)
        rightMoved = true;
    // The tool takes the buttons as bits: 1 for left, 2 for right, 3 for both.
    const int flags =
        (buttons.testFlag(Qt::LeftButton) ? 1 : 0) | (buttons.testFlag(Qt::RightButton) ? 2 : 0);
    clickNPaint->OnMouseMove(flags, point.x(), point.y());
    return true;
}

// Runs the menu for one issue between two calls to the tool, BeginOptionMenu and
// OnOptionMenuClosed. The second is made even when nothing is chosen, so the tool can end what the
// first began.
void COrmelView::ShowIssueOptionMenu(int issue, QPoint screen)
{
    const std::vector<CClickNPaintTool::OptionMenuItem> items = clickNPaint->BeginOptionMenu(issue);
    QMenu menu(this);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* action = menu.addAction(QString::fromStdString(items[i].text));
        action->setData(items[i].command);
        action->setEnabled(items[i].enabled);
        // Only the checked item is made checkable; the others get no check mark at all.
        action->setCheckable(items[i].checked);
        action->setChecked(items[i].checked);
        // Hovering reports the item's place in the list, while choosing reports its command. The
        // place is copied into the handler, which runs after the loop has moved on.
        const int option = int(i);
        connect(action, &QAction::hovered, this, [this, option] { clickNPaint->OnOptionHovered(option); });
    }
    // This call waits until the menu closes, and the hover handlers run in the meantime. No choice
    // gives a null action, which is passed on as command 0.
    QAction* chosen = menu.exec(screen);
    clickNPaint->OnOptionMenuClosed(chosen ? chosen->data().toInt() : 0);
}

// Works out which cell the menu is for, stores it in the tool and returns a menu whose items fit
// that cell. The caller owns the menu and shows it.
std::unique_ptr<QMenu> COrmelView::BuildClickNPaintMenu(QPoint point)
{
    CClickNPaintTool& tool = *clickNPaint;
    int column = -1, row = -1;
    // Two negative coordinates mean there is no mouse point, so the cell hovered last is used, if
    // there is one.
    if (point.x() < 0 && point.y() < 0) {
        if (hoveredVertex >= 0) {
            const int last = GetLastGridIndex();
            column = hoveredVertex & last;
            row = (hoveredVertex >> GetGridRowShift()) & last;
        }
    } else {
        const int before = hoveredTriangle;
        // A miss sets both to -1, and the tests below take a negative column to mean no cell.
        if (!PickClickNPaintCell(point.x(), point.y(), column, row))
            column = row = -1;
        // The pick may have moved the hover mark, so the view is shown again only when the
        // triangle differs.
        if (before != hoveredTriangle)
            ReDisplay();
    }
    // The commands run after the menu has closed, when the mouse may be elsewhere. They read this
    // stored cell and don't pick again.
    tool.SetContextCell(column, row);
    CRoadNetwork& network = document.track.GetRoadNetwork();
    const int road = column >= 0 ? network.RoadAt(column, row) : -1;
    PatternsWindow* patterns = ToolWindows().patterns;
    const bool setIsTileSet = patterns && patterns->IsTileSetFolder(Settings().paintSet);
    // The road is tested first, since there is no road to ask for its set when the number is
    // negative.
    const bool roadIsTileSet =
        road >= 0 && patterns && patterns->IsTileSetFolder(network.GetRoad(road)->paintSetName);
    auto menu = std::make_unique<QMenu>(this);
    // The command number is copied into the click handler because that outlives this function. The
    // items go through RunCommand, so they end in the handlers set by RegisterClickNPaintCommands.
    auto add = [&](const char* text, int command, bool enabled) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::number(command));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command] { Commands().RunCommand(command); });
    };
    if (setIsTileSet || roadIsTileSet) {
        // Filling uses the set chosen in the settings, so that one has to be a tile set. Over a
        // tile-set road with another kind of set chosen, the item is shown but disabled.
        add("Fill here", CClickNPaintTool::kFillHereCommand, setIsTileSet && column >= 0);
        add("Erase this tile", CClickNPaintTool::kEraseThisTileCommand, road >= 0);
        menu->addSeparator();
    }
    add("Delete stretch", CClickNPaintTool::kDeleteStretchCommand, road >= 0);
    return menu;
}

// Checks mode and cell again, since the command reaches this handler through RunCommand and not
// straight from the menu. Testing the column is enough, as the menu code sets column and row to -1
// together.
void COrmelView::OnDeleteStretch()
{
    const auto cell = clickNPaint->ContextCell();
    if (ViewOnlyMode() || editMode != kEditClickNPaint || cell[0] < 0)
        return;
    // Input in progress is ended first, so the deletion doesn't run in the middle of a stroke.
    clickNPaint->EndInput();
    clickNPaint->DeleteStretch(cell[0], cell[1]);
}

void COrmelView::OnFillHere()
{
    const auto cell = clickNPaint->ContextCell();
    if (ViewOnlyMode() || editMode != kEditClickNPaint || cell[0] < 0)
        return;
    // As with deleting, input in progress ends before the fill starts.
    clickNPaint->EndInput();
    clickNPaint->FillHere(cell[0], cell[1]);
    ReDisplay();
}

void COrmelView::OnEraseThisTile()
{
    const auto cell = clickNPaint->ContextCell();
    if (ViewOnlyMode() || editMode != kEditClickNPaint || cell[0] < 0)
        return;
    clickNPaint->EndInput();
    clickNPaint->EraseTileAt(cell[0], cell[1]);
    ReDisplay();
}

void COrmelView::ResolveRoadsOfSet(const std::string& setName, bool resolve)
{
    clickNPaint->ResolveRoadsOfSet(setName, resolve);
}

void COrmelView::UpdateUndoNetworkAfterSetChange(const std::string& setName, const std::string& oldName,
                                                 const std::string& newName, std::span<const int> table)
{
    clickNPaint->UpdateUndoNetworkAfterSetChange(setName, oldName, newName, table);
}

// Tells each terrain view on the document about changed road sets. The views share one road
// network but hold their own undo networks, so the undo update goes to every view while the shared
// network is to be resolved just once.
void TellViewsRoadSetsChanged(COrmelDoc& document, std::span<const RoadSetUpdate> updates,
                              bool networkChanged)
{
    const bool hasNetwork = document.track.GetRoadNetwork().HasGrids();
    for (const RoadSetUpdate& update : updates) {
        bool first = true;
        for (DocumentView* documentView : document.Views()) {
            // Other kinds of view are skipped before the flag below is touched, so they don't use
            // up the first turn.
            auto* view = dynamic_cast<COrmelView*>(documentView);
            if (!view)
                continue;
            view->UpdateUndoNetworkAfterSetChange(update.currentName, update.oldName, update.currentName,
                                                  update.pieceMap);
            // With two terrain views and a network present, the first is called with true and the
            // second with false. Without grids both get false.
            if (update.shapeChanged)
                view->ResolveRoadsOfSet(update.currentName, first && hasNetwork);
            first = false;
        }
    }
    if (networkChanged)
        document.SetModifiedFlag();
}

void COrmelView::RegisterClickNPaintCommands()
{
    commands.OnCommand(CClickNPaintTool::kDeleteStretchCommand, [this] { OnDeleteStretch(); });
    commands.OnCommand(CClickNPaintTool::kFillHereCommand, [this] { OnFillHere(); });
    commands.OnCommand(CClickNPaintTool::kEraseThisTileCommand, [this] { OnEraseThisTile(); });
}

namespace {

constexpr OverlayColour kPaintedAreaColour{255, 64, 255};
constexpr OverlayColour kHighlightColour{0, 255, 255};
constexpr OverlayColour kMarkerBlack{0, 0, 0};
constexpr OverlayColour kMarkerRed{255, 0, 0};
constexpr OverlayColour kMarkerOrange{255, 140, 0};
constexpr OverlayColour kMarkerWhite{255, 255, 255};

} // namespace

// Draws the outline only if the setting is on and the track has roads. The segments are collected
// around the camera cell, and those that can't be projected are left out.
void COrmelView::DrawPaintedAreaOutline(OverlayPainter* painter)
{
    CTrackPOD& track = document.track;
    if (!OverlayDraws(painter) || Settings().showPaintedArea == 0 || !track.HasRoads())
        return;
    const std::vector<OverlaySegment> segments =
        PaintedAreaOutlineSegments(track.terrain, track.IsVersion6Track(), track.GetRoadNetwork().RoadIds(),
                                   cameraCellX, cameraCellY, viewWindow);
    for (const OverlaySegment& segment : segments) {
        ClippedEnd a, b;
        if (ProjectSegment(segment.a, segment.b, a, b))
            painter->Line({a.x, a.y}, {b.x, b.y}, kPaintedAreaColour, 1);
    }
}

// Later drawing covers earlier drawing, so the issue rings come last and stay visible over the
// outline, the hover mark and the highlight.
void COrmelView::DrawClickNPaintOverlay(OverlayPainter* painter)
{
    if (!OverlayDraws(painter))
        return;
    DrawPaintedAreaOutline(painter);
    DrawHoverCellMark(painter);
    const CClickNPaintTool& tool = *clickNPaint;
    if (tool.HasHighlight()) {
        const auto& r = tool.HighlightRect();
        DrawCellRectOutline(painter, r[0], r[1], r[2], r[3], kHighlightColour);
    }
    for (const PaintIssue& issue : tool.Issues()) {
        // Off the frame by more than the ring's size: not drawn.
        ScreenPoint screen;
        if (!ProjectCellCentre(issue.column, issue.row, screen))
            continue;
        const int x = screen.x, y = screen.y;
        // An open choice is orange if the piece was refitted and white if not. Every other type of
        // issue is red.
        const OverlayColour colour =
            issue.type == kIssueChoiceOpen ? (issue.refitted ? kMarkerOrange : kMarkerWhite) : kMarkerRed;
        std::array<OverlayPoint, 16> ring;
        // Sixteen points, 22.5 degrees apart, form a ring with a radius of 6 pixels. Adding 0.5
        // before the floor rounds to the nearest pixel on both sides of the centre: 4.24 becomes 4
        // and -4.24 becomes -4.
        for (int k = 0; k < 16; ++k) {
            const double angle = k * 2.0 * 3.14159265358979323846 / 16.0;
            ring[std::size_t(k)] = {x + int(std::floor(std::cos(angle) * 6.0 + 0.5)),
                                    y + int(std::floor(std::sin(angle) * 6.0 + 0.5))};
        }
        // The wider black line goes first, so the coloured one on top keeps a dark edge and shows
        // on any terrain.
        painter->Polyline(ring, true, kMarkerBlack, 4);
        painter->Polyline(ring, true, colour, 2);
        // These two types also get a dot in the middle, which tells them from the other red rings.
        if (issue.type == kIssueJunctionNoFit || issue.type == kIssueNoTPiece)
            painter->Disc({x, y}, 2, kMarkerRed);
    }
}
