#pragma once

// "Texture Patterns" (dialog 197): the tool window that holds the patterns of
// one patterns file, shows one at a time, sorts them into folders (which are
// also the road sets Rozoz-I-Dizuv paints with), makes new ones from the area
// copied in the main view, hands the current one to the view for stamping,
// sets the surface of a pattern cell's texture and saves the file after every
// change. "Enter Pattern Name" (dialog 198) asks for a pattern's or a folder's name.

#include "app/ToolWindows.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TimerSet.h"
#include "roads/PatternsWindowState.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class CTextureDB;
class CTrackPOD;
class FrameSink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class COrmelPatternsDlg;

namespace platform {
class UpDown;
} // namespace platform

class CPatternLabelDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CPatternLabelDlg(QWidget* parent = nullptr);
    std::string name;    // in and out
    std::string caption; // the title when not empty

    void OnInitDialog() override;
    void accept() override;

private:
    QLineEdit* edit = nullptr;
};

// The preview (1046): the window draws it and takes its clicks.
class CPatternPreview : public QWidget
{
public:
    CPatternPreview(COrmelPatternsDlg* owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    COrmelPatternsDlg* owner;
};

class COrmelPatternsDlg : public QDialog, public PatternsWindow, public platform::TimerSet
{
public:
    static constexpr int kTimerDeferredSave = 7701;
    static constexpr int kDeferredSaveMs = 500;

    explicit COrmelPatternsDlg(FrameSink* frame, QWidget* parent = nullptr);
    ~COrmelPatternsDlg() override;

    // What the frame lends the window; left empty, that part is not done.
    std::function<void(int code)> notifyViews; // WM_VIEW_NOTIFY to every view of the document
    std::function<void()> refreshPieceNames;   // before the patterns are replaced
    std::function<void()> resolvePieceNames;   // after a file was opened or created
    std::function<void()> documentModified;    // a track texture's surface changed
    std::function<std::string()> projectPath;  // the editable track's project file, or ""
    std::function<void()> texturesChanged;     // the Textures window shows the surfaces again
    // "Use as track ground": the active view's track when that view may lay a
    // ground pattern (none, or a track opened for viewing: null), and that
    // view's command.
    std::function<CTrackPOD*()> groundTrack;
    std::function<void(const CTexturePattern&)> useAsTrackGround;

    // PatternsWindow
    QWidget* Widget() override { return this; }
    void SavePlacement() override;
    void OpenTrackPatterns(const std::string& projectPath) override;
    void OfferPatternsForProject(const std::string& projectPath) override;
    std::vector<std::string> ListRoadSets() override { return state.ListRoadSets(); }
    int RoadSetChangeCount() const override { return state.patterns.ChangeCount(); }
    std::string GetRoadSetCaption(const std::string& name) override { return state.RoadSetCaption(name); }
    bool IsTileSetFolder(const std::string& name) override { return state.IsTileSetFolder(name); }
    bool GetCurrentPattern(int& width, int& height) override;
    const CPaintSet* GetPaintSet(const std::string& name) override
    {
        return state.patterns.GetPaintSet(name);
    }
    std::string PatternsPath() const override;

    // The pattern the view stamps, or null.
    const CTexturePattern* CurrentPattern() const { return state.CurrentPattern(); }
    std::string GetPieceName(const std::string& folder, int piece)
    {
        return state.patterns.GetPieceName(folder, piece);
    }
    bool AlwaysLoadTextures() const override;
    void SetTrackPOD(CTrackPOD* track, CTextureDB* list) override;

    // Files.
    bool LoadPatternsFile(const std::string& path);
    bool SavePatternsFile(const std::string& path);
    void SavePatternsNow();
    void FlushPendingSave();
    bool SavePending() const { return savePending; }
    bool SavingHeldBack() const { return holdBack; }

    // The commands, reachable by tests.
    void OnPaste();
    void OnCopy();
    void OnDelete();
    void OnMoveToFolder(int index); // 0 "All patterns", i the i-th folder
    void OnMoveBy(int step);
    void OnNewFolder();
    void OnRenameFolder();
    void OnDeleteFolder();
    void OnFolderChosen(int index);
    void OnOpen();
    void OnNew();
    void OnSaveAs();
    void OnScrollTo(int position);
    void OnTypeChosen(int type);
    void OnDepthEdited();
    void OnTimer(int id) override;

    // The preview.
    bool GetPreviewArea(int& width, int& height) const;
    bool HitTestCell(int x, int y, int& column, int& row) const;
    // As HitTestCell after moving the point into the picture.
    bool HitTestCellClamped(int x, int y, int& column, int& row) const;
    void OnPreviewClick(int x, int y);
    // The left button on the preview: in edit-joins mode a join is dragged,
    // otherwise a cell is selected.
    void OnPreviewMouseDown(int x, int y);
    void OnPreviewMouseMove(int x, int y);
    void OnPreviewMouseUp(int x, int y);
    // The mouse was taken away, another pattern chosen or the mode left.
    void CancelJoinDrag();

    // Shapes and joins.
    void OnShapeChosen(int entry);
    void OnEditJoinsToggled(bool on);
    void OnResetJoins();
    void UpdateShapeText();
    void DrawPreview(QPainter& painter, const QRect& area);
    void ShowPreviewMenu(const QPoint& globalPosition);
    // The preview's context menu as it would open now.
    std::unique_ptr<QMenu> BuildPreviewMenu();
    void OnUseAsTrackGround();
    bool GetSelectedTextureName(std::string& name) const;
    bool FindTextureSurface(const std::string& texture, int& type, int& depth) const override;
    void SetSelectedTextureSurface(int type, int depth, bool deferred);
    void UpdateSurfaceControls();

    const PatternsWindowState& State() const { return state; }
    PatternsWindowState& State() { return state; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Notify(int code, int value);
    // The window a box stands over: this one while it is on the screen, else the main window.
    QWidget* BoxOwner();
    void SetPatternsPath(const std::string& path);
    void AfterSetReplaced();
    void RefreshFolderList();
    void ShowList(int slot);
    void ShowCurrent();
    bool AskFolderName(const std::string& caption, std::string& name, bool existingCheck,
                       const std::string& except);
    bool AskPatternsFileName(const std::string& title, std::string& path);
    void NotifyNoCurrent();
    void DrawJoins(QPainter& painter, const CTexturePattern& pattern, const QRect& picture);
    void ReleaseJoinCapture();

    FrameSink* frame;
    PatternsWindowState state;
    CTrackPOD* track = nullptr;
    CTextureDB* list = nullptr;
    bool savePending = false;
    bool holdBack = false;
    bool fillGuard = false;
    bool setUp = false;
    int wheelDelta = 0;

    QComboBox* folderList = nullptr;
    QPushButton* renameFolder = nullptr;
    QPushButton* deleteFolder = nullptr;
    QLineEdit* nameText = nullptr;
    QLabel* countLabel = nullptr;
    QScrollBar* scroll = nullptr;
    CPatternPreview* preview = nullptr;
    QComboBox* typeList = nullptr;
    QLineEdit* depthEdit = nullptr;
    platform::UpDown* depthSpin = nullptr;
    QCheckBox* alwaysLoad = nullptr;
    QLineEdit* sizeText = nullptr;
    QPushButton* gridCheck = nullptr;
    QLabel* shapeLine = nullptr;
    QComboBox* shapeList = nullptr;
    QCheckBox* editJoinsCheck = nullptr;
    QPushButton* resetJoins = nullptr;
    QPushButton* earlier = nullptr;
    QPushButton* later = nullptr;
};
