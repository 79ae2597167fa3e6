// The running program on a 1366 x 768 screen (its own test run, with the
// openbox window manager framing its windows): a new track with a hill, trees
// of the sample .BIN model and a selected object, shot in the software and the
// OpenGL view; the main window at first start and after the renderer switch,
// and every window of the program, lie inside the screen with their frames,
// their OK, Cancel or Close buttons in view; the Patterns window at its
// smallest shows every command of its tool bar; the Textures window keeps its
// owner, or none, when the renderer switches. At first start the view shows
// the display exactly, a click on the window beyond a smaller display edits
// nothing, and the status bar's messages can be read whole, also at the
// window's least width. The model file dialog's Preview window lies inside
// the screen with its frame, wherever the dialog is.

#include "app/FrameStatus.h"
#include "app/OptionsPages.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "app/ToolWindows.h"
#include "art/ui/TexturesDlg.h"
#include "platform/Prompts.h"
#include "platform/WinCodes.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FilePreview.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiPrompts.h"
#include "roads/RoadSetNames.h"
#include "roads/ui/PatternsDlg.h"
#include "support/FrameScripts.h"
#include "support/MenuWindows.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "view/DisplaySize.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"
#include "xvfb/WindowManagerFrame.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

const QSize kScreen(1366, 768);

using xvfbtest::SettleUntil;

// Counts the paints a widget gets.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget& widget) : widget(&widget) { widget.installEventFilter(this); }
    ~PaintCount() override
    {
        if (widget)
            widget->removeEventFilter(this);
    }
    PaintCount(const PaintCount&) = delete;
    PaintCount& operator=(const PaintCount&) = delete;
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget && event->type() == QEvent::Paint)
            ++count;
        return false;
    }

private:
    QPointer<QWidget> widget;
};

// Draws the view anew in the renderer the settings name and waits until that
// picture is on the screen: in software the view's paint; through OpenGL a
// frame drawn since the request and shown by the surface (which makes its
// context when it is first shown, the software frame standing in until then,
// and then asks for a frame itself). False when the picture did not come in
// time (a busy machine is given half a minute), or OpenGL was given up.
bool RedrawnOnScreen(COrmelView& view, int ms = 30000)
{
    if (!Settings().useOpenGL) {
        const PaintCount painted(view);
        view.Redraw();
        return SettleUntil([&] { return painted.count > 0; }, ms);
    }
    const uint32_t before = view.Renderer().GetFrameCounter();
    uint32_t shown = before; // the frame counter when the surface last showed its frame
    QPointer<QOpenGLWidget> watched;
    QMetaObject::Connection connection;
    view.Redraw();
    const bool done = SettleUntil(
        [&] {
            if (view.OpenGLGivenUp())
                return true;
            auto* surface = qobject_cast<QOpenGLWidget*>(view.GLSurface());
            if (surface && surface != watched) {
                QObject::disconnect(connection);
                watched = surface;
                connection = QObject::connect(surface, &QOpenGLWidget::frameSwapped,
                                              [&] { shown = view.Renderer().GetFrameCounter(); });
            }
            return shown != before;
        },
        ms);
    QObject::disconnect(connection);
    return done && !view.OpenGLGivenUp();
}

int DistinctColours(const QImage& image, const QRect& area)
{
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// The Use OpenGL box of the options' General page flipped, then OK.
void SwitchRendererInTheOptions(COrmelFrame& frame)
{
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog(kOptionsSheetName, [](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::PropertySheet&>(dialog);
        EXPECT_TRUE(sheet.SetActivePage(0));
        if (auto* box = platform::Control<QCheckBox>(sheet.Page(0), 1307))
            box->click();
        platform::Control<QPushButton>(&dialog, platform::IDOK)->click();
        return dialog.result();
    });
    frame.Router().Execute(32818);
}

// A press and release of the left button at a point of the view, after the
// pointer came there; the presses far enough apart in time not to drag.
void ClickAt(QWidget& view, QPoint point)
{
    static ulong time = 100000;
    const QPointF global = view.mapToGlobal(QPointF(point));
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(point), global, button, buttons, Qt::NoModifier);
        e.setTimestamp(time += 1000);
        QCoreApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}

