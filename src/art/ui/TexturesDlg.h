#pragma once

// "Textures" (dialog 131): the modeless tool window with the track's terrain
// textures as thumbnails (the track pane) and, while "Load   >>" is on, the
// Art folder's pages (the folder pane). The user picks the texture to paint
// with, selects several to set their surface type and grip depth together,
// builds animations, copies, cuts and purges textures. What changes the
// terrain or the texture list goes to the frame as a notification.

#include "app/ToolWindows.h"
#include "art/ArtFolderLoader.h"
#include "art/TexturePanes.h"
#include "art/TextureSelection.h"
#include "platform/ui/FramePlacement.h"
#include "platform/ui/Messages.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CTextureDB;
class CTrackPOD;
class FrameSink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QScrollBar;
class QToolBar;
class COrmelTexturesDlg;

namespace platform {
class UpDown;
}

// Messages the window posts to itself.
inline constexpr unsigned WM_TEXTURES_LOADED = platform::WM_USER + 1;
inline constexpr unsigned WM_TEXTURES_CHANGED = platform::WM_USER + 2;

// The two panes: plain children that paint through their owner; the track
// pane hands its mouse to the owner too.
class CTexPaintWnd : public QWidget
{
public:
    enum Kind
    {
        kTrackPane = 0,
        kFolderPane = 1,
    };
    CTexPaintWnd(COrmelTexturesDlg& owner, Kind kind, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    COrmelTexturesDlg& owner;
    Kind kind;
};

// One picture of the folder pane's page: its name and edge x edge palette
// indices in the track palette.
struct FolderSlotPicture
{
    std::string name;
    int edge = 64;
    std::vector<uint8_t> pixels;
};

class COrmelTexturesDlg : public QDialog, public TexturesWindow, public platform::MessageTarget
{
public:
    // Track-pane commands and controls.
    enum : int
    {
        kCopy = 32824,
        kCut = 32825,
        kAnimate = 32858,
        kPurge = 32883,
        kLarger = 32906,
        kSmaller = 32907,
        kDefaultSize = 32908,
        kApply = 1016,
        kFloodFill = 1344,
        kLoadTexture = 32826,
        kPasteTexture = 32830,
        kPasteComposite = 32892,
        kFolderDelete = 32890,
        kFolderRename = 32891,
        kRefresh = 1152,
        kAddPage = 1155,
    };

    COrmelTexturesDlg(QWidget* parent, FrameSink* frame);
    ~COrmelTexturesDlg() override;

    // ---- TexturesWindow ----
    QWidget* Widget() override { return this; }
    void SavePlacement() override;
    void SetTrackPOD(CTrackPOD* track, CTextureDB* list) override;
    int GetSelectedTexture() const override { return selection.Current(); }
    void SelectTexture(int index) override;
    void PostTexturesChanged() override;
    void PaletteChanged() override;

    // Marks the active document modified after the window changed the track.
    std::function<void()> documentModified;
    // Asks the Patterns window to show the surface values again.
    std::function<void()> surfacesChanged;

    void NotifyTextureAdded(int index);

    // Adds a legacy .RAW, PNG or TGA to the track and makes it current: 1, or
    // 0 after telling the user why (or silently when every slot is taken).
    // A .RAW that is no texture is explained only with sayWhyNoTexture; other
    // callers have their own word for it. Callers notify the frame
    // themselves, once per command.
    int AddTexture(const std::string& path, const std::string& displayName, bool sayWhyNoTexture = false,
                   TextureNotAdded* notAdded = nullptr);
    // For other tools: -1 in view-only mode or without track, list or path;
    // the slot of a texture the track has already; else the new current index.
    int AddTextureFromPath(const std::string& path, TextureNotAdded* notAdded = nullptr) override;
    void LoadTexture();
    void PasteTexture();
    void PasteComposite();

    // The Art-folder loader, running while the folder pane is shown.
    void StartLoaderThread();
    void StopLoaderThread();
    bool LoaderRunning() const { return loader.Running(); }
    ArtFolderLoader& Loader() { return loader; }
    void OnTexturesLoaded(int names, int pageFilled);
    void OnPageSpin(int position);
    void Refresh();
    void AddPage();
    void OnFolderDoubleClick(QPoint point);
    // The folder pane's pop-up: false (no menu) outside a filled slot.
    bool OnFolderContextPress(QPoint point);
    void DeleteFolderTexture();
    void RenameFolderTexture();
    void ShowHdSkipReport(const std::string& folder, const ConversionReport& report);
    int ContextSlot() const { return contextSlot; }
    int FolderFilled() const { return folderFilled; }
    const std::vector<FolderSlotPicture>& FolderSlots() const { return folderSlots; }
    void SetThumbnailSize(int sizeIndex);
    void RefreshSelectionInfo();
    void SyncScrollBar();
    void OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    // The track pane's pop-up, filled for the texture now current.
    void FillContextMenu(QMenu& menu);
    // Shows or hides the folder pane as "Load   >>" does.
    void ShowFolderPane(bool show);

