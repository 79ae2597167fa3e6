// The Textures window in the running program: created by the frame, attached
// by the view, picking, selecting, animating, copying and cutting textures.

#include "RunningApp.h"
#include "app/FrameSink.h"
#include "app/OptionsPages.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ToolWindows.h"
#include "art/TextureCopy.h"
#include "art/ui/ObjectsDlg.h"
#include "art/ui/TextureAnimateDlg.h"
#include "art/ui/TextureNameDlg.h"
#include "art/ui/TexturesDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PropertySheet.h"
#include "render/TextureDB.h"
#include "support/FrameScripts.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"
#include "view/OrmelView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct TexturesFixture : ::testing::Test, RunningApp
{
    void SetUp() override
    {
        ASSERT_TRUE(Start("ormel-textures-"));
        frame = app->Frame();
        frame->OnTimer(kTimerStartup);
        window = frame->TexturesWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { Stop(); }

    CTrackPOD& Track() { return app->Document()->track; }
    // Textures T0.RAW.. in slots 0..count-1 (names given override), then the view re-reads the track.
    void AddTextures(int count, std::vector<std::string> names = {})
    {
        for (int i = 0; i < count; ++i) {
            auto entry = std::make_unique<TextureEntry>();
            std::vector<uint8_t> pixels(64 * 64, uint8_t(i * 10));
            const std::string name =
                std::size_t(i) < names.size() ? names[std::size_t(i)] : "ART\\T" + std::to_string(i) + ".RAW";
            entry->Set(name, 64, 64, pixels.data());
            ASSERT_TRUE(Track().terrainTextures.Set(i, std::move(entry)));
        }
        frame->View()->OnUpdate();
        QCoreApplication::sendPostedEvents();
    }
    // A click at the centre of texture n's thumbnail.
    void Click(int n, bool shift = false, bool control = false)
    {
        const int pitch = TrackPanePitch(window->Edge());
        const int columns = window->TrackColumns();
        const QPoint p(2 + (n % columns) * pitch + 10,
                       2 + (n / columns - window->ScrollPosition()) * pitch + 10);
        window->OnPanePress(p, shift, control);
        window->OnPaneRelease(p);
    }

    void LetTheWindowGoBehind(bool on)
    {
        platform::ScriptedPrompts prompts;
        framescripts::LetTheTexturesWindowGoBehind(prompts, *frame, on);
        QCoreApplication::sendPostedEvents();
    }
    void ClickMainWindow() { framescripts::ClickMainWindow(*frame); }

    COrmelFrame* frame = nullptr;
    COrmelTexturesDlg* window = nullptr;
};

TEST_F(TexturesFixture, FrameCreatesTheWindowAndTheViewAttachesIt)
{
    EXPECT_EQ(ToolWindows().textures, window);
    EXPECT_EQ(window->objectName(), "131");
    EXPECT_EQ(window->windowTitle(), "Textures");
    // No window larger than a small screen.
    EXPECT_LE(window->DesignSize().width(), 1366);
    EXPECT_LE(window->DesignSize().height(), 768);

    AddTextures(10);
    // 10 textures, 4 columns and 3 rows in view: nothing scrolls.
    EXPECT_EQ(window->TrackColumns(), 4);
    auto* bar = platform::Control<QScrollBar>(window, 1011);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->pageStep(), 3);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isEnabled());

    // View > Textures shows and hides it.
    EXPECT_FALSE(window->isVisible());
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_TRUE(window->isVisible());
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_FALSE(window->isVisible());

    // A new track empties the window's selection and its current index follows the list.
    Click(9);
    EXPECT_EQ(window->GetSelectedTexture(), 9);
    Track().terrainTextures.Take(9);
    Track().terrainTextures.Take(8);
    frame->View()->OnUpdate();
    EXPECT_EQ(window->GetSelectedTexture(), 7);
}

