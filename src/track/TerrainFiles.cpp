#include "track/TerrainFiles.h"

#include "platform/Endian.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

using platform::IsBlank;
using platform::TrimBlanks;

namespace {

constexpr std::size_t kRecordSize = CTerrainGrid::kCellRecordSize;

std::size_t CellCount(const CTerrainGrid& grid)
{
    return std::size_t(grid.GetCells()) * std::size_t(grid.GetCells());
}

// Points of the heights array a mode keeps: the 32-ft points, or the 8-ft
// points of the Full Map.
std::size_t HeightPointCount(const CTerrainGrid& grid, int mode)
{
    return mode == kTerrainFullMap ? CellCount(grid) * 16 : CellCount(grid);
}

// The heights array of the grid's current mode; empty in mode 0 or when absent.
std::span<const int32_t> CurrentHeights(const CTerrainGrid& grid)
{
    const int32_t* data = nullptr;
    if (grid.GetMode() == kTerrainFullMap)
        data = grid.GetFullMapHeights();
    else if (grid.GetMode() == kTerrainFiner16 || grid.GetMode() == kTerrainSpline16)
        data = grid.GetHeights16();
    if (data == nullptr)
        return {};
    return {data, HeightPointCount(grid, grid.GetMode())};
}

bool Need(platform::ByteReader& in, std::size_t count, const std::string& what)
{
    if (!in.Ok())
        return false;
    if (count > in.Remaining())
        return in.Fail(what + " is cut short (" + std::to_string(count) + " bytes needed, " +
                       std::to_string(in.Remaining()) + " left)");
    return true;
}

// A copy of the grid to change; the original stays untouched until the copy
// is complete and swapped in.
std::optional<CTerrainGrid> CopyGrid(const CTerrainGrid& grid)
{
    try {
        return std::optional<CTerrainGrid>(grid);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Puts a copy of the grid into a mode only to have that mode's arrays: every
// height is replaced right after. Going from the spline to the Full Map by way
// of mode 1 avoids a spline build whose result would be thrown away (and
// which can fail). Mode 0 is set even where it is not allowed, as the files
// say so; the flag itself is kept.
bool SwitchMode(CTerrainGrid& work, int mode)
{
    if (work.GetMode() == mode)
        return true;
    const bool allowed = work.IsEightBitAllowed();
    if (mode == kTerrainTraditional8)
        work.SetEightBitAllowed(true);
    bool ok = true;
    if (mode == kTerrainFullMap && work.GetMode() == kTerrainSpline16)
        ok = work.SetMode(kTerrainFiner16);
    ok = ok && work.SetMode(mode);
    work.SetEightBitAllowed(allowed);
    return ok;
}

bool OutOfMemory(platform::ByteReader& in, std::string_view what)
{
    return in.Fail("Not enough memory for the " + std::string(what));
}

// Whether SwitchMode can go wrong half-way on the grid itself: a switch is one
// SetMode, which changes nothing when it fails, except from the spline to the
// Full Map (two steps) and to mode 0 on a 512-cell world (refused, and marked
// so). Those work on a copy of the grid, swapped in when complete.
bool SwitchNeedsCopy(const CTerrainGrid& grid, int mode)
{
    if (grid.GetMode() == mode)
        return false;
    return (mode == kTerrainFullMap && grid.GetMode() == kTerrainSpline16) ||
           (mode == kTerrainTraditional8 && grid.GetCells() != 256);
}

// The grid holding the given heights in mode 1, 2 or 3 with the 8-bit grid
// derived from them; false, with the grid unchanged, when memory runs out.
bool InstallHeights(CTerrainGrid& grid, int mode, std::span<const int32_t> heights, std::string_view fileName,
                    bool setFileName)
{
    if (heights.size() != HeightPointCount(grid, mode))
        return false;
    std::optional<CTerrainGrid> copy;
    if (SwitchNeedsCopy(grid, mode)) {
        copy = CopyGrid(grid);
        if (!copy)
            return false;
    }
    CTerrainGrid& work = copy ? *copy : grid;
    if (!SwitchMode(work, mode))
        return false;
    int32_t* target = mode == kTerrainFullMap ? work.GetFullMapHeights() : work.GetHeights16();
    if (target == nullptr || heights.size() != HeightPointCount(work, mode))
        return false;
    std::copy(heights.begin(), heights.end(), target);
    if (setFileName)
        work.SetHeightFileName(fileName);
    work.SyncBytesFromHeights();
    if (copy)
        grid = std::move(*copy);
    grid.MarkHeightsChanged();
    return true;
}

// The grid in mode 0 with the given bytes as its 8-bit heights.
bool InstallBytes(CTerrainGrid& grid, std::span<const uint8_t> bytes, std::string_view fileName,
                  bool setFileName)
{
    if (bytes.size() != CellCount(grid))
        return false;
    std::optional<CTerrainGrid> copy;
    if (SwitchNeedsCopy(grid, kTerrainTraditional8)) {
        copy = CopyGrid(grid);
        if (!copy)
            return false;
    }
    CTerrainGrid& work = copy ? *copy : grid;
    if (!SwitchMode(work, kTerrainTraditional8))
        return false;
    std::copy(bytes.begin(), bytes.end(), work.GetHeights8());
    if (setFileName)
        work.SetHeightFileName(fileName);
    if (copy)
        grid = std::move(*copy);
    grid.MarkHeightsChanged();
    return true;
}

std::string PlaneName(int plane)
{
    if (plane == 0)
        return "Terrain record's heights plane";
    if (plane == 1)
        return "Terrain record's tile map low-byte plane";
    if (plane == 2)
        return "Terrain record's tile map high-byte plane";
    return "Terrain record's cell record byte " + std::to_string(plane - 3) + " plane";
}

// Values written in place at the writer's end, without a copy in between.
void WriteU16Values(platform::ByteWriter& out, std::span<const int32_t> values)
{
    const std::span<uint8_t> bytes = out.Grow(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        platform::WriteU16LE(&bytes[i * 2], static_cast<uint32_t>(values[i]));
}

void WriteU32Values(platform::ByteWriter& out, std::span<const int32_t> values)
{
    if constexpr (std::endian::native == std::endian::little) {
        out.WriteBytes({reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()});
    } else {
        const std::span<uint8_t> bytes = out.Grow(values.size() * 4);
        for (std::size_t i = 0; i < values.size(); ++i)
            platform::WriteU32LE(&bytes[i * 4], static_cast<uint32_t>(values[i]));
    }
}

struct SampleRange
{
    int32_t lowest = 0;
    int32_t highest = 0;
};

// The samples of bytes as heights (replacing what heights held), with their
// lowest and highest as heights: one block at a time into a small buffer,
// where it is measured, then appended.
template <std::size_t kSize> SampleRange ConvertSamples(std::span<const uint8_t> bytes, std::vector<int32_t>& heights)
{
    constexpr std::size_t kBlock = 1024;
    const std::size_t count = bytes.size() / kSize;
    heights.clear();
    heights.reserve(count);
    int32_t low = INT32_MAX;
    int32_t high = INT32_MIN;
    int32_t block[kBlock];
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        const uint8_t* first = bytes.data() + at * kSize;
        if constexpr (kSize == 4 && std::endian::native == std::endian::little) {
            std::memcpy(block, first, n * 4);
        } else {
            for (std::size_t k = 0; k < n; ++k)
                block[k] = kSize == 4 ? static_cast<int32_t>(platform::ReadU32LE(first + k * 4))
                                      : platform::ReadU16LE(first + k * 2);
        }
        // The whole block is measured (a short last block padded with its
        // first value), so that the compiler does many values at a time.
        std::fill(block + n, block + kBlock, block[0]);
        int32_t blockLow = INT32_MAX;
        int32_t blockHigh = INT32_MIN;
        for (std::size_t k = 0; k < kBlock; ++k) {
            blockLow = block[k] < blockLow ? block[k] : blockLow;
            blockHigh = block[k] > blockHigh ? block[k] : blockHigh;
        }
        low = std::min(low, blockLow);
        high = std::max(high, blockHigh);
        heights.insert(heights.end(), block, block + n);
    }
    return count == 0 ? SampleRange{} : SampleRange{low, high};
}

// The samples of bytes written over heights (which holds as many), with their
// lowest and highest: one pass that loads each sample once, stores it and
// measures it, many samples at a time.
template <std::size_t kSize>
[[gnu::always_inline]] inline SampleRange CopySamplesBody(const uint8_t* bytes, int32_t* heights,
                                                          std::size_t count)
{
    int32_t low = INT32_MAX;
    int32_t high = INT32_MIN;
    for (std::size_t k = 0; k < count; ++k) {
        int32_t v;
        if constexpr (kSize == 4) {
            std::memcpy(&v, bytes + k * 4, 4);
        } else {
            uint16_t u;
            std::memcpy(&u, bytes + k * 2, 2);
            v = u;
        }
        heights[k] = v;
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    return count == 0 ? SampleRange{} : SampleRange{low, high};
}

template <std::size_t kSize>
SampleRange CopySamplesPlain(const uint8_t* bytes, int32_t* heights, std::size_t count)
{
    return CopySamplesBody<kSize>(bytes, heights, count);
}

// Which rows of the heights to keep in the cache when they are copied: rows
// of rowLength samples, every keepEvery-th from the first (the rows the 8-bit
// heights are derived from right after).
struct CachedRows
{
    std::size_t rowLength = 1;
    std::size_t keepEvery = 1;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define ORMEL_HEIGHTS_AVX2 1
template <std::size_t kSize>
[[gnu::target("avx2")]] SampleRange CopySamplesAvx2(const uint8_t* bytes, int32_t* heights, std::size_t count,
                                                    CachedRows cached)
{
    if constexpr (kSize == 2) {
        return CopySamplesBody<kSize>(bytes, heights, count);
    } else {
        // The other rows are written past the cache: nothing reads them soon,
        // and the stores then need not read the old memory first.
        std::size_t head = 0;
        while (head < count && (reinterpret_cast<std::uintptr_t>(heights + head) & 31) != 0)
            ++head;
        SampleRange range = CopySamplesBody<4>(bytes, heights, head);
        bool any = head > 0;
        __m256i low = _mm256_set1_epi32(INT32_MAX);
        __m256i high = _mm256_set1_epi32(INT32_MIN);
        std::size_t k = head;
        while (k + 8 <= count) {
            const std::size_t row = k / cached.rowLength;
            const std::size_t rowEnd = (row + 1) * cached.rowLength;
            const bool keep = row % cached.keepEvery == 0;
            for (; k + 8 <= count && k < rowEnd; k += 8) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + k * 4));
                low = _mm256_min_epi32(low, v);
                high = _mm256_max_epi32(high, v);
                if (keep)
                    _mm256_store_si256(reinterpret_cast<__m256i*>(heights + k), v);
                else
                    _mm256_stream_si256(reinterpret_cast<__m256i*>(heights + k), v);
            }
        }
        _mm_sfence();
        if (k > head) {
            alignas(32) int32_t lows[8], highs[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lows), low);
            _mm256_store_si256(reinterpret_cast<__m256i*>(highs), high);
            for (int lane = 0; lane < 8; ++lane) {
                range.lowest = !any || lows[lane] < range.lowest ? lows[lane] : range.lowest;
                range.highest = !any || highs[lane] > range.highest ? highs[lane] : range.highest;
                any = true;
            }
        }
        if (k < count) {
            const SampleRange tail = CopySamplesBody<4>(bytes + k * 4, heights + k, count - k);
            range.lowest = !any || tail.lowest < range.lowest ? tail.lowest : range.lowest;
            range.highest = !any || tail.highest > range.highest ? tail.highest : range.highest;
        }
        return range;
    }
}
#endif

bool plainSampleCopy = false;
bool recordThroughBuffers = false;

template <std::size_t kSize>
SampleRange CopySamples(std::span<const uint8_t> bytes, std::span<int32_t> heights, CachedRows cached)
{
    const std::size_t count = std::min(bytes.size() / kSize, heights.size());
    cached.rowLength = std::max<std::size_t>(cached.rowLength, 1);
    cached.keepEvery = std::max<std::size_t>(cached.keepEvery, 1);
#ifdef ORMEL_HEIGHTS_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && !plainSampleCopy)
        return CopySamplesAvx2<kSize>(bytes.data(), heights.data(), count, cached);
#else
    (void)cached;
#endif
    return CopySamplesPlain<kSize>(bytes.data(), heights.data(), count);
}

// The value of the first line whose key is the given one (case-insensitive).
// The text ends at its first NUL, as the record is read into a C string.
std::optional<std::string_view> FindFirstValue(std::string_view text, std::string_view key)
{
    text = text.substr(0, text.find('\0'));
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, equals);
        while (!name.empty() && IsBlank(name.back()))
            name.remove_suffix(1);
        if (platform::EqualsNoCase(name, key))
            return TrimBlanks(line.substr(equals + 1));
    }
    return std::nullopt;
}

