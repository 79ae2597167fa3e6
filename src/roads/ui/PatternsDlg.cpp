/*
 * Runs the Texture Patterns window, where a set of terrain patterns is loaded, filed in folders,
 * previewed and edited, with a small name prompt and a preview widget as helpers. The preview
 * widget holds no data: it passes painting and mouse input to the window, which works on one
 * shared state object and then redraws its controls from it. Changes to patterns are written to
 * the current patterns file at once, except a typed depth, which waits for a timer, for the field
 * losing focus or for the window to close. When the whole set is replaced, the roads' piece names
 * are taken before the old patterns go and resolved again after the new ones are in. Signal
 * blockers and a fill guard keep controls filled by code from acting as if the user had changed
 * them.
 */
#include "roads/ui/PatternsDlg.h"

#include "app/FrameSink.h"
#include "app/FrameStatus.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ToolBarIcons.h"
#include "art/TextureSelection.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "platform/ui/UiPrompts.h"
#include "render/TextureDB.h"
#include "roads/GroundPatternUndo.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// These numbers become the controls' ids and the actions' object names. kTypeLabel to kDepthSpin
// must stay consecutive, because UpdateSurfaceControls enables them in a loop from 1696 to 1700.
// kLabelEdit and kNameText may share 1219 since they sit in different windows. Folder commands
// count up from kMoveToFolderFirst, so the numbers after it must stay free.
enum : int
{
    kLabelEdit = 1219,
    kFolderList = 1684,
    kNewFolder = 1685,
    kRenameFolder = 1686,
    kDeleteFolder = 1687,
    kNameText = 1219,
    kCountLabel = 1688,
    kScrollBar = 1218,
    kPreview = 1046,
    kShapeLine = 1689,
    kShapeList = 1690,
    kEarlier = 1691,
    kLater = 1692,
    kResetJoins = 1693,
    kEditJoins = 1694,
    kStraightLabel = 1695,
    kTypeLabel = 1696,
    kTypeList = 1697,
    kDepthLabel = 1698,
    kDepthEdit = 1699,
    kDepthSpin = 1700,
    kAlwaysLoad = 1221,
    kSizeText = 1222,
    kTileGrid = 1677,
    kNewFile = 1678,
    kSaveAs = 1679,
    kToolBar = 157,
    kOpenCommand = 32868,
    kDeleteCommand = 32861,
    kCopyCommand = 32862,
    kPasteCommand = 32863,
    kMoveToFolderFirst = 33270,
    kUseAsTrackGroundCommand = 33566,
};

constexpr const char* kUseAsTrackGroundTip =
    "Use this pattern as the track's ground, repeated over the whole "
    "terrain; again on the ground pattern turns it off";

// The first two codes go to the frame through Notify, with a pattern slot or -1 as the value.
// kPaintSetsChangedNotify goes to the views through notifyViews instead.
constexpr int kCopyNotify = 1091;
constexpr int kNoPatternNotify = 1092;
constexpr int kPaintSetsChangedNotify = 50;
constexpr const char* kPatternsFilter = "Ormel Pattern files (*.omp)|*.omp||";

// The file name without its folders, for the window title: "sets/mud.omp" gives "mud.omp". An
// empty path, or one that ends in a separator, gives "?".
std::string FileTitle(const std::string& path)
{
    const std::string title = fs::path(path).filename().string();
    return title.empty() ? "?" : title;
}

// Copies the program's palette into the form that capture and preview refresh take. A colour table
// with fewer than 256 entries leaves the rest at zero, which is black.
PatternPalette SharedPatternPalette()
{
    PatternPalette palette{};
    const QList<QRgb>& table = platform::SharedPalette::Instance().ColorTable();
    for (int i = 0; i < 256 && i < table.size(); ++i)
        palette[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(qRed(table[i])),
                                                static_cast<uint8_t>(qGreen(table[i])),
                                                static_cast<uint8_t>(qBlue(table[i])), 0};
    return palette;
}

} // namespace

// ---------------------------------------------------------------------------
// Enter Pattern Name

CPatternLabelDlg::CPatternLabelDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("198");
    setWindowTitle("Enter Pattern Name");
    // The owner fills caption and name before running the dialog and reads name afterwards.
    edit = new QLineEdit(this);
    platform::SetControlId(edit, kLabelEdit);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(edit, 1);
    layout->addWidget(ok);
    layout->addWidget(cancel);
}

// An empty caption keeps the title set by the constructor. The whole name is selected so that
// typing replaces it while a single key still allows editing.
void CPatternLabelDlg::OnInitDialog()
{
    if (!caption.empty())
        setWindowTitle(platform::ToQString(caption));
    edit->setText(platform::ToQString(name));
    edit->selectAll();
    edit->setFocus();
}

// The text reaches name only here, so a cancelled dialog leaves name as the owner set it.
void CPatternLabelDlg::accept()
{
    name = platform::FromQString(edit->text());
    QDialog::accept();
}

// ---------------------------------------------------------------------------
// Preview

CPatternPreview::CPatternPreview(COrmelPatternsDlg* owner, QWidget* parent) : QWidget(parent), owner(owner)
{
    platform::SetControlId(this, kPreview);
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The owner draws into the full widget rectangle. GetPreviewArea fits the picture to the same
// size, which keeps mouse hits and the drawn cells in step.
void CPatternPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    owner->DrawPreview(painter, rect());
}

void CPatternPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        owner->OnPreviewMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

// Qt sends a double click in place of the second press. Treating it as a press lets two quick
// clicks select two cells, or start a join drag on the second one.
void CPatternPreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

// Moves outside a join drag are dropped by the owner, so no button test is needed here.
void CPatternPreview::mouseMoveEvent(QMouseEvent* event)
{
    owner->OnPreviewMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void CPatternPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        owner->OnPreviewMouseUp(event->position().toPoint().x(), event->position().toPoint().y());
}

// A hidden widget would not see the button released, so a drag still under way is given up here.
void CPatternPreview::hideEvent(QHideEvent* event)
{
    owner->CancelJoinDrag();
    QWidget::hideEvent(event);
}

// The mouse grab can also end without a release, for example when another widget takes it. After a
// normal end the drag is already over by the time this event comes, and the call does nothing.
bool CPatternPreview::event(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse)
        owner->CancelJoinDrag();
    return QWidget::event(event);
}

void CPatternPreview::contextMenuEvent(QContextMenuEvent* event)
{
    owner->ShowPreviewMenu(event->globalPos());
}

// ---------------------------------------------------------------------------
// The window