// The window that the options let go behind the main window: it loses its
// owner and gets it back with the box, View > Textures brings it to the top
// while it lies behind, a click on the main window brings that above it,
// minimising takes it along, the next start keeps the choice, and the main
// window's close takes it. Owned or not, it shows the program's icon.
TEST_F(TexturesFixture, TheOptionsLetTheWindowGoBehindTheMainWindow)
{
    frame->show();
    frame->Router().Execute(ID_VIEW_TEXTURES);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), frame);
    EXPECT_EQ(window->windowHandle()->transientParent(), frame->windowHandle());
    EXPECT_TRUE(frame->IsTexturesWindowAbove());

    LetTheWindowGoBehind(true);
    EXPECT_EQ(Settings().texturesWindowMayGoBehind, 1);
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->windowType(), Qt::Window);
    ASSERT_TRUE(window->isVisible());
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(frame->TexturesWindow(), window);
    // Without an owner it still carries the program's icon, as the window system shows it.
    const auto programIcon = [&](const QIcon& icon) {
        const QImage main = frame->windowIcon().pixmap(32).toImage();
        return !main.isNull() && icon.pixmap(32).toImage() == main;
    };
    EXPECT_TRUE(programIcon(window->windowIcon()));
    EXPECT_TRUE(programIcon(window->windowHandle()->icon()));

    // A click on the main window brings it above; View > Textures brings the
    // window back to the top, and hides it only while it is on top.
    ClickMainWindow();
    EXPECT_FALSE(frame->IsTexturesWindowAbove());
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(frame->IsTexturesWindowAbove());
    ClickMainWindow();
    EXPECT_FALSE(frame->IsTexturesWindowAbove());
    EXPECT_TRUE(window->isVisible());
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_TRUE(frame->IsTexturesWindowAbove());
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_FALSE(window->isVisible());
    frame->Router().Execute(ID_VIEW_TEXTURES);
    EXPECT_TRUE(window->isVisible());

    // Minimised, the main window takes it along, and brings it back.
    frame->showMinimized();
    EXPECT_FALSE(window->isVisible());
    frame->showNormal();
    EXPECT_TRUE(window->isVisible());

    // Owned again, shown where it was.
    const QPoint placed = window->pos();
    LetTheWindowGoBehind(false);
    EXPECT_EQ(Settings().texturesWindowMayGoBehind, 0);
    EXPECT_EQ(window->parentWidget(), frame);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowHandle()->transientParent(), frame->windowHandle());
    EXPECT_EQ(window->pos(), placed);
    EXPECT_TRUE(frame->IsTexturesWindowAbove());
    frame->showMinimized();
    frame->showNormal();
    EXPECT_TRUE(window->isVisible());

    // The choice saved with the settings holds from the next start on; the
    // window without an owner goes with the program.
    LetTheWindowGoBehind(true);
    ASSERT_TRUE(frame->OnClose());
    QPointer<COrmelTexturesDlg> before = window;
    ASSERT_TRUE(Restart(false));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(before.isNull());
    frame = app->Frame();
    frame->OnTimer(kTimerStartup);
    window = frame->TexturesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Settings().texturesWindowMayGoBehind, 1);
    EXPECT_EQ(window->parentWidget(), nullptr);
    frame->show();
    frame->Router().Execute(ID_VIEW_TEXTURES);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
    EXPECT_TRUE(programIcon(window->windowHandle()->icon()));
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TexturesFixture, EveryToolButtonShowsAndThePageSpinIsHorizontal)
{
    frame->Router().Execute(ID_VIEW_TEXTURES);
    ASSERT_TRUE(window->isVisible());
    QCoreApplication::sendPostedEvents();
    auto* bar = window->findChild<QWidget*>("136");
    auto* load = platform::Control<QWidget>(window, 1154);
    auto* pane = platform::Control<QWidget>(window, 1010);
    ASSERT_TRUE(bar && load && pane);
    // No command behind an overflow chevron: every button is shown inside the window, left of
    // "Load   >>" and above the track pane.
    for (int id : {32826, 32825, 32824, 32830, 32892, 32858, 32883, 32907, 32908, 32906}) {
        auto* action = bar->findChild<QAction*>(QString::number(id));
        ASSERT_NE(action, nullptr) << id;
        QWidget* button = nullptr;
        for (QToolBar* row : bar->findChildren<QToolBar*>())
            if (QWidget* w = row->widgetForAction(action))
                button = w;
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->isVisible()) << id;
        const QRect r(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_GE(r.left(), 0) << id;
        EXPECT_LE(r.right(), load->geometry().left()) << id;
        EXPECT_LE(r.bottom(), pane->geometry().top()) << id;
    }
    for (QToolButton* chevron : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
        EXPECT_FALSE(chevron->isVisible());

    // The folder pane's page spin: its arrows side by side, left steps back.
    window->ShowFolderPane(true);
    auto* spin = platform::Control<platform::UpDown>(window, 1153);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->Orientation(), Qt::Horizontal);
    EXPECT_TRUE(spin->isVisible());
    EXPECT_LT(spin->DownButton()->geometry().left(), spin->UpButton()->geometry().left());
    EXPECT_GT(spin->width(), spin->height());
    window->ShowFolderPane(false);
    frame->Router().Execute(ID_VIEW_TEXTURES);
}

