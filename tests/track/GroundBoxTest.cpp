/*
 * Tests ground boxes from the single box up to the whole track: the height clamp, the record in
 * the project file, the counted section around the records, and the conversion between boxes and
 * per-cell layers of 8 or 16 bits. File data passes through ByteWriter and ByteReader, while layer
 * data lies in arrays with one entry per cell plus 12 bytes of texture words. The layer round
 * trips use 1 x 1 boxes with heights that the layers can express, because a box marks one cell
 * only and its size is not carried along.
 */
#include "track/GroundBox.h"

#include "pod/HeightScale.h"
#include "track/TrackPOD.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Cells along one edge of the default world. The arrays handed to the layer builders must hold
// kCells * kCells entries.
constexpr int kCells = 256;

// Lowest byte first, as the section reader expects. It writes counts by hand, so a test can pair a
// count with records that do not match it.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Returns the raw bits, so a signed height needs a cast by the caller. The top byte is widened
// before its shift because a set high bit would not fit an int.
uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

uint16_t U16At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The box keeps its default size of one cell. Derive comes last because centre and middle height
// are computed from the other fields; a test that changes size or heights afterwards has outdated
// derived values until it calls Derive again. The texture words count up from firstTexture, so
// each face can be told apart.
GroundBox MakeBox(uint32_t x, uint32_t z, int32_t low, int32_t high, uint16_t firstTexture = 0x1001)
{
    GroundBox box;
    box.cellX = x;
    box.cellZ = z;
    box.lowHeight = low;
    box.highHeight = high;
    for (int i = 0; i < 6; ++i)
        box.textures[i] = static_cast<uint16_t>(firstTexture + i);
    box.Derive();
    return box;
}

// Box i goes to slot i. The order matters where two boxes share a cell, since the later slot wins
// there.
std::unique_ptr<CTrackPOD> MakeTrack(std::vector<GroundBox> boxes)
{
    auto track = std::make_unique<CTrackPOD>();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        track->groundBoxes.Set(static_cast<long>(i), std::make_unique<GroundBox>(boxes[i]));
    return track;
}

// Rows run along x, so cell (10, 20) is entry 20 * 256 + 10 = 5130.
std::size_t CellOf(int x, int z)
{
    return static_cast<std::size_t>(z) * kCells + static_cast<std::size_t>(x);
}

// Compares all fields checked by these tests except drawHandle, which is not stored in any form.
// The checks are not fatal, so one failure lists every differing field.
void ExpectSameBox(const GroundBox& a, const GroundBox& b)
{
    EXPECT_EQ(a.cellX, b.cellX);
    EXPECT_EQ(a.cellZ, b.cellZ);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.centreX, b.centreX);
    EXPECT_EQ(a.centreZ, b.centreZ);
    EXPECT_EQ(a.midHeight, b.midHeight);
    EXPECT_EQ(a.lowHeight, b.lowHeight);
    EXPECT_EQ(a.highHeight, b.highHeight);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a.textures[i], b.textures[i]) << "texture word " << i;
}

} // namespace

// ---------------------------------------------------------------------------
// The box and its height clamp

TEST(GroundBoxTest, ANewBoxIsOneCellFrom200To232Feet)
{
    GroundBox box;
    EXPECT_EQ(box.width, 1);
    EXPECT_EQ(box.depth, 1);
    // 25600 units are 200 ft, so a foot is 128 units and the 2-ft step of the coarse form is 256.
    EXPECT_EQ(box.lowHeight, 25600);
    EXPECT_EQ(box.highHeight, 0x7400);
    EXPECT_EQ(box.drawHandle, nullptr);

    box.cellX = 3;
    box.cellZ = 7;
    box.width = 2;
    box.Derive();
    // Doubling the cell index allows half cells: (2 * 3 + 2) * 32 = 256, the middle of cells 3 and
    // 4, which span 192 to 320.
    EXPECT_EQ(box.centreX, (2 * 3 + 2) * 32);
    EXPECT_EQ(box.centreZ, (2 * 7 + 1) * 32);
    EXPECT_EQ(box.midHeight, (25600 + 0x7400) >> 1);
}

