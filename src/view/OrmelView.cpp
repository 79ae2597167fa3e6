/*
 * Runs the editor's view widget: it shows the document's track as a 3-D picture with overlays,
 * keeps camera, picks and undo state, and owns the meshes that the drawing uses. Messages pass
 * through OnMessage to OnViewSetting and OnViewNotify, which change a field, rebuild what depends
 * on it and mostly end in Redraw or ReDisplay. OnUpdate resets the view for a new track, with the
 * palette first, then texture lists, model meshes, terrain grid and view area. The track holds raw
 * pointers to meshes that live in ownedMeshes, so building and dropping go through AdoptMesh and
 * DeleteModelMesh. Software drawing keeps an indexed frame that paintEvent can show again, while
 * OpenGL draws a new one each time.
 */
#include "view/OrmelView.h"

#include "app/BarRules.h"
#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/ToolWindows.h"
#include "platform/ui/ScrollView.h"
#include "render/RasterSettings.h"
#include "view/DisplayCache.h"
#include "view/DisplaySize.h"
#include "view/ModelMesh.h"
#include "view/OverlayPainter.h"
#include "view/ViewGLSurface.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>
#include <tuple>

namespace {

// Fills the first frame in the constructor, before UpdatePalette has looked up a background index
// in a track's palette.
constexpr int kBlackIndex = 0;

// Ground level per terrain tool: 16-bit and 8-bit.
std::pair<int32_t, int32_t> DefaultGroundLevel(int tool)
{
    // Both numbers of a pair are one height on two scales, the first 256 times finer: 25600 / 256
    // = 100, 256 / 256 = 1 and 8192 / 256 = 32. A new pair has to keep that ratio.
    if (tool == 6)
        return {25600, 100};
    if (tool == 7)
        return {256, 1};
    return {8192, 32};
}

// Goes through the channel accessors, so nothing here depends on the byte order inside a ColorRef.
QColor FromColorRef(platform::ColorRef c)
{
    return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
}

} // namespace

// Sets the fields from the saved settings. Pens, texture loader and timer wait for OnCreate, and
// whatever needs the track's content waits for OnUpdate.
COrmelView::COrmelView(COrmelDoc& doc, FrameSink* frame, QWidget* parent)
    : QWidget(parent), platform::TimerSet(this), document(doc), frameSink(frame)
{
    setObjectName(QStringLiteral("OrmelView"));
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the widget before a paint event, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    // Without tracking, Qt sends move events only while a button is down, and hovering would pick
    // nothing.
    setMouseTracking(true);

    const ProgramSettings& s = Settings();
    const DisplaySize size = DisplaySizeForSetting(s.displaySize);
    SetDisplaySize(size.width, size.height);
    // The constructor's parameter hides the member of the same name, hence this->.
    this->frame.width = size.width;
    this->frame.height = size.height;
    this->frame.indices.assign(std::size_t(size.width) * std::size_t(size.height), kBlackIndex);

    gamma = s.gamma;
    gammaTable = BuildGammaTable(gamma);
    // 255 merely marks the overlay as on. UpdatePalette replaces a non-zero overlayIndex with the
    // palette entry nearest to the chosen colour and leaves zero alone.
    if (s.edit[0] == 1)
        wireFlag = 1;
    else if (s.edit[0] == 2)
        overlayIndex = 255;

    // A starting value in terrain cells, replaced in OnUpdate by GetViewWindowSize. Without OpenGL
    // it is capped: a grid size of 200 gives 128.
    if (s.useOpenGL)
        viewWindow = s.viewDistanceMode == 1 || s.viewDistanceMode == 2 ? 256 : s.gridSize;
    else
        viewWindow = std::min(s.gridSize, 128);

    terrainTool = TerrainToolFromSetting(s.edit[1]);
    terrainWidth = s.edit[6];
    terrainHeight = s.edit[7];
    std::tie(groundLevel16, groundLevel8) = DefaultGroundLevel(terrainTool);
    paintMode = s.edit[8];
    brushWidth = s.edit[9];
    brushHeight = s.edit[10];
    // One flag per object slot. IsObjectSelected and SelectObject check slots against this size,
    // so it must be set before either is useful.
    objectSelected.assign(CTrackPOD::kObjectSlots, 0);

    SetRasterViewport(size.width, size.height, 8192, 8);
    SetWireSkipThirdEdge(1);
    ApplySoftwareQuality(1);
    InitClickNPaint();

    // Registration comes last, when the fields are set, so that the document cannot reach a
    // half-built view.
    document.AddView(this);
}

COrmelView::~COrmelView()
{
    // Covers a view that goes without having had OnDestroy; the flag keeps the teardown from
    // running twice.
    if (!destroyed)
        OnDestroy();
    // The track outlives the view: it must not keep pointers to meshes that go now.
    CTrackPOD& track = document.track;
    // Clears a handle only if this view owns the mesh behind it. A handle that is not in
    // ownedMeshes stays as it is.
    auto forget = [this](void*& mesh) {
        if (mesh && ownedMeshes.count(mesh))
            mesh = nullptr;
    };
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* model = track.models.Get(i))
            forget(model->displayMesh);
    if (track.backdropModel)
        forget(track.backdropModel->displayMesh);
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (GroundBox* box = track.groundBoxes.Get(i))
            forget(box->drawHandle);
    // Must follow the loops above: they recognise the view's own meshes by looking them up in this
    // map.
    ownedMeshes.clear();
    document.RemoveView(this);
}

// ---------------------------------------------------------------------------
// Lifecycle

int COrmelView::OnCreate()
{
    MakePens();
    gridMeshes.terrain.BindTextureDB(&terrainTdb, false);
    // The renderer gets static functions, so the view travels along as the owner argument and both
    // functions cast it back.
    renderer.SetTextureLoader(&COrmelView::LoadArtForRenderer, &COrmelView::FreeArtForRenderer, this);
    // The track decodes HD-only textures through the Art folder look-up; the
    // decoder keeps nothing of the view, so it may outlive it.
    document.track.SetHDTextureCallback(
        [](const std::string& name, int kind, std::span<uint8_t> pixels, std::span<uint8_t, 768> palette) {
            return DecodeHDTextureFromArt(Settings().artFolder, name, kind, pixels, palette);
        });
    // The brush is built from the tool, size and level that the constructor read from the
    // settings.
    RebuildTerrainBrush();
    SetTimer(kViewTimer, kViewTimerMs);
    // From here on OnUpdate may draw at once. Before that it just leaves redrawRequested and
    // overviewRequested set.
    created = true;
    return 0;
}

void COrmelView::OnInitialUpdate()
{
    OnUpdate();
    NotifyCourseSelection(true);
    // Comes after OnUpdate because it clears the frame to backgroundIndex, which is looked up in
    // the track's palette there. Passing the present size also sets up the scroll range, and a
    // display that follows the window takes the window's size instead.
    ResizeDisplay(TheDisplaySize().width, TheDisplaySize().height);
}

