// The three pictures of the Track Components dialog and their HD art: the
// "Bitmap" menu's commands, the acceptance of HD art, the captions and the
// drawing of the three boxes. Every bitmap is checked against its bytes
// (art/TrackPictures.h) before it is drawn, copied or converted.

#include "app/ComponentsDlg.h"

#include "app/ProgramSettings.h"
#include "app/StockIconDlg.h"
#include "art/ArtFiles.h"
#include "art/ChosenFile.h"
#include "art/ImageWriters.h"
#include "art/TrackPictures.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"

#include <QCheckBox>
#include <QLabel>
#include <cstring>

namespace {

constexpr const char* kSavePictureTitle = "Save picture";

// The folder part of a chosen path, as the settings keep it.
std::string FolderOf(const std::string& path)
{
    // Both separators count, so a path written in either style is cut at its last one. A bare file
    // name has no folder part and gives an empty string.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return {};
    // A separator at position 0 is the root itself, which substr(0, 0) would lose: "/b.bmp" gives
    // "/", while "/a/b.bmp" gives "/a". The result is then cut to at most kMaxPath - 1 characters.
    return (slash == 0 ? std::string("/") : path.substr(0, slash)).substr(0, platform::kMaxPath - 1);
}

// A copy of B,G,R rows top-down as an image the box can stretch.
QImage ImageOfBgr(const std::vector<uint8_t>& pixels, int width, int height, int stride)
{
    // The buffer must hold stride times height bytes, because QImage reads that range without
    // knowing the vector's length. The cast makes the product a size_t, so a large picture does
    // not overflow an int.
    if (width < 1 || height < 1 || pixels.size() < static_cast<std::size_t>(stride) * height)
        return {};
    // A QImage built on foreign memory only points at it. The copy owns its pixels and so stays
    // valid after the vector is changed or freed.
    return QImage(pixels.data(), width, height, stride, QImage::Format_BGR888).copy();
}

// An 8-bit bitmap becomes the slot's picture; the slot's HD art goes.
void StoreEightBitPicture(COrmelComponentsDlg& dlg, int slot, platform::Blob blob)
{
    // Both setters run before the updates, because the captions, the copies check box and the
    // drawing all read the slot. While HD art remained there, DrawPictures would prefer it to the
    // new bitmap.
    dlg.SetPictureBlob(slot, std::move(blob));
    dlg.SetHdArtBlob(slot, nullptr, {});
    dlg.UpdatePictureLabels();
    dlg.UpdateBmpCopiesCheck();
    dlg.DrawPictures();
    dlg.UpdateInfoStatus();
}

} // namespace

void COrmelComponentsDlg::CopyPicture()
{
    const int slot = currentPicture;
    if (slot < 0 || slot >= kPictureSlots)
        return;
    // HD art goes first, so the clipboard gets the full-size picture as 24-bit pixels and not the
    // 8-bit copy kept beside it. Art that does not decode falls through to the stored bitmap.
    if (const HdDecodeCache* art = DecodeHdArt(slot)) {
        platform::Clipboard::SetDib(Dib24FromPixels(art->pixels, art->width, art->height, art->stride));
        return;
    }
    // Only a sound bitmap is copied; a stock icon reference is no picture.
    const std::span<const uint8_t> bytes = platform::BlobBytes(pictureBlobs[slot]);
    std::string err;
    if (!bytes.empty() && ReadBmpLayout(bytes, true, err))
        platform::Clipboard::SetDib(bytes.subspan(kBmpFileHeaderBytes));
}