TEST(GroundBoxTest, ClampGroundBoxHeightsTable)
{
    struct Case
    {
        int32_t low, high;
        bool fine, tall;
        int32_t expectedLow, expectedHigh;
        bool changed;
    };
    // clang-format off
    const Case cases[] = {
        {300, 200, true, false, 300, 200, false},          // in range: no ordering fix either
        {0x10000, 0x10000, true, false, 0xFFFE, 0xFFFF, true},
        {0x1234, 0x1256, false, false, 0x1200, 0x1300, true},
        {0x1234, 0x5678, false, false, 0x1200, 0x5600, true},
        {0x100000, 0x100000, true, true, 0x100000, 0x100000, false},
        {0x100080, 0x100080, false, true, 0x100000, 0x100000, true}, // tall: rounded, never clamped
        {0x1200, 0x5600, false, false, 0x1200, 0x5600, false},
        {0x20000, 0, false, false, 0xFF00, 0, true},       // an empty box stays empty
        {-5, 0x3000, true, false, 0, 0x3000, true},
        {0x30000, 0x40000, false, false, 0xFE00, 0xFF00, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.low << ", " << c.high << std::dec << ", fine "
                                        << c.fine << ", tall " << c.tall);
        // The clamp changes its arguments in place, so it works on copies of the constant table.
        int32_t low = c.low, high = c.high;
        EXPECT_EQ(ClampGroundBoxHeights(low, high, c.fine, c.tall), c.changed);
        EXPECT_EQ(low, c.expectedLow);
        EXPECT_EQ(high, c.expectedHigh);
    }
}

// ---------------------------------------------------------------------------
// Project file record

TEST(GroundBoxTest, AVersion23RecordStoresHeightsAsWhole2FtSteps)
{
    GroundBox box = MakeBox(3, 7, 25600, 29696);
    box.width = 2;
    box.depth = 4;
    // The added 255 does not reach the next step: 25855 / 256 rounds down to 100, the byte
    // expected at offset 16.
    box.lowHeight = 25600 + 255; // floored
    platform::ByteWriter out;
    box.Write(out, 23);
    const auto& bytes = out.Bytes();
    // Four 32-bit words for cell and size, two height bytes and six 16-bit texture words: 16 + 2 +
    // 12.
    ASSERT_EQ(bytes.size(), 30u);
    EXPECT_EQ(U32At(bytes, 0), 3u);
    EXPECT_EQ(U32At(bytes, 4), 7u);
    EXPECT_EQ(U32At(bytes, 8), 2u);
    EXPECT_EQ(U32At(bytes, 12), 4u);
    EXPECT_EQ(bytes[16], 100);
    EXPECT_EQ(bytes[17], 116);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(U16At(bytes, 18 + 2 * i), 0x1001 + i);

    GroundBox read;
    int marker = 0;
    // A non-null handle makes it visible that reading resets it.
    read.drawHandle = &marker;
    platform::ByteReader in(bytes);
    EXPECT_TRUE(read.Read(in, 23, kCells));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.lowHeight, 25600);
    EXPECT_EQ(read.highHeight, 29696);
    // The record holds no centre, so Read must derive it from the stored cell and size. The source
    // box cannot serve for comparison, as its size was changed after its own centre was computed.
    EXPECT_EQ(read.centreX, (2 * 3 + 2) * 32);
    EXPECT_EQ(read.centreZ, (2 * 7 + 4) * 32);
    EXPECT_EQ(read.midHeight, (25600 + 29696) >> 1);
    EXPECT_EQ(read.drawHandle, nullptr);
    EXPECT_EQ(read.textures[5], 0x1006);
}

