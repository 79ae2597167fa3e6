#include "app/OrmelFrame.h"

#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/ToolBarIcons.h"
#include "app/ToolWindows.h"
#include "art/ArtFiles.h"
#include "art/MessageText.h"
#include "art/ui/ObjectsDlg.h"
#include "art/ui/TexturesDlg.h"
#include "art/ui/TransitionsDlg.h"
#include "platform/NumberText.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiPrompts.h"
#include "roads/RoadSetSnapshot.h"
#include "roads/ui/PatternsDlg.h"
#include "view/NavigationCommands.h"
#include "view/OrmelView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A tool-bar picture for an edit mode: its letter on a coloured square.
QIcon EditModeIcon(int mode)
{
    static const char* letters[] = {"T", "X", "C", "O", "G", "W", "R"};
    static const QColor colours[] = {QColor(120, 90, 40), QColor(40, 120, 40),   QColor(200, 60, 40),
                                     QColor(40, 80, 160), QColor(120, 120, 120), QColor(90, 60, 120),
                                     QColor(180, 140, 20)};
    QPixmap picture(16, 16);
    picture.fill(colours[mode]);
    QPainter p(&picture);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.drawText(picture.rect(), Qt::AlignCenter, letters[mode]);
    return QIcon(picture);
}

// Tool bar and dialog bar ids.
constexpr int kToolBarMain = 128;
constexpr int kToolBarEditMode = 147;
constexpr int kToolBarWindows = 245;

const char* const kMissingFoldersText = "ART/MODELS folders are currently:\n\"%s\"\n\"%s\"\nand they don't "
                                        "exist.\n\nGo to View/Options to set them "
                                        "up.\n\nOr shall I create them for you?";

// Room for the text and two folders of 259 characters.
constexpr std::size_t kFolderMessageLimit = 1023;

bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(path), ec);
}

} // namespace

std::optional<WindowPlacement> PlacementFromSettings(std::int32_t left, std::int32_t top, std::int32_t right,
                                                     std::int32_t bottom, int screenWidth, int screenHeight)
{
    if (left < -999)
        return std::nullopt;
    WindowPlacement placement;
    // A rectangle on a monitor that is gone comes back to the left or top edge.
    if (left > screenWidth - 2)
        left = 0;
    if (top > screenHeight - 2)
        top = 0;
    placement.left = left;
    placement.top = top;
    const std::int64_t width = static_cast<std::int64_t>(right) - left;
    const std::int64_t height = static_cast<std::int64_t>(bottom) - top;
    if (width > 100 && height > 100) {
        placement.width = static_cast<int>(std::min<std::int64_t>(width, screenWidth));
        placement.height = static_cast<int>(std::min<std::int64_t>(height, screenHeight));
    }
    return placement;
}

std::string AutosaveSpecialPath(const std::string& dataFolder)
{
    if (dataFolder.empty())
        return {};
    return (fs::path(dataFolder) / "OrmelAuto.oml").string();
}

std::string AutosaveFailedText(const std::string& target)
{
    return "Auto-save failed: the track could not be written to " + target;
}

COrmelFrame::COrmelFrame(COrmelApp& app, COrmelDoc& document)
    : platform::TimerSet(this), app(app), document(document), router(this)
{
    setObjectName("ormelFrame");
    terrainTool = TerrainToolFromSetting(Settings().edit[1]);
    router.SetRoute([this]() -> std::vector<platform::CommandTarget*> {
        // The view's commands first, as the active view leads the route.
        return {view ? &view->Commands() : nullptr, view ? &view->ObjectCommands() : nullptr, &this->document,
                this, &this->app};
    });
    RegisterCommands();
    // While a long operation owns the track the bars are left as they are.
    router.SetUpdateGate([] { return ProgressModalCount() == 0; });
    placement.onShown = [this] {
        FitOnceFramed();
        ShareDockOnceFramed();
        MaximiseOnceFramed();
    };
    placement.onStateReported = [this](Qt::WindowStates) {
        // The window manager has answered the start-up maximise, whatever it
        // made of it: a window it did not maximise, or that the user restored
        // meanwhile, is placed again as any other.
        if (startMaximisePending) {
            startMaximisePending = false;
            placement.Hold(false);
        }
    };
}

COrmelFrame::~COrmelFrame()
{
    // The view goes with the frame's children; it must not reach a window that went before it.
    if (view)
        view->SetTextureWindowLinks({});
    // The Textures window without an owner is no child of the frame: it goes here, before the view.
    if (TexturesWindowOwnerless()) {
        delete texturesWindow;
        texturesWindow = nullptr;
    }
}

