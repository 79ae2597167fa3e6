// The view's Track Components and Statistics commands on fixture tracks, with
// the dialogs answered by scripts.

#include "app/ComponentsDlg.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/StatsDlg.h"
#include "art/TrackPictures.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/MusicChoice.h"
#include "track/TerrainEditTestSupport.h"
#include "view/ViewAppFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

using platform::Control;

namespace {

// Command numbers handed to RunCommand. The first opens the dialog that the scripts call 144, the
// second the one they call 196.
constexpr int kTrackComponents = 32791;
constexpr int kStatistics = 32860;

// Starts a view with an open document and gives its track a known value for most of what the
// components dialog edits. The tests queue scripts that answer the dialogs, run a command, then
// look at the track or at its saved bytes.
class ComponentsCommandTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // for a view or a document.
        ASSERT_TRUE(StartView("ormel-components-"));
        Furnish();
    }

    // A drag track with a comment, pictures, music, a description and a mask.
    void Furnish()
    {
        CTrackPOD& track = Track();
        // The cases labelled as MTM1 tracks set this to 0 after Furnish has run.
        track.gameFlags = 1;
        track.SetTrackName("Mud Pit");
        track.SetComment("Pod label\r\nsecond line");
        track.SetRaceType(kRaceDrag);
        track.SetRaceRules(kRaceRulesDrag, 0);
        track.soundTheme = 3;
        // Four bytes are no real picture, but they are enough here because the tests compare blobs
        // by their bytes.
        track.browseBitmap = platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 1, 2});
        track.music = platform::MakeBlob(std::vector<uint8_t>{'R', 'I', 'F', 'F', 0});
        // The text ends with a zero byte. The dialog shows the description without it, yet the
        // track must still hold it after OK.
        track.infoDescription =
            platform::MakeBlob(std::vector<uint8_t>{'O', 'n', 'e', '\n', 'T', 'w', 'o', 0});
        track.SetTerrainMask(platform::MakeBlob(std::vector<uint8_t>{9, 9}), ".PNG");
        // Comes last, so that IsModified afterwards tells what the command did and not what this
        // set-up did.
        doc->SetModifiedFlag(false);
    }

    // Saves the whole track to memory. Comparing two such results catches a change in any saved
    // field, including those a test does not name.
    std::vector<uint8_t> ProjectBytes()
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(Track().SaveBinaryToBytes(bytes));
        return bytes;
    }

    // Fills slots 0 to count - 1, replacing what is there, in rows of 100. Number 99 stands at x
    // 3232, z 640, and number 100 starts the next row at x 64, z 704.
    void AddCheckpoints(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto object = std::make_unique<TrackObject>();
            object->type = kObjectCheckpoint;
            object->x = 64 + 32 * (i % 100);
            object->z = 640 + 64 * (i / 100);
            object->checkpointNumber = i;
            Track().objects.Set(i, std::move(object));
        }
    }
};

} // namespace

