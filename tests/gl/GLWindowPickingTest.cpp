// The terrain window's vertices and picks: screen points over a flat fixture
// terrain against the ground points worked out here from the eye ray, on an
// 8-bit and a 16-bit grid, up to the world's edge.

#include "gl/GLWindowPicking.h"
#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using V3 = std::array<double, 3>;

TEST(WindowPickingGeometry, MatrixInverseAndRectangleTests)
{
    std::array<double, 9> inv{};
    ASSERT_EQ(gl::Invert3x3({2, 0, 0, 0, 4, 0, 1, 0, 1}, inv), 1);
    const std::array<double, 9> expected{0.5, 0, 0, 0, 0.25, 0, -0.5, 0, 1};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(inv[i], expected[i], 1e-12) << i;
    inv.fill(7);
    EXPECT_EQ(gl::Invert3x3({1, 2, 3, 2, 4, 6, 0, 0, 1}, inv), 0) << "singular";
    EXPECT_EQ(inv[0], 7) << "left untouched";

    struct Case
    {
        double x, y;
        int outside;
    };
    for (const Case& c : {Case{5, 5, 0}, Case{0, 0, 0}, Case{10, 20, 0}, Case{-0.5, 5, 1}, Case{10.5, 5, 1},
                          Case{5, -1, 1}, Case{5, 21, 1}})
        EXPECT_EQ(gl::PointOutsideRect(c.x, c.y, 0, 10, 0, 20), c.outside) << c.x << "," << c.y;
    EXPECT_EQ(gl::SegmentOutsideRect(-5, 0, -1, 30, 0, 10, 0, 20), 1) << "both left";
    EXPECT_EQ(gl::SegmentOutsideRect(-5, 30, 30, 30, 0, 10, 0, 20), 1) << "both above";
    EXPECT_EQ(gl::SegmentOutsideRect(-5, 5, 30, 5, 0, 10, 0, 20), 0) << "crosses";
    EXPECT_EQ(gl::SegmentOutsideRect(-5, 10, 5, 30, 0, 10, 0, 20), 0) << "misses, yet not rejected";
}

TEST(WindowPickingGeometry, ScreenTrianglesCountTheirEdgesAndRefuseDegenerates)
{
    // Either winding; edges and corners are inside.
    for (int flip = 0; flip < 2; ++flip) {
        const double x2 = flip ? 0 : 10, y2 = flip ? 10 : 0, x3 = flip ? 10 : 0, y3 = flip ? 0 : 10;
        EXPECT_EQ(gl::PointInScreenTriangle(2, 2, 0, 0, x2, y2, x3, y3), 1);
        EXPECT_EQ(gl::PointInScreenTriangle(5, 5, 0, 0, x2, y2, x3, y3), 1) << "on the hypotenuse";
        EXPECT_EQ(gl::PointInScreenTriangle(0, 0, 0, 0, x2, y2, x3, y3), 1) << "a corner";
        EXPECT_EQ(gl::PointInScreenTriangle(6, 6, 0, 0, x2, y2, x3, y3), 0);
    }
    std::array<double, 3> w{};
    ASSERT_EQ(gl::ScreenBarycentric(2, 3, 0, 0, 10, 0, 0, 10, w), 1);
    // Weights of the corners (0,0), (10,0), (0,10): 0.5, 0.2, 0.3.
    EXPECT_NEAR(w[0], 0.5, 1e-12);
    EXPECT_NEAR(w[1], 0.2, 1e-12);
    EXPECT_NEAR(w[2], 0.3, 1e-12);
    EXPECT_EQ(gl::ScreenBarycentric(-0.005, 3, 0, 0, 10, 0, 0, 10, w), 1) << "within the tolerance";
    EXPECT_EQ(gl::ScreenBarycentric(-0.05, 3, 0, 0, 10, 0, 0, 10, w), 0);
    EXPECT_EQ(gl::ScreenBarycentric(1, 1, 0, 0, 5, 5, 10, 10, w), 0) << "degenerate";
}

TEST(WindowPickingGeometry, EyeRayHitsNearTrianglesButNeverEdgeOn)
{
    const V3 down{0, 0, -1};
    double t = 0;
    std::array<double, 3> w{};
    // A triangle 100 units in front of the eye, facing it.
    ASSERT_EQ(gl::RayHitsTriangle(down, {-10, -10, -100}, {30, -10, -100}, {-10, 30, -100}, t, w), 1);
    EXPECT_NEAR(t, 100, 1e-9);
    EXPECT_NEAR(w[0], 0.5, 1e-9);
    EXPECT_NEAR(w[1], 0.25, 1e-9);
    EXPECT_NEAR(w[2], 0.25, 1e-9);
    EXPECT_EQ(gl::RayHitsTriangle(down, {-10, -10, -4}, {30, -10, -4}, {-10, 30, -4}, t, w), 0)
        << "nearer than the near distance";
    EXPECT_EQ(gl::RayHitsTriangle(down, {-10, 0, -50}, {10, 0, -100}, {0, 0, -150}, t, w), 0) << "edge-on";
    EXPECT_EQ(gl::RayHitsTriangle(down, {5, 5, -100}, {30, 5, -100}, {5, 30, -100}, t, w), 0) << "beside it";
}

