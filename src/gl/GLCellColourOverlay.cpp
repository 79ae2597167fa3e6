// The cell colour washes: Show Water Strength (the water mask's strength as
// an orange wash) and Vegetation Mask Wash (the painted tree and grass mask
// colours), laid as a translucent, depth-offset surface over the terrain
// cells of the window, following the ground.

#include "gl/GLCall.h"
#include "gl/GLDetailState.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/CellColour.h"
#include "track/TrackPOD.h"
#include "vegetation/MaskWash.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

// Process-wide, as the terrain shading that decides it is.
int overlayDivisor = 1;

// World units along one side of a cell. The finer path divides this by the number of squares it
// cuts a cell into.
constexpr float kWashCellUnits = 4096.0f;
// Corners of a cell or square (0 = (x, z), 1 = (x + 1, z), 2 = (x + 1, z + 1),
// 3 = (x, z + 1)) in the order of its two triangles, by the parity of its place.
constexpr std::array<int, 6> kOddCorners{3, 2, 1, 1, 0, 3};
// Even places are cut along the 0-2 diagonal and odd ones along 1-3, so the cut alternates from
// square to square, and both orders wind the same way. The cut has to agree with the ground's own,
// or the wash would dip under the terrain wherever the four corners are not in one plane.
constexpr std::array<int, 6> kEvenCorners{0, 3, 2, 2, 1, 0};

constexpr std::array<int, 4> kCornerDx{0, 1, 1, 0};
constexpr std::array<int, 4> kCornerDz{0, 0, 1, 1};

void Colour(const CellRgba& c)
{
    Gl(&gl::FunctionTable::color4ub, c.r, c.g, c.b, c.a);
}

} // namespace

// Reads 1 except while the water strength wash is being drawn over water that the shader already
// washes, when it reads 3.
int COpenGLTerrainRenderer::GetOverlayDivisor()
{
    return overlayDivisor;
}

bool COpenGLTerrainRenderer::WaterShadingShowsStrength(const CTrackPOD* track)
{
    // The detail shader's water shading washes the water with the strength
    // itself once its mask is loaded.
    GLDetailState* state = DetailState();
    return state && state->WaterMaskReady(track);
}

void COpenGLTerrainRenderer::LoadWaterStrengthGrid(const CTrackPOD* track)
{
    const int cells = track ? track->GetWorldCells() : 256;
    UpdateWaterStrengthGrid(waterGrid_, track ? track->waterMask.blob : platform::Blob{}, cells);
}

void COpenGLTerrainRenderer::DrawWaterStrengthOverlay(CTrackPOD* track, int opacity)
{
    if (!options_.showWaterStrength) {
        // Turning the option off takes effect at the next draw, which frees the grid if it holds
        // data or is still marked valid.
        if (waterGrid_.Present() || waterGrid_.valid)
            FreeWaterStrengthMask();
        return;
    }
    if (!track || !HasContextAndDevice() || !worldTransform_.set || terrainWindow_.n <= 1)
        return;
    // The grid must be brought up to date for this track before Present is asked, as the answer
    // depends on it.
    LoadWaterStrengthGrid(track);
    if (!waterGrid_.Present())
        return;
    if (fastPaths_ && terrainWindow_.showWater && opacity > 0 && WaterShadingShowsStrength(track))
        overlayDivisor = 3;
    DrawCellColourOverlay(track, nullptr, waterGrid_.bytes.data());
    // The divisor is shared with the vegetation wash, which goes through the same drawing code, so
    // it goes back to 1 as soon as this wash is done.
    overlayDivisor = 1;
}

void COpenGLTerrainRenderer::FreeMaskWashMaps()
{
    if (maskWash_)
        maskWash_->Free();
}

