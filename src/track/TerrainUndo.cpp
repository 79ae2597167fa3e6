/*
 * Keeps terrain undo steps in two slots and takes an edit back, either on request or when it gives
 * a lake a new error. An edit starts with a save, which switches slots and copies the heights,
 * lakes and waterfalls; notes about moved objects or water are then added to that step. The lake
 * check solves a copy of the lakes on the edited ground and compares error flags. If a bit is
 * gained, the saved step is put back and spent, and the slot before it becomes current again. An
 * undo restores the current step once.
 */
#include "track/TerrainUndo.h"

#include "track/TerrainFollowers.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

namespace {

int ClampedLakeCount(const CLakeSet& lakes)
{
    return std::clamp(lakes.GetCount(), 0, CLakeSet::kMaxLakes);
}

// Copies source into copy, keeping copy's buffer when it is large enough.
template <class T> bool TryCopyInto(std::vector<T>& copy, const T* source, std::size_t count)
{
    try {
        copy.resize(count);
    } catch (const std::bad_alloc&) {
        // Swapping with a temporary releases the old memory as well, so a failed copy ends up
        // empty rather than holding an older save's values.
        std::vector<T>().swap(copy);
        return false;
    }
    if (count)
        std::memcpy(copy.data(), source, count * sizeof(T));
    return true;
}

// Assigning an empty size would keep the capacity; the swap hands the memory to a temporary that
// dies at the end of the statement.
void FreeBuffer(auto& buffer)
{
    std::remove_reference_t<decltype(buffer)>().swap(buffer);
}

bool SaveSnapshot(CTrackPOD& track, TerrainUndoSnapshot& snapshot)
{
    CTerrainGrid& grid = track.terrain;
    const int cells = grid.GetCells();
    const std::size_t points = std::size_t(cells) * cells;
    // Cleared before anything is copied, so an early return leaves a step that cannot be used. The
    // caller sets it again from the result.
    snapshot.valid = false;
    snapshot.objectsMoved = false;
    snapshot.waterMoved = false;
    // A new world size frees every copy; they are made again as needed.
    if (snapshot.cells != cells) {
        FreeBuffer(snapshot.heights8);
        FreeBuffer(snapshot.heights16);
        FreeBuffer(snapshot.fullMap);
        snapshot.cells = cells;
    }
    // Code that wrote the 8-bit grid is brought into the heights first.
    grid.SyncHeights();
    snapshot.mode = grid.GetMode();
    if (!TryCopyInto(snapshot.heights8, grid.GetHeights8(), points))
        return false;
    // Copies the grid does not have are emptied (their memory kept), so that a
    // restore never puts back heights of an older save.
    const int32_t* heights16 = grid.GetHeights16();
    if (!TryCopyInto(snapshot.heights16, heights16, heights16 ? points : 0))
        return false;
    const int32_t* fullMap = grid.GetFullMapHeights();
    // The Full Map has side 4 * cells, hence 16 values per cell: 256 cells give 65,536 points and
    // 1,048,576 fine heights.
    if (!TryCopyInto(snapshot.fullMap, fullMap, fullMap ? points * 16 : 0))
        return false;
    snapshot.waterfalls.CopyFrom(track.waterfalls);
    // A partial lake copy would restore damaged lakes: such a step is not kept.
    return snapshot.lakes.CopyFrom(track.lakes);
}

// Does nothing when the grid lacks the array or the sizes differ; a copy emptied by the save has
// size 0 and is skipped this way.
void CopyBack(std::span<const int32_t> copy, int32_t* grid, std::size_t count)
{
    if (grid && copy.size() == count)
        std::memcpy(grid, copy.data(), count * sizeof(int32_t));
}

} // namespace

std::string LakeCheckCancelMessage(std::string_view title, int lake, int bit)
{
    std::string text(title);
    text += " was cancelled: Lake ";
    text += std::to_string(lake + 1);
    text += " - ";
    text += LakeErrorText(bit);
    return text;
}