template <std::size_t... K>
void FillBlock(uint8_t* to, std::size_t stride, uint8_t value, std::index_sequence<K...>)
{
    ((to[K * stride] = value), ...);
}

// `count` bytes `stride` apart set to `value`, sixteen at a time.
void FillRun(uint8_t* to, std::size_t stride, std::size_t count, uint8_t value)
{
    if (stride == 1) {
        std::memset(to, value, count);
        return;
    }
    constexpr std::size_t kFillBlock = 16;
    std::size_t i = 0;
    for (; count - i >= kFillBlock; i += kFillBlock, to += kFillBlock * stride)
        FillBlock(to, stride, value, std::make_index_sequence<kFillBlock>{});
    for (; i < count; ++i, to += stride)
        *to = value;
}

// A plane read straight from the bytes: the bytes it took, or nothing when
// it is cut short or has a run past its end (the careful reader below then
// says where).
std::optional<std::size_t> ReadPlaneFast(std::span<const uint8_t> bytes, std::span<uint8_t> target,
                                         std::size_t first, std::size_t stride, std::size_t n, bool store)
{
    std::size_t at = 0;
    std::size_t p = 0;
    for (;;) {
        if (at >= bytes.size())
            return std::nullopt;
        const uint8_t run = bytes[at++];
        if (run == 0)
            return at;
        if (at >= bytes.size() || run > n - p)
            return std::nullopt;
        const uint8_t value = bytes[at++];
        if (store)
            FillRun(target.data() + first + p * stride, stride, run, value);
        p += run;
    }
}

