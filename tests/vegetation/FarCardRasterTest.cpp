// The far card picture: measuring the model, fitting and widening the
// cards, the triangle raster with its depth and alpha rules, the downsample
// and the colour bleed.

#include "vegetation/FarCardRaster.h"

#include "FarCardFixtures.h"
#include "vegetation/FarCardModel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace farcardfixtures;

namespace {

struct Drawn
{
    bool ok = false;
    CardAtlas atlas;
    CardGeometry geometry;
    std::string error;
    std::string notes;
};

Drawn Draw(const ModelShape& shape, bool withTexture = true)
{
    CTrackPOD track;
    if (withTexture)
        AddLeafTexture(track);
    const auto model = LoadedModel(shape);
    Drawn d;
    uint32_t hash = 0xFFFFFFFFu;
    CardNotes notes;
    d.ok = RasteriseCardAtlas(track, "", *model, d.atlas, d.geometry, hash, d.error, notes);
    d.notes = notes.Text();
    return d;
}

uint8_t AlphaAt(const CardAtlas& a, int x, int y)
{
    return a.rgba[(std::size_t(y) * a.width + x) * 4 + 3];
}

} // namespace

TEST(FarCardRaster, AtlasSizeFollowsTheModelsProportions)
{
    struct Case
    {
        int32_t width, height;
        int side;
    } cases[] = {{10 * kFoot, 40 * kFoot, 512}, {10 * kFoot, 15 * kFoot, 256}, {20 * kFoot, 20 * kFoot, 256}};
    for (const Case& c : cases) {
        const Drawn d = Draw(CrossedTree(c.width, c.height));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.atlas.width, c.side) << c.width << " x " << c.height;
        EXPECT_EQ(d.atlas.height, c.side);
        EXPECT_EQ(d.atlas.rgba.size(), std::size_t(c.side) * c.side * 4);
        EXPECT_EQ(d.geometry.height, c.height);
        EXPECT_EQ(d.geometry.width, c.width);
    }
}

TEST(FarCardRaster, RefusesModelsWithNothingToDraw)
{
    ModelShape untextured = CrossedTree(10 * kFoot, 20 * kFoot);
    untextured.untextured = true;
    Drawn d = Draw(untextured);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "the model has no textured faces to draw");

    ModelShape flat = CrossedTree(10 * kFoot, 20 * kFoot);
    for (auto& v : flat.vertices)
        v[1] = 0;
    d = Draw(flat);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "the model has no width, depth or height to draw");

    d = Draw(CrossedTree(10 * kFoot, 20 * kFoot), false);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "texture LEAF.RAW is not in the track");
}

TEST(FarCardRaster, HalfTransparentTexelsLeaveTheCardTransparent)
{
    CTrackPOD track;
    AddLeafTexture(track);
    // A texture whose every texel has alpha 100 draws nothing.
    CardTexture faint{"FAINT", 2, 2, std::vector<uint8_t>(16, 100)};
    CardRaster raster{8, 8, std::vector<uint8_t>(8 * 8 * 4, 0), std::vector<double>(64, -1e30)};
    RasteriseCardTriangle(raster, {0, 0, 1, 0, 0}, {8, 0, 1, 1, 0}, {0, 8, 1, 0, 1}, faint);
    for (std::size_t i = 3; i < raster.rgba.size(); i += 4)
        ASSERT_EQ(raster.rgba[i], 0);
    // The same triangle with alpha 128 is drawn, and a nearer one wins.
    CardTexture solid{"SOLID", 1, 1, {10, 20, 30, 128}};
    CardTexture nearer{"NEAR", 1, 1, {200, 100, 50, 255}};
    RasteriseCardTriangle(raster, {0, 0, 1, 0, 0}, {8, 0, 1, 1, 0}, {0, 8, 1, 0, 1}, solid);
    RasteriseCardTriangle(raster, {0, 0, 2, 0, 0}, {8, 0, 2, 1, 0}, {0, 8, 2, 0, 1}, nearer);
    RasteriseCardTriangle(raster, {0, 0, 0, 0, 0}, {8, 0, 0, 1, 0}, {0, 8, 0, 0, 1}, solid);
    const uint8_t* corner = raster.rgba.data();
    EXPECT_EQ(corner[0], 200);
    EXPECT_EQ(corner[3], 255);
    EXPECT_DOUBLE_EQ(raster.depth[0], 2);
    // Texels beyond the diagonal stay empty.
    EXPECT_EQ(raster.rgba[(7 * 8 + 7) * 4 + 3], 0);
}

TEST(FarCardRaster, BorderIsTransparentAndTheBottomKeepsItsAlpha)
{
    const Drawn d = Draw(CrossedTree(20 * kFoot, 20 * kFoot));
    ASSERT_TRUE(d.ok) << d.error;
    const CardAtlas& a = d.atlas;
    const int card = a.width / 2;
    for (int c = 0; c < 2; ++c) {
        for (int x = c * card; x < (c + 1) * card; ++x)
            for (int y = 0; y < 4; ++y)
                ASSERT_EQ(AlphaAt(a, x, y), 0) << x << "," << y;
        for (int y = 0; y < a.height; ++y)
            for (int x : {c * card, c * card + 3, (c + 1) * card - 4, (c + 1) * card - 1})
                ASSERT_EQ(AlphaAt(a, x, y), 0) << x << "," << y;
        // The trunk reaches the card's bottom row, in the card's middle.
        EXPECT_EQ(AlphaAt(a, c * card + card / 2, a.height - 1), 255) << "card " << c;
    }
    // No texel is left black: transparent texels carry a neighbour's colour.
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        ASSERT_FALSE(a.rgba[i] == 0 && a.rgba[i + 1] == 0 && a.rgba[i + 2] == 0) << i / 4;
}

