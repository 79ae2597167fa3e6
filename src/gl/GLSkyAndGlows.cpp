// The sky preview behind the track and the glows and cones of light objects,
// drawn from the game's own art inside the renderer's frame. Their textures
// are cached by signature and belong to the context they were made in.

#include "atmosphere/LightGlowGeometry.h"
#include "atmosphere/SkyArt.h"
#include "atmosphere/WeatherMask.h"
#include "gl/AtmosphereTextureCaches.h"
#include "gl/GLCall.h"
#include "gl/GLCallStats.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "pod/GameFolderIndex.h"
#include "track/SunMaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <numbers>

namespace {

constexpr std::size_t kStatusCapacity = 255;

// Caps a status message at 255 bytes; it is used for messages that contain folder or file names of
// unknown length.
std::string Limited(std::string text)
{
    if (text.size() > kStatusCapacity)
        text.resize(kStatusCapacity);
    return text;
}

// Unpacks each 0xRRGGBB entry into three bytes, so 0xFF8040 becomes 255, 128, 64. Without a valid
// palette the result is all black.
Palette768 DisplayPalette(const COpenGLTerrainRenderer& renderer)
{
    Palette768 p{};
    if (!renderer.IsPaletteValid())
        return p;
    const auto& entries = renderer.GetPalette();
    for (std::size_t i = 0; i < 256; ++i) {
        p[i * 3] = uint8_t(entries[i] >> 16);
        p[i * 3 + 1] = uint8_t(entries[i] >> 8);
        p[i * 3 + 2] = uint8_t(entries[i]);
    }
    return p;
}

// These settings apply to the texture bound at the time, so the bind must come first. Only level 0
// is uploaded, so the minifying filter must be one that needs no mipmaps. Repeat is needed because
// the sky dome runs its u coordinate from 0 to 4.
void SetTexParameters()
{
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureMinFilter, int(gl::kLinear));
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureMagFilter, int(gl::kLinear));
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureWrapS, int(gl::kRepeat));
    Gl(&gl::FunctionTable::texParameteri, gl::kTexture2D, gl::kTextureWrapT, int(gl::kRepeat));
}

// Uploads a texture and records it in the entry. Pixel data shorter than side x side x 4 bytes
// leaves the entry as it was, and a failed upload marks it invalid.
void Load(gl::PreviewTextureEntry& entry, const PreviewTexture& texture)
{
    if (texture.side <= 0 || texture.rgba.size() < std::size_t(texture.side) * std::size_t(texture.side) * 4)
        return;
    entry.name = UploadPreviewTexture(texture.rgba.data(), texture.side);
    // This stays the side of the source image even if UploadPreviewTexture had to shrink it.
    // DrawSkySprite divides source texel positions by it, so the resulting fractions hold for the
    // smaller texture too.
    entry.side = texture.side;
    entry.cap = texture.cap;
    entry.valid = entry.name != 0;
}

// The direction (x, y = up, z) as the camera sees it: the renderer's axes are
// (128 x, 128 z, 96 y), turned by the camera rotation and scaled onto the dome.
std::array<double, 3> DomeToEye(const AxisSet& r, double scale, double x, double y, double z)
{
    const double p[3] = {128.0 * x, 128.0 * z, 96.0 * y};
    std::array<double, 3> e{};
    // Row i of the rotation is made of elements i, 3 + i and 6 + i. In the result, a negative z
    // lies in front of the camera.
    for (int i = 0; i < 3; ++i)
        e[std::size_t(i)] = (double(r[std::size_t(i)]) * p[0] + double(r[std::size_t(3 + i)]) * p[1] +
                             double(r[std::size_t(6 + i)]) * p[2]) *
                            scale;
    return e;
}

// Must be paired with RestoreState on every path, or the attribute and matrix stacks fill up.
void SaveState()
{
    Gl(&gl::FunctionTable::pushAttrib, gl::kAllAttribBits);
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::pushMatrix);
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::pushMatrix);
}

// Attributes are popped last, so the matrix mode the caller had also comes back. The pop changes
// the texture binding behind the bind cache, which is therefore invalidated.
void RestoreState()
{
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::popMatrix);
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::popMatrix);
    Gl(&gl::FunctionTable::popAttrib);
    gl::InvalidateBindCache();
}