TEST_F(ComponentsCommandTest, CancelLeavesTheTrackByteForByte)
{
    const std::vector<uint8_t> before = ProjectBytes();
    platform::ScriptedPrompts prompts;
    // The script runs in place of a user. It has to close the dialog itself and also return the
    // code that goes with the way it closed it.
    prompts.ExpectDialog("144", [](QDialog& dialog) {
        // Every kind of field edited, then thrown away.
        Control<QLineEdit>(&dialog, 1028)->setText("Other");
        Control<QPlainTextEdit>(&dialog, 1029)->setPlainText("changed");
        Control<QRadioButton>(&dialog, 1033)->click();
        Control<QLineEdit>(&dialog, 1128)->setText("40");
        Control<QComboBox>(&dialog, 1131)->setCurrentIndex(11);
        Control<QPlainTextEdit>(&dialog, 1346)->setPlainText("gone");
        // The blobs have no plain control to type into, so the script sets them on the dialog
        // object. The cast to a reference throws if another kind of dialog was opened.
        auto& components = dynamic_cast<COrmelComponentsDlg&>(dialog);
        components.SetPictureBlob(kPictureBrowse, platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 7}));
        components.detailMaps[kDetailTerrainMask].blob = nullptr;
        dialog.reject();
        return int(platform::IDCANCEL);
    });
    view->Commands().RunCommand(kTrackComponents);
    // The edits reached the dialog's own copies, so a reject must leave both the bytes and the
    // modified flag alone.
    EXPECT_EQ(ProjectBytes(), before);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ComponentsCommandTest, OkWithoutEditsChangesNoByte)
{
    const std::vector<uint8_t> before = ProjectBytes();
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("144", [](QDialog& dialog) {
        // These checks show that the dialog was really filled from the track. Without them,
        // unchanged bytes could also come from a dialog that read nothing and wrote nothing.
        EXPECT_EQ(platform::FromQString(Control<QLineEdit>(&dialog, 1028)->text()), "Mud Pit");
        EXPECT_EQ(platform::FromQString(Control<QLineEdit>(&dialog, 1400)->text()), "MUDPIT");
        EXPECT_TRUE(Control<QRadioButton>(&dialog, 1312)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(&dialog, 1601)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(&dialog, 1602)->isChecked());
        EXPECT_EQ(Control<QComboBox>(&dialog, 1131)->currentIndex(), 3);
        // The closing zero byte of the description is not part of the text shown.
        EXPECT_EQ(platform::FromQString(Control<QPlainTextEdit>(&dialog, 1346)->toPlainText()), "One\nTwo");
        dialog.accept();
        return int(platform::IDOK);
    });
    view->Commands().RunCommand(kTrackComponents);
    // Equal bytes also mean that the description still has the closing zero that the text box does
    // not show.
    EXPECT_EQ(ProjectBytes(), before);
}

TEST_F(ComponentsCommandTest, OkWithoutEditsKeepsASoundThemeAndPaletteBeyondTheLists)
{
    // Values an imported file may hold that the drop lists cannot show.
    const struct
    {
        // The sound list ends at index 15 and the palette list at 16. The pair {20, 40} is shown
        // as 15 and 16, and OK must still leave 20 and 40 in the track.
        int soundTheme;
        uint8_t palette;
    } cases[] = {{16, 3}, {200, 3}, {3, 17}, {3, 255}, {20, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.soundTheme) + " " + std::to_string(c.palette));
        CTrackPOD& track = Track();
        track.soundTheme = c.soundTheme;
        std::vector<uint8_t> fog(32768, 7);
        // Entry 0 of a fog map holds the palette number; the 7s in the rest are filler.
        fog[0] = c.palette;
        ASSERT_TRUE(track.SetFogMap(fog));
        // Taken inside the loop, after this case's values are in the track, so the comparison
        // covers this one pass through the dialog.
        const std::vector<uint8_t> before = ProjectBytes();
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("144", [&](QDialog& dialog) {
            // A value beyond the list shows as the last item. Writing that index back
            // unconditionally would turn 200 into 15.
            EXPECT_EQ(Control<QComboBox>(&dialog, 1131)->currentIndex(), std::min(c.soundTheme, 15));
            EXPECT_EQ(Control<QComboBox>(&dialog, 1134)->currentIndex(), std::min<int>(c.palette, 16));
            dialog.accept();
            return int(platform::IDOK);
        });
        view->Commands().RunCommand(kTrackComponents);
        EXPECT_EQ(track.soundTheme, c.soundTheme);
        ASSERT_TRUE(track.fogMap);
        EXPECT_EQ(track.fogMap->front(), c.palette);
        EXPECT_EQ(ProjectBytes(), before);
    }
}

