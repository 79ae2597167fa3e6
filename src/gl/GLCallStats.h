#pragma once

// The counting layer under every OpenGL pass: it feeds the frame statistics of
// the perf readout (binds, batches, display-list calls and triangles per
// category), keeps a cache of the texture bound to the 2-D target, and while a
// display list compiles records what the list does to that binding, so that a
// list can be called later without losing the cache. Process-wide; one
// renderer draws at a time, on the user-interface thread.

#include "gl/GLFunctions.h"

#include <array>
#include <cstdint>
#include <span>

namespace gl {

constexpr int kStatCategories = 6;
enum StatCategory : int
{
    kStatTerrain = 0,
    kStatModels = 1,
    kStatVegetation = 2,
    kStatOther = 3,
    kStatBoxes = 4,
    kStatBuildings = 5,
};

struct RenderFrameStats
{
    double frameMs = 0;
    double swapMs = 0;
    std::array<double, kStatCategories> categoryMs{};
    std::array<int, kStatCategories> binds{};
    std::array<int, kStatCategories> batches{};
    std::array<int, kStatCategories> listCalls{};
    std::array<int, kStatCategories> triangles{};
    int tilesDrawn = 0;
    int tilesRebuilt = 0;
    int modelsDrawn = 0;
    int groundBoxesDrawn = 0;
    int objectsInTrack = 0;
    int objectsPastCulling = 0;
    int treesNear = 0;
    int treesFar = 0;
    int grassClumps = 0;
    int colliderBoxes = 0;
    int terrainTilesCulled = 0; // a culled chunk counts 16
    int vegetationTileLists = 0;
    int vegetationTilesPerPlant = 0;
    int vegetationAxisDiffers = 0;
    int tiles8ft = 0;
    int tiles32ft = 0;
    int chunksDrawn = 0;
    int chunksCulled = 0;
    std::array<double, kStatCategories> gpuWaitMs{};
};

struct TextureBindCache
{
    bool valid = false;
    unsigned id = 0;
};

// What a display list does to the texture binding.
struct ListTextureState
{
    int entryBindNeeded = 0;
    int entryTexture = 0;
    int exitState = 0; // 0 unchanged, 1 a known texture bound at exit, 2 undetermined
    int exitTexture = 0;
    int currentKnown = 0;
    int currentTexture = 0;
    int disturbed = 0;
};

struct ListStats
{
    int binds = 0;
    int batches = 0;
    int triangles = 0;
};

// A tile batch of a packed vertex buffer (8 floats a vertex, from byte 4).
struct TileDrawBatch
{
    uint32_t textured = 0;
    uint32_t texture = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
};

// Owned by the caller for one pass.
struct TileClientState
{
    bool arraysEnabled = false;
    bool texturing = false;
};

void SetPerfReadout(bool on);
bool IsPerfReadoutOn();
void SetStatCategory(int category);
int GetStatCategory();
// Clears the frame sample and the category (3, other).
void BeginFrameStats();
const RenderFrameStats& GetFrameStats();
RenderFrameStats& MutableFrameStats();
uint64_t GetEmittedVertexCount();
const TextureBindCache& GetBindCache();
void InvalidateBindCache();
bool IsInsideList();
// The statistics a list recorded when it was compiled; zeros for none.
ListStats GetListStats(unsigned list);
// Back to the start-up state (tests).
void ResetCallStats();

void CountedBegin(unsigned mode);
void CountedVertex(float x, float y, float z);
void AddTriangles(int n);
void CountedBindTexture(unsigned target, unsigned id);
void BindTextureCached(unsigned id);
void ResyncBindCache();
void CountedCallList(unsigned list);
void CountedNewList(unsigned list, unsigned mode);
void CountedEndList();
void BeginListTextureTracking();
ListTextureState EndListTextureTracking();
void CallListWithState(unsigned list, const ListTextureState* state);
void CountTile(int level);
void DrawTileBatches(unsigned buffer, std::span<const TileDrawBatch> batches, TileClientState& client);
// Triangles from client memory, counted as CountedBegin and CountedVertex count
// them: count vertices of s, t, x, y, z (textured) or x, y, z, one after
// another. The arrays are enabled for the call and disabled after it, with no
// buffer bound; inside a list compile the vertices are copied into the list.
void DrawClientTriangles(const float* vertices, int count, bool textured);

} // namespace gl
