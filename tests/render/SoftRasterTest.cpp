#include "render/PolyMesh.h"

#include "RenderTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using rendertest::Picture;
using rendertest::ResetRasterState;

// A vertex that projects through the identity stack onto pixel (sx, sy). At
// depth 512 (the focal length) a world offset is a pixel offset; at depth 1024
// it is twice one.
int ScreenVertex(CPolyMesh& mesh, int sx, int sy, int depth = 512)
{
    const RasterTarget& t = GetRasterTarget();
    return mesh.AddVertexXYZ((sx - t.halfWidth) * depth / 512, (sy - t.halfHeight) * depth / 512, depth, 0);
}

int FlatTriangle(CPolyMesh& mesh, std::array<int, 6> xy, uint8_t colour, int depth = 512)
{
    const int a = ScreenVertex(mesh, xy[0], xy[1], depth);
    const int b = ScreenVertex(mesh, xy[2], xy[3], depth);
    const int c = ScreenVertex(mesh, xy[4], xy[5], depth);
    const int t = mesh.AddTriangleABC(a, b, c, 0);
    mesh.SetTriangleColour(t, {0, 0, 0, colour});
    return t;
}

std::vector<uint8_t> Expected(int w, int h, const std::function<uint8_t(int, int)>& pixel)
{
    std::vector<uint8_t> frame(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame[size_t(y * w + x)] = pixel(x, y);
    return frame;
}

// A square (8, 8)..(40, 40) of two triangles, texel coordinates 0..32.
void TexturedSquare(CPolyMesh& mesh, const char* texture)
{
    const int q = ScreenVertex(mesh, 8, 8), r = ScreenVertex(mesh, 40, 8);
    const int s = ScreenVertex(mesh, 40, 40), p = ScreenVertex(mesh, 8, 40);
    mesh.AddTriangleABC(q, r, s, 0);
    mesh.AddTriangleABC(q, s, p, 0);
    for (int t = 0; t < 2; ++t)
        mesh.SetTriangleTexture(t, texture);
    mesh.SetTriangleUVs(0, {0, 0, 32, 0, 32, 32});
    mesh.SetTriangleUVs(1, {0, 0, 32, 32, 0, 32});
}

TEST(SoftRasterTest, FlatTexturedSquareFollowsItsRows)
{
    ResetRasterState(64, 48);
    CTextureDB db;
    std::vector<uint8_t> rows(32 * 32), columns(32 * 32);
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 32; ++u) {
            rows[size_t(v * 32 + u)] = uint8_t(1 + v);
            columns[size_t(v * 32 + u)] = uint8_t(1 + u);
        }
    db.Add(rows, 32, 32, "rows");
    db.Add(columns, 32, 32, "columns");
    CMatrixStack stack;

    CPolyMesh mesh;
    TexturedSquare(mesh, "rows");
    mesh.BindTextureDB(&db, false);
    std::vector<uint8_t> frame(64 * 48);
    mesh.ProjectAndRasterize(frame, &stack, 0);
    const auto want = Expected(64, 48, [](int x, int y) -> uint8_t {
        if (x < 8 || x > 40 || y < 8 || y > 40)
            return 0;
        return uint8_t(1 + ((y - 8) & 31)); // row 40 reads texel row 32, which wraps to 0
    });
    EXPECT_EQ(Picture(frame, 64, 48), Picture(want, 64, 48));

    // Across a row the texel column steps by one per pixel, at most one behind
    // where the reciprocal of the span is inexact.
    CPolyMesh across;
    TexturedSquare(across, "columns");
    across.BindTextureDB(&db, false);
    std::fill(frame.begin(), frame.end(), 0);
    across.ProjectAndRasterize(frame, &stack, 0);
    for (int y = 8; y <= 40; ++y)
        for (int x = 8; x < 40; ++x) {
            const int want = 1 + (x - 8);
            const int got = frame[size_t(y * 64 + x)];
            EXPECT_TRUE(got == want || got == want - 1) << x << "," << y << " got " << got;
        }
}

