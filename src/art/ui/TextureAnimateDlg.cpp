/*
 * Steps through the frames of an animated texture on a timer and lets the user change the step
 * time or empty the animation. OnInitDialog fetches the frames' pixels and sizes once, OnTimer
 * builds the picture for the next frame from them, and the preview widget paints that picture. The
 * track, the texture list and the animation must be set before OnInitDialog runs. Changes stay in
 * the dialog's own copy, which the caller reads after OK.
 */
#include "art/ui/TextureAnimateDlg.h"

#include "art/TextureSelection.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/Dib.h"
#include "render/TextureDB.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum : int
{
    kFrameText = 1211,
    kPeriodEdit = 1212,
    kPeriodSpin = 1213,
    kPreview = 1215,
    kUnAnimate = 1091,
};

// The running preview: shows the dialog's current picture.
class AnimationPreview : public QWidget
{
public:
    // Keeps a reference to the dialog's picture rather than a copy, so OnTimer needs just to
    // replace the picture and ask for a repaint.
    AnimationPreview(const QImage& image, QWidget* parent) : QWidget(parent), image(image)
    {
        setMinimumSize(128, 128);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (image.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), image);
    }

private:
    const QImage& image;
};

} // namespace

CTextureAnimateDlg::CTextureAnimateDlg(QWidget* parent) : QDialog(parent), platform::TimerSet(this)
{
    setObjectName("195");
    setWindowTitle("Texture Animation");
    frameText = new QPlainTextEdit(this);
    frameText->setReadOnly(true);
    platform::SetControlId(frameText, kFrameText);
    periodEdit = new QLineEdit(this);
    platform::SetControlId(periodEdit, kPeriodEdit);
    periodSpin = new platform::UpDown(this, periodEdit);
    platform::SetControlId(periodSpin, kPeriodSpin);
    previewFrame = new AnimationPreview(preview, this);
    platform::SetControlId(previewFrame, kPreview);
    auto* unAnimate = new QPushButton("Un-Animate", this);
    platform::SetControlId(unAnimate, kUnAnimate);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    connect(unAnimate, &QPushButton::clicked, this, [this] { OnUnAnimate(); });
    connect(periodEdit, &QLineEdit::textChanged, this, [this] { OnPeriodChanged(); });

    auto* left = new QVBoxLayout;
    left->addWidget(frameText, 1);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel("Period (ms)", this));
    periodRow->addWidget(periodEdit);
    periodRow->addWidget(periodSpin);
    left->addLayout(periodRow);
    left->addWidget(unAnimate);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(previewFrame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

void CTextureAnimateDlg::OnInitDialog()
{
    periodSpin->SetRange(kMinPeriod, kMaxPeriod);
    periodSpin->SetPos(250);
    std::string text;
    const int frames = std::clamp(animation.frameCount, 0, TextureAnimation::kMaxFrames);
    if (track && list) {
        for (int f = 0; f < frames; ++f) {
            int w = 0, h = 0;
            framePixels[std::size_t(f)] = list->GetPixels(animation.frames[f], w, h);
            // A frame counts as drawable when it has pixels and is square; otherwise its width is
            // stored as 0 and OnTimer shows black in its turn. A 64 x 32 frame is stored as 0, a
            // 64 x 64 one as 64.
            frameWidths[std::size_t(f)] = framePixels[std::size_t(f)] && w > 0 && w == h ? w : 0;
            text += std::string(WithoutArtPrefix(list->GetName(animation.frames[f]))) + "\r\n";
        }
        period = std::clamp(int(animation.delay), kMinPeriod, kMaxPeriod);
    }
    // Filling the controls must not start a second timer.
    timerStarted = false;
    frameText->setPlainText(platform::ToQString(text));
    periodSpin->SetPos(period);
    SetTimer(kTimerFrame, period);
    timerStarted = true;
}

std::string CTextureAnimateDlg::FrameText() const
{
    return platform::FromQString(frameText->toPlainText());
}

int CTextureAnimateDlg::ReadPeriod() const
{
    bool ok = false;
    const int value = periodEdit->text().trimmed().toInt(&ok);
    // Text that is not a number leaves the running period alone, while a number is brought into
    // range: 20 gives 50 and 5000 gives 1000.
    return ok ? std::clamp(value, kMinPeriod, kMaxPeriod) : period;
}

void CTextureAnimateDlg::OnPeriodChanged()
{
    if (!timerStarted)
        return;
    period = ReadPeriod();
    SetTimer(kTimerFrame, period);
}

void CTextureAnimateDlg::OnTimer(int id)
{
    if (id != kTimerFrame)
        return;
    const int frames = std::clamp(animation.frameCount, 0, TextureAnimation::kMaxFrames);
    if (frames == 0) {
        preview = QImage();
        previewFrame->update();
        return;
    }
    if (nextFrame >= frames)
        nextFrame = 0;
    const std::size_t f = std::size_t(nextFrame);
    if (framePixels[f] && frameWidths[f] > 0) {
        const int w = frameWidths[f];
        // The pixels have no row padding, so the stride is the width. The copy makes the picture
        // independent of the texture list's memory, which the QImage would otherwise go on
        // pointing at.
        preview = QImage(framePixels[f], w, w, w, QImage::Format_Indexed8).copy();
        preview.setColorTable(platform::SharedPalette::Instance().ColorTable());
    } else {
        preview = QImage();
    }
    previewFrame->update();
    nextFrame = (nextFrame + 1) % frames;
}

// Leaves the dialog open with an empty copy; the next tick then finds no frames and blanks the
// preview. A frame count of 0 is how the caller learns of it after OK.
void CTextureAnimateDlg::OnUnAnimate()
{
    frameText->clear();
    animation = TextureAnimation{};
    animation.frameCount = 0;
    animation.delay = 0;
}

void CTextureAnimateDlg::accept()
{
    // The period is kept only while there is an animation to keep it in.
    if (animation.frameCount > 0) {
        // The typed value goes into a local first, so a refused entry leaves period unchanged and
        // the dialog open with its timer running.
        int typed = period;
        if (!platform::Ddx(*this, true).Int(kPeriodEdit, typed, kMinPeriod, kMaxPeriod).Ok())
            return;
        period = typed;
    }
    KillTimer(kTimerFrame);
    QDialog::accept();
}
