// The Vegetation Aids against the recording GL table: corridor bands and
// discs in the corridor colour, checkpoint discs in their own, the depth
// offset and blending around them, and the trunk boxes of nearby trees.

#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/GLVegetation.h"
#include "render/TextureDB.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct AidsFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    AidsFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(5));
        for (TruckEntry& truck : track.trucks)
            truck.x = truck.z = 0;
        EXPECT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
        renderer.SetCamera(64 * 8, 64 * 8, 2000, 8, 8, 0, -300);
        renderer.SetWindowTransform(32, 24);
        EXPECT_TRUE(renderer.HasCachedWorldTransform());
        renderer.SetTerrainWindow({17, 0, 0, true, false, 8, 8});
    }
    ~AidsFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    std::vector<std::array<float, 3>> Vertices(int from = 0) const
    {
        std::vector<std::array<float, 3>> out;
        for (std::size_t i = std::size_t(from); i < rec.calls.size(); ++i) {
            std::array<float, 3> v{};
            if (std::sscanf(rec.calls[i].c_str(), "vertex %f %f %f", &v[0], &v[1], &v[2]) == 3)
                out.push_back(v);
        }
        return out;
    }
};

} // namespace

TEST_F(AidsFixture, CorridorsTrucksAndCheckpointsInTheirColours)
{
    track.vegetation.corridorFt = 20.0f;
    CourseSegment* s = track.mainCourse.InsertSegment(0);
    ASSERT_NE(s, nullptr);
    *s = CourseSegment{};
    s->startX = 8 * 64;
    s->startZ = 8 * 64;
    s->endX = 10 * 64;
    s->endZ = 8 * 64;
    s->startY = s->endY = 5;
    track.trucks[1].x = 9 * 64;
    track.trucks[1].z = 9 * 64;
    auto checkpoint = std::make_unique<TrackObject>();
    checkpoint->type = kObjectCheckpoint;
    checkpoint->x = 12 * 64;
    checkpoint->z = 8 * 64;
    track.objects.Set(3, std::move(checkpoint));

    rec.calls.clear();
    renderer.DrawVegetationAids(&track);
    const int offset = rec.Find("polygonoffset -2 -2");
    ASSERT_GE(offset, 0);
    EXPECT_LT(rec.Find("enable 32823"), offset);
    EXPECT_LT(rec.Find("depthmask 0"), offset);
    EXPECT_LT(rec.Find("blendfunc 770 771"), offset);
    const int corridor = rec.Find("color4ub 255 200 40 72");
    const int clearing = rec.Find("color4ub 255 120 200 72");
    ASSERT_GT(corridor, offset);
    ASSERT_GT(clearing, corridor);
    EXPECT_EQ(rec.Count("begin 7"), 1) << "one band";
    EXPECT_EQ(rec.Count("begin 6"), 2 + 1 + 1) << "segment ends, the truck, the checkpoint";
    // A disc is its centre and 13 rim points, the first repeated.
    const auto v = Vertices(rec.Find("begin 6"));
    ASSERT_GE(v.size(), 14u);
    const float r = 20.0f * 128.0f;
    EXPECT_EQ(v[0], (std::array<float, 3>{0.0f, 0.0f, 960.0f}));
    EXPECT_EQ(v[1], (std::array<float, 3>{r, 0.0f, 960.0f}));
    EXPECT_EQ(v[13], v[1]);
    EXPECT_NEAR(v[4][1], r, 0.01f) << "a quarter turn after three steps of twelve";
    // After the fills: offset and blending off, depth writes back on.
    EXPECT_GT(rec.Find("disable 32823", clearing), clearing);
    EXPECT_GT(rec.Find("depthmask 1", clearing), clearing);
    EXPECT_EQ(rec.Count("begin 1"), 0) << "no trunk boxes without a vegetation pass";
}

TEST_F(AidsFixture, TrunkBoxesOfVisibleTreesFollowTheirTrunkExtents)
{
    // Looking straight down; a cell whose centre is on the screen.
    renderer.SetCamera(64 * 8, 64 * 8, 4000, 8, 8, 0, 1800);
    renderer.SetWindowTransform(32, 24);
    int cellX = -1, cellZ = -1;
    for (int z = 0; z < 48 && cellX < 0; ++z)
        for (int x = 0; x < 48 && cellX < 0; ++x) {
            int sx = 0, sy = 0;
            float depth = 0;
            if (renderer.ProjectToScreen({(x - 8) * 4096.0f + 2048, (z - 8) * 4096.0f + 2048, 960}, sx, sy, &depth) &&
                depth > 100 && sx > 4 && sx < 60 && sy > 4 && sy < 44) {
                cellX = x;
                cellZ = z;
            }
        }
    if (cellX < 0)
        GTEST_SKIP() << "no cell centre of this camera lands on the screen";
    track.vegetation.corridorFt = 0.0f;
    PlantedTree tree;
    tree.x = cellX * 8192 + 4096;
    tree.z = cellZ * 8192 + 4096;
    tree.y = 256 * 10;
    tree.rotation = 16384; // a quarter turn
    tree.scale = 4096;
    tree.species = 0;
    track.vegetation.trees.push_back(tree);

    renderer.DisplayOptions().vegetationAids = 1;
    renderer.DrawVegetation(&track);
    VegetationRenderer* v = renderer.GetVegetationRenderer();
    ASSERT_NE(v, nullptr);
    VegetationBucket bucket;
    bucket.tileX = cellX;
    bucket.tileZ = cellZ;
    bucket.first = 0;
    bucket.count = 1;
    bucket.radius = 512;
    v->treeBuckets = {bucket};
    v->speciesCount = 1;
    PlantModelList& near = v->nearLists[0];
    near.trunkValid = true;
    near.trunk.radius = 256 * 4; // 4 ft across
    near.trunk.height = 256 * 12;
    near.trunk.base = 0;
    near.trunk.distinctTrunk = true;
    near.trunk.baseFound = true;

    rec.calls.clear();
    renderer.DrawVegetationAids(&track);
    ASSERT_EQ(rec.Count("begin 1"), 1);
    EXPECT_GE(rec.Find("color3ub 255 160 0"), 0);
    const auto lines = Vertices(rec.Find("begin 1"));
    ASSERT_EQ(lines.size(), 24u) << "four bottom, four top and four vertical edges";
    const TrunkFeet feet = TrunkExtentsToFeet(near.trunk, tree.y, tree.scale);
    const float h = float(feet.diameter / 2 * 128);
    const float cx = float(tree.x / 2.0 - 8 * 4096), cz = float(tree.z / 2.0 - 8 * 4096);
    // Corner (-h, -h) turned a quarter: x' = cx + a cos + b sin = cx - h, z' = cz - a sin + b cos = cz + h.
    EXPECT_NEAR(lines[0][0], cx - h, 0.5f);
    EXPECT_NEAR(lines[0][1], cz + h, 0.5f);
    EXPECT_FLOAT_EQ(lines[0][2], float(feet.base * 96));
    EXPECT_FLOAT_EQ(lines[2][2], float((feet.base + feet.height) * 96));
    EXPECT_FLOAT_EQ(lines[5][2], float((feet.base + feet.height) * 96));

    // A trunk not found at the base shows red.
    near.trunk.baseFound = false;
    rec.calls.clear();
    renderer.DrawVegetationAids(&track);
    EXPECT_GE(rec.Find("color3ub 255 64 64"), 0);
    // Beyond the species count: nothing.
    v->speciesCount = 0;
    rec.calls.clear();
    renderer.DrawVegetationAids(&track);
    EXPECT_EQ(rec.Count("begin 1"), 0);
}
