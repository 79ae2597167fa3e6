/*
 * Takes one track project through new, open, save and palette change, and shows the user what each
 * step found. The flows that replace the track take a DocumentChangeGuard, call SaveModified,
 * reset through DeleteContents, set path and title, and end with UpdateAllViews. Long work runs in
 * a CProgressDlg whose operation number selects the job; its notices are shown after DoModal, and
 * the track's progress sink is cleared once the dialog is gone. View-only mode is one flag for the
 * whole process, not a member, and it blocks saving. Road set names are looked up in the Patterns
 * window, which may not exist.
 */
#include "app/OrmelDoc.h"

#include "app/BuiltInResources.h"
#include "app/DocumentView.h"
#include "app/FrameStatus.h"
#include "app/NewTrackChoice.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/ToolWindows.h"
#include "platform/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "pod/PodExtract.h"
#include "track/TrackPODArt.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

using namespace platform;

namespace {

constexpr std::size_t kCanSaveReasonLength = 255;
constexpr std::size_t kSaveNameLength = 256;
constexpr int kLineListLimit = 20;
constexpr std::size_t kClickNPaintReportLength = 599;

// Only 1 gives the empty suffix; 0 and 2 both give "s".
std::string Plural(int count)
{
    return count == 1 ? std::string() : std::string("s");
}

// A notice of the track: null and empty both mean none.
std::string NoticeText(const char* text)
{
    return text ? std::string(text) : std::string();
}

// A blob without bytes counts as absent. Callers rely on this before they read the first byte or
// decide that built-in art is needed.
bool HasBlob(const Blob& blob)
{
    return BlobSize(blob) > 0;
}

} // namespace

// Returns a reference to a function static, so an assignment through it changes the mode for the
// whole process.
bool& ViewOnlyMode()
{
    static bool viewOnly = false;
    return viewOnly;
}

// 256 colours of 3 bytes each, all zero until SetCustomPalette fills them. DeleteContents does not
// touch the table, so custom colours outlive the track they were set for.
std::array<uint8_t, 768>& CustomPaletteTable()
{
    static std::array<uint8_t, 768> table{};
    return table;
}

// The update handlers read the view-only flag each time they run: Edit This Track is enabled only
// while it is on, Save, Save As and Write POD only while it is off.
COrmelDoc::COrmelDoc()
{
    OnCommand(ID_FILE_NEW_MTM1, [this] { OnFileNewMTM1(); });
    OnCommand(ID_FILE_SAVE, [this] { FileSave(); });
    OnCommand(ID_FILE_VIEW_POD, [this] { OnFileViewPOD(); });
    OnCommand(ID_EDIT_THIS_TRACK, [this] { OnEditThisTrack(); });
    OnUpdate(ID_EDIT_THIS_TRACK, [](CmdUi& ui) { ui.Enable(ViewOnlyMode()); });
    OnCommand(ID_FILE_SAVE_AS, [this] { FileSaveAs(); });
    OnCommand(ID_FILE_CLONE_KESTRAV, [this] { OnFileCloneKestravTrack(); });
    OnUpdate(ID_FILE_CLONE_KESTRAV, [](CmdUi& ui) { ui.Enable(true); });
    OnUpdate(ID_FILE_SAVE, [](CmdUi& ui) { ui.Enable(!ViewOnlyMode()); });
    OnUpdate(ID_FILE_SAVE_AS, [](CmdUi& ui) { ui.Enable(!ViewOnlyMode()); });
    OnCommand(ID_FILE_WRITE_POD, [this] { OnFileWritePOD(); });
    OnUpdate(ID_FILE_WRITE_POD, [](CmdUi& ui) { ui.Enable(!ViewOnlyMode()); });
}

COrmelDoc::~COrmelDoc() = default;

// ---- Views and owner ----

void COrmelDoc::AddView(DocumentView* view)
{
    // Null and already listed views are ignored, so no view is updated twice in one pass.
    if (view && std::find(views.begin(), views.end(), view) == views.end())
        views.push_back(view);
}

