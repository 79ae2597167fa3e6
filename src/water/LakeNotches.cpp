/*
 * Works out how one lake's notches change the ground its water is tested against. CLakeSet keeps
 * the notch tiles and edges of its lakes, and BuildNotchContext turns one lake's share, at one
 * water height, into a LakeNotchContext. Building has a fixed order: list and mark tiles, sort the
 * point keys, then re-evaluate the ground of the marked tiles. The free functions take a null
 * context too and then answer with the plain ground. A built context points into the ground and
 * the set's bits map, so both must outlive its use unchanged.
 */
#include "water/LakeNotches.h"

#include "water/LakeSet.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

// Steps to the neighbour across side k: north is -z, east +x, south +z and west -x. The opposite
// side is (k + 2) % 4, which AddEdge relies on.
constexpr int kDx[4] = {0, 1, 0, -1};
constexpr int kDz[4] = {-1, 0, 1, 0};

// The % operator keeps the sign of its left side, so -1 % 256 is -1 and needs n added to become
// 255.
int WrapNotchCoord(int value, int n)
{
    const int r = value % n;
    return r < 0 ? r + n : r;
}

} // namespace

// ---------------------------------------------------------------------------
// LakeNotchContext

bool LakeNotchContext::Allocate(int shift)
{
    // Only worlds of 256 (shift 8) and 512 (shift 9) tiles a side are supported.
    if (shift < 8 || shift > 9)
        return false;
    // An allocation of the right size is kept along with its marks; Reset() is what clears those.
    if (IsAllocated() && shift_ == shift)
        return true;
    // The world is square, so the shift counts twice: 8 gives 65536 tiles.
    const std::size_t n = std::size_t(1) << (2 * shift);
    try {
        marks_.assign(n, 0);
        reevaluated_.assign(n, 0);
        tiles_.assign(n, 0);
        edgeBits_.assign(n, 0);
        keys_.reserve(256);
    } catch (const std::bad_alloc&) {
        // marks_ has to end up empty, since IsAllocated() goes by it.
        std::vector<uint8_t>().swap(marks_);
        std::vector<int32_t>().swap(reevaluated_);
        std::vector<uint32_t>().swap(tiles_);
        std::vector<uint8_t>().swap(edgeBits_);
        return false;
    }
    shift_ = shift;
    mask_ = (1 << shift) - 1;
    tileCount_ = 0;
    active_ = false;
    edgeMode_ = false;
    return true;
}

std::unique_ptr<LakeNotchContext> LakeNotchContext::Create(int shift)
{
    std::unique_ptr<LakeNotchContext> context;
    try {
        context = std::make_unique<LakeNotchContext>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!context->Allocate(shift))
        return nullptr;
    return context;
}

void LakeNotchContext::Reset()
{
    // Clears just the listed tiles instead of the whole world. This works because the code that
    // sets a mark or an edge bit calls ListTile first. reevaluated_ keeps old values, which count
    // only under a kReevaluated mark.
    for (std::size_t i = 0; i < tileCount_; ++i) {
        marks_[tiles_[i]] = kPlain;
        edgeBits_[tiles_[i]] = 0;
    }
    tileCount_ = 0;
    keys_.clear();
    active_ = false;
    edgeMode_ = false;
}

void LakeNotchContext::ListTile(uint32_t tile)
{
    // A tile with neither mark nor edge bit has not been listed yet, so each tile enters the list
    // once. The call must therefore come before the mark or bit is set.
    if (marks_[tile] == kPlain && edgeBits_[tile] == 0 && tileCount_ < tiles_.size())
        tiles_[tileCount_++] = tile;
}

