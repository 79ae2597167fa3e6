// Import and Export Heightmap and the terrain bitmap through the clipboard,
// driven through the view with file dialogs, questions and dialog 255
// answered by script, on small fixture files written by the tests.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/HeightMap.h"
#include "track/HeightmapTransfer.h"
#include "track/TerrainEditTestSupport.h"
#include "track/TrackTypeChange.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace terraintest;

// Yields "?" when the dialog has no such label, so a missing control shows up as a failed text
// comparison and not as a null dereference.
std::string Label(QDialog& dialog, int id)
{
    auto* label = platform::Control<QLabel>(&dialog, id);
    return label ? platform::FromQString(label->text()) : "?";
}

QPushButton* Button(QDialog& dialog, int id)
{
    return platform::Control<QPushButton>(&dialog, id);
}

// Packs each height as two bytes, low byte first, the order the import expects of a .RAW file:
// 0x1234 becomes 34 12. Bits above the sixteenth are dropped, so callers must keep their heights
// within 0 to 65535.
std::vector<uint8_t> Sixteen(const std::vector<int32_t>& heights)
{
    std::vector<uint8_t> bytes;
    for (int32_t h : heights) {
        bytes.push_back(static_cast<uint8_t>(h));
        bytes.push_back(static_cast<uint8_t>(h >> 8));
    }
    return bytes;
}

