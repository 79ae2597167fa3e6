// The frame's channels to the views: every command and bar control sends the
// code and value the views expect. A recording receiver stands where the view
// stands.

#include "RunningApp.h"
#include "app/DocumentView.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

namespace fs = std::filesystem;
using platform::Control;

namespace {

// One message as the view got it. The defaulted comparison checks msg, code and value together, so
// a right number sent on the wrong channel still fails a test.
struct Received
{
    unsigned msg;
    int code;
    std::intptr_t value;
    bool operator==(const Received&) const = default;
};

// GoogleTest prints a failed comparison through this operator. Only WM_VIEW_SETTING is told apart;
// whatever else arrives is labelled notify.
std::ostream& operator<<(std::ostream& out, const Received& r)
{
    return out << (r.msg == platform::WM_VIEW_SETTING ? "setting " : "notify ") << r.code << " = " << r.value;
}

// A real widget, so the frame's messages reach it through Qt's event delivery, and also a
// DocumentView, so the document can hold it in its list of views. The DocumentView calls do
// nothing or answer true, which leaves the messages as the only thing recorded.
class RecordingView : public QWidget, public DocumentView, public platform::MessageTarget
{
public:
    std::vector<Received> received;
    int rect[4] = {0, 0, 0, 0};

    // Stores messages in order of arrival, with the code narrowed to int and the value kept at
    // pointer width. For notification 35 the value is the address of four ints owned by the
    // sender, and 10, 11, 12 and 13 are written there. That needs the message to arrive while the
    // sender's array still exists, so code 35 has to be sent, not posted.
    std::intptr_t OnMessage(unsigned msg, std::intptr_t w, std::intptr_t l) override
    {
        received.push_back({msg, static_cast<int>(w), l});
        if (msg == platform::WM_VIEW_NOTIFY && w == 35) {
            int* out = reinterpret_cast<int*>(l);
            for (int i = 0; i < 4; ++i)
                out[i] = 10 + i;
        }
        return 0;
    }
    // DispatchMessageEvent gets the first look at an event and hands a platform message to
    // OnMessage. What it does not take goes on to QWidget, so ordinary widget events keep working.
    bool event(QEvent* e) override
    {
        if (platform::DispatchMessageEvent(e, *this))
            return true;
        return QWidget::event(e);
    }
    void OnUpdate() override {}
    void AbandonWallDialog() override {}
    bool CloseWallDialog(bool, bool) override { return true; }
    void DestroyObjectPropertiesWindow() override {}
    bool CloseObjectPropertiesWindow(bool, bool) override { return true; }
    void InvalidateLakes() override {}
    void RevalidateLakes() override {}
    void DeleteModelMesh(void*) override {}
    QWidget* Widget() override { return this; }
};

// Setting and Note build the expected messages for the tables below; they differ only in the
// channel.
Received Setting(int code, std::intptr_t value)
{
    return {platform::WM_VIEW_SETTING, code, value};
}
Received Note(int code, std::intptr_t value)
{
    return {platform::WM_VIEW_NOTIFY, code, value};
}

// Runs the application with the recording view added to its document. Tests act on the frame or a
// bar control, then compare Take() with the messages they expect.
struct FrameFixture : ::testing::Test, RunningApp
{
    // The startup timer's work is run by hand, so no test has to wait for it. Messages caused by
    // starting and by adding the view are flushed and dropped last; otherwise they would show up
    // in the first Take() of a test.
    void SetUp() override
    {
        ASSERT_TRUE(Start("ormel-frame-"));
        frame = app->Frame();
        frame->OnTimer(kTimerStartup);
        app->Document()->AddView(&view);
        Flush();
        view.received.clear();
    }
    // The view is a member of the fixture, not of the application, so the document has to let go
    // of it while the document still exists, before Stop().
    void TearDown() override
    {
        app->Document()->RemoveView(&view);
        Stop();
    }
    // Delivers what is already posted without running the event loop.
    void Flush() { QCoreApplication::sendPostedEvents(); }
    // Flushes first, so posted messages count as well as sent ones. The swap empties the
    // recording, so a check sees only what happened since the one before it.
    std::vector<Received> Take()
    {
        Flush();
        std::vector<Received> out;
        out.swap(view.received);
        return out;
    }
    // Maps a bar id to the frame's bar widget. An id without a case of its own gives the rozoz
    // bar, not null, so a new bar needs a new case here.
    QWidget* Bar(int id) const
    {
        const DialogBarContents& bars = frame->Bars();
        switch (id) {
        case kViewControlsBar:
            return bars.viewControls;
        case kTerrainToolsBar:
            return bars.terrainTools;
        case kTextureToolsBar:
            return bars.textureTools;
        case kCourseToolsBar:
            return bars.courseTools;
        case kGroundboxToolsBar:
            return bars.groundboxTools;
        default:
            return bars.rozoz;
        }
    }

