// The three pictures of the Track Components dialog and their HD art.

#include "app/ComponentsDlg.h"
#include "art/ImageWriters.h"
#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QLabel>
#include <cstdio>

void COrmelComponentsDlg::CopyPicture() {}

void COrmelComponentsDlg::PastePicture() {}

void COrmelComponentsDlg::LoadPicture() {}

void COrmelComponentsDlg::ChooseStockIcon() {}

void COrmelComponentsDlg::SavePicture() {}

void COrmelComponentsDlg::SaveHdPicture() {}

const HdDecodeCache* COrmelComponentsDlg::DecodeHdArt(int slot)
{
    if (slot < 0 || slot >= kPictureSlots || !hdArt[slot].blob)
        return nullptr;
    HdDecodeCache& cache = hdCache[slot];
    if (platform::SameBlob(cache.key, hdArt[slot].blob))
        return cache.width > 0 ? &cache : nullptr;
    cache = {};
    cache.key = hdArt[slot].blob;
    std::string err;
    const std::string name = ("HDART" + hdArt[slot].tag).substr(0, 31);
    if (std::optional<DecodedImage> image =
            DecodeImageBgr(platform::BlobBytes(hdArt[slot].blob), name, err)) {
        cache.pixels = std::move(image->pixels);
        cache.width = image->width;
        cache.height = image->height;
        cache.stride = image->stride;
    }
    return cache.width > 0 ? &cache : nullptr;
}

bool COrmelComponentsDlg::AcceptHdArt(int, platform::Blob, const std::string&, DecodedImage)
{
    return false;
}

bool COrmelComponentsDlg::HdArtFromDib(std::span<const uint8_t>)
{
    return false;
}

void COrmelComponentsDlg::LoadHdArtFile(const std::string&) {}

void COrmelComponentsDlg::SetHdArtBlob(int slot, platform::Blob blob, std::string_view tag)
{
    if (slot < 0 || slot >= kPictureSlots)
        return;
    hdArt[slot].tag.clear();
    if (blob && !tag.empty())
        hdArt[slot].tag = std::string(tag.substr(0, 7));
    hdArt[slot].blob = std::move(blob);
    hdCache[slot] = {};
}

void COrmelComponentsDlg::SetPictureBlob(int slot, platform::Blob blob)
{
    if (slot >= 0 && slot < kPictureSlots)
        pictureBlobs[slot] = std::move(blob);
}

void COrmelComponentsDlg::UpdatePictureLabels()
{
    char text[64];
    const HdDecodeCache* icon = DecodeHdArt(kPictureIcon);
    if (icon)
        std::snprintf(text, sizeof text, mtm2 ? "Icon (HD %dx%d)" : "Zoom (HD %dx%d)", icon->width,
                      icon->height);
    else
        std::snprintf(text, sizeof text, "%s", mtm2 ? "Icon Bitmap (32x24)" : "Zoom Bitmap (640x480)");
    iconCaption = text;
    if (const HdDecodeCache* browse = DecodeHdArt(kPictureBrowse))
        std::snprintf(text, sizeof text, "Browse (HD %dx%d)", browse->width, browse->height);
    else
        std::snprintf(text, sizeof text, "Browse Bitmap (257x210)");
    browseCaption = text;
    if (const HdDecodeCache* photo = DecodeHdArt(kPictureInfoPhoto))
        std::snprintf(text, sizeof text, "Photo (HD %dx%d)", photo->width, photo->height);
    else
        std::snprintf(text, sizeof text, "Info Photo (640x480)");
    if (iconCaptionLabel)
        iconCaptionLabel->setText(platform::ToQString(iconCaption));
    if (browseCaptionLabel)
        browseCaptionLabel->setText(platform::ToQString(browseCaption));
    if (photoCaptionLabel)
        photoCaptionLabel->setText(text);
}

void COrmelComponentsDlg::UpdateBmpCopiesCheck()
{
    if (bmpCopiesCheck)
        bmpCopiesCheck->setEnabled(AnyHdArt() && !viewOnly);
}

void COrmelComponentsDlg::DrawPictures() {}

bool COrmelComponentsDlg::DrawHdPicture(int, ComponentsPictureBox&)
{
    return false;
}

platform::Blob COrmelComponentsDlg::MakeBmpCopy(int slot)
{
    const HdDecodeCache* art = DecodeHdArt(slot);
    if (!art)
        return {};
    const PictureSize old = OldPictureSize(slot, mtm2);
    return BuildBmp8Global(art->pixels, art->width, art->height, art->stride, old.width, old.height);
}
