// The Textures window's import commands: Load Texture, Paste Texture, Paste
// Composite, and the adding other tools call.

#include "app/OrmelDoc.h"
#include "app/PreviewOpenDialog.h"
#include "app/ProgramSettings.h"
#include "art/ArtFiles.h"
#include "art/LegacyArt.h"
#include "art/TextureImport.h"
#include "art/ui/TextureCutDlg.h"
#include "art/ui/TextureNameDlg.h"
#include "art/ui/TexturesDlg.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <QLabel>
#include <algorithm>

namespace {

// Longest display name the two file-loading paths hand to AddTexture. A file name of 45 characters
// keeps its first 39, so the cut can take the extension with it. The paste commands pass their
// names uncut.
constexpr std::size_t kDisplayNameLimit = 39;
constexpr int kPreviewEdge = 64;

std::string Quoted(const char* before, const std::string& name, const char* after)
{
    std::string text(before);
    text += name;
    text += after;
    return text;
}

// Each chosen file as the 64 x 64 picture of its .RAW's first 4,096 bytes
// (the .RAW beside a PNG or TGA), in the program palette.
void DrawTexturePreviews(std::span<QWidget* const> cells, int count, const std::vector<std::string>& paths,
                         void*)
{
    const QList<QRgb>& colours = platform::SharedPalette::Instance().ColorTable();
    // The count and the span come separately, so the loop stops at the smaller of the two.
    for (int i = 0; i < count && i < int(cells.size()); ++i) {
        auto* cell = qobject_cast<QLabel*>(cells[std::size_t(i)]);
        if (!cell)
            continue;
        // With two files chosen, cells 0 and 1 show and the others are hidden. With nothing
        // chosen, cell 0 stays visible as an empty picture.
        const bool shown = i < int(paths.size()) || (paths.empty() && i == 0);
        cell->setVisible(shown);
        if (!shown)
            continue;
        // Starts as palette index 0 throughout, which is what the empty cell shows when there is
        // no path to read.
        std::vector<uint8_t> pixels(kPreviewEdge * kPreviewEdge, 0);
        if (i < int(paths.size()))
            ReadFileHead(ResolveNameCase(LegacyNameForPath(paths[std::size_t(i)])), pixels);
        // The image borrows the buffer without copying it, so pixels must live until the pixmap
        // has been made, which happens within the same pass.
        QImage image(pixels.data(), kPreviewEdge, kPreviewEdge, kPreviewEdge, QImage::Format_Indexed8);
        image.setColorTable(colours);
        cell->setPixmap(QPixmap::fromImage(image.scaled(cell->size(), Qt::IgnoreAspectRatio)));
    }
}

} // namespace

std::string COrmelTexturesDlg::ArtFolder() const
{
    return Settings().artFolder;
}

// Returns 1 when the texture was added and 0 when not. After a success the new entry is the
// selected one, and callers read its index from selection.Current(). NotifyTextureAdded is left to
// the callers, which lets a load of several files announce itself once. notAdded may be null and
// is written only on failure.
int COrmelTexturesDlg::AddTexture(const std::string& path, const std::string& displayName,
                                  bool sayWhyNoTexture, TextureNotAdded* notAdded)
{
    TextureImportContext context;
    context.track = track;
    context.list = list;
    context.viewOnly = ViewOnlyMode();
    context.keepHdArtOnly = Settings().keepHdArtOnly != 0;
    context.artFolder = ArtFolder();
    TextureAddResult r;
    {
        // Legacy copies of HD files are written into the Art folder: not while
        // the loader reads it. Released before any message.
        std::lock_guard lock(loader.Mutex());
        r = AddTextureToTrack(context, path, displayName);
    }
    // The general message outranks the not-a-texture one, so at most one box appears.
    if (r.message)
        platform::ShowMessage(this, r.message->text, r.message->caption, r.message->style);
    else if (r.notATexture && sayWhyNoTexture)
        platform::ShowMessage(this, r.notATexture->text, r.notATexture->caption, r.notATexture->style);
    if (!r.added) {
        if (notAdded) {
            // Records whether the user has already been told. With sayWhyNoTexture false and only
            // a not-a-texture result, told is false and reason carries the text, so the calling
            // tool can say it itself.
            notAdded->told = r.message || (r.notATexture && sayWhyNoTexture);
            if (r.notATexture && !notAdded->told)
                notAdded->reason = r.notATexture->text;
        }
        return 0;
    }
    if (documentModified)
        documentModified();
    SelectTexture(r.listIndex);
    return 1;
}