void LakeNotchContext::AddEdge(int x, int z, int k)
{
    // The edge is recorded on both tiles that share it, and its p + 1 grid points are added as
    // keys. points_ must be set before the first call.
    const uint32_t tile = TileIndex(x, z);
    ListTile(tile);
    edgeBits_[tile] |= uint8_t(1u << k);
    const uint32_t across = TileIndex(x + kDx[k], z + kDz[k]);
    ListTile(across);
    // Side 1 (east) of this tile is side 3 (west) of the next, so IsNotchEdge gives the same
    // answer from either tile.
    edgeBits_[across] |= uint8_t(1u << ((k + 2) % 4));

    const int p = points_;
    // Grid points round the world: the point at index side is point 0 again.
    const int side = (mask_ + 1) * p;
    x &= mask_;
    z &= mask_;
    int px = x * p;
    int pz = z * p;
    int sx = 1;
    int sz = 0;
    // Picks the start point and direction of the walk; the values set above already suit north.
    // With p = 2, tile (3, 5) and k = 1 the points are (8, 10), (8, 11) and (8, 12).
    switch (k) {
    case 1:
        px = (x + 1) * p;
        sx = 0;
        sz = 1;
        break;
    case 2:
        pz = (z + 1) * p;
        break;
    case 3:
        sx = 0;
        sz = 1;
        break;
    default:
        break;
    }
    for (int i = 0; i <= p; ++i) {
        // x goes into the low 16 bits and z into the high 16, so each must stay below 65536.
        // Wrapping first gives a point on the world's seam the same key from both sides.
        const uint32_t key =
            uint32_t(WrapNotchCoord(px + i * sx, side)) | (uint32_t(WrapNotchCoord(pz + i * sz, side)) << 16);
        try {
            keys_.push_back(key);
        } catch (const std::bad_alloc&) {
            // A key that finds no room is dropped; the rest of the notch still holds.
        }
    }
}

bool LakeNotchContext::IsNotchTile(int x, int z) const
{
    return active_ && marks_[TileIndex(x, z)] == kNotchTile;
}

bool LakeNotchContext::IsNotchEdge(int x, int z, int k) const
{
    // k is range-checked before it serves as a shift count; other values answer false.
    return active_ && edgeMode_ && k >= 0 && k < 4 && (edgeBits_[TileIndex(x, z)] >> k & 1) != 0;
}

bool LakeNotchContext::IsNotchPoint(int x, int z) const
{
    if (!active_ || !edgeMode_ || keys_.empty() || points_ <= 0)
        return false;
    const int side = (mask_ + 1) * points_;
    const uint32_t key = uint32_t(WrapNotchCoord(x, side)) | (uint32_t(WrapNotchCoord(z, side)) << 16);
    // Needs keys_ sorted, which BuildNotchContext sees to after its last AddEdge.
    return std::binary_search(keys_.begin(), keys_.end(), key);
}

bool LakeNotchContext::OnLakeFacingPart(int tx, int tz, int g, int m) const
{
    // g and m are the point's offsets inside the tile, 0 to p. Bits 1, 2, 4 and 8 stand for the
    // whole north, east, south and west sides, and 16, 32, 64 and 128 for the single north-west,
    // north-east, south-east and south-west corners. Without a bits map no point faces the lake.
    const int bits = notchBits_ ? notchBits_[TileIndex(tx, tz)] : 0;
    const int p = points_;
    return ((bits & 1) && m == 0) || ((bits & 2) && g == p) || ((bits & 4) && m == p) ||
           ((bits & 8) && g == 0) || ((bits & 16) && g == 0 && m == 0) || ((bits & 32) && g == p && m == 0) ||
           ((bits & 64) && g == p && m == p) || ((bits & 128) && g == 0 && m == p);
}

namespace {

// The tiles that share a grid point, each with the point's offset inside it.
struct PointTile
{
    int tx, tz, g, m;
};

int TilesAtPoint(int px, int pz, int p, int side, std::array<PointTile, 4>& out)
{
    // Yields one tile for an inner point, two on a side and four at a corner. With p = 3, point
    // (6, 4) is offset (0, 1) in tile (2, 1) and offset (3, 1) in tile (1, 1). Tile coordinates
    // may come out as -1, so callers index through TileIndex, which wraps them. p must be above 0,
    // as it divides.
    px = WrapNotchCoord(px, side);
    pz = WrapNotchCoord(pz, side);
    const int tx = px / p;
    const int tz = pz / p;
    const int g = px % p;
    const int m = pz % p;
    int n = 0;
    out[n++] = {tx, tz, g, m};
    if (g == 0)
        out[n++] = {tx - 1, tz, p, m};
    if (m == 0)
        out[n++] = {tx, tz - 1, g, p};
    if (g == 0 && m == 0)
        out[n++] = {tx - 1, tz - 1, p, p};
    return n;
}

} // namespace