// The list holds raw pointers, so a view has to be removed before it is destroyed. An unlisted
// view leaves the list as it was.
void COrmelDoc::RemoveView(DocumentView* view)
{
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

DocumentView* COrmelDoc::GetFirstView() const
{
    return views.empty() ? nullptr : views.front();
}

void COrmelDoc::UpdateAllViews()
{
    // Loops over a copy, because a view added or removed during OnUpdate would invalidate
    // iterators into the live list.
    const std::vector<DocumentView*> current = views;
    for (DocumentView* view : current)
        view->OnUpdate();
}

// Parent for message boxes and dialogs: the first view's widget, or ownerWindow while no view is
// listed.
QWidget* COrmelDoc::OwnerWindow() const
{
    if (DocumentView* view = GetFirstView())
        return view->Widget();
    return ownerWindow;
}

// ---- Document state ----

void COrmelDoc::SetPathName(const std::string& fileName, bool addToRecent)
{
    // The error_code overload keeps a failure from throwing; the name is then used as given.
    // Normalising works on the text alone, so "/a/b/../c.oml" becomes "/a/c.oml" without following
    // links, and the title becomes "c.oml".
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(fileName, ec);
    if (ec)
        full = fileName;
    path = full.lexically_normal().string();
    SetTitle(std::filesystem::path(path).filename().string());
    if (addToRecent && onRecentFile)
        onRecentFile(path);
}

void COrmelDoc::SetTitle(const std::string& text)
{
    title = text;
    if (onTitleChanged)
        onTitleChanged();
}

// In view-only mode the track counts as unchanged whatever the flag holds.
bool COrmelDoc::IsModified() const
{
    return modified && !ViewOnlyMode();
}

// An empty path is what sends the next FileSave to the Save As dialog.
void COrmelDoc::ResetToUntitled()
{
    path.clear();
    SetTitle(kUntitled);
}

void COrmelDoc::ShowNotices(const CProgressDlg& dialog)
{
    ShowProgressNotices(dialog.Notices(), OwnerWindow());
}

// Runs one more pass in the caller's dialog, whose track must already be set. A failure is only
// reported: nothing is returned and the track stays loaded.
void COrmelDoc::RunArtLoad(CProgressDlg& dialog, int operation, const char* errorCaption)
{
    dialog.operation = operation;
    const int result = dialog.DoModal();
    ShowNotices(dialog);
    if (result == 0)
        return;
    // Say where the missing files were looked for, so the user knows where to put them.
    std::vector<std::string> folders;
    if (operation == kOpLoadModels)
        folders = trackart::ModelSearchFolders(track, dialog.ModelsFolder(), dialog.ArtFolder());
    else if (operation == kOpLoadTextures || operation == kOpReloadModelTextures)
        folders = trackart::TextureSearchFolders(track, dialog.ArtFolder());
    std::string text = dialog.errorText;
    if (!folders.empty()) {
        // The folder list has to start on its own line, so a break is added only when the error
        // text is not empty and does not already end in one.
        if (!text.empty() && text.back() != '\n')
            text += "\r\n";
        text += trackart::FoldersSearchedText(folders);
    }
    ShowMessage(OwnerWindow(), text, errorCaption, MB_OK);
}

// ---- Lifecycle ----

bool COrmelDoc::DeleteContents()
{
    // Cleared first, so whatever replaces the track starts out editable.
    ViewOnlyMode() = false;
    lakesDiffer = 0;
    lakeState = 0;
    // True abandons the wall dialog and the properties window instead of committing them. That
    // path cannot be refused, so the result is ignored, and no such window stays open on data that
    // is reset below.
    CommitViewEdits(true);

    // The view's meshes of the models and ground boxes go with the track.
    DocumentView* view = GetFirstView();
    // Takes the handle by reference and nulls it with or without a view, so a later pass cannot
    // hand the same mesh to DeleteModelMesh again.
    auto release = [view](void*& mesh) {
        if (mesh && view)
            view->DeleteModelMesh(mesh);
        mesh = nullptr;
    };
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* model = track.models.Get(i))
            release(model->displayMesh);
    if (track.backdropModel)
        release(track.backdropModel->displayMesh);
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (GroundBox* box = track.groundBoxes.Get(i))
            release(box->drawHandle);

    // Comes after the loops above because they read the mesh handles out of the track's own models
    // and ground boxes.
    track.ResetToNewTrack();
    defaultSunWarned = 0;
    return true;
}

// Common start of OnNewDocument and OnFileNewMTM1. It clears the path but not the title, which the
// callers set themselves.
bool COrmelDoc::BaseNewDocument()
{
    if (!DeleteContents())
        return false;
    path.clear();
    modified = false;
    return true;
}

