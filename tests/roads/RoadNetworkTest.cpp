/*
 * Checks how a road network is written to and read back from its binary chunk, and how it is
 * resized, copied, compared and renamed. Expected bytes come from a hand-built layout rather than
 * from the writer, so a mistake shared by writer and reader still shows. The read tests feed good,
 * damaged and cut chunks into a network and then look at three things: the result, where the
 * reader stands, and what the network holds. A damaged record is dropped and counted, while a
 * damaged header or count fails the read and leaves the network empty at its old size. A
 * consistency check walks the grids after reads that succeed and recounts the cells of each road.
 */
#include "roads/RoadNetwork.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Grid side used by most tests. It gives 64 cells, so a cell count of 65 is already too many, and
// column or row 8 is the first one outside.
constexpr int kN = 8;

// Reads a little-endian value and does no bounds check, so four bytes must exist at the offset.
// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 as an int would reach the sign bit.
uint32_t U32At(const Bytes& bytes, std::size_t offset)
{
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Overwrites four bytes in place, lowest byte first, without changing the size. The damage tests
// use it to falsify the length at offset 8 or one of the counts inside a finished chunk.
void PutU32(Bytes& bytes, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Little-endian bytes laid out by hand, independent of the writer under test.
struct Layout
{
    Bytes bytes;
    // Keeps the low eight bits, which lets U16 and U32 pass shifted values without masking them.
    // U32(0x3005) therefore appends 05 30 00 00.
    Layout& U8(uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Layout& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Layout& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Layout& Text(std::string_view text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A 40-byte name field: the raw bytes given, then NULs.
    Layout& Name(std::string_view raw)
    {
        // The resize lands exactly 40 bytes after where the field began: "Country Road" gets 28
        // NULs. A name of 40 characters gets none, which is how the tests make a field without a
        // terminator.
        Text(raw);
        bytes.resize(bytes.size() + 40 - raw.size(), 0);
        return *this;
    }
    // A road record takes 44 bytes and holds just the slot and the name. Bounding box and cell
    // count are not in the chunk, so a read has to rebuild them from the cells.
    Layout& Road(uint32_t slot, std::string_view name) { return U32(slot).Name(name); }
    // A cell record takes 9 bytes. The id is the road slot plus one, because 0 in the grid means
    // no road.
    Layout& Cell(uint32_t column, uint32_t row, uint32_t id, uint32_t piece, uint32_t flags)
    {
        return U16(column).U16(row).U16(id).U16(piece).U8(flags);
    }
    // A placement record takes 80 bytes: the road slot, five key values, four more 32-bit fields,
    // then the name at offset 40. The road here is the plain slot, not slot plus one as in a cell.
    Layout& Placement(uint32_t road, std::array<int32_t, 5> key, int32_t user, int32_t refitted,
                      int32_t column, int32_t row, std::string_view name)
    {
        U32(road);
        for (int32_t k : key)
            U32(static_cast<uint32_t>(k));
        return U32(static_cast<uint32_t>(user))
            .U32(static_cast<uint32_t>(refitted))
            .U32(static_cast<uint32_t>(column))
            .U32(static_cast<uint32_t>(row))
            .Name(name);
    }
};

// Puts the 12-byte header in front of a payload: tag, version, payload length. The length counts
// the payload alone. Version and tag can be replaced to build headers that a read must refuse.
Bytes Chunk(const Bytes& payload, uint32_t version = 1, std::string_view tag = "OMRN")
{
    Layout chunk;
    chunk.Text(tag).U32(version).U32(static_cast<uint32_t>(payload.size()));
    chunk.bytes.insert(chunk.bytes.end(), payload.begin(), payload.end());
    return chunk.bytes;
}

// Writes the three grids directly, so the road's box and cell count have to be updated by hand
// here. Paint a given cell once per network: a second call would count it again, and the count
// would no longer match the grid. The slot must be valid, and the grids must have been sized
// before.
void PaintCell(CRoadNetwork& net, int slot, int column, int row, uint8_t flags, uint16_t piece = 0)
{
    const std::size_t at = static_cast<std::size_t>(row * net.GetGridSize() + column);
    net.RoadIds()[at] = static_cast<uint16_t>(slot + 1);
    net.CellFlags()[at] = flags;
    net.PieceCells()[at] = piece;
    PaintedRoad* road = net.GetRoad(slot);
    road->GrowBox(column, row);
    ++road->cellCount;
}

// Leaves the key, userChosen and refitted at their defaults; tests that need other values set them
// on the result.
PiecePlacement MakePlacement(int road, int piece, std::string name, int column, int row)
{
    PiecePlacement p;
    p.road = road;
    p.pieceIndex = piece;
    p.pieceName = std::move(name);
    p.cornerColumn = column;
    p.cornerRow = row;
    return p;
}

// A small network in the state a read of its own chunk gives back.
CRoadNetwork MakeFixture()
{
    // Slot 3 is marked before slot 0 on purpose of order: the chunk lists roads by slot, not by
    // order of use. Road 3 covers columns 1 to 2 and rows 0 to 1 with three cells, and road 0 has
    // two cells.
    CRoadNetwork net;
    net.SetGridSize(kN);
    net.GetRoad(3)->MarkUsed("Country Road");
    net.GetRoad(0)->MarkUsed("B");
    PaintCell(net, 3, 1, 0, kRoadCellPainted | kRoadCellColumnStep);
    PaintCell(net, 3, 2, 0, kRoadCellPainted | kRoadCellHasPiece, 0x3005);
    PaintCell(net, 3, 1, 1, kRoadCellAdded);
    PaintCell(net, 0, 5, 5, kRoadCellPainted | kRoadCellRowStep);
    PaintCell(net, 0, 7, 7, 0x1B, 0x0042);
    // The three placements cover the three kinds of piece index: one the lookup knows, the
    // assembled T without a name, and an unresolved one that keeps its name. Index 2 must agree
    // with IndexOfBend and NameOfBend, or the network read back would differ from this one.
    PiecePlacement bend = MakePlacement(3, 2, "Bend", 1, 0);
    bend.key = {5, {0, -1, 1, -1}};
    bend.userChosen = 1;
    net.AppendPlacement(bend);
    PiecePlacement t = MakePlacement(0, kPieceAssembledT, "", 5, 5);
    t.key = {7, {5, 5, 5, -1}};
    net.AppendPlacement(t);
    PiecePlacement missing = MakePlacement(3, kPieceUnresolved, "Missing", 2, 0);
    missing.refitted = 1;
    net.AppendPlacement(missing);
    return net;
}

// Answers -1 for anything but the one known piece, which a read turns into kPieceUnresolved while
// keeping the name.
int IndexOfBend(std::string_view set, std::string_view piece)
{
    return set == "Country Road" && piece == "Bend" ? 2 : -1;
}

// The reverse of IndexOfBend. An empty result means the lookup has no name, and the writer then
// falls back on the name stored in the placement.
std::string NameOfBend(std::string_view set, int piece)
{
    return set == "Country Road" && piece == 2 ? "Bend" : "";
}

Bytes WriteBytes(const CRoadNetwork& net, const PieceNameLookup& lookup = NameOfBend)
{
    // A failed write is reported as a test failure, but the bytes are still returned, so the
    // caller's own comparison runs too.
    platform::ByteWriter out;
    EXPECT_EQ(net.Write(out, lookup), 0);
    return out.Take();
}

struct ReadResult
{
    int result = 0;
    // Starts at -1, a value no count can have, so a test that expects 0 also proves that Read set
    // it.
    int bad = -1;
    std::size_t offset = 0;
    bool readerOk = false;
    std::string error;
};

// Places the reader at start, runs one read, and records offset and reader state afterwards. The
// network must have its size set beforehand, since a read into an unsized one fails.
ReadResult ReadInto(CRoadNetwork& net, const Bytes& bytes, std::size_t start = 0,
                    const PieceIndexLookup& lookup = IndexOfBend)
{
    platform::ByteReader in(bytes);
    in.Seek(start);
    ReadResult r;
    r.result = net.Read(in, lookup, &r.bad, &r.error);
    r.offset = in.Offset();
    r.readerOk = in.Ok();
    return r;
}

// Compares with a freshly sized network, so leftover cells, roads or placements that Equals looks
// at make it false, as does a different size.
bool IsEmptyOfSize(const CRoadNetwork& net, int n)
{
    CRoadNetwork empty;
    empty.SetGridSize(n);
    return net.Equals(empty);
}

// What every network must hold after a read, whatever the bytes were.
void ExpectConsistent(const CRoadNetwork& net)
{
    const int n = net.GetGridSize();
    std::vector<int> counts(CRoadNetwork::kMaxRoads, 0);
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            const std::size_t at = static_cast<std::size_t>(row * n + column);
            const uint16_t id = net.RoadIds()[at];
            const uint8_t flags = net.CellFlags()[at];
            if (id == 0)
                continue;
            // The id is checked before it is used to fetch the road and to index the counts, so a
            // bad id ends the check instead of reading out of range.
            ASSERT_LE(id, CRoadNetwork::kMaxRoads);
            const PaintedRoad* road = net.GetRoad(id - 1);
            ASSERT_TRUE(road->inUse);
            EXPECT_TRUE(column >= road->minColumn && column <= road->maxColumn && row >= road->minRow &&
                        row <= road->maxRow);
            EXPECT_NE(flags & (kRoadCellPainted | kRoadCellAdded), 0);
            EXPECT_EQ(flags & ~kRoadCellStoredFlags, 0);
            // A piece value may stay only where kRoadCellHasPiece is set; otherwise the cell must
            // hold 0.
            if ((flags & kRoadCellHasPiece) == 0) {
                EXPECT_EQ(net.PieceCells()[at], 0);
            }
            ++counts[static_cast<std::size_t>(id - 1)];
        }
    }
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot) {
        const PaintedRoad* road = net.GetRoad(slot);
        if (road->inUse) {
            // A used road must own at least one cell, and its count must equal the number found in
            // the grid. A free slot must equal a default road, with no name or box left behind.
            EXPECT_GT(road->cellCount, 0);
            EXPECT_EQ(road->cellCount, counts[static_cast<std::size_t>(slot)]);
            EXPECT_LT(road->paintSetName.size(), 40u);
        } else {
            EXPECT_EQ(*road, PaintedRoad{});
        }
    }
    EXPECT_LE(net.GetPlacementCount(), CRoadNetwork::kMaxPlacements);
    for (const PiecePlacement& p : net.Placements()) {
        EXPECT_TRUE(net.IsRoadInUse(p.road));
        EXPECT_TRUE(p.cornerColumn >= 0 && p.cornerColumn < n && p.cornerRow >= 0 && p.cornerRow < n);
        // An assembled T carries no name in memory, because its marker exists only in the chunk.
        // Any other placement needs a name, as that is what the next read resolves it by.
        EXPECT_TRUE(p.pieceIndex == kPieceAssembledT ? p.pieceName.empty() : !p.pieceName.empty());
    }
}

} // namespace

