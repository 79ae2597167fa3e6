/*
 * Stores ground boxes as file records, works out their centre and mid height, and fits heights to
 * what a track can hold. GroundBoxRecordVersion picks the record layout for both directions, and
 * RecordBytes must agree with what GroundBox::Read consumes, since the section reader checks the
 * remaining data with it. Loading reads each box, drops those outside the world, puts the rest
 * into free slots and rebuilds the per-cell layers once at the end.
 */
#include "track/GroundBox.h"

#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Bytes of one record: cell and size, the two heights, the six texture words.
std::size_t RecordBytes(int recordVersion)
{
    // That is 16 + 2 + 12 = 30 bytes with byte heights and 16 + 8 + 12 = 36 with wide ones.
    return 16 + (recordVersion < GroundBox::kWideHeightsVersion ? 2 : 8) + 12;
}

} // namespace

// Must be called after any change to cell, size or heights, as the three results are stored and
// not computed on use. A box at cell 3 with width 1 gets centre (6 + 1) x 32 = 224; heights 25600
// and 29696 give a mid height of 27648.
void GroundBox::Derive()
{
    // Wide arithmetic: a record from a file may hold any cell and size.
    centreX = static_cast<int32_t>((2 * static_cast<int64_t>(cellX) + width) * 32);
    centreZ = static_cast<int32_t>((2 * static_cast<int64_t>(cellZ) + depth) * 32);
    midHeight = static_cast<int32_t>((static_cast<int64_t>(lowHeight) + highHeight) >> 1);
}

bool GroundBox::Read(platform::ByteReader& in, int recordVersion, int worldCells)
{
    uint32_t x = 0, z = 0;
    int32_t w = 0, d = 0, low = 0, high = 0;
    in.ReadU32(x);
    in.ReadU32(z);
    in.ReadS32(w);
    in.ReadS32(d);
    if (recordVersion < kWideHeightsVersion) {
        uint8_t lowStep = 0, highStep = 0;
        in.ReadU8(lowStep);
        in.ReadU8(highStep);
        // One byte step is 256 height units, so 0x74 becomes 0x7400. A byte cannot exceed 0xFF00
        // here, so only the wide form below needs a clamp.
        low = lowStep << 8;
        high = highStep << 8;
    } else {
        in.ReadS32(low);
        in.ReadS32(high);
        low = std::clamp(low, 0, kTallMaxHeight);
        high = std::clamp(high, 0, kTallMaxHeight);
    }
    uint16_t words[6] = {};
    for (auto& word : words)
        in.ReadU16(word);
    // Everything is read into locals first, so a record cut short leaves the box as it was.
    if (!in.Ok())
        return false;

    cellX = x;
    cellZ = z;
    width = w;
    depth = d;
    lowHeight = low;
    highHeight = high;
    std::copy(std::begin(words), std::end(words), textures);
    Derive();
    drawHandle = nullptr;
    // The fields are already filled when this is false. Comparing as unsigned also refuses cell
    // values of 0x80000000 and above.
    return worldCells > 0 && x < static_cast<uint32_t>(worldCells) && z < static_cast<uint32_t>(worldCells);
}

void GroundBox::Write(platform::ByteWriter& out, int recordVersion) const
{
    out.WriteU32(cellX);
    out.WriteU32(cellZ);
    out.WriteS32(width);
    out.WriteS32(depth);
    if (recordVersion < kWideHeightsVersion) {
        out.WriteU8(static_cast<uint32_t>(HeightToByteFloor(lowHeight)));
        out.WriteU8(static_cast<uint32_t>(HeightToByteFloor(highHeight)));
    } else {
        out.WriteS32(lowHeight);
        out.WriteS32(highHeight);
    }
    for (uint16_t word : textures)
        out.WriteU16(word);
}

