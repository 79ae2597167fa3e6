#include "roads/PatternsWindowState.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>

namespace {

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
    row = patternHeight - 1 - CellPartAt(y, pictureHeight, patternHeight);
    return true;
}

bool HitTestPatternCellClamped(int x, int y, int pictureWidth, int pictureHeight, int patternWidth,
                               int patternHeight, int& column, int& row)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return false;
    return HitTestPatternCell(std::clamp(x, 0, pictureWidth - 1), std::clamp(y, 0, pictureHeight - 1),
                              pictureWidth, pictureHeight, patternWidth, patternHeight, column, row);
}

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
    shown = patterns.SlotsOfFolder(currentFolder);
}

int PatternsWindowState::PositionOf(int slot) const
{
    const auto found = std::find(shown.begin(), shown.end(), slot);
    return found == shown.end() ? -1 : static_cast<int>(found - shown.begin());
}

std::vector<std::string> PatternsWindowState::RefreshFolders()
{
    if (!currentFolder.empty() &&
        std::find(userFolders.begin(), userFolders.end(), currentFolder) == userFolders.end())
        userFolders.push_back(currentFolder);
    return Folders();
}

void PatternsWindowState::ShowList(int slot)
{
    RebuildShown();
    const int position = std::max(0, PositionOf(slot));
    Select(shown.empty() ? -1 : shown[static_cast<std::size_t>(position)]);
}

void PatternsWindowState::Select(int slot)
{
    current = patterns.Get(slot) ? slot : -1;
    cellSelected = false;
}

std::string PatternsWindowState::CountText() const
{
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
    return patterns.HasName(name) ? PatternNameCheck::Duplicate : PatternNameCheck::Ok;
}

std::string PatternsWindowState::TrimFolderName(std::string_view name)
{
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return CutPatternName(name);
}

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
    if (folder.empty())
        return 0;
    return static_cast<int>(patterns.SlotsOfFolder(folder).size());
}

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
    UpdateRoadSets(from, name);
    RefreshFolders();
    ShowList(current);
    return renamed;
}

int PatternsWindowState::DeleteFolder(const std::string& name)
{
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
    currentFolder.clear();
    UpdateRoadSets();
    RefreshFolders();
    ShowList(current);
    return moved;
}

PatternsWindowState::AddResult
PatternsWindowState::AddPattern(const std::string& name, const std::function<bool(CTexturePattern&)>& capture)
{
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
    const std::string folder = pattern->folder;
    SnapshotRoadSets(folder);
    patterns.Remove(current);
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
    // A set built before the change must not be handed out while it happens.
    patterns.DropPaintSetCache();
    if (onRoadSetSnapshot)
        onRoadSetSnapshot(first, second == first ? std::string() : second);
}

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
// Road sets

std::vector<std::string> PatternsWindowState::ListRoadSets() const
{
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
                           return pattern.templateFlag != 0 &&
                                  std::string_view(pattern.folder).substr(0, kPatternNameMax) == folder;
                       });
}

std::string PatternsWindowState::RoadSetCaption(const std::string& folder) const
{
    return folder + (IsTileSetFolder(folder) ? " (45\xC2\xB0 tile set)" : " (hand-painted turns)");
}
