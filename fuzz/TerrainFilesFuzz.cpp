// The game's terrain files: the height file (its size picks the mode), the
// tile map (.CLR) and the cell records (.LTE), and a raw height file imported
// into the terrain. The first byte picks the file and the world size.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TerrainFiles.h"
#include "track/Units.h"

#include <algorithm>
#include <vector>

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
    switch ((choice >> 1) % 5) {
    case 0:
        LoadHeightFile(*grid, in, "FUZZ.RAW", static_cast<int64_t>(bytes.size()));
        break;
    case 1:
        ReadHeightFile(*grid, in, "FUZZ.RAW", static_cast<int64_t>(bytes.size()));
        break;
    case 2:
        ReadTileMapFile(*grid, in, "FUZZ.CLR");
        break;
    case 3:
        ReadCellRecordsFile(*grid, in, "FUZZ.LTE");
        break;
    default: {
        // A raw import of one of the sizes it takes (8-bit, 16-bit or every
        // 8-ft point), the input repeated to that length; the next byte picks
        // the mode and the shift.
        const uint8_t how = fuzz::TakeByte(bytes);
        const std::size_t n = std::size_t(grid->GetCells()) * grid->GetCells();
        static const std::size_t kFactors[] = {1, 2, 32};
        // One buffer serves every input and keeps its memory; the input is
        // laid in once and repeated by copying what is filled (zeros when
        // the input is empty).
        static std::vector<uint8_t> raw;
        raw.resize(n * kFactors[(choice >> 4) % 3]);
        if (bytes.empty()) {
            std::fill(raw.begin(), raw.end(), uint8_t{0});
        } else {
            std::size_t filled = std::min(bytes.size(), raw.size());
            std::copy_n(bytes.begin(), filled, raw.begin());
            while (filled < raw.size()) {
                const std::size_t more = std::min(filled, raw.size() - filled);
                std::copy_n(raw.begin(), more, raw.begin() + static_cast<std::ptrdiff_t>(filled));
                filled += more;
            }
        }
        grid->ImportHeights(raw, how % 5 - 1, (how >> 3) % 10);
        break;
    }
    }
    return 0;
}
