// The lake commands of the view's context menu and the Lake dialog they open.
// The work on the lake set is in track/LakeCommands; the view re-solves,
// redraws, marks the document and shows the messages.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/LakeCommands.h"
#include "view/OrmelView.h"
#include "water/ui/LakeDlg.h"

namespace {

void Inform(QWidget* owner, const std::string& text)
{
    platform::ShowMessage(owner, text, "", platform::MB_OK | platform::MB_ICONINFORMATION);
}

} // namespace

// Runs the dialog on the live track. The prior set is the lakes as they stood before the whole
// command; on OK it becomes the undo step, so one undo also takes back a lake that was created
// just before. Returns 1 for OK and 0 for any other answer.
int COrmelView::OpenLakeDialog(int lake, bool isNew, const CLakeSet& prior)
{
    CTrackPOD& track = document.track;
    CLakeDlg dialog(
        track,
        [this] {
            // The lakes are solved again before the redraw, so the frame shows the water for the
            // current settings.
            RecomputeLakes();
            Redraw();
        },
        this);
    if (const LakeEntry* entry = track.lakes.GetLake(lake))
        dialog.saved = *entry;
    dialog.lakeIndex = lake;
    dialog.newLake = isNew;
    dialog.softwareView = !UsingOpenGL();
    dialog.statusText = [this](const std::string& text) {
        if (auto* frame = dynamic_cast<COrmelFrame*>(frameSink))
            frame->SetMessageText(text);
    };
    const int answer = platform::RunModal(dialog);
    if (answer == platform::IDOK) {
        // Uses prior because the track's own lakes may already hold the dialog's edits by now.
        terrainUndo.SaveWithLakes(track, prior);
        document.SetModifiedFlag(true);
    }
    // Done after a cancel as well, so the view matches whatever the dialog left in the track.
    RecomputeLakes();
    Redraw();
    return answer == platform::IDOK ? 1 : 0;
}

// The lake is made first and then opened in the dialog as new. This method saves no undo step
// itself; that happens in OpenLakeDialog on OK.
void COrmelView::OnCreateLake()
{
    if (ViewOnlyMode())
        return;
    CreateLakeResult created =
        CreateLakeAt(document.track, contextCellX, contextCellZ, [this] { RecomputeLakes(); });
    // A negative index means no lake was made. Returning here also keeps the code from reading
    // prior on that path.
    if (created.lake < 0) {
        Inform(this, created.message);
        return;
    }
    Redraw();
    OpenLakeDialog(created.lake, true, *created.prior);
}

// The menu command carries the lake: kAddSeedToLakeFirst stands for lake 0, and the id two above
// it for lake 2.
void COrmelView::OnAddSeedToLake(int command)
{
    if (ViewOnlyMode())
        return;
    const LakeCommandResult result = AddSeedToLake(document.track, terrainUndo, command - kAddSeedToLakeFirst,
                                                   contextCellX, contextCellZ, [this] { RecomputeLakes(); });
    if (result.changed)
        document.SetModifiedFlag(true);
    // Comes before the message box, so the view is up to date while the box is open.
    if (result.changed || !result.message.empty())
        Redraw();
    if (!result.message.empty())
        Inform(this, result.message);
}

void COrmelView::OnEditLake()
{
    if (ViewOnlyMode())
        return;
    const int lake = document.track.lakes.LakeAtTile(contextCellX, contextCellZ);
    if (lake < 0)
        return;
    // The copy must be taken before the dialog edits the live set. A false return and a bad_alloc
    // end the same way: no dialog, because the edit would have no undo step.
    CLakeSet prior;
    bool copied = false;
    try {
        copied = prior.CopyFrom(document.track.lakes);
    } catch (const std::bad_alloc&) {
    }
    if (!copied) {
        Inform(this, kLakeOutOfMemoryMessage);
        return;
    }
    OpenLakeDialog(lake, false, prior);
}

void COrmelView::OnDeleteLake()
{
    if (ViewOnlyMode())
        return;
    const LakeCommandResult result =
        DeleteLakeAt(document.track, terrainUndo, contextCellX, contextCellZ, [this] { RecomputeLakes(); });
    if (!result.changed)
        return;
    document.SetModifiedFlag(true);
    Redraw();
    if (!result.message.empty())
        Inform(this, result.message);
}

void COrmelView::OnRemoveLakeSeed()
{
    if (ViewOnlyMode())
        return;
    const LakeCommandResult result = RemoveLakeSeedAt(document.track, terrainUndo, contextCellX, contextCellZ,
                                                      [this] { RecomputeLakes(); });
    if (!result.changed)
        return;
    document.SetModifiedFlag(true);
    Redraw();
}
