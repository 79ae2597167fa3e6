/*
 * Turns mouse input over the track grid into painted or erased roads. A press or move picks a cell
 * and begins or extends a stroke; the tracker turns the pointer's path into cells, the painter
 * solves them one at a time, and the changes it reports are written into the terrain tile map.
 * PrepareStroke sets up the state a stroke shares and EndStroke tears it down, keeping the old
 * tiles and the network snapshot as a single undo step. A question box can open in mid-stroke, so
 * the feeding loops recheck strokeActive and strokeStopped before each cell.
 */
#include "roads/ClickNPaintTool.h"

#include "platform/NumberText.h"
#include "roads/PaintTextures.h"
#include "roads/RoadSetNames.h"
#include "roads/RoadSolver.h"
#include "roads/RoadTrace.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Lengths passed to Cut for status and pending messages; longer text just loses its tail.
constexpr std::size_t kMissingSetTextLength = 400;
constexpr std::size_t kIssueTextLength = 300;
constexpr std::size_t kPendingTextLength = 399;
constexpr const char* kOpenPatternsForSet = "Open the Patterns window first: it holds the paint set";
constexpr const char* kOpenPatternsForSets = "Open the Patterns window first: it holds the paint sets";
constexpr const char* kNoTexturesNothingPainted =
    "Rozoz-I-Dizuv: the paint set's textures aren't loaded, nothing painted";

std::string Cut(std::string text, std::size_t length)
{
    if (text.size() > length)
        text.resize(length);
    return text;
}

// Gives an empty string when the slot holds no road. Otherwise the name is in its key form, which
// FindBlockedNeighbourSet compares with the current set and uses as its cache key.
std::string SetNameOf(const CRoadNetwork& network, int road)
{
    const PaintedRoad* r = network.GetRoad(road);
    return r ? std::string(RoadSetNameKey(r->paintSetName)) : std::string();
}

int CountUsedRoads(const CRoadNetwork& network)
{
    int used = 0;
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        if (network.IsRoadInUse(slot))
            ++used;
    return used;
}

int SquaredDistance(int x0, int y0, int x1, int y1)
{
    const int dx = x1 - x0, dy = y1 - y0;
    return dx * dx + dy * dy;
}

} // namespace

CClickNPaintTool::CClickNPaintTool(CTrackPOD& trackRef, ClickNPaintHost& hostRef)
    : track(trackRef), host(hostRef)
{
}

CClickNPaintTool::~CClickNPaintTool() = default;

int CClickNPaintTool::GridCells() const
{
    return track.terrain.GetCells();
}

// Rows are a power of two long, so a cell's index in the tile map is column + (row << shift). With
// a shift of 8, column 3 of row 2 is 3 + 512 = 515.
int CClickNPaintTool::RowShift() const
{
    return track.terrain.GetLog2Cells();
}

CRoadNetwork& CClickNPaintTool::Network()
{
    return track.GetRoadNetwork();
}

// ---- Paint sets and their textures ----

bool CClickNPaintTool::LoadCurrentPaintSet(std::unique_ptr<CPaintSet>& set, std::vector<int32_t>& map,
                                           bool noAsk)
{
    // Cleared before the view-only return, so a view-only refusal leaves no text from an earlier
    // failure behind.
    errorText.clear();
    if (host.IsViewOnly())
        return false;
    if (!host.HasPatternWindows()) {
        errorText = kOpenPatternsForSet;
        ShowStatus(errorText);
        return false;
    }
    const std::string name = host.ChosenSetName();
    if (!name.empty()) {
        const std::vector<std::string> sets = host.ListRoadSets();
        // The chosen name has to be in the host's list and also yield a set; a name that fails
        // either test gets the same message as no choice at all.
        if (std::find(sets.begin(), sets.end(), name) != sets.end() && host.GetPaintSet(name)) {
            bool declined = false;
            return LoadPaintSet(name, set, map, noAsk, declined);
        }
    }
    errorText = "Choose a paint set in the Rozoz-I-Dizuv bar first";
    ShowStatus(errorText);
    return false;
}

