/*
 * Turns a fog volume's shape values into a cleaned-up model and evaluates how dense the fog is at
 * a point or over a whole grid. BuildFogDensityModel limits sizes and divisors first, so the later
 * functions divide by its fields without checking them again. FogExtinctionAt multiplies height
 * falloff, wisps and edge fades, taking its noise from a periodic lattice that is built on first
 * use and then shared. SampleFogDensityGrid evaluates it at the crossings of three uneven axes and
 * coarsens them until the count fits the budget. FogVolumeOutline searches the same inside
 * distance, so outline and density agree on the shape.
 */
#include "atmosphere/FogDensity.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace {

// Must stay a power of two, because Wrap and FogLatticeValue wrap indices by masking with side -
// 1. It must also be a multiple of the octave cells 16 and 8, or the noise would not tile.
constexpr int kLatticeSide = 64;
// FogWispNoise, FogExtinctionAt and SampleFogDensityGrid share this limit, so a grid is refined
// for wisps exactly when the density uses them.
constexpr double kWispThreshold = 0.001;
constexpr double kRoundThreshold = 0.001;

double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

double Fade(double t)
{
    // Quintic ease from 0 to 1 with zero slope at both ends, so fog edges show no crease. Expects
    // t already within 0..1; 0.5 gives 0.5.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double Smooth(double a, double b, double x)
{
    // Needs a and b to differ. With 0.25 and 0.75, x = 0.5 gives d = 0.5 and a result of 0.5.
    const double d = Clamp01((x - a) / (b - a));
    return 3 * d * d - 2 * d * d * d;
}

// Outside numbers are only ever finite sizes at or above 0 here.
double Size(float v)
{
    return std::isfinite(v) && v > 0 ? double(v) : 0.0;
}

double Finite(float v)
{
    // Unlike Size this lets negative numbers through, so callers limit the result themselves.
    return std::isfinite(v) ? double(v) : 0.0;
}

// ceil(v) limited to 0 .. cap, for counts made from sizes.
int CeilCount(double v, int cap)
{
    // Written as a negation so that a value that is not a number also counts as 0.
    if (!(v > 0))
        return 0;
    // Tested before the conversion, since turning a huge or infinite double into an int is
    // undefined. With cap 160, 33.3 gives 34 and 1e20 gives 160.
    if (v >= double(cap))
        return cap;
    return int(std::ceil(v));
}

uint32_t Hash(int x, int y, int z, uint32_t salt)
{
    // Unsigned arithmetic wraps by definition, so the same entry and salt give the same bits on
    // every run and the fog pattern does not change.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ uint32_t(z) * 0xCB1AB31Fu ^
                 salt * 0x165667B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// One octave of periodic value noise: random values at every cell-th entry,
// blended with a smooth step in between.
double Octave(int x, int y, int z, int cell, uint32_t salt)
{
    // The number of cells along one side: 4 for a cell of 16. Taking the upper neighbour modulo
    // this makes entry 63 blend cell 3 with cell 0, which is what lets the lattice repeat without
    // a seam.
    const int period = kLatticeSide / cell;
    const int c[3] = {x, y, z};
    int i0[3], i1[3];
    double t[3];
    for (int a = 0; a < 3; ++a) {
        i0[a] = c[a] / cell;
        i1[a] = (i0[a] + 1) % period;
        const double f = double(c[a] % cell) / double(cell);
        t[a] = f * f * (3 - 2 * f);
    }
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        double w = 1;
        int idx[3];
        for (int a = 0; a < 3; ++a) {
            // Bit a of the corner number picks the upper or lower neighbour on axis a. The eight
            // weights add up to 1, so the sum stays within 0..1.
            const bool hi = (corner >> a) & 1;
            w *= hi ? t[a] : 1 - t[a];
            idx[a] = hi ? i1[a] : i0[a];
        }
        sum += w * double(Hash(idx[0], idx[1], idx[2], salt) & 0xFFFF) / 65535.0;
    }
    return sum;
}

std::vector<uint8_t> MakeLattice()
{
    const std::size_t n = std::size_t(kLatticeSide) * kLatticeSide * kLatticeSide;
    std::vector<double> raw(n);
    double lo = 1e9, hi = -1e9;
    for (int z = 0; z < kLatticeSide; ++z)
        for (int y = 0; y < kLatticeSide; ++y)
            for (int x = 0; x < kLatticeSide; ++x) {
                // Broad shapes from cells of 16 plus finer detail from cells of 8. The different
                // salts keep the two octaves from repeating each other's values.
                const double v = 0.65 * Octave(x, y, z, 16, 1) + 0.35 * Octave(x, y, z, 8, 2);
                raw[(std::size_t(z) * kLatticeSide + std::size_t(y)) * kLatticeSide + std::size_t(x)] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    std::vector<uint8_t> out(n);
    // Stretches the range actually reached to the full 0..255, which is why the minimum and
    // maximum are collected first. An entirely flat lattice would get scale 0 instead of a
    // division by zero.
    const double scale = hi > lo ? 255.0 / (hi - lo) : 0.0;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = uint8_t(std::lround((raw[i] - lo) * scale));
    return out;
}

// The lattice index of a floor, taken modulo the lattice side without
// converting a large double to an integer.
int Wrap(double floorValue)
{
    // Works for negative floors too: -1 becomes 63 and 64 becomes 0.
    const double m = floorValue - double(kLatticeSide) * std::floor(floorValue / double(kLatticeSide));
    return int(m) & (kLatticeSide - 1);
}

} // namespace

std::span<const uint8_t> FogNoiseLattice()
{
    // Built once, on the first call, with the language guarding against two threads building it
    // together. The returned span stays valid because the vector lives until the program ends.
    static const std::vector<uint8_t> lattice = MakeLattice();
    return lattice;
}

FogDensityModel BuildFogDensityModel(const std::array<float, kFogShapeValues>& shape, double timeSeconds)
{
    FogDensityModel m;
    m.width = Size(shape[0]);
    m.length = Size(shape[1]);
    m.height = Size(shape[2]);
    m.halfWidth = m.width / 2;
    m.halfLength = m.length / 2;
    // A visibility of 300 gives 0.01 per ft, so 300 ft of uniform fog has optical depth 3 and lets
    // about 5% of the light through. The lower limit of 1 prevents division by zero.
    m.extinction = 3.0 / std::max(Finite(shape[3]), 1.0);
    const double halfHeight = Finite(shape[4]);
    // A half height of 8 gives 0.125 halvings per ft; 0 or less switches the height falloff off.
    m.thinning = halfHeight > 0 ? 1.0 / halfHeight : 0.0;
    // At most half the shorter side, so opposite soft bands do not overlap. The floor of 1/256
    // keeps the divisions in FogExtinctionAt defined even for hard edges.
    m.softSides = std::max(std::min(Finite(shape[5]), std::min(m.width, m.length) / 2), 1.0 / 256);
    m.softTop = std::max(std::min(Finite(shape[6]), m.height), 1.0 / 256);
    m.opacityCap = std::isnan(shape[7]) ? 1.0 : std::clamp(double(shape[7]), 0.0, 1.0);
    m.roundness = std::clamp(Finite(shape[8]), 0.0, 1.0);
    m.wisps = std::clamp(Finite(shape[9]), 0.0, 1.0);
    m.wispSize = std::max(Finite(shape[10]), 1.0);
    // One lattice repeat covers eight wisp sizes: 320 ft for wisps of 40 ft.
    m.noiseFrequency = 1.0 / (8 * m.wispSize);
    const double time = std::isfinite(timeSeconds) ? timeSeconds : 0.0;
    // Drift 3 for 60 seconds with wisps of 40 ft gives 180 / 320 = 0.5625. Keeping just the
    // fraction preserves precision over long times and is invisible because the lattice repeats
    // every 1.
    const double phase = std::max(Finite(shape[11]), 0.0) * time / (8 * m.wispSize);
    m.driftPhase = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
    m.softBottom = std::clamp(Finite(shape[12]), 0.0, m.height);
    return m;
}

double FogLatticeValue(double u, double v, double w)
{
    // The half-entry shift puts each entry at the middle of its cell, so u = 0.5 / 64 reads entry
    // 0 exactly.
    const double f[3] = {u * kLatticeSide - 0.5, v * kLatticeSide - 0.5, w * kLatticeSide - 0.5};
    // Must come before Wrap, which cannot convert such values to an index. The middle value 0.5
    // leaves the wisp edge shift at zero.
    if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2]))
        return 0.5;
    int i0[3];
    double t[3];
    for (int a = 0; a < 3; ++a) {
        const double fl = std::floor(f[a]);
        t[a] = f[a] - fl;
        i0[a] = Wrap(fl);
    }
    const std::span<const uint8_t> lattice = FogNoiseLattice();
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1;
        int idx[3];
        for (int a = 0; a < 3; ++a) {
            const bool hi = (corner >> a) & 1;
            weight *= hi ? t[a] : 1 - t[a];
            idx[a] = (i0[a] + (hi ? 1 : 0)) & (kLatticeSide - 1);
        }
        if (weight == 0)
            continue;
        const std::size_t at =
            (std::size_t(idx[2]) * kLatticeSide + std::size_t(idx[1])) * kLatticeSide + std::size_t(idx[0]);
        sum += weight * double(lattice[at]) / 255.0;
    }
    return sum;
}