class HeightmapCommandsTest : public ViewAppFixture
{
protected:
    // The tests build on an 8-bit grid and an unmodified document. Clearing the flag last means
    // that a later IsModified() reports what the command under test did, not what the setup did.
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-heightmap-commands-"));
        ASSERT_EQ(Track().terrain.GetMode(), kTerrainTraditional8);
        doc->SetModifiedFlag(false);
    }
    std::string WriteFixture(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (folder / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path reaches the import.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A file that cannot be opened gives an empty vector; the callers check the size before they
    // index into it.
    std::vector<uint8_t> ReadBack(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // 16-bit heights on the 32-ft grid, each well off a 2-ft step.
    static std::vector<int32_t> Ramp(std::size_t count, int32_t step)
    {
        std::vector<int32_t> heights(count);
        // The factor 37 shares no divisor with 200, so the values run through all of 0 to 199
        // before they repeat, and neighbours differ. With step 256, sample 7 is 259 % 200 = 59,
        // giving 59 * 256 + 100 = 15204. The largest value with step 300 is 59800, which still
        // fits 16 bits.
        for (std::size_t i = 0; i < count; ++i)
            heights[i] = int32_t((i * 37) % 200) * step + 100;
        return heights;
    }
    // Dialog 255 answered by a button; checks the buttons the kind shows.
    static std::function<int(QDialog&)> Answer255(int kind, int button, bool tall = false)
    {
        // Kind 0 shows OK and Cancel, kind 1 Yes and No, kind 2 all three. The arguments are
        // captured by value because the script runs later, when the import opens the dialog.
        return [kind, button, tall](QDialog& dialog) {
            EXPECT_EQ(platform::FromQString(dialog.windowTitle()), "Import Heightmap");
            EXPECT_EQ(platform::FromQString(Button(dialog, platform::IDYES)->text()), kind == 0 ? "OK" : "Yes");
            // isVisibleTo() asks whether the button would show if the dialog did, so the check
            // also holds for a dialog that is not on the screen.
            EXPECT_EQ(Button(dialog, platform::IDNO)->isVisibleTo(&dialog), kind != 0);
            EXPECT_EQ(Button(dialog, platform::IDCANCEL)->isVisibleTo(&dialog), kind != 1);
            // The check box has to be set before the click, because the click ends the dialog and
            // the import then reads the choices.
            platform::Control<QCheckBox>(&dialog, 1682)->setChecked(tall);
            Button(dialog, button)->click();
            return dialog.result();
        };
    }
};

TEST_F(HeightmapCommandsTest, SixteenBitFileOnAnEightBitTrack)
{
    const std::vector<int32_t> heights = Ramp(65536, 256);
    const std::string path = WriteFixture("ramp.raw", Sixteen(heights));
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;

    // No rounds into the 8-bit grid and stays undoable.
    prompts.ExpectOpenFile(path);
    prompts.ExpectDialog("255", [](QDialog& dialog) {
        // The label is compared here and the rest is left to Answer255, which is called at once
        // with the same dialog and whose result becomes the script's answer.
        EXPECT_EQ(Label(dialog, 1683), "Switch this track to 16-bit heights?\n\nNo = round to 8-bit (loses "
                                       "detail).\nSwitching cannot be undone.");
        return Answer255(2, platform::IDNO)(dialog);
    });
    view->OnImportHeightmap();
    const platform::FileDialogRequest& request = prompts.History().front().request;
    EXPECT_EQ(request.title, "Import heightmap - 16-bit .RAW files are little-endian (IBM PC byte order in "
                             "Photoshop's Raw dialog), rows top to bottom = Z.");
    EXPECT_EQ(request.defaultExtension, "raw");
    EXPECT_TRUE(request.flags & platform::OFN_FILEMUSTEXIST);
    EXPECT_EQ(Track().terrain.GetMode(), kTerrainTraditional8);
    // Each sample lies 100 above a multiple of 256, less than half a step, so rounding and integer
    // division agree: sample 999 is 163 * 256 + 100 = 41828 and becomes 163.
    for (std::size_t i : {0u, 1u, 999u, 65535u})
        EXPECT_EQ(Track().terrain.GetHeights8()[i], heights[i] / 256) << i;
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_EQ(Capture(Track()), before);

    // Cancel leaves everything; Yes switches to 16-bit heights, exactly, and cannot be undone.
    prompts.ExpectOpenFile(path).ExpectDialog("255", Answer255(2, platform::IDCANCEL));
    view->OnImportHeightmap();
    EXPECT_EQ(Capture(Track()), before);
    prompts.ExpectOpenFile(path).ExpectDialog("255", Answer255(2, platform::IDYES));
    view->OnImportHeightmap();
    ASSERT_EQ(Track().terrain.GetMode(), kTerrainFiner16);
    // The samples must arrive with their low bytes intact, so 41828 stays 41828 where the 8-bit
    // answer above kept only 163.
    EXPECT_TRUE(std::equal(heights.begin(), heights.end(), Track().terrain.GetHeights16()));
    EXPECT_FALSE(view->GetTerrainUndo().IsUsable(Track()));
}

TEST_F(HeightmapCommandsTest, TallCheckConvertsTheTrackFirstAndShiftsTheSamples)
{
    // With 16-bit heights already in place the file needs no change of grid, so the dialog comes
    // up as kind 0, without a No button.
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
    const std::vector<int32_t> samples = Ramp(65536, 300);
    const std::string path = WriteFixture("tall.raw", Sixteen(samples));
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(path);
    prompts.ExpectDialog("255", [](QDialog& dialog) {
        EXPECT_EQ(Label(dialog, 1683), "Import this heightmap?");
        return Answer255(0, platform::IDYES, true)(dialog);
    });
    // The tick in dialog 255 leads to a second question, about the track type, and the import goes
    // on only after it. The scripted answers therefore stand in this order.
    prompts.Expect("Track Type", platform::IDYES);
    view->OnImportHeightmap();
    ASSERT_TRUE(IsTallTrack(Track()));
    ASSERT_EQ(Track().terrain.GetMode(), kTerrainFiner16);
    // A tall track stores the file's sample times 16. Sample 7 is 59 * 300 + 100 = 17800 and is
    // stored as 284800, which is why these heights need more than 16 bits in memory.
    for (std::size_t i : {0u, 7u, 4242u, 65535u})
        EXPECT_EQ(Track().terrain.GetHeights16()[i], samples[i] << 4) << i;
    // The same import undone: the heights before it come back.
    ASSERT_TRUE(view->GetTerrainUndo().IsUsable(Track()));

    // A tall track asks nothing for kind 0; the title names the tall scale.
    const std::vector<int32_t> other = Ramp(65536, 7);
    prompts.ExpectOpenFile(WriteFixture("other.raw", Sixteen(other)));
    view->OnImportHeightmap();
    // rfind with position 0 can match only at the start, so this tests how the title begins and
    // leaves its remainder open.
    EXPECT_EQ(prompts.History().back().request.title.rfind("Import heightmap - On a Tall Heights track, white is "
                                                           "8,192 ft",
                                                           0),
              0u);
    EXPECT_EQ(Track().terrain.GetHeights16()[5], other[5] << 4);
    // One undo takes back the second import alone: cell 5 goes from 1395 * 16 to the first
    // import's 55600 * 16, not to the ground before both.
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_EQ(Track().terrain.GetHeights16()[5], samples[5] << 4);
}

TEST_F(HeightmapCommandsTest, FullMapFileSwitchesTheGridWithoutUndo)
{
    // The side of 1024 is what asks for the Full Map; the same kind of file with 256 * 256 samples
    // fits the coarser grid and leads to other questions.
    std::vector<int32_t> fine = Ramp(1024 * 1024, 300);
    const std::string path = WriteFixture("fine.raw", Sixteen(fine));
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(path);
    prompts.ExpectDialog("255", [](QDialog& dialog) {
        EXPECT_EQ(Label(dialog, 1683), "Switch this track to the Precision 8 ft grid and 16-bit Heights Full "
                                       "Map?\n\nSwitching cannot be undone.");
        return Answer255(1, platform::IDYES)(dialog);
    });
    view->OnImportHeightmap();
    ASSERT_EQ(Track().terrain.GetMode(), kTerrainFullMap);
    EXPECT_TRUE(std::equal(fine.begin(), fine.end(), Track().terrain.GetFullMapHeights()));
    // The switch replaces the grid, so earlier undo steps no longer fit the track, though the
    // document still counts as modified.
    EXPECT_FALSE(view->GetTerrainUndo().IsUsable(Track()));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(HeightmapCommandsTest, EightBitPictureOfTheFullMapsSideOnATallTrack)
{
    ASSERT_EQ(view->ChangeTrackType(kTrackTallV6, false), 1);
    // Read after the change of track type, so that the comparison below sees only what the refused
    // import did.
    const int mode = Track().terrain.GetMode();
    QImage picture(1024, 1024, QImage::Format_Grayscale8);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            picture.scanLine(y)[x] = static_cast<uint8_t>((x + y) & 0xFF);
    const std::string path = (folder / "fine8.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));

    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(path);
    // This picture is confirmed with a plain message box instead of dialog 255. No must leave the
    // grid as it was, and the same file is then offered again for Yes.
    prompts.Expect("Import Heightmap", platform::IDNO);
    view->OnImportHeightmap();
    EXPECT_EQ(Track().terrain.GetMode(), mode);
    EXPECT_EQ(prompts.History().back().style, unsigned(platform::MB_YESNO | platform::MB_ICONQUESTION));

    prompts.ExpectOpenFile(path);
    prompts.Expect("Import Heightmap", platform::IDYES);
    // After the Yes comes a note that needs only an OK. Its text is compared with the function
    // that builds it, so the check of the wording below is what ties it to the 32 ft steps.
    prompts.Expect("Import Heightmap", platform::IDOK, HeightmapEightBitNote(256, true));
    view->OnImportHeightmap();
    ASSERT_EQ(Track().terrain.GetMode(), kTerrainFullMap);
    EXPECT_NE(HeightmapEightBitNote(256, true).find("32 ft height steps"), std::string::npos);
    EXPECT_EQ(prompts.History().back().style, unsigned(platform::MB_OK | platform::MB_ICONINFORMATION));
    // Rows top to bottom = z; a grey level is 32 ft on a tall track.
    const int32_t* full = Track().terrain.GetFullMapHeights();
    // Index 1024 * z + x: column 2 of row 3 has grey level 5 and column 0 of row 0 has level 0, so
    // the first must lie higher.
    EXPECT_EQ(full[1024 * 3 + 2] > full[0], true);
}

TEST_F(HeightmapCommandsTest, RefusedFilesChangeNothing)
{
    const TerrainState before = Capture(Track());
    platform::ScriptedPrompts prompts;
    // Seventeen bytes are neither a whole number of 16-bit samples nor a square of 8-bit ones. The
    // message is built for 256, the side of this track's grid.
    prompts.ExpectOpenFile(WriteFixture("small.raw", std::vector<uint8_t>(17, 1)));
    prompts.Expect("Ormel", platform::IDOK, HeightmapSizeErrorText(256));
    view->OnImportHeightmap();
    prompts.ExpectOpenFile((folder / "missing.raw").string());
    prompts.Expect("Ormel", platform::IDOK, std::string("Sorry, that file could not be opened."));
    view->OnImportHeightmap();
    // An empty answer stands for a file dialog that was cancelled. No message is scripted after
    // it, since the import has to end silently.
    prompts.ExpectOpenFile(std::nullopt);
    view->OnImportHeightmap();
    EXPECT_EQ(Capture(Track()), before);
    EXPECT_FALSE(doc->IsModified());

    // Nothing in the view-only mode.
    ViewOnlyMode() = true;
    view->OnImportHeightmap();
}

TEST_F(HeightmapCommandsTest, ImportTheLakeCheckTakesBack)
{
    MakeLakeTrack(Track(), kTerrainFiner16);
    // The lakes are computed before the state is captured, so the comparison at the end starts
    // from a track whose water is already settled.
    view->RecomputeLakes();
    const TerrainState before = Capture(Track());
    // Flat ground at 200 ft puts the lake's seed above its water.
    const std::string path = WriteFixture("flat.raw", Sixteen(std::vector<int32_t>(65536, 25600)));
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(path).ExpectDialog("255", Answer255(0, platform::IDYES));
    // The message comes after the dialog's Yes: the heights are taken in first, the lake check
    // then fails and the old state is put back. At 128 units to the foot, 25600 is the 200 ft
    // named above.
    prompts.Expect("Import Heightmap", platform::IDOK);
    view->OnImportHeightmap();
    EXPECT_EQ(prompts.History().back().text.rfind("Import Heightmap was cancelled: Lake 1 - ", 0), 0u);
    EXPECT_EQ(Capture(Track()), before);
}

TEST_F(HeightmapCommandsTest, ExportThenImportRestoresTheHeights)
{
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
    int32_t* heights = Track().terrain.GetHeights16();
    // Scatters the heights over 0 to 65534, so that swapped rows, columns or bytes would not go
    // unnoticed: cell 0 gets 0 and cell 1 gets 6121.
    for (std::size_t i = 0; i < 65536; ++i)
        heights[i] = int32_t((i * 2654435761u) % 0xFFFF);
    Track().terrain.SyncBytesFromHeights();
    // A copy is needed because the loop below zeroes the grid before each import.
    const std::vector<int32_t> saved(heights, heights + 65536);

    platform::ScriptedPrompts prompts;
    for (const char* name : {"out.png", "out.raw"}) {
        const std::string path = (folder / name).string();
        prompts.ExpectSaveFile(path);
        view->OnExportHeightmap();
        const platform::FileDialogRequest& request = prompts.History().back().request;
        EXPECT_EQ(request.filterIndex, 1);
        EXPECT_TRUE(request.flags & platform::OFN_OVERWRITEPROMPT);
        EXPECT_EQ(request.filter, "16-bit grayscale PNG (recommended) (*.png)|*.png|8-bit grayscale PNG "
                                  "(*.png)|*.png|.RAW (little-endian) (*.raw)|*.raw||");
        const std::vector<uint8_t> file = ReadBack(path);
        if (std::string(name) == "out.raw") {
            ASSERT_EQ(file.size(), 131072u);
            // The addition binds tighter than the shift, and the shift tighter than the or, so
            // this joins byte 600 as the low half and byte 601 as the high half of sample 300. The
            // file has no header: 65536 samples of two bytes make 131072.
            EXPECT_EQ(file[2 * 300] | file[2 * 300 + 1] << 8, saved[300]);
        } else {
            ASSERT_GT(file.size(), 8u);
            EXPECT_EQ(file[1], 'P');
        }
        // With the grid zeroed, the saved heights can come back only from the file just written.
        std::fill(heights, heights + 65536, 0);
        prompts.ExpectOpenFile(path).ExpectDialog("255", Answer255(0, platform::IDYES));
        view->OnImportHeightmap();
        // The pointer is fetched again so that the comparison and the next round do not depend on
        // the import keeping the same buffer.
        heights = Track().terrain.GetHeights16();
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), heights)) << name;
    }
}

TEST_F(HeightmapCommandsTest, ExportToAnotherExtensionAsksBeforeReplacing)
{
    Track().terrain.GetHeights8()[3] = 42;
    platform::ScriptedPrompts prompts;
    // On the 8-bit grid the 8-bit PNG filter is offered first; a bitmap's name becomes a PNG's.
    const std::string chosen = (folder / "terrain.bmp").string();
    const std::string png = (folder / "terrain.png").string();
    prompts.ExpectSaveFile(chosen);
    view->OnExportHeightmap();
    // Filters count from 1, so 2 is the 8-bit PNG. On the 16-bit grid the test above sees 1 for
    // the same list.
    EXPECT_EQ(prompts.History().back().request.filterIndex, 2);
    EXPECT_FALSE(std::filesystem::exists(chosen));
    ASSERT_TRUE(std::filesystem::exists(png));
    // An 8-bit grey PNG: bit depth 8, colour type 0 in the header chunk.
    const std::vector<uint8_t> file = ReadBack(png);
    // A PNG starts with 8 signature bytes, then the chunk's length and type with 4 each, then
    // width and height with 4 each. That puts the bit depth at offset 24 and the colour type at
    // 25.
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(file[24], 8);
    EXPECT_EQ(file[25], 0);

    // The same name again: asked first, with the name it will write.
    std::filesystem::resize_file(png, 3);
    prompts.ExpectSaveFile(chosen);
    prompts.Expect("Export Heightmap", platform::IDNO, std::string("terrain.png already exists.\n\nReplace it?"));
    view->OnExportHeightmap();
    EXPECT_EQ(prompts.History().back().style, unsigned(platform::MB_YESNO | platform::MB_ICONWARNING));
    // The file was cut to 3 bytes beforehand to tell the answers apart: No leaves the stump, Yes
    // writes the whole picture again, byte for byte as at first.
    EXPECT_EQ(std::filesystem::file_size(png), 3u);
    prompts.ExpectSaveFile(chosen);
    prompts.Expect("Export Heightmap", platform::IDYES);
    view->OnExportHeightmap();
    EXPECT_EQ(ReadBack(png), file);

    // A file that cannot be written: the message, and nothing left behind.
    const std::string blocked = (folder / "no-such-folder" / "x.png").string();
    // The parent folder does not exist, so the file cannot be created. No question about replacing
    // is scripted, as there is nothing to replace.
    prompts.ExpectSaveFile(blocked);
    prompts.Expect("Export Heightmap", platform::IDOK, std::string("Sorry, the heightmap could not be written."));
    view->OnExportHeightmap();
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

TEST_F(HeightmapCommandsTest, CopyThenPasteIsTheIdentityAndOneUndoStep)
{
    // The term i / 256 shifts each row by one. Without it all rows would be alike, since 256 * 7
    // is a multiple of 256, and a paste with its rows upside down would still pass.
    for (std::size_t i = 0; i < 65536; ++i)
        Track().terrain.GetHeights8()[i] = static_cast<uint8_t>(i * 7 + i / 256);
    Track().terrain.MarkHeightsChanged();
    const TerrainState before = Capture(Track());
    view->OnCopyTerrainBitmap();
    ASSERT_TRUE(platform::Clipboard::HasDib());
    const auto block = platform::Clipboard::GetDib();
    ASSERT_TRUE(block);
    // A packed 8-bit bitmap holds a 40-byte header and 256 palette entries of 4 bytes, 1064 in
    // all, ahead of one byte for each of the 65536 cells.
    ASSERT_EQ(block->size(), 65536u + 1064);

    // Flatten, paste, and the terrain is back; undo brings the flat ground back.
    std::fill_n(Track().terrain.GetHeights8(), 65536, uint8_t{9});
    const TerrainState flat = Capture(Track());
    view->OnPasteTerrainBitmap();
    EXPECT_EQ(Capture(Track()), before);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(view->GetTerrainUndo().Undo(Track()));
    EXPECT_EQ(Capture(Track()), flat);
}

TEST_F(HeightmapCommandsTest, PictureFromAnotherProgramPastesUpright)
{
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFiner16));
    // A grey picture: as with the program's own bitmaps, its bottom row is the grid's row z = 0.
    QImage picture(256, 256, QImage::Format_Grayscale8);
    for (int y = 0; y < 256; ++y)
        std::fill_n(picture.scanLine(y), 256, static_cast<uint8_t>(y));
    QGuiApplication::clipboard()->setImage(picture);
    view->OnPasteTerrainBitmap();
    const int32_t* heights = Track().terrain.GetHeights16();
    // Row z takes picture row 255 - z, and a grey level is worth 256 units: z = 0 gets 255, z = 10
    // gets 245 and z = 255 gets 0.
    EXPECT_EQ(heights[0], 255 * 256);
    EXPECT_EQ(heights[256 * 10 + 3], 245 * 256);
    EXPECT_EQ(heights[256 * 255], 0);
    EXPECT_EQ(Track().terrain.GetHeights8()[256 * 10], 245);

    // Copied out again, the same picture: the bottom row is the bitmap's first.
    view->OnCopyTerrainBitmap();
    // Read through Qt and not as a raw bitmap, so row 0 is the top one, as another program would
    // see it. If no image were there, the result would be a null image and the size check would
    // stop the test.
    const QImage back = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    ASSERT_EQ(back.size(), QSize(256, 256));
    EXPECT_EQ(qGray(back.pixel(5, 0)), 0);
    EXPECT_EQ(qGray(back.pixel(5, 245)), 245);
}