void COrmelView::OnActivateView(bool activate)
{
    if (!activate)
        return;
    gridNoticeShown = 0;
    NotifyCourseSelection(true);
}

// Ends the dialogs and the timer, which work on this view, before the surface goes. The destructor
// skips this method once destroyed is set.
void COrmelView::OnDestroy()
{
    AbandonWallDialog();
    DestroyObjectPropertiesWindow();
    KillTimer(kViewTimer);
    ReleaseGLSurface();
    destroyed = true;
}

bool COrmelView::event(QEvent* e)
{
    // Posted platform messages arrive as Qt events and are taken out first; what they don't claim
    // goes on to the normal handling.
    if (platform::DispatchMessageEvent(e, *this))
        return true;
    // Accepting a ShortcutOverride makes Qt deliver the key to this widget as an ordinary key
    // press instead of firing a menu shortcut that uses the same key.
    if (e->type() == QEvent::ShortcutOverride && TakesShortcutKey(static_cast<const QKeyEvent&>(*e))) {
        e->accept();
        return true;
    }
    // No return here: the base class has to see the activation too.
    if (e->type() == QEvent::WindowActivate)
        OnActivateView(true);
    return QWidget::event(e);
}

// wParam carries the code and lParam its value. The value stays pointer-wide on its way to
// OnViewNotify, because code 35 passes an address in it.
std::intptr_t COrmelView::OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    switch (msg) {
    case platform::WM_VIEW_SETTING:
        return OnViewSetting(static_cast<int>(wParam), lParam);
    case platform::WM_VIEW_NOTIFY:
        return OnViewNotify(static_cast<int>(wParam), lParam);
    case platform::WM_VIEW_LAKE_REPORT:
        return OnLakeReport();
    default:
        return 0;
    }
}

void COrmelView::OnTimer(int id)
{
    if (id != kViewTimer)
        return;
    // Opens the gate for code 19 of OnViewNotify again, so that tool 7 changes the ground at most
    // once per tick.
    toolGuard = 0;
    CloseStaleObjectWindow();
    FlyCamera();
}

// ---------------------------------------------------------------------------
// Channels

int COrmelView::OnViewSetting(int code, std::intptr_t value)
{
    // Stops the ticks, and with them FlyCamera, until the end of the method starts them again.
    // That happens for unknown codes as well, so a case must break and not return.
    KillTimer(kViewTimer);
    // A setting ends whatever the mouse was doing in Rozoz-I-Dizuv, and the
    // frame it draws shows the roads' problems as they are now.
    clickNPaint->EndInput();
    clickNPaint->RebuildIssues();
    const int v = static_cast<int>(value);
    switch (code) {
    case 1:
        // 900 is also the smallest pitch that OnUpdate lets stand.
        pitch = 900;
        Redraw();
        break;
    case 2:
        pitch = 1800;
        Redraw();
        break;
    case 3:
        // The setting counts in tenths: 18 becomes a gamma of 1.8. UpdatePalette has to run before
        // both drawings, since the shared palette that the map reads its colours from is refilled
        // there.
        gamma = float(v) / 10.0f;
        UpdatePalette();
        Redraw();
        DrawMiniMap();
        break;
    case 5:
        ApplyViewDistance();
        Redraw();
        break;
    case 10:
        terrainTool = v;
        RebuildTerrainBrush();
        ReDisplay();
        break;
    case 13:
        // The three values leave at most one of wireFlag and overlayIndex set; an overlayIndex of
        // 0 means no overlay.
        if (v == 0) {
            wireFlag = 0;
            overlayIndex = 0;
        } else if (v == 1) {
            wireFlag = 1;
            overlayIndex = 0;
        } else if (v == 2) {
            wireFlag = 0;
            overlayIndex = document.track.palette.FindNearestColor(Settings().colors[2]);
        }
        Redraw();
        break;
    case 14:
        SetEditModeFromSetting(v);
        break;
    case 16:
        terrainOrientation = v;
        RebuildTerrainBrush();
        ReDisplay();
        break;
    case 17:
        terrainCurvature = v;
        RebuildTerrainBrush();
        ReDisplay();
        break;
    case 23:
        currentCourse = v;
        ReDisplay();
        break;
    case 24:
        alwaysShowMain = v;
        ReDisplay();
        break;
    case 27:
        // -1 in the first element means that no area is selected. An area chosen under the old
        // paint mode is dropped before the mode changes.
        textureArea[0] = -1;
        paintMode = v;
        ReDisplay();
        break;
    case 32:
        boxPaintScope = v;
        ReDisplay();
        break;
    case 25:
        // A display switch, the field of view or the preview weather changed:
        // show it now rather than at the next camera move.
        RefreshViewArea();
        Redraw();
        break;
    default:
        break;
    }
    // Takes the keyboard back from the window in which the setting was changed, so the next keys
    // reach the view.
    setFocus(Qt::OtherFocusReason);
    KillTimer(kViewTimer);
    SetTimer(kViewTimer, kViewTimerMs);
    return 0;
}

// Empties each pick and hover. They use -1 for nothing because 0 is a valid slot, vertex or face.
// Callers that show the hover height report it afterwards, as it depends on hoveredVertex.
void COrmelView::ForgetPicks()
{
    hoveredTriangle = -1;
    hoveredVertex = -1;
    hoveredPrecisionVertex = -1;
    hoveredCourseAnchor = -1;
    hoveredTruck = -1;
    currentObject = -1;
    ClearObjectSelection();
    hoveredBox = -1;
    hoveredFace = -1;
    selectedBox = -1;
    selectedFace = -1;
    rubberBand = 0;
}

// The order counts: the open editors are closed while editMode still names the mode they belong
// to, then picks and wall tool are reset, and only then does the new mode take effect.
void COrmelView::SetEditModeFromSetting(int value)
{
    // The edit-tools bar only knows the seven modes; anything else would leave
    // every tool without a mode.
    if (value < kEditTerrain || value > kEditClickNPaint)
        return;
    // A refused commit closes without it: the live edits are put back.
    if (!CloseObjectPropertiesWindow(true, true))
        CloseObjectPropertiesWindow(false, true);
    ForgetPicks();
    // Leaving wall mode keeps the open wall when it can be kept, else puts it back.
    if (value != kEditWalls && !CloseWallDialog(true, true))
        CloseWallDialog(false, true);
    ResetWallTool();
    editMode = value;
    ReportHoverHeight();
    // Ground box meshes may exist only in their own mode. The refresh makes those near the camera
    // before the drawing needs them.
    RefreshViewArea();
    Redraw();
}

