#pragma once

// The engine behind one Rozoz-I-Dizuv stroke: the view hands it the cells of
// a drag (or a filled region); it paints them into the track's road network
// so they become or join roads of the stroke's set, re-solves the touched
// roads, and reports after every call exactly which terrain tiles must
// change and which problems the touched roads have. Every call re-applies
// the whole stroke to the network as it was when the stroke began, so a
// stroke can always be cancelled exactly.

#include "roads/PaintSet.h"
#include "roads/RoadAnalysis.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadSolution.h"
#include "roads/TileRequest.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct StrokePoint
{
    int32_t column = 0;
    int32_t row = 0;
    int32_t bits = 0;        // the stroke tracker's bits 4 and 8 only
    int32_t erase = 0;       // 0 or 1
    int32_t nearEarlier = 0; // the cell or a 4-neighbour holds a point other than the one before
    int32_t firstVisit = 0;  // no earlier point lies on the cell
    bool operator==(const StrokePoint&) const = default;
};

enum PainterChangeType : int32_t
{
    kPainterChangePiece = 0,   // write the piece cell through the set's texture map
    kPainterChangeNoRoad = 1,  // the cell is road-free: write its ground default
    kPainterChangeRestore = 2, // give the cell back the tile it had before the stroke
};

// One tile the view must rewrite.
struct PainterChange
{
    int32_t column = 0;
    int32_t row = 0;
    uint16_t pieceCell = 0; // type 0 only
    int32_t type = kPainterChangePiece;
    int32_t setIndex = -1; // into the painter's set names, type 0 only
    bool operator==(const PainterChange&) const = default;
};

// One contact of a run of stroke points with a road of the stroke's set.
struct MergeCandidate
{
    int32_t runStart = 0;
    int32_t road = 0;
    int32_t cell = 0;
    int32_t count = 0;
    int32_t keptApart = 0;
};

// The set to use for another set name, or null when none is loaded.
using PaintSetLoader = std::function<const CPaintSet*(std::string_view setName)>;

class CRoadPainter
{
public:
    static constexpr int kResultDone = 0;
    static constexpr int kResultNothing = 1;
    static constexpr int kResultOutside = 3;
    static constexpr int kResultNoRoom = 5;
    static constexpr int kMaxSearchSteps = 64;
    static constexpr int kRepeatPasses = 3;

    CRoadPainter() = default;

    // Begins a stroke on the network with the set; the loader supplies the
    // sets of other roads the stroke touches. Without a grid or a set the
    // painter stays inactive.
    void Setup(CRoadNetwork* network, const CPaintSet* set, PaintSetLoader loader = {});
    // Adds one stroke point; a result code above.
    int PaintCell(int column, int row, int bits, int erase);
    // Adds a list of cells at once (a fill).
    int PaintCells(std::span<const std::array<int32_t, 2>> cells, int bits, int erase);
    // Undoes the whole stroke and lists the tiles to restore.
    void CancelStroke(std::vector<PainterChange>& out);
    // Ends the stroke, keeping the network as painted.
    void EndStroke();

    bool IsActive() const { return active_; }
    bool IsStopped() const { return stopped_; }
    const std::vector<PainterChange>& Changes() const { return changes_; }
    const std::vector<PaintIssue>& Issues() const { return issues_; }
    const std::vector<int>& UnloadableSets() const { return unloadable_; }
    const std::vector<std::string>& SetNames() const { return setNames_; }
    const CRoadNetwork& Snapshot() const { return snapshot_; }
    const std::vector<StrokePoint>& Points() const { return points_; }
    // Cells the standing application took off the map because a road part
    // found no free slot; the search's trial applications add nothing.
    int RemovedCellCount() const { return removedCells_; }
    // How many applications of the points the latest call ran.
    int ApplicationCount() const { return applications_; }

    // The index of a set name (cut to 39 characters), appended with the
    // loader's set when new.
    int SetIndexOf(std::string_view name);

private:
    struct Application
    {
        std::vector<TileRequest>* tiles = nullptr;
        std::vector<MergeCandidate>* contacts = nullptr;
        bool standing = false; // counts removed cells
    };
    using KeptPair = std::pair<int32_t, int32_t>; // (run start, cell)

    bool Inside(int column, int row) const { return column >= 0 && row >= 0 && column < n_ && row < n_; }
    int Cell(int column, int row) const { return row * n_ + column; }
    void AddPoint(int column, int row, int bits, int erase);
    void RemoveLastPoint();
    int Solve();
    void Settle();
    int EraseSolve(std::vector<TileRequest>& tiles);
    int PaintSolve(std::vector<TileRequest>& tiles);
    int Apply(const std::vector<KeptPair>& kept, const std::vector<int32_t>& breaks, const Application& app);
    void SolveRoads(std::vector<int> roads, std::vector<TileRequest>& tiles, bool repeat);
    void TileSetCleanUp(std::vector<int> work, const std::vector<int>& roadsWithPoints,
                        std::vector<TileRequest>& tiles, int* removed);
    int SnapshotCornerTest(int column, int row) const;
    void CountIssues(const std::vector<PaintIssue>& issues, std::array<int32_t, 32>& counters) const;
    int Score() const;
    void BuildChanges();
    bool IsStrokeSet(std::string_view name) const;
    void ClearMarks();
    void MarkRoad(int road);

    CRoadNetwork* network_ = nullptr;
    CRoadNetwork snapshot_;
    const CPaintSet* set_ = nullptr;
    PaintSetLoader loader_;
    std::vector<std::string> setNames_;
    std::vector<const CPaintSet*> setPointers_;
    std::vector<int> unloadable_;
    bool active_ = false;
    bool stopped_ = false;
    int eraseMode_ = -1;
    int n_ = 0;
    std::vector<StrokePoint> points_;
    std::vector<PainterChange> changes_;
    std::vector<PaintIssue> issues_;
    std::vector<int32_t> cellWords_;
    std::vector<int32_t> affected_;
    std::vector<int32_t> stamps_;
    int32_t stamp_ = 0;
    std::vector<uint8_t> changedBytes_;
    std::vector<int32_t> everChanged_;
    std::vector<int32_t> solveCells_;
    std::vector<int32_t> solveWords_;
    std::vector<int> adjacentRoads_;
    std::size_t examinedPoints_ = 0;
    std::array<int32_t, 32> baseline_{};
    bool crossing_ = false;
    std::vector<uint8_t> marks_;
    std::vector<int32_t> markedCells_;
    std::vector<int32_t> cellToPoint_;
    std::vector<int32_t> cellsWithPoint_;
    int firstNewPoint_ = 0;
    int noRoomPoint_ = -1;
    int removedCells_ = 0;
    int applications_ = 0;
};