TEST(GroundBoxTest, AVersion24RecordStores32BitHeightsAndClampsThemOnReading)
{
    // Both heights lie outside the range allowed on reading, yet Write must store them unchanged.
    const GroundBox box = MakeBox(255, 0, -40, 2000000);
    platform::ByteWriter out;
    box.Write(out, 24);
    const auto& bytes = out.Bytes();
    // The two heights take four bytes each instead of one, which adds 6 to the 30 bytes of version
    // 23.
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(U32At(bytes, 0), 255u);
    EXPECT_EQ(U32At(bytes, 4), 0u);
    EXPECT_EQ(static_cast<int32_t>(U32At(bytes, 16)), -40);
    EXPECT_EQ(U32At(bytes, 20), 2000000u);
    EXPECT_EQ(U16At(bytes, 24), 0x1001);
    EXPECT_EQ(U16At(bytes, 34), 0x1006);

    GroundBox read;
    platform::ByteReader in(bytes);
    EXPECT_TRUE(read.Read(in, 24, kCells));
    EXPECT_EQ(read.lowHeight, 0);
    EXPECT_EQ(read.highHeight, 0x100000);
    // The middle is taken from the clamped heights: (0 + 0x100000) / 2. The raw ones would give
    // 999980.
    EXPECT_EQ(read.midHeight, 0x80000);
}

TEST(GroundBoxTest, ARecordOutsideTheWorldReadsButIsRejected)
{
    struct Case
    {
        uint32_t x, z;
        int worldCells;
        bool inside;
    };
    // Cells from 0 to worldCells - 1 are inside, so 300 fails with 256 cells but passes with 512.
    // 0xFFFFFFFF must not pass as -1 through a signed comparison.
    const Case cases[] = {
        {300, 10, 256, false}, {10, 300, 256, false},       {255, 255, 256, true},
        {256, 0, 256, false},  {0xFFFFFFFF, 0, 256, false}, {300, 10, 512, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z << " in " << c.worldCells);
        platform::ByteWriter out;
        MakeBox(c.x, c.z, 0, 256).Write(out, 23);
        GroundBox read;
        platform::ByteReader in(out.Bytes());
        // False with the reader still in order means rejected, not damaged. The whole record has
        // been consumed, so a following one would start at the right byte.
        EXPECT_EQ(read.Read(in, 23, c.worldCells), c.inside);
        EXPECT_TRUE(in.Ok());
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(GroundBoxTest, EveryCutOfARecordFails)
{
    for (int version : {23, 24}) {
        platform::ByteWriter out;
        MakeBox(1, 2, 256, 512).Write(out, version);
        const auto& full = out.Bytes();
        // Tries each length from 0 up to one byte short of the record, 29 for version 23 and 35
        // for version 24.
        for (std::size_t size = 0; size < full.size(); ++size) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", " << size << " bytes");
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
            GroundBox read;
            platform::ByteReader in(cut);
            EXPECT_FALSE(read.Read(in, version, kCells));
            // Tells a cut record from one that is merely outside the world, for which Read also
            // returns false.
            EXPECT_FALSE(in.Ok());
        }
    }
}

// ---------------------------------------------------------------------------
// The ground-box section

TEST(GroundBoxTest, TheRecordVersionFollowsTheFileVersionAndTheVersion6Flag)
{
    auto track = std::make_unique<CTrackPOD>();
    // File versions up to 24 use their own number here. Version 25 has no record form of its own:
    // the version6 flag picks 24, its absence 23.
    EXPECT_EQ(GroundBoxRecordVersion(10, *track), 10);
    EXPECT_EQ(GroundBoxRecordVersion(23, *track), 23);
    EXPECT_EQ(GroundBoxRecordVersion(25, *track), 23);
    track->version6 = true;
    EXPECT_EQ(GroundBoxRecordVersion(24, *track), 24);
    EXPECT_EQ(GroundBoxRecordVersion(25, *track), 24);
}

