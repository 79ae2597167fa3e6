/*
 * Turns square tiles of the height field into textured triangles, at one quad per cell or at 4 x 4
 * quads per cell near the camera. ChooseTileLod and ChooseNeighbourLods pick the levels, MeshTile
 * builds the triangles, and SampleTileHeights bends fine borders to meet coarse neighbours. The
 * triangle lists can then be grouped by texture, packed into a vertex array with batches, or sent
 * to a sink. Further helpers hash tile heights, find height ranges and handle the wrapping of the
 * world at its borders. The functions keep no state between calls.
 */
#include "render/TileMesher.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

constexpr int kCellUnits = 4096;
// A quarter of a cell, the spacing of the fine grid.
constexpr int kSubCellUnits = 1024;

// Texel corners of a cell's texture, corners 0..3 = (x, z) (x+1, z) (x+1, z+1) (x, z+1).
constexpr float kCorners64[4][2] = {{2, 62}, {62, 62}, {62, 2}, {2, 2}};
// t falls as z grows: corner 0 sits at the high t and corner 3 at the low one.
constexpr float kCorners256[4][2] = {{2, 253}, {253, 253}, {253, 2}, {2, 2}};

// Corner offsets in cells.
constexpr int kCornerDx[4] = {0, 1, 1, 0};
// The order must match the corner tables above and the triples below, which all index the same
// corners 0..3.
constexpr int kCornerDz[4] = {0, 0, 1, 1};

// Even cells are split along the diagonal 0-2 and odd cells along 1-3; each pair of triples covers
// the quad once.
constexpr std::array<int, 3> kEvenA = {0, 3, 2}, kEvenB = {2, 1, 0};
constexpr std::array<int, 3> kOddA = {3, 2, 1}, kOddB = {1, 0, 3};

constexpr uint32_t kFnvBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;

struct CellLook
{
    // Sizes default to 64 so that an untextured cell still has a non-zero divisor for its texture
    // coordinates.
    uint16_t word = 0;
    bool textured = false;
    int width = 64;
    int height = 64;
    unsigned id = 0;
    std::array<float, 3> colour{};
};

// Gathers what both mesh levels need to know of a cell: its tile word, texture and colour.
// Coordinates are not wrapped here, so a cell outside the world gets word 0 and no texture.
CellLook LookUpCell(const TileMeshInput& input, int X, int Z)
{
    const int N = input.WorldCells();
    CellLook look;
    const bool inside = X >= 0 && Z >= 0 && X < N && Z < N;
    if (inside)
        look.word = input.textureWords[size_t(Z) * size_t(N) + size_t(X)];
    float r = 1, g = 1, b = 1;
    if (input.shadeMap && input.shadeMapWidth > 0 && input.shadeMapHeight > 0 && input.shadeWorldSize > 0) {
        const int w = input.shadeMapWidth, h = input.shadeMapHeight;
        // Scales cells to shade map pixels: with a map 256 wide for a world of 1024, cell 1023
        // reads pixel 255. The clamp lets outside cells use the border pixel, and the 64-bit
        // product avoids overflow.
        const int sx = std::clamp(int(int64_t(w) * X / input.shadeWorldSize), 0, w - 1);
        const int sz = std::clamp(int(int64_t(h) * Z / input.shadeWorldSize), 0, h - 1);
        ShadeTint(input.shadeMap[size_t(sx) + size_t(w) * size_t(sz)], r, g, b);
    }
    if (inside) {
        int w = 0, h = 0;
        unsigned id = 0;
        if (input.textureInfo(look.word & 0xFFF, w, h, id) && w > 0 && h > 0) {
            look.textured = true;
            look.width = w;
            look.height = h;
            look.id = id;
        }
    }
    // The shade tints textured cells only; untextured ones take the fixed colour as it is.
    look.colour = look.textured ? std::array<float, 3>{r, g, b} : input.untexturedColour;
    return look;
}

// Shortest signed distance on a ring of a positions, for a > 0. With a = 8, 7 becomes -1, -5
// becomes 3, and 4 becomes -4.
int Wrapped(int v, int a)
{
    int d = v % a;
    if (d >= a / 2)
        d -= a;
    else if (d < -(a / 2))
        d += a;
    return d;
}

