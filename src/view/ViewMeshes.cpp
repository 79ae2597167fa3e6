/*
 * Builds the triangle meshes of the terrain window, its water sheet and single ground boxes. Build
 * lays out flat squares around the window's centre, and Refresh then writes heights, textures and
 * water visibility for the current camera cell, so Build has to run first. A window more than 64
 * vertices wide is also cut into tiles, which go through the same layout and refresh code as the
 * whole mesh. Layout and refresh share one vertex order, triangle order and diagonal rule, and
 * must change together. Box meshes are built in one go and share FaceCornerUV with the terrain.
 */
#include "view/ViewMeshes.h"

#include "track/TrackPOD.h"

#include <algorithm>

namespace {

// Indexed by corner id going round the square. The coordinates stay inside the texture's edges, 2
// to 62 for a width of 64, and corner 0 has the high second coordinate.
constexpr std::array<std::array<int32_t, 2>, 4> kUV64{{{2, 62}, {62, 62}, {62, 2}, {2, 2}}};
constexpr std::array<std::array<int32_t, 2>, 4> kUV256{{{2, 253}, {253, 253}, {253, 2}, {2, 2}}};

// Vertex (k, r) of a patch that is across + 1 vertices wide.
int PatchVertex(int k, int r, int across) { return r * (across + 1) + k; }

// Lays out a patch of the window: squares from window vertex (k0, r0), the
// split of each square by its place s in the whole window.
void LayOutPatch(CPolyMesh& mesh, int n, int k0, int r0, int across, int down, uint8_t colourIndex,
                 bool coloured)
{
    // Window vertex c lies at the origin. For n = 65, c is 32 and the vertices run from -32 * 64
    // to 32 * 64; for an even n the window reaches one square further on the positive side.
    const int c = (n - 1) / 2;
    mesh.Reserve((across + 1) * (down + 1), across * down * 2);
    // Row by row, in the order PatchVertex counts. Heights stay 0 until RefreshPatch sets them.
    for (int r = 0; r <= down; ++r)
        for (int k = 0; k <= across; ++k)
            mesh.AddVertexXYZ((k0 + k - c) * 64, (r0 + r - c) * 64, 0, 0);
    for (int r = 0; r < down; ++r) {
        for (int k = 0; k < across; ++k) {
            const int v00 = PatchVertex(k, r, across), v10 = PatchVertex(k + 1, r, across);
            const int v11 = PatchVertex(k + 1, r + 1, across), v01 = PatchVertex(k, r + 1, across);
            // Numbered over the whole window, not the patch, so a tile splits a square along the
            // same diagonal as the whole mesh. With n = 4 a row has 3 squares, so square (0, 1) is
            // number 3 and takes the odd split.
            const int s = (r0 + r) * (n - 1) + (k0 + k);
            int a = 0, b = 0;
            // Wound so that the terrain faces up into the software camera.
            if (s % 2 == 0) {
                // Even squares are cut from v00 to v11, odd ones from v10 to v01. Two triangles
                // per square, added in order, let RefreshPatch find them as square * 2 and square
                // * 2 + 1.
                a = mesh.AddTriangleABC(v00, v11, v10, 0);
                b = mesh.AddTriangleABC(v00, v01, v11, 0);
            } else {
                a = mesh.AddTriangleABC(v00, v01, v10, 0);
                b = mesh.AddTriangleABC(v10, v01, v11, 0);
            }
            if (coloured) {
                mesh.SetTriangleColour(a, {96, 0, 96, colourIndex});
                mesh.SetTriangleColour(b, {96, 0, 96, colourIndex});
            }
        }
    }
}

// Corner ids (0 at (k, r), 1 (k+1, r), 2 (k+1, r+1), 3 (k, r+1)) of a square's two triangles.
std::array<std::array<int, 3>, 2> SquareCornerIds(int s)
{
    // Must list the corners in the same order as the triangles in LayOutPatch, or the texture
    // coordinates land on the wrong vertices.
    if (s % 2 == 0)
        return {{{0, 2, 1}, {0, 3, 2}}};
    return {{{0, 3, 1}, {1, 3, 2}}};
}

// Rewrites the heights, textures and flags of a patch that LayOutPatch made with the same n, k0,
// r0, across and down; vertices and triangles are neither added nor removed.
void RefreshPatch(CPolyMesh& terrain, CPolyMesh& water, CTrackPOD& track, int n, int k0, int r0, int across,
                  int down, int cameraCellX, int cameraCellY, bool showWater)
{
    const CTerrainGrid& grid = track.terrain;
    const int cells = grid.GetCells();
    const int shift = grid.GetLog2Cells();
    const uint16_t* tiles = grid.GetTileMap();
    const CTextureDB* list = terrain.GetTextureDB();
    const int c = (n - 1) / 2;
    // Three quarters of the water level, rounded to nearest: level 5 gives (240 + 32) >> 6 = 4.
    // The 64-bit product avoids overflow.
    const int32_t waterHeight = int32_t((int64_t(track.GetWaterLevel()) * 48 + 32) >> 6);
    auto inside = [cells](int x, int y) { return x >= 0 && y >= 0 && x < cells && y < cells; };
    // Turns a patch vertex into a map cell. With n = 65 and the camera at cell 100, window vertex
    // 0 is cell 68. Vertices off the map get height 0.
    auto heightAt = [&](int k, int r) {
        const int x = cameraCellX - c + k0 + k, y = cameraCellY - c + r0 + r;
        return inside(x, y) ? grid.GetCellHeight8(x, y) * 3 : 0;
    };
    for (int r = 0; r <= down; ++r) {
        for (int k = 0; k <= across; ++k) {
            const int v = PatchVertex(k, r, across);
            terrain.SetVertexZ(v, heightAt(k, r));
            water.SetVertexZ(v, waterHeight);
        }
    }
    for (int r = 0; r < down; ++r) {
        for (int k = 0; k < across; ++k) {
            const int x = cameraCellX - c + k0 + k, y = cameraCellY - c + r0 + r;
            const int s = (r0 + r) * (n - 1) + (k0 + k);
            const int square = r * across + k;
            const auto corners = SquareCornerIds(s);
            for (int half = 0; half < 2; ++half) {
                const int t = square * 2 + half;
                // Off the map there is no tile word to read, so the square skips the lookup, which
                // would run outside the tile map.
                if (!inside(x, y) || !tiles) {
                    terrain.SetTriangleTextureName(t, "");
                    continue;
                }
                // The shift stands for a multiplication by the row length: with 256 cells a side,
                // cell (3, 2) is word 515. The low 12 bits of the word pick the texture and the
                // top 4 turn and flip it.
                const uint16_t word = tiles[(std::size_t(y) << shift) + std::size_t(x)];
                const int entry = word & 0x0FFF;
                terrain.SetTriangleTextureIndex(t, entry);
                const TextureDBEntry* e = list ? list->Get(entry) : nullptr;
                const int width = e ? e->width : 64;
                std::array<int32_t, 6> uv{};
                for (std::size_t i = 0; i < 3; ++i) {
                    const auto corner = FaceCornerUV(word, corners[std::size_t(half)][i], width);
                    uv[i * 2] = corner[0];
                    uv[i * 2 + 1] = corner[1];
                }
                terrain.SetTriangleUVs(t, uv);
            }
            if (showWater) {
                // Water shows on a square whose four corners all lie below the surface; one corner
                // level with it is enough to hide the square. Without showWater the flags keep
                // their last values.
                const bool under = heightAt(k, r) < waterHeight && heightAt(k + 1, r) < waterHeight &&
                                   heightAt(k + 1, r + 1) < waterHeight && heightAt(k, r + 1) < waterHeight;
                water.SetTriangleFlags(square * 2, under ? kTriDrawn : 0);
                water.SetTriangleFlags(square * 2 + 1, under ? kTriDrawn : 0);
            }
        }
    }
}

} // namespace

