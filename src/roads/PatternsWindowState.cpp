/*
 * Keeps the state of the Patterns window and carries out its edits: the folder shown, the slots
 * listed for it, the current pattern, the drag of a join and a message waiting for the shape line.
 * An edit that can alter a road set runs in a bracket: SnapshotRoadSets before the patterns
 * change, UpdateRoadSets after it, also when the edit is given up in between. After that the
 * folder list, the shown slots and the selection are brought up to date, since slot numbers may
 * have moved. Shapes and joins are judged by building the folder's paint set and asking it.
 */
#include "roads/PatternsWindowState.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>

namespace {

// A picture 100 pixels wide with 3 columns has its borders at 33 and 66: pixel 32 is in part 0,
// pixel 33 in part 1, pixel 99 in part 2. The product is formed in 64 bits so that it can't
// overflow, and PatternCellRectOf rounds the same way, so a hit and the drawn cell agree.
int CellPartAt(int coordinate, int extent, int parts)
{
    // The first part i (0..parts-2) whose far edge lies beyond the coordinate, else the last.
    for (int i = 0; i < parts - 1; ++i)
        if (coordinate < static_cast<int>(static_cast<int64_t>(extent) * (i + 1) / parts))
            return i;
    return parts - 1;
}

std::string CutPatternName(std::string_view name)
{
    return std::string(name.substr(0, kPatternNameMax));
}

} // namespace

bool HitTestPatternCell(int x, int y, int pictureWidth, int pictureHeight, int patternWidth,
                        int patternHeight, int& column, int& row)
{
    if (patternWidth <= 0 || patternHeight <= 0 || x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight)
        return false;
    column = CellPartAt(x, pictureWidth, patternWidth);
    // Pixels count from the top but rows from the bottom: with 4 rows, the topmost part is row 3.
    row = patternHeight - 1 - CellPartAt(y, pictureHeight, patternHeight);
    return true;
}

bool HitTestPatternCellClamped(int x, int y, int pictureWidth, int pictureHeight, int patternWidth,
                               int patternHeight, int& column, int& row)
{
    // std::clamp needs a lower bound that is not above the upper one, so an empty picture must be
    // turned away first. Otherwise a point outside is taken to the nearest edge pixel, so a drag
    // can leave the picture.
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return false;
    return HitTestPatternCell(std::clamp(x, 0, pictureWidth - 1), std::clamp(y, 0, pictureHeight - 1),
                              pictureWidth, pictureHeight, patternWidth, patternHeight, column, row);
}

// The right edge of a column is computed like the left edge of the next, so the cells leave no
// gaps or overlaps. For 3 rows in 90 pixels, row 0 gets top 60 and bottom 90. A cell outside the
// pattern gives an empty rectangle.
PatternCellRect PatternCellRectOf(int column, int row, int pictureWidth, int pictureHeight, int patternWidth,
                                  int patternHeight)
{
    if (column < 0 || row < 0 || column >= patternWidth || row >= patternHeight)
        return {};
    const int64_t W = pictureWidth, H = pictureHeight;
    PatternCellRect rect;
    rect.left = static_cast<int>(column * W / patternWidth);
    rect.right = static_cast<int>(W * (column + 1) / patternWidth);
    rect.top = static_cast<int>((patternHeight - 1 - row) * H / patternHeight);
    rect.bottom = static_cast<int>(H * (patternHeight - row) / patternHeight);
    return rect;
}

// Returns -1 for text that is empty, blank or holds anything but digits between its outer spaces,
// so signs such as in "-5" are refused. Larger numbers are lowered to kMaxGripDepth.
int ParseGripDepth(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    // Only digits: a number too long for an int is above 99 all the same.
    if (text.size() > 3)
        return kMaxGripDepth;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::min(value, kMaxGripDepth);
}

// ---------------------------------------------------------------------------
// Lists

void PatternsWindowState::RebuildShown()
{
    // The list holds slot numbers in rising order; with no folder chosen it holds all patterns.
    shown = patterns.SlotsOfFolder(currentFolder);
}

int PatternsWindowState::PositionOf(int slot) const
{
    const auto found = std::find(shown.begin(), shown.end(), slot);
    return found == shown.end() ? -1 : static_cast<int>(found - shown.begin());
}