namespace {

// Works on a copy, so the error flags in the track's own lakes stay as they were and can serve as
// the state before the edit when no reference is given. With no lakes, or when the copy fails, no
// error is reported.
std::optional<NewLakeError> FindNewLakeErrorWith(CTrackPOD& track, const LakeGround& ground,
                                                 int32_t mainWater, const CLakeSet* reference,
                                                 CLakeSet& solved, LakeCheckCache* cache = nullptr)
{
    if (track.lakes.IsEmpty())
        return std::nullopt;
    track.RefreshLakeWaterfallData();
    if (!solved.CopyFrom(track.lakes))
        return std::nullopt;
    if (cache)
        cache->Solve(solved, ground, mainWater);
    else
        solved.Solve(ground, mainWater);
    const CLakeSet& before = reference ? *reference : track.lakes;
    // Lakes are matched by index, so one that exists in only one of the sets is not compared.
    const int count = std::min(ClampedLakeCount(solved), ClampedLakeCount(before));
    for (int i = 0; i < count; ++i) {
        const LakeEntry* now = solved.GetLake(i);
        const LakeEntry* old = before.GetLake(i);
        if (!now || !old)
            continue;
        // Only bits that were clear before count, and the lowest is reported. With old flags 2 and
        // new flags 14, gained is 12 and 12 & -12 gives 4.
        const int32_t gained = now->errorFlags & ~old->errorFlags;
        if (gained != 0)
            return NewLakeError{i, gained & -gained};
    }
    return std::nullopt;
}

} // namespace

std::optional<NewLakeError> FindNewLakeError(CTrackPOD& track, const LakeGround& ground, int32_t mainWater,
                                             const CLakeSet* reference)
{
    CLakeSet solved;
    return FindNewLakeErrorWith(track, ground, mainWater, reference, solved);
}

void TerrainUndo::Save(CTrackPOD& track)
{
    // The step before this edit moves to the other slot until the lake check
    // has let the edit stand.
    current_ = 1 - current_;
    // Lets a refused edit switch back to the other slot. It holds only until the next check, undo
    // or discard.
    previousKept_ = true;
    TerrainUndoSnapshot& snapshot = slots_[current_];
    snapshot.valid = SaveSnapshot(track, snapshot);
}

// The save comes first because it switches slots and stores the track's own lakes, which the given
// set then replaces.
void TerrainUndo::SaveWithLakes(CTrackPOD& track, const CLakeSet& lakes)
{
    Save(track);
    TerrainUndoSnapshot& snapshot = Current();
    if (snapshot.valid && !snapshot.lakes.CopyFrom(lakes))
        snapshot.valid = false;
}

// Call this after the save, which clears the flag; a note made earlier would land in the other
// slot. The same holds for the water note.
void TerrainUndo::NoteObjectsMoved()
{
    Current().objectsMoved = true;
}

void TerrainUndo::NoteWaterMoved(int32_t savedWater)
{
    Current().waterMoved = true;
    Current().savedWater = savedWater;
}

// The buffers keep their memory for the next save, and the current slot does not change.
void TerrainUndo::Discard()
{
    previousKept_ = false;
    TerrainUndoSnapshot& snapshot = Current();
    snapshot.valid = false;
    snapshot.objectsMoved = false;
    snapshot.waterMoved = false;
}

// Heights saved in one mode or world size do not fit the arrays of another, so such a step is
// refused.
bool TerrainUndo::IsUsable(const CTrackPOD& track) const
{
    const TerrainUndoSnapshot& snapshot = Current();
    return snapshot.valid && snapshot.mode == track.terrain.GetMode() &&
           snapshot.cells == track.terrain.GetCells();
}

// Does not look at the valid flag, which the callers test; it checks only that the sizes fit.
void TerrainUndo::RestoreHeights(CTrackPOD& track) const
{
    const TerrainUndoSnapshot& snapshot = Current();
    CTerrainGrid& grid = track.terrain;
    const std::size_t points = std::size_t(grid.GetCells()) * grid.GetCells();
    if (snapshot.heights8.empty() || snapshot.cells != grid.GetCells() || snapshot.heights8.size() != points)
        return;
    std::memcpy(grid.GetHeights8(), snapshot.heights8.data(), points);
    if (grid.GetMode() == snapshot.mode) {
        CopyBack(snapshot.heights16, grid.GetHeights16(), points);
        CopyBack(snapshot.fullMap, grid.GetFullMapHeights(), points * 16);
    }
    // The copies above write straight through the array pointers, so the grid must be told of the
    // change here.
    if (grid.GetMode() != kTerrainTraditional8)
        grid.SyncBytesFromHeights();
    else
        grid.MarkHeightsChanged();
}

