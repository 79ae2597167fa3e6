// The issue rebuild that runs on every left-button press in Rozoz-I-Dizuv: 200
// roads on a 512 world, each re-solved on a scratch copy of the network and
// its problems gathered, against the plainest way to the same problems: one
// copy of the network and every road solved in slot order.

#include "BenchRatio.h"
#include "roads/ClickNPaintTool.h"
#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadSolver.h"
#include "track/TrackPOD.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Times the tool's rebuild of its issue list against solving the same roads one by one. A small
// paint set and a 512 world with 200 separate roads are made first, and the tool gets a host that
// answers its questions without a window. Each iteration solves every road on a copied network as
// the baseline, then calls RebuildIssues as the work. At the end both must have found the same
// number of issues, and at least one, or the benchmark reports an error.
constexpr int kWorld = 512;
constexpr int kRoadsAcross = 20;
constexpr int kRoadsDown = 10;
constexpr int kRoadLength = 14;
constexpr int kRoadWidth = 4;

// A set of straights and ends four cells wide, tiles 1 (edge) and 2 (middle).
CPaintSet RoadSet()
{
    CPaintSet set;
    set.SetName("Road");
    set.textureNames = {"ART\\GROUND.RAW", "ART\\EDGE.RAW", "ART\\MIDDLE.RAW"};
    const std::vector<uint16_t> across{1, 2, 2, 1};
    // The piece AddPiece returns is at once given its direction. The same four tiles, edge,
    // middle, middle, edge, serve as a row of 4 x 1 here and as a column of 1 x 4 below.
    set.SetStraightDirection(set.AddPiece("Straight NS", kRoadWidth, 1, across), kStraightVertical);
    set.SetStraightDirection(set.AddPiece("Straight EW", 1, kRoadWidth, across), kStraightHorizontal);
    // The end piece has 16 tiles: the first four become edge, the other twelve stay middle.
    std::vector<uint16_t> end(kRoadWidth * kRoadWidth, 2);
    for (int i = 0; i < kRoadWidth; ++i)
        end[std::size_t(i)] = 1;
    set.AddPiece("End", kRoadWidth, kRoadWidth, end);
    return set;
}

// Answers the tool with fixed values: it knows one set, returns null for any other name, and never
// picks a cell or holds the mouse. It keeps only a reference to the set, which must outlive it.
class BenchHost final : public ClickNPaintHost
{
public:
    explicit BenchHost(const CPaintSet& s) : set(s) {}
    bool IsViewOnly() const override { return false; }
    bool HasPatternWindows() const override { return true; }
    std::vector<std::string> ListRoadSets() override { return {set.GetName()}; }
    const CPaintSet* GetPaintSet(const std::string& name) override
    {
        return name == set.GetName() ? &set : nullptr;
    }
    bool IsTileSetFolder(const std::string&) override { return false; }
    std::string PatternsPath() const override { return {}; }
    bool AlwaysLoadTextures() const override { return true; }
    std::string ChosenSetName() const override { return set.GetName(); }
    int ChosenBrushWidth() const override { return 1; }
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    void ShowStatus(const std::string&) override {}
    void Beep() override {}
    std::string ArtFolder() const override { return {}; }
    bool AddTextureFile(const std::string&, const std::string&) override { return false; }
    void TexturesAdded() override {}
    void MarkModified() override {}
    void ResolveTrackRoadSets() override {}
    bool PickCell(int, int, int&, int&) override { return false; }
    bool ProjectCellCentre(int, int, int&, int&) override { return false; }
    bool HasCapture() const override { return false; }
    void Capture() override {}
    void ReleaseCapture() override {}
    bool ButtonDown(bool) const override { return false; }
    void Redraw() override {}
    void Redisplay() override {}
    bool IsPaintMode() const override { return false; }

private:
    const CPaintSet& set;
};

