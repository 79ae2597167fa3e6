// Object nudges through the frame's notifications and the keys, and the
// view's side of the Object Properties window and the Group Properties dialog,
// driven through scripted stand-ins of the two windows.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "platform/WinCodes.h"
#include "track/ObjectNudges.h"
#include "view/ObjectPropertiesWindow.h"
#include "view/OrmelView.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One degree in radians. Objects keep phi, theta and psi in radians, so the checks divide by this
// to compare in degrees.
constexpr double kDegree = kObjectAnglePi / 180.0;

// Shared log of the calls the view makes on the scripted window, in order. It lives outside the
// window so that the entries, "destroy" included, can still be read after the window has deleted
// itself.
std::vector<std::string> calls;

// Puts nothing on the screen. Tests write the public fields directly, as a user's typing would,
// and then read from the log what the view asked of the window.
struct ScriptedPropertiesWindow : ObjectPropertiesWindow
{
    bool Create(QWidget*) override
    {
        calls.push_back("create");
        return createSucceeds;
    }
    void Show() override { calls.push_back("show"); }
    void BringToFront() override { calls.push_back("front"); }
    void LoadFromObject() override
    {
        // Loading makes the fields match the object again, so nothing is pending afterwards. A
        // close that follows an apply therefore does not apply a second time.
        calls.push_back("load");
        pendingEdits = false;
    }
    bool ApplyEdits() override
    {
        // False stands for a window that refuses its contents. There are no controls to read,
        // because the test has already put the values in the fields.
        calls.push_back("apply");
        return !refuse;
    }
    void RefreshFromObject() override { calls.push_back("refresh"); }
    void RevertLiveEdits() override { calls.push_back("revert"); }
    // Logs the message text itself, so a test finds the wording at the place in the sequence where
    // it was shown.
    void ShowMessage(const std::string& text, const std::string&, int) override { calls.push_back(text); }
    void DestroyWindow() override
    {
        // The window frees itself here, so the caller must no longer hold it in the unique_ptr the
        // factory returned, and pointers a test kept are dangling from now on.
        calls.push_back("destroy");
        delete this;
    }

    // Static because the view makes the window through the factory, so a test has no instance to
    // set up beforehand. The values outlive a test, which is why SetUp resets them.
    static inline bool createSucceeds = true;
    static inline bool refuse = false;
};

// Plays a user who fills in the fields one after the other and then leaves with OK or Cancel. The
// script holds pairs of field index and value, with indexes from 0 to 7 to fit the arrays below.
struct ScriptedGroupDialog : GroupPropertiesDialog
{
    bool RunModal(QWidget*) override
    {
        // Copies only the values the view filled in, before the script changes anything. The
        // static copy can still be read once the dialog is gone.
        opened = *this;
        // Edited marks add up from step to step: with the script {1, 9.5}, {5, 30}, {2, 45} the
        // first preview carries one field, the second two and the third three.
        for (auto& [field, value] : script) {
            edited[std::size_t(field)] = true;
            values[std::size_t(field)] = value;
            if (view)
                view->ApplyGroupProperties(*this); // the live preview
        }
        // The snapshot has to be measured while the dialog is still running, because the view
        // empties it when the dialog has ended.
        if (previewSeen)
            *previewSeen = view->CurrentGroupSnapshot().size();
        return ok;
    }
    bool IsFieldEdited(int field) const override { return edited[std::size_t(field)]; }
    double FieldValue(int field) const override { return values[std::size_t(field)]; }

    std::vector<std::pair<int, double>> script;
    std::array<bool, 8> edited{};
    std::array<double, 8> values{};
    bool ok = true;
    std::size_t* previewSeen = nullptr;
    static inline GroupPropertiesValues opened;
};

