#include "gl/OpenGLTerrainRenderer.h"

#include "render/PolyMesh.h"
#include "render/TextureDB.h"

#include <QImage>

COpenGLTerrainRenderer::COpenGLTerrainRenderer() {}
COpenGLTerrainRenderer::~COpenGLTerrainRenderer() {}

COpenGLTerrainRenderer* COpenGLTerrainRenderer::Current()
{
    return nullptr;
}

int COpenGLTerrainRenderer::MakeCurrent([[maybe_unused]] gl::GlDevice* device)
{
    return 0;
}

int COpenGLTerrainRenderer::BeginFrame([[maybe_unused]] gl::GlDevice* device, [[maybe_unused]] int width, [[maybe_unused]] int height, [[maybe_unused]] const CTextureDB* textures, [[maybe_unused]] int backgroundIndex, [[maybe_unused]] int viewportX, [[maybe_unused]] int viewportY)
{
    return 0;
}

void COpenGLTerrainRenderer::EndFrame()
{
    
}

void COpenGLTerrainRenderer::Release()
{
    
}

void COpenGLTerrainRenderer::SetDisplayOptions([[maybe_unused]] int ignored, [[maybe_unused]] int modelTransparency, [[maybe_unused]] int vsync)
{
    
}

void COpenGLTerrainRenderer::SetFastPaths([[maybe_unused]] int flag)
{
    
}

void COpenGLTerrainRenderer::SetUseVBO([[maybe_unused]] int flag)
{
    
}

void COpenGLTerrainRenderer::ReserveModelLists([[maybe_unused]] int count)
{
    
}

void COpenGLTerrainRenderer::SetTextureLoader([[maybe_unused]] ArtLoaderFn loader, [[maybe_unused]] ArtFreeFn freeFn, [[maybe_unused]] void* owner)
{
    
}

void COpenGLTerrainRenderer::EndDetailShader()
{
    
}

void COpenGLTerrainRenderer::SetPerfReadout([[maybe_unused]] int on)
{
    
}

void COpenGLTerrainRenderer::SetWorldCells([[maybe_unused]] int cells)
{
    
}

void COpenGLTerrainRenderer::SetCamera([[maybe_unused]] int x, [[maybe_unused]] int y, [[maybe_unused]] int altitude, [[maybe_unused]] int originX, [[maybe_unused]] int originZ, [[maybe_unused]] int yaw, [[maybe_unused]] int pitch)
{
    
}

void COpenGLTerrainRenderer::SetFieldOfView([[maybe_unused]] int degrees)
{
    
}

void COpenGLTerrainRenderer::UpdateFocalLength()
{
    
}

double COpenGLTerrainRenderer::FarDistance() const
{
    return 0;
}

void COpenGLTerrainRenderer::SetPerspective([[maybe_unused]] int centreX, [[maybe_unused]] int centreY)
{
    
}

void COpenGLTerrainRenderer::SetOverlayProjection()
{
    
}

void COpenGLTerrainRenderer::BuildCameraState([[maybe_unused]] int centreX, [[maybe_unused]] int centreY, [[maybe_unused]] bool classic)
{
    
}

void COpenGLTerrainRenderer::LoadTransform([[maybe_unused]] const Vec3f* t, [[maybe_unused]] const AxisSet* axes)
{
    
}

void COpenGLTerrainRenderer::LoadModelMatrix()
{
    
}

void COpenGLTerrainRenderer::SetBackdropTransform([[maybe_unused]] int centreX, [[maybe_unused]] int centreY)
{
    
}

void COpenGLTerrainRenderer::SetGridTransform([[maybe_unused]] int centreX, [[maybe_unused]] int centreY)
{
    
}

void COpenGLTerrainRenderer::SetWindowTransform([[maybe_unused]] int centreX, [[maybe_unused]] int centreY)
{
    
}

void COpenGLTerrainRenderer::SetPoseTransform([[maybe_unused]] const ObjectPlacement* placement)
{
    
}

void COpenGLTerrainRenderer::SetClassicModelTransform([[maybe_unused]] const ObjectPlacement* placement)
{
    
}

bool COpenGLTerrainRenderer::TileCornerToEye([[maybe_unused]] int tileX, [[maybe_unused]] int tileY, [[maybe_unused]] Vec3f& out) const
{
    return 0;
}

