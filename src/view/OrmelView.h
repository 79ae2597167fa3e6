#pragma once

// The main 3-D view: the window in which the track is flown over and edited.
// It owns the camera, the display cache (the terrain and model texture lists,
// the software meshes of the terrain window, the model and ground-box meshes,
// the overview map), the 8-bit software frame and the edit state of the seven
// edit modes. The frame reaches it only through its two setting and
// notification channels; it reports back through the frame's sink.

#include "app/DocumentView.h"
#include "atmosphere/FogVolume.h"
#include "atmosphere/MistsAndGlows.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TimerSet.h"
#include "render/DrawList.h"
#include "render/MatrixStack.h"
#include "render/PolyMesh.h"
#include "render/TerrainRasterizer.h"
#include "render/TextureDB.h"
#include "roads/ClickNPaintTool.h"
#include "roads/GroundPatternUndo.h"
#include "roads/RoadSetSnapshot.h"
#include "track/CourseEdit.h"
#include "track/GroundBox.h"
#include "track/ObjectEdit.h"
#include "track/ObjectGroupEdit.h"
#include "track/TerrainBrush.h"
#include "track/TerrainBrushPreview.h"
#include "track/TerrainEdit.h"
#include "track/TerrainUndo.h"
#include "track/TextureEdit.h"
#include "view/LakeState.h"
#include "view/ObjectPropertiesWindow.h"
#include "view/OverlayPainter.h"
#include "view/OverviewMap.h"
#include "view/PaletteGamma.h"
#include "view/VegetationDialog.h"
#include "view/ViewMeshes.h"
#include "water/WallDrawList.h"
#include "water/WaterfallDrawList.h"
#include "water/ui/WallDlg.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class COrmelDoc;
class CTexturePattern;
class QMenu;
class QPainter;
class CTrackModel;
class TrackObject;
class FrameSink;
class QMenu;
struct GroundBox;
class ViewGLSurface;
class QPainter;

inline constexpr int kViewTimer = 11;
inline constexpr int kViewTimerMs = 55;
// No hover height to report.
inline constexpr int32_t kNoHoverHeight = 2147483647;

// The edit modes; only setting 14 changes the mode.
enum EditMode : int
{
    kEditTerrain = 0,
    kEditTextures = 1,
    kEditCourse = 2,
    kEditObjects = 3,
    kEditGroundBoxes = 4,
    kEditWalls = 5,
    kEditClickNPaint = 6,
};

// RoundDiv256 (half away from zero) comes with the terrain brush.