bool COrmelDoc::OnNewDocument()
{
    if (!BaseNewDocument())
        return false;
    defaultSunWarned = 0;
    track.gameFlags = 1;
    ApplyDefaultPalette();

    // The choice is only read here, not cleared. A gridMode or heightClass of 0 leaves what the
    // reset gave the track.
    const NewTrackChoice& choice = PendingNewTrack();
    if (choice.gridMode > 0)
        track.terrain.SetMode(choice.gridMode);
    if (choice.heightClass > 0) {
        const bool tall = choice.heightClass == 1;
        // Only a request other than 256 is retried. With heightClass 2 and worldCells 512, tall is
        // false; if SetWorldSize(true, 512, false) fails, the user is told and SetWorldSize(true,
        // 256, false) follows, so the height class is kept and only the size drops.
        if (!track.SetWorldSize(true, choice.worldCells, tall) && choice.worldCells != 256) {
            ShowMessage(OwnerWindow(),
                        "There isn't enough memory for a 512 x 512 world; this new track is 256 x 256.", "",
                        MB_OK | MB_ICONWARNING);
            track.SetWorldSize(true, 256, tall);
        }
    }
    return true;
}

// Differs from FileNew in the data it sets: gameFlags 0 and the MTM1 palette instead of 1 and the
// default one, and PendingNewTrack is not consulted.
void COrmelDoc::OnFileNewMTM1()
{
    const DocumentChangeGuard changing(*this);
    if (!SaveModified())
        return;
    if (!BaseNewDocument())
        return;
    defaultSunWarned = 0;
    track.gameFlags = 0;
    ApplyMtm1Palette();
    // A new track has no file, so it must not keep the title of the last one.
    SetTitle(kUntitled);
    UpdateAllViews();
}

// False can mean two states. If the file cannot be opened, the current track is untouched; if
// loading fails, the document has become a new untitled track. On success the path and title are
// left to OpenDocumentFile.
bool COrmelDoc::OnOpenDocument(const std::string& fileName)
{
    // The platform's check: the file must open for reading before anything is reset.
    {
        std::error_code ec;
        std::ifstream probe;
        // Directories are turned away here, since on some systems a stream opens one without an
        // error.
        if (std::filesystem::is_regular_file(fileName, ec))
            probe.open(fileName, std::ios::binary);
        if (!probe.is_open()) {
            ShowMessage(OwnerWindow(), "Cannot open the file \"" + fileName + "\".", "", MB_OK | MB_ICONSTOP);
            return false;
        }
    }
    if (!DeleteContents())
        return false;
    defaultSunWarned = 0;

    bool ok = false;
    {
        CProgressDlg dialog(OwnerWindow());
        dialog.operation = kOpLoadBinary;
        dialog.track = &track;
        dialog.path = fileName;
        const int result = dialog.DoModal();
        ShowNotices(dialog);

        if (result != 0) {
            // The vegetation's own error text wins; the general load error is used only when that
            // is empty.
            std::string reason = track.vegetation.GetErrorText().substr(0, kVegetationReasonLength);
            if (reason.empty())
                reason = track.GetLoadError().substr(0, CTrackPOD::kLoadErrorCapacity - 1);
            if (!reason.empty())
                ShowMessage(OwnerWindow(), "Error loading oml file.\n\n" + reason, "Error loading oml file",
                            MB_OK | MB_ICONSTOP);
            else
                ShowMessage(OwnerWindow(), "Error loading oml file", "", MB_OK | MB_ICONEXCLAMATION);

            // A failed open never leaves a half-loaded track.
            DeleteContents();
            // The same basis as OnNewDocument, without the pending choice: the flags are set
            // first, then the palette.
            track.gameFlags = 1;
            ApplyDefaultPalette();
            ResetToUntitled();
            UpdateAllViews();
        } else {
            ok = true;
            // The palette has to be in place before the art loads, because texture pixels are read
            // for it; ChangePalette reloads them for the same reason.
            if (track.IsMTM2())
                ApplyDefaultPalette();
            else
                ApplyMtm1Palette();

            RunArtLoad(dialog, kOpLoadTextures, "Error loading texture(s)");
            RunArtLoad(dialog, kOpLoadModels, "Error loading model(s)");

            ReportSituationFileProblems(track, OwnerWindow(), "Track file problem");
            ReportTrackLoadWarnings(track, OwnerWindow());
            // Becomes 1 only when the stored lake map is in use and differs in at least one tile.
            lakesDiffer = track.lakes.IsStoredMapInUse() && track.storedLakeMapDifferences > 0 ? 1 : 0;
        }
    }
    // The dialog has been destroyed by now, so the track must not go on reporting progress to it.
    track.SetProgressSink(nullptr);
    modified = false;
    if (ok) {
        RememberOpenFolder(fileName);
        // The patterns for this file have to be opened before the road sets are resolved below,
        // because that lookup asks the Patterns window for each set by name.
        if (PatternsWindow* patterns = ToolWindows().patterns)
            patterns->OpenTrackPatterns(fileName);
        ReportClickNPaintLoadProblems();
    }
    return ok;
}

