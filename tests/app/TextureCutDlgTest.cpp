// The Cut Textures from an Image dialog: its sources, the tile-size list,
// the limits of its numbers, its status lines and its OK.

#include "art/ui/TextureCutDlg.h"

#include "app/ProgramSettings.h"
#include "art/ImageWriters.h"
#include "art/TextureCopy.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Works the dialog as a user would, through its controls, which are found by number, and then
// reads back its state, status text and OK condition. A picture comes from a PNG written here, a
// bitmap block built in memory or the Qt clipboard, and where a test starts with one it is set
// before OnInitDialog or RunModal. File choices and message boxes are answered by ScriptedPrompts,
// whose answers must be queued before the action that asks for them. Each test gets default
// settings and its own temporary folder.
struct CutDialogTest : ::testing::Test
{
    void SetUp() override
    {
        // The settings are global and OK writes to them, so without this reset the format stored
        // by one test would still be there in the next.
        Settings() = ProgramSettings();
        folder = NewTempFolder(TestFolderStem("ormel-cut-"));
    }
    void TearDown() override { fs::remove_all(folder); }

    // A PNG of width x height whose pixel (x, y) is blue x, green y, red 50.
    std::string Png(int width, int height)
    {
        // Rows are padded to a multiple of 4 bytes: 300 pixels take 900 bytes and need no padding,
        // 5 pixels would take 15 and be padded to 16.
        const int stride = (width * 3 + 3) & ~3;
        std::vector<uint8_t> pixels(std::size_t(stride) * std::size_t(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = pixels.data() + y * stride + 3 * x;
                // The cast keeps the low 8 bits, so blue starts again at 0 from x = 256 on.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 50;
            }
        // The file name is fixed, since the tests look for it in the source name and status line;
        // a second call in one test overwrites the first picture.
        const std::string path = (folder / "rocks.png").string();
        std::string err;
        EXPECT_TRUE(WritePngFileBgr(path, pixels, width, height, stride, err)) << err;
        return path;
    }
    std::vector<int> Sizes(const CTextureCutDlg& dialog)
    {
        std::vector<int> out;
        // The sizes are read from the item data in list order, not from the visible text.
        auto* list = platform::Control<QComboBox>(&dialog, 1393);
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->itemData(i).toInt());
        return out;
    }

    fs::path folder;
};

TEST_F(CutDialogTest, PictureFileOffersItsTileSizes)
{
    CTextureCutDlg dialog;
    std::string error;
    ASSERT_TRUE(dialog.OpenImageFile(Png(300, 200), error)) << error;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.state.sourceName, "rocks.png");
    EXPECT_EQ(Sizes(dialog), (std::vector<int>{32, 64, 128}));
    EXPECT_EQ(dialog.state.tileSize, 128);
    // 300 / 128 gives 2 whole columns and 200 / 128 gives 1 row.
    EXPECT_EQ(dialog.state.columns, 2);
    EXPECT_EQ(dialog.state.rows, 1);
    // The names end in the column and then the row, both from 0, so the last tile of 2 columns by
    // 1 row is NEW10.
    EXPECT_EQ(dialog.StatusText(),
              "rocks.png - 300 x 200, true colour: HD tiles (.PNG), each with a .RAW/.ACT legacy "
              "copy made the way an imported one's is.\r\n2 textures, NEW00 to NEW10.");
    EXPECT_TRUE(dialog.OkEnabled());

    // RAW output: 32 and 64 only, with the overlap box enabled.
    auto* raw = platform::Control<QRadioButton>(&dialog, 1398);
    // click() runs the connected handlers before it returns, so the state and the list can be
    // checked at once.
    raw->click();
    EXPECT_EQ(dialog.state.format, 2);
    EXPECT_EQ(Sizes(dialog), (std::vector<int>{32, 64}));
    // The 128 chosen before is not in the RAW list, so the selection moves to its largest size.
    EXPECT_EQ(dialog.state.tileSize, 64);
    EXPECT_TRUE(platform::Control<QCheckBox>(&dialog, 1248)->isEnabled());
    EXPECT_FALSE(platform::Control<QCheckBox>(&dialog, 1399)->isEnabled());
    // 64-pixel tiles with overlap step by 60: 4 columns fit 300 pixels (5 would need 304).
    platform::Control<QLineEdit>(&dialog, 1252)->setText("9");
    // Both 9s are beyond what fits. Three rows need 3 * 60 + 4 = 184 of the 200 pixels, and a
    // fourth would need 244.
    platform::Control<QLineEdit>(&dialog, 1250)->setText("9");
    EXPECT_EQ(dialog.state.columns, 4);
    EXPECT_EQ(dialog.state.rows, 3);
    // The field itself is rewritten to the limit, so what is shown agrees with the state.
    EXPECT_EQ(platform::Control<QLineEdit>(&dialog, 1252)->text(), "4");
    // The part after the line feed is the second status line. 4 x 3 tiles make 12, and the last is
    // column 3, row 2.
    EXPECT_EQ(dialog.StatusText().substr(dialog.StatusText().find('\n') + 1), "12 textures, NEW00 to NEW32.");

    // The top offset's spin counts down as its up arrow goes up.
    auto* topSpin = platform::Control<platform::UpDown>(&dialog, 1245);
    // The lowest offset, 136, leaves room for one tile, not for the three rows set at the moment.
    EXPECT_EQ(topSpin->Lower(), 200 - 64);
    EXPECT_EQ(topSpin->Upper(), 0);

    // An empty base name: OK is not offered.
    platform::Control<QLineEdit>(&dialog, 1254)->setText("");
    EXPECT_FALSE(dialog.OkEnabled());
    EXPECT_EQ(dialog.StatusText().substr(dialog.StatusText().find('\n') + 1),
              "Enter a base name of up to 6 characters.");
}

