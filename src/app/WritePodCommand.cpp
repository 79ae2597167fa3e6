// File > Write POD File...: the fixed chain of checks and questions before a
// track is written into a pod, and the write on the progress worker.

#include "app/DocumentView.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "platform/Paths.h"
#include "platform/WinCodes.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "pod/HeightScale.h"
#include "pod/PodChecks.h"
#include "pod/PodWriter.h"
#include "pod/WritePodChoice.h"
#include "pod/ui/WritePodDialogs.h"
#include "track/SunMaths.h"
#include "track/Units.h"
#include "water/WaterfallList.h"

#include <cstdio>

using namespace platform;

namespace {

constexpr const char* kLakesNeedFixing = "Lakes need fixing";
constexpr const char* kWritePodCaption = "Write POD";
// The cut listing stays below the 4095 characters a message box is given: at most 4032 of lines, 4
// for the "..." line and 21 for the closing text make 4057.
constexpr std::size_t kListingLimit = 4032;

// Puts the lake state right on every way out of the command.
class WritePodLakeGuard
{
public:
    // Must be built before the lakes are solved, because it notes whether the stored map was in
    // use at that moment. The view may be null.
    WritePodLakeGuard(COrmelDoc& document, DocumentView* view)
        : doc(document), view(view), wasInUse(document.track.lakes.IsStoredMapInUse())
    {
    }
    ~WritePodLakeGuard()
    {
        CTrackPOD& track = doc.track;
        // The flag serves one run of the command, so it is cleared whatever the outcome.
        track.keepStoredLakeMap = false;
        // After No, a written pod makes the recomputed lakes final and the stored map is freed. If
        // nothing was written, the stored map goes back into use when it was in use before.
        if (no) {
            if (written) {
                track.lakes.FreeStoredMap();
                if (wasInUse && view)
                    view->InvalidateLakes();
            } else if (wasInUse) {
                track.lakes.ApplyStoredMap();
            }
        } else if (yes && !wasInUse && track.lakes.IsStoredMapInUse()) {
            // The stored map served this pod only: the lakes go back to their seeds.
            SolveLakesForPod(track);
            doc.lakeState = 2;
            if (view)
                view->InvalidateLakes();
        }
    }
    WritePodLakeGuard(const WritePodLakeGuard&) = delete;
    WritePodLakeGuard& operator=(const WritePodLakeGuard&) = delete;

