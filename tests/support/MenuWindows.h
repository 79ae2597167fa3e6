#pragma once

// Opens every window of the program: those the main window's menus and
// tool-bar buttons lead to, and those the edit modes, the context menus and
// the other windows open (modal dialogs through the modal script, closed
// again with Cancel; windows left open are hidden or closed again), and
// reports the rectangle each one took with the window manager's frame, and
// whether its OK, Cancel or Close buttons are in view. The frame is measured
// by the caller's function: by default room is added for a typical title bar
// and borders where the platform reports less. Prompts must answer by
// themselves (no backend).

#include "app/ArenaPropertiesDlg.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgressDlg.h"
#include "app/SelectTrackDlg.h"
#include "app/StockIconDlg.h"
#include "app/StockMusicDlg.h"
#include "app/StockSoundsDlg.h"
#include "art/ui/TextureAnimateDlg.h"
#include "art/ui/TextureCutDlg.h"
#include "art/ui/TextureNameDlg.h"
#include "art/ui/TrackPaletteDlg.h"
#include "atmosphere/ui/FogPropertiesDlg.h"
#include "atmosphere/ui/LightPropertiesDlg.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "platform/ui/Modal.h"
#include "pod/ui/WritePodDialogs.h"
#include "roads/ui/PatternsDlg.h"
#include "track/TrackObject.h"
#include "vegetation/ui/VegetationDlg.h"
#include "vegetation/ui/VegetationEntryDlg.h"
#include "view/CourseSpeedDlg.h"
#include "view/ImportHeightsDlg.h"
#include "view/OrmelView.h"
#include "view/TruckPropertiesDlg.h"
#include "water/WaterfallList.h"
#include "water/ui/LakeDlg.h"
#include "water/ui/WallDlg.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegion>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace menuwindows {

// The program's windows by object name: its dialogs, tool windows and the
// property sheet of the options.
inline constexpr const char* kEveryWindow[] = {
    "100",             // About
    "131",             // Textures
    "144",             // Track Components
    "145",             // Models
    "153",             // Raise/Lower
    "154",             // Select Track
    "158",             // Object Properties
    "159",             // Truck Properties
    "165",             // Write POD: incomplete track
    "173",             // Lighting
    "174",             // Course speed
    "177",             // Texture Name
    "178",             // Progress
    "180",             // Terrain Generator
    "190",             // Stock Sounds
    "195",             // Texture Animation
    "196",             // Statistics
    "197",             // Patterns
    "198",             // Pattern name
    "204",             // Keyboard Summary
    "205",             // Weather Mask
    "206",             // Stock Music
    "224",             // Cut Textures
    "225",             // Track Palette
    "228",             // Transitions
    "234",             // Arena Properties
    "238",             // Stock Icon
    "244",             // Light Properties
    "246",             // Write POD: fallback
    "247",             // Group Properties
    "248",             // Fog Properties
    "249",             // Vegetation
    "250",             // Vegetation Model
    "251",             // Lake
    "252",             // Waterfall
    "253",             // Wall
    "254",             // Track Type
    "255",             // Import Heightmap
    "WritePodReport",  // Write POD: check report
    "Program Options", // Options
};

// The program's font made scale times larger (the usual font at 1), for as
// long as this lives.
class ScaledFont
{
public:
    explicit ScaledFont(int scale) : kept(QApplication::font())
    {
        if (scale <= 1)
            return;
        QFont font = kept;
        font.setPixelSize(std::max(QFontInfo(kept).pixelSize(), 10) * scale);
        QApplication::setFont(font);
    }
    ~ScaledFont() { QApplication::setFont(kept); }
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

private:
    QFont kept;
};

// What a window manager typically adds around a window.
inline constexpr int kTitleRoom = 30;
inline constexpr int kBorderRoom = 4;

struct Opened
{
    std::string id;      // the window's object name
    std::string what;    // its title and the command that opened it
    QRect outer;         // with the window manager's frame
    QRect placed;        // the frame as the platform reports it
    bool framed = true;  // the frame could be measured
    std::string closing; // the closing buttons not wholly in view; empty when all are
    std::string cut;     // the texts not wholly shown; empty when all are
};

