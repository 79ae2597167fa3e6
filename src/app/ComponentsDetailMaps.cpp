// The four detail maps of the Track Components dialog: loading (with the
// checks on sizes the engine handles badly and masks that are not grey, and
// the offer to resample an oversized detail normal), clearing and the labels.

#include "app/ComponentsDlg.h"

#include "app/ProgramSettings.h"
#include "art/ChosenFile.h"
#include "art/DetailMapChoice.h"
#include "art/ImageDecode.h"
#include "art/ImageWriters.h"
#include "art/TrackPictures.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"

#include <QLabel>
#include <filesystem>
#include <system_error>

namespace {

// Loads a picked image file into one of the detailMaps entries, or empties an entry, and then
// rewrites the name labels. Loading works on local values through a chain of early returns (file
// dialog, extension, read, questions, resampling), so a cancel or an error on the way leaves the
// entry as it was. Loading and clearing both end in UpdateDetailMapLabels, which builds its texts
// from the entries themselves.
bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

void COrmelComponentsDlg::LoadDetailMap(int kind)
{
    // The kind indexes detailMaps and detailNames, so it is checked before any use; a view-only
    // track keeps its maps.
    if (viewOnly || kind < 0 || kind >= kDetailMapKinds)
        return;
    platform::FileDialogRequest request;
    request.title = DetailMapOpenTitle(kind);
    request.filter = kDetailMapFilter;
    request.startFolder = DetailMapStartFolder(Settings().artFolder, FolderExists);
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request) || request.fileName.empty())
        return;
    const std::string path = request.fileName;
    // An empty tag ends the load without a message. The tag is not const because resampling
    // changes the format further down.
    std::string tag = PictureExtensionTag(path);
    if (tag.empty())
        return;

    const char* fileTitle = DetailMapFileTitle(kind);
    // Errors without a case of their own below fall to the default, which shows the size message
    // for this kind.
    ChosenFile file = ReadChosenFile(path, kMaxDetailMapFileBytes);
    switch (file.error) {
    case ChosenFileError::None:
        break;
    case ChosenFileError::CannotOpen:
        ShowMessageBox("Could not open that file.", fileTitle, platform::MB_OK);
        return;
    case ChosenFileError::OutOfMemory:
        ShowMessageBox("Out of memory reading that file.", fileTitle, platform::MB_OK);
        return;
    case ChosenFileError::ShortRead:
        ShowMessageBox("Could not read that file.", fileTitle, platform::MB_OK);
        return;
    default:
        ShowMessageBox(DetailMapSizeError(kind), fileTitle, platform::MB_OK);
        return;
    }

    const char* title = DetailMapTitle(kind);
    // A question of kind None passes without a box, so callers can hand over each outcome;
    // otherwise only Yes continues.
    auto ask = [&](const DetailMapQuestion& question) {
        return question.kind == DetailMapQuestion::None ||
               platform::ShowMessage(this, question.text, title, platform::MB_YESNO | platform::MB_ICONWARNING) ==
                   platform::IDYES;
    };
    int width = 0;
    int height = 0;
    std::string err;
    const bool sized = GetImageSize(file.bytes, path, width, height, err);
    if (!sized && !ask(UnreadableSizeQuestion(err)))
        return;

    platform::Blob blob;
    if (IsDetailNormal(kind)) {
        // When the size could not be read and the user went on anyway, no question is derived from
        // width and height.
        const DetailMapQuestion question = sized ? DetailNormalQuestion(width, height) : DetailMapQuestion{};
        if (!ask(question))
            return;
        if (question.kind == DetailMapQuestion::Resample) {
            platform::WaitCursor wait;
            std::string resampleError;
            blob = BuildDetailMapPng(file.bytes, path, kDetailNormalResampleSide, resampleError);
            if (!blob) {
                ShowMessageBox(resampleError, title, platform::MB_OK | platform::MB_ICONWARNING);
                return;
            }
            // The blob is now a PNG whatever the picked file was, so the tag has to follow.
            // Answering No to the resample question has already ended the load.
            tag = ".PNG";
        }
    } else {
        int count = 0;
        std::string greyError;
        const bool grey = CountNonGreyPixels(file.bytes, count, greyError);
        if (!ask(MaskQuestion(kind, grey, count, greyError, width, height)))
            return;
    }
    // The blob is filled by now only after a resample. Otherwise the file's bytes are moved in
    // unchanged, and file.bytes must not be read afterwards.
    if (!blob)
        blob = platform::MakeBlob(std::move(file.bytes));

    TaggedBlob& map = detailMaps[kind];
    map.blob = std::move(blob);
    map.tag = tag;
    // A map chosen here is the user's file, no longer the one of the track's pod.
    map.fromPod = false;
    UpdateDetailMapLabels();
}

void COrmelComponentsDlg::ClearDetailMap(int kind)
{
    if (viewOnly || kind < 0 || kind >= kDetailMapKinds)
        return;
    TaggedBlob& map = detailMaps[kind];
    // Tag and origin go with the blob, so the label does not describe a map that is gone.
    map.blob = nullptr;
    map.tag.clear();
    map.fromPod = false;
    UpdateDetailMapLabels();
}

void COrmelComponentsDlg::UpdateDetailMapLabels()
{
    for (int kind = 0; kind < kDetailMapKinds; ++kind) {
        const TaggedBlob& map = detailMaps[kind];
        // An absent size means no map, which is distinct from a map of zero bytes.
        const std::optional<std::size_t> size =
            map.blob ? std::optional<std::size_t>(map.blob->size()) : std::nullopt;
        const std::string text = DetailMapLabel(kind, size, map.tag, map.fromPod, worldNameForArt);
        if (QLabel* label = detailNames[static_cast<std::size_t>(kind)])
            label->setText(platform::ToQString(text));
    }
}
