// The frame's commands: edit modes, the View menu, the dialog bars' controls,
// Program Options, help and the keys the view passes on.

#include "app/KeyboardSummaryDlg.h"
#include "app/OptionsPages.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "art/MessageText.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using platform::CmdUi;
using platform::Control;

namespace {

// Gives the menu items and bar controls their actions and keeps their check marks, greying and
// texts current. A command handler changes a setting or a bar and then posts a view setting; its
// update handler reads the same setting back, so a menu item and its check box agree. Some update
// handlers also do upkeep, such as leaving an edit mode that is no longer allowed. ConnectBars
// ties the real controls to these ids and needs the bars CreateDialogBars makes. A change of mode
// goes through OnEditMode, which swaps the edit bar and shares the dock's height anew.
constexpr int kToolBarEditMode = 147;

// One on/off display setting: the menu command, the flag it flips, and the id of the View Controls
// check box that shows the same flag, 0 when it has none.
struct ViewToggle
{
    int command;
    int ProgramSettings::*field;
    int box;
    const char* text;
};
// FillMenus adds the items in this order. The handlers keep references to the entries, so the
// table has to live as long as the program.
constexpr ViewToggle kViewToggles[] = {
    {32944, &ProgramSettings::showVegetation, 0, "Show &Vegetation"},
    {32945, &ProgramSettings::showGrass, 0, "Show &Grass"},
    {32946, &ProgramSettings::vegetationMaskWash, 1568, "Vegetation &Mask Wash"},
    {32947, &ProgramSettings::vegetationAids, 1569, "Vegetation &Aids"},
    {33207, &ProgramSettings::showLakeWalls, 0, "Show &Lake Walls"},
    {33223, &ProgramSettings::showSun, 0, "Show &Sun"},
    {33242, &ProgramSettings::showSky, 0, "Show S&ky"},
    {33244, &ProgramSettings::showLightGlows, 0, "Show Light G&lows"},
    {33252, &ProgramSettings::showWalls, 0, "S&how Walls"},
    {33243, &ProgramSettings::showDetailMaps, 0, "Show Detail M&aps"},
    {33230, &ProgramSettings::showDetailStrength, 1384, "Show &Detail Strength"},
    {33231, &ProgramSettings::showWaterStrength, 1570, "Show &Water Strength"},
    {33245, &ProgramSettings::drawAllFogVolumes, 0, "Draw All &Fog Volumes"},
    {33232, &ProgramSettings::showLightCoreAndExtent, 0, "Show &Core and Extent"},
};
// The one display switch that stays enabled while OpenGL is off.
constexpr int kLightCoreCommand = 33232;

// Here and in the weather texts there is one entry per command id, in the order of the ids:
// FillMenus takes the entry at the id minus the first id, so a new command needs its text in the
// same place.
constexpr const char* kFovTexts[] = {"&50 degrees", "&60 degrees", "&70 degrees",
                                     "&80 degrees", "&90 degrees", "&Legacy (follows window size)"};
constexpr const char* kWeatherTexts[] = {"&Clear", "Cl&oudy", "&Foggy", "&Dense fog",  "&Rain",
                                         "&Snow",  "Dus&k",   "&Night", "&Pitch black"};

constexpr int kViewControlBarCommand = 32771;
constexpr int kEditToolsBarCommand = 32782;
constexpr int kOptionsCommand = 32818;
constexpr int kHelpF1Command = 32893;
constexpr int kKeyboardSummaryCommand = 32871;

// The box must be a real id: entries without a box hold 0, so asking for 0 would return the first
// of those instead of null.
const ViewToggle* ToggleForBox(int box)
{
    for (const ViewToggle& toggle : kViewToggles)
        if (toggle.box == box)
            return &toggle;
    return nullptr;
}

} // namespace

bool COrmelFrame::CreateDialogBars()
{
    // One bar to make: its id and title, the function that builds its content, and the member of
    // the bar contents that receives it.
    struct BarMaker
    {
        int id;
        const char* title;
        QWidget* (*build)(QWidget*);
        QWidget* DialogBarContents::*slot;
    };
    const BarMaker makers[] = {
        {kViewControlsBar, "View Controls", BuildViewControlsBar, &DialogBarContents::viewControls},
        {kTerrainToolsBar, "Terrain Tools", BuildTerrainToolsBar, &DialogBarContents::terrainTools},
        {kTextureToolsBar, "Texture Tools", BuildTextureToolsBar, &DialogBarContents::textureTools},
        {kCourseToolsBar, "Course Tools", BuildCourseToolsBar, &DialogBarContents::courseTools},
        {kGroundboxToolsBar, "Groundbox Tools", BuildGroundboxToolsBar, &DialogBarContents::groundboxTools},
        {kRozozBar, "Rozoz-I-Dizuv", BuildRozozBar, &DialogBarContents::rozoz},
    };
    for (const BarMaker& maker : makers) {
        QWidget* content = maker.build(nullptr);
        // A failure stops the whole creation; bars made before it stay in place, and the caller
        // gets false.
        if (!content)
            return false;
        QDockWidget* dock = platform::AddDialogBar(*this, maker.id, maker.title, content);
        if (!dock)
            return false;
        // The right side is the one DockedEditBar looks in, and the height sharing counts on both
        // bars being stacked there.
        dock->setAllowedAreas(Qt::RightDockWidgetArea);
        bars.*maker.slot = content;
        // The edit-tool bars are placed and shown by the deferred start-up.
        if (maker.id != kViewControlsBar)
            dock->hide();
    }
    overviewMap = Control<QWidget>(bars.viewControls, 1000);
    platform::OnDoubleClick(overviewMap, [this](QPoint point) { OnOverviewDoubleClick(point); });
    // The map window is there while View Controls is, however the bar was hidden.
    connect(DialogBar(kViewControlsBar), &QDockWidget::visibilityChanged, this, [this] {
        QDockWidget* dock = DialogBar(kViewControlsBar);
        // isHidden tells of a bar that was itself hidden; isVisible would also be false while the
        // main window is not shown, and the map would be dropped then.
        overviewMap = dock && !dock->isHidden() ? Control<QWidget>(bars.viewControls, 1000) : nullptr;
    });
    ApplyInitialBarState(bars, Settings());
    // Sets the lane list and the labels for the current track without touching the radios.
    UpdateCourseTools(-1, -1);
    // The gamma reaches the views with the first slider notification.
    return true;
}

