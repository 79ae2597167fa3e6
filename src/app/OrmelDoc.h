#pragma once

// The program's one document. It embeds the one track model for its whole
// life and runs the lifecycle around it: new tracks of every kind, opening and
// saving project files through the progress dialog, the save prompt, the
// reset, the palettes and fog map built into the program, and the reports
// shown after a load. Its message boxes are owned by its first view, or by
// the owner window the frame sets while there is no view.

#include "platform/ui/CommandRouter.h"
#include "roads/RoadSetNames.h"
#include "track/TrackPOD.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The longest vegetation load reason a load warning quotes.
inline constexpr std::size_t kVegetationReasonLength = 159;

class CProgressDlg;
struct ExtractionReport;
class DocumentView;
class QWidget;

// The document's commands.
inline constexpr int ID_FILE_NEW_MTM1 = 32831;
inline constexpr int ID_FILE_VIEW_POD = 32819;
inline constexpr int ID_EDIT_THIS_TRACK = 33269;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_WRITE_POD = 32817;
inline constexpr int ID_FILE_CLONE_KESTRAV = 32845;

// The title of a document without a file.
inline constexpr const char* kUntitled = "Untitled";
inline constexpr const char* kProjectFilter = "Ormel MTM Track Files (*.oml)|*.oml|All Files (*.*)|*.*||";
inline constexpr const char* kProjectExtension = "oml";

// Set while a track read from a pod is shown for viewing only: editing
// commands do nothing and the track counts as not modified.
bool& ViewOnlyMode();

// The custom palette table (R, G, B per entry), palette number 16.
std::array<uint8_t, 768>& CustomPaletteTable();

class COrmelDoc : public platform::CommandTarget
{
public:
    COrmelDoc();
    ~COrmelDoc();
    COrmelDoc(const COrmelDoc&) = delete;
    COrmelDoc& operator=(const COrmelDoc&) = delete;

    // The track model: reset and refilled, never replaced.
    CTrackPOD track;

    int defaultSunWarned = 0; // Write POD has warned about the default sun for this track
    int lakeState = 0;        // 0 unchecked, 1 the stored lake map applies, 2 stale
    int lakeStateHash = 0;    // kept beside the lake state by the view's lake code
    int lakesDiffer = 0;      // after a load: the stored lake map differs from the seed filling
    int saveInProgress = 0;   // the project file is being written; the autosave waits
    // An open or a new track is under way (its boxes run their own loops):
    // the path and the modified flag still belong to the track being left,
    // so the autosave waits until they are settled.
    int changeInProgress = 0;

    // Views and the owner of the document's boxes.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    DocumentView* GetFirstView() const;
    const std::vector<DocumentView*>& Views() const { return views; }
    void UpdateAllViews();
    // The window that owns boxes while there is no view.
    void SetOwnerWindow(QWidget* owner) { ownerWindow = owner; }
    QWidget* OwnerWindow() const;

    // The platform's document state: the project file's path (empty for a
    // new track), the title the frame shows and the modified flag.
    std::string path;
    std::string title = kUntitled;
    bool modified = false;

    const std::string& GetPathName() const { return path; }
    // Sets the path and the title (the file name); with addToRecent the
    // recent-file list learns it.
    void SetPathName(const std::string& fileName, bool addToRecent = true);
    const std::string& GetTitle() const { return title; }
    void SetTitle(const std::string& text);
    void SetModifiedFlag(bool flag = true) { modified = flag; }
    // Never in the view-only mode.
    bool IsModified() const;

    // Lifecycle.
    bool OnNewDocument();
    void OnFileNewMTM1();
    bool OnOpenDocument(const std::string& fileName);
    bool SaveModified();
    // Opens one track of a pod for viewing; a pod without tracks, a
    // cancelled choice or an unreadable pod leaves the current track alone.
    void OnFileViewPOD();
    // Turns the viewed pod track into an editable one (view-only mode only).
    void OnEditThisTrack();
    // path none: ask for a name. replace: the document takes the name.
    bool DoSave(const std::optional<std::string>& fileName, bool replace = true);
    bool OnSaveDocument(const std::string& fileName);
    bool SaveProjectFile(const std::string& fileName);
    bool DeleteContents();

