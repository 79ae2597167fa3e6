// The track's ground boxes and the game's per-cell layers made from them.

#include "platform/Endian.h"
#include "pod/HeightScale.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <memory>

namespace {

// Six 16-bit words, each stored low byte first.
constexpr std::size_t kCellRecordBytes = 12;

// Dividing the span's size by the record size counts whole records only, so a cut-off tail is
// never written: 30 bytes hold two records, and a write to cell 2 is dropped.
void PutCellRecord(std::span<uint8_t> records, std::size_t cell, const uint16_t (&words)[6])
{
    if (records.size() / kCellRecordBytes <= cell)
        return;
    uint8_t* p = records.data() + cell * kCellRecordBytes;
    for (int i = 0; i < 6; ++i)
        platform::WriteU16LE(p + 2 * i, words[i]);
}

// A cell past the last whole record yields six zero words, so callers may pass a short or empty
// span and still get defined textures.
void GetCellRecord(std::span<const uint8_t> records, std::size_t cell, uint16_t (&words)[6])
{
    if (records.size() / kCellRecordBytes <= cell) {
        std::fill(std::begin(words), std::end(words), uint16_t{0});
        return;
    }
    const uint8_t* p = records.data() + cell * kCellRecordBytes;
    for (int i = 0; i < 6; ++i)
        words[i] = platform::ReadU16LE(p + 2 * i);
}

// The next free ground-box slot from slot on, or -1.
long NextFreeBoxSlot(const SlotTable<GroundBox>& boxes, long slot)
{
    // A start equal to the capacity is valid and gives -1, which happens after the last slot has
    // been filled.
    const long capacity = static_cast<long>(boxes.Capacity());
    while (slot < capacity && boxes.Get(slot))
        ++slot;
    return slot < capacity ? slot : -1;
}

} // namespace

// Rebuilds both byte layers and the records from the box table, clearing them first so that cells
// whose box is gone do not keep old values. When two boxes share a cell, the one in the higher
// slot wins.
void CTrackPOD::BuildGroundBoxLayers8(std::span<uint8_t> cellRecords)
{
    // A negative world size counts as 0, which leaves the layers empty and skips every box.
    const std::size_t cells = static_cast<std::size_t>(std::max(worldCells, 0));
    groundBoxLow.assign(cells * cells, 0);
    groundBoxHigh.assign(cells * cells, 0);
    std::fill(cellRecords.begin(), cellRecords.end(), uint8_t{0});
    for (std::size_t i = 0; i < groundBoxes.Capacity(); ++i) {
        const GroundBox* box = groundBoxes.Get(static_cast<long>(i));
        // Both coordinates need the check, since a large cellX would land in another row: with 256
        // cells a side, x 300 in row 0 would index cell 300, which is x 44 in row 1.
        if (!box || box->cellX >= cells || box->cellZ >= cells)
            continue;
        // Only the box's own cell: the game reads its size from elsewhere.
        const std::size_t cell = box->cellZ * cells + box->cellX;
        groundBoxLow[cell] = static_cast<uint8_t>(HeightToByteFloor(box->lowHeight));
        groundBoxHigh[cell] = static_cast<uint8_t>(HeightToByteFloor(box->highHeight));
        PutCellRecord(cellRecords, cell, box->textures);
    }
}

// Fills the caller's spans and leaves the byte layers alone. BuildGroundBoxes16 needs the same
// step and base to turn the samples back into heights.
void CTrackPOD::BuildGroundBoxLayers16(std::span<uint16_t> lowSamples, std::span<uint16_t> highSamples,
                                       std::span<uint8_t> cellRecords, int step, int base) const
{
    const std::size_t cells = static_cast<std::size_t>(std::max(worldCells, 0));
    std::fill(lowSamples.begin(), lowSamples.end(), uint16_t{0});
    std::fill(highSamples.begin(), highSamples.end(), uint16_t{0});
    std::fill(cellRecords.begin(), cellRecords.end(), uint8_t{0});
    for (std::size_t i = 0; i < groundBoxes.Capacity(); ++i) {
        const GroundBox* box = groundBoxes.Get(static_cast<long>(i));
        if (!box || box->cellX >= cells || box->cellZ >= cells)
            continue;
        const std::size_t cell = box->cellZ * cells + box->cellX;
        PutCellRecord(cellRecords, cell, box->textures);
        // The textures are already stored by now, but both samples stay 0, so the cell reads back
        // as having no box.
        if (box->highHeight == 0)
            continue;
        // The low sample may be 0 (the base itself); the high one never is,
        // since 0 marks a cell without a box.
        if (cell < lowSamples.size())
            HeightsToSamples(std::span<const int32_t>(&box->lowHeight, 1), step, base,
                             lowSamples.subspan(cell, 1));
        if (cell < highSamples.size())
            highSamples[cell] = HeightToSample(box->highHeight, step, base);
    }
}

