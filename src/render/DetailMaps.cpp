/*
 * Prepares plain data for detail-mapped ground and water, and repeats the shader lighting on the
 * CPU. A mask picture is reduced to one byte per pixel, and the mask object carries its pending
 * upload state from one decode to the next, so whoever uploads it must clear the full-upload flag
 * and the rectangle afterwards. The normal map and the light maps go into buffers the caller owns.
 * In the lighting mirror the value from DetailStrength feeds DetailTerrainIntensity, whose result
 * DetailLitChannel can apply to a texel, while the wash and water functions scale by the mask in
 * the same way.
 */
#include "render/DetailMaps.h"

#include "art/ImageDecode.h"

#include <algorithm>
#include <cmath>
#include <new>

// ---------------------------------------------------------------------------
// Strength masks

bool DecodeDetailMask(DetailMaskImage& mask, const platform::Blob& block, std::string_view tag, std::string* err)
{
    const std::size_t size = platform::BlobSize(block);
    // Failures are remembered too, because decoded is set before the attempt: the same bad block
    // returns false here without another decode, and err stays unwritten.
    if (mask.decoded && platform::SameBlob(mask.block, block) && mask.blockSize == size)
        return mask.HasPixels();
    mask.block = block;
    mask.blockSize = size;
    mask.decoded = true;
    mask.oversizeTraced = false;

    // Dropping the old pixels and asking for a full upload keeps the next good picture from being
    // compared with stale bytes.
    auto fail = [&mask] {
        mask.pixels = {};
        mask.width = mask.height = 0;
        mask.fullUpload = true;
        mask.x0 = mask.y0 = mask.x1 = mask.y1 = 0;
        return false;
    };
    if (!block || block->empty())
        return fail();
    std::string reason;
    std::optional<DecodedImage> image;
    try {
        image = DecodeImageRgba(*block, tag, nullptr, reason);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    }
    // Written on success as well, replacing whatever the caller had there.
    if (err)
        *err = reason;
    if (!image || image->width <= 0 || image->height <= 0)
        return fail();
    const std::size_t w = std::size_t(image->width), h = std::size_t(image->height);
    const std::size_t stride = image->stride > 0 ? std::size_t(image->stride) : w * 4;
    // The last row needs its pixels but no padding: 10 x 3 pixels with a stride of 64 need 2 * 64
    // + 40 = 168 bytes.
    if (stride < w * 4 || image->pixels.size() < (h - 1) * stride + w * 4)
        return fail();
    std::vector<uint8_t> red;
    try {
        red.resize(w * h);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    for (std::size_t y = 0; y < h; ++y) {
        const uint8_t* row = image->pixels.data() + y * stride;
        for (std::size_t x = 0; x < w; ++x)
            red[y * w + x] = row[x * 4];
    }

    // A changed rectangle only makes sense against a texture that holds the previous picture, so a
    // pending full upload takes precedence.
    if (mask.HasPixels() && mask.width == image->width && mask.height == image->height && !mask.fullUpload &&
        mask.pixels.size() == red.size()) {
        int minX = image->width, maxX = -1, minY = image->height, maxY = -1;
        for (std::size_t y = 0; y < h; ++y) {
            const uint8_t* a = mask.pixels.data() + y * w;
            const uint8_t* b = red.data() + y * w;
            // Only rows that differ get past this test, which guarantees that both scans below
            // stop inside the row.
            if (std::equal(a, a + w, b))
                continue;
            std::size_t first = 0;
            while (a[first] == b[first])
                ++first;
            std::size_t last = w - 1;
            while (a[last] == b[last])
                --last;
            minX = std::min(minX, int(first));
            maxX = std::max(maxX, int(last));
            minY = std::min(minY, int(y));
            maxY = std::max(maxY, int(y));
        }
        if (maxX >= 0) {
            // A rectangle still set has not been uploaded, so it is merged, not replaced. The
            // upper bounds are exclusive: differing columns 3 to 7 give x0 = 3 and x1 = 8.
            if (mask.HasChangedRect()) {
                mask.x0 = std::min(mask.x0, minX);
                mask.y0 = std::min(mask.y0, minY);
                mask.x1 = std::max(mask.x1, maxX + 1);
                mask.y1 = std::max(mask.y1, maxY + 1);
            } else {
                mask.x0 = minX;
                mask.y0 = minY;
                mask.x1 = maxX + 1;
                mask.y1 = maxY + 1;
            }
        }
    } else {
        mask.fullUpload = true;
        mask.x0 = mask.y0 = mask.x1 = mask.y1 = 0;
    }
    // Must follow the comparison, which reads the old bytes.
    mask.pixels = std::move(red);
    mask.width = image->width;
    mask.height = image->height;
    return true;
}

float DetailStrength(int percent, int maskPercent, bool scale, bool negative, bool off)
{
    if (off)
        return 0.0f;
    // percent itself is not limited: 150 with a mask percent of 200 and the scale flag gives 1.5 *
    // 2 = 3.0.
    float s = float(percent) * 0.01f * (scale ? float(std::clamp(maskPercent, 0, 300)) / 100.0f : 1.0f);
    return negative ? -s : s;
}

// ---------------------------------------------------------------------------
// The stand-by detail normal map

namespace {

// Has to be a power of two for the bit mask in Wrap, and a multiple of 64 so that the finest noise
// grid gets whole cells.
constexpr int kSide = kDetailNormalSide;

// Advances the state in place. It must start nonzero, since zero maps to zero forever.
uint32_t NextXorshift(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::size_t Wrap(int v)
{
    // Negative indices wrap as well: -1 becomes 255, and 256 becomes 0.
    return std::size_t(v & (kSide - 1));
}

uint8_t ToByte(double v)
{
    // Rounds to the nearest byte; a flat normal component of 0.5 is stored as 128.
    return uint8_t(std::clamp(std::floor(v * 255.0 + 0.5), 0.0, 255.0));
}

} // namespace

void GenerateDetailNormalMap(std::span<uint8_t> out, bool terrain)
{
    const std::size_t texels = std::size_t(kSide) * kSide;
    if (out.size() < texels * 4)
        return;
    std::vector<float> height, blurred, grid;
    try {
        height.assign(texels, 0.0f);
        if (terrain)
            blurred.assign(texels, 0.0f);
        // Room for the largest grid is taken here, so the push_back calls below do not allocate
        // outside the try block.
        grid.reserve(64 * 64);
    } catch (const std::bad_alloc&) {
        std::fill(out.begin(), out.begin() + std::ptrdiff_t(texels * 4), uint8_t{128});
        return;
    }

    // The fixed start value gives the same heights on each call, for ground and water alike.
    uint32_t state = 0x92D68CA2u;
    float amplitude = 1.0f;
    // Sums layers of value noise: grids of 4, 8, 16, 32 and 64 points per side, with cells of 64
    // down to 4 texels and weights halving from 1 to 0.0625.
    for (int d = 4; d <= 64; d *= 2, amplitude *= 0.5f) {
        grid.clear();
        for (int i = 0; i < d * d; ++i)
            grid.push_back(float(NextXorshift(state) & 0xFFFFu) / 65535.0f);
        const int cell = kSide / d;
        for (int y = 0; y < kSide; ++y) {
            const int gy = y / cell;
            float ty = float(y - gy * cell) / float(cell);
            // Smoothstep easing has zero slope at both ends of a cell, which avoids creases along
            // the grid lines.
            ty = ty * ty * (3.0f - 2.0f * ty);
            // The neighbour of the last grid line is the first one, which lets the map tile
            // without a seam.
            const int gy1 = (gy + 1) % d;
            for (int x = 0; x < kSide; ++x) {
                const int gx = x / cell;
                float tx = float(x - gx * cell) / float(cell);
                tx = tx * tx * (3.0f - 2.0f * tx);
                const int gx1 = (gx + 1) % d;
                const float v00 = grid[std::size_t(gy * d + gx)], v10 = grid[std::size_t(gy * d + gx1)];
                const float v01 = grid[std::size_t(gy1 * d + gx)], v11 = grid[std::size_t(gy1 * d + gx1)];
                const float top = v00 + (v10 - v00) * tx;
                const float bottom = v01 + (v11 - v01) * tx;
                height[std::size_t(y) * kSide + std::size_t(x)] += amplitude * (top + (bottom - top) * ty);
            }
        }
    }
    auto H = [&height](int x, int y) { return height[Wrap(y) * kSide + Wrap(x)]; };
    if (terrain) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                float sum = 0.0f;
                // Seven by seven samples, two texels apart, average a neighbourhood 13 texels
                // wide.
                for (int oy = -6; oy <= 6; oy += 2)
                    for (int ox = -6; ox <= 6; ox += 2)
                        sum += H(x + ox, y + oy);
                blurred[std::size_t(y) * kSide + std::size_t(x)] = sum / 49.0f;
            }
    }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Central differences over wrapped neighbours; the minus sign leans the normal away
            // from rising heights. Its third component is 1 before normalising and is not stored.
            const double sx = -(double(H(x + 1, y)) - double(H(x - 1, y))) * 20.0;
            const double sy = -(double(H(x, y + 1)) - double(H(x, y - 1))) * 20.0;
            const double length = std::sqrt(sx * sx + sy * sy + 1.0);
            const std::size_t i = (std::size_t(y) * kSide + std::size_t(x)) * 4;
            out[i] = ToByte(sx / length * 0.5 + 0.5);
            out[i + 1] = ToByte(sy / length * 0.5 + 0.5);
            if (terrain) {
                // Only texels below their surroundings darken: 0.2 under the average gives a
                // cavity of 0.44, so blue is 0.56, stored as 143.
                const double cavity =
                    std::clamp((double(blurred[std::size_t(y) * kSide + std::size_t(x)]) - double(H(x, y))) * 2.2,
                               0.0, 1.0);
                out[i + 2] = ToByte(1.0 - cavity);
            } else {
                out[i + 2] = 255;
            }
            out[i + 3] = 255;
        }
}