TEST_F(TexturesFixture, ClicksPickTexturesAndNameThemOnTheStatusBar)
{
    AddTextures(6);
    Click(2);
    EXPECT_EQ(window->GetSelectedTexture(), 2);
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_TEXTURE), "T2.RAW");
    EXPECT_EQ(platform::Control<QLabel>(window, 1124)->text(), "T2.RAW");
    EXPECT_EQ(platform::Control<QLabel>(window, 1128)->text(), "64");
    // The view's links reach the window.
    frame->View()->SetTextureWindowLinks({});
    window->SelectTexture(4);
    EXPECT_EQ(window->GetSelectedTexture(), 4);
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_TEXTURE), "T4.RAW");

    // Shift-clicks build a set; the name shows how many more there are.
    Click(1, true);
    Click(5, true);
    EXPECT_EQ(window->Selection().Members(), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(platform::Control<QLabel>(window, 1124)->text(), "T5.RAW +2");

    // The Type list sets every member's surface; Grip depth too.
    auto* type = platform::Control<QComboBox>(window, 1125);
    type->setCurrentIndex(7);
    Q_EMIT type->activated(7);
    for (int i : {1, 4, 5})
        EXPECT_EQ(Track().terrainTextures.Get(i)->GetSurfaceType(), 7) << i;
    EXPECT_EQ(Track().terrainTextures.Get(2)->GetSurfaceType(), 0);
    platform::Control<QLineEdit>(window, 1126)->setText("42");
    for (int i : {1, 4, 5})
        EXPECT_EQ(Track().terrainTextures.Get(i)->GetGripDepth(), 42) << i;
    // A number edit: letters cannot be typed, and a depth above 99 shows as the 99 it is stored as.
    auto* grip = platform::Control<QLineEdit>(window, 1126);
    grip->clear();
    QTest::keyClicks(grip, "a3b");
    EXPECT_EQ(grip->text(), "3");
    EXPECT_EQ(Track().terrainTextures.Get(4)->GetGripDepth(), 3);
    for (const char* typed : {"150", "99999999999"}) {
        grip->setText(typed);
        EXPECT_EQ(grip->text(), "99") << typed;
        for (int i : {1, 4, 5})
            EXPECT_EQ(Track().terrainTextures.Get(i)->GetGripDepth(), 99) << typed << " " << i;
    }
    grip->setText("42");
    EXPECT_TRUE(app->Document()->modified);

    // A plain click empties the set; a click on nothing leaves no texture current.
    Click(0);
    EXPECT_EQ(window->Selection().Count(), 0);
    window->OnPanePress(QPoint(2 + 3 * 67 + 10, 2 * 67 + 10), false, false);
    window->OnPaneRelease(QPoint(2 + 3 * 67 + 10, 2 * 67 + 10));
    EXPECT_EQ(window->GetSelectedTexture(), -1);
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_TEXTURE), "");
}

