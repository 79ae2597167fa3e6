/*
 * Builds random heights from a seed, either as a fractal or as many random rectangles added to
 * flat ground, and then smooths them. GenerateTerrain8 smooths whole bytes, while GenerateTerrain
 * keeps a float grid whose unit is 256 output steps and makes integers only at the end. Both draw
 * from a single CrtRand, so the order and number of draws decide which terrain a seed gives. Sides
 * above 512 are smoothed by BlurGrid instead of repeated small averages.
 */
#include "track/TerrainGenerator.h"

#include "platform/CrtRand.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Smoothness outside 0..100 would give negative counts or endless passes.
int ClampSmoothness(int32_t smoothness)
{
    return std::clamp<int32_t>(smoothness, 0, 100);
}

// Smoother terrain gets fewer rectangles: 4136 at smoothness 0, 2088 at 50 and 40 at 100.
int ClassicRectangleCount(int smoothness)
{
    return (409600 - 4096 * smoothness) / 100 + 40;
}

int SmoothingPasses(const TerrainGenParams& params, int smoothness)
{
    // The fractal gets 0 to 20 passes and the rectangles 12 to 42; at smoothness 50 that is 10 and
    // 27.
    return params.mode == 1 ? smoothness / 5 : 12 + smoothness * 30 / 100;
}

// The per-octave amplitude factor 2^(-(255 - input) / 255); input kept in
// 0..255 so the octaves never grow.
float OctaveFactor(double input)
{
    // Input 255 gives 1, so every octave is as strong as the first; input 0 gives 0.5, which
    // halves the amplitude at each size.
    input = std::clamp(input, 0.0, 255.0);
    return static_cast<float>(std::pow(2.0, -(255.0 - input) / 255.0));
}

// One random offset of the fractal: g x ((r & 0xFF) - 127).
float RandomOffset(platform::CrtRand& rng, float amplitude)
{
    return amplitude * static_cast<float>((rng.Next() & 0xFF) - 127);
}

// Callers poll this between steps; a null sink or flag never cancels.
struct CancelCheck
{
    platform::ProgressSink* progress = nullptr;
    const std::atomic<bool>* flag = nullptr;

    bool operator()() const
    {
        return (flag != nullptr && flag->load()) || (progress != nullptr && progress->Cancelled());
    }
};

void Report(platform::ProgressSink* progress, int position)
{
    if (progress != nullptr)
        progress->SetPos(position);
}

// Diamond-square over a wrapped float grid of side n (a power of two), square
// sizes n, n/2, ..., 2, the amplitude multiplied by q after each size.
bool BuildFractal(std::vector<float>& grid, int n, float q, platform::CrtRand& rng,
                  const CancelCheck& cancelled)
{
    const int mask = n - 1;
    auto at = [&](int x, int z) -> float& { return grid[std::size_t(z & mask) * n + (x & mask)]; };
    auto edge = [&](int x, int z, int half, float amplitude) {
        const float sum = at(x - half, z) + at(x + half, z) + at(x, z - half) + at(x, z + half);
        at(x, z) = 0.25f * sum + RandomOffset(rng, amplitude);
    };

    int s = n;
    float amplitude = 1.0f;
    for (;;) {
        if (cancelled())
            return false;
        const int half = s / 2;
        for (int z = 0; z < n; z += s) {
            for (int x = 0; x < n; x += s) {
                // The centre comes first because the four edge points average it in. Edge points
                // are computed twice per size, the later result replacing the earlier, and each
                // square takes five random numbers, so another loop order or a skipped repeat
                // would change the terrain a seed gives.
                const float sum = at(x, z) + at(x + s, z) + at(x, z + s) + at(x + s, z + s);
                at(x + half, z + half) = 0.25f * sum + RandomOffset(rng, amplitude);
                edge(x + half, z, half, amplitude);
                edge(x, z + half, half, amplitude);
                edge(x + s, z + half, half, amplitude);
                edge(x + half, z + s, half, amplitude);
            }
        }
        if (s < 4)
            return true;
        s /= 2;
        amplitude *= q;
    }
}