double FogWispNoise(const FogDensityModel& m, double x, double y, double z)
{
    if (m.wisps <= kWispThreshold)
        return 0.5;
    const double f = m.noiseFrequency, q = m.driftPhase;
    const double yy = (y - m.height / 2) * f;
    const double coarse = FogLatticeValue(f * x, yy, f * z - q);
    // The fine layer has 2.7 times the frequency and drifts across as well as along, so the wisps
    // change shape rather than slide as one picture. The phase is multiplied by whole numbers
    // only; a fractional factor would make the fog jump whenever driftPhase wraps from 1 to 0.
    const double fine = FogLatticeValue(2.7 * f * x - q, 2.7 * yy, 2.7 * f * z - 2 * q);
    return 0.65 * coarse + 0.35 * fine;
}

double FogInsideDistance(const FogDensityModel& m, double x, double z)
{
    const double box = std::min(m.halfWidth - std::abs(x), m.halfLength - std::abs(z));
    // A flat volume has no inside; its box distance is never positive.
    if (m.roundness < kRoundThreshold || !(m.halfWidth > 0) || !(m.halfLength > 0))
        return box;
    // The exponent of a superellipse: close to 16, nearly a box, for slight roundness, down to 2,
    // a true ellipse, at roundness 1.
    const double p = 16 - 14 * m.roundness;
    const double a = std::abs(x) / m.halfWidth, b = std::abs(z) / m.halfLength;
    // Dividing by the larger ratio keeps the powers within range, and the small floor avoids 0 / 0
    // at the centre.
    const double mx = std::max({a, b, 1e-6});
    const double r = std::max(std::pow(std::pow(a / mx, p) + std::pow(b / mx, p), 1 / p), 1e-6);
    const double gx = std::pow(a / mx / r, p - 1) / m.halfWidth;
    const double gz = std::pow(b / mx / r, p - 1) / m.halfLength;
    // Estimates the distance as the remaining value to the outline divided by the slope there. For
    // a circle of radius 10 and a point at 5, (1 - 0.5) / 0.1 gives 5. At the exact centre the
    // slope is 0, so the floor yields a very large distance, which counts as deep inside.
    return (1 - mx * r) / std::max(std::sqrt(gx * gx + gz * gz), 1e-9);
}

