#pragma once

// The edit overlays over the OpenGL frame: the same canvas and painter the
// software frame draws through, turned into the renderer's overlay
// primitives. Only meaningful inside the renderer's overlay bracket.

#include "view/OverlayCanvas.h"
#include "view/OverlayPainter.h"

#include <cstdint>

class COpenGLTerrainRenderer;

// The renderer's colour word, 0x00BBGGRR.
uint32_t GLColour(QColor colour);
uint32_t GLColour(OverlayColour colour);

class GLOverlayCanvas : public OverlayCanvas
{
public:
    explicit GLOverlayCanvas(COpenGLTerrainRenderer& renderer) : renderer_(renderer) {}
    bool OverOpenGL() const override { return true; }
    void Line(QPoint from, QPoint to, QColor colour, int width) override;
    void Polyline(std::span<const QPoint> points, bool closed, QColor colour, int width) override;
    void Text(QPoint at, const std::string& text, QColor colour) override;
    bool TextInWidth(QPoint at, const std::string& text, QColor colour, double width) override;

private:
    COpenGLTerrainRenderer& renderer_;
};

class GLOverlayPainter : public OverlayPainter
{
public:
    explicit GLOverlayPainter(COpenGLTerrainRenderer& renderer) : renderer_(renderer) {}
    bool OverOpenGL() const override { return true; }
    void Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width) override;
    void Disc(OverlayPoint centre, int radius, OverlayColour colour) override;
    // Outlined only: filled markers belong to the frame's 3-D pass.
    void Triangle(const std::array<OverlayPoint, 3>& corners, OverlayColour outline,
                  std::optional<OverlayColour> fill) override;
    void Text(OverlayPoint at, const std::string& text, OverlayColour colour) override;
    void TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour) override;

private:
    COpenGLTerrainRenderer& renderer_;
};