    COrmelDoc& doc;
    DocumentView* view;
    bool wasInUse;
    bool yes = false;
    bool no = false;
    bool written = false;
};

// Appends a line of a problem listing while there is room for it; false once
// the listing was cut with "...".
bool AppendListingLine(std::string& text, const std::string& line)
{
    // Keeps 300 characters in reserve, so a listing that has reached 3732 takes no further line.
    // The caller's loops stop on the false result, which keeps "..." from being added twice.
    if (text.size() + 300 >= kListingLimit) {
        text += "...\n";
        return false;
    }
    text += line.substr(0, kListingLimit - text.size());
    return true;
}

std::string FolderOf(const std::string& path)
{
    // Gives "pods/new" for "pods/new/a.pod", without the closing slash, and an empty text for a
    // bare file name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Trees and grass clumps standing in lake water after the write.
void ReportVegetationInLakes(CTrackPOD& track, QWidget* owner)
{
    const std::span<const uint8_t> tiles = track.lakes.GetTileMap();
    const int cells = track.GetWorldCells();
    // The lookups below index the map by row times cells, so a map of another size is not touched.
    if (track.lakes.IsEmpty() || tiles.size() != std::size_t(cells) * cells)
        return;
    // Tile numbers wrap round the world's edge by masking, which needs a cell count that is a
    // power of two: with 256 cells, tile -1 becomes 255 and 256 becomes 0.
    auto inWater = [&](int tileX, int tileZ, double xFeet, double zFeet) {
        const int lake = tiles[std::size_t(tileZ & (cells - 1)) * cells + std::size_t(tileX & (cells - 1))];
        // Tiles hold the lake's number counted from 1, so 0 means dry ground and lake 3 is entry
        // 2.
        if (lake < 1 || lake > track.lakes.GetCount())
            return false;
        const LakeEntry* entry = track.lakes.GetLake(lake - 1);
        // Water height counts half feet: 41 is 20.5 ft. A plant whose ground is exactly at the
        // water line does not count as standing in water.
        return entry && entry->waterHeight * 0.5 > GetGroundHeightFeet(track.terrain, xFeet, zFeet);
    };
    int trees = 0;
    for (const PlantedTree& tree : track.vegetation.trees) {
        const double x = tree.x / 256.0;
        const double z = tree.z / 256.0;
        // Tree positions are in 1/256 ft and tiles are 32 ft wide: x = 16640 is 65 ft, in tile 2.
        // Rounding down matters below zero, where -1 ft belongs to tile -1 and a plain cast would
        // give 0.
        if (inWater(int(std::floor(x / 32)), int(std::floor(z / 32)), x, z))
            ++trees;
    }
    int clumps = 0;
    for (const GrassClump& clump : track.vegetation.clumps) {
        // Clump offsets are in eighths of a foot from the tile's corner: tile 3 with offset 20 is
        // 96 + 2.5 = 98.5 ft.
        const double x = clump.tileX * 32 + clump.offsetX / 8.0;
        const double z = clump.tileZ * 32 + clump.offsetZ / 8.0;
        if (inWater(clump.tileX, clump.tileZ, x, z))
            ++clumps;
    }
    if (trees + clumps > 0)
        ShowMessage(owner,
                    std::to_string(trees) + " trees / " + std::to_string(clumps) +
                        " clumps stand in lake water - re-plant the vegetation.",
                    "Vegetation in lake water", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

// Runs the checks in a fixed order, and a refusal or a declined question returns before the write
// starts. The guard built near the top settles the lakes on each return after it. Changes to the
// track made on the way, such as the omit choice, stay even when a later step stops the command.
void COrmelDoc::OnFileWritePOD()
{
    if (ViewOnlyMode())
        return;
    if (!CommitViewEdits(false))
        return;
    QWidget* owner = OwnerWindow();
    DocumentView* view = GetFirstView();

    // Lakes solved as the pod will carry them.
    WritePodLakeGuard guard(*this, view);
    const bool filled = SolveLakesForPod(track)->filled;
    // Stays 0 when the question about the stored lake map was not asked.
    int answer = 0;
    if (!track.lakes.GetStoredMap().empty()) {
        if (filled) {
            answer = AskLakeMapChoice(true);
            if (answer == IDCANCEL) {
                // Neither yes nor no is set in the guard on this path, so its destructor would not
                // bring the stored map back; that has to happen here.
                if (guard.wasInUse)
                    track.lakes.ApplyStoredMap();
                track.keepStoredLakeMap = false;
                return;
            }
            // The stored map replaces the lakes just solved and the flag marks it to be kept. The
            // guard undoes this at the end if the map was not in use before.
            if (answer == IDYES) {
                track.lakes.ApplyStoredMap();
                track.keepStoredLakeMap = true;
                guard.yes = true;
            } else if (answer == IDNO) {
                // The solved lakes stay in place for the checks and the write. The guard decides
                // about the stored map once the outcome is known.
                guard.no = true;
            } else if (guard.wasInUse) {
                track.lakes.ApplyStoredMap();
            }
        } else if (guard.wasInUse) {
            track.lakes.ApplyStoredMap();
        }
    }
    // Tested after the block above so that a stored map that was in use is already back before the
    // command gives up.
    if (!filled) {
        ShowMessage(
            owner,
            "There was not enough memory to check the lakes against the terrain.\n\nNothing was written.",
            kLakesNeedFixing, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // With Yes the pod carries the stored map, which has its own check further down, so the lakes'
    // error flags do not stop the write.
    if (answer != IDYES && track.lakes.GetErrorBits() != 0) {
        std::string text;
        bool room = true;
        for (int i = 0; i < track.lakes.GetCount() && room; ++i) {
            const LakeEntry* lake = track.lakes.GetLake(i);
            if (!lake || lake->errorFlags == 0)
                continue;
            // Walks the eight flags from 1 to 128 and writes a line for each one set: flags of 5
            // give two lines, for 1 and 4.
            for (int bit = 1; bit <= 128 && room; bit <<= 1)
                if (lake->errorFlags & bit)
                    room = AppendListingLine(text, "Lake " + std::to_string(i + 1) + ": " +
                                                       std::string(LakeErrorText(bit)) + "\n");
        }
        text += "\nNothing was written.";
        ShowMessage(owner, text.substr(0, 4095), kLakesNeedFixing, MB_OK | MB_ICONEXCLAMATION);
        return;
    }

    // Waterfalls.
    {
        LakeGroundSnapshot snapshot(track);
        const WaterfallNameCheck check = MakeWaterfallNameCheck(track);
        const int32_t limit = track.GetCrestHeightLimit();
        std::string text;
        bool any = false;
        bool room = true;
        for (int i = 0; i < track.waterfalls.GetCount() && room; ++i) {
            // The ground is passed as null when the snapshot could not be filled.
            const uint32_t bits = track.waterfalls.Validate(
                i, track.lakes, check, snapshot.filled ? &snapshot.ground : nullptr, limit);
            // The refusal hangs on this flag and not on the listing, so it holds for bits beyond
            // the 8192 that the loop below puts into words.
            if (bits)
                any = true;
            for (uint32_t bit = 1; bit <= 8192 && room; bit <<= 1)
                if (bits & bit)
                    room = AppendListingLine(text, "Waterfall " + std::to_string(i + 1) + ": " +
                                                       WaterfallErrorText(bit, true, limit) + "\n");
        }
        if (any) {
            text += "\nNothing was written.";
            ShowMessage(owner, text.substr(0, 4095), "Waterfalls need fixing", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }

    // The height range of a version-6 track.
    LakeHeightRanges limits{1, 4096, 1, 0};
    if (track.IsVersion6Track()) {
        // Heights and scale are brought up to date first, since the range check works on the track
        // as it stands now.
        track.terrain.SyncHeights();
        track.UpdateHeightScale();
        int step = 128;
        int base = 0;
        int32_t lowest = 0;
        switch (CheckV6HeightRange(track, step, base, lowest)) {
        case kV6LowestBelowZero:
            ShowMessage(owner,
                        ("Write POD can't write this track: its lowest point is " +
                         FormatFeet(lowest).substr(0, 63) +
                         " ft, and version 6 tracks can't go below 0 ft. Raise the terrain or ground boxes "
                         "below 0 ft "
                         "(Adjust Heights) and try again.")
                            .substr(0, 299),
                        kWritePodCaption, MB_OK | MB_ICONSTOP);
            return;
        case kV6SpanTooLarge:
            ShowMessage(
                owner,
                "Write POD can't write this track: from its lowest to its highest point it spans more than "
                "65,535 ft.",
                kWritePodCaption, MB_OK | MB_ICONSTOP);
            return;
        default:
            // Uses the step and base passed through the range check. Other tracks keep the
            // starting limits set above.
            limits = GetLakeHeightLimits(track, step, base);
        }
    }
    // Placed after the height range check because the stored map is tested against the limits
    // worked out there.
    if (answer == IDYES) {
        LakeGroundSnapshot snapshot(track);
        int lake = -1;
        if (!snapshot.filled) {
            ShowMessage(owner,
                        "There was not enough memory to check the stored lake map against the "
                        "terrain.\n\nNothing was "
                        "written.",
                        kLakesNeedFixing, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // On failure, lake holds the index of the offending lake counted from 0; the message adds
        // 1, and shows 0 when no lake was named.
        if (!track.lakes.CheckStoredMap(snapshot.ground, track.GetWaterLevel(), lake, &limits)) {
            ShowMessage(
                owner,
                "The stored lake map can't be written: lake " + std::to_string(lake < 0 ? 0 : lake + 1) +
                    " does not pass the game's own checks (a height out of range, no tiles, or water at or "
                    "below the main water).\n\nRecompute the lakes at the prompt, or fix the "
                    "lake.\n\nNothing "
                    "was written.",
                kLakesNeedFixing, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }

    // Detail normals.
    for (int which = 0; which < 2; ++which) {
        // A result of 0 ends the command, 2 means the document now counts as modified, and other
        // values go on.
        const int result = CheckDetailNormalForPod(track, owner, which);
        if (result == 0)
            return;
        if (result == 2)
            SetModifiedFlag();
    }

    // The default sun, asked once per document.
    if (IsDefaultSun(track.lighting.sun, track.lighting.ambient) && defaultSunWarned == 0) {
        if (ShowMessage(owner,
                        "This track's sun and ambient are still Ormel's defaults (sun -46333,-46333,0, "
                        "ambient 32768), "
                        "not values from the track. Set them in Special > Lighting.\n\nWrite the POD anyway?",
                        kWritePodCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
        // Set after a Yes, so someone who declined is asked again at the next attempt.
        defaultSunWarned = 1;
    }

    // Completeness.
    {
        std::string report;
        if (!CheckCompleteForPod(track, report)) {
            CIncompleteDlg dialog(nullptr);
            dialog.text = report;
            if (RunModal(dialog) != IDOK)
                return;
        }
    }

    // The omit choice and the save dialog.
    WritePodChoice choice;
    // Starts from the track's own setting; the save dialog may change it.
    choice.omit = track.omitRawFallback;
    {
        int64_t terrain = 0;
        int64_t model = 0;
        choice.fallbackBytes =
            static_cast<long>(track.GetLegacyFallbackSize(Settings().artFolder, terrain, model));
        choice.terrainBytes = static_cast<long>(terrain);
        choice.modelBytes = static_cast<long>(model);
    }
    // The cases below run from general to specific. A version 6 track replaces this note with its
    // own, while the checkpoint note is kept to traditional terrain and so cannot overwrite this
    // one. Each case sets disabled, which also skips the fallback explanation.
    if (track.terrain.GetMode() != kTerrainTraditional8) {
        choice.note = "16-bit and 8 ft terrain: old game builds cannot read it.";
        choice.disabled = true;
    }
    if (track.IsVersion6Track()) {
        choice.note =
            "This track is written as a version 6 track (.SI3). Retail Monster Truck Madness 2 and Community "
            "Patch 3 won't list it; it needs Community Patch 4.";
        choice.disabled = true;
    } else if (track.terrain.GetMode() == kTerrainTraditional8 && track.CountCheckpoints() > 20) {
        choice.note =
            "More than 20 checkpoints: only new builds can load this track, so it is written as .SI2.";
        choice.disabled = true;
    }
    if (choice.fallbackBytes > 0 && Settings().quietLegacyFallbackNote == 0 && !choice.disabled) {
        CPodFallbackDlg dialog(choice, owner);
        if (RunModal(dialog) != IDOK)
            return;
        if (dialog.dontExplainAgain)
            Settings().quietLegacyFallbackNote = 1;
    }
    std::string path;
    if (ShowWritePodSaveDialog(owner, path, choice, Settings().podFolder) != 1)
        return;
    // Compared after the save dialog was accepted, so cancelling it leaves the track's setting and
    // the modified flag alone.
    if (choice.omit != track.omitRawFallback) {
        // The choice travels with the track.
        track.omitRawFallback = choice.omit;
        SetModifiedFlag();
    }
    // Comes before the snapshot below, so that the limit checks run after the refresh.
    if (view)
        view->RefreshChangedModels();

    // The engine's limits.
    {
        PodCheckReport report;
        RunPodChecks(SnapshotTrackForPodChecks(track, Settings().artFolder), report);
        if (!ShowPodCheckReport(owner, report))
            return;
    }

    // Surface meshes the old pod carries and the new one would not.
    {
        std::string list;
        // Asks when at least one such file would go. The No button is the default, so pressing
        // Enter does not drop the files.
        if (track.FindSurfaceMeshesToLose(path, list, 1024) > 0 &&
            ShowMessage(
                owner,
                ("The pod being overwritten contains surface-mesh files (.SRF) that the new pod\nwill no "
                 "longer "
                 "carry - no .SRF was found beside these models:\n\n" +
                 list + "\nTheir surface types (grip, skids, sound) would be lost.\n\nWrite the pod anyway?")
                    .substr(0, 1535),
                "Surface meshes would be lost", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
            return;
    }

    // The write.
    int result = -1;
    CProgressDlg::PodOutcome outcome;
    {
        CProgressDlg dialog(nullptr);
        dialog.operation = kOpWritePod;
        dialog.track = &track;
        dialog.path = path;
        result = dialog.DoModal();
        // Copied out because the dialog ends with this block and the outcome is needed after it.
        outcome = dialog.podOutcome;
        ShowNotices(dialog);
    }
    // Independent of success: a failed write may have changed the track too.
    if (outcome.trackChanged)
        SetModifiedFlag();
    // A complete pod with textures that could not be packed still counts as
    // written: the lakes and the vegetation check treat it so.
    if (outcome.written)
        guard.written = true;
    // A pod that was written with textures not packed was reported as such,
    // and so was a refusal of the build: neither is an error besides.
    if (result != 0 && !outcome.written && !outcome.refused) {
        // The build can report the same height errors as the check before the questions, so both
        // have their own message here as well.
        if (outcome.errorCode == kV6LowestBelowZero)
            ShowMessage(owner,
                        "Write POD can't write this track: version 6 tracks can't go below 0 ft. Raise the "
                        "terrain or "
                        "ground boxes below 0 ft (Adjust Heights) and try again.",
                        kWritePodCaption, MB_OK | MB_ICONSTOP);
        else if (outcome.errorCode == kV6SpanTooLarge)
            ShowMessage(
                owner,
                "Write POD can't write this track: from its lowest to its highest point it spans more than "
                "65,535 ft.",
                kWritePodCaption, MB_OK | MB_ICONSTOP);
        else
            ShowMessage(owner, "Error saving POD file!", "", MB_OK);
    }
    // Runs while the guard is still alive. After Yes the plants are therefore compared with the
    // stored map that went into the pod, before the guard may solve the lakes again.
    if (outcome.written)
        ReportVegetationInLakes(track, owner);
    // The progress dialog no longer exists here, so the track must not go on holding a sink from
    // the run.
    track.SetProgressSink(nullptr);
    // Remembered after a failed write too, but not when the command returned earlier. The text is
    // cut to one character less than kMaxPath.
    Settings().podFolder = FolderOf(path).substr(0, kMaxPath - 1);
}
