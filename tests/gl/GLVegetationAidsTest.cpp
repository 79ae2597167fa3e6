// The Vegetation Aids against the recording GL table: corridor bands and
// discs in the corridor colour, checkpoint discs in their own, the depth
// offset and blending around them, and the trunk boxes of nearby trees.

#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "render/TextureDB.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "vegetation/Vegetation.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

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


// A tree model without faces, so its trunk is measured on the model itself:
// four base corners 1,024 apart and an apex 4,096 up (1/256 ft, magnify 1.0).
std::vector<uint8_t> PyramidBin()
{
    std::vector<uint8_t> b;
    auto w = [&b](int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    w(20);
    w(65535); // magnify
    w(2);
    w(0);
    w(5);
    const int32_t points[5][3] = {{-512, 0, -512}, {512, 0, -512}, {512, 0, 512}, {-512, 0, 512}, {0, 4096, 0}};
    for (const auto& p : points)
        for (int32_t c : p)
            w(c);
    w(0);
    return b;
}

constexpr int kCameraCell = 128;

// The trunk boxes need a camera that sees the trees: a level one, its eye 20 ft
// above the tree bases in the middle of cell 128, looking along a world axis.
struct TrunkBoxFixture : AidsFixture
{
    std::array<double, 2> ahead{}, side{};
    int32_t eyeX = 0, eyeZ = 0; // 1/256 ft

    TrunkBoxFixture()
    {
        auto model = std::make_unique<CTrackModel>();
        EXPECT_TRUE(model->LoadFromBytes(PyramidBin(), "PYRAMID.BIN"));
        track.models.Set(0, std::move(model));
        VegetationSpecies measured; // the trunk found at the model's base
        measured.name = "PYRAMID.BIN";
        measured.collide = kCollideTrunk;
        VegetationSpecies given = measured; // 1.5 ft across and 10 ft high, as the species says
        given.trunkDiameter = 96;
        given.trunkHeight = 160;
        VegetationSpecies loose = measured; // collides with its whole model: no trunk
        loose.collide = 0;
        track.vegetation.SetPlanted({measured, given, loose}, {}, {});

        const int at = kCameraCell * 64 + 32;
        renderer.SetCamera(at, at, 45, kCameraCell, kCameraCell, 0, 900);
        // The screen's centre in the middle of the 64 x 48 viewport (the frustum and the projection use it).
        renderer.SetPerspective(32, 24);
        renderer.SetWindowTransform(32, 24);
        const AxisSet& a = renderer.GetCachedWorldTransform().axes;
        double best = 0;
        for (const std::array<double, 2>& d : {std::array<double, 2>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const double v[3] = {a[0] * d[0] + a[3] * d[1], a[1] * d[0] + a[4] * d[1], a[2] * d[0] + a[5] * d[1]};
            const double into = v[2] / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (into < best) {
                best = into;
                ahead = d;
            }
        }
        EXPECT_LT(best, -0.99) << "the camera looks along the ground";
        side = {ahead[1], -ahead[0]};
        eyeX = eyeZ = at * 128;
        renderer.SetTerrainWindow({65, kCameraCell - 32, kCameraCell - 32, true, false, kCameraCell, kCameraCell});
        renderer.DisplayOptions().showVegetation = 0;
        renderer.DisplayOptions().showGrass = 0;
        renderer.DisplayOptions().vegetationAids = 1;
    }

    PlantedTree TreeAt(double feetAhead, double feetAcross, uint16_t species, uint16_t rotation = 0,
                       uint16_t scale = 4096, int32_t y = 256 * 10) const
    {
        PlantedTree t;
        t.x = eyeX + int32_t(std::lround((ahead[0] * feetAhead + side[0] * feetAcross) * 256));
        t.z = eyeZ + int32_t(std::lround((ahead[1] * feetAhead + side[1] * feetAcross) * 256));
        t.y = y;
        t.species = species;
        t.rotation = rotation;
        t.scale = scale;
        return t;
    }
    // Where the renderer puts a tree's base: origin-relative units, 4,096 a cell, 96 a foot up.
    static std::array<float, 3> Base(const PlantedTree& t)
    {
        return {float(t.x / 2.0 - kCameraCell * 4096.0), float(t.z / 2.0 - kCameraCell * 4096.0),
                float(t.y / 256.0 * 96.0)};
    }
    bool OnScreen(const PlantedTree& t) const
    {
        int x = 0, y = 0;
        float depth = 0;
        return renderer.ProjectToScreen(Base(t), x, y, &depth) && depth > 0 && x >= 0 && x < 64 && y >= 0 &&
               y < 48;
    }

    struct Box
    {
        std::vector<std::array<float, 3>> v;
        std::string colour;
    };
    // The boxes of the last drawing: runs of 24 line ends, each with the colour it was drawn in.
    std::vector<Box> Boxes() const
    {
        std::vector<Box> out;
        const int begin = rec.Find("begin 1");
        if (begin < 0)
            return out;
        EXPECT_EQ(rec.Count("begin 1"), 1) << "one run of lines";
        EXPECT_LT(rec.Find("linewidth 1"), begin);
        std::string colour;
        for (std::size_t i = std::size_t(begin) + 1; i < rec.calls.size() && rec.calls[i] != "end"; ++i) {
            const std::string& call = rec.calls[i];
            if (call.rfind("color3ub ", 0) == 0)
                colour = call.substr(9);
            std::array<float, 3> p{};
            if (std::sscanf(call.c_str(), "vertex %f %f %f", &p[0], &p[1], &p[2]) != 3)
                continue;
            if (out.empty() || out.back().v.size() == 24)
                out.push_back({{}, colour});
            EXPECT_EQ(colour, out.back().colour) << "one colour a box";
            out.back().v.push_back(p);
        }
        EXPECT_TRUE(out.empty() || out.back().v.size() == 24) << "whole boxes";
        return out;
    }
    // The box of a tree: its bottom face centred on the tree.
    static const Box* BoxOf(const std::vector<Box>& boxes, const PlantedTree& t)
    {
        const std::array<float, 3> base = Base(t);
        for (const Box& b : boxes) {
            float x = 0, z = 0;
            for (std::size_t k = 0; k < 24; k += 6) {
                x += b.v[k][0] / 4;
                z += b.v[k][1] / 4;
            }
            if (std::fabs(x - base[0]) < 2 && std::fabs(z - base[1]) < 2)
                return &b;
        }
        return nullptr;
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


TEST_F(TrunkBoxFixture, TrunkBoxesOfVisibleTreesFollowTheirTrunkExtents)
{
    // Expected by hand. The measured trunk: base 0; 30% of the 16-ft model is
    // below the 6-ft floor, so 6 ft high; the four base corners spread 4 ft and
    // the trunk is 65% of that, 665/256 ft across; a distinct trunk, since the
    // model's half width (2 ft) is below that spread. The given trunk: 1.5 ft
    // across and 10 ft high, not searched at the base.
    struct Case
    {
        PlantedTree tree;
        double h, bottom, top; // renderer units: 128 a foot across, 96 a foot up
        const char* colour;
    };
    const Case cases[] = {
        {TreeAt(60, 0, 0), 665.0 / 256 / 2 * 128, 10 * 96, 16 * 96, "255 160 0"},
        {TreeAt(90, 15, 0, 16384, 8192, 256 * 13), 665.0 / 256 * 128, 13 * 96, 25 * 96, "255 160 0"},
        {TreeAt(120, -20, 1, 8192), 0.75 * 128, 10 * 96, 20 * 96, "255 64 64"},
        {TreeAt(100, 30, 1, 49152, 2048), 0.375 * 128, 10 * 96, 15 * 96, "255 64 64"},
    };
    std::vector<PlantedTree> trees;
    for (const Case& c : cases) {
        ASSERT_TRUE(OnScreen(c.tree)) << "the fixture's camera must see tree " << trees.size();
        trees.push_back(c.tree);
    }
    const PlantedTree noTrunk = TreeAt(70, 5, 2), noSpecies = TreeAt(80, -5, 7);
    ASSERT_TRUE(OnScreen(noTrunk));
    ASSERT_TRUE(OnScreen(noSpecies));
    trees.push_back(noTrunk);
    trees.push_back(noSpecies);
    track.vegetation.SetPlanted(track.vegetation.species, trees, {});

    rec.calls.clear();
    renderer.DrawVegetation(&track);
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), std::size(cases)) << "no box without trunk collision or species";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tree at " << c.tree.x << ", " << c.tree.z);
        const Box* box = BoxOf(boxes, c.tree);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->colour, c.colour);
        // The corners (-h, -h), (h, -h), (h, h), (-h, h) turned by the tree's
        // rotation; per corner: the bottom edge, the top edge, the upright.
        const std::array<float, 3> centre = Base(c.tree);
        const double angle = c.tree.rotation * 2 * std::numbers::pi / 65536;
        const double cs = std::cos(angle), sn = std::sin(angle);
        const double square[4][2] = {{-c.h, -c.h}, {c.h, -c.h}, {c.h, c.h}, {-c.h, c.h}};
        auto corner = [&](std::size_t k) {
            const double a = square[k % 4][0], b = square[k % 4][1];
            return std::array<double, 2>{centre[0] + a * cs + b * sn, centre[1] - a * sn + b * cs};
        };
        for (std::size_t k = 0; k < 4; ++k) {
            const std::array<double, 2> p = corner(k), q = corner(k + 1);
            const std::array<double, 3> expected[6] = {{p[0], p[1], c.bottom}, {q[0], q[1], c.bottom},
                                                       {p[0], p[1], c.top},    {q[0], q[1], c.top},
                                                       {p[0], p[1], c.bottom}, {p[0], p[1], c.top}};
            for (std::size_t i = 0; i < 6; ++i)
                for (std::size_t j = 0; j < 3; ++j)
                    EXPECT_NEAR(box->v[k * 6 + i][j], expected[i][j], 1.0) << "corner " << k << " end " << i;
        }
    }
    // A quarter turn takes corner (-h, -h) to (-h, +h): x' = cx - h, z' = cz + h.
    const Box* turned = BoxOf(boxes, cases[1].tree);
    ASSERT_NE(turned, nullptr);
    EXPECT_NEAR(turned->v[0][0], Base(cases[1].tree)[0] - 665.0 / 2, 1.0);
    EXPECT_NEAR(turned->v[0][1], Base(cases[1].tree)[1] + 665.0 / 2, 1.0);

    // With the aids off the pass draws no boxes.
    renderer.DisplayOptions().vegetationAids = 0;
    rec.calls.clear();
    renderer.DrawVegetation(&track);
    EXPECT_EQ(rec.Count("begin 1"), 0);
}

