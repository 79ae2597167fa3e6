// The world-wrap border: what is drawn of the repeated world beyond the edge
// is clipped to a band of three cells around the world and tinted darker and
// bluer, so that the real world stands out from its repetition.

#include "gl/GLCall.h"
#include "gl/GLTrace.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "track/TrackPOD.h"

#include <cstdio>
#include <cstring>

namespace {

// Clips and tints whatever is drawn between BeginWrapBorder and EndWrapBorder. Plain colours are
// tinted through lighting and textured ones through the texture combiner, with constants chosen to
// give the same result. The previous texture environment is held in one shared state, so pairs
// must not nest. EndWrapBorder belongs only after a BeginWrapBorder that returned 1, since it pops
// an attribute group that a return of 0 never pushed.
constexpr double kBand = 3 * 4096.0;

struct WrapBorderState
{
    int combine = -1; // -1 not yet tested, 1 available, 0 not
    int savedMode = 0;
    float savedColour[4] = {0, 0, 0, 0};
};

// One instance serves every renderer and is created at first use.
WrapBorderState& State()
{
    static WrapBorderState state;
    return state;
}

// Texture combining is core from OpenGL 1.3. A version of 1.2.1 parses as 1 and 2 and so goes on
// to the extension test, as does an unreadable string.
bool CombineAvailable()
{
    const char* version = Gl(&gl::FunctionTable::getString, gl::kVersion);
    int major = 0, minor = 0;
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 1 || (major == 1 && minor > 2)))
        return true;
    const char* extensions = Gl(&gl::FunctionTable::getString, gl::kExtensions);
    return extensions && std::strstr(extensions, "GL_ARB_texture_env_combine") != nullptr;
}

} // namespace

// Makes the next BeginWrapBorder test the driver again. Calling it between begin and end would
// lose the saved texture environment.
void COpenGLTerrainRenderer::ResetWrapBorderState()
{
    State() = WrapBorderState{};
}

int COpenGLTerrainRenderer::BeginWrapBorder(float alpha)
{
    if (!worldTransform_.set)
        return 0;
    // Clip planes in world coordinates: the modelview holds the world corner's transform.
    const GLTransform saved = model_;
    // The world transform stands in for model_ only while the corner is worked out.
    model_ = worldTransform_;
    Vec3f corner{};
    TileCornerToEye(0, 0, corner);
    // OpenGL converts a clip plane by the modelview current at the call, so this load must come
    // before the planes are set.
    LoadTransform(&corner, &worldTransform_.axes);
    model_ = saved;
    const int cells = windowTrack_ ? windowTrack_->GetWorldCells() : worldCells_;
    const double far = (cells + 3) * 4096.0;
    // A plane keeps points where its sum is not negative: x >= -12288 and x <= far, then the same
    // for y. With 256 cells far is 1060864.
    const double planes[4][4] = {{1, 0, 0, kBand}, {-1, 0, 0, far}, {0, 1, 0, kBand}, {0, -1, 0, far}};
    for (unsigned i = 0; i < 4; ++i) {
        Gl(&gl::FunctionTable::clipPlane, gl::kClipPlane0 + i, static_cast<const double*>(planes[i]));
        Gl(&gl::FunctionTable::enable, gl::kClipPlane0 + i);
    }

    // Tint by lighting with no light on: a colour c shows as emission + 0.65 c.
    Gl(&gl::FunctionTable::pushAttrib, gl::kLightingBit);
    const float ambient[4] = {0.65f, 0.65f, 0.65f, 1.0f};
    // These are 0.35 times 0.7, 0.8 and 0.95, the colour and share used by the combiner below.
    // White therefore shows as 0.895, 0.93, 0.9825.
    const float emission[4] = {0.245f, 0.28f, 0.3325f, 1.0f};
    Gl(&gl::FunctionTable::lightModelfv, gl::kLightModelAmbient, static_cast<const float*>(ambient));
    Gl(&gl::FunctionTable::materialfv, gl::kFrontAndBack, gl::kEmission, static_cast<const float*>(emission));
    // Set before the enable, which copies the current colour into the material at once. Tracking
    // ambient alone leaves the diffuse alpha free for the value below.
    Gl(&gl::FunctionTable::colorMaterial, gl::kFrontAndBack, gl::kAmbient);
    Gl(&gl::FunctionTable::enable, gl::kColorMaterial);
    Gl(&gl::FunctionTable::enable, gl::kLighting);
    // Under lighting the alpha comes from the diffuse material, not the current colour. With no
    // light on, the 0.8 values add nothing.
    if (alpha < 1.0f) {
        const float diffuse[4] = {0.8f, 0.8f, 0.8f, alpha};
        Gl(&gl::FunctionTable::materialfv, gl::kFrontAndBack, gl::kDiffuse,
           static_cast<const float*>(diffuse));
    }

    WrapBorderState& s = State();
    // The driver is asked once per reset, so the trace also appears at most once.
    if (s.combine < 0) {
        s.combine = CombineAvailable() ? 1 : 0;
        if (!s.combine)
            gl::Trace("Ormel: GL_COMBINE unavailable - the world-wrap border is drawn untinted\n");
    }
    int mode = int(gl::kReplace); // what every pass leaves set, should the driver not say
    // Mode and colour must be read before they are changed; the lighting group pushed above does
    // not include them.
    Gl(&gl::FunctionTable::getTexEnviv, gl::kTextureEnv, gl::kTextureEnvMode, &mode);
    s.savedMode = mode;
    Gl(&gl::FunctionTable::getTexEnvfv, gl::kTextureEnv, gl::kTextureEnvColor,
       static_cast<float*>(s.savedColour));

    if (s.combine) {
        // Textured colour = 0.35 x (0.7, 0.8, 0.95) + 0.65 x texel.
        const float colour[4] = {0.7f, 0.8f, 0.95f, 0.35f};
        Gl(&gl::FunctionTable::texEnvfv, gl::kTextureEnv, gl::kTextureEnvColor,
           static_cast<const float*>(colour));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kCombine));
        // Computes source 0 times source 2 plus source 1 times the remainder, where source 2 is
        // the constant's alpha of 0.35. Alpha is passed through from the texture.
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kCombineRgb, int(gl::kInterpolate));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kSource0Rgb, int(gl::kConstant));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kOperand0Rgb, int(gl::kSrcColor));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kSource1Rgb, int(gl::kTexture));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kOperand1Rgb, int(gl::kSrcColor));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kSource2Rgb, int(gl::kConstant));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kOperand2Rgb, int(gl::kSrcAlpha));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kCombineAlpha, int(gl::kReplace));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kSource0Alpha, int(gl::kTexture));
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kOperand0Alpha, int(gl::kSrcAlpha));
    }
    return 1;
}

void COpenGLTerrainRenderer::EndWrapBorder()
{
    for (unsigned i = 0; i < 4; ++i)
        Gl(&gl::FunctionTable::disable, gl::kClipPlane0 + i);
    Gl(&gl::FunctionTable::popAttrib);
    gl::ResyncBindCache();
    const WrapBorderState& s = State();
    // Restoring the mode is enough to retire the combiner: its other settings have no effect until
    // combine mode is chosen again, and BeginWrapBorder then sets them anew.
    Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, s.savedMode);
    Gl(&gl::FunctionTable::texEnvfv, gl::kTextureEnv, gl::kTextureEnvColor,
       static_cast<const float*>(s.savedColour));
}
