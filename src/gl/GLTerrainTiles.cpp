// The terrain tile cache of the OpenGL renderer and its binding to the shared
// tile mesher. Tiles (4 x 4 cells) and chunks (16 x 16 cells) are meshed once
// into a display list or a vertex buffer and kept with a key hashed from all
// their mesh depends on; a changed key is the only sign that the track was
// edited, so every visible tile can be re-keyed cheaply each frame.

#include "gl/GLCall.h"
#include "gl/GLClassicListSink.h"
#include "gl/OpenGLTerrainRenderer.h"

#include "art/ImageDecode.h"
#include "platform/Parallel.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <bitset>

namespace {

// Whether the tile's height hash was taken at these heights.
bool FineStampIsCurrent(const COpenGLTerrainRenderer::TerrainTile& tile, uint32_t version, int mode)
{
    // Version and mode are both compared, because the same height version read in another mode can
    // give other heights. Clearing fineStamped, as InvalidateTerrainTiles does, forces a new hash
    // even when the version has not moved.
    return tile.fineStamped && tile.fineVersion == version && tile.fineMode == mode;
}

// Takes the tile's height hash and range and stamps them with the heights they
// were taken at; returns the hash.
uint32_t StampFineHeights(COpenGLTerrainRenderer::TerrainTile& tile, const TileMeshInput& input,
                          const int32_t* fine, bool useFine, int x, int z, uint32_t version, int mode)
{
    // Writes to nothing but the tile it is given, which is what lets RefreshTileHeightHashes run
    // it on several threads, one tile per call. fineStamped is set along with version and mode, so
    // FineStampIsCurrent accepts the tile from here on.
    float lo = 0, hi = 0;
    tile.fineHash = HashTileHeights(input, fine, useFine, x, z, lo, hi);
    tile.fineLowest = lo;
    tile.fineHighest = hi;
    tile.fineVersion = version;
    tile.fineMode = mode;
    tile.fineStamped = true;
    return tile.fineHash;
}

// The 32-bit FNV offset basis and prime. The hashes here multiply first and then xor in a whole
// value rather than single bytes, so they are not interchangeable with a bytewise FNV of the same
// data.
constexpr uint32_t kFnvBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
// Side of one tile in mesh units, so a cell is 16384 / 4 = 4096 units wide. It places tiles inside
// a chunk and sizes the box for the frustum test.
constexpr int kTileUnits = 16384;
constexpr int kLodRangeTiles = 8;

// False both when there is no function table and when the entry was not loaded, so a caller can
// test an optional GL entry point before the first call through it.
bool HasFunction(std::function<void(int, unsigned*)> gl::FunctionTable::*fn)
{
    const gl::FunctionTable* t = gl::GetFunctionTable();
    return t && (t->*fn);
}

// True for modes beyond the two with a fine grid (kTerrainSpline16 and kTerrainFullMap); code that
// needs fine heights tests for those itself. A null track counts as not sixteen-bit and so takes
// the coarse path.
bool SixteenBit(const CTrackPOD* track)
{
    return track && track->terrain.GetMode() != kTerrainTraditional8;
}

struct TextureSizeData
{
    COpenGLTerrainRenderer* renderer;
    const CTextureDB* textures;
};

void SetUntexturedColour(const std::array<uint32_t, 256>& palette, int fallback, TileMeshInput& input)
{
    // The index is wrapped to 0..255, so an out-of-range fallback still reads inside the palette.
    // Entries are packed as 0xRRGGBB: 0xFF8000 becomes 1.0, 0.502, 0.0.
    const uint32_t c = palette[size_t(fallback) & 255];
    input.untexturedColour = {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f,
                              float(c & 255) / 255.0f};
}

} // namespace

// ---------------------------------------------------------------------------
// Mesher binding

int TerrainTextureSizeCallback(COpenGLTerrainRenderer* renderer, const CTextureDB* textures, int index, int& width,
                               int& height, unsigned& name)
{
    // On a 0 return the three outputs are left as they were, so the caller must not read them. An
    // entry without pixels counts as missing. On success the name may still be 0, for instance
    // when there is no renderer to supply a texture.
    const TextureDBEntry* entry = textures ? textures->Get(index) : nullptr;
    if (!entry || entry->width <= 0 || entry->height <= 0 || entry->pixels.empty())
        return 0;
    width = entry->width;
    height = entry->height;
    name = renderer ? renderer->GetTerrainTexture(textures, index) : 0;
    return 1;
}

int32_t CoarseHeightCallback(const CTerrainGrid& grid, int x, int z)
{
    return grid.GetHeight16(x, z);
}

// Takes the grid as non-const, unlike the coarse callback: reading a fine height may fill caches
// inside the grid, so calls must not run on several threads at once.
int32_t FineHeightCallback(CTerrainGrid& grid, int x, int z)
{
    return grid.GetFineHeight(x, z);
}

void TexelCornersForWord(const std::array<int, 3>& corners, uint16_t word, std::array<int, 6>& out, int textureSize)
{
    // The result is interleaved as s0, t0, s1, t1, s2, t2, and the int conversion drops the
    // fraction: a corner at 63.9 is reported as 63.
    std::array<int, 3> ids = corners;
    std::array<float, 3> s{}, t{};
    MapTileUVCorners(ids, word, s, t, textureSize);
    for (size_t i = 0; i < 3; ++i) {
        out[i * 2] = int(s[i]);
        out[i * 2 + 1] = int(t[i]);
    }
}

