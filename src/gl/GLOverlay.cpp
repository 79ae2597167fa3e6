// The overlay bracket (screen pixels or the world frame), the flat primitives
// and bitmap text drawn over the scene.

#include "gl/GLCall.h"
#include "gl/GLFontGlyphs.h"
#include "gl/OpenGLTerrainRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The position in this table is the font index, so FontIndexForSize and EnsureFont depend on its
// order. Changing an entry means changing the thresholds in FontIndexForSize as well.
constexpr std::array<int, 8> kSizedFontHeights{7, 8, 9, 10, 11, 12, 14, 16};
constexpr int kDefaultFontHeight = 12;
constexpr unsigned kOverlayAttribs = gl::kTextureBit | gl::kEnableBit | gl::kViewportBit | gl::kDepthBufferBit |
                                     gl::kLineBit | gl::kCurrentBit;

} // namespace

// Sizes between two table entries round down: 13 gives index 5, which is height 12, and 15 gives
// index 6, height 14. Sizes below 8 use the smallest font and sizes above 16 the largest.
int COpenGLTerrainRenderer::FontIndexForSize(int pointSize)
{
    if (pointSize >= 16)
        return 7;
    if (pointSize >= 14)
        return 6;
    if (pointSize >= 12)
        return 5;
    // Sizes 8 to 11 map one to one onto indices 1 to 4, so 10 gives 3 and kSizedFontHeights[3] is
    // 10.
    if (pointSize >= 8)
        return pointSize - 7;
    return 0;
}

// Returns 0 until EnsureFont has built the font, because this const method does not build it. Text
// must be drawn or measured in that font first.
int COpenGLTerrainRenderer::GetFontHeight(int index) const
{
    if (index < 0 || index > kDefaultFont || !fonts_[size_t(index)].ready)
        return 0;
    return fonts_[size_t(index)].height;
}

namespace {

// The pushes and state both overlay brackets share.
void PushOverlayState()
{
    // The attributes are pushed before anything is changed, so the pop in EndOverlay brings back
    // the caller's enables, depth mask, line width and texture binding.
    Gl(&gl::FunctionTable::pushAttrib, kOverlayAttribs);
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::pushMatrix);
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::pushMatrix);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::disable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::lineWidth, 1.0f);
    // Smoothed lines carry their edge coverage in alpha, so they need the blending enabled below
    // to look smooth.
    Gl(&gl::FunctionTable::enable, gl::kLineSmooth);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
}

} // namespace

// Returns 1 when the bracket was opened and 0 when the renderer is not ready or a bracket is
// already open. Brackets do not nest, and each success needs one EndOverlay to balance the pushes.
int COpenGLTerrainRenderer::BeginOverlay()
{
    if (!IsReady() || overlayOn_)
        return 0;
    overlaySavedProjection_ = overlayMode_;
    PushOverlayState();
    SetOverlayProjection();
    overlayOn_ = true;
    return 1;
}

// Works like BeginOverlay, but coordinates are taken in the world frame, so it also refuses while
// no world transform is set. EndOverlay closes both kinds.
int COpenGLTerrainRenderer::BeginSceneOverlay()
{
    if (!IsReady() || overlayOn_ || !worldTransform_.set)
        return 0;
    overlaySavedProjection_ = overlayMode_;
    PushOverlayState();
    SetPerspective(centreX_, centreY_);
    LoadTransform(&worldTransform_.t, &worldTransform_.axes);
    overlayOn_ = true;
    return 1;
}

void COpenGLTerrainRenderer::EndOverlay()
{
    if (!overlayOn_)
        return;
    // popMatrix acts on the stack of the current matrix mode, so the mode is selected before each
    // pop.
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::popMatrix);
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::popMatrix);
    // kOverlayAttribs does not include the matrix mode, so popAttrib would not bring it back;
    // modelview is selected by hand.
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::popAttrib);
    // popAttrib has just changed the texture binding without going through the bind cache.
    gl::ResyncBindCache();
    // The popped projection is the one before the bracket again.
    overlayMode_ = overlaySavedProjection_;
    overlayOn_ = false;
}

