#pragma once

// Every road and paint area the user painted with Rozoz-I-Dizuv on one track:
// which terrain cell belongs to which road, which tile the solver put on each
// cell, and which piece of the road's paint set was chosen at each end, bend
// and junction. The track owns one network sized to its world; the view and
// the painter work on copies. The project file stores it as the "OMRN" chunk.

#include "platform/ByteReader.h"
#include "roads/TileRequest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Per-cell flags of the road network.
enum RoadCellFlag : uint8_t
{
    kRoadCellPainted = 0x01,    // painted by a stroke
    kRoadCellAdded = 0x02,      // made part of the road by the solver
    kRoadCellColumnStep = 0x04, // the stroke reached it by a step along its column
    kRoadCellRowStep = 0x08,    // the stroke reached it by a step along its row
    kRoadCellHasPiece = 0x10,   // the piece cell grid holds the solver's tile
    kRoadCellStoredFlags = 0x1F,
};

// Piece indices of a placement that are not pieces of the set.
constexpr int32_t kPieceAssembledT = -2; // a T made of two turn pieces
constexpr int32_t kPieceUnresolved = -3; // the stored name is not (yet) a piece of the set

// The name under which an Assembled T is stored: 0x01 then "assembled T".
inline constexpr std::string_view kAssembledTMarkerName{"\x01"
                                                        "assembled T"};

// One road slot; a slot is free while inUse is 0 (then every field is 0).
struct PaintedRoad
{
    static constexpr int kNameCapacity = 40; // 39 characters and the NUL in files
    static constexpr int32_t kEmptyMin = std::numeric_limits<int32_t>::max();
    static constexpr int32_t kEmptyMax = -1;

    uint32_t inUse = 0;
    std::string paintSetName; // at most 39 characters
    int32_t minColumn = 0;
    int32_t minRow = 0;
    int32_t maxColumn = 0;
    int32_t maxRow = 0;
    int32_t cellCount = 0;

    // A used slot with no cells yet: its box is empty.
    void MarkUsed(std::string_view name);
    void GrowBox(int column, int row);

    bool operator==(const PaintedRoad&) const = default;
};

// What a road keeps of a road-set name (39 characters), and whether two names
// come to the same set.
inline std::string_view RoadSetNameKey(std::string_view name)
{
    return name.substr(0, PaintedRoad::kNameCapacity - 1);
}
inline bool SameRoadSetName(std::string_view a, std::string_view b)
{
    return RoadSetNameKey(a) == RoadSetNameKey(b);
}

// The spot of a road to which a piece is fitted: the mask of sides with an
// arm, then the first arm's position on each side (-1 for no arm).
struct PlacementKey
{
    int32_t sideMask = 0;
    std::array<int32_t, 4> armStart{-1, -1, -1, -1};

    bool operator==(const PlacementKey&) const = default;
};

struct PiecePlacement
{
    static constexpr int kNameCapacity = 40;

    int32_t road = 0; // slot index 0..1023
    PlacementKey key;
    int32_t pieceIndex = kPieceUnresolved; // or kPieceAssembledT
    int32_t userChosen = 0;
    int32_t refitted = 0;
    int32_t cornerColumn = 0; // map cell of the piece's top-left cell
    int32_t cornerRow = 0;
    std::string pieceName; // when last resolved or read; empty for an Assembled T

    bool operator==(const PiecePlacement&) const = default;
};

// (paint set name, piece name) -> piece index, or negative when unknown.
using PieceIndexLookup = std::function<int(std::string_view paintSetName, std::string_view pieceName)>;
// (paint set name, piece index) -> piece name; empty when unknown.
using PieceNameLookup = std::function<std::string(std::string_view paintSetName, int pieceIndex)>;

class CRoadNetwork
{
public:
    static constexpr int kMaxRoads = 1024;
    static constexpr int kMaxPlacements = 4096;
    static constexpr uint32_t kChunkVersion = 1;
    static constexpr std::size_t kChunkHeaderBytes = 12;
    static constexpr std::size_t kRoadRecordBytes = 44;
    static constexpr std::size_t kCellRecordBytes = 9;
    static constexpr std::size_t kPlacementRecordBytes = 80;

    CRoadNetwork() = default;

    // Frees the grids, allocates three zeroed n x n grids and clears every
    // road and placement, whether or not n changed. n of 0 or less leaves no
    // grids and size 0.
    void SetGridSize(int n);
    int GetGridSize() const { return gridSize_; }
    bool HasGrids() const { return !roadIds_.empty(); }
    // Whether any road slot is in use.
    bool HasUsedRoad() const;

    // A whole copy; re-sizes this network first when the sizes differ.
    void CopyFrom(const CRoadNetwork& other);
    // Makes the destination a 512 network holding this one's cells in its
    // top-left corner, its roads and its placements; a network larger than
    // 512 or without grids gives an empty 512 destination.
    void CopyToWorld512(CRoadNetwork& destination) const;
    bool Equals(const CRoadNetwork& other) const;
    // The road slot of a cell, or -1 for no road, a cell outside or no grids.
    int RoadAt(int column, int row) const;

    // The three grids, row-major (row x n + column); empty without grids.
    std::span<uint16_t> RoadIds() { return roadIds_; }
    std::span<const uint16_t> RoadIds() const { return roadIds_; }
    std::span<uint8_t> CellFlags() { return cellFlags_; }
    std::span<const uint8_t> CellFlags() const { return cellFlags_; }
    std::span<uint16_t> PieceCells() { return pieceCells_; }
    std::span<const uint16_t> PieceCells() const { return pieceCells_; }