TEST(GroundBoxTest, TheSectionStoresFilledSlotsInOrderAndTheReaderClosesGaps)
{
    auto track = std::make_unique<CTrackPOD>();
    // Slots 2 and 900 leave wide gaps, so a writer that stored slot positions or stopped at the
    // first empty slot would be caught.
    track->groundBoxes.Set(2, std::make_unique<GroundBox>(MakeBox(10, 20, 0x1200, 0x5600, 0x2001)));
    track->groundBoxes.Set(900, std::make_unique<GroundBox>(MakeBox(11, 20, 0x0100, 0x0300, 0x3001)));
    for (bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "version 6" : "classic");
        track->version6 = v6;
        const std::size_t recordBytes = v6 ? 36 : 30;
        platform::ByteWriter out;
        WriteGroundBoxSection(out, 25, *track);
        const auto& bytes = out.Bytes();
        ASSERT_EQ(bytes.size(), 4 + 2 * recordBytes);
        EXPECT_EQ(U32At(bytes, 0), 2u);
        EXPECT_EQ(U32At(bytes, 4), 10u);
        EXPECT_EQ(U32At(bytes, 4 + recordBytes), 11u);
        // Offsets are counted from the end of the 4-byte count. The top is a 32-bit value at 20 in
        // the version 6 form and a single byte at 17 in the Classic one.
        if (v6)
            EXPECT_EQ(U32At(bytes, 4 + 20), 0x5600u);
        else
            EXPECT_EQ(bytes[4 + 17], 0x56);

        auto loaded = std::make_unique<CTrackPOD>();
        // Must be set before reading: the section does not say which record form it uses, and the
        // wrong flag would read records of the wrong size.
        loaded->version6 = v6;
        platform::ByteReader in(bytes);
        ASSERT_TRUE(ReadGroundBoxSection(in, 25, *loaded)) << in.Error();
        EXPECT_TRUE(in.AtEnd());
        ASSERT_NE(loaded->groundBoxes.Get(0), nullptr);
        ASSERT_NE(loaded->groundBoxes.Get(1), nullptr);
        EXPECT_EQ(loaded->groundBoxes.CountFilled(), 2u);
        // Slot 2 comes back as slot 0 and slot 900 as slot 1.
        ExpectSameBox(*loaded->groundBoxes.Get(0), *track->groundBoxes.Get(2));
        ExpectSameBox(*loaded->groundBoxes.Get(1), *track->groundBoxes.Get(900));
        // The layers are rebuilt from the boxes.
        EXPECT_EQ(*loaded->GroundBoxLowAt(10, 20), 0x12);
        EXPECT_EQ(*loaded->GroundBoxHighAt(10, 20), 0x56);
        EXPECT_EQ(*loaded->GroundBoxHighAt(11, 20), 0x03);
    }
}

TEST(GroundBoxTest, TheSectionReaderDropsBoxesOutsideTheWorld)
{
    std::vector<uint8_t> bytes;
    // The count includes the box that will be dropped, since it tells how many records to read and
    // not how many to keep.
    AppendU32(bytes, 3);
    platform::ByteWriter records;
    MakeBox(1, 1, 256, 512, 0x10).Write(records, 23);
    MakeBox(300, 1, 256, 512, 0x20).Write(records, 23);
    MakeBox(2, 1, 256, 512, 0x30).Write(records, 23);
    bytes.insert(bytes.end(), records.Bytes().begin(), records.Bytes().end());

    auto track = std::make_unique<CTrackPOD>();
    platform::ByteReader in(bytes);
    ASSERT_TRUE(ReadGroundBoxSection(in, 23, *track)) << in.Error();
    EXPECT_EQ(track->groundBoxes.CountFilled(), 2u);
    EXPECT_EQ(track->groundBoxes.Get(0)->textures[0], 0x10);
    // The third box takes slot 1, so a dropped box leaves no gap.
    EXPECT_EQ(track->groundBoxes.Get(1)->textures[0], 0x30);
    // Boxes outside the world are not counted here; the counter goes up when the table has no
    // room, as the test with 2050 cells shows.
    EXPECT_EQ(track->loadCounters.droppedGroundBoxes, 0);
}

