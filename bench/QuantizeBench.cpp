/*
 * Times the reduction of a 2048 x 2048 RGB picture to 256 colours. The picture is computed once
 * from a fixed seed and kept until the program ends, while the index and palette buffers are
 * allocated ahead of the loop and reused, so the timed part holds little but the quantizer call.
 */
#include "art/ColourQuantizer.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 2048;

// A photo-like picture: smooth gradients with noise, so that thousands of
// 5:5:5 bins are in use (the quantizer's cost follows the bins, not the pixels).
const std::vector<uint8_t>& Picture()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> out(static_cast<std::size_t>(kSide) * kSide * 3);
        std::mt19937 random(2024);
        std::uniform_int_distribution<int> noise(-12, 12);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &out[(static_cast<std::size_t>(y) * kSide + x) * 3];
                // One channel follows x, one y and one their mean, each below 255: the last column
                // gives 2047 * 255 / 2048 = 254. Noise can still push a value outside a byte,
                // hence the clamp before the cast.
                const int base[3] = {x * 255 / kSide, y * 255 / kSide, (x + y) * 255 / (2 * kSide)};
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
            }
        return out;
    }();
    return pixels;
}

void BM_Quantize2048To256(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = Picture();
    std::vector<uint8_t> indices(static_cast<std::size_t>(kSide) * kSide);
    std::array<uint8_t, 768> palette{};
    for (auto _ : state) {
        bool ok = QuantizeRgb256(pixels, kSide, kSide, indices, palette);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Quantize2048To256)->Unit(benchmark::kMillisecond);

} // namespace