// The tip gone from the screen, as when the pointer has moved away a while.
void HideToolTip()
{
    QToolTip::hideText();
    QElapsedTimer clock;
    clock.start();
    while (QToolTip::isVisible() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What a user can read of the status bar's message: the text whole in the
// message pane (as far as the first indicator pane), or the tip that the pane
// shows when the pointer rests on it; empty for neither.
std::string ReadableMessage(QStatusBar& bar)
{
    int paneStart = bar.width();
    for (const QLabel* pane : bar.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (pane->isVisible())
            paneStart = std::min(paneStart, pane->x());
    const QString text = bar.currentMessage();
    // The bar's own margins: 6 pixels before the text, 2 before a pane.
    if (bar.fontMetrics().horizontalAdvance(text) <= paneStart - 8)
        return text.toStdString();
    const QPoint rest(std::max(1, paneStart / 2), bar.height() / 2);
    QHelpEvent tip(QEvent::ToolTip, rest, bar.mapToGlobal(rest));
    QCoreApplication::sendEvent(&bar, &tip);
    SettleUntil([] { return QToolTip::isVisible(); }, 2000);
    const std::string shown = QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    HideToolTip();
    return shown;
}

class Screen1366 : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || screen->size() != kScreen)
            GTEST_SKIP() << "needs a 1366 x 768 screen (its own test run)";
        if (xvfbtest::WindowManagerWanted()) {
            ASSERT_TRUE(windowManager.Before());
        }
        ViewOnlyMode() = false;
        // Every prompt answers as the user's Cancel would, and shows nothing.
        previousBackend = platform::InstallPromptBackend(nullptr);
        // The first start as a user has it: the window shown by the program's
        // start, fitted by its start-up timer, then framed by the window manager.
        ASSERT_TRUE(StartInNewFolder(TestFolderStem("ormel-shots-"), true));
        frame = app->Frame();
        view = frame->View();
        ASSERT_NE(view, nullptr);
        available = frame->screen()->availableGeometry();
        MainWindowFits("at first start");
    }
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        Settings().alwaysShowObjects = 0;
        platform::InstallPromptBackend(previousBackend);
        if (app && app->Frame())
            app->Frame()->hide();
        Stop();
        // A window manager that went away during the test is a failure of its
        // own, whatever the windows' checks said.
        EXPECT_TRUE(windowManager.After());
    }
    CTrackPOD& Track() { return app->Document()->track; }
    // The main window with its real frame, no allowance beyond it, lies inside the screen.
    void MainWindowFits(const char* when)
    {
        SCOPED_TRACE(when);
        // Framed, settled, and whatever the program does once the frame is
        // there has happened.
        const std::optional<QRect> outer = xvfbtest::SettledFrame(
            *frame, 15000, [&](const QRect& framed) { return available.contains(framed); });
        ASSERT_TRUE(outer.has_value()) << "the main window was not framed in time";
        EXPECT_TRUE(available.contains(*outer))
            << menuwindows::Text(*outer) << " leaves " << menuwindows::Text(available);
    }

    platform::PromptBackend* previousBackend = nullptr;
    xvfbtest::WindowManagerCheck windowManager;
    QRect available;
    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
};

} // namespace