TEST(GroundBoxTest, TheSectionReaderRefusesBadCountsAndEveryCut)
{
    auto track = std::make_unique<CTrackPOD>();
    // Takes the count apart from the number of records so that the two can disagree.
    auto sectionWithCount = [](uint32_t count, int records) {
        std::vector<uint8_t> bytes;
        AppendU32(bytes, count);
        platform::ByteWriter out;
        for (int i = 0; i < records; ++i)
            MakeBox(static_cast<uint32_t>(i), 0, 256, 512).Write(out, 23);
        bytes.insert(bytes.end(), out.Bytes().begin(), out.Bytes().end());
        return bytes;
    };
    // 2049 is one more than the table holds, 0xFFFFFFFF would be -1 if signed, and 3 is a valid
    // count with data for only two records.
    for (uint32_t count : {2049u, 0xFFFFFFFFu, 3u}) {
        SCOPED_TRACE(count);
        const auto bytes = sectionWithCount(count, 2);
        platform::ByteReader in(bytes);
        EXPECT_FALSE(ReadGroundBoxSection(in, 23, *track));
        EXPECT_FALSE(in.Error().empty());
    }

    // Cuts, including one inside a box that lies outside the world.
    const std::vector<uint8_t> full = sectionWithCount(3, 3);
    auto withOutside = full;
    // The second record starts at 4 + 30 with its cellX, and the bytes 2C 01 read as 0x012C = 300.
    withOutside[4 + 30] = 0x2C; // second box at cell 300
    withOutside[4 + 31] = 0x01;
    const std::vector<uint8_t>* sources[] = {&full, &withOutside};
    for (const auto* source : sources) {
        for (std::size_t size = 0; size < source->size(); ++size) {
            SCOPED_TRACE(size);
            std::vector<uint8_t> cut(source->begin(), source->begin() + static_cast<std::ptrdiff_t>(size));
            auto loaded = std::make_unique<CTrackPOD>();
            platform::ByteReader in(cut);
            // A box that is going to be dropped must still be read in full, or a cut inside it
            // would go unnoticed.
            EXPECT_FALSE(ReadGroundBoxSection(in, 23, *loaded));
            EXPECT_FALSE(in.Error().empty());
        }
    }
}

// ---------------------------------------------------------------------------
// The per-cell layers

TEST(GroundBoxTest, Layers8MarkEachBoxOnItsOwnCellOnly)
{
    GroundBox wide = MakeBox(10, 20, 0x1234, 0x5678, 0x100);
    wide.width = 3;
    wide.depth = 2;
    auto track = MakeTrack({
        wide, MakeBox(40, 41, -100, 0x10000, 0x200),
        MakeBox(300, 5, 0x1000, 0x2000, 0x300), // outside: ignored
        MakeBox(50, 50, 0x1000, 0x2000, 0x400),
        MakeBox(50, 50, 0x0800, 0x0900, 0x500), // later box on the same cell wins
    });
    // Twelve bytes per cell hold the six texture words. The 0xEE filling shows whether cells
    // without a box are really cleared.
    std::vector<uint8_t> records(static_cast<std::size_t>(kCells) * kCells * 12, 0xEE);
    track->BuildGroundBoxLayers8(records);

    const auto low = track->GetGroundBoxLowLayer();
    const auto high = track->GetGroundBoxHighLayer();
    ASSERT_EQ(low.size(), static_cast<std::size_t>(kCells) * kCells);
    EXPECT_EQ(low[CellOf(10, 20)], 0x12);
    EXPECT_EQ(high[CellOf(10, 20)], 0x56);
    // The box is 3 x 2 cells, yet its neighbours stay empty: only the cell named by cellX and
    // cellZ is marked.
    EXPECT_EQ(high[CellOf(11, 20)], 0);
    EXPECT_EQ(high[CellOf(10, 21)], 0);
    EXPECT_EQ(low[CellOf(40, 41)], 0);
    // 0x10000 / 256 is 256, which would wrap to 0 in a byte and make the box vanish, so it is held
    // at 255. The bottom of -100 is held at 0 in the same way.
    EXPECT_EQ(high[CellOf(40, 41)], 255);
    EXPECT_EQ(low[CellOf(50, 50)], 0x08);
    EXPECT_EQ(high[CellOf(50, 50)], 0x09);
    EXPECT_EQ(U16At(records, CellOf(10, 20) * 12), 0x100);
    // Byte 10 of the cell's record starts the sixth word, 0x100 + 5.
    EXPECT_EQ(U16At(records, CellOf(10, 20) * 12 + 10), 0x105);
    EXPECT_EQ(U16At(records, CellOf(50, 50) * 12), 0x500);
    EXPECT_EQ(records[CellOf(11, 20) * 12], 0); // zeroed first

    int marked = 0;
    for (uint8_t b : high)
        marked += b != 0;
    // Five boxes leave three marked cells: one lies outside the world and two share (50, 50).
    EXPECT_EQ(marked, 3);
}