// A fractal value to the 0..255 step range: B x value / 256 + 127.
float FractalStep(int32_t amountB, float value)
{
    const float v = static_cast<float>(amountB) * value / 256.0f + 127.0f;
    // Negated so that a NaN also ends as 0. With amountB 256, a value of 10 gives 137.
    if (!(v >= 0.0f))
        return 0.0f;
    return std::min(v, 255.0f);
}

// One random rectangle: seven numbers drawn in a fixed order.
struct Rectangle
{
    int x0, z0, w, h, raise, lower, sign;
};

Rectangle DrawRectangle(platform::CrtRand& rng, int mask)
{
    Rectangle r;
    r.x0 = rng.Next() & mask;
    r.z0 = rng.Next() & mask;
    r.w = rng.Next();
    r.h = rng.Next();
    r.raise = rng.Next();
    r.lower = rng.Next();
    r.sign = rng.Next();
    return r;
}

// Covered rows or columns of a rectangle of largest size S.
int RectangleExtent(int size, int draw)
{
    // The result runs from 0 to size - 1: size 20 with a masked draw of 2048 gives 10. A zero
    // extent makes a rectangle that changes nothing.
    return size * (draw & 0xFFF) / 4096;
}

int WrapIndex(int i, int n)
{
    return ((i % n) + n) % n;
}

} // namespace

void GenerateTerrain8(const TerrainGenParams& params, std::span<uint8_t, kTerrainGen8Points> out)
{
    constexpr int kSide = kTerrainGen8Side;
    constexpr int kMask = kTerrainGen8Points - 1;
    const int smoothness = ClampSmoothness(params.smoothness);
    platform::CrtRand rng(static_cast<uint32_t>(params.seed));

    if (params.mode == 1) {
        std::vector<float> grid;
        bool built = false;
        try {
            grid.assign(kTerrainGen8Points, 0.0f);
            built = BuildFractal(grid, kSide, OctaveFactor(params.amountA), rng, CancelCheck{});
        } catch (const std::bad_alloc&) {
            built = false;
        }
        if (built) {
            for (int i = 0; i < kTerrainGen8Points; ++i)
                out[i] = static_cast<uint8_t>(FractalStep(params.amountB, grid[i]));
        } else {
            // Reached only when memory runs out, as the empty CancelCheck never cancels. The
            // function returns nothing, so the caller just gets flat ground at 127.
            std::fill(out.begin(), out.end(), uint8_t(127));
        }
    } else {
        std::fill(out.begin(), out.end(),
                  static_cast<uint8_t>(std::clamp<int32_t>(params.groundLevel, 0, 255)));
        const int count = ClassicRectangleCount(smoothness);
        const int size = smoothness * 32 / 100 + 4;
        for (int i = 0; i < count; ++i) {
            const Rectangle r = DrawRectangle(rng, kSide - 1);
            const int64_t delta = (r.sign & 1) ? int64_t(params.amountA) * (r.raise & 0xFFF) / 4096
                                               : -(int64_t(params.amountB) * (r.lower & 0xFFF) / 4096);
            const int rows = RectangleExtent(size, r.h);
            const int columns = RectangleExtent(size, r.w);
            for (int row = 0; row < rows; ++row) {
                uint8_t* line = &out[std::size_t((r.z0 + row) & (kSide - 1)) * kSide];
                for (int column = 0; column < columns; ++column) {
                    uint8_t& b = line[(r.x0 + column) & (kSide - 1)];
                    // The floor here is 1, so before smoothing only points that no rectangle
                    // touched can still hold a ground level of 0.
                    b = static_cast<uint8_t>(std::clamp<int64_t>(b + delta, 1, 255));
                }
            }
        }
    }

    const int passes = SmoothingPasses(params, smoothness);
    // Each point is averaged in place with the next one and the two a row further on. The mask
    // wraps the whole array, so the point after a row's end is the start of the following row. The
    // shift drops remainders, so passes can lower the ground slightly.
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 0; i < kTerrainGen8Points; ++i)
            out[i] = static_cast<uint8_t>(
                (out[i] + out[(i + 1) & kMask] + out[(i + kSide) & kMask] + out[(i + kSide + 1) & kMask]) >>
                2);
}

