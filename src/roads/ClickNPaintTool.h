#pragma once

// The view's side of Rozoz-I-Dizuv: the paint sets it borrows from the
// Patterns window and their textures, the mouse strokes fed through the
// stroke tracker into the road painter, the tiles the strokes write into the
// track's tile map, the problems of the painted roads with their piece
// options, the context-menu commands and the one-level undo. Everything that
// needs a window goes through the host, so tests drive it with a fake.

#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadPainter.h"
#include "roads/RoadSolution.h"
#include "roads/StrokeTracker.h"
#include "roads/TileChange.h"
#include "roads/TileRequest.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CTrackPOD;

// What the tool asks of the view and the windows around it.
class ClickNPaintHost
{
public:
    virtual ~ClickNPaintHost() = default;

    virtual bool IsViewOnly() const = 0;
    // Both the Patterns window and the Textures window exist.
    virtual bool HasPatternWindows() const = 0;
    virtual std::vector<std::string> ListRoadSets() = 0;
    // The Patterns window's set of that name, or null; only valid until the next call.
    virtual const CPaintSet* GetPaintSet(const std::string& name) = 0;
    virtual bool IsTileSetFolder(const std::string& name) = 0;
    virtual std::string PatternsPath() const = 0;
    virtual bool AlwaysLoadTextures() const = 0;
    // The set and the brush width chosen in the Rozoz-I-Dizuv bar.
    virtual std::string ChosenSetName() const = 0;
    virtual int ChosenBrushWidth() const = 0;

    // Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void Beep() = 0;
    virtual void SetWaitCursor(bool /*on*/) {}

    // The Art folder and the Textures window's way of adding a file.
    virtual std::string ArtFolder() const = 0;
    virtual bool AddTextureFile(const std::string& path, const std::string& fileName) = 0;
    virtual bool SurfaceOfTexture(std::string_view /*name*/, int& /*surfaceType*/, int& /*gripDepth*/)
    {
        return false;
    }
    virtual void SetTextureSurface(std::string_view /*name*/, int /*surfaceType*/, int /*gripDepth*/) {}
    // Textures were added: the Textures window and the view show them.
    virtual void TexturesAdded() = 0;
    virtual void MarkModified() = 0;
    // Re-finds unresolved pieces of the track's roads in the Patterns window.
    virtual void ResolveTrackRoadSets() = 0;

    // The cell under a view point; false when none.
    virtual bool PickCell(int x, int y, int& column, int& row) = 0;
    // The screen point of a cell's centre on the ground; false when not visible.
    virtual bool ProjectCellCentre(int column, int row, int& x, int& y) = 0;
    virtual bool HasCapture() const = 0;
    virtual void Capture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool ButtonDown(bool right) const = 0;
    virtual void Redraw() = 0;
    virtual void Redisplay() = 0;
    // The message pane's idle text.
    virtual void ShowIdleText() {}
    // The view is in the Rozoz-I-Dizuv edit mode.
    virtual bool IsPaintMode() const { return true; }
};

class CClickNPaintTool
{
public:
    static constexpr int kNearlyFullRoads = 1000;
    static constexpr int kMaxBrushWidth = 16;

    CClickNPaintTool(CTrackPOD& track, ClickNPaintHost& host);
    ~CClickNPaintTool();
    CClickNPaintTool(const CClickNPaintTool&) = delete;
    CClickNPaintTool& operator=(const CClickNPaintTool&) = delete;

    // ---- Paint sets and their textures ----
    bool LoadCurrentPaintSet(std::unique_ptr<CPaintSet>& set, std::vector<int32_t>& map, bool noAsk);
    bool LoadPaintSet(const std::string& name, std::unique_ptr<CPaintSet>& set, std::vector<int32_t>& map,
                      bool noAsk, bool& declined);
    bool EnsureSetTexturesLoaded(const std::string& setName, const std::vector<std::string>& names,
                                 bool& declined, const std::string& caption = {});
    // The painter's loader: a set of another road touched by the stroke.
    const CPaintSet* GetLoadedPaintSet(std::string_view setName);
    void FreeLoadedSets();
    bool FindBlockedNeighbourSet(int column, int row, std::string& setName);
    bool IsRoadSetFolderMissing(const std::string& setName);
    const std::string& ErrorText() const { return errorText; }

    // ---- Input ----
    void OnButtonDown(int x, int y);
    void OnButtonUp(int x, int y);
    // flags: 1 left button, 2 right button.
    void OnMouseMove(int flags, int x, int y);
    void OnRButtonDown(int x, int y);
    // True when the release is consumed (no context menu).
    bool OnRButtonUp(int x, int y);
    void OnCaptureLost();
    void EndInput();

    // ---- Strokes ----
    bool PrepareStroke(int column, int row, bool erase);
    bool BeginStroke(int column, int row, bool erase);
    void ExtendStroke(int column, int row, bool last);
    void CompleteStroke(int x, int y);
    void EndStroke();
    bool IsStrokeActive() const { return strokeActive; }
    bool IsPainterActive() const { return painter.IsActive(); }

    // ---- Tiles and undo ----
    // Writes the painter's changes into the tile map; records what it overwrote.
    void ApplyPainterChanges(const std::vector<PainterChange>& changes,
                             const std::vector<int32_t>& defaultMap, std::vector<TileChange>* undo);
    void ApplySolverTiles(const std::vector<TileRequest>& requests, const std::vector<int32_t>& map,
                          std::vector<TileChange>* undo);
    uint16_t RecordPriorTile(int column, int row, uint16_t tile, bool create, bool* found,
                             std::vector<TileChange>* undo);
    void ClearPriorTiles() { priorTiles.clear(); }
    bool CanUndo() const { return undoAvailable; }
    void Undo();
    void DiscardUndo();
    const CRoadNetwork& UndoNetwork() const { return undoNetwork; }
    // The network an undo would restore, while one is held.
    CRoadNetwork* HeldUndoNetwork() { return undoAvailable ? &undoNetwork : nullptr; }
    const std::vector<TileChange>& UndoTiles() const { return undoTiles; }

