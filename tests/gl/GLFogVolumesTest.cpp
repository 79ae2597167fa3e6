// The fog-volume meshes against the recording GL table: the local view and
// frame of a record, the nearest-16 rule and Draw All, the level of detail and
// its hysteresis, the cache (kept while the shape stays, rebuilt when it
// changes, slices recompiled on colour and weather), slice alphas under the
// opacity cap, and outlines alone when no grid can be had.

#include "gl/GLFogVolumes.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/TextureDB.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

GLTransform Identity()
{
    GLTransform t;
    t.set = true;
    t.axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    t.t = {0, 0, 0};
    return t;
}

// A 40 x 60 x 20 ft box with visibility 50, soft sides 4 and top 2, at the
// plan position (x, y) in renderer units, one unit per ft.
FogVolume Record(int key, float x, float y, int outline = 4)
{
    FogVolume v;
    v.key = key;
    v.outlineCount = outline;
    for (int i = 0; i < std::min(outline, FogVolume::kMaxOutline); ++i) {
        const double a = i * 2 * 3.14159265358979 / std::min(outline, FogVolume::kMaxOutline);
        v.outline[std::size_t(i)] = {x + 30 * float(std::cos(a)), y + 30 * float(std::sin(a))};
    }
    v.bottom = 0;
    v.top = 20;
    v.red = 0.5f;
    v.green = 0.25f;
    v.blue = 1.0f;
    v.shape = {40, 60, 20, 50, 0, 4, 2, 0.9f, 0, 0, 0, 0, 0};
    v.centreX = x;
    v.centreZ = y;
    v.axes = {1, 0, 0, 1};
    v.verticalScale = 1;
    v.weatherFactor = 1;
    return v;
}

TEST(FogLocalView, CameraAndViewingDirectionInTheVolumesFrame)
{
    // Eye = world + (10, 20, 30); the volume's x runs along world y (x 2 per
    // ft), its z against world x (3 per ft), its height 4 units per ft.
    GLTransform mv = Identity();
    mv.t = {10, 20, 30};
    FogVolume r = Record(1, 5, 6);
    r.axes = {0, 2, -3, 0};
    r.verticalScale = 4;
    r.bottom = 7;
    std::array<double, 3> camera{}, direction{};
    ASSERT_TRUE(ComputeFogLocalView(mv, r, camera, direction));
    EXPECT_NEAR(camera[0], -13, 1e-9);
    EXPECT_NEAR(camera[1], -9.25, 1e-9);
    EXPECT_NEAR(camera[2], 5, 1e-9);
    EXPECT_NEAR(direction[0], 0, 1e-12);
    EXPECT_NEAR(direction[1], -0.25, 1e-12);
    EXPECT_NEAR(direction[2], 0, 1e-12);
    // The matrix the volume is drawn with maps local points to the eye.
    const std::array<float, 16> m = FogLocalFrameMatrix(mv, r);
    EXPECT_EQ(m, (std::array<float, 16>{0, 2, 0, 0, 0, 0, 4, 0, -3, 0, 0, 0, 15, 26, 37, 1}));
    // A flat frame has no local view.
    r.verticalScale = 0;
    EXPECT_FALSE(ComputeFogLocalView(mv, r, camera, direction));
}