    // Borrowed from the application and set in SetUp.
    COrmelFrame* frame = nullptr;
    RecordingView view;
};

} // namespace

TEST_F(FrameFixture, CommandsSendTheirCodes)
{
    // Set before the table because command 1670 depends on it: 256 is sent with OpenGL, 64 further
    // down without it.
    Settings().useOpenGL = 1;
    struct Case
    {
        int command;
        std::vector<Received> expected;
    };
    const Case cases[] = {
        {32794, {Setting(14, 1)}}, {32796, {Setting(14, 3)}}, {32797, {Setting(14, 4)}},
        {32793, {Setting(14, 0)}}, {32944, {Setting(25, 0)}}, {33226, {Setting(25, 0)}},
        {33237, {Setting(25, 0)}}, {1007, {Setting(1, 0)}},   {1670, {Setting(5, 256)}},
        {1668, {Setting(5, 64)}},
    };
    // The commands run in table order on one frame, so their effects add up, and the settings
    // checked after the loop are the result of the whole table. The command is printed with a
    // failure, since several rows expect the same message.
    for (const Case& c : cases) {
        frame->Router().Execute(c.command);
        EXPECT_EQ(Take(), c.expected) << c.command;
    }
    EXPECT_EQ(Settings().fieldOfView, 70);
    EXPECT_EQ(Settings().previewWeather, 4);
    EXPECT_EQ(Settings().showVegetation, 0);
    // The last row to send setting 14 is 32793 with value 0, and the frame's own mode has to agree
    // with it.
    EXPECT_EQ(frame->EditMode(), 0);

    // Edit Walls needs drag or parallel race rules; greyed, its tool tip says where they are set.
    frame->Router().Execute(33246);
    EXPECT_TRUE(Take().empty());
    QAction* walls = frame->Router().Action(33246);
    ASSERT_TRUE(walls);
    EXPECT_FALSE(walls->isEnabled());
    EXPECT_TRUE(walls->toolTip().startsWith("Edit Walls (off: ")) << walls->toolTip().toStdString();
    EXPECT_TRUE(walls->toolTip().contains("Track Components"));
    // The rule is changed directly in the document and the command run before UpdateUi. It must
    // work although the action was last seen greyed; only the tool tip waits for the refresh.
    app->Document()->track.raceRulesMode = kRaceRulesParallel;
    frame->Router().Execute(33246);
    EXPECT_EQ(Take(), std::vector<Received>{Setting(14, 5)});
    frame->Router().UpdateUi();
    EXPECT_EQ(walls->toolTip(), "Edit Walls");
    // The brush's altitude field says how to lower the ground.
    EXPECT_TRUE(Control<QLineEdit>(Bar(kTerrainToolsBar), 1114)->toolTip().contains("a negative amount lowers it"));
    // Without OpenGL the view distance is at most 128.
    Settings().useOpenGL = 0;
    // The same command sent 256 in the table above, while OpenGL was on.
    frame->Router().Execute(1670);
    EXPECT_EQ(Take(), std::vector<Received>{Setting(5, 64)});
    Settings().gridSize = 200;
    // With a grid size of 200, command 1668 sends the limit of 128, where it sent 64 in the table.
    frame->Router().Execute(1668);
    EXPECT_EQ(Take(), std::vector<Received>{Setting(5, 128)});
}