TEST_F(ComponentsCommandTest, OkWritesTheEditsBack)
{
    platform::ScriptedPrompts prompts;
    // Made outside the script so that the test can compare it with the track's blob once the
    // dialog is gone.
    platform::Blob newBrowse = platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 5});
    prompts.ExpectDialog("144", [&](QDialog& dialog) {
        // The world name was derived from the track name and so follows it: spaces go and letters
        // become capitals, which gives ROCKGARDEN.
        Control<QLineEdit>(&dialog, 1028)->setText("Rock Garden");
        Control<QPlainTextEdit>(&dialog, 1029)->setPlainText("new label");
        Control<QRadioButton>(&dialog, 1034)->click(); // Rally
        // A click toggles the box, so the result depends on the rally button having been pressed
        // first and on the state it left behind.
        Control<QCheckBox>(&dialog, 1654)->click();    // split checkpoints
        // The track counts water in quarters of the unit typed here: 3.5 * 4 = 14.
        Control<QLineEdit>(&dialog, 1128)->setText("3.5");
        Control<QComboBox>(&dialog, 1131)->setCurrentIndex(12);
        Control<QPlainTextEdit>(&dialog, 1346)->setPlainText("Rocks.");
        auto& components = dynamic_cast<COrmelComponentsDlg&>(dialog);
        components.SetPictureBlob(kPictureBrowse, newBrowse);
        dialog.accept();
        return int(platform::IDOK);
    });
    view->Commands().RunCommand(kTrackComponents);
    const CTrackPOD& track = Track();
    EXPECT_EQ(track.trackName, "Rock Garden");
    EXPECT_EQ(track.worldName, "ROCKGARDEN");
    EXPECT_EQ(track.comment, "new label");
    EXPECT_EQ(track.raceType, kRaceRally);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesRace);
    EXPECT_EQ(track.GetWaterLevel(), 14);
    EXPECT_EQ(track.soundTheme, 12);
    EXPECT_TRUE(platform::SameBlob(track.browseBitmap, newBrowse));
    const std::string description(track.infoDescription->begin(), track.infoDescription->end());
    // The dialog's text has no closing zero, so OK must have added one: six characters and the
    // zero.
    EXPECT_EQ(description, std::string("Rocks.") + '\0');
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ComponentsCommandTest, SwitchingRaceRulesOffWithTooManyCheckpointsSaysSo)
{
    // One more than the 100 the message names, which is the smallest count that brings it up.
    AddCheckpoints(101);
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("144", [](QDialog& dialog) {
        Control<QCheckBox>(&dialog, 1601)->click(); // old-style drag: no race rules
        dialog.accept();
        return int(platform::IDOK);
    });
    // Queued after the dialog because the box appears once the dialog has been accepted.
    prompts.Expect(
        "Ormel", platform::IDOK,
        std::string("The track has 101 checkpoints, over the 100 the game can hold. Write POD will "
                    "refuse until some are removed."));
    view->Commands().RunCommand(kTrackComponents);
    // The box only informs: the rules are switched off all the same, and no checkpoint is removed
    // by the script.
    EXPECT_EQ(Track().raceRulesMode, kRaceRulesNone);
    // The last entry of the history is the message box: a single OK button with the information
    // icon.
    EXPECT_EQ(prompts.History().back().style, platform::MB_OK | platform::MB_ICONINFORMATION);
}

TEST_F(ComponentsCommandTest, RaisingTheWaterIntoALakeIsRefusedWithTheLakesNumber)
{
    terraintest::MakeLakeTrack(Track(), kTerrainTraditional8);
    // The view must know the new lake before the command runs, since the refusal names it by
    // number.
    view->RecomputeLakes();
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("144", [](QDialog& dialog) {
        // The refused value is typed together with a harmless change, to show that a refusal of
        // the water level does not throw away the rest.
        Control<QLineEdit>(&dialog, 1128)->setText("70");
        Control<QLineEdit>(&dialog, 1028)->setText("Still Renamed");
        dialog.accept();
        return int(platform::IDOK);
    });
    prompts.Expect(
        "Water level", platform::IDOK,
        std::string("The water level was not changed: it would reach Lake 1. Delete or lower the lake "
                    "first."));
    view->Commands().RunCommand(kTrackComponents);
    EXPECT_EQ(Track().GetWaterLevel(), 0);
    // The rest of the dialog's changes still apply.
    EXPECT_EQ(Track().trackName, "Still Renamed");
}

