// The Track Components dialog driven through its controls with scripted
// prompts: values in and out, the race type and world-name logic, the water
// level, the context menus, the layout and the checks made on OK.

#include "app/ComponentsDlg.h"

#include "ComponentsFixture.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using platform::Control;
using platform::FromQString;

namespace {

// Takes the width from the byte count alone, so line counts don't hang on the fonts of the
// machine: "Title" is 5 x 14 = 70 px with first set and 5 x 10 = 50 px without.
double FixedMetric(std::string_view text, bool first)
{
    return static_cast<double>(text.size()) * (first ? 14.0 : 10.0);
}

class ComponentsDlgTest : public ComponentsFixture
{
protected:
    // A dialog filled as the view fills it for a classic MTM2 track.
    std::unique_ptr<COrmelComponentsDlg> Make(bool mtm2 = true)
    {
        // The fields are filled but OnInitDialog is left to the test, so a test can still change a
        // field and have the controls show the change.
        auto dlg = std::make_unique<COrmelComponentsDlg>(nullptr);
        dlg->SetDescriptionMetric(FixedMetric);
        dlg->trackName = "Mud Pit";
        dlg->worldName = "MUDPIT";
        dlg->comment = "Pod label";
        dlg->raceType = kChoiceRally;
        // One unit is four half-feet, so 9.25 is 37 half-feet.
        dlg->waterLevel = 9.25;
        dlg->soundTheme = 4;
        dlg->palette = 2;
        dlg->backdropName = "FARMDROP.BIN";
        dlg->mtm2 = mtm2;
        // A non-empty name here is one condition of the info pop-up; clearing it makes the status
        // line say that no pop-up is possible.
        dlg->infoPhotoName = "MUDPITM.BMP";
        // Two bytes are enough to count as a loaded picture; they hold no image to draw.
        dlg->pictureBlobs[kPictureBrowse] = platform::MakeBlob(std::vector<uint8_t>{'B', 'M'});
        return dlg;
    }

    // Tries the id as each kind of text control in turn. The three Qt classes don't derive from
    // one another, so at most one lookup matches and their order has no effect.
    std::string Text(QWidget& dlg, int id)
    {
        if (auto* edit = Control<QLineEdit>(&dlg, id))
            return FromQString(edit->text());
        if (auto* edit = Control<QPlainTextEdit>(&dlg, id))
            return FromQString(edit->toPlainText());
        if (auto* label = Control<QLabel>(&dlg, id))
            return FromQString(label->text());
        // An id that is none of the three gives a text no test expects, so the comparison fails
        // and prints it.
        return "?";
    }
    QCheckBox* Check(QWidget& dlg, int id) { return Control<QCheckBox>(&dlg, id); }
    QRadioButton* Radio(QWidget& dlg, int id) { return Control<QRadioButton>(&dlg, id); }
};

} // namespace

