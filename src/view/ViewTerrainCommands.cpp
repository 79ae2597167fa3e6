// The view's commands that change the kind of terrain and track: the terrain
// grid, the Full Map smoothing, the track type and the enlargement of the
// world. Each asks once with what will change, lets the track model do it,
// then refreshes and warns about lakes the change put in error.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/TrackTypeDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPOD.h"
#include "track/TrackTypeChange.h"
#include "view/OrmelView.h"

namespace {

// Each command here turns away a change that does not apply, asks the user, and then hands the
// work to the track model. The grid, smoothing and track type commands record the lakes' errors
// just before the change, because the closing warning compares against that record. When a grid,
// type or world size change succeeds, terrain undo and picks are dropped, since they belong to the
// ground just replaced. FinishTerrainChange then brings height scale, map buffer and views up to
// date. Smoothing keeps its undo step instead, and the lake check may take it back.
int Ask(QWidget* owner, const std::string& text, const std::string& caption, unsigned extra = 0)
{
    return platform::ShowMessage(owner, text, caption,
                                 platform::MB_YESNO | platform::MB_ICONQUESTION | extra);
}

} // namespace

// Rebuilds the brush only when the grid kind differs from the one it was last shaped for. Full Map
// mode without its heights counts as not fine, the same test ApplyTerrainBrush makes. A rebuild
// may lower the terrainWidth and terrainHeight settings, so it is not run needlessly.
void COrmelView::RefreshBrushForGrid()
{
    const CTerrainGrid& grid = document.track.terrain;
    const bool fine = grid.GetMode() == kTerrainFullMap && grid.GetFullMapHeights() != nullptr;
    if (fine != terrainBrush.fineGrid)
        RebuildTerrainBrush();
}

// Common end of a change that went through. The caller must have taken the record behind before
// ahead of the change; a null pointer skips the lake warning, and text and caption are then
// unused.
void COrmelView::FinishTerrainChange(const std::array<int32_t, 255>* before, const std::string& text,
                                     const std::string& caption)
{
    CTrackPOD& track = document.track;
    track.UpdateHeightScale();
    document.SetModifiedFlag(true);
    UpdateMapBuffer();
    RefreshViewArea();
    Redraw();
    DrawMiniMap();
    // A negative result means no lake is newly in error. Lakes that were already in error before
    // the change do not bring up the warning.
    if (before && FirstLakeWithNewError(*before, track.lakes) >= 0)
        platform::ShowMessage(this, text, caption, platform::MB_OK | platform::MB_ICONWARNING);
}

// After an edit the lake check passed or took back: its warning, or the
// document marked changed; the view shows the ground either way.
void COrmelView::FinishCheckedTerrainEdit(const TerrainEditCheck& check)
{
    // A cancelled edit has been taken back, so the modified flag and the map buffer are left as
    // they were.
    if (check.cancelled) {
        platform::ShowMessage(this, check.message, check.caption, platform::MB_OK | platform::MB_ICONWARNING);
    } else {
        document.SetModifiedFlag(true);
        UpdateMapBuffer();
    }
    RefreshViewArea();
    Redraw();
    DrawMiniMap();
}

// The first grid command stands for mode 0, the Traditional 8-bit grid, which a version 6 track
// cannot use. SetMode can still refuse it, and OnTerrainGrid reports that case separately.
bool COrmelView::IsTerrainGridEnabled(int command) const
{
    if (ViewOnlyMode())
        return false;
    return !(command == kTerrainGridFirst && document.track.IsVersion6Track());
}

void COrmelView::OnTerrainGrid(int command)
{
    CTrackPOD& track = document.track;
    // The mode is the command's offset in its block: kTerrainGridFirst + 2 gives mode 2. Offsets
    // outside 0 to 3 and the mode already in use are ignored.
    const int mode = command - kTerrainGridFirst;
    if (ViewOnlyMode() || mode < 0 || mode > 3 || mode == track.terrain.GetMode())
        return;
    if (Ask(this, BuildTerrainGridPrompt(track.terrain.GetMode(), mode), "Terrain Grid") != platform::IDYES)
        return;
    // Must come before SetMode, or lakes the new grid puts in error would look as if they had been
    // so already.
    const LakeErrorRecord before = RecordLakeErrors(track.lakes);
    if (!track.terrain.SetMode(mode)) {
        if (track.terrain.WasEightBitRefused())
            platform::ShowMessage(
                this, "A version 6 track cannot use the Traditional 8-bit grid. The track is unchanged.",
                "Terrain Grid", platform::MB_OK);
        else
            platform::ShowMessage(
                this,
                "Sorry, the terrain could not be converted: not enough memory, or a height the "
                "spline cannot hold. The track is unchanged.",
                "", platform::MB_OK);
        return;
    }
    // Reached only after a successful conversion. A refusal returns above with undo, picks and
    // brush still fitting the old grid.
    DiscardTerrainUndo();
    ForgetPicks();
    RefreshBrushForGrid();
    FinishTerrainChange(&before,
                        "The new terrain leaves one or more lakes in error; check them in the lake list.",
                        "Terrain Grid");
}