void COpenGLTerrainRenderer::FillCircle(int x, int y, int radius, uint32_t colorRef)
{
    if (radius <= 0)
        return;
    SetColorRef(colorRef);
    gl::CountedBegin(gl::kTriangleFan);
    gl::CountedVertex(float(x), float(y), 0.0f);
    // The 17 rim points make 16 segments of 22.5 degrees. The point at k = 16 falls on the one at
    // k = 0 and closes the fan; k = 4 gives (x, y + radius).
    for (int k = 0; k <= 16; ++k) {
        const float a = float(k) * 6.2831853f / 16.0f;
        gl::CountedVertex(std::cos(a) * float(radius) + float(x), std::sin(a) * float(radius) + float(y), 0.0f);
    }
    Gl(&gl::FunctionTable::end);
}

void COpenGLTerrainRenderer::DrawLine(int x1, int y1, int x2, int y2, uint32_t colorRef)
{
    SetColorRef(colorRef);
    Gl(&gl::FunctionTable::begin, gl::kLines);
    Gl(&gl::FunctionTable::vertex3f, float(x1), float(y1), 0.0f);
    Gl(&gl::FunctionTable::vertex3f, float(x2), float(y2), 0.0f);
    Gl(&gl::FunctionTable::end);
}

void COpenGLTerrainRenderer::DrawPolyline(std::span<const std::array<int, 2>> points, uint32_t colorRef,
                                          bool closed)
{
    if (points.size() < 2)
        return;
    SetColorRef(colorRef);
    Gl(&gl::FunctionTable::begin, gl::kLineStrip);
    for (const auto& p : points)
        Gl(&gl::FunctionTable::vertex3f, float(p[0]), float(p[1]), 0.0f);
    if (closed)
        Gl(&gl::FunctionTable::vertex3f, float(points[0][0]), float(points[0][1]), 0.0f);
    Gl(&gl::FunctionTable::end);
}

// The width goes back to the fixed 1.0 that PushOverlayState sets, not to a value read beforehand.
void COpenGLTerrainRenderer::DrawThickPolyline(std::span<const std::array<int, 2>> points, uint32_t colorRef,
                                               float width, bool closed)
{
    Gl(&gl::FunctionTable::lineWidth, width);
    DrawPolyline(points, colorRef, closed);
    Gl(&gl::FunctionTable::lineWidth, 1.0f);
}

// Builds a font on first use and returns a pointer into fonts_, or null on failure. A failed
// attempt leaves the entry not ready, so the next call tries again.
COpenGLTerrainRenderer::OverlayFont* COpenGLTerrainRenderer::EnsureFont(int index)
{
    if (index < 0 || index > kDefaultFont)
        return nullptr;
    OverlayFont& font = fonts_[size_t(index)];
    if (font.ready)
        return &font;
    if (!HasContextAndDevice())
        return nullptr;
    const int height = index == kDefaultFont ? kDefaultFontHeight : kSizedFontHeights[size_t(index)];
    gl::BitmapFontGlyphs glyphs;
    if (!gl::RasteriseBitmapFont(height, glyphs))
        return nullptr;
    // The lists form one contiguous range, which lets DrawTextInFont turn a character into a list
    // number by adding an offset. Zero means that no range was available.
    const unsigned first = Gl(&gl::FunctionTable::genLists, gl::kGlyphCount);
    if (first == 0)
        return nullptr;
    // Glyph rows are packed to whole bytes.
    Gl(&gl::FunctionTable::pixelStorei, gl::kUnpackAlignment, 1);
    for (int i = 0; i < gl::kGlyphCount; ++i) {
        const gl::GlyphBitmap& g = glyphs.glyphs[size_t(i)];
        Gl(&gl::FunctionTable::newList, first + unsigned(i), gl::kCompile);
        // The bits are copied while the list is compiled, so the local glyphs may go away
        // afterwards.
        Gl(&gl::FunctionTable::bitmap, g.width, g.height, g.xorig, g.yorig, g.advance, 0.0f, g.bits.data());
        Gl(&gl::FunctionTable::endList);
        font.advance[size_t(i)] = int(std::lround(g.advance));
    }
    Gl(&gl::FunctionTable::pixelStorei, gl::kUnpackAlignment, 4);
    font.firstList = first;
    font.height = glyphs.textHeight;
    font.ready = true;
    return &font;
}