TEST(FogLocalView, NearestSixteenFarthestFirstAndDrawAll)
{
    std::vector<FogVolume> records;
    for (int i = 0; i < 17; ++i)
        records.push_back(Record(i + 1, float(100 * ((i * 7) % 17) + 50), 0)); // distances shuffled
    records.push_back(Record(99, 850, 0));                                     // ties with one of them
    const FogDrawOrder all = OrderFogVolumes(Identity(), records, true);
    ASSERT_EQ(all.drawn.size(), 18u);
    EXPECT_TRUE(all.keptOnly.empty());
    for (std::size_t i = 1; i < all.drawn.size(); ++i)
        EXPECT_GE(all.drawn[i - 1].distance, all.drawn[i].distance);
    EXPECT_NEAR(all.drawn.front().distance, 1650, 1e-9);
    // Equal distances: the later record first.
    for (std::size_t i = 0; i + 1 < all.drawn.size(); ++i) {
        if (all.drawn[i].distance == all.drawn[i + 1].distance) {
            EXPECT_GT(all.drawn[i].record, all.drawn[i + 1].record);
        }
    }

    const FogDrawOrder nearest = OrderFogVolumes(Identity(), records, false);
    ASSERT_EQ(nearest.drawn.size(), 16u);
    ASSERT_EQ(nearest.keptOnly.size(), 2u);
    EXPECT_EQ(records[std::size_t(nearest.keptOnly[0])].centreX, 1650);
    EXPECT_EQ(records[std::size_t(nearest.keptOnly[1])].centreX, 1550);
    EXPECT_EQ(nearest.drawn.front().record, all.drawn[2].record);

    // A singular frame counts as distance 0: drawn last, never sliced.
    records[3].verticalScale = 0;
    const FogDrawOrder singular = OrderFogVolumes(Identity(), records, true);
    EXPECT_EQ(singular.drawn.back().record, 3);
    EXPECT_FALSE(singular.drawn.back().viewValid);
}

TEST(FogLevels, ChosenByRatioAndKeptInsideTheirBands)
{
    EXPECT_EQ(ChooseFogLevel(0.5), 0);
    EXPECT_EQ(ChooseFogLevel(0.72), 1);
    EXPECT_EQ(ChooseFogLevel(0.8599), 1);
    EXPECT_EQ(ChooseFogLevel(0.86), 2);
    EXPECT_DOUBLE_EQ(FogLevelCosine(0), 0.65);
    EXPECT_DOUBLE_EQ(FogLevelCosine(1), 0.79);
    EXPECT_DOUBLE_EQ(FogLevelCosine(2), 0.93);
    struct Case
    {
        double ratio;
        int axis, cachedAxis, cachedLevel, expected;
    };
    const Case cases[] = {
        {0.73, 1, -1, -1, 1}, // nothing cached
        {0.71, 1, 1, 1, 1},   // kept down to 0.69
        {0.68, 1, 1, 1, 0},   //
        {0.88, 1, 1, 1, 1},   // and up to 0.89
        {0.89, 1, 1, 1, 2},   //
        {0.71, 0, 1, 1, 0},   // another axis: chosen afresh
        {0.74, 2, 2, 0, 0},   // level 0 kept below 0.75
        {0.75, 2, 2, 0, 1},   //
        {0.84, 2, 2, 2, 2},   // level 2 kept from 0.83
        {0.82, 2, 2, 2, 1},   //
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFogLevelKept(c.ratio, c.axis, c.cachedAxis, c.cachedLevel), c.expected) << c.ratio;
}

TEST(FogShapeHash, FnvOneAOverTheShapeBytes)
{
    std::array<float, 13> zero{};
    // 52 zero bytes: basis x prime 52 times (each xor with 0 changes nothing).
    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < 52; ++i)
        h *= 16777619u;
    EXPECT_EQ(HashFogShape(zero), h);
    std::array<float, 13> one = zero;
    one[0] = 1.0f; // bytes 00 00 80 3F
    uint32_t g = 0x811C9DC5u;
    for (int i = 0; i < 52; ++i) {
        const uint8_t b = i == 2 ? 0x80 : i == 3 ? 0x3F : 0;
        g = (g ^ b) * 16777619u;
    }
    EXPECT_EQ(HashFogShape(one), g);
    EXPECT_NE(HashFogShape(one), HashFogShape(zero));
}