TEST_F(Screen1366, ANewTrackWithAHillTreesAndASelectedObjectInBothRenderers)
{
    CTrackPOD& track = Track();
    const int cells = track.terrain.GetCells();

    // The objects mode, which draws the objects; which way the camera looks:
    // the side on which a box ahead is drawn.
    ASSERT_TRUE(frame->Router().Execute(32796));
    Settings().alwaysShowObjects = 1;
    Settings().useOpenGL = 0;
    int aheadX = 0, aheadZ = 0;
    for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        auto box = std::make_unique<TrackObject>();
        box->x = view->CameraX() + 700 * dx;
        box->z = view->CameraY() + 700 * dz;
        box->y = view->CameraAltitude() / 3;
        box->width = box->length = box->height = 12;
        track.objects.Set(0, std::move(box));
        view->Redraw();
        if (!view->DrawList().empty()) {
            aheadX = dx;
            aheadZ = dz;
            break;
        }
    }
    track.objects.Take(0);
    ASSERT_TRUE(aheadX != 0 || aheadZ != 0);

    // A round hill 500 ft ahead, 96 ft high, 9 cells across.
    const int hillX = view->CameraX() / 64 + 16 * aheadX, hillZ = view->CameraY() / 64 + 16 * aheadZ;
    uint8_t* heights = track.terrain.GetHeights8();
    for (int dz = -5; dz <= 5; ++dz)
        for (int dx = -5; dx <= 5; ++dx) {
            const double r = std::sqrt(double(dx * dx + dz * dz)) / 5.0;
            if (r >= 1.0)
                continue;
            uint8_t& h = heights[std::size_t((hillZ + dz) * cells + hillX + dx)];
            h = uint8_t(std::min(255, h + int(48 * (1 + std::cos(r * 3.14159265)) / 2)));
        }

    // Trees of the sample model on the near slope and beside it, and one box.
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(SampleTreeModelBytes(), "MODELS\\TREE48.BIN"));
    CTrackModel& tree = *model;
    track.models.Set(0, std::move(model));
    view->BuildModelMesh(tree);
    ASSERT_NE(tree.displayMesh, nullptr);
    const int sideX = -aheadZ, sideZ = aheadX;
    int slot = 0;
    for (int k = -3; k <= 3; ++k) {
        auto object = std::make_unique<TrackObject>();
        const int ahead = 640 + 40 * std::abs(k);
        object->x = view->CameraX() + ahead * aheadX + 70 * k * sideX;
        object->z = view->CameraY() + ahead * aheadZ + 70 * k * sideZ;
        object->y = track.terrain.GetHeight8At(object->x, object->z);
        object->width = object->length = 4;
        object->height = 48;
        object->SetModel(&tree);
        track.objects.Set(slot++, std::move(object));
    }
    auto box = std::make_unique<TrackObject>();
    box->x = view->CameraX() + 560 * aheadX + 60 * sideX;
    box->z = view->CameraY() + 560 * aheadZ + 60 * sideZ;
    box->y = track.terrain.GetHeight8At(box->x, box->z);
    box->width = box->length = box->height = 16;
    const int selected = slot;
    track.objects.Set(slot++, std::move(box));
    view->RefreshViewArea();
    view->UpdateMapBuffer();
    // The box selected, once the mode change has reached the view.
    ASSERT_TRUE(SettleUntil([&] { return view->GetEditMode() == kEditObjects; }))
        << "the view did not take the objects mode";
    view->SetCurrentObject(selected);

    for (const bool gl : {false, true}) {
        SCOPED_TRACE(gl ? "OpenGL" : "software");
        Settings().useOpenGL = gl ? 1 : 0;
        const bool drawn = RedrawnOnScreen(*view);
        if (gl) {
            ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
        }
        ASSERT_TRUE(drawn) << "the picture did not reach the screen in time";
        // The whole window with its view inside the screen, also after the
        // switch of renderer made the window anew; the picture shot where the
        // window then stands.
        MainWindowFits(gl ? "with OpenGL" : "with the software renderer");
        ASSERT_TRUE(RedrawnOnScreen(*view)) << "the picture did not reach the screen in time";
        ASSERT_EQ(view->CurrentObject(), selected);
        const QImage shot = frame->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const std::string name = std::string("screen-1366-") + (gl ? "opengl" : "software") + ".png";
        xvfbtest::SaveShot(shot, name);
        EXPECT_EQ(shot.size(), kScreen);
        const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), QSize(640, 480));
        ASSERT_TRUE(QRect(QPoint(0, 0), kScreen).contains(viewOnScreen));
        // The picture holds sky, ground with its grid, the trees and the marks.
        EXPECT_GE(DistinctColours(shot, viewOnScreen), 4);
        // Above the horizon the background, below it the terrain.
        EXPECT_NE(shot.pixel(viewOnScreen.center().x(), viewOnScreen.top() + 5),
                  shot.pixel(viewOnScreen.center().x(), viewOnScreen.bottom() - 5));
    }
}

TEST_F(Screen1366, EveryWindowOfTheProgramFitsTheScreenWithItsButtonsInView)
{
    // Each window measured with the frame the window manager gave it; the
    // largest dialogs shot with the whole screen.
    std::map<std::string, QRect> shots;
    const menuwindows::FrameOf framed = [&](QWidget& window) {
        const std::optional<QRect> outer = xvfbtest::FramedWindow(window);
        const std::string id = window.objectName().toStdString();
        const std::map<std::string, std::string> shotNames{
            {"252", "waterfall"}, {"253", "wall"}, {"144", "track-components"}};
        if (const auto named = shotNames.find(id); named != shotNames.end() && !shots.count(id)) {
            // Shot once it has settled where it is measured.
            xvfbtest::SettledFrame(window, 10000);
            const QImage shot = frame->screen()->grabWindow(0).toImage();
            xvfbtest::SaveShot(shot, "screen-1366-" + named->second + ".png");
            EXPECT_EQ(shot.size(), kScreen) << id;
            shots[id] = outer.value_or(QRect());
        }
        return outer;
    };
    std::vector<menuwindows::Opened> windows = menuwindows::OpenEveryMenuWindow(*frame, available, framed);
    for (menuwindows::Opened& window : menuwindows::OpenEveryOtherWindow(*frame, available, framed))
        windows.push_back(std::move(window));
    EXPECT_EQ(menuwindows::Misfits(windows, available, true), "");
    std::set<std::string> seen;
    for (const menuwindows::Opened& window : windows)
        seen.insert(window.id);
    for (const char* id : menuwindows::kEveryWindow)
        EXPECT_TRUE(seen.count(id)) << id << " was not opened";
    // The shots show each of the three whole on the screen.
    for (const char* id : {"252", "253", "144"}) {
        ASSERT_TRUE(shots.count(id)) << id << " was not shot";
        EXPECT_TRUE(QRect(QPoint(0, 0), kScreen).contains(shots[id]))
            << id << " " << menuwindows::Text(shots[id]);
    }
    MainWindowFits("after every window");
}