void COrmelFrame::ShowEditBar(int bar, bool show)
{
    if (QDockWidget* dock = DialogBar(bar))
        dock->setVisible(show);
}

// The first edit bar that is visible, not floating and docked on the right; null when there is
// none, which PlaceBelowControls accepts.
QDockWidget* COrmelFrame::DockedEditBar() const
{
    for (int bar : kEditToolBars)
        if (QDockWidget* dock = DialogBar(bar); dock && dock->isVisible() && !dock->isFloating() &&
                                                dockWidgetArea(dock) == Qt::RightDockWidgetArea)
            return dock;
    return nullptr;
}

void COrmelFrame::PlaceBelowControls(QDockWidget* dock)
{
    // View Controls keeps the height it was given beside an edit bar, whatever
    // bar comes below it and however tall the window grows or shrinks; it
    // takes more where the edit bar needs less, up to its whole height, so
    // that a dock that holds both shows both whole. In a window too short
    // for both the edit bar scrolls in the room that is left.
    QDockWidget* viewControls = DialogBar(kViewControlsBar);
    if (!viewControls || !viewControls->isVisible() || viewControls->isFloating() || !dock ||
        !dock->isVisible() || dock->isFloating())
        return;
    // The swap is laid out first, or the layout would share the room anew
    // afterwards; the share is laid out at once, so that it holds from the
    // layout that brought the room, not from a later one.
    QLayout* docks = layout();
    if (docks)
        docks->activate();
    // Measured after the layout above has run, so this is the real room of the two bars, which the
    // share splits without changing the sum.
    const int both = viewControls->height() + dock->height();
    const int controlsHeight =
        ControlsHeightBesideBar(both, controlsHeightBesideBar, viewControls->sizeHint().height(),
                                viewControls->minimumSizeHint().height(), dock->sizeHint().height(),
                                dock->minimumSizeHint().height());
    // With 700 in all and 420 for View Controls the edit bar is asked to take 280. The lower bound
    // of 1 keeps a size of zero or less out of the call when View Controls takes all the room.
    resizeDocks({viewControls, dock}, {controlsHeight, std::max(1, both - controlsHeight)}, Qt::Vertical);
    if (docks)
        docks->activate();
    // The heights the layout really gave are kept, not those asked for. KeepDockShare compares
    // them with the current ones, and a request the layout could not meet would otherwise look
    // like a change after each layout.
    lastDockShare = {dock, viewControls->height(), dock->height()};
}

void COrmelFrame::KeepDockShare()
{
    // The layout shares a new height of the dock by its own rule (a window
    // restored from maximised left View Controls a strip), and so may a
    // layout that follows the one the share was made in: whichever layout
    // comes last, the share is made from the room it leaves. Not while a
    // button is down on the separators: the user is sharing the room.
    // The first share is the deferred start-up's, from the layout's own.
    if (!lastDockShare.bar)
        return;
    QDockWidget* viewControls = DialogBar(kViewControlsBar);
    QDockWidget* bar = DockedEditBar();
    if (!viewControls || !bar || !viewControls->isVisible() || viewControls->isFloating() ||
        controlsHeightAtPress >= 0)
        return;
    // Heights equal to the last share mean there is nothing to do. This also ends the round that
    // begins when the sharing itself causes another layout.
    if (lastDockShare == DockShare{bar, viewControls->height(), bar->height()})
        return;
    PlaceBelowControls(bar);
}

// Refusals come first, so a command that is not allowed leaves mode and bars untouched. What the
// new bar shows is then brought up to date, the old bar is hidden, the new one shown and the dock
// shared, and the views are told last.
void COrmelFrame::OnEditMode(const EditModeCommand& command)
{
    if (command.command == 33246 && !WallModeAllowed(document.track.raceRulesMode))
        return;
    if (command.command == 33530 && ViewOnlyMode())
        return;
    // Mode 0 uses the altitude field, so it is brought to the track's height kind before the
    // terrain bar appears.
    if (command.mode == 0)
        SyncTerrainAltitude();
    if (command.mode == 2)
        UpdateCourseTools(-1, -1);
    // The other bars go before the new one is shown, so that two edit bars do not compete for the
    // dock's room.
    for (int bar : kEditToolBars)
        if (bar != command.bar)
            ShowEditBar(bar, false);
    if (command.mode == 6)
        RefreshPaintSets();
    // A mode without a bar has 0 here, and then no edit bar is left showing.
    if (command.bar)
        ShowEditBar(command.bar, true);
    PlaceBelowControls(DialogBar(command.bar));
    editMode = command.mode;
    PostViewSetting(14, editMode);
}