int COrmelView::OnViewNotify(int code, std::intptr_t value)
{
    // Codes outside 4 to 50 do nothing and answer 0, the same answer that every handled code
    // gives.
    if (code < 4 || code > 50)
        return 0;
    // In view-only mode these codes end here. A fill with code 9, for example, returns 0 before it
    // reaches FillTextureSelection, while codes that are not listed go on to the switch.
    static constexpr int kEditCodes[] = {9, 18, 20, 21, 22, 26, 38, 41, 42, 43, 44, 45, 46, 47};
    if (ViewOnlyMode() &&
        std::find(std::begin(kEditCodes), std::end(kEditCodes), code) != std::end(kEditCodes))
        return 0;
    // Cut to 32 bits for the codes that carry numbers. Code 35 reads value itself, because a
    // 64-bit address would not survive the cut.
    const int32_t v = static_cast<int32_t>(value);
    CTrackPOD& track = document.track;
    switch (code) {
    case 4:
        // A level outside 1 to 3 leaves the quality alone, but the view is still refreshed.
        if (v >= 1 && v <= 3)
            ApplySoftwareQuality(v);
        RefreshViewArea();
        Redraw();
        break;
    // The edit mode decides what the number fills: the selected textures or the faces of a ground
    // box. In the other modes the message has no effect.
    case 9:
        if (editMode == kEditTextures)
            FillTextureSelection(v);
        if (editMode == kEditGroundBoxes)
            PaintBoxFaces(v);
        if (editMode == kEditTextures || editMode == kEditGroundBoxes) {
            RefreshViewArea();
            Redraw();
        }
        break;
    case 11:
    case 12:
        (code == 11 ? terrainWidth : terrainHeight) = v;
        // The brush has the size built into it, so a new width or height shows only after a
        // rebuild.
        RebuildTerrainBrush();
        ReDisplay();
        break;
    case 15:
        DrawMiniMap();
        break;
    case 18:
        ApplyModelToSelection(v);
        ReDisplay();
        RefreshObjectPropertiesWindow();
        break;
    case 19:
        // With tool 7 a new level acts on the ground at once. The guard lets one message through
        // and drops the following ones, level included, until OnTimer clears it. With the other
        // tools the level goes into the brush and the ground waits for a stroke.
        if (terrainTool == 7) {
            if (toolGuard)
                break;
            toolGuard = 1;
            groundLevel16 = v;
            groundLevel8 = RoundDiv256(v);
            ApplyTerrainBrush();
            RefreshViewArea();
            Redraw();
        } else {
            groundLevel16 = v;
            groundLevel8 = RoundDiv256(v);
            RebuildTerrainBrush();
            ReDisplay();
        }
        break;
    case 20: {
        // A slot, the slot with the top bit set (more follow), or -1 (all announced).
        if (v != -1) {
            // The mask removes the top bit: 0x80000005 gives slot 5, and because v is then
            // negative the case ends early below. Plain 5 is a single model and runs through to
            // the window refill.
            const int slot = int(uint32_t(v) & 0x7FFFFFFFu);
            if (slot >= CTrackPOD::kModelSlots)
                break;
            if (CTrackModel* model = track.models.Get(slot))
                BuildLoadedModelMesh(*model);
            // Building one model can add textures to modelTdb and so move its entries. The meshes
            // built earlier are therefore bound again, and models that have no mesh yet get
            // another try.
            if (track.backdropModel && track.backdropModel->displayMesh)
                static_cast<CPolyMesh*>(track.backdropModel->displayMesh)->BindTextureDB(&modelTdb, false);
            for (long i = 0; i < CTrackPOD::kModelSlots; ++i) {
                CTrackModel* model = track.models.Get(i);
                if (!model)
                    continue;
                if (!model->displayMesh)
                    BuildModelMesh(*model);
                if (model->displayMesh)
                    static_cast<CPolyMesh*>(model->displayMesh)->BindTextureDB(&modelTdb, false);
            }
            if (v < 0)
                break; // more follow: the window is refilled once at the end
        }
        document.SetModifiedFlag();
        RefillModelsWindow();
        break;
    }
    case 22:
        RemoveTextures(v);
        break;
    case 21:
        RemoveModels(v);
        RefillModelsWindow();
        break;
    case 25:
        RefreshViewArea();
        Redraw();
        break;
    case 26:
        ReplaceTexture(v);
        break;
    case 28:
    case 29:
        (code == 28 ? brushWidth : brushHeight) = v;
        // A selected texture area takes the new brush size at once.
        if (textureArea[0] >= 0)
            FitTextureBrush();
        ReDisplay();
        break;
    case 30:
    case 31:
        (code == 30 ? boxBottom : boxTop) = v;
        // Applies the new height to boxes. Codes 48 and 49 set the same two fields and leave the
        // boxes as they are.
        ApplyGroundBoxHeights();
        Redraw();
        break;
    case 33:
        // A new owner starts without a copied area, since the old one belonged to somebody else.
        copiedAreaOwner = v;
        copiedArea[0] = -1;
        break;
    case 34:
        // A negative value gives up the area whoever owns it; any other value must name the owner.
        // With owner 3, both 3 and -1 clear it, and 2 changes nothing.
        if ((v < 0 && copiedAreaOwner != -1) || (v >= 0 && v == copiedAreaOwner)) {
            copiedAreaOwner = -1;
            copiedArea[0] = -1;
        }
        break;
    case 35:
        // The sender passes the address of at least four ints, which must stay valid during the
        // call. The end corner is lifted to the start corner where it lies before it: {5, 6, 2, 9}
        // is answered as {5, 6, 5, 9}. With nothing copied, the first number is -1.
        if (auto* out = reinterpret_cast<int*>(value)) {
            out[0] = copiedArea[0];
            out[1] = copiedArea[1];
            out[2] = std::max(copiedArea[2], copiedArea[0]);
            out[3] = std::max(copiedArea[3], copiedArea[1]);
        }
        break;
    case 36:
        // The renderer drops its textures first. Then everything that draws from terrainTdb looks
        // its entries up again: the grid, its tiles and the ground boxes. Model meshes use
        // modelTdb and are not touched.
        renderer.InvalidateTextures();
        gridMeshes.terrain.BindTextureDB(&terrainTdb, false);
        for (int i = 0; i < gridMeshes.TileCount(); ++i)
            gridMeshes.Tile(i)->terrain.BindTextureDB(&terrainTdb, false);
        for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
            if (GroundBox* box = track.groundBoxes.Get(i); box && box->drawHandle)
                static_cast<CPolyMesh*>(box->drawHandle)->BindTextureDB(&terrainTdb, false);
        document.SetModifiedFlag();
        break;
    case 37:
        // Width sits in the low 16 bits and height in the high ones: 50332672 is 768 * 65536 +
        // 1024, a display of 1024 by 768.
        ResizeDisplay(v & 0xFFFF, (v >> 16) & 0xFFFF);
        break;
    case 39:
        ApplyAutoTransitions();
        Redraw();
        break;
    case 40:
        // The palette comes first, as ApplyViewDistance returns early when the window size has not
        // changed.
        UpdatePalette();
        ApplyViewDistance();
        break;
    case 38:
        RaiseSelectedObjects(v);
        break;
    case 41:
    case 42:
        // Each message moves along one axis, so the other distance is 0. Tilting and resizing
        // below split their axes the same way.
        MoveSelectedObjects(code == 41 ? v : 0, code == 42 ? v : 0);
        break;
    case 43:
    case 44:
        TiltSelectedObjects(code == 43 ? v : 0, code == 44 ? v : 0);
        break;
    case 45:
        ResizeSelectedObjects(v, 0, 0);
        break;
    case 46:
        ResizeSelectedObjects(0, v, 0);
        break;
    case 47:
        ResizeSelectedObjects(0, 0, v);
        break;
    case 48:
    case 49:
        (code == 48 ? boxBottom : boxTop) = v;
        break;
    case 50:
        // A paint set changed in the Patterns window: its roads' problems may differ now.
        clickNPaint->RebuildIssues();
        if (editMode == kEditClickNPaint)
            ReDisplay();
        break;
    default:
        break;
    }
    return 0;
}

