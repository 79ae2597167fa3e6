// The four detail maps of the Track Components dialog with scripted prompts:
// loading with the size and greyscale checks, resampling an oversized detail
// normal, file errors, clearing and the labels.

#include "app/ComponentsDlg.h"
#include "ComponentsFixture.h"

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::Control;

namespace {

// A PNG written by Qt's encoder: grey, or with one coloured pixel.
Bytes Png(int width, int height, bool coloured = false)
{
    // Both variants start from the same three-channel format, so a coloured image differs from a
    // grey one in the value of a single pixel.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(90, 90, 90));
    if (coloured)
        image.setPixelColor(0, 0, QColor(200, 10, 10));
    QByteArray data;
    // The buffer writes straight into data, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// Joins four bytes with the most significant first, the order PNG uses for its integers: 00 00 08
// 00 gives 2048. There is no bounds check, so the caller must make sure that at + 3 is inside the
// vector.
uint32_t Be32(const Bytes& b, std::size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// Control ids of the labels, indexed by detail map kind: terrain normal, terrain mask, water
// normal, water mask. The order must match the kDetail constants, because Label() uses the kind as
// the index.
constexpr int kNameIds[4] = {1377, 1381, 1544, 1548};

class ComponentsDetailMapsTest : public ComponentsFixture
{
protected:
    // The base fixture is set up first, and UseFolder comes before the lines that build paths from
    // folder. The art folder set here is where the file prompt for detail normals is expected to
    // start.
    void SetUp() override
    {
        ComponentsFixture::SetUp();
        UseFolder("components-detail-");
        fs::create_directories(folder / "ART");
        Settings().artFolder = (folder / "ART").string();
    }

    // Returns a dialog on which OnInitDialog has not run yet, so a test can still put maps into
    // detailMaps as the state the dialog opens with. The name HILLS reappears in the label of a
    // map that has an ART path.
    std::unique_ptr<COrmelComponentsDlg> Make()
    {
        auto dlg = NewDialog();
        dlg->trackName = "Hills";
        dlg->worldName = "HILLS";
        dlg->worldNameForArt = "HILLS";
        dlg->mtm2 = true;
        return dlg;
    }

    std::string Label(QWidget& dlg, int kind)
    {
        return platform::FromQString(Control<QLabel>(&dlg, kNameIds[kind])->text());
    }
};

} // namespace

TEST_F(ComponentsDetailMapsTest, DetailNormalsAskBySize)
{
    struct Case
    {
        const char* name;
        int width, height;
        // Otherwise the button the scripted user presses; IDYES and IDNO are both non-zero, so the
        // field also works as a flag.
        int answer; // 0: no question
        const char* starts;
        bool stored;
    };
    const Case cases[] = {
        {"512 usable", 512, 512, 0, "", true},
        {"1024 asks", 1024, 1024, platform::IDYES, "This detail normal is 1024x1024.\n\nA 1024x1024 detail map", true},
        {"300 not a power of two", 300, 300, platform::IDNO,
         "This detail normal is 300x300, which is not a square power of two.", false},
        {"16 too small", 16, 16, platform::IDYES, "This detail normal is only 16x16. The engine expects at least 32.",
         true},
    };
    // Prompts and dialog are new for each case, so the first and last history entries belong to
    // that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedPrompts prompts;
        auto dlg = Make();
        dlg->OnInitDialog();
        const Bytes png = Png(c.width, c.height);
        // Answers are queued before the call and in the order they are used: the file prompt, then
        // the size question if there is one.
        prompts.ExpectOpenFile(File("normal.png", png));
        if (c.answer)
            prompts.Expect("Terrain Detail Normal", c.answer);
        dlg->LoadDetailMap(kDetailTerrainNormal);
        const auto& history = prompts.History();
        EXPECT_EQ(history.front().request.title, "Select Terrain Detail Normal");
        EXPECT_EQ(history.front().request.startFolder, (folder / "ART").string());
        if (c.answer) {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test and the rest of the message stays free to change.
            EXPECT_EQ(history.back().text.rfind(c.starts, 0), 0u) << history.back().text;
            EXPECT_EQ(history.back().style, unsigned(platform::MB_YESNO | platform::MB_ICONWARNING));
        }
        if (c.stored) {
            ASSERT_TRUE(dlg->detailMaps[kDetailTerrainNormal].blob);
            // The stored bytes are the file itself, even after a Yes to the 1024 or 16 question:
            // accepting a size does not re-encode the image.
            EXPECT_EQ(*dlg->detailMaps[kDetailTerrainNormal].blob, png);
            EXPECT_EQ(dlg->detailMaps[kDetailTerrainNormal].tag, ".PNG");
            // Adding 512 before the shift rounds to the nearest KB: 1536 bytes give 2048 >> 10 =
            // 2, and 1 byte gives 513 >> 10 = 0.
            EXPECT_EQ(Label(*dlg, 0), "PNG  " + std::to_string((png.size() + 512) >> 10) + " KB");
        } else {
            EXPECT_FALSE(dlg->detailMaps[kDetailTerrainNormal].blob);
            EXPECT_EQ(Label(*dlg, 0), "(generated)");
        }
    }
}

TEST_F(ComponentsDetailMapsTest, OversizedDetailNormalIsResampledOnYes)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    // Wider than the engine takes; kept small so the test stays quick.
    const std::string path = File("wide.tga.png", Png(2100, 40));
    prompts.ExpectOpenFile(path);
    prompts.Expect("Water Detail Normal", platform::IDNO);
    dlg->LoadDetailMap(kDetailWaterNormal);
    EXPECT_FALSE(dlg->detailMaps[kDetailWaterNormal].blob);
    EXPECT_EQ(prompts.History().back().text.rfind("This detail normal is 2100x40.\n\nThe engine refuses anything "
                                                  "over 2048",
                                                  0),
              0u);