TEST(SoftRasterTest, TrianglesClippedAtEachScreenEdge)
{
    ResetRasterState(64, 48);
    CPolyMesh mesh;
    // Right-angled triangles with 45-degree edges, so the edge walk is exact.
    FlatTriangle(mesh, {-10, 10, 20, 10, -10, 40}, 1); // past the left edge
    FlatTriangle(mesh, {50, 10, 80, 10, 80, 40}, 2);   // past the right edge
    FlatTriangle(mesh, {30, -20, 60, -20, 30, 10}, 3); // past the top
    FlatTriangle(mesh, {30, 30, 60, 30, 30, 60}, 4);   // past the bottom
    FlatTriangle(mesh, {100, 10, 130, 10, 100, 40}, 5); // wholly outside
    FlatTriangle(mesh, {5, 30, 5, 44, 19, 44}, 6);      // wound the other way: culled
    CMatrixStack stack;
    std::vector<uint8_t> frame(64 * 48);
    mesh.ProjectAndRasterize(frame, &stack, 0);
    const auto want = Expected(64, 48, [](int x, int y) -> uint8_t {
        if (y >= 10 && y <= 40 && x <= 30 - y)
            return 1;
        if (y >= 10 && y <= 40 && x >= y + 40)
            return 2;
        if (y <= 10 && x >= 30 && x <= 40 - y)
            return 3;
        if (y >= 30 && x >= 30 && x <= 90 - y)
            return 4;
        return 0;
    });
    EXPECT_EQ(Picture(frame, 64, 48), Picture(want, 64, 48));

    // With culling off the other winding is entered too (its rows run right to
    // left, so only its top row fills).
    SetBackfaceCulling(0);
    mesh.Project(&stack, false);
    EXPECT_EQ(mesh.GetNearEnd(), mesh.GetTriangle(5));
    SetBackfaceCulling(1);
}

TEST(SoftRasterTest, SplitTriangleCoversWhatTheWholeOneCovers)
{
    ResetRasterState(160, 48);
    CTextureDB db;
    db.Add(std::vector<uint8_t>(32 * 32, 7), 32, 32, "flat");
    auto build = [&](CPolyMesh& mesh) {
        const int a = ScreenVertex(mesh, 10, 4), b = ScreenVertex(mesh, 150, 4), c = ScreenVertex(mesh, 10, 144);
        mesh.AddTriangleABC(a, b, c, 42);
        mesh.SetTriangleTexture(0, "flat");
        mesh.BindTextureDB(&db, false);
    };
    CMatrixStack stack;
    CPolyMesh mesh;
    build(mesh);
    // 140 pixels wide: split once into four pieces, each 70 wide; the piece at
    // the bottom corner lies below the target and is dropped.
    mesh.Project(&stack, false);
    int pieces = 0;
    for (const MeshTriangle* t = mesh.GetFarEnd(); t; t = t->next) {
        EXPECT_EQ(t->flags & kTriSplitPiece, kTriSplitPiece);
        EXPECT_EQ(t->index, 0);
        ++pieces;
    }
    EXPECT_EQ(pieces, 3);
    std::vector<uint8_t> split(160 * 48);
    mesh.RasterizeFilled(split, -100000, 0);
    const auto want = Expected(160, 48, [](int x, int y) -> uint8_t {
        return y >= 4 && x >= 10 && x <= 154 - y ? 7 : 0;
    });
    EXPECT_EQ(Picture(split, 160, 48), Picture(want, 160, 48));
    EXPECT_EQ(mesh.PickTriangleAtScreen(100, 10), 0);

    // Outlined: the triangle's own edges 1-0 and 2-1, not the pieces' inner edges.
    std::vector<uint8_t> outlined(160 * 48);
    mesh.ProjectAndRasterize(outlined, &stack, 9);
    EXPECT_EQ(mesh.GetNearEnd()->flags & kTriOutlineEntry, kTriOutlineEntry);
    for (int x = 10; x <= 150; ++x)
        EXPECT_EQ(outlined[size_t(4 * 160 + x)], 9) << x;
    for (int y = 4; y < 48; ++y)
        EXPECT_EQ(outlined[size_t(y * 160 + 154 - y)], 9) << y;
    EXPECT_EQ(outlined[size_t(20 * 160 + 10)], 7); // the third edge is skipped
    EXPECT_EQ(outlined[size_t(20 * 160 + 80)], 7); // a piece edge
    EXPECT_EQ(outlined[size_t(30 * 160 + 40)], 7); // the middle piece's diagonal

    // Without splitting the one triangle draws the same pixels.
    for (int i = 0; i < 5; ++i)
        CoarsenSplitSettings();
    CPolyMesh whole;
    build(whole);
    whole.Project(&stack, false);
    EXPECT_EQ(whole.GetFarEnd(), whole.GetTriangle(0));
    EXPECT_EQ(whole.GetFarEnd()->next, nullptr);
    std::vector<uint8_t> unsplit(160 * 48);
    whole.RasterizeFilled(unsplit, -100000, 0);
    EXPECT_EQ(Picture(unsplit, 160, 48), Picture(want, 160, 48));
}