COrmelPatternsDlg::COrmelPatternsDlg(FrameSink* frame, QWidget* parent)
    : QDialog(parent), platform::TimerSet(this), frame(frame)
{
    setObjectName("197");
    setWindowTitle("Texture Patterns");
    // The callback looks at notifyViews each time it runs, not now, so the owner may set it after
    // the window is made.
    state.onPaintSetsInvalidated = [this] {
        if (notifyViews)
            notifyViews(kPaintSetsChangedNotify);
    };

    // Picture buttons named by their tool tips: the whole bar fits the
    // window's smallest width, so no command is left in an overflow menu.
    auto* toolBar = new QToolBar(this);
    platform::SetControlId(toolBar, kToolBar);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->setIconSize(QSize(16, 16));
    // Each action carries its command number as object name, and its text doubles as tool tip and
    // status text because the bar shows icons only.
    auto addTool = [this, toolBar](int id, const char* text, std::function<void()> handler) {
        QAction* action = toolBar->addAction(ToolBarIcon(id), text);
        action->setObjectName(QString::number(id));
        action->setToolTip(text);
        action->setStatusTip(text);
        connect(action, &QAction::triggered, this, std::move(handler));
    };
    addTool(kOpenCommand, "Select OMP File", [this] { OnOpen(); });
    toolBar->addSeparator();
    addTool(kDeleteCommand, "Delete", [this] { OnDelete(); });
    addTool(kCopyCommand, "Copy", [this] { OnCopy(); });
    addTool(kPasteCommand, "Paste", [this] { OnPaste(); });

    auto button = [this](int id, const char* text) {
        auto* made = new QPushButton(text, this);
        platform::SetControlId(made, id);
        // Push buttons in a QDialog are auto-default, so Enter in the depth field would otherwise
        // press one of them.
        made->setAutoDefault(false);
        return made;
    };
    auto label = [this](int id, const char* text) {
        auto* made = new QLabel(text, this);
        if (id)
            platform::SetControlId(made, id);
        return made;
    };

    folderList = new QComboBox(this);
    platform::SetControlId(folderList, kFolderList);
    // The box takes its width from a minimum length and not from its longest entry, so a long
    // folder name cannot widen the window.
    folderList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated comes only from the user's choice. RefreshFolderList can therefore set the row
    // without running OnFolderChosen.
    connect(folderList, &QComboBox::activated, this, [this](int index) { OnFolderChosen(index); });
    QPushButton* newFolder = button(kNewFolder, "+");
    renameFolder = button(kRenameFolder, "Ren");
    deleteFolder = button(kDeleteFolder, "x");
    for (QPushButton* b : {newFolder, renameFolder, deleteFolder})
        b->setMaximumWidth(36);
    connect(newFolder, &QPushButton::clicked, this, [this] { OnNewFolder(); });
    connect(renameFolder, &QPushButton::clicked, this, [this] { OnRenameFolder(); });
    connect(deleteFolder, &QPushButton::clicked, this, [this] { OnDeleteFolder(); });

    nameText = new QLineEdit(this);
    platform::SetControlId(nameText, kNameText);
    nameText->setReadOnly(true);
    countLabel = label(kCountLabel, "0 of 0");
    scroll = new QScrollBar(Qt::Vertical, this);
    platform::SetControlId(scroll, kScrollBar);
    scroll->setPageStep(3);
    // valueChanged also comes when code moves the bar, which is why ShowCurrent blocks the signals
    // while it sets range and position.
    connect(scroll, &QScrollBar::valueChanged, this, [this](int position) { OnScrollTo(position); });
    preview = new CPatternPreview(this, this);
    for (const auto& [id, text] :
         {std::pair<int, const char*>{kCopyNotify, "Sel"}, {kNoPatternNotify, "Del"}, {1093, "Get"}}) {
        QPushButton* hidden = button(id, text);
        hidden->hide();
    }

    earlier = button(kEarlier, "< earlier");
    later = button(kLater, "later >");
    connect(earlier, &QPushButton::clicked, this, [this] { OnMoveBy(-1); });
    connect(later, &QPushButton::clicked, this, [this] { OnMoveBy(1); });

    // The pattern's shape in its road-set folder, and its joins.
    shapeLine = label(kShapeLine, "Shape:");
    shapeLine->setWordWrap(true);
    // With word wrap and a minimum width of 1 a long shape text breaks into lines and does not
    // force the window wider.
    shapeLine->setMinimumWidth(1);
    shapeList = new QComboBox(this);
    platform::SetControlId(shapeList, kShapeList);
    // The rows are added in entry order, so the row number that the list reports is the entry
    // number OnShapeChosen expects.
    for (int entry = 0; entry < kShapeEntryCount; ++entry)
        shapeList->addItem(GetShapeEntry(entry)->text);
    connect(shapeList, &QComboBox::activated, this, [this](int entry) { OnShapeChosen(entry); });
    editJoinsCheck = new QCheckBox("Edit joins", this);
    platform::SetControlId(editJoinsCheck, kEditJoins);
    // toggled also fires on setChecked, so code that corrects the box must block its signals
    // first.
    connect(editJoinsCheck, &QCheckBox::toggled, this, [this](bool on) { OnEditJoinsToggled(on); });
    resetJoins = button(kResetJoins, "Reset joins");
    connect(resetJoins, &QPushButton::clicked, this, [this] { OnResetJoins(); });

    typeList = new QComboBox(this);
    platform::SetControlId(typeList, kTypeList);
    // Here too the row number is the value: row n stands for surface type n.
    for (int type = 0; type < kSurfaceTypeCount; ++type)
        typeList->addItem(SurfaceTypeName(type));
    connect(typeList, &QComboBox::activated, this, [this](int index) { OnTypeChosen(index); });
    depthEdit = new QLineEdit(this);
    platform::SetControlId(depthEdit, kDepthEdit);
    depthEdit->setMaximumWidth(40);
    depthSpin = new platform::UpDown(this, depthEdit);
    platform::SetControlId(depthSpin, kDepthSpin);
    depthSpin->SetRange(0, kMaxGripDepth);
    // textChanged fires for typing, for the spin and for setText alike. OnDepthEdited tells them
    // apart by fillGuard.
    connect(depthEdit, &QLineEdit::textChanged, this, [this] { OnDepthEdited(); });
    // Leaving the field ends the wait for the deferred save, so a finished depth is on disk
    // without waiting for the timer.
    platform::OnKillFocus(depthEdit, [this] { FlushPendingSave(); });

    alwaysLoad = new QCheckBox("Always load textures", this);
    platform::SetControlId(alwaysLoad, kAlwaysLoad);
    sizeText = new QLineEdit(this);
    platform::SetControlId(sizeText, kSizeText);
    sizeText->setReadOnly(true);
    sizeText->setMaximumWidth(60);
    gridCheck = button(kTileGrid, "Tile grid");
    gridCheck->setCheckable(true);
    connect(gridCheck, &QPushButton::toggled, preview, [this] { preview->update(); });
    QPushButton* newFile = button(kNewFile, "New...");
    QPushButton* saveAs = button(kSaveAs, "Save As...");
    connect(newFile, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(saveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });

    // Folder line, name and count, the preview with its scroll bar, then the
    // order, surface, stamping and file controls below.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // Set as the layout's menu bar, the tool bar spans the top edge and stays outside the 4-pixel
    // margins.
    layout->setMenuBar(toolBar);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderList, 1);
    folderRow->addWidget(newFolder);
    folderRow->addWidget(renameFolder);
    folderRow->addWidget(deleteFolder);
    layout->addLayout(folderRow);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameText, 1);
    nameRow->addWidget(countLabel);
    layout->addLayout(nameRow);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(preview, 1);
    previewRow->addWidget(scroll);
    layout->addLayout(previewRow, 1);
    layout->addWidget(shapeLine);
    auto* shapeRow = new QHBoxLayout;
    shapeRow->addWidget(label(kStraightLabel, "Straight"));
    shapeRow->addWidget(shapeList, 1);
    shapeRow->addWidget(editJoinsCheck);
    layout->addLayout(shapeRow);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(earlier);
    orderRow->addWidget(later);
    orderRow->addStretch(1);
    orderRow->addWidget(resetJoins);
    layout->addLayout(orderRow);
    auto* surfaceRow = new QHBoxLayout;
    surfaceRow->addWidget(label(kTypeLabel, "Type"));
    surfaceRow->addWidget(typeList, 1);
    surfaceRow->addWidget(label(kDepthLabel, "Depth"));
    surfaceRow->addWidget(depthEdit);
    surfaceRow->addWidget(depthSpin);
    layout->addLayout(surfaceRow);
    auto* stampRow = new QHBoxLayout;
    stampRow->addWidget(alwaysLoad, 1);
    stampRow->addWidget(sizeText);
    layout->addLayout(stampRow);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(gridCheck);
    fileRow->addStretch(1);
    fileRow->addWidget(newFile);
    fileRow->addWidget(saveAs);
    layout->addLayout(fileRow);
    // The window filters its own events, so that eventFilter sees it being activated and
    // deactivated.
    installEventFilter(this);

    setMinimumSize(250, 460);
    resize(260, 500);
    // A remembered size counts only when both sides reach the minimum of 250 x 460; otherwise the
    // window keeps 260 x 500. A larger one is cut to the desktop: 3000 x 600 on a desktop of 1920
    // x 1040 opens at 1920 x 600.
    const SettingsSize& remembered = Settings().patternsSize;
    if (remembered.width >= minimumWidth() && remembered.height >= minimumHeight()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->availableVirtualGeometry() : QRect(0, 0, 1366, 768);
        resize(std::min(remembered.width, desktop.width()), std::min(remembered.height, desktop.height()));
    }

    // The patterns of the last session; a file that is there but cannot be
    // read is kept from being overwritten.
    const std::string path = Settings().patternsFilePath;
    setWindowTitle(platform::ToQString(FileTitle(path)));
    std::error_code ec;
    // An empty path, or a file that does not exist yet, starts with an empty set and no message.
    // Only a file that exists and fails to load sets holdBack, which makes SavePatternsNow return
    // without writing until SetPatternsPath clears it.
    if (!path.empty() && !LoadPatternsFile(path) && fs::exists(fs::path(path), ec)) {
        holdBack = true;
        platform::ShowMessage(BoxOwner(),
                              "Couldn't read " + path +
                                  "; it won't be overwritten until you open or create a pattern set",
                              "Patterns", platform::MB_OK | platform::MB_ICONWARNING);
    }
    RefreshFolderList();
    ShowList(0);
    // Set last: until now SavePlacement, OnTypeChosen and OnDepthEdited return early, so building
    // and filling the controls cannot store a size or change a surface.
    setUp = true;
}