TEST_F(ComponentsCommandTest, APaletteChangeShowsInTheViewAndTheOverviewMapAtOnce)
{
    // The track on a custom palette whose greys are all tinted; the dialog
    // goes back to a game palette, so the overview map's greys change colour.
    std::array<uint8_t, 768>& custom = CustomPaletteTable();
    // The table is reached by reference and lives on after this test, so its contents are kept and
    // put back below.
    const std::array<uint8_t, 768> keptCustom = custom;
    for (int i = 0; i < 256; ++i) {
        // Entry i becomes (i, i / 3, 0). Entry 90 therefore has green 30, the value the checks
        // below use as the mark of this palette.
        custom[std::size_t(i) * 3] = uint8_t(i);
        custom[std::size_t(i) * 3 + 1] = uint8_t(i / 3);
        custom[std::size_t(i) * 3 + 2] = 0;
    }
    doc->ChangePalette(16);
    // The table can be restored at once because the track holds entries of its own; the next line
    // confirms that they still show the tint.
    custom = keptCustom;
    ASSERT_EQ(Track().palette.entries[90 * 4 + 1], 30);
    // Brings the frame and the overview map up to date with the custom palette first, so that
    // mapBefore is a true picture of the old state.
    view->OnUpdate();
    view->Redraw();
    view->DrawMiniMap();
    auto* map = app->Frame()->findChild<QLabel*>(QStringLiteral("1000"));
    ASSERT_NE(map, nullptr);
    const QImage mapBefore = map->pixmap().toImage();
    ASSERT_FALSE(mapBefore.isNull());
    // The dialog took the focus; the view's timer that reads the redraw and
    // overview requests stands still without it.
    view->clearFocus();
    ASSERT_FALSE(view->hasFocus());
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("144", [](QDialog& dialog) {
            Control<QComboBox>(&dialog, 1134)->setCurrentIndex(0);
            dialog.accept();
            return int(platform::IDOK);
        });
        view->Commands().RunCommand(kTrackComponents);
    }
    // Without this check the test could pass on a palette that had not changed at all.
    ASSERT_NE(Track().palette.entries[90 * 4 + 1], 30) << "the game palette was not taken";
    // The frame and the map are captured as the command left them, before anything is drawn again.
    // The forced redraw then gives the right result to compare with, so the two match only if the
    // command itself had already drawn.
    const std::vector<uint8_t> frameShown = view->FrameBuffer().indices;
    const QImage mapShown = map->pixmap().toImage();
    view->Redraw();
    view->DrawMiniMap();
    EXPECT_EQ(frameShown, view->FrameBuffer().indices) << "the view shows an old frame";
    EXPECT_EQ(mapShown, map->pixmap().toImage()) << "the overview map keeps the old palette's colours";
    // Equal pictures alone would also fit a map that cannot change, so it must differ from the one
    // with the tinted palette too.
    EXPECT_NE(mapShown, mapBefore);
}

TEST_F(ComponentsCommandTest, StatisticsShowTheTracksCounts)
{
    AddCheckpoints(3);
    auto light = std::make_unique<TrackObject>();
    light->type = 12;
    // Slots 3 to 9 stay empty. The total of 4 is three checkpoints and this object; counting up to
    // the highest slot would give 11.
    Track().objects.Set(10, std::move(light));
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("196", [](QDialog& dialog) {
        auto number = [&](int id) { return platform::FromQString(Control<QLineEdit>(&dialog, id)->text()); };
        auto label = [&](int id) { return platform::FromQString(Control<QLabel>(&dialog, id)->text()); };
        EXPECT_EQ(number(1220), "4");
        EXPECT_EQ(number(1337), "1");
        EXPECT_EQ(number(1282), "0");
        EXPECT_EQ(label(1671), "max 4096");
        EXPECT_EQ(label(1575), "/ 64");
        dialog.accept();
        return int(platform::IDOK);
    });
    view->Commands().RunCommand(kStatistics);
}

