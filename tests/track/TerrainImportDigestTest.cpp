// Imports into every mode from every source size, onto grids fresh in each
// mode and onto grids reset after holding each mode (whose memory the import
// may take), then every switch of mode after them: each sequence leaves the
// grid a digest of all its arrays recorded from the grids these imports gave
// before their memory handling changed.

#include "track/TerrainGrid.h"
#include "track/Units.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Eight bytes at a time (the Full Map of a 512-cell world is 16 MB), then the rest.
void MixWords(uint64_t& hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 1099511628211ULL;
    }
    for (; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
}

template <class T> void MixArray(uint64_t& hash, const T* data, std::size_t count)
{
    const uint64_t present = data ? 1 : 0;
    MixWords(hash, &present, sizeof present);
    if (data)
        MixWords(hash, data, count * sizeof(T));
}

void MixGrid(uint64_t& hash, CTerrainGrid& grid)
{
    const std::size_t n = std::size_t(grid.GetCells()) * grid.GetCells();
    const int32_t facts[] = {grid.GetCells(), grid.GetMode(), grid.GetMaxHeight(), grid.WasEightBitRefused()};
    MixWords(hash, facts, sizeof facts);
    MixArray(hash, grid.GetHeights8(), n);
    MixArray(hash, grid.GetHeights16(), n);
    MixArray(hash, grid.GetFullMapHeights(), 16 * n);
    // The surface between the points, the spline's included.
    for (const int32_t x : {0, 5 * 16384 + 999, grid.GetCells() * 16384 - 7}) {
        const int32_t sample = grid.SampleHeight(x, 77 * 4096 + 5);
        MixWords(hash, &sample, sizeof sample);
    }
}

// Bytes scattered over their whole range, cheaper to make than random ones.
std::vector<uint8_t> SourceBytes(std::size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(((i + seed) * 2654435761u) >> 13);
    return bytes;
}

// A grid of the side in the mode, with heights of its own; reset afterwards
// when asked, keeping whatever memory the reset keeps.
void Prepare(CTerrainGrid& grid, int cells, int mode, bool reset)
{
    ASSERT_TRUE(grid.Reset(cells));
    grid.SetHeightStepAndBase(128, 0);
    grid.SetMaxHeight(kOrdinaryMaxHeight);
    ASSERT_TRUE(grid.SetMode(mode));
    const std::size_t n = std::size_t(cells) * cells;
    if (int32_t* fine = grid.GetFullMapHeights()) {
        for (std::size_t i = 0; i < 16 * n; ++i)
            fine[i] = int32_t((i * 37) % 40000);
    } else if (int32_t* heights = grid.GetHeights16()) {
        for (std::size_t i = 0; i < n; ++i)
            heights[i] = int32_t((i * 53) % 50000);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            grid.GetHeights8()[i] = uint8_t((i * 13) % 97);
    }
    grid.SyncBytesFromHeights();
    if (reset)
        grid.Reset();
}

struct Case
{
    int cells;
    const char* source;
    uint64_t digest;
};

// Recorded from the grids these sequences gave before.
const Case kCases[] = {
    {256, "8-bit", 0xfa2ab34771be39cdULL}, {256, "16-bit", 0x2b769054947c8b05ULL},
    {256, "8-ft", 0x0b31377f6dcdc1ddULL},  {512, "16-bit", 0x8c0eb5280404cda2ULL},
    {512, "8-ft", 0x5455f904c91ccccaULL},
};

// Each world size and source is a test of its own.
class TerrainImportDigestTest : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(TerrainImportDigestTest, EveryImportAndSwitchGivesTheGridItGaveBefore)
{
    const Case& c = GetParam();
    const std::size_t n = std::size_t(c.cells) * c.cells;
    const std::string source = c.source;
    const std::vector<uint8_t> bytes = SourceBytes(source == "8-bit"    ? n
                                                   : source == "16-bit" ? 2 * n
                                                                        : 32 * n,
                                                   uint32_t(c.cells));
    uint64_t hash = 14695981039346656037ULL;
    // The grid is kept from sequence to sequence, as a track's is.
    CTerrainGrid grid;
    for (const bool reset : {false, true}) {
        for (int before = kTerrainTraditional8; before <= kTerrainFullMap; ++before) {
            if (c.cells == 512 && before == kTerrainTraditional8)
                continue;
            for (int target = kTerrainTraditional8; target <= kTerrainFullMap; ++target) {
                for (const int shift : {0, 7}) {
                    // The larger world with the shift that clamps only.
                    if (c.cells == 512 && shift == 0)
                        continue;
                    SCOPED_TRACE(testing::Message() << c.cells << " cells, " << c.source << " source, "
                                                    << (reset ? "reset " : "") << "mode " << before << " to "
                                                    << target << ", shift " << shift);
                    Prepare(grid, c.cells, before, reset);
                    const int32_t done = grid.ImportHeights(bytes, target, shift) ? 1 : 0;
                    MixWords(hash, &done, sizeof done);
                    MixGrid(hash, grid);
                    // Then to the Full Map, to the 16-bit heights and back.
                    for (const int next : {3, 1, target}) {
                        const int32_t switched = grid.SetMode(next) ? 1 : 0;
                        MixWords(hash, &switched, sizeof switched);
                        MixGrid(hash, grid);
                    }
                }
                // A flat ground in the mode, from the same grid.
                if (target != kTerrainTraditional8) {
                    Prepare(grid, c.cells, before, reset);
                    const int32_t done = grid.FlattenHeights(target, 0x1234) ? 1 : 0;
                    MixWords(hash, &done, sizeof done);
                    MixGrid(hash, grid);
                }
            }
        }
    }
    if (c.digest != 0) {
        EXPECT_EQ(hash, c.digest) << c.cells << " cells, " << c.source << " source";
    } else {
        std::printf("{%d, \"%s\", 0x%016llxULL},\n", c.cells, c.source,
                    static_cast<unsigned long long>(hash));
        ADD_FAILURE() << "the digest printed above is to be recorded";
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, TerrainImportDigestTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = std::to_string(info.param.cells) + "_" + info.param.source;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