void COpenGLTerrainRenderer::DrawVegetationMaskWash(CTrackPOD* track)
{
    if (!options_.vegetationMaskWash) {
        if (maskWash_ && maskWash_->AnySet())
            maskWash_->Free();
        return;
    }
    if (!track || !HasContextAndDevice() || !worldTransform_.set || terrainWindow_.n < 2)
        return;
    if (!maskWash_)
        maskWash_ = std::make_unique<MaskWashMaps>();
    // The update comes before the AnyMap test, so a mask painted since the last draw is taken into
    // account in this one.
    maskWash_->Update(&track->vegetation, track->GetWorldCells());
    if (maskWash_->AnyMap())
        DrawCellColourOverlay(track, maskWash_.get(), nullptr);
}

// Callers pass either the mask maps or the strength grid and null for the other. This method sets
// up the GL state for both terrain paths, draws the traditional 8-bit ground itself and hands any
// other mode to DrawCellColourOverlayFine.
void COpenGLTerrainRenderer::DrawCellColourOverlay(CTrackPOD* track, const MaskWashMaps* maps, const uint8_t* grid)
{
    if (!track || (!maps && !grid) || !track->terrain.GetHeights8())
        return;
    const int cells = track->GetWorldCells();
    const TerrainWindow& w = terrainWindow_;
    // Both ends of the range are inclusive. The last cell is cells - 2 because a cell also reads
    // the heights at x + 1 and z + 1: with 256 a side, cell 254 uses columns 254 and 255.
    int x0 = 0, z0 = 0, x1 = cells - 2, z1 = cells - 2;
    if (!w.wrapDisplay) {
        x0 = std::max(w.firstX, 0);
        z0 = std::max(w.firstZ, 0);
        // A window of n vertices holds n - 1 cells: firstX 10 and n 5 give cells 10 to 13. The
        // clamps keep a window that hangs over the map edge inside the height array.
        x1 = std::min(cells - 2, w.firstX + w.n - 2);
        z1 = std::min(cells - 2, w.firstZ + w.n - 2);
    }
    SetPerspective(centreX_, centreY_);
    LoadTransform(&worldTransform_.t, &worldTransform_.axes);

    Gl(&gl::FunctionTable::pushAttrib, gl::kColorBufferBit | gl::kEnableBit | gl::kDepthBufferBit |
                                           gl::kPolygonBit | gl::kCurrentBit);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::disable, gl::kLighting);
    Gl(&gl::FunctionTable::disable, gl::kCullFace);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    // Less-or-equal together with the negative polygon offset lets the wash pass the depth test on
    // ground at the same depth, while nearer hills still hide it.
    Gl(&gl::FunctionTable::depthFunc, gl::kLequal);
    // The wash is translucent, so it leaves the depth buffer as the terrain wrote it.
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    Gl(&gl::FunctionTable::enable, gl::kPolygonOffsetFill);
    Gl(&gl::FunctionTable::polygonOffset, -1.0f, -1.0f);

    if (track->terrain.GetMode() != kTerrainTraditional8) {
        DrawCellColourOverlayFine(track, maps, grid, x0, z0, x1, z1);
    } else if (x1 >= x0 && z1 >= z0) {
        const uint8_t* heights = track->terrain.GetHeights8();
        const std::size_t side = std::size_t(cells);
        const int divisor = overlayDivisor;
        gl::CountedBegin(gl::kTriangles);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                const std::optional<CellRgba> colour = CellOverlayColour(maps, grid, cells, x, z, divisor);
                if (!colour)
                    continue;
                Colour(*colour);
                // Cell (3, 4) has the odd sum 7 and is cut along 1-3; its neighbour (4, 4) is even
                // and is cut along 0-2.
                const auto& order = ((x + z) & 1) ? kOddCorners : kEvenCorners;
                for (int corner : order) {
                    const int cx = x + kCornerDx[std::size_t(corner)], cz = z + kCornerDz[std::size_t(corner)];
                    // Positions are relative to the window centre, and the third coordinate is the
                    // height: a height byte of 10 becomes 1920 units.
                    gl::CountedVertex(float(cx - w.centreX) * kWashCellUnits, float(cz - w.centreZ) * kWashCellUnits,
                                      float(heights[std::size_t(cz) * side + std::size_t(cx)]) * 192.0f);
                }
            }
        Gl(&gl::FunctionTable::end);
    }

    Gl(&gl::FunctionTable::popAttrib);
    // The attribute pop goes to GL directly, past the counting layer, so the cached binding is
    // checked again before later passes rely on it.
    gl::ResyncBindCache();
}

