// Random Terrain through the view: dialog 180 scripted, its preview and
// labels, the generator's terrain put in as one undo step, and what the
// program remembers.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/RandomTerrain.h"
#include "track/TerrainEditTestSupport.h"
#include "track/TrackTypeChange.h"
#include "view/OrmelView.h"
#include "view/TerrainGenDlg.h"
#include "view/ViewAppFixture.h"
#include "DialogText.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

using namespace terraintest;

// A control that is missing or is no button is recorded as a failure, and ADD_FAILURE does not
// throw or return, so the dialog script still runs on to its closing click.
void Click(QDialog& dialog, int id)
{
    if (auto* button = platform::Control<QAbstractButton>(&dialog, id))
        button->click();
    else
        ADD_FAILURE() << "no button " << id;
}

// isVisibleTo tells whether the control would be seen if the dialog were shown, so it works in
// scripts that never show the dialog. A control that is not found counts as not shown.
bool Shown(QDialog& dialog, int id)
{
    auto* widget = platform::Control<QWidget>(&dialog, id);
    return widget && widget->isVisibleTo(&dialog);
}

class RandomTerrainTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-random-terrain-"));
        // Cleared after the start so that IsModified later speaks only of the command under test.
        doc->SetModifiedFlag(false);
    }
};

TEST_F(RandomTerrainTest, EightBitTerrainFromAFixedSeed)
{
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;
    // The script has to be queued before the command runs, since the command opens the dialog
    // itself.
    prompts.ExpectDialog("180", [](QDialog& dialog) {
        EXPECT_EQ(platform::FromQString(dialog.windowTitle()), "Generate Terrain");
        EXPECT_EQ(Text(dialog, 1346), "For: Traditional 8-bit");
        EXPECT_EQ(Text(dialog, 1192), "Ground level: 100");
        EXPECT_EQ(Text(dialog, 1193), "Max hill height: 50");
        EXPECT_EQ(Text(dialog, 1194), "Min valley depth: 20");
        EXPECT_EQ(Text(dialog, 1195), "Smoothness: 40%");
        // 1661 is one of the edit fields for heights in feet, which the 8-bit form keeps hidden.
        EXPECT_FALSE(Shown(dialog, 1661));
        // Rand keeps to 0..255.
        Click(dialog, 1091);
        // The drawn seed is random, so only its range can be checked; a fixed seed is typed
        // further down to make the terrain repeatable.
        const int drawn = std::stoi(Text(dialog, 1190));
        EXPECT_TRUE(drawn >= 0 && drawn <= 255);
        // Fractal hides the ground level and relabels the others.
        Click(dialog, 1281);
        EXPECT_FALSE(Shown(dialog, 1185));
        EXPECT_EQ(Text(dialog, 1193), "Max range: 50");
        // Leaves Fractal again, because the expected terrain below is generated from a ground
        // level, which Fractal does not offer.
        Click(dialog, 1280);
        EXPECT_TRUE(Shown(dialog, 1185));
        platform::Control<QLineEdit>(&dialog, 1190)->setText("7");
        Click(dialog, 1191);
        // The cast is unchecked and holds only because dialog 180 is a CTerrainGenDlg.
        auto& generator = static_cast<CTerrainGenDlg&>(dialog);
        EXPECT_TRUE(generator.resultValid);
        EXPECT_EQ(generator.preview, generator.heights8);
        Click(dialog, platform::IDOK);
        return dialog.result();
    });
    view->OnRandomTerrain();

    // The same values as the dialog's labels: amountA is the hill height of 50 and amountB the
    // valley depth of 20.
    TerrainGenParams params;
    params.seed = 7;
    params.groundLevel = 100;
    params.amountA = 50;
    params.amountB = 20;
    params.smoothness = 40;
    std::vector<uint8_t> expected(kTerrainGen8Points);
    // A span of fixed extent is not made implicitly from a vector, so pointer and size are given;
    // the size has to equal kTerrainGen8Points.
    GenerateTerrain8(params, std::span<uint8_t, kTerrainGen8Points>(expected.data(), expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Track().terrain.GetHeights8()));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Settings().seed, 7);
    EXPECT_GT(Settings().terrainGeneratorSize.width, 0);

    // One undo step.
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_EQ(Capture(Track()), before);
}

TEST_F(RandomTerrainTest, CancelChangesNothing)
{
    // The shift binds first, so this is 3 + 256 = 259. The low byte comes up as seed 3, and bit 8
    // selects the Fractal button 1281.
    Settings().seed = 3 | 1 << 8;
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("180", [](QDialog& dialog) {
        EXPECT_EQ(Text(dialog, 1190), "3");
        EXPECT_TRUE(platform::Control<QRadioButton>(&dialog, 1281)->isChecked());
        // Moves a slider away from its start so that Cancel has a change to throw away.
        platform::Control<QSlider>(&dialog, 1186)->setValue(200);
        Click(dialog, platform::IDCANCEL);
        return dialog.result();
    });
    view->OnRandomTerrain();
    EXPECT_EQ(Capture(Track()), before);
    EXPECT_EQ(Settings().seed, 3 | 1 << 8);
    // The remembered values stand as ground level, valley depth, hill height and smoothness, so 20
    // comes before 50, unlike the labels.
    EXPECT_EQ(Settings().autoTerrain, (std::array<int32_t, 4>{100, 20, 50, 40}));
    EXPECT_FALSE(doc->IsModified());
}

