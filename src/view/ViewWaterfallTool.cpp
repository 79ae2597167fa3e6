// The waterfall tool of the terrain mode: a crest drawn point by point along
// the edge the water pours over, and the waterfall under a ground point.

#include "app/OrmelDoc.h"
#include "app/PreviewOpenDialog.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "atmosphere/ui/SoundPicker.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/ObjectEdit.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"
#include "water/WaterfallPick.h"
#include "water/WaterfallTool.h"
#include "water/ui/WaterfallDlg.h"

#include <QMenu>
#include <memory>
#include <new>

namespace {

constexpr const char* kWaterfallsFullMessage = "This track already has the most waterfalls there can be.";

} // namespace

void COrmelView::ShowCrestStatus()
{
    const int n = int(fallTool.drawn.size());
    SetToolStatus(
        "Waterfall: " + std::to_string(n) + " point" + (n == 1 ? "" : "s") +
        " - click along the edge the water pours over; Enter or right-click finishes, Backspace undoes a "
        "point, Esc cancels");
}

// Starts drawing a crest. The target is the index of the waterfall whose crest is to be replaced,
// or -1 for a new waterfall, and it is kept until the drawing finishes or stops.
void COrmelView::StartWaterfallDrawing(int target)
{
    if (ViewOnlyMode() || editMode != kEditTerrain || !UsingOpenGL())
        return;
    fallTool.drawing = true;
    fallTool.drawn.clear();
    fallTool.target = target;
    ShowCrestStatus();
    Redraw();
}

// Adds a crest point. Unlike the wall tool's click it returns false when the ground is missed or
// the point is refused, so such a click is not reported as used.
bool COrmelView::OnWaterfallDrawClick(int x, int y)
{
    if (!fallTool.drawing)
        return false;
    if (editMode != kEditTerrain) {
        CancelWaterfallDrawing();
        return false;
    }
    double xf = 0, zf = 0;
    if (!ScreenToWorldFeet(x, y, xf, zf))
        return false;
    // NextCrestPoint sees the points drawn so far and decides whether this one may follow them. An
    // empty result leaves the drawing unchanged.
    const std::optional<WaterfallPoint> point =
        NextCrestPoint(fallTool.drawn, document.track.GetWorldCells(), xf, zf);
    if (!point)
        return false;
    fallTool.drawn.push_back(*point);
    // The last point a waterfall can hold finishes the crest without waiting for Enter.
    if (int(fallTool.drawn.size()) >= WaterfallEntry::kMaxPoints) {
        FinishWaterfallDrawing();
        return true;
    }
    ShowCrestStatus();
    Redraw();
    return true;
}

bool COrmelView::OnWaterfallDrawKey(int vk)
{
    if (!fallTool.drawing)
        return false;
    switch (vk) {
    case platform::VK_BACK:
        if (!fallTool.drawn.empty())
            fallTool.drawn.pop_back();
        ShowCrestStatus();
        Redraw();
        return true;
    case platform::VK_RETURN:
        FinishWaterfallDrawing();
        return true;
    case platform::VK_ESCAPE:
        CancelWaterfallDrawing();
        return true;
    case platform::VK_SPACE:
        return true;
    default:
        return false;
    }
}