// The window and its frame; none when the frame could not be had.
using FrameOf = std::function<std::optional<QRect>(QWidget&)>;

inline QRect WithRoomForFrame(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return inner.adjusted(-std::max(kBorderRoom, inner.left() - outer.left()),
                          -std::max(kTitleRoom, inner.top() - outer.top()),
                          std::max(kBorderRoom, outer.right() - inner.right()),
                          std::max(kBorderRoom, outer.bottom() - inner.bottom()));
}

inline std::optional<QRect> RoomForFrame(QWidget& window)
{
    return WithRoomForFrame(window);
}

// The window's OK, Cancel and Close buttons that a user could not click
// without scrolling: cut off by a scrolling page or by the window, or off the
// screen. A window without any closes through its frame's button.
inline std::string HiddenClosingButtons(QWidget& window, const QRect& screen)
{
    std::string hidden;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        const QString text = button->text().remove('&');
        const bool closing = button->objectName() == "1" || button->objectName() == "2" || text == "OK" ||
                             text == "Cancel" || text == "Close";
        if (!closing || button->window() != &window || !button->isVisibleTo(&window))
            continue;
        const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
        const bool unclipped = QRegion(button->rect()).subtracted(button->visibleRegion()).isEmpty();
        const bool inside = window.rect().contains(inWindow);
        const bool onScreen = screen.contains(inWindow.translated(window.geometry().topLeft()));
        if (!unclipped || !inside || !onScreen)
            hidden += "\"" + text.toStdString() + "\" ";
    }
    return hidden;
}

// The window's word-wrapped texts that a user cannot read whole: a label
// shorter than its text needs at its width, or one that another control
// covers. Each is named by its first words.
inline std::string CutTexts(QWidget& window)
{
    std::string cut;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->wordWrap() || label->text().isEmpty() || label->window() != &window ||
            !label->isVisibleTo(&window))
            continue;
        const std::string name = "\"" + label->text().left(24).toStdString() + "...\"";
        const int needed = label->heightForWidth(label->width());
        if (label->height() < needed)
            cut += name + " " + std::to_string(label->height()) + " of " + std::to_string(needed) + " high; ";
        const QWidget* parent = label->parentWidget();
        for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != label && other->isVisibleTo(&window) &&
                other->geometry().intersects(label->geometry()))
                cut += name + " under " + other->metaObject()->className() + " \"" +
                       other->objectName().toStdString() + "\"; ";
        }
    }
    return cut;
}

inline std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// One line for each window whose frame leaves the available area, could not
// be measured, or whose closing buttons are not in view. Where the frame is
// only an allowance (no window manager), the window is placed by the frame
// the platform reports and only the allowance's size must fit.
inline std::string Misfits(const std::vector<Opened>& windows, const QRect& available, bool realFrames)
{
    std::string report;
    for (const Opened& window : windows) {
        std::string wrong;
        const bool fits = realFrames ? available.contains(window.outer)
                                     : available.contains(window.placed) &&
                                           window.outer.width() <= available.width() &&
                                           window.outer.height() <= available.height();
        if (!window.framed)
            wrong += " not framed by the window manager in time;";
        else if (!fits)
            wrong += " frame " + Text(window.outer) + " leaves the available " + Text(available) + ";";
        if (!window.closing.empty())
            wrong += " buttons out of view: " + window.closing + ";";
        if (!window.cut.empty())
            wrong += " text cut: " + window.cut;
        if (!wrong.empty())
            report += window.id + " (" + window.what + "):" + wrong + "\n";
    }
    return report;
}

