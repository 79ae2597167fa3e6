/*
 * Draws palette-textured meshes with fixed-function OpenGL and keeps the textures and display
 * lists made for them. A frame runs BeginFrame, camera and projection setters, Draw methods,
 * EndFrame. The setters fill record_ and model_; a Draw method loads model_ as the modelview
 * matrix, then calls a cached list or sends triangles directly. GL names belong to the context
 * whose serial MakeCurrent recorded: under another serial they are forgotten, and deletions
 * requested while it is not current are queued. Caches go by mesh or texture address, so
 * PurgeMeshLists must run before a mesh is freed.
 */
#include "gl/OpenGLTerrainRenderer.h"

#include "gl/AtmosphereTextureCaches.h"
#include "gl/GLFogVolumes.h"
#include "gl/GLCall.h"
#include "gl/GLDetailState.h"
#include "gl/GLFrameStats.h"
#include "gl/GLTrace.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"
#include "vegetation/MaskWash.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

namespace {

// The renderer constructed last; its destructor sets this back to null.
COpenGLTerrainRenderer* g_current = nullptr;
// Replacement vertex positions for one mesh at a time. It points into a vector of registry_, so it
// must be reset before that vector changes or dies.
FastModelVertexOverride g_override;

// Bounds three things: the terrain texture index, the entries of each texture cache and the side
// length of art accepted from the loader.
constexpr int kTextureTableSize = 4096;
// Ceiling for the fast model slots that can be reserved and for the cached collider lists.
constexpr int kMaxModelLists = 18496;
constexpr float kUntexturedCoord = -65536.0f;
constexpr double kPi = 3.14159265358979323846;

bool HasPixels(const TextureDBEntry* e)
{
    // The size test is what lets BuildTexture index pixels without further checks: at one byte a
    // pixel, a 256 x 128 entry must hold at least 32768 bytes.
    return e && e->width > 0 && e->height > 0 && e->bitsPerPixel == 8 &&
           e->pixels.size() >= size_t(e->width) * size_t(e->height);
}

// Checked before the corners are dereferenced; a triangle with a null corner is skipped, not drawn
// in part.
bool HasAllVertices(const MeshTriangle& t)
{
    return t.vertices[0] && t.vertices[1] && t.vertices[2];
}

// The category of the statistics for one draw, put back afterwards.
class NestedCategory
{
public:
    // The old category is read in the initialiser, before the body replaces it.
    explicit NestedCategory(int category) : saved_(gl::GetStatCategory()) { gl::SetStatCategory(category); }
    ~NestedCategory() { gl::SetStatCategory(saved_); }
    // A copy would put the category back a second time, at the wrong moment.
    NestedCategory(const NestedCategory&) = delete;
    NestedCategory& operator=(const NestedCategory&) = delete;

private:
    int saved_;
};

// The format may use up to two int conversions; text beyond 159 characters is cut off.
std::string Format(const char* format, int a, int b)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// One mipmap level from the one above it: each texel the truncated mean of a
// 2 x 2 block, a column or row beyond the edge taken from the edge.
std::vector<uint8_t> HalveLevel(const std::vector<uint8_t>& src, int w, int h, int w2, int h2,
                                bool averageAlpha)
{
    std::vector<uint8_t> out(size_t(w2) * size_t(h2) * 4);
    for (int y = 0; y < h2; ++y) {
        const int y0 = 2 * y;
        // The clamp matters when the upper level is one texel high: then y1 equals y0 and the row
        // counts twice. With an odd height above 1 the last row is not read: 5 rows give 2, made
        // from rows 0 to 3.
        const int y1 = 2 * y + 1 < h ? 2 * y + 1 : 2 * y;
        for (int x = 0; x < w2; ++x) {
            const int x0 = 2 * x;
            const int x1 = 2 * x + 1 < w ? 2 * x + 1 : 2 * x;
            const uint8_t* a = &src[(size_t(y0) * w + x0) * 4];
            const uint8_t* b = &src[(size_t(y0) * w + x1) * 4];
            const uint8_t* c = &src[(size_t(y1) * w + x0) * 4];
            const uint8_t* d = &src[(size_t(y1) * w + x1) * 4];
            uint8_t* o = &out[(size_t(y) * w2 + x) * 4];
            // The bytes are added as int, so the sum cannot wrap: 10 + 11 + 12 + 12 = 45, and 45
            // >> 2 stores 11.
            for (int k = 0; k < 3; ++k)
                o[k] = uint8_t((a[k] + b[k] + c[k] + d[k]) >> 2);
            // For keyed textures one solid texel among three clear ones gives 255 >> 2 = 63, which
            // still passes the alpha test (greater than 0) in DrawMeshFaces. Other textures stay
            // fully opaque.
            o[3] = averageAlpha ? uint8_t((a[3] + b[3] + c[3] + d[3]) >> 2) : 255;
        }
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

COpenGLTerrainRenderer::COpenGLTerrainRenderer()
{
    // -1 equals no frame number, so the first comparison in each per-frame cache misses and fills
    // it.
    paletteFrame_ = -1;
    colliderFrame_ = -1;
    modelCameraFrame_ = -1;
    g_current = this;
}

COpenGLTerrainRenderer::~COpenGLTerrainRenderer()
{
    // A renderer built later may have taken the place; it must not be cleared by an older one
    // going away.
    if (g_current == this)
        g_current = nullptr;
    // The override points into registry_, which is destroyed with this object.
    g_override = {};
    FreeDetailStrengthMask();
    // Needs device_ and the recorded serial to delete GL objects. It leaves the serial 0, after
    // which DeleteTexture and DeleteList merely drop names from the live records.
    Release();
    FreeChunkLists();
    DropVegetationAndMasks();
}

// Null until a renderer exists, so callers have to test it.
COpenGLTerrainRenderer* COpenGLTerrainRenderer::Current()
{
    return g_current;
}

// ---------------------------------------------------------------------------
// Context and frame

void COpenGLTerrainRenderer::AdoptDevice(gl::GlDevice* device)
{
    if (device == device_)
        return;
    // The handler captures this renderer; left on the old device it would report the loss of a
    // context the renderer no longer uses.
    if (device_)
        device_->SetLossHandler(nullptr);
    device_ = device;
    // Release ends with AdoptDevice(nullptr), which takes this handler off again before the
    // captured pointer becomes invalid.
    if (device_)
        device_->SetLossHandler([this] { OnContextAboutToBeDestroyed(); });
}

// Puts the records back to the state before the first MakeCurrent. With the serial at 0, the next
// MakeCurrent runs the full context setup.
void COpenGLTerrainRenderer::ForgetContextObjects()
{
    // The objects died with the context (or were deleted): only their names go.
    ResetSkyTextureCache();
    ResetGlowTextureCache();
    FreeFogMeshCache();
    detailProgramBound_ = false;
    if (detailState_)
        detailState_->Reset();
    // The flag and the serial are cleared before the lists are flushed below. DeleteList then just
    // forgets a name; otherwise it would issue or queue a GL delete for a name this renderer no
    // longer owns.
    contextCurrent_ = false;
    contextSerial_ = 0;
    objectTextures_.clear();
    objectIndex_.clear();
    alphaTextures_.clear();
    alphaIndex_.clear();
    terrainIds_.fill(0);
    terrainLoaded_.fill(0);
    paletteValid_ = false;
    gl::InvalidateBindCache();
    FlushTerrainAndModelLists();
    liveTextures_.clear();
    liveLists_.clear();
    pendingTextures_.clear();
    pendingLists_.clear();
    // Buffer entry points were obtained from the lost context; MakeCurrent fetches them again for
    // the next one.
    buffersAvailable_ = false;
    bufferEntries_.fill(nullptr);
    fonts_.fill(OverlayFont{});
    overlayOn_ = false;
}

void COpenGLTerrainRenderer::OnContextAboutToBeDestroyed()
{
    FreeFonts();
    // The window system is about to replace the context: delete what we made in
    // it while it can still be made current, then start afresh at the next frame.
    if (contextSerial_ != 0 && MakeContextCurrentForDelete()) {
        // Told the serial first, then released while the context is current.
        if (detailState_) {
            detailState_->SetCurrentContext(contextSerial_);
            detailState_->Release();
        }
        InvalidateTextures();
        FlushTerrainAndModelLists();
        DrainPendingDeletes();
        if (device_)
            device_->DoneCurrent();
    }
    // Runs even when the context could not be made current: its objects go with it, and names kept
    // here could later stand for other objects in the new context.
    ForgetContextObjects();
}

// Fills the four buffer functions from one source, core or ARB, and sets buffersAvailable_ only
// when the set is complete. Needs a current context, since the version and extension strings are
// read from it.
void COpenGLTerrainRenderer::FetchBufferEntryPoints()
{
    buffersAvailable_ = false;
    bufferEntries_.fill(nullptr);
    if (!device_)
        return;
    const char* version = Gl(&gl::FunctionTable::getString, gl::kVersion);
    const char* extensions = Gl(&gl::FunctionTable::getString, gl::kExtensions);
    int major = 0, minor = 0;
    // Buffer objects are core from OpenGL 1.5: "1.4" fails the test, "1.5" passes by its minor and
    // "2.0" by its major number. A string that does not start with a number is treated as too old.
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || minor >= 5)) {
        bufferEntries_[0] = device_->ProcAddress("glGenBuffers");
        bufferEntries_[1] = device_->ProcAddress("glDeleteBuffers");
        bufferEntries_[2] = device_->ProcAddress("glBindBuffer");
        bufferEntries_[3] = device_->ProcAddress("glBufferData");
    }
    const bool missing =
        std::any_of(bufferEntries_.begin(), bufferEntries_.end(), [](void* p) { return !p; });
    // One missing core function replaces the whole set by the ARB one, so the two families are not
    // mixed.
    if (missing && extensions &&
        std::string_view(extensions).find("GL_ARB_vertex_buffer_object") != std::string_view::npos) {
        bufferEntries_[0] = device_->ProcAddress("glGenBuffersARB");
        bufferEntries_[1] = device_->ProcAddress("glDeleteBuffersARB");
        bufferEntries_[2] = device_->ProcAddress("glBindBufferARB");
        bufferEntries_[3] = device_->ProcAddress("glBufferDataARB");
    }
    buffersAvailable_ =
        std::all_of(bufferEntries_.begin(), bufferEntries_.end(), [](void* p) { return p != nullptr; });
}

// Returns 1 with the context current. A known context takes the short way; a first, replaced or
// failing one goes through the setup at the end, with the old names forgotten. On 0 errorCode_
// tells why, except for a null device, which leaves it at kRendererOk.
int COpenGLTerrainRenderer::MakeCurrent(gl::GlDevice* device)
{
    errorCode_ = kRendererOk;
    systemError_ = 0;
    if (!device)
        return 0;
    if (contextSerial_ != 0) {
        AdoptDevice(device);
        const bool made = device_->MakeCurrent();
        // Success alone is not enough: the window system may have put a new context behind the
        // same device. If 3 was recorded and the device now reports 4, the names made under 3 mean
        // nothing.
        if (made && device_->ContextSerial() == contextSerial_) {
            if (const gl::FunctionTable* table = device_->Functions())
                gl::SetFunctionTable(table);
            contextCurrent_ = true;
            // Carries out deletions that were asked for while the context was not current.
            DrainPendingDeletes();
            return 1;
        }
        gl::Trace(Format("GL CONTEXT LOST - wglMakeCurrent failed (err %d), rebuilding; all textures dropped",
                         systemError_, 0));
        // Undone here because the setup below makes the context current again, and that call needs
        // its own DoneCurrent.
        if (made)
            device_->DoneCurrent();
        ForgetContextObjects();
    }
    AdoptDevice(device);
    if (!device_->HasContext()) {
        errorCode_ = kRendererNoContext;
        return 0;
    }
    if (!device_->MakeCurrent()) {
        errorCode_ = kRendererMakeCurrentFailed;
        return 0;
    }
    if (const gl::FunctionTable* table = device_->Functions())
        gl::SetFunctionTable(table);
    // From here names may be created; they are tied to this serial.
    contextSerial_ = device_->ContextSerial();
    contextCurrent_ = true;
    // Base state for a new context. BeginFrame sets most of it again, so that state left behind by
    // other drawing does not carry into a frame.
    Gl(&gl::FunctionTable::disable, gl::kLighting);
    Gl(&gl::FunctionTable::disable, gl::kCullFace);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthFunc, gl::kLequal);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kReplace));
    Gl(&gl::FunctionTable::hint, gl::kPerspectiveCorrectionHint, gl::kNicest);
    FetchBufferEntryPoints();
    // The wanted interval is 0 or 1, so -1 makes the next BeginFrame send it to the new context.
    lastSwapInterval_ = -1;
    return 1;
}