void COrmelFrame::LinkTextureWindows(COrmelTransitionsDlg* transitions)
{
    // The one place that tells the view what the texture windows lend it.
    COrmelView::TextureWindowLinks links;
    QPointer<COrmelTexturesDlg> textures = texturesWindow;
    const auto selectedTexture = [textures] { return textures ? textures->GetSelectedTexture() : -1; };
    if (textures) {
        links.selectedTexture = selectedTexture;
        links.selectTexture = [textures](int slot) {
            if (textures)
                textures->SelectTexture(slot);
        };
        links.trackChanged = [textures] {
            if (textures)
                textures->PostTexturesChanged();
        };
    }
    if (QPointer<COrmelTransitionsDlg> transitionsWindow = transitions) {
        links.transitionSettings = [transitionsWindow](bool version6, int32_t highest,
                                                       AutoTransitionSettings& settings) {
            if (!transitionsWindow)
                return false;
            transitionsWindow->SetHeightMode(version6, highest);
            const TransitionSettings chosen = transitionsWindow->GetSettings();
            // A tile that is not chosen must not paint texture 0.
            if (!transitionsWindow->State().AllTilesChosen())
                return false;
            settings = ToAutoTransitionSettings(chosen);
            return true;
        };
        links.textureRemoved = [transitionsWindow](int slot) {
            if (transitionsWindow)
                transitionsWindow->OnTextureRemoved(slot);
        };
        // The Transitions window picks its tiles from the Textures window and shows their pixels.
        transitions->selectedTexture = selectedTexture;
        QPointer<COrmelView> target = view;
        transitions->texturePixels =
            [target](int texture) -> std::optional<std::pair<std::span<const uint8_t>, int>> {
            if (!target)
                return std::nullopt;
            int w = 0, h = 0;
            const uint8_t* pixels = target->TerrainTdb().GetPixels(texture, w, h);
            if (!pixels || w <= 0 || w != h)
                return std::nullopt;
            return std::make_pair(std::span<const uint8_t>(pixels, std::size_t(w) * std::size_t(h)), w);
        };
    }
    if (patternsWindow)
        links.paintPattern = [frame = QPointer<COrmelFrame>(this)](const TileRect& area) {
            return frame && frame->StampCurrentPattern(area);
        };
    view->SetTextureWindowLinks(std::move(links));
}

