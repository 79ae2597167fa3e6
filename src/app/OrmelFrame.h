#pragma once

// The main window: tool bars, the six dialog bars that carry the edit tools,
// the status bar, the window placement, the deferred start-up work, the
// autosave timer and saving the program settings when it closes.

#include "app/BarRules.h"
#include "app/DialogBars.h"
#include "app/FrameSink.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FramePlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TimerSet.h"

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;
class COrmelApp;
class COrmelDoc;
class COrmelView;
class COrmelTexturesDlg;
class COrmelTransitionsDlg;
class COrmelPatternsDlg;
struct TileRect;
struct ProgramSettings;

// Frame commands and panes.
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_VIEW_TEXTURES = 32780;
// View > Models: shows or hides the Models window.
inline constexpr int kViewModelsCommand = 32798;
// View > Patterns: shows or hides the Patterns window.
inline constexpr int kViewPatternsCommand = 32867;
inline constexpr int ID_INDICATOR_TEXTURE = 59140;
inline constexpr int ID_INDICATOR_X = 59136;
inline constexpr int ID_INDICATOR_Y = 59137;
inline constexpr int ID_INDICATOR_Z = 59138;
inline constexpr int ID_INDICATOR_GROUND = 59141;

inline constexpr int kTimerStartup = 1;
inline constexpr int kTimerAutosave = 2;

// Where the stored window rectangle (the window's frame) puts the window on a
// screen of the given size: no value when none is stored (left below -999); the size only when
// both sides are above 100, each at most the screen's.
struct WindowPlacement
{
    int left = 0;
    int top = 0;
    std::optional<int> width;
    std::optional<int> height;
};
std::optional<WindowPlacement> PlacementFromSettings(std::int32_t left, std::int32_t top, std::int32_t right,
                                                     std::int32_t bottom, int screenWidth, int screenHeight);

// The autosave's special file: "OrmelAuto.oml" in the user's data folder;
// empty when there is no such folder.
std::string AutosaveSpecialPath(const std::string& dataFolder);
// The status text of an autosave that could not write its file.
std::string AutosaveFailedText(const std::string& target);

