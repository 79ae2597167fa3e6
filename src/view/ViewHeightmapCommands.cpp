// Whole terrains in and out of the editor: Import and Export Heightmap, and
// the grey terrain bitmap copied to and pasted from the clipboard.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "platform/FileOps.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "track/HeightMap.h"
#include "track/HeightmapTransfer.h"
#include "track/TerrainEdit.h"
#include "track/TrackPOD.h"
#include "track/TrackTypeChange.h"
#include "view/ImportHeightsDlg.h"
#include "view/OrmelView.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kTallTitleTail =
    " - On a Tall Heights track, white is 8,192 ft (16-bit: 1/8 ft per level; 8-bit: 32 ft). .RAW is little-endian.";
constexpr const char* kPlainTitleTail =
    " - 16-bit .RAW files are little-endian (IBM PC byte order in Photoshop's Raw dialog), rows top to bottom = Z.";

// The part of a path after its last "." in the file name; empty without one.
std::string ExtensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot in a directory name does not start an extension. In "maps.v2/hill" the last dot is at
    // index 4 and the last slash at 7, so the result is empty rather than "v2/hill".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// Accepts both kinds of slash. A path without one comes back whole, and a path that ends in one
// gives an empty name.
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Returns true when the calling command must stop. The paste command asks this before it looks at
// the clipboard.
bool COrmelView::RefuseOnFullMap()
{
    if (document.track.terrain.GetMode() != kTerrainFullMap)
        return false;
    // The refusal stands even when the sink is not a COrmelFrame; then it just goes without a
    // message.
    if (auto* frame = dynamic_cast<COrmelFrame*>(frameSink))
        frame->SetMessageText("On a Precision 8 ft grid and 16-bit Heights Full Map track, use Import Heightmap instead");
    return true;
}

