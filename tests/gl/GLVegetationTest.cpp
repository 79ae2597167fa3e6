// Trees and grass against the recording GL table: near and far models chosen
// by distance with the cross-fade, thinned grass, chunk lists baked once and
// rebuilt after a change, the list budget and the per-frame grass cap.

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"
#include "support/TriangleModelBin.h"
#include "track/TrackPOD.h"
#include "view/ModelBytes.h"
#include "view/ModelMesh.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <tuple>

namespace {

std::vector<uint8_t> BinFile(int32_t low)
{
    return testmodels::TriangleBinFile(low);
}

// A small untextured model: a tetrahedron (solid) or a flat card (thin).
void MakeMesh(CPolyMesh& mesh, bool card, uint8_t colour)
{
    if (card) {
        mesh.AddVertexXYZ(-100, 0, 0, 0);
        mesh.AddVertexXYZ(100, 0, 0, 0);
        mesh.AddVertexXYZ(0, 0, 400, 0);
        mesh.AddTriangleABC(0, 1, 2, 0);
    } else {
        mesh.AddVertexXYZ(-100, -100, 0, 0);
        mesh.AddVertexXYZ(100, -100, 0, 0);
        mesh.AddVertexXYZ(0, 100, 0, 0);
        mesh.AddVertexXYZ(0, 0, 400, 0);
        mesh.AddTriangleABC(0, 1, 3, 0);
        mesh.AddTriangleABC(1, 2, 3, 0);
        mesh.AddTriangleABC(2, 0, 3, 0);
    }
    for (int i = 0; i < mesh.GetTriangleCount(); ++i)
        mesh.SetTriangleColour(i, {0, 0, 0, colour});
}

constexpr int kCell = 128;    // the camera's cell
constexpr double kFt = 128.0; // renderer units a foot

struct VegetationFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;
    CPolyMesh nearMesh, farMesh, cardMesh, grassMesh;
    // The horizontal world direction the camera looks along, and the one to its side.
    std::array<double, 2> ahead{}, side{};
    double depthFactor = 1.0;

    VegetationFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        MakeMesh(nearMesh, false, 10);
        MakeMesh(farMesh, false, 11);
        MakeMesh(cardMesh, true, 12);
        MakeMesh(grassMesh, false, 13);
        AddModel(0, "TREE.BIN", 0, &nearMesh);
        AddModel(1, "TREEFAR.BIN", -128, &farMesh);
        AddModel(2, "CARD.BIN", 0, &cardMesh);
        AddModel(3, "GRASS.BIN", 0, &grassMesh);
        EXPECT_EQ(renderer.BeginFrame(&device, 640, 480, &textures, 0, 0, 0), 1);
        // A level camera at the middle of cell 128, 50 ft up: the pitch whose
        // view runs along a horizontal world axis (into the screen is eye -z).
        double best = 0;
        for (int pitch : {900, -900, 1800, 0, 2700}) {
            renderer.SetCamera(kCell * 64 + 32, kCell * 64 + 32, 100, kCell, kCell, 0, pitch);
            renderer.SetWindowTransform(320, 240);
            const AxisSet& a = renderer.GetCachedWorldTransform().axes;
            best = 0;
            for (const std::array<double, 2>& d : {std::array<double, 2>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const double v[3] = {a[0] * d[0] + a[3] * d[1], a[1] * d[0] + a[4] * d[1],
                                     a[2] * d[0] + a[5] * d[1]};
                const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                if (v[2] / length < best) {
                    best = v[2] / length;
                    ahead = d;
                    // Ranges are measured in eye units scaled by the first axis; the
                    // depth axis is longer, so a foot ahead counts for more.
                    depthFactor = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) / length;
                }
            }
            if (best < -0.99)
                break;
        }
        EXPECT_LT(best, -0.99);
        side = {ahead[1], -ahead[0]};
        renderer.SetPerspective(320, 240);
        EXPECT_TRUE(renderer.HasCachedWorldTransform());
        renderer.SetTerrainWindow({65, kCell - 32, kCell - 32, false, true, kCell, kCell});
        renderer.DisplayOptions().showVegetation = 1;
        renderer.DisplayOptions().showGrass = 1;
    }
    ~VegetationFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    void AddModel(int slot, const std::string& name, int32_t low, CPolyMesh* mesh)
    {
        auto model = std::make_unique<CTrackModel>();
        ASSERT_TRUE(model->LoadFromBytes(BinFile(low), name));
        model->displayMesh = mesh;
        track.models.Set(slot, std::move(model));
    }
    // A tree `feet` ahead of the camera as the ranges measure it and `across`
    // feet to its side (1/256 ft).
    PlantedTree TreeAt(double feet, double across, uint16_t species, uint16_t rotation = 0)
    {
        const double cx = (kCell * 64 + 32) * 64.0, cz = cx; // renderer units
        PlantedTree t;
        const double along = feet * depthFactor;
        t.x = int32_t(std::lround(2 * (cx + (ahead[0] * along + side[0] * across) * kFt)));
        t.z = int32_t(std::lround(2 * (cz + (ahead[1] * along + side[1] * across) * kFt)));
        t.species = species;
        t.rotation = rotation;
        t.scale = 4096;
        return t;
    }
    GrassClump ClumpAt(double feet, double across, uint16_t species)
    {
        const PlantedTree t = TreeAt(feet, across, species);
        GrassClump c;
        c.tileX = uint16_t(t.x >> 13);
        c.tileZ = uint16_t(t.z >> 13);
        c.offsetX = uint8_t((t.x & 8191) >> 5);
        c.offsetZ = uint8_t((t.z & 8191) >> 5);
        c.species = species;
        c.scale = 48; // 1.0
        return c;
    }
    void Frame()
    {
        rec.calls.clear();
        rec.matrices.clear();
        renderer.DrawVegetation(&track);
    }
    const VegetationRenderer& Veg() const { return *renderer.GetVegetationRenderer(); }
    int Calls(unsigned list) const { return rec.Count("calllist " + std::to_string(list)); }
};

VegetationSpecies Species(const char* model, const char* far, uint8_t kind, uint8_t flags)
{
    VegetationSpecies s;
    s.name = model;
    s.farModel = far;
    s.kind = kind;
    s.flags = flags;
    return s;
}

TEST_F(VegetationFixture, NearAndFarModelsByDistanceWithTheCrossFade)
{
    std::vector<PlantedTree> trees;
    trees.push_back(TreeAt(100, 0, 0));  // near
    trees.push_back(TreeAt(1200, 0, 0)); // far
    for (int i = 0; i < 400; ++i)        // half-way through the 900..1000 ft fade
        trees.push_back(TreeAt(950, -20 + i * 0.1, 0));
    trees.push_back(TreeAt(940, 0, 1)); // hard switch at 950 ft
    trees.push_back(TreeAt(960, 0, 1));
    trees.push_back(TreeAt(1200, 0, 2)); // no far model: near at any distance
    trees.push_back(TreeAt(100, 0, 7));  // no such species: skipped
    track.vegetation.SetPlanted({Species("TREE.BIN", "TREEFAR.BIN", 0, kSpeciesCrossFade),
                                 Species("TREE.BIN", "TREEFAR.BIN", 0, 0), Species("TREE.BIN", "", 0, 0)},
                                std::move(trees), {});
    Frame();
    const VegetationRenderer& v = Veg();
    ASSERT_TRUE(v.nearLists[0].valid);
    ASSERT_TRUE(v.farLists[0].valid);
    EXPECT_FALSE(v.farLists[2].valid);
    const unsigned near0 = v.nearLists[0].list, far0 = v.farLists[0].list;
    const unsigned near1 = v.nearLists[1].list, far1 = v.farLists[1].list;
    const unsigned near2 = v.nearLists[2].list;
    EXPECT_EQ(Calls(near1), 1);
    EXPECT_EQ(Calls(far1), 1);
    EXPECT_EQ(Calls(near2), 1);
    const int nearCount = Calls(near0), farCount = Calls(far0);
    EXPECT_EQ(nearCount + farCount, 402);
    EXPECT_GT(nearCount, 1 + 150);
    EXPECT_GT(farCount, 1 + 150);
    EXPECT_EQ(rec.Count("pushattrib"), rec.Count("popattrib"));
    // The same trees fade every frame.
    Frame();
    EXPECT_EQ(Calls(near0), nearCount);
    EXPECT_EQ(Calls(far0), farCount);
    EXPECT_EQ(rec.Count("newlist"), 0) << "model lists are kept across frames";

    // A far tree stands lower by the difference of the models' bases (scale 1, 0.75 of it).
    int32_t nearLow = 0, farLow = 0;
    ASSERT_TRUE(GetBinModelLowestY(BinFile(0), &nearLow, nullptr));
    ASSERT_TRUE(GetBinModelLowestY(BinFile(-128), &farLow, nullptr));
    EXPECT_DOUBLE_EQ(v.frame.baseOffset[0], (nearLow - farLow) / 2.0);
}

