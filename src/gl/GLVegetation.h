#pragma once

// What the OpenGL renderer keeps to draw the track's trees and grass: one near
// and one far display list per plant type (species), the buckets of plants
// per cell, and the chunk display lists that bake whole 4 x 4-cell chunks of
// plants. One VegetationRenderer per COpenGLTerrainRenderer, made by the
// first frame that draws vegetation and owned by the renderer.

#include "gl/GLCallStats.h"
#include "track/TrackModel.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationDraw.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CPolyMesh;
class COpenGLTerrainRenderer;

// The near or far model list of one plant type.
struct PlantModelList
{
    const CPolyMesh* mesh = nullptr;
    int triangleCount = 0;
    int transparency = 0; // the model transparency setting it was built with
    unsigned list = 0;
    bool valid = false;
    const CTrackModel* model = nullptr; // null when the name is empty or not found
    // Renderer units; heights already at the model's 0.75 height scale.
    double boundingRadius = 0.0;
    double horizontalRadius = 0.0;
    double heightSpan = 0.0;
    bool facing = false; // near record only: the species turns to the camera
    bool thin = false;   // a flat card: one extent under a twentieth of the largest
    double baseOffset = 0.0;
    bool baseOffsetValid = false;
    bool instancing = false;
    // The trunk of a tree species that collides by trunk (the aids draw it).
    TrunkExtents trunk{};
    bool trunkKind = false;
    bool trunkValid = false;
    struct TrunkKey
    {
        bool valid = false;
        const CTrackModel* model = nullptr;
        uint32_t modelTableHash = 0;
        const void* block = nullptr;
        std::size_t size = 0;
        const CTrackModel* trunkModel = nullptr;
        const void* trunkBlock = nullptr;
        std::size_t trunkSize = 0;
        uint16_t diameter = 0;
        uint16_t height = 0;
    } trunkKey;
};

// One baked chunk list: entry 0 near trees, 1 far trees, 2 grass.
struct VegetationChunkList
{
    bool ok = false;
    unsigned list = 0;
    uint32_t hash = 0;
    int32_t instances = 0;
    int32_t farInstances = 0;
    int64_t vertices = 0;    // charged to the budget
    bool overBudget = false; // kept until the chunk lists are released
    gl::ListStats stats{};
};

class VegetationRenderer
{
public:
    static std::unique_ptr<VegetationRenderer> Create();

    // Chunk tables for a world of 256 or 512 cells; other sizes are refused.
    bool AllocateChunks(int worldCells);
    void FreeChunks();
    // The per-bucket work state; false when memory runs out.
    bool EnsureChunkWork(std::size_t bucketCount);
    void BuildTreeBuckets(const CVegetation& vegetation, int cells, const PlantRadiusFn& radius);
    void BuildGrassBuckets(const CVegetation& vegetation, const PlantRadiusFn& radius);

    std::array<PlantModelList, kPlantTypes> nearLists{};
    std::array<PlantModelList, kPlantTypes> farLists{};
    int speciesCount = -1; // -1 until the first frame copies the species
    bool modelListsValid = false;
    uint32_t modelTableHash = 0;

    // What a bucket set was built from: the array, its count, a sampled hash
    // and the vegetation's revision (which sees in-place edits too).
    struct BucketSource
    {
        bool valid = false;
        const void* source = nullptr;
        std::size_t count = 0;
        uint32_t hash = 0;
        uint64_t revision = 0;
        const CVegetation* owner = nullptr;
    };
    BucketSource treeSource, grassSource;
    std::vector<VegetationBucket> treeBuckets;
    std::vector<VegetationBucket> grassBuckets;
    std::vector<VegetationSpecies> speciesCopy;

    // Chunk tables (Allocate/FreeChunks) and the frame's work state.
    int chunkWorldCells = 0;
    int chunksPerSide = 0;
    std::vector<uint32_t> treeStarts, grassStarts;
    std::vector<uint32_t> treeOrder, grassOrder;
    struct GrassChunkBox
    {
        uint32_t revision = 0;
        uint32_t hash = 0;
        PlantPoint lowest{};
        PlantPoint highest{};
    };
    std::vector<GrassChunkBox> grassBoxes;
    std::vector<std::array<VegetationChunkList, 3>> chunkLists;
    std::vector<uint8_t> visible;   // per bucket
    std::vector<uint32_t> leftover; // grass buckets drawn per plant this frame
    std::array<int64_t, 3> listedVertices{};
    int refusedChunks = 0;

    int worldCells = 0;         // the world the chunk tables were made for
    uint32_t grassRevision = 0; // raised at every grass bucket rebuild, never 0
    uint32_t listBuildCounter = 0;
    unsigned bakeBoundTexture = 0; // bound so far inside the chunk list being baked
    // One run's corners (s, t and the mesh position) and its vertices for
    // every instance, handed to the list in one array.
    struct BakeCorner
    {
        float s = 0, t = 0;
        int32_t p[3] = {};
    };
    std::vector<BakeCorner> bakeCorners;
    std::vector<float> bakeVertices;
    uint64_t treeRebuilds = 0; // bucket rebuilds, for tests and the readout
    uint64_t grassRebuilds = 0;

    // What DrawVegetation works out once a frame for every plant drawn.
    struct Frame
    {
        PlantAxes pose{}; // a model placed with zero angles
        double facingCosine = 1.0, facingSine = 0.0;
        PlantPoint up{0, 0, 1}; // the world's vertical in eye space
        double scale = 1.0;
        std::array<PlantRanges, kPlantTypes> ranges{};
        std::array<double, kPlantTypes> baseOffset{}; // near minus far, 0 when unknown
        bool anyRanges = false;
        double smallestNear = 0.0, largestFar = 0.0;
        double grassRange = 0.0;
        int originX = 0, originZ = 0;
        bool wrapped = false;
        int x0 = 0, x1 = -1, z0 = 0, z1 = -1; // the cells of the terrain window
        uint32_t stateHash = 0;

        bool InWindow(const VegetationBucket& b) const
        {
            return wrapped || (b.tileX >= x0 && b.tileX <= x1 && b.tileZ >= z0 && b.tileZ <= z1);
        }
    } frame;
};

// For the perf readout: bytes a listed vertex takes, the vertices held in
// chunk lists (near trees, far trees, grass) and the chunks refused for the
// budget; zeros without a renderer.
struct VegetationListStats
{
    int vertexBytes = kVegChunkVertexBytes;
    int64_t nearTreeVertices = 0;
    int64_t farTreeVertices = 0;
    int64_t grassVertices = 0;
    int refusedChunks = 0;
};
VegetationListStats GetVegetationListStats(const COpenGLTerrainRenderer* renderer);