// Resets the font records even when the lists cannot be deleted, so EnsureFont builds the fonts
// afresh on next use.
void COpenGLTerrainRenderer::FreeFonts()
{
    const bool anyLists = std::any_of(fonts_.begin(), fonts_.end(), [](const OverlayFont& f) { return f.firstList; });
    // Only in the context that made them: a replaced context took them along.
    if (anyLists && HasContextAndDevice() && device_->ContextSerial() == contextSerial_) {
        const bool wasCurrent = contextCurrent_;
        if (wasCurrent || device_->MakeCurrent()) {
            for (const OverlayFont& f : fonts_)
                if (f.firstList)
                    Gl(&gl::FunctionTable::deleteLists, f.firstList, gl::kGlyphCount);
            if (!wasCurrent)
                device_->DoneCurrent();
        }
    }
    fonts_.fill(OverlayFont{});
}

int COpenGLTerrainRenderer::DrawTextInFont(int x, int y, const char* text, uint32_t colorRef, int flags,
                                           int fontIndex)
{
    if (!text || !*text || !overlayOn_)
        return 0;
    const OverlayFont* font = EnsureFont(fontIndex);
    if (!font)
        return 0;
    const std::string glyphs = gl::GlyphText(text);
    // Both flag bits set centre the text on x; the value 2 alone makes x the right edge. For a
    // width of 50 and x = 100 the text starts at 75 or at 50.
    if ((flags & 6) == 6 || (flags & 6) == 2) {
        int width = 0;
        // The index has no range check, so GlyphText must return only characters that have a
        // glyph.
        for (char c : glyphs)
            width += font->advance[size_t(static_cast<unsigned char>(c) - gl::kFirstGlyph)];
        x -= (flags & 6) == 6 ? width / 2 : width;
    }
    // The colour must be set before rasterPos2i, which captures it for the bitmaps that follow. If
    // that position is clipped, the whole string is left out.
    SetColorRef(colorRef);
    Gl(&gl::FunctionTable::rasterPos2i, x, y);
    // The base is shifted so that a raw byte selects its list: kFirstGlyph + 5 calls firstList +
    // 5.
    Gl(&gl::FunctionTable::listBase, font->firstList - unsigned(gl::kFirstGlyph));
    Gl(&gl::FunctionTable::callLists, int(glyphs.size()), gl::kUnsignedByte,
       static_cast<const void*>(glyphs.data()));
    gl::ResyncBindCache();
    return 1;
}

int COpenGLTerrainRenderer::DrawText(int x, int y, const char* text, uint32_t colorRef, int flags)
{
    return DrawTextInFont(x, y, text, colorRef, flags, kDefaultFont);
}

int COpenGLTerrainRenderer::DrawTextSized(int x, int y, const char* text, uint32_t colorRef, int flags,
                                          int pointSize)
{
    return DrawTextInFont(x, y, text, colorRef, flags, FontIndexForSize(pointSize));
}

// Sums the same rounded advances that DrawTextInFont uses for alignment, so both agree. It needs
// no open bracket, but may build the font, and returns 0 if that fails.
int COpenGLTerrainRenderer::GetTextWidth(const char* text, int pointSize)
{
    if (!text || !*text)
        return 0;
    const OverlayFont* font = EnsureFont(FontIndexForSize(pointSize));
    if (!font)
        return 0;
    int width = 0;
    for (char c : gl::GlyphText(text))
        width += font->advance[size_t(static_cast<unsigned char>(c) - gl::kFirstGlyph)];
    return width;
}