// Returns 1 with the context current, buffers cleared and the overlay projection loaded; the
// caller must then finish with EndFrame. After a return of 0 no EndFrame is due.
int COpenGLTerrainRenderer::BeginFrame(gl::GlDevice* device, int width, int height,
                                       const CTextureDB* textures, int backgroundIndex, int viewportX,
                                       int viewportY)
{
    errorCode_ = kRendererOk;
    systemError_ = 0;
    if (!device) {
        errorCode_ = kRendererNoDevice;
        return 0;
    }
    if (!textures) {
        errorCode_ = kRendererNoTextures;
        return 0;
    }
    if (!MakeCurrent(device))
        return 0;
    // offscreenPending_ is set by DrawModelPreview around its own call. The context is already
    // current when this fails, so EndFrame has to give it back; errorCode_ stays kRendererOk.
    if (offscreenPending_ && !device_->BeginOffscreen(width, height)) {
        EndFrame();
        return 0;
    }
    if (device_->HasSwapInterval()) {
        const int wanted = vsync_ ? 1 : 0;
        // The interval goes to the device just when it changes, not once a frame.
        if (wanted != lastSwapInterval_) {
            device_->SetSwapInterval(wanted);
            lastSwapInterval_ = wanted;
        }
    }
    viewportWidth_ = width;
    viewportHeight_ = height;
    // The focal length follows the viewport size, so it is renewed before a projection is built
    // from it.
    UpdateFocalLength();
    // Palette, model camera and collider caches compare against this number; raising it makes them
    // refresh on their next use.
    ++frameCounter_;
    gl::InvalidateBindCache();
    if (flushAfterEviction_) {
        // A texture was evicted from a full table: lists compiled with it go.
        flushAfterEviction_ = false;
        FlushTerrainAndModelLists();
    }
    // Taken before the clear, whose colour comes from the palette, and after the list flush.
    TakePalette(textures);
    Gl(&gl::FunctionTable::viewport, viewportX, viewportY, width, height);
    // The frame starts in pixel coordinates; world drawing needs SetPerspective first.
    SetOverlayProjection();
    Gl(&gl::FunctionTable::disable, gl::kLighting);
    Gl(&gl::FunctionTable::disable, gl::kCullFace);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    // Must precede the clear: glClear leaves the depth buffer alone while depth writes are off.
    Gl(&gl::FunctionTable::depthMask, true);
    Gl(&gl::FunctionTable::depthFunc, gl::kLequal);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    // With replace, a texture's own colour is shown unchanged and the current colour matters to
    // untextured faces alone.
    Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kReplace));
    Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
    float r = 0, g = 0, b = 0;
    if (paletteValid_) {
        // The index wraps into 0 to 255, so -1 picks entry 255. Palette words hold red in bits 16
        // to 23, green in 8 to 15 and blue in 0 to 7.
        const uint32_t c = palette_[size_t(backgroundIndex) & 255];
        r = float((c >> 16) & 255) / 255.0f;
        g = float((c >> 8) & 255) / 255.0f;
        b = float(c & 255) / 255.0f;
    }
    Gl(&gl::FunctionTable::clearColor, r, g, b, 1.0f);
    Gl(&gl::FunctionTable::clear, gl::kColorBufferBit | gl::kDepthBufferBit);
    return 1;
}

// Closes what BeginFrame opened; BeginFrame itself calls it when the off-screen target cannot be
// set up.
void COpenGLTerrainRenderer::EndFrame()
{
    const auto start = std::chrono::steady_clock::now();
    Gl(&gl::FunctionTable::flush);
    if (device_)
        device_->SwapBuffers();
    // The time covers the flush as well as the swap.
    if (gl::IsPerfReadoutOn())
        gl::MutableFrameStats().swapMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (device_ && contextCurrent_)
        device_->DoneCurrent();
    contextCurrent_ = false;
}

// May be called again after a release: with the serial at 0 the GL part is skipped.
void COpenGLTerrainRenderer::Release()
{
    gl::Trace("COpenGLTerrainRenderer::Release: tearing the context down (this drops every texture)");
    FreeFonts();
    ResetSkyTextureCache();
    ResetGlowTextureCache();
    FreeFogMeshCache();
    if (contextSerial_ != 0) {
        // The result is not needed. If the context cannot be made current, the deletions below are
        // queued and ForgetContextObjects then empties the queues.
        MakeContextCurrentForDelete();
        if (detailState_ && contextCurrent_) {
            detailState_->SetCurrentContext(contextSerial_);
            detailState_->Release();
        }
        InvalidateTextures();
        DrainPendingDeletes();
        if (device_ && contextCurrent_)
            device_->DoneCurrent();
        contextCurrent_ = false;
        ForgetContextObjects();
        detailProgramBound_ = false;
    }
    // Takes the loss handler off the device, so a later context loss does not reach this object.
    AdoptDevice(nullptr);
    terrainIds_.fill(0);
    terrainLoaded_.fill(0);
    paletteValid_ = false;
}

// Makes the recorded context current for deletions, inside or outside a frame. On success it stays
// current after the return, until EndFrame, Release or the loss handler gives it back.
bool COpenGLTerrainRenderer::MakeContextCurrentForDelete()
{
    // Already inside a frame or an earlier call; a second MakeCurrent on the device would need a
    // second DoneCurrent.
    if (contextCurrent_)
        return true;
    if (!HasContextAndDevice())
        return false;
    const bool made = device_->MakeCurrent();
    // Deleting under another serial could hit objects that happen to have the same names. Unlike
    // MakeCurrent, this does not move over to the new context; it gives up.
    if (made && device_->ContextSerial() == contextSerial_) {
        if (const gl::FunctionTable* table = device_->Functions())
            gl::SetFunctionTable(table);
        contextCurrent_ = true;
        DrainPendingDeletes();
        return true;
    }
    if (made)
        device_->DoneCurrent();
    return false;
}

// Queued names stay in the live records until GL has been told, and leave both together here.
void COpenGLTerrainRenderer::DrainPendingDeletes()
{
    if (!contextCurrent_)
        return;
    for (unsigned name : pendingTextures_) {
        Gl(&gl::FunctionTable::deleteTextures, 1, &name);
        std::erase(liveTextures_, name);
    }
    pendingTextures_.clear();
    for (unsigned name : pendingLists_) {
        Gl(&gl::FunctionTable::deleteLists, name, 1);
        liveLists_.erase(name);
    }
    pendingLists_.clear();
}

// Three cases: delete at once when the context is current, queue when it exists but is not
// current, and forget the name when there is no context, since the texture went with it.
void COpenGLTerrainRenderer::DeleteTexture(unsigned name)
{
    if (name == 0)
        return;
    if (contextCurrent_) {
        Gl(&gl::FunctionTable::deleteTextures, 1, &name);
        std::erase(liveTextures_, name);
    } else if (contextSerial_ != 0) {
        pendingTextures_.push_back(name); // deleted at the next bracket
    } else {
        std::erase(liveTextures_, name);
    }
}

// Treats lists in the same three ways. Zero is accepted, which lets the flushes run over slots
// that hold no list.
void COpenGLTerrainRenderer::DeleteList(unsigned name)
{
    if (name == 0)
        return;
    if (contextCurrent_) {
        Gl(&gl::FunctionTable::deleteLists, name, 1);
        liveLists_.erase(name);
    } else if (contextSerial_ != 0) {
        pendingLists_.push_back(name);
    } else {
        liveLists_.erase(name);
    }
}

// Needs a current context. Returns 0 when GL gives no name; callers then draw without a list.
unsigned COpenGLTerrainRenderer::GenList()
{
    const unsigned name = Gl(&gl::FunctionTable::genLists, 1);
    if (name != 0)
        liveLists_.insert(name);
    return name;
}

// ---------------------------------------------------------------------------
// Per-frame setters

void COpenGLTerrainRenderer::DropModelListsCompiled()
{
    // Only the flag drops. The old GL list stays in its slot until the slot is used again, when it
    // is deleted and a new one compiled.
    for (ModelListSlot& s : classicSlots_)
        s.compiled = 0;
    for (ModelListSlot& s : fastSlots_)
        s.compiled = 0;
    // GetFastModelList takes a slot with compiled 0 without unmapping the mesh that had it. An
    // entry left here could later lead that mesh to another mesh's list.
    fastSlotOfMesh_.clear();
}

void COpenGLTerrainRenderer::SetDisplayOptions(int, int modelTransparency, int vsync)
{
    // Whether transparent faces get their own pass is decided while a list is compiled, so
    // existing model lists would show the old setting.
    if (modelTransparency != modelTransparency_)
        DropModelListsCompiled(); // the names stay and are compiled into again
    modelTransparency_ = modelTransparency;
    // Reaches the device at the next BeginFrame.
    vsync_ = vsync;
}

void COpenGLTerrainRenderer::SetFastPaths(int flag)
{
    // Reduced to 0 or 1 first, so going from 1 to 5 counts as no change and does not throw the
    // lists away.
    const int f = flag ? 1 : 0;
    if (f == fastPaths_)
        return;
    FlushTerrainAndModelLists();
    fastPaths_ = f;
    // Makes PrepareModelCamera build anew even if the switch happens in the middle of a frame.
    modelCameraFrame_ = -1;
    modelCameraValid_ = false;
}

void COpenGLTerrainRenderer::SetUseVBO(int flag)
{
    const int f = flag ? 1 : 0;
    if (f == useVBO_)
        return;
    // Lists are dropped before the flag changes, so none made under the old setting is used under
    // the new one.
    FlushTerrainAndModelLists();
    useVBO_ = f;
}

void COpenGLTerrainRenderer::ReserveModelLists(int count)
{
    // Computed in 64 bits, so a count near the int limit cannot overflow. 100 gives 164; 18480
    // would give 18544 and is held at 18496.
    const int wanted = int(std::min<int64_t>(int64_t(count) + 64, kMaxModelLists));
    // The capacity grows but does not shrink; GetFastModelList starts to reuse slots once it is
    // reached.
    if (wanted > modelListCapacity_)
        modelListCapacity_ = wanted;
}

void COpenGLTerrainRenderer::SetTextureLoader(ArtLoaderFn loader, ArtFreeFn freeFn, void* owner)
{
    // A loader without a free function is refused and the earlier pair stays, because BuildTexture
    // calls artFree_ without testing it. A null loader clears all three fields. Textures already
    // cached are not rebuilt.
    if (loader && !freeFn)
        return;
    artLoader_ = loader;
    artFree_ = loader ? freeFn : nullptr;
    artOwner_ = loader ? owner : nullptr;
}

// Can be called whether or not a program is bound, so drawing code need not test first.
void COpenGLTerrainRenderer::EndDetailShader()
{
    if (detailProgramBound_ && detailState_)
        detailState_->End();
    detailProgramBound_ = false;
}