double FogExtinctionAt(const FogDensityModel& m, double x, double y, double z)
{
    if (y < 0 || y > m.height)
        return 0;
    // With 0.125 halvings per ft the density is 1 at the floor, 0.5 at 8 ft and 0.25 at 16 ft.
    double d = std::exp2(-m.thinning * y);
    double n = 0.5;
    if (m.wisps > kWispThreshold) {
        n = FogWispNoise(m, x, y, z);
        // The factor runs from 1 - wisps in the gaps to 1 + 0.6 * wisps in the thick parts. It
        // cannot go negative, as the model holds wisps within 0..1.
        d *= (Smooth(0.25, 0.75, n) * 1.6 - 1) * m.wisps + 1;
    }
    const double s = FogInsideDistance(m, x, z);
    // Noise below 0.5 eats into the soft edge; the min with s stops noise above 0.5 from pushing
    // fog past the outline. With soft sides 20, wisps 0.5 and noise 0.2, the edge moves inwards by
    // 4.5 ft.
    const double side = Clamp01(std::min(s + (n - 0.5) * m.softSides * m.wisps * 1.5, s) / m.softSides);
    const double topFade = Clamp01((m.height - y) / m.softTop);
    // A bottom band this thin counts as none, which also avoids dividing by 0.
    const double bottomFade = m.softBottom > 1.0 / 512 ? Fade(Clamp01(y / m.softBottom)) : 1.0;
    return Fade(topFade) * Fade(side) * d * bottomFade * m.extinction;
}

