// The terrain pass: the first pass of every OpenGL frame after the sky. It
// draws the ground of the square window around the camera cell from the tile
// cache (tile by tile, or in chunks culled against the view with the fast
// paths), the optional grid lines, and in the wrap display mode the ring of
// repeated tiles beyond the world edge. Without a camera the whole window is
// one display list drawn from the window vertices, or cells drawn one by one
// when that list cannot be made.

#include "gl/GLCall.h"
#include "gl/GLDetailState.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "platform/Parallel.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"
#include "water/LakeDrawGeometry.h"

#include <algorithm>

namespace {

// Sizes nest in fours: a tile is 4 cells a side (4 * 4096 = 16384) and a chunk is 4 tiles a side
// (4 * 16384 = 65536). The literal 4 in the index arithmetic below relies on both ratios, so these
// values can't be changed on their own.
constexpr int kTerrainCellUnits = 4096;
constexpr float kTileSize = 16384.0f;
constexpr float kChunkSize = 65536.0f;
constexpr int kWaterGridColour = 252;

void SetTexturing(bool on)
{
    if (on)
        Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    else
        Gl(&gl::FunctionTable::disable, gl::kTexture2D);
}

// Callers pass (1, 16) for a whole chunk and (0, 1) for a single tile. The counters stay untouched
// while the readout is off.
void CountCulled(int chunks, int tiles)
{
    if (!gl::IsPerfReadoutOn())
        return;
    gl::RenderFrameStats& s = gl::MutableFrameStats();
    s.chunksCulled += chunks;
    s.terrainTilesCulled += tiles;
}

// An entry that passes has a width above zero, so the width can serve as a divisor for texture
// coordinates. Cells that fail are drawn in the fallback palette colour.
bool HasPixels(const TextureDBEntry* e)
{
    return e && e->width > 0 && e->height > 0 && !e->pixels.empty();
}

// Corner k of window cell (x, z): 0 = (x, z), 1 = (x + 1, z), 2 = (x + 1, z + 1), 3 = (x, z + 1).
size_t CornerVertex(int k, int x, int z, int n)
{
    // The corners run round the cell, so k and (k + 1) & 3 are the ends of one edge. The result is
    // an index into an n by n array stored row by row in z: with n = 5, corner 2 of cell (2, 1) is
    // vertex (3, 2), index 3 + 5 * 2 = 13.
    const int dx = (k == 1 || k == 2) ? 1 : 0;
    const int dz = k >= 2 ? 1 : 0;
    return size_t(x + dx) + size_t(n) * size_t(z + dz);
}

// The two triangles of a window cell, alternating their diagonal.
std::array<std::array<int, 3>, 2> CellTriangles(int x, int z, int n)
{
    // The parity is that of the cell's running number in rows of n - 1 cells. Odd cells are split
    // along corners 1 and 3, even ones along 0 and 2. With n = 4, cell (1, 0) is number 1 and odd,
    // while (1, 1) is number 4 and even. The four corner orders share one winding, so both splits
    // face the same way.
    if (((x + (n - 1) * z) & 1) != 0)
        return {{{3, 2, 1}, {1, 0, 3}}};
    return {{{0, 3, 2}, {2, 1, 0}}};
}

} // namespace

// What one run over the tiles carries from draw to draw, so that successive buffers need not set
// up GL state again. The bounds and axes are filled by DrawTerrainChunks for culling; the plain
// tile loop leaves them alone.
struct COpenGLTerrainRenderer::TerrainDrawState
{
    gl::TileClientState client;
    int texturing = -1; // 0 off, 1 on, -1 unknown after a list call
    // Once set, the pass has to call ResetClientArrays before it ends, because vertex arrays may
    // still point into a tile or chunk buffer.
    bool buffersDrawn = false;
    FrustumBounds bounds;
    std::array<double, 9> axes{};
};

// ---------------------------------------------------------------------------
// The pass

int COpenGLTerrainRenderer::DrawTerrain(int screenX, int screenY, CTrackPOD* track,
                                        const CTextureDB* textures, int centreX, int centreZ, int n,
                                        int wireOnly, int overlayWireIndex, int wireIndex, int fallback,
                                        int showWater)
{
    if (!track || !textures)
        return 0;
    const int cells = track->GetWorldCells();
    // A window needs at least two vertices a side to hold one cell and may not be wider than the
    // world. The product is taken in 64 bits so that a large n can't overflow. On failure nothing
    // has been drawn and the caller gets 0.
    if (!EnsureTileArrays(cells) || n < 2 || n > cells || !EnsureWindowVertexArrays(int64_t(n) * n))
        return 0;
    terrainWindow_.showWater = showWater != 0;
    SetTerrainWindow(centreX, centreZ, n);
    // Read back after SetTerrainWindow, so the first cell used for drawing is the one stored for
    // the tile matrices and the later window tests.
    const int firstX = terrainWindow_.firstX, firstZ = terrainWindow_.firstZ;

    TakePalette(textures);
    passScreenX_ = screenX;
    passScreenY_ = screenY;
    centreX_ = screenX;
    centreY_ = screenY;
    SetWindowTransform(screenX, screenY);

    windowTrack_ = track;
    // The paths without a camera read the window vertices directly, so these must be built before
    // DrawTerrainLayers runs. With a camera the ground comes from the tiles, and the work can
    // wait.
    if (wireOnly || !model_.set) {
        BuildWindowVertices(track, centreX, centreZ, n, screenX, screenY);
        windowBuilt_ = true;
    } else {
        windowBuilt_ = false; // built when a pick first needs it
    }
    SetPerspective(screenX, screenY);
    LoadModelMatrix();
    DrawTerrainLayers(textures, track, n, firstX, firstZ, wireOnly, overlayWireIndex, wireIndex, fallback);
    return 1;
}

