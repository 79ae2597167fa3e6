// The lakes of the track's lake set in the 3-D view: their surfaces, the rims
// (lake walls) around them and the marks of the lake solver's findings, per
// terrain tile like the terrain.

#include "gl/GLCall.h"
#include "gl/GLDetailState.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/TileMesher.h"
#include "track/TrackPOD.h"
#include "water/LakeDrawGeometry.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Model units along one side of a terrain cell. A tile is four cells wide, so its local x and z
// run from 0 to 16384.
constexpr float kTerrainCellUnits = 4096.0f;

// A corner's grid position along each side of a cell, walked in order (the
// side's start corner first), in cell offsets.
constexpr std::array<std::array<int, 4>, 4> kSideCorners{{
    {0, 0, 1, 0}, // side 0 (z - 1): (0, 0) to (1, 0)
    {1, 0, 1, 1}, // side 1 (x + 1)
    {1, 1, 0, 1}, // side 2 (z + 1)
    {0, 1, 0, 0}, // side 3 (x - 1)
}};

// The ground of one tile for the rims and marks: the sampled grid of 16-bit
// terrain (steps per cell side; 0 when the grid is unusable) or the 8-bit bytes.
struct TileGround
{
    // Chooses the ground source: true reads `grid`, which is sampled per tile, false reads
    // `bytes`, which covers the whole world and needs no preparation.
    bool fine = false;
    const uint8_t* bytes = nullptr;
    int tileX = 0, tileZ = 0;
    // Grid points per side of the tile, both edges included: k = 4 * steps + 1, so two steps per
    // cell give k = 9.
    int k = 0;
    int steps = 0;
    std::vector<float> grid;

    // The 8-bit bytes need no grid, so only fine ground can be unusable. Check this before Sample,
    // whose clamp needs k to be at least 1.
    bool Usable() const { return !fine || steps > 0; }
    // Ground at grid point (gx, gz) of the tile, in steps of its grid.
    float Sample(int gx, int gz) const
    {
        // Keeps a point just past the tile's edge on the last row or column instead of reading
        // outside the grid.
        gx = std::clamp(gx, 0, k - 1);
        gz = std::clamp(gz, 0, k - 1);
        return grid[size_t(gz) * size_t(k) + size_t(gx)];
    }
    int Steps() const { return fine ? steps : 1; }
    float WallTop(int gx, int gz, int lakeHeight) const
    {
        if (fine)
            return COpenGLTerrainRenderer::LakeWallTop(Sample(gx, gz), lakeHeight);
        // The bytes are addressed by world cell, so the tile's first cell is added: tile 3 with gx
        // = 4, its far edge, asks for cell 16.
        return COpenGLTerrainRenderer::LakeWallTopAtCell(bytes, 4 * tileX + gx, 4 * tileZ + gz, lakeHeight);
    }
};

void RimVertex(const TileGround& g, int gx, int gz, int lakeHeight)
{
    // Turns grid steps into model units: with 4 steps per cell a step is 1024 units, so gx = 6
    // lies at 6144. Height goes in as the third coordinate.
    const float s = kTerrainCellUnits / float(g.Steps());
    gl::CountedVertex(float(gx) * s, float(gz) * s, g.WallTop(gx, gz, lakeHeight));
}

// The side of tile-local cell (j, i) from its start corner to its end, every
// grid point on the way; `withEnd` false leaves the end for the next side.
void RimSide(const TileGround& g, int j, int i, int side, int lakeHeight, bool withEnd)
{
    const int s = g.Steps();
    const auto& c = kSideCorners[size_t(side)];
    // Example with 4 steps per cell, cell j = 1, i = 2, side 1: the start is (8, 8) and the
    // direction (0, 1), so the walk runs from (8, 8) to (8, 12).
    const int ax = (j + c[0]) * s, az = (i + c[1]) * s;
    const int dx = c[2] - c[0], dz = c[3] - c[1];
    // With 4 steps a side gives five points including its end, or four without it. Four sides
    // without ends thus make a closed loop of 16 points with no corner doubled.
    for (int t = 0; t < s + (withEnd ? 1 : 0); ++t)
        RimVertex(g, ax + dx * t, az + dz * t, lakeHeight);
}

void ColourOf(const LakeColour& c)
{
    // The three-component call sets alpha to full, so rims stay solid even while blending is on
    // for the surfaces.
    Gl(&gl::FunctionTable::color3ub, c.r, c.g, c.b);
}