void COrmelFrame::RegisterBarCommands()
{
    // Edit modes.
    for (const EditModeCommand& command : kEditModeCommands) {
        // The lambdas hold a reference to the table entry, not a copy, and run long after this
        // loop, so the table must outlive them.
        OnCommand(command.command, [this, &command] { OnEditMode(command); });
        OnUpdate(command.command, [this, &command](CmdUi& ui) {
            if (command.command == 33530 && ViewOnlyMode()) {
                // The program may become view-only while mode 6 is active. Greying the button
                // would not leave the mode, so another mode's command is run first.
                if (editMode == 6)
                    router.Execute(32793);
                ui.Enable(false);
            }
            if (command.command == 33246) {
                const bool allowed = WallModeAllowed(document.track.raceRulesMode);
                if (!allowed) {
                    // The same for walls: when the race rules no longer allow them, mode 5 is left
                    // here, at the next update.
                    if (editMode == 5)
                        router.Execute(32793);
                    ui.Enable(false);
                }
                // A greyed button says why, so a user knows where walls are switched on.
                if (QAction* action = router.Action(command.command))
                    action->setToolTip(platform::ToQString(WallsButtonTip(allowed)));
            }
            // Set after the checks above, because they may just have changed the mode.
            ui.SetCheck(editMode == command.mode ? 1 : 0);
        });
    }

    // Display switches.
    for (const ViewToggle& toggle : kViewToggles) {
        OnCommand(toggle.command, [this, &toggle] {
            int& field = Settings().*toggle.field;
            // Any value other than 0 counts as on, and the flag comes out as exactly 0 or 1.
            field = field ? 0 : 1;
            if (auto* box = Control<QCheckBox>(bars.viewControls, toggle.box))
                box->setChecked(field != 0);
            // The message is the same for all the switches and does not say which one changed, so
            // the setting must be stored before it is posted.
            PostViewSetting(25, 0);
        });
        // The menu command and its View Controls box show the same state.
        const auto update = [&toggle](CmdUi& ui) {
            ui.SetCheck(Settings().*toggle.field ? 1 : 0);
            // Without OpenGL the switches are greyed, apart from the light core one.
            ui.Enable(toggle.command == kLightCoreCommand || Settings().useOpenGL != 0);
        };
        OnUpdate(toggle.command, update);
        if (toggle.box)
            OnUpdate(toggle.box, update);
    }

    // Field of view and preview weather.
    OnCommandRange(kFovFirstCommand, kFovLegacyCommand, [this](int id) {
        // The same conversion serves the command and the radio mark below, so the stored value and
        // the marked item cannot drift apart.
        Settings().fieldOfView = FovFromCommand(id);
        PostViewSetting(25, 0);
    });
    OnUpdateRange(kFovFirstCommand, kFovLegacyCommand, [](CmdUi& ui) {
        ui.SetRadio(Settings().fieldOfView == FovFromCommand(ui.id));
        ui.Enable(Settings().useOpenGL != 0);
    });
    OnCommandRange(kPreviewWeatherFirstCommand, kPreviewWeatherLastCommand, [this](int id) {
        Settings().previewWeather = PreviewWeatherFromCommand(id);
        PostViewSetting(25, 0);
    });
    OnUpdateRange(kPreviewWeatherFirstCommand, kPreviewWeatherLastCommand, [](CmdUi& ui) {
        // The OpenGL setting does not grey these items, unlike the field of view above.
        ui.SetRadio(Settings().previewWeather == PreviewWeatherFromCommand(ui.id));
    });

    // Bars.
    OnCommand(kViewControlBarCommand, [this] {
        QDockWidget* dock = DialogBar(kViewControlsBar);
        if (!dock)
            return;
        // Read before the change, as it decides both the new visibility and whether the map window
        // is there afterwards.
        const bool show = dock->isHidden();
        dock->setVisible(show);
        overviewMap = show ? Control<QWidget>(bars.viewControls, 1000) : nullptr;
        // A bar that comes back is given its height beside the edit bar at once. With no edit bar
        // docked the call does nothing.
        if (show)
            PlaceBelowControls(DockedEditBar());
    });
    OnUpdate(kViewControlBarCommand, [this](CmdUi& ui) {
        QDockWidget* dock = DialogBar(kViewControlsBar);
        ui.SetCheck(dock && !dock->isHidden() ? 1 : 0);
    });
    OnCommand(kEditToolsBarCommand, [this] {
        const int bar = EditModeBar(editMode);
        QDockWidget* dock = DialogBar(bar);
        if (!bar || !dock)
            return;
        // The paint sets may have changed while the bar was hidden, so the list is filled before
        // it is shown again.
        if (editMode == 6 && dock->isHidden())
            RefreshPaintSets();
        dock->setVisible(dock->isHidden());
        // When the bar has just been hidden this returns at its visibility test.
        PlaceBelowControls(dock);
    });
    OnUpdate(kEditToolsBarCommand, [this](CmdUi& ui) {
        // The object and wall modes have no bar: the check stays as it was.
        const int bar = EditModeBar(editMode);
        if (QDockWidget* dock = bar ? DialogBar(bar) : nullptr)
            ui.SetCheck(dock->isHidden() ? 0 : 1);
    });

    // View Controls.
    OnCommand(1007, [this] { PostViewSetting(1, 0); });
    OnCommandRange(kViewDistanceRadioFirst, kViewDistanceRadioLast, [this](int id) {
        ProgramSettings& s = Settings();
        // The mode is the radio's offset from the first one. The views receive the resulting
        // distance and not the mode, because it also depends on OpenGL, the grid size and the
        // world's size.
        s.viewDistanceMode = id - kViewDistanceRadioFirst;
        PostViewSetting(
            5, ViewDistance(s.useOpenGL != 0, s.viewDistanceMode, s.gridSize, GetActiveWorldCells()));
    });
    OnUpdateRange(kViewDistanceRadioFirst, kViewDistanceRadioLast, [this](CmdUi& ui) {
        const int world = GetActiveWorldCells();
        if (ui.id == 1669)
            ui.Enable(ViewDistance256Enabled(world));
        // The marked radio is worked out from the stored mode and the world's size, so another
        // track can move the mark while the setting stays as it is.
        ui.SetRadio(ViewDistanceRadio(Settings().viewDistanceMode, world) == ui.id);
    });
    OnUpdate(1006, [this](CmdUi& ui) {
        const ProgramSettings& s = Settings();
        // The grid slider matters in mode 0 alone; in the other modes it is greyed while its label
        // shows the distance in use.
        ui.Enable(s.viewDistanceMode == 0);
        const std::string label = GridSizeLabel(
            ViewDistance(s.useOpenGL != 0, s.viewDistanceMode, s.gridSize, GetActiveWorldCells()));
        // Compared first, so that the label is not written again on each update.
        if (label != lastGridLabel) {
            lastGridLabel = label;
            if (auto* text = Control<QLabel>(bars.viewControls, 1005))
                text->setText(QString::fromStdString(label));
        }
    });
    OnCommand(1026, [this] {
        auto* box = Control<QCheckBox>(bars.viewControls, 1026);
        if (!box)
            return;
        // The box may have more than two states. The settings keep the state itself, while the
        // views get the wire frame style derived from it.
        const int state = CheckStateValue(box->checkState());
        PostViewSetting(13, WireFrameStyle(state));
        Settings().edit[0] = static_cast<uint8_t>(state);
    });
    for (int box : {1384, 1570, 1568, 1569}) {
        OnCommand(box, [this, box] {
            const ViewToggle* toggle = ToggleForBox(box);
            auto* check = Control<QCheckBox>(bars.viewControls, box);
            if (!toggle || !check)
                return;
            // The click has already changed the box, so the flag follows the box here, whereas the
            // menu command flips the flag and lets the box follow.
            Settings().*toggle->field = check->isChecked() ? 1 : 0;
            PostViewSetting(25, 0);
        });
    }

    // Terrain Tools.
    OnCommandRange(1100, 1107, [this](int id) { SelectTerrainTool(id - 1100); });
    OnUpdate(1109, [this](CmdUi& ui) {
        // This update doubles as the regular check for a changed track: it brings the
        // height-dependent bars and the brush limits in line before greying the control.
        SyncHeightBars();
        const int limit = BrushLimitNow();
        if (limit != lastBrushLimit) {
            lastBrushLimit = limit;
            for (int id : {1109, 1111})
                if (auto* spin = Control<platform::UpDown>(bars.terrainTools, id)) {
                    // Read before the range is narrowed, as the new range might already alter it.
                    // A brush of 20 under a new limit of 16 is set to 16, a smaller one keeps its
                    // size.
                    const int position = spin->Pos();
                    spin->SetRange(1, limit);
                    if (position > limit)
                        spin->SetPos(limit);
                }
        }
        ui.Enable(TerrainToolUsesBrush(terrainTool));
    });
    OnUpdateRange(ID_INDICATOR_X, ID_INDICATOR_Z, [this](CmdUi& ui) {
        // The status panes run the same check; when the brush control's update has just done it,
        // the sync methods return early.
        SyncHeightBars();
        ui.Enable(true);
    });

    // Texture Tools.
    OnCommand(1121, [this] {
        auto* box = Control<QCheckBox>(bars.textureTools, 1121);
        if (!box)
            return;
        const int on = box->isChecked() ? 1 : 0;
        // The two size edits and their spins can be used only while the box is checked.
        for (int id = 1117; id <= 1120; ++id)
            if (QWidget* control = Control<QWidget>(bars.textureTools, id))
                control->setEnabled(on != 0);
        PostViewSetting(27, on);
        Settings().edit[8] = static_cast<uint8_t>(on);
    });

    // Course Tools.
    OnCommandRange(kCourseRadioFirst, kCourseRadioLast, [this](int id) {
        PostViewSetting(23, id - kCourseRadioFirst);
        // The radio has already been changed by the click; the refresh shows the lead-in lane of
        // the newly chosen course.
        UpdateCourseTools(-1, -1);
    });
    OnCommand(1086, [this] {
        auto* box = Control<QCheckBox>(bars.courseTools, 1086);
        PostViewSetting(24, box && box->isChecked() ? 1 : 0);
    });

    // Groundbox Tools.
    for (int id : kGroundBoxPaintChecks) {
        OnCommand(id, [this, id] {
            auto* box = Control<QCheckBox>(bars.groundboxTools, id);
            if (!box)
                return;
            const bool checked = box->isChecked();
            // At most one of these boxes may be on, but all may be off, which a group of radios
            // would not allow. So checking one clears the others, and unchecking one leaves no
            // paint tool.
            if (checked)
                for (int other : kGroundBoxPaintChecks)
                    if (other != id)
                        if (auto* o = Control<QCheckBox>(bars.groundboxTools, other))
                            o->setChecked(false);
            PostViewSetting(32, GroundBoxPaintTool(id, checked));
        });
    }

    // Rozoz-I-Dizuv.
    OnUpdate(1701, [this](CmdUi& ui) {
        PatternsWindow* patterns = ToolWindows().patterns;
        // The Patterns window raises this count when its sets change, so the list is rebuilt on a
        // difference and not at each update.
        if (patterns && patterns->RoadSetChangeCount() != lastPaintSetCount)
            RefreshPaintSets();
        auto* list = Control<QComboBox>(bars.rozoz, 1701);
        // An entry with data 0 is a real set; the placeholder carries 1 and leaves the list
        // greyed.
        ui.Enable(list && list->count() > 0 && list->itemData(0).toInt() == 0);
        // The width controls only for a tile-set folder.
        bool tileSet = false;
        if (list && ui.enabled && patterns) {
            const int index = list->currentIndex();
            // The index is checked against the names because the two are filled separately from
            // the control's own state, and an empty list gives -1.
            if (index >= 0 && index < static_cast<int>(paintSetNames.size()))
                tileSet = patterns->IsTileSetFolder(paintSetNames[static_cast<std::size_t>(index)]);
        }
        for (int id = 1703; id <= 1705; ++id)
            if (QWidget* control = Control<QWidget>(bars.rozoz, id))
                control->setEnabled(tileSet);
    });
    OnCommand(1702, [this] {
        auto* box = Control<QCheckBox>(bars.rozoz, 1702);
        // A missing box counts as unchecked.
        Settings().showPaintedArea = box && box->isChecked() ? 1 : 0;
        PostViewSetting(25, 0);
    });

    // Program Options and help.
    OnCommand(kOptionsCommand, [this] { OnOptions(); });
    OnCommand(kHelpF1Command, [] {
        // No help file is installed: F1 is taken and does nothing.
    });
    OnCommand(kKeyboardSummaryCommand, [this] {
        CKeyboardSummaryDlg dialog(this);
        platform::RunModal(dialog);
    });
}