void COpenGLTerrainRenderer::SetTerrainWindow(int centreX, int centreZ, int n)
{
    // Half the window, rounded down, lies before the centre: centre 50 with n = 33 starts at 34
    // and has its last vertex at 66. An even n = 4 runs from centre - 1 to centre + 2. Near the
    // world edge the first cell can be negative; it is not clamped here, so users of the window
    // have to clip it.
    const int firstX = centreX - ((n - 1) >> 1);
    const int firstZ = centreZ - ((n - 1) >> 1);
    if (firstX != terrainWindow_.firstX || firstZ != terrainWindow_.firstZ || n != terrainWindow_.n)
        windowBuilt_ = false; // the window vertices are stale
    // Stored after the comparison above, which needs the old values. LoadTileMatrix measures its
    // offsets from this centre.
    terrainWindow_.centreX = centreX;
    terrainWindow_.centreZ = centreZ;
    terrainWindow_.n = n;
    terrainWindow_.firstX = firstX;
    terrainWindow_.firstZ = firstZ;
}

void COpenGLTerrainRenderer::DrawTerrainLayers(const CTextureDB* textures, CTrackPOD* track, int n,
                                               int firstX, int firstZ, int wireOnly, int overlayWireIndex,
                                               int wireIndex, int fallback)
{
    // The flag starts cleared for every pass and is set again in DrawTerrainTiles if the detail
    // shader really began, so a pass that skips the ground leaves it false.
    EndDetailShader();
    terrainShaded_ = false;
    if (model_.set) {
        // New ground everywhere (an open): the tiles' height hashes all at once.
        int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
        TileSpan(n, firstX, firstZ, x0, x1, z0, z1);
        RefreshTileHeightHashes(track, x0, x1, z0, z1, platform::DefaultBandWorkers());
    }

    // With grid lines over the ground, the ground goes a little deeper (by its
    // slope) so that the lines drawn along its edges win the depth test whole.
    const bool linesOver = !wireOnly && overlayWireIndex != 0;
    if (linesOver) {
        Gl(&gl::FunctionTable::polygonOffset, 1.0f, 1.0f);
        Gl(&gl::FunctionTable::enable, gl::kPolygonOffsetFill);
    }
    if (!wireOnly) {
        if (model_.set) {
            DrawTerrainTiles(textures, track, n, firstX, firstZ, fallback);
            // The tiles leave a matrix shifted to the last tile or chunk. The matrix of the whole
            // window goes back for whatever is drawn next.
            LoadModelMatrix();
        } else if (BuildWindowList(textures, track, n, firstX, firstZ, fallback)) {
            // The list holds a tint colour for each textured triangle, and under the replace mode
            // that colour would not show. Modulate multiplies it into the texture; afterwards
            // replace and plain white are put back so that later draws are not tinted.
            const bool wash = !detailStrengthMask_.empty() && options_.showDetailStrength;
            if (wash)
                Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kModulate));
            gl::CountedCallList(windowList_.list);
            if (wash) {
                Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kReplace));
                Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
            }
        } else {
            // Reached when BuildWindowList returns 0, for instance because no list name could be
            // had. An n by n window has (n - 1) * (n - 1) cells, hence the z + 1 < n bounds.
            for (int z = 0; z + 1 < n; ++z)
                for (int x = 0; x + 1 < n; ++x)
                    DrawWindowCell(textures, track, x, z, n, firstX, firstZ, 1, 0, fallback);
        }
    }
    if (linesOver)
        Gl(&gl::FunctionTable::disable, gl::kPolygonOffsetFill);

    if (wireOnly || overlayWireIndex != 0) {
        // The mask keeps the index within 0 to 255. The colour is unpacked as red, green, blue
        // from the high byte down: 0xFF8000 becomes 255, 128, 0.
        const uint32_t c = palette_[size_t(wireOnly ? wireIndex : overlayWireIndex) & 255];
        SetTexturing(false);
        Gl(&gl::FunctionTable::enable, gl::kLineSmooth);
        // Smooth lines put their edge coverage into alpha, so without blending they would come out
        // with hard edges. Width, smoothing, blending and texturing are set back after the lines.
        Gl(&gl::FunctionTable::enable, gl::kBlend);
        Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
        Gl(&gl::FunctionTable::lineWidth, 2.0f);
        Gl(&gl::FunctionTable::color3ub, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        if (model_.set) {
            DrawTerrainWire(textures, track, n, firstX, firstZ, fallback);
            LoadModelMatrix();
        } else {
            for (int z = 0; z + 1 < n; ++z)
                for (int x = 0; x + 1 < n; ++x)
                    DrawWindowCell(textures, track, x, z, n, firstX, firstZ, 0, 1, fallback);
        }
        Gl(&gl::FunctionTable::lineWidth, 1.0f);
        Gl(&gl::FunctionTable::disable, gl::kLineSmooth);
        Gl(&gl::FunctionTable::disable, gl::kBlend);
        SetTexturing(true);
    }

    // Runs in wire-only passes as well, since it doesn't depend on wireOnly. Texturing is off
    // meanwhile so that the lines take the palette colour.
    if (terrainWindow_.showWater) {
        SetTexturing(false);
        SetPaletteColour(kWaterGridColour);
        if (model_.set) {
            DrawWaterTiles(textures, track, n, firstX, firstZ, fallback, 0);
        } else {
            for (int z = 0; z + 1 < n; ++z)
                for (int x = 0; x + 1 < n; ++x)
                    DrawWaterCellLines(track, x, z, n, firstX, firstZ);
        }
        SetTexturing(true);
    }
}

void COpenGLTerrainRenderer::DrawWaterCellLines(CTrackPOD* track, int x, int z, int n, int firstX, int firstZ)
{
    if (!track || n < 2 || x < 0 || z < 0 || x + 1 >= n || z + 1 >= n ||
        waterVertices_.size() < size_t(n) * size_t(n))
        return;
    const int cells = track->GetWorldCells();
    const int cx = firstX + x, cz = firstZ + z;
    // Cells beyond the world have no height to compare with the water level and get no water
    // lines, unlike the ground, which fills them with the fallback colour.
    if (cx < 0 || cz < 0 || cx >= cells || cz >= cells)
        return;
    // Only cells entirely under water, as the water tiles' grid lines.
    const int level = track->GetWaterLevel();
    // With 16-bit heights the highest point of the cell decides: if that is below the level, the
    // whole cell is. The range arrays are stored row by row in z, so cell (cx, cz) sits at cz *
    // cells + cx. The 8-bit mode has its own test on the height bytes.
    if (track->terrain.GetMode() != kTerrainTraditional8) {
        const int32_t* lowest = nullptr;
        const int32_t* highest = nullptr;
        if (!GetCellHeightRanges(track, lowest, highest) ||
            !HeightBelowLevel(highest[size_t(cz) * size_t(cells) + size_t(cx)], level))
            return;
    } else if (!WaterGridMarks8(track->terrain.GetHeights8(), cx, cz, level)) {
        return;
    }
    // Walks the edges 0-1, 1-2, 2-3 and 3-0; the & 3 brings the last one back to the first corner.
    for (int k = 0; k < 4; ++k)
        DrawWindowEdge(waterVertices_[CornerVertex(k, x, z, n)],
                       waterVertices_[CornerVertex((k + 1) & 3, x, z, n)]);
}