// The Textures window's owner as the window manager has it, with "Let the
// Textures window go behind Ormel" off and on. Owned, it is transient for the
// main window and stays above it when the main window is clicked; without an
// owner it is transient for no window, the main window comes above it on a
// click, and View > Textures brings it back to the top. The next start keeps
// the choice.
TEST_F(Screen1366, TheTexturesWindowGoesBehindTheMainWindowOnlyWhenTheOptionsLetIt)
{
    platform::ScriptedPrompts prompts;
    const auto letGoBehind = [&](bool on) {
        framescripts::LetTheTexturesWindowGoBehind(prompts, *frame, on);
    };
    const auto clickMainWindow = [&] { framescripts::ClickMainWindow(*frame); };
    const auto above = [&](const QWidget& upper, const QWidget& lower) {
        return xvfbtest::StackedAbove(upper, lower).value_or(false);
    };
    const auto framed = [&](QWidget& window) { return xvfbtest::FramedWindow(window, 10000).has_value(); };

    // Owned: transient for the main window, and kept above it when a click
    // brings the main window forward.
    QWidget* textures = frame->TexturesWindow();
    ASSERT_NE(textures, nullptr);
    frame->Router().Execute(ID_VIEW_TEXTURES);
    ASSERT_TRUE(framed(*textures));
    EXPECT_EQ(xvfbtest::TransientFor(*textures), std::optional<uint32_t>(uint32_t(frame->winId())));
    EXPECT_TRUE(SettleUntil([&] { return above(*textures, *frame); }));
    clickMainWindow();
    frame->raise();
    frame->activateWindow();
    // The window manager has handled the raise and the activation.
    EXPECT_TRUE(xvfbtest::WindowManagerRoundTrip()) << "the window manager did not answer";
    EXPECT_TRUE(above(*textures, *frame));

    // Without an owner: transient for nothing; the main window comes above it.
    letGoBehind(true);
    ASSERT_EQ(Settings().texturesWindowMayGoBehind, 1);
    ASSERT_TRUE(framed(*textures));
    EXPECT_EQ(xvfbtest::TransientFor(*textures), std::nullopt);
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_TRUE(textures->isVisible());
    EXPECT_TRUE(SettleUntil([&] { return textures->isActiveWindow() && above(*textures, *frame); }))
        << "View > Textures left it behind";
    clickMainWindow();
    EXPECT_TRUE(SettleUntil([&] { return frame->isActiveWindow() && above(*frame, *textures); }))
        << "the click left the main window behind";
    xvfbtest::SaveShot(frame->screen()->grabWindow(0).toImage(), "screen-1366-textures-behind.png");
    // View > Textures brings it back to the top rather than hiding it.
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_TRUE(textures->isVisible());
    EXPECT_TRUE(SettleUntil([&] { return textures->isActiveWindow() && above(*textures, *frame); }));
    // Minimised, the main window takes it along and brings it back.
    frame->showMinimized();
    // The window manager has taken the window from the screen (a restore
    // asked for before that would be undone by it).
    EXPECT_TRUE(xvfbtest::WindowManagerRoundTrip()) << "the window manager did not answer";
    EXPECT_TRUE(SettleUntil([&] { return frame->isMinimized() && !frame->windowHandle()->isExposed(); }))
        << "the main window was not minimised";
    EXPECT_TRUE(SettleUntil([&] { return !textures->isVisible(); }))
        << "the Textures window stayed on screen";
    frame->showNormal();
    EXPECT_TRUE(SettleUntil([&] { return textures->isVisible() && framed(*textures); }));
    MainWindowFits("with the Textures window without an owner");

    // Owned again: transient for the main window once more.
    letGoBehind(false);
    ASSERT_TRUE(framed(*textures));
    EXPECT_EQ(xvfbtest::TransientFor(*textures), std::optional<uint32_t>(uint32_t(frame->winId())));

    // Saved and started again: without an owner from the start.
    letGoBehind(true);
    ASSERT_TRUE(frame->OnClose());
    frame->hide();
    ASSERT_TRUE(Restart(true));
    frame = app->Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(framed(*frame));
    textures = frame->TexturesWindow();
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->parentWidget(), nullptr);
    frame->Router().Execute(ID_VIEW_TEXTURES);
    ASSERT_TRUE(framed(*textures));
    EXPECT_EQ(xvfbtest::TransientFor(*textures), std::nullopt);
    EXPECT_TRUE(SettleUntil([&] { return textures->isActiveWindow() && above(*textures, *frame); }));
    clickMainWindow();
    EXPECT_TRUE(SettleUntil([&] { return frame->isActiveWindow() && above(*frame, *textures); }));
}