// kPlanes sound planes of one array read side by side (plane b holds byte b
// of every kPlanes-byte element): a cursor per plane, and each step writes
// whole elements up to the nearest end of a run. False when a plane ends
// before the last element (the caller then reads the planes one by one).
template <std::size_t kPlanes>
bool ReadPlanesSideBySide(const std::array<const uint8_t*, kPlanes>& planes, uint8_t* target, std::size_t n)
{
    std::array<const uint8_t*, kPlanes> at = planes;
    std::array<std::size_t, kPlanes> left{};
    std::array<uint8_t, kPlanes> element{};
    std::size_t p = 0;
    while (p < n) {
        std::size_t step = n - p;
        for (std::size_t b = 0; b < kPlanes; ++b) {
            if (left[b] == 0) {
                const uint8_t run = *at[b]++;
                if (run == 0)
                    return false;
                element[b] = *at[b]++;
                left[b] = run;
            }
            step = std::min(step, left[b]);
        }
        // One element, then the copied ones doubled until the step is filled.
        uint8_t* to = target + p * kPlanes;
        std::memcpy(to, element.data(), kPlanes);
        for (std::size_t done = 1; done < step;) {
            const std::size_t more = std::min(done, step - done);
            std::memcpy(to + done * kPlanes, to, more * kPlanes);
            done += more;
        }
        for (std::size_t b = 0; b < kPlanes; ++b)
            left[b] -= step;
        p += step;
    }
    return true;
}