// ---------------------------------------------------------------------------
// Tile path

void COpenGLTerrainRenderer::TileSpan(int n, int firstX, int firstZ, int& x0, int& x1, int& z0, int& z1) const
{
    const int tiles = tilesPerSide_;
    // The wrap display shows the whole world, so the window is ignored and the span covers all
    // tiles.
    if (terrainWindow_.wrapDisplay) {
        x0 = z0 = 0;
        x1 = z1 = tiles - 1;
        return;
    }
    // Cells become tiles by dividing by 4, clipped to the world. A window from 34 with n = 33 has
    // its last vertex at 66, giving tiles 8 to 16. A window past the far edge ends with x0 above
    // x1, which callers' loops take as empty.
    x0 = std::max(firstX / 4, 0);
    z0 = std::max(firstZ / 4, 0);
    x1 = std::min((firstX + n - 1) / 4, tiles - 1);
    z1 = std::min((firstZ + n - 1) / 4, tiles - 1);
    // Integer division rounds towards zero, so a window ending at -3 would give tile 0 and draw
    // ground that lies outside it. Setting the end to -1 makes the span empty instead.
    if (firstX + n - 1 < 0)
        x1 = -1;
    if (firstZ + n - 1 < 0)
        z1 = -1;
}

void COpenGLTerrainRenderer::LoadTileMatrix(int tileX, int tileZ)
{
    // Offset of the tile's first corner from the centre cell, in world units: tile 10 with centre
    // 34 gives (40 - 34) * 4096 = 24576. It is turned by the view axes and added to the model
    // translation. The sum stays in double until the end, so that precision is lost in one final
    // rounding.
    const double dx = double(4 * tileX - terrainWindow_.centreX) * kTerrainCellUnits;
    const double dz = double(4 * tileZ - terrainWindow_.centreZ) * kTerrainCellUnits;
    const AxisSet& a = model_.axes;
    const Vec3f t{float(model_.t[0] + dx * a[0] + dz * a[3]), float(model_.t[1] + dx * a[1] + dz * a[4]),
                  float(model_.t[2] + dx * a[2] + dz * a[5])};
    LoadTransform(&t, &model_.axes);
}

void COpenGLTerrainRenderer::ResetClientArrays()
{
    // Any valid memory does: nothing is drawn from it.
    static const float dummy[8] = {};
    Gl(&gl::FunctionTable::disableClientState, gl::kTextureCoordArray);
    Gl(&gl::FunctionTable::disableClientState, gl::kColorArray);
    Gl(&gl::FunctionTable::disableClientState, gl::kVertexArray);
    // The buffer must be unbound before the pointer calls below. While one is bound, GL reads the
    // pointer argument as an offset into that buffer rather than as a memory address.
    Gl(&gl::FunctionTable::bindBuffer, gl::kArrayBuffer, 0u);
    Gl(&gl::FunctionTable::texCoordPointer, 2, gl::kFloat, 0, static_cast<const void*>(dummy));
    Gl(&gl::FunctionTable::colorPointer, 3, gl::kFloat, 0, static_cast<const void*>(dummy));
    Gl(&gl::FunctionTable::vertexPointer, 3, gl::kFloat, 0, static_cast<const void*>(dummy));
}

namespace {

void DrawBatches(unsigned buffer, const std::vector<TileBatch>& batches,
                 std::vector<gl::TileDrawBatch>& scratch, gl::TileClientState& client, int& texturing)
{
    // The scratch vector belongs to the caller and keeps its capacity between draws, so copying
    // the batches seldom has to allocate.
    scratch.clear();
    for (const TileBatch& b : batches)
        scratch.push_back({b.textured, b.textureId, b.firstVertex, b.vertexCount});
    // With no batches, the known texturing state stays as it was. The return also protects the
    // read of the first batch below. If the state is unknown, the client is told the opposite of
    // what that batch wants: a textured first batch sees texturing as off and so switches it on.
    if (scratch.empty())
        return;
    // After a list call the texturing state is unknown: make the first batch set it.
    client.texturing = texturing < 0 ? scratch.front().textured == 0 : texturing == 1;
    gl::DrawTileBatches(buffer, scratch, client);
    texturing = client.texturing ? 1 : 0;
}

} // namespace

void COpenGLTerrainRenderer::DrawTileBuffer(const TerrainTile& tile, TerrainDrawState& state)
{
    DrawBatches(tile.buffer, tile.batches, batchScratch_, state.client, state.texturing);
    state.buffersDrawn = true;
}

void COpenGLTerrainRenderer::DrawChunkBuffer(const TerrainChunk& chunk, TerrainDrawState& state)
{
    DrawBatches(chunk.buffer, chunk.batches, batchScratch_, state.client, state.texturing);
    state.buffersDrawn = true;
}