// Records each window shown through it; the modal script it installs records
// and cancels every modal dialog.
class Recorder
{
public:
    Recorder(const QRect& screen, FrameOf frameOf) : screen(screen), frameOf(std::move(frameOf))
    {
        // The windows the program makes through factories, as it registers them at its start.
        RegisterObjectPropertyWindows();
        RegisterVegetationDialog();
        previous = platform::InstallModalScript([this](QDialog& dialog) {
            dialog.show();
            QCoreApplication::sendPostedEvents();
            Record(dialog);
            dialog.reject();
            return 2; // IDCANCEL
        });
    }
    ~Recorder()
    {
        platform::InstallModalScript(previous);
        COrmelView::SetObjectPropertiesWindowFactory(nullptr);
        COrmelView::SetGroupPropertiesDialogFactory(nullptr);
        COrmelView::SetVegetationDialogFactory(nullptr);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Record(QWidget& window)
    {
        Opened entry;
        entry.id = window.objectName().toStdString();
        entry.what = window.windowTitle().toStdString() + " from " + command;
        const std::optional<QRect> outer = frameOf(window);
        entry.framed = outer.has_value();
        entry.outer = outer.value_or(window.geometry());
        entry.placed = window.frameGeometry();
        entry.closing = HiddenClosingButtons(window, screen);
        entry.cut = CutTexts(window);
        opened.push_back(entry);
    }

    std::string command;
    std::vector<Opened> opened;

private:
    QRect screen;
    FrameOf frameOf;
    platform::ModalScript previous;
};

inline void CollectActions(const QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            CollectActions(action->menu(), out);
        else if (std::find(out.begin(), out.end(), action) == out.end())
            out.push_back(action);
    }
}

inline std::vector<Opened> OpenEveryMenuWindow(COrmelFrame& frame, const QRect& screen,
                                               const FrameOf& frameOf = RoomForFrame)
{
    constexpr int kExit = 57665;
    Recorder recorder(screen, frameOf);
    std::vector<QAction*> actions;
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu()) {
            // The menus fill in their states (and run-time items) as they open.
            Q_EMIT top->menu()->aboutToShow();
            CollectActions(top->menu(), actions);
        }
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && std::find(actions.begin(), actions.end(), action) == actions.end())
                actions.push_back(action);
    for (QAction* action : actions) {
        if (action->objectName().toInt() == kExit)
            continue;
        frame.Router().UpdateUi();
        if (!action->isEnabled())
            continue;
        recorder.command = action->text().toStdString();
        action->trigger();
        QCoreApplication::sendPostedEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &frame && w->isVisible() && !qobject_cast<QMenu*>(w)) {
                recorder.Record(*w);
                w->hide();
            }
        frame.showNormal();
    }
    return recorder.opened;
}