bool LakeNotchContext::IsLipPoint(int x, int z) const
{
    if (!active_)
        return false;
    if (edgeMode_)
        return IsNotchPoint(x, z);
    if (points_ <= 0)
        return false;
    // One notch tile with the point on its lake-facing part is enough, whatever the other tiles at
    // that point are.
    std::array<PointTile, 4> tiles{};
    const int n = TilesAtPoint(x, z, points_, (mask_ + 1) * points_, tiles);
    for (int i = 0; i < n; ++i)
        if (marks_[TileIndex(tiles[i].tx, tiles[i].tz)] == kNotchTile &&
            OnLakeFacingPart(tiles[i].tx, tiles[i].tz, tiles[i].g, tiles[i].m))
            return true;
    return false;
}

int32_t LakeNotchContext::AdjustedPointHeight(int px, int pz) const
{
    const int32_t h = GroundPointHeight(*ground_, px, pz);
    // Edge mode lifts a point by one unit, and only if it lies exactly at the water. A lower point
    // keeps its height and so still lets the water through.
    if (edgeMode_)
        return IsNotchPoint(px, pz) && h == water_ ? water_ + 1 : h;
    std::array<PointTile, 4> tiles{};
    const int n = TilesAtPoint(px, pz, points_, (mask_ + 1) * points_, tiles);
    bool facing = false;
    bool other = false;
    for (int i = 0; i < n; ++i) {
        if (marks_[TileIndex(tiles[i].tx, tiles[i].tz)] != kNotchTile)
            continue;
        if (OnLakeFacingPart(tiles[i].tx, tiles[i].tz, tiles[i].g, tiles[i].m))
            facing = true;
        else
            other = true;
    }
    // A point off the lake-facing part of some notch tile is raised above the water however low it
    // is, and this wins over facing. With water at 320, a height of 300 becomes 321 here, while a
    // point that only faces the lake stays at 300 and changes only if it is exactly 320.
    if (other)
        return std::max(h, water_ + 1);
    if (facing && h == water_)
        return water_ + 1;
    return h;
}

int32_t LakeNotchContext::LowestAdjustedPoint(int x, int z) const
{
    x &= mask_;
    z &= mask_;
    const int p = points_;
    int32_t low = INT32_MAX;
    // Includes the points on all four sides, so a notch in a neighbouring tile can change this
    // tile's result as well.
    for (int j = 0; j <= p; ++j)
        for (int i = 0; i <= p; ++i)
            low = std::min(low, AdjustedPointHeight(x * p + i, z * p + j));
    return low;
}

int32_t LakeNotchContext::TileGround(const LakeGround& ground, int x, int z) const
{
    const uint32_t tile = TileIndex(x, z);
    // The stored value holds only under this mark; elsewhere the array may carry numbers from an
    // earlier lake.
    if (active_ && marks_[tile] == kReevaluated)
        return reevaluated_[tile];
    return TileGroundHeight(ground, x, z);
}

namespace {

// The lowest of the p + 1 grid points along edge k (0 north, 1 east, 2 south,
// 3 west) of tile (x, z).
template <class PointHeight> int32_t LowestOnTileEdge(int x, int z, int k, int p, PointHeight height)
{
    // The loop's starting values describe north; the switch replaces them for the other three
    // sides.
    int32_t low = INT32_MAX;
    for (int i = 0; i <= p; ++i) {
        int px = x * p + i;
        int pz = z * p;
        switch (k) {
        case 1:
            px = (x + 1) * p;
            pz = z * p + i;
            break;
        case 2:
            pz = (z + 1) * p;
            break;
        case 3:
            px = x * p;
            pz = z * p + i;
            break;
        default:
            break;
        }
        low = std::min(low, height(px, pz));
    }
    return low;
}

} // namespace

int32_t LakeNotchContext::EdgeHeight(const LakeGround& ground, int x, int z, int k) const
{
    // Passing null sends the call down the plain path. In tile mode a side's height is therefore
    // not adjusted for notches.
    if (!active_ || !edgeMode_)
        return NotchEdgeHeight(ground, nullptr, x, z, k);
    const int p = points_;
    x &= mask_;
    z &= mask_;
    // These heights come from the ground the context was built with; the ground argument serves
    // only the plain path above.
    return LowestOnTileEdge(x, z, k, p, [&](int px, int pz) { return AdjustedPointHeight(px, pz); });
}

// ---------------------------------------------------------------------------
// Notch-aware values

int32_t NotchAwareGround(const LakeGround& ground, const LakeNotchContext* context, int x, int z)
{
    return context ? context->TileGround(ground, x, z) : TileGroundHeight(ground, x, z);
}

