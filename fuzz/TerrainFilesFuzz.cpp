// The game's terrain files: the height file (its size picks the mode), the
// tile map (.CLR) and the cell records (.LTE). The first byte picks the file
// and the world size.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TerrainFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    CTerrainGrid terrain;
    if (choice & 1)
        terrain.Resize(512);
    CTerrainGrid* grid = &terrain;
    platform::ByteReader in(bytes);
    switch ((choice >> 1) % 4) {
    case 0:
        LoadHeightFile(*grid, in, "FUZZ.RAW", static_cast<int64_t>(bytes.size()));
        break;
    case 1:
        ReadHeightFile(*grid, in, "FUZZ.RAW", static_cast<int64_t>(bytes.size()));
        break;
    case 2:
        ReadTileMapFile(*grid, in, "FUZZ.CLR");
        break;
    default:
        ReadCellRecordsFile(*grid, in, "FUZZ.LTE");
        break;
    }
    return 0;
}