TEST(SoftRasterTest, SplitTestFollowsWidthAndDepthRatio)
{
    ResetRasterState(640, 480);
    CTextureDB db;
    db.Add(std::vector<uint8_t>(32 * 32, 7), 32, 32, "flat");
    CMatrixStack stack;
    auto entries = [&](std::array<int, 6> xy, std::array<int, 3> depth) {
        CPolyMesh mesh;
        for (int k = 0; k < 3; ++k)
            ScreenVertex(mesh, xy[size_t(k * 2)], xy[size_t(k * 2 + 1)], depth[size_t(k)]);
        mesh.AddTriangleABC(0, 1, 2, 0);
        mesh.SetTriangleTexture(0, "flat");
        mesh.BindTextureDB(&db, false);
        mesh.Project(&stack, false);
        int n = 0;
        for (const MeshTriangle* t = mesh.GetFarEnd(); t; t = t->next)
            ++n;
        return n;
    };
    // 128 pixels wide at depth 128 (inside the far limit 768): split.
    EXPECT_GT(entries({256, 200, 384, 200, 256, 232}, {128, 128, 128}), 1);
    // 126 wide, depths 128 and 140 (ratio below 287 / 256): whole.
    EXPECT_EQ(entries({256, 200, 382, 200, 256, 232}, {128, 140, 128}), 1);
    // A receding triangle, 512 deep at one corner and 1024 at another: split.
    EXPECT_GT(entries({300, 200, 340, 200, 300, 240}, {512, 1024, 512}), 1);
    // Beyond the far limit nothing is split.
    EXPECT_EQ(entries({100, 200, 500, 200, 100, 240}, {800, 800, 800}), 1);
    // Largest depth 2 or less: never entered.
    CPolyMesh near;
    near.AddVertexXYZ(0, 0, 2, 0);
    near.AddVertexXYZ(1, 0, 2, 0);
    near.AddVertexXYZ(0, 1, 2, 0);
    near.AddTriangleABC(0, 1, 2, 0);
    near.Project(&stack, false);
    EXPECT_EQ(near.GetFarEnd(), nullptr);
}

TEST(SoftRasterTest, TrianglesReachingBehindTheEyeDrawOnlyPiecesInFront)
{
    ResetRasterState(64, 48);
    CTextureDB db;
    db.Add(std::vector<uint8_t>(32 * 32, 7), 32, 32, "flat");
    CPolyMesh mesh;
    mesh.AddVertexXYZ(-40, -20, 100, 0);
    mesh.AddVertexXYZ(40, -20, 100, 0);
    mesh.AddVertexXYZ(0, 20, -50, 0);
    mesh.AddTriangleABC(0, 1, 2, 0);
    mesh.SetTriangleTexture(0, "flat");
    mesh.BindTextureDB(&db, false);
    CMatrixStack stack;
    std::vector<uint8_t> frame(64 * 48);
    mesh.ProjectAndRasterize(frame, &stack, 0);
    int entries = 0;
    for (const MeshTriangle* t = mesh.GetFarEnd(); t; t = t->next, ++entries)
        for (const MeshVertex* v : t->vertices)
            EXPECT_GT(v->depth, 0);
    EXPECT_GT(entries, 0);
    EXPECT_EQ(frame[size_t(0 * 64 + 32)], 7);
}

TEST(SoftRasterTest, PainterOrderAndDepthBands)
{
    ResetRasterState(64, 48);
    CPolyMesh mesh;
    // The near triangle is entered first; the far one must still be drawn first.
    FlatTriangle(mesh, {8, 8, 40, 8, 8, 40}, 1, 512);
    FlatTriangle(mesh, {4, 4, 44, 4, 4, 44}, 2, 1024);
    CMatrixStack stack;
    mesh.Project(&stack, false);
    std::vector<uint8_t> frame(64 * 48);
    mesh.RasterizeFilled(frame, 700, 0);
    EXPECT_EQ(frame[size_t(10 * 64 + 10)], 2); // only the far band so far
    EXPECT_EQ(mesh.GetDrawCursor(), mesh.GetTriangle(0));
    mesh.RasterizeFilled(frame, -100000, 0);
    EXPECT_EQ(frame[size_t(10 * 64 + 10)], 1);
    EXPECT_EQ(frame[size_t(5 * 64 + 5)], 2);
    EXPECT_EQ(mesh.GetDrawCursor(), nullptr);

    // Without depth sorting each triangle goes ahead of the one before it: the
    // last entered is drawn first.
    SetDepthSorting(0);
    CPolyMesh unsorted;
    FlatTriangle(unsorted, {4, 4, 44, 4, 4, 44}, 2, 1024);
    FlatTriangle(unsorted, {8, 8, 40, 8, 8, 40}, 1, 512);
    std::fill(frame.begin(), frame.end(), 0);
    unsorted.ProjectAndRasterize(frame, &stack, 0);
    EXPECT_EQ(frame[size_t(10 * 64 + 10)], 2);
    SetDepthSorting(1);
}

