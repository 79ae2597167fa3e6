#pragma once

// The OpenGL renderer of the 3-D view. One lives in each view for the view's
// life. It adopts the context of the view's GL surface (GlDevice), owns every
// GL object made in it (textures, display lists, buffers) and the camera state
// of the frame. Everything it draws goes through the GL function table and the
// counting wrappers, so its logic runs against a recording table in tests.
//
// Rotations: AxisSet axes[k * 3 + i] is component i of the image of axis k,
// so the three triples are the columns of the rotation R; an eye-space point
// is R x p + T. Every reader of the camera record uses this convention.
//
// The surface handed to BeginFrame must outlive the renderer's use of it: the
// view calls Release before it destroys its surface.
//
// All calls on the user-interface thread. The context is current only inside
// BeginFrame .. EndFrame, or inside one flush or release that makes it current
// itself.

#include "atmosphere/LightGlowGeometry.h"
#include "atmosphere/SkyArt.h"
#include "gl/AtmosphereTextureCaches.h"
#include "gl/GLCallStats.h"
#include "gl/GLVegetation.h"
#include "gl/GlDevice.h"
#include "gl/ObjectPlacement.h"
#include "platform/Blob.h"
#include "render/CellColour.h"
#include "render/Orientation.h"
#include "render/TileMesher.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPolyMesh;
class GameFolderIndex;
class MaskWashMaps;
class CTextureDB;
class GLDetailState;
struct TrackLighting;
struct Vector3d;
class CTrackPOD;
class QImage;
struct MeshTriangle;
struct MeshVertex;
struct TextureDBEntry;
struct WaterfallDrawRecord;
struct WallDrawRecord;

// Error codes of the renderer's last failure (0 after a success).
enum RendererError : int
{
    kRendererOk = 0,
    kRendererNoDevice = 1,
    kRendererNoTextures = 2,
    kRendererNoPixelFormat = 20,
    kRendererSetPixelFormatFailed = 21,
    kRendererNoContext = 22,
    kRendererMakeCurrentFailed = 23,
    kRendererNoDepthBits = 40,
};

// The true-colour art loader: tight 8-bit R, G, B pixels of the entry's HD
// counterpart or null; what it returns is handed back to the free function.
using ArtLoaderFn = const uint8_t* (*)(const TextureDBEntry& entry, int& width, int& height, void* owner);
using ArtFreeFn = void (*)(const uint8_t* pixels, void* owner);

// Settings the view writes before the terrain pass of every frame.
struct RendererDisplayOptions
{
    int showDetailStrength = 0;
    int showLakeWalls = 0;
    int showSun = 1;
    int showVegetation = 1;
    int showGrass = 0;
    int vegetationMaskWash = 0;
    int vegetationAids = 0;
    float grassRangeFt = 1000.0f;
    int showWaterStrength = 0;
    int showDetailMaps = 0;
};

// A transform loaded as the modelview matrix: eye = axes x p + t.
struct GLTransform
{
    bool set = false;
    Vec3f t{};
    AxisSet axes{};
};

// The camera of the frame as the passes read it.
struct GLCameraRecord
{
    bool valid = false;
    int viewportWidth = 0;
    int viewportHeight = 0;
    int centreX = 0;
    int centreY = 0;
    int originX = 0;
    int originZ = 0;
    int cameraX = 0; // 1/64 cell
    int cameraY = 0;
    int altitude = 0;
    int yaw = 0; // tenths of a degree
    int pitch = 0;
    float focalX = 512.0f;
    float focalY = 512.0f;
    float nearDistance = 8.0f;
    float farDistance = 0.0f;
    AxisSet rotation{};          // columns = images of the axes
    Vec3f originTranslation{};   // for points relative to the origin cell
    Vec3f absoluteTranslation{}; // for points in absolute renderer units
    Vec3f backdropTranslation{}; // always zero
};

struct FrustumBounds
{
    double left = 0, right = 0, bottom = 0, top = 0;
    double nearDistance = 8, farDistance = 0;
};

// One display list of a model mesh (both model caches use it).
struct ModelListSlot
{
    const CPolyMesh* mesh = nullptr;
    int triangleCount = 0;
    unsigned list = 0;
    int compiled = 0;
    uint32_t stamp = 0;
    gl::ListTextureState state{};
};

// The process-wide override that makes a mesh draw from its registered positions.
struct FastModelVertexOverride
{
    const MeshVertex* first = nullptr;
    int count = 0;
    const int32_t* positions = nullptr;
};

class COpenGLTerrainRenderer
{
public:
    COpenGLTerrainRenderer();
    ~COpenGLTerrainRenderer();
    COpenGLTerrainRenderer(const COpenGLTerrainRenderer&) = delete;
    COpenGLTerrainRenderer& operator=(const COpenGLTerrainRenderer&) = delete;

    // The most recently constructed renderer still alive, or null.
    static COpenGLTerrainRenderer* Current();

    // ---- Context and frame ----
    int MakeCurrent(gl::GlDevice* device);
    int BeginFrame(gl::GlDevice* device, int width, int height, const CTextureDB* textures,
                   int backgroundIndex, int viewportX, int viewportY);
    void EndFrame();
    void Release();
    // A context exists (the renderer has adopted its surface's context).
    bool IsReady() const { return contextSerial_ != 0; }
    int GetErrorCode() const { return errorCode_; }
    int GetSystemError() const { return systemError_; }
    uint32_t GetFrameCounter() const { return frameCounter_; }
    int GetViewportWidth() const { return viewportWidth_; }
    int GetViewportHeight() const { return viewportHeight_; }
    bool BufferObjectsAvailable() const { return buffersAvailable_; }
    bool UseBufferObjects() const { return useVBO_ != 0; }
    // GL objects the renderer holds now (textures and display lists).
    int LiveTextureCount() const { return int(liveTextures_.size()); }
    int LiveListCount() const { return int(liveLists_.size()); }