void COpenGLTerrainRenderer::SetPerfReadout(int on)
{
    gl::SetPerfReadoutFlag(on);
}

void COpenGLTerrainRenderer::SetWorldCells(int cells)
{
    // Zero or less is ignored: FarDistance scales with the square of this, and the projection
    // needs a positive far distance.
    if (cells > 0)
        worldCells_ = cells;
}

// ---------------------------------------------------------------------------
// Camera, projection and frustum

void COpenGLTerrainRenderer::SetCamera(int x, int y, int altitude, int originX, int originZ, int yaw,
                                       int pitch)
{
    // A turn or a new origin makes the cached axes and the window transform out of date. A plain
    // move keeps them, since translations are computed afresh in BuildCameraState.
    if (cameraSet_ && (yaw != yaw_ || pitch != pitch_ || originX != originX_ || originZ != originZ_)) {
        cachedAxesValid_ = false;
        worldTransform_ = {};
    }
    cameraX_ = x;
    cameraY_ = y;
    altitude_ = altitude;
    originX_ = originX;
    originZ_ = originZ;
    yaw_ = yaw;
    pitch_ = pitch;
    cameraSet_ = true;
    cameraAxes_ = ComputeCameraAxes(yaw, pitch);
    cameraAxesValid_ = true;
    // Without a viewport there is nothing to record yet; that is the case until a frame has begun.
    if (viewportWidth_ > 0 && viewportHeight_ > 0)
        BuildCameraState(centreX_, centreY_, true);
}

void COpenGLTerrainRenderer::SetFieldOfView(int degrees)
{
    // 0 selects the fixed focal length of 512. The upper limit keeps the tangent of the half angle
    // well away from its pole at 90 degrees.
    fieldOfView_ = std::clamp(degrees, 0, 150);
    UpdateFocalLength();
}

void COpenGLTerrainRenderer::UpdateFocalLength()
{
    const int s = std::max(viewportWidth_, viewportHeight_);
    // The angle spans the longer side: 1024 x 768 at 90 degrees gives 512 / tan(45) = 512 pixels.
    if (fieldOfView_ > 0 && s > 0)
        focalLength_ = float((s / 2.0) / std::tan(fieldOfView_ * kPi / 180.0 / 2.0));
    else
        focalLength_ = 512.0f;
}

// Grows with the square of the world size: 256 cells give 1048576 units, 512 cells give 4194304.
double COpenGLTerrainRenderer::FarDistance() const
{
    const double k = worldCells_ / 256.0;
    return k * k * 1048576.0;
}

// Loads the projection for world drawing and remembers the centre, which later transforms and
// point projections use. The modelview matrix is left as identity.
void COpenGLTerrainRenderer::SetPerspective(int centreX, int centreY)
{
    centreX_ = centreX;
    centreY_ = centreY;
    overlayMode_ = false;
    const double f = focalLength_;
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::loadIdentity);
    // Pixel distances from the centre are scaled to the near plane at 8. Width 1024, centre 512
    // and focal length 512 give -8 to 8; a centre off the middle gives a skewed frustum instead of
    // a turned view.
    Gl(&gl::FunctionTable::frustum, -centreX * 8.0 / f, (viewportWidth_ - centreX) * 8.0 / f,
       -centreY * 8.0 / f, (viewportHeight_ - centreY) * 8.0 / f, 8.0, FarDistance());
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::loadIdentity);
}

void COpenGLTerrainRenderer::SetOverlayProjection()
{
    overlayMode_ = true;
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::loadIdentity);
    // One unit is one pixel, with y growing downwards because height is passed as the bottom and 0
    // as the top.
    Gl(&gl::FunctionTable::ortho, 0.0, double(viewportWidth_), double(viewportHeight_), 0.0, -1048576.0,
       1048576.0);
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::loadIdentity);
}

namespace {
// The axes are three triples, the images of the x, y and z axes; the result is their sum weighted
// by the point. LoadTransform hands GL the same triples as matrix columns, so both agree.
Vec3f Rotate(const AxisSet& axes, double x, double y, double z)
{
    Vec3f out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = float(x * axes[i] + y * axes[3 + i] + z * axes[6 + i]);
    return out;
}
} // namespace

// Fills record_ with the camera as seen from the given centre. The classic flag picks the axes
// SetCamera computed; otherwise a cache keyed by angles and origin serves. The record stays
// invalid until a camera is set.
void COpenGLTerrainRenderer::BuildCameraState(int centreX, int centreY, bool classic)
{
    record_ = {};
    // Raised even when no record results, so PrepareModelCamera notices that record_ was touched.
    ++recordRevision_;
    if (!cameraSet_)
        return;
    GLCameraRecord r;
    r.viewportWidth = viewportWidth_;
    r.viewportHeight = viewportHeight_;
    r.centreX = centreX;
    r.centreY = centreY;
    r.originX = originX_;
    r.originZ = originZ_;
    r.cameraX = cameraX_;
    r.cameraY = cameraY_;
    r.altitude = altitude_;
    r.yaw = yaw_;
    r.pitch = pitch_;
    r.focalX = r.focalY = focalLength_;
    r.nearDistance = 8.0f;
    r.farDistance = float(FarDistance());
    // A window transform takes precedence, so later records share its exact axes until the camera
    // turns or the origin moves.
    if (worldTransform_.set) {
        r.rotation = worldTransform_.axes;
    } else if (classic) {
        if (!cameraAxesValid_) {
            cameraAxes_ = ComputeCameraAxes(yaw_, pitch_);
            cameraAxesValid_ = true;
        }
        r.rotation = cameraAxes_;
    } else if (cachedAxesValid_ && cachedAxesYaw_ == yaw_ && cachedAxesPitch_ == pitch_ &&
               cachedAxesOriginX_ == originX_ && cachedAxesOriginZ_ == originZ_) {
        r.rotation = cachedAxes_;
    } else {
        cachedAxes_ = ComputeCameraAxes(yaw_, pitch_);
        cachedAxesValid_ = true;
        cachedAxesYaw_ = yaw_;
        cachedAxesPitch_ = pitch_;
        cachedAxesOriginX_ = originX_;
        cachedAxesOriginZ_ = originZ_;
        r.rotation = cachedAxes_;
    }
    // Origin steps count 64 camera units, and a camera unit is 64 world units: origin 10 with
    // camera 600 gives (640 - 600) * 64 = 2560.
    const double ox = (double(originX_) * 64 - cameraX_) * 64;
    const double oz = (double(originZ_) * 64 - cameraY_) * 64;
    const double alt = -double(altitude_) * 64;
    // The height is the third coordinate here, after the two ground coordinates.
    r.originTranslation = Rotate(r.rotation, ox, oz, alt);
    // For points counted from the grid's zero; originTranslation is for points counted from the
    // current origin. Using one with the other's points shifts them by the origin.
    r.absoluteTranslation = Rotate(r.rotation, -double(cameraX_) * 64, -double(cameraY_) * 64, alt);
    r.backdropTranslation = {0, 0, 0};
    r.valid = true;
    record_ = r;
}

void COpenGLTerrainRenderer::LoadTransform(const Vec3f* t, const AxisSet* axes)
{
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    // Without a transform the identity is loaded, so a matrix from an earlier draw does not
    // linger.
    if (!t || !axes) {
        Gl(&gl::FunctionTable::loadIdentity);
        return;
    }
    // OpenGL reads the array by columns: three axis triples, then the translation.
    const float m[16] = {(*axes)[0], (*axes)[1], (*axes)[2], 0, (*axes)[3], (*axes)[4], (*axes)[5], 0,
                         (*axes)[6], (*axes)[7], (*axes)[8], 0, (*t)[0],    (*t)[1],    (*t)[2],    1};
    Gl(&gl::FunctionTable::loadMatrixf, static_cast<const float*>(m));
}

void COpenGLTerrainRenderer::LoadModelMatrix()
{
    if (model_.set)
        LoadTransform(&model_.t, &model_.axes);
    else
        LoadTransform(nullptr, nullptr);
}

void COpenGLTerrainRenderer::SetBackdropTransform(int centreX, int centreY)
{
    model_ = {};
    if (!cameraSet_)
        return;
    BuildCameraState(centreX, centreY, true);
    if (!record_.valid)
        return;
    model_.set = true;
    // No translation: the backdrop turns with the camera but does not come closer as it moves.
    model_.t = {0, 0, 0};
    model_.axes = cameraAxes_;
}

// For vertices in absolute grid coordinates, such as ground boxes. model_ stays unset when there
// is no camera.
void COpenGLTerrainRenderer::SetGridTransform(int centreX, int centreY)
{
    model_ = {};
    if (!cameraSet_)
        return;
    BuildCameraState(centreX, centreY, false);
    if (!record_.valid)
        return;
    model_ = {true, record_.absoluteTranslation, record_.rotation};
}

// For vertices counted from the current origin. The result is also kept as worldTransform_, whose
// axes BuildCameraState then prefers.
void COpenGLTerrainRenderer::SetWindowTransform(int centreX, int centreY)
{
    model_ = {};
    if (cameraSet_) {
        BuildCameraState(centreX, centreY, false);
        if (record_.valid)
            model_ = {true, record_.originTranslation, record_.rotation};
    }
    worldTransform_ = model_;
}

CameraMatrix34 COpenGLTerrainRenderer::RecordMatrix(bool absolute) const
{
    CameraMatrix34 m;
    m.valid = record_.valid;
    m.t = absolute ? record_.absoluteTranslation : record_.originTranslation;
    for (size_t i = 0; i < 3; ++i) {
        m.x[i] = record_.rotation[i];
        m.y[i] = record_.rotation[3 + i];
        m.z[i] = record_.rotation[6 + i];
    }
    return m;
}

// Places a posed object: its point is relative to the origin, so the origin translation goes into
// the matrix, not the absolute one.
void COpenGLTerrainRenderer::SetPoseTransform(const ObjectPlacement* placement)
{
    model_ = {};
    if (!cameraSet_ || !placement)
        return;
    BuildCameraState(centreX_, centreY_, false);
    if (!record_.valid)
        return;
    Vec3f origin{};
    AxisSet axes{};
    TransformPoseToCamera(RecordMatrix(false), *placement, yaw_, pitch_, &origin, &axes);
    model_ = {true, origin, axes};
}

void COpenGLTerrainRenderer::SetClassicModelTransform(const ObjectPlacement* placement)
{
    model_ = {};
    if (!cameraSet_ || !placement)
        return;
    // Only the placement's point is used; its angles and height scale have no effect, and the axes
    // depend on the camera alone. record_ is left as it was.
    model_.set = true;
    model_.t = ComputeClassicModelOrigin({placement->x, placement->y, placement->z}, cameraX_, cameraY_,
                                         altitude_, originX_, originZ_, yaw_, pitch_);
    model_.axes = ComputeClassicModelAxes(yaw_, pitch_);
}

Vec3f COpenGLTerrainRenderer::ToEye(const GLTransform& transform, const Vec3f& p) const
{
    // The zero point lies at the eye, and ProjectEyePoint rejects it as nearer than the near
    // plane.
    if (!transform.set)
        return {0, 0, 0};
    const Vec3f r = Rotate(transform.axes, p[0], p[1], p[2]);
    return {r[0] + transform.t[0], r[1] + transform.t[1], r[2] + transform.t[2]};
}

bool COpenGLTerrainRenderer::TileCornerToEye(int tileX, int tileY, Vec3f& out) const
{
    if (!model_.set)
        return false;
    // A tile is four grid steps of 4096 units: tile 3 with origin 10 starts at (12 - 10) * 4096 =
    // 8192. Suits a transform set relative to the origin, at height 0.
    out = ToEye(model_, {float((4 * tileX - originX_) * 4096), float((4 * tileY - originZ_) * 4096), 0.0f});
    return true;
}