TEST(RoadNetworkTest, WrittenChunkFollowsTheLayout)
{
    CRoadNetwork net = MakeFixture();
    // A stale piece cell without its flag is not written.
    net.PieceCells()[1 * kN + 1] = 0x0777;
    const Bytes written = WriteBytes(net);

    // Roads come out in slot order, cells row by row, and placements in the order they were
    // appended. The cell at column 1, row 1 is expected with piece 0, since its flags are 0x02
    // without the piece bit 0x10.
    Layout payload;
    payload.U32(kN).U32(2).Road(0, "B").Road(3, "Country Road");
    payload.U32(5)
        .Cell(1, 0, 4, 0, 0x05)
        .Cell(2, 0, 4, 0x3005, 0x11)
        .Cell(1, 1, 4, 0, 0x02)
        .Cell(5, 5, 1, 0, 0x09)
        .Cell(7, 7, 1, 0x0042, 0x1B);
    // The marker literal is split after \x01 because a hex escape takes in following hex digits,
    // and the "a" of "assembled" would otherwise become part of it.
    payload.U32(3)
        .Placement(3, {5, 0, -1, 1, -1}, 1, 0, 1, 0, "Bend")
        .Placement(0, {7, 5, 5, 5, -1}, 0, 0, 5, 5,
                   std::string_view("\x01"
                                    "assembled T"))
        .Placement(3, {0, -1, -1, -1, -1}, 0, 1, 2, 0, "Missing");
    const Bytes expected = Chunk(payload.bytes);
    // 12 bytes of header, 16 for the grid size and three counts, 88 for two roads, 45 for five
    // cells and 240 for three placements make 401. The length field holds 389, the same without
    // the header.
    ASSERT_EQ(written.size(), 12u + 16 + 44 * 2 + 9 * 5 + 80 * 3);
    EXPECT_EQ(U32At(written, 8), 16u + 44 * 2 + 9 * 5 + 80 * 3);
    EXPECT_EQ(written, expected);
}