TEST(FogSlices, ColumnsNeverExceedTheOpacityCap)
{
    std::array<float, 13> dense{40, 60, 20, 1, 0, 4, 2, 0.8f, 0, 0, 0, 0, 0}; // 3 per ft
    const FogDensityModel model = BuildFogDensityModel(dense, 0);
    FogDensityGrid grid;
    ASSERT_TRUE(SampleFogDensityGrid(model, kFogMeshSampleBudget, grid));
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<float> alpha = FogSliceAlphas(model, grid, axis, 0.79);
        ASSERT_EQ(alpha.size(), grid.samples.size());
        // The column through the middle, across the slicing axis.
        std::array<int, 3> at{grid.nx / 2, grid.ny / 2, grid.nz / 2};
        const int n = axis == 0 ? grid.nx : axis == 1 ? grid.ny : grid.nz;
        double clear = 1;
        for (int i = 0; i < n; ++i) {
            at[std::size_t(axis)] = i;
            const float a = alpha[(std::size_t(at[2]) * std::size_t(grid.ny) + std::size_t(at[1])) *
                                      std::size_t(grid.nx) +
                                  std::size_t(at[0])];
            ASSERT_GE(a, 0.0f);
            ASSERT_LE(a, 1.0f);
            clear *= 1 - a;
        }
        EXPECT_NEAR(1 - clear, 0.8, 1e-5) << "axis " << axis;
    }
    // A thin fog is not scaled: each alpha is 1 - e^-(density x thickness / cosine).
    std::array<float, 13> thin = dense;
    thin[3] = 100000;
    const FogDensityModel light = BuildFogDensityModel(thin, 0);
    FogDensityGrid g;
    ASSERT_TRUE(SampleFogDensityGrid(light, kFogMeshSampleBudget, g));
    const std::vector<float> alpha = FogSliceAlphas(light, g, 1, 0.65);
    const int x = g.nx / 2, y = 3, z = g.nz / 2;
    const double thickness = (g.ys[4] - g.ys[2]) / 2;
    const std::size_t i =
        (std::size_t(z) * std::size_t(g.ny) + std::size_t(y)) * std::size_t(g.nx) + std::size_t(x);
    EXPECT_NEAR(alpha[i], 1 - std::exp(-double(g.samples[i]) * thickness / 0.65), 1e-7);
    EXPECT_GT(alpha[i], 0.0f);
}

struct FogFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    COpenGLTerrainRenderer renderer;

    FogFixture()
    {
        FreeFogMeshCache();
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        EXPECT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
        renderer.SetCamera(64 * 8, 64 * 8, 2000, 8, 8, 0, -300);
        renderer.SetWindowTransform(32, 24);
        EXPECT_TRUE(renderer.HasCachedWorldTransform());
    }
    ~FogFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    FogMeshEntry* Entry(int key)
    {
        for (auto& e : FogMeshCache())
            if (e->key == key)
                return e.get();
        return nullptr;
    }
    // Local views as the pass computes them.
    double Distance(const FogVolume& r)
    {
        std::array<double, 3> c{}, d{};
        if (!ComputeFogLocalView(renderer.GetCachedWorldTransform(), r, c, d))
            return 0;
        return std::sqrt(c[0] * c[0] + c[2] * c[2]);
    }
    int Exact(const std::string& call) const
    {
        return int(std::count(rec.calls.begin(), rec.calls.end(), call));
    }
    std::vector<std::vector<std::array<float, 3>>> Loops(int from = 0)
    {
        std::vector<std::vector<std::array<float, 3>>> loops;
        bool inLoop = false;
        for (std::size_t i = std::size_t(from); i < rec.calls.size(); ++i) {
            const std::string& c = rec.calls[i];
            if (c == "begin 2") {
                loops.emplace_back();
                inLoop = true;
            } else if (c == "end") {
                inLoop = false;
            } else if (inLoop) {
                std::array<float, 3> v{};
                if (std::sscanf(c.c_str(), "vertex %f %f %f", &v[0], &v[1], &v[2]) == 3)
                    loops.back().push_back(v);
            }
        }
        return loops;
    }
};

