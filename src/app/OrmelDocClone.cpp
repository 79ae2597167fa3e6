// File > Clone Kestrav Track...: the document's side of cloning a track of the
// Kestrav editor. The importer reads the tree into the track; the document
// then dresses it as a new MTM2 track and loads its art and models as File >
// Open does.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "platform/ui/UiPrompts.h"

#include <filesystem>

using namespace platform;

namespace {

constexpr std::size_t kSitFolderLength = 259;

} // namespace

void COrmelDoc::OnFileCloneKestravTrack()
{
    // The user is leaving the track from here on: no autosave writes it meanwhile.
    const DocumentChangeGuard changing(*this);
    FileDialogRequest request;
    request.title = "Select kestrav SIT file";
    request.filter = "Situation files (*.sit;*.si2;*.si3)|*.SIT;*.SI2;*.SI3||";
    request.defaultExtension = "sit";
    request.startFolder = Settings().sitFolder;
    request.flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!OpenFileDialog(OwnerWindow(), request))
        return;
    if (!SaveModified())
        return;

    DeleteContents();
    OnNewDocument();
    const std::filesystem::path chosen(request.fileName);
    if (chosen.has_parent_path())
        Settings().sitFolder = chosen.parent_path().string().substr(0, kSitFolderLength);

    std::string error;
    if (track.CloneKestravTrack(chosen, error)) {
        ApplyDefaultPalette();
        SetTitle(track.trackName);
        ReportSituationFileProblems(track, OwnerWindow(), "Situation file problem");
        ReportTrackLoadWarnings(track, OwnerWindow());
        lakesDiffer = track.lakes.IsStoredMapInUse() && track.storedLakeMapDifferences > 0 ? 1 : 0;

        CProgressDlg dialog(OwnerWindow());
        dialog.track = &track;
        RunArtLoad(dialog, kOpLoadTextures, "Error loading texture(s)");
        RunArtLoad(dialog, kOpLoadModels, "Error loading model(s)");
        track.SetProgressSink(nullptr);
    } else {
        ShowMessage(OwnerWindow(), error, "Error Cloning Track", MB_OK);
        // A failed clone leaves nothing of the tree, as a failed open does.
        DeleteContents();
        track.gameFlags = 1;
        ApplyDefaultPalette();
        ResetToUntitled();
    }
    UpdateAllViews();
    modified = false;
    // The clone has no file yet: the first Save asks for one.
    path.clear();
}