std::vector<std::string> PatternsWindowState::RefreshFolders()
{
    // A folder lives on in userFolders even when no pattern has its name. Without this entry the
    // current folder would drop out of the list once its last pattern is moved or deleted.
    if (!currentFolder.empty() &&
        std::find(userFolders.begin(), userFolders.end(), currentFolder) == userFolders.end())
        userFolders.push_back(currentFolder);
    return Folders();
}

// Selects the slot if the folder lists it, else the first pattern shown, else nothing. A caller
// may therefore pass -1 or a slot of another folder.
void PatternsWindowState::ShowList(int slot)
{
    RebuildShown();
    const int position = std::max(0, PositionOf(slot));
    Select(shown.empty() ? -1 : shown[static_cast<std::size_t>(position)]);
}

void PatternsWindowState::Select(int slot)
{
    current = patterns.Get(slot) ? slot : -1;
    // The selected cell and a running drag belong to the pattern shown before, so they end with
    // any selection, even of the same slot.
    cellSelected = false;
    joinDrag = false;
}

std::string PatternsWindowState::CountText() const
{
    // The position is shown from 1: the second of five patterns reads "2 of 5", and with none
    // selected it is "- of 5".
    const int position = PositionOf(current);
    const std::string count = std::to_string(shown.size());
    return position >= 0 ? std::to_string(position + 1) + " of " + count : "- of " + count;
}

// ---------------------------------------------------------------------------
// Names

PatternNameCheck PatternsWindowState::CheckPatternName(std::string_view name) const
{
    if (name.empty())
        return PatternNameCheck::Empty;
    // Case counts here, so "Curve" and "curve" are two different names, while CheckFolderName
    // ignores case.
    return patterns.HasName(name) ? PatternNameCheck::Duplicate : PatternNameCheck::Ok;
}

std::string PatternsWindowState::TrimFolderName(std::string_view name)
{
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    // The cut comes last, so leading spaces don't use up the permitted length.
    return CutPatternName(name);
}

// The except name is compared exactly and is meant for the folder being renamed: it doesn't clash
// with itself, so "roads" can become "Roads".
FolderNameCheck PatternsWindowState::CheckFolderName(std::string_view name, bool existingCheck,
                                                     std::string_view except) const
{
    if (name.empty() || platform::EqualsNoCase(name, kAllPatternsName))
        return FolderNameCheck::Reserved;
    if (existingCheck) {
        for (const std::string& folder : Folders())
            if (folder != except && platform::EqualsNoCase(folder, name))
                return FolderNameCheck::Exists;
    }
    return FolderNameCheck::Ok;
}

// ---------------------------------------------------------------------------
// Edits

bool PatternsWindowState::NewFolder(const std::string& name)
{
    const std::vector<std::string> folders = Folders();
    // An existing folder whose name differs in case at most is opened instead of adding a second
    // one. This works even when the folder list is full, as the limit is tested for new names
    // alone.
    const auto same = std::find_if(folders.begin(), folders.end(), [&](const std::string& folder) {
        return platform::EqualsNoCase(folder, name);
    });
    if (same != folders.end())
        currentFolder = *same;
    else if (folders.size() >= static_cast<std::size_t>(CPatternSet::kMaxFolders))
        return false;
    else {
        userFolders.push_back(name);
        currentFolder = name;
    }
    RefreshFolders();
    ShowList(current);
    return true;
}

std::string PatternsWindowState::DeleteFolderQuestion(const std::string& name) const
{
    const int count = CountInFolder(name);
    if (count == 0)
        return "Delete the empty folder \"" + name + "\"?";
    return "Delete the folder \"" + name + "\"?\nIts " + std::to_string(count) +
           " pattern(s) are not deleted: they move to All patterns.";
}

int PatternsWindowState::CountInFolder(std::string_view folder) const
{
    // SlotsOfFolder takes an empty name to mean all patterns, which would be the wrong count here.
    if (folder.empty())
        return 0;
    return static_cast<int>(patterns.SlotsOfFolder(folder).size());
}