int COpenGLTerrainRenderer::UseWorldProjection()
{
    // In mode 2 ProjectPoint takes absolute grid coordinates.
    projectionMode_ = 2;
    SetGridTransform(centreX_, centreY_);
    return model_.set ? 1 : 0;
}

// Until EndObjectProjection, ProjectPoint takes points in the object's own coordinates. Drawing a
// placed model in between replaces the placement and then clears placementValid_, so call this
// again afterwards.
int COpenGLTerrainRenderer::UseObjectProjection(const ObjectPlacement* placement)
{
    if (!placement)
        return 0;
    placement_ = *placement;
    placementValid_ = true;
    projectionMode_ = 1;
    SetPoseTransform(placement);
    // The eye position of the object's own zero point, worked out once here and handed to
    // PosePointToEye for each projected point.
    if (cameraSet_ && model_.set)
        placementEye_ = FixedToGL(PosePointToCamera(placement_, cameraX_, cameraY_, altitude_, originX_,
                                                    originZ_, yaw_, pitch_, {0, 0, 0}));
    return model_.set ? 1 : 0;
}

void COpenGLTerrainRenderer::EndObjectProjection()
{
    placementValid_ = false;
    // Mode 2 is left in force; only the object mode ends here.
    if (projectionMode_ == 1)
        projectionMode_ = 0;
}

// Eye point (64, 32, -128) with focal length 512 and centre (512, 384) gives x = 512 * 64 / 128 +
// 512 = 768 and y = 384 - 512 * 32 / 128 = 256. On a return of 0, x, y and depth are not written.
int COpenGLTerrainRenderer::ProjectEyePoint(const Vec3f& eye, int& x, int& y, float* depth) const
{
    // The view looks along negative z, so anything above -8 is nearer than the near plane or
    // behind the eye; this also keeps the divisor at more than 8.
    if (eye[2] >= -8.0f)
        return 0;
    const double d = -double(eye[2]);
    const double sx = focalLength_ * eye[0] / d + centreX_;
    const double sy = centreY_ - focalLength_ * eye[1] / d;
    // Points close to the eye plane can land very far out; the limit keeps the conversion to int
    // in range.
    if (std::fabs(sx - centreX_) > 1048576.0 || std::fabs(sy - centreY_) > 1048576.0)
        return 0;
    x = int(sx);
    y = int(sy);
    if (depth)
        *depth = float(d);
    return 1;
}

// The meaning of the point depends on projectionMode_: absolute for 2, object coordinates for 1,
// otherwise whatever model_ expects.
int COpenGLTerrainRenderer::ProjectPoint(const Vec3f* point, int* x, int* y, float* depth) const
{
    if (!point || !x || !y || !model_.set)
        return 0;
    Vec3f eye;
    if (record_.valid) {
        if (projectionMode_ == 2) {
            eye = ToEye({true, record_.absoluteTranslation, record_.rotation}, *point);
        } else if (projectionMode_ == 1 && placementValid_ && cameraSet_) {
            // The pose arithmetic works on whole numbers, so the point is rounded, not truncated,
            // before it goes in.
            const FixedPoint3 p{int32_t(std::lround((*point)[0])), int32_t(std::lround((*point)[1])),
                                int32_t(std::lround((*point)[2]))};
            eye = PosePointToEye(placement_, cameraX_, cameraY_, altitude_, originX_, originZ_, yaw_, pitch_,
                                 model_.t, placementEye_, p);
        } else {
            eye = ToEye(model_, *point);
        }
        if (eye[2] >= -record_.nearDistance)
            return 0;
    } else {
        eye = ToEye(model_, *point);
    }
    return ProjectEyePoint(eye, *x, *y, depth);
}

// Takes a point relative to the current origin and ignores model_, so a draw that changed the
// model matrix does not disturb it. Without a valid record the last window transform serves.
int COpenGLTerrainRenderer::ProjectToScreen(const Vec3f& point, int& x, int& y, float* depth) const
{
    if (record_.valid)
        return ProjectEyePoint(ToEye({true, record_.originTranslation, record_.rotation}, point), x, y,
                               depth);
    if (worldTransform_.set)
        return ProjectEyePoint(ToEye(worldTransform_, point), x, y, depth);
    return 0;
}

int COpenGLTerrainRenderer::WorldToEye(const Vec3f& point, std::array<int, 3>& out) const
{
    Vec3f eye;
    if (record_.valid)
        eye = ToEye({true, record_.originTranslation, record_.rotation}, point);
    else if (worldTransform_.set)
        eye = ToEye(worldTransform_, point);
    else
        return 0;
    // The result counts 1/64 units with y downwards and z forwards: eye point (1, 2, -3) becomes
    // (64, -128, 192).
    out = {int(eye[0] * 64), int(-eye[1] * 64), int(-eye[2] * 64)};
    return 1;
}

// Gives the side planes as slopes per unit of depth. The axes come from model_, so the transform
// of the tiles must have been set before.
void COpenGLTerrainRenderer::BuildFrustumBounds(FrustumBounds& bounds, std::array<double, 9>& axes) const
{
    // A margin of 2 pixels on each side, so tiles touching the border are kept. Width 1024, centre
    // 512 and focal length 512 give slopes of about -1.004 and 1.004 instead of -1 and 1.
    const double g = 2.0;
    const double f = focalLength_;
    bounds.left = (-g - centreX_) / f;
    bounds.right = (viewportWidth_ - centreX_ + g) / f;
    bounds.bottom = (-g - centreY_) / f;
    bounds.top = (viewportHeight_ - centreY_ + g) / f;
    bounds.nearDistance = 8.0;
    bounds.farDistance = FarDistance();
    for (size_t i = 0; i < 9; ++i)
        axes[i] = model_.axes[i];
}

int COpenGLTerrainRenderer::TileBoxOutsideFrustum(const FrustumBounds& b, const std::array<double, 9>& axes,
                                                  const Vec3f& origin, float size, float low, float high)
{
    // The box is rejected when its eight corners lie beyond one and the same plane. A box beyond
    // different planes with different corners is kept, so the test may draw too much but does not
    // drop a visible tile.
    bool allLeft = true, allRight = true, allBottom = true, allTop = true, allNear = true, allFar = true;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: 5 is binary 101, so x is size, y is 0 and the height is
        // high.
        const double px = (i & 1) ? size : 0.0;
        const double py = (i & 2) ? size : 0.0;
        const double pz = (i & 4) ? high : low;
        double e[3];
        for (size_t k = 0; k < 3; ++k)
            e[k] = origin[k] + px * axes[k] + py * axes[3 + k] + pz * axes[6 + k];
        const double d = -e[2];
        // Multiplying the slope by the depth avoids a division, so a corner level with or behind
        // the eye needs no case of its own.
        allLeft = allLeft && e[0] < b.left * d;
        allRight = allRight && e[0] > b.right * d;
        allBottom = allBottom && e[1] < b.bottom * d;
        allTop = allTop && e[1] > b.top * d;
        // A small tolerance keeps boxes lying exactly on the near or far plane.
        allNear = allNear && d < b.nearDistance * 0.9999;
        allFar = allFar && d > b.farDistance * 1.0001;
    }
    return (allLeft || allRight || allBottom || allTop || allNear || allFar) ? 1 : 0;
}

// The minimum comes from the first array and the maximum from the second, as for separate low and
// high bounds. On 0 the outputs are not written.
int COpenGLTerrainRenderer::FloatRangeMinMax(const float* values, const float* values2, int count, float& min,
                                             float& max)
{
    if (count <= 0 || !values || !values2)
        return 0;
    min = *std::min_element(values, values + count);
    max = *std::max_element(values2, values2 + count);
    return 1;
}

// Gives the fast path one camera for the whole frame. The first call builds it; later calls put it
// back if another transform has rebuilt record_ since. A camera set after that first call
// therefore reaches fast models in the next frame, so set it before drawing.
void COpenGLTerrainRenderer::PrepareModelCamera()
{
    if (modelCameraFrame_ != int64_t(frameCounter_)) {
        modelCameraFrame_ = int64_t(frameCounter_);
        BuildCameraState(centreX_, centreY_, false);
        modelCameraValid_ = record_.valid;
        if (record_.valid) {
            modelCameraRecord_ = record_;
            // The turn is stored for the negated angles, ready for ComputeMatrixModelAxes, so
            // sines and cosines are not computed again for each model.
            YawCosSin(-yaw_, modelCameraTurn_.c1, modelCameraTurn_.s1);
            PitchCosSin(-pitch_, modelCameraTurn_.c2, modelCameraTurn_.s2);
            modelCameraRevision_ = recordRevision_;
        }
        return;
    }
    // The revision tells whether record_ is still the one built here; if so, no copy is needed.
    if (!modelCameraValid_ || (record_.valid && recordRevision_ == modelCameraRevision_))
        return;
    record_ = modelCameraRecord_;
    record_.valid = true;
    modelCameraRevision_ = recordRevision_;
}

float COpenGLTerrainRenderer::LakeWallTopAtCell(const uint8_t* heights, int x, int z, int waterLevel)
{
    // The map is read as 256 x 256 bytes with both coordinates wrapping, so x = -1 reads column
    // 255. Without a map the ground counts as 0.
    const int h = heights ? 4 * heights[(size_t(z) & 255) * 256 + (size_t(x) & 255)] : 0;
    // The higher of ground and water, plus 96: byte 50 gives 200, and against water level 180 that
    // makes 200 * 48 + 96 = 9696.
    return float(std::max(h, waterLevel) * 48 + 96);
}

// The same rule for a height already in world units; just the water level still needs the factor
// 48.
float COpenGLTerrainRenderer::LakeWallTop(float height, int waterLevel)
{
    return std::max(float(waterLevel) * 48.0f, height) + 96.0f;
}

// ---------------------------------------------------------------------------
// Texture cache