TEST(GroundBoxTest, Boxes8RebuiltFromLayersMatchTheBoxesTheyCameFrom)
{
    // Heights in whole steps and 1 x 1 boxes survive the trip through the layers.
    const std::vector<GroundBox> boxes = {
        MakeBox(0, 0, 0x0000, 0x0100, 0x111),
        MakeBox(255, 3, 0x6400, 0x7400, 0x222),
        MakeBox(7, 3, 0x2000, 0xFF00, 0x333),
        MakeBox(8, 200, 0x0100, 0x0200, 0x444),
    };
    auto source = MakeTrack(boxes);
    std::vector<uint8_t> records(static_cast<std::size_t>(kCells) * kCells * 12);
    source->BuildGroundBoxLayers8(records);

    auto target = std::make_unique<CTrackPOD>();
    // Creates empty layers of the world's size. Without them the accessors below would give the
    // dummy byte and the copied values would be lost.
    target->BuildGroundBoxLayers8({});
    for (int z = 0; z < kCells; ++z) {
        for (int x = 0; x < kCells; ++x) {
            *target->GroundBoxLowAt(x, z) = *source->GroundBoxLowAt(x, z);
            *target->GroundBoxHighAt(x, z) = *source->GroundBoxHighAt(x, z);
        }
    }
    // Each cell with a non-zero high byte becomes a box; heights come from the layers and texture
    // words from the records.
    target->BuildGroundBoxes8(records);
    // Row by row: (0,0), (7,3), (255,3), (8,200).
    ASSERT_EQ(target->groundBoxes.CountFilled(), 4u);
    ExpectSameBox(*target->groundBoxes.Get(0), boxes[0]);
    ExpectSameBox(*target->groundBoxes.Get(1), boxes[2]);
    ExpectSameBox(*target->groundBoxes.Get(2), boxes[1]);
    ExpectSameBox(*target->groundBoxes.Get(3), boxes[3]);
    // The rebuilt box gets its derived values as well: 255 * 64 + 32 = 16352.
    EXPECT_EQ(target->groundBoxes.Get(2)->centreX, 255 * 64 + 32);
    EXPECT_EQ(target->loadCounters.droppedGroundBoxes, 0);
}

TEST(GroundBoxTest, Boxes8Keep2048AndCountTheRestAsDropped)
{
    auto track = std::make_unique<CTrackPOD>();
    track->BuildGroundBoxLayers8({});
    // Marks eight full rows and two cells of the ninth, 8 * 256 + 2 = 2050.
    for (int i = 0; i < 2050; ++i)
        *track->GroundBoxHighAt(i % kCells, i / kCells) = 1;
    track->BuildGroundBoxes8({}); // no cell records: texture words 0
    EXPECT_EQ(track->groundBoxes.CountFilled(), 2048u);
    EXPECT_EQ(track->loadCounters.droppedGroundBoxes, 2);
    // The first 2048 cells in row order are kept, so the last slot holds x = 255 and the cells of
    // the ninth row are dropped.
    EXPECT_EQ(track->groundBoxes.Get(2047)->cellX, 2047u % kCells);
    EXPECT_EQ(track->groundBoxes.Get(0)->textures[0], 0);
}