TEST_F(FogFixture, NothingWithoutRecordsOrTheTerrainTransform)
{
    rec.calls.clear();
    renderer.DrawFogVolumes({}, 0);
    EXPECT_TRUE(rec.calls.empty());
    COpenGLTerrainRenderer fresh;
    const FogVolume r = Record(1, 0, 0);
    fresh.DrawFogVolumes({&r, 1}, 0);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(FogMeshCache().empty());
}

TEST_F(FogFixture, OneVolumeSlicesOutlinesAndPrism)
{
    const FogVolume r = Record(7, 0, 0);
    rec.calls.clear();
    renderer.DrawFogVolumes({&r, 1}, 0);
    ASSERT_EQ(FogMeshCache().size(), 1u);
    const FogMeshEntry& e = *FogMeshCache()[0];
    EXPECT_EQ(e.key, 7);
    EXPECT_EQ(e.shapeHash, HashFogShape(r.shape));
    EXPECT_EQ(e.gridFailed, 0);
    EXPECT_EQ(e.compiled, 1);
    EXPECT_GE(e.level, 0);
    // State first: translucent, depth-tested, no depth writes.
    EXPECT_GE(rec.Find("pushattrib " + std::to_string(0x4000 | 0x2000 | 0x100 | 0x8 | 0x4 | 0x1)), 0);
    EXPECT_GE(rec.Find("depthmask 0"), 0);
    EXPECT_GE(rec.Find("blendfunc 770 771"), 0);
    // The slices: one list of quads, called once.
    const int list = rec.Find("newlist " + std::to_string(e.list) + " ");
    ASSERT_GE(list, 0);
    EXPECT_EQ(rec.calls[std::size_t(list) + 1], "begin 7");
    EXPECT_EQ(Exact("calllist " + std::to_string(e.list)), 1);
    const int firstColour = rec.Find("color4f", list);
    float red = 0, green = 0, blue = 0, alpha = 0;
    ASSERT_EQ(std::sscanf(rec.calls[std::size_t(firstColour)].c_str(), "color4f %f %f %f %f", &red, &green,
                          &blue, &alpha),
              4);
    EXPECT_FLOAT_EQ(red, 0.5f);
    EXPECT_FLOAT_EQ(blue, 1.0f);
    // Core outline (inset by the soft sides) at the floor and the top, then the prism.
    const auto loops = Loops();
    ASSERT_EQ(loops.size(), 4u);
    EXPECT_EQ(loops[0].size(), 4u);
    EXPECT_EQ(loops[0][0], (std::array<float, 3>{-16, 0, -26}));
    EXPECT_EQ(loops[1][2], (std::array<float, 3>{16, 20, 26}));
    EXPECT_EQ(loops[2].size(), 4u);
    EXPECT_EQ(loops[2][0], (std::array<float, 3>{30, 0, 0}));
    EXPECT_EQ(loops[3][0], (std::array<float, 3>{30, 0, 20}));
    EXPECT_GE(rec.Find("color4f 0.8 0.7 1 0.85"), 0);
    EXPECT_GE(rec.Find("color4f 0.5 0.25 1 0.7"), 0);
    // The volume's frame is loaded inside a push and pop.
    EXPECT_EQ(rec.Count("pushmatrix"), 1);
    EXPECT_EQ(rec.Count("popmatrix"), 1);
    EXPECT_EQ(rec.calls.back(), "popattrib");
    EXPECT_EQ(rec.Find("linestipple"), -1) << "no falloff: no extent outline";
}