// Multiplies column-major matrices as OpenGL stores them: element (row, col) is at col * 4 + row.
// The result applies b first and then a, so Multiply(projection, modelview) takes a point straight
// to clip space.
std::array<double, 16> Multiply(const std::array<double, 16>& a, const std::array<double, 16>& b)
{
    std::array<double, 16> c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[std::size_t(k * 4 + row)] * b[std::size_t(col * 4 + k)];
            c[std::size_t(col * 4 + row)] = sum;
        }
    return c;
}

} // namespace

// Uploads a square RGBA image and returns its texture name, or 0 on failure. The buffer must hold
// side x side x 4 bytes. The new texture is left bound, and the caller owns the name.
unsigned UploadPreviewTexture(const uint8_t* rgba, int side)
{
    if (!rgba || side <= 0)
        return 0;
    int largest = 0;
    Gl(&gl::FunctionTable::getIntegerv, gl::kMaxTextureSize, &largest);
    // Declared outside the block because rgba may point into it until texImage2D has run.
    std::vector<uint8_t> smaller;
    // If the query gave no answer, largest is still 0 and the image goes up at its own size.
    // Otherwise a 2048 image under a limit of 1024 is resampled to 1024.
    if (largest > 0 && side > largest) {
        smaller = BoxResampleRgba({rgba, std::size_t(side) * std::size_t(side) * 4}, side, side, largest);
        if (smaller.empty())
            return 0;
        rgba = smaller.data();
        side = largest;
    }
    unsigned name = 0;
    Gl(&gl::FunctionTable::genTextures, 1, &name);
    if (name == 0)
        return 0;
    gl::CountedBindTexture(gl::kTexture2D, name);
    SetTexParameters();
    Gl(&gl::FunctionTable::pixelStorei, gl::kUnpackAlignment, 1);
    Gl(&gl::FunctionTable::texImage2D, gl::kTexture2D, 0, int(gl::kRGBA), side, side, 0, gl::kRGBA,
       gl::kUnsignedByte, static_cast<const void*>(rgba));
    return name;
}

// Copies the cached palette out, or returns false and leaves the caller's palette untouched, so
// the caller can pass in its fallback beforehand.
bool COpenGLTerrainRenderer::LoadOldMtmPalette(GameFolderIndex& index, Palette768& palette)
{
    const uint32_t generation = index.GetGeneration();
    // A missing file is remembered as well, through the empty optional, and is not looked for
    // again until the index generation changes.
    if (!oldMtmRead_ || oldMtmGeneration_ != generation) {
        oldMtmRead_ = true;
        oldMtmGeneration_ = generation;
        oldMtmPalette_.reset();
        if (std::optional<std::vector<uint8_t>> act = index.ReadFile("art", "oldmtm.act"))
            oldMtmPalette_ = PaletteFromAct(*act);
    }
    if (!oldMtmPalette_)
        return false;
    palette = *oldMtmPalette_;
    return true;
}