// Handles the message that OnUpdate posts. View and map are drawn first, so the new track is on
// screen when the mismatch is reported.
int COrmelView::OnLakeReport()
{
    Redraw();
    DrawMiniMap();
    document.ReportLakeMismatch(this);
    return 0;
}

std::intptr_t COrmelView::NotifyCourseSelection(bool setRadios)
{
    if (!frameSink)
        return 0;
    // Packs three facts into one number: the course in the low byte, 256 for alwaysShowMain and
    // 512 for setting the radios. Course 2 with both flags gives 2 + 256 + 512 = 770.
    const int value = (currentCourse & 0xFF) | (alwaysShowMain ? 256 : 0) | (setRadios ? 512 : 0);
    frameSink->Notify(1653, value);
    return 0;
}

// Just stores the pair. The frame learns the new height at the next ReportHoverHeight, for
// instance through ReDisplay.
void COrmelView::SetHoveredVertex(int vertex, int precisionVertex)
{
    hoveredVertex = vertex;
    hoveredPrecisionVertex = precisionVertex;
}

// Sends the height under the mouse on the 16-bit scale, whichever way the terrain stores it, and
// kNoHoverHeight outside terrain mode or when no vertex is hovered.
void COrmelView::ReportHoverHeight()
{
    int32_t height = kNoHoverHeight;
    const CTerrainGrid& grid = document.track.terrain;
    const int side = grid.GetCells();
    if (editMode == kEditTerrain && hoveredVertex >= 0) {
        if (grid.GetMode() == kTerrainFullMap) {
            // The fine vertex packs x into the low and z into the high 16 bits, with four points
            // per cell along each axis. On a side of 256, 0x00020005 is x 5, z 2 and reads entry 5
            // + 2 * 1024 = 2053. A negative vertex or one beyond the map leaves the height
            // unknown.
            const int x = hoveredPrecisionVertex & 0xFFFF;
            const int z = (hoveredPrecisionVertex >> 16) & 0xFFFF;
            const int32_t* fine = grid.GetFullMapHeights();
            if (hoveredPrecisionVertex >= 0 && x < 4 * side && z < 4 * side && fine)
                height = fine[std::size_t(x) + std::size_t(z) * 4 * std::size_t(side)];
        } else {
            // The masks work because the side is a power of two. With 256 cells, vertex 515 is
            // column 3, row 2.
            const int column = hoveredVertex & (side - 1);
            const int row = (hoveredVertex >> grid.GetLog2Cells()) & (side - 1);
            if (const int32_t* h16 = grid.GetHeights16())
                height = h16[(std::size_t(row) << grid.GetLog2Cells()) + std::size_t(column)];
            else
                height = grid.GetCellHeight8(column, row) * 256;
        }
    }
    // Mouse moves within one height stay silent; the frame hears of changes only.
    if (height == lastHoverHeight)
        return;
    lastHoverHeight = height;
    if (frameSink)
        frameSink->Notify(1681, height);
}

// ---------------------------------------------------------------------------
// Objects

void COrmelView::ClearObjectSelection()
{
    std::fill(objectSelected.begin(), objectSelected.end(), 0);
    // selectedCount must equal the number of set flags, so both are cleared together.
    selectedCount = 0;
}

bool COrmelView::IsObjectSelected(int slot) const
{
    return slot >= 0 && std::size_t(slot) < objectSelected.size() && objectSelected[std::size_t(slot)] != 0;
}

void COrmelView::SelectObject(int slot, bool selected)
{
    // A slot that already has the wanted state is skipped along with bad slots. Otherwise
    // selecting an object twice would count it twice.
    if (slot < 0 || std::size_t(slot) >= objectSelected.size() || IsObjectSelected(slot) == selected)
        return;
    objectSelected[std::size_t(slot)] = selected ? 1 : 0;
    selectedCount += selected ? 1 : -1;
}

std::vector<int> COrmelView::GetSelectedObjects() const
{
    std::vector<int> slots;
    const CTrackPOD& track = document.track;
    // The current object leads the list even if its flag is not set, and the loop skips it so it
    // cannot appear twice. With 7 current and 3, 7 and 9 flagged, the result is 7, 3, 9. Slots
    // that hold no object are left out.
    if (track.objects.Get(currentObject))
        slots.push_back(currentObject);
    for (std::size_t i = 0; i < objectSelected.size(); ++i)
        if (objectSelected[i] && int(i) != currentObject && track.objects.Get(long(i)))
            slots.push_back(int(i));
    return slots;
}

// ---------------------------------------------------------------------------
// Display cache

bool COrmelView::UsingOpenGL() const
{
    // A session without an OpenGL context draws, projects and picks in software.
    return Settings().useOpenGL != 0 && !glSessionOff;
}

bool COrmelView::TrackBusy() const
{
    // While a progress dialog runs its loop the worker owns the track.
    return ProgressModalCount() > 0;
}

int32_t COrmelView::GroundAltitudeUnderCamera() const
{
    const CTerrainGrid& grid = document.track.terrain;
    // A terrain cell is 64 camera units wide.
    const int x = cameraX / 64, y = cameraY / 64;
    if (grid.GetMode() == kTerrainTraditional8)
        return grid.GetCellHeight8(x, y) * 3;
    // Both branches give the same altitude for the same ground: 8-bit height 10 gives 30, and
    // 16-bit height 2560 gives 2560 * 3 / 256 = 30. The product is taken in 64 bits so that large
    // heights cannot overflow it.
    return int32_t(int64_t(grid.GetHeight16(x, y)) * 3 / 256);
}

