// Make Far Cards: the card model file and art against their layouts and the
// stored golden files, the card names against a CRC-32 written here, the
// report's lines, reuse of cards made before, the folder refusals and the
// game-folder test on real folders.

#include "vegetation/FarCards.h"

#include "FarCardFixtures.h"
#include "art/ImageDecode.h"
#include "art/ImageWriters.h"
#include "platform/FileOps.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "vegetation/FarCardModel.h"
#include "vegetation/FarCardRaster.h"
#include "vegetation/Vegetation.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace farcardfixtures;

namespace {

// A CRC-32 of its own (bit by bit), so the card names are not checked with
// the code that makes them.
uint32_t PlainCrc32(const std::vector<uint8_t>& bytes)
{
    // The register starts as all ones and is inverted at the end. A hash still being built up
    // lacks that last inversion, so the tests below compare the plain result with ~hash.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        // A byte enters at the low end and leaves bit by bit; whenever the bit shifted out is 1,
        // the reflected polynomial is folded in.
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Joins the parts in the order given. That order matters: a CRC over the joined bytes equals one
// fed the same parts one after another, so the lists passed here spell out the hashing order.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The bytes of the text without a closing zero, as a zero would change the CRC.
std::vector<uint8_t> TextBytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

// A file that cannot be opened gives an empty vector, so the tests check sizes before they index
// into the result.
std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file. The stream closes on return, so a read that follows sees the new bytes.
void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads four bytes, lowest first. They are widened before the shift so that a top byte of 0x80 or
// more does not run into the sign of an int. The caller makes sure that at + 3 lies inside the
// data.
uint32_t CardU32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The same four bytes taken as two's complement: FF FF FF FF reads as -1. Vertex positions need
// this, since the cards reach to both sides of zero.
int32_t CardS32(const std::vector<uint8_t>& b, std::size_t at)
{
    return static_cast<int32_t>(CardU32(b, at));
}

// Eight upper-case digits with leading zeros, so 0x1A becomes 0000001A and a card name keeps its
// length.
std::string Hex8(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Gives a test its own ART and MODELS folders, with the leaf art on disk and the leaf texture in
// the track. A test adds models and entries, calls Run and then looks at three places: the
// entries' farModel, the report and the files under root.
class FarCards : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name and the process id keep runs at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("ormel-farcards-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        // What an earlier run left under the same name must go, or its cards would be found on
        // disk and reused instead of made.
        fs::remove_all(root);
        fs::create_directories(root / "ART");
        fs::create_directories(root / "MODELS");
        const auto pal = LeafPalette();
        WriteAll(root / "ART" / "LEAF.RAW", LeafPixels());
        WriteAll(root / "ART" / "LEAF.ACT", std::vector<uint8_t>(pal.begin(), pal.end()));
        AddLeafTexture(track);
        folders.artFolder = (root / "ART").string();
        folders.modelsFolder = (root / "MODELS").string();
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed clean-up cannot end the test
        // run.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Takes the bare file name and stores the model under MODELS\, while entries and FindModel are
    // given the bare name. The first free slot is used, so models can be added in any number and
    // order.
    void AddModel(const std::string& name, const std::vector<uint8_t>& file)
    {
        auto model = std::make_unique<CTrackModel>();
        model->LoadFromBytes(file, "MODELS\\" + name);
        track.models.Set(track.models.FirstFree(), std::move(model));
    }

    // The reference holds until the next entry is added.
    VegetationEntry& AddEntry(const std::string& model, bool facing = false)
    {
        // The tests need one class in layer 0, made on the first call; later entries join it in
        // the order they were added, which is what the entries[0], entries[1] lookups count on.
        if (vegetation.classes[0].empty())
            vegetation.classes[0].push_back(VegetationClass{});
        VegetationEntry entry;
        // The reset comes first, so the model and facing values set after it stand.
        ResetEntry(entry, 0);
        entry.model = model;
        entry.facing = facing;
        vegetation.classes[0][0].entries.push_back(entry);
        return vegetation.classes[0][0].entries.back();
    }

    // The result counts entries that got a far model, not cards made: two entries sharing one
    // model give 2 for a single card, and a reused card counts as well.
    int Run() { return MakeFarCards(track, vegetation, folders, picker, report); }

    // The card name a model file and the leaf art give.
    std::string ExpectedCard(const std::string& modelName, const std::vector<uint8_t>& file)
    {
        // The hash covers a tag, the model's name in upper case, the model file, the texture's
        // pixels and its palette, in this order. A change to any of them gives another name, so a
        // card made from older input is not taken for the new one.
        const auto pal = LeafPalette();
        return "V" + Hex8(PlainCrc32(Concat({TextBytes("FARCARD5"), TextBytes(modelName), file, LeafPixels(),
                                             std::vector<uint8_t>(pal.begin(), pal.end())})));
    }

    fs::path root;
    CTrackPOD track;
    CVegetation vegetation;
    // SetUp leaves gameFolder empty, which switches the protected folder check off, and
    // trackFilePath empty too; FolderRefusals fills them in.
    FarCardFolders folders;
    // Set in FolderRefusals alone. The other tests give both folders, so there is nothing to ask
    // for.
    FarCardFolderPicker picker;
    // Holds the text of the latest run, which the tests compare word for word, line ends included.
    std::string report;
};

// A tree 12 ft wide and 40 ft high. The same bytes go into the track and into ExpectedCard, so
// both sides hash one file.
const std::vector<uint8_t> kTreeFile = ModelFile(CrossedTree(12 * kFoot, 40 * kFoot));

} // namespace

TEST_F(FarCards, MakesTheGoldenCardAndFillsTheEntry)
{
    AddModel("TREE.BIN", kTreeFile);
    VegetationEntry& entry = AddEntry("TREE.BIN");
    ASSERT_EQ(Run(), 1) << report;
    const std::string card = ExpectedCard("TREE.BIN", kTreeFile);
    // The run writes the name into the vegetation's own entry, which the reference still points to
    // because no entry was added since.
    EXPECT_EQ(entry.farModel, card + ".BIN");
    EXPECT_NE(
        report.find("Far cards: 1 made, 0 reused, 0 failed.\r\n\r\n  Made    TREE.BIN -> " + card +
                    ".BIN  (crossed cards, 512x512 atlas, model 12.0 wide x 12.0 deep x 40.0 high ft)\r\n"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("\r\nRe-plant to carry the far models into the planted species."),
              std::string::npos);

    const auto bin = ReadAll(root / "MODELS" / (card + ".BIN"));
    const auto raw = ReadAll(root / "ART" / (card + ".RAW"));
    const auto act = ReadAll(root / "ART" / (card + ".ACT"));
    // The model is 20 bytes of header, 8 vertices of 12, a 72-byte texture record, a 48-byte
    // material record, 2 faces of 72 and a 4-byte end: 20 + 96 + 72 + 48 + 144 + 4 = 384. The .RAW
    // holds one index for each of 256 x 256 texels, the .ACT 256 colours of 3 bytes.
    ASSERT_EQ(bin.size(), 384u);
    ASSERT_EQ(raw.size(), 65536u);
    ASSERT_EQ(act.size(), 768u);

    // The golden files (written once by ORMEL_WRITE_GOLDEN=1, then kept).
    const fs::path data = ORMEL_TEST_DATA;
    // With the variable set, the comparisons below read back what was just written and must pass;
    // a run without it is the one that tests the cards against the stored files.
    if (std::getenv("ORMEL_WRITE_GOLDEN")) {
        WriteAll(data / "farcard-tree.bin", bin);
        WriteAll(data / "farcard-tree.raw", raw);
        WriteAll(data / "farcard-tree.act", act);
    }
    EXPECT_EQ(bin, ReadAll(data / "farcard-tree.bin"));
    EXPECT_EQ(raw, ReadAll(data / "farcard-tree.raw"));
    EXPECT_EQ(act, ReadAll(data / "farcard-tree.act"));

    // The PNG is the whole atlas.
    std::string err;
    bool alpha = false;
    const auto png = DecodeImageRgba(ReadAll(root / "ART" / (card + ".PNG")), "card.png", &alpha, err);
    ASSERT_TRUE(png) << err;
    EXPECT_EQ(png->width, 512);
    EXPECT_EQ(png->height, 512);
    EXPECT_TRUE(alpha);

    // The card is a model of the track now, with its texture, and stands upright and tall.
    const CTrackModel* model = track.models.Get(track.FindModel(card + ".BIN"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetName(), "MODELS\\" + card + ".BIN");
    // Two crossed cards of four corners each, with no corner shared between them.
    EXPECT_EQ(model->GetVertexCount(), 8);
    EXPECT_EQ(model->GetFacetCount(), 2);
    const int texture = track.FindModelTexture("ART\\" + card + ".RAW");
    ASSERT_GE(texture, 0);
    EXPECT_FALSE(track.modelTextures.Get(texture)->notLoaded);
    // Corners 0, 1 and 2 are the top left, bottom left and bottom right of the front card, so 0
    // and 1 share x and the whole card lies at z = 0.
    const ModelVertex* top = model->GetVertex(0);
    const ModelVertex* bottom = model->GetVertex(1);
    const ModelVertex* right = model->GetVertex(2);
    // The tree itself is 40 / 12, about 3.3 times as high as wide, so a factor of 3 leaves some
    // room for the clear borders of the card.
    EXPECT_GT(top->y - bottom->y, 3 * (right->x - bottom->x)) << "a 40-ft tree on a 12-ft card stands tall";
    EXPECT_EQ(top->x, bottom->x);
    EXPECT_EQ(top->z, 0);
}

TEST_F(FarCards, GoldenCardModelLayoutAndLoad)
{
    // Checks the stored file instead of a fresh card: the test above ties new cards to this file,
    // and this one ties the file to the layout, byte by byte.
    const auto bin = ReadAll(fs::path(ORMEL_TEST_DATA) / "farcard-tree.bin");
    ASSERT_EQ(bin.size(), 384u);
    EXPECT_EQ(CardU32(bin, 0), 20u);
    EXPECT_EQ(CardU32(bin, 4), 65536u);
    EXPECT_EQ(CardU32(bin, 8), 2u);
    EXPECT_EQ(CardU32(bin, 12), 0u);
    EXPECT_EQ(CardU32(bin, 16), 8u);
    // Vertex v starts at byte 20 + 12 v and holds x, y, z. The bounds are picked from single
    // corners: x0 and top from vertex 0, base from 1, x1 from 2, zmax from 4, zmin from 6. The
    // loop below then requires all eight corners to agree with them.
    const int32_t x0 = CardS32(bin, 20), top = CardS32(bin, 24), base = CardS32(bin, 20 + 12 + 4),
                  x1 = CardS32(bin, 20 + 24);
    const int32_t zmax = CardS32(bin, 20 + 48 + 8), zmin = CardS32(bin, 20 + 72 + 8);
    // Both cards go top, base, base, top. The front one lies in the plane z = 0 and the side one
    // in x = 0, so they cross at the middle.
    const int32_t expected[8][3] = {{x0, top, 0},   {x0, base, 0},   {x1, base, 0},   {x1, top, 0},
                                    {0, top, zmax}, {0, base, zmax}, {0, base, zmin}, {0, top, zmin}};
    for (int v = 0; v < 8; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(CardS32(bin, 20 + std::size_t(v) * 12 + std::size_t(c) * 4), expected[v][c])
                << v << "," << c;
    EXPECT_LT(x0, x1);
    EXPECT_LT(zmin, zmax);
    // The base sits exactly at ground height while the top rises above the 40 ft tree, in keeping
    // with the art, where the trunk touches the last row and the first row is clear.
    EXPECT_EQ(base, 0);
    EXPECT_GT(top, 40 * kFoot);
    // The texture record starts behind the vertices, at 20 + 8 * 12 = 116.
    EXPECT_EQ(CardU32(bin, 116), 62u);
    EXPECT_EQ(CardU32(bin, 120), 0u);
    // The name ends at its first zero byte. Its 13 characters are V, eight hex digits and .RAW.
    const std::string name(reinterpret_cast<const char*>(bin.data() + 124));
    EXPECT_EQ(name.size(), 13u);
    EXPECT_EQ(name.substr(name.size() - 4), ".RAW");
    // The name field runs from 124 to 188, 64 bytes, and its unused rest must be zero. With the
    // closing zero, 63 characters is the longest name that fits.
    for (std::size_t i = 124 + name.size(); i < 188; ++i)
        ASSERT_EQ(bin[i], 0) << i;
    // Twelve words from byte 188 up to the first face at 236.
    const uint32_t material[12] = {63, 0x1089, 0, 0, 0, 65536, 0, 0, 65536, 65536, 65536, 0x80000000u};
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(CardU32(bin, 188 + i * 4), material[i]) << i;
    // The negative values are compared as bit patterns: uint32_t(-65536) is 0xFFFF0000.
    const uint32_t faces[2][6] = {{64, 4, 0, 0, uint32_t(-65536), 0}, {64, 4, uint32_t(-65536), 0, 0, 0}};
    // A point is a vertex number and a place in the atlas. The middle value stays in the lower
    // half of its range for the first face and in the upper half for the second, so the front card
    // shows the left half of the atlas and the side card the right half.
    const uint32_t points[2][4][3] = {
        {{0, 0, 0}, {1, 0, 0xFFFFFF}, {2, 0x7FFFFF, 0xFFFFFF}, {3, 0x7FFFFF, 0}},
        {{4, 0x800000, 0}, {5, 0x800000, 0xFFFFFF}, {6, 0xFFFFFF, 0xFFFFFF}, {7, 0xFFFFFF, 0}}};
    for (std::size_t f = 0; f < 2; ++f) {
        // A face takes 6 words and 4 points of 3 words, 24 + 48 = 72 bytes, so the faces start at
        // 236 and 308 and end at 380.
        const std::size_t at = 236 + f * 72;
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(CardU32(bin, at + i * 4), faces[f][i]) << f << "," << i;
        for (std::size_t p = 0; p < 4; ++p)
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(CardU32(bin, at + 24 + p * 12 + i * 4), points[f][p][i])
                    << f << "," << p << "," << i;
    }
    // A single zero word closes the file, in bytes 380 to 383.
    EXPECT_EQ(CardU32(bin, 380), 0u);

    // The model loader reads it as the game would: 8 vertices, 2 faces, no warning.
    CTrackModel model;
    ASSERT_TRUE(model.LoadFromBytes(bin, "MODELS\\CARD.BIN"));
    EXPECT_EQ(model.GetVertexCount(), 8);
    EXPECT_EQ(model.GetFacetCount(), 2);
    EXPECT_FALSE(model.HasWarning()) << model.GetWarning();
    // A finished card must not itself count as flat: its two crossed faces give it depth, unlike
    // the single face of SIGN.BIN further down.
    EXPECT_FALSE(IsModelTooFlat(bin));
    std::string reason;
    EXPECT_TRUE(CheckModelInstancing(bin, &reason)) << reason;

    // The legacy art: index 0 is the transparent black, the cards' borders use it.
    const auto raw = ReadAll(fs::path(ORMEL_TEST_DATA) / "farcard-tree.raw");
    const auto act = ReadAll(fs::path(ORMEL_TEST_DATA) / "farcard-tree.act");
    ASSERT_EQ(raw.size(), 65536u);
    ASSERT_EQ(act.size(), 768u);
    // Bytes cannot be negative, so a sum of 0 means that red, green and blue are all 0.
    EXPECT_EQ(act[0] + act[1] + act[2], 0);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(raw[std::size_t(x)], 0) << "top row, column " << x;
    // The two cards are 128 columns wide each. Two clear columns at either side of both, 0, 1,
    // 126, 127 and 128, 129, 254, 255, keep the front card's picture apart from the side card's
    // where they meet.
    for (int y = 0; y < 256; ++y)
        for (int x : {0, 1, 126, 127, 128, 129, 254, 255})
            ASSERT_EQ(raw[std::size_t(y) * 256 + std::size_t(x)], 0) << x << "," << y;
    // Row 255 is the lowest; column 64 is the middle of the front card and 192 the middle of the
    // side card.
    EXPECT_NE(raw[255 * 256 + 64], 0) << "the trunk reaches the bottom of the front card";
    EXPECT_NE(raw[255 * 256 + 192], 0) << "and of the side card";
}

TEST_F(FarCards, WriteFarCardModelRefusals)
{
    // Larger than a card needs, so that the span made from it below, and not the array, sets the
    // space the writer is told of.
    std::array<uint8_t, 400> buffer{};
    // The first row is a good card and the later ones change one thing each: a byte too few, no
    // width, z bounds swapped, no height, no texture name, the longest name that fits, one
    // character more, and a shape too narrow for its height. The result is the size written, or 0
    // for a refusal.
    struct Case
    {
        int32_t x0, x1, zmin, zmax, base, top;
        std::string texture;
        std::size_t size;
        int result;
    } cases[] = {
        {-100, 100, -100, 100, 0, 400, "V.RAW", 384, 384},
        {-100, 100, -100, 100, 0, 400, "V.RAW", 383, 0},
        {100, 100, -100, 100, 0, 400, "V.RAW", 384, 0},
        {-100, 100, 100, -100, 0, 400, "V.RAW", 384, 0},
        {-100, 100, -100, 100, 400, 400, "V.RAW", 384, 0},
        {-100, 100, -100, 100, 0, 400, "", 384, 0},
        {-100, 100, -100, 100, 0, 400, std::string(63, 'A'), 384, 384},
        {-100, 100, -100, 100, 0, 400, std::string(64, 'A'), 384, 0},
        {-10, 10, -10, 10, 0, 4000, "V.RAW", 384, 0}, // 4000 high, 20 wide: too flat
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteFarCardModel(std::span<uint8_t>(buffer.data(), c.size), c.x0, c.x1, c.zmin, c.zmax,
                                    c.base, c.top, 65536, c.texture),
                  c.result)
            << c.x0 << " " << c.zmin << " " << c.base << " " << c.texture.size() << " " << c.size;
}

TEST_F(FarCards, NamesFollowModelAndTexturesAndIgnoreLetterCase)
{
    AddModel("TREE.BIN", kTreeFile);
    AddEntry("TREE.BIN");
    // The same model in other letters: both entries must end up with one card, named from the
    // upper-case form.
    AddEntry("tree.bin");
    // Two entries are filled although the report counts one card made.
    ASSERT_EQ(Run(), 2) << report;
    const VegetationEntry& upper = vegetation.classes[0][0].entries[0];
    const VegetationEntry& lower = vegetation.classes[0][0].entries[1];
    const std::string card = ExpectedCard("TREE.BIN", kTreeFile) + ".BIN";
    EXPECT_EQ(upper.farModel, card);
    EXPECT_EQ(lower.farModel, card);
    EXPECT_NE(report.find("Far cards: 1 made, 0 reused, 0 failed."), std::string::npos) << report;

    // The hash helpers agree with the plain CRC-32 on the model's part.
    EXPECT_EQ(~StartFarCardHash("MODELS\\tree.bin", kTreeFile),
              PlainCrc32(Concat({TextBytes("FARCARD5"), TextBytes("TREE.BIN"), kTreeFile})));
    // FarCardName takes the running hash and does the closing inversion itself: 0xEDCB5432 goes in
    // and 1234ABCD comes out.
    EXPECT_EQ(FarCardName(~0x1234ABCDu), "V1234ABCD");
}

TEST_F(FarCards, RunsAgainReuseWhatExists)
{
    AddModel("TREE.BIN", kTreeFile);
    VegetationEntry& entry = AddEntry("TREE.BIN");
    ASSERT_EQ(Run(), 1) << report;
    const std::string card = entry.farModel;
    // Kept to show at the end that reuse read the card file and never wrote it again.
    const auto written = fs::last_write_time(root / "MODELS" / card);

    // The entries have their far models: nothing is left to do.
    EXPECT_EQ(Run(), 0);
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means
    // that the report begins with this text.
    EXPECT_EQ(report.rfind("Nothing to do.\r\n\r\nEvery tree and bush entry already has a far model", 0), 0u)
        << report;

    // A fresh entry for the same model takes the card the track holds.
    entry.farModel.clear();
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(report.find("  Reused  TREE.BIN -> " + card + " (already in the track)\r\n"), std::string::npos)
        << report;
    // The track is asked before any folder is worked out, so a card found there leaves no folder
    // lines in the report.
    EXPECT_EQ(report.find("Card models:"), std::string::npos) << "no folder was needed";

    // With the card gone from the track, the files on disk are loaded again.
    track.models.Take(track.FindModel(card));
    entry.farModel.clear();
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(report.find("  Reused  TREE.BIN -> " + card + " (found on disk)\r\n"), std::string::npos)
        << report;
    EXPECT_EQ(entry.farModel, card);
    EXPECT_GE(track.FindModel(card), 0);
    EXPECT_EQ(fs::last_write_time(root / "MODELS" / card), written);
}

TEST_F(FarCards, SkipsFacingKeyframeAndFlatModels)
{
    AddModel("TREE.BIN", kTreeFile);
    // 32 bytes are enough here: the run only has to tell the model as animated, which it reports
    // as skipped and not as failed.
    std::vector<uint8_t> keyframe = {32, 0, 0, 0, 1, 0, 0, 0};
    keyframe.resize(32, 0);
    AddModel("ANIM.BIN", keyframe);
    // Cutting the crossed tree down to its first four corners and one face leaves a lone upright
    // quad, 40 ft by 40 ft, which needs no far card.
    ModelShape sign = CrossedTree(40 * kFoot, 40 * kFoot);
    sign.vertices.resize(4);
    sign.faces.resize(1);
    AddModel("SIGN.BIN", ModelFile(sign));
    // TREE.BIN could be drawn, so its being passed over is due to the facing flag.
    AddEntry("TREE.BIN", true);
    AddEntry("ANIM.BIN");
    AddEntry("SIGN.BIN");
    // No model of this name was added, and it is the one entry that counts as failed; the flat and
    // animated ones have counts of their own.
    AddEntry("GONE.BIN");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(vegetation.classes[0][0].entries[0].farModel.empty());
    EXPECT_EQ(
        report.rfind("Far cards: 0 made, 0 reused, 1 failed, 1 already flat (none needed), 1 animated (none "
                     "made).\r\n\r\n",
                     0),
        0u)
        << report;
    for (const char* line :
         {"  Skipped ANIM.BIN is an animated (keyframe) model - no far card made\r\n",
          "  Skipped SIGN.BIN is already a flat card - no far card made\r\n",
          "  Failed  GONE.BIN: the model is not in the track.\r\n",
          "\r\n1 facing entry was skipped: a facing plant needs no far card, and its far model "
          "field was not touched.\r\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

    // Only facing entries: nothing to do, and the skip is told.
    vegetation.classes[0][0].entries.resize(1);
    AddEntry("TREE.BIN", true);
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(report.find("\r\n\r\n2 facing entries were skipped: a facing plant needs no far card."),
              std::string::npos)
        << report;
}

TEST_F(FarCards, FolderRefusals)
{
    AddModel("TREE.BIN", kTreeFile);
    AddEntry("TREE.BIN");
    // Restored between the cases so that the change made for one does not carry over into the
    // next.
    FarCardFolders kept = folders;

    // The missing setting is reported by its own sentence, compared whole; the next case has a
    // folder that is set but not there, which gets another one.
    folders.artFolder.clear();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(report, "Far cards were not made: Ormel has no ART folder set (Options > Folders).");

    folders = kept;
    folders.artFolder = (root / "NOART").string();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(report,
              "Far cards were not made.\r\n\r\nThe ART folder (" + folders.artFolder + ") does not exist.");

    folders = kept;
    // The root holds both folders, so either could be refused; the report names the ART folder.
    folders.gameFolder = root.string();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(report.rfind("Far cards were not made.\r\n\r\nThe ART folder " + folders.artFolder +
                               " is inside the protected game folder " + root.string() + ".",
                           0),
              0u)
        << report;
    // With the same folders and the permission given, the run goes through and makes a real card,
    // which the next steps have to undo.
    folders.allowWritingIntoGameFolder = true;
    EXPECT_EQ(Run(), 1) << report;

    // No Models folder and no track file: the user is asked, and may cancel.
    track.models.Take(track.FindModel(vegetation.classes[0][0].entries[0].farModel));
    vegetation.classes[0][0].entries[0].farModel.clear();
    fs::remove_all(root / "MODELS");
    folders = kept;
    folders.modelsFolder.clear();
    std::string asked;
    // An empty result stands for a cancelled choice. The title is kept so that the wording of the
    // question can be checked too.
    picker = [&asked](const std::string& title) -> std::optional<std::string> {
        asked = title;
        return std::nullopt;
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(report, "Far cards were not made: no folder was chosen for them.");
    EXPECT_EQ(asked,
              "This track has no file yet. Choose a folder for the generated far card models (not the game "
              "folder).");

    // A chosen folder inside the game folder is refused.
    folders.gameFolder = (root / "GAME").string();
    fs::create_directories(root / "GAME");
    // CARDS does not exist yet. A folder still to be made inside the game folder must be refused
    // as well, before anything is created there.
    picker = [this](const std::string&) -> std::optional<std::string> {
        return (root / "GAME" / "CARDS").string();
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(report.rfind("Far cards were not made.\r\n\r\nThe card model folder " +
                               (root / "GAME" / "CARDS").string() + " is inside the protected game folder " +
                               folders.gameFolder + ".",
                           0),
              0u)
        << report;

    // With a track file the cards go beside it, into a folder made for them.
    folders.trackFilePath = (root / "track.oml").string();
    EXPECT_EQ(Run(), 1) << report;
    EXPECT_TRUE(fs::is_regular_file(root / "FarCards" / vegetation.classes[0][0].entries[0].farModel));
    EXPECT_NE(report.find("\r\nCard models: " + (root / "FarCards").string() +
                          "\r\nCard art (.PNG/.RAW/.ACT): " + folders.artFolder + "\r\n"),
              std::string::npos)
        << report;
}

TEST_F(FarCards, ProgressAndCancel)
{
    AddModel("TREE.BIN", kTreeFile);
    AddModel("BUSH.BIN", ModelFile(CrossedTree(10 * kFoot, 12 * kFoot)));
    AddEntry("TREE.BIN");
    AddEntry("BUSH.BIN");
    // Atomic because MakeFarCards reads the flag while the progress callback sets it.
    std::atomic<bool> cancel{false};
    std::vector<std::string> told;
    const FarCardProgress progress = [&](int done, int total, const std::string& model) {
        told.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + model);
        cancel = true; // the user stops the run during the first model
    };
    // The flag is looked at between models: TREE.BIN is finished although the cancel came as it
    // began, and BUSH.BIN is never started, so one entry is filled.
    EXPECT_EQ(MakeFarCards(track, vegetation, folders, picker, report, progress, &cancel), 1);
    // The closing call reports 2/2 with an empty name even after a cancel, so a progress display
    // still reaches its end.
    EXPECT_EQ(told, (std::vector<std::string>{"0/2 TREE.BIN", "2/2 "}));
    EXPECT_NE(report.find("Far cards: 1 made, 0 reused, 0 failed."), std::string::npos) << report;
    EXPECT_NE(
        report.find("  Stopped before BUSH.BIN: the run was cancelled, the remaining models were left.\r\n"),
        std::string::npos)
        << report;
    EXPECT_TRUE(vegetation.classes[0][0].entries[1].farModel.empty());
}

TEST_F(FarCards, CardTextureNamesCannotLeaveTheArtFolder)
{
    // A slot name that climbs out of the Art folder reads nothing from outside it.
    fs::create_directories(root / "OUT");
    // A complete picture of 64 x 64 texels lies next to the ART folder, so a lookup that followed
    // the climbing name would have something to find.
    const auto pal = LeafPalette();
    WriteAll(root / "OUT" / "X.RAW", std::vector<uint8_t>(4096, 1));
    WriteAll(root / "OUT" / "X.ACT", std::vector<uint8_t>(pal.begin(), pal.end()));
    CTrackPOD bare;
    auto entry = std::make_unique<TextureEntry>();
    // The slot has a name but no size, pixels or palette, so an image could come from the folder
    // alone.
    entry->Set("ART\\..", 0, 0, nullptr);
    bare.modelTextures.Set(0, std::move(entry));
    CardTexture texture;
    uint32_t hash = 0;
    std::string error;
    CardNotes notes;
    EXPECT_FALSE(LoadCardTexture(bare, (root / "ART").string(), "..", texture, hash, error, notes));
    EXPECT_EQ(error, "texture .. has no usable image (no HD source, no .RAW/.ACT)");

    // The Art folder's files are found whatever their letter case.
    fs::rename(root / "ART" / "LEAF.RAW", root / "ART" / "leaf.raw");
    fs::rename(root / "ART" / "LEAF.ACT", root / "ART" / "Leaf.Act");
    CTrackPOD other;
    auto leaf = std::make_unique<TextureEntry>();
    leaf->Set("ART\\LEAF.RAW", 0, 0, nullptr);
    other.modelTextures.Set(0, std::move(leaf));
    ASSERT_TRUE(LoadCardTexture(other, (root / "ART").string(), "LEAF.RAW", texture, hash, error, notes))
        << error;
    EXPECT_EQ(texture.width, 64);
    // Row 28, column 32 of a picture 64 wide with 4 bytes a texel, red first: (28 * 64 + 32) * 4 +
    // 1 = 7297 is the green byte of a texel inside the leaf.
    EXPECT_EQ(texture.rgba[(28 * 64 + 32) * 4 + 1], 160); // the leaf colour from the .ACT
}

TEST_F(FarCards, PathInsideFolderOnRealFolders)
{
    fs::create_directories(root / "Game" / "Art");
    fs::create_directories(root / "Elsewhere");
    // One link leads to the game folder itself and the other from an outside folder into it.
    // Comparing the paths as text would miss both.
    fs::create_directory_symlink(root / "Game", root / "link-to-game");
    fs::create_directory_symlink(root / "Game" / "Art", root / "Elsewhere" / "art-link");
    const std::string game = (root / "Game").string();
    // The rows include a path through .., folders not made yet, and Gamer, which begins with the
    // same letters as Game without being inside it. The parent folder does not count as inside
    // either.
    struct Case
    {
        fs::path path;
        bool inside;
    } cases[] = {
        {root / "Game", true},
        {root / "Game" / "Art", true},
        {root / "Game" / "Art" / "new" / "deeper", true}, // not made yet
        {root / "Game" / ".." / "Game" / "Art", true},
        {root / "link-to-game" / "Art", true},
        {root / "Elsewhere" / "art-link", true},
        {root / "Elsewhere" / "art-link" / "x", true},
        {root / "GAME" / "Art", false}, // another letter case is another folder here
        {root / "game", false},
        {root / "Gamer", false},
        {root / "Elsewhere", false},
        {root, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathInsideFolder(c.path.string(), game), c.inside) << c.path;
    // The folder given through a link, or with a trailing separator.
    EXPECT_TRUE(IsPathInsideFolder((root / "Game" / "Art").string(), (root / "link-to-game").string()));
    EXPECT_TRUE(IsPathInsideFolder((root / "Game" / "Art").string(), game + "/"));
    // An empty path is inside nothing, and nothing is inside an empty folder.
    EXPECT_FALSE(IsPathInsideFolder("", game));
    EXPECT_FALSE(IsPathInsideFolder(game, ""));

    FarCardFolders f;
    f.gameFolder = game;
    // ART does not exist in these letters, but the link before it resolves to the game folder, so
    // the path counts as inside.
    EXPECT_TRUE(IsInsideProtectedGameFolder(f, (root / "link-to-game" / "ART").string()));
    // The same path is no longer held back once writing is allowed; further down, no game folder
    // at all has the same effect.
    f.allowWritingIntoGameFolder = true;
    EXPECT_FALSE(IsInsideProtectedGameFolder(f, (root / "link-to-game" / "ART").string()));
    f.allowWritingIntoGameFolder = false;
    f.gameFolder.clear();
    EXPECT_FALSE(IsInsideProtectedGameFolder(f, game));
}

TEST_F(FarCards, HdArtAndItsAlpha)
{
    // A 32 x 32 HD picture: left half green, right half red; alpha as asked.
    auto writeHd = [this](int alpha) {
        std::vector<uint8_t> bgra(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = bgra.data() + (std::size_t(y) * 32 + x) * 4;
                // The bytes go blue, green, red, alpha, so index 1 paints the left half green and
                // index 2 the right half red.
                p[0] = 0;
                p[1] = x < 16 ? 200 : 0;
                p[2] = x < 16 ? 0 : 200;
                p[3] = uint8_t(alpha);
            }
        std::string err;
        const std::string path = (root / "ART" / "LEAF.PNG").string();
        EXPECT_TRUE(WritePngFileBgra(path, bgra, 32, 32, 32 * 4, err)) << err;
        // Returns the bytes of the written file, because the hash is taken over the file as stored
        // and not over its pixels.
        return ReadAll(path);
    };
    const auto pal = LeafPalette();
    const std::vector<uint8_t> palette(pal.begin(), pal.end());
    const std::string art = (root / "ART").string();
    auto load = [&](const CTrackPOD& t, CardTexture& texture, uint32_t& hash, std::string& notes) {
        std::string error;
        CardNotes n;
        // Every load starts from a fresh register, so ~hash is the plain CRC-32 of what this one
        // call fed into it.
        hash = 0xFFFFFFFFu;
        const bool ok = LoadCardTexture(t, art, "LEAF.RAW", texture, hash, error, n);
        notes = n.Text();
        EXPECT_TRUE(ok) << error;
    };
    CardTexture texture;
    uint32_t hash = 0;
    std::string notes;

    // With alpha of its own the HD picture is used as it is, and hashed alone.
    const auto withAlpha = writeHd(200);
    load(track, texture, hash, notes);
    // 32 is the HD picture's size; the legacy tile would give 64.
    EXPECT_EQ(texture.width, 32);
    EXPECT_EQ(texture.rgba[3], 200);
    EXPECT_EQ(notes, "");
    EXPECT_EQ(~hash, PlainCrc32(withAlpha));

    // Without alpha the legacy tile's black index cuts it; both are hashed.
    const auto opaque = writeHd(255);
    load(track, texture, hash, notes);
    EXPECT_EQ(texture.rgba[3], 0) << "the leaf tile's corner is index 0";
    // Texel (16, 14) of the HD picture falls on (32, 28) of the tile, which is twice as large.
    // Column 16 is the first of the right half, hence the red of 200 in the next check.
    EXPECT_EQ(texture.rgba[(14 * 32 + 16) * 4 + 3], 255) << "inside the disc";
    EXPECT_EQ(texture.rgba[(14 * 32 + 16) * 4 + 0], 200) << "the HD colour";
    EXPECT_EQ(notes,
              "  LEAF.RAW: its HD art has no alpha, cut with the legacy tile's transparent index.\r\n");
    // The HD file comes first, then the tile's pixels, then its palette. The tile has to count
    // here because it shapes the result.
    EXPECT_EQ(~hash, PlainCrc32(Concat({opaque, LeafPixels(), palette})));

    // Without any legacy picture it is drawn solid.
    CTrackPOD bare;
    auto entry = std::make_unique<TextureEntry>();
    entry->Set("ART\\LEAF.RAW", 0, 0, nullptr);
    bare.modelTextures.Set(0, std::move(entry));
    // LEAF.RAW stays, but without a palette it is no picture, and the bare track's slot has no
    // pixels to fall back on.
    fs::remove(root / "ART" / "LEAF.ACT");
    load(bare, texture, hash, notes);
    EXPECT_EQ(texture.rgba[3], 255);
    EXPECT_EQ(notes, "  LEAF.RAW: its HD art has no alpha and there is no legacy tile - drawn solid.\r\n");

    // A picture that does not decode leaves the legacy tile (here the slot's pixels).
    WriteAll(root / "ART" / "LEAF.PNG", TextBytes("not a picture at all, only words"));
    load(track, texture, hash, notes);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(notes, "  LEAF.RAW: its HD source would not decode, used the legacy tile.\r\n");
    // The broken file is left out of the hash, as none of it reaches the card.
    EXPECT_EQ(~hash, PlainCrc32(Concat({LeafPixels(), palette})));

    // A placeholder cannot be drawn.
    track.modelTextures.Get(track.FindModelTexture("ART\\LEAF.RAW"))->notLoaded = true;
    std::string error;
    CardNotes n;
    // The slot still has its pixels, yet the flag alone is enough for a refusal.
    EXPECT_FALSE(LoadCardTexture(track, art, "LEAF.RAW", texture, hash, error, n));
    EXPECT_EQ(error, "texture LEAF.RAW could not be loaded (it is the purple placeholder)");
}

TEST_F(FarCards, ArtAndLoadFailuresLeaveNothingBehind)
{
    // A card with no texel half covered cannot become legacy art.
    CardAtlas faint{256, 256, std::vector<uint8_t>(256 * 256 * 4, 0)};
    // Starts at 3 to step through the alpha bytes. 100 of 255 is under half, so no texel counts as
    // covered.
    for (std::size_t i = 3; i < faint.rgba.size(); i += 4)
        faint.rgba[i] = 100;
    CardLegacyArt art;
    std::string error;
    EXPECT_FALSE(BuildCardLegacyArt(faint, art, error));
    EXPECT_EQ(error,
              "the model is too thin to draw: at the legacy 256x256 size not one texel is at least half "
              "covered, so the .RAW/.ACT pair cannot be built (nothing was written)");

    // A 512 atlas is halved and its card borders cleared at the legacy size.
    CardAtlas solid{512, 512, std::vector<uint8_t>(512 * 512 * 4, 255)};
    ASSERT_TRUE(BuildCardLegacyArt(solid, art, error)) << error;
    // The full-size picture for the PNG stays at 512, while the palette indices are made at 256 x
    // 256.
    EXPECT_EQ(art.width, 512);
    EXPECT_EQ(art.bgra.size(), 512u * 512u * 4u);
    ASSERT_EQ(art.indices.size(), 65536u);
    // Rows 0 and 1 are cleared though the atlas is solid, and row 2 is the first one painted.
    EXPECT_EQ(art.indices[1 * 256 + 64], 0) << "top rows";
    EXPECT_EQ(art.indices[2 * 256 + 64], art.indices[200 * 256 + 64]);
    EXPECT_NE(art.indices[2 * 256 + 64], 0);
    for (int x : {0, 1, 126, 127, 128, 129, 254, 255})
        EXPECT_EQ(art.indices[100 * 256 + std::size_t(x)], 0) << x;
    // Column 2 is the first one inside the border, so the clearing stops after two columns.
    EXPECT_NE(art.indices[100 * 256 + 2], 0);

    // Writing into a folder that is not there fails and leaves no file.
    const std::string missing = (root / "NOWHERE").string();
    EXPECT_FALSE(WriteCardArt(missing, "VCARD", art, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(root / "NOWHERE"));

    // A file that is not a card, or a card whose art is missing, is refused
    // and the track keeps no trace of it.
    ModelShape sign = CrossedTree(40 * kFoot, 40 * kFoot);
    // One quad parses as a model but lacks the 8 vertices and 2 faces of a card.
    sign.vertices.resize(4);
    sign.faces.resize(1);
    WriteAll(root / "MODELS" / "VSIGN.BIN", ModelFile(sign));
    ModelShape bare = CrossedTree(12 * kFoot, 40 * kFoot);
    bare.texture = "VBARE.RAW"; // not in the Art folder
    WriteAll(root / "MODELS" / "VBARE.BIN", ModelFile(bare));
    // Counted before the refused loads, so that a slot left filled by either of them would show.
    const std::size_t models = track.models.CountFilled();
    const std::size_t textures = track.modelTextures.CountFilled();
    EXPECT_FALSE(LoadCardModelIntoTrack(track, folders.artFolder, (root / "MODELS" / "VSIGN.BIN").string(),
                                        "VSIGN.BIN", error));
    EXPECT_EQ(error, "the card model would not load (it parsed as 4 vertices, 1 faces)");
    EXPECT_EQ(track.models.CountFilled(), models);
    EXPECT_FALSE(LoadCardModelIntoTrack(track, folders.artFolder, (root / "MODELS" / "VBARE.BIN").string(),
                                        "VBARE.BIN", error));
    EXPECT_EQ(error.rfind("the card's texture would not load: ", 0), 0u) << error;
    // This file has the right shape and fails at its texture, so both the model and the texture
    // slot have to be given back.
    EXPECT_EQ(track.models.CountFilled(), models);
    EXPECT_EQ(track.modelTextures.CountFilled(), textures);
    EXPECT_LT(track.FindModel("VBARE.BIN"), 0);
    EXPECT_FALSE(
        LoadCardModelIntoTrack(track, folders.artFolder, (root / "none.bin").string(), "NONE.BIN", error));
    EXPECT_EQ(error, "cannot read " + (root / "none.bin").string());
}
