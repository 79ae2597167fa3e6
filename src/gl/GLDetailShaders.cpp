// The detail-map look: building the two programs once per context, their
// uniforms, and the hooks the terrain, ground-box, water and lake drawing call
// around their geometry. The textures they sample are in GLDetailTextures.cpp.

#include "gl/GLCall.h"
#include "gl/GLCallStats.h"
#include "gl/GLDetailShaderSources.h"
#include "gl/GLDetailState.h"
#include "gl/GLTrace.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

using FT = gl::FunctionTable;

constexpr float kDetailStrengthPercent = 10.0f;
constexpr float kDetailRepeatFt = 64.0f;
// Side of one grid cell in feet. Grid positions and the map size are multiplied by it before they
// go to the shaders, so a map of 256 cells is 8,192 ft wide.
constexpr float kCellFt = 32.0f;
constexpr int kLogCapacity = 1024; // 1,023 characters and the terminator

// Init calls this before the first shader call, because the programs are built and used through
// these table pointers. A new GL 2.0 call in this class needs its entry added here too, or a
// context that lacks it would get past the check.
bool HasShaderEntries(const gl::FunctionTable* t)
{
    return t && t->createShader && t->shaderSource && t->compileShader && t->getShaderiv && t->getShaderInfoLog &&
           t->createProgram && t->attachShader && t->linkProgram && t->getProgramiv && t->getProgramInfoLog &&
           t->useProgram && t->getUniformLocation && t->uniform1i && t->uniform1f && t->uniform2f &&
           t->uniform3f && t->uniformMatrix3fv && t->deleteShader && t->deleteProgram && t->activeTexture &&
           t->uniform4f;
}

std::string VersionText(const char* version)
{
    // The null test has to come first: building a std::string from a null pointer is undefined.
    return version && *version ? std::string(version) : std::string("(none)");
}

