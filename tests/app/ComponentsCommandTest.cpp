// The view's Track Components and Statistics commands on fixture tracks, with
// the dialogs answered by scripts.

#include "app/ComponentsDlg.h"
#include "app/StatsDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TerrainEditTestSupport.h"
#include "view/ViewAppFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using platform::Control;

namespace {

constexpr int kTrackComponents = 32791;
constexpr int kStatistics = 32860;

class ComponentsCommandTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-components-"));
        CTrackPOD& track = Track();
        track.gameFlags = 1;
        track.SetTrackName("Mud Pit");
        track.SetComment("Pod label\r\nsecond line");
        track.SetRaceType(kRaceDrag);
        track.SetRaceRules(kRaceRulesDrag, 0);
        track.soundTheme = 3;
        track.browseBitmap = platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 1, 2});
        track.music = platform::MakeBlob(std::vector<uint8_t>{'R', 'I', 'F', 'F', 0});
        track.infoDescription =
            platform::MakeBlob(std::vector<uint8_t>{'O', 'n', 'e', '\n', 'T', 'w', 'o', 0});
        track.SetTerrainMask(platform::MakeBlob(std::vector<uint8_t>{9, 9}), ".PNG");
        doc->SetModifiedFlag(false);
    }

    std::vector<uint8_t> ProjectBytes()
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(Track().SaveBinaryToBytes(bytes));
        return bytes;
    }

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
    prompts.ExpectDialog("144", [](QDialog& dialog) {
        // Every kind of field edited, then thrown away.
        Control<QLineEdit>(&dialog, 1028)->setText("Other");
        Control<QPlainTextEdit>(&dialog, 1029)->setPlainText("changed");
        Control<QRadioButton>(&dialog, 1033)->click();
        Control<QLineEdit>(&dialog, 1128)->setText("40");
        Control<QComboBox>(&dialog, 1131)->setCurrentIndex(11);
        Control<QPlainTextEdit>(&dialog, 1346)->setPlainText("gone");
        auto& components = dynamic_cast<COrmelComponentsDlg&>(dialog);
        components.SetPictureBlob(kPictureBrowse, platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 7}));
        components.detailMaps[kDetailTerrainMask].blob = nullptr;
        dialog.reject();
        return int(platform::IDCANCEL);
    });
    view->Commands().RunCommand(kTrackComponents);
    EXPECT_EQ(ProjectBytes(), before);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ComponentsCommandTest, OkWithoutEditsChangesNoByte)
{
    const std::vector<uint8_t> before = ProjectBytes();
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("144", [](QDialog& dialog) {
        EXPECT_EQ(platform::FromQString(Control<QLineEdit>(&dialog, 1028)->text()), "Mud Pit");
        EXPECT_EQ(platform::FromQString(Control<QLineEdit>(&dialog, 1400)->text()), "MUDPIT");
        EXPECT_TRUE(Control<QRadioButton>(&dialog, 1312)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(&dialog, 1601)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(&dialog, 1602)->isChecked());
        EXPECT_EQ(Control<QComboBox>(&dialog, 1131)->currentIndex(), 3);
        EXPECT_EQ(platform::FromQString(Control<QPlainTextEdit>(&dialog, 1346)->toPlainText()), "One\nTwo");
        dialog.accept();
        return int(platform::IDOK);
    });
    view->Commands().RunCommand(kTrackComponents);
    EXPECT_EQ(ProjectBytes(), before);
}

TEST_F(ComponentsCommandTest, OkWithoutEditsKeepsASoundThemeAndPaletteBeyondTheLists)
{
    // Values an imported file may hold that the drop lists cannot show.
    const struct
    {
        int soundTheme;
        uint8_t palette;
    } cases[] = {{16, 3}, {200, 3}, {3, 17}, {3, 255}, {20, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.soundTheme) + " " + std::to_string(c.palette));
        CTrackPOD& track = Track();
        track.soundTheme = c.soundTheme;
        std::vector<uint8_t> fog(32768, 7);
        fog[0] = c.palette;
        ASSERT_TRUE(track.SetFogMap(fog));
        const std::vector<uint8_t> before = ProjectBytes();
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("144", [&](QDialog& dialog) {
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
    platform::Blob newBrowse = platform::MakeBlob(std::vector<uint8_t>{'B', 'M', 5});
    prompts.ExpectDialog("144", [&](QDialog& dialog) {
        Control<QLineEdit>(&dialog, 1028)->setText("Rock Garden");
        Control<QPlainTextEdit>(&dialog, 1029)->setPlainText("new label");
        Control<QRadioButton>(&dialog, 1034)->click(); // Rally
        Control<QCheckBox>(&dialog, 1654)->click();    // split checkpoints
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
    EXPECT_EQ(description, std::string("Rocks.") + '\0');
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ComponentsCommandTest, SwitchingRaceRulesOffWithTooManyCheckpointsSaysSo)
{
    AddCheckpoints(101);
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("144", [](QDialog& dialog) {
        Control<QCheckBox>(&dialog, 1601)->click(); // old-style drag: no race rules
        dialog.accept();
        return int(platform::IDOK);
    });
    prompts.Expect(
        "Ormel", platform::IDOK,
        std::string("The track has 101 checkpoints, over the 100 the game can hold. Write POD will "
                    "refuse until some are removed."));
    view->Commands().RunCommand(kTrackComponents);
    EXPECT_EQ(Track().raceRulesMode, kRaceRulesNone);
    EXPECT_EQ(prompts.History().back().style, platform::MB_OK | platform::MB_ICONINFORMATION);
}

TEST_F(ComponentsCommandTest, RaisingTheWaterIntoALakeIsRefusedWithTheLakesNumber)
{
    terraintest::MakeLakeTrack(Track(), kTerrainTraditional8);
    view->RecomputeLakes();
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("144", [](QDialog& dialog) {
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

TEST_F(ComponentsCommandTest, StatisticsShowTheTracksCounts)
{
    AddCheckpoints(3);
    auto light = std::make_unique<TrackObject>();
    light->type = 12;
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
