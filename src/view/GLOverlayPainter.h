#pragma once

// The overlays over the OpenGL frame: what the software frame paints with a
// QPainter, turned into the renderer's overlay primitives. Only meaningful
// inside the renderer's overlay bracket.

#include "view/OverlayPainter.h"

#include <cstdint>

class COpenGLTerrainRenderer;

// The renderer's colour word, 0x00BBGGRR.
uint32_t GLColour(OverlayColour colour);

class GLOverlayPainter : public OverlayPainter
{
public:
    explicit GLOverlayPainter(COpenGLTerrainRenderer& renderer) : renderer_(renderer) {}
    bool OverOpenGL() const override { return true; }
    void Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width) override;
    void Polyline(std::span<const OverlayPoint> points, bool closed, OverlayColour colour, int width) override;
    void Disc(OverlayPoint centre, int radius, OverlayColour colour) override;
    // Outlined only: filled markers belong to the frame's 3-D pass.
    void Triangle(const std::array<OverlayPoint, 3>& corners, OverlayColour outline,
                  std::optional<OverlayColour> fill) override;
    void Text(OverlayPoint at, const std::string& text, OverlayColour colour) override;
    // The largest of the renderer's sizes from 12 down to 7 that fits.
    bool TextInWidth(OverlayPoint at, const std::string& text, OverlayColour colour, double width) override;
    void TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour) override;

private:
    COpenGLTerrainRenderer& renderer_;
};