// Renames the folder both in the patterns and in userFolders, then opens it under the new name.
// The result tells whether a pattern carried the old name: an empty folder is renamed as well, yet
// gives false.
bool PatternsWindowState::RenameFolder(const std::string& from, const std::string& to)
{
    if (from.empty() || from == to)
        return false;
    const std::string name = CutPatternName(to);
    SnapshotRoadSets(from);
    bool renamed = false;
    for (CTexturePattern& pattern : patterns.patterns)
        if (pattern.folder == from) {
            pattern.folder = name;
            renamed = true;
        }
    for (std::string& folder : userFolders)
        if (folder == from)
            folder = name;
    currentFolder = name;
    // The listener gets both names here, so it can follow the road set from the old name to the
    // new one. The other edits pass none.
    UpdateRoadSets(from, name);
    RefreshFolders();
    ShowList(current);
    return renamed;
}

int PatternsWindowState::DeleteFolder(const std::string& name)
{
    // Patterns without a folder have an empty name too and would all be counted as moved.
    if (name.empty())
        return 0;
    SnapshotRoadSets(name);
    int moved = 0;
    for (CTexturePattern& pattern : patterns.patterns)
        if (pattern.folder == name) {
            pattern.folder.clear();
            ++moved;
        }
    userFolders.erase(std::remove(userFolders.begin(), userFolders.end(), name), userFolders.end());
    // The deleted folder can't stay current, or RefreshFolders would put it straight back into
    // userFolders.
    currentFolder.clear();
    UpdateRoadSets();
    RefreshFolders();
    ShowList(current);
    return moved;
}

PatternsWindowState::AddResult
PatternsWindowState::AddPattern(const std::string& name, const std::function<bool(CTexturePattern&)>& capture)
{
    // The snapshot is taken before the limit is tested and before the capture runs, so both
    // failure exits have to call UpdateRoadSets to close the bracket.
    SnapshotRoadSets(currentFolder);
    if (patterns.Count() >= CPatternSet::kMaxPatterns) {
        UpdateRoadSets();
        return AddResult::Full;
    }
    CTexturePattern pattern;
    pattern.name = CutPatternName(name);
    if (!capture || !capture(pattern)) {
        UpdateRoadSets();
        return AddResult::CaptureFailed;
    }
    // Set after the capture, so a folder that the capture wrote into the pattern is replaced by
    // the one shown.
    pattern.folder = CutPatternName(currentFolder);
    const int slot = patterns.Add(std::move(pattern));
    UpdateRoadSets();
    RefreshFolders();
    ShowList(slot);
    return AddResult::Added;
}

bool PatternsWindowState::DeleteCurrent()
{
    const CTexturePattern* pattern = CurrentPattern();
    if (!pattern)
        return false;
    const int position = PositionOf(current);
    // Copied, because the pattern's own string is gone after Remove.
    const std::string folder = pattern->folder;
    SnapshotRoadSets(folder);
    patterns.Remove(current);
    // The slot number now belongs to the next pattern or to none, and the listeners called by
    // UpdateRoadSets must not take that for the current one.
    current = -1;
    UpdateRoadSets();
    RefreshFolders();
    RebuildShown();
    if (shown.empty())
        Select(-1);
    else
        Select(shown[static_cast<std::size_t>(std::clamp(position, 0, static_cast<int>(shown.size()) - 1))]);
    return true;
}

bool PatternsWindowState::MoveCurrentToFolder(const std::string& folder)
{
    CTexturePattern* pattern = CurrentPattern();
    const std::string target = CutPatternName(folder);
    if (!pattern || pattern->folder == target)
        return false;
    const int position = PositionOf(current);
    const std::string from = pattern->folder;
    // Both folders are announced, as one set loses a pattern and the other gains it. Either name
    // may be empty when the pattern has no folder or is taken out of one.
    SnapshotRoadSets(from, target);
    pattern->folder = target;
    UpdateRoadSets();
    RefreshFolders();
    if (!currentFolder.empty()) {
        // The moved pattern has left the shown folder: its neighbour takes its place.
        RebuildShown();
        if (shown.empty())
            Select(-1);
        else
            Select(
                shown[static_cast<std::size_t>(std::clamp(position, 0, static_cast<int>(shown.size()) - 1))]);
    } else
        RebuildShown();
    return true;
}