// The marks of the solver's findings inside one tile, drawn opaque over
// everything: a yellow post and cross on each spill cell, an orange post on
// each spot where the ground lies at the water.
void DrawLakeMarks(const CTrackPOD* track, int tx, int tz, int cells, int lakeCount,
                   const std::function<const TileGround&()>& prepare)
{
    const CLakeSet& lakes = track->lakes;
    const int shift = lakes.GetShift();
    // Takes world cell coordinates; tile tx owns the four columns from 4 * tx to 4 * tx + 3, and
    // likewise for z.
    auto inTile = [&](int cx, int cz) {
        return cx >= 4 * tx && cx < 4 * tx + 4 && cz >= 4 * tz && cz < 4 * tz + 4;
    };
    // Which lakes mark something here.
    bool any = false;
    // Looks before preparing anything, so a tile without marks costs neither a ground sampling nor
    // a state change.
    for (int k = 0; k < lakeCount && !any; ++k) {
        const LakeEntry* lake = lakes.GetLake(k);
        if (!lake)
            continue;
        // A negative escapeTile means no spill cell. Otherwise the low bits are x and the bits
        // above `shift` are z: with 256 cells and shift 8, 1000 is x = 232, z = 3.
        if (lake->escapeTile >= 0 &&
            inTile(lake->escapeTile & (cells - 1), (lake->escapeTile >> shift) & (cells - 1)))
            any = true;
        // Spot positions count in 1/divisor cells, so with divisor 4 an x of 26 lies in cell 6.
        // The floor of 1 prevents a division by zero.
        const int divisor = std::max(1, lake->spotDivisor);
        for (int s = 0; s < std::min(lake->spotCount, LakeEntry::kMaxSpots) && !any; ++s)
            any = inTile(lake->spotX[size_t(s)] / divisor, lake->spotZ[size_t(s)] / divisor);
    }
    if (!any)
        return;
    // Called before any vertex because it also loads the tile's matrix, which must not happen
    // inside begin and end.
    const TileGround* ground = &prepare();
    // Lighting and fog are read before being switched off, so that the end of this function turns
    // on only what was on.
    const bool lighting = Gl(&gl::FunctionTable::isEnabled, gl::kLighting);
    const bool fog = Gl(&gl::FunctionTable::isEnabled, gl::kFog);
    Gl(&gl::FunctionTable::disable, gl::kDepthTest);
    Gl(&gl::FunctionTable::disable, gl::kLighting);
    Gl(&gl::FunctionTable::disable, gl::kFog);
    Gl(&gl::FunctionTable::disable, gl::kBlend);
    Gl(&gl::FunctionTable::lineWidth, 4.0f);
    for (int k = 0; k < lakeCount; ++k) {
        const LakeEntry* lake = lakes.GetLake(k);
        if (!lake)
            continue;
        // Lake heights count 48 model units each and terrain bytes 192, so byte 10 and waterHeight
        // 40 both come to 1920.
        const float water = float(lake->waterHeight) * 48.0f;
        if (lake->escapeTile >= 0) {
            const int cx = lake->escapeTile & (cells - 1), cz = (lake->escapeTile >> shift) & (cells - 1);
            if (inTile(cx, cz)) {
                const int j = cx - 4 * tx, i = cz - 4 * tz;
                std::array<float, 4> corners{};
                // Corners run around the cell: (0, 0), (1, 0), (1, 1), (0, 1). Each loop that uses
                // this dx and dz formula relies on the same order.
                for (size_t c = 0; c < 4; ++c) {
                    const int dx = c == 1 || c == 2, dz = c >= 2;
                    // For 8-bit ground, masking with 255 wraps the far corner of the last column
                    // or row to cell 0. Fine ground without a usable grid falls back to the water
                    // height.
                    if (!ground->fine)
                        corners[c] =
                            float(ground->bytes[size_t((cz + dz) & 255) * 256 + size_t((cx + dx) & 255)]) *
                            192.0f;
                    else if (ground->steps > 0)
                        corners[c] = ground->Sample((j + dx) * ground->steps, (i + dz) * ground->steps);
                    else
                        corners[c] = water;
                }
                const SpillMark mark = MakeSpillMark(corners, lake->waterHeight);
                ColourOf(kSpillMarkColour);
                gl::CountedBegin(gl::kLines);
                const float mx = (float(j) + 0.5f) * kTerrainCellUnits,
                            mz = (float(i) + 0.5f) * kTerrainCellUnits;
                gl::CountedVertex(mx, mz, mark.base);
                gl::CountedVertex(mx, mz, mark.top);
                // Lines take vertices in pairs, so the order 0, 2, 1, 3 yields the two diagonals
                // of the cross.
                for (size_t c : {size_t(0), size_t(2), size_t(1), size_t(3)}) {
                    const int dx = c == 1 || c == 2, dz = c >= 2;
                    gl::CountedVertex(float(j + dx) * kTerrainCellUnits, float(i + dz) * kTerrainCellUnits,
                                      mark.corners[c]);
                }
                Gl(&gl::FunctionTable::end);
            }
        }
        const int divisor = std::max(1, lake->spotDivisor);
        for (int s = 0; s < std::min(lake->spotCount, LakeEntry::kMaxSpots); ++s) {
            const int px = lake->spotX[size_t(s)], pz = lake->spotZ[size_t(s)];
            const int cx = px / divisor, cz = pz / divisor;
            if (!inTile(cx, cz))
                continue;
            // Position within the tile in 1/divisor cells.
            const int lx = px - 4 * tx * divisor, lz = pz - 4 * tz * divisor;
            // Stays at the water height when the fine grid is unusable. Otherwise fine ground
            // converts the position to grid steps: lx = 6 with divisor 4 and 2 steps per cell
            // gives grid point 3, halfway through the second cell.
            float g = water;
            if (!ground->fine)
                g = float(ground->bytes[size_t(cz & 255) * 256 + size_t(cx & 255)]) * 192.0f;
            else if (ground->steps > 0)
                g = ground->Sample(lx * ground->steps / divisor, lz * ground->steps / divisor);
            ColourOf(kGroundAtWaterMarkColour);
            gl::CountedBegin(gl::kLines);
            const float x = float(lx) * kTerrainCellUnits / float(divisor),
                        z = float(lz) * kTerrainCellUnits / float(divisor);
            gl::CountedVertex(x, z, g);
            gl::CountedVertex(x, z, GroundAtWaterMarkTop(g, lake->waterHeight));
            Gl(&gl::FunctionTable::end);
        }
    }
    // Blending and depth testing come back on unconditionally because DrawLakes runs with both
    // enabled and goes on to further tiles.
    Gl(&gl::FunctionTable::lineWidth, 1.0f);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    if (lighting)
        Gl(&gl::FunctionTable::enable, gl::kLighting);
    if (fog)
        Gl(&gl::FunctionTable::enable, gl::kFog);
}

} // namespace