// Returns the index of the texture, whether it was there already or has just been added, and -1
// when it can't be had. A texture already on the track is returned without moving the selection or
// notifying. The early refusals leave notAdded untouched.
int COrmelTexturesDlg::AddTextureFromPath(const std::string& path, TextureNotAdded* notAdded)
{
    if (ViewOnlyMode() || !HasList() || path.empty())
        return -1;
    const int have = track->FindTerrainTexture(TrackTextureNameForPath(path));
    if (have >= 0)
        return have;
    const std::string display(FileNamePart(path).substr(0, kDisplayNameLimit));
    if (!AddTexture(path, display, false, notAdded))
        return -1;
    // Taken before the notification, so the result is the added entry even if a listener moves the
    // selection.
    const int current = selection.Current();
    NotifyTextureAdded(current);
    SyncScrollBar();
    RefreshSelectionInfo();
    return current;
}

// Adds the chosen files in order. However many are added, one notification goes out, for the first
// of them, while the selection ends on the last.
void COrmelTexturesDlg::LoadTexture()
{
    if (ViewOnlyMode() || !HasList())
        return;
    OpenDialogRequest request;
    request.owner = this;
    request.title = "Load texture file (RAW, PNG or TGA)";
    request.filters = {{"Textures (*.raw;*.png;*.tga)", "*.raw;*.png;*.tga"},
                       {"HD sources (*.png;*.tga)", "*.png;*.tga"},
                       {"RAW files (*.raw)", "*.raw"}};
    request.typeIndex = 1;
    request.defaultExtension = "raw";
    request.initialFolder = ArtFolder();
    request.multipleSelection = true;
    request.previewCallback = DrawTexturePreviews;
    request.previewCellCount = 6;
    request.previewColumns = 3;
    request.cellWidth = 88;
    request.cellHeight = 88;
    std::vector<std::string> paths;
    if (RunPreviewOpenDialog(request, paths) != 1)
        return;
    int firstAdded = -1;
    for (const std::string& path : paths) {
        const std::string legacy(FileNamePart(LegacyNameForPath(path)));
        // Looked up file by file rather than once up front, so what this run has already added
        // counts too.
        if (track->FindTerrainTexture(TrackTextureNameForPath(path)) >= 0) {
            // Said, and the files after it still load; only a failed load ends the run.
            platform::ShowMessage(this, Quoted("Texture \"", legacy, "\" already loaded."), "",
                                  platform::MB_OK);
            continue;
        }
        // Passing true makes AddTexture explain a file that is no texture. The files added before
        // the failure stay on the track.
        if (!AddTexture(path, std::string(FileNamePart(path).substr(0, kDisplayNameLimit)), true))
            break;
        if (firstAdded < 0)
            firstAdded = selection.Current();
    }
    // Still -1 when every file was skipped or the first addition failed; then nothing is
    // announced.
    if (firstAdded >= 0)
        NotifyTextureAdded(firstAdded);
    SyncScrollBar();
    RefreshSelectionInfo();
}

// Turns the clipboard bitmap into an art file and then adds that file like any other. Reading, the
// size check and the naming all come before the write, so leaving at any of those steps puts
// nothing on disk.
void COrmelTexturesDlg::PasteTexture()
{
    if (ViewOnlyMode() || !HasList())
        return;
    std::string err;
    std::optional<IndexedImage> image;
    if (auto dib = platform::Clipboard::GetDib())
        image = ReadClipboardDib8(*dib, err);
    else
        err = "Can't get bitmap from clipboard";
    if (!image) {
        platform::ShowMessage(this, err, "", platform::MB_OK);
        return;
    }
    if (!IsPastableTextureSize(image->width, image->height)) {
        platform::ShowMessage(this, kPasteSizeRefusal, "", platform::MB_OK);
        return;
    }
    const std::string folder = ArtFolder();
    std::string name;
    // Cancel leaves the command. A name that is empty after cutting reopens the dialog without a
    // message, and a name already taken is explained first. The dialog is built anew on each
    // round.
    for (;;) {
        CTexturenameDlg dialog(this);
        if (platform::RunModal(dialog) != platform::IDOK)
            return;
        name = CutTypedTextureName(dialog.name);
        if (name.empty())
            continue;
        if (IsArtNameUnique(folder, name))
            break;
        platform::ShowMessage(this, NotUniqueText(name), "", platform::MB_OK);
    }
    // The file gets the lower-case name and the list the upper-case one: "Rock1" is written as
    // rock1.raw and displayed as ROCK1.RAW.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return platform::AsciiLower(c); });
    // The span below has a fixed length of kActFileBytes, so the palette must hold at least that
    // many bytes before it is built.
    if (image->palette.size() < kActFileBytes)
        return;
    bool written = false;
    {
        // Held for the write alone. AddTexture locks the same mutex itself, so this lock has to be
        // released before that call.
        std::lock_guard lock(loader.Mutex());
        written =
            WriteArtTile(folder, lower, image->width, image->width, image->height, image->pixels, 0, 0,
                         std::span<const uint8_t, kActFileBytes>(image->palette.data(), kActFileBytes), err);
    }
    if (!written) {
        platform::ShowMessage(this, err, "", platform::MB_OK);
        return;
    }
    std::string rawPath = folder;
    // Adds a separator only where one is missing, and none for an empty folder, which would
    // otherwise turn the name into a path from the root.
    if (!rawPath.empty() && rawPath.back() != '/' && rawPath.back() != '\\')
        rawPath += '/';
    rawPath += lower + ".raw";
    if (AddTexture(rawPath, platform::AsciiUpper(name) + ".RAW"))
        NotifyTextureAdded(selection.Current());
    SyncScrollBar();
    RefreshSelectionInfo();
}

