#pragma once

// The indexed triangle mesh of the software renderer. Vertices are stored in
// mesh units (64 to a world unit of half a foot); every operation that takes or
// returns positions works in world units. Each triangle names its texture in a
// bound CTextureDB. Projection builds a far-to-near draw list through the
// triangles (and split pieces from shared pools) that rasterization walks
// painter-fashion; picks read the last projection's screen positions.

#include "render/MatrixStack.h"
#include "render/TextureDB.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct MeshVertex
{
    int32_t x = 0, y = 0, z = 0; // mesh units
    int32_t screenX = 0, screenY = 0;
    int32_t depth = 0; // world units; 0 or less is at or behind the eye
    int32_t value = 0;
};

enum MeshTriangleFlags : uint8_t
{
    kTriDrawn = 0x01,
    kTriTransparent = 0x02,
    kTriHidden = 0x04,
    kTriOutlineEntry = 0x40,
    kTriSplitPiece = 0x80,
};

struct MeshTriangle
{
    MeshTriangle* previous = nullptr; // toward the far end
    MeshTriangle* next = nullptr;     // toward the near end
    int32_t sortDepth = 0;
    std::array<uint8_t, 4> colour{255, 255, 255, 255}; // blue, green, red, palette index
    std::array<int32_t, 3> corners{};
    std::array<int32_t, 6> uv{}; // texels
    std::array<char, 32> textureName{};
    std::array<MeshVertex*, 3> vertices{};
    const TextureDBEntry* texture = nullptr;
    int16_t topRow = 0, bottomRow = 0;
    int16_t topCorner = 0;
    uint8_t flags = kTriDrawn;
    uint8_t shade = 255; // 255 = unshaded
    int32_t index = 0;
    int32_t value = 0;

    std::string_view TextureName() const { return std::string_view(textureName.data()); }
};

// An 8-bit frame of the current raster target: rowBytes x height bytes.
using Frame8 = std::span<uint8_t>;

class CPolyMesh
{
public:
    CPolyMesh() = default;
    ~CPolyMesh();
    CPolyMesh(const CPolyMesh&) = delete;
    CPolyMesh& operator=(const CPolyMesh&) = delete;

    void Clear();
    // Room for this many vertices and triangles in all, so that a mesh built
    // in one go does not move its arrays (and re-resolve) as it grows.
    void Reserve(int vertexCount, int triangleCount);

    int AddVertex(const FixedPoint3& point, int32_t value);
    int AddVertexXYZ(int32_t x, int32_t y, int32_t z, int32_t value) { return AddVertex({x, y, z}, value); }
    void SetVertex(int index, const FixedPoint3& point);
    void SetVertexX(int index, int32_t x);
    void SetVertexY(int index, int32_t y);
    void SetVertexZ(int index, int32_t z);
    void RemoveVertex(int index);
    MeshVertex* GetVertex(int index);
    const MeshVertex* GetVertex(int index) const;
    int32_t GetVertexValue(int index) const;
    bool GetVertexPosition(int index, FixedPoint3& out) const;
    int GetVertexCount() const { return vertexCount_; }

    int AddTriangle(const std::array<int32_t, 3>& corners, int32_t value);
    int AddTriangleABC(int32_t a, int32_t b, int32_t c, int32_t value) { return AddTriangle({a, b, c}, value); }
    void RemoveTriangle(int index);
    MeshTriangle* GetTriangle(int index);
    const MeshTriangle* GetTriangle(int index) const;
    int32_t GetTriangleValue(int index) const;
    bool GetTriangleCorners(int index, std::array<int32_t, 3>& out) const;
    int GetTriangleCount() const { return triangleCount_; }
    void SetTriangleFlags(int index, uint8_t flags);
    void SetTriangleColour(int index, const std::array<uint8_t, 4>& colour);
    void SetTriangleShade(int index, uint8_t shade);
    void SetTriangleUVs(int index, const std::array<int32_t, 6>& uv);
    void FlipTriangle(int index);
    void SetTriangleTexture(int index, std::string_view name);
    void SetTriangleTextureFromDB(int index, int entry);
    void SetTriangleTextureName(int index, std::string_view name);
    void SetTriangleTextureIndex(int index, int entry);
    void ResolveTriangle(int index);

    void BindTextureDB(const CTextureDB* db, bool matchColours);
    const CTextureDB* GetTextureDB() const { return textureDB_; }

    int NearestVertex(const FixedPoint3& point) const;
    int NearestTriangle(const FixedPoint3& point) const;
    int PickTriangleAtScreen(int x, int y, FixedPoint3* worldPoint = nullptr) const;
    int PickVertexAtScreen(int x, int y) const;

    void Compact();
    // The other mesh drops its arrays and draws from this mesh's ones; it must
    // not add or remove while it shares them.
    void ShareArraysWith(CPolyMesh& other);

    // Projection and rasterization (the software scan converter).
    void Project(const CMatrixStack* stack, bool outline);
    void ProjectShared(const CMatrixStack* stack, CPolyMesh* owner, bool noSplit);
    void RasterizeFilled(Frame8 frame, int32_t nearDepth, uint32_t wireColour);
    void RasterizeWire(Frame8 frame, int32_t nearDepth, uint32_t colour);
    void ProjectAndRasterize(Frame8 frame, const CMatrixStack* stack, uint32_t wireColour);
    void ProjectAndDrawWire(Frame8 frame, const CMatrixStack* stack, uint32_t colour);

    // The draw list, far end first.
    const MeshTriangle* GetFarEnd() const { return farEnd_; }
    const MeshTriangle* GetNearEnd() const { return nearEnd_; }
    const MeshTriangle* GetDrawCursor() const { return drawCursor_; }

private:
    friend struct ProjectionPass;

    MeshVertex* Vertices() { return shareOwner_ ? shareOwner_->vertices_.data() : vertices_.data(); }
    const MeshVertex* Vertices() const
    {
        return shareOwner_ ? shareOwner_->vertices_.data() : vertices_.data();
    }
    MeshTriangle* Triangles() { return shareOwner_ ? shareOwner_->triangles_.data() : triangles_.data(); }
    const MeshTriangle* Triangles() const
    {
        return shareOwner_ ? shareOwner_->triangles_.data() : triangles_.data();
    }
    bool ValidVertex(int index) const { return index >= 0 && index < vertexCount_; }
    bool ValidTriangle(int index) const { return index >= 0 && index < triangleCount_; }
    void ResolveOne(MeshTriangle& t);
    void EmptyDrawList();
    void ProjectVertices(const CMatrixStack& stack);
    void Walk(Frame8 frame, int32_t nearDepth, uint32_t colour, bool fill);

    std::vector<MeshVertex> vertices_;
    std::vector<MeshTriangle> triangles_;
    int vertexCount_ = 0;
    int triangleCount_ = 0;
    CPolyMesh* shareOwner_ = nullptr;

    MeshTriangle* farEnd_ = nullptr;
    MeshTriangle* nearEnd_ = nullptr;
    MeshTriangle* cursorPrevious_ = nullptr;
    MeshTriangle* cursorNext_ = nullptr;
    MeshTriangle* drawCursor_ = nullptr;
    const CTextureDB* textureDB_ = nullptr;
};

// Split pools shared by every mesh.
void ResetSplitPools();
void KeepSplitPoolsPerMesh();
int SplitTrianglesInUse();