// Options > Use OpenGL makes the main window's native window anew (the first
// time it shows the OpenGL surface): the Textures window on screen is then
// transient for the new one, where it stood, and stays above the main window
// when that comes forward, also after the switch back; without an owner it
// stays transient for none.
TEST_F(Screen1366, TheTexturesWindowKeepsItsOwnerWhenTheRendererSwitches)
{
    platform::ScriptedPrompts prompts;
    for (const bool mayGoBehind : {false, true}) {
        SCOPED_TRACE(mayGoBehind ? "without an owner" : "owned");
        if (mayGoBehind) {
            // Saved and started again, the window without an owner from the start.
            framescripts::LetTheTexturesWindowGoBehind(prompts, *frame, true);
            ASSERT_TRUE(frame->OnClose());
            frame->hide();
            ASSERT_TRUE(Restart(true));
            frame = app->Frame();
            ASSERT_NE(frame, nullptr);
            ASSERT_TRUE(xvfbtest::FramedWindow(*frame, 10000).has_value());
        }
        QWidget* textures = frame->TexturesWindow();
        ASSERT_NE(textures, nullptr);
        frame->Router().Execute(ID_VIEW_TEXTURES);
        ASSERT_TRUE(xvfbtest::SettledFrame(*textures, 10000).has_value());
        const QPoint placed = textures->pos();
        const WId first = frame->winId();
        for (const int gl : {1, 0}) {
            SCOPED_TRACE(gl ? "to OpenGL" : "to software");
            SwitchRendererInTheOptions(*frame);
            ASSERT_EQ(Settings().useOpenGL, gl);
            xvfbtest::ProcessUntilShown([&] {
                return frame->winId() != first && frame->windowHandle() && frame->windowHandle()->isExposed();
            });
            ASSERT_NE(frame->winId(), first);
            // The Textures window back on screen where it was, with the owner
            // it should have: that of the new native window when it has one.
            const auto owned = [&] {
                if (mayGoBehind)
                    return textures->parentWidget() == nullptr && !xvfbtest::TransientFor(*textures);
                return textures->parentWidget() == frame &&
                       xvfbtest::TransientFor(*textures) == std::optional<uint32_t>(uint32_t(frame->winId()));
            };
            ASSERT_TRUE(xvfbtest::SettledFrame(*textures, 10000, [&](const QRect&) {
                            return textures->isVisible() && textures->pos() == placed && owned();
                        }).has_value());
            EXPECT_TRUE(textures->isVisible());
            EXPECT_EQ(textures->pos(), placed);
            if (mayGoBehind) {
                EXPECT_EQ(textures->parentWidget(), nullptr);
                EXPECT_EQ(xvfbtest::TransientFor(*textures), std::nullopt);
                continue;
            }
            EXPECT_EQ(textures->parentWidget(), frame);
            EXPECT_EQ(xvfbtest::TransientFor(*textures), std::optional<uint32_t>(uint32_t(frame->winId())));
            // A click on the view brings the main window forward; the Textures window stays above.
            framescripts::ClickMainWindow(*frame);
            frame->raise();
            frame->activateWindow();
            // The window manager has handled the raise and the activation.
            EXPECT_TRUE(xvfbtest::WindowManagerRoundTrip()) << "the window manager did not answer";
            EXPECT_TRUE(xvfbtest::StackedAbove(*textures, *frame).value_or(false));
        }
    }
}