struct PickFixture : ::testing::Test
{
    static constexpr int kWidth = 200, kHeight = 150;
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    PickFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        std::vector<uint8_t> pixels(16 * 16, 5);
        textures.Add(pixels, 16, 16, "grass");
        EXPECT_EQ(renderer.BeginFrame(&device, kWidth, kHeight, &textures, 0, 0, 0), 1);
        FlatHeights(0);
    }
    ~PickFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    void FlatHeights(uint8_t h)
    {
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, h);
    }
    // The camera above cell (cx, cz), looking down and ahead (pitch 1800 looks straight down);
    // the pass centres its window there.
    void Frame(int cx, int cz, int n, int altitude = 600, int yaw = 0, int pitch = 1500)
    {
        renderer.SetCamera(cx * 64 + 32, cz * 64 + 32, altitude, cx, cz, yaw, pitch);
        ASSERT_EQ(renderer.DrawTerrain(kWidth / 2, kHeight / 2, &track, &textures, cx, cz, n, 0, 0, 0, 3, 0), 1);
    }
    // Where the eye ray through the pixel meets the plane z = height (renderer
    // units relative to the origin cell), from the frame's world transform.
    V3 GroundUnder(int sx, int sy, double height) const
    {
        const GLTransform& w = renderer.GetCachedWorldTransform();
        // Rows of M: eye = M p + t with the axes as M's columns.
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = w.axes[size_t(c * 3 + r)];
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        auto solve = [&](const V3& b) { // Cramer's rule for M p = b
            V3 p{};
            for (int k = 0; k < 3; ++k) {
                double a[3][3];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        a[r][c] = c == k ? b[size_t(r)] : m[r][c];
                p[size_t(k)] = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                                a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                                a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0])) /
                               det;
            }
            return p;
        };
        const double f = renderer.GetFocalLength();
        const V3 d = solve({(sx - kWidth / 2) / f, (kHeight / 2 - sy) / f, -1.0});
        const V3 e = solve({-double(w.t[0]), -double(w.t[1]), -double(w.t[2])});
        const double s = (height - e[2]) / d[2];
        return {e[0] + s * d[0], e[1] + s * d[1], height};
    }
    // Window square and triangle of a ground point (relative to the centre cell).
    int TriangleOf(const V3& p, int n) const
    {
        const int half = (n - 1) >> 1;
        const double gx = p[0] / 4096.0 + half, gy = p[1] / 4096.0 + half;
        const int j = int(std::floor(gx)), i = int(std::floor(gy));
        const double fx = gx - j, fy = gy - i;
        return 2 * (j + (n - 1) * i) + (fx < fy ? 1 : 0);
    }
    // The vertex a pick reports: on the fine grid the square's corner nearest
    // to the point; from the triangle walk the triangle's corner of largest weight.
    int NearestVertexOf(const V3& p, int n, bool fine) const
    {
        const int half = (n - 1) >> 1;
        const double gx = p[0] / 4096.0 + half, gy = p[1] / 4096.0 + half;
        const int j = int(std::floor(gx)), i = int(std::floor(gy));
        const double fx = gx - j, fy = gy - i;
        if (fine) // in 1/16,384 of a cell, as the grid walk measures
            return (j + (fx * 16384 > 8191 ? 1 : 0)) + n * (i + (fy * 16384 > 8191 ? 1 : 0));
        const int a = j + n * i, b = j + 1 + n * i, c = j + 1 + n * (i + 1), e = j + n * (i + 1);
        const std::array<int, 3> corners = fx >= fy ? std::array<int, 3>{a, b, c} : std::array<int, 3>{a, c, e};
        const std::array<double, 3> w =
            fx >= fy ? std::array<double, 3>{1 - fx, fx - fy, fy} : std::array<double, 3>{1 - fy, fx, fy - fx};
        size_t best = 0;
        for (size_t k = 1; k < 3; ++k)
            if (w[k] > w[best])
                best = k;
        return corners[best];
    }
};