unsigned COpenGLTerrainRenderer::BuildTexture(const TextureDBEntry& entry, bool alphaKeyed)
{
    // Builds and uploads one texture, with its mipmaps, from the loader's RGB art if it is usable
    // or else from the palette pixels. Needs a current context. Returns 0 when memory or a GL name
    // is lacking.
    const int sw = entry.width, sh = entry.height;
    int w = sw, h = sh;
    const uint8_t* art = nullptr;
    if (artLoader_) {
        int aw = 0, ah = 0;
        art = artLoader_(entry, aw, ah, artOwner_);
        // Art may differ in size from the entry; the texture then takes the size of the art.
        if (art && aw > 0 && aw <= kTextureTableSize && ah > 0 && ah <= kTextureTableSize) {
            w = aw;
            h = ah;
        } else if (art) {
            // Art with sides out of range is handed back at once, and the palette pixels serve
            // instead.
            artFree_(art, artOwner_);
            art = nullptr;
        }
    }
    auto freeArt = [&] {
        if (art)
            artFree_(art, artOwner_);
        art = nullptr;
    };
    auto colour = [&](uint8_t p, uint8_t* o) {
        // Without a palette the index itself becomes a grey value.
        if (paletteValid_) {
            const uint32_t c = palette_[p];
            o[0] = uint8_t(c >> 16);
            o[1] = uint8_t(c >> 8);
            o[2] = uint8_t(c);
        } else {
            o[0] = o[1] = o[2] = p;
        }
    };
    std::vector<uint8_t> level;
    try {
        level.resize(size_t(w) * size_t(h) * 4);
    } catch (const std::bad_alloc&) {
        // The art belongs to the loader and no destructor returns it, so this early exit has to.
        freeArt();
        return 0;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* o = &level[(size_t(y) * w + x) * 4];
            if (!alphaKeyed) {
                if (art) {
                    const uint8_t* a = &art[(size_t(y) * w + x) * 3];
                    o[0] = a[0];
                    o[1] = a[1];
                    o[2] = a[2];
                } else {
                    // Here the sizes are equal: w and h differ from the entry only when there is
                    // art.
                    colour(entry.pixels[size_t(y) * sw + x], o);
                }
                o[3] = 255;
                continue;
            }
            // The key comes from the palette pixels even when art supplies the colour. For a 64
            // pixel entry with 256 pixel art, column 130 looks at 130 * 64 / 256 = 32.
            const uint8_t p = entry.pixels[size_t(sh * y / h) * sw + size_t(x * sw / w)];
            // The key is the colour, not the index: each palette entry that is pure black becomes
            // clear. Without a palette, index 0 does.
            const bool black = paletteValid_ ? (palette_[p] & 0xFFFFFF) == 0 : p == 0;
            if (black) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            if (art) {
                const uint8_t* a = &art[(size_t(y) * w + x) * 3];
                o[0] = a[0];
                o[1] = a[1];
                o[2] = a[2];
            } else {
                colour(p, o);
            }
            o[3] = 255;
        }
    }
    freeArt();

    unsigned name = 0;
    Gl(&gl::FunctionTable::genTextures, 1, &name);
    if (name == 0)
        return 0;
    // Recorded before anything else, so that a later invalidation can tell which names still
    // exist.
    liveTextures_.push_back(name);
    Gl(&gl::FunctionTable::bindTexture, gl::kTexture2D, name);
    // The bind above went straight to GL instead of through CountedBindTexture, so the remembered
    // binding has to be brought up to date.
    gl::ResyncBindCache();
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureWrapS, int(gl::kClampToEdge));
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureWrapT, int(gl::kClampToEdge));
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureMinFilter,
       int(gl::kLinearMipmapNearest));
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureMagFilter, int(gl::kLinear));
    Gl(&gl::FunctionTable::texImage2D, gl::kTexture2D, 0, int(gl::kRGBA), w, h, 0, gl::kRGBA,
       gl::kUnsignedByte, static_cast<const void*>(level.data()));
    int lw = w, lh = h;
    // Sizes halve but stop at 1 on each side: 64 x 16 is followed by 32 x 8, 16 x 4, 8 x 2, 4 x 1,
    // 2 x 1 and 1 x 1.
    for (int mip = 1; lw > 1 || lh > 1; ++mip) {
        const int w2 = std::max(1, lw / 2), h2 = std::max(1, lh / 2);
        std::vector<uint8_t> next;
        try {
            next = HalveLevel(level, lw, lh, w2, h2, alphaKeyed);
        } catch (const std::bad_alloc&) {
            break; // the texture keeps the levels made so far
        }
        Gl(&gl::FunctionTable::texImage2D, gl::kTexture2D, mip, int(gl::kRGBA), w2, h2, 0, gl::kRGBA,
           gl::kUnsignedByte, static_cast<const void*>(next.data()));
        level = std::move(next);
        lw = w2;
        lh = h2;
    }
    return name;
}

// Terrain pages hold copies of names owned by the object cache. When such a texture is evicted its
// pages must be looked up again, or they would bind a deleted name.
void COpenGLTerrainRenderer::TextureDeleted(unsigned name)
{
    for (size_t i = 0; i < terrainIds_.size(); ++i)
        if (terrainLoaded_[i] && terrainIds_[i] == name) {
            terrainIds_[i] = 0;
            terrainLoaded_[i] = 0;
        }
}

// Finds or builds the texture of an entry. The key is the entry's address: pixels changed in place
// go unnoticed until InvalidateTextures.
unsigned COpenGLTerrainRenderer::LookupTexture(const TextureDBEntry* entry, bool alphaKeyed)
{
    if (!HasPixels(entry))
        return 0;
    // One entry can have both an opaque and a keyed texture, so the two kinds have separate
    // tables.
    auto& table = alphaKeyed ? alphaTextures_ : objectTextures_;
    auto& index = alphaKeyed ? alphaIndex_ : objectIndex_;
    ++textureUse_;
    if (auto it = index.find(entry); it != index.end()) {
        table[it->second].lastUse = textureUse_;
        return table[it->second].name;
    }
    // Built before a victim is chosen, so a failed build costs no cached texture. The failure is
    // not remembered here, and the next request tries again.
    const unsigned name = BuildTexture(*entry, alphaKeyed);
    if (name == 0)
        return 0;
    if (table.size() < size_t(kTextureTableSize)) {
        index[entry] = table.size();
        table.push_back({entry, name, textureUse_});
        return name;
    }
    // Full: the least recently used texture makes room, so that nothing is
    // created per request without being remembered.
    size_t victim = 0;
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i].lastUse < table[victim].lastUse)
            victim = i;
    // The new entry takes over the victim's position, so the positions stored for the other
    // entries stay right.
    index.erase(table[victim].entry);
    DeleteTexture(table[victim].name);
    if (!alphaKeyed)
        TextureDeleted(table[victim].name);
    table[victim] = {entry, name, textureUse_};
    index[entry] = victim;
    // Lists compiled earlier may still bind the evicted name. They are flushed at the next
    // BeginFrame and not here, because a caller may be in the middle of using a slot.
    flushAfterEviction_ = true;
    return name;
}

unsigned COpenGLTerrainRenderer::GetObjectTexture(const TextureDBEntry* entry)
{
    return LookupTexture(entry, false);
}

unsigned COpenGLTerrainRenderer::GetAlphaTexture(const TextureDBEntry* entry)
{
    return LookupTexture(entry, true);
}

unsigned COpenGLTerrainRenderer::GetTerrainTexture(const CTextureDB* list, int index)
{
    if (index < 0 || index >= kTextureTableSize)
        return 0;
    // The flag is separate from the name, so an index without a usable texture is remembered as 0
    // and not tried again. The list is not part of the key: an index keeps its first result until
    // it is invalidated or evicted.
    if (terrainLoaded_[size_t(index)])
        return terrainIds_[size_t(index)];
    const TextureDBEntry* entry = list ? list->Get(index) : nullptr;
    const unsigned name = HasPixels(entry) ? GetObjectTexture(entry) : 0;
    terrainIds_[size_t(index)] = name;
    terrainLoaded_[size_t(index)] = 1;
    return name;
}

void COpenGLTerrainRenderer::TakePalette(const CTextureDB* list)
{
    if (!list)
        return;
    // Bytes 30, 20, 10 in an entry mean blue 30, green 20, red 10 and are packed as 0x0A141E.
    std::array<CTextureDB::PaletteEntry, 256> quads{};
    list->GetPaletteRGBQuad(quads);
    // RGBQUAD order: blue, green, red.
    for (size_t i = 0; i < 256; ++i)
        palette_[i] = uint32_t(quads[i][2]) << 16 | uint32_t(quads[i][1]) << 8 | quads[i][0];
    paletteValid_ = true;
    // The revision, the source and the frame together let TakePaletteOnce recognise that this
    // palette is still in force.
    ++paletteRevision_;
    paletteSource_ = list;
    paletteFrame_ = int64_t(frameCounter_);
    paletteTakenRevision_ = paletteRevision_;
}

// Skips the copy when the same list was the last one taken in this frame. A change to the list's
// palette within the frame is therefore not seen by the fast path.
void COpenGLTerrainRenderer::TakePaletteOnce(const CTextureDB* list)
{
    if (paletteValid_ && list == paletteSource_ && paletteFrame_ == int64_t(frameCounter_) &&
        paletteTakenRevision_ == paletteRevision_)
        return;
    TakePalette(list);
}

