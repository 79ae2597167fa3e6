#pragma once

// What the Patterns window decides, apart from its widgets: the current
// pattern and folder, the list it steps through, the user's folders, the
// checks of new names, and the edits of the pattern set with the road-set
// bookkeeping that brackets each of them. The window turns the outcomes into
// message boxes and repaints.

#include "roads/PatternJoins.h"
#include "roads/PatternSet.h"
#include "roads/RoadSetSnapshot.h"

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The folder drop-down's first entry, and a name no folder may take.
inline constexpr const char* kAllPatternsName = "All patterns";

// The cell of a w x h pattern under (x, y) of a picture of W x H pixels at the
// origin; rows count from the bottom. False outside the picture.
bool HitTestPatternCell(int x, int y, int pictureWidth, int pictureHeight, int patternWidth,
                        int patternHeight, int& column, int& row);
// As HitTestPatternCell after moving the point into the picture.
bool HitTestPatternCellClamped(int x, int y, int pictureWidth, int pictureHeight, int patternWidth,
                               int patternHeight, int& column, int& row);
// The cell's rectangle in the picture; empty for a cell outside the pattern.
PatternCellRect PatternCellRectOf(int column, int row, int pictureWidth, int pictureHeight, int patternWidth,
                                  int patternHeight);

enum class PatternNameCheck
{
    Ok,
    Empty,
    Duplicate,
};

enum class FolderNameCheck
{
    Ok,
    Reserved, // empty or "All patterns" in any case
    Exists,   // another folder has it (letter case ignored)
};

// The depth typed into the Depth field: its number cut to 0..99, or -1 when
// the text is no number.
int ParseGripDepth(std::string_view text);

class PatternsWindowState
{
public:
    // The road sets around a change: the folders it touches are named before
    // it (snapshot: one or two, an empty second for none) and the rename, if
    // the change is one, after it (update: old and new name, both empty
    // otherwise). The track's own bookkeeping hangs on these; the window
    // drops its cached paint set before and counts the change and tells the
    // views after.
    std::function<void(const std::string& first, const std::string& second)> onRoadSetSnapshot;
    std::function<void(const std::string& oldName, const std::string& newName)> onRoadSetUpdate;
    // The views drop their paint sets (after every update).
    std::function<void()> onPaintSetsInvalidated;

    CPatternSet patterns;
    int current = -1;          // slot, or -1
    std::string currentFolder; // empty: "All patterns"
    std::vector<std::string> userFolders;
    std::vector<int> shown; // the slots the list steps through, ascending
    bool cellSelected = false;
    int selectedColumn = 0;
    int selectedRow = 0;

    const CTexturePattern* CurrentPattern() const { return patterns.Get(current); }
    CTexturePattern* CurrentPattern() { return patterns.Get(current); }

    // ---- Lists ----
    void RebuildShown();
    // The slot's place in the shown list, or -1.
    int PositionOf(int slot) const;
    // Adds the current folder to the user folders and gives the folder list.
    std::vector<std::string> RefreshFolders();
    std::vector<std::string> Folders() const { return patterns.FolderList(userFolders); }
    // Rebuilds the shown list and selects the slot (its first entry when the
    // slot is not listed; none when the list is empty).
    void ShowList(int slot);
    void Select(int slot);
    // "%d of %d" or "- of %d".
    std::string CountText() const;

    // ---- Names ----
    PatternNameCheck CheckPatternName(std::string_view name) const;
    // except: the folder being renamed (exact), which may keep its name in another case.
    FolderNameCheck CheckFolderName(std::string_view name, bool existingCheck, std::string_view except) const;
    static std::string TrimFolderName(std::string_view name);

    // ---- Edits; each brackets itself with the road-set snapshot and update ----
    // The new folder: an existing one of that name (case ignored) becomes
    // current; false when there are already 256 folders.
    bool NewFolder(const std::string& name);
    // "Delete the empty folder ..." or "Delete the folder ...": the question before DeleteFolder.
    std::string DeleteFolderQuestion(const std::string& name) const;
    // True when any pattern got the new name (the set is then to be saved).
    bool RenameFolder(const std::string& from, const std::string& to);
    // The number of patterns that left the folder for "All patterns".
    int DeleteFolder(const std::string& name);
    int CountInFolder(std::string_view folder) const;
    enum class AddResult
    {
        Added,
        Full,          // all 256 slots are taken
        CaptureFailed, // the capture refused the area; nothing was kept
    };
    // A new pattern of that name, filled by capture, joins the current folder and is selected.
    AddResult AddPattern(const std::string& name, const std::function<bool(CTexturePattern&)>& capture);
    // Frees the current pattern; the one now at its place is selected.
    bool DeleteCurrent();
    // "All patterns" is the empty name; false when the pattern already is there.
    bool MoveCurrentToFolder(const std::string& folder);
    // One place earlier (-1) or later (+1) in the shown list; false at its ends.
    bool MoveCurrentBy(int step);
    // The set was replaced (a file opened or created).
    void AfterSetReplaced();

