/*
 * Holds a square world's roads as three parallel cell grids, a fixed table of road slots and a
 * list of placements, and turns them into a chunk and back. A grid cell stores slot + 1, so 0
 * means no road; SetGridSize sizes the grids together, and the other methods rely on that. Write
 * collects the payload in its own buffer, because the header in front carries its length. Read
 * needs the grid size set beforehand, empties the network, checks the header and passes the
 * payload to ParsePayload, which drops single bad cells or placements but fails on bad counts or
 * road slots. Piece indices, road boxes and cell counts are not stored: the caller's lookups
 * translate names, and ParsePayload rebuilds the rest from the cells it accepts.
 */
#include "roads/RoadNetwork.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kChunkTag = "OMRN";
constexpr std::size_t kFixedNameBytes = 40;
// Room in a chunk beyond its cell records: header words, 1,024 roads and
// 4,096 placements.
constexpr uint64_t kChunkFixedAllowance = 438'288;

// Leaves room for the NUL in a 40-byte name field: 39 characters at most, and shorter text
// unchanged. It cuts by length alone and does not stop at a NUL inside the text.
std::string CutName(std::string_view text)
{
    return std::string(text.substr(0, kFixedNameBytes - 1));
}

// The largest payload Read accepts: 9 bytes for each cell of a full world plus the fixed part, in
// 64 bits so the product does not wrap. For n = 512 that is 9 x 262,144 + 438,288 = 2,797,584. The
// fixed part needs 16 + 1,024 x 44 + 4,096 x 80 = 372,752 bytes, so 65,536 are spare.
uint64_t MaxPayloadLength(int n)
{
    return 9ull * static_cast<uint64_t>(n) * static_cast<uint64_t>(n) + kChunkFixedAllowance;
}

// Tag, version and payload length take 4 bytes each, which makes up the 12 of kChunkHeaderBytes
// that Read takes off first.
void WriteChunk(platform::ByteWriter& out, const platform::ByteWriter& payload)
{
    out.WriteBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kChunkTag.data()), 4));
    out.WriteU32(CRoadNetwork::kChunkVersion);
    out.WriteU32(static_cast<uint32_t>(payload.Size()));
    out.WriteBytes(payload.Bytes());
}

// Fails the payload reader unless count records of recordBytes each fit in
// what is left, so a damaged count is reported as such.
bool RecordsFit(platform::ByteReader& in, uint64_t count, std::size_t recordBytes, std::string_view what)
{
    // A 32-bit count times a record size fits in 64 bits, so a huge damaged count cannot wrap to a
    // small number and pass.
    const uint64_t needed = count * recordBytes;
    if (needed <= in.Remaining())
        return true;
    return in.Fail(std::to_string(count) + " " + std::string(what) + " need " + std::to_string(needed) +
                   " bytes, " + std::to_string(in.Remaining()) + " left");
}

} // namespace

// The name must not be a view of this slot's own paintSetName, because the reset comes before the
// copy.
void PaintedRoad::MarkUsed(std::string_view name)
{
    *this = PaintedRoad{};
    inUse = 1;
    paintSetName = CutName(name);
    // The box starts inside out, so the first GrowBox sets all four edges: a first cell at column
    // 5, row 7 gives 5..5 and 7..7.
    minColumn = kEmptyMin;
    minRow = kEmptyMin;
    maxColumn = kEmptyMax;
    maxRow = kEmptyMax;
}

// Widens the box only; cellCount is the caller's to keep, as ParsePayload does right after the
// call. The box never shrinks here.
void PaintedRoad::GrowBox(int column, int row)
{
    minColumn = std::min(minColumn, column);
    minRow = std::min(minRow, row);
    maxColumn = std::max(maxColumn, column);
    maxRow = std::max(maxRow, row);
}