void COpenGLTerrainRenderer::SetPaletteColour(int index)
{
    const uint32_t c = palette_[size_t(index) & 255];
    Gl(&gl::FunctionTable::color3ub, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}

void COpenGLTerrainRenderer::SetColorRef(uint32_t colorRef)
{
    // A COLORREF keeps red in the low byte, the reverse of palette_: 0x0000FF is red here and blue
    // there.
    Gl(&gl::FunctionTable::color3ub, uint8_t(colorRef), uint8_t(colorRef >> 8), uint8_t(colorRef >> 16));
}

// ---------------------------------------------------------------------------
// Cache invalidation and flushing

void COpenGLTerrainRenderer::InvalidateTextures()
{
    gl::Trace(Format("InvalidateTextures: dropping %d object textures (+%d alpha) and every terrain page",
                     int(objectTextures_.size()), int(alphaTextures_.size())));
    // Lists go first, since they were compiled with the texture names deleted below.
    FlushTerrainAndModelLists();
    const bool haveObjects =
        !objectTextures_.empty() || !alphaTextures_.empty() ||
        std::any_of(terrainLoaded_.begin(), terrainLoaded_.end(), [](uint8_t b) { return b; });
    // The context is made current only when there is something to delete.
    const bool current = haveObjects && MakeContextCurrentForDelete();
    // A terrain page and the object cache can share one name, and several pages can as well; this
    // list sees to it that each is deleted once.
    std::vector<unsigned> deletedTerrain;
    if (current) {
        for (size_t i = 0; i < terrainIds_.size(); ++i)
            if (terrainLoaded_[i] && terrainIds_[i] != 0 &&
                std::find(deletedTerrain.begin(), deletedTerrain.end(), terrainIds_[i]) ==
                    deletedTerrain.end()) {
                DeleteTexture(terrainIds_[i]);
                deletedTerrain.push_back(terrainIds_[i]);
            }
        for (const TextureKeyName& t : objectTextures_)
            if (std::find(deletedTerrain.begin(), deletedTerrain.end(), t.name) == deletedTerrain.end())
                DeleteTexture(t.name);
    } else {
        for (size_t i = 0; i < terrainIds_.size(); ++i)
            if (terrainLoaded_[i])
                DeleteTexture(terrainIds_[i]);
        // Without a current context names are queued, and the terrain loop may have queued this
        // one already.
        for (const TextureKeyName& t : objectTextures_)
            if (std::find(liveTextures_.begin(), liveTextures_.end(), t.name) != liveTextures_.end() &&
                std::find(pendingTextures_.begin(), pendingTextures_.end(), t.name) == pendingTextures_.end())
                DeleteTexture(t.name);
    }
    // Moved aside, so the tables are already empty when the keyed textures are deleted at the end.
    const std::vector<TextureKeyName> alpha = std::move(alphaTextures_);
    terrainIds_.fill(0);
    terrainLoaded_.fill(0);
    objectTextures_.clear();
    objectIndex_.clear();
    alphaTextures_.clear();
    alphaIndex_.clear();
    // Textures built before the next TakePalette would come out grey.
    paletteValid_ = false;
    gl::InvalidateBindCache();
    for (const TextureKeyName& t : alpha)
        DeleteTexture(t.name);
}

void COpenGLTerrainRenderer::InvalidateDetailMaps(int freeMasks)
{
    if (detailState_)
        detailState_->Invalidate(freeMasks != 0);
}

void COpenGLTerrainRenderer::DropVegetationAndMasks()
{
    FreeWaterStrengthMask();
    FreeMaskWashMaps();
    if (vegetation_) {
        // The next frame copies the species and resolves the models again.
        std::vector<VegetationBucket>().swap(vegetation_->treeBuckets);
        // Swapping with an empty vector gives the storage back, where clear() would keep the
        // capacity.
        std::vector<VegetationBucket>().swap(vegetation_->grassBuckets);
        vegetation_->treeSource.valid = false;
        vegetation_->grassSource.valid = false;
        vegetation_->speciesCount = -1;
        vegetation_->modelListsValid = false;
    }
}

void COpenGLTerrainRenderer::FreeWaterStrengthMask()
{
    waterStrengthMask_ = {};
    waterStrengthWidth_ = waterStrengthHeight_ = 0;
    waterGrid_.Free();
}

void COpenGLTerrainRenderer::FreeDetailStrengthMask()
{
    detailStrengthMask_ = {};
    detailStrengthWidth_ = detailStrengthHeight_ = 0;
    detailMaskBlock_ = {};
}

// Drops the compiled lists of terrain, models, backdrop, arena and vegetation; they are compiled
// again on demand. It is used wherever something baked into the lists changes, such as textures or
// drawing path.
void COpenGLTerrainRenderer::FlushTerrainAndModelLists()
{
    const bool anyClassic = std::any_of(classicSlots_.begin(), classicSlots_.end(),
                                        [](const ModelListSlot& s) { return s.list; });
    // The result is not needed: DeleteList queues or forgets the names when the context is not
    // current.
    if (backdropList_ || arenaList_ || anyClassic)
        MakeContextCurrentForDelete();
    DeleteList(backdropList_);
    backdropList_ = 0;
    DeleteList(arenaList_);
    arenaList_ = 0;
    arenaListValid_ = false;
    arenaMesh_ = nullptr;
    arenaTriangles_ = 0;
    for (ModelListSlot& s : classicSlots_) {
        DeleteList(s.list);
        s.list = 0;
        s.compiled = 0;
    }
    FlushModelSlotLists();
    FreeChunkLists();
    FreeWindowList();
    ReleasePlantModelLists();
    ReleaseVegetationChunkLists();
}

void COpenGLTerrainRenderer::FlushModelSlotLists()
{
    const bool any =
        std::any_of(fastSlots_.begin(), fastSlots_.end(), [](const ModelListSlot& s) { return s.list; }) ||
        !colliderLists_.empty();
    if (any) {
        MakeContextCurrentForDelete();
        for (const ModelListSlot& s : fastSlots_)
            DeleteList(s.list);
        for (const auto& [key, entry] : colliderLists_)
            DeleteList(entry.list);
    }
    // Slots and map are emptied together, since the map holds positions in the slot vector.
    fastSlots_.clear();
    fastSlotOfMesh_.clear();
    colliderLists_.clear();
}

void COpenGLTerrainRenderer::RegisterModelMesh(const CPolyMesh* mesh, const int32_t* positions, int count)
{
    if (!mesh)
        return;
    // Purging first removes lists compiled from the old positions and an override that points into
    // the vector about to be replaced.
    PurgeMeshLists(mesh);
    // Three integers per vertex are copied, so the caller keeps its array. Null positions or a
    // count of 0 just remove the registration.
    if (positions && count > 0)
        registry_[mesh] = std::vector<int32_t>(positions, positions + size_t(count) * 3);
}

// Turns on the registered positions for one mesh, or none if the mesh is unknown or its vertex
// count no longer matches.
void COpenGLTerrainRenderer::SetFastModelVertexOverride(const CPolyMesh* mesh)
{
    g_override = {};
    if (!mesh)
        return;
    const auto it = registry_.find(mesh);
    if (it == registry_.end())
        return;
    const int n = mesh->GetVertexCount();
    if (n <= 0 || size_t(n) != it->second.size() / 3)
        return;
    const MeshVertex* first = mesh->GetVertex(0);
    // GetMeshVertexPosition finds a vertex number by pointer distance, which needs the vertices to
    // lie in one array; the last one's address is the check for that.
    if (n > 1 && mesh->GetVertex(n - 1) != first + (n - 1))
        return;
    g_override = {first, n, it->second.data()};
}

void COpenGLTerrainRenderer::GetMeshVertexPosition(const MeshVertex* vertex, int32_t out[3])
{
    // A vertex outside the override's range belongs to another mesh and gives its own coordinates.
    // Vertex 3 of the range reads the positions from element 9.
    if (g_override.first && vertex >= g_override.first && vertex < g_override.first + g_override.count) {
        const int32_t* p = g_override.positions + (vertex - g_override.first) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        return;
    }
    out[0] = vertex->x;
    out[1] = vertex->y;
    out[2] = vertex->z;
}

const FastModelVertexOverride& COpenGLTerrainRenderer::GetFastModelVertexOverride()
{
    return g_override;
}

int COpenGLTerrainRenderer::CompileArenaBackdropList(const CPolyMesh* mesh, int fallback)
{
    if (!mesh || !HasContextAndDevice())
        return 0;
    // The list is reused for the same mesh address and triangle count; a changed fallback colour
    // does not compile it again.
    if (arenaListValid_ && arenaMesh_ == mesh && arenaTriangles_ == mesh->GetTriangleCount())
        return 1;
    DeleteList(arenaList_);
    arenaList_ = 0;
    arenaListValid_ = false;
    // Textures are made before the list is opened: in compile mode GL would record the binds and
    // uploads into the list instead of carrying them out.
    EnsureMeshTextures(mesh, false);
    const unsigned list = GenList();
    if (list == 0)
        return 0;
    gl::CountedNewList(list, gl::kCompile);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    DrawMeshFaces(mesh, fallback);
    gl::CountedEndList();
    arenaList_ = list;
    arenaMesh_ = mesh;
    arenaTriangles_ = mesh->GetTriangleCount();
    arenaListValid_ = true;
    return 1;
}

// ---------------------------------------------------------------------------
// Models and model caches

void COpenGLTerrainRenderer::EnsureMeshTextures(const CPolyMesh* mesh, bool withAlpha)
{
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        const MeshTriangle* t = mesh->GetTriangle(i);
        if (!t || !HasPixels(t->texture))
            continue;
        GetObjectTexture(t->texture);
        // Keyed copies are needed only when transparent faces get a pass of their own.
        if (withAlpha && modelTransparency_ && (t->flags & kTriTransparent))
            GetAlphaTexture(t->texture);
    }
}

// Returns 0 for a triangle that need not be drawn: one with a missing corner or one lying wholly
// behind the eye.
int COpenGLTerrainRenderer::TransformMeshTriangle(const MeshTriangle* t, Vec3f points[3]) const
{
    if (!t || !HasAllVertices(*t))
        return 0;
    int32_t p[3];
    // Set during the preview, whose matrix is not in model_; a test against model_ would drop the
    // wrong triangles.
    if (rawCoordinates_) {
        for (size_t c = 0; c < 3; ++c) {
            GetMeshVertexPosition(t->vertices[c], p);
            points[c] = {float(p[0]), float(p[1]), float(p[2])};
        }
        return 1;
    }
    bool allBehind = true;
    for (size_t c = 0; c < 3; ++c) {
        GetMeshVertexPosition(t->vertices[c], p);
        points[c] = ToEye(model_, {float(p[0]), float(p[1]), float(p[2])});
        // One corner in front is enough to keep the triangle; GL clips the rest.
        allBehind = allBehind && points[c][2] >= -1.0f;
    }
    return allBehind ? 0 : 1;
}

void COpenGLTerrainRenderer::EmitMeshTriangle(const MeshTriangle* t, const Vec3f points[3], bool usePoints,
                                              bool textured)
{
    for (size_t c = 0; c < 3; ++c) {
        // Texture coordinates are stored in texels and divided by the entry's size, not the art's:
        // 32 in a 64 wide entry gives 0.5 whatever the resolution of the art.
        if (textured && t->texture && t->texture->width && t->texture->height)
            Gl(&gl::FunctionTable::texCoord2f, float(t->uv[2 * c]) / t->texture->width,
               float(t->uv[2 * c + 1]) / t->texture->height);
        else
            Gl(&gl::FunctionTable::texCoord2f, kUntexturedCoord, kUntexturedCoord);
        // Raw positions rely on the loaded modelview matrix; eye points are already transformed
        // and need the identity there.
        if (usePoints && points) {
            gl::CountedVertex(points[c][0], points[c][1], points[c][2]);
        } else {
            int32_t p[3];
            GetMeshVertexPosition(t->vertices[c], p);
            gl::CountedVertex(float(p[0]), float(p[1]), float(p[2]));
        }
    }
}

void COpenGLTerrainRenderer::DrawFacesPass(const CPolyMesh* mesh, int fallback, FacePass pass, bool culled,
                                           bool* sawTransparent)
{
    // Neighbouring triangles with the same texture share one begin/end pair, so the order of
    // triangles in the mesh decides how many binds are made.
    bool runOpen = false;
    unsigned runTexture = 0;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        const MeshTriangle* t = mesh->GetTriangle(i);
        if (!t || !HasAllVertices(*t))
            continue;
        const bool transparent = (t->flags & kTriTransparent) != 0;
        // With transparency off, the opaque pass draws transparent faces like the others. With it
        // on, they are left out and reported, so the caller knows whether a second pass is
        // worthwhile.
        if (pass == FacePass::Opaque && modelTransparency_ && transparent) {
            if (sawTransparent)
                *sawTransparent = true;
            continue;
        }
        if (pass == FacePass::Transparent && !transparent)
            continue;
        Vec3f points[3];
        if (culled && !TransformMeshTriangle(t, points))
            continue;
        if (HasPixels(t->texture)) {
            const unsigned name =
                pass == FacePass::Transparent ? GetAlphaTexture(t->texture) : GetObjectTexture(t->texture);
            // GL allows no bind or enable between begin and end, so an open run is closed before
            // the texture changes.
            if (!runOpen || runTexture != name) {
                if (runOpen)
                    Gl(&gl::FunctionTable::end);
                Gl(&gl::FunctionTable::enable, gl::kTexture2D);
                gl::CountedBindTexture(gl::kTexture2D, name);
                gl::CountedBegin(gl::kTriangles);
                runOpen = true;
                runTexture = name;
            }
            EmitMeshTriangle(t, points, false, true);
        } else {
            if (runOpen)
                Gl(&gl::FunctionTable::end);
            // The run is marked closed, so the next textured face begins and binds anew after the
            // untextured one.
            runOpen = false;
            Gl(&gl::FunctionTable::disable, gl::kTexture2D);
            // Palette index 0 in the face counts as no colour and gives way to the fallback.
            SetPaletteColour(t->colour[3] ? t->colour[3] : fallback);
            gl::CountedBegin(gl::kTriangles);
            EmitMeshTriangle(t, points, false, false);
            Gl(&gl::FunctionTable::end);
            Gl(&gl::FunctionTable::enable, gl::kTexture2D);
        }
    }
    if (runOpen)
        Gl(&gl::FunctionTable::end);
}

// Draws the opaque faces first, then, if there were others, the transparent ones with their keyed
// textures. Used while compiling lists, so it does no culling: a list must hold for other camera
// positions too.
void COpenGLTerrainRenderer::DrawMeshFaces(const CPolyMesh* mesh, int fallback)
{
    if (!mesh)
        return;
    SetFastModelVertexOverride(mesh);
    bool sawTransparent = false;
    DrawFacesPass(mesh, fallback, FacePass::Opaque, false, &sawTransparent);
    if (!modelTransparency_ || !sawTransparent)
        return;
    Gl(&gl::FunctionTable::enable, gl::kAlphaTest);
    // Keyed texels have alpha 0 and fail this test, so they write neither colour nor depth.
    Gl(&gl::FunctionTable::alphaFunc, gl::kGreater, 0.0f);
    DrawFacesPass(mesh, fallback, FacePass::Transparent, false, nullptr);
    Gl(&gl::FunctionTable::disable, gl::kAlphaTest);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
}

// Leaves the vertex override alone; one set for another mesh does not match these vertices'
// addresses. Transparent faces are drawn with their opaque textures.
void COpenGLTerrainRenderer::DrawColliderFaces(const CPolyMesh* mesh, int fallback)
{
    if (mesh)
        DrawFacesPass(mesh, fallback, FacePass::All, false, nullptr);
}