// A seed typed as text that is no seed of 0..255 is refused by OK: the dialog
// stays open on the seed, and neither the terrain nor the remembered seed change.
TEST_F(RandomTerrainTest, OkRefusesASeedThatIsNoByte)
{
    Settings().seed = 3;
    const TerrainState before = Capture(Track());
    const std::string integer = "Please enter an integer.";
    const std::string range = "Please enter a number between 0 and 255.";
    // The pairs refer to the two message strings and do not copy them, so the strings must outlive
    // the loop. Text that is not wholly an integer, empty text included, gets the first message;
    // 300 and -1 are integers and fail only on the range.
    const std::pair<const char*, const std::string&> cases[] = {
        {"abc", integer}, {"", integer}, {"12abc", integer}, {"7.5", integer}, {"300", range}, {"-1", range}};
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        platform::ScriptedPrompts prompts;
        // The init capture copies the pointer, as a structured binding could not be captured by
        // its plain name before C++20.
        prompts.ExpectDialog("180", [text = text](QDialog& dialog) {
            dialog.show();
            auto* seed = platform::Control<QLineEdit>(&dialog, 1190);
            seed->setText(text);
            Click(dialog, platform::IDOK);
            // Zero is also the result of a rejected dialog, so the visibility check that follows
            // is what shows it is still open.
            EXPECT_EQ(dialog.result(), 0);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), seed);
            Click(dialog, platform::IDCANCEL);
            return dialog.result();
        });
        // Queued after the dialog because the message appears while the dialog's script is still
        // running, at its click on OK.
        prompts.Expect("Ormel", platform::IDOK, message);
        view->OnRandomTerrain();
        EXPECT_EQ(Capture(Track()), before);
        EXPECT_EQ(Settings().seed, 3);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(RandomTerrainTest, FeetModeOnAVersionSixTrack)
{
    // The grid changes first, since a version 6 track does not accept the 8-bit one.
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
    ASSERT_EQ(view->ChangeTrackType(kTrackStandardV6, false), 1);
    doc->SetModifiedFlag(false);
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("180", [](QDialog& dialog) {
        EXPECT_EQ(Text(dialog, 1346), "For: 16-bit Classic (256 \u00d7 32 ft)");
        EXPECT_EQ(Text(dialog, 1192), "Ground level (ft)");
        EXPECT_EQ(Text(dialog, 1193), "Max hill height (ft)");
        EXPECT_TRUE(Shown(dialog, 1661));
        EXPECT_EQ(Text(dialog, 1661), "200.00");
        EXPECT_EQ(Text(dialog, 1662), "100.00");
        EXPECT_EQ(Text(dialog, 1663), "40.00");
        // Heights are kept in 128ths of a foot here: 200.00 ft is 200 * 128 = 25600.
        EXPECT_EQ(platform::Control<QSlider>(&dialog, 1185)->value(), HeightToSlider(25600, 65535));
        platform::Control<QLineEdit>(&dialog, 1662)->setText("150");
        platform::Control<QLineEdit>(&dialog, 1190)->setText("11");
        Click(dialog, 1191);
        EXPECT_EQ(Text(dialog, 1662), "150.00");
        // The slider has followed the typed text: 150 * 128 = 19200.
        EXPECT_EQ(platform::Control<QSlider>(&dialog, 1186)->value(), HeightToSlider(19200, 65535));
        Click(dialog, platform::IDOK);
        return dialog.result();
    });
    view->OnRandomTerrain();

    TerrainGenParams params;
    params.seed = 11;
    params.groundLevel = 25600;
    params.amountA = 19200;
    params.amountB = 5120;
    params.smoothness = 40;
    params.unit = 1;
    // One height for each point of a 256 x 256 grid, matching the side passed to the generator.
    std::vector<int32_t> expected(65536);
    ASSERT_TRUE(GenerateTerrain(params, 256, expected, Track().terrain.GetMaxHeight()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Track().terrain.GetHeights16()));
    EXPECT_EQ(TerrainGenFeetDefaults()[0].hill, 19200);
    EXPECT_TRUE(doc->IsModified());
    // These defaults outlive the dialog and the test, so the 150 ft hill is put back for later
    // tests that expect 100.00.
    TerrainGenFeetDefaults()[0] = TerrainGenFeetValues{};
}

TEST_F(RandomTerrainTest, PreviewIsTheLargestCentredSquare)
{
    // The shorter side, 200, sets the square, and the spare width is halved: 10 + (300 - 200) / 2
    // = 60. In the tall case the top becomes (180 - 100) / 2 = 40.
    EXPECT_EQ(CTerrainGenDlg::PreviewSquare(QRect(10, 20, 300, 200)), QRect(60, 20, 200, 200));
    EXPECT_EQ(CTerrainGenDlg::PreviewSquare(QRect(0, 0, 100, 180)), QRect(0, 40, 100, 100));
    EXPECT_EQ(CTerrainGenDlg::PreviewSquare(QRect(0, 0, 0, 0)).width(), 0);
}

} // namespace