// Draws the backdrop in layers: a plain fill, the textured dome, then the sun or similar sprite
// where the weather has one. Textures are reloaded only when their signature changes. Problems are
// reported through skyMessage_, which is cleared on each call and picked up by
// TakeChangedPreviewMessage.
void COpenGLTerrainRenderer::DrawSkyPreview(int centreX, int centreY, const std::string& gameFolder,
                                            int weather, int mtm1, const std::string& skyRaw,
                                            const std::string& skyAct, const TrackLighting* lighting,
                                            int backdrop)
{
    skyMessage_.clear();
    if (contextSerial_ == 0)
        return;
    gl::SkyTextures& cache = gl::SkyTextureCache();
    // Texture names mean nothing in another context, so a changed serial empties the cache before
    // any name is used.
    if (cache.context != contextSerial_) {
        ResetSkyTextureCache();
        cache.context = contextSerial_;
    }
    weather = std::clamp(weather, 0, kWeatherCount - 1);
    GameFolderIndex& index = TheGameFolderIndex();
    index.SetGameFolder(gameFolder);
    BuildCameraState(centreX, centreY, true);
    if (!record_.valid)
        return;
    const AxisSet& r = record_.rotation;
    // Adds up the lengths of the three matrix rows; a third of the sum is the average scale
    // contained in the rotation.
    double rowSum = 0.0;
    for (int i = 0; i < 3; ++i)
        rowSum += std::sqrt(double(r[std::size_t(i)]) * r[std::size_t(i)] +
                            double(r[std::size_t(3 + i)]) * r[std::size_t(3 + i)] +
                            double(r[std::size_t(6 + i)]) * r[std::size_t(6 + i)]);
    // Written as a negation so that a NaN sum is refused too, along with a zero matrix that would
    // make the division below blow up.
    if (!(rowSum > 1e-12))
        return;
    // Cancels the camera's own scale. With row lengths of 1 the sum is 3 and the scale 4096 /
    // 131072 = 0.03125, so a dome point at x = 1024, which is 131072 render units, ends up 4096
    // from the eye.
    const double scale = 4096.0 / (rowSum * 131072.0 / 3.0);

    // The early returns all come before this point; from here on the code runs through to the
    // RestoreState at the end.
    SaveState();
    for (unsigned cap : {gl::kDepthTest, gl::kLighting, gl::kFog, gl::kCullFace, gl::kAlphaTest, gl::kBlend})
        Gl(&gl::FunctionTable::disable, cap);
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::polygonMode, gl::kFrontAndBack, gl::kFill);
    Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kModulate));

    const bool dome = WeatherHasSkyDome(weather);
    // With a dome weather and a nonzero backdrop the fill is skipped, so whatever the frame
    // already holds stays visible behind the dome.
    if (!dome || backdrop == 0) {
        SetOverlayProjection();
        Gl(&gl::FunctionTable::disable, gl::kTexture2D);
        const auto colour = SkyColour(weather);
        Gl(&gl::FunctionTable::color3ub, colour[0], colour[1], colour[2]);
        gl::CountedBegin(gl::kQuads);
        gl::CountedVertex(0.0f, 0.0f, 0.0f);
        gl::CountedVertex(float(viewportWidth_), 0.0f, 0.0f);
        gl::CountedVertex(float(viewportWidth_), float(viewportHeight_), 0.0f);
        gl::CountedVertex(0.0f, float(viewportHeight_), 0.0f);
        Gl(&gl::FunctionTable::end);
    }

    if (dome) {
        const bool exists = index.GameFolderExists();
        // A folder counts as usable with at least one pod or a loose, non-empty cloudy2.raw. This
        // only decides whether the old palette is tried.
        const bool usable =
            exists && (index.GetPodCount() > 0 || index.GetFileSize("art", "cloudy2.raw") > 0);
        Palette768 base = DisplayPalette(*this);
        if (mtm1 && usable)
            LoadOldMtmPalette(index, base);
        const SkyArtChoice art =
            ChooseSkyArt(skyRaw, skyAct, weather, mtm1 != 0,
                         [&index](const std::string& name) { return index.GetFileSize("art", name) > 0; });
        const uint32_t generation = index.GetGeneration();
        // The signature covers the index generation, the chosen files, the cloudy flag and a hash
        // of the palette, so a change in one of them leads to a reload.
        const std::string signature = SkySignature(generation, art.raw, art.act, art.cloudy, Fnv1a32(base));
        bool artFound = false;
        // The checks run from the general cause to the particular one, so the message names the
        // first thing that is wrong: no folder set, folder not found, then file not found.
        if (gameFolder.empty()) {
            skyMessage_ = "Sky: no game folder is set (Options \u203a Folders), so a "
                          "plain colour is shown.";
        } else if (!exists) {
            skyMessage_ =
                Limited("Sky: the game folder " + gameFolder + " was not found, so a plain colour is shown.");
        } else if (index.GetFileSize("art", art.raw) <= 0) {
            skyMessage_ = Limited("Sky: ART\\" + art.raw +
                                  " is not in the game folder's pods, so a plain colour is shown.");
        } else {
            artFound = true;
            bool loadedNow = false;
            if (cache.sky.signature != signature) {
                gl::ReleasePreviewTexture(cache.sky, cache.context);
                loadedNow = LoadSkyTexture(index, art, base, cache.sky);
                // Stored even when loading failed, so an unreadable file is not tried again on
                // each frame but only once the signature changes.
                cache.sky.signature = signature;
            }
            if (art.fellBack && (loadedNow || cache.sky.valid))
                skyMessage_ = Limited("Sky: ART\\" + art.askedRaw + " or ART\\" + art.askedAct +
                                      " is missing, so the game shows cloudy2 - as here.");
        }

        if (artFound && cache.sky.valid && cache.sky.signature == signature) {
            DrawSkyDome(cache.sky, r, scale, centreX, centreY);
            const std::optional<SkySprite> sprite = SkySpriteFor(weather);
            Vector3d direction{};
            if (sprite && lighting && SunShadingDirectionIfUp(lighting->sun, direction)) {
                // The factor 1024 puts the sun direction at the radius the dome vertices use, so
                // both go through the same scaling.
                const auto e =
                    DomeToEye(r, scale, direction.x * 1024.0, direction.y * 1024.0, direction.z * 1024.0);
                // The camera looks along negative z. A sun behind it is skipped, which also keeps
                // the division by -e[2] in DrawSkySprite positive.
                if (e[2] < 0.0) {
                    const std::string spriteSignature = SpriteSignature(generation, sprite->raw);
                    if (cache.sprite.signature != spriteSignature) {
                        gl::ReleasePreviewTexture(cache.sprite, cache.context);
                        LoadSpriteTexture(index, *sprite, base, cache.sprite);
                        cache.sprite.signature = spriteSignature;
                    }
                    if (cache.sprite.valid)
                        DrawSkySprite(cache.sprite, *sprite, e);
                }
            }
        }
    }
    RestoreState();
    // Done after RestoreState because clearing obeys the depth mask, which was off while the sky
    // was drawn.
    Gl(&gl::FunctionTable::clear, gl::kDepthBufferBit);
}