TEST_F(FrameFixture, BarControlsSendTheirCodes)
{
    // Terrain tool radios send (not post) setting 10.
    Control<QAbstractButton>(Bar(kTerrainToolsBar), 1103)->click();
    // Reads the recording without a flush, which is what tells a sent message from a posted one.
    // Take() would deliver posted messages first and hide the difference, so it is called only
    // afterwards, to empty the recording.
    EXPECT_EQ(view.received.front(), Setting(10, 3));
    Take();
    EXPECT_EQ(Settings().edit[1], 3);

    Control<QLineEdit>(Bar(kTerrainToolsBar), 1108)->setText("7");
    EXPECT_EQ(Take(), std::vector<Received>{Note(11, 7)});
    // Above the brush limit the spin corrects the field, which then sends the limit.
    Control<QLineEdit>(Bar(kTerrainToolsBar), 1110)->setText("40");
    // Exactly one message is expected, so the 40 that was typed must not reach the view ahead of
    // the corrected 25.
    EXPECT_EQ(Take(), std::vector<Received>{Note(12, 25)});

    // Classic 8-bit altitude: whole steps times 256.
    Control<QLineEdit>(Bar(kTerrainToolsBar), 1114)->setText("10");
    EXPECT_EQ(Take(), std::vector<Received>{Note(19, 2560)});

    auto* paintMode = Control<QCheckBox>(Bar(kTextureToolsBar), 1121);
    paintMode->click();
    // The box's first state is not assumed: the expected value is read back after the click.
    EXPECT_EQ(Take(), std::vector<Received>{Setting(27, paintMode->isChecked() ? 1 : 0)});
    // Leaves the box ticked whichever way the click went. setChecked does not emit clicked, so a
    // handler on that signal adds no message to the next check.
    paintMode->setChecked(true);
    Control<QLineEdit>(Bar(kTextureToolsBar), 1117)->setText("12");
    EXPECT_EQ(Take(), std::vector<Received>{Note(28, 12)});

    // Radio 1083 sends course 2; its neighbour 1084 is the one ticked for course 3 in the
    // notification test.
    Control<QRadioButton>(Bar(kCourseToolsBar), 1083)->click();
    EXPECT_EQ(Take(), std::vector<Received>{Setting(23, 2)});
    auto* always = Control<QCheckBox>(Bar(kCourseToolsBar), 1086);
    always->click();
    EXPECT_EQ(Take(), std::vector<Received>{Setting(24, always->isChecked() ? 1 : 0)});

    auto* sides = Control<QCheckBox>(Bar(kGroundboxToolsBar), 1238);
    sides->click();
    EXPECT_EQ(Take(), std::vector<Received>{Setting(32, 2)});
    // The two check boxes exclude each other: 1238 sends 2, 1240 sends 4, and ticking the second
    // clears the first without a further message.
    Control<QCheckBox>(Bar(kGroundboxToolsBar), 1240)->click();
    EXPECT_EQ(Take(), std::vector<Received>{Setting(32, 4)});
    EXPECT_FALSE(sides->isChecked());

    // Classic ground box: top 200 over bottom 64 is sent in 1/128 ft.
    Control<QLineEdit>(Bar(kGroundboxToolsBar), 1171)->setText("200");
    // 200 * 256 = 51200.
    EXPECT_EQ(Take(), std::vector<Received>{Note(31, 200 * 256)});
    // A bottom equal to the top is refused: the spin goes to top - 1, which is then sent.
    Control<QLineEdit>(Bar(kGroundboxToolsBar), 1173)->setText("200");
    // 199 * 256 = 50944. As with the brush limit, only the corrected value is sent, not the 200
    // that was typed.
    EXPECT_EQ(Take(), std::vector<Received>{Note(30, 199 * 256)});

    // The View Controls boxes work with OpenGL only.
    Settings().useOpenGL = 1;
    // The boxes take their enabled state from this refresh. click() does nothing on a disabled
    // button, so without it no message would come.
    frame->Router().UpdateUi();
    Control<QCheckBox>(Bar(kViewControlsBar), 1384)->click();
    EXPECT_EQ(Take(), std::vector<Received>{Setting(25, 0)});
}