bool CClickNPaintTool::LoadPaintSet(const std::string& name, std::unique_ptr<CPaintSet>& set,
                                    std::vector<int32_t>& map, bool noAsk, bool& declined)
{
    // The outputs are emptied first, so a false return leaves a null set and an empty map
    // whichever check failed.
    set.reset();
    map.clear();
    errorText.clear();
    declined = false;
    if (host.IsViewOnly())
        return false;
    if (!host.HasPatternWindows()) {
        errorText = kOpenPatternsForSets;
        ShowStatus(errorText);
        return false;
    }
    const CPaintSet* source = name.empty() ? nullptr : host.GetPaintSet(name);
    if (!source) {
        errorText = Cut(FormatMissingRoadSetText(name, host.PatternsPath()), kIssueTextLength);
        ShowStatus(errorText);
        return false;
    }
    // The stroke keeps its own copy. Moving the unique_ptr later doesn't move the object, so the
    // pointer handed to the painter stays good until the owner resets it.
    auto copy = std::make_unique<CPaintSet>(*source);
    const CPaintSet* lookupSet = copy.get();
    // Pieces the network knows only by name are looked up in this set. This comes before the
    // texture question, so it is done even when the user then declines.
    Network().ResolveUnresolvedPieces(name, [lookupSet](std::string_view, std::string_view pieceName) {
        return PieceIndexByName(lookupSet, pieceName);
    });
    // An erase passes noAsk and skips the question here. Its map may then hold negative entries
    // for textures the track lacks, which HandlePainterResult looks for once a piece really needs
    // one.
    if (!noAsk && !EnsureSetTexturesLoaded(name, copy->textureNames, declined))
        return false;
    std::string missing;
    if (!MapTextureNames(track, copy->textureNames, map, &missing, noAsk)) {
        errorText = "Couldn't load " + StripArtPrefix(missing);
        ShowStatus(errorText);
        map.clear();
        return false;
    }
    set = std::move(copy);
    return true;
}

// Makes sure the track has the named textures, asking first unless the host is set to load them
// unasked. On a false return, declined tells a refusal from a failed load; callers word their
// messages by it.
bool CClickNPaintTool::EnsureSetTexturesLoaded(const std::string& setName,
                                               const std::vector<std::string>& names, bool& declined,
                                               const std::string& caption)
{
    std::vector<int> missing;
    const int k = CollectMissingTextures(track, names, missing);
    declined = false;
    if (k == 0)
        return true;
    if (!host.HasPatternWindows()) {
        errorText = kOpenPatternsForSets;
        ShowStatus(errorText);
        return false;
    }
    if (!host.AlwaysLoadTextures()) {
        const std::string question = k == 1 ? setName + " needs 1 texture this track doesn't have. Load it?"
                                            : setName + " needs " + std::to_string(k) +
                                                  " textures this track doesn't have. Load them?";
        if (!host.AskYesNo(question, caption.empty() ? std::string("Rozoz-I-Dizuv") : caption)) {
            declined = true;
            errorText = kNoTexturesNothingPainted;
            ShowStatus(errorText);
            return false;
        }
    }
    host.SetWaitCursor(true);
    // The count is compared after the loop instead of trusting success: if the third of five
    // textures fails, the first two are still in the track and the host must hear of them.
    const int before = CountTerrainTextures(track);
    TrackTextureLoader loader;
    loader.artFolder = host.ArtFolder();
    loader.addFile = [this](const std::string& path, const std::string& file) {
        return host.AddTextureFile(path, file);
    };
    loader.surfaceOf = [this](std::string_view name, int& type, int& grip) {
        return host.SurfaceOfTexture(name, type, grip);
    };
    loader.setSurface = [this](std::string_view name, int type, int grip) {
        host.SetTextureSurface(name, type, grip);
    };
    std::string failure;
    for (const int index : missing) {
        const std::string name = names[std::size_t(index)].substr(0, kPaintTextureNameLength);
        // Looked up again because an earlier turn of this loop may have added the same name, for
        // instance when two names are equal once cut to the length limit.
        if (track.FindTerrainTexture(name) >= 0)
            continue;
        if (!LoadTrackTexture(track, name, loader, failure))
            break;
    }
    host.SetWaitCursor(false);
    if (CountTerrainTextures(track) != before) {
        host.MarkModified();
        host.TexturesAdded();
    }
    if (!failure.empty()) {
        errorText = failure;
        ShowStatus(errorText);
        return false;
    }
    return true;
}