TEST_F(TrunkBoxFixture, TreesOffScreenOutOfRangeOrOutsideTheWindowGetNoBox)
{
    const PlantedTree nearTree = TreeAt(60, 0, 0);
    const PlantedTree farTree = TreeAt(400, 10, 0);    // within the 600 ft (scaled) range
    const PlantedTree beyond = TreeAt(800, 0, 0);      // on screen, but out of range
    const PlantedTree behind = TreeAt(-60, 0, 0);      // behind the camera
    const PlantedTree aside = TreeAt(40, 200, 0);      // beside the view
    ASSERT_TRUE(OnScreen(nearTree));
    ASSERT_TRUE(OnScreen(farTree));
    ASSERT_TRUE(OnScreen(beyond)) << "only its distance may hide it";
    ASSERT_FALSE(OnScreen(behind));
    ASSERT_FALSE(OnScreen(aside));
    for (const PlantedTree& t : {nearTree, farTree, beyond, behind, aside}) {
        const int cellX = t.x >> 13, cellZ = t.z >> 13;
        ASSERT_TRUE(cellX >= kCameraCell - 32 && cellX <= kCameraCell + 31 && cellZ >= kCameraCell - 32 &&
                    cellZ <= kCameraCell + 31)
            << "inside the terrain window";
    }
    track.vegetation.SetPlanted(track.vegetation.species, {nearTree, farTree, beyond, behind, aside}, {});

    rec.calls.clear();
    renderer.DrawVegetation(&track);
    std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(BoxOf(boxes, nearTree), nullptr);
    EXPECT_NE(BoxOf(boxes, farTree), nullptr);

    // A terrain window away from the trees: no boxes; the wrapped display clips nothing.
    renderer.SetTerrainWindow({65, 0, 0, true, false, kCameraCell, kCameraCell});
    rec.calls.clear();
    renderer.DrawVegetation(&track);
    EXPECT_EQ(rec.Count("begin 1"), 0);
    renderer.SetTerrainWindow({65, 0, 0, true, true, kCameraCell, kCameraCell});
    rec.calls.clear();
    renderer.DrawVegetation(&track);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(BoxOf(boxes, nearTree), nullptr);
    EXPECT_NE(BoxOf(boxes, farTree), nullptr);
}
