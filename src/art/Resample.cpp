/*
 * Scales three-byte pixel pictures by averaging, in two ways that share no state. The box path
 * works in integers: BoxSpan picks a whole-pixel range for each output row and column, and the
 * sums are divided by the pixel count into the caller's buffer. The area path works in doubles:
 * Cover lists fractional overlaps per axis, and the result goes into a buffer of its own. Both
 * check sides and buffer sizes before they read a pixel.
 */
#include "art/Resample.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

struct Span
{
    int64_t begin = 0;
    int64_t end = 0;
};

// Integer division makes neighbouring spans meet without gaps when shrinking: 5 cells to 2 give
// 0..2 and 2..5. When enlarging, a span can come out empty and is widened, so 2 cells to 4 give
// 0..1, 0..1, 1..2, 1..2. Both sides must be at least 1, and i must lie in 0..outSide-1.
Span BoxSpan(int64_t sourceSide, int64_t outSide, int64_t i)
{
    Span span{sourceSide * i / outSide, sourceSide * (i + 1) / outSide};
    if (span.end <= span.begin)
        span.end = span.begin + 1;
    span.end = std::min(span.end, sourceSide);
    span.begin = std::min(span.begin, sourceSide - 1);
    return span;
}

// The source cells overlapping [i * f, (i + 1) * f) and their overlaps.
struct Coverage
{
    int first = 0;
    std::vector<double> weights;
};

// For 5 cells to 2, f is 2.5: i = 0 gives first 0 with weights 1, 1, 0.5, and i = 1 gives first 2
// with weights 0.5, 1, 1. The test against sourceSide keeps a hi rounded slightly past the edge
// from adding a cell outside the source.
Coverage Cover(int i, double f, int sourceSide)
{
    Coverage c;
    const double lo = i * f;
    const double hi = (i + 1) * f;
    c.first = static_cast<int>(std::floor(lo));
    for (int j = c.first; j < hi && j < sourceSide; ++j)
        c.weights.push_back(std::min<double>(j + 1, hi) - std::max<double>(j, lo));
    return c;
}

} // namespace

bool BoxResampleRgb(std::span<const uint8_t> source, int sourceWidth, int sourceHeight,
                    std::span<uint8_t> out, int outWidth, int outHeight)
{
    if (sourceWidth < 1 || sourceHeight < 1 || outWidth < 1 || outHeight < 1)
        return false;
    const std::size_t sw = static_cast<std::size_t>(sourceWidth);
    const std::size_t sh = static_cast<std::size_t>(sourceHeight);
    // Dividing the buffer size instead of multiplying the sides gives the same answer without a
    // product that could overflow.
    if (source.size() / 3 / sw < sh ||
        out.size() / 3 / static_cast<std::size_t>(outWidth) < static_cast<std::size_t>(outHeight))
        return false;
    for (int y = 0; y < outHeight; ++y) {
        const Span rows = BoxSpan(sourceHeight, outHeight, y);
        for (int x = 0; x < outWidth; ++x) {
            const Span columns = BoxSpan(sourceWidth, outWidth, x);
            uint64_t sum[3] = {0, 0, 0};
            for (int64_t r = rows.begin; r < rows.end; ++r) {
                const uint8_t* p = source.data() + (static_cast<std::size_t>(r) * sw + columns.begin) * 3;
                for (int64_t c = columns.begin; c < columns.end; ++c, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            // Never zero, since BoxSpan returns at least one cell on each axis.
            const uint64_t count = static_cast<uint64_t>(rows.end - rows.begin) *
                                   static_cast<uint64_t>(columns.end - columns.begin);
            uint8_t* to = out.data() + (static_cast<std::size_t>(y) * outWidth + x) * 3;
            for (int ch = 0; ch < 3; ++ch)
                to[ch] = static_cast<uint8_t>(sum[ch] / count);
        }
    }
    return true;
}

std::optional<std::vector<uint8_t>> AreaResampleBgr(std::span<const uint8_t> source, int sourceWidth,
                                                    int sourceHeight, int sourceStride, int side)
{
    if (sourceWidth < 1 || sourceHeight < 1 || side < 1 || sourceStride < sourceWidth * 3)
        return std::nullopt;
    // The last row needs only its pixels, not its padding: 2 x 2 pixels with a stride of 8 need 8
    // + 6 = 14 bytes.
    const std::size_t needed = static_cast<std::size_t>(sourceStride) * (sourceHeight - 1) +
                               static_cast<std::size_t>(sourceWidth) * 3;
    if (source.size() < needed)
        return std::nullopt;
    const double fx = static_cast<double>(sourceWidth) / side;
    const double fy = static_cast<double>(sourceHeight) / side;
    // Rounds up to a multiple of 4: side 5 has 15 bytes of pixels and a stride of 16.
    const std::size_t outStride = (static_cast<std::size_t>(side) * 3 + 3) & ~std::size_t{3};
    std::vector<uint8_t> out;
    std::vector<Coverage> columns;
    std::vector<double> rowSums;
    try {
        out.assign(outStride * side, 0);
        // Column overlaps depend only on k, so they are worked out once and reused for every
        // output row.
        columns.reserve(side);
        for (int k = 0; k < side; ++k)
            columns.push_back(Cover(k, fx, sourceWidth));
        rowSums.resize(static_cast<std::size_t>(side) * 3);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }

    for (int i = 0; i < side; ++i) {
        const Coverage rows = Cover(i, fy, sourceHeight);
        std::fill(rowSums.begin(), rowSums.end(), 0.0);
        double rowWeightSum = 0;
        for (std::size_t r = 0; r < rows.weights.size(); ++r) {
            const double rowWeight = rows.weights[r];
            if (rowWeight <= 0)
                continue;
            const uint8_t* line = source.data() + static_cast<std::size_t>(rows.first + r) * sourceStride;
            // Each source row is first averaged across the columns, then added with its row
            // weight. Dividing by the weight sums at both stages makes the result independent of
            // the scale and of rounding in the weights.
            for (int k = 0; k < side; ++k) {
                const Coverage& c = columns[k];
                double sum[3] = {0, 0, 0};
                double weightSum = 0;
                for (std::size_t l = 0; l < c.weights.size(); ++l) {
                    const double w = c.weights[l];
                    if (w <= 0)
                        continue;
                    const uint8_t* p = line + static_cast<std::size_t>(c.first + l) * 3;
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += w * p[ch];
                    weightSum += w;
                }
                for (int ch = 0; ch < 3; ++ch)
                    rowSums[k * 3 + ch] += rowWeight * (weightSum > 0 ? sum[ch] / weightSum : 0.0);
            }
            rowWeightSum += rowWeight;
        }
        if (rowWeightSum <= 0)
            continue;
        uint8_t* to = out.data() + static_cast<std::size_t>(i) * outStride;
        // Adding 0.5 rounds to nearest, so 127.5 becomes 128; full white reaches 255.5 and is held
        // at 255.
        for (int k = 0; k < side * 3; ++k)
            to[k] = static_cast<uint8_t>(std::min(255.0, rowSums[k] / rowWeightSum + 0.5));
    }
    return out;
}