    // ---- Issues and piece options ----
    static constexpr int kOptionCommandFirst = 33532;
    static constexpr int kMaxMenuOptions = 32;
    void RebuildIssues();
    void MergeStrokeIssues();
    int HitTestIssue(int x, int y);
    void PreviewIssue(int issue, int option, bool showText);
    // The texts of the option menu (at most 32); "&" doubled. A menu of one
    // grayed item carries the issue's text for other types.
    struct OptionMenuItem
    {
        std::string text;
        int command = 0;
        bool checked = false;
        bool enabled = true;
    };
    std::vector<OptionMenuItem> IssueOptionMenu(int issue);
    // Previews the issue with its text and opens the menu state; the items to show.
    std::vector<OptionMenuItem> BeginOptionMenu(int issue);
    // The option under the hovered menu item (-1 off the options): its preview.
    void OnOptionHovered(int option);
    // The menu closed with a command, or 0 without one.
    void OnOptionMenuClosed(int command);
    void ChooseIssueOption(int issue, int piece);
    std::string IssueTextOf(const PaintIssue& issue) const;
    const std::vector<PaintIssue>& Issues() const { return liveIssues; }
    // Shows these issues instead (no preview, no highlight).
    void ReplaceIssues(std::vector<PaintIssue> issues)
    {
        liveIssues = std::move(issues);
        previewedIssue = previewedOption = -1;
        highlight = false;
    }
    int PreviewedIssue() const { return previewedIssue; }
    int PreviewedOption() const { return previewedOption; }
    bool HasHighlight() const { return highlight; }
    const std::array<int, 4>& HighlightRect() const { return highlightRect; }
    int HoveredIssue() const { return hoveredIssue; }
    int PressedIssue() const { return pressedIssue; }
    // Set by the view when the pressed issue's menu should open (left button up).
    int TakeMenuRequest() { return std::exchange(menuRequest, -1); }
    bool IsOptionMenuOpen() const { return optionMenuOpen; }
    void SetOptionMenuOpen(bool open) { optionMenuOpen = open; }

    // ---- Context menu ----
    static constexpr int kDeleteStretchCommand = 33531;
    static constexpr int kFillHereCommand = 33564;
    static constexpr int kEraseThisTileCommand = 33565;
    void SetContextCell(int column, int row) { contextCell = {column, row}; }
    std::array<int, 2> ContextCell() const { return contextCell; }
    void FillHere(int column, int row);
    void EraseTileAt(int column, int row);
    void DeleteStretch(int column, int row);
    void ResolveRoadsOfSet(const std::string& setName, bool resolve);
    void UpdateUndoNetworkAfterSetChange(const std::string& setName, const std::string& oldName,
                                         const std::string& newName, std::span<const int> table);

private:
    struct LoadedSet
    {
        std::string name;
        std::unique_ptr<CPaintSet> set;
        std::vector<int32_t> map;
    };

    int GridCells() const;
    int RowShift() const;
    CRoadNetwork& Network();
    void FeedCells();
    void PaintOneCell(int column, int row, int bits);
    bool HandlePainterResult(int code);
    void ShowStatus(const std::string& text) { host.ShowStatus(text); }
    void RestoreBaseIssues();
    void UpdateHover(int x, int y);

    CTrackPOD& track;
    ClickNPaintHost& host;

    std::string errorText;
    std::unique_ptr<CPaintSet> currentSet;
    std::vector<int32_t> currentMap;
    std::vector<LoadedSet> loadedSets;
    std::string pendingMessage;
    bool pendingShown = false;
    std::map<std::string, bool, std::less<>> folderMissing;

    CRoadPainter painter;
    CPaintStroke tracker;
    bool strokeActive = false;
    bool strokeErase = false;
    bool strokeStopped = false;
    std::array<int, 2> lastStrokeCell{-1, -1};
    bool tileSetMode = false;
    int brushWidth = 1;
    int visitedSize = 0;
    std::vector<uint8_t> visited;
    std::vector<StrokeCell> strokeCells;
    std::vector<int32_t> strokeBits;
    std::vector<StrokeStep> strokeSteps;
    std::map<int64_t, uint16_t> priorTiles;
    std::vector<TileChange> strokeTiles;

    bool rightPressed = false;
    bool rightDragged = false;
    std::array<int, 2> rightCell{-1, -1};
    int pressedIssue = -1;
    std::array<int, 2> pressedAnchor{0, 0};
    std::array<int, 2> pressedCell{-1, -1};
    std::array<int, 2> lastPoint{-1, -1};
    std::array<int, 2> hoverCell{-1, -1};
    int hoveredIssue = -1;
    int menuRequest = -1;

    bool undoAvailable = false;
    CRoadNetwork undoNetwork;
    std::vector<TileChange> undoTiles;

    std::vector<PaintIssue> liveIssues;
    std::vector<PaintIssue> baseIssues;
    std::unique_ptr<CRoadNetwork> workingNetwork;
    int previewedIssue = -1;
    int previewedOption = -1;
    bool highlight = false;
    std::array<int, 4> highlightRect{0, 0, 0, 0};
    bool optionMenuOpen = false;
    int menuIssue = -1;

    std::array<int, 2> contextCell{-1, -1};
};