TerrainEditCheck TerrainUndo::CheckLakesAfterEdit(CTrackPOD& track, std::string_view title,
                                                  const CLakeSet* reference)
{
    // Read into a local because both the next line and the discard further down clear the member.
    const bool previousKept = previousKept_;
    previousKept_ = false;
    TerrainEditCheck result;
    if (track.lakes.IsEmpty())
        return result;

    const int cells = track.terrain.GetCells();
    // Running out of memory takes the same path as a lake error: an edit that could not be checked
    // is taken back, with its own message.
    bool outOfMemory = false;
    std::optional<NewLakeError> error;
    try {
        // Every value is filled below; the buffer is only made at a new size.
        if (check_.lowest.size() != std::size_t(cells) * cells)
            check_.lowest.assign(std::size_t(cells) * cells, 0);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    LakeGround ground;
    // The ground fails only when memory for the fine heights runs out.
    if (!outOfMemory && !check_.cache.FillGround(track, ground, check_.lowest))
        outOfMemory = true;
    if (!outOfMemory) {
        error =
            FindNewLakeErrorWith(track, ground, track.GetWaterLevel(), reference, checkLakes_, &check_.cache);
        if (!error)
            return result;
    }
    // Without a step to go back to, the edit stands.
    const TerrainUndoSnapshot& snapshot = Current();
    if (snapshot.heights8.empty() || !IsUsable(track))
        return result;

    // Collected while the edited heights are still in place and moved once the old ones are back.
    // If memory runs out here, the heights are restored without moving them.
    std::vector<HeightFollower> followers;
    bool moveFollowers = false;
    if (snapshot.objectsMoved) {
        try {
            followers = CollectHeightFollowers(track);
            moveFollowers = true;
        } catch (const std::bad_alloc&) {
        }
    }
    RestoreHeights(track);
    track.lakes.CopyFrom(snapshot.lakes);
    if (moveFollowers)
        MoveHeightFollowers(track, followers);
    if (snapshot.waterMoved)
        track.SetWaterLevel(snapshot.savedWater);
    // The refused step is spent; the undo goes back to the step before it.
    Discard();
    // If step A is in slot 0 and the refused step B in slot 1, this makes slot 0 current, so the
    // next undo restores A.
    if (previousKept)
        current_ = 1 - current_;
    track.UpdateObjectClearances();

    result.cancelled = true;
    result.caption = std::string(title);
    // The error can be dereferenced here: without a memory failure, the function has already
    // returned if there was none.
    result.message = outOfMemory ? std::string(kLakeCheckMemoryMessage)
                                 : LakeCheckCancelMessage(title, error->lake, error->bit);
    return result;
}

bool TerrainUndo::Undo(CTrackPOD& track)
{
    previousKept_ = false;
    TerrainUndoSnapshot& snapshot = Current();
    if (!snapshot.valid)
        return false;
    if (!IsUsable(track)) {
        Discard();
        return false;
    }
    // Spends the step, so a second undo without a new save returns false. This must follow the
    // usability test, which reads the flag.
    snapshot.valid = false;
    std::vector<HeightFollower> followers;
    bool moveFollowers = false;
    if (snapshot.objectsMoved) {
        try {
            followers = CollectHeightFollowers(track);
            moveFollowers = true;
        } catch (const std::bad_alloc&) {
        }
    }
    RestoreHeights(track);
    track.lakes.CopyFrom(snapshot.lakes);
    track.waterfalls.CopyFrom(snapshot.waterfalls);
    if (moveFollowers)
        MoveHeightFollowers(track, followers);
    if (snapshot.waterMoved)
        track.SetWaterLevel(snapshot.savedWater);
    snapshot.objectsMoved = false;
    snapshot.waterMoved = false;
    track.UpdateObjectClearances();
    return true;
}