// ---------------------------------------------------------------------------
// Baked light

double CellLightIntensity(int shadeByte, bool ambientOnly, int32_t ambient)
{
    // The largest ambient gives 65535 >> 4 = 4095, just over 4080, so the clamp below is needed.
    // Shade bytes up to 16 come out as 0.
    double i = ambientOnly ? double(std::min(std::max(ambient, 0), 65535) >> 4) / 4080.0
                           : (16.0 * shadeByte - 256.0) / 4080.0;
    return std::clamp(i, 0.0, 1.0);
}

int CellLightByte(int shadeByte, bool ambientOnly, int32_t ambient)
{
    // As 16 / 4080 equals 1 / 255, the shade path amounts to shadeByte - 16, not below 0: 136
    // gives 120.
    return std::clamp(int(std::floor(CellLightIntensity(shadeByte, ambientOnly, ambient) * 255.0 + 0.5)), 0, 255);
}

double BoxFaceIntensity(int face, const SunVector& sun, int32_t ambient)
{
    static constexpr std::array<Normal16, 6> kNormals{{{0, 0, -65535},
                                                       {0, 0, 65535},
                                                       {65535, 0, 0},
                                                       {-65535, 0, 0},
                                                       {0, 65535, 0},
                                                       {0, -65535, 0}}};
    if (face < 0 || face > 5)
        return 0.0;
    // With the next line this takes 512 off the shade value: 512 or less is dark, 4592 or more is
    // full light.
    const int s = ShadeValue(sun, ambient, kNormals[std::size_t(face)]) - 256;
    return std::clamp(double(s - 256) / 4080.0, 0.0, 1.0);
}