void COpenGLTerrainRenderer::DrawTerrainTiles(const CTextureDB* textures, CTrackPOD* track, int n, int firstX,
                                              int firstZ, int fallback)
{
    // With the fast paths the detail shader may draw the terrain; otherwise the
    // strength wash is compiled into the tile colours.
    bool shaded = false;
    // The shader is considered if at least one of the two detail options is on and its mask for
    // this track is ready. This is a first answer; BeginTerrain can still refuse further down.
    if (fastPaths_ && (options_.showDetailMaps || options_.showDetailStrength) && track)
        shaded = DetailState()->TerrainMaskReady(track);
    // The shader and the compiled wash exclude each other, otherwise the strength would be tinted
    // in twice. The mask is loaded for the wash and freed as soon as it is not needed.
    const bool wash = options_.showDetailStrength && !shaded;
    if (wash)
        LoadDetailStrengthMask(track);
    else if (!detailStrengthMask_.empty() || detailMaskBlock_)
        FreeDetailStrengthMask();
    // Compared before any tile is drawn, so that one frame can't mix tiles compiled with the old
    // tint and tiles compiled with the new one.
    if (wash != previousWash_ || !(detailMaskBlock_ == previousMaskBlock_)) {
        FlushTerrainAndModelLists(); // the tint is compiled into the lists
        previousWash_ = wash;
        previousMaskBlock_ = detailMaskBlock_;
    }

    int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    TileSpan(n, firstX, firstZ, x0, x1, z0, z1);
    // The ring beyond the edge belongs to the wrap display mode only.
    int wx0 = x0, wx1 = x1, wz0 = z0, wz1 = z1;
    // One extra tile on every side: a world of 64 tiles gives positions -1 to 64. In other modes
    // these bounds equal the clipped span, and DrawTerrainChunks then finds nothing beyond the
    // edge.
    if (terrainWindow_.wrapDisplay) {
        wx0 = wz0 = -1;
        wx1 = wz1 = tilesPerSide_;
    }
    sixteenBitTerrain_ = track && track->terrain.GetMode() != kTerrainTraditional8;
    const bool maskWash = wash && !detailStrengthMask_.empty();
    if (maskWash)
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kModulate));

    if (fastPaths_) {
        // BeginTerrain may decline, and End is then not called. The final value is kept in
        // terrainShaded_, so it tells whether the shader drew this ground and not just whether it
        // was wanted.
        if (shaded)
            shaded = DetailState()->BeginTerrain(track, options_.showDetailMaps != 0, options_.showDetailStrength != 0,
                                                 model_.t, model_.axes, terrainWindow_.centreX,
                                                 terrainWindow_.centreZ) != 0;
        DrawTerrainChunks(textures, track, x0, x1, z0, z1, fallback, wx0, wx1, wz0, wz1);
        if (shaded)
            detailState_->End();
        terrainShaded_ = shaded;
    } else {
        TerrainDrawState state;
        const TerrainTile* lastBuffer = nullptr;
        bool lastWasBuffer = false;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                // Compared after the build to see whether this tile was made anew. A tile that was
                // still current can't have disturbed the binding, so the cache stays useful across
                // it.
                const uint32_t rebuilds = tileRebuilds_;
                int index = -1;
                if (!BuildTerrainTile(textures, track, x, z, fallback, index))
                    continue;
                if (tileRebuilds_ != rebuilds)
                    gl::InvalidateBindCache(); // a texture upload may have changed the binding
                // This reference, and lastBuffer after it, point into the tile array, so nothing
                // in this loop may resize that array.
                const TerrainTile& tile = tiles_[size_t(index)];
                gl::CountTile(tile.level);
                LoadTileMatrix(x, z);
                if (tile.buffer) {
                    DrawTileBuffer(tile, state);
                    lastBuffer = &tile;
                    lastWasBuffer = true;
                } else if (tile.terrainList) {
                    // A list sets texturing by itself, out of sight of the draw state. Marking it
                    // unknown makes the next buffer set it again.
                    gl::CountedCallList(tile.terrainList);
                    state.texturing = -1;
                    lastWasBuffer = false;
                }
            }
        // A list leaves its last texture and colour in GL, while a buffer draw does not, so the
        // values stored with the last buffer tile are applied here. If a list was drawn last, its
        // own texturing and colour already stand and are left alone.
        if (state.buffersDrawn) {
            ResetClientArrays();
            // Leave behind what the tile's list would have left.
            const gl::TextureBindCache& cache = gl::GetBindCache();
            if (lastBuffer && lastBuffer->bufferHasTexture &&
                !(cache.valid && cache.id == lastBuffer->bufferTexture))
                gl::CountedBindTexture(gl::kTexture2D, lastBuffer->bufferTexture);
            if (lastWasBuffer && lastBuffer) {
                SetTexturing(lastBuffer->bufferTextured != 0);
                Gl(&gl::FunctionTable::color3f, lastBuffer->bufferColour[0], lastBuffer->bufferColour[1],
                   lastBuffer->bufferColour[2]);
            }
        }
    }
    if (maskWash) {
        Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kReplace));
        Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
    }
}