// Must run after CreateDialogBars, since the controls are looked up here once. It routes button
// clicks to the commands by id, gives the update handlers their controls, and connects the edits,
// spins and lists, whose handlers check a value before the views see it.
void COrmelFrame::ConnectBars()
{
    // Push buttons, check boxes and radios route their clicks by id.
    for (QWidget* bar : {bars.viewControls, bars.terrainTools, bars.textureTools, bars.courseTools,
                         bars.groundboxTools, bars.rozoz}) {
        if (!bar)
            continue;
        for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
            const int id = platform::ControlId(button);
            // Buttons without an id, and those that are parts of a tool button or of a spin, are
            // left out: their clicks belong to the control around them.
            if (id <= 0 || qobject_cast<QToolButton*>(button->parentWidget()) ||
                dynamic_cast<platform::UpDown*>(button->parentWidget()))
                continue;
            platform::RouteClicks(router, button, id);
            router.RegisterControl(id, button);
        }
    }
    // These are not buttons, so the loop above did not register them, yet their update handlers
    // need a control to act on.
    router.RegisterControl(1006, Control<QWidget>(bars.viewControls, 1006));
    router.RegisterControl(1109, Control<QWidget>(bars.terrainTools, 1109));
    router.RegisterControl(1701, Control<QWidget>(bars.rozoz, 1701));
    for (int id = ID_INDICATOR_X; id <= ID_INDICATOR_Z; ++id)
        router.RegisterControl(id, platform::StatusPaneLabel(*this, id));

    // Sliders.
    for (int id : {1001, 1006})
        if (auto* slider = Control<platform::Trackbar>(bars.viewControls, id))
            slider->SetScrollHandler([this, id](int, int) { OnSliderNotify(id); });
    for (int id : {1112, 1113})
        if (auto* slider = Control<platform::Trackbar>(bars.terrainTools, id))
            slider->SetScrollHandler([this, id](int, int) { OnSliderNotify(id); });

    // Terrain Tools edits and spins.
    for (int id : {1108, 1110})
        if (auto* edit = Control<QLineEdit>(bars.terrainTools, id))
            connect(edit, &QLineEdit::textChanged, this, [this, id](const QString& text) {
                const int limit = BrushLimitNow();
                const int value = ReadBarInt(platform::FromQString(text));
                // A size from 1 to the limit goes to the views, as 11 for edit 1108 and 12 for
                // 1110. Anything else is not posted; the spin, one id above the edit, is set to a
                // corrected size instead.
                if (value >= 1 && value <= limit) {
                    PostViewNotify(id == 1108 ? 11 : 12, value);
                    return;
                }
                if (auto* spin = Control<platform::UpDown>(bars.terrainTools, id + 1))
                    spin->SetPos(CorrectBrushSize(value, limit));
            });
    if (auto* edit = Control<QLineEdit>(bars.terrainTools, 1114))
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            const AltitudeEdit change =
                AltitudeChanged(platform::FromQString(text), ActiveHeightKind(), terrainTool);
            switch (change.action) {
            case AltitudeEdit::Replace:
                // Writing the field runs this handler again with the replaced text, so nothing is
                // sent in this pass.
                SetAltitudeText(change.value);
                break;
            case AltitudeEdit::StoreSinglePoint:
                // For the single point tool the field holds a step, not a target height: it is
                // kept here and goes out when OnChar applies it with a direction.
                altitudes.singlePoint = change.value;
                break;
            case AltitudeEdit::Send:
                PostViewNotify(19, change.value);
                break;
            }
        });
    if (auto* spin = Control<platform::UpDown>(bars.terrainTools, 1115))
        spin->SetDeltaHandler([this](int, int delta) {
            // Eight-bit heights are left to the spin's own step. For sixteen-bit ones the frame
            // steps the text itself and returns false, so that the spin does not step as well.
            if (!ActiveHeightKind().sixteenBit)
                return true;
            StepAltitude(delta);
            return false;
        });

    // Texture Tools edits.
    for (int id : {1117, 1118})
        if (auto* edit = Control<QLineEdit>(bars.textureTools, id))
            connect(edit, &QLineEdit::textChanged, this, [this, id](const QString& text) {
                const int value = ReadBarInt(platform::FromQString(text));
                // Both sizes run from 1 to 32. Typing 40 sets the spin, two ids above the edit, to
                // 32, and 0 sets it to 1; neither number is posted as typed.
                if (value >= 1 && value <= 32) {
                    PostViewNotify(id == 1117 ? 28 : 29, value);
                    return;
                }
                if (auto* spin = Control<platform::UpDown>(bars.textureTools, id + 2))
                    spin->SetPos(value > 32 ? 32 : 1);
            });

    // Course Tools lead-in list.
    if (auto* list = Control<QComboBox>(bars.courseTools, 1652))
        connect(list, &QComboBox::activated, this, [this](int entry) {
            const int course = SelectedCourse();
            CTrackPOD& track = document.track;
            // Courses 0 and 1 have no lead-in, a view-only program must not change the track, and
            // choosing the entry already stored would mark the document as modified for nothing.
            if (course >= 2 && !ViewOnlyMode() && entry != track.GetLeadInLane(course) + 1) {
                // A lane may be set under two kinds of race rules only, but entry 0 is accepted
                // under all of them, so that a lead-in left from other rules can still be removed.
                if (track.raceRulesMode != kRaceRulesDrag && track.raceRulesMode != kRaceRulesParallel &&
                    entry != 0)
                    SetMessageText("Lead-ins need new-style drag or Parallel race rules.");
                else {
                    // Entry 3 stands for lane 2. A positive result means the track changed, and 2
                    // that the lane was taken from another course; the message counts lanes from
                    // 1, like the list.
                    const int result = track.SetLeadInLane(course, entry - 1);
                    if (result > 0) {
                        if (result == 2)
                            SetMessageText("Lane " + std::to_string(entry) +
                                           "'s lead-in moved here from another course.");
                        document.SetModifiedFlag(true);
                        PostViewSetting(25, 0);
                        return;
                    }
                }
            }
            // Reached when nothing was changed: the list goes back to the lane the track really
            // has.
            UpdateCourseTools(-1, -1);
        });

    // Groundbox Tools edits and spins.
    for (const bool top : {true, false}) {
        auto* edit = Control<QLineEdit>(bars.groundboxTools, top ? 1171 : 1173);
        if (!edit)
            continue;
        connect(edit, &QLineEdit::textChanged, this, [this, top](const QString& text) {
            // The frame is writing the field itself; the stored value is already right and must
            // not be replaced by what the text parses to.
            if (barUpdateGuard)
                return;
            const std::string value = platform::FromQString(text);
            if (document.track.IsVersion6Track()) {
                // While the user types, a text that gives no acceptable value is left alone: the
                // last good value stays in force, and the field is put in order when it loses the
                // focus.
                const auto taken = top ? V6GroundBoxTopChanged(value, groundBoxBottom, ActiveHighest())
                                       : V6GroundBoxBottomChanged(value, groundBoxTop);
                if (taken) {
                    (top ? groundBoxTop : groundBoxBottom) = *taken;
                    PostViewNotify(top ? 31 : 30, *taken);
                }
                return;
            }
            // Both fields are read whichever one changed, because top and bottom are checked
            // against each other.
            auto* topEdit = Control<QLineEdit>(bars.groundboxTools, 1171);
            auto* bottomEdit = Control<QLineEdit>(bars.groundboxTools, 1173);
            const int topValue = ReadBarInt(platform::FromQString(topEdit->text()));
            const int bottomValue = ReadBarInt(platform::FromQString(bottomEdit->text()));
            const ClassicGroundBoxEdit change = top ? ClassicGroundBoxTopChanged(topValue, bottomValue)
                                                    : ClassicGroundBoxBottomChanged(topValue, bottomValue);
            // An acceptable value is posted; otherwise the spin of the edited field is set to the
            // corrected one.
            if (change.send)
                PostViewNotify(top ? 31 : 30, change.value);
            else if (auto* spin = Control<platform::UpDown>(bars.groundboxTools, top ? 1172 : 1174))
                spin->SetPos(change.spin);
        });
        // Leaving the field settles what was typed on a version 6 track: the value is made final,
        // written back in the standard format and posted. On other tracks the handler above has
        // already done the correcting.
        platform::OnKillFocus(edit, [this, top, edit] {
            if (!document.track.IsVersion6Track())
                return;
            const std::string text = platform::FromQString(edit->text());
            const int32_t value =
                top ? V6GroundBoxTopLeft(text, groundBoxTop, groundBoxBottom, ActiveHighest())
                    : V6GroundBoxBottomLeft(text, groundBoxBottom, groundBoxTop);
            SetGroundBoxText(top, value);
            PostViewNotify(top ? 31 : 30, value);
        });
        if (auto* spin = Control<platform::UpDown>(bars.groundboxTools, top ? 1172 : 1174))
            spin->SetDeltaHandler([this, top](int, int delta) {
                // Other tracks use the spin's own step. On version 6 the frame steps the stored
                // height, writes the text and posts it, and false tells the spin to leave it at
                // that.
                if (!document.track.IsVersion6Track())
                    return true;
                StepGroundBoxValue(top, delta);
                return false;
            });
    }

    // Rozoz-I-Dizuv.
    if (auto* list = Control<QComboBox>(bars.rozoz, 1701))
        connect(list, &QComboBox::activated, this, [this, list](int index) {
            // Passes over the placeholder and any index without a name beside it.
            if (list->itemData(index).toInt() == 0 && index >= 0 &&
                index < static_cast<int>(paintSetNames.size()))
                Settings().paintSet = paintSetNames[static_cast<std::size_t>(index)].substr(0, 39);
        });
    if (auto* width = Control<QLineEdit>(bars.rozoz, 1704)) {
        connect(width, &QLineEdit::textChanged, this, [](const QString& text) {
            const int value = ReadBarInt(platform::FromQString(text));
            // Only widths from 1 to 16 are stored. Typing 20 into an empty field stores 2 at the
            // first digit and ignores the 20; when the field loses the focus, the 2 is put back.
            if (value >= 1 && value <= 16)
                Settings().paintWidth = value;
        });
        platform::OnKillFocus(width, [this, width] {
            const QString setting = QString::number(Settings().paintWidth);
            if (width->text() == setting)
                return;
            // The spin is set as well as the text, so that its next step starts from the restored
            // width.
            if (auto* spin = Control<platform::UpDown>(bars.rozoz, 1705))
                spin->SetPos(Settings().paintWidth);
            width->setText(setting);
        });
    }
}