// Rounds down for negative values, so cell -1 with tiles of 32 belongs to tile -1 and not to tile
// 0.
int FloorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Smallest k with 2^k >= fineSide, for example 10 for 1024. The shift equals a multiplication by
// the row length only when the side is a power of two.
int FineGridShift(int fineSide)
{
    int k = 0;
    while ((1 << k) < fineSide)
        ++k;
    return k;
}

int32_t FineGridAt(const int32_t* grid, int fineSide, int shift, int x, int z)
{
    // Wraps coordinates for a power-of-two side: with 1024, x = -1 reads column 1023 and x = 1024
    // reads column 0.
    const int mask = fineSide - 1;
    return grid[(size_t(z & mask) << shift) + size_t(x & mask)];
}

} // namespace

// Replaces each corner id with the texture corner shown there and returns its texel position. The
// mirrors come before the quarter turns, and swapping them would change the result. Word 0x5000
// has one mirror and q = 1: corner 0 goes to 3 and then to 0, corner 1 goes to 2 and then to 3.
void MapTileUVCorners(std::array<int, 3>& ids, uint16_t word, std::array<float, 3>& s, std::array<float, 3>& t,
                      int textureWidth)
{
    const int q = (word >> 14) & 3;
    const auto& table = textureWidth == 256 ? kCorners256 : kCorners64;
    for (size_t k = 0; k < 3; ++k) {
        int c = ids[k];
        // 3 - c exchanges corners 0 with 3 and 1 with 2, while 1 - c below exchanges 0 with 1 and
        // 2 with 3. The mask brings negative results back: c = 3 gives -2 & 3 = 2.
        if (word & 0x1000)
            c = (3 - c) & 3;
        if (word & 0x2000)
            c = (1 - c) & 3;
        c = (c + q) & 3;
        ids[k] = c;
        s[k] = table[c][0];
        t[k] = table[c][1];
    }
}

void ShadeTint(uint8_t shade, float& r, float& g, float& b)
{
    const float v = float(shade) / 255.0f;
    // Zero means no shade at all and is not the start of the ramp: shade 1 already drops red to
    // about 0.74, and 255 ends near (0.15, 0.4, 0.85).
    if (v == 0.0f) {
        r = g = b = 1.0f;
        return;
    }
    const float w = v * 0.7f + 0.3f;
    r = 1.0f - 0.85f * w;
    g = 1.0f - 0.6f * w;
    b = 1.0f - 0.15f * w;
}

// Appends two triangles per cell without clearing the list. Heights come from the callback when
// there is one, otherwise from the byte map.
void MeshTileCoarse(const TileMeshInput& input, int tileX, int tileZ, TriangleList& out)
{
    const int n = input.tileSize;
    if ((!input.heightBytes && !input.coarseHeight) || !input.textureWords || !input.textureInfo || n <= 0)
        return;
    const int N = input.WorldCells();
    out.reserve(out.size() + size_t(2 * n * n));
    for (int cz = 0; cz < n; ++cz) {
        for (int cx = 0; cx < n; ++cx) {
            const int X = n * tileX + cx, Z = n * tileZ + cz;
            const CellLook look = LookUpCell(input, X, Z);
            std::array<float, 4> cornerZ;
            for (int c = 0; c < 4; ++c) {
                const int px = X + kCornerDx[c], pz = Z + kCornerDz[c];
                if (input.coarseHeight) {
                    cornerZ[size_t(c)] = float(double(input.coarseHeight(px, pz)) * 0.75);
                } else {
                    // The mask wraps the far corners of the last cells to the opposite side, which
                    // needs a power-of-two world size.
                    const size_t at = size_t(pz & (N - 1)) * size_t(N) + size_t(px & (N - 1));
                    cornerZ[size_t(c)] = float(input.heightBytes[at] * input.heightScale);
                }
            }
            // Parity is taken from world cells, so the pattern of diagonals does not depend on how
            // the world is cut into tiles.
            const bool even = ((X + Z) & 1) == 0;
            for (const std::array<int, 3>& corners : {even ? kEvenA : kOddA, even ? kEvenB : kOddB}) {
                std::array<int, 3> ids = corners;
                std::array<float, 3> s, t;
                MapTileUVCorners(ids, look.word, s, t, look.width);
                TriangleRecord rec;
                rec.textured = look.textured ? 1 : 0;
                rec.textureId = look.textured ? look.id : 0;
                for (size_t k = 0; k < 3; ++k) {
                    // Positions use the unturned corner and only the texture uses the mapped ids;
                    // taking ids here would turn the ground along with its picture.
                    const int c = corners[k];
                    TileVertex& v = rec.v[k];
                    v.s = s[k] / float(look.width);
                    v.t = t[k] / float(look.height);
                    v.r = look.colour[0];
                    v.g = look.colour[1];
                    v.b = look.colour[2];
                    // x and y are relative to the tile's own corner; AppendTrianglesOffset can
                    // move the triangles to their place.
                    v.x = float((cx + kCornerDx[c]) * kCellUnits);
                    v.y = float((cz + kCornerDz[c]) * kCellUnits);
                    v.z = cornerZ[size_t(c)];
                }
                out.push_back(rec);
            }
        }
    }
}