TEST_F(FogFixture, ExtentOutlineAtTheHalfDistance)
{
    FogVolume r = Record(7, 0, 0);
    r.shape[4] = 5; // halves every 5 ft: the outline at 5 ft
    rec.calls.clear();
    renderer.DrawFogVolumes({&r, 1}, 0);
    const int stipple = rec.Find("linestipple 3 43690");
    ASSERT_GE(stipple, 0);
    EXPECT_EQ(rec.calls[std::size_t(stipple) + 1], "enable " + std::to_string(gl::kLineStipple));
    const auto loops = Loops(stipple);
    ASSERT_GE(loops.size(), 1u);
    EXPECT_EQ(loops[0][0], (std::array<float, 3>{-20, 5, -30}));
    EXPECT_GE(rec.Find("disable " + std::to_string(gl::kLineStipple), stipple), 0);
    // A falloff above the top draws none.
    r.shape[4] = 30;
    rec.calls.clear();
    renderer.DrawFogVolumes({&r, 1}, 0);
    EXPECT_EQ(rec.Find("linestipple"), -1);
}

TEST_F(FogFixture, SeventeenVolumesNearestSixteenDrawnFarthestKept)
{
    std::vector<FogVolume> records;
    for (int i = 0; i < 17; ++i) {
        records.push_back(Record(i + 1, float(4096 * 3 + 700 * i), float(4096 * 2 + 300 * i)));
        records.back().shape[7] = 0; // a clear cap: lists without quads keep the log short
    }
    std::vector<std::pair<double, int>> byDistance;
    for (const FogVolume& r : records)
        byDistance.push_back({Distance(r), r.key});
    std::sort(byDistance.rbegin(), byDistance.rend());
    ASSERT_GT(byDistance[0].first, byDistance[1].first);
    const int farthest = byDistance[0].second;

    rec.calls.clear();
    renderer.DrawFogVolumes(records, 1);
    EXPECT_EQ(rec.Count("pushmatrix"), 17);
    ASSERT_EQ(FogMeshCache().size(), 17u);
    // Made in drawing order: farthest first.
    for (std::size_t i = 0; i < 17; ++i)
        EXPECT_EQ(FogMeshCache()[i]->key, byDistance[i].second);

    rec.calls.clear();
    renderer.DrawFogVolumes(records, 0);
    EXPECT_EQ(rec.Count("pushmatrix"), 16);
    EXPECT_EQ(FogMeshCache().size(), 17u) << "the farthest mesh survives";
    ASSERT_NE(Entry(farthest), nullptr);
    EXPECT_EQ(Exact("calllist " + std::to_string(Entry(farthest)->list)), 0);
    EXPECT_EQ(rec.Find("deletelists"), -1);

    // Gone from the frame: freed with its list.
    const unsigned list = Entry(farthest)->list;
    std::erase_if(records, [&](const FogVolume& r) { return r.key == farthest; });
    rec.calls.clear();
    renderer.DrawFogVolumes(records, 0);
    EXPECT_EQ(FogMeshCache().size(), 16u);
    EXPECT_EQ(Entry(farthest), nullptr);
    EXPECT_GE(rec.Find("deletelists " + std::to_string(list) + " 1"), 0);
}

TEST_F(FogFixture, OutlineCountsFewAndMany)
{
    FogVolume two = Record(1, 0, 0, 2);
    FogVolume many = Record(2, 0, 0, 48);
    many.outlineCount = 60;
    const std::array<FogVolume, 2> records{two, many};
    rec.calls.clear();
    renderer.DrawFogVolumes(records, 0);
    EXPECT_EQ(Entry(1), nullptr) << "two points draw nothing";
    ASSERT_NE(Entry(2), nullptr);
    EXPECT_EQ(rec.Count("pushmatrix"), 1);
    const auto loops = Loops();
    ASSERT_EQ(loops.size(), 4u);
    EXPECT_EQ(loops[2].size(), 48u) << "the first 48 points";
    // Verticals at every sixth point: 8 lines.
    const int lines = rec.Find("begin 1");
    ASSERT_GE(lines, 0);
    int vertices = 0;
    for (std::size_t i = std::size_t(lines) + 1; rec.calls[i] != "end"; ++i)
        ++vertices;
    EXPECT_EQ(vertices, 16);
}