TEST_F(Screen1366, ThePatternsWindowAtItsSmallestShowsEveryToolBarCommand)
{
    constexpr int kViewPatterns = 32867;
    ASSERT_TRUE(frame->Router().Execute(kViewPatterns));
    COrmelPatternsDlg* patterns = frame->PatternsDlg();
    ASSERT_NE(patterns, nullptr);
    ASSERT_TRUE(patterns->isVisible());
    ASSERT_TRUE(xvfbtest::FramedWindow(*patterns, 10000).has_value()) << "not framed in time";
    patterns->resize(patterns->minimumSize());
    const std::optional<QRect> outer = xvfbtest::SettledFrame(
        *patterns, 10000, [&](const QRect&) { return patterns->width() == patterns->minimumWidth(); });
    ASSERT_EQ(patterns->width(), patterns->minimumWidth());
    ASSERT_TRUE(outer.has_value());
    EXPECT_TRUE(available.contains(*outer)) << menuwindows::Text(*outer);
    const QImage shot = frame->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    xvfbtest::SaveShot(shot, "screen-1366-patterns.png");

    auto* bar = patterns->findChild<QToolBar*>(QStringLiteral("157"));
    ASSERT_NE(bar, nullptr);
    for (int id : {32868, 32861, 32862, 32863}) {
        SCOPED_TRACE(id);
        QAction* action = bar->findChild<QAction*>(QString::number(id));
        ASSERT_NE(action, nullptr);
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        const QRect inWindow(button->mapTo(patterns, QPoint(0, 0)), button->size());
        EXPECT_TRUE(patterns->rect().contains(inWindow)) << menuwindows::Text(inWindow);
        // On the screen the button shows its picture.
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        ASSERT_TRUE(QRect(QPoint(0, 0), kScreen).contains(onScreen));
        EXPECT_GE(DistinctColours(shot, onScreen.adjusted(2, 2, -2, -2)), 2);
    }
    for (QToolButton* chevron : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
        EXPECT_FALSE(chevron->isVisible()) << "a command is behind the overflow chevron";
    ASSERT_TRUE(frame->Router().Execute(kViewPatterns));
}

// The three tool bars at the first start: on one row at the top, "Toolbar",
// then "Edit Mode", then "Windows", every button whole on the screen with its
// picture and none behind an overflow chevron; the window still fits, also
// maximised and back.
TEST_F(Screen1366, TheThreeToolBarsShareOneRowWithEveryButtonInView)
{
    const auto checkRow = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage shot = frame->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        xvfbtest::SaveShot(shot, std::string("screen-1366-tool-bars-") + when + ".png");
        int right = -1;
        int row = -1;
        for (int id : {128, 147, 245}) {
            SCOPED_TRACE(id);
            QToolBar* bar = frame->ToolBar(id);
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->isVisible());
            EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
            if (row < 0)
                row = bar->y();
            EXPECT_EQ(bar->y(), row) << "a second row of bars";
            EXPECT_GE(bar->x(), right) << "bars out of order or over each other";
            right = bar->geometry().right();
            EXPECT_LE(right, frame->width());
            for (QAction* action : bar->actions()) {
                if (action->isSeparator())
                    continue;
                QWidget* button = bar->widgetForAction(action);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible()) << action->objectName().toStdString();
                const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
                ASSERT_TRUE(QRect(QPoint(0, 0), kScreen).contains(onScreen));
                EXPECT_GE(DistinctColours(shot, onScreen.adjusted(2, 2, -2, -2)), 2)
                    << action->objectName().toStdString();
            }
            for (QToolButton* chevron : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
                EXPECT_FALSE(chevron->isVisible()) << "a button is behind the overflow chevron";
        }
    };
    checkRow("first-start");
    frame->showMaximized();
    SettleUntil([&] { return frame->isMaximized(); }, 5000);
    EXPECT_TRUE(xvfbtest::SettledFrame(*frame, 10000).has_value()) << "the maximised frame did not settle";
    checkRow("maximised");
    frame->showNormal();
    SettleUntil([&] { return !frame->isMaximized(); }, 5000);
    MainWindowFits("back from maximised");
    checkRow("restored");
}

TEST_F(Screen1366, AtFirstStartTheViewShowsTheDisplayExactlyInBothRenderers)
{
    auto* area = frame->findChild<QScrollArea*>("viewScroll");
    ASSERT_NE(area, nullptr);
    const QSize display(TheDisplaySize().width, TheDisplaySize().height);
    ASSERT_EQ(display, QSize(640, 480));
    EXPECT_EQ(area->viewport()->size(), display) << "software";
    xvfbtest::SaveShot(frame->screen()->grabWindow(0).toImage(), "screen-1366-first-start-software.png");

    // Options > General > Use OpenGL: the window is made anew around the OpenGL surface.
    const WId firstWindow = frame->winId();
    SwitchRendererInTheOptions(*frame);
    ASSERT_EQ(Settings().useOpenGL, 1);
    xvfbtest::ProcessUntilShown([&] {
        return frame->winId() != firstWindow && frame->windowHandle() && frame->windowHandle()->isExposed();
    });
    MainWindowFits("with OpenGL");
    const bool drawn = RedrawnOnScreen(*view);
    ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
    ASSERT_TRUE(drawn) << "the OpenGL frame did not reach the screen in time";
    EXPECT_EQ(area->viewport()->size(), display) << "OpenGL";
    // The picture reaches the status bar: its last row is drawn, not the window's grey.
    const QImage shot = frame->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    xvfbtest::SaveShot(shot, "screen-1366-first-start-opengl.png");
    const QPoint bottom = area->viewport()->mapToGlobal(QPoint(0, area->viewport()->height() - 2));
    const QRgb grey = frame->palette().color(QPalette::Window).rgb();
    int picture = 0;
    for (int x = 0; x < display.width(); x += 8)
        picture += shot.pixel(bottom.x() + x, bottom.y()) != grey;
    EXPECT_GT(picture, display.width() / 16);
}

