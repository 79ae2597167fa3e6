// The cell colour washes against the recording GL table: which cells are
// washed in which colour, the corner order, the GL state around the pass, the
// whole world in wrap display mode, 16-bit terrain through the sampled tile
// heights, the maps and grids kept between frames, and the lighter water
// strength wash while the water shading shows the strength too.

#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "art/PngWriter.h"
#include "gl/GLDetailState.h"
#include "render/TextureDB.h"
#include "render/TileMesher.h"
#include "track/TrackPOD.h"
#include "vegetation/MaskWash.h"

#include <gtest/gtest.h>

namespace {

// An uncompressed TGA, rows stored top first: 8-bit grey (channels 1) or
// 24-bit colour given as R, G, B (channels 3).
std::vector<uint8_t> Tga(int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes = {0, 0, uint8_t(channels == 1 ? 3 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.push_back(uint8_t(width));
    bytes.push_back(uint8_t(width >> 8));
    bytes.push_back(uint8_t(height));
    bytes.push_back(uint8_t(height >> 8));
    bytes.push_back(uint8_t(channels * 8));
    bytes.push_back(0x20);
    for (std::size_t i = 0; i + std::size_t(channels) <= pixels.size(); i += std::size_t(channels))
        for (int c = channels - 1; c >= 0; --c)
            bytes.push_back(pixels[i + std::size_t(c)]);
    return bytes;
}

constexpr unsigned kAttribMask = 0x4000 | 0x2000 | 0x0100 | 0x0008 | 0x0001;

struct CellColourFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    CellColourFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                Height(x, z) = uint8_t((x + 2 * z) & 63);
        EXPECT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
        renderer.SetCamera(64 * 8, 64 * 8, 2000, 8, 8, 0, -300);
        renderer.SetWindowTransform(32, 24);
        EXPECT_TRUE(renderer.HasCachedWorldTransform());
        // 17 vertices a side from cell 0: cells 0..15, centred on cell 8.
        renderer.SetTerrainWindow({17, 0, 0, true, false, 8, 8});
        // A 64 x 64 water mask: each pixel covers 4 x 4 cells. Pixel (row 2,
        // column 3) full strength (cells x 12..15, z 8..11), pixel (row 2,
        // column 2) the weakest (cells x 8..11), pixel (row 10, column 10) half
        // (cells 40..43: outside the window).
        std::vector<uint8_t> mask(64 * 64, 0);
        mask[2 * 64 + 3] = 255;
        mask[2 * 64 + 2] = 1;
        mask[10 * 64 + 10] = 128;
        track.SetWaterMask(platform::MakeBlob(Tga(64, 64, 1, mask)), "tga");
    }
    ~CellColourFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    uint8_t& Height(int x, int z) { return track.terrain.GetHeights8()[size_t(z & 255) * 256 + size_t(x & 255)]; }
    std::vector<std::array<float, 3>> Vertices() const
    {
        std::vector<std::array<float, 3>> out;
        for (const std::string& call : rec.calls) {
            std::array<float, 3> v{};
            if (std::sscanf(call.c_str(), "vertex %f %f %f", &v[0], &v[1], &v[2]) == 3)
                out.push_back(v);
        }
        return out;
    }
    // The cells the recorded triangles cover (the lowest corner of each six vertices).
    std::set<std::pair<int, int>> Cells() const
    {
        std::set<std::pair<int, int>> cells;
        const auto v = Vertices();
        for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
            float x = v[i][0], z = v[i][1];
            for (std::size_t k = 1; k < 6; ++k) {
                x = std::min(x, v[i + k][0]);
                z = std::min(z, v[i + k][1]);
            }
            cells.insert({int(x / 4096) + 8, int(z / 4096) + 8});
        }
        return cells;
    }
};

} // namespace