TEST(RoadNetworkTest, ChunkRoundTripsByteForByte)
{
    const CRoadNetwork net = MakeFixture();
    Bytes bytes = WriteBytes(net);
    // Four bytes of a following chunk show that the read stops at the end of its own chunk and not
    // at the end of the data.
    bytes.insert(bytes.end(), {'O', 'M', 'G', 'P'});

    CRoadNetwork read;
    read.SetGridSize(kN);
    const ReadResult r = ReadInto(read, bytes);
    ASSERT_EQ(r.result, 0) << r.error;
    EXPECT_EQ(r.bad, 0);
    EXPECT_EQ(r.offset, bytes.size() - 4);
    EXPECT_TRUE(read.Equals(net));
    // These values are rebuilt from cells (1,0), (2,0) and (1,1), as the road record does not
    // store them.
    EXPECT_EQ(read.GetRoad(3)->minColumn, 1);
    EXPECT_EQ(read.GetRoad(3)->maxRow, 1);
    EXPECT_EQ(read.GetRoad(3)->cellCount, 3);
    ExpectConsistent(read);

    // Writing what was read gives the same bytes again, which also needs the lookups to turn
    // "Bend" into 2 and back.
    const Bytes chunk(bytes.begin(), bytes.end() - 4);
    EXPECT_EQ(WriteBytes(read), chunk);
}

TEST(RoadNetworkTest, EmptyNetworkWritesTheEmptyChunk)
{
    CRoadNetwork net;
    net.SetGridSize(256);
    const Bytes written = WriteBytes(net);
    platform::ByteWriter empty;
    ASSERT_EQ(WriteEmptyRoadNetworkChunk(empty, 256), 0);
    EXPECT_EQ(written, empty.Bytes());
    Layout expected;
    // The payload is 16 bytes: the grid size and three counts of zero.
    expected.Text("OMRN").U32(1).U32(16).U32(256).U32(0).U32(0).U32(0);
    EXPECT_EQ(written, expected.bytes);

    // A size of zero or less is refused by both ways of writing, and nothing reaches the writer,
    // so no half chunk is left behind.
    platform::ByteWriter refused;
    EXPECT_EQ(WriteEmptyRoadNetworkChunk(refused, 0), -1);
    EXPECT_EQ(WriteEmptyRoadNetworkChunk(refused, -5), -1);
    CRoadNetwork unsized;
    EXPECT_EQ(unsized.Write(refused, nullptr), -1);
    EXPECT_EQ(refused.Size(), 0u);
}

// Seven placements are appended and two are written. The rest are left out because they have no
// name, an unknown negative index, or a road that is free or out of range. The count must match
// the records that follow, so it cannot simply be the table size.
TEST(RoadNetworkTest, PlacementNamesWhenWriting)
{
    CRoadNetwork net;
    net.SetGridSize(kN);
    net.GetRoad(0)->MarkUsed("Set");
    PaintCell(net, 0, 0, 0, kRoadCellPainted);
    net.AppendPlacement(MakePlacement(0, 5, "Stored5", 0, 0));             // lookup silent: stored name
    net.AppendPlacement(MakePlacement(0, 5, "", 0, 0));                    // no name at all: left out
    net.AppendPlacement(MakePlacement(0, 1, "Old", 0, 0));                 // lookup's long name, cut
    net.AppendPlacement(MakePlacement(0, -4, "X", 0, 0));                  // no such marker
    net.AppendPlacement(MakePlacement(7, kPieceAssembledT, "", 0, 0));     // free road
    net.AppendPlacement(MakePlacement(2000, kPieceUnresolved, "Y", 0, 0)); // road out of range
    // Unresolved and without a name, so nothing could identify the piece on a later read; it is
    // left out as well.
    net.AppendPlacement(MakePlacement(0, kPieceUnresolved, "", 0, 0));
    const PieceNameLookup lookup = [](std::string_view set, int piece) {
        return set == "Set" && piece == 1 ? std::string(50, 'L') : std::string();
    };
    const Bytes written = WriteBytes(net, lookup);
    // Offset of the placement count: header 12, grid size and road count 8, one road 44, cell
    // count 4 and one cell 9, which gives 77.
    const std::size_t placements = 12 + 8 + 44 + 4 + 9;
    ASSERT_EQ(U32At(written, placements), 2u);
    ASSERT_EQ(written.size(), placements + 4 + 2 * 80);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[placements + 4 + 40])), "Stored5");
    // The second record starts 80 bytes after the first and its name lies 40 bytes in. The
    // lookup's 50 characters are cut to 39, so the 40th byte of the field stays a NUL.
    const std::size_t second = placements + 4 + 80 + 40;
    EXPECT_EQ(std::string(written.begin() + static_cast<std::ptrdiff_t>(second),
                          written.begin() + static_cast<std::ptrdiff_t>(second + 39)),
              std::string(39, 'L'));
    EXPECT_EQ(written[second + 39], 0);

    // Without a lookup the stored names serve.
    const Bytes plain = WriteBytes(net, nullptr);
    EXPECT_EQ(U32At(plain, placements), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&plain[placements + 4 + 80 + 40])), "Old");
}

