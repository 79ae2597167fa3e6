/*
 * Keeps the heights of a repeating square world of 32-ft cells in one of four forms, and answers
 * what the ground is at a point, along a ray or under a lake. The bytes exist in each mode; a
 * finer mode adds an array of 1/128-ft heights, per 32-ft or per 8-ft point, and spline mode
 * builds an 8-ft surface from it on demand. Finer heights flow to the bytes through
 * SyncBytesFromHeights; in the 16-bit modes SyncHeights carries direct byte writes back, found by
 * comparing with synced_. An edit must end in a Mark call, which stamps and logs it and drops or
 * patches the spline cache.
 */
#include "track/TerrainGrid.h"

#include "platform/Parallel.h"
#include "track/Spline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#ifdef __linux__
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kFineUnitsPerCell = 16384; // 1/512 ft per 32-ft cell

// Replaces v by n copies of fill; false (v unchanged) when memory is short.
template <class T> bool TryAllocate(std::vector<T>& v, std::size_t n, T fill)
{
    try {
        std::vector<T> fresh(n, fill);
        v.swap(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// TryAllocate for the spline cache, read and written a few scattered rows at
// a time: where the system can, it is backed by large pages, asked for
// before the memory is first touched, so that an edit does not walk a page
// table for every row.
bool TryAllocateScattered(std::vector<int32_t>& v, std::size_t n)
{
    try {
        std::vector<int32_t> fresh;
        fresh.reserve(n);
#ifdef __linux__
        constexpr uintptr_t kLargePage = uintptr_t(1) << 21;
        // The start is rounded up and the end down to 2 MB borders, so the advice covers whole
        // large pages inside the block. A block from 3 MB to 9 MB is advised from 4 MB to 8 MB;
        // one too small to hold a whole page gives from >= to and no call.
        const auto from = (reinterpret_cast<uintptr_t>(fresh.data()) + kLargePage - 1) & ~(kLargePage - 1);
        const auto to = (reinterpret_cast<uintptr_t>(fresh.data() + n)) & ~(kLargePage - 1);
        // Advice only: where it is refused the cache works as before.
        if (from < to)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
        fresh.resize(n);
        v.swap(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Swapping with an empty temporary frees the memory, where clear() would keep the capacity. It
// also leaves the vector empty, which matters because readers such as GetHeight16 choose their
// array by testing for emptiness and not by the mode.
template <class T> void Release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

// Keeps at most kFileNameCapacity - 1 characters, which leaves room for a terminator in a field of
// that capacity; a longer name is cut without any report.
std::string Truncated(std::string_view name)
{
    return std::string(
        name.substr(0, std::min<std::size_t>(name.size(), CTerrainGrid::kFileNameCapacity - 1)));
}

// Positions and parameters from callers may be anything; a cast of a NaN or an
// out-of-range double to an integer is undefined, so clamp first.
int32_t ToInt32(double value)
{
    // A NaN is the one value unequal to itself. It becomes 0 here because std::clamp would pass it
    // through to the cast.
    if (!(value == value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

int32_t ClampHeight(int64_t value, int32_t maxHeight)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, maxHeight));
}

// Imported heights in 1/128 ft, shifted and clamped, from 8-bit samples
// (x 256) or 16-bit little-endian ones. One plain loop per kind of sample,
// which the compiler turns into whole-register steps: the samples are never
// negative, so the values are shifted unsigned and only the top clamps.
template <bool kEightBit>
void DecodeImportedHeights(const uint8_t* bytes, std::size_t count, int shift, int32_t maxHeight,
                           int32_t* out)
{
    // A negative limit becomes 0 first; cast as it stands it would turn into a huge unsigned value
    // and clamp nothing.
    const uint64_t top = static_cast<uint64_t>(std::max(maxHeight, 0));
    // The shift (at most 8 places) as a factor, found once: a sample has at
    // most 16 bits, so the product never overflows.
    const uint64_t factor = uint64_t(1) << shift;
    for (std::size_t i = 0; i < count; ++i) {
        // Both kinds of sample end in 1/128 ft. The 8-bit sample 3 is 3 x 256 = 768, and with a
        // shift of 1 it becomes 1536; the 16-bit bytes 0x00, 0x03 give the same 768 before the
        // shift.
        const uint64_t raw =
            kEightBit ? uint64_t(bytes[i]) << 8 : uint64_t(bytes[2 * i]) | uint64_t(bytes[2 * i + 1]) << 8;
        out[i] = static_cast<int32_t>(std::min(raw * factor, top));
    }
}

void DecodeImportedHeights(bool eightBit, const uint8_t* bytes, std::size_t count, int shift,
                           int32_t maxHeight, int32_t* out)
{
    if (eightBit)
        DecodeImportedHeights<true>(bytes, count, shift, maxHeight, out);
    else
        DecodeImportedHeights<false>(bytes, count, shift, maxHeight, out);
}

// One clock for the heights of every grid: a stamp is never reused.
std::atomic<uint32_t> heightsClock{1};

// The clock is raised before it is read, so the first stamp given out is 2, and 0 is stepped over
// when the 32-bit counter wraps. Drawing on one clock for all grids keeps two grids from sharing a
// stamp while the counter has not wrapped.
uint32_t NextHeightsStamp()
{
    uint32_t v = ++heightsClock;
    while (v == 0)
        v = ++heightsClock;
    return v;
}

} // namespace

const char* TerrainModeName(int mode)
{
    switch (mode) {
    case kTerrainFiner16:
        return "Finer Heights 16-bit";
    case kTerrainSpline16:
        return "Finer Heights 16-bit Spline";
    case kTerrainFullMap:
        return "Precision 8 ft grid and 16-bit Heights Full Map";
    default:
        return "Traditional 8-bit";
    }
}

// Rounds to the nearest 2-ft step, with half steps going up: 383 gives 511 >> 8 = 1 and 384 gives
// 512 >> 8 = 2. The sum is made in 64 bits so that a height near the top of int32_t cannot
// overflow, and results outside 0..255 are clamped.
int RoundHeightToByte(int32_t height)
{
    int64_t v = (static_cast<int64_t>(height) + 128) >> 8;
    return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

// Rounds a position in 1/512 ft to the nearest 8-ft point, 4096 units apart: 6144 becomes 8192 >>
// 12 = 2. The mask wraps it into the grid, so it must be a power of two less one, and must fit 16
// bits or x would run into the half that holds z.
uint32_t PackGridKey(int32_t x, int32_t z, uint32_t mask)
{
    uint32_t px = static_cast<uint32_t>((x + 2048) >> 12) & mask;
    uint32_t pz = static_cast<uint32_t>((z + 2048) >> 12) & mask;
    return px | (pz << 16);
}

// Weighs three corners of a square of side 2^bits by the distance of (fx, fz) from them; the
// weights add up to the side, so the final shift divides exactly by their sum, with half a unit
// added to round. With bits 2, even parity and (1, 2) the sum is 2 x h00 + h01 + h11: corners 0,
// 100 and 200 give (300 + 2) >> 2 = 75.
int32_t InterpolateTriangle(int parity, int32_t h00, int32_t h10, int32_t h01, int32_t h11, int32_t fx,
                            int32_t fz, int bits)
{
    const int64_t s = int64_t(1) << bits;
    int64_t sum;
    // Odd squares are split from h10 to h01 and even ones from h00 to h11. On the diagonal both
    // branches give the same sum, so it makes no difference which of them takes the equal case.
    // Picking, the lake tests and kFineCornerWeights repeat this split and must change along with
    // it.
    if (parity & 1) {
        if (fx + fz > s)
            sum = int64_t(h10) * (s - fz) + int64_t(h11) * (fx + fz - s) + int64_t(h01) * (s - fx);
        else
            sum = int64_t(h00) * (s - fx - fz) + int64_t(h10) * fx + int64_t(h01) * fz;
    } else {
        if (fx < fz)
            sum = int64_t(h00) * (s - fz) + int64_t(h01) * (fz - fx) + int64_t(h11) * fx;
        else
            sum = int64_t(h00) * (s - fx) + int64_t(h10) * (fx - fz) + int64_t(h11) * fz;
    }
    return static_cast<int32_t>((sum + s / 2) >> bits);
}

namespace {

// The height at (x, z) in 1/512 ft on the 8-ft points of side 2^log2.
inline int32_t SampleFine(const int32_t* fine, int log2, int32_t x, int32_t z)
{
    const int mask = (1 << log2) - 1;
    // The shift rounds down and the mask wraps, so negative positions work: x = -1 gives point -1,
    // wrapped to the last column, with the fraction 4095. Wrapping leaves the parity alone because
    // the side is even.
    const int px = (x >> 12) & mask;
    const int pz = (z >> 12) & mask;
    auto at = [&](int ix, int iz) { return fine[(std::size_t(iz & mask) << log2) + (ix & mask)]; };
    return InterpolateTriangle((px ^ pz) & 1, at(px, pz), at(px + 1, pz), at(px, pz + 1), at(px + 1, pz + 1),
                               x & 0xFFF, z & 0xFFF, 12);
}

} // namespace

// ---------------------------------------------------------------------------
// Lake callbacks

template <int kCells> bool CellTouchesLevel(const int32_t* heights, uint32_t packedCell, int32_t level)
{
    // The packed cell holds x in its low bits and z just above. Heights are compared after
    // halving, so 2048 and 2049 both match level 1024. The kLog2 choice knows two sides, and a
    // size other than 512 is treated as 256.
    constexpr int kMask = kCells - 1;
    constexpr int kLog2 = kCells == 512 ? 9 : 8;
    int x = static_cast<int>(packedCell & kMask);
    int z = static_cast<int>((packedCell >> kLog2) & kMask);
    for (int dz = 0; dz <= 1; ++dz)
        for (int dx = 0; dx <= 1; ++dx)
            if ((heights[(((z + dz) & kMask) << kLog2) + ((x + dx) & kMask)] >> 1) == level)
                return true;
    return false;
}

// Asks whether one of the 32 triangles of 8-ft points in a 32-ft cell has its three corners at the
// level, compared in halved heights. It marks the 5 x 5 points of the cell, the far edges shared
// with its neighbours included, and then tests the two triangles of each small square.
template <int kFineSide>
bool FineCellHasFlatTriangle(const int32_t* heights, uint32_t packedCell, int32_t level)
{
    constexpr int kCells = kFineSide / 4;
    constexpr int kCellLog2 = kCells == 512 ? 9 : 8;
    constexpr int kFineLog2 = kCellLog2 + 2;
    constexpr int kMask = kFineSide - 1;
    int cx = static_cast<int>(packedCell & (kCells - 1));
    int cz = static_cast<int>((packedCell >> kCellLog2) & (kCells - 1));
    bool marked[5][5]; // [i = x offset][j = z offset]
    int count = 0;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            int px = (cx * 4 + i) & kMask;
            int pz = (cz * 4 + j) & kMask;
            marked[i][j] = (heights[(pz << kFineLog2) + px] >> 1) == level;
            count += marked[i][j] ? 1 : 0;
        }
    }
    // A triangle needs three marked corners, so two or fewer settle the answer without the search
    // below.
    if (count <= 2)
        return false;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            bool a = marked[i][j], b = marked[i + 1][j], c = marked[i][j + 1], d = marked[i + 1][j + 1];
            // The offsets inside the cell give the same parity as the grid's own coordinates,
            // since a cell starts at a multiple of 4. The diagonals therefore match the ones
            // SampleFine uses.
            if ((i + j) % 2 == 0) {
                // Diagonal from (i, j) to (i+1, j+1).
                if ((a && b && d) || (a && c && d))
                    return true;
            } else {
                // Diagonal from (i+1, j) to (i, j+1).
                if ((a && b && c) || (b && d && c))
                    return true;
            }
        }
    }
    return false;
}

template <int kSide> int32_t PointHalfHeight(const int32_t* heights, int x, int z)
{
    constexpr int kMask = kSide - 1;
    return heights[(z & kMask) * kSide + (x & kMask)] >> 1;
}

// The template bodies are defined in this source file, so a side used from another one has to be
// instantiated here. These are the 32-ft and 8-ft sides of the 256 and 512-cell grids, the same
// ones FillLakeGroundIn chooses between.
template bool CellTouchesLevel<256>(const int32_t*, uint32_t, int32_t);
template bool CellTouchesLevel<512>(const int32_t*, uint32_t, int32_t);
template bool FineCellHasFlatTriangle<1024>(const int32_t*, uint32_t, int32_t);
template bool FineCellHasFlatTriangle<2048>(const int32_t*, uint32_t, int32_t);
template int32_t PointHalfHeight<256>(const int32_t*, int, int);
template int32_t PointHalfHeight<512>(const int32_t*, int, int);
template int32_t PointHalfHeight<1024>(const int32_t*, int, int);
template int32_t PointHalfHeight<2048>(const int32_t*, int, int);

// ---------------------------------------------------------------------------
// Construction and access

CTerrainGrid::CTerrainGrid()
{
    // A new grid starts with bytes, tiles and cell records only; the finer arrays stay empty until
    // a mode that needs them is set.
    const std::size_t n = std::size_t(cells_) * cells_;
    heights8_.assign(n, kDefaultHeight8);
    tileMap_.assign(n, 0);
    cellRecords_.resize(n * kCellRecordSize);
    ClearCellRecords(cellRecords_);
    heightsStamp_ = NextHeightsStamp();
}

void CTerrainGrid::ClearCellRecords(std::span<uint8_t> records)
{
    // One record, then copies of all that is written so far: each byte is
    // written once, in a few long copies.
    const std::size_t size = records.size();
    if (size == 0)
        return;
    std::size_t done = std::min<std::size_t>(size, kCellRecordSize);
    std::fill_n(records.data(), done, uint8_t{0});
    records[0] = kDefaultShade;
    // The written part doubles with each pass, from 1 record to 2, 4, 8 and so on, and stays a
    // whole number of records until the last copy, so the shade byte lands at the start of each
    // one. A copy is never longer than what is already written, so source and target do not
    // overlap, as memcpy demands.
    while (done < size) {
        const std::size_t take = std::min(done, size - done);
        std::memcpy(records.data() + done, records.data(), take);
        done += take;
    }
}

void CTerrainGrid::SetHeightFileName(std::string_view name)
{
    heightFileName_ = Truncated(name);
}

void CTerrainGrid::SetTileMapFileName(std::string_view name)
{
    tileMapFileName_ = Truncated(name);
}

void CTerrainGrid::SetCellRecordFileName(std::string_view name)
{
    cellRecordFileName_ = Truncated(name);
}

// The limit is held to 0..1048576, which is 8192 ft in 1/128 ft. Heights already stored are not
// lowered here; the limit takes effect in later edits and imports.
void CTerrainGrid::SetMaxHeight(int32_t height)
{
    maxHeight_ = std::clamp<int32_t>(height, 0, 0x100000);
}

// Step and base decide how BuildSplineHeights rounds its samples, so a new pair changes the spline
// surface though no stored height moves. That is why the change is logged for the whole grid. The
// owner's callback is not run, so a callback may call this without being entered again.
void CTerrainGrid::SetHeightStepAndBase(int step, int base)
{
    if (step == heightStep_ && base == heightBase_)
        return;
    NoteHeightsChange(0, 0, 0, 0);
    heightStep_ = step;
    heightBase_ = base;
    cacheValid_ = false;
}

// Logs a change in a ring that overwrites its oldest entry. Each entry holds the stamp before and
// after, which links the entries into a chain GetChangesSince can follow backwards. A width or
// height of 0 stands for the whole grid. The version raised here also lets GetFineHeights retry a
// failed spline build.
void CTerrainGrid::NoteHeightsChange(int left, int top, int width, int height)
{
    ++heightsVersion_;
    const uint32_t before = heightsStamp_;
    heightsStamp_ = NextHeightsStamp();
    changeLog_[changeCount_++ % changeLog_.size()] =
        HeightsChange{before, heightsStamp_, left, top, width, height};
}

// Collects the windows changed since a stamp, newest first; true with an empty list means nothing
// changed. If the stamps went 5, 6, 9, asking for 5 returns the window of 9, then that of 6. On
// false the list may be partly filled, and the caller has to take the whole grid as changed.
bool CTerrainGrid::GetChangesSince(uint32_t stamp, std::vector<std::array<int, 4>>& windows) const
{
    windows.clear();
    uint32_t at = heightsStamp_;
    // Walk back from the newest change; each must be a window.
    for (std::size_t k = 0; k < changeLog_.size() && k < changeCount_; ++k) {
        if (at == stamp)
            return true;
        const HeightsChange& change = changeLog_[(changeCount_ - 1 - k) % changeLog_.size()];
        // A change of the whole grid ends the walk, because no list of windows can describe it.
        // The stamp test makes sure the entry is the link that led to the stamp being followed.
        if (change.version != at || change.width <= 0 || change.height <= 0)
            return false;
        windows.push_back({change.left, change.top, change.width, change.height});
        at = change.before;
    }
    return at == stamp;
}

// Records a change of the whole grid. The cache is dropped before the callback runs, so heights
// asked for from inside it are built afresh.
void CTerrainGrid::MarkHeightsChanged()
{
    NoteHeightsChange(0, 0, 0, 0);
    cacheValid_ = false;
    if (mode_ == kTerrainSpline16 && changeCallback_)
        changeCallback_();
}

// Records an edit of a window, counted in 8-ft points in Full Map mode and in 32-ft points
// otherwise. It renews only the bytes under the window and, in spline mode, patches the cache in
// place. The finer heights must already be written, as the bytes and the spline are derived from
// them.
void CTerrainGrid::MarkHeightsChangedIn(int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const bool fine = mode_ == kTerrainFullMap;
    const int side = fine ? cells_ * 4 : cells_;
    // A window as wide or high as the grid gains nothing from the partial path, and without a
    // synced copy of the right size there is nothing to update cell by cell, so the bytes are
    // derived as a whole.
    if (mode_ == kTerrainTraditional8 || width >= side || height >= side ||
        synced_.size() != heights8_.size()) {
        SyncBytesFromHeights();
        return;
    }
    left &= side - 1;
    top &= side - 1;
    if (fine) {
        // The cells whose 32-ft point (4x, 4z) lies inside the window.
        const int firstX = (left + 3) / 4, lastX = (left + width - 1) / 4;
        // Rounding the first row up and the last down keeps the 32-ft points that were really
        // touched. A top of 5 and a height of 8 cover rows 5..12, which gives 2 and 3, the points
        // at 8 and 12. Rows 5..6 give first 2 and last 1, so zero rows are derived.
        const int firstZ = (top + 3) / 4, lastZ = (top + height - 1) / 4;
        DeriveBytesOfCells(firstX, firstZ, lastX - firstX + 1, lastZ - firstZ + 1);
    } else {
        DeriveBytesOfCells(left, top, width, height);
    }

    NoteHeightsChange(left, top, width, height);
    if (mode_ != kTerrainSpline16) {
        cacheValid_ = false;
        return;
    }
    // The callback comes before the cache tests, so that a step or base set during the call is
    // noticed and leads to a full rebuild instead of a patch. An invalid cache is not rebuilt
    // here; GetFineHeights does that when it is next asked.
    if (changeCallback_)
        changeCallback_();
    // A new height step or base (or a cache never built) needs the whole build.
    if (!cacheValid_ || cacheStep_ != heightStep_ || cacheBase_ != heightBase_ ||
        splineCache_.size() != std::size_t(cells_) * cells_ * 16 ||
        !UpdateSplineCacheWindow(left, top, width, height))
        cacheValid_ = false;
}

void CTerrainGrid::ReleaseSplineCache()
{
    Release(splineCache_);
    Release(splineSamples_);
    Release(splineUpsampled_);
}

// Frees the finer arrays but leaves the mode and the bytes alone. The caller has to derive the
// bytes first if they matter, and then set a mode that fits.
void CTerrainGrid::FreeHeightBuffers()
{
    Release(heights16_);
    Release(fullMap_);
    Release(synced_);
    ReleaseSplineCache();
    cacheValid_ = false;
}

// ---------------------------------------------------------------------------
// Point and cell heights

int CTerrainGrid::GetCellHeight8(int x, int z) const
{
    const int mask = cells_ - 1;
    return heights8_[(std::size_t(z & mask) << log2Cells_) + (x & mask)];
}

// Returns 1/128 ft at a 32-ft point, wrapped into the grid. The arrays are tried from finest to
// coarsest by which one holds data: point (3, 5) is entry (12, 20) of the Full Map, and a byte
// counts 256 units. In spline mode this is the stored height, not the smoothed surface.
int32_t CTerrainGrid::GetHeight16(int x, int z) const
{
    const int mask = cells_ - 1;
    x &= mask;
    z &= mask;
    if (!fullMap_.empty())
        return fullMap_[(std::size_t(z * 4) << (log2Cells_ + 2)) + x * 4];
    if (!heights16_.empty())
        return heights16_[(std::size_t(z) << log2Cells_) + x];
    return heights8_[(std::size_t(z) << log2Cells_) + x] * 256;
}

// Returns the 8-ft surface, building the spline when it is out of date, or null when the mode has
// none or the build fails. The pointer leads into the grid's own array, so a mode change, a resize
// or an edit can invalidate it. SampleHeight falls back to the 32-ft triangles on null.
const int32_t* CTerrainGrid::GetFineHeights()
{
    if (mode_ == kTerrainFullMap)
        return fullMap_.empty() ? nullptr : fullMap_.data();
    if (mode_ != kTerrainSpline16 || heights16_.empty())
        return nullptr;
    const std::size_t fineCount = std::size_t(cells_) * cells_ * 16;
    // The flag is cleared before the allocation, so a cache of the wrong size can never be taken
    // for a finished one. A shortage of memory here is not remembered, and the next call tries
    // again.
    if (splineCache_.size() != fineCount) {
        cacheValid_ = false;
        if (!TryAllocateScattered(splineCache_, fineCount))
            return nullptr;
    }
    if (cacheValid_ && cacheStep_ == heightStep_ && cacheBase_ == heightBase_)
        return splineCache_.data();
    // A build that failed for these heights, step and base would most likely fail again, and
    // callers may ask once per sample. The attempt is therefore skipped until one of the three
    // changes; version 0 means no failure is on record.
    if (failedVersion_ != 0 && failedVersion_ == heightsVersion_ && failedStep_ == heightStep_ &&
        failedBase_ == heightBase_)
        return nullptr;
    if (BuildSplineHeights(heights16_, splineCache_)) {
        cacheValid_ = true;
        cacheStep_ = heightStep_;
        cacheBase_ = heightBase_;
        failedVersion_ = 0;
        return splineCache_.data();
    }
    failedVersion_ = heightsVersion_;
    failedStep_ = heightStep_;
    failedBase_ = heightBase_;
    cacheValid_ = false;
    return nullptr;
}

// Takes an index of an 8-ft point and wraps it. Without a fine surface the index is turned into a
// position, 4096 units per point, and read from whatever the mode offers.
int32_t CTerrainGrid::GetFineHeight(int x, int z)
{
    const int side = cells_ * 4;
    x &= side - 1;
    z &= side - 1;
    if (const int32_t* fine = GetFineHeights())
        return fine[(std::size_t(z) << (log2Cells_ + 2)) + x];
    return SampleHeight(x << 12, z << 12);
}

// Writes one height per 32-ft point in 1/64 ft. In spline mode it reads the built surface at each
// fourth point and falls back to the stored heights if there is none. An output that is too small
// is left untouched, without any report.
void CTerrainGrid::GetHalfHeights(std::span<int32_t> out)
{
    const std::size_t n = std::size_t(cells_) * cells_;
    if (out.size() < n)
        return;
    const int32_t* fine = GetFineHeights();
    for (int z = 0; z < cells_; ++z) {
        for (int x = 0; x < cells_; ++x) {
            int32_t h = fine ? fine[(std::size_t(z * 4) << (log2Cells_ + 2)) + x * 4] : GetHeight16(x, z);
            out[(std::size_t(z) << log2Cells_) + x] = h >> 1;
        }
    }
}

// Brings the arrays into step first, so that bytes written directly count. In spline mode it
// searches the stored 32-ft heights and not the surface between them.
int32_t CTerrainGrid::GetLowestHeight()
{
    SyncHeights();
    if (!fullMap_.empty())
        return *std::min_element(fullMap_.begin(), fullMap_.end());
    if (!heights16_.empty())
        return *std::min_element(heights16_.begin(), heights16_.end());
    return *std::min_element(heights8_.begin(), heights8_.end()) * 256;
}

// ---------------------------------------------------------------------------
// Sampling

int CTerrainGrid::GetHeight8At(int32_t x, int32_t z) const
{
    // Positions are in 1/2 ft, 64 to a cell, and the result is in whole 2-ft steps. With corners
    // h00 = 10, h01 = 12 and h11 = 20 in an even cell, the point (16, 32) gives 20 - 6 - 1 = 13.
    // The final cast drops any fraction instead of rounding it.
    const int mask = cells_ - 1;
    const int cx = (x >> 6) & mask;
    const int cz = (z >> 6) & mask;
    // The shift rounds down, so the remainder stays in 0..63 for negative positions too: x = -1
    // lies in cell -1 at 63.
    const float fx = static_cast<float>(x - 64 * (x >> 6));
    const float fz = static_cast<float>(z - 64 * (z >> 6));
    const float h00 = static_cast<float>(GetCellHeight8(cx, cz));
    const float h10 = static_cast<float>(GetCellHeight8(cx + 1, cz));
    const float h01 = static_cast<float>(GetCellHeight8(cx, cz + 1));
    const float h11 = static_cast<float>(GetCellHeight8(cx + 1, cz + 1));
    float h;
    if (((cx + cz) & 1) == 0) {
        if (fx < fz)
            h = h11 + (fx - 64.0f) * (h11 - h01) / 64.0f + (fz - 64.0f) * (h01 - h00) / 64.0f;
        else
            h = h00 + fx * (h10 - h00) / 64.0f + fz * (h11 - h10) / 64.0f;
    } else {
        if (fx + fz > 64.0f)
            h = h11 + (fx - 64.0f) * (h11 - h01) / 64.0f + (fz - 64.0f) * (h11 - h10) / 64.0f;
        else
            h = h00 + fx * (h10 - h00) / 64.0f + fz * (h01 - h00) / 64.0f;
    }
    return static_cast<int>(h);
}

// Takes a position in 1/512 ft and returns 1/128 ft from the best surface at hand: bytes in 8-bit
// mode, else the 8-ft points, else the 32-ft triangles. In 8-bit mode the position is cut to 1/2
// ft and the result is a multiple of 256. It may trigger a spline build, so it is not const. With
// no finer array present it returns 0.
int32_t CTerrainGrid::SampleHeight(int32_t x, int32_t z)
{
    if (mode_ == kTerrainTraditional8)
        return GetHeight8At(x >> 8, z >> 8) * 256;
    if (const int32_t* fine = GetFineHeights())
        return SampleFine(fine, log2Cells_ + 2, x, z);
    if (!heights16_.empty()) {
        const int mask = cells_ - 1;
        const int px = (x >> 14) & mask;
        const int pz = (z >> 14) & mask;
        auto at = [&](int ix, int iz) {
            return heights16_[(std::size_t(iz & mask) << log2Cells_) + (ix & mask)];
        };
        return InterpolateTriangle((px ^ pz) & 1, at(px, pz), at(px + 1, pz), at(px, pz + 1),
                                   at(px + 1, pz + 1), x & 0x3FFF, z & 0x3FFF, 14);
    }
    return 0;
}

// Splits positions and height into a whole part and 256ths. Horizontally the whole unit is 1/2 ft,
// vertically 2 ft: a sampled height of 700 gives y = 2 and a fraction of 188. In 8-bit mode the
// position fractions are ignored and yFraction is 0.
void CTerrainGrid::GetGroundUnder(int32_t x, int32_t z, int32_t xFraction, int32_t zFraction, int32_t& y,
                                  int32_t& yFraction)
{
    if (mode_ == kTerrainTraditional8) {
        y = GetHeight8At(x, z);
        yFraction = 0;
        return;
    }
    // The world repeats, so wrapping first gives the same ground and keeps the
    // conversion to 1/512 ft inside 32 bits for any position.
    const int32_t mask = cells_ * 64 - 1;
    const int32_t h = SampleHeight((x & mask) * 256 + xFraction, (z & mask) * 256 + zFraction);
    y = h >> 8;
    yFraction = h & 0xFF;
}

void CTerrainGrid::SampleHeights(std::span<const int32_t> x, std::span<const int32_t> z,
                                 std::span<int32_t> heights)
{
    const std::size_t count = std::min({x.size(), z.size(), heights.size()});
    const int32_t* fine = mode_ == kTerrainTraditional8 ? nullptr : GetFineHeights();
    if (!fine) {
        for (std::size_t i = 0; i < count; ++i)
            heights[i] = SampleHeight(x[i], z[i]);
        return;
    }
    const int log2 = log2Cells_ + 2;
    const int mask = (1 << log2) - 1;
    // Scattered positions would read the heights in no order, each missing the
    // cache: the samples are taken row by row instead (a counting sort on the
    // 8-ft row under each), so that the rows are read once, in memory order.
    std::vector<uint32_t> order;
    // One entry more than there are rows: counts go in one place to the right, so that the running
    // sum leaves each row's first position in its own entry. Samples in rows 0, 2, 0 start row 0
    // at 0 and row 2 at 2, and the order becomes 0, 2, 1.
    std::vector<uint32_t> rowStart;
    try {
        order.resize(count);
        rowStart.assign(std::size_t(mask) + 2, 0);
    } catch (const std::bad_alloc&) {
        order.clear();
    }
    // The size differs when the work memory ran short, and the indices are 32 bits wide, so a
    // larger count could not be sorted. Either way the samples are taken in the order given, with
    // the same results.
    if (order.size() != count || count > std::numeric_limits<uint32_t>::max()) {
        for (std::size_t i = 0; i < count; ++i)
            heights[i] = SampleFine(fine, log2, x[i], z[i]);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        ++rowStart[std::size_t((z[i] >> 12) & mask) + 1];
    for (std::size_t row = 1; row < rowStart.size(); ++row)
        rowStart[row] += rowStart[row - 1];
    // Each placement moves the row's start on by one, so rowStart no longer holds starts after
    // this loop. Samples of one row keep their input order.
    for (std::size_t i = 0; i < count; ++i)
        order[rowStart[std::size_t((z[i] >> 12) & mask)]++] = static_cast<uint32_t>(i);
    // Within a row the points lie scattered: the two a sample reads are asked
    // for a few samples ahead, so that the waits overlap.
    constexpr std::size_t kAhead = 16;
    const int32_t* xs = x.data();
    const int32_t* zs = z.data();
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) {
            const uint32_t ahead = order[k + kAhead];
            const int px = (xs[ahead] >> 12) & mask;
            const int pz = (zs[ahead] >> 12) & mask;
            __builtin_prefetch(fine + (std::size_t(pz) << log2) + px);
            __builtin_prefetch(fine + (std::size_t((pz + 1) & mask) << log2) + px);
        }
        const uint32_t i = order[k];
        heights[i] = SampleFine(fine, log2, xs[i], zs[i]);
    }
}

// Works in feet on both sides. Finer modes round the position to 1/512 ft and use SampleHeight.
// The 8-bit mode interpolates in float and keeps the fraction, unlike GetHeight8At, so slopes
// between the 2-ft steps come out smooth.
float GetGroundHeightFeet(CTerrainGrid& grid, double x, double z)
{
    if (grid.GetMode() != kTerrainTraditional8) {
        const double sx = std::floor(x * 512.0 + 0.5);
        const double sz = std::floor(z * 512.0 + 0.5);
        return static_cast<float>(grid.SampleHeight(ToInt32(sx), ToInt32(sz))) / 128.0f;
    }
    const double cellX = std::floor(x / 32.0);
    const double cellZ = std::floor(z / 32.0);
    const float fx = static_cast<float>(x / 32.0 - cellX);
    const float fz = static_cast<float>(z / 32.0 - cellZ);
    // The fixed mask relies on 8-bit grids having 256 cells a side: SetMode refuses the 8-bit mode
    // for 512.
    const int cx = ToInt32(cellX) & 255;
    const int cz = ToInt32(cellZ) & 255;
    const float h00 = grid.GetCellHeight8(cx, cz) * 2.0f;
    const float h10 = grid.GetCellHeight8(cx + 1, cz) * 2.0f;
    const float h01 = grid.GetCellHeight8(cx, cz + 1) * 2.0f;
    const float h11 = grid.GetCellHeight8(cx + 1, cz + 1) * 2.0f;
    if ((cx + cz) & 1) {
        if (fz < 1.0f - fx)
            return h00 + fx * (h10 - h00) + fz * (h01 - h00);
        return h11 + (fx - 1.0f) * (h11 - h01) + (fz - 1.0f) * (h11 - h10);
    }
    if (fz < fx)
        return h00 + fx * (h10 - h00) + fz * (h11 - h10);
    return h00 + fx * (h11 - h01) + fz * (h01 - h00);
}

// Returns 0 outside the world instead of wrapping, so a ray that leaves the map does not meet
// repeated ground. Writing the lower tests as !(x >= 0.0) makes a NaN count as outside too.
int32_t CTerrainGrid::SampleHeightBounded(double x, double z)
{
    const double limit = double(cells_) * kFineUnitsPerCell;
    if (!(x >= 0.0) || !(z >= 0.0) || x >= limit || z >= limit)
        return 0;
    return SampleHeight(ToInt32(std::floor(x + 0.5)), ToInt32(std::floor(z + 0.5)));
}

// Indices up to three cells beyond an edge still read wrapped ground, and those further out read
// 0. The far corners of the last cells, at index cells_, therefore get real heights.
int32_t CTerrainGrid::GetHeight16Bounded(int x, int z) const
{
    if (x < -3 || z < -3 || x > cells_ + 3 || z > cells_ + 3)
        return 0;
    return GetHeight16(x, z);
}

// ---------------------------------------------------------------------------
// Picking

namespace {

struct Vec3
{
    double x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

// Moller-Trumbore with tolerances that keep hits on shared edges.
bool RayTriangleHit(const Vec3& origin, const Vec3& direction, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                    double tStart, double& t)
{
    const Vec3 e1 = Sub(p1, p0);
    const Vec3 e2 = Sub(p2, p0);
    const Vec3 p = Cross(direction, e2);
    const double det = Dot(e1, p);
    // The determinant is compared with the lengths that went into it, so the test for a parallel
    // ray does not depend on the size of the triangle; one with no area fails here as well. The
    // sign is not looked at, so both faces can be hit.
    if (std::fabs(det) <= 1e-12 * Length(e1) * Length(p))
        return false;
    const double inv = 1.0 / det;
    const Vec3 s = Sub(origin, p0);
    const double u = Dot(s, p) * inv;
    if (u < -1e-9 || u > 1.000000001)
        return false;
    const Vec3 q = Cross(s, e1);
    const double v = Dot(direction, q) * inv;
    if (v < -1e-9 || u + v > 1.000000001)
        return false;
    const double hit = Dot(e2, q) * inv;
    // Hits before the start of the ray are refused, with a small allowance for rounding. t is
    // written only when the function returns true.
    if (hit < tStart - 1e-12)
        return false;
    t = hit;
    return true;
}

} // namespace

// Turns a ray parameter into a rounded position in 1/512 ft and the ground below it. h is the
// height of the ground there, not of the ray, and is 0 outside the world.
int32_t CTerrainGrid::GetRayPoint(const TerrainRayVector& origin, const TerrainRayVector& direction, double t,
                                  int32_t& x, int32_t& z, int32_t& h)
{
    x = ToInt32(std::floor(origin.x + t * direction.x + 0.5));
    z = ToInt32(std::floor(origin.z + t * direction.z + 0.5));
    h = SampleHeightBounded(x, z);
    return h;
}

// Finds the first ground the ray meets in cells x0..x1 by z0..z1, both ends included. The ray is
// clipped to the rectangle and walked cell by cell, testing two 32-ft triangles in each; modes
// with an 8-ft surface then refine the hit. It returns false in 8-bit mode, and writes t and the
// cell only on success.
bool CTerrainGrid::IntersectRay(const TerrainRayVector& origin, const TerrainRayVector& direction,
                                double tStart, int x0, int z0, int x1, int z1, double& t, int& cellX,
                                int& cellZ)
{
    if (mode_ == kTerrainTraditional8 || x1 < x0 || z1 < z0)
        return false;
    constexpr double kCell = kFineUnitsPerCell;

    // Where the ray runs inside the rectangle of cells.
    double tEnter = tStart;
    double tExit = 1e300;
    // Narrows tEnter..tExit to the stretch between two borders; hi + 1 is used because the last
    // cell belongs to the rectangle. For o = 0, d = 16384 and cells 2..3 the stretch is 2..4. A
    // ray that does not move along this axis has no crossing to compute, so it is either inside
    // throughout or rejected.
    auto slab = [&](double o, double d, int lo, int hi) {
        const double a = lo * kCell;
        const double b = (hi + 1) * kCell;
        if (d == 0.0)
            return o >= a && o < b;
        double ta = (a - o) / d;
        double tb = (b - o) / d;
        if (ta > tb)
            std::swap(ta, tb);
        tEnter = std::max(tEnter, ta);
        tExit = std::min(tExit, tb);
        return true;
    };
    if (!slab(origin.x, direction.x, x0, x1) || !slab(origin.z, direction.z, z0, z1))
        return false;
    if (tEnter > tExit)
        return false;
    // A ray straight up or down never leaves the rectangle sideways, so tExit still has its
    // starting value. A smaller finite end keeps the height at the exit in a usable range.
    if (tExit > 1e299)
        tExit = tEnter + 1e12;

    // Rounding can put the entry point just across a border, so the cell is clamped into the
    // rectangle.
    int cx = std::clamp(ToInt32(std::floor((origin.x + tEnter * direction.x) / kCell)), x0, x1);
    int cz = std::clamp(ToInt32(std::floor((origin.z + tEnter * direction.z) / kCell)), z0, z1);

    const double inf = std::numeric_limits<double>::infinity();
    const int stepX = direction.x > 0 ? 1 : (direction.x < 0 ? -1 : 0);
    const int stepZ = direction.z > 0 ? 1 : (direction.z < 0 ? -1 : 0);
    const double deltaX = stepX ? kCell / std::fabs(direction.x) : inf;
    const double deltaZ = stepZ ? kCell / std::fabs(direction.z) : inf;
    // The ray parameter at which the next x border is crossed: the far side of the cell when
    // moving up, the near side when moving down. From there the borders follow at intervals of
    // deltaX. An axis without movement gets infinity and so is never chosen for a step.
    double nextX = stepX > 0   ? ((cx + 1) * kCell - origin.x) / direction.x
                   : stepX < 0 ? (cx * kCell - origin.x) / direction.x
                               : inf;
    double nextZ = stepZ > 0   ? ((cz + 1) * kCell - origin.z) / direction.z
                   : stepZ < 0 ? (cz * kCell - origin.z) / direction.z
                               : inf;

    // Horizontal axes are in 1/512 ft and heights in 1/128 ft. The mixture does no harm, because
    // the ray and the triangles use the same scales and t does not depend on them.
    const Vec3 o{origin.x, origin.h, origin.z};
    const Vec3 d{direction.x, direction.h, direction.z};
    double cellEnter = tEnter;
    // A straight line visits at most (x1 - x0) + (z1 - z0) + 1 cells of the rectangle. The bound,
    // with a little slack, ends the loop even if rounding spoils the border parameters.
    const int maxCells = (x1 - x0) + (z1 - z0) + 4;
    bool found = false;
    double tHit = 0.0;
    for (int visited = 0; visited < maxCells; ++visited) {
        const double cellExit = std::min({nextX, nextZ, tExit});
        const int32_t h00 = GetHeight16Bounded(cx, cz);
        const int32_t h10 = GetHeight16Bounded(cx + 1, cz);
        const int32_t h01 = GetHeight16Bounded(cx, cz + 1);
        const int32_t h11 = GetHeight16Bounded(cx + 1, cz + 1);
        const double top = double(std::max({h00, h10, h01, h11})) + 1.0;
        // The ray's height changes evenly, so if it is above the highest corner both on entering
        // and on leaving, it cannot touch either triangle. The extra 1 keeps rounding from
        // discarding a ray that grazes the top corner.
        if (top >= origin.h + cellEnter * direction.h || top >= origin.h + cellExit * direction.h) {
            const double ax = cx * kCell, az = cz * kCell;
            const Vec3 p00{ax, double(h00), az};
            const Vec3 p10{ax + kCell, double(h10), az};
            const Vec3 p01{ax, double(h01), az + kCell};
            const Vec3 p11{ax + kCell, double(h11), az + kCell};
            double ta = 0.0, tb = 0.0;
            bool hitA, hitB;
            // The same diagonals as in InterpolateTriangle; any other split would place hits off
            // the surface that SampleHeight returns.
            if (((cx + cz) & 1) == 0) {
                hitA = RayTriangleHit(o, d, p00, p01, p11, tStart, ta);
                hitB = RayTriangleHit(o, d, p00, p10, p11, tStart, tb);
            } else {
                hitA = RayTriangleHit(o, d, p00, p10, p01, tStart, ta);
                hitB = RayTriangleHit(o, d, p10, p11, p01, tStart, tb);
            }
            if (hitA || hitB) {
                tHit = hitA && hitB ? std::min(ta, tb) : (hitA ? ta : tb);
                found = true;
                break;
            }
        }
        if (cellExit >= tExit)
            break;
        // Steps over the border that is met first. When the ray passes exactly through a corner, z
        // goes first and x follows in the next round, after a cell crossed in zero length.
        if (nextZ > nextX) {
            cx += stepX;
            cellEnter = nextX;
            nextX += deltaX;
        } else {
            cz += stepZ;
            cellEnter = nextZ;
            nextZ += deltaZ;
        }
        if (cx < x0 || cx > x1 || cz < z0 || cz > z1)
            break;
    }
    if (!found)
        return false;

    // The hit on the 32-ft triangles is only a first guess where the real surface has 8-ft points.
    // If the refinement finds no crossing, the coarse hit is kept.
    if (mode_ == kTerrainSpline16 || mode_ == kTerrainFullMap) {
        if (auto refined = RefineRayHitFine(origin, direction, tStart, tHit))
            tHit = *refined;
    }
    t = tHit;
    // The cell is worked out again from the final parameter, since the refined hit may lie in
    // another cell than the one where the walk stopped.
    cellX = ToInt32(std::floor((origin.x + tHit * direction.x) / kCell));
    cellZ = ToInt32(std::floor((origin.z + tHit * direction.z) / kCell));
    return true;
}

// Looks for the crossing with the 8-ft surface near the coarse hit t0: back off to a point above
// ground, walk forward in 2-ft steps, then halve the bracket. It gives nothing if the ray has no
// length, already starts at or below the ground, or meets none within 64 ft after t0.
std::optional<double> CTerrainGrid::RefineRayHitFine(const TerrainRayVector& origin,
                                                     const TerrainRayVector& direction, double tStart,
                                                     double t0)
{
    const double len = std::sqrt((direction.x / 512.0) * (direction.x / 512.0) +
                                 (direction.z / 512.0) * (direction.z / 512.0) +
                                 (direction.h / 128.0) * (direction.h / 128.0));
    if (!(len > 0.0))
        return std::nullopt;
    auto below = [&](double t) {
        const double rayHeight = origin.h + t * direction.h;
        return rayHeight - SampleHeightBounded(origin.x + t * direction.x, origin.z + t * direction.z) <= 0.0;
    };
    // len is the number of feet the ray covers per unit of t, hence the two scales above, so these
    // are 64 ft and 2 ft expressed in t.
    const double back = 64.0 / len;
    const double forward = 2.0 / len;

    // Back off until the ray is above the 8-ft surface.
    double lo = std::max(tStart, t0 - back);
    while (below(lo)) {
        if (lo <= tStart)
            return std::nullopt;
        lo = std::max(tStart, lo - back);
    }
    // Walk forward in small steps to the first point at or below it.
    const double end = t0 + back;
    double hi = lo;
    bool bracketed = false;
    // Throughout the walk lo is a point known to be above the ground. The loop stops with the
    // ground crossed somewhere between lo and hi, which is what the halving below needs.
    while (hi < end) {
        double next = std::min(hi + forward, end);
        if (below(next)) {
            hi = next;
            bracketed = true;
            break;
        }
        lo = next;
        hi = next;
    }
    if (!bracketed)
        return std::nullopt;
    // Thirty halvings shrink a 2-ft bracket to about two billionths of a foot. Returning hi gives
    // a point at or below the surface, never one above it.
    for (int i = 0; i < 30; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (below(mid))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// ---------------------------------------------------------------------------
// Lake ground

bool CTerrainGrid::FillLakeGround(LakeGround& ground, std::span<int32_t> lowest)
{
    return FillLakeGroundIn(ground, lowest, 0, 0, cells_, cells_);
}

// Prepares what the lake code reads: pointers, a level test for the mode, and for the finer modes
// the lowest halved height of each cell in the window. lowest must have room for the whole grid
// even for a small window, and cells outside the window keep their values. The pointers lead into
// the grid and into lowest, so both must outlive the use of ground. The 8-bit mode leaves lowest
// alone.
bool CTerrainGrid::FillLakeGroundIn(LakeGround& ground, std::span<int32_t> lowest, int left, int top,
                                    int width, int height)
{
    ground = LakeGround{};
    ground.log2Cells = log2Cells_;
    if (mode_ == kTerrainTraditional8) {
        ground.heights8 = heights8_.empty() ? nullptr : heights8_.data();
        return ground.heights8 != nullptr;
    }
    const std::size_t n = std::size_t(cells_) * cells_;
    if (lowest.size() < n)
        return false;
    const bool big = cells_ == 512;
    const int mask = cells_ - 1;
    width = std::clamp(width, 0, cells_);
    height = std::clamp(height, 0, cells_);
    if (mode_ == kTerrainFiner16) {
        if (heights16_.empty())
            return false;
        for (int j = 0; j < height; ++j) {
            const int z = (top + j) & mask;
            for (int i = 0; i < width; ++i) {
                const int x = (left + i) & mask;
                lowest[(std::size_t(z) << log2Cells_) + x] =
                    std::min({GetHeight16(x, z), GetHeight16(x + 1, z), GetHeight16(x, z + 1),
                              GetHeight16(x + 1, z + 1)}) >>
                    1;
            }
        }
        // The test and point functions are compiled per side, so the choice has to match the
        // length of the rows in the array passed along with them.
        ground.levelTest = big ? &CellTouchesLevel<512> : &CellTouchesLevel<256>;
        ground.heights = heights16_.data();
        ground.pointsPerCell = 1;
        ground.pointHeight = big ? &PointHalfHeight<512> : &PointHalfHeight<256>;
        ground.lowest = lowest.data();
        return true;
    }
    // There is no retreat to the 32-ft triangles here: the functions set below expect 8-ft points,
    // so a spline that cannot be built makes the call fail.
    const int32_t* fine = GetFineHeights();
    if (!fine)
        return false;
    const int fineLog2 = log2Cells_ + 2;
    const int fineMask = (1 << fineLog2) - 1;
    for (int jz = 0; jz < height; ++jz) {
        const int z = (top + jz) & mask;
        for (int ix = 0; ix < width; ++ix) {
            const int x = (left + ix) & mask;
            // The loops run to 4 inclusive, because a cell shares its far edge with its neighbour:
            // cell 2 reads points 8..12, and the last cell wraps round to point 0.
            int32_t low = std::numeric_limits<int32_t>::max();
            for (int j = 0; j <= 4; ++j)
                for (int i = 0; i <= 4; ++i)
                    low = std::min(
                        low,
                        fine[(std::size_t((z * 4 + j) & fineMask) << fineLog2) + ((x * 4 + i) & fineMask)]);
            lowest[(std::size_t(z) << log2Cells_) + x] = low >> 1;
        }
    }
    ground.levelTest = big ? &FineCellHasFlatTriangle<2048> : &FineCellHasFlatTriangle<1024>;
    ground.heights = fine;
    ground.pointsPerCell = 4;
    ground.pointHeight = big ? &PointHalfHeight<2048> : &PointHalfHeight<1024>;
    ground.lowest = lowest.data();
    return true;
}

// Turns 32-ft heights into 16-bit samples counted from the base, has them upsampled four times per
// axis, and converts back to 1/128 ft. One sample outside 0..65535 fails the whole build, before
// destination is touched. Although const, it writes to the grid's kept scratch arrays, so two
// threads must not run it on one grid at the same time.
bool CTerrainGrid::BuildSplineHeights(std::span<const int32_t> source, std::span<int32_t> destination) const
{
    const std::size_t n = std::size_t(cells_) * cells_;
    if (source.size() < n || destination.size() < n * 16)
        return false;
    // The shift belongs to the step: 128 gives 0, 64 gives 1, down to 1, which gives 7, and an
    // unlisted step also gives 7. With step 32 and base 10 the offset is 1280 and the shift 2, so
    // height 2003 becomes sample 723 >> 2 = 180 and returns as 2000.
    int shift = 7;
    for (int s = 0; s <= 6; ++s)
        if ((128 >> s) == heightStep_)
            shift = s;
    const int64_t offset = int64_t(128) * heightBase_;
    try {
        // The 16-bit samples and their upsampled grid are kept with the cache:
        // every element is written before it is read, and a rebuild after new
        // ground neither asks the system for 8 MB again nor zero-fills it.
        std::vector<uint16_t>& samples = splineSamples_;
        std::vector<uint16_t>& upsampled = splineUpsampled_;
        if (samples.size() != n)
            samples.resize(n);
        if (upsampled.size() != n * 16)
            upsampled.resize(n * 16);
        // Row bands of the grid are shared with a helper thread (the same
        // result whatever the split).
        const int workers = platform::DefaultBandWorkers();
        const std::size_t side = std::size_t(cells_);
        std::atomic<bool> outside{false};
        platform::ForEachBand(
            cells_,
            [&](int begin, int end) {
                for (std::size_t i = std::size_t(begin) * side; i < std::size_t(end) * side; ++i) {
                    const int64_t sample = (int64_t(source[i]) - offset) >> shift;
                    if (sample < 0 || sample > 0xFFFF) {
                        outside = true;
                        return;
                    }
                    samples[i] = static_cast<uint16_t>(sample);
                }
            },
            workers, 64);
        if (outside)
            return false;
        SplineUpsample4x(samples, upsampled, cells_, workers);
        platform::ForEachBand(
            cells_,
            [&](int begin, int end) {
                // A band counts rows of 32-ft cells. Each stands for 4 rows of 4 x side points,
                // hence the factor 16.
                for (std::size_t i = std::size_t(begin) * side * 16; i < std::size_t(end) * side * 16; ++i)
                    destination[i] = static_cast<int32_t>((int64_t(upsampled[i]) << shift) + offset);
            },
            workers, 64);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Mode changes and edits

namespace {

// RoundHeightToByte without 64-bit steps: the nearest 2-ft step is the
// whole steps plus one when the rest is at least half a step.
inline uint8_t HeightByte(int32_t height)
{
    // The low byte is the rest above the rounded-down steps for negative heights as well: -100 is
    // -1 step and a rest of 156, which rounds to 0. As 128 is never added to the height itself,
    // nothing can overflow in 32 bits.
    const int32_t v = (height >> 8) + ((height & 0xFF) >= 128 ? 1 : 0);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

#if defined(__SSE2__)
// HeightByte of four heights, before the clamp.
inline __m128i RoundedSteps(__m128i heights)
{
    const __m128i whole = _mm_srai_epi32(heights, 8);
    const __m128i upper = _mm_cmpgt_epi32(_mm_and_si128(heights, _mm_set1_epi32(0xFF)), _mm_set1_epi32(127));
    return _mm_sub_epi32(whole, upper); // upper is -1 where the rest is half a step or more
}
#endif

// One row of cells from the heights' points kStep apart.
template <int kStep> void HeightBytesOfRow(const int32_t* points, uint8_t* bytes, int cells)
{
    int x = 0;
#if defined(__SSE2__)
    // Sixteen cells at a time; the saturating packs clamp to 0..255 as HeightByte does.
    auto load = [](const int32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    for (; x + 16 <= cells; x += 16) {
        __m128i steps[4];
        for (int q = 0; q < 4; ++q) {
            const int32_t* at = points + std::size_t(x + 4 * q) * kStep;
            __m128i heights;
            if constexpr (kStep == 1) {
                heights = load(at);
            } else {
                // Each of the four loads keeps only its first value. The last one reads up to 15
                // points past the start of its group, which for the final group is exactly the
                // last of the row's 4 x cells points, so nothing beyond the row is read.
                static_assert(kStep == 4);
                // The first of every four points.
                heights = _mm_unpacklo_epi64(_mm_unpacklo_epi32(load(at), load(at + 4)),
                                             _mm_unpacklo_epi32(load(at + 8), load(at + 12)));
            }
            steps[q] = RoundedSteps(heights);
        }
        // The first pack limits to the signed 16-bit range and the second to 0..255. A step of 300
        // passes the first and ends as 255, and -5 ends as 0.
        const __m128i low = _mm_packs_epi32(steps[0], steps[1]);
        const __m128i high = _mm_packs_epi32(steps[2], steps[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + x), _mm_packus_epi16(low, high));
    }
#endif
    // Takes the cells left over after the groups of sixteen, or the whole row where SSE2 is not
    // available.
    for (; x < cells; ++x)
        bytes[x] = HeightByte(points[std::size_t(x) * kStep]);
}

} // namespace

void CTerrainGrid::DeriveBytes()
{
    if (mode_ == kTerrainTraditional8)
        return;
    // Row by row from the array GetHeight16 reads (the Full Map's 32-ft
    // points, else the 16-bit heights); without either the bytes are their own.
    for (int z = 0; z < cells_; ++z) {
        uint8_t* bytes = heights8_.data() + (std::size_t(z) << log2Cells_);
        if (!fullMap_.empty())
            HeightBytesOfRow<4>(fullMap_.data() + (std::size_t(z * 4) << (log2Cells_ + 2)), bytes, cells_);
        else if (!heights16_.empty())
            HeightBytesOfRow<1>(heights16_.data() + (std::size_t(z) << log2Cells_), bytes, cells_);
    }
    // The copy is the mark against which SyncHeights later recognises bytes that were written
    // directly, so it has to be renewed whenever the bytes are derived.
    synced_ = heights8_;
}

// Renews the bytes and their synced copy together for a window of cells, wrapping at the edges.
// Updating only the bytes would make SyncHeights take them for direct writes and replace the finer
// heights with whole 2-ft steps.
void CTerrainGrid::DeriveBytesOfCells(int left, int top, int width, int height)
{
    const int mask = cells_ - 1;
    for (int j = 0; j < height; ++j) {
        const int z = (top + j) & mask;
        for (int i = 0; i < width; ++i) {
            const int x = (left + i) & mask;
            const std::size_t at = (std::size_t(z) << log2Cells_) + x;
            heights8_[at] = static_cast<uint8_t>(RoundHeightToByte(GetHeight16(x, z)));
            synced_[at] = heights8_[at];
        }
    }
}

// The spline reaches two cells either side of a changed 32-ft point: the cells
// left - 2 .. left + width are rebuilt, from the points one before and two
// after them.
bool CTerrainGrid::UpdateSplineCacheWindow(int left, int top, int width, int height)
{
    // The affected cells number width + 3, so a change of one point at 10 rebuilds cells 8..11.
    // Once that span reaches the side of the grid it would overlap itself, and the whole build
    // takes over.
    if (width + 3 >= cells_ || height + 3 >= cells_)
        return BuildSplineHeights(heights16_, splineCache_);
    // The shift must follow the same rule as in BuildSplineHeights, or the patched cells would be
    // rounded differently from those around them.
    int shift = 7;
    for (int s = 0; s <= 6; ++s)
        if ((128 >> s) == heightStep_)
            shift = s;
    // A base too far up for 32 bits is left to the whole build, as it has always worked.
    const int64_t offset = int64_t(128) * heightBase_;
    if (offset < std::numeric_limits<int32_t>::min() || offset > std::numeric_limits<int32_t>::max())
        return BuildSplineHeights(heights16_, splineCache_);
    return SplineUpdateWindow(heights16_, splineCache_, cells_, shift, static_cast<int32_t>(offset), left,
                              top, width, height);
}

// To be called after the finer heights have been written directly: derives the bytes from them and
// marks the whole grid as changed. In 8-bit mode the bytes are the heights, and the call does
// nothing.
void CTerrainGrid::SyncBytesFromHeights()
{
    if (mode_ == kTerrainTraditional8)
        return;
    DeriveBytes();
    MarkHeightsChanged();
}

// Takes up bytes that were written directly since the last sync. In the 16-bit modes they replace
// the heights of their cells; in Full Map mode the bytes are derived again instead. Code that
// reads or converts the finer arrays as a whole runs this first.
void CTerrainGrid::SyncHeights()
{
    if (!fullMap_.empty()) {
        // The 8-ft points are the truth: direct byte writes are undone.
        if (synced_.empty() || synced_ != heights8_)
            DeriveBytes();
        return;
    }
    if (heights16_.empty() || synced_.size() != heights8_.size())
        return;
    bool changed = false;
    for (std::size_t i = 0; i < heights8_.size(); ++i) {
        // Only cells whose byte differs are replaced, so the others keep their fine part. A height
        // of 700 has the byte 3: while that stays 3 the 700 survives, and if it is set to 5 the
        // height becomes 1280.
        if (heights8_[i] != synced_[i]) {
            heights16_[i] = heights8_[i] * 256;
            synced_[i] = heights8_[i];
            changed = true;
        }
    }
    if (changed)
        MarkHeightsChanged();
}

namespace {

// The weights InterpolateTriangle gives the four corners of a cell at each
// of its 4 x 4 8-ft points (index 4 * k + l for the point l across and k
// down), for each parity of the cell's split. They sum to 4.
struct CornerWeights
{
    int64_t w00, w10, w01, w11;
};

// Built at compile time from the two branches of InterpolateTriangle with a side of 4, in the
// order w00, w10, w01, w11. For even parity, k = 2 and l = 1 the entry is 2, 0, 1, 1.
constexpr std::array<std::array<CornerWeights, 16>, 2> kFineCornerWeights = [] {
    std::array<std::array<CornerWeights, 16>, 2> table{};
    constexpr int64_t s = 4;
    for (int parity = 0; parity < 2; ++parity) {
        for (int64_t k = 0; k < 4; ++k) {
            for (int64_t l = 0; l < 4; ++l) {
                CornerWeights& w = table[std::size_t(parity)][std::size_t(4 * k + l)];
                if (parity == 1)
                    w = l + k > s ? CornerWeights{0, s - k, s - l, l + k - s}
                                  : CornerWeights{s - l - k, l, k, 0};
                else
                    w = l < k ? CornerWeights{s - k, 0, k - l, l} : CornerWeights{s - l, l - k, 0, k};
            }
        }
    }
    return table;
}();

// The 16 points of one cell, in straight-line code, at place at of its four rows.
template <std::size_t... I>
void FillFineCell(const std::array<CornerWeights, 16>& weights, int64_t h00, int64_t h10, int64_t h01,
                  int64_t h11, const std::array<int32_t*, 4>& rows, std::size_t at, std::index_sequence<I...>)
{
    ((rows[I / 4][at + I % 4] = static_cast<int32_t>(
          (h00 * weights[I].w00 + h10 * weights[I].w10 + h01 * weights[I].w01 + h11 * weights[I].w11 + 2) >>
          2)),
     ...);
}

} // namespace

// Lays 8-ft points on the surface of the 32-ft triangles, so the ground keeps its shape apart from
// rounding to 1/128 ft. In an even cell with top corners 0 and 400, the first point to the right
// gets (400 + 2) >> 2 = 100. Spans that are too small are left untouched.
void CTerrainGrid::FillFineFromTriangles(std::span<const int32_t> grid32, std::span<int32_t> grid8) const
{
    const std::size_t n = std::size_t(cells_) * cells_;
    if (grid32.size() < n || grid8.size() < n * 16)
        return;
    const int fineLog2 = log2Cells_ + 2;
    const std::size_t rowLength = std::size_t(1) << fineLog2;
    const std::size_t side = std::size_t(cells_);
    // Each point as InterpolateTriangle(parity, corners, l, k, 2) gives it,
    // with the weights of its place in the cell looked up. A row of cells
    // reads its two rows of corners once: a cell's right corners are the
    // next cell's left ones, and the last cell's wrap to the first.
    for (int z = 0; z < cells_; ++z) {
        const int32_t* top = grid32.data() + std::size_t(z) * side;
        const int32_t* bottom = grid32.data() + std::size_t((z + 1) & (cells_ - 1)) * side;
        int32_t* row = grid8.data() + (std::size_t(4 * z) << fineLog2);
        const std::array<int32_t*, 4> rows = {row, row + rowLength, row + 2 * rowLength, row + 3 * rowLength};
        int64_t h00 = top[0];
        int64_t h01 = bottom[0];
        for (std::size_t x = 0; x < side; ++x) {
            const std::size_t next = x + 1 == side ? 0 : x + 1;
            const int64_t h10 = top[next];
            const int64_t h11 = bottom[next];
            FillFineCell(kFineCornerWeights[(x + std::size_t(z)) & 1], h00, h10, h01, h11, rows, 4 * x,
                         std::make_index_sequence<16>{});
            h00 = h10;
            h01 = h11;
        }
    }
}

// Converts the heights to another mode. The new arrays are filled aside and swapped in at the end,
// so a failure leaves the present mode and its heights in place. Setting the current mode succeeds
// at once, without a stamp or a callback. Going to a coarser form loses detail: the Full Map keeps
// each fourth point, and the bytes keep 2-ft steps.
bool CTerrainGrid::SetMode(int mode)
{
    eightBitRefused_ = false;
    if (mode < 0 || mode > kTerrainFullMap)
        return false;
    const int current = mode_;
    if (mode == current)
        return true;
    // The flag lets a caller tell this refusal from a shortage of memory, as both return false. A
    // 512-cell grid is never converted to 8-bit heights.
    if (mode == kTerrainTraditional8 && (!eightBitAllowed_ || cells_ == 512)) {
        eightBitRefused_ = true;
        return false;
    }
    SyncHeights();

    // Everything the target needs is allocated before anything changes. The
    // 16-bit heights, the copy of the 8-bit ones and the synced bytes are
    // made with their values, not zero-filled first.
    const std::size_t n = std::size_t(cells_) * cells_;
    std::vector<int32_t> new16, newFull, copy32;
    std::vector<uint8_t> newSynced;
    // Two plain passes over contiguous arrays, which the compiler vectorises.
    auto bytesTimes256 = [&](std::vector<int32_t>& v) {
        v.assign(heights8_.begin(), heights8_.end());
        for (int32_t& h : v)
            h *= 256;
    };
    // Spare memory serves the new 16-bit or Full Map array, each written
    // whole after it is sized.
    bool ok = true;
    try {
        // Between the two 16-bit modes the array is already there and simply stays, since they
        // differ only in the surface drawn through the same points.
        if ((mode == kTerrainFiner16 || mode == kTerrainSpline16) && heights16_.empty()) {
            new16 = TakeSpareHeights(n);
            if (current == kTerrainTraditional8) {
                bytesTimes256(new16);
            } else if (current == kTerrainFullMap) {
                new16.resize(n);
                for (int z = 0; z < cells_; ++z) {
                    const int32_t* from = fullMap_.data() + (std::size_t(4 * z) << (log2Cells_ + 2));
                    int32_t* to = new16.data() + (std::size_t(z) << log2Cells_);
                    for (int x = 0; x < cells_; ++x)
                        to[x] = from[4 * x];
                }
            } else {
                new16.assign(n, 0);
            }
        }
        // Room only: the bytes' derivation below copies the 8-bit heights in.
        if (mode != kTerrainTraditional8 && synced_.empty())
            newSynced.reserve(n);
        if (mode == kTerrainFullMap && current == kTerrainTraditional8)
            bytesTimes256(copy32);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (mode == kTerrainFullMap && ok) {
        // Every point is written below, from the spline or the triangles.
        newFull = TakeSpareHeights(n * 16);
        // Resizing within the spare's capacity takes no new memory, so it cannot fail; only a
        // missing or smaller spare leads to the allocation that can.
        if (newFull.capacity() >= n * 16)
            newFull.resize(n * 16);
        else
            ok = TryAllocate<int32_t>(newFull, n * 16, 0);
    }
    if (!ok) {
        // What was taken goes back.
        KeepAsSpare(new16);
        KeepAsSpare(newFull);
        return false;
    }

    if (mode == kTerrainFullMap) {
        if (current == kTerrainSpline16) {
            // The owner is told before the build, so a step or base it sets during the call goes
            // into the surface that becomes the Full Map.
            if (changeCallback_)
                changeCallback_();
            if (!BuildSplineHeights(heights16_, newFull))
                return false;
        } else if (current == kTerrainTraditional8) {
            FillFineFromTriangles(copy32, newFull);
        } else {
            FillFineFromTriangles(heights16_, newFull);
        }
        Release(heights16_);
        fullMap_.swap(newFull);
    } else if (mode == kTerrainFiner16 || mode == kTerrainSpline16) {
        if (current == kTerrainFullMap)
            Release(fullMap_);
        if (!new16.empty())
            heights16_.swap(new16);
    } else {
        // The bytes must be derived while mode_ still names the old mode and its array is still
        // there: DeriveBytes returns at once in 8-bit mode, and the next call frees the heights.
        DeriveBytes();
        FreeHeightBuffers();
    }

    // The vector has room but no elements yet. DeriveBytes below copies the bytes into it without
    // allocating, so nothing can run short once the mode has changed.
    if (newSynced.capacity() != 0)
        synced_.swap(newSynced);
    mode_ = static_cast<TerrainMode>(mode);
    DeriveBytes();
    if (mode_ != kTerrainSpline16) {
        ReleaseSplineCache();
        cacheValid_ = false;
    }
    MarkHeightsChanged();
    return true;
}

// Makes the caller's vector the grid's heights without copying, and sets the mode. The size must
// be exactly that of the mode, and the values are taken as they are, with no clamping. On success
// the vector comes back empty and the old arrays are kept as spare memory; on failure it still
// belongs to the caller.
bool CTerrainGrid::TakeHeights(int mode, std::vector<int32_t>& heights)
{
    if (mode < kTerrainFiner16 || mode > kTerrainFullMap)
        return false;
    const std::size_t n = std::size_t(cells_) * cells_;
    if (heights.size() != (mode == kTerrainFullMap ? n * 16 : n))
        return false;
    // Room for the synced copy, which the bytes' derivation below fills.
    std::vector<uint8_t> newSynced;
    if (synced_.size() != n) {
        try {
            newSynced.reserve(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    eightBitRefused_ = false;
    // The arrays the grid no longer needs are kept as spare memory.
    if (mode == kTerrainFullMap) {
        // After the swap the caller's vector holds the grid's former array of the same kind, which
        // goes to the spares below along with the array of the other kind.
        fullMap_.swap(heights);
        KeepAsSpare(heights16_);
    } else {
        heights16_.swap(heights);
        KeepAsSpare(fullMap_);
    }
    KeepAsSpare(heights);
    if (newSynced.capacity() != 0)
        synced_.swap(newSynced);
    mode_ = static_cast<TerrainMode>(mode);
    DeriveBytes();
    if (mode_ != kTerrainSpline16)
        ReleaseSplineCache();
    cacheValid_ = false;
    MarkHeightsChanged();
    return true;
}

// Scaling rounds to the nearest unit, and the tiny addition lets products that fall just short of
// a half still go up: 100 x 0.125 = 12.5 becomes 13. An offset is added as it is and its fraction
// cut, so 100 + 2.75 becomes 102. The negated test sends a NaN to 0 together with negative
// results.
int32_t AdjustHeightValue(int32_t height, bool scale, double offset, double factor, int32_t maxHeight)
{
    double d = scale ? std::floor(height * factor + 0.5 + 1e-9) : height + offset;
    if (!(d >= 0.0))
        return 0;
    if (d > maxHeight)
        return maxHeight;
    return static_cast<int32_t>(d);
}

// Shifts or scales the stored 32-ft heights in either 16-bit mode; false when there are none. In
// spline mode the surface follows with the next build.
bool CTerrainGrid::AdjustHeights16(bool scale, double offset, double factor)
{
    if (heights16_.empty())
        return false;
    for (int32_t& h : heights16_)
        h = AdjustHeightValue(h, scale, offset, factor, maxHeight_);
    SyncBytesFromHeights();
    MarkHeightsChanged();
    return true;
}

bool CTerrainGrid::AdjustFullMapHeights(bool scale, double offset, double factor)
{
    if (fullMap_.empty())
        return false;
    for (int32_t& h : fullMap_)
        h = AdjustHeightValue(h, scale, offset, factor, maxHeight_);
    SyncBytesFromHeights();
    MarkHeightsChanged();
    return true;
}

// Replaces the heights with samples from a raw buffer and switches to the mode given. The kind of
// sample is told from the buffer's size alone, and shift doubles the values that many times.
// Sizes, mode and shift are checked and the work memory taken before the grid changes.
bool CTerrainGrid::ImportHeights(std::span<const uint8_t> buffer, int mode, int shift)
{
    if (buffer.empty() || mode < 0 || mode > kTerrainFullMap || shift < 0 || shift > 8)
        return false;
    const std::size_t n = std::size_t(cells_) * cells_;
    // For 256 cells, 65,536 bytes are 8-bit samples, 131,072 are 16-bit ones, and 2,097,152 are
    // 16-bit samples of the 8-ft points, accepted only for the Full Map. A 512-cell grid takes no
    // 8-bit samples.
    const bool source8 = cells_ == 256 && buffer.size() == n;
    const bool source16 = buffer.size() == 2 * n;
    const bool sourceFine = buffer.size() == 32 * n && mode == kTerrainFullMap;
    if (!source8 && !source16 && !sourceFine)
        return false;

    // The values in 1/128 ft, shifted, read straight from the buffer as each
    // array is written. Only the Full Map made from 32-ft points needs room of
    // its own, taken before the grid changes.
    const std::size_t count = sourceFine ? n * 16 : n;
    auto value = [&](std::size_t i) {
        const int64_t raw =
            source8 ? int64_t(buffer[i]) * 256 : int64_t(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        return raw << shift;
    };
    std::vector<int32_t> grid32;
    if (mode == kTerrainFullMap && !sourceFine) {
        try {
            grid32.resize(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        DecodeImportedHeights(source8, buffer.data(), n, shift, maxHeight_, grid32.data());
    }

    // A change to or from the Full Map, or from the 8-bit heights, builds the
    // new mode's heights straight from the buffer in an array of their own
    // that becomes the grid's: the grid's old heights are never converted to
    // the new mode only to be overwritten. Between the two 16-bit modes the
    // array stays and is overwritten where it is.
    const bool sixteenBoth = (mode == kTerrainFiner16 || mode == kTerrainSpline16) &&
                             (mode_ == kTerrainFiner16 || mode_ == kTerrainSpline16);
    if (mode != kTerrainTraditional8 && mode != mode_ && !sixteenBoth) {
        const std::size_t size = mode == kTerrainFullMap ? n * 16 : n;
        // Spare memory of the size is taken as it is: every value is written.
        std::vector<int32_t> heights = TakeSpareHeights(size);
        try {
            heights.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Leaving the spline for the Full Map tells the owner first, as
        // SetMode does.
        if (mode_ == kTerrainSpline16 && mode == kTerrainFullMap && changeCallback_)
            changeCallback_();
        // A buffer with one sample for each value of the target is decoded straight into it; 32-ft
        // samples meant for the Full Map are spread over its 8-ft points by way of the triangles.
        if (mode != kTerrainFullMap || sourceFine) {
            DecodeImportedHeights(source8, buffer.data(), count, shift, maxHeight_, heights.data());
        } else {
            FillFineFromTriangles(grid32, heights);
        }
        return TakeHeights(mode, heights);
    }

    // What is left here is the same mode, a switch between the two 16-bit modes, or a change to
    // 8-bit heights, which SetMode may refuse.
    if (!SetMode(mode))
        return false;

    if (mode == kTerrainTraditional8) {
        // 8-bit samples without a shift are stored exactly. Others go through 1/128 ft and are
        // rounded and limited to 255: the 16-bit sample 900 with a shift of 1 is 1800, which
        // rounds to 7.
        for (std::size_t i = 0; i < n; ++i)
            heights8_[i] = source8 && shift == 0
                               ? buffer[i]
                               : static_cast<uint8_t>(RoundHeightToByte(static_cast<int32_t>(
                                     std::min<int64_t>(value(i), std::numeric_limits<int32_t>::max()))));
    } else if (mode == kTerrainFullMap) {
        if (sourceFine) {
            DecodeImportedHeights(false, buffer.data(), count, shift, maxHeight_, fullMap_.data());
        } else {
            FillFineFromTriangles(grid32, fullMap_);
        }
    } else {
        DecodeImportedHeights(source8, buffer.data(), n, shift, maxHeight_, heights16_.data());
    }
    SyncBytesFromHeights();
    // In 8-bit mode the sync above returns without marking anything, so this is the call that
    // stamps the change there.
    MarkHeightsChanged();
    return true;
}

// Gives each point one height, limited to 0..maxHeight_, and switches to the mode given. The 8-bit
// mode is refused.
bool CTerrainGrid::FlattenHeights(int mode, int32_t height)
{
    if (mode < kTerrainFiner16 || mode > kTerrainFullMap)
        return false;
    const std::size_t n = std::size_t(cells_) * cells_;
    const int32_t value = ClampHeight(height, maxHeight_);
    // As in ImportHeights: a new mode's array is made with the height and
    // becomes the grid's; between the 16-bit modes the array is refilled.
    const bool sixteenBoth = (mode == kTerrainFiner16 || mode == kTerrainSpline16) &&
                             (mode_ == kTerrainFiner16 || mode_ == kTerrainSpline16);
    if (mode != mode_ && !sixteenBoth) {
        const std::size_t size = mode == kTerrainFullMap ? n * 16 : n;
        std::vector<int32_t> heights = TakeSpareHeights(size);
        try {
            heights.assign(size, value);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (mode_ == kTerrainSpline16 && mode == kTerrainFullMap && changeCallback_)
            changeCallback_();
        return TakeHeights(mode, heights);
    }
    if (!SetMode(mode))
        return false;
    std::vector<int32_t>& heights = mode == kTerrainFullMap ? fullMap_ : heights16_;
    std::fill(heights.begin(), heights.end(), value);
    SyncBytesFromHeights();
    MarkHeightsChanged();
    return true;
}

// Doubles the side from 256 to 512. The old ground keeps its cell coordinates and fills the corner
// at the origin; the other three quarters get the given height, tile 0 and cleared records. The
// new arrays are complete before the first swap, so a shortage of memory changes nothing in the
// size or mode.
bool CTerrainGrid::EnlargeTo512(int cells, int32_t height)
{
    if (cells != 512 || cells_ != 256)
        return false;
    SyncHeights();
    constexpr int kNew = 512;
    constexpr std::size_t n = std::size_t(kNew) * kNew;
    std::vector<uint8_t> new8, newRecords, newSynced;
    std::vector<uint16_t> newTiles;
    std::vector<int32_t> new16, newFull;
    const bool fine = mode_ == kTerrainFullMap;
    bool ok =
        TryAllocate<uint8_t>(new8, n, static_cast<uint8_t>(RoundHeightToByte(height))) &&
        TryAllocate<uint16_t>(newTiles, n, 0) && TryAllocate<uint8_t>(newRecords, n * kCellRecordSize, 0) &&
        (fine ? TryAllocate<int32_t>(newFull, n * 16, height) : TryAllocate<int32_t>(new16, n, height)) &&
        TryAllocate<uint8_t>(newSynced, n, 0);
    if (!ok)
        return false;
    ClearCellRecords(newRecords);

    constexpr int kOld = 256;
    // Copied row by row, because a row of the new grid is twice as long: old row 1 starts at 256
    // and lands at 512.
    for (int z = 0; z < kOld; ++z) {
        std::copy_n(&heights8_[std::size_t(z) * kOld], kOld, &new8[std::size_t(z) * kNew]);
        std::copy_n(&tileMap_[std::size_t(z) * kOld], kOld, &newTiles[std::size_t(z) * kNew]);
        std::copy_n(&cellRecords_[std::size_t(z) * kOld * kCellRecordSize], kOld * kCellRecordSize,
                    &newRecords[std::size_t(z) * kNew * kCellRecordSize]);
        if (fine)
            continue;
        for (int x = 0; x < kOld; ++x)
            new16[std::size_t(z) * kNew + x] = heights16_.empty() ? heights8_[std::size_t(z) * kOld + x] * 256
                                                                  : heights16_[std::size_t(z) * kOld + x];
    }
    if (fine) {
        for (int z = 0; z < kOld * 4; ++z)
            std::copy_n(&fullMap_[std::size_t(z) * kOld * 4], kOld * 4, &newFull[std::size_t(z) * kNew * 4]);
    }
    // The vector already has this size, so the copy needs no memory and cannot fail.
    newSynced = new8;

    heights8_.swap(new8);
    tileMap_.swap(newTiles);
    cellRecords_.swap(newRecords);
    heights16_.swap(new16);
    fullMap_.swap(newFull);
    synced_.swap(newSynced);
    ReleaseSplineCache();
    cacheValid_ = false;
    // The side and its logarithm are used together to index the arrays and must change together,
    // and before the mark below, whose callback may read the grid.
    cells_ = kNew;
    log2Cells_ = 9;
    if (mode_ == kTerrainTraditional8)
        mode_ = kTerrainFiner16;
    MarkHeightsChanged();
    return true;
}

// Gives the grid a side of 256 or 512 and throws its contents away: default heights and shades
// when cleared is set, zeros otherwise. The mode stays, except that an 8-bit grid grown to 512
// goes over to 16-bit heights. File names are left alone.
bool CTerrainGrid::Resize(int cells, bool cleared)
{
    if (cells != 256 && cells != 512)
        return false;
    TerrainMode mode = mode_;
    if (cells == 512 && mode == kTerrainTraditional8)
        mode = kTerrainFiner16;
    const std::size_t n = std::size_t(cells) * cells;
    const bool with16 = mode == kTerrainFiner16 || mode == kTerrainSpline16;
    const bool withFull = mode == kTerrainFullMap;
    const bool withSynced = mode != kTerrainTraditional8;

    // Every array gets its room before anything changes, so that a shortage
    // leaves the grid as it was. An array that has the room keeps its memory:
    // a reset that shrinks a 512-cell world and the open that grows it again
    // take no fresh pages, and each array is filled once, with zeros or its
    // cleared values.
    std::vector<uint8_t> room8, roomRecords, roomSynced;
    std::vector<uint16_t> roomTiles;
    std::vector<int32_t> room16, roomFull;
    auto makeRoom = [](const auto& v, auto& room, std::size_t size) {
        if (v.capacity() < size)
            room.reserve(size);
    };
    try {
        makeRoom(heights8_, room8, n);
        makeRoom(tileMap_, roomTiles, n);
        makeRoom(cellRecords_, roomRecords, n * kCellRecordSize);
        if (with16)
            makeRoom(heights16_, room16, n);
        if (withFull)
            makeRoom(fullMap_, roomFull, n * 16);
        if (withSynced)
            makeRoom(synced_, roomSynced, n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only an array that lacked room had one reserved. After the swaps each array in use has the
    // capacity it needs, so the fills below cannot fail halfway.
    auto take = [](auto& v, auto& room) {
        if (room.capacity() > 0)
            v.swap(room);
    };
    take(heights8_, room8);
    take(tileMap_, roomTiles);
    take(cellRecords_, roomRecords);
    take(heights16_, room16);
    take(fullMap_, roomFull);
    take(synced_, roomSynced);

    const uint8_t height8 = cleared ? kDefaultHeight8 : 0;
    const int32_t height16 = cleared ? kDefaultHeight16 : 0;
    heights8_.assign(n, height8);
    tileMap_.assign(n, 0);
    if (cleared) {
        cellRecords_.resize(n * kCellRecordSize);
        ClearCellRecords(cellRecords_);
    } else {
        cellRecords_.assign(n * kCellRecordSize, 0);
    }
    if (with16)
        heights16_.assign(n, height16);
    else
        Release(heights16_);
    if (withFull)
        fullMap_.assign(n * 16, height16);
    else
        Release(fullMap_);
    if (withSynced)
        synced_.assign(n, height8);
    else
        Release(synced_);
    ReleaseSplineCache();
    cacheValid_ = false;
    cells_ = cells;
    log2Cells_ = cells == 512 ? 9 : 8;
    mode_ = mode;
    MarkHeightsChanged();
    return true;
}

// Puts the ground, tiles and records back to their defaults while side, mode and file names stay.
// Filling an empty array does nothing, so the arrays of other modes need no test.
void CTerrainGrid::ClearHeights()
{
    std::fill(heights8_.begin(), heights8_.end(), kDefaultHeight8);
    std::fill(tileMap_.begin(), tileMap_.end(), 0);
    ClearCellRecords(cellRecords_);
    std::fill(heights16_.begin(), heights16_.end(), kDefaultHeight16);
    std::fill(fullMap_.begin(), fullMap_.end(), kDefaultHeight16);
    if (!synced_.empty())
        synced_ = heights8_;
    MarkHeightsChanged();
}

// Starts a new track at the present side: defaults everywhere, no file names, 8-bit heights
// allowed again, and 8-bit mode for 256 cells or 16-bit heights for 512.
void CTerrainGrid::Reset()
{
    // A 512-cell grid keeps 16-bit heights: arrays that already have their
    // size are filled again rather than made again.
    const std::size_t n = std::size_t(cells_) * cells_;
    std::vector<int32_t> new16;
    std::vector<uint8_t> newSynced;
    // Arrays that will be used again are moved aside, because the calls below would otherwise put
    // them among the spares or free them.
    if (cells_ == 512 && heights16_.size() == n)
        new16.swap(heights16_);
    if (cells_ == 512 && synced_.size() == n)
        newSynced.swap(synced_);
    // The memory of the heights arrays the new grid does without is kept (not
    // its heights) for the next switch to 16-bit heights or the Full Map.
    KeepAsSpare(heights16_);
    KeepAsSpare(fullMap_);
    // A 512-cell grid's 16-bit heights, when it had none, in spare memory.
    if (cells_ == 512 && new16.empty())
        new16 = TakeSpareHeights(n);
    FreeHeightBuffers();
    mode_ = kTerrainTraditional8;
    heightFileName_.clear();
    tileMapFileName_.clear();
    cellRecordFileName_.clear();
    eightBitAllowed_ = true;
    eightBitRefused_ = false;
    std::fill(heights8_.begin(), heights8_.end(), kDefaultHeight8);
    // Tile 0 is all zero bytes: one clear of the memory, not a store per cell.
    if (!tileMap_.empty())
        std::memset(tileMap_.data(), 0, tileMap_.size() * sizeof(tileMap_[0]));
    ClearCellRecords(cellRecords_);
    if (cells_ == 512) {
        // Refills an array within its capacity, or allocates one and reports a shortage. If either
        // array fails, the grid is left with its default bytes in 8-bit mode.
        auto refill = [](auto& v, std::size_t size, auto value) {
            if (v.capacity() < size)
                return TryAllocate(v, size, value);
            v.assign(size, value);
            return true;
        };
        if (refill(new16, n, kDefaultHeight16) && refill(newSynced, n, kDefaultHeight8)) {
            heights16_.swap(new16);
            synced_.swap(newSynced);
            mode_ = kTerrainFiner16;
        }
    }
    MarkHeightsChanged();
}

// The same fresh start at a chosen side. A side Resize does not accept, or a shortage of memory,
// returns false with the contents, names and mode as they were.
bool CTerrainGrid::Reset(int cells)
{
    if (cells == cells_) {
        Reset();
        return true;
    }
    // A new grid has 8-bit heights; Resize gives a 512-cell one its 16-bit
    // heights and fills every array with its cleared values, once.
    const TerrainMode mode = mode_;
    // Resize keeps the mode it finds, so the 8-bit mode is set beforehand to get a new grid's mode
    // out of it; on failure the old one is put back.
    mode_ = kTerrainTraditional8;
    if (!Resize(cells, true)) {
        mode_ = mode;
        return false;
    }
    heightFileName_.clear();
    tileMapFileName_.clear();
    cellRecordFileName_.clear();
    eightBitAllowed_ = true;
    eightBitRefused_ = false;
    return true;
}

// Hands out kept memory with capacity for at least size values, or an empty vector when neither
// spare is large enough. Whatever it contains is left over from earlier heights and its length may
// differ, so the caller has to size it and write each value.
std::vector<int32_t> CTerrainGrid::TakeSpareHeights(std::size_t size)
{
    // Each kind of array from its own spare first, so that neither is sized
    // to the other kind's length (and cleared where it grows) every time;
    // else from the other kind's.
    const bool fine = size > std::size_t(cells_) * cells_;
    std::vector<int32_t> heights;
    for (std::vector<int32_t>* spare :
         {fine ? &spare_.fine : &spare_.coarse, fine ? &spare_.coarse : &spare_.fine}) {
        if (spare->capacity() >= size) {
            heights.swap(*spare);
            break;
        }
    }
    return heights;
}

// Files a vector under the 8-ft or 32-ft spare by its length, keeps whichever of the two has more
// capacity, and frees the other. The vector passed in comes back empty in either case, so callers
// also use this to drop an array.
void CTerrainGrid::KeepAsSpare(std::vector<int32_t>& heights)
{
    std::vector<int32_t>& spare = heights.size() > std::size_t(cells_) * cells_ ? spare_.fine : spare_.coarse;
    if (heights.capacity() != 0 && heights.capacity() >= spare.capacity())
        spare.swap(heights);
    Release(heights);
}

// Leaves the grid in 8-bit mode without its finer arrays and gives the memory of the one in use to
// the caller. The bytes still show the old ground until the caller resets the grid, as this call
// does not touch them.
std::vector<int32_t> CTerrainGrid::ResetKeepingHeightsMemory()
{
    std::vector<int32_t> memory;
    memory.swap(fullMap_.empty() ? heights16_ : fullMap_);
    // The 8-bit arrays are left as they are: the caller's reset fills them
    // once, at the side the track is reset to.
    FreeHeightBuffers();
    mode_ = kTerrainTraditional8;
    MarkHeightsChanged();
    return memory;
}

// Replaces the Full Map with the spline through its 32-ft points: each fourth point is taken out,
// and the detail between them is lost. The new map is built aside, so a sample out of range or a
// shortage of memory leaves the old one in place.
bool CTerrainGrid::SmoothFullMap()
{
    if (fullMap_.empty())
        return false;
    if (changeCallback_)
        changeCallback_();
    const std::size_t n = std::size_t(cells_) * cells_;
    std::vector<int32_t> coarse, smoothed;
    if (!TryAllocate<int32_t>(coarse, n, 0) || !TryAllocate<int32_t>(smoothed, n * 16, 0))
        return false;
    for (int z = 0; z < cells_; ++z)
        for (int x = 0; x < cells_; ++x)
            coarse[(std::size_t(z) << log2Cells_) + x] =
                fullMap_[(std::size_t(4 * z) << (log2Cells_ + 2)) + 4 * x];
    const bool built = BuildSplineHeights(coarse, smoothed);
    // No spline cache to keep the build's scratch for in this mode.
    Release(splineSamples_);
    Release(splineUpsampled_);
    if (!built)
        return false;
    fullMap_.swap(smoothed);
    SyncBytesFromHeights();
    return true;
}

// ---------------------------------------------------------------------------
// Brushes and patches

int GridWindowIndex(int index, int side, bool wrap)
{
    // Wrapping by mask needs a side that is a power of two: -1 & 255 is 255. Without wrapping, -1
    // tells the caller to skip the point.
    if (wrap)
        return index & (side - 1);
    return index >= 0 && index < side ? index : -1;
}

// Applies one brush stroke to a w x h window around (cx, cz). Smoothing reads its neighbours from
// copy, which has to hold the grid as it was before the stroke; reading the grid itself would mix
// in points already smoothed. Kinds other than smooth, set and add take their amounts from shape.
// Missing or undersized input changes nothing.
void ApplyHeightBrush(std::span<int32_t> grid, int side, std::span<const int32_t> shape, int w, int h, int cx,
                      int cz, int kind, int32_t value, std::span<const int32_t> copy, bool wrap,
                      int32_t maxHeight)
{
    const std::size_t points = std::size_t(side) * side;
    if (side <= 0 || w <= 0 || h <= 0 || grid.size() < points)
        return;
    const bool smooth = kind == kBrushSmooth;
    if (smooth && copy.size() < points)
        return;
    const bool shaped = kind != kBrushSmooth && kind != kBrushSet && kind != kBrushAdd;
    if (shaped && shape.size() < std::size_t(w) * h)
        return;
    const int mask = side - 1;
    for (int i = 0; i < h; ++i) {
        if (smooth && (i == 0 || i == h - 1))
            continue;
        // An odd window is centred, and an even one reaches one further on the far side: h = 5
        // covers cz - 2..cz + 2, and h = 4 covers cz - 1..cz + 2.
        const int row = GridWindowIndex(cz + i - (h - 1) / 2, side, wrap);
        // Without wrapping, the outermost rows of the grid lack a neighbour to average with, so
        // smoothing leaves them as they are; the columns are treated the same way below.
        if (row < 0 || (smooth && !wrap && (row == 0 || row == side - 1)))
            continue;
        for (int j = 0; j < w; ++j) {
            if (smooth && (j == 0 || j == w - 1))
                continue;
            const int col = GridWindowIndex(cx + j - (w - 1) / 2, side, wrap);
            if (col < 0 || (smooth && !wrap && (col == 0 || col == side - 1)))
                continue;
            int32_t& point = grid[std::size_t(row) * side + col];
            switch (kind) {
            case kBrushSmooth: {
                auto at = [&](int x, int z) {
                    return int64_t(copy[std::size_t(z & mask) * side + (x & mask)]);
                };
                // The mean of the four direct neighbours, rounded to nearest; the point's own
                // height does not count. Neighbours 10, 11, 12 and 14 give (47 + 2) >> 2 = 12.
                point = static_cast<int32_t>(
                    (at(col + 1, row) + at(col, row - 1) + at(col, row + 1) + at(col - 1, row) + 2) >> 2);
                break;
            }
            case kBrushSet:
                point = ClampHeight(value, maxHeight);
                break;
            case kBrushAdd:
                point = ClampHeight(int64_t(point) + value, maxHeight);
                break;
            default: {
                // Shaped strokes stop at kShapedBrushFloor and not at 0. A point that was lower
                // than this floor comes up to it, even where the shape holds 0.
                const int64_t raised = int64_t(point) + shape[std::size_t(i) * w + j];
                point = raised < kShapedBrushFloor
                            ? kShapedBrushFloor
                            : static_cast<int32_t>(std::min<int64_t>(raised, maxHeight));
                break;
            }
            }
        }
    }
}

namespace {

// Calls visit(patch index, grid index) for every point of a w x h window
// centred on (cx, cz) that lies on the grid; nothing when the sizes do not fit.
template <class Visit>
void ForEachPatchPoint(std::size_t gridSize, int side, std::size_t patchSize, int w, int h, int cx, int cz,
                       bool wrap, Visit visit)
{
    if (side <= 0 || w <= 0 || h <= 0 || gridSize < std::size_t(side) * side ||
        patchSize < std::size_t(w) * h)
        return;
    for (int i = 0; i < h; ++i) {
        const int row = GridWindowIndex(cz + i - (h - 1) / 2, side, wrap);
        if (row < 0)
            continue;
        for (int j = 0; j < w; ++j) {
            // Points off the grid are skipped, but the patch index still counts them, so the rest
            // of the patch keeps its place.
            const int col = GridWindowIndex(cx + j - (w - 1) / 2, side, wrap);
            if (col >= 0)
                visit(std::size_t(i) * w + j, std::size_t(row) * side + col);
        }
    }
}

} // namespace

// Saves a window of the grid; PasteHeightPatch with the same window and wrapping puts it back.
// Entries of the patch that lie off the grid are not written.
void CopyHeightPatch(std::span<const int32_t> grid, int side, std::span<int32_t> patch, int w, int h, int cx,
                     int cz, bool wrap)
{
    ForEachPatchPoint(grid.size(), side, patch.size(), w, h, cx, cz, wrap,
                      [&](std::size_t at, std::size_t point) { patch[at] = grid[point]; });
}

// Values above maxHeight are cut to it, while low ones are written as they are. When a wrapped
// window is wider than the grid, a point is written more than once and the last value stays.
void PasteHeightPatch(std::span<int32_t> grid, int side, std::span<const int32_t> patch, int w, int h, int cx,
                      int cz, bool wrap, int32_t maxHeight)
{
    ForEachPatchPoint(
        grid.size(), side, patch.size(), w, h, cx, cz, wrap,
        [&](std::size_t at, std::size_t point) { grid[point] = std::min(maxHeight, patch[at]); });
}

// Composes the question asked before a conversion. Its sentences describe what SetMode does, such
// as bytes times 256, triangles or spline into the Full Map and each fourth point on the way back,
// so a change there has to be reflected here.
std::string BuildTerrainGridPrompt(int from, int to)
{
    std::string text = "Convert this track's terrain from ";
    text += TerrainModeName(from);
    text += " to ";
    text += TerrainModeName(to);
    text += "?\n";
    if (from == kTerrainTraditional8)
        text += "\n8-bit heights become 16-bit exactly.";
    if (to == kTerrainFullMap) {
        text += "\nPrecision 8 ft grid and 16-bit Heights Full Map is filled from the current surface. "
                "Spline keeps "
                "the smoothed surface, the others keep the 32 ft triangles.";
        text += "\nPrecision 8 ft grid and 16-bit Heights Full Map: you set every 8 ft point. It is the only "
                "way to "
                "get crisp lips, sharp ramp edges or ruts on smooth terrain.";
    } else if (to == kTerrainSpline16) {
        text += "\nFiner Heights 16-bit Spline: the game rounds the whole map, jump lips included - a lip "
                "becomes a "
                "rounded edge about one 32 ft tile wide.";
    } else if (to == kTerrainTraditional8 && from != kTerrainTraditional8) {
        text += "\nFiner Heights 16-bit -> Traditional 8-bit rounds to 2 ft steps.";
    }
    if (from == kTerrainFullMap)
        text += "\nFull Map -> 32 ft keeps every 4th point.";
    if (to == kTerrainSpline16 || to == kTerrainFullMap)
        text +=
            "\n\nAI trucks are not tuned for Spline / Full Map tracks yet. To check the terrain in game, set "
            "terrainLog=1 under [Graphics] in system\\monster.ini; the game then writes terrain.txt.";
    text += "\n\nThe terrain undo is cleared by this.";
    return text;
}