TEST_F(Screen1366, AClickBelowThePictureLeavesTheGroundAsItWasInBothRenderers)
{
    auto* area = frame->findChild<QScrollArea*>("viewScroll");
    ASSERT_NE(area, nullptr);
    // The user makes the window taller than the display: grey lies below the picture.
    const int height = TheDisplaySize().height;
    frame->resize(frame->width(), frame->height() + height + 150 - area->viewport()->height());
    SettleUntil([&] { return view->height() >= height + 120; });
    ASSERT_GE(view->height(), height + 120);
    ASSERT_EQ(view->GetEditMode(), kEditTerrain);

    CTerrainGrid& terrain = Track().terrain;
    const std::size_t cells = std::size_t(terrain.GetCells()) * std::size_t(terrain.GetCells());
    const auto heights = [&] {
        return std::vector<uint8_t>(terrain.GetHeights8(), terrain.GetHeights8() + cells);
    };
    for (const bool gl : {false, true}) {
        SCOPED_TRACE(gl ? "OpenGL" : "software");
        Settings().useOpenGL = gl ? 1 : 0;
        const bool drawn = RedrawnOnScreen(*view);
        if (gl) {
            ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
        }
        ASSERT_TRUE(drawn) << "the picture did not reach the screen in time";
        const std::vector<uint8_t> before = heights();
        ClickAt(*view, QPoint(TheDisplaySize().width / 2, height + 90));
        // The view edits the ground while it handles the press.
        QCoreApplication::processEvents();
        EXPECT_TRUE(heights() == before) << "a click 90 pixels below the picture changed the ground";
        // The same click on the ground near the picture's foot raises it.
        ClickAt(*view, QPoint(TheDisplaySize().width / 2, height - 10));
        EXPECT_TRUE(SettleUntil([&] { return !(heights() == before); }))
            << "a click on the picture's ground changed nothing";
    }
}

TEST_F(Screen1366, EveryStatusMessageCanBeReadAtTheFirstStartWidth)
{
    QStatusBar* bar = frame->statusBar();
    ASSERT_NE(bar, nullptr);
    // The sky's text, from the OpenGL frame of a program without a game folder.
    Settings().useOpenGL = 1;
    const bool drawn = RedrawnOnScreen(*view);
    ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
    ASSERT_TRUE(drawn) << "the OpenGL frame did not reach the screen in time";
    EXPECT_TRUE(SettleUntil([&] { return frame->MessageText().rfind("Sky: ", 0) == 0; }));
    const std::string sky = frame->MessageText();
    ASSERT_EQ(sky.rfind("Sky: ", 0), 0u) << sky;
    EXPECT_EQ(ReadableMessage(*bar), sky);

    const COrmelPatternsDlg* patterns = frame->PatternsDlg();
    ASSERT_NE(patterns, nullptr);
    const std::string texts[] = {
        sky + "  Light glows: no game folder is set (Options \u203a Folders), so glows and cones are not "
              "drawn.",
        FormatMissingRoadSetText("DIRT ROADS", patterns->PatternsPath()),
        "Rozoz-I-Dizuv: nearly out of room for new roads/paint areas",
        "Rozoz-I-Dizuv: the paint set's textures aren't loaded, nothing erased",
        "Rozoz-I-Dizuv: this track has no room for another road of DIRT ROADS",
        "Saving file...",
    };
    for (const std::string& text : texts) {
        SetFrameStatusText(view, text);
        EXPECT_EQ(ReadableMessage(*bar), text);
    }
    // A message that fits brings no tip.
    QHelpEvent tip(QEvent::ToolTip, QPoint(20, bar->height() / 2), bar->mapToGlobal(QPoint(20, 5)));
    QCoreApplication::sendEvent(bar, &tip);
    // A tip shows while its event is handled, or not at all.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
}

TEST_F(Screen1366, AtTheLeastWidthTheStatusMessageShowsItsStartAndItsTipWhole)
{
    QStatusBar* bar = frame->statusBar();
    ASSERT_NE(bar, nullptr);
    // The window dragged as narrow as it goes.
    const int least = frame->minimumSizeHint().expandedTo(frame->minimumSize()).width();
    frame->resize(least, frame->height());
    ASSERT_TRUE(SettleUntil([&] { return frame->width() == least; })) << frame->width() << " for " << least;
    MainWindowFits("at the least width");

    // A paint stroke without a paint set says what to do first.
    ASSERT_TRUE(frame->Router().Execute(33530));
    ASSERT_TRUE(SettleUntil([&] { return view->GetEditMode() == kEditClickNPaint; }))
        << "the view did not take the click-and-paint mode";
    ClickAt(*view, QPoint(view->width() / 2, view->height() - 40));
    const std::string expected = "Choose a paint set in the Rozoz-I-Dizuv bar first";
    SettleUntil([&] { return frame->MessageText() == expected; });
    const std::string text = frame->MessageText();
    ASSERT_EQ(text, expected);

    // The pane keeps room for a few letters and the ellipsis, and the window
    // is no wider for it than that.
    const QRect area = platform::StatusMessageArea(*bar);
    EXPECT_GE(area.width(), bar->fontMetrics().horizontalAdvance(QStringLiteral("Cho\u2026")));
    EXPECT_LE(area.width(), bar->fontMetrics().horizontalAdvance(QStringLiteral("Choose\u2026")));
    // It shows the message's start, and whole in its tip.
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    xvfbtest::SaveShot(shot, "screen-1366-least-width-status.png");
    EXPECT_GE(DistinctColours(shot, area), 3) << "the message pane shows nothing";
    EXPECT_EQ(ReadableMessage(*bar), text);
    ASSERT_TRUE(frame->Router().Execute(32793));
}