// Builds the items the frame's commands need in the View, Mode and Help menus. The actions come
// from the router by id, so an item shares the state its update handler sets with a tool button of
// the same id.
void COrmelFrame::FillMenus(QMenu* view, QMenu* help)
{
    auto add = [this](QMenu* menu, int id, const char* text, const char* prompt = "") -> QAction* {
        QAction* action = router.Action(id, text, prompt);
        // Needed for the check marks the update handlers set; a plain action would not show them.
        action->setCheckable(true);
        menu->addAction(action);
        return action;
    };
    add(view, kViewControlBarCommand, "&View Control Bar");
    add(view, kEditToolsBarCommand, "&Edit Tools Bar");
    view->addSeparator();
    QMenu* mode = menuBar()->addMenu("&Mode");
    for (const EditModeCommand& command : kEditModeCommands) {
        const std::string prompt = command.prompt;
        // A prompt holds the status text, a line break and the short tip, and the tip becomes the
        // menu text. Without a line break find gives npos, adding 1 wraps to 0, and the whole
        // prompt is used.
        const std::string tip = prompt.substr(prompt.find('\n') + 1);
        add(mode, command.command, tip.c_str(), command.prompt);
    }
    // addMenu put the menu at the end of the menu bar; inserting its action again moves it in
    // front of Help.
    menuBar()->insertMenu(help->menuAction(), mode);
    for (const ViewToggle& toggle : kViewToggles)
        add(view, toggle.command, toggle.text);
    // One choice each: the items are radio items of one group.
    QMenu* fov = view->addMenu("Field of Vie&w");
    auto* fovGroup = new QActionGroup(fov);
    fovGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (int id = kFovFirstCommand; id <= kFovLegacyCommand; ++id)
        fovGroup->addAction(add(fov, id, kFovTexts[id - kFovFirstCommand]));
    QMenu* weather = view->addMenu("Preview W&eather");
    auto* weatherGroup = new QActionGroup(weather);
    weatherGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (int id = kPreviewWeatherFirstCommand; id <= kPreviewWeatherLastCommand; ++id)
        weatherGroup->addAction(add(weather, id, kWeatherTexts[id - kPreviewWeatherFirstCommand]));
    view->addAction(
        router.Action(32860, "S&tatistics...", "Show the track's counts and the game's limits\nStatistics"));
    view->addSeparator();
    QAction* options = router.Action(kOptionsCommand, "&Options", "Change the program's options\nOptions");
    view->addAction(options);

    QAction* summary = router.Action(kKeyboardSummaryCommand, "&Keyboard Summary");
    // value(0) is null for an empty menu, and the item is then simply appended.
    help->insertAction(help->actions().value(0), summary);
    // F1 is taken even without a help file, so it never reaches anything else.
    QAction* f1 = router.Action(kHelpF1Command);
    f1->setShortcut(QKeySequence(Qt::Key_F1));
    f1->setShortcutContext(Qt::ApplicationShortcut);
    // The action is in no menu, so the frame itself has to hold it for the shortcut to work.
    addAction(f1);
}