TEST(RoadNetworkTest, DamagedCellsAreDroppedAndCounted)
{
    struct Case
    {
        uint32_t column, row, id, piece, flags;
        bool kept;
        uint8_t storedFlags;
        uint16_t storedPiece;
    };
    // Each row is a second cell read after a valid one at 0,0. Unknown flag bits are stripped:
    // 0xE1 becomes 0x01 and 0xF3 becomes 0x13. The piece survives only with bit 0x10. Flags of
    // 0x10 alone drop the cell, as it is neither painted nor added. Also dropped are a repeat of
    // 0,0, positions outside the grid, id 0, id 1025, and id 3, whose slot 2 is not in use.
    const Case cases[] = {
        {1, 1, 1, 0x0055, 0x10, false, 0, 0},
        {1, 1, 1, 0x0055, 0xE1, true, 0x01, 0},
        {1, 1, 1, 0x1234, 0xF3, true, 0x13, 0x1234},
        {1, 1, 1, 0x1234, 0x02, true, 0x02, 0},
        {0, 0, 1, 0, 0x01, false, 0, 0},
        {kN, 0, 1, 0, 0x01, false, 0, 0},
        {0, kN, 1, 0, 0x01, false, 0, 0},
        {1, 1, 0, 0, 0x01, false, 0, 0},
        {1, 1, 1025, 0, 0x01, false, 0, 0},
        {1, 1, 3, 0, 0x01, false, 0, 0},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, false, 0, 0},
    };
    for (const Case& c : cases) {
        Layout payload;
        payload.U32(kN).U32(1).Road(0, "A").U32(2).Cell(0, 0, 1, 0, 0x01);
        payload.Cell(c.column, c.row, c.id, c.piece, c.flags).U32(0);
        CRoadNetwork net;
        net.SetGridSize(kN);
        const ReadResult r = ReadInto(net, Chunk(payload.bytes));
        SCOPED_TRACE(testing::Message()
                     << "cell " << c.column << "," << c.row << " id " << c.id << " flags " << c.flags);
        EXPECT_EQ(r.result, 0) << r.error;
        if (r.result != 0 || !net.GetRoad(0))
            continue;
        // A dropped cell adds one to the bad count but does not fail the read, and the first cell
        // remains, so the road still counts one.
        EXPECT_EQ(r.bad, c.kept ? 0 : 1);
        EXPECT_EQ(net.GetRoad(0)->cellCount, c.kept ? 2 : 1);
        if (c.kept) {
            EXPECT_EQ(net.RoadAt(1, 1), 0);
            EXPECT_EQ(net.CellFlags()[1 * kN + 1], c.storedFlags);
            EXPECT_EQ(net.PieceCells()[1 * kN + 1], c.storedPiece);
            EXPECT_EQ(net.GetRoad(0)->maxColumn, 1);
        }
        ExpectConsistent(net);
    }
}

TEST(RoadNetworkTest, RoadWithoutCellsIsClearedWithItsPlacements)
{
    // One bad cell sets off a chain. Flags 0x10 drop the only cell of road 5, the road without
    // cells is cleared, and its placement then points to a free slot. This works only if roads are
    // swept after the cells and before the placements are judged. The roads are also listed as 5
    // then 0, so slots need not ascend.
    Layout payload;
    payload.U32(kN).U32(2).Road(5, "Gone").Road(0, "A");
    payload.U32(2).Cell(3, 4, 6, 0, 0x10).Cell(2, 2, 1, 0, 0x01);
    payload.U32(2)
        .Placement(5, {0, -1, -1, -1, -1}, 0, 0, 3, 4, "Piece")
        .Placement(0, {0, -1, -1, -1, -1}, 0, 0, 2, 2, "Piece");
    CRoadNetwork net;
    net.SetGridSize(kN);
    const ReadResult r = ReadInto(net, Chunk(payload.bytes));
    ASSERT_EQ(r.result, 0) << r.error;
    EXPECT_EQ(r.bad, 3); // the cell, the road, its placement
    EXPECT_FALSE(net.IsRoadInUse(5));
    ASSERT_EQ(net.GetPlacementCount(), 1);
    EXPECT_EQ(net.Placements()[0].road, 0);
    // The default lookup does not know "Piece", but the record is kept as unresolved and not
    // counted as bad.
    EXPECT_EQ(net.Placements()[0].pieceIndex, kPieceUnresolved);
    const PaintedRoad& road = *net.GetRoad(0);
    EXPECT_EQ(road.paintSetName, "A");
    EXPECT_EQ(road.minColumn, 2);
    EXPECT_EQ(road.maxRow, 2);
    ExpectConsistent(net);
}

