/*
 * Turns a sun vector and an ambient level into one shade byte per terrain cell. SetLighting stores
 * both settings, has ComputeShadeMap work out the shades from the terrain's half heights, and
 * copies them into the terrain's cell records in the same order.
 */
#include "track/TrackPOD.h"

#include <algorithm>
#include <new>
#include <vector>

void CTrackPOD::ComputeShadeMap(const SunVector& sun, int32_t ambient, std::span<uint8_t> out)
{
    const int cells = terrain.GetCells();
    const std::size_t count = static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells);
    std::vector<int32_t> halfHeights;
    try {
        halfHeights.resize(count);
    } catch (const std::bad_alloc&) {
        // Without memory for the heights the shades become 0, and out may be shorter than the
        // grid.
        std::fill(out.begin(), out.begin() + std::min(out.size(), count), uint8_t{0});
        return;
    }
    terrain.GetHalfHeights(halfHeights);
    ::ComputeShadeMap(halfHeights, sun, ambient, out, cells);
}

void CTrackPOD::SetLighting(const SunVector& sun, int32_t ambient)
{
    lighting.sun = sun;
    lighting.ambient = ambient;

    const int cells = terrain.GetCells();
    const std::size_t count = static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells);
    std::vector<uint8_t> shades;
    try {
        shades.resize(count);
    } catch (const std::bad_alloc&) {
        // The new settings are kept, but the cell records still hold their former shades.
        return;
    }
    ComputeShadeMap(sun, ambient, shades);

    // The game reads the shade from byte 0; the rest of the record is cleared with it.
    uint8_t* records = terrain.GetCellRecords();
    if (records == nullptr)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* record = records + i * CTerrainGrid::kCellRecordSize;
        record[0] = shades[i];
        std::fill(record + 1, record + CTerrainGrid::kCellRecordSize, uint8_t{0});
    }
}
