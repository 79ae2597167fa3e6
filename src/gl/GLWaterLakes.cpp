// The main water plane, the water grid of the terrain pass and the lakes with
// their rims and the marks of the lake solver's findings. Water is drawn per
// terrain tile in tile-local coordinates, like the terrain; what is compiled
// for a tile lives in its record, keyed by the water level.

#include "gl/GLCall.h"
#include "gl/GLDetailState.h"
#include "gl/OpenGLTerrainRenderer.h"

#include "render/TileMesher.h"
#include "track/TrackPOD.h"
#include "water/LakeDrawGeometry.h"

#include <algorithm>

namespace {

// The three sizes belong together: a tile is 4 cells a side (16384 units) and a chunk is 4 tiles a
// side (65536 units). The literal 4s in the loops below rest on the same ratios.
constexpr int kTerrainCellUnits = 4096;
constexpr float kTileUnits = 16384.0f;
constexpr float kChunkUnits = 65536.0f;

// Without a track the answer is false, so the callers end up on the 8-bit path, where
// FindWaterCells rejects the null track.
bool SixteenBit(const CTrackPOD* track)
{
    return track && track->terrain.GetMode() != kTerrainTraditional8;
}

void WaterVertex(int j, int i, float height)
{
    gl::CountedVertex(float(j * kTerrainCellUnits), float(i * kTerrainCellUnits), height);
}

void QuadAt(int j, int i, float height)
{
    WaterVertex(j, i, height);
    WaterVertex(j + 1, i, height);
    WaterVertex(j + 1, i + 1, height);
    WaterVertex(j, i + 1, height);
}

// The corners in between are given twice because the cell's outline is sent as four separate
// lines, two vertices each.
void EdgesAt(int j, int i, float height)
{
    WaterVertex(j, i, height);
    WaterVertex(j + 1, i, height);
    WaterVertex(j + 1, i, height);
    WaterVertex(j + 1, i + 1, height);
    WaterVertex(j + 1, i + 1, height);
    WaterVertex(j, i + 1, height);
    WaterVertex(j, i + 1, height);
    WaterVertex(j, i, height);
}

} // namespace

// Turns a window of n cells into an inclusive range of tiles, cut to the world. Ten cells from
// cell 6 end at cell 15 and give tiles 1 to 3. When the display wraps, the whole world is taken
// whatever the window is.
void COpenGLTerrainRenderer::WaterTileSpan(int n, int firstX, int firstZ, int& x0, int& x1, int& z0,
                                           int& z1) const
{
    const int last = tilesPerSide_ - 1;
    if (terrainWindow_.wrapDisplay) {
        x0 = z0 = 0;
        x1 = z1 = last;
        return;
    }
    x0 = std::max(0, firstX / 4);
    z0 = std::max(0, firstZ / 4);
    x1 = std::min((firstX + n - 1) / 4, last);
    z1 = std::min((firstZ + n - 1) / 4, last);
}

// Fills cells with the marked cells of one tile and returns their number, 0 to 16. It returns -1
// when there is no track or no height ranges can be had, so callers can tell that from a dry tile.
int COpenGLTerrainRenderer::FindWaterCells(CTrackPOD* track, int x, int z, int quads, WaterCells& cells,
                                           bool fine)
{
    if (!track)
        return -1;
    const int level = track->GetWaterLevel();
    // The tile's cells that the test marks, row by row.
    auto collect = [&](auto&& marks) {
        int count = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (marks(4 * x + j, 4 * z + i))
                    cells[size_t(count++)] = uint8_t(j + 4 * i);
        return count;
    };
    if (!fine) {
        const uint8_t* heights = track->terrain.GetHeights8();
        return collect([&](int cx, int cz) {
            // The range test comes first so that the heights aren't consulted for cells beyond
            // 255.
            return cx <= 255 && cz <= 255 &&
                   (quads ? WaterPlaneCovers8(heights, cx, cz, level) : WaterGridMarks8(heights, cx, cz, level));
        });
    }
    const int32_t* lowest = nullptr;
    const int32_t* highest = nullptr;
    if (!GetCellHeightRanges(track, lowest, highest))
        return -1;
    const int worldCells = track->GetWorldCells();
    return collect([&](int cx, int cz) {
        // Cells outside the world must be turned away before the index is formed, as it would
        // point to another row or past the tables.
        if (cx < 0 || cz < 0 || cx >= worldCells || cz >= worldCells)
            return false;
        const size_t at = size_t(cz) * size_t(worldCells) + size_t(cx);
        // Quads are decided by the lowest height in the cell and grid lines by the highest, so the
        // two passes can mark different cells of the same tile.
        return quads ? LevelReachesHeight(lowest[at], level) : HeightBelowLevel(highest[at], level);
    });
}