// The direct way when there is no list. It needs model_ to be set, or rawCoordinates_, since
// triangles are culled against it.
void COpenGLTerrainRenderer::DrawMeshFacesCulled(const CPolyMesh* mesh, int fallback)
{
    if (!mesh)
        return;
    SetFastModelVertexOverride(mesh);
    DrawFacesPass(mesh, fallback, FacePass::All, true, nullptr);
}

int COpenGLTerrainRenderer::DrawMeshTriangle(const MeshTriangle* t, int fallback)
{
    Vec3f points[3];
    if (!TransformMeshTriangle(t, points))
        return 0;
    const bool textured = HasPixels(t->texture);
    if (textured) {
        Gl(&gl::FunctionTable::enable, gl::kTexture2D);
        gl::CountedBindTexture(gl::kTexture2D, GetObjectTexture(t->texture));
    } else {
        Gl(&gl::FunctionTable::disable, gl::kTexture2D);
        SetPaletteColour(t->colour[3] ? t->colour[3] : fallback);
    }
    gl::CountedBegin(gl::kTriangles);
    EmitMeshTriangle(t, points, false, textured);
    Gl(&gl::FunctionTable::end);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    return 1;
}

// Finds or compiles the list of a mesh in the fixed set of classic slots and returns its position.
// The fallback colour is baked in at the compile, so later calls with another one get the same
// list.
int COpenGLTerrainRenderer::GetModelList(const CPolyMesh* mesh, int fallback, int& slot)
{
    if (!mesh || !HasContextAndDevice())
        return 0;
    const uint32_t stamp = ++useCounter_;
    const int triangles = mesh->GetTriangleCount();
    for (size_t i = 0; i < classicSlots_.size(); ++i) {
        ModelListSlot& s = classicSlots_[i];
        if (s.compiled && s.mesh == mesh && s.triangleCount == triangles) {
            s.stamp = stamp;
            slot = int(i);
            return 1;
        }
    }
    // A slot without a usable list is preferred; failing that, the one with the oldest stamp goes.
    size_t victim = classicSlots_.size();
    for (size_t i = 0; i < classicSlots_.size() && victim == classicSlots_.size(); ++i)
        if (!classicSlots_[i].compiled || !classicSlots_[i].list)
            victim = i;
    if (victim == classicSlots_.size()) {
        victim = 0;
        for (size_t i = 1; i < classicSlots_.size(); ++i)
            if (classicSlots_[i].stamp < classicSlots_[victim].stamp)
                victim = i;
    }
    ModelListSlot& s = classicSlots_[victim];
    DeleteList(s.list);
    // The slot is left empty until the compile has finished, so a failure at GenList leaves
    // nothing that looks valid.
    s = {};
    EnsureMeshTextures(mesh, true);
    const unsigned list = GenList();
    if (list == 0)
        return 0;
    gl::CountedNewList(list, gl::kCompile);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    DrawMeshFaces(mesh, fallback);
    gl::CountedEndList();
    s.mesh = mesh;
    s.triangleCount = triangles;
    s.list = list;
    s.compiled = 1;
    s.stamp = stamp;
    slot = int(victim);
    return 1;
}

// Does the same for the fast path, with a map instead of a search and slots that grow to
// modelListCapacity_. It also returns the texture state recorded at the compile, which
// CallListWithState needs.
int COpenGLTerrainRenderer::GetFastModelList(const CPolyMesh* mesh, int fallback, unsigned& list,
                                             gl::ListTextureState& state)
{
    if (!mesh || !HasContextAndDevice())
        return 0;
    const uint32_t stamp = ++useCounter_;
    const int triangles = mesh->GetTriangleCount();
    const auto mapped = fastSlotOfMesh_.find(mesh);
    if (mapped != fastSlotOfMesh_.end()) {
        ModelListSlot& s = fastSlots_[size_t(mapped->second)];
        if (s.compiled && s.list && s.triangleCount == triangles) {
            s.stamp = stamp;
            list = s.list;
            state = s.state;
            return 1;
        }
    }
    size_t slot = fastSlots_.size();
    // A mesh whose triangle count changed gets its own slot again, so it does not occupy two.
    if (mapped != fastSlotOfMesh_.end()) {
        slot = size_t(mapped->second);
    } else {
        for (size_t i = 0; i < fastSlots_.size() && slot == fastSlots_.size(); ++i)
            if (!fastSlots_[i].compiled)
                slot = i;
        // Slots are reused only once the capacity is reached; below it the vector grows.
        if (slot == fastSlots_.size() && int(fastSlots_.size()) >= modelListCapacity_ &&
            !fastSlots_.empty()) {
            slot = 0;
            for (size_t i = 1; i < fastSlots_.size(); ++i)
                if (fastSlots_[i].stamp < fastSlots_[slot].stamp)
                    slot = i;
            // The evicted mesh must lose its map entry, or it would find the new mesh's list.
            const auto old = fastSlotOfMesh_.find(fastSlots_[slot].mesh);
            if (old != fastSlotOfMesh_.end() && old->second == int(slot))
                fastSlotOfMesh_.erase(old);
        }
        if (slot == fastSlots_.size())
            fastSlots_.emplace_back();
    }
    // Textures are made before the compile, never inside it (an eviction only
    // flushes the lists at the next frame, so the slot stays put).
    EnsureMeshTextures(mesh, true);
    // The reference is taken after emplace_back, which may move the slots.
    ModelListSlot& s = fastSlots_[slot];
    DeleteList(s.list);
    s = {};
    const unsigned name = GenList();
    if (name == 0) {
        // The slot is empty now, so the mesh must not stay mapped to it.
        fastSlotOfMesh_.erase(mesh);
        return 0;
    }
    // Tracking brackets the compile, so it sees the binds made by DrawMeshFaces.
    gl::BeginListTextureTracking();
    gl::CountedNewList(name, gl::kCompile);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    DrawMeshFaces(mesh, fallback);
    gl::CountedEndList();
    s.state = gl::EndListTextureTracking();
    s.mesh = mesh;
    s.triangleCount = triangles;
    s.list = name;
    s.compiled = 1;
    s.stamp = stamp;
    fastSlotOfMesh_[mesh] = int(slot);
    list = name;
    state = s.state;
    return 1;
}

// Must run before a mesh is freed or changed: the caches know it by its address. No context is
// needed, as the slots are only marked unused and their GL lists go when a slot is reused or
// flushed. Collider lists are keyed by kind and size and stay.
void COpenGLTerrainRenderer::PurgeMeshLists(const CPolyMesh* mesh)
{
    g_override = {};
    registry_.erase(mesh);
    for (ModelListSlot& s : classicSlots_)
        if (s.mesh == mesh) {
            s.compiled = 0;
            s.mesh = nullptr;
        }
    const auto it = fastSlotOfMesh_.find(mesh);
    if (it != fastSlotOfMesh_.end()) {
        ModelListSlot& s = fastSlots_[size_t(it->second)];
        s.compiled = 0;
        s.mesh = nullptr;
        fastSlotOfMesh_.erase(it);
    }
    ForgetVegetationMesh(mesh);
    // A new mesh may later take the same address: the arena list must not be
    // taken for it.
    if (arenaMesh_ == mesh) {
        arenaListValid_ = false;
        arenaMesh_ = nullptr;
    }
}

void COpenGLTerrainRenderer::DrawPlacedModel(const CPolyMesh* mesh, int fallback,
                                             const ObjectPlacement* placement, int isModel)
{
    if (!mesh)
        return;
    SetFastModelVertexOverride(mesh);
    // Optional, so that the box category, once set, lasts to the end of the function and models
    // keep the caller's category.
    std::optional<NestedCategory> category;
    if (gl::IsPerfReadoutOn()) {
        if (isModel)
            ++gl::MutableFrameStats().modelsDrawn;
        else
            ++gl::MutableFrameStats().colliderBoxes;
    }
    if (!isModel)
        category.emplace(gl::kStatBoxes);
    if (fastPaths_) {
        DrawPlacedModelFast(mesh, fallback, placement, isModel, 0, nullptr);
        return;
    }
    if (placement) {
        placement_ = *placement;
        placementValid_ = true;
    }
    TakePalette(mesh->GetTextureDB());
    SetPoseTransform(placement);
    LoadModelMatrix();
    int slot = 0;
    // Boxes are drawn directly here; DrawCachedColliderBox is the way that caches them.
    if (isModel && GetModelList(mesh, fallback, slot))
        gl::CountedCallList(classicSlots_[size_t(slot)].list);
    else
        DrawMeshFacesCulled(mesh, fallback);
    // The placement counts for this draw alone; ProjectPoint no longer uses it afterwards.
    placementValid_ = false;
}

void COpenGLTerrainRenderer::DrawPlacedModelFast(const CPolyMesh* mesh, int fallback,
                                                 const ObjectPlacement* placement, int isModel, unsigned list,
                                                 const gl::ListTextureState* state)
{
    if (!mesh)
        return;
    if (placement) {
        placement_ = *placement;
        placementValid_ = true;
    }
    TakePaletteOnce(mesh->GetTextureDB());
    model_ = {};
    if (cameraSet_) {
        PrepareModelCamera();
        // With a null placement, one still in force from UseObjectProjection is used.
        if (modelCameraValid_ && placementValid_) {
            const GLCameraRecord& r = modelCameraRecord_;
            // The placement's point is relative to the origin, so it is rotated by the frame's
            // camera and moved by the origin translation.
            const Vec3f origin = Rotate(r.rotation, placement_.x, placement_.y, placement_.z);
            model_.set = true;
            model_.t = {origin[0] + r.originTranslation[0], origin[1] + r.originTranslation[1],
                        origin[2] + r.originTranslation[2]};
            model_.axes = ComputeMatrixModelAxes(modelCameraTurn_, placement_.a1, placement_.a2,
                                                 placement_.a3, placement_.heightScale);
        }
    }
    LoadModelMatrix();
    unsigned fastList = 0;
    gl::ListTextureState fastState{};
    // A list handed in by the caller comes first, then the cached model list, then direct drawing
    // for boxes and failures.
    if (list) {
        gl::CallListWithState(list, state);
    } else if (isModel && GetFastModelList(mesh, fallback, fastList, fastState)) {
        gl::CallListWithState(fastList, &fastState);
    } else {
        DrawMeshFacesCulled(mesh, fallback);
    }
    placementValid_ = false;
}

void COpenGLTerrainRenderer::DrawCachedColliderBox(const CPolyMesh* mesh, int fallback,
                                                   const ObjectPlacement* placement, int kind, int size1,
                                                   int size2, int size3)
{
    if (!mesh)
        return;
    if (!fastPaths_) {
        DrawPlacedModel(mesh, fallback, placement, 0);
        return;
    }
    if (gl::IsPerfReadoutOn())
        ++gl::MutableFrameStats().colliderBoxes;
    NestedCategory category(gl::kStatBoxes);
    if (!HasContextAndDevice()) {
        DrawPlacedModelFast(mesh, fallback, placement, 0, 0, nullptr);
        return;
    }
    TakePaletteOnce(mesh->GetTextureDB());
    // The palette is compared at most once per frame and texture list, not for each box.
    if (colliderFrame_ != int64_t(frameCounter_) || colliderTextures_ != mesh->GetTextureDB()) {
        // A changed palette makes the colours baked into these lists wrong, so they are dropped
        // together.
        if (!(colliderPaletteValid_ && colliderPalette_ == palette_)) {
            // Untextured faces are compiled in palette colours.
            for (const auto& [key, entry] : colliderLists_)
                DeleteList(entry.list);
            colliderLists_.clear();
            colliderPalette_ = palette_;
            colliderPaletteValid_ = true;
        }
        colliderFrame_ = int64_t(frameCounter_);
        colliderTextures_ = mesh->GetTextureDB();
    }
    // The mesh is not part of the key: two meshes with the same kind and sizes share a list and so
    // must look alike.
    const ColliderKey key{kind, size1, size2, size3};
    if (const auto it = colliderLists_.find(key); it != colliderLists_.end()) {
        const ColliderList entry = it->second;
        DrawPlacedModelFast(mesh, fallback, placement, 0, entry.list, &entry.state);
        return;
    }
    // At the ceiling further shapes are drawn without a list; nothing is evicted.
    if (colliderLists_.size() > size_t(kMaxModelLists - 1)) {
        DrawPlacedModelFast(mesh, fallback, placement, 0, 0, nullptr);
        return;
    }
    EnsureMeshTextures(mesh, false);
    const unsigned list = GenList();
    if (list == 0) {
        DrawPlacedModelFast(mesh, fallback, placement, 0, 0, nullptr);
        return;
    }
    ColliderList entry;
    entry.list = list;
    gl::BeginListTextureTracking();
    gl::CountedNewList(list, gl::kCompile);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    DrawColliderFaces(mesh, fallback);
    gl::CountedEndList();
    entry.state = gl::EndListTextureTracking();
    colliderLists_[key] = entry;
    DrawPlacedModelFast(mesh, fallback, placement, 0, entry.list, &entry.state);
}