// Makes the view fit the track the document holds now. State of the previous track goes before
// anything is built, because undo steps, picks and dialogs name slots that mean something else in
// the new one.
void COrmelView::OnUpdate()
{
    CTrackPOD& track = document.track;
    // The wire, overlay and background indices come from the new track's palette, so they are
    // looked up before anything is built or drawn.
    UpdatePalette();
    NotifyCourseSelection(false);
    renderer.DropVegetationAndMasks();
    renderer.InvalidateTerrainTiles();
    renderer.InvalidateDetailMaps(1);

    // The undo steps belong to the track they were taken on: Undo has nothing
    // to do in the next one.
    terrainUndo.Discard();
    textureUndo = TextureUndoRect{};
    DiscardGroundPatternUndo();
    // A Wall dialog edits a wall of the track that went.
    AbandonWallDialog();
    wallUndoValid = false;
    ResetWallTool();
    // The Rozoz-I-Dizuv undo and issues belong to the track that went.
    clickNPaint->EndInput();
    clickNPaint->DiscardUndo();
    clickNPaint->RebuildIssues();
    StopWaterfallDrawing();
    fallTool.picked = fallTool.dialog = -1;
    // The property dialogs' previews name objects of the track that went.
    fogPreview = {};
    lightPreview = {};

    // Camera.
    const int world = track.GetWorldCells();
    // A world of another size puts the camera in its middle: 256 cells give 128 * 64 = 8192. With
    // the same size the camera stays where it was, held inside the world.
    if (world != worldSeen) {
        worldSeen = world;
        cameraX = cameraY = world / 2 * 64;
    } else {
        cameraX = std::clamp(cameraX, 0, world * 64 - 1);
        cameraY = std::clamp(cameraY, 0, world * 64 - 1);
    }
    // Clears the lowest bit, so the grid's origin moves in steps of two cells: cells 128 and 129
    // both give 128.
    cameraCellX = (cameraX / 64) & ~1;
    cameraCellY = (cameraY / 64) & ~1;
    viewWindow = GetViewWindowSize();
    pitch = std::max(pitch, 900);
    // Needs the camera position settled above, since it reads the ground at that spot.
    cameraAltitude = GroundAltitudeUnderCamera() + 300;
    if (frameSink)
        frameSink->Notify(1198, GetCameraAltitudeForStatus());

    // Flight and edit state.
    speeds.fill(0.0f);
    remainders.fill(0.0f);
    hasPreviousStep = false;
    lastOverviewTick = 0;
    flightKeys = 0;
    altitudeLock = 0;
    drawCount = 0;
    hoveredTriangle = -1;
    hoveredVertex = -1;
    hoveredPrecisionVertex = -1;
    // A track of the other grid needs the brush of its grid.
    RefreshBrushForGrid();
    textureArea[0] = -1;
    copiedArea[0] = -1;
    hoveredCourseAnchor = -1;
    hoveredTruck = -1;
    currentObject = -1;
    ClearObjectSelection();
    hoveredBox = hoveredFace = selectedBox = selectedFace = -1;
    rubberBand = 0;

    // Fills in the textures that have HD art only before the lists are made from the track, the
    // same order RebuildTextures keeps.
    FillHDOnlyTextures();
    FillTextureLists(track, terrainTdb, modelTdb);
    // The Textures window never shows a track that is gone.
    if (TexturesWindow* textures = ToolWindows().textures)
        textures->SetTrackPOD(&track, &terrainTdb);
    if (PatternsWindow* patterns = ToolWindows().patterns)
        patterns->SetTrackPOD(&track, &terrainTdb);
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* model = track.models.Get(i))
            BuildModelMesh(*model);
    if (track.backdropModel)
        BuildModelMesh(*track.backdropModel);
    // Adding a model's textures moves the list's entries: every mesh looks its textures up again.
    RebindMeshes();

    UpdateMapBuffer();
    BuildViewGridMeshes();
    RefreshViewArea();
    // Both requests are set first and taken back below if the drawing can happen now, so a track
    // that is still loading is not forgotten.
    redrawRequested = 1;
    overviewRequested = 1;
    // The next track shows at once: the old track's frame must not stay up
    // until the camera moves. While a load holds the track the timer draws it later.
    if (created && !TrackBusy()) {
        redrawRequested = 0;
        overviewRequested = 0;
        Redraw();
        DrawMiniMap();
    }
    if (document.lakesDiffer) {
        document.lakesDiffer = 0;
        // Posted and not called, so the report comes after this update has finished. The flag is
        // cleared beforehand, which keeps it to one report per mismatch.
        platform::PostMsg(this, platform::WM_VIEW_LAKE_REPORT, 0, 0);
    }
    RefillModelsWindow();
    // The tiles named textures of the track that went.
    if (TransitionsWindow* transitions = ToolWindows().transitions)
        transitions->OnTextureRemoved(-1);
}

void COrmelView::RefillModelsWindow()
{
    if (ModelsWindow* models = ToolWindows().models)
        models->SetTrackPOD(&document.track);
}

void COrmelView::GiveTextureListsThePalette()
{
    const QList<QRgb>& shared = platform::SharedPalette::Instance().ColorTable();
    // Starts out black, so a shared table with fewer than 256 colours leaves the rest black. The
    // shared colours have had gamma applied in UpdatePalette, so it must not be applied again
    // here.
    std::array<CTextureDB::PaletteEntry, 256> entries{};
    for (int i = 0; i < 256 && i < int(shared.size()); ++i)
        entries[std::size_t(i)] = {uint8_t(qRed(shared[i])), uint8_t(qGreen(shared[i])),
                                   uint8_t(qBlue(shared[i])), 0};
    terrainTdb.SetPaletteFromEntries(entries);
    modelTdb.SetPaletteFromEntries(entries);
}

// Needed after anything that moves entries of the texture lists. Models look their textures up in
// modelTdb and ground boxes in terrainTdb. The terrain grid is not covered here;
// BuildViewGridMeshes passes the list to it.
void COrmelView::RebindMeshes()
{
    CTrackPOD& track = document.track;
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* model = track.models.Get(i); model && model->displayMesh)
            static_cast<CPolyMesh*>(model->displayMesh)->BindTextureDB(&modelTdb, false);
    if (track.backdropModel && track.backdropModel->displayMesh)
        static_cast<CPolyMesh*>(track.backdropModel->displayMesh)->BindTextureDB(&modelTdb, false);
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (GroundBox* box = track.groundBoxes.Get(i); box && box->drawHandle)
            static_cast<CPolyMesh*>(box->drawHandle)->BindTextureDB(&terrainTdb, false);
}

void COrmelView::UpdatePalette()
{
    const TrackPalette& palette = document.track.palette;
    gammaTable = BuildGammaTable(gamma);
    std::array<uint8_t, 1024> trackEntries{};
    palette.CopyEntries(trackEntries);
    std::array<uint8_t, 1024> entries{};
    ApplyGamma(gammaTable, trackEntries, entries);

    // The track's entries take four bytes each and the shared palette three: the colour of entry 2
    // moves from bytes 8 to 10 to bytes 6 to 8.
    std::array<uint8_t, 768> rgb{};
    std::array<CTextureDB::PaletteEntry, 256> listPalette{};
    for (std::size_t i = 0; i < 256; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            rgb[i * 3 + c] = entries[i * 4 + c];
        listPalette[i] = {entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2], 0};
    }
    platform::SharedPalette::Instance().SetAll(rgb);
    terrainTdb.SetPaletteFromEntries(listPalette);

    const ProgramSettings& s = Settings();
    // The searches use the track's own palette, before gamma, so changing gamma does not send a
    // colour to another index.
    if (overlayIndex != 0)
        overlayIndex = palette.FindNearestColor(s.colors[2]);
    wireIndex = palette.FindNearestColor(s.colors[1]);
    backgroundIndex = palette.FindNearestColor(s.colors[0]);
    // Textures the renderer has made carry the old colours and have to be made again.
    renderer.InvalidateTextures();
    MakePens();
}