// Makes boxes from the byte layers, which must already be filled for the current world size. Boxes
// already in the table stay, and new ones take the free slots between and after them, row by row.
void CTrackPOD::BuildGroundBoxes8(std::span<const uint8_t> cellRecords)
{
    const std::size_t cells = static_cast<std::size_t>(std::max(worldCells, 0));
    if (groundBoxLow.size() != cells * cells || groundBoxHigh.size() != cells * cells)
        return;
    long slot = 0;
    for (std::size_t z = 0; z < cells; ++z) {
        for (std::size_t x = 0; x < cells; ++x) {
            const std::size_t cell = z * cells + x;
            if (groundBoxHigh[cell] == 0)
                continue;
            // The search resumes after the slot last filled, so the table is walked once in all.
            // Once it is full, slot stays -1 and each remaining box is only counted as dropped.
            slot = slot < 0 ? -1 : NextFreeBoxSlot(groundBoxes, slot);
            if (slot < 0) {
                ++loadCounters.droppedGroundBoxes;
                continue;
            }
            auto box = std::make_unique<GroundBox>();
            box->cellX = static_cast<uint32_t>(x);
            box->cellZ = static_cast<uint32_t>(z);
            // The byte is the height's upper part: 0x12 becomes 0x1200, or 4608.
            box->lowHeight = groundBoxLow[cell] << 8;
            box->highHeight = groundBoxHigh[cell] << 8;
            GetCellRecord(cellRecords, cell, box->textures);
            box->Derive();
            groundBoxes.Set(slot++, std::move(box));
        }
    }
}

// The sample counterpart of BuildGroundBoxes8, with the same slot search and drop count, but it
// reads the spans it is given instead of the byte layers.
void CTrackPOD::BuildGroundBoxes16(std::span<const uint16_t> lowSamples,
                                   std::span<const uint16_t> highSamples,
                                   std::span<const uint8_t> cellRecords, int step, int base)
{
    const std::size_t cells = static_cast<std::size_t>(std::max(worldCells, 0));
    // With no cells the count is 0, so the division by cells below is never reached.
    const std::size_t count = std::min(cells * cells, highSamples.size());
    long slot = 0;
    for (std::size_t cell = 0; cell < count; ++cell) {
        if (highSamples[cell] == 0)
            continue;
        slot = slot < 0 ? -1 : NextFreeBoxSlot(groundBoxes, slot);
        if (slot < 0) {
            ++loadCounters.droppedGroundBoxes;
            continue;
        }
        // A low layer that ends early gives sample 0, the base itself.
        const uint16_t samples[2] = {cell < lowSamples.size() ? lowSamples[cell] : uint16_t{0},
                                     highSamples[cell]};
        int32_t heights[2] = {};
        SamplesToHeights(samples, step, base, heights);
        auto box = std::make_unique<GroundBox>();
        // Undoes z * cells + x: with 256 cells a side, cell 515 is x 3, z 2.
        box->cellX = static_cast<uint32_t>(cell % cells);
        box->cellZ = static_cast<uint32_t>(cell / cells);
        box->lowHeight = heights[0];
        box->highHeight = heights[1];
        GetCellRecord(cellRecords, cell, box->textures);
        box->Derive();
        groundBoxes.Set(slot++, std::move(box));
    }
}

// Off the grid, or while the layer does not match the world size, the caller gets a scratch byte
// shared with GroundBoxHighAt. It is zeroed on each miss, so earlier writes to it are not read
// back. A pointer into the layer lasts only until BuildGroundBoxLayers8 refills it.
uint8_t* CTrackPOD::GroundBoxLowAt(int x, int z)
{
    const std::size_t cells = static_cast<std::size_t>(std::max(worldCells, 0));
    if (x >= 0 && z >= 0 && static_cast<std::size_t>(x) < cells && static_cast<std::size_t>(z) < cells &&
        groundBoxLow.size() == cells * cells)
        return &groundBoxLow[static_cast<std::size_t>(z) * cells + static_cast<std::size_t>(x)];
    dummyLayerByte = 0;
    return &dummyLayerByte;
}

uint8_t* CTrackPOD::GroundBoxHighAt(int x, int z)
{
    const std::size_t cells = static_cast<std::size_t>(std::max(worldCells, 0));
    if (x >= 0 && z >= 0 && static_cast<std::size_t>(x) < cells && static_cast<std::size_t>(z) < cells &&
        groundBoxHigh.size() == cells * cells)
        return &groundBoxHigh[static_cast<std::size_t>(z) * cells + static_cast<std::size_t>(x)];
    // Zero here reads as a cell without a box.
    dummyLayerByte = 0;
    return &dummyLayerByte;
}