TEST_F(FogFixture, ShapeChangesRebuildColourChangesRecompile)
{
    FogVolume r = Record(5, 0, 0);
    renderer.DrawFogVolumes({&r, 1}, 0);
    FogMeshEntry* e = Entry(5);
    ASSERT_NE(e, nullptr);
    const float* samples = e->grid.samples.data();
    const unsigned list = e->list;

    // The same frame again: nothing compiled.
    rec.calls.clear();
    renderer.DrawFogVolumes({&r, 1}, 0);
    EXPECT_EQ(rec.Find("newlist"), -1);
    EXPECT_EQ(Exact("calllist " + std::to_string(list)), 1);

    // Colour, then weather: the same grid, the same list compiled again.
    for (int step = 0; step < 2; ++step) {
        if (step == 0)
            r.green = 0.75f;
        else
            r.weatherFactor = 0.0f;
        rec.calls.clear();
        renderer.DrawFogVolumes({&r, 1}, 0);
        ASSERT_EQ(Entry(5), e);
        EXPECT_EQ(e->grid.samples.data(), samples);
        EXPECT_EQ(rec.Count("newlist " + std::to_string(list) + " "), 1);
        EXPECT_EQ(rec.Find("deletelists"), -1);
    }
    // A weather factor below 0.05 draws at 0.05.
    EXPECT_FLOAT_EQ(e->colour[0], 0.5f * 0.05f);
    EXPECT_FLOAT_EQ(e->colour[1], 0.75f * 0.05f);
    const int colour = rec.Find("color4f", rec.Find("newlist"));
    float red = 0, green = 0, blue = 0, alpha = 0;
    ASSERT_EQ(std::sscanf(rec.calls[std::size_t(colour)].c_str(), "color4f %f %f %f %f", &red, &green, &blue,
                          &alpha),
              4);
    EXPECT_NEAR(red, 0.025f, 1e-6);
    EXPECT_NEAR(blue, 0.05f, 1e-6);

    // One shape value: a new grid, the old list deleted.
    r.shape[5] = 6;
    rec.calls.clear();
    renderer.DrawFogVolumes({&r, 1}, 0);
    ASSERT_EQ(FogMeshCache().size(), 1u);
    e = Entry(5);
    EXPECT_EQ(e->shapeHash, HashFogShape(r.shape));
    EXPECT_DOUBLE_EQ(e->model.softSides, 6);
    EXPECT_GE(rec.Find("deletelists " + std::to_string(list) + " 1"), 0);
    EXPECT_GE(rec.Find("genlists 1"), 0);

    // A list the context lost is compiled again.
    rec.liveLists.erase(e->list);
    rec.calls.clear();
    renderer.DrawFogVolumes({&r, 1}, 0);
    EXPECT_EQ(rec.Count("newlist"), 1);

    // Released: the cache is emptied without deleting lists.
    renderer.Release();
    EXPECT_TRUE(FogMeshCache().empty());
}

TEST_F(FogFixture, VolumesWithoutAGridShowTheirOutlinesOnly)
{
    FogVolume flat = Record(3, 0, 0);
    flat.shape[2] = 0; // no height: no grid fits
    rec.calls.clear();
    renderer.DrawFogVolumes({&flat, 1}, 0);
    const FogMeshEntry* e = Entry(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->gridFailed, 1);
    EXPECT_EQ(rec.Find("newlist"), -1);
    EXPECT_EQ(rec.Find("calllist"), -1);
    EXPECT_EQ(Loops().size(), 4u) << "core outline twice and the prism";

    // A singular frame: outlines, no slices.
    FogVolume singular = Record(4, 0, 0);
    singular.axes = {0, 0, 0, 0};
    rec.calls.clear();
    renderer.DrawFogVolumes({&singular, 1}, 0);
    ASSERT_NE(Entry(4), nullptr);
    EXPECT_EQ(Entry(4)->gridFailed, 0);
    EXPECT_EQ(rec.Find("calllist"), -1);
    EXPECT_EQ(Loops().size(), 4u);
}

} // namespace
