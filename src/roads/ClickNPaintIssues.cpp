// The problems of the painted roads, their piece options, and the commands of
// the Rozoz-I-Dizuv context menu and of the Patterns window's set changes.

#include "roads/ClickNPaintTool.h"
#include "roads/PaintTextures.h"
#include "roads/RoadSetNames.h"
#include "roads/RoadSolver.h"
#include "roads/RoadTrace.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace {

// Both limits count bytes: the first is for issue texts, the second for the missing-set message,
// which is built from a set name and the patterns path.
constexpr std::size_t kIssueTextCut = 300;
constexpr std::size_t kMissingSetCut = 400;

std::string CutText(std::string text, std::size_t length)
{
    // The test is needed because resize on a shorter string would pad it with null characters.
    if (text.size() > length)
        text.resize(length);
    return text;
}

// Gives an empty string for a missing road or an unused slot. Callers test for that before asking
// the host for a set.
std::string RoadSetOf(const CRoadNetwork& network, int road)
{
    const PaintedRoad* r = network.GetRoad(road);
    return r && r->inUse ? std::string(RoadSetNameKey(r->paintSetName)) : std::string();
}

// A Windows menu takes a single ampersand as the mark of an access key, so each one is doubled:
// "A&B" becomes "A&&B" and is drawn as "A&B".
std::string MenuText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

} // namespace

std::string CClickNPaintTool::IssueTextOf(const PaintIssue& issue) const
{
    const PaintedRoad* road = track.GetRoadNetwork().GetRoad(issue.road);
    const std::string set = road ? std::string(RoadSetNameKey(road->paintSetName)) : std::string();
    std::string text;
    switch (issue.type) {
    case kIssueChoiceOpen: {
        const std::size_t count = issue.options.size();
        // The em dash of the program's texts, shown as U+2014.
        text = std::to_string(count) + " option" + (count == 1 ? "" : "s") + " \xE2\x80\x94 click to choose";
        if (issue.refitted)
            text += " (the piece was refitted when the road changed size)";
        break;
    }
    case 2:
        text = "Rozoz-I-Dizuv: " + set + " has no straight piece of this width";
        break;
    case 3:
        text = "Rozoz-I-Dizuv: no piece of " + set + " fits this bend";
        break;
    case 5:
        text = set + " has no T piece and no 45-degree turns to build one";
        break;
    case 6:
        text = "No tile of " + set + " for this corner case";
        break;
    default:
        // Any type without a case of its own also ends up here.
        text = "Rozoz-I-Dizuv: no T or crossing piece of " + set +
               " fits this junction (its arms' widths or positions)";
        break;
    }
    return CutText(std::move(text), kIssueTextCut);
}

// Finds the issues by solving each road in use again, on a scratch copy of the network, so
// whatever the solver changes stays out of the real one. Positions in liveIssues mean nothing
// after the clear, which is why the preview and hover indices are reset as well.
void CClickNPaintTool::RebuildIssues()
{
    liveIssues.clear();
    previewedIssue = previewedOption = -1;
    highlight = false;
    CRoadNetwork& network = Network();
    // Grouping by set name means one lookup per set. The map's order, with slots ascending inside
    // a group, also keeps the order of the issues the same from run to run.
    std::map<std::string, std::vector<int>> groups;
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        if (network.IsRoadInUse(slot))
            groups[RoadSetOf(network, slot)].push_back(slot);
    if (!groups.empty()) {
        if (!workingNetwork)
            workingNetwork = std::make_unique<CRoadNetwork>();
        workingNetwork->CopyFrom(network);
    }
    for (const auto& [name, roads] : groups) {
        const CPaintSet* source =
            host.HasPatternWindows() && !name.empty() ? host.GetPaintSet(name) : nullptr;
        if (!source)
            continue;
        // The solver gets a local copy, so the loop doesn't depend on the host's pointer staying
        // valid.
        const CPaintSet set = *source;
        for (const int road : roads) {
            // These tile requests are dropped: only the issues are wanted here, and no tile is
            // painted.
            std::vector<TileRequest> requests;
            std::vector<PaintIssue> issues;
            if (SolveRoad(*workingNetwork, road, set, requests, issues) != 0)
                continue;
            // An issue can name a road other than the one solved, so its road is looked up in the
            // real network, not in the scratch copy.
            for (PaintIssue& issue : issues)
                if (network.IsRoadInUse(issue.road))
                    liveIssues.push_back(std::move(issue));
        }
    }
    // The old hover index belonged to the old list, so the last pointer position is tested again.
    // A negative x means there is no position to test, and during a stroke nothing is hovered.
    hoveredIssue = -1;
    if (host.IsPaintMode() && !strokeActive && lastPoint[0] >= 0) {
        hoveredIssue = HitTestIssue(lastPoint[0], lastPoint[1]);
        if (hoveredIssue >= 0)
            PreviewIssue(hoveredIssue, -1, false);
    }
}

