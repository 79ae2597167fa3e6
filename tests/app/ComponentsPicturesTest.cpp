// The three pictures of the Track Components dialog with scripted prompts:
// loading, pasting, copying and saving each of them with and without HD art,
// damaged bitmaps refused, stock icons, captions and the drawn boxes.

#include "app/ComponentsDlg.h"
#include "ComponentsFixture.h"

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/StockIconDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::Control;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes the lowest byte first, as BMP headers need: 1078 becomes 36 04 00 00 in hex. The vector
// must already reach four bytes past the offset.
void Put32(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The reverse of Put32. Each byte is widened to 32 bits before the shift, so a high top byte
// doesn't land in the sign of an int.
uint32_t Get32(const Bytes& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A packed DIB by the header layout: 40-byte header, table, rows of a pattern.
Bytes Dib(int32_t width, int32_t height, int bits, uint32_t colours = 0)
{
    // Rows are padded to four bytes: 10 pixels of 8 bits give (80 + 31) / 32 = 3 words, so 12
    // bytes.
    const std::size_t rowBytes = ((std::size_t(width) * bits + 31) / 32) * 4;
    // A negative height marks rows stored from the top down; the number of rows is its size
    // without the sign.
    const std::size_t rows = std::size_t(height < 0 ? -height : height);
    // A colour count of 0 means a full table up to 8 bits, so 256 entries for 8-bit, and no table
    // for 24-bit.
    const std::size_t table = colours ? colours : (bits <= 8 ? (1u << bits) : 0);
    Bytes dib(40 + table * 4 + rowBytes * rows, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, static_cast<uint32_t>(width));
    Put32(dib, 8, static_cast<uint32_t>(height));
    dib[12] = 1;
    dib[14] = static_cast<uint8_t>(bits);
    Put32(dib, 20, static_cast<uint32_t>(rowBytes * rows));
    Put32(dib, 32, colours);
    // Entries are stored as blue, green, red and a spare byte. Two of them change with the index,
    // so no two colours are the same.
    for (std::size_t i = 0; i < table; ++i) {
        dib[40 + i * 4] = static_cast<uint8_t>(i);
        dib[40 + i * 4 + 1] = static_cast<uint8_t>(255 - i);
        dib[40 + i * 4 + 2] = 128;
    }
    // A period of 251 doesn't divide the row length, so neighbouring rows differ and swapped or
    // shifted rows show up in a comparison.
    for (std::size_t i = 40 + table * 4; i < dib.size(); ++i)
        dib[i] = static_cast<uint8_t>(i % 251);
    return dib;
}

// A BMP file: "BM", size, reserved, pixel offset, then the DIB.
Bytes Bmp(int32_t width, int32_t height, int bits)
{
    // The colour count in the header is left at 0, so the table length worked out below agrees
    // with the one Dib built.
    const Bytes dib = Dib(width, height, bits);
    const std::size_t table = bits <= 8 ? (1u << bits) : 0;
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    file.insert(file.end(), dib.begin(), dib.end());
    // Written after the insert, when the file has its final size.
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    // 14 + 40 + 256 x 4 = 1078 for an 8-bit picture and 54 for a 24-bit one.
    Put32(file, 10, static_cast<uint32_t>(14 + 40 + table * 4));
    return file;
}

// A PNG written by Qt's own encoder.
Bytes Png(int width, int height)
{
    // One flat colour, so a decoded pixel can be compared exactly wherever it is taken.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(30, 120, 200));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

Bytes Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Caption(QWidget& dlg, int id)
{
    return platform::FromQString(platform::Control<QLabel>(&dlg, id)->text());
}

// Scripted prompts whose save dialogs end on a chosen file type.
class PromptsWithFileType : public platform::ScriptedPrompts
{
public:
    // Counts from 1 in the order of the filter; 0 leaves the request as the base class returned
    // it.
    int fileType = 0;
    bool SaveFile(platform::FileDialogRequest& request) override
    {
        // The base class answers first, so the path and the history work as usual. The type is
        // changed just for a dialog that wasn't cancelled.
        const bool chosen = ScriptedPrompts::SaveFile(request);
        if (chosen && fileType > 0)
            request.filterIndex = fileType;
        return chosen;
    }
};

class ComponentsPicturesTest : public ComponentsFixture
{
protected:
    // The base SetUp saves the settings before the folder is replaced. The clipboard outlives a
    // test, so it is emptied to keep one test's picture out of the next.
    void SetUp() override
    {
        ComponentsFixture::SetUp();
        UseFolder("components-pictures-");
        Settings().bitmapsFolder = "/nowhere";
        QGuiApplication::clipboard()->clear();
    }

    std::unique_ptr<COrmelComponentsDlg> Make(bool mtm2 = true)
    {
        auto dlg = NewDialog();
        dlg->trackName = "Mud Pit";
        dlg->worldName = "MUDPIT";
        dlg->mtm2 = mtm2;
        dlg->OnInitDialog();
        return dlg;
    }
};

// One picture slot under one game, with sizes it accepts and the two captions it should show. The
// slot number indexes both the 8-bit blobs and the HD art.
struct SlotCase
{
    int slot;
    bool mtm2;
    int captionId;
    PictureSize eightBit; // a size the slot takes
    PictureSize hd;       // HD art the slot takes
    const char* hdCaption;
    const char* oldCaption;
};

// The icon slot appears twice because MTM1 uses it for the zoom picture. Two rows hold special
// cases: the 100x90 zoom is accepted although its caption names 640x480, and the photo's height of
// -480 is a top-down bitmap of the right size.
const SlotCase kSlots[] = {
    {kPictureBrowse, true, 1133, {257, 210}, {514, 420}, "Browse (HD 514x420)", "Browse Bitmap (257x210)"},
    {kPictureIcon, true, 1132, {32, 24}, {128, 96}, "Icon (HD 128x96)", "Icon Bitmap (32x24)"},
    {kPictureIcon, false, 1132, {100, 90}, {800, 600}, "Zoom (HD 800x600)", "Zoom Bitmap (640x480)"},
    {kPictureInfoPhoto, true, 1347, {640, -480}, {640, 480}, "Photo (HD 640x480)", "Info Photo (640x480)"},
};

} // namespace

// Takes each slot through one life: HD art in, saved both ways, then replaced by an 8-bit bitmap.
// The steps build on each other, so their order matters.
TEST_F(ComponentsPicturesTest, LoadSaveAndReplaceEachPictureWithItsHdArt)
{
    for (const SlotCase& c : kSlots) {
        SCOPED_TRACE(std::to_string(c.slot) + (c.mtm2 ? " MTM2" : " MTM1"));
        PromptsWithFileType prompts;
        // Loading the PNG moves this folder to the test's own, so each slot has to start from the
        // marker again.
        Settings().bitmapsFolder = "/nowhere";
        auto dlg = Make(c.mtm2);
        dlg->currentPicture = c.slot;
        // The 8-bit copy is made at this size, whatever the size of the HD art.
        const PictureSize old = OldPictureSize(c.slot, c.mtm2);

        // HD art from a PNG: kept as it is, with an 8-bit copy at the old size.
        const Bytes png = Png(c.hd.width, c.hd.height);
        prompts.ExpectOpenFile(File("art.png", png));
        dlg->LoadPicture();
        EXPECT_EQ(prompts.History().back().request.title, "Load picture");
        EXPECT_EQ(prompts.History().back().request.startFolder, "/nowhere");
        EXPECT_EQ(Settings().bitmapsFolder, folder.string());
        ASSERT_TRUE(dlg->hdArt[c.slot].blob);
        // The art is kept as the bytes of the file, not encoded again.
        EXPECT_EQ(*dlg->hdArt[c.slot].blob, png);
        EXPECT_EQ(dlg->hdArt[c.slot].tag, ".PNG");
        ASSERT_TRUE(dlg->pictureBlobs[c.slot]);
        const Bytes copy = *dlg->pictureBlobs[c.slot];
        // 1078 bytes are the two headers and 256 colours, the least that must be there before the
        // header fields are read. Those at 18, 22 and 28 are the width, the height and the bits
        // per pixel.
        ASSERT_GE(copy.size(), 1078u);
        EXPECT_EQ(copy[0], 'B');
        EXPECT_EQ(Get32(copy, 10), 1078u);
        EXPECT_EQ(Get32(copy, 18), uint32_t(old.width));
        EXPECT_EQ(Get32(copy, 22), uint32_t(old.height));
        EXPECT_EQ(copy[28], 8);
        EXPECT_EQ(Caption(*dlg, c.captionId), c.hdCaption);
        // The box for 8-bit copies makes sense with HD art, so it is enabled here and greyed again
        // once a plain bitmap replaces the art.
        EXPECT_TRUE(Control<QCheckBox>(dlg.get(), 1402)->isEnabled());

        // Saved through the first file type: the PNG as it was.
        prompts.ExpectSaveFile((folder / "saved.png").string());
        dlg->SavePicture();
        EXPECT_EQ(prompts.History().back().request.title, "Save picture");
        EXPECT_EQ(prompts.History().back().request.filter, "HD art (*.png)|*.PNG|8-bit copy (*.bmp)|*.BMP||");
        EXPECT_EQ(Read(folder / "saved.png"), png);
        // Through "8-bit copy" as NAME.PNG: NAME.bmp, the 8-bit copy.
        prompts.fileType = 2;
        // The user typed a PNG name but chose the bitmap type. The type wins: the ending is
        // exchanged and no file is left under the typed name.
        prompts.ExpectSaveFile((folder / "NAME.PNG").string());
        dlg->SavePicture();
        EXPECT_EQ(Read(folder / "NAME.bmp"), copy);
        EXPECT_FALSE(fs::exists(folder / "NAME.PNG"));
        // Without an 8-bit blob the copy is made from the HD art.
        dlg->pictureBlobs[c.slot] = nullptr;
        // The earlier save is deleted, or its bytes could pass for the result of this one.
        fs::remove(folder / "NAME.bmp");
        prompts.ExpectSaveFile((folder / "NAME.PNG").string());
        dlg->SavePicture();
        EXPECT_EQ(Read(folder / "NAME.bmp").size(), copy.size());
        // Back to the base behaviour, because a plain bitmap is saved later in this same pass.
        prompts.fileType = 0;

        // An 8-bit bitmap replaces the picture and clears the HD art.
        const Bytes eight = Bmp(c.eightBit.width, c.eightBit.height, 8);
        prompts.ExpectOpenFile(File("eight.bmp", eight));
        dlg->LoadPicture();
        ASSERT_TRUE(dlg->pictureBlobs[c.slot]);
        EXPECT_EQ(*dlg->pictureBlobs[c.slot], eight);
        // Old HD art must not stay behind, or it would go on standing for a picture the user has
        // replaced.
        EXPECT_FALSE(dlg->hdArt[c.slot].blob);
        EXPECT_EQ(Caption(*dlg, c.captionId), c.oldCaption);
        EXPECT_FALSE(Control<QCheckBox>(dlg.get(), 1402)->isEnabled());
        EXPECT_TRUE(dlg->PictureChanged(c.slot));

        // Saved as a bitmap file, byte for byte.
        prompts.ExpectSaveFile((folder / "saved.bmp").string());
        dlg->SavePicture();
        EXPECT_EQ(prompts.History().back().request.title, "Save bitmap file");
        EXPECT_EQ(Read(folder / "saved.bmp"), eight);
    }
}

// One refusal for each HD rule, with the figures worked out in the message. 514 is twice 257, so
// the height has to be 2 x 210 = 420 and 422 is refused; an icon side of 129 is one over the limit
// of 128.
TEST_F(ComponentsPicturesTest, HdArtOfTheWrongSizeIsRefused)
{
    struct Case
    {
        int slot;
        PictureSize size;
        std::string text;
    };
    const Case cases[] = {
        {kPictureBrowse, {514, 422},
         "An HD browse picture has to keep the old shape, 257x210.  The game fits it into the same box either "
         "way, so any other shape would not fill it the same.\n\nThat picture is 514x422; at 514 wide it should be "
         "420 high."},
        {kPictureBrowse, {256, 209},
         "An HD browse picture must be at least the size of the old one, 257x210.\n\nThat picture is 256x209."},
        {kPictureIcon, {129, 97},
         "An HD icon can be at most 128 pixels on a side - the game takes anything larger for a track picture "
         "and shows the race-type icon instead.\n\nThat picture is 129x97.  At the icon's shape the largest is "
         "128x96."},
    };
    for (const Case& c : cases) {
        platform::ScriptedPrompts prompts;
        auto dlg = Make();
        // Put in directly, past the size checks of loading, so the same small bitmap can mark what
        // each slot held before.
        const Bytes before = Bmp(32, 24, 8);
        dlg->pictureBlobs[c.slot] = platform::MakeBlob(before);
        dlg->currentPicture = c.slot;
        prompts.ExpectOpenFile(File("wrong.png", Png(c.size.width, c.size.height)));
        prompts.Expect("HD Track Art", platform::IDOK, c.text);
        dlg->LoadPicture();
        EXPECT_FALSE(dlg->hdArt[c.slot].blob);
        EXPECT_EQ(*dlg->pictureBlobs[c.slot], before);
    }
}

// Each case breaks one field of a good bitmap, so the message can be tied to one check. None of
// them may leave a blob or HD art behind.
TEST_F(ComponentsPicturesTest, DamagedAndUnusableBitmapsAreRefusedWithAMessage)
{
    struct Case
    {
        const char* name;
        Bytes file;
        std::string text;
    };
    // Starts from 14 + 40 + 1024 + 64 = 1142 good bytes. In the file the header size is at 14, the
    // width at 18, the height at 22 and the colour count at 14 + 32.
    auto damaged = [](auto change) {
        Bytes file = Bmp(8, 8, 8);
        change(file);
        return file;
    };
    const std::string kind = "Bitmap must be uncompressed 8-bit - or 24/32-bit, which becomes HD art.";
    const Case cases[] = {
        {"header larger than the blob", damaged([](Bytes& b) { Put32(b, 14, 5000); }),
         "That bitmap is damaged: its header runs past the end of the data."},
        {"palette past the end", damaged([](Bytes& b) { Put32(b, 14 + 32, 300000); }),
         "That bitmap is damaged: its colour table runs past the end of the data."},
        {"pixels past the end", damaged([](Bytes& b) { b.resize(b.size() - 5); }),
         "That bitmap is damaged: its pixels run past the end of the data."},
        {"negative width", damaged([](Bytes& b) { Put32(b, 18, uint32_t(-8)); }),
         "That bitmap is damaged: it claims a size of -8x8."},
        {"huge height", damaged([](Bytes& b) { Put32(b, 22, 0x7FFFFFF0); }),
         "That bitmap is damaged: it claims a size of 8x2147483632."},
        {"true colour header past the end",
         [] {
             // A 24-bit picture needs no table but its header may claim one. 0x10000000 entries of
             // four bytes are a full gigabyte, far past the end of this small file.
             Bytes b = Bmp(8, 8, 24);
             Put32(b, 14 + 32, 0x10000000);
             return b;
         }(),
         "That bitmap is damaged: its colour table runs past the end of the data."},
        {"huge true colour picture",
         [] {
             // The pixels for a width of 9,000 are missing as well, yet the size is what gets
             // reported, so that limit is tested before the data length.
             Bytes b = Bmp(8, 8, 24);
             Put32(b, 18, 9000);
             return b;
         }(),
         "That picture is too large."},
        {"4-bit", Bmp(8, 8, 4), kind},
        {"too short", Bytes{'B', 'M', 1, 2, 3}, kind},
        {"not a bitmap", Png(8, 8), kind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedPrompts prompts;
        auto dlg = Make();
        dlg->currentPicture = kPictureBrowse;
        prompts.ExpectOpenFile(File("bad.bmp", c.file));
        // 24-bit files take the HD route and its title. The bit count is read at offset 28, so the
        // length is tested first: one case has just five bytes.
        const bool hd = c.text == "That picture is too large." ||
                        (c.file.size() > 30 && c.file[28] == 24 && c.text.find("damaged") != std::string::npos);
        prompts.Expect(hd ? "HD Track Art" : "Ormel", platform::IDOK, c.text);
        dlg->LoadPicture();
        EXPECT_FALSE(dlg->pictureBlobs[kPictureBrowse]);
        EXPECT_FALSE(dlg->hdArt[kPictureBrowse].blob);
    }
}

// Each size is one pixel over: 481 against the exact height of a photo, 49 against the 48 allowed
// for an icon side.
TEST_F(ComponentsPicturesTest, EightBitSizeRulesOnLoad)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->currentPicture = kPictureInfoPhoto;
    prompts.ExpectOpenFile(File("photo.bmp", Bmp(640, 481, 8)));
    prompts.Expect("Ormel", platform::IDOK, std::string("The info photo must be 640x480.\n\nThat bitmap is 640x481."));
    dlg->LoadPicture();
    EXPECT_FALSE(dlg->pictureBlobs[kPictureInfoPhoto]);
    dlg->currentPicture = kPictureIcon;
    prompts.ExpectOpenFile(File("icon.bmp", Bmp(49, 24, 8)));
    prompts.Expect("Ormel", platform::IDOK,
                   std::string("An icon bitmap can be at most 48 pixels on a side - the game takes anything larger "
                               "for a track picture and shows the race-type icon instead.\n\nThat bitmap is 49x24."));
    dlg->LoadPicture();
    EXPECT_FALSE(dlg->pictureBlobs[kPictureIcon]);
}

TEST_F(ComponentsPicturesTest, PasteCopyAndTheClipboard)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();

    // Nothing on the clipboard.
    dlg->currentPicture = kPictureBrowse;
    // SetUp emptied the clipboard, so there is nothing to paste and the current picture isn't
    // touched.
    prompts.Expect("Ormel", platform::IDOK, std::string("Can't get bitmap from clipboard"));
    dlg->PastePicture();

    // An 8-bit DIB of 16 colours becomes a bitmap file with its pixels at 1078.
    const Bytes small = Dib(10, 4, 8, 16);
    ASSERT_TRUE(platform::Clipboard::SetDib(small));
    dlg->PastePicture();
    ASSERT_TRUE(dlg->pictureBlobs[kPictureBrowse]);
    const Bytes pasted = *dlg->pictureBlobs[kPictureBrowse];
    // The 16 colours grow to a full table of 256, which keeps the pixels at 1078. Four rows of 12
    // bytes follow, 1,126 bytes in all.
    ASSERT_EQ(pasted.size(), 1078u + 12 * 4);
    EXPECT_EQ(pasted[0], 'B');
    EXPECT_EQ(pasted[1], 'M');
    EXPECT_EQ(Get32(pasted, 2), pasted.size());
    EXPECT_EQ(Get32(pasted, 10), 1078u);
    EXPECT_EQ(Get32(pasted, 18), 10u);
    // The last 48 bytes of the source are its pixels; they must arrive unchanged behind the longer
    // table.
    EXPECT_TRUE(std::equal(small.end() - 48, small.end(), pasted.begin() + 1078));

    // Copied back: the bitmap less its file header.
    dlg->CopyPicture();
    const auto copied = platform::Clipboard::GetDib();
    ASSERT_TRUE(copied);
    // The clipboard format has no file header, so the 14 bytes added by pasting come off again.
    EXPECT_EQ(*copied, Bytes(pasted.begin() + 14, pasted.end()));

    // A 24-bit DIB becomes HD art of the info photo.
    dlg->currentPicture = kPictureInfoPhoto;
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib(640, 480, 24)));
    dlg->PastePicture();
    ASSERT_TRUE(dlg->hdArt[kPictureInfoPhoto].blob);
    // The clipboard holds raw pixels, so this art is encoded as PNG, unlike a loaded file, which
    // keeps its bytes.
    EXPECT_EQ(dlg->hdArt[kPictureInfoPhoto].tag, ".PNG");
    const Bytes& png = *dlg->hdArt[kPictureInfoPhoto].blob;
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
    ASSERT_TRUE(dlg->pictureBlobs[kPictureInfoPhoto]);
    EXPECT_EQ(Caption(*dlg, 1347), "Photo (HD 640x480)");

    // HD art copied: a 24-bit DIB, positive height, the rows bottom-up.
    dlg->CopyPicture();
    const auto art = platform::Clipboard::GetDib();
    ASSERT_TRUE(art);
    // A row of 640 x 3 = 1,920 bytes already divides by four, so there is no padding: 1,920 x 480
    // + 40 = 921,640 bytes.
    ASSERT_EQ(art->size(), 40u + 640 * 3 * 480);
    EXPECT_EQ(Get32(*art, 4), 640u);
    EXPECT_EQ(Get32(*art, 8), 480u);
    EXPECT_EQ((*art)[14], 24);
    EXPECT_EQ(Get32(*art, 20), 640u * 3 * 480);
    const Bytes source = Dib(640, 480, 24);
    // The picture went to PNG and back, so equal bytes show that no pixel, row order or header
    // field was altered on the way.
    EXPECT_EQ(*art, source);

    // Damaged DIBs are refused and read only as far as they go.
    dlg->currentPicture = kPictureBrowse;
    const Bytes before = *dlg->pictureBlobs[kPictureBrowse];
    Bytes tall = Dib(8, 8, 8);
    Put32(tall, 8, 100000);
    ASSERT_TRUE(platform::Clipboard::SetDib(tall));
    prompts.Expect("Ormel", platform::IDOK, std::string("That bitmap is damaged: it claims a size of 8x100000."));
    dlg->PastePicture();
    Bytes cut = Dib(8, 8, 8);
    // A single missing byte is enough to refuse the picture, though the header and the colour
    // table are whole.
    cut.resize(cut.size() - 1);
    ASSERT_TRUE(platform::Clipboard::SetDib(cut));
    prompts.Expect("Ormel", platform::IDOK, std::string("That bitmap is damaged: its pixels run past the end of the data."));
    dlg->PastePicture();
    Bytes wideArt = Dib(8, 8, 24);
    Put32(wideArt, 4, 20000);
    ASSERT_TRUE(platform::Clipboard::SetDib(wideArt));
    prompts.Expect("HD Track Art", platform::IDOK, std::string("That picture is too large."));
    dlg->PastePicture();
    // Three refused pastes in a row, and the picture pasted first is still there.
    EXPECT_EQ(*dlg->pictureBlobs[kPictureBrowse], before);
}