    // ---- Per-frame setters ----
    void SetDisplayOptions(int ignored, int modelTransparency, int vsync);
    void SetFastPaths(int flag);
    void SetUseVBO(int flag);
    void ReserveModelLists(int count);
    void SetTextureLoader(ArtLoaderFn loader, ArtFreeFn freeFn, void* owner);
    void EndDetailShader();
    void SetPerfReadout(int on);
    RendererDisplayOptions& DisplayOptions() { return options_; }
    const RendererDisplayOptions& DisplayOptions() const { return options_; }
    int GetModelTransparency() const { return modelTransparency_; }
    int GetFastPaths() const { return fastPaths_; }
    int GetModelListCapacity() const { return modelListCapacity_; }
    int GetWorldCells() const { return worldCells_; }
    void SetWorldCells(int cells);
    bool GetWrapBorderDrawn() const { return wrapBorderDrawn_; }
    void SetWrapBorderDrawn(bool drawn) { wrapBorderDrawn_ = drawn; }

    // ---- Camera, projection and frustum ----
    void SetCamera(int x, int y, int altitude, int originX, int originZ, int yaw, int pitch);
    void SetFieldOfView(int degrees);
    int GetFieldOfView() const { return fieldOfView_; }
    float GetFocalLength() const { return focalLength_; }
    void UpdateFocalLength();
    double FarDistance() const;
    void SetPerspective(int centreX, int centreY);
    void SetOverlayProjection();
    void BuildCameraState(int centreX, int centreY, bool classic);
    const GLCameraRecord& GetCameraRecord() const { return record_; }
    uint32_t GetCameraRevision() const { return recordRevision_; }
    bool IsCameraSet() const { return cameraSet_; }
    // The camera as the view keeps it: x, y in 1/64 cell, altitude.
    std::array<int, 3> GetCameraPosition() const { return {cameraX_, cameraY_, altitude_}; }
    void LoadTransform(const Vec3f* t, const AxisSet* axes);
    void LoadModelMatrix();
    const GLTransform& GetModelTransform() const { return model_; }
    // The origin-relative camera transform captured by the terrain pass.
    const GLTransform& GetCachedWorldTransform() const { return worldTransform_; }
    bool HasCachedWorldTransform() const { return worldTransform_.set; }
    void SetBackdropTransform(int centreX, int centreY);
    void SetGridTransform(int centreX, int centreY);
    void SetWindowTransform(int centreX, int centreY);
    void SetPoseTransform(const ObjectPlacement* placement);
    void SetClassicModelTransform(const ObjectPlacement* placement);
    void ClearModelTransform() { model_ = {}; }
    bool TileCornerToEye(int tileX, int tileY, Vec3f& out) const;
    int UseWorldProjection();
    int UseObjectProjection(const ObjectPlacement* placement);
    void EndObjectProjection();
    int GetProjectionMode() const { return projectionMode_; }
    int ProjectEyePoint(const Vec3f& eye, int& x, int& y, float* depth) const;
    int ProjectPoint(const Vec3f* point, int* x, int* y, float* depth) const;
    int ProjectToScreen(const Vec3f& point, int& x, int& y, float* depth) const;
    int WorldToEye(const Vec3f& point, std::array<int, 3>& out) const;
    void BuildFrustumBounds(FrustumBounds& bounds, std::array<double, 9>& axes) const;
    static int TileBoxOutsideFrustum(const FrustumBounds& bounds, const std::array<double, 9>& axes,
                                     const Vec3f& origin, float size, float low, float high);
    static int FloatRangeMinMax(const float* values, const float* values2, int count, float& min, float& max);
    void PrepareModelCamera();
    static float LakeWallTopAtCell(const uint8_t* heights, int x, int z, int waterLevel);
    static float LakeWallTop(float height, int waterLevel);
    int GetScreenCentreX() const { return centreX_; }
    int GetScreenCentreY() const { return centreY_; }

    // ---- Texture cache ----
    unsigned GetObjectTexture(const TextureDBEntry* entry);
    unsigned GetTerrainTexture(const CTextureDB* list, int index);
    unsigned GetAlphaTexture(const TextureDBEntry* entry);
    void TakePalette(const CTextureDB* list);
    void TakePaletteOnce(const CTextureDB* list);
    void SetPaletteColour(int index);
    void SetColorRef(uint32_t colorRef);
    // 0x00RRGGBB per entry.
    const std::array<uint32_t, 256>& GetPalette() const { return palette_; }
    bool IsPaletteValid() const { return paletteValid_; }
    uint32_t GetPaletteRevision() const { return paletteRevision_; }
    int GetObjectTextureCount() const { return int(objectTextures_.size()); }
    int GetAlphaTextureCount() const { return int(alphaTextures_.size()); }

    // ---- Cache invalidation, flushing and the model-mesh registry ----
    void InvalidateTextures();
    void InvalidateDetailMaps(int freeMasks);
    void InvalidateTerrainTiles();
    void DropVegetationAndMasks();
    void FreeWaterStrengthMask();
    void FreeDetailStrengthMask();
    void FlushTerrainAndModelLists();
    void FlushModelSlotLists();
    void FreeChunkLists();
    void RegisterModelMesh(const CPolyMesh* mesh, const int32_t* positions, int count);
    bool IsModelMeshRegistered(const CPolyMesh* mesh) const { return registry_.count(mesh) != 0; }
    void SetFastModelVertexOverride(const CPolyMesh* mesh);
    static void GetMeshVertexPosition(const MeshVertex* vertex, int32_t out[3]);
    static const FastModelVertexOverride& GetFastModelVertexOverride();
    int CompileArenaBackdropList(const CPolyMesh* mesh, int fallback);

