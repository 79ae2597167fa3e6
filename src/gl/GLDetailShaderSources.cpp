// The three GLSL 1.10 sources of the detail-map look: one vertex shader
// shared by the terrain and water programs, and their two fragment shaders.
// Kept as text in the program; the constants are the same at the top of all three.

#include "gl/GLDetailShaderSources.h"

namespace gl {

namespace {

// The compiler joins neighbouring string literals, so each source starts with this text and
// #version stands before any other statement, as GLSL demands. The explicit newlines are needed
// because the macro's line continuations put none into the text. MASK_SPAN turns a mask value of
// 0..1 into a factor of 1..5: a mask of 0.5 gives 3. TILE_FT is the size in feet of 4096 model
// units. UNTEX_S marks untextured box faces through the s coordinate; the test is against half of
// it, so any s above -32768 counts as textured.
#define ORMEL_DETAIL_CONSTANTS                                                                                   \
    "#version 110\n"                                                                                             \
    "const float MASK_SPAN = 4.0;\n"                                                                             \
    "const float AO_K = 0.6;\n"                                                                                  \
    "const float DLIT_CLAMP = 0.3;\n"                                                                            \
    "const float SUNH_FLOOR = 0.5;\n"                                                                            \
    "const float SUNH_EPS = 0.001;\n"                                                                            \
    "const float DIAG = 0.70710678;\n"                                                                           \
    "const float TILE_FT = 32.0;\n"                                                                              \
    "const float WATER_AMP = 0.02;\n"                                                                            \
    "const float WATER_SCALE_A = 0.5;\n"                                                                         \
    "const float WATER_SCALE_B = 0.26953125;\n"                                                                  \
    "const float WATER_LOD_LO = 1.5;\n"                                                                          \
    "const float WATER_LOD_HI = 5.0;\n"                                                                          \
    "const float WATER_SHADE_K = 2.4;\n"                                                                         \
    "const float WATER_SHADE_DX = 0.6;\n"                                                                        \
    "const float WATER_SHADE_DY = 0.8;\n"                                                                        \
    "const float WATER_SHADE_LO = 0.7;\n"                                                                        \
    "const float WATER_SHADE_HI = 1.3;\n"                                                                        \
    "const float WASH_R = 0.85;\n"                                                                               \
    "const float WASH_G = 0.60;\n"                                                                               \
    "const float WASH_B = 0.15;\n"                                                                               \
    "const float UNTEX_S = -65536.0;\n"                                                                          \
    "const float WWASH_R = 1.0;\n"                                                                               \
    "const float WWASH_G = 0.54901961;\n"                                                                        \
    "const float WWASH_B = 0.0;\n"                                                                               \
    "const float WWASH_K = 0.75;\n"                                                                              \
    "const float BORDER_R = 0.70;\n"                                                                             \
    "const float BORDER_G = 0.80;\n"                                                                             \
    "const float BORDER_B = 0.95;\n"                                                                             \
    "const float BORDER_W = 0.35;\n"

// The eye-space position is carried back to model space with uEyeOrg and uEyeToModel, so the feet
// coordinates do not depend on the modelview matrix of the single draw. A model x of 1024 becomes
// 8 feet, to which uGridFt is added; the height is scaled alike, so that the fragment shader can
// take a face normal from the derivatives. gl_ClipVertex keeps user clip planes working, and
// ftransform gives the same depth as fixed-function drawing of the same vertices, which matters
// when both are laid over each other.
constexpr const char kVertex[] = ORMEL_DETAIL_CONSTANTS R"(
uniform mat3 uEyeToModel;
uniform vec3 uEyeOrg;
uniform vec2 uGridFt;
varying vec2 vWorldFt;
varying float vModelZ;
varying vec4 vCol;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    vec3 m = uEyeToModel * (eye.xyz - uEyeOrg);
    vWorldFt = m.xy * (TILE_FT / 4096.0) + uGridFt;
    vModelZ = m.z * (TILE_FT / 4096.0);
    vCol = gl_Color;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_ClipVertex = eye;
    gl_Position = ftransform();
}
)";