// The step counts places in the shown list, not slots. With slots 1, 4 and 6 shown and 4 current,
// a step of 1 exchanges slots 4 and 6 and then selects 6; patterns of other folders in between
// stay put. Since a set takes its pieces in slot order, this can renumber pieces, hence the
// bracket.
bool PatternsWindowState::MoveCurrentBy(int step)
{
    const int position = PositionOf(current);
    const int target = position + step;
    if (position < 0 || target < 0 || target >= static_cast<int>(shown.size()))
        return false;
    const int a = shown[static_cast<std::size_t>(position)];
    const int b = shown[static_cast<std::size_t>(target)];
    SnapshotRoadSets(patterns.Get(a)->folder, patterns.Get(b)->folder);
    patterns.Swap(a, b);
    UpdateRoadSets();
    ShowList(b);
    return true;
}

// For use after the patterns have been exchanged as a whole: the folders made by hand and the
// chosen folder belonged to the old ones. The selection goes to the first pattern, if there is
// one.
void PatternsWindowState::AfterSetReplaced()
{
    userFolders.clear();
    currentFolder.clear();
    InvalidatePaintSets();
    RefreshFolders();
    ShowList(-1);
}

// ---------------------------------------------------------------------------
// Road-set bracket

void PatternsWindowState::SnapshotRoadSets(const std::string& first, const std::string& second)
{
    // A set built before the change must not be handed out while it happens,
    // nor one the snapshot built from the patterns as they still are.
    patterns.DropPaintSetCache();
    if (onRoadSetSnapshot) {
        // When both names are the same, the second is passed as empty, so the listener doesn't
        // handle one road set twice.
        onRoadSetSnapshot(first, second == first ? std::string() : second);
        patterns.DropPaintSetCache();
    }
}

// Closes the bracket opened by SnapshotRoadSets. The cache is dropped first so that the listener
// builds from the changed patterns; the change is counted after the listener has run.
void PatternsWindowState::UpdateRoadSets(const std::string& oldName, const std::string& newName)
{
    patterns.DropPaintSetCache();
    if (onRoadSetUpdate)
        onRoadSetUpdate(oldName, newName);
    InvalidatePaintSets();
}

void PatternsWindowState::InvalidatePaintSets()
{
    patterns.InvalidatePaintSets();
    if (onPaintSetsInvalidated)
        onPaintSetsInvalidated();
}

// Pairs the folder's set with one name pointer per piece, null where the piece has no name. Equal
// names share one string in pieceIdentities, so the pointer can be compared to recognise a pattern
// across builds. The set itself is the shared one and changes when another folder's is built.
BuiltRoadSet PatternsWindowState::BuildRoadSet(const std::string& folder)
{
    BuiltRoadSet built;
    built.set = patterns.GetPaintSet(folder);
    if (!built.set)
        return built;
    const int count = built.set->GetPieceCount();
    built.piecePatterns.resize(std::size_t(std::max(count, 0)), nullptr);
    for (int piece = 0; piece < count; ++piece) {
        // Same folder: the set is not rebuilt, so built.set stays what it was.
        const std::string name = patterns.GetPieceName(folder, piece);
        if (!name.empty())
            built.piecePatterns[std::size_t(piece)] = &*pieceIdentities.insert(name).first;
    }
    return built;
}

// ---------------------------------------------------------------------------
// Shapes and joins

const CPaintSet* PatternsWindowState::CurrentSet()
{
    const CTexturePattern* pattern = CurrentPattern();
    return pattern && !pattern->folder.empty() ? patterns.GetPaintSet(pattern->folder) : nullptr;
}

int PatternsWindowState::GetCurrentPieceIndex()
{
    return CurrentPattern() ? patterns.PieceIndexOf(current) : -1;
}

// Joins can be edited on a piece without a direction alone. Templates are no pieces and straights
// or diagonals have a direction, so both give false.
bool PatternsWindowState::IsCurrentJoinPiece()
{
    const int piece = GetCurrentPieceIndex();
    const CPaintSet* set = piece >= 0 ? CurrentSet() : nullptr;
    const PaintSetPiece* shape = set ? set->GetPiece(piece) : nullptr;
    return shape && shape->straightDirection == kStraightNone;
}