    // ---- Models and model caches ----
    void DrawPlacedModel(const CPolyMesh* mesh, int fallback, const ObjectPlacement* placement, int isModel);
    void DrawCachedColliderBox(const CPolyMesh* mesh, int fallback, const ObjectPlacement* placement,
                               int kind, int size1, int size2, int size3);
    void DrawGroundBox(const CPolyMesh* mesh, int fallback);
    void DrawGroundBoxShaded(const CPolyMesh* mesh, int fallback, const CTrackPOD* track, int cellX,
                             int cellZ, int lowHeight, int highHeight);
    void DrawBackdrop(const CPolyMesh* mesh, int centreX, int centreY, int fallback);
    void DrawArenaBackdrop(const CPolyMesh* mesh, int fallback, const ObjectPlacement* placement);
    // One model for the Models window, drawn off-screen in the surface's
    // context and read back into the image.
    int DrawModelPreview(gl::GlDevice* device, int width, int height, const CTextureDB* textures,
                         const CPolyMesh* mesh, float spin, float tilt, float zoom, int backgroundIndex,
                         int fallback, QImage* image);
    void DrawMeshFaces(const CPolyMesh* mesh, int fallback);
    void DrawColliderFaces(const CPolyMesh* mesh, int fallback);
    void DrawMeshFacesCulled(const CPolyMesh* mesh, int fallback);
    int DrawMeshTriangle(const MeshTriangle* triangle, int fallback);
    int TransformMeshTriangle(const MeshTriangle* triangle, Vec3f points[3]) const;
    void EmitMeshTriangle(const MeshTriangle* triangle, const Vec3f points[3], bool usePoints, bool textured);
    int GetModelList(const CPolyMesh* mesh, int fallback, int& slot);
    int GetFastModelList(const CPolyMesh* mesh, int fallback, unsigned& list, gl::ListTextureState& state);
    void DrawGroundBoxFast(const CPolyMesh* mesh, int fallback);
    void DrawPlacedModelFast(const CPolyMesh* mesh, int fallback, const ObjectPlacement* placement,
                             int isModel, unsigned list, const gl::ListTextureState* state);
    void PurgeMeshLists(const CPolyMesh* mesh);
    const std::array<ModelListSlot, 64>& GetClassicSlots() const { return classicSlots_; }
    const std::vector<ModelListSlot>& GetFastSlots() const { return fastSlots_; }
    int GetColliderListCount() const { return int(colliderLists_.size()); }

    // ---- Terrain tile cache ----
    // A 4 x 4-cell tile and a 16 x 16-cell chunk as the cache keeps them: the
    // GL objects of their mesh and the key of everything the mesh depends on.
    struct TerrainTile
    {
        int32_t tileX = 0, tileZ = 0;
        uint32_t key = 0;
        unsigned terrainList = 0;
        unsigned wireList = 0;
        unsigned waterLinesList = 0;
        int32_t waterLinesLevel = 0;
        unsigned waterQuadsList = 0;
        int32_t waterQuadsLevel = 0;
        int valid = 0;
        int triangleCount = 0;
        unsigned buffer = 0;
        int32_t batchCount = 0;
        std::vector<TileBatch> batches;
        int32_t bufferTextured = 0;
        std::array<float, 3> bufferColour{};
        int32_t bufferHasTexture = 0;
        uint32_t bufferTexture = 0;
        TriangleListEndState listEnd{};
        float lowest = 0, highest = 0;
        int level = 0;
        uint32_t fineVersion = 0;
        int32_t fineMode = -1;
        bool fineStamped = false;
        uint32_t fineHash = 0;
        float fineLowest = 0, fineHighest = 0;
        gl::ListTextureState listState{};
        int waterLinesEmpty = 0, waterQuadsEmpty = 0, wireEmpty = 0;
    };
    struct TerrainChunk
    {
        int valid = 0;
        uint32_t key = 0;
        unsigned list = 0;
        gl::ListTextureState listState{};
        unsigned buffer = 0;
        int32_t batchCount = 0;
        std::vector<TileBatch> batches;
        float lowest = 0, highest = 0;
        int triangleCount = 0;
    };
    enum TileBuildPurpose : int
    {
        kBuildNormal = 0,
        kBuildRecord = 1,
        kBuildDraw = 2,
    };
    int EnsureTileArrays(int cells);
    void FreeTileArrays();
    void FreeChunkObjects(int chunk);
    void FreeTileBuffer(int tile);
    int BuildTerrainTile(const CTextureDB* textures, CTrackPOD* track, int x, int z, int fallback, int& index);
    int BuildTerrainChunk(const CTextureDB* textures, CTrackPOD* track, int cx, int cz, int fallback, uint32_t key);
    void MeshTerrainTile(const CTextureDB* textures, CTrackPOD* track, int x, int z, int fallback, TriangleList& out);
    void MeshTerrainTileLod(const CTextureDB* textures, CTrackPOD* track, int x, int z, int level,
                            const NeighbourLevels& neighbours, int fallback, TriangleList& out);
    void FillTileMeshInput(CTrackPOD* track, int fallback, TileMeshInput& input);
    uint32_t HashTileCells(const CTrackPOD* track, int x0, int z0, int n, bool withVersion) const;
    uint32_t FineTileKey(CTrackPOD* track, int x, int z, int index, int& level, NeighbourLevels& neighbours);
    // Takes the fine-height hash of every tile of the span whose stamp is stale,
    // as FineTileKey would one by one, sharing the tiles with a helper thread
    // when many are stale (after an open or new ground). Returns the tiles hashed.
    int RefreshTileHeightHashes(CTrackPOD* track, int x0, int x1, int z0, int z1, int workers);
    uint32_t TileKey(CTrackPOD* track, int x, int z);
    uint32_t ChunkKey(CTrackPOD* track, int cx, int cz);
    void ChooseTileLods(const CTrackPOD* track, int x, int z, int& level, NeighbourLevels& neighbours) const;
    int GetCellHeightRanges(CTrackPOD* track, const int32_t*& lowest, const int32_t*& highest);
    int IsStaleTileHidden(CTrackPOD* track, int x, int z, const Vec3f& origin, int waterFlag);
    int UploadTileBuffer(const TriangleList& triangles, int tile);
    int UploadChunkBuffer(const TriangleList& triangles, TerrainChunk& chunk);
    void CompileTriangles(const TriangleList& triangles, int fallback);
    void LoadCellTextures(const CTextureDB* textures, const CTrackPOD* track, int m, int x0, int z0);
    void LoadDetailStrengthMask(const CTrackPOD* track);
    void SetTileBuildPurpose(int purpose) { buildPurpose_ = purpose; }
    int GetTileBuildPurpose() const { return buildPurpose_; }
    uint32_t GetTileRebuildCounter() const { return tileRebuilds_; }
    int GetTilesPerSide() const { return tilesPerSide_; }
    int GetChunksPerSide() const { return chunksPerSide_; }
    const std::vector<TerrainTile>& GetTiles() const { return tiles_; }
    const std::vector<TerrainChunk>& GetChunks() const { return chunks_; }
    const std::vector<uint8_t>& GetDetailStrengthMask() const { return detailStrengthMask_; }
    int DetailStrengthWidth() const { return detailStrengthWidth_; }
    int DetailStrengthHeight() const { return detailStrengthHeight_; }

