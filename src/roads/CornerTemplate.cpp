/*
 * Learns from template patterns which tiles belong to which corner mask, then covers a painted
 * road with those tiles. BuildCornerTemplate collects variants per mask in a CornerTemplate, and
 * further calls add to the same table. FillTemplateRoad walks the road's bounding box, gets a mask
 * for each painted cell from CornerMaskAt and hands it to PickCornerVariant. The outcome depends
 * on the network, the table and the cell position alone, so filling an unchanged road again gives
 * the same tiles.
 */
#include "roads/CornerTemplate.h"

#include "roads/RoadNetwork.h"
#include "roads/RoadSolution.h"

#include <algorithm>

namespace {

// Masks 7, 11, 13 and 14 have three of the four corner bits set, which a template yields at an
// inward notch of its area. Having such tiles switches on the diagonal test in CornerMaskAt.
bool HasThreeCornerTiles(const CornerTemplate& table)
{
    for (const int mask : {7, 11, 13, 14})
        if (table.counts[static_cast<std::size_t>(mask)] > 0)
            return true;
    return false;
}

// The clamp keeps the index in PickCornerVariant inside the variants array whatever count the
// table holds.
int UsableCount(const CornerTemplate& table, int mask)
{
    return std::clamp(table.counts[static_cast<std::size_t>(mask)], 0, CornerTemplate::kMaxVariants);
}

} // namespace

int BuildCornerTemplate(std::span<const uint16_t> cells, int width, int height, CornerTemplate& table)
{
    if (width < 1 || height < 1 ||
        cells.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return -1;
    const auto at = [&](int x, int y) {
        return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    };
    const uint16_t corners[4] = {at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1)};
    // Four cells form six pairs: all equal gives 6, all different gives 0. Two equal corners give
    // 1, two separate pairs 2 and three equal corners 3; those are refused before the table is
    // touched.
    int equalPairs = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            equalPairs += corners[i] == corners[j] ? 1 : 0;
    if (equalPairs != 0 && equalPairs != 6)
        return -1;
    const bool hasBackground = equalPairs == 6;
    const uint16_t background = corners[0];

    const auto isArea = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && !(hasBackground && at(x, y) == background);
    };
    // A corner is inside when the 2 x 2 block around it is all area.
    const auto blockInside = [&](int left, int top) {
        return isArea(left, top) && isArea(left + 1, top) && isArea(left, top + 1) &&
               isArea(left + 1, top + 1);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!isArea(x, y))
                continue;
            // In a 3 x 3 pattern without background, the tile at (1, 0) has full blocks only below
            // it, so its mask is 2 + 1 = 3, while the middle tile gets 15.
            const int mask = (blockInside(x - 1, y - 1) ? 8 : 0) | (blockInside(x, y - 1) ? 4 : 0) |
                             (blockInside(x - 1, y) ? 2 : 0) | (blockInside(x, y) ? 1 : 0);
            // A strip one tile wide contains no full 2 x 2 block, so its tiles have no inside
            // corner and are left out.
            if (mask == 0)
                continue;
            auto& count = table.counts[static_cast<std::size_t>(mask)];
            auto& variants = table.variants[static_cast<std::size_t>(mask)];
            const uint16_t value = at(x, y);
            const auto listed = variants.begin() + std::clamp(count, 0, CornerTemplate::kMaxVariants);
            // A tile already listed is skipped, so repeating it in the template doesn't make it
            // more likely. Tiles beyond kMaxVariants are dropped silently.
            if (count >= CornerTemplate::kMaxVariants || std::find(variants.begin(), listed, value) != listed)
                continue;
            variants[static_cast<std::size_t>(count++)] = value;
        }
    }
    return 0;
}

int CornerMaskAt(const CRoadNetwork& network, int road, const CornerTemplate& table, int column, int row,
                 int& mask)
{
    const int n = network.GetGridSize();
    // The grid stores road ids plus one, hence road + 1. Cells off the map count as unpainted.
    const auto counts = [&](int dx, int dy) {
        const int x = column + dx;
        const int y = row + dy;
        if (!network.HasGrids() || x < 0 || y < 0 || x >= n || y >= n)
            return false;
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
        return network.RoadIds()[i] == road + 1 && (network.CellFlags()[i] & kRoadCellPainted) != 0;
    };
    const bool north = counts(0, -1);
    const bool south = counts(0, 1);
    const bool west = counts(-1, 0);
    const bool east = counts(1, 0);

    // With north and west painted but north-west empty, this test leaves bit 8 clear while the
    // square test below sets it. A diagonal mask without a tile also falls through to the square
    // test.
    if (HasThreeCornerTiles(table)) {
        mask = (north && west && counts(-1, -1) ? 8 : 0) | (north && east && counts(1, -1) ? 4 : 0) |
               (south && west && counts(-1, 1) ? 2 : 0) | (south && east && counts(1, 1) ? 1 : 0);
        if (mask > 0 && table.counts[static_cast<std::size_t>(mask)] > 0)
            return kCornerMaskDiagonal;
    }
    mask =
        (north && west ? 8 : 0) | (north && east ? 4 : 0) | (south && west ? 2 : 0) | (south && east ? 1 : 0);
    if (mask > 0 && table.counts[static_cast<std::size_t>(mask)] > 0)
        return kCornerMaskSquare;
    // A cell in a one-cell-wide vertical strip ends here, as no corner has two painted side
    // neighbours. Mask 15 may have no tile either; PickCornerVariant then returns
    // kNoCornerVariant.
    mask = 15;
    return kCornerMaskFallback;
}

uint32_t CornerHash(int column, int row)
{
    uint32_t h = (static_cast<uint32_t>(column) * 73'856'093u) ^ (static_cast<uint32_t>(row) * 19'349'663u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint16_t PickCornerVariant(const CornerTemplate& table, int mask, int column, int row)
{
    if (mask < 1 || mask > 15)
        return kNoCornerVariant;
    const int count = UsableCount(table, mask);
    if (count == 0)
        return kNoCornerVariant;
    return table
        .variants[static_cast<std::size_t>(mask)][CornerHash(column, row) % static_cast<uint32_t>(count)];
}

void FillTemplateRoad(const CRoadNetwork& network, int road, const CPaintSet& set, RoadSolution& solution)
{
    // Emptied and sized before the early return, so an unused road leaves no tiles of an earlier
    // solution behind.
    solution.Clear();
    const int n = network.GetGridSize();
    solution.SizeGrids(network.HasGrids() ? n : 0);
    if (!network.HasGrids() || !network.IsRoadInUse(road))
        return;
    const PaintedRoad& slot = *network.GetRoad(road);
    const int x0 = std::max(slot.minColumn, 0);
    const int y0 = std::max(slot.minRow, 0);
    const int x1 = std::min(slot.maxColumn, n - 1);
    const int y1 = std::min(slot.maxRow, n - 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
            if (network.RoadIds()[i] != road + 1 || (network.CellFlags()[i] & kRoadCellPainted) == 0)
                continue;
            int mask = 0;
            CornerMaskAt(network, road, set.cornerTemplate, x, y, mask);
            solution.SetCell(static_cast<int32_t>(i), kSolutionPieceCell,
                             PickCornerVariant(set.cornerTemplate, mask, x, y));
        }
    }
}