void COrmelDoc::ReportClickNPaintLoadProblems()
{
    std::string firstMissing;
    // A track without roads gives 0 here, so only the two read flags can then add to the report.
    const int missing = ResolveTrackRoadSets(true, &firstMissing);
    std::string missingText;
    if (missing > 0) {
        const PatternsWindow* patterns = ToolWindows().patterns;
        missingText =
            FormatMissingRoadSetText(firstMissing, patterns ? patterns->PatternsPath() : std::string());
    }
    const std::string text = FormatClickNPaintLoadProblems(
        track.roadNetworkNeedsReport, track.groundPatternUnreadable, missing, missingText);
    // Without a view the frame owns the document's windows; its status bar is the one.
    if (!text.empty())
        SetFrameStatusText(OwnerWindow(), text);
}

// Tells the caller whether the track may be replaced. View edits are committed before the flag is
// tested, so that they count as changes. Yes returns FileSave's own result, so backing out of the
// Save As dialog also stops the caller; No returns true and the changes are given up.
bool COrmelDoc::SaveModified()
{
    if (!CommitViewEdits(false))
        return false;
    if (ViewOnlyMode())
        modified = false;
    if (!IsModified())
        return true;
    const int answer =
        ShowMessage(OwnerWindow(), "Save changes to " + title + "?", "", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES)
        return FileSave();
    return true;
}

// An absent or empty fileName brings up the dialog when there is no path, and also when Save As
// wants a new name. With replace false the document keeps its path and title, and the title is not
// offered as a file name.
bool COrmelDoc::DoSave(const std::optional<std::string>& fileName, bool replace)
{
    std::string name = fileName.value_or(std::string());
    if (name.empty()) {
        name = path;
        if (replace && name.empty()) {
            name = title;
            // The title is cut at the first character that cannot stand in a file name: "Hill:
            // North" becomes "Hill", then the dot and the project extension are added. The length
            // limit applies before the extension, so a long title cannot push it off.
            const std::size_t bad = name.find_first_of(":/\\");
            if (bad != std::string::npos)
                name.resize(bad);
            if (name.size() > kSaveNameLength)
                name.resize(kSaveNameLength);
            name += ".";
            name += kProjectExtension;
        }
        FileDialogRequest request;
        request.title = "Save As";
        request.filter = kProjectFilter;
        request.defaultExtension = kProjectExtension;
        request.startFolder = Settings().omlFolder;
        request.fileName = name;
        request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        if (!SaveFileDialog(OwnerWindow(), request))
            return false;
        name = request.fileName;
    }

    // Has to be read before SetPathName below fills the path.
    const bool firstSave = path.empty();
    bool saved = false;
    {
        WaitCursor wait;
        saved = OnSaveDocument(name);
    }
    // A failed save leaves every file as it was, the target included.
    if (!saved)
        return false;
    if (replace) {
        SetPathName(name);
        // Patterns made while the project had no name open with it only from
        // a patterns file named after it.
        if (firstSave)
            if (PatternsWindow* patterns = ToolWindows().patterns)
                patterns->OfferPatternsForProject(name);
    }
    return true;
}

// Puts back the earlier value instead of 0, so a nested save does not clear the flag of the outer
// one.
bool COrmelDoc::OnSaveDocument(const std::string& fileName)
{
    const int previous = saveInProgress;
    saveInProgress = 1;
    const bool saved = SaveProjectFile(fileName);
    saveInProgress = previous;
    return saved;
}

