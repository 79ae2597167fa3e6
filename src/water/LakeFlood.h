#pragma once

// The lake floods' shared steps: the descent to a basin's low tile and the
// priority flood from it, for any ground reads (see LakeGroundReads.h). The
// solver and the partial solver both run these; the partial solver passes a
// visit hook to learn which tiles a lake's search looked at.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

namespace lakeflood {

inline constexpr int kFloodDx[4] = {0, 1, 0, -1};
inline constexpr int kFloodDz[4] = {-1, 0, 1, 0};

struct NoVisit
{
    void operator()(int, int) const {}
};

// Descends to a local low tile, so that a seed on a slope floods from the
// bottom of its basin.
// Visit is told every tile the descent stands on.
template <class Reads, class Visit = NoVisit>
uint32_t DescendToLowTile(const Reads& reads, bool edges, int shift, int startX, int startZ, Visit&& visit = {})
{
    const int mask = (1 << shift) - 1;
    int x = startX & mask;
    int z = startZ & mask;
    for (;;) {
        visit(x, z);
        const int32_t h = reads.Tile(x, z);
        bool found = false;
        int bx = 0;
        int bz = 0;
        int32_t best = 0;
        for (int k = 0; k < 4; ++k) {
            const int nx = (x + kFloodDx[k]) & mask;
            const int nz = (z + kFloodDz[k]) & mask;
            if (edges) {
                if (reads.NotchEdge(x, z, k) || reads.Edge(x, z, k) != h)
                    continue;
                const int32_t g = reads.Tile(nx, nz);
                if (!found || g < best) {
                    found = true;
                    bx = nx;
                    bz = nz;
                    best = g;
                }
            } else {
                if (reads.NotchTile(nx, nz))
                    continue;
                const int32_t g = reads.Tile(nx, nz);
                if (g < h && (!found || g < best)) {
                    found = true;
                    bx = nx;
                    bz = nz;
                    best = g;
                }
            }
        }
        if (!found || best >= h)
            break;
        x = bx;
        z = bz;
    }
    return uint32_t(x) + (uint32_t(z) << shift);
}

// The flood's queue keys: the level above the tile index (z << shift | x), so
// that of equal levels the smaller z, then the smaller x comes first.
inline uint64_t FloodKey(int32_t level, uint32_t tile, int shift)
{
    const uint64_t l = level < 0 ? 0 : uint64_t(level);
    return (l << (2 * shift)) | tile;
}

// A binary min-heap of the keys.
class HeapQueue
{
public:
    explicit HeapQueue(std::vector<uint64_t>& heap) : heap_(heap) { heap_.clear(); }
    bool Empty() const { return heap_.empty(); }
    uint64_t Top() const { return heap_.front(); }
    std::span<const uint64_t> Keys() const { return heap_; }
    void Push(uint64_t key)
    {
        heap_.push_back(key);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<uint64_t>());
    }
    uint64_t Pop()
    {
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<uint64_t>());
        const uint64_t key = heap_.back();
        heap_.pop_back();
        return key;
    }

private:
    std::vector<uint64_t>& heap_;
};

