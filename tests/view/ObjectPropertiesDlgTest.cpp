// The Object Properties window and the Group Properties dialog on a running
// view: live edits and their undoing, commits, refusals, the sound picker,
// and the view's clicks while the window is open.

#include "atmosphere/ui/ObjectPropertiesDlg.h"

#include "app/ProgramSettings.h"
#include "atmosphere/ui/GroupPropertiesDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackObject.h"
#include "view/ModelBytes.h"
#include "view/ViewAppFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>

namespace {

// Two tests expect this text word for word, one of them with a sentence about cancelling added to
// it.
const char* kFogRefusal = "Fog objects are model-less boxes. To take the model off, set this object to Ramp "
                          "first (that clears it), then to Fog - or place a new box and set that to Fog.";

// Typing into a field as the user does.
void Type(QWidget* dialog, int id, const char* text)
{
    auto* edit = platform::Control<QLineEdit>(dialog, id);
    // A failed ASSERT leaves only this helper and not the test that called it; it also needs the
    // helper to return void.
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
    // In Qt textEdited tells of the user's own typing and setText does not raise it. It is raised
    // by hand here so that the window's live-edit handlers run.
    Q_EMIT edit->textEdited(edit->text());
}

// A click on one of the window's buttons, as the user gives it.
void ClickButton(QWidget* dialog, int id)
{
    auto* button = platform::Control<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    // A click on a hidden or disabled button would do nothing, and the test would fail later for a
    // reason hard to see. These checks name the button at once.
    ASSERT_TRUE(button->isVisible()) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Reads a line edit if the id names one and a label otherwise; the id must name one of the two, as
// the label's pointer is used unchecked.
std::string Text(QWidget* dialog, int id)
{
    if (auto* edit = platform::Control<QLineEdit>(dialog, id))
        return edit->text().toStdString();
    return platform::Control<QLabel>(dialog, id)->text().toStdString();
}

// A snapshot of position with its fractions, angles, size and height above ground, the values that
// live edits change. The defaulted == compares the floats exactly, so a Cancel that came back
// merely close to the old angle would fail.
struct Placement
{
    int32_t x, z, y;
    int16_t xf, zf, yf;
    float psi, phi, theta;
    int32_t width, length, height, above;
    bool operator==(const Placement&) const = default;
};

// The values are matched to Placement's fields by order alone, and z comes before y there. A field
// added to the struct has to be added at the same place here.
Placement PlacementOf(const TrackObject& o)
{
    return {o.x,   o.z,     o.y,     o.xFraction, o.zFraction, o.yFraction,        o.psi,
            o.phi, o.theta, o.width, o.length,    o.height,    o.heightAboveGround};
}

// Runs a view in objects mode with the window factories registered. Tests put objects into track
// slots with Add, bring up the window with Open, and then compare the object, the window's fields
// and the view's idea of which window is open.
class ObjectPropertiesDlgTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-objprops-"));
        ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
        // The tests read and type positions in the object's own units, with the fraction in 256ths
        // behind the point.
        Settings().objectXYInSitUnits = 0;
        // Setting 14 is the edit mode. Tests that close the window by a change of mode write it
        // again.
        Setting(14, kEditObjects);
        // The view makes both windows through factories, so these must be registered before Open
        // can get one.
        RegisterObjectPropertyWindows();
    }
    void TearDown() override
    {
        // The factories are static and would outlast this test, so they are taken away again.
        // Flush then destroys windows already closed while the view still stands, before the base
        // class ends it.
        COrmelView::SetObjectPropertiesWindowFactory(nullptr);
        COrmelView::SetGroupPropertiesDialogFactory(nullptr);
        Flush();
        ViewAppFixture::TearDown();
    }
    // A widget given to deleteLater dies only when its posted event is delivered. This delivers
    // those events at once for all objects, as no event loop runs between the steps of a test.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The reference is taken before the move and stays good, since only the owning pointer moves
    // into the slot. The object is set on the ground with its starting values; a test that moves
    // it afterwards calls PlaceObjectOnGround again.
    TrackObject& Add(int slot, int type = kObjectDefault)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = type;
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        Track().PlaceObjectOnGround(ref);
        return ref;
    }
    // OnObjectProperties works on the current object, so the slot is made current first. The
    // result is null when no window of this type came up, and callers assert that before they use
    // it. The pointer must not be used once the window has closed.
    CObjectPropertiesDlg* Open(int slot)
    {
        view->SetCurrentObject(slot);
        view->OnObjectProperties();
        return dynamic_cast<CObjectPropertiesDlg*>(view->PropertiesWindow());
    }
};

} // namespace

TEST_F(ObjectPropertiesDlgTest, LiveEditsMoveTheObjectAndCancelPutsItBackExactly)
{
    TrackObject& a = Add(2);
    a.x = 5000;
    a.xFraction = 7;
    a.z = 4000;
    a.zFraction = 200;
    a.psi = -1.5707963f;
    a.phi = 0.25f;
    a.heightAboveGround = 3;
    a.yFraction = 17;
    Track().PlaceObjectOnGround(a);
    // The snapshot is taken after the object is set on the ground, because that may change y.
    const Placement before = PlacementOf(a);
    a.mass = 50;

    CObjectPropertiesDlg* window = Open(2);
    ASSERT_NE(window, nullptr);
    // The fraction 7 counts 256ths: 7 / 256 = 0.0273, shown with three decimals.
    EXPECT_EQ(Text(window, 1057), "5000.027");
    EXPECT_EQ(Text(window, 1061), "270") << "-90 degrees shows as 270";
    EXPECT_FALSE(window->pendingEdits);

    Type(window, 1057, "6000");
    EXPECT_EQ(a.x, 6000);
    // A typed whole number also clears the old fraction of 7, otherwise the object would stand at
    // 6000.027.
    EXPECT_EQ(a.xFraction, 0);
    Type(window, 1159, "abc");
    EXPECT_EQ(a.width, 64) << "letters do not resize";
    Type(window, 1159, "30");
    EXPECT_EQ(a.width, 30);
    window->OnSpin(1070, 1);
    int32_t whole = 0, fraction = 0;
    Track().GetObjectClearance(a, whole, fraction);
    // One spin step adds 0.1 to the clearance, 3 + 17/256 + 0.1 = 3.166. The object stores 256ths,
    // so the result may be off by one of them.
    EXPECT_NEAR(whole + fraction / 256.0, 3 + 17 / 256.0 + 0.1, 1.0 / 256);
    EXPECT_TRUE(window->OnNudgeKey('R', false, false, false));
    // R turns by one degree from the shown 270 and not from the stored -90, so the angle becomes
    // 271 degrees, about 4.73 radians, instead of -89.
    EXPECT_NEAR(a.psi, 271 * 3.1415926535898 / 180, 1e-5);
    EXPECT_FALSE(window->OnNudgeKey('R', false, true, false)) << "Ctrl without Shift is no nudge";
    Type(window, 1050, "900");
    EXPECT_EQ(a.mass, 50.0f) << "mass waits for Apply";
    EXPECT_TRUE(window->pendingEdits);
    EXPECT_TRUE(window->LiveEdited());

    window->OnCancel();
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    // The angle must come back as -1.5707963 and not as the equal 270 degrees, and the x fraction
    // as 7, although the fields showed both in another form.
    EXPECT_EQ(PlacementOf(a), before);
    EXPECT_EQ(a.mass, 50.0f);
}

