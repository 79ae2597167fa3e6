/*
 * Checks the automatic texture transitions window, first alone and then inside a running
 * application. Alone, the window gets a recording sink in place of the frame, a selectedTexture
 * callback that plays the texture list, and clicks on the edge picture and the fill tile; Apply
 * then either shows a message or sends one notification. In the application the same clicks lead
 * through the frame to the view, which paints the document's tile map. Apply needs all nine edge
 * tiles and the fill tile, so the tests choose them before they expect a request.
 */
#include "art/ui/TransitionsDlg.h"

#include "RunningApp.h"
#include "app/FrameSink.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TextureEdit.h"
#include "track/TrackPOD.h"
#include "track/Units.h"
#include "view/OrmelView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Keeps what the window sends as (code, value) pairs in order, so a test can tell one request from
// none or from two. The other two notifications are swallowed.
struct TransitionsRecordingSink : FrameSink
{
    std::vector<std::pair<int, int>> sent;
    void Notify(int code, std::intptr_t value) override { sent.emplace_back(code, int(value)); }
    void NotifySelectionRect(int*) override {}
    void NotifyTextureName(const std::string&) override {}
};

// Tries the id as an edit field first and falls back to a label, because the threshold 1279 is a
// label while heights such as 1268 are fields. The id must belong to one of the two, as the label
// is used unchecked.
std::string TransitionsText(QWidget& window, int id)
{
    if (auto* edit = Control<QLineEdit>(&window, id))
        return FromQString(edit->text());
    return FromQString(Control<QLabel>(&window, id)->text());
}

TEST(TransitionsDlgTest, ControlsStartAtTheirDefaults)
{
    TransitionsRecordingSink sink;
    COrmelTransitionsDlg window(&sink);
    EXPECT_EQ(FromQString(window.objectName()), "228");
    EXPECT_EQ(FromQString(window.windowTitle()), "Auto Texture Transitions");
    for (int id : {1276, 1277, 1275, 1267, 1268, 1269, 1270, 1271, 1272, 1274, 1279, 1278, 2})
        EXPECT_NE(Control<QWidget>(&window, id), nullptr) << id;
    EXPECT_EQ(TransitionsText(window, 1279), "127");
    EXPECT_EQ(TransitionsText(window, 1268), "255");
    EXPECT_EQ(TransitionsText(window, 1271), "0");
    EXPECT_TRUE(Control<QCheckBox>(&window, 1267)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&window, 1270)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&window, 1275)->isChecked());
    EXPECT_EQ(Control<QSlider>(&window, 1274)->maximum(), 255);
    EXPECT_EQ(Control<QSlider>(&window, 1274)->value(), 127);
    EXPECT_LE(window.sizeHint().width(), 1366);
    EXPECT_LE(window.sizeHint().height(), 768);
}

TEST(TransitionsDlgTest, SixteenBitSwitchAndBack)
{
    COrmelTransitionsDlg window(nullptr);
    // Heights now count 128 units to the foot, as the spin step below shows, so 0x4000 is 128
    // feet. The slider moves in whole feet and therefore ends at 128.
    window.SetHeightMode(true, 0x4000);
    EXPECT_EQ(TransitionsText(window, 1279), FormatFeet(0x4000));
    EXPECT_EQ(TransitionsText(window, 1268), FormatFeet(0x4000));
    EXPECT_EQ(Control<QSlider>(&window, 1274)->maximum(), 0x4000 / 128);
    EXPECT_EQ(window.GetSettings().threshold, 0x4000);
    EXPECT_EQ(window.GetSettings().highest, 0x4000);
    // One spin step: one foot.
    Control<QLineEdit>(&window, 1271)->setText("10");
    Control<UpDown>(&window, 1272)->Step(1);
    // The typed 10 is read as feet, the step makes it 11, and the setting holds 11 * 128 = 1408
    // units.
    EXPECT_EQ(window.GetSettings().fillDownTo, 11 * 128);
    EXPECT_EQ(TransitionsText(window, 1271), FormatFeet(11 * 128));
    // Going back to one-byte steps divides the heights by 256: 0x4000 becomes 64, for the
    // threshold as well as the fill height.
    window.SetHeightMode(false, 0);
    EXPECT_EQ(TransitionsText(window, 1279), "64");
    EXPECT_EQ(TransitionsText(window, 1268), "64");
    EXPECT_EQ(window.GetSettings().threshold, 64);
    EXPECT_EQ(window.GetSettings().fillUpTo, 64);
}