void COpenGLTerrainRenderer::DrawTerrainChunks(const CTextureDB* textures, CTrackPOD* track, int x0, int x1,
                                               int z0, int z1, int fallback, int wrapX0, int wrapX1,
                                               int wrapZ0, int wrapZ1)
{
    gl::InvalidateBindCache();
    TerrainDrawState state;
    // The view bounds are worked out once here and shared by every chunk and tile test of the pass
    // through the draw state.
    BuildFrustumBounds(state.bounds, state.axes);
    if (x1 >= x0 && z1 >= z0)
        for (int cz = z0 / 4; cz <= z1 / 4; ++cz)
            for (int cx = x0 / 4; cx <= x1 / 4; ++cx) {
                // A chunk lying wholly in the span is drawn as one; a chunk cut by the span's edge
                // is drawn tile by tile, clipped to it. For tiles 8 to 16, chunks 2 and 3 are
                // whole, and chunk 4 (tiles 16 to 19) gives just tile 16.
                if (4 * cx >= x0 && 4 * cx + 3 <= x1 && 4 * cz >= z0 && 4 * cz + 3 <= z1) {
                    DrawTerrainChunk(textures, track, cx, cz, fallback, state);
                    continue;
                }
                for (int z = std::max(4 * cz, z0); z <= std::min(4 * cz + 3, z1); ++z)
                    for (int x = std::max(4 * cx, x0); x <= std::min(4 * cx + 3, x1); ++x)
                        DrawTerrainTile(textures, track, x, z, x, z, fallback, state);
            }

    const int tiles = tilesPerSide_;
    if (wrapX0 < 0 || wrapX1 >= tiles || wrapZ0 < 0 || wrapZ1 >= tiles) {
        bool begun = false, refused = false;
        for (int z = wrapZ0; z <= wrapZ1 && !refused; ++z)
            for (int x = wrapX0; x <= wrapX1 && !refused; ++x) {
                // A position in the ring shows the ground of another tile of the world.
                // WrapBorderTile names that tile, and positions for which it returns false are
                // passed over.
                int dataX = 0, dataZ = 0;
                if (!WrapBorderTile(x, z, tiles, dataX, dataZ))
                    continue;
                // The border state is set up when the first ring tile turns up, so it costs
                // nothing if there is none. On refusal the break leaves the inner loop and the
                // flag ends the outer one, and EndWrapBorder is not called.
                if (!begun) {
                    refused = !BeginWrapBorder(1.0f);
                    if (refused)
                        break;
                    begun = true;
                    wrapBorderDrawn_ = true;
                }
                DrawTerrainTile(textures, track, dataX, dataZ, x, z, fallback, state);
            }
        if (begun)
            EndWrapBorder();
    }
    if (state.buffersDrawn)
        ResetClientArrays();

    // Restore what the last lists left: texturing, colour and bound texture.
    if (x1 < x0 || z1 < z0)
        return;
    const TerrainTile* stateTile = nullptr;
    const TerrainTile* textureTile = nullptr;
    // Searches backwards from the last tile in row order, the order of the plain tile loop. The
    // last tile that emitted anything gives texturing and colour; the last textured one gives the
    // bound texture, and the two may differ when the final tiles are plain.
    for (int z = z1; z >= z0 && !(stateTile && textureTile); --z)
        for (int x = x1; x >= x0 && !(stateTile && textureTile); --x) {
            // The tile array is indexed x first, unlike the height and word maps, which go z
            // first: with 64 tiles a side, tile (2, 3) is at 2 * 64 + 3 = 131.
            const TerrainTile& t = tiles_[size_t(x) * size_t(tiles) + size_t(z)];
            if (!t.valid)
                continue;
            if (!stateTile && t.listEnd.emittedAnything)
                stateTile = &t;
            if (!textureTile && t.listEnd.someTextured)
                textureTile = &t;
        }
    if (!stateTile)
        return;
    if (textureTile)
        gl::BindTextureCached(textureTile->listEnd.lastTexturedId);
    SetTexturing(stateTile->listEnd.lastTextured);
    Gl(&gl::FunctionTable::color3f, stateTile->listEnd.r, stateTile->listEnd.g, stateTile->listEnd.b);
}

void COpenGLTerrainRenderer::DrawTerrainChunk(const CTextureDB* textures, CTrackPOD* track, int cx, int cz,
                                              int fallback, TerrainDrawState& state)
{
    if (cx < 0 || cz < 0 || cx >= chunksPerSide_ || cz >= chunksPerSide_)
        return;
    // Taken before anything else because making the key also refreshes the sampled height ranges
    // of the tiles, which the early cull below reads.
    const uint32_t key = ChunkKey(track, cx, cz);
    Vec3f origin{};
    TileCornerToEye(4 * cx, 4 * cz, origin);
    const size_t chunkIndex = size_t(cx) * size_t(chunksPerSide_) + size_t(cz);
    auto tileAt = [this, cx, cz](int i, int j) -> const TerrainTile& {
        return tiles_[size_t(4 * cx + i) * size_t(tilesPerSide_) + size_t(4 * cz + j)];
    };
    // A chunk that is current skips straight to the test with its own height range. A stale one is
    // rebuilt if it may be seen.
    if (!chunks_[chunkIndex].valid || chunks_[chunkIndex].key != key) {
        if (sixteenBitTerrain_) {
            // Culled by the sampled heights the key has just refreshed, before any meshing.
            std::array<float, 16> low{}, high{};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    low[size_t(j * 4 + i)] = tileAt(i, j).fineLowest;
                    high[size_t(j * 4 + i)] = tileAt(i, j).fineHighest;
                }
            float lo = 0, hi = 0;
            // The 16 tile ranges are merged into one for the whole chunk. If that box is out of
            // view, the chunk stays stale without being meshed and is tried again in the next
            // pass.
            FloatRangeMinMax(low.data(), high.data(), 16, lo, hi);
            if (TileBoxOutsideFrustum(state.bounds, state.axes, origin, kChunkSize, lo, hi)) {
                CountCulled(1, 16);
                return;
            }
        }
        if (!BuildTerrainChunk(textures, track, cx, cz, fallback, key))
            return;
    }
    const TerrainChunk& chunk = chunks_[chunkIndex];
    // Tested with the range of the built chunk. Chunks that were already current and 8-bit terrain
    // have not been culled before this point.
    if (TileBoxOutsideFrustum(state.bounds, state.axes, origin, kChunkSize, chunk.lowest, chunk.highest)) {
        CountCulled(1, 16);
        return;
    }
    if (gl::IsPerfReadoutOn())
        ++gl::MutableFrameStats().chunksDrawn;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            gl::CountTile(tileAt(i, j).level);
    // One matrix, placed at the chunk's first corner, serves all 16 tiles; this is what a chunk
    // saves over separate tiles.
    LoadTransform(&origin, &model_.axes);
    if (chunk.buffer) {
        DrawChunkBuffer(chunk, state);
    } else if (chunk.list) {
        gl::CallListWithState(chunk.list, &chunk.listState);
        state.texturing = -1;
    }
}

void COpenGLTerrainRenderer::DrawTerrainTile(const CTextureDB* textures, CTrackPOD* track, int dataX,
                                             int dataZ, int drawnX, int drawnZ, int fallback,
                                             TerrainDrawState& state)
{
    // The tile has two places: its heights and textures come from (dataX, dataZ), while its
    // position and culling follow (drawnX, drawnZ). Inside the world the two are equal; in the
    // wrap ring they differ.
    Vec3f origin{};
    TileCornerToEye(drawnX, drawnZ, origin);
    // A stale tile that is out of view is dropped here, before the cost of building it. Tiles that
    // pass are tested again below with their built height range.
    if (sixteenBitTerrain_ && IsStaleTileHidden(track, dataX, dataZ, origin, 0)) {
        CountCulled(0, 1);
        return;
    }
    // The purpose is put back before the result is looked at, so that a failed build can't leave
    // the draw purpose set for later callers.
    const int saved = buildPurpose_;
    buildPurpose_ = kBuildDraw;
    int index = -1;
    const int built = BuildTerrainTile(textures, track, dataX, dataZ, fallback, index);
    buildPurpose_ = saved;
    if (!built)
        return;
    const TerrainTile& tile = tiles_[size_t(index)];
    if (TileBoxOutsideFrustum(state.bounds, state.axes, origin, kTileSize, tile.lowest, tile.highest)) {
        CountCulled(0, 1);
        return;
    }
    gl::CountTile(tile.level);
    LoadTransform(&origin, &model_.axes);
    if (tile.buffer) {
        DrawTileBuffer(tile, state);
    } else if (tile.terrainList) {
        gl::CallListWithState(tile.terrainList, &tile.listState);
        state.texturing = -1;
    }
}