// Finds the texture position of a square's corner by renumbering the corner: first the two flips,
// then the rotation. For word 0x5007, corner 0 flips to 3, rotation 1 brings it to (1 + 3) % 4 =
// 0, and a 64-wide texture gives (2, 62). The order matters, as a flip after the rotation would
// give another corner.
std::array<int32_t, 2> FaceCornerUV(uint16_t word, int corner, int textureWidth)
{
    int k = corner & 3;
    // Swaps corners 0 with 3 and 1 with 2, which mirrors the second coordinate.
    if (word & 0x1000)
        k = 3 - k;
    // Swaps corners 0 with 1 and 2 with 3, which mirrors the first coordinate. Adding 4 keeps the
    // remainder from going negative.
    if (word & 0x2000)
        k = (1 - k + 4) % 4;
    const int rotation = (word >> 14) & 3;
    // A width other than 256 uses the 64 table, and callers pass 64 when the texture entry is
    // missing.
    const auto& table = textureWidth == 256 ? kUV256 : kUV64;
    return table[std::size_t((rotation + k) % 4)];
}

void ViewGridMeshes::ClearTiles()
{
    for (auto& tile : tiles)
        tile.reset();
    tileCount = 0;
}

void ViewGridMeshes::Build(int n, bool grid, uint8_t colourIndex, const CTextureDB* terrainList)
{
    terrain.Clear();
    water.Clear();
    // The new meshes are flat and untextured until Refresh has run.
    fresh = false;
    // At least two vertices a side, which is one square.
    size = std::max(n, 2);
    if (grid) {
        LayOutPatch(terrain, size, 0, 0, size - 1, size - 1, colourIndex, true);
        LayOutPatch(water, size, 0, 0, size - 1, size - 1, colourIndex, false);
        terrain.BindTextureDB(terrainList, false);
    }
    ClearTiles();
    // The tiles come in addition to the whole mesh, and are built even when grid is false.
    if (size <= 64)
        return;
    for (int r0 = 0; r0 < size - 1 && tileCount < kMaxTiles; r0 += kTileSquares) {
        for (int k0 = 0; k0 < size - 1 && tileCount < kMaxTiles; k0 += kTileSquares) {
            auto tile = std::make_unique<ViewTileMesh>();
            tile->column = k0;
            tile->row = r0;
            // The last column and row take what is left: a window of 100 vertices has 99 squares a
            // side, so 99 - k0 remain. Neighbouring tiles each hold their own copy of the vertices
            // along the shared edge.
            tile->squaresAcross = std::min(kTileSquares, size - k0 - 1);
            tile->squaresDown = std::min(kTileSquares, size - r0 - 1);
            LayOutPatch(tile->terrain, size, k0, r0, tile->squaresAcross, tile->squaresDown, colourIndex, true);
            LayOutPatch(tile->water, size, k0, r0, tile->squaresAcross, tile->squaresDown, colourIndex, false);
            tile->terrain.BindTextureDB(terrainList, false);
            tiles[std::size_t(tileCount++)] = std::move(tile);
        }
    }
}