// Follows the values once round: fields to controls in OnInitDialog, edits in the controls, then
// controls back to fields in accept. The fields are read after accept, which is what writes them.
TEST_F(ComponentsDlgTest, ShowsEachValueAndWritesTheEditsBack)
{
    // The dialog isn't handed this object, so it has to exist before a call that may prompt and
    // outlive that call.
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->windowTitle(), "Track Components");
    EXPECT_EQ(dlg->objectName(), "144");
    EXPECT_EQ(Text(*dlg, 1028), "Mud Pit");
    EXPECT_EQ(Text(*dlg, 1029), "Pod label");
    EXPECT_EQ(Text(*dlg, 1400), "MUDPIT");
    EXPECT_TRUE(Check(*dlg, 1401)->isChecked());
    // While the box 1401 is ticked the world name follows the track name, so its field is greyed.
    EXPECT_FALSE(Control<QLineEdit>(dlg.get(), 1400)->isEnabled());
    EXPECT_TRUE(Radio(*dlg, 1034)->isChecked());
    EXPECT_EQ(Text(*dlg, 1071), "FARMDROP.BIN");
    EXPECT_EQ(Text(*dlg, 1128), "9.25");
    EXPECT_EQ(Control<QComboBox>(dlg.get(), 1131)->currentIndex(), 4);
    EXPECT_EQ(Control<QComboBox>(dlg.get(), 1134)->currentIndex(), 2);
    EXPECT_EQ(Control<QComboBox>(dlg.get(), 1134)->count(), 16); // no "Custom"
    // The dialog isn't shown in this test, so isVisible would be false for each control.
    // isVisibleTo asks whether the control would appear if the dialog did.
    EXPECT_TRUE(Control<QLabel>(dlg.get(), 1234)->isVisibleTo(dlg.get()));
    EXPECT_EQ(Text(*dlg, 1132), "Icon Bitmap (32x24)");
    EXPECT_EQ(Text(*dlg, 1348),
              "No info pop-up: right-click the photo box to load one, then add a description.");

    // Setting the text signals a change, and the world name is derived at once, before OK:
    // capitals, with the spaces dropped.
    Control<QLineEdit>(dlg.get(), 1028)->setText("My Track 2");
    EXPECT_EQ(Text(*dlg, 1400), "MYTRACK2");
    Control<QPlainTextEdit>(dlg.get(), 1029)->setPlainText("New label");
    // A click sends the signals of a user's choice, so the race type logic runs as it would in
    // use.
    Radio(*dlg, 1312)->click();
    Control<QLineEdit>(dlg.get(), 1128)->setText("12.5");
    Control<QComboBox>(dlg.get(), 1131)->setCurrentIndex(7);
    Control<QComboBox>(dlg.get(), 1134)->setCurrentIndex(9);
    Control<QPlainTextEdit>(dlg.get(), 1346)->setPlainText("Deep mud.\nBring a shovel.");
    dlg->accept();

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->trackName, "My Track 2");
    EXPECT_EQ(dlg->worldName, "MYTRACK2");
    EXPECT_TRUE(dlg->worldNameFromTrackName);
    EXPECT_EQ(dlg->comment, "New label");
    EXPECT_EQ(dlg->raceType, kChoiceDrag);
    EXPECT_DOUBLE_EQ(dlg->waterLevel, 12.5);
    EXPECT_EQ(dlg->soundTheme, 7);
    EXPECT_EQ(dlg->palette, 9);
    // The game reads CR LF line breaks.
    EXPECT_EQ(dlg->infoDescription, "Deep mud.\r\nBring a shovel.");
    // Nothing replaced the picture or the music after OnInitDialog, so both still match what the
    // dialog started with.
    EXPECT_FALSE(dlg->PictureChanged(kPictureBrowse));
    EXPECT_FALSE(dlg->MusicChanged());
}

// An edited description comes back with CR LF breaks, but a text the user left alone must not be
// rewritten. "one\ntwo" has to stay 7 bytes; passing it through the control's conversion would
// make it 8 and change a track nobody edited.
TEST_F(ComponentsDlgTest, UntouchedMultiLineTextsKeepTheirBytes)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->comment = "one\ntwo";
    dlg->infoDescription = "first\nsecond";
    dlg->OnInitDialog();
    dlg->accept();
    EXPECT_EQ(dlg->comment, "one\ntwo");
    EXPECT_EQ(dlg->infoDescription, "first\nsecond");
}

// Boxes 1654 and 1601 take turns in one place by race type, and 1602 depends on 1601. The test
// walks through Rally, Drag, Parallel and back to Drag, because ticks made under one type have to
// survive a visit to another.
TEST_F(ComponentsDlgTest, RaceTypeOptionsFollowTheChoice)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    QCheckBox* split = Check(*dlg, 1654);
    QCheckBox* newStyle = Check(*dlg, 1601);
    QCheckBox* looped = Check(*dlg, 1602);

    // Rally: split checkpoints offered, new-style drag in its place hidden.
    EXPECT_TRUE(split->isVisibleTo(dlg.get()));
    EXPECT_TRUE(split->isEnabled());
    EXPECT_FALSE(newStyle->isVisibleTo(dlg.get()));
    EXPECT_FALSE(looped->isEnabled());

    Radio(*dlg, 1312)->click(); // Drag
    EXPECT_FALSE(split->isVisibleTo(dlg.get()));
    EXPECT_FALSE(split->isEnabled());
    EXPECT_TRUE(newStyle->isVisibleTo(dlg.get()));
    EXPECT_TRUE(newStyle->isEnabled());
    EXPECT_FALSE(looped->isEnabled());
    // The looped box needs more than the Drag type: it wakes when new-style drag is ticked as
    // well.
    newStyle->click();
    EXPECT_TRUE(looped->isEnabled());
    looped->click();

    // Parallel keeps the new-style box in view but greys it. Its tick is still set, yet the looped
    // box is greyed too, so the tick alone doesn't enable it.
    Radio(*dlg, 1600)->click(); // Parallel
    EXPECT_TRUE(newStyle->isVisibleTo(dlg.get()));
    EXPECT_FALSE(newStyle->isEnabled());
    EXPECT_FALSE(looped->isEnabled());

    // Back on Drag without touching the boxes again, so the two true values below come from the
    // ticks made earlier.
    Radio(*dlg, 1312)->click();
    dlg->accept();
    EXPECT_EQ(dlg->raceType, kChoiceDrag);
    EXPECT_TRUE(dlg->newStyleDrag);
    EXPECT_TRUE(dlg->loopedCourse);
}