// Roads of kRoadWidth rows, kRoadLength cells long, on a grid of the world; a
// few with an arm.
int PaintRoads(CRoadNetwork& network, const std::string& setName)
{
    std::vector<TileRequest> requests;
    std::vector<int> split;
    for (int j = 0; j < kRoadsDown; ++j)
        for (int i = 0; i < kRoadsAcross; ++i) {
            // Roads start 24 columns and 44 rows apart, which leaves 10 free columns between them
            // and 40 free rows, or 28 below an arm. The last column of roads ends at 477 and the
            // lowest arm at row 419, inside the 512 world. Longer roads or more of them must keep
            // to that limit.
            const int column0 = 8 + i * (kRoadLength + 10), row0 = 8 + j * (kRoadWidth + 40);
            for (int r = 0; r < kRoadWidth; ++r)
                for (int c = 0; c < kRoadLength; ++c)
                    if (network.PaintCell(column0 + c, row0 + r, setName, c == 0 ? 0 : 8, {}, nullptr,
                                          requests, split) != 0)
                        return -1;
            // Every tenth road gets an arm down from its middle: a junction the set has no piece for.
            if (i % 10 != 0)
                continue;
            // i is 0 or 10 here, so 20 of the 200 roads get an arm. It begins in the row right
            // under the strip, at the road's columns 5 to 8, so that it touches the road it
            // belongs to.
            for (int r = kRoadWidth; r < kRoadWidth + 12; ++r)
                for (int c = 5; c < 5 + kRoadWidth; ++c)
                    if (network.PaintCell(column0 + c, row0 + r, setName, 4, {}, nullptr, requests, split) !=
                        0)
                        return -1;
        }
    // Counts roads, not cells: strips that ran together or fell into pieces would change the
    // total, which the caller compares with 200.
    int used = 0;
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        used += network.IsRoadInUse(slot) ? 1 : 0;
    return used;
}

void BM_RebuildIssuesOf200Roads(benchmark::State& state)
{
    const CPaintSet set = RoadSet();
    CTrackPOD track;
    if (!track.SetWorldSize(true, kWorld, false)) {
        state.SkipWithError("no 512 world");
        return;
    }
    const int roads = PaintRoads(track.GetRoadNetwork(), set.GetName());
    if (roads != kRoadsAcross * kRoadsDown) {
        state.SkipWithError("the roads were not painted apart");
        return;
    }
    // The set, the track and the host are all declared before the tool that uses them, and so
    // outlive it.
    BenchHost host(set);
    CClickNPaintTool tool(track, host);
    CRoadNetwork scratch;
    std::size_t plainIssues = 0;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        const bool solved = timer.Baseline([&] {
            // Solving on a copy leaves the track's own network as it was painted, so the next
            // iteration starts from the same roads.
            scratch.CopyFrom(track.GetRoadNetwork());
            plainIssues = 0;
            std::vector<TileRequest> requests;
            std::vector<PaintIssue> issues;
            for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot) {
                if (!scratch.IsRoadInUse(slot))
                    continue;
                // Emptied for each road, so that the size added below counts the issues of this
                // road alone.
                requests.clear();
                issues.clear();
                if (SolveRoad(scratch, slot, set, requests, issues) != 0)
                    return false;
                plainIssues += issues.size();
            }
            return true;
        });
        const bool ok = timer.Work(state, [&] {
            tool.RebuildIssues();
            return true;
        });
        if (!ok || !solved) {
            state.SkipWithError("a road could not be solved");
            break;
        }
    }
    // Only the numbers of issues are compared, not what they say. Zero fails as well: the roads
    // with arms have junctions the set cannot fill, so a run that finds nothing did not do the
    // work meant to be timed.
    if (tool.Issues().size() != plainIssues || plainIssues == 0)
        state.SkipWithError("the rebuild found other issues than the plain solves");
    timer.Report(state);
    state.counters["roads"] = roads;
    state.counters["issues"] = double(tool.Issues().size());
}
BENCHMARK(BM_RebuildIssuesOf200Roads)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