// The painter calls this when it meets a road of another set. Failures are cached too, as an entry
// with a null set, so the user is asked at most once per set in a stroke.
const CPaintSet* CClickNPaintTool::GetLoadedPaintSet(std::string_view setName)
{
    for (const LoadedSet& entry : loadedSets)
        if (entry.name == setName)
            return entry.set.get();
    LoadedSet entry;
    entry.name = std::string(setName);
    bool declined = false;
    // With strokeActive off, a lost capture during the question box can't run EndStroke, which
    // would free the current set while the painter is still using it. The old value is put back
    // afterwards.
    const bool wasActive = std::exchange(strokeActive, false);
    const bool loaded = LoadPaintSet(entry.name, entry.set, entry.map, false, declined);
    strokeActive = wasActive;
    // A question box takes the mouse: the stroke goes on only while its button is held.
    if (strokeActive && !host.HasCapture()) {
        if (host.ButtonDown(strokeErase))
            host.Capture();
        else
            strokeStopped = true;
    }
    if (!loaded) {
        entry.map.clear();
        // The first failure in a stroke keeps its message; later ones don't replace it.
        // HandlePainterResult shows it.
        if (pendingMessage.empty()) {
            if (host.HasPatternWindows() && !host.GetPaintSet(entry.name))
                pendingMessage = FormatMissingRoadSetText(entry.name, host.PatternsPath());
            else if (declined)
                pendingMessage = "Rozoz-I-Dizuv: the road painted with " + entry.name +
                                 " wasn't re-solved because its textures weren't loaded";
            else
                pendingMessage =
                    "Rozoz-I-Dizuv: the road painted with " + entry.name + " wasn't re-solved: " + errorText;
            pendingMessage = Cut(pendingMessage, kPendingTextLength);
        }
    }
    loadedSets.push_back(std::move(entry));
    // The pointer is to the set on the heap, not to the vector entry, so it survives later growth
    // of loadedSets and lasts until FreeLoadedSets.
    return loadedSets.back().set.get();
}

void CClickNPaintTool::FreeLoadedSets()
{
    loadedSets.clear();
}

// Also true for an empty name or when the pattern windows are closed, since no set can be obtained
// in either case.
bool CClickNPaintTool::IsRoadSetFolderMissing(const std::string& setName)
{
    return !(host.HasPatternWindows() && !setName.empty() && host.GetPaintSet(setName));
}

