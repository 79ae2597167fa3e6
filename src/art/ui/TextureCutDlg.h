#pragma once

// "Cut Textures from an Image" (dialog 224, resizable): holds the picture to
// cut (an 8-bit clipboard bitmap, a true-colour clipboard bitmap or a PNG or
// TGA file), lets the user choose tile size, offsets, columns, rows, output
// format and base name, draws the picture with the tile grid over it and
// checks the choice before the tiles are written.

#include "art/TextureCut.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <QSize>
#include <span>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRadioButton;

namespace platform {
class UpDown;
}

class CTextureCutDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CTextureCutDlg(QWidget* parent = nullptr);
    ~CTextureCutDlg() override;

    // The choice; after OK the caller reads it with the source pictures.
    TextureCutState state;
    IndexedImage source8; // kind 1
    BgrImage trueColour;  // kind 2

    // An 8-bit picture: drops a true-colour source; format 2.
    void SetSource8(IndexedImage image);
    // A 24- or 32-bit clipboard bitmap as the true-colour source; false with the reason.
    bool ReadClipboardImage(std::span<const uint8_t> dib, std::string& error);
    // A PNG or TGA file as the true-colour source; false with the reason.
    bool OpenImageFile(const std::string& path, std::string& error);
    // The open dialog; true when a picture was taken.
    bool ChooseImage();

    void OnInitDialog() override;
    void accept() override;

    // The handlers, reachable by tests.
    void OnValueChanged();
    void OnFormatChanged();
    void OnOpenImage();
    void UpdateControls();
    void ReadControls();
    void FillTileSizes();
    void UpdateStatus();
    std::string StatusText() const;
    bool OkEnabled() const;

    void DrawPicture(QPainter& painter, QSize size);

private:
    void SetTrueColour(BgrImage image, std::string name);

    bool initialised = false;
    bool updating = false;
    QSize designSize;

    QWidget* picture = nullptr;
    QLabel* status = nullptr;
    QRadioButton* png = nullptr;
    QRadioButton* tga = nullptr;
    QRadioButton* raw = nullptr;
    QCheckBox* keepHd = nullptr;
    QComboBox* tileSizes = nullptr;
    QLineEdit* leftEdit = nullptr;
    QLineEdit* topEdit = nullptr;
    QLineEdit* columnsEdit = nullptr;
    QLineEdit* rowsEdit = nullptr;
    platform::UpDown* leftSpin = nullptr;
    platform::UpDown* topSpin = nullptr;
    platform::UpDown* columnsSpin = nullptr;
    platform::UpDown* rowsSpin = nullptr;
    QCheckBox* overlap = nullptr;
    QLineEdit* baseName = nullptr;
    QPushButton* ok = nullptr;
};