TEST(RoadNetworkTest, PlacementRecordsOnRead)
{
    // The length is given because the text has a NUL inside: 1 + 11 marker bytes, the NUL and 7
    // more make 20. The name ends at the first NUL, so what follows must not stop the marker from
    // being recognised.
    const std::string marker("\x01"
                             "assembled T\0garbage",
                             20);
    struct Case
    {
        uint32_t road;
        int32_t column, row;
        std::string name;
        bool kept;
        int pieceIndex;
        std::string storedName;
    };
    // A name that the lookup does not know is kept as unresolved, and so is "Assembled T" without
    // the leading \x01 byte. Forty characters without a NUL are cut to 39. An empty name, a road
    // that is out of range or unused, or a corner outside the grid drops the record.
    const Case cases[] = {
        {0, 1, 1, "Bend", true, 2, "Bend"},
        {0, 1, 1, "Unknown", true, kPieceUnresolved, "Unknown"},
        {0, 1, 1, marker, true, kPieceAssembledT, ""},
        {0, 1, 1, "Assembled T", true, kPieceUnresolved, "Assembled T"},
        {0, 1, 1, std::string(40, 'N'), true, kPieceUnresolved, std::string(39, 'N')},
        {0, 1, 1, "", false, 0, ""},
        {1024, 1, 1, "Bend", false, 0, ""},
        {0xFFFFFFFF, 1, 1, "Bend", false, 0, ""},
        {2, 1, 1, "Bend", false, 0, ""},
        {0, -1, 1, "Bend", false, 0, ""},
        {0, kN, 1, "Bend", false, 0, ""},
        {0, 1, kN, "Bend", false, 0, ""},
    };
    // Returns -7 for unknown pieces, to show that the index is stored as kPieceUnresolved and not
    // as whatever negative number the lookup gave.
    const PieceIndexLookup lookup = [](std::string_view set, std::string_view piece) {
        return set == "Country Road" && piece == "Bend" ? 2 : -7;
    };
    for (const Case& c : cases) {
        Layout payload;
        payload.U32(kN).U32(1).Road(0, "Country Road").U32(1).Cell(1, 1, 1, 0, 0x01);
        payload.U32(1).Placement(c.road, {3, 1, 2, 3, 4}, 1, 1, c.column, c.row, c.name);
        CRoadNetwork net;
        net.SetGridSize(kN);
        const ReadResult r = ReadInto(net, Chunk(payload.bytes), 0, lookup);
        SCOPED_TRACE(testing::Message() << "road " << c.road << " corner " << c.column << "," << c.row
                                        << " name " << c.name.size());
        EXPECT_EQ(r.result, 0) << r.error;
        EXPECT_EQ(r.bad, c.kept ? 0 : 1);
        EXPECT_EQ(net.GetPlacementCount(), c.kept ? 1 : 0);
        if (c.kept && net.GetPlacementCount() == 1) {
            const PiecePlacement& p = net.Placements()[0];
            EXPECT_EQ(p.pieceIndex, c.pieceIndex);
            EXPECT_EQ(p.pieceName, c.storedName);
            EXPECT_EQ(p.key, (PlacementKey{3, {1, 2, 3, 4}}));
            EXPECT_EQ(p.userChosen, 1);
            EXPECT_EQ(p.refitted, 1);
        }
    }

    // Without a lookup every named piece comes in unresolved.
    Layout payload;
    payload.U32(kN).U32(1).Road(0, "Country Road").U32(1).Cell(1, 1, 1, 0, 0x01);
    payload.U32(1).Placement(0, {0, -1, -1, -1, -1}, 0, 0, 1, 1, "Bend");
    CRoadNetwork net;
    net.SetGridSize(kN);
    ASSERT_EQ(ReadInto(net, Chunk(payload.bytes), 0, nullptr).result, 0);
    EXPECT_EQ(net.Placements()[0].pieceIndex, kPieceUnresolved);
}