// Looks at the cell and its four side neighbours, because painting here may re-solve the roads
// next to it. Roads of the current set are skipped. Each other set is tested once per stroke, as
// PrepareStroke empties folderMissing.
bool CClickNPaintTool::FindBlockedNeighbourSet(int column, int row, std::string& setName)
{
    const CRoadNetwork& network = Network();
    const std::string current = currentSet ? currentSet->GetName() : std::string();
    static constexpr std::array<std::array<int, 2>, 5> kAround{{{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    for (const auto& d : kAround) {
        const int road = network.RoadAt(column + d[0], row + d[1]);
        if (road < 0)
            continue;
        const std::string name = SetNameOf(network, road);
        if (name == current)
            continue;
        auto it = folderMissing.find(name);
        if (it == folderMissing.end())
            it = folderMissing.emplace(name, IsRoadSetFolderMissing(name)).first;
        if (it->second) {
            setName = name;
            return true;
        }
    }
    return false;
}

// ---- Input ----

void CClickNPaintTool::OnButtonDown(int x, int y)
{
    if (host.IsViewOnly())
        return;
    if (strokeActive)
        EndStroke();
    // A left press while the right button is down counts as a drag, so the coming OnRButtonUp
    // returns true.
    if (rightPressed)
        rightDragged = true;
    lastPoint = {x, y};
    RebuildIssues();
    const int issue = HitTestIssue(x, y);
    // A press on an issue marker doesn't paint yet. Letting go in place turns it into a menu
    // request in OnButtonUp; moving away turns it into a stroke in OnMouseMove.
    if (issue >= 0) {
        pressedIssue = issue;
        int sx = x, sy = y;
        // Movement is measured from the marker's cell centre on screen. If that can't be
        // projected, the pointer position stands in for it.
        if (!host.ProjectCellCentre(liveIssues[std::size_t(issue)].column, liveIssues[std::size_t(issue)].row,
                                    sx, sy)) {
            sx = x;
            sy = y;
        }
        pressedAnchor = {sx, sy};
        int c = -1, r = -1;
        pressedCell = host.PickCell(x, y, c, r) ? std::array<int, 2>{c, r} : std::array<int, 2>{-1, -1};
        host.Redisplay();
        return;
    }
    int c = 0, r = 0;
    if (host.PickCell(x, y, c, r))
        BeginStroke(c, r, false);
    else
        host.Redisplay();
}

void CClickNPaintTool::OnMouseMove(int flags, int x, int y)
{
    if (host.IsViewOnly())
        return;
    int c = -1, r = -1;
    const bool picked = host.PickCell(x, y, c, r);
    const std::array<int, 2> oldHover = hoverCell;
    const int oldIssue = hoveredIssue;
    hoverCell = picked ? std::array<int, 2>{c, r} : std::array<int, 2>{-1, -1};
    lastPoint = {x, y};
    // Bit 1 of flags is the left button and bit 2 the right. A stroke whose button is no longer
    // down ends here, which covers a release that never arrived.
    if (strokeActive && (flags & (strokeErase ? 2 : 1)) == 0)
        EndStroke();
    if (rightPressed && (flags & 2) == 0)
        rightPressed = false;
    if (pressedIssue >= 0 && (flags & 1) == 0)
        pressedIssue = -1;
    if (pressedIssue >= 0 && !strokeActive) {
        // The limit is squared, so it means more than 10 units from the anchor: an offset of 6, 8
        // gives exactly 100 and still counts as a click, while 7, 8 gives 113 and starts a stroke.
        const bool far = SquaredDistance(pressedAnchor[0], pressedAnchor[1], x, y) > 100;
        const bool otherCell = picked && (c != pressedCell[0] || r != pressedCell[1]);
        if (far || otherCell) {
            pressedIssue = -1;
            if (pressedCell[0] >= 0) {
                // The stroke starts at the cell first pressed and then runs to the current one, so
                // the part covered before the threshold isn't lost.
                if (BeginStroke(pressedCell[0], pressedCell[1], false) && picked)
                    ExtendStroke(c, r, false);
            } else if (picked) {
                BeginStroke(c, r, false);
            }
        }
    } else if (strokeActive) {
        if (picked && (c != lastStrokeCell[0] || r != lastStrokeCell[1]))
            ExtendStroke(c, r, false);
    } else if (!rightPressed) {
        UpdateHover(x, y);
        if (oldIssue >= 0 && hoveredIssue < 0)
            host.ShowIdleText();
    } else if (!rightDragged) {
        // Erasing starts once the pointer enters a cell other than the one pressed. Until then the
        // press can still end as a plain right click.
        if (picked && (c != rightCell[0] || r != rightCell[1])) {
            rightDragged = true;
            // A column of -1 means the press was off the grid, so the erase starts at the first
            // cell reached.
            if (rightCell[0] >= 0) {
                if (BeginStroke(rightCell[0], rightCell[1], true))
                    ExtendStroke(c, r, false);
            } else {
                BeginStroke(c, r, true);
            }
        }
    }
    if (oldHover != hoverCell || oldIssue != hoveredIssue)
        host.Redisplay();
}

void CClickNPaintTool::UpdateHover(int x, int y)
{
    const int issue = HitTestIssue(x, y);
    // Without this return, every mouse move would run the preview again for the same issue.
    if (issue == hoveredIssue)
        return;
    hoveredIssue = issue;
    PreviewIssue(issue, -1, issue >= 0);
}

void CClickNPaintTool::OnButtonUp(int x, int y)
{
    // Only a paint stroke ends here. An erase belongs to the right button and ends in OnRButtonUp.
    if (strokeActive && !strokeErase) {
        CompleteStroke(x, y);
        EndStroke();
        host.Redisplay();
    }
    if (pressedIssue >= 0) {
        menuRequest = std::exchange(pressedIssue, -1);
    }
}

void CClickNPaintTool::OnRButtonDown(int x, int y)
{
    if (host.IsViewOnly())
        return;
    if (strokeActive) {
        EndStroke();
        host.Redisplay();
    }
    pressedIssue = -1;
    rightPressed = true;
    rightDragged = false;
    int c = -1, r = -1;
    rightCell = host.PickCell(x, y, c, r) ? std::array<int, 2>{c, r} : std::array<int, 2>{-1, -1};
}

// Returns true when the right press turned into a drag or an erase, and false for a plain click,
// so the caller can tell the two apart.
bool CClickNPaintTool::OnRButtonUp(int x, int y)
{
    const bool wasPressed = std::exchange(rightPressed, false);
    const bool dragged = std::exchange(rightDragged, false);
    bool eraseRan = false;
    if (strokeActive && strokeErase) {
        eraseRan = true;
        CompleteStroke(x, y);
        EndStroke();
        host.Redisplay();
    }
    return wasPressed && (dragged || eraseRan);
}

void CClickNPaintTool::OnCaptureLost()
{
    if (strokeActive) {
        EndStroke();
        host.Redisplay();
    }
}

void CClickNPaintTool::EndInput()
{
    EndStroke();
    rightPressed = false;
    rightDragged = false;
    pressedIssue = -1;
}

// ---- Strokes ----

bool CClickNPaintTool::PrepareStroke(int column, int row, bool erase)
{
    pressedIssue = -1;
    if (host.IsViewOnly())
        return false;
    if (strokeActive)
        EndStroke();
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    // Loading goes into locals before any stroke state is touched, so a refusal or failure leaves
    // the previous state as it was. An erase is the case that passes noAsk.
    if (!LoadCurrentPaintSet(set, map, erase))
        return false;
    currentSet = std::move(set);
    currentMap = std::move(map);
    priorTiles.clear();
    // priorTiles and strokeTiles have to start empty together: RecordPriorTile adds an undo entry
    // just when a cell is new to priorTiles.
    strokeTiles.clear();
    FreeLoadedSets();
    pendingMessage.clear();
    pendingShown = false;
    folderMissing.clear();
    host.ResolveTrackRoadSets();
    // Must follow the assignment of currentSet, because the painter gets a raw pointer to it.
    painter.Setup(&Network(), currentSet.get(),
                  [this](std::string_view name) { return GetLoadedPaintSet(name); });
    // Kept so that a cancelled erase can put the issue list back through RestoreBaseIssues.
    baseIssues = liveIssues;
    strokeErase = erase;
    lastStrokeCell = {column, row};
    previewedIssue = previewedOption = -1;
    highlight = false;
    strokeActive = true;
    strokeStopped = false;
    tileSetMode = currentSet->hasTemplate;
    brushWidth = std::clamp(host.ChosenBrushWidth(), 1, kMaxBrushWidth);
    tracker.SetTileSetMode(tileSetMode);
    // The visited grid is used in tile set mode alone; otherwise its size is 0 and no memory is
    // taken.
    visitedSize = tileSetMode ? GridCells() : 0;
    visited.assign(std::size_t(visitedSize) * std::size_t(visitedSize), 0);
    return true;
}

// True means the stroke was prepared, not that it is still running: feeding the first cells may
// already have stopped or ended it. Callers can go on to ExtendStroke, which checks for itself.
bool CClickNPaintTool::BeginStroke(int column, int row, bool erase)
{
    if (!PrepareStroke(column, row, erase))
        return false;
    host.Capture();
    tracker.Begin(column, row, strokeCells, strokeBits, &strokeSteps);
    FeedCells();
    // FeedCells can end the stroke when an erase is rolled back. EndStroke has then freed the set,
    // so the merge must be skipped.
    if (strokeActive) {
        MergeStrokeIssues();
        host.Redraw();
    }
    return true;
}

void CClickNPaintTool::ExtendStroke(int column, int row, bool last)
{
    if (!strokeActive)
        return;
    // The last cell goes to FinishAt so the tracker can close its path; CompleteStroke is the
    // caller that asks for this.
    if (last)
        tracker.FinishAt(column, row, strokeCells, strokeBits, &strokeSteps);
    else
        tracker.ExtendTo(column, row, strokeCells, strokeBits, &strokeSteps);
    lastStrokeCell = {column, row};
    const std::size_t before = strokeTiles.size();
    const bool hadCells = !strokeCells.empty();
    FeedCells();
    if (strokeActive) {
        MergeStrokeIssues();
        if (hadCells || strokeTiles.size() != before)
            host.Redraw();
        else
            host.Redisplay();
    }
}

void CClickNPaintTool::CompleteStroke(int x, int y)
{
    if (!strokeActive || strokeStopped)
        return;
    // If the button is released off the grid, the stroke finishes at the last cell it reached.
    int c = lastStrokeCell[0], r = lastStrokeCell[1];
    int pc = 0, pr = 0;
    if (host.PickCell(x, y, pc, pr)) {
        c = pc;
        r = pr;
    }
    ExtendStroke(c, r, true);
}

void CClickNPaintTool::FeedCells()
{
    std::vector<StrokeCell> square;
    for (std::size_t i = 0; i < strokeCells.size(); ++i) {
        // Checked for each cell because PaintOneCell can stop the stroke, or end it altogether,
        // while cells are still queued.
        if (!strokeActive || strokeStopped)
            return;
        const StrokeCell cell = strokeCells[i];
        if (tileSetMode && i < strokeSteps.size()) {
            BrushCells(cell.column, cell.row, strokeSteps[i], brushWidth, square);
            for (const StrokeCell& s : square) {
                if (!strokeActive || strokeStopped)
                    return;
                // Brush squares of neighbouring steps overlap, so each cell on the grid is painted
                // once per stroke. In a grid 64 wide, column 3 of row 2 is entry 2 * 64 + 3 = 131.
                if (s.column >= 0 && s.row >= 0 && s.column < visitedSize && s.row < visitedSize) {
                    uint8_t& seen =
                        visited[std::size_t(s.row) * std::size_t(visitedSize) + std::size_t(s.column)];
                    if (seen)
                        continue;
                    seen = 1;
                }
                PaintOneCell(s.column, s.row, 0);
            }
        } else {
            PaintOneCell(cell.column, cell.row, i < strokeBits.size() ? strokeBits[i] : 0);
        }
    }
}

void CClickNPaintTool::PaintOneCell(int column, int row, int bits)
{
    if (!currentSet || !painter.IsActive())
        return;
    std::string blocked;
    // Tested before the painter is called, so a blocked cell changes nothing. The stroke is
    // stopped but not ended: cells painted earlier stay, and EndStroke still makes them undoable.
    if (FindBlockedNeighbourSet(column, row, blocked)) {
        ShowStatus(Cut(FormatMissingRoadSetText(blocked, host.PatternsPath()), kMissingSetTextLength));
        host.Beep();
        strokeStopped = true;
        return;
    }
    const int code = painter.PaintCell(column, row, bits, strokeErase ? 1 : 0);
    HandlePainterResult(code);
}

// Writes the painter's changes to the tiles and reports its result code. Returns false when an
// erase had to be rolled back, in which case the stroke has already ended.
bool CClickNPaintTool::HandlePainterResult(int code)
{
    const std::vector<PainterChange>& changes = painter.Changes();
    if (strokeErase) {
        // Erasing can give remaining road cells new pieces. This finds those of the current set
        // (index 0) whose texture isn't mapped. The low 12 bits pick the texture entry, so 0x3005
        // looks at entry 5; 0xFFFF is left out.
        const bool needsTexture = std::any_of(changes.begin(), changes.end(), [this](const PainterChange& c) {
            if (c.type != kPainterChangePiece || c.setIndex != 0 || c.pieceCell == 0xFFFF)
                return false;
            const std::size_t index = c.pieceCell & 0xFFF;
            return index < currentMap.size() && currentMap[index] < 0;
        });
        if (needsTexture) {
            bool declined = false;
            std::string missing;
            // Off during the question box for the same reason as in GetLoadedPaintSet: a lost
            // capture must not end the stroke underneath this call.
            strokeActive = false;
            bool ok = EnsureSetTexturesLoaded(currentSet->GetName(), currentSet->textureNames, declined);
            std::vector<int32_t> strict;
            const bool mapped = MapTextureNames(track, currentSet->textureNames, strict, &missing, false);
            if (ok && mapped)
                currentMap = strict;
            ok = ok && mapped;
            strokeActive = true;
            if (!ok) {
                // The rollback must come before EndStroke, which clears the map used here. With
                // strokeTiles emptied as well, EndStroke has no tile changes to compare and save.
                std::vector<PainterChange> restore;
                painter.CancelStroke(restore);
                ApplyPainterChanges(restore, currentMap, nullptr);
                strokeTiles.clear();
                RestoreBaseIssues();
                EndStroke();
                ShowStatus(
                    declined
                        ? std::string("Rozoz-I-Dizuv: the paint set's textures aren't loaded, nothing erased")
                        : "Couldn't load " + StripArtPrefix(missing) + "; nothing erased");
                host.Redraw();
                return false;
            }
            // The box may have taken the mouse. The erase goes on if the right button is still
            // held; otherwise no further cells are painted.
            if (!host.HasCapture()) {
                if (host.ButtonDown(true))
                    host.Capture();
                else
                    strokeStopped = true;
            }
        }
    }
    if (!changes.empty())
        ApplyPainterChanges(changes, currentMap, &strokeTiles);
    // pendingShown limits this to one showing per stroke, though the set stays unloadable for
    // every later cell.
    if (!painter.UnloadableSets().empty() && !pendingMessage.empty() && !pendingShown) {
        pendingShown = true;
        ShowStatus(pendingMessage);
    }
    const std::string setName = currentSet ? currentSet->GetName() : std::string();
    if (code == CRoadPainter::kResultNothing || code == CRoadPainter::kResultNoRoom) {
        ShowStatus(code == CRoadPainter::kResultNothing
                       ? "Rozoz-I-Dizuv: the stroke with " + setName + " stopped"
                       : "Rozoz-I-Dizuv: this track has no room for another road of " + setName);
        strokeStopped = true;
        host.Beep();
    }
    if (painter.RemovedCellCount() > 0)
        ShowStatus("Rozoz-I-Dizuv: " + std::to_string(painter.RemovedCellCount()) +
                   " road cells were removed because every road slot is in use");
    return true;
}

void CClickNPaintTool::RestoreBaseIssues()
{
    liveIssues = baseIssues;
}

void CClickNPaintTool::EndStroke()
{
    if (!strokeActive)
        return;
    const bool stopped = strokeStopped;
    // Cleared before anything else, so if releasing the capture below leads back into
    // OnCaptureLost, that call finds no stroke to end.
    strokeActive = false;
    painter.EndStroke();
    const CRoadNetwork& network = Network();
    // A stroke that leaves the network and all recorded tiles as they were doesn't count as a
    // change, so the earlier undo step survives it.
    bool changed = !network.Equals(painter.Snapshot());
    if (!changed) {
        const int n = GridCells();
        const uint16_t* tiles = track.terrain.GetTileMap();
        for (const TileChange& t : strokeTiles)
            if (t.x >= 0 && t.y >= 0 && t.x < n && t.y < n &&
                tiles[std::size_t(t.x) + (std::size_t(t.y) << RowShift())] != t.oldCell) {
                changed = true;
                break;
            }
    }
    if (changed) {
        undoNetwork.CopyFrom(painter.Snapshot());
        // The swap hands this stroke's tiles to undo; the clear further down then drops the older
        // undo tiles that came back in exchange.
        std::swap(strokeTiles, undoTiles);
        undoAvailable = true;
        if (!stopped && CountUsedRoads(network) >= kNearlyFullRoads)
            ShowStatus("Rozoz-I-Dizuv: nearly out of room for new roads/paint areas");
    }
    strokeTiles.clear();
    currentSet.reset();
    currentMap.clear();
    FreeLoadedSets();
    strokeStopped = false;
    baseIssues.clear();
    if (host.HasCapture())
        host.ReleaseCapture();
}

// ---- Tiles and undo ----

uint16_t CClickNPaintTool::RecordPriorTile(int column, int row, uint16_t tile, bool create, bool* found,
                                           std::vector<TileChange>* undo)
{
    // The first tile recorded for a cell wins for the whole stroke. If a cell goes from 7 to 12
    // and then to 15, the record stays 7, and undo gets one entry for it. With create false this
    // is a lookup that adds nothing.
    const int64_t key = int64_t(column) + (int64_t(row) << RowShift());
    if (const auto it = priorTiles.find(key); it != priorTiles.end()) {
        if (found)
            *found = true;
        return it->second;
    }
    if (!create) {
        if (found)
            *found = false;
        return 0;
    }
    priorTiles.emplace(key, tile);
    if (undo)
        undo->push_back({column, row, tile, 0});
    if (found)
        *found = true;
    return tile;
}

void CClickNPaintTool::ApplyPainterChanges(const std::vector<PainterChange>& changes,
                                           const std::vector<int32_t>& defaultMap,
                                           std::vector<TileChange>* undo)
{
    const int n = GridCells();
    uint16_t* tiles = track.terrain.GetTileMap();
    if (!tiles)
        return;
    const std::vector<std::string>& names = painter.SetNames();
    bool written = false;
    for (const PainterChange& change : changes) {
        if (change.column < 0 || change.row < 0 || change.column >= n || change.row >= n)
            continue;
        const std::vector<int32_t>* map = &defaultMap;
        // Index 0 means the current set and uses defaultMap. From 1 up, the index picks a name
        // from the painter's list, and that set's own map is needed, since the same piece number
        // means another texture there.
        if (change.type == kPainterChangePiece && change.setIndex >= 1) {
            map = nullptr;
            if (std::size_t(change.setIndex) < names.size())
                for (const LoadedSet& entry : loadedSets)
                    if (entry.set && entry.name == names[std::size_t(change.setIndex)]) {
                        map = &entry.map;
                        break;
                    }
            // A piece whose set isn't loaded has no valid map, so its tile is left alone.
            if (!map)
                continue;
        }
        uint16_t& cell = tiles[std::size_t(change.column) + (std::size_t(change.row) << RowShift())];
        bool found = false;
        // Has to run before the writes below: cell refers to the tile map itself, and its old
        // value would be gone.
        const uint16_t prior = RecordPriorTile(change.column, change.row, cell,
                                               change.type != kPainterChangeRestore, &found, undo);
        const uint16_t ground = track.GetGroundPatternCell(change.column, change.row);
        if (change.type == kPainterChangeNoRoad) {
            cell = ground;
            written = true;
        } else if (change.type == kPainterChangeRestore) {
            // A cell with no recorded tile wasn't changed in this stroke, so there is nothing to
            // put back.
            if (found) {
                cell = prior;
                written = true;
            }
        } else {
            cell = MapPieceCell(change.pieceCell, *map, ground);
            written = true;
        }
    }
    if (written)
        host.MarkModified();
}

void CClickNPaintTool::ApplySolverTiles(const std::vector<TileRequest>& requests,
                                        const std::vector<int32_t>& map, std::vector<TileChange>* undo)
{
    const int n = GridCells();
    uint16_t* tiles = track.terrain.GetTileMap();
    if (!tiles)
        return;
    const CRoadNetwork& network = Network();
    bool written = false;
    for (const TileRequest& request : requests) {
        if (request.column < 0 || request.row < 0 || request.column >= n || request.row >= n)
            continue;
        uint16_t& cell = tiles[std::size_t(request.column) + (std::size_t(request.row) << RowShift())];
        RecordPriorTile(request.column, request.row, cell, true, nullptr, undo);
        const uint16_t ground = track.GetGroundPatternCell(request.column, request.row);
        // The network decides, not the request: a cell with no road on it gets its ground pattern
        // even if a piece was asked for.
        cell = network.RoadAt(request.column, request.row) >= 0 ? MapPieceCell(request.tile, map, ground)
                                                                : ground;
        written = true;
    }
    if (written)
        host.MarkModified();
}

void CClickNPaintTool::Undo()
{
    // Ends a running stroke first. If that stroke changed something, it has just become the undo
    // step and is the one taken back.
    EndInput();
    if (!undoAvailable)
        return;
    // Used up before the size check, so a snapshot from a grid of another size is refused once and
    // not tried again. There is one level of undo and no redo.
    undoAvailable = false;
    if (undoNetwork.GetGridSize() != track.GetWorldCells())
        return;
    const int n = GridCells();
    uint16_t* tiles = track.terrain.GetTileMap();
    if (tiles)
        for (const TileChange& t : undoTiles)
            if (t.x >= 0 && t.y >= 0 && t.x < n && t.y < n)
                tiles[std::size_t(t.x) + (std::size_t(t.y) << RowShift())] = t.oldCell;
    Network().CopyFrom(undoNetwork);
    undoTiles.clear();
    host.MarkModified();
    RebuildIssues();
    host.Redraw();
}

void CClickNPaintTool::DiscardUndo()
{
    // The stroke is ended before the clearing below, because EndStroke may itself store a new undo
    // step.
    if (strokeActive)
        EndInput();
    undoAvailable = false;
    undoTiles.clear();
    strokeTiles.clear();
}