// Without store the plane is only checked and the target is not touched.
bool ReadPlane(platform::ByteReader& in, std::span<uint8_t> target, std::size_t first, std::size_t stride,
               std::size_t n, const std::string& what, bool store = true)
{
    if (store && n > 0 &&
        (stride == 0 || first >= target.size() || (n - 1) > (target.size() - 1 - first) / stride))
        return in.Fail(what + " does not fit its buffer");
    if (in.Ok()) {
        const std::size_t start = in.Offset();
        platform::ByteReader look = in;
        std::span<const uint8_t> rest;
        look.Take(look.Remaining(), rest);
        if (const std::optional<std::size_t> used = ReadPlaneFast(rest, target, first, stride, n, store))
            return in.Seek(start + *used);
    }
    std::size_t p = 0;
    for (;;) {
        uint8_t run = 0;
        if (!Need(in, 1, what) || !in.ReadU8(run))
            return false;
        if (run == 0)
            return true;
        uint8_t value = 0;
        if (!Need(in, 1, what) || !in.ReadU8(value))
            return false;
        if (run > n - p)
            return in.Fail(what + " has a run of " + std::to_string(run) + " bytes where only " +
                           std::to_string(n - p) + " are left");
        if (store) {
            uint8_t* at = target.data() + first + p * stride;
            if (stride == 1) {
                std::fill_n(at, run, value);
            } else {
                for (std::size_t i = 0; i < run; ++i, at += stride)
                    *at = value;
            }
        }
        p += run;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Run-length planes and the terrain record

bool ReadRlePlane(platform::ByteReader& in, std::span<uint8_t> target, std::size_t first, std::size_t stride,
                  std::size_t n)
{
    return ReadPlane(in, target, first, stride, n, "Terrain plane");
}

namespace {

// Blocks of 32 elements are copied or compared in straight-line code, with
// no test per element.
constexpr std::size_t kBlock = 32;

template <std::size_t... K>
void GatherBlock(const uint8_t* source, std::size_t stride, uint8_t* plane, std::index_sequence<K...>)
{
    ((plane[K] = source[K * stride]), ...);
}

// One plane's bytes side by side: element `first` of every `stride`-byte
// element.
void GatherPlane(const uint8_t* source, std::size_t stride, std::size_t n, uint8_t* plane)
{
    std::size_t p = 0;
    for (; n - p >= kBlock; p += kBlock, source += kBlock * stride)
        GatherBlock(source, stride, plane + p, std::make_index_sequence<kBlock>{});
    for (; p < n; ++p, source += stride)
        plane[p] = *source;
}

// How many of the first `limit` bytes equal `value`, compared a block at a time.
std::size_t SameBytes(const uint8_t* bytes, std::size_t limit, uint8_t value)
{
    const uint64_t all = 0x0101010101010101ull * value;
    auto differ = [&](std::size_t at) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        return word ^ all;
    };
    std::size_t run = 0;
    while (limit - run >= kBlock &&
           (differ(run) | differ(run + 8) | differ(run + 16) | differ(run + 24)) == 0)
        run += kBlock;
    for (; limit - run >= 8; run += 8) {
        if (const uint64_t d = differ(run); d != 0) {
            const int bits =
                std::endian::native == std::endian::little ? std::countr_zero(d) : std::countl_zero(d);
            return run + static_cast<std::size_t>(bits) / 8;
        }
    }
    while (run < limit && bytes[run] == value)
        ++run;
    return run;
}

void WritePlaneRuns(platform::ByteWriter& out, const uint8_t* plane, std::size_t n)
{
    std::size_t p = 0;
    while (p < n) {
        const uint8_t value = plane[p];
        const std::size_t run = SameBytes(plane + p, std::min<std::size_t>(255, n - p), value);
        out.WriteU8(static_cast<uint32_t>(run));
        out.WriteU8(value);
        p += run;
    }
    out.WriteU8(0);
}

// A plane of stride 1 is read where it is; any other is first gathered into
// `scratch`, which holds n bytes.
void WriteStridedPlane(platform::ByteWriter& out, const uint8_t* source, std::size_t stride, std::size_t n,
                       uint8_t* scratch)
{
    if (stride == 1) {
        WritePlaneRuns(out, source, n);
        return;
    }
    GatherPlane(source, stride, n, scratch);
    WritePlaneRuns(out, scratch, n);
}

} // namespace

void WriteRlePlane(platform::ByteWriter& out, std::span<const uint8_t> source, std::size_t first,
                   std::size_t stride, std::size_t n)
{
    const std::unique_ptr<uint8_t[]> scratch =
        stride == 1 ? nullptr : std::make_unique_for_overwrite<uint8_t[]>(n);
    WriteStridedPlane(out, source.data() + first, stride, n, scratch.get());
}

void SetTerrainRecordThroughBuffers(bool throughBuffers)
{
    recordThroughBuffers = throughBuffers;
}

bool ReadProjectRecord(CTerrainGrid& grid, platform::ByteReader& in)
{
    uint16_t flags = 0;
    if (!Need(in, 2, "Terrain record's flags") || !in.ReadU16(flags))
        return false;
    const std::size_t n = CellCount(grid);
    const bool planes = (flags & kTerrainRecordPlanes) != 0;

    // The parts the flags name, in file order: the buffer, first byte, stride
    // and name of each plane (or raw array).
    struct Part
    {
        int buffer; // 0 heights, 1 tile map bytes, 2 cell records
        std::size_t first;
        std::size_t stride;
        std::string name;
    };
    std::vector<Part> parts;
    if (flags & kTerrainRecordHeights8)
        parts.push_back({0, 0, 1, planes ? PlaneName(0) : "Terrain record's raw heights"});
    if (flags & kTerrainRecordTileMap) {
        if (planes) {
            parts.push_back({1, 0, 2, PlaneName(1)});
            parts.push_back({1, 1, 2, PlaneName(2)});
        } else {
            parts.push_back({1, 0, 1, "Terrain record's raw tile map"});
        }
    }
    if (flags & kTerrainRecordCellRecords) {
        if (planes) {
            for (std::size_t b = 0; b < kRecordSize; ++b)
                parts.push_back({2, b, kRecordSize, PlaneName(3 + static_cast<int>(b))});
        } else {
            parts.push_back({2, 0, 1, "Terrain record's raw cell records"});
        }
    }
    const std::size_t rawSizes[3] = {n, n * 2, n * kRecordSize};

    // The planes straight into the grid: they are first walked without
    // storing, and only when every one is sound is the grid reset and filled.
    // A damaged record goes the careful way below, which says what is wrong.
    bool walked = false; // and found damaged
    if (planes && !recordThroughBuffers && std::endian::native == std::endian::little && in.Ok()) {
        platform::ByteReader look = in;
        std::span<const uint8_t> rest;
        look.Take(look.Remaining(), rest);
        std::size_t used = 0;
        bool sound = true;
        for (const Part& part : parts) {
            const std::optional<std::size_t> took =
                ReadPlaneFast(rest.subspan(used), {}, part.first, part.stride, n, false);
            if (!took) {
                sound = false;
                break;
            }
            used += *took;
        }
        if (sound) {
            grid.Reset();
            const std::span<uint8_t> targets[3] = {{grid.GetHeights8(), n},
                                                   {reinterpret_cast<uint8_t*>(grid.GetTileMap()), n * 2},
                                                   {grid.GetCellRecords(), n * kRecordSize}};
            // The planes of the tile map and of the cell records are read
            // side by side, each array in one pass.
            std::size_t at = 0;
            for (std::size_t k = 0; k < parts.size();) {
                const Part& part = parts[k];
                std::size_t group = 1;
                while (k + group < parts.size() && parts[k + group].buffer == part.buffer)
                    ++group;
                std::array<const uint8_t*, kRecordSize> starts{};
                std::size_t end = at;
                for (std::size_t g = 0; g < group; ++g) {
                    starts[g] = rest.data() + end;
                    end += ReadPlaneFast(rest.subspan(end), {}, parts[k + g].first, parts[k + g].stride, n,
                                         false)
                               .value_or(0);
                }
                const bool together =
                    (group == 2 &&
                     ReadPlanesSideBySide<2>({starts[0], starts[1]}, targets[part.buffer].data(), n)) ||
                    (group == kRecordSize &&
                     ReadPlanesSideBySide<kRecordSize>(starts, targets[part.buffer].data(), n));
                for (std::size_t g = 0; g < group && !together; ++g)
                    ReadPlaneFast({starts[g], rest.size() - std::size_t(starts[g] - rest.data())},
                                  targets[part.buffer], parts[k + g].first, parts[k + g].stride, n, true);
                at = end;
                k += group;
            }
            in.Seek(in.Offset() + used);
            grid.MarkHeightsChanged();
            return true;
        }
        walked = true;
    }

    // A damaged record of planes fails on the plane the walk stopped at: the
    // careful reader only checks the planes to say what is wrong, and needs no
    // buffers. (Should it find them sound after all, they are read below.)
    if (planes && walked) {
        platform::ByteReader check = in;
        for (const Part& part : parts) {
            if (!ReadPlane(check, {}, part.first, part.stride, n, part.name, false)) {
                in = check;
                return false;
            }
        }
    }

    // Read into buffers that hold a new terrain's values; the grid is reset and
    // filled only when the whole record was read.
    std::vector<uint8_t> buffers[3];
    try {
        buffers[0].assign(n, CTerrainGrid::kDefaultHeight8);
        buffers[1].assign(n * 2, 0);
        buffers[2].resize(n * kRecordSize);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(in, "terrain record");
    }
    CTerrainGrid::ClearCellRecords(buffers[2]);
    for (const Part& part : parts) {
        std::vector<uint8_t>& buffer = buffers[part.buffer];
        if (planes) {
            if (!ReadPlane(in, buffer, part.first, part.stride, n, part.name))
                return false;
        } else {
            std::span<const uint8_t> bytes;
            if (!Need(in, rawSizes[part.buffer], part.name) || !in.Take(buffer.size(), bytes))
                return false;
            std::copy(bytes.begin(), bytes.end(), buffer.begin());
        }
    }

    grid.Reset();
    std::copy(buffers[0].begin(), buffers[0].end(), grid.GetHeights8());
    uint16_t* tileMap = grid.GetTileMap();
    for (std::size_t i = 0; i < n; ++i)
        tileMap[i] = platform::ReadU16LE(&buffers[1][i * 2]);
    std::copy(buffers[2].begin(), buffers[2].end(), grid.GetCellRecords());
    grid.MarkHeightsChanged();
    return true;
}

bool WriteProjectRecord(const CTerrainGrid& grid, platform::ByteWriter& out)
{
    const std::size_t n = CellCount(grid);
    const uint16_t* tileMap = grid.GetTileMap();
    // The tile map's bytes in file order (low byte first): on a little-endian
    // machine they are the array's own.
    std::vector<uint8_t> swapped;
    const uint8_t* tiles = reinterpret_cast<const uint8_t*>(tileMap);
    if constexpr (std::endian::native != std::endian::little) {
        swapped.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i)
            platform::WriteU16LE(&swapped[i * 2], tileMap[i]);
        tiles = swapped.data();
    }

    out.WriteU16(kTerrainRecordWrittenFlags);
    const std::unique_ptr<uint8_t[]> scratch = std::make_unique_for_overwrite<uint8_t[]>(n);
    WriteStridedPlane(out, grid.GetHeights8(), 1, n, scratch.get());
    WriteStridedPlane(out, tiles, 2, n, scratch.get());
    WriteStridedPlane(out, tiles + 1, 2, n, scratch.get());
    const uint8_t* records = grid.GetCellRecords();
    for (std::size_t b = 0; b < kRecordSize; ++b)
        WriteStridedPlane(out, records + b, kRecordSize, n, scratch.get());
    return true;
}

