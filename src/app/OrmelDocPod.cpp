// The document's pod commands: View POD opens one track of a pod for viewing
// only, Edit This Track turns it into an editable track.

#include "app/OrmelDoc.h"

#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/SelectTrackDlg.h"
#include "platform/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "pod/PodExtract.h"

#include <filesystem>

using namespace platform;

namespace {

constexpr std::size_t kEditableErrorSize = 1024;

} // namespace

// Every return before DeleteContents leaves the current track in place. After that call the old
// track is gone, and both the success and the failure branch run on to the shared view update at
// the end.
void COrmelDoc::OnFileViewPOD()
{
    // Lives until the function ends, so each early return lowers the counter again.
    // COrmelFrame::Autosave skips its tick while the counter is above zero.
    const DocumentChangeGuard changing(*this);
    FileDialogRequest request;
    request.title = "Load POD file to View";
    request.filter = "POD files (*.pod)|*.pod||";
    request.defaultExtension = "pod";
    request.startFolder = Settings().podFolder;
    request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!OpenFileDialog(OwnerWindow(), request))
        return;
    const std::string podPath = request.fileName;

    // The tracks are listed and chosen before anything of the current track
    // is touched: nothing to open must not cost the user their track.
    PodTrackList tracks;
    std::string report;
    const int count = ListPodTracks(podPath, tracks, report, kTrackNamingReportSize);
    if (!report.empty())
        ShowMessage(OwnerWindow(), report, "Track naming warning", MB_OK | MB_ICONINFORMATION);
    // A pod with exactly one track skips the selection dialog and loads index 0.
    int chosen = 0;
    if (count == 0) {
        ShowMessage(OwnerWindow(), "Cant find tracks in POD file!", "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (count > 1) {
        CSelectTrackDlg select(OwnerWindow());
        select.names = tracks.names;
        // OK pressed with nothing selected leaves a negative index and counts as a cancel.
        if (RunModal(select) != IDOK || select.chosen < 0)
            return;
        chosen = select.chosen;
    }

    // The last point where the user can back out: a false result returns with the old track still
    // loaded.
    if (!SaveModified())
        return;
    DeleteContents();
    defaultSunWarned = 0;

    bool ok = false;
    {
        CProgressDlg dialog(OwnerWindow());
        dialog.operation = kOpLoadPod;
        dialog.track = &track;
        dialog.path = podPath;
        dialog.podTrackNumber = chosen;
        const int result = dialog.DoModal();
        // Detached while the dialog still exists, so the track keeps no sink once the block
        // destroys the dialog. ShowNotices reads the dialog and so must also run inside the block.
        track.SetProgressSink(nullptr);
        ShowNotices(dialog);
        ok = result == 0;
    }

    if (!ok) {
        // The vegetation reason wins over the general load error. When both are empty no box
        // appears, but the reset below still runs.
        std::string reason = track.vegetation.GetErrorText().substr(0, kVegetationReasonLength);
        if (reason.empty())
            reason = track.GetLoadError().substr(0, CTrackPOD::kLoadErrorCapacity - 1);
        if (!reason.empty())
            ShowMessage(OwnerWindow(), reason, "Error loading pod", MB_OK | MB_ICONSTOP);
        // Every failure, a cancel included, ends with a new track.
        DeleteContents();
        track.gameFlags = 1;
        ApplyDefaultPalette();
        path.clear();
        SetTitle(kUntitled);
    } else {
        // Set only after a successful load. With the path cleared, the previous track's project
        // file cannot become the target of an autosave, which gives up on an empty path.
        ViewOnlyMode() = true;
        path.clear();
        SetTitle(track.trackName);
        ReportSituationFileProblems(track, OwnerWindow(), "Situation file problem");
        ReportTrackLoadWarnings(track, OwnerWindow());
        // Needs both conditions: a stored map in use with 3 differences gives 1, while one with 0
        // differences, or a map not in use, gives 0.
        lakesDiffer = track.lakes.IsStoredMapInUse() && track.storedLakeMapDifferences > 0 ? 1 : 0;
        const std::filesystem::path folder = std::filesystem::path(podPath).parent_path();
        // A folder of kMaxPath characters or more is not remembered; the earlier setting stays.
        if (!folder.empty() && folder.string().size() < kMaxPath)
            Settings().podFolder = folder.string();
    }
    UpdateAllViews();
    // Cleared last, so a flag raised during the load or the view update does not survive.
    modified = false;
}

// Files are copied first, then the track is converted, and only then does view-only mode end. A
// failure at either step returns with the mode still on, though files already copied stay in the
// folders.
void COrmelDoc::OnEditThisTrack()
{
    if (!ViewOnlyMode())
        return;
    // Held as copies, so the folders checked here are the ones the extraction writes to, even if
    // the settings change while the question is open.
    const std::string artFolder = Settings().artFolder;
    const std::string modelsFolder = Settings().modelsFolder;
    if (!IsDirectory(artFolder) || !IsDirectory(modelsFolder)) {
        ShowMessage(OwnerWindow(),
                    "Set your Art and Models folders first (View > Options > Folders). Edit This Track copies the "
                    "pod's textures and models there.",
                    "Edit This Track", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string question =
        "Make an editable copy of \"" + track.trackName +
        "\"?\n\nOrmel copies this pod's textures and models into your Art and Models folders (it never replaces "
        "a file there) and gives the track a new name. The pod itself is not changed. Save the track as a .OML "
        "to keep it.";
    if (ShowMessage(OwnerWindow(), question, "Edit This Track", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    ExtractionReport report;
    int written = 0;
    {
        WaitCursor wait;
        written = track.ExtractPodComponents(artFolder, modelsFolder, report, kExtractReportSize, true);
    }
    // Only a negative result stops the conversion. Zero goes on, and files that could not be
    // written are listed from the report in the closing message.
    if (written < 0) {
        ShowMessage(OwnerWindow(),
                    "Ormel could not copy all of the pod's textures and models: the pod could not be read, your "
                    "Art or Models folder is missing, or memory ran out. Some of them may already have been "
                    "copied to your folders (no file there was replaced). The track is still only being viewed.",
                    "Edit This Track", MB_OK | MB_ICONSTOP);
        return;
    }
    std::string error;
    if (!track.MakeEditableCopy(error, kEditableErrorSize)) {
        UpdateAllViews();
        ShowMessage(OwnerWindow(),
                    "The textures and models were copied to your folders (no file there was replaced), but the "
                    "track could not be made editable: " +
                        error + "\n\nThe track is still only being viewed.",
                    "Edit This Track", MB_OK | MB_ICONSTOP);
        return;
    }
    // Must end for the modified flag to count, since a track in view-only mode is treated as
    // unmodified. The path stays empty, so autosave leaves the track alone until it has been saved
    // under a name.
    ViewOnlyMode() = false;
    lakesDiffer = 0;
    SetTitle(track.trackName);
    modified = true;
    UpdateAllViews();
    std::string text =
        "This is now an editable track, saved under the new name " + track.worldName + " when you Write POD.";
    AppendExtractionLists(
        text, report,
        "These files were already in your folders with different contents. Write POD and the "
        "reopened .OML will use your copies, not the pod's:",
        "These files could not be written into your folders. The track keeps the models and "
        "textures among them only until it is closed, and the surface meshes among them are "
        "lost: make the folders writable and readable, then View POD and Edit This Track "
        "again:");
    // Files that differ from the user's copies keep the information icon; a single unwritten line
    // is enough for the exclamation icon.
    ShowMessage(OwnerWindow(), text, "Edit This Track",
                MB_OK | (report.unwrittenLines > 0 ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}