void ShadeTintFor(uint8_t shade, float& r, float& g, float& b)
{
    ShadeTint(shade, r, g, b);
}

void MeshTerrainTileCoarse(COpenGLTerrainRenderer* renderer, const CTextureDB* textures, CTrackPOD* track,
                           int tileX, int tileZ, int fallback, TriangleList& out)
{
    // Cleared before the null checks, so a failed call leaves an empty list and not the previous
    // tile's triangles.
    out.clear();
    if (!renderer || !track)
        return;
    CTerrainGrid& grid = track->terrain;
    TileMeshInput input;
    input.heightBytes = grid.GetHeights8();
    input.textureWords = grid.GetTileMap();
    input.heightScale = 192;
    input.tileSize = 4;
    input.shadeWorldSize = track->GetWorldCells();
    input.worldCells = track->GetWorldCells();
    const std::vector<uint8_t>& mask = renderer->GetDetailStrengthMask();
    // The input borrows the renderer's mask without copying it. That holds because the input lives
    // no longer than this call; an empty mask leaves the shade map fields at their defaults.
    if (!mask.empty()) {
        input.shadeMap = mask.data();
        input.shadeMapWidth = renderer->DetailStrengthWidth();
        input.shadeMapHeight = renderer->DetailStrengthHeight();
    }
    SetUntexturedColour(renderer->GetPalette(), fallback, input);
    input.textureInfo = [renderer, textures](int slot, int& w, int& h, unsigned& id) {
        return TerrainTextureSizeCallback(renderer, textures, slot, w, h, id) != 0;
    };
    MeshTileCoarse(input, tileX, tileZ, out);
}

// ---------------------------------------------------------------------------
// Arrays and objects

int COpenGLTerrainRenderer::EnsureTileArrays(int cells)
{
    // Both accepted sizes divide evenly by 4 and 16: 256 cells give 64 x 64 tiles and 16 x 16
    // chunks, 512 give 128 x 128 and 32 x 32. A refused size leaves the present arrays alone.
    if (cells != 256 && cells != 512)
        return 0;
    // The same size again keeps the arrays and with them the meshes already cached; edits are
    // caught by the keys, not here.
    if (cells == tileWorldCells_ && !tiles_.empty() && !chunks_.empty())
        return 1;
    // Must come before the assignments below, which overwrite the records holding the GL names. It
    // also zeroes the side counts, so if allocation fails the range checks in the build methods
    // turn down each index.
    FreeTileArrays();
    try {
        tiles_.assign(size_t(cells / 4) * size_t(cells / 4), TerrainTile{});
        chunks_.assign(size_t(cells / 16) * size_t(cells / 16), TerrainChunk{});
    } catch (const std::bad_alloc&) {
        // The first array may have been allocated before the second failed; both are dropped so
        // that the cache is either complete or empty.
        tiles_ = {};
        chunks_ = {};
        return 0;
    }
    tileWorldCells_ = cells;
    tilesPerSide_ = cells / 4;
    chunksPerSide_ = cells / 16;
    return 1;
}

void COpenGLTerrainRenderer::FreeTileArrays()
{
    // Has to run while the tile and chunk records still exist, since they hold the names of the GL
    // objects.
    FlushTerrainAndModelLists();
    tiles_ = {};
    chunks_ = {};
    tileWorldCells_ = tilesPerSide_ = chunksPerSide_ = 0;
    cellLowest_ = {};
    cellHighest_ = {};
    cellRangesValid_ = false;
    cellRangesTrack_ = nullptr;
    cellRangesMode_ = -1;
    cellRangesCells_ = 0;
    cellRangesVersion_ = 0;
    FreeWaterStrengthMask();
}

void COpenGLTerrainRenderer::DeleteBuffer(unsigned name)
{
    // Name 0 means no buffer. A GL call needs a current context, which is why FreeChunkLists asks
    // for one before it starts deleting.
    if (name != 0 && contextCurrent_)
        Gl(&gl::FunctionTable::deleteBuffers, 1, &name);
}

void COpenGLTerrainRenderer::FreeChunkObjects(int chunk)
{
    if (chunk < 0 || size_t(chunk) >= chunks_.size())
        return;
    TerrainChunk& c = chunks_[size_t(chunk)];
    DeleteList(c.list);
    DeleteBuffer(c.buffer);
    // Resets the whole record, key and height range included, where FreeTileObjects clears chosen
    // fields.
    c = TerrainChunk{};
}

void COpenGLTerrainRenderer::FreeTileBuffer(int tile)
{
    if (tile < 0 || size_t(tile) >= tiles_.size())
        return;
    // Drops the buffer and its batches but leaves the display lists, key and valid flag, so it
    // suits replacing the buffer in the middle of a build.
    TerrainTile& t = tiles_[size_t(tile)];
    DeleteBuffer(t.buffer);
    t.buffer = 0;
    t.batches = {};
    t.batchCount = 0;
}