    // Null outside 0..1023.
    PaintedRoad* GetRoad(int slot);
    const PaintedRoad* GetRoad(int slot) const;
    bool IsRoadInUse(int slot) const;

    int GetPlacementCount() const { return static_cast<int>(placements_.size()); }
    // Packed in the order they were added, at most kMaxPlacements.
    std::vector<PiecePlacement>& Placements() { return placements_; }
    const std::vector<PiecePlacement>& Placements() const { return placements_; }
    // False when the table is full.
    bool AppendPlacement(const PiecePlacement& placement);

    // ---- Editing (RoadEdit.cpp) ----
    // Every edit that takes a cell off the terrain appends a request with
    // tile 0 for it. Where a road falls apart and no free slot is left for a
    // part, that part's cells are removed and counted into *removedCells
    // (added to, when given), so the caller can tell the user.

    static constexpr int kPaintDone = 0;
    static constexpr int kPaintOutside = 2;    // no grids, or the cell is off the map
    static constexpr int kPaintNoFreeSlot = 3; // a new road was needed and all slots are used

    // Makes the cell a painted cell of a road of that set: joins the road it
    // is on (same set), merges the same-set roads beside it, or starts a new
    // road. keptApart (empty, or a byte per cell) marks cells that count as
    // joined to nothing; painting a cell clears its byte. Roads that lose the
    // cell are appended to splitRoads.
    int PaintCell(int column, int row, std::string_view setName, int directionBits,
                  std::span<uint8_t> keptApart, int* outRoad, std::vector<TileRequest>& requests,
                  std::vector<int>& splitRoads, int* removedCells = nullptr);
    // Takes the cell out of its road; a road of two or more cells is split
    // and its parts appended to splitRoads, a one-cell road is cleared.
    void EraseCell(int column, int row, std::vector<TileRequest>& requests, std::vector<int>& splitRoads,
                   int* removedCells = nullptr);
    // Merges the roads into the lowest slot of the list, whose box then takes
    // in the cell the caller is adding; slots not in use are passed over, and
    // -1 comes back when none is left.
    int MergeRoads(std::span<const int> roads, int column, int row);
    // Cuts the road into its 4-connected parts; the largest keeps the slot,
    // the others take free slots (parts lists the kept slot first). With
    // onlyWhenSplit a road in one piece is left alone. Returns the number of parts.
    int SplitRoad(int road, std::vector<TileRequest>& requests, std::vector<int>* parts, bool onlyWhenSplit,
                  int* removedCells = nullptr);
    void DeleteRoad(int road, std::vector<TileRequest>& requests);
    // Removes the stretch under the cell up to the junctions around it;
    // returns the number of cells removed.
    int DeleteStretch(int column, int row, std::vector<TileRequest>& requests, std::vector<int>& splitRoads,
                      int* removedCells = nullptr);
    // The road-free area around the cell as cell indices (row x n + column),
    // row by row: 0, or 1 when the cell is off the map or the area reaches the
    // map's edge, 2 when the cell is on a road.
    int FindFillArea(int column, int row, std::vector<int32_t>& cells) const;

    // Returns the number of roads renamed; the new name is cut to 39 characters.
    int RenamePaintSet(std::string_view oldName, std::string_view newName);
    // Looks every named placement of the set's roads up again; unknown names
    // become unresolved. Returns the number of piece indices changed.
    int ResolvePieceNames(std::string_view setName, const PieceIndexLookup& lookup);
    // Resolves the unresolved placements of the set's roads whose names are
    // now known; returns how many.
    int ResolveUnresolvedPieces(std::string_view setName, const PieceIndexLookup& lookup);
    // After the set's pieces were re-ordered: table[old index] is the new
    // index, negative for a removed piece (its placements are dropped).
    // Returns the number of placements changed or dropped.
    int RemapPieceIndices(std::string_view setName, std::span<const int> table);
    void DropPlacement(int index);
    // Frees a road's slot: its placements go and the slot becomes an unused road.
    void ClearRoadSlot(int road);

    // Reads one "OMRN" chunk at the reader's position into this network,
    // whose grid size must already be the track's. 0 on success with the
    // dropped records counted in badCount (may be null); -1 on failure with an
    // empty network of the same size and the reason in error (may be null).
    // The reader is never put into its failed state: after a readable header,
    // or a damaged one whose stored length fits the bytes left, it stands
    // behind the chunk; otherwise where it was.
    int Read(platform::ByteReader& in, const PieceIndexLookup& lookup, int* badCount,
             std::string* error = nullptr);
    // Appends the chunk; -1 (nothing written) without grids.
    int Write(platform::ByteWriter& out, const PieceNameLookup& lookup) const;
    // Renames every resolved placement of a used road after the lookup's
    // answer; returns the number of names stored.
    int RefreshPieceNames(const PieceNameLookup& lookup);

private:
    int ParsePayload(platform::ByteReader& payload, const PieceIndexLookup& lookup, int& bad);

    int32_t gridSize_ = 0;
    std::vector<uint16_t> roadIds_;    // 0 = no road, else slot + 1
    std::vector<uint8_t> cellFlags_;   // RoadCellFlag bits
    std::vector<uint16_t> pieceCells_; // meaningful where kRoadCellHasPiece is set
    std::array<PaintedRoad, kMaxRoads> roads_{};
    std::vector<PiecePlacement> placements_;
};

// An "OMRN" chunk with no roads, cells or placements for a world of
// gridSize cells; -1 (nothing written) when the size is 0 or less.
int WriteEmptyRoadNetworkChunk(platform::ByteWriter& out, int gridSize);