// Fills the entry and returns whether it holds a usable texture. A missing act file is not an
// error: SkyPalette then gets an empty span along with the base palette.
bool COpenGLTerrainRenderer::LoadSkyTexture(GameFolderIndex& index, const SkyArtChoice& art,
                                            const Palette768& base, gl::PreviewTextureEntry& entry)
{
    const std::optional<std::vector<uint8_t>> act = index.ReadFile("art", art.act);
    const Palette768 palette =
        SkyPalette(base, act ? std::span<const uint8_t>(*act) : std::span<const uint8_t>{}, art.cloudy);
    const std::optional<std::vector<uint8_t>> raw = index.ReadFile("art", art.raw);
    if (!raw) {
        skyMessage_ = Limited("Sky: ART\\" + art.raw + " could not be read from the game folder.");
        return false;
    }
    try {
        // An image found by FindWeatherArtImage wins over the raw file and brings its own colours,
        // so the palette is used only for the raw data.
        if (std::optional<WeatherArtImage> image = FindWeatherArtImage(index, art.raw))
            Load(entry, SkyTextureFromImage(image->rgba, image->width, image->height, art.cloudy));
        else
            Load(entry, SkyTextureFromRaw(*raw, palette));
    } catch (const std::bad_alloc&) {
        entry.valid = false;
    }
    return entry.valid;
}

// Works like LoadSkyTexture for the sprite, but sets no message: if the raw file cannot be read,
// the entry is left as it was and the sky appears without the sprite.
void COpenGLTerrainRenderer::LoadSpriteTexture(GameFolderIndex& index, const SkySprite& sprite,
                                               const Palette768& base, gl::PreviewTextureEntry& entry)
{
    try {
        if (std::optional<WeatherArtImage> image = FindWeatherArtImage(index, sprite.raw)) {
            Load(entry, SpriteTextureFromImage(image->rgba, image->width, image->height));
            return;
        }
        const std::optional<std::vector<uint8_t>> raw = index.ReadFile("art", sprite.raw);
        if (!raw)
            return;
        // The palette comes from the act file that belongs to the sprite, then from default.act,
        // and last from the base palette.
        std::optional<std::vector<uint8_t>> act =
            index.ReadFile("art", WeatherArtCandidate(sprite.raw, "act"));
        if (!act)
            act = index.ReadFile("art", "default.act");
        Load(entry, SpriteTextureFromRaw(*raw, act ? PaletteFromAct(*act) : base, sprite.side));
    } catch (const std::bad_alloc&) {
        entry.valid = false;
    }
}