// Tries the shape out: writes it into the pattern, has the folder's set rebuilt and looks at what
// became of the pattern. If the set didn't take it, the old shape and joins are put back and the
// reason is left for the shape line. Without a folder there is no set to ask, so nothing changes.
PatternsWindowState::ShapeResult PatternsWindowState::SetShape(int entry, bool* templateChanged)
{
    if (templateChanged)
        *templateChanged = false;
    CTexturePattern* pattern = CurrentPattern();
    const ShapeEntry* shape = GetShapeEntry(entry);
    if (!pattern || !shape || pattern->folder.empty())
        return ShapeResult::Unchanged;
    if (pattern->straightDirection == shape->direction && pattern->templateFlag == shape->templateFlag)
        return ShapeResult::Unchanged;

    const CTexturePattern kept = *pattern;
    const std::string folder = pattern->folder;
    SnapshotRoadSets(folder);
    pattern->templateFlag = shape->templateFlag;
    pattern->straightDirection = shape->direction;
    // Joins drawn by the user are given up with a change of shape; they come back when the shape
    // is refused.
    pattern->customJoins = 0;
    pattern->joins.clear();
    joinDrag = false;
    // This builds the trial set from the pattern as just changed, because the snapshot has left
    // the cache empty.
    const int piece = patterns.PieceIndexOf(current);
    const CPaintSet* set = patterns.GetPaintSet(folder);

    std::string refusal;
    if (shape->templateFlag != 0) {
        // The set records the position of an unusable template, so this asks whether that template
        // is the current pattern.
        if (set && set->firstUnusableTemplate >= 0 &&
            set->firstUnusableTemplate == patterns.SetPositionOf(current))
            refusal = kTemplateRefusedText;
    } else if (shape->direction != kStraightNone && piece < 0) {
        // No piece came out: either the set already holds its maximum number of pieces, or the
        // pattern itself was turned down.
        refusal = set && set->GetPieceCount() >= CPaintSet::kMaxPieces ? kFolderFullText : kNoPieceText;
    } else if (const PaintSetPiece* made = set ? set->GetPiece(piece) : nullptr;
               made && made->straightDirection != shape->direction) {
        // The set refused the direction: the pattern is too small for it.
        if (kept.straightDirection != kStraightNone)
            refusal = kDirectionDoesNotFitText;
        else if (IsDiagonalDirection(shape->direction))
            refusal = kDiagonalTooSmallText;
        else
            refusal = kTooNarrowText;
    }
    if (!refusal.empty()) {
        pattern->templateFlag = kept.templateFlag;
        pattern->straightDirection = kept.straightDirection;
        pattern->customJoins = kept.customJoins;
        pattern->joins = kept.joins;
        // Needed on refusal too: it drops the trial set, which still holds the refused shape, and
        // closes the bracket.
        UpdateRoadSets();
        pendingShapeMessage = refusal;
        return ShapeResult::Refused;
    }
    UpdateRoadSets();
    if (templateChanged)
        *templateChanged = kept.templateFlag != pattern->templateFlag;
    return ShapeResult::Set;
}