// Everything that can refuse the save runs before the lake map is dropped or the file is written.
// View edits are committed first, so that CanSave judges the track as it will be written.
bool COrmelDoc::SaveProjectFile(const std::string& fileName)
{
    if (ViewOnlyMode() || !CommitViewEdits(false))
        return false;
    std::string reason;
    if (!track.CanSave(&reason)) {
        ShowMessage(OwnerWindow(),
                    "This track cannot be saved.\n\n" + reason.substr(0, kCanSaveReasonLength) +
                        "\n\nThe file on disk has not been touched.",
                    "Save", MB_OK | MB_ICONSTOP);
        return false;
    }
    if (fileName.empty() || fileName.size() >= kMaxPath)
        return false;

    // 0 means there was nothing to ask and IDYES means keep; both go on with the stored map in
    // place.
    const int choice = AskLakeMapChoice(false);
    if (choice == IDCANCEL)
        return false;
    std::vector<uint8_t> droppedMap;
    bool dropped = false;
    bool droppedInUse = false;
    if (choice == IDNO) {
        // The file is written without the stored lake map; it comes back if the save fails.
        const auto map = track.lakes.GetStoredMap();
        // The bytes and the in-use state have to be taken before FreeStoredMap, because the
        // failure branch below needs both to restore the map.
        droppedMap.assign(map.begin(), map.end());
        droppedInUse = track.lakes.IsStoredMapInUse();
        track.lakes.FreeStoredMap();
        dropped = true;
    }

    int result = -1;
    {
        // The lookup is installed just before the save and removed on success and failure alike,
        // so it holds the names the Patterns window has now.
        InstallPieceNameLookup();
        CProgressDlg dialog(OwnerWindow());
        dialog.operation = kOpSave;
        dialog.track = &track;
        dialog.path = fileName;
        result = dialog.DoModal();
        RemovePieceNameLookup();
        ShowNotices(dialog);
    }
    track.SetProgressSink(nullptr);

    DocumentView* view = GetFirstView();
    if (result != 0) {
        if (dropped) {
            track.lakes.SetStoredMap(droppedMap);
            // The map is put to use again only if it was in use before the save, and the view's
            // lakes are refreshed only if that succeeds.
            if (droppedInUse && track.lakes.ApplyStoredMap() && view)
                view->RevalidateLakes();
        }
        ShowMessage(
            OwnerWindow(),
            "The track could not be saved. Any earlier file of that name has been left as it was, and "
            "the track is still marked as changed.",
            "Save", MB_OK | MB_ICONSTOP);
        return false;
    }
    // Lakes drawn from the dropped map are now out of date. A map that was stored but not in use
    // needs no redraw.
    if (dropped && droppedInUse && view)
        view->InvalidateLakes();
    modified = false;
    RememberOpenFolder(fileName);
    return true;
}

// ---- The platform's flows ----

bool COrmelDoc::FileNew()
{
    // The guard is a local, so it covers the save question, the reset and the view updates, and
    // ends on each return path.
    const DocumentChangeGuard changing(*this);
    if (!SaveModified())
        return false;
    if (!OnNewDocument())
        return false;
    ResetToUntitled();
    modified = false;
    UpdateAllViews();
    return true;
}

// keptCurrent, which may be null, separates the two kinds of failure. It is true only when
// SaveModified refused and the old track is still there; if OnOpenDocument failed it stays false,
// as the track may already be gone.
bool COrmelDoc::OpenDocumentFile(const std::string& fileName, bool* keptCurrent)
{
    const DocumentChangeGuard changing(*this);
    if (keptCurrent)
        *keptCurrent = false;
    if (!SaveModified()) {
        if (keptCurrent)
            *keptCurrent = true;
        return false;
    }
    if (!OnOpenDocument(fileName))
        return false;
    SetPathName(fileName);
    modified = false;
    UpdateAllViews();
    return true;
}

bool COrmelDoc::FileSave()
{
    if (path.empty())
        return DoSave(std::nullopt);
    return DoSave(path);
}

// Passing no name forces the dialog even when the project has a path; that path is then the
// suggested name.
bool COrmelDoc::FileSaveAs()
{
    return DoSave(std::nullopt);
}

// ---- Shared steps ----

bool COrmelDoc::CommitViewEdits(bool drop)
{
    // Works on a copy because closing a dialog may change the list. With drop the loop cannot
    // fail; without it the first refusal stops everything, though views handled earlier have
    // already committed their edits.
    const std::vector<DocumentView*> current = views;
    for (DocumentView* view : current) {
        if (drop) {
            view->AbandonWallDialog();
            view->DestroyObjectPropertiesWindow();
        } else if (!view->CloseWallDialog(true, false) || !view->CloseObjectPropertiesWindow(true, false)) {
            return false;
        }
    }
    return true;
}

// Returns 0 when there is nothing to ask, otherwise the button: IDYES keeps the stored map, IDNO
// drops it, IDCANCEL stops the save.
int COrmelDoc::AskLakeMapChoice(bool fromWritePod)
{
    if (track.lakes.GetStoredMap().empty())
        return 0;
    int count = 0;
    {
        // Compares with the ground and water level as they are now. If the snapshot could not be
        // filled, the difference count kept in the track is used instead. The inner scope releases
        // the snapshot before the message box waits for the user.
        LakeGroundSnapshot snapshot(track);
        if (snapshot.filled) {
            if (!track.lakes.StoredMapDiffers(snapshot.ground, track.GetWaterLevel(), count))
                return 0;
        } else {
            count = track.storedLakeMapDifferences;
            if (count <= 0)
                return 0;
        }
    }
    std::string text =
        "This track's lake map came from another tool and differs from Ormel's own filling by " +
        std::to_string(count) + " tiles (for example, tiles kept dry where roads run under the water).\n\n";
    // The extra warning is only for saving a project that is not a version 6 track; Write POD and
    // version 6 tracks get the short line.
    if (!fromWritePod && !track.IsVersion6Track())
        text +=
            "Yes: keep the stored lake map (what the game shows now). A classic .OML can't hold it, so it is "
            "kept only until Ormel closes, or until you Write POD.\n";
    else
        text += "Yes: keep the stored lake map (what the game shows now).\n";
    text += "No: recompute the lakes from their seeds (floods those tiles).\nCancel: don't save.";
    return ShowMessage(OwnerWindow(), text, fromWritePod ? "Write POD" : "Save",
                       MB_YESNOCANCEL | MB_ICONQUESTION);
}