// Runs each test against a started application, with the view in the objects mode and no window or
// dialog factory set. Tests that need one install it themselves.
class ViewObjectEditTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        // The mode is global, so it is cleared before and after each test; otherwise one test that
        // switches it on would block the edits of the next.
        ViewOnlyMode() = false;
        calls.clear();
        ScriptedPropertiesWindow::createSucceeds = true;
        ScriptedPropertiesWindow::refuse = false;
        ASSERT_TRUE(Start("ormel-objedit-"));
        view = app->Frame()->View();
        ASSERT_NE(view, nullptr);
        doc = app->Document();
        ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
        // The object keys act only in this edit mode, so the tests start in it.
        Setting(14, kEditObjects);
    }
    void TearDown() override
    {
        // The factories are static and outlive the view. The group factory also captures locals of
        // its test by reference, and those are already gone at this point, so it must not be
        // called again.
        COrmelView::SetObjectPropertiesWindowFactory(nullptr);
        COrmelView::SetGroupPropertiesDialogFactory(nullptr);
        ViewOnlyMode() = false;
        Stop();
    }
    void Setting(int code, std::intptr_t value)
    {
        // The setting goes through the event queue. Delivering the queue right here lets the
        // caller check the result on its next line.
        app->Frame()->PostViewSetting(code, value);
        QCoreApplication::sendPostedEvents();
    }
    void Notify(int code, std::intptr_t value)
    {
        app->Frame()->PostViewNotify(code, value);
        QCoreApplication::sendPostedEvents();
    }
    CTrackPOD& Track() { return doc->track; }
    TrackObject& Add(int slot, int type = kObjectDefault)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = type;
        // Taken before the move. Handing over the unique_ptr does not move the object itself, so
        // the reference stays good for as long as the track keeps the object.
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        Track().PlaceObjectOnGround(ref);
        return ref;
    }
    void UseScriptedWindow()
    {
        COrmelView::SetObjectPropertiesWindowFactory(
            [] { return std::make_unique<ScriptedPropertiesWindow>(); });
    }
    // Tab-free key press and release as the keyboard delivers them.
    void Key(int vk, bool shift = false, bool control = false)
    {
        // A key can act on its press or on its release, so both are sent, followed by the timer
        // tick that makes the next call independent of this one.
        view->OnKeyDown(vk, shift, control);
        view->OnKeyUp(vk);
        view->OnTimer(kViewTimer); // the one-shot guard ends with the tick
    }

    COrmelView* view = nullptr;
    COrmelDoc* doc = nullptr;
};

} // namespace

TEST_F(ViewObjectEditTest, NotificationsAndKeysNudgeTheSelectedObjects)
{
    // The first and the third object get selected; the second stays out and shows that a nudge
    // reaches the selection only.
    TrackObject& a = Add(0);
    TrackObject& b = Add(1);
    TrackObject& c = Add(2);
    view->SetCurrentObject(0);
    view->SelectObject(2, true);
    // Cleared after the setup, so that the flag seen further down can only come from the nudges.
    doc->SetModifiedFlag(false);

    Notify(41, 64000); // one cell east
    Notify(42, -500);  // a quarter foot south
    Notify(38, 250);   // two and a half steps up
    Notify(43, 1500);  // pitch 15 degrees
    Notify(44, -100);  // tilt -1 degree
    for (const TrackObject* o : {&a, &c}) {
        // Moves arrive in thousandths of a unit: 64000 is 64 units.
        EXPECT_EQ(o->x, 8192 + 64);
        // -500 is half a unit. 8192 - 0.5 is stored as 8191 plus 128/256, so the fraction counts
        // upwards even for a move towards smaller z.
        EXPECT_EQ(o->z, 8191);
        EXPECT_EQ(o->zFraction, 128);
        int32_t whole = 0, fraction = 0;
        Track().GetObjectClearance(*o, whole, fraction);
        // Heights arrive in hundredths: 250 is 2.5, which is 2 whole and 128/256.
        EXPECT_EQ(whole, 2);
        EXPECT_EQ(fraction, 128);
        EXPECT_NEAR(o->phi / kDegree, 15.0, 1e-4);
        // Angles arrive in hundredths of a degree and are kept within one turn, so -1 degree reads
        // as 359.
        EXPECT_NEAR(o->theta / kDegree, 359.0, 1e-4);
    }
    EXPECT_EQ(b.x, 8192);
    EXPECT_EQ(b.heightAboveGround, 0);
    EXPECT_TRUE(doc->IsModified());

    // R turns by the keyboard step, T the other way: 1 degree, Shift 10, Control 0.1.
    Key('R');
    EXPECT_NEAR(a.psi / kDegree, 1.0, 1e-4);
    Key('T', true);
    // 1 - 10 = -9, which wraps to 351. The next key adds 0.1 and is read from the other selected
    // object, showing that both turn together.
    EXPECT_NEAR(a.psi / kDegree, 351.0, 1e-3);
    Key('R', false, true);
    EXPECT_NEAR(c.psi / kDegree, 351.1, 1e-3);
    EXPECT_EQ(b.psi, 0.0f);

    // Outside the objects mode the keys leave the objects alone.
    Setting(14, kEditTerrain);
    // Selected again after the mode change, so that R does nothing because of the mode and not for
    // lack of a current object.
    view->SetCurrentObject(0);
    const float kept = a.psi;
    Key('R');
    EXPECT_EQ(a.psi, kept);

    // Nothing moves in the view-only mode.
    ViewOnlyMode() = true;
    Notify(41, 64000);
    Notify(38, 100);
    EXPECT_EQ(a.x, 8192 + 64);
}