TEST_F(ObjectPropertiesDlgTest, ApplyCommitsTheDeferredFieldsAndOkCloses)
{
    TrackObject& a = Add(4, kObjectSign);
    CObjectPropertiesDlg* window = Open(4);
    ASSERT_NE(window, nullptr);
    Type(window, 1050, "1234");
    auto* type = platform::Control<QComboBox>(window, 1156);
    type->setCurrentIndex(12);
    // setCurrentIndex does not raise activated, the signal of a user's choice, so the handler is
    // called by hand. Entry 12 is Light.
    window->OnTypeChanged();
    EXPECT_TRUE(platform::Control<QWidget>(window, 1322)->isEnabled()) << "Light... for a light";
    // The choice did not come through the list's own signal, so the test marks the edits as
    // pending itself before it applies them.
    window->pendingEdits = true;
    // Apply writes the mass and the type together, clears the pending mark and leaves the window
    // up. OK, further down, does the same write and then closes.
    ClickButton(window, 1650);
    EXPECT_EQ(a.mass, 1234.0f);
    EXPECT_EQ(a.type, kObjectLight);
    EXPECT_FALSE(window->pendingEdits);
    EXPECT_EQ(view->PropertiesWindow(), window);

    Type(window, 1050, "77");
    ClickButton(window, platform::IDOK);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    EXPECT_EQ(a.mass, 77.0f);
}

TEST_F(ObjectPropertiesDlgTest, AcceptingTheWindowAppliesThroughTheViewAsOkDoes)
{
    // Enter and a dialog's accept() reach the window as OK: the edits are applied
    // and the view closes the window, never a bare hide that keeps it as open.
    TrackObject& a = Add(4, kObjectSign);
    CObjectPropertiesDlg* window = Open(4);
    ASSERT_NE(window, nullptr);
    Type(window, 1050, "88");
    // accept is virtual in QDialog, so a call through the base class still reaches the window's
    // own version, as Qt's calls do.
    static_cast<QDialog*>(window)->accept();
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    EXPECT_EQ(a.mass, 88.0f);
}

TEST_F(ObjectPropertiesDlgTest, FogTypeIsRefusedForAnObjectWithAModel)
{
    TrackObject& a = Add(5, kObjectSign);
    // The model is set before the window opens, since the window hides the size row for an object
    // that has one.
    a.SetModelName("HOUSE.BIN");
    platform::ScriptedPrompts prompts;
    prompts.Expect("Object Properties", platform::IDOK, kFogRefusal);
    CObjectPropertiesDlg* window = Open(5);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(platform::Control<QWidget>(window, 1159)->isVisibleTo(window))
        << "a model hides the size row";
    // Entry 14 is Fog. The choice itself draws no message; the refusal comes with Apply, which
    // leaves the object a sign and the window open.
    platform::Control<QComboBox>(window, 1156)->setCurrentIndex(14);
    window->OnTypeChanged();
    window->pendingEdits = true;
    window->OnApply();
    EXPECT_EQ(a.type, kObjectSign);
    EXPECT_EQ(view->PropertiesWindow(), window);
    // Cancel drops the refused type, so no edit is left for the window's closing to apply.
    window->OnCancel();
}

TEST_F(ObjectPropertiesDlgTest, LeavingTheModeWithARefusedFogEditCancelsAndPutsTheObjectBack)
{
    TrackObject& a = Add(6, kObjectSign);
    a.SetModelName("HOUSE.BIN");
    // Taken before the window opens, so that it holds the position from before the live edit of Z.
    const Placement before = PlacementOf(a);
    platform::ScriptedPrompts prompts;
    prompts.Expect("Object Properties", platform::IDOK,
                   std::string(kFogRefusal) + "\n\nThe edit to this object is being cancelled.");
    CObjectPropertiesDlg* window = Open(6);
    ASSERT_NE(window, nullptr);
    Type(window, 1058, "1234.5");
    // The live edit has reached the object: 1234 is the whole part of 1234.5. The change of mode
    // below has to undo this too, not just drop the type.
    EXPECT_EQ(a.z, 1234);
    platform::Control<QComboBox>(window, 1156)->setCurrentIndex(14);
    window->OnTypeChanged();
    // Leaving objects mode makes the view close the window and apply its edits. As Fog is refused,
    // the edit is cancelled as a whole, with one message.
    Setting(14, kEditTerrain);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    EXPECT_EQ(PlacementOf(a), before);
    EXPECT_EQ(a.type, kObjectSign);
}

TEST_F(ObjectPropertiesDlgTest, ASoundFileWithABlankIsRefusedAndAPlainOneIsTaken)
{
    Add(7);
    platform::ScriptedPrompts prompts;
    // The prompts are queued in the order they will come: the first pick, its refusal, then the
    // second pick.
    prompts.ExpectOpenFile("/tmp/my sounds/big bang.wav");
    prompts.Expect(
        "Ormel", platform::IDOK,
        "\"big bang.wav\": a sound file name may not contain a space. Rename the file and pick it again.");
    prompts.ExpectOpenFile("/tmp/my sounds/hum.wav");
    CObjectPropertiesDlg* window = Open(7);
    ASSERT_NE(window, nullptr);
    ClickButton(window, 1092);
    // "NULL" is the name that stands for no sound, so the refused pick has left both name and path
    // as they were.
    EXPECT_EQ(window->continuousSound, "NULL");
    EXPECT_TRUE(window->continuousSoundPath.empty());
    ClickButton(window, 1092);
    // The name is the file's stem in capitals, hum.wav giving HUM, while the full path is kept
    // beside it. The folder "my sounds" holds a blank as well and is accepted: the rule is for the
    // file name alone.
    EXPECT_EQ(window->continuousSound, "HUM");
    EXPECT_EQ(window->continuousSoundPath, "/tmp/my sounds/hum.wav");
    EXPECT_EQ(Settings().soundFolder, "/tmp/my sounds");
    EXPECT_EQ(Text(window, 1063), "HUM");
    EXPECT_EQ(prompts.History().front().request.title, "Select Continuous Sound WAV");
    window->OnCancel();
}

TEST_F(ObjectPropertiesDlgTest, CheckpointRowsShowTheRole)
{
    Track().raceRulesMode = 1;
    for (int slot : {1, 2, 3, 4}) {
        TrackObject& other = Add(slot, kObjectCheckpoint);
        // Slots 1 to 4 get the numbers 1, 2, 2 and 5, so one number is used twice and two are
        // skipped.
        other.checkpointNumber = slot == 4 ? 5 : (slot == 3 ? 2 : slot);
    }
    TrackObject& c = Add(9, kObjectCheckpoint);
    c.checkpointNumber = 3;
    CObjectPropertiesDlg* window = Open(9);
    ASSERT_NE(window, nullptr);
    // With this object's 3 the numbers in use are 1, 2, 3 and 5. The doubled 2 counts once, which
    // makes four checkpoints and this one the third.
    EXPECT_EQ(Text(window, 1609), "Launch (checkpoint 3 of 4)");
    Type(window, 1066, "9");
    // With 9 typed the numbers are 1, 2, 5 and 9, so the object is now the fourth of four. The
    // line follows the typing without an Apply.
    EXPECT_EQ(Text(window, 1609), "Finish (checkpoint 4 of 4)");
    window->OnCancel();
}