TEST_F(CellColourFixture, WaterStrengthWashesTheWindowCellsInOrangeByStrength)
{
    rec.calls.clear();
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_TRUE(rec.calls.empty()) << "Show Water Strength off";
    renderer.DisplayOptions().showWaterStrength = 1;
    renderer.DrawWaterStrengthOverlay(&track, 50);

    ASSERT_TRUE(renderer.GetWaterStrengthGrid().Present());
    EXPECT_EQ(rec.Count("begin 4"), 1) << "one run of triangles";
    EXPECT_EQ(rec.Count("color4ub 255 140 0 153"), 16);
    EXPECT_EQ(rec.Count("color4ub 255 140 0 38"), 16);
    EXPECT_EQ(rec.Count("color4ub"), 32);
    ASSERT_EQ(Vertices().size(), 32u * 6u);
    std::set<std::pair<int, int>> expected;
    for (int z = 8; z <= 11; ++z)
        for (int x = 8; x <= 15; ++x)
            expected.insert({x, z});
    EXPECT_EQ(Cells(), expected);

    // The GL state: saved, untextured and unlit, depth-tested without writes,
    // blended and pulled towards the eye; restored at the end.
    const int push = rec.Find("pushattrib " + std::to_string(kAttribMask));
    ASSERT_GE(push, 0);
    for (const char* call : {"disable 3553", "disable 2896", "disable 2884", "enable 2929", "depthfunc 515",
                             "depthmask 0", "enable 3042", "blendfunc 770 771", "enable 32823",
                             "polygonoffset -1 -1"})
        EXPECT_GT(rec.Find(call, push), push) << call;
    EXPECT_LT(rec.Find("polygonoffset -1 -1"), rec.Find("begin 4"));
    EXPECT_GT(rec.Find("popattrib"), rec.Find("end"));

    // Cell (8, 8) first: even, corners 0, 3, 2, 2, 1, 0 at their heights x 192.
    const auto v = Vertices();
    auto corner = [&](int x, int z) {
        return std::array<float, 3>{float((x - 8) * 4096), float((z - 8) * 4096), float(Height(x, z) * 192)};
    };
    EXPECT_EQ(v[0], corner(8, 8));
    EXPECT_EQ(v[1], corner(8, 9));
    EXPECT_EQ(v[2], corner(9, 9));
    EXPECT_EQ(v[3], corner(9, 9));
    EXPECT_EQ(v[4], corner(9, 8));
    EXPECT_EQ(v[5], corner(8, 8));
    // Cell (9, 8) is odd: corners 3, 2, 1, 1, 0, 3.
    EXPECT_EQ(v[6], corner(9, 9));
    EXPECT_EQ(v[7], corner(10, 9));
    EXPECT_EQ(v[8], corner(10, 8));
    EXPECT_EQ(v[10], corner(9, 8));
    EXPECT_EQ(v[11], corner(9, 9));
}