void COrmelView::MakePens()
{
    objectOutlineColour = ToOverlayColour(FromColorRef(Settings().colors[3]));
    altitudeGridColour = ToOverlayColour(FromColorRef(Settings().colors[5]));
}

int COrmelView::FillHDOnlyTextures()
{
    // The leading :: is needed, as inside the class the bare name finds this method and not the
    // free function.
    return ::FillHDOnlyTextures(document.track, Settings().artFolder).filled;
}

void COrmelView::RebuildTextures()
{
    // Empties both texture lists and fills them afresh, then binds the meshes to the new entries.
    // Existing model meshes keep their vertices, so callers rebuild those whose model or texture
    // size changed.
    CTrackPOD& track = document.track;
    renderer.InvalidateTextures();
    FillHDOnlyTextures();
    terrainTdb.Clear();
    modelTdb.Clear();
    UpdatePalette();
    UpdateMapBuffer();
    FillTextureLists(track, terrainTdb, modelTdb);
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (GroundBox* box = track.groundBoxes.Get(i); box && box->drawHandle)
            static_cast<CPolyMesh*>(box->drawHandle)->BindTextureDB(&terrainTdb, false);
    BuildViewGridMeshes();
    RebindMeshes();
}

int COrmelView::GetViewWindowSize() const
{
    const ProgramSettings& s = Settings();
    return ViewWindowSize(document.track.GetWorldCells(), s.viewDistanceMode, UsingOpenGL(), s.gridSize);
}

void COrmelView::ApplyViewDistance()
{
    const int n = GetViewWindowSize();
    // An unchanged size means that the present grid still fits, which spares a full rebuild.
    if (n == viewWindow)
        return;
    viewWindow = n;
    BuildViewGridMeshes();
    RefreshViewArea();
}

void COrmelView::ResizeDisplay(int width, int height)
{
    const bool followsWindow = Settings().displaySize == 4 && UsingOpenGL();
    // A width and height of 0 ask for the size of the window's client area, as does a display that
    // follows the window.
    if (followsWindow || (width == 0 && height == 0)) {
        const QSize client = platform::ScrollViewClientSize(*this);
        width = std::max(1, client.width());
        height = std::max(1, client.height());
    }
    // Guards against a single zero, which the branch above does not catch: 0 by 480 becomes 1 by
    // 480.
    width = std::max(1, width);
    height = std::max(1, height);
    // Stored before the fitting below, which reads it back through TheDisplaySize.
    SetDisplaySize(width, height);
    SetRasterViewport(width, height, 8192, 8);
    frame.width = width;
    frame.height = height;
    // The old picture is lost with the new size, so the Redraw at the end is not optional in
    // software mode.
    frame.indices.assign(std::size_t(width) * std::size_t(height), uint8_t(backgroundIndex));
    // The view scrolls over the whole display; a display that follows the
    // window never needs to, and must let the window shrink it.
    platform::SetScrollSizes(*this, followsWindow ? QSize() : QSize(width, height));
    FitFrameToDisplay();
    Redraw();
}

void COrmelView::FitFrameToDisplay()
{
    // A display that takes its size from the window must not resize the window in turn.
    if (Settings().displaySize == 4 && UsingOpenGL())
        return;
    const DisplaySize& display = TheDisplaySize();
    platform::ResizeParentToFit(*this, QSize(display.width, display.height));
}

void COrmelView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const QSize size = e->size();
    const DisplaySize& display = TheDisplaySize();
    // The comparison ends the circle: ResizeDisplay stores the new size, so a resize event with
    // that same size does nothing more.
    if (Settings().displaySize == 4 && UsingOpenGL() && size.width() > 0 && size.height() > 0 &&
        (size.width() != display.width || size.height() != display.height))
        ResizeDisplay(size.width(), size.height());
}

int COrmelView::RefreshChangedModels()
{
    CTrackPOD& track = document.track;
    std::vector<CTrackModel*> reloaded;
    // Collects the models that were really read again. One whose reload fails stays off the list
    // and keeps the mesh it has.
    auto check = [&](CTrackModel* model) {
        if (!model || !model->HasChangedOnDisk())
            return;
        std::string report;
        if (track.ReloadModel(*model, Settings().artFolder, report))
            reloaded.push_back(model);
    };
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        check(track.models.Get(i));
    check(track.backdropModel.get());
    if (reloaded.empty())
        return 0;
    // The lists are rebuilt before the meshes, which look their textures up in them while they are
    // built.
    RebuildTextures();
    for (CTrackModel* model : reloaded)
        BuildModelMesh(*model);
    // A keyframed cab drawn with a reloaded frame's vertices shows the frame
    // as it is now.
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* model = track.models.Get(i);
            model && model->displaySource &&
            std::find(reloaded.begin(), reloaded.end(), model->displaySource) != reloaded.end())
            BuildModelMesh(*model);
    // Runs after the last build, because every build may have moved list entries under the meshes
    // made before it.
    RebindMeshes();
    Redraw();
    return int(reloaded.size());
}

// Takes ownership and returns the raw pointer that the track stores. A null mesh is not recorded
// and comes back as null, so a failed build can be passed straight through.
CPolyMesh* COrmelView::AdoptMesh(std::unique_ptr<CPolyMesh> mesh)
{
    CPolyMesh* raw = mesh.get();
    if (raw)
        ownedMeshes[raw] = std::move(mesh);
    return raw;
}

// Frees the mesh, but the track's pointer to it remains, so callers must set that pointer to null
// or to a new mesh.
void COrmelView::DeleteModelMesh(void* mesh)
{
    if (!mesh)
        return;
    // The renderer's lists of the mesh go first.
    renderer.PurgeMeshLists(static_cast<const CPolyMesh*>(mesh));
    ownedMeshes.erase(mesh);
}

// Drops the old mesh and source first, so a model that yields no mesh ends with null pointers and
// slot -1 instead of stale ones. The build may add to modelTdb, which is why callers rebind the
// meshes afterwards.
void COrmelView::BuildModelMesh(CTrackModel& model)
{
    if (model.displayMesh) {
        DeleteModelMesh(model.displayMesh);
        model.displayMesh = nullptr;
    }
    model.displaySource = nullptr;
    model.displaySourceSlot = -1;
    ModelMeshBuild build = BuildModelMeshData(document.track, model, modelTdb);
    if (!build.mesh)
        return;
    CPolyMesh* mesh = AdoptMesh(std::move(build.mesh));
    model.displayMesh = mesh;
    model.displaySource = build.source;
    model.displaySourceSlot = build.sourceSlot;
    renderer.RegisterModelMesh(mesh, build.positions.data(), build.vertexCount);
}