// Sends the vertices only. EnsureWaterList wraps the call in a display list, while
// CompileWaterTile calls it bare. The coordinates are local to the tile, so the caller must have
// loaded the tile's transform when they are drawn.
void COpenGLTerrainRenderer::CompileWaterCells(CTrackPOD* track, int quads, const WaterCells& cells, int count)
{
    const float height = float(track->GetWaterLevel()) * 48.0f;
    gl::CountedBegin(quads ? gl::kQuads : gl::kLines);
    for (int k = 0; k < count; ++k) {
        const int j = cells[size_t(k)] & 3, i = cells[size_t(k)] >> 2;
        if (quads)
            QuadAt(j, i, height);
        else
            EdgesAt(j, i, height);
    }
    Gl(&gl::FunctionTable::end);
}

void COpenGLTerrainRenderer::CompileWaterTile(CTrackPOD* track, int x, int z, int quads, bool fine)
{
    WaterCells cells{};
    // A count of -1 sends nothing at all, not even a begin and end pair.
    if (const int count = FindWaterCells(track, x, z, quads, cells, fine); count >= 0)
        CompileWaterCells(track, quads, cells, count);
}

void COpenGLTerrainRenderer::CompileWaterQuads(CTrackPOD* track, int x, int z)
{
    CompileWaterTile(track, x, z, 1, SixteenBit(track));
}

void COpenGLTerrainRenderer::CompileWaterLines(CTrackPOD* track, int x, int z)
{
    CompileWaterTile(track, x, z, 0, SixteenBit(track));
}

void COpenGLTerrainRenderer::CompileWaterCellsFine(CTrackPOD* track, int x, int z, int quads)
{
    // The cell height ranges are used here whatever the terrain mode is, unlike the two methods
    // above, which choose by the mode.
    CompileWaterTile(track, x, z, quads, true);
}

// Returns the tile's list for the current water level, building it if needed, or 0 when there is
// nothing to draw. Quads and lines have their own list, level and empty flag, so one can be
// rebuilt without touching the other.
unsigned COpenGLTerrainRenderer::EnsureWaterList(CTrackPOD* track, TerrainTile& tile, int quads)
{
    unsigned& list = quads ? tile.waterQuadsList : tile.waterLinesList;
    int32_t& key = quads ? tile.waterQuadsLevel : tile.waterLinesLevel;
    int& empty = quads ? tile.waterQuadsEmpty : tile.waterLinesEmpty;
    const int32_t level = track->GetWaterLevel();
    // The level alone is no proof of a finished answer. Either a list or the empty flag must go
    // with it; with neither, the tile is examined again.
    if (key == level && (list != 0 || empty != 0))
        return list;
    // The old list belongs to another level and is released before its name is overwritten, as
    // nothing else here would free it.
    DeleteList(list);
    list = 0;
    empty = 0;
    WaterCells cells{};
    const int count = FindWaterCells(track, tile.tileX, tile.tileZ, quads, cells, SixteenBit(track));
    if (count <= 0) {
        // Nothing of the tile under water: most tiles of a world. An empty
        // list would still cost the driver its compilation, so none is made;
        // the flag keeps the answer until the level or the tile changes.
        key = level;
        empty = 1;
        return 0;
    }
    list = GenList();
    // The empty flag stays 0 and the level isn't recorded, so a failed attempt is repeated on the
    // next call and not remembered as a dry tile.
    if (!list)
        return 0;
    // Every cell found gives vertices: a list made is never empty.
    gl::CountedNewList(list, gl::kCompile);
    CompileWaterCells(track, quads, cells, count);
    gl::CountedEndList();
    key = level;
    return list;
}