// Draws a flat cap and three textured rings around the eye. The cap goes first and the rings paint
// over its edge; as the caller has switched depth testing off, this order decides what is seen.
void COpenGLTerrainRenderer::DrawSkyDome(const gl::PreviewTextureEntry& sky, const AxisSet& r, double scale,
                                         int centreX, int centreY)
{
    SetPerspective(centreX, centreY);
    auto vertex = [&](double x, double y, double z) {
        const auto e = DomeToEye(r, scale, x, y, z);
        gl::CountedVertex(float(e[0]), float(e[1]), float(e[2]));
    };
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::color3ub, sky.cap[0], sky.cap[1], sky.cap[2]);
    // Half the side of the cap, about 569 at height 1024, so its edges reach down to about 61
    // degrees of elevation. The top ring ends at 67.5 degrees, so the two overlap and leave no
    // hole.
    const double s = 1024.0 * std::sin(3.0 * std::numbers::pi / 16.0);
    gl::CountedBegin(gl::kQuads);
    vertex(s, 1024, s);
    vertex(-s, 1024, s);
    vertex(-s, 1024, -s);
    vertex(s, 1024, -s);
    Gl(&gl::FunctionTable::end);

    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    gl::CountedBindTexture(gl::kTexture2D, sky.name);
    // White leaves the texture's colours unchanged under the modulate mode set by the caller.
    Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
    // Emits one grid point: a counts sixteenths of a turn and b counts elevation steps of 22.5
    // degrees. The texture repeats four times around, since u is a / 4.
    auto corner = [&](int a, int b) {
        const double t = double(a) / 16.0 * 2.0 * std::numbers::pi;
        // The lowest ring starts slightly below the horizon instead of exactly on it.
        const double e = b == 0 ? -0.005 : double(b) * std::numbers::pi / 8.0;
        // v falls from the horizon to the top: b = 0 gives 254/256, b = 1 about 0.667 and b = 3
        // gives 2/256. The clamp stays off the texture's edge, where repeat and linear filtering
        // would mix the top and bottom rows.
        const double v = std::min(std::max(256.0 * (1.0 - double(b) / 3.0), 2.0), 254.0) / 256.0;
        Gl(&gl::FunctionTable::texCoord2f, float(double(a) / 4.0), float(v));
        vertex(1024.0 * std::sin(t) * std::cos(e), 1024.0 * std::sin(e), 1024.0 * std::cos(t) * std::cos(e));
    };
    gl::CountedBegin(gl::kTriangles);
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 3; ++b) {
            corner(a, b);
            corner(a, b + 1);
            corner(a + 1, b + 1);
            corner(a, b);
            corner(a + 1, b + 1);
            corner(a + 1, b);
        }
    Gl(&gl::FunctionTable::end);
}

// Projects the eye-space direction to a pixel and draws an upright square there. The caller must
// make sure that e[2] is negative and must restore the state changed here.
void COpenGLTerrainRenderer::DrawSkySprite(const gl::PreviewTextureEntry& texture, const SkySprite& sprite,
                                           const std::array<double, 3>& e)
{
    const double f = focalLength_;
    // With a focal length of 500, e = (100, 50, -1000) lands 50 pixels right of the centre and 25
    // above it; y is subtracted because pixel rows count downwards.
    const double cx = double(centreX_) + f * e[0] / -e[2];
    const double cy = double(centreY_) - f * e[1] / -e[2];
    const double aspect = viewportHeight_ < 1 ? 1.0 : double(viewportWidth_) / double(viewportHeight_);
    // The size depends on the focal length and the viewport's aspect but not on e, so the sprite
    // keeps its size wherever it appears.
    const double half = sprite.sizeFactor * 8317.0 / 8192.0 * aspect * f;
    // At least 1, so the divisions below cannot be by zero.
    const double side = double(std::max(texture.side, 1));
    const double l = sprite.square[0] / side, t = sprite.square[1] / side, rr = sprite.square[2] / side,
                 b = sprite.square[3] / side;
    SetOverlayProjection();
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    gl::CountedBindTexture(gl::kTexture2D, texture.name);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    // Colours are added to the sky, so black texels leave it unchanged and no alpha is needed.
    Gl(&gl::FunctionTable::blendFunc, gl::kOne, gl::kOne);
    Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
    gl::CountedBegin(gl::kQuads);
    Gl(&gl::FunctionTable::texCoord2f, float(l), float(t));
    gl::CountedVertex(float(cx - half), float(cy + half), 0.0f);
    Gl(&gl::FunctionTable::texCoord2f, float(rr), float(t));
    gl::CountedVertex(float(cx + half), float(cy + half), 0.0f);
    Gl(&gl::FunctionTable::texCoord2f, float(rr), float(b));
    gl::CountedVertex(float(cx + half), float(cy - half), 0.0f);
    Gl(&gl::FunctionTable::texCoord2f, float(l), float(b));
    gl::CountedVertex(float(cx - half), float(cy - half), 0.0f);
    Gl(&gl::FunctionTable::end);
}