// Ground counts as textured when its vertex colour is white, boxes by their s coordinate. bakedI
// reads four texel centres and interpolates within the cell's two triangles, so the light follows
// the same alternating diagonals as the mesh. terrDetailI then darkens by occlusion and shifts by
// the slope towards the sun, at most 0.3 either way. A light of up to 1 multiplies the texture;
// above that it blends to white, so 1.25 gives a quarter white. A negative uDetStr returns 4,
// which ends as plain white. A zero uMapFt skips mask, detail and wash.
constexpr const char kTerrain[] = ORMEL_DETAIL_CONSTANTS R"(
uniform sampler2D uTex;
uniform sampler2D uDet;
uniform sampler2D uMask;
uniform sampler2D uLight;
uniform vec2 uGridFt;
uniform float uDetStr;
uniform float uDetRepFt;
uniform float uMapFt;
uniform vec3 uSun;
uniform float uLook;
uniform float uWash;
uniform float uLightN;
uniform float uMapTiles;
uniform float uBox;
uniform vec2 uBoxCell;
uniform float uBoxZMid;
uniform vec4 uBoxSideI;
uniform float uBoxBottomI;
varying vec2 vWorldFt;
varying float vModelZ;
varying vec4 vCol;

// The even-cell triangulation over corners c0 (0,0), c1 (1,0), c2 (1,1), c3 (0,1).
float evenCell(vec2 f, float c0, float c1, float c2, float c3)
{
    if (f.y > f.x)
        return c0 + f.x * (c2 - c3) + f.y * (c3 - c0);
    return c0 + f.x * (c1 - c0) + f.y * (c2 - c1);
}

float bakedI(vec2 w)
{
    vec2 g = w * uLightN / (TILE_FT * uMapTiles);
    vec2 c = floor(g);
    vec2 f = g - c;
    float s = 1.0 / uLightN;
    vec2 t0 = (c + 0.5) * s;
    float c0 = texture2D(uLight, t0).r;
    float c1 = texture2D(uLight, t0 + vec2(s, 0.0)).r;
    float c2 = texture2D(uLight, t0 + vec2(s, s)).r;
    float c3 = texture2D(uLight, t0 + vec2(0.0, s)).r;
    if (mod(c.x + c.y, 2.0) < 0.5)
        return evenCell(f, c0, c1, c2, c3);
    if (f.x + f.y <= 1.0)
        return c0 + f.x * (c1 - c0) + f.y * (c3 - c0);
    return c2 + (1.0 - f.x) * (c3 - c2) + (1.0 - f.y) * (c1 - c2);
}

float side(vec4 l, float face)
{
    return l.a > 0.5 ? l.r : face;
}

float boxI(vec2 w, vec3 n)
{
    vec2 f = clamp(w / TILE_FT - uBoxCell, 0.0, 1.0);
    float k = uLightN / uMapTiles;
    float s = 1.0 / uLightN;
    vec2 t0 = (uBoxCell * k + 0.5) * s;
    vec4 l0 = texture2D(uLight, t0);
    vec4 l1 = texture2D(uLight, t0 + vec2(k * s, 0.0));
    vec4 l2 = texture2D(uLight, t0 + vec2(k * s, k * s));
    vec4 l3 = texture2D(uLight, t0 + vec2(0.0, k * s));
    vec3 a = abs(n);
    if (a.z >= max(a.x, a.y)) {
        if (vModelZ > uBoxZMid)
            return evenCell(f, l0.r, l1.r, l2.r, l3.r);
        return evenCell(f, side(l0, uBoxBottomI), side(l1, uBoxBottomI), side(l2, uBoxBottomI),
                        side(l3, uBoxBottomI));
    }
    if (a.y >= a.x) {
        if (f.y <= 0.5)
            return mix(side(l0, uBoxSideI.x), side(l1, uBoxSideI.x), f.x);
        return mix(side(l3, uBoxSideI.y), side(l2, uBoxSideI.y), f.x);
    }
    if (f.x > 0.5)
        return mix(side(l1, uBoxSideI.z), side(l2, uBoxSideI.z), f.y);
    return mix(side(l0, uBoxSideI.w), side(l3, uBoxSideI.w), f.y);
}

float terrDetailI(float i, vec4 dt, float mk)
{
    if (uDetStr == 0.0 || uMapFt == 0.0)
        return i;
    vec2 dn = dt.rg * 2.0 - 1.0;
    if (1.0 - dot(dn, dn) <= 0.0)
        dn = vec2(0.0, 0.0);
    float m = 1.0 + MASK_SPAN * mk;
    float st = abs(uDetStr);
    dn = dn * m * st;
    i = max(0.0, i - AO_K * st * m * (1.0 - dt.b));
    vec3 L = normalize(uSun);
    float h = length(L.xz);
    vec2 dir = h > SUNH_EPS ? L.xz / h : vec2(DIAG, DIAG);
    i = max(0.0, i + clamp(-dot(dn, dir) * mix(SUNH_FLOOR, 1.0, h), -DLIT_CLAMP, DLIT_CLAMP));
    if (uDetStr < 0.0)
        return 4.0;
    return i;
}