    // The platform's flows.
    bool FileNew();
    // keptCurrent, when given, tells a failure that left the current track
    // as it was (the save prompt cancelled, or its save failed) from one of
    // the file itself.
    bool OpenDocumentFile(const std::string& fileName, bool* keptCurrent = nullptr);
    bool FileSave();
    bool FileSaveAs();
    // File > Clone Kestrav Track...: a track of the Kestrav editor's loose
    // game files becomes a new, unsaved track with its art and models.
    void OnFileCloneKestravTrack();

    // File > Write POD File...: the chain of checks and questions, then the pod.
    void OnFileWritePOD();

    // Every view commits (drop false) or drops (drop true) its open wall
    // dialog and object properties window; false when one refuses.
    bool CommitViewEdits(bool drop);
    // 0 nothing asked, else IDYES, IDNO or IDCANCEL.
    int AskLakeMapChoice(bool fromWritePod);

    // Palettes.
    void ApplyDefaultPalette();
    void ApplyMtm1Palette();
    void ApplyDefaultFogMap();
    void ChangePalette(int number);
    // 256 entries of R, G, B, flags.
    void SetCustomPalette(std::span<const uint8_t, 1024> entries);

    void ReportLakeMismatch(DocumentView* view);
    // After an open: the status bar says when the roads or the ground
    // pattern of the file could not be read.
    void ReportClickNPaintLoadProblems();
    // The road sets of the track's roads resolved against the Patterns
    // window's folders (with all false, only sets with unresolved pieces);
    // returns how many it lacks, the first of them in firstMissing.
    int ResolveTrackRoadSets(bool all, std::string* firstMissing);
    // The piece names the roads use, stored in every placement before the
    // patterns are replaced, and the pieces found again by name after.
    void RefreshAllPieceNames();
    void ResolveAllPieceNames();
    // The project writer names each placement's piece through this while a save runs.
    std::shared_ptr<const PieceNameMap> InstallPieceNameLookup();
    void RemovePieceNameLookup();
    // The track's network, then each view's stroke-undo network.
    std::vector<CRoadNetwork*> CollectRoadNetworks();

    // Set by the frame and the application.
    std::function<void()> onTitleChanged;
    std::function<void(const std::string&)> onRecentFile;

private:
    // The platform's base new-document step.
    bool BaseNewDocument();
    void ResetToUntitled();
    void ShowNotices(const CProgressDlg& dialog);
    // Runs one art-loading operation of the progress dialog, shows its
    // notices, and its error under the caption when it failed.
    void RunArtLoad(CProgressDlg& dialog, int operation, const char* errorCaption);

    std::vector<DocumentView*> views;
    QWidget* ownerWindow = nullptr;
};

// Marks the document as changing to another track while it lives.
class DocumentChangeGuard
{
public:
    explicit DocumentChangeGuard(COrmelDoc& document) : counter(document.changeInProgress) { ++counter; }
    ~DocumentChangeGuard() { --counter; }
    DocumentChangeGuard(const DocumentChangeGuard&) = delete;
    DocumentChangeGuard& operator=(const DocumentChangeGuard&) = delete;

private:
    int& counter;
};

// The situation file's load notes, in one box when there is any.
void ReportSituationFileProblems(const CTrackPOD& track, QWidget* owner, const std::string& caption);
// The terrain heights, terrain mode and race rules notices of a load, then
// the track's load warnings in one box.
void ReportTrackLoadWarnings(const CTrackPOD& track, QWidget* owner);
// The status-bar text for roads and a ground pattern a load could not read;
// empty when both were read.
std::string FormatClickNPaintLoadProblems(bool roadsNotRead, bool patternNotRead, int missingSets = 0,
                                          std::string_view missingText = {});
// The paint sets of the Patterns window's folders; no set while it does not exist.
RoadSetSource PatternsWindowRoadSets();
// At most 20 of the text's lines, each with "\n", then "and N more" when the
// total is larger than the lines taken.
std::string FormatLineList(const std::string& text, int total);
// Appends each list of an extraction that has lines: its heading and the
// lines as FormatLineList gives them, a blank line apart from what the text
// already holds.
void AppendExtractionLists(std::string& text, const ExtractionReport& report,
                           std::string_view differingHeading, std::string_view unwrittenHeading);
// The folder of a project opened or saved becomes the "OML folder".
void RememberOpenFolder(const std::string& path);
bool IsDirectory(const std::string& path);