TEST_F(ViewObjectEditTest, AKeyWhosePressWentToABoxDoesNotActAgainInTheView)
{
    // With a factory and a current object in place, a stray Enter would open a window and a stray
    // Delete would empty slot 3, so the checks below can notice either.
    UseScriptedWindow();
    Add(3);
    view->SetCurrentObject(3);
    view->setFocus();

    // A box over the view takes the key going down (Enter closes it through its
    // default button); the focus is back in the view when the key comes up.
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closesTheBox;
    };
    // QDialog presses its default button for a plain Return and for Enter with the keypad
    // modifier, hence the modifier in the second case. Delete does not close the box.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Delete, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QDialog box(app->Frame());
        auto* ok = new QPushButton("OK", &box);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        box.show();
        QTest::keyPress(&box, c.key, c.modifiers);
        EXPECT_EQ(box.isVisible(), !c.closesTheBox);
        // Needed for Delete, which left the box open; for the other two it changes nothing.
        box.hide();
        // The view gets a release without having seen the press, and must ignore it.
        QTest::keyRelease(view, c.key, c.modifiers);
        EXPECT_EQ(view->PropertiesWindow(), nullptr);
        EXPECT_NE(Track().objects.Get(3), nullptr);
        EXPECT_TRUE(calls.empty());
    }

    // A key the view took going down still acts when it comes up.
    QTest::keyPress(view, Qt::Key_Delete);
    QTest::keyRelease(view, Qt::Key_Delete);
    EXPECT_EQ(Track().objects.Get(3), nullptr);
    Add(4);
    view->SetCurrentObject(4);
    QTest::keyPress(view, Qt::Key_Return);
    QTest::keyRelease(view, Qt::Key_Return);
    ASSERT_NE(view->PropertiesWindow(), nullptr);
    EXPECT_EQ(view->PropertiesWindow()->object, Track().objects.Get(4));

    // Pressed in the view, released after the focus went away and came back: not the view's.
    view->OnTimer(kViewTimer);
    view->DestroyObjectPropertiesWindow();
    calls.clear();
    QTest::keyPress(view, Qt::Key_Return);
    // Focus events are sent straight to the view, so the loss and return of focus between press
    // and release do not depend on the desktop.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(view, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(view, &in);
    QTest::keyRelease(view, Qt::Key_Return);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
}