// Works in three stages: recover the eye position and view direction from the world matrices,
// build each light's geometry from them, then load the needed textures and draw. Problems with the
// folder or art go to glowMessage_.
void COpenGLTerrainRenderer::DrawLightGlows(std::span<const LightGlowRecord> records, int count,
                                            const std::string& gameFolder, int weather, int mtm1)
{
    glowMessage_.clear();
    if (contextSerial_ == 0 || records.empty() || count < 1 || !worldTransform_.set)
        return;
    count = std::min<int>(count, int(records.size()));
    gl::GlowTextures& cache = gl::GlowTextureCache();
    if (cache.context != contextSerial_) {
        ResetGlowTextureCache();
        cache.context = contextSerial_;
    }
    const GLTransform savedModel = model_;
    // The world transform stands in for the current model while the matrices are built. Each
    // return below this point has to put savedModel back.
    model_ = worldTransform_;
    SaveState();
    SetPerspective(centreX_, centreY_);
    LoadModelMatrix();
    std::array<double, 16> m{}, p{};
    Gl(&gl::FunctionTable::getDoublev, gl::kModelviewMatrix, m.data());
    Gl(&gl::FunctionTable::getDoublev, gl::kProjectionMatrix, p.data());
    const std::array<double, 16> c = Multiply(p, m);
    // The matrices are only needed as numbers, so the state is restored at once and the early
    // returns below have no stacks to unwind.
    RestoreState();

    // The eye in render units and the view direction from the inverse of M's 3 x
    // 3 part.
    const double a00 = m[0], a01 = m[4], a02 = m[8], a10 = m[1], a11 = m[5], a12 = m[9], a20 = m[2],
                 a21 = m[6], a22 = m[10];
    const double det =
        a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
    // A matrix that is almost singular has no usable inverse, so no glows are drawn for it.
    bool ok = std::abs(det) > 1e-30;
    std::array<double, 3> eyeRender{}, dir{};
    if (ok) {
        // Inverse rows; the eye is -inverse x translation, the view direction
        // inverse x (0, 0, -1).
        const double i00 = (a11 * a22 - a12 * a21) / det, i01 = (a02 * a21 - a01 * a22) / det,
                     i02 = (a01 * a12 - a02 * a11) / det, i10 = (a12 * a20 - a10 * a22) / det,
                     i11 = (a00 * a22 - a02 * a20) / det, i12 = (a02 * a10 - a00 * a12) / det,
                     i20 = (a10 * a21 - a11 * a20) / det, i21 = (a01 * a20 - a00 * a21) / det,
                     i22 = (a00 * a11 - a01 * a10) / det;
        const double tx = m[12], ty = m[13], tz = m[14];
        eyeRender = {-(i00 * tx + i01 * ty + i02 * tz), -(i10 * tx + i11 * ty + i12 * tz),
                     -(i20 * tx + i21 * ty + i22 * tz)};
        const std::array<double, 3> d{-i02, -i12, -i22};
        // Render axes (128 x, 128 z, 96 y) to world ft (x, y up, z).
        std::array<double, 3> w{d[0] / 128.0, d[2] / 96.0, d[1] / 128.0};
        // The axis scales differ, so the direction is normalised only after the conversion to
        // feet.
        const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        ok = length > 1e-12;
        if (ok)
            dir = {w[0] / length, w[1] / length, w[2] / length};
    }
    if (!ok) {
        model_ = savedModel;
        return;
    }
    // The member buffer is reused between calls and never shrinks here, so entries past count may
    // be left from an earlier call. The loops below stop at count.
    std::vector<LightGlowGeometry>& geometry = glowGeometry_;
    try {
        if (geometry.size() < std::size_t(count))
            geometry.resize(std::size_t(count));
    } catch (const std::bad_alloc&) {
        model_ = savedModel;
        return;
    }
    bool wantGlow = false, wantCone = false;
    for (int i = 0; i < count; ++i) {
        const LightGlowRecord& rec = records[std::size_t(i)];
        // The eye is worked out in feet as an offset from this light, whose position the record
        // holds in both units. An eye 1280 units further along render x is 10 ft away, and 960
        // units higher is 10 ft up. Render axis 2 is up, which is index 1 in feet.
        const std::array<double, 3> eye{(eyeRender[0] - rec.position[0]) / 128.0 + rec.positionFeet[0],
                                        (eyeRender[2] - rec.position[2]) / 96.0 + rec.positionFeet[1],
                                        (eyeRender[1] - rec.position[1]) / 128.0 + rec.positionFeet[2]};
        BuildLightGlowGeometry(rec, rec.positionFeet, rec.angles, eye, dir, weather, 150.0, 1,
                               geometry[std::size_t(i)]);
        wantGlow = wantGlow || geometry[std::size_t(i)].sprite;
        wantCone = wantCone || geometry[std::size_t(i)].cone;
    }
    // Leaves before the game folder is touched, so a view without glows or cones neither reads
    // files nor reports missing art.
    if (!wantGlow && !wantCone) {
        model_ = savedModel;
        return;
    }
    GameFolderIndex& index = TheGameFolderIndex();
    index.SetGameFolder(gameFolder);
    if (gameFolder.empty()) {
        glowMessage_ = "Light glows: no game folder is set (Options \u203a "
                       "Folders), so glows and cones are not drawn.";
        model_ = savedModel;
        return;
    }
    if (!index.GameFolderExists()) {
        glowMessage_ = Limited("Light glows: the game folder " + gameFolder +
                               " was not found, so glows and cones are not drawn.");
        model_ = savedModel;
        return;
    }
    Palette768 palette = DisplayPalette(*this);
    if (mtm1)
        LoadOldMtmPalette(index, palette);
    const uint32_t generation = index.GetGeneration();
    // Brings one cache entry up to date. The glow's own act palette is passed on when the file
    // exists, together with the display palette.
    auto make = [&](gl::PreviewTextureEntry& entry, const char* raw, const char* act, int nominal) {
        const std::string signature = GlowSignature(generation, raw, Fnv1a32(palette));
        if (entry.signature == signature)
            return;
        gl::ReleasePreviewTexture(entry, cache.context);
        // Set before the file is read, so a missing file is not read again until the generation or
        // the palette changes.
        entry.signature = signature;
        try {
            const std::optional<std::vector<uint8_t>> bytes = index.ReadFile("art", raw);
            if (!bytes)
                return;
            std::optional<Palette768> actPalette;
            if (std::optional<std::vector<uint8_t>> a = index.ReadFile("art", act))
                actPalette = PaletteFromAct(*a);
            Load(entry, GlowTextureFromRaw(*bytes, actPalette, palette, nominal));
        } catch (const std::bad_alloc&) {
            entry.valid = false;
        }
    };
    if (wantGlow)
        make(cache.glow, "headlite.raw", "headlite.act", 64);
    if (wantCone)
        make(cache.cone, "litefuzz.raw", "litefuzz.act", 256);
    // A texture counts as missing only if something in this view needs it. If just one is missing,
    // the other kind is still drawn.
    const bool glowMissing = wantGlow && !cache.glow.valid, coneMissing = wantCone && !cache.cone.valid;
    if (glowMissing && coneMissing)
        glowMessage_ = "Light glows: ART\\HEADLITE.RAW and ART\\LITEFUZZ.RAW could "
                       "not be read from the game folder, "
                       "so glows and cones are not drawn.";
    else if (glowMissing)
        glowMessage_ = "Light glows: ART\\HEADLITE.RAW could not be read from the "
                       "game folder, so glows are not drawn.";
    else if (coneMissing)
        glowMessage_ = "Light glows: ART\\LITEFUZZ.RAW could not be read from the "
                       "game folder, so cones are not drawn.";

    if ((wantGlow && cache.glow.valid) || (wantCone && cache.cone.valid)) {
        SaveState();
        // ClipGlowQuad gets the full clip matrix c, so its vertices are already transformed and
        // both matrices must be identity.
        Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
        Gl(&gl::FunctionTable::loadIdentity);
        Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
        Gl(&gl::FunctionTable::loadIdentity);
        for (unsigned cap : {gl::kLighting, gl::kFog, gl::kCullFace, gl::kAlphaTest})
            Gl(&gl::FunctionTable::disable, cap);
        Gl(&gl::FunctionTable::polygonMode, gl::kFrontAndBack, gl::kFill);
        Gl(&gl::FunctionTable::shadeModel, gl::kSmooth);
        // The scene hides glows behind it, but with depth writes off the glows do not hide one
        // another.
        Gl(&gl::FunctionTable::enable, gl::kDepthTest);
        Gl(&gl::FunctionTable::depthFunc, gl::kLequal);
        Gl(&gl::FunctionTable::depthMask, false);
        Gl(&gl::FunctionTable::enable, gl::kBlend);
        Gl(&gl::FunctionTable::enable, gl::kTexture2D);
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kModulate));
        // Draws each clipped polygon as a fan in the light's colour, with alpha taken from the
        // vertex. Positions are divided by w here, so OpenGL sees flat polygons and has to be
        // given the perspective of the texture separately.
        auto drawQuad = [&](const GlowQuad& quad, const LightGlowRecord& rec,
                            const std::array<uint8_t, 3>& colour) {
            for (const std::vector<ClipVertex>& polygon : ClipGlowQuad(quad, rec, c)) {
                gl::CountedBegin(gl::kTriangleFan);
                for (const ClipVertex& v : polygon) {
                    // Keeps the divisions below away from zero or negative w.
                    const double w = std::max(v.position[3], 1e-9);
                    Gl(&gl::FunctionTable::color4f, colour[0] / 255.0f, colour[1] / 255.0f,
                       colour[2] / 255.0f, v.alpha / 255.0f);
                    const gl::FunctionTable* t = gl::GetFunctionTable();
                    // Passing 1 / w as the fourth coordinate makes the texture follow the
                    // perspective. For w = 4 and s = 0.5 this sends 0.125 and 0.25, whose quotient
                    // is 0.5 again, with the division done per fragment. Without this entry point
                    // the plain coordinates are interpolated linearly across the screen.
                    if (t && t->texCoord4f)
                        t->texCoord4f(float(v.s / w), float(v.t / w), 0.0f, float(1.0 / w));
                    else
                        Gl(&gl::FunctionTable::texCoord2f, v.s, v.t);
                    gl::CountedVertex(float(v.position[0] / w), float(v.position[1] / w),
                                      float(v.position[2] / w));
                }
                Gl(&gl::FunctionTable::end);
            }
        };
        for (int i = 0; i < count; ++i) {
            const LightGlowGeometry& g = geometry[std::size_t(i)];
            if (!g.visible)
                continue;
            const LightGlowRecord& rec = records[std::size_t(i)];
            if (g.sprite && cache.glow.valid) {
                // Glows add light to what is behind them, weighted by alpha, while the cones below
                // are blended over it. The function is set per light because the two kinds
                // alternate.
                Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOne);
                gl::CountedBindTexture(gl::kTexture2D, cache.glow.name);
                drawQuad(g.spriteQuad, rec, g.colour);
            }
            if (g.cone && cache.cone.valid) {
                Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
                gl::CountedBindTexture(gl::kTexture2D, cache.cone.name);
                for (const GlowQuad& quad : g.coneQuads)
                    drawQuad(quad, rec, g.colour);
            }
        }
        RestoreState();
    }
    model_ = savedModel;
}

// Returns the joined message only when it differs from the one handed out last. An empty string is
// a real result, telling the caller that the earlier message no longer applies; nullopt means
// nothing changed.
std::optional<std::string> COpenGLTerrainRenderer::TakeChangedPreviewMessage()
{
    // The sky and the glows report on their own; while both have something to
    // say, the status bar shows both.
    std::string now = skyMessage_;
    if (!glowMessage_.empty())
        now += (now.empty() ? "" : "  ") + glowMessage_;
    if (now == shownPreviewMessage_)
        return std::nullopt;
    shownPreviewMessage_ = now;
    return now;
}