TEST(RoadNetworkTest, FailedReadsLeaveAnEmptyNetworkAndAUsableReader)
{
    const Layout good = Layout().U32(kN).U32(1).Road(0, "A").U32(1).Cell(1, 1, 1, 0, 1).U32(0);
    // The longest payload accepted for this grid, 438,864 bytes: 9 per cell plus a fixed part. The
    // fixed part is 65,536 more than the 16 bytes of size and counts, 1024 roads of 44 and 4096
    // placements of 80 take together.
    const uint64_t limit = 9ull * kN * kN + 438'288;
    struct Case
    {
        const char* what;
        Bytes chunk;
        bool steppedOver; // the reader then stands behind the chunk
    };
    // Takes the chunk by value, so the length at offset 8 is changed in a copy and the payload
    // stays as it was.
    auto withLength = [](Bytes chunk, uint32_t length) {
        PutU32(chunk, 8, length);
        return chunk;
    };
    // The false lengths are 5 too large while only 4 bytes follow the chunk, so they end one byte
    // past the data and cannot be stepped over. A ground-pattern tag leaves the reader in place
    // too, so that chunk can still be read from its start.
    const Case cases[] = {
        // A damaged header whose length fits the data is stepped over, so
        // that what follows the chunk can still be read.
        {"tag", Chunk(good.bytes, 1, "OMRX"), true},
        {"length above the limit", withLength(Chunk(Bytes(limit + 1, 0)), static_cast<uint32_t>(limit + 1)),
         true},
        {"tag and a length past the data",
         withLength(Chunk(good.bytes, 1, "OMRX"), static_cast<uint32_t>(good.bytes.size() + 5)), false},
        {"ground-pattern tag in its place", Chunk(good.bytes, 1, "OMGP"), false},
        {"length past the data", withLength(Chunk(good.bytes), static_cast<uint32_t>(good.bytes.size() + 5)),
         false},
        {"version", Chunk(good.bytes, 2), true},
        {"grid size", Chunk(Layout().U32(16).U32(0).U32(0).U32(0).bytes), true},
        {"road count", Chunk(Layout().U32(kN).U32(1025).bytes), true},
        {"road slot", Chunk(Layout().U32(kN).U32(1).Road(1024, "A").U32(0).U32(0).bytes), true},
        {"road twice", Chunk(Layout().U32(kN).U32(2).Road(4, "A").Road(4, "B").U32(0).U32(0).bytes), true},
        {"cell count", Chunk(Layout().U32(kN).U32(0).U32(kN * kN + 1).bytes), true},
        {"placement count", Chunk(Layout().U32(kN).U32(0).U32(0).U32(4097).bytes), true},
        {"cut road record", Chunk(Layout().U32(kN).U32(2).Road(0, "A").U32(0).bytes), true},
        {"no payload", Chunk({}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two bytes in front make the chunk start at offset 2, so going back to its start can be
        // told apart from going back to 0.
        Bytes bytes{'x', 'y'};
        bytes.insert(bytes.end(), c.chunk.begin(), c.chunk.end());
        bytes.insert(bytes.end(), {'O', 'M', 'G', 'P'});
        // Starts from a filled network, so finding it empty proves that the failed read cleared
        // it.
        CRoadNetwork net = MakeFixture();
        const ReadResult r = ReadInto(net, bytes, 2);
        EXPECT_EQ(r.result, -1);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.readerOk);
        EXPECT_EQ(r.bad, 0);
        EXPECT_EQ(r.offset, c.steppedOver ? 2 + c.chunk.size() : 2u);
        EXPECT_TRUE(IsEmptyOfSize(net, kN));
    }

    // A network without a size is not touched, nor read into.
    CRoadNetwork unsized;
    EXPECT_EQ(ReadInto(unsized, Chunk(good.bytes)).result, -1);
    EXPECT_EQ(unsized.GetGridSize(), 0);
    EXPECT_FALSE(unsized.HasGrids());
}

TEST(RoadNetworkTest, ChunkOfA512WorldDoesNotReadIntoA256Network)
{
    CRoadNetwork large;
    large.SetGridSize(512);
    large.GetRoad(0)->MarkUsed("A");
    // Column and row 300 exist only in the larger world. The sizes are compared first, so the read
    // fails as a whole instead of dropping cells one by one.
    PaintCell(large, 0, 300, 300, kRoadCellPainted);
    const Bytes bytes = WriteBytes(large);

    CRoadNetwork small;
    small.SetGridSize(256);
    small.GetRoad(1)->MarkUsed("B");
    PaintCell(small, 1, 3, 3, kRoadCellPainted);
    const ReadResult r = ReadInto(small, bytes);
    EXPECT_EQ(r.result, -1);
    EXPECT_NE(r.error.find("grid size"), std::string::npos) << r.error;
    EXPECT_TRUE(IsEmptyOfSize(small, 256));
}

TEST(RoadNetworkTest, TrailingPayloadBytesAreIgnored)
{
    // The five extra bytes are counted in the chunk's length. The reader must end behind them, not
    // behind the last record it understood.
    Bytes payload = Layout().U32(kN).U32(1).Road(0, "A").U32(1).Cell(1, 1, 1, 0, 1).U32(0).bytes;
    payload.insert(payload.end(), {1, 2, 3, 4, 5});
    const Bytes chunk = Chunk(payload);
    CRoadNetwork net;
    net.SetGridSize(kN);
    const ReadResult r = ReadInto(net, chunk);
    ASSERT_EQ(r.result, 0) << r.error;
    EXPECT_EQ(r.offset, chunk.size());
    EXPECT_EQ(net.RoadAt(1, 1), 0);
}

TEST(RoadNetworkTest, EveryTruncationAndDamagedCountFailsCleanly)
{
    const Bytes chunk = WriteBytes(MakeFixture());
    // Cuts at every size from 0 to one byte short. The header is either incomplete or promises
    // more payload than is left.
    for (std::size_t size = 0; size < chunk.size(); ++size) {
        const Bytes cut(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(size));
        CRoadNetwork net = MakeFixture();
        const ReadResult r = ReadInto(net, cut);
        ASSERT_EQ(r.result, -1) << "cut at " << size;
        ASSERT_TRUE(r.readerOk);
        ASSERT_TRUE(IsEmptyOfSize(net, kN));
    }

    // The payload cut short with a length that agrees: every field must be
    // found missing by the parser itself.
    const Bytes payload(chunk.begin() + 12, chunk.end());
    for (std::size_t size = 0; size < payload.size(); ++size) {
        const Bytes cut = Chunk(Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(size)));
        CRoadNetwork net = MakeFixture();
        const ReadResult r = ReadInto(net, cut);
        ASSERT_EQ(r.result, -1) << "payload cut at " << size;
        ASSERT_EQ(r.offset, cut.size());
        ASSERT_TRUE(IsEmptyOfSize(net, kN));
    }

    // Counts at 16 (roads), 16 + 4 + 88 (cells), then the placements.
    const std::size_t counts[] = {16, 108, 108 + 4 + 45};
    // Values from 65 up must fail at each of the three places: 65 roads or placements need more
    // bytes than the payload has, and 65 cells exceed the 64 of the grid. With 4 or 6 the parser
    // may take following bytes for records, so either result is accepted as long as the network is
    // consistent or empty.
    const uint32_t values[] = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x10000, 4097, 1025, 65, 6, 4};
    for (std::size_t at : counts) {
        for (uint32_t value : values) {
            Bytes damaged = chunk;
            PutU32(damaged, at, value);
            CRoadNetwork net;
            net.SetGridSize(kN);
            const ReadResult r = ReadInto(net, damaged);
            SCOPED_TRACE(testing::Message() << "count at " << at << " = " << value);
            if (r.result == 0)
                ExpectConsistent(net);
            else
                EXPECT_TRUE(IsEmptyOfSize(net, kN));
            if (value > 6) {
                EXPECT_EQ(r.result, -1);
            }
        }
    }
}