// Builds the list during a stroke without solving again: issues from baseIssues for roads the
// stroke left alone, then the painter's own. baseIssues is only read, so repeated calls start from
// the same list.
void CClickNPaintTool::MergeStrokeIssues()
{
    const CRoadNetwork& network = Network();
    std::set<int> touched;
    for (const PaintIssue& issue : painter.Issues())
        touched.insert(issue.road);
    // A key holds the row above the column bits. With a shift of 8, key 0x0305 gives column 5 and
    // row 3.
    const int mask = (1 << RowShift()) - 1;
    for (const auto& [key, tile] : priorTiles) {
        const int column = int(key & mask), row = int(key >> RowShift());
        static constexpr std::array<std::array<int, 2>, 5> kAround{
            {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
        // The four direct neighbours count too, so an old issue is dropped when its road merely
        // lies beside a changed cell.
        for (const auto& d : kAround) {
            const int road = network.RoadAt(column + d[0], row + d[1]);
            if (road >= 0)
                touched.insert(road);
        }
    }
    liveIssues.clear();
    for (const PaintIssue& issue : baseIssues)
        if (network.IsRoadInUse(issue.road) && !touched.count(issue.road))
            liveIssues.push_back(issue);
    for (const PaintIssue& issue : painter.Issues())
        liveIssues.push_back(issue);
    previewedIssue = previewedOption = -1;
    highlight = false;
}

int CClickNPaintTool::HitTestIssue(int x, int y)
{
    if (!host.IsPaintMode())
        return -1;
    int best = -1;
    // Distances are squared and the comparison is strict, so the reach is 10: an offset of (6, 8)
    // gives 100 and hits, (10, 1) gives 101 and misses. On a tie the earlier issue wins.
    int bestDistance = 101;
    for (std::size_t i = 0; i < liveIssues.size(); ++i) {
        int sx = 0, sy = 0;
        if (!host.ProjectCellCentre(liveIssues[i].column, liveIssues[i].row, sx, sy))
            continue;
        const int dx = sx - x, dy = sy - y;
        const int d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

// Sets the previewed issue and the highlighted cells but doesn't redraw; callers do that. An issue
// index out of range clears the preview, and an option of -1 stands for the piece in place now.
void CClickNPaintTool::PreviewIssue(int issue, int option, bool showText)
{
    previewedIssue = issue;
    previewedOption = option;
    highlight = false;
    if (issue < 0 || std::size_t(issue) >= liveIssues.size()) {
        previewedIssue = previewedOption = -1;
        return;
    }
    const PaintIssue& p = liveIssues[std::size_t(issue)];
    // Corners are inclusive. The issue's own cell is the fallback when no option, stretch or node
    // below matches.
    std::array<int, 4> rect{p.column, p.row, p.column, p.row};
    const CRoadNetwork& network = Network();
    if (p.type == kIssueChoiceOpen) {
        const IssueOption* chosen = nullptr;
        if (option >= 0 && std::size_t(option) < p.options.size())
            chosen = &p.options[std::size_t(option)];
        else
            for (const IssueOption& o : p.options)
                if (o.pieceIndex == p.currentPiece) {
                    chosen = &o;
                    break;
                }
        // The far corner is inclusive: corner column 10 with width 3 covers columns 10 to 12.
        if (chosen && chosen->width > 0 && chosen->height > 0)
            rect = {chosen->cornerColumn, chosen->cornerRow, chosen->cornerColumn + chosen->width - 1,
                    chosen->cornerRow + chosen->height - 1};
    } else if (network.IsRoadInUse(p.road)) {
        RoadTrace trace;
        trace.Trace(network, p.road);
        if (p.type == 2) {
            for (const RoadStretch& s : trace.stretches) {
                // A stretch is recognised by its starting cell. For a diagonal with runs that is
                // the first run's start, otherwise the left edge of its box.
                const int key = s.IsDiagonal() && !s.runStart.empty() ? s.runStart.front() : s.minColumn;
                if (key == p.column && s.minRow == p.row) {
                    rect = {s.minColumn, s.minRow, s.maxColumn, s.maxRow};
                    break;
                }
            }
        } else {
            for (const TraceNode& node : trace.nodes)
                if (node.minColumn == p.column && node.minRow == p.row) {
                    rect = {node.minColumn, node.minRow, node.maxColumn, node.maxRow};
                    break;
                }
        }
    }
    // An empty grid makes last -1. The inner max keeps the upper bound at 0, because std::clamp
    // requires the lower bound not to exceed the upper.
    const int last = GridCells() - 1;
    for (int& v : rect)
        v = std::clamp(v, 0, std::max(last, 0));
    if (rect[0] <= rect[2] && rect[1] <= rect[3]) {
        highlightRect = rect;
        highlight = true;
    }
    if (showText)
        ShowStatus(IssueTextOf(p));
}

// An open choice gives one item per option, up to kMaxMenuOptions. Any other issue gives a single
// item carrying its text, with the last field false; an index out of range gives an empty menu.
std::vector<CClickNPaintTool::OptionMenuItem> CClickNPaintTool::IssueOptionMenu(int issue)
{
    std::vector<OptionMenuItem> items;
    if (issue < 0 || std::size_t(issue) >= liveIssues.size())
        return items;
    const PaintIssue& p = liveIssues[std::size_t(issue)];
    if (p.type == kIssueChoiceOpen && !p.options.empty()) {
        const std::string set = RoadSetOf(Network(), p.road);
        const CPaintSet* source = host.HasPatternWindows() && !set.empty() ? host.GetPaintSet(set) : nullptr;
        const std::size_t count = std::min<std::size_t>(p.options.size(), kMaxMenuOptions);
        for (std::size_t i = 0; i < count; ++i) {
            const int piece = p.options[i].pieceIndex;
            std::string name;
            // An assembled T is not a piece of the set, so it has no name to look up there.
            if (piece == kPieceAssembledT) {
                name = "Assembled T";
            } else {
                const PaintSetPiece* info = source ? source->GetPiece(piece) : nullptr;
                name = info ? info->name : std::string();
                // The fallback name counts from one: piece 0 is shown as "Piece 1".
                if (name.empty())
                    name = "Piece " + std::to_string(piece + 1);
            }
            // Commands are numbered by position, so the third option gets kOptionCommandFirst + 2.
            // OnOptionMenuClosed subtracts the base to get the position back, so both must use the
            // same limit.
            items.push_back({MenuText(name), kOptionCommandFirst + int(i), piece == p.currentPiece, true});
        }
    } else {
        items.push_back({MenuText(IssueTextOf(p)), kOptionCommandFirst, false, false});
    }
    return items;
}

// Opens the menu's sequence: this call, then OnOptionHovered while it is up, then
// OnOptionMenuClosed. menuIssue keeps the issue the menu was opened for, apart from the previewed
// one.
std::vector<CClickNPaintTool::OptionMenuItem> CClickNPaintTool::BeginOptionMenu(int issue)
{
    PreviewIssue(issue, -1, true);
    host.Redisplay();
    menuIssue = issue;
    optionMenuOpen = true;
    return IssueOptionMenu(issue);
}

void CClickNPaintTool::OnOptionHovered(int option)
{
    if (!optionMenuOpen || previewedIssue < 0 || std::size_t(previewedIssue) >= liveIssues.size())
        return;
    const PaintIssue& p = liveIssues[std::size_t(previewedIssue)];
    if (p.type != kIssueChoiceOpen)
        return;
    const int count = int(p.options.size());
    // Hovering anything that isn't a listed option goes back to previewing the current piece.
    if (option < 0 || option >= kMaxMenuOptions || option >= count)
        option = -1;
    if (option != previewedOption) {
        PreviewIssue(previewedIssue, option, false);
        host.Redisplay();
    }
}

void CClickNPaintTool::OnOptionMenuClosed(int command)
{
    optionMenuOpen = false;
    // Reading and clearing in one step means a second close finds no issue and chooses nothing.
    const int issue = std::exchange(menuIssue, -1);
    if (issue >= 0 && std::size_t(issue) < liveIssues.size()) {
        const PaintIssue& p = liveIssues[std::size_t(issue)];
        const int count = int(std::min<std::size_t>(p.options.size(), kMaxMenuOptions));
        const int index = command - kOptionCommandFirst;
        if (p.type == kIssueChoiceOpen && index >= 0 && index < count) {
            // p points into liveIssues, which this call can rebuild, so p must not be used after
            // it.
            ChooseIssueOption(issue, p.options[std::size_t(index)].pieceIndex);
            return;
        }
    }
    PreviewIssue(previewedIssue, -1, false);
    host.Redisplay();
}

void CClickNPaintTool::ChooseIssueOption(int issue, int piece)
{
    if (host.IsViewOnly())
        return;
    // Input is ended first, so the index is checked against the list as it stands afterwards.
    EndInput();
    if (issue < 0 || std::size_t(issue) >= liveIssues.size())
        return;
    // A copy, because RebuildIssues clears the list this entry lives in.
    const PaintIssue p = liveIssues[std::size_t(issue)];
    CRoadNetwork& network = Network();
    if (!network.IsRoadInUse(p.road)) {
        ShowStatus("Rozoz-I-Dizuv: that road has changed; nothing was chosen");
        RebuildIssues();
        host.Redisplay();
        return;
    }
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    bool declined = false;
    if (!LoadPaintSet(RoadSetOf(network, p.road), set, map, false, declined)) {
        RebuildIssues();
        host.Redisplay();
        return;
    }
    // The snapshot must precede ApplyPieceChoice, which works on the real network; it becomes the
    // undo state.
    CRoadNetwork before;
    before.CopyFrom(network);
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    if (ApplyPieceChoice(network, p.road, p.key, piece, *set, requests, issues) < 0) {
        ShowStatus("Rozoz-I-Dizuv: that piece doesn't fit there any more; nothing was chosen");
        RebuildIssues();
        host.Redisplay();
        return;
    }
    priorTiles.clear();
    std::vector<TileChange> undo;
    ApplySolverTiles(requests, map, &undo);
    undoNetwork.CopyFrom(before);
    undoTiles = std::move(undo);
    undoAvailable = true;
    host.MarkModified();
    RebuildIssues();
    host.Redraw();
}

// ---- Context menu ----

void CClickNPaintTool::FillHere(int column, int row)
{
    std::vector<int32_t> area;
    // Result 1 means the outline is open and 2 that the click is not inside one. Otherwise area
    // holds the cell indices to fill.
    const int result = Network().FindFillArea(column, row, area);
    pressedIssue = -1;
    if (result == 1) {
        host.Beep();
        ShowStatus("Fill: the outline has a gap - the fill would reach the map's edge");
        return;
    }
    if (result == 2) {
        host.Beep();
        ShowStatus("Fill: click inside an outline");
        return;
    }
    if (!PrepareStroke(column, row, false))
        return;
    // From here on a stroke has been prepared, so each early exit has to end it.
    if (!currentSet->hasTemplate) {
        EndStroke();
        ShowStatus("Fill: only a 45-degree tile set fills");
        return;
    }
    const int n = Network().GetGridSize();
    std::vector<std::array<int32_t, 2>> cells;
    cells.reserve(area.size());
    // The whole area is checked before anything is painted, so one blocked cell refuses the fill
    // outright. Indices are row-major: with n = 256, index 515 is column 3, row 2.
    for (const int32_t index : area) {
        const int c = index % n, r = index / n;
        std::string blocked;
        if (FindBlockedNeighbourSet(c, r, blocked)) {
            EndStroke();
            host.Beep();
            ShowStatus(CutText(FormatMissingRoadSetText(blocked, host.PatternsPath()), kMissingSetCut));
            return;
        }
        cells.push_back({c, r});
    }
    HandlePainterResult(painter.PaintCells(cells, 0, 0));
    // The merge reads the painter's issues and priorTiles, so it comes before the stroke is ended.
    if (strokeActive) {
        MergeStrokeIssues();
        EndStroke();
        host.Redraw();
    }
}

void CClickNPaintTool::EraseTileAt(int column, int row)
{
    if (Network().RoadAt(column, row) < 0) {
        ShowStatus("Rozoz-I-Dizuv: there is no painted road in that cell");
        return;
    }
    pressedIssue = -1;
    if (BeginStroke(column, row, true)) {
        if (strokeActive)
            EndStroke();
        host.Redraw();
    }
}

void CClickNPaintTool::DeleteStretch(int column, int row)
{
    CRoadNetwork& network = Network();
    const int road = network.RoadAt(column, row);
    if (road < 0) {
        ShowStatus("Rozoz-I-Dizuv: there is no painted road in that cell");
        return;
    }
    const std::string roadSet = RoadSetOf(network, road);
    // Checked before the network is touched, since the roads that remain need this set to be
    // solved again.
    if (IsRoadSetFolderMissing(roadSet)) {
        host.Beep();
        ShowStatus(CutText(FormatMissingRoadSetText(roadSet, host.PatternsPath()), kMissingSetCut));
        return;
    }
    // Serves twice: it restores the network when the deletion is refused, and becomes the undo
    // state when it succeeds.
    CRoadNetwork before;
    before.CopyFrom(network);
    std::vector<TileRequest> deletion;
    std::vector<int> affected;
    if (network.DeleteStretch(column, row, deletion, affected) <= 0) {
        network.CopyFrom(before);
        ShowStatus("Rozoz-I-Dizuv: that cell is part of a junction; right-click a stretch next to it");
        return;
    }
    // Requests are stored with the map of their own set, because map is overwritten when a road
    // with another set comes up.
    struct Kept
    {
        std::vector<TileRequest> requests;
        std::vector<int32_t> map;
    };
    std::vector<Kept> kept;
    std::string unavailable, reason;
    bool failed = false;
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    // Optional rather than empty, so that even an empty first name counts as new and triggers a
    // load.
    std::optional<std::string> lastName;
    bool lastLoaded = false;
    std::set<int> handled;
    for (const int slot : affected) {
        // Skips slots no longer in use and repeats in the affected list.
        if (!network.IsRoadInUse(slot) || !handled.insert(slot).second)
            continue;
        const std::string name = RoadSetOf(network, slot);
        if (!lastName || *lastName != name) {
            lastName = name;
            bool declined = false;
            lastLoaded = LoadPaintSet(name, set, map, false, declined);
            // Only the first failure is kept for the message; roads whose set didn't load are left
            // unsolved.
            if (!lastLoaded && !failed) {
                failed = true;
                if (host.HasPatternWindows() && !host.GetPaintSet(name))
                    unavailable = name;
                else if (declined)
                    reason = " because its textures weren't loaded";
                else
                    reason = ": " + errorText;
            }
        }
        if (!lastLoaded)
            continue;
        Kept k;
        std::vector<PaintIssue> issues;
        if (SolveRoad(network, slot, *set, k.requests, issues) == 0) {
            k.map = map;
            kept.push_back(std::move(k));
        }
    }
    set.reset();
    priorTiles.clear();
    std::vector<TileChange> undo;
    // The deletion goes first, so the re-solved roads' tiles land on top of it. All calls append
    // to one undo list, so a single undo covers the whole operation.
    ApplySolverTiles(deletion, {}, &undo);
    for (const Kept& k : kept)
        ApplySolverTiles(k.requests, k.map, &undo);
    undoNetwork.CopyFrom(before);
    undoTiles = std::move(undo);
    undoAvailable = true;
    host.MarkModified();
    RebuildIssues();
    host.Redraw();
    if (!unavailable.empty())
        ShowStatus("Stretch deleted; the rest of the road wasn't re-solved: the paint set " + unavailable +
                   " isn't available");
    else if (!reason.empty())
        ShowStatus("Stretch deleted; the rest of the road wasn't re-solved" + reason);
}

void CClickNPaintTool::ResolveRoadsOfSet(const std::string& setName, bool resolve)
{
    // The stored undo is dropped even when nothing is solved again.
    undoAvailable = false;
    undoTiles.clear();
    if (!resolve || host.IsViewOnly() || setName.empty() || !track.HasRoads())
        return;
    EndInput();
    CRoadNetwork& network = Network();
    std::vector<int> roads;
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        if (network.IsRoadInUse(slot) && network.GetRoad(slot)->paintSetName == setName)
            roads.push_back(slot);
    if (roads.empty())
        return;
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    bool declined = false;
    if (!LoadPaintSet(setName, set, map, false, declined)) {
        ShowStatus("Rozoz-I-Dizuv: the roads painted with " + setName +
                   " weren't re-solved for its new type: " + errorText);
        return;
    }
    std::vector<TileRequest> requests;
    std::set<int> solved;
    // Solving can bring roads into slots the loop has already passed, so passes repeat until one
    // finds nothing new, eight at most. solved keeps a slot from being done twice.
    for (int pass = 0; pass < 8; ++pass) {
        bool any = false;
        for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot) {
            if (!network.IsRoadInUse(slot) || solved.count(slot) ||
                network.GetRoad(slot)->paintSetName != setName)
                continue;
            std::vector<PaintIssue> issues;
            SolveRoad(network, slot, *set, requests, issues);
            solved.insert(slot);
            any = true;
        }
        if (!any)
            break;
    }
    set.reset();
    priorTiles.clear();
    // The old tiles are collected here only to be thrown away; no undo is stored for this change.
    std::vector<TileChange> scratch;
    ApplySolverTiles(requests, map, &scratch);
    host.MarkModified();
    host.Redraw();
}

// Keeps the stored undo network in step with a renamed set or renumbered pieces, so undo doesn't
// bring back old names or indices. An empty name or table skips its step.
void CClickNPaintTool::UpdateUndoNetworkAfterSetChange(const std::string& setName, const std::string& oldName,
                                                       const std::string& newName, std::span<const int> table)
{
    if (!undoAvailable)
        return;
    if (!oldName.empty() && !newName.empty())
        undoNetwork.RenamePaintSet(oldName, newName);
    // Runs after the rename, so setName is matched against the names as they are by then.
    if (!setName.empty() && !table.empty())
        undoNetwork.RemapPieceIndices(setName, table);
}
