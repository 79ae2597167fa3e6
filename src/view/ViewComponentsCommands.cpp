// Edit > Track Components and View > Statistics: the view fills the two
// dialogs from the track and, after Track Components, writes the changed
// components back and brings its caches and the renderer up to date.

#include "app/ComponentsDlg.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/StatsDlg.h"
#include "app/ToolWindows.h"
#include "art/ModelsWindowRules.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackComponents.h"
#include "track/TrackPODArt.h"
#include "track/TrackStatistics.h"
#include "view/OrmelView.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr int kTrackComponentsCommand = 32791;
constexpr int kStatisticsCommand = 32860;

// Copies the track's values into the dialog. A value the user may change has to be in ReadDialog
// as well, or the edit is lost on OK.
void FillDialog(COrmelComponentsDlg& dialog, const TrackComponents& c)
{
    dialog.backdropName = c.backdropName;
    dialog.arena = c.arena;
    dialog.arenaCentreX = c.arenaCentreX;
    dialog.arenaCentreY = c.arenaCentreY;
    dialog.arenaSizeX = c.arenaSizeX;
    dialog.arenaSizeY = c.arenaSizeY;
    dialog.gridSize = c.gridSize;
    dialog.palette = c.palette;
    dialog.comment = c.comment;
    dialog.trackName = c.trackName;
    dialog.worldName = c.worldName;
    dialog.worldNameFromTrackName = c.worldNameFromTrackName;
    dialog.raceType = c.race.choice;
    dialog.newStyleDrag = c.race.newStyleDrag;
    dialog.loopedCourse = c.race.loopedCourse;
    dialog.splitCheckpoints = c.race.splitCheckpoints;
    dialog.waterLevel = c.waterLevel;
    dialog.feetWater = c.feetWater;
    dialog.maxWaterLevel = c.maxWaterLevel;
    dialog.soundTheme = c.soundTheme;
    dialog.pictureBlobs = c.pictures;
    dialog.music = c.music;
    dialog.hdArt = c.hdArt;
    dialog.infoPhotoName = c.infoPhotoName;
    dialog.worldNameForArt = c.worldNameForArt;
    dialog.detailMaps = c.detailMaps;
    dialog.infoDescription = c.infoDescription;
    dialog.mtm2 = c.mtm2;
}

// Starts from a copy of the original and overwrites only what the dialog can change, so the grid
// size, the highest water level and the photo name come through as they were. The backdrop's name
// and arena flag aren't read here, because LoadBackdropFile takes them straight from the dialog.
TrackComponents ReadDialog(const COrmelComponentsDlg& dialog, TrackComponents c)
{
    c.comment = dialog.comment;
    c.trackName = dialog.trackName;
    c.worldName = dialog.worldName;
    c.worldNameFromTrackName = dialog.worldNameFromTrackName;
    // The values go in by position, so their order matters: choice, drag style, looped course,
    // split checkpoints.
    c.race = {dialog.raceType, dialog.newStyleDrag, dialog.loopedCourse, dialog.splitCheckpoints};
    c.waterLevel = dialog.waterLevel;
    c.soundTheme = dialog.soundTheme;
    c.palette = dialog.palette;
    c.pictures = dialog.pictureBlobs;
    c.music = dialog.music;
    c.hdArt = dialog.hdArt;
    c.detailMaps = dialog.detailMaps;
    c.infoDescription = dialog.infoDescription;
    c.arenaCentreX = dialog.arenaCentreX;
    c.arenaCentreY = dialog.arenaCentreY;
    c.arenaSizeX = dialog.arenaSizeX;
    c.arenaSizeY = dialog.arenaSizeY;
    c.mtm2 = dialog.mtm2;
    return c;
}

} // namespace

void COrmelView::RegisterComponentsCommands()
{
    commands.OnCommand(kTrackComponentsCommand, [this] { OnTrackComponents(); });
    commands.OnCommand(kStatisticsCommand, [this] { OnStatistics(); });
}