    // ---- Road-set bracket ----
    void SnapshotRoadSets(const std::string& first, const std::string& second = {});
    void UpdateRoadSets(const std::string& oldName = {}, const std::string& newName = {});
    void InvalidatePaintSets();
    // The folder's set as it builds now, for the track's bookkeeping around a
    // change. The pattern behind each piece is known by its name, which no
    // two patterns of a set share and which stays with the pattern when it
    // changes slot or folder; the identities stay valid for the window's life.
    BuiltRoadSet BuildRoadSet(const std::string& folder);

    // ---- Shapes and joins ----
    bool editJoins = false; // the "Edit joins" check
    bool joinDrag = false;  // a join is being dragged on the preview
    int dragStartColumn = 0, dragStartRow = 0;
    int dragEndColumn = 0, dragEndRow = 0;
    // A refusal shown once in the shape line.
    std::string pendingShapeMessage;

    // The current pattern's folder's set (built now), or null.
    const CPaintSet* CurrentSet();
    // The current pattern's piece in its folder's set, or -1.
    int GetCurrentPieceIndex();
    // The current pattern is a piece of its set without a straight direction
    // (a turn, junction or other piece): one whose joins can be edited.
    bool IsCurrentJoinPiece();

    enum class ShapeResult
    {
        Unchanged, // the pattern already has that shape, or has no folder
        Set,       // the pattern has the new shape (to be saved)
        Refused,   // the pattern is as before; the shape line says why
    };
    // Gives the current pattern the shape of the list entry (0..5).
    // templateChanged tells whether its template flag changed, which may
    // change its folder's caption.
    ShapeResult SetShape(int entry, bool* templateChanged = nullptr);

    // What the shape line and the controls beside it show for the current
    // pattern. Building it uses up the pending message and leaves edit-joins
    // mode when the pattern is no join piece.
    struct ShapeLine
    {
        std::string text; // "Shape: ..."
        int entry = 0;    // the shape list's entry
        bool listEnabled = false;
        bool editJoinsEnabled = false;
        bool resetJoinsEnabled = false;
        bool earlierEnabled = false;
        bool laterEnabled = false;
    };
    ShapeLine UpdateShapeLine();

    // The current pattern's joins become the user's (at most 8 are kept);
    // false without a current pattern in a folder.
    bool SetCustomJoins(std::span<const PieceJoin> joins);
    // The set's own joins apply again; false unless the pattern is a join piece.
    bool ResetJoins();
    // Turning edit-joins mode on is refused unless the current pattern is a
    // join piece; any change ends a drag. Returns the mode.
    bool SetEditJoins(bool on);
    void BeginJoinDrag(int column, int row);
    // True when the end cell changed.
    bool MoveJoinDrag(int column, int row);
    void CancelJoinDrag() { joinDrag = false; }
    // The join the drag in progress would make.
    bool DraggedJoin(PieceJoin& join) const;
    struct JoinEditResult
    {
        bool changed = false; // the pattern's joins changed (to be saved)
        bool refused = false; // beep: the shape line says why
        // The join was kept but no straight continues it: the explanation
        // for a message box.
        std::string waitingText;
    };
    // The button went up over that cell (already moved into the picture).
    JoinEditResult EndJoinDrag(int column, int row);

    // ---- Road sets ----
    // The folders holding a pattern with a straight direction or the template
    // flag: distinct, sorted without regard to case, equal names in case order.
    std::vector<std::string> ListRoadSets() const;
    bool IsTileSetFolder(std::string_view folder) const;
    // The name with " (45° tile set)" or " (hand-painted turns)".
    std::string RoadSetCaption(const std::string& folder) const;

private:
    std::set<std::string> pieceIdentities;
};