TEST_F(ObjectPropertiesDlgTest, GroupPropertiesBlankFieldsPreviewAndMoveAsOne)
{
    const int slots[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        TrackObject& o = Add(slots[i]);
        // The masses are 100, 100 and 200, so the group has no common value to show.
        o.mass = i == 2 ? 200.0f : 100.0f;
        o.x = 3000 + 100 * i;
        Track().PlaceObjectOnGround(o);
    }
    // The third object gets a model and the other two stay plain boxes, so a size typed for the
    // group has both kinds to deal with.
    Track().objects.Get(3)->SetModelName("ROCK.BIN");
    std::vector<Placement> before;
    for (int slot : slots)
        before.push_back(PlacementOf(*Track().objects.Get(slot)));
    // The first object becomes the current one and the next two are added to the selection.
    view->SetCurrentObject(1);
    view->SelectObject(2, true);
    view->SelectObject(3, true);

    platform::ScriptedPrompts prompts;
    // Cancel after a live preview leaves every object as it was.
    prompts.ExpectDialog("247", [&](QDialog& dialog) {
        // The callback runs while the dialog is up. The cast to a reference throws if some other
        // dialog came, so no null check is needed.
        auto& group = dynamic_cast<CGroupPropertiesDlg&>(dialog);
        EXPECT_EQ(Text(&group, 1406), "") << "masses differ";
        EXPECT_EQ(group.windowTitle().toStdString(), "Group Properties - 3 Objects");
        EXPECT_TRUE(platform::Control<QWidget>(&group, 1411)->isEnabled()) << "plain boxes among them";
        Type(&group, 1407, "9");
        // The preview moves the objects while the dialog is still open, which gives the reject
        // below something to undo.
        EXPECT_NE(Track().objects.Get(1)->heightAboveGround, before[0].above);
        group.reject();
        return platform::IDCANCEL;
    });
    view->OnGroupProperties();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PlacementOf(*Track().objects.Get(slots[i])), before[std::size_t(i)]) << i;

    // A wrong width keeps the dialog open; the right one applies to the plain boxes only.
    prompts.ExpectDialog("247", [&](QDialog& dialog) {
        auto& group = dynamic_cast<CGroupPropertiesDlg&>(dialog);
        Type(&group, 1411, "12.5");
        group.accept();
        // The refused 12.5 must leave the dialog unaccepted, so that the fields can be mended and
        // accept called again in the same run.
        EXPECT_NE(group.result(), QDialog::Accepted);
        Type(&group, 1411, "7");
        // An angle may have a fraction, and the blanks around it are ignored: " 12.5 " is taken as
        // 12.5 degrees, about 0.218 radians.
        Type(&group, 1409, " 12.5 ");
        group.accept();
        return group.result() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
    });
    // The refusal is queued after the dialog because it comes up from within the dialog's
    // callback.
    prompts.Expect("Group Properties", platform::IDOK, "Width: \"12.5\" is not a whole number.");
    view->OnGroupProperties();
    EXPECT_EQ(Track().objects.Get(1)->width, 7);
    EXPECT_EQ(Track().objects.Get(2)->width, 7);
    EXPECT_EQ(Track().objects.Get(3)->width, 64) << "a model keeps its size";
    EXPECT_EQ(Track().objects.Get(3)->mass, 200.0f) << "a blank mass is left alone";
    EXPECT_NEAR(Track().objects.Get(2)->phi, 12.5 * 3.1415926535898 / 180, 1e-5);

    // Move as one: the labels change, the fields start at 0, and a rise lifts every object.
    const int32_t x2 = Track().objects.Get(2)->x;
    const int32_t y2 = Track().objects.Get(2)->y;
    prompts.ExpectDialog("247", [&](QDialog& dialog) {
        auto& group = dynamic_cast<CGroupPropertiesDlg&>(dialog);
        // Kept so that the test can see the old text return when move-as-one is switched off
        // again.
        const std::string oldAbove = Text(&group, 1407);
        group.OnMoveAsOne(true);
        EXPECT_EQ(Text(&group, 1673), "Raise by");
        EXPECT_EQ(Text(&group, 1407), "0");
        EXPECT_FALSE(group.IsFieldEdited(2)) << "a placement field left at 0 is no edit";
        group.OnMoveAsOne(false);
        EXPECT_EQ(Text(&group, 1673), "Above ground");
        EXPECT_EQ(Text(&group, 1407), oldAbove);
        group.OnMoveAsOne(true);
        Type(&group, 1407, "5");
        group.accept();
        return platform::IDOK;
    });
    view->OnGroupProperties();
    EXPECT_EQ(Track().objects.Get(2)->x, x2);
    // The 5 is added to the object's own height and does not replace its height above the ground.
    // X stays, because its field was left at 0.
    EXPECT_EQ(Track().objects.Get(2)->y, y2 + 5);
}

