// Height-map import: grey PNG and TGA pictures and the header checks that
// tell a picture from a raw height file, then the import into the terrain.
// The first byte picks the world size and the terrain mode.
#include "FuzzSupport.h"

#include "track/HeightMap.h"
#include "track/TerrainGrid.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    const int cells = choice & 1 ? 512 : 256;
    IsHeightmapImage(bytes, cells);
    const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 64));
    IsHeightmapImageHeader(head, bytes.size(), cells);
    HeightmapImageSizeError(head, bytes.size(), cells);

    std::string message;
    const auto decoded = DecodeHeightmapImage(bytes, cells, message);
    if (!decoded) {
        FUZZ_CHECK(!message.empty());
        return 0;
    }
    const std::size_t side = static_cast<std::size_t>(decoded->side);
    FUZZ_CHECK(decoded->heights.size() == side * side);
    FUZZ_CHECK(IsHeightmapSideValid(decoded->side, decoded->side, cells));

    // The import takes the heights as 16-bit samples of the world's points,
    // or of every 8-ft point for the Full Map.
    const bool fine = side != static_cast<std::size_t>(cells);
    std::vector<uint8_t> samples(side * side * 2);
    for (std::size_t i = 0; i < side * side; ++i) {
        const int32_t h = std::clamp(decoded->heights[i], 0, 0xFFFF);
        samples[2 * i] = static_cast<uint8_t>(h);
        samples[2 * i + 1] = static_cast<uint8_t>(h >> 8);
    }
    CTerrainGrid grid;
    if (cells == 512)
        grid.Resize(512);
    const int mode = fine ? kTerrainFullMap : 1 + (choice >> 1) % 3;
    FUZZ_CHECK(grid.ImportHeights(samples, mode, (choice >> 3) % 9));
    return 0;
}