TEST_F(ComponentsPicturesTest, StockIconAndTheDrawnBoxes)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    const Bytes browse = Bmp(257, 210, 8);
    dlg->pictureBlobs[kPictureBrowse] = platform::MakeBlob(browse);
    // A damaged photo is not drawn.
    Bytes photo = Bmp(640, 480, 8);
    // 2,000 bytes keep the headers and the whole table, which end at 1078, but cut the pixels
    // short.
    photo.resize(2000);
    dlg->pictureBlobs[kPictureInfoPhoto] = platform::MakeBlob(photo);
    dlg->hdArt[kPictureIcon] = {platform::MakeBlob(Png(64, 48)), ".PNG", false};
    // Fields written directly don't refresh the dialog, so the captions are updated here and the
    // boxes by DrawPictures below.
    dlg->UpdatePictureLabels();
    EXPECT_EQ(Caption(*dlg, 1132), "Icon (HD 64x48)");

    dlg->DrawPictures();
    // A control of another type gives null here, which the assertion stops before the boxes are
    // used.
    auto* browseBox = dynamic_cast<ComponentsPictureBox*>(Control<QWidget>(dlg.get(), 1031));
    auto* iconBox = dynamic_cast<ComponentsPictureBox*>(Control<QWidget>(dlg.get(), 1030));
    auto* photoBox = dynamic_cast<ComponentsPictureBox*>(Control<QWidget>(dlg.get(), 1345));
    ASSERT_TRUE(browseBox && iconBox && photoBox);
    EXPECT_EQ(browseBox->Image().size(), QSize(257, 210));
    // A plain bitmap is drawn with hard pixels; HD art, as in the icon box, is smoothed when
    // scaled.
    EXPECT_FALSE(browseBox->Smooth());
    EXPECT_EQ(iconBox->Image().size(), QSize(64, 48));
    EXPECT_TRUE(iconBox->Smooth());
    EXPECT_EQ(iconBox->Image().pixelColor(3, 3), QColor(30, 120, 200));
    EXPECT_TRUE(photoBox->Image().isNull());

    // The stock icon replaces the icon and its HD art.
    dlg->currentPicture = kPictureIcon;
    prompts.ExpectDialog("238", [](QDialog& d) {
        // The script picks column 1, row 4 of the stock sheet; both numbers turn up again in the
        // last two bytes of the reference.
        auto& stock = static_cast<CStockIconDlg&>(d);
        stock.column = 1;
        stock.row = 4;
        stock.accept();
        return platform::IDOK;
    });
    dlg->ChooseStockIcon();
    ASSERT_TRUE(dlg->pictureBlobs[kPictureIcon]);
    const Bytes& reference = *dlg->pictureBlobs[kPictureIcon];
    // A stock icon is stored as a reference of 32 bytes, not as a picture: a name ended by a zero,
    // the column at 30 and the row at 31.
    ASSERT_EQ(reference.size(), 32u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reference.data())), "TNKING.BMP");
    EXPECT_EQ(reference[30], 1);
    EXPECT_EQ(reference[31], 4);
    EXPECT_FALSE(dlg->hdArt[kPictureIcon].blob);
    EXPECT_EQ(Caption(*dlg, 1132), "Icon Bitmap (32x24)");
    // DrawPictures isn't called again, so choosing the icon has redrawn the box itself.
    EXPECT_EQ(iconBox->Image().size(), QSize(32, 24));
    // Cells are 32x24, so column 1, row 4 begins at (32, 96), and pixel (5, 5) of the icon is (37,
    // 101) on the sheet.
    EXPECT_EQ(iconBox->Image().pixelColor(5, 5), MakeStockIconSheet().pixelColor(32 + 5, 4 * 24 + 5));

    // A stock icon is no picture to copy.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied first, so finding nothing on it shows that the reference wasn't
    // copied as if it were a bitmap.
    dlg->CopyPicture();
    EXPECT_FALSE(platform::Clipboard::GetDib());
}

TEST_F(ComponentsPicturesTest, ViewOnlyTracksOnlyCopyAndSave)
{
    ViewOnlyMode() = true;
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->pictureBlobs[kPictureBrowse] = platform::MakeBlob(Bmp(257, 210, 8));
    dlg->currentPicture = kPictureBrowse;
    dlg->LoadPicture();
    // A good bitmap is waiting, so the paste isn't stopped for want of data. Loading, pasting and
    // picking a stock icon all have to return without a prompt.
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib(8, 8, 8)));
    dlg->PastePicture();
    dlg->ChooseStockIcon();
    EXPECT_TRUE(prompts.History().empty());
    // Saving changes nothing in the track, so it still opens its dialog and writes the blob byte
    // for byte.
    prompts.ExpectSaveFile((folder / "view.bmp").string());
    dlg->SavePicture();
    EXPECT_EQ(Read(folder / "view.bmp"), *dlg->pictureBlobs[kPictureBrowse]);
}