// Covers both owners of the world name: derived from the track name while 1401 is ticked, typed by
// the user while it is cleared. Whoever owns it, the result is capitals and digits without spaces.
TEST_F(ComponentsDlgTest, WorldNameLogic)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    auto* world = Control<QLineEdit>(dlg.get(), 1400);

    // Punctuation only leaves the world name as it was.
    Control<QLineEdit>(dlg.get(), 1028)->setText("-- !! --");
    // With the punctuation dropped nothing is left of "-- !! --", and an empty result doesn't
    // replace the last good name.
    EXPECT_EQ(Text(*dlg, 1400), "MUDPIT");

    Check(*dlg, 1401)->click(); // cleared: the name is the user's
    EXPECT_TRUE(world->isEnabled());
    world->setText("--");
    // The message is answered inside accept, so its answer has to be queued before the call.
    prompts.Expect("Track Components", platform::IDOK,
                   std::string("The World Name needs at least one letter or digit."));
    dlg->accept();
    // A new QDialog has the result Rejected, so a result other than Accepted shows that OK was
    // refused and the dialog stayed open.
    EXPECT_NE(dlg->result(), QDialog::Accepted);

    world->setText("my track 2");
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->worldNameFromTrackName);
    // A typed name is tidied on OK: "my track 2" loses its spaces and gains capitals. The field
    // shows the tidied form as well, so control and value agree.
    EXPECT_EQ(dlg->worldName, "MYTRACK2");
    EXPECT_EQ(Text(*dlg, 1400), "MYTRACK2");

    // Ticked again: derived at once and greyed.
    Check(*dlg, 1401)->click();
    EXPECT_FALSE(world->isEnabled());
    Control<QLineEdit>(dlg.get(), 1028)->setText("Rock 9");
    EXPECT_EQ(Text(*dlg, 1400), "ROCK9");
}

// The spin button moves the water in half-feet, a quarter of the unit in the field, and stops at
// both ends. Typing can still go past the limits, so OK has its own range check.
TEST_F(ComponentsDlgTest, WaterSpinStaysWithinItsLimits)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    // The limit counts half-feet, not units: 40 half-feet are 10 units, the highest value the spin
    // may reach.
    dlg->maxWaterLevel = 40;
    dlg->waterLevel = 9.75; // 39 half-feet
    dlg->OnInitDialog();
    auto* spin = Control<platform::UpDown>(dlg.get(), 1129);
    ASSERT_NE(spin, nullptr);
    // From 39 to 40 half-feet, shown as "10". The next step would give 41 and is held at 40.
    spin->Step(1);
    EXPECT_EQ(Text(*dlg, 1128), "10");
    spin->Step(1);
    EXPECT_EQ(Text(*dlg, 1128), "10");
    // 0.1 units are 0.4 half-feet, less than one step, so stepping down would pass zero and has to
    // stop there.
    Control<QLineEdit>(dlg.get(), 1128)->setText("0.1");
    spin->Step(-1);
    EXPECT_EQ(Text(*dlg, 1128), "0");

    // Out of the plain range: the range message, and the dialog stays open.
    Control<QLineEdit>(dlg.get(), 1128)->setText("300");
    // No text is given here, so this expectation names just the title and the answer.
    prompts.Expect("Ormel", platform::IDOK);
    dlg->accept();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
}