void COrmelView::BuildLoadedModelMesh(CTrackModel& model)
{
    // A texture that had not been found and has been read since (beside this
    // model) is listed as its placeholder, and the meshes that show it follow
    // the placeholder's size.
    const std::vector<std::string> stale = ModelTexturesListedStale(document.track, model, modelTdb);
    // The usual case: no listed texture is out of date, so building this one model is enough. The
    // question has to be asked before RebuildTextures empties the list it is about.
    if (stale.empty()) {
        BuildModelMesh(model);
        return;
    }
    CTrackPOD& track = document.track;
    // Tells whether a model uses one of the stale textures, by comparing names.
    auto shows = [&](const CTrackModel& other) {
        for (const TextureEntry* entry : ModelTextureSlots(track, other))
            if (std::find(stale.begin(), stale.end(), entry->GetName()) != stale.end())
                return true;
        return false;
    };
    RebuildTextures();
    // The model itself is built in any case. Others are rebuilt if they have a mesh and show a
    // stale texture, because their vertices were made for the placeholder's size.
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* other = track.models.Get(i);
            other && (other == &model || (other->displayMesh && shows(*other))))
            BuildModelMesh(*other);
    if (CTrackModel* backdrop = track.backdropModel.get();
        backdrop && (backdrop == &model || (backdrop->displayMesh && shows(*backdrop))))
        BuildModelMesh(*backdrop);
    RebindMeshes();
    Redraw();
    RefillModelsWindow();
}

int COrmelView::DrawModelPreview(int width, int height, const CPolyMesh* mesh, float spin, float tilt,
                                 float zoom, int background, QImage* image)
{
    // Previews need a GL device; without one nothing is drawn and the answer is 0.
    if (!UsingOpenGL() || !glDevice)
        return 0;
    // The preview is an OpenGL frame of its own and may come before the view's
    // next one: the textures it makes, which the view's frames use too, need
    // the colours a refill of the lists leaves them without.
    GiveTextureListsThePalette();
    return renderer.DrawModelPreview(glDevice, width, height, &modelTdb, mesh, spin, tilt, zoom, background,
                                     backgroundIndex, image);
}

const uint8_t* COrmelView::LoadArtForRenderer(const TextureDBEntry& entry, int& width, int& height,
                                              void* owner)
{
    // Set before the first exit, so a failed load reports a size of 0 by 0 with its null pointer.
    width = 0;
    height = 0;
    auto* view = static_cast<COrmelView*>(owner);
    if (!view || entry.name.empty())
        return nullptr;
    auto image = DecodeTextureRgbFor(view->document.track, entry.name, Settings().artFolder);
    // Asks for three bytes per pixel, so a 64 by 64 image needs 12288. A shorter buffer is
    // refused, since the renderer gets a bare pointer and could not notice the missing end.
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() < std::size_t(image->width) * std::size_t(image->height) * 3)
        return nullptr;
    width = image->width;
    height = image->height;
    std::vector<uint8_t> pixels = std::move(image->pixels);
    // Moving a vector hands over its buffer without relocating it, so this address stays valid
    // inside lentArt. It also serves as the key, and the pixels live until FreeArtForRenderer is
    // called with the same pointer.
    const uint8_t* lent = pixels.data();
    view->lentArt[lent] = std::move(pixels);
    return lent;
}

void COrmelView::FreeArtForRenderer(const uint8_t* pixels, void* owner)
{
    if (auto* view = static_cast<COrmelView*>(owner))
        view->lentArt.erase(pixels);
}

void COrmelView::BuildGroundBoxMesh(GroundBox& box)
{
    if (box.drawHandle) {
        DeleteModelMesh(box.drawHandle);
        box.drawHandle = nullptr;
    }
    // The mesh is bound to terrainTdb from the start. If no mesh results, the handle stays null
    // and RefreshViewArea tries again while the box is in view.
    box.drawHandle = AdoptMesh(BuildGroundBoxMeshData(document.track, box, &terrainTdb));
}

void COrmelView::BuildViewGridMeshes()
{
    // The flag asks for the grid that software drawing uses. With OpenGL on it is set only while a
    // software picture is requested.
    const bool grid = !UsingOpenGL() || softwareRequest;
    gridMeshes.Build(viewWindow, grid, uint8_t(document.track.palette.FindNearest(96, 0, 96)), &terrainTdb);
    RemakeColliderBoxMeshes();
}

void COrmelView::RemakeColliderBoxMeshes()
{
    boxMesh.Clear();
    rampBoxMesh.Clear();
    const TrackPalette& palette = document.track.palette;
    // Eight placeholder corners each; every collider box drawn overwrites them.
    auto add = [&](CPolyMesh& mesh, std::initializer_list<std::array<int32_t, 3>> triangles, uint8_t grey,
                   int r, int g, int b) {
        const uint8_t index = uint8_t(palette.FindNearest(r, g, b));
        for (const auto& t : triangles) {
            // Every triangle gets a grey and a palette index, with the index taken from the colour
            // nearest to r, g, b in the track's palette. A new palette therefore calls for new box
            // meshes.
            const int n = mesh.AddTriangle(t, 0);
            mesh.SetTriangleColour(n, {grey, grey, grey, index});
        }
    };
    // The corners must exist before the triangles that refer to them by number.
    for (CPolyMesh* mesh : {&boxMesh, &rampBoxMesh})
        for (int k = 0; k < 8; ++k)
            mesh->AddVertex({0, 0, 0}, 0);
    add(boxMesh, {{0, 2, 1}, {2, 0, 3}}, 128, 60, 0, 100);
    add(boxMesh, {{4, 6, 7}, {6, 4, 5}}, 255, 140, 0, 200);
    // Each side joins corners j and k of the first face to j + 4 and k + 4 of the opposite one
    // with two triangles. The remainder closes the ring: for j = 3, k is 0 and the triangles are
    // {7, 3, 4} and {4, 3, 0}.
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) % 4;
        add(boxMesh, {{j + 4, j, k + 4}, {k + 4, j, k}}, 192, 100, 0, 150);
    }
    // The ramp is a wedge on six corners. Corners 4 and 7 exist in its mesh but no triangle uses
    // them.
    add(rampBoxMesh, {{0, 2, 1}, {2, 0, 3}}, 128, 100, 100, 0);
    add(rampBoxMesh, {{0, 5, 3}, {3, 5, 6}}, 255, 200, 200, 0);
    add(rampBoxMesh, {{2, 3, 6}, {1, 5, 0}, {5, 1, 6}, {6, 1, 2}}, 192, 150, 150, 0);
}

