/*
 * Builds small meshes by hand and checks that vertices, triangles, texture bindings and draw lists
 * stay consistent while they are edited, bound, projected and picked. Vertices go in first, since
 * a triangle names them by index, and the mesh resolves those indices into pointers that must
 * follow growth and removal. The picking and sharing tests also depend on the process-wide raster
 * target: it is set first, vertices are placed around its centre, and Project runs before a pick.
 */
#include "render/PolyMesh.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using rendertest::ResetRasterState;

// A vertex that projects through the identity stack onto screen pixel (sx, sy)
// at depth 512 (the focal length, so world offsets are pixel offsets).
int ScreenVertex(CPolyMesh& mesh, int sx, int sy)
{
    // The offsets come from the current target, so ResetRasterState has to run first. On a 200 by
    // 100 target, pixel (20, 20) gives x = 20 - 100 = -80 and y = 20 - 50 = -30.
    const RasterTarget& t = GetRasterTarget();
    return mesh.AddVertexXYZ(sx - t.halfWidth, sy - t.halfHeight, 512, 0);
}

TEST(PolyMeshTest, VerticesAreStoredInMeshUnits)
{
    CPolyMesh mesh;
    ASSERT_EQ(mesh.AddVertexXYZ(1, 2, 3, 77), 0);
    const MeshVertex* v = mesh.GetVertex(0);
    ASSERT_NE(v, nullptr);
    // Stored coordinates are world units times 64, so 1, 2, 3 become 64, 128, 192;
    // GetVertexPosition converts them back.
    EXPECT_EQ(v->x, 64);
    EXPECT_EQ(v->y, 128);
    EXPECT_EQ(v->z, 192);
    FixedPoint3 p;
    ASSERT_TRUE(mesh.GetVertexPosition(0, p));
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(p.z, 3);
    mesh.SetVertexY(0, -1);
    mesh.GetVertexPosition(0, p);
    EXPECT_EQ(p.y, -1);
    EXPECT_EQ(mesh.GetVertexValue(0), 77);
    // Index 1 is one past the only vertex: the value lookup answers -1 and the position lookup
    // returns false.
    EXPECT_EQ(mesh.GetVertexValue(1), -1);
    EXPECT_FALSE(mesh.GetVertexPosition(1, p));
    EXPECT_EQ(mesh.NearestVertex({0, 0, 0}), 0);
    CPolyMesh empty;
    EXPECT_EQ(empty.NearestVertex({0, 0, 0}), -1);
    EXPECT_EQ(empty.NearestTriangle({0, 0, 0}), -1);
}