    // Track-pane input, in pane coordinates.
    void OnPanePress(QPoint point, bool shift, bool control);
    void OnPaneMove(QPoint point);
    void OnPaneRelease(QPoint point);
    void OnPaneCaptureLost();
    // The press a context menu starts with; false when no menu follows.
    bool OnPaneContextPress(QPoint point);
    void OnPaneWheel(int delta);
    void ScrollTo(ScrollAction action, int thumb = 0);

    void PaintTrackPane(QPainter& painter, QSize size);
    void PaintFolderPane(QPainter& painter, QSize size);
    // The page the folder pane shows, slot by slot.
    void SetFolderSlots(std::vector<FolderSlotPicture> slots);

    std::intptr_t OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;

    // State the tests read.
    int Edge() const { return edge; }
    int ScrollPosition() const { return scrollPos; }
    int TrackColumns() const { return trackColumns; }
    const TextureSelection& Selection() const { return selection; }
    int CurrentAnimation() const { return animationIndex; }
    const FolderPaneGrid& FolderGrid() const { return folderGrid; }
    bool FolderPaneShown() const { return paneShown; }
    int PaneWidth() const { return paneWidth; }
    CTexPaintWnd* TrackPane() const { return trackPane; }
    CTexPaintWnd* FolderPane() const { return folderPane; }
    QSize DesignSize() const;

protected:
    bool event(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildControls();
    void CaptureLayout();
    void LayoutAnchoredControls();
    void UpdatePaneMetrics();
    void ApplyStoredPlacement();
    void RememberWindowRect();
    void UpdateCommandStates();
    void OnClick(QPoint point, bool shift, bool control);
    void OnTypeChanged();
    void OnGripChanged();
    void ApplySurface(int type, int grip);
    void Copy();
    void Animate();
    int HitTest(QPoint point) const;
    std::string TextureName(int index) const;
    void SendTextureName();
    void FindAnimation();
    bool HasList() const { return track && list; }
    std::string ArtFolder() const;
    ArtLoaderSetup LoaderSetup() const;
    void TakeFolderPage();
    // Lists the folder pane's folder again from its first page (while the loader runs).
    void RescanFolder();
    bool AddFolderSlot(int slot, int& firstAdded, bool& failed);
    void EmptyFolderSlot(int slot);

    FrameSink* frame = nullptr;
    CTrackPOD* track = nullptr;
    CTextureDB* list = nullptr;

    TextureSelection selection;
    int animationIndex = -1;
    int edge = 64;
    int trackColumns = 4;
    int scrollPos = 0;
    int wheelRemainder = 0;
    FolderPaneGrid folderGrid;
    int folderFirstName = 0;
    int folderFilled = 0;
    std::vector<FolderSlotPicture> folderSlots;
    int contextSlot = -1;
    ArtFolderLoader loader;
    HdSkipMemory hdSkipMemory;

    std::vector<TextureLayoutRecord> layoutRecords;
    int designClientWidth = 0;
    int designClientHeight = 0;
    int leftPartWidth = 1;
    int paneWidth = 1;
    int minimumPaneWidth = 1;
    bool layoutCaptured = false;
    bool paneShown = false;
    bool initialised = false;
    // The stored rectangle is the window's frame.
    platform::FramePlacement placement{*this};

    bool splitterDragging = false;
    int grabOffset = 0;

    // Band selection.
    bool bandArmed = false;
    bool bandMoved = false;
    bool bandShown = false;
    bool bandShift = false;
    bool bandControl = false;
    QPoint bandStart; // content coordinates
    QPoint bandPoint;

    bool updating = false;
    // The texture name last sent to the status bar; none before the first.
    std::optional<std::string> sentName;

    CTexPaintWnd* trackPane = nullptr;
    CTexPaintWnd* folderPane = nullptr;
    QScrollBar* scrollBar = nullptr;
    QLabel* nameText = nullptr;
    QLabel* sizeText = nullptr;
    QComboBox* typeList = nullptr;
    QLineEdit* gripEdit = nullptr;
    platform::UpDown* gripSpin = nullptr;
    QCheckBox* loadCheck = nullptr;
    QLineEdit* filterEdit = nullptr;
    platform::UpDown* pageSpin = nullptr;
    QWidget* toolBar = nullptr; // its two rows of buttons
};