TEST_F(VegetationFixture, FarRecordsNeedBothModelsToInstanceAndFacingCardsTurn)
{
    // A far model whose file the instancing check refuses: the species has no far model.
    auto bad = std::make_unique<CTrackModel>();
    ASSERT_TRUE(bad->LoadFromBytes(
        std::vector<uint8_t>{20, 0, 0, 0, 255, 255, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        "BADFAR.BIN"));
    bad->displayMesh = &farMesh;
    track.models.Set(9, std::move(bad));
    track.vegetation.SetPlanted({Species("TREE.BIN", "BADFAR.BIN", 0, kSpeciesCrossFade),
                                 Species("CARD.BIN", "TREEFAR.BIN", 0, kSpeciesFacing)},
                                {TreeAt(1200, 0, 0), TreeAt(100, 0, 1, 16384)}, {});
    Frame();
    const VegetationRenderer& v = Veg();
    EXPECT_FALSE(v.farLists[0].valid);
    EXPECT_EQ(Calls(v.nearLists[0].list), 1);
    EXPECT_EQ(v.farLists[1].model, nullptr) << "a facing species has no far model";
    // The facing card turns to the camera: its y column has no screen-x part,
    // whatever the tree's own rotation.
    ASSERT_EQ(rec.matrices.size(), 2u);
    const std::vector<float>& card = rec.matrices.back();
    EXPECT_NEAR(card[4], 0.0f, 1e-5);
}

TEST_F(VegetationFixture, APlantedSampleTreeStandsUpright)
{
    // The view's mesh of the sample .BIN tree (48 ft tall, 4 ft wide), as the renderer gets it.
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(SampleTreeModelBytes(), "TREE48.BIN"));
    CTrackModel& tree = *model;
    track.models.Set(5, std::move(model));
    CTextureDB modelList;
    ModelMeshBuild build = BuildModelMeshData(track, tree, modelList);
    ASSERT_TRUE(build.mesh);
    tree.displayMesh = build.mesh.get();
    renderer.RegisterModelMesh(build.mesh.get(), build.positions.data(), build.vertexCount);
    track.vegetation.SetPlanted({Species("TREE48.BIN", "", 0, 0)}, {TreeAt(100, 0, 0)}, {});
    Frame();
    const PlantModelList& record = Veg().nearLists[0];
    ASSERT_TRUE(record.valid);
    EXPECT_EQ(Calls(record.list), 1);
    EXPECT_NEAR(record.heightSpan, kSampleTreeHeight * kPlantModelZScale, 1.0);
    EXPECT_NEAR(record.horizontalRadius, kSampleTreeHalfWidth, 1.0);
    EXPECT_FALSE(record.thin);

    // Through the plant's matrix the crown is straight above the foot on the screen.
    ASSERT_EQ(rec.matrices.size(), 1u);
    const std::vector<float>& m = rec.matrices.back();
    auto eye = [&m](double x, double y, double z) {
        return std::array<double, 3>{m[0] * x + m[4] * y + m[8] * z + m[12],
                                     m[1] * x + m[5] * y + m[9] * z + m[13],
                                     m[2] * x + m[6] * y + m[10] * z + m[14]};
    };
    double lowY = 1e30, highY = -1e30, lowX = 1e30, highX = -1e30;
    for (int i = 0; i < build.vertexCount; ++i) {
        const std::array<double, 3> p =
            eye(build.positions[std::size_t(i) * 3], build.positions[std::size_t(i) * 3 + 1],
                build.positions[std::size_t(i) * 3 + 2]);
        lowY = std::min(lowY, p[1]);
        highY = std::max(highY, p[1]);
        lowX = std::min(lowX, p[0]);
        highX = std::max(highX, p[0]);
    }
    const std::array<double, 3> foot = eye(0, 0, 0), crown = eye(0, 0, kSampleTreeHeight);
    EXPECT_GT(crown[1] - foot[1], 0.9 * (highY - lowY));
    EXPECT_GT(highY - lowY, 6 * (highX - lowX)) << (highY - lowY) << " x " << (highX - lowX);
    EXPECT_NEAR(crown[0], foot[0], 1e-3 * (highY - lowY));
    EXPECT_NEAR(crown[2], foot[2], 1e-3 * (highY - lowY)) << "as far from the eye as the foot";
    renderer.PurgeMeshLists(build.mesh.get());
    tree.displayMesh = nullptr;
}