// The same order as HeapQueue in fewer steps: a 4-ary heap is half as deep,
// and the smallest of four children is picked without branching. Push and
// Pop are always inlined: the floods call them at every tile.
class QuadHeapQueue
{
public:
    explicit QuadHeapQueue(std::vector<uint64_t>& heap) : heap_(heap) { heap_.clear(); }
    bool Empty() const { return heap_.empty(); }
    uint64_t Top() const { return heap_.front(); }
    std::span<const uint64_t> Keys() const { return heap_; }
    [[gnu::always_inline]] void Push(uint64_t key)
    {
        heap_.push_back(key);
        uint64_t* h = heap_.data();
        std::size_t i = heap_.size() - 1;
        while (i > 0) {
            const std::size_t parent = (i - 1) >> 2;
            if (h[parent] <= key)
                break;
            h[i] = h[parent];
            i = parent;
        }
        h[i] = key;
    }
    [[gnu::always_inline]] uint64_t Pop()
    {
        uint64_t* h = heap_.data();
        const uint64_t top = h[0];
        const uint64_t last = heap_.back();
        heap_.pop_back();
        const std::size_t n = heap_.size();
        if (n == 0)
            return top;
        // The hole goes down along the smallest children to a leaf and the
        // last key rises from there: that key is mostly large, so this spares
        // a test per level that seldom stops the descent.
        std::size_t i = 0;
        for (;;) {
            const std::size_t c = 4 * i + 1;
            if (c >= n)
                break;
            std::size_t m = c;
            if (c + 3 < n) {
                const std::size_t a = h[c + 1] < h[c] ? c + 1 : c;
                const std::size_t b = h[c + 3] < h[c + 2] ? c + 3 : c + 2;
                m = h[b] < h[a] ? b : a;
            } else {
                for (std::size_t j = c + 1; j < n; ++j)
                    m = h[j] < h[m] ? j : m;
            }
            h[i] = h[m];
            i = m;
        }
        while (i > 0) {
            const std::size_t parent = (i - 1) >> 2;
            if (h[parent] <= last)
                break;
            h[i] = h[parent];
            i = parent;
        }
        h[i] = last;
        return top;
    }

private:
    std::vector<uint64_t>& heap_;
};

// No sharing between floods (see SharedFloods).
struct NoSync
{
    static constexpr bool kEnabled = false;
    bool Popped(uint32_t) { return false; }
    template <class Flood> bool Meet(Flood&, std::span<const uint64_t>) { return false; }
};

struct PriorityFlood
{
    bool edges = false;
    int shift = 8;
    // The solver's tile map (another lake's tile is a way out), or null.
    const uint8_t* tileMap = nullptr;
    int ownNumber = 0;
    int32_t mainWater = 0;
    int32_t mainLevel = 0;
    std::vector<uint16_t>* visited = nullptr;
    uint16_t stamp = 0;

    bool escaped = false;
    int32_t level = 0;
    int32_t escapeTile = -1;

    // Priority flood from the low tile: the lowest way out of the basin
    // decides the level. Visit is told every tile the flood takes in.
    template <class Reads, class Queue, class Visit = NoVisit>
    void Run(const Reads& reads, Queue& queue, uint32_t lowTile, Visit&& visit = {})
    {
        NoSync none;
        RunSharing(reads, queue, lowTile, none, visit);
    }