// ---------------------------------------------------------------------------
// 16-bit heights block

bool ReadHeights16Block(CTerrainGrid& grid, platform::ByteReader& in, int form, HeightsBlockExtras* extras)
{
    if (form != kHeightsBlockClassic && form != kHeightsBlockVersion6)
        return in.Fail("16-bit heights block of unknown form " + std::to_string(form));
    const bool v6 = form == kHeightsBlockVersion6;
    uint32_t mode = 0;
    if (!Need(in, 4, "16-bit heights block") || !in.ReadU32(mode))
        return false;
    if (mode > kTerrainFullMap)
        return in.Fail("16-bit heights block has terrain mode " + std::to_string(mode) +
                       " (0 to 3 expected)");
    if (v6) {
        if (mode == kTerrainTraditional8)
            return in.Fail("Version-6 heights block has terrain mode 0");
        uint32_t width = 0;
        if (!Need(in, 4, "Version-6 heights block") || !in.ReadU32(width))
            return false;
        if (width != 32)
            return in.Fail("Version-6 heights block has samples of " + std::to_string(width) +
                           " bits (32 expected)");
    }

    if (mode == kTerrainTraditional8) {
        if (grid.GetCells() != 256)
            return in.Fail("16-bit heights block has terrain mode 0 on a 512-cell world");
        // The 8-bit grid came with the terrain record and stays as it is.
        std::vector<uint8_t> bytes;
        try {
            bytes.assign(grid.GetHeights8(), grid.GetHeights8() + CellCount(grid));
        } catch (const std::bad_alloc&) {
            return OutOfMemory(in, "8-bit heights");
        }
        if (!InstallBytes(grid, bytes, {}, false))
            return OutOfMemory(in, "8-bit heights");
        return true;
    }

    const std::size_t count = HeightPointCount(grid, static_cast<int>(mode));
    const std::size_t sampleSize = v6 ? 4 : 2;
    std::span<const uint8_t> bytes;
    if (!Need(in, count * sampleSize, v6 ? "Version-6 heights block" : "16-bit heights block") ||
        !in.Take(count * sampleSize, bytes))
        return false;
    // The heights are built once, straight from the bytes, and become the
    // grid's; their lowest and highest are found on the way.
    std::vector<int32_t> heights;
    if (extras && extras->spare.capacity() == count)
        heights.swap(extras->spare);
    SampleRange range;
    try {
        if (std::endian::native == std::endian::little && heights.size() == count) {
            // The Full Map's rows of 32-ft points stay in the cache for the
            // 8-bit heights; every row of the smaller 16-bit grids does.
            const CachedRows cached =
                mode == kTerrainFullMap ? CachedRows{std::size_t(grid.GetCells()) * 4, 4} : CachedRows{};
            range = v6 ? CopySamples<4>(bytes, heights, cached) : CopySamples<2>(bytes, heights, cached);
        } else {
            range = v6 ? ConvertSamples<4>(bytes, heights) : ConvertSamples<2>(bytes, heights);
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory(in, "16-bit heights");
    }
    // A sample of 2^31 or more is a negative height.
    if (v6 && (range.lowest < 0 || range.highest > static_cast<int32_t>(kVersion6HeightCeiling))) {
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t value = platform::ReadU32LE(&bytes[i * 4]);
            if (value > kVersion6HeightCeiling)
                return in.Fail("Version-6 heights block holds a height of " + std::to_string(value) +
                               " (at most " + std::to_string(kVersion6HeightCeiling) + ")");
        }
    }
    if (!grid.TakeHeights(static_cast<int>(mode), heights))
        return OutOfMemory(in, "16-bit heights");
    if (extras && count > 0) {
        extras->lowest = range.lowest;
        extras->highest = range.highest;
        extras->any = true;
    }
    return true;
}