// Puts together the text and the enabled states for the shape controls. A waiting message comes
// first, then the template, then the kind of piece with at most one remark. The call also changes
// state: it uses up the message and may end join editing.
PatternsWindowState::ShapeLine PatternsWindowState::UpdateShapeLine()
{
    ShapeLine line;
    line.text = "Shape: ";
    const CTexturePattern* pattern = CurrentPattern();
    const bool hasFolder = pattern && !pattern->folder.empty();
    const int piece = hasFolder ? GetCurrentPieceIndex() : -1;
    const CPaintSet* set = hasFolder ? CurrentSet() : nullptr;
    if (!pendingShapeMessage.empty()) {
        line.text += pendingShapeMessage;
        // Shown once: the next call goes back to the normal text.
        pendingShapeMessage.clear();
    } else if (pattern && pattern->templateFlag != 0 && hasFolder) {
        const bool refused = set && set->firstUnusableTemplate >= 0 &&
                             set->firstUnusableTemplate == patterns.SetPositionOf(current);
        line.text += refused ? kTemplateRefusedText : "tile set template";
    } else if (set && set->IsValidPiece(piece)) {
        line.text += PieceKindName(set->GetPieceKind(piece));
        bool waits = false;
        if (pattern->customJoins != 0) {
            const std::size_t count =
                std::min<std::size_t>(pattern->joins.size(), CTexturePattern::kMaxJoins);
            for (std::size_t i = 0; i < count && !waits; ++i) {
                const PieceJoin& join = pattern->joins[i];
                int reason = 0;
                // A join without a straight is still served if a diagonal was found for its
                // corner, so it waits only if both look-ups fail. The first such join ends the
                // loop.
                if (GetJoinStatus(*set, piece, join, reason) == kJoinWaits &&
                    FindCornerJoinPiece(*set, piece, join) < 0) {
                    line.text += " - join waits: " + JoinProblemText(join, reason, true);
                    waits = true;
                }
            }
        }
        // The remark on missing straights gives way to a waiting join and is left out for folders
        // with a template.
        if (!waits && !IsTileSetFolder(pattern->folder)) {
            bool northSouth = false, eastWest = false;
            for (const PaintSetPiece& made : set->pieces) {
                northSouth = northSouth || made.straightDirection == kStraightVertical;
                eastWest = eastWest || made.straightDirection == kStraightHorizontal;
            }
            if (northSouth && !eastWest)
                line.text += " - no E-W straight";
            else if (!northSouth && eastWest)
                line.text += " - folder has no N-S straight";
            else if (!northSouth && !eastWest)
                line.text += " - folder has no N-S or E-W straight";
        }
    }
    line.entry = pattern ? ShapeEntryOf(pattern->straightDirection, pattern->templateFlag) : 0;
    line.listEnabled = hasFolder;
    line.editJoinsEnabled = IsCurrentJoinPiece();
    // Editing can't go on when the current pattern is no longer a join piece, for example after it
    // was made a straight.
    if (!line.editJoinsEnabled) {
        editJoins = false;
        joinDrag = false;
    }
    // IsCurrentJoinPiece is false without a current pattern, so the pointer is tested by the first
    // half of the condition.
    line.resetJoinsEnabled = line.editJoinsEnabled && pattern->customJoins != 0;
    const int position = PositionOf(current);
    line.earlierEnabled = position > 0;
    line.laterEnabled = position >= 0 && position + 1 < static_cast<int>(shown.size());
    return line;
}

// Marks the joins as the user's own, even if the list is empty: that means a piece without joins,
// whereas ResetJoins goes back to the joins the set finds. The span must not view pattern->joins,
// which is cleared before the copy. Joins past kMaxJoins are left out.
bool PatternsWindowState::SetCustomJoins(std::span<const PieceJoin> joins)
{
    CTexturePattern* pattern = CurrentPattern();
    if (!pattern || pattern->folder.empty())
        return false;
    SnapshotRoadSets(pattern->folder);
    pattern->customJoins = 1;
    pattern->joins.clear();
    for (std::size_t i = 0; i < joins.size() && i < std::size_t(CTexturePattern::kMaxJoins); ++i)
        pattern->joins.push_back({joins[i].side, joins[i].offset, joins[i].length, -1});
    UpdateRoadSets();
    return true;
}

bool PatternsWindowState::ResetJoins()
{
    if (!IsCurrentJoinPiece())
        return false;
    CTexturePattern* pattern = CurrentPattern();
    SnapshotRoadSets(pattern->folder);
    pattern->customJoins = 0;
    pattern->joins.clear();
    UpdateRoadSets();
    return true;
}

// Returns the state that was really reached, which is off when the current pattern can't have its
// joins edited.
bool PatternsWindowState::SetEditJoins(bool on)
{
    joinDrag = false;
    editJoins = on && IsCurrentJoinPiece();
    return editJoins;
}

void PatternsWindowState::BeginJoinDrag(int column, int row)
{
    joinDrag = true;
    dragStartColumn = dragEndColumn = column;
    dragStartRow = dragEndRow = row;
}

// True when the drag has entered another cell, so a mouse move within one cell needs no redraw.
bool PatternsWindowState::MoveJoinDrag(int column, int row)
{
    if (!joinDrag || (column == dragEndColumn && row == dragEndRow))
        return false;
    dragEndColumn = column;
    dragEndRow = row;
    return true;
}

bool PatternsWindowState::DraggedJoin(PieceJoin& join) const
{
    const CTexturePattern* pattern = CurrentPattern();
    return joinDrag && pattern &&
           JoinFromDrag(pattern->width, pattern->height, dragStartColumn, dragStartRow, dragEndColumn,
                        dragEndRow, join);
}