TEST_F(PickFixture, WindowVertexArraysOnlyGrowAndRefuseHugeCounts)
{
    EXPECT_EQ(renderer.EnsureWindowVertexArrays(100), 1);
    EXPECT_EQ(renderer.GetGroundVertices().size(), 100u);
    EXPECT_EQ(renderer.EnsureWindowVertexArrays(50), 1);
    EXPECT_EQ(renderer.GetGroundVertices().size(), 100u) << "never shrinks";
    EXPECT_EQ(sizeof(COpenGLTerrainRenderer::WindowVertex), 40u);
    EXPECT_EQ(renderer.EnsureWindowVertexArrays(107374183), 0);
    EXPECT_TRUE(renderer.GetGroundVertices().empty());
    EXPECT_TRUE(renderer.GetWaterVertices().empty());
    EXPECT_EQ(renderer.EnsureWindowVertexArrays(9), 1);
}

TEST_F(PickFixture, WindowVerticesTakeHeightsFromTheGridAndKeepThemWhileTheKeyHolds)
{
    uint8_t* h = track.terrain.GetHeights8();
    h[10 * 256 + 11] = 7; // cell (11, 10)
    track.SetWaterLevel(10);
    renderer.SetCamera(12 * 64, 12 * 64, 3000, 12, 12, 0, 1500);
    renderer.BuildWindowVertices(&track, 12, 12, 5, 100, 75);
    const auto& g = renderer.GetGroundVertices();
    const auto& w = renderer.GetWaterVertices();
    // Vertex j + 5 i is cell (10 + j, 10 + i), at ((j - 2) x 4096, (i - 2) x 4096).
    EXPECT_EQ(g[1].world, (Vec3f{-4096, -8192, 7 * 192.0f}));
    EXPECT_EQ(w[1].world, (Vec3f{-4096, -8192, float(track.GetWaterLevel()) * 48.0f}));
    EXPECT_EQ(g[24].world, (Vec3f{8192, 8192, 0}));
    EXPECT_EQ(renderer.GetWindowRebuildCounter(), 1u);
    renderer.BuildWindowVertices(&track, 12, 12, 5, 100, 75);
    EXPECT_EQ(renderer.GetWindowRebuildCounter(), 1u) << "same window and heights";
    h[12 * 256 + 12] = 9;
    renderer.BuildWindowVertices(&track, 12, 12, 5, 100, 75);
    EXPECT_EQ(renderer.GetWindowRebuildCounter(), 2u);
    EXPECT_EQ(g[12].world[2], 9 * 192.0f);

    // Near the world's corner: cells down to -3 wrap, further out the ground is 0.
    renderer.BuildWindowVertices(&track, 1, 2, 11, 100, 75);
    // Vertex (j, i) is cell (j - 4, i - 3); cell (-1, -4) is beyond the band, (-1, -3) inside it.
    EXPECT_EQ(g[3 + 11 * 0].world[2], 0.0f) << "cell (-1, -3) has byte 0 at (255, 253)";
    h[253 * 256 + 255] = 40;
    renderer.BuildWindowVertices(&track, 1, 2, 11, 100, 75);
    EXPECT_EQ(g[3].world[2], 40 * 192.0f) << "cell (-1, -3) wraps to (255, 253)";
    h[253 * 256 + 252] = 50;
    renderer.BuildWindowVertices(&track, 1, 2, 11, 100, 75);
    EXPECT_EQ(g[0].world[2], 0.0f) << "cell (-4, -3) lies beyond the band";

    // 16-bit grids: three quarters of the 16-bit height, rounded.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    track.terrain.GetHeights16()[12 * 256 + 12] = 1001;
    track.terrain.MarkHeightsChanged();
    renderer.BuildWindowVertices(&track, 12, 12, 5, 100, 75);
    EXPECT_EQ(g[12].world[2], float((3 * 1001 + 2) >> 2));
}