TEST_F(TexturesFixture, StatusBarNameFollowsPurgeAndAnotherTrack)
{
    AddTextures(6);
    auto status = [&] { return frame->StatusText(ID_INDICATOR_TEXTURE); };
    // Only texture 0 covers the ground: a purge leaves it alone, and the current one beyond the list's end.
    Click(3);
    ASSERT_EQ(status(), "T3.RAW");
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Purge Textures", platform::IDYES);
        window->OnCommand(COrmelTexturesDlg::kPurge);
        // The frame's relay to the view, then the view's word to the window.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_EQ(frame->View()->TerrainTdb().GetCount(), 1);
    EXPECT_EQ(window->GetSelectedTexture(), 0);
    EXPECT_EQ(status(), "T0.RAW");

    // A track read again (a reopen, a pod) with other textures under the same index.
    AddTextures(4, {"ART\\T0.RAW", "ART\\T1.RAW", "ART\\T2.RAW", "ART\\T3.RAW"});
    Click(2);
    ASSERT_EQ(status(), "T2.RAW");
    AddTextures(3, {"ART\\GRASS.RAW", "ART\\ROCK.RAW", "ART\\SAND.RAW"});
    Track().terrainTextures.Take(3);
    frame->View()->OnUpdate();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->GetSelectedTexture(), 2);
    EXPECT_EQ(status(), "SAND.RAW");
    // Shorter still: the last texture becomes current and is named.
    Track().terrainTextures.Take(2);
    frame->View()->OnUpdate();
    EXPECT_EQ(window->GetSelectedTexture(), 1);
    EXPECT_EQ(status(), "ROCK.RAW");
    EXPECT_EQ(platform::Control<QLabel>(window, 1124)->text(), "ROCK.RAW");
}

TEST_F(TexturesFixture, BandDragSelects)
{
    AddTextures(8);
    window->OnPanePress(QPoint(10, 10), false, false);
    window->OnPaneMove(QPoint(12, 12)); // under 4 pixels: no band yet
    window->OnPaneMove(QPoint(80, 80));
    window->OnPaneRelease(QPoint(80, 80));
    EXPECT_EQ(window->Selection().Members(), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(window->GetSelectedTexture(), 0);
}

// A band drag that loses the mouse half-way (the window hidden, or another
// window made active) ends there: the band goes from the pane and the release
// that follows selects nothing; a press that loses it clicks nothing.
TEST_F(TexturesFixture, ADragThatLosesTheMouseEndsWithoutActing)
{
    AddTextures(8);
    frame->show();
    auto* pane = static_cast<QWidget*>(window->TrackPane());
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, pane->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &event);
    };
    const auto activate = [](QWidget* target) {
        target->activateWindow();
        for (int i = 0; i < 20 && QApplication::activeWindow() != target; ++i)
            QCoreApplication::processEvents();
        return QApplication::activeWindow() == target;
    };
    struct Case
    {
        const char* name;
        bool drag;
        std::function<void()> loseTheMouse;
        std::function<void()> comeBack;
    };
    const Case cases[] = {
        {"main window made active mid-drag", true, [&] { ASSERT_TRUE(activate(frame)); },
         [&] { ASSERT_TRUE(activate(window)); }},
        {"hidden mid-drag", true, [&] { frame->Router().Execute(ID_VIEW_TEXTURES); },
         [&] { frame->Router().Execute(ID_VIEW_TEXTURES); }},
        {"hidden while pressed", false, [&] { frame->Router().Execute(ID_VIEW_TEXTURES); },
         [&] { frame->Router().Execute(ID_VIEW_TEXTURES); }},
    };
    frame->Router().Execute(ID_VIEW_TEXTURES);
    ASSERT_TRUE(activate(window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window->isVisible());
        Click(6);
        ASSERT_EQ(window->GetSelectedTexture(), 6);
        const QImage before = pane->grab().toImage();

        const QPoint start(10, 10); // texture 0
        const QPoint end(80, 80);   // texture 5
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        if (c.drag) {
            mouse(QEvent::MouseMove, end, Qt::LeftButton);
            ASSERT_TRUE(pane->grab().toImage() != before) << "no band drawn";
        }
        c.loseTheMouse();
        c.comeBack();
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(pane->grab().toImage() == before) << "the band is still drawn";
        mouse(QEvent::MouseButtonRelease, c.drag ? end : start, Qt::NoButton);
        EXPECT_EQ(window->GetSelectedTexture(), 6);
        EXPECT_EQ(window->Selection().Count(), 0);
        EXPECT_TRUE(pane->grab().toImage() == before);
    }

    // The same drag kept to its end selects what it spans.
    mouse(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(80, 80), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(80, 80), Qt::NoButton);
    EXPECT_EQ(window->Selection().Members(), (std::vector<int>{0, 1, 4, 5}));
}