void COpenGLTerrainRenderer::DrawWaterTiles(const CTextureDB* textures, CTrackPOD* track, int n, int firstX,
                                            int firstZ, int fallback, int quads)
{
    // The tile arrays must fit the world before the span is worked out, since that depends on
    // tilesPerSide_ and the loops index tiles_.
    if (!track || !EnsureTileArrays(track->GetWorldCells()))
        return;
    int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    WaterTileSpan(n, firstX, firstZ, x0, x1, z0, z1);
    if (fastPaths_) {
        // The ring beyond the world's edge, as the terrain pass draws it.
        int wx0 = x0, wx1 = x1, wz0 = z0, wz1 = z1;
        // The ring is one tile wide on each side: positions -1 and tilesPerSide_ lie just outside
        // the valid 0 to tilesPerSide_ - 1.
        if (terrainWindow_.wrapDisplay) {
            wx0 = wz0 = -1;
            wx1 = wz1 = tilesPerSide_;
        }
        DrawWaterTileChunks(textures, track, x0, x1, z0, z1, fallback, quads, wx0, wx1, wz0, wz1);
    } else {
        // BuildTerrainTile is called with the purpose held in a member, so the caller's value is
        // saved and put back after the loops.
        const int purpose = buildPurpose_;
        buildPurpose_ = kBuildNormal;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                int index = 0;
                // The tile's record must be there before its water list can be made, as the list
                // and its level are stored in it. The index is only used when the build succeeds.
                if (!BuildTerrainTile(textures, track, x, z, fallback, index))
                    continue;
                const unsigned list = EnsureWaterList(track, tiles_[size_t(index)], quads);
                if (!list)
                    continue;
                Vec3f origin{};
                if (TileCornerToEye(x, z, origin))
                    LoadTransform(&origin, &model_.axes);
                gl::CountedCallList(list);
            }
        buildPurpose_ = purpose;
    }
    // Each drawn tile loads a transform of its own, so the matrix of the model is loaded again for
    // whatever is drawn next.
    LoadModelMatrix();
}

// Rejects whole chunks against the view before looking at their tiles. The water is flat, so the
// boxes have the same height as bottom and top. The wrap range reaches beyond the x and z range
// only when the display wraps; otherwise the border part is skipped.
void COpenGLTerrainRenderer::DrawWaterTileChunks(const CTextureDB* textures, CTrackPOD* track, int x0, int x1,
                                                 int z0, int z1, int fallback, int quads, int wrapX0, int wrapX1,
                                                 int wrapZ0, int wrapZ1)
{
    const float height = float(track->GetWaterLevel()) * 48.0f;
    const int purpose = buildPurpose_;
    buildPurpose_ = kBuildRecord;
    FrustumBounds bounds;
    std::array<double, 9> axes{};
    BuildFrustumBounds(bounds, axes);
    for (int cz = z0 / 4; cz <= z1 / 4; ++cz)
        for (int cx = x0 / 4; cx <= x1 / 4; ++cx) {
            Vec3f corner{};
            if (!TileCornerToEye(4 * cx, 4 * cz, corner) ||
                TileBoxOutsideFrustum(bounds, axes, corner, kChunkUnits, height, height))
                continue;
            // Chunks at the rim of the range are cut to it. With x from 3 to 9 the chunks 0 to 2
            // are visited; chunk 0 gives only tile 3 and chunk 2 only tiles 8 and 9.
            for (int z = std::max(4 * cz, z0); z <= std::min(4 * cz + 3, z1); ++z)
                for (int x = std::max(4 * cx, x0); x <= std::min(4 * cx + 3, x1); ++x)
                    DrawWaterTile(textures, track, x, z, x, z, fallback, quads, bounds, axes, height);
        }
    // The world beyond the edge, only where the terrain pass drew it this frame.
    const int tiles = tilesPerSide_;
    if (wrapBorderDrawn_ && (wrapX0 < 0 || wrapX1 >= tiles || wrapZ0 < 0 || wrapZ1 >= tiles)) {
        std::array<float, 4> colour{1, 1, 1, 1};
        // The current colour is read back for its alpha, so the border water starts from the
        // opacity the caller has set.
        Gl(&gl::FunctionTable::getFloatv, gl::kCurrentColor, colour.data());
        bool begun = false;
        for (int z = wrapZ0; z <= wrapZ1; ++z)
            for (int x = wrapX0; x <= wrapX1; ++x) {
                int dataX = 0, dataZ = 0;
                if (!WrapBorderTile(x, z, tiles, dataX, dataZ))
                    continue;
                // The border state is begun at the first tile that needs it, and ended below only
                // if it was begun. This keeps the pair matched when no tile qualifies.
                if (!begun) {
                    if (!BeginWrapBorder(colour[3])) {
                        // The early return must restore the build purpose too, or later builds
                        // would run with kBuildRecord.
                        buildPurpose_ = purpose;
                        return;
                    }
                    begun = true;
                }
                DrawWaterTile(textures, track, dataX, dataZ, x, z, fallback, quads, bounds, axes, height);
            }
        if (begun)
            EndWrapBorder();
    }
    buildPurpose_ = purpose;
}