// Turns the drawn crest into a waterfall, or gives an existing one the new crest, then snaps it to
// its lake and opens the dialog. A crest of fewer than two points is dropped.
void COrmelView::FinishWaterfallDrawing()
{
    if (!fallTool.drawing)
        return;
    // Points and target are copied out first, because StopWaterfallDrawing clears both.
    const std::vector<WaterfallPoint> points = fallTool.drawn;
    const int target = fallTool.target;
    StopWaterfallDrawing();
    if (points.size() < 2) {
        Redraw();
        return;
    }
    CTrackPOD& track = document.track;
    std::unique_ptr<CWaterfallList> undo;
    try {
        undo = std::make_unique<CWaterfallList>();
        // Taken before the list is touched, so the undo step made in EditWaterfall holds neither
        // the new crest nor the snapping. If memory runs out here, the track has not been changed
        // yet.
        undo->CopyFrom(track.waterfalls);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage(this, "Out of memory.", "", platform::MB_OK | platform::MB_ICONWARNING);
        Redraw();
        return;
    }
    // A target of -1 finds no entry, and so falls through to making a new waterfall.
    if (const WaterfallEntry* old = track.waterfalls.GetEntry(target)) {
        // A real copy, because the entry is overwritten on the next line while the dialog still
        // needs its old values.
        const WaterfallEntry before = *old;
        *track.waterfalls.GetEntry(target) = WithRedrawnCrest(before, points);
        SnapWaterfallToLip(target);
        EditWaterfall(target, false, *undo, before);
        Redraw();
        return;
    }
    const int cells = track.GetWorldCells();
    const LakeNearCrest lake = FindLakeNearCrest(track.lakes, cells, points);
    WaterfallSampler sampler;
    WaterfallSamplerContext context;
    const bool ground = track.GetWaterfallSampler(sampler, context) && sampler.HasGround();
    const WaterfallEntry entry =
        MakeDrawnWaterfall(points, lake, ground ? &sampler : nullptr, track.GetCrestHeightLimit());
    const int index = track.waterfalls.Add(entry);
    // The list can be full although OnDrawWaterfall checked it at the start. Nothing has been
    // changed at this point, so leaving needs no clean-up.
    if (index < 0) {
        platform::ShowMessage(this, kWaterfallsFullMessage, "",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
        Redraw();
        return;
    }
    if (lake.lake > 0) {
        // The new crest cuts its notch: the lake it pours out of may be another now.
        RecomputeLakes();
        const LakeNearCrest now = FindLakeNearCrest(track.lakes, cells, points);
        WaterfallEntry* added = track.waterfalls.GetEntry(index);
        // Lake number and crest height are replaced together, since the height found belongs to
        // that lake. If the same lake or none is found, the values from before stay.
        if (now.lake > 0 && now.lake != lake.lake && added) {
            added->lake = uint8_t(now.lake);
            added->crestHeight = now.height;
        }
    }
    SnapWaterfallToLip(index);
    // The entry is fetched after the snapping, so the dialog starts from the crest as it finally
    // lies.
    if (const WaterfallEntry* added = track.waterfalls.GetEntry(index))
        EditWaterfall(index, true, *undo, *added);
    Redraw();
}

void COrmelView::CancelWaterfallDrawing()
{
    if (!fallTool.drawing)
        return;
    StopWaterfallDrawing();
    Redraw();
}

// Clears the drawing state and the status text without redrawing, which is left to the callers.
void COrmelView::StopWaterfallDrawing()
{
    if (!fallTool.drawing)
        return;
    fallTool.drawing = false;
    fallTool.drawn.clear();
    fallTool.target = -1;
    SetToolStatus("");
}

int COrmelView::PickWaterfall(double xFeet, double zFeet) const
{
    return PickWaterfallAt(document.track.waterfalls, document.track.GetWorldCells(), xFeet, zFeet);
}

// Turns the crest the right way, moves its points onto the lip of its lake and returns how many
// moved. It returns 0 if there is no such waterfall or it has no lake.
int COrmelView::SnapWaterfallToLip(int index)
{
    CTrackPOD& track = document.track;
    if (!track.waterfalls.GetEntry(index))
        return 0;
    // The crest is oriented with the ground heights when the track can supply them, and with the
    // lakes alone otherwise.
    auto orient = [&] {
        WaterfallSampler sampler;
        WaterfallSamplerContext context;
        const bool ground = track.GetWaterfallSampler(sampler, context) && sampler.HasGround();
        track.waterfalls.OrientCrest(index, track.lakes, ground ? &sampler : nullptr);
    };
    // The lakes are brought up to date before orienting, which reads them, and again afterwards,
    // because a turned crest can change them. The lake number is read after both.
    RecomputeLakes();
    orient();
    RecomputeLakes();
    const int lake = track.waterfalls.GetEntry(index)->lake;
    if (lake == 0)
        return 0;
    int moved = 0;
    {
        // The snapshot lives just inside these braces, so it is gone before the lakes are
        // recomputed below. If it could not be filled, the snap runs without ground heights.
        LakeGroundSnapshot snapshot(track);
        moved = track.waterfalls.SnapCrestToLip(index, track.lakes, 48.0,
                                                snapshot.filled ? &snapshot.ground : nullptr);
    }
    RecomputeLakes();
    // Moved points may change which way the crest faces, so it is oriented once more. With nothing
    // moved the earlier orientation still holds.
    if (moved > 0) {
        orient();
        RecomputeLakes();
        SetToolStatus("Moved crest point(s) onto Lake " + std::to_string(lake) +
                      "'s lip (the water leaves the lake over its edge)");
    }
    return moved;
}

// Runs the modal waterfall dialog and returns true if it was accepted. undoCopy must be the list
// from before the whole edit, drawing and snapping included. On any other answer no undo step is
// made and the modified flag is not set here.
bool COrmelView::EditWaterfall(int index, bool isNew, const CWaterfallList& undoCopy,
                               const WaterfallEntry& entryCopy)
{
    CTrackPOD& track = document.track;
    // Marks which waterfall is being edited while the dialog runs. It goes back to -1 as soon as
    // the dialog returns, whatever the answer.
    fallTool.dialog = index;
    RefreshWaterfalls(true);
    // The hooks let the dialog use the view without knowing it. They capture this view, which
    // holds because the dialog is a local object that ends with this call.
    WaterfallDialogHooks hooks;
    hooks.refresh = [this](bool invalidate) { RefreshWaterfalls(invalidate); };
    hooks.snapToLip = [this](int fall) { return SnapWaterfallToLip(fall); };
    hooks.solutions = [this] { return &UpdateWaterfallSolutions(); };
    hooks.loopingObjectSounds = [this] { return CountLoopingObjectSounds(); };
    hooks.addSound = [this](const std::string& name, const std::string& path) {
        return AddSound(name + ".WAV", kContinuousSound, path, nullptr);
    };
    hooks.browseSound = [](QWidget* owner, std::string& path, std::string& name) {
        return BrowseForSoundWav(owner, true, path, name);
    };
    hooks.browseTexture = [](QWidget* owner) -> std::optional<std::string> {
        OpenDialogRequest request;
        request.owner = owner;
        request.title = "Waterfall texture (RAW, PNG or TGA)";
        request.filters = {{"Textures (*.raw;*.png;*.tga)", "*.raw;*.png;*.tga"},
                           {"HD sources (*.png;*.tga)", "*.png;*.tga"},
                           {"RAW files (*.raw)", "*.raw"}};
        request.typeIndex = 1;
        request.defaultExtension = "raw";
        request.initialFolder = Settings().artFolder;
        std::vector<std::string> paths;
        // Cancelling and an empty choice both give no value, so the dialog can tell them from a
        // chosen path.
        if (RunPreviewOpenDialog(request, paths) != 1 || paths.empty())
            return std::nullopt;
        return paths.front();
    };
    hooks.textures = [] { return ToolWindows().textures; };
    CWaterfallDlg dialog(track, std::move(hooks), this);
    dialog.index = index;
    dialog.isNew = isNew;
    // Copied before the dialog runs, because entryCopy may refer straight to the entry in the
    // track's list that is about to be edited.
    dialog.saved = entryCopy;
    const int answer = platform::RunModal(dialog);
    fallTool.dialog = -1;
    if (answer == platform::IDOK) {
        // The undo step holds the waterfalls as they were before the edit.
        terrainUndo.Save(track);
        // Save has just stored the track with the edit already in it, so its waterfalls are
        // overwritten with the earlier copy. The order matters: saving afterwards would put the
        // edited list back into the step.
        terrainUndo.Current().waterfalls.CopyFrom(undoCopy);
        document.SetModifiedFlag(true);
    }
    RefreshWaterfalls(true);
    return answer == platform::IDOK;
}

// With invalidate the stored solutions are dropped and the lakes recomputed before drawing.
// Without it the view is just redrawn, which is enough when no shape or water has changed.
void COrmelView::RefreshWaterfalls(bool invalidate)
{
    if (invalidate) {
        InvalidateWaterfallSolutions();
        RecomputeLakes();
    }
    Redraw();
}

// The cache is updated on each request, so callers should ask here and not hold on to earlier
// results. The view keeps ownership.
const CWaterfallSolutionCache& COrmelView::UpdateWaterfallSolutions()
{
    waterfallSolutions.Update(document.track);
    return waterfallSolutions;
}

// Counts the placed objects that have a looping sound. Free slots are skipped, and so are an empty
// name and NULL.WAV in upper or lower case: objects with "", "null.wav" and "HUM.WAV" count as 1.
int COrmelView::CountLoopingObjectSounds() const
{
    const CTrackPOD& track = document.track;
    int count = 0;
    for (long slot = 0; slot < long(track.objects.Capacity()); ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object)
            continue;
        const std::string& sound = object->GetContinuousSound();
        if (!sound.empty() && !platform::EqualsNoCase(sound, "NULL.WAV"))
            ++count;
    }
    return count;
}