TEST_F(TexturesFixture, CtrlClicksAnimateAndTheDialogWorksOnACopy)
{
    AddTextures(5, {"ART\\W0.RAW", "ART\\W1.RAW", "ART\\W2.RAW", "ART\\ABCDEFGHIJKL.RAW"});
    Click(0);
    Click(1, false, true);
    Click(2, false, true);
    ASSERT_EQ(Track().textureAnimations.GetCount(), 1);
    EXPECT_EQ(Track().textureAnimations.Get(0)->frameCount, 3);
    EXPECT_EQ(window->CurrentAnimation(), 0);
    EXPECT_EQ(window->GetSelectedTexture(), 0);
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Frame name too long", platform::IDOK);
        Click(3, false, true);
    }
    EXPECT_EQ(Track().textureAnimations.Get(0)->frameCount, 3);

    // Un-Animate, then Cancel: the animation stays as it was.
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("195", [](QDialog& dialog) {
            auto& animate = static_cast<CTextureAnimateDlg&>(dialog);
            EXPECT_EQ(animate.FrameText(), "W0.RAW\nW1.RAW\nW2.RAW\n");
            platform::Control<QPushButton>(&dialog, 1091)->click();
            EXPECT_EQ(animate.FrameText(), "");
            dialog.reject();
            return platform::IDCANCEL;
        });
        window->OnCommand(COrmelTexturesDlg::kAnimate);
    }
    ASSERT_EQ(Track().textureAnimations.GetCount(), 1);
    EXPECT_EQ(Track().textureAnimations.Get(0)->frameCount, 3);

    // A new period, then OK: it becomes the delay.
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("195", [](QDialog& dialog) {
            platform::Control<QLineEdit>(&dialog, 1212)->setText("400");
            dialog.accept();
            return platform::IDOK;
        });
        window->OnCommand(COrmelTexturesDlg::kAnimate);
    }
    EXPECT_EQ(Track().textureAnimations.Get(0)->delay, 400);

    // Un-Animate, then OK: the animation goes.
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("195", [](QDialog& dialog) {
            platform::Control<QPushButton>(&dialog, 1091)->click();
            dialog.accept();
            return platform::IDOK;
        });
        window->OnCommand(COrmelTexturesDlg::kAnimate);
    }
    EXPECT_EQ(Track().textureAnimations.GetCount(), 0);
    EXPECT_EQ(window->CurrentAnimation(), -1);
    EXPECT_FALSE(window->IsCommandEnabled(COrmelTexturesDlg::kAnimate));
}