// Runs in a strict order: read the file, ask, convert the track type if chosen, save undo, import,
// check lakes, report. The heights and the track type stay untouched until the question is
// answered, so the early returns above that point need no clean-up.
void COrmelView::OnImportHeightmap()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    bool tall = IsTallTrack(track);
    platform::FileDialogRequest request;
    request.title = std::string("Import heightmap") + (tall ? kTallTitleTail : kPlainTitleTail);
    request.filter = "Height map (*.raw;*.png;*.tga)|*.raw;*.png;*.tga|Height map, 16-bit little-endian (IBM PC) "
                     "(*.raw)|*.raw|Grayscale PNG (*.png)|*.png|Grayscale TGA (*.tga)|*.tga|All files (*.*)|*.*||";
    request.defaultExtension = "raw";
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request))
        return;

    const int cells = track.GetWorldCells();
    HeightmapImportRead read = ReadHeightmapForImport(request.fileName, cells);
    // The reader supplies the message in both cases; captioned decides between a titled warning
    // and a plain box.
    if (!read.data) {
        if (read.captioned)
            platform::ShowMessage(this, read.message, kImportHeightmapTitle,
                                  platform::MB_OK | platform::MB_ICONWARNING);
        else
            platform::ShowMessage(this, read.message, "", platform::MB_OK);
        return;
    }
    const std::vector<uint8_t>& data = read.data->bytes;
    int mode = track.terrain.GetMode();
    const HeightmapImportQuestion question = HeightmapImportQuestionFor(data.size(), cells, mode);

    // Starts as Yes so that a tall track with nothing to ask (kind 0) goes straight on to the
    // import.
    int answer = platform::IDYES;
    bool convertToTall = false;
    if (tall) {
        // A tall track has nothing to convert to: a plain box, or nothing to ask.
        if (question.kind != 0)
            answer = platform::ShowMessage(
                this, question.text, kImportHeightmapTitle,
                (question.kind == 1 ? platform::MB_YESNO : platform::MB_YESNOCANCEL) |
                    (question.warning ? platform::MB_ICONWARNING : platform::MB_ICONQUESTION));
    } else {
        CImportHeightsDlg dialog(this);
        dialog.question = question.text;
        dialog.kind = question.kind;
        answer = platform::RunModal(dialog);
        // Both the choice and a Yes are needed: leaving the dialog another way with the conversion
        // chosen converts nothing.
        convertToTall = dialog.convertToTall != 0 && answer == platform::IDYES;
    }
    // Worked out with the mode from before any conversion. No value means the answer was not to
    // import.
    std::optional<int> target = HeightmapImportTargetMode(question.kind, answer, data.size(), cells, mode);
    if (!target)
        return;

    if (convertToTall) {
        if (!ChangeTrackType(kTrackTallV6, true))
            return;
        tall = true;
        // A version-6 track may have left the 8-bit grid.
        mode = track.terrain.GetMode();
        // No question fixed a grid here, so the target follows the mode the conversion left. With
        // the old value the import would count as a grid change below and lose its undo step.
        if (question.kind == 0)
            target = mode;
    }

    // A step is saved just for an import that keeps the grid mode. Save may still fail to make a
    // valid step, so undoable is read back from it instead of being assumed.
    bool undoable = false;
    if (*target == mode) {
        terrainUndo.Save(track);
        undoable = terrainUndo.Current().valid;
    }
    // Has to be taken before ImportHeights, since it records how the lakes stood under the old
    // heights.
    const LakeErrorRecord before = RecordLakeErrors(track.lakes);
    if (!track.terrain.ImportHeights(data, *target, tall ? 4 : 0)) {
        // The saved step must not stand for an import that was never made.
        if (undoable)
            terrainUndo.Undo(track);
        platform::ShowMessage(this, "Sorry, there is not enough memory to import that heightmap.", "",
                              platform::MB_OK);
        return;
    }
    // The picks and the brush were set up for the old grid mode, so they are renewed before
    // anything below redraws.
    if (*target != mode) {
        ForgetPicks();
        RefreshBrushForGrid();
    }
    if (undoable) {
        // The lake check can call the edit off. The view and the mini map are then repainted
        // before the message opens, and FinishTerrainChange is skipped.
        const TerrainEditCheck check = terrainUndo.CheckLakesAfterEdit(track, kImportHeightmapTitle);
        if (check.cancelled) {
            RefreshViewArea();
            Redraw();
            DrawMiniMap();
            platform::ShowMessage(this, check.message, check.caption, platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
    } else {
        // No saved step covers this import, and older steps belong to heights that have just been
        // replaced, so they are dropped.
        DiscardTerrainUndo();
    }
    // An undoable import has had its lake check above and passes null. The other kind hands over
    // the earlier lake record, along with a warning that there is no way back.
    FinishTerrainChange(undoable ? nullptr : &before,
                        "The imported heights leave one or more lakes in error; check them in the lake list. This "
                        "import cannot be undone.",
                        kImportHeightmapTitle);
    if (read.data->eightBitFullMapSide)
        platform::ShowMessage(this, HeightmapEightBitNote(cells, tall), kImportHeightmapTitle,
                              platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Reads the track without changing it, so it has no view-only test.
void COrmelView::OnExportHeightmap()
{
    CTrackPOD& track = document.track;
    const bool tall = IsTallTrack(track);
    const bool eightBitGrid = track.terrain.GetMode() == kTerrainTraditional8;
    platform::FileDialogRequest request;
    request.title = std::string("Export heightmap") + (tall ? kTallTitleTail : kPlainTitleTail);
    request.filter = "16-bit grayscale PNG (recommended) (*.png)|*.png|8-bit grayscale PNG (*.png)|*.png|.RAW "
                     "(little-endian) (*.raw)|*.raw||";
    // Counts from 1 in the filter list: an 8-bit grid starts on the 8-bit PNG, other grids on the
    // 16-bit PNG.
    request.filterIndex = eightBitGrid ? 2 : 1;
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY;
    const std::string& documentPath = document.GetPathName();
    // Suggests the document's own path with .png in place of its extension. A path without an
    // extension is used whole, because cutting at the last dot could otherwise cut inside a
    // directory name.
    if (!documentPath.empty())
        request.fileName = (ExtensionOf(documentPath).empty() ? documentPath
                                                               : TrimAtLastChar(documentPath, '.')) +
                           ".png";
    if (!platform::SaveFileDialog(this, request))
        return;

    // The typed extension, the chosen filter and the grid together settle the format, which in
    // turn can alter the path on the next line.
    const int format = HeightmapFormatFromExtension(ExtensionOf(request.fileName), request.filterIndex, eightBitGrid);
    const std::string path = HeightmapExportPath(request.fileName, format);
    if (path != request.fileName) {
        // The save dialog asked about the name typed, not about this one.
        std::error_code error;
        // With the error code, a failed lookup does not throw; it counts as no file there and the
        // save goes on. A directory of that name is not asked about either, and a write that fails
        // is reported at the end.
        const std::filesystem::path target(path);
        if (std::filesystem::exists(target, error) && !std::filesystem::is_directory(target, error)) {
            const std::string text = TrimAtLastChar(FileNameOf(request.fileName), '.') + "." +
                                     (format == kHeightmapRaw16 ? "raw" : "png") +
                                     " already exists.\n\nReplace it?";
            if (platform::ShowMessage(this, text, kExportHeightmapTitle,
                                      platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
                return;
        }
    }

    std::string message;
    // The whole file is built in memory first, so a failed build leaves an existing file as it
    // was. A failure with no message of its own is reported as lack of memory.
    const auto bytes = BuildHeightmapExport(track.terrain, format, tall, message);
    if (!bytes) {
        platform::ShowMessage(this,
                              message.empty() ? "Sorry, there is not enough memory to write the heightmap." : message,
                              kExportHeightmapTitle, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (!platform::SaveFileSafely(path, *bytes))
        platform::ShowMessage(this, "Sorry, the heightmap could not be written.", kExportHeightmapTitle,
                              platform::MB_OK | platform::MB_ICONWARNING);
}

void COrmelView::OnCopyTerrainBitmap()
{
    CTrackPOD& track = document.track;
    const auto block = BuildTerrainBitmap(track.terrain, IsTallTrack(track));
    if (!block) {
        platform::ShowMessage(this, "Sorry, there is not enough memory to copy the bitmap.", "", platform::MB_OK);
        return;
    }
    platform::Clipboard::SetDib(*block);
}

// The clipboard image is read and checked before the undo step is saved, so an unusable image
// changes neither the heights nor the undo steps.
void COrmelView::OnPasteTerrainBitmap()
{
    if (ViewOnlyMode() || RefuseOnFullMap())
        return;
    const auto block = platform::Clipboard::GetDib();
    if (!block)
        return;
    CTrackPOD& track = document.track;
    std::string message;
    const auto bitmap = ReadTerrainBitmap(*block, track.GetWorldCells(), message);
    if (!bitmap) {
        platform::ShowMessage(this, message, "", platform::MB_OK);
        return;
    }
    // Must come before the heights change: the lake check two lines down works with terrainUndo
    // and may have to take the edit back.
    terrainUndo.Save(track);
    ApplyTerrainBitmap(track.terrain, *bitmap, IsTallTrack(track));
    FinishCheckedTerrainEdit(terrainUndo.CheckLakesAfterEdit(track, "Paste Terrain Bitmap"));
}

// Flips the flag and marks the document; the heights in memory are not touched.
void COrmelView::OnStoreHeightsAsPng()
{
    if (ViewOnlyMode())
        return;
    document.track.storeHeightsAsPng = !document.track.storeHeightsAsPng;
    document.SetModifiedFlag(true);
}