// Reads the components, lets the dialog edit them and writes them back in one call. The result of
// that call then says which caches, windows and undo data have to follow.
void COrmelView::OnTrackComponents()
{
    CTrackPOD& track = document.track;
    const TrackComponents original = ReadTrackComponents(track);
    COrmelComponentsDlg dialog(this);
    FillDialog(dialog, original);
    // The dialog also opens in view-only mode, where OK has no effect.
    if (platform::RunModal(dialog) != platform::IDOK || ViewOnlyMode())
        return;

    // A refused commit closes without it: the live edits are put back.
    if (!CloseObjectPropertiesWindow(true, true))
        CloseObjectPropertiesWindow(false, true);
    platform::WaitCursor wait;

    // The object properties window is closed by now, so its edits are settled before the
    // components are written.
    const TrackComponents edited = ReadDialog(dialog, original);
    const ComponentsWriteResult result = WriteTrackComponents(track, edited);

    // With the race rules off the roles go first, then the checkpoints are counted. The user is
    // told when there are more than the limit, and none is removed here.
    if (result.raceRulesSwitchedOff) {
        ClearCheckpointRoles();
        const int checkpoints = track.CountCheckpoints();
        if (checkpoints > kGameCheckpointLimit)
            platform::ShowMessage(this, CheckpointsOverText(checkpoints), "",
                                  platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    // The wall dialog may stay open only under the drag and parallel rules. For other modes it is
    // closed with its edits kept, or without them if that is refused.
    if (result.raceRulesMode != kRaceRulesDrag && result.raceRulesMode != kRaceRulesParallel &&
        !CloseWallDialog(true, true))
        CloseWallDialog(false, true);

    // Lake numbers start at 0, so a negative one means that no lake refused the water level. At
    // most one of the two messages is shown.
    if (result.refusedLake >= 0)
        platform::ShowMessage(this, WaterLevelRefusedText(result.refusedLake), kWaterLevelCaption,
                              platform::MB_OK | platform::MB_ICONWARNING);
    else if (result.lakeCheckOutOfMemory)
        platform::ShowMessage(this, kLakeCheckMemoryMessage, kWaterLevelCaption,
                              platform::MB_OK | platform::MB_ICONWARNING);
    if (result.dropTerrainUndo)
        terrainUndo.Discard();
    RecomputeLakes();

    if (result.detailMapsChanged)
        renderer.InvalidateDetailMaps(0);
    if (result.waterMaskChanged)
        renderer.DropVegetationAndMasks();

    // An empty path means that no new backdrop was chosen. The flag says only that one was chosen,
    // as the load itself may still fail.
    const bool backdropLoaded = !dialog.backdropPath.empty();
    if (backdropLoaded)
        LoadBackdropFile(dialog.backdropPath, dialog.backdropName, dialog.arena);

    // The backdrop is loaded before this point. A new palette calls for rebuilding all textures,
    // while a new backdrop alone needs only the meshes bound again.
    if (result.paletteChanged) {
        document.ChangePalette(edited.palette);
        RebuildTextures();
        if (TexturesWindow* textures = ToolWindows().textures)
            textures->PaletteChanged();
    } else if (backdropLoaded) {
        RebindMeshes();
    }

    RefreshViewArea();
    overviewRequested = 1;
    Redraw();
    UpdateMapBuffer();
    // The overview map shows the new palette, lakes and water now: the
    // timer that reads the request stands still while the view lacks the
    // focus (the dialog had it).
    if (!TrackBusy()) {
        // Clearing the request keeps the timer from drawing the same map a second time. While the
        // track is busy the request stands, and the timer can serve it later.
        overviewRequested = 0;
        DrawMiniMap();
    }
    NotifyCourseSelection(false);
    document.SetModifiedFlag(true);
}

// Loads a model file and makes it the track's backdrop. The new model is read and stored apart
// from the old one, and the swap comes only after both steps succeed. A missing file or a refused
// copy leaves the old backdrop in place, but a file that can't be parsed removes it.
void COrmelView::LoadBackdropFile(const std::string& path, const std::string& name, bool arena)
{
    CTrackPOD& track = document.track;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), ec);
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    // The size is tested as well as the stream, because the loader is told how many bytes to
    // expect.
    if (!file || ec) {
        platform::ShowMessage(this, "Backdrop not found!", "", platform::MB_OK);
        return;
    }
    // Frees the mesh of the track's present backdrop. It has to run before that model is replaced
    // or reset, since the handle goes away with the model.
    auto dropMesh = [this, &track] {
        if (track.backdropModel && track.backdropModel->displayMesh) {
            DeleteModelMesh(track.backdropModel->displayMesh);
            track.backdropModel->displayMesh = nullptr;
        }
    };
    auto model = std::make_unique<CTrackModel>();
    model->SetSourcePath(path);
    if (!model->LoadFromFile(&file, name, static_cast<std::size_t>(size))) {
        platform::ShowMessage(this, "Error loading backdrop model", "Bad Backdrop", platform::MB_OK);
        dropMesh();
        // The track is left with no backdrop here, so the stadium flag is cleared with it.
        track.backdropModel.reset();
        track.stadiumFlag = false;
        return;
    }
    // The project finds the files again only in the folders its loader searches;
    // a backdrop that cannot be kept leaves the one the track had.
    const std::string& artFolder = Settings().artFolder;
    const models::KeptModelFile kept =
        models::KeepModelFileFound(track, {Settings().modelsFolder, artFolder}, path, *model, true);
    if (kept.path.empty()) {
        platform::ShowMessage(this, kept.refusal, kept.caption, kept.style);
        return;
    }
    // From here on the model names the kept file and not the one the user picked, so later loads
    // look where the project can find it.
    model->SetSourcePath(kept.path);
    dropMesh();
    track.backdropModel = std::move(model);
    CTrackModel& backdrop = *track.backdropModel;
    std::string report;
    // If the textures don't load at first, all textures are rebuilt and the load is tried once
    // more. A second failure doesn't stop the import; what is in the report is shown to the user
    // below.
    if (!track.LoadModelTextures(backdrop, artFolder, report)) {
        RebuildTextures();
        track.LoadModelTextures(backdrop, artFolder, report);
    }
    models::ModelTexturesNotice notice = models::ModelTexturesMessage(kept, report);
    // A report with text in it replaces the caption, but whatever the notice already said about
    // the kept file stays in front.
    if (!report.empty()) {
        notice.caption = "Backdrop textures cannot be shown in the editor";
        notice.text += "\r\nThe backdrop has been KEPT and will be written to the pod. Only the editor's "
                       "preview is affected - the game draws it from its own art. Import the art as textures "
                       "if you want to see it here too.";
    }
    if (!notice.text.empty())
        platform::ShowMessage(this, notice.text, notice.caption, platform::MB_OK);
    track.stadiumFlag = arena;
    // The anchor is updated only for an arena, and after the new model is in place.
    if (arena)
        track.UpdateArenaAnchor();
    // The mesh is built last, once the model's textures have had their chance to load.
    BuildLoadedModelMesh(backdrop);
}

// Counts everything once before the dialog opens. The dialog only shows the figures, so its result
// is ignored and nothing goes back to the track.
void COrmelView::OnStatistics()
{
    const TrackStatistics s = CollectTrackStatistics(document.track);
    CStatsDlg dialog(this);
    dialog.textures = s.textures;
    dialog.models = s.models;
    dialog.modelTextures = s.modelTextures;
    dialog.courseSegments = s.courseSegments;
    dialog.sceneryObjects = s.sceneryObjects;
    dialog.objectLimitText = s.objectLimitText;
    dialog.groundBoxes = s.groundBoxes;
    dialog.ramps = s.ramps;
    dialog.movingObjects = s.moving;
    dialog.lights = s.lights;
    dialog.sounds = s.sounds;
    dialog.fogBoxes = s.fogBoxes;
    dialog.waterfallMists = s.waterfallMists;
    dialog.fogSlotsInUse = s.fogSlotsInUse;
    dialog.fogTotalText = s.fogTotalText;
    platform::RunModal(dialog);
}
