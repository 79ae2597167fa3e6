// The music, backdrop and arena settings of the Track Components dialog.

#include "app/ComponentsDlg.h"

#include "app/ArenaPropertiesDlg.h"
#include "app/PreviewOpenDialog.h"
#include "app/ProgramSettings.h"
#include "app/StockMusicDlg.h"
#include "art/ArtFiles.h"
#include "art/ChosenFile.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/MusicChoice.h"

namespace {

// Cuts at the last slash of either kind: "/music/a.mid" gives "/music", "/a.mid" gives "/", and a
// bare "a.mid" gives an empty string. The result is held to kMaxPath - 1 characters.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return {};
    return (slash == 0 ? std::string("/") : path.substr(0, slash)).substr(0, platform::kMaxPath - 1);
}

} // namespace

// The current music stays in place until the chosen file has been read and accepted, so cancelling
// or any failure leaves both the blob and the remembered folder as they were.
void COrmelComponentsDlg::LoadMusic()
{
    if (viewOnly)
        return;
    const MusicDialogText text = LoadMusicDialog(mtm2);
    platform::FileDialogRequest request;
    request.title = text.title;
    request.filter = text.filter;
    request.defaultExtension = text.defaultExtension;
    request.startFolder = Settings().soundFolder;
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request) || request.fileName.empty())
        return;
    const std::string path = request.fileName;
    ChosenFile file = ReadChosenFile(path, kMaxMusicFileBytes);
    const unsigned warning = platform::MB_OK | platform::MB_ICONWARNING;
    switch (file.error) {
    case ChosenFileError::None:
        break;
    case ChosenFileError::CannotOpen:
        ShowMessageBox("The music file could not be opened.", kLoadMusicTitle, warning);
        return;
    case ChosenFileError::Empty:
        ShowMessageBox("The music file is empty.", kLoadMusicTitle, warning);
        return;
    default:
        ShowMessageBox("The music file could not be read.", kLoadMusicTitle, warning);
        return;
    }
    // An empty text means the file is accepted; otherwise the text is the message for the user.
    // The verdict also depends on mtm2.
    const std::string refusal = CheckMusicFile(file.bytes, mtm2);
    if (!refusal.empty()) {
        ShowMessageBox(refusal, kLoadMusicTitle, warning);
        return;
    }
    // The bytes are moved out, so file.bytes must not be used after this. A new Blob, even for the
    // same file, is how the opener can tell a replacement from startMusic.
    music = platform::MakeBlob(std::move(file.bytes));
    UpdateMusicBox();
    Settings().soundFolder = FolderOf(path);
}

// Works in view-only mode too, since it writes a file but changes none of the dialog's track
// values.
void COrmelComponentsDlg::SaveMusic()
{
    if (!music)
        return;
    // The blob carries no file name or type, so the format is worked out from its bytes and then
    // picks the save dialog's texts.
    const MusicFormat format = DetectMusicFormat(*music);
    if (format == kMusicStock) {
        ShowMessageBox("This is one of the game's own music tracks, so there is no file to save.", kSaveMusicTitle,
                       platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    const MusicDialogText text = SaveMusicDialog(format);
    platform::FileDialogRequest request;
    request.title = text.title;
    request.filter = text.filter;
    request.defaultExtension = text.defaultExtension;
    request.startFolder = Settings().soundFolder;
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY;
    if (!platform::SaveFileDialog(this, request) || request.fileName.empty())
        return;
    if (!WriteWholeFile(request.fileName, *music)) {
        ShowMessageBox("The music file could not be written.", kSaveMusicTitle,
                       platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    Settings().soundFolder = FolderOf(request.fileName);
}

void COrmelComponentsDlg::ChooseStockMusic()
{
    if (viewOnly || !mtm2)
        return;
    CStockMusicDlg dlg(this);
    dlg.currentName = StockMusicStartName(music);
    // A name shorter than two characters counts as no choice, even after OK.
    if (platform::RunModal(dlg) != platform::IDOK || dlg.currentName.size() < 2)
        return;
    // The reference goes into the same blob as a loaded file would and so replaces it; SaveMusic
    // tells the two apart by the detected format.
    music = platform::MakeBlob(MakeStockMusicReference(dlg.currentName));
    UpdateMusicBox();
}

void COrmelComponentsDlg::LoadBackdrop()
{
    if (viewOnly)
        return;
    // Typed edits are read into the values first, because ValuesToControls below rewrites the
    // controls and would otherwise discard them. If a value cannot be read, no file dialog opens.
    if (!ControlsToValues())
        return;
    OpenDialogRequest request;
    request.owner = this;
    request.title = "Load backdrop BIN file";
    request.filters = {{"Backdrops (*drop*, *drp*, *fixd*, arena*)", "*drop*.bin;*drp*.bin;*fixd*.bin;arena*.bin"},
                       {"All BIN files (*.bin)", "*.bin"}};
    request.typeIndex = 1;
    request.defaultExtension = "bin";
    request.initialFolder = Settings().modelsFolder;
    request.checkBoxText = "Arena";
    // The box starts clear whatever arena holds now, so choosing a file without ticking it turns
    // arena off.
    request.checkBoxState = 0;
    std::vector<std::string> paths;
    if (RunPreviewOpenDialog(request, paths) == 1 && !paths.empty()) {
        const std::string& path = paths.front();
        // Only the file name is kept here, in upper case and at most 255 characters:
        // "/models/drop1.bin" becomes "DROP1.BIN". The full path goes to backdropPath for the
        // opener.
        backdropName = platform::AsciiUpper(std::string(FileNamePart(path)).substr(0, 255));
        arena = request.checkBoxState != 0;
        backdropPath = path.substr(0, platform::kMaxPath - 1);
    }
    ValuesToControls();
}

void COrmelComponentsDlg::EditArenaSettings()
{
    if (!arena)
        return;
    CArenaPropertiesDlg dlg(this);
    dlg.centreX = arenaCentreX;
    dlg.centreY = arenaCentreY;
    dlg.sizeX = arenaSizeX;
    dlg.sizeY = arenaSizeY;
    dlg.gridSize = gridSize;
    // viewOnly is tested after the dialog has run, so the settings can be looked at but not
    // changed.
    if (platform::RunModal(dlg) != platform::IDOK || viewOnly)
        return;
    const ArenaSettings settings = ArenaSettingsFromDialog(dlg.centreX, dlg.centreY, dlg.sizeX, dlg.sizeY, gridSize);
    arenaCentreX = settings.centreX;
    arenaCentreY = settings.centreY;
    arenaSizeX = settings.sizeX;
    arenaSizeY = settings.sizeY;
}
