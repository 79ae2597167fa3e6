#pragma once

// "Auto Texture Transitions" (dialog 228): a threshold height, fill limits,
// nine edge tiles and a fill tile. Apply asks the view, through the frame,
// to paint the transitions over its selection; the painting is the view's.

#include "app/ToolWindows.h"
#include "art/TransitionSettings.h"

#include <QDialog>
#include <functional>

class FrameSink;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace platform {
class Trackbar;
class UpDown;
} // namespace platform

// One of the two tile pictures (1276 the 3 x 3 edge tiles, 1277 the fill tile).
class TransitionPicture : public QWidget
{
public:
    TransitionPicture(int id, int side, bool grid, QWidget* parent);
    std::vector<uint8_t> indices;
    int side;
    bool grid;
    std::function<void(QPoint)> clicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class COrmelTransitionsDlg : public QDialog, public TransitionsWindow
{
public:
    COrmelTransitionsDlg(FrameSink* frame, QWidget* parent = nullptr);
    ~COrmelTransitionsDlg() override;

    // The Textures window's current texture (-1 for none) and a texture's
    // pixels; empty while that window is not there.
    std::function<int()> selectedTexture;
    TransitionState::TexturePixels texturePixels;

    // TransitionsWindow
    QWidget* Widget() override { return this; }
    void SavePlacement() override;
    void SetHeightMode(bool heights16, int highestHeight) override;
    void OnTextureRemoved(int index) override;

    // The settings as the controls show them now.
    TransitionSettings GetSettings();
    const TransitionState& State() const { return state; }

    // The handlers, reachable by tests.
    void OnApply();
    void OnEdgeClick(QPoint point);
    void OnFillClick();
    void OnSlider(int position);
    void OnSpin(bool fillUp, int direction);
    void RebuildPictures();
    TransitionPicture* EdgePicture() const { return edge; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void ReadControls();
    void RefreshControls();

    FrameSink* frame;
    TransitionState state;
    bool ready = false;
    TransitionPicture* edge = nullptr;
    TransitionPicture* fill = nullptr;
    QCheckBox* invert = nullptr;
    QCheckBox* fillUp = nullptr;
    QCheckBox* fillDown = nullptr;
    QLineEdit* fillUpEdit = nullptr;
    QLineEdit* fillDownEdit = nullptr;
    platform::UpDown* fillUpSpin = nullptr;
    platform::UpDown* fillDownSpin = nullptr;
    platform::Trackbar* slider = nullptr;
    QLabel* thresholdText = nullptr;
};