namespace {

// What the Track Components dialog shows: the text, choice or tick of every
// control (and whether it is shown), and the bytes of the blobs it holds.
std::map<int, std::string> ShownComponents(QDialog& dialog)
{
    // Controls are kept under their own positive numbers and the data without a control under
    // negative keys, so one map can hold both.
    std::map<int, std::string> shown;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        const int id = platform::ControlId(widget);
        // A widget without a control number cannot be matched between two dialogs, so it is left
        // out.
        if (id == 0)
            continue;
        // isHidden tells whether the widget itself was hidden, which does not depend on the dialog
        // being on the screen.
        std::string value = widget->isHidden() ? "hidden " : "";
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            value += platform::FromQString(edit->text());
        else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            value += platform::FromQString(text->toPlainText());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            value += button->isCheckable() ? (button->isChecked() ? "ticked" : "unticked")
                                           : platform::FromQString(button->text());
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            value += std::to_string(combo->currentIndex());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            value += platform::FromQString(label->text());
        else
            continue;
        shown[id] = value;
    }
    auto& components = dynamic_cast<COrmelComponentsDlg&>(dialog);
    // Turns a blob into a short text, so that a failed comparison prints one line and not the
    // data. A missing blob gives "none", which differs from an empty one with its 0 bytes.
    auto bytes = [](const platform::Blob& blob) {
        const std::span<const uint8_t> b = platform::BlobBytes(blob);
        if (!blob)
            return std::string("none");
        // Each byte is mixed in by xor and then a multiplication that wraps at 64 bits, so the
        // order of the bytes counts as well as their values.
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t byte : b)
            hash = (hash ^ byte) * 1099511628211ull;
        return std::to_string(b.size()) + " bytes, " + std::to_string(hash);
    };
    for (int slot = 0; slot < kPictureSlots; ++slot) {
        // Pictures take the keys from -1 down, HD art from -10, detail maps from -20. A tenth
        // picture slot would land on -10, so the key ranges must be moved apart before the slot
        // counts grow that far.
        shown[-1 - slot] = bytes(components.pictureBlobs[std::size_t(slot)]);
        // The tag is part of the value, so losing or changing it shows even when the bytes are the
        // same.
        shown[-10 - slot] = components.hdArt[std::size_t(slot)].tag + bytes(components.hdArt[std::size_t(slot)].blob);
    }
    for (int kind = 0; kind < kDetailMapKinds; ++kind)
        shown[-20 - kind] =
            components.detailMaps[std::size_t(kind)].tag + bytes(components.detailMaps[std::size_t(kind)].blob);
    shown[-30] = bytes(components.music);
    shown[-40] = std::to_string(components.arenaCentreX) + "," + std::to_string(components.arenaCentreY) + " " +
                 std::to_string(components.arenaSizeX) + "x" + std::to_string(components.arenaSizeY);
    return shown;
}

} // namespace

