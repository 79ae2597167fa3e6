#pragma once

// "Track Components" (dialog 144): everything about a track that is not
// terrain, objects or textures. The dialog works on copies: the opener fills
// the values below, runs it and, after IDOK, writes back what changed. The
// dialog never touches the track. A blob the user replaces here is a new
// Blob; the starting handles tell the opener which ones changed.
//
// The members live in several files:
//   ComponentsDlg.cpp         construction, values and controls, race type, world
//                             name, water level, layout, context menus, OK, Cancel
//   ComponentsPictures.cpp    the three pictures and their HD art
//   ComponentsMusic.cpp       music, backdrop and arena settings
//   ComponentsDetailMaps.cpp  the four detail maps
// Plain rules (layout arithmetic, description fit, status texts, water text,
// race choice) are in app/ComponentsRules.h and track/TrackComponents.h.

#include "app/ComponentsRules.h"
#include "art/ImageDecode.h"
#include "platform/Blob.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TimerSet.h"
#include "track/TrackPOD.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QResizeEvent;

namespace platform {
class UpDown;
}

// A picture box of the dialog: shows the image last drawn into it, stretched
// to the box (drawing renders into the kept image, painting only presents).
class ComponentsPictureBox : public QWidget
{
public:
    ComponentsPictureBox(QWidget* parent, int id);
    void SetImage(QImage image);
    const QImage& Image() const { return image; }
    // Smooth stretching (HALFTONE) instead of nearest pixels (COLORONCOLOR).
    void SetSmooth(bool on) { smooth = on; }
    bool Smooth() const { return smooth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image;
    bool smooth = false;
};

// The decoded HD art of one picture slot, with the blob it was decoded from.
struct HdDecodeCache
{
    std::vector<uint8_t> pixels; // B, G, R rows top-down
    int width = 0;
    int height = 0;
    int stride = 0; // padded to 4 bytes
    platform::Blob key;
    bool Holds(const platform::Blob& blob) const
    {
        return blob && platform::SameBlob(blob, key) && width > 0;
    }
};

class QScrollArea;

class COrmelComponentsDlg : public QDialog, public platform::DialogInit, public platform::TimerSet
{
public:
    explicit COrmelComponentsDlg(QWidget* parent);
    ~COrmelComponentsDlg() override;

    // ---- Values, filled by the opener before the dialog runs ----
    std::string comment;                                   // 1029
    std::string trackName;                                 // 1028
    std::string worldName;                                 // 1400
    bool worldNameFromTrackName = true;                    // 1401 "Based on Track Name"
    int raceType = 0;                                      // 1033, 1034, 1035, 1312, 1600: RaceChoice
    std::string backdropName;                              // 1071, upper case
    double waterLevel = 0;                                 // 2-ft steps with quarter steps
    std::string browseCaption = "Browse Bitmap (257x210)"; // 1133
    int soundTheme = 0;                                    // 1131 (0..15)
    std::string iconCaption = "Zoom Bitmap";               // 1132
    std::string skyTexture;                                // 1072 (hidden, never used)
    int palette = 0;                                       // 1134 (0..16)
    bool feetWater = false;                                // version-6 track: the level in feet
    int maxWaterLevel = 1020;                              // highest level in 0.5-ft steps
    std::string waterText;                                 // 1128 in feet mode
    std::string infoDescription;                           // 1346 (at most 4,095 characters reach the game)
    std::string infoStatus;                                // 1348
    bool newStyleDrag = false;                             // 1601
    bool splitCheckpoints = false;                         // 1654
    bool loopedCourse = false;                             // 1602
    std::string infoPhotoName;   // empty: the browse picture's name allows no info pop-up
    std::string worldNameForArt; // for the detail-map labels
    std::string backdropPath;    // a newly chosen backdrop file; empty when unchanged
    std::string skyTexturePath;  // always empty
    bool mtm2 = false;           // 1130 "For MTM2 Only" (hidden)
    bool arena = false;          // the backdrop is an arena backdrop
    int16_t arenaCentreX = 127;
    int16_t arenaCentreY = 127;
    int16_t arenaSizeX = 18;
    int16_t arenaSizeY = 18;
    int gridSize = 256; // world size in cells

    // Blobs; each may be null. Pictures by PictureSlot (browse, icon or zoom, info photo).
    std::array<platform::Blob, kPictureSlots> pictureBlobs;
    platform::Blob music;
    std::array<TaggedBlob, kPictureSlots> hdArt;        // tag ".PNG", ".TGA"
    std::array<TaggedBlob, kDetailMapKinds> detailMaps; // tag, from-pod flag

    // The handles the blobs had when the dialog started.
    std::array<platform::Blob, kPictureSlots> startPictureBlobs;
    platform::Blob startMusic;
    std::array<platform::Blob, kPictureSlots> startHdArt;
    std::array<platform::Blob, kDetailMapKinds> startDetailMaps;
    bool PictureChanged(int slot) const;
    bool MusicChanged() const;
    bool HdArtChanged(int slot) const;
    bool DetailMapChanged(int kind) const;

    // The picture box last right-clicked.
    int currentPicture = kPictureBrowse;
    // Set while the track is shown for viewing only: editing does nothing.
    bool viewOnly = false;

    // ---- Run ----
    void OnInitDialog() override;
    void accept() override; // OnOK
    void reject() override; // OnCancel
    void OnTimer(int id) override;

    // The info-description fit measures with this (pixel width of a text in
    // the first paragraph's font or the later ones'); tests set a fixed metric.
    void SetDescriptionMetric(DescriptionMetric metric) { descriptionMetric = std::move(metric); }