// ---------------------------------------------------------------------------
// Grid lines

void COpenGLTerrainRenderer::DrawTerrainWire(const CTextureDB* textures, CTrackPOD* track, int n, int firstX,
                                             int firstZ, int fallback)
{
    int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    TileSpan(n, firstX, firstZ, x0, x1, z0, z1);
    if (fastPaths_) {
        DrawTerrainWireChunks(textures, track, x0, x1, z0, z1, fallback);
        return;
    }
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            int index = -1;
            if (!BuildTerrainTile(textures, track, x, z, fallback, index))
                continue;
            // The line list is compiled once per tile and kept with it. If no list name could be
            // had, wireList stays 0, the tile shows no lines, and the next pass tries again.
            if (tiles_[size_t(index)].wireList == 0) {
                const unsigned list = GenList();
                if (list != 0) {
                    gl::CountedNewList(list, gl::kCompile);
                    CompileTileWire(track, x, z);
                    gl::CountedEndList();
                    tiles_[size_t(index)].wireList = list;
                }
            }
            if (const unsigned list = tiles_[size_t(index)].wireList) {
                LoadTileMatrix(x, z);
                gl::CountedCallList(list);
            }
        }
}

void COpenGLTerrainRenderer::DrawTerrainWireChunks(const CTextureDB* textures, CTrackPOD* track, int x0,
                                                   int x1, int z0, int z1, int fallback)
{
    if (x1 < x0 || z1 < z0)
        return;
    // Saved after the early return above. The loops below leave by continue alone, so the restore
    // at the end is reached on every path from here.
    const int saved = buildPurpose_;
    buildPurpose_ = kBuildRecord;
    // Set here as well because a wire-only pass does not go through DrawTerrainTiles, which
    // otherwise sets it.
    sixteenBitTerrain_ = track && track->terrain.GetMode() != kTerrainTraditional8;
    FrustumBounds bounds;
    std::array<double, 9> axes{};
    BuildFrustumBounds(bounds, axes);
    struct Collected
    {
        int x, z, index;
    };
    std::vector<Collected> collected;
    std::vector<float> low, high;
    for (int cz = z0 / 4; cz <= z1 / 4; ++cz)
        for (int cx = x0 / 4; cx <= x1 / 4; ++cx) {
            collected.clear();
            low.clear();
            high.clear();
            for (int z = std::max(4 * cz, z0); z <= std::min(4 * cz + 3, z1); ++z)
                for (int x = std::max(4 * cx, x0); x <= std::min(4 * cx + 3, x1); ++x) {
                    if (sixteenBitTerrain_) {
                        Vec3f origin{};
                        TileCornerToEye(x, z, origin);
                        if (IsStaleTileHidden(track, x, z, origin, 0))
                            continue;
                    }
                    int index = -1;
                    if (!BuildTerrainTile(textures, track, x, z, fallback, index))
                        continue;
                    // The height ranges are kept for just the tiles that were collected, so the
                    // merged range below covers exactly those.
                    collected.push_back({x, z, index});
                    low.push_back(tiles_[size_t(index)].lowest);
                    high.push_back(tiles_[size_t(index)].highest);
                }
            if (collected.empty())
                continue;
            float lo = 0, hi = 0;
            FloatRangeMinMax(low.data(), high.data(), int(low.size()), lo, hi);
            Vec3f origin{};
            TileCornerToEye(4 * cx, 4 * cz, origin);
            // The box spans the full chunk even if the window cuts it. That can keep a chunk that
            // is not visible, but it does not drop one that is.
            if (TileBoxOutsideFrustum(bounds, axes, origin, kChunkSize, lo, hi))
                continue;
            for (const Collected& c : collected) {
                TerrainTile& tile = tiles_[size_t(c.index)];
                if (tile.wireList == 0) {
                    const unsigned list = GenList();
                    if (list != 0) {
                        // An unchanged vertex count after compiling means the list is empty, as
                        // when CompileTileWire finds no heights. It is kept and marked, so it is
                        // neither compiled again nor called.
                        const uint64_t before = gl::GetEmittedVertexCount();
                        gl::CountedNewList(list, gl::kCompile);
                        CompileTileWire(track, c.x, c.z);
                        gl::CountedEndList();
                        tile.wireList = list;
                        tile.wireEmpty = gl::GetEmittedVertexCount() == before ? 1 : 0;
                    }
                }
                if (tile.wireList == 0 || tile.wireEmpty)
                    continue;
                LoadTileMatrix(c.x, c.z);
                gl::CountedCallList(tile.wireList);
            }
        }
    buildPurpose_ = saved;
}