int32_t NotchEdgeHeight(const LakeGround& ground, const LakeNotchContext* context, int x, int z, int k)
{
    if (context && context->IsActive() && context->IsEdgeMode())
        return context->EdgeHeight(ground, x, z, k);
    const int p = GroundPointsPerCell(ground);
    // A ground with no point heights cannot tell its sides apart, so the lowest ground of the
    // whole tile stands in.
    if (p <= 0)
        return TileGroundHeight(ground, x, z);
    return LowestOnTileEdge(x, z, k, p, [&](int px, int pz) { return GroundPointHeight(ground, px, pz); });
}

bool IsNotchTileIn(const LakeNotchContext* context, int x, int z)
{
    return context && context->IsNotchTile(x, z);
}

bool IsNotchEdgeIn(const LakeNotchContext* context, int x, int z, int k)
{
    return context && context->IsNotchEdge(x, z, k);
}

bool IsLipPointIn(const LakeNotchContext* context, int x, int z)
{
    return context && context->IsLipPoint(x, z);
}

// ---------------------------------------------------------------------------
// Exact-height test with notches

bool ForEachWaterPoint(const LakeGround& ground, const LakeNotchContext* context, int x, int z,
                       int32_t height, int p, const std::function<void(int, int)>& record)
{
    const int32_t w = WaterToGroundUnits(ground, height);
    const int n = p + 1;
    // Finer grids have 4 points a side; only an unusual ground needs the heap.
    std::array<uint8_t, 50> local{};
    // Two flags a point: p = 4 needs 5 * 5 * 2 = 50 bytes and just fits the local array, while p =
    // 5 needs 72 and goes to the heap.
    std::vector<uint8_t> heap;
    uint8_t* flags = local.data();
    if (std::size_t(n) * n * 2 > local.size()) {
        heap.assign(std::size_t(n) * n * 2, 0);
        flags = heap.data();
    }
    // The flags are interleaved: the even byte says the point is at the water, the odd byte after
    // it that the point is a lip.
    auto at = [&](int c, int r) -> uint8_t& { return flags[(std::size_t(r) * n + c) * 2]; };
    auto lip = [&](int c, int r) -> uint8_t& { return flags[(std::size_t(r) * n + c) * 2 + 1]; };
    for (int r = 0; r <= p; ++r) {
        for (int c = 0; c <= p; ++c) {
            at(c, r) = GroundPointHeight(ground, x * p + c, z * p + r) == w;
            lip(c, r) = at(c, r) && IsLipPointIn(context, x * p + c, z * p + r);
        }
    }
    auto good = [&](int c, int r) { return at(c, r) && !lip(c, r); };
    bool found = false;
    // With one cell a tile, a single corner at the water is enough and no triangle is needed.
    if (p == 1) {
        const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners) {
            if (good(corner[0], corner[1])) {
                found = true;
                if (record)
                    record(x * p + corner[0], z * p + corner[1]);
                else
                    return true;
            }
        }
        return found;
    }
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
            int tri[2][3][2];
            // The diagonal alternates with the parity of the cell inside the tile. Cell (0, 0) is
            // cut from (0, 0) to (1, 1), and cell (1, 0) from (2, 0) to (1, 1). The 12 copied
            // numbers are 2 triangles of 3 corners with 2 coordinates each.
            if ((r + c) % 2 == 0) {
                const int a[2][3][2] = {{{c, r}, {c + 1, r}, {c + 1, r + 1}},
                                        {{c, r}, {c + 1, r + 1}, {c, r + 1}}};
                std::copy(&a[0][0][0], &a[0][0][0] + 12, &tri[0][0][0]);
            } else {
                const int a[2][3][2] = {{{c, r}, {c + 1, r}, {c, r + 1}},
                                        {{c + 1, r}, {c + 1, r + 1}, {c, r + 1}}};
                std::copy(&a[0][0][0], &a[0][0][0] + 12, &tri[0][0][0]);
            }
            for (const auto& t : tri) {
                // A lone point or line at the water does not count: all three corners must be at
                // it, and one lip among them rules the triangle out.
                if (!good(t[0][0], t[0][1]) || !good(t[1][0], t[1][1]) || !good(t[2][0], t[2][1]))
                    continue;
                found = true;
                if (!record)
                    return true;
                for (const auto& point : t)
                    record(x * p + point[0], z * p + point[1]);
            }
        }
    }
    return found;
}

