#pragma once

// "Texture Animation" (dialog 195): runs an animated texture in a preview,
// lets the user change its period and can undo the animation. It works on a
// copy: the caller reads the period after OK, and an animation left with no
// frames means "Un-Animate" was pressed.

#include "platform/ui/Modal.h"
#include "platform/ui/TimerSet.h"
#include "track/TextureAnimationList.h"

#include <QDialog>
#include <QImage>
#include <array>
#include <string>

class CTextureDB;
class CTrackPOD;
class QLineEdit;
class QPlainTextEdit;

namespace platform {
class UpDown;
}

class CTextureAnimateDlg : public QDialog, public platform::DialogInit, public platform::TimerSet
{
public:
    static constexpr int kTimerFrame = 1;
    static constexpr int kMinPeriod = 50;
    static constexpr int kMaxPeriod = 1000;

    explicit CTextureAnimateDlg(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs (borrowed; the animation a copy).
    CTrackPOD* track = nullptr;
    CTextureDB* list = nullptr;
    TextureAnimation animation;
    int period = 250;

    void OnInitDialog() override;
    void OnTimer(int id) override;
    void OnUnAnimate();
    void OnPeriodChanged();
    void accept() override;

    // What the preview shows now, and the frame shown next.
    const QImage& Preview() const { return preview; }
    int NextFrame() const { return nextFrame; }
    std::string FrameText() const;

private:
    int ReadPeriod() const;

    QPlainTextEdit* frameText = nullptr;
    QLineEdit* periodEdit = nullptr;
    platform::UpDown* periodSpin = nullptr;
    QWidget* previewFrame = nullptr;
    QImage preview;
    std::array<const uint8_t*, TextureAnimation::kMaxFrames> framePixels{};
    std::array<int, TextureAnimation::kMaxFrames> frameWidths{};
    int nextFrame = 0;
    bool timerStarted = false;
};