// A period typed into Texture Animation that is no whole number, or lies
// outside the spin's range, is refused by OK; the animation keeps its delay.
TEST_F(TexturesFixture, AnimationPeriodRefusesJunkAndOutOfRange)
{
    AddTextures(3);
    Click(0);
    Click(1, false, true);
    ASSERT_EQ(Track().textureAnimations.GetCount(), 1);
    const int32_t delay = Track().textureAnimations.Get(0)->delay;
    const std::string integer = "Please enter an integer.";
    const std::string range = "Please enter a number between 50 and 1000.";
    const std::pair<const char*, const std::string&> cases[] = {
        {"abc", integer},         {"", integer}, {"12.5", integer},
        {"99999999999", integer}, {"20", range}, {"4000", range},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("195", [text = text](QDialog& dialog) {
            dialog.show();
            auto* edit = platform::Control<QLineEdit>(&dialog, 1212);
            edit->setText(text);
            dialog.accept();
            EXPECT_EQ(dialog.result(), 0);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), edit);
            dialog.reject();
            return platform::IDCANCEL;
        });
        prompts.Expect("Ormel", platform::IDOK, message);
        window->OnCommand(COrmelTexturesDlg::kAnimate);
        EXPECT_EQ(Track().textureAnimations.Get(0)->delay, delay);
    }
}

TEST_F(TexturesFixture, AnimationPreviewRunsItsFrames)
{
    AddTextures(3);
    CTextureAnimateDlg dialog;
    dialog.track = &Track();
    dialog.list = &frame->View()->TerrainTdb();
    dialog.animation.frameCount = 1;
    dialog.animation.frames[0] = 2;
    dialog.animation.delay = 300;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.TimerInterval(CTextureAnimateDlg::kTimerFrame), 300);
    // One frame shows on every tick.
    for (int tick = 0; tick < 3; ++tick) {
        dialog.OnTimer(CTextureAnimateDlg::kTimerFrame);
        ASSERT_FALSE(dialog.Preview().isNull());
        EXPECT_EQ(dialog.Preview().pixelIndex(5, 5), 20);
        EXPECT_EQ(dialog.NextFrame(), 0);
    }
    dialog.OnUnAnimate();
    dialog.OnTimer(CTextureAnimateDlg::kTimerFrame);
    EXPECT_TRUE(dialog.Preview().isNull()); // black
    dialog.KillTimer(CTextureAnimateDlg::kTimerFrame);
}

TEST_F(TexturesFixture, CopyAndCut)
{
    AddTextures(4);
    Click(1);
    window->OnCommand(COrmelTexturesDlg::kCopy);
    const auto dib = platform::Clipboard::GetDib();
    ASSERT_TRUE(dib);
    int w = 0, h = 0;
    const uint8_t* pixels = frame->View()->TerrainTdb().GetPixels(1, w, h);
    const CopyPicture picture = TextureCopyPicture(
        Track(), "ART\\T1.RAW", std::span<const uint8_t>(pixels, 4096), 64, 64, Settings().artFolder);
    EXPECT_EQ(*dib, BuildTextureCopyDib(picture));

    // Cut copies, then the view removes the texture and the window follows.
    platform::Clipboard::SetDib(BuildTextureCopyDib(CopyPicture{}));
    Click(2);
    window->OnCommand(COrmelTexturesDlg::kCut);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(frame->View()->TerrainTdb().GetCount(), 3);
    EXPECT_EQ(Track().terrainTextures.Get(2)->GetName(), "ART\\T3.RAW");
    const auto cut = platform::Clipboard::GetDib();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 40u + 1024 + 4096);

    // The pop-up greys what cannot be done.
    window->SelectTexture(-1);
    QMenu menu;
    window->FillContextMenu(menu);
    QStringList texts;
    for (QAction* action : menu.actions())
        if (!action->isSeparator()) {
            texts << action->text();
            if (action->text() == "Cut" || action->text() == "Copy" || action->text() == "Animate...") {
                EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
            }
        }
    EXPECT_EQ(texts, QStringList({"Cut", "Copy", "Paste Texture", "Paste Composite", "Animate...", "Purge Unused..."}));
}