TEST(FarCardRaster, FlatSheetGetsItsDepthWidened)
{
    ModelShape sheet;
    const int32_t w = 40 * kFoot, h = 40 * kFoot;
    sheet.vertices = {{-w / 2, 0, 0}, {w / 2, 0, 0}, {w / 2, h, 0}, {-w / 2, h, 0}};
    sheet.faces = {Quad{{0, 1, 2, 3}, {{{0, 255}, {255, 255}, {255, 0}, {0, 0}}}}};
    const Drawn d = Draw(sheet);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_TRUE(d.geometry.sideWidened);
    EXPECT_FALSE(d.geometry.frontWidened);
    // 5% of 40 ft plus 2 units, and one more on each side from the halving.
    const int64_t depth = d.geometry.side.maximum - d.geometry.side.minimum;
    EXPECT_EQ(depth, 542);
    // The card this gives is not too flat for the game.
    std::array<uint8_t, kFarCardModelBytes> card{};
    EXPECT_EQ(WriteFarCardModel(card, int32_t(d.geometry.front.x0), int32_t(d.geometry.front.x1),
                                int32_t(-d.geometry.side.x1), int32_t(-d.geometry.side.x0),
                                int32_t(d.geometry.front.y0), int32_t(d.geometry.front.y1), 65536, "V.RAW"),
              kFarCardModelBytes);
}

TEST(FarCardRaster, WideningRules)
{
    int64_t x0 = -5120, x1 = 5120, z0 = 0, z1 = 0;
    EXPECT_TRUE(WidenCardBounds(x0, x1, z0, z1, 0, 10240, 21));
    EXPECT_EQ(x0, -5120);
    EXPECT_EQ(x1, 5120);
    EXPECT_EQ(z0, -271);
    EXPECT_EQ(z1, 271);
    // A model with depth enough is left alone.
    int64_t a = -100, b = 100, c = -100, e = 100;
    EXPECT_FALSE(WidenCardBounds(a, b, c, e, 0, 200, 21));
    EXPECT_EQ(a, -100);
    EXPECT_EQ(e, 100);
}

TEST(FarCardRaster, FitKeepsMarginsAndTheBase)
{
    // 1000 units over a 64-wide card: 18 units a texel, 4 texels each side.
    const CardBounds b = FitCardBounds(-500, 500, -30, 2000, 64, 128);
    EXPECT_EQ(b.x0, -500 - 4 * 18);
    EXPECT_EQ(b.x1, 500 + 4 * 18);
    EXPECT_EQ(b.y0, -30);
    EXPECT_EQ(b.y1, 2000 + 4 * 17); // ceil(2030 / 124) = 17
    // A tiny model still keeps one unit a texel.
    const CardBounds tiny = FitCardBounds(0, 10, 0, 10, 64, 128);
    EXPECT_EQ(tiny.x0, -4);
    EXPECT_EQ(tiny.x1, 14);
    EXPECT_EQ(tiny.y1, 14);
}

TEST(FarCardRaster, DownsampleWeighsColoursByAlpha)
{
    // Opaque red, transparent blue, opaque green, transparent grey.
    CardAtlas image{2, 2, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 100, 100, 100, 0}};
    const CardAtlas out = DownsampleRgba(image, 2);
    ASSERT_EQ(out.width, 1);
    ASSERT_EQ(out.height, 1);
    // Alpha (510 + 2) / 4 = 128; red and green 255*255 over 510 round to
    // 128; the transparent texels add nothing.
    EXPECT_EQ(out.rgba[3], 128);
    EXPECT_EQ(out.rgba[0], 128);
    EXPECT_EQ(out.rgba[1], 128);
    EXPECT_EQ(out.rgba[2], 0);
    CardAtlas empty{2, 2, std::vector<uint8_t>(16, 0)};
    EXPECT_EQ(DownsampleRgba(empty, 2).rgba, std::vector<uint8_t>({0, 0, 0, 0}));
}

TEST(FarCardRaster, NotesStopWhenFull)
{
    CardNotes notes(12);
    notes.Add("abcdef");
    notes.Add("ghijkl");
    EXPECT_EQ(notes.Text(), "abcdefghijk");
    notes.Add("more");
    EXPECT_EQ(notes.Text(), "abcdefghijk");
}

TEST(FarCardRaster, HashTakesTheLegacyPixelsAndPalette)
{
    CTrackPOD track;
    AddLeafTexture(track);
    CardTexture texture;
    uint32_t hash = 0x12345678u;
    std::string error;
    CardNotes notes;
    ASSERT_TRUE(LoadCardTexture(track, "", "LEAF.RAW", texture, hash, error, notes)) << error;
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.rgba[3], 0); // index 0 is black: transparent
    const auto pixels = LeafPixels();
    const auto palette = LeafPalette();
    EXPECT_EQ(hash, CardHashUpdate(CardHashUpdate(0x12345678u, pixels), palette));
}