void COpenGLTerrainRenderer::DrawCellColourOverlayFine(CTrackPOD* track, const MaskWashMaps* maps,
                                                       const uint8_t* grid, int x0, int z0, int x1, int z1)
{
    if (!track || x1 < x0 || z1 < z0)
        return;
    const int cells = track->GetWorldCells();
    const TerrainWindow& w = terrainWindow_;
    const int divisor = overlayDivisor;
    TileMeshInput input;
    FillTileMeshInput(track, 0, input);
    std::vector<float> heights;
    std::array<std::optional<CellRgba>, 16> colours;
    gl::CountedBegin(gl::kTriangles);
    // The cell range is grouped into tiles of 4 x 4 cells. The bounds are not negative, so the
    // division rounds down: cells 5 to 9 touch tiles 1 and 2.
    for (int tz = z0 / 4; tz <= z1 / 4; ++tz)
        for (int tx = x0 / 4; tx <= x1 / 4; ++tx) {
            bool any = false;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const int cx = 4 * tx + j, cz = 4 * tz + i;
                    std::optional<CellRgba>& c = colours[std::size_t(i * 4 + j)];
                    // The array is reused from tile to tile, so a cell outside the range must be
                    // cleared or it would show the colour of the previous tile.
                    c.reset();
                    if (cx < x0 || cx > x1 || cz < z0 || cz > z1)
                        continue;
                    c = CellOverlayColour(maps, grid, cells, cx, cz, divisor);
                    any = any || c.has_value();
                }
            // Tiles without a coloured cell drop out here, before the cost of choosing levels and
            // sampling heights.
            if (!any)
                continue;
            int level = 0;
            NeighbourLevels neighbours{};
            ChooseTileLods(track, tx, tz, level, neighbours);
            const int k = SampleTileHeights(input, tx, tz, level, neighbours, heights);
            // k is the number of samples along a tile side and must be 4s + 1: 17 gives s = 4
            // squares per cell side. Refusing k of 1 also keeps s above zero for the division
            // below.
            if (k <= 1 || (k - 1) % 4 != 0 || heights.size() < std::size_t(k) * std::size_t(k))
                continue;
            const int s = (k - 1) / 4;
            const float step = kWashCellUnits / float(s);
            const float originX = float(4 * tx - w.centreX) * kWashCellUnits;
            const float originZ = float(4 * tz - w.centreZ) * kWashCellUnits;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const std::optional<CellRgba>& c = colours[std::size_t(i * 4 + j)];
                    if (!c)
                        continue;
                    Colour(*c);
                    // The parity counts squares across the whole map, not within the cell, so the
                    // diagonals keep alternating over cell and tile borders. With s = 1 it is the
                    // same rule as in the coarse path.
                    const int cellParity = s * (4 * tx + j + 4 * tz + i);
                    for (int a = 0; a < s; ++a)
                        for (int b = 0; b < s; ++b) {
                            const int gx = j * s + b, gz = i * s + a;
                            const auto& order = ((a + b + cellParity) & 1) ? kOddCorners : kEvenCorners;
                            for (int corner : order) {
                                const int px = gx + kCornerDx[std::size_t(corner)];
                                const int pz = gz + kCornerDz[std::size_t(corner)];
                                // The samples are used as they are, without the factor 192 of the
                                // byte heights. The largest index, px = 4s, is the last column of
                                // the k samples.
                                gl::CountedVertex(originX + float(px) * step, originZ + float(pz) * step,
                                                  heights[std::size_t(pz) * std::size_t(k) + std::size_t(px)]);
                            }
                        }
                }
        }
    Gl(&gl::FunctionTable::end);
}