TEST_F(ViewObjectEditTest, PropertiesWindowOpensOnceAndFollowsItsObject)
{
    Add(0);
    Add(3);
    view->SetCurrentObject(3);
    // A second selected object, so that clearing the multi-selection on opening can be seen.
    view->SelectObject(0, true);

    // No window yet: Enter does nothing.
    Key(platform::VK_RETURN);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    EXPECT_TRUE(view->IsObjectSelected(0));

    UseScriptedWindow();
    Key(platform::VK_RETURN);
    ObjectPropertiesWindow* window = view->PropertiesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->object, Track().objects.Get(3));
    EXPECT_EQ(window->view, view);
    EXPECT_EQ(view->GetObjectPropertiesIndex(), 3);
    EXPECT_FALSE(view->IsObjectSelected(0)); // the multi-selection is cleared
    EXPECT_TRUE(view->ObjectPropertiesOpen());
    // The log below has a single "create": the second call finds the open window and only raises
    // it.
    view->OnObjectProperties(); // again: brought forward, no second window
    EXPECT_EQ(view->PropertiesWindow(), window);
    EXPECT_EQ(calls, (std::vector<std::string>{"create", "show", "front"}));

    // The commands that would renumber or delete its object wait.
    view->OnDeleteObjects();
    EXPECT_NE(Track().objects.Get(3), nullptr);

    // A nudge refreshes it.
    calls.clear();
    // Only a refresh is expected. A load would also reset pendingEdits and so forget what the user
    // has typed but not yet applied.
    Notify(45, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh"}));

    // Its object leaves the track: gone at the next tick.
    calls.clear();
    // The window now refers to an object that is no longer in the track. The log shows "destroy"
    // alone, so neither a revert nor an apply is tried for it.
    Track().objects.Take(3);
    view->OnTimer(kViewTimer);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"destroy"}));
    EXPECT_FALSE(view->ObjectPropertiesOpen());

    // A window that cannot be made is dropped without a word.
    ScriptedPropertiesWindow::createSucceeds = false;
    view->SetCurrentObject(0);
    view->OnObjectProperties();
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
}

TEST_F(ViewObjectEditTest, ApplyWritesTheWindowsValuesAndCloseRevertsOrApplies)
{
    TrackObject& a = Add(2);
    // An uneven position with a fraction, so that an apply that rewrote x or dropped its fraction
    // would show.
    a.x = 5000;
    a.xFraction = 7;
    UseScriptedWindow();
    view->SetCurrentObject(2);
    view->OnObjectProperties();
    ObjectPropertiesWindow* window = view->PropertiesWindow();
    ASSERT_NE(window, nullptr);

    // Nothing pending: nothing applied.
    calls.clear();
    EXPECT_TRUE(view->ApplyObjectPropertiesWindow());
    EXPECT_TRUE(calls.empty());

    // Set by hand in place of typing. Without it the apply returns true and touches nothing, as
    // just checked.
    window->pendingEdits = true;
    window->typeIndex = 15;     // Ramp
    window->positionX = -1.0f;  // x unchanged
    window->positionY = 300.5f; // z 300 and a half
    window->heightAboveGround = 4.25f;
    window->orientationDegrees = 90.0f;
    window->mass = 1500;
    window->width = 10;
    window->length = 12;
    window->height = 3;
    window->level = 2;
    window->continuousSoundPath = "/tmp/x.wav";
    calls.clear();
    doc->SetModifiedFlag(false);
    EXPECT_TRUE(view->ApplyObjectPropertiesWindow());
    // The window is asked first and can still refuse. The load afterwards shows it the stored
    // values and clears pendingEdits.
    EXPECT_EQ(calls, (std::vector<std::string>{"apply", "load"}));
    EXPECT_EQ(a.type, kObjectRamp);
    EXPECT_EQ(a.x, 5000);
    EXPECT_EQ(a.xFraction, 7);
    EXPECT_EQ(a.z, 300);
    // 300.5 splits into 300 and 128/256; in the same way the height 4.25 becomes 4 and 64/256.
    EXPECT_EQ(a.zFraction, 128);
    int32_t whole = 0, fraction = 0;
    Track().GetObjectClearance(a, whole, fraction);
    EXPECT_EQ(whole, 4);
    EXPECT_EQ(fraction, 64);
    EXPECT_FLOAT_EQ(a.psi, float(90 * kDegree));
    EXPECT_EQ(a.mass, 1500.0f);
    EXPECT_EQ(a.width, 10);
    // The window's level is stored as the object's priority.
    EXPECT_EQ(a.priority, 2);
    // The path is used up by the apply, so a later apply does not find the same file again.
    EXPECT_TRUE(window->continuousSoundPath.empty());
    EXPECT_EQ(view->CurrentObject(), 2);
    EXPECT_TRUE(doc->IsModified());

    // A refusal keeps the window open; OK then does nothing.
    ScriptedPropertiesWindow::refuse = true;
    // The apply cleared this flag. With nothing pending the window would not be asked, and its
    // refusal would never come up.
    window->pendingEdits = true;
    EXPECT_FALSE(view->CloseObjectPropertiesWindow(true, false));
    EXPECT_EQ(view->PropertiesWindow(), window);

    // Cancel puts back the live edits and closes.
    calls.clear();
    // Closes although the window still refuses and has edits pending, because Cancel reverts
    // without asking for an apply.
    EXPECT_TRUE(view->ClosePropertiesWindow(false, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"revert", "destroy"}));
    EXPECT_EQ(view->PropertiesWindow(), nullptr);

    // A change of edit mode applies and closes.
    ScriptedPropertiesWindow::refuse = false;
    view->SetCurrentObject(2);
    view->OnObjectProperties();
    ASSERT_NE(view->PropertiesWindow(), nullptr);
    view->PropertiesWindow()->pendingEdits = true;
    view->PropertiesWindow()->mass = 77;
    calls.clear();
    // The window must no longer refuse by now. The mass reaches the object before the window is
    // destroyed, so the mode change loses no typed value.
    Setting(14, kEditTerrain);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    EXPECT_EQ(a.mass, 77.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"apply", "load", "destroy"}));
}