bool COrmelFrame::StampCurrentPattern(const TileRect& area)
{
    const CTexturePattern* pattern = patternsWindow ? patternsWindow->CurrentPattern() : nullptr;
    if (!pattern)
        return false;
    // The textures the track lacks come in through the Textures window.
    PatternStampHooks hooks;
    if (QPointer<COrmelTexturesDlg> textures = texturesWindow)
        hooks.loadTexture = [textures](const std::string& path, const std::string& name) {
            if (!textures)
                return false;
            const auto found = FindArtFile(Settings().artFolder, FileNamePart(path));
            return textures->AddTexture(found ? found->string() : path, name) != 0;
        };
    hooks.askLoadMissing = [this] {
        return platform::ShowMessage(
                   this, "Some textures are not loaded into you track.\nLoad them automatically?",
                   "Textures not Loaded", platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES;
    };
    hooks.showError = [this](const std::string& text) {
        platform::ShowMessage(this, text, "", platform::MB_OK);
    };
    const bool painted =
        pattern->PaintOntoTrack(document.track, area.x0, area.z0, area.x1, area.z1,
                                patternsWindow->AlwaysLoadTextures(), Settings().artFolder, hooks);
    if (texturesWindow)
        texturesWindow->PostTexturesChanged();
    return painted;
}

void COrmelFrame::ToggleToolWindow(QWidget* window)
{
    if (!window)
        return;
    if (window->isVisible())
        window->hide();
    else
        platform::ShowModeless(*window, this, platform::ToolKind::Tool);
}

void COrmelFrame::UpdateToolWindowItem(platform::CmdUi& ui, QWidget* window)
{
    ui.Enable(window != nullptr);
    ui.SetCheck(window && window->isVisible() ? 1 : 0);
}

void COrmelFrame::ToggleTexturesWindow()
{
    if (!TexturesWindowOwnerless()) {
        ToggleToolWindow(texturesWindow);
        return;
    }
    if (texturesWindow->isVisible() && IsTexturesWindowAbove()) {
        texturesWindow->hide();
        return;
    }
    // Shown, or lying behind the main window: brought to the top.
    if (texturesWindow->isMinimized())
        texturesWindow->showNormal();
    else
        texturesWindow->show();
    texturesWindow->raise();
    texturesWindow->activateWindow();
    texturesForward = ++forwardCount;
}

void COrmelFrame::UpdateTexturesWindowOwner()
{
    if (texturesWindow)
        platform::SetToolWindowOwner(*texturesWindow, Settings().texturesWindowMayGoBehind ? nullptr : this);
}

bool COrmelFrame::TexturesWindowOwnerless() const
{
    return texturesWindow && !texturesWindow->parentWidget();
}

bool COrmelFrame::IsTexturesWindowAbove() const
{
    if (!texturesWindow || !texturesWindow->isVisible() || texturesWindow->isMinimized())
        return false;
    // An owned window always lies above its owner.
    return !TexturesWindowOwnerless() || texturesForward > frameForward;
}

void COrmelFrame::NoteBroughtForward(QWidget* window)
{
    // A window owned by one of the two comes forward with its owner.
    for (QWidget* w = window; w; w = w->parentWidget()) {
        if (w == texturesWindow) {
            texturesForward = ++forwardCount;
            return;
        }
        if (w == this) {
            frameForward = ++forwardCount;
            return;
        }
    }
}

void COrmelFrame::RaiseAboveTexturesWindow(QWidget* pressed)
{
    if (!pressed || pressed->window() != this || !TexturesWindowOwnerless() || !IsTexturesWindowAbove())
        return;
    // Window managers raise a window that asks only when it is also active,
    // as the click makes it anyway.
    raise();
    activateWindow();
    frameForward = ++forwardCount;
}

void COrmelFrame::PreCreateWindow()
{
    const ProgramSettings& s = Settings();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const auto stored = PlacementFromSettings(s.windowPos.left, s.windowPos.top, s.windowPos.right,
                                              s.windowPos.bottom, available.width(), available.height());
    const QSize firstStart(std::min(1024, available.width()), std::min(768, available.height()));
    const bool storedFrameSize = stored && stored->width && stored->height;
    if (!storedFrameSize)
        resize(firstStart);
    if (!stored) {
        placement.Forget();
        return;
    }
    // The stored rectangle is the frame, whether the window starts maximised
    // or not: the window it is restored to is the one a plain start gets.
    std::optional<QSize> frameSize;
    if (storedFrameSize)
        frameSize = QSize(*stored->width, *stored->height);
    placement.Place(QPoint(stored->left, stored->top), frameSize);
}

void COrmelFrame::FitOnceFramed()
{
    if (!awaitingFrame || !isVisible() || startMaximisePending)
        return;
    const std::optional<QMargins> margins = platform::FrameMargins(*this);
    if (!margins)
        return; // not on the screen yet
    awaitingFrame = false;
    if (!view || isMaximized() || isFullScreen() || isMinimized())
        return;
    placement.Settle();
    // A window the user placed partly off the screen is his to keep; only one
    // that the fit made too large for its frame is fitted again.
    const QScreen* monitor = screen();
    const QRect outer = geometry().marginsAdded(*margins);
    if (!monitor || monitor->availableGeometry().contains(outer))
        return;
    const bool displayFollowsWindow =
        Settings().displaySize == 4 && Settings().useOpenGL != 0 && !view->OpenGLGivenUp();
    if (!displayFollowsWindow) {
        view->FitFrameToDisplay();
        return;
    }
    // A display that follows the window sets no size of its own: the window,
    // with its frame, is made no larger than the screen's work area.
    const QRect available = monitor->availableGeometry();
    QRect wanted = outer;
    if (outer.width() > available.width()) {
        wanted.setLeft(available.left());
        wanted.setWidth(available.width());
    }
    if (outer.height() > available.height()) {
        wanted.setTop(available.top());
        wanted.setHeight(available.height());
    }
    const QRect client = platform::ClientInFrame(wanted, *margins);
    if (client.size() == size())
        return;
    setGeometry(client);
}

void COrmelFrame::ReadWindowManagerState()
{
    if (!platform::WindowManagerStates(*this))
        return;
    platform::TakeWindowManagerState(*this);
    // The window manager's state is known now, whatever of its answers to the
    // start-up maximise the program has heard: a window the user restored
    // before any answer came is placed again as any other.
    if (startMaximisePending) {
        startMaximisePending = false;
        placement.Hold(false);
    }
}

void COrmelFrame::ShareDockOnceFramed()
{
    // The dock's first share is made in the window on the screen, framed, at
    // the size it starts with. A track named on the command line is opened
    // before the window shows, and the deferred start-up may run inside that
    // open, docking the bars in a window not laid out at any size it shows
    // with: the heights the layout gave them then would carry over. So the
    // edit bar is docked below View Controls once more, as a start without a
    // track docks it: View Controls laid out alone, the bar split in below.
    if (!shareDockWhenFramed || !isVisible() || !platform::FrameMargins(*this) || placement.Waiting())
        return;
    shareDockWhenFramed = false;
    QDockWidget* viewControls = DialogBar(kViewControlsBar);
    QDockWidget* bar = DockedEditBar();
    if (!viewControls || !bar || !viewControls->isVisible() || viewControls->isFloating())
        return;
    QLayout* docks = layout();
    bar->hide();
    if (docks) {
        // At the window's size now: a resize may be on its way to the layout.
        docks->invalidate();
        docks->activate();
    }
    splitDockWidget(viewControls, bar, Qt::Vertical);
    bar->show();
    if (docks)
        docks->activate();
    // View Controls keeps the height this first share gives it beside an
    // edit bar.
    controlsHeightBesideBar = viewControls->height();
    PlaceBelowControls(bar);
}

void COrmelFrame::MaximiseOnceFramed()
{
    if (!maximiseWhenFramed)
        return;
    // The window manager keeps the rectangle a window has when it maximises
    // it and gives it back on the restore: a window is maximised once shown
    // and framed, with its stored rectangle, fitted to the screen. A window
    // not shown yet (a track named on the command line opens first) waits
    // for the start to show it.
    if (!isVisible() || !platform::FrameMargins(*this))
        return;
    placement.Settle();
    FitOnceFramed();
    maximiseWhenFramed = false;
    // A window maximised already is not asked again: no answer would come.
    platform::TakeWindowManagerState(*this);
    if (isMaximized())
        return;
    startMaximisePending = true;
    placement.Hold(true);
    showMaximized();
}

void COrmelFrame::RegisterCommands()
{
    OnCommand(ID_VIEW_TOOLBAR, [this] {
        if (QToolBar* bar = ToolBar(kToolBarMain))
            bar->setVisible(!bar->isVisible());
    });
    OnUpdate(ID_VIEW_TOOLBAR, [this](platform::CmdUi& ui) {
        QToolBar* bar = ToolBar(kToolBarMain);
        ui.Enable(bar != nullptr);
        ui.SetCheck(bar && bar->isVisible() ? 1 : 0);
    });
    OnCommand(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    OnUpdate(ID_VIEW_STATUS_BAR,
             [this](platform::CmdUi& ui) { ui.SetCheck(statusBar()->isVisible() ? 1 : 0); });
    OnCommand(ID_APP_EXIT, [this] { close(); });
    OnCommand(ID_VIEW_TEXTURES, [this] { ToggleTexturesWindow(); });
    OnUpdate(ID_VIEW_TEXTURES, [this](platform::CmdUi& ui) { UpdateToolWindowItem(ui, texturesWindow); });
    const auto modelsWindow = [] { return ToolWindows().models ? ToolWindows().models->Widget() : nullptr; };
    OnCommand(kViewModelsCommand, [this, modelsWindow] { ToggleToolWindow(modelsWindow()); });
    OnUpdate(kViewModelsCommand,
             [this, modelsWindow](platform::CmdUi& ui) { UpdateToolWindowItem(ui, modelsWindow()); });
    const auto patternsWindow = [] {
        return ToolWindows().patterns ? ToolWindows().patterns->Widget() : nullptr;
    };
    OnCommand(kViewPatternsCommand, [this, patternsWindow] { ToggleToolWindow(patternsWindow()); });
    OnUpdate(kViewPatternsCommand,
             [this, patternsWindow](platform::CmdUi& ui) { UpdateToolWindowItem(ui, patternsWindow()); });
    RegisterBarCommands();
}

bool COrmelFrame::OnCreate()
{
    // The program's icon, for the main window and every window the program
    // makes: a window without an owner shows its own, not its owner's.
    QApplication::setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_DesktopIcon));
    // The view first: the bars' first values reach it.
    view = new COrmelView(document, this, this);
    // A display larger than the window is reached with scroll bars.
    setCentralWidget(platform::MakeScrollView(view, this));
    if (view->OnCreate() != 0)
        return false;

    CreateToolWindows();
    BuildMenus();

    // Tool bars: only buttons whose command works are shown, each as a picture.
    // The New button shares the menu's action: its text stays the Classic menu's, its tip says "New".
    const std::vector<platform::ToolButton> mainButtons = {
        {ID_FILE_NEW, {}}, {ID_FILE_OPEN, {}}, {32791, {}}, {57603, {}}, {32817, {}},
        {0, {}},           {57634, {}},        {57643, {}}, {0, {}},     {ID_FILE_PRINT, {}}};
    for (const platform::ToolButton& button : mainButtons)
        if (button.id != 0)
            router.Action(button.id)->setIcon(ToolBarIcon(button.id));
    QToolBar* mainBar = platform::AddToolBar(*this, router, kToolBarMain, "Toolbar", mainButtons);
    if (!mainBar)
        return false;
    std::vector<platform::ToolButton> modeButtons;
    for (const EditModeCommand& command : kEditModeCommands) {
        router.Action(command.command)->setIcon(EditModeIcon(command.mode));
        modeButtons.push_back({command.command, {}});
    }
    QToolBar* modeBar = platform::AddToolBar(*this, router, kToolBarEditMode, "Edit Mode", modeButtons);
    if (!modeBar)
        return false;
    modeBar->hide();
    // The tool windows' bar, made after "Edit Mode" so that it lines up to its right.
    const std::vector<platform::ToolButton> windowButtons = {{ID_VIEW_TEXTURES, {}},
                                                             {kViewModelsCommand, {}}};
    for (const platform::ToolButton& button : windowButtons)
        if (QAction* action = router.Action(button.id)) {
            action->setIcon(ToolBarIcon(button.id));
            // The View menu keeps its check marks.
            action->setIconVisibleInMenu(false);
        }
    QToolBar* windowsBar = platform::AddToolBar(*this, router, kToolBarWindows, "Windows", windowButtons);
    if (!windowsBar)
        return false;
    windowsBar->hide();
    if (!CreateDialogBars())
        return false;
    ConnectBars();

    // Status bar: the message pane, then the indicators.
    platform::AddStatusBar(*this, 59393);
    platform::AddStatusPanes(*this, {{ID_INDICATOR_TEXTURE, "MMMMMMMM.RAW"},
                                     {ID_INDICATOR_X, "X: 000 "},
                                     {ID_INDICATOR_Y, "Y: 000 "},
                                     {ID_INDICATOR_Z, "Z: 000 "},
                                     {ID_INDICATOR_GROUND, "Ground 8192.00 steps"}});
    for (int id : {ID_INDICATOR_TEXTURE, ID_INDICATOR_X, ID_INDICATOR_Y, ID_INDICATOR_Z, ID_INDICATOR_GROUND})
        if (!platform::StatusPaneLabel(*this, id))
            return false;

    // The native window takes its kind (software or OpenGL) from the widgets
    // it holds when it is made, and it is made by the first window shown with
    // this one as its owner as much as by its own first show: on a start with
    // a track named on the command line, by the open's progress dialog and
    // its load messages. A window made before the view's OpenGL surface exists
    // is made anew when that surface first shows, on the screen, while the
    // window system may still be sending the old one its events; with Use
    // OpenGL on the surface is made now, before anything can be shown, so the
    // window is made once. Without OpenGL the view says so on the status bar.
    view->MakeGLSurfaceBeforeShow();

    if (Settings().autosave[0] != 0)
        StartAutosave();
    // The commands' states follow input, as the design's idle update did.
    qApp->installEventFilter(this);
    PostTimer(kTimerStartup);
    OnUpdateFrameTitle();
    router.UpdateUi();
    return true;
}