namespace {

// Binary mode keeps model bytes that look like line ends unchanged. The stream closes as the
// function returns, so the whole file is on disk before a picker reads it.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST_F(ObjectPropertiesDlgTest, CabPickerLoadsTheKeyframedCabItsFramesAndAsksForABase)
{
    const std::filesystem::path models = folder / "picked-models";
    std::filesystem::create_directories(models);
    Settings().modelsFolder = models.string();
    WriteFile(models / "plain.bin", TriangleModelBytes());
    // The three frames are a good one, one whose name carries a path, and one that has no file.
    // Only the first may be loaded, and the other two must not stop the cab from being taken.
    WriteFile(models / "cab.bin", KeyframedCabBytes({"FRAME1.BIN", "..\\OUT.BIN", "MISSING.BIN"}));
    WriteFile(models / "FRAME1.BIN", TriangleModelBytes());
    WriteFile(models / "base.bin", TriangleModelBytes());
    // Where a backslash is an ordinary character this makes a file of that very name inside the
    // folder. The frame is then skipped because of its name and not because its file is absent.
    WriteFile(models / "..\\OUT.BIN", TriangleModelBytes());

    TrackObject& a = Add(8, kObjectTopCrush);
    platform::ScriptedPrompts prompts;
    // The art folder is empty: every newly loaded textured model tells of its missing textures.
    prompts.ExpectOpenFile((models / "plain.bin").string());
    // The first pick draws two messages: plain.bin is loaded, which tells of its textures, and is
    // then refused as a cab because it names no frames.
    prompts.Expect("Bad model textures!", platform::IDOK);
    prompts.Expect("Not a valid cab model", platform::IDOK);
    prompts.ExpectOpenFile((models / "cab.bin").string());
    prompts.Expect("Top-Crush: base model", platform::IDOK);
    prompts.ExpectOpenFile((models / "base.bin").string());
    prompts.Expect("Bad model textures!", platform::IDOK);
    CObjectPropertiesDlg* window = Open(8);
    ASSERT_NE(window, nullptr);
    ClickButton(window, 1340);
    EXPECT_TRUE(a.GetCabModelName().empty()) << "a cab without frames is refused";
    ClickButton(window, 1340);
    // A pick reaches the object at once, without Apply. Names are kept in capitals, so cab.bin is
    // found as CAB.BIN.
    EXPECT_EQ(a.GetCabModelName(), "CAB.BIN");
    EXPECT_NE(a.GetCabModel(), nullptr);
    // FindModel gives a slot, or a negative number when no such model is loaded.
    EXPECT_GE(Track().FindModel("FRAME1.BIN"), 0);
    EXPECT_LT(Track().FindModel("OUT.BIN"), 0) << "a frame name with a path is skipped";
    EXPECT_LT(Track().FindModel("..\\OUT.BIN"), 0);
    EXPECT_EQ(a.GetModelName(), "BASE.BIN");
    EXPECT_NE(a.GetModel(), nullptr);
    EXPECT_EQ(Text(window, 1295), "CAB.BIN");
    ASSERT_FALSE(prompts.History().empty());
    EXPECT_EQ(prompts.History()[0].request.title, "Select Top-Crush Cab (keyframed) Model");

    // With a base already there, no base is asked for.
    prompts.ExpectOpenFile((models / "cab.bin").string());
    ClickButton(window, 1340);
    EXPECT_EQ(a.GetModelName(), "BASE.BIN");
    // Only the file dialog was scripted for this second pick, and nothing is left over: the base
    // from the first pick was kept without a question.
    EXPECT_EQ(prompts.Remaining(), 0);
    ClickButton(window, platform::IDCANCEL);
}

// A cab taken from a folder of the user's own brings the texture that lies in
// the ART folder beside it: the model goes into the Models folder, its texture
// into the Art folder, and both are loaded; refused as a cab, it stays loaded.
TEST_F(ObjectPropertiesDlgTest, ACabFromAFolderOfYourOwnBringsItsTexture)
{
    const std::filesystem::path mine = folder / "mine";
    std::filesystem::create_directories(mine / "ART");
    const std::vector<uint8_t> raw = DataModelBytes("farcard-tree.raw");
    const std::vector<uint8_t> act = DataModelBytes("farcard-tree.act");
    WriteFile(mine / "crusher.bin", TriangleModelBytes()); // names bark.raw
    WriteFile(mine / "ART" / "BARK.RAW", raw);
    WriteFile(mine / "ART" / "BARK.ACT", act);
    Add(8, kObjectTopCrush);
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile((mine / "crusher.bin").string());
    // No message about textures is expected for this model, unlike for those picked from a folder
    // without art, because its BARK.RAW is found in the ART folder beside it.
    prompts.Expect("Not a valid cab model", platform::IDOK);
    CObjectPropertiesDlg* window = Open(8);
    ASSERT_NE(window, nullptr);
    ClickButton(window, 1340);
    EXPECT_EQ(prompts.Remaining(), 0);
    const int slot = Track().FindModel("CRUSHER.BIN");
    ASSERT_GE(slot, 0);
    // The copy keeps the file's own spelling, crusher.bin, while the track lists the model as
    // CRUSHER.BIN. The source path must name the copy and not the file in the user's folder.
    const std::filesystem::path kept = folder / "Models" / "crusher.bin";
    EXPECT_EQ(Track().models.Get(slot)->GetSourcePath(), kept.string());
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The files are compared byte for byte, so a copy that was cut short or converted would show.
    EXPECT_EQ(read(kept), TriangleModelBytes());
    EXPECT_EQ(read(folder / "Art" / "BARK.RAW"), raw);
    EXPECT_EQ(read(folder / "Art" / "BARK.ACT"), act);
    const int texture = Track().FindModelTextureOrRaw("ART\\BARK.RAW");
    ASSERT_GE(texture, 0);
    // An entry in the list is not enough, as a texture whose file was not found could be listed
    // too; this one has to be loaded.
    EXPECT_FALSE(Track().modelTextures.Get(texture)->notLoaded);
    window->OnCancel();
}

TEST_F(ObjectPropertiesDlgTest, LetterKeysNudgeAndOtherKeysReachTheFramesShortcuts)
{
    TrackObject& a = Add(10);
    a.x = 500;
    a.xFraction = 0;
    Track().PlaceObjectOnGround(a);
    CObjectPropertiesDlg* window = Open(10);
    ASSERT_NE(window, nullptr);
    // The window is a child of the program's frame, and the frame is where the shortcuts live that
    // unused keys have to reach.
    QWidget* frame = window->parentWidget()->window();
    int f11 = 0; // a key the frame's own menus leave free
    int del = 0;
    auto* action = new QAction(frame);
    action->setShortcut(QKeySequence(Qt::Key_F11));
    frame->addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++f11; });
    auto* deleteAction = new QAction(frame);
    deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    frame->addAction(deleteAction);
    QObject::connect(deleteAction, &QAction::triggered, [&] { ++del; });

    auto* mass = platform::Control<QLineEdit>(window, 1050);
    // The key is sent to the Mass box on purpose: an edit field would normally take a letter as
    // text, but here it has to nudge the object.
    QTest::keyClick(mass, Qt::Key_D);
    EXPECT_EQ(a.x, 510) << "D moves X up by 10 whatever the focus";
    QTest::keyClick(mass, Qt::Key_D, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(a.x, 510);
    // 0.1 units are 25.6 of the 256ths in which the fraction is stored, rounded to 26. The whole
    // part stays at 510.
    EXPECT_EQ(a.xFraction, 26) << "Shift+Ctrl+D: 0.1 position units";
    QTest::keyClick(mass, Qt::Key_F11);
    EXPECT_EQ(f11, 1);
    QTest::keyClick(mass, Qt::Key_Delete);
    EXPECT_EQ(del, 0) << "Delete stays with the edit";
    // A list has no use for Delete, so the same key sent to it goes on to the frame's shortcut.
    QTest::keyClick(platform::Control<QComboBox>(window, 1156), Qt::Key_Delete);
    EXPECT_EQ(del, 1);
    window->OnCancel();
    // The nudges count as live edits, so Cancel takes all of them back, fraction and whole part.
    EXPECT_EQ(a.x, 500);
    // The handlers hold references to the counters of this test, and the frame outlives it. The
    // actions are deleted here so that no later key can reach a counter that is gone.
    delete action;
    delete deleteAction;
}

TEST_F(ObjectPropertiesDlgTest, AWindowLeftOpenEndsWithTheProgram)
{
    TrackObject& a = Add(11, kObjectLight);
    CObjectPropertiesDlg* window = Open(11);
    ASSERT_NE(window, nullptr);
    // The live edit is neither applied nor cancelled, so the window is still open with work in it
    // when the program ends.
    Type(window, 1057, "777");
    EXPECT_EQ(a.x, 777);
    // TearDown ends the program with the window open.
}

TEST_F(ObjectPropertiesDlgTest, LightAndFogBlocksComeBackFromTheirDialogsAndApplyWithTheRest)
{
    TrackObject& a = Add(12, kObjectLight);
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("244", [](QDialog& dialog) {
        // The dialogs are filled from within the prompt, while they are up. This one is accepted
        // with a radius of 150; the fog dialog after it is rejected, so its 55 must leave no
        // trace.
        platform::Control<QLineEdit>(&dialog, 1323)->setText("150");
        dialog.accept();
        return platform::IDOK;
    });
    prompts.ExpectDialog("248", [](QDialog& dialog) {
        platform::Control<QLineEdit>(&dialog, 1430)->setText("55");
        dialog.reject();
        return platform::IDCANCEL;
    });
    CObjectPropertiesDlg* window = Open(12);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->pendingEdits);
    ClickButton(window, 1322);
    EXPECT_TRUE(window->pendingEdits);
    // The window keeps its own copy of the light block. OK in the light dialog writes to that copy
    // and marks the edits as pending.
    EXPECT_EQ(window->light.radius, 150.0f);
    EXPECT_EQ(a.light.radius, 64.0f) << "the object waits for Apply";
    bool isLight = false;
    EXPECT_EQ(view->GetEffectiveLightParams(&a, isLight)->radius, 150.0f)
        << "the preview shows the new block";
    // Fog... is there once the type says Fog.
    auto* type = platform::Control<QComboBox>(window, 1156);
    type->setCurrentIndex(14);
    // The signal is raised by hand, since setCurrentIndex does not raise it. It goes through the
    // list's own connection, which makes the Fog button ready for the click.
    Q_EMIT type->activated(14);
    ClickButton(window, 1425);
    EXPECT_EQ(window->fog.visibility, 300.0f) << "Cancel keeps the block";
    // The type goes back to Light before Apply, so the object stays a light while both blocks are
    // written.
    type->setCurrentIndex(12);
    Q_EMIT type->activated(12);
    ClickButton(window, 1650);
    EXPECT_EQ(a.light.radius, 150.0f);
    // Apply writes the fog block as well; 300 shows that the rejected 55 never got into it.
    EXPECT_EQ(a.fog.visibility, 300.0f);
    window->OnCancel();
}

