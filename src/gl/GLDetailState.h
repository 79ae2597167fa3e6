#pragma once

// The detail-map look of the 3-D view: the ground and the water shaded with
// the track's own detail normal maps (_DTL, _WDTL), its painted strength masks
// (_MASK, _WMSK) and its baked lighting, as the game shows them. One per
// renderer, made on first use. It owns two GLSL 1.10 programs (terrain and
// water, sharing one vertex shader), the textures they sample and the hooks
// the terrain, ground-box, water and lake drawing call around their geometry.
//
// When the context has no GLSL or a shader does not build, the look stays off
// for that context and the callers draw as if the options were off. Failures
// are only traced.
//
// Texture units: 0 the ground texture (bound by the caller), 1 the detail
// normal map, 2 the mask, 3 the baked light.
//
// User-interface thread only, with the renderer's context current. All GL
// calls go through the renderer's function table.

#include "render/DetailMaps.h"
#include "render/Orientation.h"
#include "platform/Blob.h"
#include "track/SunMaths.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CTrackPOD;

// A detail normal texture and the block it was made from.
struct DetailNormalTexture
{
    platform::Blob block;
    std::size_t blockSize = 0;
    bool valid = false;
    unsigned texture = 0;
};

// The baked light texture and the key it was built from.
struct DetailLightTexture
{
    unsigned texture = 0;
    int texels = 0; // per side
    int cells = 0;
    uint32_t revision = 0;
    uint32_t fineVersion = 0;
    int mode = -1;
    int32_t ambient = 0;
    SunVector sun{};
    bool valid = false;
};

class GLDetailState
{
public:
    // Uniform locations of the terrain program.
    struct TerrainUniforms
    {
        int eyeToModel = -1, eyeOrg = -1, gridFt = -1, detStr = -1, detRepFt = -1, mapFt = -1, sun = -1,
            look = -1, wash = -1, lightN = -1, mapTiles = -1, box = -1, boxCell = -1, boxZMid = -1,
            boxSideI = -1, boxBottomI = -1;
    };
    // Uniform locations of the water program.
    struct WaterUniforms
    {
        int eyeToModel = -1, eyeOrg = -1, gridFt = -1, mapFt = -1, look = -1, wash = -1;
    };

    static std::unique_ptr<GLDetailState> Create();
    ~GLDetailState();
    GLDetailState(const GLDetailState&) = delete;
    GLDetailState& operator=(const GLDetailState&) = delete;

    // The context that is current now (0: none); the renderer sets it before
    // every use. A different context than the one set up makes Init start over.
    void SetCurrentContext(uint64_t context) { currentContext_ = context; }

    // ---- Life ----
    // Forgets every GL object and id (they died with their context); the
    // masks are marked for a full upload.
    void Reset();
    // With the context current: unbinds, deletes the programs, shaders and
    // textures, then Reset.
    void Release();
    // Maps, lighting or the world changed: masks decoded again (freed with
    // freeMasks), detail normal maps uploaded again, light rebuilt, failed
    // looks cleared.
    void Invalidate(bool freeMasks);
    // Builds the shaders once per context; the built flag.
    bool Init();

    // ---- Hooks (1 when the program is bound) ----
    int BeginTerrain(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin, const AxisSet& axes,
                     int gridX, int gridZ);
    int BeginBox(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin, const AxisSet& axes, int cellX,
                 int cellZ, float middleHeight);
    // The next box while the terrain program stays bound; 0 when it is not.
    int UpdateBox(int cellX, int cellZ, float middleHeight);
    int BeginWater(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin, const AxisSet& axes, int gridX,
                   int gridZ);
    // true: no program (lake rims); false: the bound program again.
    void Suspend(bool suspend);
    void End();
    // The mask is loaded, the shaders are built, the look has not failed and
    // the mask fits the card.
    bool TerrainMaskReady(const CTrackPOD* track);
    bool WaterMaskReady(const CTrackPOD* track);

    // ---- Textures ----
    bool LoadTerrainMask(const CTrackPOD* track);
    bool LoadWaterMask(const CTrackPOD* track);
    int UploadMask(DetailMaskImage& mask, const char* tag);
    void UploadDetailNormal(DetailNormalTexture& texture, const platform::Blob& block, bool water);
    void SetDetailTextureParams();
    void UpdateLightTexture(CTrackPOD* track);
    void BindUnit(int unit, unsigned texture);

    // ---- State, for the callers and tests ----
    bool IsTried() const { return tried_; }
    bool IsBuilt() const { return built_; }
    bool IsBound() const { return bound_; }
    unsigned BoundProgram() const { return boundProgram_; }
    unsigned TerrainProgram() const { return terrainProgram_; }
    unsigned WaterProgram() const { return waterProgram_; }
    bool TerrainLookFailed() const { return terrainLookFailed_; }
    bool WaterLookFailed() const { return waterLookFailed_; }
    bool Anisotropy() const { return anisotropy_; }
    float AnisotropyLevel() const { return anisotropyLevel_; }
    int MaxTextureSize() const { return maxTextureSize_; }
    uint32_t Revision() const { return revision_; }
    const DetailMaskImage& TerrainMask() const { return terrainMask_; }
    const DetailMaskImage& WaterMask() const { return waterMask_; }
    const DetailNormalTexture& TerrainDetail() const { return terrainDetail_; }
    const DetailNormalTexture& WaterDetail() const { return waterDetail_; }
    const DetailLightTexture& Light() const { return light_; }
    const TerrainUniforms& TerrainLocations() const { return terrainU_; }
    const WaterUniforms& WaterLocations() const { return waterU_; }

private:
    GLDetailState() = default;
    unsigned CompileShader(unsigned type, const char* source, const char* name);
    unsigned LinkProgram(unsigned vertex, unsigned fragment, const char* name);
    void LookUpUniforms();
    bool BindTerrainTextures(CTrackPOD* track, const AxisSet& axes, std::array<float, 9>& eyeToModel);
    void SetTerrainUniforms(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin,
                            const std::array<float, 9>& eyeToModel, int gridX, int gridZ);
    void SetBoxUniforms(int cellX, int cellZ, float middleHeight);
    bool MaskFits(const DetailMaskImage& mask) const;
    void DeleteTexture(unsigned& name);

    uint64_t currentContext_ = 0;
    uint64_t context_ = 0;
    bool tried_ = false;
    bool built_ = false;
    std::string version_;

    unsigned vertexShader_ = 0, terrainShader_ = 0, waterShader_ = 0;
    unsigned terrainProgram_ = 0, waterProgram_ = 0;
    TerrainUniforms terrainU_;
    WaterUniforms waterU_;

    bool anisotropy_ = false;
    float anisotropyLevel_ = 1.0f;
    int maxTextureSize_ = 0;

    bool terrainLookFailed_ = false;
    bool waterLookFailed_ = false;
    bool bound_ = false;
    bool suspended_ = false;
    unsigned boundProgram_ = 0;

    DetailMaskImage terrainMask_;
    DetailMaskImage waterMask_;
    DetailNormalTexture terrainDetail_;
    DetailNormalTexture waterDetail_;
    DetailLightTexture light_;
    uint32_t revision_ = 1;

    // Of the bound terrain program, for the box uniforms.
    int boundCells_ = 0;
    SunVector boxSun_{};
    int32_t boxAmbient_ = 0;
};