TEST_F(ComponentsDlgTest, FeetWaterIsShownAndReadInFeet)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->feetWater = true;
    dlg->maxWaterLevel = 2000;
    dlg->waterLevel = 6.25; // 25 half-feet
    dlg->OnInitDialog();
    EXPECT_EQ(Text(*dlg, 1354), "Water (ft)");
    EXPECT_EQ(Text(*dlg, 1128), "12.50");
    // 12.3 ft are 24.6 half-feet. The entry is brought to 25 before the step adds one, giving 26
    // half-feet or 13.00 ft.
    Control<QLineEdit>(dlg.get(), 1128)->setText("12.3");
    Control<platform::UpDown>(dlg.get(), 1129)->Step(1);
    EXPECT_EQ(Text(*dlg, 1128), "13.00");

    Control<QLineEdit>(dlg.get(), 1128)->setText("deep");
    prompts.Expect("Ormel", platform::IDOK, std::string("The water level must be a number of feet."));
    dlg->accept();
    EXPECT_NE(dlg->result(), QDialog::Accepted);

    Control<QLineEdit>(dlg.get(), 1128)->setText("20.2");
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // 20.2 ft are 40.4 half-feet, which becomes 40. Four half-feet make a unit, so 10.0 is stored,
    // and not 10.1.
    EXPECT_DOUBLE_EQ(dlg->waterLevel, 10.0); // 20.2 ft is 40 half-feet
}

// Checks both sides of the byte limit: 4,095 bytes pass in silence, 4,096 raise a question. No
// keeps the dialog open and Yes saves the text regardless.
TEST_F(ComponentsDlgTest, DescriptionTooLongAsksBeforeOk)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    // The question is asked when an info pop-up can appear, so the test needs a photo as well as a
    // description.
    dlg->pictureBlobs[kPictureInfoPhoto] = platform::MakeBlob(std::vector<uint8_t>{'B', 'M'});
    // A run of letters without a break counts as one line, far below the 23 of the panel. That
    // leaves the byte count as the sole possible reason to ask.
    dlg->infoDescription = std::string(4095, 'a');
    dlg->OnInitDialog();
    EXPECT_EQ(Text(*dlg, 1348),
              "Info pop-up ready - the button will appear. Description: about 1 of 23 lines.");
    // Exactly 4,095 bytes in one line: nothing to ask.
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    auto longer = Make();
    longer->pictureBlobs[kPictureInfoPhoto] = platform::MakeBlob(std::vector<uint8_t>{'B', 'M'});
    longer->infoDescription = std::string(4096, 'a');
    longer->OnInitDialog();
    prompts.Expect("Info Description Too Long", platform::IDNO);
    longer->accept();
    EXPECT_NE(longer->result(), QDialog::Accepted);
    // The second button, No, is the default, so pressing Enter by reflex doesn't save a text that
    // is too long.
    EXPECT_EQ(prompts.History().back().style,
              platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    prompts.Expect("Info Description Too Long", platform::IDYES);
    longer->accept();
    EXPECT_EQ(longer->result(), QDialog::Accepted);
}