// A top-crush made as a user makes one: a plain box set to Top-Crush in the
// type list, its cab picked with the button beside the cab field, the base
// asked for next, and OK.
TEST_F(ObjectPropertiesDlgTest, ABoxSetToTopCrushTakesItsCabAndBaseFromTheButtonAndKeepsThemOnOk)
{
    const std::filesystem::path models = folder / "Models";
    std::filesystem::create_directories(models);
    WriteFile(models / "cab.bin", KeyframedCabBytes({"FRAME1.BIN"}));
    WriteFile(models / "FRAME1.BIN", TriangleModelBytes());
    WriteFile(models / "base.bin", TriangleModelBytes());
    TrackObject& a = Add(8);
    ASSERT_TRUE(a.GetModelName().empty());
    // Cleared so that the flag, when it is checked further down, can only come from the picks made
    // here.
    doc->SetModifiedFlag(false);

    platform::ScriptedPrompts prompts;
    CObjectPropertiesDlg* window = Open(8);
    ASSERT_NE(window, nullptr);
    auto* cabButton = platform::Control<QWidget>(window, 1340);
    // The object is still a plain box, and the button comes alive only with the type.
    EXPECT_FALSE(cabButton->isEnabled()) << "a box has no cab";
    // Top-Crush is the type list's last entry.
    QTest::keyClick(platform::Control<QComboBox>(window, 1156), Qt::Key_End);
    EXPECT_TRUE(cabButton->isEnabled());
    EXPECT_EQ(Text(window, 1157), "Base");

    prompts.ExpectOpenFile((models / "cab.bin").string());
    prompts.Expect("Top-Crush: base model", platform::IDOK);
    prompts.ExpectOpenFile((models / "base.bin").string());
    // The Art folder is empty: the base tells of its missing texture.
    prompts.Expect("Bad model textures!", platform::IDOK);
    ClickButton(window, 1340);
    EXPECT_EQ(prompts.Remaining(), 0);
    // The four are the cab's file dialog, the question for a base, the base's file dialog and the
    // texture message. That is why the base's title stands at index 2.
    ASSERT_EQ(prompts.History().size(), 4u);
    EXPECT_EQ(prompts.History()[0].request.title, "Select Top-Crush Cab (keyframed) Model");
    EXPECT_EQ(prompts.History()[2].request.title, "Select Top-Crush Base Model (required)");
    EXPECT_EQ(Text(window, 1295), "CAB.BIN");
    EXPECT_EQ(Text(window, 1060), "BASE.BIN");
    EXPECT_TRUE(platform::Control<QWidget>(window, 1060)->isVisibleTo(window))
        << "the base shows as the model";
    EXPECT_EQ(platform::Control<QComboBox>(window, 1156)->currentIndex(), 16) << "the chosen type stays";
    // The picks alone mark the project as changed, before OK has been pressed.
    EXPECT_TRUE(doc->IsModified());

    ClickButton(window, platform::IDOK);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    EXPECT_EQ(a.type, kObjectTopCrush);
    EXPECT_EQ(a.GetCabModelName(), "CAB.BIN");
    EXPECT_EQ(a.GetModelName(), "BASE.BIN");
    // It shows its cab, the base riding as the cab pointer, as a reopened project binds it.
    ASSERT_NE(a.GetModel(), nullptr);
    // Names and pointers cross here. GetModelName() says BASE.BIN, but GetModel() is the model
    // listed as CAB.BIN, and GetCabModel() is the base. Code that needs one of the two has to know
    // whether it asks by name or by pointer.
    EXPECT_EQ(a.GetModel(), Track().models.Get(Track().FindModel("CAB.BIN")));
    ASSERT_NE(a.GetCabModel(), nullptr);
    EXPECT_EQ(a.GetCabModel(), Track().models.Get(Track().FindModel("BASE.BIN")));
    EXPECT_GE(Track().FindModel("FRAME1.BIN"), 0) << "the cab's frame came along";
    EXPECT_EQ(a.priority, 0) << "a top-crush is Sparse";
}