TEST_F(HeightmapCommandsTest, PasteRefusals)
{
    platform::ScriptedPrompts prompts;
    // Nothing on the clipboard: nothing happens.
    QGuiApplication::clipboard()->setText("words");
    // The text also displaces any picture left on the clipboard by an earlier test. No prompt is
    // scripted, so the paste has to return without a message.
    view->OnPasteTerrainBitmap();

    QImage big(512, 512, QImage::Format_Grayscale8);
    big.fill(3);
    QGuiApplication::clipboard()->setImage(big);
    prompts.Expect("Ormel", platform::IDOK,
                   std::string("Sorry, this bitmap is 512 x 512 pixels but this track's world is 256 x 256. A 512 "
                               "x 512 bitmap needs a 512 x 512 track."));
    view->OnPasteTerrainBitmap();
    // The size is right this time, so only the 32-bit format can be the reason for the refusal.
    QImage colour(256, 256, QImage::Format_RGB32);
    colour.fill(qRgb(1, 2, 3));
    QGuiApplication::clipboard()->setImage(colour);
    prompts.Expect("Ormel", platform::IDOK,
                   std::string("Sorry, Bitmap must be un-compressed, 8-bit, and 256 x 256 pixels."));
    view->OnPasteTerrainBitmap();
    EXPECT_FALSE(doc->IsModified());

    // The Full Map refuses with a note in the status bar.
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFullMap));
    // This picture has the size and depth that the other grids accept, which leaves the Full Map
    // as the only reason to refuse it.
    big = QImage(256, 256, QImage::Format_Grayscale8);
    big.fill(3);
    QGuiApplication::clipboard()->setImage(big);
    // Captured after the change of mode, which itself alters the terrain; a state from before it
    // could not match.
    const TerrainState before = Capture(Track());
    view->OnPasteTerrainBitmap();
    EXPECT_EQ(Capture(Track()), before);
    EXPECT_EQ(app->Frame()->MessageText(),
              "On a Precision 8 ft grid and 16-bit Heights Full Map track, use Import Heightmap instead");
}