    // ---- Overlay primitives and fonts ----
    // Overlays are drawn in screen pixels (y down) between BeginOverlay and
    // EndOverlay, or in the origin-relative world frame after BeginSceneOverlay.
    // Colours are 0x00BBGGRR. Text is drawn in bitmap fonts of the characters
    // 32..127; other bytes show as '?'.
    int BeginOverlay();
    int BeginSceneOverlay();
    void EndOverlay();
    bool IsOverlayOn() const { return overlayOn_; }
    void FillCircle(int x, int y, int radius, uint32_t colorRef);
    void DrawLine(int x1, int y1, int x2, int y2, uint32_t colorRef);
    void DrawPolyline(std::span<const std::array<int, 2>> points, uint32_t colorRef, bool closed);
    void DrawThickPolyline(std::span<const std::array<int, 2>> points, uint32_t colorRef, float width, bool closed);
    // Flags & 6: 6 centres the text on x, 2 ends it at x, else it starts at x.
    int DrawText(int x, int y, const char* text, uint32_t colorRef, int flags);
    int DrawTextSized(int x, int y, const char* text, uint32_t colorRef, int flags, int pointSize);
    int GetTextWidth(const char* text, int pointSize);
    void FreeFonts();
    static int FontIndexForSize(int pointSize);
    // Text height of a made font (index 0..7 sized, 8 the default), 0 when not made.
    int GetFontHeight(int index) const;

    // ---- Frame statistics and perf readout ----
    // The timing itself is process-wide (gl/GLFrameStats.h); the renderer adds
    // its terrain figures once a second and draws the panel and FPS counter.
    void EndFrameStats();
    void DrawPerfReadout();
    void DrawFpsCounter(int displayWidth);

    // ---- Water and lakes ----
    // The terrain window of the frame's terrain pass (the terrain pass stores
    // it): n vertices a side from the first cell, Show Water of the pass,
    // the wrap display mode (the whole world's tiles) and the centre cell.
    struct TerrainWindow
    {
        int n = 0;
        int firstX = 0, firstZ = 0;
        bool showWater = false;
        bool wrapDisplay = false;
        int centreX = 0, centreZ = 0; // the camera cell the window is centred on
    };
    void SetTerrainWindow(const TerrainWindow& window) { terrainWindow_ = window; }
    const TerrainWindow& GetTerrainWindow() const { return terrainWindow_; }
    void WaterTileSpan(int n, int firstX, int firstZ, int& x0, int& x1, int& z0, int& z1) const;
    // Opacity is Water Opacity (0..100).
    void DrawWaterPlane(const CTextureDB* textures, CTrackPOD* track, int fallback, int opacity);
    // Quads 1: the plane over cells at least partly under water; 0: the grid
    // lines over cells entirely under it.
    void DrawWaterTiles(const CTextureDB* textures, CTrackPOD* track, int n, int firstX, int firstZ, int fallback,
                        int quads);
    void DrawWaterTileChunks(const CTextureDB* textures, CTrackPOD* track, int x0, int x1, int z0, int z1,
                             int fallback, int quads, int wrapX0, int wrapX1, int wrapZ0, int wrapZ1);
    void DrawWaterTile(const CTextureDB* textures, CTrackPOD* track, int dataX, int dataZ, int drawnX, int drawnZ,
                       int fallback, int quads, const FrustumBounds& bounds, const std::array<double, 9>& axes,
                       float height);
    void CompileWaterQuads(CTrackPOD* track, int x, int z);
    void CompileWaterLines(CTrackPOD* track, int x, int z);
    void CompileWaterCellsFine(CTrackPOD* track, int x, int z, int quads);
    // The cells of a tile that get water (quads: the plane's, else the grid
    // lines'), each as j + 4 i, from the 8-bit heights or (fine) the cell
    // height ranges; their count, or -1 when the heights can't tell.
    using WaterCells = std::array<uint8_t, 16>;
    int FindWaterCells(CTrackPOD* track, int x, int z, int quads, WaterCells& cells, bool fine);
    void CompileWaterCells(CTrackPOD* track, int quads, const WaterCells& cells, int count);
    // The found cells of a tile compiled as CompileWaterQuads or CompileWaterLines does.
    void CompileWaterTile(CTrackPOD* track, int x, int z, int quads, bool fine);
    void DrawLakes(CTrackPOD* track, int opacity);

    // ---- Waterfalls and walls ----
    // The records the view builds every frame (water/WaterfallDrawList.h,
    // water/WallDrawList.h), drawn after the lakes in the world frame.
    void DrawWaterfalls(const WaterfallDrawRecord* records, int count);
    void DrawWalls(const WallDrawRecord* records, int count);
    // Their shared frame: the world transform loaded and the line state saved;
    // Begin returns the model transform that End puts back. The cells of the
    // world the records wrap in.
    GLTransform BeginAnchoredLinePass();
    void EndAnchoredLinePass(const GLTransform& saved);
    int AnchoredWorldCells() const;
    // The model transform of a record drawn relative to the anchor cell.
    void LoadAnchorCell(int cellX, int cellZ);
    // ---- Cell colour washes: Show Water Strength and Vegetation Mask Wash ----
    // A translucent colour per terrain cell over the terrain window (the whole
    // world in wrap display mode), from the water-strength grid or the
    // vegetation's mask-wash maps. The overlay divisor is 3 while the water
    // shading also shows the strength, else 1.
    void DrawWaterStrengthOverlay(CTrackPOD* track, int opacity);
    void LoadWaterStrengthGrid(const CTrackPOD* track);
    const WaterStrengthGrid& GetWaterStrengthGrid() const { return waterGrid_; }
    void DrawCellColourOverlay(CTrackPOD* track, const MaskWashMaps* maps, const uint8_t* grid);
    void DrawCellColourOverlayFine(CTrackPOD* track, const MaskWashMaps* maps, const uint8_t* grid, int x0, int z0,
                                   int x1, int z1);
    void DrawVegetationMaskWash(CTrackPOD* track);
    const MaskWashMaps* GetMaskWashMaps() const { return maskWash_.get(); }
    void FreeMaskWashMaps();
    static int GetOverlayDivisor();
    // The Vegetation Aids' corridors, truck-start and checkpoint clearings, drawn
    // at the end of the vegetation pass inside its saved GL state.
    void DrawVegetationAids(const CTrackPOD* track);