void COrmelComponentsDlg::PastePicture()
{
    if (viewOnly)
        return;
    const int slot = currentPicture;
    if (slot < 0 || slot >= kPictureSlots)
        return;
    const std::optional<std::vector<uint8_t>> dib = platform::Clipboard::GetDib();
    if (!dib) {
        ShowMessageBox("Can't get bitmap from clipboard", "", platform::MB_OK);
        return;
    }
    // The classification depends on the slot and on the game, so the same clipboard picture can be
    // taken differently for another box.
    const PictureInput input = ClassifyPastedDib(*dib, slot, mtm2);
    switch (input.kind) {
    case PictureInputKind::HdArt:
        // The member called here takes no slot and works on currentPicture, which is the slot
        // checked above.
        HdArtFromDib(input.dib);
        return;
    case PictureInputKind::EightBit: {
        std::string err;
        // The stored blob must be a whole bitmap file, as CopyPicture and DrawPictures read it
        // that way, so the bare DIB is turned into one before it is stored. On failure the slot
        // keeps its old picture.
        std::optional<std::vector<uint8_t>> file = BmpFileFromDib8(*dib, err);
        if (!file) {
            ShowMessageBox(err, "", platform::MB_OK);
            return;
        }
        StoreEightBitPicture(*this, slot, platform::MakeBlob(std::move(*file)));
        return;
    }
    case PictureInputKind::NotUsable:
        ShowMessageBox(input.message, "", platform::MB_OK);
        return;
    }
}

void COrmelComponentsDlg::LoadPicture()
{
    if (viewOnly)
        return;
    const int slot = currentPicture;
    if (slot < 0 || slot >= kPictureSlots)
        return;
    platform::FileDialogRequest request;
    request.title = "Load picture";
    request.filter = "Pictures (*.bmp;*.png;*.tga)|*.BMP;*.PNG;*.TGA|HD art (*.png;*.tga)|*.PNG;*.TGA|"
                     "Bitmap files (*.bmp)|*.BMP||";
    request.defaultExtension = "bmp";
    request.startFolder = Settings().bitmapsFolder;
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request) || request.fileName.empty())
        return;
    const std::string path = request.fileName;
    // The folder is remembered as soon as a file is chosen, even if that file then proves
    // unusable. The save commands remember it only after a successful write.
    Settings().bitmapsFolder = FolderOf(path);
    // The extension alone picks the route: HD art files are decoded as images, and everything else
    // must pass as a bitmap below.
    if (IsHdArtExtension(path)) {
        LoadHdArtFile(path);
        return;
    }
    ChosenFile file = ReadChosenFile(path, kMaxImageFileBytes);
    switch (file.error) {
    case ChosenFileError::None:
        break;
    case ChosenFileError::CannotOpen:
        ShowMessageBox("Cannot open that file.", "", platform::MB_OK);
        return;
    case ChosenFileError::Empty:
        // Too short for the bitmap headers: no bitmap.
        ShowMessageBox(kBitmapKindText, "", platform::MB_OK);
        return;
    default:
        ShowMessageBox("Cannot read that file.", "", platform::MB_OK);
        return;
    }
    const PictureInput input = ClassifyBitmapFile(file.bytes, slot, mtm2);
    switch (input.kind) {
    // A bitmap file can also qualify as HD art. It then takes the same path as a pasted one and is
    // stored as PNG, not as the file's own bytes.
    case PictureInputKind::HdArt:
        HdArtFromDib(input.dib);
        return;
    case PictureInputKind::EightBit:
        // The file's bytes are stored unchanged, so SavePicture later writes back exactly what was
        // loaded.
        StoreEightBitPicture(*this, slot, platform::MakeBlob(std::move(file.bytes)));
        return;
    case PictureInputKind::NotUsable:
        ShowMessageBox(input.message, "", platform::MB_OK);
        return;
    }
}

void COrmelComponentsDlg::ChooseStockIcon()
{
    // Stock icons exist here only for MTM2 tracks; with mtm2 false the command does nothing.
    if (viewOnly || !mtm2)
        return;
    CStockIconDlg dlg(this);
    if (platform::RunModal(dlg) != platform::IDOK)
        return;
    const std::optional<std::vector<uint8_t>> reference = MakeStockIconReference(dlg.column, dlg.row);
    if (!reference)
        return;
    // The reference sits in the icon's slot in place of a bitmap. DrawPictures recognises it once
    // bitmap decoding has failed, and CopyPicture leaves it alone.
    SetPictureBlob(kPictureIcon, platform::MakeBlob(*reference));
    SetHdArtBlob(kPictureIcon, nullptr, {});
    UpdatePictureLabels();
    UpdateBmpCopiesCheck();
    DrawPictures();
}

