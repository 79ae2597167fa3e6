#pragma once

// Turns square tiles of terrain cells into lists of textured, tinted triangles:
// one vertex per cell corner (32-ft detail) or on the 8-ft grid (four sub-cells
// per cell edge), with the seams to coarser neighbours stitched. Around it: the
// level-of-detail choice, height samples, the tile height hash, per-cell height
// ranges, grouping by texture, a packed vertex array, replay through a
// ClassicListSink and the world-wrap arithmetic of tiles.
//
// Output coordinates are local to the tile: x with the cell column and y with
// the cell row, 4,096 units to a 32-ft cell; z is the height in 1/128 ft x 0.75.
// s and t are normalised texture coordinates; r, g, b the tint.

#include "render/ClassicListSink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// A tile: 4 x 4 cells, the unit that is meshed at one level of detail.
struct TerrainTile
{
    static constexpr int kCells = 4;
    int x = 0;
    int z = 0;
};

// A chunk: 16 x 16 cells (4 x 4 tiles), the unit the renderer culls.
struct TerrainChunk
{
    static constexpr int kCells = 16;
    static constexpr int kTiles = kCells / TerrainTile::kCells;
    int x = 0;
    int z = 0;
};

// Levels of detail: the grid spacing in feet.
constexpr int kTileLevelCoarse = 32;
constexpr int kTileLevelFine = 8;

struct TileMeshInput
{
    // World cells x world cells, row-major (row = cell z); may be null.
    const uint8_t* heightBytes = nullptr;
    // Per cell, row-major: bits 0-11 slot, 0x1000 mirror, 0x2000 flip, bits 14-15 quarter turns.
    const uint16_t* textureWords = nullptr;
    int32_t heightScale = 192;
    int32_t tileSize = TerrainTile::kCells;
    int32_t shadeWorldSize = 0;
    const uint8_t* shadeMap = nullptr; // 0 = unshaded
    int32_t shadeMapWidth = 0;
    int32_t shadeMapHeight = 0;
    std::array<float, 3> untexturedColour{1.0f, 1.0f, 1.0f};
    // True when the slot has a usable texture; gives its size and id.
    std::function<bool(int slot, int& width, int& height, unsigned& id)> textureInfo;
    // Height of a cell corner in 1/128 ft (handles coordinates outside the world).
    std::function<int32_t(int cellX, int cellZ)> coarseHeight;
    // Height of an 8-ft sample point in 1/128 ft; may be empty.
    std::function<int32_t(int sampleX, int sampleZ)> fineHeight;
    int32_t worldCells = 256; // 0 or less means 256

    int WorldCells() const { return worldCells > 0 ? worldCells : 256; }
};

struct TileVertex
{
    float s, t, r, g, b, x, y, z;
};

struct TriangleRecord
{
    uint32_t textured = 0;
    uint32_t textureId = 0;
    std::array<TileVertex, 3> v{};
};

struct TileBatch
{
    uint32_t textured = 0;
    uint32_t textureId = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
};

struct TriangleListEndState
{
    bool emittedAnything = false;
    bool lastTextured = false;
    float r = 0, g = 0, b = 0;
    bool someTextured = false;
    uint32_t lastTexturedId = 0;
};

using TriangleList = std::vector<TriangleRecord>;

// Neighbour order: 0 = (-1, 0), 1 = (+1, 0), 2 = (0, -1), 3 = (0, +1).
using NeighbourLevels = std::array<int, 4>;

void MeshTile(const TileMeshInput& input, int tileX, int tileZ, int level, const NeighbourLevels& neighbours,
              TriangleList& out, std::vector<float>* heightScratch = nullptr);
void MeshTileCoarse(const TileMeshInput& input, int tileX, int tileZ, TriangleList& out);
void MeshTileFine(const TileMeshInput& input, int tileX, int tileZ, const NeighbourLevels& neighbours,
                  TriangleList& out, std::vector<float>& heights);

// Samples per row (n + 1 or 4n + 1), 0 when nothing can be sampled.
int SampleTileHeights(const TileMeshInput& input, int tileX, int tileZ, int level,
                      const NeighbourLevels& neighbours, std::vector<float>& out);
uint32_t HashTileHeights(const TileMeshInput& input, const int32_t* fineGrid, bool useFine, int tileX, int tileZ,
                         float& outMin, float& outMax);
bool ComputeCellHeightRange(const TileMeshInput& input, const int32_t* fineGrid, bool useFine,
                            std::span<int32_t> outMin, std::span<int32_t> outMax);
// The same with the fine grid's rows of cells shared among up to the given
// number of threads (platform::ForEachBand); the result is the same for any.
bool ComputeCellHeightRange(const TileMeshInput& input, const int32_t* fineGrid, bool useFine,
                            std::span<int32_t> outMin, std::span<int32_t> outMax, int workers);

int ChooseTileLod(bool enabled, int tileX, int tileZ, int cameraCellX, int cameraCellZ, int tileSize,
                  int rangeTiles, int worldCells);
NeighbourLevels ChooseNeighbourLods(bool enabled, int tileX, int tileZ, int cameraCellX, int cameraCellZ,
                                    int tileSize, int rangeTiles, int tilesAcross);
int CoarseNeighbourMask(int level, const NeighbourLevels& neighbours);

// Maps three cell-corner ids through the word's mirror, flip and turns (ids
// written back) and gives their texel positions for a texture of that width.
void MapTileUVCorners(std::array<int, 3>& ids, uint16_t word, std::array<float, 3>& s, std::array<float, 3>& t,
                      int textureWidth);
void ShadeTint(uint8_t shade, float& r, float& g, float& b);

void SortTrianglesByTexture(TriangleList& triangles);
// One leading float, then 8 floats per vertex; returns the vertex count.
int BuildTileVertexArray(const TriangleList& triangles, std::vector<float>& out, std::vector<TileBatch>& batches);
void EmitTriangleList(const TriangleList& triangles, ClassicListSink& sink);
TriangleListEndState GetTriangleListEndState(const TriangleList& triangles);
void GetTriangleHeightRange(const TriangleList& triangles, float& lowest, float& highest);
void AppendTrianglesOffset(TriangleList& dest, const TriangleList& source, float dx, float dy);

void PageSpanForCells(int firstCell, int cellCount, int pageSize, bool wrap, int worldCells, int& firstPage,
                      int& lastPage);
bool WrapBorderTile(int tileX, int tileZ, int tilesAcross, int& outX, int& outZ);
// Up to three (dx, dz) offsets at which something near the world edge is drawn again.
int WorldWrapOffsets(int x, int z, int margin, int worldSize, std::array<std::array<int, 2>, 3>& out);
inline bool LevelReachesHeight(int height, int level)
{
    return height <= level * 32;
}
inline bool HeightBelowLevel(int height, int level)
{
    return height < level * 32;
}