TEST_F(CellColourFixture, WrapDisplayWashesTheWholeWorldAndTheGridFollowsTheMask)
{
    renderer.DisplayOptions().showWaterStrength = 1;
    renderer.SetTerrainWindow({17, 0, 0, true, true, 8, 8});
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_EQ(rec.Count("color4ub"), 48) << "the half-strength block outside the window too";
    EXPECT_EQ(rec.Count("color4ub 255 140 0 95"), 16);
    EXPECT_TRUE(Cells().count({43, 43}));

    // The grid stays while the mask does; a new mask block rebuilds it; the
    // option off frees it.
    const uint8_t* kept = renderer.GetWaterStrengthGrid().bytes.data();
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_EQ(renderer.GetWaterStrengthGrid().bytes.data(), kept);
    track.SetWaterMask(platform::MakeBlob(Tga(1, 1, 1, {0})), "tga");
    rec.calls.clear();
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_TRUE(Vertices().empty()) << "strength 0 everywhere: no quads";
    renderer.DisplayOptions().showWaterStrength = 0;
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_FALSE(renderer.GetWaterStrengthGrid().valid);
    EXPECT_FALSE(renderer.GetWaterStrengthGrid().Present());

    // A mask that does not decode draws nothing.
    renderer.DisplayOptions().showWaterStrength = 1;
    track.SetWaterMask(platform::MakeBlob(std::vector<uint8_t>{1, 2, 3}), "tga");
    rec.calls.clear();
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(CellColourFixture, NothingWithoutAWindowOrTransform)
{
    renderer.DisplayOptions().showWaterStrength = 1;
    renderer.DisplayOptions().vegetationMaskWash = 1;
    renderer.SetTerrainWindow({1, 0, 0, true, false, 8, 8});
    rec.calls.clear();
    renderer.DrawWaterStrengthOverlay(&track, 50);
    renderer.DrawVegetationMaskWash(&track);
    renderer.DrawWaterStrengthOverlay(nullptr, 50);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(CellColourFixture, MaskWashPaintsTreeColoursThenGrassAtAlpha115)
{
    // 2 x 2 masks over 256 cells: each texel covers 128 x 128 cells; the window lies in the first.
    track.vegetation.SetMask(kTreeLayer, platform::MakeBlob(Tga(2, 2, 3, std::vector<uint8_t>(12, 0))), "tga");
    track.vegetation.SetMask(kGrassLayer,
                             platform::MakeBlob(Tga(2, 2, 3, {10, 200, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0})), "tga");
    rec.calls.clear();
    renderer.DrawVegetationMaskWash(&track);
    EXPECT_TRUE(rec.calls.empty()) << "the option off";
    EXPECT_EQ(renderer.GetMaskWashMaps(), nullptr);

    renderer.DisplayOptions().vegetationMaskWash = 1;
    renderer.DrawVegetationMaskWash(&track);
    ASSERT_NE(renderer.GetMaskWashMaps(), nullptr);
    EXPECT_EQ(rec.Count("color4ub 10 200 30 115"), 16 * 16) << "every window cell, from the grass mask";
    EXPECT_EQ(Vertices().size(), 16u * 16u * 6u);

    // A tree colour wins over the grass.
    track.vegetation.SetMask(kTreeLayer,
                             platform::MakeBlob(Tga(2, 2, 3, {90, 60, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0})), "tga");
    rec.calls.clear();
    renderer.DrawVegetationMaskWash(&track);
    EXPECT_EQ(rec.Count("color4ub 90 60 30 115"), 16 * 16);
    EXPECT_EQ(rec.Count("color4ub 10 200 30 115"), 0);
    EXPECT_EQ(renderer.GetMaskWashMaps()->DecodeCount(), 3u);

    // The option off frees the maps; dropping the vegetation and masks does too.
    renderer.DisplayOptions().vegetationMaskWash = 0;
    renderer.DrawVegetationMaskWash(&track);
    EXPECT_FALSE(renderer.GetMaskWashMaps()->AnySet());
    renderer.DisplayOptions().vegetationMaskWash = 1;
    renderer.DrawVegetationMaskWash(&track);
    EXPECT_TRUE(renderer.GetMaskWashMaps()->AnyMap());
    renderer.DropVegetationAndMasks();
    EXPECT_FALSE(renderer.GetMaskWashMaps()->AnySet());
}

TEST_F(CellColourFixture, SixteenBitTerrainFollowsTheSampledTileHeights)
{
    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    int32_t* h = track.terrain.GetHeights16();
    ASSERT_NE(h, nullptr);
    const int side = track.terrain.GetCells();
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            h[z * side + x] = 128 * (40 + (x * 3 + z * 5) % 17);
    track.terrain.MarkHeightsChanged();
    renderer.DisplayOptions().showWaterStrength = 1;
    renderer.DrawWaterStrengthOverlay(&track, 50);

    // The tile of cells 12..15 x 8..11 (tile 3, 2) at its level's samples.
    TileMeshInput input;
    renderer.FillTileMeshInput(&track, 0, input);
    int level = 0;
    NeighbourLevels neighbours{};
    renderer.ChooseTileLods(&track, 3, 2, level, neighbours);
    std::vector<float> samples;
    const int k = SampleTileHeights(input, 3, 2, level, neighbours, samples);
    ASSERT_GT(k, 1);
    ASSERT_EQ((k - 1) % 4, 0);
    const int s = (k - 1) / 4;
    const auto v = Vertices();
    ASSERT_EQ(v.size(), std::size_t(32 * s * s * 6)) << "s x s squares per washed cell";
    EXPECT_EQ(rec.Count("begin 4"), 1);
    // Tile (2, 2) comes first; every vertex of tile (3, 2) lies on a sample of its grid.
    const float step = 4096.0f / float(s);
    int checked = 0;
    for (std::size_t i = std::size_t(16 * s * s * 6); i < v.size(); ++i) {
        const auto& p = v[i];
        const float gx = (p[0] - float((12 - 8) * 4096)) / step, gz = (p[1] - float((8 - 8) * 4096)) / step;
        ASSERT_GE(gx, 0.0f);
        ASSERT_LE(gx, float(k - 1));
        ASSERT_EQ(gx, float(int(gx)));
        ASSERT_EQ(gz, float(int(gz)));
        EXPECT_EQ(p[2], samples[std::size_t(gz) * std::size_t(k) + std::size_t(gx)]);
        ++checked;
    }
    EXPECT_EQ(checked, 16 * s * s * 6);
}

namespace {

// The fixture's water mask as a PNG, which the detail shader's mask decoder reads too.
struct ShadedWaterFixture : CellColourFixture
{
    ShadedWaterFixture()
    {
        std::vector<uint8_t> mask(64 * 64, 0);
        mask[2 * 64 + 3] = 255;
        mask[2 * 64 + 2] = 1;
        mask[10 * 64 + 10] = 128;
        uint32_t error = 0;
        auto png = EncodePng({mask, 64, 64, 64, PngColour::Grey, 8}, error);
        EXPECT_TRUE(png.has_value());
        track.waterMask.blob = platform::MakeBlob(std::move(*png));
        renderer.DisplayOptions().showWaterStrength = 1;
        renderer.SetFastPaths(1);
    }
};

} // namespace

TEST_F(ShadedWaterFixture, WhileTheWaterShadingShowsTheStrengthTheWashIsAThirdAsStrong)
{
    rec.WithShaders();
    struct Case
    {
        const char* name;
        int fastPaths;
        bool showWater;
        int opacity;
        int full, weakest; // the alphas of strengths 255 and 1
    };
    const Case cases[] = {
        {"water shaded", 1, true, 50, 51, 12},
        {"no fast paths", 0, true, 50, 153, 38},
        {"water not shown", 1, false, 50, 153, 38},
        {"opacity 0", 1, true, 0, 153, 38},
        {"water shaded again", 1, true, 1, 51, 12},
    };
    for (const Case& c : cases) {
        renderer.SetFastPaths(c.fastPaths);
        renderer.SetTerrainWindow({17, 0, 0, c.showWater, false, 8, 8});
        rec.calls.clear();
        renderer.DrawWaterStrengthOverlay(&track, c.opacity);
        EXPECT_EQ(rec.Count("color4ub 255 140 0 " + std::to_string(c.full)), 16) << c.name;
        EXPECT_EQ(rec.Count("color4ub 255 140 0 " + std::to_string(c.weakest)), 16) << c.name;
        EXPECT_EQ(rec.Count("color4ub"), 32) << c.name;
        EXPECT_EQ(Vertices().size(), 32u * 6u) << c.name << ": the same cells";
        EXPECT_EQ(COpenGLTerrainRenderer::GetOverlayDivisor(), 1) << c.name << ": back to 1 after the pass";
        for (int i = rec.Find("begin 4"); i >= 0; --i)
            if (rec.calls[size_t(i)].rfind("useprogram", 0) == 0) {
                EXPECT_EQ(rec.calls[size_t(i)], "useprogram 0") << c.name << ": the wash draws without a program";
                break;
            }
    }
    ASSERT_NE(renderer.ExistingDetailState(), nullptr);
    EXPECT_TRUE(renderer.ExistingDetailState()->IsBuilt());
    // The half-strength block outside the window, in wrap display: (57 + 38) / 3.
    renderer.SetTerrainWindow({17, 0, 0, true, true, 8, 8});
    rec.calls.clear();
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_EQ(rec.Count("color4ub 255 140 0 31"), 16);
}

TEST_F(ShadedWaterFixture, WithoutTheWaterShadingTheWashKeepsItsStrength)
{
    // No GLSL: the detail state is made, fails, and the wash is drawn whole.
    renderer.DrawWaterStrengthOverlay(&track, 50);
    ASSERT_NE(renderer.ExistingDetailState(), nullptr) << "made when missing";
    EXPECT_FALSE(renderer.ExistingDetailState()->IsBuilt());
    EXPECT_EQ(rec.Count("color4ub 255 140 0 153"), 16);

    // GLSL, but the water mask is over this card's limit: not shaded either.
    rec.WithShaders();
    rec.maxTextureSize = 32;
    renderer.EndFrame();
    device.ReplaceContext(); // a new context builds the shaders and reads the limit
    ASSERT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
    renderer.SetCamera(64 * 8, 64 * 8, 2000, 8, 8, 0, -300);
    renderer.SetWindowTransform(32, 24);
    renderer.SetTerrainWindow({17, 0, 0, true, false, 8, 8});
    rec.calls.clear();
    renderer.DrawWaterStrengthOverlay(&track, 50);
    EXPECT_TRUE(renderer.ExistingDetailState()->IsBuilt());
    EXPECT_EQ(rec.Count("color4ub 255 140 0 153"), 16);
    EXPECT_EQ(rec.Count("color4ub 255 140 0 38"), 16);
}