TEST_F(VegetationFixture, DistantGrassThinsAndNothingPastItsRangeIsDrawn)
{
    std::vector<GrassClump> clumps;
    for (int i = 0; i < 200; ++i)
        clumps.push_back(ClumpAt(300, -10 + i * 0.1, 0)); // all drawn
    for (int i = 0; i < 1000; ++i)
        clumps.push_back(ClumpAt(900, -50 + i * 0.1, 0)); // about 40 % drawn
    for (int i = 0; i < 100; ++i)
        clumps.push_back(ClumpAt(1050, i * 0.1, 0)); // none
    track.vegetation.SetPlanted({Species("GRASS.BIN", "", 1, 0)}, {}, std::move(clumps));
    Frame();
    const unsigned grass = Veg().nearLists[0].list;
    const int drawn = Calls(grass);
    EXPECT_GT(drawn, 200 + 300);
    EXPECT_LT(drawn, 200 + 500);
    Frame();
    EXPECT_EQ(Calls(grass), drawn) << "the same clumps every frame";
    // Show Grass off: nothing.
    renderer.DisplayOptions().showGrass = 0;
    Frame();
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(VegetationFixture, ChunkListsAreBakedOnceAndRebuiltAfterAnyChange)
{
    renderer.SetFastPaths(1);
    std::vector<PlantedTree> trees;
    // 300 trees in one chunk about 200 ft ahead (so most are not in the sampled hash), then a facing card.
    for (int i = 0; i < 300; ++i)
        trees.push_back(TreeAt(200 + (i % 10), (i / 10) * 0.5, 0, uint16_t(i * 100)));
    trees.push_back(TreeAt(205, 1, 1));
    track.vegetation.SetPlanted({Species("TREE.BIN", "TREEFAR.BIN", 0, kSpeciesCrossFade),
                                 Species("CARD.BIN", "", 0, kSpeciesFacing)},
                                std::move(trees), {});
    Frame();
    const VegetationRenderer& v = Veg();
    const unsigned near0 = v.nearLists[0].list, card = v.nearLists[1].list;
    // Three model lists (near, far, card) and one chunk list (entry 0: all near) were compiled.
    EXPECT_EQ(rec.Count("newlist"), 4);
    int chunk = -1;
    for (size_t c = 0; c < v.chunkLists.size(); ++c)
        if (v.chunkLists[c][0].list)
            chunk = int(c);
    ASSERT_GE(chunk, 0);
    const VegetationChunkList& entry = v.chunkLists[size_t(chunk)][0];
    EXPECT_TRUE(entry.ok);
    EXPECT_EQ(entry.instances, 300);
    EXPECT_EQ(entry.vertices, 300 * 3 * 3);
    EXPECT_EQ(v.listedVertices[0], 300 * 9);
    EXPECT_EQ(Calls(entry.list), 1);
    EXPECT_EQ(Calls(near0), 0) << "the near trees are in the chunk list";
    EXPECT_EQ(Calls(card), 1) << "the facing card is drawn per plant after the list";
    EXPECT_EQ(GetVegetationListStats(&renderer).nearTreeVertices, 2700);
    EXPECT_EQ(GetVegetationListStats(nullptr).nearTreeVertices, 0);

    // The baked vertices are the model's through each tree's transform,
    // relative to the chunk's corner: the first tree (rotation 0, scale 1),
    // its first corner (-100, -100, 0), which the mesh holds x 64.
    const PlantedTree& t0 = track.vegetation.trees[0];
    const int cx = chunk % 64, cz = chunk / 64;
    const int compiled = rec.Find("newlist " + std::to_string(entry.list));
    ASSERT_GE(compiled, 0);
    EXPECT_EQ(rec.calls[size_t(rec.Find("vertex ", compiled))],
              "vertex " + RecordingGL::Num(float(t0.x / 2.0 - cx * 16384 - 6400)) + " " +
                  RecordingGL::Num(float(t0.z / 2.0 - cz * 16384 - 6400)) + " 0");
    // Every listed vertex reaches the list.
    const int end = rec.Find("endlist", compiled);
    ASSERT_GT(end, compiled);
    int listed = 0;
    for (int i = compiled; i < end; ++i)
        listed += rec.calls[size_t(i)].rfind("vertex ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(listed, 2700);

    Frame();
    EXPECT_EQ(rec.Count("newlist"), 0) << "kept across frames";
    const unsigned baked = entry.list;
    EXPECT_EQ(Calls(baked), 1);
    const uint64_t bucketsBuilt = v.treeRebuilds;

    // An in-place edit of a tree the sampled hash does not look at.
    PlantedTree moved = track.vegetation.trees[1];
    moved.rotation = 12345;
    ASSERT_TRUE(track.vegetation.SetTree(1, moved));
    Frame();
    EXPECT_EQ(v.treeRebuilds, bucketsBuilt + 1) << "the revision counter rebuilds the buckets";
    EXPECT_EQ(rec.Count("newlist"), 1) << "the chunk list is baked again";
    EXPECT_EQ(rec.Find("deletelists " + std::to_string(baked)) >= 0, true);
    EXPECT_EQ(v.listedVertices[0], 2700) << "the old list's charge was taken back";

    // A change of the plant types (the transparency setting) rebuilds it too.
    renderer.SetDisplayOptions(0, 1, 0);
    Frame();
    EXPECT_GE(rec.Count("newlist"), 1);
}

TEST_F(VegetationFixture, GrassChunksInsideTheUnthinnedRangeAreBakedAndSeeInPlaceEdits)
{
    renderer.SetFastPaths(1);
    std::vector<GrassClump> clumps;
    for (int i = 0; i < 500; ++i)
        clumps.push_back(ClumpAt(200 + (i % 20) * 0.5, (i / 20) * 0.5, 0));
    std::stable_sort(clumps.begin(), clumps.end(), [](const GrassClump& a, const GrassClump& b) {
        return std::tie(a.tileZ, a.tileX) < std::tie(b.tileZ, b.tileX);
    });
    track.vegetation.SetPlanted({Species("GRASS.BIN", "", 1, 0)}, {}, std::move(clumps));
    Frame();
    const VegetationRenderer& v = Veg();
    const unsigned grass = v.nearLists[0].list;
    EXPECT_EQ(Calls(grass), 0) << "all clumps are in the chunk's list";
    EXPECT_EQ(v.listedVertices[2], 500 * 9);
    EXPECT_EQ(rec.Count("newlist"), 2);
    Frame();
    EXPECT_EQ(rec.Count("newlist"), 0);

    // A clump the sampled hash skips, changed in place through the model.
    GrassClump changed = track.vegetation.clumps[1];
    changed.rotation = 77;
    ASSERT_TRUE(track.vegetation.SetClump(1, changed));
    Frame();
    EXPECT_EQ(rec.Count("newlist"), 1) << "the chunk's box and hash are made again after the bucket rebuild";
    EXPECT_EQ(v.listedVertices[2], 500 * 9);
}

TEST_F(VegetationFixture, FarChunksUseTheFarListAndStraddlingChunksStayPerPlant)
{
    renderer.SetFastPaths(1);
    std::vector<PlantedTree> trees;
    for (int i = 0; i < 20; ++i)
        trees.push_back(TreeAt(1300 + i, 0, 0)); // well past 1000 ft
    for (int i = 0; i < 20; ++i)
        trees.push_back(TreeAt(930 + i * 2, 30, 0)); // straddles the fade
    track.vegetation.SetPlanted({Species("TREE.BIN", "TREEFAR.BIN", 0, kSpeciesCrossFade)}, std::move(trees),
                                {});
    Frame();
    const VegetationRenderer& v = Veg();
    int farEntries = 0, nearEntries = 0;
    for (const auto& entries : v.chunkLists) {
        farEntries += entries[1].list != 0;
        nearEntries += entries[0].list != 0;
    }
    EXPECT_GE(farEntries, 1);
    EXPECT_EQ(nearEntries, 0);
    EXPECT_EQ(v.listedVertices[1], 20 * 9);
    // The straddling trees were drawn one by one, with both models.
    EXPECT_EQ(Calls(v.nearLists[0].list) + Calls(v.farLists[0].list), 20);
}

TEST_F(VegetationFixture, TheBudgetRefusesAChunkOnceAndItIsDrawnPerPlant)
{
    renderer.SetFastPaths(1);
    // Two chunks of 10 trees each: 90 vertices a chunk. The budget is left room for one.
    std::vector<PlantedTree> trees;
    for (int i = 0; i < 10; ++i)
        trees.push_back(TreeAt(150 + i, 0, 0));
    for (int i = 0; i < 10; ++i)
        trees.push_back(TreeAt(150 + i, 200, 0));
    std::sort(trees.begin(), trees.end(), [](const PlantedTree& a, const PlantedTree& b) {
        return std::tie(a.z, a.x) < std::tie(b.z, b.x);
    });
    track.vegetation.SetPlanted({Species("TREE.BIN", "TREEFAR.BIN", 0, kSpeciesCrossFade)}, std::move(trees),
                                {});
    Frame(); // makes the renderer and bakes both
    VegetationRenderer& v = *renderer.GetVegetationRenderer();
    ASSERT_EQ(v.listedVertices[0], 180);
    renderer.ReleaseVegetationChunkLists();
    EXPECT_EQ(v.listedVertices[0], 0);
    const int64_t most = int64_t(64) * 1024 * 1024 / 20;
    v.listedVertices[2] = most - 90 - 89; // room for one chunk, not for two
    Frame();
    EXPECT_EQ(v.refusedChunks, 1);
    EXPECT_EQ(v.listedVertices[0], 90);
    EXPECT_EQ(Calls(v.nearLists[0].list), 10) << "the refused chunk's trees, one by one";
    EXPECT_EQ(GetVegetationListStats(&renderer).refusedChunks, 1);
    Frame();
    EXPECT_EQ(v.refusedChunks, 1) << "refused once";
    EXPECT_EQ(rec.Count("newlist"), 0);
    EXPECT_EQ(Calls(v.nearLists[0].list), 10);
    // Releasing the lists forgets the refusal.
    renderer.ReleaseVegetationChunkLists();
    v.listedVertices[2] = 0;
    Frame();
    EXPECT_EQ(v.refusedChunks, 0);
    EXPECT_EQ(v.listedVertices[0], 180);
}

TEST_F(VegetationFixture, PerPlantGrassIsCappedAtSixtyThousandClumpsAFrame)
{
    renderer.SetFastPaths(1);
    // A window that cuts through the clumps' chunk, so the chunk is drawn per plant.
    const GrassClump probe = ClumpAt(500, 0, 0);
    const int firstX = probe.tileX & ~3, firstZ = probe.tileZ & ~3;
    renderer.SetTerrainWindow({34, firstX + 1, firstZ + 1, false, false, kCell, kCell});
    std::vector<GrassClump> clumps;
    auto cellAt = [&](int dx, int dz, int n) {
        GrassClump c = probe;
        c.tileX = uint16_t(firstX + dx);
        c.tileZ = uint16_t(firstZ + dz);
        for (int i = 0; i < n; ++i) {
            c.offsetX = uint8_t(i % 200);
            clumps.push_back(c);
        }
    };
    cellAt(0, 0, 5); // outside the window: the chunk is partial
    cellAt(1, 1, 30000);
    cellAt(2, 1, 30000);
    cellAt(3, 1, 30000);
    track.vegetation.SetPlanted({Species("GRASS.BIN", "", 1, 0)}, {}, std::move(clumps));
    Frame();
    const unsigned grass = Veg().nearLists[0].list;
    EXPECT_EQ(Calls(grass), 60000) << "20,000 of each of the three buckets";
    EXPECT_EQ(rec.Count("newlist"), 1) << "only the model list";

    // 60,001 in buckets of 30,000 and 30,001: shares round up, so all are drawn.
    clumps.clear();
    cellAt(0, 0, 5);
    cellAt(1, 1, 30000);
    cellAt(2, 1, 30001);
    track.vegetation.SetPlanted(track.vegetation.species, {}, std::move(clumps));
    Frame();
    EXPECT_EQ(Calls(grass), 60001);
}

TEST_F(VegetationFixture, NothingWithoutWorldTransformOrWithBothOptionsOff)
{
    track.vegetation.SetPlanted({Species("TREE.BIN", "", 0, 0)}, {TreeAt(100, 0, 0)}, {});
    renderer.DisplayOptions().showVegetation = 0;
    renderer.DisplayOptions().showGrass = 0;
    Frame();
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(renderer.GetVegetationRenderer(), nullptr);
    renderer.DisplayOptions().showVegetation = 1;
    renderer.SetTerrainWindow({1, 0, 0, false, false, 0, 0});
    Frame();
    EXPECT_TRUE(rec.calls.empty()) << "a window under 2 cells";
}

TEST_F(VegetationFixture, AMeshGoingAwayDropsItsPlantRecords)
{
    track.vegetation.SetPlanted({Species("TREE.BIN", "TREEFAR.BIN", 0, kSpeciesCrossFade)},
                                {TreeAt(100, 0, 0)}, {});
    Frame();
    ASSERT_TRUE(Veg().nearLists[0].valid);
    renderer.PurgeMeshLists(&nearMesh);
    EXPECT_FALSE(Veg().nearLists[0].valid);
    EXPECT_FALSE(Veg().modelListsValid);
    Frame();
    EXPECT_TRUE(Veg().nearLists[0].valid) << "resolved and built again";
    renderer.FlushTerrainAndModelLists();
    EXPECT_EQ(Veg().nearLists[0].list, 0u);
    renderer.DropVegetationAndMasks();
    EXPECT_EQ(Veg().speciesCount, -1);
    EXPECT_TRUE(Veg().treeBuckets.empty());
}

} // namespace