COrmelPatternsDlg::~COrmelPatternsDlg()
{
    // A depth typed just before the window goes would otherwise be lost with its timer.
    FlushPendingSave();
    // The shared pointer is cleared only if it still names this window, so that a newer window's
    // entry survives.
    if (ToolWindows().patterns == this)
        ToolWindows().patterns = nullptr;
}

void COrmelPatternsDlg::Notify(int code, int value)
{
    if (frame)
        frame->Notify(code, value);
}

// Tells the frame that no pattern is in hand, for use after a change that may have taken the
// current one away.
void COrmelPatternsDlg::NotifyNoCurrent()
{
    if (!state.CurrentPattern())
        Notify(kNoPatternNotify, -1);
}

// Stores only a size the user could have chosen. Minimized and maximized sizes are passed over, so
// the last normal size is the one remembered.
void COrmelPatternsDlg::SavePlacement()
{
    if (!setUp || isMinimized() || isMaximized())
        return;
    Settings().patternsSize = {width(), height()};
}

void COrmelPatternsDlg::hideEvent(QHideEvent* event)
{
    SavePlacement();
    QDialog::hideEvent(event);
}

void COrmelPatternsDlg::closeEvent(QCloseEvent* event)
{
    FlushPendingSave();
    SavePlacement();
    QDialog::closeEvent(event);
}

std::string COrmelPatternsDlg::PatternsPath() const
{
    return Settings().patternsFilePath;
}

// Without a current pattern the result is false and width and height keep their old values.
bool COrmelPatternsDlg::GetCurrentPattern(int& width, int& height)
{
    const CTexturePattern* pattern = state.CurrentPattern();
    if (!pattern)
        return false;
    width = pattern->width;
    height = pattern->height;
    return true;
}

bool COrmelPatternsDlg::AlwaysLoadTextures() const
{
    return alwaysLoad->isChecked();
}

// Both pointers are kept as they are and used by later paints and surface edits, so the owner must
// call this again before either object goes away. Either may be null. Surfaces are read from the
// track first, and a preview without a marker is redrawn from it, hence the two updates.
void COrmelPatternsDlg::SetTrackPOD(CTrackPOD* newTrack, CTextureDB* newList)
{
    track = newTrack;
    list = newList;
    UpdateSurfaceControls();
    preview->update();
}

// ---------------------------------------------------------------------------
// Files

bool COrmelPatternsDlg::LoadPatternsFile(const std::string& path)
{
    // Flushing first writes a waiting change of the old set to the old set's file. Later it would
    // be too late: the patterns are replaced below and the path may change.
    FlushPendingSave();
    // Reading into a separate set means that a failed load returns with the patterns in use
    // untouched.
    CPatternSet read;
    std::vector<std::string> notes;
    if (!read.Load(fs::path(path), nullptr, &notes))
        return false;
    // The message lists ten notes at most: with 13 it shows ten and then "... and 3 more."
    if (!notes.empty()) {
        // What was mended is saved with the next change.
        constexpr std::size_t kShownNotes = 10;
        std::string text = "Some patterns in " + path + " were mended on reading:\n";
        for (std::size_t i = 0; i < notes.size() && i < kShownNotes; ++i)
            text += "\n" + notes[i];
        if (notes.size() > kShownNotes)
            text += "\n... and " + std::to_string(notes.size() - kShownNotes) + " more.";
        platform::ShowMessage(BoxOwner(), text, "Patterns", platform::MB_OK | platform::MB_ICONWARNING);
    }
    // The roads keep the names of their pieces so that they find them in the new set.
    if (refreshPieceNames)
        refreshPieceNames();
    // Only the patterns are taken over. Folder list, selection and piece names still belong to the
    // old set until the caller runs AfterSetReplaced, or, in the constructor, fills the lists
    // itself.
    state.patterns.patterns = std::move(read.patterns);
    state.InvalidatePaintSets();
    return true;
}

// Writes the set to any path without changing which file is current, so the callers can switch to
// the new path only once this has succeeded.
bool COrmelPatternsDlg::SavePatternsFile(const std::string& path)
{
    std::error_code ec;
    const fs::path target(path);
    // The default file lives in the user's data folder, made at the first save.
    if (target.has_parent_path() && !fs::exists(target.parent_path(), ec))
        fs::create_directories(target.parent_path(), ec);
    return state.patterns.Save(target);
}

QWidget* COrmelPatternsDlg::BoxOwner()
{
    // A hidden window keeps the corner it was made at: a box centred on it
    // would open at the screen's edge, away from the window that asks.
    if (isVisible() && !isMinimized())
        return this;
    // Without a parent the box gets no owner at all.
    return parentWidget() ? parentWidget()->window() : nullptr;
}

// Writes the set to the current file and ends any deferred save. The flag and the timer are
// cleared before anything else, because the error box runs its own event loop, in which a live
// timer would start a second save. After a failure nothing is pending, so the next attempt comes
// with the next change.
void COrmelPatternsDlg::SavePatternsNow()
{
    savePending = false;
    KillTimer(kTimerDeferredSave);
    // While held back, changes stay in memory only.
    if (holdBack)
        return;
    const std::string path = PatternsPath();
    if (!SavePatternsFile(path))
        platform::ShowMessage(BoxOwner(), "Couldn't save the patterns file " + path, "Patterns",
                              platform::MB_OK | platform::MB_ICONERROR);
}

// Does nothing unless a change is waiting, so it can be called wherever the path, the set or the
// window is about to go.
void COrmelPatternsDlg::FlushPendingSave()
{
    if (savePending)
        SavePatternsNow();
}

void COrmelPatternsDlg::OnTimer(int id)
{
    if (id == kTimerDeferredSave)
        FlushPendingSave();
}

// Makes a file the current one and lifts holdBack. Each caller does this only after the file has
// been read or written successfully, so a failed attempt leaves the earlier file protected and
// still current.
void COrmelPatternsDlg::SetPatternsPath(const std::string& path)
{
    Settings().patternsFilePath = path;
    holdBack = false;
    setWindowTitle(platform::ToQString(FileTitle(path)));
}

