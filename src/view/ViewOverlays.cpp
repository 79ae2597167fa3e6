// The marks each edit mode draws over the frame: the hovered cell, the texture
// selection and the terrain brush preview (the Rozoz-I-Dizuv marks are in
// ViewClickNPaint.cpp). Every overlay draws once, through
// the painter of the active frame: a QPainter after the software frame, the
// renderer's overlay inside the OpenGL frame; the other painter draws nothing,
// so a repaint never paints over the OpenGL frame.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/CrtRand.h"
#include "render/OverlayGeometry.h"
#include "view/OrmelView.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Draws the marks of the terrain, texture and paint modes over the active frame. DrawEditOverlays
// comes first: for the software frame it sets up the camera on the matrix stack, then it hands
// over to the drawing method of the current mode. Cell marks become world segments that are
// projected one by one. The terrain preview instead builds a grid of points from a cached brush,
// projects them all and joins the visible ones into lines.
constexpr OverlayColour kYellow{255, 255, 0};

// Colour i of the Colors setting.
OverlayColour FromSettingsColour(int index)
{
    // The index is not checked, so the caller has to pass one that exists in the setting.
    const platform::ColorRef c = Settings().colors[std::size_t(index)];
    return {uint8_t(platform::RedOf(c)), uint8_t(platform::GreenOf(c)), uint8_t(platform::BlueOf(c))};
}

} // namespace

void COrmelView::DrawEditOverlays(OverlayPainter* painter)
{
    if (!OverlayDraws(painter) || TrackBusy())
        return;
    if (!painter->OverOpenGL()) {
        // The camera the software frame was drawn with, as the picks use it.
        SetupSoftwareCamera();
        // Moves the origin to the camera's cell, the cell the marks are built relative to: with
        // cell 10 and cameraX 650 the shift is 640 - 650 = -10. The push stays on the stack when
        // this method returns, and pickCameraReady records that the camera is in place.
        matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude,
                                  false);
        pickCameraReady = true;
    }
    switch (editMode) {
    case kEditTerrain:
        DrawTerrainOverlay(painter);
        break;
    case kEditTextures:
        DrawTextureOverlay(painter);
        break;
    case kEditClickNPaint:
        DrawClickNPaintOverlay(painter);
        break;
    // The other modes draw nothing here; the objects and ground box marks come from
    // DrawObjectAndBoxOverlays.
    default:
        break;
    }
}

void COrmelView::DrawWorldLine(OverlayPainter* painter, const std::array<int32_t, 3>& p1,
                               const std::array<int32_t, 3>& p2, OverlayColour colour)
{
    if (!OverlayDraws(painter))
        return;
    ClippedEnd a, b;
    if (ProjectSegment(p1, p2, a, b))
        painter->Line({a.x, a.y}, {b.x, b.y}, colour, 1);
}

// Both corners belong to the rectangle, so passing the same cell twice outlines that one cell.
void COrmelView::DrawCellRectOutline(OverlayPainter* painter, int x0, int y0, int x1, int y1, OverlayColour colour)
{
    if (!OverlayDraws(painter))
        return;
    const std::vector<OverlaySegment> segments = CellRectOutlineSegments(
        document.track.terrain, document.track.IsVersion6Track(), x0, y0, x1, y1, cameraCellX, cameraCellY);
    for (const auto& segment : segments) {
        ClippedEnd e1, e2;
        if (ProjectSegment(segment.a, segment.b, e1, e2))
            painter->Line({e1.x, e1.y}, {e2.x, e2.y}, colour, 3);
    }
}

void COrmelView::DrawHoverCellMark(OverlayPainter* painter)
{
    if (hoveredVertex < 0)
        return;
    const int last = GetLastGridIndex();
    // The index holds the column in its low bits and the row above them. With a last index of 255
    // and a shift of 8, 515 is column 3 of row 2.
    const int x = hoveredVertex & last;
    const int y = (hoveredVertex >> GetGridRowShift()) & last;
    DrawCellRectOutline(painter, x, y, x, y, kYellow);
}

void COrmelView::DrawTextureOverlay(OverlayPainter* painter)
{
    // A negative first value means no area is selected, and the hovered cell is marked instead.
    if (textureArea[0] >= 0)
        DrawCellRectOutline(painter, textureArea[0], textureArea[1], textureArea[2], textureArea[3], kYellow);
    else
        DrawHoverCellMark(painter);
}

const TerrainBrush& COrmelView::PreviewBrush()
{
    const CTerrainGrid& grid = document.track.terrain;
    const bool fine = grid.GetMode() == kTerrainFullMap;
    // Holds the values the brush is built from. A new setting that affects the brush must be added
    // here too, or the preview would keep showing the old shape.
    const std::array<int, 9> key{terrainTool,        terrainWidth,        terrainHeight,
                                 terrainOrientation, terrainCurvature,    groundLevel16,
                                 fine ? 1 : 0,       int(grid.GetMode()), grid.GetMaxHeight()};
    if (key != previewBrushKey) {
        previewBrushKey = key;
        previewBrush.tool = terrainTool;
        previewBrush.width = terrainWidth;
        previewBrush.height = terrainHeight;
        previewBrush.orientation = terrainOrientation;
        previewBrush.curvature = terrainCurvature;
        previewBrush.amount = groundLevel16;
        // A fixed seed: the preview of Bumps keeps its shape while the mouse moves.
        platform::CrtRand random(1);
        ::RebuildTerrainBrush(previewBrush, fine, [&random] { return random.Next() & 0xFF; });
    }
    // Refers to the cached member, so a later call with other settings changes what the caller
    // holds.
    return previewBrush;
}