void COpenGLTerrainRenderer::FreeTileObjects(TerrainTile& t)
{
    // The height stamp (fineHash, its range, version and mode) is kept on purpose: it depends on
    // the track's heights and not on GL objects, so a rebuild need not hash again. The old key
    // stays too, but valid = 0 keeps it from matching.
    DeleteList(t.terrainList);
    DeleteList(t.wireList);
    DeleteList(t.waterLinesList);
    DeleteList(t.waterQuadsList);
    DeleteBuffer(t.buffer);
    t.terrainList = t.wireList = t.waterLinesList = t.waterQuadsList = 0;
    // A tile found dry is looked at again once it is rebuilt.
    t.waterLinesEmpty = t.waterQuadsEmpty = 0;
    t.buffer = 0;
    t.batches = {};
    t.batchCount = 0;
    t.valid = 0;
}

void COpenGLTerrainRenderer::FreeChunkLists()
{
    // Switching contexts is done just when some record really holds an object; with nothing to
    // delete the loops below merely reset the records.
    const bool any =
        std::any_of(tiles_.begin(), tiles_.end(),
                    [](const TerrainTile& t) {
                        return t.terrainList || t.wireList || t.waterLinesList || t.waterQuadsList || t.buffer;
                    }) ||
        std::any_of(chunks_.begin(), chunks_.end(), [](const TerrainChunk& c) { return c.list || c.buffer; });
    if (any)
        MakeContextCurrentForDelete();
    for (TerrainTile& t : tiles_)
        FreeTileObjects(t);
    for (size_t i = 0; i < chunks_.size(); ++i)
        FreeChunkObjects(int(i));
}

void COpenGLTerrainRenderer::InvalidateTerrainTiles()
{
    // Frees no mesh and leaves valid set. The next key request hashes the heights anew, and a tile
    // is rebuilt only if its key then comes out different, so an unneeded call costs hashing but
    // no meshing.
    cellRangesValid_ = false;
    for (TerrainTile& t : tiles_)
        t.fineStamped = false;
}

// ---------------------------------------------------------------------------
// Keys

uint32_t COpenGLTerrainRenderer::HashTileCells(const CTrackPOD* track, int x0, int z0, int n, bool withVersion) const
{
    if (!track)
        return 0;
    const CTerrainGrid& grid = track->terrain;
    const int cells = grid.GetCells();
    const uint8_t* heights = grid.GetHeights8();
    const uint16_t* words = grid.GetTileMap();
    uint32_t h = kFnvBasis;
    if (heights && words && cells > 0)
        for (int r = 0; r < n; ++r) {
            // Wraps at the world's edge, which requires a power-of-two side. With 256 cells, the
            // last tile starts at cell 252 and its fifth row is 256 & 255 = 0. Callers pass n = 5
            // for a 4-cell tile because its far edge uses the heights of the next row and column.
            const int z = (z0 + r) & (cells - 1);
            for (int c = 0; c < n; ++c) {
                const int x = (x0 + c) & (cells - 1);
                const size_t at = size_t(z) * size_t(cells) + size_t(x);
                h = (h * kFnvPrime) ^ heights[at];
                h = (h * kFnvPrime) ^ words[at];
            }
        }
    // The water level goes into the key of each tile, so changing it makes the whole terrain cache
    // stale.
    h = (h * kFnvPrime) ^ uint32_t(track->GetWaterLevel());
    const int mode = grid.GetMode();
    // The height version changes for the whole grid at once, so including it would make one edit
    // invalidate every tile. FineTileKey therefore passes withVersion = false and mixes in a hash
    // of the tile's own heights instead.
    if (mode != 0) {
        h = (h * kFnvPrime) ^ uint32_t(mode);
        if (withVersion)
            h = (h * kFnvPrime) ^ grid.GetHeightsVersion();
    }
    return h;
}

void COpenGLTerrainRenderer::ChooseTileLods(const CTrackPOD* track, int x, int z, int& level,
                                            NeighbourLevels& neighbours) const
{
    // Levels of detail apply to just the two modes with a fine grid; for others the choosers are
    // called with enabled = false. Without a track the renderer's own world size is used.
    const int mode = track ? int(track->terrain.GetMode()) : 0;
    const bool enabled = mode == kTerrainSpline16 || mode == kTerrainFullMap;
    const int cells = track ? track->GetWorldCells() : worldCells_;
    std::array<int, 2> centre{};
    if (terrainWindow_.n > 0) {
        centre = {terrainWindow_.centreX, terrainWindow_.centreZ};
    } else {
        // Without a terrain window yet: the camera's cell (its position is in 1/64 cell).
        centre = {cameraX_ >> 6, cameraY_ >> 6};
    }
    // x and z are tile indices while the centre is in cells; the 4 passed along is the tile's side
    // in cells. The last argument differs between the calls: the side in cells here, the side in
    // tiles (cells / 4, so 128 for 512) below.
    level = ChooseTileLod(enabled, x, z, centre[0], centre[1], 4, kLodRangeTiles, cells);
    neighbours = ChooseNeighbourLods(enabled, x, z, centre[0], centre[1], 4, kLodRangeTiles, cells / 4);
}