TEST_F(PickFixture, ScreenPointsPickTheGroundPointTriangleAndVertexBelowThem)
{
    FlatHeights(10);
    const int n = 33;
    for (int mode : {0, 1}) {
        if (mode == 1) {
            ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
            for (int i = 0; i < 256 * 256; ++i)
                track.terrain.GetHeights16()[i] = 2560; // 10 x 256, as the bytes were
            track.terrain.MarkHeightsChanged();
        }
        Frame(64, 64, n);
        EXPECT_EQ(renderer.IsFineGridTrack(), mode);
        const double ground = 10 * 192.0;
        for (auto [sx, sy] : std::vector<std::pair<int, int>>{{100, 75}, {37, 120}, {160, 90}, {121, 60}}) {
            const V3 p = GroundUnder(sx, sy, ground);
            std::array<int, 3> point{};
            std::array<int, 3> fraction{9, 9, 9};
            const int triangle = renderer.PickTerrainPoint(sx, sy, point, &fraction);
            ASSERT_GE(triangle, 0) << mode << ": " << sx << "," << sy;
            EXPECT_EQ(triangle, TriangleOf(p, n)) << mode << ": " << sx << "," << sy;
            EXPECT_NEAR(point[0], p[0] / 64.0, 1.01) << mode << ": " << sx << "," << sy;
            EXPECT_NEAR(point[1], p[1] / 64.0, 1.01) << mode << ": " << sx << "," << sy;
            EXPECT_NEAR(point[2], ground / 64.0, 3.01) << mode;
            if (mode == 0) {
                EXPECT_EQ(fraction, (std::array<int, 3>{0, 0, 0})) << "only the ray pick fills it";
            }
            EXPECT_EQ(renderer.PickTerrainTriangle(sx, sy), triangle);
            EXPECT_EQ(renderer.PickNearestVertex(sx, sy), NearestVertexOf(p, n, mode == 1))
                << mode << ": " << sx << "," << sy;
        }
    }
}

TEST_F(PickFixture, TheNearerOfTwoHitTrianglesWins)
{
    // A ridge 255 bytes high along row 58, seen from cell (64, 64) looking
    // towards -y, 10 degrees down: the eye ray meets its near slope (square
    // row 58 - 48 = 10) and behind it the far slope (row 9), which comes first
    // in the window's order.
    uint8_t* h = track.terrain.GetHeights8();
    for (int x = 0; x < 256; ++x)
        h[58 * 256 + x] = 255;
    Frame(64, 64, 33, 600, 1800, 1000);
    const int triangle = renderer.PickTerrainTriangle(100, 75);
    ASSERT_GE(triangle, 0);
    EXPECT_EQ(triangle / 2 / 32, 10);
    std::array<int, 3> point{};
    ASSERT_EQ(renderer.PickTerrainPoint(100, 75, point, nullptr), triangle);
    EXPECT_GT(point[2], 255 * 192 / 64 / 2) << "high on the slope";
    EXPECT_GT(point[1], (58 - 64) * 64) << "on the near side of the crest";
}

TEST_F(PickFixture, AHitBeyondTheWorldEdgeIsRefusedWithoutFallback)
{
    for (int mode : {0, 1}) {
        if (mode == 1) {
            // In the wrap display mode (the chunk path culls the 16-bit world before meshing it).
            ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
            renderer.SetFastPaths(1);
            renderer.SetWrapDisplayMode(1);
        }
        Frame(2, 2, 17, 3000, 0, 1800); // straight down over cell (2, 2)
        // Find the screen column where the ground crosses from cell -1 to cell 0.
        int inside = -1;
        for (int sx = 0; sx < kWidth; ++sx)
            if (GroundUnder(sx, 75, 0)[0] >= -2 * 4096.0 + 64) {
                inside = sx;
                break;
            }
        ASSERT_GT(inside, 0);
        std::array<int, 3> point{};
        ASSERT_GE(renderer.PickTerrainPoint(inside, 75, point, nullptr), 0) << mode;
        EXPECT_GE(2 * 64 + point[0], 0) << mode;
        EXPECT_FALSE(renderer.PickedOutsideWorld());
        const int outside = inside - 3;
        ASSERT_LT(GroundUnder(outside, 75, 0)[0], -2 * 4096.0);
        EXPECT_EQ(renderer.PickTerrainPoint(outside, 75, point, nullptr), -1) << mode;
        EXPECT_TRUE(renderer.PickedOutsideWorld()) << mode;
        EXPECT_EQ(renderer.PickTerrainTriangle(outside, 75), -1) << "no screen fallback";
        EXPECT_EQ(renderer.PickNearestVertex(outside, 75), -1);
    }
}

TEST_F(PickFixture, NothingUnderThePointerPicksNothing)
{
    Frame(64, 64, 9, 3000, 0, 900); // level: the upper half of the screen is sky
    EXPECT_EQ(renderer.PickTerrainTriangle(100, 2), -1);
    std::array<int, 3> point{};
    EXPECT_EQ(renderer.PickTerrainPoint(100, 2, point, nullptr), -1);
    EXPECT_FALSE(renderer.PickedOutsideWorld());
    // Every vertex 256 pixels or more away.
    EXPECT_EQ(renderer.PickNearestVertex(100, -5000), -1);
    // Without a pass there is no window to pick in.
    COpenGLTerrainRenderer fresh;
    EXPECT_EQ(fresh.PickTerrainTriangle(100, 75), -1);
    EXPECT_EQ(fresh.PickNearestVertex(100, 75), -1);
}

} // namespace