// Smoothing stays within the same grid kind, so it can be undone: save a step, smooth, then let
// the lake check keep the result or take it back. The brush needs no new shape.
void COrmelView::OnSmoothFullMap()
{
    CTrackPOD& track = document.track;
    if (ViewOnlyMode() || track.terrain.GetMode() != kTerrainFullMap)
        return;
    if (Ask(this,
            "Rebuild every 8 ft point from the 32 ft points with the game's spline? Detail between the 32 ft "
            "points (crisp lips, ruts) is replaced.",
            "Terrain Grid") != platform::IDYES)
        return;
    terrainUndo.Save(track);
    // An invalid step means the save failed. Stopping here leaves the heights untouched, so no
    // change is made that could not be undone.
    if (!terrainUndo.Current().valid) {
        platform::ShowMessage(this, "Not enough memory to make this undoable. The track is unchanged.", "",
                              platform::MB_OK);
        return;
    }
    const LakeErrorRecord before = RecordLakeErrors(track.lakes);
    if (!track.terrain.SmoothFullMap()) {
        // The saved step must not stand for a change that was never made.
        terrainUndo.Undo(track);
        platform::ShowMessage(
            this,
            "Sorry, the terrain could not be smoothed: not enough memory, or a height the spline "
            "cannot hold. The track is unchanged.",
            "", platform::MB_OK);
        return;
    }
    ForgetPicks();
    // If the check cancels, the old ground is back: the view is redrawn before the message
    // appears, and the document is not marked changed. If it passes, FinishTerrainChange may still
    // warn about lakes newly in error.
    const TerrainEditCheck check = terrainUndo.CheckLakesAfterEdit(track, "Smooth Full Map");
    if (check.cancelled) {
        RefreshViewArea();
        Redraw();
        DrawMiniMap();
        platform::ShowMessage(this, check.message, check.caption, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    FinishTerrainChange(
        &before, "The smoothed terrain leaves one or more lakes in error; check them in the lake list.",
        "Terrain Grid");
}

// Returns 1 when the track already has the type or has taken it, and 0 after a refusal, a No or a
// failed change. Passing ask as false skips only the question; a refusal is still shown. View-only
// mode is tested by OnTrackType, not here.
int COrmelView::ChangeTrackType(int type, bool ask)
{
    CTrackPOD& track = document.track;
    if (type == GetTrackType(track))
        return 1;
    const TrackTypeQuestion question = BuildTrackTypeQuestion(track, type);
    if (!question.refusal.empty()) {
        platform::ShowMessage(this, question.refusal, "Track Type",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }
    // An empty question means nothing needs the user's consent, so the change goes ahead even with
    // ask set.
    if (ask && !question.question.empty() &&
        Ask(this, question.question + "\n\nChange the track type?", "Track Type") != platform::IDYES)
        return 0;
    const LakeErrorRecord before = RecordLakeErrors(track.lakes);
    // The type becomes two flags around an unchanged cell count: kTrackClassic passes false and
    // false, kTrackTallV6 true and true, and another type true and false.
    if (!track.SetWorldSize(type != kTrackClassic, track.GetWorldCells(), type == kTrackTallV6)) {
        platform::ShowMessage(
            this, "Sorry, there is not enough memory to change the track type. The track is unchanged.",
            "Track Type", platform::MB_OK);
        return 0;
    }
    // Meshes built before the change are deleted. The handle must be cleared as well, or the box
    // would keep pointing at a deleted mesh.
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (GroundBox* box = track.groundBoxes.Get(i); box && box->drawHandle) {
            DeleteModelMesh(box->drawHandle);
            box->drawHandle = nullptr;
        }
    DiscardTerrainUndo();
    ForgetPicks();
    RefreshBrushForGrid();
    FinishTerrainChange(&before,
                        "The new heights leave one or more lakes in error; check them in the lake list.",
                        "Track Type");
    if (auto* frame = dynamic_cast<COrmelFrame*>(frameSink))
        frame->OnUpdateFrameTitle();
    return 1;
}

void COrmelView::OnTrackType()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    CTrackTypeDlg dialog(this);
    dialog.worldCells = track.GetWorldCells();
    dialog.trackType = GetTrackType(track);
    // Accepting the dialog with the type unchanged counts as a cancel.
    if (platform::RunModal(dialog) != platform::IDOK || dialog.trackType == GetTrackType(track))
        return;
    ChangeTrackType(dialog.trackType, true);
}

void COrmelView::OnEnlargeWorld()
{
    CTrackPOD& track = document.track;
    // Only a world of 256 cells can grow, and it grows to 512, so the command works once per
    // track.
    if (ViewOnlyMode() || track.GetWorldCells() != 256)
        return;
    // A refused commit leaves the window open with its edits: its message must not say they are dropped.
    if (!CloseWallDialog(true, false) || !CloseObjectPropertiesWindow(true, false))
        return;
    // No is the default button, so pressing Enter by habit does not enlarge the world.
    if (Ask(this, BuildEnlargeWorldQuestion(track), "Enlarge World", platform::MB_DEFBUTTON2) !=
        platform::IDYES)
        return;
    EnlargeWorldReport report;
    // On failure the report may carry its own reason; an empty message is shown as lack of memory.
    if (!track.EnlargeWorldTo512(report)) {
        platform::ShowMessage(this,
                              report.message.empty()
                                  ? "There is not enough memory to enlarge the world. The track is unchanged."
                                  : report.message,
                              "Enlarge World", platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (GroundBox* box = track.groundBoxes.Get(i); box && box->drawHandle) {
            DeleteModelMesh(box->drawHandle);
            box->drawHandle = nullptr;
        }
    DiscardTerrainUndo();
    ForgetPicks();
    // The waterfalls were solved for the smaller world.
    InvalidateWaterfallSolutions();
    document.lakeState = 0;
    document.SetModifiedFlag(true);
    document.UpdateAllViews();
    Redraw();
    DrawMiniMap();
    if (auto* frame = dynamic_cast<COrmelFrame*>(frameSink))
        frame->OnUpdateFrameTitle();
    const std::string text = BuildEnlargeWorldReport(report);
    if (!text.empty())
        platform::ShowMessage(this, text, "Enlarge World", platform::MB_OK | platform::MB_ICONWARNING);
}
