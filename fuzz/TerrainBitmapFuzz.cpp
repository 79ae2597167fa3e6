// Pasting a terrain bitmap from the clipboard: the bitmap header, palette and
// pixel block, then the pixels into a terrain. The first byte picks the world
// size, the grid mode and whether the track is tall.
#include "FuzzSupport.h"

#include "track/HeightmapTransfer.h"
#include "track/TerrainGrid.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    const int cells = choice & 1 ? 512 : 256;
    std::string message;
    const auto bitmap = ReadTerrainBitmap(bytes, cells, message);
    if (!bitmap) {
        FUZZ_CHECK(!message.empty());
        return 0;
    }
    FUZZ_CHECK(bitmap->side == cells || (bitmap->side == 256 && cells == 512));
    FUZZ_CHECK(bitmap->pixels.size() == std::size_t(bitmap->side) * std::size_t(bitmap->side));
    CTerrainGrid grid;
    if (cells == 512 && !grid.Resize(512))
        return 0;
    const int mode = cells == 512 ? 1 + ((choice >> 1) & 1) : (choice >> 1) & 3;
    if (mode == kTerrainFullMap || !grid.SetMode(mode))
        return 0;
    ApplyTerrainBitmap(grid, *bitmap, (choice & 8) != 0);
    return 0;
}