TEST_F(CutDialogTest, OkTrimsTheNameAndStoresTheFormat)
{
    CTextureCutDlg dialog;
    std::string error;
    ASSERT_TRUE(dialog.OpenImageFile(Png(300, 200), error)) << error;
    platform::ScriptedPrompts prompts;
    // The steps run while RunModal has the dialog open. A refused accept() leaves it open, so a
    // single run can cover two refusals and then a success.
    prompts.ExpectDialog("224", [](QDialog& d) {
        auto& cut = static_cast<CTextureCutDlg&>(d);
        platform::Control<QRadioButton>(&d, 1397)->click(); // TGA
        auto* sizes = platform::Control<QComboBox>(&d, 1393);
        sizes->setCurrentIndex(sizes->findData(64));
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it itself.
        Q_EMIT sizes->activated(sizes->currentIndex());
        platform::Control<QLineEdit>(&d, 1252)->setText("1");
        platform::Control<QLineEdit>(&d, 1250)->setText("1");
        cut.accept(); // one texture
        platform::Control<QLineEdit>(&d, 1252)->setText("3");
        // Blanks at the ends are trimmed, but the one between A and B stays and makes the name
        // invalid. The column count is now 3, so the check for at least 2 textures no longer stops
        // it.
        platform::Control<QLineEdit>(&d, 1254)->setText(" A B ");
        cut.accept(); // a blank inside the name
        platform::Control<QLineEdit>(&d, 1254)->setText(" ROAD ");
        platform::Control<QCheckBox>(&d, 1399)->click();
        cut.accept();
        // The result is Accepted only if the last accept() went through.
        return d.result() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
    });
    // These are listed in the order the refusals occur: the texture count first, then the name.
    prompts.Expect("Ormel", platform::IDOK, "Must divide into at least 2 textures.");
    prompts.Expect("Ormel", platform::IDOK, "Invalid character(s) in name!");
    ASSERT_EQ(platform::RunModal(dialog), platform::IDOK);
    EXPECT_EQ(dialog.state.baseName, "ROAD");
    EXPECT_EQ(dialog.state.columns, 3);
    EXPECT_EQ(dialog.state.tileSize, 64);
    // 1 is the TGA choice made above; RAW is 2 in the first test.
    EXPECT_EQ(Settings().texCutFormat, 1);
    EXPECT_EQ(Settings().keepHdArtOnly, 1);
    const TextureCutState& s = dialog.state;
    // Without overlap or a left offset, column 2 starts at 2 * 64.
    EXPECT_EQ(TileOrigin(s, 2, 0).x, 128);
}