    // ---- ComponentsDlg.cpp ----
    void ApplyGameVersion();
    void UpdateRaceTypeOptions();
    void DeriveWorldName();
    void OnBasedOnTrackName();
    void OnTrackNameChanged();
    void OnDescriptionChanged();
    // The water spin: (position, delta) -> whether the spin's own change goes ahead (never).
    bool OnWaterSpin(int delta);
    void UpdateInfoStatus();
    DescriptionFit FitInfoDescription() const;
    void CaptureControlRects();
    void MoveControlsOntoPage();
    void LayoutControls(int cx, int cy);
    // The values into the controls, and back; false when a value cannot be read.
    void ValuesToControls();
    bool ControlsToValues();
    void UpdateMusicBox();
    // The menu a right-click on the control would show (null: none).
    std::unique_ptr<QMenu> BuildContextMenu(int controlId);
    void OnMenuCommand(int id);
    // Whether some picture slot holds HD art, or a photo for the info pop-up.
    bool AnyHdArt() const;
    bool HasInfoPhoto() const;
    const std::array<QRect, kComponentsLayoutEntries>& ControlRects() const { return controlRects; }
    QSize InitialClientSize() const { return initialClient; }

    // ---- ComponentsPictures.cpp: the three pictures ----
    void CopyPicture();
    void PastePicture();
    void LoadPicture();
    void ChooseStockIcon();
    void SavePicture();
    void SaveHdPicture();
    // The slot's HD art decoded (cached by blob); null when there is none or it does not decode.
    const HdDecodeCache* DecodeHdArt(int slot);
    bool AcceptHdArt(int slot, platform::Blob blob, const std::string& tag, DecodedImage pixels);
    // A BITMAPINFOHEADER with its colour table and bits, as far as the span goes.
    bool HdArtFromDib(std::span<const uint8_t> dib);
    void LoadHdArtFile(const std::string& path);
    void SetHdArtBlob(int slot, platform::Blob blob, std::string_view tag);
    void SetPictureBlob(int slot, platform::Blob blob);
    void UpdatePictureLabels();
    void UpdateBmpCopiesCheck();
    void DrawPictures();
    bool DrawHdPicture(int slot, ComponentsPictureBox& box);
    // An 8-bit BMP copy of the slot's HD art at its old size; null when it cannot be made.
    platform::Blob MakeBmpCopy(int slot);

    // ---- ComponentsMusic.cpp: music, backdrop, arena ----
    void LoadMusic();
    void SaveMusic();
    void ChooseStockMusic();
    void LoadBackdrop();
    void EditArenaSettings();

    // ---- ComponentsDetailMaps.cpp: the four detail maps ----
    void LoadDetailMap(int kind);
    void ClearDetailMap(int kind);
    void UpdateDetailMapLabels();

    // HD decode caches by PictureSlot.
    std::array<HdDecodeCache, kPictureSlots> hdCache;
    // ComponentsPictures.cpp: the blob each picture box shows (HD art or the
    // 8-bit picture), so that a redraw converts a picture only when it changed.
    std::array<platform::Blob, kPictureSlots> drawnPictures;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);

    // Controls.
    QLineEdit* trackNameEdit = nullptr;                 // 1028
    QPlainTextEdit* commentEdit = nullptr;              // 1029
    QLineEdit* worldNameEdit = nullptr;                 // 1400
    QCheckBox* basedOnTrackName = nullptr;              // 1401
    std::array<QRadioButton*, 5> raceRadios{};          // 1033, 1034, 1035, 1312, 1600
    QCheckBox* newStyleDragCheck = nullptr;             // 1601
    QCheckBox* splitCheck = nullptr;                    // 1654
    QCheckBox* loopedCheck = nullptr;                   // 1602
    QLineEdit* backdropEdit = nullptr;                  // 1071
    QLineEdit* waterEdit = nullptr;                     // 1128
    platform::UpDown* waterSpin = nullptr;              // 1129
    QComboBox* soundCombo = nullptr;                    // 1131
    QComboBox* paletteCombo = nullptr;                  // 1134
    QCheckBox* mtm2Check = nullptr;                     // 1130
    QLabel* waterLabel = nullptr;                       // 1354
    QLabel* iconCaptionLabel = nullptr;                 // 1132
    QLabel* browseCaptionLabel = nullptr;               // 1133
    QLabel* photoCaptionLabel = nullptr;                // 1347
    QLabel* mtm2Note = nullptr;                         // 1234
    QLabel* musicBox = nullptr;                         // 1032
    ComponentsPictureBox* iconBox = nullptr;            // 1030
    ComponentsPictureBox* browseBox = nullptr;          // 1031
    ComponentsPictureBox* photoBox = nullptr;           // 1345
    QPlainTextEdit* descriptionEdit = nullptr;          // 1346
    QLabel* statusLabel = nullptr;                      // 1348
    QCheckBox* bmpCopiesCheck = nullptr;                // 1402
    std::array<QLabel*, kDetailMapKinds> detailNames{}; // 1377, 1381, 1544, 1548

    // Layout.
    QSize initialClient;
    // The controls' page, which scrolls when the screen is smaller than the dialog.
    QScrollArea* pageArea = nullptr;
    QWidget* page = nullptr;
    // The strip below the page that holds OK and Cancel, which never scroll.
    int buttonStrip = 0;
    void PlaceButtons();
    QSize initialWindow;
    bool baseRecorded = false;
    std::array<QRect, kComponentsLayoutEntries> controlRects{};
    bool iconSizedAsBrowse = false;

    DescriptionMetric descriptionMetric;
    bool updatingControls = false;
    // Whether the user picked an entry of the sound theme or palette list: a
    // value beyond the list's entries (from an imported file) is shown as the
    // nearest entry but kept unless the user picks one.
    bool soundThemePicked = false;
    bool palettePicked = false;
};