void COrmelView::RegisterWaterfallCommands()
{
    commands.OnCommand(kDrawWaterfallCommand, [this] { OnDrawWaterfall(); });
    commands.OnCommand(kEditWaterfallCommand, [this] { OnEditWaterfall(); });
    commands.OnCommand(kRedrawWaterfallCommand, [this] { OnRedrawWaterfallCrest(); });
    commands.OnCommand(kDeleteWaterfallCommand, [this] { OnDeleteWaterfall(); });
}

// Adds the waterfall commands to the terrain menu and remembers the waterfall under the mouse in
// fallTool.picked, which the commands read later. Editing, redrawing and deleting are offered just
// when there is one.
void COrmelView::AppendWaterfallItems(QMenu& menu, QPoint point)
{
    // Cleared before the early returns, so a command run later cannot act on the waterfall of an
    // earlier menu.
    fallTool.picked = -1;
    if (editMode != kEditTerrain || !UsingOpenGL())
        return;
    double x = 0, z = 0;
    if (!ScreenToWorldFeet(point.x(), point.y(), x, z))
        return;
    auto add = [this, &menu](int id, const char* text) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::number(id));
        // The items run through the command table filled by RegisterWaterfallCommands, so the menu
        // and other ways of running a command reach the same handlers.
        connect(action, &QAction::triggered, this, [this, id] { Commands().RunCommand(id); });
    };
    menu.addSeparator();
    add(kDrawWaterfallCommand, "Draw Waterfall");
    fallTool.picked = PickWaterfall(x, z);
    if (fallTool.picked < 0)
        return;
    add(kEditWaterfallCommand, "Edit Waterfall...");
    add(kRedrawWaterfallCommand, "Redraw Waterfall Crest");
    add(kDeleteWaterfallCommand, "Delete Waterfall");
}