// Empties the network in every case, even when n is the current size; Read uses this to clear a
// half-read network.
void CRoadNetwork::SetGridSize(int n)
{
    gridSize_ = std::max(n, 0);
    // Grids that have the room keep their memory: emptying a network or
    // reading one of the same size takes no fresh pages.
    const std::size_t cells = static_cast<std::size_t>(gridSize_) * static_cast<std::size_t>(gridSize_);
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    auto release = [this] {
        std::vector<uint16_t>().swap(roadIds_);
        std::vector<uint8_t>().swap(cellFlags_);
        std::vector<uint16_t>().swap(pieceCells_);
    };
    if (cells == 0) {
        // All three sizes are compared, since one clear length is used for all three grids.
        release();
    } else if (roadIds_.size() == cells && cellFlags_.size() == cells && pieceCells_.size() == cells) {
        // Empty road cells are all zero bytes: a network of the same size is
        // emptied in place with one clear of each grid.
        std::memset(roadIds_.data(), 0, cells * sizeof(roadIds_[0]));
        std::memset(cellFlags_.data(), 0, cells * sizeof(cellFlags_[0]));
        std::memset(pieceCells_.data(), 0, cells * sizeof(pieceCells_[0]));
    } else {
        try {
            roadIds_.assign(cells, 0);
            cellFlags_.assign(cells, 0);
            pieceCells_.assign(cells, 0);
        } catch (...) {
            // No grids rather than grids of different sizes.
            release();
            // gridSize_ already holds the new size here while HasGrids is false, so a size above 0
            // does not prove that grids exist. That is why CopyFrom, Equals, RoadAt and Write test
            // HasGrids as well.
            throw;
        }
    }
    roads_.fill(PaintedRoad{});
    placements_.clear();
}

bool CRoadNetwork::HasUsedRoad() const
{
    return std::any_of(roads_.begin(), roads_.end(), [](const PaintedRoad& r) { return r.inUse != 0; });
}

PaintedRoad* CRoadNetwork::GetRoad(int slot)
{
    return slot >= 0 && slot < kMaxRoads ? &roads_[static_cast<std::size_t>(slot)] : nullptr;
}

const PaintedRoad* CRoadNetwork::GetRoad(int slot) const
{
    return slot >= 0 && slot < kMaxRoads ? &roads_[static_cast<std::size_t>(slot)] : nullptr;
}

// Takes any number, since GetRoad gives null outside the table. Write, ParsePayload and
// RefreshPieceNames rely on this: they test a placement's road here and then index roads_
// directly.
bool CRoadNetwork::IsRoadInUse(int slot) const
{
    const PaintedRoad* road = GetRoad(slot);
    return road && road->inUse != 0;
}

bool CRoadNetwork::AppendPlacement(const PiecePlacement& placement)
{
    if (GetPlacementCount() >= kMaxPlacements)
        return false;
    placements_.push_back(placement);
    return true;
}

void CRoadNetwork::CopyFrom(const CRoadNetwork& other)
{
    if (&other == this)
        return;
    // Matching grids are left alone, as they are overwritten below; otherwise SetGridSize makes
    // them the source's size first.
    if (other.gridSize_ != gridSize_ || !HasGrids())
        SetGridSize(other.gridSize_);
    if (gridSize_ > 0) {
        // A source can have a size but no grids, after a failed allocation. Its cells then count
        // as empty and this network keeps its own zeroed grids.
        if (other.HasGrids()) {
            roadIds_ = other.roadIds_;
            cellFlags_ = other.cellFlags_;
            pieceCells_ = other.pieceCells_;
        } else {
            std::fill(roadIds_.begin(), roadIds_.end(), uint16_t{0});
            std::fill(cellFlags_.begin(), cellFlags_.end(), uint8_t{0});
            std::fill(pieceCells_.begin(), pieceCells_.end(), uint16_t{0});
        }
    }
    // Also for an unsized source, so a copy never keeps this network's roads.
    roads_ = other.roads_;
    placements_ = other.placements_;
}

void CRoadNetwork::CopyToWorld512(CRoadNetwork& destination) const
{
    // Resizing the destination would wipe the source before it is read, so a network enlarged into
    // itself goes through a temporary.
    if (&destination == this) {
        CRoadNetwork enlarged;
        CopyToWorld512(enlarged);
        destination = std::move(enlarged);
        return;
    }
    constexpr int kLarge = 512;
    // Emptying comes first, so the early return leaves an empty 512 world and the cells beyond the
    // copied corner are zero.
    destination.SetGridSize(kLarge);
    const int n = gridSize_;
    if (!HasGrids() || n <= 0 || n > kLarge)
        return;
    // Copied row by row because the row length changes: column 3, row 2 of a 256 world moves from
    // index 2 x 256 + 3 = 515 to 2 x 512 + 3 = 1,027.
    for (int row = 0; row < n; ++row) {
        const auto from = static_cast<std::size_t>(row) * static_cast<std::size_t>(n);
        const auto to = static_cast<std::size_t>(row) * kLarge;
        const auto count = static_cast<std::size_t>(n);
        std::copy_n(roadIds_.begin() + static_cast<std::ptrdiff_t>(from), count,
                    destination.roadIds_.begin() + static_cast<std::ptrdiff_t>(to));
        std::copy_n(cellFlags_.begin() + static_cast<std::ptrdiff_t>(from), count,
                    destination.cellFlags_.begin() + static_cast<std::ptrdiff_t>(to));
        std::copy_n(pieceCells_.begin() + static_cast<std::ptrdiff_t>(from), count,
                    destination.pieceCells_.begin() + static_cast<std::ptrdiff_t>(to));
    }
    // Road boxes and placement corners are columns and rows, which stay the same in the top-left
    // corner, so they need no shifting.
    destination.roads_ = roads_;
    destination.placements_ = placements_;
}