// Copies the values that are not stored when they change: brush sizes, texture sizes and the two
// terrain sliders. A control that is missing leaves its stored byte as it was.
void COrmelFrame::StoreBarValues()
{
    ProgramSettings& s = Settings();
    auto byteOf = [](QWidget* bar, int id, uint8_t& out) {
        // Clamped before the narrowing: 300 is stored as 255, where a bare cast would make it 44.
        if (auto* edit = Control<QLineEdit>(bar, id))
            out = static_cast<uint8_t>(std::clamp(ReadBarInt(platform::FromQString(edit->text())), 0, 255));
    };
    byteOf(bars.terrainTools, 1108, s.edit[6]);
    byteOf(bars.terrainTools, 1110, s.edit[7]);
    byteOf(bars.textureTools, 1117, s.edit[9]);
    byteOf(bars.textureTools, 1118, s.edit[10]);
    if (auto* slider = Control<platform::Trackbar>(bars.terrainTools, 1112))
        s.edit[2] = static_cast<uint8_t>(slider->value());
    if (auto* slider = Control<platform::Trackbar>(bars.terrainTools, 1113))
        s.edit[3] = static_cast<uint8_t>(slider->value());
}

// Offers the key to the two terrain sliders first, in whatever mode, then to the current edit
// mode: objects in mode 3, the ground box in 4 and the altitude in 0. Other modes do nothing
// further with it.
void COrmelFrame::OnChar(int vk)
{
    const bool shift = platform::KeyDown(platform::VK_SHIFT);
    const bool ctrl = platform::KeyDown(platform::VK_CONTROL);
    ProgramSettings& s = Settings();

    auto moveSlider = [this](int id, std::optional<int> position) {
        auto* slider = Control<platform::Trackbar>(bars.terrainTools, id);
        if (!slider || !position)
            return;
        slider->setValue(*position);
        // Called in case setting the value did not notify; if it did, the position equals the
        // remembered one and nothing is posted again.
        OnSliderNotify(id);
    };
    if (auto* slider = Control<platform::Trackbar>(bars.terrainTools, 1112))
        moveSlider(1112, OrientationAfterKey(vk, slider->value()));
    if (auto* slider = Control<platform::Trackbar>(bars.terrainTools, 1113))
        moveSlider(1113, CurvatureAfterKey(vk, slider->value()));

    if (editMode == 3) {
        if (const auto action = ObjectKey(vk, shift, ctrl, s.objectXYInSitUnits != 0))
            PostViewNotify(action->code, action->value);
        // Mode 3 ends here even when the key meant nothing to it, so a height key cannot change a
        // bar that is not in use.
        return;
    }
    const int direction = HeightKeyDirection(vk);
    if (direction == 0)
        return;
    if (editMode == 4) {
        // The view reported through notification 1176 which of the two values is being edited.
        const bool top = groundBoxValueInEdit == 1;
        if (document.track.IsVersion6Track())
            StepGroundBoxValue(top, direction);
        else if (auto* spin = Control<platform::UpDown>(bars.groundboxTools, top ? 1172 : 1174))
            spin->SetPos(ClassicGroundBoxKeyStep(top, spin->Pos(), direction));
        return;
    }
    if (editMode == 0) {
        if (terrainTool == kTerrainToolSinglePoint)
            PostViewNotify(19, direction * altitudes.singlePoint);
        else if (ActiveHeightKind().sixteenBit)
            StepAltitude(direction);
        else if (auto* spin = Control<platform::UpDown>(bars.terrainTools, 1115))
            spin->SetPos(EightBitAltitudeKeyStep(spin->Pos(), direction));
    }
}