bool ClampGroundBoxHeights(int32_t& low, int32_t& high, bool fine, bool tall)
{
    int32_t newLow = low;
    int32_t newHigh = high;
    if (!tall) {
        newLow = std::clamp(newLow, 0, kOrdinaryMaxHeight);
        newHigh = std::clamp(newHigh, 0, kOrdinaryMaxHeight);
    }
    if (!fine) {
        // Whole 2-ft steps, rounding down.
        newLow = static_cast<int32_t>(static_cast<uint32_t>(newLow) & ~0xFFu);
        newHigh = static_cast<int32_t>(static_cast<uint32_t>(newHigh) & ~0xFFu);
    }
    if (newLow == low && newHigh == high)
        return false;
    // A clamped box must still stand: its top above its foot, both in range.
    // An empty box (high 0) stays empty.
    if (high > 0 && !tall) {
        const int32_t step = fine ? 1 : 256;
        const int32_t top = fine ? kOrdinaryMaxHeight : 0xFF00;
        // When both heights round down to 0x7400, the top moves up one step to 0x7500. The test
        // above looks at the incoming top, so a low box of 0..100 on whole steps becomes 0..256
        // and not an empty one.
        if (newHigh <= newLow)
            newHigh = newLow + step;
        // Raising the top can push it past the limit: a foot at 0xFF00 would need 0x10000, so the
        // box becomes 0xFE00..0xFF00.
        if (newHigh > top) {
            newLow = top - step;
            newHigh = top;
        }
    }
    low = newLow;
    high = newHigh;
    return true;
}

int GroundBoxRecordVersion(int fileVersion, const CTrackPOD& track)
{
    return track.IsVersion6Track() ? GroundBox::kWideHeightsVersion
                                   : std::min(fileVersion, GroundBox::kWideHeightsVersion - 1);
}

bool ReadGroundBoxSection(platform::ByteReader& in, int fileVersion, CTrackPOD& track)
{
    const int recordVersion = GroundBoxRecordVersion(fileVersion, track);
    int32_t count = 0;
    if (!in.ReadS32(count))
        return false;
    if (count < 0 || count > CTrackPOD::kGroundBoxSlots)
        return in.Fail("Ground box count " + std::to_string(count) + " is outside 0.." +
                       std::to_string(CTrackPOD::kGroundBoxSlots));
    if (static_cast<uint64_t>(count) * RecordBytes(recordVersion) > in.Remaining())
        return in.Fail("Ground boxes (" + std::to_string(count) + ") are longer than the data left");

    long slot = 0;
    const long capacity = static_cast<long>(track.groundBoxes.Capacity());
    for (int32_t i = 0; i < count; ++i) {
        GroundBox box;
        const bool inside = box.Read(in, recordVersion, track.GetWorldCells());
        // Read returns false for both a short record and a box outside the world, so the reader's
        // state is tested before the result.
        if (!in.Ok())
            return false;
        if (!inside)
            continue; // outside the world: dropped, the next box takes the slot
        // The cursor only moves forward and passes over slots that are already filled, so boxes
        // present before the call are kept.
        while (slot < capacity && track.groundBoxes.Get(slot))
            ++slot;
        if (slot >= capacity) {
            ++track.loadCounters.droppedGroundBoxes;
            continue;
        }
        track.groundBoxes.Set(slot++, std::make_unique<GroundBox>(box));
    }
    track.BuildGroundBoxLayers8({});
    return true;
}

void WriteGroundBoxSection(platform::ByteWriter& out, int fileVersion, const CTrackPOD& track)
{
    const int recordVersion = GroundBoxRecordVersion(fileVersion, track);
    // The count and the loop below both go by filled slots, so the number written matches the
    // records that follow.
    out.WriteS32(static_cast<int32_t>(track.groundBoxes.CountFilled()));
    for (std::size_t i = 0; i < track.groundBoxes.Capacity(); ++i)
        if (const GroundBox* box = track.groundBoxes.Get(static_cast<long>(i)))
            box->Write(out, recordVersion);
}