// Compares storage, not looks: the same roads in other slots, or the same placements in another
// order, count as different. A network with a size but no grids equals nothing, not even itself.
bool CRoadNetwork::Equals(const CRoadNetwork& other) const
{
    if (gridSize_ != other.gridSize_ || GetPlacementCount() != other.GetPlacementCount())
        return false;
    if (gridSize_ > 0) {
        if (!HasGrids() || !other.HasGrids())
            return false;
        if (roadIds_ != other.roadIds_ || cellFlags_ != other.cellFlags_ || pieceCells_ != other.pieceCells_)
            return false;
    }
    return roads_ == other.roads_ && placements_ == other.placements_;
}

int CRoadNetwork::RoadAt(int column, int row) const
{
    if (!HasGrids() || column < 0 || row < 0 || column >= gridSize_ || row >= gridSize_)
        return -1;
    const uint16_t id = roadIds_[static_cast<std::size_t>(row) * static_cast<std::size_t>(gridSize_) +
                                 static_cast<std::size_t>(column)];
    return id == 0 ? -1 : id - 1;
}

// Works in two passes over the placements, because their count stands before their records: the
// first settles the names and counts them, the second writes. Nothing reaches `out` until the
// payload is complete.
int CRoadNetwork::Write(platform::ByteWriter& out, const PieceNameLookup& lookup) const
{
    const int n = gridSize_;
    // Cell records hold 16-bit columns and rows.
    if (n <= 0 || !HasGrids() || n > 0xFFFF)
        return -1;

    // Runs parallel to placements_; an empty entry marks a placement that is left out of the
    // chunk.
    std::vector<std::string> names(placements_.size());
    uint32_t placementCount = 0;
    for (std::size_t i = 0; i < placements_.size(); ++i) {
        const PiecePlacement& p = placements_[i];
        if (!IsRoadInUse(p.road))
            continue;
        std::string name;
        if (p.pieceIndex == kPieceAssembledT) {
            name = kAssembledTMarkerName;
        } else if (p.pieceIndex == kPieceUnresolved) {
            // The stored name is written back unchanged, so a piece its set does not know yet
            // survives saving and can be resolved later.
            name = p.pieceName;
        } else if (p.pieceIndex >= 0) {
            // The set's current name for the index comes first; the name kept in the placement
            // stands in when there is no lookup or it has no answer.
            if (lookup)
                name = lookup(roads_[static_cast<std::size_t>(p.road)].paintSetName, p.pieceIndex);
            if (name.empty())
                name = p.pieceName;
        }
        // The field holds 39 characters, and a NUL ends the name early.
        name = CutName(name.c_str());
        // Counted after the cut, with the same emptiness test as the writing loop, so the count
        // matches the records. A name that starts with a NUL is left out too.
        placementCount += name.empty() ? 0 : 1;
        names[i] = std::move(name);
    }

    uint32_t roadCount = 0;
    for (const PaintedRoad& road : roads_)
        roadCount += road.inUse != 0 ? 1 : 0;
    // Counted from roadIds_ with the test the cell loop uses, not from the roads' cellCount, so
    // the count agrees with the records that follow.
    const auto cellCount = static_cast<uint32_t>(
        std::count_if(roadIds_.begin(), roadIds_.end(), [](uint16_t id) { return id != 0; }));

    platform::ByteWriter payload;
    payload.WriteU32(static_cast<uint32_t>(n));
    payload.WriteU32(roadCount);
    for (int slot = 0; slot < kMaxRoads; ++slot) {
        const PaintedRoad& road = roads_[static_cast<std::size_t>(slot)];
        if (road.inUse == 0)
            continue;
        // The slot number is stored, not just the order, because cells and placements refer to it
        // and free slots are skipped.
        payload.WriteU32(static_cast<uint32_t>(slot));
        payload.WriteFixedString(road.paintSetName.c_str(), kFixedNameBytes);
    }
    payload.WriteU32(cellCount);
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(n) +
                                   static_cast<std::size_t>(column);
            if (roadIds_[at] == 0)
                continue;
            const uint8_t flags = cellFlags_[at];
            payload.WriteU16(static_cast<uint32_t>(column));
            payload.WriteU16(static_cast<uint32_t>(row));
            payload.WriteU16(roadIds_[at]);
            // A piece cell means nothing without its flag, so 0 is written in place of a leftover
            // value.
            payload.WriteU16((flags & kRoadCellHasPiece) != 0 ? pieceCells_[at] : 0);
            payload.WriteU8(flags);
        }
    }
    payload.WriteU32(placementCount);
    for (std::size_t i = 0; i < placements_.size(); ++i) {
        if (names[i].empty())
            continue;
        const PiecePlacement& p = placements_[i];
        // Ten 32-bit words and a 40-byte name make the 80 bytes of kPlacementRecordBytes;
        // ParsePayload picks the words out by position, so their order is fixed.
        payload.WriteS32(p.road);
        payload.WriteS32(p.key.sideMask);
        for (int32_t start : p.key.armStart)
            payload.WriteS32(start);
        payload.WriteS32(p.userChosen);
        payload.WriteS32(p.refitted);
        payload.WriteS32(p.cornerColumn);
        payload.WriteS32(p.cornerRow);
        payload.WriteFixedString(names[i], kFixedNameBytes);
    }
    WriteChunk(out, payload);
    return 0;
}