// Each of the window's picker buttons opens what it names.
TEST_F(ObjectPropertiesDlgTest, EachPickerButtonOpensItsDialog)
{
    // One row for each button: the object type for which the button is enabled, its id, and the
    // prompt it has to bring up.
    struct Case
    {
        int type;
        int button;
        const char* kind; // "open" or "dialog"
        const char* name; // the file dialog's title or the dialog's id
    };
    const Case cases[] = {
        {kObjectTopCrush, 1340, "open", "Select Top-Crush Cab (keyframed) Model"},
        {kObjectDefault, 1092, "open", "Select Continuous Sound WAV"},
        {kObjectDefault, 1094, "open", "Select Impact Sound WAV"},
        {kObjectDefault, 1091, "dialog", "190"},
        {kObjectDefault, 1093, "dialog", "190"},
        {kObjectLight, 1322, "dialog", "244"},
        {kObjectFog, 1425, "dialog", "248"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The same slot is filled anew on each pass, so every button starts with a fresh object of
        // the type it needs.
        Add(20, c.type);
        // A new script for each pass keeps the history to this button's prompt, so a count of 1
        // proves that nothing else came up.
        platform::ScriptedPrompts prompts;
        if (std::string(c.kind) == "open")
            prompts.ExpectOpenFile(std::nullopt);
        else
            prompts.ExpectDialog(c.name, [](QDialog& dialog) {
                // Each prompt is turned down, a file dialog by an empty answer and a dialog by
                // reject, as the test is only about which one opens.
                dialog.reject();
                return platform::IDCANCEL;
            });
        CObjectPropertiesDlg* window = Open(20);
        ASSERT_NE(window, nullptr);
        ClickButton(window, c.button);
        EXPECT_EQ(prompts.Remaining(), 0);
        ASSERT_EQ(prompts.History().size(), 1u);
        const platform::ScriptedPrompts::Shown& shown = prompts.History().front();
        EXPECT_EQ(shown.kind, c.kind);
        EXPECT_EQ(shown.kind == "open" ? shown.request.title : shown.caption, c.name);
        ClickButton(window, platform::IDCANCEL);
        EXPECT_EQ(view->PropertiesWindow(), nullptr);
        // The closed window is destroyed now, before the next pass replaces the object it was
        // opened on.
        Flush();
    }

    // Reset puts the mass and the angles to nought.
    Add(21, kObjectSign).mass = 500;
    CObjectPropertiesDlg* window = Open(21);
    ASSERT_NE(window, nullptr);
    ClickButton(window, 1297);
    // Reset changes the field and marks the edit as pending, but the object waits for Apply. After
    // Cancel its mass is still 500.
    EXPECT_EQ(Text(window, 1050), "0.0");
    EXPECT_TRUE(window->pendingEdits);
    ClickButton(window, platform::IDCANCEL);
    EXPECT_EQ(Track().objects.Get(21)->mass, 500.0f);
}

namespace {

// What Apply writes besides the live placement.
struct Deferred
{
    int type;
    float mass;
    int32_t number;
    float vx, vy;
    int32_t cab[3];
    // The array is compared element by element and the floats exactly, so a change in any one
    // field shows.
    bool operator==(const Deferred&) const = default;
};

// As in PlacementOf, the values are matched to the struct's fields by their order.
Deferred DeferredOf(const TrackObject& o)
{
    return {o.type,    o.mass,    o.checkpointNumber,
            o.bvel[0], o.bvel[1], {o.cabOffset[0], o.cabOffset[1], o.cabOffset[2]}};
}

} // namespace

// Each number typed into a field that the field cannot take is refused on
// Apply and on OK with the platform's text: the field has the focus, the
// window stays open and nothing of the edit reaches the object.
TEST_F(ObjectPropertiesDlgTest, ApplyRefusesTypedValuesThatDoNotParseOrFit)
{
    // Two kinds of refusal: the first two texts are for input that is no number of the kind
    // wanted, the others for a number outside the field's range.
    const std::string integer = "Please enter an integer.";
    const std::string number = "Please enter a number.";
    const std::string whole32 = "Please enter a number between -2147483648 and 2147483647.";
    const std::string size = "Please enter a number between 0 and 2147483647.";
    const std::string above = "Please enter a number between -30000 and 30000.";
    const std::string position = "Please enter a number between 0 and 2147483647.";
    struct Case
    {
        int type;
        int field;
        const char* text;
        // A reference to one of the strings above, which live as long as the table.
        const std::string& message;
    };
    // The kind of refusal depends on how far the reading gets. 1e400 is too large for a double and
    // counts as no number, while 5e9 is read and then found to be above 2147483647. In a
    // whole-number field 99999999999 already fails as an integer, and so does an empty text.
    const Case cases[] = {
        {kObjectSign, 1050, "1e400", number},
        {kObjectSign, 1050, "12a", number},
        {kObjectSign, 1050, "5e9", whole32},
        {kObjectSign, 1159, "-5", size},
        {kObjectSign, 1159, "", integer},
        {kObjectSign, 1161, "4.5", integer},
        {kObjectSign, 1160, "99999999999", integer},
        {kObjectCheckpoint, 1066, "3x", integer},
        {kObjectCheckpoint, 1066, "", integer},
        {kObjectTrain, 1134, "1.5", integer},
        {kObjectMoving, 1135, "fast", integer},
        {kObjectTopCrush, 1291, "1e400", number},
        {kObjectTopCrush, 1292, "", number},
        {kObjectTopCrush, 1293, "-3e12", whole32},
        {kObjectSign, 1057, "12a", number},
        {kObjectSign, 1058, "1e400", number},
        {kObjectSign, 1057, "3e9", position},
        {kObjectSign, 1283, "high", number},
        {kObjectSign, 1283, "40000", above},
        {kObjectSign, 1061, "nan", number},
        {kObjectSign, 1062, "1e400", number},
        {kObjectSign, 1065, "ten", number},
    };
    int slot = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " \"" + c.text + "\"");
        // Each case gets a slot of its own. The counter has moved on by the time the window opens,
        // hence slot - 1 below.
        TrackObject& a = Add(slot++, c.type);
        // These fields get values other than 0, so that a write of an empty or half-read edit
        // would be seen.
        a.mass = 40;
        a.checkpointNumber = 2;
        a.bvel[0] = 3;
        a.bvel[1] = 4;
        a.cabOffset[1] = 5;
        const Placement placed = PlacementOf(a);
        const Deferred deferred = DeferredOf(a);
        CObjectPropertiesDlg* window = Open(slot - 1);
        ASSERT_NE(window, nullptr);
        auto* edit = platform::Control<QLineEdit>(window, c.field);
        ASSERT_TRUE(edit->isEnabled());
        Type(window, 1050, "900"); // a good edit that must wait with the bad one
        edit->setFocus();          // the user types into the field: the object's refreshes leave it alone
        Type(window, c.field, c.text);
        {
            platform::ScriptedPrompts prompts;
            prompts.Expect("Ormel", platform::IDOK, c.message);
            // The same message is expected twice, once for Apply and once for OK.
            prompts.Expect("Ormel", platform::IDOK, c.message);
            window->OnApply();
            EXPECT_EQ(window->focusWidget(), edit);
            window->OnOk();
            EXPECT_EQ(view->PropertiesWindow(), window) << "the window stays open";
            EXPECT_EQ(window->focusWidget(), edit);
            EXPECT_EQ(Text(window, c.field), c.text) << "the typed text stays to be mended";
        }
        // The bad text did not move or resize the object while it was typed.
        EXPECT_EQ(PlacementOf(a), placed);
        // The good mass of 900 is held back together with the bad field: the object still has 40.
        // Apply must check every field before it writes the first one.
        EXPECT_EQ(DeferredOf(a), deferred);
        window->OnCancel();
        Flush();
        EXPECT_EQ(PlacementOf(a), placed);
    }

    // Empty Mass, Above ground and angles still read as 0; a mended field is taken.
    TrackObject& a = Add(60, kObjectSign);
    a.mass = 40;
    CObjectPropertiesDlg* window = Open(60);
    ASSERT_NE(window, nullptr);
    // These five may be left empty, unlike the size and checkpoint fields in the table above,
    // where an empty text is refused.
    for (int id : {1050, 1283, 1061, 1062, 1065})
        Type(window, id, "");
    platform::Control<QLineEdit>(window, 1159)->setFocus();
    Type(window, 1159, "-5");
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDOK, size);
        window->OnApply();
    }
    // The window is still usable after a refusal: with the width mended, OK takes all the waiting
    // edits at once.
    Type(window, 1159, "12");
    window->OnOk();
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    // The empty field is a real edit to 0 and not "leave as it is", so the old mass of 40 is gone.
    EXPECT_EQ(a.mass, 0.0f);
    EXPECT_EQ(a.width, 12);
    EXPECT_EQ(a.psi, 0.0f);
}