// The windows that no menu of the main window opens: those of the edit modes
// and the context menus (the waterfall and wall tools, the object, light and
// fog properties, lakes, trucks), those the other windows open (texture names,
// animations and cuts, pattern names, stock sounds, icons and music,
// vegetation models) and those of writing a pod, opened on the program's own
// track the way the program opens them.
inline std::vector<Opened> OpenEveryOtherWindow(COrmelFrame& frame, const QRect& screen,
                                                const FrameOf& frameOf = RoomForFrame)
{
    Recorder recorder(screen, frameOf);
    COrmelView* view = frame.View();
    if (!view)
        return {};
    CTrackPOD& track = view->Document().track;

    // A spring whose crest runs 20 ft, edited as the waterfall tool does after drawing it.
    recorder.command = "the waterfall tool";
    WaterfallEntry fall;
    InitWaterfallEntry(fall);
    fall.crestHeight = 200;
    fall.pointCount = 2;
    fall.points[0] = {1600, 1600};
    fall.points[1] = {1600 + 320, 1600};
    CWaterfallList before;
    before.CopyFrom(track.waterfalls);
    if (const int index = track.waterfalls.Add(fall); index >= 0)
        view->EditWaterfall(index, true, before, fall);

    // A wall of two points, shown as its context menu's Wall Properties shows it.
    recorder.command = "the wall's context menu";
    if (const int wall = track.walls.AddWall("North"); wall >= 0) {
        track.walls.InsertPoint(wall, -1, 100 * 256, 100 * 256);
        track.walls.InsertPoint(wall, 0, 200 * 256, 100 * 256);
        view->ShowWallProperties(wall);
        if (CWallDlg* dialog = view->WallDialog()) {
            recorder.Record(*dialog);
            view->CloseWallDialog(false, true);
        }
    }

    // Objects: a sign, a light and a fog; their properties, the group's, the light's and the fog's.
    recorder.command = "the object's context menu";
    for (int slot : {1, 2, 3}) {
        auto object = std::make_unique<TrackObject>();
        object->x = 8000 + 200 * slot;
        object->z = 8000;
        object->type = slot == 1 ? kObjectSign : slot == 2 ? kObjectLight : kObjectFog;
        TrackObject& placed = *object;
        track.objects.Set(slot, std::move(object));
        track.PlaceObjectOnGround(placed);
    }
    frame.PostViewSetting(14, kEditObjects);
    QCoreApplication::sendPostedEvents();
    view->SetCurrentObject(1);
    view->SelectObject(2, true);
    frame.Router().Execute(32942); // Group Properties
    for (int slot : {2, 1}) {
        view->SetCurrentObject(slot);
        frame.Router().Execute(32806); // Properties
        if (auto* window = dynamic_cast<QDialog*>(view->PropertiesWindow())) {
            recorder.Record(*window);
            if (slot == 2) {
                recorder.command = "Object Properties";
                CLightPropertiesDlg light(window);
                light.view = view;
                platform::RunModal(light);
                CFogPropertiesDlg fog(window);
                fog.view = view;
                platform::RunModal(fog);
                StockSoundsDlg sounds(window);
                platform::RunModal(sounds);
                recorder.command = "the object's context menu";
            }
            view->CloseObjectPropertiesWindow(false, false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A lake and a truck, as their context menus open them.
    recorder.command = "the lake's context menu";
    {
        CLakeDlg lake(
            track, [] {}, view);
        platform::RunModal(lake);
    }
    recorder.command = "the truck's context menu";
    {
        CTruckPropertiesDlg truck(track.trucks[0], track.IsVersion6Track(), track.terrain.GetMaxHeight(),
                                  track.GetWorldCells(), view);
        platform::RunModal(truck);
    }
    recorder.command = "Special";
    view->OnVegetation();
    view->OnWeatherMask();
    recorder.command = "the course's context menu";
    {
        CCourseSpeedDlg speed(view);
        platform::RunModal(speed);
    }
    recorder.command = "Import Heightmap";
    {
        CImportHeightsDlg heights(view);
        platform::RunModal(heights);
    }

    // What the tool windows and the dialogs open.
    recorder.command = "the Textures window";
    {
        CTexturenameDlg name(&frame);
        platform::RunModal(name);
        CTextureAnimateDlg animate(&frame);
        platform::RunModal(animate);
        CTextureCutDlg cut(&frame);
        platform::RunModal(cut);
        CTrackPaletteDlg palette(&frame);
        platform::RunModal(palette);
    }
    recorder.command = "the Patterns window";
    {
        CPatternLabelDlg label(&frame);
        platform::RunModal(label);
    }
    recorder.command = "the Vegetation dialog";
    {
        CVegetationEntryDlg model(&frame);
        platform::RunModal(model);
    }
    recorder.command = "Track Components";
    {
        CStockIconDlg icon(&frame);
        platform::RunModal(icon);
        CStockMusicDlg music(&frame);
        platform::RunModal(music);
    }
    recorder.command = "an arena's Track Components";
    {
        CArenaPropertiesDlg arena(&frame);
        platform::RunModal(arena);
    }
    recorder.command = "Open POD";
    {
        CSelectTrackDlg select(&frame);
        platform::RunModal(select);
    }
    recorder.command = "Write POD";
    {
        CIncompleteDlg incomplete(&frame);
        platform::RunModal(incomplete);
        WritePodChoice choice;
        choice.fallbackBytes = 1 << 20;
        CPodFallbackDlg fallback(choice, &frame);
        platform::RunModal(fallback);
        PodCheckReport report;
        for (int i = 0; i < 40; ++i)
            report.Add(i % 2 ? kPodCheckWarning : kPodCheckError,
                       "Checkpoint " + std::to_string(i) + " lies outside the course: it is never reached.");
        CPodCheckReportDlg check(report, &frame);
        platform::RunModal(check);
    }
    recorder.command = "a long operation";
    {
        CProgressDlg progress(&frame);
        progress.show();
        QCoreApplication::sendPostedEvents();
        recorder.Record(progress);
        progress.hide();
    }

    frame.showNormal();
    return recorder.opened;
}

} // namespace menuwindows