std::vector<double> FogGridAxis(double extent, int steps, double uniformSpan, double nearBand, double farBand)
{
    std::vector<double> p;
    const double a = extent;
    const int n = std::max(steps, 1);
    const double span = std::min(a, uniformSpan);
    p.reserve(std::size_t(n) + 14);
    for (int k = 0; k <= n; ++k)
        p.push_back(double(k) * span / double(n));
    p.push_back(a);
    // Adds extra positions inside a soft band, where the density changes fastest, from either end
    // of the axis.
    auto band = [&](double width, bool fromFar) {
        const double w = std::min(width, a);
        if (!(w > 0))
            return;
        // About two positions per ft, from 1 to 6: a band of 1 ft gets 2, one of 3 ft or more gets
        // 6.
        const int m = std::clamp(int(std::min(2 * w, 6.0)), 1, 6);
        for (int k = 1; k <= m; ++k)
            p.push_back(fromFar ? a - double(k) * w / double(m) : double(k) * w / double(m));
    };
    band(nearBand, false);
    band(farBand, true);
    std::sort(p.begin(), p.end());
    // Uniform and band positions can coincide, so those within 0.001 of the last one kept are
    // dropped; otherwise the grid would have cells of almost no size.
    std::vector<double> kept;
    kept.reserve(p.size());
    for (double v : p)
        if (kept.empty() || v > kept.back() + 0.001)
            kept.push_back(v);
    // The merge may have dropped the extent in favour of a position just before it, so the last
    // one is set to the exact end. An extent of 0 leaves a single position, which
    // SampleFogDensityGrid rejects.
    kept.back() = a;
    return kept;
}

void FreeFogDensityGrid(FogDensityGrid& grid)
{
    grid = FogDensityGrid{};
}