// The data position says which tile's heights and list are used, the drawn position where it
// appears. They are equal inside the world and may differ in the border, so one list can serve
// several places.
void COpenGLTerrainRenderer::DrawWaterTile(const CTextureDB* textures, CTrackPOD* track, int dataX, int dataZ,
                                           int drawnX, int drawnZ, int fallback, int quads,
                                           const FrustumBounds& bounds, const std::array<double, 9>& axes,
                                           float height)
{
    Vec3f origin{};
    if (!TileCornerToEye(drawnX, drawnZ, origin))
        return;
    // The hidden test comes before the build, so a tile it rejects costs no building.
    if (SixteenBit(track) && IsStaleTileHidden(track, dataX, dataZ, origin, 1))
        return;
    int index = 0;
    if (!BuildTerrainTile(textures, track, dataX, dataZ, fallback, index))
        return;
    TerrainTile& tile = tiles_[size_t(index)];
    const unsigned list = EnsureWaterList(track, tile, quads);
    const int empty = quads ? tile.waterQuadsEmpty : tile.waterLinesEmpty;
    // The view test comes after the list is made. A tile outside the view in a visible chunk
    // therefore has its list ready when the camera turns to it.
    if (!list || empty || TileBoxOutsideFrustum(bounds, axes, origin, kTileUnits, height, height))
        return;
    LoadTransform(&origin, &model_.axes);
    gl::CountedCallList(list);
}

void COpenGLTerrainRenderer::DrawWaterPlane(const CTextureDB* textures, CTrackPOD* track, int fallback,
                                            int opacity)
{
    const TerrainWindow& w = terrainWindow_;
    if (!w.showWater || opacity <= 0 || !track || !textures || !worldTransform_.set || w.n <= 1)
        return;
    // model_ is replaced for this pass because the tile corners and axes used below come from it.
    // It is put back at the end, so no return may be added in between without doing the same.
    const GLTransform saved = model_;
    model_ = worldTransform_;
    SetPerspective(centreX_, centreY_);
    LoadModelMatrix();
    Gl(&gl::FunctionTable::pushAttrib, gl::kColorBufferBit | gl::kEnableBit | gl::kDepthBufferBit | gl::kCurrentBit);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    // Water is tested against the terrain's depth but doesn't write its own, so it won't block
    // things drawn below its surface later. The depth bit in the attribute push brings the old
    // mask back.
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    Gl(&gl::FunctionTable::color4ub, uint8_t(30), uint8_t(100), uint8_t(200), uint8_t(WaterOpacityAlpha(opacity)));
    bool shaded = false;
    // Shading is tried only on the fast path and when at least one of its two options is on. If
    // BeginWater returns 0, the plane is drawn in the plain colour set above and End isn't called.
    if (fastPaths_ && (options_.showDetailMaps || options_.showWaterStrength))
        shaded = DetailState()->BeginWater(track, options_.showDetailMaps != 0, options_.showWaterStrength != 0,
                                           model_.t, model_.axes, w.centreX, w.centreZ) != 0;
    DrawWaterTiles(textures, track, w.n, w.firstX, w.firstZ, fallback, 1);
    if (shaded)
        detailState_->End();
    Gl(&gl::FunctionTable::popAttrib);
    gl::ResyncBindCache();
    model_ = saved;
}