void COrmelView::OnDrawWaterfall()
{
    if (ViewOnlyMode())
        return;
    // Checked before the drawing starts, so the user does not click out a whole crest that could
    // not be added.
    if (document.track.waterfalls.GetCount() >= CWaterfallList::kMaxWaterfalls) {
        platform::ShowMessage(this, kWaterfallsFullMessage, "",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    StartWaterfallDrawing(-1);
}

void COrmelView::OnEditWaterfall()
{
    CTrackPOD& track = document.track;
    // With nothing picked the index is -1, no entry is found and the command does nothing.
    const WaterfallEntry* entry = track.waterfalls.GetEntry(fallTool.picked);
    if (ViewOnlyMode() || !entry)
        return;
    std::unique_ptr<CWaterfallList> copy;
    try {
        copy = std::make_unique<CWaterfallList>();
        // The copy is made before the dialog opens, as EditWaterfall needs the unedited list for
        // its undo step.
        copy->CopyFrom(track.waterfalls);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage(this, "Out of memory.", "", platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    EditWaterfall(fallTool.picked, false, *copy, *entry);
}

void COrmelView::OnRedrawWaterfallCrest()
{
    if (ViewOnlyMode() || !document.track.waterfalls.GetEntry(fallTool.picked))
        return;
    // Passing the picked index makes FinishWaterfallDrawing replace that crest. The old one stays
    // in place until then, so cancelling the drawing loses nothing.
    StartWaterfallDrawing(fallTool.picked);
}

void COrmelView::OnDeleteWaterfall()
{
    CTrackPOD& track = document.track;
    if (ViewOnlyMode() || !track.waterfalls.GetEntry(fallTool.picked))
        return;
    // Saved before the removal, so undo brings the waterfall back.
    terrainUndo.Save(track);
    track.waterfalls.Remove(fallTool.picked);
    // The index no longer stands for the deleted waterfall, so it is cleared before another
    // command can use it.
    fallTool.picked = -1;
    document.SetModifiedFlag(true);
    RefreshWaterfalls(true);
}