    prompts.ExpectOpenFile(path);
    prompts.Expect("Water Detail Normal", platform::IDYES);
    dlg->LoadDetailMap(kDetailWaterNormal);
    ASSERT_TRUE(dlg->detailMaps[kDetailWaterNormal].blob);
    const Bytes& png = *dlg->detailMaps[kDetailWaterNormal].blob;
    // Must be an ASSERT, because the checks below read up to byte 23 and would run past the end of
    // a shorter blob.
    ASSERT_GT(png.size(), 24u);
    // Byte 0 of the PNG signature is not a letter, so the comparison covers bytes 1 to 3.
    EXPECT_EQ(Bytes(png.begin() + 1, png.begin() + 4), (Bytes{'P', 'N', 'G'}));
    // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type, hence
    // offset 16. A 2100x40 source becomes 2048x2048, so the result is square and the proportions
    // are not kept.
    EXPECT_EQ(Be32(png, 16), 2048u); // IHDR width
    EXPECT_EQ(Be32(png, 20), 2048u); // IHDR height
    EXPECT_EQ(dlg->detailMaps[kDetailWaterNormal].tag, ".PNG");
    EXPECT_TRUE(dlg->DetailMapChanged(kDetailWaterNormal));
}

TEST_F(ComponentsDetailMapsTest, MasksAreCheckedForGrey)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    // MaskArt beside the ART folder is where the masks start.
    fs::create_directories(folder / "MaskArt");
    const Bytes grey = Png(8, 8);
    prompts.ExpectOpenFile(File("grey.png", grey));
    dlg->LoadDetailMap(kDetailTerrainMask);
    EXPECT_EQ(prompts.History().front().request.title, "Select Painted Terrain Mask");
    EXPECT_EQ(prompts.History().front().request.startFolder, (folder / "MaskArt").string());
    ASSERT_TRUE(dlg->detailMaps[kDetailTerrainMask].blob);
    EXPECT_EQ(*dlg->detailMaps[kDetailTerrainMask].blob, grey);

    const Bytes coloured = Png(8, 8, true);
    prompts.ExpectOpenFile(File("coloured.png", coloured));
    prompts.Expect("Water Mask", platform::IDYES);
    dlg->LoadDetailMap(kDetailWaterMask);
    // The image is 8x8 with one coloured pixel, which gives the 1 of 64 in the message.
    EXPECT_EQ(prompts.History().back().text.rfind("This mask is not greyscale - 1 of its 64 pixels", 0), 0u);
    ASSERT_TRUE(dlg->detailMaps[kDetailWaterMask].blob);
    EXPECT_EQ(*dlg->detailMaps[kDetailWaterMask].blob, coloured);

    prompts.ExpectOpenFile(File("coloured2.png", coloured));
    prompts.Expect("Terrain Mask", platform::IDNO);
    dlg->LoadDetailMap(kDetailTerrainMask);
    // Answering No keeps the map loaded earlier instead of emptying the slot.
    EXPECT_EQ(*dlg->detailMaps[kDetailTerrainMask].blob, grey);
}