// The view closes the window by itself on another edit mode and on Track
// Components' OK: a typed number it cannot take then drops every pending edit,
// and the refusal says so. Enlarge World stops instead and keeps the window
// open with its edits, so its refusal is the plain one.
TEST_F(ObjectPropertiesDlgTest, ARefusedNumberWhenTheViewClosesTheWindowSaysTheEditIsCancelled)
{
    const std::string cancelled = "\n\nThe edit to this object is being cancelled.";
    struct Case
    {
        const char* closer;
        int field;
        const char* text;
        // A string of its own and not a reference, because the texts are put together in the table
        // itself.
        std::string message;
        // Tells whether the closer shuts the window and drops the edits, or stops and leaves both
        // alone.
        bool closes;
    };
    const Case cases[] = {
        {"edit mode", 1283, "high", "Please enter a number." + cancelled, true},
        {"edit mode", 1159, "4.5", "Please enter an integer." + cancelled, true},
        {"Track Components", 1057, "3e9", "Please enter a number between 0 and 2147483647." + cancelled,
         true},
        {"Enlarge World", 1050, "12a", "Please enter a number.", false},
    };
    int slot = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.closer) + ", " + std::to_string(c.field) + " \"" + c.text + "\"");
        // The pass before may have left the view in terrain mode, in which the window could not
        // stay open.
        Setting(14, kEditObjects);
        TrackObject& a = Add(slot, kObjectSign);
        a.mass = 40;
        const Placement placed = PlacementOf(a);
        const Deferred deferred = DeferredOf(a);
        CObjectPropertiesDlg* window = Open(slot++);
        ASSERT_NE(window, nullptr);
        Type(window, 1050, "900");    // a waiting edit
        Type(window, 1058, "1234.5"); // a live one
        EXPECT_EQ(a.z, 1234);
        platform::Control<QLineEdit>(window, c.field)->setFocus();
        Type(window, c.field, c.text);
        {
            platform::ScriptedPrompts prompts;
            const std::string closer = c.closer;
            if (closer == "edit mode") {
                // The message is queued before the mode is written, because the view closes the
                // window and raises it within that call.
                prompts.Expect("Ormel", platform::IDOK, c.message);
                Setting(14, kEditTerrain);
            } else if (closer == "Track Components") {
                // Track Components comes first and is accepted; its OK is what closes the window,
                // so the refusal follows as the second prompt.
                prompts.ExpectDialog("144", [](QDialog& dialog) {
                    dialog.accept();
                    return int(platform::IDOK);
                });
                prompts.Expect("Ormel", platform::IDOK, c.message);
                view->Commands().RunCommand(32791);
            } else {
                prompts.Expect("Ormel", platform::IDOK, c.message);
                view->OnEnlargeWorld();
            }
        }
        if (c.closes) {
            EXPECT_EQ(view->PropertiesWindow(), nullptr);
            // The live edit of Z is undone too: the object is back where it stood before the
            // window opened.
            EXPECT_EQ(PlacementOf(a), placed);
        } else {
            EXPECT_EQ(view->PropertiesWindow(), window) << "the window keeps its edits to be mended";
            // Here the live edit stays in place, as the window is still open and can still take it
            // back.
            EXPECT_EQ(a.z, 1234);
            // The world keeps its 256 cells, so the command stopped before it changed the track.
            EXPECT_EQ(Track().GetWorldCells(), 256);
            window->OnCancel();
            Flush();
            EXPECT_EQ(PlacementOf(a), placed);
        }
        // The waiting mass of 900 reaches the object in none of the cases, whether the view or
        // Cancel closed the window.
        EXPECT_EQ(DeferredOf(a), deferred);
        Flush();
    }
}

namespace {

// Two boxes on the ground below a camera that looks straight down, the
// window opened on the first by a double click, as the user does.
class PropertiesWindowClicks : public ObjectPropertiesDlgTest
{
protected:
    void SetUp() override
    {
        // The base class comes first: it starts the view and sets objects mode, and the camera's
        // position is read from that view below.
        ObjectPropertiesDlgTest::SetUp();
        Setting(2, 0);
        for (int slot : {kMine, kOther}) {
            TrackObject& o = Add(slot);
            // The boxes stand 60 units to either side of the camera and level with it, so both lie
            // on the picture's middle row, the one row that PointOn searches.
            o.x = view->CameraX() + (slot == kMine ? -60 : 60);
            o.z = view->CameraY();
            o.width = o.length = o.height = 16;
            Track().PlaceObjectOnGround(o);
            // Stored after the box is set down; this is the place PutBackAndOpen returns it to.
            // Index 0 is the window's object, index 1 the other one.
            placed[slot == kMine ? 0 : 1] = {o.x, o.z, o.psi};
        }
        view->RefreshViewArea();
        view->Redraw();
        const platform::ColorRef c = Settings().colors[3];
        // The setting's colour is turned into Qt's form, with full alpha, so that it can be
        // compared directly with pixels of an RGB32 image.
        outline = qRgb(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
    }
    // Sends the event straight to the view with a time chosen by the test, so that whatever
    // depends on the time between events does not vary with the speed of the machine.
    void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint p, uint64_t ms,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons, mods);
        e.setTimestamp(ms);
        QCoreApplication::sendEvent(view, &e);
    }
    // A press, a drag well after it and the release.
    void PressAndDrag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A full second after the last event, so that this press is not taken as the second half
        // of a double click.
        clockMs += 1000;
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from, clockMs, mods);
        // For a move Qt reports no button as the cause and the held one among the buttons. The
        // first move goes halfway, so the drag arrives in two steps.
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (from + to) / 2, clockMs + 300, mods);
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to, clockMs + 400, mods);
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to, clockMs + 500, mods);
    }
    // The middle of where the object in slot is picked along the picture's middle row.
    QPoint PointOn(int slot)
    {
        // Drawn first, so that picking goes by where the objects are now.
        view->Redraw();
        int first = -1, last = -1;
        for (int x = 0; x < view->FrameBuffer().width; ++x)
            if (view->PickObjectAt(x, Row()) == slot) {
                // first keeps the leftmost column that hits and last moves on to the rightmost:
                // hits from 100 to 120 give 110.
                first = first < 0 ? x : first;
                last = x;
            }
        // EXPECT is used because ASSERT cannot leave a function that returns a value. If the
        // object is not found, the test goes on with an x of -1, already marked as failed.
        EXPECT_GE(first, 0) << "slot " << slot << " is not on the picture";
        return {(first + last) / 2, Row()};
    }
    int Row() const { return view->FrameBuffer().height / 2; }
    // Pixels of the selection outline colour within 40 px of the point, in the view as it paints itself.
    int OutlineNear(QPoint at)
    {
        view->Redraw();
        const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        // The square is 81 by 81 pixels. The point is tested against the picture first, and &&
        // then skips the pixel read for points outside it. Each match adds 1.
        for (int y = at.y() - 40; y <= at.y() + 40; ++y)
            for (int x = at.x() - 40; x <= at.x() + 40; ++x)
                count += image.rect().contains(x, y) && image.pixel(x, y) == outline;
        return count;
    }
    // Where the object in slot stands and which way it faces.
    using Place = std::tuple<int32_t, int32_t, float>;
    // An empty slot gives a place of -1, -1, so a vanished object shows up as a failed comparison
    // and not as a crash.
    Place PlaceOf(int slot)
    {
        const TrackObject* o = Track().objects.Get(slot);
        return o ? Place{o->x, o->z, o->psi} : Place{-1, -1, 0.0f};
    }
    // Both boxes back where they were placed, nothing current, and the window
    // opened on the first by a double click on it.
    CObjectPropertiesDlg* PutBackAndOpen(QPoint mine)
    {
        for (int slot : {kMine, kOther}) {
            TrackObject& o = *Track().objects.Get(slot);
            // The tuple is spread over x, z and psi, in the order in which Place holds them.
            std::tie(o.x, o.z, o.psi) = placed[slot == kMine ? 0 : 1];
            Track().PlaceObjectOnGround(o);
        }
        // Nothing is current now, so the checks further down prove that the double click itself
        // made the object current.
        view->SetCurrentObject(-1);
        clockMs += 1000;
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, mine, clockMs);
        // The release ends the click, otherwise the next move could still count as part of it.
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, mine, clockMs);
        auto* window = dynamic_cast<CObjectPropertiesDlg*>(view->PropertiesWindow());
        // Failures here are only marked. The window may come back null, so callers assert it
        // before use.
        EXPECT_EQ(view->GetObjectPropertiesIndex(), kMine);
        EXPECT_EQ(view->CurrentObject(), kMine);
        return window;
    }

    static constexpr int kMine = 1, kOther = 2;
    Place placed[2];
    QRgb outline = 0;
    // The time of the last press. It only ever grows, also across PutBackAndOpen, so the events of
    // one test stay in order.
    uint64_t clockMs = 0;
};

} // namespace