void COrmelComponentsDlg::SavePicture()
{
    const int slot = currentPicture;
    if (slot < 0 || slot >= kPictureSlots)
        return;
    // The test is for stored art, not for art that decodes, so an undecodable picture can still be
    // saved as its original bytes.
    if (hdArt[slot].blob) {
        SaveHdPicture();
        return;
    }
    const platform::Blob blob = pictureBlobs[slot];
    if (!blob)
        return;
    platform::FileDialogRequest request;
    request.title = "Save bitmap file";
    request.filter = "Bitmap files (*.bmp)|*.BMP||";
    request.defaultExtension = "bmp";
    request.startFolder = Settings().bitmapsFolder;
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY;
    if (!platform::SaveFileDialog(this, request) || request.fileName.empty())
        return;
    // A file that cannot be written is left alone, as the old menus' bitmaps were.
    if (WriteWholeFile(request.fileName, *blob))
        Settings().bitmapsFolder = FolderOf(request.fileName);
}

void COrmelComponentsDlg::SaveHdPicture()
{
    const int slot = currentPicture;
    if (slot < 0 || slot >= kPictureSlots)
        return;
    // Art without a tag is offered as PNG. The tag decides both the filter list and the default
    // extension.
    const std::string tag = hdArt[slot].tag.empty() ? std::string(".PNG") : hdArt[slot].tag;
    platform::FileDialogRequest request;
    request.title = kSavePictureTitle;
    request.filter = HdArtSaveFilter(tag);
    request.defaultExtension = HdArtSaveExtension(tag);
    request.startFolder = Settings().bitmapsFolder;
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY;
    if (!platform::SaveFileDialog(this, request) || request.fileName.empty())
        return;
    std::string path = request.fileName;
    platform::Blob bytes;
    // The second filter entry saves the 8-bit bitmap copy. Any other choice writes the art's
    // stored bytes as they are, without encoding them again.
    if (request.filterIndex == 2) {
        // The bitmap already in the slot is preferred; a fresh copy is made from the art only when
        // there is none.
        bytes = pictureBlobs[slot] ? pictureBlobs[slot] : MakeBmpCopy(slot);
        path = BmpCopyPath(path);
    } else {
        bytes = hdArt[slot].blob;
    }
    // This is reached when the bitmap was asked for, the slot has none and the art could not be
    // converted to one.
    if (!bytes) {
        ShowMessageBox("Nothing to save.", kSavePictureTitle, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (!WriteWholeFile(path, *bytes)) {
        ShowMessageBox("Cannot write that file.", kSavePictureTitle, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    Settings().bitmapsFolder = FolderOf(path);
}

// Returns the slot's decoded art, decoding only when the blob has changed since the last call. The
// pointer leads into hdCache, so it must not be kept across SetHdArtBlob or AcceptHdArt for that
// slot, which overwrite the entry.
const HdDecodeCache* COrmelComponentsDlg::DecodeHdArt(int slot)
{
    if (slot < 0 || slot >= kPictureSlots || !hdArt[slot].blob)
        return nullptr;
    HdDecodeCache& cache = hdCache[slot];
    // A matching key with width 0 means this blob was tried and failed. The failure is remembered
    // too, so captions and redraws do not decode bad art again and again.
    if (platform::SameBlob(cache.key, hdArt[slot].blob))
        return cache.width > 0 ? &cache : nullptr;
    cache = {};
    // The key is set before decoding so that it is in place whether or not the decoding succeeds.
    cache.key = hdArt[slot].blob;
    std::string err;
    // The decoder gets a made-up file name that carries the art's extension: the tag ".PNG" gives
    // "HDART.PNG". The name is cut to 31 characters.
    const std::string name = ("HDART" + hdArt[slot].tag).substr(0, 31);
    if (std::optional<DecodedImage> image = DecodeImageBgr(platform::BlobBytes(hdArt[slot].blob), name, err)) {
        cache.pixels = std::move(image->pixels);
        cache.width = image->width;
        cache.height = image->height;
        cache.stride = image->stride;
    }
    return cache.width > 0 ? &cache : nullptr;
}

// The single way in for new HD art, whether loaded or pasted. Size check and 8-bit conversion both
// come before the first change, so a refusal leaves the slot's art and bitmap as they were.
bool COrmelComponentsDlg::AcceptHdArt(int slot, platform::Blob blob, const std::string& tag, DecodedImage pixels)
{
    if (slot < 0 || slot >= kPictureSlots || !blob)
        return false;
    const std::string refusal = CheckHdArtSize(slot, mtm2, pixels.width, pixels.height);
    if (!refusal.empty()) {
        ShowMessageBox(refusal, kHdArtTitle, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    const PictureSize old = OldPictureSize(slot, mtm2);
    // The slot holds two forms of the picture: the art itself and this 8-bit copy, scaled to the
    // size the slot has without HD art.
    platform::Blob copy =
        BuildBmp8Global(pixels.pixels, pixels.width, pixels.height, pixels.stride, old.width, old.height);
    if (!copy) {
        ShowMessageBox("Could not make the 8-bit copy of that picture.", kHdArtTitle,
                       platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // This must precede filling the cache, because SetHdArtBlob clears the slot's entry. The blob
    // is passed by copy here since it is still needed as the cache key.
    SetHdArtBlob(slot, blob, tag);
    HdDecodeCache& cache = hdCache[slot];
    cache.pixels = std::move(pixels.pixels);
    cache.width = pixels.width;
    cache.height = pixels.height;
    cache.stride = pixels.stride;
    // With the key equal to the stored blob, the next DecodeHdArt finds the pixels already there,
    // and the captions and drawing below need no second decoding.
    cache.key = std::move(blob);
    SetPictureBlob(slot, std::move(copy));
    UpdatePictureLabels();
    UpdateBmpCopiesCheck();
    DrawPictures();
    UpdateInfoStatus();
    return true;
}

bool COrmelComponentsDlg::HdArtFromDib(std::span<const uint8_t> dib)
{
    std::string err;
    // The leading :: selects the free function; without it the name would mean this member.
    std::optional<HdArtPicture> art = ::HdArtFromDib(dib, err);
    if (!art) {
        ShowMessageBox(err, kHdArtTitle, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // The free function has encoded the pixels as PNG, hence the fixed tag. The decoded pixels go
    // along to fill the cache.
    return AcceptHdArt(currentPicture, std::move(art->png), ".PNG", std::move(art->pixels));
}

void COrmelComponentsDlg::LoadHdArtFile(const std::string& path)
{
    const std::string tag = PictureExtensionTag(path);
    if (tag.empty())
        return;
    ChosenFile file = ReadChosenFile(path, kMaxImageFileBytes);
    if (file.error != ChosenFileError::None) {
        ShowMessageBox(file.error == ChosenFileError::CannotOpen ? "Cannot open that file." : "Cannot read that file.",
                       kHdArtTitle, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    std::string err;
    // The name is built just as in DecodeHdArt, so the file is judged now under the name it will
    // be decoded by later.
    std::optional<DecodedImage> image = DecodeImageBgr(file.bytes, ("HDART" + tag).substr(0, 31), err);
    if (!image) {
        // An empty error gets a general message, and a long one is cut to 511 characters for the
        // message box.
        ShowMessageBox(err.empty() ? std::string("Cannot read that picture.") : err.substr(0, 511), kHdArtTitle,
                       platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    AcceptHdArt(currentPicture, platform::MakeBlob(std::move(file.bytes)), tag, std::move(*image));
}

void COrmelComponentsDlg::SetHdArtBlob(int slot, platform::Blob blob, std::string_view tag)
{
    if (slot < 0 || slot >= kPictureSlots)
        return;
    hdArt[slot].tag.clear();
    // A tag is kept only together with a blob, and at most 7 characters of it. Since the old tag
    // is cleared first, the argument must not be a view of that same string.
    if (blob && !tag.empty())
        hdArt[slot].tag = std::string(tag.substr(0, 7));
    hdArt[slot].blob = std::move(blob);
    // Art chosen here is the user's own, not the pod's.
    hdArt[slot].fromPod = false;
    // Dropping the entry frees the old pixels and forces a new decoding unless the caller fills
    // it, as AcceptHdArt does.
    hdCache[slot] = {};
}

void COrmelComponentsDlg::SetPictureBlob(int slot, platform::Blob blob)
{
    if (slot >= 0 && slot < kPictureSlots)
        pictureBlobs[slot] = std::move(blob);
}

void COrmelComponentsDlg::UpdatePictureLabels()
{
    // The size comes from the decoded pixels, so art that cannot be decoded is captioned as if the
    // slot had none.
    auto hdSize = [this](int slot) -> std::optional<PictureSize> {
        if (const HdDecodeCache* art = DecodeHdArt(slot))
            return PictureSize{art->width, art->height};
        return std::nullopt;
    };
    iconCaption = PictureCaption(kPictureIcon, mtm2, hdSize(kPictureIcon));
    browseCaption = PictureCaption(kPictureBrowse, mtm2, hdSize(kPictureBrowse));
    const std::string photoCaption = PictureCaption(kPictureInfoPhoto, mtm2, hdSize(kPictureInfoPhoto));
    if (iconCaptionLabel)
        iconCaptionLabel->setText(platform::ToQString(iconCaption));
    if (browseCaptionLabel)
        browseCaptionLabel->setText(platform::ToQString(browseCaption));
    if (photoCaptionLabel)
        photoCaptionLabel->setText(platform::ToQString(photoCaption));
}

void COrmelComponentsDlg::UpdateBmpCopiesCheck()
{
    if (bmpCopiesCheck)
        bmpCopiesCheck->setEnabled(AnyHdArt() && !viewOnly);
}

void COrmelComponentsDlg::DrawPictures()
{
    // The order of the boxes must match the slot numbers, because the slot is used directly as the
    // index.
    const std::array<ComponentsPictureBox*, kPictureSlots> boxes{browseBox, iconBox, photoBox};
    for (int slot = 0; slot < kPictureSlots; ++slot) {
        ComponentsPictureBox* box = boxes[static_cast<std::size_t>(slot)];
        if (!box)
            continue;
        if (DrawHdPicture(slot, *box))
            continue;
        const platform::Blob& blob = pictureBlobs[slot];
        // A box is skipped when it already shows this blob, and that includes an empty box for an
        // empty slot. A blob that gave no image fails the second test, so it is tried again on
        // each call.
        if (platform::SameBlob(drawnPictures[slot], blob) && !box->Image().isNull() == bool(blob))
            continue;
        drawnPictures[slot] = blob;
        box->SetSmooth(false);
        const std::span<const uint8_t> bytes = platform::BlobBytes(blob);
        std::string err;
        // The browse picture is drawn whatever its first bytes say; the others must be bitmaps.
        if (std::optional<DecodedImage> image = DecodeBmpPicture(bytes, slot != kPictureBrowse, err)) {
            box->SetImage(ImageOfBgr(image->pixels, image->width, image->height, image->stride));
            continue;
        }
        if (slot == kPictureIcon) {
            if (const std::optional<StockIconCellRef> cell = ReadStockIconReference(bytes)) {
                // The icon's cell of the stock icon sheet (bitmap 239).
                static const QImage sheet = MakeStockIconSheet();
                box->SetImage(sheet.copy(cell->column * 32, cell->row * 24, 32, 24));
                continue;
            }
        }
        // Neither a bitmap nor a stock icon: the box is emptied so that the previous picture does
        // not linger.
        box->SetImage(QImage());
    }
}

bool COrmelComponentsDlg::DrawHdPicture(int slot, ComponentsPictureBox& box)
{
    const HdDecodeCache* art = DecodeHdArt(slot);
    // False tells DrawPictures to go on with the slot's 8-bit bitmap.
    if (!art)
        return false;
    if (platform::SameBlob(drawnPictures[slot], art->key) && !box.Image().isNull())
        return true;
    const QImage image = ImageOfBgr(art->pixels, art->width, art->height, art->stride);
    if (image.isNull())
        return false;
    // drawnPictures is shared with the 8-bit path, so a change from art to bitmap or back shows up
    // as a different blob and is redrawn.
    drawnPictures[slot] = art->key;
    box.SetSmooth(true);
    box.SetImage(image);
    return true;
}

platform::Blob COrmelComponentsDlg::MakeBmpCopy(int slot)
{
    const HdDecodeCache* art = DecodeHdArt(slot);
    if (!art)
        return {};
    // Uses the same target size and conversion as AcceptHdArt, so a copy made at saving time
    // matches the one made on acceptance.
    const PictureSize old = OldPictureSize(slot, mtm2);
    return BuildBmp8Global(art->pixels, art->width, art->height, art->stride, old.width, old.height);
}