// Writes what Write gives for an empty network of that size, without allocating grids: 12 header
// bytes and 16 payload bytes.
int WriteEmptyRoadNetworkChunk(platform::ByteWriter& out, int gridSize)
{
    if (gridSize <= 0)
        return -1;
    platform::ByteWriter payload;
    payload.WriteU32(static_cast<uint32_t>(gridSize));
    payload.WriteU32(0); // roads
    payload.WriteU32(0); // cells
    payload.WriteU32(0); // placements
    WriteChunk(out, payload);
    return 0;
}

int CRoadNetwork::Read(platform::ByteReader& in, const PieceIndexLookup& lookup, int* badCount,
                       std::string* error)
{
    if (badCount)
        *badCount = 0;
    // Returns -1 so that each failing path can report its reason and leave in one statement.
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return -1;
    };
    const int n = gridSize_;
    if (n <= 0)
        return fail("The road network has no grid to read into");
    if (!in.Ok())
        return fail("The road network could not be read: " + in.Error());

    // Emptied before anything is read, so every failure leaves an empty
    // network of the track's size.
    SetGridSize(n);

    const std::size_t start = in.Offset();
    // Lengths are tested before taking bytes, so a short file does not put the caller's reader
    // into its failed state.
    if (in.Remaining() < kChunkHeaderBytes) {
        return fail("Road network chunk header cut off at offset " + std::to_string(start) + ": " +
                    std::to_string(kChunkHeaderBytes) + " bytes needed, " + std::to_string(in.Remaining()) +
                    " left");
    }
    std::span<const uint8_t> header;
    in.Take(kChunkHeaderBytes, header);
    platform::ByteReader headerReader(header);
    std::array<uint8_t, 4> tag{};
    uint32_t version = 0;
    uint32_t length = 0;
    headerReader.ReadBytes(tag);
    headerReader.ReadU32(version);
    headerReader.ReadU32(length);
    // A damaged header whose length fits the bytes left is stepped over, so
    // that what follows the chunk (the ground pattern) can still be read. A
    // ground-pattern tag here means the file has no road chunk at all.
    const bool stepOver = length <= in.Remaining() && std::memcmp(tag.data(), "OMGP", tag.size()) != 0;
    // Used for a wrong tag or an oversized length. Going back to the start lets the caller try the
    // same bytes as another chunk.
    auto leaveChunk = [&] {
        if (stepOver)
            in.Skip(length);
        else
            in.Seek(start);
    };
    if (std::memcmp(tag.data(), kChunkTag.data(), tag.size()) != 0) {
        leaveChunk();
        return fail("No road network chunk (tag \"OMRN\") at offset " + std::to_string(start));
    }
    if (length > MaxPayloadLength(n)) {
        leaveChunk();
        return fail("Road network chunk length " + std::to_string(length) + " is above the limit of " +
                    std::to_string(MaxPayloadLength(n)) + " bytes for a world of " + std::to_string(n) +
                    " cells");
    }
    if (length > in.Remaining()) {
        // Noted before the Seek, which changes how much remains.
        const std::size_t left = in.Remaining();
        in.Seek(start);
        return fail("Road network chunk cut off: " + std::to_string(length) + " payload bytes needed, " +
                    std::to_string(left) + " left");
    }
    std::span<const uint8_t> payloadBytes;
    // The payload is taken before the version is checked, so an unsupported version still leaves
    // the reader behind the chunk.
    in.Take(length, payloadBytes);
    if (version != kChunkVersion)
        return fail("Road network chunk version " + std::to_string(version) + " is not supported");

    // A reader of its own keeps parse errors away from the caller's reader and stops damaged
    // records from running into the next chunk.
    platform::ByteReader payload(payloadBytes);
    int bad = 0;
    if (ParsePayload(payload, lookup, bad) != 0) {
        // Clears the roads, cells and placements that were accepted before the damage was met.
        SetGridSize(n);
        return fail("Road network chunk damaged: " + payload.Error());
    }
    if (badCount)
        *badCount = bad;
    return 0;
}