TEST_F(HeightmapCommandsTest, MenuItemsAndTheirStates)
{
    platform::CommandRouter& router = app->Frame()->Router();
    // Checked and enabled states on the actions are brought up to date by UpdateUi(), so each
    // change of track or mode below is followed by another call before an action is read.
    router.UpdateUi();
    EXPECT_EQ(router.Action(33208)->text().toStdString(), "&Import Heightmap (.RAW/.PNG/.TGA)...");
    EXPECT_EQ(router.Action(33209)->text().toStdString(), "&Export Heightmap...");
    EXPECT_EQ(router.Action(32799)->text().toStdString(), "Copy &Terrain as Bitmap");
    EXPECT_EQ(router.Action(32800)->text().toStdString(), "Paste Terrain &Bitmap");
    EXPECT_EQ(router.Action(32842)->text().toStdString(), "&Random Terrain");
    EXPECT_EQ(router.Action(33218)->text().toStdString(), "Store heights as PNG");
    for (int id : {33208, 33209, 32799, 32800, 32842, 33218})
        EXPECT_TRUE(router.Query(id).enabled) << id;
    EXPECT_FALSE(router.Action(33218)->isChecked());

    // The heights-PNG switch toggles and marks the track changed.
    ASSERT_TRUE(router.Execute(33218));
    EXPECT_TRUE(Track().storeHeightsAsPng);
    EXPECT_TRUE(doc->IsModified());
    router.UpdateUi();
    EXPECT_TRUE(router.Action(33218)->isChecked());

    // The terrain popup offers the paste only with a picture on the clipboard.
    auto popupPaste = [this]() -> std::optional<bool> {
        // The menu is built anew for each call, so its item reflects the clipboard and the grid at
        // that moment. If the menu or the item is missing, the empty result equals neither true
        // nor false and both kinds of check fail.
        std::unique_ptr<QMenu> menu = view->BuildContextMenu(QPoint(10, 10));
        if (menu)
            for (QAction* action : menu->actions())
                if (action->objectName() == "32800")
                    return action->isEnabled();
        return std::nullopt;
    };
    QGuiApplication::clipboard()->setText("words");
    EXPECT_EQ(popupPaste(), false);
    view->OnCopyTerrainBitmap();
    EXPECT_EQ(popupPaste(), true);

    // The Full Map greys the bitmap paste; copy and export stay.
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainFullMap));
    router.UpdateUi();
    EXPECT_FALSE(router.Query(32800).enabled);
    // The clipboard still holds the picture copied above, so the item is grey because of the grid
    // and not for want of something to paste.
    EXPECT_EQ(popupPaste(), false);
    EXPECT_TRUE(router.Query(32799).enabled);

    // The copy command reaches the clipboard through its menu item.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied first, so a bitmap found on it now must come from this command.
    ASSERT_TRUE(router.Execute(32799));
    EXPECT_TRUE(platform::Clipboard::HasDib());

    ViewOnlyMode() = true;
    router.UpdateUi();
    // These four commands change the track and are shut off in the view-only mode, while the
    // export only reads it and stays available.
    for (int id : {33208, 32800, 32842, 33218})
        EXPECT_FALSE(router.Query(id).enabled) << id;
    EXPECT_TRUE(router.Query(33209).enabled);
}

} // namespace