TEST(RoadNetworkTest, RandomDamageNeverBreaksTheNetwork)
{
    const Bytes chunk = WriteBytes(MakeFixture());
    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated. The
    // low eight bits are dropped because they repeat after short periods in a generator of this
    // kind.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    int succeeded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = chunk;
        // One to three bytes are overwritten, all from offset 12 on. The header stays intact, so
        // the damage reaches the payload parser instead of being refused at the tag or length.
        const int flips = 1 + static_cast<int>(next() % 3);
        for (int f = 0; f < flips; ++f)
            damaged[12 + next() % (damaged.size() - 12)] = static_cast<uint8_t>(next());
        CRoadNetwork net;
        net.SetGridSize(kN);
        const ReadResult r = ReadInto(net, damaged);
        ASSERT_TRUE(r.readerOk);
        if (r.result == 0) {
            ++succeeded;
            ExpectConsistent(net);
        } else {
            ASSERT_TRUE(IsEmptyOfSize(net, kN));
        }
        // Failures inside ExpectConsistent do not end this test, so the loop stops here and names
        // the round.
        if (HasFailure())
            FAIL() << "round " << round;
    }
    // At least one damaged chunk must still read, or the consistency check would never have run.
    EXPECT_GT(succeeded, 0);
}

TEST(RoadNetworkTest, CopyToWorld512KeepsCellsInTheTopLeftCorner)
{
    CRoadNetwork net;
    net.SetGridSize(256);
    net.GetRoad(4)->MarkUsed("Set");
    PaintCell(net, 4, 10, 20, kRoadCellPainted | kRoadCellHasPiece, 0x2001);
    PaintCell(net, 4, 255, 255, kRoadCellAdded);
    net.AppendPlacement(MakePlacement(4, 1, "Piece", 10, 20));

    CRoadNetwork large;
    // The row stride changes, so cells cannot be copied as one block: column 10, row 20 moves from
    // index 5130 to 10250. Its column and row stay the same, which is why roads and placements
    // carry over unchanged.
    net.CopyToWorld512(large);
    EXPECT_EQ(large.GetGridSize(), 512);
    EXPECT_EQ(large.RoadAt(10, 20), 4);
    EXPECT_EQ(large.CellFlags()[20 * 512 + 10], kRoadCellPainted | kRoadCellHasPiece);
    EXPECT_EQ(large.PieceCells()[20 * 512 + 10], 0x2001);
    EXPECT_EQ(large.RoadAt(255, 255), 4);
    // The new columns on the right and the same column 256 rows further down must be free, so the
    // old grid appears once and is not repeated.
    for (int column = 256; column < 512; ++column)
        ASSERT_EQ(large.RoadAt(column, 20), -1);
    EXPECT_EQ(large.RoadAt(10, 276), -1);
    EXPECT_EQ(*large.GetRoad(4), *net.GetRoad(4));
    EXPECT_EQ(large.Placements(), net.Placements());
    ExpectConsistent(large);

    // In place, as the track enlarges its own network.
    CRoadNetwork self = net;
    self.CopyToWorld512(self);
    EXPECT_TRUE(self.Equals(large));

    // A grid larger than 512 does not fit. The target is emptied at size 512 rather than given a
    // cropped copy, and its former content does not survive.
    CRoadNetwork tooLarge;
    tooLarge.SetGridSize(600);
    tooLarge.GetRoad(0)->MarkUsed("X");
    PaintCell(tooLarge, 0, 1, 1, kRoadCellPainted);
    tooLarge.CopyToWorld512(large);
    EXPECT_TRUE(IsEmptyOfSize(large, 512));
}

TEST(RoadNetworkTest, CopyFromEqualsAndRoadAt)
{
    const CRoadNetwork net = MakeFixture();
    CRoadNetwork copy;
    // The different size set before the copy shows that CopyFrom takes over the source's size.
    // Copying an object onto itself must leave it unchanged.
    copy.SetGridSize(256);
    copy.CopyFrom(net);
    EXPECT_EQ(copy.GetGridSize(), kN);
    EXPECT_TRUE(copy.Equals(net));
    copy.CopyFrom(copy);
    EXPECT_TRUE(copy.Equals(net));

    // Each step alters one thing in a new copy: a cell flag, a placement field, a road name, the
    // number of placements. Equals has to notice each of them by itself.
    CRoadNetwork changed = net;
    changed.CellFlags()[0 * kN + 1] ^= kRoadCellRowStep;
    EXPECT_FALSE(changed.Equals(net));
    changed = net;
    changed.Placements()[2].refitted = 0;
    EXPECT_FALSE(changed.Equals(net));
    changed = net;
    changed.GetRoad(3)->paintSetName = "Other";
    EXPECT_FALSE(changed.Equals(net));
    changed = net;
    changed.Placements().pop_back();
    EXPECT_FALSE(changed.Equals(net));

    // RoadAt gives the slot, not the stored id, so 0 is a valid road. No road, a position outside
    // the grid and a network without grids all give -1.
    EXPECT_EQ(net.RoadAt(1, 0), 3);
    EXPECT_EQ(net.RoadAt(7, 7), 0);
    EXPECT_EQ(net.RoadAt(0, 0), -1);
    EXPECT_EQ(net.RoadAt(-1, 0), -1);
    EXPECT_EQ(net.RoadAt(kN, 0), -1);
    EXPECT_EQ(CRoadNetwork().RoadAt(0, 0), -1);

    // Copying an unsized network gives an unsized, empty one.
    CRoadNetwork unsized;
    copy.CopyFrom(unsized);
    EXPECT_EQ(copy.GetGridSize(), 0);
    EXPECT_FALSE(copy.HasGrids());
    EXPECT_FALSE(copy.HasUsedRoad());
    EXPECT_EQ(copy.GetPlacementCount(), 0);
    EXPECT_TRUE(copy.Equals(unsized));

    // Re-sizing to the same size still clears.
    CRoadNetwork cleared = net;
    cleared.SetGridSize(kN);
    EXPECT_TRUE(IsEmptyOfSize(cleared, kN));
    EXPECT_FALSE(cleared.HasUsedRoad());
    EXPECT_TRUE(net.HasUsedRoad());
}