// Fails on an unsupported side, a span of the wrong size, a negative maximum, lack of memory or a
// cancel. The output is written only after the last cancel check, so a false return leaves it as
// it was.
bool GenerateTerrain(const TerrainGenParams& params, int side, std::span<int32_t> out, int32_t maximum,
                     platform::ProgressSink* progress, const std::atomic<bool>* cancel)
{
    if (side != 256 && side != 512 && side != 1024 && side != 2048)
        return false;
    const std::size_t points = std::size_t(side) * side;
    if (out.size() != points || maximum < 0)
        return false;
    const CancelCheck cancelled{progress, cancel};
    if (progress != nullptr)
        progress->SetRange(0, 100);

    std::vector<float> grid;
    try {
        grid.assign(points, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int smoothness = ClampSmoothness(params.smoothness);
    const bool plain = params.unit == 0 || params.unit == 256;
    const int mask = side - 1;
    platform::CrtRand rng(static_cast<uint32_t>(params.seed));

    if (params.mode == 1) {
        double input = params.amountA;
        if (!plain) {
            // Unit 512 with amountA 100 gives 200. A maximum of 65536 or more shrinks the input by
            // the same ratio that e later stretches the heights by, and OctaveFactor caps what is
            // left at 255.
            input = double(params.unit) * params.amountA / 256.0;
            if (maximum >= 65536)
                input *= 65535.0 / maximum;
        }
        if (!BuildFractal(grid, side, OctaveFactor(input), rng, cancelled))
            return false;
        const float e = maximum < 65536 ? 1.0f : static_cast<float>(maximum) / 65535.0f;
        for (float& v : grid)
            v = FractalStep(params.amountB, v) * e;
    } else {
        const float k = plain ? 1.0f : static_cast<float>(params.unit) / 256.0f;
        std::fill(grid.begin(), grid.end(), static_cast<float>(params.groundLevel) * k);
        // Keeps the coverage alike across sides: 512 and 2048 get four times the rectangles of 256
        // and 1024, and from 1024 up the size is four times as big. At smoothness 50 the size is
        // 20 on a side of 256 and 80 on 1024, the same share.
        const int m = side < 1024 ? side / 256 : side / 1024;
        const int count = ClassicRectangleCount(smoothness) * m * m;
        const int size = side < 1024 ? smoothness * 32 / 100 + 4 : (smoothness * 32 / 100) * 4 + 16;
        const float highest = plain ? 255.0f : static_cast<float>(maximum) / 256.0f;
        for (int i = 0; i < count; ++i) {
            if ((i & 255) == 0) {
                if (cancelled())
                    return false;
                Report(progress, static_cast<int>(int64_t(i) * 60 / count));
            }
            const Rectangle r = DrawRectangle(rng, mask);
            const float delta = (r.sign & 1) ? static_cast<float>(params.amountA) * k *
                                                   static_cast<float>(r.raise & 0xFFF) / 4096.0f
                                             : -(static_cast<float>(params.amountB) * k *
                                                 static_cast<float>(r.lower & 0xFFF) / 4096.0f);
            const int rows = RectangleExtent(size, r.h);
            const int columns = RectangleExtent(size, r.w);
            for (int row = 0; row < rows; ++row) {
                float* line = &grid[std::size_t((r.z0 + row) & mask) * side];
                for (int column = 0; column < columns; ++column) {
                    float& v = line[(r.x0 + column) & mask];
                    const float next = v + delta;
                    v = next > highest ? highest : next;
                    if (!(v >= 1.0f))
                        v = 1.0f;
                }
            }
        }
    }
    Report(progress, 60);

    const int passes = SmoothingPasses(params, smoothness);
    if (side <= 512) {
        const std::size_t wrap = points - 1;
        for (int pass = 0; pass < passes; ++pass) {
            if (cancelled())
                return false;
            for (std::size_t i = 0; i < points; ++i)
                grid[i] =
                    (grid[i] + grid[(i + 1) & wrap] + grid[(i + side) & wrap] + grid[(i + side + 1) & wrap]) *
                    0.25f;
        }
    } else {
        if (cancelled() || !BlurGrid(grid, side, passes))
            return false;
    }
    if (cancelled())
        return false;
    Report(progress, 95);

    for (std::size_t i = 0; i < points; ++i) {
        // A grid value of 100.5 becomes 25728. The limits are applied while the value is still a
        // double, so the conversion to int32_t cannot overflow.
        const double h = std::floor(double(grid[i]) * 256.0 + 0.5);
        out[i] = h >= maximum ? maximum : (h > 0.0 ? static_cast<int32_t>(h) : 0);
    }
    Report(progress, 100);
    return true;
}

// Three rounds of a box blur, rows then columns, stand in for the passes, and running sums keep
// the cost per point independent of the radius. A false return leaves the grid unchanged, because
// all checks and allocations come first.
bool BlurGrid(std::span<float> grid, int n, int passes)
{
    if (passes <= 0)
        return true;
    if (n <= 0 || grid.size() < std::size_t(n) * n)
        return false;
    // The variance each round adds along each axis. Three rounds total 4 x passes, sixteen times
    // the passes / 4 that the small averages add, so the blur spreads over four times as many
    // cells.
    const double t = passes * 4.0 / 3.0;
    int r = 0;
    // Finds the largest r whose plain box has a variance, r(r + 1) / 3, not above t. The weight w
    // of one more cell at each end supplies the rest and stays from 0 to below 1. For 12 passes t
    // is 16, r is 6 and w is 26 / 66, about 0.39.
    while (double(r + 1) * (r + 2) / 3.0 <= t)
        ++r;
    const double w = (2 * r + 1) * (t - r * (r + 1) / 3.0) / (2.0 * ((r + 1.0) * (r + 1.0) - t));
    const double scale = 1.0 / (2 * r + 1 + 2 * w);
    const int pad = r + 1;

    // A row with its wrapped neighbours on both sides; for the columns a copy
    // of the grid and one running sum per column, so that every column is
    // slid along at once row by row.
    std::vector<double> line, sums;
    std::vector<float> source;
    try {
        line.resize(std::size_t(n) + 2 * pad);
        sums.resize(n);
        source.resize(std::size_t(n) * n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto sourceRow = [&](int z) { return &source[std::size_t(WrapIndex(z, n)) * n]; };

    for (int round = 0; round < 3; ++round) {
        for (int z = 0; z < n; ++z) {
            float* row = &grid[std::size_t(z) * n];
            // The row is copied first because its cells are overwritten while later windows still
            // need the old values.
            for (int i = -pad; i < n + pad; ++i)
                line[i + pad] = row[WrapIndex(i, n)];
            const double* at = &line[pad];
            double sum = 0.0;
            for (int j = -r; j <= r; ++j)
                sum += at[j];
            for (int i = 0; i < n; ++i) {
                row[i] = static_cast<float>((sum + w * (at[i - r - 1] + at[i + r + 1])) * scale);
                sum += at[i + r + 1] - at[i - r];
            }
        }

        std::copy(grid.begin(), grid.begin() + source.size(), source.begin());
        std::fill(sums.begin(), sums.end(), 0.0);
        // The sums start as the window of row 0, rows -r to r, and are rebuilt each round, so
        // rounding errors do not carry over.
        for (int j = -r; j <= r; ++j) {
            const float* row = sourceRow(j);
            for (int x = 0; x < n; ++x)
                sums[x] += row[x];
        }
        for (int z = 0; z < n; ++z) {
            const float* before = sourceRow(z - r - 1);
            const float* after = sourceRow(z + r + 1);
            const float* leaving = sourceRow(z - r);
            float* out = &grid[std::size_t(z) * n];
            for (int x = 0; x < n; ++x) {
                out[x] = static_cast<float>((sums[x] + w * (double(before[x]) + after[x])) * scale);
                // Slides the window only after the row's output is written: row z + r + 1 enters
                // and row z - r leaves, ready for z + 1.
                sums[x] += double(after[x]) - leaving[x];
            }
        }
    }
    return true;
}