uint32_t COpenGLTerrainRenderer::FineTileKey(CTrackPOD* track, int x, int z, int index, int& level,
                                            NeighbourLevels& neighbours)
{
    // Set before the null check so that the caller gets level 0 and default neighbours even
    // without a track.
    level = 0;
    neighbours = {};
    if (!track)
        return 0;
    CTerrainGrid& grid = track->terrain;
    const int mode = grid.GetMode();
    uint32_t fineHash = 0;
    // An index outside the array, such as the -1 from TileKey, gives no tile. The hash is then
    // taken into a scratch record and thrown away, so it is computed again on each request.
    TerrainTile* tile = index >= 0 && size_t(index) < tiles_.size() ? &tiles_[size_t(index)] : nullptr;
    const uint32_t version = grid.GetHeightsVersion();
    // The costly part of the key, hashing fine heights, is skipped while the stamp is current;
    // this is what makes re-keying cheap. As a side effect a stale tile also gets a fresh
    // fineLowest and fineHighest, on which IsStaleTileHidden relies.
    if (!tile || !FineStampIsCurrent(*tile, version, mode)) {
        TileMeshInput input;
        FillTileMeshInput(track, 0, input);
        const bool useFine = mode == kTerrainSpline16 || mode == kTerrainFullMap;
        const int32_t* fine = useFine ? grid.GetFineHeights() : nullptr;
        TerrainTile scratch;
        fineHash = StampFineHeights(tile ? *tile : scratch, input, fine, useFine, x, z, version, mode);
    } else {
        fineHash = tile->fineHash;
    }
    ChooseTileLods(track, x, z, level, neighbours);
    const uint32_t base = HashTileCells(track, 4 * x, 4 * z, 5, false);
    // Besides heights and textures the key covers the level and which neighbours are coarser,
    // since the seams depend on them. A tile is thus rebuilt when the camera changes its level or
    // a neighbour's, without any edit. The level and neighbours handed back are the ones hashed,
    // so meshing with them matches the key.
    return uint32_t(CoarseNeighbourMask(level, neighbours)) ^
           ((((base * kFnvPrime) ^ fineHash) * kFnvPrime ^ uint32_t(level)) * kFnvPrime);
}

int COpenGLTerrainRenderer::RefreshTileHeightHashes(CTrackPOD* track, int x0, int x1, int z0, int z1,
                                                    int workers)
{
    // Returns the number of tiles hashed here. 0 does not mean failure: the tiles may be current,
    // or too few to be worth threads, and FineTileKey hashes the remaining ones on demand.
    if (!SixteenBit(track) || tiles_.empty())
        return 0;
    CTerrainGrid& grid = track->terrain;
    const int mode = grid.GetMode();
    const uint32_t version = grid.GetHeightsVersion();
    // The range is inclusive and is cut to the world; one lying wholly outside ends up empty and
    // the loops do not run.
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, tilesPerSide_ - 1);
    z1 = std::min(z1, tilesPerSide_ - 1);
    std::vector<int>& stale = staleTileScratch_;
    stale.clear();
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
            const int index = x * tilesPerSide_ + z;
            const TerrainTile& t = tiles_[size_t(index)];
            if (!FineStampIsCurrent(t, version, mode))
                stale.push_back(index);
        }
    // A few edited tiles are hashed as they are asked for.
    constexpr int kManyTiles = 256;
    if (int(stale.size()) < kManyTiles)
        return 0;
    TileMeshInput input;
    // Built once on this thread and then shared by the workers, as is the fine grid pointer;
    // fetching that grid inside the workers could have them build it at the same time.
    FillTileMeshInput(track, 0, input);
    const bool useFine = mode == kTerrainSpline16 || mode == kTerrainFullMap;
    const int32_t* fine = useFine ? grid.GetFineHeights() : nullptr;
    // Without the fine grid the heights come one by one from the grid, which
    // may build caches: that stays with the lazy path on this thread.
    if (useFine && !fine)
        return 0;
    platform::ForEachBand(
        int(stale.size()),
        [&](int begin, int end) {
            for (int k = begin; k < end; ++k) {
                const int index = stale[size_t(k)];
                // Splits the index back into tile coordinates, x being the major one: with 128
                // tiles per side, index 650 is x = 5, z = 10. An index occurs once in the stale
                // list, so no two workers write to the same tile.
                StampFineHeights(tiles_[size_t(index)], input, fine, useFine, index / tilesPerSide_,
                                 index % tilesPerSide_, version, mode);
            }
        },
        workers, kManyTiles);
    return int(stale.size());
}

uint32_t COpenGLTerrainRenderer::TileKey(CTrackPOD* track, int x, int z)
{
    if (!SixteenBit(track))
        return HashTileCells(track, 4 * x, 4 * z, 5, true);
    int level = 0;
    NeighbourLevels neighbours{};
    // Tiles outside the world get -1, as x * tilesPerSide_ + z could otherwise land on some other
    // tile's record and stamp it with the wrong heights.
    const int index = x >= 0 && z >= 0 && x < tilesPerSide_ && z < tilesPerSide_ ? x * tilesPerSide_ + z : -1;
    return FineTileKey(track, x, z, index, level, neighbours);
}