// The Preview window beside the model file dialog of the Models window's Load
// Model, wherever the dialog lies: right of it, left of it, below it (also
// when the room below is only that of the window without its title bar), at
// the screen's bottom right. Each dialog is new, so that the preview is placed
// before the window manager has framed it, as at the user's first click.
TEST_F(Screen1366, TheModelFileDialogsPreviewFitsTheScreenWithItsFrameWhereverTheDialogIs)
{
    namespace fs = std::filesystem;
    const fs::path model = fs::path(Settings().modelsFolder) / "TREE48.BIN";
    fs::copy_file(fs::path(ORMEL_TEST_DATA) / "tree-48ft.bin", model, fs::copy_options::overwrite_existing);
    // The request the Models window's Load Model makes, cancelled.
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(std::nullopt);
    ASSERT_NE(ToolWindows().models, nullptr);
    QAction* load = ToolWindows().models->Widget()->findChild<QAction*>("32857");
    ASSERT_NE(load, nullptr);
    load->trigger();
    ASSERT_FALSE(prompts.History().empty());
    const platform::FileDialogRequest request = prompts.History().back().request;
    ASSERT_TRUE(request.preview);

    // The dialog and its preview as the window manager frames them.
    struct Shown
    {
        std::unique_ptr<QDialog> dialog;
        QRect dialogOuter;
        QRect previewOuter;
    };
    const auto show = [&](const std::function<QPoint(QSize)>& place) {
        Shown shown;
        shown.dialog = platform::MakeFileDialog(request, false);
        QDialog& dialog = *shown.dialog;
        dialog.show();
        const std::optional<QRect> first = xvfbtest::FramedWindow(dialog, 10000);
        if (!first)
            return shown;
        dialog.move(place(first->size()));
        shown.dialogOuter = xvfbtest::SettledFrame(dialog, 10000).value_or(QRect());
        // A click on the model.
        auto* files = dialog.findChild<QListView*>("listView");
        auto* fileModel = files ? qobject_cast<QFileSystemModel*>(files->model()) : nullptr;
        if (!fileModel)
            return shown;
        SettleUntil([&] { return fileModel->index(QString::fromStdString(model.string())).isValid(); });
        const QModelIndex index = fileModel->index(QString::fromStdString(model.string()));
        files->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        platform::FilePreviewWindow* preview = nullptr;
        for (QWidget* child : dialog.findChildren<QWidget*>())
            if (auto* window = dynamic_cast<platform::FilePreviewWindow*>(child))
                preview = window;
        if (!preview)
            return shown;
        // Settled, and placed again once its own frame was known: inside the
        // work area with it, as long as the program ever gets it there.
        shown.previewOuter = xvfbtest::SettledFrame(*preview, 10000, [&](const QRect& framed) {
                                 return available.contains(framed);
                             }).value_or(QRect());
        return shown;
    };

    const int previewWidth = 3 * 128 + 4 * 6; // three cells in a row, the frame aside
    const int previewHeight = 2 * 96 + 3 * 6;
    struct Case
    {
        const char* where;
        const char* shot;
        std::function<QPoint(QSize)> place; // the dialog's outer top left for its outer size
    };
    const QRect a = available;
    // Centred, the dialog leaves room for the preview on neither side.
    const auto between = [&](QSize d) { return a.left() + (a.width() - d.width()) / 2; };
    const Case cases[] = {
        {"right of the dialog", "right", [&](QSize) { return a.topLeft() + QPoint(10, 10); }},
        {"left of the dialog", "left",
         [&](QSize d) { return QPoint(a.right() + 1 - d.width() - 10, a.top() + 10); }},
        {"below the dialog, where only the window without its frame would fit", "below",
         [&](QSize d) { return QPoint(between(d), a.bottom() + 1 - d.height() - 2 - previewHeight - 4); }},
        {"at the bottom right", "bottom-right",
         [&](QSize d) { return QPoint(between(d), a.bottom() + 1 - d.height() - 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const Shown shown = show(c.place);
        ASSERT_FALSE(shown.dialogOuter.isEmpty()) << "the dialog was not framed in time";
        ASSERT_FALSE(shown.previewOuter.isEmpty()) << "no framed preview";
        ASSERT_LT(a.width() - shown.dialogOuter.width(), 2 * (previewWidth + 2)) << "the screen is too wide";
        xvfbtest::SaveShot(frame->screen()->grabWindow(0).toImage(),
                           std::string("screen-1366-model-preview-") + c.shot + ".png");
        EXPECT_TRUE(a.contains(shown.previewOuter))
            << menuwindows::Text(shown.previewOuter) << " leaves " << menuwindows::Text(a);
        EXPECT_GE(shown.previewOuter.width(), previewWidth);
        EXPECT_GE(shown.previewOuter.height(), previewHeight);
    }
}