// Column-major for glUniformMatrix3fv from a row-major matrix.
std::array<float, 9> ColumnMajor(const std::array<double, 9>& m)
{
    std::array<float, 9> out{};
    // Transposes while narrowing to float: row 0, column 2 is read from m[2] and written to
    // out[6].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[size_t(c * 3 + r)] = float(m[size_t(r * 3 + c)]) + 0.0f; // no -0
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Life

std::unique_ptr<GLDetailState> GLDetailState::Create()
{
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<GLDetailState>(new GLDetailState());
}

// Deletes no GL objects. Release has to run earlier, while the context that owns them is still
// current.
GLDetailState::~GLDetailState() = default;

// Makes no GL calls, since the names belong to a context that may be gone. The decoded mask pixels
// stay, so the masks can be uploaded to a new context from memory. currentContext_ is left alone
// because the renderer sets it.
void GLDetailState::Reset()
{
    context_ = 0;
    tried_ = built_ = false;
    version_.clear();
    vertexShader_ = terrainShader_ = waterShader_ = 0;
    terrainProgram_ = waterProgram_ = 0;
    terrainU_ = {};
    waterU_ = {};
    anisotropy_ = false;
    anisotropyLevel_ = 1.0f;
    maxTextureSize_ = 0;
    terrainLookFailed_ = waterLookFailed_ = false;
    bound_ = suspended_ = false;
    boundProgram_ = 0;
    for (DetailMaskImage* m : {&terrainMask_, &waterMask_}) {
        m->texture = 0;
        m->textureWidth = m->textureHeight = 0;
        m->fullUpload = true;
        m->x0 = m->y0 = m->x1 = m->y1 = 0;
    }
    terrainDetail_ = {};
    waterDetail_ = {};
    light_ = {};
    boundCells_ = 0;
    // The light texture is keyed on this number, so raising it keeps light built under an earlier
    // revision from matching.
    ++revision_;
}

void GLDetailState::DeleteTexture(unsigned& name)
{
    if (name) {
        // GL takes a pointer to the names. Zeroing the member afterwards makes a second call do
        // nothing.
        const unsigned n = name;
        Gl(&FT::deleteTextures, 1, &n);
    }
    name = 0;
}

void GLDetailState::Release()
{
    // A program that is in use is only marked for deletion by GL, so it is unbound first.
    if (bound_ || suspended_)
        End();
    if (terrainProgram_)
        Gl(&FT::deleteProgram, terrainProgram_);
    if (waterProgram_)
        Gl(&FT::deleteProgram, waterProgram_);
    // A shader lives on while it is attached to a program. With both programs deleted above, these
    // calls can really free the shaders.
    for (unsigned shader : {vertexShader_, terrainShader_, waterShader_})
        if (shader)
            Gl(&FT::deleteShader, shader);
    terrainProgram_ = waterProgram_ = 0;
    vertexShader_ = terrainShader_ = waterShader_ = 0;
    DeleteTexture(terrainMask_.texture);
    DeleteTexture(waterMask_.texture);
    DeleteTexture(terrainDetail_.texture);
    DeleteTexture(waterDetail_.texture);
    DeleteTexture(light_.texture);
    // GL may hand out a deleted texture name again, so remembered bindings must not outlive the
    // deletions.
    gl::InvalidateBindCache();
    Reset();
}

// Makes no GL calls and keeps the programs and texture names; it only marks contents as stale, and
// the next Begin hook refills the same texture objects. With freeMasks the decoded pixels are
// dropped as well.
void GLDetailState::Invalidate(bool freeMasks)
{
    for (DetailMaskImage* m : {&terrainMask_, &waterMask_}) {
        if (freeMasks) {
            m->pixels = {};
            m->width = m->height = 0;
            m->block = {};
            m->blockSize = 0;
            m->decoded = false;
            m->fullUpload = true;
            m->textureWidth = m->textureHeight = 0; // a full upload of size 0
            m->x0 = m->y0 = m->x1 = m->y1 = 0;
        } else {
            m->decoded = false; // decoded again at next use
            m->block = {};
            m->blockSize = 0;
        }
    }
    ++revision_;
    terrainDetail_.valid = false;
    waterDetail_.valid = false;
    light_.valid = false;
    // A look that failed with the old track data may work with the new, so both get another try.
    terrainLookFailed_ = false;
    waterLookFailed_ = false;
}

// ---------------------------------------------------------------------------
// Building the programs

unsigned GLDetailState::CompileShader(unsigned type, const char* source, const char* name)
{
    // The caller owns the returned shader. Every failure returns 0 with nothing left to delete,
    // which lets Init chain the steps by testing for 0.
    const unsigned shader = Gl(&FT::createShader, type);
    if (!shader) {
        gl::Trace(std::string("GLDetail: the ") + name +
                  " shader did not compile - the detail-map look is off: no shader object");
        return 0;
    }
    const char* sources[1] = {source};
    // The null length array tells GL that the source ends at its terminator.
    Gl(&FT::shaderSource, shader, 1, static_cast<const char* const*>(sources), static_cast<const int*>(nullptr));
    Gl(&FT::compileShader, shader);
    int status = 0;
    Gl(&FT::getShaderiv, shader, gl::kCompileStatus, &status);
    if (status)
        return shader;
    std::vector<char> log(kLogCapacity, '\0');
    int length = 0;
    // GL is offered 1,023 of the 1,024 bytes, so the last byte stays zero and the log can be read
    // as a C string whatever the driver writes.
    Gl(&FT::getShaderInfoLog, shader, kLogCapacity - 1, &length, log.data());
    log.back() = '\0';
    gl::Trace(std::string("GLDetail: the ") + name + " shader did not compile - the detail-map look is off: " +
              log.data());
    Gl(&FT::deleteShader, shader);
    return 0;
}

// Follows the same contract as CompileShader: a linked program, or 0 with the failed one deleted.
// The shaders stay attached and still belong to the caller, as the vertex shader goes into both
// programs.
unsigned GLDetailState::LinkProgram(unsigned vertex, unsigned fragment, const char* name)
{
    const unsigned program = Gl(&FT::createProgram);
    if (!program) {
        gl::Trace(std::string("GLDetail: the ") + name +
                  " program did not link - the detail-map look is off: no program object");
        return 0;
    }
    Gl(&FT::attachShader, program, vertex);
    Gl(&FT::attachShader, program, fragment);
    Gl(&FT::linkProgram, program);
    int status = 0;
    Gl(&FT::getProgramiv, program, gl::kLinkStatus, &status);
    if (status)
        return program;
    std::vector<char> log(kLogCapacity, '\0');
    int length = 0;
    Gl(&FT::getProgramInfoLog, program, kLogCapacity - 1, &length, log.data());
    log.back() = '\0';
    gl::Trace(std::string("GLDetail: the ") + name + " program did not link - the detail-map look is off: " +
              log.data());
    Gl(&FT::deleteProgram, program);
    return 0;
}

void GLDetailState::LookUpUniforms()
{
    auto at = [](unsigned program, const char* name) { return Gl(&FT::getUniformLocation, program, name); };
    const unsigned t = terrainProgram_;
    // The values fill TerrainUniforms by position, so their order must match the order of its
    // fields; swapping two would send values to the wrong uniform without an error. A name the
    // linked program does not use gives -1, which the glUniform calls ignore.
    terrainU_ = {at(t, "uEyeToModel"), at(t, "uEyeOrg"), at(t, "uGridFt"),   at(t, "uDetStr"),
                 at(t, "uDetRepFt"),   at(t, "uMapFt"),  at(t, "uSun"),      at(t, "uLook"),
                 at(t, "uWash"),       at(t, "uLightN"), at(t, "uMapTiles"), at(t, "uBox"),
                 at(t, "uBoxCell"),    at(t, "uBoxZMid"), at(t, "uBoxSideI"), at(t, "uBoxBottomI")};
    const unsigned w = waterProgram_;
    waterU_ = {at(w, "uEyeToModel"), at(w, "uEyeOrg"), at(w, "uGridFt"),
               at(w, "uMapFt"),      at(w, "uLook"),   at(w, "uWash")};
    // The sampler units are set once per program.
    Gl(&FT::useProgram, t);
    // glUniform writes to the program in use, hence the useProgram before each group. The numbers
    // are texture units and must agree with the BindUnit calls in the Begin hooks: 1 detail, 2
    // mask, 3 light.
    Gl(&FT::uniform1i, at(t, "uTex"), 0);
    Gl(&FT::uniform1i, at(t, "uDet"), 1);
    Gl(&FT::uniform1i, at(t, "uMask"), 2);
    Gl(&FT::uniform1i, at(t, "uLight"), 3);
    Gl(&FT::useProgram, w);
    Gl(&FT::uniform1i, at(w, "uWDet"), 1);
    Gl(&FT::uniform1i, at(w, "uWMask"), 2);
    // Leaves no program bound, so drawing outside the hooks keeps the fixed pipeline.
    Gl(&FT::useProgram, 0u);
}

// Runs the full setup at most once per context and afterwards returns the remembered result, so a
// failed build is not compiled and traced again at each draw. Needs the current context number to
// be set first; 0 returns false without counting as a try.
bool GLDetailState::Init()
{
    if (currentContext_ == 0)
        return false;
    if (currentContext_ != context_) {
        // The old names are forgotten, not deleted: in the new context the same numbers could
        // belong to other objects.
        Reset();
        context_ = currentContext_;
    }
    if (tried_)
        return built_;
    // Set before the checks, so that each early return below also counts as the one try for this
    // context.
    tried_ = true;
    context_ = currentContext_;

    const char* versionString = Gl(&FT::getString, gl::kVersion);
    version_ = VersionText(versionString);
    int major = 0, minor = 0;
    // Only the major number has to parse. "2.1 Mesa" gives 2 and passes, "1.5.0" gives 1 and
    // fails, and a string that starts with a letter matches nothing and fails.
    if (!versionString || std::sscanf(versionString, "%d.%d", &major, &minor) < 1 || major < 2) {
        gl::Trace("GLDetail: OpenGL " + version_ + " has no GLSL (2.0 needed) - the detail-map look is off");
        return false;
    }
    if (!HasShaderEntries(gl::GetFunctionTable())) {
        gl::Trace("GLDetail: OpenGL " + version_ + " lacks a GL 2.0 entry point - the detail-map look is off");
        return false;
    }

    // Each step runs only if the one before it gave a name, so the first failure turns all later
    // names into 0 and testing waterProgram_ alone covers the whole chain.
    vertexShader_ = CompileShader(gl::kVertexShader, gl::DetailVertexShaderSource(), "vertex");
    terrainShader_ = vertexShader_ ? CompileShader(gl::kFragmentShader, gl::DetailTerrainShaderSource(), "terrain")
                                   : 0;
    waterShader_ = terrainShader_ ? CompileShader(gl::kFragmentShader, gl::DetailWaterShaderSource(), "water") : 0;
    terrainProgram_ = waterShader_ ? LinkProgram(vertexShader_, terrainShader_, "terrain") : 0;
    waterProgram_ = terrainProgram_ ? LinkProgram(vertexShader_, waterShader_, "water") : 0;
    if (!waterProgram_) {
        const uint64_t context = context_;
        // Release frees whatever was built before the failure, but its Reset also clears context_
        // and tried_. Both are put back, otherwise the next call would build everything again.
        Release();
        context_ = context;
        tried_ = true;
        return false;
    }

    LookUpUniforms();

    const char* extensions = Gl(&FT::getString, gl::kExtensions);
    anisotropy_ = extensions &&
                  std::string_view(extensions).find("GL_EXT_texture_filter_anisotropic") != std::string_view::npos;
    anisotropyLevel_ = 1.0f;
    if (anisotropy_) {
        float maxLevel = 1.0f;
        Gl(&FT::getFloatv, gl::kMaxTextureMaxAnisotropy, &maxLevel);
        // Starts at 1 in case the query writes nothing, and is capped at 8: a card that reports 16
        // gets 8, one that reports 4 gets 4.
        anisotropyLevel_ = std::clamp(maxLevel, 1.0f, 8.0f);
    }
    int maxSize = 0;
    Gl(&FT::getIntegerv, gl::kMaxTextureSize, &maxSize);
    // 0 stands for an unknown limit, and the size checks then let every size through.
    maxTextureSize_ = std::max(maxSize, 0);
    // Empties the GL error flags so that errors from the setup are not blamed on later calls. The
    // count ends the loop even if getError never returns 0.
    for (int i = 0; i < 64 && Gl(&FT::getError) != 0; ++i) {
    }

    built_ = true;
    gl::Trace("GLDetail: detail-map shaders built (OpenGL " + version_ + ", anisotropy " +
              (anisotropy_ ? "8x" : "none") + ")");
    return true;
}

// ---------------------------------------------------------------------------
// Hooks

bool GLDetailState::MaskFits(const DetailMaskImage& mask) const
{
    return maxTextureSize_ <= 0 || (mask.width <= maxTextureSize_ && mask.height <= maxTextureSize_);
}

bool GLDetailState::TerrainMaskReady(const CTrackPOD* track)
{
    // The mask comes first, so a track without a usable one does not cause the shaders to be
    // built.
    if (!track || !LoadTerrainMask(track) || !Init() || terrainLookFailed_)
        return false;
    return MaskFits(terrainMask_);
}

bool GLDetailState::WaterMaskReady(const CTrackPOD* track)
{
    if (!track || !LoadWaterMask(track) || !Init() || waterLookFailed_)
        return false;
    return MaskFits(waterMask_);
}

// Does all the work that can fail before the terrain program is put in use. On success units 1 to
// 3 hold the detail, mask and light textures and unit 0 is active again; on failure the active
// unit may be any of them, and BeginTerrain sets it back.
bool GLDetailState::BindTerrainTextures(CTrackPOD* track, const AxisSet& axes, std::array<float, 9>& eyeToModel)
{
    // Columns of the axis set are the images of the model axes: the row-major R.
    std::array<double, 9> r{};
    // Component i of axis k goes to row i, column k: axes[5], component 2 of axis 1, lands in
    // r[7]. The inverse of this matrix takes eye space back to model space, and axes that have no
    // inverse end the attempt before any upload.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            r[size_t(i * 3 + k)] = axes[size_t(k * 3 + i)];
    std::array<double, 9> inverse{};
    if (!InvertMatrix3(r, inverse))
        return false;
    eyeToModel = ColumnMajor(inverse);
    if (!UploadMask(terrainMask_, "_MASK"))
        return false;
    UploadDetailNormal(terrainDetail_, track->terrainDetailNormalMap.blob, false);
    UpdateLightTexture(track);
    // The valid flag is tested too, because UpdateLightTexture can give up and leave an older
    // texture in place.
    if (!terrainDetail_.texture || !light_.texture || !light_.valid)
        return false;
    // The upload calls bind nothing when their texture is up to date, so the units are bound here
    // in any case.
    BindUnit(1, terrainDetail_.texture);
    BindUnit(2, terrainMask_.texture);
    BindUnit(3, light_.texture);
    // The caller's ground texture is on unit 0, and its later texture calls must land there.
    Gl(&FT::activeTexture, gl::kTexture0);
    return true;
}

void GLDetailState::SetTerrainUniforms(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin,
                                       const std::array<float, 9>& eyeToModel, int gridX, int gridZ)
{
    const int cells = track->GetWorldCells();
    const SunVector& sun = track->lighting.sun;
    const TerrainUniforms& u = terrainU_;
    Gl(&FT::uniformMatrix3fv, u.eyeToModel, 1, false, eyeToModel.data());
    Gl(&FT::uniform3f, u.eyeOrg, eyeOrigin[0], eyeOrigin[1], eyeOrigin[2]);
    // The grid position becomes feet: column 3 is sent as 96.
    Gl(&FT::uniform2f, u.gridFt, float(gridX) * kCellFt, float(gridZ) * kCellFt);
    Gl(&FT::uniform1f, u.detStr, DetailStrength(int(kDetailStrengthPercent), 100, false, false, false));
    Gl(&FT::uniform1f, u.detRepFt, kDetailRepeatFt);
    Gl(&FT::uniform1f, u.mapFt, float(cells) * kCellFt);
    // A zero vector has no direction, so a fixed one along the negative y axis is sent in its
    // place.
    if (sun.x == 0 && sun.y == 0 && sun.z == 0)
        Gl(&FT::uniform3f, u.sun, 0.0f, -1.0f, 0.0f);
    else
        Gl(&FT::uniform3f, u.sun, float(sun.x), float(sun.y), float(sun.z));
    Gl(&FT::uniform1f, u.look, look ? 1.0f : 0.0f);
    Gl(&FT::uniform1f, u.wash, wash ? 1.0f : 0.0f);
    // Texels and cells per side differ in the fine terrain modes, where each cell has 4 texels per
    // side: 256 cells give 1,024 here and 256 in mapTiles.
    Gl(&FT::uniform1f, u.lightN, float(light_.texels));
    Gl(&FT::uniform1f, u.mapTiles, float(cells));
    // Uniforms keep their values between uses of a program, so box mode left on by an earlier box
    // is switched off here.
    Gl(&FT::uniform1f, u.box, 0.0f);
    // Kept for SetBoxUniforms, which has no track at hand when UpdateBox moves on to the next box.
    boundCells_ = cells;
    boxSun_ = sun;
    boxAmbient_ = track->lighting.ambient;
}

void GLDetailState::SetBoxUniforms(int cellX, int cellZ, float middleHeight)
{
    const TerrainUniforms& u = terrainU_;
    // Wraps the cell into the map, which works because a power-of-two count less one is all ones
    // in binary. With 256 cells the mask is 255, so cell -1 becomes 255 and 257 becomes 1. A count
    // of 0 gives mask 0.
    const int mask = std::max(boundCells_, 1) - 1;
    Gl(&FT::uniform1f, u.box, 1.0f);
    Gl(&FT::uniform2f, u.boxCell, float(cellX & mask), float(cellZ & mask));
    Gl(&FT::uniform1f, u.boxZMid, middleHeight);
    // Faces 0 to 3 fill the four components of the side uniform and face 5 the bottom one; face 4
    // is not sent.
    Gl(&FT::uniform4f, u.boxSideI, float(BoxFaceIntensity(0, boxSun_, boxAmbient_)),
       float(BoxFaceIntensity(1, boxSun_, boxAmbient_)), float(BoxFaceIntensity(2, boxSun_, boxAmbient_)),
       float(BoxFaceIntensity(3, boxSun_, boxAmbient_)));
    Gl(&FT::uniform1f, u.boxBottomI, float(BoxFaceIntensity(5, boxSun_, boxAmbient_)));
}

// Begin calls do not nest: while a program is bound, suspended or not, the answer is 0 until End
// is called. On 0 no program has been put in use and the caller draws without the look.
int GLDetailState::BeginTerrain(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin, const AxisSet& axes,
                                int gridX, int gridZ)
{
    if (!track || bound_ || (!look && !wash))
        return 0;
    if (!Init() || !LoadTerrainMask(track))
        return 0;
    std::array<float, 9> eyeToModel{};
    if (!BindTerrainTextures(track, axes, eyeToModel)) {
        Gl(&FT::activeTexture, gl::kTexture0);
        // Makes TerrainMaskReady answer false until Invalidate or Reset clears the flag.
        terrainLookFailed_ = true;
        return 0;
    }
    Gl(&FT::useProgram, terrainProgram_);
    SetTerrainUniforms(track, look, wash, eyeOrigin, eyeToModel, gridX, gridZ);
    bound_ = true;
    suspended_ = false;
    boundProgram_ = terrainProgram_;
    return 1;
}

int GLDetailState::BeginBox(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin, const AxisSet& axes,
                            int cellX, int cellZ, float middleHeight)
{
    // The grid position is 0, 0 because a box passes its place through the cell uniforms. They are
    // set second, as SetTerrainUniforms turns box mode off.
    if (!BeginTerrain(track, look, wash, eyeOrigin, axes, 0, 0))
        return 0;
    SetBoxUniforms(cellX, cellZ, middleHeight);
    return 1;
}

int GLDetailState::UpdateBox(int cellX, int cellZ, float middleHeight)
{
    // With the water program bound, the terrain locations would address unrelated uniforms; with
    // the look suspended, no program is there to take them.
    if (!bound_ || suspended_ || boundProgram_ == 0 || boundProgram_ != terrainProgram_)
        return 0;
    SetBoxUniforms(cellX, cellZ, middleHeight);
    return 1;
}

int GLDetailState::BeginWater(CTrackPOD* track, bool look, bool wash, const Vec3f& eyeOrigin, const AxisSet& axes,
                              int gridX, int gridZ)
{
    if (!track || bound_ || (!look && !wash))
        return 0;
    // Covers the decoded mask, the built programs, an earlier failure and the card's size limit in
    // one test.
    if (!WaterMaskReady(track))
        return 0;
    std::array<double, 9> r{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            r[size_t(i * 3 + k)] = axes[size_t(k * 3 + i)];
    std::array<double, 9> inverse{};
    bool ok = InvertMatrix3(r, inverse) && UploadMask(waterMask_, "_WMSK");
    if (ok) {
        UploadDetailNormal(waterDetail_, track->waterDetailNormalMap.blob, true);
        ok = waterDetail_.texture != 0;
    }
    if (!ok) {
        Gl(&FT::activeTexture, gl::kTexture0);
        // WaterMaskReady reads this flag, so the uploads are not tried again at each draw until
        // Invalidate or Reset.
        waterLookFailed_ = true;
        return 0;
    }
    BindUnit(1, waterDetail_.texture);
    BindUnit(2, waterMask_.texture);
    Gl(&FT::activeTexture, gl::kTexture0);
    Gl(&FT::useProgram, waterProgram_);
    const std::array<float, 9> eyeToModel = ColumnMajor(inverse);
    const WaterUniforms& u = waterU_;
    const int cells = track->GetWorldCells();
    Gl(&FT::uniformMatrix3fv, u.eyeToModel, 1, false, eyeToModel.data());
    Gl(&FT::uniform3f, u.eyeOrg, eyeOrigin[0], eyeOrigin[1], eyeOrigin[2]);
    Gl(&FT::uniform2f, u.gridFt, float(gridX) * kCellFt, float(gridZ) * kCellFt);
    Gl(&FT::uniform1f, u.mapFt, float(cells) * kCellFt);
    Gl(&FT::uniform1f, u.look, look ? 1.0f : 0.0f);
    Gl(&FT::uniform1f, u.wash, wash ? 1.0f : 0.0f);
    bound_ = true;
    suspended_ = false;
    boundProgram_ = waterProgram_;
    return 1;
}

// bound_ stays true and boundProgram_ is kept while suspended, so the same program can return with
// its uniforms intact. A repeated call with the same value does nothing.
void GLDetailState::Suspend(bool suspend)
{
    if (!bound_ || suspend == suspended_)
        return;
    suspended_ = suspend;
    Gl(&FT::useProgram, suspend ? 0u : boundProgram_);
}

// May be called without a matching Begin; it then makes no GL call.
void GLDetailState::End()
{
    if (bound_ || suspended_)
        Gl(&FT::useProgram, 0u);
    bound_ = false;
    suspended_ = false;
    boundProgram_ = 0;
}

// ---------------------------------------------------------------------------
// The renderer's side

GLDetailState* COpenGLTerrainRenderer::DetailState()
{
    if (!detailState_)
        detailState_ = GLDetailState::Create();
    // Passed on at each access, so that Init notices a replaced context by its new serial. Without
    // a current context 0 is passed, and Init refuses to touch GL.
    detailState_->SetCurrentContext(contextCurrent_ ? contextSerial_ : 0);
    return detailState_.get();
}