// Ends the drag as one of two edits: released on its start cell it removes a join, otherwise it
// adds the dragged one. A refusal leaves its text for the shape line, while a join that has to
// wait is stored all the same and explained in waitingText.
PatternsWindowState::JoinEditResult PatternsWindowState::EndJoinDrag(int column, int row)
{
    JoinEditResult result;
    if (!joinDrag)
        return result;
    dragEndColumn = column;
    dragEndRow = row;
    joinDrag = false;
    if (!IsCurrentJoinPiece())
        return result;
    const CTexturePattern& pattern = *CurrentPattern();
    const int piece = GetCurrentPieceIndex();
    const CPaintSet& set = *CurrentSet();
    // Starts from the joins in effect, so the first edit of a piece turns the joins found by the
    // set into the user's own, less or plus the edited one.
    std::vector<PieceJoin> list = GetEffectiveJoins(set, pattern, piece);

    if (dragStartColumn == dragEndColumn && dragStartRow == dragEndRow) {
        // A click takes away the join under it.
        const auto hit = std::find_if(list.begin(), list.end(), [&](const PieceJoin& join) {
            return JoinCoversCell(join, pattern.width, pattern.height, column, row);
        });
        if (hit == list.end())
            return result;
        list.erase(hit);
        result.changed = SetCustomJoins(list);
        return result;
    }
    PieceJoin join;
    if (!JoinFromDrag(pattern.width, pattern.height, dragStartColumn, dragStartRow, dragEndColumn, dragEndRow,
                      join))
        return result;
    // Tested before the list grows, as SetCustomJoins would drop a ninth join without a word.
    if (list.size() >= std::size_t(CTexturePattern::kMaxJoins)) {
        pendingShapeMessage = kTooManyJoinsText;
        result.refused = true;
        return result;
    }
    if (std::any_of(list.begin(), list.end(),
                    [&](const PieceJoin& other) { return JoinsOverlap(join, other); })) {
        pendingShapeMessage = kOverlappingJoinText;
        result.refused = true;
        return result;
    }
    int reason = 0;
    const int status = GetJoinStatus(set, piece, join, reason);
    // A join that can't exist on the piece changes nothing and gives no message.
    if (status == kJoinImpossible)
        return result;
    // Worked out now, while the set still matches the piece number.
    const bool waits = status == kJoinWaits && FindCornerJoinPiece(set, piece, join) < 0;
    list.push_back(join);
    // The set is rebuilt from here on: what was read from it is no longer used.
    result.changed = SetCustomJoins(list);
    if (waits)
        result.waitingText = JoinProblemText(join, reason, false);
    return result;
}

// ---------------------------------------------------------------------------
// Road sets

std::vector<std::string> PatternsWindowState::ListRoadSets() const
{
    // A folder counts as a road set as soon as one of its patterns has a direction or is a
    // template. Each name is listed once.
    std::vector<std::string> marked;
    for (const CTexturePattern& pattern : patterns.patterns)
        if (!pattern.folder.empty() && (pattern.straightDirection >= 0 || pattern.templateFlag != 0) &&
            std::find(marked.begin(), marked.end(), pattern.folder) == marked.end())
            marked.push_back(pattern.folder);
    std::sort(marked.begin(), marked.end(), CPatternSet::FolderOrder);
    return marked;
}

bool PatternsWindowState::IsTileSetFolder(std::string_view folder) const
{
    if (folder.empty() || folder.size() > kPatternNameMax)
        return false;
    return std::any_of(patterns.patterns.begin(), patterns.patterns.end(),
                       [&](const CTexturePattern& pattern) {
                           // The folder name is cut the same way as when the set is built, so both
                           // agree on which patterns belong to it.
                           return pattern.templateFlag != 0 &&
                                  std::string_view(pattern.folder).substr(0, kPatternNameMax) == folder;
                       });
}

std::string PatternsWindowState::RoadSetCaption(const std::string& folder) const
{
    // The two escaped bytes are the degree sign in UTF-8.
    return folder + (IsTileSetFolder(folder) ? " (45\xC2\xB0 tile set)" : " (hand-painted turns)");
}