void COpenGLTerrainRenderer::DrawGroundBox(const CPolyMesh* mesh, int fallback)
{
    if (!mesh)
        return;
    SetFastModelVertexOverride(mesh);
    if (gl::IsPerfReadoutOn())
        ++gl::MutableFrameStats().groundBoxesDrawn;
    // Restores the caller's category on both ways out.
    NestedCategory category(gl::kStatBuildings);
    if (fastPaths_) {
        DrawGroundBoxFast(mesh, fallback);
        return;
    }
    TakePalette(mesh->GetTextureDB());
    // Ground box vertices are absolute grid coordinates, so no placement is involved.
    SetGridTransform(centreX_, centreY_);
    LoadModelMatrix();
    int slot = 0;
    if (GetModelList(mesh, fallback, slot))
        gl::CountedCallList(classicSlots_[size_t(slot)].list);
    else
        DrawMeshFacesCulled(mesh, fallback);
}

void COpenGLTerrainRenderer::DrawGroundBoxFast(const CPolyMesh* mesh, int fallback)
{
    if (!mesh)
        return;
    TakePaletteOnce(mesh->GetTextureDB());
    model_ = {};
    if (cameraSet_) {
        PrepareModelCamera();
        if (record_.valid)
            model_ = {true, record_.absoluteTranslation, record_.rotation};
    }
    LoadModelMatrix();
    // A one-cell box is shaded like the terrain around it while the detail
    // shader draws the terrain; the program stays bound from box to box.
    if (shadeBox_ && model_.set && detailState_) {
        // A bound program is first offered the new cell; only if it declines, or none is bound, is
        // the program ended and begun again.
        if (!detailProgramBound_ || !detailState_->UpdateBox(shadeCellX_, shadeCellZ_, shadeMiddle_)) {
            EndDetailShader();
            // The track's fine heights are filled on demand: logically const.
            detailProgramBound_ =
                DetailState()->BeginBox(const_cast<CTrackPOD*>(shadeTrack_), options_.showDetailMaps != 0,
                                        options_.showDetailStrength != 0, model_.t, model_.axes, shadeCellX_,
                                        shadeCellZ_, shadeMiddle_) != 0;
        }
    } else {
        // A program left from the box before would shade this one too.
        EndDetailShader();
    }
    unsigned list = 0;
    gl::ListTextureState state{};
    if (GetFastModelList(mesh, fallback, list, state))
        gl::CallListWithState(list, &state);
    else
        DrawMeshFacesCulled(mesh, fallback);
}

void COpenGLTerrainRenderer::DrawGroundBoxShaded(const CPolyMesh* mesh, int fallback, const CTrackPOD* track,
                                                 int cellX, int cellZ, int lowHeight, int highHeight)
{
    // A flat box, with equal low and high heights, is drawn plainly. So is every box on the
    // classic path or when the terrain is not shaded.
    shadeBox_ = fastPaths_ && terrainShaded_ && track && detailState_ && lowHeight != highHeight;
    if (!shadeBox_)
        EndDetailShader();
    shadeTrack_ = track;
    shadeCellX_ = cellX;
    shadeCellZ_ = cellZ;
    // Heights 64 and 192 give 256 * 0.75 / 256 = 0.75.
    shadeMiddle_ = float(lowHeight + highHeight) * 0.75f / 256.0f;
    DrawGroundBox(mesh, fallback);
    // A following DrawGroundBox without shading data must find this off.
    shadeBox_ = false;
}

void COpenGLTerrainRenderer::DrawBackdrop(const CPolyMesh* mesh, int centreX, int centreY, int fallback)
{
    if (!mesh)
        return;
    TakePalette(mesh->GetTextureDB());
    SetFastModelVertexOverride(mesh);
    // Without depth writes or test the backdrop covers what is there and is covered by whatever
    // comes later, so it has to be drawn before the world.
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::disable, gl::kDepthTest);
    // The centre given here stays in force for the draws that follow.
    SetPerspective(centreX, centreY);
    SetBackdropTransform(centreX, centreY);
    LoadModelMatrix();
    int slot = 0;
    if (GetModelList(mesh, fallback, slot)) {
        gl::CountedCallList(classicSlots_[size_t(slot)].list);
    } else {
        SetFastModelVertexOverride(mesh);
        // Without a list the triangles go one at a time, each with its own bind and begin/end
        // pair.
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            DrawMeshTriangle(mesh->GetTriangle(i), fallback);
    }
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthMask, true);
}

void COpenGLTerrainRenderer::DrawArenaBackdrop(const CPolyMesh* mesh, int fallback,
                                               const ObjectPlacement* placement)
{
    if (!mesh)
        return;
    SetFastModelVertexOverride(mesh);
    TakePalette(mesh->GetTextureDB());
    // Without a placement nothing is drawn, though the palette and the override have been taken.
    if (!placement)
        return;
    SetClassicModelTransform(placement);
    LoadModelMatrix();
    if (CompileArenaBackdropList(mesh, fallback))
        gl::CountedCallList(arenaList_);
    else
        DrawMeshFacesCulled(mesh, fallback);
}

// Draws one mesh into an off-screen image in a frame of its own, so it must not be called between
// another BeginFrame and EndFrame. Returns 0 if the frame cannot start or the target has no depth
// buffer.
int COpenGLTerrainRenderer::DrawModelPreview(gl::GlDevice* device, int width, int height,
                                             const CTextureDB* textures, const CPolyMesh* mesh, float spin,
                                             float tilt, float zoom, int backgroundIndex, int fallback,
                                             QImage* image)
{
    if (!mesh || !device || width < 8 || height < 8)
        return 0;
    SetFastModelVertexOverride(mesh);
    // The largest squared distance of a vertex from the mesh's own zero point, which is also the
    // point the preview turns about.
    double r2 = 0;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        const MeshTriangle* t = mesh->GetTriangle(i);
        if (!t)
            continue;
        for (const MeshVertex* v : t->vertices) {
            if (!v)
                continue;
            int32_t p[3];
            GetMeshVertexPosition(v, p);
            r2 = std::max(r2, double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        }
    }
    const double radius = std::max(1.0, std::sqrt(r2));
    // A sphere fits a 40 degree cone at radius / sin(20); 15 percent is added as a border. Radius
    // 1000 at zoom 1 gives about 3362, and a larger zoom value moves the eye further away.
    const double distance =
        radius / std::sin(20.0 * kPi / 180.0) * 1.15 * std::clamp(double(zoom), 0.05, 20.0);
    // BeginFrame overwrites these with the preview's size; they are put back on the ways out that
    // follow it.
    const int keptWidth = viewportWidth_, keptHeight = viewportHeight_;
    const float keptFocal = focalLength_;
    auto restore = [&] {
        viewportWidth_ = keptWidth;
        viewportHeight_ = keptHeight;
        focalLength_ = keptFocal;
    };
    // Raised just around BeginFrame, so ordinary frames go to the window.
    offscreenPending_ = true;
    const int begun = BeginFrame(device, width, height, textures, backgroundIndex, 0, 0);
    offscreenPending_ = false;
    if (!begun) {
        restore();
        return 0;
    }
    int depthBits = 0;
    Gl(&gl::FunctionTable::getIntegerv, gl::kDepthBits, &depthBits);
    if (depthBits < 1) {
        // The target was begun, so it has to be ended even though no image is wanted.
        device_->EndOffscreen(nullptr);
        EndFrame();
        restore();
        errorCode_ = kRendererNoDepthBits;
        return 0;
    }
    placementValid_ = false;
    // Symmetric perspective, 40 degrees vertically.
    const double nearZ = radius * 0.01 + 1, farZ = radius * 4 + distance + 1000;
    // Half of the 40 degrees: f is about 2.75. The width is divided by the aspect ratio, so a wide
    // image shows more at the sides instead of stretching the mesh.
    const double f = 1.0 / std::tan(20.0 * kPi / 180.0);
    const double aspect = double(width) / height;
    const float projection[16] = {float(f / aspect),
                                  0,
                                  0,
                                  0,
                                  0,
                                  float(f),
                                  0,
                                  0,
                                  0,
                                  0,
                                  float((farZ + nearZ) / (nearZ - farZ)),
                                  -1,
                                  0,
                                  0,
                                  float(2 * farZ * nearZ / (nearZ - farZ)),
                                  0};
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::loadMatrixf, static_cast<const float*>(projection));
    Gl(&gl::FunctionTable::depthRange, 0.0, 1.0);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthMask, true);
    Gl(&gl::FunctionTable::depthFunc, gl::kLequal);
    Gl(&gl::FunctionTable::disable, gl::kCullFace);
    Gl(&gl::FunctionTable::clear, gl::kDepthBufferBit);
    // Modelview: translate (0, 0, -D), turn by tilt - 90 about x, then by spin about z.
    const double ax = (tilt - 90.0) * kPi / 180.0, az = spin * kPi / 180.0;
    // A tilt of 90 makes the first angle 0, so the view runs straight down the mesh's z axis.
    const double cx = std::cos(ax), sx = std::sin(ax), cz = std::cos(az), sz = std::sin(az);
    // Columns of Rx x Rz.
    const AxisSet axes = {float(cz),      float(cx * sz), float(sx * sz), float(-sz), float(cx * cz),
                          float(sx * cz), 0.0f,           float(-sx),     float(cx)};
    const Vec3f t{0.0f, 0.0f, float(-distance)};
    // Loaded straight into GL without touching model_, which is why the raw coordinates below are
    // needed.
    LoadTransform(&t, &axes);
    TakePalette(mesh->GetTextureDB());
    rawCoordinates_ = true;
    DrawMeshFacesCulled(mesh, fallback);
    rawCoordinates_ = false;
    // Read back before EndFrame, which presents and gives the context back.
    device_->EndOffscreen(image);
    EndFrame();
    restore();
    return 1;
}

// ---------------------------------------------------------------------------

void ForgetModelMesh(const CPolyMesh* mesh)
{
    // Without a renderer there are no caches that could know the mesh.
    if (mesh && COpenGLTerrainRenderer::Current())
        COpenGLTerrainRenderer::Current()->PurgeMeshLists(mesh);
}

void DeleteModelMesh(std::unique_ptr<CPolyMesh>& mesh)
{
    if (!mesh)
        return;
    // Purged while the mesh still exists; afterwards a new mesh could get the same address and
    // match the old one's lists.
    ForgetModelMesh(mesh.get());
    mesh.reset();
}