void MeshTileFine(const TileMeshInput& input, int tileX, int tileZ, const NeighbourLevels& neighbours,
                  TriangleList& out, std::vector<float>& heights)
{
    const int n = input.tileSize;
    if (!input.textureWords || !input.textureInfo || n <= 0)
        return;
    const int side = SampleTileHeights(input, tileX, tileZ, kTileLevelFine, neighbours, heights);
    // SampleTileHeights returns n + 1 or 0 when it cannot sample finely. The loops below index
    // rows of 4n + 1, so any other size has to stop here.
    if (side != 4 * n + 1)
        return;
    out.reserve(out.size() + size_t(32 * n * n));
    for (int cz = 0; cz < n; ++cz) {
        for (int cx = 0; cx < n; ++cx) {
            const int X = n * tileX + cx, Z = n * tileZ + cz;
            const CellLook look = LookUpCell(input, X, Z);
            std::array<int, 3> ids = {0, 1, 2};
            std::array<float, 3> s012, t012;
            MapTileUVCorners(ids, look.word, s012, t012, look.width);
            // MapTileUVCorners takes three corners at a time, so the fourth is mapped by a call of
            // its own.
            std::array<int, 3> ids3 = {3, 3, 3};
            std::array<float, 3> s3, t3;
            MapTileUVCorners(ids3, look.word, s3, t3, look.width);
            const float sc[4] = {s012[0], s012[1], s012[2], s3[0]};
            const float tc[4] = {t012[0], t012[1], t012[2], t3[0]};
            float ps[5][5], pt[5][5];
            for (int j = 0; j < 5; ++j) {
                for (int i = 0; i < 5; ++i) {
                    const float fx = float(i) * 0.25f, fz = float(j) * 0.25f;
                    // Bilinear weights of the four corners, adding up to 1: fx = 0.25 and fz = 0.5
                    // give 0.375, 0.125, 0.125, 0.375. One picture is thus stretched over all 16
                    // sub-quads.
                    const float w0 = (1 - fx) * (1 - fz), w1 = fx * (1 - fz), w2 = fx * fz, w3 = (1 - fx) * fz;
                    ps[j][i] = (w0 * sc[0] + w1 * sc[1] + w2 * sc[2] + w3 * sc[3]) / float(look.width);
                    pt[j][i] = (w0 * tc[0] + w1 * tc[1] + w2 * tc[2] + w3 * tc[3]) / float(look.height);
                }
            }
            for (int sz = 0; sz < 4; ++sz) {
                for (int sx = 0; sx < 4; ++sx) {
                    // A cell is four sub-quads wide, so this local parity continues without a
                    // break into the next cell.
                    const bool even = ((sx + sz) & 1) == 0;
                    for (const std::array<int, 3>& corners : {even ? kEvenA : kOddA, even ? kEvenB : kOddB}) {
                        TriangleRecord rec;
                        rec.textured = look.textured ? 1 : 0;
                        rec.textureId = look.textured ? look.id : 0;
                        for (size_t k = 0; k < 3; ++k) {
                            const int c = corners[k];
                            const int gi = sx + kCornerDx[c], gj = sz + kCornerDz[c];
                            // Neighbouring cells share the samples on their common edge: column 4
                            // of cell 0 is column 0 of cell 1.
                            const int col = 4 * cx + gi, row = 4 * cz + gj;
                            TileVertex& v = rec.v[k];
                            v.s = ps[gj][gi];
                            v.t = pt[gj][gi];
                            v.r = look.colour[0];
                            v.g = look.colour[1];
                            v.b = look.colour[2];
                            v.x = float(col * kSubCellUnits);
                            v.y = float(row * kSubCellUnits);
                            v.z = heights[size_t(row) * size_t(side) + size_t(col)];
                        }
                        out.push_back(rec);
                    }
                }
            }
        }
    }
}