// ---- Palettes ----

void COrmelDoc::ApplyDefaultPalette()
{
    // The first byte of the fog map gives the palette number: 5 selects palette 5, while 200,
    // being above 16, or a missing map falls back to 0.
    int number = 0;
    if (HasBlob(track.fogMap) && (*track.fogMap)[0] <= 16)
        number = (*track.fogMap)[0];
    // Without a palette for the number, the track's colours stay as they are. Number 0 also sets
    // the built-in fog map; for other numbers the track's own map is kept.
    if (const auto colours = GamePalette(number)) {
        const std::string name = track.palette.GetName();
        track.palette.Set(name, ToPaletteEntries(*colours));
        if (number == 0)
            ApplyDefaultFogMap();
    }
    // Built-in art is used only when the track has neither the bitmap nor its hdArt counterpart,
    // slot 0 for the browse picture and slot 1 for the icon.
    if (!HasBlob(track.browseBitmap) && !HasBlob(track.hdArt[0].blob))
        track.browseBitmap = DefaultBrowseBitmap();
    if (!HasBlob(track.iconBitmap) && !HasBlob(track.hdArt[1].blob))
        track.iconBitmap = DefaultIconBitmap();
}

// Unlike ApplyDefaultPalette this also sets the palette's name, and it leaves the fog map and
// bitmaps alone.
void COrmelDoc::ApplyMtm1Palette()
{
    track.palette.Set(kMtm1PaletteName, ToPaletteEntries(Mtm1Palette()));
}

void COrmelDoc::ApplyDefaultFogMap()
{
    track.SetFogMap(DefaultFogMap());
}

// Numbers above 15 select the custom table, lower ones a game palette. An unknown number, or a
// track that is not MTM2, returns before anything has changed.
void COrmelDoc::ChangePalette(int number)
{
    if (!track.IsMTM2() || number < 0)
        return;
    std::array<uint8_t, 768> colours{};
    if (number > 15) {
        colours = CustomPaletteTable();
    } else if (const auto game = GamePalette(number)) {
        colours = *game;
    } else {
        return;
    }
    const std::string name = track.palette.GetName();
    track.palette.Set(name, ToPaletteEntries(colours));
    if (number != 0)
        track.SetFogMap(BuildFogMap(colours, static_cast<uint8_t>(number)));
    else
        ApplyDefaultFogMap();

    // Every texture is read again in the new palette.
    auto dropPixels = [](SlotTable<TextureEntry>& table) {
        for (long i = 0; i < static_cast<long>(table.Capacity()); ++i) {
            if (TextureEntry* entry = table.Get(i)) {
                // The entry keeps its name and size and loses only its pixels, so the loads below
                // still find which texture belongs in the slot.
                const std::string textureName = entry->GetName();
                entry->Set(textureName, entry->GetWidth(), entry->GetHeight(), nullptr);
            }
        }
    };
    dropPixels(track.terrainTextures);
    dropPixels(track.modelTextures);

    {
        CProgressDlg dialog(OwnerWindow());
        dialog.track = &track;
        RunArtLoad(dialog, kOpLoadTextures, "Error reloading texture(s)");
        RunArtLoad(dialog, kOpReloadModelTextures, "Error reloading model texture(s)");
    }
    track.SetProgressSink(nullptr);
}

// Drops the fourth byte of each entry: colour 2 is read from bytes 8, 9 and 10 and stored at 6, 7
// and 8. The table is filled even when ChangePalette then ignores the call because the track is
// not MTM2.
void COrmelDoc::SetCustomPalette(std::span<const uint8_t, 1024> entries)
{
    std::array<uint8_t, 768>& table = CustomPaletteTable();
    for (int i = 0; i < 256; ++i) {
        table[i * 3] = entries[i * 4];
        table[i * 3 + 1] = entries[i * 4 + 1];
        table[i * 3 + 2] = entries[i * 4 + 2];
    }
    ChangePalette(16);
}