TEST_F(ViewObjectEditTest, CheckpointContextNamesTheOtherCheckpointsAndTheLead)
{
    Track().raceRulesMode = kRaceRulesParallel;
    // Slots 1, 2 and 4 share number 3 and the same split, which makes them copies of one
    // checkpoint; slots 0 and 3 stand alone.
    const int numbers[] = {0, 3, 3, 1, 3};
    for (int slot = 0; slot < 5; ++slot) {
        TrackObject& cp = Add(slot, kObjectCheckpoint);
        cp.checkpointNumber = numbers[slot];
        cp.checkpointSplit = numbers[slot] == 3 ? 1 : 0;
    }
    Add(5); // not a checkpoint
    UseScriptedWindow();
    view->SetCurrentObject(1);
    view->OnObjectProperties();
    ASSERT_NE(view->PropertiesWindow(), nullptr);
    // This reference is good only until the window is closed below, since closing deletes the
    // window.
    ObjectPropertiesWindow& lead = *view->PropertiesWindow();
    EXPECT_EQ(lead.raceRulesMode, kRaceRulesParallel);
    // Slot 1 leaves itself out and the plain object in slot 5 does not count, so slots 0, 2, 3 and
    // 4 give 0, 3, 1, 3 in slot order.
    EXPECT_EQ(lead.otherCheckpointNumbers, (std::vector<int32_t>{0, 3, 1, 3}));
    EXPECT_TRUE(lead.hasCopies);
    // The lead is the copy in the lowest slot: 1 comes before 2 and 4. Opened on slot 4, the same
    // group has copies but is not led by it.
    EXPECT_TRUE(lead.isLead);

    view->ClosePropertiesWindow(false, 0);
    view->SetCurrentObject(4);
    view->OnObjectProperties();
    ASSERT_NE(view->PropertiesWindow(), nullptr);
    EXPECT_TRUE(view->PropertiesWindow()->hasCopies);
    EXPECT_FALSE(view->PropertiesWindow()->isLead);

    // Without race rules neither flag is set.
    view->ClosePropertiesWindow(false, 0);
    // Changed while no window is open, because the flags are filled in when a window opens.
    Track().raceRulesMode = kRaceRulesNone;
    view->SetCurrentObject(1);
    view->OnObjectProperties();
    EXPECT_FALSE(view->PropertiesWindow()->hasCopies);
    EXPECT_FALSE(view->PropertiesWindow()->isLead);
}