void MeshTile(const TileMeshInput& input, int tileX, int tileZ, int level, const NeighbourLevels& neighbours,
              TriangleList& out, std::vector<float>* heightScratch)
{
    // The list is emptied even when nothing can be meshed, so no triangles of an earlier tile
    // remain.
    out.clear();
    if (!input.coarseHeight)
        return;
    // A fine request without a fine height source falls back to the coarse mesh. A caller's
    // scratch vector is reused for the heights instead of a new one per tile.
    if (level == kTileLevelFine && input.fineHeight) {
        std::vector<float> local;
        MeshTileFine(input, tileX, tileZ, neighbours, out, heightScratch ? *heightScratch : local);
    } else {
        MeshTileCoarse(input, tileX, tileZ, out);
    }
}

// Fills a square grid of heights and returns its side, or 0 when there is no coarse source or the
// tile size is below 1. Both borders are included, so adjacent tiles sample the same points along
// their common edge.
int SampleTileHeights(const TileMeshInput& input, int tileX, int tileZ, int level,
                      const NeighbourLevels& neighbours, std::vector<float>& out)
{
    const int n = input.tileSize;
    if (!input.coarseHeight || n < 1)
        return 0;
    if (level != kTileLevelFine || !input.fineHeight) {
        const int side = n + 1;
        out.resize(size_t(side) * size_t(side));
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                out[size_t(j * side + i)] = float(double(input.coarseHeight(n * tileX + i, n * tileZ + j)) * 0.75);
        return side;
    }
    const int side = 4 * n + 1;
    out.resize(size_t(side) * size_t(side));
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            out[size_t(j * side + i)] =
                float(double(input.fineHeight(4 * n * tileX + i, 4 * n * tileZ + j)) * 0.75);
    // A coarse neighbour draws straight lines between whole-cell vertices. The fine samples on
    // that border are replaced by points on those lines, as differing heights would open cracks.
    const int mask = CoarseNeighbourMask(level, neighbours);
    const int baseX = n * tileX, baseZ = n * tileZ;
    for (int edge = 0; edge < 4; ++edge) {
        if (!(mask & (1 << edge)))
            continue;
        for (int k = 0; k < side; ++k) {
            // corner is the coarse vertex before sample k and m the quarters past it: k = 6 lies
            // halfway between vertices 1 and 2.
            const int m = k % 4, corner = k / 4;
            int ax, az, bx, bz;
            if (edge < 2) { // a column: west or east edge
                ax = bx = baseX + (edge == 0 ? 0 : n);
                az = baseZ + corner;
                bz = az + 1;
            } else { // a row: north or south edge
                az = bz = baseZ + (edge == 2 ? 0 : n);
                ax = baseX + corner;
                bx = ax + 1;
            }
            const double a = input.coarseHeight(ax, az);
            // At m = 0 the second vertex has no weight, and for the last sample it would lie past
            // the end of the tile, so it is not read.
            const double b = m == 0 ? a : double(input.coarseHeight(bx, bz));
            // 0.1875 is 0.75 / 4, the height scale joined with the division of the quarters: a =
            // 100, b = 200, m = 1 gives 500 * 0.1875 = 93.75.
            const float value = float(((4 - m) * a + m * b) * 0.1875);
            const int col = edge == 0 ? 0 : edge == 1 ? side - 1 : k;
            const int row = edge == 2 ? 0 : edge == 3 ? side - 1 : k;
            out[size_t(row * side + col)] = value;
        }
    }
    return side;
}

