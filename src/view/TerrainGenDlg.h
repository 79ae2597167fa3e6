#pragma once

// "Generate Terrain" (dialog 180): the generator's kind, seed and sliders
// (heights in feet on a version-6 track with fine heights), and a grey
// preview of the terrain, generated again on every change.

#include "platform/ui/Modal.h"
#include "track/RandomTerrain.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;

class CTerrainGenDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CTerrainGenDlg(QWidget* parent = nullptr);

    // In: the kind (0 Classic, 1 Fractal) and the seed; out after OK.
    int kind = 0;
    int seed = 0;
    // In: the result's side and whether it is fine (i32 heights), the grid's
    // highest height, feet mode and the "For:" label.
    int side = 256;
    int fine = 0;
    int32_t maxHeight = 65535;
    int feetMode = 0;
    std::string label;
    // In and out: the 8-bit mode's slider positions.
    int ground8 = 100, hill8 = 50, valley8 = 20, smooth8 = 40;
    // In and out: the remembered window size (0 for none).
    int rememberedWidth = 0, rememberedHeight = 0;

    // Out: the last generation.
    std::vector<uint8_t> heights8; // 256 x 256, for an 8-bit result
    std::vector<int32_t> result;   // side x side, for a fine result
    std::vector<uint8_t> preview;  // side x side, row z = 0 first
    bool resultValid = false;

    void OnInitDialog() override;
    // Generates from the controls and repaints the preview ("Apply").
    void Generate();
    void accept() override;
    void done(int result) override;
    // Where the preview goes inside an area: the largest centred square.
    static QRect PreviewSquare(const QRect& area);

private:
    void OnScroll(int slider, int position);
    void OnKindChanged();
    void OnRand();
    void OnFeetEditLeft();
    // Reads the three feet edits; true when a value changed (texts, sliders rewritten).
    bool ReadFeetEdits();
    void RelabelFeet();
    void RelabelEightBit();
    int SliderPos(int id) const;
    void SetSlider(int id, int position);
    void SetLabel(int id, const std::string& text);
    void ReadSeedAndKind();
    TerrainGenChoice Choice() const;

    int32_t ground = 0, hill = 0, valley = 0;
    int range = 0, roughness = 0;
    bool ready = false;
    QWidget* previewArea = nullptr;
};
