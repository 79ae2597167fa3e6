// The cell colour washes' mask readers: the bytes as the track's water mask
// (one grey byte per cell) and as both vegetation masks (one RGB texel per
// cell), reduced to a small world; the first byte picks the world size.
#include "FuzzSupport.h"
#include "render/CellColour.h"
#include "vegetation/MaskWash.h"
#include "vegetation/Vegetation.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int cells = 1 << (data[0] % 8); // 1 .. 128
    const auto rest = fuzz::Bytes(data + 1, size - 1);
    const platform::Blob block = platform::MakeBlob(std::vector<uint8_t>(rest.begin(), rest.end()));

    WaterStrengthGrid grid;
    if (UpdateWaterStrengthGrid(grid, block, cells)) {
        FUZZ_CHECK(grid.cells == cells);
        FUZZ_CHECK(grid.bytes.size() == std::size_t(cells) * std::size_t(cells));
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x)
                if (const auto c = CellOverlayColour(nullptr, grid.bytes.data(), cells, x, z, 3))
                    FUZZ_CHECK(c->a >= 12 && c->a <= 51);
    } else {
        FUZZ_CHECK(grid.bytes.empty());
    }

    CVegetation vegetation;
    vegetation.SetMask(kTreeLayer, block, "png");
    vegetation.SetMask(kGrassLayer, block, "tga");
    MaskWashMaps maps;
    maps.Update(&vegetation, cells);
    for (int layer = 0; layer < 2; ++layer)
        if (const uint8_t* map = maps.Map(layer)) {
            std::array<uint8_t, 3> rgb{};
            SampleMaskWashMap(map, cells, cells - 1, cells - 1, rgb);
            SampleMaskWashMap(map, cells, -1, cells * 2, rgb);
        }
    return 0;
}