TEST_F(ViewObjectEditTest, GroupPropertiesFillsSharedValuesPreviewsAndAppliesOnOk)
{
    TrackObject& a = Add(0);
    TrackObject& b = Add(1);
    TrackObject& ramp = Add(2, kObjectRamp);
    TrackObject& model = Add(3);
    model.SetModelName("TREE.BIN");
    // The four objects agree on mass, level and impact sound but differ in height, width, type and
    // continuous sound. Shared values are shown in the dialog and differing ones are left blank.
    a.mass = b.mass = ramp.mass = model.mass = 500.0f;
    b.heightAboveGround = 3;
    // The ground position depends on the height above ground, so it is worked out again after the
    // change.
    Track().PlaceObjectOnGround(b);
    b.width = 5;
    model.width = 9;
    a.priority = b.priority = ramp.priority = model.priority = 1;
    a.SetContinuousSound("HUM.WAV");
    view->SetCurrentObject(0);
    for (int slot : {1, 2, 3})
        view->SelectObject(slot, true);

    // No dialog yet: nothing happens.
    view->OnGroupProperties();

    std::size_t preview = 0;
    auto script = std::make_shared<std::vector<std::pair<int, double>>>();
    bool ok = false;
    // The lambda runs anew each time the dialog opens and reads the locals by reference, so
    // changing the script or ok later is enough without setting another factory.
    COrmelView::SetGroupPropertiesDialogFactory([&] {
        auto dialog = std::make_unique<ScriptedGroupDialog>();
        dialog->script = *script;
        dialog->ok = ok;
        dialog->previewSeen = &preview;
        return dialog;
    });

    // Cancel after a preview leaves everything as it was.
    *script = {{1, 9.5}, {5, 30}, {2, 45}};
    // Copies by value, because the previews change the live objects.
    const TrackObject keptA = a, keptB = b;
    view->OnGroupProperties();
    // Refers to the static copy, which the next dialog overwrites, so these checks have to come
    // before the second run.
    const GroupPropertiesValues& opened = ScriptedGroupDialog::opened;
    // The current object and the three selected ones.
    EXPECT_EQ(preview, 4u);
    EXPECT_EQ(opened.fields[0], "500");
    EXPECT_TRUE(opened.fields[1].empty()); // the heights differ
    EXPECT_EQ(opened.fields[2], "0.00");
    EXPECT_TRUE(opened.fields[5].empty()); // 64, 5 and the ramp's 64 differ
    EXPECT_EQ(opened.fields[6], "64");     // the model's size takes no part
    EXPECT_TRUE(opened.sizesApply);
    // Default and ramp objects are mixed, so no single type can be shown.
    EXPECT_EQ(opened.typeIndex, -1);
    EXPECT_EQ(opened.level, 1);
    EXPECT_TRUE(opened.continuousSound.empty());
    EXPECT_EQ(opened.impactSound, "NULL");
    EXPECT_EQ(opened.typeNames.size(), 17u);
    // The previewed height of 9.5 had moved the object, so both the whole and the fractional part
    // must be back.
    EXPECT_EQ(a.y, keptA.y);
    EXPECT_EQ(a.yFraction, keptA.yFraction);
    EXPECT_EQ(a.psi, keptA.psi);
    EXPECT_EQ(b.width, keptB.width);
    // Emptied after use, so that a later Cancel cannot put back values from this run.
    EXPECT_TRUE(view->CurrentGroupSnapshot().empty());

    // OK applies the edited fields to every object; sizes skip the model.
    ok = true;
    *script = {{0, 750}, {5, 30}, {2, 45}};
    doc->SetModifiedFlag(false);
    view->OnGroupProperties();
    for (const TrackObject* o : {&a, &b, &ramp, &model}) {
        EXPECT_EQ(o->mass, 750.0f);
        EXPECT_FLOAT_EQ(o->psi, float(45 * kDegree));
    }
    EXPECT_EQ(a.width, 30);
    EXPECT_EQ(b.width, 30);
    EXPECT_EQ(model.width, 9);
    // The new script has no height, so the differing heights stay as they are and are not evened
    // out.
    EXPECT_EQ(b.heightAboveGround, 3); // field 1 not edited
    EXPECT_TRUE(doc->IsModified());

    // Blocked while the Object Properties window is open.
    UseScriptedWindow();
    view->OnObjectProperties();
    ASSERT_NE(view->PropertiesWindow(), nullptr);
    *script = {{0, 1}};
    // If the dialog ran, its script would set the mass to 1; the 750 from before shows that it did
    // not.
    view->OnGroupProperties();
    EXPECT_EQ(a.mass, 750.0f);
}