void COrmelView::DrawTerrainOverlay(OverlayPainter* painter)
{
    if (!OverlayDraws(painter) || hoveredVertex < 0)
        return;
    CTerrainGrid& grid = document.track.terrain;
    int column = 0, row = 0;
    if (!GetHoveredVertexXZ(column, row))
        return;
    bool fine = false;
    if (grid.GetMode() == kTerrainFullMap && hoveredPrecisionVertex >= 0) {
        const int side = grid.GetCells() * 4;
        // Two 16-bit halves, column low and row high: 0x00050009 is column 9, row 5. If either is
        // outside the fine grid, the coarse column and row found above stay in use.
        const int fx = hoveredPrecisionVertex & 0xFFFF, fz = (hoveredPrecisionVertex >> 16) & 0xFFFF;
        if (fx < side && fz < side) {
            column = fx;
            row = fz;
            fine = true;
        }
    }
    const TerrainBrush& brush = PreviewBrush();
    if (!BuildTerrainBrushPreview(grid, brush, column, row, fine, cameraCellX, cameraCellY, brushPreview))
        return;
    const TerrainBrushPreview& p = brushPreview;

    // Each point on the screen; drawn from depth 9 on and, in software, within the camera's reach.
    const std::size_t count = p.points.size();
    std::vector<ScreenPoint> screen(count);
    std::vector<uint8_t> drawn(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        FixedPoint3 camera;
        int32_t depth = 0;
        if (!ProjectToScreen(p.points[k], screen[k], depth, &camera, 8) || depth < 9)
            continue;
        // This reach limit applies to the software frame only; over OpenGL the depth test alone
        // decides.
        if (!UsingOpenGL() && (std::abs(camera.x) > 8192 || std::abs(camera.y) > 8192))
            continue;
        drawn[k] = 1;
    }
    ScreenPoint afterScreen, beforeScreen;
    int32_t afterDepth = 0, beforeDepth = 0;
    FixedPoint3 camera;
    // The reach test has to be part of this expression, because the next projection overwrites
    // camera.
    const bool afterDrawn = ProjectToScreen(p.afterPoint, afterScreen, afterDepth, &camera, 8) &&
                            afterDepth >= 9 &&
                            (UsingOpenGL() || (std::abs(camera.x) <= 8192 && std::abs(camera.y) <= 8192));
    const bool beforeShown = ProjectToScreen(p.beforePoint, beforeScreen, beforeDepth, &camera, 2);
    // The centre line needs both ends, so the line and both texts appear together or not at all.
    const bool marks = afterDrawn && beforeShown && beforeDepth > 2;

    const OverlayColour valueColour = FromSettingsColour(4);
    const OverlayColour gridColour = altitudeGridColour;
    const bool single = brush.tool == kBrushToolSinglePoint;
    // The height before the change is shown at three quarters of the value colour, 200 becoming
    // 150, to set it apart from the one after. A single point shows just this one text, so it
    // keeps the full colour.
    const OverlayColour beforeColour =
        single ? valueColour
               : OverlayColour{uint8_t(valueColour.r * 3 / 4), uint8_t(valueColour.g * 3 / 4),
                               uint8_t(valueColour.b * 3 / 4)};
    const bool afterText = brush.tool != kBrushToolBumps && brush.tool != kBrushToolSmooth && !single;

    // Rows, then columns, each one polyline through its drawn points on the screen's reach.
    std::vector<std::vector<OverlayPoint>> lines;
    // A point that fails is left out without ending its line, so the points on either side of it
    // are joined directly.
    auto usable = [&](std::size_t k) {
        return drawn[k] && screen[k].x >= -1000 && screen[k].x <= 2000 && screen[k].y >= -1000 &&
               screen[k].y <= 2000;
    };
    const std::size_t columns = p.columns.size(), rows = p.rows.size();
    for (std::size_t j = 0; j < rows; ++j) {
        std::vector<OverlayPoint> line;
        for (std::size_t i = 0; i < columns; ++i)
            if (usable(j * columns + i))
                line.push_back({screen[j * columns + i].x, screen[j * columns + i].y});
        if (line.size() >= 2)
            lines.push_back(std::move(line));
    }
    for (std::size_t i = 0; i < columns; ++i) {
        std::vector<OverlayPoint> line;
        for (std::size_t j = 0; j < rows; ++j)
            if (usable(j * columns + i))
                line.push_back({screen[j * columns + i].x, screen[j * columns + i].y});
        if (line.size() >= 2)
            lines.push_back(std::move(line));
    }
    // The centre line, the grid lines, then the texts.
    if (marks)
        painter->Line({afterScreen.x, afterScreen.y}, {beforeScreen.x, beforeScreen.y}, gridColour, 1);
    for (const std::vector<OverlayPoint>& line : lines)
        painter->Polyline(line, false, gridColour, 1);
    // The texts come last so that the grid lines do not run over them.
    if (marks) {
        painter->Text({beforeScreen.x, beforeScreen.y}, BrushPreviewHeightText(p.beforeHeight, p.eightBit),
                      beforeColour);
        if (afterText)
            painter->Text({afterScreen.x, afterScreen.y - 10}, BrushPreviewHeightText(p.afterHeight, p.eightBit),
                          valueColour);
    }
}