// Second half of replacing the set, run once the new patterns are in place. The state is reset
// first, so that names are resolved and lists filled from the new patterns. The final -1 tells the
// frame that a pattern it held belonged to the old set.
void COrmelPatternsDlg::AfterSetReplaced()
{
    state.AfterSetReplaced();
    if (resolvePieceNames)
        resolvePieceNames();
    RefreshFolderList();
    ShowList(0);
    Notify(kNoPatternNotify, -1);
}

// Opens the patterns that belong to a project when it has such a file. A missing or unreadable one
// leaves the present set, its path and the window as they are, without a message.
void COrmelPatternsDlg::OpenTrackPatterns(const std::string& project)
{
    FlushPendingSave();
    const std::string path = PatternsPathForProject(project);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(fs::path(path), ec) || !LoadPatternsFile(path))
        return;
    SetPatternsPath(path);
    AfterSetReplaced();
}

// Asks whether the current set should be saved beside the project. Yes writes the file first and
// makes it current only on success, so a failed write leaves later saves going to the old file. No
// changes nothing.
void COrmelPatternsDlg::OfferPatternsForProject(const std::string& project)
{
    FlushPendingSave();
    const std::string path = PatternsPathForProject(project);
    std::error_code ec;
    // Nothing to keep, already the project's own, or a file of that name the
    // project will open anyway: no question.
    if (path.empty() || holdBack || state.patterns.Count() == 0 || path == PatternsPath() ||
        fs::exists(fs::path(path), ec))
        return;
    const std::string text =
        "Keep the patterns with this project?\n\nYes saves them as " + path +
        ", which opens with the project from now on; later changes to the patterns go there.\n\nNo leaves "
        "them in " +
        PatternsPath() + " only, which does not open with the project.";
    if (platform::ShowMessage(BoxOwner(), text, "Patterns", platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return;
    if (!SavePatternsFile(path)) {
        platform::ShowMessage(BoxOwner(), "Couldn't save the patterns file " + path, "Patterns",
                              platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    SetPatternsPath(path);
}

void COrmelPatternsDlg::OnOpen()
{
    platform::FileDialogRequest request;
    request.title = "Select Patterns file";
    request.filter = kPatternsFilter;
    request.defaultExtension = "omp";
    const fs::path current(PatternsPath());
    request.startFolder = current.parent_path().string();
    request.fileName = current.filename().string();
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request))
        return;
    // A file that cannot be read changes neither the set nor the path, and holdBack stays as it
    // was.
    if (!LoadPatternsFile(request.fileName)) {
        platform::ShowMessage(BoxOwner(), "Not a Ormel patterns file", "Select Patterns file",
                              platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    SetPatternsPath(request.fileName);
    AfterSetReplaced();
}

// Asks for a file to write, with an overwrite prompt. The dialog starts at the project's own
// patterns file and falls back on the current file when there is no project path to build one
// from. path is set only when the result is true.
bool COrmelPatternsDlg::AskPatternsFileName(const std::string& title, std::string& path)
{
    platform::FileDialogRequest request;
    request.title = title;
    request.filter = kPatternsFilter;
    request.defaultExtension = "omp";
    std::string start = projectPath ? PatternsPathForProject(projectPath()) : std::string();
    if (start.empty())
        start = PatternsPath();
    const fs::path startPath(start);
    request.startFolder = startPath.parent_path().string();
    request.fileName = startPath.filename().string();
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_PATHMUSTEXIST;
    if (!platform::SaveFileDialog(this, request))
        return false;
    path = request.fileName;
    return true;
}

void COrmelPatternsDlg::OnNew()
{
    FlushPendingSave();
    std::string path;
    if (!AskPatternsFileName("New Patterns file", path))
        return;
    // The empty file is written before the set in memory is cleared. If the write fails, the user
    // still has the old patterns and the old path.
    CPatternSet empty;
    if (!empty.Save(fs::path(path))) {
        platform::ShowMessage(BoxOwner(), "Couldn't save the patterns file " + path, "New Set",
                              platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // As in LoadPatternsFile, the names must be taken before the patterns are cleared.
    if (refreshPieceNames)
        refreshPieceNames();
    state.patterns.Clear();
    SetPatternsPath(path);
    AfterSetReplaced();
}

void COrmelPatternsDlg::OnSaveAs()
{
    std::string path;
    if (!AskPatternsFileName("Save Patterns file as", path))
        return;
    if (!SavePatternsFile(path)) {
        platform::ShowMessage(BoxOwner(), "The patterns could not be saved to that file.", "Save Set As",
                              platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // The set itself is the same as before, so only the path changes and AfterSetReplaced is not
    // needed.
    SetPatternsPath(path);
}

// ---------------------------------------------------------------------------
// Lists and folders

void COrmelPatternsDlg::RefreshFolderList()
{
    const std::vector<std::string> folders = state.RefreshFolders();
    const QSignalBlocker quiet(folderList);
    folderList->clear();
    // Row 0 stands for all patterns and folder i sits in row i + 1, an offset that OnFolderChosen
    // and OnMoveToFolder undo. If the third folder (i = 2) is current, row 3 is chosen; a current
    // folder missing from the list falls back to row 0.
    folderList->addItem(kAllPatternsName);
    int chosen = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        folderList->addItem(platform::ToQString(state.RoadSetCaption(folders[i])));
        if (folders[i] == state.currentFolder)
            chosen = static_cast<int>(i) + 1;
    }
    folderList->setCurrentIndex(chosen);
    // Row 0 is not a folder, so it can be neither renamed nor deleted.
    renameFolder->setEnabled(chosen > 0);
    deleteFolder->setEnabled(chosen > 0);
}

void COrmelPatternsDlg::ShowList(int slot)
{
    state.ShowList(slot);
    ShowCurrent();
}

// Brings name, size, count, scroll bar, surface and shape controls in line with the state. Call it
// after anything that changes the current pattern or the shown list. The repaint of the preview
// comes from UpdateShapeText.
void COrmelPatternsDlg::ShowCurrent()
{
    const CTexturePattern* pattern = state.CurrentPattern();
    nameText->setText(pattern ? platform::ToQString(pattern->name) : QString("?"));
    sizeText->setText(pattern ? QString("%1x%2").arg(pattern->width).arg(pattern->height) : QString());
    countLabel->setText(platform::ToQString(state.CountText()));
    {
        // Unblocked, setRange or setValue could call OnScrollTo, which would select another
        // pattern and enter this method again.
        const QSignalBlocker quiet(scroll);
        // Positions count from 0, so five shown patterns give the range 0 to 4. An empty list
        // gives 0 to 0 and not a negative end.
        scroll->setRange(0, std::max(0, static_cast<int>(state.shown.size()) - 1));
        scroll->setValue(std::max(0, state.PositionOf(state.current)));
    }
    UpdateSurfaceControls();
    UpdateShapeText();
}

// position counts within the shown patterns, while the state selects by slot in the whole set;
// shown translates one into the other. Positions outside the list are ignored.
void COrmelPatternsDlg::OnScrollTo(int position)
{
    if (position < 0 || position >= static_cast<int>(state.shown.size()))
        return;
    state.Select(state.shown[static_cast<std::size_t>(position)]);
    ShowCurrent();
}

void COrmelPatternsDlg::wheelEvent(QWheelEvent* event)
{
    // One notch of a wheel is 120 units, but fine wheels and touch pads send less at a time. The
    // rest is kept for the next event: three events of 50 add up to 150, which gives one step to
    // an earlier pattern and leaves 30.
    wheelDelta += event->angleDelta().y();
    int steps = 0;
    while (wheelDelta >= 120) {
        wheelDelta -= 120;
        --steps; // forward: earlier
    }
    while (wheelDelta <= -120) {
        wheelDelta += 120;
        ++steps;
    }
    if (steps != 0 && !state.shown.empty()) {
        // The target is held inside the list: at position 1 of 4 shown patterns, five steps down
        // end at position 3. A current pattern that is not in the list counts as position 0.
        const int position = std::clamp(std::max(0, state.PositionOf(state.current)) + steps, 0,
                                        static_cast<int>(state.shown.size()) - 1);
        OnScrollTo(position);
    }
    event->accept();
}

// Undoes the row offset: row 1 is folders[0]. Row 0, or a row beyond the list, gives the empty
// name, which means all patterns. The present slot is handed to ShowList as the one to show.
void COrmelPatternsDlg::OnFolderChosen(int index)
{
    const std::vector<std::string> folders = state.Folders();
    state.currentFolder = index > 0 && index <= static_cast<int>(folders.size())
                              ? folders[static_cast<std::size_t>(index - 1)]
                              : "";
    renameFolder->setEnabled(!state.currentFolder.empty());
    deleteFolder->setEnabled(!state.currentFolder.empty());
    ShowList(state.current);
}

// Asks for a folder name until one is accepted or the user gives up. name goes in as the first
// suggestion and comes back trimmed when the result is true; after a false result it must not be
// used, as it may hold a rejected try. A rename passes the folder's old name as except.
bool COrmelPatternsDlg::AskFolderName(const std::string& caption, std::string& name, bool existingCheck,
                                      const std::string& except)
{
    for (;;) {
        CPatternLabelDlg dialog(this);
        dialog.caption = caption;
        dialog.name = name;
        if (platform::RunModal(dialog) != platform::IDOK)
            return false;
        const std::string trimmed = PatternsWindowState::TrimFolderName(dialog.name);
        const FolderNameCheck check = state.CheckFolderName(trimmed, existingCheck, except);
        if (check == FolderNameCheck::Ok) {
            name = trimmed;
            return true;
        }
        const char* question = check == FolderNameCheck::Reserved
                                   ? "Give the folder a name other than \"All patterns\".\nTry again?"
                                   : "A folder of that name already exists!\nTry again?";
        if (platform::ShowMessage(BoxOwner(), question, caption,
                                  platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
            return false;
        // The next round starts from the text as it was typed, so the user can mend it without
        // typing it again.
        name = dialog.name;
    }
}

void COrmelPatternsDlg::OnNewFolder()
{
    std::string name;
    if (!AskFolderName("New Folder", name, false, {}))
        return;
    if (!state.NewFolder(name))
        platform::ShowMessage(BoxOwner(), "There are too many folders.", "New Folder",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    RefreshFolderList();
    ShowCurrent();
}

void COrmelPatternsDlg::OnRenameFolder()
{
    // A copy, since renaming may change currentFolder while the old name is still needed.
    const std::string old = state.currentFolder;
    if (old.empty())
        return;
    std::string name = old;
    // Confirming the old name unchanged counts as a cancel and causes no save.
    if (!AskFolderName("Rename Folder", name, true, old) || name == old)
        return;
    const bool renamed = state.RenameFolder(old, name);
    RefreshFolderList();
    ShowCurrent();
    if (renamed)
        SavePatternsNow();
}

void COrmelPatternsDlg::OnDeleteFolder()
{
    const std::string name = state.currentFolder;
    if (name.empty())
        return;
    if (platform::ShowMessage(BoxOwner(), state.DeleteFolderQuestion(name), "Delete Folder",
                              platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
        return;
    // The result is the number of patterns moved out of the folder. With none moved the file need
    // not be written again.
    const int moved = state.DeleteFolder(name);
    RefreshFolderList();
    ShowCurrent();
    NotifyNoCurrent();
    if (moved > 0)
        SavePatternsNow();
}

// ---------------------------------------------------------------------------
// Pattern commands

void COrmelPatternsDlg::OnPaste()
{
    if (!track)
        return;
    // The frame fills in left, top, right and bottom. The -1 values stay when there is no frame or
    // it supplies nothing, and the test below then reports that no area was copied.
    int area[4] = {-1, -1, -1, -1};
    if (frame)
        frame->NotifySelectionRect(area);
    const int cells = track->GetWorldCells();
    // The corners are inclusive, so the last tile allowed is cells - 1: in a world of 256 cells,
    // 255 passes and 256 is refused.
    if (area[0] < 0 || area[1] < 0 || area[2] >= cells || area[3] >= cells) {
        platform::ShowMessage(BoxOwner(),
                              "There is no copied area to make a pattern from.\nUse \"Copy Area\" on the map "
                              "first.",
                              "Add Pattern", platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    std::string name = "New pattern";
    for (;;) {
        CPatternLabelDlg dialog(this);
        dialog.name = name;
        if (platform::RunModal(dialog) != platform::IDOK)
            return;
        // The name is cut before it is checked, so two names that differ only beyond the limit
        // count as duplicates. The cut name is also what the next round offers.
        name = dialog.name.substr(0, kPatternNameMax);
        const PatternNameCheck check = state.CheckPatternName(name);
        if (check == PatternNameCheck::Ok)
            break;
        const bool empty = check == PatternNameCheck::Empty;
        if (platform::ShowMessage(BoxOwner(),
                                  empty ? "You must provide a name!\nTry again?"
                                        : "A pattern of that name already exists!\nTry again?",
                                  empty ? "Add Pattern" : "Duplicate Name",
                                  platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
            return;
    }
    const PatternPalette palette = SharedPatternPalette();
    const CTrackPOD& source = *track;
    // The state adds the pattern and calls back to have it filled from the track. The references
    // in the lambda hold because it is used only during this call; when BuildFromArea refuses the
    // area, the result is CaptureFailed.
    const auto result = state.AddPattern(name, [&](CTexturePattern& pattern) {
        return pattern.BuildFromArea(source, palette, area[0], area[1], area[2], area[3]);
    });
    if (result == PatternsWindowState::AddResult::Full) {
        platform::ShowMessage(BoxOwner(), "Limit of 256 patterns per file.", "", platform::MB_OK);
        return;
    }
    if (result == PatternsWindowState::AddResult::CaptureFailed) {
        platform::ShowMessage(BoxOwner(),
                              "Error creating pattern!\nPatterns are limited to 32 x 32 tiles (and need at "
                              "least 2 tiles).",
                              "", platform::MB_OK);
        return;
    }
    RefreshFolderList();
    ShowCurrent();
    SavePatternsNow();
}

// Hands the frame the slot of the current pattern, not its tiles. View-only mode or a missing
// track makes it do nothing.
void COrmelPatternsDlg::OnCopy()
{
    if (ViewOnlyMode() || !track || !state.CurrentPattern())
        return;
    Notify(kCopyNotify, state.current);
}

void COrmelPatternsDlg::OnDelete()
{
    if (!state.CurrentPattern())
        return;
    if (platform::ShowMessage(BoxOwner(), "Are you sure you want to delete this pattern?", "Delete Pattern",
                              platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
        return;
    state.DeleteCurrent();
    RefreshFolderList();
    ShowCurrent();
    // If no current pattern is left, the frame must drop the one it was told about.
    NotifyNoCurrent();
    SavePatternsNow();
}

void COrmelPatternsDlg::OnMoveToFolder(int index)
{
    const std::vector<std::string> folders = state.Folders();
    if (index < 0 || index > static_cast<int>(folders.size()))
        return;
    // Index 0 is the "All patterns" entry and gives an empty target, which takes the pattern out
    // of its folder.
    const std::string target = index == 0 ? std::string() : folders[static_cast<std::size_t>(index - 1)];
    if (!state.MoveCurrentToFolder(target))
        return;
    RefreshFolderList();
    ShowCurrent();
    // Moving the pattern out of the folder on show can leave nothing current.
    NotifyNoCurrent();
    SavePatternsNow();
}

// step is -1 for earlier and 1 for later. When the state moves nothing, neither the display nor
// the file is touched.
void COrmelPatternsDlg::OnMoveBy(int step)
{
    if (!state.MoveCurrentBy(step))
        return;
    ShowCurrent();
    SavePatternsNow();
}

void COrmelPatternsDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        // Not while typing: edits, drop-down lists and the spin keep their Del.
        QWidget* focus = focusWidget();
        if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QComboBox*>(focus)) {
            OnDelete();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// Surfaces are read again on activation because the track's textures may have been changed
// elsewhere while another window was in front.
bool COrmelPatternsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::WindowActivate)
        UpdateSurfaceControls();
    // The mouse goes with the window.
    if (watched == this && event->type() == QEvent::WindowDeactivate)
        CancelJoinDrag();
    return QDialog::eventFilter(watched, event);
}

// Builds the menu afresh each time, so folders, check marks and enabled states match the moment.
// The caller owns it, and it must not outlive the window, which its handlers use.
std::unique_ptr<QMenu> COrmelPatternsDlg::BuildPreviewMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setToolTipsVisible(true);
    menu->addAction("Delete\tDel", this, [this] { OnDelete(); })
        ->setObjectName(QString::number(kDeleteCommand));
    menu->addAction("Copy", this, [this] { OnCopy(); })->setObjectName(QString::number(kCopyCommand));
    menu->addAction("Paste", this, [this] { OnPaste(); })->setObjectName(QString::number(kPasteCommand));
    menu->addSeparator();
    const CTexturePattern* pattern = state.CurrentPattern();
    {
        CTrackPOD* target = groundTrack ? groundTrack() : nullptr;
        // Without a track or a current pattern the default state decides whether the item is
        // checked and enabled.
        const GroundPatternMenuState ground =
            target && pattern ? GroundPatternMenuStateFor(*target, *pattern) : GroundPatternMenuState{};
        QAction* item = menu->addAction("Use as track ground", this, [this] { OnUseAsTrackGround(); });
        item->setObjectName(QString::number(kUseAsTrackGroundCommand));
        item->setToolTip(kUseAsTrackGroundTip);
        item->setStatusTip(kUseAsTrackGroundTip);
        item->setCheckable(true);
        item->setChecked(ground.checked);
        item->setEnabled(ground.enabled);
    }
    menu->addSeparator();
    QMenu* move = menu->addMenu("Move to folder");
    const std::vector<std::string> folders = state.Folders();
    // The loop runs one past the folder count because entry 0 is "All patterns". Entry i gets
    // command number 33270 + i, so the third folder has 33273.
    for (int i = 0; i <= static_cast<int>(folders.size()); ++i) {
        const std::string name =
            i == 0 ? std::string(kAllPatternsName) : folders[static_cast<std::size_t>(i - 1)];
        QString text = platform::ToQString(name);
        // Qt takes a single & in a menu text as the mark of a shortcut key, so it is doubled to
        // show a folder such as "Mud & grass" as written. The comparison below uses the undoubled
        // name.
        if (i > 0)
            text.replace("&", "&&");
        QAction* item = move->addAction(text, this, [this, i] { OnMoveToFolder(i); });
        item->setObjectName(QString::number(kMoveToFolderFirst + i));
        item->setEnabled(pattern != nullptr);
        item->setCheckable(true);
        item->setChecked(pattern && (i == 0 ? pattern->folder.empty() : pattern->folder == name));
    }
    return menu;
}

void COrmelPatternsDlg::ShowPreviewMenu(const QPoint& globalPosition)
{
    std::unique_ptr<QMenu> menu = BuildPreviewMenu();
    // A pattern that cannot be the ground says why while the menu is open.
    const CTexturePattern* pattern = state.CurrentPattern();
    CTrackPOD* target = groundTrack ? groundTrack() : nullptr;
    // With a track the menu state decides whether the pattern is refused; without one only its
    // size is tested, so the hint can appear even when no track is open.
    const bool sizeRefused = pattern && !(target ? GroundPatternMenuStateFor(*target, *pattern).enabled
                                                 : IsValidPatternSize(pattern->width, pattern->height));
    if (sizeRefused)
        SetFrameStatusText(this, kGroundPatternSizeText);
    menu->exec(globalPosition);
    // exec returns only when the menu has closed, so the hint is taken away again here.
    if (sizeRefused)
        SetFrameStatusText(this, std::string());
}

void COrmelPatternsDlg::OnUseAsTrackGround()
{
    const CTexturePattern* pattern = state.CurrentPattern();
    // The menu may have been opened some time ago, so pattern, handler and track are all checked
    // again when the command runs.
    if (!pattern || !useAsTrackGround || !groundTrack || !groundTrack())
        return;
    // The view may load textures and ask questions: it gets its own copy.
    const CTexturePattern chosen = *pattern;
    useAsTrackGround(chosen);
}

// ---------------------------------------------------------------------------
// Preview and surfaces

bool COrmelPatternsDlg::GetPreviewArea(int& width, int& height) const
{
    const CTexturePattern* pattern = state.CurrentPattern();
    if (!pattern || pattern->IsEmpty())
        return false;
    // The fitted picture starts at the widget's top left corner, so mouse positions can be used in
    // the hit tests without an offset.
    return pattern->FitPreview(preview->width(), preview->height(), width, height);
}

bool COrmelPatternsDlg::HitTestCell(int x, int y, int& column, int& row) const
{
    int width = 0, height = 0;
    if (!GetPreviewArea(width, height))
        return false;
    // Not null here: GetPreviewArea has already failed if there was no current pattern.
    const CTexturePattern* pattern = state.CurrentPattern();
    return HitTestPatternCell(x, y, width, height, pattern->width, pattern->height, column, row);
}

// Like HitTestCell, but a point outside the picture is given a cell inside it. A drag can so run
// past the edge and still have an end.
bool COrmelPatternsDlg::HitTestCellClamped(int x, int y, int& column, int& row) const
{
    int width = 0, height = 0;
    if (!GetPreviewArea(width, height))
        return false;
    const CTexturePattern* pattern = state.CurrentPattern();
    return HitTestPatternCellClamped(x, y, width, height, pattern->width, pattern->height, column, row);
}

// With join editing off, a press selects a cell for the surface controls. With it on, a press on a
// cell starts a drag, provided none is running and the current pattern is a piece that can have
// joins.
void COrmelPatternsDlg::OnPreviewMouseDown(int x, int y)
{
    if (!state.editJoins) {
        OnPreviewClick(x, y);
        return;
    }
    int column = 0, row = 0;
    if (state.joinDrag || !state.IsCurrentJoinPiece() || !HitTestCell(x, y, column, row))
        return;
    state.BeginJoinDrag(column, row);
    // The grab brings moves and the release here even when the pointer leaves the widget; without
    // it a drag let go outside could stay open.
    preview->grabMouse();
    preview->update();
}

void COrmelPatternsDlg::OnPreviewMouseMove(int x, int y)
{
    int column = 0, row = 0;
    if (state.joinDrag && HitTestCellClamped(x, y, column, row) && state.MoveJoinDrag(column, row))
        preview->update();
}

void COrmelPatternsDlg::OnPreviewMouseUp(int x, int y)
{
    if (!state.joinDrag)
        return;
    // Starting from the last known end cell gives EndJoinDrag a valid cell even if the hit test
    // fails.
    int column = state.dragEndColumn, row = state.dragEndRow;
    HitTestCellClamped(x, y, column, row);
    // The drag ends before the capture goes, so that losing it cancels nothing.
    const PatternsWindowState::JoinEditResult result = state.EndJoinDrag(column, row);
    ReleaseJoinCapture();
    if (result.refused)
        platform::Beep(platform::MB_ICONWARNING);
    if (result.changed || result.refused)
        UpdateShapeText();
    if (result.changed)
        SavePatternsNow();
    preview->update();
    // The box comes last because it runs its own event loop: by then the capture is released, the
    // change saved and the preview due for a repaint.
    if (!result.waitingText.empty())
        platform::ShowMessage(BoxOwner(), result.waitingText, kEditJoinsCaption,
                              platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Drops a drag without changing any join. The state is cancelled before the capture is released,
// because losing the grab sends an event that calls this method again, and the test of joinDrag
// ends that second call.
void COrmelPatternsDlg::CancelJoinDrag()
{
    if (!state.joinDrag)
        return;
    state.CancelJoinDrag();
    ReleaseJoinCapture();
    preview->update();
}

// Releases the mouse only if the preview holds it, so a grab taken by another widget is left alone
// and repeated calls do no harm.
void COrmelPatternsDlg::ReleaseJoinCapture()
{
    if (QWidget::mouseGrabber() == preview)
        preview->releaseMouse();
}

void COrmelPatternsDlg::OnShapeChosen(int entry)
{
    bool templateChanged = false;
    const PatternsWindowState::ShapeResult result = state.SetShape(entry, &templateChanged);
    // Choosing a shape can end a drag in the state, and the grab must not outlast it.
    ReleaseJoinCapture();
    if (result == PatternsWindowState::ShapeResult::Refused)
        platform::Beep(platform::MB_ICONWARNING);
    // A folder holding a template is captioned as a tile set.
    if (templateChanged)
        RefreshFolderList();
    // Needed after a refusal too: the list already shows the refused entry, and this sets it back
    // to the pattern's real shape.
    UpdateShapeText();
    if (result == PatternsWindowState::ShapeResult::Set)
        SavePatternsNow();
}

void COrmelPatternsDlg::OnEditJoinsToggled(bool on)
{
    // The state decides whether join editing can be on and returns the mode it settled on. If that
    // differs from the box, the box is corrected with its signals blocked, or it would call this
    // method again.
    const bool mode = state.SetEditJoins(on);
    ReleaseJoinCapture();
    if (mode != on) {
        const QSignalBlocker quiet(editJoinsCheck);
        editJoinsCheck->setChecked(mode);
    }
    preview->update();
}

void COrmelPatternsDlg::OnResetJoins()
{
    if (!state.ResetJoins())
        return;
    UpdateShapeText();
    SavePatternsNow();
}

// Fills the shape line and sets the state of the controls for shape, order and joins from one
// summary made by the state. Every handler that changes a shape, a join or the current pattern
// ends up here.
void COrmelPatternsDlg::UpdateShapeText()
{
    const PatternsWindowState::ShapeLine line = state.UpdateShapeLine();
    shapeLine->setText(platform::ToQString(line.text));
    {
        const QSignalBlocker quiet(shapeList);
        shapeList->setCurrentIndex(line.entry);
    }
    shapeList->setEnabled(line.listEnabled);
    {
        const QSignalBlocker quiet(editJoinsCheck);
        editJoinsCheck->setChecked(state.editJoins);
    }
    editJoinsCheck->setEnabled(line.editJoinsEnabled);
    resetJoins->setEnabled(line.resetJoinsEnabled);
    earlier->setEnabled(line.earlierEnabled);
    later->setEnabled(line.laterEnabled);
    // A change of pattern or shape may have ended the drag inside the state, which knows nothing
    // of the widget's mouse grab.
    if (!state.joinDrag)
        ReleaseJoinCapture();
    preview->update();
}

// Marks the joins of a road-set piece on the picture; the rectangle is the fitted picture, not the
// whole widget. A pattern outside the folders has no set and so no joins to show.
void COrmelPatternsDlg::DrawJoins(QPainter& painter, const CTexturePattern& pattern, const QRect& picture)
{
    if (pattern.folder.empty())
        return;
    const int piece = state.GetCurrentPieceIndex();
    const CPaintSet* set = state.CurrentSet();
    const PaintSetPiece* shape = set ? set->GetPiece(piece) : nullptr;
    // The set must describe a piece of the same size as the pattern. Otherwise joins counted in
    // its tiles would be placed wrongly on this picture.
    if (!shape || shape->width != pattern.width || shape->height != pattern.height)
        return;
    auto bar = [&](const PieceJoin& join) {
        const PatternCellRect r = JoinMarkerRect(join, pattern.width, pattern.height, picture.width(),
                                                 picture.height(), picture.left(), picture.top());
        // The right and bottom edges are exclusive, so plain differences give the width and
        // height.
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    // Orange marks joins the pattern keeps as its own, green those worked out from the set.
    const QColor joined = pattern.customJoins != 0 ? QColor(255, 140, 0) : QColor(0, 200, 0);
    for (const PieceJoin& join : GetEffectiveJoins(*set, pattern, piece)) {
        const QRect marker = bar(join);
        if (join.piece >= 0) {
            painter.fillRect(marker, joined);
            continue;
        }
        // A join waiting for its straight: 4-pixel dashes every 7 pixels.
        const bool across = marker.width() >= marker.height();
        // The dashes run along the longer side of the marker, and the last one is cut to fit: a
        // length of 16 gives dashes at 0 and 7 of four pixels and one at 14 of two.
        const int length = across ? marker.width() : marker.height();
        for (int at = 0; at < length; at += 7) {
            const int dash = std::min(4, length - at);
            painter.fillRect(across ? QRect(marker.left() + at, marker.top(), dash, marker.height())
                                    : QRect(marker.left(), marker.top() + at, marker.width(), dash),
                             QColor(230, 0, 0));
        }
    }
    // Drawn last, so the join being dragged shows above the others.
    PieceJoin dragged;
    if (state.DraggedJoin(dragged))
        painter.fillRect(bar(dragged), Qt::white);
}

// A click on a cell selects it and one beside the picture clears the selection. If nothing was
// selected, a click beside it has nothing to update.
void COrmelPatternsDlg::OnPreviewClick(int x, int y)
{
    int column = 0, row = 0;
    if (HitTestCell(x, y, column, row)) {
        state.cellSelected = true;
        state.selectedColumn = column;
        state.selectedRow = row;
    } else if (!state.cellSelected)
        return;
    else
        state.cellSelected = false;
    UpdateSurfaceControls();
    preview->update();
}

// Paints from back to front: background, picture, tile grid, joins and the frame of the selected
// cell. It can change the pattern, because a preview without a marker may first be redrawn from
// the track.
void COrmelPatternsDlg::DrawPreview(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, QColor(192, 192, 192));
    CTexturePattern* pattern = state.CurrentPattern();
    if (!pattern)
        return;
    // One is added to the texture count so the stamp is 1, not 0, even without a texture list; 0
    // is what a pattern's stamp starts with.
    if (!pattern->HasPreviewMarker() && track)
        pattern->RefreshPreviewFromTrack(*track, SharedPatternPalette(), (list ? list->GetCount() : 0) + 1);
    int fitWidth = 0, fitHeight = 0;
    if (!pattern->FitPreview(area.width(), area.height(), fitWidth, fitHeight))
        return;
    int pixelWidth = 0, pixelHeight = 0;
    const std::vector<uint8_t> pixels = pattern->DisplayPixels(pixelWidth, pixelHeight);
    // The image is built on the claim that there is one byte for each pixel, so a shorter buffer
    // must not get through.
    if (pixelWidth <= 0 || pixelHeight <= 0 ||
        pixels.size() < static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight))
        return;
    platform::Dib8 dib;
    dib.width = pixelWidth;
    dib.height = pixelHeight;
    dib.indices = pixels;
    const QImage image = platform::ToImage(dib);
    const QRect target(area.left(), area.top(), fitWidth, fitHeight);
    platform::StretchDib(painter, target, image, image.rect(), platform::StretchMode::ColorOnColor);
    if (gridCheck->isChecked() && !pattern->IsEmpty()) {
        painter.setPen(QColor(255, 255, 0));
        for (int l = 0; l <= pattern->width; ++l) {
            // Lines fall at equal shares of the width, and the last is pulled in by a pixel so it
            // stays on the picture: four columns over 100 pixels give 0, 25, 50, 75 and 99.
            const int x = area.left() + std::min(l * fitWidth / pattern->width, fitWidth - 1);
            painter.drawLine(x, area.top(), x, area.top() + fitHeight - 1);
        }
        for (int i = 0; i <= pattern->height; ++i) {
            const int y = area.top() + std::min(i * fitHeight / pattern->height, fitHeight - 1);
            painter.drawLine(area.left(), y, area.left() + fitWidth - 1, y);
        }
    }
    DrawJoins(painter, *pattern, target);
    if (state.cellSelected) {
        const PatternCellRect cell = PatternCellRectOf(state.selectedColumn, state.selectedRow, fitWidth,
                                                       fitHeight, pattern->width, pattern->height);
        if (cell.IsEmpty())
            return;
        QRect frame(area.left() + cell.left, area.top() + cell.top, cell.right - cell.left,
                    cell.bottom - cell.top);
        painter.setBrush(Qt::NoBrush);
        auto outline = [&painter](const QRect& r, const QColor& colour) {
            painter.setPen(colour);
            // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
            // height, so it is shrunk to keep the outline inside the cell.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        };
        outline(frame, Qt::black);
        // Four nested outlines take four pixels on each side, so they need a cell of at least 8 x
        // 8. A smaller one gets the black outline alone.
        if (frame.width() > 7 && frame.height() > 7) {
            outline(frame.adjusted(1, 1, -1, -1), QColor(255, 255, 0));
            outline(frame.adjusted(2, 2, -2, -2), QColor(255, 255, 0));
            outline(frame.adjusted(3, 3, -3, -3), Qt::black);
        }
    }
}

// Finds the texture under the selected cell, by which both surface methods work. The selection can
// be left from a larger pattern, so it is checked against the current size before the cell is
// read. An empty texture name also counts as no selection.
bool COrmelPatternsDlg::GetSelectedTextureName(std::string& name) const
{
    const CTexturePattern* pattern = state.CurrentPattern();
    if (!state.cellSelected || !pattern || pattern->IsEmpty() ||
        pattern->width * pattern->height > kPatternMaxCells || state.selectedColumn >= pattern->width ||
        state.selectedRow >= pattern->height)
        return false;
    // The low 12 bits are the index into the pattern's own texture table and the upper four are
    // dropped: 0x3005 gives texture 5.
    const int local = pattern->Cell(state.selectedColumn, state.selectedRow) & 0x0FFF;
    if (local >= pattern->TextureCount() || local >= kPatternMaxTextures)
        return false;
    name = pattern->textureNames[static_cast<std::size_t>(local)];
    return !name.empty();
}

bool COrmelPatternsDlg::FindTextureSurface(const std::string& texture, int& type, int& depth) const
{
    return state.patterns.FindTextureSurface(texture, state.current, type, depth);
}

// Shows the surface of the selected cell's texture. A texture found in the track gives its live
// values, otherwise the pattern set is asked, and failing that type 0 and depth 1 are shown. With
// nothing selected the fields are blank and disabled.
void COrmelPatternsDlg::UpdateSurfaceControls()
{
    if (!typeList || !depthEdit)
        return;
    std::string name;
    const bool selected = GetSelectedTextureName(name);
    int type = 0, depth = 1;
    if (selected) {
        const int slot = track ? track->FindTerrainTexture(name) : -1;
        if (const TextureEntry* entry = slot >= 0 ? track->terrainTextures.Get(slot) : nullptr) {
            type = entry->GetSurfaceType();
            depth = entry->GetGripDepth();
        } else if (!FindTextureSurface(name, type, depth)) {
            type = 0;
            depth = 1;
        }
    }
    // setText and clear fire textChanged, which without the guard would write the shown depth back
    // as an edit.
    fillGuard = true;
    if (selected) {
        typeList->setCurrentIndex(std::clamp(type, 0, kSurfaceTypeCount - 1));
        depthEdit->setText(QString::number(std::clamp(depth, 0, kMaxGripDepth)));
    } else {
        typeList->setCurrentIndex(-1);
        depthEdit->clear();
    }
    fillGuard = false;
    const bool enable = selected && !ViewOnlyMode();
    // Relies on the five ids from the Type label to the depth spin being consecutive. An id
    // without a control is skipped.
    for (int id = kTypeLabel; id <= kDepthSpin; ++id)
        if (QWidget* control = platform::Control<QWidget>(this, id))
            control->setEnabled(enable);
}

// Sets type or depth for the selected cell's texture, in the track and in the pattern set. A
// negative type or depth means that value was not the one edited; for the set it is filled in from
// what is shown or known. deferred puts off only the file save, while the change itself takes
// effect at once.
void COrmelPatternsDlg::SetSelectedTextureSurface(int type, int depth, bool deferred)
{
    std::string name;
    if (ViewOnlyMode() || !GetSelectedTextureName(name))
        return;
    int chosenType = type >= 0 ? type : std::max(0, typeList->currentIndex());
    int chosenDepth = depth;
    if (chosenDepth < 0)
        chosenDepth = ParseGripDepth(platform::FromQString(depthEdit->text()));
    // The field holds no usable number, so the depth comes from the track's texture, then from the
    // pattern set, and is 1 if neither knows it.
    if (chosenDepth < 0) {
        int foundType = 0;
        const int slot = track ? track->FindTerrainTexture(name) : -1;
        if (const TextureEntry* entry = slot >= 0 ? track->terrainTextures.Get(slot) : nullptr)
            chosenDepth = entry->GetGripDepth();
        else if (!FindTextureSurface(name, foundType, chosenDepth))
            chosenDepth = 1;
    }
    chosenType = std::clamp(chosenType, 0, kSurfaceTypeCount - 1);
    chosenDepth = std::clamp(chosenDepth, 0, kMaxGripDepth);

    bool trackChanged = false;
    if (track) {
        const int slot = track->FindTerrainTexture(name);
        const TextureEntry* entry = slot >= 0 ? track->terrainTextures.Get(slot) : nullptr;
        // The old values are kept because entry points at the live texture, which the call below
        // may change. Comparing afterwards shows whether the document really changed; a texture
        // the track lacks never counts as a change.
        const int oldType = entry ? entry->GetSurfaceType() : -1;
        const int oldDepth = entry ? entry->GetGripDepth() : -1;
        if (SetTextureSurfaceByName(*track, false, name, type, depth))
            trackChanged = entry && (entry->GetSurfaceType() != oldType || entry->GetGripDepth() != oldDepth);
    }
    if (trackChanged && documentModified)
        documentModified();
    if (state.patterns.SetTextureSurface(name, chosenType, chosenDepth)) {
        if (deferred) {
            // Typing "12" changes the text twice. The deferred save spares a write for each key,
            // and FlushPendingSave covers a file change or a close before the timer fires.
            savePending = true;
            SetTimer(kTimerDeferredSave, kDeferredSaveMs);
        } else
            SavePatternsNow();
    }
    // Told last, so that a view redrawing in answer finds the track and the pattern set already in
    // agreement.
    if (trackChanged && texturesChanged)
        texturesChanged();
}

void COrmelPatternsDlg::OnTypeChosen(int type)
{
    if (fillGuard || !setUp)
        return;
    SetSelectedTextureSurface(type, -1, false);
}

void COrmelPatternsDlg::OnDepthEdited()
{
    if (fillGuard || !setUp)
        return;
    const int depth = ParseGripDepth(platform::FromQString(depthEdit->text()));
    // Text that gives no depth, such as a field just emptied for typing, is left alone and changes
    // nothing.
    if (depth < 0)
        return;
    if (platform::FromQString(depthEdit->text()) != std::to_string(depth)) {
        // A number above 99 shows as 99.
        fillGuard = true;
        // The guard keeps this correction from entering the handler again; the depth is then
        // passed on once, below.
        depthEdit->setText(QString::number(depth));
        fillGuard = false;
    }
    SetSelectedTextureSurface(-1, depth, true);
}