    // Run, telling sync the tiles taken in up to the sync point (the first
    // time the queue offers a level above the start's) and the state there;
    // when sync knows the outcome of that state, the flood stops with it.
    template <class Reads, class Queue, class Sync, class Visit = NoVisit>
    void RunSharing(const Reads& reads, Queue& queue, uint32_t lowTile, Sync& sync, Visit&& visit = {})
    {
        if (edges)
            Flood<true>(reads, queue, lowTile, sync, visit);
        else
            Flood<false>(reads, queue, lowTile, sync, visit);
    }

private:
    template <bool kEdges, class Reads, class Queue, class Sync, class Visit>
    void Flood(const Reads& groundReads, Queue& queue, uint32_t lowTile, Sync& sync, Visit& visit)
    {
        // Locals throughout: the stores to the marks could otherwise alias
        // the members and the reads' fields and force them to be read again.
        const Reads reads = groundReads;
        const int sh = shift;
        const int mask = (1 << sh) - 1;
        const uint16_t mark = stamp;
        const uint8_t* map = tileMap;
        const int own = ownNumber;
        const bool below = mainWater > 0;
        const int32_t mainGround = mainLevel;
        const int x = static_cast<int>(lowTile & uint32_t(mask));
        const int z = static_cast<int>(lowTile >> sh);
        uint16_t* seen = visited->data();
        seen[std::size_t(x) + (std::size_t(z) << sh)] = mark;
        visit(x, z);
        int32_t at = reads.Tile(x, z);
        queue.Push(FloodKey(at, uint32_t(x) + (uint32_t(z) << sh), sh));
        const uint64_t syncAbove = FloodKey(at, 0, sh) >> (2 * sh);
        bool syncing = Sync::kEnabled;
        while (!queue.Empty()) {
            if constexpr (Sync::kEnabled) {
                if (syncing && (queue.Top() >> (2 * sh)) > syncAbove) {
                    syncing = false;
                    level = at;
                    if (sync.Meet(*this, queue.Keys()))
                        return;
                }
            }
            const uint64_t key = queue.Pop();
            const uint32_t tile = static_cast<uint32_t>(key & ((uint64_t(1) << (2 * sh)) - 1));
            if constexpr (Sync::kEnabled) {
                if (syncing && !sync.Popped(tile))
                    syncing = false;
            }
            const int cx = static_cast<int>(tile & uint32_t(mask));
            const int cz = static_cast<int>(tile >> sh);
            const int32_t keyLevel = static_cast<int32_t>(key >> (2 * sh));
            // Without edges the key holds the tile's ground, unless that was
            // clamped up to 0.
            const int32_t r = kEdges || keyLevel <= 0 ? reads.Tile(cx, cz) : keyLevel;
            if constexpr (kEdges)
                at = std::max(at, keyLevel);
            const int number = map ? map[tile] : 0;
            if (r < at || (below && mainGround >= reads.PlainTile(cx, cz)) ||
                (number != 0 && number != own)) {
                escapeTile = static_cast<int32_t>(tile);
                escaped = true;
                break;
            }
            if constexpr (!kEdges)
                at = std::max(at, r);
            // The four sides in order, unrolled so that each side's reads fold.
            auto side = [&](auto k) {
                const int nx = (cx + kFloodDx[k]) & mask;
                const int nz = (cz + kFloodDz[k]) & mask;
                const uint32_t next = uint32_t(nx) + (uint32_t(nz) << sh);
                if (seen[next] == mark)
                    return;
                if constexpr (kEdges) {
                    if (reads.NotchEdge(cx, cz, k))
                        return;
                    seen[next] = mark;
                    visit(nx, nz);
                    queue.Push(FloodKey(reads.Edge(cx, cz, k), next, sh));
                } else {
                    if (reads.NotchTile(nx, nz))
                        return;
                    seen[next] = mark;
                    visit(nx, nz);
                    queue.Push(FloodKey(reads.Tile(nx, nz), next, sh));
                }
            };
            side(std::integral_constant<int, 0>{});
            side(std::integral_constant<int, 1>{});
            side(std::integral_constant<int, 2>{});
            side(std::integral_constant<int, 3>{});
        }
        level = at;
    }
};

// Floods of one lake from different low tiles of one flat bottom take in the
// same tiles first and go on alike from there. What a flood does next
// depends only on the tiles it has taken in, the keys in its queue (every
// tile it marked is one or the other) and its level; a flood that reaches
// the state an earlier flood had at its sync point takes that flood's
// outcome. Two states are compared whole, so the sharing never changes an
// outcome; where they differ the flood simply goes on.
class SharedFloods
{
public:
    static constexpr bool kEnabled = true;
    // All floods together: the tiles taken in before the sync points, and
    // the keys queued there.
    static constexpr std::size_t kMaxTiles = 4096;
    static constexpr std::size_t kMaxKeys = 16384;
    static constexpr int kMaxStates = 8;

    // The storage must hold kMaxTiles and kMaxKeys (Reserve) so that sharing
    // takes no memory.
    static void Reserve(std::vector<uint32_t>& tiles, std::vector<uint64_t>& keys)
    {
        tiles.reserve(kMaxTiles);
        keys.reserve(kMaxKeys);
    }
    SharedFloods(std::vector<uint32_t>& tiles, std::vector<uint64_t>& keys) : tiles_(tiles), keys_(keys)
    {
        tiles_.clear();
        keys_.clear();
    }