    // ---- Course overlay, sun and light markers ----
    // Courses and truck starts of the n-cell window around the origin cell;
    // the current course 0..4, the Course Tools bar's always-show check and
    // the highlighted truck start 1..8.
    void DrawCourses(const CTrackPOD* track, int originX, int originZ, int n, int currentCourse, int alwaysShow,
                     int ignored, int highlightedTruck);
    // Sun disc and light-direction ring, when Show Sun is on and the sun is up.
    void DrawSunMarkers(const TrackLighting* lighting);
    // A direction (the sun's, track axes) in window coordinates (y up); 1 when
    // inside the viewport widened by the margin, 0 when not or behind the eye.
    static int ProjectDirection(const Vector3d& v, const std::array<double, 16>& modelview,
                                const std::array<double, 16>& projection, const std::array<int, 4>& viewport,
                                double margin, double& x, double& y);

    // ---- Sky and light-glow previews (gl/GLSkyAndGlows.cpp) ----
    // The game's sky for the preview weather behind the track, drawn first in
    // the frame; backdrop 1 when the backdrop model will cover the sky colour.
    void DrawSkyPreview(int centreX, int centreY, const std::string& gameFolder, int weather, int mtm1,
                        const std::string& skyRaw, const std::string& skyAct, const TrackLighting* lighting,
                        int backdrop);
    const std::string& GetSkyPreviewMessage() const { return skyMessage_; }
    // The glow sprites and cones of the first count records, as the game draws them.
    void DrawLightGlows(std::span<const LightGlowRecord> records, int count, const std::string& gameFolder,
                        int weather, int mtm1);
    const std::string& GetLightGlowMessage() const { return glowMessage_; }
    // The sky's text and the glows' text, when they differ from the ones taken last.
    std::optional<std::string> TakeChangedPreviewMessage();

    // ---- Fog volumes (gl/GLFogVolumes.cpp) ----
    // The frame's fog volumes after the water, the nearest 16 unless draw-all
    // is set; nothing without records or without the terrain pass's transform.
    void DrawFogVolumes(std::span<const struct FogVolume> records, int drawAll);
    // Compiles the entry's slice list for slicing along the axis, far to near.
    void BuildFogSliceList(struct FogMeshEntry& entry, int axis, int sign, double cosine);

    // ---- Terrain window: vertices and picking, world-wrap border, terrain draw pass ----
    // One grid vertex of the terrain window: world position (renderer units
    // relative to the window's centre cell), eye position, screen position and
    // two flags (1 or 0): projected onto the screen, within the far distance.
    struct WindowVertex
    {
        Vec3f world{};
        Vec3f eye{};
        float screenX = 0, screenY = 0;
        float projected = 0;
        float withinFar = 0;
    };
    // Of the last window vertex build: the within-far counts and, over the
    // projected ground vertices, the eye depth and screen extents.
    struct WindowBounds
    {
        int groundWithinFar = 0, waterWithinFar = 0;
        int minDepth = 0, maxDepth = 0;
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
    };
    int EnsureWindowVertexArrays(int64_t count);
    void BuildWindowVertices(CTrackPOD* track, int centreX, int centreZ, int n, int screenX, int screenY);
    void EnsureWindowVertices();
    // Triangle 2 s + 0 or 2 s + 1 of window square s = column + (n - 1) row, or -1.
    int PickTerrainTriangle(int screenX, int screenY);
    // The point is in 1/64 renderer unit: x and y relative to the camera's
    // origin cell (callers add origin cell x 64 themselves), z in vertical
    // units / 64. The fraction (1/256 of those) is set by the 16-bit ray pick only.
    int PickTerrainPoint(int screenX, int screenY, std::array<int, 3>& point, std::array<int, 3>* fraction);
    // Vertex j + n i of the window grid, or -1.
    int PickNearestVertex(int screenX, int screenY);
    int TimedPick(int screenX, int screenY, std::array<int, 3>* point, int* vertex, std::array<int, 3>* fraction);
    int IsFineGridTrack() const;
    bool PickedOutsideWorld() const { return pickOutside_; }
    // Centres the window of n x n vertices on the cell (the level of detail follows it).
    void SetTerrainWindow(int centreX, int centreZ, int n);
    const WindowBounds& GetWindowBounds() const { return windowBounds_; }
    const std::vector<WindowVertex>& GetGroundVertices() const { return groundVertices_; }
    const std::vector<WindowVertex>& GetWaterVertices() const { return waterVertices_; }
    bool WindowVerticesBuilt() const { return windowBuilt_; }
    uint32_t GetWindowRebuildCounter() const { return windowWorldBuilds_; }
    // The wrap display mode: the repeated world is drawn beyond the edge.
    void SetWrapDisplayMode(int on) { terrainWindow_.wrapDisplay = on != 0; }
    bool GetWrapDisplayMode() const { return terrainWindow_.wrapDisplay; }
    int BeginWrapBorder(float alpha);
    void EndWrapBorder();
    // Back to the start-up state: the driver is asked again about combining (tests).
    static void ResetWrapBorderState();
    int DrawTerrain(int screenX, int screenY, CTrackPOD* track, const CTextureDB* textures, int centreX, int centreZ,
                    int n, int wireOnly, int overlayWireIndex, int wireIndex, int fallback, int showWater);
    void DrawTerrainLayers(const CTextureDB* textures, CTrackPOD* track, int n, int firstX, int firstZ, int wireOnly,
                           int overlayWireIndex, int wireIndex, int fallback);
    void DrawTerrainTiles(const CTextureDB* textures, CTrackPOD* track, int n, int firstX, int firstZ, int fallback);
    void DrawTerrainChunks(const CTextureDB* textures, CTrackPOD* track, int x0, int x1, int z0, int z1, int fallback,
                           int wrapX0, int wrapX1, int wrapZ0, int wrapZ1);
    void DrawTerrainWire(const CTextureDB* textures, CTrackPOD* track, int n, int firstX, int firstZ, int fallback);
    void DrawTerrainWireChunks(const CTextureDB* textures, CTrackPOD* track, int x0, int x1, int z0, int z1,
                               int fallback);
    void CompileTileWire(CTrackPOD* track, int tileX, int tileZ);
    int BuildWindowList(const CTextureDB* textures, CTrackPOD* track, int n, int firstX, int firstZ, int fallback);
    int IsWindowListCurrent(const CTrackPOD* track, int n, int firstX, int firstZ, int fallback) const;
    void DrawWindowCells(const CTextureDB* textures, const CTrackPOD* track, int n, int firstX, int firstZ,
                         int fallback);
    void DrawWindowCell(const CTextureDB* textures, const CTrackPOD* track, int x, int z, int n, int firstX,
                        int firstZ, int textured, int wire, int fallback);
    void DrawWindowEdge(const WindowVertex& a, const WindowVertex& b);
    // The water grid lines of one window cell, from the window's water vertices (no camera).
    void DrawWaterCellLines(CTrackPOD* track, int x, int z, int n, int firstX, int firstZ);
    bool TerrainShaded() const { return terrainShaded_; }
    unsigned GetWindowList() const { return windowList_.list; }