// Here the number of lines is over the limit, not the bytes. The test also joins that question
// with a failing 8-bit copy, so it fixes the order in which OK asks: description first, then the
// copy.
TEST_F(ComponentsDlgTest, OverflowingDescriptionNamesTheLines)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    // HD art alone (here bytes that do not decode) for the photo.
    dlg->hdArt[kPictureInfoPhoto].blob = platform::MakeBlob(std::vector<uint8_t>{1});
    // A title and 25 more lines make 26, the figure the question quotes against the 23 that the
    // panel holds.
    std::string text = "Title";
    for (int i = 0; i < 25; ++i)
        text += "\r\nline";
    dlg->infoDescription = text;
    dlg->OnInitDialog();
    EXPECT_EQ(
        Text(*dlg, 1348),
        "Info pop-up ready - the button will appear. About 2 description lines will not fit in the panel.");
    // HD art without an 8-bit picture: no copies unless asked for.
    EXPECT_FALSE(Check(*dlg, 1402)->isChecked());
    EXPECT_TRUE(Check(*dlg, 1402)->isEnabled());

    Check(*dlg, 1402)->setChecked(true);
    prompts.Expect(
        "Info Description Too Long", platform::IDYES,
        std::string("About 2 lines of the info description will not fit in the pop-up panel.\n\nThe "
                    "panel holds about 23 lines; this description needs about 26. The end will simply "
                    "not be shown in game.\n\nSave it anyway?"));
    // The single byte of HD art can't be decoded, so no copy can be made from it. The dialog stays
    // open although the user has just agreed to the long description.
    prompts.Expect(
        "Track Components", platform::IDOK,
        std::string("Could not make the 8-bit BMP copy of the HD info photo.\n\nUntick \"Also write 8-bit "
                    "BMP copies\" to keep the HD art alone."));
    dlg->accept();
    EXPECT_NE(dlg->result(), QDialog::Accepted);

    Check(*dlg, 1402)->setChecked(false);
    // The earlier Yes isn't remembered: each OK runs the checks afresh, so the question needs a
    // second answer.
    prompts.Expect("Info Description Too Long", platform::IDYES);
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // With the copies unticked the HD art stands alone and the 8-bit slot stays empty.
    EXPECT_EQ(dlg->pictureBlobs[kPictureInfoPhoto], nullptr);
}

TEST_F(ComponentsDlgTest, WithoutAnInfoPhotoNameTheStatusSaysWhy)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->infoPhotoName.clear();
    dlg->pictureBlobs[kPictureInfoPhoto] = platform::MakeBlob(std::vector<uint8_t>{'B', 'M'});
    // 5,000 bytes are past the 4,095 limit and would raise the question if a pop-up were possible.
    dlg->infoDescription = std::string(5000, 'a');
    dlg->OnInitDialog();
    EXPECT_EQ(Text(*dlg, 1348),
              "No info pop-up possible: the browse bitmap's name must end in S (or T for MTM1).");
    dlg->accept(); // no question without a pop-up
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(ComponentsDlgTest, Mtm1TrackGreysTheMtm2Controls)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make(false);
    dlg->OnInitDialog();
    // Looked up as plain QWidget because the list mixes drop lists, edits and a spin button. The
    // id is printed on failure to tell which one was left enabled.
    for (int id : {1131, 1128, 1129, 1035, 1091, 1134})
        EXPECT_FALSE(Control<QWidget>(dlg.get(), id)->isEnabled()) << id;
    EXPECT_FALSE(Control<QLabel>(dlg.get(), 1234)->isVisibleTo(dlg.get()));
    EXPECT_EQ(Text(*dlg, 1132), "Zoom Bitmap (640x480)");
    // On an MTM1 track the icon slot holds the zoom picture, so its box is drawn as large as the
    // browse box.
    EXPECT_EQ(Control<QWidget>(dlg.get(), 1030)->size(), Control<QWidget>(dlg.get(), 1031)->size());

    // The menu is built and returned without being run, so its entries can be read. Building it
    // also makes the clicked box the current picture, the one that later load, paste and save
    // calls act on.
    std::unique_ptr<QMenu> icon = dlg->BuildContextMenu(1030);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->findChild<QAction*>("32905")->isEnabled());
    EXPECT_EQ(dlg->currentPicture, kPictureIcon);
}