bool BuildFineLightMap(std::span<const int32_t> fineHalf, std::span<const int32_t> halfHeights,
                       std::span<const uint8_t> cellShades, const SunVector& sun, int32_t ambient, int n,
                       std::span<uint8_t> out)
{
    // Coordinates are wrapped with bit masks below, which works only for powers of two.
    if (n < 4 || (n & (n - 1)) != 0)
        return false;
    const std::size_t cells = std::size_t(n) * std::size_t(n);
    const std::size_t side = std::size_t(n) * 4;
    if (halfHeights.size() < cells || cellShades.size() < cells || fineHalf.size() < side * side ||
        out.size() < side * side)
        return false;
    std::vector<int> correction;
    try {
        correction.resize(cells);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const std::size_t c = std::size_t(z) * std::size_t(n) + std::size_t(x);
            correction[c] = int(cellShades[c]) - ShadeByte(sun, ambient, CellNormalFromHeights(halfHeights, x, z, n));
        }
    const int fineMask = int(side) - 1;
    const int cellMask = n - 1;
    auto h = [&](int x, int z) -> int32_t {
        const int32_t v = fineHalf[std::size_t(z & fineMask) * side + std::size_t(x & fineMask)];
        // The limit keeps a height difference times 4 within 262140, far from int overflow.
        return std::clamp<int32_t>(v, -32768, 32767);
    };
    auto corr = [&](int x, int z) {
        return correction[std::size_t(z & cellMask) * std::size_t(n) + std::size_t(x & cellMask)];
    };
    for (int z = 0; z < int(side); ++z)
        for (int x = 0; x < int(side); ++x) {
            // Samples on an edge take their slope across to the opposite edge, because h wraps.
            const Normal16 normal =
                NormalizeVector16((h(x - 1, z) - h(x + 1, z)) * 4, 4096, (h(x, z - 1) - h(x, z + 1)) * 4);
            const int c = ShadeByte(sun, ambient, normal);
            const int fx = x & 3, fz = z & 3, cx = x >> 2, cz = z >> 2;
            // The bilinear weights add up to 16: fx = 1, fz = 0 gives 12 to the sample's own cell
            // and 4 to the next one in x.
            const int sum = corr(cx, cz) * (4 - fx) * (4 - fz) + corr(cx + 1, cz) * fx * (4 - fz) +
                            corr(cx, cz + 1) * (4 - fx) * fz + corr(cx + 1, cz + 1) * fx * fz;
            // Rounds alike for both signs: 24 gives 2 and -24 gives -2, where (-24 + 8) / 16 would
            // give -1.
            const int d = sum >= 0 ? (sum + 8) / 16 : -((-sum + 8) / 16);
            out[std::size_t(z) * side + std::size_t(x)] = uint8_t(std::clamp(c + d, 0, 255));
        }
    return true;
}