int COpenGLTerrainRenderer::UseWorldProjection()
{
    return 0;
}

int COpenGLTerrainRenderer::UseObjectProjection([[maybe_unused]] const ObjectPlacement* placement)
{
    return 0;
}

void COpenGLTerrainRenderer::EndObjectProjection()
{
    
}

int COpenGLTerrainRenderer::ProjectEyePoint([[maybe_unused]] const Vec3f& eye, [[maybe_unused]] int& x, [[maybe_unused]] int& y, [[maybe_unused]] float* depth) const
{
    return 0;
}

int COpenGLTerrainRenderer::ProjectPoint([[maybe_unused]] const Vec3f* point, [[maybe_unused]] int* x, [[maybe_unused]] int* y, [[maybe_unused]] float* depth) const
{
    return 0;
}

int COpenGLTerrainRenderer::ProjectToScreen([[maybe_unused]] const Vec3f& point, [[maybe_unused]] int& x, [[maybe_unused]] int& y, [[maybe_unused]] float* depth) const
{
    return 0;
}

int COpenGLTerrainRenderer::WorldToEye([[maybe_unused]] const Vec3f& point, [[maybe_unused]] std::array<int, 3>& out) const
{
    return 0;
}

void COpenGLTerrainRenderer::BuildFrustumBounds([[maybe_unused]] FrustumBounds& bounds, [[maybe_unused]] std::array<double, 9>& axes) const
{
    
}

int COpenGLTerrainRenderer::TileBoxOutsideFrustum([[maybe_unused]] const FrustumBounds& bounds, [[maybe_unused]] const std::array<double, 9>& axes, [[maybe_unused]] const Vec3f& origin, [[maybe_unused]] float size, [[maybe_unused]] float low, [[maybe_unused]] float high)
{
    return 0;
}

int COpenGLTerrainRenderer::FloatRangeMinMax([[maybe_unused]] const float* values, [[maybe_unused]] const float* values2, [[maybe_unused]] int count, [[maybe_unused]] float& min, [[maybe_unused]] float& max)
{
    return 0;
}

void COpenGLTerrainRenderer::PrepareModelCamera()
{
    
}

float COpenGLTerrainRenderer::LakeWallTopAtCell([[maybe_unused]] const uint8_t* heights, [[maybe_unused]] int x, [[maybe_unused]] int z, [[maybe_unused]] int waterLevel)
{
    return 0;
}

float COpenGLTerrainRenderer::LakeWallTop([[maybe_unused]] float height, [[maybe_unused]] int waterLevel)
{
    return 0;
}

unsigned COpenGLTerrainRenderer::GetObjectTexture([[maybe_unused]] const TextureDBEntry* entry)
{
    return 0;
}

unsigned COpenGLTerrainRenderer::GetTerrainTexture([[maybe_unused]] const CTextureDB* list, [[maybe_unused]] int index)
{
    return 0;
}

unsigned COpenGLTerrainRenderer::GetAlphaTexture([[maybe_unused]] const TextureDBEntry* entry)
{
    return 0;
}

void COpenGLTerrainRenderer::TakePalette([[maybe_unused]] const CTextureDB* list)
{
    
}

void COpenGLTerrainRenderer::TakePaletteOnce([[maybe_unused]] const CTextureDB* list)
{
    
}

void COpenGLTerrainRenderer::SetPaletteColour([[maybe_unused]] int index)
{
    
}

void COpenGLTerrainRenderer::SetColorRef([[maybe_unused]] uint32_t colorRef)
{
    
}

void COpenGLTerrainRenderer::InvalidateTextures()
{
    
}

void COpenGLTerrainRenderer::InvalidateDetailMaps([[maybe_unused]] int freeMasks)
{
    
}

void COpenGLTerrainRenderer::InvalidateTerrainTiles()
{
    
}

void COpenGLTerrainRenderer::DropVegetationAndMasks()
{
    
}

void COpenGLTerrainRenderer::FreeWaterStrengthMask()
{
    
}

void COpenGLTerrainRenderer::FreeDetailStrengthMask()
{
    
}

void COpenGLTerrainRenderer::FlushTerrainAndModelLists()
{
    
}

void COpenGLTerrainRenderer::FlushModelSlotLists()
{
    
}

void COpenGLTerrainRenderer::FreeChunkLists()
{
    
}

void COpenGLTerrainRenderer::RegisterModelMesh([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] const int32_t* positions, [[maybe_unused]] int count)
{
    
}