// With the window open a plain press makes only the window's object current
// and only that object may then be dragged; a press on another object or on
// the ground keeps the current object, the outline where it was, and drags
// nothing. A Control-click is the band's, as without the window.
TEST_F(PropertiesWindowClicks, OnlyThePropertiesWindowsObjectIsTakenAndDraggedWhileItIsOpen)
{
    // The points are measured once, before any window is open. They hold for every case because
    // PutBackAndOpen returns both boxes to the same places.
    const QPoint mine = PointOn(kMine), other = PointOn(kOther);
    QPoint ground = mine;
    // Starts on the box, so the loop runs at least once, then tries the column above it from the
    // picture's top edge downwards, 10 pixels at a time, until a point hits no object.
    for (int y = 0; y < Row() && view->PickObjectAt(ground.x(), ground.y()) >= 0; y += 10)
        ground = {mine.x(), y};
    ASSERT_EQ(view->PickObjectAt(ground.x(), ground.y()), -1);
    // No pixel near either box has the outline's colour yet, so what is counted later is the
    // outline.
    ASSERT_EQ(OutlineNear(mine), 0);
    ASSERT_EQ(OutlineNear(other), 0);
    const auto mineAt = placed[0], otherAt = placed[1];

    enum Target
    {
        Mine,
        Other,
        Ground
    };
    // The rows cross what is pressed, with or without Shift, with where the drag ends and whether
    // the window's object was first taken out of the selection. In each one only the window's
    // object may become current or move.
    const struct
    {
        const char* what;
        bool controlClickFirst; // a Control-click on the window's object takes it out of the selection
        Target pressed;
        Qt::KeyboardModifiers mods; // Shift turns what it drags
        int current;                // after the press and the drag
        bool mineMoves;
        bool pastTheEdge = false; // the drag ends beside the picture
    } cases[] = {
        {"a press on another object", false, Other, Qt::NoModifier, kMine, false},
        {"a press on the ground", false, Ground, Qt::NoModifier, kMine, false},
        {"a press on the window's object", false, Mine, Qt::NoModifier, kMine, true},
        {"a Shift-press on another object", false, Other, Qt::ShiftModifier, kMine, false},
        {"a Shift-press on the window's object", false, Mine, Qt::ShiftModifier, kMine, true},
        {"a drag from another object past the edge", false, Other, Qt::NoModifier, kMine, false, true},
        {"a Shift-drag from another object past the edge", false, Other, Qt::ShiftModifier, kMine, false,
         true},
        {"a Shift-drag from the window's object past the edge", false, Mine, Qt::ShiftModifier, kMine, true,
         true},
        {"a press on another object after a Control-click", true, Other, Qt::NoModifier, -1, false},
        {"a press on the ground after a Control-click", true, Ground, Qt::NoModifier, -1, false},
        {"a press on the window's object after a Control-click", true, Mine, Qt::NoModifier, kMine, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same state, so a row does not depend on what the row before
        // it dragged.
        CObjectPropertiesDlg* window = PutBackAndOpen(mine);
        ASSERT_NE(window, nullptr);
        // X and Orientation as the window shows them before the drag, to tell afterwards whether
        // it followed its object.
        const std::string shown[2] = {Text(window, 1057), Text(window, 1061)};
        if (c.controlClickFirst) {
            // Start and end are the same point, so this is a click without a drag. Afterwards
            // nothing is current although the window is still open.
            PressAndDrag(mine, mine, Qt::ControlModifier);
            ASSERT_EQ(view->CurrentObject(), -1);
        }

        const QPoint from = c.pressed == Mine ? mine : c.pressed == Other ? other : ground;
        QPoint to = from + (c.mods == Qt::ShiftModifier ? QPoint(60, 0) : QPoint(0, 60));
        // The end lies 40 pixels beyond the right edge, on the row where the drag began.
        if (c.pastTheEdge)
            to = {view->FrameBuffer().width + 40, from.y()};
        PressAndDrag(from, to, c.mods);
        EXPECT_EQ(view->CurrentObject(), c.current);
        EXPECT_EQ(view->PropertiesWindow(), window);
        EXPECT_EQ(PlaceOf(kOther), otherAt) << "another object was dragged";
        // Compared as two truths: the object must have moved in the rows that say so, and must
        // stand exactly where it was in all others.
        EXPECT_EQ(PlaceOf(kMine) != mineAt, c.mineMoves);
        // A Shift drag turns the object and a plain one moves it, so a different field has to
        // change for each.
        const int followed = c.mods == Qt::ShiftModifier ? 1061 : 1057; // Orientation or X
        EXPECT_EQ(Text(window, followed) != shown[followed == 1057 ? 0 : 1], c.mineMoves)
            << "the window follows its object";
        // The outline is drawn about the current object alone.
        const QPoint mineNow = c.mineMoves && c.mods != Qt::ShiftModifier ? to : mine;
        // Where nothing is current, after a Control-click and a press elsewhere, there must be no
        // outline at all, even though the window is still open.
        EXPECT_EQ(OutlineNear(mineNow) > 0, c.current == kMine);
        EXPECT_EQ(OutlineNear(other), 0);
        ClickButton(window, platform::IDCANCEL);
        Flush();
    }
}

// Another edit mode chosen with the window open closes it, keeping its edits;
// that mode's click and drag then move no object, and back in objects mode a
// press takes whichever object it hits and drags it, as without the window.
TEST_F(PropertiesWindowClicks, EveryOtherModeClosesTheWindowAndItsClickMovesNoObject)
{
    const QPoint mine = PointOn(kMine), other = PointOn(kOther);
    const struct
    {
        const char* what;
        int mode;
    } modes[] = {{"terrain", kEditTerrain}, {"textures", kEditTextures},
                 {"course", kEditCourse},   {"ground boxes", kEditGroundBoxes},
                 {"walls", kEditWalls},     {"click and paint", kEditClickNPaint}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        // The pass before left another mode, and the window opens in objects mode only after this.
        Setting(14, kEditObjects);
        CObjectPropertiesDlg* window = PutBackAndOpen(mine);
        ASSERT_NE(window, nullptr);
        Type(window, 1050, "321"); // a waiting edit, kept as the window closes
        // The change of mode closes the window by way of the view. Its edits are all acceptable
        // here, so they are applied and not cancelled: the mass becomes 321.
        Setting(14, m.mode);
        Flush();
        EXPECT_EQ(view->PropertiesWindow(), nullptr);
        EXPECT_EQ(Track().objects.Get(kMine)->mass, 321.0f);
        // Leaving objects mode also drops the current object, so the clicks below start with
        // nothing selected.
        EXPECT_EQ(view->CurrentObject(), -1);
        for (const QPoint at : {mine, other})
            PressAndDrag(at, at + QPoint(0, 60));
        // Both boxes were pressed and dragged 60 pixels down in this mode, and neither may have
        // moved or turned.
        EXPECT_EQ(PlaceOf(kMine), placed[0]);
        EXPECT_EQ(PlaceOf(kOther), placed[1]);
        EXPECT_EQ(view->PropertiesWindow(), nullptr);
    }
    Setting(14, kEditObjects);
    // With no window open the other box can be taken again, the very press that the window held
    // back in the test above.
    PressAndDrag(other, other + QPoint(0, 60));
    EXPECT_EQ(view->CurrentObject(), kOther);
    EXPECT_NE(PlaceOf(kOther), placed[1]);
    // The outline is looked for at the end of the drag, which shows that it went along with the
    // box.
    EXPECT_GT(OutlineNear(other + QPoint(0, 60)), 0);
}