TEST_F(ComponentsDlgTest, ContextMenusByControl)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    // Turns a menu into pairs of text and enabled state, so one comparison covers the wording, the
    // order and the greying.
    auto items = [](QMenu& menu) {
        std::vector<std::pair<std::string, bool>> out;
        for (QAction* action : menu.actions())
            out.emplace_back(FromQString(action->text()), action->isEnabled());
        return out;
    };
    using Items = std::vector<std::pair<std::string, bool>>;

    std::unique_ptr<QMenu> photo = dlg->BuildContextMenu(1345);
    ASSERT_TRUE(photo);
    EXPECT_EQ(dlg->currentPicture, kPictureInfoPhoto);
    EXPECT_EQ(items(*photo), (Items{{"Copy", true},
                                    {"Paste", true},
                                    {"Load...", true},
                                    {"Stock...", false},
                                    {"Save As...", true},
                                    {"View", false}}));
    std::unique_ptr<QMenu> icon = dlg->BuildContextMenu(1030);
    EXPECT_TRUE(icon->findChild<QAction*>("32905")->isEnabled());
    std::unique_ptr<QMenu> music = dlg->BuildContextMenu(1032);
    EXPECT_EQ(items(*music), (Items{{"Load...", true}, {"Save As...", true}, {"Play", false}}));
    std::unique_ptr<QMenu> backdrop = dlg->BuildContextMenu(1071);
    EXPECT_EQ(items(*backdrop), (Items{{"Load", true}, {"Arena Settings", false}}));
    // A menu reads the fields when it is built, so the flag takes effect in the next menu and not
    // in the one already held.
    dlg->arena = true;
    // The menu is a temporary that lives to the end of this statement, long enough for the pointer
    // to its action.
    EXPECT_TRUE(dlg->BuildContextMenu(1071)->findChild<QAction*>("32902")->isEnabled());
    // A control without a menu of its own gives a null pointer.
    EXPECT_FALSE(dlg->BuildContextMenu(1028));

    prompts.Expect("Ormel", platform::IDOK, std::string("Sorry - not yet implemented"));
    dlg->OnMenuCommand(32789);
}

// The list normally has 16 entries, numbered 0 to 15. A palette of 16 has no entry there, so a
// 17th, "Custom", is added to show it.
TEST_F(ComponentsDlgTest, CustomPaletteOnlyForATrackThatUsesIt)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->palette = 16;
    dlg->OnInitDialog();
    auto* combo = Control<QComboBox>(dlg.get(), 1134);
    EXPECT_EQ(combo->count(), 17);
    EXPECT_EQ(FromQString(combo->currentText()), "Custom");
}

// A list can't show a number beyond its end, so what it displays and what is stored differ. OK
// must write the shown entry back when the user chose it, and otherwise keep the stored number.
TEST_F(ComponentsDlgTest, ValuesBeyondTheDropListsStayUnlessTheUserPicks)
{
    // A sound theme above 15 and a palette above 16 come from imported files;
    // the lists show their last entries.
    enum class Pick
    {
        Nothing,
        OtherEntries,
        // The user opens the list and picks the entry already shown, which is a choice although
        // the index doesn't change.
        ShownEntries,
    };
    // The numbers are the values expected after OK: 20 and 40 kept, 7 and 9 chosen, or 15 and 16
    // taken from the entries on show.
    const struct
    {
        const char* what;
        Pick pick;
        int soundTheme;
        int palette;
    } cases[] = {
        {"untouched", Pick::Nothing, 20, 40},
        {"other entries set", Pick::OtherEntries, 7, 9},
        {"the shown entries picked", Pick::ShownEntries, 15, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedPrompts prompts;
        auto dlg = Make();
        dlg->soundTheme = 20;
        dlg->palette = 40;
        dlg->OnInitDialog();
        auto* sound = Control<QComboBox>(dlg.get(), 1131);
        auto* palette = Control<QComboBox>(dlg.get(), 1134);
        EXPECT_EQ(sound->currentIndex(), 15);
        EXPECT_EQ(FromQString(palette->currentText()), "Custom");
        if (c.pick == Pick::OtherEntries) {
            sound->setCurrentIndex(7);
            palette->setCurrentIndex(9);
        } else if (c.pick == Pick::ShownEntries) {
            // Setting the same index again would send no change signal. Qt sends activated when a
            // user picks an entry, even the current one, so the test sends it by hand.
            Q_EMIT sound->activated(15);
            Q_EMIT palette->activated(16);
        }
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->soundTheme, c.soundTheme);
        EXPECT_EQ(dlg->palette, c.palette);
    }
}