TEST_F(CutDialogTest, ClipboardSources)
{
    CTextureCutDlg dialog;
    std::string error;
    // A 16-bit bitmap is refused, naming its depth.
    std::vector<uint8_t> dib16(40 + 8, 0);
    // A 40-byte bitmap header with its low bytes filled in: width 2, height 2, one plane, 16 bits
    // a pixel. The 8 bytes after it are two rows of two 2-byte pixels.
    dib16[0] = 40;
    dib16[4] = 2;
    dib16[8] = 2;
    dib16[12] = 1;
    dib16[14] = 16;
    EXPECT_FALSE(dialog.ReadClipboardImage(dib16, error));
    EXPECT_EQ(error, "The clipboard holds a 16-bit image.  Only 8-bit images (cut as legacy tiles) or 24 and "
                     "32-bit ones (cut as HD tiles) can be used.");
    // A refused picture leaves the dialog without a source.
    EXPECT_EQ(dialog.state.sourceKind, kCutNoSource);

    // An 8-bit bitmap: legacy tiles in its own palette, RAW only.
    CopyPicture picture;
    picture.width = 128;
    picture.height = 64;
    picture.pixels.assign(128 * 64, 3);
    std::string err8;
    // The block is built by the program's own texture copy and read back, so both sides must agree
    // on its layout.
    auto image = ReadClipboardDib8(BuildTextureCopyDib(picture), err8);
    ASSERT_TRUE(image) << err8;
    dialog.SetSource8(*image);
    dialog.OnInitDialog();
    // An 8-bit source settles the format by itself: RAW is selected without a click and 1396 is
    // disabled.
    EXPECT_EQ(dialog.state.format, 2);
    EXPECT_FALSE(platform::Control<QRadioButton>(&dialog, 1396)->isEnabled());
    EXPECT_TRUE(platform::Control<QRadioButton>(&dialog, 1398)->isChecked());
    EXPECT_EQ(
        dialog.StatusText().substr(0, dialog.StatusText().find('\r')),
        "Clipboard - 128 x 64, 256 colours: legacy 8-bit tiles (.RAW + .ACT) in the image's own palette.");
    QImage drawn(200, 100, QImage::Format_RGB32);
    QPainter painter(&drawn);
    dialog.DrawPicture(painter, drawn.size());
    // The painter has to let go of the image before the image is used again.
    painter.end();
    EXPECT_FALSE(drawn.isNull());
}

TEST_F(CutDialogTest, PicturesOfOtherProgramsTakeTheirPath)
{
    // An indexed picture takes the 8-bit path with its own colours ...
    QImage indexed(8, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    // Fills with palette index 1, not with a colour.
    indexed.fill(1);
    auto* data = new QMimeData;
    data->setImageData(indexed);
    // The clipboard takes ownership of the data, so it is not deleted here and the second picture
    // needs a new object.
    QGuiApplication::clipboard()->setMimeData(data);
    auto dib = platform::Clipboard::GetDib();
    ASSERT_TRUE(dib);
    std::string error;
    const auto eight = ReadClipboardDib8(*dib, error);
    ASSERT_TRUE(eight) << error;
    EXPECT_EQ(eight->pixels[0], 1);
    // The palette holds three bytes per entry, red first, so byte 3 is the red of entry 1.
    EXPECT_EQ(eight->palette[3], 200);

    // ... any other the true-colour path.
    QImage colour(5, 3, QImage::Format_RGB32);
    colour.fill(qRgb(1, 2, 3));
    data = new QMimeData;
    data->setImageData(colour);
    QGuiApplication::clipboard()->setMimeData(data);
    dib = platform::Clipboard::GetDib();
    ASSERT_TRUE(dib);
    // The 8-bit reader must turn this picture down, as it is not indexed; ReadClipboardImage then
    // takes it as true colour.
    EXPECT_FALSE(ReadClipboardDib8(*dib, error));
    CTextureCutDlg dialog;
    ASSERT_TRUE(dialog.ReadClipboardImage(*dib, error)) << error;
    EXPECT_EQ(dialog.state.sourceKind, kCutTrueColour);
    EXPECT_EQ(dialog.state.sourceName, "Clipboard");
    EXPECT_EQ(dialog.trueColour.width, 5);
    EXPECT_EQ(dialog.trueColour.pixels[0], 3); // blue first
    EXPECT_EQ(dialog.trueColour.pixels[2], 1);
}

TEST_F(CutDialogTest, ChoosingAnUnreadableFileSaysSo)
{
    CTextureCutDlg dialog;
    dialog.OnInitDialog();
    const std::string bad = (folder / "bad.png").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // dialog opens the file.
    std::ofstream(bad) << "not a picture";
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(bad);
    prompts.Expect("Ormel", platform::IDOK);
    dialog.OnOpenImage();
    EXPECT_EQ(dialog.state.sourceKind, kCutNoSource);
    // With no source the second status line is empty, but its line break is still there.
    EXPECT_EQ(dialog.StatusText(), "No image - use Open Image to choose a PNG or TGA.\r\n");
    EXPECT_FALSE(dialog.OkEnabled());
}

} // namespace