class COrmelFrame : public QMainWindow,
                    public platform::MessageTarget,
                    public platform::TimerSet,
                    public platform::CommandTarget,
                    public FrameSink
{
public:
    COrmelFrame(COrmelApp& app, COrmelDoc& document);
    ~COrmelFrame() override;

    // Places the window from the stored rectangle (before it is shown).
    void PreCreateWindow();
    // Builds the bars, panes and timers; false when a bar cannot be made.
    bool OnCreate();

    void OnTimer(int id) override;
    // Stores the bar values and placement, saves the settings, then asks the
    // document; false when the user cancelled the close.
    bool OnClose();
    void OnUpdateFrameTitle();
    void SetStatusText(int indicator, const std::string& text);
    std::string StatusText(int indicator) const;
    // The message pane.
    void SetMessageText(const std::string& text);
    std::string MessageText() const;
    int GetActiveWorldCells() const;

    platform::CommandRouter& Router() { return router; }
    COrmelDoc& Document() { return document; }
    QToolBar* ToolBar(int id) const;
    QDockWidget* DialogBar(int id) const;

    std::intptr_t OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;

    // The channels to every view of the document, in its view order.
    void PostViewSetting(int code, std::intptr_t value);
    void SendViewSetting(int code, std::intptr_t value);
    void PostViewNotify(int code, std::intptr_t value);
    void SendViewNotify(int code, std::intptr_t value);

    // What views and tool windows report to the frame: a notification code
    // and its value; the selection rectangle (1093) and the texture name
    // (1199) come as typed calls.
    void Notify(int code, std::intptr_t value) override;
    void NotifySelectionRect(int* rect) override;
    void NotifyTextureName(const std::string& name) override;

    // A key the view did not use, as its virtual-key code.
    void OnChar(int vk);

    // A slider's notification (user action or the first paint).
    void OnSliderNotify(int id);

    void SyncHeightBars();
    void SyncTerrainAltitude();
    void SyncGroundBoxBar();
    int32_t GetAltitude() const;
    void SetAltitudeText(int32_t height);
    void StepAltitude(int delta);
    void SetGroundBoxText(bool top, int32_t height);
    void StepGroundBoxValue(bool top, int delta);
    // course 0..4 or -1, always-show 0/1 or -1.
    void UpdateCourseTools(int course, int alwaysShow);
    void RefreshPaintSets();
    // The first checked course radio, -1 for none.
    int SelectedCourse() const;
    void SelectTerrainTool(int tool);
    void OnOptions();

    int EditMode() const { return editMode; }
    int TerrainTool() const { return terrainTool; }
    const KeptAltitudes& Altitudes() const { return altitudes; }
    int32_t GroundBoxTop() const { return groundBoxTop; }
    int32_t GroundBoxBottom() const { return groundBoxBottom; }
    const DialogBarContents& Bars() const { return bars; }
    // The main view in the central area; made first by OnCreate.
    COrmelView* View() const { return view; }
    COrmelTexturesDlg* TexturesWindow() const { return texturesWindow; }
    COrmelPatternsDlg* PatternsDlg() const { return patternsWindow; }
    // Paste Area with a pattern as its source: the Patterns window's current
    // pattern stamped onto the area; false when nothing was painted.
    bool StampCurrentPattern(const TileRect& area);
    // View > Textures: shows the Textures window when hidden, hides it when
    // shown; one that may go behind the main window and lies behind it is
    // brought to the top instead.
    void ToggleTexturesWindow();
    // The Textures window without an owner while the settings let it go
    // behind the main window, else owned by the main window and kept above it.
    void UpdateTexturesWindowOwner();
    // Whether the Textures window lies above the main window.
    bool IsTexturesWindowAbove() const;
    // The overview map window: control 1000 of View Controls, none while that bar is hidden.
    QWidget* OverviewMap() const { return overviewMap; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Ties every window the frame owns to its current native window again.
    void TieOwnedWindows();
    // The Textures window has no owner: it may go behind the main window.
    bool TexturesWindowOwnerless() const;
    // A window brought forward (activated): the Textures window's side or the main window's.
    void NoteBroughtForward(QWidget* window);
    // A mouse button going down in the main window brings it above an ownerless Textures window.
    void RaiseAboveTexturesWindow(QWidget* pressed);
    // Closes the four tool windows; a window that stays open on the request is hidden.
    void CloseToolWindows();
    void BuildMenus();
    // The tool windows the frame keeps for the program's life.
    void CreateToolWindows();
    bool CreateDialogBars();
    void FillMenus(QMenu* view, QMenu* help);
    // The Edit menu and the keys of its commands (the view handles them).
    void BuildEditMenu();
    // The Special menu's terrain items, placed before the given menu.
    void BuildSpecialMenu(QMenu* before);
    void ConnectBars();
    void RegisterBarCommands();
    void StoreBarValues();
    void ShowEditBar(int bar, bool show);
    void OnEditMode(const EditModeCommand& command);
    // The edit bar docked below View Controls, if one is shown.
    QDockWidget* DockedEditBar() const;
    // Shares the dock between View Controls and the edit bar below it (see
    // ControlsHeightBesideBar); nothing while either floats or is hidden.
    void PlaceBelowControls(QDockWidget* dock);
    // After each layout of the window: the share made again when the layout
    // left the two bars other heights than the share (or the user) gave them.
    void KeepDockShare();
    HeightKind ActiveHeightKind() const;
    int32_t ActiveHighest() const;
    int BrushLimitNow() const;
    void RegisterCommands();
    void StartAutosave();
    void Autosave();
    void AskToCreateMissingFolders();
    // A double click on the overview map (point in the map's coordinates) moves the view's camera there.
    void OnOverviewDoubleClick(QPoint point);
    // Hands the view the texture windows' links.
    void LinkTextureWindows(COrmelTransitionsDlg* transitions);
    // View menu items that show or hide a tool window, with their check marks.
    void ToggleToolWindow(QWidget* window);
    static void UpdateToolWindowItem(platform::CmdUi& ui, QWidget* window);

    COrmelApp& app;
    COrmelDoc& document;

    // Frame state.
    std::vector<std::string> paintSetNames;
    DialogBarContents bars;
    QWidget* overviewMap = nullptr;
    COrmelView* view = nullptr;
    COrmelTexturesDlg* texturesWindow = nullptr;
    COrmelPatternsDlg* patternsWindow = nullptr;
    int editMode = 0;
    // The height View Controls keeps beside an edit bar: the share of the
    // first start, or the height the user dragged it to; 0 before.
    int controlsHeightBesideBar = 0;
    // View Controls' height when a button went down on the dock's separators; -1 otherwise.
    int controlsHeightAtPress = -1;
    // The edit bar and the heights the last share, or the user's drag, left
    // View Controls and it.
    struct DockShare
    {
        const QDockWidget* bar = nullptr;
        int controls = -1;
        int barHeight = -1;
        bool operator==(const DockShare&) const = default;
    };
    DockShare lastDockShare;
    int groundBoxValueInEdit = 0;
    int barUpdateGuard = 0;
    int terrainTool = 0;
    KeptAltitudes altitudes;
    std::optional<HeightKind> lastHeightKind;
    int32_t lastGroundBoxLimit = -1;
    int32_t groundBoxTop = 0x8000;
    int32_t groundBoxBottom = 0x4000;
    int lastBrushLimit = 0;
    int lastPaintSetCount = -1;
    int texturesHiddenByMinimise = 0;
    // When the main window and the Textures window were last brought forward:
    // the later lies above the other.
    std::uint64_t forwardCount = 0;
    std::uint64_t frameForward = 0;
    std::uint64_t texturesForward = 0;
    std::array<int, 4> lastSlider{-1, -1, -1, -1}; // gamma, grid, orientation, curvature
    std::string lastGridLabel;
    // True while a close of the main window runs (and may ask to save).
    bool closing = false;
    bool autosaveFailed = false; // the last autosave failed and has said so
    // The stored window rectangle (the frame), given exactly once the window
    // manager has framed the window in its normal state.
    platform::FramePlacement placement{*this};
    // A window shown or made anew gets its frame from the window manager only
    // later: the first fit to the view did not know the frame, so it is made
    // again once the frame is there, when the framed window leaves the screen.
    bool awaitingFrame = false;
    void FitOnceFramed();
    // The dock's first share between View Controls and the edit bar, made
    // once the window is framed.
    bool shareDockWhenFramed = false;
    void ShareDockOnceFramed();
    // The start-up maximise, asked for once the window is framed.
    bool maximiseWhenFramed = false;
    void MaximiseOnceFramed();
    // The start-up maximise is asked for and the window manager has not
    // answered yet: a move or resize now would take the maximised state away
    // again.
    bool startMaximisePending = false;
    // The window takes the maximised or plain state the window manager shows
    // it in, where that can be read (the window system tells a change of
    // state only when it differs from the last one it told), and the
    // start-up maximise is no longer waited for.
    void ReadWindowManagerState();

    // Made last: as a child of the frame it tells the frame of itself while it
    // is made, and the frame's event handlers read the state above.
    platform::CommandRouter router;
};