// ---- Reports ----

void COrmelDoc::ReportLakeMismatch(DocumentView* view)
{
    // Stays silent unless the stored map is still in use, so nothing is said once the lakes have
    // been recomputed.
    if (!track.lakes.IsStoredMapInUse() || track.storedLakeMapDifferences <= 0)
        return;
    ShowMessage(view ? view->Widget() : OwnerWindow(),
                "These lakes were not filled from their seeds the way Ormel fills them (" +
                    std::to_string(track.storedLakeMapDifferences) +
                    " tiles differ). Ormel shows them as stored, which is what the game shows. Editing the "
                    "terrain, lakes or waterfalls recomputes them.",
                "Lakes", MB_OK | MB_ICONINFORMATION);
}

// Each counter above zero adds a paragraph, and all of them share one message box; with no
// problems nothing is shown.
void ReportSituationFileProblems(const CTrackPOD& track, QWidget* owner, const std::string& caption)
{
    std::vector<std::string> paragraphs;
    const LoadCounters& counts = track.loadCounters;
    if (counts.missingObjects > 0)
        paragraphs.push_back(
            "The track's situation file (.SIT / .SI2) says it holds " +
            std::to_string(counts.missingObjects) + " more object" + Plural(counts.missingObjects) +
            " than it actually does - the file was written wrong, by whatever made it. Ormel has kept every "
            "object that is really there.\n\nThe game reads that file strictly in order and trusts the "
            "count, "
            "so in game the sections after the objects - the courses, and with them the AI routes - are "
            "likely "
            "misread. Writing the track from Ormel writes the correct count.");
    if (counts.droppedObjects > 0)
        paragraphs.push_back(std::to_string(counts.droppedObjects) + " object" +
                             Plural(counts.droppedObjects) +
                             " could not be kept: the track holds more than the " +
                             std::to_string(track.GetObjectLimit()) + " this version of Ormel supports.");
    if (counts.droppedModelRefs > 0)
        paragraphs.push_back(
            std::to_string(counts.droppedModelRefs) + " object model reference" +
            Plural(counts.droppedModelRefs) + " could not be loaded: the track names more than the " +
            std::to_string(CTrackPOD::kModelSlots) +
            " models a pod holds, so those objects have no model (they keep their model name).");
    if (paragraphs.empty())
        return;
    std::string text;
    for (const std::string& paragraph : paragraphs) {
        if (!text.empty())
            text += "\n\n";
        text += paragraph;
    }
    ShowMessage(owner, text, caption, MB_OK | MB_ICONWARNING);
}

// An empty result means there is nothing to report, and the caller then leaves the status bar
// alone. Longer text loses its end.
std::string FormatClickNPaintLoadProblems(bool roadsNotRead, bool patternNotRead, int missingSets,
                                          std::string_view missingText)
{
    return FormatRoadLoadReport(roadsNotRead, patternNotRead, missingSets, missingText)
        .substr(0, kClickNPaintReportLength);
}

// The returned function asks for the Patterns window on each call instead of capturing it, so it
// follows the window being opened or closed. No window or an empty name gives null, meaning the
// set was not found.
RoadSetSource PatternsWindowRoadSets()
{
    return [](std::string_view name) -> const CPaintSet* {
        PatternsWindow* patterns = ToolWindows().patterns;
        return patterns && !name.empty() ? patterns->GetPaintSet(std::string(name)) : nullptr;
    };
}

// The pointers are borrowed from the track and from the views' undo state, so the list is for
// immediate use and must not be kept.
std::vector<CRoadNetwork*> COrmelDoc::CollectRoadNetworks()
{
    // The track's roads, then what each view's Rozoz-I-Dizuv undo would put
    // back: both name pieces by their numbers in the Patterns window's sets.
    std::vector<CRoadNetwork*> networks;
    if (track.HasRoads())
        networks.push_back(&track.GetRoadNetwork());
    for (DocumentView* view : views)
        if (CRoadNetwork* undo = view->StrokeUndoNetwork())
            networks.push_back(undo);
    return networks;
}

// Covers the track's own roads only, not the undo networks. Without roads it returns 0 and does
// not write firstMissing.
int COrmelDoc::ResolveTrackRoadSets(bool all, std::string* firstMissing)
{
    if (!track.HasRoads())
        return 0;
    return ResolveRoadSets(track.GetRoadNetwork(), all, PatternsWindowRoadSets(), firstMissing);
}