void SetHeightsBlockPlainCopy(bool plain)
{
    plainSampleCopy = plain;
}

bool WriteHeights16Block(CTerrainGrid& grid, platform::ByteWriter& out, int form)
{
    const int mode = grid.GetMode();
    if (form == kHeightsBlockClassic) {
        if (mode == kTerrainTraditional8) {
            out.WriteU32(0);
            return true;
        }
        grid.SyncHeights();
        const std::span<const int32_t> heights = CurrentHeights(grid);
        if (heights.empty() || !AreHeightsStorable16(heights))
            return false;
        out.WriteU32(static_cast<uint32_t>(mode));
        return WriteHeightFile(grid, out);
    }
    if (form != kHeightsBlockVersion6 || mode == kTerrainTraditional8)
        return false;
    grid.SyncHeights();
    const std::span<const int32_t> heights = CurrentHeights(grid);
    // A height the reader would refuse is not written: the file would not load.
    if (heights.empty() || std::any_of(heights.begin(), heights.end(), [](int32_t h) {
            return h < 0 || static_cast<uint32_t>(h) > kVersion6HeightCeiling;
        }))
        return false;
    out.WriteU32(static_cast<uint32_t>(mode));
    out.WriteU32(32);
    WriteU32Values(out, heights);
    return true;
}

std::size_t GetHeights16BlockSize(const CTerrainGrid& grid, int form)
{
    const int mode = grid.GetMode();
    if (form == kHeightsBlockClassic)
        return mode == kTerrainTraditional8 ? 4 : 4 + static_cast<std::size_t>(GetHeightFileSize(grid));
    if (form != kHeightsBlockVersion6 || mode == kTerrainTraditional8)
        return 0;
    return 8 + HeightPointCount(grid, mode) * 4;
}