TEST(TransitionsDlgTest, ApplyNeedsEveryTileAndRemovalEmptiesTheRemovedOne)
{
    // The mode is shared by the whole process, so a value left by another test could otherwise
    // decide what Apply does.
    ViewOnlyMode() = false;
    TransitionsRecordingSink sink;
    COrmelTransitionsDlg window(&sink);
    int selected = 3;
    window.selectedTexture = [&] { return selected; };
    window.resize(window.sizeHint());
    TransitionPicture* edge = window.EdgePicture();
    edge->resize(300, 300);
    // The picture is 300 pixels wide and high, so a cell is 100 and the click hits its middle.
    // Cell 4 is clicked at (150, 150) and gets texture 7; the nine cells end up with 3 to 11.
    for (int cell = 0; cell < 9; ++cell) {
        selected = 3 + cell;
        window.OnEdgeClick(QPoint((cell % 3) * 100 + 50, (cell / 3) * 100 + 50));
    }
    {
        ScriptedPrompts prompts;
        prompts.Expect("Ormel", IDOK, "One or more textures not specified!");
        window.OnApply();
    }
    EXPECT_TRUE(sink.sent.empty());
    selected = 20;
    window.OnFillClick();
    window.OnApply();
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{{1278, 0}}));

    // The list closes up when a texture goes. The cell that held 5 becomes -1, larger numbers move
    // down by one, so 11 becomes 10 and the fill tile 20 becomes 19, and 3 and 4 stay.
    window.OnTextureRemoved(5);
    const TransitionSettings settings = window.GetSettings();
    EXPECT_EQ(settings.edgeTiles, (std::array<int, 9>{3, 4, -1, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(settings.fillTile, 19);
    sink.sent.clear();
    {
        ScriptedPrompts prompts;
        prompts.Expect("Ormel", IDOK, "One or more textures not specified!");
        window.OnApply();
    }
    EXPECT_TRUE(sink.sent.empty());
    // Index -1 leaves the fill tile unchosen, where the removal of 5 merely renumbered it.
    window.OnTextureRemoved(-1);
    EXPECT_EQ(window.GetSettings().fillTile, -1);
}

// In step mode the fill heights are whole numbers of one byte: anything else
// is refused by Apply with the field's focus and nothing goes to the frame;
// feet text that does not read keeps the old height, as before.
TEST(TransitionsDlgTest, ApplyRefusesStepHeightsThatAreNoByte)
{
    ViewOnlyMode() = false;
    TransitionsRecordingSink sink;
    COrmelTransitionsDlg window(&sink);
    int selected = 3;
    window.selectedTexture = [&] { return selected; };
    window.resize(window.sizeHint());
    window.EdgePicture()->resize(300, 300);
    for (int cell = 0; cell < 9; ++cell) {
        selected = 3 + cell;
        window.OnEdgeClick(QPoint((cell % 3) * 100 + 50, (cell / 3) * 100 + 50));
    }
    window.OnFillClick();
    window.show();
    const std::string integer = "Please enter an integer.";
    const std::string range = "Please enter a number between 0 and 255.";
    // The tuples hold references to the two message strings, which must therefore outlive the
    // table.
    const std::tuple<int, const char*, const std::string&> cases[] = {
        {1268, "", integer}, {1271, "", integer}, {1268, "300", range}, {1271, "999", range}};
    for (const auto& [id, text, message] : cases) {
        SCOPED_TRACE(std::to_string(id) + " \"" + text + "\"");
        auto* edit = Control<QLineEdit>(&window, id);
        // Put back at the end of the pass, so that a single field is wrong in each case and the
        // final Apply finds them all valid.
        const QString before = edit->text();
        edit->setText(text);
        {
            ScriptedPrompts prompts;
            prompts.Expect("Ormel", IDOK, message);
            window.OnApply();
        }
        EXPECT_TRUE(sink.sent.empty());
        EXPECT_EQ(window.focusWidget(), edit);
        edit->setText(before);
    }
    window.OnApply();
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{{1278, 0}}));

    sink.sent.clear();
    window.SetHeightMode(true, 0x4000);
    Control<QLineEdit>(&window, 1268)->setText("high");
    window.OnApply();
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{{1278, 0}}));
    EXPECT_EQ(TransitionsText(window, 1268), FormatFeet(0x4000));
}

} // namespace

namespace {

struct TransitionsInFrame : ::testing::Test, RunningApp
{
    // The application may be missing if Start failed, hence the test before the frame is used. The
    // frame is hidden first, then the application is stopped.
    void TearDown() override
    {
        if (app && app->Frame())
            app->Frame()->hide();
        Stop();
    }
};

TEST_F(TransitionsInFrame, ApplyPaintsThroughTheViewOnlyWithEveryTileChosen)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-transitions-window-"));
    ViewOnlyMode() = false;
    auto* window = static_cast<COrmelTransitionsDlg*>(ToolWindows().transitions->Widget());
    const TileMap map = TileMapOf(app->Document()->track.terrain);
    // The map looks into the document's own tiles and shows the painting as it happens, so the
    // state to compare with has to be copied.
    const std::vector<uint16_t> before(map.tiles.begin(), map.tiles.end());
    int selected = 2;
    window->selectedTexture = [&] { return selected; };
    window->EdgePicture()->resize(192, 192);
    for (int cell = 0; cell < 9; ++cell)
        window->OnEdgeClick(QPoint((cell % 3) * 64 + 32, (cell / 3) * 64 + 32));

    // The fill tile missing: the view is asked nothing.
    prompts.Expect("Ormel", IDOK, "One or more textures not specified!");
    window->OnApply();
    // Delivers anything Apply may have posted; otherwise the comparison could pass just because a
    // request was still waiting.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), map.tiles.begin()));

    // A flat track below the threshold: every cell takes the fill tile.
    selected = 3;
    window->OnFillClick();
    window->OnApply();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(map.At(0, 0), 3);
    EXPECT_EQ(map.At(map.cells - 1, map.cells - 1), 3);
    EXPECT_TRUE(app->Document()->IsModified());

    // The view's own request checks the tiles again: a removed texture leaves a tile unchosen.
    window->OnTextureRemoved(3);
    selected = 1;
    // A marker that is neither the edge tile 2 nor the former fill tile 3, so painting over this
    // cell would show. The view is called directly, which goes round the window's own check.
    map.At(5, 5) = 1;
    app->Frame()->View()->ApplyAutoTransitions();
    EXPECT_EQ(map.At(5, 5), 1);
}

} // namespace