bool InvertMatrix3(const std::array<double, 9>& m, std::array<double, 9>& out)
{
    // The inputs are copied before out is written, so m and out may be the same array.
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // The negated test also refuses a NaN determinant; out is then left as it was.
    if (!(std::fabs(det) >= 1e-30))
        return false;
    const double k = 1.0 / det;
    out = {A * k,
           -(b * i - c * h) * k,
           (b * f - c * e) * k,
           B * k,
           (a * i - c * g) * k,
           -(a * f - c * d) * k,
           C * k,
           -(a * h - b * g) * k,
           (a * e - b * d) * k};
    return true;
}

// ---------------------------------------------------------------------------
// Mirror of the shaders' lighting

namespace {

// The factor 1 + 4 * mask runs from 1 at mask 0 to 5 at mask 1.
constexpr float kMaskSpan = 4.0f;
constexpr float kAoK = 0.6f;
constexpr float kDlitClamp = 0.3f;
constexpr float kSunHFloor = 0.5f;
constexpr float kSunHEps = 0.001f;
constexpr float kDiag = 0.70710678f;
constexpr float kWaterAmp = 0.02f;
constexpr float kWaterShadeK = 2.4f;
constexpr float kWaterShadeDx = 0.6f;
constexpr float kWaterShadeDy = 0.8f;
constexpr float kWaterShadeLo = 0.7f;
constexpr float kWaterShadeHi = 1.3f;
constexpr std::array<float, 3> kWash{0.85f, 0.60f, 0.15f};
constexpr float kWaterWashK = 0.75f;

} // namespace

float DetailBakedLight(int cx, int cy, float fx, float fy, float c0, float c1, float c2, float c3)
{
    // Even cells split along c0 to c2, odd ones along c1 to c3. At (0.5, 0.5) that gives (c0 + c2)
    // / 2 or (c1 + c3) / 2.
    if (((cx + cy) & 1) == 0) {
        if (fy > fx)
            return c0 + fx * (c2 - c3) + fy * (c3 - c0);
        return c0 + fx * (c1 - c0) + fy * (c2 - c1);
    }
    if (fx + fy <= 1.0f)
        return c0 + fx * (c1 - c0) + fy * (c3 - c0);
    return c2 + (1.0f - fx) * (c3 - c2) + (1.0f - fy) * (c1 - c2);
}