TEST_F(FrameFixture, NotificationsRelayAndFillPanes)
{
    struct Case
    {
        int code;
        std::intptr_t value;
        std::vector<Received> expected;
    };
    // Each row gives a code notified to the frame, its value, and what the view then gets. The
    // value passes through unchanged, -1 included. Code 1342 is the special one: value 0 adds a
    // second message, 25, after 36, while value 4 sends 36 alone.
    const Case cases[] = {
        {1016, 5, {Note(9, 5)}},  {1039, 6, {Note(18, 6)}}, {1078, -1, {Note(20, -1)}},
        {1080, 3, {Note(21, 3)}}, {1092, 1, {Note(34, 1)}}, {1278, 0, {Note(39, 0)}},
        {1343, 2, {Note(22, 2)}}, {1344, 8, {Note(26, 8)}}, {1342, 0, {Note(36, 0), Note(25, 0)}},
        {1342, 4, {Note(36, 4)}},
    };
    for (const Case& c : cases) {
        frame->Notify(c.code, c.value);
        EXPECT_EQ(Take(), c.expected) << c.code;
    }

    int rect[4] = {0, 0, 0, 0};
    frame->NotifySelectionRect(rect);
    // 10 and 13 are the first and last numbers RecordingView writes for code 35. They are read
    // without a flush, so the view must have answered before NotifySelectionRect returned.
    EXPECT_EQ(rect[0], 10);
    EXPECT_EQ(rect[3], 13);
    // Drops the recorded code 35, whose value is the address of the local array.
    Take();

    frame->Notify(1196, 12);
    frame->Notify(1197, 34);
    frame->Notify(1198, 56);
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_X), "X: 12");
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_Y), "Y: 34");
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_Z), "Z: 56");
    frame->Notify(1681, 1000);
    // At 256 units to a step, 1000 / 256 is about 3.9, so the pane rounds to 4; cutting off would
    // show 3.
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_GROUND), "Ground 4 steps");
    // The largest 32-bit value stands for no ground height and blanks the pane instead of showing
    // a huge number.
    frame->Notify(1681, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_GROUND), "");
    frame->NotifyTextureName("GRASS1.RAW");
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_TEXTURE), "GRASS1.RAW");

    // Course selection from the view: course 3, always show, set the radios.
    frame->Notify(1653, 0x200 | 0x100 | 3);
    EXPECT_TRUE(Control<QRadioButton>(Bar(kCourseToolsBar), 1084)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(Bar(kCourseToolsBar), 1086)->isChecked());
    EXPECT_TRUE(Control<QComboBox>(Bar(kCourseToolsBar), 1652)->isEnabled());
}

TEST_F(FrameFixture, SlidersSendOnlyWhenMoved)
{
    auto* gamma = Control<platform::Trackbar>(Bar(kViewControlsBar), 1001);
    // The slider has not moved since the start, so a notification alone must send nothing.
    frame->OnSliderNotify(1001);
    EXPECT_TRUE(Take().empty());
    gamma->setValue(15);
    frame->OnSliderNotify(1001);
    // The view gets the raw slider position, while the setting and the label hold a tenth of it:
    // 15 becomes 1.5.
    EXPECT_EQ(Take(), std::vector<Received>{Setting(3, 15)});
    EXPECT_FLOAT_EQ(Settings().gamma, 1.5f);
    EXPECT_EQ(Control<QLabel>(Bar(kViewControlsBar), 1002)->text().toStdString(), "Gamma 1.5");

    // A grid change in view-distance mode 1 updates label and setting but sends nothing.
    Settings().viewDistanceMode = 1;
    auto* grid = Control<platform::Trackbar>(Bar(kViewControlsBar), 1006);
    grid->setValue(4);
    frame->OnSliderNotify(1006);
    EXPECT_TRUE(Take().empty());
    // Position 4 means a grid size of 32, so the setting holds the converted size, not the
    // position.
    EXPECT_EQ(Settings().gridSize, 32);
}