void main()
{
    vec4 tex = texture2D(uTex, gl_TexCoord[0].st);
    vec4 dt = texture2D(uDet, vWorldFt / uDetRepFt);
    float mk = uMapFt > 0.0 ? texture2D(uMask, vWorldFt / max(uMapFt, 1.0)).r : 0.0;
    bool textured;
    if (uBox > 0.5)
        textured = gl_TexCoord[0].s > 0.5 * UNTEX_S;
    else
        textured = vCol.r >= 0.999 && vCol.g >= 0.999 && vCol.b >= 0.999;
    vec3 rgb = textured ? tex.rgb : vCol.rgb;
    float alpha = textured ? tex.a : vCol.a;
    vec3 p = vec3(vWorldFt, vModelZ);
    vec3 n = cross(dFdx(p), dFdy(p));
    if (textured && uLook > 0.5) {
        float i = uBox > 0.5 ? boxI(vWorldFt, n) : bakedI(vWorldFt);
        i = terrDetailI(i, dt, mk);
        rgb = i <= 1.0 ? tex.rgb * i : mix(tex.rgb, vec3(1.0), clamp(i - 1.0, 0.0, 1.0));
    }
    if (textured && uWash > 0.5 && uMapFt > 0.0) {
        float t = (1.0 + MASK_SPAN * mk) / (1.0 + MASK_SPAN);
        rgb = rgb * vec3(1.0 - WASH_R * t, 1.0 - WASH_G * t, 1.0 - WASH_B * t);
    }
    float edge = TILE_FT * uMapTiles + 0.01;
    if (vWorldFt.x < -0.01 || vWorldFt.y < -0.01 || vWorldFt.x > edge || vWorldFt.y > edge)
        rgb = mix(rgb, vec3(BORDER_R, BORDER_G, BORDER_B), BORDER_W);
    gl_FragColor = vec4(rgb, alpha);
}
)";

constexpr const char kWater[] = ORMEL_DETAIL_CONSTANTS R"(
uniform sampler2D uWDet;
uniform sampler2D uWMask;
uniform float uMapFt;
uniform float uLook;
uniform float uWash;
varying vec2 vWorldFt;
varying float vModelZ;
varying vec4 vCol;

void main()
{
    vec2 uv = vWorldFt / TILE_FT;
    float pxFt = max(length(dFdx(uv)), length(dFdy(uv))) * TILE_FT;
    float lod = 1.0 - smoothstep(WATER_LOD_LO, WATER_LOD_HI, pxFt);
    float mk = texture2D(uWMask, vWorldFt / max(uMapFt, 1.0)).r;
    vec2 nA = texture2D(uWDet, uv * WATER_SCALE_A).rg * 2.0 - 1.0;
    vec2 nB = texture2D(uWDet, uv * WATER_SCALE_B).rg * 2.0 - 1.0;
    vec2 d = -(nA + nB) * WATER_AMP * (1.0 + MASK_SPAN * mk) * lod;
    float shade = clamp(1.0 + WATER_SHADE_K * dot(d, vec2(WATER_SHADE_DX, WATER_SHADE_DY)), WATER_SHADE_LO,
                        WATER_SHADE_HI);
    vec3 rgb = uLook > 0.5 ? vCol.rgb * shade : vCol.rgb;
    if (uWash > 0.5)
        rgb = mix(rgb, vec3(WWASH_R, WWASH_G, WWASH_B), WWASH_K * (1.0 + MASK_SPAN * mk) / (1.0 + MASK_SPAN));
    float edge = uMapFt + 0.01;
    if (vWorldFt.x < -0.01 || vWorldFt.y < -0.01 || vWorldFt.x > edge || vWorldFt.y > edge)
        rgb = mix(rgb, vec3(BORDER_R, BORDER_G, BORDER_B), BORDER_W);
    gl_FragColor = vec4(rgb, vCol.a);
}
)";

#undef ORMEL_DETAIL_CONSTANTS

} // namespace

// The text is a static, null-terminated constant: the pointer stays valid for the whole run and
// must not be freed.
const char* DetailVertexShaderSource()
{
    return kVertex;
}

// It has to be linked with the vertex source above, which writes the varyings it reads; a varying
// renamed or retyped in one must be changed in the other.
const char* DetailTerrainShaderSource()
{
    return kTerrain;
}

// uMapFt, uLook and uWash also occur in the terrain source, but uniforms belong to a program, so a
// value set for one program does not reach the other.
const char* DetailWaterShaderSource()
{
    return kWater;
}

} // namespace gl