TEST_F(ComponentsCommandTest, EveryFieldComesBackFromASavedFile)
{
    // Each case starts from a track, edits the dialog as a user does and
    // presses OK; the dialog opened again must show the same after the track
    // is saved and opened. "Based on Track Name" follows the load's rule: it
    // is ticked when the world name is the one the track name gives.
    using Edit = std::function<void(COrmelComponentsDlg&)>;
    // The number is captured by value because the returned function runs long after this call has
    // ended. The text pointers taken by type are string literals, which stay valid.
    auto click = [](int id) { return [id](COrmelComponentsDlg& d) { Control<QAbstractButton>(&d, id)->click(); }; };
    auto type = [](int id, const char* text) {
        return [id, text](COrmelComponentsDlg& d) { Control<QLineEdit>(&d, id)->setText(text); };
    };
    // Runs a and then b on the same open dialog. The order counts: one click can change what
    // another box shows or does.
    auto then = [](Edit a, Edit b) {
        return [a, b](COrmelComponentsDlg& d) {
            a(d);
            b(d);
        };
    };
    // Brings the track to a rally whose split checkpoints box starts ticked, so that the single
    // click(1654) in the cases below unticks it.
    auto rallySplit = [](CTrackPOD& track) {
        track.SetRaceRules(kRaceRulesNone, 1);
        track.SetRaceType(kRaceRally);
        track.SetRaceRules(kRaceRulesRace, 0);
    };
    // An edit that does nothing is a case too: it checks that the starting state survives OK, save
    // and open.
    const struct
    {
        const char* label;
        std::function<void(CTrackPOD&)> start; // null: the drag track as it is
        Edit edit;
    } cases[] = {
        {"split checkpoints unticked on a rally", rallySplit, click(1654)},
        {"split checkpoints kept on a rally", rallySplit, [](COrmelComponentsDlg&) {}},
        {"split checkpoints unticked, then circuit", rallySplit, then(click(1654), click(1033))},
        {"circuit with split checkpoints", nullptr, then(click(1033), click(1654))},
        {"circuit", nullptr, click(1033)},
        {"rally", nullptr, click(1034)},
        {"rumble", nullptr, click(1035)},
        {"old-style drag", nullptr, click(1601)},
        {"new-style drag, not looped", nullptr, click(1602)},
        {"parallel", nullptr, click(1600)},
        {"parallel after split checkpoints", rallySplit, click(1600)},
        {"rumble after split checkpoints", rallySplit, click(1035)},
        {"new-style drag after split checkpoints", rallySplit, then(click(1312), click(1601))},
        {"rally with split checkpoints after new-style drag", nullptr, then(click(1034), click(1654))},
        {"track name and label", nullptr,
         then(type(1028, "Rock Garden"),
              [](COrmelComponentsDlg& d) { Control<QPlainTextEdit>(&d, 1029)->setPlainText("a\r\nlabel"); })},
        {"a world name of its own", nullptr, then(click(1401), type(1400, "ROCKS"))},
        {"sound theme and palette", nullptr,
         [](COrmelComponentsDlg& d) {
             Control<QComboBox>(&d, 1131)->setCurrentIndex(12);
             Control<QComboBox>(&d, 1134)->setCurrentIndex(5);
         }},
        {"water level", nullptr, type(1128, "3.5")},
        {"description", nullptr,
         [](COrmelComponentsDlg& d) { Control<QPlainTextEdit>(&d, 1346)->setPlainText("Rocks.\nMore rocks."); }},
        {"pictures and music", nullptr,
         [](COrmelComponentsDlg& d) {
             d.SetPictureBlob(kPictureBrowse, platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 5}));
             d.music = platform::MakeBlob(std::vector<uint8_t>{'O', 'g', 'g', 'S'});
             d.detailMaps[kDetailTerrainMask].blob = nullptr;
         }},
        {"an MTM1 track", [](CTrackPOD& track) { track.gameFlags = 0; }, [](COrmelComponentsDlg&) {}},
        {"custom palette", nullptr, [](COrmelComponentsDlg& d) { Control<QComboBox>(&d, 1134)->setCurrentIndex(16); }},
        {"palette 0", nullptr, [](COrmelComponentsDlg& d) { Control<QComboBox>(&d, 1134)->setCurrentIndex(0); }},
        {"version 6 water in feet",
         [](CTrackPOD& track) {
             track.SetWorldSize(true, 256, true);
             track.terrain.SetMode(kTerrainFiner16);
         },
         type(1128, "20.5")},
        {"HD browse art", nullptr,
         [](COrmelComponentsDlg& d) {
             d.SetHdArtBlob(kPictureBrowse, platform::MakeBlob(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}), ".PNG");
         }},
        {"HD browse art alone", nullptr,
         [](COrmelComponentsDlg& d) {
             d.SetHdArtBlob(kPictureBrowse, platform::MakeBlob(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}), ".TGA");
             // A click toggles, so it is made only when the box is ticked; the box ends up
             // unticked either way.
             if (Control<QCheckBox>(&d, 1402)->isChecked())
                 Control<QCheckBox>(&d, 1402)->click();
         }},
        {"a stock icon and stock music", nullptr,
         [](COrmelComponentsDlg& d) {
             // Stock items are stored as references made into blobs, so they travel through the
             // same members as real pictures and music.
             d.SetPictureBlob(kPictureIcon, platform::MakeBlob(*MakeStockIconReference(2, 1)));
             d.music = platform::MakeBlob(MakeStockMusicReference("TRACK3.WAV"));
         }},
        {"an info photo", nullptr,
         [](COrmelComponentsDlg& d) {
             d.SetPictureBlob(kPictureInfoPhoto, platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 3}));
         }},
        {"an arena backdrop",
         [](CTrackPOD& track) {
             std::ifstream in(std::string(ORMEL_TEST_DATA) + "/backdrop-ring.bin", std::ios::binary);
             const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
             track.backdropModel = std::make_unique<CTrackModel>();
             // A missing data file gives no bytes and fails here. The ASSERT ends this function
             // and not the test, so the case would still run on, with the failure recorded.
             ASSERT_TRUE(track.backdropModel->LoadFromBytes(bytes, "MODELS\\RING.BIN"));
             track.stadiumFlag = true;
             track.stadiumX = 100;
             track.stadiumSx = 30;
         },
         [](COrmelComponentsDlg&) {}},
        {"an MTM1 track with a zoom picture", [](CTrackPOD& track) { track.gameFlags = 0; },
         [](COrmelComponentsDlg& d) {
             d.SetPictureBlob(kPictureIcon, platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 9}));
         }},
    };
    // One file serves the whole table, and each case saves over what the case before it wrote.
    const std::string file = (folder / "components.oml").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new document and a fresh Furnish keep one case's edits from reaching the next.
        ASSERT_TRUE(doc->OnNewDocument());
        Furnish();
        if (c.start)
            c.start(Track());
        std::map<int, std::string> before;
        std::map<int, std::string> after;
        // Makes a script that records what the dialog shows and then cancels, so looking at the
        // track does not change it.
        auto look = [](std::map<int, std::string>& into) {
            return [&into](QDialog& dialog) {
                into = ShownComponents(dialog);
                dialog.reject();
                return int(platform::IDCANCEL);
            };
        };
        {
            platform::ScriptedPrompts prompts;
            prompts.ExpectDialog("144", [&](QDialog& dialog) {
                c.edit(dynamic_cast<COrmelComponentsDlg&>(dialog));
                dialog.accept();
                return int(platform::IDOK);
            });
            // The values to expect come from a second opening and not from the edited dialog: they
            // are what the track took over on OK. Two scripts are queued, so the command is run
            // twice.
            prompts.ExpectDialog("144", look(before));
            view->Commands().RunCommand(kTrackComponents);
            view->Commands().RunCommand(kTrackComponents);
        }
        // The save and the open run outside both blocks, with no script from this case waiting for
        // them.
        ASSERT_TRUE(doc->DoSave(file));
        ASSERT_TRUE(doc->OpenDocumentFile(file));
        {
            platform::ScriptedPrompts prompts;
            prompts.ExpectDialog("144", look(after));
            view->Commands().RunCommand(kTrackComponents);
        }
        // Whether the name was ticked as derived is worked out again from the two names. "Mud Pit"
        // with MUDPIT is ticked; with ROCKS it is not.
        const bool derived = MakeWorldName(after[1028]) == after[1400];
        EXPECT_EQ(after[1401], derived ? "ticked" : "unticked");
        // The tick has been checked by its own rule, and it leaves both maps so that the sizes can
        // still be compared.
        before.erase(1401);
        after.erase(1401);
        for (const auto& [id, value] : before)
            EXPECT_EQ(after[id], value) << "control " << id;
        // The loop goes through the entries seen before the save; this finds one that appears only
        // after it.
        EXPECT_EQ(after.size(), before.size());
    }
}