// ---------------------------------------------------------------------------
// The game's terrain files

int64_t GetHeightFileSize(const CTerrainGrid& grid)
{
    const int64_t n = static_cast<int64_t>(CellCount(grid));
    switch (grid.GetMode()) {
    case kTerrainTraditional8:
        return n;
    case kTerrainFullMap:
        return n * 32;
    default:
        return n * 2;
    }
}

namespace {

// The mode a height file of that size holds on the grid's world; nullopt for
// a size the world has no mode for.
std::optional<int> HeightFileMode(const CTerrainGrid& grid, int64_t size)
{
    if (grid.GetCells() == 256) {
        if (size == kHeightFile8Bit256)
            return kTerrainTraditional8;
        if (size == kHeightFile16Bit256)
            return kTerrainFiner16;
        if (size == kHeightFileFullMap256)
            return kTerrainFullMap;
    } else if (grid.GetCells() == 512) {
        if (size == kHeightFile16Bit512)
            return kTerrainFiner16;
        if (size == kHeightFileFullMap512)
            return kTerrainFullMap;
    }
    return std::nullopt;
}

} // namespace

bool ReadHeightFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name, int64_t size)
{
    const std::optional<int> mode = HeightFileMode(grid, size);
    if (!mode)
        return false;
    const std::string what = "Terrain height file " + std::string(name);
    std::span<const uint8_t> bytes;
    if (!Need(in, static_cast<std::size_t>(size), what) || !in.Take(static_cast<std::size_t>(size), bytes))
        return false;
    if (*mode == kTerrainTraditional8) {
        if (!InstallBytes(grid, bytes, name, true))
            return OutOfMemory(in, "terrain heights");
        return true;
    }
    std::vector<int32_t> heights;
    try {
        heights.resize(bytes.size() / 2);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(in, "terrain heights");
    }
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = platform::ReadU16LE(&bytes[i * 2]);
    if (!InstallHeights(grid, *mode, heights, name, true))
        return OutOfMemory(in, "terrain heights");
    return true;
}

int LoadHeightFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name, int64_t size)
{
    const std::size_t start = in.Offset();
    if (ReadHeightFile(grid, in, name, size))
        return kHeightFileAsDeclared;
    if (grid.GetCells() != 256 || size == kHeightFile8Bit256 || size == kHeightFile16Bit256 ||
        size == kHeightFileFullMap256 || !in.Ok())
        return kHeightFileFailed;

    // A size that names no mode: the file's first bytes as an 8-bit map, as
    // much of it as there is.
    if (!in.Seek(start))
        return kHeightFileFailed;
    const std::size_t wanted =
        size > 0 ? static_cast<std::size_t>(std::min<int64_t>(size, kHeightFile8Bit256)) : 0;
    const std::size_t count = std::min(wanted, in.Remaining());
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(CellCount(grid), CTerrainGrid::kDefaultHeight8);
    } catch (const std::bad_alloc&) {
        OutOfMemory(in, "terrain heights");
        return kHeightFileFailed;
    }
    std::span<const uint8_t> data;
    if (!in.Take(count, data))
        return kHeightFileFailed;
    std::copy(data.begin(), data.end(), bytes.begin());
    if (!InstallBytes(grid, bytes, name, true)) {
        OutOfMemory(in, "terrain heights");
        return kHeightFileFailed;
    }
    return kHeightFileAsEightBit;
}

bool ReadTileMapFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name)
{
    const std::size_t n = CellCount(grid);
    std::span<const uint8_t> bytes;
    if (!Need(in, n * 2, "Tile map file " + std::string(name)) || !in.Take(n * 2, bytes))
        return false;
    uint16_t* tileMap = grid.GetTileMap();
    for (std::size_t i = 0; i < n; ++i)
        tileMap[i] = platform::ReadU16LE(&bytes[i * 2]);
    grid.SetTileMapFileName(name);
    return true;
}

bool ReadCellRecordsFile(CTerrainGrid& grid, platform::ByteReader& in, std::string_view name)
{
    const std::size_t size = CellCount(grid) * kRecordSize;
    std::span<const uint8_t> bytes;
    if (!Need(in, size, "Cell record file " + std::string(name)) || !in.Take(size, bytes))
        return false;
    std::copy(bytes.begin(), bytes.end(), grid.GetCellRecords());
    grid.SetCellRecordFileName(name);
    return true;
}

std::size_t ReadTileMapFilePartial(CTerrainGrid& grid, std::span<const uint8_t> bytes, std::string_view name,
                                   bool& complete)
{
    const std::size_t n = CellCount(grid);
    const std::size_t taken = std::min(n, bytes.size() / 2);
    uint16_t* tileMap = grid.GetTileMap();
    for (std::size_t i = 0; i < taken; ++i)
        tileMap[i] = platform::ReadU16LE(&bytes[i * 2]);
    std::fill(tileMap + taken, tileMap + n, uint16_t{0});
    grid.SetTileMapFileName(name);
    complete = taken == n;
    return taken;
}

std::size_t ReadCellRecordsFilePartial(CTerrainGrid& grid, std::span<const uint8_t> bytes,
                                       std::string_view name, bool& complete)
{
    const std::size_t n = CellCount(grid);
    const std::size_t taken = std::min(n, bytes.size() / kRecordSize);
    uint8_t* records = grid.GetCellRecords();
    std::copy_n(bytes.begin(), taken * kRecordSize, records);
    CTerrainGrid::ClearCellRecords({records + taken * kRecordSize, (n - taken) * kRecordSize});
    grid.SetCellRecordFileName(name);
    complete = taken == n;
    return taken;
}