TEST_F(ComponentsDetailMapsTest, FileErrorsAndUnreadableSizes)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    dlg->OnInitDialog();
    prompts.ExpectOpenFile(File("empty.png", {}));
    // The third argument gives the whole expected text, unlike the prefix checks used for the
    // longer questions.
    prompts.Expect("Terrain map", platform::IDOK,
                   std::string("That file is empty or improbably large for a terrain map."));
    dlg->LoadDetailMap(kDetailTerrainMask);
    prompts.ExpectOpenFile((folder / "missing.png").string());
    prompts.Expect("Water map", platform::IDOK, std::string("Could not open that file."));
    dlg->LoadDetailMap(kDetailWaterMask);
    // A name without an extension does nothing.
    prompts.ExpectOpenFile(File("noextension", Png(8, 8)));
    dlg->LoadDetailMap(kDetailWaterMask);

    // A size that cannot be read is asked about; No loads nothing.
    prompts.ExpectOpenFile(File("junk.png", Bytes(40, 7)));
    // Forty equal bytes under a .png name get past the empty-file and extension checks, so the
    // load only stops at reading the size.
    prompts.Expect("Terrain Detail Normal", platform::IDNO);
    dlg->LoadDetailMap(kDetailTerrainNormal);
    EXPECT_EQ(prompts.History().back().text.rfind("Ormel could not read the size of this image (", 0), 0u);
    for (int kind = 0; kind < kDetailMapKinds; ++kind)
        EXPECT_FALSE(dlg->detailMaps[kind].blob);
}

TEST_F(ComponentsDetailMapsTest, LabelsAndClearing)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    // Maps are set before OnInitDialog because that is the state Cancel must restore. The last
    // field decides the label: true shows the path under ART, false only the type and size.
    dlg->detailMaps[kDetailTerrainMask] = {platform::MakeBlob(Bytes(1536, 1)), ".PNG", true};
    dlg->detailMaps[kDetailWaterNormal] = {platform::MakeBlob(Bytes(1, 1)), ".TGA", false};
    dlg->OnInitDialog();
    EXPECT_EQ(Label(*dlg, 0), "(generated)");
    EXPECT_EQ(Label(*dlg, 1), "ART\\HILLS_MASK.PNG  -  2 KB");
    EXPECT_EQ(Label(*dlg, 2), "TGA  0 KB");
    EXPECT_EQ(Label(*dlg, 3), "(none)");

    // Clicking the real button also checks that it is wired to the terrain mask; the water normal
    // below is cleared by a direct call.
    Control<QPushButton>(dlg.get(), 1383)->click();
    EXPECT_FALSE(dlg->detailMaps[kDetailTerrainMask].blob);
    EXPECT_EQ(Label(*dlg, 1), "(none)");
    dlg->ClearDetailMap(kDetailWaterNormal);
    // A cleared normal reads as generated, while a cleared mask reads as none.
    EXPECT_EQ(Label(*dlg, 2), "(generated)");
    EXPECT_TRUE(dlg->DetailMapChanged(kDetailTerrainMask));

    // Cancel gives every map back as it came.
    dlg->reject();
    EXPECT_EQ(dlg->detailMaps[kDetailTerrainMask].blob->size(), 1536u);

    // Set before the dialog is initialised, since the button is expected to be disabled as soon as
    // OnInitDialog has run.
    ViewOnlyMode() = true;
    auto viewed = Make();
    viewed->detailMaps[kDetailTerrainMask] = {platform::MakeBlob(Bytes(10, 1)), ".PNG", false};
    viewed->OnInitDialog();
    EXPECT_FALSE(Control<QPushButton>(viewed.get(), 1383)->isEnabled());
    viewed->ClearDetailMap(kDetailTerrainMask);
    // No file prompt is scripted, so loading must return before it asks for a file.
    viewed->LoadDetailMap(kDetailTerrainMask);
    EXPECT_TRUE(viewed->detailMaps[kDetailTerrainMask].blob);
    // Covers the whole test: neither clearing, cancelling nor the view-only calls may show a
    // prompt.
    EXPECT_TRUE(prompts.History().empty());
}