    // ---- Detail-map shaders ----
    // The renderer's detail-map state (gl/GLDetailState.h), made on first use
    // and told which context is current; freed with the renderer.
    GLDetailState* DetailState();
    GLDetailState* ExistingDetailState() const { return detailState_.get(); }
    bool DetailProgramBound() const { return detailProgramBound_; }

    // ---- Vegetation: near and far plant models, buckets, chunk lists ----
    // Trees and grass of the track after the terrain and the objects; needs
    // the frame's world transform and a terrain window of at least 2 cells.
    void DrawVegetation(const CTrackPOD* track);
    void PrepareVegetation(const CTrackPOD* track);
    bool BuildPlantModelList(int plantType, const CPolyMesh* mesh, const CTrackModel* model, bool far);
    // A mesh goes away: every plant record drawing it is dropped.
    void ForgetVegetationMesh(const CPolyMesh* mesh);
    void ReleasePlantModelLists();
    void DrawTreesBatched(const CTrackPOD* track, const PlantFrustum& frustum);
    void DrawGrassBatched(const CTrackPOD* track, const PlantFrustum& frustum);
    void DrawTreeBucket(const CTrackPOD* track, const PlantFrustum& frustum, const VegetationBucket& bucket,
                        bool facingOnly);
    void DrawGrassBucket(const CTrackPOD* track, const PlantFrustum& frustum, const VegetationBucket& bucket,
                         bool facingOnly, int64_t limit);
    void EmitInstancedMesh(const CPolyMesh* mesh, int colourIndex, std::span<const PlantTransform> transforms,
                           std::span<const uint32_t> instances);
    void ReleaseVegetationChunkLists();
    // Renderer units; 0 beyond the plant types.
    double PlantRadius(int plantType, double scale, bool withOffset) const;
    VegetationRenderer* GetVegetationRenderer() const { return vegetation_.get(); }

private:
    std::unique_ptr<VegetationRenderer> vegetation_;
    bool EnsureVegetationRenderer();
    void UpdatePlantTrunk(const CTrackPOD* track, const VegetationSpecies& species, PlantModelList& record,
                          uint32_t modelTableHash);
    void DrawOneTree(const CTrackPOD* track, const PlantFrustum& frustum, const PlantedTree& tree,
                     uint32_t dither, bool facingOnly);
    bool RebuildTreeChunkList(const CTrackPOD* track, int chunk, int entry, uint32_t entryHash);
    bool RebuildGrassChunkList(const CTrackPOD* track, int chunk, uint32_t entryHash);
    void BakeChunkList(VegetationChunkList& list, int kindIndex, const std::vector<PlantInstanceGroup>& groups,
                       const std::vector<PlantTransform>& transforms, uint32_t entryHash);
    void CallChunkList(const VegetationChunkList& list, int chunkX, int chunkZ);

private:
    bool LoadOldMtmPalette(GameFolderIndex& index, Palette768& palette);
    bool LoadSkyTexture(GameFolderIndex& index, const SkyArtChoice& art, const Palette768& base,
                        gl::PreviewTextureEntry& entry);
    void LoadSpriteTexture(GameFolderIndex& index, const SkySprite& sprite, const Palette768& base,
                           gl::PreviewTextureEntry& entry);
    void DrawSkyDome(const gl::PreviewTextureEntry& sky, const AxisSet& rotation, double scale, int centreX,
                     int centreY);
    void DrawSkySprite(const gl::PreviewTextureEntry& texture, const SkySprite& sprite,
                       const std::array<double, 3>& eye);
    std::string skyMessage_;
    std::string glowMessage_;
    std::string shownPreviewMessage_;
    bool oldMtmRead_ = false;
    uint32_t oldMtmGeneration_ = 0;
    std::optional<Palette768> oldMtmPalette_;
    std::vector<LightGlowGeometry> glowGeometry_;

    std::unique_ptr<GLDetailState> detailState_;
    using ColliderKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;
    struct ColliderList
    {
        unsigned list = 0;
        gl::ListTextureState state{};
    };
    struct TextureKeyName
    {
        const TextureDBEntry* entry = nullptr;
        unsigned name = 0;
        uint64_t lastUse = 0;
    };