uint32_t COpenGLTerrainRenderer::ChunkKey(CTrackPOD* track, int cx, int cz)
{
    // Folds in 16 tile keys, so a change of height, texture, level or seam in one tile makes the
    // whole chunk stale. The tiles are taken in a fixed order, row by row, because the hash
    // depends on it.
    uint32_t h = kFnvBasis;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            h = (h * kFnvPrime) ^ TileKey(track, 4 * cx + i, 4 * cz + j);
    return h;
}

// ---------------------------------------------------------------------------
// Meshing

void COpenGLTerrainRenderer::FillTileMeshInput(CTrackPOD* track, int fallback, TileMeshInput& input)
{
    // Starts from a fresh input so nothing carries over from an earlier track. The callbacks hold
    // a bare pointer to the track's grid, and the input must not outlive it. textureInfo stays
    // unset: the height users do without it and MeshTerrainTileLod adds its own.
    input = TileMeshInput{};
    if (!track)
        return;
    CTerrainGrid* grid = &track->terrain;
    input.heightBytes = grid->GetHeights8();
    input.textureWords = grid->GetTileMap();
    input.heightScale = 192;
    input.tileSize = 4;
    input.shadeWorldSize = track->GetWorldCells();
    input.worldCells = track->GetWorldCells();
    if (!detailStrengthMask_.empty()) {
        input.shadeMap = detailStrengthMask_.data();
        input.shadeMapWidth = detailStrengthWidth_;
        input.shadeMapHeight = detailStrengthHeight_;
    }
    SetUntexturedColour(palette_, fallback, input);
    input.coarseHeight = [grid](int x, int z) { return CoarseHeightCallback(*grid, x, z); };
    const int mode = grid->GetMode();
    if (mode == kTerrainSpline16 || mode == kTerrainFullMap)
        input.fineHeight = [grid](int x, int z) { return FineHeightCallback(*grid, x, z); };
}

void COpenGLTerrainRenderer::MeshTerrainTileLod(const CTextureDB* textures, CTrackPOD* track, int x, int z, int level,
                                                const NeighbourLevels& neighbours, int fallback, TriangleList& out)
{
    out.clear();
    if (!track)
        return;
    TileMeshInput input;
    // Level and neighbours come from the caller instead of being chosen here, so that
    // BuildTerrainTile can mesh with exactly those that went into its key.
    FillTileMeshInput(track, fallback, input);
    input.textureInfo = [this, textures](int slot, int& w, int& h, unsigned& id) {
        return TerrainTextureSizeCallback(this, textures, slot, w, h, id) != 0;
    };
    // heightScratch_ is a member lent to the mesher as working space, so one renderer must not
    // mesh two tiles at the same time.
    MeshTile(input, x, z, level, neighbours, out, &heightScratch_);
}

void COpenGLTerrainRenderer::MeshTerrainTile(const CTextureDB* textures, CTrackPOD* track, int x, int z,
                                             int fallback, TriangleList& out)
{
    out.clear();
    if (SixteenBit(track)) {
        int level = 0;
        NeighbourLevels neighbours{};
        // Uses the same choice as FineTileKey, so the mesh agrees with the key as long as the
        // camera and terrain window do not move in between.
        ChooseTileLods(track, x, z, level, neighbours);
        MeshTerrainTileLod(textures, track, x, z, level, neighbours, fallback, out);
    } else {
        MeshTerrainTileCoarse(this, textures, track, x, z, fallback, out);
    }
}

void COpenGLTerrainRenderer::CompileTriangles(const TriangleList& triangles, int fallback)
{
    // Meant to run between CountedNewList and CountedEndList, so that the GL calls of the sink are
    // recorded in the open list.
    GLClassicListSink sink(palette_[size_t(fallback) & 255]);
    EmitTriangleList(triangles, sink);
}

void COpenGLTerrainRenderer::LoadCellTextures(const CTextureDB* textures, const CTrackPOD* track, int m, int x0,
                                              int z0)
{
    // m counts grid points, not cells: 5 covers the 4 cells of a tile and 17 the 16 of a chunk.
    // The builders call this before opening a display list, because a texture upload issued while
    // a list is open would be recorded into it.
    if (m <= 1 || !textures || !track)
        return;
    const CTerrainGrid& grid = track->terrain;
    const int cells = grid.GetCells();
    const uint16_t* words = grid.GetTileMap();
    if (!words)
        return;
    std::bitset<4096> seen;
    for (int z = z0; z < z0 + m - 1; ++z)
        for (int x = x0; x < x0 + m - 1; ++x) {
            // Cells beyond the edge are skipped here, not wrapped as in HashTileCells.
            if (x < 0 || z < 0 || x >= cells || z >= cells)
                continue;
            // The low 12 bits of a word are the texture slot, giving 4096 values, the size of the
            // bitset: word 0x3005 asks for slot 5. The set keeps a slot used by many cells from
            // being requested more than once.
            const int slot = words[size_t(z) * size_t(cells) + size_t(x)] & 0xFFF;
            if (seen.test(size_t(slot)))
                continue;
            seen.set(size_t(slot));
            GetTerrainTexture(textures, slot);
        }
}

// ---------------------------------------------------------------------------
// Buffers