void COrmelFrame::CreateToolWindows()
{
    // The tool windows, kept for the program's life, in the order Textures, Models, Transitions.
    texturesWindow = new COrmelTexturesDlg(this, this);
    texturesWindow->documentModified = [this] { document.SetModifiedFlag(true); };
    ToolWindows().textures = texturesWindow;
    texturesWindow->SetTrackPOD(&document.track, &view->TerrainTdb());
    texturesHiddenByMinimise = 0;
    UpdateTexturesWindowOwner();

    // Hidden until View > Models shows it; kept (and refilled by the view) for the program's life.
    auto* models = new COrmelObjectsDlg(this, this);
    models->setWindowFlags((models->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    QPointer<COrmelView> target = view;
    models->glPreview = [target](int width, int height, const CPolyMesh* mesh, float turn, float tilt,
                                 float zoom, int background, QImage* image) {
        return target ? target->DrawModelPreview(width, height, mesh, turn, tilt, zoom, background, image)
                      : 0;
    };
    ToolWindows().models = models;
    models->SetTrackPOD(&document.track);

    // Hidden until View > Patterns shows it; its patterns file is read now.
    auto* patterns = patternsWindow = new COrmelPatternsDlg(this, this);
    patterns->setWindowFlags((patterns->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    patterns->notifyViews = [this](int code) { PostViewNotify(code, 0); };
    patterns->refreshPieceNames = [this] { document.RefreshAllPieceNames(); };
    patterns->resolvePieceNames = [this] { document.ResolveAllPieceNames(); };
    patterns->documentModified = [this] { document.SetModifiedFlag(true); };
    patterns->projectPath = [this] { return ViewOnlyMode() ? std::string() : document.path; };
    patterns->texturesChanged = [this] {
        if (texturesWindow)
            texturesWindow->PostTexturesChanged();
    };
    // "Use as track ground" acts through the main view, never on a track opened for viewing.
    patterns->groundTrack = [this]() -> CTrackPOD* {
        return view && !ViewOnlyMode() ? &document.track : nullptr;
    };
    patterns->useAsTrackGround = [this](const CTexturePattern& pattern) {
        if (view && !ViewOnlyMode())
            view->UseAsTrackGround(pattern);
    };
    // The road sets around each change of patterns or folders: the folders'
    // sets are recorded before it; after it the track's roads take over new
    // set names and piece numbers, the views hear of them, and the
    // Rozoz-I-Dizuv bar's chosen set follows a renamed folder.
    auto roadSetSnapshot = std::make_shared<std::vector<RoadSetSnapshot>>();
    patterns->State().onRoadSetSnapshot = [patterns, roadSetSnapshot](const std::string& first,
                                                                      const std::string& second) {
        roadSetSnapshot->clear();
        for (const std::string* name : {&first, &second})
            if (!name->empty())
                roadSetSnapshot->push_back(TakeRoadSetSnapshot(*name, patterns->State().BuildRoadSet(*name)));
    };
    patterns->State().onRoadSetUpdate = [this, patterns, roadSetSnapshot](const std::string& oldName,
                                                                          const std::string& newName) {
        const std::vector<RoadSetSnapshot> snapshot = std::move(*roadSetSnapshot);
        roadSetSnapshot->clear();
        if (!oldName.empty() && !newName.empty() && Settings().paintSet == oldName)
            Settings().paintSet = newName.substr(0, kPatternNameMax);
        // A track opened for viewing keeps its roads as they are.
        CRoadNetwork* network = ViewOnlyMode() ? nullptr : &document.track.GetRoadNetwork();
        bool networkChanged = false;
        const std::vector<RoadSetUpdate> updates = ApplyRoadSetSnapshot(
            snapshot, oldName, newName,
            [patterns](const std::string& name) { return patterns->State().BuildRoadSet(name); }, network,
            networkChanged);
        TellViewsRoadSetsChanged(document, updates, networkChanged);
    };
    ToolWindows().patterns = patterns;
    patterns->SetTrackPOD(&document.track, &view->TerrainTdb());

    auto* transitions = new COrmelTransitionsDlg(this, this);
    transitions->setWindowFlags((transitions->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    ToolWindows().transitions = transitions;
    transitions->SetHeightMode(document.track.IsVersion6Track(), document.track.terrain.GetMaxHeight());

    LinkTextureWindows(transitions);
}

void COrmelFrame::BuildMenus()
{
    auto add = [this](QMenu* menu, int id, const char* text, const char* prompt = "") -> QAction* {
        QAction* action = router.Action(id, text, prompt);
        menu->addAction(action);
        return action;
    };

    QMenu* file = menuBar()->addMenu("&File");
    QMenu* fileNew = file->addMenu("&New");
    QMenu* classic = fileNew->addMenu("&Classic");
    add(classic, ID_FILE_NEW, "&Traditional 8-bit\tCtrl+N", "Create a new track\nNew")
        ->setShortcut(QKeySequence("Ctrl+N"));
    add(classic, 33214, "&Finer Heights 16-bit");
    add(classic, 33215, "Finer Heights 16-bit &Spline");
    add(classic, 33216, "&Precision 8 ft grid and 16-bit Heights Full Map");
    const char* grids[3] = {"&Finer Heights 16-bit", "Finer Heights 16-bit &Spline",
                            "&Precision 8 ft grid and 16-bit Heights Full Map"};
    int command = ID_FILE_NEW_V6_FIRST;
    for (const char* worldText : {"World Size &256", "World Size &512"}) {
        QMenu* world = fileNew->addMenu(worldText);
        for (const char* heightText : {"&Standard V6", "&Tall Heights V6"}) {
            QMenu* heights = world->addMenu(heightText);
            for (const char* grid : grids)
                add(heights, command++, grid);
        }
    }
    add(file, 32831, "New (MTM&1)");
    add(file, ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing track\nOpen")
        ->setShortcut(QKeySequence("Ctrl+O"));
    add(file, ID_FILE_VIEW_POD, "&View POD file...");
    add(file, ID_EDIT_THIS_TRACK, "&Edit This Track...");
    add(file, ID_FILE_CLONE_KESTRAV, "&Clone Kestrav Track...",
        "Edit track from Kestrav components\nClone old track");
    add(file, 57603, "&Save\tCtrl+S", "Save the track\nSave")->setShortcut(QKeySequence("Ctrl+S"));
    add(file, 57604, "Save &As...", "Save the track with a new name\nSave As");
    file->addSeparator();
    add(file, 32817, "&Write POD File...\tCtrl+W", "Write the track to POD file.\nWrite POD")
        ->setShortcut(QKeySequence("Ctrl+W"));
    file->addSeparator();
    add(file, ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the view's picture\nPrint")
        ->setShortcut(QKeySequence("Ctrl+P"));
    add(file, ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Show the page as it will print\nPrint Preview");
    add(file, ID_FILE_PRINT_SETUP, "P&rint Setup...", "Change the paper and its layout\nPrint Setup");
    file->addSeparator();
    QMenu* recentMenu = file;
    QAction* recentSeparator = file->addSeparator();
    connect(file, &QMenu::aboutToShow, this, [this, recentMenu, recentSeparator] {
        // Recent files are listed by their full paths, newest first.
        for (int i = 0; i < RecentFileList::kSize; ++i) {
            QAction* action = router.Action(RecentFileList::kFirstCommand + i);
            recentMenu->removeAction(action);
        }
        const auto& entries = app.RecentFiles().Entries();
        QList<QAction*> items;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            QAction* action = router.Action(RecentFileList::kFirstCommand + static_cast<int>(i));
            action->setText(QString("&%1 %2").arg(i + 1).arg(platform::ToQString(entries[i])));
            items.push_back(action);
        }
        recentMenu->insertActions(recentSeparator, items);
        router.UpdateUi();
    });
    add(file, ID_APP_EXIT, "E&xit", "Quit the program\nExit");
    BuildEditMenu();

    QMenu* view = menuBar()->addMenu("&View");
    add(view, ID_VIEW_TOOLBAR, "&Tool Bar", "Show or hide the tool bar\nToggle ToolBar")->setCheckable(true);
    add(view, ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle StatusBar")
        ->setCheckable(true);
    add(view, ID_VIEW_TEXTURES, "Te&xtures", "Show or hide the Textures window\nTextures")
        ->setCheckable(true);
    if (ToolWindows().models) {
        view->addSeparator();
        add(view, kViewModelsCommand, "&Models", "Show or hide the Models window\nModels")
            ->setCheckable(true);
    }
    if (ToolWindows().patterns)
        add(view, kViewPatternsCommand, "&Patterns", "Show or hide the Patterns window\nPatterns")
            ->setCheckable(true);

    // The camera's places and the display switches; the view takes their keys while it has the focus.
    QMenu* navigation = menuBar()->addMenu("&Navigation");
    for (const NavigationCommand& item : kNavigationCommands) {
        if (item.separatorBefore)
            navigation->addSeparator();
        QAction* action = add(navigation, item.command, item.text, item.prompt);
        action->setShortcut(QKeySequence(Qt::Key_F1 + (item.vk - platform::VK_F1)));
        action->setCheckable(item.command == kLockViewAltitudeCommand || item.field != nullptr);
    }

    QMenu* help = menuBar()->addMenu("&Help");
    add(help, ID_APP_ABOUT, "&About Ormel...", "Display program information\nAbout");
    FillMenus(view, help);
    BuildSpecialMenu(help);

    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, &router, &platform::CommandRouter::UpdateUi);
}

QToolBar* COrmelFrame::ToolBar(int id) const
{
    return findChild<QToolBar*>(QString::number(id));
}

QDockWidget* COrmelFrame::DialogBar(int id) const
{
    return findChild<QDockWidget*>(QString::number(id));
}

void COrmelFrame::StartAutosave()
{
    // An interval the options would never store (0 or less) counts as one minute.
    const int minutes = std::max(1, Settings().autosave[2]);
    SetTimer(kTimerAutosave, minutes * 60000);
}

void COrmelFrame::OnTimer(int id)
{
    if (id == kTimerStartup) {
        SetStatusText(ID_INDICATOR_TEXTURE, "");
        // The edit-tool bars go below View Controls; only the terrain bar shows.
        QDockWidget* viewControls = DialogBar(kViewControlsBar);
        for (int bar : kEditToolBars)
            if (QDockWidget* dock = DialogBar(bar); dock && viewControls) {
                splitDockWidget(viewControls, dock, Qt::Vertical);
                dock->setVisible(bar == kTerrainToolsBar);
            }
        if (QToolBar* editModeBar = ToolBar(kToolBarEditMode);
            editModeBar && !editModeBar->actions().isEmpty())
            editModeBar->show();
        if (QToolBar* windows = ToolBar(kToolBarWindows); windows && !windows->actions().isEmpty())
            windows->show();
        // With its bars in place the window takes the room they want, as the
        // screen allows: also a window to be maximised, as the window it is
        // restored to.
        if (view)
            view->FitFrameToDisplay();
        // View Controls and the edit bar share the dock once the window is framed.
        shareDockWhenFramed = true;
        ShareDockOnceFramed();
        // The sliders' first notification (the first paint on the design's
        // platform) gives the views the gamma and the other slider values.
        for (int slider : {1001, 1006, 1112, 1113})
            OnSliderNotify(slider);
        AskToCreateMissingFolders();
        if (Settings().maximized) {
            maximiseWhenFramed = true;
            MaximiseOnceFramed();
        }
        router.ScheduleUpdate();
        return;
    }
    if (id == kTimerAutosave)
        Autosave();
    router.ScheduleUpdate();
}

void COrmelFrame::OnOverviewDoubleClick(QPoint point)
{
    QWidget* map = platform::Control<QWidget>(bars.viewControls, 1000);
    if (!view || !map)
        return;
    // The view draws the world's picture over the map's area inside its border.
    const QRect area = map->contentsRect();
    view->OnMapDoubleClick(point.x(), point.y(), area.left(), area.top(), area.width(), area.height());
}

void COrmelFrame::AskToCreateMissingFolders()
{
    const ProgramSettings& s = Settings();
    if (FolderExists(s.artFolder) && FolderExists(s.modelsFolder))
        return;
    if (platform::ShowMessage(this,
                              FormatLimited(kFolderMessageLimit, kMissingFoldersText, s.artFolder.c_str(),
                                            s.modelsFolder.c_str()),
                              "Folder(s) Not Found",
                              platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
        return;
    std::error_code ec;
    fs::create_directory(fs::path(s.artFolder), ec);
    fs::create_directory(fs::path(s.modelsFolder), ec);
}

void COrmelFrame::Autosave()
{
    if (!document.IsModified() || document.saveInProgress || document.changeInProgress ||
        ProgressModalCount() > 0)
        return;
    // Half a stroke is no state to keep.
    if (view && view->IsClickNPaintStrokeActive())
        return;
    if (document.path.empty() || !document.track.CanSave())
        return;
    const bool special = Settings().autosave[1] == 1;
    const std::string target = special ? AutosaveSpecialPath(app.Services().dataFolder) : document.path;
    if (target.empty())
        return;
    const std::string kept = MessageText().substr(0, 255);
    SetMessageText("Saving file...");
    if (special) {
        // The data folder does not exist before the program's first file goes there.
        std::error_code ec;
        fs::create_directories(fs::path(target).parent_path(), ec);
    }
    // An open Wall dialog's edit is not kept yet: the file gets the walls from
    // before it opened (a wall of thickness 0 never reaches a file).
    CWallList live;
    const bool wallDialogOpen = view && view->WallDialog();
    if (wallDialogOpen) {
        live.CopyFrom(document.track.walls);
        document.track.walls.CopyFrom(view->WallsForAutosave());
    }
    document.InstallPieceNameLookup();
    const bool saved = document.track.Save(target);
    document.RemovePieceNameLookup();
    if (wallDialogOpen)
        document.track.walls.CopyFrom(live);
    if (saved) {
        autosaveFailed = false;
        SetMessageText(kept);
        return;
    }
    // Said once: a failure that goes on every few minutes does not keep taking the pane.
    if (autosaveFailed) {
        SetMessageText(kept);
        return;
    }
    autosaveFailed = true;
    SetMessageText(AutosaveFailedText(target));
}

bool COrmelFrame::OnClose()
{
    StoreBarValues();
    ProgramSettings& s = Settings();
    // The state the window is in as the user sees it, whatever of the window
    // manager's answers the program has read by now.
    platform::TakeWindowManagerState(*this);
    if (isMaximized())
        s.maximized = 1;
    else {
        s.maximized = 0;
        const QRect frame = frameGeometry();
        s.windowPos = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
    }
    ToolWindowPointers& windows = ToolWindows();
    if (windows.textures)
        windows.textures->SavePlacement();
    if (windows.models)
        windows.models->SavePlacement();
    if (windows.patterns)
        windows.patterns->SavePlacement();
    if (windows.transitions)
        windows.transitions->SavePlacement();
    if (app.Services().settings)
        s.Save(*app.Services().settings);
    return document.SaveModified();
}

void COrmelFrame::closeEvent(QCloseEvent* e)
{
    closing = true;
    const bool closed = OnClose();
    closing = false;
    if (!closed) {
        e->ignore();
        return;
    }
    e->accept();
    // The program ends with its main window, whatever else is open: the tool
    // windows go from the screen, and no window left open (nor one that turns
    // down its own close) keeps the event loop running.
    CloseToolWindows();
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void COrmelFrame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !texturesWindow)
        return;
    // A Textures window that no owner takes along goes and comes back with the main window.
    if (isMinimized()) {
        if (TexturesWindowOwnerless() && texturesWindow->isVisible()) {
            texturesWindow->hide();
            texturesHiddenByMinimise = 1;
        }
    } else if (texturesHiddenByMinimise) {
        texturesHiddenByMinimise = 0;
        const bool quiet = texturesWindow->testAttribute(Qt::WA_ShowWithoutActivating);
        texturesWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        texturesWindow->show();
        texturesWindow->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    }
}

void COrmelFrame::CloseToolWindows()
{
    const ToolWindowPointers& windows = ToolWindows();
    const std::array<QWidget*, 4> tools = {
        windows.textures ? windows.textures->Widget() : nullptr,
        windows.models ? windows.models->Widget() : nullptr,
        windows.patterns ? windows.patterns->Widget() : nullptr,
        windows.transitions ? windows.transitions->Widget() : nullptr,
    };
    for (QWidget* window : tools) {
        if (!window || !window->isVisible())
            continue;
        window->close();
        if (window->isVisible())
            window->hide();
    }
}

void COrmelFrame::TieOwnedWindows()
{
    QWindow* own = windowHandle();
    if (!own)
        return;
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!child->isWindow() || !child->parentWidget() || child->parentWidget()->window() != this)
            continue;
        QWindow* handle = child->windowHandle();
        if (!handle || handle->transientParent() == own)
            continue;
        // Tied once the new window is on screen; shown above it, as when first shown.
        QMetaObject::invokeMethod(
            child,
            [child] {
                platform::TieToOwnerWindow(*child);
                if (child->isVisible())
                    child->raise();
            },
            Qt::QueuedConnection);
    }
}

void COrmelFrame::OnUpdateFrameTitle()
{
    SyncHeightBars();
    std::string title = document.title + " - Ormel";
    if (document.track.IsVersion6Track())
        title += document.track.IsTall() ? " [v6 tall]" : " [v6 precise boxes]";
    setWindowTitle(platform::ToQString(title));
}

void COrmelFrame::SetStatusText(int indicator, const std::string& text)
{
    if (QLabel* label = platform::StatusPaneLabel(*this, indicator))
        label->setText(platform::ToQString(text));
}

std::string COrmelFrame::StatusText(int indicator) const
{
    if (QLabel* label = platform::StatusPaneLabel(const_cast<COrmelFrame&>(*this), indicator))
        return platform::FromQString(label->text());
    return {};
}

void COrmelFrame::SetMessageText(const std::string& text)
{
    statusBar()->showMessage(platform::ToQString(text));
}

std::string COrmelFrame::MessageText() const
{
    return platform::FromQString(statusBar()->currentMessage());
}

int COrmelFrame::GetActiveWorldCells() const
{
    return document.track.GetWorldCells();
}

std::intptr_t COrmelFrame::OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t)
{
    if (msg == platform::WM_CHAR)
        OnChar(static_cast<int>(wParam));
    return 0;
}

bool COrmelFrame::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest: {
        // The window's layout has run (it hears of both before the window):
        // the dock is shared from the room that layout left.
        const bool handled = QMainWindow::event(e);
        if (awaitingFrame && e->type() == QEvent::Resize)
            FitOnceFramed();
        KeepDockShare();
        return handled;
    }
    case QEvent::MouseButtonPress:
        // A button going down on the main window itself is on the separators
        // between its docked bars: a drag may give View Controls a height of
        // the user's own.
        if (QDockWidget* viewControls = DialogBar(kViewControlsBar); viewControls && DockedEditBar())
            controlsHeightAtPress = viewControls->height();
        break;
    case QEvent::MouseButtonRelease:
        if (QDockWidget* viewControls = DialogBar(kViewControlsBar), *bar = DockedEditBar();
            viewControls && controlsHeightAtPress >= 0 && bar &&
            viewControls->height() != controlsHeightAtPress) {
            controlsHeightBesideBar = viewControls->height();
            lastDockShare = {bar, viewControls->height(), bar->height()};
        }
        controlsHeightAtPress = -1;
        break;
    default:
        break;
    }
    // Shown by the program (not restored by the user) or made anew.
    if ((e->type() == QEvent::Show && !e->spontaneous()) || e->type() == QEvent::WinIdChange)
        awaitingFrame = true;
    if (awaitingFrame) {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move: {
            const bool handled = QMainWindow::event(e);
            FitOnceFramed();
            return handled;
        }
        default:
            break;
        }
    }
    if (e->type() == QEvent::WinIdChange) {
        // The native window is made anew when the view first shows its OpenGL
        // surface. The windows the frame owns (the tool windows) stay tied to
        // the new one, so that they stay above it and close with it.
        const bool handled = QMainWindow::event(e);
        TieOwnedWindows();
        return handled;
    }
    if (platform::DispatchMessageEvent(e, *this)) {
        router.ScheduleUpdate();
        return true;
    }
    return QMainWindow::event(e);
}

bool COrmelFrame::eventFilter(QObject* watched, QEvent* e)
{
    // The close button pressed while the close in progress asks to save: Qt
    // takes the widget as closing already and would destroy the native
    // window, leaving a Cancel with no window on screen. The question
    // being asked answers for both.
    if (e->type() == QEvent::Close && closing && watched == windowHandle()) {
        e->ignore();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::NonClientAreaMouseButtonPress) {
        if (static_cast<QMouseEvent*>(e)->button() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))
            RaiseAboveTexturesWindow(qobject_cast<QWidget*>(watched));
    } else if (e->type() == QEvent::WindowActivate)
        NoteBroughtForward(qobject_cast<QWidget*>(watched));
    switch (e->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
        router.ScheduleUpdate();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}