    bool HasContextAndDevice() const { return contextSerial_ != 0 && device_ != nullptr; }
    bool MakeContextCurrentForDelete();
    void ForgetContextObjects();
    void OnContextAboutToBeDestroyed();
    void FetchBufferEntryPoints();
    void DeleteTexture(unsigned name);
    void DeleteList(unsigned name);
    unsigned GenList();
    unsigned BuildTexture(const TextureDBEntry& entry, bool alphaKeyed);
    unsigned LookupTexture(const TextureDBEntry* entry, bool alphaKeyed);
    void EnsureMeshTextures(const CPolyMesh* mesh, bool withAlpha);
    // Which faces a pass draws: every face, the opaque ones (noting whether a
    // transparent one was seen), or the transparent ones alone.
    enum class FacePass
    {
        All,
        Opaque,
        Transparent,
    };
    void DrawFacesPass(const CPolyMesh* mesh, int fallback, FacePass pass, bool culled, bool* sawTransparent);
    Vec3f ToEye(const GLTransform& transform, const Vec3f& p) const;
    CameraMatrix34 RecordMatrix(bool absolute) const;
    void DrainPendingDeletes();
    void AdoptDevice(gl::GlDevice* device);
    void DropModelListsCompiled();
    void TextureDeleted(unsigned name);

    // Display options.
    RendererDisplayOptions options_;
    float focalLength_ = 512.0f;
    int fieldOfView_ = 70;

    // Context.
    gl::GlDevice* device_ = nullptr;
    uint64_t contextSerial_ = 0;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    int errorCode_ = 0;
    int systemError_ = 0;
    bool contextCurrent_ = false;
    std::vector<unsigned> liveTextures_;
    // Every list this renderer made and has not deleted: a whole world keeps
    // tens of thousands (terrain, wire and water lists per tile), and each
    // rebuilt tile deletes up to four, so a name is found without a search.
    std::unordered_set<unsigned> liveLists_;
    std::vector<unsigned> pendingTextures_; // deletions waiting for the context to be current
    std::vector<unsigned> pendingLists_;
    bool offscreenPending_ = false;
    bool flushAfterEviction_ = false;

    // Camera, transforms and projection.
    int centreX_ = 0;
    int centreY_ = 0;
    bool overlayMode_ = false;
    GLTransform model_;
    GLTransform worldTransform_;
    bool cameraSet_ = false;
    int cameraX_ = 0, cameraY_ = 0, altitude_ = 0, originX_ = 0, originZ_ = 0, yaw_ = 0, pitch_ = 0;
    bool placementValid_ = false;
    ObjectPlacement placement_{};
    Vec3f placementEye_{};
    GLCameraRecord record_;
    uint32_t recordRevision_ = 0;
    int projectionMode_ = 0;
    bool cameraAxesValid_ = false;
    AxisSet cameraAxes_{};
    bool cachedAxesValid_ = false;
    AxisSet cachedAxes_{};
    int cachedAxesYaw_ = 0, cachedAxesPitch_ = 0, cachedAxesOriginX_ = 0, cachedAxesOriginZ_ = 0;
    bool rawCoordinates_ = false;
    // The fast model path's copy of the frame's camera record.
    int64_t modelCameraFrame_ = -1;
    uint32_t modelCameraRevision_ = 0;
    bool modelCameraValid_ = false;
    GLCameraRecord modelCameraRecord_;
    CameraTurnRecord modelCameraTurn_;

    // Texture tables.
    std::vector<TextureKeyName> objectTextures_;
    std::vector<TextureKeyName> alphaTextures_;
    std::unordered_map<const TextureDBEntry*, size_t> objectIndex_;
    std::unordered_map<const TextureDBEntry*, size_t> alphaIndex_;
    std::array<unsigned, 4096> terrainIds_{};
    std::array<uint8_t, 4096> terrainLoaded_{};
    uint64_t textureUse_ = 0;
    ArtLoaderFn artLoader_ = nullptr;
    ArtFreeFn artFree_ = nullptr;
    void* artOwner_ = nullptr;
    std::array<uint32_t, 256> palette_{};
    bool paletteValid_ = false;
    uint32_t paletteRevision_ = 0;
    const CTextureDB* paletteSource_ = nullptr;
    int64_t paletteFrame_ = -1;
    uint32_t paletteTakenRevision_ = 0;

    // Model settings.
    int modelTransparency_ = 0;
    int vsync_ = 0;
    int lastSwapInterval_ = -1;

    // Masks and terrain page state.
    std::vector<uint8_t> waterStrengthMask_;
    int waterStrengthWidth_ = 0, waterStrengthHeight_ = 0;
    // The cell colour washes' sources (the mask-wash maps until the vegetation renderer keeps them).
    WaterStrengthGrid waterGrid_;
    std::unique_ptr<MaskWashMaps> maskWash_;
    // Whether the water shading already shows the water strength (the wash then thins).
    bool WaterShadingShowsStrength(const CTrackPOD* track);
    std::vector<uint8_t> detailStrengthMask_;
    int detailStrengthWidth_ = 0, detailStrengthHeight_ = 0;
    bool cellRangesValid_ = false;
    int worldCells_ = 256;
    unsigned backdropList_ = 0;
    unsigned arenaList_ = 0;
    bool arenaListValid_ = false;
    const CPolyMesh* arenaMesh_ = nullptr;
    int arenaTriangles_ = 0;

    // Buffer objects.
    bool buffersAvailable_ = false;
    int useVBO_ = 0;
    std::array<void*, 4> bufferEntries_{};

    // Model caches.
    std::array<ModelListSlot, 64> classicSlots_{};
    std::vector<ModelListSlot> fastSlots_;
    std::unordered_map<const CPolyMesh*, int> fastSlotOfMesh_;
    std::unordered_map<const CPolyMesh*, std::vector<int32_t>> registry_;
    int modelListCapacity_ = 64;
    std::map<ColliderKey, ColliderList> colliderLists_;
    std::array<uint32_t, 256> colliderPalette_{};
    bool colliderPaletteValid_ = false;
    int64_t colliderFrame_ = -1;
    const CTextureDB* colliderTextures_ = nullptr;
    uint32_t useCounter_ = 0;