TEST_F(TexturesFixture, ViewOnlyTracksAreNotChanged)
{
    AddTextures(3);
    Click(0);
    ViewOnlyMode() = true;
    Click(1, false, true);
    window->OnCommand(COrmelTexturesDlg::kCut);
    auto* type = platform::Control<QComboBox>(window, 1125);
    type->setCurrentIndex(4);
    Q_EMIT type->activated(4);
    QCoreApplication::sendPostedEvents();
    ViewOnlyMode() = false;
    EXPECT_EQ(Track().textureAnimations.GetCount(), 0);
    EXPECT_EQ(frame->View()->TerrainTdb().GetCount(), 3);
    EXPECT_EQ(Track().terrainTextures.Get(0)->GetSurfaceType(), 0);
}

TEST_F(TexturesFixture, ThumbnailSizes)
{
    AddTextures(2);
    window->SetThumbnailSize(4);
    EXPECT_EQ(window->Edge(), 128);
    EXPECT_EQ(Settings().textureZoom, 128);
    window->OnCommand(COrmelTexturesDlg::kDefaultSize);
    EXPECT_EQ(window->Edge(), 64);
    window->SetThumbnailSize(0);
    window->OnCommand(COrmelTexturesDlg::kSmaller);
    EXPECT_EQ(window->Edge(), 32);
    window->OnCommand(COrmelTexturesDlg::kLarger);
    EXPECT_EQ(window->Edge(), 48);

    // A stored zoom snaps to the sizes offered.
    Settings().textureZoom = 70;
    EXPECT_EQ(COrmelTexturesDlg(nullptr, nullptr).Edge(), 64);
    Settings().textureZoom = 200;
    EXPECT_EQ(COrmelTexturesDlg(nullptr, nullptr).Edge(), 128);
}

TEST_F(TexturesFixture, FolderPaneWidensTheWindowAndPlacementIsKept)
{
    const int before = window->width();
    window->ShowFolderPane(true);
    EXPECT_TRUE(window->FolderPaneShown());
    EXPECT_EQ(window->width(), before + window->PaneWidth());
    EXPECT_FALSE(window->FolderPane()->isHidden());
    EXPECT_GE(window->FolderGrid().pageSize, 1);
    window->SavePlacement();
    const SettingsRect stored = Settings().texturesRect;
    EXPECT_EQ(stored.right - stored.left, window->width());
    window->ShowFolderPane(false);
    EXPECT_EQ(window->width(), before);
    EXPECT_TRUE(window->FolderPane()->isHidden());
    window->SavePlacement();
    // Hidden, the pane's width is added back.
    EXPECT_EQ(Settings().texturesRect.right - Settings().texturesRect.left, before + window->PaneWidth());
    EXPECT_EQ(Settings().texturePaneWidth, window->PaneWidth());

    // A stored rectangle reopens the window there.
    Settings().texturesRect = {40, 30, 40 + 600, 30 + 400};
    Settings().texturePaneWidth = 200;
    COrmelTexturesDlg reopened(nullptr, nullptr);
    EXPECT_EQ(reopened.PaneWidth(), 200);
    EXPECT_EQ(reopened.width(), 400);
    EXPECT_EQ(reopened.height(), 400);
    EXPECT_EQ(reopened.pos(), QPoint(40, 30));
}

// The Textures and Models windows store their frame, borders and title bar
// included, and come back on it: a window nobody moves keeps its place and
// size at every start (the offscreen platform frames its windows too).
TEST_F(TexturesFixture, TheTexturesAndModelsWindowsComeBackOnTheFrameTheyStored)
{
    const QRect texturesStored(40, 30, 640, 430); // with the folder pane, hidden
    const QRect modelsStored(700, 200, 540, 400);
    Settings().texturesRect = {texturesStored.left(), texturesStored.top(), texturesStored.right() + 1,
                               texturesStored.bottom() + 1};
    Settings().texturePaneWidth = 0; // the least pane width
    Settings().modelsRect = {modelsStored.left(), modelsStored.top(), modelsStored.right() + 1,
                             modelsStored.bottom() + 1};
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        COrmelTexturesDlg textures(nullptr, nullptr);
        COrmelObjectsDlg models(nullptr);
        textures.show();
        models.show();
        // The window system puts them on the screen and frames them.
        QCoreApplication::processEvents();
        ASSERT_NE(textures.frameGeometry(), textures.geometry()) << "no frame around the window";
        EXPECT_EQ(textures.frameGeometry(), texturesStored.adjusted(0, 0, -textures.PaneWidth(), 0));
        EXPECT_EQ(models.frameGeometry(), modelsStored);
        textures.SavePlacement();
        models.SavePlacement();
        textures.hide();
        models.hide();
    }
}