TEST(PolyMeshTest, TrianglesRefuseBadCornersAndStayResolvedAsArraysGrow)
{
    CPolyMesh mesh;
    for (int i = 0; i < 3; ++i)
        mesh.AddVertexXYZ(i, 0, 0, 0);
    // Corner 3 is one past the last vertex. The refused call leaves nothing behind, as the next
    // triangle still gets index 0.
    EXPECT_EQ(mesh.AddTriangleABC(0, 1, 3, 0), -1);
    ASSERT_EQ(mesh.AddTriangleABC(0, 1, 2, 5), 0);
    const MeshTriangle* t = mesh.GetTriangle(0);
    EXPECT_EQ(t->flags, kTriDrawn);
    EXPECT_EQ(t->shade, 255);
    EXPECT_EQ(t->colour, (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // Growing the vertex array past its first 16 keeps the corner pointers right.
    for (int i = 0; i < 40; ++i)
        mesh.AddVertexXYZ(100 + i, 0, 0, 0);
    t = mesh.GetTriangle(0);
    EXPECT_EQ(t->vertices[2], mesh.GetVertex(2));
    EXPECT_EQ(mesh.GetTriangleValue(0), 5);
    EXPECT_EQ(mesh.GetTriangleValue(1), -1);
    EXPECT_EQ(mesh.NearestTriangle({0, 0, 0}), 0);
}

TEST(PolyMeshTest, RemovingATriangleRemovesItsUnusedVertices)
{
    CPolyMesh mesh;
    for (int i = 0; i < 4; ++i)
        mesh.AddVertexXYZ(i, i, i, 10 + i);
    mesh.AddTriangleABC(0, 1, 2, 0);
    // Vertices 0 to 2 go with their only triangle. Vertex 3 never belonged to one, yet it stays
    // and moves down to index 0, recognised by its value 13.
    mesh.RemoveTriangle(0);
    EXPECT_EQ(mesh.GetTriangleCount(), 0);
    ASSERT_EQ(mesh.GetVertexCount(), 1);
    EXPECT_EQ(mesh.GetVertexValue(0), 13);

    // Shared corners stay; later corners and indices move down.
    CPolyMesh two;
    for (int i = 0; i < 5; ++i)
        two.AddVertexXYZ(i, 0, 0, i);
    two.AddTriangleABC(0, 1, 2, 0);
    two.AddTriangleABC(2, 3, 4, 1);
    // Vertex 2 is shared, so only 0 and 1 go. Old vertices 2, 3, 4 become 0, 1, 2, and the
    // surviving triangle needs its corners, its own index and its vertex pointers all renumbered
    // to match.
    two.RemoveTriangle(0);
    ASSERT_EQ(two.GetTriangleCount(), 1);
    std::array<int32_t, 3> corners;
    ASSERT_TRUE(two.GetTriangleCorners(0, corners));
    EXPECT_EQ(corners, (std::array<int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(two.GetTriangle(0)->index, 0);
    EXPECT_EQ(two.GetTriangle(0)->vertices[0], two.GetVertex(0));
    EXPECT_EQ(two.GetVertexValue(0), 2);
}

TEST(PolyMeshTest, FlipAndTextureBinding)
{
    CTextureDB db;
    std::vector<uint8_t> px(32 * 32, 4);
    db.Add(px, 32, 32, "rock");
    db.Add(px, 32, 32, "sand");
    CPolyMesh mesh;
    for (int i = 0; i < 3; ++i)
        mesh.AddVertexXYZ(i, i * i, 0, 0);
    mesh.AddTriangleABC(0, 1, 2, 0);
    mesh.SetTriangleUVs(0, {1, 2, 3, 4, 5, 6});
    const MeshTriangle before = *mesh.GetTriangle(0);
    mesh.FlipTriangle(0);
    // A flip swaps the second and third corners together with their coordinate pairs, (3, 4) and
    // (5, 6), so each corner keeps its texel. Corner 0 stays put, and a second flip undoes the
    // first.
    EXPECT_EQ(mesh.GetTriangle(0)->corners, (std::array<int32_t, 3>{0, 2, 1}));
    EXPECT_EQ(mesh.GetTriangle(0)->uv, (std::array<int32_t, 6>{1, 2, 5, 6, 3, 4}));
    mesh.FlipTriangle(0);
    EXPECT_EQ(mesh.GetTriangle(0)->corners, before.corners);
    EXPECT_EQ(mesh.GetTriangle(0)->uv, before.uv);
    EXPECT_EQ(mesh.GetTriangle(0)->vertices, before.vertices);

    mesh.SetTriangleTexture(0, "sand");
    // Setting a texture by name also replaces the earlier coordinates 1 to 6 with the default
    // corners.
    EXPECT_EQ(mesh.GetTriangle(0)->uv, (std::array<int32_t, 6>{0, 0, 255, 0, 255, 255}));
    EXPECT_EQ(mesh.GetTriangle(0)->texture, nullptr); // no list bound yet
    mesh.BindTextureDB(&db, false);
    EXPECT_EQ(mesh.GetTriangle(0)->texture, db.Get(1));
    mesh.SetTriangleTextureIndex(0, 0);
    EXPECT_EQ(mesh.GetTriangle(0)->TextureName(), "rock");
    EXPECT_EQ(mesh.GetTriangle(0)->texture, db.Get(0));
    // Index 9 is past the two textures: the pointer is cleared but the old name stays, so the name
    // alone does not tell whether a texture is bound.
    mesh.SetTriangleTextureIndex(0, 9);
    EXPECT_EQ(mesh.GetTriangle(0)->TextureName(), "rock");
    EXPECT_EQ(mesh.GetTriangle(0)->texture, nullptr);
    mesh.SetTriangleTextureName(0, "missing");
    EXPECT_EQ(mesh.GetTriangle(0)->texture, nullptr);
    mesh.SetTriangleTextureFromDB(0, 1);
    EXPECT_EQ(mesh.GetTriangle(0)->texture, db.Get(1));
}

TEST(PolyMeshTest, BindingMatchesColoursToThePalette)
{
    CTextureDB db;
    std::array<CTextureDB::PaletteEntry, 256> entries{};
    for (auto& e : entries)
        e = {200, 200, 200, 0};
    entries[5] = {10, 20, 30, 0}; // red, green, blue
    db.SetPaletteFromEntries(entries);
    CPolyMesh mesh;
    for (int i = 0; i < 3; ++i)
        mesh.AddVertexXYZ(i, 0, 0, 0);
    mesh.AddTriangleABC(0, 1, 2, 0);
    mesh.AddTriangleABC(0, 1, 2, 0);
    mesh.SetTriangleColour(0, {32, 22, 12, 0}); // blue, green, red: (12, 22, 32)
    // Entry 5 is by far the closest colour, but the match has a tolerance and does not simply take
    // the nearest, so this triangle ends with index 0. The first triangle, 2 away in each channel,
    // is accepted.
    mesh.SetTriangleColour(1, {30, 20, 14, 0}); // (14, 20, 30): red is 4 away
    mesh.BindTextureDB(&db, true);
    EXPECT_EQ(mesh.GetTriangle(0)->colour[3], 5);
    EXPECT_EQ(mesh.GetTriangle(1)->colour[3], 0);
}

TEST(PolyMeshTest, PicksReadTheLastProjection)
{
    ResetRasterState(200, 100);
    CPolyMesh mesh;
    const int q = ScreenVertex(mesh, 20, 20), r = ScreenVertex(mesh, 60, 20);
    const int s = ScreenVertex(mesh, 60, 60), p = ScreenVertex(mesh, 20, 60);
    mesh.AddTriangleABC(q, r, s, 0);
    mesh.AddTriangleABC(q, s, p, 0);
    CMatrixStack stack;
    mesh.Project(&stack, false);

    FixedPoint3 world;
    // The square's diagonal runs from (20, 20) to (60, 60). Pixel (50, 30) lies on the upper right
    // side, triangle 0, and (30, 50) on the lower left, triangle 1.
    EXPECT_EQ(mesh.PickTriangleAtScreen(50, 30, &world), 0);
    // Pixel offsets from the centre (100, 50) are world offsets at depth 512.
    EXPECT_EQ(world.x, -50);
    EXPECT_EQ(world.y, -20);
    EXPECT_EQ(world.z, 512);
    EXPECT_EQ(mesh.PickTriangleAtScreen(30, 50), 1);
    EXPECT_EQ(mesh.PickTriangleAtScreen(10, 50), -1);
    EXPECT_EQ(mesh.PickTriangleAtScreen(-1, 50), -1);
    EXPECT_EQ(mesh.PickVertexAtScreen(57, 25), r);
    EXPECT_EQ(mesh.PickVertexAtScreen(22, 58), p);

    // Only vertices: the nearest projected one within 64 pixels.
    CPolyMesh points;
    ScreenVertex(points, 10, 10);
    points.Project(&stack, false);
    // The limit is inclusive: 64 pixels away still hits, 65 misses. The last case is on the limit
    // even if its offsets are summed, 30 + 34 = 64.
    EXPECT_EQ(points.PickVertexAtScreen(10 + 64, 10), 0);
    EXPECT_EQ(points.PickVertexAtScreen(10 + 65, 10), -1);
    EXPECT_EQ(points.PickVertexAtScreen(10 + 30, 10 + 34), 0);
}

TEST(PolyMeshTest, SharedArraysProjectIntoTheirOwnList)
{
    ResetRasterState(200, 100);
    CPolyMesh owner;
    const int a = ScreenVertex(owner, 20, 20), b = ScreenVertex(owner, 60, 20), c = ScreenVertex(owner, 20, 60);
    owner.AddTriangleABC(a, b, c, 0);
    CPolyMesh view;
    owner.ShareArraysWith(view);
    EXPECT_EQ(view.GetTriangleCount(), 1);
    // The view uses the owner's storage itself, not a copy, and may not add to it. Only the draw
    // list is separate, so projecting the view leaves the owner's list empty.
    EXPECT_EQ(view.GetVertex(0), owner.GetVertex(0));
    EXPECT_EQ(view.AddVertexXYZ(0, 0, 0, 0), -1);
    CMatrixStack stack;
    view.Project(&stack, false);
    EXPECT_EQ(view.GetFarEnd(), owner.GetTriangle(0));
    EXPECT_EQ(owner.GetFarEnd(), nullptr);
}

} // namespace
