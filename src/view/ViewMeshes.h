#pragma once

// The software renderer's meshes of the terrain window around the camera
// (terrain and water, and up to 16 tiles of at most 32 x 32 squares for wide
// windows), and the mesh of a ground box.

#include "render/PolyMesh.h"

#include <array>
#include <cstdint>
#include <memory>

class CTrackPOD;
struct GroundBox;

// Texel corner (u, v) of corner id 0..3 of a face with this tile or face word
// (bit 12 vertical flip, bit 13 horizontal flip, bits 14..15 quarter turns)
// on a texture this wide (256 or 64 texels).
std::array<int32_t, 2> FaceCornerUV(uint16_t word, int corner, int textureWidth);

struct ViewTileMesh
{
    int column = 0; // first window vertex
    int row = 0;
    int squaresAcross = 0;
    int squaresDown = 0;
    CPolyMesh terrain;
    CPolyMesh water;
};

class ViewGridMeshes
{
public:
    static constexpr int kMaxTiles = 16;
    static constexpr int kTileSquares = 32;

    // Empties everything; with grid set, lays out the terrain and water meshes
    // of an n x n window, and the tiles when n is over 64.
    void Build(int n, bool grid, uint8_t colourIndex, const CTextureDB* terrainList);
    // Heights, textures and water from the track for the window around the
    // camera cell; tiles too.
    void Refresh(CTrackPOD& track, int cameraCellX, int cameraCellY, bool showWater);

    int WindowSize() const { return size; }
    int TileCount() const { return tileCount; }
    ViewTileMesh* Tile(int i) { return i >= 0 && i < tileCount ? tiles[std::size_t(i)].get() : nullptr; }
    void ClearTiles();

    CPolyMesh terrain;
    CPolyMesh water;
    bool fresh = false;

private:
    int size = 0;
    int tileCount = 0;
    std::array<std::unique_ptr<ViewTileMesh>, kMaxTiles> tiles;
};

// The eight-corner mesh of a box with its hidden sides marked, bound to the terrain list.
std::unique_ptr<CPolyMesh> BuildGroundBoxMeshData(CTrackPOD& track, const GroundBox& box,
                                                  const CTextureDB* terrainList);