float DetailTerrainIntensity(float i, const std::array<float, 3>& detail, float mask, float strength, float mapFt,
                             const SunVector& sun)
{
    // mapFt is only a switch here; its size does not enter the result.
    if (strength == 0.0f || mapFt == 0.0f)
        return i;
    float dx = detail[0] * 2.0f - 1.0f, dy = detail[1] * 2.0f - 1.0f;
    // A sample too steep to leave an upward part counts as flat.
    if (1.0f - (dx * dx + dy * dy) <= 0.0f)
        dx = dy = 0.0f;
    const float m = 1.0f + kMaskSpan * mask;
    const float st = std::fabs(strength);
    dx *= m * st;
    dy *= m * st;
    // At strength 1 and mask 0, a blue of 0.5 takes 0.6 * 0.5 = 0.3 off the light.
    i = std::max(0.0f, i - kAoK * st * m * (1.0f - detail[2]));
    double lx = sun.x, ly = sun.y, lz = sun.z;
    // Without this a zero sun would divide by a zero length.
    if (sun.x == 0 && sun.y == 0 && sun.z == 0)
        ly = -1.0;
    const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= length;
    lz /= length;
    // Horizontal share of the unit sun vector. Near zero it gives no usable direction, so the
    // diagonal is used instead.
    const float h = float(std::sqrt(lx * lx + lz * lz));
    float dirX = kDiag, dirY = kDiag;
    if (h > kSunHEps) {
        dirX = float(lx) / h;
        dirY = float(lz) / h;
    }
    // The relief weighs 0.5 under a vertical sun and rises to 1 for a horizontal one.
    const float lit = -(dx * dirX + dy * dirY) * (kSunHFloor + (1.0f - kSunHFloor) * h);
    i = std::max(0.0f, i + std::clamp(lit, -kDlitClamp, kDlitClamp));
    // DetailLitChannel turns 4 into white, so a negative strength shows where detail applies,
    // whatever its size.
    return strength < 0.0f ? 4.0f : i;
}

float DetailLitChannel(float texel, float i)
{
    if (i <= 1.0f)
        return texel * i;
    // A texel of 0.4 at i = 1.5 gives 0.4 + 0.6 * 0.5 = 0.7; from i = 2 on it is white.
    return texel + (1.0f - texel) * std::clamp(i - 1.0f, 0.0f, 1.0f);
}

float DetailWashFactor(int channel, float mask)
{
    // Runs from 0.2 at mask 0 to 1 at mask 1, so the red factor falls from 0.83 to 0.15.
    const float t = (1.0f + kMaskSpan * mask) / (1.0f + kMaskSpan);
    return 1.0f - kWash[std::size_t(std::clamp(channel, 0, 2))] * t;
}

float DetailWaterShade(const std::array<float, 2>& nA, const std::array<float, 2>& nB, float mask, float lod)
{
    // Two samples of (1, 0.5) with mask 1 and lod 1 give k = -0.1, dx = -0.2 and a shade of 1 -
    // 0.288 = 0.712.
    const float k = -kWaterAmp * (1.0f + kMaskSpan * mask) * lod;
    const float dx = (nA[0] * 2.0f - 1.0f + nB[0] * 2.0f - 1.0f) * k;
    const float dy = (nA[1] * 2.0f - 1.0f + nB[1] * 2.0f - 1.0f) * k;
    return std::clamp(1.0f + kWaterShadeK * (dx * kWaterShadeDx + dy * kWaterShadeDy), kWaterShadeLo, kWaterShadeHi);
}

float DetailWaterWashWeight(float mask)
{
    // Gives 0.15 at mask 0 and 0.75 at mask 1.
    return kWaterWashK * (1.0f + kMaskSpan * mask) / (1.0f + kMaskSpan);
}