bool IsGroundAtWaterNotched(const LakeGround& ground, const LakeNotchContext* context, int x, int z,
                            int32_t height)
{
    if (!context || !context->IsActive())
        return IsGroundAtWater(ground, x, z, height);
    // A notch tile never counts as ground at the water, and the plain test comes before the walk
    // over the points because notches can only take points away.
    if (context->IsNotchTile(x, z) || !IsGroundAtWater(ground, x, z, height))
        return false;
    const int p = context->GetPointsPerSide();
    // Without point heights the lips cannot be singled out, so the plain answer stands.
    if (p <= 0)
        return true;
    return ForEachWaterPoint(ground, context, x, z, height, p, nullptr);
}

// ---------------------------------------------------------------------------
// The lake set's notch data

void CLakeSet::RefreshEdgeModeFlags()
{
    lakeHasNotches_.fill(0);
    for (const NotchEdgeItem& item : notchEdges_)
        lakeHasNotches_[item.lake] = 1;
    // In edge mode the lake-facing sides of notch tiles act as edges too. The mask 15 keeps the
    // four side bits, since a corner bit alone makes no edge. The flags are indexed by lake
    // number, not by lake index.
    if (!notchTileMap_.empty() && !notchBitsMap_.empty())
        for (std::size_t t = 0; t < notchTileMap_.size(); ++t)
            if (notchTileMap_[t] != 0 && (notchBitsMap_[t] & 15) != 0)
                lakeHasNotches_[notchTileMap_[t]] = 1;
}

void CLakeSet::SetNotchTiles(std::span<const uint8_t> tileMap, std::span<const uint8_t> bitsMap)
{
    const std::size_t n = TileCount();
    lakeHasNotchTiles_.fill(0);
    bool any = false;
    if (tileMap.size() >= n) {
        for (std::size_t t = 0; t < n; ++t) {
            if (tileMap[t] != 0) {
                lakeHasNotchTiles_[tileMap[t]] = 1;
                any = true;
            }
        }
    }
    // Both maps are kept at the full tile count or both are empty. A bits map that is too short is
    // replaced by zeros, so one tile index serves both maps.
    if (any) {
        try {
            notchTileMap_.assign(tileMap.begin(), tileMap.begin() + static_cast<std::ptrdiff_t>(n));
            if (bitsMap.size() >= n)
                notchBitsMap_.assign(bitsMap.begin(), bitsMap.begin() + static_cast<std::ptrdiff_t>(n));
            else
                notchBitsMap_.assign(n, 0);
        } catch (const std::bad_alloc&) {
            any = false;
            lakeHasNotchTiles_.fill(0);
        }
    }
    if (!any) {
        std::vector<uint8_t>().swap(notchTileMap_);
        std::vector<uint8_t>().swap(notchBitsMap_);
    }
    // lakeHasNotches_ draws on the tiles and the edges, so a change to either has to refresh it.
    RefreshEdgeModeFlags();
}

void CLakeSet::SetNotchEdges(std::span<const NotchEdgeItem> items)
{
    std::vector<NotchEdgeItem>().swap(notchEdges_);
    try {
        // Lake number 0 means no lake, and a tile has only sides 0 to 3; other items are dropped.
        for (const NotchEdgeItem& item : items)
            if (item.lake != 0 && item.edge < 4)
                notchEdges_.push_back(item);
        notchEdges_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        // The list is kept whole or not at all: if memory runs out, none of the edges stay.
        std::vector<NotchEdgeItem>().swap(notchEdges_);
    }
    RefreshEdgeModeFlags();
}

bool CLakeSet::HasNotches(int lake) const
{
    // The flags are indexed by lake + 1, and 254 + 1 = 255 is the last slot.
    if (lake < 0 || lake > 254)
        return false;
    if (notchMode_ == LakeNotchMode::NotchEdges)
        return lakeHasNotches_[lake + 1] != 0;
    return !notchTileMap_.empty() && lakeHasNotchTiles_[lake + 1] != 0;
}