TEST(GroundBoxTest, Layers16AndBoxes16RoundTrip)
{
    struct Case
    {
        int step, base;
    };
    // Each pair sets how heights map to 16-bit samples. Both directions must use the same pair, or
    // the heights would come back changed.
    const Case cases[] = {{128, 0}, {1, 100}, {16, 50}};
    const std::vector<GroundBox> boxes = {
        MakeBox(4, 5, 25600, 29696, 0x10), MakeBox(6, 5, 12800, 12800 + 128, 0x20),
        MakeBox(9, 9, 0x1000, 0, 0x30), // empty box: texture words only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", base " << c.base);
        const auto source = MakeTrack(boxes);
        const std::size_t n = static_cast<std::size_t>(kCells) * kCells;
        // The filling differs from 0, so the checks for empty cells prove that the builder clears
        // its outputs.
        std::vector<uint16_t> low(n, 0xEEEE), high(n, 0xEEEE);
        std::vector<uint8_t> records(n * 12, 0xEE);
        source->BuildGroundBoxLayers16(low, high, records, c.step, c.base);

        // The expected value comes from the same conversion function, so this checks the
        // placement; the trip back checks the heights.
        EXPECT_EQ(low[CellOf(4, 5)], HeightToSample(25600, c.step, c.base));
        EXPECT_EQ(high[CellOf(4, 5)], HeightToSample(29696, c.step, c.base));
        EXPECT_EQ(high[CellOf(9, 9)], 0);
        // The bottom of 0x1000 is not stored because a top of 0 makes the box empty. Its texture
        // words are stored all the same.
        EXPECT_EQ(low[CellOf(9, 9)], 0);
        EXPECT_EQ(U16At(records, CellOf(9, 9) * 12), 0x30);
        EXPECT_EQ(low[CellOf(5, 5)], 0);

        auto target = std::make_unique<CTrackPOD>();
        target->BuildGroundBoxes16(low, high, records, c.step, c.base);
        // The empty box has a high sample of 0 and so does not come back.
        ASSERT_EQ(target->groundBoxes.CountFilled(), 2u);
        ExpectSameBox(*target->groundBoxes.Get(0), boxes[0]);
        ExpectSameBox(*target->groundBoxes.Get(1), boxes[1]);
    }

    // Any output may be left out.
    const auto source = MakeTrack(boxes);
    std::vector<uint16_t> high(static_cast<std::size_t>(kCells) * kCells);
    source->BuildGroundBoxLayers16({}, high, {}, 128, 0);
    // With step 128 and base 0 the sample equals the height itself, 12928.
    EXPECT_EQ(high[CellOf(6, 5)], 12800 + 128);
}

TEST(GroundBoxTest, LayerAccessOutsideTheLayersGivesAZeroedDummy)
{
    auto track = std::make_unique<CTrackPOD>();
    track->BuildGroundBoxLayers8({});
    *track->GroundBoxLowAt(3, 4) = 9;
    EXPECT_EQ(track->GetGroundBoxLowLayer()[CellOf(3, 4)], 9);

    // An x of kCells is one past the row. It must not reach the first cell of the next row, so the
    // accessor hands out a byte that belongs to no cell.
    uint8_t* dummy = track->GroundBoxHighAt(kCells, 0);
    *dummy = 7;
    // The 7 written before is gone: the dummy is zeroed on each such access, so a stray write
    // cannot be read back as a height.
    EXPECT_EQ(*track->GroundBoxHighAt(-1, 0), 0);
    EXPECT_EQ(*track->GroundBoxLowAt(0, kCells), 0);

    // Layers of another world size count as missing.
    track->worldCells = 512;
    *track->GroundBoxLowAt(3, 4) = 5;
    track->worldCells = 256;
    // The 5 written while worldCells was 512 went to the dummy. The layers themselves were kept
    // and count again once the size matches, so the old 9 is still there.
    EXPECT_EQ(*track->GroundBoxLowAt(3, 4), 9);
}
