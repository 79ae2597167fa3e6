#pragma once

// "Track Palette" (dialog 225): the track's 256 colours as a 16 x 16 swatch,
// the red, green and blue of a clicked entry, an optimized palette built from
// all of the track's art, and palette files loaded and saved. The dialog edits
// its own copy; the opener takes the entries after OK.

#include "art/PaletteFile.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <QWidget>

class CTrackPOD;
class QToolBar;

// The swatch control (1258): the 16 x 16 picture stretched over the whole
// control, a white frame around the selected entry.
class PaletteSwatch : public QWidget
{
public:
    PaletteSwatch(const PaletteEntries& entries, const int& selected, QWidget* parent);
    std::function<void(QPoint)> clicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const PaletteEntries& entries;
    const int& selected;
};

class CTrackPaletteDlg : public QDialog, public platform::DialogInit
{
public:
    // Starts from the shared display palette.
    explicit CTrackPaletteDlg(QWidget* parent = nullptr);

    // Set by the opener before the dialog runs; may stay null.
    CTrackPOD* track = nullptr;
    // The palette being edited: red, green, blue, flags; read after OK.
    PaletteEntries entries{};
    int index = 0;
    int red = 0;
    int green = 0;
    int blue = 0;

    void OnInitDialog() override;

    // The commands, reachable by tests.
    void OnCreateOptimizedPalette();
    void OnLoadPalette();
    void OnSavePalette();
    // A click at a point of the swatch.
    void OnSwatchClick(QPoint point);
    PaletteSwatch* Swatch() const { return swatch; }

private:
    void ShowEntry();

    PaletteSwatch* swatch = nullptr;
    QToolBar* toolBar = nullptr;
};