void COpenGLTerrainRenderer::CompileTileWire(CTrackPOD* track, int tileX, int tileZ)
{
    if (!track)
        return;
    CTerrainGrid& grid = track->terrain;
    // Draws k line strips of k points each, along x or along z. Heights are stored row by row in
    // z, at j * k + i. The two calls for a grid of k = 5 give 10 strips with 50 vertices.
    auto strip = [](int k, float spacing, const std::vector<float>& h, bool alongX) {
        for (int a = 0; a < k; ++a) {
            gl::CountedBegin(gl::kLineStrip);
            for (int b = 0; b < k; ++b) {
                const int i = alongX ? b : a, j = alongX ? a : b;
                gl::CountedVertex(float(i) * spacing, float(j) * spacing, h[size_t(j * k + i)]);
            }
            Gl(&gl::FunctionTable::end);
        }
    };
    if (grid.GetMode() != kTerrainTraditional8) {
        const int index = tileX >= 0 && tileZ >= 0 && tileX < tilesPerSide_ && tileZ < tilesPerSide_
                              ? tileX * tilesPerSide_ + tileZ
                              : -1;
        int level = 0;
        NeighbourLevels neighbours{};
        ChooseTileLods(track, tileX, tileZ, level, neighbours);
        // A tile that is already built has its own level, and that one wins over the level just
        // chosen. The lines then follow the surface that is drawn instead of cutting through it.
        if (index >= 0 && tiles_[size_t(index)].valid)
            level = tiles_[size_t(index)].level;
        TileMeshInput input;
        FillTileMeshInput(track, 0, input);
        const int k = SampleTileHeights(input, tileX, tileZ, level, neighbours, wireScratch_);
        // With fewer than two samples a side there is no line to draw, and the spacing below would
        // divide by zero. For k = 5 the spacing is 16384 / 4 = 4096, for k = 17 it is 1024.
        if (k < 2)
            return;
        const float spacing = float(int(kTileSize) / (k - 1));
        strip(k, spacing, wireScratch_, true);
        strip(k, spacing, wireScratch_, false);
        return;
    }
    const uint8_t* bytes = grid.GetHeights8();
    if (!bytes)
        return;
    // A tile of 4 cells has 5 by 5 corners. The & 255 wraps the far edge of the 256-wide map: in
    // tile 63 the last corner is 4 * 63 + 4 = 256, which reads column 0. A height byte of 10
    // becomes 1920.
    wireScratch_.resize(25);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            wireScratch_[size_t(j * 5 + i)] =
                float(int(bytes[size_t((4 * tileZ + j) & 255) * 256 + size_t((4 * tileX + i) & 255)]) * 192);
    strip(5, float(kTerrainCellUnits), wireScratch_, true);
    strip(5, float(kTerrainCellUnits), wireScratch_, false);
}

// ---------------------------------------------------------------------------
// Window list and immediate cells (no camera)

void COpenGLTerrainRenderer::FreeWindowList()
{
    DeleteList(windowList_.list);
    windowList_ = WindowList{};
}

int COpenGLTerrainRenderer::IsWindowListCurrent(const CTrackPOD* track, int n, int firstX, int firstZ,
                                                int fallback) const
{
    // The plain comparisons come first, so the hash of the window's cells is computed just when
    // everything else matches. Any further input to DrawWindowCells must be compared here and
    // stored in BuildWindowList, or an outdated list would be drawn.
    const WindowList& w = windowList_;
    return w.valid && w.list && track && n > 1 && w.firstX == firstX && w.firstZ == firstZ && w.n == n &&
                   w.fallback == fallback && w.showDetailStrength == (options_.showDetailStrength ? 1 : 0) &&
                   w.maskBlock == detailMaskBlock_ && w.key == HashTileCells(track, firstX, firstZ, n, true)
               ? 1
               : 0;
}

int COpenGLTerrainRenderer::BuildWindowList(const CTextureDB* textures, CTrackPOD* track, int n, int firstX,
                                            int firstZ, int fallback)
{
    if (!textures || !track || n <= 1 || !HasContextAndDevice())
        return 0;
    if (IsWindowListCurrent(track, n, firstX, firstZ, fallback))
        return 1;
    // Has to come before the new list is stored, since it would free that one too.
    FlushTerrainAndModelLists(); // drops the old window list too
    // Textures are loaded before the list is opened, because GL would record upload commands into
    // an open list instead of simply carrying them out.
    LoadCellTextures(textures, track, n, firstX, firstZ);
    const unsigned list = GenList();
    if (list == 0)
        return 0;
    // Compile mode records without drawing; DrawTerrainLayers calls the list afterwards, whether
    // it is new or was still current.
    gl::CountedNewList(list, gl::kCompile);
    SetTexturing(true);
    DrawWindowCells(textures, track, n, firstX, firstZ, fallback);
    gl::CountedEndList();
    windowList_.list = list;
    windowList_.valid = 1;
    windowList_.firstX = firstX;
    windowList_.firstZ = firstZ;
    windowList_.n = n;
    windowList_.key = HashTileCells(track, firstX, firstZ, n, true);
    windowList_.fallback = fallback;
    windowList_.showDetailStrength = options_.showDetailStrength ? 1 : 0;
    windowList_.maskBlock = detailMaskBlock_;
    return 1;
}