// A backdrop chosen from a folder of the user's own goes into the Models
// folder, as Load Model keeps a model; a different file of its name there is
// never replaced: the box says so and the track keeps the backdrop it had.
TEST_F(ComponentsCommandTest, ABackdropFromAnotherFolderIsKeptWithoutReplacingAnything)
{
    namespace fs = std::filesystem;
    // Reads a whole file. One that cannot be opened gives an empty vector.
    auto bytesOf = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    };
    const std::vector<uint8_t> ring = bytesOf(fs::path(ORMEL_TEST_DATA) / "backdrop-ring.bin");
    const std::vector<uint8_t> tree = bytesOf(fs::path(ORMEL_TEST_DATA) / "tree-48ft.bin");
    const fs::path mine = folder / "mine";
    const fs::path models(Settings().modelsFolder);
    fs::create_directories(mine);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the command reads it.
    std::ofstream(mine / "ring-drop.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(ring.data()), std::streamsize(ring.size()));
    std::ofstream(mine / "farmdrop.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(ring.data()), std::streamsize(ring.size()));
    // The same name as the file above in capitals, with other contents: the clash must be noticed
    // although the letters differ in case.
    std::ofstream(models / "FARMDROP.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(tree.data()), std::streamsize(tree.size()));
    // Runs the command once: the click on 1145 asks for a file, the queued answer supplies the
    // path, and the dialog is then accepted. The answers are queued in the order they are needed,
    // with the message expected from this file last.
    auto choose = [&](const fs::path& path, const std::function<void(platform::ScriptedPrompts&)>& more) {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("144", [](QDialog& dialog) {
            Control<QAbstractButton>(&dialog, 1145)->click();
            dialog.accept();
            return int(platform::IDOK);
        });
        prompts.ExpectOpenFiles({path.string()}, false);
        if (more)
            more(prompts);
        view->Commands().RunCommand(kTrackComponents);
    };

    // Its sky texture is in no folder of the program.
    choose(mine / "ring-drop.bin", [](platform::ScriptedPrompts& prompts) {
        prompts.Expect("Backdrop textures cannot be shown in the editor", platform::IDOK);
    });
    ASSERT_NE(Track().backdropModel, nullptr);
    EXPECT_EQ(Track().backdropModel->GetName(), "RING-DROP.BIN");
    // The name is kept in capitals, but the path keeps the file's own spelling and points to the
    // Models folder, not to the folder the file was chosen from.
    EXPECT_EQ(Track().backdropModel->GetSourcePath(), (models / "ring-drop.bin").string());
    EXPECT_EQ(bytesOf(models / "ring-drop.bin"), ring);

    choose(mine / "farmdrop.bin",
           [](platform::ScriptedPrompts& prompts) { prompts.Expect("Model not loaded", platform::IDOK); });
    // OK was pressed here too, so a refused file must leave the earlier backdrop in the dialog and
    // not an empty one.
    EXPECT_EQ(Track().backdropModel->GetName(), "RING-DROP.BIN") << "the backdrop the track had";
    EXPECT_EQ(bytesOf(models / "FARMDROP.BIN"), tree);
    // This check needs a file system that tells capitals from small letters; there it shows that
    // no second copy was written beside the existing file.
    EXPECT_FALSE(fs::exists(models / "farmdrop.bin"));
}