void COrmelFrame::OnOptions()
{
    ProgramSettings& s = Settings();
    OptionsPages pages;
    LoadOptionsPages(s, pages);
    // Filled in by hand because the path comes from the program's data folder and not from the
    // settings.
    pages.autosave.specialFile = AutosaveSpecialPath(app.Services().dataFolder);
    // Cancelling leaves settings, timer and views untouched, as the pages are a copy.
    if (RunOptionsSheet(this, pages) != platform::IDOK)
        return;
    // A switch to OpenGL makes the window anew in the state the window
    // believes it is in: that is first the one the window manager shows.
    ReadWindowManagerState();
    // The old values are taken before the pages are stored, to compare with afterwards and to
    // report the old quality in message 40.
    const int oldQuality = s.quality;
    const int oldDisplay = s.displaySize;
    // The timer is touched only when autosave was switched on or off, so accepting the options
    // without that change does not start the wait again.
    const AutosaveSwitch autosave = StoreOptionsPages(pages, s);
    if (autosave == AutosaveSwitch::TurnedOn)
        StartAutosave();
    else if (autosave == AutosaveSwitch::TurnedOff)
        KillTimer(kTimerAutosave);
    UpdateTexturesWindowOwner();

    PostViewNotify(40, oldQuality);
    const bool qualityChanged = pages.general.quality != oldQuality;
    // Quality and display size are stored here, each with its own message. If neither changed,
    // message 25 is posted so that the remaining options take effect: a new quality alone gives 40
    // and 4, no change of either gives 40 and 25.
    if (qualityChanged) {
        s.quality = pages.general.quality;
        PostViewNotify(4, s.quality);
    }
    if (pages.general.displaySize != oldDisplay) {
        s.displaySize = pages.general.displaySize;
        PostViewNotify(37, DisplaySizeValue(s.displaySize));
    } else if (!qualityChanged)
        PostViewNotify(25, 0);

    // Holds a reference to the path in the settings, so an entry must not outlive them.
    struct Folder
    {
        const std::string& path;
        const char* caption;
    };
    for (const Folder& folder :
         {Folder{s.artFolder, "ART Folder Not Found"}, Folder{s.modelsFolder, "MODELS Folder Not Found"}}) {
        std::error_code ec;
        // With an error code the test does not throw: a path that cannot be examined counts as
        // missing and leads to the question.
        if (fs::is_directory(fs::path(folder.path), ec))
            continue;
        const std::string text = FormatLimited(
            1023, "Folder:\n\"%s\"\ndoes not exist.\nDo you want it to be created?", folder.path.c_str());
        if (platform::ShowMessage(this, text, folder.caption,
                                  platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES)
            fs::create_directory(fs::path(folder.path), ec);
    }
}