int COpenGLTerrainRenderer::UploadBuffer(const TriangleList& triangles, unsigned& name,
                                         std::vector<TileBatch>& batches)
{
    // Stays 0 until the upload has succeeded, and batches is not touched on failure. A 0 return
    // tells the caller to fall back to a display list.
    name = 0;
    if (!buffersAvailable_ || !contextCurrent_ || !HasFunction(&gl::FunctionTable::genBuffers))
        return 0;
    uploadFloats_.clear();
    uploadBatches_.clear();
    if (BuildTileVertexArray(triangles, uploadFloats_, uploadBatches_) <= 0)
        return 0;
    unsigned buffer = 0;
    Gl(&gl::FunctionTable::genBuffers, 1, &buffer);
    if (buffer == 0)
        return 0;
    // Errors raised before the upload are not the upload's.
    for (int i = 0; i < 8 && Gl(&gl::FunctionTable::getError) != 0; ++i) {
    }
    Gl(&gl::FunctionTable::bindBuffer, gl::kArrayBuffer, buffer);
    Gl(&gl::FunctionTable::bufferData, gl::kArrayBuffer, std::ptrdiff_t(uploadFloats_.size() * sizeof(float)),
       static_cast<const void*>(uploadFloats_.data()), gl::kStaticDraw);
    // bufferData reports lack of memory through the GL error state alone, so this is the one sign
    // that the buffer has no usable contents.
    const unsigned error = Gl(&gl::FunctionTable::getError);
    // Unbound before the error is looked at, so both outcomes leave no buffer bound; with one
    // bound, later client-side vertex arrays would be read as offsets into it.
    Gl(&gl::FunctionTable::bindBuffer, gl::kArrayBuffer, 0u);
    if (error != 0) {
        Gl(&gl::FunctionTable::deleteBuffers, 1, &buffer);
        return 0;
    }
    // Copied, not moved, so the scratch vector keeps its capacity for the next upload.
    batches = uploadBatches_;
    name = buffer;
    return 1;
}

int COpenGLTerrainRenderer::UploadTileBuffer(const TriangleList& triangles, int tile)
{
    // The old buffer goes first, even if the new upload then fails; the tile is left without a
    // buffer and the caller compiles a list.
    FreeTileBuffer(tile);
    if (tile < 0 || size_t(tile) >= tiles_.size())
        return 0;
    TerrainTile& t = tiles_[size_t(tile)];
    unsigned name = 0;
    std::vector<TileBatch> batches;
    if (!UploadBuffer(triangles, name, batches))
        return 0;
    t.buffer = name;
    t.batchCount = int32_t(batches.size());
    t.batches = std::move(batches);
    // The state the drawing pass leaves behind after this buffer.
    const TriangleRecord& last = triangles.back();
    // Taken from the last triangle in drawing order, so the list must already be in its final
    // order. The colour is that of the last vertex, which is what GL keeps as current colour.
    t.bufferTextured = int32_t(last.textured);
    t.bufferColour = {last.v[2].r, last.v[2].g, last.v[2].b};
    t.bufferHasTexture = 0;
    t.bufferTexture = 0;
    // Searches backwards because untextured triangles may follow the last textured one: after
    // textures 7 and 9 and then a plain triangle, bufferTexture is 9 while bufferTextured is 0.
    for (auto it = triangles.rbegin(); it != triangles.rend(); ++it)
        if (it->textured) {
            t.bufferHasTexture = 1;
            t.bufferTexture = it->textureId;
            break;
        }
    return 1;
}

int COpenGLTerrainRenderer::UploadChunkBuffer(const TriangleList& triangles, TerrainChunk& chunk)
{
    unsigned name = 0;
    std::vector<TileBatch> batches;
    if (!UploadBuffer(triangles, name, batches))
        return 0;
    chunk.buffer = name;
    chunk.batchCount = int32_t(batches.size());
    chunk.batches = std::move(batches);
    return 1;
}

// ---------------------------------------------------------------------------
// Building