TEST_F(ViewObjectEditTest, ApplyingCheckpointsRenumbersLimitsTypesAndMovesTheLead)
{
    // Race rules off: 7 becomes 2, the others from 2 on move up, all are numbered 0..n-1.
    for (int slot = 0; slot < 8; ++slot)
        Add(slot, kObjectCheckpoint).checkpointNumber = slot;
    // Follows the object by address, since renumbering moves it to another slot.
    TrackObject* edited = Track().objects.Get(7);
    UseScriptedWindow();
    view->SetCurrentObject(7);
    view->OnObjectProperties();
    ObjectPropertiesWindow* window = view->PropertiesWindow();
    ASSERT_NE(window, nullptr);
    window->pendingEdits = true;
    window->typeIndex = kObjectCheckpoint;
    window->checkpointNumber = 2;
    EXPECT_TRUE(view->ApplyObjectPropertiesWindow());
    // The edited checkpoint takes number 2 and the old 2 to 6 become 3 to 7. Slots are put in the
    // same order, so slot and number agree again.
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(Track().objects.Get(slot)->checkpointNumber, slot);
    EXPECT_EQ(Track().objects.Get(2), edited);
    // Both the window's index and the current object must follow the move from slot 7 to slot 2,
    // or the next apply would write to another checkpoint.
    EXPECT_EQ(view->GetObjectPropertiesIndex(), 2);
    EXPECT_EQ(view->CurrentObject(), 2);
    view->ClosePropertiesWindow(false, 0);

    // Race rules on: checking "Main route" on a copy that is not the lead makes it the first copy.
    Track().raceRulesMode = kRaceRulesParallel;
    // Slots 5, 6 and 7 become copies of one checkpoint, led by slot 5.
    for (int slot = 5; slot < 8; ++slot) {
        TrackObject* copy = Track().objects.Get(slot);
        copy->checkpointNumber = 5;
        copy->checkpointSplit = 1;
    }
    TrackObject* last = Track().objects.Get(7);
    view->SetCurrentObject(7);
    view->OnObjectProperties();
    window = view->PropertiesWindow();
    ASSERT_NE(window, nullptr);
    window->pendingEdits = true;
    window->typeIndex = kObjectCheckpoint;
    window->checkpointNumber = 5;
    window->splitIndex = 1;
    window->mainRoute = true;
    window->mainRouteClicked = true;
    EXPECT_TRUE(view->ApplyObjectPropertiesWindow());
    // The number stays 5; only the order among the copies changes, and the object moves from slot
    // 7 to slot 5.
    EXPECT_EQ(Track().objects.Get(5), last);
    EXPECT_EQ(view->CurrentObject(), 5);
    EXPECT_EQ(view->GetObjectPropertiesIndex(), 5);
    view->ClosePropertiesWindow(false, 0);
}

TEST_F(ViewObjectEditTest, ApplyingATypePastItsLimitLeavesTheObjectDefault)
{
    // Fills the limit exactly, so the object in slot 100 would be the 101st light.
    for (int slot = 0; slot < 100; ++slot)
        Add(slot, kObjectLight);
    Add(100);
    UseScriptedWindow();
    view->SetCurrentObject(100);
    view->OnObjectProperties();
    ObjectPropertiesWindow* window = view->PropertiesWindow();
    ASSERT_NE(window, nullptr);
    window->pendingEdits = true;
    window->typeIndex = kObjectLight;
    window->mass = 42;
    calls.clear();
    // Passing the limit is not a refusal: the apply still succeeds and only the type change is
    // dropped.
    EXPECT_TRUE(view->ApplyObjectPropertiesWindow());
    const TrackObject* object = Track().objects.Get(100);
    EXPECT_EQ(object->type, kObjectDefault);
    EXPECT_EQ(object->mass, 42.0f); // the other edits stand
    // Checked before indexing. The message comes second, after the "apply" entry.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "Max. 100 Lights!");
}