TEST_F(FrameFixture, ObjectKeysSendSteps)
{
    // The keys are tested in the object mode. Take() then drops the mode message, setting 14, so
    // that only the key steps are compared.
    frame->Router().Execute(32796);
    Take();
    frame->OnChar('D');
    frame->OnChar('C');
    frame->OnChar('1');
    frame->OnChar(platform::VK_OEM_6);
    frame->OnChar('B');
    // One message per key, in the order pressed: D and C step code 41 up and down by 10000, 1
    // sends 45, VK_OEM_6 adds 100 on 38 and B takes 100 off on 43.
    EXPECT_EQ(Take(), (std::vector<Received>{Note(41, 10000), Note(41, -10000), Note(45, 1), Note(38, 100),
                                             Note(43, -100)}));
    // Tab turns the orientation slider, after 7 back to 0.
    auto* orientation = Control<platform::Trackbar>(Bar(kTerrainToolsBar), 1112);
    orientation->setValue(7);
    frame->OnChar(platform::VK_TAB);
    EXPECT_EQ(orientation->value(), 0);
}

TEST_F(FrameFixture, ProgramOptionsAfterOk)
{
    platform::ScriptedPrompts prompts;
    // The script has to be registered before the command runs, because Execute opens the dialog
    // and returns only after it closes. The lambda plays the user: it picks a size and accepts.
    prompts.ExpectDialog("Program Options", [](QDialog& sheet) {
        Control<QRadioButton>(&sheet, 1097)->click(); // 800 x 600
        sheet.accept();
        return platform::IDOK;
    });
    frame->Router().Execute(32818);
    EXPECT_EQ(Settings().displaySize, 1);
    // Code 37 packs the size into one number, width in the low 16 bits and height above: 800 + 600
    // * 65536 = 39322400. Code 40 carries the display size index and comes first.
    EXPECT_EQ(Take(), (std::vector<Received>{Note(40, 1), Note(37, 800 + 600 * 65536)}));
}

TEST_F(FrameFixture, WireFrameCyclesClearTickedThirdState)
{
    auto* wire = Control<QCheckBox>(Bar(kViewControlsBar), 1026);
    // A known start, so that three clicks go once round the cycle and end at 0 again. After each
    // click the value sent and the value kept in edit[0] must agree.
    wire->setCheckState(Qt::Unchecked);
    for (int expected : {1, 2, 0}) {
        wire->click();
        EXPECT_EQ(Take(), std::vector<Received>{Setting(13, expected)});
        EXPECT_EQ(Settings().edit[0], expected);
    }
}

TEST_F(FrameFixture, BarTogglesFollowTheBars)
{
    // The overview map is tested by its pointer, not its visibility: switched off, the frame
    // returns null, and switching it on gives a window again. The dialog bars below stay in place
    // and are only hidden.
    ASSERT_NE(frame->OverviewMap(), nullptr);
    frame->Router().Execute(32771);
    EXPECT_EQ(frame->OverviewMap(), nullptr);
    frame->Router().Execute(32771);
    EXPECT_NE(frame->OverviewMap(), nullptr);

    // In the object mode the Edit Tools Bar command has no bar to toggle.
    frame->Router().Execute(32796);
    QDockWidget* terrain = frame->DialogBar(kTerrainToolsBar);
    EXPECT_TRUE(terrain->isHidden());
    frame->Router().Execute(32782);
    EXPECT_TRUE(terrain->isHidden());
    // Back in mode 0 the terrain bar shows again by itself, and now the same toggle command hides
    // it.
    frame->Router().Execute(32793);
    EXPECT_FALSE(terrain->isHidden());
    frame->Router().Execute(32782);
    EXPECT_TRUE(terrain->isHidden());
}