void COrmelView::RefreshViewArea()
{
    CTrackPOD& track = document.track;
    if (!UsingOpenGL() || softwareRequest) {
        // OnUpdate can change viewWindow without rebuilding the grid. A window of 128 needs 128 *
        // 128 = 16384 vertices, and any other count means that the grid was built for another
        // size.
        if (gridMeshes.terrain.GetVertexCount() != viewWindow * viewWindow ||
            gridMeshes.WindowSize() != viewWindow)
            BuildViewGridMeshes();
        gridMeshes.Refresh(track, cameraCellX, cameraCellY, Settings().showWater != 0);
    } else {
        // With OpenGL the grid is not brought up to the camera here, so it is marked as out of
        // date.
        gridMeshes.fresh = false;
    }
    // Half the window in camera units, at 64 units per cell: 128 cells reach 4096 units to each
    // side.
    const int half = viewWindow * 32;
    const int left = cameraX - half, right = cameraX + half;
    const int top = cameraY - half, bottom = cameraY + half;
    if (editMode == kEditGroundBoxes || Settings().alwaysShowGroundBoxes) {
        for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i) {
            GroundBox* box = track.groundBoxes.Get(i);
            if (!box)
                continue;
            const bool inside = box->centreX >= left && box->centreX <= right && box->centreZ >= top &&
                                box->centreZ <= bottom;
            // Box meshes exist only near the camera: one that leaves the window is dropped and one
            // that enters is built, with the edges counting as inside. When boxes are neither
            // edited nor always shown, the loop does not run and the meshes stay as they are.
            if (!inside && box->drawHandle) {
                DeleteModelMesh(box->drawHandle);
                box->drawHandle = nullptr;
            } else if (inside && !box->drawHandle) {
                BuildGroundBoxMesh(*box);
            }
        }
    }
    if (frameSink) {
        frameSink->Notify(1196, cameraX / 64);
        frameSink->Notify(1197, cameraY / 64);
    }
}

void COrmelView::UpdateMapBuffer()
{
    CTrackPOD& track = document.track;
    // The heights are brought into line first, since both the lakes and the map are worked out
    // from them.
    track.terrain.SyncHeights();
    RecomputeLakes();
    BuildOverviewMap(track, overview);
    BuildOverviewColours(track.palette, overviewColours);
}

void COrmelView::RecomputeLakes()
{
    // A new lake solution (lakes or ground changed) leaves the waterfalls' water stale.
    // Through the lake check's memory: after a checked edit only what the
    // check has not solved yet is solved.
    if (lakeSolve.Run(document.track, document.lakeState, document.lakeStateHash, &terrainUndo.CheckMemory()))
        InvalidateWaterfallSolutions();
}

void COrmelView::InvalidateLakes()
{
    document.lakeState = 2;
    RecomputeLakes();
    Redraw();
}

void COrmelView::RevalidateLakes()
{
    document.lakeState = 0;
    RecomputeLakes();
    Redraw();
}

// ---------------------------------------------------------------------------
// Drawing

void COrmelView::ReDisplay()
{
    // The worker may be changing the track, and both the hover height and the overlays read it.
    if (TrackBusy())
        return;
    ReportHoverHeight();
    // OpenGL keeps no frame to present again: it draws a new one.
    if (UsingOpenGL()) {
        Redraw();
        return;
    }
    // The software frame still holds the 3-D image. A paint event shows it again with fresh
    // overlays, which is enough when just a brush or a mark has changed.
    update();
}

void COrmelView::SetupSoftwareCamera()
{
    // Starts from a clean stack, or the turns of the last frame would add up. Scale, pitch and yaw
    // must stay in this order because matrix products do not commute. The angles are negative
    // because the world turns against the camera.
    matrixStack.Reset();
    matrixStack.PushScaleZ(1200);
    matrixStack.PushRotateX(-pitch);
    matrixStack.PushRotateZ(-yaw);
}

void COrmelView::paintEvent(QPaintEvent*)
{
    // On screen with OpenGL on and no GL surface showing that could draw: the
    // next frame makes or shows one (it then makes its context and draws).
    if (UsingOpenGL() && (!glSurface || (glSurface->isHidden() && !glSurface->isValid())))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs once the paint event has returned, so the surface is looked at again: it
                // may have been made or shown in the meantime.
                if (glSurface && glSurface->isHidden() && !glSurface->isValid())
                    ShowGLSurface(true);
                Redraw();
            },
            Qt::QueuedConnection);
    QPainter painter(this);
    // Covers the area around a frame smaller than the widget, which Qt leaves unpainted for an
    // opaque widget.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    PaintKeptFrame(painter);
    ReportFirstViewFrame(false);
}

void COrmelView::PaintKeptFrame(QPainter& painter)
{
    // Source and target have the same size, so the frame is shown pixel for pixel and the overlays
    // can use frame coordinates.
    const QImage image = platform::ToImage(frame);
    platform::StretchDib(painter, QRect(0, 0, frame.width, frame.height), image,
                         QRect(0, 0, frame.width, frame.height), platform::StretchMode::ColorOnColor);
    // The marks belong to the 3-D image: nothing of them spills onto the window around it.
    painter.setClipRect(QRect(0, 0, frame.width, frame.height));
    // Later layers cover earlier ones, so the course overlay ends up on top.
    PaintOverlays(painter);
    QtOverlayPainter overlay(painter);
    DrawEditOverlays(&overlay);
    DrawObjectAndBoxOverlays(&overlay);
    DrawLightGuides(&overlay);
    DrawCourseOverlay(&overlay);
}

QImage COrmelView::OverviewImage() const
{
    QImage image(kOverviewSide, kOverviewSide, QImage::Format_Indexed8);
    const QList<QRgb>& shared = platform::SharedPalette::Instance().ColorTable();
    QList<QRgb> table(256);
    // Two look-ups make one colour: the map byte picks an entry of overviewColours, and that picks
    // a colour of the shared palette. Indices the shared palette lacks become black.
    for (int i = 0; i < 256; ++i)
        table[i] = shared.value(overviewColours[std::size_t(i)], qRgb(0, 0, 0));
    image.setColorTable(table);
    // Row 0 of the map is the world's first row and shows at the bottom.
    for (int row = 0; row < kOverviewSide; ++row)
        std::copy_n(overview.begin() + std::ptrdiff_t(row) * kOverviewSide, kOverviewSide,
                    image.scanLine(kOverviewSide - 1 - row));
    return image;
}

void COrmelView::DrawMiniMap()
{
    // The map is built from the track, so it is left alone while a worker has it. A view without a
    // parent has no map to fill.
    if (TrackBusy() || !parentWidget())
        return;
    QWidget* top = window();
    // The map is a label elsewhere in the top-level window, found by its object name. Without such
    // a label there is nothing to draw.
    auto* map = top ? top->findChild<QLabel*>(QStringLiteral("1000")) : nullptr;
    if (!map)
        return;
    const QImage image = OverviewImage();
    // QPainter cannot paint on an indexed image, so the map becomes RGB before the arrow is drawn.
    // Fast scaling repeats pixels and blends no colours.
    QImage scaled = image.scaled(map->contentsRect().size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    {
        // The camera arrow in green.
        QPainter painter(&scaled);
        painter.setPen(QPen(QColor(0, 255, 0), 1));
        const std::array<QPoint, 3> arrow = OverviewArrow(scaled.width(), scaled.height());
        painter.drawPolygon(arrow.data(), int(arrow.size()));
    }
    // The block above ends the painter first, so the image is no longer being painted on when it
    // is turned into a pixmap.
    map->setPixmap(QPixmap::fromImage(scaled));
}