void COpenGLTerrainRenderer::DrawWindowCells(const CTextureDB* textures, const CTrackPOD* track, int n,
                                             int firstX, int firstZ, int fallback)
{
    if (!textures || !track || n < 2 || groundVertices_.size() < size_t(n) * size_t(n))
        return;
    const CTerrainGrid& grid = track->terrain;
    const int cells = grid.GetCells();
    const uint16_t* words = grid.GetTileMap();
    const int maskW = detailStrengthWidth_, maskH = detailStrengthHeight_;
    const bool tinted = !detailStrengthMask_.empty() && maskW > 0 && maskH > 0 &&
                        detailStrengthMask_.size() >= size_t(maskW) * size_t(maskH);
    // Neighbouring triangles with the same texture share one begin and end pair. GL allows no bind
    // or texturing switch between the two, so a run is closed before either happens.
    bool runOpen = false;
    unsigned runTexture = 0;
    auto endRun = [&runOpen] {
        if (runOpen)
            Gl(&gl::FunctionTable::end);
        runOpen = false;
    };
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            float r = 1, g = 1, b = 1;
            const int cx = firstX + x, cz = firstZ + z;
            if (tinted && cells > 0) {
                // Scales the cell to the strength mask: with 256 cells and a mask 64 wide, cell
                // 100 reads column 25. The product is taken in 64 bits against overflow. The clamp
                // gives cells outside the world the nearest edge value, so cell -8 becomes -2 and
                // then 0.
                const int sx = std::clamp(int(int64_t(cx) * maskW / cells), 0, maskW - 1);
                const int sz = std::clamp(int(int64_t(cz) * maskH / cells), 0, maskH - 1);
                ShadeTintFor(detailStrengthMask_[size_t(sz) * size_t(maskW) + size_t(sx)], r, g, b);
            }
            const bool outside = cx < 0 || cz < 0 || cx >= cells || cz >= cells || !words;
            const uint16_t word = outside ? 0 : words[size_t(cz) * size_t(cells) + size_t(cx)];
            // The low 12 bits of the word are the texture slot, 0 to 4095: word 0x3005 gives slot
            // 5. The whole word goes on to TexelCornersForWord, which places the texture on the
            // cell.
            const int slot = word & 0xFFF;
            const TextureDBEntry* entry = outside ? nullptr : textures->Get(slot);
            const bool textured = HasPixels(entry);
            for (const auto& corners : CellTriangles(x, z, n)) {
                const WindowVertex* v[3];
                bool near = true;
                for (size_t k = 0; k < 3; ++k) {
                    v[k] = &groundVertices_[CornerVertex(corners[k], x, z, n)];
                    near = near && v[k]->withinFar != 0;
                }
                // A triangle is dropped whole if one of its corners is beyond the far limit; it is
                // not clipped.
                if (!near)
                    continue;
                // The same size is given to TexelCornersForWord and divides its results again
                // below. An untextured cell has no width, so 64 stands in to keep the divisor from
                // being zero.
                const int size = textured ? entry->width : 64;
                std::array<int, 6> texels{};
                TexelCornersForWord(corners, word, texels, size);
                if (textured) {
                    const unsigned texture = GetTerrainTexture(textures, slot);
                    if (!runOpen || texture != runTexture) {
                        endRun();
                        SetTexturing(true);
                        gl::CountedBindTexture(gl::kTexture2D, texture);
                        gl::CountedBegin(gl::kTriangles);
                        runOpen = true;
                        runTexture = texture;
                    }
                    // Set for every triangle, because cells in the same run can have different
                    // tints. A colour change, unlike a bind, is allowed inside the run.
                    Gl(&gl::FunctionTable::color3f, r, g, b);
                } else {
                    // An untextured triangle ends the run and gets a begin and end pair of its
                    // own. Texturing is switched on again after it, ready for the next run.
                    endRun();
                    SetTexturing(false);
                    SetPaletteColour(fallback);
                    gl::CountedBegin(gl::kTriangles);
                }
                for (size_t k = 0; k < 3; ++k) {
                    Gl(&gl::FunctionTable::texCoord2f, float(texels[k * 2]) / float(size),
                       float(texels[k * 2 + 1]) / float(size));
                    gl::CountedVertex(v[k]->world[0], v[k]->world[1], v[k]->world[2]);
                }
                if (!textured) {
                    Gl(&gl::FunctionTable::end);
                    SetTexturing(true);
                }
            }
        }
    // The last run is still open here and must be closed before the caller ends the list.
    endRun();
}

void COpenGLTerrainRenderer::DrawWindowTriangle(const CTextureDB* textures, uint16_t word,
                                                const WindowVertex* const v[3],
                                                const std::array<int, 3>& corners, int fallback, int outside)
{
    // Expects texturing to be on at entry and leaves it on. Each triangle has its own bind and its
    // own begin and end pair, which is slower than the runs of DrawWindowCells but needs nothing
    // carried over between calls.
    if (v[0]->withinFar == 0 || v[1]->withinFar == 0 || v[2]->withinFar == 0)
        return;
    const int slot = word & 0xFFF;
    const TextureDBEntry* entry = outside || !textures ? nullptr : textures->Get(slot);
    const bool textured = HasPixels(entry);
    const int size = textured ? entry->width : 64;
    std::array<int, 6> texels{};
    TexelCornersForWord(corners, word, texels, size);
    if (textured) {
        gl::CountedBindTexture(gl::kTexture2D, GetTerrainTexture(textures, slot));
    } else {
        SetTexturing(false);
        SetPaletteColour(fallback);
    }
    gl::CountedBegin(gl::kTriangles);
    for (size_t k = 0; k < 3; ++k) {
        Gl(&gl::FunctionTable::texCoord2f, float(texels[k * 2]) / float(size),
           float(texels[k * 2 + 1]) / float(size));
        gl::CountedVertex(v[k]->world[0], v[k]->world[1], v[k]->world[2]);
    }
    Gl(&gl::FunctionTable::end);
    if (!textured)
        SetTexturing(true);
}

void COpenGLTerrainRenderer::DrawWindowEdge(const WindowVertex& a, const WindowVertex& b)
{
    // A line with one end beyond the far limit is left out whole, as the triangles are. The caller
    // sets colour and width beforehand.
    if (a.withinFar == 0 || b.withinFar == 0)
        return;
    gl::CountedBegin(gl::kLines);
    gl::CountedVertex(a.world[0], a.world[1], a.world[2]);
    gl::CountedVertex(b.world[0], b.world[1], b.world[2]);
    Gl(&gl::FunctionTable::end);
}

void COpenGLTerrainRenderer::DrawWindowCell(const CTextureDB* textures, const CTrackPOD* track, int x, int z,
                                            int n, int firstX, int firstZ, int textured, int wire,
                                            int fallback)
{
    // The cell needs vertices x + 1 and z + 1, so the last row and column of vertices start no
    // cell. The size test guards against vertices built for a smaller window.
    if (!track || n < 2 || groundVertices_.size() < size_t(n) * size_t(n) || x < 0 || z < 0 || x + 1 >= n ||
        z + 1 >= n)
        return;
    const CTerrainGrid& grid = track->terrain;
    const int cells = grid.GetCells();
    const uint16_t* words = grid.GetTileMap();
    const int cx = firstX + x, cz = firstZ + z;
    // A cell beyond the world, or a grid without a tile map, is drawn in the fallback colour. Its
    // grid lines are drawn all the same.
    const bool outside = cx < 0 || cz < 0 || cx >= cells || cz >= cells || !words;
    const uint16_t word = outside ? 0 : words[size_t(cz) * size_t(cells) + size_t(cx)];
    if (textured)
        for (const auto& corners : CellTriangles(x, z, n)) {
            const WindowVertex* v[3];
            for (size_t k = 0; k < 3; ++k)
                v[k] = &groundVertices_[CornerVertex(corners[k], x, z, n)];
            DrawWindowTriangle(textures, word, v, corners, fallback, outside ? 1 : 0);
        }
    if (wire)
        for (int k = 0; k < 4; ++k)
            DrawWindowEdge(groundVertices_[CornerVertex(k, x, z, n)],
                           groundVertices_[CornerVertex((k + 1) & 3, x, z, n)]);
}
