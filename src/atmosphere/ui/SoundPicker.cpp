/*
 * Lets the user choose an object's sound, either from a WAV file on disk or from the stock sounds
 * dialog. Both routes leave the caller's values alone unless a choice goes through: the WAV route
 * writes its output arguments and the remembered folder only after the name has been accepted, and
 * the stock route returns an empty optional.
 */
#include "atmosphere/ui/SoundPicker.h"

#include "app/ProgramSettings.h"
#include "app/StockSoundsDlg.h"
#include "atmosphere/ObjectPropertiesRules.h"
#include "platform/WinCodes.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"

bool BrowseForSoundWav(QWidget* owner, bool continuous, std::string& path, std::string& name)
{
    platform::FileDialogRequest request;
    request.title = continuous ? "Select Continuous Sound WAV" : "Select Impact Sound WAV";
    request.filter = "WAV files (*.wav)|*.wav||";
    request.defaultExtension = "wav";
    request.startFolder = Settings().soundFolder;
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(owner, request))
        return false;
    const PickedSound picked = SoundFromWavPath(request.fileName);
    if (!picked.refusal.empty()) {
        platform::ShowMessage(owner, picked.refusal, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    path = request.fileName;
    name = picked.name;
    Settings().soundFolder = picked.folder;
    return true;
}

std::optional<std::string> PickStockSound(QWidget* owner, bool continuous, const std::string& current)
{
    StockSoundsDlg dialog(owner);
    dialog.looping = continuous ? 1 : 0;
    // At most 31 characters are handed over, so a longer name is cut before the dialog sees it.
    dialog.currentName = current.substr(0, 31);
    if (platform::RunModal(dialog) != platform::IDOK)
        return std::nullopt;
    return dialog.currentName;
}
