#pragma once

// The z-buffered terrain of the software view for windows larger than 64
// cells: an n x n window of terrain vertices around the camera is projected,
// each cell filled as two depth-buffered textured triangles, optionally
// outlined, and cells wholly under the main water outlined. The depth buffer
// stays valid afterwards for IsHiddenByTerrain.

#include "render/MatrixStack.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"

#include <cstdint>
#include <vector>

class CTrackPOD;

// What the rasterizer reads of the track: the 8-bit heights (2-ft steps) and the
// tile words, both worldCells x worldCells in rows of worldCells, and the main
// water level in 0.5-ft steps.
struct TerrainRasterSource
{
    const uint8_t* heights8 = nullptr;
    const uint16_t* tileMap = nullptr;
    int worldCells = 0;
    int32_t waterLevel = 0;
};

TerrainRasterSource TerrainRasterSourceFromTrack(const CTrackPOD& track);

struct ProjectedTerrainVertex
{
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t depth = 0;
    int32_t valid = 0;
};

struct TerrainRasterOptions
{
    bool wireOnly = false;
    uint8_t filledWireColour = 0; // 0 = no outlines over the fill
    uint8_t wireOnlyColour = 0;
    uint8_t untexturedColour = 0;
};

class CTerrainRasterizer
{
public:
    static constexpr int32_t kEmptyDepth = INT32_MAX;
    static constexpr uint8_t kWaterOutlineColour = 252;

    void FreeBuffers();

    // Sets up and draws the window around the centre cell; false when the set-up is refused.
    bool Render(Frame8 frame, int width, int height, int offsetX, int offsetY, const CMatrixStack* stack,
                const TerrainRasterSource* source, const CTextureDB* textures, int centreX, int centreZ, int n,
                const TerrainRasterOptions& options, bool waterOutline);
    bool Setup(int width, int height, int offsetX, int offsetY, const CMatrixStack* stack,
               const TerrainRasterSource* source, const CTextureDB* textures, int centreX, int centreZ, int n,
               const TerrainRasterOptions& options);
    // Draws the depths near < d <= far, then makes the near depth the far one.
    void Draw(Frame8 frame, int32_t nearDepth);
    bool IsHiddenByTerrain(int x, int y, int32_t depth, int radius) const;

    void SetWaterOutline(bool on) { waterOutline_ = on; }
    int32_t DepthAt(int x, int y) const { return depth_[size_t(y) * size_t(width_) + size_t(x)]; }
    const ProjectedTerrainVertex& TerrainVertex(int column, int row) const
    {
        return terrain_[size_t(row) * size_t(n_) + size_t(column)];
    }
    int WindowOriginX() const { return originX_; }
    int WindowOriginZ() const { return originZ_; }

private:
    bool Inside(int cellX, int cellZ) const;
    void FillCell(Frame8 frame, int i, int j);
    void FillTriangle(Frame8 frame, const ProjectedTerrainVertex* v[3], std::array<int, 3> ids, uint16_t word,
                      bool inside);
    void OutlineCell(Frame8 frame, const std::vector<ProjectedTerrainVertex>& verts, int i, int j, uint8_t colour);
    void DrawEdge(Frame8 frame, const ProjectedTerrainVertex& a, const ProjectedTerrainVertex& b, uint8_t colour);

    std::vector<ProjectedTerrainVertex> terrain_;
    std::vector<ProjectedTerrainVertex> water_;
    std::vector<int32_t> depth_;
    int width_ = 0;
    int height_ = 0;
    int n_ = 0;
    int originX_ = 0;
    int originZ_ = 0;
    int32_t far_ = INT32_MAX;
    int32_t near_ = -100000;
    bool waterOutline_ = false;
    TerrainRasterOptions options_;
    TerrainRasterSource source_;
    const CTextureDB* textures_ = nullptr;
};