bool SampleFogDensityGrid(const FogDensityModel& m, int sampleBudget, FogDensityGrid& grid)
{
    FreeFogDensityGrid(grid);
    const int64_t budget = std::clamp(sampleBudget, kFogGridMinBudget, kFogGridMaxBudget);
    const bool wispy = m.wisps > kWispThreshold;
    // A curved outline needs twice the steps of a box to look smooth.
    const int c = m.roundness >= kRoundThreshold ? 24 : 12;
    int nx = c, nz = c;
    // Roughly three samples per wisp: width 400 with wisps of 40 ft gives steps of 12 ft, so 34 of
    // them.
    const double s = 0.3 * m.wispSize;
    if (wispy) {
        nx = std::max(c, CeilCount(m.width / s, 160));
        nz = std::max(c, CeilCount(m.length / s, 160));
    }
    // After 12 halvings the density is 1/4096 of that at the floor, so the uniform steps end there
    // and one long cell covers most of the rest. Below that height there are two steps per
    // halving.
    const double yTop = m.thinning > 0 ? std::min(12 / m.thinning, m.height) : m.height;
    int ny = m.thinning > 0 ? std::max(8, CeilCount(2 * m.thinning * yTop, 64)) : 8;
    if (wispy)
        ny = std::max(ny, CeilCount(yTop / s, 64));
    ny = std::min(ny, 64);

    for (int reductions = 0;; ++reductions) {
        std::vector<double> xs = FogGridAxis(m.width, nx, m.width, m.softSides, m.softSides);
        std::vector<double> ys = FogGridAxis(m.height, ny, yTop, m.softBottom, m.softTop);
        std::vector<double> zs = FogGridAxis(m.length, nz, m.length, m.softSides, m.softSides);
        const int64_t count = int64_t(xs.size()) * int64_t(ys.size()) * int64_t(zs.size());
        if (xs.size() >= 2 && ys.size() >= 2 && zs.size() >= 2 && count <= budget) {
            try {
                grid.samples.resize(std::size_t(count));
            } catch (const std::bad_alloc&) {
                FreeFogDensityGrid(grid);
                return false;
            }
            grid.nx = int32_t(xs.size());
            grid.ny = int32_t(ys.size());
            grid.nz = int32_t(zs.size());
            // The nesting order must match FogDensityGrid::At, with x fastest. Axis positions
            // start at 0 while the model is centred in plan, hence the half sizes taken off x and
            // z.
            std::size_t i = 0;
            for (double z : zs)
                for (double y : ys)
                    for (double x : xs)
                        grid.samples[i++] = float(FogExtinctionAt(m, x - m.halfWidth, y, z - m.halfLength));
            grid.xs = std::move(xs);
            grid.ys = std::move(ys);
            grid.zs = std::move(zs);
            return true;
        }
        // Shrinks the largest step count by 15%, for example 34 to 28, so the axes lose detail
        // evenly.
        int* chosen = nx >= ny ? &nx : &ny;
        if (nz > *chosen)
            chosen = &nz;
        // Gives up once no axis has 5 steps left to reduce; a volume with a zero size also ends
        // here. The limit on reductions bounds the loop.
        if (*chosen < 5 || reductions >= 399)
            return false;
        *chosen = std::max(4, *chosen * 85 / 100);
    }
}

int FogVolumeOutline(const FogDensityModel& m, double inset,
                     std::array<std::array<double, 2>, kFogOutlineRoundPoints>& points)
{
    if (m.roundness < kRoundThreshold) {
        const double a = std::max(m.halfWidth - inset, 0.0), b = std::max(m.halfLength - inset, 0.0);
        points[0] = {-a, -b};
        points[1] = {a, -b};
        points[2] = {a, b};
        points[3] = {-a, b};
        return 4;
    }
    // Twice the half diagonal plus 1 lies outside the outline in any direction, which gives the
    // search its outer end.
    const double far = 2 * std::sqrt(m.halfWidth * m.halfWidth + m.halfLength * m.halfLength) + 1;
    for (int i = 0; i < kFogOutlineRoundPoints; ++i) {
        const double angle = double(i) * 2 * std::numbers::pi / kFogOutlineRoundPoints;
        const double dx = std::cos(angle), dz = std::sin(angle);
        auto& out = points[std::size_t(i)];
        // If even a point beside the centre is closer to the edge than the inset, nothing is left
        // in this direction and the point collapses to the centre.
        if (FogInsideDistance(m, 0.001 * dx, 0.001 * dz) < inset) {
            out = {0, 0};
            continue;
        }
        // Bisection along the ray: lo stays on the side that satisfies the inset and hi on the
        // side that does not. Sixty halvings bring them together to about the precision of a
        // double.
        double lo = 0.001, hi = far;
        for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2;
            if (FogInsideDistance(m, mid * dx, mid * dz) >= inset)
                lo = mid;
            else
                hi = mid;
        }
        const double r = (lo + hi) / 2;
        out = {r * dx, r * dz};
    }
    return kFogOutlineRoundPoints;
}

double OpacityToOpticalDepth(double opacity)
{
    // Handled before the logarithm, which would give infinity at 1. An opacity of 0.95 gives about
    // 3.
    if (!(opacity < 1))
        return 1e30;
    if (opacity <= 0)
        return 0;
    return -std::log(1 - opacity);
}