bool WriteHeightFile(CTerrainGrid& grid, platform::ByteWriter& out)
{
    grid.SyncHeights();
    if (grid.GetMode() == kTerrainTraditional8) {
        out.WriteBytes({grid.GetHeights8(), CellCount(grid)});
        return true;
    }
    const std::span<const int32_t> heights = CurrentHeights(grid);
    if (heights.empty() || !AreHeightsStorable16(heights))
        return false;
    WriteU16Values(out, heights);
    return true;
}

bool WriteTileMapFile(const CTerrainGrid& grid, platform::ByteWriter& out)
{
    const std::size_t n = CellCount(grid);
    std::vector<uint8_t> bytes(n * 2);
    const uint16_t* tileMap = grid.GetTileMap();
    for (std::size_t i = 0; i < n; ++i)
        platform::WriteU16LE(&bytes[i * 2], tileMap[i]);
    out.WriteBytes(bytes);
    return true;
}

bool WriteCellRecordsFile(const CTerrainGrid& grid, platform::ByteWriter& out)
{
    out.WriteBytes({grid.GetCellRecords(), CellCount(grid) * kRecordSize});
    return true;
}

bool AreHeightsStorable16(std::span<const int32_t> heights)
{
    return std::all_of(heights.begin(), heights.end(), [](int32_t h) { return h >= 0 && h <= 0xFFFF; });
}

// ---------------------------------------------------------------------------
// Version record keys and the mode shown

int ParseVersionRecordTerrainGrid(std::string_view text)
{
    const std::optional<std::string_view> value = FindFirstValue(text, "terrainGrid");
    if (!value)
        return kDeclaredGridNone;
    if (platform::EqualsNoCase(*value, "classic"))
        return kDeclaredGridClassic;
    if (platform::EqualsNoCase(*value, "spline"))
        return kDeclaredGridSpline;
    if (platform::EqualsNoCase(*value, "fine"))
        return kDeclaredGridFine;
    return kDeclaredGridUnknown;
}

std::string ParseVersionRecordTerrainHeights(std::string_view text, std::size_t size)
{
    const std::optional<std::string_view> value = FindFirstValue(text, "terrainHeights");
    if (!value || size == 0)
        return {};
    return std::string(value->substr(0, std::min(value->size(), size - 1)));
}

int ResolveTerrainMode(int declared, int64_t heightFileSize, const char*& notice)
{
    notice = nullptr;
    if (heightFileSize == kHeightFileFullMap256) {
        switch (declared) {
        case kDeclaredGridFine:
            break;
        case kDeclaredGridSpline:
            notice =
                "The track's .OMV says terrainGrid=spline but its height file is 1024x1024; showing it as "
                "a Precision 8 ft grid and 16-bit Heights Full Map track.";
            break;
        case kDeclaredGridClassic:
            notice =
                "The track's .OMV says terrainGrid=classic but its height file is 1024x1024; showing it as "
                "a Precision 8 ft grid and 16-bit Heights Full Map track.";
            break;
        case kDeclaredGridUnknown:
            notice = "The track's .OMV has a terrainGrid value this Ormel does not know; a newer Ormel is "
                     "needed, and the height file is being shown as a Precision 8 ft grid and 16-bit Heights "
                     "Full Map track.";
            break;
        default:
            notice = "The track's .OMV has no terrainGrid key (or no .OMV) but its height file is 1024x1024; "
                     "showing it as a Precision 8 ft grid and 16-bit Heights Full Map track.";
            break;
        }
        return kTerrainFullMap;
    }
    if (declared == kDeclaredGridSpline)
        return kTerrainSpline16;
    if (declared == kDeclaredGridFine)
        notice = "The track's .OMV says terrainGrid=fine but its height file is 256x256; showing it as a "
                 "Classic 8-bit or 16-bit (32 ft) track.";
    else if (declared == kDeclaredGridUnknown)
        notice =
            "The track's .OMV has a terrainGrid value this Ormel does not know; a newer Ormel is needed, "
            "and the height file is being shown as a Classic 8-bit or 16-bit (32 ft) track.";
    return heightFileSize == kHeightFile16Bit256 ? kTerrainFiner16 : kTerrainTraditional8;
}

// ---------------------------------------------------------------------------
// Tall decision

bool TerrainNeedsTall(CTerrainGrid& grid)
{
    grid.SyncHeights();
    const std::span<const int32_t> heights = CurrentHeights(grid);
    return std::any_of(heights.begin(), heights.end(), [](int32_t h) { return h >= kTallTerrainHeight; });
}

bool Version6TrackMustBeTall(CTerrainGrid& grid, const TallCheckInputs& inputs)
{
    if (TerrainNeedsTall(grid))
        return true;
    const auto above = [](std::span<const int32_t> values, std::size_t limit, int32_t threshold) {
        values = values.first(std::min(values.size(), limit));
        return std::any_of(values.begin(), values.end(), [threshold](int32_t v) { return v >= threshold; });
    };
    return above(inputs.groundBoxHeights, inputs.groundBoxHeights.size(), 0x10000) ||
           inputs.mainWaterLevel >= kTallWaterHeight ||
           above(inputs.lakeWaterHeights, kTallCheckedLakes, kTallWaterHeight) ||
           above(inputs.crestHeights, kTallCheckedWaterfalls, kTallWaterHeight);
}