    // Before each flood; keep: its state may serve a later flood.
    void Begin(bool keep)
    {
        keep_ = keep;
        kept_ = -1;
        tilesBegin_ = tiles_.size();
        keysBegin_ = keys_.size();
    }
    // A tile taken in before the sync point; false gives up the sharing.
    bool Popped(uint32_t tile)
    {
        if (tiles_.size() >= kMaxTiles || tiles_.size() >= tiles_.capacity()) {
            tiles_.resize(tilesBegin_);
            return false;
        }
        tiles_.push_back(tile);
        return true;
    }
    // At the sync point: true, with the flood's outcome set, when an earlier
    // flood's state was this one.
    bool Meet(PriorityFlood& flood, std::span<const uint64_t> queued)
    {
        const std::size_t taken = tiles_.size() - tilesBegin_;
        if (keys_.size() + queued.size() > std::min(kMaxKeys, keys_.capacity())) {
            tiles_.resize(tilesBegin_);
            return false;
        }
        keys_.insert(keys_.end(), queued.begin(), queued.end());
        const auto mine = keys_.begin() + static_cast<std::ptrdiff_t>(keysBegin_);
        std::sort(mine, keys_.end());
        const uint16_t* seen = flood.visited->data();
        for (int i = 0; i < count_; ++i) {
            const State& s = states_[static_cast<std::size_t>(i)];
            if (!s.known || s.level != flood.level || s.tileCount != taken || s.keyCount != queued.size())
                continue;
            const auto theirs = keys_.begin() + static_cast<std::ptrdiff_t>(s.keysBegin);
            if (!std::equal(theirs, theirs + static_cast<std::ptrdiff_t>(s.keyCount), mine))
                continue;
            // Equal queues mark the same tiles; the earlier flood's taken
            // tiles, all marked here and none queued, are then this
            // flood's taken tiles.
            bool same = true;
            for (std::size_t t = 0; t < s.tileCount && same; ++t)
                same = seen[tiles_[s.tilesBegin + t]] == flood.stamp;
            if (!same)
                continue;
            flood.escaped = s.escaped;
            flood.level = s.outcomeLevel;
            flood.escapeTile = s.escapeTile;
            ++shared_;
            Drop();
            return true;
        }
        if (keep_ && count_ < kMaxStates) {
            State& s = states_[static_cast<std::size_t>(count_)];
            s = State{};
            s.level = flood.level;
            s.tilesBegin = tilesBegin_;
            s.tileCount = taken;
            s.keysBegin = keysBegin_;
            s.keyCount = queued.size();
            kept_ = count_++;
        } else {
            Drop();
        }
        return false;
    }
    // The floods that took an earlier flood's outcome.
    int SharedCount() const { return shared_; }
    // After each flood: the outcome of the state it kept.
    void End(const PriorityFlood& flood)
    {
        if (kept_ < 0) {
            Drop();
            return;
        }
        State& s = states_[static_cast<std::size_t>(kept_)];
        s.known = true;
        s.escaped = flood.escaped;
        s.outcomeLevel = flood.level;
        s.escapeTile = flood.escapeTile;
        kept_ = -1;
    }

private:
    struct State
    {
        bool known = false;
        int32_t level = 0;
        std::size_t tilesBegin = 0;
        std::size_t tileCount = 0;
        std::size_t keysBegin = 0;
        std::size_t keyCount = 0;
        bool escaped = false;
        int32_t outcomeLevel = 0;
        int32_t escapeTile = -1;
    };
    void Drop()
    {
        tiles_.resize(tilesBegin_);
        keys_.resize(keysBegin_);
    }

    std::vector<uint32_t>& tiles_;
    std::vector<uint64_t>& keys_;
    std::array<State, kMaxStates> states_{};
    int count_ = 0;
    int kept_ = -1;
    int shared_ = 0;
    bool keep_ = false;
    std::size_t tilesBegin_ = 0;
    std::size_t keysBegin_ = 0;
};

} // namespace lakeflood