    // Ground-box shading.
    bool shadeBox_ = false;
    const CTrackPOD* shadeTrack_ = nullptr;
    int shadeCellX_ = 0, shadeCellZ_ = 0;
    float shadeMiddle_ = 0;
    bool detailProgramBound_ = false;

    // Terrain tile cache.
    void FreeTileObjects(TerrainTile& tile);
    void DeleteBuffer(unsigned name);
    int UploadBuffer(const TriangleList& triangles, unsigned& name, std::vector<TileBatch>& batches);
    std::vector<TerrainTile> tiles_;
    std::vector<TerrainChunk> chunks_;
    int tilesPerSide_ = 0, chunksPerSide_ = 0, tileWorldCells_ = 0;
    TriangleList tileScratch_, chunkScratch_;
    std::array<TriangleList, 16> chunkTileMeshes_; // the 16 tile meshes of the chunk being built
    std::vector<float> heightScratch_, uploadFloats_;
    std::vector<TileBatch> uploadBatches_;
    std::vector<int32_t> cellLowest_, cellHighest_;
    const CTrackPOD* cellRangesTrack_ = nullptr;
    int cellRangesMode_ = -1, cellRangesCells_ = 0;
    uint32_t cellRangesVersion_ = 0;
    platform::Blob detailMaskBlock_;
    int buildPurpose_ = kBuildNormal;
    uint32_t tileRebuilds_ = 0;

    // Terrain window, picking, world-wrap border and terrain draw pass.
    struct TerrainDrawState;
    struct WindowList
    {
        unsigned list = 0;
        int valid = 0;
        int firstX = 0, firstZ = 0, n = 0;
        uint32_t key = 0;
        int fallback = 0;
        int showDetailStrength = 0;
        platform::Blob maskBlock;
    };
    struct WindowKey
    {
        bool valid = false;
        int startX = 0, startZ = 0, n = 0;
        uint32_t hash = 0;
    };
    int TriangleWalk(int screenX, int screenY, std::array<int, 3>* point, int* vertex);
    int FineGridRayPick(int screenX, int screenY, std::array<int, 3>* point, int* vertex,
                        std::array<int, 3>* fraction);
    void TileSpan(int n, int firstX, int firstZ, int& x0, int& x1, int& z0, int& z1) const;
    void LoadTileMatrix(int tileX, int tileZ);
    void DrawTerrainChunk(const CTextureDB* textures, CTrackPOD* track, int cx, int cz, int fallback,
                          TerrainDrawState& state);
    void DrawTerrainTile(const CTextureDB* textures, CTrackPOD* track, int dataX, int dataZ, int drawnX, int drawnZ,
                         int fallback, TerrainDrawState& state);
    void DrawTileBuffer(const TerrainTile& tile, TerrainDrawState& state);
    void DrawChunkBuffer(const TerrainChunk& chunk, TerrainDrawState& state);
    void ResetClientArrays();
    void DrawWindowTriangle(const CTextureDB* textures, uint16_t word, const WindowVertex* const v[3],
                            const std::array<int, 3>& corners, int fallback, int outside);
    void FreeWindowList();
    std::vector<WindowVertex> groundVertices_, waterVertices_;
    size_t windowCapacity_ = 0;
    WindowBounds windowBounds_;
    WindowKey windowKey_;
    CTrackPOD* windowTrack_ = nullptr;
    bool windowBuilt_ = false;
    int passScreenX_ = 0, passScreenY_ = 0;
    uint32_t windowWorldBuilds_ = 0;
    bool pickOutside_ = false;
    WindowList windowList_;
    bool terrainShaded_ = false;
    bool previousWash_ = false;
    platform::Blob previousMaskBlock_;
    bool sixteenBitTerrain_ = false;
    std::vector<gl::TileDrawBatch> batchScratch_;
    std::vector<float> wireScratch_;
    std::vector<int> staleTileScratch_;

    // Overlay bracket and fonts: eight sized fonts and the default one (last).
    struct OverlayFont
    {
        unsigned firstList = 0;
        int height = 0;
        bool ready = false;
        std::array<int, 96> advance{};
    };
    static constexpr int kDefaultFont = 8;
    OverlayFont* EnsureFont(int index);
    int DrawTextInFont(int x, int y, const char* text, uint32_t colorRef, int flags, int fontIndex);
    std::array<OverlayFont, 9> fonts_{};
    unsigned EnsureWaterList(CTrackPOD* track, TerrainTile& tile, int quads);
    TerrainWindow terrainWindow_;
    bool overlayOn_ = false;
    bool overlaySavedProjection_ = false;

    // Frame bookkeeping.
    int fastPaths_ = 0;
    bool wrapBorderDrawn_ = false;
    uint32_t frameCounter_ = 0;
};

// The renderer's binding to the terrain tile mesher. The texture-size callback
// answers 1 with the slot's size and GL texture name, 0 for a slot without
// pixels (the mesher then uses the untextured colour).
int TerrainTextureSizeCallback(COpenGLTerrainRenderer* renderer, const CTextureDB* textures, int index, int& width,
                               int& height, unsigned& name);
class CTerrainGrid;
int32_t CoarseHeightCallback(const CTerrainGrid& grid, int x, int z);
int32_t FineHeightCallback(CTerrainGrid& grid, int x, int z);
// Texel corners of three cell-corner ids under a texture word: u, v of each corner in turn.
void TexelCornersForWord(const std::array<int, 3>& corners, uint16_t word, std::array<int, 6>& out, int textureSize);
void ShadeTintFor(uint8_t shade, float& r, float& g, float& b);
// One tile at 32-ft detail from the 8-bit heights; empties the list first.
void MeshTerrainTileCoarse(COpenGLTerrainRenderer* renderer, const CTextureDB* textures, CTrackPOD* track,
                           int tileX, int tileZ, int fallback, TriangleList& out);

// Deletes a model, ground-box or backdrop mesh (the pointer is reset), first
// purging it from the current renderer's caches.
void DeleteModelMesh(std::unique_ptr<CPolyMesh>& mesh);
// The purge alone, for a mesh whose owner destroys it.
void ForgetModelMesh(const CPolyMesh* mesh);