int COpenGLTerrainRenderer::BuildTerrainTile(const CTextureDB* textures, CTrackPOD* track, int x, int z,
                                             int fallback, int& index)
{
    if (x < 0 || z < 0 || x >= tilesPerSide_ || z >= tilesPerSide_)
        return 0;
    // index is written once the coordinates have passed the range check; on an early 0 the
    // caller's value is unchanged.
    index = x * tilesPerSide_ + z;
    TerrainTile& t = tiles_[size_t(index)];
    uint32_t key = 0;
    int level = 0;
    NeighbourLevels neighbours{};
    if (SixteenBit(track))
        key = FineTileKey(track, x, z, index, level, neighbours);
    else
        key = HashTileCells(track, 4 * x, 4 * z, 5, true);
    // A tile built for its record alone has a valid key but no list or buffer. That is enough
    // while its chunk is drawn, but when the tile itself is to be drawn it must be built again
    // despite the matching key.
    const bool missingGeometry = buildPurpose_ == kBuildDraw && t.terrainList == 0 && t.buffer == 0;
    if (t.valid && t.tileX == x && t.tileZ == z && t.key == key && !missingGeometry)
        return 1;

    ++gl::MutableFrameStats().tilesRebuilt;
    // BuildTerrainChunk compares this counter before and after a call to learn whether
    // tileScratch_ holds a new mesh, so it must change on each rebuild and not on a cache hit.
    ++tileRebuilds_;
    // Also clears valid, so if the build gives up below the tile is tried again on the next
    // request.
    FreeTileObjects(t);

    LoadCellTextures(textures, track, 5, 4 * x, 4 * z);
    if (SixteenBit(track))
        MeshTerrainTileLod(textures, track, x, z, level, neighbours, fallback, tileScratch_);
    else
        MeshTerrainTileCoarse(this, textures, track, x, z, fallback, tileScratch_);
    t.level = level;
    // Read before the sort further down, so the end state describes the mesher's order of
    // triangles.
    t.listEnd = GetTriangleListEndState(tileScratch_);
    GetTriangleHeightRange(tileScratch_, t.lowest, t.highest);

    int triangles = 0;
    // With fast paths on, a record build stops here: no sort and no GL object. The mesh stays in
    // tileScratch_ in mesher order for the chunk to take, and triangleCount becomes 0.
    if (!(fastPaths_ && buildPurpose_ == kBuildRecord)) {
        if (fastPaths_)
            SortTrianglesByTexture(tileScratch_);
        if (!(useVBO_ && UploadTileBuffer(tileScratch_, index))) {
            const unsigned list = GenList();
            if (list == 0)
                return 0;
            gl::CountedNewList(list, gl::kCompile);
            if (fastPaths_)
                gl::BeginListTextureTracking();
            // Recorded into the list, so that replaying it does not depend on whether texturing
            // was on beforehand.
            Gl(&gl::FunctionTable::enable, gl::kTexture2D);
            CompileTriangles(tileScratch_, fallback);
            if (fastPaths_)
                t.listState = gl::EndListTextureTracking();
            gl::CountedEndList();
            t.terrainList = list;
        }
        triangles = int(tileScratch_.size());
    }
    t.triangleCount = triangles;
    t.tileX = x;
    t.tileZ = z;
    // Key and valid are stored last, after the geometry exists, so a failed build cannot pass for
    // a finished one.
    t.key = key;
    t.valid = 1;
    return 1;
}

int COpenGLTerrainRenderer::BuildTerrainChunk(const CTextureDB* textures, CTrackPOD* track, int cx, int cz,
                                              int fallback, uint32_t key)
{
    if (cx < 0 || cz < 0 || cx >= chunksPerSide_ || cz >= chunksPerSide_)
        return 0;
    // Chunks are indexed like tiles, with x as the major coordinate. The old objects are released
    // first, so the chunk has nothing to draw if a later step returns 0.
    const int chunkIndex = cx * chunksPerSide_ + cz;
    FreeChunkObjects(chunkIndex);
    // A tile rebuilt for its record has just been meshed exactly as the chunk
    // needs it (same level and seams, mesher order): its mesh is kept for the
    // chunk instead of being made a second time.
    std::array<bool, 16> meshed{};
    {
        // The loops end through ok rather than a return, so the saved purpose is put back on
        // failure too; otherwise later tile builds would go on producing records without geometry.
        const int saved = buildPurpose_;
        buildPurpose_ = kBuildRecord;
        bool ok = true;
        for (int j = 0; j < 4 && ok; ++j)
            for (int i = 0; i < 4 && ok; ++i) {
                int index = 0;
                const uint32_t rebuilds = tileRebuilds_;
                ok = BuildTerrainTile(textures, track, 4 * cx + i, 4 * cz + j, fallback, index) != 0;
                const size_t k = size_t(j * 4 + i);
                // A tile that was already current returns 1 without meshing, and tileScratch_ then
                // still holds some earlier tile. The swap hands the mesh over without a copy and
                // gives tileScratch_ an old list to reuse.
                meshed[k] = ok && tileRebuilds_ != rebuilds;
                if (meshed[k])
                    chunkTileMeshes_[k].swap(tileScratch_);
            }
        buildPurpose_ = saved;
        if (!ok)
            return 0;
    }
    LoadCellTextures(textures, track, 17, 16 * cx, 16 * cz);
    chunkScratch_.clear();
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            TriangleList& tile = chunkTileMeshes_[size_t(j * 4 + i)];
            // The slot still holds a mesh from an earlier chunk when the tile was not rebuilt, so
            // it has to be filled before it is appended.
            if (!meshed[size_t(j * 4 + i)])
                MeshTerrainTile(textures, track, 4 * cx + i, 4 * cz + j, fallback, tile);
            // Tile meshes start at their own corner; the offset moves them into chunk space. The
            // tile at i = 3, j = 1 is shifted by 49152 and 16384.
            AppendTrianglesOffset(chunkScratch_, tile, float(kTileUnits * i), float(kTileUnits * j));
        }
    TerrainChunk& c = chunks_[size_t(chunkIndex)];
    GetTriangleHeightRange(chunkScratch_, c.lowest, c.highest);
    // Sorting after the append brings together triangles of one texture from the 16 tiles, which
    // sorting tile by tile could not do.
    SortTrianglesByTexture(chunkScratch_);
    c.triangleCount = int(chunkScratch_.size());
    if (!(useVBO_ && UploadChunkBuffer(chunkScratch_, c))) {
        const unsigned list = GenList();
        if (list == 0)
            return 0;
        gl::CountedNewList(list, gl::kCompile);
        gl::BeginListTextureTracking();
        Gl(&gl::FunctionTable::enable, gl::kTexture2D);
        CompileTriangles(chunkScratch_, fallback);
        c.listState = gl::EndListTextureTracking();
        gl::CountedEndList();
        c.list = list;
    }
    // The caller's key is stored unchecked, so it should be the ChunkKey of this same chunk and
    // frame. It is reached just when a buffer or list was made.
    c.key = key;
    c.valid = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Height ranges, visibility of stale tiles, the detail-strength mask