// Names are gathered from all networks before any is refreshed, so each one is refreshed from the
// complete map. The callback refers to that local map and must not outlive this call.
void COrmelDoc::RefreshAllPieceNames()
{
    PieceNameMap map;
    const std::vector<CRoadNetwork*> networks = CollectRoadNetworks();
    for (CRoadNetwork* network : networks)
        CollectPieceNames(*network, map, PatternsWindowRoadSets());
    for (CRoadNetwork* network : networks)
        network->RefreshPieceNames(
            [&map](std::string_view set, int piece) { return PieceNameFromMap(&map, set, piece); });
}

void COrmelDoc::ResolveAllPieceNames()
{
    for (CRoadNetwork* network : CollectRoadNetworks())
        ResolveAllRoadSets(*network, PatternsWindowRoadSets());
}

// The lookup shares ownership of the map, so it works even if the caller ignores the returned
// pointer. It stays set until RemovePieceNameLookup; a track without roads gets an empty map.
std::shared_ptr<const PieceNameMap> COrmelDoc::InstallPieceNameLookup()
{
    auto map = std::make_shared<PieceNameMap>();
    if (track.HasRoads())
        CollectPieceNames(track.GetRoadNetwork(), *map, PatternsWindowRoadSets());
    track.pieceNameLookup = [map](std::string_view set, int piece) {
        return PieceNameFromMap(map.get(), set, piece);
    };
    return map;
}

void COrmelDoc::RemovePieceNameLookup()
{
    track.pieceNameLookup = nullptr;
}

// Shows up to three boxes in turn: terrain, race rules, load warnings. When both terrain notices
// exist they share one box under the heights caption.
void ReportTrackLoadWarnings(const CTrackPOD& track, QWidget* owner)
{
    const std::string heights = NoticeText(track.GetHeightsNotice());
    const std::string mode = NoticeText(track.GetTerrainModeNotice());
    if (!heights.empty() && !mode.empty())
        ShowMessage(owner, heights + "\n\n" + mode, "Terrain heights", MB_OK | MB_ICONWARNING);
    else if (!mode.empty())
        ShowMessage(owner, mode, "Terrain mode", MB_OK | MB_ICONWARNING);
    else if (!heights.empty())
        ShowMessage(owner, heights, "Terrain heights", MB_OK | MB_ICONWARNING);
    const std::string rules = NoticeText(track.GetRaceRulesNotice());
    if (!rules.empty())
        ShowMessage(owner, rules, "Race rules", MB_OK | MB_ICONWARNING);
    std::string warnings;
    for (const std::string& warning : track.GetLoadWarnings())
        warnings += (warnings.empty() ? "" : "\n\n") + warning;
    if (!warnings.empty())
        ShowMessage(owner, warnings, "Load warnings", MB_OK | MB_ICONWARNING);
}

// total is the caller's count and may exceed the lines in text. With 25 lines and a total of 27,
// 20 are printed, then "and 7 more"; with 3 lines and a total of 5, all 3, then "and 2 more". Each
// printed line ends in a line break, the closing count does not.
std::string FormatLineList(const std::string& text, int total)
{
    std::string out;
    int taken = 0;
    std::size_t pos = 0;
    while (pos < text.size() && taken < kLineListLimit) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        out.append(text, pos, stop - pos);
        out += '\n';
        ++taken;
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    if (taken < total)
        out += "and " + std::to_string(total - taken) + " more";
    return out;
}

void AppendExtractionLists(std::string& text, const ExtractionReport& report,
                           std::string_view differingHeading, std::string_view unwrittenHeading)
{
    auto append = [&text](std::string_view heading, const std::string& lines, int total) {
        if (total <= 0)
            return;
        // Leaves exactly one blank line between blocks: a complete list already ends in a line
        // break and needs one more, while a list ending in "and 7 more" needs two.
        if (!text.empty())
            text += text.back() == '\n' ? "\n" : "\n\n";
        text += heading;
        text += '\n';
        text += FormatLineList(lines, total);
    };
    append(differingHeading, report.differing, report.differingLines);
    append(unwrittenHeading, report.unwritten, report.unwrittenLines);
}

// "/home/a/x.oml" stores "/home/a". For "/x.oml" the slash is at 0, so the root is stored instead
// of an empty string. A name without a slash, or one that is too long, leaves the setting
// unchanged.
void RememberOpenFolder(const std::string& path)
{
    if (path.size() >= kMaxPath)
        return;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return;
    Settings().omlFolder = slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The error_code overload makes a path that cannot be examined count as no directory instead of
// throwing.
bool IsDirectory(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}