TEST(SoftRasterTest, TextureRepeatsTransparencyAndShading)
{
    ResetRasterState(160, 48);
    CTextureDB db;
    std::vector<uint8_t> columns(64 * 64);
    for (int v = 0; v < 64; ++v)
        for (int u = 0; u < 64; ++u)
            columns[size_t(v * 64 + u)] = uint8_t(u < 8 ? 0 : 1 + u);
    db.Add(columns, 64, 64, "columns");
    CMatrixStack stack;
    CPolyMesh mesh;
    const int q = ScreenVertex(mesh, 8, 8), r = ScreenVertex(mesh, 128, 8);
    const int s = ScreenVertex(mesh, 128, 40), p = ScreenVertex(mesh, 8, 40);
    mesh.AddTriangleABC(q, r, s, 0);
    mesh.AddTriangleABC(q, s, p, 0);
    mesh.SetTriangleTexture(0, "columns");
    mesh.SetTriangleTexture(1, "columns");
    mesh.SetTriangleUVs(1, {0, 0, 255, 255, 0, 255});
    mesh.BindTextureDB(&db, false);
    std::vector<uint8_t> frame(160 * 48, 200);
    mesh.ProjectAndRasterize(frame, &stack, 0);
    // Texel coordinates 0..255 on a 64-texel texture: four repeats along a row.
    int wraps = 0;
    for (int x = 9; x <= 120; ++x)
        wraps += frame[size_t(12 * 160 + x)] < frame[size_t(12 * 160 + x - 1)];
    EXPECT_EQ(wraps, 3);

    // Transparent: texel 0 leaves the frame as it was.
    mesh.SetTriangleFlags(0, kTriDrawn | kTriTransparent);
    mesh.SetTriangleFlags(1, kTriDrawn | kTriTransparent);
    std::fill(frame.begin(), frame.end(), 200);
    mesh.ProjectAndRasterize(frame, &stack, 0);
    EXPECT_EQ(frame[size_t(12 * 160 + 9)], 200);
    EXPECT_EQ(frame[size_t(12 * 160 + 20)], 1 + (20 - 8) * 256 / 120 % 64);

    // Shading: the shade table row of the triangle's shade byte.
    std::array<std::array<uint8_t, 4>, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    std::vector<uint8_t> lookup(32768);
    for (size_t i = 0; i < lookup.size(); ++i)
        lookup[i] = uint8_t(i & 31); // channel 0, 5 bits
    BuildShadeTable(palette.data(), lookup.data());
    SetShadingEnabled(1);
    CPolyMesh flat;
    const int t = FlatTriangle(flat, {8, 8, 40, 8, 8, 40}, 160);
    flat.SetTriangleShade(t, 127); // level 128: 160 * 128 >> 11 = 10
    std::fill(frame.begin(), frame.end(), 0);
    flat.ProjectAndRasterize(frame, &stack, 0);
    EXPECT_EQ(frame[size_t(10 * 160 + 10)], 10);
    flat.SetTriangleShade(t, 255);
    flat.ProjectAndRasterize(frame, &stack, 0);
    EXPECT_EQ(frame[size_t(10 * 160 + 10)], 160);
    SetShadingEnabled(0);
}

TEST(SoftRasterTest, TargetsTallerThanSevenHundredRowsAreDrawnWhole)
{
    ResetRasterState(64, 1100);
    CPolyMesh mesh;
    FlatTriangle(mesh, {0, 0, 60, 0, 0, 1099}, 3);
    CMatrixStack stack;
    std::vector<uint8_t> frame(64 * 1100);
    mesh.ProjectAndRasterize(frame, &stack, 0);
    EXPECT_EQ(frame[size_t(1099 * 64)], 3);
    EXPECT_EQ(frame[size_t(900 * 64 + 5)], 3);
    // A frame smaller than the target is not written at all.
    std::vector<uint8_t> small(64 * 10);
    mesh.ProjectAndRasterize(small, &stack, 0);
    EXPECT_EQ(std::count(small.begin(), small.end(), 3), 0);
}

} // namespace