class COrmelView : public QWidget,
                   public DocumentView,
                   public WallDialogHost,
                   public platform::MessageTarget,
                   public platform::TimerSet
{
public:
    COrmelView(COrmelDoc& document, FrameSink* frame, QWidget* parent = nullptr);
    ~COrmelView() override;

    // Window creation: callbacks, the brush, timer 11. 0 on success.
    int OnCreate();
    // The first fill of the display cache and the first frame.
    void OnInitialUpdate();
    void OnActivateView(bool activate);
    // Dialogs closed without applying, timer killed, the renderer released.
    void OnDestroy();

    // DocumentView.
    void OnUpdate() override;
    void AbandonWallDialog() override;
    bool CloseWallDialog(bool apply, bool forced) override;
    void DestroyObjectPropertiesWindow() override;
    bool CloseObjectPropertiesWindow(bool apply, bool byView) override;
    void InvalidateLakes() override;
    void RevalidateLakes() override;
    void DeleteModelMesh(void* mesh) override;
    QWidget* Widget() override { return this; }
    CRoadNetwork* StrokeUndoNetwork() override;

    // The three channels.
    std::intptr_t OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;
    int OnViewSetting(int code, std::intptr_t value);
    int OnViewNotify(int code, std::intptr_t value);
    int OnLakeReport();
    void OnTimer(int id) override;

    // Flight, navigation, keyboard and focus (ViewFlight.cpp).
    void FlyCamera();
    int IdleCameraStep();
    int64_t GetAltitudeCeiling() const;
    int32_t GetCameraAltitudeForStatus() const;
    int32_t GetObjectHeightLimit() const;
    void OnSaveLocation();
    void OnReturnToLocation();
    bool OnUpdateReturnToLocation() const { return savedLocation[2] < 1000000; }
    void OnLockViewAltitude();
    bool OnUpdateLockViewAltitude() const { return altitudeLock != 0; }
    void OnToggleDisplay(int command);
    void OnMapDoubleClick(int px, int py, int left, int top, int width, int height);
    void OnKeyDown(int vk, bool shift, bool control);
    // shift: Shift is held as the key comes up (Shift+Delete is Cut, which does nothing).
    void OnKeyUp(int vk, bool shift = false);
    void TakeFocus();
    static int GetKeyboardStep(bool shift, bool control);
    // The flight's high-resolution counter in microseconds; tests give their own.
    void SetFlightClock(std::function<int64_t()> clock) { flightClock = std::move(clock); }
    int FlightKeys() const { return flightKeys; }
    // Told when a flight key goes down, so the application can fly the camera from its idle processing.
    void SetFlightKeysHeldHandler(std::function<void()> handler) { flightKeysHeld = std::move(handler); }
    int Yaw() const { return yaw; }
    float Speed(int axis) const { return speeds[std::size_t(axis)]; }
    bool AltitudeLocked() const { return altitudeLock != 0; }

    // Picking and selection (ViewPicking.cpp).
    int GetLastGridIndex() const;
    int GetGridRowShift() const;
    int GetHoveredCell() const;
    bool GetHoveredVertexXZ(int& column, int& row) const;
    int SelectCourseAnchor(int x, int y);
    int PickTruck(int x, int y);
    int PickObjectAt(int x, int y);
    // The terrain triangle under a screen point and, when asked, the point hit (position units
    // from the camera cell; height x 3) and its 1/256 fractions (OpenGL on fine grids only).
    int PickTerrainTriangle(int x, int y, FixedPoint3* worldPoint, std::array<int, 3>* fraction = nullptr);
    void ToggleObjectSelection(int slot);
    void SelectObjectsInRect(int left, int top, int right, int bottom);
    bool HasMultiSelection() const;
    void FitTextureBrush();
    int HoveredCourseAnchor() const { return hoveredCourseAnchor; }
    int HoveredTruck() const { return hoveredTruck; }
    int HoveredTriangle() const { return hoveredTriangle; }
    int SelectedBox() const { return selectedBox; }

    // Mouse per edit mode (ViewMouse.cpp); points are view coordinates.
    void OnLButtonDown(Qt::KeyboardModifiers mods, QPoint point, int64_t timeMs);
    void OnLButtonUp(Qt::KeyboardModifiers mods, QPoint point);
    void OnLButtonDblClk(QPoint point);
    // A drag that went on beyond the picture gives the pointer there as beyond,
    // with point the last place on the picture.
    void OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, QPoint point, int64_t timeMs,
                     std::optional<QPoint> beyond = std::nullopt);
    // Whether a view point lies on the drawn picture (the display), not on the
    // window around it when the window is larger.
    bool IsOnPicture(QPoint point) const;
    // The point of the picture nearest to a view point.
    QPoint ClampToPicture(QPoint point) const;

    // Terrain brush, the remaining picks and the other mouse buttons
    // (ViewTerrainBrush.cpp, ViewPickMore.cpp, ViewMouseMore.cpp).
    void RebuildTerrainBrush();
    void ApplyTerrainBrush();
    const TerrainBrush& Brush() const { return terrainBrush; }
    // The one undo step of the terrain edits (brush, pasted areas).
    TerrainUndo& GetTerrainUndo() { return terrainUndo; }
    int PickPrecisionVertex(int x, int y);
    // The ground box under a screen point (nearest drawn first) and its face; -1 for none.
    int PickGroundBox(int x, int y, int* face = nullptr);
    int SelectNextObject();
    void OnRButtonDown(QPoint point);
    // True when the release is consumed and no context menu follows.
    bool OnRButtonUp(QPoint point);
    void OnCaptureChanged();

    // Lake commands of the context menu for the cell it was opened on (ViewLakeCommands.cpp).
    static constexpr int kCreateLakeCommand = 32948;
    static constexpr int kEditLakeCommand = 32949;
    static constexpr int kDeleteLakeCommand = 32950;
    static constexpr int kRemoveLakeSeedCommand = 32951;
    static constexpr int kAddSeedToLakeFirst = 32952; // + lake index, up to 33206
    void SetContextCell(int x, int z)
    {
        contextCellX = x;
        contextCellZ = z;
    }
    void OnCreateLake();
    void OnEditLake();
    void OnDeleteLake();
    void OnRemoveLakeSeed();
    void OnAddSeedToLake(int command);
    // Runs the Lake dialog; prior is the lake set before the change, for the undo after OK. 1 for OK.
    int OpenLakeDialog(int lake, bool isNew, const CLakeSet& prior);

    // Terrain grid, track type and world size (ViewTerrainCommands.cpp).
    static constexpr int kTerrainGridFirst = 33210; // + TerrainMode, up to 33213
    static constexpr int kSmoothFullMapCommand = 33217;
    static constexpr int kTrackTypeCommand = 33255;
    static constexpr int kEnlargeWorldCommand = 33268;
    void OnTerrainGrid(int command);
    bool IsTerrainGridEnabled(int command) const;
    void OnSmoothFullMap();
    void OnTrackType();
    // 1 when the track is (now) of the type, 0 when refused or declined.
    int ChangeTrackType(int type, bool ask);
    void OnEnlargeWorld();
    // Height scale, overview and lakes after a change; warns when a lake gained an error since before.
    void FinishCheckedTerrainEdit(const TerrainEditCheck& check);
    void FinishTerrainChange(const std::array<int32_t, 255>* before, const std::string& text,
                             const std::string& caption);
    void RefreshBrushForGrid();
    void DiscardTerrainUndo() { terrainUndo.Discard(); }

    // Adjust Terrain Heights (ViewAdjustHeights.cpp).
    static constexpr int kAdjustTerrainHeightsCommand = 32803;
    void OnAdjustTerrainHeights();
    int HoveredPrecisionVertex() const { return hoveredPrecisionVertex; }
    int HoveredBox() const { return hoveredBox; }
    int HoveredFace() const { return hoveredFace; }
    int SelectedFace() const { return selectedFace; }
    bool LeftButtonHeld() const { return leftHeld; }

    // Heightmaps, terrain bitmaps, the heights-PNG switch and Random Terrain
    // (ViewHeightmapCommands.cpp, ViewRandomTerrain.cpp).
    static constexpr int kCopyTerrainBitmapCommand = 32799;
    static constexpr int kPasteTerrainBitmapCommand = 32800;
    static constexpr int kRandomTerrainCommand = 32842;
    static constexpr int kImportHeightmapCommand = 33208;
    static constexpr int kExportHeightmapCommand = 33209;
    static constexpr int kStoreHeightsAsPngCommand = 33218;
    void OnImportHeightmap();
    void OnExportHeightmap();
    void OnCopyTerrainBitmap();
    void OnPasteTerrainBitmap();
    // On a Full Map track: a status-bar note and true.
    bool RefuseOnFullMap();
    void OnStoreHeightsAsPng();
    void OnRandomTerrain();

    // Ground-box tools, course commands, course overlay, Edit menu and context
    // menus (ViewBoxTools.cpp, ViewCourseCommands.cpp, ViewCourseOverlay.cpp,
    // ViewEditCommands.cpp, ViewContextMenu.cpp).
    void OnInsertBox();
    void OnDeleteBox();
    void OnRotateBoxFace();
    void OnMirrorBoxFace();
    void OnCutBox();
    void OnCopyBox();
    void OnPasteBox();
    void PaintBoxFaces(int texture);
    void ApplyGroundBoxHeights();
    void NotifyGroundBoxSelection();
    bool HasGroundBoxAt(int cellX, int cellZ);
    // The picked box and face part (0..11), as a click or the context menu picks them.
    void SetBoxPick(int slot, int part);
    const GroundBox* BoxClipboard() const { return boxClipboard.get(); }
    // The Textures window's selected texture slot, -1 for none.
    void SetSelectedTextureSource(std::function<int()> source) { selectedTextureSource = std::move(source); }
    void OnInsertSegment();
    void OnDeleteSegment();
    void OnReverseSegment();
    void OnSpeedLimit();
    void OnGenerateFromMain();
    void OnDeleteAllSegments();
    // The selected course anchor the course commands act on.
    void SetCourseAnchor(int anchor) { hoveredCourseAnchor = anchor; }
    // The ground point Insert Segment starts an empty course at (from the context menu's pick).
    void SetCoursePick(std::optional<CoursePick> pick) { coursePick = pick; }
    // The generator that jitters generated courses; the program's own by default.
    void SetCourseRandom(std::function<int()> next) { courseRandom = std::move(next); }
    void DrawCourseOverlay(OverlayPainter* painter);
    // The Terrain popup's Copy Area and Paste Area (the area clipboard of the view).
    void OnTerrainCopyArea();
    void OnTerrainPasteArea();
    bool CanPasteTerrainArea() const;
    void OnEditCopy();
    void OnEditPaste();
    void OnEditUndo();
    void UpdateEditCommand(platform::CmdUi& ui);
    // The commands of the view's menus and keys, routed before the document's.
    platform::CommandTarget& Commands();
    // The view's popup for a view point: built, its items set for what lies
    // there; null in modes without one. The caller shows it.
    std::unique_ptr<QMenu> BuildContextMenu(QPoint point);
    void OnContextMenu(QPoint point, QPoint screen);

    // Drawing: Redraw renders a new frame now, ReDisplay presents the kept one.
    void Redraw();
    void ReDisplay();
    void DrawMiniMap();

    // ---- Drawing frames: draw list, projection, picking, fog volumes ----
    int BuildDrawList();
    int BuildDrawList(bool openGL);
    std::span<const ViewDrawEntry> DrawList() const { return {drawList.data(), std::size_t(drawCount)}; }
    int ProjectObjectSoftware(const TrackObject* object, std::array<int32_t, 3>& position,
                              std::array<int32_t, 3>& projected);
    int ProjectObjectGL(const TrackObject* object, std::array<int32_t, 3>& position,
                        std::array<int32_t, 3>& eye);
    int ProjectGroundBoxSoftware(const GroundBox* box, std::array<int32_t, 3>& position,
                                 std::array<int32_t, 3>& projected);
    int ProjectGroundBoxGL(const GroundBox* box, std::array<int32_t, 3>& position,
                           std::array<int32_t, 3>& eye);
    // An object's grid point and where its overlay label goes on the frame the
    // overlay lies on (the OpenGL camera's or the software one's); false when
    // that frame does not draw the object.
    bool ProjectObjectForOverlay(bool openGL, const TrackObject* object, std::array<int32_t, 3>& position,
                                 OverlayPoint& label);
    // A grid-relative point on the screen, whichever renderer draws; false when not visible.
    bool ProjectToScreen(const std::array<int32_t, 3>& point, ScreenPoint& screen, int32_t& depth,
                         FixedPoint3* camera, int32_t minimumDepth);
    bool ProjectSegment(const std::array<int32_t, 3>& p1, const std::array<int32_t, 3>& p2, ClippedEnd& end1,
                        ClippedEnd& end2);
    // The object under a screen point by the screen hull of its box (OpenGL camera); -1 for none.
    int PickObjectByHull(int x, int y, bool& isFog);
    // Parameters a property dialog previews instead of the stored ones.
    void SetFogPreview(TrackObject* object, const FogParams* fog, bool isFog);
    void SetLightPreview(TrackObject* object, const LightParams* light, bool isLight);
    const FogParams* GetEffectiveFogParams(const TrackObject* object, bool& isFog) const;
    const LightParams* GetEffectiveLightParams(const TrackObject* object, bool& isLight) const;
    int CollectFogVolumes();
    // One object with OpenGL: its model, or its collider box.
    void DrawObject(const TrackObject& object, const std::array<int32_t, 3>& point);
    std::span<const FogVolume> FogVolumes() const { return {fogVolumes.data(), std::size_t(fogVolumeCount)}; }
    // Light guide of the selected lights: the track's weather mask, its ambient
    // and 1 on the 32-ft grid (each written only when asked for; the light
    // dialog reads them too), and the guide of one light at its grid point.
    void GetLightGuideInputs(uint32_t* mask, int32_t* ambient, int* coarseGrid) const;
    void DrawLightGuide(OverlayPainter* painter, const TrackObject& object,
                        const std::array<int32_t, 3>& point);
    void DrawLightGuides(OverlayPainter* painter);
    // The frame's answer; 0 without a frame.
    std::intptr_t NotifyCourseSelection(bool setRadios);
    void ReportHoverHeight();

    // Display cache.
    void UpdatePalette();
    void RebuildTextures();
    int FillHDOnlyTextures();
    void ResizeDisplay(int width, int height);
    // The frame's size around the display (unless the display follows the
    // window), as far as the screen's available area allows.
    void FitFrameToDisplay();
    void ApplyViewDistance();
    int GetViewWindowSize() const;
    int RefreshChangedModels() override;
    void BuildModelMesh(CTrackModel& model);
    // The Models window lists the track's models again.
    void RefillModelsWindow();
    // The mesh of a model just loaded (Load Model, the cab and base pickers, the
    // backdrop). Its load may have read again a texture that the lists still
    // hold as the placeholder it was: then the lists, the mesh of every model
    // that shows it, the frame and the Models preview are made anew, once.
    void BuildLoadedModelMesh(CTrackModel& model);
    void BuildViewGridMeshes();
    void RefreshViewArea();
    void BuildGroundBoxMesh(GroundBox& box);
    void UpdateMapBuffer();
    void RecomputeLakes();

    // Edit state the channels reach.
    void ClearObjectSelection();
    bool IsObjectSelected(int slot) const;
    void SelectObject(int slot, bool selected);
    // The current object first, then every other selected slot holding an object.
    std::vector<int> GetSelectedObjects() const;

    // ---- Object nudges, Object and Group Properties, object overlays
    // (ViewObjectEdit.cpp, ViewObjectOverlay.cpp) ----
    // Nudges act on the selected objects: dx, dz in thousandths of a half-foot,
    // raise in hundredths of a 2-ft step, turn and tilt in hundredths of a degree.
    void MoveSelectedObjects(int dx, int dz);
    void RaiseSelectedObjects(int amount);
    void TurnSelectedObjects(int amount);
    void TiltSelectedObjects(int pitchAmount, int tiltAmount);
    void ResizeSelectedObjects(int width, int length, int height);
    // Lighting, Palette, Texture Transitions, Weather Mask, Vegetation,
    // Extract, Display Models Box and the truck commands
    // (ViewDialogCommands.cpp). The Vegetation dialog registers itself.
    void OnLighting();
    void OnPalette();
    void OnTextureTransitions();
    void OnDisplayModelsBox();
    void OnDisplayPatternsBox();
    // Shows a tool window through the View menu's command (a shown one comes forward).
    void ShowToolWindowFromMenu(QWidget* window, int viewCommand);
    void OnWeatherMask();
    void OnVegetation();
    void OnExtractComponents();
    void OnTruckReverse();
    void OnTruckProperties();
    static void SetVegetationDialogFactory(VegetationDialogFactory factory);
    static bool HasVegetationDialogFactory();
    // The windows register themselves; without them the commands are not offered.
    static void SetObjectPropertiesWindowFactory(ObjectPropertiesWindowFactory factory);
    static bool HasObjectPropertiesWindowFactory();
    static void SetGroupPropertiesDialogFactory(GroupPropertiesDialogFactory factory);
    static bool HasGroupPropertiesDialogFactory();
    void OnObjectProperties();
    bool ApplyObjectPropertiesWindow();
    // apply: OK (false: Cancel, the live edits are put back); false when applying was refused.
    bool ClosePropertiesWindow(bool apply, int code);
    void CloseStaleObjectWindow();
    // The slot of the window's object; -1 without a window or when it left the track.
    int GetObjectPropertiesIndex() const;
    void RefreshObjectPropertiesWindow();
    bool ApplyObjectEdits(ObjectPropertiesWindow& window);
    void FillCheckpointContext(ObjectPropertiesWindow& window);
    ObjectPropertiesWindow* PropertiesWindow() const { return propertiesWindow.get(); }
    // While the window is open ObjectPropertiesOpen() holds back Insert,
    // Delete, Set Type, Group Properties, Paste Object, Paste and Undo.
    void OnGroupProperties();
    // The dialog's live preview: every call starts again from the snapshot.
    void ApplyGroupProperties(GroupPropertiesDialog& dialog);
    const GroupSnapshot& CurrentGroupSnapshot() const { return groupSnapshot; }
    // The objects and ground-box modes' overlays on the window after the
    // software frame (nothing while OpenGL draws).
    void DrawObjectAndBoxOverlays(OverlayPainter* painter);
    // The object, ground-box and course overlays inside the OpenGL frame's overlay bracket.
    void DrawOverlaysThroughOpenGL();
    void DrawObjectOverlay(OverlayPainter* painter);
    void DrawObjectHelpersOverlay(OverlayPainter* painter);
    void DrawGroundBoxOverlay(OverlayPainter* painter);
    void DrawCheckpointLabels(OverlayPainter* painter);
    void DrawSelectedObjectOutline(OverlayPainter* painter, int slot);
    void DrawColliderBoxEdges(OverlayPainter* painter, const TrackObject& object,
                              const std::array<int32_t, 3>& point);
    void DrawSelectedFogVolume(OverlayPainter* painter, const TrackObject& object);
    void DrawFogVolumeOutline(OverlayPainter* painter, const TrackObject& object, const FogParams& fog,
                              OverlayColour colour);
    void DrawLightConeArrow(OverlayPainter* painter, const TrackObject& object,
                            const std::array<int32_t, 3>& point);
    void DrawModelSpaceSegments(OverlayPainter* painter, const TrackObject& object,
                                const std::array<int32_t, 3>& point, const std::array<FixedPoint3, 6>& points,
                                OverlayColour colour);
    void DrawFogFootprints(OverlayPainter* painter);
    void DrawFogDriftArrows(OverlayPainter* painter);
    void DrawDragRectangle(OverlayPainter* painter);
    // The hovered and the selected ground-box face as picking leaves them (box slot, triangle; -1 none).
    void SetGroundBoxFaces(int hoveredSlot, int hoveredTriangle, int selectedSlot, int selectedTriangle);

    // ---- Object commands: insert, copy and paste, delete, set type, models and sounds
    // (ViewObjectCommands.cpp) ----
    // The view's link of the command route: the object commands and the Set Type range.
    platform::CommandTarget& ObjectCommands();
    // Where a pasted or inserted object lands: the point of the last right click.
    void SetCommandPoint(QPoint point) { commandPoint = point; }
    QPoint CommandPoint() const { return commandPoint; }
    void OnInsertObject();
    void OnCopyObject();
    void OnPasteObject();
    void OnDeleteObjects();
    void OnSetObjectType(int command);
    // Objects left unchanged, or -1 for an index outside the type list.
    int SetTypeOfObjects(int index, std::span<const int> slots, std::string& message);
    int RenumberCheckpoints(bool numberEachBox);
    int CountDistinctCheckpoints() const;
    void ClearCheckpointRoles();
    void ApplyModelToSelection(int modelSlot);
    void RemoveModels(int value);
    // 1, or 0 when the sound was refused.
    int SetObjectSound(TrackObject& object, int kind, std::string_view name, std::string_view path,
                       bool quiet);
    // 1 loaded, 0 nothing loaded, -1 sound table full.
    int AddSound(std::string_view name, int kind, std::string_view path, QWidget* owner);
    // The object popup: Insert, Delete, (Group) Properties when their windows can be
    // made, Set Type, Copy Object, Paste Object.
    void FillObjectMenu(QMenu& popup);
    void BuildObjectMenu(QMenu& popup, int selectedCount);
    void OnObjectContextMenu(QPoint point, QPoint globalPoint);
    // Blocks the commands that renumber or delete objects.
    bool ObjectPropertiesOpen() const;
    // The copied object, by value: it names its model and points into no track.
    const TrackObject* ObjectClipboard() const
    {
        return objectClipboard ? &objectClipboard->object : nullptr;
    }

    // A message box of the Object Properties window sets this, so that the
    // click that dismisses the box never acts on the track; the mouse takes it.
    void IgnoreNextClick() { ignoreNextClick = true; }
    bool TakeIgnoreNextClick() { return std::exchange(ignoreNextClick, false); }

    // What tests and the frame read.
    int GetEditMode() const { return editMode; }
    float Gamma() const { return gamma; }
    int WireFlag() const { return wireFlag; }
    int OverlayIndex() const { return overlayIndex; }
    int WireIndex() const { return wireIndex; }
    int BackgroundIndex() const { return backgroundIndex; }
    int ViewWindow() const { return viewWindow; }
    int CameraX() const { return cameraX; }
    int CameraY() const { return cameraY; }
    int CameraAltitude() const { return cameraAltitude; }
    int CameraCellX() const { return cameraCellX; }
    int CameraCellY() const { return cameraCellY; }
    int Pitch() const { return pitch; }
    int TerrainTool() const { return terrainTool; }
    int TerrainWidth() const { return terrainWidth; }
    int TerrainHeight() const { return terrainHeight; }
    int TerrainOrientation() const { return terrainOrientation; }
    int TerrainCurvature() const { return terrainCurvature; }
    int32_t GroundLevel16() const { return groundLevel16; }
    int32_t GroundLevel8() const { return groundLevel8; }
    int PaintMode() const { return paintMode; }
    int BrushWidth() const { return brushWidth; }
    int BrushHeight() const { return brushHeight; }
    const std::array<int, 4>& TextureArea() const { return textureArea; }
    const std::array<int, 4>& CopiedArea() const { return copiedArea; }
    int CopiedAreaOwner() const { return copiedAreaOwner; }
    int CurrentCourse() const { return currentCourse; }
    int AlwaysShowMain() const { return alwaysShowMain; }
    int CurrentObject() const { return currentObject; }
    COrmelDoc& Document() const { return document; }
    void SetCurrentObject(int slot) { currentObject = slot; }
    int BoxPaintScope() const { return boxPaintScope; }
    int32_t BoxBottom() const { return boxBottom; }
    int32_t BoxTop() const { return boxTop; }
    int HoveredVertex() const { return hoveredVertex; }
    void SetHoveredVertex(int vertex, int precisionVertex = -1);
    int32_t LastHoverHeight() const { return lastHoverHeight; }
    int RedrawCount() const { return redraws; }
    const GammaTable& GammaValues() const { return gammaTable; }

    CTextureDB& TerrainTdb() { return terrainTdb; }
    CTextureDB& ModelTdb() { return modelTdb; }
    ViewGridMeshes& GridMeshes() { return gridMeshes; }
    const OverviewPixels& OverviewMap() const { return overview; }
    const OverviewColours& OverviewColourTable() const { return overviewColours; }
    // The overview as the bar shows it, and the kept frame.
    QImage OverviewImage() const;
    const platform::Dib8& FrameBuffer() const { return frame; }
    const LakeRecompute& Lakes() const { return lakeSolve; }
    CPolyMesh* ColliderBoxMesh(int which) { return which == 0 ? &boxMesh : &rampBoxMesh; }
    // The meshes the view owns for models and ground boxes.
    std::size_t OwnedMeshCount() const { return ownedMeshes.size(); }
    COpenGLTerrainRenderer& Renderer() { return renderer; }
    // The Models window's preview: 0 when OpenGL is off or there is no GL surface.
    int DrawModelPreview(int width, int height, const CPolyMesh* mesh, float spin, float tilt, float zoom,
                         int backgroundIndex, QImage* image);
    // The renderer's art loader: R, G, B pixels of a texture's HD source, lent
    // until the renderer hands them back.
    static const uint8_t* LoadArtForRenderer(const TextureDBEntry& entry, int& width, int& height,
                                             void* owner);
    static void FreeArtForRenderer(const uint8_t* pixels, void* owner);

    // ---- The OpenGL surface, mists and glows, cell projections, the overview arrow ----
    // The surface exists once a frame was asked for with Use OpenGL on; null otherwise.
    QWidget* GLSurface() const;
    // File > Print and Print Preview: the view's current image scaled to the page (ViewPrinting.cpp).
    void OnFilePrint();
    void OnFilePrintPreview();
    // What the view shows now: the OpenGL frame on screen, else the software frame with its marks.
    QImage CurrentImage();
    // The view draws in software for the rest of the session (no OpenGL context could be had).
    bool OpenGLGivenUp() const { return glSessionOff; }
    // Makes the OpenGL surface over the frame area, or null when the platform
    // gives no OpenGL (the view then draws in software). The default asks the
    // platform for a compatibility context; tests give one that refuses.
    using GLSurfaceFactory = std::function<ViewGLSurface*(QWidget* parent)>;
    void SetGLSurfaceFactory(GLSurfaceFactory factory) { glSurfaceFactory = std::move(factory); }
    // With Use OpenGL on, makes the OpenGL surface before the main window or
    // anything it owns is first shown: the window's native window is then made
    // for OpenGL at once and never made anew once on screen.
    void MakeGLSurfaceBeforeShow();
    // The grid-relative point of a cell's centre at the mean height of its corners.
    void CellCentrePoint(int column, int row, std::array<int32_t, 3>& point) const;
    // A marker on a cell: true when its centre shows on (or within 6 pixels of) the frame.
    bool ProjectCellCentre(int column, int row, ScreenPoint& screen);
    // Screen positions of the view grid's vertices between frames (software only).
    void ProjectSoftwareGrid();
    // This frame's mist streams of the waterfalls drawn (the waterfall pass fills it).
    WaterfallMistList& WaterfallMists() { return waterfallMists; }
    // ---- Waterfalls and walls of the OpenGL frame (ViewWaterfallsWalls.cpp) ----
    // Build this frame's records, keep them and hand them to the renderer.
    void BuildWaterfallDrawList();
    void BuildWallDrawList();
    // The waterfalls are solved again on the next frame (lakes or terrain changed).
    void InvalidateWaterfallSolutions() { waterfallSolutions.Invalidate(); }
    std::span<const WaterfallDrawRecord> WaterfallDrawRecords() const { return waterfallRecords; }
    std::span<const WallDrawRecord> WallDrawRecords() const { return wallRecords; }
    const CWaterfallSolutionCache& WaterfallSolutions() const { return waterfallSolutions; }
    // ---- The waterfall tool of the terrain mode (ViewWaterfallTool.cpp) ----
    // Starts drawing a crest (-1: a new waterfall, else the one redrawn);
    // nothing on a view-only track, outside the terrain mode or without OpenGL.
    void StartWaterfallDrawing(int target);
    bool OnWaterfallDrawClick(int x, int y);
    bool OnWaterfallDrawKey(int vk);
    void FinishWaterfallDrawing();
    void CancelWaterfallDrawing();
    void StopWaterfallDrawing();
    int PickWaterfall(double xFeet, double zFeet) const;
    static constexpr int kDrawWaterfallCommand = 33219;
    static constexpr int kEditWaterfallCommand = 33220;
    static constexpr int kRedrawWaterfallCommand = 33221;
    static constexpr int kDeleteWaterfallCommand = 33222;
    void RegisterWaterfallCommands();
    // The terrain popup's waterfall items for a view point (OpenGL only).
    void AppendWaterfallItems(QMenu& menu, QPoint point);
    void OnDrawWaterfall();
    void OnEditWaterfall();
    void OnRedrawWaterfallCrest();
    void OnDeleteWaterfall();
    // Orients a crest and puts its points onto its lake's lip; the points moved.
    int SnapWaterfallToLip(int index);
    // Runs the Waterfall dialog on a waterfall; true on OK, which takes the
    // undo step with the list as it was before (undoCopy).
    bool EditWaterfall(int index, bool isNew, const CWaterfallList& undoCopy,
                       const WaterfallEntry& entryCopy);
    // Redraws; with invalidate the lakes and the water are solved again first.
    void RefreshWaterfalls(bool invalidate);
    const CWaterfallSolutionCache& UpdateWaterfallSolutions();
    // The objects whose continuous sound is set and is not "NULL.WAV".
    int CountLoopingObjectSounds() const;
    // The waterfall under the last context menu, -1 for none.
    int PickedWaterfall() const { return fallTool.picked; }
    int DialogWaterfall() const { return fallTool.dialog; }
    // The waterfall open in the Waterfall dialog (-1: none), drawn highlighted.
    void SetDialogWaterfall(int index) { fallTool.dialog = index; }
    bool DrawingWaterfall() const { return fallTool.drawing; }
    std::span<const WaterfallPoint> DrawnCrest() const { return fallTool.drawn; }
    // ---- The wall tool of the wall edit mode (ViewWallTool.cpp) ----
    static constexpr int kNewWallCommand = 33247;
    static constexpr int kInsertWallPointCommand = 33248;
    static constexpr int kDeleteWallPointCommand = 33249;
    static constexpr int kWallPropertiesCommand = 33250;
    static constexpr int kDeleteWallCommand = 33251;
    // Feet on the ground under a screen point (OpenGL's terrain pick).
    bool ScreenToWorldFeet(int x, int y, double& xFeet, double& zFeet);
    void OnNewWall();
    bool OnWallDrawClick(int x, int y);
    bool OnWallDrawKey(int vk);
    void FinishWallDrawing();
    void StopWallDrawing();
    void ResetWallTool();
    // The "Walls" popup for a view point, items greyed for what lies there.
    std::unique_ptr<QMenu> PrepareWallContextMenu(QPoint point);
    void OnWallToolDoubleClick(QPoint point);
    void OnWallToolButtonDown(QPoint point);
    void OnWallToolButtonUp();
    void OnWallToolMouseMove(Qt::MouseButtons buttons, QPoint point);
    void OnInsertWallPoint();
    void OnDeleteWallPoint();
    void OnDeleteWall();
    void ShowWallProperties(int wall);
    bool OpenWallDialog(int wall, bool newWall, std::unique_ptr<CWallList> saved);
    // The names over the walls (wall mode with OpenGL): where, in which colour and size.
    struct WallLabel
    {
        int x = 0, y = 0;
        std::string text;
        OverlayColour colour;
        int size = 0; // 0: the default font
    };
    std::vector<WallLabel> CollectWallLabels();
    void DrawWallLabels();
    void RecordWallUndo();
    bool CanUndoWalls() const { return wallUndoValid; }
    void UndoWalls();
    CWallDlg* WallDialog() const { return wallDialog.data(); }
    // The wall list autosave writes: while the dialog is open, the one from before it opened.
    const CWallList& WallsForAutosave() const;
    int PickedWall() const { return wallTool.pickedWall; }
    int PickedWallPoint() const { return wallTool.pickedPoint; }
    bool DrawingWall() const { return wallTool.drawing; }
    int DrawnWallPoints() const { return int(wallTool.drawn.size()); }
    const std::string& ToolStatusText() const { return toolStatus; }
    // WallDialogHost.
    CWallList& HostWalls() override;
    void WallDialogPicked(int wall, int point) override;
    void WallDialogDeletePoint(int wall, int point) override;
    void WallDialogClose(bool apply) override;
    // ---- The OpenGL frame's passes ----
    // One OpenGL frame through a given surface (the view's own when null);
    // false when no frame could be begun or the terrain pass refused.
    bool RenderOpenGLFrameWith(gl::GlDevice* device);
    // Told the name of each pass of an OpenGL frame as it begins (diagnostics).
    std::function<void(const char*)> glFrameStepObserver;
    int DrawLightGlowsPass();
    // Objects near the world's edge drawn again beyond the wrap border (OpenGL).
    void DrawWrappedObjects();
    std::span<const LightGlowRecord> LightGlows() const
    {
        return {lightGlows.data(), std::size_t(lightGlowCount)};
    }
    // The camera arrow of the overview map drawn w x h: tip, then the two back corners.
    std::array<QPoint, 3> OverviewArrow(int width, int height) const;
    // 1 while a Rozoz-I-Dizuv stroke is being dragged: the frame's autosave waits.
    int IsClickNPaintStrokeActive() const
    {
        return clickNPaintStroke || (clickNPaint && clickNPaint->IsPainterActive()) ? 1 : 0;
    }
    void SetClickNPaintStrokeActive(bool active) { clickNPaintStroke = active; }
    // ---- Texture editing and the edit-mode overlays (ViewTextureEdit.cpp, ViewOverlays.cpp) ----
    // What the Textures, Patterns and Auto Texture Transitions windows lend the
    // texture tools; a link left empty means that window is not there, and
    // what needs it is neither offered nor done.
    struct TextureWindowLinks
    {
        std::function<int()> selectedTexture; // -1 for none
        std::function<void(int slot)> selectTexture;
        std::function<bool(bool version6, int32_t highest, AutoTransitionSettings& settings)>
            transitionSettings;
        std::function<void(int slot)> textureRemoved;
        std::function<void()> trackChanged;
        // The current pattern painted onto the area; false when there is none.
        std::function<bool(const TileRect& area)> paintPattern;
    };
    void SetTextureWindowLinks(TextureWindowLinks links) { textureLinks = std::move(links); }
    void SaveTextureUndo(int x0, int z0, int x1, int z1);
    const TextureUndoRect& TextureUndo() const { return textureUndo; }
    void FillTextureSelection(int slot);
    // The commands of the texture popup (32772, 32773, 32838..32841, 32847, 32869).
    void OnTextureCommand(int command);
    bool IsTextureCommandEnabled(int command) const;
    void OnTextureAreaPaste();
    void ReplaceTexture(int slot);
    // A slot below 4096 is removed without a question; 4096 and above purge the unused ones.
    void RemoveTextures(int request);
    void ApplyAutoTransitions();
    void ApplyAutoTransitions(const AutoTransitionSettings& settings);
    bool CanUndoTextures() const;
    void UndoTextures();
    bool CanPasteTextureArea() const;
    // The texture popup; its items run the texture commands.
    void FillTextureMenu(QMenu& menu);
    void OnTextureKey(int vk, bool control);
    void OnTextureSpace();
    // ---- The ground pattern (ViewGroundPattern.cpp) ----
    // "Use as track ground" with the Patterns window's current pattern: lays
    // it over the terrain as the track's ground, or takes it off when it
    // already is the ground. The result goes to the status bar.
    void UseAsTrackGround(const CTexturePattern& pattern);
    // Edit > Undo of the last ground change of this view.
    void UndoGroundPattern();
    // The tile undo held is a ground-pattern undo.
    bool HasGroundPatternUndo() const { return textureUndo.valid && textureUndo.roadUndo; }
    const GroundPatternUndo& GroundUndo() const { return groundUndo; }
    // Drops this view's ground-pattern undo and any texture-tool undo, which shares its flag.
    void DiscardGroundPatternUndo();
    // After a ground change: the other views drop their ground-pattern undo,
    // and every view shows the new tiles.
    void DiscardUndoInAllViews();
    // The edit-mode marks, through the painter of the active frame.
    void DrawEditOverlays(OverlayPainter* painter);
    void DrawWorldLine(OverlayPainter* painter, const std::array<int32_t, 3>& p1,
                       const std::array<int32_t, 3>& p2, OverlayColour colour);
    void DrawCellRectOutline(OverlayPainter* painter, int x0, int y0, int x1, int y1, OverlayColour colour);
    void DrawHoverCellMark(OverlayPainter* painter);
    void DrawTerrainOverlay(OverlayPainter* painter);
    void DrawTextureOverlay(OverlayPainter* painter);
    void DrawClickNPaintOverlay(OverlayPainter* painter);
    // The outline of the painted road cells (Show Painted Area).
    void DrawPaintedAreaOutline(OverlayPainter* painter);

    // ---- Rozoz-I-Dizuv (ViewClickNPaint.cpp) ----
    CClickNPaintTool& ClickNPaint() { return *clickNPaint; }
    // The grid cell under a view point; it becomes the hovered cell.
    bool PickClickNPaintCell(int x, int y, int& column, int& row);
    // The same, with the software camera made ready between frames.
    bool ProjectCellCentre(int column, int row, int& x, int& y);
    // The Rozoz-I-Dizuv popup for a view point (-1, -1: the hovered cell).
    std::unique_ptr<QMenu> BuildClickNPaintMenu(QPoint point);
    void ShowIssueOptionMenu(int issue, QPoint screen);
    void OnDeleteStretch();
    void OnFillHere();
    void OnEraseThisTile();
    // Told by the Patterns window after a set's type, name or piece numbers changed.
    void ResolveRoadsOfSet(const std::string& setName, bool resolve);
    void UpdateUndoNetworkAfterSetChange(const std::string& setName, const std::string& oldName,
                                         const std::string& newName, std::span<const int> table);
    // The brush the terrain preview shows, shaped from the current tool settings.
    const TerrainBrush& PreviewBrush();
    // The preview of the last terrain overlay: what it would make of the ground.
    const TerrainBrushPreview& LastBrushPreview() const { return brushPreview; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // A key the view handles itself although a menu item carries it as its shortcut.
    static bool TakesShortcutKey(const QKeyEvent& e);
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // Tab is an edit key of the view (the next object), not a focus move.
    bool focusNextPrevChild(bool) override { return false; }
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void SetEditModeFromSetting(int value);
    void ForgetPicks();
    void RemakeColliderBoxMeshes();
    bool UsingOpenGL() const;
    bool TrackBusy() const;
    void SetupSoftwareCamera();
    // The terrain window and its water from the software meshes into the frame buffer.
    void RenderSoftwareFrame();
    // False when no OpenGL frame could be begun.
    bool RenderOpenGLFrame();
    void FrameStep(const char* step);
    void MakePens();
    int32_t GroundAltitudeUnderCamera() const;
    CPolyMesh* AdoptMesh(std::unique_ptr<CPolyMesh> mesh);
    void RebindMeshes();
    // Both texture lists take the palette the window shows (gamma applied);
    // every OpenGL frame, the view's and the Models preview's, makes its
    // textures with the colours they carry.
    void GiveTextureListsThePalette();

    // Flight, picking and mouse state.
    int64_t GroundAltitudeAt(int x, int y) const;
    bool ProjectForPick(int wx, int wy, int64_t height192, int& sx, int& sy, int32_t& depth);
    bool ProjectGridPointForPick(int64_t px, int64_t py, int64_t pz, int& sx, int& sy, int32_t& depth);
    std::function<int64_t()> flightClock;
    std::function<void()> flightKeysHeld;
    int64_t previousStepTime = 0;
    std::array<int, 5> savedLocation{0, 0, 2000000, 0, 0}; // X, Y, altitude, yaw, pitch
    std::array<int32_t, 2> heading{0, 256};
    bool mouseInside = false;
    bool skipNextFocus = false;
    int64_t clickTime = 0;
    QPoint clickPoint;
    QPoint lastDragPoint;
    // Where the pointer last was on the picture: a release off it ends there.
    QPoint lastPicturePoint;
    bool groupClick = false;
    bool objectDragAllowed = false;
    QPoint bandStart, bandEnd;
    bool pickCameraReady = false;
    // The Delete key went down with Shift: Cut, whose release deletes nothing.
    bool deleteIsCut = false;
    // The keys whose press the view itself took and which are still down: a
    // release acts only after such a press, never after one that closed a
    // message box or dialog, or ran a menu shortcut, before the focus came back.
    std::bitset<256> keysDownHere;

    COrmelDoc& document;
    FrameSink* frameSink = nullptr;

    // Display.
    platform::Dib8 frame;
    QImage keptFrame;
    float gamma = 1.0f;
    GammaTable gammaTable{};
    int wireFlag = 0;
    int overlayIndex = 0;
    int wireIndex = 0;
    int backgroundIndex = 0;
    OverlayColour objectOutlineColour;
    OverlayColour altitudeGridColour;

    // Camera.
    int cameraX = 8192;
    int cameraY = 8192;
    int cameraAltitude = 1152;
    int cameraCellX = 128;
    int cameraCellY = 128;
    int worldSeen = 0;
    int yaw = 0;
    int pitch = 900;
    std::array<float, 5> speeds{};
    std::array<float, 5> remainders{};
    int flightKeys = 0;
    bool hasPreviousStep = false;
    int redrawRequested = 0;
    int overviewRequested = 0;
    uint32_t lastOverviewTick = 0;
    int altitudeLock = 0;
    int viewWindow = 64;

    // Display cache.
    CTextureDB terrainTdb;
    CTextureDB modelTdb;
    ViewGridMeshes gridMeshes;
    CPolyMesh boxMesh;
    CPolyMesh rampBoxMesh;
    CMatrixStack matrixStack;
    CTerrainRasterizer terrainRasterizer;
    OverviewPixels overview{};
    OverviewColours overviewColours{};
    LakeRecompute lakeSolve;
    // Model and ground-box meshes; the track's records point at them.
    std::unordered_map<const void*, std::unique_ptr<CPolyMesh>> ownedMeshes;
    COpenGLTerrainRenderer renderer;
    // The GL surface of the OpenGL frame; none while the view draws in software.
    gl::GlDevice* glDevice = nullptr;
    // Pixels lent to the renderer's texture cache.
    std::unordered_map<const uint8_t*, std::vector<uint8_t>> lentArt;

    // Edit state.
    int editMode = kEditTerrain;
    int hoveredTriangle = -1;
    int hoveredVertex = -1;
    int hoveredPrecisionVertex = -1;
    int hoveredCourseAnchor = -1;
    int hoveredTruck = -1;
    int hoveredBox = -1;
    int hoveredFace = -1;
    int selectedBox = -1;
    int selectedFace = -1;
    int rubberBand = 0;
    int32_t lastHoverHeight = 2147483646;
    int terrainTool = 0;
    int terrainWidth = 5;
    int terrainHeight = 5;
    int terrainOrientation = 0;
    int terrainCurvature = 2;
    int32_t groundLevel16 = 8192;
    int32_t groundLevel8 = 32;
    int toolGuard = 0; // the one-shot guard of the repeating tools, cleared each tick
    int paintMode = 0;
    int brushWidth = 1;
    int brushHeight = 1;
    std::array<int, 4> textureArea{-1, -1, -1, -1};
    std::array<int, 4> copiedArea{-1, -1, -1, -1};
    int copiedAreaOwner = -1;
    int currentCourse = 0;
    int alwaysShowMain = 1;
    int currentObject = -1;
    std::vector<uint8_t> objectSelected;
    int selectedCount = 0;
    int boxPaintScope = 0;
    int32_t boxBottom = 16384;
    int32_t boxTop = 32768;
    int gridNoticeShown = 0;
    int drawCount = 0;
    std::vector<ViewDrawEntry> drawList = std::vector<ViewDrawEntry>(kDrawListCapacity);
    struct FogPreviewSlot
    {
        TrackObject* object = nullptr;
        FogParams fog;
        bool isFog = false;
    } fogPreview;
    struct LightPreviewSlot
    {
        TrackObject* object = nullptr;
        LightParams light;
        bool isLight = false;
    } lightPreview;
    std::vector<FogVolume> fogVolumes;
    int fogVolumeCount = 0;
    bool glFallbackNoticeShown = false;
    int redraws = 0;
    bool created = false;
    bool ignoreNextClick = false;
    // Set while the software frame refreshes the meshes the OpenGL path left stale.
    bool softwareRequest = false;
    bool destroyed = false;

    // Terrain brush and button state.
    TerrainBrush terrainBrush;
    TerrainUndo terrainUndo;
    std::minstd_rand brushRandom;
    bool brushRandomSeeded = false;
    bool leftHeld = false;
    bool rightPressed = false;
    bool rightMoved = false;
    int rightStartCell = -1;
    QPoint rightPoint;
    // ---- The OpenGL surface, mists and glows ----
    bool EnsureGLSurface(bool beforeShow = false);
    void ShowGLSurface(bool show);
    void CheckGLSurface();
    void GiveUpOpenGL();
    void ReleaseGLSurface();
    void ShowGridNotice();
    void PaintOverlays(QPainter& painter);
    // The kept software frame with its marks, at the painter's origin.
    void PaintKeptFrame(QPainter& painter);
    ViewGLSurface* glSurface = nullptr;
    GLSurfaceFactory glSurfaceFactory;
    std::unique_ptr<gl::QtGlDevice> glSurfaceDevice;
    bool glSessionOff = false;
    // The last OpenGL frame was begun but its terrain pass refused the track.
    bool glTerrainRefused = false;
    WaterfallMistList waterfallMists;
    CWaterfallSolutionCache waterfallSolutions;
    std::vector<WaterfallDrawRecord> waterfallRecords;
    std::vector<WallDrawRecord> wallRecords;
    struct WaterfallToolState
    {
        bool drawing = false;
        std::vector<WaterfallPoint> drawn; // 1/16 ft
        int target = -1;
        int picked = -1;
        int dialog = -1;
    } fallTool;
    void ShowCrestStatus();
    struct WallToolState
    {
        int pickedWall = -1;
        int pickedPoint = -1;
        bool dragging = false;
        bool dragMoved = false;
        bool drawing = false;
        std::vector<WallPoint> drawn; // 1/256 ft
        double menuX = 0.0, menuZ = 0.0;
        bool menuHit = false;
        int menuWall = -1;
        int menuPoint = -1;
        bool menuPointPicked = false;
        bool tooLongShown = false;
    } wallTool;
    CWallList wallUndo;
    bool wallUndoValid = false;
    QPointer<CWallDlg> wallDialog;
    std::string toolStatus;
    void SetToolStatus(const std::string& text);
    double WallPickRadius(QPoint point, int pixels);
    std::optional<WallPointRef> PickWallPoint(QPoint point, int pixels, double* xFeet = nullptr,
                                              double* zFeet = nullptr);
    void ShowWallDrawingStatus();
    void DeleteWallPointAt(int wall, int point);
    std::vector<LightGlowRecord> lightGlows;
    int lightGlowCount = 0;
    bool clickNPaintStroke = false;
    friend class ViewPaintHost;
    std::unique_ptr<ClickNPaintHost> paintHost;
    std::unique_ptr<CClickNPaintTool> clickNPaint;
    void InitClickNPaint();
    void RegisterClickNPaintCommands();
    bool ClickNPaintMouseMove(Qt::MouseButtons buttons, QPoint point);
    // Texture editing.
    TextureUndoRect textureUndo;
    // The ground change the tile undo takes back when textureUndo.roadUndo is set.
    GroundPatternUndo groundUndo;
    // Puts the pattern's missing textures into the track; false when they are not all there.
    bool LoadGroundPatternTextures(const std::string& patternName, const std::vector<std::string>& names,
                                   bool& declined);
    TextureWindowLinks textureLinks;
    TerrainBrush previewBrush;
    std::array<int, 9> previewBrushKey{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    TerrainBrushPreview brushPreview;
    void OnTextureContextMenu(QPoint globalPoint);
    // Object commands (ViewObjectCommands.cpp).
    ObjectSelectionRef ObjectSelectionState();
    bool PickGroundForObject(QPoint point, GroundPoint& ground);
    std::unique_ptr<platform::CommandTarget> objectCommands;
    // Reads the model a paste needs from the Models folder into the track, with
    // its meshes and textures; false (and a message) when that cannot be done.
    bool LoadModelForPaste(const std::string& objectModelName);
    std::unique_ptr<::ObjectClipboard> objectClipboard;
    QPoint commandPoint;

    // ---- Object nudges, Object and Group Properties, object overlays ----
    bool BeginNudge(std::vector<int>& slots) const;
    void EndNudge();
    void ResetWindowDrag();
    int SlotOfRecord(const TrackObject* object) const;
    static GroupFieldEdits ReadGroupEdits(const GroupPropertiesDialog& dialog);
    bool OverlayDraws(const OverlayPainter* painter) const;
    // The renderer whose camera places a painter's marks; null over the software frame.
    COpenGLTerrainRenderer* OverlayRenderer(const OverlayPainter* painter);
    void DrawOverlayWorldLine(OverlayPainter* painter, const std::array<int32_t, 3>& from,
                              const std::array<int32_t, 3>& to, OverlayColour colour);
    std::unique_ptr<ObjectPropertiesWindow> propertiesWindow;
    GroupSnapshot groupSnapshot;
    // The cell the context menu was opened on (lake commands).
    int contextCellX = 0;
    int contextCellZ = 0;

    // ---- Track Components and Statistics (ViewComponentsCommands.cpp) ----
    void RegisterComponentsCommands();
    void RegisterDialogCommands();
    void OnTrackComponents();
    void OnStatistics();
    // Reads and loads the backdrop model file the Track Components dialog named.
    void LoadBackdropFile(const std::string& path, const std::string& name, bool arena);

    // Ground-box tools, course commands and the view's command map.
    void RegisterViewCommands();
    void RegisterNavigationCommands();
    void RegisterPrintCommands();
    // The lake and terrain commands and their menu states; the terrain
    // popup's lake items for the hovered cell (ViewTerrainMenu.cpp).
    void RegisterTerrainCommands();
    void AppendLakeItems(QMenu& menu);
    GroundBox* PickedBox();
    CourseList* CurrentCourseList();
    void FinishCourseEdit();
    std::unique_ptr<GroundBox> boxClipboard;
    TerrainClipboard terrainClipboard;
    bool TerrainAreaPoint(int& x, int& z) const;
    std::function<int()> selectedTextureSource;
    std::optional<CoursePick> coursePick;
    std::function<int()> courseRandom;
    platform::CommandTarget commands;
    bool commandsRegistered = false;
};

// After the Patterns window changed road sets: each main view of the document
// hears of every changed set in order (its undo follows the new names and
// piece numbers; a changed shape re-solves the set's roads in the first view
// and clears the others' undo), and the document is marked modified when the
// roads changed.
void TellViewsRoadSetsChanged(COrmelDoc& document, std::span<const RoadSetUpdate> updates,
                              bool networkChanged);