// Hashes the samples a tile is built from and reports their range in the scaled units of the mesh.
// When it returns 0 early, outMin and outMax are left as they were.
uint32_t HashTileHeights(const TileMeshInput& input, const int32_t* fineGrid, bool useFine, int tileX, int tileZ,
                         float& outMin, float& outMax)
{
    const int n = input.tileSize;
    if (n < 1)
        return 0;
    uint32_t h = kFnvBasis;
    // hi starts at 0, so the reported maximum is never below zero.
    int32_t lo = INT32_MAX, hi = 0;
    auto fold = [&](int32_t v) {
        // Each step folds in a whole 32-bit height, multiplying first, so both the values and
        // their order affect the hash.
        h = (h * kFnvPrime) ^ uint32_t(v);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    if (!useFine || (!fineGrid && !input.fineHeight)) {
        if (!input.coarseHeight)
            return 0;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                fold(input.coarseHeight(n * tileX + i, n * tileZ + j));
    } else {
        const int fineSide = 4 * input.WorldCells();
        const int shift = FineGridShift(fineSide);
        // The far border is included, so a changed height on the shared edge alters the hash of
        // the tiles on both sides.
        for (int j = 0; j <= 4 * n; ++j) {
            for (int i = 0; i <= 4 * n; ++i) {
                const int x = 4 * n * tileX + i, z = 4 * n * tileZ + j;
                fold(fineGrid ? FineGridAt(fineGrid, fineSide, shift, x, z) : input.fineHeight(x, z));
            }
        }
    }
    outMin = float(double(lo) * 0.75);
    outMax = float(double(hi) * 0.75);
    return h;
}

bool ComputeCellHeightRange(const TileMeshInput& input, const int32_t* fineGrid, bool useFine,
                            std::span<int32_t> outMin, std::span<int32_t> outMax)
{
    return ComputeCellHeightRange(input, fineGrid, useFine, outMin, outMax, platform::DefaultBandWorkers());
}

bool ComputeCellHeightRange(const TileMeshInput& input, const int32_t* fineGrid, bool useFine,
                            std::span<int32_t> outMin, std::span<int32_t> outMax, int workers)
{
    const int N = input.WorldCells();
    const size_t cells = size_t(N) * size_t(N);
    if (outMin.size() < cells || outMax.size() < cells)
        return false;
    // The fine path needs the grid itself; without it the coarse callback is used, even when fine
    // heights were asked for.
    const bool fine = useFine && fineGrid;
    if (!fine && !input.coarseHeight)
        return false;
    if (!fine) {
        for (int z = 0; z < N; ++z) {
            for (int x = 0; x < N; ++x) {
                int32_t lo = INT32_MAX, hi = INT32_MIN;
                for (int c = 0; c < 4; ++c) {
                    // For the last column and row this asks for coordinate N, so the callback has
                    // to accept positions one past the world.
                    const int32_t v = input.coarseHeight(x + kCornerDx[c], z + kCornerDz[c]);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                // Both bounds are halved with an arithmetic shift, which rounds down: 7 becomes 3.
                outMin[size_t(z) * size_t(N) + size_t(x)] = lo >> 1;
                outMax[size_t(z) * size_t(N) + size_t(x)] = hi >> 1;
            }
        }
        return true;
    }
    // A cell's 5 x 5 fine samples: first the lowest and highest of the five
    // rows of each column across the whole row of cells, then of five columns
    // for each cell. Rows of cells are independent, so they are shared with a
    // helper thread.
    const int fineSide = 4 * N;
    const int shift = FineGridShift(fineSide);
    const int mask = fineSide - 1;
    try {
        platform::ForEachBand(
            N,
            [&](int begin, int end) {
                // Each band has its own column buffers, so bands running at once share only the
                // grid they read.
                std::vector<int32_t> columnLow(static_cast<size_t>(fineSide)),
                    columnHigh(static_cast<size_t>(fineSide));
                for (int z = begin; z < end; ++z) {
                    const int32_t* first = fineGrid + (size_t((4 * z) & mask) << shift);
                    std::copy(first, first + fineSide, columnLow.begin());
                    std::copy(first, first + fineSide, columnHigh.begin());
                    for (int j = 1; j <= 4; ++j) {
                        // j = 4 is the first row of the next cell; for the last row of cells the
                        // mask wraps it to row 0.
                        const int32_t* row = fineGrid + (size_t((4 * z + j) & mask) << shift);
                        for (int c = 0; c < fineSide; ++c) {
                            columnLow[size_t(c)] = std::min(columnLow[size_t(c)], row[c]);
                            columnHigh[size_t(c)] = std::max(columnHigh[size_t(c)], row[c]);
                        }
                    }
                    for (int x = 0; x < N; ++x) {
                        int32_t lo = INT32_MAX, hi = 0;
                        for (int i = 0; i <= 4; ++i) {
                            // Column 4 belongs to the next cell as well, and after the last cell
                            // it wraps to column 0.
                            const size_t c = size_t((4 * x + i) & mask);
                            lo = std::min(lo, columnLow[c]);
                            hi = std::max(hi, columnHigh[c]);
                        }
                        // A band writes only the rows of its own z, so no two bands touch the same
                        // output.
                        outMin[size_t(z) * size_t(N) + size_t(x)] = lo >> 1;
                        outMax[size_t(z) * size_t(N) + size_t(x)] = hi >> 1;
                    }
                }
            },
            workers, 16);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Fine is chosen for tiles within rangeTiles of the camera's tile on both axes, so a range of 1
// gives a 3 x 3 block.
int ChooseTileLod(bool enabled, int tileX, int tileZ, int cameraCellX, int cameraCellZ, int tileSize,
                  int rangeTiles, int worldCells)
{
    if (!enabled || tileSize <= 0)
        return kTileLevelCoarse;
    const int across = worldCells / tileSize;
    if (across <= 0)
        return kTileLevelCoarse;
    // Distances are measured around the world: with 8 tiles across and the camera in tile 0, tile
    // 7 is one step away.
    const int dx = Wrapped(tileX - FloorDiv(cameraCellX, tileSize), across);
    const int dz = Wrapped(tileZ - FloorDiv(cameraCellZ, tileSize), across);
    if (std::abs(dx) > rangeTiles || std::abs(dz) > rangeTiles)
        return kTileLevelCoarse;
    return kTileLevelFine;
}

NeighbourLevels ChooseNeighbourLods(bool enabled, int tileX, int tileZ, int cameraCellX, int cameraCellZ,
                                    int tileSize, int rangeTiles, int tilesAcross)
{
    // The order west, east, north, south must match the edge numbers used in SampleTileHeights.
    static constexpr int kDx[4] = {-1, 1, 0, 0};
    static constexpr int kDz[4] = {0, 0, -1, 1};
    NeighbourLevels levels{};
    for (int i = 0; i < 4; ++i) {
        int x = tileX + kDx[i], z = tileZ + kDz[i];
        if (tilesAcross > 0) {
            // Adding tilesAcross before the second remainder makes -1 wrap to the last tile
            // instead of staying negative.
            x = ((x % tilesAcross) + tilesAcross) % tilesAcross;
            z = ((z % tilesAcross) + tilesAcross) % tilesAcross;
        }
        levels[size_t(i)] =
            ChooseTileLod(enabled, x, z, cameraCellX, cameraCellZ, tileSize, rangeTiles, tileSize * tilesAcross);
    }
    return levels;
}

// Only a fine tile adapts its border; a coarse tile gets 0. Coarse neighbours to the east and
// south give bits 1 and 3, a mask of 10.
int CoarseNeighbourMask(int level, const NeighbourLevels& neighbours)
{
    int mask = 0;
    if (level == kTileLevelFine)
        for (int i = 0; i < 4; ++i)
            if (neighbours[size_t(i)] == kTileLevelCoarse)
                mask |= 1 << i;
    return mask;
}

namespace {

uint64_t KeyOf(const TriangleRecord& t)
{
    // Bit 32 separates a textured triangle with id 0 from an untextured one, whose stored id is
    // ignored.
    return (uint64_t(t.textured ? 1 : 0) << 32) | (t.textured ? t.textureId : 0u);
}

// Group index per triangle, groups numbered in order of first appearance.
std::vector<uint32_t> GroupTriangles(const TriangleList& triangles, std::vector<uint64_t>& keys)
{
    std::vector<uint32_t> group(triangles.size());
    keys.clear();
    for (size_t i = 0; i < triangles.size(); ++i) {
        const uint64_t key = KeyOf(triangles[i]);
        // Terrain pages hold few textures; a linear search over the distinct keys is enough.
        size_t g = 0;
        while (g < keys.size() && keys[g] != key)
            ++g;
        if (g == keys.size())
            keys.push_back(key);
        group[i] = uint32_t(g);
    }
    return group;
}

} // namespace

// A counting sort that keeps the order of triangles within a texture and orders the textures by
// first appearance.
void SortTrianglesByTexture(TriangleList& triangles)
{
    if (triangles.size() < 2)
        return;
    std::vector<uint64_t> keys;
    const std::vector<uint32_t> group = GroupTriangles(triangles, keys);
    if (keys.size() < 2)
        return;
    std::vector<size_t> start(keys.size() + 1, 0);
    // Counting one slot further along makes the running sum yield start positions: groups 0, 1, 0
    // count to {0, 2, 1} and sum to {0, 2, 3}, so group 1 starts at 2.
    for (uint32_t g : group)
        ++start[g + 1];
    for (size_t g = 1; g < start.size(); ++g)
        start[g] += start[g - 1];
    TriangleList sorted(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        sorted[start[group[i]]++] = triangles[i];
    triangles.swap(sorted);
}

// Packs the triangles into one batch per texture and returns the number of vertices. The input
// need not be sorted, because each vertex is placed at its own batch's running position.
int BuildTileVertexArray(const TriangleList& triangles, std::vector<float>& out, std::vector<TileBatch>& batches)
{
    out.clear();
    batches.clear();
    if (triangles.empty())
        return 0;
    std::vector<uint64_t> keys;
    const std::vector<uint32_t> group = GroupTriangles(triangles, keys);
    batches.resize(keys.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        TileBatch& b = batches[group[i]];
        b.textured = triangles[i].textured ? 1 : 0;
        b.textureId = triangles[i].textured ? triangles[i].textureId : 0;
        b.vertexCount += 3;
    }
    int32_t first = 0;
    for (TileBatch& b : batches) {
        b.firstVertex = first;
        first += b.vertexCount;
    }
    // The first float is left at zero and the vertices follow in blocks of eight, so vertex 2
    // occupies indices 17 to 24. Readers must skip that leading element.
    out.assign(1 + size_t(first) * 8, 0.0f);
    std::vector<int32_t> next(batches.size());
    for (size_t g = 0; g < batches.size(); ++g)
        next[g] = batches[g].firstVertex;
    for (size_t i = 0; i < triangles.size(); ++i) {
        for (const TileVertex& v : triangles[i].v) {
            float* dst = out.data() + 1 + size_t(next[group[i]]++) * 8;
            const float fields[8] = {v.s, v.t, v.r, v.g, v.b, v.x, v.y, v.z};
            std::copy(fields, fields + 8, dst);
        }
    }
    return first;
}

// Walks the list with at most one primitive open, and ends it before any change of texture or
// texturing state. Triangles grouped by texture therefore need the fewest begins and binds.
void EmitTriangleList(const TriangleList& triangles, ClassicListSink& sink)
{
    bool texturedOpen = false, untexturedOpen = false;
    uint32_t boundId = 0;
    for (const TriangleRecord& t : triangles) {
        if (t.textured) {
            if (untexturedOpen) {
                sink.EndPrimitive();
                // Texturing was switched off for the untextured run and has to be on again before
                // the bind that follows.
                sink.EnableTexturing();
                untexturedOpen = false;
            }
            if (!texturedOpen) {
                sink.BindTexture(t.textureId);
                sink.BeginTriangles();
                texturedOpen = true;
                boundId = t.textureId;
            } else if (boundId != t.textureId) {
                sink.EndPrimitive();
                sink.BindTexture(t.textureId);
                sink.BeginTriangles();
                boundId = t.textureId;
            }
            // One colour is sent per triangle, taken from its first vertex.
            sink.SetColour(t.v[0].r, t.v[0].g, t.v[0].b);
        } else {
            if (texturedOpen) {
                sink.EndPrimitive();
                texturedOpen = false;
            }
            if (!untexturedOpen) {
                sink.DisableTexturing();
                sink.SetFlatColour();
                sink.BeginTriangles();
                untexturedOpen = true;
            }
        }
        for (const TileVertex& v : t.v) {
            sink.SetTexCoord(v.s, v.t);
            sink.AddVertex(v.x, v.y, v.z);
        }
    }
    if (texturedOpen)
        sink.EndPrimitive();
    // A list that ends untextured leaves texturing disabled; lastTextured in
    // GetTriangleListEndState tells a caller so.
    if (untexturedOpen)
        sink.EndPrimitive();
}

// Works out what EmitTriangleList leaves behind without emitting. The colour is that of the last
// triangle, while lastTexturedId may come from an earlier one.
TriangleListEndState GetTriangleListEndState(const TriangleList& triangles)
{
    TriangleListEndState state;
    for (const TriangleRecord& t : triangles) {
        state.emittedAnything = true;
        state.lastTextured = t.textured != 0;
        state.r = t.v[0].r;
        state.g = t.v[0].g;
        state.b = t.v[0].b;
        if (t.textured) {
            state.someTextured = true;
            state.lastTexturedId = t.textureId;
        }
    }
    return state;
}

void GetTriangleHeightRange(const TriangleList& triangles, float& lowest, float& highest)
{
    // An empty list reports 0 for both bounds.
    lowest = highest = 0.0f;
    bool first = true;
    for (const TriangleRecord& t : triangles)
        for (const TileVertex& v : t.v) {
            if (first || v.z < lowest)
                lowest = v.z;
            if (first || v.z > highest)
                highest = v.z;
            first = false;
        }
}

void AppendTrianglesOffset(TriangleList& dest, const TriangleList& source, float dx, float dy)
{
    dest.reserve(dest.size() + source.size());
    // Each record is copied before it is moved, so the source list keeps its own coordinates.
    for (TriangleRecord t : source) {
        for (TileVertex& v : t.v) {
            v.x += dx;
            v.y += dy;
        }
        dest.push_back(t);
    }
}

void PageSpanForCells(int firstCell, int cellCount, int pageSize, bool wrap, int worldCells, int& firstPage,
                      int& lastPage)
{
    if (pageSize <= 0) {
        firstPage = lastPage = 0;
        return;
    }
    // One past the last page: 100 cells in pages of 32 give 99 / 32 + 1 = 4, after pages 0 to 3.
    const int edge = (worldCells - 1) / pageSize + 1;
    // In a wrapping world the cell range is ignored, and all pages plus a border page on each side
    // are returned.
    if (wrap) {
        firstPage = -1;
        lastPage = edge;
        return;
    }
    // Division would turn -5 / 32 into 0, so a negative start is sent to the border page -1
    // explicitly. Cells 30 to 69 with pages of 32 span pages 0 to 2.
    firstPage = firstCell < 0 ? -1 : firstCell / pageSize;
    lastPage = std::min((firstCell + cellCount - 1) / pageSize, edge);
}

// Accepts only the ring of tiles just outside the world and finds the real tile each one repeats:
// with 8 across, (-1, 3) maps to (7, 3). When it returns false the outputs are untouched.
bool WrapBorderTile(int tileX, int tileZ, int tilesAcross, int& outX, int& outZ)
{
    const int a = tilesAcross;
    if (a <= 0 || tileX < -1 || tileZ < -1 || tileX > a || tileZ > a)
        return false;
    if (tileX >= 0 && tileX < a && tileZ >= 0 && tileZ < a)
        return false;
    outX = (a + tileX % a) % a;
    outZ = (a + tileZ % a) % a;
    return true;
}

int WorldWrapOffsets(int x, int z, int margin, int worldSize, std::array<std::array<int, 2>, 3>& out)
{
    // Something near one border must also appear beyond the opposite one: with margin 50 and world
    // size 1000, x = 10 gives +1000 and x = 980 gives -1000.
    const int dx = x < margin ? worldSize : x >= worldSize - margin ? -worldSize : 0;
    const int dz = z < margin ? worldSize : z >= worldSize - margin ? -worldSize : 0;
    int count = 0;
    if (dx != 0)
        out[size_t(count++)] = {dx, 0};
    if (dz != 0)
        out[size_t(count++)] = {0, dz};
    // Near a corner of the world the diagonal copy is needed too, which makes three. Entries past
    // the returned count are not written.
    if (dx != 0 && dz != 0)
        out[size_t(count++)] = {dx, dz};
    return count;
}