TEST_F(ComponentsDlgTest, GrowingTheDialogMovesTheControlsByTheirAnchors)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    // The size before growth is the base from which the anchors are measured.
    const QSize base = dlg->InitialClientSize();
    // No larger than the screen leaves room for (the test screen may be narrower than the dialog).
    const QSize room = dlg->screen()->availableGeometry().size();
    // On an available area of 800x600 the minimum could be no more than 784x560, so the dialog can
    // still fit there.
    EXPECT_EQ(dlg->minimumSize(), base.boundedTo(QSize(room.width() - 16, room.height() - 40)));
    // A hidden window gets its resize event only when shown.
    dlg->show();
    dlg->resize(base);
    auto geometry = [&](int id) { return Control<QWidget>(dlg.get(), id)->geometry(); };
    // The positions are noted at the base size, before the growth, so each check below compares
    // movement and doesn't depend on the layout's own coordinates.
    const QRect trackName = geometry(1028);
    const QRect browse = geometry(1031);
    const QRect description = geometry(1346);
    const QRect ok = geometry(1);
    const QRect based = geometry(1401);

    dlg->resize(base.width() + 90, base.height() + 40);
    // The same function the layout is held to gives the shares of the 90 extra pixels, so the test
    // needs no copy of how they are split.
    const ComponentsLayoutGrowth g =
        ComponentsGrowth(base.width(), base.height(), base.width(), base.width() + 90, base.height() + 40);
    // The left edge stays and the right edge moves by 90, so this field stretches while the browse
    // box below just shifts.
    EXPECT_EQ(geometry(1028), trackName.adjusted(0, 0, 90, 0));
    EXPECT_EQ(geometry(1031), browse.translated(g.rest, 0));
    // The left edge moves by half and the width grows by the remainder, so the right edge moves by
    // the full 90. The height takes all 40.
    EXPECT_EQ(geometry(1346), QRect(description.left() + g.half, description.top(),
                                    description.width() + 90 - g.half, description.height() + 40));
    EXPECT_EQ(geometry(1), ok.translated(90, 40));
    EXPECT_EQ(geometry(1401), based.translated(90, 0));
    // Resizing records the new size in the program settings, which the fixture puts back after the
    // test.
    EXPECT_EQ(Settings().componentsSize.width, base.width() + 90);
    EXPECT_EQ(Settings().componentsSize.height, base.height() + 40);
    dlg->hide();
}

// Edits act on the dialog's fields directly, so Cancel has to undo them. The starting blobs are
// those present at OnInitDialog, which is why the changes come after that call.
TEST_F(ComponentsDlgTest, CancelHandsBackTheStartingBlobs)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    const platform::Blob browse = dlg->pictureBlobs[kPictureBrowse];
    dlg->OnInitDialog();
    dlg->SetPictureBlob(kPictureBrowse, platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 1}));
    dlg->music = platform::MakeBlob(std::vector<uint8_t>{'R', 'I', 'F', 'F'});
    dlg->detailMaps[kDetailTerrainMask].blob = platform::MakeBlob(std::vector<uint8_t>{1});
    EXPECT_TRUE(dlg->PictureChanged(kPictureBrowse));
    EXPECT_TRUE(dlg->MusicChanged());
    EXPECT_TRUE(dlg->DetailMapChanged(kDetailTerrainMask));
    dlg->reject();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // The caller reads the same fields after Cancel as after OK, so they must hold the old picture
    // again.
    EXPECT_TRUE(platform::SameBlob(dlg->pictureBlobs[kPictureBrowse], browse));
    EXPECT_FALSE(dlg->MusicChanged());
    EXPECT_FALSE(dlg->DetailMapChanged(kDetailTerrainMask));
}

TEST_F(ComponentsDlgTest, ViewOnlyShowsEverythingAndClosesWithoutChecks)
{
    platform::ScriptedPrompts prompts;
    // Set before OnInitDialog, which is where the controls are greyed.
    ViewOnlyMode() = true;
    auto dlg = Make();
    // With the name typed by hand the field 1400 would normally be enabled, so finding it greyed
    // is the work of the viewing mode.
    dlg->worldNameFromTrackName = false;
    dlg->OnInitDialog();
    for (int id : {1378, 1379, 1382, 1383, 1545, 1546, 1549, 1550, 1145, 1091, 1144, 1400, 1401})
        EXPECT_FALSE(Control<QWidget>(dlg.get(), id)->isEnabled()) << id;
    // The race type is Rally, which otherwise enables this box.
    EXPECT_FALSE(Check(*dlg, 1654)->isEnabled());
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}