void COpenGLTerrainRenderer::SetFastModelVertexOverride([[maybe_unused]] const CPolyMesh* mesh)
{
    
}

void COpenGLTerrainRenderer::GetMeshVertexPosition([[maybe_unused]] const MeshVertex* vertex, [[maybe_unused]] int32_t out[3])
{
    
}

const FastModelVertexOverride& COpenGLTerrainRenderer::GetFastModelVertexOverride()
{
    static FastModelVertexOverride o; return o;
}

int COpenGLTerrainRenderer::CompileArenaBackdropList([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback)
{
    return 0;
}

void COpenGLTerrainRenderer::DrawPlacedModel([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback, [[maybe_unused]] const ObjectPlacement* placement, [[maybe_unused]] int isModel)
{
    
}

void COpenGLTerrainRenderer::DrawCachedColliderBox([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback, [[maybe_unused]] const ObjectPlacement* placement, [[maybe_unused]] int kind, [[maybe_unused]] int size1, [[maybe_unused]] int size2, [[maybe_unused]] int size3)
{
    
}

void COpenGLTerrainRenderer::DrawGroundBox([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback)
{
    
}

void COpenGLTerrainRenderer::DrawGroundBoxShaded([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback, [[maybe_unused]] const CTrackPOD* track, [[maybe_unused]] int cellX, [[maybe_unused]] int cellZ, [[maybe_unused]] int lowHeight, [[maybe_unused]] int highHeight)
{
    
}

void COpenGLTerrainRenderer::DrawBackdrop([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int centreX, [[maybe_unused]] int centreY, [[maybe_unused]] int fallback)
{
    
}

void COpenGLTerrainRenderer::DrawArenaBackdrop([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback, [[maybe_unused]] const ObjectPlacement* placement)
{
    
}

int COpenGLTerrainRenderer::DrawModelPreview([[maybe_unused]] gl::GlDevice* device, [[maybe_unused]] int width, [[maybe_unused]] int height, [[maybe_unused]] const CTextureDB* textures, [[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] float spin, [[maybe_unused]] float tilt, [[maybe_unused]] float zoom, [[maybe_unused]] int backgroundIndex, [[maybe_unused]] int fallback, [[maybe_unused]] QImage* image)
{
    return 0;
}

void COpenGLTerrainRenderer::DrawMeshFaces([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback)
{
    
}

void COpenGLTerrainRenderer::DrawColliderFaces([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback)
{
    
}

void COpenGLTerrainRenderer::DrawMeshFacesCulled([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback)
{
    
}

int COpenGLTerrainRenderer::DrawMeshTriangle([[maybe_unused]] const MeshTriangle* triangle, [[maybe_unused]] int fallback)
{
    return 0;
}

int COpenGLTerrainRenderer::TransformMeshTriangle([[maybe_unused]] const MeshTriangle* triangle, [[maybe_unused]] Vec3f points[3]) const
{
    return 0;
}

void COpenGLTerrainRenderer::EmitMeshTriangle([[maybe_unused]] const MeshTriangle* triangle, [[maybe_unused]] const Vec3f points[3], [[maybe_unused]] bool usePoints, [[maybe_unused]] bool textured)
{
    
}

int COpenGLTerrainRenderer::GetModelList([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback, [[maybe_unused]] int& slot)
{
    return 0;
}

int COpenGLTerrainRenderer::GetFastModelList([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback, [[maybe_unused]] unsigned& list, [[maybe_unused]] gl::ListTextureState& state)
{
    return 0;
}

void COpenGLTerrainRenderer::DrawGroundBoxFast([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback)
{
    
}

void COpenGLTerrainRenderer::DrawPlacedModelFast([[maybe_unused]] const CPolyMesh* mesh, [[maybe_unused]] int fallback, [[maybe_unused]] const ObjectPlacement* placement, [[maybe_unused]] int isModel, [[maybe_unused]] unsigned list, [[maybe_unused]] const gl::ListTextureState* state)
{
    
}

void COpenGLTerrainRenderer::PurgeMeshLists([[maybe_unused]] const CPolyMesh* mesh)
{
    
}

void DeleteModelMesh(std::unique_ptr<CPolyMesh>& mesh)
{
    mesh.reset();
}

void ForgetModelMesh(const CPolyMesh*) {}