void ViewGridMeshes::Refresh(CTrackPOD& track, int cameraCellX, int cameraCellY, bool showWater)
{
    // When Build ran without grid the whole mesh is empty, so the count differs and just the tiles
    // are refreshed.
    if (terrain.GetVertexCount() == size * size)
        RefreshPatch(terrain, water, track, size, 0, 0, size - 1, size - 1, cameraCellX, cameraCellY, showWater);
    for (int i = 0; i < tileCount; ++i) {
        ViewTileMesh& tile = *tiles[std::size_t(i)];
        RefreshPatch(tile.terrain, tile.water, track, size, tile.column, tile.row, tile.squaresAcross,
                     tile.squaresDown, cameraCellX, cameraCellY, showWater);
    }
    fresh = true;
}

// Makes 8 vertices and 12 triangles: two for each side, the top and the underside. Hidden faces
// are still added, with their drawn flag off, so a triangle's index does not depend on the
// neighbours. The caller owns the mesh.
std::unique_ptr<CPolyMesh> BuildGroundBoxMeshData(CTrackPOD& track, const GroundBox& box,
                                                  const CTextureDB* terrainList)
{
    auto mesh = std::make_unique<CPolyMesh>();
    const int x = int(box.cellX), y = int(box.cellZ);
    const int w = box.width, d = box.depth;
    const bool v6 = track.IsVersion6Track();
    // Mesh units (64 to a world unit): version 6 keeps the exact height, classic whole 8-bit steps.
    const int32_t bottom = v6 ? int32_t(int64_t(box.lowHeight) * 3 * 64 / 256) : (box.lowHeight / 256) * 3 * 64;
    // A highHeight of 384 gives 288 in version 6, but 192 in a classic track, where 384 / 256 is
    // cut down to 1.
    const int32_t top = v6 ? int32_t(int64_t(box.highHeight) * 3 * 64 / 256) : (box.highHeight / 256) * 3 * 64;
    const std::array<std::array<int, 2>, 4> foot{{{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}}};
    // Vertices 0 to 3 form the lower ring and 4 to 7 the upper one, so vertex i + 4 stands above
    // vertex i. The face tables below depend on this.
    for (int level = 0; level < 2; ++level) {
        for (const auto& corner : foot) {
            const int v = mesh->AddVertexXYZ(corner[0] * 64, corner[1] * 64, 0, 0);
            if (MeshVertex* vertex = mesh->GetVertex(v))
                vertex->z = level == 0 ? bottom : top;
        }
    }

    // Sides in the order south, north, east, west: neighbour cell, triangles, corner id per vertex.
    struct Side
    {
        int dx, dy;
        std::array<std::array<int, 3>, 2> triangles;
        // Indexed by mesh vertex; -1 marks a vertex that the side's triangles do not use.
        std::array<int, 8> cornerOf;
    };
    static constexpr std::array<Side, 4> kSides{{
        {0, -1, {{{4, 5, 0}, {5, 1, 0}}}, {0, 1, -1, -1, 3, 2, -1, -1}},
        {0, 1, {{{6, 7, 2}, {7, 3, 2}}}, {-1, -1, 0, 1, -1, -1, 3, 2}},
        {1, 0, {{{5, 6, 1}, {6, 2, 1}}}, {-1, 0, 1, -1, -1, 3, 2, -1}},
        {-1, 0, {{{7, 4, 3}, {4, 0, 3}}}, {1, -1, -1, 0, 2, -1, -1, 3}},
    }};
    const int cells = track.GetWorldCells();
    // A side is hidden when a box in the next cell covers its full height. For a box from 256 to
    // 768, a neighbour from 0 to 768 hides the side, while one from 512 to 768 leaves it drawn
    // because the lower part still shows.
    auto sideHidden = [&](int nx, int ny) {
        if (v6) {
            for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i) {
                const GroundBox* other = track.groundBoxes.Get(i);
                if (other && other != &box && int(other->cellX) == nx && int(other->cellZ) == ny &&
                    other->lowHeight <= box.lowHeight && other->highHeight >= box.highHeight)
                    return true;
            }
            return false;
        }
        // A side on the map's edge stays drawn, and the lookups below are kept inside the map.
        if (nx < 0 || ny < 0 || nx >= cells || ny >= cells)
            return false;
        const uint8_t* low = track.GroundBoxLowAt(nx, ny);
        const uint8_t* high = track.GroundBoxHighAt(nx, ny);
        return low && high && *low <= box.lowHeight / 256 && *high >= box.highHeight / 256;
    };
    mesh->BindTextureDB(terrainList, false);
    auto addFace = [&](const std::array<int, 3>& corners, uint16_t word, const std::array<int, 8>& cornerOf,
                       const std::array<uint8_t, 4>& colour, bool drawn) {
        const int t = mesh->AddTriangleABC(corners[0], corners[1], corners[2], 0);
        mesh->SetTriangleColour(t, colour);
        const int entry = word & 0x0FFF;
        mesh->SetTriangleTextureIndex(t, entry);
        const TextureDBEntry* e = terrainList ? terrainList->Get(entry) : nullptr;
        std::array<int32_t, 6> uv{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto corner = FaceCornerUV(word, cornerOf[std::size_t(corners[i])], e ? e->width : 64);
            uv[i * 2] = corner[0];
            uv[i * 2 + 1] = corner[1];
        }
        mesh->SetTriangleUVs(t, uv);
        mesh->SetTriangleFlags(t, drawn ? kTriDrawn : 0);
    };
    for (std::size_t side = 0; side < 4; ++side) {
        const Side& s = kSides[side];
        const bool hidden = sideHidden(x + s.dx, y + s.dy);
        for (const auto& triangle : s.triangles)
            addFace(triangle, box.textures[side], s.cornerOf, {255, 0, 0, 249}, !hidden);
    }
    // The upper and lower vertex at a foot corner share a corner id, so one table serves both
    // caps.
    static constexpr std::array<int, 8> kCapCorners{0, 1, 2, 3, 0, 1, 2, 3};
    addFace({5, 4, 6}, box.textures[4], kCapCorners, {255, 255, 255, 255}, true);
    addFace({4, 7, 6}, box.textures[4], kCapCorners, {255, 255, 255, 255}, true);
    // The underside is left undrawn for a box that starts at height 0. Version 6 tests the exact
    // height, so a low height of 100 still draws it; a classic track tests the stored byte, and a
    // missing one counts as on the ground.
    bool onGround = false;
    if (v6) {
        onGround = box.lowHeight == 0;
    } else {
        const uint8_t* low = track.GroundBoxLowAt(x, y);
        onGround = !low || *low == 0;
    }
    addFace({1, 2, 0}, box.textures[5], kCapCorners, {128, 128, 128, 16}, !onGround);
    addFace({2, 3, 0}, box.textures[5], kCapCorners, {128, 128, 128, 16}, !onGround);
    return mesh;
}