// What the window tells the frame, recorded.
struct RecordingSink : FrameSink
{
    void Notify(int code, std::intptr_t value) override { notes.emplace_back(code, int(value)); }
    void NotifySelectionRect(int*) override {}
    void NotifyTextureName(const std::string& name) override { names.push_back(name); }
    std::vector<std::pair<int, int>> notes;
    std::vector<std::string> names;
};

TEST_F(TexturesFixture, NotificationsToTheFrame)
{
    AddTextures(3);
    RecordingSink sink;
    COrmelTexturesDlg own(nullptr, &sink);
    own.SetTrackPOD(&Track(), &frame->View()->TerrainTdb());
    // Nothing current: the commands that need a texture send nothing.
    own.OnCommand(COrmelTexturesDlg::kApply);
    own.OnCommand(COrmelTexturesDlg::kFloodFill);
    EXPECT_TRUE(sink.notes.empty());
    own.SelectTexture(2);
    own.OnCommand(COrmelTexturesDlg::kApply);
    own.OnCommand(COrmelTexturesDlg::kFloodFill);
    own.OnCommand(COrmelTexturesDlg::kPurge);
    own.OnCommand(COrmelTexturesDlg::kCut);
    own.NotifyTextureAdded(1);
    EXPECT_EQ(sink.notes,
              (std::vector<std::pair<int, int>>{{1016, 2}, {1344, 2}, {1343, 4096}, {1343, 2}, {1342, 1}}));
    own.SelectTexture(-1);
    // Attaching names the current texture (none) too.
    EXPECT_EQ(sink.names, (std::vector<std::string>{"", "T2.RAW", ""}));
    // A track opened for viewing: Apply, Flood Fill and Cut say nothing.
    own.SelectTexture(1);
    sink.notes.clear();
    ViewOnlyMode() = true;
    own.OnCommand(COrmelTexturesDlg::kApply);
    own.OnCommand(COrmelTexturesDlg::kFloodFill);
    own.OnCommand(COrmelTexturesDlg::kCut);
    ViewOnlyMode() = false;
    EXPECT_TRUE(sink.notes.empty());
    // The window's own change request re-reads the list: past its end, the last texture is current.
    own.SelectTexture(2);
    Track().terrainTextures.Take(2);
    frame->View()->TerrainTdb().Remove(2);
    EXPECT_EQ(own.GetSelectedTexture(), 2);
    own.PostTexturesChanged();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(own.GetSelectedTexture(), 1);
}

TEST_F(TexturesFixture, TextureNameDialogRefusesInOrder)
{
    CTexturenameDlg dialog;
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("177", [](QDialog& d) {
        auto* edit = platform::Control<QLineEdit>(&d, 1124);
        EXPECT_EQ(edit->maxLength(), 18);
        edit->setText("two words");
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        edit->setText("rock.raw");
        d.accept();
        edit->setText("ROCK");
        d.accept();
        return platform::IDOK;
    });
    prompts.Expect("Ormel", platform::IDOK, "Invalid character(s) in name!");
    prompts.Expect("Texture name", platform::IDOK,
                   "A texture name cannot contain a dot - leave the extension off.");
    EXPECT_EQ(platform::RunModal(dialog), platform::IDOK);
    EXPECT_EQ(dialog.name, "ROCK");
}

} // namespace