void COrmelTexturesDlg::PasteComposite()
{
    if (ViewOnlyMode() || !HasList())
        return;
    CTextureCutDlg dialog(this);
    bool haveSource = false;
    if (auto dib = platform::Clipboard::GetDib()) {
        std::string err8, err;
        // An 8-bit reading is tried first. When it fails, its error is dropped and the dialog's
        // own reader gets the same bitmap; only the second failure is shown.
        if (auto image = ReadClipboardDib8(*dib, err8)) {
            dialog.SetSource8(std::move(*image));
            haveSource = true;
        } else if (dialog.ReadClipboardImage(*dib, err)) {
            haveSource = true;
        } else {
            platform::ShowMessage(this, err, "Paste Composite",
                                  platform::MB_OK | platform::MB_ICONINFORMATION);
        }
    }
    // An unreadable or absent clipboard image is not the end: the user may choose a picture
    // instead, and the command stops only if that fails too.
    if (!haveSource && !dialog.ChooseImage())
        return;
    dialog.state.borderOverlap = track->IsMTM2();
    const std::string folder = ArtFolder();
    // The same dialog object runs again after a conflict, so its state is kept and the user
    // corrects only what clashed.
    for (;;) {
        if (platform::RunModal(dialog) != platform::IDOK)
            return;
        const std::string base = platform::AsciiUpper(dialog.state.baseName);
        const auto conflict =
            FindCompositeConflict(*track, folder, base, dialog.state.columns, dialog.state.rows);
        if (!conflict)
            break;
        platform::ShowMessage(this, CompositeConflictText(*conflict), "Paste Composite",
                              platform::MB_OK | platform::MB_ICONWARNING);
    }
    TextureCutState state = dialog.state;
    // Upper-cased as in the conflict check, so the tiles are written under the base name that was
    // checked.
    state.baseName = platform::AsciiUpper(state.baseName);
    const bool eightBit = state.sourceKind == kCutSource8;
    {
        platform::WaitCursor wait;
        // Goes row by row, left to right: 3 columns by 2 rows gives (0,0), (1,0), (2,0), (0,1) and
        // so on. Tiles finished before a stop remain written and added.
        for (int r = 0; r < state.rows; ++r) {
            bool stop = false;
            for (int c = 0; c < state.columns && !stop; ++c) {
                std::string path, err;
                bool written = false;
                {
                    // The loader is held off for the write only: never while a message shows.
                    std::lock_guard lock(loader.Mutex());
                    written =
                        WriteCompositeTile(folder, state, dialog.source8, dialog.trueColour, c, r, path, err);
                }
                if (!written) {
                    platform::ShowMessage(this, err, eightBit ? "" : "Paste Composite",
                                          eightBit ? platform::MB_OK
                                                   : platform::MB_OK | platform::MB_ICONWARNING);
                    stop = true;
                    break;
                }
                const int added = AddTexture(path, std::string(FileNamePart(path)));
                NotifyTextureAdded(selection.Current());
                // A refused addition ends a true-colour run, while an 8-bit run goes on to the
                // next tile. A failed write ends both kinds.
                if (!added && !eightBit)
                    stop = true;
            }
            if (stop)
                break;
        }
    }
    SyncScrollBar();
    RefreshSelectionInfo();
}