// Expects an emptied network, since duplicates are found by looking at what is already filled in.
// Roads must be parsed before cells, and cells before placements, because each step checks against
// the one before. Returns -1 with the reason in the reader, and counts dropped records in `bad`.
int CRoadNetwork::ParsePayload(platform::ByteReader& in, const PieceIndexLookup& lookup, int& bad)
{
    const int n = gridSize_;
    const auto un = static_cast<uint32_t>(n);

    uint32_t gridSize = 0;
    if (!in.ReadU32(gridSize))
        return -1;
    if (gridSize != un) {
        in.Fail("grid size " + std::to_string(gridSize) + " does not match the world's " + std::to_string(n));
        return -1;
    }

    uint32_t roadCount = 0;
    if (!in.ReadU32(roadCount))
        return -1;
    if (roadCount > static_cast<uint32_t>(kMaxRoads)) {
        in.Fail(std::to_string(roadCount) + " roads, at most " + std::to_string(kMaxRoads) + " allowed");
        return -1;
    }
    if (!RecordsFit(in, roadCount, kRoadRecordBytes, "road records"))
        return -1;
    for (uint32_t i = 0; i < roadCount; ++i) {
        uint32_t slot = 0;
        std::string name;
        // Only the last read of a record is tested; RecordsFit has already made sure that the
        // bytes of all records are there.
        in.ReadU32(slot);
        if (!in.ReadFixedString(kFixedNameBytes, name))
            return -1;
        if (slot >= static_cast<uint32_t>(kMaxRoads)) {
            in.Fail("road slot " + std::to_string(slot) + " out of range");
            return -1;
        }
        PaintedRoad& road = roads_[slot];
        // Fatal, unlike a doubled cell: cells name their road by slot, so two roads in one slot
        // could not be told apart.
        if (road.inUse != 0) {
            in.Fail("road slot " + std::to_string(slot) + " given twice");
            return -1;
        }
        road.MarkUsed(name);
    }

    uint32_t cellCount = 0;
    if (!in.ReadU32(cellCount))
        return -1;
    // Multiplied in 64 bits, as n x n can exceed 32 bits.
    if (static_cast<uint64_t>(cellCount) > static_cast<uint64_t>(un) * un) {
        in.Fail(std::to_string(cellCount) + " cells, more than a world of " + std::to_string(n) +
                " cells holds");
        return -1;
    }
    if (!RecordsFit(in, cellCount, kCellRecordBytes, "cell records"))
        return -1;
    for (uint32_t i = 0; i < cellCount; ++i) {
        uint16_t column = 0;
        uint16_t row = 0;
        uint16_t id = 0;
        uint16_t piece = 0;
        uint8_t flags = 0;
        in.ReadU16(column);
        in.ReadU16(row);
        in.ReadU16(id);
        in.ReadU16(piece);
        if (!in.ReadU8(flags))
            return -1;
        // The id tests must come before the table lookup: they keep id - 1 within slots 0..1023. A
        // cell must also belong to a road listed above and be marked as painted or added.
        if (column >= un || row >= un || id == 0 || id > kMaxRoads || roads_[id - 1u].inUse == 0 ||
            (flags & (kRoadCellPainted | kRoadCellAdded)) == 0) {
            ++bad;
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(row) * un + column;
        // The first record for a cell wins; later ones are dropped and counted, so no cell is
        // counted for two roads.
        if (roadIds_[at] != 0) {
            ++bad;
            continue;
        }
        roadIds_[at] = id;
        // Bits outside the known flags are dropped, so they do not come back out in the next
        // Write.
        cellFlags_[at] = static_cast<uint8_t>(flags & kRoadCellStoredFlags);
        pieceCells_[at] = (flags & kRoadCellHasPiece) != 0 ? piece : 0;
        PaintedRoad& road = roads_[id - 1u];
        road.GrowBox(column, row);
        ++road.cellCount;
    }

    uint32_t placementCount = 0;
    if (!in.ReadU32(placementCount))
        return -1;
    if (placementCount > static_cast<uint32_t>(kMaxPlacements)) {
        in.Fail(std::to_string(placementCount) + " placements, at most " + std::to_string(kMaxPlacements) +
                " allowed");
        return -1;
    }
    if (!RecordsFit(in, placementCount, kPlacementRecordBytes, "placement records"))
        return -1;
    for (uint32_t i = 0; i < placementCount; ++i) {
        // Word 0 is the road, 1 the side mask, 2 to 5 the arm starts, 6 and 7 the userChosen and
        // refitted values, 8 and 9 the corner.
        std::array<int32_t, 10> words{};
        for (int32_t& w : words)
            in.ReadS32(w);
        std::string name;
        if (!in.ReadFixedString(kFixedNameBytes, name))
            return -1;
        name = CutName(name);
        const int32_t road = words[0];
        const int32_t cornerColumn = words[8];
        const int32_t cornerRow = words[9];
        if (!IsRoadInUse(road) || cornerColumn < 0 || cornerColumn >= n || cornerRow < 0 || cornerRow >= n ||
            name.empty()) {
            ++bad;
            continue;
        }
        PiecePlacement p;
        p.road = road;
        p.key.sideMask = words[1];
        for (std::size_t k = 0; k < 4; ++k)
            p.key.armStart[k] = words[2 + k];
        p.userChosen = words[6];
        p.refitted = words[7];
        p.cornerColumn = cornerColumn;
        p.cornerRow = cornerRow;
        // The marker is not looked up in the set, and pieceName stays empty for such a placement.
        if (name == kAssembledTMarkerName) {
            p.pieceIndex = kPieceAssembledT;
        } else {
            // Without a lookup or a match the placement is kept as unresolved together with its
            // name, not counted as bad.
            const int index = lookup ? lookup(roads_[static_cast<std::size_t>(road)].paintSetName, name) : -1;
            p.pieceIndex = index >= 0 ? index : kPieceUnresolved;
            p.pieceName = std::move(name);
        }
        placements_.push_back(std::move(p));
    }

    // A road whose cells were all dropped is no road, and pieces of a road
    // that is gone have nothing to stand on.
    for (PaintedRoad& road : roads_) {
        // Must follow the cell loop, when cellCount is final. A road whose two cells were bad and
        // which has one good placement adds 2 + 1 + 1 = 4 to the count.
        if (road.inUse != 0 && road.cellCount == 0) {
            road = PaintedRoad{};
            ++bad;
        }
    }
    // Runs backwards so that erasing an entry does not shift those still to be visited; the rest
    // keep their order.
    for (std::size_t i = placements_.size(); i-- > 0;) {
        if (!IsRoadInUse(placements_[i].road)) {
            placements_.erase(placements_.begin() + static_cast<std::ptrdiff_t>(i));
            ++bad;
        }
    }
    return 0;
}

// Brings the stored names up to date so that Write has a good one to fall back on. Assembled Ts
// and unresolved placements have negative indices and are passed over.
int CRoadNetwork::RefreshPieceNames(const PieceNameLookup& lookup)
{
    if (!lookup)
        return 0;
    int stored = 0;
    for (PiecePlacement& p : placements_) {
        if (p.pieceIndex < 0 || !IsRoadInUse(p.road))
            continue;
        const std::string name = lookup(roads_[static_cast<std::size_t>(p.road)].paintSetName, p.pieceIndex);
        // An unknown index keeps its old name instead of losing it.
        if (name.empty())
            continue;
        p.pieceName = CutName(name);
        // Counts names stored, including those that were already the same.
        ++stored;
    }
    return stored;
}