int COpenGLTerrainRenderer::GetCellHeightRanges(CTrackPOD* track, const int32_t*& lowest, const int32_t*& highest)
{
    // The pointers handed out refer to the renderer's own arrays and hold until the ranges are
    // next rebuilt or the tile arrays are freed. On failure both are null.
    lowest = highest = nullptr;
    if (!track)
        return 0;
    CTerrainGrid& grid = track->terrain;
    const int mode = grid.GetMode();
    const int cells = track->GetWorldCells();
    // A hit needs the same track, mode, size and height version, and no InvalidateTerrainTiles
    // call since the ranges were taken.
    if (cellRangesValid_ && cellRangesTrack_ == track && cellRangesMode_ == mode && cellRangesCells_ == cells &&
        cellRangesVersion_ == grid.GetHeightsVersion()) {
        lowest = cellLowest_.data();
        highest = cellHighest_.data();
        return 1;
    }
    // Cleared before the arrays are touched, so half-written ranges are not taken for current if a
    // step below fails.
    cellRangesValid_ = false;
    auto fail = [this] {
        cellLowest_ = {};
        cellHighest_ = {};
        cellRangesCells_ = 0;
        return 0;
    };
    if (cells <= 0)
        return fail();
    const size_t n = size_t(cells) * size_t(cells);
    try {
        cellLowest_.resize(n);
        cellHighest_.resize(n);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    TileMeshInput input;
    FillTileMeshInput(track, 0, input);
    const bool useFine = mode == kTerrainSpline16 || mode == kTerrainFullMap;
    const int32_t* fine = useFine ? grid.GetFineHeights() : nullptr;
    if (!ComputeCellHeightRange(input, fine, useFine, cellLowest_, cellHighest_))
        return fail();
    cellRangesTrack_ = track;
    cellRangesMode_ = mode;
    cellRangesCells_ = cells;
    cellRangesVersion_ = grid.GetHeightsVersion();
    cellRangesValid_ = true;
    lowest = cellLowest_.data();
    highest = cellHighest_.data();
    return 1;
}

int COpenGLTerrainRenderer::IsStaleTileHidden(CTrackPOD* track, int x, int z, const Vec3f& origin, int waterFlag)
{
    // 1 means the tile needs a rebuild but lies outside the view, so the work can wait. 0 covers
    // the other cases, an up-to-date tile included, and does not mean the tile is visible.
    if (!fastPaths_ || !SixteenBit(track) || x < 0 || z < 0 || x >= tilesPerSide_ || z >= tilesPerSide_)
        return 0;
    const int index = x * tilesPerSide_ + z;
    int level = 0;
    NeighbourLevels neighbours{};
    // Must precede the use of fineLowest and fineHighest, since it refreshes them. The range kept
    // from meshing, lowest and highest, belongs to the old mesh and could miss a hill that was
    // just raised.
    const uint32_t key = FineTileKey(track, x, z, index, level, neighbours);
    const TerrainTile& t = tiles_[size_t(index)];
    if (t.valid && t.tileX == x && t.tileZ == z && t.key == key)
        return 0;
    FrustumBounds bounds;
    std::array<double, 9> axes{};
    BuildFrustumBounds(bounds, axes);
    float low = t.fineLowest, high = t.fineHighest;
    if (waterFlag) {
        // Widens the box to take in the water surface, which may lie above or below the ground:
        // level 100 is height 4800, so ground from 1000 to 3000 is tested as 1000 to 4800.
        const float water = float(track->GetWaterLevel()) * 48.0f;
        low = std::min(low, water);
        high = std::max(high, water);
    }
    return TileBoxOutsideFrustum(bounds, axes, origin, float(kTileUnits), low, high);
}

void COpenGLTerrainRenderer::LoadDetailStrengthMask(const CTrackPOD* track)
{
    const platform::Blob block = track ? track->terrainMask.blob : platform::Blob{};
    if (block == detailMaskBlock_)
        return;
    FreeDetailStrengthMask();
    // Remembered before decoding, so an image that cannot be decoded is not tried again on each
    // call. The mask then stays empty and tiles are meshed without a shade map.
    detailMaskBlock_ = block;
    if (!block)
        return;
    std::optional<DecodedImage> image = DecodeImageGrey(*block);
    if (!image || image->width <= 0 || image->height <= 0)
        return;
    detailStrengthMask_ = std::move(image->pixels);
    detailStrengthWidth_ = image->width;
    detailStrengthHeight_ = image->height;
}
