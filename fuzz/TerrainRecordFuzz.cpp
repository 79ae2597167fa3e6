// The terrain record (run-length planes) and the 16-bit heights block of a
// project file; the first byte picks the world size and the block's form.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TerrainFiles.h"
#include "track/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    // One grid of each side serves every input, reset to a new grid of the
    // side it picks: a reset that keeps the side keeps the arrays' memory.
    static CTerrainGrid grids[2];
    CTerrainGrid& terrain = grids[choice & 1];
    FUZZ_CHECK(terrain.Reset(choice & 1 ? 512 : 256));
    terrain.SetHeightStepAndBase(128, 0);
    terrain.SetMaxHeight(kOrdinaryMaxHeight);
    CTerrainGrid* grid = &terrain;
    platform::ByteReader in(bytes);
    if (choice & 2) {
        ReadHeights16Block(*grid, in, choice & 4 ? kHeightsBlockVersion6 : kHeightsBlockClassic);
        return 0;
    }
    if (!ReadProjectRecord(*grid, in))
        return 0;
    ReadHeights16Block(*grid, in, choice & 4 ? kHeightsBlockVersion6 : kHeightsBlockClassic);
    return 0;
}
