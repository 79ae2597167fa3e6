/*
 * Drives the palette dialog without a user and checks what it does to a track's palette. The
 * fixture fills a CTrackPOD with a recognisable palette; a test points the dialog's track at it
 * and then calls OnInitDialog or RunModal. The dialog works on its own entries array, so the tests
 * compare that array with the track's palette to see what a cancel or a failure leaves behind.
 * ScriptedPrompts answers file dialogs and messages, and OperationOverride stands in for the
 * palette calculation.
 */
#include "art/ui/TrackPaletteDlg.h"

#include "app/ProgressTestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"

#include <QAction>
#include <QLineEdit>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class TrackPaletteDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the name keeps the folders of test processes running side by side
        // apart.
        folder = fs::temp_directory_path() / ("ormel-palette-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The first byte of an entry is its own index, so a field shows which entry was read:
        // entry 21 is 21, 7, 200.
        for (int i = 0; i < 256; ++i)
            entries[i * 4] = static_cast<uint8_t>(i), entries[i * 4 + 1] = 7, entries[i * 4 + 2] = 200;
        track.palette.Set("ART\\TRACK.ACT", entries);
        // Read back into the same array, so later comparisons use what the track holds and not the
        // plain ramp.
        track.palette.CopyEntries(entries); // with the fixed entries forced back
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string Field(CTrackPaletteDlg& dialog, int id)
    {
        return FromQString(Control<QLineEdit>(&dialog, id)->text());
    }

    fs::path folder;
    CTrackPOD track;
    std::array<uint8_t, 1024> entries{};
};

TEST_F(TrackPaletteDlgTest, ControlsAndToolBar)
{
    CTrackPaletteDlg dialog;
    EXPECT_EQ(FromQString(dialog.objectName()), "225");
    EXPECT_EQ(FromQString(dialog.windowTitle()), "Track Palette");
    auto* bar = Control<QToolBar>(&dialog, 158);
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> names;
    for (QAction* action : bar->actions())
        names.push_back(action->isSeparator()
                            ? "-"
                            : FromQString(action->objectName()) + " " + FromQString(action->toolTip()));
    EXPECT_EQ(names, (std::vector<std::string>{"32896 Create Optimized Palette", "-",
                                               "32895 Load Palette File", "32894 Save Palette to File"}));
    for (int id : {1258, 1259, 1260, 1261, 1262, 1, 2})
        EXPECT_NE(Control<QWidget>(&dialog, id), nullptr) << id;
    EXPECT_TRUE(Control<QLineEdit>(&dialog, 1260)->isReadOnly());
}

TEST_F(TrackPaletteDlgTest, StartsFromTheSharedPaletteThenTheTrack)
{
    // An entry takes four bytes, so entry 3 starts at byte 12 of the dialog's array: 11 lands at
    // 12 and 33 at 14.
    SharedPalette::Instance().SetEntry(3, 11, 22, 33);
    CTrackPaletteDlg alone;
    alone.OnInitDialog();
    EXPECT_EQ(alone.entries[12], 11);
    EXPECT_EQ(alone.entries[14], 33);
    CTrackPaletteDlg dialog;
    dialog.track = &track;
    dialog.OnInitDialog();
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), dialog.entries.begin()));
    EXPECT_EQ(Field(dialog, 1259), "0");
}

TEST_F(TrackPaletteDlgTest, SwatchCornersGiveFirstAndLastEntry)
{
    CTrackPaletteDlg dialog;
    dialog.track = &track;
    dialog.OnInitDialog();
    // Neither side divides by 16. With whole cells of 11 by 10 pixels the corner (182, 169) would
    // fall in column 16, row 16, one past the last, yet it must give entry 255.
    dialog.Swatch()->resize(183, 170);
    dialog.OnSwatchClick({182, 169});
    EXPECT_EQ(dialog.index, 255);
    EXPECT_EQ(Field(dialog, 1259), "255");
    EXPECT_EQ(Field(dialog, 1260), std::to_string(entries[255 * 4]));
    dialog.OnSwatchClick({0, 0});
    EXPECT_EQ(dialog.index, 0);
    // The point is (67, 21). Whole cells of 11 by 10 would make that column 6, row 2, but in
    // proportion to the swatch it is 67 * 16 / 183 = 5 and 21 * 16 / 170 = 1, hence entry 21.
    dialog.OnSwatchClick({183 / 16 * 5 + 12, 170 / 16 + 11});
    EXPECT_EQ(dialog.index, 16 + 5);
    EXPECT_EQ(Field(dialog, 1260), "21");
    EXPECT_EQ(Field(dialog, 1261), "7");
    EXPECT_EQ(Field(dialog, 1262), "200");
}