// Draws with the world transform in place of the current model: first the tiles in view, then
// their repeats beyond the wrap border. Within a tile come the surfaces, the rims and, for the
// world itself only, the marks. Ground and matrix are prepared on first need, so a tile without
// lakes costs little more than the map lookups. The `opacity` argument is a percentage: values
// above 100 count as 100, and at 0 or below only rims and marks remain, provided the walls are
// switched on.
void COpenGLTerrainRenderer::DrawLakes(CTrackPOD* track, int opacity)
{
    const TerrainWindow& w = terrainWindow_;
    if (!w.showWater || !track)
        return;
    const CLakeSet& lakes = track->lakes;
    const int cells = track->GetWorldCells();
    const std::span<const uint8_t> map = lakes.GetTileMap();
    // The map is indexed later as cz * cells + cx without a bounds test, so its size must match
    // the current world exactly. A lake set made for another world size draws nothing.
    if (lakes.IsEmpty() || map.empty() || !worldTransform_.set || w.n <= 1 || lakes.GetWorldSize() != cells ||
        map.size() != size_t(cells) * size_t(cells) || !EnsureTileArrays(cells))
        return;
    opacity = std::min(opacity, 100);
    const bool walls = options_.showLakeWalls != 0;
    if (opacity <= 0 && !walls)
        return;
    const uint8_t alpha = uint8_t(WaterOpacityAlpha(opacity));
    const bool edgeMode = lakes.GetNotchMode() == LakeNotchMode::NotchEdges;
    std::vector<uint8_t> notches;
    // Left empty when there is nothing to look up; the rim code reads an empty map as no notched
    // side.
    if (edgeMode && walls)
        notches = BuildLakeNotchMap(lakes.GetNotchEdges(), cells);

    const GLTransform saved = model_;
    model_ = worldTransform_;
    SetPerspective(centreX_, centreY_);
    LoadModelMatrix();
    // These groups hold what changes below: blend function, enable switches, depth mask, line
    // width and current colour.
    Gl(&gl::FunctionTable::pushAttrib,
       gl::kColorBufferBit | gl::kEnableBit | gl::kDepthBufferBit | gl::kLineBit | gl::kCurrentBit);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    // Surfaces are still hidden by nearer terrain but write no depth of their own, so they cannot
    // hide what is drawn behind them afterwards.
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    // The lake surfaces are water: shaded by the water program like the plane.
    bool shaded = false;
    // Skipped when no surface will be drawn. `shaded` then guards each later Suspend and the final
    // End, which are valid only after a successful BeginWater.
    if (fastPaths_ && (options_.showDetailMaps || options_.showWaterStrength) && opacity > 0)
        shaded =
            DetailState()->BeginWater(track, options_.showDetailMaps != 0, options_.showWaterStrength != 0,
                                      model_.t, model_.axes, w.centreX, w.centreZ) != 0;

    int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    WaterTileSpan(w.n, w.firstX, w.firstZ, x0, x1, z0, z1);
    const bool fine = track->terrain.GetMode() != kTerrainTraditional8;
    const int lakeCount = std::clamp(lakes.GetCount(), 0, CLakeSet::kMaxLakes);
    TileMeshInput input;
    // Filled once and shared by all tiles; only the sampling in readyGround is done per tile.
    if (fine)
        FillTileMeshInput(track, 0, input);
    TileGround ground;
    ground.fine = fine;
    ground.bytes = track->terrain.GetHeights8();

    // One tile of lakes: the data tile's cells, drawn at the drawn tile's
    // place (the same tile, or its repeat beyond the wrap border).
    auto drawTile = [&](int tx, int tz, int drawnX, int drawnZ, bool border) {
        // `ground` is reused from tile to tile, so its position is reset here and readyGround
        // replaces the old grid before fine ground is read.
        ground.tileX = tx;
        ground.tileZ = tz;
        bool groundReady = false;
        auto readyGround = [&] {
            if (groundReady || !fine)
                return;
            // Set before sampling, so a tile whose grid proves unusable is not sampled again for
            // each of its rim cells.
            groundReady = true;
            int level = 0;
            NeighbourLevels neighbours{};
            ChooseTileLods(track, tx, tz, level, neighbours);
            ground.k = SampleTileHeights(input, tx, tz, level, neighbours, ground.grid);
            // Needs a whole number of steps in each of the four cells: k = 9 gives 2 steps, while
            // k = 4 has 3 intervals and gives 0, which marks the grid unusable.
            ground.steps = ground.k >= 2 && (ground.k - 1) % 4 == 0 ? (ground.k - 1) / 4 : 0;
        };
        bool matrixLoaded = false;
        // Loads the matrix at most once per tile, for the place where it is drawn. Callers must
        // invoke it before CountedBegin.
        auto loadMatrix = [&] {
            if (matrixLoaded)
                return;
            matrixLoaded = true;
            Vec3f origin{};
            if (TileCornerToEye(drawnX, drawnZ, origin))
                LoadTransform(&origin, &model_.axes);
        };
        // All surfaces of the tile come before any rim: with depth writes off the later drawing
        // lies on top, so a neighbouring lake's water cannot tint a finished rim.
        for (int layer = 0; layer < 2; ++layer) {
            if ((layer == 0 && opacity <= 0) || (layer == 1 && !walls))
                continue;
            if (shaded)
                detailState_->Suspend(layer == 1); // rims without the water program
            if (border) {
                // The border's tint keeps the surfaces' see-through and the rims' solid look.
                const float diffuse[4] = {0.8f, 0.8f, 0.8f, layer == 0 ? float(alpha) / 255.0f : 1.0f};
                Gl(&gl::FunctionTable::materialfv, gl::kFrontAndBack, gl::kDiffuse,
                   static_cast<const float*>(diffuse));
            }
            for (int k = 0; k < lakeCount; ++k) {
                const LakeEntry* lake = lakes.GetLake(k);
                if (!lake)
                    continue;
                // The tile map stores the lake's index plus one, so index 0 appears as 1 in the
                // cells.
                const int number = k + 1;
                const LakeColour colour = LakeDrawColour(*lake, k);
                const float surface = float(lake->waterHeight) * 48.0f;
                // Gathers a lake's cells in this tile into one batch of quads, opened at the first
                // match. A lake with no cell here issues no begin, and the end after the loops is
                // skipped too.
                bool open = false;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) {
                        const int cx = 4 * tx + j, cz = 4 * tz + i;
                        if (layer == 0) {
                            if (map[size_t(cz) * size_t(cells) + size_t(cx)] != number)
                                continue;
                            if (!open) {
                                loadMatrix();
                                Gl(&gl::FunctionTable::color4ub, colour.r, colour.g, colour.b, alpha);
                                gl::CountedBegin(gl::kQuads);
                                open = true;
                            }
                            for (int c = 0; c < 4; ++c) {
                                const int dx = c == 1 || c == 2, dz = c >= 2;
                                gl::CountedVertex(float(j + dx) * kTerrainCellUnits,
                                                  float(i + dz) * kTerrainCellUnits, surface);
                            }
                        } else if (edgeMode) {
                            // Bit n stands for side n in the order of kSideCorners: a value of 10
                            // has bits 1 and 3 set and draws the x + 1 and x - 1 sides.
                            const int sides = LakeRimSides(map, cells, cx, cz, number);
                            if (!sides)
                                continue;
                            readyGround();
                            if (!ground.Usable())
                                continue;
                            loadMatrix();
                            const uint8_t notch =
                                notches.empty() ? 0 : notches[size_t(cz) * size_t(cells) + size_t(cx)];
                            for (int side = 0; side < 4; ++side) {
                                if (!(sides & (1 << side)))
                                    continue;
                                ColourOf(notch & (1 << side) ? kNotchEdgeColour : colour);
                                // Each side is a strip of its own with both ends, since its
                                // neighbours may be absent or differ in colour.
                                gl::CountedBegin(gl::kLineStrip);
                                RimSide(ground, j, i, side, lake->waterHeight, true);
                                Gl(&gl::FunctionTable::end);
                            }
                        } else {
                            if (!IsLakeRimCell(map, cells, cx, cz, number))
                                continue;
                            readyGround();
                            if (!ground.Usable())
                                continue;
                            loadMatrix();
                            ColourOf(colour);
                            // The loop closes itself, so each side leaves its end corner to the
                            // next one and the last returns to the first vertex.
                            gl::CountedBegin(gl::kLineLoop);
                            for (int side = 0; side < 4; ++side)
                                RimSide(ground, j, i, side, lake->waterHeight, false);
                            Gl(&gl::FunctionTable::end);
                        }
                    }
                if (open)
                    Gl(&gl::FunctionTable::end);
            }
        }
        // The solver's marks belong to the world itself, not to its repeats.
        if (border)
            return;
        if (shaded)
            detailState_->Suspend(true); // the marks keep their own colours
        // Runs only if the tile has something to mark. Ground and matrix may already be there from
        // the rims, in which case both calls return at once.
        DrawLakeMarks(track, tx, tz, cells, lakeCount, [&]() -> const TileGround& {
            readyGround();
            loadMatrix();
            return ground;
        });
    };

    for (int tz = z0; tz <= z1; ++tz)
        for (int tx = x0; tx <= x1; ++tx)
            drawTile(tx, tz, tx, tz, false);

    // The lakes near the edge again beyond it, where the terrain pass drew the
    // repeated world this frame.
    if (fastPaths_ && wrapBorderDrawn_) {
        // Here x and z may lie outside the world. WrapBorderTile supplies the tile inside it whose
        // data is repeated there; a false result skips the position.
        const int tiles = tilesPerSide_;
        int wx0 = 0, wx1 = 0, wz0 = 0, wz1 = 0;
        PageSpanForCells(w.firstX, w.n, 4, w.wrapDisplay, cells, wx0, wx1);
        PageSpanForCells(w.firstZ, w.n, 4, w.wrapDisplay, cells, wz0, wz1);
        bool begun = false, refused = false;
        for (int z = wz0; z <= wz1 && !refused; ++z)
            for (int x = wx0; x <= wx1 && !refused; ++x) {
                int dataX = 0, dataZ = 0;
                if (!WrapBorderTile(x, z, tiles, dataX, dataZ))
                    continue;
                // The border state is begun once, at the first tile that needs it. If that is
                // refused, both loops stop and EndWrapBorder is not called.
                refused = !begun && !BeginWrapBorder(1.0f);
                if (refused)
                    break;
                begun = true;
                drawTile(dataX, dataZ, x, z, true);
            }
        if (begun)
            EndWrapBorder();
    }

    if (shaded)
        detailState_->End();
    Gl(&gl::FunctionTable::popAttrib);
    // popAttrib changes GL state behind the wrappers' back, so the bind cache is brought into line
    // before later drawing relies on it.
    gl::ResyncBindCache();
    LoadModelMatrix();
    model_ = saved;
}