void CLakeSet::BuildNotchContext(LakeNotchContext& context, const LakeGround& ground, int lake,
                                 int32_t height) const
{
    if (!context.IsAllocated())
        return;
    // From here on each early return leaves the context inactive, which the notch-aware functions
    // treat as plain ground.
    context.Reset();
    if (!HasNotches(lake) || context.GetShift() != shift_)
        return;
    context.ground_ = &ground;
    context.notchBits_ = notchBitsMap_.empty() ? nullptr : notchBitsMap_.data();
    context.points_ = GroundPointsPerCell(ground);
    // Point heights are in ground units, so the water height has to be converted before it can be
    // compared with them.
    context.water_ = WaterToGroundUnits(ground, height);
    const int p = context.points_;
    const uint8_t number = static_cast<uint8_t>(lake + 1);
    const int mask = size_ - 1;
    const bool bothMaps = !notchTileMap_.empty() && !notchBitsMap_.empty();

    if (notchMode_ == LakeNotchMode::NotchEdges && p > 0) {
        context.active_ = true;
        context.edgeMode_ = true;
        for (const NotchEdgeItem& item : notchEdges_)
            if (item.lake == number)
                context.AddEdge(item.x & mask, item.z & mask, item.edge);
        if (bothMaps) {
            for (std::size_t t = 0; t < notchTileMap_.size(); ++t) {
                if (notchTileMap_[t] != number)
                    continue;
                const int x = static_cast<int>(t & std::size_t(mask));
                const int z = static_cast<int>(t >> shift_);
                for (int k = 0; k < 4; ++k)
                    if (notchBitsMap_[t] & (1 << k))
                        context.AddEdge(x, z, k);
            }
        }
        // binary_search needs the order, and edges that meet put their shared end point in twice.
        std::sort(context.keys_.begin(), context.keys_.end());
        context.keys_.erase(std::unique(context.keys_.begin(), context.keys_.end()), context.keys_.end());
        auto markReevaluated = [&](int x, int z) {
            const uint32_t tile = context.TileIndex(x, z);
            context.ListTile(tile);
            context.marks_[tile] = LakeNotchContext::kReevaluated;
        };
        // A point on a tile's west or north border belongs to the neighbour there as well, and at
        // a corner to four tiles. Each of them has its ground re-evaluated. A tile index of -1 is
        // wrapped by TileIndex.
        for (const uint32_t key : context.keys_) {
            const int px = static_cast<int>(key & 0xFFFF);
            const int pz = static_cast<int>(key >> 16);
            const int tx = px / p;
            const int tz = pz / p;
            const bool west = px % p == 0;
            const bool north = pz % p == 0;
            markReevaluated(tx, tz);
            if (west)
                markReevaluated(tx - 1, tz);
            if (north)
                markReevaluated(tx, tz - 1);
            if (west && north)
                markReevaluated(tx - 1, tz - 1);
        }
    } else {
        // Also reached in edge mode when the ground has no point heights. edgeMode_ then stays
        // false and the lake's notch tiles are used instead.
        context.active_ = true;
        if (!notchTileMap_.empty()) {
            for (std::size_t t = 0; t < notchTileMap_.size(); ++t) {
                if (notchTileMap_[t] != number)
                    continue;
                context.ListTile(static_cast<uint32_t>(t));
                context.marks_[t] = LakeNotchContext::kNotchTile;
            }
        }
        if (p > 0) {
            // ListTile appends the neighbours to the array being walked. Fixing the count first
            // keeps the marking to one ring round the notch tiles.
            const std::size_t notchTiles = context.tileCount_;
            for (std::size_t i = 0; i < notchTiles; ++i) {
                const uint32_t t = context.tiles_[i];
                const int x = static_cast<int>(t & uint32_t(mask));
                const int z = static_cast<int>(t >> shift_);
                for (int dz = -1; dz <= 1; ++dz) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const uint32_t n = context.TileIndex(x + dx, z + dz);
                        // Notch tiles keep their own mark, and a neighbour of several notch tiles
                        // is listed just once.
                        if (context.marks_[n] != LakeNotchContext::kPlain)
                            continue;
                        context.ListTile(n);
                        context.marks_[n] = LakeNotchContext::kReevaluated;
                    }
                }
            }
        }
    }
    if (p > 0) {
        // Comes last because AdjustedPointHeight looks up the sorted keys in edge mode and the
        // notch tile marks in tile mode, so these must be complete.
        for (std::size_t i = 0; i < context.tileCount_; ++i) {
            const uint32_t t = context.tiles_[i];
            if (context.marks_[t] != LakeNotchContext::kReevaluated)
                continue;
            context.reevaluated_[t] = context.LowestAdjustedPoint(static_cast<int>(t & uint32_t(mask)),
                                                                  static_cast<int>(t >> shift_));
        }
    }
}