TEST_F(TrackPaletteDlgTest, CancelKeepsTheTrackPaletteAfterLoadAndOptimize)
{
    PaletteEntries file{};
    for (int i = 0; i < 256; ++i)
        file[i * 4] = 1, file[i * 4 + 1] = 2, file[i * 4 + 2] = static_cast<uint8_t>(i), file[i * 4 + 3] = 4;
    ASSERT_TRUE(SavePaletteFile(Path("other.pal"), PaletteFileKind::Riff, file));
    OperationOverride optimize(kOpBuildPalette, [](CProgressDlg& d) {
        for (int i = 0; i < 256; ++i)
            d.palette[i * 4] = 99, d.palette[i * 4 + 1] = 98, d.palette[i * 4 + 2] = 97,
                          d.palette[i * 4 + 3] = 5;
        return true;
    });
    ScriptedPrompts prompts;
    prompts.ExpectDialog("225", [&](QDialog& shown) {
        auto& dialog = static_cast<CTrackPaletteDlg&>(shown);
        dialog.OnLoadPalette();
        EXPECT_EQ(dialog.entries, file);
        dialog.OnCreateOptimizedPalette();
        EXPECT_EQ(dialog.entries[0], 99);
        EXPECT_EQ(dialog.entries[2], 97);
        EXPECT_EQ(dialog.entries[3], 0);
        dialog.reject();
        return IDCANCEL;
    });
    // Queued after the dialog because OnLoadPalette asks for the file from inside it, when the
    // dialog's own expectation has already been met.
    prompts.ExpectOpenFile(Path("other.pal"));
    const std::array<uint8_t, 1024> before = track.palette.entries;
    CTrackPaletteDlg dialog;
    dialog.track = &track;
    EXPECT_EQ(RunModal(dialog), IDCANCEL);
    EXPECT_EQ(track.palette.entries, before);
}

TEST_F(TrackPaletteDlgTest, FailedOptimizeSaysSoAndKeepsEntries)
{
    OperationOverride optimize(kOpBuildPalette, [](CProgressDlg&) { return false; });
    ScriptedPrompts prompts;
    prompts.Expect("Ormel", IDOK, "Error calculating palette!");
    CTrackPaletteDlg dialog;
    dialog.track = &track;
    dialog.OnInitDialog();
    const PaletteEntries kept = dialog.entries;
    dialog.OnCreateOptimizedPalette();
    EXPECT_EQ(dialog.entries, kept);

    // Without a track nothing runs.
    CTrackPaletteDlg alone;
    alone.OnInitDialog();
    alone.OnCreateOptimizedPalette();
}

TEST_F(TrackPaletteDlgTest, SaveWritesTheChosenFormatAndReportsFailure)
{
    CTrackPaletteDlg dialog;
    dialog.track = &track;
    dialog.OnInitDialog();
    ScriptedPrompts prompts;
    // The answers are used in this order by the three saves below, and the extension of the chosen
    // name decides the format.
    prompts.ExpectSaveFile(Path("saved.act"))
        .ExpectSaveFile(Path("saved.pal"))
        .ExpectSaveFile(Path("missing/saved.pal"))
        .Expect("Track Palette", IDOK, "Could not write the palette file " + Path("missing/saved.pal") + ".");
    dialog.OnSavePalette();
    dialog.OnSavePalette();
    dialog.OnSavePalette();
    // 256 entries of three bytes and nothing else; the .pal below has 256 entries of four bytes,
    // 1024, plus 28 bytes around them.
    EXPECT_EQ(fs::file_size(Path("saved.act")), 768u);
    EXPECT_EQ(fs::file_size(Path("saved.pal")), 1052u);
    const auto& history = prompts.History();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].request.title, "Write Palette file");
    EXPECT_EQ(history[0].request.defaultExtension, "pal");
    EXPECT_TRUE(history[0].request.flags & OFN_OVERWRITEPROMPT);
}

TEST_F(TrackPaletteDlgTest, ShortFileLoadsBlackEntriesAndSaysSo)
{
    // Five bytes are one whole entry and two thirds of the next. The incomplete one is dropped, so
    // entries[4] is 0 and not 0x40. The temporary stream closes at the end of the statement,
    // before the dialog reads the file.
    std::ofstream(Path("short.act"), std::ios::binary).write("\x10\x20\x30\x40\x50", 5);
    CTrackPaletteDlg dialog;
    dialog.track = &track;
    dialog.OnInitDialog();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(Path("short.act"))
        .Expect("Track Palette", IDOK)
        .ExpectOpenFile(Path("absent.pal"));
    dialog.OnLoadPalette();
    EXPECT_EQ(dialog.entries[0], 0x10);
    EXPECT_EQ(dialog.entries[2], 0x30);
    EXPECT_EQ(dialog.entries[4], 0);
    EXPECT_EQ(dialog.entries[1020], 0);
    EXPECT_EQ(prompts.History()[0].request.title, "Open Palette File");
    // A file that cannot be opened changes nothing.
    const PaletteEntries kept = dialog.entries;
    dialog.OnLoadPalette();
    EXPECT_EQ(dialog.entries, kept);
}

} // namespace