TEST(RoadNetworkTest, RefreshPieceNames)
{
    CRoadNetwork net = MakeFixture();
    net.AppendPlacement(MakePlacement(9, 2, "FreeRoad", 0, 0)); // road slot 9 is free
    net.AppendPlacement(MakePlacement(0, 4, "Keep", 0, 0));
    const PieceNameLookup lookup = [](std::string_view set, int piece) {
        if (set == "Country Road" && piece == 2)
            return std::string(45, 'b');
        return std::string();
    };
    // Only the first placement gets a new name, cut from 45 to 39 characters, so the result is 1.
    // The others keep theirs: the assembled T and the unresolved piece have no index to look up,
    // one sits on a free road, and for piece 4 the lookup returns nothing.
    EXPECT_EQ(net.RefreshPieceNames(lookup), 1);
    EXPECT_EQ(net.Placements()[0].pieceName, std::string(39, 'b'));
    EXPECT_EQ(net.Placements()[1].pieceName, "");
    EXPECT_EQ(net.Placements()[2].pieceName, "Missing");
    EXPECT_EQ(net.Placements()[3].pieceName, "FreeRoad");
    EXPECT_EQ(net.Placements()[4].pieceName, "Keep");
    EXPECT_EQ(net.RefreshPieceNames(nullptr), 0);
}

TEST(RoadNetworkTest, PlacementTableHoldsAtMost4096)
{
    CRoadNetwork net;
    net.SetGridSize(kN);
    // Default placements are accepted here, so appending checks the room in the table and not the
    // content. The first one past the limit is refused and the count stays.
    for (int i = 0; i < CRoadNetwork::kMaxPlacements; ++i)
        ASSERT_TRUE(net.AppendPlacement(PiecePlacement{}));
    EXPECT_FALSE(net.AppendPlacement(PiecePlacement{}));
    EXPECT_EQ(net.GetPlacementCount(), CRoadNetwork::kMaxPlacements);
}

// Setting the size empties a network, of the same size or another, and keeps
// the memory of grids that have the room.
TEST(RoadNetworkTest, SettingTheSizeEmptiesTheNetwork)
{
    // Same size, smaller and larger. Each time the network then goes back to kN and must read the
    // chunk exactly as a new one does, with nothing left from its earlier use.
    for (int n : {kN, kN / 2, kN * 2}) {
        SCOPED_TRACE(n);
        CRoadNetwork net = MakeFixture();
        ASSERT_FALSE(IsEmptyOfSize(net, kN));
        net.SetGridSize(n);
        EXPECT_EQ(net.GetGridSize(), n);
        EXPECT_TRUE(IsEmptyOfSize(net, n));
        EXPECT_FALSE(net.HasUsedRoad());
        // A network reused for a read holds what a new one reads.
        const Bytes chunk = WriteBytes(MakeFixture());
        CRoadNetwork fresh;
        fresh.SetGridSize(kN);
        net.SetGridSize(kN);
        EXPECT_EQ(ReadInto(net, chunk).result, 0);
        EXPECT_EQ(ReadInto(fresh, chunk).result, 0);
        EXPECT_TRUE(net.Equals(fresh));
    }
    // Size 0 is the unsized state: no grids at all, rather than grids without cells.
    CRoadNetwork net;
    net.SetGridSize(0);
    EXPECT_EQ(net.GetGridSize(), 0);
    EXPECT_FALSE(net.HasGrids());
}

TEST(RoadNetworkTest, SettingTheGridSizeEmptiesEveryGridWhetherTheSizeChangesOrNot)
{
    // Every cell of every grid written, the roads and placements used, then
    // the size set: first the same one (the grids keep their memory), then
    // another and back.
    for (int next : {kN, kN + 3, kN}) {
        SCOPED_TRACE(next);
        CRoadNetwork net;
        net.SetGridSize(kN);
        for (auto& id : net.RoadIds())
            id = 0xABCD;
        for (auto& flags : net.CellFlags())
            flags = 0xFF;
        for (auto& piece : net.PieceCells())
            piece = 0x1234;
        net.GetRoad(0)->MarkUsed("Set");
        net.AppendPlacement(MakePlacement(0, 5, "Stored5", 0, 0));
        // Remembers where the grid's memory lies. The address is compared only when the size stays
        // the same, since another size may need a new allocation.
        const uint16_t* before = net.RoadIds().data();

        net.SetGridSize(next);
        const std::size_t cells = std::size_t(next) * next;
        EXPECT_EQ(net.GetGridSize(), next);
        ASSERT_EQ(net.RoadIds().size(), cells);
        ASSERT_EQ(net.CellFlags().size(), cells);
        ASSERT_EQ(net.PieceCells().size(), cells);
        if (next == kN) {
            EXPECT_EQ(net.RoadIds().data(), before);
        }
        EXPECT_TRUE(
            std::all_of(net.RoadIds().begin(), net.RoadIds().end(), [](uint16_t v) { return v == 0; }));
        EXPECT_TRUE(
            std::all_of(net.CellFlags().begin(), net.CellFlags().end(), [](uint8_t v) { return v == 0; }));
        EXPECT_TRUE(
            std::all_of(net.PieceCells().begin(), net.PieceCells().end(), [](uint16_t v) { return v == 0; }));
        EXPECT_FALSE(net.HasUsedRoad());
        EXPECT_EQ(net.GetPlacementCount(), 0);
        // The written bytes must equal the empty chunk of the new size, which shows that no road,
        // cell or placement is left for the writer to find.
        EXPECT_EQ(WriteBytes(net), [&] {
            platform::ByteWriter empty;
            WriteEmptyRoadNetworkChunk(empty, next);
            return empty.Take();
        }());
    }
}
